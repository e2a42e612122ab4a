/*
 * Runs the query window, which turns a column of filter panels into one nested WHERE text and
 * performs actions on the rows it selects. Zaprosy() makes a form, and create() fills it with
 * panels, sizes it and sets the rights; a form that create() refuses is deleted. Each
 * filterChanged signal leads to Изменено(), which has whereChain() build the text and puts it in
 * the edit box. A button passes its command to Действие(), which sends the text in the box and the
 * last panel's table to the action routine.
 */
#include "shop/forms/zaprosy.h"

#include "core/error.h"
#include "core/notice.h"
#include "core/vars.h"
#include "engine/session.h"
#include "runtime/objstore.h"
#include "runtime/screen.h"
#include "services/beeper.h"
#include "services/talkwindow.h"
#include "shop/catalogue.h"
#include "shop/filters.h"
#include "shop/queryaction.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace shop {

namespace {

// The designed geometry: panels on the left, the WHERE text on the right,
// the button row along the bottom.
constexpr int kLeft = 8;
constexpr int kTop = 8;
constexpr int kGap = 6; // the height of Label_Контейнеры
constexpr int kPanelWidth = 640; // at least; wider when a panel needs it
constexpr int kTextWidth = 310;
constexpr int kTextMinimum = 200; // when the screen is narrow
constexpr int kFrame = 12; // room for the window's frame
constexpr int kButtonHeight = 28;
constexpr int kButtonWidth = 96;
// 28 + 16 = 44: placeBottom() starts the row 8 below that line, which leaves 8 under the buttons.
constexpr int kBottom = kButtonHeight + 16; // from the button row's top to the bottom
constexpr int kDesignHeight = 300;

const QString kCaptionOld = u"(SELECT * FROM %Т%,  DELETE FROM %Т%, UPDATE %Т%)"_s;

// Whether the text holds a run of that many characters without a blank.
bool hasLongWord(const QTextDocument *doc, int longest)
{
    // characterCount() is the text length plus one, so a text this short cannot hold a longer run
    // and is not scanned.
    if (doc->characterCount() <= longest)
        return false;
    int run = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        run = 0;
        for (const QChar ch : b.text()) {
            run = ch.isSpace() ? 0 : run + 1;
            if (run > longest)
                return true;
        }
    }
    return false;
}

// A long word wraps at any character: wrapping it at word boundaries costs
// time that grows with the square of its length (a pasted text of a
// megabyte would freeze the form for minutes).
void fitWrap(QPlainTextEdit *edit)
{
    // A run of 2000 still wraps at words, 2001 switches the mode. The mode is set just on a
    // change, since setting it lays the text out again.
    const QTextOption::WrapMode mode = hasLongWord(edit->document(), 2000)
        ? QTextOption::WrapAnywhere
        : QTextOption::WrapAtWordBoundaryOrAnywhere;
    if (edit->wordWrapMode() != mode)
        edit->setWordWrapMode(mode);
}

} // namespace

// Empty text means that no link from table to rightTable was found; create() refuses such
// neighbours.
QString ПолеСвязи(const QString &table, const QString &rightTable)
{
    return FromСтруктураБД({table, u"2UnField"_s, rightTable}).toString();
}

// Works from the first panel to the last, wrapping the text so far into the next panel's
// condition. Take A with a=1, B without a condition and C, the last, with c=2. A gives SELECT key
// FROM A WHERE a=1; B gives SELECT key FROM B WHERE link IN (that); C, having no SELECT of its
// own, gives WHERE c=2 AND link IN (that). Panels ahead of the first condition are left out, and
// with no condition at all the result is empty.
QString whereChain(const std::vector<ChainPanel> &panels)
{
    QString z;
    const ChainPanel *p = nullptr;
    for (std::size_t i = 0; i < panels.size(); ++i) {
        const ChainPanel &cur = panels[i];
        const QString &w = cur.where;
        if (w.isEmpty() && z.isEmpty())
            continue;
        const bool last = i + 1 == panels.size();
        QString x = last ? QString() : u"SELECT "_s + cur.keyField + u' ' + u"FROM "_s + cur.alias;
        const QString y = w.isEmpty() ? QString() : u"WHERE "_s + w;
        x = (x + u' ' + y).trimmed();
        if (z.isEmpty()) {
            z = x;
        } else {
            // Once z has text no panel is skipped, so p is the direct neighbour, whose link
            // create() has checked. The trim matters for a last panel without a condition, where x
            // is empty.
            const QString f = ПолеСвязи(p->table, cur.table);
            z = (y.isEmpty() ? x + u" WHERE "_s + f + u" IN ("_s + z + u')'
                             : x + u" AND "_s + f + u" IN ("_s + z + u')')
                    .trimmed();
        }
        p = &cur;
    }
    // Breaks go in after the chain is complete; a WHERE that opens the text has no blank before it
    // and stays on the first line.
    z.replace(u"(SELECT "_s, u"\r\n(SELECT "_s);
    z.replace(u" WHERE "_s, u"\r\n WHERE "_s);
    return z;
}

ZaprosyForm::ZaprosyForm(QWidget *parent)
    : FormPrivateSession(parent ? parent : runtime::screen())
{
    setObjectName(u"Zaprosy"_s);
    setWindowTitle(u"Запросы из БД и отчет"_s);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);

    // The data workspace: the line and purchase tables writable, the rest
    // read-only; no buffering, so deletions and updates are written at once.
    engine::Session &s = session();
    if (!s.open(databasePath(), engine::OpenMode::Shared, databaseTables())) {
        core::fail(u"Не открыта база данных: "_s + s.errorText());
    } else {
        Load_Спр(s);
        const QStringList writable = {u"Продано"_s, u"Поставка"_s, u"Закупка"_s};
        for (const QString &t :
            {u"Категория"_s, u"Клиенты"_s, u"Продажа"_s, u"Сотрудники"_s, u"Страна"_s, u"Товары"_s,
                u"Фирма"_s, u"Поставщик"_s, u"Продано"_s, u"Поставка"_s, u"Закупка"_s}) {
            if (!s.use(t, t, 0, !writable.contains(t)))
                core::fail(u"Не открыта таблица "_s + t + u": "_s + s.errorText());
        }
        s.select(u"Продано"_s);
    }

    m_edit = new QPlainTextEdit(this);
    m_edit->setObjectName(u"Edit_SQL_запрос"_s);
    // Stays read-only until create() has worked out the operator's rights.
    m_edit->setReadOnly(true);
    m_edit->setFocusPolicy(Qt::ClickFocus);
    m_edit->setTabChangesFocus(true);
    // Before the layout sees the change.
    connect(m_edit->document(), &QTextDocument::contentsChange, m_edit,
        [edit = m_edit](int, int, int) { fitWrap(edit); });
    m_labelWhere = new QLabel(kCaptionOld, this);
    m_labelWhere->setObjectName(u"Label_WHERE"_s);
    m_labelWhere->setProperty("Caption_old", kCaptionOld);
    m_labelWhere->setToolTip(
        u"Выражение WHERE для получения набора записей, отвечающих выбранным опциям"_s);
    m_labelWhere->setWordWrap(true);
    m_labelWhere->hide();
    m_labelContainers = new QLabel(u"Label_Контейнеры"_s, this);
    m_labelContainers->setObjectName(u"Label_Контейнеры"_s);
    // Hidden, this label serves create() as a ruler: its x and y place the first panel and its
    // height is the gap between panels.
    m_labelContainers->setGeometry(kLeft, kTop, 120, kGap);
    m_labelContainers->hide();

    // command is copied into the click handler, which outlives this call. The order of the calls
    // is the order in the row, as placeBottom() walks m_buttons from left to right.
    auto button = [this](const QString &name, const QString &caption, const QString &tip,
                      const QString &command) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setToolTip(tip);
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, command] { Действие(command); });
        m_buttons.push_back(b);
        return b;
    };
    m_browse = button(u"Command_Browse"_s, u"Просмотр"_s,
        u"Посмотреть выборку (SELECT * FROM Продано)"_s, u"Browse"_s);
    button(u"Command_Отчет"_s, u"Отчет"_s, u"Отчет для распечатки"_s, u"Report"_s);
    button(u"Command_Удалить"_s, u"Удалить"_s, u"Удалить выборку (DELETE FROM Продано)"_s,
        u"Delete"_s);
    button(u"Command_UPDATE"_s, u"Изменить"_s, u"Изменить записи (UPDATE Продано)"_s, u"Update"_s);
    QPushButton *charts = button(u"Command_Charts"_s, u"Диагр."_s,
        u"Посмотреть Диаграмму по сотрудникам в Excel"_s, u"Charts"_s);
    charts->setDefault(true);
    выход()->setFocusPolicy(Qt::NoFocus);
    m_buttons.push_back(выход());
    resize(kLeft + kPanelWidth + 12 + kTextWidth + kLeft, kDesignHeight);
}

ZaprosyForm::~ZaprosyForm() = default;

// On false the caller must delete the form, along with any panels already added as its children.
bool ZaprosyForm::create(const QString &containers)
{
    FW_FRAME("Zaprosy.Init");
    // One query tool: the open one comes forward unchanged.
    if (auto *old = qobject_cast<ZaprosyForm *>(runtime::oEXIST({objectName()}).toQObject());
        old && old != this) {
        services::BEEPER(0.1);
        old->show();
        old->raise();
        old->activateWindow();
        return false;
    }
    if (!session().isOpen())
        return false;
    if (!containers.trimmed().isEmpty())
        m_containers = containers;

    int top = m_labelContainers->y();
    QStringList seen;
    for (const QString &item : m_containers.split(u',')) {
        const QString name = item.trimmed();
        if (seen.contains(name, Qt::CaseInsensitive)) {
            core::fail(u"Панель фильтра указана дважды: "_s + name);
            return false;
        }
        seen << name;
        FilterPanel *panel = makeFilterPanel(name, &session(), this);
        if (!panel) {
            core::fail(u"Нет панели фильтра "_s + name);
            return false;
        }
        if (!m_panels.empty()
            && ПолеСвязи(m_panels.back()->Таблица(), panel->Таблица()).isEmpty()) {
            delete panel;
            return false;
        }
        // The reset button needs no more room than its "x": the room goes to
        // the lists and the period's words.
        panel->resetButton()->setFixedWidth(28);
        for (PeriodButton *b : panel->findChildren<PeriodButton *>())
            b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->captionOld()) + 16);
        panel->move(m_labelContainers->x(), top);
        panel->resize(kPanelWidth, panel->sizeHint().height());
        panel->show();
        connect(panel, &FilterPanel::filterChanged, this, &ZaprosyForm::Изменено);
        m_panels.push_back(panel);
        // A panel 40 high at top 8 puts the next one at 8 + 40 + 6 = 54.
        top += panel->height() + m_labelContainers->height();
    }
    if (m_panels.empty())
        return false;
    // The panels share one width, the widest they need.
    int panelWidth = kPanelWidth;
    for (const FilterPanel *p : m_panels)
        panelWidth = std::max(panelWidth, p->minimumSizeHint().width());
    for (FilterPanel *p : m_panels)
        p->resize(panelWidth, p->height());
    m_textLeft = kLeft + panelWidth + 12;
    // The WHERE text gives up width first when the form would not fit the
    // screen.
    QScreen *display =
        runtime::screen() ? runtime::screen()->screen() : QGuiApplication::primaryScreen();
    const QRect room = display ? display->availableGeometry() : QRect();
    // With the text starting at 660, a screen 1000 wide leaves 320, held to 310; 900 leaves 220,
    // which is used; 800 leaves 120, raised to 200.
    int textWidth = kTextWidth;
    if (room.isValid())
        textWidth =
            std::clamp(room.width() - kFrame - m_textLeft - kLeft, kTextMinimum, kTextWidth);
    resize(m_textLeft + textWidth + kLeft, height());
    if (height() < top + kBottom)
        resize(width(), top + kBottom);

    // Sets m_last, which the title on the next line and the fixed size further down read.
    setКонтейнер_последний_ptr(m_panels.back());
    setWindowTitle(
        u"Запросы и отчеты из таблицы "_s + catalogueText(m_last->Таблица(), u"Caption"_s));
    // Stored under its name so that a later create() finds it; the refusals all lie above, so a
    // rejected form is not stored.
    runtime::oEXIST({objectName(), static_cast<QObject *>(this)});
    Изменено();

    // Rights: an administrator sees and edits the WHERE text, browses,
    // deletes and updates; everyone else reports and charts.
    const int type = int(core::vars().get(u"CASHIER_ТИПОПЕРА"_s).toDouble());
    m_admin = operatorHasRight(type, u'A');
    m_browse->setVisible(m_admin);
    // Found by the names the constructor gave the buttons, and used without a null test.
    findChild<QPushButton *>(u"Command_Удалить"_s)->setEnabled(m_admin);
    findChild<QPushButton *>(u"Command_UPDATE"_s)->setEnabled(m_admin);
    m_edit->setReadOnly(!m_admin);
    // Has to come before the fixed size, which reads where the button row now stands.
    placeBottom();
    if (!m_admin) {
        const FilterPanel *last = m_last;
        // Cuts the window off at 8 + 640 + 8 = 656, left of the text column at 660, so the WHERE
        // text lies outside it. The height is the last panel's lower edge, the gap of 6 and the 36
        // from the top of the buttons to the bottom.
        const int w = last->x() + last->width() + last->x();
        const int h =
            last->y() + last->height() + m_labelContainers->height() + (height() - m_browse->y());
        setFixedSize(w, h);
    }
    QPoint at = room.center() - rect().center();
    if (QWidget *s = runtime::screen(); s && s->isVisible())
        at = s->geometry().center() - rect().center();
    if (room.isValid()) {
        // Whole on the screen, its left and top edges first.
        at.setX(std::max(room.left(), std::min(at.x(), room.right() - kFrame - width())));
        at.setY(std::max(room.top(), std::min(at.y(), room.bottom() - kFrame - height())));
    }
    move(at);
    return true;
}

void ZaprosyForm::setКонтейнер_последний_ptr(FilterPanel *panel)
{
    m_last = panel;
    if (!panel) {
        m_labelWhere->hide();
        return;
    }
    const QString caption = catalogueText(panel->Таблица(), u"Caption"_s);
    // Works on a copy, so Caption_old keeps its placeholder for the next caption.
    m_labelWhere->setText(
        m_labelWhere->property("Caption_old").toString().replace(u"%Т%"_s, caption).left(250));
    m_labelWhere->show();
}

// Rebuilds the text from all panels, replacing whatever an administrator has typed into the box.
void ZaprosyForm::Изменено()
{
    std::vector<ChainPanel> chain;
    chain.reserve(m_panels.size());
    for (const FilterPanel *p : m_panels)
        chain.push_back({p->Значение_WHERE(), p->Уникальное_поле(), p->Алиас(), p->Таблица()});
    setSqlText(whereChain(chain));
}

// The text comes from the box, hand edits included. With the box empty the command stops at a
// notice and does not reach the action routine.
void ZaprosyForm::Действие(const QString &command)
{
    FW_FRAME("Zaprosy.Действие");
    const QString text = sqlText();
    if (text.isEmpty()) {
        core::showNotice(u"Данные для запроса не введены..."_s);
        services::BEEPER(0.1);
        return;
    }
    if (!m_last)
        return;
    Запросы_Собственно_Действие(session(), command, m_last->Таблица(), text);
}

QString ZaprosyForm::sqlText() const
{
    // The box breaks lines with \n; going through \n first keeps an existing \r\n from becoming
    // \r\r\n.
    return m_edit->toPlainText().replace(u"\r\n"_s, u"\n"_s).replace(u'\n', u"\r\n"_s);
}

void ZaprosyForm::setSqlText(const QString &text)
{
    m_edit->setPlainText(QString(text).replace(u"\r\n"_s, u"\n"_s));
}

void ZaprosyForm::onExit()
{
    // deleteLater() keeps the object alive until the event loop runs again, so the callers of this
    // method can finish.
    hide();
    deleteLater();
}

// Esc, which QDialog turns into reject(), takes the same way out as the button.
void ZaprosyForm::reject() { выход()->click(); }

void ZaprosyForm::resizeEvent(QResizeEvent *event)
{
    FormPrivateSession::resizeEvent(event);
    placeBottom();
}

void ZaprosyForm::placeBottom()
{
    // The button row keeps to the bottom; the WHERE text fills the right.
    const int buttonTop = height() - kBottom + 8;
    int x = kLeft;
    for (QPushButton *b : m_buttons) {
        b->setGeometry(x, buttonTop, kButtonWidth, kButtonHeight);
        x += kButtonWidth + 6;
    }
    const int textWidth = std::max(60, width() - m_textLeft - kLeft);
    // The label takes the lines its caption needs in that width.
    const int labelHeight = std::max(36, m_labelWhere->heightForWidth(textWidth));
    m_labelWhere->setGeometry(m_textLeft, kTop, textWidth, labelHeight);
    // The top at 8 + label + 4 and this height put the lower edge 8 above the buttons, unless the
    // minimum of 40 applies.
    m_edit->setGeometry(m_textLeft, kTop + labelHeight + 4, textWidth,
        std::max(40, buttonTop - kTop - labelHeight - 12));
}

// Null also when an open window was brought forward instead. Closing frees the returned form, so
// the caller does not delete it.
ZaprosyForm *Zaprosy(const QString &containers)
{
    FW_FRAME("Zaprosy");
    auto *form = new ZaprosyForm;
    if (!form->create(containers)) {
        delete form;
        return nullptr;
    }
    form->show();
    form->raise();
    form->activateWindow();
    return form;
}

void registerQueryForms()
{
    registerQueryFunctions();
    services::registerForm(u"Zaprosy"_s, [](const core::Args &args) -> std::optional<core::Value> {
        // A missing or non-text argument becomes empty text, with which create() keeps the panel
        // list the form already has.
        Zaprosy(args.value(0).isText() ? args[0].toString() : QString());
        return std::nullopt;
    });
}

} // namespace shop
