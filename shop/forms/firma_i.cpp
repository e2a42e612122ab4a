/*
 * Opens the given table for writing and adds the firm inputs to the base form; the protected
 * constructor takes name and table so that a derived form can reuse them.
 */
#include "shop/forms/firma_i.h"

using namespace Qt::StringLiterals;

namespace shop {

FirmaI::FirmaI(QWidget *parent)
    : FirmaI(u"FIRMA_I"_s, u"Фирма"_s, parent)
{
}

FirmaI::FirmaI(const QString &objectName, const QString &table, QWidget *parent)
    : FormWizStd(objectName, parent)
{
    using Kind = controls::RecordField::Kind;
    // Before the inputs, because addInput binds a field only if its table is already open.
    openData({{table, true, {}}, {u"Сотрудники"_s, false, {}}});
    addMemo(u"НАЗВАНИЕ"_s, u"Название"_s, u"Название:"_s);
    addMemo(u"АДРЕС"_s, u"Адрес"_s, u"Адрес:"_s);
    addField(u"ТЕЛЕФОН"_s, u"Телефон"_s, u"Телефон:"_s, Kind::Text)->setMaxLength(20);
    addField(u"ФАКС"_s, u"Факс"_s, u"Факс:"_s, Kind::Text)->setMaxLength(20);
    addField(u"ПОЧТИНДЕКС"_s, u"ПочтИндекс"_s, u"Почт. индекс:"_s, Kind::Number)->setDigitsOnly(6);
    addField(u"РАСЧЁТНСЧЁТ"_s, u"РасчётнСчёт"_s, u"Расчётн. счёт:"_s, Kind::Text)->setMaxLength(20);
}

} // namespace shop
