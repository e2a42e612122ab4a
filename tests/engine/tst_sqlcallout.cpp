/*
 * Checks how errors raised by expression functions that SQLite calls back come out of the step
 * that ran them. Two functions are registered once for the run, one reporting through core::fail
 * and one throwing C++ exceptions, and each test row gets a new three-row table. A scripted
 * handler stands in for the error box, recording messages and giving the answers, so a test can
 * compare the number of boxes, function calls and surviving rows. The last test drives the SQL
 * bridge on a bare in-memory database, without a session.
 */
#include "engine/cursor.h"
#include "engine/expr/expr.h"
#include "engine/query.h"
#include "engine/session.h"

#include "core/error.h"
#include "core/runsettings.h"

#include "tests/support/onetable.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

#include <deque>
#include <new>
#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace engine;
using core::ErrorChoice;

namespace {

bool g_inside = false; // the function's body is running
// Counts calls of both test functions. With three rows in the table, a count of 1 shows that the
// first failure stopped the statement.
int g_calls = 0;

// A function of the language that raises, as a routine called wrongly does.
void addFailingFunction()
{
    expr::Function f;
    f.name = u"СБОЙ"_s;
    f.minArgs = f.maxArgs = 1;
    f.result = expr::Type::Text;
    f.foldable = false;
    f.call = [](const core::Args &a) -> core::Value {
        ++g_calls;
        // The flag comes down again only if core::fail returns. Were it to throw here, the flag
        // would stay up and a message raised after the step would be counted as coming from
        // inside.
        g_inside = true;
        // The argument goes into the message so that a test can tell which row failed: the first
        // one gives "Сбой функции на Капуста".
        core::fail(u"Сбой функции на "_s + a[0].toString());
        g_inside = false;
        return QString();
    };
    expr::functions().add(f);
}

// A function whose body throws an exception that is not an error of the
// program, of the kind g_throw names.
QString g_throw;

void addThrowingFunction()
{
    expr::Function f;
    f.name = u"ИСКЛ"_s;
    f.minArgs = f.maxArgs = 1;
    f.result = expr::Type::Text;
    f.foldable = false;
    f.call = [](const core::Args &) -> core::Value {
        ++g_calls;
        const QString kind = g_throw;
        if (kind == u"память"_s)
            throw std::bad_alloc();
        if (kind == u"сбой"_s)
            throw std::runtime_error("поломка");
        // Any other kind lands here. An int does not derive from std::exception, so a catch for
        // that type alone would miss it.
        throw 42;
    };
    expr::functions().add(f);
}

// Answers errors from a script and notes whether each came while a function
// ran inside SQLite.
class Handler
{
public:
    explicit Handler(const QList<ErrorChoice> &answers)
        : m_answers(answers.begin(), answers.end())
    {
        // The lambda holds this, so the handler must be uninstalled before the object goes; the
        // destructor does so by putting the previous one back.
        m_previous = core::setErrorHandler([this](const core::ErrorInfo &info) {
            messages << info.message;
            // Sticky: one message from inside a running function marks the whole test, whatever
            // follows.
            insideFunction = insideFunction || g_inside;
            // An exhausted script answers Ignore. An unexpected extra error still shows up in
            // messages, and it cannot keep a retry going.
            if (m_answers.empty())
                return ErrorChoice::Ignore;
            const ErrorChoice c = m_answers.front();
            m_answers.pop_front();
            return c;
        });
    }
    ~Handler() { core::setErrorHandler(m_previous); }

    QStringList messages;
    bool insideFunction = false;

private:
    std::deque<ErrorChoice> m_answers;
    core::ErrorHandler m_previous;
};

} // namespace

class TestSqlCallout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void filterRaisesOnceAfterTheStep_data();
    void filterRaisesOnceAfterTheStep();
    void abortGoesOffAtOnce_data();
    void abortGoesOffAtOnce();
    void statementRaisesOnce_data();
    void statementRaisesOnce();
    void exceptionsStayInside_data();
    void exceptionsStayInside();
    void bridgeChecksArgumentCounts_data();
    void bridgeChecksArgumentCounts();

private:
    QTemporaryDir m_dir;
    // Declared after m_dir, so it is destroyed first and the session is gone before the directory
    // is removed.
    std::unique_ptr<Session> m_s;
    Cursor *m_c = nullptr;
    int m_n = 0;
};

void TestSqlCallout::initTestCase()
{
    addFailingFunction();
    addThrowingFunction();
}

void TestSqlCallout::cleanupTestCase()
{
    expr::functions().remove(u"СБОЙ"_s);
    expr::functions().remove(u"ИСКЛ"_s);
}

// Runs before every data row. The settings are global, so they are set anew for each, and the
// counters are cleared last, once the table is filled.
void TestSqlCallout::init()
{
    core::runSettings().deleted = true;
    core::runSettings().exact = false;
    core::runSettings().collation = u"RUSSIAN"_s;
    m_s = std::make_unique<Session>();
    // The counter gives each row its own file, db1, db2 and so on, so nothing written by an
    // earlier test is seen.
    m_c = testkit::openOneTable(*m_s, m_dir.filePath(u"db%1"_s.arg(++m_n)),
        TableDef(u"Овощи"_s, {Field::key(u"УН"_s), Field::text(u"Название"_s, 20)}));
    QVERIFY(m_c);
    testkit::appendTexts(m_c, u"Название"_s, {u"Капуста"_s, u"Морковь"_s, u"Свёкла"_s});
    g_calls = 0;
    g_inside = false;
}

void TestSqlCallout::filterRaisesOnceAfterTheStep_data()
{
    QTest::addColumn<QList<ErrorChoice>>("answers");
    QTest::addColumn<int>("boxes");
    QTest::newRow("ignore") << QList<ErrorChoice> {ErrorChoice::Ignore} << 1;
    QTest::newRow("retry, then ignore")
        << QList<ErrorChoice> {ErrorChoice::Retry, ErrorChoice::Ignore} << 2;
}

void TestSqlCallout::filterRaisesOnceAfterTheStep()
{
    QFETCH(QList<ErrorChoice>, answers);
    QFETCH(int, boxes);
    Handler h(answers);
    QString error;
    // Setting the filter succeeds although reading through it fails; the failure is kept on the
    // cursor and checked below.
    QVERIFY(setFilter(*m_c, u"СБОЙ(Название) = 'x'"_s, &error));
    // One box for the whole statement, after the step, not from inside it;
    // Retry runs the read again.
    QCOMPARE(h.messages.size(), boxes);
    QCOMPARE(h.messages.first(), u"Сбой функции на Капуста"_s);
    QVERIFY(!h.insideFunction);
    // One call per attempt: with Retry then Ignore, the first read stops at Капуста, the second
    // stops there again, giving 2 calls and 2 boxes. Going on through the rows would give more
    // calls than boxes.
    QCOMPARE(g_calls, boxes);
    QVERIFY(m_c->isFailed());
    QCOMPARE(m_c->errorText(), u"Сбой функции на Капуста"_s);
    QVERIFY(!core::isAbortPending());
    // A new filter reads again, and the cursor is whole.
    m_c->clearFilter();
    QVERIFY(!m_c->isFailed());
    QCOMPARE(m_c->count(), 3);
}

void TestSqlCallout::abortGoesOffAtOnce_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("filter") << u"filter"_s;
    QTest::newRow("select") << u"select"_s;
    QTest::newRow("update") << u"update"_s;
}

void TestSqlCallout::abortGoesOffAtOnce()
{
    QFETCH(QString, way);
    Handler h({ErrorChoice::Abort});
    bool aborted = false;
    try {
        if (way == u"filter"_s)
            setFilter(*m_c, u"СБОЙ(Название) = 'x'"_s);
        else if (way == u"select"_s)
            runStatement(*m_s, u"SELECT СБОЙ(Название) FROM Овощи"_s);
        else
            runStatement(*m_s, u"UPDATE Овощи SET Название = СБОЙ(Название)"_s);
    } catch (const core::AbortError &) {
        aborted = true;
    }
    QVERIFY(aborted);
    QCOMPARE(h.messages.size(), 1);
    QVERIFY(!h.insideFunction);
    // Nothing is left to go off at a later, unrelated step.
    QVERIFY(!core::isAbortPending());
    // The script is used up by now, so an abort left over would throw here, and another error
    // would raise the message count above 1.
    QCOMPARE(runStatement(*m_s, u"SELECT Название FROM Овощи"_s).rows, 3);
    QCOMPARE(h.messages.size(), 1);
}

void TestSqlCallout::statementRaisesOnce_data()
{
    QTest::addColumn<QString>("statement");
    QTest::newRow("select") << u"SELECT СБОЙ(Название) AS x FROM Овощи"_s;
    QTest::newRow("where") << u"SELECT * FROM Овощи WHERE СБОЙ(Название) = 'a'"_s;
    QTest::newRow("update") << u"UPDATE Овощи SET Название = СБОЙ(Название)"_s;
}

void TestSqlCallout::statementRaisesOnce()
{
    QFETCH(QString, statement);
    Handler h({ErrorChoice::Ignore});
    const RunResult r = runStatement(*m_s, statement);
    QVERIFY(!r.ok);
    // The result says the error has already been shown, and the single message below confirms it.
    QVERIFY(r.reported);
    QCOMPARE(r.error, u"Сбой функции на Капуста"_s);
    QCOMPARE(h.messages, QStringList {u"Сбой функции на Капуста"_s});
    QVERIFY(!h.insideFunction);
    // The update was rolled back whole.
    QStringList names;
    for (m_c->goTop(); !m_c->eof(); m_c->skip())
        names << m_c->value(u"Название"_s).toString().trimmed();
    QCOMPARE(names, (QStringList {u"Капуста"_s, u"Морковь"_s, u"Свёкла"_s}));
}

// An exception thrown inside a step never unwinds through SQLite: the
// statement fails with a Russian message, raised once after the step.
void TestSqlCallout::exceptionsStayInside_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("memory") << u"память"_s << u"Недостаточно памяти"_s;
    QTest::newRow("standard") << u"сбой"_s << u"Внутренняя ошибка программы: поломка"_s;
    QTest::newRow("other") << u"иное"_s << u"Неизвестная ошибка"_s;
}

void TestSqlCallout::exceptionsStayInside()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    Handler h({ErrorChoice::Ignore});
    // Must be set before the statement runs, as the function reads it at the moment of the call.
    g_throw = kind;
    const RunResult r = runStatement(*m_s, u"UPDATE Овощи SET Название = ИСКЛ(Название)"_s);
    QVERIFY(!r.ok);
    QCOMPARE(r.error, message);
    QCOMPARE(h.messages, QStringList {message});
    QCOMPARE(g_calls, 1);
    // The session still works after the exception, and finding Капуста shows that the failed
    // update left that name in place.
    QCOMPARE(runStatement(*m_s, u"SELECT * FROM Овощи WHERE Название = 'Капуста'"_s).rows, 1);
}

void TestSqlCallout::bridgeChecksArgumentCounts_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("nothing") << u"SELECT fw_call()"_s;
    QTest::newRow("no letters") << u"SELECT fw_call(0)"_s;
    QTest::newRow("letters for two, one given") << u"SELECT fw_fn('UPPER', 'CC', 'a')"_s;
    QTest::newRow("too many for the function") << u"SELECT fw_fn('UPPER', 'CC', 'a', 'b')"_s;
    QTest::newRow("too few for the function") << u"SELECT fw_fn('LEFT', 'C', 'abc')"_s;
    // The index does not fit 32 bits: cut down to them, 1000000000000 would become 3567587328, so
    // the range has to be checked on the full value.
    QTest::newRow("index out of range") << u"SELECT fw_call(1000000000000, 'C', 'a')"_s;
}

void TestSqlCallout::bridgeChecksArgumentCounts()
{
    QFETCH(QString, sql);
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(":memory:", &db), SQLITE_OK);
    expr::registerSqlFunctions(db);
    Handler h({});
    sqlite3_stmt *st = nullptr;
    // Preparing succeeds even with a wrong number of arguments; the count is refused only when the
    // step calls the function.
    QCOMPARE(sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr), SQLITE_OK);
    QCOMPARE(sqlite3_step(st), SQLITE_ERROR);
    // The statement has to be finalized first, since sqlite3_close refuses to close a connection
    // that still has one.
    sqlite3_finalize(st);
    sqlite3_close(db);
    // The refusal stays an SQLite error of the step and does not reach the program's error
    // handler.
    QVERIFY(h.messages.isEmpty());
}

QTEST_GUILESS_MAIN(TestSqlCallout)
#include "tst_sqlcallout.moc"
