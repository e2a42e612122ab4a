/*
 * Tests small input controls that add habits to the toolkit's widgets: a spinner that can be null
 * and sounds on wheel steps, text boxes, and a list box that reacts to Space and to losing focus.
 * Input is sent as synthetic wheel, key and mouse events, and the result is read from the
 * control's value, its shown text and a counter behind its UserChange or Click handler. Sounds go
 * to a sink that init installs and cleanup removes, so a test can compare the exact signals. Tests
 * that depend on focus activate the form and wait for it.
 */
#include "controls/smallinputs.h"

#include "platform/fakeos.h"
#include "tests/support/testkit.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace Qt::StringLiterals;
using core::Value;

namespace {
// Sends one wheel event straight to the widget, so neither the real pointer nor the focus matters.
// A dy of 120 is one notch forward, -120 one notch backward.
void wheel(QWidget *w, int dy)
{
    QWheelEvent e(QPointF(3, 3), w->mapToGlobal(QPointF(3, 3)), QPoint(), QPoint(0, dy),
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}
} // namespace

class TestSmallInputs : public QObject
{
    Q_OBJECT

private slots:
    void init();
    // The sink installed by init captures this object, so it is taken out again after each test.
    void cleanup() { controls::setSignalSink({}); }
    void spinnerWheel_data();
    void spinnerWheel();
    void spinnerWithFocusOnlySounds();
    void spinnerSpace();
    void spinnerZeroBlank();
    void textboxZeroBlankAndClick();
    void progKeys();
    void progEnabledChange();
    void listboxMultiSelection();
    void listboxSpaceClears();

private:
    // Signals in the order they were given. The object is shared by the whole run, so init empties
    // the list.
    QList<double> m_beeps;
    platform::FakeOsScope m_os;
};

void TestSmallInputs::init()
{
    m_beeps.clear();
    controls::setSignalSink([this](double n) { m_beeps << n; });
}

void TestSmallInputs::spinnerWheel_data()
{
    QTest::addColumn<Value>("from");
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("nullable");
    QTest::addColumn<Value>("to");
    QTest::addColumn<QList<double>>("beeps");
    // The wheel stops at both ends of 1900 to 2100 without a sound. For a nullable spinner, null
    // acts as one more step below the low end: forward from null gives 1900, backward from 1900
    // gives null, and backward from null changes nothing.
    QTest::newRow("at high, forward")
        << Value(2100) << 1 << false << Value(2100) << QList<double> {};
    QTest::newRow("at high, backward")
        << Value(2100) << -1 << false << Value(2099) << QList<double> {0.2};
    QTest::newRow("null forward") << Value() << 1 << true << Value(1900) << QList<double> {0.9};
    QTest::newRow("null backward") << Value() << -1 << true << Value() << QList<double> {};
    QTest::newRow("nullable at low, backward")
        << Value(1900) << -1 << true << Value() << QList<double> {0.1};
    QTest::newRow("at low, backward")
        << Value(1900) << -1 << false << Value(1900) << QList<double> {};
}

void TestSmallInputs::spinnerWheel()
{
    QFETCH(Value, from);
    QFETCH(int, step);
    QFETCH(bool, nullable);
    QFETCH(Value, to);
    QFETCH(QList<double>, beeps);
    QWidget form;
    // Takes the focus, so that the spinner is turned without having it; the wheel must not draw
    // the focus over either.
    auto *other = new QSpinBox(&form);
    auto *s = new controls::sspinner(&form);
    s->move(0, 40);
    s->setRange(1900, 2100);
    if (nullable)
        s->setNullDisplay(u"—"_s);
    s->setValue(from);
    int changes = 0;
    // Set after the starting value, so just the wheel step is counted. One change goes with one
    // sound, and a step that moves nothing gives neither.
    s->setHandler(controls::Role::UserChange, [&] { ++changes; });
    form.show();
    other->setFocus();
    wheel(s, step * 120);
    // The qualified call reads the Value kept by SmartControl, which can be null.
    QCOMPARE(s->SmartControl::value(), to);
    QCOMPARE(m_beeps, beeps);
    QCOMPARE(changes, beeps.isEmpty() ? 0 : 1);
    QVERIFY(!s->hasFocus());
}

void TestSmallInputs::spinnerWithFocusOnlySounds()
{
    QWidget form;
    auto *s = new controls::sspinner(&form);
    s->setRange(0, 10);
    s->setValue(5);
    form.show();
    QApplication::setActiveWindow(&form);
    s->setFocus();
    QVERIFY(QTest::qWaitFor([&] { return s->hasFocus(); }));
    wheel(s, 120);
    QCOMPARE(m_beeps, QList<double> {0.9});
    // One notch must move 5 to 6. If the control added a step of its own to the toolkit's, the
    // value would be 7.
    QCOMPARE(s->SmartControl::value(), Value(6)); // the toolkit's own step
}

void TestSmallInputs::spinnerSpace()
{
    controls::sspinner s;
    s.setRange(0, 10);
    s.setValue(4);
    QTest::keyClick(&s, Qt::Key_Space);
    QCOMPARE(s.SmartControl::value(), Value(4)); // not nullable: ordinary handling
    // Giving a text for null is what makes the spinner nullable; from here on Space sets null and
    // reports one change.
    s.setNullDisplay(u"нет"_s);
    int changes = 0;
    s.setHandler(controls::Role::UserChange, [&] { ++changes; });
    QTest::keyClick(&s, Qt::Key_Space);
    QVERIFY(s.SmartControl::value().isNull());
    QCOMPARE(s.text(), u"нет"_s);
    QCOMPARE(changes, 1);
}

void TestSmallInputs::spinnerZeroBlank()
{
    controls::sspinner s;
    s.setRange(0, 2200);
    s.setValue(0);
    // Zero is within the range and remains a valid value, but it is shown as an empty box.
    QCOMPARE(s.text(), QString());
    s.setValue(2024);
    QCOMPARE(s.text(), u"2024"_s);
}

void TestSmallInputs::textboxZeroBlankAndClick()
{
    QWidget form;
    auto *t = new controls::stextbox(&form);
    t->resize(100, 24);
    form.show();
    t->setValue(0);
    QCOMPARE(t->text(), QString());
    QApplication::setActiveWindow(&form);
    // This click brings the focus, so the hidden zero appears and is selected whole, ready to be
    // typed over.
    QTest::mouseClick(t, Qt::LeftButton);
    QCOMPARE(t->text(), u"0"_s); // shown while edited
    QCOMPARE(t->selectedText(), u"0"_s);
    t->setValue(12.5);
    QCOMPARE(t->text(), u"12.5"_s);
    t->deselect();
    // The box has the focus already, so a click in its middle just places the cursor and selects
    // nothing.
    QTest::mouseClick(t, Qt::LeftButton, {}, QPoint(50, 12));
    QVERIFY(!t->hasSelectedText());
    // Typing a number is the user's change.
    int changes = 0;
    t->setHandler(controls::Role::UserChange, [&] { ++changes; });
    t->clear();
    QTest::keyClicks(t, u"7,25"_s);
    QCOMPARE(t->value(), Value(7.25));
    QVERIFY(changes >= 1);
}

void TestSmallInputs::progKeys()
{
    controls::stextboxprog p;
    int clicks = 0;
    p.setHandler(controls::Role::Click, [&] { ++clicks; });
    p.setValue(u"выбор"_s);
    QTest::keyClick(&p, Qt::Key_Return);
    QTest::keyClick(&p, Qt::Key_Space);
    QCOMPARE(clicks, 2);
    for (const QString &k : {u"a"_s, u"1"_s, u"Я"_s}) {
        // These events carry only text and no key code. Plain characters must neither alter the
        // shown text nor count as a click.
        QKeyEvent e(QEvent::KeyPress, 0, Qt::NoModifier, k);
        QApplication::sendEvent(&p, &e);
    }
    QCOMPARE(p.text(), u"выбор"_s);
    QCOMPARE(clicks, 2);
    // The right button counts as a click too.
    QTest::mouseClick(&p, Qt::RightButton);
    QCOMPARE(clicks, 3);
}

void TestSmallInputs::progEnabledChange()
{
    QWidget form;
    QPalette pal = form.palette();
    pal.setColor(QPalette::Window, QColor(240, 240, 200));
    form.setPalette(pal);
    auto *p = new controls::stextboxprog(&form);
    // Disabling through this call also takes the form's window colour as the disabled colour, so
    // the box blends with its background.
    p->setEnabledИзменение(false);
    QVERIFY(!p->isEnabled());
    QCOMPARE(p->disabledColour(), QColor(240, 240, 200));
    p->setEnabledИзменение(true);
    QVERIFY(p->isEnabled());
    // With this mode on, the next call no longer disables the control, but the colour is still
    // expected to match the form.
    p->setEnabledИзменениеModa(true);
    p->setEnabledИзменение(false);
    QVERIFY(p->isEnabled());
    QCOMPARE(p->disabledColour(), QColor(240, 240, 200));
}

void TestSmallInputs::listboxMultiSelection()
{
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    auto *l = new controls::listboxspace;
    auto *other = new QSpinBox;
    layout->addWidget(l);
    layout->addWidget(other);
    l->setSelectionMode(QAbstractItemView::MultiSelection);
    l->addItems({u"a"_s, u"b"_s, u"c"_s});
    int changes = 0;
    l->setHandler(controls::Role::UserChange, [&] { ++changes; });
    form.show();
    QApplication::setActiveWindow(&form);
    l->setFocus();
    QVERIFY(QTest::qWaitFor([&] { return l->hasFocus(); }));
    // Without a snapshot the selection counts as changed, so leaving the list for the first time
    // reports a change although nothing was selected.
    QVERIFY(!l->selectionUnchanged()); // no snapshot yet
    other->setFocus();
    QVERIFY(QTest::qWaitFor([&] { return other->hasFocus(); }));
    QCOMPARE(changes, 1);
    l->setFocus();
    QVERIFY(QTest::qWaitFor([&] { return l->hasFocus(); }));
    other->setFocus();
    QVERIFY(QTest::qWaitFor([&] { return other->hasFocus(); }));
    QCOMPARE(changes, 1); // same selection as in the snapshot
    l->setFocus();
    QVERIFY(QTest::qWaitFor([&] { return l->hasFocus(); }));
    // Moves the current row without selecting it, so the selection checked below comes from Space,
    // which reports its change at once and not on leaving.
    l->setCurrentRow(1, QItemSelectionModel::NoUpdate);
    QTest::keyClick(l, Qt::Key_Space);
    QCOMPARE(changes, 2);
    QVERIFY(l->item(1)->isSelected());
}

void TestSmallInputs::listboxSpaceClears()
{
    controls::listboxspace l;
    l.addItems({u"a"_s, u"b"_s});
    l.setValue(2);
    QTest::keyClick(&l, Qt::Key_Space);
    // The flag forbids clearing by Space until it is switched off; after that Space takes the
    // value from 2 to 0 and reports one change.
    QCOMPARE(l.value(), Value(2)); // запрет_space by default
    l.запрет_space = false;
    int changes = 0;
    l.setHandler(controls::Role::UserChange, [&] { ++changes; });
    QTest::keyClick(&l, Qt::Key_Space);
    QCOMPARE(l.value(), Value(0));
    QCOMPARE(changes, 1);
}

QTEST_MAIN(TestSmallInputs)
#include "tst_smallinputs.moc"
