#pragma once

#include "core/args.h"
#include "core/array.h"

#include <QList>
#include <QStringList>

// Building and showing framework arrays in tests.
namespace testkit {

using Values = QList<core::Value>;

// A one-dimensional array of the values.
inline core::ArrayRef list(const Values &values)
{
    auto a = core::FwArray::create(int(values.size()), 0);
    for (int i = 0; i < values.size(); ++i)
        a->set(i + 1, values[i]);
    return a;
}

// A two-dimensional array of the rows.
inline core::ArrayRef table(const QList<Values> &rows)
{
    auto a = core::FwArray::create(int(rows.size()), int(rows.front().size()));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            a->set(r + 1, c + 1, rows[r][c]);
    return a;
}

// Elements joined by ",", rows by "; ".
inline QString dump(const core::ArrayRef &a)
{
    if (!a)
        return QStringLiteral("(none)");
    QStringList rows;
    for (int r = 1; r <= a->rows(); ++r) {
        QStringList cells;
        for (int c = 1; c <= std::max(1, a->columns()); ++c)
            cells.append(a->at(r, c).debugText());
        rows.append(cells.join(u','));
    }
    return rows.join(QStringLiteral("; "));
}

// As dump, after "1:" or "2:" for the dimensions; a one-dimensional array's
// elements are joined by ",".
inline QString dumpShaped(const core::ArrayRef &a)
{
    if (a && !a->isTwoDimensional())
        return QStringLiteral("1:") + dump(a).replace(QStringLiteral("; "), QStringLiteral(","));
    return QStringLiteral("2:") + dump(a);
}

inline core::Args argsOf(const Values &values)
{
    return core::Args(std::vector<core::Value>(values.begin(), values.end()));
}

} // namespace testkit
