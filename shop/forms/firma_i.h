#pragma once

#include "shop/forms/formwizstd.h"

namespace shop {

// Firma_i: the record form of a manufacturer (form object "FIRMA_I").
class FirmaI : public FormWizStd
{
public:
    explicit FirmaI(QWidget *parent = nullptr);

protected:
    // A firm's form over its table: the suppliers' form has the same inputs.
    FirmaI(const QString &objectName, const QString &table, QWidget *parent);
};

} // namespace shop
