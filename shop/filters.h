#pragma once

#include "core/value.h"

#include <QDate>
#include <QFrame>
#include <QPushButton>
#include <QString>

#include <functional>
#include <vector>

class QLabel;

namespace engine {
class Session;
}

namespace shop {

// A text value as one literal of a condition that no value can end early.
QString conditionLiteral(const QString &text);

// The period button (фильтр_период_button): chooses a date period for one
// date field and keeps its condition.
class PeriodButton : public QPushButton
{
    Q_OBJECT
public:
    explicit PeriodButton(const QString &name, QWidget *parent = nullptr);

    QString Даты() const { return m_dates; }
    QDate Дата1() const { return m_a; }
    QDate Дата2() const { return m_b; }
    QString Выражение_WHERE() const { return m_where; }
    QString captionOld() const { return m_captionOld; }
    // The period's name for the dialog's caption (the comment) and the field
    // ("*": the button's own name).
    QString comment;
    QString tag = QStringLiteral("*");

    // The click: without reset asks for a period; with reset clears it.
    void choose(bool reset = false);
    void Сброс() { choose(true); }
    // The hook Изменено: run after every change.
    std::function<void()> Изменено;

private:
    QString m_dates;
    QDate m_a, m_b;
    QString m_where;
    QString m_captionOld;
};

// The filter panel (фильтр): builds the condition of one table from its
// members and tells its owner of every change.
class FilterPanel : public QFrame
{
    Q_OBJECT
public:
    // Reads Алиас, Уникальное_поле and the caption from the catalogue; an
    // unknown table raises the catalogue's error.
    FilterPanel(const QString &name, const QString &table, QWidget *parent = nullptr);

    QString Таблица() const { return m_table; }
    QString Алиас() const { return m_alias; }
    QString Уникальное_поле() const { return m_keyField; }
    QString Значение_WHERE() const { return m_where; }
    QLabel *captionLabel() const { return m_caption; }
    QPushButton *resetButton() const { return m_reset; }

    // A value member: its value is read and reset through the two functions.
    void addValueMember(const QString &name, const QString &tag, std::function<core::Value()> value,
        std::function<void(const core::Value &)> setValue);
    // A condition member; the panel rebuilds when its period changes.
    void addPeriodMember(PeriodButton *button);

    // Rebuilds the condition, or with reset clears every member first; then
    // tells the owner.
    void Изменено_IC(bool reset = false);

signals:
    void filterChanged(); // фильтр_изменен: the owner binds its handler here

private:
    struct Member {
        QString name;
        QString tag;
        PeriodButton *period = nullptr;
        std::function<core::Value()> value;
        std::function<void(const core::Value &)> setValue;
    };

    QString m_table, m_alias, m_keyField, m_where;
    QLabel *m_caption = nullptr;
    QPushButton *m_reset = nullptr;
    std::vector<Member> m_members;
};

// The five filter panels of the query tool by class name ("фильтр_товары",
// "фильтр_продано", "фильтр_поставка", "фильтр_закупка", "фильтр_продажа";
// case-blind), their key lists reading the given workspace; null for
// another name.
FilterPanel *makeFilterPanel(
    const QString &className, engine::Session *session = nullptr, QWidget *parent = nullptr);

} // namespace shop
