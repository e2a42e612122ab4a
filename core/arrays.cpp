/*
 * Edits arrays in place by row, joins or adds several arrays into the first, and lists a folder
 * tree as an array. The entry points that take an argument list for row keeping go through
 * addmass, which finds the target and hands plain values to operate; a source array is first
 * broken up into such rows of values. operate leans on fwIsEmpty, fwCount and keyEquals to decide
 * what is empty, how long the array is and which row matches. Targets come by reference or by name
 * through vars(), so changes land in the caller's own array.
 */
#include "core/arrays.h"

#include "core/commalist.h"
#include "core/error.h"
#include "core/literal.h"
#include "core/vars.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cmath>

using namespace Qt::StringLiterals;

namespace core {

namespace {

const QString kNoArray = u"Массив не задан"_s;
const QString kSubscript = u"Индекс массива вне допустимого диапазона"_s;

// Whole values below 1e15 go through qint64 and print as plain digits, 2.0 as "2"; others get up
// to 15 significant digits.
QString numberText(double d)
{
    if (d == std::trunc(d) && std::fabs(d) < 1e15)
        return QString::number(qint64(d));
    return QString::number(d, 'g', 15);
}

// The values written into a row: columns 1 to n take the values, further
// columns the empty value of the same column of row 1 as it was before.
void writeRow(FwArray &a, int row, const std::vector<Value> &values, const std::vector<Value> &rest)
{
    const int cols = a.columns();
    const int n = int(values.size());
    // The loop runs over the columns and not over the values, so surplus values are dropped: four
    // values into three columns write three.
    for (int c = 1; c <= cols; ++c)
        a.set(row, c, c <= n ? values[std::size_t(c - 1)] : rest[std::size_t(c - 1)]);
}

// Row 1 is the pattern for the column types. The result holds one value per column, because
// writeRow indexes it by column number.
std::vector<Value> emptiesOfFirstRow(const FwArray &a)
{
    std::vector<Value> out;
    for (int c = 1; c <= a.columns(); ++c)
        out.push_back(EMPTYVAL(a.at(1, c)));
    return out;
}

// For two-dimensional targets, whose row 1 supplies the empties. After the resize a.rows() is the
// number of the new row.
void appendRow(FwArray &a, const std::vector<Value> &values)
{
    const std::vector<Value> rest = emptiesOfFirstRow(a);
    a.resize(a.rows() + 1, a.columns());
    writeRow(a, a.rows(), values, rest);
}

void deleteRow(FwArray &a, int row)
{
    // With one row left the whole array is cleared instead. In one dimension a row is a single
    // element.
    if (a.rows() <= 1)
        a.clear();
    else
        a.removeRow(row);
}

// One operation of the protocol on the target, the values already gathered.
int operate(FwArray &a, const QString &name, bool keyed, int key, const std::vector<Value> &values)
{
    const int n = int(values.size());
    const bool empty = fwIsEmpty(a);
    const int count = fwCount(a);

    // Neither key nor values: nothing changes and only the count is asked for.
    if (!keyed && n == 0)
        return count;
    // Key 0 replaces the contents by the values given, so without values it empties the array.
    if (keyed && key == 0 && n == 0) {
        if (!empty)
            a.clear();
        return 0;
    }
    // A negative key deletes. Without values, or in one dimension, it gives the row: -2 deletes
    // row 2. In two dimensions with values it gives the column to search: -2 with values (5, "x")
    // deletes the first row whose column 2 equals "x".
    if (keyed && key < 0) {
        if (empty) {
            fail(u"Неверный номер уд. строки "_s + QString::number(key) + u"/0"_s);
            return 0;
        }
        const int k = -key;
        if (n == 0 || !a.isTwoDimensional()) {
            if (k > count) {
                fail(kSubscript);
                return count;
            }
            deleteRow(a, k);
            return fwCount(a);
        }
        if (k > a.columns()) {
            fail(kSubscript);
            return count;
        }
        // With fewer values than the column number, false is searched for.
        const Value wanted = k <= n ? values[std::size_t(k - 1)] : Value(false);
        for (int r = 1; r <= a.rows(); ++r) {
            // Only the first match goes. Returning at once also keeps the loop from running on
            // over an array whose rows have changed.
            if (keyEquals(a.at(r, k), wanted)) {
                deleteRow(a, r);
                return fwCount(a);
            }
        }
        // No match is not an error: the count comes back unchanged.
        return count;
    }
    // Below this test n is at least 1, as each combination without values has returned by then.
    if (keyed && key > 0 && n == 0) {
        fail(u"Ошибочная операция над массивом "_s + name);
        return count;
    }

    // Values to write with no key, key 0 or a positive key.
    if (empty) {
        // The first values decide the shape: two or more make one row of n columns, a single one
        // makes a one-dimensional array of one element. The key plays no part here.
        a.resize(1, n >= 2 ? n : 0);
        for (int i = 1; i <= n; ++i)
            a.set(i, values[std::size_t(i - 1)]);
        return 1;
    }
    if (a.isTwoDimensional()) {
        if (!keyed) {
            appendRow(a, values);
            return a.rows();
        }
        if (key == 0) {
            // Taken before writeRow replaces row 1, the very row these empties are derived from.
            const std::vector<Value> rest = emptiesOfFirstRow(a);
            a.resize(1, a.columns());
            writeRow(a, 1, values, rest);
            return 1;
        }
        if (key > a.columns()) {
            fail(kSubscript);
            return count;
        }
        // The key is the column that identifies a row. With key 1 and values (7, "b") the first
        // row holding 7 in column 1 is updated; if there is none, a row is appended.
        const Value wanted = key <= n ? values[std::size_t(key - 1)] : Value(false);
        for (int r = 1; r <= a.rows(); ++r) {
            if (keyEquals(a.at(r, key), wanted)) {
                // Columns beyond the given values keep their contents here, while an appended row
                // gets empties there.
                for (int c = 1; c <= std::min(n, a.columns()); ++c)
                    a.set(r, c, values[std::size_t(c - 1)]);
                return r;
            }
        }
        appendRow(a, values);
        return a.rows();
    }
    // One dimension.
    if (!keyed) {
        // Without a key each value becomes an element of its own: three values added to two
        // elements give five.
        const int old = a.rows();
        a.resize(old + n, 0);
        for (int i = 0; i < n; ++i)
            a.set(old + 1 + i, values[std::size_t(i)]);
        return a.rows();
    }
    if (key == 0) {
        // Key 0 makes the array exactly the values.
        a.resize(n, 0);
        for (int i = 0; i < n; ++i)
            a.set(1 + i, values[std::size_t(i)]);
        return a.rows();
    }
    // A positive key appends each value that no element equals yet.
    for (const Value &v : values) {
        // The size is read afresh for each value, so values added in this same call are found too:
        // 2, 3, 3 onto [1, 2] gives [1, 2, 3]. A null equals nothing in keyEquals and is therefore
        // appended each time.
        bool found = false;
        for (int i = 1; i <= a.rows() && !found; ++i)
            found = keyEquals(a.at(i), v);
        if (!found) {
            a.resize(a.rows() + 1, 0);
            a.set(a.rows(), v);
        }
    }
    return a.rows();
}

// Reads an optional argument: left out or not numeric it gives 0, which addmass takes as not
// given.
int numberArg(const std::vector<Value> &v, std::size_t i)
{
    if (i >= v.size() || !v[i].isNumeric())
        return 0;
    return wholeNumberInt(v[i].toDouble());
}

// Shared by both argument-list entry points. The types of the first one or two arguments pick the
// form; what follows the target is either the values or a source array.
int addmass(const Args &args)
{
    // Key and target.
    ArrayRef target;
    QString name;
    bool keyed = false;
    int key = 0;
    int first = 0; // index of the first value
    const Value a0 = args.value(0);
    const Value a1 = args.value(1);
    // An array in first place is always the target, so a second array behind it is read as the
    // source.
    if (args.size() >= 1 && a0.isArray()) {
        target = a0.toArray();
        name = u"par1"_s;
        first = 1;
    } else if (args.size() >= 2 && (a0.isNumeric() || a0.isNull()) && a1.isArray()) {
        target = a1.toArray();
        name = u"par2"_s;
        // A null key means no key, while 0 is a real key that makes operate replace the contents.
        keyed = !a0.isNull();
        key = keyed ? wholeNumberInt(a0.toDouble()) : 0;
        first = 2;
    } else if (args.size() >= 2 && a0.isNumeric() && a1.isText()) {
        name = a1.toString();
        target = vars().array(name);
        keyed = true;
        key = wholeNumberInt(a0.toDouble());
        first = 2;
    } else if (args.size() >= 1 && a0.isText()) {
        name = a0.toString();
        target = vars().array(name);
        first = 1;
    }
    // Null for an unregistered name as well as for arguments that fit none of the forms above.
    if (!target) {
        fail(kNoArray);
        return 0;
    }
    FwArray &a = *target;
    std::vector<Value> rest(args.values().begin() + first, args.values().end());

    if (rest.empty() || !rest.front().isArray())
        return operate(a, name, keyed, key, rest);

    // A source array in place of the values: row, count and offset follow.
    const FwArray source = *rest.front().toArray(); // a copy: the source may be the target
    if (fwIsEmpty(source)) {
        if (rest.size() > 1 && rest[1].isArray()) {
            fail(
                u"Добавление нескольких массивов/параметров в одну строку массива пока не реализовано..."_s);
            return fwCount(a);
        }
        // An empty source acts like a call without values: with key 0 it clears the target,
        // without a key it only returns the count.
        return operate(a, name, keyed, key, {});
    }
    const int row = numberArg(rest, 1);
    const int cnt = numberArg(rest, 2);
    const int offset = std::max(0, numberArg(rest, 3));
    const int width = source.isTwoDimensional() ? source.columns() : source.rows();
    // A count of 0 takes everything behind the offset. With width 5, offset 1 and count 2 the
    // range ends at 3, so columns 2 and 3 are taken.
    const int last = cnt > 0 ? offset + cnt : width;
    // The offset needs its own test: with count 0 last equals the width and would pass for any
    // offset.
    if (last > width || offset > width) {
        fail(kSubscript);
        return fwCount(a);
    }
    if (!source.isTwoDimensional()) {
        std::vector<Value> values;
        for (int i = offset + 1; i <= last; ++i)
            values.push_back(source.at(i));
        return operate(a, name, keyed, key, values);
    }
    const auto rowValues = [&](int r) {
        std::vector<Value> values;
        for (int c = offset + 1; c <= last; ++c)
            values.push_back(source.at(r, c));
        return values;
    };
    if (row > 0) {
        if (row > source.rows()) {
            fail(kSubscript);
            return fwCount(a);
        }
        return operate(a, name, keyed, key, rowValues(row));
    }
    int result = 0;
    // Without a row number each source row is one operation of its own, and the value of the last
    // one is returned.
    for (int r = 1; r <= source.rows(); ++r) {
        // Key 0 cuts the target to the first row only; the others append.
        const bool rowKeyed = keyed && !(key == 0 && r > 1);
        result = operate(a, name, rowKeyed, key, rowValues(r));
    }
    return result;
}

// An array as APP_MASS reads it.
struct Part {
    // Argument number counted from 1, with the operation included, for the error texts.
    int position = 0;
    // A copy, so that APP_MASS can overwrite the first array and accept the same array twice.
    FwArray array;
    // Whether the copy has two dimensions; such a part contributes all its rows to a join, any
    // other part a single row.
    bool two = false;
};

// Adds one element to a running sum. The first element is taken as it is, so its type decides what
// may follow; a pair that fits no rule clears ok and leaves the sum alone.
Value addValues(const Value &sum, bool untouched, const Value &v, bool &ok)
{
    if (untouched)
        return v;
    // Tested before the wider isNumeric, so that two plain numbers are added as doubles and only
    // the remaining numeric pairs go through currency units.
    if (sum.isNumber() && v.isNumber())
        return sum.toDouble() + v.toDouble();
    if (sum.isNumeric() && v.isNumeric())
        return Value(Currency {sum.toCurrency().units + v.toCurrency().units});
    if (sum.isText() && v.isText())
        return sum.toString() + v.toString();
    // A date moves on by a number of days; the reverse order, a number followed by a date, is
    // refused.
    if (sum.isDate() && !sum.isEmpty() && v.isNumber())
        return QDate(sum.toDate().addDays(wholeNumber(v.toDouble())));
    ok = false;
    return sum;
}

} // namespace

bool fwIsEmpty(const FwArray &array)
{
    // Only element 1 counts. If it is blank, operate starts the array anew even when later
    // elements hold data.
    const Value &first = array.at(1);
    return first.isNull() || (first.isEmpty() && !first.isObject());
}

int fwCount(const FwArray &array)
{
    if (fwIsEmpty(array))
        return 0;
    return array.rows();
}

bool keyEquals(const Value &a, const Value &b)
{
    // A null matches nothing, not even another null, and the kinds must agree before the values
    // are compared.
    if (a.isNull() || b.isNull() || a.kind() != b.kind())
        return false;
    if (a.isText()) {
        QString x = a.toString();
        QString y = b.toString();
        // Only blanks at the end are cut, on local copies: "Ab  " equals "ab", but " ab" does not.
        while (x.endsWith(u' '))
            x.chop(1);
        while (y.endsWith(u' '))
            y.chop(1);
        return x.compare(y, Qt::CaseInsensitive) == 0;
    }
    return a == b;
}

ArrayRef arrayOf(const Value &arrayOrName)
{
    if (arrayOrName.isArray())
        return arrayOrName.toArray();
    if (arrayOrName.isText())
        return vars().array(arrayOrName.toString());
    return nullptr;
}

int ADDMASS(const Args &args)
{
    FW_FRAME("ADDMASS");
    return addmass(args);
}

int aADDMASS(const Args &args)
{
    FW_FRAME("aADDMASS");
    return addmass(args);
}

int ADDMASS(const ArrayRef &array) { return array ? fwCount(*array) : 0; }

int aADDMASS(const ArrayRef &array, const std::vector<Value> &values)
{
    // The values become an ordinary argument list without a key: one new row in two dimensions,
    // further elements in one. A first value that is itself an array is read by addmass as a
    // source.
    Args args {Value(array)};
    for (const Value &v : values)
        args.append(v);
    return aADDMASS(args);
}

// Copies the arguments into parts, checks them, builds the result apart and assigns it to the
// first array last, so an error return leaves that array as it was.
int APP_MASS(const Args &args)
{
    FW_FRAME("APP_MASS");
    double op = 0;
    int from = 0;
    if (args.size() > 0 && args[0].isNumeric()) {
        op = args[0].toDouble();
        from = 1;
    }
    std::vector<Part> parts;
    ArrayRef first;
    // Stops after argument 8: eight arrays without a leading operation, seven with one.
    for (int i = from; i < std::min(args.size(), 8); ++i) {
        const ArrayRef a = arrayOf(args[i]);
        if (!a) {
            fail(kNoArray);
            return -1;
        }
        if (!first)
            first = a;
        Part p;
        p.position = i + 1;
        p.array = fwIsEmpty(*a) ? FwArray() : *a;
        p.two = p.array.isTwoDimensional();
        parts.push_back(std::move(p));
    }
    if (parts.empty()) {
        fail(kNoArray);
        return -1;
    }
    // Widest column count among the parts; 0 means that the result has one dimension.
    int width = 0;
    for (const Part &p : parts)
        width = std::max(width, p.array.columns());
    for (const Part &p : parts) {
        // Adding is for one-dimensional parts only. Hence a width above 0 further down implies a
        // join.
        if ((op != 0 && op != 1) || (op == 1 && p.two)) {
            fail(u"Неверная размерность массива в параметре "_s + QString::number(p.position)
                + u", операция "_s + numberText(op));
            return -1;
        }
    }
    // A single array has nothing to be joined with: it is left unchanged and only counted.
    if (parts.size() == 1)
        return fwCount(*first);

    FwArray result;
    // One-dimensional join, end to end: [1, 2] and [3] give [1, 2, 3].
    if (width == 0 && op == 0) {
        std::vector<Value> all;
        for (const Part &p : parts)
            all.insert(all.end(), p.array.elements().begin(), p.array.elements().end());
        result.resize(int(all.size()), 0);
        for (int i = 0; i < int(all.size()); ++i)
            result.set(i + 1, all[std::size_t(i)]);
    } else if (width == 0) {
        // Element-wise sum as long as the longest part: [1, 2, 3] and [10, 20] give [11, 22, 3].
        int length = 0;
        for (const Part &p : parts)
            length = std::max(length, p.array.rows());
        std::vector<Value> sums(std::size_t(length), Value(0));
        // Marks sums that have received no element yet. Without it the initial number 0 would
        // clash with texts and dates.
        std::vector<bool> untouched(std::size_t(length), true);
        for (const Part &p : parts) {
            for (int i = 1; i <= p.array.rows(); ++i) {
                bool ok = true;
                const auto k = std::size_t(i - 1);
                sums[k] = addValues(sums[k], untouched[k], p.array.at(i), ok);
                untouched[k] = false;
                if (!ok) {
                    fail(u"Несовместимые типы элементов в параметре "_s
                        + QString::number(p.position));
                    return -1;
                }
            }
        }
        result.resize(length, 0);
        for (int i = 0; i < length; ++i)
            result.set(i + 1, sums[std::size_t(i)]);
    } else {
        // Join with at least one table: a one-dimensional part becomes one row and must fit the
        // width. A table of 2 rows and 3 columns joined with [7, 8] gives 3 rows, the last being
        // 7, 8, 0.
        int rows = 0;
        for (const Part &p : parts) {
            if (!p.two && p.array.rows() > width) {
                fail(kSubscript);
                return -1;
            }
            rows += p.two ? p.array.rows() : 1;
        }
        result.resize(rows, width);
        // Zeros first, because parts narrower than the width leave their last columns unwritten.
        for (int i = 1; i <= result.count(); ++i)
            result.set(i, Value(0));
        int r = 0;
        for (const Part &p : parts) {
            if (p.two) {
                for (int pr = 1; pr <= p.array.rows(); ++pr) {
                    ++r;
                    for (int c = 1; c <= p.array.columns(); ++c)
                        result.set(r, c, p.array.at(pr, c));
                }
            } else {
                ++r;
                for (int c = 1; c <= p.array.rows(); ++c)
                    result.set(r, c, p.array.at(c));
            }
        }
    }
    *first = result;
    return fwCount(*first);
}

namespace {

// One listed entry. The name is relative to the starting folder, with backslashes between the
// levels; folder tells walk to descend.
struct DirRow {
    QString name;
    double size = 0;
    QDate date;
    QString time;
    QString attributes;
    bool folder = false;
};

bool maskMatches(const QString &mask, const QString &name)
{
    // These two masks take names with and without a dot, so no wildcard match is needed.
    if (mask == u"*.*"_s || mask == u"*"_s)
        return true;
    if (matchesWildcard(mask, name))
        return true;
    // As on the system the framework came from, "x*.*" also takes names without a dot.
    return mask.endsWith(u".*"_s) && !name.contains(u'.') && matchesWildcard(mask, name + u'.');
}

std::vector<DirRow> listFolder(const QString &folder, const QString &relative, const QString &mask,
    bool hidden, const QString &leaveOut)
{
    QDir dir(folder);
    QDir::Filters filters = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System;
    if (hidden)
        filters |= QDir::Hidden;
    std::vector<DirRow> out;
    const QFileInfoList infos = dir.entryInfoList(filters, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &info : infos) {
        QString name = info.fileName();
        // Names are listed without trailing dots and blanks; one made of nothing else is skipped.
        while (name.endsWith(u'.') || name.endsWith(u' '))
            name.chop(1);
        if (name.isEmpty())
            continue;
        const bool folderEntry = info.isDir();
        // Folders pass whatever the mask says, since the walk must reach them; the leave-out list
        // below applies to them as well.
        if (!folderEntry && !maskMatches(mask, name))
            continue;
        if (!leaveOut.isEmpty() && LIKEin(leaveOut, name))
            continue;
        DirRow row;
        row.name = relative.isEmpty() ? name : relative + u'\\' + name;
        row.folder = folderEntry;
        row.size = folderEntry ? 0 : double(info.size());
        const QDateTime stamp = info.lastModified();
        row.date = stamp.date();
        row.time = stamp.time().toString(u"hh:mm:ss"_s);
        if (!info.isWritable())
            row.attributes += u'R';
        if (info.isHidden())
            row.attributes += u'H';
        if (folderEntry)
            row.attributes += u'D';
        // A linked folder is listed, never entered: no walk can loop.
        if (folderEntry && info.isSymLink())
            row.folder = false;
        out.push_back(std::move(row));
    }
    return out;
}

void walk(std::vector<DirRow> &out, const QString &folder, const QString &relative,
    const QString &mask, bool withFolders, bool noContents, bool hidden, const QString &leaveOut)
{
    const std::vector<DirRow> entries = listFolder(folder, relative, mask, hidden, leaveOut);
    for (const DirRow &e : entries) {
        // Entries that are not entered come first, then each folder followed by its contents.
        if (!e.folder)
            out.push_back(e);
    }
    for (const DirRow &e : entries) {
        if (!e.folder)
            continue;
        std::vector<DirRow> work;
        const QString name = e.name.section(u'\\', -1);
        // The whole subtree is read without mask or leave-out list, because the folder's size must
        // cover all of it. Both therefore act on the top level only.
        walk(work, folder + u'/' + name, e.name, u"*.*"_s, true, false, hidden, QString());
        DirRow row = e;
        row.size = 0;
        for (const DirRow &w : work) {
            // Folder rows are skipped because work already holds the files they total: a file of
            // 10 and a subfolder with a file of 5 give 15, not 20.
            if (!w.folder)
                row.size += w.size;
        }
        // Inner walks always return folder rows, so the caller's wish is applied here and once
        // more to the contents below.
        if (withFolders)
            out.push_back(row);
        if (!noContents) {
            for (const DirRow &w : work) {
                if (withFolders || !w.folder)
                    out.push_back(w);
            }
        }
    }
}

} // namespace

int aDirADIR(const Args &args)
{
    FW_FRAME("aDirADIR");
    const ArrayRef target = arrayOf(args.value(0));
    if (!target) {
        fail(kNoArray);
        return 0;
    }
    const QString full = args.value(1).toString();
    // The text behind the first semicolon lists the names to leave out.
    const qsizetype semi = full.indexOf(u';');
    QString path = (semi < 0 ? full : full.left(semi)).trimmed();
    const QString leaveOut = semi < 0 ? QString() : full.mid(semi + 1);
    path.replace(u'\\', u'/');

    QString folder;
    QString mask;
    const bool wild = path.contains(u'*') || path.contains(u'?');
    // A closing slash or an existing folder means everything in it. Otherwise the last slash
    // divides folder and mask: "data\*.txt" gives "data/" and "*.txt".
    if (path.endsWith(u'/') || (!wild && !path.isEmpty() && QFileInfo(path).isDir())) {
        folder = path;
    } else {
        const qsizetype slash = path.lastIndexOf(u'/');
        folder = slash < 0 ? QString() : path.left(slash + 1);
        mask = slash < 0 ? path : path.mid(slash + 1);
    }
    if (folder.isEmpty())
        folder = u"."_s;
    if (mask.isEmpty())
        mask = u"*.*"_s;

    // Letters in either case: D adds rows for folders, 0 leaves out what is inside them, H
    // includes hidden entries.
    const QString attributes = args.value(2).toString().toUpper();
    const bool withFolders = attributes.contains(u'D');
    const bool noContents = attributes.contains(u'0');
    const bool hidden = attributes.contains(u'H');

    std::vector<DirRow> rows;
    walk(rows, folder, QString(), mask, withFolders, noContents, hidden, leaveOut);

    FwArray &a = *target;
    // Old contents go even when nothing was found, so the caller never sees rows of an earlier
    // listing.
    a.clear();
    if (rows.empty())
        return 0;
    a.resize(int(rows.size()), 5);
    for (int r = 1; r <= int(rows.size()); ++r) {
        const DirRow &d = rows[std::size_t(r - 1)];
        a.set(r, 1, d.name);
        a.set(r, 2, d.size);
        a.set(r, 3, d.date);
        a.set(r, 4, d.time);
        a.set(r, 5, d.attributes);
    }
    return a.rows();
}

} // namespace core
