/*
 * Checks the making of the shop database and the lookup of its path. Each test makes its own files
 * in temporary folders; two of them open the database through a session, to compare it with the
 * table definitions or to take keys from blank rows, and the last one moves the process between
 * folders.
 */
#include "shop/database.h"

#include "engine/cursor.h"
#include "engine/session.h"
#include "shop/privatesession.h"
#include "shop/schema.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestDatabase : public QObject
{
    Q_OBJECT

private slots:
    void createsElevenTables();
    void keysBeforeSave();
    void refusesExistingFile();
    void pathFollowsCurrentFolder();
};

void TestDatabase::createsElevenTables()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"SD.db"_s);
    QString error;
    QVERIFY2(shop::createDatabase(path, &error), qPrintable(error));
    engine::Session s;
    QVERIFY2(s.open(path, engine::OpenMode::ReadOnly), qPrintable(s.errorText()));
    QCOMPARE(s.schema().tables().size(), std::size_t(11));
    for (const shop::TableDef &t : shop::tables()) {
        engine::Cursor *c = s.use(t.name);
        QVERIFY2(c, qPrintable(t.name));
        // The key comes first; the audit fields are where the table has them.
        QCOMPARE(c->table().keyField().name, t.key());
        // Tested both ways: a table not marked for audit must not have the field either.
        QCOMPARE(c->table().indexOf(u"ТК_ОПЕР"_s) >= 0, t.audit);
        for (const shop::IndexDef &i : t.indexes)
            QVERIFY(c->setOrder(i.tag));
    }
    // Names compare case-blind.
    QVERIFY(s.use(u"ПРОДАНО"_s, u"lines"_s));
    QCOMPARE(s.cursor(u"lines"_s)->table().indexOf(u"кодпродажи"_s), 1);
}

void TestDatabase::keysBeforeSave()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"SD.db"_s);
    QVERIFY(shop::createDatabase(path));
    engine::Session s;
    QVERIFY(s.open(path, engine::OpenMode::Shared));
    engine::Cursor *sale = s.use(u"Продажа"_s);
    QVERIFY(sale);
    const qint64 saleKey = sale->appendBlank();
    QVERIFY(saleKey > 0); // the key exists before anything is written
    engine::Cursor *line = s.use(u"Продано"_s);
    const qint64 lineKey = line->appendBlank();
    QVERIFY(lineKey > 0);
    // The sold line takes the key of a sale that has not been saved. Nothing is saved in this
    // test, so the value read back comes from the pending row, and it comes as a double.
    QVERIFY(line->setValue(u"КодПродажи"_s, saleKey));
    QCOMPARE(line->value(u"кодпродажи"_s), core::Value(double(saleKey)));
}

void TestDatabase::refusesExistingFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"SD.db"_s);
    QVERIFY(shop::createDatabase(path));
    QString error;
    QVERIFY(!shop::createDatabase(path, &error));
    QVERIFY(!error.isEmpty());
}

void TestDatabase::pathFollowsCurrentFolder()
{
    // The file is found case-blind in the current folder, and found again
    // when the folder changes or the file is renamed.
    const QString was = QDir::currentPath();
    QTemporaryDir one;
    QTemporaryDir two;
    QVERIFY(QDir(one.path()).mkpath(u"DATA"_s));
    QVERIFY(QDir(two.path()).mkpath(u"data"_s));
    QVERIFY(shop::createDatabase(one.filePath(u"DATA/SD.db"_s)));
    QVERIFY(QDir::setCurrent(one.path()));
    // A temporary folder may be reached through a symbolic link, so the expected path is resolved
    // first; the two texts could differ otherwise.
    QCOMPARE(shop::databasePath(), QDir(one.path()).canonicalPath() + u"/DATA/SD.db"_s);
    QVERIFY(QDir::setCurrent(two.path()));
    const QString base = QDir(two.path()).canonicalPath();
    // Not there yet: the name as written, then the file once it is made.
    QCOMPARE(shop::databasePath(), base + u"/data/SD.db"_s);
    QVERIFY(shop::createDatabase(two.filePath(u"data/sd.db"_s)));
    QCOMPARE(shop::databasePath(), base + u"/data/sd.db"_s);
    QVERIFY(QFile::rename(two.filePath(u"data/sd.db"_s), two.filePath(u"data/Sd.DB"_s)));
    QCOMPARE(shop::databasePath(), base + u"/data/Sd.DB"_s);
    // Back in the first folder the first file must be found again, so a path remembered from the
    // second one would fail here.
    QVERIFY(QDir::setCurrent(one.path()));
    QCOMPARE(shop::databasePath(), QDir(one.path()).canonicalPath() + u"/DATA/SD.db"_s);
    // The current folder belongs to the whole process, so the one found at the start is set again.
    QVERIFY(QDir::setCurrent(was));
}

QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
