/*
 * Splits settings text into names, values and remarks, builds such lines, and finds, changes or
 * deletes single settings inside a whole text. A line is first cut into raw strings by
 * parseSettingsLine; settingsPart then picks one piece and evaluates the value where one is
 * wanted, while buildSettingsLine goes the other way. SetGetStringValue chooses its job from the
 * type letters of its arguments, and vSetGetStringValue rebuilds the text line by line. Lines are
 * matched through settingsKey, object members by name without regard to case. Refusals are raised
 * with fail and the function then still returns an ordinary value, so callers cannot rely on the
 * result alone.
 */
#include "core/settingstext.h"

#include "core/arrays.h"
#include "core/commalist.h"
#include "core/defsections.h"
#include "core/error.h"
#include "core/literal.h"
#include "core/signature.h"
#include "core/strings.h"

#include <QIODevice>
#include <QMetaProperty>
#include <QObject>
#include <QVariant>

#include <cmath>

using namespace Qt::StringLiterals;

namespace core {

namespace {

// Shared by three refusals: an unknown part mode, an unknown column code, and a raw write of a
// value that is not text.
const QString kTypeError = u"Несоответствие типов"_s;

bool isBlankOrTab(QChar c) { return c == u' ' || c == u'\t'; }

// Strips blanks and TABs only, whereas QString::trimmed would also take line ends and other white
// space. A text of nothing but blanks gives empty text, because the first loop runs up to the end.
QString trimBlanks(const QString &s)
{
    qsizetype from = 0;
    qsizetype to = s.size();
    while (from < to && isBlankOrTab(s.at(from)))
        ++from;
    while (to > from && isBlankOrTab(s.at(to - 1)))
        --to;
    return s.mid(from, to - from);
}

QString withoutBlanks(QString s)
{
    s.remove(u' ');
    s.remove(u'\t');
    return s;
}

QString tabsToBlanks(QString s)
{
    s.replace(u'\t', u' ');
    return s;
}

// Drops one "*" at the end and the blanks before it: "Path *" gives "Path", while "A**" keeps its
// first star and gives "A*".
QString unmarked(const QString &name)
{
    if (!name.endsWith(u'*'))
        return name;
    QString s = name.left(name.size() - 1);
    while (!s.isEmpty() && isBlankOrTab(s.back()))
        s.chop(1);
    return s;
}

// Modes times ten, so that 1.1 compares exactly.
int modeCode(double mode, bool &ok)
{
    // The product can carry a tiny binary error, so it is rounded and accepted within 1e-9. 1.1
    // gives code 11; 1.25 gives 12.5, which is no code, and ok becomes false.
    const double tenfold = mode * 10.0;
    const double r = std::round(tenfold);
    ok = std::fabs(tenfold - r) < 1e-9;
    return int(r);
}

// A number as a name: digits, or five decimals less the trailing zeros.
QString numberName(double d)
{
    // The bound keeps the conversion to qint64 exact and in range.
    if (d == std::trunc(d) && std::fabs(d) < 1e15)
        return QString::number(qint64(d));
    // 2.5 first becomes "2.50000" and then "2.5". Removing zeros stops at the point, so the zeros
    // of a large whole number stay.
    QString s = QString::number(d, 'f', 5);
    while (s.endsWith(u'0'))
        s.chop(1);
    if (s.endsWith(u'.'))
        s.chop(1);
    return s;
}

// Members of plain and Qt objects, names ignoring case.
QString qtPropertyName(const QObject *o, const QString &name)
{
    // Declared properties are searched before dynamic ones. The stored spelling is returned
    // because Qt's own property calls respect case; empty text means there is no such property.
    const QMetaObject *mo = o->metaObject();
    for (int i = 0; i < mo->propertyCount(); ++i) {
        const QString n = QString::fromLatin1(mo->property(i).name());
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return n;
    }
    const QList<QByteArray> dynamic = o->dynamicPropertyNames();
    for (const QByteArray &b : dynamic) {
        const QString n = QString::fromUtf8(b);
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return n;
    }
    return {};
}

QVariant toVariant(const Value &v)
{
    switch (v.kind()) {
    case Value::Kind::Logical:
        return v.toBool();
    case Value::Kind::Number:
    case Value::Kind::Currency:
        return v.toDouble();
    case Value::Kind::Text:
        return v.toString();
    case Value::Kind::Date:
        return v.toDate();
    case Value::Kind::DateTime:
        return v.toDateTime();
    case Value::Kind::Blob:
        return v.toBytes();
    default:
        // Kinds without a Qt type above travel as a wrapped Value, which fromVariant recognises by
        // its meta type and takes out unchanged.
        return QVariant::fromValue(v);
    }
}

// The type of the flag is not checked, so the comment text in the fifth argument of
// vSetGetStringValue switches writing on as well.
bool flagGiven(const Args &args, int i)
{
    return args.has(i) && !args[i].isNull() && !args[i].isEmpty();
}

QString joinLines(const QStringList &lines, const QString &separator)
{
    // While what is built holds only blanks, the next line is added without a
    // separator: empty lines at the head vanish.
    QString out;
    for (const QString &line : lines) {
        // An empty text passes this test too, so no separator precedes the first line. The lines
        // "", "A", "B" give A, separator, B. A TAB counts as content here.
        if (std::all_of(out.cbegin(), out.cend(), [](QChar c) { return c == u' '; }))
            out += line;
        else
            out += separator + line;
    }
    return out;
}

} // namespace

Value fromVariant(const QVariant &v)
{
    if (!v.isValid())
        return Value();
    // Must come before the switch: a wrapped Value has no built-in type id and would otherwise end
    // up as text.
    if (v.metaType() == QMetaType::fromType<Value>())
        return v.value<Value>();
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        // Integers of each width become double, which is exact up to 2 to the power of 53.
        return v.toDouble();
    case QMetaType::QString:
        return v.toString();
    case QMetaType::QDate:
        return v.toDate();
    case QMetaType::QDateTime:
        return v.toDateTime();
    case QMetaType::QByteArray:
        return Value(Blob {v.toByteArray()});
    default:
        break;
    }
    // Tried after the plain types; whatever is no object either falls back to Qt's text
    // conversion.
    if (v.canConvert<QObject *>())
        return Value(v.value<QObject *>());
    return v.toString();
}

bool hasMember(const Value &object, const QString &name)
{
    if (const PlainRef p = object.toPlain())
        return p->has(name);
    if (const QObject *q = object.toQObject())
        return !qtPropertyName(q, name).isEmpty();
    return false;
}

Value memberOf(const Value &object, const QString &name)
{
    if (const PlainRef p = object.toPlain())
        return p->get(name);
    // For an unknown name the lookup gives empty text, property() then gives an invalid variant,
    // and fromVariant turns that into a default Value.
    if (const QObject *q = object.toQObject())
        return fromVariant(q->property(qtPropertyName(q, name).toUtf8().constData()));
    return Value();
}

void setMember(const Value &object, const QString &name, const Value &v)
{
    if (const PlainRef p = object.toPlain()) {
        p->set(name, v);
        return;
    }
    // The stored spelling is needed here: setProperty with a different case would add a dynamic
    // property and leave the declared one as it was.
    if (QObject *q = object.toQObject())
        q->setProperty(qtPropertyName(q, name).toUtf8().constData(), toVariant(v));
}

QString objectName(const Value &object)
{
    if (const QObject *q = object.toQObject())
        return q->objectName();
    const Value n = memberOf(object, u"Name"_s);
    // A Name that is not text is treated as no name.
    return n.isText() ? n.toString() : QString();
}

SettingsLine parseSettingsLine(const QString &line)
{
    SettingsLine out;
    const QString text = trimBlanks(line);
    // The cut pays no heed to quotes, so "&&" inside a quoted literal would split it.
    // settingsValueFits keeps such texts from being written.
    const qsizetype amp = text.indexOf(u"&&"_s);
    out.proper = trimBlanks(amp < 0 ? text : text.left(amp));
    out.comment = amp < 0 ? QString() : trimBlanks(text.mid(amp + 2));
    // Only the part before the remark is searched: "A && b=c" has the name "A", the value ".T."
    // and the comment "b=c". Later "=" signs belong to the value.
    const qsizetype eq = out.proper.indexOf(u'=');
    if (eq >= 0) {
        out.name = trimBlanks(out.proper.left(eq));
        out.valueText = trimBlanks(out.proper.mid(eq + 1));
    } else {
        out.name = out.proper;
        out.valueText = out.proper.isEmpty() ? u".F."_s : u".T."_s;
    }
    return out;
}

QString settingsKey(const QString &name) { return withoutBlanks(name).toUpper(); }

bool isSettingsComment(const QString &line)
{
    const QString t = trimBlanks(line);
    return t.startsWith(u"&&"_s) || t.startsWith(u';') || t.startsWith(u'*');
}

bool settingsSection(const QString &line, QString *section)
{
    const QString name = withoutBlanks(parseSettingsLine(line).name);
    // The test runs on the name part with its blanks removed, so "[ My Part ] && x" gives "MyPart"
    // in its own case. "[]" passes as well and gives the empty name.
    if (name.size() < 2 || !name.startsWith(u'[') || !name.endsWith(u']'))
        return false;
    if (section)
        *section = name.mid(1, name.size() - 2);
    return true;
}

QStringList settingsLines(const QString &text, bool withFormFeed)
{
    QStringList out;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n' || (withFormFeed && c == QChar(12))) {
            out.append(current);
            current.clear();
            // CR+LF counts as one line end; without this step each such pair would add an empty
            // line.
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
        } else {
            current += c;
        }
    }
    // The rest is added even when empty, so empty text gives one empty line, and a text that ends
    // in a line break gives an empty last line.
    out.append(current);
    return out;
}

QString settingsAmpersandError() { return u"Значение настройки не может содержать \"&&\""_s; }

bool settingsValueFits(const Value &value)
{
    return !(value.isText() && value.toString().contains(u"&&"_s));
}

// For the line "Main Path* = 5 && note", mode 1 gives "MainPath*", 1.1 "Main Path*", -1
// "MainPath", -1.1 "Main Path", -2 the text "5" and 3 "note". Mode 2 evaluates the value text, and
// mode 0 gives the line without its remark.
Value settingsPart(double mode, const QString &line)
{
    bool whole = false;
    const int code = modeCode(mode, whole);
    const SettingsLine p = parseSettingsLine(line);
    if (whole) {
        switch (code) {
        case 0:
            return p.proper;
        case 10:
            return withoutBlanks(p.name);
        case 11:
            return tabsToBlanks(p.name);
        case -10:
            return withoutBlanks(unmarked(p.name));
        case -11:
            return tabsToBlanks(unmarked(p.name));
        case 20:
            // TABs are turned into blanks before the evaluation, which affects TABs inside a
            // quoted text too.
            return VALTOTIP(Value(tabsToBlanks(p.valueText)));
        case -20:
            return tabsToBlanks(p.valueText);
        case 30:
            return p.comment;
        default:
            break;
        }
    }
    fail(kTypeError);
    return false;
}

QString buildSettingsLine(const QString &name, const Value &value, const QString &comment)
{
    if (!settingsValueFits(value)) {
        fail(settingsAmpersandError());
        return {};
    }
    QString line = name.trimmed();
    // True is written as the bare name, which parseSettingsLine reads back as ".T."; false is
    // written out. Name "Log", true and comment "x" give "Log  && x".
    if (!(value.isLogical() && value.toBool()))
        line += u" = "_s + (value.isText() ? VALTOTIPsOneLine(value.toString()) : toLiteral(value));
    if (!comment.trimmed().isEmpty())
        line += u"  && "_s + comment.trimmed();
    return line;
}

bool applySettingsLine(const QString &line, const Value &object, const QString &names)
{
    // Mode 1 removes inner blanks, so a line "Back Color = 5" reaches the member BackColor.
    const QString name = settingsPart(1, line).toString();
    if (name.isEmpty() || !hasMember(object, name))
        return false;
    // A blank list of names lets every line through.
    if (!names.trimmed().isEmpty() && !LIKEin(names, name))
        return false;
    const Value value = settingsPart(2, line);
    const Value member = memberOf(object, name);
    // When the member is itself an object, the value goes into its Value. An object with a Name
    // but no Value is left alone and gives false; an object with neither is replaced by the value.
    if (member.isObject()) {
        if (hasMember(member, u"Value"_s)) {
            setMember(member, u"Value"_s, value);
            return true;
        }
        if (hasMember(member, u"Name"_s))
            return false;
    }
    setMember(object, name, value);
    return true;
}

// Works through the source line by line: joins continued lines, takes them apart with
// settingsPart, fills in defaults and appends a row. The result is either the number of rows
// loaded or a comma list of marked rows, depending on the fifth argument.
Value loadSettingsArray(const Args &args, const NameExpression &evaluate)
{
    const Value sourceArg = args.value(0);
    const ArrayRef source = arrayOf(sourceArg);
    const ArrayRef target = arrayOf(args.value(1));
    if (!target) {
        fail(u"Массив не задан"_s);
        return false;
    }
    const Value columns = args.value(2);
    const QString defaultExpr = args.value(3).isText() ? args.value(3).toString() : QString();
    const bool withDefault = !defaultExpr.trimmed().isEmpty();
    // Gives false only when there is no evaluator, and then leaves out untouched; the error is
    // raised at each such call.
    const auto run = [&](const QString &expression, const QString &name, Value &out) {
        if (!evaluate) {
            fail(u"Выражение не может быть вычислено: "_s + expression);
            return false;
        }
        out = evaluate(expression, name);
        return true;
    };

    int code = 0; // 0: name and value
    if (columns.isNumeric()) {
        bool whole = false;
        // The tens of the code are the number of columns. 1 gives the name, 2 adds the value, 3
        // the comment, 4.1 the name with its inner blanks, 5.2 the unevaluated value text. Other
        // numbers, such as 4, are refused before the target is touched.
        code = modeCode(columns.toDouble(), whole);
        if (!whole || (code != 10 && code != 20 && code != 30 && code != 41 && code != 52)) {
            fail(kTypeError);
            return false;
        }
    }
    // Text in place of a number is an expression whose result replaces the name; the rows then
    // keep the two columns name and value.
    const QString columnsExpr = columns.isText() ? columns.toString() : QString();

    int count = 0;
    QStringList noted;
    QString pending;
    // The elements are copied out before a row is appended, so the loop is not disturbed when
    // source and target are the same array. Without a source there is nothing to load.
    const std::vector<Value> elements = source ? source->elements() : std::vector<Value> {};
    for (const Value &element : elements) {
        const QString text = element.isText() ? element.toString() : toLiteral(element);
        // A blank or comment line also ends a continuation and drops what was collected.
        if (trimBlanks(text).isEmpty() || isSettingsComment(text)) {
            pending.clear();
            continue;
        }
        const QString proper = parseSettingsLine(text).proper;
        // A ";" before the remark continues the line: "A = 1 +;" followed by "  2" is read as "A =
        // 1 +2". The remark of the continued part is lost, that of the last part stays.
        if (proper.size() > 1 && proper.endsWith(u';')) {
            pending += proper.left(proper.size() - 1);
            continue;
        }
        QString left = text;
        while (!left.isEmpty() && isBlankOrTab(left.front()))
            left.remove(0, 1);
        const QString line = pending + left;
        pending.clear();

        const QString marked = settingsPart(1, line).toString();
        if (marked.isEmpty())
            continue;
        // The marker has a meaning only with a default expression; otherwise the star stays part
        // of the name.
        const bool hasMarker = withDefault && marked.endsWith(u'*');
        QString name = withDefault ? settingsPart(-1, line).toString() : marked;
        Value value = settingsPart(2, line);
        const QString raw = settingsPart(-2, line).toString();
        const QString comment = settingsPart(3, line).toString();
        const QString spaced = settingsPart(1.1, line).toString();

        // A value that reads as the text "*" asks for the default of this name. When the
        // expression gives nothing, the line is skipped and not counted. Lines with a marked name
        // keep their "*".
        if (withDefault && !hasMarker && value.isText() && value.toString() == u"*"_s) {
            Value got;
            if (!run(defaultExpr, name, got) || got.isEmpty() || got.isNull())
                continue;
            value = got;
        }
        ++count;
        if (!columnsExpr.trimmed().isEmpty()) {
            Value got;
            if (!run(columnsExpr, name, got))
                continue;
            name = got.isText() ? got.toString() : toLiteral(got);
        }
        std::vector<Value> row;
        switch (code) {
        case 10:
            row = {name};
            break;
        case 30:
            row = {name, value, comment};
            break;
        case 41:
            row = {name, value, comment, spaced};
            break;
        case 52:
            row = {name, value, comment, spaced, raw};
            break;
        default:
            row = {name, value};
            break;
        }
        // The returned number is kept for marked names and later serves as the row number to mark.
        const int appended = aADDMASS(target, row);
        if (hasMarker)
            noted.append(QString::number(appended));
    }

    const Value marks = args.value(4);
    // Row numbers handed in from an earlier load come first: "5" with new marked rows 7 and 9
    // gives "5,7,9".
    QString rowList =
        marks.isText() && !marks.toString().trimmed().isEmpty() ? marks.toString() : QString();
    for (const QString &n : std::as_const(noted))
        rowList = SRAZDS(rowList, u","_s, n);

    const bool sourceEmptyText = sourceArg.isText() && sourceArg.toString().isEmpty();
    // Marks the rows at once when the fifth argument is missing or true, or when it is a list and
    // the source is empty text. Otherwise the list is returned, so a caller can load several
    // sources, pass the list along and mark all rows in a last call.
    if (!args.has(4) || (marks.isLogical() && marks.toBool())
        || (marks.isText() && sourceEmptyText)) {
        const QStringList numbers = rowList.split(u',', Qt::SkipEmptyParts);
        FwArray &t = *target;
        for (const QString &n : numbers) {
            // Text that is no number gives 0, which the range test then rejects.
            const int r = n.trimmed().toInt();
            if (r >= 1 && r <= fwCount(t)) {
                Value &cell = t.isTwoDimensional() ? t.at(r, 1) : t.at(r);
                // The first column gets a leading ";", so "Path" becomes ";Path", which
                // isSettingsComment would take for a comment.
                cell = u';' + (cell.isText() ? cell.toString() : toLiteral(cell));
            }
            --count;
        }
        return count;
    }
    return rowList;
}

Value SetGetStringValue(const Args &args, const NameExpression &evaluate)
{
    FW_FRAME("SetGetStringValue");
    const QString sig = signatureOf(args);
    const auto arrayOrText = [](QChar c) { return c == u'A' || c.toUpper() == u'C'; };
    // Must be tested first: a load call with the letters "CCNC" would also fit the build form
    // further down.
    if (args.size() >= 4 && arrayOrText(sig.at(0)) && arrayOrText(sig.at(1)))
        return loadSettingsArray(args, evaluate);
    if (sigPrefix(sig, u"NC"_s))
        return settingsPart(args[0].toDouble(), args[1].toString());
    // The letter O is excluded so that text plus object reaches the apply form below.
    if (args.size() >= 2 && sigPrefix(sig, u"C"_s) && sig.at(1) != u'O') {
        const QString comment = args.value(2).isText() ? args.value(2).toString() : QString();
        const QString line = buildSettingsLine(args[0].toString(), args[1], comment);
        // Empty text alone is no sign of failure, since an empty name with the value true also
        // builds an empty line. The value is therefore tested again.
        if (line.isEmpty() && !settingsValueFits(args[1]))
            return false;
        return line;
    }
    if (sigPrefix(sig, u"CO"_s)) {
        const QString names = args.value(2).isText() ? args.value(2).toString() : QString();
        return applySettingsLine(args[0].toString(), args[1], names);
    }
    fail(u"Неверный вызов: "_s + sig);
    return false;
}

// Copies the lines one by one into out, counting those whose key matches. A read returns from
// inside the loop at the wanted match; a write replaces or leaves out the match on the way, and
// adds the new line after the loop if none was replaced.
Value vSetGetStringValue(const Args &args)
{
    FW_FRAME("vSetGetStringValue");
    // Line separator or occurrence number.
    QString separator = u"\r\n"_s;
    bool ownSeparator = false;
    double nArg = 1;
    // One argument serves two purposes, so with a separator of its own a call works on the first
    // occurrence.
    if (args.has(2)) {
        if (args[2].isText()) {
            separator = args[2].toString();
            ownSeparator = true;
        } else if (args[2].isNumeric()) {
            nArg = args[2].toDouble();
        }
    }
    // A fraction asks for the value text as written: reading skips the evaluation, writing skips
    // the quoting.
    const bool rawValue = nArg != std::trunc(nArg);
    const int n = wholeNumberInt(nArg); // saturated: any number is an occurrence

    // The lines.
    QStringList lines;
    const Value textArg = args.value(0);
    if (const ArrayRef a = textArg.toArray()) {
        for (int r = 1; r <= a->rows(); ++r) {
            const Value &v = a->isTwoDimensional() ? a->at(r, 1) : a->at(r);
            lines.append(v.isText() ? v.toString() : toLiteral(v));
        }
    } else {
        const QString text = textArg.toString();
        // Without a separator given, each kind of line end is cut here and CR+LF is put back when
        // joining, so mixed line ends come out uniform.
        lines = ownSeparator ? text.split(separator) : settingsLines(text, true);
    }

    // Name and section.
    QString name;
    QString section;
    bool hasSection = false;
    const Value nameArg = args.value(1);
    if (nameArg.isNumeric()) {
        name = numberName(nameArg.toDouble());
    } else {
        const QString full = nameArg.toString();
        qsizetype br = -1;
        for (qsizetype i = 0; i < full.size() && br < 0; ++i) {
            if (full.at(i) == u'\r' || full.at(i) == u'\n')
                br = i;
        }
        // "Path" alone searches the whole text. "Path", CR+LF, "Main" searches the section [Main],
        // and "Path" followed by just a line break searches the top part before the first section
        // line.
        if (br < 0) {
            name = full;
        } else {
            name = full.left(br);
            hasSection = true;
            qsizetype from = br + 1;
            if (full.at(br) == u'\r' && from < full.size() && full.at(from) == u'\n')
                ++from;
            // Only the first line after the break is the section name; further lines are ignored.
            section = settingsLines(full.mid(from)).value(0);
        }
    }
    const QString keyName = settingsKey(name);
    const QString keySection = settingsKey(section);

    const bool write = flagGiven(args, 4);
    const Value value = args.value(3);
    // Deleting needs the sixth argument and an empty value together; with a value the line is
    // written as usual.
    const bool remove = write && flagGiven(args, 5) && value.isEmpty();
    const QString comment = write && args[4].isText() ? args[4].toString() : QString();

    QString newLine;
    if (write && !remove && n != 0) {
        // Values are checked before the loop. A refusal returns the old lines joined instead of
        // false, so a caller that stores the result keeps its settings.
        if (!settingsValueFits(value)) {
            fail(settingsAmpersandError());
            return joinLines(lines, separator);
        }
        if (rawValue) {
            if (!value.isText()) {
                fail(kTypeError);
                return joinLines(lines, separator);
            }
            // The text goes in as it is, without quotes, so it has to be a valid literal already.
            newLine = name.trimmed() + u" = "_s + value.toString();
            if (!comment.isEmpty())
                newLine += u"  && "_s + comment.trimmed();
        } else {
            newLine = buildSettingsLine(name, value, comment);
        }
    }

    QStringList out;
    // The top part has no section line to open it, so a search there starts inside and counts as
    // seen.
    bool inside = !hasSection || keySection.isEmpty();
    bool sectionSeen = hasSection && keySection.isEmpty();
    // Blank lines do not move this index, so a new setting is inserted before the empty lines that
    // close a section.
    int lastOfSection = -1; // in out
    int matches = 0;
    bool replaced = false;
    for (const QString &line : std::as_const(lines)) {
        const bool blank = trimBlanks(line).isEmpty();
        if (blank || isSettingsComment(line)) {
            out.append(line);
            if (!blank && hasSection && inside)
                lastOfSection = int(out.size()) - 1;
            continue;
        }
        const QString lineKey = settingsKey(parseSettingsLine(line).name);
        if (lineKey.isEmpty()) {
            out.append(line);
            if (hasSection && inside)
                lastOfSection = int(out.size()) - 1;
            continue;
        }
        if (hasSection) {
            QString sec;
            if (settingsSection(line, &sec)) {
                // A section that occurs twice is searched in both places, and the count of matches
                // runs on across them.
                inside = settingsKey(sec) == keySection;
                sectionSeen = sectionSeen || inside;
                out.append(line);
                if (inside)
                    lastOfSection = int(out.size()) - 1;
                continue;
            }
            if (!inside) {
                out.append(line);
                continue;
            }
        }
        if (lineKey == keyName) {
            ++matches;
            if (!write) {
                // With n of 0 nothing is returned here, so the loop goes on to the end and counts
                // all matches.
                if (n != 0 && matches == n)
                    return rawValue ? settingsPart(-2, line) : settingsPart(2, line);
            } else if (n == 0 || (matches == n && remove)) {
                // Occurrence 0 in a write drops each matching line, even without the delete flag;
                // a numbered delete drops just that one.
                replaced = replaced || n != 0;
                continue; // left out
            } else if (matches == n) {
                out.append(newLine);
                replaced = true;
                if (hasSection)
                    lastOfSection = int(out.size()) - 1;
                continue;
            }
        }
        out.append(line);
        if (hasSection && inside)
            lastOfSection = int(out.size()) - 1;
    }

    if (!write) {
        if (n == 0)
            return matches;
        return args.has(3) ? args[3] : Value();
    }
    // An occurrence number above the matches found also ends here and adds a line: asking for the
    // third "A" where one exists writes a second.
    if (!replaced && !remove && n != 0) {
        if (!hasSection) {
            out.append(newLine);
        } else if (sectionSeen && lastOfSection >= 0) {
            // The section line itself has set the index, so a section without settings gets the
            // new line right below it.
            out.insert(lastOfSection + 1, newLine);
        } else if (keySection.isEmpty()) {
            if (joinLines(out, separator).isEmpty()) {
                out = QStringList {newLine};
            } else {
                // The top part is empty, so the setting goes to the very start, with an empty line
                // to part it from what follows.
                out.prepend(QString());
                out.prepend(newLine);
            }
        } else {
            if (!joinLines(out, separator).isEmpty()) {
                out.append(QString());
            }
            // The name is written in the caller's spelling, as the key would be upper case without
            // blanks.
            out.append(u'[' + section + u']');
            out.append(newLine);
        }
    }
    return joinLines(out, separator);
}

Value FileNoSectionGet(const QString &text, const QString &name, const Value &fallback)
{
    FW_FRAME("FileNoSectionGet");
    const QString wanted = settingsKey(name);
    Value result = fallback;
    FileSectionToMass(text, QString(),
        [&](const QString &, const QString &lineName, const Value &v, const QString &) {
            // Both names go through settingsKey, so "my path" finds "MyPath".
            if (settingsKey(lineName) == wanted)
                result = v;
            return true;
        });
    return result;
}

Value FileNoSectionGet(QIODevice *device, const QString &name, const Value &fallback)
{
    FW_FRAME("FileNoSectionGet");
    const QString wanted = settingsKey(name);
    Value result = fallback;
    FileSectionToMass(device, QString(),
        [&](const QString &, const QString &lineName, const Value &v, const QString &) {
            if (settingsKey(lineName) == wanted)
                result = v;
            return true;
        });
    return result;
}

Value FileNoSectionGet(const Args &args)
{
    // A default that is given is passed on as it stands; false is used only when there is none.
    const Value fallback = args.has(2) ? args[2] : Value(false);
    return FileNoSectionGet(args.value(0).toString(), args.value(1).toString(), fallback);
}

} // namespace core
