/*
 * Checks how the engine behaves when the database file or its folder cannot be written. Each
 * database test builds a database in its own folder, takes the write permission away and opens it
 * again. Reading, seeking and queries into private cursors must work, writes must be refused with
 * the reason, and no new files may appear. Further tests cover a write-ahead log left by another
 * connection and the creation of a database in such a folder.
 */
#include "engine/collation.h"
#include "engine/cursor.h"
#include "engine/database.h"
#include "engine/query.h"
#include "engine/session.h"

#include "core/runsettings.h"

#include "tests/support/readonlyfolder.h"
#include "tests/support/testkit.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

using namespace Qt::StringLiterals;
using namespace engine;

namespace {

Schema goods()
{
    Schema s;
    s.add(TableDef(u"Товары"_s, {Field::key(u"УН"_s), Field::text(u"Название"_s, 30)},
        {IndexTag(u"Название"_s, u"Название"_s)}));
    return s;
}

// Lists plain files, hidden ones included, by name, so that two calls can be compared to see
// whether something was added or left behind.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

class TestReadOnlyFolder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void readsAndRefusesWrites_data();
    void readsAndRefusesWrites();
    void logLeftByAWriterIsRead_data();
    void logLeftByAWriterIsRead();
    void creationIsRefused();

private:
    QString newFolder(int rows);
    QTemporaryDir m_dir;
    int m_n = 0;
};

// QTemporaryDir gives access to its owner alone. The hexadecimal digits stand for owner, user,
// group and others, so 7755 lets everyone enter and read while writing stays with the owner.
void TestReadOnlyFolder::initTestCase()
{
    // A plain user must reach the folders.
    QFile::setPermissions(m_dir.path(), QFileDevice::Permissions(0x7755));
}

void TestReadOnlyFolder::init()
{
    core::runSettings().deleted = true;
    core::runSettings().collation = u"RUSSIAN"_s;
}

// A folder with a database of rows goods, closed as the program leaves it.
QString TestReadOnlyFolder::newFolder(int rows)
{
    // A separate folder for each call, since permissions changed for one data row must not hinder
    // the next.
    const QString folder = m_dir.filePath(u"f%1"_s.arg(++m_n));
    QDir().mkpath(folder);
    const QString path = folder + u"/SD.db"_s;
    QString err;
    if (!database::create(path, goods(), &err))
        qFatal("create failed: %s", qPrintable(err));
    Session s;
    s.open(path, OpenMode::Shared);
    Cursor *c = s.use(u"Товары"_s);
    // With table buffering the new rows are held back and written together by save below, which
    // must therefore come before the return.
    c->setBuffering(Buffering::Table);
    for (int i = 1; i <= rows; ++i) {
        c->appendBlank();
        // Names run against the keys: with 50 rows, key 1 is "Товар 50" and key 50 is "Товар 1".
        // Key order and name order thus give different first rows, so using the wrong one is
        // noticed.
        c->setValue(u"Название"_s, u"Товар %1"_s.arg(rows + 1 - i));
    }
    c->save();
    return folder;
}

void TestReadOnlyFolder::readsAndRefusesWrites_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("fileOnly"); // the folder may be written, the file not
    // The mode travels as an int because OpenMode is not a type the data table is told about here.
    QTest::newRow("log-in (reading only)") << int(OpenMode::ReadOnly) << false;
    QTest::newRow("work (shared)") << int(OpenMode::Shared) << false;
    QTest::newRow("work, the file read-only") << int(OpenMode::Shared) << true;
}

// Opens the database in the given mode with either the folder or just the file closed to writing,
// then goes through browsing, querying, writing and an exclusive open.
void TestReadOnlyFolder::readsAndRefusesWrites()
{
    QFETCH(int, mode);
    QFETCH(bool, fileOnly);
    const QString folder = newFolder(50);
    const QString path = folder + u"/SD.db"_s;
    // The lock file left by the filling session is removed first, so the listing below also shows
    // whether a read-only session creates one.
    QFile::remove(path + u".lck"_s);
    if (fileOnly) {
        // The folder is opened to all users and the file to reading only, so the file's own
        // permission is the single obstacle.
        QFile::setPermissions(folder, QFileDevice::Permissions(0x7777));
        QFile::setPermissions(path, QFileDevice::Permissions(0x4444));
    }
    // Taken before the folder is closed and compared after the inner block, when the sessions have
    // ended and their files should be gone.
    const QStringList before = entries(folder);
    const QString blocker = fileOnly
        ? u"Файл базы данных недоступен для записи ("_s + path + u')'
        : u"Папка базы данных недоступна для записи ("_s + folder + u')';
    {
        testkit::ReadOnlyFolder ro(fileOnly ? QStringList() : QStringList {folder});
        // If the folder could still be written, the refusals below would prove nothing, so this is
        // checked first.
        QVERIFY(ro.holds());
        Session s;
        QVERIFY2(s.open(path, OpenMode(mode)), qPrintable(s.errorText()));
        // Holds for the shared mode too: the session opens for reading instead of failing.
        QVERIFY(s.isReadOnly());
        // Browsing: key order, a tag's order, a seek.
        Cursor *c = s.use(u"Товары"_s);
        QVERIFY(c);
        QCOMPARE(c->count(), 50);
        QVERIFY(c->setOrder(u"Название"_s));
        c->goTop();
        QCOMPARE(c->value(u"Название"_s).toString().trimmed(), u"Товар 1"_s);
        QVERIFY(c->seek(u"Товар 42"_s));
        // Names run backwards, so "Товар 42" has the key 51 - 42 = 9.
        QCOMPARE(c->key(), 9);
        // Queries into private cursors.
        const RunResult r = runStatement(
            s, u"SELECT Название FROM Товары WHERE Название = 'Товар 4' INTO CURSOR q"_s);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.rows, 11); // 4, 40 to 49
        // A write is refused, saying why.
        const QString refusal =
            u"Запись невозможна: "_s + blocker.left(1).toLower() + blocker.mid(1);
        c->setOrder(QString());
        c->goTop();
        QVERIFY(!c->setValue(u"Название"_s, u"Другое"_s));
        QCOMPARE(c->errorText(), refusal);
        // A refused append returns 0, which is no valid key.
        QCOMPARE(c->appendBlank(), 0);
        QVERIFY2(c->errorText().startsWith(refusal), qPrintable(c->errorText()));
        const RunResult u = runStatement(s, u"UPDATE Товары SET Название = 'x'"_s);
        QVERIFY(!u.ok);
        QCOMPARE(u.error, refusal);
        // Exclusive access has no reading-only form to fall back on, so this open fails outright.
        Session packer;
        QVERIFY(!packer.open(path, OpenMode::Exclusive));
        QCOMPARE(packer.errorText(), blocker + u", монопольный доступ невозможен"_s);
    }
    // Nothing was left in the folder.
    QCOMPARE(entries(folder), before);
}

void TestReadOnlyFolder::logLeftByAWriterIsRead_data()
{
    QTest::addColumn<bool>("withIndex");
    QTest::newRow("log and its index") << true;
    QTest::newRow("log without its index") << false;
}

// Builds a copy of a database whose last change exists only in the write-ahead log, closes its
// folder to writing and opens it for reading, once with the log's index file and once without.
void TestReadOnlyFolder::logLeftByAWriterIsRead()
{
    QFETCH(bool, withIndex);
    // A writer's log with rows not yet in the file, and its index, left in
    // a folder that then became read-only (a copy taken while it ran).
    const QString folder = newFolder(3);
    const QString path = folder + u"/SD.db"_s;
    sqlite3 *writer = nullptr;
    QCOMPARE(sqlite3_open(path.toUtf8().constData(), &writer), SQLITE_OK);
    registerCollation(writer);
    // Automatic checkpoints are turned off so that the update stays in the log and is not moved
    // into the main file.
    sqlite3_exec(writer, "PRAGMA wal_autocheckpoint=0", nullptr, nullptr, nullptr);
    QCOMPARE(
        sqlite3_exec(writer, "UPDATE \"Товары\" SET \"Название\" = 'Из журнала' WHERE rowid = 1",
            nullptr, nullptr, nullptr),
        SQLITE_OK);
    const QString copy = m_dir.filePath(u"copy%1"_s.arg(m_n));
    QDir().mkpath(copy);
    // The files are copied while the writer is still connected. Closing the last connection would
    // move the log into the main file and delete it, leaving nothing to test.
    for (const QString &side : {u""_s, u"-wal"_s, u"-shm"_s})
        if (withIndex || side != u"-shm"_s)
            QVERIFY(QFile::copy(path + side, copy + u"/SD.db"_s + side));
    sqlite3_close(writer);
    for (const QString &side : {u""_s, u"-wal"_s, u"-shm"_s})
        QFile::setPermissions(copy + u"/SD.db"_s + side, QFileDevice::Permissions(0x4444));
    if (!withIndex)
        QFile::remove(copy + u"/SD.db-shm"_s);

    testkit::ReadOnlyFolder ro(copy);
    Session s;
    const bool opened = s.open(copy + u"/SD.db"_s, OpenMode::ReadOnly);
    if (!withIndex) {
        // The log cannot be read without writing its index: say so.
        QVERIFY(!opened);
        QCOMPARE(s.errorText(),
            u"База данных не была закрыта после записи, а папка недоступна для записи: "_s + copy
                + u"/SD.db"_s);
        // The rest reads the database, which this data row could not open.
        return;
    }
    QVERIFY2(opened, qPrintable(s.errorText()));
    Cursor *c = s.use(u"Товары"_s);
    c->goTop();
    // Key 1 was created as "Товар 3", so this text can have come only from the log.
    QCOMPARE(c->value(u"Название"_s).toString().trimmed(), u"Из журнала"_s);
}

// A new database in a closed folder must fail with a message that names the folder, not the file.
void TestReadOnlyFolder::creationIsRefused()
{
    const QString folder = m_dir.filePath(u"empty"_s);
    QDir().mkpath(folder);
    testkit::ReadOnlyFolder ro(folder);
    QString err;
    QVERIFY(!database::create(folder + u"/SD.db"_s, goods(), &err));
    QCOMPARE(err, u"Нет права записи в папку базы данных: "_s + folder);
}

QTEST_GUILESS_MAIN(TestReadOnlyFolder)
#include "tst_readonlyfolder.moc"
