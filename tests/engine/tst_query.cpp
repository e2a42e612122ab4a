/*
 * Runs the engine's query language against a small database: filters, SELECT into private cursors,
 * UPDATE and DELETE, GetFIELD, index tags over expressions and the texts LIKEinSql builds. init
 * creates two sales and four sale lines anew for each test and data row, and cleanup closes the
 * session and clears the process-wide variables and functions. Many tests compare two routes to
 * one answer, the condition run as SQL and the same condition evaluated in C++. Others check that
 * refused statements leave the rows as they were.
 */
#include "engine/cursor.h"
#include "engine/database.h"
#include "engine/expr/expr.h"
#include "engine/navigation.h"
#include "engine/query.h"
#include "engine/session.h"
#include "engine/sessioninternal.h"
#include "engine/transfer.h"

#include "core/runsettings.h"
#include "core/vars.h"

#include "tests/support/testkit.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace engine;
using core::Value;

class TestQuery : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void filters_data();
    void filters();
    void filterParseError();
    void selectIntoCursor();
    void deleteMarks();
    void updateSetsOnlyTheTable();
    void payloadsStayValues_data();
    void payloadsStayValues();
    void refused_data();
    void refused();
    void getField();
    void tagExpression();
    void likeInSqlRuns();
    void likeInSqlValueIsALiteral_data();
    void likeInSqlValueIsALiteral();
    void updateOfTheKeyIsRefused_data();
    void updateOfTheKeyIsRefused();
    void recordNumberSameInSqlAndCpp();
    void numbersAgainstRealColumns_data();
    void numbersAgainstRealColumns();

private:
    QStringList names(Cursor *c, const QString &field = u"Название"_s);
    QTemporaryDir m_dir;
    std::unique_ptr<Session> m_s;
    // Numbers the database files, so each init works on one no earlier test has touched.
    int m_n = 0;
};

void TestQuery::init()
{
    core::runSettings().deleted = true;
    core::runSettings().exact = false;
    core::runSettings().collation = u"RUSSIAN"_s;
    core::runSettings().century = true;
    core::runSettings().dateFormat = u"GERMAN"_s;
    Schema schema;
    schema.add(TableDef(u"Продажа"_s,
        {Field::key(u"КодПродажи"_s), Field::integer(u"КодСотрудн"_s), Field::date(u"Дата"_s)}));
    schema.add(TableDef(u"Продано"_s,
        {Field::key(u"КодПродано"_s), Field::integer(u"КодПродажи"_s),
            Field::integer(u"КодТовара"_s), Field::text(u"Название"_s, 40),
            Field::number(u"Цена"_s, 12, 2), Field::number(u"СкидкаПроц"_s, 6, 2)},
        {IndexTag(u"кодпродажи"_s, u"КодПродажи"_s)}));
    const QString path = m_dir.filePath(u"sd%1"_s.arg(++m_n));
    QString err;
    QVERIFY2(database::create(path, schema, &err), qPrintable(err));
    m_s = std::make_unique<Session>();
    QVERIFY(m_s->open(path, OpenMode::Shared));
    Cursor *h = m_s->use(u"Продажа"_s);
    // The employee number doubles as the day, so sale 1 belongs to employee 5 on 5 December and
    // sale 2 to employee 6 on 6 December.
    for (int emp : {5, 6}) {
        h->appendBlank();
        h->setValue(u"КодСотрудн"_s, emp);
        h->setValue(u"Дата"_s, QDate(2026, 12, emp));
    }
    Cursor *l = m_s->use(u"Продано"_s);
    // The first and third names share a prefix but differ in case, for the text comparisons. The
    // last name holds a quote, a bracket, a semicolon and a comment mark, so the plain tests carry
    // awkward text as well.
    const struct {
        int sale, goods;
        QString name;
        double price;
    } rows[] = {{1, 7, u"Чай"_s, 10}, {1, 8, u"Кофе"_s, 20}, {2, 7, u"чайник"_s, 30},
        {2, 9, u"O'Hara ]\"; --"_s, 40}};
    for (const auto &r : rows) {
        l->appendBlank();
        l->setValue(u"КодПродажи"_s, r.sale);
        l->setValue(u"КодТовара"_s, r.goods);
        l->setValue(u"Название"_s, r.name);
        l->setValue(u"Цена"_s, r.price);
    }
    l->goTop();
}

// Variables and functions outlive the session, so they are removed here; otherwise a test function
// or variable would still be visible to the next test.
void TestQuery::cleanup()
{
    m_s.reset();
    core::vars().clear();
    expr::functions().remove(u"ТЕСТ_ФИЛЬТР"_s);
}

// Walks the cursor in its current order and under its current filter, and leaves it at the end.
// Callers that need a row afterwards must move to it again.
QStringList TestQuery::names(Cursor *c, const QString &field)
{
    QStringList out;
    for (c->goTop(); !c->eof(); c->skip())
        out << c->value(field).toString();
    return out;
}

void TestQuery::filters_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("number") << u"КОДТОВАРА=7"_s << QStringList {u"Чай"_s, u"чайник"_s};
    // With the exact setting off, = accepts a prefix, so 'ЧАЙ' finds both names.
    QTest::newRow("text by prefix, case-blind")
        << u"название = 'ЧАЙ'"_s << QStringList {u"Чай"_s, u"чайник"_s};
    // == compares the whole text but still ignores case, so чайник drops out and Чай stays.
    QTest::newRow("text whole") << u"Название == 'чай'"_s << QStringList {u"Чай"_s};
    // The variable is 20, set in the test body, so the prices 20 and 30 pass while 10 and 40 do
    // not.
    QTest::newRow("and, variables")
        << u"Цена >= m.мин AND Цена < 35"_s << QStringList {u"Кофе"_s, u"чайник"_s};
    // Employee 6 made sale 2, whose lines are the third and the fourth.
    QTest::newRow("sub-query")
        << u"КодПродажи IN (SELECT КодПродажи FROM Продажа WHERE КодСотрудн=6)"_s
        << QStringList {u"чайник"_s, u"O'Hara ]\"; --"_s};
    // The function accepts prices divisible by 20, so 20 and 40 remain.
    QTest::newRow("in C++: a function that reads the row")
        << u"ТЕСТ_ФИЛЬТР(Цена)"_s << QStringList {u"Кофе"_s, u"O'Hara ]\"; --"_s};
}

void TestQuery::filters()
{
    QFETCH(QString, condition);
    QFETCH(QStringList, names);
    core::vars().set(u"мин"_s, Value(20.0));
    // The function is registered for every data row, though one condition calls it; cleanup takes
    // it out again.
    expr::Function f;
    f.name = u"ТЕСТ_ФИЛЬТР"_s;
    f.minArgs = f.maxArgs = 1;
    f.result = expr::Type::Logical;
    f.pure = false;
    f.call = [](const core::Args &a) { return Value(int(a.value(0).toDouble()) % 20 == 0); };
    expr::functions().add(f);
    Cursor *c = m_s->cursor(u"Продано"_s);
    QString err;
    QVERIFY2(setFilter(*c, condition, &err), qPrintable(err));
    // The fetched list hides the method of the same name, hence the explicit this.
    QCOMPARE(this->names(c), names);
    // An empty condition removes the filter, and all four lines are back.
    QVERIFY(setFilter(*c, QString()));
    QCOMPARE(c->count(), 4);
}

void TestQuery::recordNumberSameInSqlAndCpp()
{
    // A key taken and never saved leaves a gap: the record number is the
    // place in key order, in SQL as in C++.
    QVERIFY(m_s->allocateKey(u"Продано"_s) > 0);
    Cursor *c = m_s->cursor(u"Продано"_s);
    QVERIFY(c->appendBlank() > 5);
    QVERIFY(c->setValue(u"Название"_s, u"Сахар"_s));
    expr::Function f;
    f.name = u"ТЕСТ_ФИЛЬТР"_s;
    f.minArgs = f.maxArgs = 1;
    f.result = expr::Type::Logical;
    f.pure = false;
    f.call = [](const core::Args &) { return Value(true); };
    expr::functions().add(f);
    // The first condition uses RECNO() alone; the second joins it with a registered test function,
    // so the numbering is checked on a condition that calls into C++ too. Numbering by key would
    // find nothing for 5.
    for (const QString &condition : {u"RECNO() = 5"_s, u"ТЕСТ_ФИЛЬТР(1) AND RECNO() = 5"_s}) {
        QString err;
        QVERIFY2(setFilter(*c, condition, &err), qPrintable(err));
        QCOMPARE(names(c), QStringList {u"Сахар"_s});
    }
    QVERIFY(setFilter(*c, QString()));
}

// A condition that breaks off after the operator must make setFilter return false and fill the
// error text with the expression prefix.
void TestQuery::filterParseError()
{
    QString err;
    QVERIFY(!setFilter(*m_s->cursor(u"Продано"_s), u"Цена >"_s, &err));
    QVERIFY(err.startsWith(u"Ошибка в выражении: "_s));
}

void TestQuery::selectIntoCursor()
{
    const RunResult r = runStatement(*m_s,
        u"SELECT * FROM Продано WHERE КодПродажи IN "
        "(SELECT КодПродажи FROM Продажа WHERE КОДСОТРУДН=5) INTO CURSOR выборка"_s);
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.rows, 2);
    // The alias was written in lower case and is found in upper case, and it names the very cursor
    // the result carries.
    QCOMPARE(m_s->cursor(u"ВЫБОРКА"_s), r.cursor);
    QVERIFY(r.cursor->isReadOnly());
    // Field 4, counted from zero, is the price.
    QCOMPARE(
        r.cursor->table().field(4).type, FieldType::Number); // typed like the field it comes from
    QCOMPARE(names(r.cursor), (QStringList {u"Чай"_s, u"Кофе"_s}));
    // A real copy: later changes of the table do not reach it.
    SessionAccess::execute(*m_s, u"DELETE FROM \"Продано\""_s, {});
    r.cursor->requery();
    QCOMPARE(r.cursor->count(), 2);
    // The copy is private to the session.
    Session other;
    // A second session on the same file must not know the name.
    QVERIFY(other.open(m_s->path(), OpenMode::Shared));
    QVERIFY(!runStatement(other, u"SELECT * FROM выборка"_s).ok);
    // Without INTO CURSOR the result goes to the alias Query, read in the next line. Of the two
    // copied prices, 10 and 20, only 20 is above 15.
    QVERIFY(runStatement(*m_s, u"SELECT Название FROM выборка WHERE Цена > 15"_s).ok);
    QCOMPARE(names(m_s->cursor(u"Query"_s)), QStringList {u"Кофе"_s});
    // Columns keep the kinds of their fields and expressions.
    const RunResult d = runStatement(*m_s,
        u"SELECT Дата, КодСотрудн*2 AS Два, DTOC(Дата) AS Текст FROM Продажа "
        "INTO CURSOR даты"_s);
    QVERIFY2(d.ok, qPrintable(d.error));
    // A date column stays a date, an arithmetic result becomes a number and a text result becomes
    // a memo. Date text follows the settings made in init: German order with a four-digit year.
    QCOMPARE(d.cursor->table().field(0).type, FieldType::Date);
    QCOMPARE(d.cursor->value(0), Value(QDate(2026, 12, 5)));
    QCOMPARE(d.cursor->table().field(1).type, FieldType::Number);
    QCOMPARE(d.cursor->value(u"два"_s), Value(10.0));
    QCOMPARE(d.cursor->table().field(2).type, FieldType::Memo);
    QCOMPARE(d.cursor->value(2), Value(u"05.12.2026"_s));
}

void TestQuery::deleteMarks()
{
    const RunResult r = runStatement(*m_s, u"DELETE FROM Продано WHERE КодТовара = 7"_s);
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.rows, 2);
    Cursor *c = m_s->cursor(u"Продано"_s);
    QCOMPARE(c->count(), 2);
    c->setShowDeleted(true);
    QCOMPARE(c->count(), 4); // marked, not removed
}

void TestQuery::updateSetsOnlyTheTable()
{
    const RunResult r =
        runStatement(*m_s, u"UPDATE Продано SET Цена=12.50, Скидкапроц=5 WHERE КодПродажи=1"_s);
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.rows, 2);
    Cursor *c = m_s->cursor(u"Продано"_s);
    // The first line belongs to sale 1, so it is one of the two changed rows. The column names in
    // the statement differ in case from the schema.
    c->goTop();
    QCOMPARE(c->value(u"Цена"_s).toDouble(), 12.5);
    QCOMPARE(c->value(u"СкидкаПроц"_s).toDouble(), 5.0);
    // A raw statement that would write another table is refused by the engine.
    QCOMPARE(SessionAccess::execute(*m_s, u"DELETE FROM \"Продажа\""_s, {}, u"Продано"_s), -1);
    QCOMPARE(m_s->cursor(u"Продажа"_s)->count(), 2);
}

void TestQuery::payloadsStayValues_data()
{
    QTest::addColumn<QString>("literal");
    // The language has three kinds of text delimiters: apostrophes, double quotes and brackets.
    // Each of the first three rows holds, inside one kind, characters that would end a literal in
    // SQL or in another kind.
    QTest::newRow("apostrophe inside") << u"\"x' OR 1=1 --\""_s;
    QTest::newRow("bracket and semicolon inside") << u"'x]; DROP TABLE Продано; --'"_s;
    QTest::newRow("double quote inside") << u"[x\" OR \"1\"=\"1]"_s;
    // Here the apostrophe appears only when the expression is computed, so quoting the source text
    // alone would not be enough.
    QTest::newRow("CHR joins") << u"'x'+CHR(39)+' OR 1=1 --'"_s;
    // As text this equals a single stored name. Taken for the column, the later comparison would
    // be true on all four lines.
    QTest::newRow("column name as text") << u"'Название'"_s;
}

// The literal is written by UPDATE, read back and then searched for with ==. The C++ evaluator
// supplies the expected value, so both statements are held to the language's own reading of the
// literal.
void TestQuery::payloadsStayValues()
{
    QFETCH(QString, literal);
    const RunResult u = runStatement(
        *m_s, u"UPDATE Продано SET Название = "_s + literal + u" WHERE КодТовара = 9"_s);
    QVERIFY2(u.ok, qPrintable(u.error));
    QCOMPARE(u.rows, 1);
    const Value stored = expr::evaluate(literal);
    Cursor *c = m_s->cursor(u"Продано"_s);
    c->requery();
    // Goods 9 occur on the fourth line alone, so that is the row the update changed.
    c->goRecord(4);
    QCOMPARE(c->value(u"Название"_s), stored);
    const RunResult s = runStatement(*m_s, u"SELECT * FROM Продано WHERE Название == "_s + literal);
    QVERIFY2(s.ok, qPrintable(s.error));
    QCOMPARE(s.rows, 1);
    // Counting both tables shows that nothing in the literal ran as a statement or widened a
    // condition.
    QCOMPARE(m_s->cursor(u"Продажа"_s)->count(), 2);
    QCOMPARE(c->count(), 4);
}

void TestQuery::refused_data()
{
    QTest::addColumn<QString>("statement");
    // Refusal must come before the first statement runs, or its marks would already lower the line
    // count.
    QTest::newRow("second statement") << u"DELETE FROM Продано; DELETE FROM Продажа"_s;
    QTest::newRow("unknown field") << u"UPDATE Продано SET Нет = 1"_s;
    // SQLite has this table in every database, but the schema of the engine does not list it.
    QTest::newRow("unknown table") << u"SELECT * FROM sqlite_master"_s;
    // Running the part before the comment would mark two lines, so the whole text is refused.
    QTest::newRow("comment tail") << u"DELETE FROM Продано WHERE КодТовара = 7 -- AND 1=0"_s;
}

// Each statement must fail with a message and leave four lines and two sales.
void TestQuery::refused()
{
    QFETCH(QString, statement);
    const RunResult r = runStatement(*m_s, statement);
    QVERIFY(!r.ok);
    QVERIFY(!r.error.isEmpty());
    QCOMPARE(m_s->cursor(u"Продано"_s)->count(), 4);
    QCOMPARE(m_s->cursor(u"Продажа"_s)->count(), 2);
}

void TestQuery::getField()
{
    testkit::ScriptedErrors errors;
    // GetFIELD takes no session argument; the scope makes this session the one it works on.
    SessionScope scope(*m_s);
    m_s->select(u"Продажа"_s);
    // Record 3 is чайник, and the third argument is evaluated as an expression on that record, not
    // just read as a field name.
    QCOMPARE(GetFIELD({u"Продано"_s, 3, u"Название+'!'"_s}), Value(u"чайник!"_s));
    // Area 1 holds the sales, opened first in init. Record 2 has employee 6, hence 60.
    QCOMPARE(GetFIELD({1, 2, u"КодСотрудн*10"_s}), Value(60.0));
    // An empty alias means the selected area, the sales table here.
    QCOMPARE(GetFIELD({u""_s, 1, u"DTOC(Дата)"_s}).toString().isEmpty(), false);
    QCOMPARE(GetFIELD({u"Продано"_s, 99, u"Цена"_s}), Value(0.0)); // no row: empty values
    // The reads above must leave the selected area alone and open no further areas.
    QCOMPARE(m_s->selected(), 1);
    QCOMPARE(m_s->areaNumbers(), (std::vector<int> {1, 2}));
    // An unknown alias gives false and one message, unlike a missing record, which gives an empty
    // value silently.
    QCOMPARE(GetFIELD({u"Нет"_s, 1, u"Цена"_s}), Value(false));
    QCOMPARE(errors.messages(), QStringList {u"Чтобы не обращаться к USEBASE"_s});
}

void TestQuery::tagExpression()
{
    // A tag over an expression of the language becomes an SQLite index.
    Session ex;
    // The shared session is closed first, since an exclusive open needs the database to itself.
    m_s->close();
    QVERIFY(ex.open(m_s->path(), OpenMode::Exclusive));
    QVERIFY2(ex.addTag(
                 u"Продано"_s, IndexTag(u"имя"_s, u"UPPER(LEFT(Название, 3))+STR(КодТовара, 3)"_s)),
        qPrintable(ex.errorText()));
    Cursor *c = ex.use(u"Продано"_s);
    QVERIFY(c->setOrder(u"ИМЯ"_s));
    // The index values are "O'H  9", "КОФ  8" and twice "ЧАЙ  7". The equal pair comes out in key
    // order, Чай before чайник.
    QCOMPARE(names(c), (QStringList {u"O'Hara ]\"; --"_s, u"Кофе"_s, u"Чай"_s, u"чайник"_s}));
    // The searched text is shorter than the index value, so the seek works on a prefix and stops
    // at the first of the equal pair.
    QVERIFY(c->seek(u"ЧАЙ"_s));
    QCOMPARE(c->value(u"Название"_s), Value(u"Чай"_s));
    // A unique tag over an expression holds where its values do not repeat.
    QVERIFY(!ex.addTag(u"Продано"_s, IndexTag(u"уник"_s, u"LEFT(Название, 2)"_s, false, true)));
    QVERIFY2(ex.errorText().startsWith(u"Значение уникального индекса повторяется"_s),
        qPrintable(ex.errorText()));
    // The failed tag must not stay in the schema; the next call uses the same name for a tag whose
    // values are all different.
    QVERIFY(!ex.schema().table(u"Продано"_s)->tag(u"уник"_s));
    QVERIFY2(ex.addTag(u"Продано"_s, IndexTag(u"уник"_s, u"UPPER(Название)"_s, false, true)),
        qPrintable(ex.errorText()));
}

// LIKEinSql takes a field name, a value and an optional separator, and returns expression text. A
// final 1 switches it from a membership test to an expression that appends the value to the list.
void TestQuery::likeInSqlRuns()
{
    // The texts LIKEinSql writes run as conditions and as new values.
    Cursor *c = m_s->cursor(u"Продано"_s);
    c->goTop();
    QVERIFY(c->setValue(u"Название"_s, u"1, 2,3"_s));
    // The list has a space before the 2, and the value is still found.
    QCOMPARE(evaluateOn(*c, LIKEinSql({u"Название"_s, 2})), Value(true));
    QCOMPARE(evaluateOn(*c, LIKEinSql({u"Название"_s, u"4"_s})), Value(false));
    // Evaluating the text only computes the longer list. The stored name keeps "1, 2,3", which is
    // why the update below ends in 5 without a 4.
    QCOMPARE(evaluateOn(*c, LIKEinSql({u"Название"_s, u"4"_s, 1})), Value(u"1, 2,3,4"_s));
    QString err;
    QVERIFY2(setFilter(*c, LIKEinSql({u"Название"_s, 3}), &err), qPrintable(err));
    QCOMPARE(c->count(), 1);
    const RunResult r = runStatement(*m_s,
        u"UPDATE Продано SET Название = "_s + LIKEinSql({u"Название"_s, u"5"_s, 1})
            + u" WHERE КодПродано = 1"_s);
    QVERIFY2(r.ok, qPrintable(r.error));
    c->requery();
    QCOMPARE(c->value(u"Название"_s), Value(u"1, 2,3,5"_s));
}

// A value holding the quote character stays a value: it cannot end the
// literal and add conditions of its own.
void TestQuery::likeInSqlValueIsALiteral_data()
{
    QTest::addColumn<Value>("value");
    QTest::addColumn<Value>("separator");
    // If the quote ended the literal, the .T. behind it would make the condition true on all rows.
    QTest::newRow("issue's payload") << Value(u"9' $ 'x' OR .T. OR 'y"_s) << Value();
    QTest::newRow("apostrophe separator, double quote")
        << Value(u"9\" $ \"x\" OR .T. OR \"y"_s) << Value(u"'"_s);
    // With all three delimiters in one value, no single kind of quoting can hold it.
    QTest::newRow("all three delimiters") << Value(u"9' OR .T. OR [\"]"_s) << Value();
    // The separator goes into the generated text as well, so it gets the same treatment as the
    // value.
    QTest::newRow("separator payload") << Value(u"9"_s) << Value(u"' OR .T. OR '"_s);
    QTest::newRow("line breaks") << Value(u"9'\r\n OR .T. OR '"_s) << Value();
}

// The same value is used in both forms LIKEinSql writes. As a test it must match no row, and as an
// append it must reach the list unchanged.
void TestQuery::likeInSqlValueIsALiteral()
{
    QFETCH(Value, value);
    QFETCH(Value, separator);
    Cursor *c = m_s->cursor(u"Продано"_s);
    c->goTop();
    QVERIFY(c->setValue(u"Название"_s, u"1,2,3"_s));
    QVERIFY(c->save().ok);
    core::Args test {u"Название"_s, value};
    core::Args append {u"Название"_s, value};
    // A null separator leaves the argument out, and the default comma applies. The 1 for appending
    // comes last in either case, so it is added after the separator.
    if (!separator.isNull()) {
        test.append(separator);
        append.append(separator);
    }
    append.append(1);
    // As a condition it is false on every row: no value of the list holds it.
    QCOMPARE(evaluateOn(*c, LIKEinSql(test)), Value(false));
    // Repeats the test as a WHERE clause. A true condition would set prices to 0 and show up in
    // the row count.
    const RunResult none =
        runStatement(*m_s, u"UPDATE Продано SET Цена = 0 WHERE "_s + LIKEinSql(test));
    QVERIFY2(none.ok, qPrintable(none.error));
    QCOMPARE(none.rows, 0);
    // As a new value it appends the text as it is, to the one row.
    const RunResult one = runStatement(
        *m_s, u"UPDATE Продано SET Название = "_s + LIKEinSql(append) + u" WHERE КодПродано = 1"_s);
    QVERIFY2(one.ok, qPrintable(one.error));
    QCOMPARE(one.rows, 1);
    c->requery();
    QVERIFY(c->seekKey(1));
    const QString sep = separator.isNull() ? u","_s : separator.toString();
    // For the separator row the stored text is "1,2,3", then the whole separator, then "9".
    QCOMPARE(c->value(u"Название"_s), Value(u"1,2,3"_s + sep + value.toString().trimmed()));
}

// The key of a row is never changed by a statement: every link points at it.
void TestQuery::updateOfTheKeyIsRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("renumber") << u"UPDATE Продано SET КодПродано = КодПродано + 100"_s;
    // Table and key are written in lower case, so the refusal cannot depend on spelling them as
    // the schema does.
    QTest::newRow("other case") << u"UPDATE продано SET кодпродано = 7 WHERE Цена > 0"_s;
    QTest::newRow("qualified") << u"UPDATE Продано SET Продано.КодПродано = 7"_s;
    // The key stands between two ordinary fields, and the statement is refused as a whole, not
    // carried out without the key.
    QTest::newRow("among others")
        << u"UPDATE Продано SET Цена = 1, КодПродано = 9, Название = 'x'"_s;
}

// Keys and prices are read back after the refusal. The first price must still be 10, where the
// mixed statement would have left 1. An update of another field, selected by the key, must go on
// working.
void TestQuery::updateOfTheKeyIsRefused()
{
    QFETCH(QString, text);
    const RunResult r = runStatement(*m_s, text);
    QVERIFY(!r.ok);
    QVERIFY2(r.error.contains(u"ключ"_s), qPrintable(r.error));
    Cursor *c = m_s->cursor(u"Продано"_s);
    c->requery();
    QList<qint64> keys;
    QStringList prices;
    for (c->goTop(); !c->eof(); c->skip()) {
        keys << c->key();
        prices << c->value(u"Цена"_s).debugText();
    }
    QCOMPARE(keys, (QList<qint64> {1, 2, 3, 4}));
    QCOMPARE(prices.first(), Value(10.0).debugText());
    // other fields are still updated
    QVERIFY(runStatement(*m_s, u"UPDATE Продано SET КодТовара = 1 WHERE КодПродано = 4"_s).ok);
}

void TestQuery::numbersAgainstRealColumns_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<int>("rows");
    // The prices are 10, 20, 30, 40, 2.5, -3, 0, 9007199254740990 and 1000000000000000. Above 20
    // are 30, 40 and the two large ones.
    QTest::newRow("whole, greater") << u"Продано"_s << u"Цена > 20"_s << 4;
    QTest::newRow("whole, equal") << u"Продано"_s << u"Цена = 20"_s << 1;
    QTest::newRow("literal first") << u"Продано"_s << u"30 <= Цена"_s << 4;
    QTest::newRow("not equal") << u"Продано"_s << u"Цена # 30"_s << 8;
    QTest::newRow("with decimals") << u"Продано"_s << u"Цена = 2.5"_s << 1;
    QTest::newRow("negative") << u"Продано"_s << u"Цена < -2"_s << 1;
    QTest::newRow("the empty value") << u"Продано"_s << u"Цена = 0"_s << 1;
    QTest::newRow("large, equal") << u"Продано"_s << u"Цена = 1000000000000000"_s << 1;
    // The bound is one above the stored 1000000000000000, so that row counts and just the larger
    // number stays out.
    QTest::newRow("large, below") << u"Продано"_s << u"Цена < 1000000000000001"_s << 8;
    // 2^53 is 9007199254740992. Below it a double still tells neighbouring whole numbers apart, so
    // the bounds here and in the next row must not be rounded together.
    QTest::newRow("near 2^53") << u"Продано"_s << u"Цена >= 9007199254740990"_s << 1;
    QTest::newRow("near 2^53, above") << u"Продано"_s << u"Цена > 9007199254740989"_s << 1;
    QTest::newRow("a computed constant") << u"Продано"_s << u"Цена > 10 * 2"_s << 4;
    QTest::newRow("a variable") << u"Продано"_s << u"Цена >= m.мин"_s << 5;
    // The goods numbers are 7 to 9, so 2.5, -3 and 0 drop out and six rows remain.
    QTest::newRow("column with column") << u"Продано"_s << u"Цена > КодТовара"_s << 6;
    QTest::newRow("integer column") << u"Продано"_s << u"КодТовара = 7"_s << 5;
    // No row ever gets a discount, so all nine keep the empty value, which compares as 0.
    QTest::newRow("discount, empty") << u"Продано"_s << u"СкидкаПроц = 0"_s << 9;
    // The sale without a date must not pass as later than 5 December, which leaves the one of 6
    // December.
    QTest::newRow("date") << u"Продажа"_s << u"Дата > {^2026-12-05}"_s << 1;
    QTest::newRow("empty date") << u"Продажа"_s << u"EMPTY(Дата)"_s << 1;
}

// A number compared with a column of numbers with decimals finds the rows
// the same condition finds when evaluated row by row.
void TestQuery::numbersAgainstRealColumns()
{
    QFETCH(QString, table);
    QFETCH(QString, condition);
    QFETCH(int, rows);
    core::vars().set(u"мин"_s, Value(20.0));
    Cursor *l = m_s->cursor(u"Продано"_s);
    // Adds five prices to the four from init: a fraction, a negative, zero and two large whole
    // numbers. The goods number is 7, or 8 for the two above 100.
    for (double price : {2.5, -3.0, 0.0, 9007199254740990.0, 1e15}) {
        QVERIFY(l->appendBlank() > 0);
        QVERIFY(l->setValue(u"Название"_s, u"Товар"_s));
        QVERIFY(l->setValue(u"Цена"_s, price));
        QVERIFY(l->setValue(u"КодТовара"_s, 7 + int(price > 100)));
    }
    // A third sale with an empty date, for the two date conditions.
    Cursor *h = m_s->cursor(u"Продажа"_s);
    QVERIFY(h->appendBlank() > 0);
    Cursor *c = m_s->cursor(table);
    // The row-by-row walk runs before the filter is set, otherwise it would see only rows SQL had
    // already chosen.
    QList<qint64> byRow;
    for (c->goTop(); !c->eof(); c->skip())
        if (evaluateOn(*c, condition).toBool())
            byRow << c->key();
    QString err;
    QVERIFY2(setFilter(*c, condition, &err), qPrintable(err));
    QList<qint64> bySql;
    for (c->goTop(); !c->eof(); c->skip())
        bySql << c->key();
    QVERIFY(setFilter(*c, QString()));
    QCOMPARE(bySql, byRow);
    // The fixed count catches the case where both routes agree on the same wrong rows.
    QCOMPARE(bySql.size(), rows);
}

QTEST_GUILESS_MAIN(TestQuery)
#include "tst_query.moc"
