/*
 * Spoils database files on disk and checks that the engine says what is wrong. A zeroed page in
 * the middle must come out as an error and not as an early end of the rows, and once it is met the
 * file takes no more writes, from whichever session. Files that are empty, foreign or cut short
 * must be refused on opening. fill() and zeroPage() work below the engine, with SQLite and plain
 * file access, and ScriptedErrors collects what is raised. Each case spoils a new file of its own.
 */
#include "engine/collation.h"
#include "engine/cursor.h"
#include "engine/database.h"
#include "engine/query.h"
#include "engine/session.h"

#include "core/runsettings.h"

#include "tests/support/testkit.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

using namespace Qt::StringLiterals;
using namespace engine;

namespace {

// A scan that counts fewer rows than this has stopped early, which is how the tests know that it
// met the damage.
constexpr int rowCount = 12850;

// The tag gives the table an index, so rows can be read in two ways: straight from the table and
// by way of the index.
Schema oneTable()
{
    Schema s;
    s.add(TableDef(u"Строки"_s,
        {Field::key(u"УН"_s), Field::text(u"Текст"_s, 60), Field::number(u"Число"_s, 10)},
        {IndexTag(u"Текст"_s, u"Текст"_s)}));
    return s;
}

// A database of rowCount rows, closed (its log written into the file).
void fill(const QString &path)
{
    QString err;
    if (!database::create(path, oneTable(), &err))
        qFatal("create failed: %s", qPrintable(err));
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    // A bare SQLite connection does not know the engine's collation, and the insert needs it to
    // keep the index on the text in order.
    registerCollation(db);
    // n counts from 1 to rowCount and each number makes one row; 7 gives a text with 00007 in it.
    // The digits are padded, so the tag's order is the order of the keys.
    const QByteArray sql = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                           "WHERE i < "
        + QByteArray::number(rowCount)
        + ") INSERT INTO \"Строки\" (\"Текст\", \"Число\") "
          "SELECT printf('Строка номер %05d, в ней немного текста', i), i FROM n";
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        qFatal("fill failed: %s", sqlite3_errmsg(db));
    sqlite3_close(db);
}

// Zeroes a page of the table's rows (a leaf of its tree) in the middle of
// the file.
void zeroPage(const QString &path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    // The search moves in steps of this size, so it must equal the page size of the file.
    const qint64 page = 4096;
    const qint64 pages = f.size() / page;
    // Starting halfway leaves the beginning of the file alone; the database can still be opened
    // and reading fails only later.
    for (qint64 n = pages / 2; n < pages; ++n) {
        QVERIFY(f.seek(n * page));
        // The first byte of a page tells its kind in SQLite's format. 0x0d marks a leaf of a
        // table, so pages of the index are passed over.
        if (f.read(1) != QByteArray(1, '\x0d'))
            continue;
        // Reading the byte moved the position on by one; writing from there would spill into the
        // next page.
        QVERIFY(f.seek(n * page));
        QCOMPARE(f.write(QByteArray(page, '\0')), page);
        return;
    }
    QFAIL("no leaf page of the table");
}

} // namespace

class TestDamage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void readErrorIsNoEndOfRows_data();
    void readErrorIsNoEndOfRows();
    void damagedFileRefusesWrites();
    void fileProblemsSayWhat_data();
    void fileProblemsSayWhat();

private:
    QString damaged();
    QTemporaryDir m_dir;
    int m_n = 0;
};

void TestDamage::init()
{
    core::runSettings().deleted = true;
    core::runSettings().collation = u"RUSSIAN"_s;
}

QString TestDamage::damaged()
{
    const QString path = m_dir.filePath(u"db%1"_s.arg(++m_n));
    fill(path);
    zeroPage(path);
    return path;
}

void TestDamage::readErrorIsNoEndOfRows_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("scan in key order") << u"scan"_s;
    QTest::newRow("scan in a tag's order") << u"tag"_s;
    QTest::newRow("count") << u"count"_s;
    QTest::newRow("last row") << u"bottom"_s;
    QTest::newRow("statement") << u"statement"_s;
}

void TestDamage::readErrorIsNoEndOfRows()
{
    QFETCH(QString, way);
    const QString path = damaged();
    // Must exist before the reading starts, to catch the error at the moment it is raised.
    testkit::ScriptedErrors errors;
    Session s;
    // Opening succeeds, as the damaged page is not read for it.
    QVERIFY2(s.open(path, OpenMode::Shared), qPrintable(s.errorText()));
    Cursor *c = s.use(u"Строки"_s);
    QVERIFY(c);
    // A statement has no cursor to ask, so its failure is read from the result. reported says that
    // the error has been raised already and the caller need not raise it again.
    if (way == u"statement"_s) {
        const RunResult r = runStatement(s, u"SELECT Текст FROM Строки WHERE Число > 0"_s);
        QVERIFY(!r.ok);
        QVERIFY(r.reported);
    } else {
        int rows = 0;
        if (way == u"tag"_s)
            c->setOrder(u"Текст"_s);
        if (way == u"count"_s)
            rows = int(c->count());
        else if (way == u"bottom"_s)
            c->goBottom();
        else
            for (c->goTop(); !c->eof(); c->skip())
                ++rows;
        // For the last row nothing is counted and rows stays 0; there the two checks below do the
        // work.
        QVERIFY(rows < rowCount);
        // A loop up to eof() ends the same way after a failure as after the last row. isFailed()
        // is what tells them apart.
        QVERIFY(c->isFailed());
        QVERIFY2(
            c->errorText().startsWith(u"Файл базы данных поврежден"_s), qPrintable(c->errorText()));
    }
    // Raised once, where it happened, with what happened.
    QCOMPARE(errors.count(), 1);
    QVERIFY2(errors.messages().first().startsWith(u"Файл базы данных поврежден"_s),
        qPrintable(errors.messages().first()));
}

void TestDamage::damagedFileRefusesWrites()
{
    const QString path = damaged();
    // Taken before any session opens the file, to compare with at the very end.
    const qint64 size = QFileInfo(path).size();
    testkit::ScriptedErrors errors;
    Session s;
    QVERIFY(s.open(path, OpenMode::Shared));
    Cursor *c = s.use(u"Строки"_s);
    QVERIFY(s.writeRefusal().isEmpty()); // not known yet
    // The body is empty: the scan only has to run into the damaged page, which makes the session
    // refuse writes from then on.
    for (c->goTop(); !c->eof(); c->skip()) { }
    QVERIFY(c->isFailed());
    const QString refusal = u"База данных повреждена, запись в нее запрещена: "_s + path;
    QCOMPARE(s.writeRefusal(), refusal);
    // Appending, changing a row and a statement are all refused.
    QCOMPARE(c->appendBlank(), 0);
    // The message of a failed append may go on after the refusal, so only its beginning is
    // compared.
    QVERIFY2(c->errorText().startsWith(refusal), qPrintable(c->errorText()));
    // The failed scan left the cursor without a usable row; a change needs one to stand on.
    c->goTop();
    QVERIFY(!c->setValue(u"Число"_s, 5));
    QCOMPARE(c->errorText(), refusal);
    const RunResult r = runStatement(s, u"UPDATE Строки SET Число = 0"_s);
    QVERIFY(!r.ok);
    QCOMPARE(r.error, refusal);
    // Every session of the program knows it.
    Session other;
    // This session has read no rows yet, so the refusal must come from what is known about the
    // path, not from its own reading.
    QVERIFY(other.open(path, OpenMode::Shared));
    QCOMPARE(other.writeRefusal(), refusal);
    // Both sessions are closed before the size is compared, since closing could still write a log
    // into the file.
    s.close();
    other.close();
    QCOMPARE(QFileInfo(path).size(), size);
}

void TestDamage::fileProblemsSayWhat_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << u"empty"_s << u"Файл базы данных пуст: "_s;
    QTest::newRow("foreign") << u"foreign"_s << u"Файл не является базой данных программы: "_s;
    QTest::newRow("another program's")
        << u"sqlite"_s << u"Файл не является базой данных программы: "_s;
    // The text goes on after the bracket, so the test compares only this beginning and the path at
    // the end.
    QTest::newRow("cut short") << u"truncated"_s << u"Файл базы данных обрезан ("_s;
}

void TestDamage::fileProblemsSayWhat()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    const QString path = m_dir.filePath(u"db%1"_s.arg(++m_n));
    if (kind == u"truncated"_s) {
        fill(path);
        QFile f(path);
        // Half the file goes but its beginning stays, so it is still known as a database of the
        // program and reported as cut, not as foreign.
        QVERIFY(f.resize(f.size() / 2));
    } else if (kind == u"sqlite"_s) {
        sqlite3 *db = nullptr;
        sqlite3_open(path.toUtf8().constData(), &db);
        // A sound SQLite file, but without the program's own description of its tables.
        sqlite3_exec(db, "CREATE TABLE t(x)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    } else {
        // Opening for writing already makes a file of no bytes, which is the empty case; only the
        // foreign one gets content.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (kind == u"foreign"_s)
            f.write(QByteArray(8192, 'x'));
    }
    // Both ways of opening must give the same answer, and the failed read-only attempt must not
    // change what the shared one finds.
    for (OpenMode mode : {OpenMode::ReadOnly, OpenMode::Shared}) {
        Session s;
        QVERIFY(!s.open(path, mode));
        QVERIFY2(s.errorText().startsWith(message), qPrintable(s.errorText()));
        QVERIFY(s.errorText().endsWith(path));
    }
}

QTEST_GUILESS_MAIN(TestDamage)
#include "tst_damage.moc"
