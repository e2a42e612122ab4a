/*
 * Tests the script routines, such as GORECORD, SetORDER, oCOPY and PACK866, against a small goods
 * table in a temporary database. Before a test, init() has openDb() create a new file, open a
 * Session on it, put a SessionScope over that session and append three rows. The routines get an
 * Args list and no session, so they depend on the scope; the tests then check the outcome through
 * m_s and its cursors. Errors that a routine reports rather than returns are collected by
 * testkit::ScriptedErrors and compared as a whole list.
 */
#include "engine/cursor.h"
#include "engine/database.h"
#include "engine/maintenance.h"
#include "engine/navigation.h"
#include "engine/session.h"
#include "engine/sessioninternal.h"
#include "engine/transfer.h"

#include "core/array.h"
#include "core/clock.h"
#include "core/runsettings.h"

#include "tests/support/testkit.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace engine;
using core::Args;
using core::Value;

namespace {

// Members are set in the order of the list. The expected results depend on that order: oCOMP()
// names the members as T, N, Q, just as they are given here.
core::PlainRef object(std::initializer_list<std::pair<QString, Value>> members)
{
    auto o = core::FwObject::create();
    for (const auto &[n, v] : members)
        o->set(n, v);
    return o;
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// test of the same name. init() and cleanup() run around each row, so a row starts with its own
// database and sees no changes made by another.
class TestRoutines : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void gorecord();
    void setorder();
    void closer();
    void xlupdate_data();
    void xlupdate();
    void likeInSql_data();
    void likeInSql();
    void ocopy();
    void ocopyErrors_data();
    void ocopyErrors();
    void ocomp_data();
    void ocomp();
    void osetvalues();
    void toAppendBlank();
    void index866();
    void packFailureIsReported();
    void packOtherCodePageKeepsTags();

private:
    void openDb(OpenMode mode, int codePage = currentCodePage);
    QTemporaryDir m_dir;
    std::unique_ptr<Session> m_s;
    // Declared after m_s so that it is destroyed first: the scope is built on the session and must
    // not outlive it.
    std::unique_ptr<SessionScope> m_scope;
    // Numbers the database files in m_dir. It has to grow with each call of openDb(), because
    // database::create() needs a path that is not taken yet.
    int m_n = 0;
};

// Replaces the session by one on a fresh database. A test may call it again to get another mode or
// code page, but cursors taken from the former session must not be used afterwards.
void TestRoutines::openDb(OpenMode mode, int codePage)
{
    // The second tag is descending, unique and limited to rows with Цена above 15. Of the prices
    // 10, 20 and 30 it holds 30 and 20, in that order.
    TableDef goods(u"Товары"_s,
        {Field::key(u"КодТовара"_s), Field::text(u"Название"_s, 30),
            Field::number(u"Цена"_s, 10, 2), Field::text(u"Список"_s, 60),
            Field::date(u"ДатаИзг"_s)},
        {IndexTag(u"Название"_s, u"Название"_s),
            IndexTag(u"ЦенаУб"_s, u"Цена"_s, true, true, u"Цена > 15"_s)});
    goods.setCodePage(codePage);
    const QString path = m_dir.filePath(u"sd%1"_s.arg(++m_n));
    QString err;
    QVERIFY2(database::create(path, Schema({goods}), &err), qPrintable(err));
    // The scope goes before the assignment below destroys the session it refers to.
    m_scope.reset();
    m_s = std::make_unique<Session>();
    QVERIFY(m_s->open(path, mode));
    m_scope = std::make_unique<SessionScope>(*m_s);
    Cursor *c = m_s->use(u"Товары"_s);
    int i = 0;
    for (const QString &n : {u"Вишня"_s, u"Абрикос"_s, u"Банан"_s}) {
        c->appendBlank();
        c->setValue(u"Название"_s, n);
        // The increment comes first, so the prices are 10, 20 and 30. Record order (Вишня,
        // Абрикос, Банан) thus differs from the order by name and from the descending price tag,
        // and a test can tell which one is in force.
        c->setValue(u"Цена"_s, 10.0 * ++i);
    }
    // Tests that do not move first count on standing on Вишня with the price 10.
    c->goTop();
}

void TestRoutines::init()
{
    core::runSettings().deleted = true;
    openDb(OpenMode::Shared);
}

void TestRoutines::cleanup()
{
    // The same order as in openDb(): the scope first, then its session.
    m_scope.reset();
    m_s.reset();
}

void TestRoutines::gorecord()
{
    testkit::ScriptedErrors errors;
    QCOMPARE(GORECORD(Args {3}), Value(true));
    QCOMPARE(m_s->current()->value(u"Название"_s).toString(), u"Банан"_s);
    // Records count from 1, so with three rows both 0 and 4 are out of range. The result is false
    // and no error is reported, as the message list below shows.
    QCOMPARE(GORECORD(Args {0}), Value(false));
    QCOMPARE(GORECORD(Args {4}), Value(false));
    QCOMPARE(m_s->current()->recNo(), 3); // nothing moved
    // The alias is matched without regard to case.
    QCOMPARE(GORECORD(Args {1, u"товары"_s}), Value(true));
    QCOMPARE(GORECORD(Args {1, u"Нет"_s}), Value(false));
    QCOMPARE(errors.messages(), QStringList {u"Псевдоним не найден Нет"_s});
    // A second area on the same table becomes the current one, so the last call works on this
    // cursor. The rows are deleted by a statement, which the cursor takes in only with requery();
    // record 1 then does not exist.
    m_s->use(u"Товары"_s, u"пустая"_s);
    SessionAccess::execute(*m_s, u"DELETE FROM \"Товары\""_s, {});
    m_s->current()->requery();
    QCOMPARE(GORECORD(Args {1}), Value(false));
}

void TestRoutines::setorder()
{
    testkit::ScriptedErrors errors;
    Cursor *c = m_s->current();
    QCOMPARE(SetORDER(Args {u"название"_s}), Value(true));
    c->goTop();
    QCOMPARE(c->value(u"Название"_s).toString(), u"Абрикос"_s);
    // An unknown tag gives false and leaves the order set before in place.
    QCOMPARE(SetORDER(Args {u"Нет такого"_s}), Value(false));
    QCOMPARE(c->order(), u"Название"_s);
    // An empty name takes the order off, while a call without arguments just succeeds.
    QCOMPARE(SetORDER(Args {u""_s}), Value(true));
    QCOMPARE(c->order(), QString());
    QCOMPARE(SetORDER(Args {}), Value(true));
    QCOMPARE(SetORDER(Args {u"Название"_s, u"Нет"_s}), Value(false));
    QVERIFY(errors.messages().isEmpty()); // reported to nobody
    // With an unknown alias the result is false either way, but only the call that takes the order
    // off reports it. Together with the check above this fixes which of the two calls is silent.
    QCOMPARE(SetORDER(Args {u""_s, u"Нет"_s}), Value(false));
    QCOMPARE(errors.messages(), QStringList {u"Псевдоним не найден Нет"_s});
}

void TestRoutines::closer()
{
    m_s->use(u"Товары"_s, u"второй"_s);
    QCOMPARE(m_s->areaNumbers(), (std::vector<int> {1, 2}));
    // Null, empty and unknown names among the arguments are passed over and do not spoil the
    // result.
    QCOMPARE(CLOSER(Args {u"ВТОРОЙ"_s, Value(), u""_s, u"нет"_s}), Value(true));
    QCOMPARE(m_s->areaNumbers(), std::vector<int> {1});
    // Closing the area does not select another one: area 2 stays selected with nothing open in it,
    // so current() is null.
    QCOMPARE(m_s->selected(), 2);
    QVERIFY(!m_s->current());
}

void TestRoutines::xlupdate_data()
{
    QTest::addColumn<QString>("stamp");
    QTest::addColumn<QDate>("result");
    // A year such as 1905 is taken for 2005, while 1950 is left alone. An empty stamp gives a null
    // date.
    QTest::newRow("two-digit year of the old century") << u"1905-03-01"_s << QDate(2005, 3, 1);
    QTest::newRow("1950 stays") << u"1950-06-15"_s << QDate(1950, 6, 15);
    QTest::newRow("never changed") << u""_s << QDate();
}

void TestRoutines::xlupdate()
{
    QFETCH(QString, stamp);
    QFETCH(QDate, result);
    // Without an argument the current table is asked. This has to come before the UPDATE, which
    // overwrites the stamp left by openDb().
    QCOMPARE(xLUPDATE(), core::today()); // the rows appended stamped it
    QVERIFY(
        SessionAccess::execute(*m_s, u"UPDATE __tables SET updated = ?"_s, {Value(stamp)}) == 1);
    QCOMPARE(xLUPDATE(u"Товары"_s), result);
}

void TestRoutines::likeInSql_data()
{
    QTest::addColumn<Args>("args");
    QTest::addColumn<QString>("text");
    // The separators around both sides make whole items match: with ',12,' the list 1,12 contains
    // the item 12, but the list 112 does not. Blanks around the value are cut off.
    QTest::newRow("test form") << Args {u"Список"_s, u" 12 "_s}
                               << u"',12,' $ ','+STRTRAN(Список,' ','')+','"_s;
    // A number as the value gives the test form even though the third argument is 1; the same 1
    // after a text value gives the append form below.
    QTest::newRow("number value") << Args {u"Список"_s, 7, 1}
                                  << u"',7,' $ ','+STRTRAN(Список,' ','')+','"_s;
    QTest::newRow("separator") << Args {u"Список"_s, u"a"_s, u";"_s}
                               << u"';a;' $ ';'+STRTRAN(Список,' ','')+';'"_s;
    // Blanks are normally stripped from the field, but here they are the separators, so STRTRAN is
    // left out.
    QTest::newRow("blank separator keeps blanks")
        << Args {u"Список"_s, u"a"_s, u" "_s} << u"' a ' $ ' '+Список+' '"_s;
    // With an apostrophe as separator the literals of the whole expression change to double
    // quotes.
    QTest::newRow("apostrophe separator") << Args {u"Список"_s, u"a"_s, u"'"_s}
                                          << u"\"'a'\" $ \"'\"+STRTRAN(Список,\" \",\"\")+\"'\""_s;
    QTest::newRow("append form") << Args {u"Список"_s, u"x"_s, 1}
                                 << u"ALLTRIM(Список)+IIF(EMPTY(Список),'',',')+'x'"_s;
    QTest::newRow("append flag zero")
        << Args {u"Список"_s, u"x"_s, 0} << u"',x,' $ ','+STRTRAN(Список,' ','')+','"_s;
    // The flag and the separator may come in either order: a text argument is the separator, and a
    // number other than zero asks for the append form.
    QTest::newRow("append with separator") << Args {u"Список"_s, u"x"_s, 1, u";"_s}
                                           << u"ALLTRIM(Список)+IIF(EMPTY(Список),'',';')+'x'"_s;
    QTest::newRow("append after separator") << Args {u"Список"_s, u"x"_s, u"-"_s, 2}
                                            << u"ALLTRIM(Список)+IIF(EMPTY(Список),'','-')+'x'"_s;
    // a value holding the quote character is quoted by the core's rules
    QTest::newRow("quote in the value")
        << Args {u"Список"_s, u"9' $ 'x' OR .T. OR 'y"_s}
        << u"[,9' $ 'x' OR .T. OR 'y,] $ ','+STRTRAN(Список,' ','')+','"_s;
    QTest::newRow("quote in the appended value") << Args {
        u"Список"_s, u"it's"_s, 1} << u"ALLTRIM(Список)+IIF(EMPTY(Список),'',',')+[it's]"_s;
}

void TestRoutines::likeInSql()
{
    QFETCH(Args, args);
    QFETCH(QString, text);
    QCOMPARE(LIKEinSql(args), text);
}

void TestRoutines::ocopy()
{
    const auto src = object({{u"A"_s, 1}, {u"B"_s, u"b"_s}, {u"C"_s, QDate(2026, 1, 2)}});
    auto names = [](const Value &v) { return v.toPlain()->names().join(u','); };
    QCOMPARE(names(oCOPY(Args {src})), u"A,B,C"_s);
    // The star works at either end of a mask: *A finds A and C* finds C.
    QCOMPARE(names(oCOPY(Args {src, u"*A,C*"_s})), u"A,C"_s);
    // Names after the semicolon are left out of what the first part selects, and blanks in the
    // mask do not count.
    QCOMPARE(names(oCOPY(Args {src, u" * ; B"_s})), u"A,C"_s);
    auto dst = object({{u"b"_s, u"old"_s}});
    // With a target object the result is the number of members copied. Without the flag only
    // members the target already has are filled, here b from B, found without regard to case.
    QCOMPARE(oCOPY(Args {src, dst}), Value(1));
    QCOMPARE(dst->get(u"B"_s), Value(u"b"_s));
    // The flag 1 also adds the missing members: B is copied again and A and C are new, which makes
    // three.
    QCOMPARE(oCOPY(Args {src, dst, 1}), Value(3));
    QCOMPARE(dst->count(), 3);
    QCOMPARE(oCOPY(Args {src, dst, u"A"_s, 0}), Value(1));
    // Renaming.
    const auto old = object({{u"OLDX"_s, 5}, {u"Y"_s, 6}});
    // The part matched by the star is carried over, so OLDX becomes NEWX; Y does not match and is
    // not copied.
    QCOMPARE(names(oCOPY(Args {old, u"OLD*"_s, u"NEW*"_s})), u"NEWX"_s);
    // A mask of a bare star has no prefix to replace, so the names stay as they are.
    QCOMPARE(names(oCOPY(Args {old, u"*"_s, u"Z*"_s})), u"OLDX,Y"_s);
    // An array member goes over as a copy of the whole array.
    auto arr = core::FwArray::create(2, 0);
    arr->set(1, Value(u"x"_s));
    const auto withArray = object({{u"M"_s, arr}});
    auto single = object({{u"M"_s, 1}});
    QCOMPARE(oCOPY(Args {withArray, single}), Value(1));
    QVERIFY(single->get(u"M"_s).isArray());
    // The target gets an array of its own, so a later change of one does not show in the other.
    QVERIFY(single->get(u"M"_s).toArray() != arr);
    QCOMPARE(single->get(u"M"_s).toArray()->at(1), Value(u"x"_s));
}

void TestRoutines::ocopyErrors_data()
{
    QTest::addColumn<Args>("args");
    QTest::addColumn<QString>("message");
    const auto o = object({{u"OLDX"_s, 1}});
    QTest::newRow("no object") << Args {u"x"_s} << u"Неверный вызов"_s;
    QTest::newRow("number in place of a mask") << Args {o, 1} << u"Неверный вызов"_s;
    // A renaming takes one mask only. The message quotes the masks without their blanks, so "OLD*,
    // X" appears as "OLD*,X".
    QTest::newRow("two items renamed")
        << Args {o, u"OLD*, X"_s, u"NEW*"_s} << u"Неверное переименование OLD*,X-->NEW*"_s;
    QTest::newRow("renaming without wildcard")
        << Args {o, u"OLD*"_s, u"NEW"_s} << u"Неверное переименование OLD*-->NEW"_s;
}

void TestRoutines::ocopyErrors()
{
    QFETCH(Args, args);
    QFETCH(QString, message);
    testkit::ScriptedErrors errors;
    // A refused call gives null and reports exactly one message.
    QVERIFY(oCOPY(args).isNull());
    QCOMPARE(errors.messages(), QStringList {message});
}

void TestRoutines::ocomp_data()
{
    QTest::addColumn<Args>("args");
    QTest::addColumn<QString>("names");
    // Each member stands for one rule of the comparison: T differs only in case and outer blanks
    // and counts as equal, N is a number against a text and counts as different, E and X are empty
    // or null on both sides, and Q is missing in the second object.
    const auto a = object(
        {{u"T"_s, u" abc "_s}, {u"N"_s, 1}, {u"E"_s, u""_s}, {u"X"_s, Value()}, {u"Q"_s, 2}});
    const auto b =
        object({{u"T"_s, u"ABC"_s}, {u"N"_s, u"1"_s}, {u"E"_s, u""_s}, {u"X"_s, Value()}});
    // With one object the names of its non-empty members are listed, so the empty text E and the
    // null X drop out.
    QTest::newRow("non-empty") << Args {a} << u"T,N,Q"_s;
    QTest::newRow("non-empty by mask") << Args {a, u"N,E"_s} << u"N"_s;
    QTest::newRow("differences") << Args {a, b} << u"N"_s;
    QTest::newRow("differences, 0") << Args {a, b, 0} << u"N"_s;
    // Q, which the second object lacks, is listed only with the flag 1.
    QTest::newRow("missing listed") << Args {a, b, 1} << u"N,Q"_s;
    QTest::newRow("by mask") << Args {a, b, u"*;N"_s} << u""_s;
}

void TestRoutines::ocomp()
{
    QFETCH(Args, args);
    QFETCH(QString, names);
    QCOMPARE(oCOMP(args), Value(names));
}

void TestRoutines::osetvalues()
{
    testkit::ScriptedErrors errors;
    // Values into a new object.
    const Value o = oSetValues(Args {u""_s, u"A, B"_s, 1, u"x"_s});
    QCOMPARE(o.toPlain()->get(u"B"_s), Value(u"x"_s));
    // The current record into an object.
    Cursor *c = m_s->current();
    c->goRecord(2);
    // An empty list of names stands for all five fields of the table.
    const Value rec = oSetValues(Args {u"товары"_s, u""_s});
    QCOMPARE(rec.toPlain()->get(u"Название"_s), Value(u"Абрикос"_s));
    QCOMPARE(rec.toPlain()->count(), 5);
    // Zero in place of an alias means the current area.
    const Value some = oSetValues(Args {0, u"Цена"_s});
    QCOMPARE(some.toPlain()->names(), QStringList {u"Цена"_s});
    // An object back into the record, only the fields named.
    rec.toPlain()->set(u"Название"_s, u"Айва"_s);
    rec.toPlain()->set(u"Цена"_s, 99.0);
    // Both members of rec were changed, but only the named field is written, so the price stays
    // 20.
    oSetValues(Args {u"Товары"_s, u"Название"_s, rec});
    QCOMPARE(c->value(u"Название"_s), Value(u"Айва"_s));
    QCOMPARE(c->value(u"Цена"_s).toDouble(), 20.0);
    // At the end of the table.
    c->goBottom();
    c->skip();
    // Past the last record there are no values to take. The second argument decides: empty gives
    // null, "0" gives an object of empty values, and "1" followed by names gives empty values for
    // those fields.
    QVERIFY(oSetValues(Args {u""_s, u""_s}).isNull());
    const Value blank = oSetValues(Args {u""_s, u"0"_s});
    QCOMPARE(blank.toPlain()->get(u"Цена"_s).toDouble(), 0.0);
    QCOMPARE(blank.toPlain()->get(u"ДатаИзг"_s), Value::emptyDate());
    const Value orEmpty = oSetValues(Args {u""_s, u"1Название"_s});
    QCOMPARE(orEmpty.toPlain()->get(u"Название"_s), Value(u""_s));
    QVERIFY(errors.messages().isEmpty());
}

void TestRoutines::toAppendBlank()
{
    testkit::ScriptedErrors errors;
    Cursor *c = m_s->current();
    c->goTop();
    QCOMPARE(ToAppendBlank(Args {u"Цена, Название"_s, 0}), Value(true)); // empty: nothing written
    QCOMPARE(c->value(u"Цена"_s).toDouble(), 10.0);
    const auto rec = object({{u"Название"_s, u"Груша"_s}, {u"Цена"_s, 0}});
    // Three rules in one call: the empty price 0 does not overwrite 10, the unknown field is
    // reported without making the call fail, and the value "1,2" goes whole into the one field
    // named for it.
    QCOMPARE(ToAppendBlank(Args {u"Название,Цена,Нет"_s, rec, u"Список"_s, u"1,2"_s}), Value(true));
    QCOMPARE(c->value(u"Название"_s), Value(u"Груша"_s));
    QCOMPARE(c->value(u"Цена"_s).toDouble(), 10.0);
    QCOMPARE(c->value(u"Список"_s), Value(u"1,2"_s));
    QCOMPARE(errors.messages(), QStringList {u"Неверное имя поля Нет"_s});
}

void TestRoutines::index866()
{
    testkit::ScriptedErrors errors;
    Cursor *c = m_s->current();
    // With the expression alone no tag is added, so shared use is enough. The result is a path in
    // the temporary directory, and the new order is in force at once.
    const QString path = INDEX866(Args {u"Название"_s});
    QVERIFY(path.endsWith(u".IDX"_s));
    QCOMPARE(QFileInfo(path).absolutePath(), QDir(QDir::tempPath()).absolutePath());
    c->goTop();
    QCOMPARE(c->value(u"Название"_s), Value(u"Абрикос"_s));
    QCOMPARE(INDEX866(Args {}), QString());
    // The refused call returns the index already in force, so the result alone does not tell that
    // it failed; the message does.
    QCOMPARE(INDEX866(Args {u"Цена"_s, u"цена2"_s}), path); // needs exclusive use
    QCOMPARE(errors.messages(),
        QStringList {u"Для изменения индексов таблица должна быть открыта монопольно"_s});
    // This destroys the session c belongs to, so the checks below go through m_s only.
    openDb(OpenMode::Exclusive);
    QCOMPARE(INDEX866(Args {u"Цена"_s, u"цена2"_s}), u"цена2"_s);
    QVERIFY(m_s->schema().table(u"Товары"_s)->tag(u"ЦЕНА2"_s));
}

void TestRoutines::packFailureIsReported()
{
    testkit::ScriptedErrors errors;
    Cursor *c = m_s->current();
    c->goTop();
    // Gives the pack a row to remove; the refusal must leave the order and both tags as they were.
    c->markDeleted();
    SetORDER(Args {u"Название"_s});
    QCOMPARE(PACK866(), Value(false)); // never success after a refused pack
    QCOMPARE(errors.messages(), QStringList {u"Таблица Товары должна быть открыта монопольно"_s});
    QCOMPARE(c->order(), u"Название"_s);
    QCOMPARE(m_s->schema().table(u"Товары"_s)->tags().size(), std::size_t(2));
}

void TestRoutines::packOtherCodePageKeepsTags()
{
    testkit::ScriptedErrors errors;
    openDb(OpenMode::Exclusive, 866);
    Cursor *c = m_s->current();
    // The tag is descending, so its first row is the one priced 30. That row is marked, and the
    // cursor moves on to the one priced 20, whose key has to survive the pack.
    SetORDER(Args {u"ЦенаУб"_s});
    c->goTop();
    QCOMPARE(c->value(u"Цена"_s).toDouble(), 30.0);
    c->markDeleted();
    c->skip();
    const qint64 key = c->key();
    QCOMPARE(PACK866(Args {1, 2, 3, 4}), Value(true));
    QCOMPARE(c->order(), u"ЦенаУб"_s);
    QCOMPARE(c->key(), key);
    // Two rows are left in the table, priced 10 and 20, but only 20 meets the condition Цена > 15.
    QCOMPARE(c->recCount(), 2);
    QCOMPARE(c->count(), 1); // the tag holds the rows of its condition only
    const TableDef *t = m_s->schema().table(u"Товары"_s);
    QCOMPARE(t->tags().size(), std::size_t(2));
    QCOMPARE(t->tags()[1].name, u"ЦенаУб"_s);
    QCOMPARE(t->tags()[1].expression, u"Цена"_s);
    QCOMPARE(t->tags()[1].filter, u"Цена > 15"_s);
    QVERIFY(t->tags()[1].descending && t->tags()[1].unique);
    // The unique index stands again (for the rows of its condition).
    c->appendBlank();
    // The price 5 is outside the condition of the tag and so cannot clash; 20 is inside it and
    // already taken by the row that was kept.
    QVERIFY(c->setValue(u"Цена"_s, 5.0));
    QVERIFY(!c->setValue(u"Цена"_s, 20.0));
    QVERIFY(c->errorText().startsWith(u"Значение уникального индекса повторяется ("_s));
    QCOMPARE(ZAP866(), Value(true));
    QCOMPARE(REINDEX866(), Value(true));
    QVERIFY(errors.messages().isEmpty());
}

// Runs without a GUI. The moc output is included below because the class with Q_OBJECT is declared
// in a .cpp file.
QTEST_GUILESS_MAIN(TestRoutines)
#include "tst_routines.moc"
