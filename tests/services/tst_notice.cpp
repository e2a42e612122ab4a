/*
 * Drives the transient notice on a real Screen and reads the outcome from its label, from
 * currentNotice() and from a beep watcher. One screen and one fake OS serve all tests, and init()
 * clears whatever notice the previous test left. The last test goes through core::showNotice once
 * installNotice() has connected it.
 */
#include "services/notice.h"

#include "core/notice.h"
#include "platform/fakeos.h"
#include "runtime/screen.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Hidden top-level widgets are searched too, so the label is found after it has been dismissed and
// tests must check isVisible() themselves.
QLabel *noticeWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == u"TransientNotice"_s)
            return qobject_cast<QLabel *>(w);
    return nullptr;
}

void pressLater(QWidget *target)
{
    // The event is queued because the notice blocks while it waits: its own event loop delivers
    // the key. The queue takes ownership of the event, hence the heap allocation.
    QCoreApplication::postEvent(
        target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, u" "_s));
}

} // namespace

class TestNotice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init() { services::clearNotice(); }
    void noWaitStaysUntilKey();
    void cutTo250();
    void waitsForKey();
    void waitsForTime();
    void soundFirst();
    void coreNoticeShowsIt();

private:
    platform::FakeOsScope m_os;
    runtime::Screen *m_screen = nullptr;
    QList<double> m_beeps;
};

void TestNotice::initTestCase()
{
    m_screen = new runtime::Screen;
    m_screen->resize(800, 600);
    m_screen->show();
    services::setBeepWatcher([this](double k) { m_beeps << k; });
}

void TestNotice::cleanupTestCase()
{
    // The watcher captures this, so it is removed before the test object goes away.
    services::setBeepWatcher({});
    delete m_screen;
}

void TestNotice::noWaitStaysUntilKey()
{
    services::notice(u"Здесь пусто"_s);
    QLabel *w = noticeWindow();
    QVERIFY(w && w->isVisible());
    QCOMPARE(w->text(), u"Здесь пусто"_s);
    QCOMPARE(services::currentNotice(), u"Здесь пусто"_s);
    services::notice(u"Другое"_s); // the next notice replaces it
    // Reading through the old pointer also shows that the second notice reuses the same label.
    QCOMPARE(w->text(), u"Другое"_s);
    QTest::keyClick(m_screen, Qt::Key_A);
    QVERIFY(!w->isVisible());
    QCOMPARE(services::currentNotice(), QString());
}

void TestNotice::cutTo250()
{
    services::notice(QString(300, u'я'));
    QCOMPARE(services::currentNotice(), QString(250, u'я'));
    QCOMPARE(noticeWindow()->text().size(), 250);
}

void TestNotice::waitsForKey()
{
    // Must come before the notice, which returns only after a key arrives.
    pressLater(m_screen);
    services::notice(u"Нажмите клавишу"_s, services::NoticeWait::untilKey());
    QVERIFY(!noticeWindow()->isVisible());
    QCOMPARE(services::currentNotice(), QString());
}

void TestNotice::waitsForTime()
{
    // Zero seconds keeps the test short while still taking the timed path, which hides the label
    // before returning.
    services::notice(u"Три секунды"_s, services::NoticeWait::forSeconds(0));
    QVERIFY(!noticeWindow()->isVisible());
}

void TestNotice::soundFirst()
{
    // m_beeps collects sounds across all tests, so it is emptied before the count.
    m_beeps.clear();
    services::notice(u"Ошибка открытия"_s, services::NoticeWait::none(), 5);
    QCOMPARE(m_beeps, QList<double> {5});
}

void TestNotice::coreNoticeShowsIt()
{
    services::installNotice();
    core::showNotice(u"Проигнорировано"_s);
    QCOMPARE(services::currentNotice(), u"Проигнорировано"_s);
    QVERIFY(noticeWindow()->isVisible());
    // Line breaks written as CR are shown as breaks; an empty notice clears.
    core::showNotice(u"Доступ к БД пока запрещен!\rНет файла CONFIG.ZTN\r\nпуть"_s);
    // A lone CR and a CR LF pair each become one line feed, so the pair does not leave a blank
    // line.
    QCOMPARE(noticeWindow()->text(), u"Доступ к БД пока запрещен!\nНет файла CONFIG.ZTN\nпуть"_s);
    core::showNotice(QString());
    QVERIFY(!noticeWindow()->isVisible());
    QCOMPARE(services::currentNotice(), QString());
    core::setNoticeSink({});
}

QTEST_MAIN(TestNotice)
#include "tst_notice.moc"
