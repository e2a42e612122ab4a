/*
 * Shows the reference tables one at a time in a single-column list and lets the user view, add,
 * edit or delete records and step into linked tables. The path taken is a stack of levels, each a
 * catalogue row with the key chosen in it; refreshing edits that stack, reads the top table,
 * restores the current row and sets the buttons. Buttons, keys and the popup menu lead to one
 * dispatcher, which moves along the stack or opens a record form. A stale flag decides whether the
 * list is read again on return. The browser must be created successfully before it is shown.
 */
#include "shop/forms/main.h"

#include "core/array.h"
#include "core/error.h"
#include "core/literal.h"
#include "core/notice.h"
#include "core/vars.h"
#include "engine/collation.h"
#include "engine/cursor.h"
#include "engine/expr/expr.h"
#include "engine/maintenance.h"
#include "engine/query.h"
#include "runtime/objstore.h"
#include "runtime/screen.h"
#include "services/beeper.h"
#include "services/browsewindow.h"
#include "services/dialogs.h"
#include "services/popupmenu.h"
#include "services/screenpos.h"
#include "services/talkwindow.h"
#include "shop/catalogue.h"
#include "shop/display.h"
#include "shop/doclines.h"
#include "shop/forms/firma_i.h"
#include "shop/forms/firma_p.h"
#include "shop/forms/formwizstd.h"
#include "shop/forms/kateg_t.h"
#include "shop/forms/klienty.h"
#include "shop/forms/prodaga.h"
#include "shop/forms/sotrud.h"
#include "shop/forms/strana_p.h"
#include "shop/forms/tovary.h"
#include "shop/privatesession.h"
#include "shop/recordform.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace shop {

namespace {

constexpr int kSortLength = 250;

// The operator type is read from the global variables on each call, so a change counts from the
// next check. A variable that is not numeric gives no rights at all.
bool hasRight(QChar letter)
{
    const core::Value type = core::vars().get(u"CASHIER_ТИПОПЕРА"_s);
    return type.isNumeric() && operatorHasRight(int(type.toDouble()), letter);
}

bool blank(const core::Value &v) { return v.isNull() || v.isEmpty(); }

// Ten random lower-case letters. They end the object name of a hidden table button; nothing checks
// them against names already in use.
QString randomName()
{
    static const QString letters = u"abcdefghijklmnopqrstuvwxyz"_s;
    QString s;
    for (int i = 0; i < 10; ++i)
        s += letters.at(QRandomGenerator::global()->bounded(int(letters.size())));
    return s;
}

// The sort text of a display text: without its leading quotes and
// apostrophes, its first 250 characters, trailing blanks not counting.
struct SortView {
    // Borrowed pointer into the row's own string: the view is valid only while that string is
    // neither changed nor moved.
    const QChar *text;
    int length;
    int index;
};

// For the seven characters of "Рога" in quotes with one blank after, from becomes 1, length starts
// at 6 and drops to 5, so the closing quote still counts. The cut to 250 comes before the blanks
// are trimmed. A text of nothing but quotes gets length 0 and sorts first.
SortView sortView(const QString &text, int index)
{
    int from = 0;
    while (from < text.size() && (text.at(from) == u'"' || text.at(from) == u'\''))
        ++from;
    int length = std::min<int>(int(text.size()) - from, kSortLength);
    while (length > 0 && text.at(from + length - 1) == u' ')
        --length;
    return {text.constData() + from, length, index};
}

// Compares weight by weight over the common length and returns -1, 0 or 1. Different characters of
// equal weight count as equal, and if one text is the start of the other the shorter goes first.
int compareViews(const QChar *a, int na, const QChar *b, int nb)
{
    const int n = std::min(na, nb);
    for (int i = 0; i < n; ++i) {
        // Identical characters skip the two weight lookups, which matters as the sort calls this
        // for many pairs.
        if (a[i] == b[i])
            continue;
        const int wa = engine::russianWeight(a[i].unicode());
        const int wb = engine::russianWeight(b[i].unicode());
        if (wa != wb)
            return wa < wb ? -1 : 1;
    }
    return na == nb ? 0 : (na < nb ? -1 : 1);
}

// The text begins with the prefix, case-blind in the Russian collation.
bool beginsRussian(const QString &text, const QString &prefix)
{
    // A prefix longer than the text cannot match, and leaving here keeps the loop's index inside
    // the text. An empty prefix would match every text, so the search tests for it beforehand.
    if (prefix.size() > text.size())
        return false;
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        if (text.at(i) != prefix.at(i)
            && engine::russianWeight(text.at(i).unicode())
                != engine::russianWeight(prefix.at(i).unicode()))
            return false;
    }
    return true;
}

// One menu line. The command is the code the row dispatcher takes: 1 edit, 2 add, 3 delete, 4 go
// to a linked table, -1 back. The third value is the catalogue row of the linked table for command
// 4.
struct Operation {
    QString text;
    int command = 0;
    int third = 0;
};

bool isSeparator(const Operation &o) { return o.text == u"\\-"_s; }

// Adds a separator only after a real entry, so a group that came out empty leaves neither a
// leading nor a doubled one. The trailing one is removed by the caller once the list is complete.
void addSeparator(std::vector<Operation> &ops)
{
    if (!ops.empty() && !isSeparator(ops.back()))
        ops.push_back({u"\\-"_s, 0, 0});
}

} // namespace

// MainCommandButton

MainCommandButton::MainCommandButton(const QString &t, QWidget *parent)
    : QPushButton(u"Main_Command"_s, parent)
    , tag(t)
{
    // The button takes no focus, so the keyboard stays with the list, and it is not an
    // auto-default button, so Enter in the dialog does not press it.
    setFocusPolicy(Qt::NoFocus);
    setAutoDefault(false);
    // An empty tag means the caller sets it later; the caption lookup is skipped and the button
    // keeps no text.
    if (!tag.isEmpty())
        setText(catalogueText(tag, u"Caption"_s));
}

// BrowserList

int BrowserList::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int BrowserList::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : 1; }

QVariant BrowserList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const BrowserRow &r = m_rows[std::size_t(index.row())];
    // The pair is replaced first so that it becomes one line break; replacing lone carriage
    // returns first would turn each pair into two. The work is done on a copy, and the stored text
    // stays as read because sorting and searching use it.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return QString(r.text).replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
    if (role == KeyRole)
        return r.key;
    return {};
}

QVariant BrowserList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section == 0 && role == Qt::DisplayRole)
        return m_header;
    return {};
}

// Takes over the rows inside a model reset. The reset clears the view's current index, so the
// refresh notes the current key before this call and sets the current row after it.
void BrowserList::setRows(std::vector<BrowserRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void BrowserList::setHeader(const QString &text)
{
    m_header = text;
    emit headerDataChanged(Qt::Horizontal, 0, 0);
}

// Reads a catalogue table into display texts with keys and returns them sorted. An empty link
// field means no parent condition. A table that is not open, a failed filter or an invalid display
// expression gives an empty list.
std::vector<BrowserRow> browserRows(
    engine::Session &session, int row, const QString &linkField, qint64 parentKey)
{
    FW_FRAME("Обновить.список");
    std::vector<BrowserRow> rows;
    const QString alias = catalogueText(row, u"Alias"_s);
    const QString keyField = catalogueText(row, u"UnField"_s);
    const QString display = catalogueText(row, u"StringEval"_s);
    // A closed session yields no definition either, so both cases end in the same message.
    engine::TableDef *def = session.isOpen() ? session.tableDef(alias) : nullptr;
    if (!def) {
        core::fail(u"Не открыта таблица "_s + alias);
        return rows;
    }
    // The session's other cursors may hold a read of the file as it was:
    // let them go, so the list shows what other sessions wrote meanwhile.
    session.refreshReads();
    // A cursor of the list's own: the table's work area keeps its order and filter.
    engine::Cursor c(session, *def, true, false);
    c.setShowDeleted(!session.settings().deletedHidden);
    // The parent key is a number: the condition holds its digits only.
    QString condition =
        linkField.isEmpty() ? QString() : linkField + u'=' + QString::number(parentKey);
    // Lines count only under a saved header.
    if (const QString live = liveLinesCondition(alias); !live.isEmpty())
        condition = condition.isEmpty() ? live : condition + u" AND "_s + live;
    // With link field Link, parent key 17 and a live-lines condition L, the filter reads Link=17
    // AND L. With neither part the table is read whole.
    if (!condition.isEmpty()) {
        QString error;
        // A filter that fails ends the reading: going on would list records of other parents as if
        // they belonged to this one.
        if (!engine::setFilter(c, condition, &error)) {
            core::fail(error);
            return rows;
        }
    }
    const engine::expr::Expr expression = engine::expr::parse(display);
    if (!expression.isValid())
        return rows;
    // These objects surround the whole loop. The chain is built from the addresses of the field
    // and variable scopes, and the evaluator from the address of the chain, so the order of
    // declaration matters: each must outlive what points to it.
    const engine::SessionScope scope(session);
    const StringFromTableCache linkedTexts;
    const engine::RowAtHand atHand(c);
    const engine::CursorScope fields(c);
    const engine::expr::VarsScope vars;
    const engine::expr::ChainScope chain(&fields, &vars);
    engine::expr::Evaluator eval(expression, &chain);
    // The field's position is looked up once, as it stays the same for every record of the loop.
    const int keyIndex = c.fieldIndex(keyField);
    for (bool ok = c.goTop(); ok && !c.eof(); ok = c.skip()) {
        // The expression is evaluated against the record the cursor stands on. A result that is
        // not text is converted, so each row carries a string that can be sorted and searched.
        const core::Value v = eval.value();
        rows.push_back({v.isText() ? v.toString() : core::VALTOTIP(v, u"C"_s).toString(),
            c.value(keyIndex).toInt()});
    }

    // The sort moves small views instead of whole rows. They point into the texts held by the
    // rows, so the rows must stay untouched until the sort is over.
    std::vector<SortView> order;
    order.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        order.push_back(sortView(rows[i].text, int(i)));
    // Equal sort texts keep the order the rows were read in.
    std::sort(order.begin(), order.end(), [](const SortView &a, const SortView &b) {
        const int compared = compareViews(a.text, a.length, b.text, b.length);
        // The index settles ties because std::sort by itself gives no promise about the order of
        // equal elements.
        return compared != 0 ? compared < 0 : a.index < b.index;
    });
    std::vector<BrowserRow> sorted;
    sorted.reserve(rows.size());
    // Each index occurs once in the order, so each row is moved out exactly once. The text
    // pointers of the views are not read any more at this point.
    for (const SortView &v : order)
        sorted.push_back(std::move(rows[std::size_t(v.index)]));
    return sorted;
}

// MainBrowser

MainBrowser::MainBrowser(QWidget *parent)
    : QDialog(parent ? parent : runtime::screen())
    , m_session(u"Main"_s)
{
    // The creation step looks up an already open browser by this name and registers the new one
    // under it.
    setObjectName(u"Main"_s);
    setWindowTitle(u"Все справочники"_s);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    if (runtime::Screen *s = runtime::screen())
        setWindowIcon(s->windowIcon());
    // Painting stays off until creation has succeeded and filled the list, which switches it on
    // again.
    setUpdatesEnabled(false);

    Load_Спр(m_session);
    // A failed opening is reported but does not stop the constructor: the widgets are still built,
    // and the creation step then refuses because the session is not open.
    if (!m_session.open(databasePath(), engine::OpenMode::Shared, databaseTables()))
        core::fail(u"Не открыта база данных: "_s + m_session.errorText());
    Load_Спр(m_session);
    // Each table is opened under its own name as alias. One that cannot be opened is reported and
    // the rest are still tried.
    for (const QString &t :
        {u"Категория"_s, u"Страна"_s, u"Фирма"_s, u"Клиенты"_s, u"Сотрудники"_s, u"Товары"_s,
            u"Продано"_s, u"Продажа"_s, u"Поставка"_s, u"Закупка"_s, u"Поставщик"_s}) {
        if (m_session.isOpen() && !m_session.use(t, t))
            core::fail(u"Не открыта таблица "_s + t + u": "_s + m_session.errorText());
    }

    auto *outer = new QVBoxLayout(this);
    auto *tables = new QHBoxLayout;
    // Object name and tag of each button. The tag decides the caption and the table, not the
    // object name. The first entry is the table shown when the browser is asked for none.
    const std::pair<const char16_t *, const char16_t *> buttons[] = {
        {u"Command_Категория", u"Категория"}, {u"Command_Страна", u"Страна"},
        {u"Command_Фирма", u"Фирма"}, {u"Command_Клиенты", u"Клиенты"},
        {u"Command_Сотрудники", u"Сотрудники"}, {u"Command_Операторы", u"Поставщик"}};
    for (const auto &[name, tag] : buttons) {
        auto *b = new MainCommandButton(QString::fromUtf16(tag), this);
        b->setObjectName(QString::fromUtf16(name));
        connect(b, &QPushButton::clicked, this, [this, b] { tableButtonClicked(b); });
        tables->addWidget(b);
        m_tableButtons.push_back(b);
    }
    outer->addLayout(tables);

    m_list = new BrowserList(this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(u"Grid1"_s);
    m_grid->setModel(m_list);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_grid->setWordWrap(true);
    m_grid->setTabKeyNavigation(false);
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->verticalHeader()->setDefaultSectionSize(50);
    QHeaderView *header = m_grid->horizontalHeader();
    header->setObjectName(u"Header1"_s);
    header->setSectionResizeMode(QHeaderView::Stretch);
    header->setDefaultAlignment(Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap));
    header->setFixedHeight(40);
    header->setSectionsClickable(false);
    // Both need the filter: key presses arrive at the grid itself, context menu events at its
    // viewport.
    m_grid->installEventFilter(this);
    m_grid->viewport()->installEventFilter(this);
    outer->addWidget(m_grid, 1);

    auto *row = new QHBoxLayout;
    // Makes one button of the bottom row. None takes the focus, so a click leaves the keyboard
    // where it was; the clicks are connected further down.
    auto button = [this, row](const QString &name, const QString &caption, const QString &tip) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setToolTip(tip);
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoDefault(false);
        row->addWidget(b);
        return b;
    };
    m_back = button(u"Command_Назад"_s, u"<=="_s, u"Предыдущий справочник (клавиша Left)"_s);
    m_forward = button(u"Command_Вперед"_s, u"==>"_s, u"Следующий справочник (клавиша Right)"_s);
    m_action = button(
        u"Command_Действие"_s, u"*"_s, u"Действие со строкой справочника (Клавиша Ctrl-Enter)"_s);
    m_search = new QLineEdit(this);
    m_search->setObjectName(u"Text_Поиск"_s);
    m_search->setToolTip(u"Поиск в справочнике (начало искомого текста), Клавиша - Ctrl-F"_s);
    // Tab does not stop here; the field is entered by a mouse click or by Ctrl+F, which sets the
    // focus in code.
    m_search->setFocusPolicy(Qt::ClickFocus);
    m_search->installEventFilter(this);
    row->addWidget(m_search, 1);
    m_find = button(u"Command_Поиск"_s, QString(), u"Найти в справочнике"_s);
    m_find->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    m_browse = button(u"Command_Browse"_s, u"Просмотр"_s,
        u"Смотреть таблицу в бинарном режиме\nRightClick - паковка таблиц"_s);
    m_browse->setContextMenuPolicy(Qt::CustomContextMenu);
    // Hidden until a refresh finds the administrator bits set.
    m_browse->hide();
    m_exit = button(u"Command_Выход"_s, u"Выход"_s, u"Выход из формы"_s);
    outer->addLayout(row);
    m_hint = new QLabel(
        u"просмотр -Enter,Space;  редактирование - Ctrl-Space;  добавить - +;  др.режимы - Ctrl-Enter,RightClick"_s,
        this);
    m_hint->setObjectName(u"Label1"_s);
    m_hint->setEnabled(false);
    m_hint->setWordWrap(true);
    outer->addWidget(m_hint);

    connect(m_back, &QPushButton::clicked, this, &MainBrowser::backClicked);
    connect(m_forward, &QPushButton::clicked, this, &MainBrowser::forwardClicked);
    connect(m_action, &QPushButton::clicked, this, &MainBrowser::actionClicked);
    connect(m_find, &QPushButton::clicked, this, &MainBrowser::search);
    // Modes -3 and -4 go straight to the raw browse and the packing; they are not entries of the
    // operations menu.
    connect(m_browse, &QPushButton::clicked, this, [this] { ВыборОперации(-3); });
    connect(m_browse, &QWidget::customContextMenuRequested, this, [this] { ВыборОперации(-4); });
    // The browser disappears at once but is deleted only when control is back in the event loop,
    // so code still running in it or in this button can finish.
    connect(m_exit, &QPushButton::clicked, this, [this] {
        hide();
        deleteLater();
    });
    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this] { ВыборСтрокиСделан(); });
    // The form sees every key before its controls (Ctrl+F).
    qApp->installEventFilter(this);
    resize(640, 520);
    // Centres the window on a visible main screen. The size is set before this, since the offset
    // is half of it.
    if (QWidget *s = runtime::screen(); s && s->isVisible())
        move(s->geometry().center() - rect().center());
}

MainBrowser::~MainBrowser()
{
    // The application object may already be gone when the browser is destroyed; qApp is null then.
    if (qApp)
        qApp->removeEventFilter(this);
}

// Chooses the starting table, deals with a browser that is already open and loads the list. False
// means this object must not be shown: the session is closed, the table is unknown, or an existing
// browser was brought forward instead.
bool MainBrowser::create(const QString &table)
{
    FW_FRAME("Main.Init");
    if (!m_session.isOpen()) {
        core::fail(m_openError);
        return false;
    }
    MainCommandButton *start = m_tableButtons.front();
    int wanted = catalogueRow(start->tag);
    if (!table.trimmed().isEmpty()) {
        wanted = catalogueRow(table);
        if (wanted == 0)
            return false;
        start = nullptr;
        for (MainCommandButton *b : m_tableButtons) {
            // Catalogue rows are compared rather than texts, so a button is found whenever its tag
            // resolves to the wanted row.
            if (!b->tag.isEmpty() && catalogueRow(b->tag) == wanted) {
                start = b;
                break;
            }
        }
        if (!start) {
            // A table without a button gets a hidden one, so it is opened through the same click
            // path as the others. The tag is set after construction, which skips the caption
            // lookup.
            start = new MainCommandButton(QString(), this);
            start->setObjectName(u"Command_"_s + randomName());
            start->tag = catalogueText(wanted, u"Alias"_s);
            start->hide();
            connect(
                start, &QPushButton::clicked, this, [this, start] { tableButtonClicked(start); });
            m_tableButtons.push_back(start);
        }
    }
    // One browser: the open one closes, unless it shows that table already.
    if (auto *old = qobject_cast<MainBrowser *>(runtime::oEXIST({objectName()}).toQObject());
        old && old != this) {
        // Only the table on top of the old browser's stack is compared. If it differs, the old one
        // leaves through its exit button and this one goes on; otherwise the old one is raised and
        // this one is given up.
        if (!old->m_levels.empty() && old->m_levels.back().row != wanted) {
            old->m_exit->click();
        } else {
            old->show();
            old->raise();
            old->activateWindow();
            return false;
        }
    }
    // The click runs its handler before returning, also for a hidden button, so the list is filled
    // before painting is switched on below.
    start->click();
    runtime::oEXIST({objectName(), static_cast<QObject *>(this)});
    setUpdatesEnabled(true);
    return true;
}

void MainBrowser::tableButtonClicked(MainCommandButton *button)
{
    // One argument starts a new path, dropping all levels. Stepping into a linked table does not
    // come through here, so the bold button keeps marking the table where the path began.
    Обновить({button->tag});
    m_grid->setFocus(Qt::OtherFocusReason);
    for (MainCommandButton *b : m_tableButtons) {
        QFont f = b->font();
        f.setBold(b == button);
        b->setFont(f);
    }
}

QString MainBrowser::shownAlias() const
{
    return m_levels.empty() ? QString() : catalogueText(m_levels.back().row, u"Alias"_s);
}

int MainBrowser::currentRow() const
{
    const QModelIndex i = m_grid->currentIndex();
    // The result is -1 without a current row. The bound is checked too, as the value is used
    // directly as an index into the rows.
    return i.isValid() && i.row() < m_list->rowCount() ? i.row() : -1;
}

qint64 MainBrowser::currentKey() const
{
    const int r = currentRow();
    // Key 0 stands for no current record; the refresh then falls back to the first row.
    return r < 0 ? 0 : m_list->rows()[std::size_t(r)].key;
}

void MainBrowser::setCurrentRow(int row)
{
    // A row outside the list clears the current index; the refresh passes -1 for an empty list.
    if (row < 0 || row >= m_list->rowCount()) {
        m_grid->setCurrentIndex({});
        return;
    }
    const QModelIndex i = m_list->index(row, 0);
    m_grid->setCurrentIndex(i);
    m_grid->scrollTo(i);
}

// Edits the level stack by its arguments, then reads the top table. No or a blank argument rereads
// it, a negative number goes back, a table with a key steps into a linked table, and a table alone
// starts anew. Returns the depth of the stack. For example, stepping from table A on key 17 into B
// makes A:17, B:0; going back leaves A:17, and the list stands on key 17 again.
int MainBrowser::Обновить(const core::Args &args)
{
    FW_FRAME("Обновить");
    const engine::AreaGuard guard(m_session);
    const core::Value first = args.value(0);
    if (args.isEmpty() || blank(first)) {
        // the level on show again
    } else if (first.isNumeric() && first.toDouble() < 0) {
        if (!m_levels.empty())
            m_levels.pop_back();
    } else if (args.size() > 1 && !blank(args[1])) {
        // A table the catalogue does not know leaves both the stack and the shown list as they
        // were.
        const int row = catalogueRow(first);
        if (row == 0)
            return int(m_levels.size());
        // The chosen key is kept in the level being left: it filters the linked table, names the
        // parent in the header and finds the row again on the way back.
        if (!m_levels.empty())
            m_levels.back().key = args[1].toInt();
        m_levels.push_back({row, 0});
    } else {
        const int row = catalogueRow(first);
        if (row == 0)
            return int(m_levels.size());
        m_levels = {{row, 0}};
        setWindowTitle(catalogueText(row, u"Caption"_s));
    }

    QString headerText = u"Наименование (справочник не задан)"_s;
    qint64 bits = 0;
    int onlyChild = 0;
    if (!m_levels.empty()) {
        const Level shown = m_levels.back();
        QString link;
        QString parentText;
        qint64 parentKey = 0;
        if (m_levels.size() >= 2) {
            // The level below the top is the parent. The pair of catalogue rows gives the linking
            // field, and the parent's display text goes into the header.
            const Level parent = m_levels[m_levels.size() - 2];
            link = catalogueText(catalogueRow(parent.row, shown.row), u"2UnField"_s);
            parentKey = parent.key;
            const engine::SessionScope scope(m_session);
            const core::Value t = StringFromTable(parent.row, parent.key);
            parentText = t.isText() ? t.toString() : core::VALTOTIP(t, u"C"_s).toString();
        }
        std::vector<BrowserRow> rows = browserRows(m_session, shown.row, link, parentKey);

        qint64 key = 0;
        int recno = 0;
        // While the same table stays on show the present key and row number are kept. After a
        // change of table they belong to the old list, so the key stored in the level is used
        // instead.
        if (m_shownRow == shown.row) {
            key = currentKey();
            recno = currentRow() + 1;
        } else {
            m_shownRow = shown.row;
            key = shown.key;
        }
        m_list->setRows(std::move(rows));
        const int count = m_list->rowCount();
        int stand = count > 0 ? 0 : -1;
        // A key that is gone falls back to the row number, then to the last row. With ten rows, if
        // the fifth vanishes the list stands on the new fifth; if the tenth vanishes, recno 10
        // exceeds count 9 and it stands on the ninth.
        if (key > 0) {
            const auto &r = m_list->rows();
            const auto it = std::find_if(
                r.begin(), r.end(), [key](const BrowserRow &x) { return x.key == key; });
            if (it != r.end())
                stand = int(it - r.begin());
            else if (recno >= 1 && recno <= count)
                stand = recno - 1;
            else
                stand = count - 1;
        }
        setCurrentRow(stand);
        m_grid->viewport()->update();

        headerText = catalogueText(shown.row, u"Caption"_s) + u":  "_s + parentText;
        // Asked only after the current row is set, because the operations on offer depend on it
        // and on the stack.
        bits = qint64(ВыборОперации(-1).toDouble());
        onlyChild = int(ВыборОперации(-2).toDouble());
    }
    m_list->setHeader(headerText.replace(u"\r\n"_s, u";  "_s).left(250));
    // Bit 31 is back, bit 4 a linked table, bits 29 and 28 the administrator actions; they are
    // packed by mode -1 of the operations method.
    const auto bit = [bits](int n) { return (bits >> n) & 1; };
    m_back->setEnabled(bit(31));
    m_forward->setEnabled(bit(4));
    // The catalogue row of the single linked table, or an empty text, is left here for the forward
    // button to read.
    m_forward->setProperty("tag", onlyChild ? QString::number(onlyChild) : QString());
    m_action->setEnabled(bits != 0);
    m_browse->setVisible(bit(29) || bit(28));
    m_grid->setFocus(Qt::OtherFocusReason);
    // The list is fresh now, so neither window activation nor the return from a record form reads
    // it a second time.
    m_stale = false;
    return int(m_levels.size());
}

// Builds the operations possible now and uses them by mode: -1 returns them as bits, -2 returns
// the only linked table or 0, 0 shows the full menu, 1 only the linked tables, 2 only the record
// operations. Buttons and menu thus follow the same rules.
core::Value MainBrowser::ВыборОперации(int mode)
{
    FW_FRAME("ВыборОперации");
    if (m_levels.empty())
        return 0;
    if (mode == -3) {
        adminBrowse();
        return {};
    }
    if (mode == -4) {
        adminPack();
        return {};
    }
    if (mode < -2 || mode > 2) {
        core::fail(u"Неверный режим"_s);
        return {};
    }
    const int current = currentRow();
    const bool hasCurrent = current >= 0;
    std::vector<Operation> ops;
    if (mode != -2 && mode != 1 && hasRight(u'W')) {
        // With a current row adding is offered, and with right A also editing and deleting. An
        // empty list offers adding alone; rows without a current one offer no record operation.
        if (hasCurrent) {
            ops.push_back({u"Добавить"_s, 2, 0});
            if (hasRight(u'A')) {
                ops.push_back({u"Редактировать"_s, 1, 0});
                ops.push_back({u"Удалить"_s, 3, 0});
            }
        } else if (m_list->rowCount() == 0) {
            ops.push_back({u"Добавить"_s, 2, 0});
        }
        addSeparator(ops);
    }
    if (mode != 2 && hasCurrent) {
        const QString alias = shownAlias();
        // The catalogue has one row for each link: Alias names the parent, 2Alias the linked
        // table. Each match with the shown table becomes an entry; compare gives 0 for equal
        // names.
        for (int r = 1; r <= kCatalogueRows; ++r) {
            const QString child = catalogueText(r, u"2Alias"_s);
            if (child.isEmpty() || catalogueText(r, u"Alias"_s).compare(alias, Qt::CaseInsensitive))
                continue;
            const int childRow = catalogueRow(child);
            ops.push_back({catalogueText(childRow, u"Caption"_s), 4, childRow});
        }
        addSeparator(ops);
    }
    if (mode != 1 && mode != 2 && m_levels.size() >= 2) {
        ops.push_back({u"Назад"_s, -1, -1});
        addSeparator(ops);
    }
    if (!ops.empty() && isSeparator(ops.back()))
        ops.pop_back();

    if (mode == -1) {
        qint64 bits = 0;
        for (const Operation &o : ops) {
            // Separators carry no operation and must not set bit 0.
            if (o.text.startsWith(u'\\') || o.command == 0)
                continue;
            // Command 2 sets bit 2 and command -1 sets bit 31, from 32 - 1. Several linked tables
            // share bit 4, so the bit says only that there is at least one.
            bits |= qint64(1) << (o.command > 0 ? o.command : 32 + o.command);
        }
        // These bits also make the whole value non-zero, so the action button stays enabled for an
        // administrator.
        if (hasRight(u'A'))
            bits |= (qint64(1) << 29) | (qint64(1) << 28);
        // The highest bit is 31, and a double holds such whole numbers exactly.
        return double(bits);
    }
    if (mode == -2) {
        int only = 0;
        int found = 0;
        for (const Operation &o : ops) {
            if (o.command == 4) {
                only = o.third;
                ++found;
            }
        }
        // Two or more linked tables also give 0, and the forward button then shows the menu
        // instead of choosing one.
        return found == 1 ? only : 0;
    }
    if (ops.empty())
        return {};
    // Menu array with rows counted from 1: the text, the command and the third value, where 0 is
    // passed as an empty string.
    core::ArrayRef menu = core::FwArray::create(int(ops.size()), 3);
    for (std::size_t i = 0; i < ops.size(); ++i) {
        menu->set(int(i) + 1, 1, ops[i].text);
        menu->set(int(i) + 1, 2, ops[i].command);
        menu->set(int(i) + 1, 3, ops[i].third ? core::Value(ops[i].third) : core::Value(QString()));
    }
    // Just below the current row's cell, or below the header without one.
    QRect cell = hasCurrent ? m_grid->visualRect(m_list->index(current, 0)) : QRect();
    QPoint at = hasCurrent
        ? m_grid->viewport()->mapToGlobal(cell.bottomLeft())
        : m_grid->horizontalHeader()->mapToGlobal(QPoint(0, m_grid->horizontalHeader()->height()));
    // From screen coordinates to those of the main window's client area.
    at -= services::mainClientRect().topLeft();
    // Both coordinates are passed negated, and the lower limit of 2 keeps them at -2 or below: y
    // 140 gives -140, while y -15, above the client area, gives -2 and not 15.
    const int chosen = int(services::DDD(
        {-std::max(2, at.y()), -std::max(2, at.x()), 1, u"Операция"_s, core::Value(menu)})
                               .toDouble());
    // The answer is a position counted from 1, separators included, so it indexes the operations
    // directly. Anything outside the range means nothing was chosen, and the focus returns to the
    // list.
    if (chosen >= 1 && chosen <= int(ops.size())) {
        const Operation &o = ops[std::size_t(chosen - 1)];
        // The browser may be gone after this call if a record form was opened, so nothing below it
        // may touch a member.
        ВыборСтрокиСделан(o.command, o.command == 4 ? o.third : 0);
    } else {
        m_grid->setFocus(Qt::PopupFocusReason);
    }
    return {};
}

// Carries out one command on the current row: 0 view, 1 edit, 2 add, 3 delete, 4 step into a
// linked table, -1 back. The moves change the stack and return at once; the others prepare a
// record command and open the table's form.
void MainBrowser::ВыборСтрокиСделан(int command, int childRow)
{
    FW_FRAME("ВыборСтрокиСделан");
    // The right is tested here as well because keys such as plus and Ctrl+Space call this
    // directly, without the menu that leaves out forbidden entries. Viewing and moving need no
    // right W.
    if (command >= 1 && command <= 3 && !hasRight(u'W')) {
        core::showNotice(u"Операция запрещена"_s);
        services::BEEPER();
        return;
    }
    if (m_levels.empty())
        return;
    const Level shown = m_levels.back();
    const QString form = catalogueText(shown.row, u"Form"_s);
    core::Value recordCommand;
    bool open = false;
    {
        // The guard covers only the preparation: its block ends before the record form is opened.
        const engine::AreaGuard guard(m_session);
        switch (command) {
        case 2:
            // A plain 0 in place of a key command asks the form for a new record, so no current
            // row is needed and an empty list will do.
            recordCommand = 0;
            open = true;
            break;
        case 0:
        case 1:
        case 3:
        case 4: {
            const int current = currentRow();
            if (current < 0)
                return;
            const BrowserRow &r = m_list->rows()[std::size_t(current)];
            // Key 0 means no record elsewhere in the browser, so a row carrying it can be neither
            // opened nor used as a parent.
            if (r.key == 0) {
                core::fail(u"Пустой УН в записи "_s + r.text + u' ' + shownAlias());
                return;
            }
            if (command == 4) {
                if (childRow <= 0) {
                    core::fail(u"Ошибка режима "_s + QString::number(command));
                    return;
                }
                Обновить({childRow, r.key});
                return;
            }
            // Indexed by the command. The slot for 2 is empty because adding is handled in its own
            // case.
            static const char16_t *words[] = {u"Смотреть", u"Редактировать", u"", u"Удалить"};
            recordCommand = Get_УН_Команда({r.key, QString::fromUtf16(words[command])});
            open = true;
            break;
        }
        case -1:
            Обновить({-1});
            return;
        default:
            core::fail(u"Ошибка режима "_s + QString::number(command));
            return;
        }
    }
    if (!open)
        return;
    core::Args args {recordCommand};
    // In a linked table the parent's catalogue row and key follow the command, in the order the
    // form's creation handler takes them. At the first level the form gets the command alone.
    if (m_levels.size() >= 2) {
        const Level parent = m_levels[m_levels.size() - 2];
        if (parent.row > 0 && parent.key != 0) {
            args.append(parent.row);
            args.append(parent.key);
        }
    }
    // Set before the form opens: if the browser is activated when the form closes, the event
    // handler rereads the list and clears the flag, and the check below then does nothing.
    m_stale = true;
    // The browser can be destroyed while the form is open; the guarded pointer turns null then,
    // and the members are left alone.
    QPointer<MainBrowser> self(this);
    openRecordForm(form, args);
    // Back from the record form: the list is read again, on the same row.
    if (self && m_stale)
        Обновить();
}

void MainBrowser::search()
{
    const engine::AreaGuard guard(m_session);
    const QString text = m_search->text().trimmed();
    if (!text.isEmpty()) {
        // The typed text is compared as a value, never evaluated.
        const auto &rows = m_list->rows();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // The first match from the top wins, wherever the current row is. Leading quotes count
            // here, though the sort skips them. Without a match the current row stays.
            if (beginsRussian(rows[i].text, text)) {
                setCurrentRow(int(i));
                break;
            }
        }
    }
    m_grid->setFocus(Qt::OtherFocusReason);
}

void MainBrowser::backClicked()
{
    // The Left key calls this directly, so the disabled state has to be tested here; a disabled
    // button would only stop mouse clicks.
    if (!m_back->isEnabled()) {
        services::BEEPER();
        m_grid->setFocus(Qt::OtherFocusReason);
        return;
    }
    ВыборСтрокиСделан(-1);
}

void MainBrowser::forwardClicked()
{
    if (!m_forward->isEnabled()) {
        services::BEEPER();
        m_grid->setFocus(Qt::OtherFocusReason);
        return;
    }
    // An empty property converts to 0, which means there is no single linked table; the menu of
    // linked tables is shown then.
    const int child = m_forward->property("tag").toString().toInt();
    if (child != 0)
        ВыборСтрокиСделан(4, child);
    else
        ВыборОперации(1);
}

void MainBrowser::actionClicked()
{
    if (!m_action->isEnabled()) {
        services::BEEPER();
        m_grid->setFocus(Qt::OtherFocusReason);
        return;
    }
    ВыборОперации(2);
}

void MainBrowser::adminBrowse()
{
    FW_FRAME("ВыборОперации.browse");
    // The raw browse writes the table directly: only an administrator.
    if (!hasRight(u'A')) {
        core::showNotice(u"Недостаточный уровень доступа оператора!"_s);
        services::BEEPER(3);
        return;
    }
    const QString alias = shownAlias();
    engine::Cursor *c = m_session.cursor(alias);
    if (!c)
        return;
    {
        const engine::AreaGuard guard(m_session);
        m_session.select(alias);
        // The browse runs on the table's own work area, so its order and its showing of deleted
        // records are noted and put back afterwards.
        const QString order = c->order();
        c->setOrder(QString());
        const qint64 key = currentKey();
        // Starts on the list's current record; without one, or when its key is not found, on the
        // first record.
        if (currentRow() < 0 || !c->seekKey(key))
            c->goTop();
        const bool shown = c->showDeleted();
        c->setShowDeleted(true);
        services::BrowseOptions options;
        options.title = alias + u' ' + QString::number(c->recCount()) + u" записей"_s;
        options.timeoutSeconds = 60;
        // The key and the audit stamp are never typed over.
        options.lockedFields = {catalogueText(alias, u"UnField"_s), u"ТК_ОПЕР"_s, u"ТК_ДАТА"_s};
        services::BROWSE(*c, options);
        c->setOrder(order);
        c->setShowDeleted(shown);
    }
    // Values may have been edited in the browse, so the list is read again.
    Обновить();
}

void MainBrowser::adminPack()
{
    FW_FRAME("ВыборОперации.pack");
    if (!hasRight(u'A')) {
        core::showNotice(u"Недостаточный уровень доступа оператора!"_s);
        services::BEEPER(3);
        return;
    }
    const QString alias = shownAlias();
    const bool yes = services::D_D({-1, -1, 3, false,
                                       u"Удалить записи, помеченные на удаление, в таблице?\r"_s
                                       u"Также Вы сделали резервную копию всей БД ???\r\r"_s
                                       u"Итак, пакнуть таблицу "_s
                                           + alias + u" ?..."_s})
                         .toBool();
    if (yes) {
        const engine::AreaGuard guard(m_session);
        const engine::SessionScope scope(m_session);
        // Order, access mode and table name are taken before the area is closed; the cursor must
        // not be used after that.
        engine::Cursor *c = m_session.cursor(alias);
        const QString order = c ? c->order() : QString();
        const bool readOnly = c && c->isReadOnly();
        const QString table = c ? c->tableName() : alias;
        // The session's own shared opening must go first, or it would stand in the way of the
        // exclusive one.
        m_session.closeArea(alias);
        engine::Cursor *own = m_session.use(table, table, m_session.freeArea(), false, true);
        // Opening can succeed without giving exclusive use, so that is tested separately, and each
        // outcome has its own message.
        if (own && m_session.isExclusive(table)) {
            // The pack call gets no table name and works on the selected area, so the selection
            // must come first.
            m_session.select(m_session.areaOf(own));
            if (engine::PACK866({}).toBool()) {
                core::showNotice(u"Таблица "_s + alias + u" упакована успешно!"_s);
                services::BEEPER();
            }
        } else if (own) {
            core::showNotice(u"Таблица "_s + alias + u" не может быть открыта экслюзивно!"_s);
            services::BEEPER(3);
        } else {
            core::showNotice(u"Таблица "_s + alias + u" не м.б. открыта экслюзивно!"_s);
            services::BEEPER(3);
        }
        if (own)
            m_session.closeArea(m_session.areaOf(own));
        // Reopened under its alias with the former access mode and order whether or not the
        // packing took place, since the refresh below and later operations look the table up by
        // that alias.
        if (engine::Cursor *again = m_session.use(table, alias, m_session.freeArea(), readOnly))
            again->setOrder(order);
        else
            core::fail(u"Не открыта таблица "_s + table + u": "_s + m_session.errorText());
    }
    Обновить();
}

// Translates a key press in the list into a command. True means the key is used up, false passes
// it on.
bool MainBrowser::gridKey(QKeyEvent *e)
{
    // Only these three modifiers count, so Enter on the numeric keypad, which carries a keypad
    // modifier, is still a plain Enter.
    const auto mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const bool plain = mods == Qt::NoModifier;
    const bool ctrl = mods == Qt::ControlModifier;
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (plain)
            ВыборСтрокиСделан();
        else if (ctrl)
            ВыборОперации();
        else
            return false;
        return true;
    case Qt::Key_Space:
        if (plain)
            ВыборСтрокиСделан();
        else if (ctrl)
            ВыборСтрокиСделан(1);
        else
            return false;
        return true;
    case Qt::Key_Left:
        if (!plain)
            return false;
        backClicked();
        return true;
    case Qt::Key_Right:
        if (!plain)
            return false;
        forwardClicked();
        return true;
    default:
        break;
    }
    // The typed text is compared, not the key code, so the main and the keypad plus both work;
    // Shift is allowed because many layouts need it for this character.
    if (e->text() == u"+"_s && !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
        ВыборСтрокиСделан(2);
        return true;
    }
    return false;
}

// Installed on the application and on single widgets, so a key press the first pass lets through
// comes here again for the grid or the search field. A branch that returns false must therefore
// have changed nothing.
bool MainBrowser::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        auto *w = qobject_cast<QWidget *>(watched);
        // The application filter sees the keys of all windows; only widgets of this one are taken.
        // For objects that are not widgets the cast gives null.
        if (w && w->window() == this && k->key() == Qt::Key_F
            && (k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
                == Qt::ControlModifier) {
            m_search->setFocus(Qt::ShortcutFocusReason);
            m_search->selectAll();
            return true;
        }
    }
    if (watched == m_grid && event->type() == QEvent::KeyPress)
        return gridKey(static_cast<QKeyEvent *>(event));
    if (watched == m_grid->viewport() && event->type() == QEvent::ContextMenu) {
        ВыборОперации();
        return true;
    }
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        const bool plain =
            !(k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
        // Using up Enter here keeps it from reaching the dialog's own handling.
        if (plain && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
            m_find->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Losing activation only sets the flag; the reading waits for activation. The test for levels
// skips activation before a table has been chosen.
bool MainBrowser::event(QEvent *event)
{
    // The list is read again whenever the browser gets the focus back.
    if (event->type() == QEvent::WindowDeactivate)
        m_stale = true;
    else if (event->type() == QEvent::WindowActivate && m_stale && !m_levels.empty())
        Обновить();
    return QDialog::event(event);
}

// Escape and the window's close box arrive here and leave by the exit button, so hiding and
// deleting stay in one place.
void MainBrowser::reject() { m_exit->click(); }

// Opens the browser on a table, or on the first button's table for an empty name. Null also comes
// back when an already open browser was raised instead. The caller does not own the result: the
// browser deletes itself on exit.
MainBrowser *Main(const QString &table)
{
    FW_FRAME("Main");
    auto *browser = new MainBrowser;
    if (!browser->create(table)) {
        delete browser;
        return nullptr;
    }
    browser->show();
    browser->raise();
    browser->activateWindow();
    return browser;
}

// Ties form names to makers. The record form names must equal the Form texts of the catalogue,
// which the browser passes on when it opens a record. A maker runs only when its form is asked
// for.
void registerShopForms()
{
    services::registerForm(u"Main"_s, [](const core::Args &args) -> std::optional<core::Value> {
        // An argument that is not text is treated as no table name.
        Main(args.value(0).isText() ? args[0].toString() : QString());
        return std::nullopt;
    });
    registerRecordForm(u"Kateg_t"_s, [] { return new KategT; });
    registerRecordForm(u"Strana_p"_s, [] { return new StranaP; });
    registerRecordForm(u"Firma_i"_s, [] { return new FirmaI; });
    registerRecordForm(u"Firma_p"_s, [] { return new FirmaP; });
    registerRecordForm(u"Klienty"_s, [] { return new KlientyForm; });
    registerRecordForm(u"Tovary"_s, [] { return new TovaryForm; });
    registerRecordForm(u"Sotrud"_s, [] { return new SotrudForm; });
    registerDocumentForms();
}

} // namespace shop
