// Filling a 50-page template's placeholders: through the document driver
// (RPTdot: template to a new document, replace every placeholder, save)
// against the same replacements done on the XML with pugixml alone over the
// same package. Both read the template with libzip and write the result
// through the same whole-file writer, so the figure compares the model's
// work with the bare XML edit. Runs alternate A B A B ...
//
// Prints median, min and max of each, and "ratio docx_fill <A/B>" (the
// median of the ratios of the pairs). Goal: ratio <= 1.5.
// With --phases it prints where the driver's time goes (open, fill, save).
#include "core/array.h"
#include "core/wholefile.h"
#include "office/docxpackage.h"
#include "office/worddriver.h"
#include "office/wordmodel.h"
#include "tests/support/settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <pugixml.hpp>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Builds a Word template in memory, saves it to a temporary folder and fills its placeholders in
// two ways: viaDriver calls RPTdot, viaPugixml edits the XML directly. Both get the same template
// and the same pairs of search text and value, and both times run from reading the template to
// writing the result. After the alternating runs main opens the last two files and compares their
// text; the figures are printed only if they agree. With --phases the driver's steps are timed one
// by one and the comparison is skipped.
constexpr int kPages = 50;
constexpr int kParagraphsPerPage = 38;
constexpr int kPlaceholders = 24;
// An odd number, so the median is one measured run and not the mean of two.
constexpr int kRuns = 21;

// The closing # matters: without it, the search text for field 1 would also be found inside those
// for fields 10 to 19.
QString placeholder(int i) { return u"#ПОЛЕ"_s + QString::number(i) + u'#'; }
// Contains no #, so an inserted value can never form a new placeholder for a later pair to find.
QString value(int i) { return u"Значение поля номер "_s + QString::number(i) + u" (заполнено)"_s; }

// The template: 50 pages of formatted paragraphs, each with text around one
// or two placeholders, a page break at the end of every page, and a table
// on every page.
QByteArray makeTemplate()
{
    QByteArray body;
    // Runs on across the pages, reaching 1,900 paragraphs, so the placeholders rotate through the
    // whole document.
    int n = 0;
    for (int page = 0; page < kPages; ++page) {
        for (int p = 0; p < kParagraphsPerPage; ++p, ++n) {
            const QString a = placeholder(n % kPlaceholders);
            // Picks a second placeholder that always differs from the first: the two numbers are
            // 6n + 3 apart, which is odd and so never a multiple of 24. For n = 0 they are 0 and
            // 3, for n = 1 they are 1 and 10.
            const QString b = placeholder((n * 7 + 3) % kPlaceholders);
            // Each placeholder lies whole within one w:t element, which viaPugixml relies on, as
            // it searches one element at a time. xml:space="preserve" keeps the blanks at the ends
            // of the text, next to the bold second run.
            body += "<w:p><w:pPr><w:spacing w:after=\"60\"/></w:pPr>"
                    "<w:r><w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\"/><w:sz "
                    "w:val=\"22\"/></w:rPr>"
                    "<w:t xml:space=\"preserve\">";
            body += (u"Строка "_s + QString::number(n) + u" отчёта: покупатель "_s + a
                + u", сумма по договору "_s)
                        .toUtf8();
            body += "</w:t></w:r><w:r><w:rPr><w:b/><w:sz w:val=\"22\"/></w:rPr><w:t "
                    "xml:space=\"preserve\">";
            body += (b + u" руб., без НДС."_s).toUtf8();
            body += "</w:t></w:r></w:p>";
        }
        body += "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr><w:tblGrid>"
                "<w:gridCol w:w=\"3000\"/><w:gridCol w:w=\"3000\"/></w:tblGrid>";
        // Three table rows with a placeholder in the first cell: page 0 uses 0, 1 and 2, page 23
        // uses 23, 0 and 1.
        for (int r = 0; r < 3; ++r) {
            body += "<w:tr><w:tc><w:p><w:r><w:t>";
            body += placeholder((page + r) % kPlaceholders).toUtf8();
            body += "</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>ячейка</w:t></w:r></w:p></"
                    "w:tc></w:tr>";
        }
        body += "</w:tbl><w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";
    }
    const QByteArray document =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>"
        + body + "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr></w:body></w:document>";
    // The package gets three parts: the list of content types, the relationship that leads to the
    // main document, and the document itself.
    office::DocxPackage p;
    p.reset();
    // Declares the main part as a template. viaPugixml looks for exactly this type and changes it
    // to a document's.
    p.setPart(u"[Content_Types].xml"_s,
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/"
        "vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml\"/>"
        "</Types>");
    p.setPart(u"_rels/.rels"_s,
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "officeDocument\" "
        "Target=\"word/document.xml\"/></Relationships>");
    p.setPart(u"word/document.xml"_s, document);
    QByteArray out;
    QString error;
    p.save(&out, &error);
    return out;
}

// Rows are numbered from 1, hence i + 1. Column 1 holds the text to find, column 2 its
// replacement.
core::ArrayRef fillArray()
{
    core::ArrayRef a = core::FwArray::create(kPlaceholders, 2);
    for (int i = 0; i < kPlaceholders; ++i) {
        a->set(i + 1, 1, placeholder(i));
        a->set(i + 1, 2, value(i));
    }
    return a;
}

double viaDriver(const QString &tpl, const QString &out, const core::ArrayRef &fill)
{
    // A file of that name would be appended to: each run writes a new one.
    QFile::remove(out);
    // Started after the old output is deleted, so the removal is not measured.
    QElapsedTimer t;
    t.start();
    const core::Value ok = office::RPTdot({tpl, fill, out});
    const double ms = double(t.nsecsElapsed()) / 1e6;
    // A failure is reported, but the time is still returned; the exit code is decided by main's
    // comparison of the two files.
    if (!ok.toBool())
        std::fprintf(stderr, "the driver failed\n");
    return ms;
}

// Collects the pieces that pugixml hands over while saving into one string.
struct Writer : pugi::xml_writer {
    std::string out;
    void write(const void *data, size_t size) override
    {
        out.append(static_cast<const char *>(data), size);
    }
};

// The same replacements on the XML with pugixml alone.
double viaPugixml(const QString &tpl, const QString &out)
{
    QFile::remove(out);
    // Prepared before the clock starts, just as the driver receives a ready array.
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int i = 0; i < kPlaceholders; ++i)
        pairs.emplace_back(placeholder(i).toStdString(), value(i).toStdString());
    QElapsedTimer t;
    t.start();
    QFile f(tpl);
    f.open(QIODevice::ReadOnly);
    // The zip source below uses these bytes without copying them, so they have to live until the
    // source is freed.
    const QByteArray bytes = f.readAll();
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t *src =
        zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &ze);
    zip_t *z = zip_open_from_source(src, 0, &ze);
    // Takes a second reference. zip_close gives up the archive's own one, and the result is read
    // from this source afterwards.
    zip_source_keep(src);
    zip_stat_t st;
    zip_stat(z, "word/document.xml", 0, &st);
    std::string xml(st.size, '\0');
    zip_file_t *zf = zip_fopen(z, "word/document.xml", 0);
    zip_fread(zf, xml.data(), st.size);
    zip_fclose(zf);
    pugi::xml_document doc;
    // The declaration is kept so that it is written out again, and a text of blanks alone survives
    // when it is its element's only content. The default flags would drop both.
    doc.load_buffer(xml.data(), xml.size(),
        pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single);
    // Text elements are gathered once. The replacements change their content but not the elements,
    // so the handles stay valid for each pair.
    std::vector<pugi::xml_node> texts;
    for (pugi::xpath_node n : doc.select_nodes("//w:t"))
        texts.push_back(n.node());
    for (const auto &[from, to] : pairs) {
        for (pugi::xml_node tnode : texts) {
            std::string s = tnode.child_value();
            bool changed = false;
            // Continues behind the inserted value, so a repeated placeholder is found as well and
            // the new text is not searched again.
            for (std::size_t at = s.find(from); at != std::string::npos;
                 at = s.find(from, at + to.size())) {
                s.replace(at, from.size(), to);
                changed = true;
            }
            // Untouched elements are not written back, which spares needless copies.
            if (changed)
                tnode.text().set(s.c_str());
        }
    }
    // Raw format adds no indentation or line breaks to the document.
    Writer w;
    doc.save(w, "", pugi::format_raw, pugi::encoding_utf8);
    // The part list names a document now, as the driver's does.
    zip_stat(z, "[Content_Types].xml", 0, &st);
    std::string types(st.size, '\0');
    zf = zip_fopen(z, "[Content_Types].xml", 0);
    zip_fread(zf, types.data(), st.size);
    zip_fclose(zf);
    // The two strings have the same length, so the part keeps its size. The template type must be
    // present: replace() throws if find() returns npos.
    const std::string tplType = "template.main+xml", docType = "document.main+xml";
    types.replace(types.find(tplType), tplType.size(), docType);
    // libzip takes the buffer without a copy and reads it at zip_close, so w.out and types must
    // stay unchanged until then.
    zip_file_replace(z, zip_uint64_t(zip_name_locate(z, "word/document.xml", 0)),
        zip_source_buffer(z, w.out.data(), w.out.size(), 0), 0);
    zip_file_replace(z, zip_uint64_t(zip_name_locate(z, "[Content_Types].xml", 0)),
        zip_source_buffer(z, types.data(), types.size(), 0), 0);
    // Writes the new archive into src, since the archive was opened from that source and not from
    // a file.
    zip_close(z);
    zip_source_open(src);
    // Seeking to the end gives the size of the result; the position then has to return to the
    // start before reading.
    zip_source_seek(src, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(src);
    zip_source_seek(src, 0, SEEK_SET);
    QByteArray result(qsizetype(size), Qt::Uninitialized);
    zip_source_read(src, result.data(), zip_uint64_t(size));
    zip_source_close(src);
    // Releases the reference taken by zip_source_keep.
    zip_source_free(src);
    zip_error_fini(&ze);
    // Inside the measured time, because RPTdot saves its file within its own.
    core::writeWholeFile(out, result);
    return double(t.nsecsElapsed()) / 1e6;
}

// For an even count it takes the mean of the two middle values: 1, 2, 4, 9 gives 3. The argument
// is a copy, so the caller's order is kept; it must not be empty.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The unit is printed right after each number, so it brings its own leading blank; ratios pass an
// empty string.
void report(const char *name, const std::vector<double> &v, const char *unit)
{
    std::printf("%-22s median %8.2f%s   min %8.2f%s   max %8.2f%s   (%zu runs)\n", name, median(v),
        unit, *std::min_element(v.begin(), v.end()), unit, *std::max_element(v.begin(), v.end()),
        unit, v.size());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    testkit::useProgramSettings();
    QTemporaryDir dir;
    const QString tpl = dir.filePath(u"template.dotx"_s);
    // Written once; all runs read this same file.
    core::writeWholeFile(tpl, makeTemplate());
    const core::ArrayRef fill = fillArray();
    std::printf("Template: %d pages, %d paragraphs, %d placeholders (%lld bytes)\n", kPages,
        kPages * kParagraphsPerPage, kPlaceholders, static_cast<long long>(QFile(tpl).size()));
    // Handled before the normal runs and ends the program by itself.
    if (argc > 1 && std::strcmp(argv[1], "--phases") == 0) {
        // Where the driver's time goes.
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer t;
            t.start();
            office::WordApplication *w = office::WordApplication::create();
            QString error;
            office::WordDocument *d = w->addDocument(tpl, &error);
            // The clock is never restarted within a pass, so the three readings add up and the
            // phases are printed as differences.
            const double open = double(t.nsecsElapsed()) / 1e6;
            for (int i = 0; i < kPlaceholders; ++i) {
                office::WordFind f;
                f.findText = placeholder(i);
                f.replaceWith = value(i);
                f.replace = 2;
                // Moves the selection back before each search, since a find can leave it elsewhere
                // in the text.
                w->selection().homeKey(6, &error);
                w->selection().findExecute(f, &error);
            }
            const double filled = double(t.nsecsElapsed()) / 1e6;
            // Removed after the fill reading, so deleting the old file counts towards the save
            // phase.
            QFile::remove(dir.filePath(u"p.docx"_s));
            d->saveAs(dir.filePath(u"p.docx"_s), 12, &error);
            const double saved = double(t.nsecsElapsed()) / 1e6;
            // Each pass creates its own application and ends it after the last reading, outside
            // the measured phases.
            w->quit(nullptr);
            std::printf("open %.2f  fill %.2f  save %.2f\n", open, filled - open, saved - filled);
        }
        return 0;
    }
    // One warm-up each; then the runs in turn.
    viaDriver(tpl, dir.filePath(u"a.docx"_s), fill);
    // The times of both warm-up calls are thrown away.
    viaPugixml(tpl, dir.filePath(u"b.docx"_s));
    std::vector<double> a, b, ratios;
    for (int i = 0; i < kRuns; ++i) {
        a.push_back(viaDriver(tpl, dir.filePath(u"a.docx"_s), fill));
        b.push_back(viaPugixml(tpl, dir.filePath(u"b.docx"_s)));
        // Compares neighbouring runs, so a load on the machine that lasts through both has little
        // effect on the ratio.
        ratios.push_back(a.back() / b.back());
    }
    // Both wrote the same text.
    office::WordApplication *word = office::WordApplication::create();
    // Reads the files left by the last pair of runs, as each run replaces its predecessor's file.
    QString error;
    office::WordDocument *da = word->openDocument(dir.filePath(u"a.docx"_s), true, &error);
    office::WordDocument *db = word->openDocument(dir.filePath(u"b.docx"_s), true, &error);
    // Equal text alone would also hold if neither side had replaced anything, so the leftover of a
    // placeholder is looked for too.
    if (!da || !db || da->text() != db->text() || da->text().contains(u"#ПОЛЕ"_s)) {
        std::fprintf(stderr, "the two ways wrote different documents: %s\n", qPrintable(error));
        if (da && db) {
            const QString x = da->text(), y = db->text();
            // Finds the first differing character, and the message shows both texts from about 20
            // characters before it.
            qsizetype i = 0;
            while (i < x.size() && i < y.size() && x[i] == y[i])
                ++i;
            std::fprintf(stderr, "at %lld:\n%s\n---\n%s\n", static_cast<long long>(i),
                qPrintable(x.mid(i - 20, 80)), qPrintable(y.mid(i - 20, 80)));
        }
        return 1;
    }
    word->quit(nullptr);
    report("driver (RPTdot)", a, " ms");
    report("pugixml alone", b, " ms");
    report("ratio of pairs", ratios, "");
    // The median of the pairs' ratios, not the quotient of the two medians printed above.
    std::printf("ratio docx_fill %.2f\n", median(ratios));
    return 0;
}
