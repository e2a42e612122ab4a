#pragma once

#include "core/value.h"

#include <initializer_list>
#include <vector>

namespace core {

// The arguments a routine received. Its size is the number passed, so an
// argument that was not passed differs from one passed as null or false.
class Args
{
public:
    Args() = default;
    Args(std::initializer_list<Value> values)
        : m_values(values)
    {
    }
    explicit Args(std::vector<Value> values)
        : m_values(std::move(values))
    {
    }

    int size() const { return int(m_values.size()); }
    bool isEmpty() const { return m_values.empty(); }
    // Passed at 0-based position i.
    bool has(int i) const { return i >= 0 && i < size(); }
    const Value &operator[](int i) const { return m_values.at(std::size_t(i)); }
    // The value at i, or logical false when not passed, as a declared but
    // unreceived parameter reads.
    Value value(int i) const { return has(i) ? m_values[std::size_t(i)] : Value(false); }
    // The arguments from position i on.
    Args mid(int i) const;
    void append(Value v) { m_values.push_back(std::move(v)); }

    auto begin() const { return m_values.begin(); }
    auto end() const { return m_values.end(); }
    const std::vector<Value> &values() const { return m_values; }

private:
    std::vector<Value> m_values;
};

} // namespace core
Q_DECLARE_METATYPE(core::Args)
