#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QString>
#include <QStringList>

namespace core {

// Splits a text into the array at the delimiters (CR LF, CR, LF by default),
// never inside quotes, square brackets or parentheses; returns the count.
int aALINESs(const ArrayRef &array, const QString &text, bool trim = false,
    const QStringList &delimiters = {});
int aALINESs(const Args &args);

// Joins parts onto the accumulator with a separator that is never doubled.
// The call form: (accumulator, separator [, part 1 ... part 24]); fewer than
// two arguments raise "Ощибка вызова" and give that text.
QString SRAZDS(const Args &args);
QString SRAZDS(const QString &accumulator, const QString &separator);
QString SRAZDS(const QString &accumulator, const QString &separator, const QString &part);
QString SRAZDS(const QString &accumulator, const QString &separator, const QStringList &parts);

// Caption, value and caption joined by blanks; empty for an empty value.
QString CVCT(const Args &args);
// The CVCT text with one blank on each side, or empty text.
QString CVC(const Args &args);

// Reads an option of an option string: 1, 0, a value, or (n = 0) a count.
Value vSUBSTR(const QString &options, const Value &name, int n = 1);

// Reads a number list with ranges into the array; returns the count.
// A range longer than kMaxListRange numbers raises an error and adds nothing;
// so does any item that would take the whole list past kMaxListRange.
inline constexpr int kMaxListRange = 100000;
int aAFROMSTR(const ArrayRef &array, const QString &text,
    const QString &delimiter = QStringLiteral(","), const QString &exclude = {});
int aAFROMSTR(const Args &args);
// The array by reference, by name, or as "object.property".
int AFROMSTR(const Value &array, const QString &text,
    const QString &delimiter = QStringLiteral(","), const QString &exclude = {});
int AFROMSTR(const Args &args);

// Array elements joined into comma text (n > 0: column n; n < 0: row -n).
QString aATOSTR(const ArrayRef &array, int n = 0);
QString ATOSTR(const Value &array, int n = 0);

// A number written with digits, at most one point and one leading sign.
bool IsSTRdig(const QString &text);
// Digits and the extra characters only, at least one digit.
bool IsSTRdig(const QString &text, const QString &extra);
bool IsDIGITstr(const QString &text);
bool IsDIGITstr(const QString &text, const QString &extra);

// Russian and Latin letters (and the extra characters) only.
bool IsSTRalpha(const QString &text, const QString &extra = {});
bool IsALPHAstr(const QString &text);
bool IsALPHAstr(const QString &text, const QString &extra);

// Empty, or a number text whose value is 0.
bool EMPTY_N(const Value &value);

// The text from line n on (lines counted at CR), k lines when k > 0.
QString SUBLSTR(const QString &text, int n, int k = 0);

// Runs of blanks (or of each given string, case ignored) become one.
QString UnReplicateSpace(const QString &text, const QStringList &strings = {});

// The array a value stands for: by reference, by name in vars(), or an
// array member "object.property"; null when there is none.
ArrayRef resolveArray(const Value &arrayOrName);

} // namespace core
