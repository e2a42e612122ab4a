#pragma once

#include "core/error.h"

#include <QDateTime>
#include <QString>

namespace runtime {

// What an error log entry says besides the error itself.
struct LogContext {
    QDateTime when;
    QString addInfo; // onerror_addinfo
    QString machineUser; // machine and user separated by "#"
    QString version; // product version, empty when none
    QString programFile; // full name of the program file
};

QString errorLine(const core::ErrorInfo &info);
// One stack line of the log; first marks the level that raised the error.
QString stackLine(const core::StackLevel &level, bool first, int procedureLine);
// The entry as appended: separator (when the file holds data), header,
// version, error line, empty line and stack lines, joined by CR LF.
QString logEntry(const core::ErrorInfo &info, const LogContext &ctx, bool fileHasData);
// The text of the error box.
QString boxText(const core::ErrorInfo &info, const LogContext &ctx);

// Appends an entry to the log file; false when it cannot be created or opened.
bool appendLogEntry(const QString &fileName, const core::ErrorInfo &info, const LogContext &ctx);

// The machine-and-user text of this run.
QString machineUserText();

} // namespace runtime
