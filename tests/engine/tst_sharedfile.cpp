// Sessions of one process on one database file, with another process
// reading it beside them: opening a further session keeps the locks of the
// ones already open, so the other process never takes the log away.
#include "engine/cursor.h"
#include "engine/database.h"
#include "engine/session.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

#include <cstring>

using namespace Qt::StringLiterals;
using namespace engine;

namespace {

constexpr const char *kOutsideReader = "--outside-reader";

// The other process: opens the file with SQLite alone, reads, closes. The
// last connection to close checkpoints the log and deletes it.
int readAsOutsider(const char *path)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return 2;
    const int rc =
        sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_OK ? 0 : 3;
}

Schema oneTable()
{
    Schema s;
    s.add(TableDef(u"Строки"_s, {Field::key(u"УН"_s), Field::text(u"Текст"_s, 20)}));
    return s;
}

} // namespace

class TestSharedFile : public QObject
{
    Q_OBJECT

private slots:
    void secondSessionKeepsTheLocks()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"SD.db"_s);
        QString err;
        QVERIFY2(database::create(path, oneTable(), &err), qPrintable(err));

        Session first;
        QVERIFY2(first.open(path, OpenMode::Shared), qPrintable(first.errorText()));
        Cursor *rows = first.use(u"Строки"_s);
        QVERIFY(rows && rows->appendBlank() > 0);
        QVERIFY(rows->setValue(u"Текст"_s, u"первая"_s));
        QVERIFY(QFileInfo::exists(path + u"-wal"_s));

        Session second;
        QVERIFY2(second.open(path, OpenMode::Shared), qPrintable(second.errorText()));

        QProcess outsider;
        outsider.start(
            QCoreApplication::applicationFilePath(), {QString::fromLatin1(kOutsideReader), path});
        QVERIFY(outsider.waitForFinished(30000));
        QCOMPARE(outsider.exitCode(), 0);

        // The log is still the one the sessions write to: a row written now
        // is seen by a connection opened afterwards.
        QVERIFY(QFileInfo::exists(path + u"-wal"_s));
        Cursor *more = second.use(u"Строки"_s);
        QVERIFY(more && more->appendBlank() > 0);
        Session third;
        QVERIFY2(third.open(path, OpenMode::ReadOnly), qPrintable(third.errorText()));
        QCOMPARE(third.use(u"Строки"_s)->recCount(), 2);
    }
};

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], kOutsideReader) == 0)
        return readAsOutsider(argv[2]);
    QCoreApplication app(argc, argv);
    TestSharedFile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sharedfile.moc"
