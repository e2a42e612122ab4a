#pragma once

// The SQLite connection behind RAII, declared without the SQLite header so
// that a class of the engine can own one in a public header. Private to the
// engine: nothing outside engine/ uses it.

#include <memory>

struct sqlite3;

namespace engine::sql {

struct DbCloser {
    void operator()(sqlite3 *db) const;
};

// An open connection; closed on destruction.
using DbHandle = std::unique_ptr<sqlite3, DbCloser>;

class Stmt;

} // namespace engine::sql
