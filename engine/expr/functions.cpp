/*
 * Supplies the callable functions of the expression language and the registry that finds them by
 * name. The first use of the registry fills it with the builtins, each a lambda that checks its
 * arguments, computes a value and, on a wrong argument, reports through evalFail and gives null.
 * Most builtins pass through a null guard put around them at registration, so their bodies need
 * not handle nulls. Date and time texts follow the run settings read at each call, so the same
 * value may print differently after a setting changes. Names are folded to a key that leads to an
 * index, and an index keeps its place when a function is replaced or removed.
 */
#include "engine/expr/ops.h"

#include "core/clock.h"
#include "core/literal.h"
#include "core/numtext.h"
#include "core/runsettings.h"
#include "engine/collation.h"

#include <QHash>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace engine::expr {

namespace {

using core::Args;

// The argument checks name the parameter from 1 in the message and report the failure themselves,
// so the caller just returns null on false. They index a[i] directly: test a.size() first for an
// optional argument.
bool needText(const Args &a, int i, const QString &fn)
{
    if (a[i].isText())
        return true;
    evalFail(
        u"параметр "_s + QString::number(i + 1) + u" функции "_s + fn + u" должен быть текстом"_s);
    return false;
}

bool needNumber(const Args &a, int i, const QString &fn)
{
    if (a[i].isNumeric())
        return true;
    evalFail(
        u"параметр "_s + QString::number(i + 1) + u" функции "_s + fn + u" должен быть числом"_s);
    return false;
}

// Accepts a date-time as well as a date, so a function guarded by it must cope with both kinds,
// and with the empty date.
bool needDate(const Args &a, int i, const QString &fn)
{
    if (a[i].isDate() || a[i].isDateTime())
        return true;
    evalFail(
        u"параметр "_s + QString::number(i + 1) + u" функции "_s + fn + u" должен быть датой"_s);
    return false;
}

// An empty argument list holds no null, so a call such as DATE() still reaches its function.
bool anyNull(const Args &a)
{
    for (const Value &v : a)
        if (v.isNull())
            return true;
    return false;
}

// Builds a Qt format string, where MM is the month. Without the century setting the year has two
// digits, so GERMAN gives dd.MM.yy.
QString dateFormat()
{
    const core::RunSettings &s = core::runSettings();
    const QString y = s.century ? u"yyyy"_s : u"yy"_s;
    const QString f = s.dateFormat.toUpper();
    if (f == u"GERMAN"_s)
        return u"dd.MM."_s + y;
    if (f == u"BRITISH"_s || f == u"FRENCH"_s)
        return u"dd/MM/"_s + y;
    if (f == u"ITALIAN"_s)
        return u"dd-MM-"_s + y;
    if (f == u"ANSI"_s)
        return y + u".MM.dd"_s;
    if (f == u"JAPAN"_s)
        return y + u"/MM/dd"_s;
    return u"MM/dd/"_s + y;
}

QString dateText(const QDate &d)
{
    const QString f = dateFormat();
    // An empty date prints at full width with its separators kept: under dd.MM.yyyy it is two
    // blanks, a point, two blanks, a point and four blanks, 10 characters in all.
    if (!d.isValid()) {
        QString blank = f;
        for (QChar &c : blank)
            if (c.isLetter())
                c = u' ';
        return blank;
    }
    return d.toString(f);
}

QString timeText(const QTime &t)
{
    if (core::runSettings().hours == 24)
        return t.toString(u"HH:mm:ss"_s);
    // With AP in the format, hh counts 12 hours: 15:04:05 prints as 03:04:05 PM.
    return t.toString(u"hh:mm:ss AP"_s);
}

// Decides by the digits typed, not by the value: "0024" stays year 24, while "24" gets its century
// from yearInCentury.
int fullYear(int y, int digits) { return digits > 2 ? y : core::yearInCentury(y); }

// Reads a date by the date format; the empty date when it is not one.
QDate readDate(const QString &text)
{
    const QString s = text.trimmed();
    if (s.isEmpty())
        return QDate();
    QStringList parts;
    QString cur;
    // Collects digit groups between separators. A blank ends the date, so in "05.03.24 10:15" the
    // time is ignored and the groups are 05, 03 and 24; another character rejects the text. A
    // printed empty date stops at its first inner blank with two groups and so reads back as
    // empty.
    for (QChar c : s) {
        if (c.isDigit())
            cur += c;
        else if (c == u'.' || c == u'/' || c == u'-') {
            parts << cur;
            cur.clear();
        } else if (c == u' ')
            break;
        else
            return QDate();
    }
    parts << cur;
    if (parts.size() != 3)
        return QDate();
    bool ok[3];
    int n[3];
    // An empty group, as in "5..24", fails toInt here and gives the empty date.
    for (int i = 0; i < 3; ++i)
        n[i] = parts[i].toInt(&ok[i]);
    if (!ok[0] || !ok[1] || !ok[2])
        return QDate();
    const QString f = core::runSettings().dateFormat.toUpper();
    // yd keeps the length of the year group as typed, leading zeros included, because the number
    // alone no longer shows whether the century was given.
    int d, m, y, yd;
    if (f == u"ANSI"_s || f == u"JAPAN"_s) {
        y = n[0];
        yd = int(parts[0].size());
        m = n[1];
        d = n[2];
    } else if (f == u"AMERICAN"_s) {
        m = n[0];
        d = n[1];
        y = n[2];
        yd = int(parts[2].size());
    } else {
        d = n[0];
        m = n[1];
        y = n[2];
        yd = int(parts[2].size());
    }
    // A day or month out of range, such as 31.02, makes an invalid QDate, which the callers treat
    // as the empty date.
    return QDate(fullYear(y, yd), m, d);
}

// Reads what follows the first blank and never fails: no blank, or a time out of range, gives
// midnight, and a missing or unreadable part counts as 0, so "05.03.24 7" gives 07:00:00.
QTime readTime(const QString &text)
{
    const QString s = text.trimmed();
    const qsizetype blank = s.indexOf(u' ');
    if (blank < 0)
        return QTime(0, 0);
    QString t = s.mid(blank + 1).trimmed().toUpper();
    bool pm = false, am = false;
    if (t.endsWith(u"PM"_s)) {
        pm = true;
        t.chop(2);
    } else if (t.endsWith(u"AM"_s)) {
        am = true;
        t.chop(2);
    }
    const QStringList parts = t.trimmed().split(u':');
    int h = parts.value(0).toInt(), mi = parts.value(1).toInt(), se = parts.value(2).toInt();
    // On the 12-hour clock 12 PM is noon and stays 12, 12 AM is hour 0, and 3 PM becomes 15.
    if (pm && h < 12)
        h += 12;
    if (am && h == 12)
        h = 0;
    const QTime r(h, mi, se);
    return r.isValid() ? r : QTime(0, 0);
}

// Text of any value for TRANSFORM and PADL/PADR.
QString anyText(const Value &v)
{
    switch (v.kind()) {
    case Value::Kind::Text:
        return v.toString();
    case Value::Kind::Number:
    case Value::Kind::Currency:
        return numberText(v.toDouble());
    case Value::Kind::Date:
        return dateText(v.toDate());
    case Value::Kind::DateTime:
        // An empty date-time prints as the blank date alone, with no time after it.
        return v.isEmpty() ? dateText(QDate())
                           : dateText(v.toDate()) + u' ' + timeText(v.toDateTime().time());
    case Value::Kind::Logical:
        return v.toBool() ? u".T."_s : u".F."_s;
    case Value::Kind::Null:
        return u".NULL."_s;
    default:
        return QString();
    }
}

// Gives exactly len characters, right-justified. Decimals are given up before the whole part:
// 1234.567 with len 6 and dec 2 is first "1234.57", 7 characters, then "1234.6". With len 3 even
// the whole part does not fit and the result is "***".
QString strOf(double v, int len, int dec)
{
    if (len <= 0)
        return QString();
    // More decimals than places are cut below anyway.
    dec = std::min(dec, len);
    // A double holds no more than 17 digits: deeper rounding changes nothing.
    const double r = dec > 17 ? v : std::round(v * std::pow(10.0, dec)) / std::pow(10.0, dec);
    QString s = QString::number(r, 'f', std::max(0, dec));
    if (s.size() > len && dec > 0) {
        // drop decimals to fit
        const qsizetype dot = s.indexOf(u'.');
        // A point right after the last place (dot equal to len) still fits, since with no decimals
        // the point is not printed.
        if (dot >= 0 && dot <= len)
            s = QString::number(r, 'f', std::max(0, int(len - dot - 1)));
        if (s.endsWith(u'.'))
            s.chop(1);
    }
    if (s.size() > len)
        return QString(len, u'*');
    return s.rightJustified(len, u' ');
}

// Keeps the low 32 bits and reads them as signed, so 4294967295 becomes -1. The bit functions work
// on such words.
qint64 toInt32(const Value &v) { return qint64(qint32(quint32(v.toInt()))); }

// A text of n characters is refused beyond the longest text.
bool lengthFits(qint64 n)
{
    // Call it before building the text, so that a huge length is refused without allocating memory
    // for it.
    if (n <= core::kMaxTextLength)
        return true;
    evalFail(u"слишком длинная строка"_s);
    return false;
}

// Folds the arguments from left to right: kind 0 is and, 1 is or, 2 is exclusive or. All are
// checked before the first is used. The result is signed, so a set top bit gives a negative
// number.
Value bitFn(const Args &a, const QString &fn, int kind)
{
    for (int i = 0; i < a.size(); ++i)
        if (!needNumber(a, i, fn))
            return Value();
    quint32 r = quint32(toInt32(a[0]));
    for (int i = 1; i < a.size(); ++i) {
        const quint32 x = quint32(toInt32(a[i]));
        if (kind == 0)
            r &= x;
        else if (kind == 1)
            r |= x;
        else
            r ^= x;
    }
    return double(qint32(r));
}

// A null argument or a comparison without an answer makes the whole result null. The comparison is
// strict, so among equal values the first one is kept.
Value minMax(const Args &a, bool max)
{
    Value best = a[0];
    const TextMode mode = TextMode::current();
    for (int i = 1; i < a.size(); ++i) {
        if (a[i].isNull() || best.isNull())
            return Value();
        const Value c = compareOp(max ? Op::Gt : Op::Lt, a[i], best, mode);
        if (c.isNull())
            return Value();
        if (c.toBool())
            best = a[i];
    }
    return best;
}

// Strips only the space character; tabs and line ends stay, unlike with QString::trimmed. A text
// of blanks alone becomes empty, as the two ends stop when they meet.
QString trimBlanks(const QString &s, bool left, bool right)
{
    qsizetype b = 0, e = s.size();
    if (left)
        while (b < e && s.at(b) == u' ')
            ++b;
    if (right)
        while (e > b && s.at(e - 1) == u' ')
            --e;
    return s.mid(b, e - b);
}

// Registers one builtin. Pass nullIn false when the function must see nulls itself; otherwise its
// body never gets one. resultFromArg names the argument that lends its type when result is
// Unknown. The argument counts are only recorded here, and pure keeps its default of true.
void add(const QString &name, int lo, int hi, Type result, std::function<Value(const Args &)> fn,
    int resultFromArg = -1, bool nullIn = true, bool foldable = true)
{
    Function f;
    f.foldable = foldable;
    f.name = name;
    f.minArgs = lo;
    f.maxArgs = hi;
    f.result = result;
    f.resultFromArg = resultFromArg;
    if (nullIn) {
        // a null argument gives null
        f.call = [fn = std::move(fn)](const Args &a) { return anyNull(a) ? Value() : fn(a); };
    } else {
        f.call = std::move(fn);
    }
    functions().add(std::move(f));
}

// Runs once, from functions(). The lambdas live as long as the registry, so whatever they capture
// must be held by value.
void registerBuiltins()
{
    const Type C = Type::Text, N = Type::Number, L = Type::Logical, D = Type::Date,
               T = Type::DateTime, U = Type::Unknown;

    add(u"CTOD"_s, 1, 1, D, [](const Args &a) -> Value {
        if (!needText(a, 0, u"CTOD"_s))
            return Value();
        // Text that is no date gives the empty date, not an error.
        return Value(core::Date {readDate(a[0].toString())});
    });
    add(u"CTOT"_s, 1, 1, T, [](const Args &a) -> Value {
        if (!needText(a, 0, u"CTOT"_s))
            return Value();
        const QDate d = readDate(a[0].toString());
        if (!d.isValid())
            return Value::emptyDateTime();
        // Both readers take the same text: the date reader stops at the first blank, where the
        // time reader starts.
        return Value(QDateTime(d, readTime(a[0].toString())));
    });
    add(u"DTOC"_s, 1, 2, C, [](const Args &a) -> Value {
        if (!needDate(a, 0, u"DTOC"_s))
            return Value();
        const QDate d = a[0].toDate();
        // A second argument of 1 gives the yyyyMMdd form, which sorts by date whatever the
        // settings; the empty date becomes 8 blanks, which sort before the digits. Another value
        // leaves the format of the settings.
        if (a.size() > 1 && a[1].toDouble() == 1)
            return d.isValid() ? d.toString(u"yyyyMMdd"_s) : QString(8, u' ');
        return dateText(d);
    });
    add(u"DTOS"_s, 1, 1, C, [](const Args &a) -> Value {
        if (!needDate(a, 0, u"DTOS"_s))
            return Value();
        const QDate d = a[0].toDate();
        return d.isValid() ? d.toString(u"yyyyMMdd"_s) : QString(8, u' ');
    });
    add(u"TTOC"_s, 1, 2, C, [](const Args &a) -> Value {
        if (!needDate(a, 0, u"TTOC"_s))
            return Value();
        // A plain date counts as midnight. From an empty date this makes an invalid QDateTime,
        // which both forms below print as blanks.
        const QDateTime t =
            a[0].isDate() ? QDateTime(a[0].toDate(), QTime(0, 0)) : a[0].toDateTime();
        if (a.size() > 1 && a[1].toDouble() == 1)
            return t.isValid() ? t.toString(u"yyyyMMddHHmmss"_s) : QString(14, u' ');
        if (!t.isValid())
            return dateText(QDate());
        return dateText(t.date()) + u' ' + timeText(t.time());
    });
    add(u"TTOD"_s, 1, 1, D, [](const Args &a) -> Value {
        if (!needDate(a, 0, u"TTOD"_s))
            return Value();
        return Value(core::Date {a[0].toDate()});
    });
    add(u"DTOT"_s, 1, 1, T, [](const Args &a) -> Value {
        if (!needDate(a, 0, u"DTOT"_s))
            return Value();
        // A date-time is accepted too and loses its time of day, so the result starts at midnight.
        const QDate d = a[0].toDate();
        return d.isValid() ? Value(QDateTime(d, QTime(0, 0))) : Value::emptyDateTime();
    });
    add(
        u"DATE"_s, 0, 3, D,
        [](const Args &a) -> Value {
            if (a.isEmpty())
                return Value(core::today());
            // The registered range 0 to 3 also lets one or two arguments in, so they are refused
            // here.
            if (a.size() != 3) {
                evalFail(u"неверное число параметров функции DATE"_s);
                return Value();
            }
            for (int i = 0; i < 3; ++i)
                if (!needNumber(a, i, u"DATE"_s))
                    return Value();
            const QDate d(core::wholeNumberInt(a[0].toDouble()),
                core::wholeNumberInt(a[1].toDouble()), core::wholeNumberInt(a[2].toDouble()));
            // A day that does not exist, as in DATE(2023, 2, 30), is an error; it neither rolls
            // over to March nor gives the empty date.
            if (!d.isValid()) {
                evalFail(u"неверная дата"_s);
                return Value();
            }
            // The false below marks the function as not foldable, with or without arguments: the
            // mark belongs to the function, not to a call, and DATE() must read the clock at each
            // evaluation.
            return Value(d);
        },
        -1, true, false);
    add(
        u"DATETIME"_s, 0, 6, T,
        [](const Args &a) -> Value {
            if (a.isEmpty()) {
                QDateTime t = core::now();
                // Drops the milliseconds, because date-times are stored as text to the second and
                // a leftover fraction would make equal moments compare as different.
                t.setTime(QTime(t.time().hour(), t.time().minute(), t.time().second()));
                return Value(t);
            }
            if (a.size() < 3) {
                evalFail(u"неверное число параметров функции DATETIME"_s);
                return Value();
            }
            for (int i = 0; i < a.size(); ++i)
                if (!needNumber(a, i, u"DATETIME"_s))
                    return Value();
            const QDate d(core::wholeNumberInt(a[0].toDouble()),
                core::wholeNumberInt(a[1].toDouble()), core::wholeNumberInt(a[2].toDouble()));
            const QTime t(core::wholeNumberInt(a.value(3).toDouble()),
                core::wholeNumberInt(a.value(4).toDouble()),
                core::wholeNumberInt(a.value(5).toDouble()));
            if (!d.isValid() || !t.isValid()) {
                evalFail(u"неверная дата"_s);
                return Value();
            }
            return Value(QDateTime(d, t));
        },
        -1, true, false);
    add(u"YEAR"_s, 1, 1, N, [](const Args &a) -> Value {
        if (!needDate(a, 0, u"YEAR"_s))
            return Value();
        // The empty date has no parts, so YEAR, MONTH and DAY give 0 for it.
        return a[0].toDate().isValid() ? double(a[0].toDate().year()) : 0.0;
    });
    add(u"MONTH"_s, 1, 1, N, [](const Args &a) -> Value {
        if (!needDate(a, 0, u"MONTH"_s))
            return Value();
        return a[0].toDate().isValid() ? double(a[0].toDate().month()) : 0.0;
    });
    add(u"DAY"_s, 1, 1, N, [](const Args &a) -> Value {
        if (!needDate(a, 0, u"DAY"_s))
            return Value();
        return a[0].toDate().isValid() ? double(a[0].toDate().day()) : 0.0;
    });
    add(
        u"EMPTY"_s, 1, 1, L, [](const Args &a) -> Value { return a[0].isEmpty(); }, -1, false);
    // The null guard has to be off here: with it ISNULL would answer null for a null instead of
    // true. NVL needs the same to reach its second argument.
    add(
        u"ISNULL"_s, 1, 1, L, [](const Args &a) -> Value { return a[0].isNull(); }, -1, false);
    add(
        u"NVL"_s, 2, 2, U, [](const Args &a) -> Value { return a[0].isNull() ? a[1] : a[0]; }, 0,
        false);
    // Makes the body for each trimming function; the name is captured by value for the error
    // message. TRIM below cuts on the right only, just like RTRIM.
    auto trimFn = [](const QString &fn, bool l, bool r) {
        return [fn, l, r](const Args &a) -> Value {
            if (!needText(a, 0, fn))
                return Value();
            return trimBlanks(a[0].toString(), l, r);
        };
    };
    add(u"ALLTRIM"_s, 1, 1, C, trimFn(u"ALLTRIM"_s, true, true));
    add(u"LTRIM"_s, 1, 1, C, trimFn(u"LTRIM"_s, true, false));
    add(u"RTRIM"_s, 1, 1, C, trimFn(u"RTRIM"_s, false, true));
    add(u"TRIM"_s, 1, 1, C, trimFn(u"TRIM"_s, false, true));
    add(u"UPPER"_s, 1, 1, C, [](const Args &a) -> Value {
        if (!needText(a, 0, u"UPPER"_s))
            return Value();
        return a[0].toString().toUpper();
    });
    add(u"LOWER"_s, 1, 1, C, [](const Args &a) -> Value {
        if (!needText(a, 0, u"LOWER"_s))
            return Value();
        return a[0].toString().toLower();
    });
    add(u"LEFT"_s, 2, 2, C, [](const Args &a) -> Value {
        if (!needText(a, 0, u"LEFT"_s) || !needNumber(a, 1, u"LEFT"_s))
            return Value();
        // QString::left returns the whole text for a negative count, so the count is raised to 0
        // first; RIGHT does the same.
        return a[0].toString().left(std::max<qint64>(0, a[1].toInt()));
    });
    add(u"RIGHT"_s, 2, 2, C, [](const Args &a) -> Value {
        if (!needText(a, 0, u"RIGHT"_s) || !needNumber(a, 1, u"RIGHT"_s))
            return Value();
        return a[0].toString().right(std::max<qint64>(0, a[1].toInt()));
    });
    add(u"SUBSTR"_s, 2, 3, C, [](const Args &a) -> Value {
        if (!needText(a, 0, u"SUBSTR"_s) || !needNumber(a, 1, u"SUBSTR"_s))
            return Value();
        const QString s = a[0].toString();
        const qint64 start = a[1].toInt();
        // Positions count from 1, and a start outside the text gives an empty text, not an error:
        // SUBSTR("abcdef", 3, 2) is "cd", and a start of 7 gives "".
        if (start < 1 || start > s.size())
            return QString();
        if (a.size() > 2) {
            if (!needNumber(a, 2, u"SUBSTR"_s))
                return Value();
            // A negative length must become 0, since mid takes -1 as everything up to the end.
            return s.mid(start - 1, std::max<qint64>(0, a[2].toInt()));
        }
        return s.mid(start - 1);
    });
    add(u"LEN"_s, 1, 1, N, [](const Args &a) -> Value {
        if (!needText(a, 0, u"LEN"_s))
            return Value();
        return double(a[0].toString().size());
    });
    add(u"AT"_s, 2, 3, N, [](const Args &a) -> Value {
        if (!needText(a, 0, u"AT"_s) || !needText(a, 1, u"AT"_s))
            return Value();
        const QString needle = a[0].toString(), hay = a[1].toString();
        qint64 nth = a.size() > 2 ? a[2].toInt() : 1;
        if (needle.isEmpty() || nth < 1)
            return 0.0;
        qsizetype pos = -1;
        // Each search starts one character after the last hit, so overlapping hits count: the
        // second "aa" in "aaaa" is at position 2. Fewer hits than asked for give 0.
        while (nth-- > 0) {
            pos = hay.indexOf(needle, pos + 1);
            if (pos < 0)
                return 0.0;
        }
        return double(pos + 1);
    });
    add(u"STR"_s, 1, 3, C, [](const Args &a) -> Value {
        if (!needNumber(a, 0, u"STR"_s))
            return Value();
        // The width defaults to 10 and the decimals to 0, so STR(12.5) is "13" after 8 blanks. The
        // width stays 64-bit until it is checked, so narrowing to int cannot wrap it.
        const qint64 len = a.size() > 1 ? a[1].toInt() : 10;
        if (!lengthFits(len))
            return Value();
        const int dec = a.size() > 2 ? core::wholeNumberInt(a[2].toDouble()) : 0;
        return strOf(a[0].toDouble(), int(std::max<qint64>(len, 0)), dec);
    });
    add(u"VAL"_s, 1, 1, N, [](const Args &a) -> Value {
        if (!needText(a, 0, u"VAL"_s))
            return Value();
        const QString s = a[0].toString().trimmed();
        qsizetype i = 0;
        if (i < s.size() && (s.at(i) == u'-' || s.at(i) == u'+'))
            ++i;
        bool dot = false;
        // Takes the longest leading run of digits with at most one point: "12.5kg" gives 12.5,
        // "1.2.3" gives 1.2, and "1e5" gives 1, as exponents are not read. With no digits the
        // conversion fails and yields 0.
        while (i < s.size() && (s.at(i).isDigit() || (s.at(i) == u'.' && !dot))) {
            if (s.at(i) == u'.')
                dot = true;
            ++i;
        }
        return s.left(i).toDouble();
    });
    // Makes the padding functions: side -1 fills on the left, 1 on the right, 0 on both. The first
    // argument may be of another type than text, as anyText turns it into text.
    auto padFn = [](const QString &fn, int side) {
        return [fn, side](const Args &a) -> Value {
            if (!needNumber(a, 1, fn))
                return Value();
            const QString s = anyText(a[0]);
            const qint64 n = std::max<qint64>(0, a[1].toInt());
            if (!lengthFits(n))
                return Value();
            QChar ch = u' ';
            if (a.size() > 2) {
                if (!needText(a, 2, fn))
                    return Value();
                // Only the first character of the filler is used; an empty filler leaves the
                // blank.
                if (!a[2].toString().isEmpty())
                    ch = a[2].toString().at(0);
            }
            // A text that is too long is cut: PADL keeps its right end, PADR and PADC the left.
            if (s.size() >= n)
                return side < 0 ? s.right(n) : s.left(n);
            const qsizetype fill = n - s.size();
            if (side < 0)
                return QString(fill, ch) + s;
            if (side > 0)
                return s + QString(fill, ch);
            // An odd blank goes to the right: PADC("ab", 5) has a fill of 3, one before and two
            // after.
            return QString(fill / 2, ch) + s + QString(fill - fill / 2, ch);
        };
    };
    add(u"PADL"_s, 2, 3, C, padFn(u"PADL"_s, -1));
    add(u"PADR"_s, 2, 3, C, padFn(u"PADR"_s, 1));
    add(u"PADC"_s, 2, 3, C, padFn(u"PADC"_s, 0));
    add(u"SPACE"_s, 1, 1, C, [](const Args &a) -> Value {
        if (!needNumber(a, 0, u"SPACE"_s))
            return Value();
        // A count out of range is clamped to the nearest limit and raises no error, unlike in
        // REPLICATE.
        return QString(std::clamp<qint64>(a[0].toInt(), 0, core::kMaxTextLength), u' ');
    });
    add(u"REPLICATE"_s, 2, 2, C, [](const Args &a) -> Value {
        if (!needText(a, 0, u"REPLICATE"_s) || !needNumber(a, 1, u"REPLICATE"_s))
            return Value();
        const qint64 n = std::max<qint64>(0, a[1].toInt());
        const qint64 size = a[0].toString().size();
        // Divides before multiplying so that n * size cannot overflow. With a limit of 100 and a
        // text of 30, 100 / 30 is 3: three copies make 90 and pass, while four are passed on as
        // 101 and refused. The test of size also prevents a division by zero.
        if (size > 0
            && !lengthFits(n > core::kMaxTextLength / size ? core::kMaxTextLength + 1 : n * size))
            return Value();
        return a[0].toString().repeated(n);
    });
    add(u"STRTRAN"_s, 2, 3, C, [](const Args &a) -> Value {
        if (!needText(a, 0, u"STRTRAN"_s) || !needText(a, 1, u"STRTRAN"_s))
            return Value();
        if (a.size() > 2 && !needText(a, 2, u"STRTRAN"_s))
            return Value();
        QString s = a[0].toString();
        // Replacing an empty text would insert the new one around every character, so the text is
        // returned as it is. Without a third argument the matches are deleted.
        if (a[1].toString().isEmpty())
            return s;
        return s.replace(a[1].toString(), a.size() > 2 ? a[2].toString() : QString());
    });
    add(
        u"BETWEEN"_s, 3, 3, L,
        [](const Args &a) -> Value {
            const TextMode mode = TextMode::current();
            // Both bounds are included. Nulls are let through so that andOp combines the two
            // comparisons, whichever of them is null.
            return andOp(compareOp(Op::Ge, a[0], a[1], mode), compareOp(Op::Le, a[0], a[2], mode));
        },
        -1, false);
    add(
        u"INLIST"_s, 2, -1, L,
        [](const Args &a) -> Value {
            const TextMode mode = TextMode::current();
            Value r = false;
            for (int i = 1; i < a.size(); ++i) {
                r = orOp(r, compareOp(Op::Eq, a[0], a[i], mode));
                // Only a logical true ends the loop, so a null comparison does not keep later
                // values from being tried.
                if (r.isLogical() && r.toBool())
                    break;
            }
            return r;
        },
        -1, false);
    add(
        u"MIN"_s, 2, -1, U, [](const Args &a) -> Value { return minMax(a, false); }, 0, false);
    add(
        u"MAX"_s, 2, -1, U, [](const Args &a) -> Value { return minMax(a, true); }, 0, false);
    add(u"ROUND"_s, 2, 2, N, [](const Args &a) -> Value {
        if (!needNumber(a, 0, u"ROUND"_s) || !needNumber(a, 1, u"ROUND"_s))
            return Value();
        // Half away from zero by the decimal rule, as the number text rounds.
        return core::roundDecimal(
            a[0].toDouble(), int(std::clamp<qint64>(a[1].toInt(), -400, 400)));
    });
    add(u"INT"_s, 1, 1, N, [](const Args &a) -> Value {
        if (!needNumber(a, 0, u"INT"_s))
            return Value();
        // Cuts toward zero, so -2.7 gives -2, not -3.
        return std::trunc(a[0].toDouble());
    });
    add(u"ABS"_s, 1, 1, N, [](const Args &a) -> Value {
        if (!needNumber(a, 0, u"ABS"_s))
            return Value();
        return std::fabs(a[0].toDouble());
    });
    // Goes through the same evaluation as the operator Op::Mod, which keeps the two in agreement;
    // argument types are left to binaryOp.
    add(u"MOD"_s, 2, 2, N,
        [](const Args &a) -> Value { return binaryOp(Op::Mod, a[0], a[1], TextMode()); });
    add(u"BITAND"_s, 2, -1, N, [](const Args &a) { return bitFn(a, u"BITAND"_s, 0); });
    add(u"BITOR"_s, 2, -1, N, [](const Args &a) { return bitFn(a, u"BITOR"_s, 1); });
    add(u"BITXOR"_s, 2, -1, N, [](const Args &a) { return bitFn(a, u"BITXOR"_s, 2); });
    auto bitOne = [](const QString &fn, int kind) {
        return [fn, kind](const Args &a) -> Value {
            if (!needNumber(a, 0, fn) || !needNumber(a, 1, fn))
                return Value();
            const qint64 bit = a[1].toInt();
            // Must come before the shift: shifting a 32-bit value by 32 or more, or by a negative
            // count, is undefined.
            if (bit < 0 || bit > 31) {
                evalFail(u"неверный номер бита в функции "_s + fn);
                return Value();
            }
            const quint32 w = quint32(toInt32(a[0]));
            const quint32 m = 1u << bit;
            if (kind == 0)
                return (w & m) != 0;
            // The word is returned as signed, so setting bit 31 of 0 gives -2147483648.
            return double(qint32(kind == 1 ? (w | m) : (w & ~m)));
        };
    };
    add(u"BITTEST"_s, 2, 2, L, bitOne(u"BITTEST"_s, 0));
    add(u"BITSET"_s, 2, 2, N, bitOne(u"BITSET"_s, 1));
    add(u"BITCLEAR"_s, 2, 2, N, bitOne(u"BITCLEAR"_s, 2));
    add(
        u"TRANSFORM"_s, 1, 2, C,
        [](const Args &a) -> Value {
            const QString s = anyText(a[0]);
            // Only a format starting with "@!" has an effect, upper case; another second argument
            // is ignored. Nulls are let in here, so TRANSFORM of null gives ".NULL.".
            if (a.size() > 1 && a[1].isText() && a[1].toString().trimmed().startsWith(u"@!"_s))
                return s.toUpper();
            return s;
        },
        -1, false);
    add(u"CHRTRAN"_s, 3, 3, C, [](const Args &a) -> Value {
        for (int i = 0; i < 3; ++i)
            if (!needText(a, i, u"CHRTRAN"_s))
                return Value();
        const QString from = a[1].toString(), to = a[2].toString();
        QString r;
        for (QChar c : a[0].toString()) {
            // Pairs characters by position: CHRTRAN("abc", "ab", "x") turns a into x, drops b,
            // which has no partner, and keeps c, giving "xc". If a character is repeated in the
            // second argument, its first place counts.
            const qsizetype k = from.indexOf(c);
            if (k < 0)
                r += c;
            else if (k < to.size())
                r += to.at(k);
        }
        return r;
    });
    add(u"OCCURS"_s, 2, 2, N, [](const Args &a) -> Value {
        if (!needText(a, 0, u"OCCURS"_s) || !needText(a, 1, u"OCCURS"_s))
            return Value();
        const QString needle = a[0].toString();
        // Counts overlapping matches, as AT does: "aa" occurs twice in "aaa".
        return needle.isEmpty() ? 0.0 : double(a[1].toString().count(needle));
    });
    add(u"CHR"_s, 1, 1, C, [](const Args &a) -> Value {
        if (!needNumber(a, 0, u"CHR"_s))
            return Value();
        const qint64 n = a[0].toInt();
        // The code is one UTF-16 unit, so 65535 is the highest; ASC reads the first unit back, and
        // gives 0 for an empty text.
        if (n < 0 || n > 0xFFFF) {
            evalFail(u"неверный код символа в функции CHR"_s);
            return Value();
        }
        return QString(QChar(char16_t(n)));
    });
    add(u"ASC"_s, 1, 1, N, [](const Args &a) -> Value {
        if (!needText(a, 0, u"ASC"_s))
            return Value();
        const QString s = a[0].toString();
        return s.isEmpty() ? 0.0 : double(s.at(0).unicode());
    });
}

} // namespace

void Functions::add(Function f)
{
    const QString key = foldRussian(f.name.trimmed());
    // A known name is overwritten in place, so its index and the pointers already given out stay
    // usable and now lead to the new function. This is also how a library replaces a builtin.
    if (const auto it = m_byName.constFind(key); it != m_byName.constEnd()) {
        *m_list[std::size_t(*it)] = std::move(f);
        return;
    }
    // The size before the push is the index the new entry will get, so this line must stay ahead
    // of push_back.
    m_byName.insert(key, int(m_list.size()));
    m_list.push_back(std::make_unique<Function>(std::move(f)));
}

bool Functions::remove(const QString &name)
{
    const int i = indexOf(name);
    if (i < 0)
        return false;
    // keep the index stable: an empty entry stays behind
    *m_list[std::size_t(i)] = Function {};
    // With the key gone, adding the same name again takes a new index; the old index is never
    // reused and answers null.
    m_byName.remove(foldRussian(name.trimmed()));
    return true;
}

const Function *Functions::find(const QString &name) const { return at(indexOf(name)); }

// An entry without a callable is a removed one and counts as absent. The Function objects sit
// behind unique_ptr, so a growing list does not move them and returned pointers hold.
const Function *Functions::at(int index) const
{
    if (index < 0 || index >= int(m_list.size()) || !m_list[std::size_t(index)]->call)
        return nullptr;
    return m_list[std::size_t(index)].get();
}

int Functions::indexOf(const QString &name) const
{
    const int i = m_byName.value(foldRussian(name.trimmed()), -1);
    return i >= 0 && m_list[std::size_t(i)]->call ? i : -1;
}

Functions &functions()
{
    // Never deleted, so pointers to functions stay good until the program ends.
    static Functions *registry = [] {
        auto *r = new Functions;
        return r;
    }();
    static bool initialised = false;
    if (!initialised) {
        // Set before the builtins are registered, because each of them calls functions() again
        // through add; otherwise the calls would recurse without end. For the same reason
        // registration is kept out of the static initialiser above, which must not be re-entered.
        initialised = true;
        registerBuiltins();
    }
    return *registry;
}

// Unlike the builtins, a routine gets no null guard, so call must handle null arguments itself.
// Its result type stays Unknown. Since functions() registers the builtins first, a routine with
// the name of a builtin replaces it.
void addRoutine(
    const QString &name, int minArgs, int maxArgs, std::function<Value(const core::Args &)> call)
{
    Function f;
    f.name = name;
    f.minArgs = minArgs;
    f.maxArgs = maxArgs;
    f.pure = false;
    f.foldable = false;
    f.call = std::move(call);
    functions().add(std::move(f));
}

} // namespace engine::expr
