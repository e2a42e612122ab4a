/*
 * Finds a value in a table field, a row expression or an object's property, shows it in the editor
 * W_W and writes a changed result back. ChangeInEditBox sorts its arguments by type, reads the
 * value, picks the form of the editor by the value's type and length, and stops before writing
 * when nothing changed. Object properties go through objectProperty and setObjectProperty, which
 * turn Qt variants into core values and back. Table fields are read and written through the
 * session's cursor, and the work area selected at entry is selected again on the way out.
 */
#include "services/changeinedit.h"

#include "core/array.h"
#include "core/error.h"
#include "engine/cursor.h"
#include "engine/query.h"
#include "engine/session.h"
#include "services/editors.h"
#include "services/notice.h"

#include <QMetaProperty>
#include <QObject>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace services {

namespace {

// Numeric types listed here all become double, as core values take numbers that way. Other types
// are tried as a stored core::Value, and the last resort is their text.
core::Value fromVariant(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Double:
        return v.toDouble();
    case QMetaType::QDate:
        return v.toDate();
    case QMetaType::QDateTime:
        return v.toDateTime();
    case QMetaType::QString:
        return v.toString();
    default:
        break;
    }
    if (v.canConvert<core::Value>())
        return v.value<core::Value>();
    if (!v.isValid())
        return {};
    return v.toString();
}

// typeId is the type of the property to be written. It matters only for numbers: an int property
// gets an int with the fraction cut off, so 3.7 becomes 3; otherwise a double is passed.
QVariant toVariant(const core::Value &v, int typeId)
{
    switch (v.kind()) {
    case core::Value::Kind::Logical:
        return v.toBool();
    case core::Value::Kind::Number:
        if (typeId == QMetaType::Int)
            return int(v.toDouble());
        return v.toDouble();
    case core::Value::Kind::Date:
        return v.toDate();
    case core::Value::Kind::DateTime:
        return v.toDateTime();
    case core::Value::Kind::Text:
        return v.toString();
    default:
        // Kinds without a Qt counterpart travel wrapped as core::Value, the form fromVariant
        // unwraps again.
        return QVariant::fromValue(v);
    }
}

// Where the value lives.
struct Source {
    core::Value object; // an object
    QString alias; // or a table of the current session
    bool isTable = false;
};

// The memo editor writes its lines with CR LF, so the CR added to a one-line
// value comes back as CR LF as well.
QString trimOneLine(QString s)
{
    // Takes off the added line end and one more if Enter was pressed: "abc" went out as "abc\r",
    // and both "abc\r\n" and "abc\r\n\r\n" come back as "abc".
    if (s.endsWith(u"\r\n"_s))
        s.chop(2);
    else if (s.endsWith(u'\r'))
        s.chop(1);
    if (s.endsWith(u"\r\n"_s))
        s.chop(2);
    // What holds nothing but line ends and tabs counts as empty text.
    if (std::all_of(
            s.begin(), s.end(), [](QChar c) { return c == u'\r' || c == u'\n' || c == u'\t'; }))
        return {};
    return s;
}

bool sameValue(const core::Value &a, const core::Value &b)
{
    // Numbers are compared by value, so two numeric kinds holding the same amount don't count as
    // an edit.
    if (a.isNumeric() && b.isNumeric())
        return a.toDouble() == b.toDouble();
    return a == b;
}

} // namespace

core::Value objectProperty(const core::Value &object, const QString &name, bool *found)
{
    if (found)
        *found = false;
    // A plain object is asked first, then the declared Qt properties, then the dynamic ones. Qt
    // names are compared without regard to case, and found tells a missing property from one that
    // holds null.
    if (const core::PlainRef p = object.toPlain()) {
        if (!p->has(name))
            return {};
        if (found)
            *found = true;
        return p->get(name);
    }
    if (QObject *q = object.toQObject()) {
        const QMetaObject *mo = q->metaObject();
        for (int i = 0; i < mo->propertyCount(); ++i) {
            if (QString::fromLatin1(mo->property(i).name()).compare(name, Qt::CaseInsensitive)
                == 0) {
                if (found)
                    *found = true;
                return fromVariant(mo->property(i).read(q));
            }
        }
        for (const QByteArray &dyn : q->dynamicPropertyNames()) {
            if (QString::fromUtf8(dyn).compare(name, Qt::CaseInsensitive) == 0) {
                if (found)
                    *found = true;
                return fromVariant(q->property(dyn.constData()));
            }
        }
    }
    return {};
}

bool setObjectProperty(const core::Value &object, const QString &name, const core::Value &value)
{
    if (const core::PlainRef p = object.toPlain()) {
        // A plain object takes the value whether or not it had such a member before.
        p->set(name, value);
        return true;
    }
    if (QObject *q = object.toQObject()) {
        const QMetaObject *mo = q->metaObject();
        for (int i = 0; i < mo->propertyCount(); ++i) {
            const QMetaProperty prop = mo->property(i);
            // The declared type steers the conversion, and the answer is false when Qt refuses the
            // write, as for a property without a setter.
            if (QString::fromLatin1(prop.name()).compare(name, Qt::CaseInsensitive) == 0)
                return prop.write(q, toVariant(value, prop.typeId()));
        }
        for (const QByteArray &dyn : q->dynamicPropertyNames()) {
            if (QString::fromUtf8(dyn).compare(name, Qt::CaseInsensitive) == 0) {
                // The name is used as the object spells it; another case would create a second
                // dynamic property. Qt's setProperty returns false for dynamic properties even
                // when it stores the value, so its result isn't used.
                q->setProperty(dyn.constData(), toVariant(value, QMetaType::UnknownType));
                return true;
            }
        }
        // A name found nowhere becomes a new dynamic property.
        q->setProperty(name.toUtf8().constData(), toVariant(value, QMetaType::UnknownType));
        return true;
    }
    return false;
}

bool ChangeInEditBox(const core::Args &args)
{
    FW_FRAME("ChangeInEditBox");
    engine::Session &session = engine::currentSession();
    const int entryArea = session.selected();
    // The destructor selects the entry area again on every return below, after the select() before
    // the write as well.
    struct Restore {
        engine::Session &s;
        int area;
        ~Restore() { s.select(area); }
    } restore {session, entryArea};

    bool editable = true;
    bool haveSource = false;
    Source source;
    QStringList texts; // name, caption, prompt
    // Arguments are told apart by type, not place: a logical sets editable wherever it stands, and
    // the first text is the source only while none is known. So ("CLIENTS", "NAME", "Title",
    // false) gives the alias, the name, a caption and a read-only view, while an object followed
    // by "NAME" takes the text as the property's name.
    for (const core::Value &a : args) {
        if (a.isLogical()) {
            editable = a.toBool();
        } else if (a.isObject()) {
            source.object = a;
            haveSource = true;
        } else if (a.isText() && !haveSource) {
            source.isTable = true;
            source.alias = a.toString().trimmed();
            // An empty alias means the area selected at entry.
            if (source.alias.isEmpty())
                if (engine::WorkArea *w = session.area(entryArea))
                    source.alias = w->alias;
            haveSource = true;
        } else if (a.isText()) {
            // Name, caption and prompt fill the list; a fourth text is refused.
            if (texts.size() == 3) {
                core::fail(u"Неверный вызов"_s);
                return false;
            }
            texts << a.toString();
        } else if (a.isNumber() && !haveSource) {
            source.isTable = true;
            if (engine::WorkArea *w = session.area(int(a.toDouble())))
                source.alias = w->alias;
            haveSource = true;
        } else {
            core::fail(u"Неверный вызов"_s);
            return false;
        }
    }
    if (!haveSource || texts.isEmpty()) {
        core::fail(u"Неверный вызов"_s);
        return false;
    }
    const QString name = texts.value(0);
    const QString caption = texts.value(1);
    const QString prompt = texts.value(2);

    core::Value value;
    engine::Cursor *cursor = nullptr;
    if (source.isTable) {
        cursor = session.cursor(source.alias);
        if (!cursor) {
            core::fail(u"Неверный вызов"_s);
            return false;
        }
        // A field, or an expression over the row (which is shown, never written).
        if (cursor->fieldIndex(name) >= 0) {
            value = cursor->value(name);
        } else {
            // Clearing editable here overrides the caller's argument, since a computed result has
            // no field to go back to.
            value = engine::evaluateOn(*cursor, name);
            editable = false;
        }
    } else {
        value = objectProperty(source.object, name);
    }

    // An empty value is worth opening only for editing; for viewing, a notice takes the editor's
    // place.
    if ((value.isNull() || value.isEmpty()) && !editable) {
        notice(u"Здесь пусто"_s);
        beep();
        return false;
    }
    // A leading backslash in the caption goes to W_W only when the value is just shown.
    const QString shownCaption = editable ? caption : u"\\"_s + caption;
    core::Value edited;
    if (value.isText()) {
        const QString text = value.toString();
        // A CR is added to one-line text unless it is read-only and shorter than 150 characters.
        // The flag is kept so that the added line end is taken off the result again.
        const bool oneLine = !text.contains(u'\r') && !text.contains(u'\n');
        if (oneLine && !editable && text.size() < 150) {
            edited = W_W({-1, -1, prompt, shownCaption, text});
        } else {
            edited = W_W({-1, -1, prompt, shownCaption, oneLine ? text + u'\r' : text});
            if (oneLine && edited.isText())
                edited = trimOneLine(edited.toString());
        }
        // Comparing after the trimming keeps the added line end from passing for an edit.
        if (edited.isText() && edited.toString() == text)
            return false;
    } else if (value.isDate() || value.isNumeric()) {
        edited = W_W({-1, -1, prompt, shownCaption, value});
        if (!edited.isNull() && sameValue(edited, value))
            return false;
    } else {
        core::fail(u"Тип "_s + value.typeLetter().toUpper() + u" не поддерживается"_s);
        beep();
        return false;
    }
    // A null or logical result carries no new value, so nothing is written. Read-only calls end
    // here too, whatever the editor returned.
    if (!editable || edited.isNull() || edited.isLogical())
        return false;
    if (cursor) {
        // The table's area is made current for the write; restore puts the entry area back.
        session.select(source.alias);
        return cursor->setValue(name, edited);
    }
    return setObjectProperty(source.object, name, edited);
}

} // namespace services
