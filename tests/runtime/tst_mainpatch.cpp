/*
 * Runs the update runner on real shared libraries copied into a temporary PATCH folder, checking
 * which files it lists, in what order it calls them, what their answers lead to and what it
 * refuses. A test places modules and optional answer files, creates a MainPatch and calls Обновить
 * with stage names. The modules append "stem|stage" lines to a log file named through the
 * environment, which is how a test sees what ran. Log notes, notices and messages go into member
 * lists for the length of a test. The last two tests go through the dispatcher and the program
 * start instead of a runner of their own.
 */
#include "runtime/mainpatch.h"

#include "core/notice.h"
#include "core/vars.h"
#include "platform/os.h"
#include "runtime/dispatcher.h"
#include "runtime/screen.h"
#include "runtime/start.h"
#include "tests/support/settings.h"
#include "tests/support/testkit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using core::Args;
using core::Value;
using runtime::MainPatch;

// The update runner driven by the test modules built beside this test.
class TestMainPatch : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots in declaration order: initTestCase() once, init() and
    // cleanup() around each test or data row. A slot ending in _data fills the rows for the slot
    // it is named after.
    void initTestCase();
    void init();
    void cleanup();
    void listing();
    void oldestFirst();
    void nothingToRun_data();
    void nothingToRun();
    void answers_data();
    void answers();
    void finishes();
    void asksForRestart();
    void failsAndStaysPending();
    void refusedFolder_data();
    void refusedFolder();
    void refusedFile_data();
    void refusedFile();
    void shownWithSignalAndBox();
    void dispatcherMakesRunner();
    void restartEndsTheProgram();

private:
    // A module of a behaviour put into PATCH under a file name.
    QString module(const QString &behaviour, const QString &fileName, int ageSeconds = 0);
    void script(const QString &stem, const QString &lines);
    QStringList calls() const;
    QString patch() const { return m_root->filePath(u"PATCH"_s); }

    // Also the working directory while a test runs, so relative names such as PATCH resolve inside
    // it.
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_log;
    QString m_cwd;
    // Filled by the sinks that init() installs: log notes, user notices and module messages, kept
    // apart so a test can tell which way a text went.
    QStringList m_notes;
    QStringList m_notices;
    QStringList m_shown;
    // What was installed before init(), handed back by cleanup(), because the sinks set there
    // capture this object.
    platform::LogSink m_oldSink;
    MainPatch::Messenger m_oldMessenger;
};

void TestMainPatch::initTestCase()
{
    // Taken before the first init() moves the process into a temporary folder; cleanup() returns
    // here.
    m_cwd = QDir::currentPath();
    testkit::useProgramSettings();
}

void TestMainPatch::init()
{
    // Assigning a new folder deletes the one of the preceding test, which is possible because
    // cleanup() has already moved the working directory out of it.
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    QVERIFY(QDir(m_root->path()).mkdir(u"PATCH"_s));
    // The mode is set outright because mkdir depends on the umask: with 0002 the folder would come
    // out as 0775, which the runner refuses.
    QCOMPARE(::chmod(QFile::encodeName(patch()).constData(), 0755), 0);
    QDir::setCurrent(m_root->path());
    m_log = m_root->filePath(u"calls.log"_s);
    // The log lies in the fresh folder, so each test starts without one and sees only its own
    // calls.
    qputenv("SHOPBOOKS_UPDATE_LOG", QFile::encodeName(m_log));
    m_notes.clear();
    m_notices.clear();
    m_shown.clear();
    m_oldSink = platform::setLogSink([this](const QString &t) { m_notes << t; });
    core::setNoticeSink([this](const QString &t) { m_notices << t; });
    m_oldMessenger = MainPatch::setMessenger([this](const QString &t) { m_shown << t; });
}

void TestMainPatch::cleanup()
{
    QDir::setCurrent(m_cwd);
    platform::setLogSink(m_oldSink);
    core::setNoticeSink({});
    MainPatch::setMessenger(m_oldMessenger);
    runtime::setUpdateRunnerFactory(runtime::makeMainPatch);
}

// Copies the library update_<behaviour>.so, so "script" takes update_script.so, then sets its mode
// and time. The file name alone decides the stem and kind the runner sees, so one library can
// stand in PATCH under several names.
QString TestMainPatch::module(const QString &behaviour, const QString &fileName, int ageSeconds)
{
    const QString from = QStringLiteral(UPDATE_MODULES_DIR) + u"/update_"_s + behaviour + u".so"_s;
    const QString to = QDir(patch()).filePath(fileName);
    if (!QFile::copy(from, to))
        qCritical("cannot copy %s", qPrintable(from));
    ::chmod(QFile::encodeName(to).constData(), 0644);
    // ReadWrite keeps the copied content, where WriteOnly would truncate it; setFileTime() needs
    // an open file.
    QFile f(to);
    f.open(QIODevice::ReadWrite);
    // The file's time is ageSeconds + 100 seconds ago: age 0 gives 100 seconds, age 500 gives 600.
    // A greater age therefore sorts earlier, whatever order the copies were made in.
    f.setFileTime(
        QDateTime::currentDateTime().addSecs(-ageSeconds - 100), QFileDevice::FileModificationTime);
    return to;
}

// Writes the answer file that belongs to a stem. The tests use one line, "*=" and the answer,
// where "t:" introduces a text and "n:" a number.
void TestMainPatch::script(const QString &stem, const QString &lines)
{
    QFile f(QDir(patch()).filePath(stem + u".ans"_s));
    f.open(QIODevice::WriteOnly);
    f.write(lines.toUtf8());
    f.close();
    ::chmod(QFile::encodeName(f.fileName()).constData(), 0644);
}

// A log that does not exist yields an empty list, which the tests read as "no module ran".
// Skipping empty parts drops the piece after the last newline.
QStringList TestMainPatch::calls() const
{
    QFile f(m_log);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

void TestMainPatch::listing()
{
    // Of one stem only the kind of the highest priority; other files are
    // the update's files too.
    module(u"script"_s, u"A.upm"_s, 10);
    module(u"script"_s, u"a.upx"_s, 10);
    // Ten seconds older than the pair with stem a, so B takes row 1.
    module(u"script"_s, u"B.upf"_s, 20);
    // 3 is 2 + 1: the part worth 2 moves the files away, and the part worth 4, the restart
    // request, is absent.
    script(u"a"_s, u"*=n:3"_s);
    QFile(QDir(patch()).filePath(u"notes.txt"_s)).open(QIODevice::WriteOnly);
    QDir(patch()).mkdir(u"HISTORY"_s);
    std::unique_ptr<MainPatch> runner(MainPatch::create(u"PATCH"_s));
    QVERIFY(runner);
    QCOMPARE(runner->objectName(), u"MainPATCH"_s);
    QCOMPARE(runner->Количество(), 2);
    const core::ArrayRef list = runner->МассивОбновлений();
    QCOMPARE(list->rows(), 2);
    // Rows and columns count from 1 and the oldest file comes first. Column 1 holds the full path,
    // column 2 whether the module is done, column 3 the file's modification time as text.
    QCOMPARE(list->at(1, 1), Value(QDir(patch()).filePath(u"B.upf"_s)));
    QCOMPARE(list->at(2, 1), Value(QDir(patch()).filePath(u"a.upx"_s)));
    QCOMPARE(list->at(2, 2), Value(false));
    // Read before Обновить runs, since that call takes a.upx out of PATCH.
    const QDateTime t = QFileInfo(QDir(patch()).filePath(u"a.upx"_s)).lastModified();
    QCOMPARE(list->at(2, 3), Value(t.toString(u"yyyyMMddhh:mm:ss"_s)));

    runner->Обновить(u"BEFORE OPEN"_s);
    QCOMPARE(calls(), (QStringList {u"B|BEFORE OPEN"_s, u"a|BEFORE OPEN"_s}));
    // Bit 1: every file of the stem copied into HISTORY and removed.
    QCOMPARE(QDir(patch()).entryList(QDir::Files), (QStringList {u"B.upf"_s, u"notes.txt"_s}));
    const QStringList history = QDir(patch() + u"/HISTORY"_s).entryList(QDir::Files);
    // A.upm goes along although it was neither listed nor run: it shares the stem when case is
    // ignored. The answer file goes too.
    QCOMPARE(QSet<QString>(history.begin(), history.end()),
        (QSet<QString> {u"A.upm"_s, u"a.ans"_s, u"a.upx"_s}));
    // Two modules less the finished a leaves B, which has no answer file and stays pending.
    QCOMPARE(runner->Количество(), 1);
    QVERIFY(!runner->НадоПерезапустить());
}

// Modification time decides the order, not the name or the extension. Neither module has an answer
// file, so both stay pending and the second stage calls both again; an empty stage leaves nothing
// after the bar.
void TestMainPatch::oldestFirst()
{
    module(u"script"_s, u"new.upx"_s, 0);
    module(u"script"_s, u"old.upm"_s, 500);
    std::unique_ptr<MainPatch> runner(MainPatch::create(patch()));
    QVERIFY(runner);
    runner->Обновить(u"1"_s);
    runner->Обновить(QString());
    QCOMPARE(calls(), (QStringList {u"old|1"_s, u"new|1"_s, u"old|"_s, u"new|"_s}));
}

void TestMainPatch::nothingToRun_data()
{
    QTest::addColumn<QString>("file");
    // The content is a working module, so it is the file name alone that keeps it from being
    // listed.
    QTest::newRow("other extensions") << u"readme.txt"_s;
    QTest::newRow("empty folder") << QString();
    QTest::newRow("hidden module") << u".hidden.upm"_s;
}

void TestMainPatch::nothingToRun()
{
    QFETCH(QString, file);
    if (!file.isEmpty())
        module(u"finish"_s, file);
    // create() gives null rather than an empty runner, both for a folder with nothing to run and
    // for one that does not exist.
    QVERIFY(!MainPatch::create(u"PATCH"_s));
    QVERIFY(!MainPatch::create(m_root->filePath(u"nowhere"_s)));
    MainPatch empty; // Init() without a folder reads nothing
    QCOMPARE(empty.Количество(), 0);
    QVERIFY(empty.МассивОбновлений()->isEmptyArray());
    empty.Обновить(u"X"_s);
    QVERIFY(calls().isEmpty());
}

// Each row pairs one answer with its effects. A number works by its parts: any value but 0
// finishes the module, 2 moves its files and 4 asks for a restart.
void TestMainPatch::answers_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("done");
    QTest::addColumn<bool>("restart");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("history"); // a HISTORY folder stands there
    QTest::addColumn<QString>("left"); // files left in PATCH, and in HISTORY after "/"

    // Null, false and 0 all mean "not done": the module stays pending and is called again at the
    // next stage.
    QTest::newRow("null") << u"null"_s << false << false << QString() << false << u"M.ans M.upm"_s;
    QTest::newRow("false") << u"false"_s << false << false << QString() << false
                           << u"M.ans M.upm"_s;
    QTest::newRow("true") << u"true"_s << true << false << QString() << false << u"M.ans M.upm"_s;
    // The C++ literal stands for a single backslash. Leading a text, it asks for a restart and is
    // cut off; with nothing after it, no message is shown.
    QTest::newRow("backslash") << u"t:\\"_s << true << true << QString() << false
                               << u"M.ans M.upm"_s;
    QTest::newRow("backslash and text")
        << u"t:\\Перезапустите программу"_s << true << true << u"Перезапустите программу"_s << false
        << u"M.ans M.upm"_s;
    QTest::newRow("text") << u"t:Обновлено"_s << true << false << u"Обновлено"_s << false
                          << u"M.ans M.upm"_s;
    // An empty text still finishes the module, only without a message.
    QTest::newRow("empty text") << u"t:"_s << true << false << QString() << false
                                << u"M.ans M.upm"_s;
    QTest::newRow("0") << u"n:0"_s << false << false << QString() << false << u"M.ans M.upm"_s;
    // HISTORY exists, yet 1 lacks the part worth 2, so the files stay in PATCH; the closing slash
    // says that HISTORY is empty.
    QTest::newRow("1") << u"n:1"_s << true << false << QString() << true << u"M.ans M.upm/"_s;
    // Without a HISTORY folder the files are removed with no copy kept, and the folder is not
    // created.
    QTest::newRow("2 without HISTORY") << u"n:2"_s << true << false << QString() << false << u""_s;
    QTest::newRow("4") << u"n:4"_s << true << true << QString() << false << u"M.ans M.upm"_s;
    // 6 is 2 + 4: the files move into HISTORY and a restart is asked for.
    QTest::newRow("6 with HISTORY")
        << u"n:6"_s << true << true << QString() << true << u"/M.ans M.upm"_s;
}

void TestMainPatch::answers()
{
    QFETCH(QString, answer);
    QFETCH(bool, done);
    QFETCH(bool, restart);
    QFETCH(QString, shown);
    QFETCH(bool, history);
    QFETCH(QString, left);
    module(u"script"_s, u"M.upm"_s);
    script(u"M"_s, u"*="_s + answer);
    if (history)
        QDir(patch()).mkdir(u"HISTORY"_s);
    std::unique_ptr<MainPatch> runner(MainPatch::create(u"PATCH"_s));
    QVERIFY(runner);
    runner->Обновить(u"AFTER OPEN"_s);
    // The second stage tells done from pending: a finished module is skipped, so the log holds one
    // call instead of two.
    runner->Обновить(u"FIRST START"_s);
    QCOMPARE(runner->МассивОбновлений()->at(1, 2), Value(done));
    QCOMPARE(runner->Количество(), done ? 0 : 1);
    QCOMPARE(runner->НадоПерезапустить(), restart);
    QCOMPARE(m_shown, shown.isEmpty() ? QStringList() : QStringList {shown});
    QCOMPARE(calls().size(), done ? 1 : 2);
    // "/M.ans M.upm" splits into an empty PATCH part and two files in HISTORY. Without a slash
    // value(1) is empty, which also matches the listing of a folder that does not exist.
    const QStringList parts = left.split(u'/');
    QCOMPARE(QDir(patch()).entryList(QDir::Files).join(u' '), parts.value(0));
    QCOMPARE(QDir(patch() + u"/HISTORY"_s).entryList(QDir::Files).join(u' '), parts.value(1));
    QCOMPARE(QDir(patch() + u"/HISTORY"_s).exists(), history);
}

// A module that reports itself finished at the first stage gets none of the later ones from the
// same runner. Its file stays in PATCH, so being done is a state of the runner and not of the
// folder.
void TestMainPatch::finishes()
{
    module(u"finish"_s, u"Done.upm"_s);
    std::unique_ptr<MainPatch> runner(MainPatch::create(u"PATCH"_s));
    QVERIFY(runner);
    for (const QString &stage : {u"SET DEFAULT TO"_s, u"BASE OPEN"_s, u"BEFORE QUIT"_s})
        runner->Обновить(stage);
    QCOMPARE(calls(), QStringList {u"Done|SET DEFAULT TO"_s});
    QCOMPARE(runner->Количество(), 0);
    QVERIFY(QFile::exists(QDir(patch()).filePath(u"Done.upm"_s))); // listed again next time
}

void TestMainPatch::asksForRestart()
{
    module(u"restart"_s, u"Restart.upx"_s);
    std::unique_ptr<MainPatch> runner(MainPatch::create(u"PATCH"_s));
    runner->Обновить(u"SET DEFAULT TO"_s);
    QVERIFY(runner->НадоПерезапустить());
    QVERIFY(m_shown.isEmpty());
    // Reading the folder again clears the flag.
    runner->setDirName(u"PATCH"_s);
    QVERIFY(!runner->НадоПерезапустить());
    // The module counts as pending again too, because its file is still in the folder.
    QCOMPARE(runner->Количество(), 1);
}

// An error inside a module is reported under its stem and does not finish it, so two stages give
// two calls and two identical messages.
void TestMainPatch::failsAndStaysPending()
{
    module(u"fail"_s, u"Broken.upm"_s);
    std::unique_ptr<MainPatch> runner(MainPatch::create(u"PATCH"_s));
    testkit::ScriptedErrors errors;
    runner->Обновить(u"BEFORE OPEN"_s);
    runner->Обновить(u"AFTER OPEN"_s);
    QCOMPARE(errors.messages(),
        QStringList(2, u"Ошибочный возврат п/п обновленияD {21.12.2026}\rBroken"_s));
    QCOMPARE(runner->Количество(), 1);
    QCOMPARE(calls().size(), 2);
}

void TestMainPatch::refusedFolder_data()
{
    QTest::addColumn<int>("mode");
    // Each mode adds a write bit to the accepted 0755: 0002 for others here, 0020 for the group in
    // the next row, both in the last.
    QTest::newRow("others may write") << 0757;
    QTest::newRow("group may write") << 0775;
    QTest::newRow("anyone may write") << 0777;
}

void TestMainPatch::refusedFolder()
{
    QFETCH(int, mode);
    module(u"finish"_s, u"Done.upm"_s);
    // Changed only after the module has been copied, so the folder's mode is the one thing wrong
    // with this update.
    QCOMPARE(::chmod(QFile::encodeName(patch()).constData(), mode_t(mode)), 0);
    QVERIFY(!MainPatch::create(u"PATCH"_s));
    QVERIFY(calls().isEmpty());
    QCOMPARE(m_notes.size(), 1);
    QVERIFY(m_notes.first().startsWith(u"Обновление не принято: "_s + patch()));
    QVERIFY(m_notes.first().contains(u"в папку могут писать"_s));
    // A refusal goes to the log and to the user with the same text.
    QCOMPARE(m_notices, m_notes);
}

void TestMainPatch::refusedFile_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("reason");
    QTest::newRow("group may write") << u"664"_s << u"в файл могут писать"_s;
    QTest::newRow("link") << u"link"_s << u"ссылка"_s;
    QTest::newRow("not a library") << u"text"_s << u"библиотека не загружается"_s;
}

void TestMainPatch::refusedFile()
{
    QFETCH(QString, change);
    QFETCH(QString, reason);
    // A good module beside the bad one makes create() succeed and shows that a refused file does
    // not hold up the others.
    module(u"finish"_s, u"Good.upm"_s, 10);
    QString bad = QDir(patch()).filePath(u"Bad.upm"_s);
    if (change == u"664"_s) {
        module(u"finish"_s, u"Bad.upm"_s);
        ::chmod(QFile::encodeName(bad).constData(), 0664);
    } else if (change == u"link"_s) {
        // The link leads to a genuine library outside PATCH, so being a link is the only ground
        // for refusal.
        const QString elsewhere = m_root->filePath(u"outside.so"_s);
        QFile::copy(QStringLiteral(UPDATE_MODULES_DIR) + u"/update_finish.so"_s, elsewhere);
        QFile::link(elsewhere, bad);
    } else {
        // Given mode 0644 it passes the permission check and fails only when it is loaded as a
        // library.
        QFile f(bad);
        f.open(QIODevice::WriteOnly);
        f.write("not a library");
        f.close();
        ::chmod(QFile::encodeName(bad).constData(), 0644);
    }
    std::unique_ptr<MainPatch> runner(MainPatch::create(u"PATCH"_s));
    QVERIFY(runner);
    runner->Обновить(u"X"_s);
    runner->Обновить(u"Y"_s);
    // Good finishes at X and so is not called for Y; had Bad been accepted, the log would also
    // hold "Bad|X".
    QCOMPARE(calls(), QStringList {u"Good|X"_s}); // the other one never runs
    // One note in all, though the runner was created and two stages followed: the refusal is not
    // repeated per stage.
    QCOMPARE(m_notes.size(), 1);
    QVERIFY2(m_notes.first().contains(bad) && m_notes.first().contains(reason),
        qPrintable(m_notes.first()));
    QCOMPARE(m_notices, m_notes);
}

void TestMainPatch::shownWithSignalAndBox()
{
    MainPatch::setMessenger({}); // the runner's own box
    QList<double> beeps;
    const platform::SignalHook old = platform::setSignalHook([&](double k) { beeps << k; });
    module(u"script"_s, u"Info.upm"_s);
    script(u"Info"_s, u"*=t:Готово"_s);
    std::unique_ptr<MainPatch> runner(MainPatch::create(u"PATCH"_s));
    // Has to be ready before Обновить, which does not return until the message box is closed.
    testkit::ModalAnswerer answerer(5000);
    QString title, text;
    answerer.then([&](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        QVERIFY(box);
        title = box->windowTitle();
        text = box->text();
        // Closing the box lets the waiting Обновить call go on.
        box->accept();
    });
    runner->Обновить(u"X"_s);
    // The hook writes to a local list, so it must be taken out before the function returns.
    platform::setSignalHook(old);
    QCOMPARE(beeps, QList<double> {3});
    QCOMPARE(title, u"Информация"_s);
    QCOMPARE(text, u"Готово"_s);
}

// No runner exists until the first dispatcher call, which makes one for PATCH in the working
// directory and passes the stage on to it. Later calls reach the same runner, and a numeric key
// arrives as text, 12 as "12".
void TestMainPatch::dispatcherMakesRunner()
{
    module(u"script"_s, u"Keys.upm"_s);
    QVERIFY(!runtime::MainPATCH());
    runtime::ОкружениеПрограммы({u"SET DEFAULT TO"_s});
    runtime::UpdateRunner *runner = runtime::MainPATCH();
    QVERIFY(runner);
    runtime::ОкружениеПрограммы({u"BEFORE OPEN"_s});
    runtime::ОкружениеПрограммы({12});
    // It was made for this test's folder; the next test needs a runner for its own.
    delete runner;
    QCOMPARE(
        calls(), (QStringList {u"Keys|SET DEFAULT TO"_s, u"Keys|BEFORE OPEN"_s, u"Keys|12"_s}));
}

// A restart request raised during start-up must keep start() from entering the event loop while
// the closing stages still run.
void TestMainPatch::restartEndsTheProgram()
{
    // Older than Every (20 against 10), so it is called first and the restart is already requested
    // when Every runs.
    module(u"restart"_s, u"Restart.upm"_s, 20);
    module(u"script"_s, u"Every.upm"_s, 10);
    bool loopEntered = false;
    runtime::setAnswerProcedure([&](const Args &args) -> Value {
        const QString key = runtime::environmentKey(args);
        if (key == u"Ник пользователя"_s) {
            // The modules get their first stage from inside the question for the user name, before
            // FIRST START.
            runtime::ОкружениеПрограммы({u"SET DEFAULT TO"_s});
            return u"Иванов"_s;
        }
        if (key == u"FIRST START"_s) {
            // A zero timer fires only once an event loop runs. It therefore detects the loop, and
            // ends it if it was entered after all.
            QTimer::singleShot(0, qApp, [&] {
                loopEntered = true;
                QCoreApplication::exit(0);
            });
        }
        return Value();
    });
    QCOMPARE(runtime::start(), 0);
    // The procedure captures locals by reference and must not stay installed after the return.
    runtime::setAnswerProcedure({});
    QVERIFY(!loopEntered);
    const QStringList seen = calls();
    QCOMPARE(seen.first(), u"Restart|SET DEFAULT TO"_s);
    // Asking for a restart also finishes the module, so it is called once.
    QCOMPARE(seen.filter(u"Restart|"_s).size(), 1);
    QCOMPARE(seen.at(1), u"Every|SET DEFAULT TO"_s);
    // The request does not cut the remaining stages short: a pending module still hears FIRST
    // START and, at the very end, BEFORE QUIT.
    QVERIFY(seen.contains(u"Every|FIRST START"_s));
    QCOMPARE(seen.mid(seen.size() - 2),
        (QStringList {u"Every|_SCREEN.Caption"_s, u"Every|BEFORE QUIT"_s}));
}

QTEST_MAIN(TestMainPatch)
#include "tst_mainpatch.moc"
