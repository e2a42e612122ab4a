/*
 * Checks routines for comma-separated lists: removing duplicates, looking up a word among items
 * and wildcard patterns, and splitting a list into the items that patterns take and those they
 * leave. It also covers ИзображениеДроби, which writes a fraction as text or, given a third
 * number, finds a common divisor up to that limit. The list tests send the same data through the
 * typed overloads and the Args form, so both must agree. The divisor test also limits the running
 * time.
 */
#include "core/commalist.h"

#include <QElapsedTimer>
#include <QTest>

#include <limits>

using namespace Qt::StringLiterals;
using core::Args;
using core::Value;

class TestCommaList : public QObject
{
    Q_OBJECT

private slots:
    void dedupe_data();
    void dedupe();
    void member_data();
    void member();
    void split_data();
    void split();
    void fraction_data();
    void fraction();
    void commonDivisor_data();
    void commonDivisor();
};

void TestCommaList::dedupe_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("result");

    // Items are trimmed, empty ones dropped and repeats found without regard to case: the later b
    // goes because B came first, and B keeps its spelling.
    QTest::newRow("duplicates and empty items") << u" a, B ,a,,b "_s << u"a,B"_s;
    QTest::newRow("empty") << u"  "_s << QString();
    QTest::newRow("first spelling stays") << u"Doc,DOC,doc,x"_s << u"Doc,x"_s;
}

void TestCommaList::dedupe()
{
    QFETCH(QString, list);
    QFETCH(QString, result);
    QCOMPARE(core::LIKEin(list), result);
    QCOMPARE(core::LIKEin(Args {list}), Value(result));
}

void TestCommaList::member_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<Value>("word");
    QTest::addColumn<Value>("exact");
    QTest::addColumn<Value>("result");

    const Value none; // third argument not passed when null here
    QTest::newRow("doc ignoring case") << u"DOC,DOT"_s << Value(u"doc"_s) << none << Value(true);
    // A non-empty third argument, even the text 1, makes the comparison case-sensitive. The empty
    // text in the next row does not.
    QTest::newRow("doc exact case")
        << u"DOC,DOT"_s << Value(u"doc"_s) << Value(u"1"_s) << Value(false);
    QTest::newRow("empty exact flag ignores case")
        << u"DOC,DOT"_s << Value(u"doc"_s) << Value(QString()) << Value(true);
    QTest::newRow("A* takes abc") << u"A*,?X"_s << Value(u"abc"_s) << none << Value(true);
    QTest::newRow("?X takes zx") << u"A*,?X"_s << Value(u"zx"_s) << none << Value(true);
    QTest::newRow("no pattern takes xz") << u"A*,?X"_s << Value(u"xz"_s) << none << Value(false);
    // The exact flag applies to patterns too: A* needs a capital A.
    QTest::newRow("A* exact does not take abc")
        << u"A*"_s << Value(u"abc"_s) << Value(true) << Value(false);
    QTest::newRow("plain item beside a pattern")
        << u"q*, Doc "_s << Value(u"dOC"_s) << none << Value(true);
    // ? stands for exactly one character, so ac is too short. * may stand for none, as the next
    // row shows.
    QTest::newRow("? is one character") << u"a?c"_s << Value(u"ac"_s) << none << Value(false);
    QTest::newRow("* covers nothing too") << u"ab*"_s << Value(u"ab"_s) << none << Value(true);
    // The pattern has to cover the whole word, and abc does not end in b.
    QTest::newRow("pattern covers the whole word")
        << u"*b"_s << Value(u"abc"_s) << none << Value(false);
    QTest::newRow("inner blank counts")
        << u"x, ab c ,y"_s << Value(u"ab c"_s) << none << Value(true);
    // Blanks next to commas are ignored in the list and at the ends of the word, while the blank
    // inside "ab c" above counts.
    QTest::newRow("blanks by commas do not")
        << u"x ,  ab  ,y"_s << Value(u" ab "_s) << none << Value(true);
    // A word with a comma may match neighbouring items, here the first two. Item borders still
    // hold: ab is not found in abc below.
    QTest::newRow("word with comma spans items")
        << u"a,b,c"_s << Value(u"a,b"_s) << none << Value(true);
    QTest::newRow("part of an item") << u"abc,d"_s << Value(u"ab"_s) << none << Value(false);
    QTest::newRow("whole number word") << u"1,12,3"_s << Value(12) << none << Value(true);
    // A whole number is looked up as its text, but a fraction or a date is no valid word. The
    // answer is then null, which callers can tell from false.
    QTest::newRow("fraction word gives null") << u"1,12,3"_s << Value(1.5) << none << Value();
    QTest::newRow("date word gives null") << u"1"_s << Value(QDate(2026, 1, 1)) << none << Value();
    QTest::newRow("empty list") << u"  "_s << Value(u"a"_s) << none << Value(false);
    // A blank word is not found, even though the list has an empty item.
    QTest::newRow("empty word") << u"a,,b"_s << Value(u" "_s) << none << Value(false);
    QTest::newRow("Russian case ignored")
        << u"Товары,Продажа"_s << Value(u"ТОВАРЫ"_s) << none << Value(true);
}

void TestCommaList::member()
{
    QFETCH(QString, list);
    QFETCH(Value, word);
    QFETCH(Value, exact);
    QFETCH(Value, result);
    Args args {list, word};
    // The flag is left out when null, so the rows without it test the call with two arguments.
    if (!exact.isNull())
        args.append(exact);
    QCOMPARE(core::LIKEin(args), result);
    // The typed overload takes a text word, so number and date rows skip it. The flag is worked
    // out by the same rule as in the Args form: not null and not empty.
    if (word.isText())
        QCOMPARE(core::LIKEin(list, word.toString(), !exact.isNull() && !exact.isEmpty()),
            result.toBool());
}

void TestCommaList::split_data()
{
    QTest::addColumn<QString>("patterns");
    QTest::addColumn<Value>("list");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<Value>("taken");
    QTest::addColumn<Value>("left");

    // Taken and left complement each other: ab and Ax fit the pattern and cd stays. With the exact
    // flag in the next row, ab moves to the other side.
    QTest::newRow("A*") << u"A*"_s << Value(u"ab,cd,Ax"_s) << false << Value(u"ab,Ax"_s)
                        << Value(u"cd"_s);
    QTest::newRow("A* exact") << u"A*"_s << Value(u"ab,cd,Ax"_s) << true << Value(u"Ax"_s)
                              << Value(u"ab,cd"_s);
    QTest::newRow("items trimmed")
        << u"cd"_s << Value(u" ab , cd "_s) << false << Value(u"cd"_s) << Value(u"ab"_s);
    QTest::newRow("empty pattern list takes nothing")
        << QString() << Value(u"a,b"_s) << false << Value(QString()) << Value(u"a,b"_s);
    // The empty item at the start vanishes along with its comma, while the one between a and b
    // survives.
    QTest::newRow("empty item at the start adds nothing")
        << u"x"_s << Value(u",a,,b"_s) << false << Value(QString()) << Value(u"a,,b"_s);
    QTest::newRow("whole number list")
        << u"7"_s << Value(7) << false << Value(u"7"_s) << Value(QString());
    // A fraction is not a list, so both halves are null and not empty text.
    QTest::newRow("fraction list") << u"7"_s << Value(7.5) << false << Value() << Value();
}

void TestCommaList::split()
{
    QFETCH(QString, patterns);
    QFETCH(Value, list);
    QFETCH(bool, exact);
    QFETCH(Value, taken);
    QFETCH(Value, left);
    QCOMPARE(core::LIKEinLIKE(patterns, list, exact), taken);
    QCOMPARE(core::LIKEnotLIKE(patterns, list, exact), left);
    Args args {patterns, list};
    // Leaving the flag out when false checks that a missing argument means ignoring case.
    if (exact)
        args.append(true);
    QCOMPARE(core::LIKEinLIKE(args), taken);
    QCOMPARE(core::LIKEnotLIKE(args), left);
}

void TestCommaList::fraction_data()
{
    QTest::addColumn<qint64>("a");
    QTest::addColumn<qint64>("b");
    QTest::addColumn<QString>("text");

    QTest::newRow("6/8") << qint64(6) << qint64(8) << u"3/4"_s;
    // Equal parts give a plain 1, whereas 9/3 below keeps its denominator and gives 3/1.
    QTest::newRow("5/5") << qint64(5) << qint64(5) << u"1"_s;
    QTest::newRow("0/7") << qint64(0) << qint64(7) << u"0"_s;
    // A zero denominator leaves the fraction as written, while 0/7 above shortens to 0.
    QTest::newRow("0/0") << qint64(0) << qint64(0) << u"0/0"_s;
    QTest::newRow("7/0") << qint64(7) << qint64(0) << u"7/0"_s;
    // A negative part also stops the reduction, so -2/4 stays.
    QTest::newRow("-2/4 unreduced") << qint64(-2) << qint64(4) << u"-2/4"_s;
    QTest::newRow("12/18") << qint64(12) << qint64(18) << u"2/3"_s;
    QTest::newRow("9/3") << qint64(9) << qint64(3) << u"3/1"_s;
    QTest::newRow("coprime") << qint64(7) << qint64(9) << u"7/9"_s;
    // Both parts are beyond 32 bits. Their common divisor is 200000000002, which leaves 3/4.
    QTest::newRow("large") << qint64(600000000006) << qint64(800000000008) << u"3/4"_s;
}

void TestCommaList::fraction()
{
    QFETCH(qint64, a);
    QFETCH(qint64, b);
    QFETCH(QString, text);
    QCOMPARE(core::ИзображениеДроби(a, b), text);
}

void TestCommaList::commonDivisor_data()
{
    QTest::addColumn<qint64>("a");
    QTest::addColumn<qint64>("b");
    QTest::addColumn<qint64>("k");
    QTest::addColumn<qint64>("divisor");

    // The third number is the upper limit for the divisor. The greatest common divisor of 12 and
    // 18 is 6; with a limit of 5, as in the next row, the answer is 3.
    QTest::newRow("12,18 from 18") << qint64(12) << qint64(18) << qint64(18) << qint64(6);
    QTest::newRow("12,18 from 5") << qint64(12) << qint64(18) << qint64(5) << qint64(3);
    // The only common divisor is 1, which is reported as 0.
    QTest::newRow("none") << qint64(7) << qint64(9) << qint64(7) << qint64(0);
    QTest::newRow("k below 2") << qint64(4) << qint64(8) << qint64(1) << qint64(0);
    // The sign is ignored here, unlike in the text form: -2 and 4 share 2.
    QTest::newRow("negative part") << qint64(-2) << qint64(4) << qint64(2) << qint64(2);
    // Zero is divisible by everything, so the divisors of 8 decide: 8 is above the limit of 5 and
    // 4 is the next.
    QTest::newRow("zero part") << qint64(0) << qint64(8) << qint64(5) << qint64(4);
    // A large prime with a small divisor to look for: the gcd is factored,
    // never tried number by number.
    const qint64 prime = 9223372036854775783; // the largest prime below 2^63
    QTest::newRow("large prime, k 2") << prime << prime << qint64(2) << qint64(0);
    QTest::newRow("large prime, k below it") << prime << prime << prime - 1 << qint64(0);
    QTest::newRow("large prime, k 3e9") << prime << prime << qint64(3037000499) << qint64(0);
    QTest::newRow("large prime itself") << prime << prime << prime << prime;
    // The limit lies one below the larger prime factor, so the smaller one is the answer. The
    // product still fits in qint64.
    QTest::newRow("two large primes")
        << qint64(4294967291) * 2147483647 << qint64(4294967291) * 2147483647 << qint64(4294967290)
        << qint64(2147483647);
    // The size of the smallest qint64 is 2^63, which qint64 itself cannot hold, so taking its
    // absolute value in that type would overflow. The limit is 2^63 - 1, which makes 2^62 the
    // largest divisor allowed.
    QTest::newRow("smallest number")
        << std::numeric_limits<qint64>::min() << std::numeric_limits<qint64>::min()
        << std::numeric_limits<qint64>::max() << qint64(4611686018427387904);
    // The greatest common divisor is 2^40, and its largest divisor not above 1000 is 2^9 = 512.
    QTest::newRow("powers of two, k 1000")
        << (qint64(1) << 40) << (qint64(1) << 50) << qint64(1000) << qint64(512);
}

void TestCommaList::commonDivisor()
{
    QFETCH(qint64, a);
    QFETCH(qint64, b);
    QFETCH(qint64, k);
    QFETCH(qint64, divisor);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(core::ИзображениеДроби(a, b, k), divisor);
    // Guards the method as well as the answer: counting down from limits near 2^63 would take far
    // more than a second.
    QVERIFY(clock.elapsed() < 1000);
}

QTEST_GUILESS_MAIN(TestCommaList)
#include "tst_commalist.moc"
