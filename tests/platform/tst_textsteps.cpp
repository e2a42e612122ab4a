/*
 * Reads and writes real files through FGETSs and FPUTSs, whose meaning depends on their arguments:
 * a path opens, a handle alone closes, and a handle with more arguments moves one item. The
 * helpers file() and items() turn a reading test into a comparison of input bytes with a list of
 * items. Mode values choose between lines and markup, and can be given as numbers or as names.
 * Failures come back as a null Value, and testkit::ScriptedErrors collects the messages where a
 * test expects one.
 */
#include "platform/textsteps.h"

#include "platform/codepages.h"
#include "tests/support/testkit.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using core::Value;

// The step-driven reader and writer on real files.
class TestTextSteps : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void reading_data();
    void reading();
    void crAtTheEndOfARead();
    void elementAcrossReads();
    void badModes_data();
    void badModes();
    void badStep();
    void openAndClose();
    void writing();

private:
    QString file(const QByteArray &bytes);
    // Every item of the file, "<null>" ending the list.
    QStringList items(const QString &path, const Value &mode);
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestTextSteps::init()
{
    // Runs before each test and data row, so the fixed names in.txt and out.txt do not meet
    // leftovers.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QString TestTextSteps::file(const QByteArray &bytes)
{
    // The name is fixed, so a second call in one test replaces the first file. Leaving the
    // function closes f, which flushes the bytes before the reader opens the path.
    const QString path = m_dir->filePath(u"in.txt"_s);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    f.write(bytes);
    return path;
}

QStringList TestTextSteps::items(const QString &path, const Value &mode)
{
    const Value h = platform::FGETSs(Value(path));
    if (!h.isNumeric())
        return {u"<not opened>"_s};
    QStringList out;
    // Declared outside the loop and passed to each call, so that bytes read ahead but not yet
    // handed out are there for the next item.
    QByteArray buffer;
    // The limit keeps a reader that never ends from hanging the test. In that case "<null>" is not
    // added and the comparison fails.
    for (int guard = 0; guard < 100000; ++guard) {
        const Value item = platform::FGETSs(h, buffer, mode);
        // Null ends the list, while an empty string is a real item: an empty line must not stop
        // the loop.
        if (item.isNull()) {
            out << u"<null>"_s;
            break;
        }
        out << item.toString();
    }
    platform::FGETSs(h);
    return out;
}

void TestTextSteps::reading_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Value>("mode");
    QTest::addColumn<QStringList>("expected");

    const Value plain;
    const QString n = u"<null>"_s;
    QTest::newRow("two lines") << QByteArray("a\r\nb") << plain << QStringList {u"a"_s, u"b"_s, n};
    // A break at the very end closes the last line and does not start another, so no empty item
    // follows "a".
    QTest::newRow("final break") << QByteArray("a\r\n") << plain << QStringList {u"a"_s, n};
    QTest::newRow("empty line") << QByteArray("a\r\n\r\nb") << plain
                                << QStringList {u"a"_s, u""_s, u"b"_s, n};
    // In this mode lines that are empty or hold nothing but spaces are passed over; the next row
    // asks for it by name, in mixed case.
    QTest::newRow("empty line skipped")
        << QByteArray("a\r\n\r\n  \r\nb") << Value(1.1) << QStringList {u"a"_s, u"b"_s, n};
    QTest::newRow("XMLcr by name")
        << QByteArray("a\n\nb\n") << Value(u"xmlCR"_s) << QStringList {u"a"_s, u"b"_s, n};
    // With a CR LF ahead, the single LF stays inside the item, giving "a\nb". In the row "lone LF"
    // there is no CR, and LF itself ends the line.
    QTest::newRow("LF before CR LF")
        << QByteArray("a\nb\r\nc") << plain << QStringList {u"a\nb"_s, u"c"_s, n};
    QTest::newRow("lone CR") << QByteArray("a\rb") << plain << QStringList {u"a"_s, u"b"_s, n};
    QTest::newRow("lone LF") << QByteArray("a\nb\n") << plain << QStringList {u"a"_s, u"b"_s, n};
    QTest::newRow("empty file") << QByteArray() << plain << QStringList {n};
    QTest::newRow("code page") << platform::encode(u"Привет\r\nмир"_s) << plain
                               << QStringList {u"Привет"_s, u"мир"_s, n};

    // An element holding just text comes out whole, as "<a>1</a>", whereas "<r>" comes alone
    // because another tag follows it. The indented row expects the same list, so white space
    // between tags yields no items.
    const QStringList four {u"<r>"_s, u"<a>1</a>"_s, u"<b/>"_s, u"</r>"_s, n};
    QTest::newRow("xml") << QByteArray("<r><a>1</a><b/></r>") << Value(1) << four;
    QTest::newRow("xml indented") << QByteArray("<r>\r\n  <a>1</a>\r\n\t<b/>\r\n</r>\r\n")
                                  << Value(u"XML"_s) << four;
    QTest::newRow("nested") << QByteArray("<a><b>1</b></a>") << Value(2)
                            << QStringList {u"<a>"_s, u"<b>1</b>"_s, u"</a>"_s, n};
    // The closing tag matches without regard to case and the attributes are not part of the name,
    // so P and p form one element.
    QTest::newRow("html small") << QByteArray("<P class=x>text</p>") << Value(u"html"_s)
                                << QStringList {u"<P class=x>text</p>"_s, n};
    // The text x is followed by a new tag and not by the closing one, so "<a>" and "x" are
    // separate items.
    QTest::newRow("text between") << QByteArray("<a>x<b/>y</a>") << Value(1)
                                  << QStringList {
                                         u"<a>"_s, u"x"_s, u"<b/>"_s, u"y"_s, u"</a>"_s, n};
    // A closing tag of another name does not complete the element; the three pieces are handed out
    // as they stand.
    QTest::newRow("other closing")
        << QByteArray("<a>1</b>") << Value(1) << QStringList {u"<a>"_s, u"1"_s, u"</b>"_s, n};
    // At the end of the file the unfinished element is still given out, tag and text apart, so no
    // data is lost.
    QTest::newRow("unclosed at end")
        << QByteArray("<a>1") << Value(1) << QStringList {u"<a>"_s, u"1"_s, n};
}

void TestTextSteps::reading()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Value, mode);
    QFETCH(QStringList, expected);
    QCOMPARE(items(file(bytes), mode), expected);
}

void TestTextSteps::crAtTheEndOfARead()
{
    // One byte short of a read, so that CR is the last byte of the first read and LF the first of
    // the second. Taking that CR for a lone break would turn the LF into a further, empty line and
    // give four items instead of three.
    const QByteArray first(platform::kFileStepRead - 1, 'x');
    const QStringList got = items(file(first + "\r\nyz"), Value());
    QCOMPARE(got.size(), 3);
    QCOMPARE(got.at(0).size(), platform::kFileStepRead - 1);
    QCOMPARE(got.at(1), u"yz"_s);
}

void TestTextSteps::elementAcrossReads()
{
    QByteArray bytes = "<r>";
    // The tag "<r>" and the spaces fill all but 5 bytes of the first read. Those take "<a>12", and
    // "345</a>" arrives with the second, so the element has to be joined before it is handed out.
    bytes += QByteArray(platform::kFileStepRead - 8, ' ');
    bytes += "<a>12345</a></r>";
    QCOMPARE(items(file(bytes), Value(1)),
        (QStringList {u"<r>"_s, u"<a>12345</a>"_s, u"</r>"_s, u"<null>"_s}));
}

void TestTextSteps::badModes_data()
{
    QTest::addColumn<Value>("mode");
    QTest::addColumn<QString>("message");

    QTest::newRow("3") << Value(3) << u"Неверный параметр типа файла"_s;
    QTest::newRow("date") << Value(QDate(2026, 1, 1)) << u"Неверный параметр типа файла"_s;
    QTest::newRow("CSV") << Value(u"CSV"_s) << u"Режим не поддерживается: CSV"_s;
}

void TestTextSteps::badModes()
{
    QFETCH(Value, mode);
    QFETCH(QString, message);
    testkit::ScriptedErrors errors;
    // Opening takes no mode, so a wrong one is noticed at the first read, with a valid handle.
    const Value h = platform::FGETSs(Value(file("a\r\n")));
    QByteArray buffer;
    QVERIFY(platform::FGETSs(h, buffer, mode).isNull());
    QCOMPARE(errors.messages(), QStringList {message});
    platform::FGETSs(h);
}

void TestTextSteps::badStep()
{
    testkit::ScriptedErrors errors;
    QByteArray buffer("a\r\n");
    // The message names the unknown step and the whole step string. It is the single message, so S
    // is accepted and the handle -1 raises no complaint of its own.
    QVERIFY(platform::runFileSteps(u"S X"_s, -1, buffer).isNull());
    QCOMPARE(errors.messages(), QStringList {u"Неверная микрокоманда X в S X"_s});
}

void TestTextSteps::openAndClose()
{
    QVERIFY(platform::FGETSs(Value(QString())).isNull());
    QVERIFY(platform::FGETSs(Value(m_dir->filePath(u"none.txt"_s))).isNull());
    QVERIFY(platform::FGETSs(Value(-1)).isNull());
    // A boolean is neither a path nor a handle and gives null, without being taken for the number
    // 1.
    QVERIFY(platform::FGETSs(Value(true)).isNull());
    const Value h = platform::FGETSs(Value(file("x")));
    QVERIFY(h.isNumeric());
    QCOMPARE(platform::FGETSs(h), Value(true));
    QVERIFY(platform::FGETSs(h).isNull()); // closed already
}

void TestTextSteps::writing()
{
    const QString path = m_dir->filePath(u"out.txt"_s);
    file("old content");
    // The helper can write just in.txt, so the file is renamed to give the writer a target that
    // already has content. The final comparison shows that opening it discards "old content".
    QFile::rename(m_dir->filePath(u"in.txt"_s), path);
    const Value h = platform::FPUTSs(Value(path));
    QVERIFY(h.isNumeric());
    // A null text is accepted and adds nothing, not even a line break, as the final bytes show.
    QCOMPARE(platform::FPUTSs(h, QString()), Value(true));
    QCOMPARE(platform::FPUTSs(h, u"строка"_s), Value(true));
    // Mode 1.1 ends the text with CR LF like the default does; the XML and JSON modes below add no
    // break, so "<a><b/>" stays together.
    QCOMPARE(platform::FPUTSs(h, u"дальше"_s, Value(1.1)), Value(true));
    QCOMPARE(platform::FPUTSs(h, u"<a>"_s, Value(u"XML"_s)), Value(true));
    QCOMPARE(platform::FPUTSs(h, u"<b/>"_s, Value(u"JSON"_s)), Value(true));
    {
        testkit::ScriptedErrors errors;
        // A refused mode must also write nothing: x is absent from the bytes compared below.
        QVERIFY(platform::FPUTSs(h, u"x"_s, Value(7)).isNull());
        QCOMPARE(errors.messages(), QStringList {u"Неверный параметр типа файла"_s});
    }
    // Closed before the file is read back, so that nothing is still waiting in a buffer.
    QCOMPARE(platform::FPUTSs(h), Value(true));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), platform::encode(u"строка\r\nдальше\r\n<a><b/>"_s));
    // The writer creates a file but not the folders leading to it.
    QVERIFY(platform::FPUTSs(Value(m_dir->filePath(u"no/such/folder/x.txt"_s))).isNull());
    QVERIFY(platform::FPUTSs(Value(-1), u"x"_s).isNull());
}

QTEST_GUILESS_MAIN(TestTextSteps)
#include "tst_textsteps.moc"
