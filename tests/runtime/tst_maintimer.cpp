/*
 * Checks the timer that watches a control file and reports idle time, mostly by calling Timer() by
 * hand under a fixed clock, so no test waits for real seconds. Timer() returns true when it has
 * given an exit message, which happens when the control file changes or is gone. Otherwise it
 * calls the control program with the seconds since a new key was noticed. Exit messages and idle
 * values are collected in member lists. The last test uses the real clock and a running program to
 * see the exit through.
 */
#include "runtime/maintimer.h"

#include "core/clock.h"
#include "core/error.h"
#include "core/notice.h"
#include "core/vars.h"
#include "engine/expr/expr.h"
#include "runtime/dispatcher.h"
#include "runtime/guard.h"
#include "runtime/screen.h"
#include "runtime/start.h"
#include "tests/support/testkit.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using core::Args;
using core::Value;
using runtime::MainTimer;

namespace {

// An object whose method the timer may call.
class Watcher : public QObject
{
    Q_OBJECT
public:
    QList<double> seen;
    // Invokable, so that it can be called by name as oWatch.idle.
    Q_INVOKABLE void idle(double seconds) { seen << seconds; }
};

const QDateTime kNoon(QDate(2026, 12, 21), QTime(12, 0, 0));

} // namespace

class TestMainTimer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void unarmedByTheProgram();
    void controlFile_data();
    void controlFile();
    void currentFolderChanged();
    void idleSeconds();
    void idleAcrossMidnight();
    void exitMessageBeforeIdle();
    void lockAgainstReentry();
    void abortKeepsLock();
    void objectMethod();
    void endsTheProgram();

private:
    QString touch(const QString &name);
    void registerProbe();
    std::unique_ptr<QTemporaryDir> m_dir;
    QStringList m_exits;
    QList<double> m_idle;
    // Runs inside IdleProbe, letting a test act while the control program is still at work. init()
    // empties it because the functions put here may capture locals of a finished test.
    std::function<void()> m_duringIdle;
    MainTimer::ExitNotice m_previous;
};

void TestMainTimer::initTestCase() { registerProbe(); }

// Adds IdleProbe to the expression functions once for the whole run, as an ordinary procedure that
// a control program name can refer to.
void TestMainTimer::registerProbe()
{
    engine::expr::Function f;
    f.name = u"IdleProbe"_s;
    f.minArgs = 1;
    f.maxArgs = 1;
    // Each call records a value, so it has an effect beyond its result.
    f.pure = false;
    f.call = [this](const Args &a) {
        // Recorded before m_duringIdle runs, so a call that fails in there is counted as well;
        // abortKeepsLock() relies on this.
        m_idle << a[0].toDouble();
        if (m_duringIdle)
            m_duringIdle();
        return Value(true);
    };
    engine::expr::functions().add(f);
}

void TestMainTimer::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_exits.clear();
    m_idle.clear();
    m_duringIdle = {};
    m_previous = MainTimer::setExitNotice([this](const QString &t) { m_exits << t; });
    core::setFixedNow(kNoon);
}

void TestMainTimer::cleanup()
{
    MainTimer::setExitNotice(m_previous);
    // An invalid date and time gives the real clock back.
    core::setFixedNow({});
}

QString TestMainTimer::touch(const QString &name)
{
    const QString path = m_dir->filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("admin");
    return path;
}

// A new timer is idle by itself: not started, interval 0, and a tick with no file or program set
// does nothing. Whoever uses it has to arm it.
void TestMainTimer::unarmedByTheProgram()
{
    MainTimer timer;
    QCOMPARE(timer.objectName(), u"MainTimer"_s);
    QVERIFY(!timer.isActive());
    QCOMPARE(timer.interval(), 0);
    QVERIFY(!timer.Timer()); // nothing to watch
    QVERIFY(m_exits.isEmpty());
}

void TestMainTimer::controlFile_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("message");

    // The second column is the expected exit message; an empty one means that the program goes on.
    QTest::newRow("touched") << u"touch"_s << MainTimer::kExitRestart;
    QTest::newRow("deleted") << u"delete"_s << MainTimer::kExitIndefinitely;
    QTest::newRow("missing from the start") << u"missing"_s << MainTimer::kExitIndefinitely;
    QTest::newRow("unchanged") << u"none"_s << QString();
}

void TestMainTimer::controlFile()
{
    QFETCH(QString, change);
    QFETCH(QString, message);
    const QString path =
        change == u"missing"_s ? m_dir->filePath(u"none.ctl"_s) : touch(u"admin.ctl"_s);
    MainTimer timer;
    timer.setControlFile(path);
    QCOMPARE(timer.ControlFile_FULLPATH(), QString()); // a full path already
    // The first tick only remembers the file's time and the second finds it unchanged. A file
    // missing from the start gets no such ticks, so its very first one must already end in the
    // exit message.
    if (change != u"missing"_s) {
        QVERIFY(!timer.Timer());
        QCOMPARE(timer.ControlFileSign(), QFileInfo(path).lastModified());
        QVERIFY(!timer.Timer());
    }
    if (change == u"touch"_s) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Setting the time outright makes it differ at once, without waiting for the file system's
        // clock to move on.
        QVERIFY(f.setFileTime(kNoon.addSecs(3600), QFileDevice::FileModificationTime));
    } else if (change == u"delete"_s) {
        QVERIFY(QFile::remove(path));
    }
    QCOMPARE(timer.Timer(), !message.isEmpty());
    QCOMPARE(m_exits, message.isEmpty() ? QStringList() : QStringList {message});
    // The message has lines parted by a carriage return; the second line tells a restart from an
    // absence of unknown length.
    QCOMPARE(message.split(u'\r').value(1),
        change == u"touch"_s ? u"ПЕРЕЗАПУСТИТЕ ПРОГРАММУ ПОСЛЕ ВЫХОДА"_s
            : message.isEmpty() ? QString()
                                : u"НА НЕОПРЕДЕЛЕННОЕ ВРЕМЯ"_s);
}

void TestMainTimer::currentFolderChanged()
{
    touch(u"admin.ctl"_s);
    const QString before = QDir::currentPath();
    QDir::setCurrent(m_dir->path());
    MainTimer timer;
    timer.setControlFile(u"admin.ctl"_s);
    // The relative name was resolved against the folder current when it was set, and that full
    // path outlives the change of folder.
    QCOMPARE(timer.ControlFile_FULLPATH(), m_dir->filePath(u"admin.ctl"_s));
    QVERIFY(!timer.Timer());
    QDir::setCurrent(before);
    QStringList notices;
    const core::NoticeSink old = core::setNoticeSink([&](const QString &t) { notices << t; });
    QVERIFY(!timer.Timer());
    QVERIFY(!timer.Timer());
    core::setNoticeSink(old);
    // Said once; the watch goes on under the full path.
    QCOMPARE(
        notices, QStringList {u"Сменился умолчательный каталог программы !!!\r"_s + m_dir->path()});
    // Both ticks after the change are counted, although the notice was given only once.
    QCOMPARE(timer.ControlFileLost(), 2);
    QVERIFY(m_exits.isEmpty());
}

void TestMainTimer::idleSeconds()
{
    QWidget target;
    target.show();
    MainTimer timer;
    timer.setControlProgram(u"IdleProbe"_s);
    QVERIFY(!timer.Timer());
    core::setFixedNow(kNoon.addSecs(30));
    timer.Timer(); // no key yet: nothing to count from
    QTest::keyClick(&target, Qt::Key_A);
    core::setFixedNow(kNoon.addSecs(40));
    timer.Timer(); // the key was seen now
    core::setFixedNow(kNoon.addSecs(45));
    timer.Timer();
    QTest::keyClick(&target, Qt::Key_A); // the same key again counts on
    core::setFixedNow(kNoon.addSecs(50));
    timer.Timer();
    QTest::keyClick(&target, Qt::Key_B);
    core::setFixedNow(kNoon.addSecs(52));
    timer.Timer();
    // Counting starts at the tick that notices a key. A is noticed at +40, giving 0, then 5 at
    // +45; pressing A again does not restart the count, so +50 gives 10. B is a new key, so +52
    // gives 0.
    QCOMPARE(m_idle, (QList<double> {0, 0, 0, 5, 10, 0}));
    QCOMPARE(timer.LastKeyPress(), int(Qt::Key_B));
    QVERIFY(!timer.ControlProgLock());
}

// The count starts over at midnight: 50 seconds at 23:59:50, then 0 instead of 70 at 00:00:10, and
// 5 five seconds later.
void TestMainTimer::idleAcrossMidnight()
{
    QWidget target;
    target.show();
    MainTimer timer;
    timer.setControlProgram(u"IdleProbe"_s);
    QTest::keyClick(&target, Qt::Key_C);
    const QDateTime late(QDate(2026, 12, 21), QTime(23, 59, 0));
    core::setFixedNow(late);
    timer.Timer();
    core::setFixedNow(late.addSecs(50));
    timer.Timer();
    core::setFixedNow(late.addSecs(70)); // 00:00:10
    timer.Timer();
    core::setFixedNow(late.addSecs(75));
    timer.Timer();
    QCOMPARE(m_idle, (QList<double> {0, 50, 0, 5}));
}

// With both watches due, the file comes first: the exit message ends the tick and the control
// program is not called.
void TestMainTimer::exitMessageBeforeIdle()
{
    MainTimer timer;
    timer.setControlProgram(u"IdleProbe"_s);
    timer.setControlFile(m_dir->filePath(u"none.ctl"_s));
    QVERIFY(timer.Timer());
    QVERIFY(m_idle.isEmpty());
    QCOMPARE(m_exits.size(), 1);
}

void TestMainTimer::lockAgainstReentry()
{
    MainTimer timer;
    timer.setControlProgram(u"IdleProbe"_s);
    bool lockedInside = false;
    bool inner = false;
    m_duringIdle = [&] {
        lockedInside = timer.ControlProgLock();
        // Lets the probe tick only once, so the test would end even if the lock did not hold.
        if (!inner) {
            inner = true;
            timer.Timer(); // a tick while the procedure runs (a dialog of its own)
        }
    };
    timer.Timer();
    QVERIFY(lockedInside);
    // The nested tick found the lock set and skipped the control program; the lock is released
    // when the outer call returns.
    QCOMPARE(m_idle.size(), 1);
    QVERIFY(!timer.ControlProgLock());
}

// Ignoring an error lets the tick finish and release the lock. Aborting leaves the tick midway
// with the lock still set, so the failing procedure is not called on later ticks.
void TestMainTimer::abortKeepsLock()
{
    MainTimer timer;
    timer.setControlProgram(u"IdleProbe"_s);
    {
        testkit::ScriptedErrors errors {core::ErrorChoice::Ignore};
        m_duringIdle = [] { core::fail(u"Сбой простоя"_s); };
        timer.Timer();
        QVERIFY(!timer.ControlProgLock()); // Ignore: the tick went on
        testkit::ScriptedErrors abort {core::ErrorChoice::Abort};
        timer.Timer();
        QCOMPARE(abort.messages(), QStringList {u"Сбой простоя"_s});
    }
    QVERIFY(timer.ControlProgLock());
    m_duringIdle = {};
    timer.Timer();
    // One ignored and one aborted call; the third tick added none.
    QCOMPARE(m_idle.size(), 2); // not called again

    testkit::ScriptedErrors errors;
    MainTimer unknown;
    unknown.setControlProgram(u"НетТакой"_s);
    unknown.Timer();
    QCOMPARE(errors.messages(), QStringList {u"Не найдена процедура НетТакой"_s});
}

void TestMainTimer::objectMethod()
{
    Watcher w;
    core::vars().set(u"oWatch"_s, Value(static_cast<QObject *>(&w)));
    MainTimer timer;
    timer.setControlProgram(u"oWatch.idle"_s);
    timer.Timer();
    // Removed while the object still exists, since the variable refers to a local.
    core::vars().remove(u"oWatch"_s);
    QCOMPARE(w.seen, QList<double> {0});
}

void TestMainTimer::endsTheProgram()
{
    // The timer and the event loop run in real time here, so the clock fixed by init() is
    // released.
    core::setFixedNow({});
    const QString control = touch(u"admin.ctl"_s);
    QStringList keys;
    bool dialogEnded = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // Ends a program that does not stop by itself; exit code 1 tells this from the expected 0.
    connect(&watchdog, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    watchdog.start(10000);
    runtime::setAnswerProcedure([&](const Args &args) -> Value {
        const QString key = runtime::environmentKey(args);
        keys << key;
        if (key == u"Ник пользователя"_s)
            return u"Иванов"_s;
        if (key == u"FIRST START"_s) {
            // A program of the framework arms the timer.
            auto *timer = runtime::screen()->findChild<MainTimer *>();
            timer->setControlFile(control);
            timer->setInterval(10);
            // From here on the ticks come from the event loop, including the dialog's own loop.
            timer->start();
            // The administrator removes the control file while a dialog waits.
            QTimer::singleShot(0, qApp, [&] {
                QDialog dialog(runtime::screen());
                // The delay leaves room for some 10 ms ticks that see the file in place before it
                // disappears.
                QTimer::singleShot(50, qApp, [&] { QFile::remove(control); });
                runtime::execModal(&dialog);
                dialogEnded = true;
            });
        }
        return Value();
    });
    const int code = runtime::start();
    runtime::setAnswerProcedure({});
    // A single-shot timer is inactive once it has fired, so this shows that the program ended
    // without it.
    QVERIFY(watchdog.isActive());
    QCOMPARE(code, 0);
    // Set only after execModal() has returned, so the exit also closed the waiting dialog.
    QVERIFY(dialogEnded);
    QCOMPARE(m_exits, QStringList {MainTimer::kExitIndefinitely});
    QCOMPARE(keys.mid(keys.size() - 2), (QStringList {u"_SCREEN.Caption"_s, u"BEFORE QUIT"_s}));
}

QTEST_MAIN(TestMainTimer)
#include "tst_maintimer.moc"
