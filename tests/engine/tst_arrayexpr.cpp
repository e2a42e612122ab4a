/*
 * Runs expression strings over array rows, settings lines and table records, and checks both
 * results and reported errors. In an array expression m.v is the current cell, m.i the row number
 * and *[n] another cell of the same row, while other names are looked up among the public
 * variables. The column functions come in pairs: the one with the a prefix takes the array, its
 * twin the name of a variable holding it. Those variables outlive a slot, so cleanup() empties
 * them.
 */
#include "core/array.h"
#include "core/settingsstore.h"
#include "core/vars.h"
#include "engine/arrayexpr.h"
#include "engine/cursor.h"
#include "engine/database.h"
#include "engine/expr/expr.h"
#include "engine/session.h"
#include "tests/support/arrays.h"
#include "tests/support/testkit.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using core::Args;
using core::ArrayRef;
using core::FwArray;
using core::Value;

using testkit::argsOf;
using testkit::dump;
using testkit::list;
using testkit::table;
using testkit::Values;

class TestArrayExpr : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each slot and each data row, also after a failed one, so no
    // variable leaks into the next.
    void cleanup()
    {
        core::vars().clear();
        core::SetGetPropFILE(Args {});
    }
    void replaceColumn_data();
    void replaceColumn();
    void sumColumn_data();
    void sumColumn();
    void badExpression();
    void settingsLoad();
    void storeCondition();
    void sectionCallback();
    void maxOfGroup();
};

void TestArrayExpr::replaceColumn_data()
{
    QTest::addColumn<Values>("expressions");
    QTest::addColumn<QString>("after");

    QTest::newRow("no expression") << Values {} << u"\"a\",1; \"bb\",2"_s;
    // Blank expressions are skipped, not reported as errors, and the column stays as it was.
    QTest::newRow("empty ones dropped") << Values {QString(), u"  "_s} << u"\"a\",1; \"bb\",2"_s;
    QTest::newRow("m.v") << Values {u"m.v * 10"_s} << u"\"a\",10; \"bb\",20"_s;
    // Each expression works on the result of the one before: 1 + 1 = 2, then 2 * 10 = 20. In the
    // reverse order the first row would give 11.
    QTest::newRow("in order") << Values {u"m.v + 1"_s, u"m.v * 10"_s} << u"\"a\",20; \"bb\",30"_s;
    // First row: 1 + 1 * 100 + LEN("a") = 102. Second: 2 + 2 * 100 + LEN("bb") = 204.
    QTest::newRow("row number and another cell")
        << Values {u"m.v + m.i * 100 + LEN(*[1])"_s} << u"\"a\",102; \"bb\",204"_s;
    QTest::newRow("*[ inside quotes stays text")
        << Values {u"'*[1]' + STR(m.v, 1)"_s} << u"\"a\",\"*[1]1\"; \"bb\",\"*[1]2\""_s;
    QTest::newRow("public variable") << Values {u"m.v + Наценка"_s} << u"\"a\",6; \"bb\",7"_s;
}

void TestArrayExpr::replaceColumn()
{
    QFETCH(Values, expressions);
    QFETCH(QString, after);
    core::vars().set(u"Наценка"_s, 5);
    const ArrayRef a = table({{u"a"_s, 1}, {u"bb"_s, 2}});
    // Column 2 is replaced; the expressions follow as further arguments.
    Values call {Value(a), 2};
    call.append(expressions);
    engine::aREPLCOL(argsOf(call));
    QCOMPARE(dump(a), after);
    // the twin by name
    core::vars().set(u"Т"_s, table({{u"a"_s, 1}, {u"bb"_s, 2}}));
    // Lower case on purpose: the variable was set with a capital. It holds a new table, because
    // the first call changed its array in place.
    call[0] = u"т"_s;
    engine::REPLCOL(argsOf(call));
    QCOMPARE(dump(core::vars().array(u"Т"_s)), after);
}

void TestArrayExpr::sumColumn_data()
{
    QTest::addColumn<Value>("array");
    QTest::addColumn<Values>("rest"); // after array and column
    QTest::addColumn<Value>("result");

    const Value numbers(list({1, 2, 3.5}));
    const Value dir(
        table({{u"a.txt"_s, 10, u""_s}, {u"sub"_s, 100, u"D"_s}, {u"b.txt"_s, 5, u"R"_s}}));
    const Value names(list({u"Мыло"_s, u"Щётка"_s}));
    QTest::newRow("plain sum") << numbers << Values {} << Value(6.5);
    // A logical result decides whether the cell itself is added: 1 drops out, 2 + 3.5 = 5.5.
    QTest::newRow("logical sum expression") << numbers << Values {u"m.v > 1"_s} << Value(5.5);
    // A numeric result is added in place of the cell: 1 * 1 + 2 * 2 + 3.5 * 3 = 15.5.
    QTest::newRow("number sum expression") << numbers << Values {u"m.v * m.i"_s} << Value(15.5);
    // The second argument in rest filters rows, the third is the starting total. The row whose
    // third cell contains D is left out, so 10 + 5 = 15; the empty sum expression means the plain
    // cell.
    QTest::newRow("filter without D, start 0")
        << dir << Values {QString(), u"NOT 'D' $ *[3]"_s, 0} << Value(15);
    // The separator goes only between the items, with none after the last.
    QTest::newRow("names joined by CR")
        << names << Values {QString(), QString(), QString(), Value(u"\r"_s)}
        << Value(u"Мыло\rЩётка"_s);
    // Text results are joined, with nothing between them when no separator is given.
    QTest::newRow("text sum expression") << names << Values {u"LEFT(m.v, 1)"_s} << Value(u"МЩ"_s);
}

void TestArrayExpr::sumColumn()
{
    QFETCH(Value, array);
    QFETCH(Values, rest);
    QFETCH(Value, result);
    // The table of files has its numbers in column 2; the lists have a single column.
    const int column = array.toArray()->isTwoDimensional() ? 2 : 1;
    Values call {array, column};
    call.append(rest);
    QCOMPARE(engine::aSUMCOL(argsOf(call)), result);
    core::vars().set(u"Массив"_s, array);
    call[0] = u"МАССИВ"_s;
    QCOMPARE(engine::SUMCOL(argsOf(call)), result);
}

void TestArrayExpr::badExpression()
{
    testkit::ScriptedErrors errors;
    const ArrayRef a = list({1, 2});
    // The broken expression is reported once, not once per row, and the sum falls back to the
    // plain cells: 1 + 2 = 3.
    QCOMPARE(engine::aSUMCOL(Args {Value(a), 1, u"m.v +"_s}), Value(3));
    QCOMPARE(errors.count(), 1);
    QVERIFY2(errors.messages().first().startsWith(u"Ошибка в выражении: "_s),
        qPrintable(errors.messages().first()));
    // The expression parses, but a list has no second column, so it fails only when evaluated.
    engine::aREPLCOL(Args {Value(a), 1, u"m.v * *[2]"_s});
    QCOMPARE(errors.messages().value(1), u"Индекс массива вне допустимого диапазона"_s);
    // The a form does not look a name up: text in place of an array is an error and gives null.
    QCOMPARE(engine::aSUMCOL(Args {u"НетТакого"_s, 1}), Value());
    QCOMPARE(errors.messages().last(), u"Массив не задан"_s);
}

void TestArrayExpr::settingsLoad()
{
    core::vars().set(u"Умолчание"_s, 7);
    const ArrayRef source = list({u"a = *"_s, u"b = 2"_s, u"c* = *"_s, u"d = *"_s});
    const ArrayRef target = FwArray::create();
    // A value of * asks for the default, computed by the last expression; the one before it
    // reshapes the name. So a becomes "A" with 7, b keeps its own 2, and d leaves no row because
    // its default is empty. The name ending in * comes out as ;C with its * kept, and the count is
    // 2 although three rows appear.
    const Value count = engine::SetGetStringValue(Args {Value(source), Value(target),
        u"UPPER(%ИмяПараметра%)"_s, u"IIF(%ИмяПараметра% = 'd', '', Умолчание)"_s});
    QCOMPARE(count, Value(2));
    QCOMPARE(dump(target), u"\"A\",7; \"B\",2; \";C\",\"*\""_s);
}

void TestArrayExpr::storeCondition()
{
    QTemporaryDir dir;
    engine::SetGetPropFILE(Args {true, u"User"_s, dir.filePath(u"s.ini"_s)});
    engine::SetGetPropFILE(Args {u"Picture"_s, u"sd.jpg"_s});
    const auto screen = core::FwObject::create();
    screen->set(u"Name"_s, u"Screen"_s);
    screen->set(u"Picture"_s, QString());
    core::vars().set(u"Можно"_s, false);
    // The third argument is a condition, evaluated anew at each call. While it is false the object
    // keeps its empty Picture; once the variable turns true, the stored value is written into the
    // object and returned.
    engine::SetGetPropFILE(Args {u"Picture"_s, Value(screen), u"Можно"_s});
    QCOMPARE(screen->get(u"Picture"_s), Value(QString()));
    core::vars().set(u"Можно"_s, true);
    QCOMPARE(engine::SetGetPropFILE(Args {u"Picture"_s, Value(screen), u"Можно AND .T."_s}),
        Value(u"sd.jpg"_s));
    QCOMPARE(screen->get(u"Picture"_s), Value(u"sd.jpg"_s));
}

void TestArrayExpr::sectionCallback()
{
    QStringList seen;
    engine::expr::Function f;
    f.name = u"ЗапомниСтроку"_s;
    f.minArgs = 4;
    f.maxArgs = 4;
    // Argument 1 is the name and argument 2 the value. debugText() puts quotes around text, which
    // shows that 'z' arrived as text and 1 as a number. Returning false rejects the line.
    f.call = [&seen](const Args &a) {
        seen.append(a[1].toString() + u'=' + a[2].debugText());
        return Value(a[1].toString() != u"bad"_s);
    };
    engine::expr::functions().add(f);
    const QString text = u"[S]\r\nx = 1\r\nbad = 2\r\ny = 'z'"_s;
    testkit::ScriptedErrors errors;
    QCOMPARE(engine::FileSectionToMass(Args {text, u"S"_s, false, QString(), u"ЗАПОМНИСТРОКУ"_s}),
        Value(true));
    QCOMPARE(seen, (QStringList {u"x=1"_s, u"bad=2"_s, u"y=\"z\""_s}));
    QCOMPARE(errors.messages(), QStringList {u"Ошибка в секции S в строке 3"_s});
    // The function refers to the local list seen, so it has to leave the shared table before this
    // slot ends.
    engine::expr::functions().remove(f.name);

    engine::FileSectionToMass(Args {text, u"S"_s, false, QString(), u"НетТакой"_s});
    QCOMPARE(errors.messages().mid(1, 2),
        (QStringList {u"Не найдена процедура НетТакой"_s, u"Ошибка в секции S в строке 2"_s}));
}

void TestArrayExpr::maxOfGroup()
{
    using namespace engine;
    // Declared before the session, so the folder is removed only after the session is gone.
    QTemporaryDir dir;
    TableDef goods(u"Товары"_s,
        {Field::key(u"КодТовара"_s), Field::text(u"Название"_s, 30),
            Field::number(u"Цена"_s, 10, 2)},
        {IndexTag(u"КодТовара"_s, u"КодТовара"_s), IndexTag(u"Название"_s, u"Название"_s)});
    // Has no index tag, which the check for a table without one relies on.
    TableDef other(u"Прочее"_s, {Field::key(u"Код"_s), Field::text(u"Текст"_s, 10)});
    const QString path = dir.filePath(u"sd"_s);
    QString err;
    QVERIFY2(database::create(path, engine::Schema({goods, other}), &err), qPrintable(err));
    Session session;
    QVERIFY(session.open(path, OpenMode::Shared));
    // MAXPOLE is given no session, so this scope has to make one current for it; declared after
    // the session, it ends first.
    SessionScope scope(session);
    Cursor *c = session.use(u"Товары"_s);
    QVERIFY(c);
    QList<qint64> keys;
    int i = 0;
    for (const QString &n : {u"Вишня"_s, u"Абрикос"_s, u"Банан"_s}) {
        // The keys go by order of adding: keys[0] is Вишня at 10, keys[1] Абрикос at 20, keys[2]
        // Банан at 30. Order by name differs from this, which makes a lost position visible.
        keys.append(c->appendBlank());
        c->setValue(u"Название"_s, n);
        c->setValue(u"Цена"_s, 10.0 * ++i);
    }
    QVERIFY(c->save().ok);
    QVERIFY(c->setOrder(u"Название"_s));
    QVERIFY(c->goTop()); // Абрикос, the second row
    core::vars().set(u"Наценка"_s, 3);

    // The group is the record with the given key: 30 * 2 + 3 = 63.
    QCOMPARE(engine::MAXPOLE(Args {u"Цена * 2 + Наценка"_s, keys[2]}), Value(63));
    QCOMPARE(engine::MAXPOLE(Args {u"Цена"_s}), Value(20)); // the current record's group
    // A key with no records gives 0 and not null.
    QCOMPARE(engine::MAXPOLE(Args {u"Цена"_s, 999}), Value(0));
    // Finding the group of another key must not disturb the caller: both the order and the current
    // record are as before.
    QCOMPARE(c->order(), u"Название"_s);
    QCOMPARE(c->value(u"Название"_s), Value(u"Абрикос"_s));

    Cursor *o = session.use(u"Прочее"_s);
    QVERIFY(o);
    // The alias, in any case, names a table other than the current one, and that table stays
    // current afterwards. The result may be text as well as a number.
    QCOMPARE(engine::MAXPOLE(Args {u"Название"_s, keys[0], u"товары"_s}), Value(u"Вишня"_s));
    QCOMPARE(session.current(), o);
    QCOMPARE(c->value(u"Название"_s), Value(u"Абрикос"_s));
    // a table without the tag gives 0
    QCOMPARE(engine::MAXPOLE(Args {u"Код"_s}), Value(0));
    testkit::ScriptedErrors errors;
    QCOMPARE(engine::MAXPOLE(Args {u"Цена"_s, 1, u"Нет"_s}), Value(0));
    QCOMPARE(errors.messages(), QStringList {u"Псевдоним не найден Нет"_s});
}

QTEST_GUILESS_MAIN(TestArrayExpr)
#include "tst_arrayexpr.moc"
