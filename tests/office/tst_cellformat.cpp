/*
 * Runs format lines through office::oCellsLineColFormat and reads the outcome back from the active
 * sheet: its selection, styles, borders, merges, column widths, print titles and filter. Each test
 * gets a new application with one workbook from init(), and cleanup() releases it, so a test
 * depends on nothing but its own earlier calls. Within a test the order of calls often matters,
 * because a later format is checked against the state an earlier one left. Tests that expect
 * messages keep a ScriptedErrors object alive around the calls.
 */
#include "office/cellformat.h"

#include "office/excelapp.h"
#include "office/xlsxwrite.h"

#include "tests/support/testkit.h"

#include <QTest>

using namespace Qt::StringLiterals;
using core::Value;
using office::ExcelApplication;
namespace xl = office::xl;

// Cell-format lines: the target they select and what each directive does to
// it, down to the border settings the sheet accepts and those it refuses.
class TestCellFormat : public QObject
{
    Q_OBJECT

    ExcelApplication *m_app = nullptr;
    // The application as a Value, the form in which the format function takes it. init() rebuilds
    // it together with m_app.
    Value m_excel;

    xl::Worksheet &sheet() { return *m_app->activeSheet(); }
    void format(const Value &line, const Value &column, const Value &text)
    {
        // The text argument is passed even when it is null. Leaving it out altogether is a
        // separate case, tried in emptyFormatsDoNothing().
        office::oCellsLineColFormat({m_excel, line, column, text});
    }
    // Writes to the sheet directly, without going through the function under test.
    void put(int r, int c, const QString &t) { sheet().setValue(r, c, t); }

private slots:
    void init()
    {
        m_app = ExcelApplication::create();
        m_app->addWorkbook();
        m_excel = Value(m_app);
    }

    void cleanup() { ExcelApplication::releaseAll(); }

    void targets_data()
    {
        QTest::addColumn<Value>("line");
        QTest::addColumn<Value>("column");
        QTest::addColumn<QString>("selected");
        QTest::newRow("cell") << Value(2) << Value(3) << u"$C$2"_s;
        QTest::newRow("row") << Value(4) << Value(0) << u"$4:$4"_s;
        QTest::newRow("column") << Value(0) << Value(2) << u"$B:$B"_s;
        QTest::newRow("sheet") << Value(0) << Value(0) << u"$1:$1048576"_s;
        QTest::newRow("line text") << Value(u"4"_s) << Value(u""_s) << u"$4:$4"_s;
        QTest::newRow("column letters") << Value(0) << Value(u"c"_s) << u"$C:$C"_s;
        QTest::newRow("rows") << Value(u"3-5"_s) << Value(0) << u"$3:$5"_s;
        QTest::newRow("cells of a column") << Value(u"3-5"_s) << Value(2) << u"$B$3:$B$5"_s;
        QTest::newRow("cells of a column by letter")
            << Value(u"3:5"_s) << Value(u"D"_s) << u"$D$3:$D$5"_s;
        QTest::newRow("columns") << Value(0) << Value(u"2:4"_s) << u"$B:$D"_s;
        QTest::newRow("cells of a row") << Value(7) << Value(u"B-D"_s) << u"$B$7:$D$7"_s;
    }

    void targets()
    {
        QFETCH(Value, line);
        QFETCH(Value, column);
        QFETCH(QString, selected);
        // A null text applies no directive but still selects the target, which makes the selection
        // a way to see how the coordinates were read.
        format(line, column, Value());
        QCOMPARE(sheet().selection.address(), selected);
    }

    void emptyFormatsDoNothing()
    {
        // The selection starts away from B2, so a call that selected its target would show.
        m_app->cells(5, 5).select();
        format(2, 2, u"  "_s);
        format(2, 2, false);
        format(2, 2, 0);
        QCOMPARE(sheet().selection, xl::Rect::cell(5, 5));
        // With the text left out the target is selected, whereas blank text, false and 0 above
        // leave the selection at row 5, column 5.
        office::oCellsLineColFormat({m_excel, 2, 2});
        QCOMPARE(sheet().selection, xl::Rect::cell(2, 2));
    }

    void directives_data()
    {
        // Each row gives the format text and then the complete expected alignment and weight, so a
        // directive that also touched another property would fail.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("horizontal");
        QTest::addColumn<int>("vertical");
        QTest::addColumn<bool>("bold");
        QTest::newRow("center") << u"Alignment=Center"_s << int(xl::xlCenter) << int(xl::xlBottom)
                                << false;
        // The number 5 centres vertically and leaves the horizontal alignment General, while the
        // word Center in the row above does the reverse.
        QTest::newRow("middle by number")
            << u"Alignment=5"_s << int(xl::xlGeneral) << int(xl::xlCenter) << false;
        QTest::newRow("a word that begins with Left")
            << u"Alignment=Leftmost"_s << int(xl::xlLeft) << int(xl::xlBottom) << false;
        QTest::newRow("another value")
            << u"Alignment=9"_s << int(xl::xlGeneral) << int(xl::xlBottom) << false;
        // One text covers several rules: "font bold" is read as FontBold, blanks around "=" and
        // the quotes are dropped, case is ignored, and what follows && does not count.
        QTest::newRow("names without blanks, any case")
            << u"font bold\r\nALIGNMENT = 'right' && справа"_s << int(xl::xlRight)
            << int(xl::xlBottom) << true;
    }

    void directives()
    {
        QFETCH(QString, text);
        QFETCH(int, horizontal);
        QFETCH(int, vertical);
        QFETCH(bool, bold);
        format(2, 2, text);
        const xl::Style &s = sheet().styleAt(2, 2);
        QCOMPARE(s.horizontal, horizontal);
        QCOMPARE(s.vertical, vertical);
        QCOMPARE(s.bold, bold);
    }

    void onAndOff()
    {
        // A single carriage return separates directives just as CR LF does in the data above.
        format(1, 1, u"FontBold\rWrap\rFontSize=14"_s);
        QVERIFY(sheet().styleAt(1, 1).bold && sheet().styleAt(1, 1).wrap);
        QCOMPARE(sheet().styleAt(1, 1).fontSize, 14.0);
        format(1, 1, u"FontBold=.F."_s);
        QVERIFY(!sheet().styleAt(1, 1).bold);
        put(3, 1, u"a"_s);
        put(3, 2, u"b"_s);
        format(3, u"A-B"_s, u"Merge"_s);
        QCOMPARE(sheet().merges.size(), std::size_t(1));
        // Merging keeps the value of the first cell; the "b" in the second one is gone.
        QVERIFY(sheet().value(3, 2).isNull());
        format(3, u"A-B"_s, u"Merge=0"_s);
        QVERIFY(sheet().merges.empty());
        put(4, 1, u"c"_s);
        format(4, 1, u"ClearContent"_s);
        QVERIFY(sheet().value(4, 1).isNull());
    }

    void backColors_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("pattern");
        QTest::addColumn<qint64>("color");
        QTest::newRow("red by number") << u"BackColor=255"_s << int(xl::xlSolid) << qint64(255);
        QTest::newRow("Red") << u"BackColor=Red"_s << int(xl::xlSolid) << xl::paletteColor(38);
        QTest::newRow("Blue") << u"BackColor=Blue"_s << int(xl::xlSolid) << xl::paletteColor(33);
        QTest::newRow("Gray") << u"BackColor=Gray"_s << int(xl::xlSolid) << xl::paletteColor(15);
        QTest::newRow("Yellow") << u"BackColor=yellow"_s << int(xl::xlSolid)
                                << xl::paletteColor(36);
        QTest::newRow("none by 0") << u"BackColor=0"_s << int(xl::xlNone) << qint64(-1);
        QTest::newRow("None") << u"BackColor=None"_s << int(xl::xlNone) << qint64(-1);
    }

    void backColors()
    {
        QFETCH(QString, text);
        QFETCH(int, pattern);
        QFETCH(qint64, color);
        // The cell is filled with green first, so the rows that expect xlNone and colour -1 prove
        // that a fill is removed, not merely that none was set.
        format(2, 2, u"BackColor=Green"_s);
        format(2, 2, text);
        QCOMPARE(sheet().styleAt(2, 2).pattern, pattern);
        QCOMPARE(sheet().styleAt(2, 2).color, color);
    }

    void borders()
    {
        // A bare BorderWidth on a cell: the thin weight, drawn.
        format(2, 2, u"BorderWidth"_s);
        QCOMPARE(sheet().borderAt(2, 2, xl::xlEdgeTop).weight, int(xl::xlThin));
        QCOMPARE(sheet().borderAt(2, 2, xl::xlEdgeTop).lineStyle, int(xl::xlContinuous));
        // An unknown weight on a row changes nothing.
        format(2, 0, u"BorderWidth=3"_s);
        // The row format was refused as a whole: column 2 keeps the thin line it got from the
        // first call, and column 5, which had none, still has none.
        QCOMPARE(sheet().borderAt(2, 2, xl::xlEdgeTop).weight, int(xl::xlThin));
        QCOMPARE(sheet().borderAt(2, 5, xl::xlEdgeTop).lineStyle, int(xl::xlNone));
        format(2, 0, u"BorderWidth=0"_s);
        // Weight 0 draws nothing on a row. On the whole sheet, further down, the same text does
        // draw lines.
        QCOMPARE(sheet().borderAt(2, 5, xl::xlEdgeTop).lineStyle, int(xl::xlNone));
        // The whole sheet, weight 0: lines drawn, the diagonals removed, no colour set.
        sheet().applyBorder(xl::Rect::cell(9, 9), xl::xlDiagonalUp,
            [](xl::Line &l) { l.lineStyle = xl::xlContinuous; });
        // Sets a colour and no line style, so the checks after the next format can tell that the
        // line came from it and the colour survived it.
        sheet().applyBorder(
            xl::Rect::cell(9, 9), xl::xlEdgeLeft, [](xl::Line &l) { l.colorIndex = 3; });
        format(0, 0, u"BorderWidth=0"_s);
        QCOMPARE(sheet().borderAt(9, 9, xl::xlDiagonalUp).lineStyle, int(xl::xlNone));
        QCOMPARE(sheet().borderAt(9, 9, xl::xlEdgeLeft).lineStyle, int(xl::xlContinuous));
        QCOMPARE(sheet().borderAt(9, 9, xl::xlEdgeLeft).colorIndex, 3);
        // This cell was never addressed by itself; its line can come from the whole-sheet format
        // alone.
        QCOMPARE(sheet().borderAt(500, 40, xl::xlEdgeBottom).lineStyle, int(xl::xlContinuous));
        // Full borders: continuous, the weight, the automatic colour.
        format(0, 0, u"BorderWidth=-4138"_s);
        QCOMPARE(sheet().borderAt(9, 9, xl::xlEdgeLeft).weight, int(xl::xlMedium));
        // Here colour index 3 is replaced, unlike with weight 0, which left it in place.
        QCOMPARE(sheet().borderAt(9, 9, xl::xlEdgeLeft).colorIndex, int(xl::xlAutomatic));
    }

    void printTitles()
    {
        // With a row as the target the titles run from row 1 down to it, and the panes are frozen
        // below the same row.
        format(2, 0, u"PrintTitleRows"_s);
        QCOMPARE(sheet().splitRow, 2);
        QVERIFY(sheet().frozen);
        QCOMPARE(sheet().printTitleRows, u"$1:$2"_s);
        for (int r = 1; r <= 4; ++r)
            put(r, 1, u"x"_s);
        format(0, 0, u"PrintTitleRows=.T."_s);
        // With the whole sheet as the target the title covers the four filled rows. Once A1 is
        // emptied the same directive removes both the titles and the freeze.
        QCOMPARE(sheet().printTitleRows, u"$1:$4"_s);
        sheet().setValue(1, 1, Value());
        format(0, 0, u"PrintTitleRows"_s);
        QCOMPARE(sheet().splitRow, 0);
        QVERIFY(!sheet().frozen);
        QCOMPARE(sheet().printTitleRows, QString());
    }

    void autoSizeAndFilter()
    {
        put(3, 1, u"довольно длинный текст"_s);
        put(3, 2, u"и ещё"_s);
        // Fills column 3 below the formatted row. Its cell in row 3 stays empty, so the text here
        // must not lead to a fitted width.
        put(4, 3, u"ниже"_s);
        format(3, 0, u"AutoSize"_s);
        QVERIFY(sheet().column(1).customWidth && sheet().column(1).width > 15);
        QVERIFY(sheet().column(2).customWidth);
        QVERIFY(!sheet().column(3).customWidth); // C3 is empty: the fitting ends there
        put(4, 1, u"a"_s);
        put(5, 1, u"b"_s);
        format(3, 0, u"AutoFilter"_s);
        QVERIFY(sheet().autoFilter);
        // The range reaches from the formatted row down to the last filled one and takes in column
        // 3 because of the text in C4. The outer parentheses keep the macro from splitting the
        // braces at their commas.
        QCOMPARE(*sheet().autoFilter, (xl::Rect {3, 1, 5, 3}));
        // The directive is a switch: given a second time it takes the filter off again.
        format(3, 0, u"AutoFilter"_s);
        QVERIFY(!sheet().autoFilter);
    }

    void wrongLinesAreRaised()
    {
        testkit::ScriptedErrors errors;
        format(1, 1, u"AutoSize=.F.\rFontBolder\rFontBold"_s);
        QCOMPARE(errors.messages(),
            (QStringList {u"Неверная команда AutoSize"_s, u"Неверная команда FontBolder"_s}));
        QVERIFY(sheet().styleAt(1, 1).bold); // the next line is applied after Ignore
        format(1, 1, u"FontSize=крупно"_s);
        // The count runs on from the two messages above, so this is one more, for a size that is
        // not a number.
        QCOMPARE(errors.count(), 3);
        // Rows and a column range in letters: the column cannot be read.
        format(u"3-5"_s, u"B-D"_s, Value());
        QCOMPARE(errors.messages().last(), u"Ошибочный символ - в B-D"_s);
        // The selection is still made after the message: the rows are 3 to 5 and the column is B,
        // the part read before the wrong character.
        QCOMPARE(sheet().selection.address(), u"$B$3:$B$5"_s);
    }
};

// The class is defined in this source file, so its moc output is included below, where the full
// definition is visible.
QTEST_MAIN(TestCellFormat)
#include "tst_cellformat.moc"
