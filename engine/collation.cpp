/*
 * Orders Russian and Latin text without regard to case by comparing one integer weight per
 * character. There is one set of routines for QString and one for UTF-8 bytes, and both take their
 * weights from weightOf, so a change there reaches both. The ordering routines drop trailing
 * blanks, while the exact ones count them. Any index built with the collation is sorted by these
 * weights, so changing one calls for a REINDEX.
 */
#include "engine/collation.h"

#include <sqlite3.h>

namespace engine {

namespace {

// Weight: twice the upper-case code point; Ё goes between Е and Ж.
inline int weightOf(char32_t c)
{
    // Doubling leaves a free odd number after each letter, which Ё uses: Е is 2090, Ё 2091 and Ж
    // 2092. Both "a" and "A" give 130.
    if (c < 0x80)
        return (c >= U'a' && c <= U'z') ? int(c - 32) * 2 : int(c) * 2;
    if (c >= 0x0410 && c <= 0x042F) // А..Я
        return int(c) * 2;
    if (c >= 0x0430 && c <= 0x044F) // а..я
        return int(c - 0x20) * 2;
    if (c == 0x0401 || c == 0x0451) // Ё ё
        return 0x0415 * 2 + 1;
    if (c >= 0x0400 && c <= 0x040F)
        return int(c) * 2;
    if (c >= 0x0450 && c <= 0x045F) // ѐ..џ
        return int(c - 0x50) * 2;
    if (c < 0x10000) {
        const QChar q {char16_t(c)};
        return int(q.toUpper().unicode()) * 2;
    }
    return int(c) * 2;
}

// Reads one code point from UTF-8; advances p.
inline char32_t nextUtf8(const unsigned char *&p, const unsigned char *end)
{
    // The caller must ensure p < end, as the first byte is read unchecked. At least one byte is
    // consumed even on malformed input, so the callers' loops end. The bytes D0 81 give 0x10
    // shifted by 6, plus 1, which is 0x0401 (Ё).
    const unsigned char b = *p++;
    if (b < 0x80)
        return b;
    int extra = 0;
    char32_t c = 0;
    if ((b & 0xE0) == 0xC0) {
        extra = 1;
        c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        extra = 2;
        c = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        extra = 3;
        c = b & 0x07;
    } else {
        return 0xFFFD;
    }
    while (extra-- > 0 && p < end && (*p & 0xC0) == 0x80)
        c = (c << 6) | (*p++ & 0x3F);
    return c;
}

inline int trimmedLength(const unsigned char *s, int n)
{
    // No byte of a multi-byte UTF-8 character equals the blank, so trimming by bytes cannot cut
    // into one.
    while (n > 0 && s[n - 1] == ' ')
        --n;
    return n;
}

int collate(void *, int na, const void *a, int nb, const void *b)
{
    auto pa = static_cast<const unsigned char *>(a);
    auto pb = static_cast<const unsigned char *>(b);
    const unsigned char *ea = pa + trimmedLength(pa, na);
    const unsigned char *eb = pb + trimmedLength(pb, nb);
    while (pa < ea && pb < eb) {
        // ASCII fast path
        if (*pa < 0x80 && *pb < 0x80) {
            const int wa = weightOf(*pa++);
            const int wb = weightOf(*pb++);
            if (wa != wb)
                return wa < wb ? -1 : 1;
            continue;
        }
        const int wa = weightOf(nextUtf8(pa, ea));
        const int wb = weightOf(nextUtf8(pb, eb));
        if (wa != wb)
            return wa < wb ? -1 : 1;
    }
    // All characters up to the shorter end were equal, so the text with some left sorts after the
    // other.
    if (pa < ea)
        return 1;
    if (pb < eb)
        return -1;
    return 0;
}

inline char32_t codeAt(const QString &s, qsizetype &i)
{
    const QChar c = s.at(i++);
    // Surrogate pairs are joined so that characters above U+FFFF get the same weight as in the
    // UTF-8 routines. A lone surrogate stands for itself.
    if (c.isHighSurrogate() && i < s.size() && s.at(i).isLowSurrogate())
        return QChar::surrogateToUcs4(c, s.at(i++));
    return c.unicode();
}

qsizetype trimmedSize(const QString &s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == u' ')
        --n;
    return n;
}

} // namespace

int russianWeight(char32_t c) { return weightOf(c); }

QString foldRussian(const QString &s)
{
    QString r = s;
    for (QChar &c : r) {
        const char16_t u = c.unicode();
        if (u >= u'a' && u <= u'z')
            c = QChar(char16_t(u - 32));
        else if (u >= 0x0430 && u <= 0x044F)
            c = QChar(char16_t(u - 0x20));
        else if (u >= 0x0450 && u <= 0x045F)
            c = QChar(char16_t(u - 0x50));
        else if (u >= 0x80)
            c = c.toUpper();
    }
    return r;
}

int compareRussian(const QString &a, const QString &b)
{
    const qsizetype na = trimmedSize(a);
    const qsizetype nb = trimmedSize(b);
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < na && j < nb) {
        const int wa = weightOf(codeAt(a, i));
        const int wb = weightOf(codeAt(b, j));
        if (wa != wb)
            return wa < wb ? -1 : 1;
    }
    if (i < na)
        return 1;
    if (j < nb)
        return -1;
    return 0;
}

bool equalsRussianExact(const QString &a, const QString &b)
{
    // Characters of equal weight take the same number of UTF-16 units, so unequal sizes settle it.
    // The UTF-8 version has no such shortcut: U+0131 and "I" weigh the same but take two bytes and
    // one.
    if (a.size() != b.size())
        return false;
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (weightOf(codeAt(a, i)) != weightOf(codeAt(b, j)))
            return false;
    }
    return i == a.size() && j == b.size();
}

int compareRussianUtf8(const char *a, int na, const char *b, int nb)
{
    return collate(nullptr, na, a, nb, b);
}

bool startsWithRussianUtf8(const char *text, int n, const char *prefix, int np)
{
    auto pt = reinterpret_cast<const unsigned char *>(text);
    auto pp = reinterpret_cast<const unsigned char *>(prefix);
    const unsigned char *et = pt + n;
    const unsigned char *ep = pp + trimmedLength(pp, np);
    // Only the prefix was trimmed, so a blank inside it must still match a blank in the text. An
    // empty or all-blank prefix begins any text.
    while (pp < ep) {
        if (pt >= et)
            return false;
        if (*pp < 0x80 && *pt < 0x80) {
            if (weightOf(*pp++) != weightOf(*pt++))
                return false;
            continue;
        }
        if (weightOf(nextUtf8(pp, ep)) != weightOf(nextUtf8(pt, et)))
            return false;
    }
    return true;
}

bool equalsRussianExactUtf8(const char *a, int na, const char *b, int nb)
{
    auto pa = reinterpret_cast<const unsigned char *>(a);
    auto pb = reinterpret_cast<const unsigned char *>(b);
    const unsigned char *ea = pa + na;
    const unsigned char *eb = pb + nb;
    while (pa < ea && pb < eb) {
        if (*pa < 0x80 && *pb < 0x80) {
            if (weightOf(*pa++) != weightOf(*pb++))
                return false;
            continue;
        }
        if (weightOf(nextUtf8(pa, ea)) != weightOf(nextUtf8(pb, eb)))
            return false;
    }
    // Both must be used up; with no trimming, "А " and "А" differ.
    return pa == ea && pb == eb;
}

namespace {

// The collation as SQLite calls it: nothing may unwind through its frame
// (the comparison itself allocates nothing and cannot fail).
int collateCallout(void *p, int na, const void *a, int nb, const void *b)
{
    try {
        return collate(p, na, a, nb, b);
    } catch (...) {
        return 0;
    }
}

} // namespace

void registerCollation(sqlite3 *db)
{
    // SQLITE_UTF8 makes SQLite pass both texts as UTF-8, the form collate decodes.
    sqlite3_create_collation(db, russianCollationName, SQLITE_UTF8, nullptr, collateCallout);
}

} // namespace engine
