/*
 * Checks the program window's background picture and corner text, the loading of pictures and
 * icons, and the calls that report data on the program file and the machine. initTestCase writes
 * small images into a temporary folder, and later tests ask for them in other spellings. Tests of
 * the window go through free setters and then look up the resulting widget by name; the drawing
 * tests use a DesktopPicture on its own. The current folder and the program file are shared by the
 * whole process, so the tests that change them set them back.
 */
#include "runtime/desktop.h"

#include "core/array.h"
#include "runtime/main_cls.h"
#include "runtime/paths.h"
#include "runtime/screen.h"
#include "runtime/statusbar.h"
#include "runtime/version.h"
#include "tests/support/testkit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using core::Args;
using core::Value;

namespace {

QString pictureName() { return QString::fromUtf16(runtime::kPictureName); }

// Finds the picture by object name; null means the screen has none, which is how the tests see
// that it was removed.
runtime::DesktopPicture *picture(runtime::Screen &s)
{
    return s.findChild<runtime::DesktopPicture *>(pictureName());
}

void writeImage(const QString &file, QSize size, const char *format)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    // The given format decides the encoding, not the file suffix, which is how PNG data gets under
    // a .GIF name.
    QVERIFY(img.save(file, format));
}

} // namespace

class TestDesktop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void resolvesCaseBlind_data();
    void resolvesCaseBlind();
    void readsByContent();
    void pictureLifecycle();
    void stretchModes_data();
    void stretchModes();
    void paintsWhereItSays_data();
    void paintsWhereItSays();
    void paintsWhileScaling();
    void preparedPictures();
    void preparedIcon();
    void cornerText();
    void fileVersion_data();
    void fileVersion();
    void fileVersionArray();
    void fileVersionWrongCalls_data();
    void fileVersionWrongCalls();
    void missingProgramFile();
    void computer();
    void computerWrongMode();

private:
    QTemporaryDir m_dir;
};

void TestDesktop::initTestCase()
{
    // Sends Qt's writable standard folders to test locations, so the user's own settings are left
    // alone.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(QDir(m_dir.path()).mkpath(u"UsRw"_s));
    writeImage(m_dir.filePath(u"UsRw/Sd.jpg"_s), {200, 100}, "JPG");
    // PNG data under a GIF name, as the program folder holds it.
    writeImage(m_dir.filePath(u"UsRw/A_.GIF"_s), {100, 50}, "PNG");
    // Red on the left, blue on the right: where the picture lands shows.
    QImage halves(200, 100, QImage::Format_RGB32);
    halves.fill(Qt::red);
    for (int y = 0; y < 100; ++y)
        for (int x = 100; x < 200; ++x)
            halves.setPixelColor(x, y, Qt::blue);
    QVERIFY(halves.save(m_dir.filePath(u"UsRw/halves.png"_s), "PNG"));
    QImage icon(32, 32, QImage::Format_ARGB32);
    icon.fill(Qt::green);
    QVERIFY(icon.save(m_dir.filePath(u"a.ico"_s), "ICO"));
}

void TestDesktop::resolvesCaseBlind_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("resolved");
    QTest::newRow("backslash, other case") << u"USRW\\SD.JPG"_s << u"UsRw/Sd.jpg"_s;
    QTest::newRow("exact") << u"UsRw/A_.GIF"_s << u"UsRw/A_.GIF"_s;
    // The folder is still matched and only the last part keeps the spelling asked for; with no
    // such folder, as in the row below, both parts keep it and only the backslash changes.
    QTest::newRow("missing keeps spelling") << u"USRW\\NONE.JPG"_s << u"UsRw/NONE.JPG"_s;
    QTest::newRow("missing folder") << u"NO\\SD.JPG"_s << u"NO/SD.JPG"_s;
}

void TestDesktop::resolvesCaseBlind()
{
    QFETCH(QString, path);
    QFETCH(QString, resolved);
    QCOMPARE(runtime::resolvePath(path, m_dir.path()), QDir(m_dir.path()).filePath(resolved));
}

void TestDesktop::readsByContent()
{
    // The name asked for differs in case and separator, and its suffix does not match the PNG data
    // inside; the size 100 by 50 shows the file was found and decoded.
    const QImage img = runtime::loadPicture(m_dir.filePath(u"usrw\\a_.gif"_s));
    QCOMPARE(img.size(), QSize(100, 50));
}

void TestDesktop::pictureLifecycle()
{
    const QString cwd = QDir::currentPath();
    // The paths given below are relative, so they are looked up from the current folder; it is put
    // back at the end.
    QDir::setCurrent(m_dir.path());
    runtime::Screen screen;
    runtime::Main main(&screen);
    screen.resize(640, 480);
    // The mode set before the first picture comes with it.
    runtime::setScreen_image_stretch(2);
    // A stretch mode alone creates no control.
    QVERIFY(!picture(screen));
    runtime::setScreen_image(u"USRW\\A_.GIF"_s);
    runtime::DesktopPicture *first = picture(screen);
    QVERIFY(first);
    QCOMPARE(first->stretch(), runtime::Stretch::Stretched);
    QCOMPARE(first->image().size(), QSize(100, 50));
    // The picture is also reachable by name through the main object's store, and must leave it
    // when removed.
    QCOMPARE(main.store().find(pictureName()).toQObject(), first);
    QCOMPARE(first->geometry(), screen.desktop()->rect());
    // A new picture reuses the control; the stretch mode applies at once.
    runtime::setScreen_image(u"usrw\\sd.jpg"_s);
    QCOMPARE(picture(screen), first);
    QCOMPARE(first->image().size(), QSize(200, 100));
    runtime::setScreen_image_stretch(1);
    QCOMPARE(first->stretch(), runtime::Stretch::Isometric);
    // It follows the window.
    screen.resize(800, 600);
    QCoreApplication::processEvents();
    QCOMPARE(first->geometry(), screen.desktop()->rect());
    // A missing file removes it.
    runtime::setScreen_image(u"USRW\\NONE.JPG"_s);
    QVERIFY(!picture(screen));
    // The property keeps the text it was given, though no picture came of it.
    QCOMPARE(runtime::screen_image(), u"USRW\\NONE.JPG"_s);
    QVERIFY(main.store().find(pictureName()).isNull());
    runtime::setScreen_image(u"USRW\\A_.GIF"_s);
    QVERIFY(picture(screen));
    runtime::setScreen_image(QString());
    QVERIFY(!picture(screen));
    QDir::setCurrent(cwd);
}

void TestDesktop::stretchModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QRect>("rect");
    QTest::newRow("clip") << 0 << QRect(0, 0, 200, 100);
    // The 200 by 100 picture grows by the smaller of 400/200 and 400/100, so to 400 by 200, and is
    // centred: (400 - 200) / 2 = 100 from the top.
    QTest::newRow("isometric") << 1 << QRect(0, 100, 400, 200);
    QTest::newRow("stretched") << 2 << QRect(0, 0, 400, 400);
}

void TestDesktop::stretchModes()
{
    QFETCH(int, mode);
    QFETCH(QRect, rect);
    runtime::DesktopPicture p;
    p.resize(400, 400);
    QVERIFY(p.load(m_dir.filePath(u"UsRw/Sd.jpg"_s)));
    p.setStretch(runtime::Stretch(mode));
    QCOMPARE(p.pictureRect(), rect);
}

void TestDesktop::paintsWhereItSays_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QPoint>("red");
    QTest::addColumn<QPoint>("blue");
    QTest::addColumn<QPoint>("outside");
    // The source is red for x below 100 and blue from there on. Unscaled it covers 200 by 100, so
    // (50, 50) is red, (150, 50) blue and (300, 300) outside.
    QTest::newRow("clip") << 0 << QPoint(50, 50) << QPoint(150, 50) << QPoint(300, 300);
    // Scaled by 2 it fills rows 100 to 299, so (200, 50) lies above it.
    QTest::newRow("isometric") << 1 << QPoint(50, 200) << QPoint(350, 200) << QPoint(200, 50);
    // A stretched picture covers the whole widget; the negative point means there is no outside to
    // check.
    QTest::newRow("stretched") << 2 << QPoint(50, 50) << QPoint(350, 350) << QPoint(-1, -1);
}

void TestDesktop::paintsWhereItSays()
{
    QFETCH(int, mode);
    QFETCH(QPoint, red);
    QFETCH(QPoint, blue);
    QFETCH(QPoint, outside);
    runtime::DesktopPicture p;
    p.resize(400, 400);
    p.setStretch(runtime::Stretch(mode));
    QVERIFY(p.load(m_dir.filePath(u"UsRw/halves.png"_s)));
    // Twice: the second paint draws the scaled copy the first one made.
    for (int i = 0; i < 2; ++i) {
        const QImage shot = p.grab().toImage();
        QCOMPARE(shot.pixelColor(red), QColor(Qt::red));
        QCOMPARE(shot.pixelColor(blue), QColor(Qt::blue));
        if (outside.x() >= 0) {
            QVERIFY(shot.pixelColor(outside) != QColor(Qt::red));
            QVERIFY(shot.pixelColor(outside) != QColor(Qt::blue));
        }
    }
    // A new size is scaled anew.
    p.resize(200, 400);
    const QImage narrow = p.grab().toImage();
    // Only the isometric case has its points worked out: at 200 by 400 the scale is 1 and the
    // picture fills rows 150 to 249, so row 200 hits it and row 100 misses.
    if (mode == 1) {
        QCOMPARE(narrow.pixelColor(20, 200), QColor(Qt::red));
        QCOMPARE(narrow.pixelColor(180, 200), QColor(Qt::blue));
        QVERIFY(narrow.pixelColor(100, 100) != QColor(Qt::red));
    }
}

// A shown picture is scaled on the pool for each new size; until that copy
// comes the paint still draws the picture, and the window counts as pending.
void TestDesktop::paintsWhileScaling()
{
    runtime::DesktopPicture p;
    p.resize(400, 400);
    p.setStretch(runtime::Stretch::Stretched);
    QVERIFY(p.load(m_dir.filePath(u"UsRw/halves.png"_s)));
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    for (const QSize size : {QSize(300, 300), QSize(500, 250)}) {
        p.resize(size);
        // The first pass grabs straight after the resize, whether or not the scaled copy is ready;
        // the second waits until nothing is pending. Both must show the same colours near opposite
        // corners.
        for (bool settled : {false, true}) {
            if (settled)
                QTRY_VERIFY(!p.isPending());
            const QImage shot = p.grab().toImage();
            QCOMPARE(shot.size(), size);
            QCOMPARE(shot.pixelColor(20, 20), QColor(Qt::red));
            QCOMPARE(shot.pixelColor(size.width() - 20, size.height() - 20), QColor(Qt::blue));
        }
    }
}

void TestDesktop::preparedPictures()
{
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(m_dir.path());
    {
        // The inner block destroys the window and the main object before the current folder is put
        // back.
        runtime::Screen screen;
        runtime::Main main(&screen);
        screen.resize(640, 480);
        // Prepared (the spelling does not matter): it comes from the
        // background; what asks for it waits.
        runtime::preparePicture(u"usrw\\sd.jpg"_s);
        runtime::setScreen_image(u"USRW\\SD.JPG"_s);
        runtime::DesktopPicture *p = picture(screen);
        QVERIFY(p);
        // image() gives the finished picture even if the background read was still running, so
        // isReading is false afterwards.
        QCOMPARE(p->image().size(), QSize(200, 100));
        QVERIFY(!p->isReading());
        QVERIFY(!runtime::picturesReading(&screen));
        // Taken once: the same file set again is read at once.
        runtime::setScreen_image(u"USRW\\A_.GIF"_s);
        runtime::setScreen_image(u"USRW\\SD.JPG"_s);
        QVERIFY(!p->isReading());
        QCOMPARE(p->image().size(), QSize(200, 100));
        // A missing file prepares nothing and still removes the picture.
        runtime::preparePicture(u"USRW\\NONE.JPG"_s);
        runtime::setScreen_image(u"USRW\\NONE.JPG"_s);
        QVERIFY(!picture(screen));
    }
    QDir::setCurrent(cwd);
}

void TestDesktop::preparedIcon()
{
    // The file on disk is a.ico, so the icon lookup ignores case too.
    const QIcon icon = runtime::preparedIcon(m_dir.filePath(u"A.ICO"_s));
    QVERIFY(!icon.isNull());
    QCOMPARE(icon.availableSizes(), QList<QSize> {QSize(32, 32)});
    QCOMPARE(icon.pixmap(32).toImage().pixelColor(16, 16), QColor(Qt::green));
    // A copy shares what was read.
    const QIcon copy = icon;
    QCOMPARE(copy.pixmap(16).size(), QSize(16, 16));
    QVERIFY(runtime::preparedIcon(m_dir.filePath(u"NONE.ICO"_s)).isNull());
}

void TestDesktop::cornerText()
{
    runtime::Screen screen;
    runtime::Main main(&screen);
    screen.resize(640, 480);
    runtime::setScreen_image_text(u"Версия 1.0.0"_s);
    const QString name = QString::fromUtf16(runtime::kCornerTextName);
    auto *box = screen.findChild<runtime::AutoTextBox *>(name);
    QVERIFY(box);
    QCOMPARE(main.store().find(name).toQObject(), box);
    QVERIFY(box->font().bold());
    QCOMPARE(box->font().pointSize(), 10);
    QVERIFY(!box->isEnabled());
    const QWidget *area = screen.desktop();
    // Right and bottom margins are 10 pixels each: in an area 640 wide, a box 100 wide must stand
    // at x = 530.
    const auto atCorner = [&] {
        return box->x() + box->width() + 10 == area->width()
            && box->y() + box->height() + 10 == area->height();
    };
    QVERIFY(atCorner());
    const int narrow = box->width();
    runtime::setScreen_image_text(u"Версия 1.0.0 от 21.12.2026"_s);
    QCOMPARE(screen.findChild<runtime::AutoTextBox *>(name), box);
    // Longer text widens the same box, so it has to move left to keep its margin.
    QVERIFY(box->width() > narrow);
    QVERIFY(atCorner());
    screen.resize(900, 700);
    QCoreApplication::processEvents();
    QVERIFY(atCorner());
    runtime::setScreen_image_text(QString());
    QVERIFY(!screen.findChild<runtime::AutoTextBox *>(name));
    QVERIFY(main.store().find(name).isNull());
}

void TestDesktop::fileVersion_data()
{
    QTest::addColumn<double>("n");
    QTest::addColumn<Value>("result");
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    QTest::newRow("0 full name") << 0.0 << Value(exe.absoluteFilePath());
    QTest::newRow("-1 date") << -1.0 << Value(exe.lastModified().date());
    QTest::newRow("4 file version") << 4.0 << Value(runtime::productVersion());
    QTest::newRow("8 built name") << 8.0 << Value(u"shopbooks"_s);
    QTest::newRow("11 product version") << 11.0 << Value(runtime::productVersion());
    QTest::newRow("15 translation") << 15.0 << Value(u"041904B0"_s);
    // Items end at 15; a number past that gives null.
    QTest::newRow("16 beyond") << 16.0 << Value();
}

void TestDesktop::fileVersion()
{
    QFETCH(double, n);
    QFETCH(Value, result);
    QCOMPARE(runtime::getfileversion({n}), result);
}

void TestDesktop::fileVersionArray()
{
    auto arr = core::FwArray::create();
    // The array form answers true and resizes the array to 15 items, placed at the same numbers as
    // in the single calls: item 11 equals the call with 11. Item 6 is empty text, not null.
    QCOMPARE(runtime::getfileversion({arr}), Value(true));
    QCOMPARE(arr->count(), 15);
    QCOMPARE(arr->at(11), Value(runtime::productVersion()));
    QCOMPARE(arr->at(6), Value(QString()));
}

void TestDesktop::fileVersionWrongCalls_data()
{
    QTest::addColumn<Args>("args");
    QTest::newRow("none") << Args {};
    // Text is refused even when it reads as a number.
    QTest::newRow("text") << Args {u"1"_s};
    QTest::newRow("logical") << Args {true};
}

void TestDesktop::fileVersionWrongCalls()
{
    QFETCH(Args, args);
    testkit::ScriptedErrors errors;
    QCOMPARE(runtime::getfileversion(args), Value());
    QCOMPARE(errors.messages(), QStringList {u"Неверный вызов"_s});
}

void TestDesktop::missingProgramFile()
{
    // The program file is a process-wide setting; an empty name brings back the real one, which
    // the last check shows.
    runtime::setProgramFile(m_dir.filePath(u"no-such-program"_s));
    QCOMPARE(runtime::getfileversion({0}), Value());
    QCOMPARE(runtime::getfileversion({-1}), Value());
    QCOMPARE(runtime::getfileversion({core::FwArray::create()}), Value());
    runtime::setProgramFile({});
    QVERIFY(runtime::getfileversion({0}).isText());
}

void TestDesktop::computer()
{
    const double total = runtime::getcomputer({u"Память"_s}).toDouble();
    QVERIFY(total > 0);
    QCOMPARE(runtime::getcomputer({u"Память"_s, 0}).toDouble(), total);
    // Blanks in the name, even inside it, are ignored, and modes 0 and 2 both give the total.
    QCOMPARE(runtime::getcomputer({u" па мять "_s, 2}).toDouble(), total);
    const double load = runtime::getcomputer({u"Память"_s, 1}).toDouble();
    QVERIFY(load >= 0 && load <= 100);
    QCOMPARE(runtime::getcomputer({u"Память"_s, 8}), runtime::getcomputer({u"Память"_s, 7}));
    // The environment variable sets the count when present; without it the count must still be at
    // least 1.
    qputenv("NUMBER_OF_PROCESSORS", "6");
    QCOMPARE(runtime::getcomputer({u"Процессоров"_s}), Value(6));
    qunsetenv("NUMBER_OF_PROCESSORS");
    QVERIFY(runtime::getcomputer({u"ПРОЦЕССОРОВ"_s}).toDouble() >= 1);
}

void TestDesktop::computerWrongMode()
{
    testkit::ScriptedErrors errors;
    // An unknown name gives the number 0, not null, and the message repeats the name.
    QCOMPARE(runtime::getcomputer({u"Диск"_s}), Value(0));
    QCOMPARE(errors.messages(), QStringList {u"Неверный параметр Диск"_s});
}

QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
