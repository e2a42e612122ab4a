#pragma once

#include <QLibrary>

#include <type_traits>

namespace platform {

// Sets fn to the function name of a library loaded at run time; false when
// the library has no such function.
template <typename Fn> bool resolveInto(QLibrary &lib, Fn &fn, const char *name)
{
    static_assert(std::is_pointer_v<Fn>);
    fn = reinterpret_cast<Fn>(lib.resolve(name));
    return fn != nullptr;
}

} // namespace platform
