#pragma once

#include "office/xlsxmodel.h"

#include <QString>

namespace office::xl {

// Whether a file may be replaced: its folder exists and can be written, the
// file (when there) is no folder and not read-only, and no other program
// holds it open (an office suite's lock file beside it). False with the
// Russian reason.
bool canReplace(const QString &path, QString *error);

// Writes the workbook as an .xlsx file: into a temporary file in the target's
// folder, synced and renamed over the target only when it was written whole.
// A failure leaves any existing target as it was. False with the Russian
// reason. A copy that only another program reads at once (to show or print
// it) need not wait for the disk: durable false skips the sync.
bool writeXlsx(const Workbook &book, const QString &path, QString *error, bool durable = true);

// The standard palette of 56 colours (index 1..56) as red + 256 green +
// 65536 blue; -1 outside it.
qint64 paletteColor(int index);

} // namespace office::xl
