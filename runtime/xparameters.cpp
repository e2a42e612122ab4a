/*
 * Keeps values under names and passes named reads and writes through one pair, PropMASS and
 * setPropMASS, which take the name from m_propName. Both ask the parent object first; only when it
 * does not answer do they use the bag, as rows of name and value in array mode or as dynamic
 * properties in property mode. Init picks the operation from the number and types of its
 * arguments. Since value() and store() set m_propName, any bulk operation leaves the last name
 * used in it.
 */
#include "runtime/xparameters.h"

#include "core/commalist.h"
#include "core/error.h"
#include "core/settingstext.h"
#include "core/signature.h"

#include <QMetaProperty>

#include <cmath>
#include <optional>

using namespace Qt::StringLiterals;

namespace runtime {

namespace {

QString cleanName(const QString &name)
{
    QString n = name;
    n.remove(u' ');
    n.remove(u'\t');
    return n;
}

// Qt compares dynamic property names with regard to case, so the upper-case form is what makes
// names case-blind in property mode.
QByteArray propertyKey(const QString &name) { return cleanName(name).toUpper().toUtf8(); }

// A member of an object along a dotted path: properties, then (for Qt
// objects) children by name.
core::Value step(const core::Value &object, const QString &part)
{
    // A property wins over a child of the same name; with neither, the result is null.
    if (core::hasMember(object, part))
        return core::memberOf(object, part);
    if (QObject *q = object.toQObject()) {
        for (QObject *child : q->children()) {
            if (child->objectName().compare(part, Qt::CaseInsensitive) == 0)
                return core::Value(child);
        }
    }
    return core::Value();
}

core::Value readPath(QObject *root, const QString &name)
{
    // For "a.b.c" the loop steps through a and b, and c is then read as a member. The last part is
    // therefore not looked up among children.
    const QStringList parts = name.split(u'.');
    core::Value object(root);
    for (int i = 0; i + 1 < parts.size(); ++i)
        object = step(object, parts.at(i));
    return core::memberOf(object, parts.last());
}

void writePath(QObject *root, const QString &name, const core::Value &v)
{
    const QStringList parts = name.split(u'.');
    core::Value object(root);
    for (int i = 0; i + 1 < parts.size(); ++i)
        object = step(object, parts.at(i));
    core::setMember(object, parts.last(), v);
}

bool isWhole(const core::Value &v)
{
    return v.isNumeric() && std::trunc(v.toDouble()) == v.toDouble();
}

// One entry of typedReading's list: which type letters are stored under the name, which are passed
// over, and what arrived.
struct Descriptor {
    QString name;
    QString write;
    QString skip;
    // Type letter of the argument taken, or empty when the entry should report the type of its
    // current value instead.
    QString received;
};

} // namespace

XParameters::XParameters(QObject *parent)
    : QObject(parent)
    , m_storage(core::FwArray::create())
{
    setObjectName(u"xparameters"_s);
}

// Only the first part of the name decides. A child object answers just for dotted names: with a
// child "Ok", "Ok.Text" goes to the parent, while plain "Ok" stays in the bag unless the parent
// has such a member.
QObject *XParameters::answeringParent(const QString &name) const
{
    QObject *p = parent();
    if (!p)
        return nullptr;
    const QString first = name.section(u'.', 0, 0);
    if (core::hasMember(core::Value(p), first))
        return p;
    if (name.contains(u'.') && !step(core::Value(p), first).isNull())
        return p;
    return nullptr;
}

int XParameters::count() const
{
    if (m_storage->isEmptyArray())
        return 0;
    // In property mode the storage is a plain list of names. In array mode names exist only in
    // two-dimensional rows, so a one-dimensional storage counts as 0.
    if (m_propertyMode)
        return m_storage->isTwoDimensional() ? m_storage->rows() : m_storage->count();
    return m_storage->isTwoDimensional() ? m_storage->rows() : 0;
}

core::Value XParameters::nameAt(int n) const
{
    if (n < 1 || n > count())
        return core::Value();
    if (m_propertyMode)
        return m_storage->isTwoDimensional() ? m_storage->at(n, 1) : m_storage->at(n);
    return m_storage->at(n, 1);
}

core::Value XParameters::PropMASS() const
{
    // A numeric PropName is a query about the list: 0 gives the number of names, n gives the n-th
    // name or null.
    if (m_propName.isNumeric()) {
        const int n = int(m_propName.toDouble());
        return n == 0 ? core::Value(count()) : nameAt(n);
    }
    const QString name = cleanName(m_propName.toString());
    if (name.isEmpty())
        return core::Value();
    if (QObject *p = answeringParent(name))
        return readPath(p, name);
    if (m_propertyMode) {
        const QVariant v = property(propertyKey(name).constData());
        return v.isValid() ? core::memberOf(core::Value(const_cast<XParameters *>(this)),
                   QString::fromUtf8(propertyKey(name)))
                           : core::Value();
    }
    for (int r = 1; r <= count(); ++r) {
        if (m_storage->at(r, 1).toString().compare(name, Qt::CaseInsensitive) == 0)
            return m_storage->at(r, 2);
    }
    return core::Value();
}

void XParameters::setPropMASS(const core::Value &v)
{
    const QString name = m_propName.isText() ? cleanName(m_propName.toString()) : QString();
    // Without a usable name the whole storage is replaced by one holding just this value; clear()
    // relies on this branch.
    if (name.isEmpty() && !m_propName.isNumeric()) {
        m_storage = core::FwArray::create();
        m_storage->set(1, v);
        return;
    }
    if (name.isEmpty())
        return; // list queries are read only
    if (QObject *p = answeringParent(name)) {
        writePath(p, name, v);
        return;
    }
    if (m_propertyMode) {
        setProperty(propertyKey(name).constData(), QVariant::fromValue(v));
        // The value already sits in the property; the loop only keeps a name from being listed
        // twice.
        for (int i = 1; i <= count(); ++i) {
            if (nameAt(i).toString().compare(name, Qt::CaseInsensitive) == 0)
                return;
        }
        const int n = count() + 1;
        if (n == 1)
            m_storage = core::FwArray::create(1, 0);
        else
            m_storage->resize(n, 0);
        m_storage->set(n, name);
        return;
    }
    // An existing row is overwritten, so a name keeps its place and its first spelling.
    for (int r = 1; r <= count(); ++r) {
        if (m_storage->at(r, 1).toString().compare(name, Qt::CaseInsensitive) == 0) {
            m_storage->set(r, 2, v);
            return;
        }
    }
    // The first name creates a fresh one-row table, dropping whatever a cleared storage held;
    // later names add a row.
    const int r = count() + 1;
    if (r == 1)
        m_storage = core::FwArray::create(1, 2);
    else
        m_storage->resize(r, 2);
    m_storage->set(r, 1, name);
    m_storage->set(r, 2, v);
}

core::Value XParameters::value(const QString &name)
{
    m_propName = name;
    return PropMASS();
}

void XParameters::store(const QString &name, const core::Value &v)
{
    m_propName = name;
    setPropMASS(v);
}

// The empty m_propName sends setPropMASS into its branch that replaces the storage. The requested
// mode is set last.
void XParameters::clear(bool propertyMode)
{
    m_propertyMode = false;
    m_propName = QString();
    setPropMASS(QString());
    m_propertyMode = propertyMode;
}

core::Value XParameters::Init(const core::Args &args, const core::Args &caller)
{
    FW_FRAME("xparameters.Init");
    const core::Value a = args.value(0);
    const core::Value b = args.value(1);
    // The tests run from the most specific form to the general one. The (0, lines) and (N,
    // descriptors) forms need a whole number first, and a pair starting with text is a plain store
    // whatever its second value.
    if (args.isEmpty() || (args.size() == 1 && a.isLogical())) {
        clear(args.size() == 1 && a.toBool());
        return core::Value();
    }
    if (args.size() == 1 && a.isText() && !cleanName(a.toString()).isEmpty())
        return value(a.toString());
    if (args.size() == 2 && isWhole(a) && a.toDouble() == 0 && b.isText())
        return storeLines(b.toString(), caller);
    if (args.size() == 2 && isWhole(a) && a.toDouble() > 0 && b.isText())
        return typedReading(int(a.toDouble()), b.toString(), caller);
    if (a.isObject() && (args.size() == 1 || (args.size() == 2 && b.isText()))) {
        storeMembers(a, args.size() == 2 ? b.toString() : QString());
        return core::Value();
    }
    if (args.size() == 2 && a.isText() && !cleanName(a.toString()).isEmpty()) {
        store(a.toString(), b);
        return core::Value();
    }
    core::fail(u"Неверный вызов"_s);
    return core::Value();
}

int XParameters::storeLines(const QString &text, const core::Args &caller)
{
    int stored = 0;
    for (const QString &raw : core::settingsLines(text)) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        QString name = cleanName(core::parseSettingsLine(line).name);
        core::Value v = core::settingsPart(2, line);
        // A trailing star makes the value the 1-based number of a caller argument: "x* = 2" stores
        // caller[1] under x. A bad number reports an error and skips that line, which the returned
        // count leaves out.
        if (name.endsWith(u'*')) {
            name.chop(1);
            const int n = int(v.toDouble());
            if (!isWhole(v) || n < 1 || n > caller.size()) {
                core::fail(u"Неверный вызов"_s);
                continue;
            }
            v = caller[n - 1];
        }
        store(name, v);
        ++stored;
    }
    return stored;
}

// Matches arguments to descriptors "name,write,skip" from left to right and returns one type
// letter per descriptor. With "a,N,C" a number is stored under a, while a text is used up and a
// keeps its value.
QString XParameters::typedReading(int n, const QString &text, const core::Args &caller)
{
    std::vector<Descriptor> d;
    for (const QString &raw : core::settingsLines(text)) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        const QStringList f = line.split(u',');
        Descriptor one;
        one.name = cleanName(f.value(0));
        // A bare name accepts an argument of every type.
        if (f.size() == 1) {
            one.write = u"?"_s;
        } else {
            one.write = f.value(1).trimmed();
            one.skip = f.value(2).trimmed();
        }
        d.push_back(one);
    }
    if (d.empty())
        return {};
    std::vector<core::Value> given;
    for (int j = 0; j < n; ++j)
        given.push_back(caller.value(j));
    // The list is built to length n first, so that each of the n positions has its letter in the
    // signature.
    const QString sig = core::signatureOf(core::Args(given));
    std::size_t k = 0;
    for (int j = 1; j <= n; ++j) {
        const QChar t = sig.at(j - 1);
        if (k >= d.size()) {
            core::fail(u"Лишний параметр "_s + QString::number(j));
            break;
        }
        // k is the first descriptor still free. If the search runs off the end over optional
        // descriptors, k stays put and the argument is dropped.
        for (std::size_t tried = k; tried < d.size(); ++tried) {
            Descriptor &one = d[tried];
            const bool anySkip = one.skip.contains(u'?');
            // A letter named in write wins even over "?" in skip, so write "N" with skip "?"
            // stores numbers and passes over the rest.
            if (one.write.contains(t)
                || (one.write.contains(u'?') && !one.skip.contains(t) && !anySkip)) {
                one.received = t;
                // An array is not stored itself; the name receives its argument number j.
                store(one.name, t == u'A' ? core::Value(j) : given[std::size_t(j - 1)]);
                k = tried + 1;
                break;
            }
            if (one.skip.contains(t) || anySkip) {
                if (t == u'A')
                    one.received = t;
                k = tried + 1;
                break;
            }
            if (one.write.contains(u'*') || one.skip.contains(u'*'))
                continue; // optional: the next descriptor takes the argument
            core::fail(u"Неверный тип параметра "_s + QString::number(j) + u" = "_s + t);
            k = tried + 1;
            break;
        }
    }
    QString out;
    // A descriptor that took nothing reports the type of the value its name holds now.
    for (const Descriptor &one : d)
        out += one.received.isEmpty() ? value(one.name).typeLetter() : one.received.at(0);
    return out;
}

void XParameters::storeMembers(const core::Value &object, const QString &fields)
{
    // The text before the first semicolon is the mask of names to take, the rest the mask of names
    // to leave out. An empty mask does not filter.
    const QString take = fields.section(u';', 0, 0).trimmed();
    const QString leave = fields.section(u';', 1).trimmed();
    QStringList names;
    if (const core::PlainRef p = object.toPlain()) {
        names = p->names();
    } else if (const QObject *q = object.toQObject()) {
        const QMetaObject *mo = q->metaObject();
        for (int i = 0; i < mo->propertyCount(); ++i)
            names << QString::fromLatin1(mo->property(i).name());
        for (const QByteArray &dyn : q->dynamicPropertyNames())
            names << QString::fromUtf8(dyn);
    }
    for (const QString &name : names) {
        if (!take.isEmpty() && !core::LIKEin(take, name))
            continue;
        if (!leave.isEmpty() && core::LIKEin(leave, name))
            continue;
        store(name, core::memberOf(object, name));
    }
}

bool XParameters::записать_если_null(const QString &name, const core::Value &v)
{
    // A name stored with null counts as absent here and is written over.
    if (!value(name).isNull())
        return false;
    store(name, v);
    return true;
}

core::Value XParameters::прочитать_если_null(const QString &name, const core::Value &fallback)
{
    const core::Value v = value(name);
    return v.isNull() ? fallback : v;
}

bool XParameters::записать_непустое(const QString &name, const core::Value &v)
{
    // The emptiness test is for plain values; an object is stored whatever it contains.
    if (v.isNull() || (!v.isObject() && v.isEmpty()))
        return false;
    store(name, v);
    return true;
}

core::Value XParameters::прочитать_непустое(const core::Args &args)
{
    if (!args.isEmpty()) {
        const int n = int(args[0].toDouble());
        return n == 0 ? core::Value(count()) : nameAt(n);
    }
    if (count() == 0)
        return core::Value();
    core::PlainRef out = core::FwObject::create();
    for (int i = 1; i <= count(); ++i) {
        const QString name = nameAt(i).toString();
        // Reading through value() means a name the parent answers for yields the parent's value.
        out->set(name, value(name));
    }
    return out;
}

} // namespace runtime
