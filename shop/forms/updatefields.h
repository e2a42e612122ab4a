#pragma once

#include "core/value.h"
#include "shop/privatesession.h"

#include <QString>

#include <array>

class QLineEdit;

namespace controls {
class comboboxall;
}

namespace shop {

// The field-update dialog UpdateFields: up to three fields of a target line
// table (Продано or Поставка) and their new values; its result (the form's
// tag) is the update list "Field=literal, ...". The key field and the audit
// fields are never offered.
class UpdateFieldsForm : public FormPrivateSession
{
    Q_OBJECT
public:
    explicit UpdateFieldsForm(QWidget *parent = nullptr);

    // Opening with the target alias; false (with the catalogue's error
    // raised) when the alias is none of the dialog's tables.
    bool open(const QString &alias);

    int Таблица() const { return m_table; }
    QString Алиас() const { return m_alias; }
    core::PlainRef ScatterПолей() const { return m_scatter; }
    core::ArrayRef МассивПолей() const { return m_fields; }
    controls::comboboxall *combo(int i) const { return m_combos.at(std::size_t(i)); }
    QLineEdit *box(int i) const { return m_boxes.at(std::size_t(i)); }
    QPushButton *ok() const { return m_ok; }

private:
    void fieldChosen(int i);
    void okClicked();

    int m_table = 0;
    QString m_alias;
    core::PlainRef m_scatter;
    core::ArrayRef m_fields;
    std::array<controls::comboboxall *, 3> m_combos {};
    std::array<QLineEdit *, 3> m_boxes {};
    QPushButton *m_ok = nullptr;
};

// Opens the dialog modally on the alias; the update list, or empty text when
// the user leaves without OK.
QString UpdateFields(const QString &alias);

} // namespace shop
