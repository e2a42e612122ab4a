#pragma once

#include "core/args.h"
#include "shop/filters.h"
#include "shop/privatesession.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <vector>

class QLabel;
class QPlainTextEdit;

namespace shop {

// One panel of a WHERE chain, top to bottom: its condition, key field,
// alias and table.
struct ChainPanel {
    QString where; // Значение_WHERE
    QString keyField; // Уникальное_поле
    QString alias; // Алиас
    QString table; // Таблица
};

// ПолеСвязи: the field of the right-hand (child) table that holds the key of
// the left-hand table: the catalogue's "2UnField" of the pair. A pair the
// catalogue does not hold raises its error.
QString ПолеСвязи(const QString &table, const QString &rightTable);

// The WHERE chain over the target table (the last panel), with a CR LF
// before every "(SELECT " and every " WHERE "; empty while no panel holds a
// condition.
QString whereChain(const std::vector<ChainPanel> &panels);

// The query tool Zaprosy: filter panels stacked along a parent–child road of
// the catalogue, the WHERE chain they give over the last panel's table, and
// the actions on the rows it selects. Modeless and single: it is registered
// in the object store under "ZAPROSY".
class ZaprosyForm : public FormPrivateSession
{
    Q_OBJECT
public:
    // Use Zaprosy() to open one: the creation may refuse.
    explicit ZaprosyForm(QWidget *parent = nullptr);
    ~ZaprosyForm() override;

    // The creation with the comma list of panel classes (empty: the default
    // set); false refuses (a wrong set raised its error, or the tool is open
    // already).
    bool create(const QString &containers = {});

    QString Контейнеры() const { return m_containers; }
    FilterPanel *Контейнер_последний_ptr() const { return m_last; }
    void setКонтейнер_последний_ptr(FilterPanel *panel);
    const std::vector<FilterPanel *> &panels() const { return m_panels; }

    // Rebuilds the WHERE chain into Edit_SQL_запрос (bound to every panel).
    void Изменено();
    // Runs one action ("Browse", "Report", "Delete", "Update", "Charts").
    void Действие(const QString &command);

    // The text of Edit_SQL_запрос with its line breaks as CR LF.
    QString sqlText() const;
    void setSqlText(const QString &text);
    QPlainTextEdit *editSql() const { return m_edit; }
    QLabel *labelWhere() const { return m_labelWhere; }

protected:
    void onExit() override;
    void reject() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeBottom();

    QString m_containers = QStringLiteral("Фильтр_продажа,Фильтр_продано");
    QPointer<FilterPanel> m_last;
    std::vector<FilterPanel *> m_panels;
    QPlainTextEdit *m_edit = nullptr;
    QLabel *m_labelWhere = nullptr;
    QLabel *m_labelContainers = nullptr;
    std::vector<QPushButton *> m_buttons;
    QPushButton *m_browse = nullptr;
    bool m_admin = false;
    int m_textLeft = 660; // where the WHERE text and its label begin
};

// Opens the query tool with the panel classes, or brings the open one
// forward (with the refusal signal); the new tool, or null.
ZaprosyForm *Zaprosy(const QString &containers = {});

// Makes Zaprosy known to RUNFORM by name and the query routines to the
// expression language.
void registerQueryForms();

} // namespace shop
