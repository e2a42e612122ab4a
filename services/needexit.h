#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QString>

namespace services {

// The stop question: true when Esc was waiting and the user confirmed.
bool NeedEXIT(const QString &question = {});
bool NeedEXIT(const core::Args &args);

// The progress driver of long operations (see the call forms in the source).
bool NEEDEXITOR(const core::Args &args);
inline bool NEEDEXITOR() { return NEEDEXITOR(core::Args {}); }

} // namespace services
