#pragma once

#include "core/value.h"

#include <QtGlobal>

namespace core {

// The framework's decimal rule: a double is the decimal number it shows with
// 15 significant digits (0.1 is one tenth, 1.15 * 3 is 3.45). Amounts are
// added, rounded and compared as those decimals, in C++ and in SQL alike.

// A decimal number: mantissa * 10^exponent, the mantissa without trailing
// zeros (0 for zero).
struct DecimalParts {
    qint64 mantissa = 0;
    int exponent = 0;
};

// The decimal a finite double stands for; false for infinity and NaN.
bool decimalOf(double value, DecimalParts *out);

// The double nearest to mantissa * 10^exponent.
double decimalToDouble(qint64 mantissa, int exponent);

// An exact sum by the decimal rule: a million times 0.10 is 100000.00, as
// the same amounts in currency would give. Every state, the empty one
// included, is plain data (SQL aggregates keep it in raw memory).
__extension__ typedef __int128 DecimalWide;

class DecimalSum
{
public:
    void add(double value);
    void add(qint64 whole);
    void add(Currency amount);
    void add(const Value &value); // numbers and currency; others are passed over

    qint64 count() const { return m_count; }
    // The double nearest to the exact sum.
    double value() const;
    // The sum in ten-thousandths, rounded half away from zero.
    Currency currency() const;

private:
    void addParts(qint64 mantissa, int exponent);

    DecimalWide m_sum = 0; // the sum is m_sum * 10^m_exponent while exact
    int m_exponent = 0;
    bool m_inexact = false; // beyond 128 bits: an ordinary sum of doubles
    double m_rough = 0;
    double m_roughError = 0; // what the ordinary sum lost (compensated)
    qint64 m_count = 0;
};

} // namespace core
