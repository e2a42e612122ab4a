#pragma once

#include "core/args.h"
#include "core/value.h"

namespace engine {

// Copies members between value objects by mask ("include;exclude", comma
// lists with wildcards), optionally renamed; a new object or the count.
core::Value oCOPY(const core::Args &args);
// Names of differing (or non-empty) members, joined by ",".
core::Value oCOMP(const core::Args &args);
// Builds or fills an object from names and values, and moves records into
// objects and back.
core::Value oSetValues(const core::Args &args);
// Writes name/value pairs into the fields of the current record.
core::Value ToAppendBlank(const core::Args &args);
// The value of an expression on the row of a table with the given key.
core::Value GetFIELD(const core::Args &args);

} // namespace engine
