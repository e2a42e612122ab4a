/*
 * Moves values between property objects and table records for the program's own language: copies
 * and compares objects, fills a record from names and values or reads it into an object, and
 * evaluates an expression on a row found by its key. The entry points take one untyped argument
 * list and tell the form of the call from the number and kinds of its arguments; a wrong call is
 * reported through core::fail and gives an empty or false result. The table side works in the
 * current session, and where a function selects another area it selects the former one again at
 * the end.
 */
#include "engine/transfer.h"

#include "engine/cursor.h"
#include "engine/navigation.h"
#include "engine/session.h"
#include "engine/sessioninternal.h"

#include "core/array.h"
#include "core/commalist.h"
#include "core/error.h"
#include "core/signature.h"

using namespace Qt::StringLiterals;

namespace engine {

namespace {

QString noBlanks(QString s)
{
    s.remove(u' ');
    return s;
}

// A filter of names written as "include;exclude", with blanks ignored. An empty include takes
// every name, and a name that matches the exclude part is left out even when the include part
// takes it.
struct Mask {
    QString include;
    QString exclude;

    explicit Mask(const QString &text)
    {
        const QString m = noBlanks(text);
        // "A*,B*;AB*" gives include "A*,B*" and exclude "AB*"; without a semicolon the whole text
        // is the include part.
        const int semi = m.indexOf(u';');
        include = semi < 0 ? m : m.left(semi);
        exclude = semi < 0 ? QString() : m.mid(semi + 1);
    }
    bool takes(const QString &name) const
    {
        return (include.isEmpty() || core::LIKEin(include, name))
            && (exclude.isEmpty() || !core::LIKEin(exclude, name));
    }
};

// Gives an array value a new FwArray of its own, so that adding to or replacing elements in the
// copy leaves the source's array alone. Other values, objects among them, are passed on as they
// are.
core::Value copyOf(const core::Value &v)
{
    if (v.isArray() && v.toArray())
        return core::Value(std::make_shared<core::FwArray>(*v.toArray()));
    return v;
}

// Values of different kinds are never equal, even when they would convert to each other. Texts are
// compared without outer blanks and without case, so " abc" equals "ABC".
bool sameValue(const core::Value &a, const core::Value &b)
{
    if (a.isNull() && b.isNull())
        return true;
    if (a.kind() != b.kind())
        return false;
    if (a.isText())
        return a.toString().trimmed().toUpper() == b.toString().trimmed().toUpper();
    return a == b;
}

// Empty names are dropped, so "A, ,B" gives two names, and positions count only the names that
// remain.
std::vector<QString> splitNames(const QString &names)
{
    std::vector<QString> out;
    for (const QString &n : names.split(u','))
        if (!n.trimmed().isEmpty())
            out.push_back(n.trimmed());
    return out;
}

} // namespace

// Copies the properties that pass the mask. With a second object they go into it and the result is
// the number set; otherwise they go into a new object, which is the result.
core::Value oCOPY(const core::Args &a)
{
    FW_FRAME("oCOPY");
    const QString sig = core::signatureOf(a);
    static const QStringList forms {u"O"_s, u"OC"_s, u"OCC"_s, u"OO"_s, u"OOC"_s, u"OON"_s,
        u"OOCN"_s, u"OONC"_s, u"OOCC"_s, u"OOCCN"_s};
    // The signature must match one of the forms whole; an unknown one is refused below, before
    // anything is copied.
    bool known = false;
    for (const QString &f : forms)
        known = known || core::sigWhole(sig, f);
    const core::PlainRef src = a.value(0).toPlain();
    const bool intoNew = !core::sigPrefix(sig, u"OO"_s);
    const core::PlainRef dst = intoNew ? core::FwObject::create() : a.value(1).toPlain();
    if (!known || !src || !dst) {
        core::fail(u"Неверный вызов"_s);
        return {};
    }
    // The texts and the flag in the order the form gives them.
    QStringList texts;
    double add = 0;
    // Starts after the one or two objects. Texts and the number are gathered apart, so "OOCN" and
    // "OONC" mean the same; the first text is the mask, the second the renaming.
    for (int i = intoNew ? 1 : 2; i < a.size(); ++i) {
        if (a[i].isText())
            texts << a[i].toString();
        else
            add = a[i].toDouble();
    }
    const Mask mask(texts.value(0));
    QString prefix;
    QString newPrefix;
    const bool renaming = texts.size() >= 2;
    if (renaming) {
        const QString inc = mask.include;
        const QString ren = noBlanks(texts.value(1));
        auto oneWild = [](const QString &s) {
            return !s.isEmpty() && !s.contains(u',') && (s.endsWith(u'*') || s.endsWith(u'?'));
        };
        // Only the include part is checked, so an exclude list may accompany a renaming. Each side
        // must be a single pattern ending in a wildcard, since the rest of it serves as a plain
        // prefix.
        if (!oneWild(inc) || !oneWild(ren)) {
            core::fail(u"Неверное переименование "_s + inc + u"-->"_s + ren);
            return {};
        }
        // "OLD_*" with "NEW_*" gives the prefixes "OLD_" and "NEW_", so OLD_SUM is stored as
        // NEW_SUM.
        prefix = inc.chopped(1);
        newPrefix = ren.chopped(1);
    }
    int count = 0;
    for (int i = 0; i < src->count(); ++i) {
        const QString name = src->nameAt(i).toUpper();
        if (!mask.takes(name))
            continue;
        QString target = name;
        if (renaming && !prefix.isEmpty() && name.startsWith(prefix, Qt::CaseInsensitive))
            target = newPrefix.toUpper() + name.mid(prefix.size());
        const core::Value &v = src->valueAt(i);
        // An existing target receives only properties it already has, under the new name, unless
        // the flag is non-zero. Copying A and B into an object that has only A returns 1, or 2
        // with the flag.
        if (intoNew || dst->has(target) || add != 0) {
            dst->set(target, copyOf(v));
            ++count;
        }
    }
    if (intoNew)
        return core::Value(dst);
    return core::Value(count);
}

// Returns names joined by commas. With one object they are its properties that are neither null
// nor empty; with two, the properties of the first whose value differs in the second.
core::Value oCOMP(const core::Args &a)
{
    FW_FRAME("oCOMP");
    const core::PlainRef first = a.value(0).toPlain();
    if (!first || a.size() > 3) {
        core::fail(u"Неверный вызов"_s);
        return {};
    }
    core::PlainRef second;
    QString maskText;
    bool listMissing = false;
    if (a.size() >= 2) {
        if (a[1].isObject())
            second = a[1].toPlain();
        else if (a[1].isText() && a.size() == 2)
            maskText = a[1].toString();
        else {
            core::fail(u"Неверный вызов"_s);
            return {};
        }
    }
    // The third argument is either a mask or the number 0 or 1; 1 also lists properties that the
    // second object lacks.
    if (a.size() == 3) {
        if (!second) {
            core::fail(u"Неверный вызов"_s);
            return {};
        }
        if (a[2].isText())
            maskText = a[2].toString();
        else if (a[2].isNumeric() && (a[2].toDouble() == 0 || a[2].toDouble() == 1))
            listMissing = a[2].toDouble() == 1;
        else {
            core::fail(u"Неверный вызов"_s);
            return {};
        }
    }
    // An object that yields no plain object must stop here, or the call would pass for the form
    // with one object.
    if (a.size() >= 2 && a[1].isObject() && !second) {
        core::fail(u"Неверный вызов"_s);
        return {};
    }
    const Mask mask(maskText);
    QStringList out;
    // Only the first object is walked, so a property that exists in the second alone is never
    // listed; the order of the two matters.
    for (int i = 0; i < first->count(); ++i) {
        const QString name = first->nameAt(i).toUpper();
        if (!mask.takes(name))
            continue;
        const core::Value &v = first->valueAt(i);
        if (!second) {
            if (!v.isNull() && !v.isEmpty())
                out << name;
        } else if (second->has(name)) {
            if (!sameValue(v, second->get(name)))
                out << name;
        } else if (listMissing) {
            out << name;
        }
    }
    return core::Value(out.join(u','));
}

// With a third argument it writes the values into the object or the table's record; without one it
// reads the record into a new object.
core::Value oSetValues(const core::Args &a)
{
    FW_FRAME("oSetValues");
    const core::Value target = a.value(0);
    const QString names = a.value(1).toString();
    const bool toTable = target.isText() || target.isNumeric();
    const bool hasValues = a.size() > 2;

    Session &s = currentSession();
    const int before = s.selected();
    // The destructor selects the former area on every way out, the early returns included.
    struct Reselect {
        Session &s;
        int area;
        ~Reselect() { s.select(area); }
    } reselect {s, before};

    Cursor *c = nullptr;
    if (toTable) {
        c = cursorOf(target);
        if (!c)
            return {};
        s.select(s.areaOf(c));
    }

    if (hasValues) {
        core::PlainRef obj;
        std::vector<QString> used;
        if (a[2].isObject()) {
            obj = a[2].toPlain();
            if (!obj) {
                core::fail(u"Неверный вызов"_s);
                return {};
            }
        } else {
            // A plain target object is filled in place and returned. For a table, a new object
            // pairs the names with the values before they are written.
            obj =
                target.isObject() && target.toPlain() ? target.toPlain() : core::FwObject::create();
            std::vector<core::Value> values;
            // One array supplies all the values; otherwise each remaining argument is one value.
            if (a[2].isArray() && a[2].toArray())
                values = a[2].toArray()->elements();
            else
                for (int i = 2; i < a.size(); ++i)
                    values.push_back(a[i]);
            const auto list = splitNames(names);
            // The shorter list ends the pairing: names "A,B,C" with two values set only A and B,
            // and only these reach the table.
            for (std::size_t i = 0; i < list.size() && i < values.size(); ++i) {
                obj->set(list[i], values[i]);
                used.push_back(list[i]);
            }
        }
        if (c) {
            std::vector<QString> fields;
            if (!a[2].isObject())
                fields = used;
            else if (names.trimmed().isEmpty() || names.trimmed() == u"*"_s)
                for (const Field &f : c->table().fields())
                    fields.push_back(f.name);
            else
                fields = splitNames(names);
            // Names that the table or the object lacks are passed over without a message, so an
            // object may carry more properties than the table has fields.
            for (const QString &f : fields)
                if (c->fieldIndex(f) >= 0 && obj->has(f))
                    c->setValue(f, obj->get(f));
        }
        return core::Value(obj);
    }

    if (!c)
        return target.isObject() ? target : core::Value();
    QString list = names.trimmed();
    // A leading 0 asks for the fields' empty values whatever the record holds; a leading 1 asks
    // for them only when there is no record. The first digit decides and all leading 0s and 1s are
    // stripped: "0NAME,SUM" gives empty NAME and SUM.
    const bool blank = list.startsWith(u'0');
    const bool orEmpty = list.startsWith(u'1');
    if (blank || orEmpty)
        while (!list.isEmpty() && (list[0] == u'0' || list[0] == u'1'))
            list.remove(0, 1);
    std::vector<int> fields;
    if (list.trimmed().isEmpty() || list.trimmed() == u"*"_s) {
        for (int i = 0; i < c->fieldCount(); ++i)
            fields.push_back(i);
    } else {
        for (const QString &n : splitNames(list)) {
            const int i = c->fieldIndex(n);
            if (i < 0) {
                // An unknown name is reported, yet the remaining fields are still read.
                core::fail(u"Неверное имя поля "_s + n);
                continue;
            }
            fields.push_back(i);
        }
    }
    const bool noRow = c->eof() || c->bof();
    // Without a digit in front, a cursor that stands on no record gives an empty result and not an
    // object.
    if (noRow && !blank && !orEmpty)
        return {};
    auto obj = core::FwObject::create();
    for (int i : fields) {
        const Field &f = c->table().field(i);
        obj->set(f.name, blank || noRow ? f.emptyValue() : c->value(i));
    }
    return core::Value(obj);
}

// Takes pairs of a name list and a value and sets those fields through the cursor. The result is
// true even when there is no cursor or a name is unknown.
core::Value ToAppendBlank(const core::Args &a)
{
    FW_FRAME("ToAppendBlank");
    Cursor *c = cursorOf(QString());
    if (!c)
        return core::Value(true);
    // The bound i + 1 leaves out a last name list that has no value after it.
    for (int i = 0; i + 1 < a.size(); i += 2) {
        const core::Value &v = a[i + 1];
        const bool isObj = v.isObject() && v.toPlain();
        // Null and empty values are skipped, so the field keeps what it holds.
        if (!isObj && (v.isNull() || v.isEmpty()))
            continue;
        for (const QString &name : noBlanks(a[i].toString()).split(u',', Qt::SkipEmptyParts)) {
            const int f = c->fieldIndex(name);
            if (f < 0) {
                core::fail(u"Неверное имя поля "_s + name);
                continue;
            }
            // A plain value goes into every listed field: "A,B" with 5 sets both to 5. An object
            // gives each field its own property, looked up by the name as the table spells it.
            const core::Value value = isObj ? v.toPlain()->get(c->table().field(f).name) : v;
            if (!value.isNull() && !value.isEmpty())
                c->setValue(f, value);
        }
    }
    return core::Value(true);
}

} // namespace engine

#include "engine/query.h"

namespace engine {

// Evaluates an expression on the row with the given key. The row is read through a separate query,
// so the table's own cursor keeps its place.
core::Value GetFIELD(const core::Args &a)
{
    FW_FRAME("GetFIELD");
    Session &s = currentSession();
    const core::Value &which = a.value(0);
    Cursor *c = nullptr;
    // A blank text means the selected area. The number 0, an alias that is not open or a value of
    // another kind leaves c null and is refused below.
    if (which.isText() && which.toString().trimmed().isEmpty())
        c = s.current();
    else if (which.isText())
        c = s.cursor(which.toString().trimmed());
    else if (which.isNumeric() && which.toInt() != 0)
        if (WorkArea *w = s.area(int(which.toInt())))
            c = w->cursor.get();
    if (!c || c->isTemporary()) {
        core::fail(u"Чтобы не обращаться к USEBASE"_s);
        return core::Value(false);
    }
    // The rows with the key go into a temporary result in a free area.
    const int before = s.selected();
    const QString table = c->tableName();
    const TableDef &def = c->table();
    auto quote = [](QString n) { return u'"' + n.replace(u'"', u"\"\""_s) + u'"'; };
    QStringList cols;
    for (const Field &f : def.fields())
        cols << quote(f.name);
    QString text = u"SELECT "_s + cols.join(u", "_s) + u" FROM "_s + quote(table) + u" WHERE "_s
        + quote(def.keyField().name) + u" = ?"_s;
    // Follows the session's setting: while deleted rows are hidden, the key of such a row finds
    // nothing.
    if (s.settings().deletedHidden)
        text += u" AND __del = 0"_s;
    // The number of the free area makes the alias unique: a nested call from within the expression
    // finds this area taken and gets another number.
    const QString alias = u"GetFIELD_"_s + QString::number(s.freeArea());
    // The key is bound to the question mark and not written into the text, so its kind and any
    // quotes in it need no care.
    Cursor *r = SessionAccess::openQuery(s, alias, text, {a.value(1)});
    core::Value result;
    if (r) {
        r->goTop();
        result = evaluateOn(*r, a.value(2).toString());
        s.closeArea(alias);
    } else {
        core::fail(s.errorText());
    }
    // Done on success and on failure alike, so the caller finds its own area selected.
    s.select(before);
    return result;
}

} // namespace engine
