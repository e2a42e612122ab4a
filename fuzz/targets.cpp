/*
 * Turns raw bytes into calls of the core and engine routines and aborts through fail() when a
 * property that must hold does not. run() picks a target by name; the target calls initialise(),
 * which does its work once, and cuts the input into Parts, each readable as text, number, date or
 * typed value. The expression target works on a scratch database shared through g_scratch, whose
 * file is put back from a pristine copy once a statement has reported changed rows. Run settings,
 * variables and the fixed clock belong to the whole process and are shared by the targets.
 */
#include "fuzz/targets.h"

#include "core/array.h"
#include "core/clock.h"
#include "core/commalist.h"
#include "core/dates.h"
#include "core/error.h"
#include "core/literal.h"
#include "core/periods.h"
#include "core/runsettings.h"
#include "core/settingsstore.h"
#include "core/settingstext.h"
#include "core/strings.h"
#include "core/vars.h"
#include "engine/cursor.h"
#include "engine/database.h"
#include "engine/expr/expr.h"
#include "engine/expr/statement.h"
#include "engine/navigation.h"
#include "engine/query.h"
#include "engine/session.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>

using namespace Qt::StringLiterals;
using core::Args;
using core::Value;

namespace fuzz {

namespace {

// An input as parts cut at the unit separator (0x1F); parts past the end are
// empty.
class Parts
{
public:
    // Empty parts are kept, so part numbers stay fixed: a, two separators and b give "a", "" and
    // "b". Bytes that are not valid UTF-8 become replacement characters.
    explicit Parts(const QByteArray &input)
        : m_parts(QString::fromUtf8(input).split(QChar(0x1F)))
    {
    }
    QString text(int i) const { return m_parts.value(i); }
    // A number of any size, NaN and infinities included ("nan", "inf", "1e300").
    double number(int i, double fallback = 0) const
    {
        const QString t = text(i).trimmed();
        if (t.compare(u"nan"_s, Qt::CaseInsensitive) == 0)
            return std::numeric_limits<double>::quiet_NaN();
        if (t.compare(u"inf"_s, Qt::CaseInsensitive) == 0)
            return std::numeric_limits<double>::infinity();
        if (t.compare(u"-inf"_s, Qt::CaseInsensitive) == 0)
            return -std::numeric_limits<double>::infinity();
        bool ok = false;
        const double d = t.toDouble(&ok);
        // Text that is no number gives the fallback; date() passes NaN here to tell such text from
        // a real 0.
        return ok ? d : fallback;
    }
    // Tries a 64-bit integer first, so that a large value keeps all its digits; only text such as
    // "2.5" or "1e300" goes through a double and core::wholeNumber().
    qint64 whole(int i) const
    {
        bool ok = false;
        const qint64 n = text(i).trimmed().toLongLong(&ok);
        return ok ? n : core::wholeNumber(number(i));
    }
    // A date of any year QDate holds, or the empty date.
    QDate date(int i) const
    {
        const double jd = number(i, std::numeric_limits<double>::quiet_NaN());
        // Written as a negation so that NaN, which fails every comparison, also takes the text
        // path: "2460000" is read as a Julian day, "15.01.2024" goes to readDate(). The bound also
        // keeps the cast to qint64 in range.
        if (!(std::fabs(jd) < 1e12))
            return core::readDate(text(i));
        return QDate::fromJulianDay(qint64(jd));
    }
    // A value of a kind chosen by the part's first character.
    Value value(int i) const
    {
        // The first character is used up as the kind: "n12.5" gives the number 12.5 and "l1" gives
        // true. The default case drops it as well, so "abc" gives the text "bc".
        const QString t = text(i);
        if (t.isEmpty())
            return Value();
        const QString rest = t.mid(1);
        switch (t.at(0).unicode()) {
        case u'n':
            return Value(Parts::numberOf(rest));
        case u'y':
            return Value(core::Currency {Parts::wholeOf(rest)});
        case u'd':
            return Value(core::Date {Parts::dateOf(rest)});
        case u't':
            return Value(QDateTime(Parts::dateOf(rest), QTime(10, 0)));
        case u'l':
            return Value(rest == u"1"_s);
        case u'x':
            return Value();
        default:
            return Value(rest);
        }
    }
    int size() const { return int(m_parts.size()); }

private:
    // Unlike number() it has no fallback to choose: text that is no number gives 0, which dateOf()
    // relies on.
    static double numberOf(const QString &t)
    {
        bool ok = false;
        const double d = t.toDouble(&ok);
        if (ok)
            return d;
        if (t == u"nan"_s)
            return std::numeric_limits<double>::quiet_NaN();
        if (t == u"inf"_s)
            return std::numeric_limits<double>::infinity();
        return 0;
    }
    static qint64 wholeOf(const QString &t)
    {
        bool ok = false;
        const qint64 n = t.toLongLong(&ok);
        return ok ? n : core::wholeNumber(numberOf(t));
    }
    static QDate dateOf(const QString &t)
    {
        const double jd = numberOf(t);
        // Zero also stands for text that was no number, so it is read as a written date; NaN fails
        // the first comparison and goes the same way.
        return std::fabs(jd) < 1e12 && jd != 0 ? QDate::fromJulianDay(qint64(jd))
                                               : core::readDate(t);
    }

    QStringList m_parts;
};

// The scratch database of the expression target: one table of every kind of
// field, a few rows, and a pristine copy to undo writes with.
struct Scratch {
    // Deletes the folder when the Scratch goes. Members are destroyed in reverse order, so the
    // session, declared later, is gone before its folder is removed.
    QTemporaryDir dir;
    QString path;
    QString pristine;
    std::unique_ptr<engine::Session> session;
    // Obtained from the session and not owned here. It is cleared before the session is reset and
    // set again by open().
    engine::Cursor *cursor = nullptr;

    // Starts a new session on path and selects the table in it. The callers treat false as fatal,
    // since the targets use cursor without testing it.
    bool open()
    {
        session = std::make_unique<engine::Session>(u"fuzz"_s);
        if (!session->open(path, engine::OpenMode::Shared))
            return false;
        cursor = session->use(u"Т"_s);
        return cursor != nullptr;
    }

    // Back to the pristine rows after a write.
    void reset()
    {
        // The session has to let go of the file before it is replaced. QFile::copy() does not
        // overwrite, so the old file is removed first, together with its -wal and -shm files,
        // which SQLite could otherwise apply to the fresh copy.
        cursor = nullptr;
        session.reset();
        QFile::remove(path);
        QFile::remove(path + u"-wal"_s);
        QFile::remove(path + u"-shm"_s);
        if (!QFile::copy(pristine, path) || !open())
            fail("the scratch database does not come back");
    }
};

// Owned by this file: set by makeScratch(), deleted and set to null by finish().
Scratch *g_scratch = nullptr;

// Creates the database, fills it, copies the closed file as the pristine version and opens the
// original again. Any failure aborts, as the expression target cannot work without the table.
void makeScratch()
{
    g_scratch = new Scratch;
    Scratch &s = *g_scratch;
    s.path = s.dir.filePath(u"fuzz.db"_s);
    s.pristine = s.dir.filePath(u"pristine.db"_s);
    engine::Schema schema;
    schema.add(engine::TableDef(u"Т"_s,
        {engine::Field::key(u"УН"_s), engine::Field::text(u"Имя"_s, 40),
            engine::Field::number(u"Цена"_s, 12, 2), engine::Field::currency(u"Сумма"_s),
            engine::Field::date(u"Дата"_s), engine::Field::dateTime(u"Время"_s),
            engine::Field::logical(u"Флаг"_s), engine::Field::memo(u"Заметка"_s),
            engine::Field::integer(u"Код"_s)},
        {engine::IndexTag(u"имя"_s, u"UPPER(Имя)"_s)}));
    QString error;
    if (!engine::database::create(s.path, schema, &error))
        fail("the scratch database is not created", error);
    if (!s.open())
        fail("the scratch database does not open", s.session->errorText());
    // The rows hold edge values: a quote, a bracket and a comment sign in a name, an empty date,
    // the largest 64-bit currency amount, the last day of year 9999 and a line break in a memo.
    const struct {
        const char16_t *name;
        double price;
        qint64 sum;
        QDate date;
        bool flag;
        const char16_t *note;
    } rows[] = {
        {u"Чай", 10.5, 105000, QDate(2024, 1, 15), true, u"1,2,3"},
        {u"O'Hara ]\"; --", -3, -1, QDate(), false, u""},
        {u"чайник", 1e15, std::numeric_limits<qint64>::max(), QDate(9999, 12, 31), true, u"a\nb"},
    };
    for (const auto &r : rows) {
        s.cursor->appendBlank();
        s.cursor->setValue(u"Имя"_s, QString::fromUtf16(r.name));
        s.cursor->setValue(u"Цена"_s, r.price);
        s.cursor->setValue(u"Сумма"_s, core::Currency {r.sum});
        s.cursor->setValue(u"Дата"_s, Value(core::Date {r.date}));
        s.cursor->setValue(u"Время"_s, Value(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59))));
        s.cursor->setValue(u"Флаг"_s, r.flag);
        s.cursor->setValue(u"Заметка"_s, QString::fromUtf16(r.note));
        // The same on every row, so that the UPDATE with WHERE Код = 7 in expression() reaches all
        // three.
        s.cursor->setValue(u"Код"_s, 7);
    }
    if (!s.cursor->save().ok)
        fail("the scratch rows are not saved");
    // Closed before the copy, so that the saved rows are in the main file and not partly in a -wal
    // file that would not be copied.
    s.cursor = nullptr;
    s.session.reset();
    if (!QFile::copy(s.path, s.pristine) || !s.open())
        fail("the scratch database is not copied");
}

// Sets program variables, one of each of four kinds, that an expression can name. The currency
// amount is the smallest 64-bit value, whose negation does not fit in 64 bits.
void checkVariables()
{
    auto &vars = core::vars();
    vars.set(u"число"_s, 3.0);
    vars.set(u"текст"_s, u"abc"_s);
    vars.set(u"дата"_s, Value(QDate(2026, 12, 21)));
    vars.set(u"деньги"_s, core::Currency {std::numeric_limits<qint64>::min()});
}

} // namespace

void fail(const char *what, const QString &detail)
{
    std::fprintf(stderr, "fuzz: %s %s\n", what, qUtf8Printable(detail));
    // abort() runs no exit handlers, so finish() is not called and the scratch folder stays on
    // disk.
    std::abort();
}

// May be called twice, by the replay program and again at exit, because deleting null does
// nothing. The database is not built again afterwards, as the flag in initialise() stays set, so
// expression() must not run after it.
void finish()
{
    delete g_scratch;
    g_scratch = nullptr;
}

// Each target calls this itself, so a target works even when its caller did not prepare anything;
// the static flag makes later calls return at once.
void initialise()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    std::atexit(finish);
    core::setErrorHandler([](const core::ErrorInfo &) { return core::ErrorChoice::Ignore; });
    core::RunSettings &s = core::runSettings();
    s.collation = u"RUSSIAN"_s;
    s.exact = false;
    s.dateFormat = u"GERMAN"_s;
    s.century = true;
    s.hours = 24;
    s.deleted = true;
    // With a fixed clock an input that depends on the current time gives the same result when it
    // is replayed.
    core::setFixedNow(QDateTime(QDate(2026, 12, 21), QTime(10, 30, 0)));
    checkVariables();
    makeScratch();
}

void expression(const QByteArray &input)
{
    initialise();
    const Parts parts(input);
    const QString text = parts.text(0);
    Scratch &s = *g_scratch;

    // Parse and evaluate without a row, then on every row.
    engine::expr::Diagnostic diag;
    const engine::expr::Expr e = engine::expr::parse(text, &diag);
    // The two sides are equal in both bad cases: a valid tree that comes with a message, and a
    // failed parse without one.
    if (e.isValid() == !diag.message.isEmpty())
        fail("a parse neither gave a tree nor said why", text);
    if (!e.isValid())
        return;
    engine::expr::VarsScope vars;
    // Results are dropped here and in the loop below: evaluation may give anything, so only a
    // crash or a sanitizer report counts.
    engine::expr::evaluate(e, &vars);
    for (s.cursor->goTop(); !s.cursor->eof(); s.cursor->skip())
        engine::evaluateOn(*s.cursor, text);

    // Translate over the table, and as an index expression.
    const engine::SessionSchema schema(*s.session);
    engine::expr::Sql sql;
    // A text that cannot be translated is no finding, so neither result is tested. The second call
    // repeats the work under the rules for an index.
    engine::expr::translate(e, schema, {{u"Т"_s, QString()}}, &sql, &diag);
    engine::expr::TranslateOptions index;
    index.forIndex = true;
    engine::expr::translate(e, schema, {{u"Т"_s, QString()}}, &sql, &diag, index);

    // As a filter of the cursor (in SQL, or row by row in C++).
    QString error;
    // A text refused as a filter is accepted as an outcome. For one that was taken, count() makes
    // the filter run over the rows.
    if (engine::setFilter(*s.cursor, text, &error))
        s.cursor->count();
    // The cursor is kept for later inputs, so the filter must not stay on it.
    engine::setFilter(*s.cursor, QString());

    // As statements; a write is undone before the next input.
    bool wrote = false;
    // A statement may fail freely. Anything that reports rows and does not begin with capital
    // SELECT counts as a write, so "select" in small letters can at worst cause a reset that was
    // not needed.
    const auto run = [&](const QString &statement) {
        const engine::RunResult r = engine::runStatement(*s.session, statement);
        if (r.ok && r.rows > 0 && !statement.startsWith(u"SELECT"_s))
            wrote = true;
        // A returned cursor holds an area of the shared session; without closing it, areas would
        // pile up from input to input.
        if (r.cursor)
            s.session->closeArea(s.session->areaOf(r.cursor));
    };
    run(u"SELECT * FROM Т WHERE "_s + text);
    run(u"SELECT "_s + text + u" AS x FROM Т ORDER BY 1"_s);
    run(u"UPDATE Т SET Заметка = "_s + text + u" WHERE Код = 7"_s);
    // With a text that is true on every row this empties the table, and the statements after it
    // meet no rows until reset().
    run(u"DELETE FROM Т WHERE "_s + text);
    run(text);
    // The key never changes, whatever the statement says.
    const engine::RunResult key = engine::runStatement(*s.session, u"UPDATE Т SET УН = "_s + text);
    // Success alone is a finding, even if no row was changed: the statement has to be refused as
    // such.
    if (key.ok)
        fail("a statement changed the key", text);
    // Comes before the LIKEinSql check, which needs the rows back. That check aborts if its own
    // UPDATE touches a row, so no second reset is needed.
    if (wrote)
        s.reset();

    // LIKEinSql's texts hold the value as a literal: a condition over a list
    // that does not contain the value is false on every row.
    const QString value = parts.text(1);
    if (!value.isEmpty()) {
        const QString condition = engine::LIKEinSql(Args {u"Имя"_s, u"\u0001"_s + value});
        const engine::RunResult r =
            engine::runStatement(*s.session, u"UPDATE Т SET Цена = 0 WHERE "_s + condition);
        if (!r.ok)
            fail("LIKEinSql wrote a condition that does not run", condition);
        if (r.rows > 0)
            fail("LIKEinSql matched a value that no row holds", condition);
        // The form with a third argument is only parsed, not run, so it proves the syntax and
        // nothing about which rows match.
        const QString appended = engine::LIKEinSql(Args {u"Заметка"_s, value, 1});
        engine::expr::Diagnostic d;
        if (!engine::expr::parse(appended, &d).isValid())
            fail("LIKEinSql wrote text that does not parse", appended);
    }
}

void literal(const QByteArray &input)
{
    initialise();
    const Parts parts(input);
    const QString text = parts.text(0);
    // A quoted literal reads back through the language as the same text. A
    // text with hundreds of line breaks or TABs has as many joins, more than
    // the parser takes in one chain ("выражение слишком сложное").
    const QString quoted = core::VALTOTIPs(text);
    engine::expr::Diagnostic diag;
    const engine::expr::Expr e = engine::expr::parse(quoted, &diag);
    // Only a literal with fewer than 400 joins has to parse. A longer one may be refused, but if
    // it does parse it must still pass the next check.
    if (!e.isValid() && quoted.count(u"+CHR("_s) < 400)
        fail("VALTOTIPs wrote a literal that does not parse", quoted);
    if (e.isValid() && engine::expr::evaluate(e) != Value(text))
        fail("VALTOTIPs does not read back", quoted);
    // The one-line form stays one line and its joins read back.
    const QString oneLine = core::VALTOTIPsOneLine(text);
    if (oneLine.contains(u'\n') || oneLine.contains(u'\r'))
        fail("VALTOTIPsOneLine broke the line", oneLine);
    // No result means that the text was not read as a joined literal, which is allowed; only a
    // result that differs from the original is a finding.
    const auto joined = core::joinedLiteralText(oneLine);
    if (joined && *joined != text)
        fail("a joined literal reads back as another text", oneLine);
    // Every conversion, both ways.
    core::VALTOTIP(Value(text));
    const Value v = parts.value(1);
    // The last entry comes from the input, so type names outside the fixed list are tried too.
    for (const QString &target :
        {u"C"_s, u"S"_s, u"N"_s, u"D"_s, u"T"_s, u"L"_s, u"CT"_s, u"ST"_s, parts.text(2)}) {
        core::VALTOTIP(v, Value(target));
        core::VALTOTIP(Value(text), Value(target));
        core::VALTOTIP(Value(parts.number(3)), Value(target));
    }
    core::VALTOTIP(v, Value(parts.text(2)), Value(parts.text(3)));
    core::VALTOTIP(Value(text), Value(parts.date(3)));
    core::toLiteral(v);
    core::EMPTYVAL(v);
    core::evalArithmetic(text);
    core::readDateTime(text);
    core::dateByMask(parts.date(1), parts.text(2));
    // whole() can give any 64-bit number; clamping before the cast keeps it within int instead of
    // cutting off high bits. The other targets do the same.
    core::yearChar(int(std::clamp<qint64>(parts.whole(3), -100000, 100000)));
}

void settings(const QByteArray &input)
{
    initialise();
    const Parts parts(input);
    const QString text = parts.text(0);
    // The codec on every line and as a whole text.
    for (const QString &line : core::settingsLines(text, true)) {
        core::parseSettingsLine(line);
        for (double mode : {0.0, 1.0, 1.1, -1.0, -1.1, 2.0, -2.0, 3.0})
            core::settingsPart(mode, line);
        core::isSettingsComment(line);
        core::settingsSection(line);
    }
    const Value name = parts.value(1);
    // These calls pass from two to six arguments, to go through the routine's optional ones.
    core::vSetGetStringValue(Args {text, name});
    core::vSetGetStringValue(Args {text, name, 0});
    core::vSetGetStringValue(Args {text, name, parts.number(2, 1)});
    core::vSetGetStringValue(Args {text, name, parts.number(2, 1), parts.value(3), true});
    core::vSetGetStringValue(Args {text, name, parts.number(2, 1), QString(), true, true});
    core::SetGetStringValue(Args {parts.text(1), parts.value(3), parts.text(2)});
    core::FileNoSectionGet(text, parts.text(1));

    // The store: the file as given, a value set, saved, and read back whole.
    static QTemporaryDir dir;
    // The folder lives as long as the process and the file name is fixed, so the file is removed
    // first; otherwise a failed write would leave the previous input's settings to be loaded.
    const QString path = dir.filePath(u"settings.ini"_s);
    QFile::remove(path);
    {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(text.toUtf8());
    }
    const QString section = parts.text(4).isEmpty() ? u"User"_s : parts.text(4);
    // True for a name of letters, digits and spaces that is not blank. Only then is the saved text
    // compared: a section such as "a]b" is still loaded and saved, but its read-back is not
    // judged.
    bool plainSection = !section.trimmed().isEmpty();
    for (QChar c : section)
        plainSection = plainSection && (c.isLetterOrNumber() || c == u' ');
    core::SetGetPropFILE(Args {true, section, path});
    // A second setting; names are the program's own words (a name with a
    // line break or "=" would not be one line of settings text).
    QString other;
    for (QChar c : parts.text(1))
        if (c.isLetterOrNumber())
            other += c;
    core::xSetGetPropFILE(Args {QString::fromUtf16(core::kSettingsStoreName), other, true, 1});
    const QString stored = parts.text(3);
    core::SetGetPropFILE(Args {u"Fuzz"_s, stored});
    // Saves the store and tells whether everything was written; both properties below depend on
    // this answer.
    const bool saved = core::SetGetPropFILE(Args {true, 0}).toBool();
    // Without a store (a blank section is no load) there is nothing to save.
    if (!core::settingsStoreExists())
        return;
    // A value with "&&" cannot be kept in the file, so the save has to report failure; success
    // would hide a lost value.
    if (saved && stored.contains(u"&&"_s))
        fail("a save that left a value out said it succeeded", stored);
    if (saved && plainSection) {
        // Loads the section from the file again, so that the comparison sees what was written and
        // not the value set in memory.
        core::SetGetPropFILE(Args {true, section, path});
        const Value back = core::SetGetPropFILE(Args {u"Fuzz"_s});
        if (back != Value(stored))
            fail("a saved text does not read back", stored + u" | read: "_s + back.debugText());
    }
    core::SetGetPropFILE(Args {});
}

// Holds no property of its own: results are dropped, and a finding is a crash or a sanitizer
// report. Parts are read in several ways, part 0 both as a date and as plain text, so one input
// reaches many routines.
void dates(const QByteArray &input)
{
    initialise();
    const Parts parts(input);
    const QDate d1 = parts.date(0);
    const QDate d2 = parts.date(1);
    const Value month = parts.value(2);
    const Value year = parts.value(3);
    const Value day = parts.value(4);
    core::MGTOD(parts.text(0));
    core::MGTOD(month, year, day);
    core::MGTOD(Args {month, year, day});
    core::SUBMES(d1, d2, parts.value(5));
    core::DTOCday(Args {parts.text(0), parts.value(5), parts.value(6)});
    core::DTOCday(Args {Value(d1), Value(d2), parts.value(5), parts.value(6)});
    core::DTOCday(d1, d2, int(std::clamp<qint64>(parts.whole(5), -1, 64)), true);
    core::DTOCsql(Args {parts.text(2), Value(d1), Value(d2)});
    core::DTOCsql(Args {parts.text(2), parts.value(5)});
    core::INTDATE(d1, int(std::clamp<qint64>(parts.whole(4), 0, 31)));
    core::CEIDATE(d1);
    core::DTOC8(d1);
    core::DTOCM6(d1);
    core::DTOCD(month, year);
    core::DTOCMG(month, year, day);
    core::DTOCDMG(Value(d1), year, day);
    core::DTOCDMG1(Value(d2), year, day);
    core::MGTOCMG(month, year, day);
    core::IsLimDate(Args {Value(d1), parts.value(2), parts.value(3), parts.value(4)});
    core::IsLimDate2(Args {Value(d1), Value(d2), parts.value(2), parts.value(3)});
    core::dateByMask(d1, parts.text(5), parts.text(6));
    core::readDate(parts.text(0));
    core::readDateTime(parts.text(1));
    // The language's own date arithmetic and functions.
    engine::expr::VarsScope vars;
    // These variables belong to the whole process. They are removed at the end, so that a later
    // input of any target does not see them.
    core::vars().set(u"д1"_s, Value(core::Date {d1}));
    core::vars().set(u"н"_s, parts.number(4));
    // The CTOD text is put between quotes as it is: a part that holds a quote ends the literal
    // early, and the rest is parsed as expression text.
    for (const QString &t : {u"д1 + н"_s, u"д1 - н"_s, u"DTOT(д1) + н"_s, u"DTOT(д1) - н"_s,
             u"DTOC(д1)"_s, u"YEAR(д1 + н)"_s, u"CTOD('"_s + parts.text(2) + u"')"_s,
             u"DATE(н, н, н)"_s, u"DATETIME(н, 1, 1, н, н, н)"_s})
        engine::expr::evaluate(t, &vars);
    core::vars().remove(u"д1"_s);
    core::vars().remove(u"н"_s);
}

void commaList(const QByteArray &input)
{
    initialise();
    const Parts parts(input);
    const QString list = parts.text(0);
    const QString word = parts.text(1);
    core::LIKEin(list);
    core::LIKEin(list, word, false);
    core::LIKEin(list, word, true);
    core::LIKEin(Args {list, parts.value(2)});
    core::LIKEinLIKE(list, parts.value(1), false);
    core::LIKEnotLIKE(list, parts.value(1), true);
    core::matchesWildcard(list, word);
    const core::ArrayRef a = core::FwArray::create();
    core::aAFROMSTR(a, list, parts.text(2), parts.text(3));
    // The array may hold at most kMaxListRange + 1 elements, however wide the ranges in the list
    // are. Only the first 200 characters are printed.
    if (a->count() > core::kMaxListRange + 1)
        fail("a number list grew past its bound", list.left(200));
    const core::ArrayRef two = core::FwArray::create(1, 3);
    core::aAFROMSTR(two, list);
    QStringList delimiters;
    // Empty parts are no delimiters; if none is left, the flag passed to aALINESs() is false.
    for (int i = 2; i < 4; ++i)
        if (!parts.text(i).isEmpty())
            delimiters << parts.text(i);
    core::aALINESs(a, list, !delimiters.isEmpty(), delimiters);
    core::aATOSTR(a);
    core::SUBLSTR(list, int(std::clamp<qint64>(parts.whole(4), -10, 1000)),
        int(std::clamp<qint64>(parts.whole(5), -10, 1000)));
    core::UnReplicateSpace(list, {word});
    core::IsSTRdig(list);
    core::IsSTRdig(list, word);
    core::vSUBSTR(list, parts.value(1), int(std::clamp<qint64>(parts.whole(4), -10, 1000)));
    const qint64 x = parts.whole(4), y = parts.whole(5), k = parts.whole(6);
    core::ИзображениеДроби(x, y);
    const qint64 d = core::ИзображениеДроби(x, y, k);
    // Zero means that no divisor was found. With k = 10 the answers 0 and 2 to 10 pass, while 1
    // and 11 fail; with k = 1 only 0 passes.
    if (d != 0 && (d < 2 || d > k))
        fail("a common divisor outside 2 to k", QString::number(d));
}

// The names are matched exactly and must agree with the corpus folders and FUZZ_TARGET:
// "commalist" is all small letters, unlike its function.
bool run(const QString &target, const QByteArray &input)
{
    if (target == u"expression"_s)
        expression(input);
    else if (target == u"literal"_s)
        literal(input);
    else if (target == u"settings"_s)
        settings(input);
    else if (target == u"dates"_s)
        dates(input);
    else if (target == u"commalist"_s)
        commaList(input);
    else
        return false;
    return true;
}

} // namespace fuzz
