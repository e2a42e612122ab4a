/*
 * Checks FileSectionToMass, which reads one [section] of a text and either builds arrays from its
 * lines or hands each line to a callback. The arrays land in the shared store core::vars(), from
 * which the tests read them back by name, and cleanup empties it after every row. Problems in the
 * text do not stop the read; they are reported as errors, so a ScriptedErrors object is set up
 * before the call and its messages are compared. The small helper functions for types, parts and
 * name lists are tested directly at the end.
 */
#include "core/array.h"
#include "core/defsections.h"
#include "core/vars.h"
#include "tests/support/arrays.h"
#include "tests/support/testkit.h"

#include <QBuffer>
#include <QTest>

using namespace Qt::StringLiterals;
using core::ArrayRef;
using core::FwArray;
using core::Value;
using testkit::dump;

namespace {

QString lines(const QStringList &l) { return l.join(u"\r\n"_s); }

} // namespace

class TestDefSections : public QObject
{
    Q_OBJECT

private slots:
    // Without this an array from one row would still exist in the next, and reading with "*"
    // refuses to redefine an existing array.
    void cleanup() { core::vars().clear(); }
    void arrays_data();
    void arrays();
    void errors_data();
    void errors();
    void callbackMode();
    void otherLinesInArrayMode();
    void topPartAndDevice();
    void helpers();
};

void TestDefSections::arrays_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("array");
    QTest::addColumn<QString>("format"); // the default format
    QTest::addColumn<QString>("content");

    // In the expected content ";" separates rows and "," columns, and texts stand in quotes. 25.50
    // without quotes was read as the number 25.5.
    QTest::newRow("price rows") << lines(
        {u"[Цены]"_s, u"МАССИВ = Прайс"_s, u"СТРОКА = 'Мыло', 25.50"_s, u"СТРОКА = 'Щётка', 40"_s})
                                << u"Прайс"_s << QString() << u"\"Мыло\",25.5; \"Щётка\",40"_s;
    // The first item names the array and the rest become its elements, in the order written.
    QTest::newRow("named list") << lines({u"[Цены]"_s, u"М_СПИС = Коды, 3, 1, 2"_s}) << u"Коды"_s
                                << QString() << u"3; 1; 2"_s;
    // ФОРМАТ sets the default that МФ_СПИС follows: N turns the items into numbers and > sorts
    // them upwards.
    QTest::newRow("named list with N>")
        << lines({u"[Цены]"_s, u"ФОРМАТ = N>"_s, u"МФ_СПИС = Коды, 3, 1, 2"_s}) << u"Коды"_s
        << QString() << u"1; 2; 3"_s;
    // Without N the items stay text and keep the blank after each comma, so they are sorted and
    // stored as " 1", " 2", " 3".
    QTest::newRow("named list with > only")
        << lines({u"[Цены]"_s, u"ФОРМАТ = >"_s, u"МФ_СПИС = Коды, 3, 1, 2"_s}) << u"Коды"_s
        << QString() << u"\" 1\"; \" 2\"; \" 3\""_s;
    QTest::newRow("М_СПИС ignores the default format")
        << lines({u"[Цены]"_s, u"М_СПИСОК = Коды, 3, 1, 2"_s}) << u"Коды"_s << u"N>"_s
        << u"3; 1; 2"_s;
    // A default format can also come from the call. The blanks around N< are ignored, and < sorts
    // downwards.
    QTest::newRow("default format from the call")
        << lines({u"[Цены]"_s, u"МФ_СПИСОК = Коды, 3, 1, 2"_s}) << u"Коды"_s << u" N< "_s
        << u"3; 2; 1"_s;
    QTest::newRow("split at :") << lines(
        {u"[Цены]"_s, u"МАССИВ = Время, :"_s, u"СПИСОК = 10:30:15"_s})
                                << u"Время"_s << QString() << u"10; 30; 15"_s;
    // Splitting at "." always yields two elements, so 7 is followed by an empty text. In the next
    // row 12.5 and 3 give four elements for the same reason.
    QTest::newRow("split at . after N")
        << lines({u"[Цены]"_s, u"МАССИВ = Д, N."_s, u"СПИСОК = 7"_s}) << u"Д"_s << QString()
        << u"7; \"\""_s;
    QTest::newRow("split at .") << lines({u"[Цены]"_s, u"МАССИВ = Д, ."_s, u"СПИСОК = 12.5, 3"_s})
                                << u"Д"_s << QString() << u"12; 5; 3; \"\""_s;
    // Digits in a row format name the item for each column, and a letter sets the type for the
    // digit after it or before it as the format is read: here the row a, 7 comes out as the number
    // 7 followed by "a".
    QTest::newRow("row format 2N1")
        << lines({u"[Цены]"_s, u"МАССИВ = Табл, 2N1"_s, u"СТРОКА = a, 7"_s}) << u"Табл"_s
        << QString() << u"7,\"a\""_s;
    QTest::newRow("rows sorted by column 1")
        << lines({u"[Цены]"_s, u"МАССИВ = Табл, 1>"_s, u"СТРОКА = b"_s, u"СТРОКА = a"_s})
        << u"Табл"_s << QString() << u"\"a\"; \"b\""_s;
    // The sort sign applies to the column it follows, here the second, and sorts its numbers
    // downwards: 5, 3, 1.
    QTest::newRow("rows sorted descending by column 2")
        << lines({u"[Цены]"_s, u"МАССИВ = Табл, 1T2N<"_s, u"СТРОКА = a, 1"_s, u"СТРОКА = b, 5"_s,
               u"СТРОКА = c, 3"_s})
        << u"Табл"_s << QString() << u"\"b\",5; \"c\",3; \"a\",1"_s;
    // In a row format 0 stands for the row number. Item 3 does not exist in these rows, so its
    // column gets an empty text.
    QTest::newRow("row number and missing item")
        << lines({u"[Цены]"_s, u"МАССИВ = Т, 013"_s, u"СТРОКА = x"_s, u"СТРОКА = y"_s}) << u"Т"_s
        << QString() << u"1,\"x\",\"\"; 2,\"y\",\"\""_s;
    // With + everything from item 2 on is taken as one text, including the comma and the leading
    // blank.
    QTest::newRow("plus takes the rest as written")
        << lines({u"[Цены]"_s, u"МАССИВ = Т, 2+"_s, u"СТРОКА = a, b, c"_s}) << u"Т"_s << QString()
        << u"\" b, c\""_s;
    // A line ending in ";" goes on in the next one. The comma before it keeps 2 and 3 apart; in
    // the next row it is missing, and they join to 23.
    QTest::newRow("continuation with comma")
        << lines({u"[Цены]"_s, u"МАССИВ = Т"_s, u"СТРОКА = 1, 2,;"_s, u"3"_s}) << u"Т"_s
        << QString() << u"1,2,3"_s;
    QTest::newRow("continuation without comma")
        << lines({u"[Цены]"_s, u"МАССИВ = Т"_s, u"СТРОКА = 1, 2;"_s, u"3"_s}) << u"Т"_s << QString()
        << u"1,23"_s;
    // The first row fixes the width at 2. A shorter row is filled with .F., and the surplus 6 of a
    // longer one is dropped.
    QTest::newRow("later rows keep the first width") << lines(
        {u"[Цены]"_s, u"МАССИВ = Т"_s, u"СТРОКА = 1, 2"_s, u"СТРОКА = 3"_s, u"СТРОКА = 4, 5, 6"_s})
                                                     << u"Т"_s << QString() << u"1,2; 3,.F.; 4,5"_s;
    // Naming the array again throws away the elements 1, 2 and 3 read so far.
    QTest::newRow("a second МАССИВ starts again")
        << lines({u"[Цены]"_s, u"М_СПИС = Т, 1, 2, 3"_s, u"МАССИВ = Т"_s, u"СПИСОК = 9"_s})
        << u"Т"_s << QString() << u"9"_s;
    // The section name matches regardless of case and blanks. Comment lines, empty lines and the
    // text after && are skipped, and the next header ends the section.
    QTest::newRow("only the asked section") << lines(
        {u"[Другие]"_s, u"М_СПИС = Т, 1"_s, u"[ ц е н ы ]"_s, u"* comment"_s, u"; comment"_s,
            QString(), u"М_СПИС = Т, 2  && note"_s, u"[Третьи]"_s, u"М_СПИС = Т, 3"_s})
                                            << u"Т"_s << QString() << u"2"_s;
}

void TestDefSections::arrays()
{
    QFETCH(QString, text);
    QFETCH(QString, array);
    QFETCH(QString, format);
    QFETCH(QString, content);
    testkit::ScriptedErrors errors;
    // The "*" allows any array name and lets the read create the array itself, which is why
    // nothing is set up beforehand.
    QVERIFY(
        core::FileSectionToMass(core::SectionSource {text, nullptr}, u"Цены"_s, format, u"*"_s));
    QCOMPARE(errors.messages(), QStringList());
    QCOMPARE(dump(core::vars().array(array)), content);
}

void TestDefSections::errors_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("allowed");
    QTest::addColumn<bool>("existing"); // Прайс exists before the read
    QTest::addColumn<QStringList>("messages");

    QTest::newRow("array not made beforehand")
        << lines({u"[Цены]"_s, u"МАССИВ = Прайс"_s, u"СТРОКА = 1"_s}) << u"Прайс"_s << false
        << QStringList {u"Неверный массив 'Прайс' в секции Цены в строке 2"_s,
               u"Ошибка в секции Цены в строке 3"_s};
    // The refused array causes no message of its own; the error only shows at the first line that
    // needs it.
    QTest::newRow("array not allowed")
        << lines({u"[Цены]"_s, u"МАССИВ = Прайс"_s, u"СТРОКА = 1"_s}) << u"Другой"_s << true
        << QStringList {u"Ошибка в секции Цены в строке 3"_s};
    // "*" permits new arrays but protects those that already exist.
    QTest::newRow("existing array with *")
        << lines({u"[Цены]"_s, u"М_СПИС = Прайс, 1"_s}) << u"*"_s << true
        << QStringList {u"Нельзя переопределить массив 'Прайс' в секции Цены в строке 2"_s};
    QTest::newRow("section repeated")
        << lines({u"[Цены]"_s, u"МАССИВ = Прайс"_s, u"[ЦЕНЫ]"_s}) << u"*"_s << false
        << QStringList {u"Повтор имени секции Цены в строке 3"_s};
    QTest::newRow("row format without a digit")
        << lines({u"[Цены]"_s, u"МАССИВ = Прайс, N"_s, u"СТРОКА = 1"_s}) << u"*"_s << false
        << QStringList {u"Неверное кол столбцев в массиве Прайс в строке 3"_s};
    QTest::newRow("no callback for another line")
        << lines({u"[Цены]"_s, u"Цвет = 5"_s}) << u"*"_s << false
        << QStringList {u"Ошибка в секции Цены в строке 2"_s};
    // 5 passes as a number, but .NULL. cannot become one. The message quotes the item as written,
    // with its leading blank.
    QTest::newRow("type error") << lines(
        {u"[Цены]"_s, u"МАССИВ = Прайс, N"_s, u"СПИСОК = 5, .NULL."_s})
                                << u"*"_s << false
                                << QStringList {u"Ошибка типа N в значении  .NULL."_s};
}

void TestDefSections::errors()
{
    QFETCH(QString, text);
    QFETCH(QString, allowed);
    QFETCH(bool, existing);
    QFETCH(QStringList, messages);
    if (existing)
        core::vars().set(u"Прайс"_s, FwArray::create());
    testkit::ScriptedErrors errors;
    // The call returns true even in these rows, so its result says nothing about errors in the
    // text; only the messages do.
    QVERIFY(core::FileSectionToMass(
        core::SectionSource {text, nullptr}, u"Цены"_s, QString(), allowed));
    QCOMPARE(errors.messages(), messages);
}

void TestDefSections::callbackMode()
{
    const QString text = lines({u"[S]"_s, u"a = 1  && one"_s, u"Skip me = 2"_s, u"b* = 'x';"_s,
        u"  + 'y'"_s, u"[T]"_s, u"c = 3"_s});
    QStringList seen;
    const auto record = [&](const QString &line, const QString &name, const Value &value,
                            const QString &comment) {
        seen.append(line + u'|' + name + u'|' + value.debugText() + u'|' + comment);
        // Returning false makes the reader report an error, so the zero error count below also
        // proves that a arrived as the number 1.
        return name != u"a"_s || value == Value(1);
    };
    testkit::ScriptedErrors errors;
    QVERIFY(core::FileSectionToMass(text, u"s"_s, record, u"a,b*"_s));
    // Names outside the list a,b* are passed over silently, so "Skip me" is neither seen nor
    // reported. The continued line arrives joined without its leading blanks, and its value is not
    // calculated: only the outermost quotes are removed.
    QCOMPARE(seen, (QStringList {u"a = 1  && one|a|1|one"_s, u"b* = 'x'+ 'y'|b*|\"x'+ 'y\"|"_s}));
    QCOMPARE(errors.count(), 0);

    seen.clear();
    QVERIFY(core::FileSectionToMass(
        text, u"S"_s, [&](const QString &, const QString &name, const Value &, const QString &) {
            return name == u"a"_s;
        }));
    QCOMPARE(errors.messages(),
        (QStringList {u"Ошибка в секции S в строке 3"_s, u"Ошибка в секции S в строке 5"_s}));
}

void TestDefSections::otherLinesInArrayMode()
{
    const QString text =
        lines({u"[S]"_s, u"Цвет = 5"_s, u"МАССИВ = Т"_s, u"Размер = 'L'  && c"_s, u"СТРОКА = 1"_s});
    QStringList seen;
    // While arrays are being built, the first argument is the name of the current array and not
    // the line. It is empty for Цвет, which comes before any МАССИВ.
    const auto record = [&](const QString &array, const QString &name, const Value &value,
                            const QString &comment) {
        seen.append(array + u'|' + name + u'|' + value.debugText() + u'|' + comment);
        return true;
    };
    testkit::ScriptedErrors errors;
    QVERIFY(core::FileSectionToMass(
        core::SectionSource {text, nullptr}, u"S"_s, QString(), u"*"_s, record));
    QCOMPARE(seen, (QStringList {u"|Цвет|5|"_s, u"Т|Размер|\"L\"|c"_s}));
    // The array was created as Т and is found as т, so names in the store ignore case.
    QCOMPARE(dump(core::vars().array(u"т"_s)), u"1"_s);
    QCOMPARE(errors.count(), 0);
}

void TestDefSections::topPartAndDevice()
{
    QByteArray bytes = lines({u"a = 1"_s, u"b = 2"_s, u"[S]"_s, u"c = 3"_s}).toUtf8();
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    // The device is left at its end on purpose: the read has to go back to the start by itself, or
    // it would find no lines.
    buffer.seek(bytes.size());
    QStringList names;
    // An empty section name selects the lines above the first header, so c from [S] must not show
    // up.
    QVERIFY(core::FileSectionToMass(&buffer, QString(),
        [&](const QString &, const QString &name, const Value &, const QString &) {
            names.append(name);
            return true;
        }));
    QCOMPARE(names, (QStringList {u"a"_s, u"b"_s}));
    // an empty text is read at once
    QVERIFY(core::FileSectionToMass(QString(), u"S"_s, core::SectionCallback()));
    // the call form: a format switches to array building
    QCOMPARE(core::FileSectionToMass(
                 core::Args {lines({u"[S]"_s, u"М_СПИС = Q, 5"_s}), u"S"_s, QString(), u"*"_s}),
        Value(true));
    QCOMPARE(dump(core::vars().array(u"Q"_s)), u"5"_s);
}

void TestDefSections::helpers()
{
    // Type C removes the outer blanks and the quotes, and leaves text without quotes unchanged.
    QCOMPARE(core::FileSectionToMass_retype(Value(u" 'abc' "_s), u'C'), Value(u"abc"_s));
    QCOMPARE(core::FileSectionToMass_retype(Value(u"abc"_s), u'C'), Value(u"abc"_s));
    QCOMPARE(core::FileSectionToMass_retype(Value(u" 12 "_s), u'N'), Value(12));
    QCOMPARE(core::FileSectionToMass_retype(Value(u" x "_s), u'T'), Value(u"x"_s));
    // Without a part number the function tells how many parts a sign splits into: 2 for ".", 3 for
    // ":" and 0 for a character that does not split.
    QCOMPARE(core::FileSectionToMass_Npart(Value(u"a"_s), u'.'), 2);
    QCOMPARE(core::FileSectionToMass_Npart(Value(u"a"_s), u':'), 3);
    QCOMPARE(core::FileSectionToMass_Npart(Value(u"a"_s), u'N'), 0);
    QCOMPARE(core::FileSectionToMass_Npart(Value(u"10:20"_s), u':', 2), Value(20));
    // A part that is not there comes back as an empty text, which is where the empty elements in
    // the split rows of arrays_data come from.
    QCOMPARE(core::FileSectionToMass_Npart(Value(u"10:20"_s), u':', 3), Value(QString()));
    // A number is not split; it counts as its own first part.
    QCOMPARE(core::FileSectionToMass_Npart(Value(5), u':', 1), Value(5));
    QCOMPARE(core::FileSectionToMass_Npart(Value(5), u':', 2), Value(QString()));

    const ArrayRef source = FwArray::create(3, 0);
    source->set(1, u"skip"_s);
    source->set(2, u"1.2"_s);
    source->set(3, u"3"_s);
    const ArrayRef target = FwArray::create(2, 0);
    target->set(1, u"keep"_s);
    // Copying starts at element 2 of the source and position 2 of the target. "1.2" gives 1 and 2,
    // "3" gives 3 and an empty text, so positions 2 to 5 are filled, the target grows from 2 to 5
    // elements and 5 is returned.
    QCOMPARE(core::FileSectionToMass_A_to_A(u"."_s, source, 2, target, 2), 5);
    QCOMPARE(dump(target), u"\"keep\"; 1; 2; 3; \"\""_s);
    // An empty text on either side counts as a match; only two filled texts are really compared.
    QVERIFY(core::FileSectionToMass_LIKEin(u"a,b"_s, QString()));
    QVERIFY(core::FileSectionToMass_LIKEin(QString(), u"x"_s));
    QVERIFY(!core::FileSectionToMass_LIKEin(u"a,b"_s, u"x"_s));
}

QTEST_GUILESS_MAIN(TestDefSections)
#include "tst_defsections.moc"
