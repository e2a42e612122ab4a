#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QString>

#include <utility>

namespace office {

// RPTxlt(name or application, fill, task, routine): the one entry to the
// spreadsheet. It reads the kinds of its arguments, chooses a step string
// and runs it letter by letter: open or create a workbook, fill it, hand the
// application to a routine, save it under a name, append it to a workbook,
// print it, show it, or quit. The result is true or false, or, for strings
// that begin with "~", the application (false when a step failed).
core::Value RPTxlt(const core::Args &args);

// The step string RPTxlt chooses for the arguments. A second argument of a
// kind no rule takes raises "Неверный 2й параметр " and gives empty text.
QString excelSteps(const core::Args &args);

// Runs a step string of the workbook driver over the driver's arguments.
core::Value runExcelSteps(const QString &steps, const core::Args &args);

// The row step letters and the target (a row, or a column as a negative
// number, 0 the selection) of a row operation number of the fill argument.
std::pair<QString, double> excelRowOperation(double z);

// The format a step "W" saves a file name in (by its extension).
int excelSaveFormat(const QString &fileName);

// Registers RPTxlt, the cell and format routines, the row operations and
// the row processing in the expression language, so that other drivers
// and callers reach them by name (once; later calls do nothing).
void registerWorkbookFunctions();

} // namespace office
