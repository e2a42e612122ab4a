#include "core/commalist.h"

#include <QStringList>

#include <cmath>
#include <numeric>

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
            starP = pi++;
            starT = ti;
        } else if (starP >= 0) {
            pi = starP + 1;
            ti = ++starT;
        } else {
            return false;
        }
    }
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
            const bool wild = item.contains(u'*') || item.contains(u'?');
            if (wild ? matchesWildcard(item, word, exactCase) : item.compare(word, cs) == 0)
                return true;
        }
        return false;
    }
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
    qint64 divisor = ИзображениеДроби(a, b, std::min(a, b));
    if (divisor == 0)
        divisor = 1;
    return QString::number(a / divisor) + u'/' + QString::number(b / divisor);
}

qint64 ИзображениеДроби(qint64 a, qint64 b, qint64 k)
{
    if (k < 2)
        return 0;
    // The numbers that divide both a and b are the divisors of their gcd
    // (every number, when both are 0): take the largest not above k.
    const qint64 g = std::gcd(a, b);
    if (g == 0)
        return k;
    qint64 best = 0;
    for (qint64 d = 1; d <= g / d; ++d) {
        if (g % d != 0)
            continue;
        const qint64 pair = g / d;
        if (pair <= k) // every later pair is smaller, every d so far is not larger
            return pair >= 2 ? pair : 0;
        if (d <= k)
            best = d;
    }
    return best >= 2 ? best : 0;
}

} // namespace core
