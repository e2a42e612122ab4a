#pragma once

#include <functional>

namespace core {

// What "unlock and close all tables and files" runs at shut-down: each open
// data session registers how to close itself.
int addCloseAllHook(std::function<void()> hook);
void removeCloseAllHook(int id);
void closeAll();

} // namespace core
