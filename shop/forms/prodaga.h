#pragma once

#include "shop/forms/documentform.h"

namespace shop {

// Prodaga: the sale form (form object PRODAGA): the sale header with its
// employee, client and date, and its lines in the grid.
class Prodaga : public DocumentForm
{
    Q_OBJECT
public:
    explicit Prodaga(QWidget *parent = nullptr);
};

// Zakupka: the purchase form (form object ZAKUPKA): the purchase header with
// its employee, supplier and date, and its lines in the grid.
class Zakupka : public DocumentForm
{
    Q_OBJECT
public:
    explicit Zakupka(QWidget *parent = nullptr);
};

// Prodano: the sale line form (form object PRODANO).
class ProdanoForm : public FormWizStd
{
    Q_OBJECT
public:
    explicit ProdanoForm(QWidget *parent = nullptr);

protected:
    std::optional<bool> Show_This() override;
};

// Postavka: the purchase line form (form object POSTAVKA).
class PostavkaForm : public FormWizStd
{
    Q_OBJECT
public:
    explicit PostavkaForm(QWidget *parent = nullptr);

protected:
    std::optional<bool> Show_This() override;
};

// Registers the document and line forms by their catalogue names, and
// pro_pro.
void registerDocumentForms();

} // namespace shop
