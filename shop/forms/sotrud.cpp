/*
 * Builds the employee record form and keeps its two password boxes in step. The hidden ПАРОЛЬ box
 * holds a numeric signature; the visible one takes typed text and is given no field name. Typing
 * runs passwordTyped(), which writes the signature, and a signature changed by code runs
 * showPassword(), which masks the visible box. The kStop property breaks that circle while
 * passwordTyped() is writing.
 */
#include "shop/forms/sotrud.h"

#include "controls/datebox.h"
#include "core/notice.h"
#include "services/beeper.h"
#include "shop/login.h"
#include "shop/privatesession.h"

using namespace Qt::StringLiterals;

namespace shop {

namespace {
const char kStop[] = "Стоп";
} // namespace

SotrudForm::SotrudForm(QWidget *parent)
    : FormWizStd(u"SOTRUD"_s, parent)
{
    using Kind = controls::RecordField::Kind;
    Init_Level = u"A"_s;
    openData({{u"Сотрудники"_s, true, {}}});
    addMemo(u"ФИО"_s, u"ФИО"_s, u"Фио:"_s);
    addMemo(u"ДОЛЖНОСТЬ"_s, u"Должность"_s, u"Должность:"_s);
    addField(u"ОКЛАД"_s, u"Оклад"_s, u"Оклад:"_s, Kind::Number)->setDecimals(2);
    addField(u"ТЕЛЕФОН"_s, u"Телефон"_s, u"Телефон:"_s, Kind::Text, true)->setMaxLength(20);
    addDate(u"ДАТАПРИЁМА"_s, u"ДатаПриёма"_s, u"Дата приёма:"_s);
    addDate(u"ДАТАРОЖДЕНИЕ"_s, u"ДатаРождение"_s, u"Дата рождения"_s);
    addField(u"СЕРИЯПАСПОРТА"_s, u"СерияПаспорта"_s, u"Серияпаспорта:"_s, Kind::Text)
        ->setMaxLength(15);
    addField(u"НОМЕРПАСПОРТА"_s, u"НомерПаспорта"_s, u"Номерпаспорта:"_s, Kind::Text);
    addField(u"ИНН"_s, u"ИНН"_s, u"Инн:"_s, Kind::Text)->setMaxLength(11);
    addDate(u"ДАТАУВОЛЬНЕНИЯ"_s, u"ДатаУвольн"_s, u"Дата увольнения:"_s, true);

    // Hidden, read-only and without focus: the signature changes through code and not by typing,
    // which is why its handler sits on CodeChange.
    m_signature = addField(u"ПАРОЛЬ"_s, u"Пароль"_s, u"Пароль:"_s, Kind::Number, true);
    m_signature->setDigitGroups(12);
    m_signature->setReadOnly(true);
    m_signature->setFocusPolicy(Qt::NoFocus);
    m_signature->hide();
    labelOf(u"ПАРОЛЬ"_s)->hide();

    m_password = addField(u"Text_Пароль"_s, {}, u"Пароль:"_s, Kind::Text, true);
    m_password->setMaxLength(20);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setStyleSheet(u"lineedit-password-character: 42"_s);
    m_password->setSelectOnClick(true);
    m_password->setProperty(kStop, false);
    labelOf(u"Text_Пароль"_s)->setToolTip(u"Пароль доступа в программу"_s);

    auto *types = new OperatorTypeList(this);
    types->setObjectName(u"Типопера"_s);
    addInput(types, types, u"типопера"_s, u"ТипОпера"_s, u"Ур. доступа"_s, true);
    labelOf(u"Типопера"_s)
        ->setToolTip(
            u"Уровень доступа в программу (Del,Space - убрать любой доступ в программу)"_s);

    m_signature->setHandler(controls::Role::CodeChange, [this] { showPassword(); });
    m_password->setHandler(controls::Role::UserChange, [this] { passwordTyped(); });
    // Sets the mask for the value present now, before either handler has run.
    showPassword();
}

// A nonzero signature shows ten X, zero shows nothing. The same text goes into m_lastTyped, so a
// refused character brings back the mask and not an older entry.
void SotrudForm::showPassword()
{
    if (m_password->property(kStop).toBool())
        return;
    const QString shown = m_signature->value().toDouble() != 0 ? u"XXXXXXXXXX"_s : QString();
    m_password->storeValue(shown);
    m_lastTyped = shown;
}

void SotrudForm::passwordTyped()
{
    const QString typed = m_password->text();
    if (const QChar bad = unsignableChar(typed); !bad.isNull()) {
        // Such a character would sign like any other one outside the code
        // page: the password is refused and the box goes back.
        m_password->QLineEdit::setText(m_lastTyped);
        m_password->storeValue(m_lastTyped.trimmed());
        core::showNotice(unsignableCharRefusal(bad));
        services::BEEPER(3);
        return;
    }
    m_lastTyped = typed;
    const double signature = passwordSignature(typed);
    if (signature != m_signature->value().toDouble()) {
        // setValue() below leads to showPassword(), which would replace the half-typed text with
        // ten X; the flag makes it return early. The former flag value is put back, not plain
        // false, so a nested call does not clear its caller's flag.
        const bool stop = m_password->property(kStop).toBool();
        m_password->setProperty(kStop, true);
        m_signature->setValue(signature);
        m_password->setProperty(kStop, stop);
    }
}

} // namespace shop
