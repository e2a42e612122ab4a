#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QString>

namespace shop {

// The shop caption of the main window.
inline constexpr char16_t kShopCaption[] = u"Магазин \"Тривель\"";

// The shop's answers to the environment keys: null for no answer.
core::Value starterl(const core::Args &args);

} // namespace shop
