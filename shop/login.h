#pragma once

#include "core/value.h"
#include "shop/lookups.h"
#include "shop/privatesession.h"

class QLineEdit;
class QPushButton;

namespace shop {

// The bootstrap operator: every field of Сотрудники empty except the key
// 999999, the name "SYSTEM OPERATOR" and the type 3. Never stored as a row.
inline constexpr int kBootstrapKey = 999999;
core::Value bootstrapOperator();

// The log-in form Opera_PWRD (form object "Password").
class Password : public FormPrivateSession
{
    Q_OBJECT
public:
    // Opens the database read-only in its own workspace.
    explicit Password(QWidget *parent = nullptr);

    // The chosen employee's record object, or null.
    const core::Value &RetValue() const { return m_result; }
    // Whether any employee has a type above 0, whatever that type is; only
    // when none has is the bootstrap operator given.
    bool operatorExists() const { return m_operatorExists; }

    // The operator list: a кодопера over "Сотрудники., ОператорПрограммы(1)".
    кодопера *list() const { return m_list; }
    QLineEdit *passwordBox() const { return m_password; }
    QPushButton *okButton() const { return m_ok; }

    // O'K: checks the chosen employee's password.
    void accept() override;

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void activated();
    void finish();

    кодопера *m_list = nullptr;
    QLineEdit *m_password = nullptr;
    QPushButton *m_ok = nullptr;
    core::Value m_result;
    bool m_operatorExists = false;
    bool m_activated = false;
};

// The password signature stored for a typed password: the text trimmed and
// upper-cased, signed by iSYS2007; 0 for an empty text.
double passwordSignature(const QString &typed);

// The character of a password that its signature cannot tell from others
// (it signs every character outside the code page alike, as typed or
// upper-cased), or a null QChar; and the message that refuses it.
QChar unsignableChar(const QString &password);
QString unsignableCharRefusal(QChar ch);

// An operator type that may log in: a whole number from 1 to the number of
// types (ТипОпера()).
bool isOperatorType(const core::Value &type);

// Runs the log-in form modally; the operator's record object, or null.
core::Value Opera_PWRD();

} // namespace shop
