/*
 * Checks the progress estimator and the type-ahead collector against a clock that the tests set by
 * hand. A test moves the time with at() and then calls the object, so a wait of 30 seconds or a
 * key gap of half a second is exact and costs no real time. For the estimator, setMax opens a run,
 * setCur feeds it counts, and takePercent and timeText read back what is due; -1 and an empty text
 * mean there is nothing to show.
 */
#include "core/clock.h"
#include "core/numtext.h"
#include "runtime/progress.h"
#include "runtime/typeahead.h"

#include <QObject>
#include <QTest>

using namespace Qt::StringLiterals;
using runtime::ProgressEstimator;
using runtime::TypeAhead;

namespace {

const QDateTime kStart(QDate(2026, 12, 21), QTime(10, 0, 0));

// Seconds after kStart, cut to whole milliseconds: at(0.5) fixes the clock at 10:00:00.500.
void at(double seconds) { core::setFixedNow(kStart.addMSecs(qint64(seconds * 1000))); }

} // namespace

class TestProgress : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test and each data row, so the time fixed by one case does not reach the
    // next.
    void cleanup() { core::setFixedNow({}); }
    void firstSamplePublishesAtOnce();
    void samePercentWaitsThirtySecondsAfterRead();
    void readingTwice();
    void startClearsEverything();
    void zeroTotalTakesNoSample();
    void remainingTime_data();
    void remainingTime();
    void fallingCountLowersRate();
    void samplesKeptTwentySecondsApart();
    void typeAhead();
    void typeAheadKeys_data();
    void typeAheadKeys();
};

void TestProgress::firstSamplePublishesAtOnce()
{
    at(0);
    ProgressEstimator p;
    p.setMax(200);
    QCOMPARE(p.cur(), -1.0);
    QCOMPARE(p.percent(), -1.0);
    p.setCur(0);
    QCOMPARE(p.takePercent(), 0.0);
    QCOMPARE(p.timeText(), QString()); // no earlier sample to measure against
}

void TestProgress::samePercentWaitsThirtySecondsAfterRead()
{
    at(0);
    ProgressEstimator p;
    p.setMax(100000);
    p.setCur(0);
    QCOMPARE(p.takePercent(), 0.0);
    // Counts 1 to 29 of 100000 still round to 0 percent, the value already read at second 0, so -1
    // is answered until 30 seconds have passed since that reading.
    for (int s = 1; s < 30; ++s) {
        at(s);
        p.setCur(s);
        QCOMPARE(p.takePercent(), -1.0);
    }
    at(30);
    p.setCur(30);
    QCOMPARE(p.takePercent(), 0.0);
    // A change of the whole percent is published at once.
    at(31);
    p.setCur(1000);
    QCOMPARE(p.takePercent(), 1.0);
}

void TestProgress::readingTwice()
{
    at(0);
    ProgressEstimator p;
    p.setMax(4);
    p.setCur(1);
    QCOMPARE(p.takePercent(), 25.0);
    QCOMPARE(p.takePercent(), -1.0);
}

void TestProgress::startClearsEverything()
{
    at(0);
    ProgressEstimator p;
    p.setMax(10);
    p.setText(u"Работа"_s);
    p.setFlag(1);
    p.setCur(5);
    // A second setMax begins a new run, so the count, percent and text of the old one must be
    // gone, while the flag survives.
    p.setMax(20);
    QCOMPARE(p.cur(), -1.0);
    QCOMPARE(p.percent(), -1.0);
    QCOMPARE(p.text(), QString());
    QCOMPARE(p.timeText(), QString());
    QCOMPARE(p.flag(), 1.0); // the driver's own
}

void TestProgress::zeroTotalTakesNoSample()
{
    at(0);
    ProgressEstimator p;
    p.setMax(0);
    p.setCur(7);
    QCOMPARE(p.cur(), 7.0);
    QCOMPARE(p.percent(), -1.0);
    p.setMax(10);
    p.setCur(-3); // a negative count is stored and takes none
    QCOMPARE(p.cur(), -3.0);
    QCOMPARE(p.percent(), -1.0);
}

void TestProgress::remainingTime_data()
{
    // At 10 counts a second a total of 190 leaves 90 counts or 9 seconds, which gives no text; 200
    // leaves exactly 10 seconds, which does.
    QTest::addColumn<double>("total");
    QTest::addColumn<QString>("text");
    // 10 counts a second measured over the first 10 seconds.
    QTest::newRow("9 seconds left") << 190.0 << QString();
    QTest::newRow("10 seconds left") << 200.0 << core::ALLTSTRseconds(10);
    QTest::newRow("90 seconds left") << 1000.0 << core::ALLTSTRseconds(90);
}

void TestProgress::remainingTime()
{
    QFETCH(double, total);
    QFETCH(QString, text);
    at(0);
    ProgressEstimator p;
    p.setMax(total);
    p.setCur(0);
    QCOMPARE(p.takePercent(), 0.0);
    at(10);
    p.setCur(100);
    QCOMPARE(p.timeText(), text);
    QCOMPARE(p.takePercent(), std::round(100 * 100 / total));
}

void TestProgress::fallingCountLowersRate()
{
    at(0);
    ProgressEstimator p;
    p.setMax(1000);
    p.setCur(500);
    at(10);
    p.setCur(600); // 10 a second: 40 s left
    QCOMPARE(p.timeText(), core::ALLTSTRseconds(40));
    at(20);
    p.setCur(400); // falls back below the first sample: a negative mean
    QCOMPARE(p.timeText(), QString());
}

void TestProgress::samplesKeptTwentySecondsApart()
{
    at(0);
    ProgressEstimator p;
    p.setMax(10000);
    p.setCur(0); // kept
    at(10);
    p.setCur(1000); // not kept: only 10 s after the last kept one
    at(20);
    // A sample kept at second 10 would add a rate of (1100 - 1000) / 10 = 10 and pull the mean
    // down; with 55 alone the 8900 counts left take 162 seconds.
    p.setCur(1100); // kept; rates against t=0 only: 55 a second
    QCOMPARE(p.timeText(), core::ALLTSTRseconds(std::round((10000 - 1100) / 55.0)));
}

void TestProgress::typeAhead()
{
    TypeAhead t;
    at(0);
    QCOMPARE(t.fastfindstring(u"а"_s), u"а"_s);
    at(0.5);
    QCOMPARE(t.fastfindstring(u"б"_s), u"аб"_s);
    // This key comes 1.5 seconds after the last one, so the old text is dropped; the gap of 0.5
    // before it was short enough to join.
    at(2.0);
    QCOMPARE(t.fastfindstring(u"в"_s), u"в"_s);
    at(4.0);
    QCOMPARE(t.fastfindstring(u"+"_s), QString()); // a sign cannot start a text
    at(4.5);
    QCOMPARE(t.fastfindstring(u"а"_s), u"а"_s);
    at(5.0);
    QCOMPARE(t.fastfindstring(u"+"_s), u"а+"_s);
    // Ctrl or Alt: not taken, but the second starts again.
    at(5.9);
    QCOMPARE(t.fastfindstring(u"я"_s, 2), QString());
    at(6.8);
    // This is 1.8 seconds after the sign but 0.9 after the refused key, so the collected text is
    // still held. The empty answer to the refused key did not clear it.
    QCOMPARE(t.fastfindstring(u"я"_s, 1), u"а+я"_s);
    at(8.0);
    QCOMPARE(t.fastfindstring(), QString());
    QCOMPARE(t.fastfindstring(224), u"а"_s); // code page 1251
}

void TestProgress::typeAheadKeys_data()
{
    // The key is a core::Value because fastfindstring takes a character code as well as a text.
    // The upper codes are read in code page 1251, where 192 is А and 184 is ё.
    QTest::addColumn<core::Value>("key");
    QTest::addColumn<QString>("text");
    QTest::newRow("latin code") << core::Value(65) << u"A"_s;
    QTest::newRow("digit") << core::Value(u"7"_s) << u"7"_s;
    QTest::newRow("1251 capital") << core::Value(192) << u"А"_s;
    QTest::newRow("1251 yo") << core::Value(184) << u"ё"_s;
    QTest::newRow("beyond 255") << core::Value(300) << QString();
    QTest::newRow("control code") << core::Value(13) << QString();
}

void TestProgress::typeAheadKeys()
{
    QFETCH(core::Value, key);
    QFETCH(QString, text);
    at(0);
    TypeAhead t;
    QCOMPARE(t.fastfindstring(key), text);
}

QTEST_GUILESS_MAIN(TestProgress)
#include "tst_progress.moc"
