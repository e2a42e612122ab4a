/*
 * Translates expressions and whole statements to SQL, runs them on an in-memory SQLite database
 * and compares the outcome with the C++ evaluator or with known rows. A text becomes an SQL text
 * and a list of parameters, prepare binds the two together, and columnValue turns a result column
 * back into a Value. The database tables and the schema given to the translator are set up side by
 * side for each test row and must describe the same columns. Statements have to be finalized
 * before the connection is closed.
 */
#include "engine/expr/expr.h"
#include "engine/expr/sqlvalue.h"
#include "engine/expr/statement.h"

#include "core/clock.h"
#include "core/runsettings.h"
#include "engine/collation.h"
#include "tests/support/settings.h"
#include "tests/support/testkit.h"

#include <QScopeGuard>
#include <QTest>

#include <sqlite3.h>

using namespace Qt::StringLiterals;
using engine::expr::Column;
using engine::expr::Type;
using engine::expr::Value;

namespace {

// A row read from the fixture table.
class RowScope : public engine::expr::Scope
{
public:
    // Runs parallel to values: find returns an index into this list, and value uses it on the
    // other.
    QList<Column> columns;
    std::vector<Value> values;
    double rec = 0;
    // The deletion mark of the row, which DELETED() reports.
    bool mark = false;

    // Accepts the bare name or the alias Товары in any case, so that one expression finds the same
    // field here as in the translated SQL. Returns -1 for anything else.
    int find(const QString &alias, const QString &name) const override
    {
        if (!alias.isEmpty() && engine::foldRussian(alias) != engine::foldRussian(u"Товары"_s))
            return -1;
        for (int i = 0; i < columns.size(); ++i)
            if (engine::foldRussian(columns[i].name) == engine::foldRussian(name))
                return i;
        return -1;
    }
    Value value(int slot) const override { return values[std::size_t(slot)]; }
    double recno(const QString &) const override { return rec; }
    bool deleted(const QString &) const override { return mark; }
};

// The quoted literal of a text, as the system writes one into conditions.
QString literalOf(const QString &text)
{
    // Opening and closing signs are kept apart because brackets differ. The joins below use close
    // to leave the literal and open to enter it again.
    QString open = u"'"_s, close = u"'"_s;
    QString body = text;
    // The delimiter is picked so that it does not occur in the text: it's becomes [it's].
    if (text.contains(u'\'')) {
        if (!text.contains(u'[') && !text.contains(u']')) {
            open = u"["_s;
            close = u"]"_s;
        } else {
            // With both an apostrophe and a bracket in the text only double quotes are left. Those
            // inside the text are joined in by code, so a"b turns into "a"+CHR(34)+"b".
            open = close = u"\""_s;
            body.replace(u"\""_s, u"\"+CHR(34)+\""_s);
        }
    }
    // The pair goes first. If the lone CR were replaced before it, the LF would stay behind inside
    // the literal. Here a, CR, LF, b gives 'a'+CHR(13)+CHR(10)+'b'.
    body.replace(u"\r\n"_s, close + u"+CHR(13)+CHR(10)+"_s + open);
    body.replace(u"\r"_s, close + u"+CHR(13)+"_s + open);
    body.replace(u"\t"_s, close + u"+CHR(9)+"_s + open);
    return open + body + close;
}

} // namespace

class TestExprSql : public QObject
{
    Q_OBJECT

    sqlite3 *m_db = nullptr;
    // What the translator may refer to. A column or table that exists in SQLite but was not added
    // here is refused, as the tests for _deleted, rowid and sqlite_master show.
    engine::expr::SimpleSchema m_schema;
    // The fields of Товары in the order of its CREATE TABLE, because rows() matches them to the
    // result columns by position.
    QList<Column> m_goods;

    // QFAIL returns from this helper only: the test is marked as failed, but the caller carries on
    // with its next line.
    void exec(const QString &sql)
    {
        char *err = nullptr;
        const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &err);
        if (rc != SQLITE_OK)
            QFAIL(qPrintable(QString::fromUtf8(err)));
    }

    // Prepares and binds; the caller finalizes.
    sqlite3_stmt *prepare(const QString &sql, const std::vector<Value> &params)
    {
        sqlite3_stmt *st = nullptr;
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &st, nullptr)
            != SQLITE_OK) {
            qWarning("%s: %s", utf8.constData(), sqlite3_errmsg(m_db));
            return nullptr;
        }
        // The caller gets null on a failed bind and has nothing to finalize, so the statement is
        // released here, after its error text has been read.
        if (engine::expr::bindAll(st, params) != SQLITE_OK) {
            qWarning("bind failed: %s", sqlite3_errmsg(m_db));
            sqlite3_finalize(st);
            return nullptr;
        }
        return st;
    }

    // Returns -1 when the query fails or has no row, which no real count can equal.
    int count(const QString &sql)
    {
        sqlite3_stmt *st = prepare(sql, {});
        int n = -1;
        if (st && sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int(st, 0);
        // Finalizing a null statement does nothing in SQLite, so the failure path needs no branch
        // of its own.
        sqlite3_finalize(st);
        return n;
    }

    QString textAt(const QString &sql)
    {
        sqlite3_stmt *st = prepare(sql, {});
        QString s;
        if (st && sqlite3_step(st) == SQLITE_ROW)
            s = engine::expr::columnValue(st, 0, Type::Text).toString();
        sqlite3_finalize(st);
        return s;
    }

    // Loads the table, marked rows included, through the same columnValue that reads the
    // translated expressions, so both sides start from equal values.
    std::vector<RowScope> rows()
    {
        std::vector<RowScope> out;
        // The record number and the mark come first, which puts the fields of * at column 2 and
        // up. УН is an INTEGER PRIMARY KEY and therefore the rowid itself.
        sqlite3_stmt *st =
            prepare(u"SELECT rowid, _deleted, * FROM \"Товары\" ORDER BY rowid"_s, {});
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            RowScope r;
            r.columns = m_goods;
            r.rec = sqlite3_column_double(st, 0);
            r.mark = sqlite3_column_int(st, 1) != 0;
            // Наименование is field 1 and is read from column 3. The loop ends before the _deleted
            // column that * brings along last.
            for (int i = 0; i < m_goods.size(); ++i)
                r.values.push_back(engine::expr::columnValue(st, i + 2, m_goods[i].type));
            out.push_back(std::move(r));
        }
        sqlite3_finalize(st);
        return out;
    }

    // Runs a statement; false with the engine's message on failure.
    bool run(const engine::expr::Statement &st, QString *error = nullptr)
    {
        sqlite3_stmt *s = prepare(st.sql, st.params);
        if (!s)
            return false;
        int rc;
        // The rows themselves are not needed, but stepping must go on to the end: only SQLITE_DONE
        // tells that the statement ran completely.
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) { }
        // The message is read before finalizing, since it belongs to the connection and later
        // calls may replace it. A failed prepare returns earlier and leaves error untouched.
        if (rc != SQLITE_DONE && error)
            *error = QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_finalize(s);
        return rc == SQLITE_DONE;
    }

    // A refused text only warns here, and the caller gets the Statement as the translator left it.
    engine::expr::Statement statement(const QString &text)
    {
        engine::expr::Statement st;
        engine::expr::Diagnostic d;
        if (!engine::expr::translateStatement(text, m_schema, &st, &d))
            qWarning("%s", qPrintable(d.message));
        return st;
    }

private slots:
    void initTestCase() { testkit::useProgramSettings(); }

    // Runs before each slot and again for each data row, so a row that changes or marks records
    // does not affect the next one.
    void init()
    {
        QCOMPARE(sqlite3_open(":memory:", &m_db), SQLITE_OK);
        // Collations and functions belong to a connection, so they are registered for each new
        // database, and before the table definition that names RUSSIAN.
        engine::registerCollation(m_db);
        engine::expr::registerSqlFunctions(m_db);
        exec(u"CREATE TABLE \"Товары\" (\"УН\" INTEGER PRIMARY KEY, \"Наименование\" TEXT COLLATE "
             u"RUSSIAN,"
             " \"Цена\" REAL, \"Дата\" TEXT, \"Флаг\" INTEGER, \"Примечание\" TEXT, \"КодКатегор\" "
             "INTEGER,"
             " _deleted INTEGER NOT NULL DEFAULT 0)"_s);
        // The rows cover the awkward cases: trailing blanks and an empty date in 2, a null flag in
        // 3, null price and date plus all quote signs in 4. Row 5 is marked as deleted and holds
        // the name of a column as its text.
        exec(u"INSERT INTO \"Товары\" VALUES"
             " (1, 'Иванов', 12.5, '2026-12-01', 1, 'первый', 1, 0),"
             " (2, 'иванова  ', 0, '', 0, NULL, 2, 0),"
             " (3, 'Ёлка', 100, '2024-01-15', NULL, '', 1, 0),"
             " (4, 'ПЕТРОВ', NULL, NULL, 1, 'it''s [x] \"q\"', 3, 0),"
             " (5, 'abc', -3, '2026-12-20', 0, 'КодКатегор', 2, 1)"_s);
        exec(u"CREATE TABLE \"Категория\" (\"УН\" INTEGER PRIMARY KEY, \"Название\" TEXT,"
             " _deleted INTEGER NOT NULL DEFAULT 0)"_s);
        // Categories 1 and 3 both begin with "фр", but 3 is marked, so a filter on the mark
        // changes what a prefix search finds.
        exec(
            u"INSERT INTO \"Категория\" VALUES (1, 'Фрукты', 0), (2, 'Овощи', 0), (3, 'фрукты сушёные', 1)"_s);
        exec(u"CREATE TABLE \"Продажа\" (\"КодПродажи\" INTEGER PRIMARY KEY, \"КодСотрудн\" "
             u"INTEGER, \"Дата\" TEXT,"
             " _deleted INTEGER NOT NULL DEFAULT 0)"_s);
        exec(
            u"INSERT INTO \"Продажа\" VALUES (1, 5, '2026-12-01', 0), (2, 6, '2026-12-02', 0), (3, 5, '2026-12-03', 0)"_s);
        exec(u"CREATE TABLE \"Продано\" (\"КодПродано\" INTEGER PRIMARY KEY, \"КодПродажи\" "
             u"INTEGER, \"КодТовара\" INTEGER,"
             " \"Цена\" REAL, _deleted INTEGER NOT NULL DEFAULT 0)"_s);
        exec(
            u"INSERT INTO \"Продано\" VALUES (1, 1, 7, 10, 0), (2, 1, 8, 11, 0), (3, 2, 7, 12, 0), (4, 3, 7, 13, 0)"_s);

        // _deleted is left out on purpose of the field list, so expressions cannot name it. Dates
        // and logicals are declared here, as SQLite stores them as plain text and integers.
        m_goods = {{u"УН"_s, Type::Number}, {u"Наименование"_s, Type::Text},
            {u"Цена"_s, Type::Number}, {u"Дата"_s, Type::Date}, {u"Флаг"_s, Type::Logical},
            {u"Примечание"_s, Type::Text}, {u"КодКатегор"_s, Type::Number}};
        // Started afresh, since init runs many times on the same object and would otherwise add
        // the tables again and again.
        m_schema = engine::expr::SimpleSchema();
        m_schema.addTable(u"Товары"_s, m_goods);
        m_schema.addTable(u"Категория"_s, {{u"УН"_s, Type::Number}, {u"Название"_s, Type::Text}});
        m_schema.addTable(u"Продажа"_s,
            {{u"КодПродажи"_s, Type::Number}, {u"КодСотрудн"_s, Type::Number},
                {u"Дата"_s, Type::Date}});
        m_schema.addTable(u"Продано"_s,
            {{u"КодПродано"_s, Type::Number}, {u"КодПродажи"_s, Type::Number},
                {u"КодТовара"_s, Type::Number}, {u"Цена"_s, Type::Number}});
    }

    // Runs after failed rows too. sqlite3_close refuses a connection that still has open
    // statements, so the tests finalize theirs first.
    void cleanup()
    {
        sqlite3_close(m_db);
        m_db = nullptr;
    }

    // Every expression gives the same value in SQL as in C++, row by row.
    void sameAsCpp_data()
    {
        // The text is both input and row name. The other two columns are the settings under which
        // it is translated and evaluated.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("exact");
        QTest::addColumn<QString>("collation");
        const char16_t *cases[] = {
            u"Наименование = 'ив'",
            u"Наименование = 'ИВАНОВА'",
            u"Наименование == 'Иванов'",
            u"Наименование == 'ИВАНОВА  '",
            u"Наименование # 'Ив'",
            u"Наименование < 'П'",
            u"Наименование >= 'ё'",
            u"Наименование = 'ёЛ'",
            u"'ван' $ Наименование",
            u"Наименование LIKE 'ив%'",
            u"UPPER(Наименование)",
            u"ALLTRIM(Наименование) + '!'",
            u"LEFT(Наименование, 2) + SUBSTR(Наименование, 3, 1)",
            u"LEN(Наименование)",
            u"Наименование - '*'",
            u"Цена * 2 + 1",
            u"Цена / 4",
            u"Цена % 7",
            u"-Цена ^ 2",
            u"Цена > 10 AND Флаг",
            u"NOT Флаг OR Цена = 0",
            u"Флаг OR .NULL.",
            u"Дата >= CTOD('01.12.2026')",
            u"Дата + 30",
            u"Дата - {01.01.2024}",
            u"Дата - 1 < {01.12.2026}",
            u"EMPTY(Дата)",
            u"EMPTY(Примечание)",
            u"EMPTY(Цена)",
            u"ISNULL(Цена)",
            u"NVL(Цена, -1)",
            u"INLIST(КодКатегор, 1, 3)",
            u"INLIST(Наименование, 'Пет', 'ёл')",
            u"КодКатегор IN (2, 3)",
            u"BETWEEN(Цена, 0, 50)",
            u"Цена BETWEEN 0 AND 50",
            u"BETWEEN(Дата, {01.01.2024}, {31.12.2024})",
            u"IIF(Флаг, Наименование, 'нет')",
            u"DTOC(Дата)",
            u"YEAR(Дата)",
            u"STR(Цена, 8, 2)",
            u"Примечание = 'it'",
            u"Примечание IS NULL",
            u"Цена = .NULL.",
            u"Наименование + .NULL.",
            u"RECNO() > 2",
            u"DELETED()",
            u"BITAND(КодКатегор, 1) = 1",
            u"BITXOR(КодКатегор, 3)",
            u"MAX(Цена, 10)",
            u"товары.цена + ТОВАРЫ->КОДКАТЕГОР",
            u"TTOC(DTOT(Дата))",
            u"',1,' $ ',' + CHRTRAN(Примечание + STR(КодКатегор, 1), ' ', '') + ','",
            u"ALLTRIM(NVL(Примечание, '')) + IIF(EMPTY(NVL(Примечание, '')), '', ',') + '7'",
        };
        for (const char16_t *c : cases)
            QTest::newRow(QString::fromUtf16(c).toUtf8().constData())
                << QString::fromUtf16(c) << false << u"RUSSIAN"_s;
        // text comparison under SET EXACT and the machine collation
        const char16_t *texts[] = {
            u"Наименование = 'ив'",
            u"Наименование = 'Иванов'",
            u"Наименование = 'ИВАНОВА'",
            u"Наименование # 'Ив'",
            u"Наименование == 'иванова  '",
            u"Наименование < 'П'",
            u"Наименование LIKE 'ив%'",
            u"INLIST(Наименование, 'иванов', 'abc')",
        };
        // Each text runs twice: with SET EXACT on under RUSSIAN, and with it off under MACHINE.
        // The prefix keeps the row names apart from each other and from the plain ones above.
        for (const char16_t *c : texts) {
            const QString t = QString::fromUtf16(c);
            QTest::newRow(("exact: " + t.toUtf8()).constData()) << t << true << u"RUSSIAN"_s;
            QTest::newRow(("machine: " + t.toUtf8()).constData()) << t << false << u"MACHINE"_s;
        }
    }

    // One parsed expression feeds both the translator and the evaluator, so a difference between
    // the two results cannot come from parsing.
    void sameAsCpp()
    {
        QFETCH(QString, text);
        QFETCH(bool, exact);
        QFETCH(QString, collation);
        // Set before translating, since the comparison rules have to be in force for the SQL as
        // well as for the evaluation.
        core::runSettings().exact = exact;
        core::runSettings().collation = collation;
        // QVERIFY and QCOMPARE return from the slot on failure. The guard restores the settings on
        // that path as well.
        const auto restore = qScopeGuard([] {
            core::runSettings().exact = false;
            core::runSettings().collation = u"RUSSIAN"_s;
        });
        const engine::expr::Expr e = engine::expr::parse(text);
        QVERIFY(e.isValid());
        engine::expr::Sql sql;
        engine::expr::Diagnostic d;
        QVERIFY2(engine::expr::translate(e, m_schema, {{u"Товары"_s, QString()}}, &sql, &d),
            qPrintable(d.message));
        // The same ordering as in rows(), so each step of the statement lines up with the next
        // element of data.
        sqlite3_stmt *st =
            prepare(u"SELECT "_s + sql.text + u" FROM \"Товары\" ORDER BY rowid"_s, sql.params);
        QVERIFY(st);
        std::vector<RowScope> data = rows();
        testkit::ScriptedErrors errors;
        int cppTrue = 0;
        for (const RowScope &row : data) {
            QCOMPARE(sqlite3_step(st), SQLITE_ROW);
            // SQLite has no date or logical type, so the type the translator worked out decides
            // how the column is read: 1 may be a number or true.
            const Value fromSql = engine::expr::columnValue(st, 0, sql.type);
            engine::expr::Evaluator ev(e, &row);
            const Value fromCpp = ev.value();
            // The text form also makes null comparable with null, and the message shows both
            // values and the SQL.
            QVERIFY2(fromSql.debugText() == fromCpp.debugText(),
                qPrintable(u"row "_s + QString::number(row.rec) + u": SQL "_s + fromSql.debugText()
                    + u", C++ "_s + fromCpp.debugText() + u"; "_s + sql.text));
            // Null is not counted, just as WHERE drops it. For "Флаг OR .NULL." rows 1 and 4 are
            // true and the other three null, so both counts are 2.
            cppTrue += fromCpp.isLogical() && fromCpp.toBool() ? 1 : 0;
        }
        sqlite3_finalize(st);
        QCOMPARE(errors.messages(), QStringList());
        // A logical expression must also work as a condition. This catches SQL that gives the
        // right column value but selects different rows.
        if (sql.type == Type::Logical) {
            sqlite3_stmt *c =
                prepare(u"SELECT count(*) FROM \"Товары\" WHERE "_s + sql.text, sql.params);
            QVERIFY(c);
            QCOMPARE(sqlite3_step(c), SQLITE_ROW);
            QCOMPARE(sqlite3_column_int(c, 0), cppTrue);
            sqlite3_finalize(c);
        }
    }

    void literalsAreBound()
    {
        const engine::expr::Expr e =
            engine::expr::parse(u"Наименование = 'Ив' AND Цена > 12.5 AND Дата >= {01.12.2026}"_s);
        engine::expr::Sql sql;
        // The table is given in lower case and still found; the SQL then uses the schema's
        // spelling.
        QVERIFY(engine::expr::translate(e, m_schema, {{u"товары"_s, QString()}}, &sql, nullptr));
        // Text equality turns into a function call because it compares by prefix, while numbers
        // keep the plain operator. Dates are stored as yyyy-mm-dd, where byte order is date order,
        // hence BINARY.
        QCOMPARE(sql.text,
            u"((fw_eqp_r(\"Товары\".\"Наименование\", ?1) AND (\"Товары\".\"Цена\" > ?2))"
            " AND (\"Товары\".\"Дата\" >= ?3 COLLATE BINARY))"_s);
        QCOMPARE(sql.params.size(), std::size_t(3));
        QCOMPARE(sql.params[0].toString(), u"Ив"_s);
        QCOMPARE(sql.params[2].toDate(), QDate(2026, 12, 1));
    }

    // Index expressions hold no parameters: literals are written in, safely.
    void indexExpression()
    {
        engine::expr::TranslateOptions o;
        // Makes the translator write constants into the text and leave out the table name in front
        // of columns.
        o.forIndex = true;
        engine::expr::Sql sql;
        engine::expr::Diagnostic d;
        const engine::expr::Expr e =
            engine::expr::parse(u"UPPER(LEFT(Наименование, 3)) + DTOS(Дата) + \"it's\""_s);
        QVERIFY2(engine::expr::translate(e, m_schema, {{u"Товары"_s, QString()}}, &sql, &d, o),
            qPrintable(d.message));
        // SQLite rejects both parameters and table-qualified columns in an index expression, so
        // neither may appear.
        QVERIFY(sql.params.empty());
        QVERIFY(!sql.text.contains(u'?'));
        QVERIFY(!sql.text.contains(u"\"Товары\"."_s));
        // SQLite accepts only deterministic functions here, so this also checks how the engine's
        // functions were registered. The five existing rows are computed at once.
        exec(u"CREATE INDEX t_expr ON \"Товары\" ("_s + sql.text + u")"_s);
        sqlite3_stmt *st =
            prepare(u"SELECT "_s + sql.text + u" FROM \"Товары\" ORDER BY rowid"_s, {});
        QVERIFY(st);
        for (const RowScope &row : rows()) {
            QCOMPARE(sqlite3_step(st), SQLITE_ROW);
            engine::expr::Evaluator ev(e, &row);
            QCOMPARE(
                engine::expr::columnValue(st, 0, sql.type).debugText(), ev.value().debugText());
        }
        sqlite3_finalize(st);

        // DATE() changes from day to day, so entries stored in an index would go stale. Position 8
        // is where the function name starts.
        QVERIFY(!engine::expr::translate(engine::expr::parse(u"Дата < DATE()"_s), m_schema,
            {{u"Товары"_s, QString()}}, &sql, &d, o));
        QCOMPARE(
            d.message, u"Ошибка в выражении: функция DATE не допускается в индексе (позиция 8)"_s);
    }

    void subqueryInCondition()
    {
        engine::expr::TranslateOptions o;
        // Adds the filter on the deletion mark inside the sub-query too, which is what this test
        // is about.
        o.hideDeleted = true;
        engine::expr::Sql sql;
        engine::expr::Diagnostic d;
        QVERIFY2(engine::expr::translate(
                     engine::expr::parse(
                         u"КодКатегор IN (SELECT УН FROM Категория WHERE Название = 'фр')"_s),
                     m_schema, {{u"Товары"_s, QString()}}, &sql, &d, o),
            qPrintable(d.message));
        // category 3 "фрукты сушёные" is marked deleted
        sqlite3_stmt *st = prepare(
            u"SELECT \"УН\" FROM \"Товары\" WHERE "_s + sql.text + u" ORDER BY 1"_s, sql.params);
        QVERIFY(st);
        QList<int> keys;
        while (sqlite3_step(st) == SQLITE_ROW)
            keys << sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        // Of the two categories beginning with "фр" only 1 is unmarked, and it holds goods 1 and
        // 3. Without the filter goods 4 of category 3 would appear as well.
        QCOMPARE(keys, (QList<int> {1, 3}));
        // the C++ evaluator refuses sub-queries with a message
        testkit::ScriptedErrors errors;
        // An expression evaluated on its own has no database to ask, so the result is null with a
        // message.
        QVERIFY(engine::expr::evaluate(u"1 IN (SELECT УН FROM Категория)"_s).isNull());
        QCOMPARE(errors.messages(),
            QStringList {
                u"Ошибка в выражении: подзапрос вычисляется только в команде SELECT, UPDATE или DELETE"_s});
    }

    void namesAreChecked_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown column")
            << u"Нет = 1"_s << u"Ошибка в выражении: неизвестное имя Нет (позиция 1)"_s;
        // sqlite_master exists in each SQLite database. The refusal therefore has to come from the
        // schema before SQLite sees the text.
        QTest::newRow("other table")
            << u"sqlite_master.name = 'x'"_s
            << u"Ошибка в выражении: неизвестная таблица sqlite_master (позиция 1)"_s;
        // SQLite would accept rowid on this table, but it is not among the declared fields.
        QTest::newRow("rowid is no column")
            << u"rowid = 1"_s << u"Ошибка в выражении: неизвестное имя rowid (позиция 1)"_s;
        // Types are checked while translating. The position is that of the operator: twelve
        // letters and a blank come before it.
        QTest::newRow("types")
            << u"Наименование = 1"_s
            << u"Ошибка в выражении: операция = не применима к типам текстовый и числовой (позиция 14)"_s;
        QTest::newRow("impure function")
            << u"ТестНечистая() = 'a'"_s
            << u"Ошибка в выражении: функция ТестНечистая не переводится в SQL (позиция 1)"_s;
    }

    // The function is registered for each row, although one row uses it, and removed at the end so
    // that other slots do not see it.
    void namesAreChecked()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        engine::expr::Function f;
        f.name = u"ТестНечистая"_s;
        f.result = Type::Text;
        // Marks the function as one whose result may not be put into SQL. The text still parses,
        // and it is the translator that refuses it.
        f.pure = false;
        f.call = [](const core::Args &) { return Value(u"a"_s); };
        engine::expr::functions().add(f);
        engine::expr::Sql sql;
        engine::expr::Diagnostic d;
        QVERIFY(!engine::expr::translate(
            engine::expr::parse(text), m_schema, {{u"Товары"_s, QString()}}, &sql, &d));
        QCOMPARE(d.message, message);
        engine::expr::functions().remove(f.name);
    }

    void variablesAreBound()
    {
        RowScope vars;
        vars.columns = {{u"лимит"_s, Type::Number}};
        vars.values = {Value(50.0)};
        // A scope with a single variable whose value would end a literal and start another command
        // if it were pasted into the SQL.
        class Vars : public engine::expr::Scope
        {
        public:
            int find(const QString &, const QString &name) const override
            {
                // Folding gives capitals, so the name it is compared with must be written in
                // capitals too.
                return engine::foldRussian(name) == u"ЛИМИТ" ? 0 : -1;
            }
            Value value(int) const override { return Value(u"'); DROP TABLE x; --"_s); }
        } textVar;
        engine::expr::Sql sql;
        engine::expr::TranslateOptions o;
        // Names that are no column of the table are looked up here. The scope is passed by address
        // and must outlive the translation.
        o.variables = &textVar;
        QVERIFY(engine::expr::translate(engine::expr::parse(u"Примечание = ЛИМИТ"_s), m_schema,
            {{u"Товары"_s, QString()}}, &sql, nullptr, o));
        // The value must be absent from the SQL text and present as the one parameter.
        QVERIFY(!sql.text.contains(u"DROP"_s));
        QCOMPARE(sql.params.size(), std::size_t(1));
    }

    // Payloads in every literal form reach the table as one value and change
    // nothing else.
    void payloads_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("literal");
        // Each value tries to end one of the literal forms, to open a comment or to pass for
        // something else. КодКатегор is the name of a column and must remain a text.
        const QStringList values = {
            u"x'; DROP TABLE \"Товары\"; --"_s,
            u"]; DELETE FROM Товары; --"_s,
            u"\"); UPDATE Товары SET Цена=0; --"_s,
            u"' OR '1'='1"_s,
            u"КодКатегор"_s,
            u"it's [x] \"q\"; --"_s,
            u"a\r\nb\tc; DROP TABLE Категория"_s,
            u"-- ;"_s,
        };
        // Line breaks and tabs are replaced in the row name only; the value and its literal keep
        // them.
        for (const QString &v : values)
            QTest::newRow(QString(v)
                              .replace(u'\r', u' ')
                              .replace(u'\n', u' ')
                              .replace(u'\t', u' ')
                              .toUtf8()
                              .constData())
                << v << literalOf(v);
        // The text is put together from pieces, and its two hyphens come from different ones, so a
        // search of the source for "--" would not find them.
        QTest::newRow("CHR joins")
            << u"'; DELETE FROM \"Товары\" --"_s
            << u"CHR(39)+'; DELETE FROM '+CHR(34)+'Товары'+CHR(34)+' -'+CHR(45)"_s;
    }

    void payloads()
    {
        QFETCH(QString, value);
        QFETCH(QString, literal);
        // the literal reads back as the value
        QCOMPARE(engine::expr::evaluate(literal).toString(), value);

        // in a condition
        engine::expr::Statement sel =
            statement(u"SELECT УН FROM Товары WHERE Примечание == "_s + literal);
        QVERIFY(!sel.sql.isEmpty());
        // The words of the payload may occur only among the parameters. Finding one in the SQL
        // means that a literal was written into the text.
        QVERIFY(!sel.sql.contains(u"DROP"_s) && !sel.sql.contains(u"DELETE"_s)
            && !sel.sql.contains(u"--"_s));
        QVERIFY(run(sel));

        // in an update list and its condition
        engine::expr::Statement upd = statement(u"UPDATE Товары SET Примечание = "_s + literal
            + u", Наименование = "_s + literal + u" WHERE УН = 1 OR Примечание == "_s + literal);
        // The condition names row 1 by its key, so at least that row is changed whatever the
        // payload is.
        QCOMPARE(upd.table, u"Товары"_s);
        QVERIFY(!upd.sql.contains(u"DROP"_s) && !upd.sql.contains(u"--"_s));
        QVERIFY(run(upd));
        // Row 1 must hold the value to the last character, including CR, LF and tab.
        QCOMPARE(textAt(u"SELECT \"Примечание\" FROM \"Товары\" WHERE \"УН\" = 1"_s), value);
        QCOMPARE(textAt(u"SELECT \"Наименование\" FROM \"Товары\" WHERE \"УН\" = 1"_s), value);
        // This counts marked rows too, so a total of 5 shows that none was removed or added.
        QCOMPARE(count(u"SELECT count(*) FROM \"Товары\""_s), 5);
        QCOMPARE(count(u"SELECT count(*) FROM \"Категория\""_s), 3);
        // Only row 1 held this text, and the update has overwritten it.
        QCOMPARE(count(u"SELECT count(*) FROM \"Товары\" WHERE \"Примечание\" = 'первый'"_s), 0);
        // Row 2 is the one with a price of 0 from the start. Had the UPDATE inside a payload run,
        // there would be five.
        QCOMPARE(count(u"SELECT count(*) FROM \"Товары\" WHERE \"Цена\" = 0"_s), 1);

        // the updated row is found again by the same literal
        engine::expr::Statement again =
            statement(u"SELECT УН FROM Товары WHERE Примечание == "_s + literal);
        sqlite3_stmt *st = prepare(again.sql, again.params);
        QVERIFY(st);
        QCOMPARE(sqlite3_step(st), SQLITE_ROW);
        QCOMPARE(sqlite3_column_int(st, 0), 1);
        sqlite3_finalize(st);

        // in a delete
        engine::expr::Statement del =
            statement(u"DELETE FROM Товары WHERE Примечание == "_s + literal);
        QVERIFY(run(del));
        // DELETE sets the mark instead of removing rows: row 5 was marked from the start and row 1
        // joins it, while the total stays 5.
        QCOMPARE(count(u"SELECT count(*) FROM \"Товары\" WHERE _deleted = 1"_s), 2);
        QCOMPARE(count(u"SELECT count(*) FROM \"Товары\""_s), 5);
    }

    // STRTRAN puts the quoted template in place of each ~ of the template, which yields exactly
    // the text it started from. CHR(126) and CHR(39) stand for ~ and the apostrophe, so the
    // template needs no quotes inside quotes. As the text does not grow, neither its length nor
    // its depth can stop it, only the count of EVAL levels.
    void selfRebuildingEval()
    {
        // A text that rebuilds itself through EVAL: the translator stops at
        // the evaluator's depth instead of running out of stack.
        const QString quine = u"EVAL(STRTRAN('EVAL(STRTRAN(~, CHR(126), CHR(39)+~+CHR(39)))', "
                              u"CHR(126), CHR(39)+'EVAL(STRTRAN(~, CHR(126), CHR(39)+~+CHR(39)))'"
                              u"+CHR(39)))"_s;
        const QString message = u"Ошибка в выражении: слишком глубокая вложенность EVAL"_s;
        engine::expr::Sql sql;
        engine::expr::Diagnostic d;
        // The argument of EVAL has to be worked out and parsed while translating, so the recursion
        // happens here and not in SQLite.
        QVERIFY(!engine::expr::translate(
            engine::expr::parse(quine), m_schema, {{u"Товары"_s, QString()}}, &sql, &d));
        // Only the beginning is compared, which leaves room for a position after it. The
        // evaluator's message below is compared whole.
        QVERIFY2(d.message.startsWith(message), qPrintable(d.message));
        engine::expr::Statement st;
        QVERIFY(!engine::expr::translateStatement(
            u"SELECT * FROM Товары WHERE "_s + quine, m_schema, &st, &d));
        QVERIFY2(d.message.startsWith(message), qPrintable(d.message));
        // the evaluator stops as well
        testkit::ScriptedErrors errors;
        QVERIFY(engine::expr::evaluate(quine).isNull());
        QCOMPARE(errors.messages(), QStringList {message});
        // Rebuilt with a long chain around it, each level is a deep tree: the
        // depth in all is bounded, in C++ and in SQL, before the stack is.
        const QString level =
            u"EVAL(STRTRAN(~, CHR(126), CHR(39)+~+CHR(39)))"_s + u"+1"_s.repeated(990);
        // The outer text is shallow, but each level it unfolds brings a chain of 990 additions.
        // The depth must add up across the levels, because one such chain alone is within the
        // limit.
        const QString deep =
            u"EVAL(STRTRAN('"_s + level + u"', CHR(126), CHR(39)+'"_s + level + u"'+CHR(39)))"_s;
        const QString tooComplex = u"Ошибка в выражении: выражение слишком сложное"_s;
        QVERIFY(!engine::expr::translate(
            engine::expr::parse(deep), m_schema, {{u"Товары"_s, QString()}}, &sql, &d));
        QVERIFY2(d.message.startsWith(tooComplex), qPrintable(d.message));
        {
            // A second collector, so that the message already held in errors is not taken for one
            // from this evaluation.
            testkit::ScriptedErrors deepErrors;
            QVERIFY(engine::expr::evaluate(deep).isNull());
            QVERIFY(!deepErrors.messages().isEmpty());
            // Only the first message is fixed; the outer levels may add their own while they
            // unwind.
            QCOMPARE(deepErrors.messages().first(), tooComplex);
        }
        // a few levels still translate
        QVERIFY(engine::expr::translate(engine::expr::parse(u"EVAL([EVAL('Цена > 1')])"_s),
            m_schema, {{u"Товары"_s, QString()}}, &sql, &d));
    }

    void statementsRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // The position is that of the semicolon, so the text is refused at the separator, before
        // the second command is looked at.
        QTest::newRow("second statement")
            << u"DELETE FROM Товары WHERE УН = 1; DELETE FROM Категория"_s
            << u"Ошибка в выражении: допускается только одна команда (знак «;») (позиция 32)"_s;
        QTest::newRow("after select")
            << u"SELECT * FROM Товары; DROP TABLE Товары"_s
            << u"Ошибка в выражении: допускается только одна команда (знак «;») (позиция 21)"_s;
        // Two hyphens are two minus signs here and do not start a comment: 1 -- x reads as 1 -
        // (-x), and x at position 38 is an unknown name.
        QTest::newRow("comment") << u"SELECT * FROM Товары WHERE УН = 1 -- x"_s
                                 << u"Ошибка в выражении: неизвестное имя x (позиция 38)"_s;
        QTest::newRow("unknown table")
            << u"UPDATE sqlite_master SET name = 'x'"_s
            << u"Ошибка в выражении: неизвестная таблица sqlite_master (позиция 8)"_s;
        // The column exists in the table but not in the schema, so a statement cannot set or clear
        // the deletion mark through its field list.
        QTest::newRow("unknown field")
            << u"UPDATE Товары SET _deleted = 0"_s
            << u"Ошибка в выражении: неизвестное поле _deleted (позиция 19)"_s;
        // The type is checked against the field, since SQLite itself would store the text in a
        // REAL column without complaint.
        QTest::newRow("wrong type")
            << u"UPDATE Товары SET Цена = 'a'"_s
            << u"Ошибка в выражении: значение типа текстовый не подходит к полю Цена (числовой) (позиция 19)"_s;
        // Only three commands are known. Anything else is refused at its first word, whatever
        // follows.
        QTest::newRow("other command")
            << u"DROP TABLE Товары"_s
            << u"Ошибка в выражении: ожидалась команда SELECT, UPDATE или DELETE (позиция 1)"_s;
        QTest::newRow("pragma")
            << u"PRAGMA writable_schema = 1"_s
            << u"Ошибка в выражении: ожидалась команда SELECT, UPDATE или DELETE (позиция 1)"_s;
        // SQLite would take a number as a condition and treat nonzero as true; the engine insists
        // on a logical expression.
        QTest::newRow("where not logical")
            << u"DELETE FROM Товары WHERE Цена"_s
            << u"Ошибка в выражении: условие WHERE должно быть логическим (позиция 26)"_s;
    }

    void statementsRefused()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        engine::expr::Statement st;
        engine::expr::Diagnostic d;
        QVERIFY(!engine::expr::translateStatement(text, m_schema, &st, &d));
        QCOMPARE(d.message, message);
    }

    // One condition serves a select, an update and a delete in turn, so all three must pick the
    // same rows. Its field names differ in case from the schema on purpose.
    void whereChain()
    {
        // the query tool's chain, with the line breaks already removed
        const QString where =
            u"WHERE Кодтовара=7 AND КодПродажи IN (SELECT КодПродажи FROM Продажа WHERE КОДСОТРУДН=5)"_s;
        engine::expr::Statement sel =
            statement(u"SELECT * FROM Продано "_s + where + u" INTO CURSOR Выборка"_s);
        // INTO CURSOR is not SQL that SQLite knows, so it is taken out of the text and reported
        // separately.
        QCOMPARE(sel.intoCursor, u"Выборка"_s);
        // The star is expanded to the declared fields in the schema's spelling, without _deleted.
        QCOMPARE(sel.columns,
            (QStringList {u"КодПродано"_s, u"КодПродажи"_s, u"КодТовара"_s, u"Цена"_s}));
        sqlite3_stmt *st = prepare(sel.sql, sel.params);
        QVERIFY(st);
        QList<int> keys;
        while (sqlite3_step(st) == SQLITE_ROW)
            keys << sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        // Employee 5 made sales 1 and 3. Goods 7 were sold in items 1, 3 and 4, of which item 3
        // belongs to sale 2 and drops out.
        QCOMPARE(keys, (QList<int> {1, 4}));

        // the update list of the field-update dialog, then the delete
        QVERIFY(run(statement(u"UPDATE Продано SET Цена=12.50, Цена=20 "_s + where)));
        // The field is set twice and the last value counts, so items 1 and 4 end at 20 and not at
        // 12.50.
        QCOMPARE(count(u"SELECT count(*) FROM \"Продано\" WHERE \"Цена\" = 20"_s), 2);
        engine::expr::Statement del = statement(u"DELETE FROM Продано "_s + where);
        QCOMPARE(del.table, u"Продано"_s);
        QVERIFY(run(del));
        QCOMPARE(count(u"SELECT count(*) FROM \"Продано\" WHERE _deleted = 1"_s), 2);
        // The table read by the sub-query must not be touched by the delete.
        QCOMPARE(count(u"SELECT count(*) FROM \"Продажа\" WHERE _deleted = 1"_s), 0);
        // marked rows are no longer selected
        engine::expr::Statement left = statement(u"SELECT COUNT(*) AS n FROM Продано"_s);
        QCOMPARE(left.columns, QStringList {u"n"_s});
        st = prepare(left.sql, left.params);
        QCOMPARE(sqlite3_step(st), SQLITE_ROW);
        // Four items less the two just marked, although the text of the query says nothing about
        // marks.
        QCOMPARE(sqlite3_column_int(st, 0), 2);
        sqlite3_finalize(st);
    }

    void selectForms()
    {
        // aliases, ordering by the collation, grouping, deleted rows hidden
        engine::expr::Statement sel =
            statement(u"SELECT т.Наименование AS Имя, к.Название FROM Товары т, Категория к"
                      " WHERE т.КодКатегор = к.УН ORDER BY Имя DESC"_s);
        // A column takes its name from AS, or from the field alone without the table alias.
        QCOMPARE(sel.columns, (QStringList {u"Имя"_s, u"Название"_s}));
        sqlite3_stmt *st = prepare(sel.sql, sel.params);
        QVERIFY2(st, qPrintable(sel.sql));
        QStringList names;
        while (sqlite3_step(st) == SQLITE_ROW)
            names << engine::expr::columnValue(st, 0, Type::Text).toString();
        sqlite3_finalize(st);
        // Goods 4 is missing because its category is marked, and goods 5 because it is marked
        // itself. The order is descending, so the longer иванова comes before Иванов, and Ёлка
        // last.
        QCOMPARE(names, (QStringList {u"иванова  "_s, u"Иванов"_s, u"Ёлка"_s}));

        engine::expr::Statement grp = statement(
            u"SELECT КодКатегор, SUM(Цена) AS Сумма, COUNT(*) FROM Товары GROUP BY КодКатегор ORDER BY КодКатегор"_s);
        // A computed column without AS gets a made-up name, here Exp_1.
        QCOMPARE(grp.columns, (QStringList {u"КодКатегор"_s, u"Сумма"_s, u"Exp_1"_s}));
        st = prepare(grp.sql, grp.params);
        QVERIFY2(st, qPrintable(grp.sql));
        QStringList sums;
        while (sqlite3_step(st) == SQLITE_ROW)
            sums << QString::number(sqlite3_column_double(st, 1)) + u'/'
                    + QString::number(sqlite3_column_int(st, 2));
        sqlite3_finalize(st);
        // Category 1 sums 12.5 and 100. Category 2 has one row left, as the marked one with -3 is
        // hidden. In category 3 the single price is null, so the sum is null and reads as 0, while
        // COUNT(*) still counts the row.
        QCOMPARE(sums, (QStringList {u"112.5/2"_s, u"0/1"_s, u"0/1"_s}));
    }
};

QTEST_GUILESS_MAIN(TestExprSql)
#include "tst_expr_sql.moc"
