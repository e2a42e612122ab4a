/*
 * Follows the main object through its life: it records the settings in force, applies the
 * program's own, handles errors while it exists and restores everything when deleted. An error
 * raised by core::fail or core::attempt, or an exception leaving an event handler, is logged and
 * offered in the error box, whose answer decides what happens next: Ignore goes on, Retry repeats,
 * Abort unwinds to the event loop. ScriptedBox replaces the box so that no test waits for a
 * person, except the last, which operates the real one. Settings, handler and current folder are
 * shared by the whole process, so the tests depend on each main object putting them back.
 */
#include "runtime/main_cls.h"

#include "core/array.h"
#include "core/notice.h"
#include "core/runsettings.h"
#include "runtime/guard.h"
#include "runtime/screen.h"
#include "runtime/settings.h"
#include "tests/support/testkit.h"

#include <QDialog>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using core::ErrorChoice;

// Answers the error box as scripted and remembers what it showed.
struct ScriptedBox {
    // The installed function holds a pointer to this object, so a box must stay where it was
    // created and must not be copied.
    explicit ScriptedBox(std::initializer_list<ErrorChoice> answers)
        : m_answers(answers)
    {
        runtime::Main::setErrorBox([this](const QString &title, const QString &text) {
            titles << title;
            texts << text;
            // Once the script is used up, further errors are ignored rather than left waiting; a
            // box created with {} ignores all of them.
            if (m_answers.empty())
                return ErrorChoice::Ignore;
            const auto a = m_answers.front();
            m_answers.pop_front();
            return a;
        });
    }
    // Removes the function before the object it points to is gone, so that a later test gets the
    // real box again.
    ~ScriptedBox() { runtime::Main::setErrorBox({}); }
    QStringList titles, texts;

private:
    // Answers are used from the front, one for each box shown.
    std::deque<ErrorChoice> m_answers;
};

class TestMainObj : public QObject
{
    Q_OBJECT

private slots:
    // Sends standard locations to test folders, so that files written there do not mix with the
    // user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void recordsAndRestores();
    void restoreCommandTexts_data();
    void restoreCommandTexts();
    void restoreOneByName();
    void installsHandlerAndLogs();
    void fallbackLog();
    void ignoreGoesOn();
    void retryRepeats();
    void abortReachesEventLoop();
    void abortInsideModalDialog();
    void exceptionInEventHandler();
    void standardExceptionsOffered();
    void realBoxDefaultsToAbort();
};

void TestMainObj::recordsAndRestores()
{
    const QString start = QDir::currentPath();
    // Must be installed before the main object, which remembers the handler it finds and puts it
    // back at the end.
    testkit::ScriptedErrors outer; // the handler in force before the program
    // Starts from the defaults, since the checks after the block expect exactly these values back.
    core::runSettings() = core::RunSettings {};
    {
        // The screen outlives the main object, which is deleted by hand, so its restored
        // properties can still be examined.
        runtime::Screen screen;
        screen.setWindowTitle(u"до"_s);
        auto *main = new runtime::Main(&screen);
        QCOMPARE(runtime::mainObj(), main);
        const auto &s = core::runSettings();
        QVERIFY(s.century && s.deleted && !s.exclusive && !s.safety && s.multilock);
        QCOMPARE(s.hours, 24);
        QCOMPARE(s.reprocess, 1.0);
        QCOMPARE(s.collation, u"RUSSIAN"_s);
        QCOMPARE(s.dateFormat, u"GERMAN"_s);
        QVERIFY(screen.autoCenter());
        QCOMPARE(screen.property("GridColColor").value<QColor>(), QColor(249, 232, 168));
        QVERIFY(runtime::shutdownAction());
        // The start-up sequence moves the current folder.
        QTemporaryDir elsewhere;
        // The main object must return to the folder it was created in, not to the one current at
        // its deletion. This also leaves the temporary folder before it is removed.
        QDir::setCurrent(elsewhere.path());
        delete main;
        QVERIFY(!runtime::mainObj());
        QVERIFY(!screen.autoCenter());
        // The property did not exist before, so restoring means removing it, not just setting an
        // empty colour.
        QVERIFY(!screen.property("GridRowColor").isValid());
    }
    const auto &s = core::runSettings();
    QVERIFY(!s.century && !s.deleted && s.exclusive && s.safety && !s.multilock);
    QCOMPARE(s.hours, 12);
    QCOMPARE(s.reprocess, 0.0);
    QCOMPARE(QDir::currentPath(), start);
    QVERIFY(!runtime::shutdownAction());
    // The earlier handler is back.
    core::fail(u"после"_s);
    QCOMPARE(outer.messages(), QStringList {u"после"_s});
    QCOMPARE(core::lastNotice(), QString());
}

void TestMainObj::restoreCommandTexts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<core::Value>("value");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("text");

    QTest::newRow("switch") << u"SET CONFIRM"_s << core::Value(u"OFF"_s) << QString()
                            << u"SET CONFIRM  OFF"_s;
    // A number gets "TO" and one more blank before it, while a switch such as OFF follows after
    // two blanks.
    QTest::newRow("number zero") << u"SET REPROCESS"_s << core::Value(0) << QString()
                                 << u"SET REPROCESS   TO 0"_s;
    QTest::newRow("number with suffix") << u"SET REPROCESS"_s << core::Value(1) << u"SECONDS"_s
                                        << u"SET REPROCESS   TO 1.00 SECONDS"_s;
    // 0.6 comes out as a whole 1, whereas 12 in the next row keeps two decimals.
    QTest::newRow("fraction rounds")
        << u"SET REPROCESS"_s << core::Value(0.6) << QString() << u"SET REPROCESS   TO 1"_s;
    QTest::newRow("hours") << u"SET HOURS"_s << core::Value(12) << QString()
                           << u"SET HOURS   TO 12.00"_s;
    QTest::newRow("folder without blank") << u"SET DEFAULT TO"_s << core::Value(u"/srv/shop"_s)
                                          << QString() << u"SET DEFAULT TO  /srv/shop"_s;
    // Only a path with a blank is put in quotes and brackets; the plain path above stays bare.
    QTest::newRow("folder with blank") << u"SET DEFAULT TO"_s << core::Value(u"/srv/my shop"_s)
                                       << QString() << u"SET DEFAULT TO  ('/srv/my shop')"_s;
    QTest::newRow("property text") << u"_SCREEN.Caption"_s << core::Value(u"Магазин"_s) << QString()
                                   << u"_SCREEN.Caption =('Магазин')"_s;
    // Screen properties are written as assignments: texts in quotes and brackets, logicals as .T.
    // or .F. without them.
    QTest::newRow("property logical") << u"_SCREEN.AutoCenter"_s << core::Value(false) << QString()
                                      << u"_SCREEN.AutoCenter =.F."_s;
    QTest::newRow("command") << u"ON ERROR"_s << core::Value(QString()) << QString()
                             << u"ON ERROR  "_s;
}

void TestMainObj::restoreCommandTexts()
{
    QFETCH(QString, name);
    QFETCH(core::Value, value);
    QFETCH(QString, suffix);
    QFETCH(QString, text);
    QCOMPARE(runtime::settingCommandText(name, value, suffix), text);
}

void TestMainObj::restoreOneByName()
{
    runtime::Screen screen;
    runtime::Main main(&screen);
    const QStringList records = main.savscreen();
    QCOMPARE(records.first(), u"SET DEFAULT TO  "_s + QDir::currentPath());
    // The records hold the values from before the main object: it has set REPROCESS to 1 by now,
    // but the record says 0.
    QVERIFY(records.contains(u"SET REPROCESS   TO 0"_s));
    QCOMPARE(records.last(), u"ON SHUTDOWN  "_s);

    core::runSettings().hours = 24;
    // With three arguments the second is the value to record and the third the one to put in
    // force.
    main.saver(u"SET HOURS"_s, 12, 24);
    main.saver(u"SET HOURS"_s, 24, 12); // the later record holds 24
    QCOMPARE(core::runSettings().hours, 12);
    // With the name alone the newest record is restored, whatever the case of the letters. An
    // older record holding 12 would leave the hours at 12 and fail the check below.
    main.saver(u"set hours"_s);
    QCOMPARE(core::runSettings().hours, 24);
}

void TestMainObj::installsHandlerAndLogs()
{
    QTemporaryDir dir;
    runtime::Screen screen;
    runtime::Main main(&screen);
    ScriptedBox box {ErrorChoice::Ignore};
    main.setOnerror_filename(dir.filePath(u"ERRORLOG.TXT"_s));
    {
        // The frame lasts until the end of the block, so the error must be raised inside it for
        // ADDMASS to appear in the log.
        FW_FRAME("ADDMASS");
        core::fail(u"Неверный вызов"_s);
    }
    QCOMPARE(box.titles, QStringList {u"Обратитесь к разработчику"_s});
    QVERIFY(box.texts.first().contains(u"Error 1098 - Неверный вызов"_s));
    QFile log(main.onerror_filename());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // A new log begins directly with the entry, without separating lines.
    QVERIFY(text.startsWith(u"**** "_s));
    QVERIFY(text.contains(u"tst_mainobj.cpp"_s));
    QVERIFY(text.contains(u"ADDMASS"_s));
}

void TestMainObj::fallbackLog()
{
    runtime::Screen screen;
    runtime::Main main(&screen);
    ScriptedBox box {ErrorChoice::Ignore, ErrorChoice::Ignore};
    // Nothing can be created under /proc, not even by root, so this log fails on any account that
    // runs the test.
    main.setOnerror_filename(u"/proc/no-such-root/ERRORLOG.TXT"_s);
    core::fail(u"первая"_s);
    QVERIFY(!main.fallbackLogFile().isEmpty());
    QVERIFY(QFile::exists(main.fallbackLogFile()));
    // The user is told where the log went, as it is not in the expected place.
    QVERIFY(box.texts.first().contains(u"Журнал ошибок записан в "_s + main.fallbackLogFile()));
    // The second error must go to the same fallback file, which the check for both texts confirms.
    core::fail(u"вторая"_s);
    QFile f(main.fallbackLogFile());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    QVERIFY(text.contains(u"первая"_s) && text.contains(u"вторая"_s));
    // The file lies outside any temporary folder, so it is removed by hand.
    f.remove();
}

void TestMainObj::ignoreGoesOn()
{
    runtime::Screen screen;
    runtime::Main main(&screen);
    ScriptedBox box {ErrorChoice::Ignore};
    bool after = false;
    core::fail(u"Неверный вызов"_s);
    after = true;
    QVERIFY(after);
    // After Ignore, core::fail returns normally to its caller and leaves this notice.
    QCOMPARE(core::lastNotice(), u"Проигнорировано"_s);
}

void TestMainObj::retryRepeats()
{
    runtime::Screen screen;
    runtime::Main main(&screen);
    ScriptedBox box {ErrorChoice::Retry, ErrorChoice::Retry};
    int tries = 0;
    // The first two tries return false and each brings up a box answered with Retry; the third
    // returns true and ends the loop, so three tries show two boxes.
    QVERIFY(core::attempt([&] { return ++tries == 3; }, u"Таблица занята"_s));
    QCOMPARE(tries, 3);
    QCOMPARE(box.titles.size(), 2);
}

void TestMainObj::abortReachesEventLoop()
{
    runtime::Screen screen;
    runtime::Main main(&screen);
    ScriptedBox box {ErrorChoice::Abort};
    bool pastRaise = false;
    bool loopWentOn = false;
    QTimer::singleShot(0, this, [&] {
        core::fail(u"Неверный вызов"_s);
        pastRaise = true;
    });
    // Zero timers fire in the order they were started, so this one proves that the loop survived
    // the abort before it.
    QTimer::singleShot(0, this, [&] { loopWentOn = true; });
    QTRY_VERIFY(loopWentOn);
    QVERIFY(!pastRaise);
    QCOMPARE(box.titles.size(), 1);
}

void TestMainObj::abortInsideModalDialog()
{
    runtime::Screen screen;
    runtime::Main main(&screen);
    ScriptedBox box {ErrorChoice::Abort};
    bool pastRaise = false, pastExec = false, outerDone = false;
    // The dialog lives on the stack of the lambda below; the pointer turns null when unwinding
    // destroys it.
    QPointer<QDialog> seen;
    QTimer::singleShot(0, this, [&] {
        QDialog dialog;
        seen = &dialog;
        // Fires inside the dialog's own event loop, so the abort has to pass two levels: first
        // close the dialog, then leave the code that opened it.
        QTimer::singleShot(0, &dialog, [&] {
            core::fail(u"Ошибка в диалоге"_s);
            pastRaise = true;
        });
        // After an abort inside the dialog this call does not return normally, which is why
        // pastExec stays false.
        runtime::execModal(&dialog);
        pastExec = true;
    });
    QTimer::singleShot(0, this, [&] { outerDone = true; });
    QTRY_VERIFY(outerDone);
    // outerDone alone is not enough, because its timer may already fire in the dialog's loop while
    // the dialog is still open.
    QTRY_VERIFY(seen.isNull()); // the dialog closed and its caller unwound
    QVERIFY(!pastRaise);
    QVERIFY(!pastExec);
    // The abort has to be used up by the unwinding; if it stayed pending, later dialogs would be
    // affected.
    QVERIFY(!core::isAbortPending());
}

void TestMainObj::exceptionInEventHandler()
{
    runtime::Screen screen;
    runtime::Main main(&screen);
    ScriptedBox box {ErrorChoice::Retry, ErrorChoice::Ignore};
    int runs = 0;
    bool done = false;
    QTimer::singleShot(0, this, [&] {
        ++runs;
        // Nothing in the handler catches this; it is turned into an error box on its way to the
        // event loop, with the exception's own text.
        throw std::runtime_error("сбой");
    });
    QTimer::singleShot(0, this, [&] { done = true; });
    QTRY_VERIFY(done);
    QCOMPARE(runs, 2); // Retry ran the handler again, Ignore skipped it
    QVERIFY(box.texts.first().contains(u"сбой"_s));
}

// Every exception of the standard library that reaches the event loop is
// offered to the handler; one thrown by the handler itself ends nothing.
void TestMainObj::standardExceptionsOffered()
{
    runtime::Screen screen;
    runtime::Main main(&screen);
    ScriptedBox box {};
    QTimer::singleShot(0, this, [] {
        const core::ArrayRef a = core::FwArray::create();
        a->at(5); // out of range
    });
    // Running out of memory has a message of its own, and the thrown int below, which is no
    // std::exception, is reported as unknown.
    QTimer::singleShot(0, this, [] { throw std::bad_alloc(); });
    QTimer::singleShot(0, this, [] { throw 42; });
    bool done = false;
    QTimer::singleShot(0, this, [&] { done = true; });
    QTRY_VERIFY(done);
    // The three timers ran before the one that set done, so each exception has had its box, in the
    // order of the checks below.
    QCOMPARE(box.texts.size(), 3);
    QVERIFY2(box.texts[0].contains(u"Внутренняя ошибка программы: "_s), qPrintable(box.texts[0]));
    QVERIFY(box.texts[1].contains(u"Недостаточно памяти"_s));
    QVERIFY(box.texts[2].contains(u"Неизвестная ошибка"_s));

    // A handler that throws: the event is skipped and the loop goes on.
    core::ErrorHandler previous = core::setErrorHandler(
        [](const core::ErrorInfo &) -> ErrorChoice { throw std::runtime_error("handler"); });
    // Must stand before the event. It expects the text of the first exception, not of the one
    // thrown by the handler, and the test fails if the message does not appear.
    QTest::ignoreMessage(QtCriticalMsg, "Внутренняя ошибка программы: first");
    QTimer::singleShot(0, this, [] { throw std::runtime_error("first"); });
    bool after = false;
    QTimer::singleShot(0, this, [&] { after = true; });
    QTRY_VERIFY(after);
    // Gives the main object its handler back before it is destroyed.
    core::setErrorHandler(previous);
}

void TestMainObj::realBoxDefaultsToAbort()
{
    runtime::Screen screen;
    runtime::Main main(&screen);
    testkit::ModalAnswerer answerer;
    // The key press is arranged beforehand, because the box blocks the code that raised the error
    // until it is answered.
    answerer.then(testkit::ModalAnswerer::pressKey(Qt::Key_Return));
    bool pastRaise = false;
    QTimer::singleShot(0, this, [&] {
        core::fail(u"Неверный вызов"_s);
        pastRaise = true;
    });
    QTRY_COMPARE(answerer.pending(), 0);
    // The answer has been given, but the unwinding may still be under way; this lets the loop
    // finish it.
    QTest::qWait(0);
    QCOMPARE(answerer.seenTitles(), QStringList {u"Обратитесь к разработчику"_s});
    QVERIFY(!pastRaise); // Enter chose the default button: Abort
    // Confirms that the key closed the box and not the answerer's time limit.
    QVERIFY(!answerer.timedOut());
}

// Written out because QTEST_MAIN would create a plain QApplication, while these tests need
// runtime::Application to offer exceptions from event handlers to the error handler. It comes
// first since widgets need an application object.
int main(int argc, char **argv)
{
    runtime::Application app(argc, argv);
    TestMainObj t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_mainobj.moc"
