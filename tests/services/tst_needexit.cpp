/*
 * Checks the progress window of long loops and the question that can stop them. A test starts a
 * loop by passing NEEDEXITOR a step count and a text, then calls it again as the loop would; keys
 * posted beforehand wait in the event queue until such a call picks them up. The loop state lives
 * in the services and outlasts a test, so it is reset before each one.
 */
#include "services/keybuffer.h"
#include "services/needexit.h"

#include "platform/fakeos.h"
#include "runtime/main_cls.h"
#include "runtime/screen.h"
#include "services/autoform.h"
#include "services/editors.h"
#include "services/notice.h"
#include "tests/support/testkit.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;
using core::Value;
using services::AutoForm;
using services::NEEDEXITOR;
using testkit::ModalAnswerer;

namespace {

// Gives null when no window is stored under the name, which the tests read as the window being
// closed.
AutoForm *window() { return qobject_cast<AutoForm *>(services::storedObject(u"W_W_WINDOW"_s)); }

// A key pressed while the loop runs: it waits in the event queue.
void pressLater(QWidget *target, Qt::Key key, const QString &text = {})
{
    // postEvent takes ownership of the event, so it must come from the heap. Nothing is delivered
    // until events are next processed, which happens inside the NEEDEXITOR call under test.
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
    QCoreApplication::postEvent(
        target, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
}

// Answers the stop question and remembers it.
struct Question {
    QString title, text;
    bool cancelIsDefault = false;
};

ModalAnswerer::Action answer(QMessageBox::StandardButton which, Question *q)
{
    // The question is kept by pointer, so it must outlive the answerer; the tests declare it
    // first. A failing QVERIFY leaves this lambda but not the test, whose later comparisons then
    // meet an empty title or text.
    return [which, q](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        QVERIFY(box);
        q->title = box->windowTitle();
        q->text = box->text();
        q->cancelIsDefault = box->defaultButton() == box->button(QMessageBox::Cancel);
        QTest::mouseClick(box->button(which), Qt::LeftButton);
    };
}

} // namespace

class TestNeedExit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void loopStoppedByEsc();
    void escAnsweredNoGoesOn();
    void otherKeysSwallowed();
    void askAtOnce();
    void flagForms();
    void textForm();
    void wrongNumber();
    void defaultQuestion();

private:
    platform::FakeOsScope m_os;
    runtime::Screen *m_screen = nullptr;
    QList<double> m_beeps;
};

void TestNeedExit::initTestCase()
{
    m_screen = new runtime::Screen;
    m_screen->resize(800, 600);
    m_screen->show();
    new runtime::Main(m_screen);
    services::setBeepWatcher([this](double k) { m_beeps << k; });
}

void TestNeedExit::cleanupTestCase()
{
    // The watcher captures this, so it is taken out before the test object goes away.
    services::setBeepWatcher({});
    delete m_screen;
}

void TestNeedExit::init()
{
    // A null value ends any loop left by the test before, including a remembered stop, and
    // leftover keys are dropped as well.
    NEEDEXITOR({Value()});
    services::clearTypeahead();
}

void TestNeedExit::loopStoppedByEsc()
{
    QCOMPARE(NEEDEXITOR({10, u"Расчёт остатков"_s}), false);
    // A guarded pointer, because the window may be hidden or deleted once the loop stops; the last
    // checks accept either.
    QPointer<AutoForm> w = window();
    QVERIFY(w && w->isVisible());
    QCOMPARE(w->message(), u"Расчёт остатков"_s);
    auto *wait = w->findChild<QFrame *>(u"BOXWait"_s);
    auto *blue = w->findChild<QFrame *>(u"BOXBlue"_s);

    Question q;
    ModalAnswerer answerer(5000);
    answerer.then(answer(QMessageBox::Ok, &q));
    QList<int> bars;
    int steps = 0;
    // The bar shows the steps already finished, so the first call gives 0 and the fourth 3 of 10.
    // Esc is posted before the fifth call, which returns true and leaves the loop before its bar
    // is recorded: five steps, four bars.
    for (int i = 0; i < 10; ++i) {
        if (i == 4)
            pressLater(m_screen, Qt::Key_Escape);
        ++steps;
        if (NEEDEXITOR())
            break;
        bars << blue->width() * 100 / wait->width();
    }
    QCOMPARE(steps, 5);
    QCOMPARE(bars, (QList<int> {0, 10, 20, 30}));
    QCOMPARE(q.title, u"Ваше решение"_s);
    QCOMPARE(q.text, u"Расчёт остатков\nПрекратить ?"_s);
    QVERIFY(q.cancelIsDefault);
    QVERIFY(!window());
    QVERIFY(!w || !w->isVisible());
    QCOMPARE(NEEDEXITOR({false}), true); // stays stopped until the next start
    QCOMPARE(NEEDEXITOR({false}), true);
    NEEDEXITOR({Value()});
    QCOMPARE(NEEDEXITOR({false}), false);
}

void TestNeedExit::escAnsweredNoGoesOn()
{
    NEEDEXITOR({4, u"Работа"_s});
    Question q;
    ModalAnswerer answerer(5000);
    answerer.then(answer(QMessageBox::Cancel, &q));
    pressLater(m_screen, Qt::Key_Escape);
    QCOMPARE(NEEDEXITOR(), false);
    QCOMPARE(q.title, u"Ваше решение"_s);
    QCOMPARE(services::typeaheadCount(), 0); // the Esc is gone
    QCOMPARE(NEEDEXITOR(), false); // and is not asked again
    QVERIFY(window());
    // Passing true closes the window without a question and does not count as a stop.
    QCOMPARE(NEEDEXITOR({true}), false);
    QVERIFY(!window());
}

void TestNeedExit::otherKeysSwallowed()
{
    NEEDEXITOR({4, u"Работа"_s});
    int reached = 0;
    struct Counter : QObject {
        int *n;
        explicit Counter(int *c)
            : n(c)
        {
        }
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::KeyPress)
                ++*n;
            return false;
        }
    } counter(&reached);
    // The filter sees key presses on their way to the screen. Events are processed once more after
    // the call, so a key that was merely delayed would be counted too.
    m_screen->installEventFilter(&counter);
    pressLater(m_screen, Qt::Key_A, u"a"_s);
    QCOMPARE(NEEDEXITOR({1}), false);
    QCoreApplication::processEvents();
    m_screen->removeEventFilter(&counter);
    QCOMPARE(reached, 0);
    QCOMPARE(services::typeaheadCount(), 0);
}

void TestNeedExit::askAtOnce()
{
    NEEDEXITOR({100, u"Печать"_s});
    Question q;
    ModalAnswerer answerer(5000);
    answerer.then(answer(QMessageBox::Ok, &q));
    m_beeps.clear();
    // -2 asks at once, with no key waiting, and beeps once before the answer closes the window.
    QCOMPARE(NEEDEXITOR({-2}), true);
    QCOMPARE(q.text, u"Печать\nПрекратить ?"_s);
    QCOMPARE(m_beeps, QList<double> {1});
    QVERIFY(!window());
}

void TestNeedExit::flagForms()
{
    QCOMPARE(NEEDEXITOR({false}), false);
    NEEDEXITOR({5, u"Работа"_s});
    QVERIFY(window());
    QCOMPARE(NEEDEXITOR({-1}), false);
    QVERIFY(!window());
    QCOMPARE(NEEDEXITOR({Value()}), false);
}

void TestNeedExit::textForm()
{
    NEEDEXITOR({10, u"Начало"_s});
    NEEDEXITOR({5}); // 50 % shown
    // A text alone changes the window title; the message and the half-filled bar stay.
    QCOMPARE(NEEDEXITOR({u"Вторая часть"_s}), false);
    AutoForm *w = window();
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), u"Вторая часть"_s);
    QCOMPARE(w->message(), u"Начало"_s);
    auto *wait = w->findChild<QFrame *>(u"BOXWait"_s);
    QCOMPARE(w->findChild<QFrame *>(u"BOXBlue"_s)->width(), wait->width() / 2);
}

void TestNeedExit::wrongNumber()
{
    testkit::ScriptedErrors errors;
    NEEDEXITOR({10, u"Работа"_s});
    QCOMPARE(NEEDEXITOR({-5}), false);
    QCOMPARE(errors.messages(), QStringList {u"Ошибочный параметр -5"_s});
}

void TestNeedExit::defaultQuestion()
{
    QCOMPARE(services::NeedEXIT(), false); // nothing waiting: nothing asked
    Question q;
    ModalAnswerer answerer(5000);
    answerer.then(answer(QMessageBox::Cancel, &q));
    // Puts the Esc code straight into the typeahead buffer. No loop is running, so the question
    // falls back on its default text.
    services::putTypeaheadKey(27);
    QCOMPARE(services::NeedEXIT(), false);
    QCOMPARE(q.text, u"П р е р в а т ь   п р о ц е с с   ?"_s);
}

QTEST_MAIN(TestNeedExit)
#include "tst_needexit.moc"
