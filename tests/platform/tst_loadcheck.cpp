/*
 * Checks that a file is turned down as loadable code when it, or the folder around it, can be
 * written by others, and that a proper library still loads. Qt Test runs init() before each data
 * row, so a row may spoil modes or paths without touching the next. Refusals are matched by a
 * fragment of the Russian message, which ties these tests to its wording.
 */
#include "platform/loadcheck.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

// What may be loaded as code: checked on files in a private folder.
class TestLoadCheck : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void refusals_data();
    void refusals();
    void loadsChecked();
    void refusesWhatIsNoLibrary();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_file;
};

void TestLoadCheck::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Folder 0750 and file 0640 are the accepted starting point; the rows then break one condition
    // at a time.
    QFile::setPermissions(m_dir->path(),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
            | QFile::ExeGroup);
    m_file = m_dir->filePath(u"module.upm"_s);
    QFile f(m_file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    QFile::setPermissions(m_file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
}

void TestLoadCheck::refusals_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("reason");

    QTest::newRow("own file") << u""_s << u""_s;
    QTest::newRow("group may write") << u"file 664"_s << u"в файл могут писать"_s;
    QTest::newRow("others may write") << u"file 646"_s << u"в файл могут писать"_s;
    QTest::newRow("folder open to all") << u"folder 777"_s << u"в папку могут писать"_s;
    QTest::newRow("folder open to group") << u"folder 775"_s << u"в папку могут писать"_s;
    QTest::newRow("link") << u"link"_s << u"ссылка"_s;
    QTest::newRow("folder") << u"dir"_s << u"не обычный файл"_s;
    QTest::newRow("missing") << u"missing"_s << u"не открывается"_s;
}

void TestLoadCheck::refusals()
{
    QFETCH(QString, change);
    QFETCH(QString, reason);
    QString path = m_file;
    // Modes are read as octal: "file 664" gives mid(5) = "664", which is 0664. Decimal reading
    // would set quite different bits.
    const auto mode = [](const QString &octal) { return octal.toUInt(nullptr, 8); };
    if (change.startsWith(u"file "_s)) {
        QCOMPARE(::chmod(QFile::encodeName(m_file).constData(), mode(change.mid(5))), 0);
    } else if (change.startsWith(u"folder "_s)) {
        QCOMPARE(::chmod(QFile::encodeName(m_dir->path()).constData(), mode(change.mid(7))), 0);
    } else if (change == u"link"_s) {
        path = m_dir->filePath(u"link.upm"_s);
        QVERIFY(QFile::link(m_file, path));
    } else if (change == u"dir"_s) {
        path = m_dir->path();
    } else if (change == u"missing"_s) {
        path = m_dir->filePath(u"none.upm"_s);
    }
    const QString why = platform::loadRefusal(path);
    // An empty reason means the path must be accepted, so the answer has to be empty too.
    if (reason.isEmpty())
        QCOMPARE(why, QString());
    else
        QVERIFY2(why.contains(reason), qPrintable(why));
}

void TestLoadCheck::loadsChecked()
{
    const QString copy = m_dir->filePath(u"Padeg3.dll"_s);
    QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + u"/Padeg3.dll"_s, copy));
    // QFile::copy carries over the source's permissions, so they are set to 0640 here whatever the
    // build folder uses.
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    QString why;
    const auto lib = platform::LoadedLibrary::open(copy, &why);
    QVERIFY2(lib, qPrintable(why));
    QCOMPARE(lib->path(), copy);
    QVERIFY(lib->symbol("GetFIOPadegFS"));
    QVERIFY(!lib->symbol("NoSuchFunction"));

    // The library is still held by lib, yet a second open must check the file again and refuse it.
    QCOMPARE(::chmod(QFile::encodeName(copy).constData(), 0666), 0);
    QVERIFY(!platform::LoadedLibrary::open(copy, &why));
    QVERIFY(why.contains(u"в файл могут писать"_s));
}

void TestLoadCheck::refusesWhatIsNoLibrary()
{
    QString why;
    // The one-byte file passes the permission checks, so this refusal comes from the loading step
    // and has its own message.
    QVERIFY(!platform::LoadedLibrary::open(m_file, &why));
    QVERIFY2(why.startsWith(u"библиотека не загружается"_s), qPrintable(why));
}

QTEST_GUILESS_MAIN(TestLoadCheck)
#include "tst_loadcheck.moc"
