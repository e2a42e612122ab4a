#include "shop/filters.h"

#include "core/dates.h"
#include "core/literal.h"
#include "core/periods.h"
#include "engine/session.h"
#include "services/inpdate.h"
#include "shop/catalogue.h"

#include <QLabel>

using namespace Qt::StringLiterals;

namespace shop {

namespace {

QString fieldOf(const QString &tag, const QString &name)
{
    return tag.trimmed() == u"*"_s ? name : tag.trimmed();
}

QString dateLiteral(const QDate &d)
{
    return u"CTOD('"_s + d.toString(u"dd.MM.yyyy"_s) + u"')"_s;
}

} // namespace

QString conditionLiteral(const QString &text)
{
    return core::VALTOTIP(text, u"S"_s).toString();
}

PeriodButton::PeriodButton(const QString &name, QWidget *parent) : QPushButton(parent)
{
    setObjectName(name);
    setText(u"... период не задан ..."_s);
    m_captionOld = text();
    connect(this, &QPushButton::clicked, this, [this] { choose(false); });
}

void PeriodButton::choose(bool reset)
{
    const QString answer = reset ? services::periodText(QDate(), QDate())
                                 : services::InpDate({m_dates, u"Период: "_s + comment});
    if (answer.isEmpty() || answer == m_dates)
        return;
    m_dates = answer;
    const QStringList words = answer.split(u',');
    const QDate a = core::VALTOTIP(words.value(0).trimmed(), u"D"_s).toDate();
    const QDate b = core::VALTOTIP(words.value(1).trimmed(), u"D"_s).toDate();
    const QString field = fieldOf(tag, objectName());
    if (a.isValid() && b.isValid()) {
        setText(core::DTOCday(a, b));
        m_where = a == b ? field + u'=' + dateLiteral(a)
                         : field + u">="_s + dateLiteral(a) + u" AND "_s + field + u"<="_s + dateLiteral(b);
    } else {
        setText(m_captionOld);
        m_where.clear();
        m_dates.clear();
    }
    m_a = a;
    m_b = b;
    if (Изменено)
        Изменено();
}

FilterPanel::FilterPanel(const QString &name, const QString &table, QWidget *parent)
    : QFrame(parent), m_table(table)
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

void FilterPanel::addValueMember(const QString &name, const QString &tag, std::function<core::Value()> value,
                                 std::function<void(const core::Value &)> setValue)
{
    m_members.push_back({name, tag, nullptr, std::move(value), std::move(setValue)});
}

void FilterPanel::addPeriodMember(PeriodButton *button)
{
    button->Изменено = [this] { Изменено_IC(); };
    m_members.push_back({button->objectName(), button->tag, button, {}, {}});
}

void FilterPanel::Изменено_IC(bool reset)
{
    engine::Session &session = engine::currentSession();
    const int area = session.selected();
    QStringList parts;
    for (const Member &m : m_members) {
        const QString tag = m.period ? m.period->tag : m.tag;
        if (tag.trimmed().isEmpty())
            continue;
        const QString field = fieldOf(tag, m.name);
        if (m.period) {
            if (reset)
                m.period->Сброс();
            else if (!m.period->Выражение_WHERE().isEmpty())
                parts << m.period->Выражение_WHERE();
            continue;
        }
        if (!m.value)
            continue;
        const core::Value v = m.value();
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
    m_where = parts.join(u" AND "_s);
    emit filterChanged();
    session.select(area);
}

} // namespace shop
