/*
 * Tries the file functions on real files: searching by mask, taking lists of names apart,
 * extracting carried files, making temporary names, and appending to and recoding text files. Each
 * test starts from the same small tree in a temporary folder that init() makes the current one, so
 * relative names such as Data\a1.txt resolve, and cleanup() takes the tree away again. Settings
 * such as the carried root and the signal hook outlive a call, so the tests that change them
 * mostly put them back themselves. Failures are observed through testkit::ScriptedErrors, which
 * has to exist before the call it watches.
 */
#include "platform/checksum.h"
#include "platform/codepages.h"
#include "platform/fakeos.h"
#include "platform/files.h"

#include "core/array.h"
#include "core/notice.h"
#include "core/vars.h"
#include "tests/support/filelimit.h"
#include "tests/support/testkit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using core::Args;
using core::Value;

class TestFiles : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The folder the test program was started in, kept so that cleanup() can return to it.
    QString m_oldCwd;

    // The file is closed, and so flushed, when f goes out of scope. A failed QVERIFY marks the
    // test as failed but leaves only this helper, so the caller runs on.
    static void write(const QString &path, const QByteArray &data = "x")
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    // A file that cannot be opened reads as empty, so compare with content that is not empty or
    // check that the file exists.
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString at(const QString &name) const { return m_dir.filePath(name); }

private slots:
    // Runs before each test and each data row. The tests count on this tree: a1.txt with 5 bytes,
    // a2.txt with the single x that write() puts in by default, and one name with a leading dot,
    // which Unix treats as hidden.
    void init()
    {
        QVERIFY(m_dir.isValid());
        // Must be read before setCurrent(), or cleanup() would return into the temporary folder.
        m_oldCwd = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
        QDir d(m_dir.path());
        d.mkpath(u"Data/Sub"_s);
        write(at(u"Data/a1.txt"_s), "12345");
        write(at(u"Data/a2.txt"_s));
        write(at(u"Data/b.doc"_s));
        write(at(u"Data/.secret"_s));
    }
    void cleanup()
    {
        // Leaves the folder first, because the next line deletes it.
        QDir::setCurrent(m_oldCwd);
        QDir(m_dir.path()).removeRecursively();
        // m_dir serves the whole run, so its folder has to be there again for the next init().
        QDir().mkpath(m_dir.path());
        // Paths remembered by ExtractFILE point into the tree just deleted and would be given to
        // the next test.
        core::vars().remove(QString::fromUtf16(platform::kExtractCache));
    }

    void fileFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("hiddenToo");
        QTest::addColumn<bool>("found");
        // A mask has to fit exactly one file: a?.txt fits a1 and a2 and so counts as not found.
        QTest::newRow("two matches") << u"DATA\\a?.txt"_s << false << false;
        QTest::newRow("one match") << u"data\\A1.*"_s << false << true;
        QTest::newRow("hidden unasked") << u"data\\.secret"_s << false << false;
        QTest::newRow("hidden asked") << u"data\\.secret"_s << true << true;
        // A folder is found only when the name ends in a backslash; the next row asks without it
        // and fails.
        QTest::newRow("folder with backslash") << u"Data\\Sub\\"_s << false << true;
        QTest::newRow("folder without") << u"Data\\Sub"_s << false << false;
        QTest::newRow("missing") << u"Data\\none.txt"_s << false << false;
        QTest::newRow("empty") << QString() << false << false;
    }
    void fileFile()
    {
        QFETCH(QString, name);
        QFETCH(bool, hiddenToo);
        QFETCH(bool, found);
        QCOMPARE(platform::FileFILE(name, hiddenToo), found);
        Args args {name};
        // The flag is appended only when it is set, so the other rows try the call that leaves it
        // out.
        if (hiddenToo)
            args.append(true);
        QCOMPARE(platform::FileFILE(args), Value(found));
    }

    // The third argument chooses the answer: an array is filled with one row about the file, a
    // number picks a column of that row, the text t gives the time, and other text gives plain
    // true.
    void fileFileTargets()
    {
        const QString n = u"Data\\a1.txt"_s;
        const core::ArrayRef row = core::FwArray::create();
        QCOMPARE(platform::FileFILE(Args {n, 0, row}), Value(true));
        QCOMPARE(row->rows(), 1);
        QCOMPARE(row->columns(), 5);
        QCOMPARE(row->at(1, 1), Value(u"a1.txt"_s));
        QCOMPARE(row->at(1, 2), Value(5));
        QCOMPARE(row->at(1, 5), Value(u"A"_s));
        // Column 2 is the size, 5 bytes from the content 12345.
        QCOMPARE(platform::FileFILE(Args {n, 0, 2}), Value(5));
        const QDateTime t = platform::FileFILE(Args {n, 0, u"t"_s}).toDateTime();
        // The answer carries whole seconds, so the milliseconds are taken off the file's own time
        // before comparing.
        QCOMPARE(t,
            QFileInfo(at(u"Data/a1.txt"_s))
                .lastModified()
                .addMSecs(-QFileInfo(at(u"Data/a1.txt"_s)).lastModified().time().msec()));
        QCOMPARE(platform::FileFILE(Args {n, 0, u"x"_s}), Value(true));
        // The fourth argument is what comes back when the file is missing.
        QCOMPARE(platform::FileFILE(Args {u"none"_s, 0, 2, -1}), Value(-1));
        QCOMPARE(platform::FileFSIZE(n), 5);
        // A missing file has size -1, because 0 is the size of an empty one.
        QCOMPARE(platform::FileFSIZE(u"none"_s), -1);
        QCOMPARE(platform::FileFDATE(Args {u"none"_s}), Value::emptyDate());
        QCOMPARE(platform::FileFDATE(Args {u"none"_s, true}), Value::emptyDateTime());
        QCOMPARE(platform::FileFDATE(Args {n}).toDate(),
            QFileInfo(at(u"Data/a1.txt"_s)).lastModified().date());
        // The path comes back in the spelling on disk, whatever case was asked for.
        QCOMPARE(platform::FileFULLPATH(u"data\\A1.TXT"_s), at(u"Data/a1.txt"_s));
        QCOMPARE(platform::FileFULLPATH(u"data\\sub"_s), at(u"Data/Sub"_s));
        QCOMPARE(platform::FileFULLPATH(u"data\\.secret"_s), QString());
    }

    void fileNameList_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<Value>("mode");
        QTest::addColumn<Value>("result");
        // Two lines that differ in folder and name; the break after the last one does not count as
        // a third line.
        const QString two = u"C:\\A\\x.txt\r\nC:\\B\\y.txt\r\n"_s;
        // The same folder and extension written in different case, to show that they are compared
        // without regard to it.
        const QString same = u"C:\\A\\y.TXT\nc:\\a\\x.txt"_s;
        QTest::newRow("count") << two << Value() << Value(2);
        QTest::newRow("line 2") << two << Value(2) << Value(u"C:\\B\\y.txt"_s);
        QTest::newRow("no line 3") << two << Value(3) << Value(u""_s);
        QTest::newRow("D differs") << two << Value(u"D"_s) << Value(u""_s);
        // Bare names would be ambiguous when the folders differ, so the lines stay whole, joined
        // by a carriage return.
        QTest::newRow("F differs: whole lines")
            << two << Value(u"f"_s) << Value(u"C:\\A\\x.txt\rC:\\B\\y.txt"_s);
        QTest::newRow("F one line") << u"C:\\A\\x.txt"_s << Value(u"F"_s) << Value(u"x.txt"_s);
        // Numbers below zero stand for the letters: -1 acts as F here, and -3 as E further down.
        QTest::newRow("F same folder, case blind") << same << Value(-1) << Value(u"y.TXT\rx.txt"_s);
        // When the lines agree, the spelling of the first one is returned: C:\A, and TXT in the
        // next row.
        QTest::newRow("D same") << same << Value(u"D"_s) << Value(u"C:\\A"_s);
        QTest::newRow("E same") << same << Value(u"E"_s) << Value(u"TXT"_s);
        QTest::newRow("E differs") << u"a.txt\rb.doc"_s << Value(-3) << Value(u""_s);
        // Sorting also drops the empty line between b and c.
        QTest::newRow("S sorted") << u"b\r\rc\ra"_s << Value(u"S"_s) << Value(u"a\rb\rc"_s);
        // Unknown text falls back to counting; an unknown number is an error, see
        // fileNameListBadMode().
        QTest::newRow("other text is count") << two << Value(u"Q"_s) << Value(2);
    }
    void fileNameList()
    {
        QFETCH(QString, list);
        QFETCH(Value, mode);
        QFETCH(Value, result);
        Args args {list};
        if (!mode.isNull())
            args.append(mode);
        QCOMPARE(platform::СписокИменФайлов(args), result);
    }

    void fileNameListBadMode()
    {
        testkit::ScriptedErrors errors;
        QCOMPARE(platform::СписокИменФайлов(Args {u"a"_s, -5}), Value(u""_s));
        QCOMPARE(errors.messages(), QStringList {u"Ошибочный параметр 2: -5"_s});
    }

    void extractSearchesOnce()
    {
        // A root that does not exist, so that the answers below come from the folders and the
        // cache, not from a carried file.
        platform::setCarriedRoot(at(u"none"_s));
        QCOMPARE(platform::ExtractFILE(u"DATA\\a1.txt"_s), QString());
        QCOMPARE(
            platform::ExtractFILE(Args {u"A1.TXT"_s, at(u"Data"_s)}), Value(at(u"Data/a1.txt"_s)));
        // With the file gone, only the remembered path can give the answer in the next check, and
        // it is found although the name is now in small letters.
        QFile::remove(at(u"Data/a1.txt"_s));
        QCOMPARE(platform::ExtractFILE(Args {u"a1.txt"_s}), Value(at(u"Data/a1.txt"_s))); // cached
        QCOMPARE(platform::ExtractFILE(u"later.txt"_s), QString());
        write(at(u"later.txt"_s));
        QCOMPARE(platform::ExtractFILE(u"later.txt"_s), QString()); // not found stays so
        // A list: the first name that gives a path wins; a negative number skips folders.
        const core::ArrayRef folders = core::FwArray::create(2, 0);
        folders->set(1, u""_s);
        folders->set(2, at(u"Data"_s));
        QCOMPARE(platform::ExtractFILE(Args {u"zz.txt, a2.txt"_s, folders}),
            Value(at(u"Data/a2.txt"_s)));
        QCOMPARE(platform::ExtractFILE(Args {u"b.doc"_s, -1}), Value(u""_s));
        // With true as the third argument the content is returned instead of the path; for a name
        // not found that is null, as the next check shows.
        QCOMPARE(platform::ExtractFILE(Args {u"a2.txt"_s, 0, true}), Value(u"x"_s));
        QCOMPARE(platform::ExtractFILE(Args {u"nothing"_s, 0, true}), Value());
    }

    // A carried file is copied into the private temp folder under a name that holds a checksum of
    // its content.
    void extractCarriedCopy()
    {
        platform::FakeOsScope fake;
        QDir(m_dir.path()).mkpath(u"carried"_s);
        QDir(m_dir.path()).mkpath(u"private"_s);
        fake->tempDir = at(u"private"_s);
        platform::setCarriedRoot(at(u"carried"_s));
        write(at(u"carried/Padeg.dll"_s), "MZ-content");
        // The checksum covers the stem in capitals followed by the content, so a changed file gets
        // another name and never meets an old copy under the same one.
        const quint32 crc = platform::crc32("PADEG" + QByteArray("MZ-content"));
        const QString expected = at(u"private/ZTA_padeg_"_s) + QString::number(crc) + u".dll"_s;
        QCOMPARE(platform::ExtractFILE(u"padeg.dll"_s), expected);
        QCOMPARE(read(expected), QByteArray("MZ-content"));
        // A planted file of the expected name is checked, not trusted.
        core::vars().remove(QString::fromUtf16(platform::kExtractCache));
        write(expected, "evil");
        QCOMPARE(platform::ExtractFILE(u"padeg.dll"_s), expected);
        QCOMPARE(read(expected), QByteArray("MZ-content"));
        // The carried root is not reset by cleanup(), so it is set back here for the tests that
        // follow.
        platform::setCarriedRoot(u":/carried"_s);
    }

    void sys3Stems()
    {
        const QString a = platform::SYS3({}).toString();
        const QString b = platform::SYS3({}).toString();
        QCOMPARE(a.size(), 8);
        QVERIFY(a != b);
        QVERIFY(platform::SYS3(Args {u"C:\\T\\"_s}).toString().startsWith(u"C:\\T\\"_s));
        // Two characters of the folder, a separator added because none was there, and the stem of
        // 8 make 11.
        QCOMPARE(platform::SYS3(Args {u"/x"_s}).toString().size(), 11);
    }

    void sys3FindsWritableFolder()
    {
        platform::FakeOsScope fake;
        QDir d(m_dir.path());
        // 66 characters by itself, so any path that contains it is longer than 64.
        const QString longName =
            u"a-very-long-folder-name-that-passes-sixty-four-characters-xxxxxxxx"_s;
        d.mkpath(longName);
        d.mkpath(u"t"_s);
        fake->tempDir = at(longName);
        fake->environment[u"TEMP"_s] = at(u"t"_s);
        // With 64 the long temp folder is passed over and the one named by TEMP is taken; with 1,
        // below, the long folder is accepted.
        const QString r64 = platform::SYS3(Args {64}).toString();
        QVERIFY2(r64.startsWith(at(u"t/"_s)), qPrintable(r64));
        QCOMPARE(QDir(at(u"t"_s)).entryList(QDir::Files).size(), 0); // the probe is gone
        QVERIFY(platform::SYS3(Args {1}).toString().startsWith(at(longName) + u'/'));
        fake->tempDir = at(u"missing"_s);
        fake->environment.clear();
        // With no usable folder left the answer is empty text, not a name that could not be
        // written.
        QCOMPARE(platform::SYS3(Args {1, u"TXT"_s}), Value(u""_s));
    }

    void fopenAddAppends866()
    {
        const QString f = at(u"log.txt"_s);
        write(f, "old\r\n");
        // Each further argument becomes a line of its own, added after what the file already
        // holds.
        const int h = platform::FOPENadd(Args {f, u"Привет"_s, u"b"_s}).toInt();
        QVERIFY(h >= 0);
        // The limit of 3 cuts the text to abc; the line break of two bytes is counted too, which
        // makes 5.
        QCOMPARE(platform::fputs866(h, u"abcdef"_s, 3), 5);
        QVERIFY(platform::FCLOSE(h));
        QCOMPARE(read(f), QByteArray("old\r\n\x8F\xE0\xA8\xA2\xA5\xE2\r\nb\r\nabc\r\n"));
        const int h2 = platform::FOPENadd(at(u"new.txt"_s), {u"x"_s});
        QVERIFY(h2 >= 0);
        platform::FCLOSE(h2);
        QCOMPARE(read(at(u"new.txt"_s)), QByteArray("x\r\n"));
    }

    void fopenAddFailure()
    {
        std::vector<double> kinds;
        auto old = platform::setSignalHook([&](double k) { kinds.push_back(k); });
        const QString f = at(u"nofolder/x.txt"_s);
        QCOMPARE(platform::FOPENadd(Args {f}), Value(-1));
        // Put back before the checks, because a failing QCOMPARE returns at once and would leave a
        // hook that refers to the local kinds.
        platform::setSignalHook(old);
        QCOMPARE(core::lastNotice(), u"Ошибка открытия \r"_s + f);
        QCOMPARE(kinds, std::vector<double> {5});
    }

    void cpfileRecodes()
    {
        const QString f = at(u"dos.txt"_s);
        // Long enough to show that a line is not split or cut while it is recoded.
        const QByteArray longLine(600, 'a');
        // Three kinds of line end (a line feed, a carriage return, none at the end), and all of
        // them must come out as a carriage return with a line feed.
        write(f, "\x8F\xE0\xA8\xA2\xA5\xE2\n" + longLine + "\rend");
        ::chmod(QFile::encodeName(f).constData(), 0640);
        platform::cpfile(f);
        QCOMPARE(read(f), QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2\r\n") + longLine + "\r\nend\r\n");
        // The mode 0640 set above must survive the rewriting, so others still may not read the
        // file.
        QCOMPARE(QFileInfo(f).permissions() & QFile::ReadOther, QFile::Permissions());
        const QDateTime before = QFileInfo(f).lastModified();
        // Holds the time of the last metadata change, not an inode number. Writing the file anew
        // would move it even if the modification time were set back.
        const auto inode = QFileInfo(f).fileTime(QFile::FileMetadataChangeTime);
        // From 1251 to 1251 there is nothing to do, so the file must not be touched at all.
        platform::cpfile(Args {f, 1251, 1251});
        QCOMPARE(QFileInfo(f).lastModified(), before);
        QCOMPARE(QFileInfo(f).fileTime(QFile::FileMetadataChangeTime), inode);
        // No working copy may be left beside the file. entryList() is asked for files only, so the
        // folder Data does not show.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList {u"dos.txt"_s});
    }

    // On a full disk the user's file stays as it was and the failure is raised.
    void cpfileOnFullDisk()
    {
        const QString f = at(u"dos.txt"_s);
        // 8001 bytes; recoded they grow by one for the line break, well past the limit of 4096, so
        // writing fails part of the way through.
        const QByteArray original = QByteArray(8000, '\x8F') + "\n";
        write(f, original);
        const int answer = testkit::underFileLimit(4096, [&] {
            testkit::ScriptedErrors errors; // Ignore
            platform::cpfile(f);
            return errors.messages() == QStringList {u"Ошибка записи файла "_s + f};
        });
        // The lambda's true arrives as 1, meaning that the one expected message was raised.
        QCOMPARE(answer, 1);
        QCOMPARE(read(f), original);
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList {u"dos.txt"_s});
    }

    void extractOnFullDisk()
    {
        platform::FakeOsScope fake;
        QDir(m_dir.path()).mkpath(u"carried"_s);
        QDir(m_dir.path()).mkpath(u"private"_s);
        fake->tempDir = at(u"private"_s);
        platform::setCarriedRoot(at(u"carried"_s));
        // Twice the size the limit allows, give or take, so the copy cannot be completed.
        write(at(u"carried/Big.dat"_s), QByteArray(8000, 'b'));
        const int answer = testkit::underFileLimit(4096, [&] {
            testkit::ScriptedErrors errors; // Ignore
            return platform::ExtractFILE(u"big.dat"_s).isEmpty()
                && errors.messages() == QStringList {u"Ошибка извлечения ЗТИК: \rbig.dat"_s};
        });
        // Reset ahead of the checks, since a failing one would return before reaching it.
        platform::setCarriedRoot(u":/carried"_s);
        QCOMPARE(answer, 1);
        // no copy cut short is left to be found by a later run
        QCOMPARE(QDir(at(u"private"_s)).entryList(QDir::Files), QStringList());
    }

    // A missing file is reported as a read error, and no empty file is created in its place.
    void cpfileUnreadableKeepsNothingLost()
    {
        testkit::ScriptedErrors errors;
        platform::cpfile(at(u"none.txt"_s));
        QCOMPARE(errors.messages(), QStringList {u"Ошибка чтения файла "_s + at(u"none.txt"_s)});
        QVERIFY(!QFile::exists(at(u"none.txt"_s)));
    }

    void resolvesBackslashesCaseBlind()
    {
        // Folders that exist take their spelling from disk, while new.txt, which does not, keeps
        // the one given. A relative path stays relative.
        QCOMPARE(platform::resolvePath(u"DATA\\SUB\\new.txt"_s), u"Data/Sub/new.txt"_s);
        QCOMPARE(platform::resolvePath(at(u"data/A1.TXT"_s)), at(u"Data/a1.txt"_s));
    }
};

QTEST_GUILESS_MAIN(TestFiles)
#include "tst_files.moc"
