#pragma once

// Private to the engine: opening one SQLite connection as every session and
// the container's creation need it.

#include "engine/dbhandle.h"

#include <QString>

namespace engine {

enum class Access {
    ReadWrite, // WAL with synchronous=FULL: a commit survives power loss
    ReadOnly, // reading in a folder where the side files can be made
    // Reading where nothing can be written (read-only media, no rights):
    // the file is read as it stands, without the side files of the log.
    ReadOnlyFolder,
};

// Opens the file (creating it when create) with the engine's functions and
// collation registered and the connection's settings checked; null with a
// Russian message in *error.
sql::DbHandle openConnection(
    const QString &path, Access access, bool create, int busyMs, QString *error);

// A connection that a closed session left for the same file and access, set
// to busyMs; null when none is kept. Kept connections are SQLite's default
// file layer's own: they are dropped as soon as another layer is the default.
sql::DbHandle reuseConnection(const QString &path, Access access, int busyMs);

// Keeps the connection of a closing session for the next one of the same
// file when it is clean (no transaction, no statement, no temporary table);
// closes it otherwise.
void releaseConnection(sql::DbHandle db, const QString &path, Access access);

// Closes every kept connection.
void dropIdleConnections();

// What is wrong with the file as a database before SQLite reads it (empty,
// not an SQLite file, cut short); empty when nothing is.
QString fileProblem(const QString &path);

// Whether this process may write in the folder of the file and the file
// itself (and its side files where they exist), with its effective rights;
// writeBlocker says what stands in the way ("" when nothing does).
bool isWritable(const QString &path);
QString writeBlocker(const QString &path);

} // namespace engine
