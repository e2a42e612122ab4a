/*
 * Runs the program from start-up to shut-down inside the test and compares the keys it asks the
 * application for with the expected sequence. A Run object installs the answer procedure and the
 * menu program, writes down what is asked, lets a test step in through onKey and then answers from
 * its table. Those answers decide how far start-up gets. A run that reaches FIRST START is
 * normally ended by a posted quit, and a watchdog timer ends a loop that would otherwise go on.
 */
#include "runtime/start.h"

#include "core/vars.h"
#include "runtime/dispatcher.h"
#include "runtime/main_cls.h"
#include "runtime/maintimer.h"
#include "runtime/screen.h"

#include <QApplication>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using core::Args;
using core::Value;

namespace {

class FakeRunner : public runtime::UpdateRunner
{
public:
    explicit FakeRunner(bool restart)
        : m_restart(restart)
    {
        setObjectName(u"MainPATCH"_s);
    }
    void Обновить(const QString &key) override { keys << key; }
    bool НадоПерезапустить() const override { return m_restart; }
    QStringList keys;

private:
    bool m_restart;
};

// The application's answers for one run: records each key (with its
// further arguments) and answers from a table.
struct Run {
    QStringList keys;
    QHash<QString, Value> answers;
    QStringList destroyed;
    QStringList menuBarSeen;
    bool quitAtFirstStart = true;
    std::function<void(const QString &key)> onKey;

    // The procedures installed here hold a pointer to this Run, so it must stay in place until the
    // destructor takes them out again.
    Run()
    {
        answers.insert(u"Ник пользователя"_s, u"Иванов"_s);
        runtime::setAnswerProcedure([this](const Args &args) {
            QString line = runtime::environmentKey(args);
            for (int i = 1; i < args.size(); ++i)
                line += u" | "_s + args[i].debugText();
            keys << line;
            const QString key = runtime::environmentKey(args);
            // The hook runs after the key is noted and before the table is read. A key asked from
            // inside it therefore lands behind the outer one in keys, and an answer it inserts
            // already counts.
            if (onKey)
                onKey(key);
            // The zero timer fires only when events are processed, so quit reaches the running
            // loop instead of being called before the loop starts.
            if (key == u"FIRST START"_s && quitAtFirstStart)
                QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            return answers.value(key);
        });
        runtime::setMainMenuProgram([this] {
            QMenuBar *bar = runtime::screen()->menuBar();
            menuBarSeen << QString::number(bar->actions().size());
            keys << u"MAINMENU"_s;
        });
    }
    ~Run()
    {
        runtime::setAnswerProcedure({});
        runtime::setMainMenuProgram({});
        runtime::setUpdateRunnerFactory({});
    }
    // Notes the order in which the members of the main window go.
    void watchTeardown()
    {
        runtime::Screen *s = runtime::screen();
        // An object that does not exist is passed over, so a run without an update runner has no
        // MainPATCH entry. The connections write into this Run, which must outlive the watched
        // objects.
        const auto note = [this](QObject *o, const QString &name) {
            if (o)
                QObject::connect(o, &QObject::destroyed, [this, name] { destroyed << name; });
        };
        note(s->findChild<runtime::MainTimer *>(), u"MainTimer"_s);
        note(runtime::MainPATCH(), u"MainPATCH"_s);
        note(runtime::mainObj(), u"MainObj"_s);
        note(s, u"_SCREEN"_s);
    }
};

const QStringList kSplash {u"_SCREEN.Заставка"_s, u"_SCREEN.Version"_s};
// The list opens with a call whose key is empty. The second Caption entry carries " | -1" because
// the answer procedure appends further arguments to the key.
const QStringList kUpToNick {QString(), u"SET CONFIRM"_s, u"SET PROCEDURE"_s, u"SET CLASSLIB"_s,
    u"_SCREEN.Icon"_s, u"_SCREEN.Caption"_s, u"_SCREEN.Caption | -1"_s, u"Ник пользователя"_s};
// failures_data() cuts this list with mid(0, n), so the positions count: the first three entries
// end with BEFORE OPEN, the first five with AFTER OPEN.
const QStringList kRest {u"_SCREEN"_s, u"USEBASE SETUP"_s, u"BEFORE OPEN"_s, u"BASE OPEN"_s,
    u"AFTER OPEN"_s, u"MAINMENU"_s, u"FIRST START"_s};
const QStringList kShutDown {u"_SCREEN.Caption"_s, u"BEFORE QUIT"_s};

} // namespace

class TestStart : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_watchdog.start(); }
    void cleanup() { m_watchdog.stop(); }
    void initTestCase()
    {
        m_watchdog.setInterval(10000);
        connect(&m_watchdog, &QTimer::timeout, qApp, &QCoreApplication::quit);
    }
    void fullSequence();
    void failures_data();
    void failures();
    void teardownOrder();
    void restartSkipsLoop();
    void arguments_data();
    void arguments();
    void splashShownBeforeStartUp();
    void shutDownEmptiesCashier();
    void abortDuringStartUp_data();
    void abortDuringStartUp();

private:
    QTimer m_watchdog;
};

void TestStart::fullSequence()
{
    Run run;
    QString cashierAtQuit;
    run.onKey = [&](const QString &key) {
        // Shut-down empties cashier, so it has to be read while BEFORE QUIT is being asked, not
        // after start() returns.
        if (key == u"BEFORE QUIT"_s)
            cashierAtQuit = core::vars().get(u"cashier"_s).toString();
    };
    QCOMPARE(runtime::start(), 0);
    QCOMPARE(run.keys, kSplash + kUpToNick + kRest + kShutDown);
    QCOMPARE(run.menuBarSeen, QStringList {u"0"_s});
    QCOMPARE(cashierAtQuit, u"Иванов"_s);
    QVERIFY(!runtime::screen());
    QVERIFY(!runtime::mainObj());
}

void TestStart::failures_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<Value>("answer");
    QTest::addColumn<QStringList>("sent");

    const QStringList afterNick = kSplash + kUpToNick;
    QTest::newRow("no operator") << u"Ник пользователя"_s << Value() << afterNick;
    QTest::newRow("blank operator") << u"Ник пользователя"_s << Value(u"  "_s) << afterNick;
    QTest::newRow("operator not text") << u"Ник пользователя"_s << Value(true) << afterNick;
    QTest::newRow("before open false")
        << u"BEFORE OPEN"_s << Value(false) << afterNick + kRest.mid(0, 3);
    // In this table a false answer here is the one case that asks a further key, ERROR OPEN. The
    // rows that stop early end without the kShutDown keys.
    QTest::newRow("base open false") << u"BASE OPEN"_s << Value(false)
                                     << afterNick + kRest.mid(0, 4) + QStringList {u"ERROR OPEN"_s};
    QTest::newRow("after open false")
        << u"AFTER OPEN"_s << Value(false) << afterNick + kRest.mid(0, 5);
    // Only logical false stops.
    QTest::newRow("base open zero") << u"BASE OPEN"_s << Value(0) << afterNick + kRest + kShutDown;
}

void TestStart::failures()
{
    QFETCH(QString, key);
    QFETCH(Value, answer);
    QFETCH(QStringList, sent);
    Run run;
    // Removing the default matters for the null row, which inserts nothing: log-in then finds no
    // answer.
    if (key == u"Ник пользователя"_s)
        run.answers.remove(key);
    if (!answer.isNull())
        run.answers.insert(key, answer);
    runtime::start();
    QCOMPARE(run.keys, sent);
}

void TestStart::teardownOrder()
{
    // The first pass goes through the loop and quit, the second stops at BEFORE OPEN; the order of
    // destruction must be the same for both.
    for (const bool started : {true, false}) {
        Run run;
        if (!started)
            run.answers.insert(u"BEFORE OPEN"_s, false);
        runtime::setUpdateRunnerFactory([](const QString &) { return new FakeRunner(false); });
        // The log-in confirms the root, which makes the update runner.
        run.onKey = [&](const QString &key) {
            if (key == u"Ник пользователя"_s)
                runtime::ОкружениеПрограммы({u"SET DEFAULT TO"_s});
            if (key == u"BEFORE OPEN"_s)
                run.watchTeardown();
        };
        runtime::start();
        QCOMPARE(run.destroyed,
            (QStringList {u"MainTimer"_s, u"MainPATCH"_s, u"MainObj"_s, u"_SCREEN"_s}));
    }
    // Without an update runner.
    Run run;
    // The factory set in the loop above was cleared by the destructor of that loop's Run, so no
    // FakeRunner is made here.
    run.onKey = [&](const QString &key) {
        if (key == u"FIRST START"_s)
            run.watchTeardown();
    };
    runtime::start();
    QCOMPARE(run.destroyed, (QStringList {u"MainTimer"_s, u"MainObj"_s, u"_SCREEN"_s}));
}

void TestStart::restartSkipsLoop()
{
    Run run;
    run.quitAtFirstStart = false; // a loop that ran would wait for the watchdog
    FakeRunner *runner = nullptr;
    runtime::setUpdateRunnerFactory([&](const QString &) { return runner = new FakeRunner(true); });
    QStringList keysAtQuit;
    QElapsedTimer t;
    t.start();
    run.onKey = [&](const QString &key) {
        if (key == u"Ник пользователя"_s)
            runtime::ОкружениеПрограммы({u"SET DEFAULT TO"_s});
        // The runner is destroyed during start(), so its list is copied while the pointer is still
        // good.
        if (key == u"BEFORE QUIT"_s)
            keysAtQuit = runner->keys;
    };
    runtime::start();
    QVERIFY(t.elapsed() < 5000);
    QCOMPARE(run.keys, kSplash + kUpToNick + QStringList {u"SET DEFAULT TO"_s} + kRest + kShutDown);
    // The runner sees every key from the first "SET DEFAULT TO" on.
    QStringList handed =
        QStringList {u"SET DEFAULT TO"_s, u"Ник пользователя"_s} + kRest + kShutDown;
    // The menu program writes this entry itself, so it never passes the runner. SET DEFAULT TO
    // stands before the operator key because it is asked from inside that key's answer and
    // finishes first.
    handed.removeAll(u"MAINMENU"_s);
    // "BEFORE QUIT" itself is handed over after its answer.
    handed.removeLast();
    QCOMPARE(keysAtQuit, handed);
}

void TestStart::arguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("kept");
    QTest::newRow("none") << QStringList {} << QStringList {};
    QTest::newRow("three") << QStringList {u"a"_s, u"б"_s, u"c"_s}
                           << QStringList {u"a"_s, u"б"_s, u"c"_s};
    QStringList nine;
    for (int i = 1; i <= 9; ++i)
        nine << QString::number(i);
    QTest::newRow("nine") << nine << nine.mid(0, 8);
}

void TestStart::arguments()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, kept);
    Run run;
    QStringList seen;
    bool exists = true;
    run.onKey = [&](const QString &key) {
        if (key != u"FIRST START"_s)
            return;
        exists = core::vars().exists(u"МассивГлобальныхПараметров"_s);
        // With PARAMETERS alone the answer is the number of arguments kept, with a further number
        // i the i-th of them, counted from 1.
        const int n = int(runtime::ОкружениеПрограммы({u"PARAMETERS"_s}).toDouble());
        for (int i = 1; i <= n; ++i)
            seen << runtime::ОкружениеПрограммы({u"PARAMETERS"_s, i}).toString();
    };
    runtime::start(args);
    QCOMPARE(seen, kept);
    QCOMPARE(exists, !args.isEmpty());
}

void TestStart::splashShownBeforeStartUp()
{
    Run run;
    bool visible = false;
    QString title;
    run.onKey = [&](const QString &key) {
        if (key.isEmpty()) {
            visible = runtime::screen()->isVisible();
            title = runtime::screen()->windowTitle();
        }
        if (key == u"_SCREEN.Заставка"_s)
            runtime::screen()->setWindowTitle(u"Заставка"_s);
    };
    // With no operator, start-up ends at log-in, which comes after the empty key examined above,
    // so no event loop is needed.
    run.answers.remove(u"Ник пользователя"_s);
    runtime::start();
    QVERIFY(visible);
    QCOMPARE(title, u"Заставка"_s);
}

void TestStart::shutDownEmptiesCashier()
{
    runtime::Screen screen;
    core::vars().set(u"cashier"_s, u"Иванов"_s);
    QVERIFY(runtime::starter());
    QCOMPARE(core::vars().get(u"cashier"_s), Value(QString()));
}

void TestStart::abortDuringStartUp_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("abort ends start-up")
        << int(core::ErrorChoice::Abort) << kSplash + kUpToNick + kRest.mid(0, 3);
    QTest::newRow("ignore goes on")
        << int(core::ErrorChoice::Ignore) << kSplash + kUpToNick + kRest + kShutDown;
}

void TestStart::abortDuringStartUp()
{
    QFETCH(int, choice);
    QFETCH(QStringList, sent);
    QStringList boxes;
    runtime::Main::setErrorBox([&](const QString &title, const QString &) {
        boxes << title;
        return core::ErrorChoice(choice);
    });
    Run run;
    run.onKey = [](const QString &key) {
        // The error is raised after BEFORE OPEN has been noted, so the key is in both expected
        // lists; the choice made in the box decides whether BASE OPEN follows.
        if (key == u"BEFORE OPEN"_s)
            core::fail(u"Неверный вызов"_s);
    };
    runtime::start();
    // The box procedure refers to locals of this test, so it is taken out before they go.
    runtime::Main::setErrorBox({});
    QCOMPARE(boxes, QStringList {u"Обратитесь к разработчику"_s});
    QCOMPARE(run.keys, sent);
    QVERIFY(!runtime::mainObj());
}

QTEST_MAIN(TestStart)
#include "tst_start.moc"
