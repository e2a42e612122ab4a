#include "runtime/version.h"

namespace runtime {

QString productVersion()
{
    return QStringLiteral(SHOPBOOKS_VERSION);
}

} // namespace runtime
