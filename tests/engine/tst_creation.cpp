/*
 * Checks that creating a database gives either a whole file under its name or nothing, when the
 * process is killed, when a tag's expression is wrong and when all goes well. For the kill the
 * program starts itself again: main() sees --create and hands over to runCreator(), which blocks
 * inside the creation and prints a line for the parent to wait on. The last test removes an index
 * behind the engine's back and checks that the file still reads, sorts and reindexes. Each case
 * has its own folder or file in m_dir.
 */
#include "engine/cursor.h"
#include "engine/database.h"
#include "engine/expr/expr.h"
#include "engine/session.h"

#include "core/runsettings.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

#include <csignal>
#include <cstdio>

using namespace Qt::StringLiterals;
using namespace engine;

namespace {

// Gives the expression to Товары alone, the third of four tables, so a wrong or blocking tag has
// sound tables before and after it.
Schema shop(const QString &tagExpression = u"Название"_s)
{
    Schema s;
    for (const QString &name : {u"Категория"_s, u"Страна"_s, u"Товары"_s, u"Продано"_s})
        s.add(TableDef(name, {Field::key(u"УН"_s), Field::text(u"Название"_s, 40)},
            {IndexTag(u"Название"_s, name == u"Товары"_s ? tagExpression : u"Название"_s)}));
    return s;
}

// The child of the kill test: creates a database and stops in the middle,
// while the translation of a tag runs, until it is killed.
int runCreator(const QString &path)
{
    // The function exists only in the child process. The tag calls it, so create() cannot get past
    // that tag until the function returns.
    expr::Function hold;
    hold.name = u"ЖДАТЬ"_s;
    hold.result = expr::Type::Text;
    hold.call = [](const core::Args &) -> core::Value {
        std::puts("inside");
        // The child's output is a pipe and therefore buffered; without the flush the parent would
        // see nothing and give up after its ten seconds.
        std::fflush(stdout);
        // The parent holds the other end of the input and writes nothing to it, so this read does
        // not return by itself.
        std::getchar(); // the parent kills the process meanwhile
        return QString();
    };
    expr::functions().add(hold);
    return database::create(path, shop(u"Название + ЖДАТЬ()"_s)) ? 0 : 1;
}

QStringList entries(const QString &folder)
{
    // Hidden files are listed as well, so a leftover whose name begins with a dot would be
    // noticed.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

class TestCreation : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void killedCreationLeavesNothing();
    void failedStepLeavesNothing_data();
    void failedStepLeavesNothing();
    void wholeAndReadable();
    void madeBeforeStillReads();

private:
    QTemporaryDir m_dir;
    int m_n = 0;
};

void TestCreation::init()
{
    core::runSettings().deleted = true;
    core::runSettings().collation = u"RUSSIAN"_s;
}

void TestCreation::killedCreationLeavesNothing()
{
    const QString folder = m_dir.filePath(u"kill"_s);
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + u"/SD.db"_s;
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {u"--create"_s, path});
    QVERIFY(child.waitForStarted());
    // Output can come only from inside the blocking function, so from here on the child is known
    // to be in the middle of its work.
    QVERIFY(child.waitForReadyRead(10000));
    QCOMPARE(child.readLine().trimmed(), QByteArray("inside"));
    // The tables are made; the file is not there under its name.
    QVERIFY(!QFileInfo::exists(path));
    ::kill(pid_t(child.processId()), SIGKILL);
    // SIGKILL cannot be caught, so no cleanup of the child runs. Waiting for its end makes the
    // next check look at the final state of the folder.
    child.waitForFinished();
    QVERIFY(!QFileInfo::exists(path));

    // Nothing blocks making it again, and it comes whole.
    QString err;
    QVERIFY2(database::create(path, shop(), &err), qPrintable(err));
    Session s;
    QVERIFY2(s.open(path, OpenMode::Shared), qPrintable(s.errorText()));
    QCOMPARE(s.schema().tables().size(), std::size_t(4));
    for (const TableDef &t : s.schema().tables())
        QCOMPARE(t.tags().size(), std::size_t(1));
}

void TestCreation::failedStepLeavesNothing_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("message");
    // The rows fail for different reasons: a name that no field has, and a known function that an
    // index may not use. In the second the position is 6, since DTOS( takes the first five
    // characters.
    QTest::newRow("unknown field")
        << u"Нет_такого"_s
        << u"Неверное выражение индекса Нет_такого: неизвестное имя Нет_такого (позиция 1)"_s;
    QTest::newRow("clock in an index")
        << u"DTOS(DATE())"_s
        << u"Неверное выражение индекса DTOS(DATE()): функция DATE не допускается в индексе "_s
           u"(позиция 6)"_s;
}

void TestCreation::failedStepLeavesNothing()
{
    QFETCH(QString, tag);
    QFETCH(QString, message);
    const QString folder = m_dir.filePath(u"fail%1"_s.arg(++m_n));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + u"/SD.db"_s;
    QString err;
    QVERIFY(!database::create(path, shop(tag), &err));
    // The whole text is compared, so the message must name the expression, the reason and the
    // position.
    QCOMPARE(err, message);
    // Neither the file nor its temporary name nor a side file is left.
    QCOMPARE(entries(folder), QStringList());
    // The same path is used again, so anything left by the failed attempt that blocks a creation
    // would show here. The list after it must hold the database alone, without side files.
    QVERIFY2(database::create(path, shop(), &err), qPrintable(err));
    QCOMPARE(entries(folder), QStringList {u"SD.db"_s});
}

void TestCreation::wholeAndReadable()
{
    const QString path = m_dir.filePath(u"whole.db"_s);
    QString err;
    QVERIFY(database::create(path, shop(), &err));
    // The file can be opened by every user of the shop, as any file made here.
    const auto perms = QFileInfo(path).permissions();
    QVERIFY(perms & QFileDevice::ReadOther);
    // An existing file is refused, not overwritten.
    QVERIFY(!database::create(path, shop(), &err));
    QCOMPARE(err, u"Файл базы данных уже существует: "_s + path);
    const QString missing = m_dir.filePath(u"нет/SD.db"_s);
    // A missing folder is refused too; create() does not make it.
    QVERIFY(!database::create(missing, shop(), &err));
    QCOMPARE(err, u"Нет папки базы данных: "_s + QFileInfo(missing).absolutePath());
}

void TestCreation::madeBeforeStillReads()
{
    // The form of the files made before: the same tables and description;
    // a tag over a function of the language had no SQLite index then.
    const QString path = m_dir.filePath(u"before.db"_s);
    Schema schema = shop();
    // This is a second tag on Товары, beside the one from shop(), and the one that loses its index
    // below.
    schema.table(u"Товары"_s)->addTag(IndexTag(u"Буквы"_s, u"UPPER(LEFT(Название, 2))"_s));
    QString err;
    QVERIFY2(database::create(path, schema, &err), qPrintable(err));
    {
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        // The index is named after the table and the tag, joined by two underscores. Dropping it
        // leaves the engine's own description of the tag in place, so setOrder() can still find
        // it.
        QCOMPARE(
            sqlite3_exec(db, "DROP INDEX \"Товары__Буквы\"", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    Session s;
    QVERIFY2(s.open(path, OpenMode::Shared), qPrintable(s.errorText()));
    Cursor *c = s.use(u"Товары"_s);
    // The tag gives КО for Кофе and ЧА for both чайник and Чай. Equal keys keep the order of
    // adding, so чайник comes before Чай though it is the longer name.
    for (const QString &name : {u"чайник"_s, u"Кофе"_s, u"Чай"_s}) {
        QVERIFY(c->appendBlank() > 0);
        QVERIFY(c->setValue(u"Название"_s, name));
    }
    QVERIFY(c->setOrder(u"Буквы"_s));
    QStringList seen;
    for (c->goTop(); !c->eof(); c->skip())
        seen << c->value(u"Название"_s).toString().trimmed();
    QCOMPARE(seen, (QStringList {u"Кофе"_s, u"чайник"_s, u"Чай"_s}));
    // Of the two rows with the key ЧА the search must stop at the first in order.
    QVERIFY(c->seek(u"ЧА"_s));
    QCOMPARE(c->value(u"Название"_s).toString().trimmed(), u"чайник"_s);
    // An exclusive opening needs the file to itself, so the shared session is closed first.
    s.close();
    Session ex;
    QVERIFY(ex.open(path, OpenMode::Exclusive));
    // Rebuilding must cope with an index that is not there to begin with.
    QVERIFY2(ex.reindex(u"Товары"_s), qPrintable(ex.errorText()));
}

int main(int argc, char **argv)
{
    // Needed before either branch: the kill test asks it for the path of the program.
    QCoreApplication app(argc, argv);
    // Checked before qExec(), which would otherwise take --create for an argument of its own and
    // run the tests in the child.
    if (argc == 3 && QByteArray(argv[1]) == "--create")
        return runCreator(QString::fromLocal8Bit(argv[2]));
    TestCreation t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_creation.moc"
