#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QString>

namespace office {

class ExcelApplication;

// oCellsSelectionAppendDelete(excel, z, letters): row step letters on the
// active sheet. z > 0 is row z, -n column n, 0 the current selection.
//   "s" the number becomes the selection's first row (column when negative)
//   "S" selects the row or column     "D"/"d" deletes the selection
//   "A" inserts a copy before it       "a" inserts an empty one before it
//   "f" clears its contents            "P"/"p" a page break above the active cell
// A step that fails shows "Ошибка в микрокоманде <letter> в <letters>" with
// the reason and three beeps, and ends the run: the result is false.
bool oCellsSelectionAppendDelete(ExcelApplication *app, double z, const QString &letters);
core::Value oCellsSelectionAppendDelete(const core::Args &args);

} // namespace office
