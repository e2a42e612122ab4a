#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QString>

namespace services {

// WaitEVAL(up to 16 arguments): the developer's trace of expressions and
// values. Texts are expressions (evaluated where the caller stands), other
// values are shown as they are; "\" or "/" with a letter is a switch: "Y" no
// wait, "+" collect into the trace table, "S" show it, "F" save it to a
// file, "0" clear it (in that order). Without a switch but no wait, the
// lines are shown as a notice. It works only in a development run.
void WaitEVAL(const core::Args &args);

// Whether the program runs as a development run: set by the program, or by
// the environment variable SHOPBOOKS_DEVELOPMENT=1. A shipped run is not.
bool isDevelopmentRun();
void setDevelopmentRun(bool on);

// The name of the trace table, a text property of the main window.
inline constexpr char kTraceTable[] = "asljjfhjcvnhsgwe";

} // namespace services
