#pragma once

#include "shop/forms/formwizstd.h"

namespace shop {

// Kateg_t: the record form of a goods category (form object "Kategor").
class KategT : public FormWizStd
{
public:
    explicit KategT(QWidget *parent = nullptr);
};

} // namespace shop
