#pragma once

// Private to the engine: the changes a buffered cursor holds until it saves.

#include "core/value.h"

#include <deque>
#include <map>
#include <vector>

namespace engine {

// The pending changes of rows that are in the table: for each row its key,
// its version and deletion mark as read, its mark as set and only the fields
// set, kept flat (a number, an amount, a date or a logical in place; any
// other value boxed). A row with one field set takes 32 bytes. Rows come in
// ascending key order as a scan sets them; a row set out of that order is
// kept apart, so no change moves the others.
class RowChanges
{
public:
    // One field set (or, in a row's first cell, maybe none).
    struct Cell {
        union {
            double d;
            qint64 i = 0;
        };
        quint32 next = 0; // 1 + the index of the row's next cell; 0: the last
        quint16 field = 0;
        quint8 kind = 0;
        quint8 marks = 0; // of the row, in its first cell
    };
    struct Row {
        qint64 key = 0;
        qint64 version = 0;
        Cell first;
    };

    bool empty() const { return m_ordered.empty() && m_apart.empty(); }
    void clear();

    Row *find(qint64 key);
    const Row *find(qint64 key) const { return const_cast<RowChanges *>(this)->find(key); }
    // A row not held yet, as read: its version and deletion mark.
    Row &add(qint64 key, qint64 version, bool deleted);

    static bool deletedAsRead(const Row &r) { return r.first.marks & kDeletedAsRead; }
    static bool deleted(const Row &r) { return r.first.marks & kDeleted; }
    static void setDeleted(Row &r, bool deleted);

    // The value set for a field; false when the field is not set.
    bool value(const Row &r, int field, core::Value *out) const;
    void set(Row &r, int field, const core::Value &v);
    void unset(Row &r, int field);
    bool hasFields(const Row &r) const { return r.first.kind != kNone; }
    // The fields set, in ascending field order.
    void fields(const Row &r, std::vector<std::pair<int, core::Value>> &out) const;

    // Every row, in ascending key order.
    template <class F> void forEach(F &&f) const
    {
        auto a = m_apart.begin();
        for (const Row &r : m_ordered) {
            for (; a != m_apart.end() && a->first < r.key; ++a)
                f(a->second);
            f(r);
        }
        for (; a != m_apart.end(); ++a)
            f(a->second);
    }

private:
    enum Kind : quint8 { kNone, kNull, kLogical, kNumber, kCurrency, kDate, kEmptyDate, kBoxed };
    enum Marks : quint8 { kDeletedAsRead = 1, kDeleted = 2 };

    Cell *cellOf(Row &r, int field);
    void store(Cell &c, const core::Value &v);
    core::Value load(const Cell &c) const;
    void release(Cell &c); // lets go of a boxed value
    Cell &cellAt(quint32 link) { return m_cells[link - 1]; }
    const Cell &cellAt(quint32 link) const { return m_cells[link - 1]; }

    std::deque<Row> m_ordered; // ascending keys
    std::map<qint64, Row> m_apart; // rows set below the last key of m_ordered
    std::deque<Cell> m_cells; // the second and further fields of rows
    std::vector<quint32> m_freeCells; // links of cells let go
    std::deque<core::Value> m_boxed;
    std::vector<quint32> m_freeBoxes;
};

} // namespace engine
