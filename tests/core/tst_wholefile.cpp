/*
 * Checks that a write or an append either completes or leaves the earlier content in place. Each
 * row gives a size and a file size limit in bytes; the call runs inside testkit::underFileLimit,
 * which yields 1 for success and 0 for failure, and the file is then read back and compared. Every
 * row works in its own temporary folder, so nothing carries over between them.
 */
#include "core/wholefile.h"
#include "tests/support/filelimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The marker text keeps an absent file distinct from an empty one in the comparisons.
QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

void put(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace

// Files written whole or not at all, tried on a disk that fills up.
class TestWholeFile : public QObject
{
    Q_OBJECT

private slots:
    void writesWhole_data();
    void writesWhole();
    void appendsWhole_data();
    void appendsWhole();
    void missingFolder();
};

// The limit is inclusive: 4096 bytes pass under 4096, and 4097 fail.
void TestWholeFile::writesWhole_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("written");
    QTest::newRow("fits") << 1000 << 4096 << true;
    QTest::newRow("exactly the limit") << 4096 << 4096 << true;
    QTest::newRow("one byte over") << 4097 << 4096 << false;
    QTest::newRow("far over") << (1 << 20) << 4096 << false;
    QTest::newRow("nothing fits") << 10 << 0 << false;
}

void TestWholeFile::writesWhole()
{
    QFETCH(int, size);
    QFETCH(int, limit);
    QFETCH(bool, written);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"target.txt"_s);
    put(path, "old content");
    const QByteArray bytes(size, 'x');
    // Both the one-call form and the writer in steps.
    QCOMPARE(
        testkit::underFileLimit(rlim_t(limit), [&] { return core::writeWholeFile(path, bytes); }),
        written ? 1 : 0);
    QCOMPARE(contentOf(path), written ? bytes : QByteArray("old content"));
    // Puts the old content back, so the second form is judged on its own and not on what the first
    // one wrote.
    put(path, "old content");
    QCOMPARE(testkit::underFileLimit(rlim_t(limit),
                 [&] {
                     // Returning early destroys the writer without a commit, and the old content
                     // must then survive.
                     core::WholeFileWriter out(path);
                     if (!out.open())
                         return false;
                     // Pieces of 100 bytes with a shorter last one: 4097 bytes take 41 writes, the
                     // last of 97. The limit is thus met in the middle of a series of writes.
                     for (qsizetype at = 0; at < bytes.size(); at += 100)
                         if (!out.write(QByteArrayView(bytes.constData() + at,
                                 std::min<qsizetype>(100, bytes.size() - at))))
                             return false;
                     return out.commit();
                 }),
        written ? 1 : 0);
    QCOMPARE(contentOf(path), written ? bytes : QByteArray("old content"));
    // No temporary file is left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList {u"target.txt"_s});
}

void TestWholeFile::appendsWhole_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("appended");
    QTest::newRow("fits") << QByteArray("head") << 100 << 4096 << true;
    // 4000 + 200 passes the limit by 104 bytes, so 96 bytes of the entry would still fit; this is
    // the row where half an entry could remain.
    QTest::newRow("cut short") << QByteArray(4000, 'h') << 200 << 4096 << false;
    QTest::newRow("no room at all") << QByteArray(4096, 'h') << 1 << 4096 << false;
    QTest::newRow("new file fits") << QByteArray() << 100 << 4096 << true;
    // The expected size is 0, while an absent file would read as the 9 characters of the marker,
    // so an empty file has to be there after the failure.
    QTest::newRow("new file too big") << QByteArray() << 5000 << 4096 << false;
}

void TestWholeFile::appendsWhole()
{
    QFETCH(QByteArray, before);
    QFETCH(int, size);
    QFETCH(int, limit);
    QFETCH(bool, appended);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"log.txt"_s);
    // With no earlier content the file is not created, so the append has to create it.
    if (!before.isEmpty())
        put(path, before);
    const QByteArray entry(size, 'e');
    QCOMPARE(
        testkit::underFileLimit(rlim_t(limit), [&] { return core::appendWholeFile(path, entry); }),
        appended ? 1 : 0);
    // A failed append leaves the file as it was, never with half an entry.
    QCOMPARE(contentOf(path).size(), before.size() + (appended ? entry.size() : 0));
    // The size alone would miss old bytes that were overwritten; together with the prefix it shows
    // they are intact.
    QVERIFY(contentOf(path).startsWith(before));
}

void TestWholeFile::missingFolder()
{
    // The subfolder "none" is not created, so both calls must fail and give a reason.
    QTemporaryDir dir;
    QString error;
    QVERIFY(!core::writeWholeFile(dir.filePath(u"none/x.txt"_s), "x", &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!core::appendWholeFile(dir.filePath(u"none/x.txt"_s), "x", &error));
    QVERIFY(!error.isEmpty());
}

QTEST_GUILESS_MAIN(TestWholeFile)
#include "tst_wholefile.moc"
