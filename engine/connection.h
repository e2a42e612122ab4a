#pragma once

// Private to the engine: opening one SQLite connection as every session and
// the container's creation need it.

#include "engine/dbhandle.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

class Schema;

// The tables a session read from the file, with what the file was when it
// read them: still the file's own while neither stamp has moved on.
struct KeptSchema {
    std::shared_ptr<const Schema> schema;
    qint64 dataVersion = 0; // PRAGMA data_version: moves on with another connection's commit
    qint64 schemaVersion = 0; // PRAGMA schema_version
};

// The prepared statements of one connection that their users are done
// with, kept by their text for the next user of the same text (a cursor of
// the same table, the next session of the file): SQLite prepares each text
// once. What it keeps is reset and without bindings; the statements given
// back longest ago go beyond a few dozen. sql::Stmt takes and gives back.
class StatementShelf
{
public:
    explicit StatementShelf(sqlite3 *db)
        : m_db(db)
    {
    }
    ~StatementShelf(); // finalizes what it keeps
    StatementShelf(const StatementShelf &) = delete;
    StatementShelf &operator=(const StatementShelf &) = delete;

    sqlite3 *db() const { return m_db; }
    // A kept statement of this text, now the caller's; null when none.
    sqlite3_stmt *take(const QByteArray &text);
    // Keeps a statement of the connection (finalizes one of another).
    void give(const QByteArray &text, sqlite3_stmt *st);
    int size() const { return int(m_kept.size()); }

private:
    struct Kept {
        QByteArray text;
        sqlite3_stmt *st;
    };
    sqlite3 *m_db;
    std::vector<Kept> m_kept; // given back most recently last
};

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
// to busyMs, with the statements it kept in *shelf and the tables the
// session read in *schema (the caller checks the stamps); null when none is
// kept. Kept connections are SQLite's default file layer's own: they are
// dropped as soon as another layer is the default.
sql::DbHandle reuseConnection(const QString &path, Access access, int busyMs,
    std::shared_ptr<StatementShelf> *shelf, KeptSchema *schema);

// Keeps the connection of a closing session, its shelf and the tables it
// read (a schema without its tables when the session changed the file) for
// the next session of the same file when it is clean (no transaction, no
// statement but the shelf's, no temporary table); closes both otherwise.
void releaseConnection(sql::DbHandle db, std::shared_ptr<StatementShelf> shelf, KeptSchema schema,
    const QString &path, Access access);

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
