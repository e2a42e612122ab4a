/*
 * Stores the pending field changes of a buffered cursor compactly. A row's first changed field
 * sits in the row itself, and further ones form a chain through m_cells, linked by index plus 1.
 * Values that do not fit a cell live in m_boxed, with the cell holding their index. Freed cells
 * and boxes go to free lists for reuse, so each box must have exactly one owning cell.
 */
#include "engine/rowchanges.h"

#include <algorithm>

namespace engine {

// All go together, since rows hold links into the cells and cells hold indexes into the boxes.
void RowChanges::clear()
{
    m_ordered.clear();
    m_apart.clear();
    m_cells.clear();
    m_freeCells.clear();
    m_boxed.clear();
    m_freeBoxes.clear();
}

RowChanges::Row *RowChanges::find(qint64 key)
{
    // The last row is tried before the binary search, which settles a repeated access to the row
    // just added. A key inside the range may still be missing here and lie in m_apart, so the
    // search goes on there.
    if (!m_ordered.empty() && key >= m_ordered.front().key && key <= m_ordered.back().key) {
        if (m_ordered.back().key == key)
            return &m_ordered.back();
        auto it = std::lower_bound(m_ordered.begin(), m_ordered.end(), key,
            [](const Row &r, qint64 k) { return r.key < k; });
        if (it != m_ordered.end() && it->key == key)
            return &*it;
    }
    if (m_apart.empty())
        return nullptr;
    auto it = m_apart.find(key);
    return it == m_apart.end() ? nullptr : &it->second;
}

// The key must not be held yet, so call find first. Keys 5, 9, 7 put 5 and 9 in m_ordered and 7 in
// m_apart.
RowChanges::Row &RowChanges::add(qint64 key, qint64 version, bool deleted)
{
    Row r;
    r.key = key;
    r.version = version;
    r.first.marks = deleted ? kDeletedAsRead | kDeleted : 0;
    // A deque keeps its rows in place as it grows at the end.
    if (m_ordered.empty() || key > m_ordered.back().key)
        return m_ordered.emplace_back(r);
    return m_apart.emplace(key, r).first->second;
}

void RowChanges::setDeleted(Row &r, bool deleted)
{
    // Only the current mark changes. A row read as deleted has marks 1 | 2 = 3; recalling it
    // leaves 1, so the state as read is still known.
    r.first.marks = quint8((r.first.marks & ~kDeleted) | (deleted ? kDeleted : 0));
}

RowChanges::Cell *RowChanges::cellOf(Row &r, int field)
{
    // An empty first cell means the row has no fields at all: unset keeps this true by moving the
    // next cell up.
    if (r.first.kind == kNone)
        return nullptr;
    if (r.first.field == field)
        return &r.first;
    for (quint32 link = r.first.next; link; link = cellAt(link).next)
        if (cellAt(link).field == field)
            return &cellAt(link);
    return nullptr;
}

bool RowChanges::value(const Row &r, int field, core::Value *out) const
{
    const Cell *c = const_cast<RowChanges *>(this)->cellOf(const_cast<Row &>(r), field);
    if (!c)
        return false;
    *out = load(*c);
    return true;
}

void RowChanges::set(Row &r, int field, const core::Value &v)
{
    if (Cell *c = cellOf(r, field)) {
        store(*c, v);
        return;
    }
    if (r.first.kind == kNone) {
        r.first.field = quint16(field);
        store(r.first, v);
        return;
    }
    quint32 link;
    if (!m_freeCells.empty()) {
        link = m_freeCells.back();
        m_freeCells.pop_back();
        // Wipes the old link and kind, so that store does not take leftover contents for a box
        // index.
        cellAt(link) = Cell();
    } else {
        m_cells.emplace_back();
        // Taken after the append, so it is already the index plus 1, and 0 stays free as the end
        // mark.
        link = quint32(m_cells.size());
    }
    Cell &c = cellAt(link);
    c.field = quint16(field);
    store(c, v);
    // New cells go in right behind the first. Setting fields 4, 2, 7 gives the chain 4, 7, 2,
    // which is why fields() sorts.
    c.next = r.first.next;
    r.first.next = link;
}

void RowChanges::unset(Row &r, int field)
{
    if (r.first.kind == kNone)
        return;
    if (r.first.field == field) {
        release(r.first);
        if (const quint32 link = r.first.next) {
            // The next cell moves into the first one.
            const quint8 marks = r.first.marks;
            // Copies the value and the onward link, but also the marks, which belong to the row
            // and are put back next.
            r.first = cellAt(link);
            r.first.marks = marks;
            // Not released: a boxed value now belongs to the first cell, and releasing it here
            // would free a box in use.
            cellAt(link).kind = kNone;
            m_freeCells.push_back(link);
        } else {
            r.first.kind = kNone;
        }
        return;
    }
    for (quint32 *link = &r.first.next; *link; link = &cellAt(*link).next) {
        Cell &c = cellAt(*link);
        if (c.field != field)
            continue;
        release(c);
        // Kept before the link is overwritten, as it names the cell to give back.
        const quint32 gone = *link;
        *link = c.next;
        c.kind = kNone;
        m_freeCells.push_back(gone);
        return;
    }
}

void RowChanges::fields(const Row &r, std::vector<std::pair<int, core::Value>> &out) const
{
    out.clear();
    if (r.first.kind == kNone)
        return;
    out.emplace_back(r.first.field, load(r.first));
    for (quint32 link = r.first.next; link; link = cellAt(link).next)
        out.emplace_back(cellAt(link).field, load(cellAt(link)));
    if (out.size() > 1)
        std::sort(
            out.begin(), out.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
}

void RowChanges::store(Cell &c, const core::Value &v)
{
    using K = core::Value::Kind;
    Kind kind = kBoxed;
    switch (v.kind()) {
    case K::Null:
        kind = kNull;
        break;
    case K::Logical:
        kind = kLogical;
        break;
    case K::Number:
        kind = kNumber;
        break;
    case K::Currency:
        kind = kCurrency;
        break;
    case K::Date:
        // An empty date has no day number to store, so it gets a kind of its own.
        kind = v.toDate().isValid() ? kDate : kEmptyDate;
        break;
    default:
        break;
    }
    if (kind != kBoxed) {
        // Must come before c.i is overwritten, since that may be the only record of the box index.
        release(c);
        c.kind = kind;
        switch (kind) {
        case kLogical:
            c.i = v.toBool() ? 1 : 0;
            break;
        case kNumber:
            c.d = v.toDouble();
            break;
        case kCurrency:
            c.i = v.toCurrency().units;
            break;
        case kDate:
            c.i = v.toDate().toJulianDay();
            break;
        default:
            c.i = 0;
            break;
        }
        return;
    }
    // A boxed value replaced by another boxed one keeps its box.
    if (c.kind == kBoxed) {
        m_boxed[std::size_t(c.i)] = v;
        return;
    }
    c.kind = kBoxed;
    if (!m_freeBoxes.empty()) {
        c.i = m_freeBoxes.back();
        m_freeBoxes.pop_back();
        m_boxed[std::size_t(c.i)] = v;
    } else {
        c.i = qint64(m_boxed.size());
        m_boxed.push_back(v);
    }
}

void RowChanges::release(Cell &c)
{
    if (c.kind != kBoxed)
        return;
    // Drops the held value at once, while the box itself stays for reuse.
    m_boxed[std::size_t(c.i)] = core::Value();
    m_freeBoxes.push_back(quint32(c.i));
    c.kind = kNone;
}

core::Value RowChanges::load(const Cell &c) const
{
    switch (c.kind) {
    // A field set to null also loads as an empty value; only the result of value() tells it from a
    // field not set.
    case kNull:
        return {};
    case kLogical:
        return core::Value(c.i != 0);
    case kNumber:
        return core::Value(c.d);
    case kCurrency:
        return core::Value(core::Currency {c.i});
    case kDate:
        return core::Value(core::Date {QDate::fromJulianDay(c.i)});
    case kEmptyDate:
        return core::Value::emptyDate();
    case kBoxed:
        return m_boxed[std::size_t(c.i)];
    default:
        return {};
    }
}

} // namespace engine
