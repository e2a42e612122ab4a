#pragma once

#include <QString>

struct sqlite3;

namespace engine {

// The Russian, case-blind collation: letters compare without regard to case
// (Latin and Cyrillic), Ё sorts between Е and Ж, digits before letters,
// trailing blanks do not count.

// The text in upper case, Ё/ё as Ё.
QString foldRussian(const QString &s);
// The sort weight of one character (equal for upper and lower case).
int russianWeight(char32_t c);
// < 0, 0 or > 0; trailing blanks ignored.
int compareRussian(const QString &a, const QString &b);
// Equal letter by letter without regard to case, trailing blanks counting.
bool equalsRussianExact(const QString &a, const QString &b);

// The same on UTF-8 bytes (SQL functions read their texts so).
int compareRussianUtf8(const char *a, int na, const char *b, int nb);
// prefix without its trailing blanks begins text, case-blind.
bool startsWithRussianUtf8(const char *text, int n, const char *prefix, int np);
bool equalsRussianExactUtf8(const char *a, int na, const char *b, int nb);

// The collation's name on every connection.
inline constexpr const char *russianCollationName = "RUSSIAN";

// Registers the collation "RUSSIAN" on the connection.
void registerCollation(sqlite3 *db);

} // namespace engine
