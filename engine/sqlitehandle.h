#pragma once

// Private to the engine: the SQLite C API behind RAII. Nothing outside
// engine/ includes this header.

#include "engine/dbhandle.h"

#include "core/value.h"

#include <QString>

#include <sqlite3.h>

#include <memory>

namespace engine {
class StatementShelf; // engine/connection.h
} // namespace engine

namespace engine::sql {

struct StmtFinalizer {
    void operator()(sqlite3_stmt *st) const { sqlite3_finalize(st); }
};

// A prepared statement; finalised on destruction.
class Stmt
{
public:
    Stmt() = default;
    Stmt(sqlite3 *db, const QString &sqlText);
    // The shelf's own statement of this text when it keeps one, else one
    // prepared on the shelf's connection; back on the shelf on destruction.
    Stmt(const std::shared_ptr<StatementShelf> &shelf, const QString &sqlText);
    ~Stmt();
    Stmt(Stmt &&other) noexcept;
    Stmt &operator=(Stmt &&other) noexcept;

    bool isValid() const { return m_st != nullptr; }
    sqlite3_stmt *get() const { return m_st.get(); }
    const QString &error() const { return m_error; }

    void bind(int i, const core::Value &v); // 1-based; the value's own storage
    void bindInt(int i, qint64 v) { sqlite3_bind_int64(m_st.get(), i, v); }
    void bindText(int i, const QString &s);
    void bindNull(int i) { sqlite3_bind_null(m_st.get(), i); }
    // SQLITE_ROW, SQLITE_DONE or an error code; after an error, error()
    // says what happened (the message of a function that failed inside).
    int step();
    // The last failed step was stopped by an Abort inside a function.
    bool aborted() const { return m_aborted; }
    // The extended SQLite code of the last failed step.
    int errorCode() const { return m_code; }
    // Steps to the end; true when it finished without error.
    bool exec();
    void reset();

    qint64 int64(int col) const { return sqlite3_column_int64(m_st.get(), col); }
    double real(int col) const { return sqlite3_column_double(m_st.get(), col); }
    QString text(int col) const;
    bool isNull(int col) const { return sqlite3_column_type(m_st.get(), col) == SQLITE_NULL; }
    int columnCount() const { return sqlite3_column_count(m_st.get()); }
    QString columnName(int col) const;
    int columnType(int col) const { return sqlite3_column_type(m_st.get(), col); }

private:
    void prepare(const QByteArray &utf8);

    std::unique_ptr<sqlite3_stmt, StmtFinalizer> m_st;
    sqlite3 *m_db = nullptr;
    std::weak_ptr<StatementShelf> m_shelf; // where the statement goes back
    QByteArray m_text; // its text, for the shelf
    QString m_error;
    int m_code = SQLITE_OK;
    bool m_aborted = false;
};

// Run statements without results; false on error (message in *error, the
// message of a function that failed inside). An Abort chosen inside a
// function is thrown here, after SQLite has let go.
bool exec(sqlite3 *db, const QString &sqlText, QString *error = nullptr);

QString errorText(sqlite3 *db);

// Whether a statement of this process found the file (by its canonical
// path) damaged; such a file is refused for writing.
bool isDamaged(const QString &canonicalPath);

// A name quoted for SQL ("a""b").
QString quoted(const QString &name);

// The storage of values in columns: dates as ISO text (empty date ''),
// date-times as ISO text, logicals 0/1, numbers and currency as the amount
// (an INTEGER when whole, else a REAL: a currency of 12.3456 is 12.3456).
void bindValue(sqlite3_stmt *st, int i, const core::Value &v);

} // namespace engine::sql

namespace engine::sql {

// A write transaction: BEGIN IMMEDIATE at the outermost level, a savepoint
// inside another one. Rolled back on destruction unless committed.
class Transaction
{
public:
    explicit Transaction(sqlite3 *db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    bool isActive() const { return m_active; }
    const QString &error() const { return m_error; }
    bool commit();
    void rollback();

private:
    sqlite3 *m_db;
    bool m_outer = false;
    bool m_active = false;
    QString m_error;
};

} // namespace engine::sql
