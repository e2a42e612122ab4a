#pragma once

#include "shop/forms/formwizstd.h"

namespace shop {

// Klienty: the record form of a client (form object "KLIENTY").
class KlientyForm : public FormWizStd
{
public:
    explicit KlientyForm(QWidget *parent = nullptr);
};

} // namespace shop
