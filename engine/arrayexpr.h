#pragma once

// The array and settings routines whose arguments hold expression text,
// evaluated by the expression module. Everything else of them is in core.

#include "core/args.h"
#include "core/arraycols.h"
#include "core/value.h"

#include <QString>

namespace engine {

// A cell expression over a framework array: "m.v" is the current value,
// "m.i" the row number and "*[n]" column n of the same row; other names are
// public variables. Empty text gives no expression. A text that does not
// parse raises its message and gives no expression.
core::CellExpression cellExpression(const QString &text, const core::ArrayRef &array);

// (array, column, expression1 [, ... expression4]): rewrites the column.
void REPLCOL(const core::Args &args);
void aREPLCOL(const core::Args &args);

// (array, column [, sum expression [, filter [, start [, separator]]]]).
core::Value SUMCOL(const core::Args &args);
core::Value aSUMCOL(const core::Args &args);

// SetGetStringValue with the array-load expressions evaluated
// ("%ИмяПараметра%" stands for the name of the line).
core::Value SetGetStringValue(const core::Args &args);

// SetGetPropFILE with the condition of a get into a property evaluated.
core::Value SetGetPropFILE(const core::Args &args);

// FileSectionToMass with the callback named by its fifth argument: a
// function of the expression module's registry taking the four arguments.
core::Value FileSectionToMass(const core::Args &args);

// (expression [, value [, alias]]): the largest value of the expression over
// the records whose first field equals the value (default: the current
// record's), found through the tag named like the first field; 0 when there
// is none. The selected area, the record and the order are restored.
core::Value MAXPOLE(const core::Args &args);

} // namespace engine
