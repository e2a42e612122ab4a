#pragma once

#include "core/clock.h"
#include "core/runsettings.h"

// The run settings as the main object sets them, and a fixed clock.
namespace testkit {

inline void useProgramSettings()
{
    core::RunSettings &s = core::runSettings();
    s.collation = QStringLiteral("RUSSIAN");
    s.exact = false;
    s.dateFormat = QStringLiteral("GERMAN");
    s.century = true;
    s.hours = 24;
    core::setFixedNow(QDateTime(QDate(2026, 12, 21), QTime(10, 30, 0)));
}

} // namespace testkit
