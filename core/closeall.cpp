#include "core/closeall.h"

#include <map>

namespace core {

namespace {
std::map<int, std::function<void()>> &closeHooks()
{
    static std::map<int, std::function<void()>> h;
    return h;
}
int g_nextHook = 0;
} // namespace

int addCloseAllHook(std::function<void()> hook)
{
    closeHooks().emplace(++g_nextHook, std::move(hook));
    return g_nextHook;
}

void removeCloseAllHook(int id) { closeHooks().erase(id); }

void closeAll()
{
    // A hook may remove itself while it runs.
    auto hooks = closeHooks();
    for (auto &[id, hook] : hooks)
        hook();
}

} // namespace core
