/*
 * Runs the platform layer against the real system: file listing, access probes, copying, tree
 * removal, private temporary folders, code pages, checksums, sound and printers. File tests build
 * their own temporary folder and call LinuxOs directly, while one test goes through platform::os()
 * to see the recording double put in place and taken away again. Tests that need a sound device, a
 * printer or an ordinary user skip when the machine lacks it. TMPDIR, the log sink and the current
 * OS object are shared by the whole process, so tests that change them put them back.
 */
#include "platform/checksum.h"
#include "platform/codepages.h"
#include "platform/fakeos.h"
#include "platform/linuxos.h"
#include "platform/sound.h"
#include "tests/support/filelimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

class TestOs : public QObject
{
    Q_OBJECT

    static void write(const QString &path, const QByteArray &data = "x")
    {
        // The destructor of f closes and flushes it, so the data is on file when the helper
        // returns. A failed QVERIFY leaves this helper but not the test that called it.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

private slots:
    void wildcard_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("match");
        QTest::newRow("star") << u"*.txt"_s << u"a.TXT"_s << true;
        QTest::newRow("question") << u"a?c"_s << u"abc"_s << true;
        // A question mark stands for exactly one character, so "a?c" needs three characters and
        // "ac" has two.
        QTest::newRow("question needs one") << u"a?c"_s << u"ac"_s << false;
        QTest::newRow("cyrillic case") << u"ОТЧЁТ*"_s << u"отчёт1.doc"_s << true;
        // Brackets are plain characters here, unlike in shell patterns, where [a] would match the
        // single letter a.
        QTest::newRow("bracket literal") << u"[a].txt"_s << u"[a].txt"_s << true;
        QTest::newRow("no match") << u"*.doc"_s << u"a.docx"_s << false;
        // A star may have to give back what it took: the match needs an a with a b somewhere after
        // it, and the last star takes the closing "xx".
        QTest::newRow("stars") << u"*a*b*"_s << u"xxaxxbxx"_s << true;
    }
    void wildcard()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, name);
        QFETCH(bool, match);
        QCOMPARE(platform::wildcardMatch(pattern, name), match);
    }

    void listGivesAttributes()
    {
        QTemporaryDir dir;
        write(dir.filePath(u"a.txt"_s), "hello");
        write(dir.filePath(u".hidden"_s));
        QVERIFY(QDir(dir.path()).mkdir(u"sub"_s));
        ::chmod(QFile::encodeName(dir.filePath(u"a.txt"_s)).constData(), 0444);
        platform::LinuxOs os;
        const auto entries = os.list(dir.path(), u"*"_s);
        // The star also finds the dot file, and the entries "." and ".." are not counted.
        QCOMPARE(entries.size(), std::size_t(3));
        // Keyed by name, so the test does not depend on the order in which the folder is read.
        QHash<QString, QString> attrs;
        for (const auto &e : entries)
            attrs[e.name] = e.attributes();
        // Mode 0444 gives R, a leading dot gives H, and both files carry A; the folder has D
        // alone.
        QCOMPARE(attrs[u"a.txt"_s], u"RA"_s);
        QCOMPARE(attrs[u".hidden"_s], u"HA"_s);
        QCOMPARE(attrs[u"sub"_s], u"D"_s);
        QVERIFY(os.clearReadOnly(dir.filePath(u"a.txt"_s)));
        // The upper-case pattern must find a.txt although the file system tells case apart.
        // Listing afresh shows the attribute as it is on disk after R was cleared.
        QCOMPARE(os.list(dir.path(), u"A.TXT"_s).at(0).attributes(), u"A"_s);
        QCOMPARE(os.list(dir.path(), u"A.TXT"_s).at(0).size, 5);
    }

    void probesNeverCreate()
    {
        QTemporaryDir dir;
        platform::LinuxOs os;
        const QString missing = dir.filePath(u"none.dbf"_s);
        for (auto a :
            {platform::Access::Read, platform::Access::Write, platform::Access::Exclusive})
            QVERIFY(!os.probe(missing, a));
        // Opening for writing with a create flag would leave an empty file behind, so absence is
        // checked after all three kinds of access.
        QVERIFY(!QFile::exists(missing));
        QVERIFY(!os.probe(dir.path(), platform::Access::Read)); // a folder is no file
    }

    void exclusiveProbeSeesOtherHolders()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"sd.db"_s);
        write(path);
        platform::LinuxOs os;
        // With no other holder the probe succeeds. It must also let go of whatever it locked, or
        // the non-blocking flock below would fail.
        QVERIFY(os.probe(path, platform::Access::Exclusive));
        QFile other(path);
        QVERIFY(other.open(QIODevice::ReadWrite));
        // flock belongs to the open file description, so a second open of the same path conflicts
        // even inside one process. That lets the test play both holders.
        QCOMPARE(::flock(other.handle(), LOCK_EX | LOCK_NB), 0);
        QVERIFY(!os.probe(path, platform::Access::Exclusive));
        // The lock is advisory: plain read and write probes ignore it, and only the exclusive one
        // is refused.
        QVERIFY(os.probe(path, platform::Access::Read));
        QVERIFY(os.probe(path, platform::Access::Write));
        ::flock(other.handle(), LOCK_UN);
        // A record lock of the database kind counts too.
        struct flock fl = {};
        // Offset 0 and length 1 lock just the first byte, so the exclusive probe has to notice a
        // lock on part of the file. The flock was released above, which leaves this record lock as
        // the reason for the refusal.
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_len = 1;
        // The OFD kind is owned by the open file description. An ordinary F_SETLK lock is owned by
        // the process and would never conflict with a probe made from the same process. The kernel
        // wants l_pid to be 0 for it, which the zeroed struct provides.
        QCOMPARE(::fcntl(other.handle(), F_OFD_SETLK, &fl), 0);
        QVERIFY(!os.probe(path, platform::Access::Exclusive));
    }

    void readOnlyFileRefusesWrite()
    {
        // Root passes over the permission bits, so mode 0444 would refuse nothing.
        if (::geteuid() == 0)
            QSKIP("root may write any file; the double covers a refused probe");
        QTemporaryDir dir;
        const QString path = dir.filePath(u"ro.txt"_s);
        write(path);
        ::chmod(QFile::encodeName(path).constData(), 0444);
        platform::LinuxOs os;
        QVERIFY(os.probe(path, platform::Access::Read));
        QVERIFY(!os.probe(path, platform::Access::Write));
        QVERIFY(!os.probe(path, platform::Access::Exclusive));
    }

    void removeTreeKeepsLinkTargets()
    {
        QTemporaryDir dir;
        QDir d(dir.path());
        QVERIFY(d.mkpath(u"keep"_s));
        write(d.filePath(u"keep/precious.txt"_s));
        QVERIFY(d.mkpath(u"tree/a/b"_s));
        write(d.filePath(u"tree/a/b/f.txt"_s));
        write(d.filePath(u"tree/.h"_s));
        // One link leads to a folder and one to a file, both outside the tree. Removal has to
        // unlink them as entries; descending through tree/a/link would delete precious.txt.
        QVERIFY(QFile::link(d.filePath(u"keep"_s), d.filePath(u"tree/a/link"_s)));
        QVERIFY(QFile::link(d.filePath(u"keep/precious.txt"_s), d.filePath(u"tree/flink"_s)));
        platform::LinuxOs os;
        QVERIFY(os.removeTree(d.filePath(u"tree"_s)));
        QVERIFY(!QFileInfo::exists(d.filePath(u"tree"_s)));
        QVERIFY(QFile::exists(d.filePath(u"keep/precious.txt"_s)));
        // A link to a folder given itself: the link goes, the folder stays.
        QVERIFY(QFile::link(d.filePath(u"keep"_s), d.filePath(u"klink"_s)));
        QVERIFY(os.removeTree(d.filePath(u"klink"_s)));
        QVERIFY(QFile::exists(d.filePath(u"keep/precious.txt"_s)));
    }

    void copyNeverHalfOverwrites()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath(u"a"_s), b = dir.filePath(u"b"_s);
        write(a, "new");
        write(b, "old");
        platform::LinuxOs os;
        // The last argument allows replacing an existing target. Without it the copy is refused
        // and b keeps its old bytes.
        QVERIFY(!os.copyFile(a, b, false));
        QFile fb(b);
        QVERIFY(fb.open(QIODevice::ReadOnly));
        QCOMPARE(fb.readAll(), QByteArray("old"));
        fb.close();
        QVERIFY(os.copyFile(a, b, true));
        QVERIFY(fb.open(QIODevice::ReadOnly));
        QCOMPARE(fb.readAll(), QByteArray("new"));
        // A missing source is a failure even when overwriting is allowed.
        QVERIFY(!os.copyFile(dir.filePath(u"none"_s), b, true));
    }

    // Printing to a file copies it: on a full disk that is a failure, and no
    // target cut short appears.
    void copyOnFullDisk()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath(u"a"_s), b = dir.filePath(u"b"_s);
        write(a, QByteArray(8000, 'p')); // below the size Qt would write unbuffered
        write(b, "old");
        platform::LinuxOs os;
        // The 8000 bytes do not fit under the 4096 limit. Being small enough to sit in a buffer,
        // they may meet the error only when flushed, so a copy that checks its write calls alone
        // could report success.
        QCOMPARE(testkit::underFileLimit(4096, [&] { return os.copyFile(a, b, true); }), 0);
        QFile fb(b);
        QVERIFY(fb.open(QIODevice::ReadOnly));
        // The old content survives whole, so the target may not be truncated before the new data
        // is known to be complete.
        QCOMPARE(fb.readAll(), QByteArray("old"));
        QCOMPARE(testkit::underFileLimit(
                     4096, [&] { return os.copyFile(a, dir.filePath(u"c"_s), false); }),
            0);
        QVERIFY(!QFile::exists(dir.filePath(u"c"_s)));
        // The full listing also catches a leftover working file under another name, which the
        // check for c would miss.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), (QStringList {u"a"_s, u"b"_s}));
    }

    void privateTempIsOwnerOnly()
    {
        QTemporaryDir tmp;
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
        platform::LinuxOs os;
        const QString p = os.privateTempDir();
        // Unset before the checks, because a failing check returns at once and would leave TMPDIR
        // pointing at a folder about to be deleted.
        qunsetenv("TMPDIR");
        QVERIFY(p.startsWith(tmp.path()));
        struct stat st;
        // lstat describes the path itself, so a link would not pass with the mode and owner of its
        // target.
        QCOMPARE(::lstat(QFile::encodeName(p).constData(), &st), 0);
        // The mask drops the file type bits; 0700 leaves group and others no access.
        QCOMPARE(int(st.st_mode & 0777), 0700);
        QCOMPARE(st.st_uid, ::geteuid());
    }

    void privateTempRefusesPlantedLink()
    {
        QTemporaryDir tmp, elsewhere;
        // The name ends in the effective user id, for example shopbooks-1000. With a link already
        // standing there, the call must neither use it nor give up, but answer with another folder
        // that has mode 0700.
        const QString planted = tmp.path() + u"/shopbooks-"_s + QString::number(::geteuid());
        QVERIFY(QFile::link(elsewhere.path(), planted));
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
        platform::LinuxOs os;
        const QString p = os.privateTempDir();
        qunsetenv("TMPDIR");
        QVERIFY(!p.isEmpty());
        QVERIFY(p != planted);
        QVERIFY(!QFileInfo(p).isSymLink());
        struct stat st;
        QCOMPARE(::lstat(QFile::encodeName(p).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0700);
    }

    void codePages_data()
    {
        QTest::addColumn<int>("cp");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // The space before the last A is needed: a hex escape takes in every hex digit that
        // follows, so "\xF1A" would be read as one number. The text mixes Cyrillic letters with a
        // Latin A to cover both halves of the table.
        QTest::newRow("866") << 866 << QByteArray("\x80\xA0\xE0\xF0\xF1 A") << u"АарЁё A"_s;
        QTest::newRow("1251") << 1251 << QByteArray("\xC0\xE0\xF0\xA8\xB8 A") << u"АарЁё A"_s;
        QTest::newRow("koi8-r") << 20866 << QByteArray("\xE1\xC1\xD2\xB3\xA3 A") << u"АарЁё A"_s;
        // Number 878 must pick the same table as 20866, where 0xE1 is А. Under 866 that byte would
        // be с.
        QTest::newRow("866 as 878 is koi8") << 878 << QByteArray("\xE1") << u"А"_s;
    }
    void codePages()
    {
        QFETCH(int, cp);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        // Both directions are checked, so a row needs bytes and text that map one to one.
        QCOMPARE(platform::decode(bytes, cp), text);
        QCOMPARE(platform::encode(text, cp), bytes);
    }

    void recodeAndUnknown()
    {
        QCOMPARE(platform::recode("\x8F\xE0\xA8\xA2\xA5\xE2", 866, 1251),
            QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2")); // Привет
        // Code page 866 has no euro sign; an unmappable character becomes a question mark and is
        // not dropped.
        QCOMPARE(platform::encode(u"€"_s, 866), QByteArray("?"));
        QVERIFY(platform::isKnownCodePage(878));
        QVERIFY(!platform::isKnownCodePage(437));
    }

    void checksums()
    {
        QCOMPARE(
            platform::checksum16(QByteArray("123456789")), quint16(0x29B1)); // CRC-16/CCITT-FALSE
        // The digits 1 to 9 are the customary check input for CRC algorithms, so both results can
        // be compared with published tables.
        QCOMPARE(platform::crc32(QByteArray("123456789")), quint32(0xCBF43926));
    }

    void doubleRecordsAndIsScoped()
    {
        {
            // While fake lives, platform::os() answers with the double; the inner block exists to
            // end that before the last check.
            platform::FakeOsScope fake;
            platform::os().tone(440, 8);
            platform::os().pause(16);
            QVERIFY(platform::os().setLocalTime(QDateTime(QDate(2026, 12, 1), QTime(10, 0))));
            // A pause is recorded as a sound of frequency 0 in the same list, so the order of
            // tones and silences can be compared: {440, 8}, then {0, 16}.
            QCOMPARE(fake->sounds, (std::vector<platform::FakeOs::Sound> {{440, 8}, {0, 16}}));
            QCOMPARE(fake->clockSets.size(), std::size_t(1));
            QCOMPARE(platform::os().computerName(), u"PC1"_s);
        }
        // A pointer cast gives null on a mismatch, which shows that the double is no longer the
        // current object.
        QVERIFY(dynamic_cast<platform::FakeOs *>(&platform::os()) == nullptr);
    }

    void realAlsaWhenPresent()
    {
        platform::AlsaTone alsa;
        if (!alsa.available())
            QSKIP(qPrintable(u"no ALSA output device: "_s + alsa.problem()));
        QVERIFY(alsa.play(1000, 8));
    }

    void missingSoundDeviceSaysSoOnce()
    {
        platform::AlsaTone probe;
        if (probe.available())
            QSKIP("a sound device is present; the silent path is not reachable");
        QStringList notes;
        // The sink refers to the local list notes, so it must not stay installed after this
        // function; the old one is kept to be put back.
        auto old = platform::setLogSink([&](const QString &t) { notes << t; });
        platform::LinuxOs os;
        QElapsedTimer clock;
        clock.start();
        // Both calls use one LinuxOs object: each reports failure, but the log gets a single note.
        QVERIFY(!os.tone(1000, 20));
        QVERIFY(!os.tone(1000, 20));
        // Two tones of 20 ms make at least 40 ms, so the timing of a melody holds without a
        // device.
        QVERIFY(clock.elapsed() >= 40); // the tone still takes its time
        platform::setLogSink(old);
        QCOMPARE(notes.size(), 1);
        QVERIFY(notes[0].startsWith(u"Звук недоступен: "_s));
    }

    void realCupsWhenPresent()
    {
        platform::LinuxOs os;
        const QStringList printers = os.printers();
        if (printers.isEmpty())
            QSKIP("no CUPS printer (or no CUPS server) on this machine");
        // A machine may have printers and no default, so an empty current printer is accepted.
        QVERIFY(printers.contains(os.currentPrinter()) || os.currentPrinter().isEmpty());
        // The name is matched without regard to case, but the spelling from the list is what is
        // kept, as the next check shows.
        QVERIFY(os.setCurrentPrinter(printers.first().toUpper()));
        QCOMPARE(os.currentPrinter(), printers.first());
        os.activeJobs(printers.first()); // answers without failing
        QVERIFY(!os.setCurrentPrinter(u"no such printer here"_s));
    }
};

QTEST_GUILESS_MAIN(TestOs)
#include "tst_os.moc"
