/*
 * Drives AutoForm with simulated keys and mouse clicks and checks what it leaves in the variables
 * bound to it. A test makes its variables, binds them to controls, shows the form and compares the
 * values afterwards. For a modal form the answer must be queued in a ModalAnswerer before
 * showModal, which returns only when the form is closed; modeless forms are driven directly and
 * closed by the test. One screen, one fake OS and one list of beeps serve the whole run. Controls
 * are found by object name, so those names are part of what is tested.
 */
#include "services/autoform.h"

#include "platform/fakeos.h"
#include "runtime/screen.h"
#include "services/notice.h"
#include "tests/support/testkit.h"

#include <QCheckBox>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

using namespace Qt::StringLiterals;
using core::Value;
using services::AutoForm;
using services::makeVar;
using services::Var;
using testkit::ModalAnswerer;

class TestAutoForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void escClearsShownVariablesOnly();
    void closeBoxSameAsEsc();
    void vanishedVariableSkipped();
    void enterAcceptsEditorWithoutButtons();
    void enterPressesFocusedButton();
    void listClickReleases();
    void checkToggleWritesState();
    void passwordClicks_data();
    void passwordClicks();
    void percentBar_data();
    void percentBar();
    void placedAndCentred();
    void editBoxMakesSizable();

private:
    platform::FakeOsScope m_os;
    // Lives from initTestCase to cleanupTestCase. placedAndCentred measures the form's place
    // against it.
    runtime::Screen *m_screen = nullptr;
    // Filled by the beep watcher through the whole run and not reset between tests, so a test that
    // counts beeps clears it first.
    QList<double> m_beeps;
};

void TestAutoForm::initTestCase()
{
    m_screen = new runtime::Screen;
    m_screen->resize(800, 600);
    m_screen->show();
    // The lambda holds this object's address, which is why cleanupTestCase takes the watcher away
    // again.
    services::setBeepWatcher([this](double k) { m_beeps << k; });
}

void TestAutoForm::cleanupTestCase()
{
    services::setBeepWatcher({});
    delete m_screen;
}

// Esc sets to null the variables whose controls are on the form and leaves the others alone, so a
// caller can tell a cancelled form by a null.
void TestAutoForm::escClearsShownVariablesOnly()
{
    Var buttons = makeVar(1);
    Var text = makeVar(u"abc"_s);
    Var hidden = makeVar(5); // bound to the spinner, which is not in use here
    Var checks = makeVar(u"1"_s);
    // The test does not delete the form. A QPointer turns null by itself should the form be
    // deleted, so it cannot dangle.
    QPointer<AutoForm> f = new AutoForm;
    f->setButtonCaption(1, u"Да"_s);
    f->bindButtons(buttons);
    f->bindPole(text, services::PoleKind::Text);
    f->bindOptions(hidden); // bound, but without captions: not shown
    f->initCheck(u"опция"_s, 1);
    f->setControlSourceCheck(checks);
    ModalAnswerer a(5000);
    a.then(ModalAnswerer::pressKey(Qt::Key_Escape));
    f->showModal();
    // Checked first, because a form closed in some other way would say nothing about the Esc key.
    QVERIFY(!a.timedOut());
    QVERIFY(buttons->isNull());
    QVERIFY(text->isNull());
    QVERIFY(checks->isNull());
    // The old value stays: a control that was bound but not shown does not have its variable
    // cleared.
    QCOMPARE(*hidden, Value(5));
}

void TestAutoForm::closeBoxSameAsEsc()
{
    Var buttons = makeVar(2);
    Var spin = makeVar(7);
    QPointer<AutoForm> f = new AutoForm;
    f->setButtonCaption(1, u"а"_s);
    f->setButtonCaption(2, u"б"_s);
    f->bindButtons(buttons);
    f->bindSpinner(spin, u"Число"_s);
    ModalAnswerer a(5000);
    // Rejecting the form stands for its close box and must clear the variables just as Esc does.
    a.then(ModalAnswerer::reject());
    f->showModal();
    QVERIFY(buttons->isNull());
    QVERIFY(spin->isNull());
}

void TestAutoForm::vanishedVariableSkipped()
{
    // A modeless form bound to a variable that is gone when Esc comes.
    QPointer<AutoForm> f = new AutoForm;
    {
        // The handle dies at the closing brace while the form stays on the screen, so by the time
        // Esc arrives the form has a binding with nothing behind it.
        Var percent = makeVar(40);
        f->bindPercent(percent);
        f->setPercent(40, percent);
        f->showModeless();
    }
    QTest::keyClick(f, Qt::Key_Escape);
    // Esc must still close and release the form, passing over the dead binding instead of writing
    // through it.
    QVERIFY(f->isReleased());
    QVERIFY(!f->isVisible());
}

void TestAutoForm::enterAcceptsEditorWithoutButtons()
{
    Var text = makeVar(u"abc"_s);
    QPointer<AutoForm> f = new AutoForm;
    f->bindPole(text, services::PoleKind::Text, u"Имя"_s, 10);
    ModalAnswerer a(5000);
    // A failed check inside this lambda returns from the lambda, not from the test.
    a.then([](QWidget *w) {
        auto *pole = w->findChild<QLineEdit *>(u"POLE"_s);
        QCOMPARE(w->focusWidget(), pole);
        QCOMPARE(pole->selectedText(), u"abc"_s); // selected on entry
        // The old text is selected, so typing replaces it: the result is xyz and not abcxyz.
        QTest::keyClicks(pole, u"xyz"_s);
        QTest::keyClick(pole, Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(w->isVisible()); // Ctrl+Enter does not close
        QTest::keyClick(pole, Qt::Key_Return);
    });
    f->showModal();
    QCOMPARE(*text, Value(u"xyz"_s));
}

void TestAutoForm::enterPressesFocusedButton()
{
    Var buttons = makeVar(3);
    Var text = makeVar(u"abc"_s);
    QPointer<AutoForm> f = new AutoForm;
    // Captions bring the buttons into being, numbered from 1 and named Command1 to Command3.
    for (int i = 1; i <= 3; ++i)
        f->setButtonCaption(i, QString::number(i));
    f->bindButtons(buttons);
    f->bindPole(text, services::PoleKind::Text);
    ModalAnswerer a(5000);
    a.then([](QWidget *w) {
        QCOMPARE(w->focusWidget()->objectName(), u"Command3"_s); // the group's value
        QTest::keyClick(w->focusWidget(), Qt::Key_Return);
    });
    f->showModal();
    // Enter keeps the values, where Esc would have made both null.
    QCOMPARE(*buttons, Value(3));
    QCOMPARE(*text, Value(u"abc"_s));
}

void TestAutoForm::listClickReleases()
{
    Var chosen = makeVar(20);
    QPointer<AutoForm> f = new AutoForm;
    // Texts and values run in parallel. The variable holds 20, the second value, so row 1 counted
    // from 0 is current when the form opens.
    f->bindList(chosen, {u"десять"_s, u"двадцать"_s, u"тридцать"_s}, {10, 20, 30}, u"Выбор"_s);
    ModalAnswerer a(5000);
    a.then([](QWidget *w) {
        auto *list = w->findChild<QListWidget *>(u"SPIS"_s);
        QCOMPARE(list->currentRow(), 1);
        // visualItemRect answers in viewport coordinates, so the click has to go to the viewport
        // and not to the list itself.
        const QRect r = list->visualItemRect(list->item(2));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    });
    f->showModal();
    // One click on the third row both stores its value and closes the form. There is no button
    // here, and nothing else would end showModal.
    QCOMPARE(*chosen, Value(30));
}

void TestAutoForm::checkToggleWritesState()
{
    // The state is a text with one character per check box, where the position is the number of
    // the box.
    Var state = makeVar(u"1"_s);
    Var buttons = makeVar(0);
    QPointer<AutoForm> f = new AutoForm;
    f->initCheck(u"первая"_s, 1);
    f->initCheck(u"четвёртая"_s, 4);
    f->initCheck(u"нет такой"_s, 30); // dropped
    f->setControlSourceCheck(state);
    f->setButtonCaption(1, u"O'K\\!R"_s);
    f->bindButtons(buttons);
    ModalAnswerer a(5000);
    a.then([](QWidget *w) {
        auto *c4 = w->findChild<QCheckBox *>(u"Check4"_s);
        QVERIFY(c4->isVisible());
        // A box without a caption still exists as a child but stays hidden, so findChild gives a
        // pointer that can be used here.
        QVERIFY(!w->findChild<QCheckBox *>(u"Check2"_s)->isVisible());
        // The click lands near the left edge, on the mark. The middle of a wide box may lie beyond
        // its text, where a click does nothing.
        QTest::mouseClick(c4, Qt::LeftButton, {}, QPoint(8, c4->height() / 2));
        QTest::mouseClick(w->findChild<QPushButton *>(u"Command1"_s), Qt::LeftButton);
    });
    f->showModal();
    // The text grows to reach box 4: box 1 was already on, boxes 2 and 3 are filled in as 0, and 4
    // is now on, which gives 1001.
    QCOMPARE(*state, Value(u"1001"_s));
    QCOMPARE(*buttons, Value(1));
}

void TestAutoForm::passwordClicks_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QList<double>>("sounds");
    QTest::newRow("latin letters and digits") << u"az09"_s << QList<double> {-1, -1, -1, -1};
    QTest::newRow("Cyrillic") << u"я"_s << QList<double> {-4};
    QTest::newRow("space") << u" "_s << QList<double> {-1};
    QTest::newRow("sign") << u"+"_s << QList<double> {-0.1};
}

void TestAutoForm::passwordClicks()
{
    QFETCH(QString, keys);
    QFETCH(QList<double>, sounds);
    Var text = makeVar(u"    "_s);
    QPointer<AutoForm> f = new AutoForm;
    f->bindPole(text, services::PoleKind::Text, u"Пароль"_s, 14);
    f->setPolePassword(true);
    f->showModeless();
    auto *pole = f->findChild<QLineEdit *>(u"POLE"_s);
    // Drops whatever was noted by earlier rows or while the form was being shown.
    m_beeps.clear();
    // Key code and text are sent separately, so that a Cyrillic letter arrives as typed; the forms
    // of keyClick that take a char could not carry it.
    for (const QChar c : keys)
        QTest::sendKeyEvent(
            QTest::Click, pole, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
    QCOMPARE(m_beeps, sounds);
    m_beeps.clear();
    QTest::keyClick(pole, Qt::Key_Backspace);
    // Deleting sounds like typing a sign, not like typing a letter.
    QCOMPARE(m_beeps, QList<double> {-0.1});
    f->release();
}

// The bar starts over past 100, as a remainder by 101 would: 100 stays 100, 101 gives 0 and 150
// gives 49.
void TestAutoForm::percentBar_data()
{
    QTest::addColumn<double>("percent");
    QTest::addColumn<int>("share");
    QTest::newRow("40") << 40.0 << 40;
    QTest::newRow("100 fills") << 100.0 << 100;
    QTest::newRow("101 empties") << 101.0 << 0;
    QTest::newRow("150") << 150.0 << 49;
}

void TestAutoForm::percentBar()
{
    QFETCH(double, percent);
    QFETCH(int, share);
    Var v = makeVar(percent);
    QPointer<AutoForm> f = new AutoForm;
    f->setMessage(u"Идёт расчёт"_s);
    f->bindPercent(v);
    f->setPercent(percent, v);
    f->showModeless();
    auto *wait = f->findChild<QFrame *>(u"BOXWait"_s);
    auto *blue = f->findChild<QFrame *>(u"BOXBlue"_s);
    // Whole-number division drops the fraction, so the form must round down in the same way to
    // match.
    QCOMPARE(blue->width(), wait->width() * share / 100);
    QCOMPARE(blue->isVisible(), share > 0);
    // The caption shows the real percentage, 150% for instance, even when the bar has started
    // over.
    QCOMPARE(f->findChild<QLineEdit *>(u"PBOX"_s)->text(), u"%1%"_s.arg(qint64(percent)));
    f->release();
}

void TestAutoForm::placedAndCentred()
{
    Var b = makeVar(1);
    QPointer<AutoForm> f = new AutoForm;
    f->setMessage(u"Первая строка\r\nВторая"_s);
    f->setButtonCaption(1, u"Да"_s);
    f->bindButtons(b);
    f->setPosition(100, 0); // Left 0: centred along that axis
    f->showModeless();
    const services::FormLayout &l = f->formLayout();
    QCOMPARE(f->height(), l.height);
    QCOMPARE(f->findChild<QWidget *>(u"CGroup"_s)->geometry(), l.buttonRow.rect);
    // The button row ends abzac_y above the bottom edge.
    QCOMPARE(f->height() - l.buttonRow.rect.bottom() - 1, 5);
    // The form is placed in global coordinates, so the screen's client area is mapped to them
    // before comparing.
    const QRect client(m_screen->mapToGlobal(QPoint(0, 0)), m_screen->size());
    QCOMPARE(f->y(), client.top() + 100);
    QCOMPARE(f->x(), client.left() + (client.width() - f->width()) / 2);
    f->release();
}

void TestAutoForm::editBoxMakesSizable()
{
    Var text = makeVar(u"строка 1\r\nстрока 2"_s);
    Var b = makeVar(0);
    QPointer<AutoForm> f = new AutoForm;
    f->bindEdit(text);
    f->setButtonCaption(1, u"O'K\\!R"_s);
    f->bindButtons(b);
    f->anchorButtons();
    f->showModeless();
    auto *edit = f->findChild<QPlainTextEdit *>(u"EDIB"_s);
    QCOMPARE(edit->size(), QSize(450, 300));
    QCOMPARE(f->focusWidget(), edit);
    // A window of fixed size has equal minimum and maximum sizes. A difference means the user can
    // resize it.
    QVERIFY(f->minimumSize() != f->maximumSize());
    // Measured before resizing, so the later comparison shows that the button row moved down with
    // the bottom edge.
    const int bottomGap = f->height() - f->findChild<QWidget *>(u"CGroup"_s)->geometry().bottom();
    f->resize(f->width() + 100, f->height() + 50);
    // The editor takes up the whole growth: 450 + 100 by 300 + 50.
    QCOMPARE(edit->size(), QSize(550, 350));
    QCOMPARE(f->height() - f->findChild<QWidget *>(u"CGroup"_s)->geometry().bottom(), bottomGap);
    // Moves the caret to the end, so the typed character is added after the last line.
    QTest::keyClick(edit, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(edit, u"!"_s);
    // The variable follows the typing while the form is still open, and the line break stays CR LF
    // although the editor works with a bare LF inside.
    QCOMPARE(*text, Value(u"строка 1\r\nстрока 2!"_s));
    f->release();
}

QTEST_MAIN(TestAutoForm)
#include "tst_autoform.moc"
