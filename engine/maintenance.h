#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QString>

namespace engine {

// Index and table maintenance on the selected table of the current session.

// (expression): an order of this work area alone, named like an index file in
// the temporary folder ("....IDX"), which is the result. (expression, tag):
// a tag added to the table (exclusive use) that becomes the order; the result
// is the name of the order in control. Other counts: empty text.
QString INDEX866(const core::Args &args);

// Removes the marked rows ("PACK"), all rows ("ZAP") or rebuilds the indexes
// ("REINDEX") of the selected table; a table kept in another code page gets
// its tags rebuilt, all in one transaction. The table needs exclusive use.
// True on success; a refusal raises the engine's message and gives false,
// and the table keeps its indexes either way.
bool PACK_ZAP_866(const QString &command);
core::Value PACK866(const core::Args &args = {});
core::Value ZAP866(const core::Args &args = {});
core::Value REINDEX866(const core::Args &args = {});

} // namespace engine
