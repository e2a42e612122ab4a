/*
 * Writes numbers as fixed, grouped, scaled, duration or base-N text, and rounds doubles by decimal
 * rules. The fixed and grouped forms go through Decimal, which takes a double as its 15
 * significant digits and then rounds and prints it with string operations, so binary noise behind
 * those digits drops out. The overloads of ALLTSTR that take Args sort out the arguments and call
 * the typed ones, while for STRN the typed overloads build Args. Durations are split once into
 * seconds, minutes, hours and days, and a template of letters then picks and rounds the parts.
 */
#include "core/numtext.h"

#include "core/decimal.h"
#include "core/error.h"
#include "core/literal.h"
#include "core/numwords.h"
#include "core/strings.h"

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace core {

namespace {

// A decimal number: sign, digits and a power of ten (value = digits * 10^exp).
struct Decimal {
    bool negative = false;
    QString digits = u"0"_s; // no leading zeros unless the value is 0
    int exp = 0;

    // Format 'e' with 14 decimals puts one digit before the point, so removing the point lowers
    // the exponent by 14. 0.29 gives "290000000000000" with exponent -15, which normalise()
    // shortens to "29" and -2. NaN and infinity come out as zero.
    static Decimal fromDouble(double v)
    {
        Decimal d;
        if (!std::isfinite(v) || v == 0.0)
            return d;
        d.negative = v < 0;
        // d.dddddddddddddde+XX: 15 significant digits.
        const QString e = QString::number(std::fabs(v), 'e', 14);
        const qsizetype at = e.indexOf(u'e');
        d.digits = e.left(at).remove(u'.');
        d.exp = e.mid(at + 1).toInt() - 14;
        d.normalise();
        return d;
    }

    // The units are whole steps of 10^-scale, so no double is involved: 12345 units at scale 4 are
    // 1.2345.
    static Decimal fromUnits(qint64 units, int scale)
    {
        Decimal d;
        d.negative = units < 0;
        d.digits = QString::number(units < 0 ? -units : units);
        d.exp = -scale;
        d.normalise();
        return d;
    }

    bool isZero() const { return digits == u"0"_s; }

    // Zero gets a single form ("0", exponent 0, no sign), which isZero() depends on. Other numbers
    // lose their trailing zeros, which isWhole() needs: "1500" with exponent -2 becomes "15" with
    // exponent 0.
    void normalise()
    {
        while (digits.size() > 1 && digits.startsWith(u'0'))
            digits.remove(0, 1);
        if (digits == u"0"_s) {
            exp = 0;
            negative = false;
            return;
        }
        while (digits.size() > 1 && digits.endsWith(u'0')) {
            digits.chop(1);
            ++exp;
        }
    }

    // Round half away from zero to the given decimals (negative: tens, ...).
    Decimal rounded(int decimals) const
    {
        // Nothing lies beyond the wanted place. No zeros are added here; fixed() pads them when it
        // writes.
        if (-exp <= decimals)
            return *this;
        const int drop = -exp - decimals;
        Decimal r;
        r.negative = negative;
        r.exp = -decimals;
        // With more places dropped than there are digits, the first dropped place is an implied 0,
        // so the result is 0. With exactly all digits dropped the first one still decides: 0.07 to
        // one decimal keeps nothing, reads the 7 and becomes 0.1.
        if (drop > digits.size()) {
            r.digits = u"0"_s;
        } else {
            QString keep = digits.left(digits.size() - drop);
            const bool up = digits.at(digits.size() - drop) >= u'5';
            if (keep.isEmpty())
                keep = u"0"_s;
            // Adds one to the last kept digit and carries leftwards through nines. 9.96 to one
            // decimal keeps "99", which turns to "00" and gets a leading 1: "100" with exponent
            // -1, that is 10.
            if (up) {
                int i = int(keep.size()) - 1;
                while (i >= 0) {
                    if (keep[i] == u'9') {
                        keep[i] = u'0';
                        --i;
                    } else {
                        keep[i] = QChar(keep[i].unicode() + 1);
                        break;
                    }
                }
                if (i < 0)
                    keep.prepend(u'1');
            }
            r.digits = keep;
        }
        r.normalise();
        return r;
    }

    bool isWhole() const { return exp >= 0; }

    // Whole part digits and fraction digits (exactly decimals of them, cut).
    QString wholeDigits() const
    {
        if (exp >= 0)
            return isZero() ? u"0"_s : digits + QString(exp, u'0');
        // n counts the digits before the point. When it is not positive the whole part is "0" and
        // fractionDigits() puts -n zeros in front: "5" with exponent -2 gives "0" and "05".
        const int n = int(digits.size()) + exp;
        return n > 0 ? digits.left(n) : u"0"_s;
    }
    QString fractionDigits(int decimals) const
    {
        QString f;
        if (exp < 0) {
            const int n = int(digits.size()) + exp;
            f = n >= 0 ? digits.mid(n) : QString(-n, u'0') + digits;
        }
        if (f.size() < decimals)
            f += QString(decimals - f.size(), u'0');
        return f.left(decimals);
    }

    // Rounding comes first, so the cut in fractionDigits() loses nothing. The sign is looked at
    // after rounding too: -0.004 with two decimals gives "0.00" without a minus.
    QString fixed(int decimals) const
    {
        const Decimal r = rounded(decimals);
        QString s = r.wholeDigits();
        if (decimals > 0)
            s += u'.' + r.fractionDigits(decimals);
        if (r.negative && !r.isZero())
            s.prepend(u'-');
        return s;
    }

    // Parsing the full decimal text gives the double nearest to it, without the errors of
    // multiplying by powers of ten.
    double toDouble() const { return fixed(std::max(0, -exp)).toDouble(); }
};

Decimal decimalOf(const Value &v)
{
    // Currency is read from its whole units, with four decimals, and so avoids the 15-digit limit
    // of the double path.
    if (v.isCurrency())
        return Decimal::fromUnits(v.toCurrency().units, 4);
    return Decimal::fromDouble(v.toDouble());
}

// The text in a field of width: decimals are reduced to make the whole part
// fit, asterisks when even the whole part does not fit.
QString inField(const Decimal &d, int width, int decimals)
{
    // 1234.56 with two decimals gives "1234.6" in width 6. Width 5 leaves no digit after the
    // point, so it gives "1235", and width 3 gives "***".
    QString s = d.fixed(decimals);
    if (s.size() <= width)
        return s;
    const QString whole = d.fixed(0);
    if (whole.size() > width)
        return QString(std::max(0, width), u'*');
    const int fit = width - int(whole.size()) - 1;
    return fit > 0 ? d.fixed(fit) : whole;
}

QString allText(const Value &value, int width, int decimals, int argc)
{
    if (!value.isNumeric())
        return toLiteral(value);
    const Decimal d = decimalOf(value);
    if (argc == 1) {
        // Five decimals decide what counts as whole: 2.000001 gives "2". Whole numbers are
        // returned in full, whatever their length, and do not pass through the 15-character field.
        const Decimal r = d.rounded(5);
        if (r.isWhole())
            return r.fixed(0);
        const int wholeLen = int(r.fixed(0).size());
        // The field must also hold the whole part and the point. Ten whole digits leave four
        // decimals, so 1234567890.12345 gives "1234567890.1235".
        const int dec = std::clamp(15 - wholeLen - 1, 0, 5);
        // Round once, from the value itself, to what the field holds.
        QString s = inField(d, 15, dec);
        // Zeros are stripped only when there is a point, or 100 would become 1. A single decimal
        // left over gets one zero back: "2.50000" ends as "2.50", "1.23400" as "1.234".
        if (s.contains(u'.')) {
            while (s.endsWith(u'0'))
                s.chop(1);
            if (s.endsWith(u'.'))
                s.chop(1);
            else if (s.size() - s.indexOf(u'.') == 2)
                s += u'0';
        }
        return s;
    }
    // The rounding to tens or hundreds is done before the field is filled: 1250 with -2 gives
    // "1300".
    if (decimals < 0)
        return inField(d.rounded(decimals), width, 0).trimmed();
    return inField(d, width, decimals).trimmed();
}

} // namespace

double roundDecimal(double value, int decimals)
{
    // The usual amounts in whole numbers, the same rule as the text below.
    DecimalParts p;
    if (decimals >= 0 && decimals <= 18 && decimalOf(value, &p)) {
        if (p.exponent >= -decimals)
            return decimalToDouble(p.mantissa, p.exponent);
        // drop is the number of decimal places to remove. 10^18 is the largest power of ten a
        // qint64 holds, so the check must come before div is built.
        const int drop = -p.exponent - decimals;
        if (drop > 18)
            return 0.0;
        qint64 div = 1;
        for (int i = 0; i < drop; ++i)
            div *= 10;
        // Division cuts towards zero and the remainder keeps the mantissa's sign, so the half test
        // uses its magnitude and the step goes away from zero. Mantissa 1005 with exponent -3 to
        // two decimals gives quotient 100, remainder 5, then 101, that is 1.01.
        qint64 q = p.mantissa / div;
        const qint64 r = p.mantissa % div;
        if ((r < 0 ? -r : r) >= div - div / 2)
            q += p.mantissa < 0 ? -1 : 1;
        return decimalToDouble(q, -decimals);
    }
    return Decimal::fromDouble(value).rounded(decimals).toDouble();
}

QString fixedText(double value, int decimals)
{
    const Decimal d = Decimal::fromDouble(value);
    if (decimals < 0)
        return d.rounded(decimals).fixed(0);
    return d.fixed(decimals);
}

QString decimalText(double value)
{
    const Decimal d = Decimal::fromDouble(value);
    return d.fixed(std::max(0, -d.exp));
}

QString ALLTSTR(const Value &value) { return allText(value, 15, 0, 1); }

QString ALLTSTR(const Value &value, int decimals) { return allText(value, 15, decimals, 2); }

QString ALLTSTR(const Value &value, int width, int decimals)
{
    return allText(value, width, decimals, 3);
}

QString ALLTSTR(const Args &args)
{
    if (args.size() >= 3)
        return ALLTSTR(
            args[0], wholeNumberInt(args[1].toDouble()), wholeNumberInt(args[2].toDouble()));
    if (args.size() == 2)
        return ALLTSTR(args[0], wholeNumberInt(args[1].toDouble()));
    return ALLTSTR(args.value(0));
}

QString ALLTSTRx(const Value &value) { return value.isEmpty() ? QString() : ALLTSTR(value); }

QString ALLTSTRx(const Value &value, int decimals)
{
    return value.isEmpty() ? QString() : ALLTSTR(value, decimals);
}

QString ALLTSTRx(const Value &value, int width, int decimals)
{
    return value.isEmpty() ? QString() : ALLTSTR(value, width, decimals);
}

QString ALLTSTRx(const Args &args) { return args.value(0).isEmpty() ? QString() : ALLTSTR(args); }

// The largest unit is tried first and the first quotient of at least 0.75 wins: 800 gives "0.8 к",
// but 700 stays "700 " with its trailing blank. A value that is not a number counts as 0.
QString ALLTSTRsuff(const Value &number, int decimals, bool binary)
{
    const double n = number.isNumeric() ? number.toDouble() : 0.0;
    const double factor = binary ? 1024.0 : 1000.0;
    static const QString letters[] = {u"Т"_s, u"Г"_s, u"М"_s, u"к"_s};
    for (int i = 0; i < 4; ++i) {
        const double q = roundDecimal(n / std::pow(factor, 4 - i), 3);
        if (std::fabs(q) >= 0.75) {
            // Below 2 at least one decimal is kept, since whole units would be too coarse there.
            // With decimals 0, 1500 gives "1.5 к", 2500 gives "3 к", and 1000 loses its ".0"
            // again.
            QString s = fixedText(q, std::fabs(q) < 2 ? std::max(decimals, 1) : decimals);
            if (s.contains(u'.')) {
                while (s.endsWith(u'0'))
                    s.chop(1);
                if (s.endsWith(u'.'))
                    s.chop(1);
            }
            return s + u' ' + letters[i];
        }
    }
    return fixedText(roundDecimal(n, decimals), 0) + u' ';
}

QString ALLTSTRsuff(const Args &args)
{
    return ALLTSTRsuff(args.value(0), args.size() > 1 ? wholeNumberInt(args[1].toDouble()) : 0,
        args.size() > 2 && !args[2].isEmpty() && !args[2].isNull());
}

namespace {

struct Span {
    double s, m, h, d;
};

// Drops the sign and any fraction of a second. s, m and h are remainders below 60, 60 and 24,
// while d is the total of whole days: 90061 seconds give 1 in each field.
Span splitSeconds(double seconds)
{
    const double total = std::floor(std::fabs(seconds));
    Span sp;
    sp.s = std::fmod(total, 60);
    sp.m = std::fmod(std::floor(total / 60), 60);
    sp.h = std::fmod(std::floor(total / 3600), 24);
    sp.d = std::floor(total / 86400);
    return sp;
}

double roundHalfUp(double x) { return std::floor(x + 0.5); }

} // namespace

// Upper-case letters cut to whole units and lower-case ones round to the nearest, except that s
// works as S.
QString durationByTemplate(double seconds, const QString &templ)
{
    const Span sp = splitSeconds(seconds);
    double days = sp.d;
    QString out;
    int step = 1;
    // A mark's step reaches only the very next character, because it is copied and reset before
    // that character is handled.
    for (QChar c : templ) {
        const int thisStep = step;
        step = 1;
        double x = 0;
        QString text;
        auto stepped = [&](double v, int cap) {
            if (thisStep <= 1)
                return v;
            // Rounds to a multiple of the step, but stays one step below the cap. With '^', 58
            // minutes round to 60 and are held at 50, as a full 60 would belong to the hours.
            return std::min(roundHalfUp(v / thisStep) * thisStep, double(cap - thisStep));
        };
        switch (c.unicode()) {
        case u'.':
            step = 2;
            continue;
        case u':':
            step = 5;
            continue;
        case u'^':
            step = 10;
            continue;
        case u'%':
            // Changes days for all letters that follow, so it must stand after the month letter.
            // 40 days under "K%D" give 1 month first, then 40 mod 31 = 9 days.
            days = std::fmod(days, 31);
            continue;
        case u'V':
            x = std::floor(days / 36525);
            break;
        case u'v':
            x = roundHalfUp(days / 36525);
            break;
        case u'Y':
            x = std::fmod(std::floor(days / 365.25), 100);
            break;
        case u'y':
            x = std::fmod(roundHalfUp(days / 365.25), 100);
            break;
        case u'K':
            x = std::fmod(std::floor(days / 30.4375), 12);
            break;
        case u'k':
            x = std::fmod(roundHalfUp(days / 30.4375), 12);
            break;
        case u'N':
            x = std::floor(days / 7);
            break;
        case u'n':
            x = roundHalfUp(days / 7);
            break;
        case u'D':
            x = days;
            break;
        case u'd':
            x = roundHalfUp(days + sp.h / 24);
            break;
        case u'H':
            x = stepped(sp.h, 24);
            break;
        case u'h':
            x = stepped(roundHalfUp(sp.h + sp.m / 60), 24);
            break;
        case u'M':
            x = stepped(sp.m, 60);
            break;
        case u'm':
            x = stepped(roundHalfUp(sp.m + sp.s / 60), 60);
            break;
        case u'S':
        case u's':
            x = stepped(sp.s, 60);
            break;
        default:
            fail(u"Неверная микрокоманда "_s + c + u" в "_s + templ);
            return out;
        }
        // A zero part disappears together with its unit: exactly two hours under "H^m" give just
        // "2ч".
        if (x == 0)
            continue;
        const QString num = QString::number(qint64(x));
        switch (c.toUpper().unicode()) {
        case u'V':
            text = num + u" век"_s + VAL2SUFF(x, QString(), u"а"_s, u"ов"_s);
            break;
        case u'Y':
            text = num + u' ' + VAL2SUFF(x, u"год"_s, u"года"_s, u"лет"_s);
            break;
        case u'K':
            text = num + u" месяц"_s + VAL2SUFF(x, QString(), u"а"_s, u"ев"_s);
            break;
        case u'N':
            text = num + u" недел"_s + VAL2SUFF(x, u"я"_s, u"и"_s, u"ь"_s);
            break;
        case u'D':
            text = num + u" сут."_s;
            break;
        case u'H':
            text = num + u"ч"_s;
            break;
        case u'M':
            text = num + u"м"_s;
            break;
        default:
            text = num + u"с"_s;
            break;
        }
        out = SRAZDS(out, u" "_s, text);
    }
    return out;
}

// The tests run from the largest unit down, and each relies on the larger ones being zero. 104400
// seconds have no week but one day, so "D:h" applies and gives "1 сут. 5ч". Less than one second
// gives empty text in every mode.
QString ALLTSTRseconds(double seconds, double mode)
{
    const Span sp = splitSeconds(seconds);
    const double weeks = std::floor(sp.d / 7);
    const double months = std::fmod(std::floor(sp.d / 30.4375), 12);
    const double years = std::fmod(std::floor(sp.d / 365.25), 100);
    const double centuries = std::floor(sp.d / 36525);
    QString t;
    if (centuries > 0)
        t = u"Vy"_s;
    else if (years > 0)
        t = u"Yk"_s;
    else if (months > 0)
        t = u"K%D"_s;
    else if (weeks > 2)
        t = u"n"_s;
    else if (weeks > 0)
        t = u"D"_s;
    else if (sp.d > 9)
        t = u".d"_s;
    else if (sp.d > 2)
        t = u"d"_s;
    else if (sp.d > 0)
        t = u"D:h"_s;
    else if (sp.h > 9)
        t = u".h"_s;
    else if (sp.h > 3)
        t = u"h"_s;
    else if (sp.h > 0)
        t = u"H^m"_s;
    else if (sp.m > 9)
        t = u":m"_s;
    else if (sp.m > 0)
        t = u"M^S"_s;
    else if (sp.s > 9)
        t = u":S"_s;
    else if (sp.s > 0)
        t = u"S"_s;
    if (t.isEmpty())
        return {};
    if (mode <= 1) {
        // The first letter of the template (marks are not letters).
        for (QChar c : t) {
            // t is replaced while the loop walks over it, so the break must follow at once. "H^m"
            // becomes "h", and 1 hour 40 minutes then gives "2ч".
            if (c.isLetter()) {
                t = c.toLower();
                break;
            }
        }
    } else if (mode != 2) {
        t = u"VYK%DHMS"_s;
    }
    return durationByTemplate(seconds, t);
}

namespace {

// Writes the digits into a picture of 9s with separators (right-aligned);
// empty when the number does not fit.
QString intoPicture(const QString &picture, const Decimal &d, int decimals, QChar sep)
{
    // Digits go in from the right, one for each 9, and the loop ends when they run out, so no
    // separator stands before the number: 1234 in " 999 999" gives "   1 234".
    const qsizetype point = picture.indexOf(u'.');
    const QString intPic = point < 0 ? picture : picture.left(point);
    const Decimal r = d.rounded(decimals);
    QString digits = r.wholeDigits();
    const bool hasIntPositions = intPic.contains(u'9');
    // A picture such as ".99" has no place for a leading zero. Left in, it would count as a digit
    // that does not fit; cleared, 0.5 gives ".50".
    if (digits == u"0"_s && decimals > 0 && !hasIntPositions)
        digits.clear();
    QString out(intPic.size(), u' ');
    int di = int(digits.size()) - 1;
    for (int i = int(intPic.size()) - 1; i >= 0; --i) {
        if (di < 0)
            break;
        if (intPic[i] == u'9')
            out[i] = digits[di--];
        else
            out[i] = intPic[i] == u' ' ? sep : intPic[i];
    }
    if (di >= 0)
        return {};
    // The minus takes the blank just before the first digit. Without such a blank the number does
    // not fit, even though its digits do.
    if (r.negative && !r.isZero()) {
        qsizetype first = 0;
        while (first < out.size() && out[first] == u' ')
            ++first;
        if (first == 0)
            return {};
        out[first - 1] = u'-';
    }
    if (point >= 0) {
        const int decCount = int(picture.size() - point - 1);
        out += u'.' + r.fractionDigits(decCount);
    }
    return out;
}

} // namespace

// The up to three arguments after the number are told apart by type: numbers give width and
// decimals, text gives the point character and the grouping.
QString STRN(const Args &args)
{
    const double number = args.value(0).toDouble();
    int width = 0;
    int decimals = 0;
    QString point = u"."_s;
    bool useSep = true;
    bool negativeArg = false;
    int numbers = 0;
    bool negWidthNoDec = false;
    for (int i = 1; i < args.size() && i < 4; ++i) {
        const Value &a = args[i];
        if (a.isNumeric()) {
            const double v = a.toDouble();
            if (v < 0)
                negativeArg = true;
            // One number can carry both settings: 10.2 means width 10 and 2 decimals. Only the
            // first fraction digit is read, so more than 9 decimals need the second number.
            if (numbers == 0) {
                const Decimal d = Decimal::fromDouble(std::fabs(v));
                width = d.wholeDigits().toInt();
                const QString f = d.fractionDigits(1);
                decimals = f.isEmpty() ? 0 : f[0].digitValue();
                // A negative whole number on its own sets the decimals and leaves the width free:
                // -2 means two decimals. A second number cancels this reading.
                if (v < 0 && decimals == 0 && width > 0)
                    negWidthNoDec = true;
            } else if (numbers == 1) {
                decimals = int(std::fabs(std::trunc(v)));
                negWidthNoDec = false;
            }
            ++numbers;
        } else if (a.isText()) {
            const QString t = a.toString();
            // Empty text removes the point, '?' and '*' keep the default one, and any other first
            // character replaces it. Text of exactly one character also turns digit grouping off.
            if (t.isEmpty())
                point.clear();
            else if (t[0] != u'?' && t[0] != u'*')
                point = t[0];
            else
                point = u"."_s;
            if (t.size() == 1)
                useSep = false;
        }
    }
    if (negWidthNoDec) {
        decimals = width;
        width = 0;
    }
    const bool freeWidth = width == 0;
    const QChar sep = u' ';
    QString picture;
    for (int g = 0; g < 5; ++g)
        picture += (useSep ? u" 999"_s : u"999"_s);
    if (decimals > 0)
        picture += u'.' + QString(decimals, u'9');
    // Keeps the rightmost characters: width 10 with two decimals leaves "999 999.99", so 1234.5
    // gives "  1 234.50". The cut can run into the decimals, and a width beyond the picture adds
    // nothing, hence the sizes below are taken from the picture itself.
    if (!freeWidth)
        picture = picture.right(width);
    const int fieldWidth = int(picture.size());
    const Decimal d = Decimal::fromDouble(number);
    const int picDecimals =
        picture.contains(u'.') ? int(picture.size() - picture.indexOf(u'.') - 1) : 0;
    QString text = intoPicture(picture, d, picDecimals, sep);
    if (text.isEmpty()) {
        text = QString(fieldWidth, u'*');
        // Three characters are set aside for the unit, and the number is divided by 1000 until the
        // rest fits. 12345678 in width 7 fails as 12345.678 thousands, then fits as 12 and gives "
        // 12 млн". If no unit helps, the asterisks stay.
        if (fieldWidth >= 6) {
            static const QString units[] = {u"тыс"_s, u"млн"_s, u"мрд"_s, u"трл"_s};
            const QString scaledPic = u"999.999999999"_s.left(fieldWidth - 3);
            const int scaledDec =
                scaledPic.contains(u'.') ? int(scaledPic.size() - scaledPic.indexOf(u'.') - 1) : 0;
            double v = number;
            for (const QString &unit : units) {
                v /= 1000.0;
                QString s =
                    intoPicture(scaledPic, Decimal::fromDouble(v), scaledDec, sep).trimmed();
                if (s.isEmpty())
                    continue;
                if (s.contains(u'.')) {
                    while (s.endsWith(u'0'))
                        s.chop(1);
                    if (s.endsWith(u'.'))
                        s.chop(1);
                }
                if (s.size() < fieldWidth - 3)
                    s += u' ';
                text = (s + unit).rightJustified(fieldWidth, u' ');
                break;
            }
        }
    }
    // The leading blank makes up for the removed point, so the field keeps its width: "12.50"
    // becomes " 1250". It must run before the trim below, which takes the blank off again.
    if (point.isEmpty())
        text = u' ' + QString(text).remove(u'.');
    else if (point != u"."_s)
        text.replace(u'.', point[0]);
    if (freeWidth || negativeArg)
        text = text.trimmed();
    return text;
}

QString STRN(double number) { return STRN(Args {number}); }

QString STRN(double number, const Value &a, const Value &b, const Value &c)
{
    // A null b or c counts as not given. A later argument then moves up, which is harmless for
    // text because STRN(args) looks at types.
    Args args {number, a};
    if (!b.isNull())
        args.append(b);
    if (!c.isNull())
        args.append(c);
    return STRN(args);
}

QString iPADL(const Value &value, int width, QChar pad)
{
    const QString s = value.isText() ? value.toString() : toLiteral(value);
    // Text that is already long enough is returned whole, never cut.
    if (s.size() >= width)
        return s;
    return s.rightJustified(width, pad);
}

// Digits are taken from the lowest up, after sign and fraction are dropped. Higher digits beyond
// the width are lost: 35 in base 32 gives "13" with width 2 but "3" with width 1.
QString NomerToALPHA(double number, int width, const QString &alphabet)
{
    if (width <= 0 || alphabet.isEmpty())
        return {};
    const double base = double(alphabet.size());
    double n = std::floor(std::fabs(number));
    QString out(width, alphabet[0]);
    for (int i = width - 1; i >= 0; --i) {
        const double digit = std::fmod(n, base);
        out[i] = alphabet[int(digit)];
        n = std::floor(n / base);
    }
    return out;
}

double NomerToALPHA(const QString &digits, const QString &alphabet)
{
    const double base = double(alphabet.size());
    double n = 0;
    for (QChar c : digits) {
        if (c == u' ')
            continue;
        // The exact character is looked up first, so an alphabet holding both cases keeps them
        // apart; only then is the other case tried. Blanks and unknown characters are skipped
        // without shifting the value: "1v" in base 32 gives 32 + 31 = 63.
        qsizetype at = alphabet.indexOf(c);
        if (at < 0)
            at = alphabet.indexOf(c.isUpper() ? c.toLower() : c.toUpper());
        if (at < 0)
            continue;
        n = n * base + double(at);
    }
    return n;
}

// The type of the first argument picks the direction: text is read as digits, anything else is
// written as digits. The others may come in any order, a number as width and text as alphabet, and
// the last of each kind counts.
Value NomerToALPHA(const Args &args)
{
    int width = 1;
    QString alphabet = QString::fromUtf16(kAlphabet32);
    for (int i = 1; i < args.size(); ++i) {
        if (args[i].isNumeric()) {
            width = wholeNumberInt(args[i].toDouble());
        } else if (args[i].isText()) {
            alphabet = args[i].toString();
        } else {
            fail(u"Неверный параметр "_s + QString::number(i + 1));
            // Returns the empty value of the result type, not of the argument: 0 when text was to
            // become a number, otherwise empty text.
            return args.value(0).isText() ? Value(0) : Value(QString());
        }
    }
    const Value x = args.value(0);
    if (x.isText())
        return NomerToALPHA(x.toString(), alphabet);
    return NomerToALPHA(x.toDouble(), width, alphabet);
}

} // namespace core
