// A report of 10,000 sale lines to PDF: through RPT (the standard layout
// Prodano read from its file, the rows of the current work area, every
// column an expression of the language, the goods text looked up for each
// line, pages laid out, totals summed exactly) against the same table drawn
// straight: the same rows read through a cursor, the goods names from a
// hash, the cells formatted by hand into a QTextDocument table printed to
// a QPdfWriter. Runs alternate A B A B ...
//
// Prints median, min and max of each, and "ratio report_pdf <A/B>" (the
// median of the ratios of the pairs). Goal: ratio <= 1.5.
// With --phases it prints where RPT's time goes (layout, rows, PDF).
#include "core/vars.h"
#include "engine/cursor.h"
#include "engine/session.h"
#include "office/report.h"
#include "office/reportlayout.h"
#include "office/reportlayouts.h"
#include "office/reportrender.h"
#include "platform/fakeos.h"
#include "shop/database.h"
#include "shop/display.h"
#include "tests/support/settings.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Both sides must handle exactly this many rows: viaReport rejects a run with another row count,
// and straight sizes its table from this number.
constexpr int kLines = 10000;
constexpr int kGoods = 60;
// An odd count makes the median one of the measured times, not the mean of two.
constexpr int kRuns = 11;

// Reads nanoseconds and divides, so fractions of a millisecond survive; a whole-millisecond
// reading would blur the short phases.
double ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

// Creates the file, opens the session on it and fills both tables. The tables stay open in the
// session, which straight relies on when it fetches them by name. Returns false after a message on
// stderr.
bool makeDatabase(const QString &path, engine::Session &s)
{
    QString error;
    if (!shop::createDatabase(path, &error) || !s.open(path, engine::OpenMode::Shared)) {
        std::fprintf(stderr, "cannot make the database: %s\n", qPrintable(error));
        return false;
    }
    engine::Cursor *goods = s.use(u"Товары"_s);
    // With table buffering the appended rows are gathered and go out together in the save below,
    // not one at a time.
    goods->setBuffering(engine::Buffering::Table);
    for (int i = 1; i <= kGoods; ++i) {
        goods->appendBlank();
        goods->setValue(u"Название"_s, u"Товар номер "_s + QString::number(i) + u" (упаковка)"_s);
    }
    engine::Cursor *lines = s.use(u"Продано"_s);
    lines->setBuffering(engine::Buffering::Table);
    for (int i = 0; i < kLines; ++i) {
        lines->appendBlank();
        // Seven lines in a row share a sale: i = 0 to 6 give code 1, i = 7 gives 2, and the last
        // line, i = 9999, gives 1429.
        lines->setValue(u"КодПродажи"_s, 1 + i / 7);
        // 13 and 60 have no common factor, so the codes run 1, 14, 27, 40, 53, 6 and so on, and
        // each of the goods comes up once in 60 lines.
        lines->setValue(u"КодТовара"_s, 1 + (i * 13) % kGoods);
        lines->setValue(u"КолПартий"_s, 1 + i % 9);
        // Prices run from 10.00 to 194.63 and repeat after 500 lines.
        lines->setValue(u"Цена"_s, 10 + (i % 500) * 0.37);
        lines->setValue(u"СкидкаПроц"_s, (i % 4) * 2.5);
    }
    if (!goods->save().ok || !lines->save().ok) {
        std::fprintf(stderr, "cannot fill the database\n");
        return false;
    }
    return true;
}

// A: the report through RPT, to the program's printer, which is a file.
double viaReport(platform::FakeOs &os, const QString &pdf)
{
    // The old file goes before the clock starts, so a run always makes a new one and its removal
    // is not timed.
    QFile::remove(pdf);
    os.chosenPrinter = pdf;
    QElapsedTimer t;
    t.start();
    const office::ReportOutcome out = office::RPT(u"Prodano"_s, {}, 7);
    // The time is taken before the outcome is checked, so the check costs the report nothing.
    const double took = ms(t);
    // A report that dropped lines would look fast, so a wrong row count ends the bench instead of
    // giving a number.
    if (!out.ok || out.rows != kLines) {
        std::fprintf(stderr, "RPT failed: %s\n", qPrintable(out.error));
        std::exit(1);
    }
    return took;
}

// B: the same table drawn straight with QTextDocument to QPdfWriter.
double straight(engine::Session &s, const QString &pdf)
{
    QFile::remove(pdf);
    QElapsedTimer t;
    t.start();
    // The hash is built inside the timed part, because RPT's goods lookups are timed too.
    QHash<qint64, QString> names;
    engine::Cursor *goods = s.cursor(u"Товары"_s);
    // Field 0 is used as the code and field 1 as the name. One pass here leaves a single hash
    // lookup for each sale line.
    for (goods->goTop(); !goods->eof(); goods->skip(1))
        names.insert(qint64(goods->value(0).toDouble()), goods->value(1).toString().trimmed());
    engine::Cursor *lines = s.cursor(u"Продано"_s);
    // Field positions are found once, so the row loop reads by index and does not search by name
    // 10,000 times.
    const int fSale = lines->fieldIndex(u"КодПродажи"_s);
    const int fGoods = lines->fieldIndex(u"КодТовара"_s);
    const int fCount = lines->fieldIndex(u"КолПартий"_s);
    const int fPrice = lines->fieldIndex(u"Цена"_s);
    const int fDiscount = lines->fieldIndex(u"СкидкаПроц"_s);

    QTextDocument doc;
    QFont font(u"DejaVu Sans"_s);
    font.setPointSizeF(9);
    doc.setDefaultFont(font);
    QTextCursor c(&doc);
    c.insertText(u"Продано товара\n"_s);
    QTextTableFormat format;
    // Marks row 0 as a header, which Qt repeats at the top of each page the table runs onto.
    format.setHeaderRowCount(1);
    format.setCellPadding(2);
    format.setBorder(0.5);
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    // Row 0 holds the headings, rows 1 to 10000 the lines and row 10001 the totals, hence the two
    // extra rows.
    QTextTable *table = c.insertTable(kLines + 2, 6, format);
    const QStringList heads = {
        u"Продажа"_s, u"Товар"_s, u"Кол-во"_s, u"Цена, р."_s, u"Скидка, %"_s, u"Сумма, р."_s};
    for (int col = 0; col < 6; ++col)
        table->cellAt(0, col).firstCursorPosition().insertText(heads[col]);
    int row = 1;
    qint64 count = 0;
    double total = 0;
    for (lines->goTop(); !lines->eof(); lines->skip(1), ++row) {
        const double price = lines->value(fPrice).toDouble();
        const double n = lines->value(fCount).toDouble();
        const double discount = lines->value(fDiscount).toDouble();
        // For i = 1 the price is 10.37, the count 2 and the discount 2.5, so the sum is 10.37 * 2
        // * 97.5 / 100 = 20.2215, shown as 20.22.
        const double sum = price * n * (100 - discount) / 100;
        count += qint64(n);
        // The unrounded sum is added; rounding to two places happens just when text is made.
        total += sum;
        const QString cells[6] = {QString::number(qint64(lines->value(fSale).toDouble())),
            names.value(qint64(lines->value(fGoods).toDouble())), QString::number(qint64(n)),
            QString::number(price, 'f', 2), QString::number(discount, 'f', 2),
            QString::number(sum, 'f', 2)};
        for (int col = 0; col < 6; ++col)
            table->cellAt(row, col).firstCursorPosition().insertText(cells[col]);
    }
    // The loop has left row one past the last line, which is the totals row.
    table->cellAt(row, 0).firstCursorPosition().insertText(u"Итого:"_s);
    table->cellAt(row, 2).firstCursorPosition().insertText(QString::number(count));
    table->cellAt(row, 5).firstCursorPosition().insertText(QString::number(total, 'f', 2));
    QPdfWriter writer(pdf);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // print lays the document out for the A4 page and ends its painter before it returns, so the
    // PDF is complete when the time is read.
    doc.print(&writer);
    return ms(t);
}

// Takes a copy, so sorting leaves the caller's run order alone. An even count gives the mean of
// the middle two: 1, 2, 3, 10 gives 2.5. At least one value is needed.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// v must not be empty, as the smallest and largest elements are dereferenced. The unit brings its
// own leading space, or is empty for ratios.
void report(const char *name, const std::vector<double> &v, const char *unit)
{
    std::printf("%-22s median %8.2f%s   min %8.2f%s   max %8.2f%s   (%zu runs)\n", name, median(v),
        unit, *std::min_element(v.begin(), v.end()), unit, *std::max_element(v.begin(), v.end()),
        unit, v.size());
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform plugin when constructed. A platform
    // set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testkit::useProgramSettings();
    platform::FakeOsScope os;
    shop::registerDisplayFunctions();
    office::registerReport();
    QTemporaryDir dir;
    const QString before = QDir::currentPath();
    // The layout is later asked for by bare name, without a folder, so the working directory moves
    // to where the layouts are written.
    QDir::setCurrent(dir.path());
    QString error;
    if (!office::writeStandardReportLayouts(dir.path(), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    engine::Session session(u"bench"_s);
    if (!makeDatabase(dir.filePath(u"SD.db"_s), session))
        return 1;
    // RPT is passed no session, so this one is made current, and the select below chooses the work
    // area whose rows it prints.
    const engine::SessionScope scope(session);
    session.select(u"Продано"_s);
    core::vars().set(u"ЗаголовокРепорта"_s, u"WHERE КодПродажи > 0"_s);
    const QString a = dir.filePath(u"a.pdf"_s);
    const QString b = dir.filePath(u"b.pdf"_s);

    if (argc > 1 && std::strcmp(argv[1], "--phases") == 0) {
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer t;
            t.start();
            auto layout = office::loadReportLayout(u"Prodano"_s, &error);
            const double loaded = ms(t);
            auto doc = office::ReportDocument::build(*layout, *session.current(), {}, &error);
            const double built = ms(t);
            doc->writePdf(a, {}, &error);
            // One clock runs through the three phases, so these are running totals and the print
            // subtracts neighbours: readings of 2, 50 and 80 mean phases of 2, 48 and 30.
            const double written = ms(t);
            std::printf("layout %.2f  rows and pages %.2f  pdf %.2f  (%d pages)\n", loaded,
                built - loaded, written - built, doc->pageCount());
        }
        return 0;
    }
    // One warm-up each; then the runs in turn.
    viaReport(*os, a);
    straight(session, b);
    std::vector<double> ra, rb, ratios;
    for (int i = 0; i < kRuns; ++i) {
        ra.push_back(viaReport(*os, a));
        rb.push_back(straight(session, b));
        // The two runs of a pair follow each other directly, so a slow spell of the machine tends
        // to hit both and mostly cancels in the ratio.
        ratios.push_back(ra.back() / rb.back());
    }
    // Each run replaced its file, so these are the sizes left by the last pair.
    std::printf("%d lines: RPT wrote %lld bytes, QTextDocument %lld bytes\n", kLines,
        static_cast<long long>(QFile(a).size()), static_cast<long long>(QFile(b).size()));
    report("RPT to PDF", ra, " ms");
    report("QTextDocument to PDF", rb, " ms");
    report("ratio of pairs", ratios, "");
    std::printf("ratio report_pdf %.2f\n", median(ratios));
    QDir::setCurrent(before);
    return 0;
}
