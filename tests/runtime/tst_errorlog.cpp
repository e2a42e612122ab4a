/*
 * Compares the text an error leaves behind, in the log file and in the error box, with exact
 * strings. sample() and context() supply one fixed error with a fixed time, user and version, so
 * the expected texts can be written out in full. The layout of a single stack line is pinned
 * first, and the log entry and box tests rely on the same layout. The last two tests make the
 * write fail and look at the returned answer and the file. Tests that write use their own
 * temporary folder, so they do not depend on each other.
 */
#include "runtime/errorlog.h"

#include "tests/support/filelimit.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestErrorLog : public QObject
{
    Q_OBJECT

private:
    static core::ErrorInfo sample()
    {
        core::ErrorInfo info;
        info.number = 1098;
        info.message = u"Неверный вызов"_s;
        info.stack = {
            {u"ADDMASS"_s, u"add_sys.cpp"_s, 120, {}}, {u"START"_s, u"start.cpp"_s, 12, {}}};
        info.procedureLine = 7;
        return info;
    }
    static runtime::LogContext context()
    {
        return {QDateTime(QDate(2026, 12, 21), QTime(9, 5, 7)), QString(), u"KASSA#ivan"_s,
            u"1.0.0"_s, u"/opt/shop/shopbooks"_s};
    }

private slots:
    void stackLines_data();
    void stackLines();
    void firstAndSecondEntry();
    void boxLayout();
    void deepStackInBox();
    void unwritableLog();
    void fullDisk();
};

void TestErrorLog::stackLines_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("line");
    QTest::addColumn<bool>("first");
    QTest::addColumn<int>("procLine");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("expected");

    // The file name is padded to 12 characters and the number to 5, then two blanks follow: after
    // 12 that makes 3 + 2 = 5 blanks before F.
    QTest::newRow("short name, same line")
        << u"a.cpp"_s << 12 << true << 12 << QString() << u"a.cpp       :  12     F"_s;
    QTest::newRow("lines differ") << u"a.cpp"_s << 12 << true << 3 << QString()
                                  << u"a.cpp       :  12 : 3  F"_s;
    QTest::newRow("outer level ignores procedure line")
        << u"a.cpp"_s << 12 << false << 3 << QString() << u"a.cpp       :  12     F"_s;
    // The 17-character name and the six digits both exceed their columns: nothing is cut, only the
    // padding falls away.
    QTest::newRow("long name stays whole") << u"commonpr_long.cpp"_s << 123456 << true << 123456
                                           << QString() << u"commonpr_long.cpp:  123456  F"_s;
    // The source is trimmed and follows 50 padded characters and one blank, so the line is 50 + 1
    // + 5 = 56 characters long.
    QTest::newRow("source text padded to column 50")
        << u"a.cpp"_s << 1 << false << 1 << u"  x = 1  "_s
        << (u"a.cpp       :  1      F"_s.leftJustified(50, u' ') + u" x = 1"_s);
}

void TestErrorLog::stackLines()
{
    QFETCH(QString, file);
    QFETCH(int, line);
    QFETCH(bool, first);
    QFETCH(int, procLine);
    QFETCH(QString, source);
    QFETCH(QString, expected);
    QCOMPARE(runtime::stackLine({u"F"_s, file, line, source}, first, procLine), expected);
}

void TestErrorLog::firstAndSecondEntry()
{
    QTemporaryDir dir;
    const QString log = dir.filePath(u"ERRORLOG.TXT"_s);
    QVERIFY(runtime::appendLogEntry(log, sample(), context()));
    QVERIFY(runtime::appendLogEntry(log, sample(), context()));
    QFile f(log);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // An entry ends without a line break. The next append brings it along, so the first of the
    // four breaks below only ends the START line.
    const QString entry = u"**** 21.12.2026 09:05:07  KASSA#ivan ****\r\n"
                          u"**** v1.0.0 /opt/shop/shopbooks\r\n"
                          u"Error 1098 - Неверный вызов\r\n"
                          u"\r\n"
                          u"add_sys.cpp :  120 : 7  ADDMASS\r\n"
                          u"start.cpp   :  12     START"_s;
    // The first entry has no separator; three empty lines stand before the second.
    QCOMPARE(text, entry + u"\r\n\r\n\r\n\r\n"_s + entry);
}

void TestErrorLog::boxLayout()
{
    auto info = sample();
    info.stack[1].source = u"DO starter WITH 1"_s;
    // A short source stays on the frame's line after "==>", while these 60 characters move to a
    // line of their own, set off by a single \r.
    info.stack.push_back({u"X"_s, u"x.cpp"_s, 1, QString(60, u'y')});
    const QString box = runtime::boxText(info, context());
    QCOMPARE(box,
        u"v1.0.0 /opt/shop/shopbooks\rError 1098 - Неверный вызов\r\r"
        u"add_sys.cpp :  120 : 7  ADDMASS\r\r"
        u"start.cpp   :  12     START   ==> DO starter WITH 1\r\r"
        u"x.cpp       :  1      X  \r"_s
            + QString(60, u'y'));
}

void TestErrorLog::deepStackInBox()
{
    auto info = sample();
    // Ten frames are enough to drop the blank lines between them; nine still keep them.
    info.stack.assign(10, {u"P"_s, u"p.cpp"_s, 1, {}});
    const QString box = runtime::boxText(info, context());
    QVERIFY(!box.section(u"\r\r"_s, 1).contains(u"\r\r"_s)); // consecutive lines
    info.stack.resize(9);
    // One double \r closes the heading and eight stand between nine frames: 1 + 8 = 9.
    QCOMPARE(runtime::boxText(info, context()).count(u"\r\r"_s), 9);
}

void TestErrorLog::unwritableLog()
{
    // The folder does not exist and is not created for the log; the failure comes back as false.
    QVERIFY(!runtime::appendLogEntry(u"/nonexistent-folder/ERRORLOG.TXT"_s, sample(), context()));
}

// On a full disk an entry is missing, never half written, and the append says so.
void TestErrorLog::fullDisk()
{
    QTemporaryDir dir;
    const QString log = dir.filePath(u"ERRORLOG.TXT"_s);
    QVERIFY(runtime::appendLogEntry(log, sample(), context()));
    const qint64 one = QFileInfo(log).size();
    // Room for the first entry and a little more, not for a second one.
    const int answer = testkit::underFileLimit(
        rlim_t(one + 40), [&] { return runtime::appendLogEntry(log, sample(), context()); });
    // 0 is the append's false. Of the 40 spare bytes the separator needs 8, and the remaining 32
    // cannot hold even the 43-byte first line of an entry.
    QCOMPARE(answer, 0);
    QCOMPARE(QFileInfo(log).size(), one);
    // With room again, the next entry follows the first as usual.
    QVERIFY(runtime::appendLogEntry(log, sample(), context()));
    QFile f(log);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    QCOMPARE(text.count(u"**** 21.12.2026"_s), 2);
    // Two entries have one separator between them; one left over from the failed append would show
    // up here.
    QCOMPARE(text.count(u"\r\n\r\n\r\n\r\n"_s), 1);
}

// Creates only a QCoreApplication, so the tests run without a display and must not use widgets.
QTEST_GUILESS_MAIN(TestErrorLog)
#include "tst_errorlog.moc"
