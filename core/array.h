#pragma once

#include "core/value.h"

#include <QString>

#include <memory>
#include <vector>

namespace core {

// A framework array: one or two dimensions, 1-based, shared by reference.
// A one-dimensional array has columns() == 0. The empty array is one element
// holding empty text.
class FwArray
{
public:
    FwArray(); // the empty array
    FwArray(int rows, int cols); // cols 0: one dimension; elements are false
    static ArrayRef create() { return std::make_shared<FwArray>(); }
    static ArrayRef create(int rows, int cols) { return std::make_shared<FwArray>(rows, cols); }

    int rows() const { return m_rows; }
    int columns() const { return m_cols; }
    bool isTwoDimensional() const { return m_cols > 0; }
    int count() const { return int(m_data.size()); } // number of elements
    // True for the one-element array holding empty text (or nothing visible).
    bool isEmptyArray() const;

    // Element by 1-based index in row order.
    const Value &at(int index) const;
    Value &at(int index);
    // Element by 1-based row and column; for a one-dimensional array col is ignored.
    const Value &at(int row, int col) const;
    Value &at(int row, int col);
    void set(int index, Value v) { at(index) = std::move(v); }
    void set(int row, int col, Value v) { at(row, col) = std::move(v); }
    bool validIndex(int index) const { return index >= 1 && index <= count(); }
    bool validCell(int row, int col) const;

    // Redimension keeping elements in row order (like DIMENSION); new ones are false.
    void resize(int rows, int cols);
    // Back to one element of empty text.
    void clear();
    // Insert an empty row before row (1-based), or delete row.
    void insertRow(int row);
    void removeRow(int row);

    std::vector<Value> row(int r) const;
    const std::vector<Value> &elements() const { return m_data; }

private:
    std::size_t offset(int row, int col) const;

    int m_rows = 1;
    int m_cols = 0;
    std::vector<Value> m_data;
};

// A plain value object: named members in order of creation, names compared
// ignoring case.
class FwObject
{
public:
    FwObject() = default;
    static PlainRef create() { return std::make_shared<FwObject>(); }

    bool has(const QString &name) const { return indexOf(name) >= 0; }
    Value get(const QString &name) const; // null when missing
    void set(const QString &name, Value v); // adds the member when missing
    bool remove(const QString &name);
    int count() const { return int(m_names.size()); }
    QString nameAt(int i) const { return m_names.at(std::size_t(i)); }
    const Value &valueAt(int i) const { return m_values.at(std::size_t(i)); }
    QStringList names() const;
    PlainRef clone() const { return std::make_shared<FwObject>(*this); }

private:
    int indexOf(const QString &name) const;

    std::vector<QString> m_names;
    std::vector<Value> m_values;
};

} // namespace core
