/*
 * Checks the calendar of public holidays, church feasts and fasts, and the day counts of the two
 * calendars. Nearly all tests are tables: a data function lists the arguments with the expected
 * answer, and the function of the same name makes one call for each row. The movable feasts all
 * hang on the Easter date, so that date is tested by itself first, and the last test makes sure it
 * is computed once for a year and then kept.
 */
#include "services/holidays.h"

#include "tests/support/testkit.h"

#include <QTest>

using namespace Qt::StringLiterals;
using core::Value;

class TestHolidays : public QObject
{
    Q_OBJECT

private slots:
    void easter_data();
    void easter();
    void publicAndDayOff_data();
    void publicAndDayOff();
    void feasts_data();
    void feasts();
    void calendars_data();
    void calendars();
    void wrongMode();
    void cacheSparesRecomputation();
};

void TestHolidays::easter_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<QDate>("date");
    QTest::newRow("1963") << 1963 << QDate(1963, 4, 14);
    QTest::newRow("1970") << 1970 << QDate(1970, 4, 26);
    QTest::newRow("2000") << 2000 << QDate(2000, 4, 30);
    QTest::newRow("2023") << 2023 << QDate(2023, 4, 16);
    QTest::newRow("2024") << 2024 << QDate(2024, 5, 5);
    QTest::newRow("2025") << 2025 << QDate(2025, 4, 20);
    QTest::newRow("2026") << 2026 << QDate(2026, 4, 12);
    QTest::newRow("2029 on Annunciation") << 2029 << QDate(2029, 4, 8);
    // The year tested is 2101, the first Easter after 1 March 2100, when the difference between
    // the calendars grows from 13 to 14 days.
    QTest::newRow("2100 thirteen to fourteen") << 2101 << QDate(2101, 4, 24);
    // Year 0 gives an invalid date, not an error.
    QTest::newRow("no year") << 0 << QDate();
}

void TestHolidays::easter()
{
    QFETCH(int, year);
    QFETCH(QDate, date);
    QCOMPARE(services::праздник_пасха(year), date);
    // An invalid date has no weekday, so the Sunday check covers real dates only.
    if (date.isValid())
        QCOMPARE(date.dayOfWeek(), int(Qt::Sunday));
}

// The arguments are day and month, then optionally year and kind. Kind 0 asks for a public
// holiday; kind 1 asks for a day off moved from a weekend.
void TestHolidays::publicAndDayOff_data()
{
    QTest::addColumn<core::Args>("args");
    QTest::addColumn<Value>("result");
    QTest::newRow("8 March") << core::Args {8, 3} << Value(true);
    QTest::newRow("8 March kind 0") << core::Args {8, 3, 0} << Value(true);
    QTest::newRow("4 November, year, 0") << core::Args {4, 11, 2024, 0} << Value(true);
    QTest::newRow("9 March") << core::Args {9, 3} << Value(false);
    // 8 March 2025 is a Saturday, so Monday the 10th is off. In 2024 it is a Friday, and Monday
    // the 11th stays a working day.
    QTest::newRow("Monday after Saturday 8 March") << core::Args {10, 3, 2025, 1} << Value(true);
    QTest::newRow("Monday after Sunday 12 June") << core::Args {13, 6, 2022, 1} << Value(true);
    QTest::newRow("Monday after Friday holiday") << core::Args {11, 3, 2024, 1} << Value(false);
    // Without a year the weekday is unknown, so no moved day can be found.
    QTest::newRow("day-off without year") << core::Args {10, 3, 0, 1} << Value(false);
    QTest::newRow("kind 2") << core::Args {8, 3, 2024, 2} << Value(false);
    // With three arguments the last one decides: 0 counts as the public holiday kind, while 2024
    // gives an empty text instead of a logical value.
    QTest::newRow("three arguments with a year") << core::Args {8, 3, 2024} << Value(u""_s);
    QTest::newRow("three arguments year 0") << core::Args {8, 3, 0} << Value(true);
}

void TestHolidays::publicAndDayOff()
{
    QFETCH(core::Args, args);
    QFETCH(Value, result);
    services::Holidays h;
    QCOMPARE(h.праздник(args), result);
}

// The kind is a word, matched without regard to case, and the answer is a text that is empty when
// nothing falls on the day.
void TestHolidays::feasts_data()
{
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("year");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("Annunciation") << 7 << 4 << 2024 << u"Двунадесять"_s
                                  << u"Благовещение Пресвятой Богородицы"_s;
    // Easter fell on 7 April in 1991, the same day as the fixed feast. Both names are returned,
    // joined without a separator.
    QTest::newRow("Annunciation on Easter")
        << 7 << 4 << 1991 << u"ДВУНАДЕСЯТЬ"_s << u"Благовещение Пресвятой БогородицыПасха"_s;
    QTest::newRow("Easter 2024") << 5 << 5 << 2024 << u"Двунадесять"_s << u"Пасха"_s;
    // Movable feasts are counted from Easter, here 5 May 2024: 7 days before it is 28 April, 39
    // days after it 13 June, and 49 days after it 23 June.
    QTest::newRow("Palm Sunday") << 28 << 4 << 2024 << u"Двунадесять"_s
                                 << u"Вход Господень в Иерусалим (Вербное воскресенье)"_s;
    QTest::newRow("Ascension") << 13 << 6 << 2024 << u"Двунадесять"_s << u"Вознесение Господне"_s;
    QTest::newRow("Trinity") << 23 << 6 << 2024 << u"Двунадесять"_s
                             << u"День Святой Троицы (Пятидесятница)"_s;
    QTest::newRow("Peter and Paul")
        << 12 << 7 << 2024 << u"Другие"_s << u"святых первоверховных апостолов Петра и Павла"_s;
    QTest::newRow("end of Peter's fast")
        << 12 << 7 << 2024 << u"Конец Поста"_s << u"последний день Петрова поста"_s;
    QTest::newRow("end of Great Lent")
        << 4 << 5 << 2024 << u"Конец Поста"_s << u"последний день Великого Поста"_s;
    // 48 days before Easter, a Monday.
    QTest::newRow("start of Great Lent")
        << 18 << 3 << 2024 << u"Начало Поста"_s << u"Великий Пост (7 недель)"_s;
    QTest::newRow("start of Peter's fast")
        << 1 << 7 << 2024 << u"Начало Поста"_s << u"Петров пост (до 12 июля)"_s;
    QTest::newRow("in Great Lent") << 19 << 3 << 2024 << u"Пост"_s << u"Великий Пост"_s;
    QTest::newRow("last day of Lent range") << 3 << 5 << 2024 << u"Пост"_s << u"Великий Пост"_s;
    QTest::newRow("in Peter's fast") << 11 << 7 << 2024 << u"Пост"_s << u"Петров пост"_s;
    // The same day answers the "Конец Поста" kind above, yet it is outside the range of the fast,
    // which ends on the 11th.
    QTest::newRow("Peter's day is not in the fast") << 12 << 7 << 2024 << u"Пост"_s << u""_s;
    // A date that does not exist gives an empty text and no error.
    QTest::newRow("31 February") << 31 << 2 << 2024 << u"Двунадесять"_s << u""_s;
    QTest::newRow("unknown kind") << 7 << 1 << 2024 << u"Ц"_s << u""_s;
    QTest::newRow("Nicholas twice a year")
        << 19 << 12 << 2024 << u"другие"_s << u"святого чудотворца Николая"_s;
}

void TestHolidays::feasts()
{
    QFETCH(int, day);
    QFETCH(int, month);
    QFETCH(int, year);
    QFETCH(QString, kind);
    QFETCH(QString, text);
    services::Holidays h;
    QCOMPARE(h.праздник({day, month, year, kind}), Value(text));
}

// Mode 0 gives the difference between the calendars in days, modes 1 and 2 a day number.
void TestHolidays::calendars_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("result");
    QTest::newRow("April 2024") << QDate(2024, 4, 17) << 0 << 13.0;
    // The Julian calendar has a 29 February in 1900 and the Gregorian has not, so the difference
    // grows by one between these two rows.
    QTest::newRow("28 February 1900") << QDate(1900, 2, 28) << 0 << 12.0;
    QTest::newRow("1 March 1900") << QDate(1900, 3, 1) << 0 << 13.0;
    QTest::newRow("1 March 2100") << QDate(2100, 3, 1) << 0 << 14.0;
    QTest::newRow("JDN 2000") << QDate(2000, 1, 1) << 1 << 2451545.0;
    // 13 more than the row above, the difference between the calendars in 2000.
    QTest::newRow("JDN Julian 2000") << QDate(2000, 1, 1) << 2 << 2451558.0;
}

void TestHolidays::calendars()
{
    QFETCH(QDate, date);
    QFETCH(int, mode);
    QFETCH(double, result);
    // Mode 0 is passed by leaving the argument out, so these rows also cover the default.
    const core::Args args = mode ? core::Args {Value(date), mode} : core::Args {Value(date)};
    QCOMPARE(services::календари(args), Value(result));
}

void TestHolidays::wrongMode()
{
    testkit::ScriptedErrors errors;
    services::календари({Value(QDate(2024, 1, 1)), 3});
    QCOMPARE(errors.messages(), QStringList {u"Неверный вызов"_s});
}

// All calls go to one object, since the count and the kept date belong to it. Thirty days of 2024
// need one computation and the first day of 2025 adds the second.
void TestHolidays::cacheSparesRecomputation()
{
    services::Holidays h;
    for (int d = 1; d <= 30; ++d)
        h.праздник({d, 4, 2024, u"Двунадесять"_s});
    QCOMPARE(h.easterComputations(), 1);
    h.праздник({1, 4, 2025, u"Двунадесять"_s});
    QCOMPARE(h.easterComputations(), 2);
}

// No widgets are used, so a main without a GUI application is enough.
QTEST_GUILESS_MAIN(TestHolidays)
#include "tst_holidays.moc"
