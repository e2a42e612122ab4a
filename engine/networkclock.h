#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QString>

#include <chrono>

namespace engine {

class Session;

// NetworkClock(alias): the read speed of a table of the current session:
// the records read from the current one on, in record order and with rows
// marked deleted, during one second, times the record size in bytes,
// divided by the elapsed seconds plus 1. 0 for an empty alias. The work
// area, the record, the order and the deleted-rows setting are put back.
double NetworkClock(Session &session, const QString &alias,
    std::chrono::milliseconds span = std::chrono::milliseconds(1000));
core::Value NetworkClock(const core::Args &args);

// The size of one record in bytes, as the table keeps it.
int recordSize(const class TableDef &table);

} // namespace engine
