/*
 * Copies the tail of an argument list: empty past its end, whole for a negative start.
 */
#include "core/args.h"

namespace core {

Args Args::mid(int i) const
{
    if (i >= size())
        return {};
    return Args(std::vector<Value>(m_values.begin() + std::max(0, i), m_values.end()));
}

} // namespace core
