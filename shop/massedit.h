#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QString>

// The array and object viewer: an array, or the properties of an object, as
// a table in the browse window; an array given by its name may be edited
// there and written back.
namespace shop {

// massedit(source [, row [, header list [, sort column]]]): source is an
// array, the name of a public array, or an object. The browse's field list
// after a view; the row number the editor was left on after an edit.
core::Value massedit(const core::Args &args);

// The measured width of a column (0: a one-dimensional array's elements):
// width + decimals / 10.
double MAXLEN(const core::FwArray &array, int column);
core::Value MAXLEN(const core::Args &args);

// WithCurrentMassEditTable(): the help text of the editor's keys;
// (true) binds Ctrl+N, Ctrl+INS and Ctrl+DEL for the editor's window,
// (false) lets them go; (window name, mode "A" append, "I" insert, "D" mark
// or unmark) acts on the editor's current row.
core::Value WithCurrentMassEditTable(const core::Args &args);

// The field kind massedit gives a column (for the tests): the field
// "CT" + column of its type and width.
struct MassEditColumn {
    QChar type; // C text, M memo, N number, D date, T date-time, L logical
    int width = 0;
    int decimals = 0;
};
MassEditColumn masseditColumn(const core::FwArray &array, int column, bool objectTable = false);

} // namespace shop
