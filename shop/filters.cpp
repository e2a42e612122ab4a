/*
 * Builds the WHERE text of one table from the filter inputs the user fills in. A period button
 * keeps its own condition and runs a hook when it changes; a key list is read on demand through a
 * function. Both lead to Изменено_IC, which rebuilds the panel's condition from scratch, joins the
 * parts with AND and then emits filterChanged, so the owner can read Значение_WHERE in its
 * handler. makeFilterPanel assembles the panels from a static table of definitions, where a
 * member's name is also its field name.
 */
#include "shop/filters.h"

#include "core/dates.h"
#include "core/literal.h"
#include "core/periods.h"
#include "engine/session.h"
#include "services/inpdate.h"
#include "shop/catalogue.h"
#include "shop/lookups.h"

#include <QHBoxLayout>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace shop {

namespace {

// The tag * stands for the member's own name, any other tag is the field name itself: * on a
// member Дата gives Дата. An empty tag would give an empty field name, so Изменено_IC skips such
// members before it calls this.
QString fieldOf(const QString &tag, const QString &name)
{
    return tag.trimmed() == u"*"_s ? name : tag.trimmed();
}

// 5 March 2024 becomes CTOD('05.03.2024'). An invalid date would give an empty literal, so choose
// checks both dates first.
QString dateLiteral(const QDate &d) { return u"CTOD('"_s + d.toString(u"dd.MM.yyyy"_s) + u"')"_s; }

} // namespace

QString conditionLiteral(const QString &text) { return core::VALTOTIP(text, u"S"_s).toString(); }

PeriodButton::PeriodButton(const QString &name, QWidget *parent)
    : QPushButton(parent)
{
    setObjectName(name);
    setText(u"... период не задан ..."_s);
    // Kept because choose overwrites the text with the period and needs the first caption back
    // when the period is cleared.
    m_captionOld = text();
    connect(this, &QPushButton::clicked, this, [this] { choose(false); });
}

void PeriodButton::choose(bool reset)
{
    // A reset takes the same path as an answer from the dialog, with the text of two null dates in
    // place of the user's choice. An empty or unchanged answer leaves the state alone and does not
    // run the hook.
    const QString answer = reset ? services::periodText(QDate(), QDate())
                                 : services::InpDate({m_dates, u"Период: "_s + comment});
    if (answer.isEmpty() || answer == m_dates)
        return;
    m_dates = answer;
    const QStringList words = answer.split(u',');
    // value() yields an empty string when the answer has no such part, so a text without a comma
    // does not read past the list.
    const QDate a = core::VALTOTIP(words.value(0).trimmed(), u"D"_s).toDate();
    const QDate b = core::VALTOTIP(words.value(1).trimmed(), u"D"_s).toDate();
    const QString field = fieldOf(tag, objectName());
    // Only a pair of two valid dates makes a condition; with one of them missing the button
    // returns to its unset state.
    if (a.isValid() && b.isValid()) {
        setText(core::DTOCday(a, b));
        // For the field Дата, 1 to 31 March 2024 gives Дата>=CTOD('01.03.2024') AND
        // Дата<=CTOD('31.03.2024'), both ends included; 1 March twice gives
        // Дата=CTOD('01.03.2024').
        m_where = a == b
            ? field + u'=' + dateLiteral(a)
            : field + u">="_s + dateLiteral(a) + u" AND "_s + field + u"<="_s + dateLiteral(b);
    } else {
        setText(m_captionOld);
        m_where.clear();
        m_dates.clear();
    }
    m_a = a;
    m_b = b;
    // Last, because the panel's hook reads Выражение_WHERE back from this button at once.
    if (Изменено)
        Изменено();
}

FilterPanel::FilterPanel(const QString &name, const QString &table, QWidget *parent)
    : QFrame(parent)
    , m_table(table)
{
    setObjectName(name);
    m_caption = new QLabel(this);
    m_caption->setObjectName(u"Label_Caption"_s);
    m_reset = new QPushButton(u"x"_s, this);
    m_reset->setObjectName(u"Command_Сброс"_s);
    m_reset->setFocusPolicy(Qt::NoFocus);
    m_reset->setToolTip(u"Сброс (очистка всех полей контейнера)"_s);
    connect(m_reset, &QPushButton::clicked, this, [this] { Изменено_IC(true); });
    m_alias = catalogueText(table, u"Alias"_s);
    m_keyField = catalogueText(table, u"UnField"_s);
    m_caption->setText(catalogueText(table, u"Caption"_s));
}

// Adding a member does not rebuild the condition or watch the input: the caller has to call
// Изменено_IC when the value changes. A member without setValue keeps its value on a reset.
void FilterPanel::addValueMember(const QString &name, const QString &tag,
    std::function<core::Value()> value, std::function<void(const core::Value &)> setValue)
{
    m_members.push_back({name, tag, nullptr, std::move(value), std::move(setValue)});
}

// Takes over the button's hook, replacing one set before. The panel keeps a bare pointer, so the
// button must live as long as the panel uses it.
void FilterPanel::addPeriodMember(PeriodButton *button)
{
    button->Изменено = [this] { Изменено_IC(); };
    m_members.push_back({button->objectName(), button->tag, button, {}, {}});
}

void FilterPanel::Изменено_IC(bool reset)
{
    engine::Session &session = engine::currentSession();
    // The work area selected on entry is put back after the signal, so a selection made by the
    // members or by the owner's handler does not outlast the call.
    const int area = session.selected();
    QStringList parts;
    for (const Member &m : m_members) {
        const QString tag = m.period ? m.period->tag : m.tag;
        if (tag.trimmed().isEmpty())
            continue;
        const QString field = fieldOf(tag, m.name);
        if (m.period) {
            // Clearing a period can run its hook and so a nested rebuild, in which members not yet
            // cleared still count. The outer call then ends with no parts and leaves the condition
            // empty.
            if (reset)
                m.period->Сброс();
            else if (!m.period->Выражение_WHERE().isEmpty())
                parts << m.period->Выражение_WHERE();
            continue;
        }
        if (!m.value)
            continue;
        const core::Value v = m.value();
        // An empty input sets no limit on its field, and on a reset there is nothing to clear.
        if (v.isNull() || v.isEmpty())
            continue;
        if (reset) {
            if (m.setValue)
                m.setValue(core::EMPTYVAL(v));
            continue;
        }
        if (v.isText())
            parts << field + u'=' + conditionLiteral(v.toString().trimmed());
        else if (v.isDate())
            parts << field + u'=' + dateLiteral(v.toDate());
        else
            parts << field + u'=' + core::VALTOTIP(v, u"C"_s).toString();
    }
    // Two filled members give first AND second, a single one stands alone, and none gives an empty
    // condition.
    m_where = parts.join(u" AND "_s);
    emit filterChanged();
    session.select(area);
}

namespace {

struct MemberDef {
    QString name;
    QString kind; // a key-list class, or "period"
    QString comment; // the period's name
    QString label; // the label beside it
};

struct PanelDef {
    QString className;
    QString table;
    std::vector<MemberDef> members;
};

// Built on the first call and unchanged afterwards, so makeFilterPanel may hold a pointer into it.
// The order of members is their order from left to right.
const std::vector<PanelDef> &panelDefs()
{
    static const std::vector<PanelDef> defs = {
        {u"фильтр_товары"_s, u"товары"_s,
            {{u"Кодкатегор"_s, u"кодкатегор"_s, {}, u"Катег."_s},
                {u"Кодфирмы"_s, u"кодфирмы"_s, {}, u"Фирма"_s},
                {u"Кодстраны"_s, u"кодстраны"_s, {}, u"Страна"_s},
                {u"ДатаИзг"_s, u"period"_s, u"Дата изг."_s, u"Дата изг."_s}}},
        {u"фильтр_продано"_s, u"Продано"_s,
            {{u"Кодпродажи"_s, u"кодпродажи"_s, {}, u"Продажа"_s},
                {u"Кодтовара"_s, u"кодтовара"_s, {}, u"Товар"_s}}},
        {u"фильтр_поставка"_s, u"Поставка"_s, {{u"Кодтовара"_s, u"кодтовара"_s, {}, u"Товар"_s}}},
        {u"фильтр_закупка"_s, u"Закупка"_s,
            {{u"КОДСОТРУДН"_s, u"кодсотрудн"_s, {}, u"Сотрудник"_s},
                {u"Дата"_s, u"period"_s, u"Дата закупки"_s, u"Д. закупки"_s},
                {u"Кодпоставщ"_s, u"кодпоставщ"_s, {}, u"Поставщик"_s}}},
        {u"фильтр_продажа"_s, u"Продажа"_s,
            {{u"КОДСОТРУДН"_s, u"кодсотрудн"_s, {}, u"Сотрудник"_s},
                {u"КОДКЛИЕНТА"_s, u"кодклиента"_s, {}, u"Клиент"_s},
                {u"Дата"_s, u"period"_s, u"Дата накладной"_s, u"Д. накладн."_s}}},
    };
    return defs;
}

// Kinds are compared exactly, and one that matches no test ends as кодклиента: a new kind needs
// its own branch above the last line.
KeyList *makeKeyList(const QString &kind, QWidget *parent, engine::Session *session)
{
    if (kind == u"кодкатегор"_s)
        return new кодкатегор(parent, session);
    if (kind == u"кодфирмы"_s)
        return new кодфирмы(parent, session);
    if (kind == u"кодстраны"_s)
        return new кодстраны(parent, session);
    if (kind == u"кодпродажи"_s)
        return new кодпродажи(parent, session);
    if (kind == u"кодтовара"_s)
        return new кодтовара(parent, session);
    if (kind == u"кодсотрудн"_s)
        return new кодсотрудн(parent, session);
    if (kind == u"кодпоставщ"_s)
        return new кодпоставщ(parent, session);
    return new кодклиента(parent, session);
}

} // namespace

FilterPanel *makeFilterPanel(const QString &className, engine::Session *session, QWidget *parent)
{
    const PanelDef *def = nullptr;
    for (const PanelDef &d : panelDefs()) {
        if (d.className.compare(className.trimmed(), Qt::CaseInsensitive) == 0)
            def = &d;
    }
    // An unknown name returns before any widget is made.
    if (!def)
        return nullptr;
    auto *panel = new FilterPanel(def->className, def->table, parent);
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(2, 2, 2, 2);
    row->addWidget(panel->captionLabel());
    for (const MemberDef &m : def->members) {
        row->addWidget(new QLabel(m.label, panel));
        if (m.kind == u"period"_s) {
            auto *button = new PeriodButton(m.name, panel);
            button->comment = m.comment;
            panel->addPeriodMember(button);
            row->addWidget(button);
            continue;
        }
        KeyList *list = makeKeyList(m.kind, panel, session);
        list->setObjectName(m.name);
        // The longest display text would set the panel's width (a sale's
        // text runs to a hundred characters and more): the lists share the
        // panel's room, and the open list shows its rows whole.
        list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        list->setMinimumContentsLength(12);
        // The functions hold the bare list pointer; that works because list and panel share one
        // lifetime, the list being the panel's child. The tag * makes the member's name the field.
        panel->addValueMember(
            m.name, u"*"_s, [list] { return list->value(); },
            [list](const core::Value &v) { list->setValue(v); });
        QObject::connect(
            list, &controls::comboboxspace::userChanged, panel, [panel] { panel->Изменено_IC(); });
        row->addWidget(list, 1);
    }
    row->addWidget(panel->resetButton());
    return panel;
}

} // namespace shop
