#include "core/speedclock.h"

#include <QTest>

using namespace std::chrono_literals;

class TestSpeedClock : public QObject
{
    Q_OBJECT

private slots:
    void counts();
};

void TestSpeedClock::counts()
{
    // The raw count of a short span, and the same span divided down.
    const qint64 raw = core::ProcessorClock(1, 20ms);
    QVERIFY(raw > 1000);
    QCOMPARE(core::ProcessorClock(1e15, 5ms), 0);
    const qint64 index = core::ProcessorClock(688, 20ms);
    QVERIFY(index > 0 && index < raw);
}

QTEST_GUILESS_MAIN(TestSpeedClock)
#include "tst_speedclock.moc"
