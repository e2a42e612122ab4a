/*
 * Checks three functions that carry values into a sheet: COLUMNxls turns column names into numbers
 * and back, VALTOTIPxls converts a value to a requested type, and oCellsLine writes values, lists
 * and two-dimensional arrays. Written cells are read back from the active sheet, and the return
 * value of oCellsLine, the next free position, is checked along with them. The workbook's saved
 * flag serves as a probe: a test raises it and then sees whether a call lowered it. init() and
 * cleanup() give each test its own application and workbook.
 */
#include "office/cells.h"

#include "office/excelapp.h"

#include "core/array.h"
#include "tests/support/settings.h"
#include "tests/support/testkit.h"

#include <QTest>

using namespace Qt::StringLiterals;
using core::Value;
using office::ExcelApplication;
namespace xl = office::xl;

namespace {

// Builds a one-dimensional array, marked by 0 as the second size. Elements are numbered from 1.
core::ArrayRef list(std::initializer_list<Value> values)
{
    core::ArrayRef a = core::FwArray::create(int(values.size()), 0);
    int i = 1;
    for (const Value &v : values)
        a->set(i++, v);
    return a;
}

} // namespace

// Writing cells and converting their values: where values land, what is
// written and what is not, and the conversions the sheet's data needs.
class TestCells : public QObject
{
    Q_OBJECT

    ExcelApplication *m_app = nullptr;
    Value m_excel;

    xl::Worksheet &sheet() { return *m_app->activeSheet(); }
    // Returned by reference, so a test can raise the flag and later see whether a write cleared
    // it.
    bool &saved() { return m_app->activeWorkbook()->saved; }

private slots:
    void initTestCase() { testkit::useProgramSettings(); }

    void init()
    {
        m_app = ExcelApplication::create();
        m_app->addWorkbook();
        m_excel = Value(m_app);
    }

    void cleanup() { ExcelApplication::releaseAll(); }

    void columnNames_data()
    {
        // Column letters count in base 26 with digits 1 to 26: AB is 1*26+2 = 28, ZZ is 26*26+26 =
        // 702 and AAA is 676+26+1 = 703. Fractions are cut, so 27.9 gives AA, and numbers below 1
        // give an empty name.
        QTest::addColumn<Value>("in");
        QTest::addColumn<Value>("out");
        QTest::addColumn<QString>("error");
        QTest::newRow("letters") << Value(u"ab"_s) << Value(28) << QString();
        QTest::newRow("blanks around") << Value(u"  zz "_s) << Value(702) << QString();
        QTest::newRow("three letters") << Value(u"AAA"_s) << Value(703) << QString();
        QTest::newRow("number") << Value(28) << Value(u"AB"_s) << QString();
        QTest::newRow("26") << Value(26) << Value(u"Z"_s) << QString();
        QTest::newRow("27") << Value(27.9) << Value(u"AA"_s) << QString();
        QTest::newRow("digits") << Value(u"27"_s) << Value(27) << QString();
        QTest::newRow("empty text") << Value(u""_s) << Value(0) << QString();
        QTest::newRow("zero") << Value(0) << Value(u""_s) << QString();
        QTest::newRow("negative") << Value(-3) << Value(u""_s) << QString();
        // The part read before the wrong character is still returned: A gives 1, and the message
        // comes with it.
        QTest::newRow("letter and digit")
            << Value(u"A1"_s) << Value(1) << u"Ошибочный символ 1 в A1"_s;
        QTest::newRow("logical") << Value(true) << Value() << u"Неверное обращение к колонке .T."_s;
    }

    void columnNames()
    {
        QFETCH(Value, in);
        QFETCH(Value, out);
        QFETCH(QString, error);
        testkit::ScriptedErrors errors;
        // The type of the argument decides the direction: letters give a number, a number gives
        // letters.
        QCOMPARE(office::COLUMNxls(in), out);
        QCOMPARE(errors.messages(), error.isEmpty() ? QStringList() : QStringList {error});
    }

    void conversions_data()
    {
        // The arguments are the value, the target type and, optionally, characters to remove.
        // Conversions that fail quietly give the empty value of the target type, 0 or an empty
        // date, which is why the test expects no messages.
        QTest::addColumn<core::Args>("args");
        QTest::addColumn<Value>("out");
        const QDate jan15(2024, 1, 15);
        // The lambda has typed parameters, so each row can write its arguments as a plain braced
        // list.
        auto row = [](const char *name, core::Args a, Value v) { QTest::newRow(name) << a << v; };
        row("decimal comma", {u"1 234,5"_s, u"N"_s}, 1234.5);
        // The point is taken as the decimal sign and reading ends at the comma, hence 1.234 and
        // not 1234.5.
        row("a point wins over the comma", {u"1.234,5"_s, u"N"_s}, 1.234);
        row("no number", {u"abc"_s, u"N"_s}, 0);
        // The number spells day, month and year in digits: 15, 01, 2024.
        row("date to number", {jan15, u"N"_s}, 15012024);
        // Currency holds ten-thousandths, so 125000 stands for 12.5.
        row("currency to number", {core::Currency {125000}, u"N"_s}, 12.5);
        row("month name", {u"15-янв-2024"_s, u"D"_s}, jan15);
        row("year first", {u"2024.01.15"_s, u"D"_s}, jan15);
        row("with г.", {u"15.01.2024 г."_s, u"D"_s}, jan15);
        row("with год", {u"15/01/2024год"_s, u"D"_s}, jan15);
        row("two-digit years", {u"05/03/07"_s, u"D"_s}, QDate(2007, 3, 5));
        row("no date", {u"когда-нибудь"_s, u"D"_s}, Value::emptyDate());
        // A number is taken as days: 0.5 * 24 = 12.
        row("days to hours", {0.5, u"Ч"_s}, 12);
        // Minutes become the two decimals and not a fraction of an hour: 8:30 gives 8.30, not 8.5.
        row("time to hours", {u"8:30"_s, u"Ч"_s}, 8.3);
        row("empty to number", {u""_s, u"N"_s}, 0);
        row("null to date", {Value(), u"D"_s}, Value::emptyDate());
        row("null to text", {Value(), u"C"_s}, u""_s);
        row("no target", {u"как есть"_s}, u"как есть"_s);
        // The star picks the type from the text: " 12 " becomes a number, while the eleven digits
        // in the next row stay text.
        row("star: digits", {u" 12 "_s, u"*"_s}, 12);
        row("star: long text", {u"12345678901"_s, u"*"_s}, u"12345678901"_s);
        row("star: number text", {u"-1.5"_s, u"*"_s}, -1.5);
        row("star: word", {u" слово "_s, u"*"_s}, u"слово"_s);
        row("characters removed", {u"1-2-3"_s, u"C"_s, u"-"_s}, u"123"_s);
        row("pipeline for text", {u"12"_s, u"(CN)"_s}, 12);
        row("pipeline leaves others", {5, u"(CN)"_s}, 5);
        // The steps run from left to right: "12,5" becomes the number 12.5, which then counts as
        // days and gives 12.5 * 24 = 300 hours.
        row("pipeline of two", {u"12,5"_s, u"(C N) (N Ч)"_s}, 300);
        row("date to text", {jan15, u"C"_s}, u"{15.01.2024}"_s); // the typed literal
    }

    void conversions()
    {
        QFETCH(core::Args, args);
        QFETCH(Value, out);
        testkit::ScriptedErrors errors;
        const Value got = office::VALTOTIPxls(args);
        // Numbers are compared as doubles, so a row may state an integer where the conversion
        // returns a real.
        if (out.isNumber())
            QCOMPARE(got.toDouble(), out.toDouble());
        else
            QCOMPARE(got, out);
        QCOMPARE(errors.count(), 0);
    }

    void aCellObjectGivesItsValue()
    {
        core::PlainRef cell = core::FwObject::create();
        cell->set(u"Value"_s, u"7,25"_s);
        QCOMPARE(office::VALTOTIPxls({Value(cell), u"N"_s}), Value(7.25));
        testkit::ScriptedErrors errors;
        // An unknown target type returns the value unchanged and reports a message.
        QCOMPARE(office::VALTOTIPxls({u"x"_s, u"Y"_s}), Value(u"x"_s));
        QCOMPARE(errors.messages(), QStringList {u"Неверный тип вх. данных C (заказан Y)"_s});
    }

    void whereValuesLand()
    {
        // The result is the next free column: two values from column 2 fill 2 and 3, which leaves
        // 4.
        QCOMPARE(office::oCellsLine({m_excel, 5, 2, u"один"_s, u"два"_s}), Value(4));
        QCOMPARE(sheet().value(5, 2), Value(u"один"_s));
        QCOMPARE(sheet().value(5, 3), Value(u"два"_s));
        QCOMPARE(office::oCellsLine({m_excel, -3, 2, u"вниз"_s, u"ещё"_s}), Value(-5));
        QCOMPARE(sheet().value(3, 2), Value(u"вниз"_s));
        QCOMPARE(sheet().value(4, 2), Value(u"ещё"_s));
        QCOMPARE(office::oCellsLine({m_excel, 7, u"B"_s, 1, 2}), Value(4));
        QCOMPARE(sheet().value(7, 3), Value(2));
        QVERIFY(office::oCellsLine({m_excel, 0, 2, u"никуда"_s}).isNull());
    }

    void onlyChangedCellsAreWritten()
    {
        office::oCellsLine({m_excel, 1, 1, u"текст"_s, 12.5, QDate(2024, 1, 15)});
        saved() = true;
        office::oCellsLine({m_excel, 1, 1, u"текст"_s, 12.5, QDate(2024, 1, 15)});
        // Equal text, number and date leave the flag raised, which shows that none of the three
        // cells was written.
        QVERIFY(saved());
        office::oCellsLine({m_excel, 1, 1, u"Текст"_s});
        QVERIFY(!saved()); // texts compare with case
        // A number-like text gets the text format every time.
        office::oCellsLine({m_excel, 2, 1, u"007"_s});
        saved() = true;
        office::oCellsLine({m_excel, 2, 1, u"007"_s});
        QVERIFY(!saved());
        QCOMPARE(sheet().value(2, 1), Value(u"007"_s));
        // An empty date onto an empty cell writes nothing; onto a filled one it empties it.
        saved() = true;
        office::oCellsLine({m_excel, 3, 1, Value::emptyDate(), u""_s});
        QVERIFY(saved());
        office::oCellsLine({m_excel, 1, 1, Value::emptyDate()});
        QVERIFY(sheet().value(1, 1).isNull());
    }

    void valuesAsTheSheetKeepsThem_data()
    {
        QTest::addColumn<Value>("in");
        QTest::addColumn<Value>("stored");
        QTest::addColumn<QString>("format");
        // Texts that could be taken for a number, a date or a fraction are stored unchanged under
        // the text format "@". An ordinary word keeps General.
        QTest::newRow("leading zeros") << Value(u"007"_s) << Value(u"007"_s) << u"@"_s;
        QTest::newRow("dotted date") << Value(u"12.05.2024"_s) << Value(u"12.05.2024"_s) << u"@"_s;
        QTest::newRow("fraction") << Value(u"1/2"_s) << Value(u"1/2"_s) << u"@"_s;
        QTest::newRow("a name") << Value(u"Иванов"_s) << Value(u"Иванов"_s) << u"General"_s;
        // This date and the one from 2300 are stored as text, the latter with its time, while the
        // date from 2024 stays a date and gets a date format.
        QTest::newRow("old date") << Value(QDate(1500, 3, 1)) << Value(u"01.03.1500"_s)
                                  << u"General"_s;
        QTest::newRow("far date") << Value(QDateTime(QDate(2300, 3, 1), QTime(14, 5)))
                                  << Value(u"01.03.2300 14:05:00"_s) << u"General"_s;
        QTest::newRow("date") << Value(QDate(2024, 1, 15)) << Value(QDate(2024, 1, 15))
                              << u"DD.MM.YYYY"_s;
    }

    void valuesAsTheSheetKeepsThem()
    {
        QFETCH(Value, in);
        QFETCH(Value, stored);
        QFETCH(QString, format);
        office::oCellsLine({m_excel, 1, 1, in});
        QCOMPARE(sheet().value(1, 1), stored);
        QCOMPARE(sheet().styleAt(1, 1).numberFormat, format);
    }

    void listsAndTheirOptions_data()
    {
        QTest::addColumn<Value>("option");
        QTest::addColumn<QString>("written");
        // A positive number writes that many elements from the start, and -4 writes from the
        // fourth to the end. False writes none; true, 0 and empty text write them all.
        QTest::newRow("first two") << Value(2) << u"ab"_s;
        QTest::newRow("from the fourth") << Value(-4) << u"de"_s;
        QTest::newRow("none") << Value(false) << u""_s;
        QTest::newRow("all") << Value(true) << u"abcde"_s;
        QTest::newRow("zero") << Value(0) << u"abcde"_s;
        QTest::newRow("empty text") << Value(u""_s) << u"abcde"_s;
    }

    void listsAndTheirOptions()
    {
        QFETCH(Value, option);
        QFETCH(QString, written);
        const Value next = office::oCellsLine(
            {m_excel, 1, 1, list({u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s}), option, u"после"_s});
        QString got;
        for (int c = 1; c <= 5; ++c)
            got += sheet().value(1, c).toString();
        // The cell after the list holds the extra value, so just the leading part of the joined
        // text is compared.
        QCOMPARE(got.left(written.size()), written);
        // The option is consumed: the next value follows what was written.
        QCOMPARE(sheet().value(1, written.size() + 1), Value(u"после"_s));
        // The list starts in column 1 and one value follows it: with two elements written that
        // value lands in column 3 and the next free column is 4.
        QCOMPARE(next, Value(written.size() + 2));
    }

    void listsWithAFormat()
    {
        office::oCellsLine({m_excel, 1, 1, list({u"a"_s, u"b"_s}), u"FontBold"_s});
        QVERIFY(sheet().styleAt(1, 10).bold); // the whole row, once
        office::oCellsLine({m_excel, 3, 3, list({u"c"_s, u"d"_s}), u"FontBold"_s});
        // This list starts in column 3 and not in column 1, so the format stays with the written
        // cells and does not spread over the row.
        QVERIFY(sheet().styleAt(3, 3).bold && sheet().styleAt(3, 4).bold);
        QVERIFY(!sheet().styleAt(3, 5).bold); // each cell only
        office::oCellsLine({m_excel, -1, 6, list({u"e"_s, u"f"_s}), u"FontBold"_s});
        QVERIFY(sheet().styleAt(100, 6).bold); // the whole column
        // Line 0 and column 0: the whole sheet, nothing written.
        office::oCellsLine({m_excel, 0, 0, list({u"x"_s}), u"Wrap"_s});
        QVERIFY(sheet().styleAt(500, 500).wrap);
        QVERIFY(sheet().value(1, 1) == Value(u"a"_s));
        // Filter requests of the list's columns switch the filter once.
        office::oCellsLine({m_excel, 10, 2, list({u"x"_s, u"y"_s}), u"AutoFilter"_s});
        // AutoFilter is a switch, so a request for each of the two columns would turn it on and
        // off again.
        QVERIFY(sheet().autoFilter.has_value());
    }

    void blocks()
    {
        core::ArrayRef a = core::FwArray::create(2, 3);
        // Each element spells its own position: 23 is row 2, column 3. A value found on the sheet
        // therefore tells which element landed there.
        for (int s = 1; s <= 2; ++s)
            for (int j = 1; j <= 3; ++j)
                a->set(s, j, s * 10 + j);
        // The block keeps its shape, rows 2 to 3 by columns 2 to 4, so 23 lands in row 3, column 4
        // and the next free column is 5.
        QCOMPARE(office::oCellsLine({m_excel, 2, 2, a}), Value(5));
        QCOMPARE(sheet().value(3, 4), Value(23));
        QCOMPARE(office::oCellsLine({m_excel, -10, 1, a}), Value(-13));
        QCOMPARE(sheet().value(12, 2), Value(23)); // each array row down one column
        // A positive option picks one array row: 21, 22, 23 go into columns 1 to 3.
        QCOMPARE(office::oCellsLine({m_excel, 20, 1, a, 2}), Value(4));
        QCOMPARE(sheet().value(20, 3), Value(23));
        // A negative option picks one array column: -3 writes 13 and 23 across, so 23 is in column
        // 2.
        QCOMPARE(office::oCellsLine({m_excel, 21, 1, a, -3}), Value(3));
        QCOMPARE(sheet().value(21, 2), Value(23));
    }

    void aCellTheSheetRefuses()
    {
        testkit::ScriptedErrors errors;
        office::oCellsLine({m_excel, 1, 0, u"x"_s});
        QCOMPARE(errors.count(), 1);
        QVERIFY(errors.messages()[0].startsWith(u"Неверный адрес ячейки"_s));
        m_app->protect({}, true, true, true);
        office::oCellsLine({m_excel, 1, 1, u"x"_s});
        QCOMPARE(errors.count(), 2);
        QVERIFY(errors.messages()[1].contains(u"защищена"_s));
        // The refused value left no trace in the protected cell.
        QVERIFY(sheet().value(1, 1).isNull());
    }
};

QTEST_MAIN(TestCells)
#include "tst_cells.moc"
