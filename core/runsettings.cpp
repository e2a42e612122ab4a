/*
 * Hands out one shared settings object, created on first call.
 */
#include "core/runsettings.h"

namespace core {

RunSettings &runSettings()
{
    static RunSettings s;
    return s;
}

} // namespace core
