/*
 * Converts values to literal text and back, and between kinds by a letter, a date mask or a sample
 * date. The VALTOTIP overloads choose the way: text alone goes to readLiteral, a one-character
 * target to byLetter, a longer one to the mask functions, a date target to bySample. Text that
 * becomes a date passes through readDate, so its order and century rules hold for each of these
 * ways. VALTOTIPs writes text as a quoted expression and joinedLiteralText reads such joins back.
 * Nothing is stored between calls, but short years depend on today's date.
 */
#include "core/literal.h"

#include "core/clock.h"
#include "core/dates.h"
#include "core/numtext.h"
#include "core/strings.h"

#include <QStringList>

#include <cmath>

using namespace Qt::StringLiterals;

namespace core {

namespace {

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

bool allDigits(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s) {
        if (!isAsciiDigit(c))
            return false;
    }
    return true;
}

QString dateText(const QDate &d) { return d.toString(u"dd.MM.yyyy"_s); }

// The number at the start of a text, 0 when there is none.
double leadingNumber(const QString &text)
{
    // Scans by hand, so trailing text is ignored: "-12.5abc" gives -12.5 and "1e5" gives 1, as
    // exponents are not read. A sign or point without a digit gives 0.
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    const qsizetype start = i;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    bool digits = false;
    while (i < text.size() && isAsciiDigit(text[i])) {
        ++i;
        digits = true;
    }
    if (i < text.size() && text[i] == u'.') {
        ++i;
        while (i < text.size() && isAsciiDigit(text[i])) {
            ++i;
            digits = true;
        }
    }
    return digits ? text.mid(start, i - start).toDouble() : 0.0;
}

// A date from the number yyyymmdd.
QDate dateFromNumber(double n)
{
    // yyyymmdd: beyond eight digits the year is past 9999 (checked before
    // the conversion, which would overflow).
    if (n == 0 || !(std::fabs(n) < 1e8))
        return {};
    // 20240315 splits into year 2024, month 3 and day 15. The month wraps within the same year, so
    // 13 becomes 1 and 0 becomes 12.
    const qint64 v = qint64(std::trunc(n));
    const qint64 year = v / 10000;
    const qint64 mm = (v / 100) % 100;
    const qint64 month = (((mm - 1) % 12) + 12) % 12 + 1;
    const qint64 day = v % 100;
    if (year < 0 || year > 9999)
        return {};
    const QDate first = MGTOD(Value(int(month)), Value(int(year)));
    if (!first.isValid())
        return {};
    // The day is an offset, not a checked field: counted from the first of the month, day 0 is the
    // last day of the month before, and 20240231 lands on 2 March 2024.
    return first.addDays(day - 1);
}

// The reverse of dateFromNumber: 15 March 2024 gives 20240315, an invalid date 0.
double numberOfDate(const QDate &d)
{
    return d.isValid() ? double(d.year()) * 10000 + d.month() * 100 + d.day() : 0.0;
}

// The trim flag touches text values only. Empty dates of both kinds give "{}", and a kind not
// listed gives an empty text.
QString cLiteral(const Value &v, bool trim)
{
    switch (v.kind()) {
    case Value::Kind::Text:
        return trim ? v.toString().trimmed() : v.toString();
    case Value::Kind::Number:
    case Value::Kind::Currency:
        return ALLTSTR(v);
    case Value::Kind::Date:
        return v.isEmpty() ? u"{}"_s : u'{' + dateText(v.toDate()) + u'}';
    case Value::Kind::DateTime:
        return v.isEmpty() ? u"{}"_s
                           : u'{' + v.toDateTime().toString(u"dd.MM.yyyy HH:mm:ss"_s) + u'}';
    case Value::Kind::Logical:
        return v.toBool() ? u".T."_s : u".F."_s;
    case Value::Kind::Null:
        return u".NULL."_s;
    default:
        return {};
    }
}

// Stands for true when a logical value is turned into a date; false becomes the empty date.
const QDate kLogicalTrueDate(1980, 1, 1);

// Letters are compared as capitals, so callers pass them in upper case. A kind outside the list,
// an unknown letter, or a pair without its own case returns the value unchanged; a Currency under
// "D" stays a Currency.
Value byLetter(const Value &v, QChar letter, bool trim)
{
    const Value::Kind k = v.kind();
    const bool known = k == Value::Kind::Text || k == Value::Kind::Number
        || k == Value::Kind::Currency || k == Value::Kind::Date || k == Value::Kind::DateTime
        || k == Value::Kind::Logical || k == Value::Kind::Null;
    if (!known)
        return v;
    switch (letter.unicode()) {
    case u'C':
        return cLiteral(v, trim);
    case u'S':
        if (v.isText())
            return VALTOTIPs(trim ? v.toString().trimmed() : v.toString());
        // Other kinds become their "C" text first and are then quoted, so a date gives
        // '{15.03.2024}' with the quotes.
        return VALTOTIPs(cLiteral(v, false));
    case u'N':
        switch (k) {
        case Value::Kind::Text:
            return leadingNumber(v.toString());
        case Value::Kind::Date:
        case Value::Kind::DateTime:
            return numberOfDate(v.toDate());
        case Value::Kind::Logical:
            return v.toBool() ? 1 : 0;
        default:
            return v;
        }
    case u'D':
        switch (k) {
        case Value::Kind::Text:
            return Value(Date {readDate(v.toString())});
        case Value::Kind::Number:
            return Value(Date {dateFromNumber(v.toDouble())});
        case Value::Kind::DateTime:
            return Value(Date {v.toDate()});
        case Value::Kind::Logical:
            return v.toBool() ? Value(kLogicalTrueDate) : Value::emptyDate();
        default:
            return v;
        }
    case u'T':
        switch (k) {
        case Value::Kind::Text:
            return Value(DateTime {readDateTime(v.toString())});
        case Value::Kind::Number: {
            const QDate d = dateFromNumber(v.toDouble());
            return d.isValid() ? Value(QDateTime(d, QTime(0, 0))) : Value::emptyDateTime();
        }
        case Value::Kind::Date:
            return v.isEmpty() ? Value::emptyDateTime() : Value(QDateTime(v.toDate(), QTime(0, 0)));
        case Value::Kind::Logical:
            return v.toBool() ? Value(QDateTime(kLogicalTrueDate, QTime(0, 0)))
                              : Value::emptyDateTime();
        default:
            return v;
        }
    case u'L':
        switch (k) {
        case Value::Kind::Text: {
            // Only the start is compared, so ".f. x" is false. Text without either mark is true
            // when it is not blank, whatever it says: "no" is true.
            const QString t = v.toString().trimmed();
            if (t.startsWith(u".T."_s, Qt::CaseInsensitive))
                return true;
            if (t.startsWith(u".F."_s, Qt::CaseInsensitive))
                return false;
            return !isBlankText(v.toString());
        }
        case Value::Kind::Number:
            return v.toDouble() != 0;
        case Value::Kind::Date:
        case Value::Kind::DateTime:
            return !v.isEmpty();
        default:
            return v;
        }
    default:
        return v;
    }
}

// Reading typed-literal text back into a value.
Value readLiteral(const QString &raw)
{
    // The tests run from the most marked form to the least: quotes, braces, logical and null
    // words, number, arithmetic. What none of them accepts comes back as the trimmed text.
    const QString t = raw.trimmed();
    const qsizetype n = t.size();
    if (n >= 2
        && ((t.front() == u'[' && t.back() == u']') || (t.front() == u'\'' && t.back() == u'\'')
            || (t.front() == u'"' && t.back() == u'"')))
        return t.mid(1, n - 2);
    if (n >= 2 && t.front() == u'{' && t.back() == u'}') {
        const QString inner = t.mid(1, n - 2);
        bool plain = true;
        for (QChar c : inner) {
            if (!isAsciiDigit(c) && c != u'.' && c != u'/')
                plain = false;
        }
        // Digits with exactly two points or two slashes make a Date. The rest becomes a DateTime,
        // so "{}" is an empty DateTime and "{15-03-2024}" is midnight of that day.
        if (plain && (inner.count(u'.') == 2 || inner.count(u'/') == 2))
            return Value(Date {readDate(inner)});
        return Value(DateTime {readDateTime(inner)});
    }
    if (t.compare(u".T."_s, Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(u".F."_s, Qt::CaseInsensitive) == 0)
        return false;
    if (t.compare(u".NULL."_s, Qt::CaseInsensitive) == 0)
        return Value();
    if (IsSTRdig(t)) {
        // A number without a point and longer than 12 characters stays text, which keeps its
        // digits and leading zeros.
        if (!t.contains(u'.') && n > 12)
            return t;
        return t.toDouble();
    }
    // Tried after the plain number: "2+3*4" gives 14, while "12/0" has no result and stays text.
    if (const auto v = evalArithmetic(t))
        return *v;
    return t;
}

// Date to text by mask: the mask's characters are replaced once each, and a
// replaced part is never read as mask letters again.
QString maskDate(const QDate &date, const QString &mask, const QString &letters)
{
    // An invalid date is written with zeros, so "DD.MM.YYYY" gives "00.00.0000".
    const int day = date.isValid() ? date.day() : 0;
    const int month = date.isValid() ? date.month() : 0;
    const int year = date.isValid() ? date.year() : 0;
    const QString dd = QString::number(day).rightJustified(2, u'0');
    const QString mm = QString::number(month).rightJustified(2, u'0');
    const QString yyyy = QString::number(year).rightJustified(4, u'0');
    const QString yy = yyyy.right(2);
    const QString d1 = NomerToALPHA(double(day), 1);
    const QString m1 = NomerToALPHA(double(month), 1);
    const QString y1 = QString(yearChar(year));

    std::vector<QString> out(std::size_t(mask.size()));
    std::vector<bool> done(std::size_t(mask.size()), false);
    // The letters argument lists the mask characters that count, each case on its own: with "DMY"
    // a small "d" is copied as it stands.
    auto counted = [&letters](QChar c) { return letters.contains(c); };
    auto matches = [&](QChar c, QChar upper) {
        return (c == upper && counted(upper)) || (c == upper.toLower() && counted(upper.toLower()));
    };
    // Replaces whole runs from left to right. The text is stored at the first position and the
    // other positions stay empty but done, so the final loop adds nothing for them.
    auto replacePairs = [&](QChar upper, int len, const QString &text) {
        for (qsizetype i = 0; i + len <= mask.size();) {
            bool ok = true;
            for (int j = 0; j < len && ok; ++j)
                ok = !done[std::size_t(i + j)] && matches(mask[i + j], upper);
            if (!ok) {
                ++i;
                continue;
            }
            out[std::size_t(i)] = text;
            for (int j = 0; j < len; ++j)
                done[std::size_t(i + j)] = true;
            i += len;
        }
    };
    replacePairs(u'D', 2, dd);
    replacePairs(u'Д', 2, dd);
    replacePairs(u'M', 2, mm);
    // This letter and its neighbours in the second line of each pair are Cyrillic. A run must keep
    // to one alphabet; a mixed pair is written as two single codes.
    replacePairs(u'М', 2, mm);
    // Four letters go before two, or "YYYY" would be taken as two pairs and 2024 would come out as
    // "2424".
    replacePairs(u'Y', 4, yyyy);
    replacePairs(u'Г', 4, yyyy);
    replacePairs(u'Y', 2, yy);
    replacePairs(u'Г', 2, yy);
    QString result;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar c = mask[i];
        // Letters left over from the runs get the one-character codes: "YYY" in 2024 gives "24"
        // followed by the code of the year.
        if (done[std::size_t(i)]) {
            result += out[std::size_t(i)];
        } else if (matches(c, u'D') || matches(c, u'Д')) {
            result += d1;
        } else if (matches(c, u'M') || matches(c, u'М')) {
            result += m1;
        } else if (matches(c, u'Y') || matches(c, u'Г')) {
            result += y1;
        } else {
            result += c;
        }
    }
    return result;
}

// Completes a short year only when it is not later than the current one. In 2025 "3" becomes
// "2023" and "24" becomes "2024"; "7" and "30" stay short, and readDate later makes them 2007 and
// 1930.
QString fullYearText(const QString &y, int digits)
{
    const QString current = QString::number(today().year());
    const QString last = current.right(digits);
    if (y.size() == digits && allDigits(y) && y.toInt() <= last.toInt())
        return current.left(4 - digits) + y;
    return y;
}

// Text to date by mask of six or more characters.
QDate unmaskDate(const QString &text, const QString &mask)
{
    QString d, m, y;
    // Mask and text are walked side by side, so each character belongs to the field of the letter
    // above it: "150324" under "DDMMYY" gives 15, 03 and 24. Characters under other mask signs are
    // dropped, and the shorter of the two ends the walk.
    for (qsizetype i = 0; i < mask.size() && i < text.size(); ++i) {
        const QChar c = mask[i].toUpper();
        if (c == u'D' || c == u'Д')
            d += text[i];
        else if (c == u'M' || c == u'М')
            m += text[i];
        else if (c == u'Y' || c == u'Г')
            y += text[i];
    }
    if (d.isEmpty() || m.isEmpty() || y.isEmpty())
        return {};
    if (y.size() == 1)
        y = fullYearText(y, 1);
    else if (y.size() == 2)
        y = fullYearText(y, 2);
    return readDate(d + u'.' + m + u'.' + y);
}

// Text to date by a layout sample.
Value bySample(const QString &text, const Value &sample)
{
    const bool asDateTime = sample.isDateTime();
    QString dmy;
    if (sample.isEmpty()) {
        dmy = text;
    } else {
        // The sample is a layout, not a date. Its day, month and last year digit give the order of
        // the fields, the tens of the year give the year's width, and a year from 1900 on means
        // one separator between fields. The sample 1 February 1923 reads "15.03.24" as day, month
        // and two-digit year; 2 January 1923 puts the month first.
        const QDate s = sample.toDate();
        struct Field {
            int order;
            int width;
            QString value;
        };
        Field fields[3] = {
            {s.day(), 2, {}}, {s.month(), 2, {}}, {s.year() % 10, (s.year() % 100) / 10, {}}};
        const int sep = s.year() >= 1900 ? 1 : 0;
        int order[3] = {0, 1, 2};
        // The sort is stable, so fields with equal order numbers stay as day, month, year.
        std::stable_sort(order, order + 3,
            [&fields](int a, int b) { return fields[a].order < fields[b].order; });
        qsizetype at = 0;
        for (int i : order) {
            fields[i].value = text.mid(at, fields[i].width);
            at += fields[i].width + sep;
        }
        QString y = fields[2].value;
        const int lastTwo = today().year() % 100;
        // A short year not later than the current one gets this century here; in 2025 "30" stays
        // as it is and readDate makes it 1930.
        if (y.size() == 1 && allDigits(y) && y.toInt() <= lastTwo)
            y = u"200"_s + y;
        else if (y.size() == 2 && allDigits(y) && y.toInt() <= lastTwo)
            y = u"20"_s + y;
        dmy = fields[0].value + u'.' + fields[1].value + u'.' + y;
    }
    QDate d;
    bool clean = true;
    // Stricter than readDate, which also takes slashes, hyphens and outer blanks: here such text
    // gives an empty date. This matters mostly for an empty sample, where the text arrives uncut.
    for (QChar c : dmy) {
        if (!isAsciiDigit(c) && c != u'.')
            clean = false;
    }
    if (clean)
        d = readDate(dmy);
    if (asDateTime)
        return d.isValid() ? Value(QDateTime(d, QTime(0, 0))) : Value::emptyDateTime();
    return Value(Date {d});
}

// Arithmetic over digits and . + - * / ^ ( ).
class Arithmetic
{
public:
    explicit Arithmetic(const QString &s)
        : m_s(s)
    {
    }

    // The whole text must be used up, so "15.03.2024" fails: after 15.03 the rest is no operator.
    std::optional<double> run()
    {
        const auto v = expr();
        if (!v || m_i != m_s.size() || !std::isfinite(*v))
            return std::nullopt;
        return v;
    }

private:
    // Bounds the recursion, so that a long row of signs or brackets cannot exhaust the stack. A
    // bracket level costs two steps, one in primary and one in unary, which leaves room for 49
    // nested levels. A failed branch need not restore the depth, because its empty result ends the
    // whole evaluation.
    static constexpr int kMaxDepth = 100;

    bool eat(QChar c)
    {
        if (m_i < m_s.size() && m_s[m_i] == c) {
            ++m_i;
            return true;
        }
        return false;
    }

    // The loop works from left to right: 10-4-3 is 3.
    std::optional<double> expr()
    {
        auto v = term();
        while (v) {
            if (eat(u'+')) {
                const auto r = term();
                if (!r)
                    return std::nullopt;
                *v += *r;
            } else if (eat(u'-')) {
                const auto r = term();
                if (!r)
                    return std::nullopt;
                *v -= *r;
            } else {
                break;
            }
        }
        return v;
    }

    std::optional<double> term()
    {
        auto v = unary();
        while (v) {
            if (eat(u'*')) {
                const auto r = unary();
                if (!r)
                    return std::nullopt;
                *v *= *r;
            } else if (eat(u'/')) {
                // Division by zero gives no result rather than infinity.
                const auto r = unary();
                if (!r || *r == 0)
                    return std::nullopt;
                *v /= *r;
            } else {
                break;
            }
        }
        return v;
    }

    // Sits above power, so the sign applies last: -2^2 is -4.
    std::optional<double> unary()
    {
        if (++m_depth > kMaxDepth)
            return std::nullopt;
        std::optional<double> v;
        if (eat(u'-')) {
            v = unary();
            if (v)
                *v = -*v;
        } else if (eat(u'+')) {
            v = unary();
        } else {
            v = power();
        }
        --m_depth;
        return v;
    }

    std::optional<double> power()
    {
        auto base = primary();
        if (base && eat(u'^')) {
            // The exponent is read through unary, which allows 2^-1 and groups from the right:
            // 2^3^2 is 2^9 = 512.
            const auto e = unary();
            if (!e)
                return std::nullopt;
            const double r = std::pow(*base, *e);
            // Catches powers without a finite result, such as a negative base with a fractional
            // exponent.
            if (!std::isfinite(r))
                return std::nullopt;
            return r;
        }
        return base;
    }

    std::optional<double> primary()
    {
        if (eat(u'(')) {
            if (++m_depth > kMaxDepth)
                return std::nullopt;
            const auto v = expr();
            --m_depth;
            if (!v || !eat(u')'))
                return std::nullopt;
            return v;
        }
        const qsizetype start = m_i;
        bool digits = false;
        while (m_i < m_s.size() && isAsciiDigit(m_s[m_i])) {
            ++m_i;
            digits = true;
        }
        if (m_i < m_s.size() && m_s[m_i] == u'.') {
            ++m_i;
            while (m_i < m_s.size() && isAsciiDigit(m_s[m_i])) {
                ++m_i;
                digits = true;
            }
        }
        // One digit on either side of the point is enough; a lone point is not a number.
        if (!digits)
            return std::nullopt;
        return m_s.mid(start, m_i - start).toDouble();
    }

    QString m_s;
    qsizetype m_i = 0;
    int m_depth = 0;
};

} // namespace

// Picks the latest year that is not after the current one: in 2025, 25 gives 2025 and 26 gives
// 1926. Values outside 0 to 99 pass unchanged.
int yearInCentury(int year)
{
    if (year < 0 || year > 99)
        return year;
    const int current = today().year();
    const int century = current / 100 * 100;
    return year <= current % 100 ? century + year : century - 100 + year;
}

// Reads day, month, year in that order with points, slashes or hyphens, which may be mixed. Any
// other character, an empty field or a wrong number of fields gives an invalid date.
QDate readDate(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    QStringList parts;
    QString part;
    for (QChar c : t) {
        if (c == u'.' || c == u'/' || c == u'-') {
            parts << part;
            part.clear();
        } else if (isAsciiDigit(c)) {
            part += c;
        } else {
            return {};
        }
    }
    parts << part;
    if (parts.size() != 3 || !allDigits(parts[0]) || !allDigits(parts[1]) || !allDigits(parts[2]))
        return {};
    int year = parts[2].toInt();
    // The count of digits decides, not the value: "05" gets a century, "005" is the year 5.
    if (parts[2].size() <= 2)
        year = yearInCentury(year);
    if (year < 1)
        return {};
    // QDate checks the calendar, so 31.02.2024 comes back invalid.
    return QDate(year, parts[1].toInt(), parts[0].toInt());
}

QDateTime readDateTime(const QString &text)
{
    // Runs of blanks become one, so the first blank parts the date from the time.
    const QString t = text.simplified();
    if (t.isEmpty())
        return {};
    const qsizetype blank = t.indexOf(u' ');
    const QDate d = readDate(blank < 0 ? t : t.left(blank));
    if (!d.isValid())
        return {};
    if (blank < 0)
        return QDateTime(d, QTime(0, 0));
    // Seconds may be missing and count as 0; hours alone are refused. A bad time makes the whole
    // result invalid, not midnight.
    const QStringList hms = t.mid(blank + 1).split(u':');
    if (hms.size() < 2 || hms.size() > 3)
        return {};
    int values[3] = {0, 0, 0};
    for (int i = 0; i < hms.size(); ++i) {
        if (!allDigits(hms[i]))
            return {};
        values[i] = hms[i].toInt();
    }
    const QTime time(values[0], values[1], values[2]);
    if (!time.isValid())
        return {};
    return QDateTime(d, time);
}

// One character for a year. 0 is what maskDate passes for an invalid date; 1994 to 1999 take their
// place in the string, so 1996 is "Y"; other years before 2000 give "-".
QChar yearChar(int year)
{
    if (year == 0)
        return u'0';
    if (year >= 2000)
        return NomerToALPHA(double(year - 2000), 1).at(0);
    if (year >= 1994)
        return u"WXYZ$~"_s.at(year - 1994);
    return u'-';
}

QString dateByMask(const QDate &date, const QString &mask, const QString &letters)
{
    return maskDate(date, mask, letters);
}

// Filters the characters first, so blanks or letters give no result, and at least one digit is
// needed. A date with hyphens passes as a subtraction: "15-03-2024" gives -2012.
std::optional<double> evalArithmetic(const QString &text)
{
    bool digit = false;
    for (QChar c : text) {
        if (isAsciiDigit(c))
            digit = true;
        else if (!u".+-*/^()"_s.contains(c))
            return std::nullopt;
    }
    if (!digit)
        return std::nullopt;
    return Arithmetic(text).run();
}

Value VALTOTIP(const Value &value)
{
    if (value.isText())
        return readLiteral(value.toString());
    if (value.isDate() || value.isDateTime()) {
        if (value.isEmpty())
            return 0;
        const QDate d = value.toDate();
        // 15 March 2024 gives 15 + 3 + 2 + 2 = 22; the last digit of the year is not used.
        return d.day() + d.month() + (d.year() % 100) / 10 + (d.year() >= 1900 ? 2 : 0);
    }
    return value;
}

Value VALTOTIP(const Value &value, const Value &target)
{
    if (target.isDate() || target.isDateTime())
        return value.isText() ? bySample(value.toString(), target) : value;
    if (!target.isText())
        return value;
    const QString t = target.toString();
    // Trailing blanks are dropped only for the two words below; the length tests further down use
    // the full text.
    QString tr = t;
    while (tr.endsWith(u' '))
        tr.chop(1);
    // These words are tested before the length, since any other text of two or more characters is
    // taken as a mask.
    if (tr.compare(u"CT"_s, Qt::CaseInsensitive) == 0)
        return byLetter(value, u'C', true);
    if (tr.compare(u"ST"_s, Qt::CaseInsensitive) == 0)
        return byLetter(value, u'S', true);
    if (t.size() >= 2)
        return VALTOTIP(value, target, Value(QString::fromUtf16(kDateMaskLetters)));
    if (t.size() == 1)
        return byLetter(value, t[0].toUpper(), false);
    return value;
}

Value VALTOTIP(const Value &value, const Value &target, const Value &letters)
{
    // The two-argument form handles targets that are not text itself and comes back here only with
    // text, so the two cannot call each other endlessly.
    if (!target.isText())
        return VALTOTIP(value, target);
    const QString mask = target.toString();
    if (value.isDate() || value.isDateTime()) {
        const QString l =
            letters.isText() ? letters.toString() : QString::fromUtf16(kDateMaskLetters);
        return maskDate(value.toDate(), mask, l);
    }
    // Six characters are the shortest full mask, as in "DDMMYY". Under a shorter one the text is
    // returned unchanged; text that does not fit a long one gives an empty date.
    if (value.isText() && mask.size() >= 6)
        return Value(Date {unmaskDate(value.toString(), mask)});
    return value;
}

Value VALTOTIP(const Args &args)
{
    if (args.size() >= 3)
        return VALTOTIP(args[0], args[1], args[2]);
    if (args.size() == 2)
        return VALTOTIP(args[0], args[1]);
    return VALTOTIP(args.value(0));
}

namespace {

QString quoted(const QString &text, bool lineFeeds)
{
    // The delimiter is the first kind that the text does not contain: "it's" becomes [it's]. With
    // apostrophes and brackets both present, double quotes are used and those inside the text are
    // written as CHR(34).
    QString open, close;
    if (!text.contains(u'\'')) {
        open = close = u"'"_s;
    } else if (!text.contains(u'[') && !text.contains(u']')) {
        open = u"["_s;
        close = u"]"_s;
    } else {
        open = close = u"\""_s;
    }
    // Closes the string, adds the character call and opens the string again: a tab between a and b
    // gives 'a'+CHR(9)+'b'.
    auto join = [&](const QString &chr) { return close + u'+' + chr + u'+' + open; };
    QString body = text;
    // Has to come before the other replacements, whose joins bring in double quotes of their own.
    if (open == u"\""_s)
        body.replace(u'"', join(u"CHR(34)"_s));
    // The pair goes before the single CR, which would otherwise take its first half and leave the
    // line feed behind.
    body.replace(u"\r\n"_s, join(u"CHR(13)+CHR(10)"_s));
    body.replace(u'\r', join(u"CHR(13)"_s));
    if (lineFeeds)
        body.replace(u'\n', join(u"CHR(10)"_s));
    body.replace(u'\t', join(u"CHR(9)"_s));
    // A join at either end would leave an empty string there, so it is cut off: a leading tab
    // before "ab" gives CHR(9)+'ab'. Between two neighbouring joins the empty string stays.
    const QString joinStart = close + u"+CHR("_s;
    const QString joinEnd = u")+"_s + open;
    // The text cannot hold the closing delimiter, so these are joins.
    if (body.startsWith(joinStart))
        body.remove(0, close.size() + 1);
    else
        body.prepend(open);
    if (body.endsWith(joinEnd))
        body.chop(1 + open.size());
    else
        body.append(close);
    return body;
}

} // namespace

QString VALTOTIPs(const QString &text) { return quoted(text, false); }

QString VALTOTIPsOneLine(const QString &text) { return quoted(text, true); }

// Reads back what quoted writes, but answers only when at least one CHR call is present; a plain
// quoted string gives no result. Blanks around the plus signs are not accepted.
std::optional<QString> joinedLiteralText(const QString &literal)
{
    const QString t = literal.trimmed();
    QString out;
    bool joined = false;
    qsizetype i = 0;
    for (;;) {
        // Reached at once for empty text, and after a trailing plus, which needs another part.
        if (i >= t.size())
            return std::nullopt;
        const QChar c = t[i];
        if (c == u'\'' || c == u'"' || c == u'[') {
            // A string ends at the first closing delimiter; there is no escape for it.
            const qsizetype end = t.indexOf(c == u'[' ? u']' : c, i + 1);
            if (end < 0)
                return std::nullopt;
            out += QStringView(t).mid(i + 1, end - i - 1);
            i = end + 1;
        } else if (QStringView(t).mid(i, 4).compare(u"CHR(", Qt::CaseInsensitive) == 0) {
            const qsizetype end = t.indexOf(u')', i + 4);
            bool ok = false;
            const uint code = end < 0 ? 0 : QStringView(t).mid(i + 4, end - i - 4).toUInt(&ok);
            // The code must fit one UTF-16 unit, or the cast below would cut it.
            if (!ok || code > 0xFFFF)
                return std::nullopt;
            out += QChar(char16_t(code));
            joined = true;
            i = end + 1;
        } else {
            return std::nullopt;
        }
        if (i == t.size())
            break;
        if (t[i] != u'+')
            return std::nullopt;
        ++i;
    }
    if (!joined)
        return std::nullopt;
    return out;
}

Value EMPTYVAL(const Value &value)
{
    switch (value.kind()) {
    case Value::Kind::Number:
        return 0;
    case Value::Kind::Currency:
        return Currency {0};
    case Value::Kind::Date:
        return Value::emptyDate();
    case Value::Kind::DateTime:
        return Value::emptyDateTime();
    case Value::Kind::Logical:
        return false;
    // Text, null and the other kinds all give an empty text.
    default:
        return QString();
    }
}

QString toLiteral(const Value &value)
{
    const Value v = byLetter(value, u'C', false);
    // Kinds that byLetter hands back unchanged are not text and give an empty string; a null gives
    // ".NULL.".
    return v.isText() ? v.toString() : QString();
}

} // namespace core
