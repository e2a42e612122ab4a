/*
 * Evaluates short expression texts and compares the result with an expected Value, while
 * testkit::ScriptedErrors collects the messages raised on the way. Slots with a table take their
 * rows from the slot of the same name ending in _data. A text goes through parse, which fills a
 * Diagnostic or raises the message, and then through an Evaluator that looks names up in a Scope.
 * The run settings, the variables and the function registry outlive a single slot, so slots that
 * change them put them back for the ones that follow.
 */
#include "engine/expr/expr.h"

#include "core/clock.h"
#include "core/runsettings.h"
#include "core/vars.h"
#include "engine/collation.h"
#include "tests/support/settings.h"
#include "tests/support/testkit.h"

#include <QTest>

using namespace Qt::StringLiterals;
using engine::expr::Value;

namespace {

// A row of named fields.
class RowScope : public engine::expr::Scope
{
public:
    // Runs parallel to values: the index find returns for a name is the slot value reads, so both
    // lists need the same length and order.
    QStringList names;
    std::vector<Value> values;
    // The record number RECNO() reports for this row, whatever alias is asked for.
    double rec = 7;

    // Returns the slot of a field, or -1 when the alias or the name is not this row's, which lets
    // a chained scope go on to the next one.
    int find(const QString &alias, const QString &name) const override
    {
        // A name without an alias belongs to the row, and so does one under t or T. With any other
        // alias, such as m, the row declines even if it has a field of that name.
        if (!alias.isEmpty() && alias.compare(u"t"_s, Qt::CaseInsensitive) != 0)
            return -1;
        // Both sides are folded, so КОДСОТРУДН finds КодСотрудн. With duplicate names the first
        // one wins.
        for (int i = 0; i < names.size(); ++i)
            if (engine::foldRussian(names[i]) == engine::foldRussian(name))
                return i;
        return -1;
    }
    // The slot must come from find, because operator[] does not check the range and -1 would turn
    // into a huge index.
    Value value(int slot) const override { return values[std::size_t(slot)]; }
    double recno(const QString &) const override { return rec; }
};

} // namespace

class TestExpr : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testkit::useProgramSettings(); }

    // The expected number is the exact result: 0 for equal, 1 when a sorts after b, -1 when it
    // sorts before.
    void collation_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("expected");
        QTest::newRow("case-blind Cyrillic") << u"привет"_s << u"ПРИВЕТ"_s << 0;
        QTest::newRow("case-blind Latin") << u"abc"_s << u"ABC"_s << 0;
        // Ё has its own place between Е and Ж. Plain code order would fail here, since Ё is U+0401
        // and Е is U+0415, which puts Ё first.
        QTest::newRow("Ё after Е") << u"Ё"_s << u"Е"_s << 1;
        QTest::newRow("Ё before Ж") << u"ё"_s << u"Ж"_s << -1;
        QTest::newRow("ёлка = ЁЛКА") << u"ёлка"_s << u"ЁЛКА"_s << 0;
        QTest::newRow("Я last") << u"я"_s << u"Ю"_s << 1;
        QTest::newRow("digits before letters") << u"9"_s << u"A"_s << -1;
        QTest::newRow("Latin before Cyrillic") << u"z"_s << u"а"_s << -1;
        // Blanks at the end do not count in an ordering comparison, while the next row shows that
        // a real extra letter does.
        QTest::newRow("trailing blanks") << u"abc   "_s << u"ABC"_s << 0;
        QTest::newRow("shorter first") << u"ab"_s << u"abc"_s << -1;
    }

    void collation()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, expected);
        QCOMPARE(engine::compareRussian(a, b), expected);
        // Swapping the arguments must flip the sign, otherwise a sort or an index built on the
        // comparison would be inconsistent.
        QCOMPARE(engine::compareRussian(b, a), -expected);
    }

    // The expected Values carry a type as well as a content, so a number where a date is due also
    // fails the row.
    void evaluate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Value>("expected");
        // A default-constructed Value is null, which differs from false, zero and the empty text.
        const Value t = true, f = false, null;
        // With SET EXACT off, = asks whether the left text begins with the right one. The order of
        // operands matters: 'Иванов' = 'Ив' is true and 'Ив' = 'Иванов' is false.
        QTest::newRow("prefix =") << u"'Иванов' = 'Ив'"_s << t;
        QTest::newRow("prefix = case-blind") << u"'Иванов' = 'иВ'"_s << t;
        QTest::newRow("= longer right") << u"'Ив' = 'Иванов'"_s << f;
        // The right side is longer than the left, but its trailing blanks are dropped first, so
        // 'Ив' is compared with 'Ив'.
        QTest::newRow("= trailing blanks of right") << u"'Ив' = 'Ив   '"_s << t;
        // Each text begins with the empty text, so this is true, unlike the $ row with an empty
        // needle further down.
        QTest::newRow("= empty right") << u"'abc' = ''"_s << t;
        QTest::newRow("== exact") << u"'Иванов' == 'Ив'"_s << f;
        QTest::newRow("== case-blind") << u"'Иванов' == 'иванов'"_s << t;
        // == ignores case but not length: three characters against two are unequal even when the
        // third is a blank.
        QTest::newRow("== trailing blanks count") << u"'ab ' == 'ab'"_s << f;
        // # is the opposite of the prefix =. 'abc' begins with 'ab', so they count as equal and
        // the result is false.
        QTest::newRow("# prefix") << u"'abc' # 'ab'"_s << f;
        QTest::newRow("<> ") << u"'abc' <> 'x'"_s << t;
        QTest::newRow("!=") << u"1 != 2"_s << t;
        QTest::newRow("< Cyrillic") << u"'ель' < 'ёж'"_s << t;
        QTest::newRow("$") << u"'ва' $ 'Иванов'"_s << t;
        // $ looks for the left text inside the right one letter for letter, without the case
        // folding that = does.
        QTest::newRow("$ case counts") << u"'ВА' $ 'Иванов'"_s << f;
        QTest::newRow("$ empty") << u"'' $ 'abc'"_s << f;
        QTest::newRow("join CHR") << u"'a'+CHR(13)+CHR(10)+'b'"_s << Value(u"a\r\nb"_s);
        QTest::newRow("brackets quote") << u"[it's]"_s << Value(u"it's"_s);
        QTest::newRow("double quotes") << u"\"a'[b]\""_s << Value(u"a'[b]"_s);
        // Minus moves the trailing blanks of the left text to the end of the result: 'ab  ' and
        // 'cd' give 'abcd' and then the two blanks, six characters as before.
        QTest::newRow("text minus") << u"'ab  ' - 'cd'"_s << Value(u"abcd  "_s);
        // Power binds first, then the product, then the sum: 4^2 is 16, times 3 is 48, plus 2 is
        // 50.
        QTest::newRow("precedence") << u"2 + 3 * 4 ^ 2"_s << Value(50.0);
        // The sign binds looser than the power, so this is -(2 ** 2) = -4 and not (-2) ** 2 = 4.
        QTest::newRow("** and unary") << u"-2 ** 2"_s << Value(-4.0);
        // The remainder takes the sign of the divisor: -7 = 3 * (-3) + 2. The C++ operator would
        // give -1.
        QTest::newRow("%") << u"-7 % 3"_s << Value(2.0);
        QTest::newRow("division") << u"7 / 2"_s << Value(3.5);
        QTest::newRow("parentheses") << u"(2 + 3) * 4"_s << Value(20.0);
        QTest::newRow(".AND. .OR. .NOT.") << u".T. .AND. .NOT. .F. .OR. .F."_s << t;
        QTest::newRow("AND OR NOT !") << u"NOT .F. AND !.F."_s << t;
        // Null means unknown, but false settles an AND and true settles an OR whatever the other
        // side is.
        QTest::newRow("null and false") << u".NULL. AND .F."_s << f;
        QTest::newRow("null or true") << u".NULL. OR .T."_s << t;
        // Comparing with null gives null rather than false, so a condition on it neither holds nor
        // fails.
        QTest::newRow("null compare") << u".NULL. = 1"_s << null;
        QTest::newRow("date literal") << u"{15.01.2024}"_s << Value(QDate(2024, 1, 15));
        QTest::newRow("empty date") << u"EMPTY({})"_s << t;
        QTest::newRow("date plus days") << u"{31.12.2024} + 1"_s << Value(QDate(2025, 1, 1));
        // The difference counts days: February 2024 has 29 of them because it is a leap year.
        QTest::newRow("date minus date") << u"{01.03.2024} - {01.02.2024}"_s << Value(29.0);
        QTest::newRow("date-time literal")
            << u"{15.01.2024 09:05:00}"_s << Value(QDateTime(QDate(2024, 1, 15), QTime(9, 5)));
        QTest::newRow("CTOD") << u"CTOD('01.12.2026')"_s << Value(QDate(2026, 12, 1));
        QTest::newRow("CTOD empty") << u"EMPTY(CTOD(''))"_s << t;
        QTest::newRow("CTOD two-digit year") << u"CTOD('01.12.26')"_s << Value(QDate(2026, 12, 1));
        QTest::newRow("CTOT") << u"CTOT('15.01.2024 09:05:07')"_s
                              << Value(QDateTime(QDate(2024, 1, 15), QTime(9, 5, 7)));
        QTest::newRow("DTOC") << u"DTOC({05.03.2024})"_s << Value(u"05.03.2024"_s);
        QTest::newRow("DTOS") << u"DTOS({05.03.2024})"_s << Value(u"20240305"_s);
        QTest::newRow("TTOC") << u"TTOC({05.03.2024 14:01:02})"_s
                              << Value(u"05.03.2024 14:01:02"_s);
        // The expected day is a constant, so this row holds only while the engine's clock stands
        // at 21.12.2026.
        QTest::newRow("DATE()") << u"DATE()"_s << Value(QDate(2026, 12, 21));
        QTest::newRow("YEAR MONTH DAY")
            << u"YEAR({05.03.2024})*10000+MONTH({05.03.2024})*100+DAY({05.03.2024})"_s
            << Value(20240305.0);
        QTest::newRow("date compare") << u"{01.12.2026} >= CTOD('01.12.2026')"_s << t;
        // An empty date is a value, not null: it can be compared and sorts before a real date.
        QTest::newRow("empty date below") << u"{} < {01.01.1900}"_s << t;
        QTest::newRow("EMPTY text") << u"EMPTY('  ')"_s << t;
        // EMPTY of null is false, so a condition that should catch both cases needs ISNULL or NVL
        // as well.
        QTest::newRow("EMPTY null") << u"EMPTY(.NULL.)"_s << f;
        QTest::newRow("ISNULL") << u"ISNULL(.NULL.)"_s << t;
        QTest::newRow("NVL") << u"NVL(.NULL., 5)"_s << Value(5.0);
        QTest::newRow("ALLTRIM") << u"ALLTRIM('  ab  ')"_s << Value(u"ab"_s);
        // The parts are 'a ', ' b' and 'c', which join to 'a  bc' with two blanks in the middle.
        QTest::newRow("LTRIM RTRIM TRIM")
            << u"LTRIM(' a ')+RTRIM(' b ')+TRIM('c ')"_s << Value(u"a  bc"_s);
        QTest::newRow("UPPER Cyrillic") << u"UPPER('ёлка')"_s << Value(u"ЁЛКА"_s);
        QTest::newRow("LOWER") << u"LOWER('АБВ')"_s << Value(u"абв"_s);
        QTest::newRow("LEFT RIGHT")
            << u"LEFT('Иванов', 2) + RIGHT('Иванов', 2)"_s << Value(u"Ивов"_s);
        QTest::newRow("SUBSTR") << u"SUBSTR('Иванов', 2, 3)"_s << Value(u"ван"_s);
        QTest::newRow("SUBSTR to end") << u"SUBSTR('Иванов', 4)"_s << Value(u"нов"_s);
        QTest::newRow("LEN") << u"LEN('abc ')"_s << Value(4.0);
        // The third argument picks the occurrence. Positions count from 1, and the second 'в' of
        // 'Иванов' is the sixth letter.
        QTest::newRow("AT") << u"AT('в', 'Иванов', 2)"_s << Value(6.0);
        QTest::newRow("STR") << u"STR(12.5, 6, 1)"_s << Value(u"  12.5"_s);
        // Six digits do not fit a width of 3, so the field is filled with asterisks instead of
        // showing a wrong, shortened number.
        QTest::newRow("STR overflow") << u"STR(123456, 3)"_s << Value(u"***"_s);
        QTest::newRow("VAL") << u"VAL(' 12.5abc')"_s << Value(12.5);
        QTest::newRow("PADL") << u"PADL('7', 3, '0')"_s << Value(u"007"_s);
        QTest::newRow("PADR number") << u"PADR(5, 3)"_s << Value(u"5  "_s);
        QTest::newRow("SPACE REPLICATE")
            << u"SPACE(2) + REPLICATE('ab', 2)"_s << Value(u"  abab"_s);
        QTest::newRow("STRTRAN") << u"STRTRAN('a,b,c', ',', CHR(13))"_s << Value(u"a\rb\rc"_s);
        QTest::newRow("IIF") << u"IIF(1 > 2, 'да', 'нет')"_s << Value(u"нет"_s);
        // The branch not taken must stay unevaluated, or 1/0 would raise a message and fail the
        // row.
        QTest::newRow("IIF is lazy") << u"IIF(.T., 1, 1/0)"_s << Value(1.0);
        QTest::newRow("BETWEEN") << u"BETWEEN(5, 1, 10)"_s << t;
        QTest::newRow("BETWEEN text") << u"BETWEEN('б', 'А', 'В')"_s << t;
        // INLIST compares as = does, by prefix and without case, so 'Иванов' matches 'ив'.
        QTest::newRow("INLIST prefix") << u"INLIST('Иванов', 'Пет', 'ив')"_s << t;
        QTest::newRow("INLIST none") << u"INLIST(3, 1, 2)"_s << f;
        QTest::newRow("MIN MAX") << u"MIN(3, 1, 2) + MAX(3, 1, 2)"_s << Value(4.0);
        // 2.35 - 2 + 1 = 1.35. INT cuts toward zero; rounding down to -3 would give 0.35.
        QTest::newRow("ROUND INT ABS") << u"ROUND(2.345, 2) + INT(-2.7) + ABS(-1)"_s << Value(1.35);
        QTest::newRow("MOD") << u"MOD(-7, 3)"_s << Value(2.0);
        // 12 AND 10 is 8, 1 OR 2 is 3, 5 XOR 1 is 4, together 15.
        QTest::newRow("BITAND BITOR BITXOR")
            << u"BITAND(12, 10) + BITOR(1, 2) + BITXOR(5, 1)"_s << Value(15.0);
        QTest::newRow("BITTEST") << u"BITTEST(5, 2)"_s << t;
        // Bits count from 0: setting bit 3 of 0 gives 8, clearing bit 0 of 15 gives 14, together
        // 22.
        QTest::newRow("BITSET BITCLEAR") << u"BITSET(0, 3) + BITCLEAR(15, 0)"_s << Value(22.0);
        QTest::newRow("TTOD DTOT") << u"TTOD(DTOT({05.03.2024}))"_s << Value(QDate(2024, 3, 5));
        QTest::newRow("TRANSFORM") << u"TRANSFORM(12.5) + TRANSFORM(.T.)"_s << Value(u"12.5.T."_s);
        // The blank is first in the list and becomes '_'. The comma is second and has no
        // counterpart, so it is removed.
        QTest::newRow("CHRTRAN") << u"CHRTRAN('a b,c', ' ,', '_')"_s << Value(u"a_bc"_s);
        QTest::newRow("OCCURS") << u"OCCURS(',', 'a,b,c')"_s << Value(2.0);
        QTest::newRow("TRANSFORM @!") << u"TRANSFORM('абв', '@!')"_s << Value(u"АБВ"_s);
        // The AND inside the parentheses belongs to IIF. The parser must not take it for the one
        // that separates the bounds.
        QTest::newRow("BETWEEN bound with AND")
            << u"5 BETWEEN IIF(.T. AND .T., 1, 2) AND 10"_s << t;
        QTest::newRow("ASC") << u"ASC('A')"_s << Value(65.0);
        QTest::newRow("function names case-blind") << u"alltrim(' x ')"_s << Value(u"x"_s);
        QTest::newRow("IN list") << u"3 IN (1, 2, 3)"_s << t;
        QTest::newRow("NOT IN") << u"3 NOT IN (1, 2)"_s << t;
        QTest::newRow("IS NULL") << u".NULL. IS NULL"_s << t;
        QTest::newRow("LIKE") << u"'Иванов' LIKE 'ив%'"_s << t;
        // The first AND separates the bounds and the second is the logical one, so the text reads
        // (5 BETWEEN 1 AND 10) AND .T.
        QTest::newRow("SQL BETWEEN") << u"5 BETWEEN 1 AND 10 AND .T."_s << t;
        QTest::newRow("EVAL") << u"EVAL('1+2')"_s << Value(3.0);
        QTest::newRow("CR LF between words") << u"1\r\n+\r\n2"_s << Value(3.0);
    }

    // The messages are compared before the value, so a failing expression shows its own error text
    // and not just an unexpected null.
    void evaluate()
    {
        QFETCH(QString, text);
        QFETCH(Value, expected);
        testkit::ScriptedErrors errors;
        const Value v = engine::expr::evaluate(text);
        QCOMPARE(errors.messages(), QStringList());
        QCOMPARE(v.debugText(), expected.debugText());
    }

    // Under SET EXACT the prefix no longer matches, yet trailing blanks and case are still ignored
    // by =.
    void exactSetting()
    {
        core::runSettings().exact = true;
        const Value a = engine::expr::evaluate(u"'Иванов' = 'Ив'"_s);
        const Value b = engine::expr::evaluate(u"'Иванов  ' = 'иванов'"_s);
        // Put back before the comparisons, because a failing QCOMPARE leaves the slot at once and
        // later tests would run with the changed setting.
        core::runSettings().exact = false;
        QCOMPARE(a.debugText(), Value(false).debugText());
        QCOMPARE(b.debugText(), Value(true).debugText());
    }

    // In the machine collation letters compare by code, so 'И' and 'и' differ and the prefix match
    // that holds under RUSSIAN fails.
    void machineCollation()
    {
        core::runSettings().collation = u"MACHINE"_s;
        const Value a = engine::expr::evaluate(u"'Иванов' = 'ив'"_s);
        core::runSettings().collation = u"RUSSIAN"_s;
        QCOMPARE(a.debugText(), Value(false).debugText());
    }

    void names()
    {
        RowScope row;
        row.names = {u"КодСотрудн"_s, u"Дата"_s, u"Имя"_s};
        row.values = {Value(5.0), Value(QDate(2026, 12, 5)), Value(u"Пётр"_s)};
        core::vars().set(u"лимит"_s, Value(3.0));
        engine::expr::VarsScope vars;
        // The row comes first in the chain and the variables second. Both are passed by address
        // and must live as long as the scope.
        engine::expr::ChainScope scope(&row, &vars);
        // A failing QCOMPARE returns from the lambda alone: the slot is marked as failed, but the
        // checks after it still run.
        const auto check = [&](const QString &text, const Value &expected) {
            testkit::ScriptedErrors errors;
            const Value v = engine::expr::evaluate(text, &scope);
            QCOMPARE(errors.messages(), QStringList());
            QCOMPARE(v.debugText(), expected.debugText());
        };
        check(u"КОДСОТРУДН=5 AND Дата>=CTOD('01.12.2026')"_s, true);
        check(u"t.кодсотрудн + t->КодСотрудн"_s, 10.0);
        // The row has no лимит, so the lookup goes on to the variables. The m alias reaches them
        // too, as the row answers only to t.
        check(u"КодСотрудн > лимит AND m.лимит = 3"_s, true);
        check(u"Имя = 'ПЁ'"_s, true);
        check(u"RECNO() = 7"_s, true);
        core::vars().remove(u"лимит"_s);

        // evaluated many times over changing values, names resolved once
        engine::expr::Evaluator ev(engine::expr::parse(u"КодСотрудн > 2"_s), &row);
        int hits = 0;
        for (int i = 0; i < 5; ++i) {
            // The row is changed in place. The evaluator keeps its address, so each test() reads
            // the new value from the slot found before.
            row.values[0] = Value(double(i));
            hits += ev.test() ? 1 : 0;
        }
        // i runs from 0 to 4, and КодСотрудн > 2 holds for 3 and 4.
        QCOMPARE(hits, 2);
    }

    // Positions count from 1 and point at the offending sign or word. When the text ends too
    // early, the position is one past its last character: 4 for the three characters of "1 +".
    void parseErrors_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("open quote")
            << u"Имя = 'abc"_s << u"Ошибка в выражении: не закрыта кавычка ' (позиция 7)"_s;
        QTest::newRow("open bracket")
            << u"[abc"_s << u"Ошибка в выражении: не закрыта кавычка [ (позиция 1)"_s;
        QTest::newRow("end") << u"1 +"_s
                             << u"Ошибка в выражении: неожиданный конец текста (позиция 4)"_s;
        QTest::newRow("paren")
            << u"(1 + 2"_s
            << u"Ошибка в выражении: неожиданный конец текста: ожидался знак «)» (позиция 7)"_s;
        QTest::newRow("second statement")
            << u"1 = 1; 2"_s
            << u"Ошибка в выражении: допускается только одна команда (знак «;») (позиция 6)"_s;
        QTest::newRow("unknown function")
            << u"НетТакой(1)"_s
            << u"Ошибка в выражении: неизвестная функция НетТакой (позиция 1)"_s;
        // The number of arguments is checked while parsing, and the position is that of the
        // function name, not of the parenthesis.
        QTest::newRow("arguments")
            << u"LEFT('a')"_s
            << u"Ошибка в выражении: неверное число параметров функции LEFT (позиция 1)"_s;
        QTest::newRow("bad date")
            << u"{32.01.2024}"_s << u"Ошибка в выражении: неверная дата {32.01.2024} (позиция 1)"_s;
        QTest::newRow("stray sign")
            << u"1 @ 2"_s << u"Ошибка в выражении: непонятный знак «@» (позиция 3)"_s;
        QTest::newRow("extra text")
            << u"1 2"_s << u"Ошибка в выражении: лишний текст «2» (позиция 3)"_s;
        QTest::newRow("empty") << u"  "_s << u"Ошибка в выражении: пустое выражение"_s;
    }

    // The same failure is checked both ways: with a Diagnostic the message is handed to the
    // caller, without one it goes to the error handler.
    void parseErrors()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        engine::expr::Diagnostic d;
        QVERIFY(!engine::expr::parse(text, &d).isValid());
        QCOMPARE(d.message, message);
        // without a diagnostic the message is raised
        testkit::ScriptedErrors errors;
        QVERIFY(!engine::expr::parse(text).isValid());
        QCOMPARE(errors.messages(), QStringList {message});
    }

    void hugeExpressions()
    {
        // refused with a message, never a stack overflow
        const QString nested = QString(100000, u'(') + u'1' + QString(100000, u')');
        // The parentheses of the text above nest in the source, this chain nests only in the tree:
        // each +1 puts one more node on top of the last. Both depths have to be bounded.
        const QString chain = u"1"_s + u"+1"_s.repeated(100000);
        const QString nots = u"NOT "_s.repeated(100000) + u".T."_s;
        // exponents and signs recurse on the right: counted before each step
        const QString powers = u"1"_s + u"^1"_s.repeated(200000);
        const QString starPowers = u"2"_s + u"**2"_s.repeated(10000);
        const QString signedPowers = u"-1"_s + u"^-1"_s.repeated(10000);
        const QString signs = u"-+"_s.repeated(50000) + u'1';
        for (const QString &text : {nested, chain, nots, powers, starPowers, signedPowers, signs}) {
            engine::expr::Diagnostic d;
            QVERIFY(!engine::expr::parse(text, &d).isValid());
            QVERIFY2(d.message.startsWith(u"Ошибка в выражении: выражение слишком сложное"_s),
                qPrintable(d.message));
        }
        // a text that evaluates itself stops with a message
        core::vars().set(u"сам"_s, Value(u"EVAL(сам)"_s));
        engine::expr::VarsScope vars;
        {
            testkit::ScriptedErrors errors;
            // The variable holds the very call that reads it, so each EVAL produces another one.
            // No single text is deep here, so the nesting of EVAL itself has to be counted.
            QVERIFY(engine::expr::evaluate(u"EVAL(сам)"_s, &vars).isNull());
            QCOMPARE(errors.messages(),
                QStringList {u"Ошибка в выражении: слишком глубокая вложенность EVAL"_s});
        }
        core::vars().remove(u"сам"_s);

        // the deepest tree allowed still evaluates
        RowScope row;
        row.names = {u"x"_s};
        row.values = {Value(1.0)};
        // 990 additions to the first 1 give 991. A lower depth limit would break this line first.
        QCOMPARE(engine::expr::evaluate(u"x"_s + u"+x"_s.repeated(990), &row).toDouble(), 991.0);
        // and so does the deepest nesting allowed, in a sanitizer build too
        const QString deep = QString(198, u'(') + u"-x"_s + QString(198, u')');
        QCOMPARE(engine::expr::evaluate(deep, &row).toDouble(), -1.0);
    }

    // Lengths, counts and dates far out of range give the routine's result or
    // its error, never an allocation without bound or an overflow.
    void limits_data()
    {
        // A row expects either a value with an empty message or null with a message.
        QTest::addColumn<QString>("text");
        QTest::addColumn<Value>("expected");
        QTest::addColumn<QString>("message");
        const QString tooLong = u"Ошибка в выражении: слишком длинная строка"_s;
        const QString badDate = u"Ошибка в выражении: неверная дата"_s;
        const Value none;
        QTest::newRow("PADL huge") << u"PADL('x', 10^12)"_s << none << tooLong;
        QTest::newRow("PADR huge") << u"PADR('x', 10^12)"_s << none << tooLong;
        QTest::newRow("PADC huge") << u"PADC('x', 10^12, '*')"_s << none << tooLong;
        // The longest text PADL still builds. Its length is returned in full, so the cap itself is
        // allowed.
        QTest::newRow("PADL at the cap")
            << u"LEN(PADL('x', 16777184))"_s << Value(16777184.0) << QString();
        QTest::newRow("STR huge") << u"STR(1, 2000000000)"_s << none << tooLong;
        QTest::newRow("STR negative huge")
            << u"STR(1, 3-666616666666666)"_s << Value(QString()) << QString();
        // The width wins over the decimals: of six characters "1." takes two, which leaves four
        // decimals.
        QTest::newRow("STR many decimals")
            << u"STR(1.5, 6, 2000000000)"_s << Value(u"1.5000"_s) << QString();
        // Twice 5*10^18 is 10^19, more than a signed 64-bit number holds, so the length must be
        // checked without trusting the product.
        QTest::newRow("REPLICATE overflow") << u"REPLICATE('ab', 5*10^18)"_s << none << tooLong;
        QTest::newRow("REPLICATE past the cap")
            << u"REPLICATE('ab', 10000000)"_s << none << tooLong;
        // SPACE cuts the count to the cap without a message, where PADL and REPLICATE refuse.
        QTest::newRow("SPACE huge") << u"LEN(SPACE(10^19))"_s << Value(16777184.0) << QString();
        // 10^19 does not fit a signed 64-bit integer, and converting such a double is undefined in
        // C++, so the count has to be clamped first.
        QTest::newRow("LEFT saturates") << u"LEFT('abc', 10^19)"_s << Value(u"abc"_s) << QString();
        QTest::newRow("RIGHT saturates")
            << u"RIGHT('abc', 10^300)"_s << Value(u"abc"_s) << QString();
        QTest::newRow("LEFT below") << u"LEFT('abc', -10^19)"_s << Value(QString()) << QString();
        QTest::newRow("SUBSTR saturates")
            << u"SUBSTR('abc', 2, 10^19)"_s << Value(u"bc"_s) << QString();
        QTest::newRow("SUBSTR from far")
            << u"SUBSTR('abc', 10^19)"_s << Value(QString()) << QString();
        QTest::newRow("BITAND huge") << u"BITAND(10^300, 255)"_s << Value(255.0) << QString();
        QTest::newRow("CHR huge") << u"CHR(10^19)"_s << none
                                  << u"Ошибка в выражении: неверный код символа в функции CHR"_s;
        // Cut to 32 bits, 2^32 + 1 would become 1 and pass as January, so the range check must
        // come before narrowing.
        QTest::newRow("DATE month past 2^32") << u"DATE(2024, 2^32 + 1, 1)"_s << none << badDate;
        QTest::newRow("date minus huge") << u"{01.01.2024} - 10^300"_s << none << badDate;
        QTest::newRow("date plus huge") << u"{01.01.2024} + 10^19"_s << none << badDate;
        QTest::newRow("huge plus date") << u"10^19 + {01.01.2024}"_s << none << badDate;
        QTest::newRow("date-time minus huge")
            << u"DATETIME(2024, 1, 1, 10, 0, 0) - 10^300"_s << none << badDate;
        QTest::newRow("date-time plus huge")
            << u"DATETIME(2024, 1, 1, 10, 0, 0) + 10^16"_s << none << badDate;
        // 365 * 7000 days fall about 1697 leap days, or nearly five years, short of 7000 calendar
        // years, hence 9019 and not 9024.
        QTest::newRow("date plus far, within the calendar")
            << u"YEAR({01.01.2024} + 365 * 7000)"_s << Value(9019.0) << QString();
        // An empty date stays empty whatever is subtracted, so the huge number raises no message
        // here.
        QTest::newRow("empty date minus huge")
            << u"EMPTY({} - 10^300)"_s << Value(true) << QString();
    }

    void limits()
    {
        QFETCH(QString, text);
        QFETCH(Value, expected);
        QFETCH(QString, message);
        testkit::ScriptedErrors errors;
        const Value v = engine::expr::evaluate(text);
        QCOMPARE(errors.messages(), message.isEmpty() ? QStringList() : QStringList {message});
        QCOMPARE(v.debugText(), expected.debugText());
    }

    void currencyOverflow()
    {
        core::vars().set(u"сумма"_s, Value(core::Currency {std::numeric_limits<qint64>::max()}));
        core::vars().set(u"минус"_s, Value(core::Currency {std::numeric_limits<qint64>::min()}));
        engine::expr::VarsScope vars;
        const QString message = u"Ошибка в выражении: переполнение денежной суммы"_s;
        // The three ways past the 64-bit range: above the top, below the bottom, and the negation
        // of the minimum, which has no positive counterpart.
        for (const QString &text : {u"сумма + сумма"_s, u"минус - сумма"_s, u"-минус"_s}) {
            testkit::ScriptedErrors errors;
            QVERIFY(engine::expr::evaluate(text, &vars).isNull());
            QCOMPARE(errors.messages(), QStringList {message});
        }
        testkit::ScriptedErrors errors;
        // Both operands sit at the ends of the range, but their sum is -1. The check must look at
        // the result, not at the size of the operands.
        QCOMPARE(engine::expr::evaluate(u"сумма + минус"_s, &vars).debugText(),
            Value(core::Currency {-1}).debugText());
        // a product far out of range saturates
        QCOMPARE(engine::expr::evaluate(u"сумма * сумма"_s, &vars).debugText(),
            Value(core::Currency {std::numeric_limits<qint64>::max()}).debugText());
        QCOMPARE(errors.messages(), QStringList());
        core::vars().remove(u"сумма"_s);
        core::vars().remove(u"минус"_s);
    }

    // These texts parse, so the messages come from evaluation and carry no position. Types are
    // named in the order of the operands.
    void evaluationErrors_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("text plus number")
            << u"'a' + 1"_s
            << u"Ошибка в выражении: операция + не применима к типам текстовый и числовой"_s;
        QTest::newRow("compare")
            << u"1 = 'a'"_s
            << u"Ошибка в выражении: операция = не применима к типам числовой и текстовый"_s;
        QTest::newRow("division by zero") << u"1 / 0"_s << u"Ошибка в выражении: деление на ноль"_s;
        QTest::newRow("function argument")
            << u"UPPER(1)"_s
            << u"Ошибка в выражении: параметр 1 функции UPPER должен быть текстом"_s;
        QTest::newRow("unknown name")
            << u"Нет + 1"_s << u"Ошибка в выражении: неизвестное имя Нет"_s;
        QTest::newRow("NOT number")
            << u"NOT 1"_s << u"Ошибка в выражении: операция NOT не применима к типу числовой"_s;
    }

    void evaluationErrors()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        testkit::ScriptedErrors errors;
        const Value v = engine::expr::evaluate(text);
        QCOMPARE(errors.messages(), QStringList {message});
        QVERIFY(v.isNull());
    }

    // Covers the whole life of an added function: registering, calling and removing it, the last
    // two under a name in another case.
    void registeredFunction()
    {
        engine::expr::Function f;
        f.name = u"Товары_Наименование"_s;
        f.minArgs = 0;
        f.maxArgs = 1;
        f.result = engine::expr::Type::Text;
        f.pure = false;
        f.call = [](const core::Args &a) {
            return Value(u"Товар "_s + QString::number(a.value(0).toInt()));
        };
        engine::expr::functions().add(f);
        // The count of 1000 is longer than the text, so LEFT returns all of it.
        QCOMPARE(engine::expr::evaluate(u"LEFT(ТОВАРЫ_НАИМЕНОВАНИЕ(4), 1000)"_s).toString(),
            u"Товар 4"_s);
        QVERIFY(engine::expr::functions().remove(u"товары_наименование"_s));
        engine::expr::Diagnostic d;
        // Function names are resolved while parsing, so once the function is removed the text no
        // longer parses.
        QVERIFY(!engine::expr::parse(u"Товары_Наименование()"_s, &d).isValid());
    }
};

QTEST_GUILESS_MAIN(TestExpr)
#include "tst_expr.moc"
