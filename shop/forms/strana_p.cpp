/*
 * Sets up the country record form: two tables opened, one memo for the name.
 */
#include "shop/forms/strana_p.h"

using namespace Qt::StringLiterals;

namespace shop {

StranaP::StranaP(QWidget *parent)
    : FormWizStd(u"Strana"_s, parent)
{
    openData({{u"Страна"_s, true, {}}, {u"Сотрудники"_s, false, {}}});
    addMemo(u"СТРАНА"_s, u"Страна"_s, u"Страна:"_s);
}

} // namespace shop
