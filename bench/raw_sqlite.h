#pragma once

// The raw SQLite side of the engine benchmarks: a connection set up as the
// engine sets up its own, and the way the engine stores the values the
// benchmarks read and write.

#include <QString>
#include <QStringList>

#include <sqlite3.h>

#include <memory>
#include <utility>
#include <vector>

namespace engine {
class Session;
}

namespace bench {

struct DbCloser {
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};
using RawDb = std::unique_ptr<sqlite3, DbCloser>;

struct StmtFinalizer {
    void operator()(sqlite3_stmt *st) const { sqlite3_finalize(st); }
};
using RawStmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

// Prepares one statement; aborts the benchmark on an error (a fault of the
// benchmark itself).
RawStmt prepare(sqlite3 *db, const QByteArray &sqlText);
void execOrDie(sqlite3 *db, const char *sqlText);

// The settings of a connection that change what reading and writing cost:
// name and value, in a fixed order.
std::vector<std::pair<QString, QString>> connectionSettings(sqlite3 *db);

// Opens the database of an open session a second time, raw, as the session's
// own connection is: the same open mode and mutex mode, the same values of
// every setting connectionSettings() lists, the collation and the SQL
// functions registered. Null with a message when the two cannot be made the
// same.
RawDb openLikeEngine(engine::Session &session, QString *error);

// How the engine stores a number with decimals and a date, found from a
// row the engine wrote.
struct Storage {
    qint64 numberScale = 0; // 0: as a double; else an integer count of 1/scale
    bool isoDates = true; // dates as "yyyy-MM-dd"

    // A number as stored, bound to a statement.
    void bindNumber(sqlite3_stmt *st, int i, double v) const;
    double readNumber(sqlite3_stmt *st, int col) const;
    // A stored number with two decimals as text (the engine's browse shows
    // numbers so), without going through a double where the storage is exact.
    QString numberText(sqlite3_stmt *st, int col) const;
    QString describe() const;
};

// Reads the row of table with the given key that the engine wrote with
// number and date (2026-12-01) and tells how they were stored. False with
// a message when the storage is not one the benchmark knows.
bool probeStorage(
    sqlite3 *db, const QString &table, qint64 key, double number, Storage *out, QString *error);

// A stored "yyyy-MM-dd" as "dd.MM.yyyy", byte by byte (the empty date as the
// engine's browse shows it).
QString isoDateAsGerman(const unsigned char *text, int size);

} // namespace bench
