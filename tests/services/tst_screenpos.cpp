/*
 * Checks how positions on a screen of 80 columns by 25 rows become pixels or character cells. The
 * column and row tables call coordinateX and coordinateY with fixed metrics, so their results
 * depend on no font or mouse. The other tests go through COORDINATAx, COORDINATAy and oXYw80h25,
 * which use the real 800 by 600 Screen made in initTestCase, and cover dialogs, controls and size
 * properties.
 */
#include "services/screenpos.h"

#include "core/literal.h"
#include "platform/fakeos.h"
#include "runtime/screen.h"
#include "services/autoform.h"
#include "tests/support/testkit.h"

#include <QPointer>
#include <QTest>

using namespace Qt::StringLiterals;
using core::Value;
using services::ScreenMetrics;

class TestScreenPos : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void columns_data();
    void columns();
    void rows_data();
    void rows();
    void notANumber();
    void placeDialog_data();
    void placeDialog();
    void belowControl();
    void properties();

private:
    platform::FakeOsScope m_os;
    runtime::Screen *m_screen = nullptr;
};

namespace {
// At 800 by 600 one of the 80 columns is 10 pixels and one of the 25 rows is 24. The cells are a
// separate measure: 800 / 8 gives 100 across and 600 / 16 gives 37.5 down.
ScreenMetrics metrics(QPoint mouse = QPoint(100, 50))
{
    ScreenMetrics m;
    m.width = 800;
    m.height = 600;
    m.cellWidth = 8;
    m.cellHeight = 16;
    m.mouse = mouse;
    return m;
}
} // namespace

void TestScreenPos::initTestCase()
{
    m_screen = new runtime::Screen;
    m_screen->resize(800, 600);
    m_screen->show();
}

void TestScreenPos::cleanupTestCase() { delete m_screen; }

void TestScreenPos::columns_data()
{
    QTest::addColumn<double>("x");
    // Unit 3 gives the result in pixels, unit 0 in character cells.
    QTest::addColumn<int>("unit");
    QTest::addColumn<QPoint>("mouse");
    QTest::addColumn<double>("result");
    const QPoint m(100, 50);
    QTest::newRow("80: right edge") << 80.0 << 3 << m << 800.0;
    QTest::newRow("100 counts as 80") << 100.0 << 3 << m << 800.0;
    QTest::newRow("40") << 40.0 << 3 << m << 400.0;
    // Fractions of a column count: 0.5 * 10 is 5.
    QTest::newRow("fraction") << 0.5 << 3 << m << 5.0;
    QTest::newRow("-1: centre") << -1.0 << 3 << m << 400.0;
    QTest::newRow("0: just left of the mouse") << 0.0 << 3 << m << 99.0;
    // One pixel left of 0 would be -1, so the result is held at the edge.
    QTest::newRow("0 at the left edge") << 0.0 << 3 << QPoint(0, 0) << 0.0;
    // A negative number other than -1 is a pixel position with its sign turned round.
    QTest::newRow("pixels") << -300.0 << 3 << m << 300.0;
    QTest::newRow("cells: 80") << 80.0 << 0 << m << 100.0;
    // The mouse is at 100 / 8 = 12.5 cells, and one whole cell is taken off, where the pixel unit
    // takes off one pixel.
    QTest::newRow("cells: mouse") << 0.0 << 0 << m << 11.5;
    QTest::newRow("cells: pixels converted") << -300.0 << 0 << m << 37.5;
    // 1000 / 8 would be 125 cells, past the right edge, so the width of 100 is returned.
    QTest::newRow("cells: pixels kept inside") << -1000.0 << 0 << m << 100.0;
}

void TestScreenPos::columns()
{
    QFETCH(double, x);
    QFETCH(int, unit);
    QFETCH(QPoint, mouse);
    QFETCH(double, result);
    QCOMPARE(services::coordinateX(x, unit, metrics(mouse)), result);
}

void TestScreenPos::rows_data()
{
    QTest::addColumn<double>("y");
    QTest::addColumn<int>("unit");
    QTest::addColumn<QPoint>("mouse");
    QTest::addColumn<double>("result");
    const QPoint m(100, 50);
    QTest::newRow("25: bottom edge") << 25.0 << 3 << m << 600.0;
    QTest::newRow("26 counts as 25") << 26.0 << 3 << m << 600.0;
    // 19 * 24 = 456.
    QTest::newRow("19") << 19.0 << 3 << m << 456.0;
    QTest::newRow("-1: centre") << -1.0 << 3 << m << 300.0;
    QTest::newRow("0: just below the mouse") << 0.0 << 3 << m << 51.0;
    // One pixel below 600 would leave the screen, so the edge is returned.
    QTest::newRow("0 at the bottom edge") << 0.0 << 3 << QPoint(0, 600) << 600.0;
    QTest::newRow("pixels") << -200.0 << 3 << m << 200.0;
    QTest::newRow("cells: pixels converted") << -200.0 << 0 << m << 12.5;
    QTest::newRow("cells: 25") << 25.0 << 0 << m << 37.5;
}

void TestScreenPos::rows()
{
    QFETCH(double, y);
    QFETCH(int, unit);
    QFETCH(QPoint, mouse);
    QFETCH(double, result);
    QCOMPARE(services::coordinateY(y, unit, metrics(mouse)), result);
}

void TestScreenPos::notANumber()
{
    testkit::ScriptedErrors errors;
    const Value date(QDate(2026, 12, 21));
    QCOMPARE(services::COORDINATAy({date}), 0.0);
    // The expected text uses toLiteral, so the test does not fix how a date is written; the check
    // for 21 makes sure the day is in it.
    QCOMPARE(errors.messages(), QStringList {u"Неверный параметр (1)="_s + core::toLiteral(date)});
    QVERIFY(errors.messages().first().contains(u"21"_s));
}

void TestScreenPos::placeDialog_data()
{
    QTest::addColumn<Value>("y");
    QTest::addColumn<Value>("x");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("left");
    QTest::newRow("bottom right") << Value(25) << Value(80) << 600 << 800;
    QTest::newRow("beyond counts as the edge") << Value(26) << Value(100) << 600 << 800;
    // With -1 for both, the form's 3 and 7 are replaced by 0.
    QTest::newRow("centred on both") << Value(-1) << Value(-1) << 0 << 0;
    // With -1 for one coordinate, that one keeps its starting value, here left 7, while the other
    // is computed.
    QTest::newRow("row 19, centred across") << Value(19) << Value(-1) << 456 << 7;
    QTest::newRow("column only") << Value(-1) << Value(40) << 3 << 400;
    QTest::newRow("pixels") << Value(-200) << Value(-300) << 200 << 300;
}

void TestScreenPos::placeDialog()
{
    QFETCH(Value, y);
    QFETCH(Value, x);
    QFETCH(int, top);
    QFETCH(int, left);
    // The QPointer turns null if the form is deleted elsewhere, and deleting null does nothing.
    QPointer<services::AutoForm> f = new services::AutoForm;
    f->setPosition(3, 7); // a coordinate not given stays
    services::oXYw80h25(f, y, x);
    QCOMPARE(f->top(), top);
    QCOMPARE(f->left(), left);
    delete f;
}

void TestScreenPos::belowControl()
{
    QWidget form;
    form.resize(300, 200);
    form.move(m_screen->mapToGlobal(QPoint(50, 60)));
    QWidget *control = new QWidget(&form);
    control->setGeometry(30, 40, 50, 20);
    form.show();
    // The expected values start from the frame's real corner within the screen, since a window
    // system may not place the form exactly as asked.
    const QPoint origin = form.frameGeometry().topLeft() - m_screen->mapToGlobal(QPoint(0, 0));
    const int caption = form.geometry().top() - form.frameGeometry().top();
    QCOMPARE(services::COORDINATAx({Value(&form), 3, Value(control)}), double(origin.x() + 30));
    // The position is the control's lower edge: its top 40 plus its height 20, below the caption.
    QCOMPARE(services::COORDINATAy({Value(&form), 3, Value(control)}),
        double(origin.y() + caption + 40 + 20));
    // Relative to the form.
    QCOMPARE(services::COORDINATAx({Value(&form), 3, Value(control), true}), 30.0);
    QCOMPARE(services::COORDINATAy({Value(&form), 3, Value(control), true}), 60.0);
    // A control outside its form gives the form's middle.
    control->move(-100, 900);
    QCOMPARE(services::COORDINATAx({Value(&form), 3, Value(control), true}), 150.0);
    // The middle is 200 / 2 = 100, and the control's height of 20 is still added as if it stood
    // there.
    QCOMPARE(services::COORDINATAy({Value(&form), 3, Value(control), true}), 100.0 + 20);

    QPointer<services::AutoForm> f = new services::AutoForm;
    control->move(30, 40);
    // In this form the two coordinates are replaced by the form and the control, and the dialog
    // goes right under the control.
    services::oXYw80h25(f, Value(&form), Value(control));
    QCOMPARE(f->left(), origin.x() + 30);
    QCOMPARE(f->top(), origin.y() + caption + 60);
    delete f;
}

void TestScreenPos::properties()
{
    const ScreenMetrics m = services::currentScreenMetrics();
    QCOMPARE(m.width, 800);
    QCOMPARE(m.height, 600);
    QCOMPARE(services::COORDINATAx({u"Width"_s}), 800.0);
    // The property name decides, so the X function returns a height as well. The cell size comes
    // from m because the real one is not fixed here.
    QCOMPARE(services::COORDINATAx({u"Height"_s, 0}), 600 / m.cellHeight);
    QWidget w;
    w.resize(120, 40);
    // A widget as third argument is measured instead of the screen.
    QCOMPARE(services::COORDINATAx({u"width"_s, 3, Value(&w)}), 120.0);
    QCOMPARE(services::COORDINATAx({u"Width"_s, 0, Value(&w)}), 120 / m.cellWidth);
}

QTEST_MAIN(TestScreenPos)
#include "tst_screenpos.moc"
