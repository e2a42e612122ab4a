#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QString>

namespace services {

// CoverageFile(name [, mode]): the coverage log is the name with the
// extension "LOG". Without a mode (or with an empty one) the log is started
// anew. With a mode the log is turned into the table file, the name with the
// extension "DBF": the log's lines (duration, class, procedure, line, file);
// mode -1 shows them in a browse window, mode -2 writes in their place the
// totals per procedure and line (total, count, line, procedure, file,
// class), biggest first. The log is deleted after a conversion.
void CoverageFile(const QString &name, const core::Value &mode = {});
core::Value CoverageFile(const core::Args &args);

} // namespace services
