/*
 * Checks how core::VALTOTIP turns text into typed values, converts values to a target type and
 * formats or parses dates, how core::VALTOTIPs quotes text, and which empty value core::EMPTYVAL
 * gives. Most tests are table driven: a _data slot adds rows and the slot of the same name runs
 * once per row, so the column names and types in both must agree. The clock is pinned around every
 * run, so no row depends on the day it is run. Two tests feed output back in: quoteEvaluatesBack
 * through the local evalQuoted, roundTrip through VALTOTIP itself.
 */
#include "core/clock.h"
#include "core/literal.h"

#include <QObject>
#include <QTest>

using namespace Qt::StringLiterals;
using core::Value;

namespace {

// Gives local time. The time parts default to midnight, which is what a date turned into a
// date-time is compared with below.
QDateTime at(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s));
}

// Evaluates a quoted literal the way the expression engine does: quoted
// pieces and CHR(n) joined by "+". Nothing when the text is malformed.
std::optional<QString> evalQuoted(const QString &lit)
{
    QString out;
    qsizetype i = 0;
    // Each pass starts with i at the beginning of a piece and consumes that piece and the plus
    // sign after it. An empty literal skips the loop and gives an empty string, not a failure.
    while (i < lit.size()) {
        const QChar c = lit[i];
        if (c == u'\'' || c == u'"' || c == u'[') {
            // A square bracket closes with its counterpart, the two quote signs with themselves.
            const QChar close = c == u'[' ? u']' : c;
            // The first closing delimiter ends the piece; there is no escape by doubling. A
            // quoting routine that leaves its own delimiter inside a piece therefore shows up as a
            // failure or as a different text.
            const qsizetype end = lit.indexOf(close, i + 1);
            if (end < 0)
                return std::nullopt;
            out += lit.mid(i + 1, end - i - 1);
            i = end + 1;
        } else if (lit.mid(i, 4) == u"CHR("_s) {
            const qsizetype end = lit.indexOf(u')', i);
            if (end < 0)
                return std::nullopt;
            // The number starts after the four characters of the prefix. In CHR(13) at i = 0 the
            // closing parenthesis is at 6, so mid(4, 2) takes 13.
            out += QChar(lit.mid(i + 4, end - i - 4).toInt());
            i = end + 1;
        } else {
            return std::nullopt;
        }
        if (i < lit.size()) {
            // Pieces must be joined: in 'a''b' the character after the first piece is an
            // apostrophe, so the text is refused here.
            if (lit[i] != u'+')
                return std::nullopt;
            ++i;
        }
    }
    return out;
}

} // namespace

// Qt Test finds the private slots through the meta-object and treats init, cleanup and the _data
// names specially, so a test and its table must keep matching names.
class TestLiteral : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each data row. The pinned year matters for short years:
    // with 2026 as the present, the unmask table expects a lone 5 to mean 2025.
    void init() { core::setFixedNow(at(2026, 12, 21, 10)); }
    // Replaces the pinned time with a null date-time, so that it does not outlive the row.
    void cleanup() { core::setFixedNow(QDateTime()); }
    void read_data();
    void read();
    void deepNestingStaysText();
    void dateAsNumber();
    void convert_data();
    void convert();
    void mask_data();
    void mask();
    void maskLetters_data();
    void maskLetters();
    void unmask_data();
    void unmask();
    void sample_data();
    void sample();
    void quote_data();
    void quote();
    void quoteEvaluatesBack_data();
    void quoteEvaluatesBack();
    void roundTrip_data();
    void roundTrip();
    void emptyValue_data();
    void emptyValue();
};

// With one argument VALTOTIP guesses the type from the look of the text. The rows go from quoted
// text through dates, logicals and null to numbers and sums; what fits none of these comes back as
// trimmed text.
void TestLiteral::read_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Value>("value");

    QTest::newRow("apostrophes") << u"  'a b'  "_s << Value(u"a b"_s);
    QTest::newRow("brackets") << u"[x]"_s << Value(u"x"_s);
    QTest::newRow("double quotes") << u"\"q\""_s << Value(u"q"_s);
    // Only the outer pair is removed. Doubled delimiters inside are kept as two characters.
    QTest::newRow("doubled delimiters") << u"'a''b'"_s << Value(u"a''b"_s);
    // First and last characters are both apostrophes, so the whole middle is taken as text, joins
    // included. Undoing the joins is what evalQuoted does instead.
    QTest::newRow("joins not undone")
        << u"'ab'+CHR(13)+CHR(10)+'cd'"_s << Value(u"ab'+CHR(13)+CHR(10)+'cd"_s);
    // Empty braces carry no hint of date or date-time and read as an empty date-time, while a date
    // that does not exist, such as 32.01.2024, reads as an empty date.
    QTest::newRow("empty braces") << u"{}"_s << Value::emptyDateTime();
    QTest::newRow("date") << u"{15.01.2024}"_s << Value(QDate(2024, 1, 15));
    QTest::newRow("date with slashes") << u"{15/01/2024}"_s << Value(QDate(2024, 1, 15));
    QTest::newRow("invalid date") << u"{32.01.2024}"_s << Value::emptyDate();
    QTest::newRow("date-time") << u"{15.01.2024 09:05:00}"_s << Value(at(2024, 1, 15, 9, 5));
    QTest::newRow("true") << u".t."_s << Value(true);
    QTest::newRow("false") << u".F."_s << Value(false);
    QTest::newRow("null") << u".null."_s << Value();
    // Logicals need the dots around the letter; a bare T is ordinary text.
    QTest::newRow("T stays text") << u"T"_s << Value(u"T"_s);
    QTest::newRow("whole") << u"12"_s << Value(12);
    QTest::newRow("fraction") << u"-3.5"_s << Value(-3.5);
    QTest::newRow("12 digits") << u"123456789012"_s << Value(123456789012.0);
    // A run of 13 digits stays text, where 12 digits still make a number. The limit does not hit
    // the next row, which has 14 digits before a decimal point and is read as a number.
    QTest::newRow("13 digits stay text") << u"1234567890123"_s << Value(u"1234567890123"_s);
    QTest::newRow("long fraction") << u"12345678901234.5"_s << Value(12345678901234.5);
    QTest::newRow("product") << u"2*3"_s << Value(6);
    // A blank inside keeps a sum from being evaluated, though blanks around a text are trimmed.
    QTest::newRow("with blanks stays text") << u"2 * 3"_s << Value(u"2 * 3"_s);
    QTest::newRow("parentheses") << u"(1+2)/4"_s << Value(0.75);
    QTest::newRow("power") << u"2^10"_s << Value(1024);
    // Usual precedence: 1 + 6 - 2 gives 5.
    QTest::newRow("precedence") << u"1+2*3-4/2"_s << Value(5);
    QTest::newRow("unary minus") << u"-(2+3)*2"_s << Value(-10);
    // A sum that cannot be worked out is returned as written, not as zero or null: a missing
    // operand, a division by zero, an open parenthesis, no digit at all, or a name.
    QTest::newRow("incomplete") << u"2+"_s << Value(u"2+"_s);
    QTest::newRow("division by zero") << u"1/0"_s << Value(u"1/0"_s);
    QTest::newRow("unbalanced") << u"(1+2"_s << Value(u"(1+2"_s);
    QTest::newRow("no digit") << u"()"_s << Value(u"()"_s);
    QTest::newRow("names are not evaluated") << u"2*x"_s << Value(u"2*x"_s);
    QTest::newRow("plain text trimmed") << u"  abc  "_s << Value(u"abc"_s);
}

void TestLiteral::read()
{
    QFETCH(QString, text);
    QFETCH(Value, value);
    QCOMPARE(core::VALTOTIP(Value(text)), value);
}

void TestLiteral::deepNestingStaysText()
{
    // 5000 nested parentheses must come back as text, without exhausting the stack, although the
    // sum itself is well formed. The second check shows that shallow nesting is still evaluated,
    // so a depth limit has to lie above two levels.
    const QString deep = QString(5000, u'(') + u'1' + QString(5000, u')');
    QCOMPARE(core::VALTOTIP(Value(deep)), Value(deep));
    QCOMPARE(core::VALTOTIP(Value(u"((1))"_s)), Value(1));
}

void TestLiteral::dateAsNumber()
{
    // A date alone becomes day plus month plus the last digit of the year: 15 + 1 + 4 = 20. Empty
    // dates give 0, and other types such as a logical pass unchanged.
    QCOMPARE(core::VALTOTIP(Value(QDate(2024, 1, 15))), Value(20));
    QCOMPARE(core::VALTOTIP(Value(QDate(1899, 12, 31))), Value(31 + 12 + 9));
    QCOMPARE(core::VALTOTIP(Value::emptyDate()), Value(0));
    QCOMPARE(core::VALTOTIP(Value::emptyDateTime()), Value(0));
    QCOMPARE(core::VALTOTIP(Value(true)), Value(true));
}

// The second argument names the target: C plain text, S quoted text, N number, D date, T
// date-time, L logical. A T after C or S trims the text first. Case and trailing blanks in the
// target do not matter, as the rows with c and st show.
void TestLiteral::convert_data()
{
    QTest::addColumn<Value>("value");
    QTest::addColumn<QString>("target");
    QTest::addColumn<Value>("result");

    const Value d(QDate(2024, 1, 15));
    const Value t(at(2024, 1, 15, 9, 5));
    QTest::newRow("number C") << Value(12.5) << u"C"_s << Value(u"12.50"_s);
    QTest::newRow("number S") << Value(12.5) << u"S"_s << Value(u"'12.50'"_s);
    // Currency is built from ten-thousandths, so 29000 stands for 2.90.
    QTest::newRow("currency C") << Value(core::Currency {29000}) << u"C"_s << Value(u"2.90"_s);
    QTest::newRow("date C") << d << u"C"_s << Value(u"{15.01.2024}"_s);
    QTest::newRow("date S") << d << u"S"_s << Value(u"'{15.01.2024}'"_s);
    QTest::newRow("empty date C") << Value::emptyDate() << u"C"_s << Value(u"{}"_s);
    QTest::newRow("date-time C") << t << u"C"_s << Value(u"{15.01.2024 09:05:00}"_s);
    QTest::newRow("empty date-time C") << Value::emptyDateTime() << u"c"_s << Value(u"{}"_s);
    QTest::newRow("true S") << Value(true) << u"S"_s << Value(u"'.T.'"_s);
    QTest::newRow("false C") << Value(false) << u"C"_s << Value(u".F."_s);
    QTest::newRow("null C") << Value() << u"C"_s << Value(u".NULL."_s);
    QTest::newRow("null S") << Value() << u"S"_s << Value(u"'.NULL.'"_s);
    // Null turns into the word .NULL. only for the text targets; for a number or a date it stays
    // null.
    QTest::newRow("null N") << Value() << u"N"_s << Value();
    QTest::newRow("null D") << Value() << u"D"_s << Value();
    QTest::newRow("text C untrimmed") << Value(u"  ab  "_s) << u"C"_s << Value(u"  ab  "_s);
    QTest::newRow("text CT") << Value(u"  ab  "_s) << u"CT"_s << Value(u"ab"_s);
    QTest::newRow("text ST") << Value(u"  ab  "_s) << u"st  "_s << Value(u"'ab'"_s);
    QTest::newRow("text S") << Value(u"it's"_s) << u"S"_s << Value(u"[it's]"_s);
    // The leading number is taken and the rest ignored, so -3.5x gives -3.5. Text with no leading
    // number gives 0.
    QTest::newRow("text N") << Value(u" -3.5x"_s) << u"N"_s << Value(-3.5);
    QTest::newRow("text N none") << Value(u"abc"_s) << u"N"_s << Value(0);
    QTest::newRow("text D") << Value(u"15.01.2024"_s) << u"D"_s << d;
    QTest::newRow("text D invalid") << Value(u"abc"_s) << u"D"_s << Value::emptyDate();
    QTest::newRow("text T") << Value(u"15.01.2024 09:05"_s) << u"T"_s << t;
    // Text is not read as a number here: 0 is true because it is neither blank nor .f., while a
    // number converts by its own rule.
    QTest::newRow("text L zero") << Value(u"0"_s) << u"L"_s << Value(true);
    QTest::newRow("text L .f.") << Value(u".f."_s) << u"L"_s << Value(false);
    QTest::newRow("text L .T. first") << Value(u" .T.x"_s) << u"L"_s << Value(true);
    QTest::newRow("text L blank") << Value(u"  "_s) << u"L"_s << Value(false);
    QTest::newRow("number D") << Value(20240115) << u"D"_s << d;
    // Days carry over: 30 February 2024 is one day past the 29th and becomes 1 March, and day 00
    // of January becomes 31 December 2023.
    QTest::newRow("number D overflow") << Value(20240230) << u"D"_s << Value(QDate(2024, 3, 1));
    // Months wrap without touching the year: month 13 is January and month 00 is December, both
    // still in 2024.
    QTest::newRow("number D month 13") << Value(20241315) << u"D"_s << d;
    QTest::newRow("number D month 00") << Value(20240015) << u"D"_s << Value(QDate(2024, 12, 15));
    QTest::newRow("number D day 00") << Value(20240100) << u"D"_s << Value(QDate(2023, 12, 31));
    // The number splits as year * 10000 + month * 100 + day, so 240115 has the year 24, taken as
    // 2024.
    QTest::newRow("number D short year") << Value(240115) << u"D"_s << d;
    QTest::newRow("number D zero") << Value(0) << u"D"_s << Value::emptyDate();
    // Huge values must give an empty date or date-time; converting such a double straight to an
    // integer would be undefined behaviour.
    QTest::newRow("number D 1e300") << Value(1e300) << u"D"_s << Value::emptyDate();
    QTest::newRow("number D -1e300") << Value(-1e300) << u"D"_s << Value::emptyDate();
    QTest::newRow("number T 1e300") << Value(1e300) << u"T"_s << Value::emptyDateTime();
    // Here the year part is 10000, and in the next row 150. Both are out of range and give an
    // empty date.
    QTest::newRow("number D year 10000") << Value(100000101) << u"D"_s << Value::emptyDate();
    QTest::newRow("number D year 150") << Value(1500101) << u"D"_s << Value::emptyDate();
    QTest::newRow("number T") << Value(20240115) << u"T"_s << Value(at(2024, 1, 15));
    QTest::newRow("number L") << Value(-1) << u"L"_s << Value(true);
    QTest::newRow("number N same") << Value(7) << u"N"_s << Value(7);
    QTest::newRow("date N") << d << u"N"_s << Value(20240115);
    QTest::newRow("empty date N") << Value::emptyDate() << u"N"_s << Value(0);
    // The time of day is dropped, so a date and a date-time of the same day give the same number.
    QTest::newRow("date-time N") << t << u"N"_s << Value(20240115);
    QTest::newRow("date-time D") << t << u"D"_s << d;
    QTest::newRow("date T") << d << u"T"_s << Value(at(2024, 1, 15));
    QTest::newRow("date L") << d << u"L"_s << Value(true);
    QTest::newRow("empty date L") << Value::emptyDate() << u"L"_s << Value(false);
    QTest::newRow("true N") << Value(true) << u"N"_s << Value(1);
    // True has no natural date, so a fixed day, 1 January 1980, stands for it. False maps to the
    // empty date.
    QTest::newRow("true D") << Value(true) << u"D"_s << Value(QDate(1980, 1, 1));
    QTest::newRow("false D") << Value(false) << u"D"_s << Value::emptyDate();
    QTest::newRow("true T") << Value(true) << u"T"_s << Value(at(1980, 1, 1));
    // Pairs with no conversion return the value as it came, type included. The same holds for an
    // unknown letter and for a date mask applied to a number.
    QTest::newRow("currency D same")
        << Value(core::Currency {5}) << u"D"_s << Value(core::Currency {5});
    QTest::newRow("unknown letter") << Value(5) << u"Q"_s << Value(5);
    QTest::newRow("mask on a number") << Value(5) << u"DDMMYY"_s << Value(5);
}

void TestLiteral::convert()
{
    QFETCH(Value, value);
    QFETCH(QString, target);
    QFETCH(Value, result);
    QCOMPARE(core::VALTOTIP(value, Value(target)), result);
}

// A pair of mask letters writes two decimal digits, four year letters the full year, and a single
// letter one character. Single characters go on after 9 with A for 10, so 15 is F and the year 24
// is O. Cyrillic and lower-case letters work too.
void TestLiteral::mask_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("text");

    const QDate d(2024, 1, 15);
    QTest::newRow("DDMMYY") << d << u"DDMMYY"_s << u"150124"_s;
    QTest::newRow("DMY") << d << u"DMY"_s << u"F1O"_s;
    QTest::newRow("Cyrillic") << d << u"ДДММГГ"_s << u"150124"_s;
    QTest::newRow("dotted") << d << u"DD.MM.YYYY"_s << u"15.01.2024"_s;
    QTest::newRow("year first") << d << u"ГГГГММДД"_s << u"20240115"_s;
    // Letters are taken from the left in pairs: the first two D give 15 and the one left over
    // gives F.
    QTest::newRow("pair then single") << d << u"DDD"_s << u"15F"_s;
    QTest::newRow("lower case") << d << u"dd/mm/yy"_s << u"15/01/24"_s;
    // Years before 2000 have characters of their own after the single letter, outside 0 to 9 and A
    // to V.
    QTest::newRow("1998") << QDate(1998, 3, 5) << u"DMY"_s << u"53$"_s;
    QTest::newRow("1994") << QDate(1994, 3, 5) << u"YY-Y"_s << u"94-W"_s;
    QTest::newRow("1990") << QDate(1990, 7, 7) << u"DMY"_s << u"77-"_s;
    QTest::newRow("2031") << QDate(2031, 12, 31) << u"DMY"_s << u"VCV"_s;
    // The single year character starts over after 2031: 2032 gives 0, so one character does not
    // identify a year beyond that span.
    QTest::newRow("2032 repeats") << QDate(2032, 1, 1) << u"DMY"_s << u"110"_s;
    QTest::newRow("empty date digits") << QDate() << u"DDMMYYYY"_s << u"00000000"_s;
    QTest::newRow("empty date DMY") << QDate() << u"DMY"_s << u"000"_s;
    // A replaced character is never read again as a mask letter.
    QTest::newRow("day D month C") << QDate(2024, 12, 13) << u"DMY"_s << u"DCO"_s;
    // Day 22 is written as M. Had the result been scanned again, that M would have been replaced
    // by the month.
    QTest::newRow("day M") << QDate(2024, 2, 22) << u"D-M"_s << u"M-2"_s;
}

void TestLiteral::mask()
{
    QFETCH(QDate, date);
    QFETCH(QString, mask);
    QFETCH(QString, text);
    QCOMPARE(core::VALTOTIP(Value(core::Date {date}), Value(mask)), Value(text));
}

// The third argument lists the letters that count as mask letters, this time with their case.
// Anything else in the mask is copied, which allows words inside it.
void TestLiteral::maskLetters_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("letters");
    QTest::addColumn<QString>("text");

    QTest::newRow("upper only") << u"dd.MM.yyyy"_s << u"DMY"_s << u"dd.01.yyyy"_s;
    QTest::newRow("mixed pair, both counted") << u"Dd"_s << u"Dd"_s << u"15"_s;
    // Only the capital D counts, so it is a single letter and gives F, while the small d stays as
    // text.
    QTest::newRow("mixed pair, one counted") << u"Dd"_s << u"D"_s << u"Fd"_s;
    QTest::newRow("one letter with letters") << u"D"_s << u"D"_s << u"F"_s;
    QTest::newRow("text kept") << u"Day MM"_s << u"M"_s << u"Day 01"_s;
}

void TestLiteral::maskLetters()
{
    QFETCH(QString, mask);
    QFETCH(QString, letters);
    QFETCH(QString, text);
    QCOMPARE(core::VALTOTIP(Value(QDate(2024, 1, 15)), Value(mask), Value(letters)), Value(text));
}

// Text together with a mask is parsed into a date, the reverse of the mask table above.
void TestLiteral::unmask_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<Value>("date");

    const Value d(QDate(2024, 1, 15));
    QTest::newRow("DDMMYY") << u"150124"_s << u"DDMMYY"_s << d;
    QTest::newRow("Cyrillic") << u"15012024"_s << u"ДДММГГГГ"_s << d;
    QTest::newRow("one-digit year") << u"15.01.5"_s << u"DD.MM.Y"_s << Value(QDate(2025, 1, 15));
    // A missing part or a day that does not exist, such as 31 February, gives an empty date,
    // without the carrying seen for numbers.
    QTest::newRow("missing year") << u"15.01."_s << u"DD.MM.YYYY"_s << Value::emptyDate();
    QTest::newRow("invalid") << u"310224"_s << u"DDMMYY"_s << Value::emptyDate();
    // A mask with no year cannot give a date, so the text is returned as it was.
    QTest::newRow("short mask keeps text") << u"1501"_s << u"DDMM"_s << Value(u"1501"_s);
}

void TestLiteral::unmask()
{
    QFETCH(QString, text);
    QFETCH(QString, mask);
    QFETCH(Value, date);
    QCOMPARE(core::VALTOTIP(Value(text), Value(mask)), date);
}

// A date as second argument serves as a sample of the order. Its day, month and last year digit
// are 1, 2 and 3 in the order the parts stand in the text: 1 February 2023 means day, month, year,
// and 3 February 2041 means year, month, day.
void TestLiteral::sample_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Value>("sample");
    QTest::addColumn<Value>("date");

    const Value d(QDate(2024, 1, 15));
    QTest::newRow("day month year") << u"15/01/24"_s << Value(QDate(2023, 2, 1)) << d;
    QTest::newRow("year month day") << u"2024-01-15"_s << Value(QDate(2041, 2, 3)) << d;
    // The sample in 1823 goes with text that has no separators.
    QTest::newRow("no separators") << u"150124"_s << Value(QDate(1823, 2, 1)) << d;
    // The type of the sample decides the type of the result, here a date-time at midnight.
    QTest::newRow("date-time sample")
        << u"15.01.24"_s << Value(at(2023, 2, 1)) << Value(at(2024, 1, 15));
    QTest::newRow("empty sample") << u"15.01.2024"_s << Value::emptyDate() << d;
    QTest::newRow("letters give empty")
        << u"1x/01/24"_s << Value(QDate(2023, 2, 1)) << Value::emptyDate();
}

void TestLiteral::sample()
{
    QFETCH(QString, text);
    QFETCH(Value, sample);
    QFETCH(Value, date);
    QCOMPARE(core::VALTOTIP(Value(text), sample), date);
}

// The delimiter is the first that the text allows: apostrophes, then square brackets, then double
// quotes. TAB and CR are moved out into CHR() pieces, and so is an LF that follows a CR.
void TestLiteral::quote_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("literal");

    QTest::newRow("plain") << u"abc"_s << u"'abc'"_s;
    QTest::newRow("apostrophe") << u"it's"_s << u"[it's]"_s;
    QTest::newRow("all delimiters") << u"it's [x]"_s << u"\"it's [x]\""_s;
    QTest::newRow("CR LF") << u"ab\r\ncd"_s << u"'ab'+CHR(13)+CHR(10)+'cd'"_s;
    QTest::newRow("leading TAB") << u"\tx"_s << u"CHR(9)+'x'"_s;
    QTest::newRow("trailing TAB") << u"x\t"_s << u"'x'+CHR(9)"_s;
    QTest::newRow("lone CR") << u"a\rb"_s << u"'a'+CHR(13)+'b'"_s;
    // An LF without a CR before it remains inside the quotes.
    QTest::newRow("lone LF stays") << u"a\nb"_s << u"'a\nb'"_s;
    QTest::newRow("empty") << QString() << u"''"_s;
    QTest::newRow("TAB alone") << u"\t"_s << u"CHR(9)"_s;
    // The text holds all three kinds of delimiter, so double quotes are used and each double quote
    // in the text becomes CHR(34) between two pieces.
    QTest::newRow("double quotes joined")
        << u"'[\"q\"]"_s << u"\"'[\"+CHR(34)+\"q\"+CHR(34)+\"]\""_s;
    QTest::newRow("starts with a double quote") << u"\"a'["_s << u"CHR(34)+\"a'[\""_s;
}

void TestLiteral::quote()
{
    QFETCH(QString, text);
    QFETCH(QString, literal);
    QCOMPARE(core::VALTOTIPs(text), literal);
}

// No text can end its literal early: every literal evaluates to the text.
void TestLiteral::quoteEvaluatesBack_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("all three delimiters") << u"it's [\"x\"]"_s;
    // The text imitates the end of a literal for all three delimiters, followed by a join.
    QTest::newRow("closing sequences") << u"a'+CHR(1)+'b]\"+\""_s;
    QTest::newRow("controls and quotes") << u"\"\t'\r\n[]\r\""_s;
    QTest::newRow("injection attempt") << u"x' OR 1=1 OR 'y"_s;
}

void TestLiteral::quoteEvaluatesBack()
{
    QFETCH(QString, text);
    const auto back = evalQuoted(core::VALTOTIPs(text));
    // Stops the test before the empty optional is dereferenced, and prints the literal that could
    // not be evaluated.
    QVERIFY2(back.has_value(), qPrintable(core::VALTOTIPs(text)));
    QCOMPARE(*back, text);
}

void TestLiteral::roundTrip_data()
{
    QTest::addColumn<Value>("value");
    QTest::addColumn<Value>("back");

    QTest::newRow("whole") << Value(12) << Value(12);
    QTest::newRow("fraction") << Value(2.5) << Value(2.5);
    QTest::newRow("date") << Value(QDate(2024, 1, 15)) << Value(QDate(2024, 1, 15));
    QTest::newRow("date-time") << Value(at(2024, 1, 15, 9, 5)) << Value(at(2024, 1, 15, 9, 5));
    QTest::newRow("true") << Value(true) << Value(true);
    QTest::newRow("null") << Value() << Value();
    QTest::newRow("text") << Value(u"abc"_s) << Value(u"abc"_s);
    QTest::newRow("apostrophe") << Value(u"it's"_s) << Value(u"it's"_s);
    QTest::newRow("text of digits") << Value(u"12"_s) << Value(u"12"_s);
    // The type is lost on the way: an empty date is written as {} and read back as an empty
    // date-time.
    QTest::newRow("empty date") << Value::emptyDate() << Value::emptyDateTime();
    // Written without quotes, 13 digits are over the limit for a plain number and come back as
    // text.
    QTest::newRow("13 digits") << Value(1234567890123.0) << Value(u"1234567890123"_s);
    // Currency is written as 12.50 and comes back as an ordinary number.
    QTest::newRow("currency") << Value(core::Currency {125000}) << Value(12.5);
}

void TestLiteral::roundTrip()
{
    QFETCH(Value, value);
    QFETCH(Value, back);
    // Text needs the quoted form S: the text 12 written with C would come back as the number 12.
    const Value written = core::VALTOTIP(value, Value(value.isText() ? u"S"_s : u"C"_s));
    QCOMPARE(core::VALTOTIP(written), back);
}

// The empty value keeps the type of its argument. Null has no type to keep and gives an empty
// text.
void TestLiteral::emptyValue_data()
{
    QTest::addColumn<Value>("value");
    QTest::addColumn<Value>("empty");

    QTest::newRow("text") << Value(u"a"_s) << Value(QString());
    QTest::newRow("number") << Value(5) << Value(0);
    QTest::newRow("currency") << Value(core::Currency {5}) << Value(core::Currency {0});
    QTest::newRow("date") << Value(QDate(2024, 1, 1)) << Value::emptyDate();
    QTest::newRow("date-time") << Value(at(2024, 1, 1)) << Value::emptyDateTime();
    QTest::newRow("logical") << Value(true) << Value(false);
    QTest::newRow("null") << Value() << Value(QString());
}

void TestLiteral::emptyValue()
{
    QFETCH(Value, value);
    QFETCH(Value, empty);
    QCOMPARE(core::EMPTYVAL(value), empty);
}

// Runs without a GUI application. The .moc include after it is needed because the Q_OBJECT class
// is defined in a source file.
QTEST_GUILESS_MAIN(TestLiteral)
#include "tst_literal.moc"
