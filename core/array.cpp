/*
 * Stores framework arrays and plain objects. An array is one flat vector in row order, addressed
 * by 1-based index or by row and column; m_cols of 0 marks one dimension, which is stored as rows
 * of width 1. Methods that change the shape must keep the vector's length equal to rows times that
 * width. Objects keep names and values in two parallel vectors.
 */
#include "core/array.h"

#include <QStringList>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace core {

FwArray::FwArray()
    : m_data {Value(QString())}
{
}

// Always leaves at least one element: (0, 0) gives one row, (3, 0) three elements, (3, 2) six.
FwArray::FwArray(int rows, int cols)
    : m_rows(std::max(1, rows))
    , m_cols(std::max(0, cols))
    , m_data(std::size_t(m_rows) * std::size_t(std::max(1, m_cols)), Value(false))
{
}

// Only empty text counts; a one-element array made by size holds false and is not empty.
bool FwArray::isEmptyArray() const
{
    return m_data.size() == 1 && m_data.front().isText() && m_data.front().isEmpty();
}

const Value &FwArray::at(int index) const
{
    if (!validIndex(index))
        throw std::out_of_range("array index");
    return m_data[std::size_t(index - 1)];
}

Value &FwArray::at(int index)
{
    if (!validIndex(index))
        throw std::out_of_range("array index");
    return m_data[std::size_t(index - 1)];
}

bool FwArray::validCell(int row, int col) const
{
    if (row < 1 || row > m_rows)
        return false;
    return m_cols == 0 ? col <= 1 : (col >= 1 && col <= m_cols);
}

std::size_t FwArray::offset(int row, int col) const
{
    if (m_cols == 0)
        return std::size_t(row - 1);
    // With four columns, row 2, column 3 lies at 1 * 4 + 2 = 6.
    return std::size_t(row - 1) * std::size_t(m_cols) + std::size_t(col - 1);
}

const Value &FwArray::at(int row, int col) const
{
    if (m_cols == 0)
        return at(row);
    if (!validCell(row, col))
        throw std::out_of_range("array cell");
    return m_data[offset(row, col)];
}

Value &FwArray::at(int row, int col)
{
    if (m_cols == 0)
        return at(row);
    if (!validCell(row, col))
        throw std::out_of_range("array cell");
    return m_data[offset(row, col)];
}

// Elements keep their place in the vector, not their cell: a, b / c, d widened to three columns
// becomes a, b, c / d, false, false.
void FwArray::resize(int rows, int cols)
{
    m_rows = std::max(1, rows);
    m_cols = std::max(0, cols);
    m_data.resize(std::size_t(m_rows) * std::size_t(std::max(1, m_cols)), Value(false));
}

void FwArray::clear()
{
    m_rows = 1;
    m_cols = 0;
    m_data.assign(1, Value(QString()));
}

void FwArray::insertRow(int row)
{
    const int width = std::max(1, m_cols);
    // A row outside the range is pulled in, so 99 in a three-row array appends row 4.
    row = std::clamp(row, 1, m_rows + 1);
    m_data.insert(
        m_data.begin() + std::ptrdiff_t(row - 1) * width, std::size_t(width), Value(false));
    ++m_rows;
}

void FwArray::removeRow(int row)
{
    if (row < 1 || row > m_rows)
        throw std::out_of_range("array row");
    const int width = std::max(1, m_cols);
    // An array never drops to zero rows; its last row is reset to false instead.
    if (m_rows == 1) {
        for (auto &v : m_data)
            v = Value(false);
        return;
    }
    auto first = m_data.begin() + std::ptrdiff_t(row - 1) * width;
    m_data.erase(first, first + width);
    --m_rows;
}

std::vector<Value> FwArray::row(int r) const
{
    const int width = std::max(1, m_cols);
    std::vector<Value> out;
    out.reserve(std::size_t(width));
    for (int c = 1; c <= width; ++c)
        out.push_back(at(r, c));
    return out;
}

int FwObject::indexOf(const QString &name) const
{
    for (std::size_t i = 0; i < m_names.size(); ++i) {
        if (m_names[i].compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

Value FwObject::get(const QString &name) const
{
    const int i = indexOf(name);
    return i < 0 ? Value() : m_values[std::size_t(i)];
}

// Replacing a value keeps the member's position and the spelling it was created with.
void FwObject::set(const QString &name, Value v)
{
    const int i = indexOf(name);
    if (i >= 0) {
        m_values[std::size_t(i)] = std::move(v);
        return;
    }
    m_names.push_back(name);
    m_values.push_back(std::move(v));
}

bool FwObject::remove(const QString &name)
{
    const int i = indexOf(name);
    if (i < 0)
        return false;
    // Both erasures belong together, or later names would point at their neighbours' values.
    m_names.erase(m_names.begin() + i);
    m_values.erase(m_values.begin() + i);
    return true;
}

QStringList FwObject::names() const { return QStringList(m_names.begin(), m_names.end()); }

} // namespace core
