#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QString>

namespace core {

// DblPAGE(file, layout [, header]): rewrites a plain-text print file (pages
// ended by form feeds) to print two pages side by side, four to a sheet,
// each page doubled, or in copies. The layout's whole part W is the page
// width and its sign the layout; its first two decimals H the page height or
// the number of copies. The file is replaced whole or not at all; true when
// it was rewritten.
bool DblPAGE(const QString &file, double layout, const QString &header = {});
Value DblPAGE(const Args &args);

} // namespace core
