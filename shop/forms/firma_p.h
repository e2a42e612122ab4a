#pragma once

#include "shop/forms/firma_i.h"

namespace shop {

// Firma_p: the record form of a supplier (form object "FIRMA_P"), with the
// inputs of a manufacturer's form over Поставщик.
class FirmaP : public FirmaI
{
public:
    explicit FirmaP(QWidget *parent = nullptr);
};

} // namespace shop
