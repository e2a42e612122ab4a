#pragma once

#include "shop/forms/formwizstd.h"

namespace shop {

class OperatorTypeList;

// Sotrud: the record form of an employee (form object "SOTRUD"), for
// administrators only. The password box signs what is typed into ПАРОЛЬ;
// the password itself is never stored or shown.
class SotrudForm : public FormWizStd
{
public:
    explicit SotrudForm(QWidget *parent = nullptr);

    controls::RecordField *пароль() const { return m_signature; }
    controls::RecordField *textПароль() const { return m_password; }

    // The password box after ПАРОЛЬ changed: ten X for a stored signature,
    // empty for none (unless the box itself is writing).
    void showPassword();

private:
    void passwordTyped();

    controls::RecordField *m_signature = nullptr;
    controls::RecordField *m_password = nullptr;
    QString m_lastTyped;
};

} // namespace shop
