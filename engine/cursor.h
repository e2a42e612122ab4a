#pragma once

#include "engine/rowcache.h"
#include "engine/rowchanges.h"
#include "engine/schema.h"

#include "core/value.h"

#include <QHash>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Cursor;
class Session;
namespace sql {
class Stmt;
}

// One row as read: its key (the row's identity), deletion mark, version and
// the field values in field order.
struct RowData {
    qint64 key = 0;
    bool deleted = false;
    qint64 version = 0;
    std::vector<core::Value> values;
};

enum class Buffering { None, Row, Table };

// The outcome of a save. Conflicts lists the keys of rows another session
// changed (or removed) since they were read; nothing was written then.
struct SaveResult {
    bool ok = true;
    std::vector<qint64> conflicts;
    QString error;
};

// A cursor's filter as set, opaque: another cursor over the same table
// takes it whole (Cursor::filter, Cursor::setFilter). Conditions of the
// language become filters through engine::setFilter (engine/query.h).
class CursorFilter
{
public:
    bool isEmpty() const { return m_sql.isEmpty() && !m_predicate; }

private:
    friend class Cursor;
    QString m_sql; // the condition in SQL, with bound parameters
    std::vector<core::Value> m_params;
    std::function<bool(const Cursor &, const RowData &)> m_predicate; // else tested here
};

// The rows of a table (or of a private query copy) in an order, with a
// current row. Rows are read as the cursor moves on, so a scan never reads
// the table twice; moving back or jumping reads single rows by key. A read
// in progress is let go before every write of the session and at the start
// of every pass (goTop, goBottom, seek), which then sees what other
// sessions wrote meanwhile; requery() reads the list of rows again.
class Cursor
{
public:
    Cursor(Session &session, const TableDef &table, bool readOnly, bool temporary);
    ~Cursor();
    Cursor(const Cursor &) = delete;
    Cursor &operator=(const Cursor &) = delete;

    Session &session() const { return m_session; }
    const TableDef &table() const { return m_table; }
    const QString &tableName() const { return m_table.name(); }
    bool isReadOnly() const { return m_readOnly; }
    bool isTemporary() const { return m_temporary; }

    // -- navigation --
    bool goTop();
    bool goBottom();
    bool skip(qint64 n = 1);
    // Moves to the row with this key; false (and nothing moves) when the
    // cursor does not hold it.
    bool goKey(qint64 key);
    // Moves to record number n (1..recCount(), in key order, marked rows
    // counted); false and nothing moves otherwise, also when the cursor
    // hides that row (marked, filtered).
    bool goRecord(qint64 n);
    bool bof() const { return m_bof; }
    bool eof() const;
    // Record number of the current row; recCount() + 1 at the end.
    qint64 recNo() const;
    // Record number of the row with this key.
    qint64 recNoOf(qint64 key) const;
    // Rows of the table, marked ones included.
    qint64 recCount() const;
    // Rows the cursor holds (reads them all).
    qint64 count();
    qint64 position() const { return m_pos; } // 0-based, in the cursor's order
    qint64 key() const; // key of the current row; 0 at the end

    // -- fields --
    int fieldCount() const { return m_table.fieldCount(); }
    int fieldIndex(const QString &name) const { return m_table.indexOf(name); }
    // The value of field i (0-based) in the current row; the empty value of
    // the field at the end of the cursor. Out of range: null.
    core::Value value(int field) const;
    core::Value value(const QString &name) const;
    std::vector<core::Value> values() const;
    bool isDeleted() const;
    // The row at a position without moving there (for browse grids); good
    // until the next call or the next move.
    const RowData *rowAt(qint64 pos)
    {
        // A grid asks cell by cell: a row read ahead, with nothing pending, at once.
        if (m_changes.empty() && m_appended.empty() && pos >= 0 && pos < qint64(m_keys.size()))
            if (const RowData *c = m_cache.find(pos);
                c && c->key == m_keys[std::size_t(pos)] && !(m_curValid && m_cur.key == c->key))
                return c;
        return rowAtRead(pos);
    }
    // Reads on until n rows are known or the rows end; the number known.
    qint64 ensureRows(qint64 n);
    bool isComplete() const { return m_complete; }

    // -- order, filter, deleted rows --
    // A tag of the table by name (case-blind), or empty for key order.
    bool setOrder(const QString &tag);
    const QString &order() const { return m_order; }
    // An order by an expression of its own (not a tag of the table).
    bool setOrderExpression(
        const QString &name, const QString &expression, bool descending = false);
    // The filter as set, so another cursor over the table can take it.
    const CursorFilter &filter() const { return m_filter; }
    void setFilter(const CursorFilter &filter);
    void clearFilter();
    bool showDeleted() const { return m_showDeleted; }
    void setShowDeleted(bool show);
    // Reads the rows again (new rows of others appear); stays on the same key.
    void requery();

    // -- seeking --
    // In the current order: the first row whose order value equals v (text
    // by prefix, case-blind, unless exact); at the end when none.
    bool seek(const core::Value &v, bool exact = false);
    // By key, whatever the order.
    bool seekKey(qint64 key);

    // -- editing --
    Buffering buffering() const { return m_buffering; }
    bool setBuffering(Buffering b);
    bool setValue(int field, const core::Value &v);
    bool setValue(const QString &name, const core::Value &v);
    // Appends a row of empty values with a new key and moves to it. The key
    // is the result (0 on failure).
    qint64 appendBlank();
    bool markDeleted();
    bool recall();
    // Writes the buffered rows in one transaction.
    SaveResult save();
    void revert();
    bool hasChanges() const { return !m_changes.empty() || !m_appended.empty(); }
    // The last read of rows failed (a damaged file, a function of a
    // condition that raised): the error was raised where it happened, and
    // the rows seen since are not all the rows. A new pass (requery, a new
    // order or filter) reads again.
    bool isFailed() const { return m_failed; }
    // The current row was appended and is not saved yet.
    bool isNew() const;
    const QString &errorText() const { return m_error; }

    // Stops the running read (keeps the keys read so far and the rest).
    void finishReading();

private:
    friend bool setFilter(Cursor &c, const QString &condition, QString *error);

    // A row appended and not saved yet: all its values.
    struct Appended {
        std::vector<core::Value> values;
        bool deleted = false;
    };
    using FieldValues = std::vector<std::pair<int, core::Value>>;

    // The condition as SQL with bound parameters, or a predicate evaluated
    // on every row; empty sql and no predicate: no filter.
    void setFilterSql(const QString &sqlText, std::vector<core::Value> params = {});
    void setFilterPredicate(std::function<bool(const Cursor &, const RowData &)> predicate);
    void invalidate();
    void startStream();
    // Lets go of the running read; the current row keeps its values.
    void dropStream();
    // A field of the current row, converted from the running read when it
    // was left there (see m_lazy).
    const core::Value &fieldAsRead(int field) const;
    // Converts what the current row left in the running read: all, or its
    // deletion mark and version.
    void settle() const;
    void settleHead() const;
    // Reads until m_keys has upTo+1 rows or the end; the row at upTo becomes
    // the current one when setCurrent.
    bool pull(qint64 upTo, bool setCurrent = true);
    // False when the read failed (raised unless quiet).
    bool fetchBlock(qint64 pos, bool quiet);
    // A read that failed: records it, raises it (unless !raise); true when
    // the user asks to try again.
    bool readFailed(const QString &error, bool aborted, bool raise = true) const;
    // The first column of the one row of a statement (0 when none).
    qint64 countOf(const QString &sqlText, std::initializer_list<qint64> params) const;
    bool replay(qint64 key);
    void refreshIfChanged();
    void readAll();
    void loadCurrent();
    bool fetch(qint64 key, RowData &out) const;
    void readRowInto(const sql::Stmt &st, RowData &row) const;
    bool matches(const RowData &row) const;
    const RowData *rowAtRead(qint64 pos);
    qint64 indexOfKey(qint64 key);
    RowChanges::Row *changesFor(bool create);
    bool isPending(qint64 key) const;
    // The row as read with the pending changes laid over it.
    const RowData *shown(qint64 key, const RowData *asRead);
    bool setDeletionMark(bool deleted);
    bool writeNow(int field, const core::Value *v, bool deleted);
    bool writeInsert(const Appended &a);
    // The fields set (field 0 never) and the mark; version -1: unchecked.
    bool writeUpdate(qint64 key, qint64 version, const FieldValues &fields, bool deleted,
        bool deletedAsRead, bool &conflict);
    // A row as saved now: its pending changes applied.
    void applySaved(RowData &row);
    QString whereSql(std::vector<core::Value> &params) const;
    QString orderBySql() const;
    bool checkWritable();

    Session &m_session;
    TableDef m_table;
    QString m_sqlName; // quoted table name, with "temp." for copies
    QString m_columns; // rowid, __del, __ver, fields
    bool m_readOnly;
    bool m_temporary;
    Buffering m_buffering = Buffering::None;
    bool m_showDeleted = false;

    QString m_order;
    QString m_orderSql;
    QString m_orderFilterSql;
    bool m_orderDesc = false;
    CursorFilter m_filter;

    std::vector<qint64> m_keys;
    bool m_complete = false;
    std::unique_ptr<sql::Stmt> m_stream;
    std::unique_ptr<sql::Stmt> m_replay; // rows read again, see replay()
    mutable std::unique_ptr<sql::Stmt> m_fetch; // one row by key, see fetch()
    qint64 m_replayPos = -1;
    qint64 m_seenVersion = -1;
    QHash<qint64, qint64> m_keyPos;
    bool m_keyPosValid = false;

    qint64 m_pos = 0;
    qint64 m_lastLoaded = -2;
    bool m_bof = false;
    mutable RowData m_cur;
    bool m_curValid = false;
    // A scan's current row: its key is read; a field (and the deletion mark
    // with the version) is converted from the running read (m_lazy) when it
    // is first asked for, the rest when the read lets go of the row.
    mutable const sql::Stmt *m_lazy = nullptr;
    mutable std::vector<char> m_converted; // by field, then the mark and version
    mutable RowCache<RowData> m_cache;
    RowData m_shown; // what rowAt() gives for a row with pending changes

    RowChanges m_changes; // of rows in the table
    std::map<qint64, Appended> m_appended;
    std::map<std::string, std::unique_ptr<sql::Stmt>> m_updates;
    FieldValues m_fields; // the fields a write changes
    mutable QString m_error;
    mutable bool m_failed = false;
};

} // namespace engine
