#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QStringList>

#include <functional>

namespace runtime {

// The main menu program: fills the fresh, empty menu bar of the main window.
using MainMenuProgram = std::function<void()>;
void setMainMenuProgram(MainMenuProgram program);

// The start-up sequence (any argument): true when start-up succeeded; the
// shut-down sequence (no argument): always true.
bool starter(const core::Args &args = {});

// The main program: keeps up to eight arguments, hangs the main object and
// the watch timer on the main window, runs start-up, the one event loop and
// the shut-down, and tears down in order. Needs the application object.
// Returns the process exit code: 0 after a run, 1 when start-up failed.
// With SHOPBOOKS_UNATTENDED set in the environment nobody is asked: the
// error box writes to the standard error and answers Abort.
int start(const QStringList &arguments = {});

} // namespace runtime
