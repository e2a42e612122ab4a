/*
 * Checks the date functions of core: query literals and conditions, month bounds, building dates
 * from parts or text, Russian month and weekday names, and month arithmetic. Most checks come in
 * pairs: a slot ending in _data fills a table, and its partner fetches the columns by name, makes
 * the call and compares the result. All of them run against a clock that init fixes before each
 * row, so calls without a date have a known answer. Where an error report is expected, a
 * ScriptedErrors object is created before the call and then asked what it collected.
 */
#include "core/clock.h"
#include "core/dates.h"
#include "tests/support/testkit.h"

#include <QObject>
#include <QTest>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using core::Args;
using core::Value;

class TestDates : public QObject
{
    Q_OBJECT

private slots:
    // The fixed day decides two results in monthBounds: INTDATE() must give 01.12.2026, and
    // CEIDATE() must give 01.01.2027 because day 21 lies in the second half of the month. Changing
    // the day here means changing those.
    void init() { core::setFixedNow(QDateTime(QDate(2026, 12, 21), QTime(10, 0))); }
    void cleanup() { core::setFixedNow(QDateTime()); }
    void queryLiteral_data();
    void queryLiteral();
    void condition_data();
    void condition();
    void monthBounds();
    void makeDate_data();
    void makeDate();
    void readDateText_data();
    void readDateText();
    void shortTexts();
    void monthCases_data();
    void monthCases();
    void weekdays_data();
    void weekdays();
    void monthYear();
    void monthNumberNeedsDateForYear();
    void months_data();
    void months();
    void emptyDateInMonths();
    void monthBoundTests_data();
    void monthBoundTests();
    void monthSpans_data();
    void monthSpans();
};

void TestDates::queryLiteral_data()
{
    QTest::addColumn<Value>("value");
    QTest::addColumn<Value>("literal");

    QTest::newRow("null") << Value() << Value();
    // Zero, false, empty text and the empty date share one literal, the empty text, while null
    // stays null. A caller can thus tell an empty value from one that has no literal.
    QTest::newRow("zero") << Value(0) << Value(QString());
    QTest::newRow("false") << Value(false) << Value(QString());
    QTest::newRow("empty text") << Value(QString()) << Value(QString());
    QTest::newRow("empty date") << Value::emptyDate() << Value(QString());
    QTest::newRow("date") << Value(QDate(2024, 1, 15)) << Value(u"CTOD('15.01.2024')"_s);
    QTest::newRow("whole") << Value(12) << Value(u"12"_s);
    QTest::newRow("negative") << Value(-3) << Value(u"-3"_s);
    // A fraction is written with two decimals, so 12.5 becomes 12.50, while whole numbers get no
    // decimal point.
    QTest::newRow("fraction") << Value(12.5) << Value(u"12.50"_s);
    QTest::newRow("text") << Value(u"abc"_s) << Value(u"'abc'"_s);
    // Text holding an apostrophe is put in square brackets, since inside '...' the apostrophe
    // would end the literal early.
    QTest::newRow("apostrophe") << Value(u"it's"_s) << Value(u"[it's]"_s);
    // True and currency have no literal and give null, although false above counts as an empty
    // value.
    QTest::newRow("true") << Value(true) << Value();
    QTest::newRow("currency") << Value(core::Currency {10000}) << Value();
}

void TestDates::queryLiteral()
{
    QFETCH(Value, value);
    QFETCH(Value, literal);
    QCOMPARE(core::DTOCsql(value), literal);
}

void TestDates::condition_data()
{
    QTest::addColumn<Args>("args");
    QTest::addColumn<Value>("condition");

    const Value d(QDate(2024, 1, 15));
    const Value e = Value::emptyDate();
    const Value jan1(QDate(2024, 1, 1));
    const Value jan31(QDate(2024, 1, 31));
    // The arguments are the field name, the first bound and an optional second one. With a single
    // bound, or two equal ones, the condition is an equality.
    QTest::newRow("one date") << Args {u"Дата"_s, d} << Value(u"Дата=CTOD('15.01.2024')"_s);
    QTest::newRow("same dates") << Args {u"Дата"_s, d, d} << Value(u"Дата=CTOD('15.01.2024')"_s);
    QTest::newRow("empty") << Args {u"Дата"_s, e} << Value(u"EMPTY(Дата)"_s);
    QTest::newRow("both empty") << Args {u"Дата"_s, e, e} << Value(u"EMPTY(Дата)"_s);
    QTest::newRow("period") << Args {u"Дата"_s, jan1, jan31}
                            << Value(u"Дата>=CTOD('01.01.2024') AND Дата<=CTOD('31.01.2024')"_s);
    // An empty date on one side of a pair leaves that side open, so only the other comparison is
    // written. When both are empty, the row above expects EMPTY().
    QTest::newRow("from") << Args {u"Дата"_s, jan1, e} << Value(u"Дата>=CTOD('01.01.2024')"_s);
    QTest::newRow("up to") << Args {u"Дата"_s, e, jan31} << Value(u"Дата<=CTOD('31.01.2024')"_s);
    // The order of the bounds matters for text. With 'abc' first, the second bound 'ab' is a
    // prefix of it and counts as equal, which gives an equality with 'abc'. The next row swaps
    // them and gets a real range.
    QTest::newRow("text prefix is equal")
        << Args {u"Имя"_s, u"abc"_s, u"ab"_s} << Value(u"Имя='abc'"_s);
    QTest::newRow("text range") << Args {u"Имя"_s, u"ab"_s, u"abc"_s}
                                << Value(u"Имя>='ab' AND Имя<='abc'"_s);
    // The quotes inside the value must stay data: in brackets the whole of x' OR 'y is one literal
    // and cannot add a term to the condition.
    QTest::newRow("quoted safely") << Args {u"Имя"_s, u"x' OR 'y"_s} << Value(u"Имя=[x' OR 'y]"_s);
    QTest::newRow("number") << Args {u"Кол"_s, 5} << Value(u"Кол=5"_s);
    // A null first bound makes the whole result null, even with a valid second date, so a caller
    // never receives half a condition.
    QTest::newRow("null bound") << Args {u"Дата"_s, Value()} << Value();
    QTest::newRow("null bound with second") << Args {u"Дата"_s, Value(), d} << Value();
    QTest::newRow("unsupported type") << Args {u"Дата"_s, true} << Value();
}

void TestDates::condition()
{
    QFETCH(Args, args);
    QFETCH(Value, condition);
    QCOMPARE(core::DTOCsql(args), condition);
}

void TestDates::monthBounds()
{
    // Day 31 is cut to the length of the month: February 2024 is in a leap year, so the answer is
    // the 29th. Without a day the first of the month is returned.
    QCOMPARE(core::INTDATE(QDate(2024, 2, 15), 31), QDate(2024, 2, 29));
    QCOMPARE(core::INTDATE(QDate(2024, 2, 15)), QDate(2024, 2, 1));
    QCOMPARE(core::INTDATE(), QDate(2026, 12, 1));
    // An empty date passed in stays empty; it is not replaced by today as a left-out argument is.
    QCOMPARE(core::INTDATE(QDate()), QDate());
    // CEIDATE goes to the nearest start of a month, with the border at day 15: 14 March goes back
    // to 1 March, 15 March goes on to 1 April, and 20 December crosses into the next year.
    QCOMPARE(core::CEIDATE(QDate(2024, 3, 14)), QDate(2024, 3, 1));
    QCOMPARE(core::CEIDATE(QDate(2024, 3, 15)), QDate(2024, 4, 1));
    QCOMPARE(core::CEIDATE(QDate(2024, 12, 20)), QDate(2025, 1, 1));
    QCOMPARE(core::CEIDATE(), QDate(2027, 1, 1));
}

void TestDates::makeDate_data()
{
    QTest::addColumn<Value>("month");
    QTest::addColumn<Value>("year");
    QTest::addColumn<Value>("day");
    QTest::addColumn<QDate>("date");

    // A null day stands for the first of the month.
    QTest::newRow("Мар") << Value(u"Мар"_s) << Value(2024) << Value() << QDate(2024, 3, 1);
    QTest::newRow("March, year text")
        << Value(u"March"_s) << Value(u"24"_s) << Value() << QDate(2024, 3, 1);
    // The day is counted on from the first of the month and may leave it: 1 February 2024 plus 31
    // - 1 = 30 days is 2 March.
    QTest::newRow("day offset") << Value(2) << Value(2024) << Value(31) << QDate(2024, 3, 2);
    // The same sum works backwards: 1 March plus -1 - 1 = -2 days is 28 February, as 2024 has a
    // 29th. Day 0 in the next row is an exception and acts like a missing day.
    QTest::newRow("negative day") << Value(3) << Value(2024) << Value(-1) << QDate(2024, 2, 28);
    QTest::newRow("day 0") << Value(3) << Value(2024) << Value(0) << QDate(2024, 3, 1);
    // A month given as text must be a name; digits are refused there, though the year is accepted
    // as the text "24" above.
    QTest::newRow("digit text month") << Value(u"3"_s) << Value(2024) << Value() << QDate();
    // Years from 100 up to 1799 are not filled up to a century: 150 and 1799 give the empty date,
    // and 1800 is accepted as written.
    QTest::newRow("year 150") << Value(1) << Value(150) << Value() << QDate();
    QTest::newRow("year 1799") << Value(1) << Value(1799) << Value() << QDate();
    QTest::newRow("year 1800") << Value(1) << Value(1800) << Value() << QDate(1800, 1, 1);
    // Short years get their century from a border between 26 and 27: 26 becomes 2026 and 5 becomes
    // 2005, but 27 becomes 1927.
    QTest::newRow("year 26") << Value(1) << Value(26) << Value() << QDate(2026, 1, 1);
    QTest::newRow("year 27") << Value(1) << Value(27) << Value() << QDate(1927, 1, 1);
    QTest::newRow("year 5") << Value(1) << Value(5) << Value() << QDate(2005, 1, 1);
    QTest::newRow("negative year") << Value(1) << Value(-1) << Value() << QDate();
    QTest::newRow("month 13") << Value(13) << Value(2024) << Value() << QDate();
    // Month names are found regardless of case, leading blanks and grammatical form, so both май
    // and мая mean month 5. Text that matches no month, such as "Мы", gives the empty date.
    QTest::newRow("май with blanks")
        << Value(u"  май"_s) << Value(2024) << Value() << QDate(2024, 5, 1);
    QTest::newRow("мая") << Value(u"мая"_s) << Value(2024) << Value() << QDate(2024, 5, 1);
    QTest::newRow("JUNE") << Value(u"june"_s) << Value(2024) << Value() << QDate(2024, 6, 1);
    QTest::newRow("Июль") << Value(u"Июль"_s) << Value(2024) << Value() << QDate(2024, 7, 1);
    QTest::newRow("Декабря") << Value(u"Декабря"_s) << Value(2024) << Value() << QDate(2024, 12, 1);
    QTest::newRow("unknown name") << Value(u"Мы"_s) << Value(2024) << Value() << QDate();
    QTest::newRow("missing year") << Value(1) << Value() << Value() << QDate();
    // out of range: the empty date, never an overflow
    const double nan = std::nan("");
    // Converting NaN or an oversized double to an integer is undefined in C++, so the range has to
    // be tested on the double before any conversion. These rows try that for each of the three
    // arguments.
    QTest::newRow("NaN year") << Value(1) << Value(nan) << Value() << QDate();
    QTest::newRow("huge year") << Value(1) << Value(1e300) << Value() << QDate();
    QTest::newRow("year text huge") << Value(1) << Value(u"1e300"_s) << Value() << QDate();
    QTest::newRow("NaN month") << Value(nan) << Value(2024) << Value() << QDate();
    QTest::newRow("huge month") << Value(1e300) << Value(2024) << Value() << QDate();
    QTest::newRow("NaN day") << Value(1) << Value(2024) << Value(nan) << QDate();
    QTest::newRow("huge day") << Value(1) << Value(2024) << Value(1e300) << QDate();
    // -1e19 is below even the 64-bit integer range, which ends near -9.2e18, so a wider integer
    // type alone would not make this row pass.
    QTest::newRow("day below") << Value(1) << Value(2024) << Value(-1e19) << QDate();
    // The range test must not limit the day to the length of a month: 1 January 2024 plus 365 days
    // is 31 December of that leap year.
    QTest::newRow("far day, in range")
        << Value(1) << Value(2024) << Value(366) << QDate(2024, 12, 31);
}

void TestDates::makeDate()
{
    QFETCH(Value, month);
    QFETCH(Value, year);
    QFETCH(Value, day);
    QFETCH(QDate, date);
    QCOMPARE(core::MGTOD(month, year, day), date);
}

void TestDates::readDateText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date");

    QTest::newRow("date") << u"15.01.2024"_s << QDate(2024, 1, 15);
    // A time after the date is ignored.
    QTest::newRow("date-time") << u"15.01.2024 10:30"_s << QDate(2024, 1, 15);
    QTest::newRow("two-digit year") << u"15.01.24"_s << QDate(2024, 1, 15);
    QTest::newRow("empty") << QString() << QDate();
    QTest::newRow("garbage") << u"abc"_s << QDate();
    // A day that does not exist is refused in text, whereas a numeric day in makeDate_data runs on
    // into the next month.
    QTest::newRow("invalid day") << u"30.02.2024"_s << QDate();
}

void TestDates::readDateText()
{
    QFETCH(QString, text);
    QFETCH(QDate, date);
    QCOMPARE(core::MGTOD(text), date);
    // The call form with a single text argument must agree with the typed overload, also for rows
    // where the date is empty; there it still returns a date value.
    QCOMPARE(core::MGTOD(Args {text}), Value(core::Date {date}));
}

void TestDates::shortTexts()
{
    QCOMPARE(core::DTOC8(QDate(2024, 1, 15)), u"15.01.24"_s);
    // An empty date yields blanks of the same width as a filled one, eight here and six for
    // DTOCM6, so columns in printed text stay aligned.
    QCOMPARE(core::DTOC8(QDate()), QString(8, u' '));
    QCOMPARE(core::DTOCM6(QDate(2024, 1, 15)), u"Янв-24"_s);
    QCOMPARE(core::DTOCM6(QDate(2023, 11, 30)), u"Ноя-23"_s);
    QCOMPARE(core::DTOCM6(QDate()), QString(6, u' '));
}

void TestDates::monthCases_data()
{
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("grammaticalCase");
    QTest::addColumn<QString>("name");

    // The case numbers follow the usual Russian order: 1 nominative, 2 genitive, 3 dative, 4
    // accusative, 5 instrumental, 6 prepositional. Names ending in ь, like Январь, lose that
    // letter before the ending is added.
    QTest::newRow("Январь 1") << 1 << 1 << u"Январь"_s;
    QTest::newRow("Январь 2") << 1 << 2 << u"Января"_s;
    QTest::newRow("Январь 3") << 1 << 3 << u"Январю"_s;
    QTest::newRow("Январь 4") << 1 << 4 << u"Январь"_s;
    QTest::newRow("Январь 5") << 1 << 5 << u"Январем"_s;
    QTest::newRow("Январь 6") << 1 << 6 << u"Январе"_s;
    // Май drops its й before the ending, while Март and Август below keep the whole word and only
    // add to it, so the three kinds of stem need separate rows.
    QTest::newRow("Май 2") << 5 << 2 << u"Мая"_s;
    QTest::newRow("Май 3") << 5 << 3 << u"Маю"_s;
    QTest::newRow("Май 5") << 5 << 5 << u"Маем"_s;
    QTest::newRow("Май 6") << 5 << 6 << u"Мае"_s;
    QTest::newRow("Март 2") << 3 << 2 << u"Марта"_s;
    QTest::newRow("Март 3") << 3 << 3 << u"Марту"_s;
    QTest::newRow("Март 5") << 3 << 5 << u"Мартом"_s;
    QTest::newRow("Март 6") << 3 << 6 << u"Марте"_s;
    QTest::newRow("Август 2") << 8 << 2 << u"Августа"_s;
    // A case number outside 1 to 6 falls back to the nominative.
    QTest::newRow("other case") << 8 << 9 << u"Август"_s;
}

void TestDates::monthCases()
{
    QFETCH(int, month);
    QFETCH(int, grammaticalCase);
    QFETCH(QString, name);
    QCOMPARE(core::DTOCM(Value(month), Value(grammaticalCase)), name);
    // The month may come as a number or inside a date, and both must give the same name. Day 10
    // exists in every month, so the date is valid for each row.
    QCOMPARE(core::DTOCM(Value(QDate(2024, month, 10)), Value(grammaticalCase)), name);
}

void TestDates::weekdays_data()
{
    QTest::addColumn<Value>("value");
    QTest::addColumn<QString>("name");

    // Numbers count from Sunday as 1 to Saturday as 7; anything outside gives an empty text.
    QTest::newRow("1 is Sunday") << Value(1) << u"Воскресенье"_s;
    QTest::newRow("7") << Value(7) << u"Суббота"_s;
    QTest::newRow("8") << Value(8) << QString();
    QTest::newRow("0") << Value(0) << QString();
    // QDate::dayOfWeek() counts Monday as 1 and Sunday as 7, so dates need converting to the
    // Sunday-first numbering. A Monday and the Sunday before it check both sides of that shift.
    QTest::newRow("a Monday") << Value(QDate(2024, 1, 15)) << u"Понедельник"_s;
    QTest::newRow("a Sunday") << Value(QDate(2024, 1, 14)) << u"Воскресенье"_s;
    QTest::newRow("empty date") << Value::emptyDate() << QString();
}

void TestDates::weekdays()
{
    QFETCH(Value, value);
    QFETCH(QString, name);
    QCOMPARE(core::DTOCD(value, Value(2)), name);
}

void TestDates::monthYear()
{
    const Value may(QDate(2024, 5, 10));
    const Value aug(QDate(2024, 8, 10));
    QCOMPARE(core::DTOCMG(may, Value(2)), u"Мая 2024"_s);
    // True as the third argument leaves out the year. That is also why the bare month number 5
    // works below: no year has to be found for it.
    QCOMPARE(core::DTOCMG(aug, Value(6), Value(true)), u"Августе"_s);
    QCOMPARE(core::DTOCMG(aug), u"Август 2024"_s);
    QCOMPARE(core::DTOCMG(Value(5), Value(2), Value(true)), u"Мая"_s);
    QCOMPARE(core::DTOCMG(Value::emptyDate()), QString());
    QCOMPARE(core::DTOCDMG(Value(QDate(2024, 1, 15)), Value(2)), u"15 января 2024"_s);
    // DTOCDMG writes the day with two digits and the month in lower case.
    QCOMPARE(core::DTOCDMG(Value(QDate(2024, 1, 1))), u"01 январь 2024"_s);
    QCOMPARE(core::DTOCDMG(Value(QDate(2024, 1, 5)), Value(2), Value(true)), u"05 января"_s);
    QCOMPARE(core::DTOCDMG1(Value(QDate(2024, 1, 15)), Value(2)), u"15 Января 2024"_s);
    // DTOCDMG1 writes the month with a capital and drops the day when it is the first of the
    // month, so 1 January becomes "Января 2024" while the 15th keeps its number.
    QCOMPARE(core::DTOCDMG1(Value(QDate(2024, 1, 1)), Value(2)), u"Января 2024"_s);
    QCOMPARE(core::MGTOCMG(Value(u"мар"_s), Value(2024), Value(6)), u"Марте 2024"_s);
}

void TestDates::monthNumberNeedsDateForYear()
{
    testkit::ScriptedErrors errors;
    // A bare month number carries no year, and the year is wanted here, so the call reports one
    // error and returns an empty text.
    QCOMPARE(core::DTOCMG(Value(5)), QString());
    QCOMPARE(errors.count(), 1);
}

void TestDates::months_data()
{
    QTest::addColumn<QDate>("date1");
    QTest::addColumn<QDate>("date2");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<int>("months");

    // Counted by calendar months, March 2024 to March 2025 is 12. Since day 10 comes before day
    // 15, the last month is not complete and the whole flag takes one off, giving 11.
    QTest::newRow("year not complete") << QDate(2025, 3, 10) << QDate(2024, 3, 15) << true << 11;
    // The correction is not made within one year: 15 March to 10 April counts as 1 although no
    // full month has passed.
    QTest::newRow("same year, no correction")
        << QDate(2024, 4, 10) << QDate(2024, 3, 15) << true << 1;
    QTest::newRow("without whole") << QDate(2025, 3, 10) << QDate(2024, 3, 15) << false << 12;
    // The result is the first date minus the second and may be negative: January minus May is -4,
    // whatever the days are.
    QTest::newRow("backwards") << QDate(2024, 1, 31) << QDate(2024, 5, 1) << false << -4;
}

void TestDates::months()
{
    QFETCH(QDate, date1);
    QFETCH(QDate, date2);
    QFETCH(bool, whole);
    QFETCH(int, months);
    QCOMPARE(core::SUBMES(date1, date2, Value(whole)), months);
}

void TestDates::emptyDateInMonths()
{
    testkit::ScriptedErrors errors;
    QCOMPARE(core::SUBMES(QDate(), QDate(2024, 1, 1)), 0);
    QCOMPARE(errors.messages(), QStringList {u"SUBMES: Пустая дата ... "_s});
    // Years so far apart that the months overflow: the routine's error.
    const QDate far(std::numeric_limits<int>::max() / 2, 1, 1);
    // The two years differ by 2147483646, which still fits an int, but twelve times that does not.
    const QDate early(-(std::numeric_limits<int>::max() / 2), 1, 1);
    // Both dates must be valid, or the calls below would run into the empty-date error instead of
    // the overflow.
    QVERIFY(far.isValid() && early.isValid());
    QCOMPARE(core::SUBMES(far, early), 0);
    QCOMPARE(core::SUBMES(early, far), 0);
    // messages() keeps growing, so mid(1) skips the empty-date message checked above and leaves
    // one message for each direction.
    QCOMPARE(errors.messages().mid(1), QStringList(2, u"SUBMES: Неверная дата ... "_s));
}

void TestDates::monthBoundTests_data()
{
    QTest::addColumn<Args>("args");
    QTest::addColumn<int>("result");

    // The result is 1 for the first day of month1, -1 for the last day of month2 and 0 for
    // everything else, with an optional year as fourth argument that must match too.
    QTest::newRow("last of month2") << Args {QDate(2024, 3, 31), 1, 3} << -1;
    QTest::newRow("first of month1") << Args {QDate(2024, 1, 1), 1, 3} << 1;
    QTest::newRow("inside") << Args {QDate(2024, 1, 15), 1, 3} << 0;
    QTest::newRow("other year") << Args {QDate(2024, 3, 31), 1, 3, 2023} << 0;
    QTest::newRow("same year") << Args {QDate(2024, 3, 31), 1, 3, 2024} << -1;
    // Being the first day of some month inside the span is not enough; it has to be month1.
    QTest::newRow("first, other month") << Args {QDate(2024, 2, 1), 1, 3} << 0;
    // With the date alone, its own month is tested, so 29 February 2024 is a last day and the 28th
    // is not.
    QTest::newRow("one argument first") << Args {QDate(2024, 2, 1)} << 1;
    QTest::newRow("one argument last") << Args {QDate(2024, 2, 29)} << -1;
    QTest::newRow("one argument inside") << Args {QDate(2024, 2, 28)} << 0;
    // Two arguments are not a valid form: the answer is 0 even though the date is the first day of
    // the month given.
    QTest::newRow("two arguments") << Args {QDate(2024, 2, 1), 2} << 0;
    QTest::newRow("empty date") << Args {Value::emptyDate()} << 0;
}

void TestDates::monthBoundTests()
{
    QFETCH(Args, args);
    QFETCH(int, result);
    QCOMPARE(core::IsLimDate(args), result);
}

void TestDates::monthSpans_data()
{
    QTest::addColumn<Args>("args");
    QTest::addColumn<bool>("result");

    const QDate a(2024, 4, 1);
    // After the two dates come pairs of months. One pair has to fit both ends: April to June fails
    // here, April to September fits. In "no pair" neither does.
    QTest::newRow("second pair") << Args {a, QDate(2024, 9, 30), 4, 6, 4, 9} << true;
    QTest::newRow("first pair") << Args {a, QDate(2024, 9, 30), 4, 9, 4, 12} << true;
    QTest::newRow("no pair") << Args {a, QDate(2024, 9, 30), 4, 6, 4, 12} << false;
    // Both dates must lie in the same year, even when their months fit the pair.
    QTest::newRow("different years") << Args {a, QDate(2025, 9, 30), 4, 9} << false;
    // A number left over after the full pairs is taken as the year and must match that of the
    // dates. In "too few" the lone 4 completes no pair, so the answer is false.
    QTest::newRow("year matches") << Args {a, QDate(2024, 9, 30), 4, 9, 2024} << true;
    QTest::newRow("year differs") << Args {a, QDate(2024, 9, 30), 4, 9, 2023} << false;
    QTest::newRow("too few") << Args {a, QDate(2024, 9, 30), 4} << false;
    QTest::newRow("not the last day") << Args {a, QDate(2024, 9, 29), 4, 9} << false;
}

void TestDates::monthSpans()
{
    QFETCH(Args, args);
    QFETCH(bool, result);
    QCOMPARE(core::IsLimDate2(args), result);
}

// The guiless main creates only a QCoreApplication, so no display is needed. The moc output has to
// be included below because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestDates)
#include "tst_dates.moc"
