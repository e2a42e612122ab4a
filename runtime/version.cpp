/*
 * Returns the product version and its item list from macros expanded at compile time.
 */
#include "runtime/version.h"

#include "runtime/versiondata.h"

using namespace Qt::StringLiterals;

namespace runtime {

QString productVersion() { return QStringLiteral(SHOPBOOKS_VERSION); }

QStringList versionItems() { return {SHOPBOOKS_VERSION_ITEMS}; }

} // namespace runtime
