/*
 * Checks the program's environment call, which takes a key with arguments and does the work or
 * returns the answer for that key. A call first goes to the installed answer procedure; only when
 * that gives null does the built-in default run, and from the first SET DEFAULT TO on the key also
 * reaches an update runner. The tests look at the returned value, the window, the current folder
 * and the error messages. Runner, variables and current folder are shared by the process, so init
 * makes a fresh window for each test and cleanup resets the rest.
 */
#include "runtime/dispatcher.h"

#include "core/array.h"
#include "core/runsettings.h"
#include "core/vars.h"
#include "runtime/desktop.h"
#include "runtime/errorlog.h"
#include "runtime/screen.h"
#include "runtime/statusbar.h"
#include "runtime/version.h"
#include "tests/support/testkit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using core::Args;
using core::Value;

namespace {

// Records every call it gets and answers from a table of keys.
struct Recorder {
    Recorder()
    {
        // The procedure keeps a pointer to this object, so the destructor takes it out again; the
        // Recorder must stay where it was built while it is installed.
        runtime::setAnswerProcedure([this](const Args &args) {
            calls.push_back(args);
            const QString key = runtime::environmentKey(args);
            // Null means no answer and lets the default run; false is an answer.
            return answers.contains(key) ? answers.value(key) : Value();
        });
    }
    ~Recorder() { runtime::setAnswerProcedure({}); }
    std::vector<Args> calls;
    QHash<QString, Value> answers;
};

// Notes the keys passed on to it and never asks for a restart. It is made on the heap, because
// cleanup deletes whatever runner is current.
class FakeRunner : public runtime::UpdateRunner
{
public:
    using UpdateRunner::UpdateRunner;
    void Обновить(const QString &key) override { keys << key; }
    bool НадоПерезапустить() const override { return false; }
    QStringList keys;
};

Value call(const Args &args) { return runtime::ОкружениеПрограммы(args); }

} // namespace

class TestDispatcher : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void keyText_data();
    void keyText();
    void answerFirst();
    void captionParts();
    void captionCallErrors_data();
    void captionCallErrors();
    void beforeQuitDropsParts();
    void fileVersionKeys_data();
    void fileVersionKeys();
    void environmentTextLines();
    void environmentTextWithoutVersionData();
    void diskLinesLayout();
    void windowGeometry_data();
    void windowGeometry();
    void versionCornerText();
    void parameters();
    void localFileBlock();
    void localFileSearch();
    void rootFolderCheck();
    void updateRunnerFromSetDefault();
    void tempFolder();
    void statusAreas();
    void confirm();

private:
    std::unique_ptr<runtime::Screen> m_screen;
    QString m_cwd;
};

void TestDispatcher::init()
{
    m_cwd = QDir::currentPath();
    m_screen = std::make_unique<runtime::Screen>();
    runtime::setScreen_image_text(QString());
}

void TestDispatcher::cleanup()
{
    m_screen.reset();
    // The factory may hold a pointer to the runner deleted next, so it goes first.
    runtime::setUpdateRunnerFactory({});
    delete runtime::MainPATCH();
    QDir::setCurrent(m_cwd);
    core::vars().clear();
}

// Text is a key as it stands, blanks included. Numbers are rounded to the nearest whole number, so
// 1.6 becomes "2" and -3.2 becomes "-3". A logical, a null or no argument gives the empty key.
void TestDispatcher::keyText_data()
{
    QTest::addColumn<Args>("args");
    QTest::addColumn<QString>("key");
    QTest::newRow("none") << Args {} << QString();
    QTest::newRow("text unchanged") << Args {u" ab "_s} << u" ab "_s;
    QTest::newRow("one") << Args {1} << u"1"_s;
    QTest::newRow("rounded") << Args {1.6} << u"2"_s;
    QTest::newRow("negative") << Args {-3.2} << u"-3"_s;
    QTest::newRow("logical") << Args {true} << QString();
    QTest::newRow("null") << Args {Value()} << QString();
}

void TestDispatcher::keyText()
{
    QFETCH(Args, args);
    QFETCH(QString, key);
    QCOMPARE(runtime::environmentKey(args), key);
}

void TestDispatcher::answerFirst()
{
    Recorder rec;
    auto *runner = new FakeRunner;
    runtime::setUpdateRunnerFactory([runner](const QString &) { return runner; });
    m_screen->setWindowTitle(u"старый"_s);
    // Even false counts as an answer: the default would have set the title and returned empty
    // text.
    rec.answers.insert(u"_SCREEN.Caption"_s, false);
    rec.answers.insert(u"SET DEFAULT TO"_s, u"своё"_s);
    // The answer stands in place of the default, whatever it is.
    QCOMPARE(call({u"_SCREEN.Caption"_s, u"новый"_s}), Value(false));
    QCOMPARE(m_screen->windowTitle(), u"старый"_s);
    QCOMPARE(call({u"SET DEFAULT TO"_s, u"нет-такого-файла"_s}), Value(u"своё"_s));
    // The runner is made even though the procedure answered this key.
    QCOMPARE(runtime::MainPATCH(), runner);
    // No answer: the default runs; a key with no default gives empty text.
    QCOMPARE(call({u"НЕТ ТАКОГО"_s, 1, 2}), Value(QString()));
    rec.answers.clear();
    QCOMPARE(call({u"_SCREEN.Caption"_s, u"новый  "_s}), Value(QString()));
    QCOMPARE(m_screen->windowTitle(), u"новый"_s);
    call({});
    QCOMPARE(int(rec.calls.size()), 5);
    QCOMPARE(rec.calls[2].size(), 3);
    QCOMPARE(rec.calls[2][2], Value(2));
    QCOMPARE(rec.calls[4].size(), 0);
    // Every key from "SET DEFAULT TO" on reaches the runner, answered or not.
    QCOMPARE(runner->keys,
        (QStringList {u"SET DEFAULT TO"_s, u"НЕТ ТАКОГО"_s, u"_SCREEN.Caption"_s, QString()}));
}

// A number as second argument addresses one part of the caption: alone it reads, with text it
// writes, and -1 starts the list with the current title as part 1. Parts skipped over are filled
// with empty text.
void TestDispatcher::captionParts()
{
    m_screen->setWindowTitle(u"Магазин \"Тривель\""_s);
    QCOMPARE(call({u"_SCREEN.Caption"_s, 2}), Value(QString()));
    QVERIFY(!runtime::CaptionDimension());
    call({u"_SCREEN.Caption"_s, -1});
    QCOMPARE(*runtime::CaptionDimension(), QStringList {u"Магазин \"Тривель\""_s});
    call({u"_SCREEN.Caption"_s, 3, u"(Иванов И.И.)"_s});
    // Part 2 is empty but still takes its separators: one blank before it and one after, hence two
    // in the title.
    QCOMPARE(m_screen->windowTitle(), u"Магазин \"Тривель\"  (Иванов И.И.)"_s);
    call({u"_SCREEN.Caption"_s, 5, u"Администратор"_s});
    QCOMPARE(m_screen->windowTitle(), u"Магазин \"Тривель\"  (Иванов И.И.)  Администратор"_s);
    QCOMPARE(runtime::CaptionDimension()->size(), 5);
    QCOMPARE(call({u"_SCREEN.Caption"_s, 3}), Value(u"(Иванов И.И.)"_s));
    QCOMPARE(call({u"_SCREEN.Caption"_s, 6}), Value(QString()));
    // Caption item 1 blank: no blanks in front of the next item.
    call({u"_SCREEN.Caption"_s, 1, u"   "_s});
    // The title keeps the three blanks of part 1 as they are: separators are left out while the
    // text so far is blank.
    QCOMPARE(m_screen->windowTitle(), u"   (Иванов И.И.)  Администратор"_s);
    call({u"_SCREEN.Caption"_s, 5, u""_s});
    QCOMPARE(m_screen->windowTitle(), u"   (Иванов И.И.)"_s);
    // The key alone drops the parts and leaves the caption.
    call({u"_SCREEN.Caption"_s});
    QVERIFY(!runtime::CaptionDimension());
    QCOMPARE(m_screen->windowTitle(), u"   (Иванов И.И.)"_s);
    // Parts are not trimmed when joined: the blank after "a" plus two separators make three. Only
    // the end of the result is cut.
    QCOMPARE(runtime::composeCaption({u"a "_s, QString(), u"b  "_s}), u"a   b"_s);
}

// Each row must leave the title alone, give empty text and raise one error. A part number has to
// be whole and not zero, and 1.5 is refused rather than rounded as a key would be; text as second
// argument takes no third, and a part can only be set to text.
void TestDispatcher::captionCallErrors_data()
{
    QTest::addColumn<Args>("args");
    QTest::newRow("zero") << Args {u"_SCREEN.Caption"_s, 0};
    QTest::newRow("zero with text") << Args {u"_SCREEN.Caption"_s, 0, u"x"_s};
    QTest::newRow("null") << Args {u"_SCREEN.Caption"_s, Value()};
    QTest::newRow("logical") << Args {u"_SCREEN.Caption"_s, true};
    QTest::newRow("text and third") << Args {u"_SCREEN.Caption"_s, u"t"_s, u"u"_s};
    QTest::newRow("part and number") << Args {u"_SCREEN.Caption"_s, 2, 5};
    QTest::newRow("fraction") << Args {u"_SCREEN.Caption"_s, 1.5, u"x"_s};
}

void TestDispatcher::captionCallErrors()
{
    QFETCH(Args, args);
    m_screen->setWindowTitle(u"как было"_s);
    testkit::ScriptedErrors errors;
    QCOMPARE(call(args), Value(QString()));
    QCOMPARE(errors.messages(), QStringList {u"Ошибка вызова"_s});
    QCOMPARE(m_screen->windowTitle(), u"как было"_s);
}

void TestDispatcher::beforeQuitDropsParts()
{
    m_screen->setWindowTitle(u"Магазин"_s);
    call({u"_SCREEN.Caption"_s, -1});
    call({u"_SCREEN.Caption"_s, 3, u"(Петров)"_s});
    QVERIFY(runtime::CaptionDimension());
    QCOMPARE(call({u"BEFORE QUIT"_s}), Value(QString()));
    QVERIFY(!runtime::CaptionDimension());
    QCOMPARE(m_screen->windowTitle(), u"Магазин  (Петров)"_s);
}

// "1.N" asks for item N of the file version data, and nothing after the dot means 0. An item past
// the end gives empty text here, where getfileversion itself gives null. "12" has no dot and gives
// empty text, whether passed as text or as a number.
void TestDispatcher::fileVersionKeys_data()
{
    QTest::addColumn<Args>("args");
    QTest::addColumn<Value>("result");
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    QTest::newRow("1.11") << Args {u"1.11"_s} << Value(runtime::productVersion());
    QTest::newRow("1.-1") << Args {u"1.-1"_s} << Value(exe.lastModified().date());
    QTest::newRow("1. alone") << Args {u"1."_s} << Value(exe.absoluteFilePath());
    QTest::newRow("1.0") << Args {u"1.0"_s} << Value(exe.absoluteFilePath());
    QTest::newRow("1.8") << Args {u"1.8"_s} << Value(u"shopbooks"_s);
    QTest::newRow("1.16 beyond") << Args {u"1.16"_s} << Value(QString());
    QTest::newRow("1.x letter") << Args {u"1.x"_s} << Value(QString());
    QTest::newRow("12") << Args {u"12"_s} << Value(QString());
    QTest::newRow("number 12") << Args {12} << Value(QString());
}

void TestDispatcher::fileVersionKeys()
{
    QFETCH(Args, args);
    QFETCH(Value, result);
    QCOMPARE(call(args), result);
}

void TestDispatcher::environmentTextLines()
{
    const QString text = call({1}).toString();
    QCOMPARE(call({u"1"_s}).toString(), text);
    const QStringList lines = text.split(u'\r');
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    QCOMPARE(lines.at(0), u"EXE = "_s + exe.absoluteFilePath() + u" (shopbooks)"_s);
    QCOMPARE(lines.at(1),
        u"   Дата файла: "_s + exe.lastModified().date().toString(u"dd.MM.yyyy"_s)
            + u"   Описание: Учёт торговли магазина   Производитель: Магазин \"Тривель\""
              u"   Описание файла: Книги магазина   Программа: shopbooks"
              u"   Версия программы: "_s
            + runtime::productVersion());
    QVERIFY(lines.at(2).startsWith(u"CFG = "_s));
    QVERIFY(lines.at(3).startsWith(u"ZET = Qt "_s));
    QVERIFY(lines.at(4).startsWith(u"DLL = "_s));
    QCOMPARE(lines.at(5), u"TMP = "_s + QDir::tempPath());
    QVERIFY(lines.at(6).startsWith(u"WIN = "_s));
    QVERIFY(!text.endsWith(u'\r'));
}

void TestDispatcher::environmentTextWithoutVersionData()
{
    QTemporaryDir dir;
    // An empty file has a date but no version data, so the second line keeps only the date.
    const QString exe = dir.filePath(u"prog"_s);
    QFile f(exe);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QFile cfg(dir.filePath(u"config.ztn"_s));
    QVERIFY(cfg.open(QIODevice::WriteOnly));
    cfg.close();
    runtime::setProgramFile(exe);
    runtime::setStartFolder(dir.path());
    const QStringList lines = call({1}).toString().split(u'\r');
    // Put back before the first comparison, because a failed QCOMPARE leaves the function at once
    // and later tests would see the temporary paths.
    runtime::setProgramFile({});
    runtime::setStartFolder({});
    QCOMPARE(lines.at(0), u"EXE = "_s + exe);
    QCOMPARE(lines.at(1),
        u"   Дата файла: "_s + QFileInfo(exe).lastModified().date().toString(u"dd.MM.yyyy"_s));
    QCOMPARE(lines.at(2), u"CFG = "_s + cfg.fileName());
}

void TestDispatcher::diskLinesLayout()
{
    const QStringList lines = call({2}).toString().split(u'\r');
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.at(0).startsWith(u"Диск SYS(5) = "_s));
    QVERIFY(lines.at(0).endsWith(u')'));
    QVERIFY(lines.at(1).startsWith(u"   УмКат SYS(2003) = "_s));
    QVERIFY(lines.at(1).endsWith(QDir::currentPath().section(u'/', -1)));
    QVERIFY(lines.at(2).startsWith(u"   SET('DEFAULT') = "_s));
}

// The key must hold _SCREEN as a whole word: a blank or a dot may follow, a letter may not. With
// no mode the window is maximized, 0 gives the normal size, and null keeps the state it has, here
// normal.
void TestDispatcher::windowGeometry_data()
{
    QTest::addColumn<Args>("args");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<int>("state");
    QTest::newRow("_SCREEN alone") << Args {u"_SCREEN"_s} << true << int(Qt::WindowMaximized);
    QTest::newRow("_SCREEN and text") << Args {u"_SCREEN  x"_s} << true << int(Qt::WindowMaximized);
    QTest::newRow("splash key") << Args {u"_SCREEN.Заставка"_s} << true << int(Qt::WindowMaximized);
    QTest::newRow("normal") << Args {u"_SCREEN"_s, 0} << true << int(Qt::WindowNoState);
    QTest::newRow("current") << Args {u"_SCREEN"_s, Value()} << true << int(Qt::WindowNoState);
    QTest::newRow("_SCREENX") << Args {u"_SCREENX"_s} << false << int(Qt::WindowNoState);
}

void TestDispatcher::windowGeometry()
{
    QFETCH(Args, args);
    QFETCH(bool, applied);
    QFETCH(int, state);
    // A size the call does not set itself, so an ignored key can be told from an applied one.
    m_screen->resize(300, 200);
    QCOMPARE(call(args), Value(QString()));
    QCOMPARE(int(m_screen->windowState()), state);
    if (applied) {
        if (state == Qt::WindowNoState) {
            QCOMPARE(m_screen->size(), QSize(790, 545));
            QCOMPARE(m_screen->x(), 10);
        }
        QCOMPARE(m_screen->font().family(), u"Courier"_s);
        QCOMPARE(m_screen->font().pointSize(), 10);
    } else {
        QCOMPARE(m_screen->size(), QSize(300, 200));
    }
}

void TestDispatcher::versionCornerText()
{
    const QString name = QString::fromUtf16(runtime::kCornerTextName);
    call({u"_SCREEN.Version"_s, u"1.0.0"_s});
    auto *box = m_screen->findChild<runtime::AutoTextBox *>(name);
    QVERIFY(box);
    QCOMPARE(box->value(), u"1.0.0"_s);
    call({u"_SCREEN.Version"_s});
    QCOMPARE(runtime::screen_image_text(), QString());
    QVERIFY(!m_screen->findChild<runtime::AutoTextBox *>(name));
}

void TestDispatcher::parameters()
{
    QCOMPARE(call({u"PARAMETERS"_s}), Value(0));
    auto arr = core::FwArray::create(3, 0);
    arr->set(1, u"a"_s);
    arr->set(2, u"b"_s);
    arr->set(3, u"c"_s);
    // The call finds the array through this variable by name; cleanup clears the variables, so it
    // does not reach other tests.
    core::vars().set(u"МассивГлобальныхПараметров"_s, arr);
    QCOMPARE(call({u"PARAMETERS"_s}), Value(3));
    // Number 0 asks for the count as well; items are numbered from 1, so 2 gives "b" and 4 is an
    // error.
    QCOMPARE(call({u"PARAMETERS"_s, 0}), Value(3));
    QCOMPARE(call({u"parameters"_s, 2}), Value(u"b"_s));
    testkit::ScriptedErrors errors;
    QCOMPARE(call({u"PARAMETERS"_s, 4}), Value(QString()));
    QCOMPARE(errors.messages(), QStringList {u"Неверный вызов"_s});
}

void TestDispatcher::localFileBlock()
{
    const QString mu = runtime::machineUserText();
    // The user is what follows the first '#': "PC # anna" gives "anna". Without a '#' the whole
    // text counts.
    const QString user = mu.contains(u'#') ? mu.section(u'#', 1).trimmed() : mu.trimmed();
    QCOMPARE(call({u"LOCAL FILE BLOCK"_s}), Value(user));
    QCOMPARE(call({u"LOCAL FILE BLOCK"_s, u"x"_s}), Value(u"x"_s));
}

void TestDispatcher::localFileSearch()
{
    QTemporaryDir dir;
    // This folder does not exist at first; the full name is still returned, and no file by that
    // name may be left behind.
    const QString given = dir.filePath(u"new/sub"_s);
    QCOMPARE(call({u"LOCAL FILE"_s, given}), Value(given + u"/ZTCONFIG.NPF"_s));
    QVERIFY(!QFile::exists(given + u"/ZTCONFIG.NPF"_s));
    QCOMPARE(call({u"AutoComp FILE"_s, dir.path()}), Value(dir.filePath(u"ZTAutoCo.DBF"_s)));
    // An existing writable file is taken as it is.
    QFile f(dir.filePath(u"ZTCONFIG.NPF"_s));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    QCOMPARE(call({u"LOCAL FILE"_s, dir.path() + u'/'}), Value(f.fileName()));
    QVERIFY(QFile::exists(f.fileName()));
    // "LOCAL FILEX" is no whole word.
    QCOMPARE(call({u"LOCAL FILEX"_s, dir.path()}), Value(QString()));
}

void TestDispatcher::rootFolderCheck()
{
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath(u"sub"_s));
    QFile marker(root.filePath(u"ROOT.BAT"_s));
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.close();
    // Canonical paths, because the temporary folder can lie behind a symbolic link while
    // currentPath gives the real location.
    const QString sub = QDir(root.filePath(u"sub"_s)).canonicalPath();
    const QString top = QDir(root.path()).canonicalPath();

    QDir::setCurrent(sub);
    // With no file name, or an empty one, the answer is true and the folder stays.
    QCOMPARE(call({u"SET DEFAULT TO"_s}), Value(true));
    QCOMPARE(call({u"SET DEFAULT TO"_s, QString()}), Value(true));
    QCOMPARE(QDir::currentPath(), sub);
    QCOMPARE(call({u"SET DEFAULT TO"_s, u"none.bat"_s}), Value(false));
    QCOMPARE(QDir::currentPath(), sub);
    // The marker is found in the folder above and without regard to case; the current folder then
    // moves there. From that folder the same call finds it at once and stays.
    QCOMPARE(call({u"SET DEFAULT TO"_s, u"root.bat"_s}), Value(true));
    QCOMPARE(QDir::currentPath(), top);
    QCOMPARE(call({u"SET DEFAULT TO"_s, u"ROOT.BAT"_s}), Value(true));
    QCOMPARE(QDir::currentPath(), top);
}

void TestDispatcher::updateRunnerFromSetDefault()
{
    QStringList folders;
    FakeRunner *made = nullptr;
    runtime::setUpdateRunnerFactory([&](const QString &folder) {
        folders << folder;
        made = new FakeRunner;
        return made;
    });
    call({u"BEFORE OPEN"_s});
    QVERIFY(!runtime::MainPATCH());
    call({u"SET DEFAULT TO"_s});
    QCOMPARE(folders, QStringList {QDir::currentPath() + u"/PATCH"_s});
    QCOMPARE(runtime::MainPATCH(), made);
    call({u"SET DEFAULT TO"_s});
    QCOMPARE(folders.size(), 1);
    QCOMPARE(made->keys, (QStringList {u"SET DEFAULT TO"_s, u"SET DEFAULT TO"_s}));
    // A factory that finds no update modules leaves no runner.
    delete made;
    // With the first runner deleted MainPATCH is null again, so the factory is asked once more and
    // its null answer is accepted.
    runtime::setUpdateRunnerFactory([](const QString &) { return nullptr; });
    call({u"SET DEFAULT TO"_s});
    QVERIFY(!runtime::MainPATCH());
}

void TestDispatcher::tempFolder()
{
    // A folder of the temporary area, private to the user, that takes files.
    const QString folder = call({u"Имя TMP каталога"_s}).toString();
    QVERIFY(folder.startsWith(QDir(QDir::tempPath()).absolutePath()));
    QVERIFY(!folder.endsWith(u'/'));
    QVERIFY(QFileInfo(folder).isDir() && QFileInfo(folder).isWritable());
    // Only the read and write bits for other users have to be off.
    QCOMPARE(QFileInfo(folder).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther),
        QFileDevice::Permissions());
}

void TestDispatcher::statusAreas()
{
    // The area's control is the return value, so later calls can be checked to reuse it: a new
    // text changes it, and a call without text just returns it.
    const Value area = call({u"ПОДДОН"_s, 3, u"Готово"_s});
    auto *box = qobject_cast<runtime::AutoTextBox *>(area.toQObject());
    QVERIFY(box);
    QCOMPARE(box->value(), u"Готово"_s);
    QCOMPARE(call({u"ПОДДОН"_s, 3, u"Ещё"_s}).toQObject(), box);
    QCOMPARE(box->value(), u"Ещё"_s);
    QCOMPARE(call({u"ПОДДОН"_s, 3}).toQObject(), box);
    // A number or empty text in place of the text gives no control, and afterwards no area is
    // left.
    QCOMPARE(call({u"ПОДДОН"_s, 3, 7}), Value(QString()));
    QCOMPARE(call({u"ПОДДОН"_s, 3, QString()}), Value(QString()));
    QCOMPARE(runtime::statusLine()->areas().size(), 0);
    // A zero area number is no status call.
    QCOMPARE(call({u"ПОДДОН"_s, 0, u"x"_s}), Value(QString()));
    QCOMPARE(runtime::statusLine()->areas().size(), 0);
}

void TestDispatcher::confirm()
{
    // Off beforehand, so the check below can only pass through the call.
    core::runSettings().confirm = false;
    call({u"SET CONFIRM"_s});
    QVERIFY(core::runSettings().confirm);
}

QTEST_MAIN(TestDispatcher)
#include "tst_dispatcher.moc"
