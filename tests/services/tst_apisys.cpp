/*
 * Exercises three services: packing values into bytes and back, memory blocks reached through a
 * numeric address, and the hooks that carry notes and sounds from the platform layer. Conversions
 * are driven by data rows and compared byte for byte. The block tests pass an address from one
 * call to the next, so the order of their steps matters. Tests of bad calls put up a
 * ScriptedErrors object first and read its messages after the call. The hook tests call DECLARER
 * before they use platform functions, and swap in a fake OS where sounds are counted.
 */
#include "services/apisys.h"

#include "core/array.h"
#include "platform/fakeos.h"
#include "platform/os.h"
#include "runtime/main_cls.h"
#include "runtime/screen.h"
#include "services/beeper.h"
#include "tests/support/testkit.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using core::Args;
using core::Value;

class TestApiSys : public QObject
{
    Q_OBJECT

    static QByteArray bytesOf(const Value &v) { return v.toBytes(); }

private slots:
    void bin4ToC_data()
    {
        QTest::addColumn<Args>("args");
        QTest::addColumn<QByteArray>("bytes");
        // The largest unsigned value and -1 pack to the same four bytes. Both ranges are accepted,
        // so the bytes alone do not tell which number went in.
        QTest::newRow("max unsigned") << Args {4294967295.0} << QByteArray("\xFF\xFF\xFF\xFF");
        QTest::newRow("-1") << Args {-1} << QByteArray("\xFF\xFF\xFF\xFF");
        // The length is passed because a QByteArray built from a bare literal ends at the first
        // zero byte, which here would leave it empty.
        QTest::newRow("2^31") << Args {2147483648.0} << QByteArray("\x00\x00\x00\x80", 4);
        // 258 is 1 * 256 + 2, so least significant first gives 02 01 00 00.
        QTest::newRow("258") << Args {258} << QByteArray("\x02\x01\x00\x00", 4);
        QTest::newRow("min signed") << Args {-2147483648.0} << QByteArray("\x00\x00\x00\x80", 4);
        // Text goes in as its characters, with no length or terminator, and the number follows in
        // four bytes: 2 + 4 = 6.
        QTest::newRow("text and number")
            << Args {u"ab"_s, 1} << QByteArray("ab\x01\x00\x00\x00", 6);
        QTest::newRow("cyrillic text in 1251") << Args {u"Я"_s} << QByteArray("\xDF");
    }
    void bin4ToC()
    {
        QFETCH(Args, args);
        QFETCH(QByteArray, bytes);
        QCOMPARE(bytesOf(services::Bin4ToC(args)), bytes);
    }

    void bin4ToCArrays()
    {
        const core::ArrayRef list = core::FwArray::create(2, 0);
        list->set(1, 1);
        list->set(2, u"z"_s);
        // With a list as the first argument the 99 after it is ignored: the result has four bytes
        // for 1 and one for z.
        QCOMPARE(bytesOf(services::Bin4ToC(Args {list, 99})), QByteArray("\x01\x00\x00\x00z", 5));
        // In a two-column array the second column says how to pack the first. The same 258 gives
        // 02 01 00 00 in row 1 and 01 02 in row 2, and the text adds one byte, 7 in all. The blank
        // in front of the 4 does no harm.
        const core::ArrayRef pairs = core::FwArray::create(3, 2);
        pairs->set(1, 1, 258);
        pairs->set(1, 2, u" 4rs"_s);
        pairs->set(2, 1, 258);
        pairs->set(2, 2, u"2S"_s); // two bytes, most significant first
        pairs->set(3, 1, u"x"_s);
        pairs->set(3, 2, u""_s);
        QCOMPARE(
            bytesOf(services::Bin4ToC(Args {pairs})), QByteArray("\x02\x01\x00\x00\x01\x02x", 7));
    }

    void bin4ToCBadValue()
    {
        testkit::ScriptedErrors errors;
        // One bad item voids the whole result: the 1 before it would have given four bytes, yet
        // nothing comes back.
        QCOMPARE(bytesOf(services::Bin4ToC(Args {1, true})), QByteArray());
        QCOMPARE(errors.messages(), QStringList {u"Неверное значение .T."_s});
        // 5e9 is above 4294967295 and does not fit in four bytes. The message shows it in full,
        // without an exponent.
        services::Bin4ToC(Args {5e9});
        QCOMPARE(errors.messages().last(), u"Неверное значение 5000000000"_s);
    }

    // The position counts from 1, and the sign of the count picks the byte order: positive for
    // least significant first, negative for most significant first.
    void bin4FromC_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("value");
        const QByteArray b258("\x02\x01\x00\x00", 4);
        QTest::newRow("defaults") << b258 << 1 << 4 << 258.0;
        // Read from the other end, 02 01 00 00 is 2 * 16777216 + 1 * 65536 = 33619968.
        QTest::newRow("most significant first") << b258 << 1 << -4 << 33619968.0;
        QTest::newRow("beyond the end") << b258 << 9 << 4 << 0.0;
        // From byte 2 on there are three bytes, 01 00 00. The missing fourth counts as zero and
        // raises no error.
        QTest::newRow("partly beyond") << b258 << 2 << 4 << 1.0;
        QTest::newRow("count 0") << b258 << 1 << 0 << 0.0;
        // These are the bytes -1 packs to, but they are read back as unsigned, so a negative
        // number does not survive the round trip.
        QTest::newRow("unsigned") << QByteArray("\xFF\xFF\xFF\xFF") << 1 << 4 << 4294967295.0;
        // The sixth byte weighs 256 to the power 5, which is 1099511627776. The result is beyond
        // 32 bits but still exact in a double.
        QTest::newRow("six bytes")
            << QByteArray("\x00\x00\x00\x00\x00\x01", 6) << 1 << 6 << 1099511627776.0;
    }
    void bin4FromC()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, first);
        QFETCH(int, count);
        QFETCH(double, value);
        QCOMPARE(services::Bin4FromC(Args {core::Blob {bytes}, first, count}), Value(value));
    }

    // One function does three jobs, told apart by its arguments: text and a size allocate, an
    // address with a second argument reads, and an address alone frees.
    void blocks()
    {
        const double a = services::GlobalAllocString00(Args {u"abc"_s, 10}).toDouble();
        QVERIFY(a > 0);
        QCOMPARE(services::blockBytes(quint32(a))->size(), 10);
        // A text as the second argument is a stop mark: reading ends before the zero character, so
        // the padding up to 10 is not returned.
        QCOMPARE(services::GlobalAllocString00(Args {a, QString(QChar(0))}), Value(u"abc"_s));
        QCOMPARE(services::GlobalAllocString00(Args {a, 2}), Value(u"ab"_s));
        // A count of 0 gives a null value, not an empty text.
        QCOMPARE(services::GlobalAllocString00(Args {a, 0}), Value());
        // Three bytes would hold the text with nothing after it. The block gets 5, room for the
        // text and two zero bytes.
        const double b = services::GlobalAllocString00(Args {u"abc"_s, 3}).toDouble();
        QCOMPARE(services::blockBytes(quint32(b))->size(), 5);
        // With true the whole block is read, zeros included. The literal keeps its embedded zeros
        // because the _s operator is given the length.
        QCOMPARE(services::GlobalAllocString00(Args {b, true}), Value(u"abc\0\0"_s));
        QCOMPARE(services::GlobalAllocString00(Args {a}), Value(true));
        QCOMPARE(services::GlobalAllocString00(Args {a}), Value(false)); // already freed
        // Address 0 is harmless in both forms: freeing it gives false and reading from it gives
        // null.
        QCOMPARE(services::GlobalAllocString00(Args {0}), Value(false));
        QCOMPARE(services::GlobalAllocString00(Args {0, 5}), Value());
        // An address inside a block reads from there on.
        QCOMPARE(services::GlobalAllocString00(Args {b + 1, 2}), Value(u"bc"_s));
        services::freeBlock(quint32(b));
    }

    void badBlockCalls_data()
    {
        QTest::addColumn<Args>("args");
        QTest::addColumn<QString>("message");
        // The block has to outlive this function, because its address sits in a row that runs
        // later.
        const double a = services::allocBlock("abc");
        QTest::newRow("no arguments") << Args {} << u"Неверный вызов"_s;
        QTest::newRow("date") << Args {QDate(2026, 1, 1)} << u"Неверный вызов"_s;
        QTest::newRow("text, text") << Args {u"a"_s, u"b"_s} << u"Неверный вызов"_s;
        QTest::newRow("freed address") << Args {123.0, 2} << u"Неверный адрес памяти 123"_s;
        // The message ends with the address, known only at run time. The cast to qint64 prints it
        // as a whole number, where a double could turn into exponent form.
        QTest::newRow("count beyond the block")
            << Args {a, 4} << u"Выход за границу блока памяти "_s + QString::number(qint64(a));
    }
    void badBlockCalls()
    {
        QFETCH(Args, args);
        QFETCH(QString, message);
        testkit::ScriptedErrors errors;
        QCOMPARE(services::GlobalAllocString00(args), Value());
        // Comparing with a list of one also proves that the call reported a single error.
        QCOMPARE(errors.messages(), QStringList {message});
    }

    void declarerHooksSoundSignal()
    {
        services::DECLARER();
        // Without a main object the note goes to the debug output.
        QTest::ignoreMessage(QtWarningMsg, "note");
        platform::logNote(u"note"_s);
        // With one it lands in the error log, without a box.
        QTemporaryDir dir;
        {
            runtime::Screen screen;
            runtime::Main main(&screen);
            main.setOnerror_filename(dir.filePath(u"ERRORLOG.TXT"_s));
            platform::logNote(u"Звук недоступен: нет устройства"_s);
        }
        QFile log(dir.filePath(u"ERRORLOG.TXT"_s));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(log.readAll()).contains(u"Звук недоступен: нет устройства"_s));
    }

    void noteUsesTheLogFallback()
    {
        // A program root that cannot take the log: the note goes where the
        // error handler's entries go, the user's data folder.
        QStandardPaths::setTestModeEnabled(true);
        services::DECLARER();
        QString fallback;
        {
            runtime::Screen screen;
            runtime::Main main(&screen);
            main.setOnerror_filename(u"/nonexistent-folder/ERRORLOG.TXT"_s);
            platform::logNote(u"Звук недоступен: нет устройства"_s);
            // The path is taken while Main is alive, since the file is read after this block ends.
            fallback = main.fallbackLogFile();
        }
        QVERIFY(!fallback.isEmpty());
        QFile log(fallback);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(log.readAll()).contains(u"Звук недоступен: нет устройства"_s));
        log.close();
        // An entry left behind would let a later run pass even if nothing had been written, so the
        // file is removed.
        QFile::remove(fallback);
    }

    void lowerLayersSoundThroughBeeper()
    {
        services::DECLARER();
        platform::FakeOsScope fake;
        platform::soundSignal(5);
        // Signal 5 is five tones with four gaps between them, 9 entries.
        QCOMPARE(fake->sounds.size(), std::size_t(9));
        services::setSoundsOn(false);
        platform::soundSignal(5);
        // Sounds go back on before the comparison, because a failing QCOMPARE leaves the function
        // at once and would keep them off for later tests.
        services::setSoundsOn(true);
        QCOMPARE(fake->sounds.size(), std::size_t(9));
    }
};

// The moc include below is needed because a class with Q_OBJECT is declared in this .cpp.
QTEST_MAIN(TestApiSys)
#include "tst_apisys.moc"
