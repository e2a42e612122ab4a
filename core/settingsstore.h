#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QString>

#include <functional>

namespace core {

// The settings store: rows of name, value, comment and save flag, with the
// section name and the path of the settings file they belong to. It is kept
// under its property name (the main window's "APQERDNVBVBSDHL"); it exists
// only after a load.
inline constexpr char16_t kSettingsStoreName[] = u"APQERDNVBVBSDHL";

// Whether the store under the property name exists.
bool settingsStoreExists(const QString &store = QString::fromUtf16(kSettingsStoreName));

// Evaluates the condition of a get into a property.
using ConditionEvaluator = std::function<bool(const QString &condition)>;

// The one entry point: release (), file path or section (1)/(2), load
// (flag, section, file), save (flag, 0), get (name), get into a property
// (name, object [, condition]), set (name, value [, flag or comment]).
Value SetGetPropFILE(const Args &args, const ConditionEvaluator &evaluate = {});

// The layer below, on the store named by its first argument.
Value xSetGetPropFILE(const Args &args);

} // namespace core
