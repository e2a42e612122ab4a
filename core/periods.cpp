/*
 * Describes a date or a period in Russian words, or as a code cut or zero-padded to a given
 * length. The argument form sorts its arguments into dates, length and kind of code, then calls
 * the one-date or the two-date form. The two-date form tries calendar units before plain day
 * ranges and returns at the first match, so the order of the tests decides the wording. A match
 * passes its words and both codes to one helper, which picks the one asked for.
 */
#include "core/periods.h"

#include "core/clock.h"
#include "core/dates.h"
#include "core/error.h"
#include "core/literal.h"
#include "core/numtext.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace core {

namespace {

const QString kRoman[] = {QString(), u"I"_s, u"II"_s, u"III"_s, u"IV"_s};

QString oneDateWords(const QDate &d)
{
    if (!d.isValid())
        return u"  .  .    "_s;
    // Within two days of today() the wording is relative, so the same date reads differently as
    // the clock moves on.
    switch (today().daysTo(d)) {
    case 2:
        return u"послезавтра"_s;
    case 1:
        return u"завтра"_s;
    case 0:
        return u"сегодня"_s;
    case -1:
        return u"вчера"_s;
    case -2:
        return u"позавчера"_s;
    default:
        return d.toString(u"dd.MM.yyyy"_s);
    }
}

// The parts of a date's DDMMYY and DMY texts.
struct Parts {
    QString DD, MM, YY, D, M, Y;

    explicit Parts(const QDate &d)
    {
        const QString digits = dateByMask(d, u"DDMMYY"_s);
        DD = digits.mid(0, 2);
        MM = digits.mid(2, 2);
        YY = digits.mid(4, 2);
        const QString b32 = dateByMask(d, u"DMY"_s);
        D = b32.mid(0, 1);
        M = b32.mid(1, 1);
        Y = b32.mid(2, 1);
    }
    QString ddmmyy() const { return DD + MM + YY; }
    QString dmy() const { return D + M + Y; }
};

// A code is a text like any other: no longer than the longest text.
bool lengthFits(int length)
{
    // Checked before any code is built, because fit pads with zeros to whatever length is asked.
    if (length <= kMaxTextLength)
        return true;
    fail(u"Слишком длинный код периода: "_s + QString::number(length));
    return false;
}

QString fit(const QString &code, int length)
{
    // Keeps the right end: 0324 becomes 24 at length 2 and 000324 at length 6.
    return code.right(length).rightJustified(length, u'0');
}

QString result(
    const QString &words, const QString &digits, const QString &b32, int length, bool digitCode)
{
    if (length <= 0)
        return words;
    return fit(digitCode ? digits : b32, length);
}

bool span(const QDate &d1, const QDate &d2, int a, int b)
{
    return IsLimDate2(Args {Value(d1), Value(d2), a, b});
}

QString monthCount(const QDate &d1, const QDate &d2)
{
    return u" ("_s + STRN(double(SUBMES(d2, d1) + 1)) + u" мес)"_s;
}

} // namespace

QString DTOCday(const QDate &date, int length, bool digitCode)
{
    if (!lengthFits(length))
        return {};
    const Parts p(date);
    return result(oneDateWords(date), p.ddmmyy(), p.dmy(), length, digitCode);
}

QString DTOCday(const QDate &d1, const QDate &d2, int length, bool digitCode)
{
    if (!lengthFits(length))
        return {};
    const bool e1 = !d1.isValid();
    const bool e2 = !d2.isValid();
    const QString zeros(std::max(0, length), u'0');
    // Without an end date there is no period to encode, so the code is all zeros. With only the
    // start empty, the code is that of the end day.
    if (e1 && e2)
        return length > 0 ? zeros : u"период не задан"_s;
    if (e1) {
        const Parts p(d2);
        return result(
            u"до "_s + oneDateWords(d2) + u" включ"_s, p.ddmmyy(), p.dmy(), length, digitCode);
    }
    if (e2)
        return length > 0 ? zeros : u"с "_s + oneDateWords(d1) + u" (ОШИБОЧНЫЙ ПЕРИОД)"_s;

    const Parts p1(d1);
    const Parts p2(d2);
    const QString year = QString::number(d1.year());
    const bool sameYear = d1.year() == d2.year();
    // The rules below read 1 as the first day of a month and -1 as the last.
    const bool bounds = IsLimDate(d1) == 1 && IsLimDate(d2) == -1;

    // Rule 4: a whole month.
    if (bounds && sameYear && d1.month() == d2.month()) {
        QString digits = p1.MM + p1.YY;
        // Short codes are chosen here because fit cuts from the left and would lose the month.
        // March 2024 uses 03 at length 2, 034 at length 3 and 0324 above that.
        if (length == 1 || length == 2)
            digits = p1.MM;
        else if (length == 3)
            digits = p1.MM + year.right(1);
        return result(u"месяц "_s + DTOCMG(Value(d1)), digits, p1.M + p1.Y, length, digitCode);
    }
    // Rule 5: a quarter.
    for (int q = 1; q <= 4; ++q) {
        // The quarter's first and last months: 4 and 6 for q = 2.
        if (span(d1, d2, q * 3 - 2, q * 3)) {
            const QString n = QString::number(q);
            return result(kRoman[q] + u" квартал "_s + year, n + u'Q' + p1.YY, n + u'Q' + p1.Y,
                length, digitCode);
        }
    }
    // Rule 6: quarters from the second on.
    if (span(d1, d2, 4, 9) || span(d1, d2, 4, 12)) {
        // End month 9 gives 3 and 12 gives 4, so April to September reads II-III and its code
        // starts with 2_3Q.
        const int q2 = (d2.month() - 1) / 3 + 1;
        const QString n = u"2_"_s + QString::number(q2);
        return result(u"II-"_s + kRoman[q2] + u" кв.(вкл) "_s + year, n + u'Q' + p1.YY,
            n + u'Q' + p1.Y, length, digitCode);
    }
    // Rule 7: a half-year.
    if (span(d1, d2, 1, 6) || span(d1, d2, 7, 12)) {
        const int h = d1.month() == 1 ? 1 : 2;
        const QString n = QString::number(h);
        return result(kRoman[h] + u" полугодие "_s + year, n + u'H' + p1.YY, n + u'H' + p1.Y,
            length, digitCode);
    }
    // Rule 8: a year.
    if (span(d1, d2, 1, 12))
        return result(year + u" год"_s, year, u"Y"_s + p1.Y, length, digitCode);
    // Rule 9: from the start of the year.
    if (sameYear && bounds && d1.month() == 1)
        return result(u"с нач.года по "_s + DTOCMG(Value(d2)) + u" вкл"_s, p1.MM + p2.MM + p2.YY,
            u"_"_s + p2.M + p2.Y, length, digitCode);
    // Rule 10: whole months of one year.
    if (sameYear && bounds)
        return result(u"с "_s + DTOCM(Value(d1), 2) + u" по "_s + DTOCMG(Value(d2)) + u" вкл"_s
                + monthCount(d1, d2),
            p1.MM + p2.MM + p2.YY, p1.M + u'_' + p2.M + p2.Y, length, digitCode);
    // Rule 11: whole months across years.
    if (bounds)
        return result(DTOCM6(d1) + u" - "_s + DTOCM6(d2) + u" вкл"_s + monthCount(d1, d2),
            p1.MM + p1.YY + p2.MM + p2.YY, p1.M + p1.Y + u'_' + p2.M + p2.Y, length, digitCode);
    // Rule 12: one day.
    if (d1 == d2)
        return result(u"за "_s + oneDateWords(d1), p1.ddmmyy(), p1.dmy(), length, digitCode);
    // Here the period is not made of whole months and the days differ. The digit code names only
    // months and years, so 5 to 10 March and 12 to 20 March 2024 share 030324; the other code
    // keeps the days.
    if (d1 < d2) {
        if (sameYear && d1.month() == d2.month())
            return result(u"с "_s + QString::number(d1.day()) + u" по "_s
                    + QString::number(d2.day()) + u' ' + DTOCMG(Value(d1), 2),
                p1.MM + p2.MM + p1.YY, p1.D + u'_' + p2.dmy(), length, digitCode);
        if (sameYear)
            return result(u"с "_s + d1.toString(u"dd.MM"_s) + u" по "_s + d2.toString(u"dd.MM"_s)
                    + u' ' + year,
                p1.MM + p2.MM + p1.YY, p1.D + p1.M + u'_' + p2.dmy(), length, digitCode);
        return result(
            u"с "_s + d1.toString(u"dd.MM.yyyy"_s) + u" по "_s + d2.toString(u"dd.MM.yyyy"_s),
            p1.MM + p1.YY + p2.MM + p2.YY, p1.dmy() + p2.dmy(), length, digitCode);
    }
    // Reached when d1 is later than d2: the words carry an error mark, while the code is built as
    // for a range across years.
    return result(u"с "_s + oneDateWords(d1) + u" по "_s + oneDateWords(d2) + u" (ОШИБКА !!!)"_s,
        p1.MM + p1.YY + p2.MM + p2.YY, p1.dmy() + p2.dmy(), length, digitCode);
}

QString DTOCday(const Args &args)
{
    std::vector<QDate> dates;
    int length = 0;
    bool digitCode = false;
    for (int i = 0; i < args.size() && i < 3; ++i) {
        const Value &a = args[i];
        // Only a text in first place is read as dates. Blank parts between commas are dropped, so
        // a leading comma leaves just the date after it. A wholly blank text counts as one empty
        // date, not as a missing one.
        if (a.isText() && i == 0) {
            QStringList parts;
            for (const QString &part : a.toString().split(u',')) {
                if (!isBlankText(part))
                    parts << part;
            }
            if (parts.isEmpty())
                dates.emplace_back();
            for (const QString &part : parts)
                dates.push_back(MGTOD(part));
        } else if (a.isText()) {
            // A text in a later place only switches the kind of code; its content is not looked
            // at.
            digitCode = true;
        } else if (a.isDate()) {
            dates.push_back(a.toDate());
        } else if (a.isNumeric()) {
            length = wholeNumberInt(a.toDouble());
        }
    }
    if (dates.empty())
        return {};
    if (dates.size() == 1)
        return DTOCday(dates[0], length, digitCode);
    return DTOCday(dates[0], dates[1], length, digitCode);
}

} // namespace core
