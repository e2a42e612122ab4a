/*
 * Turns doubles into decimal mantissa and exponent pairs and back, and sums amounts in that form
 * without binary rounding. DecimalSum brings each term and its 128-bit total to a common exponent
 * in addParts. When that overflows, or a term is infinite or NaN, it changes for good to a
 * compensated sum of doubles. From then on value() and currency() read the double fields instead
 * of the exact ones.
 */
#include "core/decimal.h"

#include <QByteArray>
#include <QString>

#include <cmath>
#include <limits>

namespace core {

namespace {

// 1e22 is the largest power of ten a double holds exactly, so the table ends there.
constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12,
    1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

constexpr qint64 kPow10i[] = {1LL, 10LL, 100LL, 1000LL, 10000LL, 100000LL, 1000000LL, 10000000LL,
    100000000LL, 1000000000LL, 10000000000LL, 100000000000LL, 1000000000000LL, 10000000000000LL,
    100000000000000LL, 1000000000000000LL, 10000000000000000LL, 100000000000000000LL,
    1000000000000000000LL};

// Moves trailing zeros into the exponent: 1500 and -2 become 15 and 0. Zero would loop forever, so
// it is handled first.
void strip(qint64 &m, int &e)
{
    if (m == 0) {
        e = 0;
        return;
    }
    while (m % 10 == 0) {
        m /= 10;
        ++e;
    }
}

// The 15 significant digits as the number text gives them (any double).
void slowDecimal(double a, qint64 &m, int &e)
{
    const QString t = QString::number(a, 'e', 14); // d.dddddddddddddde+XX
    const qsizetype at = t.indexOf(u'e');
    m = QString(t.left(at)).remove(u'.').toLongLong();
    e = t.mid(at + 1).toInt() - 14;
}

// Text of a wide whole number.
QByteArray wideText(DecimalWide v)
{
    if (v == 0)
        return "0";
    const bool negative = v < 0;
    QByteArray digits;
    while (v != 0) {
        // The remainder takes the sign of v, so the sign is dropped digit by digit; negating v
        // itself would overflow for the smallest value.
        const int d = int(v % 10);
        digits.prepend(char('0' + (d < 0 ? -d : d)));
        v /= 10;
    }
    return negative ? '-' + digits : digits;
}

// After an overflow v holds a wrapped number, so callers pass a copy and discard it on false.
bool mulPow10(DecimalWide &v, int n)
{
    for (; n > 0; --n)
        if (__builtin_mul_overflow(v, DecimalWide(10), &v))
            return false;
    return true;
}

} // namespace

bool decimalOf(double value, DecimalParts *out)
{
    if (!std::isfinite(value))
        return false;
    qint64 m = 0;
    int e = 0;
    const double a = std::fabs(value);
    bool done = false;
    if (a >= 1e-8 && a < 1e15) {
        // a * 10^s between 10^14 and 10^15: one exact power, one rounding,
        // so the digits are sure unless the product lies next to a half.
        int k = int(std::floor(std::log10(a)));
        // log10 can round across a power of ten, so k is a first guess that the range checks below
        // move by one. For 2.5, k is 0, s is 14 and x is 250000000000000, which strip reduces to
        // 25 and -1.
        for (int tries = 0; tries < 3 && !done; ++tries) {
            const int s = 14 - k;
            if (s < 0 || s > 22)
                break;
            const double x = a * kPow10[s];
            if (x < 99999999999999.5) {
                --k;
                continue;
            }
            if (x >= 999999999999999.5) {
                ++k;
                continue;
            }
            const double whole = std::floor(x);
            const double f = x - whole;
            // Between 0.4 and 0.6 the rounding of the product could change the last digit, so the
            // text conversion decides.
            if (std::fabs(f - 0.5) < 0.1)
                break;
            m = qint64(whole) + (f > 0.5 ? 1 : 0);
            e = -s;
            done = true;
        }
    }
    if (!done && a != 0)
        slowDecimal(a, m, e);
    strip(m, e);
    out->mantissa = value < 0 ? -m : m;
    out->exponent = e;
    return true;
}

double decimalToDouble(qint64 mantissa, int exponent)
{
    if (mantissa == 0)
        return 0.0;
    constexpr qint64 exact = qint64(1) << 53;
    if (mantissa > -exact && mantissa < exact) {
        // Exact operands, one correctly rounded step.
        if (exponent >= 0 && exponent <= 22)
            return double(mantissa) * kPow10[exponent];
        // Divides by an exact power, because 0.01 and its like are not exact in binary: 345 and -2
        // give 345 / 100, the double nearest to 3.45.
        if (exponent < 0 && exponent >= -22)
            return double(mantissa) / kPow10[-exponent];
    }
    return (QByteArray::number(mantissa) + 'e' + QByteArray::number(exponent)).toDouble();
}

void DecimalSum::add(double value)
{
    ++m_count;
    DecimalParts p;
    if (!decimalOf(value, &p)) {
        if (!m_inexact) {
            // The total is taken over before the flag is set, since value() reads the exact fields
            // only while the flag is clear.
            m_rough = this->value();
            m_inexact = true;
        }
        m_rough += value;
        return;
    }
    addParts(p.mantissa, p.exponent);
}

void DecimalSum::add(qint64 whole)
{
    ++m_count;
    addParts(whole, 0);
}

void DecimalSum::add(Currency amount)
{
    ++m_count;
    // Currency units are ten-thousandths, hence the exponent -4.
    addParts(amount.units, -4);
}

// Values that are neither currency nor number do not raise the count either.
void DecimalSum::add(const Value &value)
{
    if (value.isCurrency())
        add(value.toCurrency());
    else if (value.isNumber())
        add(value.toDouble());
}

void DecimalSum::addParts(qint64 mantissa, int exponent)
{
    if (mantissa == 0)
        return;
    if (!m_inexact) {
        // Works on copies so that a failed step leaves the members whole for value() below. The
        // side with the larger exponent is scaled down to the smaller one: 15 at -1 plus 25 at -2
        // becomes 150 + 25 = 175 at -2.
        DecimalWide sum = m_sum;
        int sumExponent = m_exponent;
        DecimalWide term = mantissa;
        bool ok = true;
        if (exponent < sumExponent) {
            ok = mulPow10(sum, sumExponent - exponent);
            sumExponent = exponent;
        } else {
            ok = mulPow10(term, exponent - sumExponent);
        }
        if (ok && !__builtin_add_overflow(sum, term, &sum)) {
            m_sum = sum;
            m_exponent = sumExponent;
            return;
        }
        // Beyond 128 bits: an ordinary (compensated) sum from here on.
        m_rough = value();
        m_roughError = 0;
        m_inexact = true;
    }
    const double x = decimalToDouble(mantissa, exponent);
    const double t = m_rough + x;
    // Recovers the low digits lost in t, starting from the larger operand; it needs the old
    // m_rough, so the assignment comes after it.
    m_roughError += std::fabs(m_rough) >= std::fabs(x) ? (m_rough - t) + x : (x - t) + m_rough;
    m_rough = t;
}

double DecimalSum::value() const
{
    if (m_inexact)
        return m_rough + m_roughError;
    if (m_sum >= std::numeric_limits<qint64>::min() && m_sum <= std::numeric_limits<qint64>::max())
        return decimalToDouble(qint64(m_sum), m_exponent);
    return (wideText(m_sum) + 'e' + QByteArray::number(m_exponent)).toDouble();
}

Currency DecimalSum::currency() const
{
    if (m_inexact)
        return Currency::fromDouble(value());
    DecimalWide units = m_sum;
    // Shift is the power of ten from the sum to ten-thousandths. A sum of 12345 at -5 gives -1:
    // 12345 / 10 is 1234, rest 5, rounded to 1235, that is 0.1235.
    const int shift = m_exponent + 4;
    if (shift >= 0) {
        if (!mulPow10(units, shift))
            return Currency::fromDouble(value());
    } else if (shift >= -18) {
        const DecimalWide div = kPow10i[-shift];
        const DecimalWide rest = units % div;
        units /= div;
        // The sign comes from m_sum because units may already be 0: -5 at -5 must round to -1.
        if ((rest < 0 ? -rest : rest) * 2 >= div)
            units += m_sum < 0 ? -1 : 1;
    } else {
        units = 0;
    }
    if (units < std::numeric_limits<qint64>::min() || units > std::numeric_limits<qint64>::max())
        return Currency::fromDouble(value());
    return Currency {qint64(units)};
}

} // namespace core
