/*
 * Matches words against comma-separated lists, filters lists by wildcard patterns and prints
 * reduced fractions. The Args overloads take a raw call, turn its values into text and flags and
 * hand on to the typed versions. Both filters split their list and put each item to the
 * three-argument LIKEin, so one matching rule serves them all. Fractions take a separate path: the
 * two-argument form asks the three-argument one for a common divisor, which is found by factoring
 * the gcd with the number routines in between. Nothing is remembered from one call to the next.
 */
#include "core/commalist.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

using namespace Qt::StringLiterals;

namespace core {

namespace {

QString trimBlanks(const QString &s)
{
    qsizetype from = 0;
    qsizetype to = s.size();
    while (from < to && (s.at(from) == u' ' || s.at(from) == u'\t'))
        ++from;
    while (to > from && (s.at(to - 1) == u' ' || s.at(to - 1) == u'\t'))
        --to;
    return s.mid(from, to - from);
}

// A word as the list routines take it: trimmed text, or a whole number as digits.
bool wordText(const Value &v, QString &out)
{
    if (v.isText()) {
        out = trimBlanks(v.toString());
        return true;
    }
    if (v.isNumeric()) {
        const double d = v.toDouble();
        // The 1e18 bound keeps the cast to qint64 defined, as a double can lie far outside that
        // type. Fractions, NaN and infinity are refused, and out then stays as it was.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e18) {
            out = QString::number(qint64(d));
            return true;
        }
    }
    return false;
}

bool wildMatch(const QString &p, qsizetype pi, const QString &t, qsizetype ti)
{
    // Iterative match with backtracking to the last "*".
    qsizetype starP = -1;
    qsizetype starT = 0;
    while (ti < t.size()) {
        if (pi < p.size() && (p.at(pi) == u'?' || p.at(pi) == t.at(ti))) {
            ++pi;
            ++ti;
        } else if (pi < p.size() && p.at(pi) == u'*') {
            // The star covers nothing at first; its place and the text position are kept for a
            // later retry.
            starP = pi++;
            starT = ti;
        } else if (starP >= 0) {
            // On a mismatch the last star takes one more character and the pattern resumes behind
            // it. With "a*c" and "abcc" the first c leaves a character over, so the star grows
            // from "b" to "bc" and the match succeeds.
            pi = starP + 1;
            ti = ++starT;
        } else {
            return false;
        }
    }
    // The text is used up, so only stars, which may cover nothing, can still be left in the
    // pattern.
    while (pi < p.size() && p.at(pi) == u'*')
        ++pi;
    return pi == p.size();
}

// Blanks next to commas removed.
QString squeezeCommas(const QString &list)
{
    QStringList items = list.split(u',');
    for (QString &item : items)
        item = trimBlanks(item);
    return items.join(u',');
}

Value splitByPatterns(const QString &patterns, const Value &list, bool exactCase, bool taken)
{
    QString text;
    if (!wordText(list, text))
        return Value();
    QString result;
    const QStringList items = text.split(u',');
    for (const QString &raw : items) {
        const QString item = trimBlanks(raw);
        // An empty pattern list matches nothing: with taken set the result is then empty, without
        // it the items all stay.
        if (LIKEin(patterns, item, exactCase) != taken)
            continue;
        if (result.isEmpty())
            result = item;
        else
            result += u',' + item;
    }
    return result;
}

bool exactFlag(const Args &args, int i)
{
    return args.has(i) && !args[i].isEmpty() && !args[i].isNull();
}

} // namespace

bool matchesWildcard(const QString &pattern, const QString &text, bool exactCase)
{
    if (exactCase)
        return wildMatch(pattern, 0, text, 0);
    // wildMatch compares characters exactly, so both sides are brought to upper case here.
    return wildMatch(pattern.toUpper(), 0, text.toUpper(), 0);
}

QString LIKEin(const QString &list)
{
    QStringList kept;
    const QStringList items = trimBlanks(list).split(u',');
    for (const QString &raw : items) {
        const QString item = trimBlanks(raw);
        if (item.isEmpty())
            continue;
        const bool seen = std::any_of(kept.cbegin(), kept.cend(),
            [&](const QString &k) { return k.compare(item, Qt::CaseInsensitive) == 0; });
        if (!seen)
            kept.append(item);
    }
    return kept.join(u',');
}

bool LIKEin(const QString &listText, const QString &wordIn, bool exactCase)
{
    const QString list = trimBlanks(listText);
    const QString word = trimBlanks(wordIn);
    if (list.isEmpty() || word.isEmpty())
        return false;
    const Qt::CaseSensitivity cs = exactCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    if (list.contains(u'*') || list.contains(u'?')) {
        const QStringList items = list.split(u',');
        for (const QString &raw : items) {
            const QString item = trimBlanks(raw);
            if (item.isEmpty())
                continue;
            // A list may mix patterns and plain words, so each item picks its own comparison; a
            // plain one must equal the word in full.
            const bool wild = item.contains(u'*') || item.contains(u'?');
            if (wild ? matchesWildcard(item, word, exactCase) : item.compare(word, cs) == 0)
                return true;
        }
        return false;
    }
    // Commas at both ends make the first and last items look like the others. Word "b" is thus
    // found in "a, b" but not in "ab,c". A word that itself holds a comma matches a run of
    // neighbouring items.
    const QString hay = u',' + squeezeCommas(list) + u',';
    const QString needle = u',' + word + u',';
    return hay.contains(needle, cs);
}

Value LIKEin(const Args &args)
{
    if (args.size() <= 1)
        return LIKEin(args.value(0).toString());
    QString word;
    if (!wordText(args[1], word))
        return Value();
    return LIKEin(args[0].toString(), word, exactFlag(args, 2));
}

Value LIKEinLIKE(const QString &patterns, const Value &list, bool exactCase)
{
    return splitByPatterns(patterns, list, exactCase, true);
}

Value LIKEnotLIKE(const QString &patterns, const Value &list, bool exactCase)
{
    return splitByPatterns(patterns, list, exactCase, false);
}

Value LIKEinLIKE(const Args &args)
{
    return LIKEinLIKE(args.value(0).toString(), args.value(1), exactFlag(args, 2));
}

Value LIKEnotLIKE(const Args &args)
{
    return LIKEnotLIKE(args.value(0).toString(), args.value(1), exactFlag(args, 2));
}

QString ИзображениеДроби(qint64 a, qint64 b)
{
    if (a == 0 && b == 0)
        return u"0/0"_s;
    if (a == 0)
        return u"0"_s;
    if (a == b)
        return u"1"_s;
    // For positive numbers the gcd cannot exceed the smaller one, so that is limit enough: 6 and 8
    // share 2 and give "3/4". If either number is below 2 the answer is 0, and the fraction is
    // printed as given, for example "-6/8".
    qint64 divisor = ИзображениеДроби(a, b, std::min(a, b));
    if (divisor == 0)
        divisor = 1;
    return QString::number(a / divisor) + u'/' + QString::number(b / divisor);
}

namespace {

__extension__ typedef unsigned __int128 Wide;

// The product is taken in 128 bits because two 64-bit factors can overflow 64.
quint64 mulMod(quint64 a, quint64 b, quint64 m) { return quint64(Wide(a) * b % m); }

quint64 powMod(quint64 base, quint64 e, quint64 m)
{
    quint64 r = 1 % m;
    base %= m;
    while (e > 0) {
        if (e & 1)
            r = mulMod(r, base, m);
        base = mulMod(base, base, m);
        e >>= 1;
    }
    return r;
}

// Miller-Rabin with the bases that decide every 64-bit number.
bool isPrime(quint64 n)
{
    if (n < 2)
        return false;
    static const quint64 bases[] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37};
    for (quint64 p : bases) {
        // Besides settling small numbers, this ensures that n is odd and shares no factor with a
        // base before the powers are taken.
        if (n % p == 0)
            return n == p;
    }
    // Writes n - 1 as d * 2^s with d odd; for 41 that is 5 * 2^3.
    quint64 d = n - 1;
    int s = 0;
    while ((d & 1) == 0) {
        d >>= 1;
        ++s;
    }
    for (quint64 a : bases) {
        quint64 x = powMod(a, d, n);
        if (x == 1 || x == n - 1)
            continue;
        bool composite = true;
        // A base is passed if one of the s - 1 squarings reaches n - 1; a single failing base
        // proves n composite.
        for (int i = 1; i < s && composite; ++i) {
            x = mulMod(x, x, n);
            composite = x != n - 1;
        }
        if (composite)
            return false;
    }
    return true;
}

// A factor of a composite odd n (Pollard's rho, Brent's cycle search).
quint64 someFactor(quint64 n)
{
    // A prime n would never leave this loop, so primeFactors asks isPrime first. When one c yields
    // only n itself, the next c gives another sequence.
    for (quint64 c = 1;; ++c) {
        // n divides a gcd of at most 2^63, which leaves room to add c without overflow.
        auto f = [&](quint64 x) { return (mulMod(x, x, n) + c) % n; };
        quint64 y = 2, x = 2, q = 1, g = 1, ys = 2;
        const quint64 m = 128;
        quint64 r = 1;
        do {
            x = y;
            for (quint64 i = 0; i < r; ++i)
                y = f(y);
            for (quint64 k = 0; k < r && g == 1; k += m) {
                ys = y;
                for (quint64 i = 0; i < m && i < r - k; ++i) {
                    y = f(y);
                    // Differences are multiplied together so that one gcd serves up to 128 steps;
                    // ys marks where the batch began.
                    q = mulMod(q, x > y ? x - y : y - x, n);
                }
                g = std::gcd(q, n);
            }
            r *= 2;
        } while (g == 1);
        // The batch ran past the factor and gave n as a whole, so it is replayed from ys with a
        // gcd at each step.
        if (g == n) {
            do {
                ys = f(ys);
                g = std::gcd(x > ys ? x - ys : ys - x, n);
            } while (g == 1);
        }
        if (g != n)
            return g;
    }
}

// n must not be 0, which would stay divisible by 2 for ever. The primes come out with repeats and
// in no fixed order.
void primeFactors(quint64 n, std::vector<quint64> &out)
{
    for (quint64 p : {2, 3, 5, 7, 11, 13}) {
        while (n % p == 0) {
            out.push_back(p);
            n /= p;
        }
    }
    if (n == 1)
        return;
    if (isPrime(n)) {
        out.push_back(n);
        return;
    }
    const quint64 f = someFactor(n);
    primeFactors(f, out);
    primeFactors(n / f, out);
}

// Negating in unsigned arithmetic also works for the lowest qint64, whose magnitude does not fit
// the signed type.
quint64 magnitude(qint64 v) { return v < 0 ? quint64(0) - quint64(v) : quint64(v); }

} // namespace

qint64 ИзображениеДроби(qint64 a, qint64 b, qint64 k)
{
    if (k < 2)
        return 0;
    // The numbers that divide both a and b are the divisors of their gcd
    // (every number, when both are 0): take the largest not above k. The
    // gcd is factored, so the work stays small for any 64-bit number.
    const quint64 g = std::gcd(magnitude(a), magnitude(b));
    if (g == 0)
        return k;
    if (g <= quint64(k))
        return g >= 2 ? qint64(g) : 0;
    std::vector<quint64> primes;
    primeFactors(g, primes);
    // Equal primes must stand together for the grouping below.
    std::sort(primes.begin(), primes.end());
    std::vector<quint64> divisors {1};
    for (std::size_t i = 0; i < primes.size();) {
        std::size_t j = i;
        while (j < primes.size() && primes[j] == primes[i])
            ++j;
        // Each power multiplies only the divisors found before this prime, so none is produced
        // twice.
        const std::size_t before = divisors.size();
        quint64 power = 1;
        for (std::size_t e = i; e < j; ++e) {
            power *= primes[i];
            for (std::size_t d = 0; d < before; ++d) {
                // Dividing k avoids an overflowing product. Dropping a divisor above k loses
                // nothing, as its multiples are larger still. For 24, 36 and k = 10 the gcd 12
                // yields 1, 2, 4, 3, 6, and the answer is 6.
                if (divisors[d] <= quint64(k) / power)
                    divisors.push_back(divisors[d] * power);
            }
        }
        i = j;
    }
    quint64 best = 0;
    for (quint64 d : divisors) {
        if (d <= quint64(k))
            best = std::max(best, d);
    }
    return best >= 2 ? qint64(best) : 0;
}

} // namespace core
