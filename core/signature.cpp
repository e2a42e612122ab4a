/*
 * Turns lists of values into strings of type letters, one letter a value, and tests such strings.
 * A routine builds the signature first and then picks its branch with the tests.
 */
#include "core/signature.h"

using namespace Qt::StringLiterals;

namespace core {

QString signatureOf(const Args &values)
{
    QString sig;
    sig.reserve(values.size());
    for (const Value &v : values)
        sig += v.typeLetter();
    return sig;
}

QString cPCOUNT(const Args &own, int n)
{
    QString sig;
    for (int i = 0; i < n; ++i)
        sig += own.value(i).typeLetter();
    return sig;
}

QString cPCOUNT(const Args &call)
{
    if (call.size() <= 1)
        return {};
    const Args values = call.mid(1);
    int k = std::min(values.size(), 10);
    const Value &n = call[0];
    // The count can only narrow: 2 with three values gives two letters, 5 with two values gives
    // two. Zero, negative or non-numeric counts leave all values, up to ten.
    if (!n.isEmpty() && n.isNumeric() && n.toDouble() > 0)
        k = std::min(k, wholeNumberInt(n.toDouble()));
    QString sig;
    for (int i = 0; i < k; ++i)
        sig += values[i].typeLetter();
    return sig;
}

bool sigPrefix(const QString &sig, const QString &letters)
{
    return sig.startsWith(letters, Qt::CaseInsensitive);
}

bool sigWhole(const QString &sig, const QString &letters)
{
    // The blank added to both sides makes the prefix test a whole one: "NCN " does not begin with
    // "NC ".
    const QString withBlank = letters.endsWith(u' ') ? letters : letters + u' ';
    return sigPrefix(sig + u' ', withBlank);
}

bool sigExact(const QString &sig, int pos, QChar letter)
{
    return pos >= 1 && pos <= sig.size() && sig.at(pos - 1) == letter;
}

static bool matchFrom(const QString &s, qsizetype si, const QString &p, qsizetype pi)
{
    while (pi < p.size()) {
        const QChar c = p.at(pi);
        if (c == u'*') {
            // The star tries every length from zero up: "A*C" fits "AC" and "ABBC".
            for (qsizetype k = si; k <= s.size(); ++k) {
                if (matchFrom(s, k, p, pi + 1))
                    return true;
            }
            return false;
        }
        if (si >= s.size())
            return false;
        if (c != u'?' && c != s.at(si))
            return false;
        ++si;
        ++pi;
    }
    return si == s.size();
}

bool sigPattern(const QString &sig, const QString &pattern)
{
    return matchFrom(sig, 0, pattern, 0);
}

bool sigMember(QChar ch, const QString &allowed) { return allowed.contains(ch); }

} // namespace core
