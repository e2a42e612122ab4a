/*
 * Runs expressions over the bits of a word through BitEval() and checks the value together with
 * the errors raised on the way. One table of rows compares final values, another compares the text
 * that bitEvalTranslation() makes of an expression. The last two tests look at the array of kept
 * translations in core::vars() and at calls with arguments of the wrong kind. That array outlives
 * a call, so init() removes it and no test depends on what an earlier one left there.
 */
#include "engine/biteval.h"

#include "core/array.h"
#include "core/vars.h"
#include "tests/support/testkit.h"

#include <QTest>

using namespace Qt::StringLiterals;
using core::Args;
using core::Value;

class TestBitEval : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void values_data();
    void values();
    void translation_data();
    void translation();
    void cachedOverWordZero();
    void wrongArguments();
};

// QTest runs this before each data row too, so no row is answered from a translation kept by the
// row above.
void TestBitEval::init() { core::vars().remove(QString::fromUtf16(engine::kBitEvalCache)); }

void TestBitEval::values_data()
{
    QTest::addColumn<Args>("args");
    QTest::addColumn<Value>("result");

    QTest::newRow("and not") << Args {5, u"0*!1"_s} << Value(true);
    // The word 5 is 101 in binary: bits 0 and 2 are set. So 1+2 holds through bit 2, while 1+3 in
    // the next row finds both bits clear.
    QTest::newRow("or") << Args {5, u"1+2"_s} << Value(true);
    QTest::newRow("all clear") << Args {5, u"1+3"_s} << Value(false);
    QTest::newRow("letters") << Args {0, u"A*!B"_s, true, false} << Value(true);
    QTest::newRow("not before and") << Args {1, u"!1*0"_s} << Value(true);
    // Only bit 0 is set. Without brackets this reads (no AND no) OR yes, which is true; the next
    // row's brackets make it no AND (no OR yes), which is false.
    QTest::newRow("and before or") << Args {1, u"1*2+0"_s} << Value(true);
    QTest::newRow("brackets") << Args {1, u"1*(2+0)"_s} << Value(false);
    // Bit 30 is the highest bit tested; from 31 on digits stay plain numbers, as the next row
    // shows.
    QTest::newRow("bit 30") << Args {1 << 30, u"30"_s} << Value(true);
    QTest::newRow("31 is a number") << Args {0, u"31 = 31"_s} << Value(true);
    QTest::newRow("own words") << Args {1, u"0 AND .T."_s} << Value(true);
    QTest::newRow("letter beyond arguments")
        << Args {0, u"A*B"_s, true} << Value(); // B is no argument: unknown name
    QTest::newRow("empty") << Args {7, u"  "_s} << Value(false);
}

void TestBitEval::values()
{
    QFETCH(Args, args);
    QFETCH(Value, result);
    testkit::ScriptedErrors errors;
    QCOMPARE(engine::BitEval(args), result);
    // An error must be raised exactly when the result is null. The blank expression gives false,
    // so it has to stay silent.
    QCOMPARE(errors.count() > 0, result.isNull());
}

void TestBitEval::translation_data()
{
    QTest::addColumn<qint64>("word");
    QTest::addColumn<QString>("expression");
    QTest::addColumn<int>("arguments");
    QTest::addColumn<QString>("translation");

    // Two spaces stand between AND and NOT because each operator brings its own spaces around it.
    QTest::newRow("bits") << qint64(5) << u"0*!1"_s << 0 << u".T. AND  NOT .F."_s;
    QTest::newRow("letters") << qint64(0) << u"a+B"_s << 2 << u"_A OR _B"_s;
    // With six arguments F is an argument letter as well, yet the F between dots must not become
    // _F.
    QTest::newRow("dot words kept") << qint64(0) << u".F.+A"_s << 6 << u".F. OR _A"_s;
    // A and B are argument letters here but stay untouched inside the longer word AB; the C
    // standing alone in the brackets is replaced.
    QTest::newRow("words kept") << qint64(0) << u"AB+EMPTY(C)"_s << 3 << u"AB OR EMPTY(_C)"_s;
    QTest::newRow("cyrillic letter") << qint64(0) << u"А"_s << 1 << u"А"_s;
    QTest::newRow("big numbers") << qint64(-1) << u"31+100"_s << 0 << u"31 OR 100"_s;
}

void TestBitEval::translation()
{
    QFETCH(qint64, word);
    QFETCH(QString, expression);
    QFETCH(int, arguments);
    QFETCH(QString, translation);
    QCOMPARE(engine::bitEvalTranslation(word, expression, arguments), translation);
}

void TestBitEval::cachedOverWordZero()
{
    QCOMPARE(engine::BitEval({0, u"A*!B"_s, true, false}), Value(true));
    const core::ArrayRef cache = core::vars().array(QString::fromUtf16(engine::kBitEvalCache));
    QVERIFY(cache);
    QCOMPARE(cache->rows(), 1);
    // Column 2 of a row holds the translated text.
    QCOMPARE(cache->at(1, 2), Value(u"_A AND  NOT _B"_s));
    // The second call takes the kept translation, with its own arguments.
    cache->set(1, 2, u"_B"_s);
    // The planted text _B reads the second argument, false. A new translation would give true, so
    // false proves the kept text was used.
    QCOMPARE(engine::BitEval({0, u"A*!B"_s, true, false}), Value(false));
    // Another word is translated anew and not kept.
    QCOMPARE(engine::BitEval({3, u"A*!B"_s, true, false}), Value(true));
    // The word 3 has bits 0 and 1 set, so both operands hold.
    QCOMPARE(engine::BitEval({3, u"0*1"_s}), Value(true));
    QCOMPARE(cache->rows(), 1);
}

void TestBitEval::wrongArguments()
{
    testkit::ScriptedErrors errors;
    // The letters are joined by AND, but their arguments are numbers: one error and a null result.
    QVERIFY(engine::BitEval({0, u"A*B"_s, 1, 2}).isNull());
    QCOMPARE(errors.count(), 1);
    // A word that is not a number is answered differently: the result is false, not null, though a
    // message is raised.
    QCOMPARE(engine::BitEval({u"x"_s, u"1"_s}), Value(false));
    QCOMPARE(errors.messages().last(), u"Неверный вызов"_s);
}

QTEST_GUILESS_MAIN(TestBitEval)
#include "tst_biteval.moc"
