/*
 * Opens the tables, the writable one first, then binds one required name input to it.
 */
#include "shop/forms/kateg_t.h"

using namespace Qt::StringLiterals;

namespace shop {

KategT::KategT(QWidget *parent)
    : FormWizStd(u"Kategor"_s, parent)
{
    openData({{u"Категория"_s, true, {}}, {u"Сотрудники"_s, false, {}}});
    addMemo(u"НАЗВАНИЕ"_s, u"Название"_s, u"Название:"_s);
}

} // namespace shop
