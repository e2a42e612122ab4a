#include "shop/database.h"
#include "shop/defglobb.h"
#include "shop/privatesession.h"
#include "shop/starterl.h"

#include "core/vars.h"
#include "engine/database.h"
#include "engine/session.h"
#include "runtime/dispatcher.h"
#include "runtime/start.h"
#include "tests/support/testkit.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <QTimer>

#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

enum class Damage { Missing, Corrupt, Foreign, Locked, Unreadable };

void put(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

QString logText(const QDir &root)
{
    QFile f(root.filePath(u"ERRORLOG.TXT"_s));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

// A start that fails shows the engine's message, writes it to the error log
// and ends the program with a non-zero exit status.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { QDir::setCurrent(m_cwd); }
    void init();
    void cleanup();
    void failedStart_data();
    void failedStart();
    void missingConfiguration();
    void builtProgramExitStatus();

private:
    // A program folder whose database is damaged as told; the engine's own
    // message for it.
    QString prepare(Damage damage);

    QString m_cwd;
    std::unique_ptr<QTemporaryDir> m_dir;
    int m_lockFd = -1;
};

void TestStartup::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    m_cwd = QDir::currentPath();
    shop::setRefusalWait(0);
}

void TestStartup::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QDir root(m_dir->path());
    QVERIFY(root.mkpath(u"DATA"_s));
    put(root.filePath(u"CONFIG.ZTN"_s), QByteArray());
    QDir::setCurrent(root.path());
    runtime::setAnswerProcedure(shop::starterl);
}

void TestStartup::cleanup()
{
    if (m_lockFd >= 0)
        ::close(m_lockFd);
    m_lockFd = -1;
    engine::closeAllSessions();
    runtime::setAnswerProcedure({});
    core::vars().clear();
    QDir::setCurrent(m_cwd);
    m_dir.reset();
}

QString TestStartup::prepare(Damage damage)
{
    const QDir root(m_dir->path());
    const QString db = root.filePath(shop::kDatabaseFile);
    switch (damage) {
    case Damage::Missing:
        break;
    case Damage::Corrupt:
        put(db, QByteArray(8192, 'x'));
        break;
    case Damage::Foreign: {
        // A container of the engine, but not the shop's.
        engine::Schema other;
        other.add(engine::TableDef(u"Чужая"_s, {engine::Field::key(u"УН"_s)}));
        if (!engine::database::create(db, other))
            return {};
        break;
    }
    case Damage::Locked:
        // Another program has it to itself: its exclusive lock on the
        // companion lock file, which start-up's closing of sessions leaves alone.
        if (!shop::createDatabase(db))
            return {};
        m_lockFd = ::open(QFile::encodeName(db + u".lck"_s).constData(), O_RDWR | O_CREAT, 0666);
        if (m_lockFd < 0 || ::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0)
            return {};
        break;
    case Damage::Unreadable:
        // A folder where the file should be cannot be read as one, for root too.
        if (!root.mkpath(shop::kDatabaseFile))
            return {};
        break;
    }
    engine::Session probe(u"probe"_s);
    if (probe.open(db, engine::OpenMode::ReadOnly, shop::databaseTables()))
        return {};
    return probe.errorText();
}

void TestStartup::failedStart_data()
{
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<QString>("button");
    QTest::newRow("missing, ignored") << Damage::Missing << u"Пропустить"_s;
    QTest::newRow("missing, aborted") << Damage::Missing << u"Прервать"_s;
    QTest::newRow("corrupt") << Damage::Corrupt << u"Пропустить"_s;
    QTest::newRow("foreign") << Damage::Foreign << u"Пропустить"_s;
    QTest::newRow("locked") << Damage::Locked << u"Прервать"_s;
    QTest::newRow("unreadable") << Damage::Unreadable << u"Пропустить"_s;
}

void TestStartup::failedStart()
{
    QFETCH(Damage, damage);
    QFETCH(QString, button);
    const QString message = prepare(damage);
    QVERIFY(!message.isEmpty());
    testkit::ModalAnswerer answers(10000);
    answers.then(testkit::ModalAnswerer::clickButton(button));
    // Should start-up go on after all, the event loop ends instead of waiting.
    QTimer stop;
    stop.setSingleShot(true);
    connect(&stop, &QTimer::timeout, qApp, &QCoreApplication::quit);
    stop.start(20000);
    const int status = runtime::start();
    QVERIFY(!answers.timedOut());
    QCOMPARE(answers.pending(), 0);
    QCOMPARE(status, 1);
    // The box showed the engine's message; the log holds it.
    QCOMPARE(answers.seenTitles(), QStringList {u"Обратитесь к разработчику"_s});
    QVERIFY2(
        answers.seenTexts().value(0).contains(message), qPrintable(answers.seenTexts().value(0)));
    const QString log = logText(QDir(m_dir->path()));
    QVERIFY2(log.contains(u"Error 1098 - "_s + message), qPrintable(log));
}

void TestStartup::missingConfiguration()
{
    // Refused before the log has a name: the notice says why, and the exit
    // status that start-up failed.
    QVERIFY(QFile::remove(QDir(m_dir->path()).filePath(u"CONFIG.ZTN"_s)));
    QVERIFY(shop::createDatabase(QDir(m_dir->path()).filePath(shop::kDatabaseFile)));
    testkit::ModalAnswerer watchdog(10000);
    QCOMPARE(runtime::start(), 1);
    QVERIFY(!watchdog.timedOut());
}

// The built program itself, started as a child on a folder without its
// database: nobody answers, so it runs unattended and must not hang.
void TestStartup::builtProgramExitStatus()
{
#ifndef SHOPBOOKS_BINARY
    QSKIP("the program is not built here");
#else
    const QString message = prepare(Damage::Missing);
    QProcess program;
    program.setWorkingDirectory(m_dir->path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"SHOPBOOKS_UNATTENDED"_s, u"1"_s);
    program.setProcessEnvironment(env);
    program.start(QString::fromUtf8(SHOPBOOKS_BINARY), {});
    QVERIFY(program.waitForStarted(10000));
    if (!program.waitForFinished(60000)) {
        program.kill();
        program.waitForFinished();
        QFAIL("the program did not end");
    }
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    const QString errors = QString::fromUtf8(program.readAllStandardError());
    QVERIFY2(errors.contains(message), qPrintable(errors));
    QVERIFY(logText(QDir(m_dir->path())).contains(u"Error 1098 - "_s + message));
#endif
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
