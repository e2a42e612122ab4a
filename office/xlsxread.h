#pragma once

#include "office/xlsxmodel.h"

#include <QString>

#include <memory>

namespace office::xl {

// Reads an .xlsx file (or a template of the same format) into a new
// workbook: the sheets with their values, shared strings, formulas and
// cached results, the formats the model keeps, column widths, row heights,
// merges, frozen rows, print titles, filter, page breaks and protection.
// Charts and pictures are not read. A file that is no zip, holds no
// workbook or has broken parts gives null and the Russian reason; nothing
// is changed.
std::unique_ptr<Workbook> readXlsx(const QString &path, QString *error);

} // namespace office::xl
