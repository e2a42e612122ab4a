/*
 * Checks how core::VAL2SUFF, VAL3STR and VAL2STR build Russian wording for numbers and rouble
 * amounts, and how VAL2LENTH and VAL2TOMSTR break text into lines of a given width. Qt Test calls
 * a _data slot to fill a table and then runs the slot of the same name once per row. The two are
 * tied only by column names and types, so a QFETCH must repeat what addColumn declared. The tables
 * build on each other: ending, group below one thousand, full amount, wrapped lines.
 */
#include "core/numwords.h"

#include <QObject>
#include <QTest>

using namespace Qt::StringLiterals;
using core::Value;

class TestNumWords : public QObject
{
    Q_OBJECT

private slots:
    void suffix_data();
    void suffix();
    void threeDigits_data();
    void threeDigits();
    void amount_data();
    void amount();
    void kopecksFromDecimalValue_data();
    void kopecksFromDecimalValue();
    void cut_data();
    void cut();
    void lines_data();
    void lines();
};

void TestNumWords::suffix_data()
{
    QTest::addColumn<double>("number");
    QTest::addColumn<QString>("ending");

    // The last two digits are looked at before the last one: 112 ends in 2, but its 12 makes it
    // "many", while 22 is "few". In the same way 11 is "many" although 21 and 101 take "one".
    QTest::newRow("1") << 1.0 << u"one"_s;
    QTest::newRow("21") << 21.0 << u"one"_s;
    QTest::newRow("22") << 22.0 << u"few"_s;
    QTest::newRow("4") << 4.0 << u"few"_s;
    QTest::newRow("5") << 5.0 << u"many"_s;
    QTest::newRow("0") << 0.0 << u"many"_s;
    QTest::newRow("11") << 11.0 << u"many"_s;
    QTest::newRow("12") << 12.0 << u"many"_s;
    QTest::newRow("20") << 20.0 << u"many"_s;
    QTest::newRow("112") << 112.0 << u"many"_s;
    QTest::newRow("101") << 101.0 << u"one"_s;
    // A number with a fraction gets no ending. QCOMPARE treats a null and an empty QString as
    // equal, so either passes.
    QTest::newRow("fraction") << 1.5 << QString();
}

void TestNumWords::suffix()
{
    QFETCH(double, number);
    QFETCH(QString, ending);
    // The three forms are marker words, so a failure names the branch that was taken.
    QCOMPARE(core::VAL2SUFF(number, u"one"_s, u"few"_s, u"many"_s), ending);
}

void TestNumWords::threeDigits_data()
{
    QTest::addColumn<double>("number");
    QTest::addColumn<bool>("masculine");
    QTest::addColumn<QString>("words");

    // The trailing blank is part of the result, so groups can be joined as they are; the full
    // amounts below end without one.
    QTest::newRow("2") << 2.0 << true << u"Два "_s;
    QTest::newRow("2 feminine") << 2.0 << false << u"Две "_s;
    QTest::newRow("1 feminine") << 1.0 << false << u"Одна "_s;
    QTest::newRow("11 feminine stays") << 11.0 << false << u"Одиннадцать "_s;
    QTest::newRow("12") << 12.0 << true << u"Двенадцать "_s;
    QTest::newRow("10") << 10.0 << true << u"Десять "_s;
    QTest::newRow("40") << 40.0 << true << u"Сорок "_s;
    QTest::newRow("999") << 999.0 << true << u"Девятьсот девяносто девять "_s;
    QTest::newRow("214") << 214.0 << true << u"Двести четырнадцать "_s;
    // Four digits do not fit this step, so the number comes back as plain digits, without the
    // trailing blank.
    QTest::newRow("1500 as digits") << 1500.0 << true << u"1500"_s;
    QTest::newRow("negative") << -5.0 << true << u"Минус пять "_s;
    // A whole part of zero gives no words at this level. The "Ноль" of a full amount is expected
    // from VAL2STR, see the rows for 0 in amount_data.
    QTest::newRow("zero") << 0.0 << true << QString();
    QTest::newRow("fraction below 1") << 0.7 << true << QString();
}

void TestNumWords::threeDigits()
{
    QFETCH(double, number);
    QFETCH(bool, masculine);
    QFETCH(QString, words);
    QCOMPARE(core::VAL3STR(number, masculine), words);
}

void TestNumWords::amount_data()
{
    QTest::addColumn<Value>("amount");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("words");

    // Mode 0 spells out roubles and kopecks, even zero kopecks. Mode 1 drops zero kopecks, and
    // mode 2 drops the rouble word with them, so 5 is just "Пять". Mode 3 writes the roubles as
    // digits with the words in brackets and the kopecks as two digits. Mode 4 gives digits and
    // words without a currency.
    QTest::newRow("123.45") << Value(123.45) << 0 << u"Сто двадцать три рубля сорок пять копеек"_s;
    // Gender goes by the noun that follows: feminine for the thousand ("Одна тысяча"), masculine
    // for the rouble ("один рубль").
    QTest::newRow("1001") << Value(1001) << 0 << u"Одна тысяча один рубль ноль копеек"_s;
    // The last group is 000 and adds no words, yet the rouble word must still follow, in its
    // "many" form.
    QTest::newRow("1000") << Value(1000) << 0 << u"Одна тысяча рублей ноль копеек"_s;
    QTest::newRow("2 000 000 mode 1") << Value(2000000) << 1 << u"Два миллиона рублей"_s;
    QTest::newRow("11") << Value(11) << 0 << u"Одиннадцать рублей ноль копеек"_s;
    QTest::newRow("0") << Value(0) << 0 << u"Ноль рублей ноль копеек"_s;
    QTest::newRow("-5") << Value(-5) << 0 << u"Минус пять рублей ноль копеек"_s;
    QTest::newRow("123.05") << Value(123.05) << 0 << u"Сто двадцать три рубля пять копеек"_s;
    QTest::newRow("mode 2 whole") << Value(5) << 2 << u"Пять"_s;
    QTest::newRow("mode 2 with kopecks") << Value(5.5) << 2 << u"Пять рублей пятьдесят копеек"_s;
    QTest::newRow("mode 1 with kopecks") << Value(1.01) << 1 << u"Один рубль одна копейка"_s;
    QTest::newRow("mode 3") << Value(123.45) << 3 << u"123 (Сто двадцать три) руб. 45 коп."_s;
    QTest::newRow("mode 3 leading zero")
        << Value(123.05) << 3 << u"123 (Сто двадцать три) руб. 05 коп."_s;
    QTest::newRow("mode 4") << Value(-123) << 4 << u"-123 (Минус сто двадцать три)"_s;
    QTest::newRow("mode 4 zero") << Value(0) << 4 << u"0 (Ноль)"_s;
    QTest::newRow("22 kopecks") << Value(2.22) << 0 << u"Два рубля двадцать две копейки"_s;
    // The groups are 3, 002, 001 and 004. Each picks the form of its own scale word, and the final
    // 4 picks "рубля".
    QTest::newRow("scales") << Value(3002001004.0) << 1
                            << u"Три миллиарда два миллиона одна тысяча четыре рубля"_s;
    QTest::newRow("trillion") << Value(1.0e12) << 1 << u"Один триллион рублей"_s;
    QTest::newRow("21 thousand") << Value(21000) << 1 << u"Двадцать одна тысяча рублей"_s;
    QTest::newRow("kopecks cut, not rounded")
        << Value(1.999) << 0 << u"Один рубль девяносто девять копеек"_s;
    // The raw integer counts ten-thousandths: 12345000 / 10000 = 1234.50.
    QTest::newRow("currency") << Value(core::Currency {12345000}) << 0
                              << u"Одна тысяча двести тридцать четыре рубля пятьдесят копеек"_s;
    // This amount would need a scale word above the trillion, so it falls back to bare digits
    // without a currency.
    QTest::newRow("too large") << Value(1.0e15) << 0 << u"1000000000000000"_s;
}

void TestNumWords::amount()
{
    QFETCH(Value, amount);
    QFETCH(int, mode);
    QFETCH(QString, words);
    QCOMPARE(core::VAL2STR(amount, mode), words);
}

// Kopecks come from the decimal value; binary floating point must not lose one.
void TestNumWords::kopecksFromDecimalValue_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("tail");

    // In binary, 0.29 * 100 is 28.999999999999996 and 1.15 * 3 is 3.4499999999999997, so plain
    // truncation would give 28 and 44 kopecks. The noise has to be removed before the cut, but
    // without rounding to kopecks, because 1.999 must still give 99.
    QTest::newRow("0.29") << 0.29 << u"руб. 29 коп."_s;
    QTest::newRow("1.15*3") << 1.15 * 3 << u"руб. 45 коп."_s;
    QTest::newRow("0.1+0.2") << 0.1 + 0.2 << u"руб. 30 коп."_s;
    QTest::newRow("4.35*100/100") << 4.35 * 100 / 100 << u"руб. 35 коп."_s;
    QTest::newRow("19.99") << 19.99 << u"руб. 99 коп."_s;
    QTest::newRow("-0.57") << -0.57 << u"руб. 57 коп."_s;
}

void TestNumWords::kopecksFromDecimalValue()
{
    QFETCH(double, amount);
    QFETCH(QString, tail);
    // Only the tail is compared, since the rouble words and the sign differ from row to row; the
    // message shows the whole text on failure.
    QVERIFY2(core::VAL2STR(amount, 3).endsWith(tail), qPrintable(core::VAL2STR(amount, 3)));
}

void TestNumWords::cut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("cut");

    // The result is how many characters go on the line, counting the blank at which it breaks; 0
    // means that no break fits within the width.
    QTest::newRow("first word too long") << u"abcdefghij klm"_s << 5 << 0;
    QTest::newRow("last blank within") << u"ab cd efgh "_s << 7 << 6;
    // The word ends exactly at 9 and a blank follows, so the full width is used. Looking for
    // blanks only within the width would break at 6.
    QTest::newRow("blank right after width") << u"ab cd efg "_s << 9 << 9;
    QTest::newRow("blank at width") << u"abcd efg "_s << 5 << 5;
}

void TestNumWords::cut()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(int, cut);
    QCOMPARE(core::VAL2LENTH(text, width), cut);
}

void TestNumWords::lines_data()
{
    QTest::addColumn<Value>("source");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("text");

    QTest::newRow("line 1") << Value(123.45) << 20 << 1 << u"Сто двадцать три"_s;
    QTest::newRow("line 2") << Value(123.45) << 20 << 2 << u"рубля сорок пять"_s;
    QTest::newRow("line 3") << Value(123.45) << 20 << 3 << u"копеек"_s;
    QTest::newRow("line 4") << Value(123.45) << 20 << 4 << QString();
    // With no break within the width the word is chopped at 5 characters, and the following line
    // is expected to be empty.
    QTest::newRow("long word line 1") << Value(u"abcdefghij klm"_s) << 5 << 1 << u"abcde"_s;
    QTest::newRow("long word line 2") << Value(u"abcdefghij klm"_s) << 5 << 2 << QString();
    QTest::newRow("leading blanks") << Value(u"   ab cd"_s) << 2 << 2 << u"cd"_s;
}

void TestNumWords::lines()
{
    QFETCH(Value, source);
    QFETCH(int, width);
    QFETCH(int, line);
    QFETCH(QString, text);
    QCOMPARE(core::VAL2TOMSTR(source, width, line), text);
}

QTEST_GUILESS_MAIN(TestNumWords)
#include "tst_numwords.moc"
