/*
 * Checks how core::DTOCday describes a date or a pair of dates: in Russian words, as a digit code,
 * or as a shorter base-32 code. The typed overloads are tested first, then the Args form, where
 * the number and types of the values select the result. Words such as "вчера" depend on the
 * current day, so init fixes the clock before each row and cleanup releases it. The _data slots
 * run before init, which is why they count from kToday and do not ask the clock.
 */
#include "core/clock.h"
#include "core/periods.h"
#include "tests/support/testkit.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTest>

using namespace Qt::StringLiterals;
using core::Args;
using core::Value;

namespace {

// Expected texts below are tied to this day: 18.12.2026, 24.12.2026 and codes such as KCQ. Moving
// it means rewriting them too.
const QDate kToday(2026, 12, 21);

// A text that does not parse gives an invalid QDate, which the tests also use for a missing date.
// A typo in a row would therefore test an open period and not report a bad date.
QDate d(const char16_t *text)
{
    return QDate::fromString(QString::fromUtf16(text), u"dd.MM.yyyy"_s);
}

} // namespace

class TestPeriods : public QObject
{
    Q_OBJECT

private slots:
    void init() { core::setFixedNow(QDateTime(kToday, QTime(10, 0))); }
    // An invalid date-time releases the fixed clock. Qt Test calls cleanup after a failed row as
    // well, so the fixed time does not leak.
    void cleanup() { core::setFixedNow(QDateTime()); }
    void periods_data();
    void periods();
    void cutCodes_data();
    void cutCodes();
    void oneDate_data();
    void oneDate();
    void callForms_data();
    void callForms();
    void hugeCodeLength_data();
    void hugeCodeLength();
};

// Words, digit code and base-32 code (uncut: length 20 shows them padded).
void TestPeriods::periods_data()
{
    QTest::addColumn<QDate>("d1");
    QTest::addColumn<QDate>("d2");
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("digits");
    QTest::addColumn<QString>("base32");

    // The digit code is month and year, 01 and 24. In base-32 one character stands for each
    // number, with letters from A = 10, and the year counts from 2000: 1 is January and O is 24.
    QTest::newRow("month") << d(u"01.01.2024") << d(u"31.01.2024") << u"месяц Январь 2024"_s
                           << u"0124"_s << u"1O"_s;
    QTest::newRow("quarter") << d(u"01.01.2024") << d(u"31.03.2024") << u"I квартал 2024"_s
                             << u"1Q24"_s << u"1QO"_s;
    QTest::newRow("fourth quarter")
        << d(u"01.10.2024") << d(u"31.12.2024") << u"IV квартал 2024"_s << u"4Q24"_s << u"4QO"_s;
    QTest::newRow("quarters 2-3") << d(u"01.04.2024") << d(u"30.09.2024")
                                  << u"II-III кв.(вкл) 2024"_s << u"2_3Q24"_s << u"2_3QO"_s;
    QTest::newRow("quarters 2-4") << d(u"01.04.2024") << d(u"31.12.2024")
                                  << u"II-IV кв.(вкл) 2024"_s << u"2_4Q24"_s << u"2_4QO"_s;
    // This is also quarters 3-4, but the half-year name wins. The whole year likewise wins over
    // quarters 1-4.
    QTest::newRow("half-year") << d(u"01.07.2024") << d(u"31.12.2024") << u"II полугодие 2024"_s
                               << u"2H24"_s << u"2HO"_s;
    QTest::newRow("first half-year")
        << d(u"01.01.2024") << d(u"30.06.2024") << u"I полугодие 2024"_s << u"1H24"_s << u"1HO"_s;
    QTest::newRow("year") << d(u"01.01.2024") << d(u"31.12.2024") << u"2024 год"_s << u"2024"_s
                          << u"YO"_s;
    // The first month is left out of the base-32 code: "_9O" is up to month 9 of 2024. The period
    // is also quarters 1-3, but the wording from the start of the year is expected.
    QTest::newRow("from the start of the year")
        << d(u"01.01.2024") << d(u"30.09.2024") << u"с нач.года по Сентябрь 2024 вкл"_s
        << u"010924"_s << u"_9O"_s;
    QTest::newRow("months") << d(u"01.02.2024") << d(u"30.04.2024")
                            << u"с Февраля по Апрель 2024 вкл (3 мес)"_s << u"020424"_s
                            << u"2_4O"_s;
    // The count is last month minus first month plus one, so 1 - 5 + 1 = -3, as 4 - 2 + 1 = 3 in
    // the row above. Whole months in reverse order get no error mark.
    QTest::newRow("months backwards")
        << d(u"01.05.2024") << d(u"31.01.2024") << u"с Мая по Январь 2024 вкл (-3 мес)"_s
        << u"050124"_s << u"5_1O"_s;
    // Twelve is added for the year crossed: 2 - 11 + 1 + 12 = 4. Both codes now carry two years.
    QTest::newRow("months across years")
        << d(u"01.11.2023") << d(u"29.02.2024") << u"Ноя-23 - Фев-24 вкл (4 мес)"_s << u"11230224"_s
        << u"BN_2O"_s;
    QTest::newRow("one day") << d(u"05.01.2024") << d(u"05.01.2024") << u"за 05.01.2024"_s
                             << u"050124"_s << u"51O"_s;
    // The digit code keeps only the months and the year, 01, 01 and 24, so different days of
    // January share it. The base-32 code keeps the days: 5, then K for 20.
    QTest::newRow("days of a month") << d(u"05.01.2024") << d(u"20.01.2024")
                                     << u"с 5 по 20 Января 2024"_s << u"010124"_s << u"5_K1O"_s;
    QTest::newRow("other days, same digit code")
        << d(u"10.01.2024") << d(u"25.01.2024") << u"с 10 по 25 Января 2024"_s << u"010124"_s
        << u"A_P1O"_s;
    QTest::newRow("days of a year") << d(u"05.01.2024") << d(u"20.03.2024")
                                    << u"с 05.01 по 20.03 2024"_s << u"010324"_s << u"51_K3O"_s;
    // Day, month and year stand twice in one character each, 5 1 N and K 3 O, so no underscore is
    // needed between the dates.
    QTest::newRow("across years") << d(u"05.01.2023") << d(u"20.03.2024")
                                  << u"с 05.01.2023 по 20.03.2024"_s << u"01230324"_s
                                  << u"51NK3O"_s;
    QTest::newRow("reversed") << d(u"20.03.2024") << d(u"05.01.2024")
                              << u"с 20.03.2024 по 05.01.2024 (ОШИБКА !!!)"_s << u"03240124"_s
                              << u"K3O51O"_s;
    // The year character has 32 values, so 2032 comes round to 0.
    QTest::newRow("year char repeats")
        << d(u"01.01.2032") << d(u"31.01.2032") << u"месяц Январь 2032"_s << u"0132"_s << u"10"_s;
    QTest::newRow("no dates") << QDate() << QDate() << u"период не задан"_s << QString(20, u'0')
                              << QString(20, u'0');
    // An open start takes the codes of the end date. An open end, in the next row, is an error and
    // gives zeros.
    QTest::newRow("only the second")
        << QDate() << d(u"05.01.2024") << u"до 05.01.2024 включ"_s << u"050124"_s << u"51O"_s;
    QTest::newRow("only the first")
        << d(u"05.01.2024") << QDate() << u"с 05.01.2024 (ОШИБОЧНЫЙ ПЕРИОД)"_s << QString(20, u'0')
        << QString(20, u'0');
    QTest::newRow("yesterday twice")
        << kToday.addDays(-1) << kToday.addDays(-1) << u"за вчера"_s << u"201226"_s << u"KCQ"_s;
    // Within one month the day range wins over the relative words. The reversed pair below does
    // use them.
    QTest::newRow("yesterday to today")
        << kToday.addDays(-1) << kToday << u"с 20 по 21 Декабря 2026"_s << u"121226"_s
        << u"K_LCQ"_s;
    QTest::newRow("reversed words")
        << kToday << kToday.addDays(-2) << u"с сегодня по позавчера (ОШИБКА !!!)"_s << u"12261226"_s
        << u"LCQJCQ"_s;
}

void TestPeriods::periods()
{
    QFETCH(QDate, d1);
    QFETCH(QDate, d2);
    QFETCH(QString, words);
    QFETCH(QString, digits);
    QFETCH(QString, base32);
    QCOMPARE(core::DTOCday(d1, d2), words);
    // Length 20 is longer than the codes in the table, so they come back whole behind leading
    // zeros. Padding the expected text here keeps the rows short.
    QCOMPARE(core::DTOCday(d1, d2, 20, true), digits.rightJustified(20, u'0'));
    QCOMPARE(core::DTOCday(d1, d2, 20, false), base32.rightJustified(20, u'0'));
}

void TestPeriods::cutCodes_data()
{
    QTest::addColumn<QDate>("d1");
    QTest::addColumn<QDate>("d2");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("digitCode");
    QTest::addColumn<QString>("code");

    const QDate jan1 = d(u"01.01.2024");
    QTest::newRow("month base-32 length 6")
        << jan1 << d(u"31.01.2024") << 6 << false << u"00001O"_s;
    QTest::newRow("month digits length 2") << jan1 << d(u"31.01.2024") << 2 << true << u"01"_s;
    // A month code gives up its year digits first: 0124 becomes 014 (month 01 and the last digit
    // of 2024), then 01, then 1.
    QTest::newRow("month digits length 1") << jan1 << d(u"31.01.2024") << 1 << true << u"1"_s;
    QTest::newRow("month digits length 3") << jan1 << d(u"31.01.2024") << 3 << true << u"014"_s;
    QTest::newRow("month digits length 4") << jan1 << d(u"31.01.2024") << 4 << true << u"0124"_s;
    // The quarter code is shortened from the left, 1Q24 to Q24, unlike the month code above.
    QTest::newRow("quarter digits length 3") << jan1 << d(u"31.03.2024") << 3 << true << u"Q24"_s;
    QTest::newRow("zeros fill") << QDate() << QDate() << 5 << false << u"00000"_s;
}

void TestPeriods::cutCodes()
{
    QFETCH(QDate, d1);
    QFETCH(QDate, d2);
    QFETCH(int, length);
    QFETCH(bool, digitCode);
    QFETCH(QString, code);
    QCOMPARE(core::DTOCday(d1, d2, length, digitCode), code);
}

void TestPeriods::oneDate_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("words");

    // Words reach two days either way from the fixed day; at three days the plain date is
    // expected.
    QTest::newRow("+2") << 2 << u"послезавтра"_s;
    QTest::newRow("+1") << 1 << u"завтра"_s;
    QTest::newRow("0") << 0 << u"сегодня"_s;
    QTest::newRow("-1") << -1 << u"вчера"_s;
    QTest::newRow("-2") << -2 << u"позавчера"_s;
    QTest::newRow("-3") << -3 << u"18.12.2026"_s;
    QTest::newRow("+3") << 3 << u"24.12.2026"_s;
}

void TestPeriods::oneDate()
{
    QFETCH(int, offset);
    QFETCH(QString, words);
    QCOMPARE(core::DTOCday(kToday.addDays(offset)), words);
}

void TestPeriods::callForms_data()
{
    QTest::addColumn<Args>("args");
    QTest::addColumn<QString>("result");

    QTest::newRow("period text") << Args {u"01.01.2024,31.03.2024"_s} << u"I квартал 2024"_s;
    // One date in a text is worded as a single date, also with a comma before it. Only a blank
    // date template before the comma makes it an open period.
    QTest::newRow("period text one date") << Args {u"05.01.2024"_s} << u"05.01.2024"_s;
    QTest::newRow("comma and one date") << Args {u",05.01.2024"_s} << u"05.01.2024"_s;
    QTest::newRow("empty period text") << Args {QString()} << u"  .  .    "_s;
    QTest::newRow("blank first date")
        << Args {u"  .  .    ,31.01.2024"_s} << u"до 31.01.2024 включ"_s;
    QTest::newRow("two dates") << Args {d(u"01.01.2024"), d(u"31.12.2024")} << u"2024 год"_s;
    QTest::newRow("code length") << Args {d(u"01.01.2024"), d(u"31.12.2024"), 4} << u"00YO"_s;
    // A text argument selects the digit code, and it may stand before or after the length.
    QTest::newRow("digit code") << Args {d(u"01.01.2024"), u"x"_s, 6} << u"010124"_s;
    QTest::newRow("digit code third")
        << Args {u"05.01.2024,20.01.2024"_s, 6, u"d"_s} << u"010124"_s;
    QTest::newRow("one date code") << Args {d(u"15.01.2024"), 3} << u"F1O"_s;
    // A date-time is not taken as a date here and gives an empty text, the same as a call without
    // arguments.
    QTest::newRow("date-time alone") << Args {QDateTime(kToday, QTime(1, 0))} << QString();
    QTest::newRow("nothing") << Args {} << QString();
}

void TestPeriods::callForms()
{
    QFETCH(Args, args);
    QFETCH(QString, result);
    QCOMPARE(core::DTOCday(args), result);
}

// A code length far beyond any text is refused, not allocated.
void TestPeriods::hugeCodeLength_data()
{
    QTest::addColumn<Args>("args");
    QTest::addColumn<int>("errors");
    const Value jan1(d(u"01.01.2024"));
    // The lengths are doubles on purpose. 2147483647 still fits an int, 1e19 is beyond a signed
    // 64-bit integer, and converting 1e300 to an integer is undefined in C++, so the range must be
    // checked before the conversion.
    QTest::newRow("one date") << Args {jan1, 2e9} << 1;
    QTest::newRow("two dates") << Args {jan1, d(u"31.01.2024"), 1e300} << 1;
    QTest::newRow("both empty") << Args {u","_s, 2147483647.0} << 1;
    QTest::newRow("digit code") << Args {jan1, u"x"_s, 1e19} << 1;
    // A negative length is no error: it asks for words, as if no length were given.
    QTest::newRow("negative: words") << Args {jan1, -1e300} << 0;
}

void TestPeriods::hugeCodeLength()
{
    QFETCH(Args, args);
    QFETCH(int, errors);
    // Must exist before the call so that errors raised in it are collected and counted.
    testkit::ScriptedErrors raised;
    QElapsedTimer clock;
    clock.start();
    const QString r = core::DTOCday(args);
    // The time and size limits catch a huge string even where the allocation itself would succeed.
    QVERIFY(clock.elapsed() < 2000);
    QVERIFY(r.size() < 100);
    QCOMPARE(raised.count(), errors);
}

QTEST_GUILESS_MAIN(TestPeriods)
#include "tst_periods.moc"
