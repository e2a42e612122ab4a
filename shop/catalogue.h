#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QString>

namespace shop {

// The table catalogue СтруктураБД: one row per parent–child pair of tables,
// columns "Caption", "Alias", "Form", "UnField", "StringEval", "2Alias",
// "2UnField".
inline constexpr int kCatalogueRows = 13;
inline constexpr int kCatalogueColumns = 7;

// FromСтруктураБД in all its call forms: (array) fills it; () the row count;
// (first) its row; (first, column) a cell; (first, ""|0, child) the pair's
// row; (first, column, child) a cell of the pair's row.
core::Value FromСтруктураБД(const core::Args &args);

// Typed forms for C++ callers.
int catalogueRow(const core::Value &first); // 0 when none
QString catalogueText(const core::Value &first, const QString &column);
int catalogueRow(const core::Value &first, const core::Value &child); // 0 when none

// The short form of a person's name: "Иванов И.П.".
QString ФИО(const QString &fullName);

// Operator types: () the number of types; (type) its name; (type, letter)
// whether the type has the right ("W" write, "A" administrator).
core::Value ТипОпера(const core::Args &args);
bool operatorHasRight(int type, QChar letter);

} // namespace shop
