// The document model: packages read and written, searching and replacing
// across runs, tables, templates, and what bad files and failed saves do.
#include "docxfixture.h"

#include "core/codepage.h"
#include "office/docxdocument.h"
#include "office/docxpackage.h"
#include "office/docxtext.h"
#include "office/externaldoc.h"
#include "office/wordmodel.h"
#include "platform/fakeos.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
#include <zip.h>

using namespace Qt::StringLiterals;
using office::WordApplication;
using office::WordDocument;

namespace {

// The stored form of every entry of a zip: name -> (crc, compressed size,
// method, time), to tell whether an entry was copied as stored.
struct Stored {
    quint32 crc = 0;
    // Comparing this besides the checksum reveals a part that was unpacked and compressed anew,
    // even when its contents are the same.
    quint64 compSize = 0;
    int method = 0;
    qint64 mtime = 0;
    // Two entries are equal when all four fields agree, so a change of time alone is enough to
    // make them differ.
    bool operator==(const Stored &) const = default;
};

std::map<QString, Stored> storedEntries(const QByteArray &bytes)
{
    // An archive that cannot be opened gives an empty map, which the callers notice when they
    // compare sizes or look up a name.
    std::map<QString, Stored> out;
    zip_error_t ze;
    zip_error_init(&ze);
    // The 0 leaves the buffer with the caller: libzip reads straight from bytes, which has to stay
    // unchanged until the archive is discarded.
    zip_source_t *src =
        zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &ze);
    zip_t *z = src ? zip_open_from_source(src, ZIP_RDONLY, &ze) : nullptr;
    if (!z) {
        // libzip takes over the source only when the open succeeds, so after a failure it has to
        // be freed here.
        if (src)
            zip_source_free(src);
        zip_error_fini(&ze);
        return out;
    }
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_index(z, zip_uint64_t(i), 0, &st);
        // The name is copied into a QString now, since st.name belongs to the archive and is gone
        // after zip_discard().
        out[QString::fromUtf8(st.name)] = {st.crc, st.comp_size, st.comp_method, qint64(st.mtime)};
    }
    // Closes the archive without writing and releases the source with it.
    zip_discard(z);
    zip_error_fini(&ze);
    return out;
}

QByteArray partOf(const QByteArray &package, const QString &name)
{
    office::DocxPackage p;
    QString error;
    // A package that cannot be loaded and a part that is not there both come back as empty bytes.
    if (!p.load(package, u"x"_s, &error))
        return {};
    return p.part(name).value_or(QByteArray());
}

// The run that holds text (the first one).
pugi::xml_node runWith(WordDocument *doc, const QString &text)
{
    pugi::xml_node found;
    // A std::function, because the lambda has to call itself for the nested nodes.
    std::function<void(pugi::xml_node)> walk = [&](pugi::xml_node n) {
        // Testing found in the loop condition ends every level of the recursion once the first
        // match is known.
        for (pugi::xml_node c = n.first_child(); c && !found; c = c.next_sibling()) {
            // The text has to lie within a single w:t; a phrase split over runs is not found. The
            // parent of that element is the run.
            if (std::strcmp(c.name(), "w:t") == 0 && office::qs(c.child_value()).contains(text))
                found = c.parent();
            walk(c);
        }
    };
    walk(doc->content().body());
    return found;
}

} // namespace

// Each test works with an application of its own from init(), but all of them share one temporary
// folder, so files written by one test are still there for the next. The helpers at(), open() and
// replaceAll() carry the common path: name a file in that folder, write and open it, then replace
// in the active document.
class TestDocxModel : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    WordApplication *m_app = nullptr;

    QString at(const QString &name) const { return m_dir.filePath(name); }

    WordDocument *open(const QString &name, const QByteArray &bytes, bool readOnly = false)
    {
        fixture::write(at(name), bytes);
        QString error;
        WordDocument *d = m_app->openDocument(at(name), readOnly, &error);
        // Callers check just the pointer, so the reason for a failed open is logged here, where it
        // is still known.
        if (!d)
            qWarning("%s", qPrintable(error));
        return d;
    }

    // Returns what findExecute() returns: true when something was found, false when nothing
    // matched or the search failed. Any error text is dropped, so a test of a bad pattern calls
    // findExecute() itself.
    bool replaceAll(
        const QString &what, const QString &with, bool wildcards = false, bool matchCase = false)
    {
        office::WordFind f;
        f.findText = what;
        f.matchWildcards = wildcards;
        f.matchCase = matchCase;
        f.replaceWith = with;
        f.replace = 2;
        QString error;
        // The selection goes back to the start of the document before each search, so a second
        // call does not depend on where the first one ended.
        m_app->selection().homeKey(6, &error);
        return m_app->selection().findExecute(f, &error);
    }

private slots:
    void init()
    {
        m_app = WordApplication::create();
        QVERIFY(m_app);
    }
    void cleanup()
    {
        // Done for every test, because a failed check leaves a test early and would otherwise let
        // a changed converter path reach the next one.
        office::setConverterProgram({});
        if (m_app && m_app->isRunning())
            m_app->quit(nullptr);
        m_app = nullptr;
    }

    // Every part a document had is written back; the untouched ones as they
    // were stored (same checksum, same compressed bytes, same time).
    void keepsEveryPartAsStored()
    {
        QByteArray png(3000, Qt::Uninitialized);
        // The array was created uninitialized, so each byte is set here. The formula gives the
        // same bytes on every run.
        for (int i = 0; i < png.size(); ++i)
            png[i] = char((i * 7919) % 251);
        // None of the three extra parts is named by a relationship, so the test also shows that
        // parts the document does not refer to are kept.
        const QByteArray source = fixture::docx(fixture::textPara(u"Клиент: {ИМЯ}"_s), false,
            {{u"word/media/image1.png"_s, png}, {u"customXml/item1.xml"_s, "<a>Свои данные</a>"},
                {u"docProps/custom.bin"_s, QByteArray(500, 'x')}});
        WordDocument *d = open(u"keep.docx"_s, source);
        QVERIFY(d);
        QVERIFY(replaceAll(u"{ИМЯ}"_s, u"Иванов"_s));
        QString error;
        QVERIFY2(d->saveAs(at(u"kept.docx"_s), 12, &error), qPrintable(error));
        const QByteArray written = fixture::read(at(u"kept.docx"_s));
        const auto before = storedEntries(source);
        const auto after = storedEntries(written);
        // Equal counts rule out added parts; the loop below rules out missing ones.
        QCOMPARE(after.size(), before.size());
        for (const auto &[name, stored] : before) {
            QVERIFY2(after.count(name), qPrintable(name));
            // The main part was changed by the replacement, so its stored form has to differ and
            // it is checked by its text at the end.
            if (name == u"word/document.xml"_s)
                continue;
            QVERIFY2(after.at(name) == stored, qPrintable(name));
            QCOMPARE(partOf(written, name), partOf(source, name));
        }
        QVERIFY(QString::fromUtf8(partOf(written, u"word/document.xml"_s)).contains(u"Иванов"_s));
    }

    // A package that another program wrote: its runs, its parts.
    void keepsAPackageOfAnotherWriter()
    {
        // The source package is made by the converter, so without it there is nothing to test.
        if (!office::converterAvailable())
            QSKIP("LibreOffice is not installed");
        // A flat text document whose placeholder the other writer splits into
        // three runs of different formatting.
        const QByteArray fodt =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
            "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
            "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
            "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
            "office:version=\"1.2\" office:mimetype=\"application/vnd.oasis.opendocument.text\">"
            "<office:automatic-styles>"
            "<style:style style:name=\"B\" style:family=\"text\"><style:text-properties "
            "fo:font-weight=\"bold\"/></style:style>"
            "<style:style style:name=\"I\" style:family=\"text\"><style:text-properties "
            "fo:font-style=\"italic\"/></style:style></office:automatic-styles>"
            "<office:body><office:text>"
            "<text:p>Покупатель: <text:span text:style-name=\"B\">[[Фа</text:span>"
            "<text:span text:style-name=\"I\">ми</text:span>лия]] и точка.</text:p>"
            "<text:p>Сумма [[СУММА]]</text:p>"
            "</office:text></office:body></office:document>";
        fixture::write(at(u"other.fodt"_s), fodt);
        QString error;
        QVERIFY2(office::convertDocument(at(u"other.fodt"_s), at(u"other.docx"_s), &error),
            qPrintable(error));
        const QByteArray source = fixture::read(at(u"other.docx"_s));
        QVERIFY(m_app->openDocument(at(u"other.docx"_s), false, &error));
        // The search is in lower case and the document has a capital letter: case is ignored
        // unless matchCase is set. The match also has to join the pieces "[[Фа", "ми" and "лия]]".
        QVERIFY(replaceAll(u"[[фамилия]]"_s, u"Петрова"_s));
        // The square brackets are escaped because in a wildcard pattern they would open a
        // character set. By now the name is replaced, so the pattern is left with [[СУММА]].
        QVERIFY(replaceAll(u"\\[\\[*\\]\\]"_s, u"1 250,00"_s, true));
        WordDocument *d = m_app->activeDocument();
        QVERIFY2(d->saveAs(at(u"other-filled.docx"_s), 12, &error), qPrintable(error));
        const QByteArray written = fixture::read(at(u"other-filled.docx"_s));
        const auto before = storedEntries(source);
        const auto after = storedEntries(written);
        QCOMPARE(after.size(), before.size());
        for (const auto &[name, stored] : before) {
            if (name != u"word/document.xml"_s)
                QVERIFY2(after.count(name) && after.at(name) == stored, qPrintable(name));
        }
        // The replacement took the formatting of the first run: bold.
        const pugi::xml_node r = runWith(d, u"Петрова"_s);
        QVERIFY(r);
        QVERIFY(r.child("w:rPr").child("w:b"));
        // The filled document goes back through the converter to plain text, which checks that
        // another program can read the result.
        QVERIFY2(
            office::convertDocument(at(u"other-filled.docx"_s), at(u"other-filled.txt"_s), &error),
            qPrintable(error));
        const QString text = QString::fromUtf8(fixture::read(at(u"other-filled.txt"_s)));
        QVERIFY2(text.contains(u"Покупатель: Петрова и точка."_s), qPrintable(text));
        QVERIFY2(text.contains(u"Сумма 1 250,00"_s), qPrintable(text));
    }

    void badFilesGiveAMessageAndChangeNothing_data()
    {
        // Each row gives a file and a part of the message it has to cause. Most packages are made
        // from a good one by spoiling a single thing, so the message can be tied to that defect.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::newRow("no zip") << u"text.docx"_s << QByteArray("Просто текст, не архив")
                                << u"не является документом: это не архив документа"_s;
        QTest::newRow("empty") << u"empty.docx"_s << QByteArray() << u"не является документом"_s;
        const QByteArray good = fixture::docx(fixture::textPara(u"текст"_s));
        // A zip archive keeps its directory at the end, so the first half of the file has lost it.
        QTest::newRow("cut short")
            << u"cut.docx"_s << good.left(good.size() / 2) << u"не является документом"_s;
        office::DocxPackage p;
        p.reset();
        // Only the document part is set, so the package has no [Content_Types].xml.
        p.setPart(u"word/document.xml"_s, fixture::documentXml(fixture::textPara(u"a"_s)));
        QByteArray noTypes;
        QString error;
        p.save(&noTypes, &error);
        QTest::newRow("no part list") << u"notypes.docx"_s << noTypes << u"нет описания частей"_s;
        office::DocxPackage q;
        q.load(good, u"g"_s, &error);
        // The content types and the package relationships still name the part that is removed
        // here.
        q.removePart(u"word/document.xml"_s);
        QByteArray noMain;
        q.save(&noMain, &error);
        QTest::newRow("no document part") << u"nomain.docx"_s << noMain << u"нет основной части"_s;
        office::DocxPackage r;
        r.load(good, u"g"_s, &error);
        // The paragraph is not closed before the body ends, so the markup is not well formed.
        r.setPart(u"word/document.xml"_s, "<w:document><w:body><w:p></w:body>");
        QByteArray broken;
        r.save(&broken, &error);
        QTest::newRow("broken xml")
            << u"broken.docx"_s << broken << u"повреждён: ошибка XML в части word/document.xml"_s;
        // Five thousand nested links are well formed and differ from a good document by their
        // depth alone, which has to be refused with a message of its own.
        QString deep;
        for (int i = 0; i < 5000; ++i)
            deep += u"<w:hyperlink>"_s;
        deep += fixture::run(u"x"_s);
        for (int i = 0; i < 5000; ++i)
            deep += u"</w:hyperlink>"_s;
        const QByteArray nested = fixture::docx(fixture::para(deep));
        QTest::newRow("nested too deep")
            << u"deep.docx"_s << nested
            << u"ошибка XML в части word/document.xml: слишком глубокая"_s;
        office::DocxPackage s;
        s.load(good, u"g"_s, &error);
        // Well-formed XML whose root is not a word-processing document, so the parser accepts it
        // and the check of the contents has to refuse it.
        s.setPart(u"word/document.xml"_s, "<?xml version=\"1.0\"?><sheet><row/></sheet>");
        QByteArray foreign;
        s.save(&foreign, &error);
        QTest::newRow("foreign xml")
            << u"foreign.docx"_s << foreign << u"не является текстовым документом"_s;
    }

    void badFilesGiveAMessageAndChangeNothing()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        fixture::write(at(name), bytes);
        QString error;
        QVERIFY(!m_app->openDocument(at(name), false, &error));
        QVERIFY2(error.startsWith(u"Файл "_s + at(name)), qPrintable(error));
        QVERIFY2(error.contains(message), qPrintable(error));
        // A refused file must not leave a half-opened document in the application.
        QCOMPARE(m_app->documentCount(), 0);
        // The file on disk still holds the very bytes written before the attempt.
        QCOMPARE(fixture::read(at(name)), bytes);
        // As a template too.
        QVERIFY(!m_app->addDocument(at(name), &error));
        QCOMPARE(fixture::read(at(name)), bytes);
    }

    // A save that fails leaves the old file whole and no stray file behind.
    void failedSaveKeepsTheOldFile_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("folder is a file") << u"file"_s;
        QTest::newRow("disk full") << u"full"_s;
        QTest::newRow("folder not writable") << u"readonly"_s;
    }

    void failedSaveKeepsTheOldFile()
    {
        QFETCH(QString, how);
        // The numbers vary from sentence to sentence, so the text stays large when compressed and
        // the saved file goes well past the 2048 bytes allowed in the disk-full case.
        QString big;
        for (int i = 0; i < 4000; ++i)
            big += u"Строка отчёта номер "_s + QString::number(i * 7919 % 100003) + u' ';
        WordDocument *d = open(u"src-"_s + how + u".docx"_s, fixture::docx(fixture::textPara(big)));
        QVERIFY(d);
        QString folder = at(u"out-"_s + how);
        QDir().mkpath(folder);
        QString target = folder + u"/report.docx"_s;
        const QByteArray old = fixture::docx(fixture::textPara(u"старый отчёт"_s));
        // The old report is what each failed save has to leave intact; it is compared byte for
        // byte at the end.
        fixture::write(target, old);
        QString error;
        bool ok = true;
        if (how == u"file"_s) {
            // For this row open() has just written src-file.docx, a regular file, so a path below
            // it cannot be created.
            target = at(u"src-file.docx"_s) + u"/report.docx"_s; // a file in place of the folder
            ok = d->saveAs(target, 12, &error);
            // Points back to the old report, so the checks after the branches are the same for all
            // three cases.
            target = folder + u"/report.docx"_s;
        } else if (how == u"full"_s) {
            // The file system takes no more than a few bytes.
            rlimit was;
            getrlimit(RLIMIT_FSIZE, &was);
            rlimit small = was;
            // Just the soft limit is lowered. An ordinary process may raise it again up to the
            // hard one, which the restore below relies on.
            small.rlim_cur = 2048;
            // By default SIGXFSZ ends the process when a write passes the limit. With the signal
            // ignored the write fails with an error, which the save can report.
            auto previous = std::signal(SIGXFSZ, SIG_IGN);
            setrlimit(RLIMIT_FSIZE, &small);
            ok = d->saveAs(target, 12, &error);
            // Limit and signal handler are put back before any check, because a failing check
            // returns at once and would leave the limit on for the tests that follow.
            setrlimit(RLIMIT_FSIZE, &was);
            std::signal(SIGXFSZ, previous);
        } else {
            // Permission bits do not stop root, so the save would succeed and the case would prove
            // nothing.
            if (::geteuid() == 0)
                QSKIP("root writes into any folder");
            // Without write permission on the folder no file can be created, renamed or removed in
            // it.
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
            ok = d->saveAs(target, 12, &error);
            // Write permission comes back before the checks, so the temporary folder can be
            // removed later even if one of them fails.
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        QVERIFY(!ok);
        QVERIFY2(error.startsWith(u"Не удалось записать файл "_s), qPrintable(error));
        QCOMPARE(fixture::read(target), old);
        // Hidden files are listed too, so a leftover temporary file with a leading dot would be
        // noticed.
        QCOMPARE(
            QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList {u"report.docx"_s});
        // The document keeps its own name after a failed save.
        QCOMPARE(d->name(), u"src-"_s + how + u".docx"_s);
    }

    void replacesAcrossRuns_data()
    {
        // In the expected text \r ends a paragraph or a table row, \t is a tab or separates cells,
        // and \v is a line break. Where firstRunProps is set, it names the property element
        // expected on the run that received the replacement.
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("wildcards");
        QTest::addColumn<QString>("with");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("firstRunProps"); // the run that holds the replacement

        using fixture::para;
        using fixture::run;
        QTest::newRow("one run") << para(run(u"Кому: #ФИО#."_s)) << u"#ФИО#"_s << false
                                 << u"Сидоров"_s << u"Кому: Сидоров.\r"_s << QString();
        // The match begins in the bold run, runs through the italic one and ends in the underlined
        // one. The new text goes to the bold run, and the rest " и всё" stays.
        QTest::newRow("three runs")
            << para(run(u"Кому: #Ф"_s, u"<w:b/>"_s) + run(u"И"_s, u"<w:i/>"_s)
                   + run(u"О# и всё"_s, u"<w:u w:val=\"single\"/>"_s))
            << u"#ФИО#"_s << false << u"Сидоров"_s << u"Кому: Сидоров и всё\r"_s << u"w:b"_s;
        QTest::newRow("case ignored") << para(run(u"итог: #сумма#"_s)) << u"#СУММА#"_s << false
                                      << u"10,50"_s << u"итог: 10,50\r"_s << QString();
        // A spelling mark and a bookmark start stand between the two runs; neither may break the
        // match.
        QTest::newRow("marks between runs")
            << para(run(u"<<Д"_s, u"<w:b/>"_s) + u"<w:proofErr w:type=\"spellStart\"/>"_s
                   + u"<w:bookmarkStart w:id=\"0\" w:name=\"x\"/>"_s + run(u"ата>>"_s)
                   + u"<w:bookmarkEnd w:id=\"0\"/>"_s)
            << u"<<Дата>>"_s << false << u"01.02.2024"_s << u"01.02.2024\r"_s << u"w:b"_s;
        // Two matches lie within the first run, and the third is split between the second and
        // third runs.
        QTest::newRow("every occurrence")
            << para(run(u"$A$ и $A$, "_s) + run(u"$"_s) + run(u"A$"_s)) << u"$A$"_s << false
            << u"1"_s << u"1 и 1, 1\r"_s << QString();
        // The match starts inside the link element and ends in a run outside it.
        QTest::newRow("inside a link")
            << para(u"<w:hyperlink w:anchor=\"x\">"_s + run(u"{ссыл"_s) + u"</w:hyperlink>"_s
                   + run(u"ка}"_s))
            << u"{ссылка}"_s << false << u"здесь"_s << u"здесь\r"_s << QString();
        // The star takes the shortest stretch: it stops at the first closing ##, which gives two
        // replacements and not one from the first ## to the last.
        QTest::newRow("wildcard star")
            << para(run(u"До ##чего-"_s) + run(u"нибудь## и ##ещё##"_s)) << u"##*##"_s << true
            << u"X"_s << u"До X и X\r"_s << QString();
        // Unescaped angle brackets mark the beginning and end of a word, so "котёл" is left alone.
        QTest::newRow("wildcard word ends")
            << para(run(u"кот и котёл, кот"_s)) << u"<кот>"_s << true << u"пёс"_s
            << u"пёс и котёл, пёс\r"_s << QString();
        // With a backslash the angle brackets are plain characters and match the ones in the text.
        QTest::newRow("wildcard escaped angles") << para(run(u"<<Имя>>!"_s)) << u"\\<\\<*\\>\\>"_s
                                                 << true << u"Оля"_s << u"Оля!\r"_s << QString();
        // The question mark stands for exactly one character: B2 fits "?2" and A1 does not.
        QTest::newRow("wildcard question") << para(run(u"код A1, код B2"_s)) << u"код ?2"_s << true
                                           << u"—"_s << u"код A1, —\r"_s << QString();
        // The pattern asks for three digits, a hyphen and two more characters. 123-45 fits; 9-9
        // has too few digits.
        QTest::newRow("wildcard set and count")
            << para(run(u"тел. 123-45, 9-9"_s)) << u"[0-9]{3}-??"_s << true << u"***"_s
            << u"тел. ***, 9-9\r"_s << QString();
        // A wildcard search respects case although matchCase is false, so the name in capitals
        // stays.
        QTest::newRow("wildcard keeps case") << para(run(u"%%Имя%% %%ИМЯ%%"_s)) << u"%%Им?%%"_s
                                             << true << u"Оля"_s << u"Оля %%ИМЯ%%\r"_s << QString();
        // The exclamation mark negates the set: of a1, b2 and c3 just the last has a 3 after a
        // character other than a or b.
        QTest::newRow("wildcard negated set") << para(run(u"a1 b2 c3"_s)) << u"[!ab]3"_s << true
                                              << u"!"_s << u"a1 b2 !\r"_s << QString();
        // The escaped question mark matches itself and the second one matches any character, here
        // the 5.
        QTest::newRow("wildcard escaped") << para(run(u"цена? 5"_s)) << u"цена\\? ?"_s << true
                                          << u"цена 6"_s << u"цена 6\r"_s << QString();
        // The CR LF pair becomes one line break, \v, and does not split the paragraph; the tab
        // stays a tab.
        QTest::newRow("tab and break in value")
            << para(run(u"[адрес]"_s)) << u"[адрес]"_s << false << u"Москва\tул.\r\nТверская"_s
            << u"Москва\tул.\vТверская\r"_s << QString();
        // XML 1.0 has no way to hold these control characters, so they are dropped and the letters
        // around them join up.
        QTest::newRow("characters a document cannot hold")
            << para(run(u"[x]"_s)) << u"[x]"_s << false << u"a\u0001b\u0007c"_s << u"abc\r"_s
            << QString();
        QTest::newRow("in a table") << fixture::table({{u"№"_s, u"{товар}"_s}}) << u"{товар}"_s
                                    << false << u"Чай"_s << u"№\tЧай\r"_s << QString();
        // The first run holds two matches and the next two share a third. All are replaced by
        // nothing, so the text of the last run is what remains.
        QTest::newRow("runs left empty go")
            << para(run(u"{x}{x}"_s, u"<w:b/>"_s) + run(u"{"_s) + run(u"x}"_s) + run(u"end"_s))
            << u"{x}"_s << false << QString() << u"end\r"_s << QString();
        QTest::newRow("empty value") << para(run(u"a[del]b"_s)) << u"[del]"_s << false << QString()
                                     << u"ab\r"_s << QString();
    }

    void replacesAcrossRuns()
    {
        QFETCH(QString, body);
        QFETCH(QString, what);
        QFETCH(bool, wildcards);
        QFETCH(QString, with);
        QFETCH(QString, text);
        QFETCH(QString, firstRunProps);
        WordDocument *d = open(u"runs.docx"_s, fixture::docx(body));
        QVERIFY(d);
        QVERIFY(replaceAll(what, with, wildcards));
        QCOMPARE(d->text(), text);
        if (!firstRunProps.isEmpty()) {
            // The first three characters of the new text are enough to find its run, since
            // runWith() looks for the text within one w:t.
            const pugi::xml_node r = runWith(d, with.left(3));
            QVERIFY(r);
            QVERIFY(r.child("w:rPr").child(firstRunProps.toUtf8().constData()));
        }
        // What was written reads back the same.
        QString error;
        // The document is saved and read again, so the check covers the written markup and not
        // just the model in memory.
        QVERIFY2(d->saveAs(at(u"runs-out.docx"_s), 12, &error), qPrintable(error));
        WordDocument *again = m_app->openDocument(at(u"runs-out.docx"_s), true, &error);
        QVERIFY2(again, qPrintable(error));
        QCOMPARE(again->text(), text);
    }

    // Searches one after another find what the earlier ones wrote, in
    // paragraphs of every kind.
    void searchesFollowEarlierReplacements()
    {
        using fixture::para;
        using fixture::run;
        // The placeholders stand in a plain run, a bold run, table cells and a closing paragraph,
        // so each later search crosses all of these.
        WordDocument *d = open(u"seq.docx"_s,
            fixture::docx(para(run(u"{A} и {B}"_s) + run(u" {A}"_s, u"<w:b/>"_s))
                + fixture::table({{u"{B}"_s, u"{a}{a}"_s}}) + fixture::textPara(u"конец {C}"_s)));
        QVERIFY(d);
        // The new text itself contains {C}, which the third search has to find along with the {C}
        // that was there from the start.
        QVERIFY(replaceAll(u"{a}"_s, u"x\r\n{C}\ty"_s));
        QVERIFY(replaceAll(u"{b}"_s, u"Ёжик"_s));
        QVERIFY(replaceAll(u"{c}"_s, u"[ёж]"_s));
        // The control character is dropped, so this amounts to replacing the word by nothing. That
        // leaves the two blanks in a row in the expected text and the empty first cell.
        QVERIFY(replaceAll(u"ЁЖИК"_s, u"\u0001"_s));
        // Finds the text that the third call wrote; the brackets are escaped because this search
        // uses wildcards.
        QVERIFY(replaceAll(u"\\[ёж\\]"_s, u"+"_s, true));
        // No brace is left by now, and a search without a match has to return false.
        QVERIFY(!replaceAll(u"{"_s, u"?"_s));
        const QString expected = u"x\v+\ty и  x\v+\ty\r\tx\v+\tyx\v+\ty\rконец +\r"_s;
        QCOMPARE(d->text(), expected);
        QString error;
        QVERIFY(d->saveAs(at(u"seq-out.docx"_s), 12, &error));
        QCOMPARE(m_app->openDocument(at(u"seq-out.docx"_s), true, &error)->text(), expected);
    }

    void badPatternIsAMessage()
    {
        QVERIFY(open(u"pat.docx"_s, fixture::docx(fixture::textPara(u"a"_s))));
        office::WordFind f;
        // The set is never closed. The search has to fail with a message, which tells it apart
        // from a search that merely finds nothing.
        f.findText = u"[abc"_s;
        f.matchWildcards = true;
        f.replace = 2;
        QString error;
        QVERIFY(!m_app->selection().findExecute(f, &error));
        QCOMPARE(error, u"Неверный шаблон поиска: [abc"_s);
    }

    // Rows inserted above keep the row's shape; cells get text after theirs.
    void tables()
    {
        const QString t =
            fixture::table({{u"A1"_s, u"B1"_s}, {u"A2"_s, u"B2"_s}, {u"A3"_s, u"B3"_s}});
        WordDocument *d = open(u"tab.docx"_s,
            fixture::docx(fixture::textPara(u"до"_s) + t + fixture::textPara(u"между"_s)
                + fixture::table({{u"x"_s}}) + fixture::textPara(u"после"_s)));
        QVERIFY(d);
        QString error;
        QCOMPARE(d->tableCount(), 2);
        QCOMPARE(d->rowCount(1, &error), 3);
        QCOMPARE(d->columnCount(1, &error), 2);
        // Rows, cells and tables are numbered from 1. The new row goes above row 3 and takes its
        // number, so the A3 row moves to 4.
        QVERIFY(m_app->selection().selectRow(1, 3, &error));
        QVERIFY(m_app->selection().insertRows(1, &error));
        QCOMPARE(d->rowCount(1, &error), 4);
        QVERIFY(d->insertAfterCell(1, 3, 1, u"новая"_s, &error));
        QVERIFY(d->insertAfterCell(1, 1, 2, u"+"_s, &error));
        // Deletes the A2 row, after which the inserted row is the second one. Its second cell was
        // never filled and shows as nothing between \t and \r.
        QVERIFY(d->deleteRow(1, 2, &error));
        QCOMPARE(d->text(), u"до\rA1\tB1+\rновая\t\rA3\tB3\rмежду\rx\rпосле\r"_s);
        // A cell of two paragraph marks: the cell emptied and two new marks.
        QVERIFY(m_app->selection().selectCell(1, 1, 1, &error));
        QVERIFY(m_app->selection().typeParagraph(&error));
        QVERIFY(m_app->selection().typeParagraph(&error));
        QCOMPARE(d->text(), u"до\r\n\n\tB1+\rновая\t\rA3\tB3\rмежду\rx\rпосле\r"_s);
        QVERIFY(d->deleteTable(2, &error));
        QCOMPARE(d->tableCount(), 1);
        // The first deletion leaves one table, so number 2 no longer exists and the same call now
        // fails with a message.
        QVERIFY(!d->deleteTable(2, &error));
        QCOMPARE(error, u"В документе tab.docx нет таблицы № 2"_s);
        QVERIFY(!d->insertAfterCell(1, 9, 1, u"x"_s, &error));
        QCOMPARE(error, u"В таблице № 1 документа tab.docx нет строки № 9"_s);
        // The last row takes the table with it.
        for (int i = 0; i < 3; ++i)
            QVERIFY(d->deleteRow(1, 1, &error));
        // The table had three rows at this point, and each deletion took row 1, the next one
        // moving up in its place.
        QCOMPARE(d->tableCount(), 0);
        QCOMPARE(d->text(), u"до\rмежду\rпосле\r"_s);
    }

    // Content pasted into another document brings what it names: the
    // picture, the link, the header of its section, its style, its list and
    // its note, under names and numbers the target does not use yet.
    void pastedContentKeepsWhatItNeeds()
    {
        // Just the first eight bytes are those of a PNG file; the rest is plain text. The test
        // compares the bytes and never decodes a picture. The length 23 is given explicitly: 8 +
        // 15.
        const QByteArray png("\x89PNG\r\n\x1a\n-picture-bytes-", 23);
        // The wp prefix is declared on the inline element itself, so a paste that dropped the
        // declaration would leave an unbound prefix.
        const QString drawing =
            u"<w:r><w:drawing><wp:inline "
            u"xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/"
            "wordprocessingDrawing\"><wp:extent cx=\"9525\" cy=\"9525\"/><wp:docPr id=\"1\" "
            "name=\"p\"/>"
            "<a:graphic "
            "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:graphicData "
            "uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic "
            "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:nvPicPr>"
            "<pic:cNvPr id=\"0\" name=\"i\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip "
            "r:embed=\"rId7\"/></pic:blipFill><pic:spPr/></pic:pic></a:graphicData></a:graphic>"
            "</wp:inline></w:drawing></w:r>"_s;
        // The body names a style, a list, a footnote, a picture, a link and a header. The first
        // three are tied by their own ids, the others by relationship ids, so a paste has to carry
        // over both kinds.
        const QString body = u"<w:p><w:pPr><w:pStyle w:val=\"Мой\"/><w:numPr><w:ilvl "
                             u"w:val=\"0\"/><w:numId w:val=\"1\"/>"
                             "</w:numPr></w:pPr>"_s
            + fixture::run(u"пункт со сноской"_s)
            + u"<w:r><w:footnoteReference w:id=\"1\"/></w:r></w:p>"_s
            + fixture::para(drawing + u"<w:hyperlink r:id=\"rId8\">"_s + fixture::run(u"ссылка"_s)
                + u"</w:hyperlink>"_s)
            + u"<w:p><w:pPr><w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId9\"/>"
              "<w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr></w:pPr>"_s
            + fixture::run(u"конец раздела"_s) + u"</w:p>"_s + fixture::textPara(u"последний"_s);
        const QString W = u"application/vnd.openxmlformats-officedocument.wordprocessingml."_s;
        // rId7, rId8 and rId9 are the ones the body names by id. Styles, numbering and footnotes
        // are found by the relationship type instead.
        const QByteArray rels =
            "<Relationship Id=\"rId7\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
            "relationships/image\" Target=\"media/image1.png\"/>"
            "<Relationship Id=\"rId8\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
            "relationships/hyperlink\" Target=\"https://example.org/\" TargetMode=\"External\"/>"
            "<Relationship Id=\"rId9\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
            "relationships/header\" Target=\"header1.xml\"/>"
            "<Relationship Id=\"rId2\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
            "relationships/styles\" Target=\"styles.xml\"/>"
            "<Relationship Id=\"rId3\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
            "relationships/numbering\" Target=\"numbering.xml\"/>"
            "<Relationship Id=\"rId4\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
            "relationships/footnotes\" Target=\"footnotes.xml\"/>";
        const QByteArray ns = QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
        // The style "Мой" is based on "Основа", which the body never names, so the base has to be
        // found through the first style.
        const QByteArray source = fixture::docx(body, false,
            {{u"word/media/image1.png"_s, png},
                {u"word/header1.xml"_s,
                    ns + "<w:hdr " + fixture::wNs()
                        + "><w:p><w:r><w:t>Шапка</w:t></w:r></w:p></w:hdr>"},
                {u"word/styles.xml"_s,
                    ns + "<w:styles " + fixture::wNs()
                        + "><w:style w:type=\"paragraph\" w:styleId=\"Мой\"><w:name w:val=\"Мой\"/>"
                          "<w:basedOn w:val=\"Основа\"/></w:style><w:style w:type=\"paragraph\" "
                          "w:styleId=\"Основа\"><w:name w:val=\"Основа\"/></w:style></w:styles>"},
                {u"word/numbering.xml"_s,
                    ns + "<w:numbering " + fixture::wNs()
                        + "><w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:numFmt "
                          "w:val=\"decimal\"/><w:lvlText "
                          "w:val=\"%1.\"/></w:lvl></w:abstractNum><w:num "
                          "w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num></w:numbering>"},
                {u"word/footnotes.xml"_s,
                    ns + "<w:footnotes " + fixture::wNs()
                        + "><w:footnote w:id=\"1\"><w:p><w:r><w:t>Текст сноски</w:t></w:r></w:p>"
                          "</w:footnote></w:footnotes>"}},
            {{u"word/header1.xml"_s, W + u"header+xml"_s},
                {u"word/styles.xml"_s, W + u"styles+xml"_s},
                {u"word/numbering.xml"_s, W + u"numbering+xml"_s},
                {u"word/footnotes.xml"_s, W + u"footnotes+xml"_s}},
            rels);
        // The target has a picture of that name and a list of that number.
        const QByteArray target = fixture::docx(fixture::textPara(u"начало"_s), false,
            {{u"word/media/image1.png"_s, QByteArray("other")},
                {u"word/numbering.xml"_s,
                    ns + "<w:numbering " + fixture::wNs()
                        + "><w:abstractNum w:abstractNumId=\"0\"/><w:num "
                          "w:numId=\"1\"><w:abstractNumId "
                          "w:val=\"0\"/></w:num></w:numbering>"}},
            {{u"word/numbering.xml"_s, W + u"numbering+xml"_s}},
            "<Relationship Id=\"rId1\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
            "relationships/numbering\" Target=\"numbering.xml\"/>");
        // Both documents are open at once; the one opened last is active, which is why the source
        // is activated before the copy.
        WordDocument *from = open(u"from.docx"_s, source);
        WordDocument *into = open(u"into.docx"_s, target);
        QVERIFY(from && into);
        QString error;
        QVERIFY(m_app->activate(from, &error));
        // The copy is taken while the source is active. The selection then has to be placed again
        // in the target before the paste.
        QVERIFY(m_app->selection().wholeStory(&error) && m_app->selection().copy(&error));
        QVERIFY(m_app->activate(into, &error));
        QVERIFY(m_app->selection().endKey(6, &error));
        // The break put in before the paste appears as \f in the expected text and keeps the
        // pasted content apart from "начало".
        QVERIFY(m_app->selection().insertBreak(7, &error));
        QVERIFY2(m_app->selection().pasteAndFormat(16, &error), qPrintable(error));
        QVERIFY(into->saveAs(at(u"into-out.docx"_s), 12, &error));
        const QByteArray out = fixture::read(at(u"into-out.docx"_s));

        // Every id the document names is a relationship whose part is there.
        office::DocxPackage p;
        QVERIFY(p.load(out, u"out"_s, &error));
        auto xmlOf = [&](const QString &name) {
            // pugixml nodes are handles into their document, so the document lives on the heap and
            // its owner, rel or doc below, has to outlast every node taken from it.
            auto doc = std::make_unique<pugi::xml_document>();
            office::parseXml(*doc, p.part(name).value_or(QByteArray()), &error);
            return doc;
        };
        const auto rel = xmlOf(u"word/_rels/document.xml.rels"_s);
        std::map<QString, std::pair<QString, QString>> byId; // id -> type, target
        for (pugi::xml_node r : rel->document_element().children("Relationship"))
            byId[office::qs(r.attribute("Id").value())] = {
                office::qs(r.attribute("Type").value()), office::qs(r.attribute("Target").value())};
        const auto doc = xmlOf(u"word/document.xml"_s);
        // Counts the relationship ids found, so the loop cannot pass simply because it met none.
        int named = 0;
        QString imageTarget, headerTarget;
        std::function<void(pugi::xml_node)> walk = [&](pugi::xml_node n) {
            for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
                for (pugi::xml_attribute a = c.first_attribute(); a; a = a.next_attribute()) {
                    // A declaration such as xmlns:r does not begin with "r:" and is not counted.
                    if (std::strncmp(a.name(), "r:", 2) != 0)
                        continue;
                    ++named;
                    const QString id = office::qs(a.value());
                    // Inside the lambda a failed check returns from the lambda alone; the failure
                    // is recorded and the walk goes on at the level above.
                    QVERIFY2(byId.count(id), qPrintable(id));
                    const auto &[type, t] = byId[id];
                    // The link points outside the package, so there is no part to look for, just
                    // the address to compare.
                    if (type.endsWith(u"/hyperlink"_s)) {
                        QCOMPARE(t, u"https://example.org/"_s);
                        continue;
                    }
                    // Targets in this relationships part are relative to the word folder.
                    QVERIFY2(p.hasPart(u"word/"_s + t), qPrintable(t));
                    if (type.endsWith(u"/image"_s))
                        imageTarget = t;
                    if (type.endsWith(u"/header"_s))
                        headerTarget = t;
                }
                walk(c);
            }
        };
        walk(doc->document_element());
        // One each for the picture, the link and the header.
        QCOMPARE(named, 3);
        // The target already has a picture of that name, so the pasted one needs a new name. The
        // two checks below show that each kept its own bytes.
        QVERIFY(imageTarget != u"media/image1.png"_s);
        QCOMPARE(p.part(u"word/"_s + imageTarget).value_or(QByteArray()), png);
        QCOMPARE(p.part(u"word/media/image1.png"_s).value_or(QByteArray()), QByteArray("other"));
        QVERIFY(p.part(u"word/"_s + headerTarget).value_or(QByteArray()).contains("Шапка"));
        // The header is useless without its content type, which has to be registered under the
        // name the part has in the target.
        const QByteArray types = p.part(u"[Content_Types].xml"_s).value_or(QByteArray());
        QVERIFY(types.contains("/word/" + headerTarget.toUtf8() + "\" ContentType=\""
            + (W + u"header+xml"_s).toUtf8()));
        // The list got a number of its own, its style and note came along.
        const QString main =
            QString::fromUtf8(p.part(u"word/document.xml"_s).value_or(QByteArray()));
        // Number 1 belongs to the target's own list, so the pasted one becomes 2. Its abstract
        // definition moves from 0 to 1 for the same reason.
        QVERIFY2(main.contains(u"<w:numId w:val=\"2\"/>"_s), qPrintable(main));
        const QByteArray numbering = p.part(u"word/numbering.xml"_s).value_or(QByteArray());
        QVERIFY(numbering.contains("<w:num w:numId=\"2\"><w:abstractNumId w:val=\"1\"/>"));
        // The format requires all w:abstractNum elements to come before the first w:num, so a new
        // definition cannot just be added at the end.
        QVERIFY(numbering.indexOf("w:abstractNumId=\"1\"") < numbering.indexOf("<w:num "));
        const QByteArray styles = p.part(u"word/styles.xml"_s).value_or(QByteArray());
        QVERIFY(QString::fromUtf8(styles).contains(u"w:styleId=\"Мой\""_s));
        // The base style arrived as well, though the pasted text refers to it only through "Мой".
        QVERIFY(QString::fromUtf8(styles).contains(u"w:styleId=\"Основа\""_s));
        const QByteArray notes = p.part(u"word/footnotes.xml"_s).value_or(QByteArray());
        QVERIFY(QString::fromUtf8(notes).contains(u"Текст сноски"_s));
        // The target had no footnotes, so the note could keep its number.
        QVERIFY(main.contains(u"<w:footnoteReference w:id=\"1\"/>"_s));
        // The source's footnotes part has no separator note, so this one was added when the target
        // got its own part.
        QVERIFY(notes.contains("w:type=\"separator\""));
        QVERIFY(main.contains(u"xmlns:wp="_s) || main.contains(u"<wp:inline xmlns:wp="_s));
        QCOMPARE(into->text(),
            u"начало\f\rпункт со сноской\uFFFC\r\uFFFCссылка\rконец раздела\rпоследний\r"_s);
        // A plain return and not a skip, so the checks already made still count as a passed test.
        if (!office::converterAvailable())
            return;
        // The other office program reads what came of it.
        QVERIFY2(office::convertDocument(at(u"into-out.docx"_s), at(u"into-out.txt"_s), &error),
            qPrintable(error));
        const QString text = QString::fromUtf8(fixture::read(at(u"into-out.txt"_s)));
        QVERIFY2(text.contains(u"пункт со сноской"_s) && text.contains(u"последний"_s),
            qPrintable(text));
    }

    // A new document from a template: a document's part type, a new name.
    void newDocumentFromTemplate()
    {
        // The second argument gives the main part the template content type, which the new
        // document must not inherit.
        fixture::write(at(u"blank.dotx"_s), fixture::docx(fixture::textPara(u"Бланк {N}"_s), true));
        QString error;
        WordDocument *d = m_app->addDocument(at(u"blank.dotx"_s), &error);
        QVERIFY2(d, qPrintable(error));
        QCOMPARE(d->name(), u"Документ1"_s);
        // The type is checked twice, here in the open document and below in the bytes of the saved
        // file.
        QVERIFY(!d->content().isTemplate());
        QVERIFY(d->saveAs(at(u"from-template.docx"_s), 12, &error));
        const QByteArray types =
            partOf(fixture::read(at(u"from-template.docx"_s)), u"[Content_Types].xml"_s);
        QVERIFY(types.contains("wordprocessingml.document.main+xml"));
        QVERIFY(!types.contains("template.main+xml"));
        // A successful save gives the document the name of the file, in place of the numbered one.
        QCOMPARE(d->name(), u"from-template.docx"_s);
        // The template itself is untouched.
        QCOMPARE(partOf(fixture::read(at(u"blank.dotx"_s)), u"[Content_Types].xml"_s)
                     .contains("template.main+xml"),
            true);
        // An empty path asks for a document without a template. The numbering goes on to 2
        // although the first document has been renamed by now.
        QCOMPARE(m_app->addDocument({}, &error)->name(), u"Документ2"_s);
    }

    void readOnlyDocumentIsNotSavedOverItself()
    {
        WordDocument *d = open(u"ro.docx"_s, fixture::docx(fixture::textPara(u"x"_s)), true);
        QVERIFY(d);
        QString error;
        // The refusal concerns the document's own path; saving under another name, as below, is
        // allowed.
        QVERIFY(!d->saveAs(at(u"ro.docx"_s), 12, &error));
        QCOMPARE(error, u"Документ ro.docx открыт только для чтения"_s);
        QVERIFY(d->saveAs(at(u"ro-copy.docx"_s), 12, &error));
    }

    // Save-as in other formats goes through the converter.
    void savesThroughTheConverter()
    {
        if (!office::converterAvailable())
            QSKIP("LibreOffice is not installed");
        WordDocument *d = open(u"conv.docx"_s, fixture::docx(fixture::textPara(u"Касса №1 {X}"_s)));
        QVERIFY(d);
        QVERIFY(replaceAll(u"{X}"_s, u"Итог 25"_s));
        QString error;
        QVERIFY2(
            d->saveAs(at(u"conv.txt"_s), office::wordformat::DosText, &error), qPrintable(error));
        // The DOS text is compared byte for byte: code page 866 with a CR LF after the paragraph.
        QCOMPARE(fixture::read(at(u"conv.txt"_s)),
            core::encode(u"Касса №1 Итог 25\r\n"_s, core::CodePage::Cp866));
        QVERIFY2(d->saveAs(at(u"conv.odt"_s), office::wordformat::OpenDocument, &error),
            qPrintable(error));
        // An OpenDocument file stores its media type uncompressed in the first entry, so the name
        // can be found in the raw bytes.
        QVERIFY(
            fixture::read(at(u"conv.odt"_s)).contains("application/vnd.oasis.opendocument.text"));
        QVERIFY2(d->saveAs(at(u"conv.doc"_s), office::wordformat::Document97, &error),
            qPrintable(error));
        // These four bytes begin the signature of a compound file, the container used by the
        // binary .doc format.
        QVERIFY(fixture::read(at(u"conv.doc"_s)).startsWith("\xD0\xCF\x11\xE0"));
        // A document in another format opens through the converter.
        WordDocument *again = m_app->openDocument(at(u"conv.doc"_s), true, &error);
        QVERIFY2(again, qPrintable(error));
        QVERIFY2(again->text().contains(u"Касса №1 Итог 25"_s), qPrintable(again->text()));
        // The document keeps the name of the file that was asked for, not that of the converted
        // copy behind it.
        QCOMPARE(again->name(), u"conv.doc"_s);
    }

    void missingConverterIsAMessage()
    {
        // Names a file in the temporary folder that no test creates, so the converter cannot be
        // found even where one is installed.
        office::setConverterProgram(at(u"no-converter"_s));
        WordDocument *d = open(u"m.docx"_s, fixture::docx(fixture::textPara(u"x"_s)));
        QString error;
        QVERIFY(!d->saveAs(at(u"m.pdf"_s), office::wordformat::Pdf, &error));
        QVERIFY2(error.startsWith(u"Не найдена программа преобразования документов"_s),
            qPrintable(error));
        // A failed conversion must not leave an empty or partial file under the requested name.
        QVERIFY(!QFile::exists(at(u"m.pdf"_s)));
        fixture::write(at(u"m.rtf"_s), "{\\rtf1 x}");
        // Opening a format other than .docx needs the converter too and has to end in the same
        // message.
        QVERIFY(!m_app->openDocument(at(u"m.rtf"_s), false, &error));
        QVERIFY(error.startsWith(u"Не найдена программа преобразования документов"_s));
        office::setConverterProgram({});
    }
};

// Runs with a core application and no GUI, so this test needs no display.
QTEST_GUILESS_MAIN(TestDocxModel)
#include "tst_docxmodel.moc"
