#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QString>

namespace core {

// Comma lists: items separated by commas, blanks around an item not counted,
// empty items ignored; an item with "*" or "?" is a pattern over the whole word.

// The list without duplicates (case ignored, the first spelling kept), joined by ",".
QString LIKEin(const QString &list);
// Whether the word belongs to the list; case counts only with exactCase.
bool LIKEin(const QString &list, const QString &word, bool exactCase = false);
// The call as received: (list) gives text; (list, word [, exact case]) a
// logical, or null for a word that is neither text nor a whole number.
Value LIKEin(const Args &args);

// The items of the list that the pattern list takes, and those it does not,
// joined by ","; null when the list is neither text nor a whole number.
Value LIKEinLIKE(const QString &patterns, const Value &list, bool exactCase = false);
Value LIKEnotLIKE(const QString &patterns, const Value &list, bool exactCase = false);
Value LIKEinLIKE(const Args &args);
Value LIKEnotLIKE(const Args &args);

// Whether a wildcard pattern ("*" any run, "?" one character) covers the whole text.
bool matchesWildcard(const QString &pattern, const QString &text, bool exactCase = false);

// The fraction a/b reduced: "3/4"; "0/0", "0" and "1" for the plain cases.
QString ИзображениеДроби(qint64 a, qint64 b);
// The largest whole number from k down to 2 that divides both a and b, or 0.
qint64 ИзображениеДроби(qint64 a, qint64 b, qint64 k);

} // namespace core
