/*
 * Exercises a settings store that keeps one section of an ini file in memory, answers and changes
 * settings by name, and writes the section back among the others. SetGetPropFILE picks the
 * operation from its arguments: flag, section and path load; a name reads; a name and a value set;
 * a flag and 0 save; no arguments release the store. xSetGetPropFILE is the layer below, takes the
 * store's name first and reaches single rows. The store outlives a call, so cleanup releases it
 * after each test.
 */
#include "core/array.h"
#include "core/settingsstore.h"
#include "tests/support/testkit.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using namespace Qt::StringLiterals;
using core::Args;
using core::Value;

namespace {

// The store behind SetGetPropFILE. Passing this name to xSetGetPropFILE lets a test look at the
// same rows directly.
const QString kStore = QString::fromUtf16(core::kSettingsStoreName);

// A missing file gives a marker text, so it cannot be mistaken for an empty one. Reading without
// text mode keeps CR LF as stored.
QString readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return u"(missing)"_s;
    return QString::fromUtf8(f.readAll());
}

// QVERIFY returns only from this helper: a failed open marks the test as failed, but the caller
// still goes on.
void writeFile(const QString &path, const QString &text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

// The tested section lies between two others, has a comment, and the last line has no line break.
// A save must keep both neighbours.
const QString kOwners = u"[Other]\r\na = 1\r\n[User]\r\nb = 2  && note\r\n[Other2]\r\nc = 3"_s;

} // namespace

class TestSettingsStore : public QObject
{
    Q_OBJECT

private slots:
    // Releases the main store even after a failed test, so rows do not leak into the next one.
    void cleanup() { core::SetGetPropFILE(Args {}); }
    void withoutStore();
    void loadAndSave_data();
    void loadAndSave();
    void headKept();
    void emptyStoreDeletesFile();
    void namesIgnoreBlanksAndCase();
    void flagsAndComments();
    void ampersandValueNotSaved();
    void lineBreaksReadBackWhole_data();
    void lineBreaksReadBackWhole();
    void failedSaveKeepsFile();
    void sectionLinesStaySections();
    void getIntoProperty();
    void wrongCalls();
    void lowerLayer();
};

void TestSettingsStore::withoutStore()
{
    QVERIFY(!core::settingsStoreExists());
    // Without a store a read is expected to give 0; an unknown name in a loaded store gives false,
    // see loadAndSave.
    QCOMPARE(core::SetGetPropFILE(Args {u"BEEPER"_s}), Value(0));
    // Setting a value does not create a store: the read that follows still gives 0.
    QCOMPARE(core::SetGetPropFILE(Args {u"BEEPER"_s, 1}), Value(false));
    QCOMPARE(core::SetGetPropFILE(Args {u"BEEPER"_s}), Value(0));
    // With no store there is nothing to write, and the save counts as a success.
    QCOMPARE(core::SetGetPropFILE(Args {false, 0}), Value(true));
    QCOMPARE(core::SetGetPropFILE(Args {1}), Value(QString()));
    QCOMPARE(core::SetGetPropFILE(Args {2}), Value(QString()));
    QCOMPARE(core::SetGetPropFILE(Args {}), Value(true));
    QVERIFY(!core::settingsStoreExists());
}

void TestSettingsStore::loadAndSave_data()
{
    QTest::addColumn<Value>("flag");
    QTest::addColumn<QString>("saved");

    // The saved section moves to the front, followed by an empty line, and the other sections
    // follow in their old order.
    const QString others = u"\r\n[Other]\r\na = 1\r\n[Other2]\r\nc = 3"_s;
    QTest::newRow("loaded lines saved")
        << Value(true) << u"[User]\r\nb = 2\r\nd = 5\r\n\r\n"_s + others;
    QTest::newRow("loaded lines left out") << Value(false) << u"[User]\r\nd = 5\r\n\r\n"_s + others;
    // Empty text and 0 count as false, so these rows expect the same file as the false flag.
    QTest::newRow("flag empty text") << Value(QString()) << u"[User]\r\nd = 5\r\n\r\n"_s + others;
    QTest::newRow("flag zero") << Value(0) << u"[User]\r\nd = 5\r\n\r\n"_s + others;
}

void TestSettingsStore::loadAndSave()
{
    QFETCH(Value, flag);
    QFETCH(QString, saved);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"user.ini"_s);
    writeFile(path, kOwners);

    // The same flag goes into the load and the save. It decides about the line read from the file,
    // "b"; "d" is set by the program without a flag and is written in every row.
    QCOMPARE(core::SetGetPropFILE(Args {flag, u"User"_s, path}), Value(false));
    QVERIFY(core::settingsStoreExists());
    // Zero after the store's name asks for the number of rows: only "b" was taken from the file.
    QCOMPARE(core::xSetGetPropFILE(Args {kStore, 0}), Value(1));
    // The value comes back as a number, not as the text found in the file.
    QCOMPARE(core::SetGetPropFILE(Args {u"b"_s}), Value(2));
    QCOMPARE(
        core::xSetGetPropFILE(Args {kStore, 1, 3}), Value(QString())); // comments are not taken
    // "a" exists only in [Other], so it is unknown to this store.
    QCOMPARE(core::SetGetPropFILE(Args {u"a"_s}), Value(false));
    QCOMPARE(core::SetGetPropFILE(Args {1}), Value(path));
    QCOMPARE(core::SetGetPropFILE(Args {2}), Value(u"User"_s));

    QCOMPARE(core::SetGetPropFILE(Args {u"d"_s, 5}), Value(false));
    QCOMPARE(core::SetGetPropFILE(Args {flag, 0}), Value(true));
    QCOMPARE(readFile(path), saved);
    // the save leaves the store in memory; a second save writes the same
    QCOMPARE(core::SetGetPropFILE(Args {flag, 0}), Value(true));
    QCOMPARE(readFile(path), saved);
}

void TestSettingsStore::headKept()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"s.ini"_s);
    // "x = 1" stands before the first section, and [User] occurs twice with [Other] ahead of it.
    writeFile(path, u"x = 1\r\n[Other]\r\nq = 2\r\n[User]\r\nold = 1\r\n[User]\r\nold2 = 2\r\n"_s);
    core::SetGetPropFILE(Args {true, u"User"_s, path});
    // The second stretch was read too; stopping at the end of the first would lose it on saving.
    QCOMPARE(core::SetGetPropFILE(Args {u"old2"_s}), Value(2));
    core::SetGetPropFILE(Args {true, 0});
    // both stretches of the section are replaced by one block after the head
    QCOMPARE(
        readFile(path), u"x = 1\r\n[User]\r\nold = 1\r\nold2 = 2\r\n\r\n\r\n[Other]\r\nq = 2"_s);
}

void TestSettingsStore::emptyStoreDeletesFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"s.ini"_s);
    writeFile(path, u"[User]\r\n&& nothing but a comment\r\n"_s);
    // The section is asked for as "user" and the file says [User]: section names match whatever
    // their case.
    core::SetGetPropFILE(Args {true, u"user"_s, path});
    QCOMPARE(core::xSetGetPropFILE(Args {kStore, 0}), Value(0));
    // No rows means no section to write, and as the file holds nothing else it is deleted and not
    // left empty.
    QCOMPARE(core::SetGetPropFILE(Args {true, 0}), Value(true));
    QVERIFY(!QFile::exists(path));
    // a missing file loads as an empty store and is created by a save with rows
    core::SetGetPropFILE(Args {true, u"User"_s, path});
    core::SetGetPropFILE(Args {u"Принтер"_s, u"Лазерный"_s});
    QCOMPARE(core::SetGetPropFILE(Args {true, 0}), Value(true));
    // The text is written between apostrophes, while numbers, as in "d = 5", are written bare.
    QCOMPARE(readFile(path), u"[User]\r\nПринтер = 'Лазерный'\r\n\r\n"_s);
}

void TestSettingsStore::namesIgnoreBlanksAndCase()
{
    QTemporaryDir dir;
    core::SetGetPropFILE(Args {true, u"User"_s, dir.filePath(u"s.ini"_s)});
    core::SetGetPropFILE(Args {u"Строка отладки"_s, u"? 1"_s});
    QCOMPARE(core::SetGetPropFILE(Args {u"строка  ОТЛАДКИ"_s}), Value(u"? 1"_s));
    QCOMPARE(core::SetGetPropFILE(Args {u"СтрокаОтладки"_s}), Value(u"? 1"_s));
    // A third spelling changes the value of the existing row and adds no new one.
    core::SetGetPropFILE(Args {u"СТРОКА ОТЛАДКИ"_s, u"? 2"_s});
    QCOMPARE(core::xSetGetPropFILE(Args {kStore, 0}), Value(1));
    // The row keeps the first spelling, with its blanks removed.
    QCOMPARE(core::xSetGetPropFILE(Args {kStore, 1, 1}), Value(u"Строкаотладки"_s));
}

void TestSettingsStore::flagsAndComments()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"s.ini"_s);
    core::SetGetPropFILE(Args {true, u"User"_s, path});
    // The third argument has two meanings: a text is the comment of the setting, and false keeps
    // the setting out of the file.
    core::SetGetPropFILE(Args {u"BEEPER"_s, 1, u"звук выключен"_s});
    core::SetGetPropFILE(Args {u"Picture"_s, QString(), false});
    core::SetGetPropFILE(Args {u"AutoCompTextBox"_s, 0});
    core::SetGetPropFILE(Args {u"BEEPER"_s, 0, false}); // keeps its comment, drops its save flag
    // A setting that is not saved can still be read from memory.
    QCOMPARE(core::SetGetPropFILE(Args {u"Picture"_s}), Value(QString()));
    QCOMPARE(core::SetGetPropFILE(Args {u"BEEPER"_s}), Value(0));
    core::SetGetPropFILE(Args {u"AutoCompTextBox"_s, 1, u"вкл"_s});
    QCOMPARE(core::SetGetPropFILE(Args {false, 0}), Value(true));
    // Only the setting still marked for saving is written, and its comment follows after "&&".
    QCOMPARE(readFile(path), u"[User]\r\nAutoCompTextBox = 1  && вкл\r\n\r\n"_s);
    QCOMPARE(core::xSetGetPropFILE(Args {kStore, 1, 3}), Value(u"звук выключен"_s));
}

void TestSettingsStore::ampersandValueNotSaved()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"s.ini"_s);
    writeFile(path, kOwners);
    core::SetGetPropFILE(Args {true, u"User"_s, path});
    // "&&" starts a comment in the file, so this value would come back cut to "? 1". It stays
    // whole in memory and is left out of the file.
    core::SetGetPropFILE(Args {u"Строка отладки"_s, u"? 1 && test"_s});
    QCOMPARE(core::SetGetPropFILE(Args {u"Строка отладки"_s}), Value(u"? 1 && test"_s));
    // The collector starts after the value was set, so the one expected message comes from the
    // save.
    testkit::ScriptedErrors errors;
    // The rest is written, but a save that left a value out is no success.
    QCOMPARE(core::SetGetPropFILE(Args {true, 0}), Value(false));
    QCOMPARE(errors.messages(),
        QStringList {u"Значение настройки не может содержать \"&&\": Строкаотладки"_s});
    QCOMPARE(readFile(path), u"[User]\r\nb = 2\r\n\r\n\r\n[Other]\r\na = 1\r\n[Other2]\r\nc = 3"_s);
}

// Values with line breaks and TABs are saved on one line each and read back whole.
void TestSettingsStore::lineBreaksReadBackWhole_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("lone LF") << u"first\nsecond"_s;
    QTest::newRow("LF at the ends") << u"\nmiddle\n"_s;
    QTest::newRow("CR LF") << u"a\r\nb"_s;
    QTest::newRow("lone CR and TAB") << u"a\rb\tc"_s;
    QTest::newRow("LF and apostrophe") << u"it's\nhere"_s;
    // Holds both kinds of quotes and both brackets, so no single pair of them can enclose the
    // value unambiguously.
    QTest::newRow("all delimiters") << u"'[\"]\n"_s;
    // The value itself looks like a joined expression; it must come back as these characters and
    // not turn into a line break.
    QTest::newRow("joins as plain text") << u"'a'+CHR(10)+'b'"_s;
}

void TestSettingsStore::lineBreaksReadBackWhole()
{
    QFETCH(QString, value);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"s.ini"_s);
    core::SetGetPropFILE(Args {true, u"User"_s, path});
    core::SetGetPropFILE(Args {u"Строка"_s, value});
    // A second setting follows the tested one, so a value that spills over its line would disturb
    // it.
    core::SetGetPropFILE(Args {u"После"_s, 1});
    QCOMPARE(core::SetGetPropFILE(Args {true, 0}), Value(true));
    // the section line, two settings and the closing empty lines
    QCOMPARE(readFile(path).split(u"\r\n"_s).size(), 5);
    // Loading again replaces the rows in memory, so the values compared next come from the file.
    core::SetGetPropFILE(Args {true, u"User"_s, path});
    QCOMPARE(core::xSetGetPropFILE(Args {kStore, 0}), Value(2));
    QCOMPARE(core::SetGetPropFILE(Args {u"Строка"_s}), Value(value));
    QCOMPARE(core::SetGetPropFILE(Args {u"После"_s}), Value(1));
}

// A line whose name is in brackets is a section line, whatever follows it:
// read and written back alike, so what is saved reads back (fuzz finding:
// "[Other] =a'" was read as a setting and written as "[Other] = [a']", a
// section, and the settings after it were lost).
void TestSettingsStore::sectionLinesStaySections()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"s.ini"_s);
    const QString other = u"[Other] =a'\r\nc = 3"_s;
    writeFile(path, u"[User]\r\nb = 1\r\n"_s + other);
    core::SetGetPropFILE(Args {true, u"User"_s, path});
    QCOMPARE(core::xSetGetPropFILE(Args {kStore, 0}), Value(1));
    QCOMPARE(core::SetGetPropFILE(Args {u"c"_s}), Value(false));
    // A text after 0 is classified as a line: -1 is another section, 1 is the store's own, and 0,
    // as in lowerLayer, is no section line.
    QCOMPARE(core::xSetGetPropFILE(Args {kStore, 0, u"[Other] = 1"_s}), Value(-1));
    QCOMPARE(core::xSetGetPropFILE(Args {kStore, 0, u" [ User ] = 1"_s}), Value(1));
    // Makes the save write a changed section, so that the neighbour is tested in a rewritten file.
    core::SetGetPropFILE(Args {u"Новая"_s, QString()});
    QCOMPARE(core::SetGetPropFILE(Args {true, 0}), Value(true));
    // The foreign section must survive character for character, including the stray "=a'" after
    // its name.
    QVERIFY2(readFile(path).endsWith(other), qPrintable(readFile(path)));
    core::SetGetPropFILE(Args {true, u"User"_s, path});
    QCOMPARE(core::SetGetPropFILE(Args {u"Новая"_s}), Value(QString()));
    QCOMPARE(core::SetGetPropFILE(Args {u"b"_s}), Value(1));

    // A setting named in brackets would be a section: left out, and the
    // save says it failed.
    testkit::ScriptedErrors errors;
    core::SetGetPropFILE(Args {u"[Раздел]"_s, 5});
    QCOMPARE(core::SetGetPropFILE(Args {true, 0}), Value(false));
    QCOMPARE(errors.messages(),
        QStringList {u"Имя настройки не может быть заголовком раздела: [Раздел]"_s});
    // The failed save must still have kept the good settings, so they are read again from the
    // file.
    core::SetGetPropFILE(Args {true, u"User"_s, path});
    QCOMPARE(core::SetGetPropFILE(Args {u"b"_s}), Value(1));
    QCOMPARE(core::SetGetPropFILE(Args {u"Новая"_s}), Value(QString()));
    QVERIFY(readFile(path).endsWith(other));
}

void TestSettingsStore::failedSaveKeepsFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"s.ini"_s);
    writeFile(path, kOwners);
    core::SetGetPropFILE(Args {true, u"User"_s, path});
    // Makes the new file much larger than the 64 bytes allowed below, so that writing it must
    // fail.
    core::SetGetPropFILE(Args {u"Big"_s, QString(4096, u'x')});

    // Writes beyond 64 bytes fail, for root as well.
    rlimit old {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Passing the limit raises SIGXFSZ, which would end the process by default. Ignored, it lets
    // the write return an error, and that is the case to test.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered; the hard one stays, so the old value can be set again
    // without privileges.
    small.rlim_cur = 64;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and compared later, because a failing QCOMPARE returns at once and would
    // leave the process with the small limit.
    const Value result = core::SetGetPropFILE(Args {true, 0});
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    QCOMPARE(result, Value(false));
    QCOMPARE(readFile(path), kOwners);
    // A single entry shows that no partly written helper file stays in the directory.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList {u"s.ini"_s});
}

void TestSettingsStore::getIntoProperty()
{
    QTemporaryDir dir;
    core::SetGetPropFILE(Args {true, u"User"_s, dir.filePath(u"s.ini"_s)});
    core::SetGetPropFILE(Args {u"Picture"_s, u"sd.jpg"_s});
    core::SetGetPropFILE(Args {u"Picture_stretch"_s, 2});

    const auto screen = core::FwObject::create();
    // Error messages name the object by this property; for a QObject they use its object name.
    screen->set(u"Name"_s, u"Screen"_s);
    screen->set(u"Picture"_s, QString());
    screen->set(u"Picture_stretch"_s, u"none"_s);
    // An object as the second argument receives the value in its property of the same name, and
    // the call still returns the value.
    QCOMPARE(core::SetGetPropFILE(Args {u"Picture"_s, Value(screen)}), Value(u"sd.jpg"_s));
    QCOMPARE(screen->get(u"picture"_s), Value(u"sd.jpg"_s));
    // another type is not put
    QCOMPARE(core::SetGetPropFILE(Args {u"Picture_stretch"_s, Value(screen)}), Value(2));
    QCOMPARE(screen->get(u"Picture_stretch"_s), Value(u"none"_s));
    // a condition decides
    screen->set(u"Picture"_s, QString());
    int asked = 0;
    // Stands in for the evaluator of conditions: it accepts only ".T." and counts the calls, so
    // the test also proves that each condition is asked once.
    const auto no = [&](const QString &condition) {
        ++asked;
        return condition == u".T."_s;
    };
    core::SetGetPropFILE(Args {u"Picture"_s, Value(screen), u"FILE(x)"_s}, no);
    QCOMPARE(screen->get(u"Picture"_s), Value(QString()));
    core::SetGetPropFILE(Args {u"Picture"_s, Value(screen), u".T."_s}, no);
    QCOMPARE(screen->get(u"Picture"_s), Value(u"sd.jpg"_s));
    QCOMPARE(asked, 2);

    testkit::ScriptedErrors errors;
    // The object lacks the property, which is reported, and the store has no such setting, so the
    // result is false.
    QCOMPARE(core::SetGetPropFILE(Args {u"Принтер"_s, Value(screen)}), Value(false));
    QObject form;
    form.setObjectName(u"Form1"_s);
    core::SetGetPropFILE(Args {u"Picture"_s, Value(&form)});
    QCOMPARE(errors.messages(),
        (QStringList {
            u"Screen не имеет свойства Принтер"_s, u"Form1 не имеет свойства Picture"_s}));
}

void TestSettingsStore::wrongCalls()
{
    testkit::ScriptedErrors errors;
    // Numbers 1 and 2 ask for the path and the section; 3 is wrong and gives an empty text where
    // the other wrong calls give false.
    QCOMPARE(core::SetGetPropFILE(Args {3}), Value(QString()));
    QCOMPARE(core::SetGetPropFILE(Args {QDate(2026, 1, 1)}), Value(false));
    QCOMPARE(core::SetGetPropFILE(Args {QString(), 5}), Value(false));
    QCOMPARE(core::SetGetPropFILE(Args {true, u"User"_s, QString()}), Value(false));
    // The third argument must be a comment or a logical flag; a number is neither.
    QCOMPARE(core::SetGetPropFILE(Args {u"a"_s, 1, 5}), Value(false));
    QCOMPARE(errors.count(), 5);
    QCOMPARE(errors.messages().first(), u"Неверный вызов"_s);
    // The load with an empty path must not leave a store behind.
    QVERIFY(!core::settingsStoreExists());
}

void TestSettingsStore::lowerLayer()
{
    const QString s = u"Мой"_s;
    QCOMPARE(core::xSetGetPropFILE(Args {s, 0}), Value(0)); // no store yet
    // The file does not exist, yet loading gives true and an empty store, as nothing has to be
    // read.
    QCOMPARE(core::xSetGetPropFILE(Args {s, u"Sec"_s, u"/nowhere/x.ini"_s}), Value(true));
    QCOMPARE(core::xSetGetPropFILE(Args {s, 0, 0}), Value(u"[Sec]"_s));
    QCOMPARE(core::xSetGetPropFILE(Args {s, 0, u" [ s e c ] "_s}), Value(1));
    QCOMPARE(core::xSetGetPropFILE(Args {s, 0, u" [Other] "_s}), Value(-1));
    // Brackets after "=" belong to a value, so this is no section line.
    QCOMPARE(core::xSetGetPropFILE(Args {s, 0, u"x = [a]"_s}), Value(0));
    // Here the save flag comes before the value, the other way round than in SetGetPropFILE. The
    // result is the row number.
    QCOMPARE(core::xSetGetPropFILE(Args {s, u"k"_s, true, 5}), Value(1));
    QCOMPARE(core::xSetGetPropFILE(Args {s, u"m"_s, false, Value(), u"c"_s}), Value(2));
    // "K" finds the row of "k", so row 1 is returned again and its value becomes 6.
    QCOMPARE(core::xSetGetPropFILE(Args {s, u"K"_s, false, 6}), Value(1));
    QCOMPARE(core::xSetGetPropFILE(Args {s, u"k"_s}), Value(6));
    QCOMPARE(core::xSetGetPropFILE(Args {s, u"q"_s}), Value(false));
    QCOMPARE(core::xSetGetPropFILE(Args {s, 2, 3}), Value(u"c"_s));
    QCOMPARE(core::xSetGetPropFILE(Args {s, 0}), Value(2));
    // The store's name alone releases it, and the count falls back to 0.
    QCOMPARE(core::xSetGetPropFILE(Args {s}), Value(true));
    QCOMPARE(core::xSetGetPropFILE(Args {s, 0}), Value(0));
    testkit::ScriptedErrors errors;
    QCOMPARE(core::xSetGetPropFILE(Args {s, QDate(2026, 1, 1)}), Value(false));
    QCOMPARE(errors.messages(), QStringList {u"Неверный вызов"_s});
    // A name without letters would read as the empty store: refused.
    QCOMPARE(core::xSetGetPropFILE(Args {s, QString(), true, 5}), Value(false));
    QCOMPARE(core::xSetGetPropFILE(Args {s, u"  "_s, true, 5, u"c"_s}), Value(false));
    // One message from the date above and one for each nameless setting.
    QCOMPARE(errors.messages(), QStringList(3, u"Неверный вызов"_s));
    QCOMPARE(core::xSetGetPropFILE(Args {s, 0}), Value(0));
    QCOMPARE(core::xSetGetPropFILE(Args {s, QString()}), Value(false));
    QVERIFY(!core::settingsStoreExists()); // the main store is another one
}

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
