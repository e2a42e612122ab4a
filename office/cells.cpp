/*
 * Writes values and arrays into the cells of an Excel sheet and converts column names and cell
 * values between their forms. oCellsLine goes through its arguments in order with one Position,
 * which moves on as cells are filled, so where a value lands depends on what came before it. Each
 * value passes through writeCell, which prepares it and compares it with the cell first. While a
 * list is written, g_autofilter points at a counter in that call, and the filter is switched once
 * at the end. VALTOTIPxls runs convertOnce once or, for a longer type text, letter by letter on
 * the previous result.
 */
#include "office/cells.h"

#include "office/cellformat.h"
#include "office/excelapp.h"

#include "core/array.h"
#include "core/clock.h"
#include "core/dates.h"
#include "core/error.h"
#include "core/literal.h"
#include "core/settingstext.h"
#include "core/strings.h"

#include <QDate>

#include <cmath>

using namespace Qt::StringLiterals;

namespace office {

namespace {

// Holds the address of a counter local to the running writeList, so it must be put back before
// that call ends.
int *g_autofilter = nullptr;

// The number at the start of a text (0 when there is none).
double leadingNumber(const QString &t)
{
    int i = 0;
    const int n = int(t.size());
    while (i < n && t[i] == u' ')
        ++i;
    const int start = i;
    if (i < n && (t[i] == u'-' || t[i] == u'+'))
        ++i;
    bool digits = false;
    while (i < n && t[i].isDigit() && t[i].unicode() < 128) {
        ++i;
        digits = true;
    }
    if (i < n && t[i] == u'.') {
        ++i;
        while (i < n && t[i].isDigit() && t[i].unicode() < 128) {
            ++i;
            digits = true;
        }
    }
    // A lone sign or point counts as no number.
    if (!digits)
        return 0;
    if (i < n && (t[i] == u'e' || t[i] == u'E')) {
        // The exponent is taken only when a digit follows it, so "5em" reads as 5.
        int j = i + 1;
        if (j < n && (t[j] == u'-' || t[j] == u'+'))
            ++j;
        if (j < n && t[j].isDigit()) {
            while (j < n && t[j].isDigit())
                ++j;
            i = j;
        }
    }
    return t.mid(start, i - start).toDouble();
}

bool digitsOnly(const QString &t)
{
    if (t.isEmpty())
        return false;
    for (const QChar ch : t)
        if (ch < u'0' || ch > u'9')
            return false;
    return true;
}

// -- values before writing --

// Nothing but digits, ".", "-" and "/", and not blank.
bool numberLike(const QString &t)
{
    if (core::isBlankText(t))
        return false;
    for (const QChar ch : t)
        if (!((ch >= u'0' && ch <= u'9') || ch == u'.' || ch == u'-' || ch == u'/'))
            return false;
    return true;
}

struct Prepared {
    core::Value value;
    bool asText = false; // the cell takes the text format first
};

Prepared prepare(const core::Value &v)
{
    if (v.isDate() || v.isDateTime()) {
        if (v.isEmpty())
            return {core::Value()};
        // A year from 1600 to a hundred years ahead of today stays a date; outside that range the
        // date goes to the cell as formatted text. With today in 2024, 2124 is still a date and
        // 2125 becomes text.
        const int maxYear = core::today().year() + 100;
        const QDateTime dt = v.toDateTime();
        const int y = dt.date().year();
        if (y < 1600 || y > maxYear)
            return {v.isDate() ? core::Value(dt.date().toString(u"dd.MM.yyyy"_s))
                               : core::Value(dt.toString(u"dd.MM.yyyy hh:mm:ss"_s))};
        return {v};
    }
    if (v.isText()) {
        const QString t = v.toString();
        // An empty text becomes null, which writeCell skips when the cell already reads as null.
        if (t.isEmpty())
            return {core::Value()};
        // Excel would turn a text such as "007" or "1/2" into a number or a date on assignment, so
        // these texts ask for the text format.
        if (numberLike(t))
            return {v, true};
    }
    return {v};
}

// One plain value into one cell, written only when it changes.
void writeCell(ExcelApplication *app, int row, int column, const core::Value &raw)
{
    const Prepared p = prepare(raw);
    Range cell = app->cells(row, column);
    if (!cell.isValid()) {
        core::fail(app->lastError());
        return;
    }
    // The format must be set before the value, because Excel interprets a text at the moment it is
    // assigned. It is set even when the value then proves unchanged.
    if (p.asText)
        automation(app, [&] { return cell.setNumberFormat(u"@"_s); });
    const core::Value current = cell.value();
    // The kinds must match as well as the values, so the text "5" still replaces the number 5.
    if (current.kind() == p.value.kind() && current == p.value)
        return;
    if (p.value.isNull() && current.isNull())
        return;
    automation(app, [&] { return cell.setValue(p.value); });
}

struct Position {
    int line = 0; // > 0 along a row, < 0 down a column, 0 nowhere
    int column = 0;
    int row() const { return std::abs(line); }
    void next()
    {
        if (line > 0)
            ++column;
        else if (line < 0)
            --line;
    }
};

bool isFormatText(const core::Value &option) { return option.isText() && !option.isEmpty(); }

void writeList(ExcelApplication *app, Position &pos, const core::FwArray &a,
    const core::Value *option, bool hasOption)
{
    const int count = a.isTwoDimensional() ? a.rows() : a.count();
    // The option narrows the range first..last, both counted from 1. For ten elements, 3 writes
    // elements 1 to 3, -4 writes elements 4 to 10, and false sets last to 0 so that the loop does
    // not run.
    int first = 1, last = count;
    QString format;
    bool formatSheet = false;
    if (hasOption) {
        const core::Value &o = *option;
        if (o.isLogical() && !o.toBool()) {
            last = 0;
        } else if (o.isNumeric() && o.toDouble() != 0) {
            const int n = int(std::trunc(o.toDouble()));
            if (n > 0)
                last = std::min(n, count);
            else
                first = -n;
        } else if (o.isText()) {
            // With no position there is nowhere to write, so a text option only chooses whether
            // the whole sheet is formatted.
            if (pos.line == 0 && pos.column == 0) {
                last = 0;
                formatSheet = isFormatText(o);
            }
            if (isFormatText(o))
                format = o.toString();
        }
    }
    int counter = 0;
    // The previous pointer is kept and Restore puts it back on leaving the function, also by an
    // exception, so the global does not outlive the local counter.
    int *outer = g_autofilter;
    g_autofilter = &counter;
    struct Restore {
        int *&slot;
        int *value;
        ~Restore() { slot = value; }
    } restore {g_autofilter, outer};

    if (formatSheet) {
        oCellsLineColFormat(app, 0, 0, format);
    } else if (pos.line != 0 && pos.column > 0) {
        const bool alongRow = pos.line > 0;
        const bool eachCell = !format.isEmpty() && (alongRow ? pos.column >= 2 : pos.row() >= 2);
        const int startRow = pos.row(), startColumn = pos.column;
        int written = 0;
        for (int k = first; k <= last; ++k) {
            const core::Value &v = a.isTwoDimensional() ? a.at(k, 1) : a.at(k);
            writeCell(app, pos.row(), pos.column, v);
            if (eachCell)
                oCellsLineColFormat(app, pos.row(), pos.column, format);
            ++written;
            pos.next();
        }
        if (!format.isEmpty() && !eachCell && written > 0) {
            if (alongRow)
                oCellsLineColFormat(app, startRow, 0, format);
            else
                oCellsLineColFormat(app, 0, startColumn, format);
        }
    }
    // Excel's AutoFilter without arguments toggles the filter, so requests counted during the
    // cell-by-cell formatting are answered by one call; one call for each request could switch it
    // off again.
    if (counter > 0)
        automation(app, [&] { return app->cells().autoFilter(); });
}

void writeBlock(ExcelApplication *app, Position &pos, const core::FwArray &a,
    const core::Value *option, bool hasOption)
{
    if (pos.line == 0 || pos.column < 1)
        return;
    const int rows = a.rows(), cols = a.columns();
    if (hasOption && option->isLogical() && !option->toBool())
        return;
    if (hasOption && option->isNumeric() && option->toDouble() != 0) {
        // A positive number picks one array row and a negative one an array column: for a 3 by 4
        // array, 2 writes the four values of row 2 and -2 the three values of column 2. A number
        // beyond the array writes nothing and leaves the position alone.
        const int n = int(std::trunc(option->toDouble()));
        if (n > 0) {
            for (int j = 1; j <= cols && n <= rows; ++j) {
                writeCell(app, pos.row(), pos.column, a.at(n, j));
                pos.next();
            }
        } else {
            for (int s = 1; s <= rows && -n <= cols; ++s) {
                writeCell(app, pos.row(), pos.column, a.at(s, -n));
                pos.next();
            }
        }
        return;
    }
    if (pos.line > 0) {
        for (int s = 1; s <= rows; ++s)
            for (int j = 1; j <= cols; ++j)
                writeCell(app, pos.line + s - 1, pos.column + j - 1, a.at(s, j));
        pos.column += cols;
    } else {
        // Going down, the block is transposed: a 2 by 3 array at line -5, column 2 fills B5:C7,
        // and the line becomes -(5 + 3) = -8.
        const int top = pos.row();
        for (int s = 1; s <= rows; ++s)
            for (int j = 1; j <= cols; ++j)
                writeCell(app, top + j - 1, pos.column + s - 1, a.at(s, j));
        pos.line = -(top + cols);
    }
}

// -- free-form dates --

int monthOf(const QString &word)
{
    // Digits come back without a range check, which freeDate makes. A word is read by MGTOD with a
    // fixed year just to get its month; 0 means it was not understood and fails the same check.
    if (digitsOnly(word))
        return word.toInt();
    const QDate d = core::MGTOD(core::Value(word), core::Value(2000), core::Value());
    return d.isValid() ? d.month() : 0;
}

QDate freeDate(const QString &input)
{
    QString t = input.trimmed();
    // One year suffix is cut off, since the third word must be digits only to be taken as a day or
    // a year.
    for (const QString &tail : {u"год"_s, u"г."_s, u"г"_s})
        if (t.endsWith(tail, Qt::CaseInsensitive)) {
            t.chop(tail.size());
            break;
        }
    t = t.trimmed();
    QStringList words;
    QString w;
    for (const QChar ch : t) {
        if (ch == u'.' || ch == u'/' || ch == u'-') {
            words << w.trimmed();
            w.clear();
        } else {
            w += ch;
        }
    }
    words << w.trimmed();
    // Only texts split by ".", "/" or "-" get here with three words; others, such as those split
    // by spaces, go whole to MGTOD below.
    if (words.size() >= 3 && !words[0].isEmpty() && !words[1].isEmpty() && !words[2].isEmpty()
        && digitsOnly(words[0]) && digitsOnly(words[2])) {
        // The order of the tests settles ambiguous dates, with the day first preferred: "10.05.24"
        // is day 10 of year 24, while "45.05.12" has no day 45 and so reads as year 45, day 12.
        // Full years are accepted from 150 years back to 50 ahead, leading as in "2021-03-05" or
        // trailing as in "05.03.2021".
        const int a = words[0].toInt(), c = words[2].toInt();
        const int b = monthOf(words[1]);
        const int y = core::today().year();
        auto make = [](int month, int year, int day) {
            return core::MGTOD(core::Value(month), core::Value(year), core::Value(day));
        };
        if (a >= 1 && a <= 31 && b >= 1 && b <= 12 && c >= 0 && c <= 99)
            return make(b, c, a);
        if (a >= 0 && a <= 99 && b >= 1 && b <= 12 && c >= 1 && c <= 31)
            return make(b, a, c);
        if (b >= 1 && b <= 12 && a >= y - 150 && a <= y + 50 && c >= 1 && c <= 31)
            return make(b, a, c);
        if (b >= 1 && b <= 12 && a >= 1 && a <= 31 && c >= y - 150 && c <= y + 50)
            return make(b, c, a);
    }
    return core::MGTOD(t);
}

QString withoutCharacters(QString t, const QString &set)
{
    for (const QChar ch : set)
        t.remove(ch);
    return t;
}

QChar upperLetter(const core::Value &v) { return v.typeLetter().toUpper(); }

// One conversion by one target letter.
core::Value convertOnce(core::Value v, const QString &target, const QString &set, bool hasSet)
{
    if (hasSet && v.isText())
        v = withoutCharacters(v.toString(), set);
    if (target.isEmpty())
        return v;
    const QChar t = target[0].toUpper();
    core::Value out;
    // A missing value becomes the empty value of the requested type; letters without one here,
    // such as "*", return it unchanged.
    if (v.isNull() || v.isEmpty()) {
        switch (t.unicode()) {
        case u'D':
            out = core::Value::emptyDate();
            break;
        case u'T':
            out = core::Value::emptyDateTime();
            break;
        case u'C':
            out = QString();
            break;
        case u'N':
            out = 0;
            break;
        case u'L':
            out = false;
            break;
        default:
            return v;
        }
    } else if (t == u'*') {
        if (v.isText()) {
            const QString s = v.toString().trimmed();
            // Longer texts stay text even when they are all digits, so long codes keep their form.
            // Shorter digit texts become numbers and lose leading zeros: "0012" gives 12.
            if (s.size() > 10)
                return s;
            if (digitsOnly(s))
                return double(s.toLongLong());
            if (core::IsSTRdig(s))
                return s.toDouble();
            return s;
        }
        if (v.isCurrency())
            return v.toDouble();
        return v;
    } else if (upperLetter(v) == t) {
        out = v;
    } else if (v.isCurrency() && t == u'N') {
        out = v.toDouble();
    } else if ((v.isDate() || v.isDateTime()) && t == u'N') {
        // The date becomes a number with the digits ddmmyyyy, so 5 March 2021 gives 5032021,
        // without the leading zero.
        const QDate d = v.toDate();
        out = QString::asprintf("%02d%02d%04d", d.day(), d.month(), d.year()).toDouble();
    } else if (v.isText() && t == u'N') {
        QString s = v.toString();
        // Ordinary and no-break spaces between digit groups are dropped, and a single comma counts
        // as the decimal sign if there is no point: "1 234,50" gives 1234.5.
        s.remove(u' ');
        s.remove(QChar(0xA0));
        if (!s.contains(u'.') && s.count(u',') == 1)
            s.replace(u',', u'.');
        out = leadingNumber(s);
    } else if (v.isText() && t == u'T') {
        const QDateTime dt = core::readDateTime(v.toString().trimmed());
        if (dt.isValid()) {
            out = dt;
        } else {
            // A text that is no date with time is tried as a free-form date and gets midnight;
            // failing that, the result is an empty date with time.
            const QDate d = freeDate(v.toString());
            out =
                d.isValid() ? core::Value(QDateTime(d, QTime(0, 0))) : core::Value::emptyDateTime();
        }
    } else if (v.isText() && t == u'D') {
        out = core::Value(core::Date {freeDate(v.toString())});
    } else if (v.isNumeric() && t == u'Ч') {
        // Excel keeps a time as a fraction of a day, so 0.5 gives 12.
        return v.toDouble() * 24;
    } else if (v.isText() && t == u'Ч') {
        QString s = v.toString().trimmed();
        s.replace(u':', u'.').replace(u'-', u'.');
        return leadingNumber(s);
    } else {
        out = core::VALTOTIP(v, core::Value(QString(t)));
    }
    // Checks that the conversion really produced the requested type, whichever branch did it.
    if (t != u'*' && t != u'Ч' && upperLetter(out) != t)
        core::fail(
            u"Неверный тип вх. данных "_s + upperLetter(out) + u" (заказан "_s + target + u')');
    // The conversion to text may bring in characters of the set, so they are removed from the
    // result too.
    if (hasSet && out.isText())
        out = withoutCharacters(out.toString(), set);
    return out;
}

} // namespace

int *autofilterCounter() { return g_autofilter; }

core::Value COLUMNxls(const core::Value &column)
{
    if (column.isNumeric()) {
        const double n = std::trunc(column.toDouble());
        if (n <= 0)
            return QString();
        // Column letters count in base 26 without a zero digit, hence the k - 1: 28 gives 27 % 26
        // = 1, "B", then 27 / 26 = 1, "A", so "AB". The cap keeps the conversion to qint64 in
        // range.
        qint64 k = qint64(std::min(n, 1e15));
        QString out;
        while (k > 0) {
            out.prepend(QChar(u'A' + int((k - 1) % 26)));
            k = (k - 1) / 26;
        }
        return out;
    }
    if (column.isText()) {
        const QString raw = column.toString();
        const QString t = raw.trimmed();
        if (!t.isEmpty() && t[0].isLetter()) {
            const QString u = t.toUpper();
            double n = 0;
            for (const QChar ch : u) {
                // Each letter adds its place from 1 to 26, so "AB" is 1 * 26 + 2 = 28. Letters
                // outside Latin A to Z raise the error, even those that look the same.
                if (ch < u'A' || ch > u'Z') {
                    core::fail(u"Ошибочный символ "_s + ch + u" в "_s + raw);
                    break;
                }
                n = n * 26 + (ch.unicode() - u'A' + 1);
            }
            return n;
        }
        // A blank text also passes this test and gives 0.
        bool plain = true;
        for (const QChar ch : t)
            if (!((ch >= u'0' && ch <= u'9') || ch == u'+' || ch == u'-' || ch == u' '))
                plain = false;
        if (plain)
            return std::trunc(leadingNumber(t));
    }
    core::fail(u"Неверное обращение к колонке "_s + core::VALTOTIP(column, u"C"_s).toString());
    return {};
}

core::Value VALTOTIPxls(const core::Args &args)
{
    core::Value v = args.value(0);
    if (v.isObject())
        v = core::memberOf(v, u"Value"_s);
    const bool hasType = args.has(1) && args[1].isText();
    const QString type = hasType ? args[1].toString() : QString();
    const bool hasSet = args.has(2) && args[2].isText() && !args[2].toString().isEmpty();
    const QString set = hasSet ? args[2].toString() : QString();
    if (type.size() < 2)
        return convertOnce(v, type, set, hasSet);
    // A pipeline: letters from left to right, "(X ... )" only for type X.
    int skipDepth = 0;
    // depth counts the open groups; skipDepth is the depth of the group being skipped, or 0. For
    // "(CN)", a text passes the test on C and is converted by N, while a date skips to the closing
    // bracket unchanged.
    int depth = 0;
    for (int i = 0; i < type.size(); ++i) {
        const QChar ch = type[i];
        if (ch == u' ')
            continue;
        if (ch == u'(') {
            ++depth;
            if (skipDepth) {
                continue;
            }
            int j = i + 1;
            while (j < type.size() && type[j] == u' ')
                ++j;
            if (j < type.size()) {
                if (upperLetter(v) != type[j].toUpper())
                    skipDepth = depth;
                // Steps over the tested letter, which would otherwise run as a conversion.
                i = j;
            }
            continue;
        }
        if (ch == u')') {
            // Compared before depth goes down, so a bracket closing a nested group does not end
            // the skipping of the outer one.
            if (skipDepth == depth)
                skipDepth = 0;
            depth = std::max(0, depth - 1);
            continue;
        }
        if (skipDepth)
            continue;
        v = convertOnce(v, QString(ch), set, hasSet);
    }
    return v;
}

core::Value oCellsLine(const core::Args &args)
{
    FW_FRAME("oCellsLine");
    ExcelApplication *app = ExcelApplication::of(args.value(0));
    if (!app) {
        core::fail(u"Нет программы EXCEL: первый параметр не является её объектом"_s);
        return {};
    }
    Position pos;
    pos.line = int(std::trunc(args.value(1).toDouble()));
    const core::Value col = args.value(2);
    pos.column = int(std::trunc(col.isText() ? COLUMNxls(col).toDouble() : col.toDouble()));
    for (int i = 3; i < args.size(); ++i) {
        const core::Value &v = args[i];
        if (v.isArray()) {
            const bool hasOption = args.has(i + 1) && !args[i + 1].isArray();
            const core::Value *option = hasOption ? &args[i + 1] : nullptr;
            // The option is stepped over before the array is tested, so that it is not written as
            // a plain value even when the array is null.
            if (hasOption)
                ++i;
            const core::ArrayRef a = v.toArray();
            if (!a)
                continue;
            if (a->isTwoDimensional() && a->columns() > 1)
                writeBlock(app, pos, *a, option, hasOption);
            else
                writeList(app, pos, *a, option, hasOption);
            continue;
        }
        if (pos.line == 0)
            continue;
        writeCell(app, pos.row(), pos.column, v);
        pos.next();
    }
    if (pos.line > 0)
        return pos.column;
    if (pos.line < 0)
        return pos.line;
    return {};
}

} // namespace office
