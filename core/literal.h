#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QString>

#include <optional>

namespace core {

// The default letters that count as date-mask letters.
inline constexpr char16_t kDateMaskLetters[] = u"DMYdmyДМГдмг";

// Typed-literal conversion.
// VALTOTIP(text): reads typed-literal text back into a value; a date or
// date-time alone gives its small ordering number.
Value VALTOTIP(const Value &value);
// VALTOTIP(value, target): target letter ("C", "S", "N", "D", "T", "L",
// "CT", "ST"), a date mask, or a date/date-time layout sample.
Value VALTOTIP(const Value &value, const Value &target);
// VALTOTIP(value, mask, letters): a date mask with its counted letters.
Value VALTOTIP(const Value &value, const Value &target, const Value &letters);
// The call as received (one to three arguments).
Value VALTOTIP(const Args &args);

// The quoted literal of a text ('abc', [it's], "..." with CHR() joins).
QString VALTOTIPs(const QString &text);
// VALTOTIPs with a lone LF joined as CHR(10) too: the literal stays on one
// line, as a line of settings text must.
QString VALTOTIPsOneLine(const QString &text);
// The text of a quoted literal with CHR() joins as VALTOTIPs writes it
// ('a'+CHR(13)+CHR(10)+'b'); nothing for any other text.
std::optional<QString> joinedLiteralText(const QString &literal);

// The empty value of the value's type ("" for text and any other type).
Value EMPTYVAL(const Value &value);

// VALTOTIP(value, "C") as text: the literal text without quotes.
QString toLiteral(const Value &value);

// A date written by a date mask ("DDMMYY", "DMY", "ДД.ММ.ГГГГ", ...).
QString dateByMask(const QDate &date, const QString &mask,
    const QString &letters = QString::fromUtf16(kDateMaskLetters));
// The year as one character of the date masks (2024 "O", 1998 "$", ...).
QChar yearChar(int year);

// A date read from day.month.year text ("." "/" or "-" between the parts);
// a two-digit year falls in the hundred years that end with the current year.
// The empty date when the text is no valid date.
QDate readDate(const QString &text);
// A date-time read from "day.month.year[ hh:mm[:ss]]"; invalid when it is none.
QDateTime readDateTime(const QString &text);
// Years 0 to 99 put into the hundred years that end with the current year.
int yearInCentury(int year);

// A text of digits and . + - * / ^ ( ) evaluated as arithmetic; nothing when
// it holds anything else or does not evaluate. Never a general evaluator.
std::optional<double> evalArithmetic(const QString &text);

} // namespace core
