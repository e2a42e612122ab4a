#pragma once

#include "core/args.h"
#include "core/array.h"
#include "core/value.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace core {

// Column routines over framework arrays. Each comes as twins: the plain name
// takes the array's name (resolved in vars()), the "a" name the array itself;
// both accept either. Searches compare as the row keeper's keys do.

// (array, value): thresholds ascending in column 1, codes in column 2; the
// code of the last threshold not above the value, the empty code below the
// first threshold, null at or above the last one.
Value VALtoKOD(const Args &args);
Value aVALtoKOD(const Args &args);
Value aVALtoKOD(const ArrayRef &array, const Value &value);

// One dimension (array, n [, default]); two dimensions (array, n [, column [, default]]).
Value NUMTOKOD(const Args &args);
Value aNUMTOKOD(const Args &args);

// (array, value [, column]): the number of the first element, or of the first
// row whose column (default 2) equals the value; 0 when none.
int KODTONUM(const Args &args);
int aKODTONUM(const Args &args);
int aKODTONUM(const ArrayRef &array, const Value &value, int column = 2);

// (array, column1, value, column2): column1 of the first row whose column2
// equals the value; on one dimension the first equal element from number
// column2 on; else the empty value of the first row's cell.
Value KODTOKOD(const Args &args);
Value aKODTOKOD(const Args &args);
Value aKODTOKOD(const ArrayRef &array, int column1, const Value &value, int column2);

// An expression over one cell: the current value (m.v) and the row number (m.i).
using CellExpression = std::function<Value(const Value &current, int row)>;

// Rewrites the column: each cell goes through the expressions in order.
void aREPLCOL(const ArrayRef &array, int column, const std::vector<CellExpression> &expressions);

// What SUMCOL is given beside the array and the column.
struct SumColumn {
    CellExpression sum; // replaces or keeps the cell, or skips the row
    CellExpression filter; // an empty result skips the row
    std::optional<Value> start; // given as the fifth argument
    QString separator; // texts are joined by SRAZDS with it when not empty
};

// The sum, or the join of texts, of the column over the rows that pass.
// (The forms with expression text live in the engine, which evaluates them.)
Value aSUMCOL(const ArrayRef &array, int column, const SumColumn &how = {});

} // namespace core
