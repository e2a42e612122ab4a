#pragma once

// Private to the engine: the rows a cursor has read ahead, by position.

#include <QtGlobal>

#include <vector>

namespace engine {

// A window of rows by their position in the cursor's order, each position in
// a slot of its own (position modulo the capacity), so a grid that reads on
// keeps the last rows it read. Slots keep their rows' storage for the next
// rows; clearing forgets them all at once. The capacity is a power of two,
// so that finding a slot costs no division.
template <class Row> class RowCache
{
public:
    explicit RowCache(qint64 capacity)
        : m_capacity(capacity)
    {
        Q_ASSERT(capacity > 0 && (capacity & (capacity - 1)) == 0);
    }

    // The row at a position, or null.
    Row *find(qint64 pos)
    {
        if (m_slots.empty() || pos < 0)
            return nullptr;
        Slot &s = m_slots[slotOf(pos)];
        return s.pos == pos && s.generation == m_generation ? &s.row : nullptr;
    }
    bool contains(qint64 pos) { return find(pos) != nullptr; }
    // The row to fill for a position; the row that was in its slot goes.
    Row &slot(qint64 pos)
    {
        if (m_slots.empty())
            m_slots.resize(std::size_t(m_capacity));
        Slot &s = m_slots[slotOf(pos)];
        s.pos = pos;
        s.generation = m_generation;
        return s.row;
    }
    void remove(qint64 pos)
    {
        if (find(pos))
            m_slots[slotOf(pos)].pos = -1;
    }
    void clear() { ++m_generation; }
    // Every row held, with its position.
    template <class F> void forEach(F &&f)
    {
        for (Slot &s : m_slots)
            if (s.pos >= 0 && s.generation == m_generation)
                f(s.pos, s.row);
    }

private:
    std::size_t slotOf(qint64 pos) const { return std::size_t(pos & (m_capacity - 1)); }
    struct Slot {
        qint64 pos = -1;
        quint64 generation = 0;
        Row row;
    };
    qint64 m_capacity;
    quint64 m_generation = 1;
    std::vector<Slot> m_slots;
};

} // namespace engine
