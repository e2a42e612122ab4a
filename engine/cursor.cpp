/*
 * Walks the rows of one table in key or index order, filters them, and edits them at once or
 * through a buffer. Keys gathered from a running SELECT go into m_keys, m_pos is an index into
 * that list, and m_cur holds the row there, perhaps still unconverted in the statement m_lazy
 * points to. Rows visited again come from a cache, a second running statement, a block read or a
 * single fetch. Buffered edits wait in m_changes and m_appended until save() writes them in one
 * transaction. A new order or filter drops what was read and looks for the current key again.
 */
#include "engine/cursor.h"

#include "engine/expr/sqlvalue.h"
#include "engine/indexsql.h"
#include "engine/session.h"
#include "engine/sessioninternal.h"
#include "engine/sqlitehandle.h"

#include "core/error.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace engine {

namespace {

// A column of the current row as the field's value, into out (which keeps
// its storage when it holds a value of the same kind). The column is taken
// once as SQLite holds it and read from there: the connections run without
// a mutex of their own, where SQLite's column values may be read directly.
void readInto(const sql::Stmt &st, int col, const Field &f, core::Value &out)
{
    sqlite3_value *v = sqlite3_column_value(st.get(), col);
    const int type = sqlite3_value_type(v);
    if (type == SQLITE_NULL) {
        out = core::Value();
        return;
    }
    switch (f.type) {
    case FieldType::Text:
    case FieldType::Memo: {
        // The text is asked for before its length: asking may convert the value to UTF-8, and the
        // byte count fits the pointer only after that.
        const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
        if (p)
            out.setTextFromUtf8(QByteArrayView(p, sqlite3_value_bytes(v)));
        else
            out.setText(QString());
        return;
    }
    case FieldType::Integer:
        // SQLite types values and not columns, so an Integer field may hold a REAL; taken as
        // int64, 2.5 would be cut to 2.
        out.setNumber(
            type == SQLITE_FLOAT ? sqlite3_value_double(v) : double(sqlite3_value_int64(v)));
        return;
    case FieldType::Number:
        out.setNumber(sqlite3_value_double(v));
        return;
    case FieldType::Currency:
        out = core::Value(core::Currency::fromDouble(sqlite3_value_double(v)));
        return;
    case FieldType::Date: {
        // "yyyy-MM-dd" read straight from the bytes; anything else through Qt.
        const auto *p = sqlite3_value_text(v);
        const int n = sqlite3_value_bytes(v);
        if (n == 0 || !p) {
            out.setDate(QDate());
            return;
        }
        // Reads count digits from the given place, or gives -1 at the first byte that is no digit.
        // "2024-03-15" gives 2024, 3 and 15; in "2024-0x-15" the month is -1 and the text goes on
        // to Qt's parser.
        auto digits = [p](int from, int count) {
            int d = 0;
            for (int i = from; i < from + count; ++i) {
                if (p[i] < '0' || p[i] > '9')
                    return -1;
                d = d * 10 + (p[i] - '0');
            }
            return d;
        };
        if (n == 10 && p[4] == '-' && p[7] == '-') {
            const int y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
            if (y >= 0 && m >= 0 && d >= 0) {
                // Digits alone do not make a day: "2024-02-30" gives an invalid QDate, which is
                // stored as it is without asking Qt's parser.
                out.setDate(QDate(y, m, d));
                return;
            }
        }
        out.setDate(QDate::fromString(
            QString::fromUtf8(reinterpret_cast<const char *>(p), n), Qt::ISODate));
        return;
    }
    case FieldType::DateTime: {
        const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
        const QString s = p ? QString::fromUtf8(p, sqlite3_value_bytes(v)) : QString();
        out = s.isEmpty() ? core::Value::emptyDateTime()
                          : core::Value(core::DateTime {expr::dateTimeFromSql(s)});
        return;
    }
    case FieldType::Logical:
        out = core::Value(sqlite3_value_int64(v) != 0);
        return;
    }
    out = core::Value();
}

// A column as a value of its own: numbers and texts made at once, the
// rest as readInto() makes them.
core::Value readValue(const sql::Stmt &st, int col, const Field &f)
{
    // Makes the value without storing it in m_cur. NULL, text in a numeric field and the remaining
    // field types fall through to readInto() at the end.
    sqlite3_value *v = sqlite3_column_value(st.get(), col);
    const int type = sqlite3_value_type(v);
    switch (f.type) {
    case FieldType::Number:
    case FieldType::Integer:
        if (type == SQLITE_FLOAT || (type == SQLITE_INTEGER && f.type == FieldType::Number))
            return core::Value(sqlite3_value_double(v));
        if (type == SQLITE_INTEGER)
            return core::Value(double(sqlite3_value_int64(v)));
        break;
    case FieldType::Text:
    case FieldType::Memo:
        if (type != SQLITE_NULL)
            if (const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(v))) {
                core::Value text {QString()};
                text.setTextFromUtf8(QByteArrayView(p, sqlite3_value_bytes(v)));
                return text;
            }
        break;
    default:
        break;
    }
    core::Value out;
    readInto(st, col, f, out);
    return out;
}

// Values of a blank row, one per field in table order. They serve a new record and also stand in
// for a row whose key is known but which can no longer be read.
std::vector<core::Value> emptyValues(const TableDef &t)
{
    std::vector<core::Value> v;
    v.reserve(std::size_t(t.fieldCount()));
    for (const Field &f : t.fields())
        v.push_back(f.emptyValue());
    return v;
}

} // namespace

// Sets the column layout that the row reads rely on: rowid, __del and __ver are columns 0 to 2, so
// field i is column i + 3. goTop() already reads the first row, so the name, the columns and
// m_showDeleted must be set before it.
Cursor::Cursor(Session &session, const TableDef &table, bool readOnly, bool temporary)
    : m_session(session)
    , m_table(table)
    , m_readOnly(readOnly)
    , m_temporary(temporary)
    , m_cache(512)
{
    m_sqlName = (temporary ? u"temp."_s : QString()) + sql::quoted(table.name());
    QStringList cols {u"rowid"_s, u"__del"_s, u"__ver"_s};
    for (const Field &f : table.fields())
        cols << sql::quoted(f.name);
    m_columns = cols.join(u", "_s);
    m_showDeleted = !session.settings().deletedHidden;
    goTop();
}

Cursor::~Cursor() = default;

// ---------------------------------------------------------------- reading

QString Cursor::whereSql(std::vector<core::Value> &params) const
{
    // Appends the filter's parameters in the order of their question marks. A caller with a
    // condition of its own must put it after this text and push its values after these. A
    // predicate filter does not appear here; matches() tests it row by row.
    QStringList conds;
    if (!m_showDeleted)
        conds << u"__del = 0"_s;
    if (!m_orderFilterSql.isEmpty())
        conds << u'(' + m_orderFilterSql + u')';
    if (!m_filter.m_sql.isEmpty()) {
        conds << u'(' + m_filter.m_sql + u')';
        params.insert(params.end(), m_filter.m_params.begin(), m_filter.m_params.end());
    }
    return conds.isEmpty() ? QString() : u" WHERE "_s + conds.join(u" AND "_s);
}

QString Cursor::orderBySql() const
{
    // The rowid at the end gives equal values a fixed sequence, ascending even under DESC.
    // startStream() counts on that when it resumes within a group of equal values.
    if (m_orderSql.isEmpty())
        return u" ORDER BY rowid"_s;
    return u" ORDER BY "_s + m_orderSql + (m_orderDesc ? u" DESC"_s : QString()) + u", rowid"_s;
}

// Forgets what was read but leaves m_pos, the pending changes and the appended rows alone. m_pos
// then refers to an empty key list, so callers note the current key first and follow with goKey()
// or goTop().
void Cursor::invalidate()
{
    m_failed = false;
    dropStream();
    m_replay.reset();
    m_keys.clear();
    m_complete = false;
    m_keyPos.clear();
    m_keyPosValid = false;
    m_cache.clear();
    m_curValid = false;
}

void Cursor::startStream()
{
    std::vector<core::Value> params;
    QString where = whereSql(params);
    // A paused read goes on after the last row read.
    if (!m_keys.empty()) {
        QString after;
        if (m_orderSql.isEmpty()) {
            after = u"rowid > ?"_s;
            params.push_back(core::Value(m_keys.back()));
        } else {
            // The place in an index order is the pair of order value and rowid. Only the rowid is
            // kept in m_keys, so the order value is read back from the row.
            sql::Stmt last(SessionAccess::handle(m_session),
                u"SELECT "_s + m_orderSql + u" FROM "_s + m_sqlName + u" WHERE rowid = ?"_s);
            last.bindInt(1, m_keys.back());
            const int rc = last.isValid() ? last.step() : SQLITE_DONE;
            if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
                // The state is settled before readFailed(), which may throw: the cursor is then
                // left without a running statement and marked complete. A retry takes the mark
                // back and starts over.
                dropStream();
                m_complete = true;
                if (readFailed(last.error(), last.aborted())) {
                    m_complete = false;
                    startStream();
                }
                return;
            }
            // With the last row gone or its order value NULL there is nothing to go on from, since
            // a comparison with NULL is not true in SQL. The keys are read again in full instead.
            if (rc != SQLITE_ROW || last.isNull(0)) {
                dropStream();
                readAll();
                return;
            }
            core::Value v;
            // The value is bound again in the storage class it came in. SQLite sorts numbers
            // before texts, so a number sent back as text could miss its equals.
            switch (last.columnType(0)) {
            case SQLITE_INTEGER:
                v = core::Value(last.int64(0));
                break;
            case SQLITE_FLOAT:
                v = core::Value(last.real(0));
                break;
            default:
                v = core::Value(last.text(0));
                break;
            }
            const QString cmp = m_orderDesc ? u" < ?"_s : u" > ?"_s;
            // In descending order after value 50 and rowid 7 this asks for values below 50, or
            // equal to 50 with a rowid above 7. The outer brackets keep the OR inside the AND with
            // the filter.
            after = u"("_s + m_orderSql + cmp + u" OR ("_s + m_orderSql + u" = ? AND rowid > ?))"_s;
            params.push_back(v);
            params.push_back(v);
            params.push_back(core::Value(m_keys.back()));
        }
        where += (where.isEmpty() ? u" WHERE "_s : u" AND "_s) + after;
    }
    const QString text = u"SELECT "_s + m_columns + u" FROM "_s + m_sqlName + where + orderBySql();
    m_stream = std::make_unique<sql::Stmt>(SessionAccess::statement(m_session, text));
    if (!m_stream->isValid()) {
        // Never an empty cursor in silence.
        const QString error = m_stream->error();
        dropStream();
        m_complete = true;
        readFailed(error, false);
        return;
    }
    for (int i = 0; i < int(params.size()); ++i)
        m_stream->bind(i + 1, params[std::size_t(i)]);
}

// Ends the running read. m_lazy may still point into the statement, so the current row's remaining
// fields are taken out first; resetting m_stream alone would lose them and leave m_lazy dangling.
void Cursor::dropStream()
{
    settle();
    m_stream.reset();
}

// Turns a half-read current row into plain values, after which the statement may step or go.
// Without a lazy row it does nothing, so it can be called again at no cost.
void Cursor::settle() const
{
    if (!m_lazy)
        return;
    settleHead();
    for (int i = 0; i < m_table.fieldCount(); ++i)
        if (!m_converted[std::size_t(i)])
            readInto(*m_lazy, i + 3, m_table.field(i), m_cur.values[std::size_t(i)]);
    m_lazy = nullptr;
}

void Cursor::settleHead() const
{
    // m_converted has one entry more than there are fields. With 5 fields, entries 0 to 4 are the
    // fields and entry 5 stands for the deletion mark and the version together.
    const std::size_t head = std::size_t(m_table.fieldCount());
    if (!m_lazy || m_converted[head])
        return;
    m_cur.deleted = m_lazy->int64(1) != 0;
    m_cur.version = m_lazy->int64(2);
    m_converted[head] = 1;
}

// Gives the field without pending changes and, unlike value(), keeps the converted value in m_cur.
// setValue() compares with it to see whether an edit changes anything. The index must be in range.
const core::Value &Cursor::fieldAsRead(int field) const
{
    if (m_lazy && !m_converted[std::size_t(field)]) {
        readInto(*m_lazy, field + 3, m_table.field(field), m_cur.values[std::size_t(field)]);
        m_converted[std::size_t(field)] = 1;
    }
    return m_cur.values[std::size_t(field)];
}

void Cursor::readRowInto(const sql::Stmt &st, RowData &r) const
{
    // The statement must select exactly the columns of m_columns, in that order.
    r.key = st.int64(0);
    r.deleted = st.int64(1) != 0;
    r.version = st.int64(2);
    const std::size_t n = std::size_t(m_table.fieldCount());
    r.values.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        readInto(st, int(i) + 3, m_table.field(int(i)), r.values[i]);
}

bool Cursor::matches(const RowData &row) const
{
    return !m_filter.m_predicate || m_filter.m_predicate(*this, row);
}

// Reads on until m_keys holds position upTo (counted from 0) or the rows end, and says whether
// that position exists. With 3 keys known, pull(4) has to find two more. With setCurrent the row
// at upTo goes into m_cur.
bool Cursor::pull(qint64 upTo, bool setCurrent)
{
    if (qint64(m_keys.size()) > upTo || m_complete)
        return qint64(m_keys.size()) > upTo;
    if (!m_stream)
        startStream();
    while (m_stream && qint64(m_keys.size()) <= upTo) {
        // The next step overwrites the columns m_lazy refers to, so the lazy row must be settled
        // or given up before it.
        if (m_lazy) {
            // The current row is left for another one, or stays and keeps its values.
            if (setCurrent) {
                m_lazy = nullptr;
                m_curValid = false;
            } else {
                settle();
            }
        }
        const int rc = m_stream->step();
        if (rc != SQLITE_ROW) {
            // Error and abort state are copied out first, because dropStream() destroys the
            // statement that holds them.
            const QString error = rc == SQLITE_DONE ? QString() : m_stream->error();
            const bool aborted = rc != SQLITE_DONE && m_stream->aborted();
            dropStream();
            m_complete = true;
            if (rc != SQLITE_DONE && readFailed(error, aborted)) {
                // Again: the read goes on after the last row read.
                m_complete = false;
                startStream();
                continue;
            }
            // Appended rows not saved yet come last.
            for (const auto &a : m_appended)
                if (std::find(m_keys.begin(), m_keys.end(), a.first) == m_keys.end())
                    m_keys.push_back(a.first);
            break;
        }
        const qint64 pos = qint64(m_keys.size());
        if (pos == upTo && setCurrent && !m_filter.m_predicate) {
            // The common step of a scan: straight into the current row, each
            // field converted when it is read.
            m_cur.key = m_stream->int64(0);
            // The values of the previous row stay in m_cur.values until each field is converted,
            // so while m_lazy is set a field may be used only when its m_converted entry says so.
            m_cur.values.resize(std::size_t(m_table.fieldCount()));
            m_converted.assign(std::size_t(m_table.fieldCount()) + 1, 0); // the fields, the head
            m_lazy = m_stream.get();
            m_curValid = true;
            m_keys.push_back(m_cur.key);
            continue;
        }
        // A predicate needs the full row. Without one, only the 256 positions up to the target are
        // kept: for upTo = 1000 the rows from 745 on go into the cache, and of the earlier ones
        // just the key is noted.
        if (m_filter.m_predicate || pos == upTo || pos + 256 > upTo) {
            RowData &row = pos == upTo && setCurrent ? m_cur : m_cache.slot(pos);
            readRowInto(*m_stream, row);
            // A refused row takes no position: m_keys does not grow and the next row is tried for
            // the same pos. What was written there has to be taken back, or the position would
            // show a row the filter hides.
            if (!matches(row)) {
                if (&row == &m_cur)
                    m_curValid = false;
                else
                    m_cache.remove(pos);
                continue;
            }
            m_keys.push_back(row.key);
            if (&row == &m_cur)
                m_curValid = true;
        } else {
            m_keys.push_back(m_stream->int64(0));
        }
    }
    m_keyPosValid = false;
    return qint64(m_keys.size()) > upTo;
}

void Cursor::readAll()
{
    if (m_complete)
        return;
    if (m_filter.m_predicate) {
        pull(std::numeric_limits<qint64>::max() - 1, false);
        return;
    }
    // Keys only: the rest of the rows are read when visited.
    dropStream();
    std::vector<core::Value> params;
    sql::Stmt st(SessionAccess::handle(m_session),
        u"SELECT rowid FROM "_s + m_sqlName + whereSql(params) + orderBySql());
    for (int i = 0; i < int(params.size()); ++i)
        st.bind(i + 1, params[std::size_t(i)]);
    std::vector<qint64> keys;
    keys.reserve(m_keys.size());
    for (;;) {
        const int rc = st.step();
        if (rc == SQLITE_ROW) {
            keys.push_back(st.int64(0));
            continue;
        }
        if (rc == SQLITE_DONE || !readFailed(st.error(), st.aborted()))
            break;
        st.reset(); // again, from the start
        keys.clear();
        for (int i = 0; i < int(params.size()); ++i)
            st.bind(i + 1, params[std::size_t(i)]);
    }
    // The cache goes by position, so it holds only while the old keys are the start of the new
    // list. Old keys 1, 2, 3 against 1, 2, 3, 4 keep it; against 1, 3, 4 it is emptied.
    const bool same =
        keys.size() >= m_keys.size() && std::equal(m_keys.begin(), m_keys.end(), keys.begin());
    if (!same)
        m_cache.clear();
    // Taken from the old list before it is replaced, as m_pos may mean another row afterwards.
    // Below, the cursor follows its key to the new place; if the key is gone it keeps its position
    // number, limited to the end of the list.
    const qint64 current = (m_pos < qint64(m_keys.size())) ? m_keys[std::size_t(m_pos)] : 0;
    const bool atEnd = m_pos >= qint64(m_keys.size());
    m_keys = std::move(keys);
    m_complete = true;
    m_keyPosValid = false;
    // Keep the unsaved appended rows at the end.
    for (const auto &a : m_appended)
        if (std::find(m_keys.begin(), m_keys.end(), a.first) == m_keys.end())
            m_keys.push_back(a.first);
    if (!same) {
        if (atEnd)
            m_pos = qint64(m_keys.size());
        else if (const qint64 i = indexOfKey(current); i >= 0)
            m_pos = i;
        else
            m_pos = std::min<qint64>(m_pos, qint64(m_keys.size()));
    }
}

void Cursor::finishReading()
{
    // Let go of the running reads (they hold a snapshot of the file); the
    // next row read starts again after the last one.
    dropStream();
    m_replay.reset();
}

// Reads one row by key, regardless of order and filter. False covers both a row that is gone and a
// read that was given up; out is untouched then, and loadCurrent() puts a blank row in its place.
bool Cursor::fetch(qint64 key, RowData &out) const
{
    for (;;) {
        // The cursor keeps its statement; prepared again after a box.
        if (!m_fetch) {
            auto st = std::make_unique<sql::Stmt>(SessionAccess::handle(m_session),
                u"SELECT "_s + m_columns + u" FROM "_s + m_sqlName + u" WHERE rowid = ?"_s);
            if (!st->isValid()) {
                m_error = st->error();
                return false;
            }
            m_fetch = std::move(st);
        }
        sql::Stmt &st = *m_fetch;
        st.bindInt(1, key);
        const int rc = st.step();
        if (rc == SQLITE_ROW) {
            readRowInto(st, out); // into the row's own storage
            st.reset();
            return true;
        }
        st.reset();
        if (rc == SQLITE_DONE)
            return false;
        const QString error = st.error();
        const bool aborted = st.aborted();
        m_fetch.reset();
        if (!readFailed(error, aborted))
            return false;
    }
}

// A read that failed is never the end of the rows: the cursor says so and
// the error is raised here, after SQLite has let go of the statement.
bool Cursor::readFailed(const QString &error, bool aborted, bool raise) const
{
    // True tells the caller to read again; the failure mark is then taken back. An aborted read
    // throws before any choice is offered, so callers must have their state in order beforehand.
    // With raise false, just the mark and the text are left for the cursor's user.
    m_failed = true;
    m_error = error;
    if (aborted)
        throw core::AbortError();
    if (!raise || core::raise(error) != core::ErrorChoice::Retry)
        return false;
    m_failed = false;
    return true;
}

// Runs a query that yields one number. 0 also stands for no row and for a failure that was given
// up, so goRecord() takes a key of 0 as none.
qint64 Cursor::countOf(const QString &text, std::initializer_list<qint64> params) const
{
    for (;;) {
        sql::Stmt &st = SessionAccess::prepared(m_session, text);
        if (!st.isValid())
            return 0;
        int i = 1;
        for (const qint64 p : params)
            st.bindInt(i++, p);
        const int rc = st.step();
        const qint64 n = rc == SQLITE_ROW ? st.int64(0) : 0;
        st.reset();
        if (rc == SQLITE_ROW || rc == SQLITE_DONE || !readFailed(st.error(), st.aborted()))
            return n;
    }
}

// Brings the row at m_pos into m_cur, trying in turn what is there already, an unsaved appended
// row, the cache, the replay, a block read and a single fetch. If nothing can be read, a blank row
// with the right key stands in, so the position stays usable.
void Cursor::loadCurrent()
{
    if (m_pos >= qint64(m_keys.size())) {
        m_curValid = false;
        return;
    }
    const qint64 k = m_keys[std::size_t(m_pos)];
    if (m_curValid && m_cur.key == k)
        return;
    m_lazy = nullptr; // another row comes in
    // One position on from the row loaded last counts as a walk and may start a replay or a block
    // read; a jump fetches its single row. Position 11 after 10 is a walk, 12 after 10 is not.
    const bool sequential = m_pos == m_lastLoaded + 1;
    m_lastLoaded = m_pos;
    if (auto it = m_appended.find(k); it != m_appended.end()) {
        m_cur = RowData {k, false, 0, it->second.values};
    } else if (RowData *c = m_cache.find(m_pos); c && c->key == k) {
        m_cur = *c;
    } else if (sequential && replay(k)) {
        // moving on row by row over rows read before: read them again in one go
    } else if (sequential && !fetchBlock(m_pos, false)) {
        m_cur = RowData {k, false, 0, emptyValues(m_table)}; // the failure was raised
    } else if (sequential && (c = m_cache.find(m_pos)) && c->key == k) {
        m_cur = *c; // moving on row by row: read the next rows at once
    } else if (!fetch(k, m_cur)) {
        // Removed by someone else since the keys were read.
        m_cur = RowData {k, false, 0, emptyValues(m_table)};
    }
    m_curValid = true;
}

qint64 Cursor::indexOfKey(qint64 k)
{
    if (m_orderSql.isEmpty() && !m_filter.m_predicate) {
        // Key order: the keys are ascending (appended rows come last), and
        // mostly without gaps: the place is guessed from the first and the
        // last key, then looked for near the guess, then among all.
        auto from = m_keys.begin(), to = m_keys.end();
        const qint64 n = qint64(m_keys.size());
        if (n > 0 && m_keys.front() <= k && k <= m_keys.back()) {
            // Keys 101 to 1100 without gaps give n = 1000 and span = 999, so k = 601 leads to 500
            // * 999 / 999 = 500, its exact index. Below 2^31 for both span and n the product stays
            // under 2^62 and cannot overflow; otherwise doubles are used.
            const qint64 first = m_keys.front(), span = m_keys.back() - first;
            const qint64 guess = span == 0 ? 0
                : span < (qint64(1) << 31) && n < (qint64(1) << 31)
                ? (k - first) * (n - 1) / span
                : qint64(double(k - first) / double(span) * double(n - 1));
            const qint64 g = std::clamp<qint64>(guess, 0, n - 1);
            if (m_keys[std::size_t(g)] == k)
                return g;
            // The window of 64 keys either way counts only when k lies between the keys at its
            // ends; otherwise the binary search takes the whole list.
            const qint64 lo = std::max<qint64>(g - 64, 0), hi = std::min<qint64>(g + 64, n - 1);
            if (m_keys[std::size_t(lo)] <= k && k <= m_keys[std::size_t(hi)]) {
                from = m_keys.begin() + lo;
                to = m_keys.begin() + hi + 1;
            }
        }
        auto it = std::lower_bound(from, to, k);
        if (it != to && *it == k)
            return qint64(it - m_keys.begin());
    }
    // The map is built on first need and holds until m_keys changes, so code that adds, removes or
    // replaces keys must clear m_keyPosValid. A result of -1 means the key is not among those read
    // so far; the row may still come.
    if (!m_keyPosValid) {
        m_keyPos.clear();
        m_keyPos.reserve(qsizetype(m_keys.size()));
        for (qint64 i = 0; i < qint64(m_keys.size()); ++i)
            m_keyPos.insert(m_keys[std::size_t(i)], i);
        m_keyPosValid = true;
    }
    return m_keyPos.value(k, -1);
}

// ---------------------------------------------------------------- navigation

bool Cursor::eof() const { return m_pos >= qint64(m_keys.size()); }

// Rows kept from earlier reads are read again once another session has
// written to the file (checked where a pass starts, not on every step).
void Cursor::refreshIfChanged()
{
    // A running read holds the file as it was: let it go first.
    dropStream();
    m_replay.reset();
    const qint64 v = SessionAccess::dataVersion(m_session);
    if (v == m_seenVersion)
        return;
    m_seenVersion = v;
    // Only contents are dropped. m_keys and m_pos stay, so rows are read again under the known
    // keys, and one removed meanwhile shows as a blank row.
    m_cache.clear();
    m_replay.reset();
    m_curValid = false;
}

// Position 0 is also the end when no row passes the filter; then both ends hold at once and the
// result is false.
bool Cursor::goTop()
{
    refreshIfChanged();
    m_bof = false;
    m_pos = 0;
    pull(0);
    if (m_keys.empty())
        m_bof = true;
    loadCurrent();
    return !eof();
}

bool Cursor::goBottom()
{
    refreshIfChanged();
    readAll();
    m_bof = m_keys.empty();
    m_pos = m_keys.empty() ? 0 : qint64(m_keys.size()) - 1;
    loadCurrent();
    return !eof();
}

// Moving past the last row stops at the end position: on the last of 3 rows, skip(1) gives m_pos =
// 3 and false. Moving back too far stays on the first row with m_bof set: from position 1,
// skip(-3) has target -2 and also gives false.
bool Cursor::skip(qint64 n)
{
    if (n > 0) {
        m_bof = false;
        const qint64 target = m_pos + n;
        pull(target);
        m_pos = std::min<qint64>(target, qint64(m_keys.size()));
    } else if (n < 0) {
        if (eof())
            readAll();
        const qint64 target = std::min<qint64>(m_pos, qint64(m_keys.size())) + n;
        if (target < 0) {
            m_pos = 0;
            m_bof = true;
        } else {
            m_pos = target;
            m_bof = false;
        }
    }
    loadCurrent();
    return !eof() && !m_bof;
}

bool Cursor::goKey(qint64 k)
{
    qint64 i = indexOfKey(k);
    // Read on through the running rows until the key comes (in key order
    // only as far as keys below it).
    while (i < 0 && !m_complete) {
        // In key order the keys still to come are larger than the last one read, so with keys read
        // up to 500 a search for 320 ends here. Pending changes switch this shortcut off.
        if (m_orderSql.isEmpty() && !m_filter.m_predicate && !m_keys.empty() && m_keys.back() > k
            && !hasChanges())
            break;
        // Reads 1024 more rows at a time and looks through the new keys only, as indexOfKey() has
        // covered the earlier ones.
        const std::size_t from = m_keys.size();
        pull(qint64(from) + 1023, false);
        for (std::size_t j = from; j < m_keys.size(); ++j)
            if (m_keys[j] == k) {
                i = qint64(j);
                break;
            }
    }
    if (i < 0)
        return false;
    m_pos = i;
    m_bof = false;
    loadCurrent();
    return true;
}

// Unlike goKey(), a miss leaves the cursor at the end. That position is the number of keys, so all
// of them must be read first.
bool Cursor::seekKey(qint64 k)
{
    if (goKey(k))
        return true;
    readAll();
    m_pos = qint64(m_keys.size());
    m_curValid = false;
    return false;
}

bool Cursor::goRecord(qint64 n)
{
    if (n < 1 || n > recCount())
        return false;
    const qint64 k = countOf(
        u"SELECT rowid FROM "_s + m_sqlName + u" ORDER BY rowid LIMIT 1 OFFSET ?"_s, {n - 1});
    return k != 0 && goKey(k);
}

qint64 Cursor::recCount() const
{
    qint64 n = countOf(u"SELECT count(*) FROM "_s + m_sqlName, {});
    n += qint64(m_appended.size());
    return n;
}

qint64 Cursor::recNo() const
{
    if (eof())
        return recCount() + 1;
    return recNoOf(m_keys[std::size_t(m_pos)]);
}

// Counts saved and appended rows up to this key, whatever order or filter is on: with keys 2, 5
// and 9, key 9 is record 3.
qint64 Cursor::recNoOf(qint64 k) const
{
    qint64 n = countOf(u"SELECT count(*) FROM "_s + m_sqlName + u" WHERE rowid <= ?"_s, {k});
    for (const auto &a : m_appended)
        if (a.first <= k)
            ++n;
    return n;
}

qint64 Cursor::count()
{
    readAll();
    return qint64(m_keys.size());
}

qint64 Cursor::key() const { return eof() ? 0 : m_keys[std::size_t(m_pos)]; }

// ---------------------------------------------------------------- fields

core::Value Cursor::value(int field) const
{
    if (field < 0 || field >= m_table.fieldCount())
        return {};
    if (eof() || !m_curValid)
        return m_table.field(field).emptyValue();
    // The layers are asked from the newest down: a pending change of this field, then the values
    // of an unsaved appended row, then the row as read.
    if (!m_changes.empty()) {
        if (const RowChanges::Row *r = m_changes.find(m_cur.key)) {
            core::Value v;
            if (m_changes.value(*r, field, &v))
                return v;
        }
    }
    if (!m_appended.empty())
        if (auto it = m_appended.find(m_cur.key); it != m_appended.end())
            return it->second.values[std::size_t(field)];
    // A scan's field is given as read, not kept: a scan reads each field once.
    if (m_lazy && !m_converted[std::size_t(field)])
        return readValue(*m_lazy, field + 3, m_table.field(field));
    return m_cur.values[std::size_t(field)];
}

core::Value Cursor::value(const QString &name) const { return value(m_table.indexOf(name)); }

std::vector<core::Value> Cursor::values() const
{
    std::vector<core::Value> out;
    for (int i = 0; i < m_table.fieldCount(); ++i)
        out.push_back(value(i));
    return out;
}

bool Cursor::isNew() const
{
    if (eof() || !m_curValid)
        return false;
    return m_appended.count(m_cur.key) != 0;
}

bool Cursor::isDeleted() const
{
    if (eof() || !m_curValid)
        return false;
    if (const RowChanges::Row *r = m_changes.empty() ? nullptr : m_changes.find(m_cur.key))
        return RowChanges::deleted(*r);
    if (auto it = m_appended.find(m_cur.key); it != m_appended.end())
        return it->second.deleted;
    // While the row is lazy, m_cur.deleted may still belong to the row before it.
    settleHead();
    return m_cur.deleted;
}

qint64 Cursor::ensureRows(qint64 n)
{
    if (n > 0)
        pull(n - 1, false);
    return std::min<qint64>(n, qint64(m_keys.size()));
}

// rowAt() for a row not read ahead, or with changes pending.
const RowData *Cursor::rowAtRead(qint64 pos)
{
    // Gives any position without moving the cursor. The pointer leads into m_shown, m_cur or the
    // cache, so it must not be kept across further reads. A row that cannot be read is cached as a
    // blank one and its failure is not raised.
    if (pos < 0 || !pull(pos, false))
        return nullptr;
    const qint64 k = m_keys[std::size_t(pos)];
    if (auto it = m_appended.find(k); it != m_appended.end()) {
        m_shown = RowData {k, it->second.deleted, 0, it->second.values};
        return &m_shown;
    }
    if (m_curValid && m_cur.key == k) {
        settle();
        return shown(k, &m_cur);
    }
    if (RowData *c = m_cache.find(pos); c && c->key == k)
        return shown(k, c);
    fetchBlock(pos, true);
    if (RowData *c = m_cache.find(pos); c && c->key == k)
        return shown(k, c);
    RowData &r = m_cache.slot(pos);
    r = RowData {k, false, 0, emptyValues(m_table)};
    return shown(k, &r);
}

const RowData *Cursor::shown(qint64 k, const RowData *asRead)
{
    const RowChanges::Row *r = m_changes.empty() ? nullptr : m_changes.find(k);
    if (!r)
        return asRead;
    // The changes are laid over a copy, because m_cur and the cache must keep the row as read for
    // later comparison.
    m_shown = *asRead;
    m_changes.fields(*r, m_fields);
    for (auto &[field, v] : m_fields)
        m_shown.values[std::size_t(field)] = std::move(v);
    m_shown.deleted = RowChanges::deleted(*r);
    return &m_shown;
}

// Key order: the rows from the key on, read as one running statement while
// the cursor moves on row by row over keys it knows already.
bool Cursor::replay(qint64 k)
{
    // Only in plain key order without a predicate is the next row of this statement expected to be
    // the next key in m_keys.
    if (!m_orderSql.isEmpty() || m_filter.m_predicate)
        return false;
    // m_replayPos is the position whose row the next step brings. When the cursor stands
    // elsewhere, the statement starts anew at k.
    if (!m_replay || m_replayPos != m_pos) {
        std::vector<core::Value> params;
        QString where = whereSql(params);
        where += (where.isEmpty() ? u" WHERE "_s : u" AND "_s) + u"rowid >= ?"_s;
        params.push_back(core::Value(k));
        m_replay = std::make_unique<sql::Stmt>(SessionAccess::handle(m_session),
            u"SELECT "_s + m_columns + u" FROM "_s + m_sqlName + where + u" ORDER BY rowid"_s);
        if (!m_replay->isValid()) {
            m_replay.reset();
            return false;
        }
        for (int i = 0; i < int(params.size()); ++i)
            m_replay->bind(i + 1, params[std::size_t(i)]);
    }
    if (m_replay->step() != SQLITE_ROW || m_replay->int64(0) != k) {
        // The rows changed meanwhile (or the read failed): read them one by
        // one, which says why.
        m_replay.reset();
        return false;
    }
    readRowInto(*m_replay, m_cur);
    m_replayPos = m_pos + 1;
    return true;
}

// Reads the rows from pos on in one statement (a grid reads on row by row).
// A failure is raised unless quiet (a grid's cell), where the cursor only
// says so.
bool Cursor::fetchBlock(qint64 pos, bool quiet)
{
    constexpr int block = 128;
    const qint64 end = std::min<qint64>(pos + block, qint64(m_keys.size()));
    if (pos >= end)
        return true;
    // Maps each wanted key to its position, leaving out rows already cached under the right key.
    // Rows may come back in another order or with unwanted ones between them, and are placed or
    // passed over by this map.
    QHash<qint64, qint64> at;
    at.reserve(block);
    for (qint64 p = pos; p < end; ++p)
        if (const RowData *c = m_cache.find(p); !c || c->key != m_keys[std::size_t(p)])
            at.insert(m_keys[std::size_t(p)], p);
    const qint64 first = m_keys[std::size_t(pos)];
    const qint64 last = m_keys[std::size_t(end - 1)];
    // Key order: one range of keys (rows the cursor hides are passed over).
    const bool range = m_orderSql.isEmpty() && first <= last && last - first < 4 * block;
    // A range spans fewer than 512 keys, so it steps over at most 512 rows for 128 wanted: first
    // key 1000 and last 1127 make a range, 1000 and 9000 a list. The list has 128 marks even for a
    // short block, which keeps the text the same; spare marks get -1.
    QString text = u"SELECT "_s + m_columns + u" FROM "_s + m_sqlName;
    if (range) {
        text += u" WHERE rowid BETWEEN ? AND ?"_s;
    } else {
        QString marks;
        for (int i = 0; i < block; ++i)
            marks += i ? u",?"_s : u"?"_s;
        text += u" WHERE rowid IN ("_s + marks + u')';
    }
    for (;;) {
        sql::Stmt &st = SessionAccess::prepared(m_session, text);
        if (!st.isValid()) {
            readFailed(m_session.errorText(), false, !quiet);
            return false;
        }
        if (range) {
            st.bindInt(1, first);
            st.bindInt(2, last);
        } else {
            for (int i = 0; i < block; ++i) {
                const qint64 p = pos + i;
                st.bindInt(i + 1, p < end ? m_keys[std::size_t(p)] : -1);
            }
        }
        int rc;
        while ((rc = st.step()) == SQLITE_ROW)
            if (auto it = at.find(st.int64(0)); it != at.end())
                readRowInto(st, m_cache.slot(it.value()));
        st.reset();
        // This is success even when some keys brought no row; callers must look in the cache for
        // the one they want.
        if (rc == SQLITE_DONE)
            return true;
        if (!readFailed(st.error(), st.aborted(), !quiet))
            return false;
    }
}

// ---------------------------------------------------------------- order, filter

bool Cursor::setOrder(const QString &tagName)
{
    // The tag is looked up and translated before the cursor is touched, so a refused order leaves
    // the old one in force. An empty name returns to key order.
    m_error.clear();
    QString sqlText;
    QString filterText;
    bool desc = false;
    QString name;
    if (!tagName.trimmed().isEmpty()) {
        const TableDef *t = m_temporary ? nullptr : m_session.schema().table(m_table.name());
        const IndexTag *tag = t ? t->tag(tagName) : nullptr;
        if (!tag) {
            m_error = u"Нет индекса "_s + tagName.trimmed();
            return false;
        }
        sqlText = indexsql::tagSql(*t, *tag);
        if (sqlText.isEmpty()) {
            m_error = u"Неверное выражение индекса "_s + tag->expression;
            return false;
        }
        desc = tag->descending;
        name = tag->name;
        filterText = indexsql::tagFilterSql(*t, *tag); // a tag of some rows shows those only
    }
    // The key must be taken before invalidate() empties the key list.
    const qint64 k = m_pos > 0 ? key() : 0;
    m_order = name;
    m_orderSql = sqlText;
    m_orderFilterSql = filterText;
    m_orderDesc = desc;
    invalidate();
    if (k == 0 || !goKey(k))
        goTop();
    return true;
}

bool Cursor::setOrderExpression(const QString &name, const QString &expression, bool descending)
{
    const QString s = indexsql::orderSql(m_table, expression);
    if (s.isEmpty()) {
        m_error = u"Неверное выражение индекса "_s + expression;
        return false;
    }
    const qint64 k = m_pos > 0 ? key() : 0;
    m_order = name;
    m_orderFilterSql.clear();
    // seek() recognizes the collation by this exact ending and cuts it off, so the two must change
    // together.
    m_orderSql =
        s + (m_session.settings().collation == u"MACHINE"_s ? QString() : u" COLLATE RUSSIAN"_s);
    m_orderDesc = descending;
    invalidate();
    if (k == 0 || !goKey(k))
        goTop();
    return true;
}

void Cursor::setFilterSql(const QString &sqlText, std::vector<core::Value> params)
{
    CursorFilter f;
    f.m_sql = sqlText.trimmed();
    f.m_params = std::move(params);
    setFilter(f);
}

void Cursor::setFilterPredicate(std::function<bool(const Cursor &, const RowData &)> predicate)
{
    // Starting from a fresh filter, a predicate replaces an SQL filter and the other way round.
    // The row to judge is the one passed in, which need not be the cursor's current row.
    CursorFilter f;
    f.m_predicate = std::move(predicate);
    setFilter(f);
}

void Cursor::setFilter(const CursorFilter &filter)
{
    m_filter = filter;
    requery();
}

void Cursor::clearFilter() { setFilter(CursorFilter()); }

void Cursor::setShowDeleted(bool show)
{
    if (show == m_showDeleted)
        return;
    m_showDeleted = show;
    requery();
}

void Cursor::requery()
{
    // The cursor stays on its row; one at its top (or end) goes to the top.
    const qint64 k = m_pos > 0 ? key() : 0;
    invalidate();
    if (k == 0 || !goKey(k))
        goTop();
}

bool Cursor::seek(const core::Value &v, bool exact)
{
    refreshIfChanged();
    // Without an order the value is a key; a value that is not a number leaves the position as it
    // was.
    if (m_orderSql.isEmpty())
        return v.isNumeric() && seekKey(v.toInt());
    std::vector<core::Value> params;
    QString where = whereSql(params);
    QString raw = m_orderSql;
    const bool collate = raw.endsWith(u" COLLATE RUSSIAN"_s);
    // The 16 characters are the collation ending. It is taken off the expression inside substr()
    // and put after the comparison, where it governs how the two texts are compared.
    if (collate)
        raw.chop(16);
    QString cond;
    if (v.isText() && !exact && !m_session.settings().exact) {
        cond =
            u"substr("_s + raw + u", 1, ?) = ?"_s + (collate ? u" COLLATE RUSSIAN"_s : QString());
        // The prefix length comes before the value, as in the condition: "Ива" asks for
        // substr(..., 1, 3) = "Ива" and so finds "Иванов".
        params.push_back(core::Value(qint64(v.toString().size())));
    } else {
        cond = m_orderSql + u" = ?"_s;
    }
    params.push_back(v);
    where = where.isEmpty() ? u" WHERE "_s + cond : where + u" AND "_s + cond;
    // The first match that the cursor holds (a predicate may hide some).
    sql::Stmt st(SessionAccess::handle(m_session),
        u"SELECT rowid FROM "_s + m_sqlName + where + orderBySql()
            + (m_filter.m_predicate ? QString() : u" LIMIT 1"_s));
    for (int i = 0; i < int(params.size()); ++i)
        st.bind(i + 1, params[std::size_t(i)]);
    if (m_filter.m_predicate)
        readAll();
    int rc = SQLITE_DONE;
    while (st.isValid() && (rc = st.step()) == SQLITE_ROW) {
        const qint64 k = st.int64(0);
        if (goKey(k))
            return true;
    }
    if (rc != SQLITE_DONE && readFailed(st.error(), st.aborted()))
        return seek(v, exact);
    readAll();
    m_pos = qint64(m_keys.size());
    m_curValid = false;
    return false;
}

// ---------------------------------------------------------------- editing

bool Cursor::checkWritable()
{
    // writeNow() and appendBlank() rely on this: they take the transaction's error only when
    // m_error is still empty.
    m_error.clear();
    // The private copies of queries live apart from the file.
    if (const QString refusal = m_temporary ? QString() : SessionAccess::fileRefusal(m_session);
        !refusal.isEmpty()) {
        m_error = refusal;
        return false;
    }
    if (m_readOnly) {
        m_error = u"Таблица "_s + m_table.name() + u" открыта только для чтения"_s;
        return false;
    }
    return true;
}

bool Cursor::setBuffering(Buffering b)
{
    // Unbuffered writes go straight to the file past m_changes, so nothing may be pending when
    // buffering ends.
    if (b == Buffering::None && hasChanges()) {
        m_error = u"Есть несохраненные изменения"_s;
        return false;
    }
    m_buffering = b;
    return true;
}

bool Cursor::isPending(qint64 k) const
{
    return (!m_changes.empty() && m_changes.find(k)) || m_appended.count(k);
}

RowChanges::Row *Cursor::changesFor(bool create)
{
    if (eof() || !m_curValid)
        return nullptr;
    if (RowChanges::Row *r = m_changes.find(m_cur.key))
        return r;
    // The version and deletion mark as read are the baseline that save() checks against, so they
    // must be converted before they are noted.
    settleHead();
    return create ? &m_changes.add(m_cur.key, m_cur.version, m_cur.deleted) : nullptr;
}

bool Cursor::setValue(int field, const core::Value &v)
{
    if (!checkWritable())
        return false;
    if (field < 0 || field >= m_table.fieldCount()) {
        m_error = u"Нет поля номер "_s + QString::number(field + 1);
        return false;
    }
    if (eof() || !m_curValid) {
        m_error = u"Нет текущей записи"_s;
        return false;
    }
    if (field == 0 && !m_temporary) {
        m_error = u"Ключ записи не изменяется"_s;
        return false;
    }
    const Field &f = m_table.field(field);
    if (!f.accepts(v)) {
        m_error = u"Несоответствие типа данных: поле "_s + f.name;
        return false;
    }
    const core::Value value = f.coerce(v);
    if (m_buffering == Buffering::Row && hasChanges() && !isPending(m_cur.key)) {
        // Row buffering: starting on another row writes the pending one.
        if (!save().ok)
            return false;
    }
    if (m_buffering == Buffering::None) {
        settleHead();
        return writeNow(field, &value, m_cur.deleted);
    }
    if (auto it = m_appended.find(m_cur.key); it != m_appended.end()) {
        it->second.values[std::size_t(field)] = value;
        return true;
    }
    // Only what differs from the row as read is kept (and written).
    RowChanges::Row *r = changesFor(true);
    // Setting a field from 5 to 7 and back to 5 removes the change again.
    if (value == fieldAsRead(field))
        m_changes.unset(*r, field);
    else
        m_changes.set(*r, field, value);
    return true;
}

bool Cursor::setValue(const QString &name, const core::Value &v)
{
    const int i = m_table.indexOf(name);
    if (i < 0) {
        m_error = u"Неверное имя поля "_s + name;
        return false;
    }
    return setValue(i, v);
}

// Writes the current row at once (no buffering), in its own transaction:
// one field (when v is set) and the deletion mark.
bool Cursor::writeNow(int field, const core::Value *v, bool deleted)
{
    SessionAccess::beforeWrite(m_session);
    sql::Transaction tx(SessionAccess::handle(m_session));
    if (!tx.isActive()) {
        m_error = tx.error();
        return false;
    }
    settle();
    FieldValues fields;
    if (v && field > 0 && !(*v == m_cur.values[std::size_t(field)]))
        fields.emplace_back(field, *v);
    if (!m_temporary)
        SessionAccess::noteWrite(m_session, m_table.name());
    bool conflict = false;
    // No version check without buffering.
    if (!writeUpdate(m_cur.key, -1, fields, deleted, m_cur.deleted, conflict) || !tx.commit()) {
        if (m_error.isEmpty())
            m_error = tx.error();
        return false;
    }
    // Memory follows the file only after the commit. The version grows by one as in the UPDATE,
    // and the cached copy of this position is dropped as out of date.
    if (v)
        m_cur.values[std::size_t(field)] = *v;
    m_cur.deleted = deleted;
    m_cur.version += 1;
    m_cache.remove(m_pos);
    return true;
}

bool Cursor::writeInsert(const Appended &a)
{
    QStringList cols;
    QStringList marks;
    for (const Field &f : m_table.fields()) {
        cols << sql::quoted(f.name);
        marks << u"?"_s;
    }
    sql::Stmt &st = SessionAccess::prepared(m_session,
        u"INSERT INTO "_s + m_sqlName + u" ("_s + cols.join(u", "_s) + u", __del, __ver) VALUES ("_s
            + marks.join(u", "_s) + u", ?, 1)"_s);
    if (!st.isValid()) {
        m_error = m_session.errorText();
        return false;
    }
    int i = 1;
    for (const core::Value &v : a.values)
        st.bind(i++, v);
    st.bindInt(i, a.deleted ? 1 : 0);
    if (!st.exec()) {
        m_error = st.error();
        if (st.aborted())
            throw core::AbortError();
        return false;
    }
    return true;
}

bool Cursor::writeUpdate(qint64 key, qint64 version, const FieldValues &fields, bool deleted,
    bool deletedAsRead, bool &conflict)
{
    // Success with conflict set means that nothing was written because the version had moved on;
    // callers must look at both. A negative version turns the check off. With nothing changed, no
    // statement runs.
    conflict = false;
    if (fields.empty() && deleted == deletedAsRead)
        return true;
    sqlite3 *db = SessionAccess::handle(m_session);
    // The set of changed fields names its statement (short: no allocation).
    std::string mask(std::size_t(m_table.fieldCount() + 1), '0');
    // With 4 fields, changes in 1 and 3 and a version check give "v1010"; entry 0 tells checked
    // from unchecked. The text names the set and not its sequence, so the same set must arrive in
    // the same field order each time, or values would be bound to the wrong columns.
    for (const auto &fv : fields)
        mask[std::size_t(fv.first)] = '1';
    const bool checked = version >= 0;
    mask[0] = checked ? 'v' : '-';
    // One prepared statement per set of changed fields.
    std::unique_ptr<sql::Stmt> &cached = m_updates[mask];
    if (!cached) {
        QStringList sets;
        for (const auto &fv : fields)
            sets << sql::quoted(m_table.field(fv.first).name) + u" = ?"_s;
        cached = std::make_unique<sql::Stmt>(db,
            u"UPDATE "_s + m_sqlName + u" SET "_s
                + (sets.isEmpty() ? QString() : sets.join(u", "_s) + u", "_s)
                + u"__del = ?, __ver = __ver + 1 WHERE rowid = ?"_s
                + (checked ? u" AND __ver = ?"_s : QString()));
    }
    sql::Stmt &st = *cached;
    if (!st.isValid()) {
        m_error = st.error();
        cached.reset();
        return false;
    }
    int i = 1;
    for (const auto &fv : fields)
        st.bind(i++, fv.second);
    st.bindInt(i++, deleted ? 1 : 0);
    st.bindInt(i++, key);
    if (checked)
        st.bindInt(i++, version);
    if (!st.exec()) {
        m_error = st.error();
        if (st.aborted())
            throw core::AbortError();
        return false;
    }
    // No row matched. With a version check the row was changed or removed since it was read, which
    // is a conflict; without one the row itself is gone, which is an error.
    if (sqlite3_changes(db) == 0) {
        if (checked) {
            conflict = true;
            return true;
        }
        m_error = u"Запись удалена другим пользователем"_s;
        return false;
    }
    return true;
}

qint64 Cursor::appendBlank()
{
    if (!checkWritable())
        return 0;
    if (m_buffering == Buffering::Row && hasChanges() && !save().ok)
        return 0;
    // The new key goes to the end of m_keys, so the rows before it must all be known; rows pulled
    // later would otherwise land behind it.
    readAll();
    const qint64 k = m_session.allocateKey(m_table.name());
    if (k == 0) {
        m_error = m_session.errorText();
        return 0;
    }
    Appended a;
    a.values = emptyValues(m_table);
    a.values[0] = core::Value(double(k));
    qint64 version = 0;
    if (m_buffering == Buffering::None) {
        SessionAccess::beforeWrite(m_session);
        sql::Transaction tx(SessionAccess::handle(m_session));
        if (tx.isActive())
            SessionAccess::noteWrite(m_session, m_table.name());
        if (!tx.isActive() || !writeInsert(a) || !tx.commit()) {
            if (m_error.isEmpty())
                m_error = tx.error();
            return 0;
        }
        version = 1;
    }
    // An unbuffered row reaches this point only once committed, so a failed insert leaves keys and
    // position alone.
    m_keys.push_back(k);
    m_keyPosValid = false;
    m_pos = qint64(m_keys.size()) - 1;
    m_bof = false;
    m_cur = RowData {k, false, version, a.values};
    m_curValid = true;
    if (m_buffering != Buffering::None)
        m_appended.emplace(k, std::move(a));
    return k;
}

bool Cursor::markDeleted() { return setDeletionMark(true); }

bool Cursor::recall() { return setDeletionMark(false); }

bool Cursor::setDeletionMark(bool deleted)
{
    if (!checkWritable())
        return false;
    if (eof() || !m_curValid) {
        m_error = u"Нет текущей записи"_s;
        return false;
    }
    if (m_buffering == Buffering::None)
        return writeNow(-1, nullptr, deleted);
    if (auto it = m_appended.find(m_cur.key); it != m_appended.end())
        it->second.deleted = deleted;
    else
        RowChanges::setDeleted(*changesFor(true), deleted);
    return true;
}

// Brings a row held in memory to what save() has just written: version 1 for an inserted row, as
// in writeInsert(), and one more than the version read for an updated one. A row read at version 4
// becomes 5, which the next save checks against.
void Cursor::applySaved(RowData &row)
{
    if (auto it = m_appended.find(row.key); it != m_appended.end()) {
        row.values = it->second.values;
        row.deleted = it->second.deleted;
        row.version = 1;
        return;
    }
    const RowChanges::Row *r = m_changes.find(row.key);
    if (!r)
        return;
    m_changes.fields(*r, m_fields);
    for (auto &[field, v] : m_fields)
        row.values[std::size_t(field)] = std::move(v);
    row.deleted = RowChanges::deleted(*r);
    row.version = r->version + 1;
}

SaveResult Cursor::save()
{
    SaveResult r;
    if (!hasChanges())
        return r;
    if (!checkWritable()) {
        r.ok = false;
        r.error = m_error;
        return r;
    }
    SessionAccess::beforeWrite(m_session);
    sql::Transaction tx(SessionAccess::handle(m_session));
    if (!tx.isActive()) {
        r.ok = false;
        r.error = m_error = u"Не удалось начать запись: "_s + tx.error();
        return r;
    }
    bool failed = false;
    // A failure stops the writing, but a conflict does not: the remaining rows are still tried, so
    // that r.conflicts names each row in conflict before the whole is given up.
    m_changes.forEach([&](const RowChanges::Row &row) {
        if (failed)
            return;
        bool conflict = false;
        m_changes.fields(row, m_fields);
        if (!writeUpdate(row.key, row.version, m_fields, RowChanges::deleted(row),
                RowChanges::deletedAsRead(row), conflict))
            failed = true;
        else if (conflict)
            r.conflicts.push_back(row.key);
    });
    for (auto it = m_appended.begin(); !failed && it != m_appended.end(); ++it)
        failed = !writeInsert(it->second);
    if (failed) {
        r.ok = false;
        r.error = m_error;
        return r; // rolled back
    }
    if (!r.conflicts.empty()) {
        r.ok = false;
        r.error = m_error = u"Запись изменена другим пользователем"_s;
        return r; // rolled back; the changes stay as they were
    }
    if (!m_temporary)
        SessionAccess::noteWrite(m_session, m_table.name());
    if (!tx.commit()) {
        r.ok = false;
        r.error = m_error = tx.error();
        return r;
    }
    // Fields still unread are converted first, so that no value from the old read can come over
    // the saved ones. applySaved() looks into m_changes and m_appended, which may be cleared only
    // after it.
    settle();
    if (m_curValid)
        applySaved(m_cur);
    // The rows read stay read: as they are written now.
    m_cache.forEach([this](qint64, RowData &row) { applySaved(row); });
    m_changes.clear();
    m_appended.clear();
    return r;
}

void Cursor::revert()
{
    if (!hasChanges())
        return;
    bool removed = false;
    for (const auto &a : m_appended) {
        auto it = std::find(m_keys.begin(), m_keys.end(), a.first);
        if (it != m_keys.end()) {
            m_keys.erase(it);
            removed = true;
        }
    }
    m_changes.clear();
    m_appended.clear();
    // Removing keys shifts the positions behind them, so the cache and the key map, which both go
    // by position, are dropped before the current row is loaded again.
    m_cache.clear();
    m_keyPosValid = false;
    if (removed)
        m_pos = std::min<qint64>(m_pos, qint64(m_keys.size()));
    m_curValid = false;
    loadCurrent();
}

} // namespace engine
