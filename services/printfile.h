#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QString>

namespace services {

// PRNFILE(): the printer the program prints to ("" when none can be read).
// PRNFILE(file [, destination]): sends a text file to a printer, a port
// (1 "PRN", n "LPTn", or the text) or a file path, after checking that the
// destination is ready; true when it was sent. PRNFILE("", destination) only
// tells whether the destination is ready. A plain name is a printer of the
// system, never a file in the current folder.
core::Value PRNFILE(const core::Args &args);
QString PRNFILE();
bool PRNFILE(const QString &file, const core::Value &destination);

// The device of a printer port on this machine: PRN and LPT1 -> /dev/lp0.
QString portDevice(const QString &port);

} // namespace services
