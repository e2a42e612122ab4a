/*
 * Checks the workstation services: the machine's parameters, server time, conversion between
 * numbers and bytes, reading memory by address, parsing a line that states a server's time, and
 * setting the clock from a server. The current time is fixed before each test, so times are
 * compared exactly. Tests that touch the system create their own FakeOsScope, whose records of
 * clock changes and sounds then show what the service did.
 */
#include "services/workstation.h"

#include "core/array.h"
#include "core/clock.h"
#include "core/notice.h"
#include "platform/fakeos.h"
#include "services/apisys.h"
#include "tests/support/testkit.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>

using namespace Qt::StringLiterals;
using core::Args;
using core::Value;

class TestWorkstation : public QObject
{
    Q_OBJECT

    const QDateTime m_now {QDate(2026, 12, 5), QTime(10, 0, 0)};

private slots:
    void init() { core::setFixedNow(m_now); }
    void cleanup()
    {
        // Both settings outlast a test. The server clocks set below capture locals by reference,
        // so they must not be left in place once their test has returned.
        core::setFixedNow({});
        services::setServerClock({});
    }

    void parameters()
    {
        platform::FakeOsScope fake;
        fake->environment[u"USERDOMAIN"_s] = u"MAGAZIN"_s;
        // The name ends in a null character here, and the result below must come without it.
        fake->computer = u"kassa1"_s + QChar(0);
        const core::ArrayRef a = core::FwArray::create();
        // Two backslashes with no name after them are refused, and the array stays empty.
        QCOMPARE(services::NetWorkStationPar(Args {a, u"\\\\"_s}), Value(false));
        QVERIFY(a->isEmptyArray());
        QCOMPARE(services::NetWorkStationPar(Args {a, u"\\\\SRV"_s}), Value(true));
        QCOMPARE(a->count(), 4);
        QCOMPARE(a->at(1), Value(u"MAGAZIN"_s));
        QCOMPARE(a->at(2), Value(u"kassa1"_s));
        QCOMPARE(a->at(3), Value(u"kassa"_s));
        QCOMPARE(a->at(4), Value(m_now));
        // Without USERDOMAIN the machine's own domain serves.
        fake->environment.clear();
        // The array filled above is passed again, and its first element is replaced.
        services::NetWorkStationPar(Args {a});
        QCOMPARE(a->at(1), Value(u"SHOP"_s));
    }

    void serverTimeIsLocalOnCurrentSystems()
    {
        // The server name makes no difference here: both overloads return this machine's time,
        // which is the fixed one.
        QCOMPARE(services::GetServerDateTime(u"\\\\ANY"_s), m_now);
        QCOMPARE(services::GetServerDateTime(Args {}), Value(m_now));
    }

    void bytes()
    {
        // The low byte comes first: 300 is 1 * 256 + 44, so 2C and then 01.
        QCOMPARE(services::long2str(Args {300}).toBytes(), QByteArray("\x2C\x01"));
        // Four bytes are read as a signed number: FFFFFF4C is 76 - 256 = -180.
        QCOMPARE(
            services::str2long(Args {core::Blob {QByteArray("\x4C\xFF\xFF\xFF")}}), Value(-180));
        // The length is given because the constructor would otherwise stop at the zero byte and
        // pass one byte instead of two.
        QCOMPARE(services::str2long(QByteArray("\x01\x00", 2)), 1);
        // SRV in UTF-16, low byte first, with a two-byte terminator. The second block holds the
        // address of this one, so the string is reached through a pointer to a pointer.
        const quint32 text = services::allocBlock(QByteArray("S\0R\0V\0\0\0", 8));
        const quint32 ptr = services::allocBlock(services::bin4(text));
        QCOMPARE(services::GetMemoryDWORD(Args {double(ptr)}), Value(double(text)));
        QCOMPARE(services::GetMemoryLPString(Args {double(ptr), 0}), Value(u"SRV"_s));
        testkit::ScriptedErrors errors;
        // 12 is no address of an allocated block: the result is 0 and the error goes to the
        // collector, which has to exist before the call.
        QCOMPARE(services::GetMemoryDWORD(Args {12.0}), Value(0));
        QCOMPARE(errors.messages(), QStringList {u"Неверный адрес памяти 12"_s});
        services::freeBlock(text);
        services::freeBlock(ptr);
    }

    void timeLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QDateTime>("result");
        QTest::newRow("russian") << u"Текущее время на \\\\SRV равно 24.12.2026 17:30:05"_s
                                 << QDateTime(QDate(2026, 12, 24), QTime(17, 30, 5));
        // 25 cannot be a month, so the first number must be.
        QTest::newRow("english, day above 12")
            << u"Current time at \\\\SRV is 12/25/2026 10:15:30 AM"_s
            << QDateTime(QDate(2026, 12, 25), QTime(10, 15, 30));
        QTest::newRow("english pm") << u"Current time at \\\\SRV is 11/30/2026 1:02:03 PM"_s
                                    << QDateTime(QDate(2026, 11, 30), QTime(13, 2, 3));
        // 12/5 could be 12 May or 5 December; the fixed today is 5 December, which settles it as
        // month first.
        QTest::newRow("english, today month first")
            << u"Current time at \\\\SRV is 12/5/2026 9:00:00"_s
            << QDateTime(QDate(2026, 12, 5), QTime(9, 0, 0));
        // A line without a time gives an invalid QDateTime, which compares equal to a default one.
        QTest::newRow("no time stated") << u"Команда выполнена успешно."_s << QDateTime();
        QTest::newRow("one word only") << u"Current time"_s << QDateTime();
    }
    void timeLines()
    {
        QFETCH(QString, line);
        QFETCH(QDateTime, result);
        QCOMPARE(services::DataTimeString(line, u"SRV"_s), result);
    }

    void syncAsksOnlyBeyondTwoMinutes()
    {
        platform::FakeOsScope fake;
        // Captured by reference below, so assigning to it later moves the server's clock without
        // setting it again.
        QDateTime server = m_now.addSecs(100);
        services::setServerClock([&](const QString &) { return server; });
        testkit::ModalAnswerer answer(3000);
        services::NetServerTimeSync(u"\\\\SRV"_s);
        QVERIFY(fake->clockSets.empty());
        QCOMPARE(answer.seenTexts().size(), 0);

        // One second past the two minutes: 10:00:00 becomes 10:02:01, the time quoted in the
        // question. Both times fall on the same day, so no dates are shown.
        server = m_now.addSecs(121);
        answer.then(testkit::ModalAnswerer::clickButton(u"OK"_s));
        services::NetServerTimeSync(u"\\\\SRV"_s);
        QCOMPARE(answer.seenTitles(), QStringList {u"Ваше решение"_s});
        QCOMPARE(answer.seenTexts().value(0),
            u"Системное время Вашего компьютера 10:00:00\nне  соответствует сетевому "
            "времени 10:02:01\nУстановить сетевое время с сервера SRV ?"_s);
        QCOMPARE(fake->clockSets, std::vector<QDateTime> {server});
        // Signal 1 before the question and again before the clock is set.
        QCOMPARE(fake->sounds.size(), std::size_t(2));
    }

    void syncOtherDayShowsDatesAndCancelKeepsClock()
    {
        platform::FakeOsScope fake;
        // Exactly one day back: the time of day is the same, so only the dates can show the
        // difference.
        services::setServerClock([&](const QString &) { return m_now.addDays(-1); });
        testkit::ModalAnswerer answer(3000);
        answer.then(testkit::ModalAnswerer::clickButton(u"Cancel"_s));
        services::NetServerTimeSync(u"SRV"_s);
        QCOMPARE(answer.seenTexts().value(0),
            u"Системная дата/время Вашего компьютера 05.12.2026 10:00:00\nне  соответствует "
            "сетевой дате/времени 04.12.2026 10:00:00\nУстановить сетевую дату/время с "
            "сервера SRV ?"_s);
        QVERIFY(fake->clockSets.empty());
    }

    void refusedClockIsReported()
    {
        platform::FakeOsScope fake;
        // The fake system now refuses to set its clock. The user still agrees to the change, and
        // the failure arrives as a notice, not as a second box.
        fake->clockSettable = false;
        services::setServerClock([&](const QString &) { return m_now.addSecs(600); });
        testkit::ModalAnswerer answer(3000);
        answer.then(testkit::ModalAnswerer::clickButton(u"OK"_s));
        services::NetServerTimeSync(u"SRV"_s);
        QVERIFY(core::lastNotice().startsWith(u"Не удалось установить время компьютера"_s));
    }
};

QTEST_MAIN(TestWorkstation)
#include "tst_workstation.moc"
