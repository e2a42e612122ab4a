/*
 * Turns dates, months and periods into query conditions and Russian text, and builds or tests
 * dates from loose input. The Args overloads sort out a raw call by its number of arguments and
 * pass it to the typed versions. DTOCsql with a field name builds on the single-value DTOCsql,
 * while the month texts rest on monthOf for the number and monthName for the declined name.
 * Missing or unusable input mostly gives an empty result or 0; a few cases also report through
 * fail.
 */
#include "core/dates.h"

#include "core/clock.h"
#include "core/error.h"
#include "core/literal.h"
#include "core/numtext.h"
#include "core/strings.h"

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace core {

namespace {

const QString kMonths[] = {u"Январь"_s, u"Февраль"_s, u"Март"_s, u"Апрель"_s, u"Май"_s, u"Июнь"_s,
    u"Июль"_s, u"Август"_s, u"Сентябрь"_s, u"Октябрь"_s, u"Ноябрь"_s, u"Декабрь"_s};
const QString kWeekdays[] = {u"Воскресенье"_s, u"Понедельник"_s, u"Вторник"_s, u"Среда"_s,
    u"Четверг"_s, u"Пятница"_s, u"Суббота"_s};

QString ctod(const QDate &d) { return u"CTOD('"_s + d.toString(u"dd.MM.yyyy"_s) + u"')"_s; }

// Anything but a number counts as case 1, for which monthName leaves the name unchanged.
int caseOf(const Value &v) { return v.isNumeric() ? wholeNumberInt(v.toDouble()) : 1; }

bool given(const Value &v) { return !v.isNull() && !v.isEmpty(); }

// A number or a number text; nothing for anything else.
std::optional<double> numberOf(const Value &v)
{
    if (v.isNumeric())
        return v.toDouble();
    if (v.isText() && IsSTRdig(v.toString()))
        return v.toString().trimmed().toDouble();
    return std::nullopt;
}

// Month and name text of a date or of a month number; 0 when there is none.
int monthOf(const Value &v)
{
    if (v.isDate() || v.isDateTime())
        return v.isEmpty() ? 0 : v.toDate().month();
    if (v.isNumeric()) {
        const qint64 m = v.toInt();
        return m >= 1 && m <= 12 ? int(m) : 0;
    }
    return 0;
}

// Texts agree when a begins with b, case ignored: "Иванов" and "иван" are one bound, but not the
// other way round. Dates are compared without their time, and mixed kinds never agree.
bool sameBound(const Value &a, const Value &b)
{
    if (a.isText() && b.isText())
        return a.toString().startsWith(b.toString(), Qt::CaseInsensitive);
    if ((a.isDate() || a.isDateTime()) && (b.isDate() || b.isDateTime()))
        return a.toDate() == b.toDate();
    if (a.isNumeric() && b.isNumeric())
        return a.toDouble() == b.toDouble();
    return false;
}

} // namespace

// A null result means that no condition can be formed, and the versions with a field pass it on.
// Logical values use this too: true gives null, false an empty text.
Value DTOCsql(const Value &value)
{
    switch (value.kind()) {
    case Value::Kind::Null:
        return {};
    case Value::Kind::Text:
        return value.isEmpty() ? QString() : VALTOTIPs(value.toString());
    case Value::Kind::Number: {
        if (value.isEmpty())
            return QString();
        const double n = value.toDouble();
        // Below 9.0e15 a double holds whole numbers exactly and the cast cannot overflow, so 5.0
        // is written as "5".
        if (n == std::trunc(n) && std::fabs(n) < 9.0e15)
            return QString::number(qint64(n));
        return ALLTSTR(value);
    }
    case Value::Kind::Logical:
        return value.toBool() ? Value() : Value(QString());
    case Value::Kind::Date:
    case Value::Kind::DateTime:
        return value.isEmpty() ? QString() : ctod(value.toDate());
    default:
        return {};
    }
}

Value DTOCsql(const QString &field, const Value &a)
{
    if (a.isNull())
        return {};
    // The text can be null although a is not, as with a logical true; that also means no
    // condition. Otherwise field N and value 5 give "N=5".
    const Value la = DTOCsql(a);
    if (la.isNull())
        return {};
    if (a.isEmpty())
        return u"EMPTY("_s + field + u')';
    return field + u'=' + la.toString();
}

Value DTOCsql(const QString &field, const Value &a, const Value &b)
{
    if (a.isNull())
        return {};
    const Value la = DTOCsql(a);
    const Value lb = DTOCsql(b);
    if (la.isNull() || lb.isNull())
        return {};
    const bool aEmpty = a.isEmpty();
    const bool bEmpty = b.isEmpty();
    // Equality is tested before the open ranges, and this order shows: every text begins with a
    // zero-length one, so a text with such an upper bound gives "=" and not ">=".
    if (!aEmpty && sameBound(a, b))
        return field + u'=' + la.toString();
    if (!aEmpty && bEmpty)
        return field + u">="_s + la.toString();
    if (aEmpty && !bEmpty)
        return field + u"<="_s + lb.toString();
    if (aEmpty)
        return u"EMPTY("_s + field + u')';
    // Both bounds are filled and differ. For field D and February 2024 this gives
    // D>=CTOD('01.02.2024') AND D<=CTOD('29.02.2024').
    return field + u">="_s + la.toString() + u" AND "_s + field + u"<="_s + lb.toString();
}

Value DTOCsql(const Args &args)
{
    if (args.size() <= 1)
        return DTOCsql(args.value(0));
    const QString field = args[0].isText() ? args[0].toString() : toLiteral(args[0]);
    if (args.size() == 2)
        return DTOCsql(field, args[1]);
    return DTOCsql(field, args[1], args[2]);
}

QDate INTDATE() { return INTDATE(today()); }

QDate INTDATE(const QDate &date, int day)
{
    if (!date.isValid())
        return {};
    const QDate first(date.year(), date.month(), 1);
    // Only 31 asks for the end of the month; any other day gives the first. Stepping back from the
    // next month's first copes with every month length: 01.03.2024 less a day is 29.02.2024.
    return day == 31 ? first.addMonths(1).addDays(-1) : first;
}

QDate CEIDATE() { return CEIDATE(today()); }

QDate CEIDATE(const QDate &date)
{
    if (!date.isValid())
        return {};
    const QDate first(date.year(), date.month(), 1);
    // Days 1 to 14 go back to the first of their month, later ones on to the next: 15.12.2024
    // becomes 01.01.2025.
    return date.day() <= 14 ? first : first.addMonths(1);
}

QDate MGTOD(const QString &text)
{
    if (isBlankText(text))
        return {};
    // The text is tried as a plain date first, and only then as a date with time, whose time is
    // dropped.
    const QDate d = readDate(text);
    if (d.isValid())
        return d;
    return readDateTime(text).date();
}

// Builds the first day of the month, then moves it by the day. Year and day may be numbers or
// number texts, the month a number or the beginning of its name. An unusable month or year gives
// an invalid date, a missing day the first.
QDate MGTOD(const Value &month, const Value &year, const Value &day)
{
    const auto y = numberOf(year);
    // NaN and years beyond 9999 are no year (checked before any conversion).
    if (!y || !(*y >= 0 && *y < 10000))
        return {};
    int yr = int(std::trunc(*y));
    // Years from 100 to 1799 are refused; shorter ones and those from 1800 on go through
    // yearInCentury.
    if (yr >= 100 && yr < 1800)
        return {};
    yr = yearInCentury(yr);

    int m = 0;
    if (month.isNumeric()) {
        const double v = month.toDouble();
        // A fractional month such as 2.5 is refused, not rounded.
        if (v == std::trunc(v) && v >= 1 && v <= 12)
            m = int(v);
    } else if (month.isText()) {
        QString t = month.toString();
        while (t.startsWith(u' '))
            t.remove(0, 1);
        // Two letters are enough where they tell months apart; March, May, June and July need
        // three. No beginning is a prefix of another month's, so the order of the rows does not
        // affect the result.
        static const struct {
            int month;
            QStringList beginnings;
        } table[] = {
            {1, {u"ян"_s, u"JA"_s}},
            {2, {u"фе"_s, u"FE"_s}},
            {3, {u"мар"_s, u"MAR"_s}},
            {4, {u"ап"_s, u"AP"_s}},
            {5, {u"май"_s, u"мая"_s, u"MAY"_s}},
            {6, {u"июн"_s, u"JUN"_s}},
            {7, {u"июл"_s, u"JUL"_s}},
            {8, {u"ав"_s, u"AU"_s}},
            {9, {u"се"_s, u"SE"_s}},
            {10, {u"ок"_s, u"OK"_s}},
            {11, {u"но"_s, u"NO"_s}},
            {12, {u"де"_s, u"DE"_s}},
        };
        for (const auto &row : table) {
            for (const QString &b : row.beginnings) {
                if (m == 0 && t.startsWith(b, Qt::CaseInsensitive))
                    m = row.month;
            }
            if (m)
                break;
        }
    }
    if (m == 0)
        return {};
    QDate result(yr, m, 1);
    if (const auto d = numberOf(day)) {
        // No offset leads out of the calendar's ten thousand years.
        if (!(std::fabs(*d) <= 3652059))
            return {};
        const qint64 offset = qint64(std::trunc(*d));
        // Day 0 and day 1 both mean the first. Other days are counted from there and may leave the
        // month: day 31 of February 2024 is 01.02.2024 plus 30 days, 02.03.2024.
        if (offset != 0 && offset != 1)
            result = result.addDays(offset - 1);
    }
    return result;
}

Value MGTOD(const Args &args)
{
    if (args.size() == 0)
        return Value::emptyDate();
    if (args.size() == 1) {
        const Value &v = args[0];
        if (v.isDate() || v.isDateTime())
            return Value(Date {v.toDate()});
        return Value(Date {MGTOD(v.isText() ? v.toString() : QString())});
    }
    return Value(Date {MGTOD(args[0], args[1], args.size() > 2 ? args[2] : Value())});
}

QString DTOC8(const QDate &date)
{
    // An invalid date still fills eight places, so the width stays the same.
    return date.isValid() ? date.toString(u"dd.MM.yy"_s) : QString(8, u' ');
}

QString DTOCM6(const QDate &date)
{
    if (!date.isValid())
        return QString(6, u' ');
    // Three letters, a hyphen and two digits make the six places, as in "Янв-24".
    return kMonths[date.month() - 1].left(3) + u'-' + date.toString(u"yy"_s);
}

QString monthName(int month, int grammaticalCase)
{
    if (month < 1 || month > 12)
        return {};
    QString name = kMonths[month - 1];
    const QChar last = name.back();
    // Both tables are indexed by the case number; the unused places are empty. Names ending in "ь"
    // or "й" lose that letter. The hard endings start with "т" because it is chopped off too:
    // "Март" in case 5 becomes "Мартом", "Май" in case 2 becomes "Мая".
    static const QString softEnd[] = {
        QString(), QString(), u"я"_s, u"ю"_s, QString(), u"ем"_s, u"е"_s};
    static const QString hardEnd[] = {
        QString(), QString(), u"та"_s, u"ту"_s, QString(), u"том"_s, u"те"_s};
    // Cases 1 and 4 keep the basic form, and so does any number outside the tables, which must not
    // reach the indexing below.
    if (grammaticalCase != 2 && grammaticalCase != 3 && grammaticalCase != 5
        && grammaticalCase != 6)
        return name;
    if (last == u'ь' || last == u'й') {
        name.chop(1);
        return name + softEnd[grammaticalCase];
    }
    if (last == u'т') {
        name.chop(1);
        return name + hardEnd[grammaticalCase];
    }
    return name;
}

QString DTOCD(const Value &dateOrWeekday, const Value &)
{
    if (dateOrWeekday.isDate() || dateOrWeekday.isDateTime()) {
        if (dateOrWeekday.isEmpty())
            return {};
        // Qt counts Monday as 1 and Sunday as 7, while the table starts with Sunday; the remainder
        // moves 7 to 0. Plain numbers below follow the table instead, so 1 is Sunday.
        return kWeekdays[dateOrWeekday.toDate().dayOfWeek() % 7];
    }
    if (dateOrWeekday.isNumeric()) {
        const qint64 n = dateOrWeekday.toInt();
        return n >= 1 && n <= 7 ? kWeekdays[n - 1] : QString();
    }
    return {};
}

QString DTOCM(const Value &dateOrMonth, const Value &grammaticalCase)
{
    return monthName(monthOf(dateOrMonth), caseOf(grammaticalCase));
}

QString DTOCMG(const Value &dateOrMonth, const Value &grammaticalCase, const Value &noYear)
{
    const int m = monthOf(dateOrMonth);
    if (m == 0)
        return {};
    const QString name = monthName(m, caseOf(grammaticalCase));
    // A filled noYear ends the work here, so a bare month number is accepted only on this path;
    // without it there is no year to print, and the call fails.
    if (given(noYear))
        return name;
    if (!dateOrMonth.isDate() && !dateOrMonth.isDateTime()) {
        fail(u"Неверное значение, тип или количество аргументов функции"_s);
        return {};
    }
    return name + u' ' + QString::number(dateOrMonth.toDate().year());
}

QString DTOCDMG(const Value &date, const Value &grammaticalCase, const Value &noYear)
{
    // Without a filled date there is no day to print, so the month text is returned alone. All
    // results are in lower case, as in "05 марта 2024".
    if (!(date.isDate() || date.isDateTime()) || date.isEmpty())
        return DTOCMG(date, grammaticalCase, noYear).toLower();
    return (date.toDate().toString(u"dd"_s) + u' ' + DTOCMG(date, grammaticalCase, noYear))
        .toLower();
}

QString DTOCDMG1(const Value &date, const Value &grammaticalCase, const Value &noYear)
{
    const QString month = DTOCMG(date, grammaticalCase, noYear);
    // The first of a month is written without its day, so 01.03.2024 in case 2 reads "Марта 2024"
    // and the next day "02 Марта 2024". Unlike DTOCDMG, the capital letter stays.
    if (!(date.isDate() || date.isDateTime()) || date.isEmpty() || date.toDate().day() == 1)
        return month;
    return date.toDate().toString(u"dd"_s) + u' ' + month;
}

QString MGTOCMG(const Value &month, const Value &year, const Value &grammaticalCase)
{
    const QDate d = MGTOD(month, year);
    if (!d.isValid())
        return {};
    return DTOCMG(Value(d), grammaticalCase);
}

int SUBMES(const QDate &date1, const QDate &date2, const Value &whole)
{
    if (!date1.isValid() || !date2.isValid()) {
        fail(u"SUBMES: Пустая дата ... "_s);
        return 0;
    }
    // Counts calendar months from date2 to date1, negative when date1 is earlier. The sum is
    // 64-bit because the years of a QDate can carry it beyond int.
    qint64 months = 12 * (qint64(date1.year()) - date2.year()) + date1.month() - date2.month();
    // With whole filled, an anniversary month not yet completed is taken off: from 15.03.2024 to
    // 10.03.2025 the count is 11, not 12. Days matter only for the same month in a later year.
    if (given(whole) && date1.year() > date2.year() && date1.month() == date2.month()
        && date1.day() < date2.day())
        --months;
    if (months < std::numeric_limits<int>::min() || months > std::numeric_limits<int>::max()) {
        fail(u"SUBMES: Неверная дата ... "_s);
        return 0;
    }
    return int(months);
}

namespace {

bool isFirst(const QDate &d) { return d.isValid() && d.day() == 1; }

bool isLast(const QDate &d) { return d.isValid() && d.day() == d.daysInMonth(); }

} // namespace

int IsLimDate(const QDate &date)
{
    if (!date.isValid())
        return 0;
    if (isFirst(date))
        return 1;
    return isLast(date) ? -1 : 0;
}

// The first day counts only in month1 and the last day only in month2, so the sign tells which end
// of the period was met.
int IsLimDate(const QDate &date, int month1, int month2)
{
    if (!date.isValid())
        return 0;
    if (isFirst(date) && date.month() == month1)
        return 1;
    if (isLast(date) && date.month() == month2)
        return -1;
    return 0;
}

// Adds a fixed year to the test; a date from another year gives 0 whatever its day.
int IsLimDate(const QDate &date, int month1, int month2, int year)
{
    if (!date.isValid() || date.year() != year)
        return 0;
    return IsLimDate(date, month1, month2);
}

int IsLimDate(const Args &args)
{
    const QDate d = args.value(0).toDate();
    switch (args.size()) {
    // Two arguments, or more than four, fall to the default and give 0.
    case 1:
        return IsLimDate(d);
    case 3:
        return IsLimDate(d, wholeNumberInt(args[1].toDouble()), wholeNumberInt(args[2].toDouble()));
    case 4:
        return IsLimDate(d, wholeNumberInt(args[1].toDouble()), wholeNumberInt(args[2].toDouble()),
            wholeNumberInt(args[3].toDouble()));
    default:
        return 0;
    }
}

bool IsLimDate2(const Args &args)
{
    // Two dates and at most eight pairs of months are looked at; arguments beyond the eighteenth
    // are ignored.
    const int n = std::min(args.size(), 18);
    if (n < 4)
        return false;
    const QDate d1 = args[0].toDate();
    const QDate d2 = args[1].toDate();
    if (!d1.isValid() || !d2.isValid() || d1.year() != d2.year())
        return false;
    int pairsEnd = n;
    // An odd number of arguments after the dates means that the last one is a year. It must equal
    // the year the dates share, and it is kept out of the pairs.
    if ((n - 2) % 2 == 1) {
        pairsEnd = n - 1;
        if (d1.year() != wholeNumberInt(args[n - 1].toDouble()))
            return false;
    }
    for (int i = 2; i + 1 < pairsEnd; i += 2) {
        // One pair that fits is enough. For 01.04.2024 and 30.06.2024 with months 1, 3, 4, 6 the
        // pair 1, 3 fails and 4, 6 succeeds.
        if (isFirst(d1) && d1.month() == wholeNumberInt(args[i].toDouble()) && isLast(d2)
            && d2.month() == wholeNumberInt(args[i + 1].toDouble()))
            return true;
    }
    return false;
}

} // namespace core
