#pragma once

#include <QString>

namespace core {

// The run-time settings that the main object records and sets at start-up and
// restores at shut-down. Data sessions take their settings from here.
struct RunSettings {
    bool century = false; // years with the century
    int hours = 12; // 12- or 24-hour clock
    QString dateFormat = QStringLiteral("AMERICAN"); // "GERMAN": day.month.year
    QString collation = QStringLiteral("MACHINE"); // "RUSSIAN": Russian, case-blind
    bool exact = false; // text comparison is a prefix test unless exact
    bool deleted = false; // rows marked deleted are hidden
    bool exclusive = true; // tables open exclusive unless asked otherwise
    bool multilock = false; // several record locks per table
    double reprocess = 0; // seconds a failed lock is retried
    bool autosave = false; // write to disk when editing ends
    bool safety = true; // ask before overwriting
    bool nearSeek = false; // a failed seek stops at the nearest record
    bool confirm = false; // confirm mode
    bool escape = true; // Esc interrupts running code
};

RunSettings &runSettings();

} // namespace core
