/*
 * Checks lookups, column replacement and column sums over arrays whose rows and columns count from
 * 1. The lookups are driven by a data table that names the routine, its arguments and the result;
 * a further test calls their twins, which find the array through the name of a public variable.
 * Replacement and summing take small functions that receive a cell and its row number, so a test
 * can change, filter or weigh cells. Errors are collected and compared as messages instead of
 * being shown.
 */
#include "core/arraycols.h"
#include "core/vars.h"
#include "tests/support/arrays.h"
#include "tests/support/testkit.h"

#include <QTest>

using namespace Qt::StringLiterals;
using core::Args;
using core::ArrayRef;
using core::FwArray;
using core::Value;

using testkit::argsOf;
using testkit::list;
using testkit::table;
using testkit::Values;

class TestArrayCols : public QObject
{
    Q_OBJECT

private slots:
    // twinsByName puts arrays into the public variables, which are global, so they are emptied
    // before the next test.
    void cleanup() { core::vars().clear(); }
    void lookups_data();
    void lookups();
    void twinsByName();
    void replaceColumn();
    void sumColumn_data();
    void sumColumn();
    void sumTypeMismatch();
};

void TestArrayCols::lookups_data()
{
    QTest::addColumn<QString>("routine");
    QTest::addColumn<Values>("call");
    QTest::addColumn<Value>("result");

    // VALtoKOD treats the first column as the lower bounds of intervals. 50 lies from 0 up to 100
    // and gives A, while 100 and 499 lie from 100 up to 500 and give B. The last row only closes
    // the interval before it, so 500 and above give null and C is never returned; a value below
    // the first bound gives an empty string.
    const ArrayRef thresholds = table({{0, u"A"_s}, {100, u"B"_s}, {500, u"C"_s}});
    const Value t(thresholds);
    QTest::newRow("VALtoKOD 50") << u"VALtoKOD"_s << Values {t, 50} << Value(u"A"_s);
    QTest::newRow("VALtoKOD 100") << u"VALtoKOD"_s << Values {t, 100} << Value(u"B"_s);
    QTest::newRow("VALtoKOD 499") << u"VALtoKOD"_s << Values {t, 499} << Value(u"B"_s);
    QTest::newRow("VALtoKOD -5") << u"VALtoKOD"_s << Values {t, -5} << Value(QString());
    QTest::newRow("VALtoKOD 500 is null") << u"VALtoKOD"_s << Values {t, 500} << Value();
    QTest::newRow("VALtoKOD 700 is null") << u"VALtoKOD"_s << Values {t, 700} << Value();
    const Value dates(
        table({{QDate(2026, 1, 1), 1}, {QDate(2026, 7, 1), 2}, {QDate(2027, 1, 1), 3}}));
    QTest::newRow("VALtoKOD dates")
        << u"VALtoKOD"_s << Values {dates, QDate(2026, 8, 15)} << Value(2);

    const Value letters(list({u"a"_s, u"b"_s, u"ABC"_s}));
    const Value rows(table({{u"x"_s, 10, u"ABC"_s}, {u"y"_s, 20, u"d"_s}}));
    QTest::newRow("NUMTOKOD 1-D") << u"NUMTOKOD"_s << Values {letters, 2} << Value(u"b"_s);
    QTest::newRow("NUMTOKOD 1-D outside")
        << u"NUMTOKOD"_s << Values {letters, 5} << Value(QString());
    // For a one-dimensional array the third argument is the default. For a table it is the column,
    // 2 when left out, and the default comes fourth.
    QTest::newRow("NUMTOKOD 1-D third is the default")
        << u"NUMTOKOD"_s << Values {letters, 0, 1} << Value(1);
    QTest::newRow("NUMTOKOD 2-D column 2") << u"NUMTOKOD"_s << Values {rows, 2} << Value(20);
    QTest::newRow("NUMTOKOD 2-D column 1") << u"NUMTOKOD"_s << Values {rows, 2, 1} << Value(u"y"_s);
    // With no default given, a row outside the array yields an empty value of the kind stored
    // there: 0 for this column of numbers, an empty string for the list of letters.
    QTest::newRow("NUMTOKOD 2-D outside") << u"NUMTOKOD"_s << Values {rows, 3} << Value(0);
    QTest::newRow("NUMTOKOD 2-D default")
        << u"NUMTOKOD"_s << Values {rows, 3, 2, u"-"_s} << Value(u"-"_s);
    QTest::newRow("NUMTOKOD empty array")
        << u"NUMTOKOD"_s << Values {Value(FwArray::create()), 1} << Value(QString());

    QTest::newRow("KODTONUM abc finds ABC")
        << u"KODTONUM"_s << Values {letters, u"abc"_s} << Value(3);
    // The types must agree: the text 10 does not find the number 10 in column 2, and 0 means not
    // found.
    QTest::newRow("KODTONUM another type") << u"KODTONUM"_s << Values {rows, u"10"_s} << Value(0);
    QTest::newRow("KODTONUM column 2 by default") << u"KODTONUM"_s << Values {rows, 20} << Value(2);
    // Trailing blanks and the case of letters are ignored, so this still finds ABC in row 1.
    QTest::newRow("KODTONUM column 3") << u"KODTONUM"_s << Values {rows, u"abc  "_s, 3} << Value(1);
    QTest::newRow("KODTONUM none") << u"KODTONUM"_s << Values {rows, 30} << Value(0);

    // Reads as: return column 1 of the row whose column 2 holds 20, which is y.
    QTest::newRow("KODTOKOD 2-D") << u"KODTOKOD"_s << Values {rows, 1, 20, 2} << Value(u"y"_s);
    QTest::newRow("KODTOKOD 2-D none") << u"KODTOKOD"_s << Values {rows, 2, u"q"_s, 1} << Value(0);
    QTest::newRow("KODTOKOD 1-D as stored")
        << u"KODTOKOD"_s << Values {letters, 0, u"abc"_s, 1} << Value(u"ABC"_s);
    // The last argument starts the search beyond element 1, whose a would match. ABC does not
    // count as a match for A, so nothing is found.
    QTest::newRow("KODTOKOD 1-D from element 3")
        << u"KODTOKOD"_s << Values {letters, 0, u"A"_s, 2} << Value(QString());
}

void TestArrayCols::lookups()
{
    QFETCH(QString, routine);
    QFETCH(Values, call);
    QFETCH(Value, result);
    const Args args = argsOf(call);
    Value got;
    // The last branch takes whatever name is left, so a data row with a new or misspelt routine
    // would silently run aKODTOKOD.
    if (routine == u"VALtoKOD"_s)
        got = core::aVALtoKOD(args);
    else if (routine == u"NUMTOKOD"_s)
        got = core::aNUMTOKOD(args);
    else if (routine == u"KODTONUM"_s)
        got = core::aKODTONUM(args);
    else
        got = core::aKODTOKOD(args);
    QCOMPARE(got, result);
}

void TestArrayCols::twinsByName()
{
    testkit::ScriptedErrors errors;
    const ArrayRef codes = table({{u"шт"_s, 1}, {u"кг"_s, 2}});
    core::vars().set(u"Единицы"_s, codes);
    // The variable was set as Единицы and is found in another case. The call returns column 1 of
    // the row whose column 2 is 2.
    QCOMPARE(core::KODTOKOD(Args {u"единицы"_s, 1, 2, 2}), Value(u"кг"_s));
    QCOMPARE(core::aKODTOKOD(codes, 1, Value(2), 2), Value(u"кг"_s));
    QCOMPARE(core::KODTONUM(Args {u"ЕДИНИЦЫ"_s, u"КГ"_s, 1}), 2);
    QCOMPARE(core::aKODTONUM(codes, Value(u"КГ"_s), 1), 2);
    QCOMPARE(core::NUMTOKOD(Args {u"Единицы"_s, 1, 1}), Value(u"шт"_s));
    core::vars().set(u"Пороги"_s, table({{0, u"A"_s}, {10, u"B"_s}}));
    // 15 is past the last bound 10, so the result is null without an error, as the count below
    // confirms.
    QCOMPARE(core::VALtoKOD(Args {u"пороги"_s, 15}), Value());
    QCOMPARE(core::VALtoKOD(Args {u"пороги"_s, 5}), Value(u"A"_s));
    QCOMPARE(errors.count(), 0);
    // An unknown array gives null and a column outside the table gives 0; each leaves one message,
    // and the messages are compared in order.
    QCOMPARE(core::KODTOKOD(Args {u"НетМассива"_s, 1, 2, 2}), Value());
    QCOMPARE(core::KODTONUM(Args {u"Единицы"_s, 1, 7}), 0);
    QCOMPARE(errors.messages(),
        (QStringList {u"Массив не задан"_s, u"Индекс массива вне допустимого диапазона"_s}));
}

void TestArrayCols::replaceColumn()
{
    const ArrayRef a = table({{u"a"_s, 1}, {u"b"_s, 2}, {u"c"_s, 3}});
    // An empty list of expressions leaves the column as it was.
    core::aREPLCOL(a, 2, {});
    QCOMPARE(a->at(3, 2), Value(3));
    // The expressions run as a chain, each fed with the result of the one before. Row 1 goes from
    // 1 to 10, then adds its row number 1 and the length 1 of its text, giving 12; row 3 gives 30
    // + 3 + 1 = 34.
    core::aREPLCOL(a, 2,
        {[](const Value &v, int) { return Value(v.toDouble() * 10); },
            [a](const Value &v, int row) {
                return Value(v.toDouble() + row + a->at(row, 1).toString().size());
            }});
    QCOMPARE(a->row(1), (std::vector<Value> {u"a"_s, 12}));
    QCOMPARE(a->row(3), (std::vector<Value> {u"c"_s, 34}));
    const ArrayRef l = list({u"x"_s, u"y"_s});
    // A one-dimensional array has no columns, so the number 5 is ignored and each element is
    // replaced.
    core::aREPLCOL(l, 5, {[](const Value &v, int) { return Value(v.toString().toUpper()); }});
    QCOMPARE(l->elements(), (std::vector<Value> {u"X"_s, u"Y"_s}));
}

void TestArrayCols::sumColumn_data()
{
    QTest::addColumn<Value>("array");
    QTest::addColumn<int>("column");
    // The data rows carry just a name for each expression; sumColumn turns it into a function once
    // the array is at hand.
    QTest::addColumn<QString>("sum"); // a named cell expression
    QTest::addColumn<QString>("filter"); // a named cell expression
    QTest::addColumn<Value>("start"); // null: not given
    QTest::addColumn<QString>("separator");
    QTest::addColumn<Value>("result");

    const Value numbers(list({1, 2, 3.5}));
    const Value names(list({u"Мыло"_s, u"Щётка"_s, QString()}));
    const Value dir(
        table({{u"a.txt"_s, 10, u""_s}, {u"sub"_s, 100, u"D"_s}, {u"b.txt"_s, 5, u"R"_s}}));
    QTest::newRow("numbers") << numbers << 1 << QString() << QString() << Value() << QString()
                             << Value(6.5);
    QTest::newRow("empty array") << Value(FwArray::create()) << 1 << QString() << QString()
                                 << Value() << QString() << Value(QString());
    QTest::newRow("texts without separator")
        << names << 1 << QString() << QString() << Value() << QString() << Value(u"МылоЩётка"_s);
    // No separator is put before the first text or for the empty third one, so the result neither
    // begins nor ends with CR.
    QTest::newRow("lines with CR") << names << 1 << QString() << QString() << Value(QString())
                                   << u"\r"_s << Value(u"Мыло\rЩётка"_s);
    // The filter drops the row marked D, leaving 10 + 5 = 15 without the 100 of the folder.
    QTest::newRow("file sizes without folders")
        << dir << 2 << QString() << u"no D"_s << Value(0) << QString() << Value(15);
    // A logical result decides whether the cell itself is added: 1 is left out, 2 + 3.5 = 5.5. A
    // numeric result, as in the next row, is added in place of the cell.
    QTest::newRow("logical sum expression")
        << numbers << 1 << u"above 1"_s << QString() << Value() << QString() << Value(5.5);
    QTest::newRow("number sum expression")
        << numbers << 1 << u"double"_s << QString() << Value() << QString() << Value(13);
    QTest::newRow("null sum result counts 0")
        << numbers << 1 << u"null"_s << QString() << Value(1) << QString() << Value(1);
    QTest::newRow("start with nothing passing")
        << numbers << 1 << QString() << u"none"_s << Value(7) << QString() << Value(7);
    // Dates cannot be added up, so each one replaces the sum so far and the last remains.
    QTest::newRow("dates take the last")
        << Value(list({QDate(2026, 1, 2), QDate(2026, 3, 4)})) << 1 << QString() << QString()
        << Value() << QString() << Value(QDate(2026, 3, 4));
}

void TestArrayCols::sumColumn()
{
    QFETCH(Value, array);
    QFETCH(int, column);
    QFETCH(QString, sum);
    QFETCH(QString, filter);
    QFETCH(Value, start);
    QFETCH(QString, separator);
    QFETCH(Value, result);
    const ArrayRef a = array.toArray();
    const auto expression = [a](const QString &name) -> core::CellExpression {
        // Looks at column 3 of the same row, not at the cell being summed, which is why the
        // function holds the array.
        if (name == u"no D"_s)
            return [a](const Value &, int row) {
                return Value(!a->at(row, 3).toString().contains(u'D'));
            };
        if (name == u"above 1"_s)
            return [](const Value &v, int) { return Value(v.toDouble() > 1); };
        if (name == u"double"_s)
            return [](const Value &v, int) { return Value(v.toDouble() * 2); };
        if (name == u"null"_s)
            return [](const Value &, int) { return Value(); };
        if (name == u"none"_s)
            return [](const Value &, int) { return Value(false); };
        // An empty name gives an empty function, meaning no expression at all.
        return {};
    };
    core::SumColumn how;
    how.sum = expression(sum);
    how.filter = expression(filter);
    // Null in the data stands for no start value, so how.start is then left untouched.
    if (!start.isNull())
        how.start = start;
    how.separator = separator;
    QCOMPARE(core::aSUMCOL(a, column, how), result);
}

void TestArrayCols::sumTypeMismatch()
{
    testkit::ScriptedErrors errors;
    const ArrayRef a = list({1, u"x"_s});
    core::SumColumn how;
    how.start = Value(0);
    // 0 + 1 gives 1; the text in row 2 cannot be added to a number, so it is reported by its row
    // and the sum reached so far is returned.
    QCOMPARE(core::aSUMCOL(a, 1, how), Value(1));
    QCOMPARE(errors.messages(), QStringList {u"Несовместимые типы значений в строке 2 массива"_s});
}

QTEST_GUILESS_MAIN(TestArrayCols)
#include "tst_arraycols.moc"
