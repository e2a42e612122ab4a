#pragma once

#include "core/args.h"
#include "core/array.h"
#include "core/value.h"

#include <QString>

#include <vector>

namespace core {

// The framework array protocol. An array whose first element is null, or
// empty and not an object, counts as empty whatever its size.
bool fwIsEmpty(const FwArray &array);
// Rows (two dimensions), elements (one dimension), or 0 when empty.
int fwCount(const FwArray &array);
// Key comparison: same type; texts equal apart from case and trailing blanks.
bool keyEquals(const Value &a, const Value &b);

// The array an argument stands for: the array itself, or the array
// registered under the name in vars(); null when there is none.
ArrayRef arrayOf(const Value &arrayOrName);

// The row keeper, up to 26 arguments: ([key,] array [, values...]) where the
// array is passed by reference or by name; a source array may stand in place
// of the values, followed by row, count and offset.
int ADDMASS(const Args &args);
// The same entry point for arrays held as parameters.
int aADDMASS(const Args &args);
// Typed forms: the count, and one row appended.
int ADDMASS(const ArrayRef &array);
int aADDMASS(const ArrayRef &array, const std::vector<Value> &values);

// ([operation,] array, array [, ...]): join (0) or add (1) the arrays into the
// first; the result's count, or -1 after an error.
int APP_MASS(const Args &args);

// (result array, path [, attributes [, flag]]): the folder tree as rows of
// name, size, date, time and attribute letters; the number of rows.
int aDirADIR(const Args &args);

} // namespace core
