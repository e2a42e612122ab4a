/*
 * Runs the core text helpers over small inputs: splitting and joining, captions around values,
 * option lookup, number lists to and from arrays, character checks, line extraction and the
 * collapsing of repeated strings. Table-driven slots compare each row with its expected result,
 * and the array tests also check the shape the target array is left in. Arrays and objects can be
 * reached by name through core::vars(), which all slots share, so it is emptied after each run.
 * Number lists are tested against size limits as well, with a clock to show that oversized input
 * is refused early.
 */
#include "core/array.h"
#include "core/strings.h"
#include "core/vars.h"
#include "tests/support/testkit.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTest>

using namespace Qt::StringLiterals;
using core::Args;
using core::FwArray;
using core::Value;

namespace {

// Elements that are not text are added in their debug form rather than skipped, so a wrong element
// type shows up in the comparison and the number of items stays right.
QStringList texts(const core::ArrayRef &a)
{
    QStringList out;
    for (const Value &v : a->elements())
        out << (v.isText() ? v.toString() : v.debugText());
    return out;
}

} // namespace

class TestStrings : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls cleanup after every test function and every data row, also after a failed one.
    // Without it an array stored by one test could be found by name in a later one.
    void cleanup() { core::vars().clear(); }
    void splitLines_data();
    void splitLines();
    void join_data();
    void join();
    void joinWrongCall();
    void captions_data();
    void captions();
    void options_data();
    void options();
    void numberList_data();
    void numberList();
    void numberListIntoTwoColumns();
    void numberListHugeRangeIsAnError();
    void numberListTotalIsBounded();
    void numberListByName();
    void numberListIntoProperty();
    void toText_data();
    void toText();
    void digits_data();
    void digits();
    void letters_data();
    void letters();
    void emptyNumber_data();
    void emptyNumber();
    void subLines_data();
    void subLines();
    void runs_data();
    void runs();
};

void TestStrings::splitLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("trim");
    QTest::addColumn<QStringList>("delimiters");
    QTest::addColumn<QStringList>("items");

    const QString nested = u"a, 'b,c', [d,e], f(1,2)"_s;
    // Commas inside quotes, square brackets or parentheses do not split. Seven commas are in the
    // text, but only the three at the outer level count, which gives four items.
    QTest::newRow("quotes, brackets, parentheses")
        << nested << false << QStringList {u","_s}
        << QStringList {u"a"_s, u" 'b,c'"_s, u" [d,e]"_s, u" f(1,2)"_s};
    QTest::newRow("trimmed") << nested << true << QStringList {u","_s}
                             << QStringList {u"a"_s, u"'b,c'"_s, u"[d,e]"_s, u"f(1,2)"_s};
    // An item of no length is dropped, while the blank item in the last row of this table is kept,
    // because without trimming it is still one character long.
    QTest::newRow("empty item dropped")
        << u"a,,b"_s << false << QStringList {u","_s} << QStringList {u"a"_s, u"b"_s};
    // With no delimiters given, the text is split at line ends: CR LF counts as one break, a lone
    // CR or LF as one too, and the break at the end of the text adds no item.
    QTest::newRow("CR LF lines") << u"one\r\ntwo\rthree\nfour\r\n"_s << false << QStringList()
                                 << QStringList {u"one"_s, u"two"_s, u"three"_s, u"four"_s};
    QTest::newRow("double quotes") << u"x=\"a;b\";y"_s << false << QStringList {u";"_s}
                                   << QStringList {u"x=\"a;b\""_s, u"y"_s};
    QTest::newRow("two delimiters") << u"a;b|c"_s << false << QStringList {u";"_s, u"|"_s}
                                    << QStringList {u"a"_s, u"b"_s, u"c"_s};
    QTest::newRow("blank item kept untrimmed")
        << u"a, ,b"_s << false << QStringList {u","_s} << QStringList {u"a"_s, u" "_s, u"b"_s};
}

void TestStrings::splitLines()
{
    QFETCH(QString, text);
    QFETCH(bool, trim);
    QFETCH(QStringList, delimiters);
    QFETCH(QStringList, items);
    // The target starts as a 3 by 2 array on purpose. Afterwards it must be one-dimensional and
    // hold exactly the items, so neither the old shape nor old elements may survive.
    const auto a = FwArray::create(3, 2);
    QCOMPARE(core::aALINESs(a, text, trim, delimiters), int(items.size()));
    QCOMPARE(texts(a), items);
    QVERIFY(!a->isTwoDimensional());
}

void TestStrings::join_data()
{
    QTest::addColumn<Args>("args");
    QTest::addColumn<QString>("text");

    // The arguments are the text so far, the separator, and then any number of parts. The
    // separator is put in only between two non-empty pieces.
    QTest::newRow("plain") << Args {u"a"_s, u", "_s, u"b"_s} << u"a, b"_s;
    QTest::newRow("empty accumulator") << Args {QString(), u", "_s, u"b"_s} << u"b"_s;
    // A separator that already ends the text is not doubled, so the result can be fed back in as
    // the text so far.
    QTest::newRow("already ends with separator") << Args {u"a, "_s, u", "_s, u"b"_s} << u"a, b"_s;
    QTest::newRow("empty part") << Args {u"a"_s, u", "_s, QString()} << u"a"_s;
    // Without any part the call just makes sure that the text ends with the separator. An empty
    // text stays empty, and one that already ends with it is unchanged. An empty part, as in the
    // row above, adds nothing at all.
    QTest::newRow("no part") << Args {u"a"_s, u", "_s} << u"a, "_s;
    QTest::newRow("no part, empty accumulator") << Args {QString(), u", "_s} << QString();
    QTest::newRow("no part, separator there") << Args {u"a, "_s, u", "_s} << u"a, "_s;
    // The empty third part is passed over without leaving a double blank between b and c.
    QTest::newRow("several parts")
        << Args {u"a"_s, u" "_s, u"b"_s, QString(), u"c"_s} << u"a b c"_s;
}

void TestStrings::join()
{
    QFETCH(Args, args);
    QFETCH(QString, text);
    QCOMPARE(core::SRAZDS(args), text);
}

// A call without a separator returns the error message itself as the result, besides reporting it,
// so a caller cannot tell the failure by an empty text.
void TestStrings::joinWrongCall()
{
    testkit::ScriptedErrors errors;
    QCOMPARE(core::SRAZDS(Args {u"a"_s}), u"Ощибка вызова"_s);
    QCOMPARE(errors.messages(), QStringList {u"Ощибка вызова"_s});
}

void TestStrings::captions_data()
{
    QTest::addColumn<Args>("args");
    QTest::addColumn<QString>("cvct");
    QTest::addColumn<QString>("cvc");

    // CVCT gives the bare text, and CVC the same text with one blank on each side. When the value
    // is empty both give an empty text, without the blanks.
    QTest::newRow("caption value caption")
        << Args {u"Итого"_s, 5, u"руб."_s} << u"Итого 5 руб."_s << u" Итого 5 руб. "_s;
    // The type of the first argument decides the order: a number in front is the value and the
    // text after it its caption. With a text in front, the second argument is the value.
    QTest::newRow("value caption") << Args {5, u"шт"_s} << u"5 шт"_s << u" 5 шт "_s;
    // Zero counts as an empty value, so the caption disappears with it. Null does the same two
    // tests later.
    QTest::newRow("empty value") << Args {u"Итого"_s, 0} << QString() << QString();
    QTest::newRow("value alone") << Args {5} << u"5"_s << u" 5 "_s;
    // With three texts the middle one is the value. Its own blanks are trimmed before single
    // blanks are put around it.
    QTest::newRow("three texts") << Args {u"Имя"_s, u" Иван "_s, u"!"_s} << u"Имя Иван !"_s
                                 << u" Имя Иван ! "_s;
    QTest::newRow("date") << Args {u"от"_s, QDate(2024, 1, 15)} << u"от 15.01.2024"_s
                          << u" от 15.01.2024 "_s;
    QTest::newRow("null") << Args {u"x"_s, Value()} << QString() << QString();
    QTest::newRow("fraction") << Args {2.5} << u"2.50"_s << u" 2.50 "_s;
}

void TestStrings::captions()
{
    QFETCH(Args, args);
    QFETCH(QString, cvct);
    QFETCH(QString, cvc);
    QCOMPARE(core::CVCT(args), cvct);
    QCOMPARE(core::CVC(args), cvc);
}

void TestStrings::options_data()
{
    QTest::addColumn<Value>("name");
    QTest::addColumn<int>("n");
    QTest::addColumn<Value>("result");

    // An option without an equals sign reads as 1 and a missing one as 0, so both can be used as
    // numeric flags. The logical values .T. and .F. are turned into 1 and 0 in the same way.
    QTest::newRow("flag") << Value(u"a"_s) << 1 << Value(1);
    QTest::newRow("number") << Value(u"b"_s) << 1 << Value(5);
    QTest::newRow("brackets") << Value(u"c"_s) << 1 << Value(u"x y"_s);
    QTest::newRow("true") << Value(u"d"_s) << 1 << Value(1);
    QTest::newRow("date") << Value(u"e"_s) << 1 << Value(QDate(2024, 1, 15));
    QTest::newRow("missing") << Value(u"z"_s) << 1 << Value(0);
    QTest::newRow("count") << Value(u"b"_s) << 0 << Value(1);
    // Counting with n = 0 respects case, unlike the lookup: B is counted 0 times, yet asking for
    // its first occurrence finds b and gives 5.
    QTest::newRow("count counts case") << Value(u"B"_s) << 0 << Value(0);
    QTest::newRow("case ignored") << Value(u"B"_s) << 1 << Value(5);
    QTest::newRow("false") << Value(u"f"_s) << 1 << Value(0);
    QTest::newRow("quotes") << Value(u"g"_s) << 1 << Value(u"q,r"_s);
    // The parenthesis after h is never closed. The value becomes an empty text, and the options
    // behind it are still found, as the next row shows with 7.
    QTest::newRow("unclosed") << Value(u"h"_s) << 1 << Value(QString());
    QTest::newRow("number name") << Value(7) << 1 << Value(-2.5);
    QTest::newRow("second occurrence") << Value(u"b"_s) << 2 << Value(0);
    // An unquoted value that is not a number, here x, reads as 0, the same as a missing option.
    // Only the count with n = 0 can tell the two apart.
    QTest::newRow("no number") << Value(u"k"_s) << 1 << Value(0);
}

void TestStrings::options()
{
    QFETCH(Value, name);
    QFETCH(int, n);
    QFETCH(Value, result);
    // One list serves all rows. The comma inside 'q,r' belongs to the value of g, and the unclosed
    // parenthesis stands ahead of 7 and k to show that it does not swallow them.
    const QString options =
        u"a,b=5,c=[x y],d=.T.,e={15.01.2024},f=.F.,g='q,r',h=(open,7=-2.5,k=x"_s;
    QCOMPARE(core::vSUBSTR(options, name, n), result);
}

void TestStrings::numberList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("exclude");
    QTest::addColumn<QList<Value>>("numbers");

    using L = QList<Value>;
    QTest::newRow("numbers and range") << u"1, 3-5, 8"_s << QString() << L {1, 3, 4, 5, 8};
    // The first minus is the range sign and the second belongs to the number, so this runs from 5
    // down to -3, nine numbers in all. A lone leading minus, as in "-2", is only a sign.
    QTest::newRow("down to a negative")
        << u"5--3"_s << QString() << L {5, 4, 3, 2, 1, 0, -1, -2, -3};
    QTest::newRow("downwards") << u"5-3"_s << QString() << L {5, 4, 3};
    // Steps are always 1 from the start value: 1.5, then 2.5. The next would be 3.5, which is past
    // 3, so the end value itself is not in the list.
    QTest::newRow("fraction steps") << u"1.5-3"_s << QString() << L {1.5, 2.5};
    // A blank between two numbers makes a range too, but three numbers separated by blanks, as in
    // the last row, are no range and the item is skipped.
    QTest::newRow("blank range") << u"2 4"_s << QString() << L {2, 3, 4};
    QTest::newRow("word skipped") << u"x"_s << QString() << L {0};
    // A word from the exclude argument is kept in the array as text, while other words are
    // dropped.
    QTest::newRow("exclude word") << u"1,все"_s << u"все"_s << L {1, u"все"_s};
    QTest::newRow("negative number") << u"-2"_s << QString() << L {-2};
    QTest::newRow("greater sign range") << u"1>3"_s << QString() << L {1, 2, 3};
    QTest::newRow("blanks around minus") << u"1 - 3"_s << QString() << L {1, 2, 3};
    QTest::newRow("plus sign") << u"3-+5"_s << QString() << L {3, 4, 5};
    QTest::newRow("three words skipped") << u"1 2 3, 9"_s << QString() << L {9};
}

void TestStrings::numberList()
{
    QFETCH(QString, text);
    QFETCH(QString, exclude);
    QFETCH(QList<Value>, numbers);
    const auto a = FwArray::create();
    const int count = core::aAFROMSTR(a, text, u","_s, exclude);
    // When every item is skipped the function returns 0, but the array still holds one element, 0.
    // The text is checked as well because a list of just "0" would give the same array with a
    // count of 1.
    const bool none = numbers == QList<Value> {0} && text == u"x"_s;
    QCOMPARE(count, none ? 0 : int(numbers.size()));
    QCOMPARE(QList<Value>(a->elements().begin(), a->elements().end()), numbers);
}

// The column count of the target is kept and rows are added as needed. Five numbers in two columns
// take three rows, so 5 lands in (3, 1) and the unused sixth cell holds 0.
void TestStrings::numberListIntoTwoColumns()
{
    const auto a = FwArray::create(1, 2);
    QCOMPARE(core::aAFROMSTR(a, u"1-5"_s), 5);
    QCOMPARE(a->rows(), 3);
    QCOMPARE(a->columns(), 2);
    QCOMPARE(a->at(3, 1), Value(5));
    QCOMPARE(a->at(3, 2), Value(0));
}

// A huge range is refused with an error instead of filling memory for minutes.
void TestStrings::numberListHugeRangeIsAnError()
{
    testkit::ScriptedErrors errors;
    const auto a = FwArray::create();
    QElapsedTimer clock;
    clock.start();
    // Only the oversized range is dropped; the 7 after it is still read, which makes the count 1.
    // The time limit would be exceeded if the range were expanded before being refused.
    QCOMPARE(core::aAFROMSTR(a, u"1-1000000000, 7"_s), 1);
    QVERIFY(clock.elapsed() < 2000);
    QCOMPARE(errors.messages(),
        QStringList {u"Слишком длинный диапазон чисел в списке: 1-1000000000"_s});
    QCOMPARE(a->count(), 1);
    QCOMPARE(a->at(1), Value(7));
    // The largest allowed range still works.
    QCOMPARE(
        core::aAFROMSTR(a, u"1-"_s + QString::number(core::kMaxListRange)), core::kMaxListRange);
}

// Many allowed ranges in a short text are bounded as a whole: 2.4 KB of text
// made 30 million numbers.
void TestStrings::numberListTotalIsBounded()
{
    testkit::ScriptedErrors errors;
    const auto a = FwArray::create();
    // Each range is one number short of the limit, so after the first one exactly one place is
    // free. The other 299 ranges do not fit there, but the 7 at the end does.
    const QString one = u"1-"_s + QString::number(core::kMaxListRange - 1);
    QStringList items(300, one);
    QElapsedTimer clock;
    clock.start();
    // The first range fits, the others are refused with one error; the last
    // number still has room.
    QCOMPARE(core::aAFROMSTR(a, items.join(u',') + u",7"_s), core::kMaxListRange);
    QVERIFY(clock.elapsed() < 2000);
    // The refused ranges share one message, so a long list does not produce an error for each of
    // its items.
    QCOMPARE(errors.messages(), QStringList {u"Слишком много чисел в списке"_s});
    QCOMPARE(a->count(), core::kMaxListRange);
    QCOMPARE(a->at(core::kMaxListRange), Value(7));
    // Words of the exclude list count as well.
    QCOMPARE(core::aAFROMSTR(a, one + u",x,x"_s, u","_s, u"x"_s), core::kMaxListRange);
    // The first x takes the last free place and the second is refused, so this call adds one more
    // message to the one from before.
    QCOMPARE(errors.count(), 2);
}

void TestStrings::numberListByName()
{
    const auto a = FwArray::create();
    // The variable refers to the same array as a, not to a copy: the list is filled by name below,
    // and a then has two elements. Lookup by name ignores case in both directions.
    core::vars().set(u"МойСписок"_s, a);
    QCOMPARE(core::AFROMSTR(Value(u"мойсписок"_s), u"2-3"_s), 2);
    QCOMPARE(a->count(), 2);
    QCOMPARE(core::ATOSTR(Value(u"МОЙСПИСОК"_s)), u"2,3"_s);

    testkit::ScriptedErrors errors;
    // An unknown name gives 0 and a message that ends with that name. No array is created for it.
    QCOMPARE(core::AFROMSTR(Value(u"нет"_s), u"1"_s), 0);
    QCOMPARE(errors.messages(), QStringList {u"Нет массива нет"_s});
}

void TestStrings::numberListIntoProperty()
{
    const auto holder = core::FwObject::create();
    // The 2 by 2 array in the property must come out one-dimensional, unlike the two-column array
    // passed directly in numberListIntoTwoColumns, which keeps its columns.
    holder->set(u"bits"_s, FwArray::create(2, 2));
    core::vars().set(u"obj"_s, holder);
    QCOMPARE(core::AFROMSTR(Value(u"obj.bits"_s), u"4,6"_s), 2);
    // The property is read again after the call, so the check sees what the object holds now. The
    // handle is verified before it is used, because a failed conversion would leave nothing to
    // dereference.
    const auto stored = holder->get(u"bits"_s).toArray();
    QVERIFY(stored);
    QVERIFY(!stored->isTwoDimensional());
    QCOMPARE(core::aATOSTR(stored), u"4,6"_s);
}

void TestStrings::toText_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("text");

    // The sign of n picks the direction: 0 takes all elements row by row, 2 the second column, -1
    // the first row. A row that does not exist gives an empty text.
    QTest::newRow("every element") << 0 << u"1,a,2.50,4"_s;
    QTest::newRow("column 2") << 2 << u"a,4"_s;
    QTest::newRow("row 1") << -1 << u"1,a"_s;
    QTest::newRow("row out of range") << -5 << QString();
}

void TestStrings::toText()
{
    QFETCH(int, n);
    QFETCH(QString, text);
    // The array is 1, a in the first row and 2.5, 4 in the second. The fraction is written with
    // two decimals, hence 2.50 in the full list.
    const auto a = FwArray::create(2, 2);
    a->set(1, 1, 1);
    a->set(1, 2, u"a"_s);
    a->set(2, 1, 2.5);
    a->set(2, 2, 4);
    QCOMPARE(core::aATOSTR(a, n), text);
    QCOMPARE(core::aATOSTR(FwArray::create()), QString());
}

void TestStrings::digits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("number");

    // Without a second argument the whole text must be one number: blanks around it are fine, then
    // one optional sign in front, digits and at most one point. At least one digit is required, so
    // a lone sign or point fails.
    QTest::newRow("blanks around") << u" 42 "_s << true;
    QTest::newRow("negative fraction") << u"-3.5"_s << true;
    QTest::newRow("plus") << u"+7"_s << true;
    QTest::newRow("leading blank then sign") << u"  -1"_s << true;
    QTest::newRow("two points") << u"1.2.3"_s << false;
    QTest::newRow("trailing minus") << u"3-"_s << false;
    QTest::newRow("lone minus") << u"-"_s << false;
    QTest::newRow("lone point") << u"."_s << false;
    QTest::newRow("inner blank") << u"4 2"_s << false;
    QTest::newRow("both signs") << u"+-1"_s << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("letters") << u"12a"_s << false;
}

void TestStrings::digits()
{
    QFETCH(QString, text);
    QFETCH(bool, number);
    QCOMPARE(core::IsSTRdig(text), number);
    QCOMPARE(core::IsDIGITstr(text), number);
}

void TestStrings::letters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("extra");
    QTest::addColumn<bool>("digitsOnly");
    QTest::addColumn<bool>("alpha");

    QTest::newRow("digits") << u"123"_s << QString() << true << false;
    // With a second argument the check is on characters, not on number form: digits and the extra
    // characters may stand in any order, so 12-34 passes here though it is no number.
    QTest::newRow("digits and extras") << u"12-34"_s << u"-"_s << true << false;
    // At least one digit is needed for the digit check, so "--" fails it. The letter check has no
    // such demand and passes, as it also does for an empty text.
    QTest::newRow("no digit") << u"--"_s << u"-"_s << false << true;
    QTest::newRow("Russian and Latin") << u"ЁжикHedgehog"_s << QString() << false << true;
    QTest::newRow("blank fails") << u"a b"_s << QString() << false << false;
    QTest::newRow("blank as extra") << u"a b"_s << u" "_s << false << true;
    QTest::newRow("empty passes alpha") << QString() << QString() << false << true;
}

void TestStrings::letters()
{
    QFETCH(QString, text);
    QFETCH(QString, extra);
    QFETCH(bool, digitsOnly);
    QFETCH(bool, alpha);
    QCOMPARE(core::IsSTRdig(text, extra), digitsOnly);
    QCOMPARE(core::IsSTRalpha(text, extra), alpha);
    QCOMPARE(core::IsALPHAstr(text, extra), alpha);
}

void TestStrings::emptyNumber_data()
{
    QTest::addColumn<Value>("value");
    QTest::addColumn<bool>("empty");

    QTest::newRow("empty text") << Value(QString()) << true;
    // A text counts as empty when it is blank or reads as zero, with or without sign, decimals and
    // outer blanks. Text that is not a number, such as abc, is not empty.
    QTest::newRow("0") << Value(u"0"_s) << true;
    QTest::newRow("0.0 with blanks") << Value(u" 0.0 "_s) << true;
    QTest::newRow("-0") << Value(u"-0"_s) << true;
    QTest::newRow("5") << Value(u"5"_s) << false;
    QTest::newRow("abc") << Value(u"abc"_s) << false;
    QTest::newRow("number 7") << Value(7) << false;
    QTest::newRow("number 0") << Value(0) << true;
    QTest::newRow("empty date") << Value::emptyDate() << true;
}

void TestStrings::emptyNumber()
{
    QFETCH(Value, value);
    QFETCH(bool, empty);
    QCOMPARE(core::EMPTY_N(value), empty);
}

void TestStrings::subLines_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("k");
    QTest::addColumn<QString>("text");

    // n is the first line, counted from 1, and k the number of lines, with 0 meaning up to the
    // end. The CR LF between the returned lines is kept.
    QTest::newRow("from line 2") << 2 << 0 << u"b\r\nc"_s;
    QTest::newRow("one line") << 2 << 1 << u"b"_s;
    // A start beyond the last line gives back the whole text and not an empty one, so a caller
    // cannot use an empty result to detect the end.
    QTest::newRow("beyond the end") << 5 << 0 << u"a\r\nb\r\nc"_s;
    QTest::newRow("line 1") << 1 << 1 << u"a"_s;
    QTest::newRow("last line") << 3 << 0 << u"c"_s;
}

void TestStrings::subLines()
{
    QFETCH(int, n);
    QFETCH(int, k);
    QFETCH(QString, text);
    QCOMPARE(core::SUBLSTR(u"a\r\nb\r\nc"_s, n, k), text);
}

void TestStrings::runs_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("strings");
    QTest::addColumn<QString>("result");

    QTest::newRow("blanks") << u"a   b"_s << QStringList() << u"a b"_s;
    // The list replaces the default and does not extend it: with only a dash given, the two blanks
    // before c stay. To collapse both, both must be listed, as in the last row.
    QTest::newRow("dashes only") << u"a--b  c"_s << QStringList {u"-"_s} << u"a-b  c"_s;
    // Ab, ab and AB are one run when case is ignored, and the first spelling is the one that
    // stays, giving xAby.
    QTest::newRow("case ignored") << u"xAbabABy"_s << QStringList {u"ab"_s} << u"xAby"_s;
    QTest::newRow("two strings") << u"a--b  c"_s << QStringList {u"-"_s, u" "_s} << u"a-b c"_s;
}

void TestStrings::runs()
{
    QFETCH(QString, text);
    QFETCH(QStringList, strings);
    QFETCH(QString, result);
    QCOMPARE(core::UnReplicateSpace(text, strings), result);
}

// The slots need no window, so a QCoreApplication is enough. The moc include has to follow the
// class, as the generated code refers to it.
QTEST_GUILESS_MAIN(TestStrings)
#include "tst_strings.moc"
