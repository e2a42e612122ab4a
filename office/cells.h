#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QString>

namespace office {

// oCellsLine(excel, line, column, par1 ... par23): writes values, or the
// elements of arrays, into consecutive cells of the active sheet, along row
// `line` from `column` (line > 0) or down column `column` from row -line
// (line < 0). A cell is written only when its content changes. An argument
// after an array that is no array is the array's option (a count, false, or
// a cell-format text that formats what was written). Line 0 with column 0,
// an array and a cell-format text formats the whole sheet. The result is the
// next free column (line > 0), the next free line as a negative number
// (line < 0), or null (line 0).
core::Value oCellsLine(const core::Args &args);

// COLUMNxls(letters or digits) gives the column number; COLUMNxls(number)
// its letters. "Ошибочный символ " and "Неверное обращение к колонке " are
// raised for what it cannot read.
core::Value COLUMNxls(const core::Value &column);
inline core::Value COLUMNxls(const core::Args &args) { return COLUMNxls(args.value(0)); }

// VALTOTIPxls(value or cell object, type [, characters to remove]): a cell
// value converted to a type letter ("N", "D", "T", "C", "L", "*", "Ч"), or
// through a pipeline of letters with type-tested groups "(CN)".
core::Value VALTOTIPxls(const core::Args &args);

// The counter of column filter requests while oCellsLine writes one array
// (null when no array is being written).
int *autofilterCounter();

} // namespace office
