/*
 * Exercises the core array routines: appending, updating and deleting rows, joining and adding
 * arrays, and listing a directory into an array. The data functions pair an argument list with the
 * expected result, and their partner functions make the call, then compare the returned number, a
 * text dump of the array and the errors gathered meanwhile. The routines change the array in
 * place, so the tests keep a second reference to it and dump that afterwards. A dump starts with
 * 1: for a list and with 2: for a table, whose rows are parted by semicolons.
 */
#include "core/arrays.h"
#include "core/vars.h"
#include "tests/support/arrays.h"
#include "tests/support/testkit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using core::Args;
using core::ArrayRef;
using core::FwArray;
using core::Value;

using testkit::argsOf;
using testkit::dumpShaped;
using testkit::list;
using testkit::table;
using testkit::Values;

class TestArrays : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function and data row, so an array registered by name in
    // one test cannot be found by a later one.
    void cleanup() { core::vars().clear(); }
    void protocol_data();
    void protocol();
    void sourceArray_data();
    void sourceArray();
    void byName();
    void twinsAgree();
    void appMass_data();
    void appMass();
    void dirListing();
};

void TestArrays::protocol_data()
{
    // Refers to the same array that sits inside the call. That is how protocol() can look at the
    // array once ADDMASS has changed it.
    QTest::addColumn<Value>("target");
    QTest::addColumn<Values>("call"); // the key and the values around the target
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("error");

    // Values in front of the array form the key and values behind it are the data. Both uses of t
    // must refer to one array, or the dump would show an untouched copy.
    const auto row = [](const char *name, ArrayRef t, Values before, Values after, int result,
                         const QString &dumped, const QString &error = QString()) {
        Values call = before;
        call.append(Value(t));
        call.append(after);
        QTest::newRow(name) << Value(t) << call << result << dumped << error;
    };
    const ArrayRef empty = FwArray::create();
    // Without key and values the call just counts. The empty array is a list holding one empty
    // text, which is why it dumps as 1:"" and yet counts 0.
    row("count of the empty array", empty, {}, {}, 0, u"1:\"\""_s);
    row("count of a 2-D array", table({{u"a"_s, 1}, {u"b"_s, 2}}), {}, {}, 2,
        u"2:\"a\",1; \"b\",2"_s);
    row("null key counts", table({{u"a"_s, 1}}), {Value()}, {}, 1, u"2:\"a\",1"_s);
    // A lone 0 counts as empty, so x takes its place and the count is 1, not 2.
    row("one element 0 counts as empty, append x", list({0}), {}, {u"x"_s}, 1, u"1:\"x\""_s);
    // Emptiness is judged by the first element: false gives a count of 0 although two more follow,
    // and the counting call leaves all three in place.
    row("false first element of a long array is empty", list({false, u"y"_s, 3}), {}, {}, 0,
        u"1:.F.,\"y\",3"_s);
    // An empty array takes its shape from the number of values: three make a table of one row,
    // while the single value of the next row makes a list.
    row("three values make one row", FwArray::create(), {}, {u"a"_s, 1, u"c"_s}, 1,
        u"2:\"a\",1,\"c\""_s);
    row("one value makes one element", FwArray::create(), {}, {5}, 1, u"1:5"_s);
    // A missing value gets the empty value of the column's type, here "" because column 3 holds
    // the text c. In the next row column 3 holds 7, so the filler is 0.
    row("two values after three take empty values", table({{u"a"_s, 1, u"c"_s}}), {}, {u"b"_s, 2},
        2, u"2:\"a\",1,\"c\"; \"b\",2,\"\""_s);
    row("numeric third column empties to 0", table({{u"a"_s, u"x"_s, 7}}), {}, {u"b"_s}, 2,
        u"2:\"a\",\"x\",7; \"b\",\"\",0"_s);
    // The table keeps its width of two, so the surplus c and 3 are dropped without an error.
    row("four values into two columns", table({{u"a"_s, 1}}), {}, {u"b"_s, 2, u"c"_s, 3}, 2,
        u"2:\"a\",1; \"b\",2"_s);
    // Key 0 removes the old rows but keeps width and column types: z goes to column 1 and the
    // numeric column 2 is filled with 0.
    row("key 0 cuts to one row", table({{u"a"_s, 1}, {u"b"_s, 2}}), {0}, {u"z"_s}, 1,
        u"2:\"z\",0"_s);
    row("key 0 empties", table({{u"a"_s, 1}, {u"b"_s, 2}}), {0}, {}, 0, u"1:\"\""_s);
    row("key 0 on the empty array", FwArray::create(), {0}, {}, 0, u"1:\"\""_s);
    // A positive key names the column to search. ABC matches "abc " despite case and the trailing
    // blank, so row 2 is overwritten. Column 3 was not given and keeps its 8, unlike in an
    // appended row.
    row("key 1 finds abc and a blank", table({{u"x"_s, 1, 9}, {u"abc "_s, 2, 8}}), {1},
        {u"ABC"_s, 5}, 2, u"2:\"x\",1,9; \"ABC\",5,8"_s);
    row("key 2 appends when no row matches", table({{u"x"_s, 1}}), {2}, {u"y"_s, 2}, 2,
        u"2:\"x\",1; \"y\",2"_s);
    // The number 1 does not equal the text "1", so no row matches and a new one is appended.
    row("types never match", table({{u"1"_s, 1}}), {1}, {1, 2}, 2, u"2:\"1\",1; 1,2"_s);
    row("key on the empty array makes it", FwArray::create(), {3}, {u"a"_s, u"b"_s}, 1,
        u"2:\"a\",\"b\""_s);
    // A negative key with values deletes the row whose column matches. Once the last row is gone
    // the table turns back into the empty list.
    row("delete by key the only row", table({{u"abc"_s, 1}}), {-1}, {u"ABC"_s}, 0, u"1:\"\""_s);
    row("delete by key a missing value", table({{u"a"_s, 1}, {u"b"_s, 2}}), {-1}, {u"q"_s}, 2,
        u"2:\"a\",1; \"b\",2"_s);
    // Column 2 is compared with the second value, so the first is just a placeholder. The 1
    // matches row a and b stays.
    row("delete by key column 2", table({{u"a"_s, 1}, {u"b"_s, 2}}), {-2}, {QString(), 1}, 1,
        u"2:\"b\",2"_s);
    // With no values the same -2 is a row number instead of a column, so row b goes.
    row("delete row 2 by number", table({{u"a"_s, 1}, {u"b"_s, 2}, {u"c"_s, 3}}), {-2}, {}, 2,
        u"2:\"a\",1; \"c\",3"_s);
    row("delete the one element", list({u"x"_s}), {-1}, {}, 0, u"1:\"\""_s);
    // In a list -2 is a position even when a value follows: b is removed, not the c that was
    // passed.
    row("1-D deletion ignores the values", list({u"a"_s, u"b"_s, u"c"_s}), {-2}, {u"c"_s}, 2,
        u"1:\"a\",\"c\""_s);
    row("1-D append", list({u"a"_s}), {}, {u"b"_s, u"c"_s}, 3, u"1:\"a\",\"b\",\"c\""_s);
    row("1-D key 0 keeps just the values", list({u"a"_s, u"b"_s, u"c"_s}), {0}, {u"x"_s, u"y"_s}, 2,
        u"1:\"x\",\"y\""_s);
    // With a positive key a list takes just the values it lacks. B is already there as b, so c
    // alone is added and the count becomes 3.
    row("1-D positive key appends unique", list({u"a"_s, u"b"_s}), {1}, {u"B"_s, u"c"_s}, 3,
        u"1:\"a\",\"b\",\"c\""_s);
    // The message shows the key and the current count, -2/0.
    row("delete on the empty array", FwArray::create(), {-2}, {}, 0, u"1:\"\""_s,
        u"Неверный номер уд. строки -2/0"_s);
    // A positive key needs a value to search for. An array passed directly has no name, so the
    // message calls it par2 after its place in the call, and the table stays as it was.
    row("key without values", table({{u"a"_s, 1}}), {2}, {}, 1, u"2:\"a\",1"_s,
        u"Ошибочная операция над массивом par2"_s);
    row("row beyond the count", table({{u"a"_s, 1}}), {-3}, {}, 1, u"2:\"a\",1"_s,
        u"Индекс массива вне допустимого диапазона"_s);
}

void TestArrays::protocol()
{
    QFETCH(Value, target);
    QFETCH(Values, call);
    QFETCH(int, result);
    QFETCH(QString, after);
    QFETCH(QString, error);
    // Has to exist before the call below, so that errors raised by it land in this object.
    testkit::ScriptedErrors errors;
    QCOMPARE(core::ADDMASS(argsOf(call)), result);
    QCOMPARE(dumpShaped(target.toArray()), after);
    QCOMPARE(errors.messages(), error.isEmpty() ? QStringList() : QStringList {error});
}

void TestArrays::sourceArray_data()
{
    QTest::addColumn<Value>("target");
    QTest::addColumn<Values>("call");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("error");

    // Builds a fresh table on each call, so the rows do not share a source array.
    const auto three = [] {
        return table({{u"a"_s, 1, u"x"_s}, {u"b"_s, 2, u"y"_s}, {u"c"_s, 3, u"z"_s}});
    };
    // The call comes complete here, unlike in protocol_data, so the array must be given twice: as
    // t for the dump and inside the call.
    const auto row = [](const char *name, ArrayRef t, Values call, int result,
                         const QString &dumped, const QString &error = QString()) {
        QTest::newRow(name) << Value(t) << call << result << dumped << error;
    };
    {
        const ArrayRef t = table({{u"old"_s, 0, u"q"_s}, {u"old2"_s, 0, u"q"_s}});
        row("key 0 and three source rows", t, {0, Value(t), Value(three())}, 3,
            u"2:\"a\",1,\"x\"; \"b\",2,\"y\"; \"c\",3,\"z\""_s);
    }
    {
        const ArrayRef t = FwArray::create();
        row("all rows into the empty array", t, {Value(t), Value(three())}, 3,
            u"2:\"a\",1,\"x\"; \"b\",2,\"y\"; \"c\",3,\"z\""_s);
    }
    {
        const ArrayRef t = table({{u"q"_s, 9}});
        // The numbers after the source are row, column count and offset. Row 2 is b,2,y; skipping
        // one column and taking one gives 2, which lands in column 1, and the numeric column 2 is
        // filled with 0.
        row("row 2, one column from offset 1", t, {Value(t), Value(three()), 2, 1, 1}, 2,
            u"2:\"q\",9; 2,0"_s);
    }
    {
        const ArrayRef t = table({{u"b"_s, 9, u"w"_s}});
        // The key is applied to the source rows in turn: a has no match and is appended, b
        // overwrites row 1, c is appended. That gives three rows with b still first.
        row("update by key from source rows", t, {1, Value(t), Value(three())}, 3,
            u"2:\"b\",2,\"y\"; \"a\",1,\"x\"; \"c\",3,\"z\""_s);
    }
    {
        const ArrayRef t = table({{u"q"_s, 9, u"w"_s}});
        row("1-D source makes a row", t, {Value(t), Value(list({u"m"_s, 4}))}, 2,
            u"2:\"q\",9,\"w\"; \"m\",4,\"\""_s);
    }
    {
        const ArrayRef t = FwArray::create();
        // Count 2 comes before offset 1: m is skipped, and 4 and 5 make one row.
        row("1-D source into the empty array", t, {Value(t), Value(list({u"m"_s, 4, 5})), 0, 2, 1},
            1, u"2:4,5"_s);
    }
    {
        const ArrayRef t = list({u"a"_s});
        row("1-D source appends elements", t, {Value(t), Value(list({u"b"_s, u"c"_s}))}, 3,
            u"1:\"a\",\"b\",\"c\""_s);
    }
    {
        const ArrayRef t = table({{u"a"_s, 1}});
        // An empty source adds nothing, so the call returns the present count. With key 0, in the
        // next block, the old rows are still removed.
        row("empty source counts", t, {Value(t), Value(FwArray::create())}, 1, u"2:\"a\",1"_s);
    }
    {
        const ArrayRef t = table({{u"a"_s, 1}});
        row("empty source with key 0 empties", t, {0, Value(t), Value(FwArray::create())}, 0,
            u"1:\"\""_s);
    }
    {
        const ArrayRef t = table({{u"a"_s, 1}});
        // The second array stands where a number is expected. That is an error even though the
        // first source is empty, and the target is left alone.
        row("two arrays after an empty source", t,
            {Value(t), Value(FwArray::create()), Value(list({1}))}, 1, u"2:\"a\",1"_s,
            u"Добавление нескольких массивов/параметров в одну строку массива пока не реализовано..."_s);
    }
    {
        const ArrayRef t = table({{u"a"_s, 1}});
        // Two columns from offset 2 would need column 4 of a three-column row, so the index error
        // is raised and no row is added.
        row("offset and count beyond the source", t, {Value(t), Value(three()), 1, 2, 2}, 1,
            u"2:\"a\",1"_s, u"Индекс массива вне допустимого диапазона"_s);
    }
    {
        const ArrayRef t = table({{u"a"_s, 1}});
        // Source and target are one array, so copying must stop at the row count it had at the
        // start: one row becomes two.
        row("the target as its own source", t, {Value(t), Value(t)}, 2, u"2:\"a\",1; \"a\",1"_s);
    }
}

void TestArrays::sourceArray()
{
    QFETCH(Value, target);
    QFETCH(Values, call);
    QFETCH(int, result);
    QFETCH(QString, after);
    QFETCH(QString, error);
    testkit::ScriptedErrors errors;
    QCOMPARE(core::ADDMASS(argsOf(call)), result);
    QCOMPARE(dumpShaped(target.toArray()), after);
    QCOMPARE(errors.messages(), error.isEmpty() ? QStringList() : QStringList {error});
}

void TestArrays::byName()
{
    testkit::ScriptedErrors errors;
    const ArrayRef a = FwArray::create();
    // Registers the array itself, so calls by name change the same object that is dumped below
    // through a.
    core::vars().set(u"МойМассив"_s, a);
    QCOMPARE(core::ADDMASS(Args {u"моймассив"_s, u"k"_s, 1}), 1);
    QCOMPARE(core::ADDMASS(Args {u"МОЙМАССИВ"_s, u"m"_s, 2}), 2);
    // Column 1 already holds k, so row 1 is updated. The result is the number of that row, 1,
    // although the table has two.
    QCOMPARE(core::ADDMASS(Args {1, u"МойМассив"_s, u"K"_s, 5}), 1);
    QCOMPARE(dumpShaped(a), u"2:\"K\",5; \"m\",2"_s);
    QCOMPARE(core::ADDMASS(Args {u"МойМассив"_s}), 2);
    // Same mistake as a key without values on a direct array, but here the message quotes the name
    // that was passed.
    QCOMPARE(core::ADDMASS(Args {2, u"МойМассив"_s}), 2);
    QCOMPARE(errors.messages(), QStringList {u"Ошибочная операция над массивом МойМассив"_s});
    // nothing to work on
    QCOMPARE(core::ADDMASS(Args {5}), 0);
    QCOMPARE(core::ADDMASS(Args {u"НетТакого"_s, 1}), 0);
    // A null in front of an array is accepted as a key, but in front of a name it ends with no
    // array found.
    QCOMPARE(core::ADDMASS(Args {Value(), u"МойМассив"_s}), 0);
    QCOMPARE(errors.count(), 4);
    QCOMPARE(errors.messages().mid(1),
        (QStringList {u"Массив не задан"_s, u"Массив не задан"_s, u"Массив не задан"_s}));
}

// The calls build on each other: two rows are added through different overloads, one is deleted by
// key, and ADDMASS then counts what is left. This holds just as long as both spellings work on the
// same array.
void TestArrays::twinsAgree()
{
    const ArrayRef a = FwArray::create();
    QCOMPARE(core::aADDMASS(Args {Value(a), u"a"_s, 1}), 1);
    QCOMPARE(core::aADDMASS(a, {u"b"_s, 2}), 2);
    QCOMPARE(core::aADDMASS(Args {-1, Value(a), u"A"_s}), 1);
    QCOMPARE(core::ADDMASS(a), 1);
    QCOMPARE(dumpShaped(a), u"2:\"b\",2"_s);
}

void TestArrays::appMass_data()
{
    QTest::addColumn<Values>("call");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("after"); // of the first array
    QTest::addColumn<QString>("error");

    const auto tab = table({{u"a"_s, 1}, {u"b"_s, 2}});
    // A list joins a table as one row, so 2 + 1 rows give 3.
    QTest::newRow("2-D and 1-D join") << Values {Value(tab), Value(list({u"c"_s, 3}))} << 3
                                      << u"2:\"a\",1; \"b\",2; \"c\",3"_s << QString();
    // A leading 1 asks for addition by position: 1 + 10, 2 + 20, and 30 stands alone because the
    // first list ends there. The first list grows to take it.
    QTest::newRow("add of 1-D arrays") << Values {1, Value(list({1, 2})), Value(list({10, 20, 30}))}
                                       << 3 << u"1:11,22,30"_s << QString();
    QTest::newRow("join of 1-D arrays") << Values {0, Value(list({1})), Value(list({u"x"_s, 2}))}
                                        << 3 << u"1:1,\"x\",2"_s << QString();
    QTest::newRow("narrower rows get 0")
        << Values {Value(table({{u"a"_s, 1, 2}})), Value(table({{u"b"_s, 3}})),
               Value(list({u"c"_s}))}
        << 3 << u"2:\"a\",1,2; \"b\",3,0; \"c\",0,0"_s << QString();
    // The empty array brings its one empty text along, so the count is 2. ADDMASS adds nothing in
    // that case.
    QTest::newRow("empty array joins as one empty text")
        << Values {Value(list({u"a"_s})), Value(FwArray::create())} << 2 << u"1:\"a\",\"\""_s
        << QString();
    QTest::newRow("one array only") << Values {Value(table({{u"a"_s, 1}, {u"b"_s, 2}}))} << 2
                                    << u"2:\"a\",1; \"b\",2"_s << QString();
    // Parameters are numbered with the operation included, so the table is number 3. Failure gives
    // -1 and leaves the first array unchanged.
    QTest::newRow("add with a 2-D array")
        << Values {1, Value(list({u"a"_s})), Value(table({{u"a"_s, 1}}))} << -1 << u"1:\"a\""_s
        << u"Неверная размерность массива в параметре 3, операция 1"_s;
    QTest::newRow("unknown operation")
        << Values {2, Value(list({1})), Value(list({2}))} << -1 << u"1:1"_s
        << u"Неверная размерность массива в параметре 2, операция 2"_s;
    // Three elements do not fit two columns. APP_MASS rejects them, where ADDMASS drops surplus
    // values.
    QTest::newRow("1-D wider than the join")
        << Values {Value(table({{u"a"_s, 1}})), Value(list({1, 2, 3}))} << -1 << u"2:\"a\",1"_s
        << u"Индекс массива вне допустимого диапазона"_s;
}

void TestArrays::appMass()
{
    QFETCH(Values, call);
    QFETCH(int, result);
    QFETCH(QString, after);
    QFETCH(QString, error);
    testkit::ScriptedErrors errors;
    // The first array receives the result. It is the second argument when an operation number
    // leads the call.
    const Value first = call.front().isArray() ? call.front() : call.at(1);
    QCOMPARE(core::APP_MASS(argsOf(call)), result);
    QCOMPARE(dumpShaped(first.toArray()), after);
    QCOMPARE(errors.messages(), error.isEmpty() ? QStringList() : QStringList {error});
}

void TestArrays::dirListing()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // The file object ends with the call, which flushes and closes the file before the listing
    // reads its size.
    const auto write = [&](const QString &rel, int size) {
        QFile f(tmp.filePath(rel));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'x'));
    };
    QDir root(tmp.path());
    QVERIFY(root.mkpath(u"sub/deep"_s));
    QVERIFY(root.mkpath(u"skip"_s));
    // The sizes all differ, so a directory total shows which files went into it: sub must be 7 +
    // 11 = 18.
    write(u"a.txt"_s, 3);
    write(u"b.dat"_s, 5);
    write(u"sub/c.txt"_s, 7);
    write(u"sub/deep/d.txt"_s, 11);
    write(u"skip/e.txt"_s, 13);

    const ArrayRef a = FwArray::create();
    // The routine takes and returns backslashes as separators. The trailing one lets a mask be
    // appended directly.
    const QString top = tmp.path() + u"\\"_s;
    // Joins name, size and attribute from columns 1, 2 and 5. It reads the array afresh on each
    // use, so it shows the latest listing.
    const auto names = [&] {
        QStringList out;
        for (int r = 1; r <= core::fwCount(*a); ++r)
            out.append(a->at(r, 1).toString() + u':' + a->at(r, 2).debugText() + u':'
                + a->at(r, 5).toString());
        return out;
    };

    // The 0 keeps the listing to the top directory. Each listing replaces the one before, which is
    // why the counts below do not add up.
    QCOMPARE(core::aDirADIR(Args {Value(a), top, u"0"_s}), 2);
    QCOMPARE(names(), (QStringList {u"a.txt:3:"_s, u"b.dat:5:"_s}));
    // D adds rows for directories, whose size is the total of the files beneath them.
    QCOMPARE(core::aDirADIR(Args {Value(a), top, u"D0"_s}), 4);
    QCOMPARE(names(), (QStringList {u"a.txt:3:"_s, u"b.dat:5:"_s, u"skip:13:D"_s, u"sub:18:D"_s}));
    // Masks ignore case, and the part after the semicolon excludes: skip\e.txt is missing although
    // it fits *.TXT. Directories under the top are listed without having to fit the mask.
    QCOMPARE(core::aDirADIR(Args {Value(a), top + u"*.TXT;skip"_s, u"d"_s}), 5);
    QCOMPARE(names(),
        (QStringList {u"a.txt:3:"_s, u"sub:18:D"_s, u"sub\\c.txt:7:"_s, u"sub\\deep:11:D"_s,
            u"sub\\deep\\d.txt:11:"_s}));
    QCOMPARE(core::aDirADIR(Args {Value(a), top}), 5);
    QCOMPARE(names(),
        (QStringList {u"a.txt:3:"_s, u"b.dat:5:"_s, u"skip\\e.txt:13:"_s, u"sub\\c.txt:7:"_s,
            u"sub\\deep\\d.txt:11:"_s}));
    // Compared with the date the file system reports rather than today's, so a run across midnight
    // still passes.
    QCOMPARE(a->at(1, 3).toDate(), QFileInfo(tmp.filePath(u"a.txt"_s)).lastModified().date());
    QCOMPARE(a->at(1, 4).toString().size(), 8);
    // by name, a mask that matches nothing leaves the empty array
    core::vars().set(u"files"_s, a);
    // The array still holds five rows here, so this also checks that a listing without hits clears
    // them.
    QCOMPARE(core::aDirADIR(Args {u"FILES"_s, top + u"*.none"_s, u"0"_s}), 0);
    QVERIFY(a->isEmptyArray());
}

// Starts the tests under QCoreApplication, so no display is needed. The moc file included below
// holds the meta-object code of the class, which has to be compiled here because the class is
// defined in this source file.
QTEST_GUILESS_MAIN(TestArrays)
#include "tst_arrays.moc"
