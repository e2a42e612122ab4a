/*
 * Keeps named settings in memory and exchanges them with one section of a text file. A store is a
 * table of rows plus the section and file it belongs to. Both entry points turn their arguments
 * into a string of type letters and choose the operation from it: one addresses a store by name,
 * the other works on a fixed store and also loads, saves and copies values into object properties.
 * Loading replaces the store with the section's rows; saving rebuilds that section from the
 * flagged rows and carries the other sections over.
 */
#include "core/settingsstore.h"

#include "core/array.h"
#include "core/arrays.h"
#include "core/error.h"
#include "core/literal.h"
#include "core/settingstext.h"
#include "core/wholefile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <optional>

using namespace Qt::StringLiterals;

namespace core {

namespace {

const QString kWrongCall = u"Неверный вызов"_s;

struct Store {
    ArrayRef rows = FwArray::create(); // name, value, comment, save flag
    QString section;
    QString file;
};

QHash<QString, Store> &stores()
{
    static QHash<QString, Store> s;
    return s;
}

// Store names match without regard to case or outer blanks; each access to stores() goes through
// this key.
QString storeKey(const QString &name) { return name.trimmed().toUpper(); }

// The pointer leads into the hash, so an insertion or removal there can invalidate it; look the
// store up afresh for each operation. Null means no such store.
Store *findStore(const QString &name)
{
    const auto it = stores().find(storeKey(name));
    return it == stores().end() ? nullptr : &*it;
}

QString noBlanks(QString s)
{
    s.remove(u' ');
    s.remove(u'\t');
    return s;
}

// One letter a place: blank when absent, "X" for null where nullLetter says
// so, else the type letter (lower case when empty).
QString placeSignature(const Args &args, int from, int places, bool nullIsX)
{
    // The result has one character per place, so callers may index any of the places they asked
    // for. A non-empty text gives C and an empty one c, which lets an empty value select a
    // command.
    QString sig;
    for (int i = from; i < from + places; ++i) {
        if (!args.has(i)) {
            sig += u' ';
            continue;
        }
        const Value &v = args[i];
        if (v.isNull() && nullIsX)
            sig += u'X';
        else
            sig += v.typeLetter();
    }
    return sig;
}

int rowCount(const Store &s) { return fwCount(*s.rows); }

int rowOf(const Store &s, const QString &name)
{
    // putRow stores names without blanks and tabs, so only the searched name is stripped here: "My
    // Key" finds MYKEY. Rows count from 1, leaving 0 for not found.
    const QString key = noBlanks(name);
    const int n = rowCount(s);
    for (int r = 1; r <= n; ++r) {
        if (s.rows->at(r, 1).toString().compare(key, Qt::CaseInsensitive) == 0)
            return r;
    }
    return 0;
}

// Finds or appends the row of the name; puts value, flag and, when given, comment.
int putRow(Store &s, const QString &name, bool flag, const Value &value,
    const std::optional<QString> &comment)
{
    int r = rowOf(s, name);
    if (r == 0) {
        // The new row is the last, so the row count is its number. Value and flag are then set for
        // old and new rows alike, while a missing comment leaves the old one.
        aADDMASS(s.rows, {noBlanks(name), false, QString(), false});
        r = rowCount(s);
    }
    s.rows->set(r, 2, value);
    s.rows->set(r, 4, flag);
    if (comment)
        s.rows->set(r, 3, *comment);
    return r;
}

// 1: the store's own section line, -1: another section line, 0: no section
// line. A line is a section line by the text codec's rule (its name in
// brackets, "[Sec] = 1" too), so a line read as a setting is written back as one.
int sectionKind(const Store &s, const QString &line)
{
    QString section;
    if (!settingsSection(line, &section))
        return 0;
    return section.compare(noBlanks(s.section), Qt::CaseInsensitive) == 0 ? 1 : -1;
}

// The lines of a file; *readable is false for a file that exists and cannot be read.
QStringList fileLines(const QString &path, bool *readable)
{
    QFile f(path);
    *readable = true;
    // A missing file counts as readable and empty, so a first save can create it.
    if (!f.exists())
        return {};
    if (!f.open(QIODevice::ReadOnly)) {
        *readable = false;
        return {};
    }
    const QByteArray bytes = f.readAll();
    if (bytes.isEmpty())
        return {};
    return settingsLines(QString::fromUtf8(bytes));
}

bool load(const QString &storeName, bool saveFlag, const QString &section, const QString &file)
{
    Store fresh;
    fresh.section = section;
    fresh.file = file;
    // The old store is replaced before the file is read, so a missing or unreadable file leaves an
    // empty store that still knows its section and file.
    Store &s = stores()[storeKey(storeName)] = fresh;
    bool readable = true;
    const QStringList lines = fileLines(file, &readable);
    bool inside = false;
    for (const QString &line : lines) {
        const QString proper = parseSettingsLine(line).proper;
        const int kind = sectionKind(s, proper);
        if (kind != 0) {
            // Reading resumes at another section line of the same name, and a repeated setting
            // overwrites the earlier row.
            inside = kind == 1;
            continue;
        }
        if (!inside || isSettingsComment(line))
            continue;
        const QString name = settingsPart(1, line).toString();
        if (name.isEmpty())
            continue;
        // A text written with joins (line breaks, TABs) reads back whole.
        const auto joined = joinedLiteralText(settingsPart(-2, line).toString());
        putRow(s, name, saveFlag, joined ? Value(*joined) : settingsPart(2, line), std::nullopt);
    }
    return false;
}

bool save(const QString &storeName)
{
    Store *s = findStore(storeName);
    // Without a store or a file name there is nothing to write, which counts as success.
    if (!s || s->file.isEmpty())
        return true;
    QString block;
    bool complete = true;
    const int n = rowCount(*s);
    // An empty store gives no block, so its section disappears from the file. Rows that are merely
    // unflagged still leave the header.
    if (n > 0) {
        block = u'[' + s->section.trimmed() + u']';
        for (int r = 1; r <= n; ++r) {
            if (!s->rows->at(r, 4).toBool())
                continue;
            const Value value = s->rows->at(r, 2);
            if (!settingsValueFits(value)) {
                // Left out with an error rather than cut at the "&&".
                fail(settingsAmpersandError() + u": "_s + s->rows->at(r, 1).toString());
                complete = false;
                continue;
            }
            const QString line = buildSettingsLine(
                s->rows->at(r, 1).toString(), value, s->rows->at(r, 3).toString());
            if (settingsSection(line)) {
                // A name in brackets would read back as a section of its own.
                fail(u"Имя настройки не может быть заголовком раздела: "_s
                    + s->rows->at(r, 1).toString());
                complete = false;
                continue;
            }
            block += u"\r\n"_s + line;
        }
        // These blank lines belong to the own section when the file is next read and are dropped
        // with it, so repeated saves do not pile them up.
        block += u"\r\n\r\n"_s;
    }

    // A file that cannot be read is not overwritten: its other sections would be lost.
    bool readable = true;
    const QStringList lines = fileLines(s->file, &readable);
    if (!readable)
        return false;
    QStringList head;
    QStringList tail;
    bool inside = false;
    bool seenSection = false;
    for (const QString &line : lines) {
        // Lines before the first section stay on top, the own section's old lines are dropped, and
        // the other sections follow the new block. A file with sections A and B, saved by the
        // store of B, ends up with B before A.
        const int kind = sectionKind(*s, parseSettingsLine(line).proper);
        if (kind != 0) {
            seenSection = true;
            inside = kind == 1;
        }
        if (inside)
            continue;
        (seenSection ? tail : head).append(line);
    }
    QStringList parts = head;
    if (!block.isEmpty())
        parts.append(block);
    parts.append(tail);
    const QString text = parts.join(u"\r\n"_s);

    // With nothing left to write the file is removed rather than left empty, and success means
    // that it is gone.
    if (text.isEmpty()) {
        if (QFileInfo::exists(s->file))
            QFile::remove(s->file);
        return complete && !QFileInfo::exists(s->file);
    }
    // Written whole or not at all, so a failed save leaves the sections of
    // the other owners as they were. A value left out makes the save fail
    // although the rest was written.
    return writeWholeFile(s->file, text.toUtf8()) && complete;
}

} // namespace

bool settingsStoreExists(const QString &store) { return findStore(store) != nullptr; }

// The first argument names the store and the letters of the next four pick the operation. Null
// shows as X, so a null still counts as a given value when a row is set. The forms that empty or
// create a store come before the lookup; the others need the store to exist.
Value xSetGetPropFILE(const Args &args)
{
    FW_FRAME("xSetGetPropFILE");
    const QString name = args.value(0).toString();
    const QString sig = placeSignature(args, 1, 4, true);
    if (sig == u"    "_s) {
        // Only the rows are emptied; section and file stay. An unknown name gets a new store.
        Store &s = stores()[storeKey(name)];
        s.rows = FwArray::create();
        return true;
    }
    if (sig == u"CC  "_s) {
        Store fresh;
        fresh.section = args[1].toString();
        fresh.file = args[2].toString();
        stores()[storeKey(name)] = fresh;
        return true;
    }
    Store *s = findStore(name);
    // Zero marks a missing store, whereas a missing name in an existing store gives false.
    if (!s)
        return 0;
    if (sig == u"n   "_s)
        return rowCount(*s);
    if (sig == u"NN  "_s) {
        const int r = wholeNumberInt(args[1].toDouble());
        const int c = wholeNumberInt(args[2].toDouble());
        if (!s->rows->validCell(r, c)) {
            fail(u"Индекс массива вне допустимого диапазона"_s);
            return false;
        }
        return s->rows->at(r, c);
    }
    if (sig == u"nn  "_s)
        return u'[' + s->section.trimmed() + u']';
    if (sig.startsWith(u'n') && sig.at(1).toUpper() == u'C' && sig.endsWith(u"  "_s))
        return sectionKind(*s, args[2].toString());
    if (sig.at(0).toUpper() == u'C' && sig.mid(1) == u"   "_s) {
        const int r = rowOf(*s, args[1].toString());
        return r == 0 ? Value(false) : s->rows->at(r, 2);
    }
    if (sig.at(0).toUpper() == u'C' && sig.at(1).toUpper() == u'L' && sig.at(2) != u' ') {
        // A row without a name would read as the empty store.
        if (noBlanks(args[1].toString()).isEmpty()) {
            fail(kWrongCall);
            return false;
        }
        // An absent comment keeps the old one; a comment that is not text clears it.
        std::optional<QString> comment;
        if (args.has(4))
            comment = args[4].isText() ? args[4].toString() : QString();
        return putRow(*s, args[1].toString(), args[2].toBool(), args[3], comment);
    }
    fail(kWrongCall);
    return false;
}

Value SetGetPropFILE(const Args &args, const ConditionEvaluator &evaluate)
{
    FW_FRAME("SetGetPropFILE");
    const QString store = QString::fromUtf16(kSettingsStoreName);
    QString sig = placeSignature(args, 0, 3, false);
    // Null is marked only in the second place, where it is a value to store.
    if (args.has(1) && args[1].isNull())
        sig[1] = u'X';
    // Load and save are told apart from settings by a first argument that cannot be a name: an
    // empty text, a logical or an empty number.
    const auto isFlag = [](QChar c) { return c == u'c' || c == u'l' || c == u'L' || c == u'n'; };

    if (sig == u"   "_s) {
        stores().remove(storeKey(store));
        return true;
    }
    if (sig == u"N  "_s) {
        const Store *s = findStore(store);
        const double n = args[0].toDouble();
        if (n == 1)
            return s ? s->file : QString();
        if (n == 2)
            return s ? s->section : QString();
        fail(kWrongCall);
        return QString();
    }
    // Only a logical true marks the loaded rows for saving; the other leading forms load them
    // unflagged.
    if (isFlag(sig.at(0)) && sig.mid(1) == u"CC"_s) {
        return load(
            store, args[0].isLogical() && args[0].toBool(), args[1].toString(), args[2].toString());
    }
    if (isFlag(sig.at(0)) && sig.mid(1) == u"n "_s)
        return save(store);
    if (sig.at(0) != u'C') {
        fail(kWrongCall);
        return false;
    }
    const QString name = args[0].toString();
    const auto get = [&]() -> Value {
        Store *s = findStore(store);
        if (!s)
            return 0;
        const int r = rowOf(*s, name);
        return r == 0 ? Value(false) : s->rows->at(r, 2);
    };
    if (sig == u"C  "_s)
        return get();
    // Copies the setting into the object's property of the same name. It is written only if the
    // type letters agree, the values differ and the condition, when given, holds. Case is ignored
    // in the letters, so an empty and a filled text count as one type. The setting's value is
    // returned whether or not the property was written.
    if (sig.at(1) == u'O' && (sig.at(2) == u' ' || sig.at(2).toUpper() == u'C')) {
        const Value value = get();
        const Value object = args[1];
        const QString member = noBlanks(name);
        if (!hasMember(object, member)) {
            fail(objectName(object) + u" не имеет свойства "_s + member);
            return value;
        }
        const Value current = memberOf(object, member);
        if (value.typeLetter().toUpper() != current.typeLetter().toUpper() || value == current)
            return value;
        const QString condition = args.value(2).toString();
        if (!condition.trimmed().isEmpty()) {
            if (!evaluate) {
                fail(u"Выражение не может быть вычислено: "_s + condition);
                return value;
            }
            if (!evaluate(condition))
                return value;
        }
        setMember(object, member, value);
        return value;
    }
    if (sig.at(1) != u' ') {
        Store *s = findStore(store);
        const QChar third = sig.at(2);
        if (third == u' ' || third.toUpper() == u'L' || third.toUpper() == u'C') {
            if (s) {
                // Without a logical third argument the row is marked for saving, even if its flag
                // was off before.
                const bool flag = third.toUpper() == u'L' ? args[2].toBool() : true;
                std::optional<QString> comment;
                if (third.toUpper() == u'C')
                    comment = args[2].toString();
                putRow(*s, name, flag, args[1], comment);
            }
            return false;
        }
    }
    fail(kWrongCall);
    return false;
}

} // namespace core
