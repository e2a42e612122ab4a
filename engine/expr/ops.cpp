/*
 * Computes the operators of the expression language on Value operands: arithmetic, comparison,
 * three-valued logic and text matching. binaryOp and unaryOp are the dispatchers; they look at the
 * operand types and hand on to compareOp, andOp, orOp, notOp or the date and currency helpers. A
 * failure goes through evalFail to the innermost ErrorSink, or to core::fail when no sink is
 * installed. With a sink the operator goes on and returns a null Value, so a caller tells an error
 * from a real null by asking the sink. Text comparison depends on the TextMode passed in, not on
 * the settings at the time of the call.
 */
#include "engine/expr/ops.h"

#include "core/error.h"
#include "core/runsettings.h"
#include "engine/collation.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace engine::expr {

namespace {
// The innermost live sink, or null when errors go to core::fail; the constructor and destructor of
// ErrorSink change it.
ErrorSink *g_sink = nullptr;

QString opText(Op op)
{
    switch (op) {
    case Op::Add:
        return u"+"_s;
    case Op::Sub:
        return u"-"_s;
    case Op::Mul:
        return u"*"_s;
    case Op::Div:
        return u"/"_s;
    case Op::Mod:
        return u"%"_s;
    case Op::Pow:
        return u"^"_s;
    case Op::Eq:
        return u"="_s;
    case Op::EqExact:
        return u"=="_s;
    case Op::Ne:
        return u"<>"_s;
    case Op::Lt:
        return u"<"_s;
    case Op::Le:
        return u"<="_s;
    case Op::Gt:
        return u">"_s;
    case Op::Ge:
        return u">="_s;
    case Op::Contains:
        return u"$"_s;
    case Op::And:
        return u"AND"_s;
    case Op::Or:
        return u"OR"_s;
    case Op::Not:
        return u"NOT"_s;
    case Op::Neg:
        return u"-"_s;
    case Op::Plus:
        return u"+"_s;
    case Op::None:
        break;
    }
    return QString();
}

// Returns a null Value so that callers can report and leave in one statement; the value matters
// when a sink has collected the error.
Value mismatch(Op op, const Value &a, const Value &b)
{
    evalFail(u"операция "_s + opText(op) + u" не применима к типам "_s + typeName(typeOf(a))
        + u" и "_s + typeName(typeOf(b)));
    return Value();
}

// Counts the length without trailing blanks and copies nothing. Just the space character is
// dropped: "ab  " gives 2, while a tab at the end stays.
qsizetype trimmedSize(const QString &s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == u' ')
        --n;
    return n;
}

// One UTF-16 unit as a number for equality tests; without the Russian collation it is the code
// itself, so case matters.
inline int weight(QChar c, bool russian)
{
    return russian ? russianWeight(c.unicode()) : int(c.unicode());
}

// Julian day with the empty date below every date.
qint64 dayOf(const Value &v)
{
    const QDate d = v.toDate();
    // Two empty dates get the same minimum and so compare equal.
    return d.isValid() ? d.toJulianDay() : std::numeric_limits<qint64>::min();
}

// Milliseconds since the epoch, the empty value below every other.
qint64 msOf(const Value &v)
{
    if (v.isDate()) {
        const QDate d = v.toDate();
        // A plain date stands for local midnight of its day, so it equals a date-time of that day
        // at 00:00 and lies below any later time of the day.
        return d.isValid() ? QDateTime(d, QTime(0, 0)).toMSecsSinceEpoch()
                           : std::numeric_limits<qint64>::min();
    }
    const QDateTime t = v.toDateTime();
    return t.isValid() ? t.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

template <typename T> int cmp3(T a, T b) { return a < b ? -1 : (b < a ? 1 : 0); }

// Text "-": the trailing blanks of a move to the end.
QString textMinus(const QString &a, const QString &b)
{
    // "ab  " minus "cd" gives "abcd  ": the result is as long as both operands together.
    const qsizetype n = trimmedSize(a);
    return a.left(n) + b + QString(a.size() - n, u' ');
}

// Days from 1 January of year 1 to 31 December 9999: no date moves further.
constexpr double kMaxDays = 3652059;

// A date moved by whole days (the number's floor, negated for "-"); the
// error of an invalid date when the move leaves the calendar.
Value shiftDate(const Value &date, double days, bool back)
{
    // An empty date stays empty whatever the number is; the range check below is not reached.
    if (date.isEmpty())
        return date;
    // The floor is taken before the sign is applied: subtracting 1.5 moves back one day, while
    // adding -1.5 moves back two.
    const double whole = std::floor(days);
    // Written as a negated "<=" so that NaN fails too. The check must precede the conversion to
    // qint64, which is undefined for a double out of range.
    if (!(std::fabs(whole) <= kMaxDays)) {
        evalFail(u"неверная дата"_s);
        return Value();
    }
    const QDate r = date.toDate().addDays(back ? -qint64(whole) : qint64(whole));
    if (!r.isValid()) {
        evalFail(u"неверная дата"_s);
        return Value();
    }
    return Value(r);
}

// A date-time moved by seconds, to the millisecond.
Value shiftDateTime(const Value &time, double seconds, bool back)
{
    if (time.isEmpty())
        return time;
    // Rounds to the nearest millisecond: 1.2346 seconds become 1235 ms.
    const double ms = std::round(seconds * 1000);
    // The same limit as for dates, in milliseconds (86400000 to a day); it also stops NaN before
    // the conversion to qint64.
    if (!(std::fabs(ms) <= kMaxDays * 86400000.0)) {
        evalFail(u"неверная дата"_s);
        return Value();
    }
    const QDateTime r = time.toDateTime().addMSecs(back ? -qint64(ms) : qint64(ms));
    if (!r.isValid()) {
        evalFail(u"неверная дата"_s);
        return Value();
    }
    return Value(r);
}

// Sums of amounts that leave the range of the currency are an error.
Value currencyResult(qint64 units, bool overflow)
{
    // After an overflow units holds the wrapped sum, so it must not be used.
    if (overflow) {
        evalFail(u"переполнение денежной суммы"_s);
        return Value();
    }
    return core::Currency {units};
}

// The product stays an amount of money when both factors are; a currency times a plain number is a
// plain number.
Value numberResult(const Value &a, const Value &b, double r)
{
    if (a.isCurrency() && b.isCurrency())
        return core::Currency::fromDouble(r);
    return r;
}

} // namespace

// Takes a snapshot of the run settings; a later change of them does not reach a mode already
// taken. The collation name matches in any case, and the length is tested first to spare the
// slower comparison.
TextMode TextMode::current()
{
    const core::RunSettings &s = core::runSettings();
    TextMode m;
    m.russian = s.collation == QLatin1StringView("RUSSIAN")
        || (s.collation.size() == 7
            && s.collation.compare(QLatin1StringView("RUSSIAN"), Qt::CaseInsensitive) == 0);
    m.exact = s.exact;
    return m;
}

// Sinks form a stack linked through m_previous. They must be destroyed in reverse order of
// creation, as local variables are, or g_sink would be left pointing at a dead sink.
ErrorSink::ErrorSink()
    : m_previous(g_sink)
{
    g_sink = this;
}

ErrorSink::~ErrorSink() { g_sink = m_previous; }

// Returns normally when a sink is installed, so the caller must return a value of its own right
// after the call. The sink keeps its first message; later ones from the same evaluation are
// dropped.
void evalFail(const QString &what)
{
    const QString msg = exprError(what);
    if (g_sink)
        g_sink->set(msg);
    else
        core::fail(msg);
}

// True when a begins with b, trailing blanks of b not counted. "ABC" against "AB" is true, "AB"
// against "ABC" is false. An empty or blank b matches any a, since the loop has nothing to
// compare.
bool textEqualsPrefix(const QString &a, const QString &b, bool russian)
{
    const qsizetype nb = trimmedSize(b);
    if (nb > a.size())
        return false;
    for (qsizetype i = 0; i < nb; ++i) {
        if (weight(a.at(i), russian) != weight(b.at(i), russian))
            return false;
    }
    return true;
}

// Without the Russian collation trailing blanks and case both count here, unlike in textCompare,
// which drops the blanks.
bool textEqualsExact(const QString &a, const QString &b, bool russian)
{
    return russian ? equalsRussianExact(a, b) : a == b;
}

// Gives -1, 0 or 1. Outside the Russian collation the order is that of the character codes, with
// trailing blanks of both sides ignored, so "ab" and "ab " are equal.
int textCompare(const QString &a, const QString &b, bool russian)
{
    if (russian)
        return compareRussian(a, b);
    const qsizetype na = trimmedSize(a);
    const qsizetype nb = trimmedSize(b);
    const int c = QStringView(a).left(na).compare(QStringView(b).left(nb));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool likeMatch(const QString &text, const QString &pattern, bool russian)
{
    // % any run, _ any one character; iterative with backtracking on %.
    qsizetype t = 0, p = 0, starP = -1, starT = 0;
    // Trailing blanks count on neither side, so a padded field matches a pattern without padding.
    const qsizetype nt = trimmedSize(text);
    const qsizetype np = trimmedSize(pattern);
    while (t < nt) {
        // The wildcard test comes before the literal one, so "%" in a pattern is a wildcard even
        // where the text holds a "%"; there is no escape.
        if (p < np && pattern.at(p) == u'%') {
            starP = p++;
            starT = t;
        } else if (p < np
            && (pattern.at(p) == u'_'
                || weight(pattern.at(p), russian) == weight(text.at(t), russian))) {
            ++p;
            ++t;
        } else if (starP >= 0) {
            // Lets the last "%" swallow one more character and tries again. For "abcb" and "%b"
            // the first b matches too early; the retry starts at c and reaches the final b.
            // Remembering the last "%" is enough, since a longer run for an earlier one opens no
            // new match.
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // The text is used up, so the rest of the pattern may hold nothing but "%".
    while (p < np && pattern.at(p) == u'%')
        ++p;
    return p == np;
}

Value compareOp(Op op, const Value &a, const Value &b, const TextMode &mode)
{
    using K = Value::Kind;
    const K ka = a.kind();
    const K kb = b.kind();
    // Null wins before the types are looked at, so null against any type gives null and no error.
    if (ka == K::Null || kb == K::Null)
        return Value();
    if (op == Op::Contains) {
        if (ka != K::Text || kb != K::Text)
            return mismatch(op, a, b);
        const QString needle = a.toString();
        // The left operand is sought in the right one. An empty needle is not found anywhere, and
        // the search minds case in both collations.
        return !needle.isEmpty() && b.toString().contains(needle);
    }
    int c = 0;
    const bool numA = ka == K::Number || ka == K::Currency;
    const bool numB = kb == K::Number || kb == K::Currency;
    if (numA && numB) {
        // Numbers and currency mix freely here; both are compared as doubles, without a tolerance.
        c = cmp3(a.toDouble(), b.toDouble());
    } else if (ka == K::Text && kb == K::Text) {
        const QString sa = a.toString();
        const QString sb = b.toString();
        // The equality operators follow the mode, the ordering ones do not. Without exact mode
        // "ABC" = "AB" is true by prefix, and "ABC" > "AB" is true as well. "<>" is the strict
        // opposite of "=" in either mode.
        switch (op) {
        case Op::Eq:
            return mode.exact ? textCompare(sa, sb, mode.russian) == 0
                              : textEqualsPrefix(sa, sb, mode.russian);
        case Op::Ne:
            return mode.exact ? textCompare(sa, sb, mode.russian) != 0
                              : !textEqualsPrefix(sa, sb, mode.russian);
        case Op::EqExact:
            return textEqualsExact(sa, sb, mode.russian);
        default:
            c = textCompare(sa, sb, mode.russian);
        }
    } else if (ka == K::Date && kb == K::Date) {
        c = cmp3(dayOf(a), dayOf(b));
    } else if ((ka == K::Date || ka == K::DateTime) && (kb == K::Date || kb == K::DateTime)) {
        // A date against a date-time is compared in milliseconds; two plain dates took the cheaper
        // branch above.
        c = cmp3(msOf(a), msOf(b));
    } else if (ka == K::Logical && kb == K::Logical) {
        c = cmp3(int(a.toBool()), int(b.toBool()));
    } else {
        // Pairs of different families end here, and so do two blobs.
        return mismatch(op, a, b);
    }
    switch (op) {
    case Op::Eq:
    case Op::EqExact:
        return c == 0;
    case Op::Ne:
        return c != 0;
    case Op::Lt:
        return c < 0;
    case Op::Le:
        return c <= 0;
    case Op::Gt:
        return c > 0;
    case Op::Ge:
        return c >= 0;
    default:
        return Value();
    }
}

namespace {
// 0 false, 1 true, 2 null, -1 not logical
int truth(const Value &v)
{
    switch (v.kind()) {
    case Value::Kind::Logical:
        return v.toBool() ? 1 : 0;
    case Value::Kind::Null:
        return 2;
    default:
        return -1;
    }
}
} // namespace

// Types are checked first, so false AND a number is an error. After that a false operand decides
// even beside a null, and true AND null is null.
Value andOp(const Value &a, const Value &b)
{
    const int ta = truth(a), tb = truth(b);
    if (ta < 0 || tb < 0)
        return mismatch(Op::And, a, b);
    if (ta == 0 || tb == 0)
        return false;
    if (ta == 2 || tb == 2)
        return Value();
    return true;
}

// The mirror of andOp: a true operand decides even beside a null, and false OR null is null.
Value orOp(const Value &a, const Value &b)
{
    const int ta = truth(a), tb = truth(b);
    if (ta < 0 || tb < 0)
        return mismatch(Op::Or, a, b);
    if (ta == 1 || tb == 1)
        return true;
    if (ta == 2 || tb == 2)
        return Value();
    return false;
}

Value notOp(const Value &a)
{
    if (a.isNull())
        return Value();
    if (!a.isLogical()) {
        evalFail(u"операция NOT не применима к типу "_s + typeName(typeOf(a)));
        return Value();
    }
    return !a.toBool();
}

// Uses the collation of the mode but not its exact flag.
Value likeOp(const Value &text, const Value &pattern, const TextMode &mode)
{
    if (text.isNull() || pattern.isNull())
        return Value();
    if (!text.isText() || !pattern.isText())
        return mismatch(Op::Eq, text, pattern);
    return likeMatch(text.toString(), pattern.toString(), mode.russian);
}

Value unaryOp(Op op, const Value &a)
{
    // NOT goes first because it takes logical values, which the numeric check below would refuse.
    if (op == Op::Not)
        return notOp(a);
    if (a.isNull())
        return Value();
    if (!a.isNumeric()) {
        evalFail(u"операция "_s + opText(op) + u" не применима к типу "_s + typeName(typeOf(a)));
        return Value();
    }
    if (op == Op::Plus)
        return a;
    if (a.isCurrency()) {
        qint64 r = 0;
        // The lowest qint64 has no positive counterpart, so even a change of sign can overflow.
        const bool over = __builtin_sub_overflow(qint64(0), a.toCurrency().units, &r);
        return currencyResult(r, over);
    }
    return -a.toDouble();
}

Value binaryOp(Op op, const Value &a, const Value &b, const TextMode &mode)
{
    // Logic and comparison treat null by their own rules, so they must leave before the null test
    // below; otherwise false AND null would become null.
    switch (op) {
    case Op::And:
        return andOp(a, b);
    case Op::Or:
        return orOp(a, b);
    case Op::Eq:
    case Op::EqExact:
    case Op::Ne:
    case Op::Lt:
    case Op::Le:
    case Op::Gt:
    case Op::Ge:
    case Op::Contains:
        return compareOp(op, a, b, mode);
    default:
        break;
    }
    if (a.isNull() || b.isNull()) {
        // null spreads, but the types must still fit together
        return Value();
    }
    switch (op) {
    case Op::Add:
        if (a.isNumeric() && b.isNumeric()) {
            // Two amounts are added as whole units, exact and with an overflow check; a currency
            // and a plain number are added as doubles and give a number.
            if (a.isCurrency() && b.isCurrency()) {
                qint64 r = 0;
                const bool over =
                    __builtin_add_overflow(a.toCurrency().units, b.toCurrency().units, &r);
                return currencyResult(r, over);
            }
            return a.toDouble() + b.toDouble();
        }
        // Joins the texts as they are, trailing blanks of the left one included; "-" moves those
        // blanks to the end.
        if (a.isText() && b.isText())
            return a.toString() + b.toString();
        if (a.isDate() && b.isNumeric())
            return shiftDate(a, b.toDouble(), false);
        if (a.isNumeric() && b.isDate())
            return shiftDate(b, a.toDouble(), false);
        if (a.isDateTime() && b.isNumeric())
            return shiftDateTime(a, b.toDouble(), false);
        if (a.isNumeric() && b.isDateTime())
            return shiftDateTime(b, a.toDouble(), false);
        return mismatch(op, a, b);
    case Op::Sub:
        if (a.isNumeric() && b.isNumeric()) {
            if (a.isCurrency() && b.isCurrency()) {
                qint64 r = 0;
                const bool over =
                    __builtin_sub_overflow(a.toCurrency().units, b.toCurrency().units, &r);
                return currencyResult(r, over);
            }
            return a.toDouble() - b.toDouble();
        }
        if (a.isText() && b.isText())
            return textMinus(a.toString(), b.toString());
        // Subtraction has no case for a number minus a date, though addition takes its operands in
        // either order.
        if (a.isDate() && b.isNumeric())
            return shiftDate(a, b.toDouble(), true);
        // Whole days, positive when the left date is the later one; 0 when either is empty.
        if (a.isDate() && b.isDate()) {
            if (a.isEmpty() || b.isEmpty())
                return 0.0;
            return double(b.toDate().daysTo(a.toDate()));
        }
        if (a.isDateTime() && b.isNumeric())
            return shiftDateTime(a, b.toDouble(), true);
        if (a.isDateTime() && b.isDateTime()) {
            if (a.isEmpty() || b.isEmpty())
                return 0.0;
            // Seconds with the milliseconds as a fraction: 1500 ms give 1.5.
            return double(b.toDateTime().msecsTo(a.toDateTime())) / 1000.0;
        }
        return mismatch(op, a, b);
    case Op::Mul:
        if (a.isNumeric() && b.isNumeric())
            return numberResult(a, b, a.toDouble() * b.toDouble());
        return mismatch(op, a, b);
    case Op::Div:
        if (a.isNumeric() && b.isNumeric()) {
            if (b.toDouble() == 0) {
                evalFail(u"деление на ноль"_s);
                return Value();
            }
            // The quotient is a plain number even for two amounts of money.
            return a.toDouble() / b.toDouble();
        }
        return mismatch(op, a, b);
    case Op::Mod:
        if (a.isNumeric() && b.isNumeric()) {
            const double y = b.toDouble();
            if (y == 0) {
                evalFail(u"деление на ноль"_s);
                return Value();
            }
            const double x = a.toDouble();
            // With the floor, -7 % 3 is -7 + 9 = 2 and 7 % -3 is 7 - 9 = -2.
            return x - y * std::floor(x / y); // the sign of the divisor
        }
        return mismatch(op, a, b);
    case Op::Pow:
        if (a.isNumeric() && b.isNumeric())
            return std::pow(a.toDouble(), b.toDouble());
        return mismatch(op, a, b);
    default:
        break;
    }
    return mismatch(op, a, b);
}

// The inverse of typeFromCode; a new type needs its letter in both. The switch has no default, so
// the compiler can warn about a missing enumerator.
char typeCode(Type t)
{
    switch (t) {
    case Type::Unknown:
        return 'U';
    case Type::Null:
        return 'X';
    case Type::Logical:
        return 'L';
    case Type::Number:
        return 'N';
    case Type::Currency:
        return 'Y';
    case Type::Text:
        return 'C';
    case Type::Date:
        return 'D';
    case Type::DateTime:
        return 'T';
    case Type::Blob:
        return 'B';
    }
    return 'U';
}

// Unlisted letters, 'U' among them, give Unknown.
Type typeFromCode(char c)
{
    switch (c) {
    case 'X':
        return Type::Null;
    case 'L':
        return Type::Logical;
    case 'N':
        return Type::Number;
    case 'Y':
        return Type::Currency;
    case 'C':
        return Type::Text;
    case 'D':
        return Type::Date;
    case 'T':
        return Type::DateTime;
    case 'B':
        return Type::Blob;
    default:
        return Type::Unknown;
    }
}

QString numberText(double v)
{
    if (std::isnan(v) || std::isinf(v))
        return u"*"_s;
    // Whole numbers below 1e15 fit qint64 and print without a point; negative zero prints as "0".
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        return QString::number(qint64(v));
    // Ten decimals hide binary noise: 0.1 + 0.2 becomes 0.3000000000 and then "0.3". The point is
    // there at this stage, so the loop cannot eat zeros of the whole part.
    QString s = QString::number(v, 'f', 10);
    while (s.endsWith(u'0'))
        s.chop(1);
    if (s.endsWith(u'.'))
        s.chop(1);
    return s;
}

// Maps the kind held at run time to the type used in messages and in the type letters.
Type typeOf(const Value &v)
{
    switch (v.kind()) {
    case Value::Kind::Null:
        return Type::Null;
    case Value::Kind::Logical:
        return Type::Logical;
    case Value::Kind::Number:
        return Type::Number;
    case Value::Kind::Currency:
        return Type::Currency;
    case Value::Kind::Text:
        return Type::Text;
    case Value::Kind::Date:
        return Type::Date;
    case Value::Kind::DateTime:
        return Type::DateTime;
    case Value::Kind::Blob:
        return Type::Blob;
    default:
        return Type::Unknown;
    }
}

} // namespace engine::expr
