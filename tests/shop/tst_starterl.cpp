/*
 * Gives shop::starterl its start-up keys and checks both the value it answers and what it leaves
 * behind on the screen, in the public variables and among the expression functions. Most tests
 * call it directly; two install it as the dispatcher's answer procedure, to see it together with
 * the framework's own handling. One temporary program folder, made current before the first test,
 * serves the whole run, while the screen and the main object are new for each test. The answer
 * procedure and the variables are global, so they are reset after each test.
 */
#include "shop/starterl.h"

#include "core/vars.h"
#include "engine/expr/expr.h"
#include "runtime/desktop.h"
#include "runtime/dispatcher.h"
#include "runtime/main_cls.h"
#include "runtime/objstore.h"
#include "runtime/screen.h"
#include "shop/database.h"
#include "shop/forms/main.h"

#include <QDir>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using core::Args;
using core::Value;

namespace {

// The title expected from the splash key and the bare caption key; the dispatcher test appends its
// parts to the same text.
const QString kCaption = u"Магазин \"Тривель\""_s;

// Finds the picture by type and object name among the screen's descendants. The result is null as
// long as no such picture exists, so the tests verify the pointer before they read from it.
runtime::DesktopPicture *picture()
{
    return runtime::screen()->findChild<runtime::DesktopPicture *>(
        QString::fromUtf16(runtime::kPictureName));
}

} // namespace

class TestStarterl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Leaves the temporary folder before m_dir, which removes it, is destroyed with the test
    // object.
    void cleanupTestCase() { QDir::setCurrent(m_cwd); }
    void init();
    void cleanup();
    void noKeyMakesProgmode();
    void splash();
    void mainWindow();
    void captionAndIcon();
    void noAnswer_data();
    void noAnswer();
    void captionPartsThroughDispatcher();
    void procedureLibraryRegistersDisplayTexts();
    void firstStartOpensGoods();

private:
    QTemporaryDir m_dir;
    QString m_cwd;
    // Both are owned here: init() creates them and cleanup() deletes them, around each test.
    runtime::Screen *m_screen = nullptr;
    runtime::Main *m_main = nullptr;
};

void TestStarterl::initTestCase()
{
    // Keeps QStandardPaths away from the real user's settings and data folders.
    QStandardPaths::setTestModeEnabled(true);
    m_cwd = QDir::currentPath();
    // A program folder whose names are spelt in another case.
    QVERIFY(QDir(m_dir.path()).mkpath(u"usrw"_s));
    // The pictures get different sizes, 64x48 and 128x96, so a test can tell by size alone which
    // file was loaded.
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(Qt::yellow);
    // Qt has no GIF writer, so PNG data goes under the .gif name. The splash test therefore passes
    // only if the format is recognised from the content.
    QVERIFY(img.save(m_dir.filePath(u"usrw/a_.gif"_s), "PNG"));
    QVERIFY(img.scaled(128, 96).save(m_dir.filePath(u"usrw/sd.jpg"_s), "JPG"));
    QVERIFY(img.scaled(32, 32).save(m_dir.filePath(u"A.ICO"_s), "ICO"));
    QDir::setCurrent(m_dir.path());
}

void TestStarterl::init()
{
    m_screen = new runtime::Screen;
    m_main = new runtime::Main(m_screen);
}

void TestStarterl::cleanup()
{
    // Deleted in the reverse order of creation, because the main object was built on the screen.
    delete m_main;
    delete m_screen;
    runtime::setAnswerProcedure({});
    core::vars().clear();
}

void TestStarterl::noKeyMakesProgmode()
{
    // An empty argument list gets an empty answer; its effect is the variable checked next.
    QCOMPARE(shop::starterl({}), Value());
    QCOMPARE(core::vars().get(u"progmode"_s), Value(1));
}

void TestStarterl::splash()
{
    // Updates are switched off beforehand so that the later check proves the splash key switched
    // them on again.
    m_screen->setUpdatesEnabled(false);
    QCOMPARE(shop::starterl({u"_SCREEN.Заставка"_s}), Value(true));
    QCOMPARE(m_screen->size(), QSize(640, 480));
    QVERIFY(m_screen->autoCenter());
    QCOMPARE(m_screen->windowTitle(), kCaption);
    QVERIFY(!m_screen->windowIcon().isNull());
    QVERIFY(m_screen->updatesEnabled());
    // The name keeps its backslash and capitals although the file on disk is usrw/a_.gif; the
    // 64x48 picture below shows that it was found all the same.
    QCOMPARE(runtime::screen_image(), u"USRW\\A_.GIF"_s);
    QVERIFY(picture());
    QCOMPARE(picture()->image().size(), QSize(64, 48));
    // Whole word: a letter after the key is another key.
    m_screen->resize(100, 100);
    // A match by prefix would bring the size back to 640x480 and answer true.
    QCOMPARE(shop::starterl({u"_SCREEN.ЗаставкаX"_s}), Value());
    QCOMPARE(m_screen->size(), QSize(100, 100));
}

void TestStarterl::mainWindow()
{
    // The answer is empty although the picture has been set, unlike the splash key, which answers
    // true.
    QCOMPARE(shop::starterl({u"_SCREEN"_s}), Value());
    QCOMPARE(runtime::screen_image(), u"USRW\\SD.JPG"_s);
    QCOMPARE(runtime::screen_image_stretch(), 1);
    QVERIFY(picture());
    QCOMPARE(picture()->image().size(), QSize(128, 96));
    QCOMPARE(picture()->stretch(), runtime::Stretch::Isometric);
    // Through the dispatcher the framework's geometry runs after it.
    runtime::setAnswerProcedure(shop::starterl);
    runtime::ОкружениеПрограммы({u"_SCREEN"_s});
    // Tested as a flag, since windowState() can combine several states.
    QVERIFY(m_screen->windowState() & Qt::WindowMaximized);
    QVERIFY(picture());
}

void TestStarterl::captionAndIcon()
{
    m_screen->setWindowTitle(u"другой"_s);
    // With a part number and a text, starterl leaves the title alone; the bare key below sets it.
    QCOMPARE(shop::starterl({u"_SCREEN.Caption"_s, 3, u"(Иванов)"_s}), Value());
    QCOMPARE(m_screen->windowTitle(), u"другой"_s);
    // The lower-case spelling shows that keys are matched without regard to case.
    QCOMPARE(shop::starterl({u"_screen.caption"_s}), Value());
    QCOMPARE(m_screen->windowTitle(), kCaption);
    QCOMPARE(shop::starterl({u"_SCREEN.Icon"_s}), Value(true));
}

void TestStarterl::noAnswer_data()
{
    // An empty answer does not mean that nothing happened: SET PROCEDURE, for one, registers
    // functions. These rows check the answer and that the title stays as it was.
    QTest::addColumn<Args>("args");
    QTest::newRow("SET CONFIRM") << Args {u"SET CONFIRM"_s};
    QTest::newRow("SET PROCEDURE") << Args {u"SET PROCEDURE"_s};
    QTest::newRow("SET CLASSLIB") << Args {u"SET CLASSLIB"_s};
    QTest::newRow("USEBASE SETUP") << Args {u"USEBASE SETUP"_s};
    QTest::newRow("BEFORE OPEN") << Args {u"BEFORE OPEN"_s};
    QTest::newRow("AFTER OPEN") << Args {u"AFTER OPEN"_s};
    QTest::newRow("BEFORE QUIT") << Args {u"BEFORE QUIT"_s};
    QTest::newRow("_SCREEN.Version") << Args {u"_SCREEN.Version"_s};
    // The first argument need not be a string; a number must simply match no key.
    QTest::newRow("numeric key") << Args {1};
    QTest::newRow("SET DEFAULT TO") << Args {u"SET DEFAULT TO"_s, QString()};
}

void TestStarterl::noAnswer()
{
    QFETCH(Args, args);
    m_screen->setWindowTitle(u"как было"_s);
    QCOMPARE(shop::starterl(args), Value());
    QCOMPARE(m_screen->windowTitle(), u"как было"_s);
}

void TestStarterl::captionPartsThroughDispatcher()
{
    runtime::setAnswerProcedure(shop::starterl);
    // The bare key sets the base title and the numbered calls add to it. Parts 3 and 5 appear in
    // that order, each after two blanks.
    runtime::ОкружениеПрограммы({u"_SCREEN.Caption"_s});
    runtime::ОкружениеПрограммы({u"_SCREEN.Caption"_s, -1});
    runtime::ОкружениеПрограммы({u"_SCREEN.Caption"_s, 3, u"(Иванов И.И.)"_s});
    runtime::ОкружениеПрограммы({u"_SCREEN.Caption"_s, 5, u"Чтение/запись"_s});
    QCOMPARE(m_screen->windowTitle(), kCaption + u"  (Иванов И.И.)  Чтение/запись"_s);
    // The shut-down key: the shop caption again, the parts dropped.
    runtime::ОкружениеПрограммы({u"_SCREEN.Caption"_s});
    QCOMPARE(m_screen->windowTitle(), kCaption);
    QVERIFY(!runtime::CaptionDimension());
}

void TestStarterl::procedureLibraryRegistersDisplayTexts()
{
    QCOMPARE(shop::starterl({u"SET PROCEDURE"_s}), Value());
    for (const QString &f : {u"Товары_Наименование"_s, u"сотрудник_наименование"_s,
             u"StringFromTable"_s, u"ФИО"_s, u"ОператорПрограммы"_s, u"Поставка_Наименование"_s})
        QVERIFY2(engine::expr::functions().find(f), qPrintable(f));
    // Evaluating an expression shows that the registered function can be called, not just found:
    // the first name and patronymic shrink to initials.
    QCOMPARE(engine::expr::evaluate(u"ФИО('Иванов Иван Петрович')"_s), Value(u"Иванов И.П."_s));
}

void TestStarterl::firstStartOpensGoods()
{
    QVERIFY(QDir(m_dir.path()).mkpath(u"DATA"_s));
    // The database exists before the first key is given, and both SET keys come before FIRST
    // START.
    QVERIFY(shop::createDatabase(m_dir.filePath(shop::kDatabaseFile)));
    QCOMPARE(shop::starterl({u"SET PROCEDURE"_s}), Value());
    QCOMPARE(shop::starterl({u"SET CLASSLIB"_s}), Value());
    QCOMPARE(shop::starterl({u"FIRST START"_s}), Value());
    // The cast gives null for an empty store entry as well as for a window of another class.
    auto *browser = qobject_cast<shop::MainBrowser *>(runtime::oEXIST({u"Main"_s}).toQObject());
    QVERIFY(browser);
    QCOMPARE(browser->Текущий_справочник().size(), std::size_t(1));
    QCOMPARE(browser->Текущий_справочник().front().row, 8);
    QCOMPARE(browser->windowTitle(), u"Товары"_s);
    QCOMPARE(browser->headerCaption(), u"Товары:  "_s);
    // The window is deleted here, before cleanup() takes down the main object and the screen.
    delete browser;
}

QTEST_MAIN(TestStarterl)
#include "tst_starterl.moc"
