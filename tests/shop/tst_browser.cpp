/*
 * Drives the shop's main browser window through its buttons, keys and menus, and checks what it
 * then shows. Before each test init fills a database with a few linked rows, and cleanup tears it
 * down afterwards. A test opens a browser on a table, acts on it and compares the row texts, the
 * current row, the header caption and the stack of levels it has drilled through. Popup menus and
 * modal windows hold up the call that raises them, so their answers must be queued before the key
 * or click.
 */
#include "shop/forms/main.h"

#include "engine/query.h"
#include "runtime/objstore.h"
#include "services/browsewindow.h"
#include "services/popupmenu.h"
#include "shop/forms/formwizstd.h"
#include "tests/shop/formfixture.h"

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>

using namespace Qt::StringLiterals;
using core::Value;
using formtest::answerBox;
using formtest::member;
using formtest::onNextModal;
using formtest::press;
using formtest::type;
using testkit::ModalAnswerer;

namespace {

// Gives the row texts in display order, so one comparison checks both content and sorting.
QStringList texts(const shop::MainBrowser *b)
{
    QStringList out;
    for (const shop::BrowserRow &r : b->list()->rows())
        out << r.text;
    return out;
}

// Returns the first row with exactly this text, or -1 if there is none. Callers pass the result
// straight to setCurrentRow, so they must ask for a text that is in the list.
int rowOf(const shop::MainBrowser *b, const QString &text)
{
    const auto &rows = b->list()->rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].text == text)
            return int(i);
    }
    return -1;
}

// Answers the popup menu of DDD once it shows: runs the action on it; its
// item texts (separators as "-") go to items. Stops when it goes out of scope.
class MenuAnswer
{
public:
    // The zero-interval timer fires whenever an event loop runs, including the one that runs while
    // the popup is open. Construct the object before the call that opens the menu, and keep items
    // alive as long as it.
    MenuAnswer(std::function<void(QMenu *)> action, QStringList *items = nullptr)
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this, action, items] {
            QMenu *m = services::activeDDDMenu();
            if (!m || !m->isVisible())
                return;
            // Stopped before the action runs: the action may enter an event loop itself, and a
            // live timer would then answer the same menu twice.
            m_timer.stop();
            m_fired = true;
            // The texts are copied before the action, which usually closes the menu.
            if (items) {
                for (QAction *a : m->actions())
                    *items << (a->isSeparator() ? u"-"_s : a->text());
            }
            action(m);
        });
        m_timer.start();
    }
    bool fired() const { return m_fired; }

private:
    QTimer m_timer;
    bool m_fired = false;
};

// Closes the menu even when the item is missing, so that the waiting caller returns and the test
// fails on its comparisons instead of hanging.
void chooseItem(QMenu *m, const QString &text)
{
    for (QAction *a : m->actions()) {
        if (a->text() == text) {
            a->trigger();
            // Triggering an action from code does not hide its menu, so it is closed by hand.
            m->close();
            return;
        }
    }
    qCritical("no item %s", qPrintable(text));
    m->close();
}

} // namespace

class TestBrowser : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void opensOnCategories();
    void russianOrderWithoutQuotes();
    void goodsWithTheirLinks();
    void danglingLinkShowsMissingRow();
    void singleBrowser();
    void headerWithLineBreaks();
    void drillDownAndBack();
    void refreshStandsOnSameKey();
    void typedTextsAreValues();
    void rights_data();
    void rights();
    void popupOfOperations();
    void twoChildTablesAskWhichOne();
    void keysOpenRecordForms();
    void readOnlyOperatorIsRefused();
    void addFromDrillDownPresetsParent();
    void deleteThroughDeleteForm();
    void search();
    void administratorBrowse();
    void browseOnlyForAdministrator();
    void pack();
    void packRefusedWhileTableInUse();

private:
    shop::MainBrowser *open(const QString &table = {});
    formtest::Fixture m_f;
    // Keys of rows that init adds, set again before each test.
    qint64 m_drinks = 0, m_fruit = 0, m_india = 0, m_firm = 0;
};

void TestBrowser::init()
{
    m_f.setUp(3, 7);
    // The order of adding matters. "овощи" is the third record but the second row of the sorted
    // list, and some tests rely on that difference.
    m_drinks = m_f.add(u"Категория"_s, {{u"Название"_s, u"Напитки"_s}});
    m_fruit = m_f.add(u"Категория"_s, {{u"Название"_s, u"\"Фрукты\""_s}});
    m_f.add(u"Категория"_s, {{u"Название"_s, u"овощи"_s}});
    m_india = m_f.add(u"Страна"_s, {{u"Страна"_s, u"Индия"_s}});
    m_firm =
        m_f.add(u"Фирма"_s, {{u"Название"_s, u"Чайная компания"_s}, {u"ПочтИндекс"_s, 123456}});
    // Tea has every link and a date, while coffee and apples have just a category. That covers
    // both the full and the shortened display text.
    m_f.add(u"Товары"_s,
        {{u"Название"_s, u"Чай"_s}, {u"КодКатегор"_s, double(m_drinks)},
            {u"КодСтраны"_s, double(m_india)}, {u"КодФирмы"_s, double(m_firm)},
            {u"ДатаИзг"_s, QDate(2026, 12, 1)}});
    m_f.add(u"Товары"_s, {{u"Название"_s, u"Кофе"_s}, {u"КодКатегор"_s, double(m_drinks)}});
    m_f.add(u"Товары"_s, {{u"Название"_s, u"Яблоки"_s}, {u"КодКатегор"_s, double(m_fruit)}});
}

void TestBrowser::cleanup() { m_f.tearDown(); }

// An empty table name opens the browser on its default, the categories. shop::Main gives null when
// the open browser already shows the table, so the result may be null and tests that expect a
// window check it.
shop::MainBrowser *TestBrowser::open(const QString &table)
{
    shop::MainBrowser *b = shop::Main(table);
    if (!b)
        qCritical("no browser");
    return b;
}

void TestBrowser::opensOnCategories()
{
    shop::MainBrowser *b = open();
    QVERIFY(b);
    QCOMPARE(b->windowTitle(), u"Категория товара"_s);
    QCOMPARE(b->headerCaption(), u"Категория товара:  "_s);
    QCOMPARE(b->Текущий_справочник().size(), std::size_t(1));
    QCOMPARE(b->Прошлый_справочник(), 1);
    QVERIFY(member<QPushButton>(b, u"Command_Категория"_s)->font().bold());
    QVERIFY(!member<QPushButton>(b, u"Command_Страна"_s)->font().bold());
    QCOMPARE(member<QPushButton>(b, u"Command_Операторы"_s)->text(), u"Фирма-поставщик"_s);
    QCOMPARE(b->currentRow(), 0);
    // With a single level on the stack there is nowhere to go back to.
    QVERIFY(!member<QPushButton>(b, u"Command_Назад"_s)->isEnabled());
    QCOMPARE(runtime::oEXIST({u"main"_s}).toQObject(), b);
}

// Checks four sorting rules at once. Latin comes before Cyrillic, case is ignored and so are
// quotes: 'Жёлуди' sorts under Ж. The letter ё follows е as a letter of its own: if the two were
// equal, "ёлки" would come before "Ель", because к precedes ь.
void TestBrowser::russianOrderWithoutQuotes()
{
    m_f.add(u"Категория"_s, {{u"Название"_s, u"ёлки"_s}});
    m_f.add(u"Категория"_s, {{u"Название"_s, u"Ель"_s}});
    m_f.add(u"Категория"_s, {{u"Название"_s, u"'Жёлуди'"_s}});
    m_f.add(u"Категория"_s, {{u"Название"_s, u"Arbuz"_s}});
    shop::MainBrowser *b = open();
    QCOMPARE(texts(b),
        (QStringList {u"Arbuz"_s, u"Ель"_s, u"ёлки"_s, u"'Жёлуди'"_s, u"Напитки"_s, u"овощи"_s,
            u"\"Фрукты\""_s}));
}

// The brackets hold the category, the firm with its postcode, the country and the date, and unset
// links leave no gap. Quotes are ignored for sorting but kept in the text, as in "Фрукты".
void TestBrowser::goodsWithTheirLinks()
{
    shop::MainBrowser *b = open(u"Товары"_s);
    QCOMPARE(b->windowTitle(), u"Товары"_s);
    QCOMPARE(b->headerCaption(), u"Товары:  "_s);
    QCOMPARE(texts(b),
        (QStringList {u"Кофе (Напитки)"_s,
            u"Чай (Напитки, Чайная компания (п/и 123456), Индия, изг. 01.12.2026)"_s,
            u"Яблоки (\"Фрукты\")"_s}));
    // No visible button shows the goods: none is bold.
    for (const QString &n : {u"Command_Категория"_s, u"Command_Страна"_s, u"Command_Фирма"_s})
        QVERIFY(!member<QPushButton>(b, n)->font().bold());
}

// Key 99 belongs to no category. The row must still be listed, with a placeholder naming the
// table, the key field and the key, and without raising an error. The error catcher is created
// before the browser so that it sees errors from loading.
void TestBrowser::danglingLinkShowsMissingRow()
{
    m_f.add(u"Товары"_s, {{u"Название"_s, u"Сирота"_s}, {u"КодКатегор"_s, 99}});
    testkit::ScriptedErrors errors;
    shop::MainBrowser *b = open(u"Товары"_s);
    QVERIFY(b);
    QCOMPARE(errors.count(), 0);
    QVERIFY(texts(b).contains(u"Сирота (...нет записи Категория.КодКатегор=99)"_s));
}

void TestBrowser::singleBrowser()
{
    // QPointer turns null when the window is deleted, which is how the test sees the old browser
    // go.
    QPointer<shop::MainBrowser> goods = open(u"Товары"_s);
    QVERIFY(goods);
    goods->setCurrentRow(1);
    // The same table: the open browser comes forward, no second one.
    QCOMPARE(shop::Main(u"товары"_s), nullptr);
    QVERIFY(goods && goods->isVisible());
    QCOMPARE(goods->currentRow(), 1);
    // Another table: the open browser goes, a new one comes.
    QPointer<shop::MainBrowser> cats = open(u"Категория товара"_s);
    QVERIFY(cats && cats != goods);
    // The old window may be deleted later from the event loop, so this polls instead of checking
    // at once.
    QTRY_VERIFY(!goods);
    // The name is looked up as "Main" here and as "main" in opensOnCategories: case does not
    // matter.
    QCOMPARE(runtime::oEXIST({u"Main"_s}).toQObject(), cats.data());
}

// A row text may contain a line break, but the header caption is one line. On drilling down, the
// "\r\n" in the parent's text becomes ";  ", which gives "20.12.2026, ;  сотр. Иванов И.И.".
void TestBrowser::headerWithLineBreaks()
{
    const qint64 clerk = m_f.add(u"Сотрудники"_s, {{u"ФИО"_s, u"Иванов Иван Ильич"_s}});
    m_f.add(u"Продажа"_s, {{u"Дата"_s, QDate(2026, 12, 20)}, {u"КодСотрудн"_s, double(clerk)}});
    shop::MainBrowser *b = open(u"Продажа"_s);
    QCOMPARE(texts(b), QStringList {u"20.12.2026, \r\nсотр. Иванов И.И."_s});
    QTest::keyClick(b->grid(), Qt::Key_Right);
    QCOMPARE(b->headerCaption(), u"Продано товара:  20.12.2026, ;  сотр. Иванов И.И."_s);
}

void TestBrowser::drillDownAndBack()
{
    shop::MainBrowser *b = open();
    b->setCurrentRow(rowOf(b, u"Напитки"_s));
    // One child table: Right goes straight down.
    QCOMPARE(member<QPushButton>(b, u"Command_Вперед"_s)->property("tag").toString(), u"8"_s);
    QTest::keyClick(b->grid(), Qt::Key_Right);
    QCOMPARE(b->Текущий_справочник().size(), std::size_t(2));
    // The front of the stack is the root level. It remembers the key of the row that was drilled
    // into, which is the key the goods are filtered by.
    QCOMPARE(b->Текущий_справочник().front().key, m_drinks);
    QCOMPARE(b->headerCaption(), u"Товары:  Напитки"_s);
    QCOMPARE(texts(b).size(), 2);
    QVERIFY(member<QPushButton>(b, u"Command_Назад"_s)->isEnabled());
    QCOMPARE(b->currentRow(), 0);
    // A child without rows for the key: an empty list under the same header.
    QTest::keyClick(b->grid(), Qt::Key_Left);
    QCOMPARE(b->Текущий_справочник().size(), std::size_t(1));
    // Going back stands on the parent row it came from, found by its key.
    QCOMPARE(b->list()->rows()[std::size_t(b->currentRow())].key, m_drinks);
    b->setCurrentRow(rowOf(b, u"овощи"_s));
    QTest::keyClick(b->grid(), Qt::Key_Right);
    QCOMPARE(b->list()->rowCount(), 0);
    QCOMPARE(b->headerCaption(), u"Товары:  овощи"_s);
    // Clicking the root table's button gives one level at the first row.
    member<QPushButton>(b, u"Command_Категория"_s)->click();
    // The button drops the lower levels as well, even though the table is already the root of the
    // stack.
    QCOMPARE(b->Текущий_справочник().size(), std::size_t(1));
    QCOMPARE(b->currentRow(), 0);
}

// The current row is kept by key, not by position. "Ананасы" sorts first, so "овощи" moves from
// row 1 to row 2 and must still be current.
void TestBrowser::refreshStandsOnSameKey()
{
    shop::MainBrowser *b = open();
    b->setCurrentRow(rowOf(b, u"овощи"_s));
    m_f.add(u"Категория"_s, {{u"Название"_s, u"Ананасы"_s}});
    b->Обновить();
    QCOMPARE(b->list()->rows()[std::size_t(b->currentRow())].text, u"овощи"_s);
    // The row is gone: the same record number while the list is that long.
    engine::Cursor *c = m_f.data().cursor(u"Категория"_s);
    // Relies on keys being consecutive in the order init adds the rows: first key + 2 is "овощи",
    // and + 1 further down is "Фрукты".
    QVERIFY(c->goKey(m_f.firstKey(u"Категория"_s) + 2));
    QVERIFY(c->markDeleted());
    const int at = b->currentRow();
    b->Обновить();
    // Row 2 was "овощи" and is now "Фрукты". The position is kept because the list still has three
    // rows.
    QCOMPARE(b->currentRow(), at);
    QCOMPARE(b->list()->rowCount(), 3);
    // Past the end: the last row.
    b->setCurrentRow(2);
    QVERIFY(c->goKey(m_f.firstKey(u"Категория"_s) + 1));
    QVERIFY(c->markDeleted());
    b->Обновить();
    // Two rows are left, so position 2 no longer exists and the last row, 1, becomes current.
    QCOMPARE(b->currentRow(), 1);
}

void TestBrowser::typedTextsAreValues()
{
    // Texts that look like conditions stay texts: the child filter holds
    // only the parent's key, and the search compares values.
    const QString tricky = u"x' OR '1'='1"_s;
    const qint64 cat = m_f.add(u"Категория"_s, {{u"Название"_s, tricky}});
    m_f.add(u"Товары"_s, {{u"Название"_s, u"Хитрый"_s}, {u"КодКатегор"_s, double(cat)}});
    shop::MainBrowser *b = open();
    member<QLineEdit>(b, u"Text_Поиск"_s)->setText(tricky);
    b->search();
    QCOMPARE(b->list()->rows()[std::size_t(b->currentRow())].text, tricky);
    QTest::keyClick(b->grid(), Qt::Key_Right);
    // If the name had been pasted into the filter, the part '1'='1' would let other goods in. One
    // row shows that the filter went by key.
    QCOMPARE(texts(b), QStringList {u"Хитрый (x' OR '1'='1)"_s});
    QCOMPARE(b->headerCaption(), u"Товары:  "_s + tricky);
}

// The bits column lists the positions expected to be set in the rights mask: {2, 4} stands for 4 +
// 16 = 20.
void TestBrowser::rights_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QList<int>>("bits");
    QTest::addColumn<bool>("browse");
    QTest::newRow("read only") << 1 << QList<int> {4} << false;
    QTest::newRow("read and write") << 2 << QList<int> {2, 4} << false;
    QTest::newRow("administrator") << 3 << QList<int> {1, 2, 3, 4, 28, 29} << true;
}

void TestBrowser::rights()
{
    QFETCH(int, type);
    QFETCH(QList<int>, bits);
    QFETCH(bool, browse);
    m_f.setOperator(type);
    shop::MainBrowser *b = open();
    // With -1 the call returns the rights mask as a number and shows no menu. A double holds whole
    // numbers exactly up to 2^53, so no bit is lost on the way.
    const auto got = qint64(b->ВыборОперации(-1).toDouble());
    QList<int> set;
    // Runs past 29, the highest expected bit, so that an unexpected one up to 39 shows up as a
    // difference.
    for (int i = 0; i < 40; ++i) {
        if ((got >> i) & 1)
            set << i;
    }
    QCOMPARE(set, bits);
    // isHidden asks about the button itself, whereas isVisible would also depend on its parents
    // being shown.
    QCOMPARE(!member<QPushButton>(b, u"Command_Browse"_s)->isHidden(), browse);
    QVERIFY(member<QPushButton>(b, u"Command_Действие"_s)->isEnabled());
    // With -2 the call returns the catalogue row of the child table, 8 for the goods, whatever the
    // operator's rights.
    QCOMPARE(b->ВыборОперации(-2), Value(8));
}

// The browser stays open while the operator changes, so this also checks that rights are read
// afresh for each popup. The menu's heading and separators are part of the compared list.
void TestBrowser::popupOfOperations()
{
    m_f.add(u"Сотрудники"_s, {{u"ФИО"_s, u"Иванов Иван Иванович"_s}});
    shop::MainBrowser *b = open(u"Сотрудники"_s);
    QStringList items;
    MenuAnswer menu1([](QMenu *m) { m->close(); }, &items);
    b->ВыборОперации(0);
    QCOMPARE(items,
        (QStringList {u"Операция"_s, u"-"_s, u"Добавить"_s, u"Редактировать"_s, u"Удалить"_s,
            u"-"_s, u"Продажа"_s, u"Закупка"_s}));
    // A writer is offered adding only; a reader no record operation.
    m_f.setOperator(2);
    items.clear();
    MenuAnswer menu2([](QMenu *m) { m->close(); }, &items);
    b->ВыборОперации(0);
    QCOMPARE(items,
        (QStringList {u"Операция"_s, u"-"_s, u"Добавить"_s, u"-"_s, u"Продажа"_s, u"Закупка"_s}));
    m_f.setOperator(1);
    items.clear();
    MenuAnswer menu3([](QMenu *m) { m->close(); }, &items);
    member<QPushButton>(b, u"Command_Действие"_s)->click(); // record operations only: none
    QCOMPARE(items, QStringList());
    // With no item to offer, no menu may open at all. An empty list alone would not prove that,
    // hence the check of fired().
    QVERIFY(!menu3.fired());
}

void TestBrowser::twoChildTablesAskWhichOne()
{
    m_f.add(u"Сотрудники"_s, {{u"ФИО"_s, u"Иванов Иван Иванович"_s}});
    shop::MainBrowser *b = open(u"Сотрудники"_s);
    QCOMPARE(member<QPushButton>(b, u"Command_Вперед"_s)->property("tag").toString(), QString());
    QStringList items;
    MenuAnswer menu4([](QMenu *m) { chooseItem(m, u"Закупка"_s); }, &items);
    QTest::keyClick(b->grid(), Qt::Key_Right);
    // Right offers just the child tables here. The record operations belong to the full popup.
    QCOMPARE(items, (QStringList {u"Операция"_s, u"-"_s, u"Продажа"_s, u"Закупка"_s}));
    // The back of the stack is the level just entered, and its row is a catalogue row, not a
    // position in the list.
    QCOMPARE(b->Текущий_справочник().back().row, 12);
    QCOMPARE(b->list()->rowCount(), 0);
    // An empty child list: "+" adds, the popup offers adding and the way back.
    items.clear();
    MenuAnswer menu5([](QMenu *m) { m->close(); }, &items);
    b->ВыборОперации(0);
    QCOMPARE(items, (QStringList {u"Операция"_s, u"-"_s, u"Добавить"_s, u"-"_s, u"Назад"_s}));
}

// Each queued answer serves one modal window, in order. The answers store the window titles, which
// are compared together at the end, and pending() == 0 proves that each form did open.
void TestBrowser::keysOpenRecordForms()
{
    m_f.setOperator(2);
    shop::MainBrowser *b = open();
    ModalAnswerer a;
    QStringList captions;
    a.then([&](QWidget *w) {
        captions << w->windowTitle();
        type(member(w, u"НАЗВАНИЕ"_s), u"Ананасы"_s);
        press(w, u"cmdAdd"_s);
    });
    QTest::keyClick(b->grid(), Qt::Key_Plus);
    // The new row is counted and sorted in straight away: the list reloads when the form closes.
    QCOMPARE(b->list()->rowCount(), 4);
    QCOMPARE(texts(b).first(), u"Ананасы"_s);

    // Ctrl+Space edits, even for a writer without the edit item in the popup.
    b->setCurrentRow(rowOf(b, u"Напитки"_s));
    a.then([&](QWidget *w) {
        captions << w->windowTitle();
        press(w, u"cmdExit"_s);
    });
    QTest::keyClick(b->grid(), Qt::Key_Space, Qt::ControlModifier);
    // Enter and Space view.
    a.then([&](QWidget *w) {
        captions << w->windowTitle() + u'|' + formtest::visibleButtons(w).join(u',');
        press(w, u"cmdExit"_s);
    });
    QTest::keyClick(b->grid(), Qt::Key_Return);
    a.then([&](QWidget *w) {
        captions << w->windowTitle();
        press(w, u"cmdExit"_s);
    });
    // visualRect gives viewport coordinates, so the mouse events go to the viewport and not to the
    // grid.
    const QPoint cell = b->grid()->visualRect(b->list()->index(b->currentRow(), 0)).center();
    // One answer is queued for the click and the double click together, so one form is expected
    // from the pair.
    QTest::mouseClick(b->grid()->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(b->grid()->viewport(), Qt::LeftButton, {}, cell);
    QCOMPARE(a.pending(), 0);
    QCOMPARE(captions,
        (QStringList {u"Категория товара (новая запись)"_s, u"Категория товара (редактирование)"_s,
            u"Категория товара|cmdExit"_s, u"Категория товара"_s}));
    QCOMPARE(b->list()->rows()[std::size_t(b->currentRow())].text, u"Напитки"_s);
}

void TestBrowser::readOnlyOperatorIsRefused()
{
    m_f.setOperator(1);
    shop::MainBrowser *b = open();
    ModalAnswerer a;
    bool shown = false;
    // A safety net, not an expected step. If a form opens after all, it is closed and reported
    // through shown, instead of blocking the test. The answer is meant to stay unused.
    a.then([&](QWidget *w) {
        shown = true;
        w->close();
    });
    // Empties the last notice, so that a text left from an earlier step cannot satisfy the check.
    core::showNotice(QString());
    QTest::keyClick(b->grid(), Qt::Key_Plus);
    QCOMPARE(core::lastNotice(), u"Операция запрещена"_s);
    core::showNotice(QString());
    QTest::keyClick(b->grid(), Qt::Key_Space, Qt::ControlModifier);
    QCOMPARE(core::lastNotice(), u"Операция запрещена"_s);
    // The employees' form is the administrator's only.
    m_f.setOperator(2);
    m_f.add(u"Сотрудники"_s, {{u"ФИО"_s, u"Иванов Иван Иванович"_s}});
    member<QPushButton>(b, u"Command_Сотрудники"_s)->click();
    // A writer passes the check that stops a reader with "Операция запрещена" and is then refused
    // by the access level of the form, hence the different notice.
    QTest::keyClick(b->grid(), Qt::Key_Space, Qt::ControlModifier);
    QCOMPARE(core::lastNotice(), u"Недостаточный уровень доступа оператора!"_s);
    QTest::qWait(0);
    QVERIFY(!shown);
}

// Adding from a drilled-down level must link the new record to the parent row: the goods form
// opens with its category already set to "Напитки".
void TestBrowser::addFromDrillDownPresetsParent()
{
    shop::MainBrowser *b = open();
    b->setCurrentRow(rowOf(b, u"Напитки"_s));
    QTest::keyClick(b->grid(), Qt::Key_Right);
    ModalAnswerer a;
    Value preset;
    a.then([&](QWidget *w) {
        auto *f = qobject_cast<shop::FormWizStd *>(w);
        // Read while the form is open, and compared after it has closed.
        preset = f->field(u"КОДКАТЕГОР"_s)->value();
        press(w, u"cmdExit"_s);
    });
    QTest::keyClick(b->grid(), Qt::Key_Plus);
    QCOMPARE(a.pending(), 0);
    QCOMPARE(preset, Value(double(m_drinks)));
}

void TestBrowser::deleteThroughDeleteForm()
{
    shop::MainBrowser *b = open();
    b->setCurrentRow(rowOf(b, u"овощи"_s));
    ModalAnswerer a;
    a.then(answerBox(true));
    // Two answers work in turn: this one picks "Удалить" in the popup, and the queued box answer
    // confirms. Both must be in place before the click, which returns when the deletion is over.
    MenuAnswer menu6([](QMenu *m) { chooseItem(m, u"Удалить"_s); });
    member<QPushButton>(b, u"Command_Действие"_s)->click();
    QCOMPARE(a.pending(), 0);
    QCOMPARE(texts(b), (QStringList {u"Напитки"_s, u"\"Фрукты\""_s}));
    QCOMPARE(m_f.count(u"Категория"_s), 2);
}

void TestBrowser::search()
{
    shop::MainBrowser *b = open();
    auto *box = member<QLineEdit>(b, u"Text_Поиск"_s);
    QTest::keyClick(b->grid(), Qt::Key_F, Qt::ControlModifier);
    // Asks the window for its focus widget, not the application, so the check does not depend on
    // the window being active.
    QCOMPARE(b->focusWidget(), box);
    // Blanks around the text and letter case are ignored: "  ОВО " finds "овощи".
    box->setText(u"  ОВО "_s);
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(b->list()->rows()[std::size_t(b->currentRow())].text, u"овощи"_s);
    QCOMPARE(b->focusWidget(), b->grid());
    // Only the beginning counts; no match leaves the list where it was.
    box->setText(u"итки"_s);
    b->search();
    QCOMPARE(b->list()->rows()[std::size_t(b->currentRow())].text, u"овощи"_s);
}

void TestBrowser::administratorBrowse()
{
    shop::MainBrowser *b = open();
    b->setCurrentRow(rowOf(b, u"овощи"_s));
    ModalAnswerer a;
    QString title;
    QList<bool> editable;
    int current = -1;
    // The values are collected while the window exists and compared after it has closed, because a
    // failed check inside the callback would not end the test.
    a.then([&](QWidget *w) {
        auto *browse = qobject_cast<services::BrowseWindow *>(w);
        title = w->windowTitle();
        const auto *model = browse->model();
        for (int c = 0; c < model->columnCount(); ++c)
            editable << bool(model->flags(model->index(0, c)) & Qt::ItemIsEditable);
        current = browse->currentRow();
        w->close();
    });
    member<QPushButton>(b, u"Command_Browse"_s)->click();
    QCOMPARE(a.pending(), 0);
    QCOMPARE(title, u"Категория 3 записей"_s);
    // КодКатегор, Название, ТК_ОПЕР, ТК_ДАТА: only the name may be typed over.
    QCOMPARE(editable, (QList<bool> {false, true, false, false}));
    // "овощи" is at index 2 in this window, as the third record added, although it is row 1 in the
    // browser's sorted list.
    QCOMPARE(current, 2);
    QCOMPARE(b->list()->rows()[std::size_t(b->currentRow())].text, u"овощи"_s);
}

void TestBrowser::browseOnlyForAdministrator()
{
    shop::MainBrowser *b = open();
    m_f.setOperator(2);
    ModalAnswerer a;
    bool shown = false;
    a.then([&](QWidget *w) {
        shown = true;
        w->close();
    });
    // Calls the operations directly, because the button is no barrier here: the browser was opened
    // by an administrator. The refusal must therefore come from the operation itself.
    b->ВыборОперации(-3);
    b->ВыборОперации(-4);
    QCOMPARE(core::lastNotice(), u"Недостаточный уровень доступа оператора!"_s);
    QTest::qWait(0);
    QVERIFY(!shown);
}

void TestBrowser::pack()
{
    engine::Cursor *c = m_f.data().cursor(u"Категория"_s);
    QVERIFY(c->goKey(m_fruit));
    QVERIFY(c->markDeleted());
    // Packing needs the table exclusively. Left open here, it would be refused as in
    // packRefusedWhileTableInUse.
    m_f.data().closeArea(u"Категория"_s);
    shop::MainBrowser *b = open();
    testkit::ScriptedErrors errors;
    ModalAnswerer a;
    // The first right click is answered with no, the second with yes.
    a.then(answerBox(false));
    a.then(answerBox(true));
    const auto rightClick = [b] {
        QWidget *button = member<QPushButton>(b, u"Command_Browse"_s);
        emit button->customContextMenuRequested(QPoint(2, 2));
    };
    rightClick();
    // value(0) gives an empty string if no box was shown, so the test fails instead of crashing.
    QCOMPARE(a.seenTexts().value(0),
        u"Удалить записи, помеченные на удаление, в таблице?\n"_s
        u"Также Вы сделали резервную копию всей БД ???\n\n"_s
        u"Итак, пакнуть таблицу Категория ?..."_s);
    // recCount includes marked records. It is 3 after the refusal and 2 after the pack, although
    // "Фрукты" is missing from the list both times.
    QCOMPARE(b->session().cursor(u"Категория"_s)->recCount(), 3);
    rightClick();
    QCOMPARE(a.pending(), 0);
    QCOMPARE(errors.messages(), QStringList());
    QCOMPARE(core::lastNotice(), u"Таблица Категория упакована успешно!"_s);
    QCOMPARE(b->session().cursor(u"Категория"_s)->recCount(), 2);
    QCOMPARE(texts(b), (QStringList {u"Напитки"_s, u"овощи"_s}));
}

void TestBrowser::packRefusedWhileTableInUse()
{
    shop::MainBrowser *b = open();
    // The call matters more than its check: it opens the table in the fixture's own session, which
    // keeps it in use during the pack.
    QVERIFY(m_f.data().cursor(u"Категория"_s)); // another user has the table
    ModalAnswerer a;
    a.then(answerBox(true));
    b->ВыборОперации(-4);
    QCOMPARE(a.pending(), 0);
    QCOMPARE(core::lastNotice(), u"Таблица Категория не м.б. открыта экслюзивно!"_s);
    QCOMPARE(b->list()->rowCount(), 3);
    // After the refusal the browser must have its table open again and its list intact.
    QVERIFY(b->session().cursor(u"Категория"_s));
}

// The Q_OBJECT class is defined in this .cpp, so its moc file has to be included at the end.
QTEST_MAIN(TestBrowser)
#include "tst_browser.moc"
