#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QString>

namespace core {

// The default alphabet of NomerToALPHA (base 32).
inline constexpr char16_t kAlphabet32[] = u"0123456789ABCDEFGHIJKLMNOPQRSTUV";

// The framework's number text: whole numbers as digits, fractions rounded to
// 5 decimals with at least two shown; not a number: its literal text.
QString ALLTSTR(const Value &value);
// With exactly that many decimals (negative: round to tens, hundreds...).
QString ALLTSTR(const Value &value, int decimals);
// In a field of the given width (asterisks when the whole part does not fit).
QString ALLTSTR(const Value &value, int width, int decimals);
QString ALLTSTR(const Args &args);

// As ALLTSTR, but empty text for an empty value.
QString ALLTSTRx(const Value &value);
QString ALLTSTRx(const Value &value, int decimals);
QString ALLTSTRx(const Value &value, int width, int decimals);
QString ALLTSTRx(const Args &args);

// A size with a unit letter ("1.5 к", "5 М"); binary: factor 1024.
QString ALLTSTRsuff(const Value &number, int decimals = 0, bool binary = false);
QString ALLTSTRsuff(const Args &args);

// A duration in Russian words ("2м 10с", "1 сут. 5ч"); mode 1, 2 (default) or exact.
QString ALLTSTRseconds(double seconds, double mode = 2);
// Interprets one duration template ("H^m", "VYK%DHMS", ...).
QString durationByTemplate(double seconds, const QString &templ);

// Fixed-width number with digit groups, scaled by thousands when too wide.
QString STRN(const Args &args);
QString STRN(double number);
QString STRN(double number, const Value &a, const Value &b = Value(), const Value &c = Value());

// Left padding ("05"); a value that is not text becomes its literal text.
QString iPADL(const Value &value, int width, QChar pad = u'0');

// Digits of the alphabet's base: a number gives width digits, digits text a number.
Value NomerToALPHA(const Args &args);
QString NomerToALPHA(
    double number, int width = 1, const QString &alphabet = QString::fromUtf16(kAlphabet32));
double NomerToALPHA(
    const QString &digits, const QString &alphabet = QString::fromUtf16(kAlphabet32));

// Decimal arithmetic on doubles: the value is taken as the decimal number it
// shows with 15 significant digits, so 0.29 is 29 hundredths and 1.15*3 is 3.45.
double roundDecimal(double value, int decimals);
// The value rounded half away from zero and written with exactly that many
// decimals (no exponent), without blanks.
QString fixedText(double value, int decimals);
// The value as plain decimal text of its 15 significant digits, without
// exponent and trailing zeros (3.4499999999999997 gives 3.45).
QString decimalText(double value);

} // namespace core
