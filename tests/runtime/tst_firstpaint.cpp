#include "runtime/firstpaint.h"

#include "runtime/desktop.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Counts the paints of the picture that had its picture read.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(runtime::DesktopPicture *p)
        : m_picture(p)
    {
        p->installEventFilter(this);
    }
    int withPicture = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && !m_picture->isReading())
            ++withPicture;
        return false;
    }

private:
    runtime::DesktopPicture *m_picture;
};

// Notes that the window was painted.
class PaintFlag : public QObject
{
public:
    PaintFlag(QWidget *w, bool *painted)
        : m_painted(painted)
    {
        w->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            *m_painted = true;
        return false;
    }

private:
    bool *m_painted;
};

} // namespace

class TestFirstPaint : public QObject
{
    Q_OBJECT

private slots:
    void endsAtTheFirstPaintWithItsPictures();
    void callsWaitForTheFirstPaint();
};

// The report waits for the window's pictures and ends the event loop, so
// the start-up benchmark never hangs on a program that painted.
void TestFirstPaint::endsAtTheFirstPaintWithItsPictures()
{
    QTemporaryDir dir;
    QImage img(400, 300, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    const QString file = dir.filePath(u"desk.jpg"_s);
    QVERIFY(img.save(file, "JPG"));

    QWidget window;
    window.resize(320, 240);
    auto *p = new runtime::DesktopPicture(&window);
    p->resize(window.size());
    p->setStretch(runtime::Stretch::Isometric);
    runtime::preparePicture(file);
    p->loadLater(file);
    PaintWatch watch(p);
    runtime::quitAfterFirstPaint(&window);
    bool timedOut = false;
    QTimer::singleShot(10'000, qApp, [&timedOut] {
        timedOut = true;
        QCoreApplication::quit();
    });
    window.show();
    QCoreApplication::exec();
    QVERIFY(!timedOut);
    QVERIFY(!p->isReading());
    QVERIFY(watch.withPicture >= 1);
}

// Work left for after the first paint runs once the window has been drawn,
// in the order it was asked for; for a hidden window at once.
void TestFirstPaint::callsWaitForTheFirstPaint()
{
    QStringList order;
    QWidget hidden;
    runtime::afterFirstPaint(&hidden, [&order] { order << u"hidden"_s; });
    QCOMPARE(order, QStringList {u"hidden"_s});

    QWidget window;
    window.resize(200, 100);
    bool painted = false;
    PaintFlag flag(&window, &painted);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(painted);
    order.clear();
    painted = false;
    runtime::afterFirstPaint(
        &window, [&order, &painted] { order << (painted ? u"first"_s : u"too early"_s); });
    runtime::afterFirstPaint(&window, [&order] { order << u"second"_s; });
    QVERIFY(order.isEmpty());
    QTRY_COMPARE(order, (QStringList {u"first"_s, u"second"_s}));
}

QTEST_MAIN(TestFirstPaint)
#include "tst_firstpaint.moc"
