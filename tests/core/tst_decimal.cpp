/*
 * Checks the decimal arithmetic of core: splitting a double into mantissa and exponent, rounding
 * to a number of decimals, and summing without binary errors. The rule behind all of it is that a
 * double means the number its first 15 significant digits show. byText restates that rule through
 * Qt's number text and serves as the reference for decimalOf, first on fixed values and then on
 * random ones.
 */
#include "core/decimal.h"
#include "core/numtext.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// The decimal rule as the number text states it: 15 significant digits.
core::DecimalParts byText(double v)
{
    core::DecimalParts p;
    // Zero must leave early: with m = 0 the loop that strips trailing zeros would never end.
    if (v == 0)
        return p;
    // Format 'e' with 14 decimals gives one digit before the point and 14 after it, hence 15
    // significant digits. The sign is taken off here and put back on the mantissa.
    const QString t = QString::number(std::fabs(v), 'e', 14);
    const qsizetype at = t.indexOf(u'e');
    // Removing the point multiplies by 10^14, which the exponent takes back. For 0.1 + 0.2 the
    // text 3.00000000000000e-01 gives m = 300000000000000 and e = -15; stripping 14 zeros leaves 3
    // and -1.
    qint64 m = QString(t.left(at)).remove(u'.').toLongLong();
    int e = t.mid(at + 1).toInt() - 14;
    while (m % 10 == 0) {
        m /= 10;
        ++e;
    }
    p.mantissa = v < 0 ? -m : m;
    p.exponent = e;
    return p;
}

} // namespace

class TestDecimal : public QObject
{
    Q_OBJECT

private slots:
    void decimalOfFollowsTheText_data();
    void decimalOfFollowsTheText();
    void decimalOfRandom();
    void roundsHalfAwayFromZero_data();
    void roundsHalfAwayFromZero();
    void sumsExactly_data();
    void sumsExactly();
    void millionTenths();
    void sumBeyondItsWidth();
};

void TestDecimal::decimalOfFollowsTheText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<qint64>("mantissa");
    QTest::addColumn<int>("exponent");
    QTest::newRow("tenth") << 0.1 << qint64(1) << -1;
    QTest::newRow("sum of tenths") << 0.1 + 0.2 << qint64(3) << -1;
    // Binary arithmetic gives slightly less than 3.45 here, and the error lies beyond the 15th
    // digit, so the parts are exactly 345 and -2.
    QTest::newRow("product") << 1.15 * 3 << qint64(345) << -2;
    QTest::newRow("half kopeck") << 2.01 * 50 / 100 << qint64(1005) << -3;
    QTest::newRow("whole") << 1200.0 << qint64(12) << 2;
    QTest::newRow("negative") << -0.29 << qint64(-29) << -2;
    QTest::newRow("zero") << 0.0 << qint64(0) << 0;
    QTest::newRow("third") << 1.0 / 3 << qint64(333333333333333) << -15;
    // Eighteen digits are rounded to 15, so ...345678 becomes ...346 with exponent 3.
    QTest::newRow("large") << 123456789012345678.0 << qint64(123456789012346) << 3;
    QTest::newRow("tiny") << 1.5e-300 << qint64(15) << -301;
}

void TestDecimal::decimalOfFollowsTheText()
{
    QFETCH(double, value);
    QFETCH(qint64, mantissa);
    QFETCH(int, exponent);
    core::DecimalParts p;
    QVERIFY(core::decimalOf(value, &p));
    QCOMPARE(p.mantissa, mantissa);
    QCOMPARE(p.exponent, exponent);
    // The reference is held to the same fixed values, so that decimalOfRandom compares against
    // something already checked.
    QCOMPARE(byText(value).mantissa, mantissa);
    // NaN and infinity have no decimal parts and must be refused with false.
    QVERIFY(!core::decimalOf(std::nan(""), &p));
    QVERIFY(!core::decimalOf(HUGE_VAL, &p));
}

void TestDecimal::decimalOfRandom()
{
    // Prices, products of prices and counts, and any doubles at all.
    QRandomGenerator gen(2026);
    for (int i = 0; i < 200000; ++i) {
        double v;
        switch (i % 3) {
        case 0:
            v = double(gen.bounded(10000000)) / 100.0;
            break;
        case 1:
            // Price times count, less a discount percentage with two decimals: chained operations
            // that leave small binary errors like those in real amounts.
            v = double(gen.bounded(100000)) / 100.0 * double(gen.bounded(1000))
                * (100 - double(gen.bounded(10000)) / 100.0) / 100;
            break;
        default: {
            // Random bits read as a double reach all magnitudes. memcpy is the defined way to
            // reinterpret them, and NaN and infinity are skipped because decimalOf refuses them.
            quint64 bits = gen.generate64();
            std::memcpy(&v, &bits, sizeof v);
            if (!std::isfinite(v))
                continue;
        }
        }
        core::DecimalParts p;
        QVERIFY(core::decimalOf(v, &p));
        const core::DecimalParts t = byText(v);
        if (p.mantissa != t.mantissa || p.exponent != t.exponent)
            QFAIL(qPrintable(QString::number(v, 'g', 17)));
    }
}

void TestDecimal::roundsHalfAwayFromZero_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    // The double nearest to 1.005 lies just below it, so rounding the binary value would give
    // 1.00. Taken as the decimal 1005 and -3, it is a true half and goes up to 1.01.
    QTest::newRow("1.005") << 1.005 << 2 << u"1.01"_s;
    QTest::newRow("2.675") << 2.675 << 2 << u"2.68"_s;
    QTest::newRow("discounted half kopeck") << 2.01 * 1 * (100 - 50) / 100 << 2 << u"1.01"_s;
    QTest::newRow("0.285") << 0.285 << 2 << u"0.29"_s;
    // Halves go away from zero, so -2.5 becomes -3 and not -2.
    QTest::newRow("negative half") << -2.5 << 0 << u"-3"_s;
    // Rounding must happen in one step: going through 1.005 first would wrongly end at 1.01.
    QTest::newRow("below a half") << 1.0049 << 2 << u"1.00"_s;
    QTest::newRow("already round") << 12.5 << 2 << u"12.50"_s;
    QTest::newRow("tiny to zero") << 0.004 << 2 << u"0.00"_s;
    QTest::newRow("large") << 123456789.125 << 2 << u"123456789.13"_s;
}

void TestDecimal::roundsHalfAwayFromZero()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    const double r = core::roundDecimal(value, decimals);
    QCOMPARE(core::fixedText(r, decimals), text);
    // Formatting the raw value must give the same text as formatting the rounded one, so it makes
    // no difference whether a caller rounds first.
    QCOMPARE(core::fixedText(value, decimals), text);
    QCOMPARE(r, text.toDouble());
}

void TestDecimal::sumsExactly_data()
{
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<double>("sum");
    QTest::newRow("tenths") << QList<double> {0.1, 0.2} << 0.3;
    QTest::newRow("products") << QList<double> {1.15 * 3, 2.01 * 3} << 9.48;
    QTest::newRow("signs") << QList<double> {100.05, -0.05, -100.0} << 0.0;
    // The result needs 13 digits before the point and 2 after it, exactly the 15 that a double is
    // trusted with here.
    QTest::newRow("wholes and cents") << QList<double> {1e12, 0.01} << 1000000000000.01;
    QTest::newRow("none") << QList<double> {} << 0.0;
}

void TestDecimal::sumsExactly()
{
    QFETCH(QList<double>, values);
    QFETCH(double, sum);
    core::DecimalSum s;
    for (double v : values)
        s.add(v);
    // QCOMPARE accepts doubles that differ by a tiny relative amount. The currency check below
    // compares whole units of 1/10000 and is therefore exact.
    QCOMPARE(s.value(), sum);
    QCOMPARE(s.count(), qint64(values.size()));
    QCOMPARE(s.currency().units, std::llround(sum * 10000));
}

void TestDecimal::millionTenths()
{
    core::DecimalSum s;
    core::DecimalSum c;
    double plain = 0;
    for (int i = 0; i < 1000000; ++i) {
        s.add(0.10);
        // 1000 units are 0.10, so both sums add the same amount, one from doubles and one from
        // whole units.
        c.add(core::Currency {1000});
        plain += 0.10;
    }
    QVERIFY(plain != 100000.0); // what adding doubles gives
    QCOMPARE(s.value(), 100000.0);
    QCOMPARE(core::fixedText(s.value(), 2), u"100000.00"_s);
    QCOMPARE(s.currency().units, qint64(1000000000));
    QCOMPARE(c.value(), 100000.0);
}

void TestDecimal::sumBeyondItsWidth()
{
    // Far beyond amounts: an ordinary sum, not a wrong one.
    core::DecimalSum s;
    s.add(1e300);
    // Holding 1e300 and 1e-300 exactly would take some 600 digits. The sum goes over to plain
    // doubles, where the tiny value is lost and 2e300 remains.
    s.add(1e-300);
    s.add(1e300);
    QCOMPARE(s.value(), 2e300);
    core::DecimalSum n;
    n.add(std::nan(""));
    // NaN must carry through to the result. It is unequal even to itself, so isnan is needed
    // instead of a comparison.
    QVERIFY(std::isnan(n.value()));
}

QTEST_GUILESS_MAIN(TestDecimal)
#include "tst_decimal.moc"
