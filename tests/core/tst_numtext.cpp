/*
 * Checks the core functions that turn numbers and other values into text: plain, shortened with a
 * unit, as a duration, grouped to a width, padded, or as digits of another base. Tables in the
 * _data slots feed the slot of the same name row by row; functions with optional arguments get
 * them as one Args list, whose length and types select the behaviour. Two tests without a table
 * expect an error report as well as a result, and collect the messages in a
 * testkit::ScriptedErrors object created before the call.
 */
#include "core/error.h"
#include "core/numtext.h"
#include "tests/support/testkit.h"

#include <QObject>
#include <QTest>

using namespace Qt::StringLiterals;
using core::Args;
using core::Value;

class TestNumText : public QObject
{
    Q_OBJECT

private slots:
    void alltstr_data();
    void alltstr();
    void alltstrRoundsDecimalValue_data();
    void alltstrRoundsDecimalValue();
    void alltstrx_data();
    void alltstrx();
    void suff_data();
    void suff();
    void seconds_data();
    void seconds();
    void badMicroCommand();
    void strn_data();
    void strn();
    void padl_data();
    void padl();
    void alpha_data();
    void alpha();
    void alphaWrongArgument();
};

// Without further arguments a whole number gets no decimals, and a fraction at least two and at
// most five. One extra number means decimals, two mean width and decimals. The result carries no
// padding, while text is returned with its own blanks.
void TestNumText::alltstr_data()
{
    QTest::addColumn<Args>("args");
    QTest::addColumn<QString>("text");

    QTest::newRow("whole") << Args {7} << u"7"_s;
    QTest::newRow("one decimal gets two") << Args {2.5} << u"2.50"_s;
    QTest::newRow("three decimals") << Args {0.125} << u"0.125"_s;
    QTest::newRow("rounded to five") << Args {3.1415926} << u"3.14159"_s;
    QTest::newRow("negative") << Args {-12.5} << u"-12.50"_s;
    QTest::newRow("rounds to whole") << Args {2.000001} << u"2"_s;
    QTest::newRow("12.345 stays") << Args {12.345} << u"12.345"_s;
    QTest::newRow("zero") << Args {0} << u"0"_s;
    QTest::newRow("wide whole") << Args {12345678901234.0} << u"12345678901234"_s;
    // The field is 15 characters here: ten digits and the point leave room for four decimals, not
    // five.
    QTest::newRow("wide fraction keeps the field")
        << Args {1234567890.123456} << u"1234567890.1235"_s;
    QTest::newRow("two decimals") << Args {2.5, 2} << u"2.50"_s;
    QTest::newRow("whole with decimals") << Args {5, 2} << u"5.00"_s;
    QTest::newRow("zero decimals rounds") << Args {1234.567, 0} << u"1235"_s;
    // Negative decimals round to the left of the point, so -2 rounds 1234 to hundreds.
    QTest::newRow("negative decimals") << Args {1234, -2} << u"1200"_s;
    QTest::newRow("width and decimals") << Args {3.14159, 6, 2} << u"3.14"_s;
    // When even the whole part does not fit, the field is filled with asterisks instead of showing
    // a cut number.
    QTest::newRow("too narrow") << Args {123456, 4, 0} << u"****"_s;
    // 1234.50 needs seven characters and 1234.5 six, so with a width of 5 the decimals go and the
    // value rounds to 1235.
    QTest::newRow("narrow drops decimals") << Args {1234.5, 5, 2} << u"1235"_s;
    QTest::newRow("currency") << Args {core::Currency {125000}} << u"12.50"_s;
    QTest::newRow("currency exact") << Args {core::Currency {29000}, 2} << u"2.90"_s;
    QTest::newRow("date") << Args {QDate(2024, 1, 15)} << u"{15.01.2024}"_s;
    QTest::newRow("text unchanged") << Args {u" ab "_s} << u" ab "_s;
    QTest::newRow("true") << Args {true} << u".T."_s;
    QTest::newRow("null") << Args {Value()} << u".NULL."_s;
}

void TestNumText::alltstr()
{
    QFETCH(Args, args);
    QFETCH(QString, text);
    QCOMPARE(core::ALLTSTR(args), text);
}

// Money: rounding works on the decimal value, not on the binary double.
void TestNumText::alltstrRoundsDecimalValue_data()
{
    QTest::addColumn<double>("number");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");

    // As a double this product lies just below 3.45, and 2.675 and 1.005 are stored slightly low
    // as well. Rounding the binary value would lose a cent.
    QTest::newRow("1.15*3") << 1.15 * 3 << 2 << u"3.45"_s;
    QTest::newRow("2.675 half up") << 2.675 << 2 << u"2.68"_s;
    QTest::newRow("1.005 half up") << 1.005 << 2 << u"1.01"_s;
    QTest::newRow("-2.675 away from zero") << -2.675 << 2 << u"-2.68"_s;
    QTest::newRow("0.1+0.2") << 0.1 + 0.2 << 2 << u"0.30"_s;
    QTest::newRow("9.995 carries") << 9.995 << 2 << u"10.00"_s;
    // A value that rounds to zero must not keep its minus sign.
    QTest::newRow("-0.001 is zero") << -0.001 << 2 << u"0.00"_s;
}

void TestNumText::alltstrRoundsDecimalValue()
{
    QFETCH(double, number);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QCOMPARE(core::ALLTSTR(number, decimals), text);
    // Both functions have to agree, so a change to the rounding of one must reach the other.
    QCOMPARE(core::fixedText(number, decimals), text);
}

// Empty values give an empty string instead of 0, .F. or {}. Null does not count as empty and is
// still written out.
void TestNumText::alltstrx_data()
{
    QTest::addColumn<Value>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("zero") << Value(0) << QString();
    QTest::newRow("empty text") << Value(QString()) << QString();
    QTest::newRow("false") << Value(false) << QString();
    QTest::newRow("empty date") << Value::emptyDate() << QString();
    QTest::newRow("number") << Value(2.5) << u"2.50"_s;
    QTest::newRow("null is not empty") << Value() << u".NULL."_s;
}

void TestNumText::alltstrx()
{
    QFETCH(Value, value);
    QFETCH(QString, text);
    QCOMPARE(core::ALLTSTRx(value), text);
}

// The second argument is the number of decimals, one if absent, and a true third argument divides
// by 1024 instead of 1000: 2048 gives 2. A whole result drops its decimals.
void TestNumText::suff_data()
{
    QTest::addColumn<Args>("args");
    QTest::addColumn<QString>("text");

    QTest::newRow("1500") << Args {1500} << u"1.5 к"_s;
    QTest::newRow("5000000") << Args {5000000} << u"5 М"_s;
    QTest::newRow("1234567") << Args {1234567} << u"1.2 М"_s;
    QTest::newRow("binary") << Args {2048, 0, true} << u"2 к"_s;
    // The blank before the unit stays even when no unit is used.
    QTest::newRow("below every unit") << Args {500} << u"500 "_s;
    // A unit is used before the value reaches it: 750 is written as 0.75 thousand, rounded to 0.8,
    // while 500 is left alone.
    QTest::newRow("0.75 of a unit") << Args {750} << u"0.8 к"_s;
    QTest::newRow("decimals") << Args {2345678, 2} << u"2.35 М"_s;
    QTest::newRow("giga") << Args {3.0e9} << u"3 Г"_s;
    QTest::newRow("tera") << Args {4.0e12} << u"4 Т"_s;
    QTest::newRow("not a number") << Args {u"x"_s} << u"0 "_s;
}

void TestNumText::suff()
{
    QFETCH(Args, args);
    QFETCH(QString, text);
    QCOMPARE(core::ALLTSTRsuff(args), text);
}

// Mode 3 writes the exact parts, mode 1 just the largest one, and mode 2 a rounded form for
// reading. 3725 seconds are 3600 + 2 * 60 + 5, so mode 3 gives all three parts and the other two
// modes only the hour.
void TestNumText::seconds_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<double>("mode");
    QTest::addColumn<QString>("text");

    const double day = 86400;
    QTest::newRow("7") << 7.0 << 2.0 << u"7с"_s;
    // Seconds alone go down to a multiple of five: 47 gives 45, and 59 gives 55, not a full
    // minute.
    QTest::newRow("47 by fives") << 47.0 << 2.0 << u"45с"_s;
    QTest::newRow("125") << 125.0 << 2.0 << u"2м 10с"_s;
    QTest::newRow("3725") << 3725.0 << 2.0 << u"1ч"_s;
    QTest::newRow("5h40m") << 20400.0 << 2.0 << u"6ч"_s;
    QTest::newRow("1 day 5 hours") << day + 5 * 3600 << 2.0 << u"1 сут. 5ч"_s;
    // 25 / 7 is about 3.6, shown as 4 weeks.
    QTest::newRow("25 days") << 25 * day << 2.0 << u"4 недели"_s;
    QTest::newRow("45 days") << 45 * day << 2.0 << u"1 месяц 14 сут."_s;
    QTest::newRow("400 days") << 400 * day << 2.0 << u"1 год 1 месяц"_s;
    QTest::newRow("exact") << 3725.0 << 3.0 << u"1ч 2м 5с"_s;
    QTest::newRow("first letter") << 3725.0 << 1.0 << u"1ч"_s;
    QTest::newRow("nothing") << 0.0 << 2.0 << QString();
    QTest::newRow("59 seconds cap") << 59.0 << 2.0 << u"55с"_s;
    QTest::newRow("10 days by twos") << 10 * day << 2.0 << u"10 сут."_s;
    QTest::newRow("one week") << 8 * day << 2.0 << u"8 сут."_s;
    QTest::newRow("five years") << 1830 * day << 2.0 << u"5 лет"_s;
    // A century counts as 36525 days, that is 100 years of 365.25 days. The unit words follow the
    // Russian plural forms.
    QTest::newRow("two centuries") << 2 * 36525 * day << 2.0 << u"2 века"_s;
}

void TestNumText::seconds()
{
    QFETCH(double, seconds);
    QFETCH(double, mode);
    QFETCH(QString, text);
    QCOMPARE(core::ALLTSTRseconds(seconds, mode), text);
}

void TestNumText::badMicroCommand()
{
    testkit::ScriptedErrors errors;
    // An unknown letter in the template is reported once and adds nothing to the text; the H
    // before it still gives its hour.
    QCOMPARE(core::durationByTemplate(3725, u"HQ"_s), u"1ч"_s);
    QCOMPARE(errors.messages(), QStringList {u"Неверная микрокоманда Q в HQ"_s});
}

// The second argument packs width and decimals into one number: 10.2 is a width of 10 with 2
// decimals. A negative one gives decimals without a width. The third is either a decimal sign,
// which also turns grouping off, or the number of decimals.
void TestNumText::strn_data()
{
    QTest::addColumn<Args>("args");
    QTest::addColumn<QString>("text");

    QTest::newRow("groups") << Args {1234567} << u"1 234 567"_s;
    QTest::newRow("width and decimals") << Args {1234.5, 10.2} << u"  1 234.50"_s;
    // With two decimals the grouped number needs 13 characters, so it is scaled to millions, and
    // 12.346 with its unit fills the 10 exactly.
    QTest::newRow("scaled") << Args {12345678, 10.2} << u"12.346 млн"_s;
    QTest::newRow("narrow") << Args {5, 4} << u"   5"_s;
    QTest::newRow("too narrow") << Args {1234567, 4} << u"****"_s;
    QTest::newRow("negative means decimals") << Args {3.14159, -2} << u"3.14"_s;
    QTest::newRow("comma, no separator") << Args {1234.5, 10.2, u","_s} << u"   1234,50"_s;
    QTest::newRow("second number decimals") << Args {1.5, 8, 3} << u"   1.500"_s;
    QTest::newRow("negative number") << Args {-1234, 8} << u"  -1 234"_s;
    QTest::newRow("scaled twice") << Args {1234567, 8} << u" 1.2 млн"_s;
    QTest::newRow("scaled to whole") << Args {1234567, 7} << u"  1 млн"_s;
    // With a blank before the unit the text would take seven characters; leaving the blank out
    // makes it fit into six.
    QTest::newRow("thousands, no room for a blank") << Args {123456, 6} << u"123тыс"_s;
}

void TestNumText::strn()
{
    QFETCH(Args, args);
    QFETCH(QString, text);
    QCOMPARE(core::STRN(args), text);
}

void TestNumText::padl_data()
{
    QTest::addColumn<Value>("value");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("pad");
    QTest::addColumn<QString>("text");

    QTest::newRow("zero pad") << Value(5) << 2 << u"0"_s << u"05"_s;
    QTest::newRow("too long stays") << Value(123) << 2 << u"0"_s << u"123"_s;
    QTest::newRow("blank pad") << Value(u"7"_s) << 3 << u" "_s << u"  7"_s;
}

void TestNumText::padl()
{
    QFETCH(Value, value);
    QFETCH(int, width);
    QFETCH(QString, pad);
    QFETCH(QString, text);
    // Only the first character of pad is used, so a row must not leave it empty. A text longer
    // than the width is returned uncut.
    QCOMPARE(core::iPADL(value, width, pad[0]), text);
}

// Numbers become base-32 digits and text is read back as a number. A numeric second argument is
// the width, a text one replaces the alphabet.
void TestNumText::alpha_data()
{
    QTest::addColumn<Args>("args");
    QTest::addColumn<Value>("result");

    QTest::newRow("15") << Args {15} << Value(u"F"_s);
    QTest::newRow("31") << Args {31} << Value(u"V"_s);
    // One digit holds 0 to 31, so higher digits are cut off: 32 leaves 0, and needs a width of 2
    // to show as 10.
    QTest::newRow("32 wraps") << Args {32} << Value(u"0"_s);
    QTest::newRow("width 2") << Args {32, 2} << Value(u"10"_s);
    // 1000 is 31 * 32 + 8, which gives V8, filled with 0 to three digits.
    QTest::newRow("width 3") << Args {1000, 3} << Value(u"0V8"_s);
    QTest::newRow("width 0") << Args {5, 0} << Value(QString());
    QTest::newRow("negative uses magnitude") << Args {-15.7} << Value(u"F"_s);
    // Small letters are accepted when reading: 1 * 32 + 31 = 63.
    QTest::newRow("text read back") << Args {u"1v"_s} << Value(63);
    QTest::newRow("blanks skipped") << Args {u" 1 0"_s} << Value(32);
    QTest::newRow("own alphabet") << Args {3, u"WXYZ$~"_s} << Value(u"Z"_s);
    // The base is the length of the alphabet, here six characters: X is 1 and W is 0, so XW is 1 *
    // 6 + 0 = 6.
    QTest::newRow("own alphabet read") << Args {u"XW"_s, u"WXYZ$~"_s} << Value(6);
}

void TestNumText::alpha()
{
    QFETCH(Args, args);
    QFETCH(Value, result);
    QCOMPARE(core::NomerToALPHA(args), result);
}

void TestNumText::alphaWrongArgument()
{
    testkit::ScriptedErrors errors;
    // A logical is neither a width nor an alphabet: the result is an empty text, and one message
    // names the second parameter.
    QCOMPARE(core::NomerToALPHA(Args {5, true}), Value(QString()));
    QCOMPARE(errors.messages(), QStringList {u"Неверный параметр 2"_s});
}

QTEST_GUILESS_MAIN(TestNumText)
#include "tst_numtext.moc"
