/*
 * The FirmaI constructor does all the work, given another table.
 */
#include "shop/forms/firma_p.h"

using namespace Qt::StringLiterals;

namespace shop {

FirmaP::FirmaP(QWidget *parent)
    : FirmaI(u"FIRMA_P"_s, u"Поставщик"_s, parent)
{
}

} // namespace shop
