/*
 * Checks that what was committed is on the disk: the settings of each connection, the sync of the
 * log at each commit and the behaviour on a full disk. testvfs::Scope puts a file layer under
 * SQLite that counts log syncs and can make writes fail; its counters() are shared, so the tests
 * read and set them around the step they look at. newDb() prepares the file before the Scope
 * begins, and the session is opened after it, so only the session under test goes through that
 * layer.
 */
#include "engine/cursor.h"
#include "engine/database.h"
#include "engine/query.h"
#include "engine/session.h"
#include "engine/sessioninternal.h"

#include "core/runsettings.h"

#include "tests/engine/faultvfs.h"
#include "tests/support/testkit.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace engine;

namespace {

TableDef goods()
{
    return TableDef(u"Товары"_s,
        {Field::key(u"УН"_s), Field::text(u"Название"_s, 30), Field::number(u"Цена"_s, 12, 2)},
        {IndexTag(u"Название"_s, u"Название"_s)});
}

// Asks the session's own connection, because synchronous belongs to a connection and another one
// would answer for itself.
QString pragma(Session &s, const char *name)
{
    sqlite3_stmt *st = nullptr;
    const QByteArray q = QByteArray("PRAGMA ") + name;
    sqlite3_prepare_v2(SessionAccess::handle(s), q.constData(), -1, &st, nullptr);
    QString v;
    if (sqlite3_step(st) == SQLITE_ROW)
        v = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    // An unfinished statement would hold the connection open after the session is closed.
    sqlite3_finalize(st);
    return v;
}

} // namespace

class TestDurability : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void connectionSettingsAreChecked_data();
    void connectionSettingsAreChecked();
    void commitsReachTheDisk_data();
    void commitsReachTheDisk();
    void fullDiskSaysSo_data();
    void fullDiskSaysSo();

private:
    QString newDb();
    QTemporaryDir m_dir;
    int m_n = 0;
};

void TestDurability::init()
{
    core::runSettings().deleted = true;
    core::runSettings().collation = u"RUSSIAN"_s;
}

// Returns a file with three named rows. The session ends with the function, so nobody holds the
// file when the caller gets the path.
QString TestDurability::newDb()
{
    const QString path = m_dir.filePath(u"db%1"_s.arg(++m_n));
    Schema schema;
    schema.add(goods());
    QString err;
    if (!database::create(path, schema, &err))
        qFatal("create failed: %s", qPrintable(err));
    Session s;
    s.open(path, OpenMode::Shared);
    Cursor *c = s.use(u"Товары"_s);
    for (int i = 1; i <= 3; ++i) {
        c->appendBlank();
        c->setValue(u"Название"_s, u"Товар %1"_s.arg(i));
    }
    return path;
}

void TestDurability::connectionSettingsAreChecked_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("journal");
    QTest::newRow("shared") << int(OpenMode::Shared) << u"wal"_s;
    QTest::newRow("exclusive") << int(OpenMode::Exclusive) << u"wal"_s;
    QTest::newRow("read-only") << int(OpenMode::ReadOnly) << u"wal"_s;
}

void TestDurability::connectionSettingsAreChecked()
{
    QFETCH(int, mode);
    QFETCH(QString, journal);
    const QString path = newDb();
    {
        // A file left in the rollback journal's mode is put back in WAL.
        sqlite3 *db = nullptr;
        sqlite3_open(path.toUtf8().constData(), &db);
        // The journal mode is written into the file and outlives this connection. SQLite leaves
        // WAL only when no one else has the file open.
        sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    if (OpenMode(mode) == OpenMode::ReadOnly) {
        // A read-only connection cannot change the journal mode, so a shared session puts the file
        // back in WAL first and is gone before the check.
        Session writer;
        QVERIFY(writer.open(path, OpenMode::Shared));
    }
    Session s;
    QVERIFY2(s.open(path, OpenMode(mode)), qPrintable(s.errorText()));
    QCOMPARE(pragma(s, "journal_mode"), journal);
    QCOMPARE(pragma(s, "synchronous"), u"2"_s); // FULL
}

void TestDurability::commitsReachTheDisk_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("buffered save") << u"save"_s;
    QTest::newRow("unbuffered change") << u"change"_s;
    QTest::newRow("statement") << u"statement"_s;
}

void TestDurability::commitsReachTheDisk()
{
    QFETCH(QString, way);
    const QString path = newDb();
    // Stands before the session, so that the files it opens go through the counting layer.
    testvfs::Scope vfs;
    Session s;
    QVERIFY(s.open(path, OpenMode::Shared));
    Cursor *c = s.use(u"Товары"_s);
    if (way == u"save"_s)
        QVERIFY(c->setBuffering(Buffering::Table));
    // A first commit starts the log (its header is synced in any case).
    QVERIFY(runStatement(s, u"UPDATE Товары SET Цена = 1"_s).ok);
    c->goTop();
    // Read after the first commit, so its syncs do not count. With a weaker synchronous setting a
    // commit in WAL would not sync the log and the number would stay the same.
    const int before = testvfs::counters().walSyncs;
    if (way == u"statement"_s) {
        QVERIFY(runStatement(s, u"UPDATE Товары SET Цена = 2.5"_s).ok);
    } else {
        // Without buffering this call commits by itself; with it the change waits for save().
        QVERIFY(c->setValue(u"Цена"_s, 12.5));
        if (way == u"save"_s)
            QVERIFY(c->save().ok);
    }
    // The commit waited for its log to reach the disk (power loss keeps it).
    QVERIFY(testvfs::counters().walSyncs > before);
}

void TestDurability::fullDiskSaysSo_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("new key") << u"append"_s;
    QTest::newRow("buffered save") << u"save"_s;
    QTest::newRow("statement") << u"statement"_s;
}

void TestDurability::fullDiskSaysSo()
{
    QFETCH(QString, way);
    const QString path = newDb();
    {
        testvfs::Scope vfs;
        Session s;
        QVERIFY(s.open(path, OpenMode::Shared));
        Cursor *c = s.use(u"Товары"_s);
        QVERIFY(c->setBuffering(Buffering::Table));
        c->goTop();
        // The change stays in the buffer, so it needs no write yet and succeeds before the disk is
        // made full.
        QVERIFY(c->setValue(u"Название"_s, u"Новое"_s));
        // From here on the next write fails, as on a full disk.
        testvfs::counters().writesLeft = 0;
        QString message;
        if (way == u"append"_s) {
            // Buffering does not spare the append its write: a new key has to be stored at once.
            // On failure the key is 0 and the reason is in errorText().
            QCOMPARE(c->appendBlank(), 0);
            message = c->errorText();
        } else if (way == u"save"_s) {
            const SaveResult r = c->save();
            QVERIFY(!r.ok);
            message = r.error;
        } else {
            // A failed statement raises its error besides returning it; this takes the raised one.
            testkit::ScriptedErrors errors;
            const RunResult r = runStatement(s, u"UPDATE Товары SET Цена = 1"_s);
            QVERIFY(!r.ok);
            message = r.error;
        }
        QVERIFY2(message.startsWith(u"Нет места на диске"_s), qPrintable(message));
        // Writing is allowed again before the buffered change is dropped and the session closes.
        testvfs::counters().writesLeft = -1;
        c->revert();
    }
    // Nothing was half written.
    Session s;
    // A new session without the failing layer sees only what reached the file. Three rows mean
    // that the failed append left none behind, and the old name means that the buffered change was
    // not saved.
    QVERIFY(s.open(path, OpenMode::Shared));
    Cursor *c = s.use(u"Товары"_s);
    QCOMPARE(c->count(), 3);
    c->goTop();
    QCOMPARE(c->value(u"Название"_s).toString().trimmed(), u"Товар 1"_s);
}

QTEST_GUILESS_MAIN(TestDurability)
#include "tst_durability.moc"
