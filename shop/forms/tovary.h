#pragma once

#include "shop/forms/formwizstd.h"

namespace shop {

// Tovary: the record form of goods (form object "TOVARY"), with the lists
// of categories, countries and manufacturers.
class TovaryForm : public FormWizStd
{
public:
    explicit TovaryForm(QWidget *parent = nullptr);
};

} // namespace shop
