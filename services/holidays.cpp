/*
 * Answers whether a date is a public holiday, a day off after one, or an Orthodox feast or fast.
 * Fixed days are looked up in tables, while movable ones are counted in days from Easter. Easter
 * is found in the Julian calendar from the year's remainders by 28 and 19 and then shifted to the
 * Gregorian date by the gap between the calendars. The Holidays object remembers the Easter of the
 * last year asked for, so a run of queries within one year computes it once.
 */
#include "services/holidays.h"

#include "core/error.h"

#include <array>

using namespace Qt::StringLiterals;

namespace services {

namespace {

struct MonthDay {
    int month;
    int day;
};

constexpr std::array<MonthDay, 8> kPublicHolidays {
    {{1, 1}, {1, 7}, {2, 23}, {3, 8}, {5, 1}, {5, 9}, {6, 12}, {11, 4}}};

struct FixedFeast {
    int month;
    int day;
    const char16_t *text;
};

// The dates are Gregorian and already include the 13 days between the calendars, as with 7 January
// for 25 December. They are compared as they stand, whatever the year.
constexpr std::array<FixedFeast, 9> kGreatFeasts {{
    {9, 21, u"Рождество Пресвятой Богородицы"},
    {12, 4, u"Введение во храм Пресвятой Богородицы"},
    {1, 7, u"Рождество Христово"},
    {1, 19, u"Богоявление, или Крещение Господне"},
    {2, 15, u"Сретение Господне"},
    {4, 7, u"Благовещение Пресвятой Богородицы"},
    {8, 19, u"Преображение Господне"},
    {8, 28, u"Успение Пресвятой Богородицы"},
    {9, 27, u"Воздвижение Креста Господня"},
}};

constexpr std::array<FixedFeast, 11> kOtherFeasts {{
    {1, 14, u"Обрезание Господне (старый новый год)"},
    {10, 14, u"Покров Пресвятой Богородицы"},
    {11, 4, u"Казанской иконы Божьей Матери"},
    {7, 7, u"Рождество Иоанна Крестителя"},
    {9, 11, u"Усекновение главы Иоанна Крестителя"},
    {7, 12, u"святых первоверховных апостолов Петра и Павла"},
    {5, 21, u"святого апостола Иоанна Богослова"},
    {10, 9, u"святого апостола Иоанна Богослова"},
    {5, 22, u"святого чудотворца Николая"},
    {12, 19, u"святого чудотворца Николая"},
    {8, 2, u"Ильин день"},
}};

struct MovableFeast {
    int offset; // days from Easter
    const char16_t *text;
};

// Counting Easter itself as the first day, offset 39 is the fortieth day and 49 the fiftieth.
constexpr std::array<MovableFeast, 4> kMovableFeasts {{
    {-7, u"Вход Господень в Иерусалим (Вербное воскресенье)"},
    {0, u"Пасха"},
    {39, u"Вознесение Господне"},
    {49, u"День Святой Троицы (Пятидесятница)"},
}};

// The Easter table: rows chosen by the year modulo 28, entries of a Julian
// date and a run of positions in the lunar sequence.
constexpr std::array<std::array<int, 4>, 7> kRowYears {{{9, 15, 20, 26}, {4, 10, 21, 27},
    {5, 11, 16, 22}, {0, 6, 17, 23}, {1, 7, 12, 18}, {2, 13, 19, 24}, {3, 8, 14, 25}}};

struct EasterEntry {
    int month;
    int day;
    int first;
    int run;
};

// Each row splits the positions 1 to 19 into runs without gaps or overlaps, so exactly one entry
// fits any position. The dates within a row are a week apart. An edit has to keep both properties.
constexpr std::array<std::array<EasterEntry, 5>, 7> kEasterRows {{
    {{{3, 24, 1, 2}, {3, 31, 3, 5}, {4, 7, 8, 4}, {4, 14, 12, 5}, {4, 21, 17, 3}}},
    {{{3, 23, 1, 2}, {3, 30, 3, 4}, {4, 6, 7, 5}, {4, 13, 12, 4}, {4, 20, 16, 4}}},
    {{{3, 22, 1, 1}, {3, 29, 2, 4}, {4, 5, 6, 5}, {4, 12, 11, 4}, {4, 19, 15, 5}}},
    {{{3, 28, 1, 5}, {4, 4, 6, 4}, {4, 11, 10, 5}, {4, 18, 15, 4}, {4, 25, 19, 1}}},
    {{{3, 27, 1, 4}, {4, 3, 5, 5}, {4, 10, 10, 4}, {4, 17, 14, 4}, {4, 24, 18, 2}}},
    {{{3, 26, 1, 4}, {4, 2, 5, 4}, {4, 9, 9, 4}, {4, 16, 13, 5}, {4, 23, 18, 2}}},
    {{{3, 25, 1, 3}, {4, 1, 4, 4}, {4, 8, 8, 5}, {4, 15, 13, 4}, {4, 22, 17, 3}}},
}};

// Holds each remainder from 0 to 18 once; the place of the year's remainder, counted from 1, is
// the position looked up in the Easter rows.
constexpr std::array<int, 19> kLunarSequence {
    15, 4, 12, 1, 9, 17, 6, 14, 3, 11, 0, 8, 16, 5, 13, 2, 10, 18, 7};

// Y is the year shifted to begin in March, and S is the day count before the calendar's own
// constant and century terms are applied.
struct Ymd {
    qint64 Y;
    qint64 S;
};

Ymd julianParts(const QDate &date)
{
    const qint64 d = date.day(), m = date.month(), y = date.year();
    // January and February count as months 10 and 11 of the previous year, which puts the leap day
    // at the end of the year. The term (153 * M + 2) / 5 then gives the days before a month: 31
    // for April, where M is 1.
    const qint64 a = m <= 2 ? 1 : 0;
    const qint64 Y = y + 4800 - a;
    const qint64 M = m + 12 * a - 3;
    return {Y, d + (153 * M + 2) / 5 + 365 * Y + Y / 4};
}

bool startsWithCI(const QString &text, const QString &word)
{
    return text.startsWith(word, Qt::CaseInsensitive);
}

} // namespace

int календари(const QDate &date)
{
    if (!date.isValid())
        return 0;
    const Ymd p = julianParts(date);
    // The number of days the Julian calendar is behind. For April 2024 Y is 6824, so the result is
    // -38 + 68 - 17 = 13.
    return int(-38 + p.Y / 100 - p.Y / 400);
}

qint64 календари(const QDate &date, int mode)
{
    if (mode != 1 && mode != 2) {
        core::fail(u"Неверный вызов"_s);
        return 0;
    }
    if (!date.isValid())
        return 0;
    const Ymd p = julianParts(date);
    // Mode 1 reads the date as Gregorian and mode 2 as Julian, each giving a Julian day number.
    // For 1 January 2000 they give 2451545 and 2451558; the difference is the 13 days returned by
    // the form without a mode.
    if (mode == 1)
        return p.S - 32045 - p.Y / 100 + p.Y / 400;
    return p.S - 32083;
}

core::Value календари(const core::Args &args)
{
    const QDate date = args.value(0).toDate();
    if (args.size() < 2)
        return календари(date);
    const core::Value mode = args[1];
    if (!mode.isNumeric()) {
        core::fail(u"Неверный вызов"_s);
        return 0;
    }
    return double(календари(date, int(mode.toInt())));
}

// For 2024 the remainder by 28 is 8, which picks the last row, and the remainder by 19 is 10,
// which stands at position 17. The run 17 to 19 of that row gives 22 April in the Julian calendar,
// and 13 days more make 5 May.
QDate праздник_пасха(int year)
{
    if (year <= 0)
        return {};
    const int mod28 = year % 28;
    int row = -1;
    for (int r = 0; r < int(kRowYears.size()) && row < 0; ++r)
        for (int y : kRowYears[std::size_t(r)])
            if (y == mod28)
                row = r;
    if (row < 0)
        return {};
    const int mod19 = year % 19;
    int j = 0;
    for (int i = 0; i < int(kLunarSequence.size()); ++i)
        if (kLunarSequence[std::size_t(i)] == mod19)
            j = i + 1;
    for (const EasterEntry &e : kEasterRows[std::size_t(row)]) {
        if (j >= e.first && j <= e.first + e.run - 1) {
            // QDate is Gregorian, so this merely carries the Julian day and month as numbers until
            // the shift is added. The table holds March and April dates, which exist in every
            // year.
            const QDate julian(year, e.month, e.day);
            return julian.addDays(календари(julian));
        }
    }
    return {};
}

core::Value праздник_пасха(const core::Args &args)
{
    return core::Value(core::Date {праздник_пасха(int(args.value(0).toInt()))});
}

QDate Holidays::easter(int year)
{
    // The flag marks the first call, when m_year holds no real answer yet. A null result is
    // remembered too, so a year without an Easter is not computed again on each call.
    if (!m_cached || m_year != year) {
        m_cached = true;
        m_year = year;
        m_easter = праздник_пасха(year);
        ++m_computations;
    }
    return m_easter;
}

bool Holidays::isPublicHoliday(int day, int month) const
{
    for (const MonthDay &h : kPublicHolidays)
        if (h.month == month && h.day == day)
            return true;
    return false;
}

bool Holidays::isDayOffMonday(int day, int month, int year)
{
    if (year == 0)
        return false;
    const QDate date(year, month, day);
    if (!date.isValid() || date.dayOfWeek() != Qt::Monday)
        return false;
    // A Monday is off when the Saturday or Sunday before it was a public holiday: 9 March 2020
    // qualifies because 8 March was a Sunday. Subtracting through QDate also handles the turn of a
    // month or year.
    const QDate one = date.addDays(-1), two = date.addDays(-2);
    return isPublicHoliday(one.day(), one.month()) || isPublicHoliday(two.day(), two.month());
}

// The kind is matched by its beginning, ignoring case, and an unknown kind or an impossible date
// gives an empty text. The fixed feasts need no Easter, so they are handled before the branch that
// stops without one.
QString Holidays::feastText(int day, int month, int year, const QString &kind)
{
    const QDate e = easter(year);
    const QDate date(year, month, day);
    QString text;
    if (!date.isValid())
        return text;
    auto fixedRows = [&](const auto &rows) {
        for (const FixedFeast &f : rows)
            if (f.month == month && f.day == day)
                text += QString::fromUtf16(f.text);
    };
    const bool hasEaster = e.isValid();
    const QDate petersDay(year, 7, 12);
    if (startsWithCI(kind, u"Двунадесять"_s)) {
        fixedRows(kGreatFeasts);
        if (hasEaster)
            for (const MovableFeast &f : kMovableFeasts)
                if (e.addDays(f.offset) == date)
                    text += QString::fromUtf16(f.text);
    } else if (startsWithCI(kind, u"Другие"_s)) {
        fixedRows(kOtherFeasts);
    } else if (!hasEaster) {
        // the fast days move with Easter: nothing without it
    } else if (startsWithCI(kind, u"Пост"_s)) {
        // The first and last days of a fast are left out here because they have kinds of their
        // own. With Easter on 5 May 2024, Great Lent begins on 18 March, this range runs from 19
        // March to 3 May, and 4 May is reported as the last day.
        if (date >= e.addDays(-47) && date <= e.addDays(-2))
            text += u"Великий Пост"_s;
        // The start of this fast moves with Easter but its end is fixed, so its length varies: in
        // 2024 it begins on 1 July, and this range covers 2 to 11 July.
        if (date >= e.addDays(58) && date <= petersDay.addDays(-1))
            text += u"Петров пост"_s;
    } else if (startsWithCI(kind, u"Начало Поста"_s)) {
        if (date == e.addDays(-48))
            text += u"Великий Пост (7 недель)"_s;
        if (date == e.addDays(57))
            text += u"Петров пост (до 12 июля)"_s;
    } else if (startsWithCI(kind, u"Конец Поста"_s)) {
        if (date == e.addDays(-1))
            text += u"последний день Великого Поста"_s;
        if (date == petersDay)
            text += u"последний день Петрова поста"_s;
    }
    return text;
}

// The type of the result follows the kind: a text kind returns a text, possibly empty, while a
// number returns a logical value. Of the numbers, 0 asks for a public holiday and 1 for a Monday
// off; others give false.
core::Value Holidays::праздник(int day, int month, int year, const core::Value &kind)
{
    easter(year);
    if (kind.isText())
        return feastText(day, month, year, kind.toString());
    if (!kind.isNumeric())
        return false;
    const double k = kind.toDouble();
    if (k == 0)
        return isPublicHoliday(day, month);
    if (k == 1)
        return isDayOffMonday(day, month, year);
    return false;
}

core::Value Holidays::праздник(const core::Args &args)
{
    const int day = int(args.value(0).toInt());
    const int month = int(args.value(1).toInt());
    const int year = int(args.value(2).toInt());
    // With only a day and a month the kind stays 0, a question that can be answered without a
    // year.
    core::Value kind = 0;
    if (args.size() >= 4)
        kind = args[3];
    else if (args.size() == 3 && year != 0)
        kind = u"Ц"_s;
    return праздник(day, month, year, kind);
}

} // namespace services
