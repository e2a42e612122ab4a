/*
 * Opens the client table as the writable one, then stacks four inputs bound to its fields.
 */
#include "shop/forms/klienty.h"

using namespace Qt::StringLiterals;

namespace shop {

KlientyForm::KlientyForm(QWidget *parent)
    : FormWizStd(u"KLIENTY"_s, parent)
{
    openData({{u"Клиенты"_s, true, {}}, {u"Сотрудники"_s, false, {}}});
    addMemo(u"ФИО"_s, u"ФИО"_s, u"Фио:"_s);
    // The one optional input here; its text stops at 20 characters.
    addField(u"ТЕЛЕФОН"_s, u"Телефон"_s, u"Телефон:"_s, controls::RecordField::Kind::Text, true)
        ->setMaxLength(20);
    addMemo(u"ОРГАНИЗАЦИЯ"_s, u"Организация"_s, u"Организация:"_s);
    addMemo(u"АДРЕС"_s, u"Адрес"_s, u"Адрес:"_s);
}

} // namespace shop
