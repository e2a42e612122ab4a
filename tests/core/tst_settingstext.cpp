/*
 * Feeds fixed settings text through the core functions that split a line into name, value and
 * comment, build such a line, find and rewrite lines in a longer text, and carry lines over to
 * objects and arrays. A slot ending in _data fills a table, and Qt Test then runs the slot of the
 * same name once for each row. Many lookups start from the shared text T, while
 * testkit::ScriptedErrors collects the messages of calls that are expected to fail. One slot also
 * goes through core::vars(), which outlives a single call, and clears it again.
 */
#include "core/array.h"
#include "core/settingstext.h"
#include "core/vars.h"
#include "tests/support/arrays.h"
#include "tests/support/testkit.h"

#include <QBuffer>
#include <QObject>
#include <QTest>

using namespace Qt::StringLiterals;
using core::Args;
using core::ArrayRef;
using core::FwArray;
using core::Value;

using testkit::argsOf;
using testkit::dump;
using testkit::Values;

namespace {

// Array elements are numbered from 1, hence the i + 1 below: lines[0] becomes element 1. An empty
// list skips the loop and returns the array just as it was created.
ArrayRef list(const QStringList &lines)
{
    auto a = FwArray::create(int(lines.size()), 0);
    for (int i = 0; i < lines.size(); ++i)
        a->set(i + 1, lines[i]);
    return a;
}

// Width stands in the top part, ahead of any section header, and Copies belongs to [Print]. The
// text has no line break at its end, so the rows that append to it expect a CR LF before the new
// line.
const QString T = u"Width = 12\r\n[Print]\r\nCopies = 2  && per order"_s;

} // namespace

class TestSettingsText : public QObject
{
    Q_OBJECT

private slots:
    void parseModes_data();
    void parseModes();
    void lineForms_data();
    void lineForms();
    void build_data();
    void build();
    void read_data();
    void read();
    void write_data();
    void write();
    void ampersandRefused();
    void wrongCalls();
    void applyToObject();
    void arrayLoad();
    void arrayLoadExpressions();
    void noSectionGet();
};

void TestSettingsText::parseModes_data()
{
    // The mode is a double because its fraction and sign both matter: 1 removes the blanks inside
    // the name, 1.1 keeps them, and a minus drops the trailing marker. An int column would merge 1
    // with 1.1.
    QTest::addColumn<double>("mode");
    QTest::addColumn<Value>("part");

    QTest::newRow("0 line proper") << 0.0 << Value(u"Paper size* = 'A4'"_s);
    QTest::newRow("1 name with marker") << 1.0 << Value(u"Papersize*"_s);
    QTest::newRow("1.1 name with blanks") << 1.1 << Value(u"Paper size*"_s);
    QTest::newRow("-1 name without marker") << -1.0 << Value(u"Papersize"_s);
    QTest::newRow("-1.1 without marker, blanks") << -1.1 << Value(u"Paper size"_s);
    // Mode 2 evaluates the value, so the quotes are gone, while -2 returns the source text 'A4'
    // with its quotes.
    QTest::newRow("2 value") << 2.0 << Value(u"A4"_s);
    QTest::newRow("-2 value text") << -2.0 << Value(u"'A4'"_s);
    QTest::newRow("3 comment") << 3.0 << Value(u"default"_s);
}

void TestSettingsText::parseModes()
{
    QFETCH(double, mode);
    QFETCH(Value, part);
    // The outer blanks, the inner blank, the marker and the comment are all in one line, so each
    // mode has something to remove. Mode 0, for example, must drop both the indent and the
    // comment.
    const QString line = u"  Paper size* = 'A4'  && default"_s;
    QCOMPARE(core::SetGetStringValue(Args {mode, line}), part);
}

void TestSettingsText::lineForms_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("name");
    QTest::addColumn<Value>("value");
    QTest::addColumn<QString>("comment");

    QTest::newRow("bare name is true") << u"Beep"_s << u"Beep"_s << Value(true) << QString();
    // A name without an equals sign reads as true, but a line of blanks has no name and reads as
    // false. The two rows keep these cases apart.
    QTest::newRow("empty line is false") << u"   "_s << QString() << Value(false) << QString();
    // The comment mark is looked for before quotes are considered. The value is cut to 'x with its
    // quote unclosed and comes back as that text, and the rest, y', becomes the comment.
    QTest::newRow("&& inside quotes starts the comment")
        << u"a = 'x && y'"_s << u"a"_s << Value(u"'x"_s) << u"y'"_s;
    // Only the first equals sign separates name from value, so k keeps "a = b" whole as text.
    QTest::newRow("first = splits") << u"k = a = b"_s << u"k"_s << Value(u"a = b"_s) << QString();
    QTest::newRow("tabs count as blanks") << u"\tn\t=\t5\t&&\tc"_s << u"n"_s << Value(5) << u"c"_s;
    QTest::newRow("date") << u"d = {15.01.2024}"_s << u"d"_s << Value(QDate(2024, 1, 15))
                          << QString();
    QTest::newRow("null") << u"z = .NULL."_s << u"z"_s << Value() << QString();
    QTest::newRow("marker with blanks before it")
        << u"Paper  * = 1"_s << u"Paper*"_s << Value(1) << QString();
}

void TestSettingsText::lineForms()
{
    QFETCH(QString, line);
    QFETCH(QString, name);
    QFETCH(Value, value);
    QFETCH(QString, comment);
    // The three parts are taken from the same line by separate calls, so a wrong split shows up on
    // both sides of the cut. A line without a comment must give an empty text for part 3.
    QCOMPARE(core::settingsPart(1, line), Value(name));
    QCOMPARE(core::settingsPart(2, line), value);
    QCOMPARE(core::settingsPart(3, line), Value(comment));
}

void TestSettingsText::build_data()
{
    QTest::addColumn<Values>("call");
    QTest::addColumn<Value>("line");

    // The quoting depends on the content: a text that holds an apostrophe is put in square
    // brackets, as the apostrophe would end a single-quoted value early. Other texts get single
    // quotes.
    QTest::newRow("it's in brackets")
        << Values {u"Title"_s, u"it's"_s} << Value(u"Title = [it's]"_s);
    QTest::newRow("plain text") << Values {u" Name "_s, u"Мыло"_s} << Value(u"Name = 'Мыло'"_s);
    // Writing mirrors reading: a bare name is read back as true, so true needs no value, whereas
    // false has to be spelled out as .F.
    QTest::newRow("true is the bare name") << Values {u"On"_s, true} << Value(u"On"_s);
    QTest::newRow("false") << Values {u"On"_s, false} << Value(u"On = .F."_s);
    QTest::newRow("date") << Values {u"Day"_s, QDate(2024, 1, 15)}
                          << Value(u"Day = {15.01.2024}"_s);
    // A fraction is written with two decimals, 12.5 as 12.50, and the comment is trimmed before it
    // is set after two blanks and the mark. An empty comment, as in the next row, leaves no mark
    // behind.
    QTest::newRow("number and comment")
        << Values {u"Width"_s, 12.5, u" wide "_s} << Value(u"Width = 12.50  && wide"_s);
    QTest::newRow("empty comment") << Values {u"n"_s, 3, QString()} << Value(u"n = 3"_s);
    QTest::newRow("null value") << Values {u"n"_s, Value()} << Value(u"n = .NULL."_s);
    // a line of settings text stays one line: line feeds are joined too
    QTest::newRow("lone LF") << Values {u"Note"_s, u"a\nb"_s} << Value(u"Note = 'a'+CHR(10)+'b'"_s);
    // Each control character becomes its own CHR() term between quoted pieces, so CR LF gives two
    // terms. A raw break would split the setting into two lines of the text.
    QTest::newRow("CR LF") << Values {u"Note"_s, u"a\r\nb"_s}
                           << Value(u"Note = 'a'+CHR(13)+CHR(10)+'b'"_s);
}

void TestSettingsText::build()
{
    QFETCH(Values, call);
    QFETCH(Value, line);
    QCOMPARE(core::SetGetStringValue(argsOf(call)), line);
}

void TestSettingsText::read_data()
{
    QTest::addColumn<Values>("call");
    QTest::addColumn<Value>("result");

    QTest::newRow("Width") << Values {T, u"Width"_s} << Value(12);
    QTest::newRow("copies anywhere") << Values {T, u"copies"_s} << Value(2);
    // The text after the CR in the name argument picks the section. Without a CR the whole text is
    // searched, as in the row above; with a CR and nothing after it, only the part ahead of the
    // first header is.
    QTest::newRow("Copies in Print") << Values {T, u"Copies\rPrint"_s} << Value(2);
    QTest::newRow("section with CR LF and blanks")
        << Values {T, u"Co pies\r\n print"_s} << Value(2);
    QTest::newRow("Copies in the top part") << Values {T, u"Copies\r"_s} << Value();
    QTest::newRow("Width in the top part") << Values {T, u"Width\r"_s} << Value(12);
    // The fourth argument is the answer when nothing is found. Without it the answer is null, as
    // for Copies in the top part.
    QTest::newRow("Width not in Print")
        << Values {T, u"Width\rPrint"_s, 1, u"-"_s} << Value(u"-"_s);
    // Occurrence 0 asks for the number of matching lines instead of a value, so a missing name
    // gives 0 and not null.
    QTest::newRow("count") << Values {T, u"Width"_s, 0} << Value(1);
    QTest::newRow("count of none") << Values {T, u"Height"_s, 0} << Value(0);
    QTest::newRow("default") << Values {T, u"Height"_s, 1, 0} << Value(0);
    // The whole part of 1.5 is the occurrence and the fraction asks for the value unevaluated, so
    // the result is the text 12 and not the number.
    QTest::newRow("raw value text") << Values {T, u"Width"_s, 1.5} << Value(u"12"_s);
    // Lines starting with a semicolon, an asterisk or && are comments. That leaves a = 1, a = 2
    // and, after the form feed, A=3, so occurrence 2 is 2, occurrence 3 is 3 and the count is 3.
    // Names match without regard to case.
    const QString twice = u"a = 1\r\n; a = 9\r\n* a = 8\r\n&& a = 7\r\n\r\na = 2\fA=3"_s;
    QTest::newRow("second occurrence, comments skipped") << Values {twice, u"A"_s, 2} << Value(2);
    QTest::newRow("form feed ends a line") << Values {twice, u"a"_s, 3} << Value(3);
    QTest::newRow("count skips comments") << Values {twice, u"a"_s, 0} << Value(3);
    // A text in third place is taken as the line separator instead of an occurrence number, and
    // the first match is returned.
    QTest::newRow("own separator") << Values {u"a=1|b=2"_s, u"b"_s, u"|"_s} << Value(2);
    QTest::newRow("number as name") << Values {u"5 = 'x'\r\n1.5 = 'y'"_s, 1.5} << Value(u"y"_s);
    QTest::newRow("lines from an array")
        << Values {Value(list({u"x = 1"_s, u"y = 2"_s})), u"Y"_s} << Value(2);
    // The fifth argument switches to writing, and null there leaves the call a lookup: the result
    // is the stored 12, not the 5 passed as fourth argument.
    QTest::newRow("null write argument reads")
        << Values {T, u"Width"_s, 1, 5, Value()} << Value(12);
    // Looking up a does not find a*, so the default comes back. A caller has to include the marker
    // in the name.
    QTest::newRow("marker is part of the name")
        << Values {u"a* = 1"_s, u"a"_s, 1, u"-"_s} << Value(u"-"_s);
}

void TestSettingsText::read()
{
    QFETCH(Values, call);
    QFETCH(Value, result);
    QCOMPARE(core::vSetGetStringValue(argsOf(call)), result);
}

void TestSettingsText::write_data()
{
    QTest::addColumn<Values>("call");
    QTest::addColumn<QString>("result");

    // A write returns the whole new text. With true as fifth argument the old comment goes with
    // the old line; a text there, as in the next row, becomes the new comment.
    QTest::newRow("replace loses the comment")
        << Values {T, u"Copies"_s, 1, 3, true} << u"Width = 12\r\n[Print]\r\nCopies = 3"_s;
    QTest::newRow("replace with a new comment") << Values {T, u"Copies"_s, 1, 3,
        u"per copy"_s} << u"Width = 12\r\n[Print]\r\nCopies = 3  && per copy"_s;
    QTest::newRow("insert into Print")
        << Values {T, u"Mode\rPrint"_s, 1, u"fast"_s, true} << T + u"\r\nMode = 'fast'"_s;
    // A section that does not exist yet is added at the end, after one empty line, and the setting
    // goes under its header.
    QTest::newRow("new section Screen") << Values {T, u"Mode\rScreen"_s, 1, u"fast"_s, true}
                                        << T + u"\r\n\r\n[Screen]\r\nMode = 'fast'"_s;
    // True as sixth argument deletes the line together with its line break, so no empty line stays
    // at the top.
    QTest::newRow("delete the first line")
        << Values {T, u"Width"_s, 1, 0, true, true} << u"[Print]\r\nCopies = 2  && per order"_s;
    QTest::newRow("true with a comment")
        << Values {T, u"Flag"_s, 1, true, u"switch"_s} << T + u"\r\nFlag  && switch"_s;
    QTest::newRow("top part ahead of the first section")
        << Values {u"[A]\r\nx = 1"_s, u"y\r"_s, 1, 5, true} << u"y = 5\r\n\r\n[A]\r\nx = 1"_s;
    QTest::newRow("top part of an empty text")
        << Values {QString(), u"y\r"_s, 1, 5, true} << u"y = 5"_s;
    // The new line goes after the last filled line of the top part, so the empty line still stands
    // between it and [A].
    QTest::newRow("top part after its last line") << Values {u"a = 1\r\n\r\n[A]\r\nx = 1"_s,
        u"y\r"_s, 1, 5, true} << u"a = 1\r\ny = 5\r\n\r\n[A]\r\nx = 1"_s;
    // The comment line counts as content of section A and the empty lines do not, so z lands after
    // the note and ahead of the gap before [B].
    QTest::newRow("into a section ahead of its empty lines")
        << Values {u"[A]\r\nx = 1\r\n&& note\r\n\r\n[B]\r\nx = 2"_s, u"z\rA"_s, 1, 1, true}
        << u"[A]\r\nx = 1\r\n&& note\r\nz = 1\r\n\r\n[B]\r\nx = 2"_s;
    QTest::newRow("replace in the asked section only") << Values {u"[A]\r\nx = 1\r\n[B]\r\nx = 2"_s,
        u"x\rb"_s, 1, 9, true} << u"[A]\r\nx = 1\r\n[B]\r\nx = 9"_s;
    // Only one x exists, so a write to occurrence 2 adds a line rather than changing the first or
    // failing.
    QTest::newRow("second occurrence missing: appended")
        << Values {u"x = 1"_s, u"x"_s, 2, 2, true} << u"x = 1\r\nx = 2"_s;
    // Occurrence 0 applies to all matches at once. Both x and X are removed, as names ignore case,
    // and y stays.
    QTest::newRow("delete every line of the name")
        << Values {u"x = 1\r\ny = 0\r\nX = 2"_s, u"x"_s, 0, 0, true} << u"y = 0"_s;
    // Nothing matches q, yet the result still differs from the input: the empty lines at the start
    // are dropped.
    QTest::newRow("delete of a missing line")
        << Values {u"\r\n\r\nx = 1"_s, u"q"_s, 1, 0, true, true} << u"x = 1"_s;
    // The fraction works for writing too: 2+3 goes in without quotes, where occurrence 1 would
    // quote it as text.
    QTest::newRow("raw value text written as it is")
        << Values {u"x = 1"_s, u"x"_s, 1.5, u"2+3"_s, u"sum"_s} << u"x = 2+3  && sum"_s;
    // Just the written line gets blanks around its equals sign. The untouched a=1 keeps its
    // spelling, and the lines are joined with the given separator.
    QTest::newRow("own separator")
        << Values {u"a=1|b=2"_s, u"b"_s, u"|"_s, 7, true} << u"a=1|b = 7"_s;
    QTest::newRow("array lines joined") << Values {Value(list({u"x = 1"_s, u"y = 2"_s})), u"x"_s, 1,
        u"new"_s, true} << u"x = 'new'\r\ny = 2"_s;
}

void TestSettingsText::write()
{
    QFETCH(Values, call);
    QFETCH(QString, result);
    QCOMPARE(core::vSetGetStringValue(argsOf(call)), Value(result));
}

// A value holding && could not be read back, since the mark starts a comment even inside quotes.
// The builder answers false, the writer returns the text unchanged, and each of them reports the
// error once.
void TestSettingsText::ampersandRefused()
{
    testkit::ScriptedErrors errors;
    QCOMPARE(core::SetGetStringValue(Args {u"Cmd"_s, u"? 1 && comment"_s}), Value(false));
    QCOMPARE(core::vSetGetStringValue(Args {T, u"Cmd"_s, 1, u"a&&b"_s, true}), Value(T));
    QCOMPARE(errors.messages(),
        (QStringList {u"Значение настройки не может содержать \"&&\""_s,
            u"Значение настройки не может содержать \"&&\""_s}));
    // a single ampersand is fine
    QCOMPARE(core::SetGetStringValue(Args {u"Cmd"_s, u"a & b"_s}), Value(u"Cmd = 'a & b'"_s));
}

// The message for a wrong call lists the argument types, one letter per argument: {5} gives N and
// {5, 6} gives NN. Mode 7 has the right argument types but is no known mode, so it ends in the
// type message instead.
void TestSettingsText::wrongCalls()
{
    testkit::ScriptedErrors errors;
    QCOMPARE(core::SetGetStringValue(Args {5}), Value(false));
    QCOMPARE(core::SetGetStringValue(Args {5, 6}), Value(false));
    QCOMPARE(core::SetGetStringValue(Args {7, u"a = 1"_s}), Value(false));
    QCOMPARE(errors.messages(),
        (QStringList {u"Неверный вызов: N"_s, u"Неверный вызов: NN"_s, u"Несоответствие типов"_s}));
}

void TestSettingsText::applyToObject()
{
    // Three kinds of target are prepared: Width is a plain property, Box holds an object with a
    // Value property, and Label holds an object without one.
    const auto obj = core::FwObject::create();
    const auto inner = core::FwObject::create();
    inner->set(u"Value"_s, 0);
    const auto named = core::FwObject::create();
    named->set(u"Name"_s, u"box"_s);
    obj->set(u"Width"_s, 1);
    obj->set(u"Box"_s, Value(inner));
    obj->set(u"Label"_s, Value(named));
    QCOMPARE(core::SetGetStringValue(Args {u"width = 12"_s, Value(obj)}), Value(true));
    QCOMPARE(obj->get(u"WIDTH"_s), Value(12));
    // Box holds an object, so the text goes into that object's Value property and Box itself is
    // not replaced. Label has no Value to receive it, so the same kind of call returns false
    // below.
    QCOMPARE(core::SetGetStringValue(Args {u"Box = 'on'"_s, Value(obj)}), Value(true));
    QCOMPARE(inner->get(u"value"_s), Value(u"on"_s));
    QCOMPARE(core::SetGetStringValue(Args {u"Label = 'x'"_s, Value(obj)}), Value(false));
    QCOMPARE(core::SetGetStringValue(Args {u"Height = 3"_s, Value(obj)}), Value(false));
    // The third argument lists the names that may be set, and an asterisk works as a wildcard.
    // Width is refused with "Box,Label" and accepted with "Box,Wid*", which matches its first
    // three letters.
    QCOMPARE(
        core::SetGetStringValue(Args {u"Width = 5"_s, Value(obj), u"Box,Label"_s}), Value(false));
    QCOMPARE(
        core::SetGetStringValue(Args {u"Width = 5"_s, Value(obj), u"Box,Wid*"_s}), Value(true));
    QCOMPARE(obj->get(u"Width"_s), Value(5));

    // A plain QObject is accepted as well. Its objectName property is found although the line
    // spells it in lower case.
    QObject q;
    q.setObjectName(u"a"_s);
    QCOMPARE(core::SetGetStringValue(Args {u"objectname = 'b'"_s, Value(&q)}), Value(true));
    QCOMPARE(q.objectName(), u"b"_s);
}

void TestSettingsText::arrayLoad()
{
    // Nine elements make four rows. The header, the semicolon line, the line without a name and
    // the empty one are skipped, and the line ending in a semicolon is joined with the next one.
    const ArrayRef source = list({u"* header"_s, u"a = 1  && first"_s, u"  b c = 'x,;"_s, u"  y'"_s,
        u"; skipped"_s, u"= 3"_s, u"d* = .T."_s, QString(), u"e = 5"_s});
    const ArrayRef target = FwArray::create();
    QCOMPARE(
        core::SetGetStringValue(Args {Value(source), Value(target), 5.2, QString()}), Value(4));
    // The columns are name, value, comment, name with its blanks, and raw value text. In the
    // second row the continuation mark and the indent of the next line are gone, so 'x,; and y'
    // give x,y.
    QCOMPARE(dump(target),
        u"\"a\",1,\"first\",\"a\",\"1\"; "
        "\"bc\",\"x,y\",\"\",\"b c\",\"'x,y'\"; "
        "\"d*\",.T.,\"\",\"d*\",\".T.\"; \"e\",5,\"\",\"e\",\"5\""_s);

    const ArrayRef names = FwArray::create();
    // The source may also be given as the name of a variable, matched without regard to case. With
    // 1 in third place the target receives names only.
    core::vars().set(u"Источник"_s, source);
    QCOMPARE(core::SetGetStringValue(Args {u"источник"_s, Value(names), 1, QString()}), Value(4));
    QCOMPARE(dump(names), u"\"a\"; \"bc\"; \"d*\"; \"e\""_s);
    core::vars().clear();

    const ArrayRef pairs = FwArray::create();
    QCOMPARE(
        core::SetGetStringValue(Args {Value(source), Value(pairs), u""_s, QString()}), Value(4));
    QCOMPARE(pairs->columns(), 2);

    // Seven is not an accepted column choice, so the call returns false and reports a type
    // mismatch.
    testkit::ScriptedErrors errors;
    QCOMPARE(core::SetGetStringValue(Args {Value(source), Value(FwArray::create()), 7, QString()}),
        Value(false));
    QCOMPARE(errors.messages(), QStringList {u"Несоответствие типов"_s});
}

void TestSettingsText::arrayLoadExpressions()
{
    const ArrayRef source = list({u"a = *"_s, u"b* = 2"_s, u"c = *"_s, u"d = 4"_s, u"e* = 5"_s});
    // Stands in for the expression evaluator. It receives the expression with its placeholder
    // still in place and the parameter name separately, and answers null for an expression it does
    // not know, which would show in the dumps below.
    const auto evaluate = [](const QString &expression, const QString &name) -> Value {
        if (expression == u"DEF(%ИмяПараметра%)"_s)
            return name == u"a"_s ? Value(10) : Value(QString());
        if (expression == u"UPPER(%ИмяПараметра%)"_s)
            return name.toUpper();
        return Value();
    };
    // the default fills a and drops c; marked rows get ";" and do not count
    const ArrayRef target = FwArray::create();
    // The value * asks for the default expression: it gives 10 for a and an empty text for c,
    // whose row is dropped. The four remaining rows include two marked ones, so the result is 2.
    QCOMPARE(core::SetGetStringValue(Args {Value(source), Value(target), u"UPPER(%ИмяПараметра%)"_s,
                                         u"DEF(%ИмяПараметра%)"_s},
                 evaluate),
        Value(2));
    QCOMPARE(dump(target), u"\"A\",10; \";B\",2; \"D\",4; \";E\",5"_s);
    // with marks as text the row list comes back
    const ArrayRef second = FwArray::create();
    // Row numbers refer to the target, not the source: with c dropped, e is element 5 of the
    // source but row 4. The marked rows 2 and 4 are appended to the passed "9".
    QCOMPARE(
        core::SetGetStringValue(
            Args {Value(source), Value(second), 2, u"DEF(%ИмяПараметра%)"_s, u"9"_s}, evaluate),
        Value(u"9,2,4"_s));
    QCOMPARE(dump(second), u"\"a\",10; \"b\",2; \"d\",4; \"e\",5"_s);
    // without an evaluator the expression is refused
    testkit::ScriptedErrors errors;
    core::SetGetStringValue(
        Args {Value(source), Value(FwArray::create()), 2, u"DEF(%ИмяПараметра%)"_s});
    // value(0) gives an empty string when no message was reported, so a missing error fails the
    // comparison instead of reading past the end of the list.
    QCOMPARE(
        errors.messages().value(0), u"Выражение не может быть вычислено: DEF(%ИмяПараметра%)"_s);
}

// The last match ahead of the first section header wins: a is 2, neither the earlier 1 nor the 3
// inside [S]. A missing name gives false unless a third argument supplies the default.
void TestSettingsText::noSectionGet()
{
    const QString text = u"a = 1\r\na = 2\r\n[S]\r\na = 3"_s;
    QCOMPARE(core::FileNoSectionGet(Args {text, u"A"_s}), Value(2));
    QCOMPARE(core::FileNoSectionGet(Args {text, u"b"_s}), Value(false));
    QCOMPARE(core::FileNoSectionGet(Args {text, u"b"_s, 7}), Value(7));
    QCOMPARE(core::FileNoSectionGet(u"x = 1,;\r\n 2\r\n"_s, u"x"_s), Value(u"1,2"_s));
    QByteArray bytes = text.toUtf8();
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    // Byte 8 lies just after the name in the second line, because "a = 1" and its CR LF take 7
    // bytes. Reading on from there would find no a before [S], so the expected 2 shows that the
    // device is read from its start.
    buffer.seek(8);
    QCOMPARE(core::FileNoSectionGet(&buffer, u" a "_s), Value(2));
}

// The guiless main creates a QCoreApplication, so no display is needed. The moc file is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestSettingsText)
#include "tst_settingstext.moc"
