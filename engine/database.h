#pragma once

#include "engine/schema.h"

#include <QString>

namespace engine {

// How a session opens a database container.
//  ReadOnly  - reading only (the log-in);
//  Shared    - reading and writing beside other sessions;
//  Exclusive - alone (packing): refused while any other session has the
//              container open, and while it is held every other open is refused.
enum class OpenMode { ReadOnly, Shared, Exclusive };

// Creating a container from a schema description. The container is one
// SQLite file; beside it the companion lock file "<file>.lck" carries the
// shared and exclusive locks of the sessions (flock), which the system
// releases even when a process dies.
namespace database {

// Creates the file with every table and index tag of the schema, whole or
// not at all: made under a temporary name in the same folder (tables and
// tags in one transaction), then renamed. Refuses an existing file. False
// with a Russian message in *error on failure.
bool create(const QString &path, const Schema &schema, QString *error = nullptr);

// Adds one table (with its tags, in one transaction) to an existing container.
bool addTable(const QString &path, const TableDef &table, QString *error = nullptr);

} // namespace database

} // namespace engine
