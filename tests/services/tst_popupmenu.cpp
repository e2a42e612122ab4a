/*
 * Tests the popup menu service on two levels. menuBars() and menuDefaultTop() are called directly,
 * to check how array rows become bars and how a default entry is traced to its top-level ancestor.
 * DDD() is run through runMenu(), which answers the open popup from a timer, because the call
 * blocks until the menu closes. Rows and bars count from 1 and 0 stands for none: no parent, no
 * default or no choice.
 */
#include "services/popupmenu.h"

#include "core/array.h"
#include "core/literal.h"
#include "core/vars.h"
#include "platform/fakeos.h"
#include "runtime/screen.h"
#include "tests/support/testkit.h"

#include <QMenu>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using core::Args;
using core::Value;
using services::MenuBar;

namespace {

// Builds a two-column array with the text in column 1 and the parent in column 2. Array indexes
// start at 1, hence the shift from i.
core::ArrayRef tree(const std::vector<std::pair<QString, Value>> &rows)
{
    auto a = core::FwArray::create(int(rows.size()), 2);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        a->set(int(i) + 1, 1, rows[i].first);
        a->set(int(i) + 1, 2, rows[i].second);
    }
    return a;
}

// Zero columns make a one-dimensional array, whose elements are set by a single index.
core::ArrayRef entries(int n)
{
    auto a = core::FwArray::create(n, 0);
    for (int i = 1; i <= n; ++i)
        a->set(i, u"пункт %1"_s.arg(i));
    return a;
}

// What the open menu looked like, and the answer given to it.
struct Seen {
    QString title;
    QStringList texts; // visible texts of the top popup, "-" for separators
    QStringList disabled;
    QString active;
    bool scrollable = false;
};

// Answers the next DDD popup: picks the entry whose object name is given
// ("bar4"), walking into submenus, or presses Esc for an empty name.
Value runMenu(const Args &args, const QString &pick, Seen *seen = nullptr)
{
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QMenu *m = services::activeDDDMenu();
        if (!m || !m->isVisible())
            return;
        // Stopped before the answer is given, since closing the menu can run events and would let
        // the timer fire again.
        poll.stop();
        if (seen) {
            seen->title = m->title();
            seen->active = m->activeAction() ? m->activeAction()->objectName() : QString();
            seen->scrollable = m->property("scrollable").toBool();
            for (QAction *a : m->actions()) {
                const QString t = a->isSeparator() ? u"-"_s : a->text();
                seen->texts << t;
                if (!a->isEnabled() && !a->isSeparator())
                    seen->disabled << t;
            }
        }
        if (pick.isEmpty()) {
            QTest::keyClick(m, Qt::Key_Escape);
            return;
        }
        // Submenus are children of the popup and are searched as well, so a nested entry can be
        // picked without opening its parent.
        QList<QMenu *> menus = m->findChildren<QMenu *>();
        menus << m;
        for (QMenu *menu : menus) {
            for (QAction *a : menu->actions()) {
                // An entry that opens a submenu is not a choice and is passed over.
                if (a->objectName() == pick && !a->menu()) {
                    a->trigger();
                    m->close();
                    return;
                }
            }
        }
        qCritical("no entry %s", qPrintable(pick));
        m->close();
    });
    poll.start(0);
    // Closes a menu that is still open after five seconds, so a failed pick cannot hang the run.
    // The lambda captures nothing because it may fire after this function has returned.
    QTimer::singleShot(5000, [] {
        if (QMenu *m = services::activeDDDMenu())
            m->close();
    });
    return services::DDD(args);
}

} // namespace

class TestPopupMenu : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void parents();
    void parentForms();
    void extraLines();
    void defaultWalk();
    void threeTexts();
    void arrayByName();
    void nothingToShow();
    void separatorsAndDisabled();
    void scrolling_data();
    void scrolling();
    void treeMenu();
    void escape();
    void wrongArgument();

private:
    platform::FakeOsScope m_os;
    runtime::Screen *m_screen = nullptr;
};

void TestPopupMenu::initTestCase()
{
    m_screen = new runtime::Screen;
    m_screen->resize(800, 600);
    m_screen->show();
}

void TestPopupMenu::cleanupTestCase() { delete m_screen; }

void TestPopupMenu::parents()
{
    const auto a = tree({{u"а"_s, 0}, {u"б"_s, 0}, {u"в"_s, 1}, {u"г"_s, 1}, {u"д"_s, 2}});
    const std::vector<MenuBar> bars = services::menuBars(a, 2, 0);
    QCOMPARE(int(bars.size()), 5);
    QList<int> p;
    for (const MenuBar &b : bars)
        p << b.parent;
    // The column holds row numbers, so the third and fourth rows hang under row 1 and the fifth
    // under row 2.
    QCOMPARE(p, (QList<int> {0, 0, 1, 1, 2}));
    // No parent column, or one beyond the array: all top-level.
    for (const MenuBar &b : services::menuBars(a, 0, 0))
        QCOMPARE(b.parent, 0);
    for (const MenuBar &b : services::menuBars(a, 7, 0))
        QCOMPARE(b.parent, 0);
}

void TestPopupMenu::parentForms()
{
    // Column 2 as v.d: the first row whose column d holds v. Column 3 keys.
    auto a = core::FwArray::create(4, 4);
    const std::vector<std::vector<Value>> rows {
        {u"а"_s, 0, 10, 0}, {u"б"_s, 10.3, 20, 10}, {u"в"_s, 20.3, 30, 20}, {u"г"_s, 99.3, 0, 10}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            a->set(r + 1, c + 1, rows[std::size_t(r)][std::size_t(c)]);
    QList<int> p;
    for (const MenuBar &b : services::menuBars(a, 2, 0))
        p << b.parent;
    // Row 2 holds 10.3, and column 3 has 10 in row 1, so its parent is 1. Row 3 holds 20.3 and
    // finds row 2. The 99 of row 4 is found nowhere, which leaves that row at the top level.
    QCOMPARE(p, (QList<int> {0, 1, 2, 0}));
    // k.d: column 4 of the row names the row whose column 3 holds it.
    p.clear();
    for (const MenuBar &b : services::menuBars(a, 4.3, 0))
        p << b.parent;
    // Column 4 holds 0, 10, 20 and 10, looked up in column 3. Row 1 stays at the top although row
    // 4 has a 0 in column 3, because a zero key means no parent.
    QCOMPARE(p, (QList<int> {0, 1, 2, 1}));
}

void TestPopupMenu::extraLines()
{
    auto a = core::FwArray::create(2, 0);
    a->set(1, u"Первая\rвторая строка\r\rтретья"_s);
    a->set(2, u"Ещё"_s);
    const auto bars = services::menuBars(a, 0, 0);
    // The first row gives three bars, since the empty piece between the two CRs is dropped, and
    // the second row gives one. Continuation lines are indented by ten blanks and keep the number
    // of the row they came from.
    QCOMPARE(int(bars.size()), 4);
    QCOMPARE(bars[1].text, QString(10, u' ') + u"вторая строка"_s);
    QVERIFY(bars[1].extraLine);
    QCOMPARE(bars[2].sourceRow, 1);
    QCOMPARE(bars[3].sourceRow, 2);
}

void TestPopupMenu::defaultWalk()
{
    std::vector<MenuBar> bars(5);
    bars[2].parent = 1;
    bars[3].parent = 3;
    // Bar 4 has parent 3 and bar 3 has parent 1, so the walk ends at 1.
    QCOMPARE(services::menuDefaultTop(bars, 4), 1);
    QCOMPARE(services::menuDefaultTop(bars, 2), 2);
    QCOMPARE(services::menuDefaultTop(bars, 0), 0);
    // A number beyond the five bars gives 0, like no default at all.
    QCOMPARE(services::menuDefaultTop(bars, 9), 0);
    bars[0].parent = 4; // a chain that comes back
    // Now 4 leads to 3, 1 and back to 4. The walk has to notice the loop and give 0 instead of
    // running on.
    QCOMPARE(services::menuDefaultTop(bars, 4), 0);
}

void TestPopupMenu::threeTexts()
{
    Seen seen;
    // The first of three or more texts is the title, with its apostrophes turned into blanks. The
    // title and its separator are not counted, so the second entry returns 2.
    QCOMPARE(
        runMenu({-1, -1, u"Выбор 'меню'"_s, u"Первый"_s, u"Второй"_s}, u"bar2"_s, &seen), Value(2));
    QCOMPARE(seen.title, u"Выбор  меню "_s);
    QCOMPARE(seen.texts, (QStringList {u"Выбор  меню "_s, u"-"_s, u"Первый"_s, u"Второй"_s}));
}

void TestPopupMenu::arrayByName()
{
    core::vars().set(u"mmenu"_s, Value(entries(3)));
    Seen seen;
    // A text that names an array variable, in either case, stands for the entries of that array.
    QCOMPARE(runMenu({-1, -1, u"Заголовок"_s, u"MMENU"_s}, u"bar3"_s, &seen), Value(3));
    QCOMPARE(seen.title, u"Заголовок"_s);
    QCOMPARE(runMenu({-1, -1, u"mmenu"_s}, u"bar1"_s), Value(1));
    core::vars().remove(u"mmenu"_s);
}

void TestPopupMenu::nothingToShow()
{
    // DDD is called directly because no popup opens here, and the call must return 0 at once.
    QCOMPARE(services::DDD({-1, -1}), Value(0));
    QCOMPARE(services::DDD({-1, -1, 3}), Value(0));
}

void TestPopupMenu::separatorsAndDisabled()
{
    auto a = core::FwArray::create(4, 0);
    a->set(1, u"Открыть"_s);
    a->set(2, u"\\-"_s);
    a->set(3, u"\\Нельзя"_s);
    a->set(4, u"Закрыть"_s);
    Seen seen;
    QCOMPARE(runMenu({-1, -1, 4, Value(a)}, u"bar4"_s, &seen), Value(4));
    // A backslash in front disables an entry and is not shown, while a backslash with a minus
    // makes a separator. The separator still takes up a number, so the last entry is bar4.
    QCOMPARE(seen.texts, (QStringList {u"Открыть"_s, u"-"_s, u"Нельзя"_s, u"Закрыть"_s}));
    QCOMPARE(seen.disabled, QStringList {u"Нельзя"_s});
    // The number 4 passed before the array is the default entry, highlighted when the menu opens.
    QCOMPARE(seen.active, u"bar4"_s);
}

void TestPopupMenu::scrolling_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("scroll");
    // The limit lies between these rows: 19 entries fit without scrolling and 20 switch it on.
    QTest::newRow("19") << 19 << false;
    QTest::newRow("20") << 20 << true;
}

void TestPopupMenu::scrolling()
{
    QFETCH(int, count);
    QFETCH(bool, scroll);
    Seen seen;
    QCOMPARE(runMenu({-1, -1, Value(entries(count))}, u"bar%1"_s.arg(count), &seen), Value(count));
    QCOMPARE(seen.scrollable, scroll);
}

void TestPopupMenu::treeMenu()
{
    const auto a = tree({{u"Файлы"_s, 0}, {u"Правка"_s, 0}, {u"Открыть"_s, 1}, {u"Сохранить"_s, 1},
        {u"Копировать"_s, 2}});
    Seen seen;
    QCOMPARE(runMenu({-1, -1, 4, u"Меню"_s, Value(a), 2}, u"bar4"_s, &seen), Value(4));
    QCOMPARE(seen.texts, (QStringList {u"Меню"_s, u"-"_s, u"Файлы"_s, u"Правка"_s}));
    // The default entry 4 sits in the submenu of bar 1, so the top popup highlights bar 1 instead.
    QCOMPARE(seen.active, u"bar1"_s);
    QCOMPARE(runMenu({-1, -1, u"Меню"_s, Value(a), 2}, u"bar5"_s), Value(5));
}

void TestPopupMenu::escape()
{
    QCOMPARE(runMenu({10, 10, u"Меню"_s, u"а"_s, u"б"_s}, QString()), Value(0));
}

void TestPopupMenu::wrongArgument()
{
    testkit::ScriptedErrors errors;
    const Value date(QDate(2026, 12, 21));
    // Bad arguments do not stop the menu: each is reported with its position, counted from 1, and
    // its value, and the pick still returns 1.
    QCOMPARE(runMenu({-1, -1, Value(entries(2)), 0, 0, 5, date}, u"bar1"_s), Value(1));
    QCOMPARE(errors.messages(),
        (QStringList {
            u"Неверный параметр 6 5"_s, u"Неверный параметр 7 "_s + core::toLiteral(date)}));
}

QTEST_MAIN(TestPopupMenu)
#include "tst_popupmenu.moc"
