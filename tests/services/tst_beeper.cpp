/*
 * Checks what BEEPER and SOUNDER send to the system for a given argument. A fake OS collects the
 * sounds in order, and a test compares the list with the one it expects, where {0, 16} is the gap
 * between two tones. The argument's type decides the action: a number plays, a logical value turns
 * sounds on or off, and null asks for the current state. That state is kept as a property of the
 * main window, so the test of the switch creates a screen first.
 */
#include "services/beeper.h"

#include "platform/fakeos.h"
#include "runtime/screen.h"
#include "tests/support/testkit.h"

#include <QApplication>
#include <QTest>

using namespace Qt::StringLiterals;
using core::Args;
using core::Value;
using Sound = platform::FakeOs::Sound;
using Sounds = std::vector<Sound>;

// addColumn and QFETCH work through the meta-type system, which has to know the list type.
Q_DECLARE_METATYPE(Sounds)

class TestBeeper : public QObject
{
    Q_OBJECT

private slots:
    void kinds_data()
    {
        QTest::addColumn<Args>("args");
        QTest::addColumn<Sounds>("sounds");
        QTest::newRow("none is attention") << Args {} << Sounds {{1000, 256}};
        QTest::newRow("1") << Args {1} << Sounds {{1000, 256}};
        QTest::newRow("0 silent") << Args {0} << Sounds {};
        QTest::newRow("3 failure")
            << Args {3} << Sounds {{707, 128}, {0, 16}, {707, 128}, {0, 16}, {707, 128}};
        // The fraction is dropped, so 2.5 plays as 2: two tones and one gap.
        QTest::newRow("2.5 plays two") << Args {2.5} << Sounds {{707, 128}, {0, 16}, {707, 128}};
        Sounds five;
        // The gap goes in front of each tone but the first, so n tones make 2n - 1 entries.
        for (int i = 0; i < 5; ++i) {
            if (i)
                five.push_back({0, 16});
            five.push_back({707, 128});
        }
        QTest::newRow("5") << Args {5} << five;
        // Between 0 and 1 the pitch is 1000 * 4^k, cut to a whole number: 0.1 gives 1148 and 0.5
        // gives 2000.
        QTest::newRow("0.1 refusal") << Args {0.1} << Sounds {{1148, 8}};
        QTest::newRow("0.2") << Args {0.2} << Sounds {{1319, 8}};
        QTest::newRow("0.5 mode") << Args {0.5} << Sounds {{2000, 8}};
        QTest::newRow("0.7") << Args {0.7} << Sounds {{2639, 8}};
        QTest::newRow("0.9 success") << Args {0.9} << Sounds {{3482, 8}};
        // For negative numbers the pitch is 1000 * 2^(n / 24) with n taken without its sign: 1
        // gives 1029 and 24 gives 2000, twice the base.
        QTest::newRow("-0.1 click") << Args {-0.1} << Sounds {{1002, 16}};
        QTest::newRow("-1 click") << Args {-1} << Sounds {{1029, 16}};
        QTest::newRow("-4 click") << Args {-4} << Sounds {{1122, 16}};
        QTest::newRow("-24 octave") << Args {-24} << Sounds {{2000, 16}};
        QTest::newRow("currency counts as number")
            << Args {core::Currency {10000}} << Sounds {{1000, 256}};
    }
    void kinds()
    {
        QFETCH(Args, args);
        QFETCH(Sounds, sounds);
        // A new fake for each row starts with an empty list, so sounds of earlier rows do not
        // count.
        platform::FakeOsScope fake;
        QCOMPARE(services::BEEPER(args), Value(true));
        QCOMPARE(fake->sounds, sounds);
    }

    void oldSystems()
    {
        using services::Tone;
        // signalTones returns the list without playing it. With 4.0 the tones carry no pitch or
        // length, while with 3.5 the 256 of signal 1 is kept.
        QCOMPARE(services::signalTones(2, 4.0),
            (std::vector<Tone> {{0, 0, true}, {0, 16, false}, {0, 0, true}}));
        QCOMPARE(services::signalTones(1, 3.5), (std::vector<Tone> {{0, 256, true}}));
        QCOMPARE(services::signalTones(0.5, 4.0), (std::vector<Tone> {{0, 0, true}}));
    }

    void switchLivesOnMainWindow()
    {
        runtime::Screen screen;
        platform::FakeOsScope fake;
        QCOMPARE(services::BEEPER(Args {Value()}), Value(true));
        // No property on the window counts as sounds on; asking does not create it.
        QVERIFY(!screen.property("BEEPER").isValid());
        QCOMPARE(services::BEEPER(Args {false}), Value(true));
        // The property has the opposite sense: true means silenced.
        QCOMPARE(screen.property("BEEPER"), QVariant(true));
        QCOMPARE(services::BEEPER(Args {Value()}), Value(false));
        // A silenced call still returns true, so a caller cannot learn from it whether anything
        // was heard.
        QCOMPARE(services::BEEPER(Args {3}), Value(true));
        services::BEEPER(0.9);
        QCOMPARE(services::SOUNDER(Args {1}), Value(true));
        QVERIFY(fake->sounds.empty());
        QCOMPARE(services::BEEPER(Args {true}), Value(true));
        QCOMPARE(screen.property("BEEPER"), QVariant(false));
        QCOMPARE(services::BEEPER(Args {Value()}), Value(true));
        services::SOUNDER(Args {});
        // The list holds this one entry, which also proves that the calls made while sounds were
        // off were not played later.
        QCOMPARE(fake->sounds, (Sounds {{-1, 0}}));
    }

    void wrongCalls_data()
    {
        QTest::addColumn<Args>("args");
        // A text of digits is not turned into a number; it is refused like any other wrong type.
        QTest::newRow("text") << Args {u"3"_s};
        QTest::newRow("date") << Args {QDate(2026, 1, 1)};
        QTest::newRow("two arguments") << Args {1, 1};
    }
    void wrongCalls()
    {
        QFETCH(Args, args);
        platform::FakeOsScope fake;
        testkit::ScriptedErrors errors;
        QCOMPARE(services::BEEPER(args), Value(false));
        QCOMPARE(errors.messages(), QStringList {u"Неверный вызов"_s});
        QVERIFY(fake->sounds.empty());
    }
};

QTEST_MAIN(TestBeeper)
#include "tst_beeper.moc"
