#pragma once

#include <QString>

namespace runtime {

// The program's product version, fixed at build time.
QString productVersion();

} // namespace runtime
