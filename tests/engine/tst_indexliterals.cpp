/*
 * Feeds index expressions through the engine and checks that their literals survive in SQL or are
 * refused. One test runs the translated text in a bare in-memory SQLite and compares the result
 * with the engine's own evaluator. The other two work on real database files: one expects both a
 * cursor order and a tag to be rejected, the other builds a tag and walks the rows in its order.
 * The run settings are global, so they are set again before each data row.
 */
#include "engine/collation.h"
#include "engine/cursor.h"
#include "engine/expr/expr.h"
#include "engine/expr/sqlvalue.h"
#include "engine/query.h"
#include "engine/session.h"

#include "core/runsettings.h"

#include "tests/support/onetable.h"
#include "tests/support/testkit.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

using namespace Qt::StringLiterals;
using namespace engine;

namespace {

// Shared by the tests that open a database file; literalsAreExact creates a table of the same name
// by hand, with just the name column and the deletion mark.
TableDef vegetables()
{
    return TableDef(
        u"Овощи"_s, {Field::key(u"УН"_s), Field::text(u"Название"_s, 20), Field::date(u"Дата"_s)});
}

} // namespace

// Index expressions hold no parameters: their literals are written into the
// SQL by the translator's index mode, exactly, or refused.
class TestIndexLiterals : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void literalsAreExact_data();
    void literalsAreExact();
    void refusedWhatNoLiteralHolds_data();
    void refusedWhatNoLiteralHolds();
    void ordersShowTheirRows_data();
    void ordersShowTheirRows();

private:
    QTemporaryDir m_dir;
    // Raised before a new path is built, so each data row gets its own file (db1, db2 and so on)
    // in the shared directory.
    int m_n = 0;
};

void TestIndexLiterals::init()
{
    // ordersShowTheirRows changes this setting midway, and a failed check there returns early, so
    // the value can't be relied on from one run to the next.
    core::runSettings().deleted = true;
    core::runSettings().exact = false;
    core::runSettings().collation = u"RUSSIAN"_s;
    core::runSettings().century = true;
}

void TestIndexLiterals::literalsAreExact_data()
{
    QTest::addColumn<QString>("expression");
    QTest::newRow("quote") << u"\"it's\""_s;
    QTest::newRow("comment marks") << u"'a -- b /* c'"_s;
    QTest::newRow("nul") << u"'ab' + CHR(0) + 'c'"_s;
    QTest::newRow("nul first and last") << u"CHR(0) + 'x' + CHR(0)"_s;
    QTest::newRow("fraction") << u"0.1"_s;
    // About 1.5e-300: written with a fixed number of decimals it would turn into zero.
    QTest::newRow("tiny") << u"1.5 / 10^300"_s;
    // Two minus signs side by side start a comment in SQL. For Лук the result is 3 - (-5) = 8.
    QTest::newRow("negative after minus") << u"LEN(Название) - (-5)"_s;
    QTest::newRow("date") << u"{01.12.2026}"_s;
    QTest::newRow("logical") << u".T."_s;
}

void TestIndexLiterals::literalsAreExact()
{
    QFETCH(QString, expression);
    expr::SimpleSchema schema;
    schema.addTable(u"Овощи"_s, {{u"Название"_s, expr::Type::Text}}, u"__del"_s);
    expr::TranslateOptions o;
    o.forIndex = true;
    const expr::Expr e = expr::parse(expression);
    expr::Sql out;
    expr::Diagnostic d;
    QVERIFY2(expr::translate(e, schema, {{u"Овощи"_s, {}}}, &out, &d, o), qPrintable(d.message));
    QVERIFY(out.params.empty());
    // SQLite reads the text up to its end and gives the value back whole.
    sqlite3 *db = nullptr;
    sqlite3_open(":memory:", &db);
    // SQLite looks up collations and functions while preparing a statement, so both registrations
    // must come before the prepare call.
    registerCollation(db);
    expr::registerSqlFunctions(db);
    sqlite3_exec(
        db, "CREATE TABLE \"Овощи\"(\"Название\" TEXT, __del INTEGER)", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "INSERT INTO \"Овощи\" VALUES ('Лук', 0)", nullptr, nullptr, nullptr);
    const QByteArray sql = (u"SELECT "_s + out.text + u" FROM \"Овощи\""_s).toUtf8();
    sqlite3_stmt *st = nullptr;
    const char *tail = nullptr;
    QCOMPARE(sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, &tail), SQLITE_OK);
    QCOMPARE(tail, sql.constData() + sql.size());
    QCOMPARE(sqlite3_step(st), SQLITE_ROW);
    // SQLite has no storage class for dates or logicals, so the translator's result type tells how
    // to read the column. The value is taken before finalize, which frees the column's data.
    const expr::Value got = expr::columnValue(st, 0, out.type);
    sqlite3_finalize(st);
    sqlite3_close(db);
    // Gives the evaluator the same single row that was inserted above; the two must be changed
    // together. An unknown name yields -1.
    struct Row : expr::Scope {
        int find(const QString &, const QString &name) const override
        {
            return name.compare(u"Название"_s, Qt::CaseInsensitive) == 0 ? 0 : -1;
        }
        expr::Value value(int) const override { return u"Лук"_s; }
    } row;
    const expr::Value expected = expr::evaluate(e, &row);
    QCOMPARE(got.debugText(), expected.debugText());
    // The text with a NUL in the middle must come back with 4 characters, not the 2 before the
    // NUL.
    if (expected.isText())
        QCOMPARE(got.toString().size(), expected.toString().size());
}

void TestIndexLiterals::refusedWhatNoLiteralHolds_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("message");
    // 10^400 is beyond the largest double, about 1.8e308, so it overflows to infinity.
    QTest::newRow("infinity") << u"LEN(Название) + 10^400"_s << u"не допускается в индексе"_s;
    QTest::newRow("record number")
        << u"STR(RECNO())"_s << u"функция RECNO не допускается в индексе"_s;
    // The clock's answer changes from day to day, so keys stored in an index would go stale.
    QTest::newRow("clock") << u"DTOS(DATE())"_s << u"функция DATE не допускается в индексе"_s;
}

void TestIndexLiterals::refusedWhatNoLiteralHolds()
{
    QFETCH(QString, expression);
    QFETCH(QString, message);
    Session s;
    Cursor *c = testkit::openOneTable(s, m_dir.filePath(u"db%1"_s.arg(++m_n)), vegetables());
    QVERIFY(c);
    QVERIFY(!c->setOrderExpression(u"x"_s, expression));
    s.close();
    Session ex;
    // m_n isn't raised here: this reopens the database just closed.
    QVERIFY(ex.open(m_dir.filePath(u"db%1"_s.arg(m_n)), OpenMode::Exclusive));
    QVERIFY(!ex.addTag(u"Овощи"_s, IndexTag(u"x"_s, expression)));
    QVERIFY2(ex.errorText().startsWith(u"Неверное выражение индекса "_s + expression),
        qPrintable(ex.errorText()));
    QVERIFY2(ex.errorText().contains(message), qPrintable(ex.errorText()));
}

void TestIndexLiterals::ordersShowTheirRows_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("expected");
    const QStringList all {u"Капуста"_s, u"Лук"_s, u"Морковь"_s, u"Свёкла"_s};
    // Each key starts with the same character, so the names alone decide the order; keys cut at
    // the NUL would all be equal.
    QTest::newRow("nul before the name") << u"CHR(0) + Название"_s << QString() << all;
    // True for each name: the first NUL follows the text, at position 4 or later for Лук.
    QTest::newRow("nul in the condition")
        << u"Название"_s << u"AT(CHR(0), Название + CHR(0)) > 1"_s << all;
    QTest::newRow("marked rows left out")
        << u"Название"_s << u"NOT DELETED()"_s << QStringList {u"Капуста"_s, u"Лук"_s, u"Свёкла"_s};
    // Five days are added to each date, giving keys 20260106, 20260206, 20260306 and 20260406.
    QTest::newRow("negative number after minus")
        << u"DTOS(Дата - (-5))"_s << QString()
        << QStringList {u"Свёкла"_s, u"Лук"_s, u"Морковь"_s, u"Капуста"_s};
}

void TestIndexLiterals::ordersShowTheirRows()
{
    QFETCH(QString, expression);
    QFETCH(QString, filter);
    QFETCH(QStringList, expected);
    const QString path = m_dir.filePath(u"db%1"_s.arg(++m_n));
    core::runSettings().deleted = false;
    {
        Session s;
        Cursor *c = testkit::openOneTable(s, path, vegetables());
        QVERIFY(c);
        // Entry order, name order and date order all differ, so rows left unsorted can't pass.
        const QStringList names {u"Морковь"_s, u"Капуста"_s, u"Свёкла"_s, u"Лук"_s};
        const QList<QDate> dates {
            QDate(2026, 3, 1), QDate(2026, 4, 1), QDate(2026, 1, 1), QDate(2026, 2, 1)};
        for (int i = 0; i < names.size(); ++i) {
            c->appendBlank();
            c->setValue(u"Название"_s, names[i]);
            c->setValue(u"Дата"_s, core::Value(core::Date {dates[i]}));
        }
        c->goTop();
        QVERIFY(c->markDeleted()); // Морковь
    }
    core::runSettings().deleted = true;
    Session ex;
    QVERIFY(ex.open(path, OpenMode::Exclusive));
    testkit::ScriptedErrors errors;
    QVERIFY2(ex.addTag(u"Овощи"_s, IndexTag(u"t"_s, expression, false, false, filter)),
        qPrintable(ex.errorText()));
    Cursor *c = ex.use(u"Овощи"_s);
    // Marked rows are shown, so Морковь has to appear unless the tag's own condition drops it.
    c->setShowDeleted(true);
    QVERIFY(c->setOrder(u"t"_s));
    QStringList seen;
    for (c->goTop(); !c->eof(); c->skip())
        seen << c->value(u"Название"_s).toString().trimmed();
    QCOMPARE(seen, expected);
    QVERIFY(!c->isFailed());
    // An order expression is given without a condition, so only the unfiltered cases can be
    // repeated this way.
    if (filter.isEmpty()) {
        // The same order by the expression itself.
        QVERIFY(c->setOrderExpression(u"e"_s, expression));
        seen.clear();
        for (c->goTop(); !c->eof(); c->skip())
            seen << c->value(u"Название"_s).toString().trimmed();
        QCOMPARE(seen, expected);
    }
    QCOMPARE(errors.count(), 0);
}

QTEST_GUILESS_MAIN(TestIndexLiterals)
#include "tst_indexliterals.moc"
