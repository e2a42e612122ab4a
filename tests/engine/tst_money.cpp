/*
 * Checks that sums of money come out the same from SQL statements, from the C++ evaluator and from
 * the core's number text. Each test makes a new database with one sales table, fills it through
 * raw SQLite or a cursor, and compares the results as two-decimal text, doubles or currency units.
 * The line total is one expression text shared by the C++ evaluation, the SELECT list, the SUM and
 * the filter, so a difference in rounding between them shows up as a failed comparison.
 */
#include "engine/collation.h"
#include "engine/cursor.h"
#include "engine/database.h"
#include "engine/query.h"
#include "engine/session.h"

#include "core/decimal.h"
#include "core/numtext.h"
#include "core/runsettings.h"

#include "tests/support/testkit.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

using namespace Qt::StringLiterals;
using namespace engine;

namespace {

// The columns cover the number kinds under test: a count without decimals, a price and a discount
// with two, and a currency amount that is kept in units.
Schema sales()
{
    Schema s;
    s.add(TableDef(u"Продано"_s,
        {Field::key(u"КодПродано"_s), Field::integer(u"КодСотрудн"_s),
            Field::number(u"КолПартий"_s, 10), Field::number(u"Цена"_s, 12, 2),
            Field::number(u"СкидкаПроц"_s, 6, 2), Field::currency(u"Сумма"_s)}));
    return s;
}

// The sum of a line as the sale's display text and the reports state it.
const QString kLineTotal = u"ROUND(Цена * КолПартий * (100 - СкидкаПроц) / 100, 2)"_s;

// Without a cursor the result is -1, which no expected sum here equals, so a failed statement
// gives a readable mismatch and not a null dereference.
double number(const RunResult &r, const QString &column)
{
    return r.cursor ? r.cursor->value(column).toDouble() : -1;
}

} // namespace

// Amounts in SQL agree kopeck for kopeck with the core's decimal rule.
class TestMoney : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void millionTenths();
    void halfKopecksRoundAlike_data();
    void halfKopecksRoundAlike();
    void storedAsTheDecimalsShow_data();
    void storedAsTheDecimalsShow();
    void currencyCountsInUnits_data();
    void currencyCountsInUnits();

private:
    QString newDb();
    QTemporaryDir m_dir;
    int m_n = 0;
};

// The run settings are shared by the whole process. Qt calls init before each data row too, so no
// row depends on what an earlier one left there.
void TestMoney::init()
{
    core::runSettings().deleted = true;
    core::runSettings().exact = false;
    core::runSettings().collation = u"RUSSIAN"_s;
}

// The counter gives each call its own file in the shared temporary folder, so rows of one test
// never meet in another. A failure ends in qFatal because the QtTest check macros return without a
// value and cannot be used in a function that returns a string.
QString TestMoney::newDb()
{
    const QString path = m_dir.filePath(u"db%1"_s.arg(++m_n));
    QString err;
    if (!database::create(path, sales(), &err))
        qFatal("create failed: %s", qPrintable(err));
    return path;
}

// One million prices of 0.10 must sum to 100000. Adding the double 0.1 that often drifts by about
// 1.3e-6, a relative error near 1.3e-11, while QCOMPARE of doubles tolerates about 1e-12, so plain
// binary summing would fail here.
void TestMoney::millionTenths()
{
    const QString path = newDb();
    {
        sqlite3 *db = nullptr;
        sqlite3_open(path.toUtf8().constData(), &db);
        // SQLite collations belong to one connection, so this raw one is given the engine's before
        // it works on the table.
        registerCollation(db);
        // The rows are generated inside SQLite by one recursive statement, which avoids a million
        // appends through a cursor. i % 3 spreads them over the employees 0, 1 and 2.
        const char *fill = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                           "WHERE i < 1000000) INSERT INTO \"Продано\" "
                           "(\"КодСотрудн\", \"КолПартий\", \"Цена\", \"Сумма\") "
                           "SELECT i % 3, 1, 0.10, 0.10 FROM n";
        QCOMPARE(sqlite3_exec(db, fill, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    Session s;
    QVERIFY(s.open(path, OpenMode::Shared));
    // A statement over the table.
    RunResult r = runStatement(s,
        u"SELECT SUM(Цена) AS Итого, SUM(Цена * КолПартий) AS Выручка, AVG(Цена) AS Средняя, "
        "SUM(Сумма) AS Деньги FROM Продано"_s);
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(number(r, u"Итого"_s), 100000.0);
    QCOMPARE(core::ALLTSTR(r.cursor->value(u"Итого"_s), 2), u"100000.00"_s);
    QCOMPARE(number(r, u"Выручка"_s), 100000.0);
    QCOMPARE(number(r, u"Средняя"_s), 0.1);
    // Currency has 10000 units to one, so 100000 is 1000000000 units. Comparing the integer leaves
    // no room for tolerance.
    QCOMPARE(r.cursor->value(u"Деньги"_s).toCurrency().units, qint64(1000000000));
    // A statement over a private cursor, by groups, as the charts sum.
    r = runStatement(s, u"SELECT КодСотрудн, Цена FROM Продано INTO CURSOR Копия"_s);
    QVERIFY2(r.ok, qPrintable(r.error));
    r = runStatement(s,
        u"SELECT КодСотрудн, SUM(Цена) AS Сумма FROM Копия GROUP BY КодСотрудн "
        "ORDER BY КодСотрудн"_s);
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.rows, 3);
    // Of the numbers 1 to 1000000, 333333 leave remainder 0, 333334 leave 1 and 333333 leave 2. At
    // 0.10 each the groups come to 33333.30, 33333.40 and 33333.30.
    const QStringList expected {u"33333.30"_s, u"33333.40"_s, u"33333.30"_s};
    QStringList sums;
    // Adds the group sums up again in C++, so that summing by parts is held to the same total as
    // the single SUM above.
    core::DecimalSum total;
    for (r.cursor->goTop(); !r.cursor->eof(); r.cursor->skip()) {
        sums << core::ALLTSTR(r.cursor->value(u"Сумма"_s), 2);
        total.add(r.cursor->value(u"Сумма"_s));
    }
    QCOMPARE(sums, expected);
    QCOMPARE(total.value(), 100000.0);
}

void TestMoney::halfKopecksRoundAlike_data()
{
    QTest::addColumn<double>("price");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("discount");
    QTest::addColumn<QString>("total");
    // 2.01 * 50 / 100 is 1.005, a tie that must go up to 1.01 although the nearest double lies
    // just below it.
    QTest::newRow("2.01 at half") << 2.01 << 1 << 50.0 << u"1.01"_s;
    QTest::newRow("0.15 at half") << 0.15 << 1 << 50.0 << u"0.08"_s;
    QTest::newRow("1.15 x 3 at half") << 1.15 << 3 << 50.0 << u"1.73"_s;
    QTest::newRow("10.05 at half") << 10.05 << 1 << 50.0 << u"5.03"_s;
    // 0.29 * 5 * 90 / 100 is 1.305, again a tie, expected as 1.31.
    QTest::newRow("0.29 x 5 at 10%") << 0.29 << 5 << 10.0 << u"1.31"_s;
    QTest::newRow("no discount") << 12.5 << 3 << 0.0 << u"37.50"_s;
    // 2.01 * 49.5 / 100 is 0.99495, under the half, so it shows that rounding does not simply push
    // everything up.
    QTest::newRow("below a half") << 2.01 << 1 << 50.5 << u"0.99"_s;
}

// One sale line is computed by the evaluator, by plain double arithmetic, by a SELECT, by a SUM
// and by a filter. All of them must state the same kopecks.
void TestMoney::halfKopecksRoundAlike()
{
    QFETCH(double, price);
    QFETCH(int, count);
    QFETCH(double, discount);
    QFETCH(QString, total);
    Session s;
    QVERIFY(s.open(newDb(), OpenMode::Shared));
    Cursor *c = s.use(u"Продано"_s);
    c->appendBlank();
    c->setValue(u"Цена"_s, price);
    c->setValue(u"КолПартий"_s, count);
    c->setValue(u"СкидкаПроц"_s, discount);
    // C++: the evaluator and the core's number text ("Итого" of the line).
    const core::Value cpp = evaluateOn(*c, kLineTotal);
    QCOMPARE(core::ALLTSTR(cpp, 2), total);
    QCOMPARE(core::ALLTSTR(price * count * (100 - discount) / 100, 2), total);
    // SQL: the same expression in a statement, in a condition, in a sum.
    const RunResult r = runStatement(s,
        u"SELECT "_s + kLineTotal + u" AS Итог, SUM("_s + kLineTotal
            + u") AS Всего FROM Продано GROUP BY КодСотрудн"_s);
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.cursor->value(u"Итог"_s).toDouble(), cpp.toDouble());
    QCOMPARE(core::ALLTSTR(r.cursor->value(u"Всего"_s), 2), total);
    QString error;
    // The expected text is joined in as a number literal, giving for example "ROUND(...) = 1.01".
    // The row is found only if SQL's rounded result equals that decimal.
    QVERIFY(setFilter(*c, kLineTotal + u" = "_s + total, &error));
    QCOMPARE(c->count(), 1);
}

void TestMoney::storedAsTheDecimalsShow_data()
{
    QTest::addColumn<double>("typed");
    QTest::addColumn<QString>("stored");
    // The double nearest to 2.675 is slightly smaller than 2.675, so rounding the binary value
    // would give 2.67. The expected text follows the decimal digits as typed.
    QTest::newRow("2.675") << 2.675 << u"2.68"_s;
    QTest::newRow("1.005") << 1.005 << u"1.01"_s;
    QTest::newRow("sum of tenths") << 0.1 + 0.2 << u"0.30"_s;
    // -0.125 is exact in binary and a true tie; it goes away from zero, to -0.13.
    QTest::newRow("negative half") << -0.125 << u"-0.13"_s;
}

void TestMoney::storedAsTheDecimalsShow()
{
    QFETCH(double, typed);
    QFETCH(QString, stored);
    Session s;
    QVERIFY(s.open(newDb(), OpenMode::Shared));
    Cursor *c = s.use(u"Продано"_s);
    c->appendBlank();
    QVERIFY(c->setValue(u"Цена"_s, typed));
    QCOMPARE(core::ALLTSTR(typed, 2), stored);
    // Read right after setValue, and again after requery and goTop, so the rounded price must hold
    // in the cursor's row and when the rows are fetched anew.
    QCOMPARE(c->value(u"Цена"_s).toDouble(), stored.toDouble());
    c->requery();
    c->goTop();
    QCOMPARE(c->value(u"Цена"_s).toDouble(), stored.toDouble());
}

void TestMoney::currencyCountsInUnits_data()
{
    QTest::addColumn<QString>("condition");
    // For 0.1 the doubles give 0.1 + 0.1 + 0.1 = 0.30000000000000004, which is not 0.3. The
    // condition can hold only if the amounts are counted in whole units.
    QTest::newRow("sum") << u"Сумма + Сумма + Сумма = 0.3"_s;
    QTest::newRow("difference") << u"Сумма + Сумма + Сумма - Сумма = 0.2"_s;
    QTest::newRow("product") << u"Сумма * Сумма = 0.01"_s;
}

void TestMoney::currencyCountsInUnits()
{
    QFETCH(QString, condition);
    Session s;
    QVERIFY(s.open(newDb(), OpenMode::Shared));
    Cursor *c = s.use(u"Продано"_s);
    // The amounts are 0.15, 0.10 and 0.20. Each condition is true for 0.10 alone: 0.3 as the
    // triple, 0.2 as the double and 0.01 as the square.
    for (const qint64 units : {1500, 1000, 2000}) {
        c->appendBlank();
        c->setValue(u"Сумма"_s, core::Value(core::Currency {units}));
    }
    // The rows the condition holds for in C++ are the rows SQL finds.
    QList<qint64> cpp;
    for (c->goTop(); !c->eof(); c->skip())
        if (evaluateOn(*c, condition).toBool())
            cpp << c->key();
    QString error;
    QVERIFY2(setFilter(*c, condition, &error), qPrintable(error));
    QList<qint64> sql;
    for (c->goTop(); !c->eof(); c->skip())
        sql << c->key();
    QCOMPARE(sql, cpp);
    // Two empty lists would also compare equal, so at least one match is required.
    QVERIFY(!cpp.isEmpty());
}

QTEST_GUILESS_MAIN(TestMoney)
#include "tst_money.moc"
