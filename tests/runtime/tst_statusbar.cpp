/*
 * Tests the status line of the main window through MainToolBar(), which picks its action from the
 * types and number of its arguments: a text first adds an area of that class, a number first
 * finds, fills, renumbers or removes areas, and a lone logical value switches the whole line on or
 * off. The line comes into being at the first call. Each test gets its own Screen and Main, so
 * numbering starts afresh.
 */
#include "runtime/statusbar.h"

#include "runtime/main_cls.h"
#include "runtime/screen.h"
#include "tests/support/testkit.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;
using core::Args;
using core::Value;

namespace {

// The numbers of the areas, left to right.
QList<int> order()
{
    // Needs an earlier bar() call in the same test: until then statusLine() is null.
    QList<int> out;
    for (QWidget *w : runtime::statusLine()->areas())
        out << runtime::StatusToolBar::areaNumber(w);
    return out;
}

Value bar(const Args &args) { return runtime::MainToolBar(args); }

} // namespace

class TestStatusBar : public QObject
{
    Q_OBJECT

private slots:
    // Sends Qt's standard paths to their test locations before the first Screen is made, which
    // keeps files written there apart from the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init();
    void cleanup();
    void createdOnceAndStored();
    void automaticNumbers();
    void explicitNumbers();
    void areaNumberOutOfRange_data();
    void areaNumberOutOfRange();
    void textIntoArea();
    void renumberAndRemove();
    void emptyStatusLine_data();
    void emptyStatusLine();
    void otherClasses();
    void enable();
    void autoWidth();

private:
    runtime::Screen *m_screen = nullptr;
    runtime::Main *m_main = nullptr;
};

void TestStatusBar::init()
{
    m_screen = new runtime::Screen;
    m_main = new runtime::Main(m_screen);
}

void TestStatusBar::cleanup()
{
    // Main was built on the screen, so it goes first.
    delete m_main;
    delete m_screen;
}

void TestStatusBar::createdOnceAndStored()
{
    QVERIFY(!runtime::statusLine());
    QCOMPARE(bar({}), Value());
    runtime::StatusToolBar *line = runtime::statusLine();
    QVERIFY(line);
    QCOMPARE(m_main->store().find(u"MainToolBar"_s).toQObject(), line);
    QCOMPARE(m_screen->toolBarArea(line), Qt::BottomToolBarArea);
    QCOMPARE(line->windowTitle(), u"MainToolBar"_s);
    QVERIFY(!line->isEnabled());
    QVERIFY(!line->isMovable());
    bar({QString()});
    QCOMPARE(runtime::statusLine(), line);
    QCOMPARE(m_screen->findChildren<runtime::StatusToolBar *>().size(), 1);
}

void TestStatusBar::automaticNumbers()
{
    const Value first = bar({QString()});
    QVERIFY(qobject_cast<runtime::AutoTextBox *>(first.toQObject()));
    bar({u"AutoTextBox"_s});
    bar({u""_s});
    QCOMPARE(order(), (QList<int> {1, 2, 3}));
    bar({QString(), 99});
    // The next automatic number is the largest one plus 1, here 99 + 1, although 100 is refused
    // when it is asked for explicitly.
    bar({QString()});
    QCOMPARE(order(), (QList<int> {1, 2, 3, 99, 100}));
}

void TestStatusBar::explicitNumbers()
{
    const Value five = bar({QString(), 5});
    QVERIFY(five.isObject());
    QCOMPARE(bar({QString(), 5}), Value());
    bar({QString(), 2});
    QCOMPARE(order(), (QList<int> {2, 5}));
    QCOMPARE(bar({5}).toQObject(), five.toQObject());
    QCOMPARE(bar({4}), Value());
    bar({QString(), 0});
    QCOMPARE(order(), (QList<int> {0, 2, 5}));
}

void TestStatusBar::areaNumberOutOfRange_data()
{
    QTest::addColumn<double>("n");
    QTest::addColumn<QString>("message");
    // Other tests have 0 and 99 accepted, so -1 and 100 are the nearest whole numbers outside the
    // range. The message shows a fraction with two decimals and a whole number with none.
    QTest::newRow("100") << 100.0 << u"Неверный УН обьекта 100"_s;
    QTest::newRow("-1") << -1.0 << u"Неверный УН обьекта -1"_s;
    QTest::newRow("fraction") << 2.5 << u"Неверный УН обьекта 2.50"_s;
}

void TestStatusBar::areaNumberOutOfRange()
{
    QFETCH(double, n);
    QFETCH(QString, message);
    testkit::ScriptedErrors errors;
    QCOMPARE(bar({QString(), n}), Value());
    QCOMPARE(errors.messages(), QStringList {message});
    QCOMPARE(runtime::statusLine()->areas().size(), 0);
}

void TestStatusBar::textIntoArea()
{
    auto *box = qobject_cast<runtime::AutoTextBox *>(bar({QString(), 1}).toQObject());
    QVERIFY(box);
    const QString longText(300, u'ж');
    QCOMPARE(bar({1, longText}).toQObject(), box);
    QCOMPARE(box->value(), longText.left(250));
    QCOMPARE(box->width(), box->autoWidth());
    QCOMPARE(bar({2, u"нет"_s}), Value());
}

void TestStatusBar::renumberAndRemove()
{
    bar({QString(), 1});
    bar({QString(), 2});
    bar({QString(), 3});
    // Renumbering may produce a duplicate: area 3 becomes a second area 1. Removing with -1 then
    // takes one of the two away. The result of a removal is the number of areas removed: 1 here, 0
    // for the missing 7, and 2 when 0 clears the rest.
    QCOMPARE(bar({3, 1}), Value(QString()));
    QCOMPARE(order(), (QList<int> {1, 1, 2}));
    QCOMPARE(bar({-1}), Value(1));
    QCOMPARE(order(), (QList<int> {1, 2}));
    QCOMPARE(bar({-7}), Value(0));
    QCOMPARE(bar({0}), Value(2));
    QCOMPARE(runtime::statusLine()->areas().size(), 0);
}

void TestStatusBar::emptyStatusLine_data()
{
    QTest::addColumn<Args>("args");
    QTest::newRow("find") << Args {1};
    QTest::newRow("remove one") << Args {-1};
    QTest::newRow("remove all") << Args {0};
    QTest::newRow("renumber") << Args {1, 2};
    QTest::newRow("other combination") << Args {true, 1};
}

void TestStatusBar::emptyStatusLine()
{
    QFETCH(Args, args);
    // On a line with no areas the expected answer is an empty text, also for removal, where a line
    // with areas answers with a count.
    QCOMPARE(bar(args), Value(QString()));
}

void TestStatusBar::otherClasses()
{
    runtime::registerAreaClass(u"Надпись"_s, [](QWidget *parent) { return new QLabel(parent); });
    // The class was registered with a capital letter; the lookup ignores case.
    auto *label = qobject_cast<QLabel *>(bar({u"надпись"_s}).toQObject());
    QVERIFY(label);
    QCOMPARE(bar({1, u"Склад"_s}).toQObject(), label);
    QCOMPARE(label->text(), u"Склад"_s);
    runtime::registerAreaClass(u"Пусто"_s, [](QWidget *parent) { return new QWidget(parent); });
    bar({u"Пусто"_s, 7});
    // A plain QWidget has no text to set, so the answer is null although area 7 exists.
    QCOMPARE(bar({7, u"x"_s}), Value());
    testkit::ScriptedErrors errors;
    QCOMPARE(bar({u"НетТакого"_s}), Value());
    QCOMPARE(errors.messages(), QStringList {u"Неизвестный класс НетТакого"_s});
}

void TestStatusBar::enable()
{
    QCOMPARE(bar({true}), Value());
    QVERIFY(runtime::statusLine()->isEnabled());
    bar({false});
    QVERIFY(!runtime::statusLine()->isEnabled());
}

void TestStatusBar::autoWidth()
{
    runtime::AutoTextBox box;
    QVERIFY(box.isReadOnly());
    QVERIFY(!box.isEnabled());
    box.setValue(u"коротко"_s);
    const int shortWidth = box.width();
    box.setValue(u"гораздо более длинный текст"_s);
    const int longWidth = box.width();
    QVERIFY(longWidth > shortWidth);
    box.setValue(u"коротко"_s);
    QCOMPARE(box.width(), shortWidth);
    const QFontMetricsF fm(box.font());
    // The width is the advance of the text plus two average characters, rounded: 50.2 + 2 * 6.3 =
    // 62.8 would give 63. A change of font has to work it out again.
    QCOMPARE(box.width(), qRound(fm.horizontalAdvance(u"коротко"_s) + 2 * fm.averageCharWidth()));
    QFont bold = box.font();
    bold.setBold(true);
    box.setFont(bold);
    const QFontMetricsF bfm(bold);
    QCOMPARE(box.width(), qRound(bfm.horizontalAdvance(u"коротко"_s) + 2 * bfm.averageCharWidth()));
    // The routines that take over its events.
    box.ProgDblClick = [](const QString &v) { return v + u'!'; };
    // A disabled widget gets no mouse events, and the box starts disabled.
    box.setEnabled(true);
    QTest::mouseDClick(&box, Qt::LeftButton);
    QCOMPARE(box.value(), u"коротко!"_s);
}

QTEST_MAIN(TestStatusBar)
#include "tst_statusbar.moc"
