/*
 * Checks the routines that set, clear, mask and test single bits of a 32-bit number, with bits
 * counted from 0. One table covers calls that list bit numbers, another covers calls made of bit
 * and value pairs. The last test covers wrong arguments, with their messages and fallback results,
 * and the overloads that take a plain number and a bit list.
 */
#include "core/bitwords.h"

#include "tests/support/testkit.h"

#include <QTest>

using namespace Qt::StringLiterals;
using core::Args;
using core::Value;

class TestBitWords : public QObject
{
    Q_OBJECT

private slots:
    void words_data();
    void words();
    void pairs_data();
    void pairs();
    void wrongCalls();
};

void TestBitWords::words_data()
{
    QTest::addColumn<QString>("routine");
    QTest::addColumn<Args>("args");
    QTest::addColumn<double>("result");

    QTest::newRow("set") << u"SET"_s << Args {0, 0, 3} << 9.0;
    // Bit -1 is passed over: 15 loses bit 1 and becomes 13.
    QTest::newRow("clear, no bit") << u"CLEAR"_s << Args {15, 1, -1} << 13.0;
    // The bits form a mask, 1 + 2 + 4 = 7, and 13 & 7 is 5.
    QTest::newRow("and") << u"AND"_s << Args {13, 0, 1, 2} << 5.0;
    QTest::newRow("set twice") << u"SET"_s << Args {1, 0, 0} << 1.0;
    // Bit 31 is the sign bit, so the result turns negative.
    QTest::newRow("top bit") << u"SET"_s << Args {0, 31} << -2147483648.0;
    QTest::newRow("clear top bit") << u"CLEAR"_s << Args {-1, 31} << 2147483647.0;
    QTest::newRow("no bits") << u"AND"_s << Args {13} << 0.0;
    QTest::newRow("ten bits") << u"SET"_s << Args {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9} << 1023.0;
}

void TestBitWords::words()
{
    QFETCH(QString, routine);
    QFETCH(Args, args);
    QFETCH(double, result);
    const Value v = routine == u"SET"_s ? core::BitSETs(args)
        : routine == u"CLEAR"_s         ? core::BitCLEARs(args)
                                        : core::BitANDs(args);
    QCOMPARE(v, Value(result));
}

void TestBitWords::pairs_data()
{
    QTest::addColumn<bool>("test");
    QTest::addColumn<Args>("args");
    QTest::addColumn<Value>("result");

    // A non-empty value sets its bit and an empty one clears it: x sets bit 2, giving 4, and the
    // empty text clears bit 3.
    QTest::newRow("set by values") << false << Args {0, 2, u"x"_s, 3, u""_s} << Value(4.0);
    // Null leaves bit 3 as it is, so 8 stays and bit 2 adds 4.
    QTest::newRow("null leaves bit") << false << Args {8, 3, Value(), 2, true} << Value(12.0);
    QTest::newRow("empty clears") << false << Args {12, 3, 0, 2, QDate()} << Value(0.0);
    // Bit 4 has no value after it and is ignored.
    QTest::newRow("last bit alone") << false << Args {0, 1, true, 4} << Value(2.0);
    QTest::newRow("negative bit") << false << Args {0, -1, true} << Value(0.0);
    QTest::newRow("test agrees") << true << Args {4, 2, true, 3, false} << Value(true);
    QTest::newRow("test disagrees") << true << Args {4, 2, false} << Value(false);
    // Bit 3 is clear in 4 while x asks for it to be set, so that pair alone makes the result
    // false.
    QTest::newRow("test null") << true << Args {4, 2, Value(), 3, u"x"_s} << Value(false);
    // With no pairs nothing can disagree, so the answer is true.
    QTest::newRow("test nothing") << true << Args {4} << Value(true);
}

void TestBitWords::pairs()
{
    QFETCH(bool, test);
    QFETCH(Args, args);
    QFETCH(Value, result);
    QCOMPARE(test ? core::BitTESTsv(args) : core::BitSETsv(args), result);
}

void TestBitWords::wrongCalls()
{
    testkit::ScriptedErrors errors;
    // Bits run from 0 to 31, so 32 raises the message and changes nothing.
    QCOMPARE(core::BitSETs(Args {0, 32}), Value(0.0));
    QCOMPARE(core::BitSETs(Args {u"x"_s, 1}), Value(0));
    QCOMPARE(core::BitTESTsv(Args {}), Value(false));
    QCOMPARE(errors.messages(),
        (QStringList {u"Неверный номер бита 32"_s, u"Неверный вызов"_s, u"Неверный вызов"_s}));
    // The overloads in numbers: 5 | 2 = 7, then 5 without bit 0 is 4, then 7 & (2 + 4) = 6.
    QCOMPARE(core::BitSETs(5, {1}), 7);
    QCOMPARE(core::BitCLEARs(5, {0, -1}), 4);
    QCOMPARE(core::BitANDs(7, {1, 2}), 6);
}

QTEST_GUILESS_MAIN(TestBitWords)
#include "tst_bitwords.moc"
