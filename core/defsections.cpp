/*
 * Reads one section of a settings text and hands its lines to a callback or builds arrays in the
 * program's variables from them. linesOf supplies the lines, SectionReader::read finds the section
 * and joins continued lines, and handle sends the joined text on by mode. In array mode keyword
 * lines choose a current array, its format and its elements, and the remaining named lines go to
 * the callback. Values pass through convertByFormat, which relies on the retype and Npart
 * functions at the end. Problems are reported through fail(), while the read itself still ends
 * with true.
 */
#include "core/defsections.h"

#include "core/array.h"
#include "core/commalist.h"
#include "core/error.h"
#include "core/literal.h"
#include "core/settingstext.h"
#include "core/strings.h"
#include "core/vars.h"

#include <QIODevice>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace core {

namespace {

constexpr int kLineLimit = 1000;

// A device is rewound first if it can seek, then read to its end as UTF-8. The length limit
// applies to devices alone, and a cut line counts as several in the line numbers of messages.
QStringList linesOf(const SectionSource &source)
{
    if (!source.device)
        return settingsLines(source.text);
    QIODevice *d = source.device;
    if (!d->isSequential())
        d->seek(0);
    const QStringList whole = settingsLines(QString::fromUtf8(d->readAll()));
    // A line longer than the limit is read as several lines.
    QStringList out;
    for (const QString &line : whole) {
        if (line.size() <= kLineLimit) {
            out.append(line);
            continue;
        }
        for (qsizetype i = 0; i < line.size(); i += kLineLimit)
            out.append(line.mid(i, kLineLimit));
    }
    return out;
}

QString textOf(const Value &v) { return v.isText() ? v.toString() : toLiteral(v); }

// The inner text of a quoted literal, or nothing.
std::optional<QString> quotedInner(const QString &raw)
{
    const QString t = raw.trimmed();
    // A lone quote character must not serve as both the opening and the closing one.
    if (t.size() < 2)
        return std::nullopt;
    const QChar a = t.front();
    const QChar b = t.back();
    if ((a == u'\'' && b == u'\'') || (a == u'"' && b == u'"') || (a == u'[' && b == u']'))
        return t.mid(1, t.size() - 2);
    return std::nullopt;
}

QStringList splitItems(const QString &value)
{
    const ArrayRef a = FwArray::create();
    const int n = aALINESs(a, value, false, {u","_s});
    QStringList out;
    for (int i = 1; i <= n; ++i)
        out.append(a->at(i).toString());
    return out;
}

// Orders values for the sorts below. Numbers and currency compare as doubles, dates and date-times
// as date-times, and false comes before true. Values of different kinds are ordered by type
// letter, so a mixed column still groups by type.
bool lessValue(const Value &a, const Value &b)
{
    if (a.isNumeric() && b.isNumeric())
        return a.toDouble() < b.toDouble();
    if (a.isText() && b.isText())
        return a.toString() < b.toString();
    if ((a.isDate() || a.isDateTime()) && (b.isDate() || b.isDateTime()))
        return a.toDateTime() < b.toDateTime();
    if (a.isLogical() && b.isLogical())
        return int(a.toBool()) < int(b.toBool());
    return a.typeLetter().toUpper() < b.typeLetter().toUpper();
}

bool isConversion(QChar c) { return c == u'C' || c == u'N' || c == u'D' || c == u'L' || c == u'T'; }

// One value converted by the letters of a format: one element, or the parts of a split.
std::vector<Value> convertByFormat(const QString &format, const Value &item)
{
    // Without a format the text takes the type VALTOTIP finds for it, and what stays text is
    // trimmed.
    if (format.isEmpty()) {
        Value v = item.isText() ? VALTOTIP(item) : item;
        if (v.isText())
            v = v.toString().trimmed();
        return {v};
    }
    std::vector<Value> parts {item};
    bool split = false;
    // Letters act from left to right on all parts present at that moment, so those before a
    // separator see the whole value and those after it see the parts. With "C.N" the quoted item
    // '10.20' loses its quotes, splits into 10 and 20, and both become numbers. Characters such as
    // > and < are passed over here.
    for (QChar raw : format) {
        const QChar c = raw.toUpper();
        if (isConversion(c)) {
            // A value that cannot be converted is reported by the retype function and kept as it
            // was.
            for (Value &p : parts)
                p = FileSectionToMass_retype(p, c);
        } else if ((c == u'.' || c == u':') && !split) {
            // The whole is copied before parts is cleared, since the later Npart calls still need
            // it. A second separator in the format has no effect.
            const Value whole = parts.front();
            parts.clear();
            const int n = FileSectionToMass_Npart(whole, c);
            for (int j = 1; j <= n; ++j)
                parts.push_back(FileSectionToMass_Npart(whole, c, j));
            split = true;
        }
    }
    return parts;
}

// Holds the state that lasts from one line to the next: the line number for messages and, in array
// mode, the current array with its format and element count. An object serves one read, because
// the line number and the array state are not reset.
class SectionReader
{
public:
    // The presence of a format, even an empty one, turns on array mode; no format means plain
    // callback mode.
    SectionReader(
        QString section, std::optional<QString> format, QString allowed, SectionCallback callback)
        : m_section(std::move(section))
        , m_arrayMode(format.has_value())
        , m_defaultFormat(format.value_or(QString()).trimmed())
        , m_allowed(std::move(allowed))
        , m_callback(std::move(callback))
    {
    }

    bool read(const QStringList &lines);

private:
    QString place() const
    {
        return u"в секции "_s + m_section + u" в строке "_s + QString::number(m_line);
    }
    void sectionError()
    {
        fail(u"Ошибка в секции "_s + m_section + u" в строке "_s + QString::number(m_line));
    }
    void handle(const QString &text);
    void handleArrayLine(
        const QString &text, const QString &name, const QString &raw, const QString &comment);
    bool makeCurrent(const QString &name, const QString &format);
    void appendList(const QStringList &items);
    void appendRow(const QStringList &items);
    ArrayRef currentArray();

    QString m_section;
    bool m_arrayMode;
    QString m_defaultFormat;
    QString m_allowed;
    SectionCallback m_callback;
    int m_line = 0;

    // Set by the first array keyword, even if that array is refused; it decides which format a
    // ФОРМАТ line changes.
    bool m_anyArray = false;
    // Name of the array that list and row lines fill; empty when none was chosen or the last
    // choice was refused.
    QString m_current;
    QString m_format;
    // Elements or rows written to the current array since it was made current, not the size it had
    // before.
    int m_count = 0;
    // Upper-case names of arrays created during this read, which may be defined again without the
    // checks.
    QSet<QString> m_createdHere;
};

// An empty section name means the lines before the first header. Reading stops at the next header
// of another name, and the result is true even when the section was not found.
bool SectionReader::read(const QStringList &lines)
{
    const QString wanted = settingsKey(m_section);
    const bool top = wanted.isEmpty();
    bool inside = top;
    QString pending;
    bool hasPending = false;
    for (const QString &line : lines) {
        ++m_line;
        const QString t = line.trimmed();
        // A blank or comment line also breaks a continuation: the pieces gathered so far are
        // dropped.
        if (t.isEmpty() || t.startsWith(u'*') || t.startsWith(u';')) {
            pending.clear();
            hasPending = false;
            continue;
        }
        const QString proper = parseSettingsLine(line).proper;
        // A trailing semicolon continues the line: the pieces "A=1,;" and "2" are handled as
        // "A=1,2". A semicolon at the start was already taken as a comment above.
        if (proper.size() > 1 && proper.endsWith(u';')) {
            pending += proper.left(proper.size() - 1);
            hasPending = true;
            continue;
        }
        // While a continuation is pending, a bracketed line is the rest of a value and not a
        // header.
        if (!hasPending && proper.size() > 2 && proper.startsWith(u'[') && proper.endsWith(u']')) {
            if (top)
                return true;
            if (settingsKey(proper.mid(1, proper.size() - 2)) == wanted) {
                // The same header met again while inside is reported, and its lines are then read
                // as part of the section.
                if (inside)
                    fail(u"Повтор имени секции "_s + m_section + u" в строке "_s
                        + QString::number(m_line));
                inside = true;
            } else if (inside) {
                return true;
            }
            continue;
        }
        // The last piece is taken from the full line, not its proper part, so handle can still
        // find a comment in it.
        QString left = line;
        while (!left.isEmpty() && (left.front() == u' ' || left.front() == u'\t'))
            left.remove(0, 1);
        const QString text = pending + left;
        pending.clear();
        hasPending = false;
        if (inside)
            handle(text);
    }
    return true;
}

// Splits a joined line into name, raw value and comment. In plain mode names outside the allowed
// mask are skipped silently, and a missing callback or a false answer from it is reported as an
// error of the section.
void SectionReader::handle(const QString &text)
{
    const QString name = settingsPart(1, text).toString();
    const QString raw = settingsPart(-2, text).toString();
    const QString comment = settingsPart(3, text).toString();
    if (!m_arrayMode) {
        if (!FileSectionToMass_LIKEin(m_allowed, name))
            return;
        const Value value = settingsPart(2, text);
        if (!m_callback || !m_callback(text, name, value, comment))
            sectionError();
        return;
    }
    handleArrayLine(text, name, raw, comment);
}

void SectionReader::handleArrayLine(
    const QString &text, const QString &name, const QString &raw, const QString &comment)
{
    const QString key = name.toUpper();
    // The keywords work on the value without its outer quotes.
    const QString asText = FileSectionToMass_retype(Value(raw), u'C').toString();
    // Before the first array this sets the default for arrays to come; after it, the format of the
    // current array alone.
    if (key == u"ФОРМАТ"_s) {
        if (m_anyArray)
            m_format = asText.trimmed();
        else
            m_defaultFormat = asText.trimmed();
        return;
    }
    if (key == u"МАССИВ"_s) {
        m_anyArray = true;
        // The value is "name" or "name, format". Without a comma the default format applies, while
        // a comma with nothing after it gives an empty format.
        const qsizetype comma = asText.indexOf(u',');
        const QString arrayName = (comma < 0 ? asText : asText.left(comma)).trimmed();
        const QString format = comma < 0 ? m_defaultFormat : asText.mid(comma + 1).trimmed();
        makeCurrent(arrayName, format);
        return;
    }
    // The one-line form: the first item is the array name, the rest are its elements. The М_ words
    // use no format, the МФ_ words the default one.
    const bool named = key == u"М_СПИС"_s || key == u"М_СПИСОК"_s;
    const bool namedFormatted = key == u"МФ_СПИС"_s || key == u"МФ_СПИСОК"_s;
    if (named || namedFormatted) {
        m_anyArray = true;
        QStringList items = splitItems(asText);
        if (items.isEmpty())
            return;
        const QString arrayName = items.takeFirst().trimmed();
        if (makeCurrent(arrayName, namedFormatted ? m_defaultFormat : QString())
            && !items.isEmpty())
            appendList(items);
        return;
    }
    // Without a current array this word, like СТРОКА below, is an ordinary name and goes to the
    // callback.
    if (key == u"СПИСОК"_s && !m_current.isEmpty()) {
        appendList(splitItems(asText));
        return;
    }
    if (key == u"СТРОКА"_s && !m_current.isEmpty()) {
        appendRow(splitItems(asText));
        return;
    }
    if (name.isEmpty())
        return;
    // The callback gets the current array's name as its first argument here, where plain mode
    // passes the whole line.
    if (!m_callback || !m_callback(m_current, name, settingsPart(2, text), comment))
        sectionError();
}

// Chooses the array that later lines fill. The old choice is cleared first, so after a refusal
// list lines cannot land in the previous array. Nothing is created yet; currentArray does that
// when the first elements arrive.
bool SectionReader::makeCurrent(const QString &name, const QString &format)
{
    m_current.clear();
    const QString upper = name.toUpper();
    // An array this read has made may be defined again: its count starts anew.
    if (!m_createdHere.contains(upper) && !FileSectionToMass_LIKEin(m_allowed, name, place()))
        return false;
    // The mask check accepts an empty name, so it is refused here.
    if (name.isEmpty())
        return false;
    m_current = name;
    m_format = format;
    m_count = 0;
    return true;
}

// Looks the array up by name at each call and creates it if absent. Recording the name lets a
// later МАССИВ line define it again although it now exists.
ArrayRef SectionReader::currentArray()
{
    ArrayRef a = vars().array(m_current);
    if (!a) {
        a = FwArray::create();
        vars().set(m_current, a);
        m_createdHere.insert(m_current.toUpper());
    }
    return a;
}

void SectionReader::appendList(const QStringList &items)
{
    if (items.isEmpty())
        return;
    const ArrayRef a = currentArray();
    for (const QString &item : items) {
        for (const Value &v : convertByFormat(m_format, Value(item))) {
            ++m_count;
            // The size follows the running count, which starts at 1 for a newly chosen array, so
            // new values replace old contents from the front.
            a->resize(m_count, 0);
            a->set(m_count, v);
        }
    }
    // > sorts ascending and < descending; with both, descending wins. The whole array is sorted
    // again after each list line, so earlier elements move too.
    const bool up = m_format.contains(u'>');
    const bool down = m_format.contains(u'<');
    if (up || down) {
        std::vector<Value> elements = a->elements();
        std::stable_sort(elements.begin(), elements.end(), [down](const Value &x, const Value &y) {
            return down ? lessValue(y, x) : lessValue(x, y);
        });
        for (int i = 1; i <= int(elements.size()); ++i)
            a->set(i, elements[std::size_t(i - 1)]);
    }
}

void SectionReader::appendRow(const QStringList &items)
{
    if (items.isEmpty())
        return;
    // Raised before the row is built because column 0 of a format stores this number.
    ++m_count;
    std::vector<Value> row;
    int sortColumn = 0;
    bool descending = false;
    if (m_format.isEmpty()) {
        for (const QString &item : items)
            row.push_back(convertByFormat(QString(), Value(item)).front());
    } else {
        struct Column {
            int source = 0;
            bool plus = false;
            QString letters;
        };
        std::vector<Column> columns;
        // A digit opens a column and names the item it takes; characters before the first digit
        // are ignored. With "02N>3+" the items a,5,b,c give the row 1, 5, "b,c": the row number,
        // item 2 as a number, and item 3 joined with all that follow. The > makes the second
        // column the sort key.
        for (QChar c : std::as_const(m_format)) {
            if (c.isDigit() && c.unicode() < 0x80) {
                columns.push_back(Column {c.digitValue(), false, QString()});
            } else if (columns.empty()) {
                continue;
            } else if (c == u'+') {
                columns.back().plus = true;
            } else if (c == u'>' || c == u'<') {
                // This is the position in the built row, not the item number; a later mark
                // replaces an earlier one.
                sortColumn = int(columns.size());
                descending = c == u'<';
            } else {
                columns.back().letters += c.toUpper();
            }
        }
        for (const Column &col : columns) {
            Value v;
            if (col.source == 0) {
                v = m_count;
            } else {
                // An item the line does not have counts as empty text.
                QString text = col.source <= items.size() ? items.at(col.source - 1) : QString();
                if (col.plus) {
                    for (int k = col.source; k < items.size(); ++k)
                        text += u',' + items.at(k);
                }
                v = text;
            }
            for (QChar letter : col.letters) {
                if (isConversion(letter))
                    v = FileSectionToMass_retype(v, letter);
            }
            row.push_back(v);
        }
    }
    const ArrayRef existing = vars().array(m_current);
    // Without a format the first row fixes the width and later rows adapt to it: missing items
    // become false and surplus ones are dropped. With a format the width is its number of columns.
    const int width = m_format.isEmpty()
        ? (m_count == 1 || !existing ? int(row.size()) : existing->columns())
        : int(row.size());
    // A format without digits yields no columns. The count is taken back and no array is created
    // for such a row.
    if (width <= 0) {
        fail(u"Неверное кол столбцев в массиве "_s + m_current + u" в строке "_s
            + QString::number(m_line));
        --m_count;
        return;
    }
    const ArrayRef a = currentArray();
    a->resize(m_count, width);
    for (int c = 1; c <= width; ++c)
        a->set(m_count, c, c <= int(row.size()) ? row[std::size_t(c - 1)] : Value(false));
    if (sortColumn > 0 && sortColumn <= width) {
        // All rows are sorted again after each new one. They are copied out first, since writing
        // into the array while reading it would mix rows.
        std::vector<std::vector<Value>> rows;
        for (int r = 1; r <= a->rows(); ++r)
            rows.push_back(a->row(r));
        const auto k = std::size_t(sortColumn - 1);
        std::stable_sort(rows.begin(), rows.end(), [k, descending](const auto &x, const auto &y) {
            return descending ? lessValue(y[k], x[k]) : lessValue(x[k], y[k]);
        });
        for (int r = 1; r <= int(rows.size()); ++r)
            for (int c = 1; c <= width; ++c)
                a->set(r, c, rows[std::size_t(r - 1)][std::size_t(c - 1)]);
    }
}

} // namespace

bool FileSectionToMass(const SectionSource &source, const QString &section,
    const std::optional<QString> &defaultFormat, const QString &allowed,
    const SectionCallback &callback)
{
    FW_FRAME("FileSectionToMass");
    SectionReader reader(section, defaultFormat, allowed, callback);
    return reader.read(linesOf(source));
}

bool FileSectionToMass(const QString &text, const QString &section, const SectionCallback &callback,
    const QString &allowed)
{
    return FileSectionToMass(
        SectionSource {text, nullptr}, section, std::nullopt, allowed, callback);
}

bool FileSectionToMass(QIODevice *device, const QString &section, const SectionCallback &callback,
    const QString &allowed)
{
    return FileSectionToMass(
        SectionSource {QString(), device}, section, std::nullopt, allowed, callback);
}

// Arguments are text, section, format, allowed names and routine name. A format that is not text
// leaves plain mode on. With a blank routine name or no resolver the callback stays empty, and
// lines meant for it are reported as errors.
Value FileSectionToMass(const Args &args, const RoutineResolver &resolve)
{
    const Value source = args.value(0);
    if (!source.isText()) {
        fail(u"Неверный вызов"_s);
        return false;
    }
    const std::optional<QString> format =
        args.value(2).isText() ? std::optional<QString>(args[2].toString()) : std::nullopt;
    const QString allowed = args.value(3).isText() ? args[3].toString() : QString();
    SectionCallback callback;
    if (args.value(4).isText() && !args[4].toString().trimmed().isEmpty() && resolve)
        callback = resolve(args[4].toString().trimmed());
    return FileSectionToMass(SectionSource {source.toString(), nullptr}, args.value(1).toString(),
        format, allowed, callback);
}

// Without a place this is a plain mask test. With a place it also checks the array and reports a
// refusal: under the mask "*" the array must not exist yet, under another or an empty mask it must
// already exist.
bool FileSectionToMass_LIKEin(
    const QString &allowed, const QString &name, const std::optional<QString> &place)
{
    if (name.isEmpty())
        return true;
    const bool passes = allowed.trimmed().isEmpty() || LIKEin(allowed, name);
    if (!passes || !place)
        return passes;
    const bool exists = vars().array(name) != nullptr;
    if (allowed.trimmed() == u"*"_s) {
        if (exists) {
            fail(u"Нельзя переопределить"_s + u" массив '"_s + name + u"' "_s + *place);
            return false;
        }
        return true;
    }
    if (!exists) {
        fail(u"Неверный"_s + u" массив '"_s + name + u"' "_s + *place);
        return false;
    }
    return true;
}

// Copies elements through a format and returns the index of the last one written. One source
// element can fill several target places, so the indexes drift apart: with "." two elements fill
// four. Start positions below 1 count as 1, and the target grows as needed.
int FileSectionToMass_A_to_A(const QString &format, const ArrayRef &source, int firstSource,
    const ArrayRef &target, int firstTarget)
{
    if (!source || !target)
        return 0;
    int t = std::max(1, firstTarget) - 1;
    for (int i = std::max(1, firstSource); i <= source->count(); ++i) {
        for (const Value &v : convertByFormat(format.trimmed(), source->at(i))) {
            ++t;
            if (t > target->count())
                target->resize(t, 0);
            target->set(t, v);
        }
    }
    return t;
}

// C removes outer quotes and T trims; both leave values that are not text alone. N, D and L first
// let VALTOTIP find the type of a text and ask for the wanted type only if that differs. On
// failure the original value is returned after the message.
Value FileSectionToMass_retype(const Value &value, QChar letter)
{
    const QChar c = letter.toUpper();
    if (c == u'C') {
        if (value.isText()) {
            if (const auto inner = quotedInner(value.toString()))
                return *inner;
        }
        return value;
    }
    if (c == u'T')
        return value.isText() ? Value(value.toString().trimmed()) : value;
    if (c == u'N' || c == u'D' || c == u'L') {
        const Value typed = value.isText() ? VALTOTIP(value) : value;
        const auto hasType = [c](const Value &v) {
            const QChar l = v.typeLetter().toUpper();
            // Type letter Y satisfies N as well, so such a value is not converted.
            return l == c || (c == u'N' && l == u'Y');
        };
        if (hasType(typed))
            return typed;
        const Value converted = VALTOTIP(typed, Value(QString(c)));
        if (hasType(converted))
            return converted;
        fail(u"Ошибка типа "_s + c + u" в значении "_s + textOf(value));
        return value;
    }
    return value;
}

// The number of parts depends on the separator alone, not on the value: two for a point, three for
// a colon.
int FileSectionToMass_Npart(const Value &, QChar letter)
{
    return letter == u'.' ? 2 : (letter == u':' ? 3 : 0);
}

// Parts count from 1. A part the text does not have is empty text, and a value that is not text is
// its own first part. Since callers ask for the fixed number, "1.2.3" split by a point yields 1
// and 2.
Value FileSectionToMass_Npart(const Value &value, QChar letter, int j)
{
    if (!value.isText())
        return j == 1 ? value : Value(QString());
    const QStringList parts = value.toString().split(letter);
    if (j < 1 || j > parts.size())
        return QString();
    return VALTOTIP(Value(parts.at(j - 1)));
}

} // namespace core
