#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QString>

namespace office {

class ExcelApplication;

// oCellsLineColFormat(excel, line, column [, format]): selects a cell, a
// row, a column, a run of rows, columns or cells, or the whole sheet, and
// applies a cell-format text to the selection: one directive a line
// ("FontBold", "AutoSize", "BorderWidth=2", "Alignment=Center", ...). An
// empty format does nothing; none or null only selects. A name that is no
// directive raises "Неверная команда ".
void oCellsLineColFormat(const core::Args &args);
void oCellsLineColFormat(ExcelApplication *app, const core::Value &line, const core::Value &column,
    const QString &format);

// oCellsLineColFormatSelectionBorders(excel, width [, mode]): the eight
// borders of the selection; mode 0 (or none) draws them continuous in the
// automatic colour and removes the diagonals, any other mode changes only
// the weight. Refused settings are skipped.
void oCellsLineColFormatSelectionBorders(const core::Args &args);
void oCellsLineColFormatSelectionBorders(ExcelApplication *app, const core::Value &width, int mode);

} // namespace office
