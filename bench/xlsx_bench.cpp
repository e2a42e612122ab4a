// The sales chart workbook of many employees' sums made through the chart
// procedure (the spreadsheet driver, the cell and format routines, the
// workbook model and its writer), against the same cells, formats, chart and
// protection written with libxlsxwriter alone. Runs both in turn, prints the
// median, min and max of each and "ratio xlsx_chart VALUE".
//
//   xlsx_bench [--rows N] [--runs N] [--keep FILE]
//
// --keep writes one chart workbook of N rows to FILE and ends.
#include "core/error.h"
#include "engine/query.h"
#include "engine/session.h"
#include "office/excelapp.h"
#include "office/exceldriver.h"
#include "office/externaldoc.h"
#include "platform/fakeos.h"
#include "shop/chart.h"
#include "shop/database.h"
#include "shop/display.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// One line of the query result, copied out beforehand so that the direct writer's time includes no
// cursor reading.
struct Row {
    QString name;
    double sum;
};

// The same workbook with the library alone: title, header, the rows, thin
// lines around every cell, fitted column widths, the frozen header printed
// on every page, the filter, the pie chart and the protection.
void writeDirect(const QString &path, const QString &title, const std::vector<Row> &rows)
{
    lxw_workbook *wb = workbook_new(QFile::encodeName(path).constData());
    // The chart series below refer to the sheet by this name, so the three texts must stay equal.
    lxw_worksheet *ws = workbook_add_worksheet(wb, "Лист1");
    // A cell takes one format and does not combine several, so the hair border is repeated in each
    // of the four. The workbook owns them and frees them on closing.
    lxw_format *all = workbook_add_format(wb);
    format_set_border(all, LXW_BORDER_HAIR);
    lxw_format *bold = workbook_add_format(wb);
    format_set_border(bold, LXW_BORDER_HAIR);
    format_set_bold(bold);
    lxw_format *head = workbook_add_format(wb);
    format_set_border(head, LXW_BORDER_HAIR);
    format_set_bold(head);
    format_set_align(head, LXW_ALIGN_CENTER);
    lxw_format *text = workbook_add_format(wb);
    format_set_border(text, LXW_BORDER_HAIR);
    // "@" is the spreadsheet's text format, which keeps a name from being read as a number or
    // date.
    format_set_num_format(text, "@");
    // Width is counted in characters. With the default rows the 38-letter title is longer than the
    // names, so column A gets 38 * 1.1 + 0.75 = 42.55.
    double widthA = 0;
    for (const Row &r : rows)
        widthA = std::max(widthA, double(r.name.size()));
    worksheet_set_column(ws, 0, 0, std::max<double>(widthA, title.size()) * 1.1 + 0.75, all);
    worksheet_set_column(ws, 1, 1, 10, all);
    // 16383 is the zero-based index of the last column a sheet can have, so the border format
    // reaches the right edge.
    worksheet_set_column(ws, 2, 16383, LXW_DEF_COL_WIDTH, all);
    // A row format covers the cells nothing is written to; a written cell uses the format passed
    // with it.
    worksheet_set_row(ws, 0, LXW_DEF_ROW_HEIGHT, bold);
    worksheet_set_row(ws, 1, LXW_DEF_ROW_HEIGHT, head);
    worksheet_write_string(ws, 0, 0, title.toUtf8().constData(), bold);
    worksheet_write_string(ws, 1, 0, "Сотрудник", head);
    worksheet_write_string(ws, 1, 1, "Сумма", head);
    // Data starts under the title and the header. After the loop r is one past the last row, so
    // the ranges below end at r - 1: 10,000 rows fill indexes 2 to 10001.
    lxw_row_t r = 2;
    for (const Row &row : rows) {
        worksheet_write_string(ws, r, 0, row.name.toUtf8().constData(), text);
        worksheet_write_number(ws, r, 1, row.sum, all);
        ++r;
    }
    worksheet_freeze_panes(ws, 2, 0);
    worksheet_repeat_rows(ws, 0, 1);
    // The filter range starts at row 1, the header, so that its buttons sit on the headings and
    // not on the title.
    worksheet_autofilter(ws, 1, 0, r - 1, 1);
    lxw_chart *chart = workbook_add_chart(wb, LXW_CHART_PIE);
    // The series is made without formulas and gets its ranges by index below: names from column 0
    // as the slices, sums from column 1 as their sizes.
    lxw_chart_series *s = chart_add_series(chart, nullptr, nullptr);
    chart_series_set_categories(s, "Лист1", 2, 0, r - 1, 0);
    chart_series_set_values(s, "Лист1", 2, 1, r - 1, 1);
    chart_title_off(chart);
    worksheet_insert_chart(ws, 1, 3, chart);
    // Zeroed options grant no extra actions on the protected sheet, and the null password lets it
    // be unprotected without one.
    lxw_protection protection {};
    worksheet_protect(ws, nullptr, &protection);
    // The library writes the file here and frees the workbook with its sheets, formats and chart,
    // so this call must be inside the timed part and come last.
    workbook_close(wb);
}

struct Stats {
    double median, min, max;
};

// Sorts a copy. For an even count the median is the upper of the middle two: with 10 runs it is
// v[5], the sixth. At least one value is needed.
Stats stats(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rowsWanted = 10000;
    // The default; a smaller --runs value is raised to 10.
    int runs = 11;
    QString keep;
    const QStringList a = QCoreApplication::arguments();
    // Stops before the last argument, so an option always has a value after it. An option at the
    // very end, or an unknown one, is passed over silently.
    for (int i = 1; i + 1 < a.size(); ++i) {
        if (a[i] == u"--rows"_s)
            rowsWanted = a[++i].toInt();
        else if (a[i] == u"--runs"_s)
            runs = std::max(10, a[++i].toInt());
        else if (a[i] == u"--keep"_s)
            keep = a[++i];
    }
    // Errors raised by the program's code are printed and passed over, so a run does not wait for
    // somebody's choice.
    core::setErrorHandler([](const core::ErrorInfo &e) {
        std::fprintf(stderr, "error: %s\n", e.message.toUtf8().constData());
        return core::ErrorChoice::Ignore;
    });
    QTemporaryDir dir;
    platform::FakeOsScope os;
    os->tempDir = dir.filePath(u"tmp"_s);
    QDir().mkpath(os->tempDir);
    shop::registerDisplayFunctions();
    office::registerWorkbookFunctions();

    // The sums as the query action hands them over: an open table of
    // СОТРУДНИК and СУММА.
    const QString dbPath = dir.filePath(u"SD.db"_s);
    if (!shop::createDatabase(dbPath))
        return 1;
    engine::Session session(u"bench"_s);
    if (!session.open(dbPath, engine::OpenMode::Shared) || !session.use(u"Сотрудники"_s))
        return 1;
    engine::SessionScope scope(session);
    engine::Cursor *staff = session.cursor(u"Сотрудники"_s);
    const QStringList surnames {u"Иванов"_s, u"Петров"_s, u"Сидорова"_s, u"Кузнецов"_s,
        u"Смирнова"_s, u"Попов"_s, u"Васильева"_s, u"Соколов"_s};
    for (int i = 0; i < rowsWanted; ++i) {
        staff->appendBlank();
        // The running number keeps names distinct although the surnames repeat after eight: i = 0
        // gives "Иванов А.Б. 1".
        staff->setValue(u"ФИО"_s,
            surnames[i % surnames.size()] + u' ' + QChar(u'А' + i % 28) + u'.'
                + QChar(u'Б' + i % 27) + u". "_s + QString::number(i + 1));
        // Division by 100.0 keeps the fraction. For i = 250 the value is 1000 + 250 + 0.50 =
        // 1250.50; values stay between 1000 and 9999.99.
        staff->setValue(u"Оклад"_s, 1000 + (i * 37 % 9000) + (i % 100) / 100.0);
    }
    // The rows are saved first because the SELECT below reads this table.
    staff->save();
    // The result is opened under the name суммы, which is how the chart procedure is told where to
    // find its rows.
    const engine::RunResult sums = engine::runStatement(session,
        u"SELECT ФИО AS СОТРУДНИК, Оклад AS СУММА FROM Сотрудники ORDER BY ФИО INTO CURSOR суммы"_s);
    if (!sums.ok) {
        std::fprintf(stderr, "%s\n", sums.error.toUtf8().constData());
        return 1;
    }
    std::vector<Row> rows;
    // Columns follow the SELECT list, 0 the name and 1 the sum. This copying happens before any
    // timing.
    for (bool more = sums.cursor->goTop(); more && !sums.cursor->eof(); more = sums.cursor->skip(1))
        rows.push_back({sums.cursor->value(0).toString(), sums.cursor->value(1).toDouble()});
    const QString title = u"Продано товара по сотрудникам магазина"_s;

    QString shown;
    // Stands in for opening the finished workbook: it notes the path for ours and reports success.
    office::setDocumentOpener([&shown](const QString &p) {
        shown = p;
        return true;
    });
    // Times the chart procedure alone; releasing the spreadsheet, keeping a copy and clearing up
    // come after the clock is read.
    auto ours = [&]() {
        QElapsedTimer t;
        t.start();
        shop::Изготовить_XLS_с_диаграммой(u"суммы"_s, title);
        const double ms = t.nsecsElapsed() / 1e6;
        // The user's copy of the spreadsheet goes away between the runs.
        office::ExcelApplication::releaseAll();
        if (!keep.isEmpty()) {
            // QFile::copy does not overwrite, so an older kept file has to go first.
            QFile::remove(keep);
            QFile::copy(shown, keep);
        }
        QDir(QFileInfo(shown).absolutePath()).removeRecursively();
        return ms;
    };
    // Keeping a workbook takes one untimed run. The exit code is 1 if no document was ever handed
    // to the opener.
    if (!keep.isEmpty()) {
        ours();
        std::printf("kept %s\n", keep.toUtf8().constData());
        return shown.isEmpty() ? 1 : 0;
    }
    auto direct = [&]() {
        const QString path = dir.filePath(u"direct.xlsx"_s);
        QElapsedTimer t;
        t.start();
        writeDirect(path, title, rows);
        const double ms = t.nsecsElapsed() / 1e6;
        QFile::remove(path);
        return ms;
    };
    ours();
    direct(); // warm-up
    std::vector<double> a1, b1, ratios;
    for (int i = 0; i < runs; ++i) {
        // The two sides run back to back, so their ratio compares times taken under nearly the
        // same load. 300 ms against 200 ms gives 1.5, above 1 when the chart procedure is slower.
        const double x = ours();
        const double y = direct();
        a1.push_back(x);
        b1.push_back(y);
        ratios.push_back(x / y);
    }
    // The ratio's median comes from the pairs and need not equal the quotient of the two medians.
    const Stats sa = stats(a1), sb = stats(b1), sr = stats(ratios);
    std::printf("rows %d, runs %d (interleaved)\n", int(rows.size()), runs);
    std::printf(
        "chart procedure   ms: median %.1f  min %.1f  max %.1f\n", sa.median, sa.min, sa.max);
    std::printf(
        "libxlsxwriter     ms: median %.1f  min %.1f  max %.1f\n", sb.median, sb.min, sb.max);
    std::printf(
        "pair ratio          : median %.3f  min %.3f  max %.3f\n", sr.median, sr.min, sr.max);
    std::printf("ratio xlsx_chart %.3f\n", sr.median);
    return 0;
}
