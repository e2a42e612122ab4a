#pragma once

// Private to the engine: opening one SQLite connection as every session and
// the container's creation need it.

#include "engine/dbhandle.h"

#include <QString>

namespace engine {

// Opens the file (creating it when create) with the engine's functions and
// collation registered; null with a Russian message in *error.
sql::DbHandle openConnection(
    const QString &path, bool readOnly, bool create, int busyMs, QString *error);

} // namespace engine
