#pragma once

#include "core/args.h"
#include "core/value.h"

namespace services {

// ChangeInEditBox(source, name [, caption [, prompt]] [, editable]): shows a
// field of a table (an alias, a work area number) or a property of an object
// in the value editor and writes the edited value back. True when a new value
// was written.
bool ChangeInEditBox(const core::Args &args);

// A property of an object (Qt property or plain member); null when missing.
core::Value objectProperty(const core::Value &object, const QString &name, bool *found = nullptr);
bool setObjectProperty(const core::Value &object, const QString &name, const core::Value &value);

} // namespace services
