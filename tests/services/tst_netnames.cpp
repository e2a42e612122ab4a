/*
 * Checks the number, signature, text and machine-name functions of services against pinned values
 * and against results rebuilt from platform::checksum16. A slot ending in _data fills the table of
 * rows, and QTest then runs the slot of the same name once per row. Tests that depend on the
 * computer, the user or mapped shares set up a FakeOsScope first, while the file probes begin on a
 * real file in a temporary directory and bring in the fake only for refused access.
 */
#include "services/netnames.h"

#include "core/clock.h"
#include "platform/checksum.h"
#include "platform/fakeos.h"
#include "tests/support/testkit.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sys/file.h>

using namespace Qt::StringLiterals;
using core::Args;
using core::Value;

class TestNetNames : public QObject
{
    Q_OBJECT

private slots:
    void nSys2007_data()
    {
        QTest::addColumn<Value>("arg");
        QTest::addColumn<double>("result");
        QTest::newRow("12") << Value(u"12"_s) << 2.2;
        // The same digits in the other order give 2.1 instead of 2.2, so the result depends on
        // their order and not just on which digits occur.
        QTest::newRow("21") << Value(u"21"_s) << 2.1;
        QTest::newRow("305") << Value(u"305"_s) << 15.0;
        QTest::newRow("no digits") << Value(u"abc0"_s) << 0.0;
        QTest::newRow("1") << Value(u"1"_s) << 1.1;
        // A number must give the same result as its digits passed as text in the "305" row.
        QTest::newRow("number") << Value(305) << 15.0;
        QTest::newRow("rounded") << Value(u"1113"_s) << 3.9;
    }
    void nSys2007()
    {
        QFETCH(Value, arg);
        QFETCH(double, result);
        QCOMPARE(services::nSYS2007(Args {arg}).toDouble(), result);
    }

    void signatureNeverZeroAndStable_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("signature");
        // Pinned: stored passwords depend on these values.
        QTest::newRow("empty") << QString() << 32767.0;
        QTest::newRow("ADMIN") << u"ADMIN"_s << 1340794132.0;
        QTest::newRow("ПАРОЛЬ") << u"ПАРОЛЬ"_s << 2127138515.0;
        QTest::newRow("1") << u"1"_s << 1539385206.0;
    }
    void signatureNeverZeroAndStable()
    {
        QFETCH(QString, text);
        QFETCH(double, signature);
        const Value s = services::iSYS2007(Args {text});
        QCOMPARE(s, Value(signature));
        // The repeated call would expose state carried over from one call to the next. The text
        // overload below returns a quint32 and must agree with the Value from the Args form.
        QCOMPARE(services::iSYS2007(Args {text}), s);
        QCOMPARE(services::iSYS2007(text), quint32(signature));
    }

    void signatureRange()
    {
        // The fixed seed makes a failure repeatable. Lengths run from 0 to 11 and characters from
        // 0x30 to 0x7F, so the texts stay within ASCII.
        QRandomGenerator gen(2007);
        for (int i = 0; i < 2000; ++i) {
            QString t;
            const int n = int(gen.bounded(12));
            for (int k = 0; k < n; ++k)
                t += QChar(char16_t(u'0' + gen.bounded(80)));
            const double s = services::iSYS2007(Args {t}).toDouble();
            // The lower bound of 1 keeps zero out of the results, and the upper bound is the
            // largest value that fits in 31 bits.
            QVERIFY(s >= 1 && s <= 2147483647.0);
        }
        QVERIFY(services::iSYS2007(u"ADMIN"_s) != services::iSYS2007(u"ADMIM"_s));
    }

    void signatureTaps()
    {
        const QString t = u"KASSA"_s;
        const double builtin = services::iSYS2007(Args {t}).toDouble();
        // An empty text, true and the spelled-out list must all match the call without a second
        // argument. The built-in taps are therefore 5, 11, 17 and 23, and blanks around the
        // numbers are ignored.
        QCOMPARE(services::iSYS2007(Args {t, u""_s}).toDouble(), builtin);
        QCOMPARE(services::iSYS2007(Args {t, true}).toDouble(), builtin);
        QCOMPARE(services::iSYS2007(Args {t, u" 5, 11 ,17,23"_s}).toDouble(), builtin);
        // Tap 0 is outside 1 to 31: only the characters are mixed in.
        const QByteArray bytes("KASSA");
        quint32 c = platform::checksum16(bytes);
        quint32 r = c + (c << platform::kSignatureSpreadShift);
        // Rebuilds the signature without any taps: each byte plus the addend is XORed in and the
        // mask keeps 31 bits. Because r is unsigned, overflow in the spread above simply wraps.
        for (char ch : bytes)
            r = (r ^ (quint32(uchar(ch)) + platform::kSignatureAddend)) & 0x7FFFFFFF;
        QCOMPARE(services::iSYS2007(Args {t, 0}).toDouble(), double(r));
        // Neither item is usable, since x is not a number and 40 lies above 31, so the result
        // equals that of tap 0.
        QCOMPARE(services::iSYS2007(Args {t, u"x,40"_s}).toDouble(), double(r));
        testkit::ScriptedErrors errors;
        // A number in place of the text is a wrong call: it reports one error and returns an empty
        // Value.
        QCOMPARE(services::iSYS2007(Args {5}), Value());
        QCOMPARE(errors.messages(), QStringList {u"Неверный вызов"_s});
    }

    void sys2007Text_data()
    {
        QTest::addColumn<Args>("args");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << Args {12} << u"12"_s;
        // Whole numbers are written without decimals, fractions with four, so 1.5 becomes 1.5000.
        QTest::newRow("fraction") << Args {1.5} << u"1.5000"_s;
        QTest::newRow("mixed") << Args {u"a"_s, true, false, QDate(2026, 12, 1)}
                               << u"aTF20261201"_s;
        QTest::newRow("date-time")
            << Args {QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))} << u"20260102030405"_s;
        QTest::newRow("null adds nothing") << Args {Value(), u"x"_s} << u"x"_s;
    }
    void sys2007Text()
    {
        QFETCH(Args, args);
        QFETCH(QString, text);
        QCOMPARE(services::sys2007Text(args), text);
    }

    void sums()
    {
        const double a = platform::checksum16(u"abc"_s), b = platform::checksum16(u"azc"_s);
        // The expected number is the checksum of "abc" times 65535 plus the checksum of "azc", the
        // same text with its b replaced by z.
        QCOMPARE(services::SYS2007(Args {u"abc"_s}), Value(a * 65535 + b));
        QCOMPARE(services::xSYS2007(Args {u"Я"_s}), Value(double(platform::checksum16(u"Я"_s))));
        // A single character gives its plain checksum, but a longer text is held only to a range:
        // below ten to the tenth by default, and below ten to the fourth when 4 is passed.
        const double x = services::xSYS2007(Args {u"длинный текст"_s}).toDouble();
        QVERIFY(x >= 0 && x < 1e10);
        QVERIFY(services::xSYS2007(Args {u"длинный текст"_s, 4}).toDouble() < 1e4);
    }

    void names()
    {
        platform::FakeOsScope fake;
        fake->computer = u"kassa-1"_s;
        fake->user = u"ivanov"_s;
        QCOMPARE(services::machineUserText(), u"KASSA-1#ivanov"_s);
        QCOMPARE(services::GetNetServ(), u"KASSA-1"_s);
        QCOMPARE(services::GetNetName(), u"ivanov"_s);
        // A user part of 0 counts as no name, while the machine part before the # is still
        // returned with its blanks trimmed.
        QCOMPARE(services::netNameOf(u"PC1 # 0"_s), QString());
        QCOMPARE(services::netServOf(u"PC1 # 0"_s), u"PC1"_s);
        QCOMPARE(services::netServOf(u"PC1"_s), QString());
        // Without a # the whole trimmed text is the name, and the machine part is empty.
        QCOMPARE(services::netNameOf(u" PC1 "_s), u"PC1"_s);
        QCOMPARE(services::GetNetUser(), u"ivanov"_s);
        QCOMPARE(services::GetNetDomain(u"\\\\X"_s), u"SHOP"_s);
        core::setFixedNow(QDateTime(QDate(2026, 12, 1), QTime(9, 5, 7)));
        QCOMPARE(services::GetNetDate(), QDate(2026, 12, 1));
        QCOMPARE(services::GetNetTime(), u"09:05:07"_s);
        // The fixed time is global, so it is taken back before other tests run.
        core::setFixedNow({});
    }

    void connection_data()
    {
        QTest::addColumn<Args>("args");
        QTest::addColumn<QString>("result");
        QTest::newRow("local drive") << Args {u"C:\\TEMP"_s} << u"C:"_s;
        QTest::newRow("flag and drive") << Args {u"C:"_s, true} << QString();
        QTest::newRow("mapped") << Args {u"/mnt/share"_s, true} << u"//srv/share"_s;
        QTest::newRow("no drive: itself") << Args {u"data"_s} << u"data"_s;
    }
    void connection()
    {
        QFETCH(Args, args);
        QFETCH(QString, result);
        platform::FakeOsScope fake;
        // Only this path is mapped, which is why C: with the flag set yields an empty result.
        fake->remotes[u"/mnt/share"_s] = u"//srv/share"_s;
        QCOMPARE(services::GetNetConnection(args), Value(result));
    }

    void probes()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"SD.db"_s);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(services::GetNetExcl(path));
        QVERIFY(services::GetNetWrit(dir.filePath(u"sd.DB"_s))); // names ignore case
        // An flock lock belongs to the open file description, so a lock held through f conflicts
        // with a probe that opens the file again, even within one process. LOCK_NB makes the call
        // fail at once instead of hanging if an earlier probe still held its lock.
        QCOMPARE(::flock(f.handle(), LOCK_EX | LOCK_NB), 0);
        QVERIFY(!services::GetNetExcl(path));
        QVERIFY(services::GetNetRead(path));
        QVERIFY(!services::GetNetRead(dir.filePath(u"none"_s)));
        // The read probe must not create the file it looks for.
        QVERIFY(!QFile::exists(dir.filePath(u"none"_s)));
        platform::FakeOsScope fake;
        // Only reading is refused, so the write probe on the same path must still succeed.
        fake->refuse(path, platform::Access::Read);
        QVERIFY(!services::GetNetRead(path));
        QVERIFY(services::GetNetWrit(path));
    }
};

QTEST_MAIN(TestNetNames)
#include "tst_netnames.moc"
