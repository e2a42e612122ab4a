/*
 * Looks up, rewrites and totals columns of framework arrays. The routines taking Args open a
 * frame, resolve the array with targetOf(), fill in default columns and mostly hand over to the
 * ArrayRef forms, which do the scanning. Errors go through fail(), and the code after each call
 * still returns a usable result, so a caller must be ready for null or 0. One-dimensional arrays
 * take the same paths, with the column number ignored or given another meaning.
 */
#include "core/arraycols.h"

#include "core/arrays.h"
#include "core/error.h"
#include "core/literal.h"
#include "core/strings.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace core {

namespace {

const QString kNoArray = u"Массив не задан"_s;
const QString kSubscript = u"Индекс массива вне допустимого диапазона"_s;

// May return null after fail(), so callers test the result before using it.
ArrayRef targetOf(const Args &args)
{
    const ArrayRef a = arrayOf(args.value(0));
    if (!a)
        fail(kNoArray);
    return a;
}

// An argument that is missing or not a number gives the fallback, so passing false is like leaving
// it out.
int intArg(const Args &args, int i, int fallback)
{
    if (!args.has(i) || !args[i].isNumeric())
        return fallback;
    return wholeNumberInt(args[i].toDouble());
}

// -1, 0 or 1; nothing for values that do not compare.
std::optional<int> compare(const Value &a, const Value &b)
{
    const auto sign = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    if (a.isNumeric() && b.isNumeric())
        return sign(a.toDouble(), b.toDouble());
    if (a.isText() && b.isText())
        return sign(a.toString().compare(b.toString()), 0);
    // Dates and date-times compare with each other, both taken as date-times.
    if ((a.isDate() || a.isDateTime()) && (b.isDate() || b.isDateTime()))
        return sign(a.toDateTime(), b.toDateTime());
    if (a.isLogical() && b.isLogical())
        return sign(int(a.toBool()), int(b.toBool()));
    return std::nullopt;
}

// One dimension accepts any column number, since it is not used there.
bool cellOk(const FwArray &a, int column)
{
    if (a.isTwoDimensional() && (column < 1 || column > a.columns())) {
        fail(kSubscript);
        return false;
    }
    return true;
}

} // namespace

// Stops at the first threshold above the value and takes the code one row earlier. With rows 0 A,
// 10 B, 20 C, both 10 and 15 give B, -1 gives the empty value of A, and 20 gives null because no
// higher threshold closes the last range. Thresholds that do not compare with the value are passed
// over.
Value aVALtoKOD(const ArrayRef &array, const Value &value)
{
    if (!array || !array->isTwoDimensional() || array->columns() < 2)
        return Value();
    for (int r = 1; r <= array->rows(); ++r) {
        const auto c = compare(array->at(r, 1), value);
        if (c && *c > 0)
            return r == 1 ? EMPTYVAL(array->at(1, 2)) : array->at(r - 1, 2);
    }
    return Value();
}

Value VALtoKOD(const Args &args)
{
    FW_FRAME("VALtoKOD");
    const ArrayRef a = targetOf(args);
    return a ? aVALtoKOD(a, args.value(1)) : Value();
}

Value aVALtoKOD(const Args &args) { return VALtoKOD(args); }

Value NUMTOKOD(const Args &args)
{
    FW_FRAME("NUMTOKOD");
    const ArrayRef a = targetOf(args);
    if (!a)
        return Value();
    // A missing number becomes 0, which is outside the range and so leads to the default.
    const int n = intArg(args, 1, 0);
    const bool inside = n >= 1 && n <= fwCount(*a);
    if (!a->isTwoDimensional()) {
        if (inside)
            return a->at(n);
        // The default is the third argument here but the fourth with two dimensions, where the
        // third is the column.
        return args.has(2) ? args[2] : EMPTYVAL(a->at(1));
    }
    const int column = intArg(args, 2, 2);
    if (!cellOk(*a, column))
        return Value();
    if (inside)
        return a->at(n, column);
    return args.has(3) ? args[3] : EMPTYVAL(a->at(1, column));
}

Value aNUMTOKOD(const Args &args) { return NUMTOKOD(args); }

int aKODTONUM(const ArrayRef &array, const Value &value, int column)
{
    if (!array)
        return 0;
    const FwArray &a = *array;
    // Checked before the scan, because at() throws on a wrong column.
    if (a.isTwoDimensional() && !cellOk(a, column))
        return 0;
    const int count = fwCount(a);
    for (int r = 1; r <= count; ++r) {
        if (keyEquals(a.isTwoDimensional() ? a.at(r, column) : a.at(r), value))
            return r;
    }
    return 0;
}

int KODTONUM(const Args &args)
{
    FW_FRAME("KODTONUM");
    const ArrayRef a = targetOf(args);
    return a ? aKODTONUM(a, args.value(1), intArg(args, 2, 2)) : 0;
}

int aKODTONUM(const Args &args) { return KODTONUM(args); }

// column2 has two meanings: with two dimensions it is the column searched, with one it is the
// number of the element to start from, where values below 1 start at the first.
Value aKODTOKOD(const ArrayRef &array, int column1, const Value &value, int column2)
{
    if (!array)
        return Value();
    const FwArray &a = *array;
    const int count = fwCount(a);
    if (!a.isTwoDimensional()) {
        for (int i = std::max(1, column2); i <= count; ++i) {
            if (keyEquals(a.at(i), value))
                return a.at(i);
        }
        return EMPTYVAL(a.at(1));
    }
    if (!cellOk(a, column1) || !cellOk(a, column2))
        return Value();
    for (int r = 1; r <= count; ++r) {
        if (keyEquals(a.at(r, column2), value))
            return a.at(r, column1);
    }
    return EMPTYVAL(a.at(1, column1));
}

Value KODTOKOD(const Args &args)
{
    FW_FRAME("KODTOKOD");
    const ArrayRef a = targetOf(args);
    return a ? aKODTOKOD(a, intArg(args, 1, 1), args.value(2), intArg(args, 3, 1)) : Value();
}

Value aKODTOKOD(const Args &args) { return KODTOKOD(args); }

void aREPLCOL(const ArrayRef &array, int column, const std::vector<CellExpression> &expressions)
{
    if (!array || !cellOk(*array, column))
        return;
    FwArray &a = *array;
    // The row count is read anew on each pass, as an expression may add or remove rows.
    for (int r = 1; r <= a.rows(); ++r) {
        Value &cell = a.isTwoDimensional() ? a.at(r, column) : a.at(r);
        // A copy, because the reference may dangle once an expression resizes the array.
        // Expressions feed one another: a cell of 5 through "plus 1" and "times 2" ends as 12.
        Value v = cell;
        for (const CellExpression &e : expressions) {
            if (e)
                v = e(v, r);
        }
        // The expressions may have resized the array; write only where the cell still is.
        if (a.isTwoDimensional() ? a.validCell(r, column) : a.validIndex(r))
            (a.isTwoDimensional() ? a.at(r, column) : a.at(r)) = v;
    }
}

// Folds the column into one value, beginning with how.start when given: 10 with cells 2 and 3
// makes 15. The kind of value met decides between adding, joining and replacing.
Value aSUMCOL(const ArrayRef &array, int column, const SumColumn &how)
{
    if (!array || !cellOk(*array, column))
        return Value();
    const FwArray &a = *array;
    Value result = how.start ? *how.start : Value();
    for (int r = 1; r <= a.rows(); ++r) {
        Value v = a.isTwoDimensional() ? a.at(r, column) : a.at(r);
        // Done before the filter, so the result takes its kind from the first row even if that row
        // is then skipped.
        if (result.isNull() && !how.sum)
            result = EMPTYVAL(v);
        if (how.filter && how.filter(v, r).isEmpty())
            continue;
        if (how.sum) {
            // A number or text from the expression replaces the cell, and null counts as 0 or
            // empty text by the cell's kind. Any other result is a test: empty skips the row,
            // otherwise the cell itself is used.
            Value got = how.sum(v, r);
            if (got.isNull())
                got = v.isNumeric() ? Value(0) : Value(QString());
            if (got.isNumeric() || got.isText())
                v = got;
            else if (got.isEmpty())
                continue;
        }
        if (v.isNull())
            continue;
        // Values that are neither number nor text, such as dates, cannot be added, so the latest
        // one replaces the result.
        if (result.isNull() || !(v.isNumeric() || v.isText())) {
            result = v;
        } else if (v.isText() && result.isText()) {
            result = how.separator.isEmpty()
                ? Value(result.toString() + v.toString())
                : Value(SRAZDS(result.toString(), how.separator, v.toString()));
        } else if (v.isNumeric() && result.isNumeric()) {
            // One currency operand is enough to add in whole units, which avoids the rounding of
            // doubles.
            if (v.isCurrency() || result.isCurrency())
                result = Value(Currency {result.toCurrency().units + v.toCurrency().units});
            else
                result = result.toDouble() + v.toDouble();
        } else {
            // Number and text do not mix; the total reached before this row is returned.
            fail(u"Несовместимые типы значений в строке "_s + QString::number(r) + u" массива"_s);
            return result;
        }
    }
    return result;
}

} // namespace core
