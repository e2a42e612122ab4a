/*
 * Splits texts into arrays, joins parts with separators, looks up options in comma lists and tests
 * which characters a text holds. Forms taking Args turn values that are not text into literals and
 * hand over to typed forms that do the work. Arrays can be named by text, either a variable or
 * "object.member"; resolveArray finds them, and AFROMSTR puts a new flat array back into a member.
 * The forms that work by name raise an error when no array is found, while aALINESs and aAFROMSTR
 * accept a null array and just count.
 */
#include "core/strings.h"

#include "core/array.h"
#include "core/error.h"
#include "core/literal.h"
#include "core/numtext.h"
#include "core/vars.h"

#include <QObject>
#include <QVariant>

#include <cmath>

using namespace Qt::StringLiterals;

namespace core {

namespace {

QString textOf(const Value &v) { return v.isText() ? v.toString() : toLiteral(v); }

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Fill the array with the values as one dimension (the empty array when none).
void fillArray(FwArray &array, const std::vector<Value> &values)
{
    // Cleared first, so an empty list leaves no old elements behind.
    array.clear();
    if (values.empty())
        return;
    array.resize(int(values.size()), 0);
    for (int i = 0; i < int(values.size()); ++i)
        array.set(i + 1, values[std::size_t(i)]);
}

} // namespace

int aALINESs(const ArrayRef &array, const QString &text, bool trim, const QStringList &delimiters)
{
    // Delimiters are tested after each character, so CR+LF is already cut at the CR; the LF then
    // closes an empty item, which is dropped.
    const QStringList delims =
        delimiters.isEmpty() ? QStringList {u"\r\n"_s, u"\r"_s, u"\n"_s} : delimiters;
    std::vector<Value> items;
    QString item;
    QChar quote;
    bool bracket = false;
    int depth = 0;
    auto close = [&](QString s) {
        if (trim)
            s = s.trimmed();
        // Empty items are not stored, so the count can be lower than the number of pieces in the
        // text.
        if (!s.isEmpty())
            items.emplace_back(s);
    };
    for (QChar c : text) {
        item += c;
        // Inside quotes only the same quote character matters. Delimiters and parentheses are
        // plain text there, and a quote that is not closed runs to the end.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        // Square brackets enclose text like quotes do and do not nest: the first "]" closes.
        if (bracket) {
            if (c == u']')
                bracket = false;
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            continue;
        }
        if (c == u'[') {
            bracket = true;
            continue;
        }
        if (c == u'(')
            ++depth;
        else if (c == u')')
            --depth;
        // Cuts happen only outside parentheses: "f(1,2),3" with a comma gives "f(1,2)" and "3".
        if (depth != 0)
            continue;
        for (const QString &d : delims) {
            // Every text ends with the empty one, so an empty delimiter would cut after each
            // character. Where several fit, the first in the list wins.
            if (!d.isEmpty() && item.endsWith(d)) {
                item.chop(d.size());
                close(item);
                item.clear();
                break;
            }
        }
    }
    close(item);
    if (array)
        fillArray(*array, items);
    return int(items.size());
}

int aALINESs(const Args &args)
{
    QStringList delims;
    // Takes up to four delimiters, from the fourth argument to the seventh.
    for (int i = 3; i < args.size() && i < 7; ++i)
        delims << textOf(args[i]);
    const bool trim = args.size() > 2 && !args[2].isEmpty() && !args[2].isNull();
    return aALINESs(args.value(0).toArray(), textOf(args.value(1)), trim, delims);
}

QString SRAZDS(const QString &accumulator, const QString &separator)
{
    // Prepares a list for the next part: "A" becomes "A,", while blank text and "A," stay as they
    // are.
    if (isBlankText(accumulator) || accumulator.endsWith(separator))
        return accumulator;
    return accumulator + separator;
}

QString SRAZDS(const QString &accumulator, const QString &separator, const QString &part)
{
    // "A" and "B" give "A,B", and so do "A," and "B". A blank part is added without a separator.
    if (isBlankText(part) || isBlankText(accumulator) || accumulator.endsWith(separator))
        return accumulator + part;
    return accumulator + separator + part;
}

QString SRAZDS(const QString &accumulator, const QString &separator, const QStringList &parts)
{
    // One text grown in place; once it holds more than blanks it always will.
    QString out = accumulator;
    qsizetype size = out.size();
    // An upper bound, since separators can be left out; it spares repeated reallocation with many
    // parts.
    for (const QString &p : parts)
        size += p.size() + separator.size();
    out.reserve(size);
    bool blank = isBlankText(out);
    for (const QString &p : parts) {
        const bool blankPart = isBlankText(p);
        if (!blankPart && !blank && !out.endsWith(separator))
            out += separator;
        out += p;
        blank = blank && blankPart;
    }
    return out;
}

QString SRAZDS(const Args &args)
{
    if (args.size() < 2) {
        const QString message = u"Ощибка вызова"_s;
        fail(message);
        // The message is also the result, so it turns up in whatever text the caller builds.
        return message;
    }
    const QString acc = textOf(args[0]);
    const QString sep = textOf(args[1]);
    if (args.size() == 2)
        return SRAZDS(acc, sep);
    QStringList parts;
    for (int i = 2; i < args.size(); ++i)
        parts << textOf(args[i]);
    return SRAZDS(acc, sep, parts);
}

QString CVCT(const Args &args)
{
    QString lead;
    QString trail;
    Value value;
    bool haveValue = false;
    int texts = 0;
    // Sorts the arguments by type and place. Text before the value leads, text after it trails:
    // "No.", 5, "pcs" gives "No. 5 pcs". With texts alone the second is the value, so a single
    // text counts as a lead without a value and gives nothing.
    for (int i = 0; i < args.size() && i < 3; ++i) {
        const Value &a = args[i];
        if (!a.isText()) {
            value = a;
            haveValue = true;
        } else if (haveValue) {
            trail = a.toString();
        } else {
            ++texts;
            if (texts == 1) {
                lead = a.toString();
            } else {
                value = a;
                haveValue = true;
            }
        }
    }
    // Without a value the lead and trail vanish too, which spares callers a test of their own.
    if (value.isNull() || value.isEmpty())
        return {};
    QString text;
    if (value.isText())
        text = value.toString();
    else if (value.isDate())
        text = value.toDate().toString(u"dd.MM.yyyy"_s);
    else if (value.isDateTime())
        text = value.toDateTime().toString(u"dd.MM.yyyy hh:mm:ss"_s);
    else
        text = toLiteral(value);
    QString out = lead.isEmpty() ? QString() : lead + u' ';
    out += text.trimmed();
    if (!trail.isEmpty())
        out += u' ' + trail;
    return out;
}

QString CVC(const Args &args)
{
    const QString s = CVCT(args);
    // Blanks are set around a result only, so an empty one adds nothing to the text it is put
    // into.
    return s.isEmpty() ? s : u' ' + s + u' ';
}

namespace {

int countOccurrences(const QString &hay, const QString &needle, Qt::CaseSensitivity cs)
{
    int n = 0;
    // Moves on by one character and not by the length of the needle, because neighbours share a
    // comma: in ",A,A," the second ",A," begins at the comma that ends the first.
    for (qsizetype at = hay.indexOf(needle, 0, cs); at >= 0; at = hay.indexOf(needle, at + 1, cs))
        ++n;
    return n;
}

qsizetype nthOccurrence(const QString &hay, const QString &needle, int n)
{
    // Starting at -1 makes the first search begin at 0. For n below 1 the loop does not run and -1
    // means not found.
    qsizetype at = -1;
    for (int i = 0; i < n; ++i) {
        at = hay.indexOf(needle, at + 1, Qt::CaseInsensitive);
        if (at < 0)
            return -1;
    }
    return at;
}

// The number at the start of a text (0 when none), whole numbers as integers.
double leadingNumber(const QString &s)
{
    // Reads up to the first character that cannot belong to the number: "12abc" gives 12, " -3.5x"
    // gives -3.5. Exponents are not read, so "1e3" gives 1, and a lone sign gives 0.
    qsizetype i = 0;
    while (i < s.size() && s[i] == u' ')
        ++i;
    const qsizetype start = i;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
        ++i;
    bool digits = false;
    while (i < s.size() && isAsciiDigit(s[i])) {
        ++i;
        digits = true;
    }
    if (i < s.size() && s[i] == u'.') {
        ++i;
        while (i < s.size() && isAsciiDigit(s[i])) {
            ++i;
            digits = true;
        }
    }
    if (!digits)
        return 0;
    return s.mid(start, i - start).toDouble();
}

} // namespace

Value vSUBSTR(const QString &options, const Value &name, int n)
{
    const QString key = (name.isNumeric() ? ALLTSTR(name) : textOf(name)).trimmed();
    // Commas at both ends give the first and last option the same borders as the others, so the
    // key "A" is not found inside "BA".
    const QString o = u',' + options + u',';
    const QString bare = u',' + key + u',';
    const QString withValue = u',' + key + u'=';
    if (n == 0)
        return countOccurrences(o, bare, Qt::CaseSensitive)
            + countOccurrences(o, withValue, Qt::CaseSensitive);
    // An option without a value reads as 1 and is looked for before the "key=" form. The two forms
    // are numbered separately.
    if (nthOccurrence(o, bare, n) >= 0)
        return 1;
    const qsizetype at = nthOccurrence(o, withValue, n);
    if (at < 0)
        return 0;
    const QString rest = o.mid(at + withValue.size());
    if (rest.startsWith(u".T."_s, Qt::CaseInsensitive))
        return 1;
    if (rest.startsWith(u".F."_s, Qt::CaseInsensitive))
        return 0;
    static const QString openers = u"['\"({"_s;
    static const QString closers = u"]'\")}"_s;
    // Openers and closers stand at the same index in both strings, so the kind found in one gives
    // its partner in the other. The value runs to the first closer, and commas inside it do no
    // harm.
    const qsizetype kind = rest.isEmpty() ? -1 : openers.indexOf(rest[0]);
    if (kind >= 0) {
        const qsizetype end = rest.indexOf(closers[kind], 1);
        // A value that is not closed gives empty text.
        const QString inner = end < 0 ? QString() : rest.mid(1, end - 1);
        // Braces hold a date, which is converted with the type letter D; the other kinds give the
        // inner text.
        if (rest[0] == u'{')
            return VALTOTIP(Value(inner), Value(u"D"_s));
        return inner;
    }
    // The rest still holds the options that follow, but reading stops at the comma: key W in
    // "W=12,H=3" gives 12.
    return leadingNumber(rest);
}

namespace {

bool isNumberWord(const QString &w)
{
    if (w.isEmpty())
        return false;
    for (QChar c : w) {
        if (!isAsciiDigit(c) && c != u'.' && c != u'+' && c != u'-')
            return false;
    }
    return true;
}

} // namespace

int aAFROMSTR(
    const ArrayRef &array, const QString &text, const QString &delimiter, const QString &exclude)
{
    QStringList excluded;
    for (const QString &w : exclude.split(u',')) {
        if (!w.trimmed().isEmpty())
            excluded << w.trimmed();
    }
    const QString delim = delimiter.isEmpty() ? u","_s : delimiter;
    std::vector<Value> out;
    // The whole list is bounded too: many ranges of a short text would
    // otherwise make millions of numbers. The error is raised once.
    bool overflowed = false;
    // Asked before elements are added, so the list does not pass kMaxListRange even for a moment.
    const auto roomFor = [&](qsizetype n) {
        if (qsizetype(out.size()) + n <= kMaxListRange)
            return true;
        if (!overflowed)
            fail(u"Слишком много чисел в списке"_s);
        overflowed = true;
        return false;
    };
    for (const QString &raw : text.split(delim)) {
        QString item = raw.trimmed();
        if (item.isEmpty())
            continue;
        // Excluded words are kept as text instead of being read as numbers. The test comes before
        // the range handling, so a word with a dash can be kept whole.
        if (excluded.contains(item, Qt::CaseInsensitive)) {
            if (roomFor(1))
                out.emplace_back(item);
            continue;
        }
        // Tells the dash of a range from a minus sign and turns the former into "=". "3 - 7"
        // becomes "3=7". In "-3--1" the first dash stays, the second becomes "=" and the third is
        // skipped as a sign, giving "-3=-1".
        if (item.contains(u'-')) {
            item = item.simplified();
            item.replace(u" -"_s, u"-"_s).replace(u"- "_s, u"-"_s);
            for (qsizetype i = 0; i < item.size(); ++i) {
                if (item[i] != u'-')
                    continue;
                if (i + 1 < item.size() && (item[i + 1] == u'-' || item[i + 1] == u'+')) {
                    item[i] = u'=';
                    ++i;
                } else if (i > 0 && (isAsciiDigit(item[i - 1]) || item[i - 1] == u'.')) {
                    item[i] = u'=';
                }
            }
        }
        QStringList words;
        QString word;
        for (QChar c : item) {
            // The marks "=", ">", "<" and a blank all separate the ends of a range, so "1>5" and
            // "1 5" mean the same as "1-5".
            if (c == u'=' || c == u'>' || c == u'<' || c == u' ') {
                if (!word.isEmpty())
                    words << word;
                word.clear();
            } else {
                word += c;
            }
        }
        if (!word.isEmpty())
            words << word;
        // Items of three or more words, and words that are no numbers, are passed over without an
        // error.
        if (words.size() == 1) {
            bool ok = false;
            const double v = words[0].toDouble(&ok);
            if (isNumberWord(words[0]) && ok && roomFor(1))
                out.emplace_back(v);
        } else if (words.size() == 2) {
            bool ok1 = false;
            bool ok2 = false;
            const double a = words[0].toDouble(&ok1);
            const double b = words[1].toDouble(&ok2);
            if (!isNumberWord(words[0]) || !isNumberWord(words[1]) || !ok1 || !ok2)
                continue;
            // Steps are whole, so the end may not be reached: 1 to 3.5 has a span of 2 and gives
            // 1, 2, 3. A range from 5 to 3 runs down: 5, 4, 3.
            const double span = std::floor(std::fabs(b - a));
            // Tested while still a double, because converting a huge or infinite span to int would
            // be undefined.
            if (!std::isfinite(span) || span >= double(kMaxListRange)) {
                fail(u"Слишком длинный диапазон чисел в списке: "_s + raw.trimmed());
                continue;
            }
            const int count = int(span) + 1;
            if (!roomFor(count))
                continue;
            const double step = b >= a ? 1.0 : -1.0;
            for (int i = 0; i < count; ++i)
                out.emplace_back(a + step * i);
        }
    }
    // Taken before the filler is added: an empty list puts a single 0 into the array but returns
    // 0.
    const int found = int(out.size());
    if (array) {
        // The column count is read before the array is cleared, as the new shape depends on it.
        const int cols = array->isTwoDimensional() ? array->columns() : 0;
        if (out.empty())
            out.emplace_back(0);
        if (cols > 0) {
            // Rows are rounded up: five numbers in two columns need (5 + 2 - 1) / 2 = 3 rows, and
            // the sixth cell is filled with 0.
            const int rows = (int(out.size()) + cols - 1) / cols;
            array->clear();
            array->resize(rows, cols);
            for (int i = 1; i <= rows * cols; ++i)
                array->set(i, i <= int(out.size()) ? out[std::size_t(i - 1)] : Value(0));
        } else {
            fillArray(*array, out);
        }
    }
    return found;
}

int aAFROMSTR(const Args &args)
{
    return aAFROMSTR(args.value(0).toArray(), textOf(args.value(1)),
        args.size() > 2 && args[2].isText() ? args[2].toString() : u","_s,
        args.size() > 3 && args[3].isText() ? args[3].toString() : QString());
}

namespace {

// An array member "object.property": the holder and the member name.
struct MemberRef {
    Value holder;
    QString member;
};

std::optional<MemberRef> memberOf(const QString &name)
{
    // The last point splits the name, so "a.b.c" looks up "a.b" as the holder. A name without a
    // point, or with its only point in front, gives nothing.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0)
        return std::nullopt;
    const Value holder = vars().get(name.left(dot).trimmed());
    if (!holder.isObject())
        return std::nullopt;
    return MemberRef {holder, name.mid(dot + 1).trimmed()};
}

Value memberValue(const MemberRef &m)
{
    if (const PlainRef p = m.holder.toPlain())
        return p->get(m.member);
    if (QObject *q = m.holder.toQObject()) {
        const QVariant v = q->property(m.member.toUtf8().constData());
        // A property that cannot be read as a Value gives a default Value, so the caller finds no
        // array in it.
        if (v.canConvert<Value>())
            return v.value<Value>();
    }
    return {};
}

void setMemberValue(const MemberRef &m, const Value &v)
{
    if (const PlainRef p = m.holder.toPlain())
        p->set(m.member, v);
    else if (QObject *q = m.holder.toQObject())
        q->setProperty(m.member.toUtf8().constData(), QVariant::fromValue(v));
}

} // namespace

// Gives null when nothing fits and raises no error itself, so callers have to test the result.
ArrayRef resolveArray(const Value &arrayOrName)
{
    if (arrayOrName.isArray())
        return arrayOrName.toArray();
    if (!arrayOrName.isText())
        return nullptr;
    const QString name = arrayOrName.toString().trimmed();
    if (name.contains(u'.')) {
        const auto m = memberOf(name);
        return m ? memberValue(*m).toArray() : nullptr;
    }
    return vars().array(name);
}

int AFROMSTR(
    const Value &array, const QString &text, const QString &delimiter, const QString &exclude)
{
    if (array.isText() && array.toString().contains(u'.')) {
        const auto m = memberOf(array.toString().trimmed());
        const ArrayRef original = m ? memberValue(*m).toArray() : nullptr;
        if (!original) {
            fail(u"Нет массива "_s + array.toString().trimmed());
            return 0;
        }
        // The list is built in a copy, which keeps the shape of the member's array and so its
        // padding with zeros. The result is then flattened to one dimension and set as a new
        // array; other holders of the old array do not see the change.
        auto copy = std::make_shared<FwArray>(*original);
        const int n = aAFROMSTR(copy, text, delimiter, exclude);
        const auto flat = FwArray::create();
        fillArray(*flat, copy->elements());
        setMemberValue(*m, flat);
        return n;
    }
    const ArrayRef a = resolveArray(array);
    if (!a) {
        fail(u"Нет массива "_s + textOf(array));
        return 0;
    }
    return aAFROMSTR(a, text, delimiter, exclude);
}

int AFROMSTR(const Args &args)
{
    return AFROMSTR(args.value(0), textOf(args.value(1)),
        args.size() > 2 && args[2].isText() ? args[2].toString() : u","_s,
        args.size() > 3 && args[3].isText() ? args[3].toString() : QString());
}

QString aATOSTR(const ArrayRef &array, int n)
{
    if (!array || array->isEmptyArray())
        return {};
    QStringList parts;
    // 0 joins all elements, a positive n one column, a negative n one row. With the rows 1, 2 and
    // 3, 4, n of 1 gives "1,3" and n of -2 gives "3,4". A column or row that does not exist gives
    // empty text.
    if (n == 0) {
        for (const Value &v : array->elements())
            parts << ALLTSTR(v);
    } else if (n > 0) {
        for (int r = 1; r <= array->rows(); ++r) {
            if (array->validCell(r, n))
                parts << ALLTSTR(array->at(r, n));
        }
    } else if (-n <= array->rows()) {
        for (const Value &v : array->row(-n))
            parts << ALLTSTR(v);
    }
    return parts.join(u',');
}

QString ATOSTR(const Value &array, int n)
{
    const ArrayRef a = resolveArray(array);
    if (!a) {
        fail(u"Нет массива "_s + textOf(array));
        return {};
    }
    return aATOSTR(a, n);
}

bool IsSTRdig(const QString &text, const QString &extra)
{
    if (text.isEmpty())
        return false;
    const QString t = text.trimmed();
    bool digit = false;
    // At least one digit is required, so blanks alone or extra characters alone give false. Blanks
    // around the text are ignored.
    for (QChar c : t) {
        if (isAsciiDigit(c))
            digit = true;
        else if (!extra.contains(c))
            return false;
    }
    return digit;
}

bool IsSTRdig(const QString &text)
{
    // The first test proves there is a digit, so the trimmed text is not empty and its first
    // character can be read below.
    if (!IsSTRdig(text, u".-+"_s))
        return false;
    const QString t = text.trimmed();
    const auto points = t.count(u'.');
    const auto minus = t.count(u'-');
    const auto plus = t.count(u'+');
    // Allows one point and one sign, which must stand in front: "-1.5" passes, "1-2" and "+-1" do
    // not.
    if (points > 1 || minus > 1 || plus > 1 || (minus && plus))
        return false;
    if ((minus || plus) && t[0] != u'-' && t[0] != u'+')
        return false;
    return true;
}

bool IsDIGITstr(const QString &text) { return IsSTRdig(text); }

bool IsDIGITstr(const QString &text, const QString &extra) { return IsSTRdig(text, extra); }

bool IsSTRalpha(const QString &text, const QString &extra)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const bool latin = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
        // Ё and ё lie outside the run from А to я and need tests of their own.
        const bool russian = (u >= u'А' && u <= u'я') || u == u'Ё' || u == u'ё';
        if (!latin && !russian && !extra.contains(c))
            return false;
    }
    // Empty text passes, as no character speaks against it.
    return true;
}

bool IsALPHAstr(const QString &text) { return IsSTRalpha(text); }

bool IsALPHAstr(const QString &text, const QString &extra) { return IsSTRalpha(text, extra); }

bool EMPTY_N(const Value &value)
{
    if (value.isEmpty())
        return true;
    // Text that is a number with the value zero, such as "0.00" or "-0", counts as empty too.
    if (value.isText() && IsSTRdig(value.toString()))
        return value.toString().trimmed().toDouble() == 0.0;
    return false;
}

QString SUBLSTR(const QString &text, int n, int k)
{
    qsizetype start = 0;
    if (n >= 2) {
        qsizetype at = -1;
        for (int i = 0; i < n - 1; ++i) {
            at = text.indexOf(u'\r', at + 1);
            if (at < 0)
                break;
        }
        start = at < 0 ? 0 : at + 1;
    }
    // The LF of a CR+LF still belongs to the line before, so it is skipped, as is a form feed.
    while (start < text.size() && (text[start] == u'\n' || text[start] == u'\f'))
        ++start;
    QString out = text.mid(start);
    // Cuts at the k-th CR: line ends between the lines stay, the last one goes. With k of 0, or
    // too few lines, the rest of the text is kept.
    if (k > 0) {
        qsizetype at = -1;
        for (int i = 0; i < k; ++i) {
            at = out.indexOf(u'\r', at + 1);
            if (at < 0)
                break;
        }
        if (at >= 0)
            out.truncate(at);
    }
    return out;
}

QString UnReplicateSpace(const QString &text, const QStringList &strings)
{
    const QStringList runs = strings.isEmpty() ? QStringList {u" "_s} : strings;
    QString out = text;
    // The strings are handled in order, each on the result of the one before.
    for (const QString &s : runs) {
        if (s.isEmpty())
            continue;
        for (qsizetype at = out.indexOf(s, 0, Qt::CaseInsensitive); at >= 0;
             at = out.indexOf(s, at + 1, Qt::CaseInsensitive)) {
            // Keeps the first of a run and removes its repeats: "a   b" gives "a b". Case is
            // ignored, so "Aa" with the string "a" gives "A". At the end of the text mid() returns
            // less than s, which ends the loop.
            while (out.mid(at + s.size(), s.size()).compare(s, Qt::CaseInsensitive) == 0)
                out.remove(at + s.size(), s.size());
        }
    }
    return out;
}

} // namespace core
