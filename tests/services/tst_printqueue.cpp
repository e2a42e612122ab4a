/*
 * Checks TOPRINTER in its three uses: counting a printer's jobs, asking for or deleting one job,
 * and running a print command while watching for the job it adds. The queue is a list in a fake
 * operating system that init renews for each test. The command text names a routine registered
 * once in the engine's function table, and each test decides through m_printCommand what that
 * routine does. ToRealPRINTER is the hook by which such a routine reports printing during a watch.
 */
#include "services/printqueue.h"

#include "core/notice.h"
#include "core/vars.h"
#include "engine/expr/expr.h"
#include "platform/fakeos.h"
#include "services/keybuffer.h"
#include "tests/support/testkit.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

using namespace Qt::StringLiterals;
using core::Args;
using core::Value;
using testkit::ModalAnswerer;

class TestPrintQueue : public QObject
{
    Q_OBJECT

    std::unique_ptr<platform::FakeOsScope> m_os;
    QTemporaryDir m_dir;
    // The body of the registered routine; while it is empty the routine just returns true.
    std::function<void()> m_printCommand;

    platform::FakeOs &os() { return **m_os; }

    // State 3 is the waiting state of the table in statusAndCancel_data.
    void addJob(int id, int state = 3)
    {
        os().jobs.push_back({id, u"HP"_s, u"job"_s, u"kassa"_s, state});
    }

private slots:
    void initTestCase()
    {
        services::registerPrintQueueFunctions();
        // A routine of the program that a print command calls by name.
        engine::expr::Function f;
        f.name = u"ПечатьПробы"_s;
        f.minArgs = 0;
        f.maxArgs = 0;
        // The routine changes the queue when called, so it must not be marked as free of side
        // effects or computed ahead.
        f.pure = false;
        f.foldable = false;
        // Reads m_printCommand at call time, so a test can set it long after this registration.
        f.call = [this](const Args &) {
            // Calling an empty std::function throws, hence the check.
            if (m_printCommand)
                m_printCommand();
            return Value(true);
        };
        engine::expr::functions().add(std::move(f));
    }
    void init()
    {
        m_os = std::make_unique<platform::FakeOsScope>();
        os().printerList = {u"HP"_s, u"Kyocera"_s};
        os().defaultName = u"HP"_s;
        m_printCommand = {};
        // A key left over from an earlier test, such as Esc, could stop a later wait.
        services::clearTypeahead();
    }
    void cleanup() { m_os.reset(); }

    void countsTheQueue()
    {
        QCOMPARE(services::TOPRINTER({}), Value(0));
        addJob(5);
        addJob(7);
        // A job on the other printer, which the count for the default printer HP must leave out.
        os().jobs.push_back({9, u"Kyocera"_s, u"other"_s, u"kassa"_s, 3});
        QCOMPARE(services::TOPRINTER({}), Value(2));
        QCOMPARE(services::TOPRINTER({u"kyocera"_s}), Value(1));
        QCOMPARE(services::TOPRINTER({u"Нет такого"_s}), Value(0));
        // Ids far apart are all seen: the queue is listed, not probed id by id.
        addJob(50);
        QCOMPARE(services::TOPRINTER_getjobs(u"HP"_s), 3);
        // With 0 as second argument the result is a job id, here that of the job added last, and
        // not the count 3.
        QCOMPARE(services::TOPRINTER_getjobs(u"HP"_s, 0), 50);
    }

    void statusAndCancel_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("word");
        QTest::newRow("waiting") << 3 << 8;
        QTest::newRow("held") << 4 << 1;
        QTest::newRow("printing") << 5 << 16;
        // Word 3 is the words for held (1) and aborted (2) added together.
        QTest::newRow("stopped") << 6 << 3;
        QTest::newRow("aborted") << 8 << 2;
        QTest::newRow("printed") << 9 << 128;
    }
    void statusAndCancel()
    {
        QFETCH(int, state);
        QFETCH(int, word);
        addJob(5);
        addJob(7, state);
        QCOMPARE(services::TOPRINTER({QString(), 7, u"Состояние"_s}), Value(word));
        // Id 0 means the last job, 7. For state 5 the answer is 16, whereas job 5 would give 8; in
        // the "waiting" row both give 8. The action is matched without regard to case, and words
        // after it do no harm.
        QCOMPARE(services::TOPRINTER({QString(), 0, u"СОСТОЯНИЕ задания"_s}), Value(word));
        QCOMPARE(services::TOPRINTER({QString(), 6, u"СОСТОЯНИЕ"_s}), Value(0));
        QCOMPARE(services::TOPRINTER({QString(), 7, u"что-то"_s}), Value(0));
        QCOMPARE(services::TOPRINTER({QString(), 0, u"удалить"_s}), Value(1));
        QCOMPARE(services::TOPRINTER({}), Value(1));
        // Job 7 is gone, which proves that id 0 deleted the last job and left job 5.
        QCOMPARE(services::TOPRINTER({QString(), 7, u"УДАЛИТЬ"_s}), Value(0));
    }

    void emptyQueueAndWrongCalls()
    {
        QCOMPARE(services::TOPRINTER({QString(), 0, u"СОСТОЯНИЕ"_s}), Value(0));
        QCOMPARE(services::TOPRINTER({QString(), 0, u"УДАЛИТЬ"_s}), Value(0));
        testkit::ScriptedErrors errors;
        // A job id without an action is a wrong call: one error and 0.
        QCOMPARE(services::TOPRINTER({QString(), 3}), Value(0));
        QCOMPARE(errors.count(), 1);
    }

    void watchFindsTheNewJob()
    {
        // Job 5 is there before the watch starts, so the result 6 shows that old jobs are not
        // taken for the new one.
        addJob(5);
        m_printCommand = [this] { addJob(6); };
        QCOMPARE(services::TOPRINTER({QString(), u"ПечатьПробы()"_s}), Value(6));
        // The job list belongs to the watch: afterwards no id is in it.
        QVERIFY(!services::TOPRINTER_накопительOI(5));
    }

    void hookWithoutWaiting()
    {
        // The hook tells that the report engine printed: no waiting.
        m_printCommand = [] { services::ToRealPRINTER({u"ВидноОкно"_s}); };
        QElapsedTimer t;
        t.start();
        QCOMPARE(services::TOPRINTER({QString(), u"ПечатьПробы()"_s}), Value(0));
        // No job ever appears here, so without the hook's report the call would go on waiting for
        // one.
        QVERIFY(t.elapsed() < 5000);
        QVERIFY(!core::vars().get(u"ВидноОкно"_s).toBool());

        // With the print window on screen: 0.1, and the variable is set.
        QWidget printing;
        // The window is recognised while it is visible under this title.
        printing.setWindowTitle(u"Печать..."_s);
        printing.show();
        QCOMPARE(services::TOPRINTER({QString(), u"ПечатьПробы()"_s}), Value(0.1));
        QCOMPARE(core::vars().get(u"ВидноОкно"_s), Value(true));

        // Outside a watch the hook only answers true.
        core::vars().set(u"ВидноОкно"_s, false);
        QVERIFY(services::ToRealPRINTER({u"ВидноОкно"_s}));
        QCOMPARE(core::vars().get(u"ВидноОкно"_s), Value(false));
        QVERIFY(!services::TOPRINTER_накопительOI(5));
    }

    void noJobNegativeLimit()
    {
        // Neither a new job nor the hook can end this watch, so the limit -1 has to.
        m_printCommand = [] {};
        QCOMPARE(services::TOPRINTER({QString(), u"ПечатьПробы()"_s, -1}), Value(0));
    }

    void escStopsTheWait()
    {
        // The command itself puts Esc (27) into the key buffer, so the key is already there when
        // the waiting begins.
        m_printCommand = [] { services::putTypeaheadKey(27); };
        ModalAnswerer answer;
        QString text;
        answer.then([&text](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            QVERIFY(box);
            text = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        QElapsedTimer t;
        t.start();
        QCOMPARE(services::TOPRINTER({QString(), u"ПечатьПробы()"_s, 30}), Value(0));
        // The bound leaves room for the question but fails a wait that runs on after Ok.
        QVERIFY(t.elapsed() < 10000);
        QVERIFY(!answer.timedOut());
        QCOMPARE(text, u"Прекратить ожидание печати документа ?"_s);
        QVERIFY(core::lastNotice().isEmpty());
    }

    void commandIsALanguageStatementNeverAShell()
    {
        testkit::ScriptedErrors errors;
        // The text fails as a statement, which the error count shows; the limit -1 keeps the test
        // from waiting for a job.
        QCOMPARE(services::TOPRINTER({QString(), u"!lp /etc/passwd"_s, -1}), Value(0));
        QVERIFY(errors.count() >= 1);
        QVERIFY(os().printed.empty());
    }
};

QTEST_MAIN(TestPrintQueue)
#include "tst_printqueue.moc"
