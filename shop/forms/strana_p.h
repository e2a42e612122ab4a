#pragma once

#include "shop/forms/formwizstd.h"

namespace shop {

// Strana_p: the record form of a producer country (form object "Strana").
class StranaP : public FormWizStd
{
public:
    explicit StranaP(QWidget *parent = nullptr);
};

} // namespace shop
