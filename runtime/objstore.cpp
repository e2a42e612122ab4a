/*
 * Keeps named object references in rows and serves them through one call whose meaning follows
 * from the number and types of its arguments. A single pass over the rows blanks those whose
 * object is gone and carries out the request; a form left unsettled gets its answer after the
 * pass. The rows are then sorted with the latest change first, so a row's number can shift from
 * one call to the next. Released rows stay as blanks for reuse, and the count includes them.
 */
#include "runtime/objstore.h"

#include "core/clock.h"
#include "core/error.h"
#include "runtime/main_cls.h"

#include <QMetaObject>
#include <QObject>
#include <QWidget>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace runtime {

bool ObjectStore::isLive(const Row &row) { return !row.name.isEmpty() && !row.ref.isNull(); }

void ObjectStore::stamp(Row &row)
{
    row.stamp = core::now();
    row.sequence = ++m_sequence;
}

// The row is blanked, not erased, so the numbers of the other rows hold during the pass.
void ObjectStore::blankIfDead(Row &row)
{
    if (isLive(row))
        return;
    row.name.clear();
    row.ref = core::ObjRef();
    stamp(row);
}

// An object's own Release() takes precedence over closing or deleting it. A non-widget without a
// parent is not deleted here; only the store's reference goes.
void ObjectStore::releaseObject(const core::ObjRef &ref)
{
    QObject *q = ref.qobject();
    if (!q)
        return; // a plain object: only the store's reference goes
    // An object with its own release operation.
    if (q->metaObject()->indexOfMethod("Release()") >= 0) {
        QMetaObject::invokeMethod(q, "Release", Qt::DirectConnection);
        return;
    }
    if (q->isWidgetType()) {
        auto *w = static_cast<QWidget *>(q);
        // A widget with this attribute is deleted by a successful close; any other needs the
        // explicit request, which holds even if it ignores the close.
        const bool deletesItself = w->testAttribute(Qt::WA_DeleteOnClose);
        w->close();
        if (!deletesItself)
            w->deleteLater();
        return;
    }
    if (q->parent())
        q->deleteLater();
}

void ObjectStore::sortRows()
{
    if (m_rows.size() < 2)
        return;
    std::stable_sort(m_rows.begin(), m_rows.end(),
        [](const Row &a, const Row &b) { return a.sequence > b.sequence; });
}

int ObjectStore::store(const QString &name, const core::Value &object)
{
    return int(objptr({name, object}).toDouble());
}

core::Value ObjectStore::objptr(const core::Args &args)
{
    enum class Form { Count, Lookup, NameOf, RefOf, ReleaseName, ReleaseRow, Store, Wrong };
    Form form = Form::Wrong;
    const core::Value a = args.value(0);
    const core::Value b = args.value(1);
    if (args.size() == 0) {
        form = Form::Count;
    } else if (args.size() == 1) {
        // A lone number chooses by sign: 3 asks for the reference in row 3, -3 for its name, and 0
        // is refused as a wrong call.
        if (a.isText())
            form = Form::Lookup;
        else if (a.isNumber() && a.toDouble() > 0)
            form = Form::RefOf;
        else if (a.isNumber() && a.toDouble() < 0)
            form = Form::NameOf;
    } else if (args.size() == 2) {
        // With a text first, the number only selects the release form; its value is not used.
        if (a.isText() && b.isNumber())
            form = Form::ReleaseName;
        else if (a.isNumber() && b.isNumber())
            form = Form::ReleaseRow;
        else if (a.isText() && !a.isEmpty() && b.isObject())
            form = Form::Store;
    }
    if (form == Form::Wrong) {
        core::fail(u"Неверное обращение"_s);
        return false;
    }
    if (form == Form::Count)
        return count();

    // Names are compared in this form, so " main " and "MAIN" are the same.
    const QString name = a.isText() ? a.toString().trimmed().toUpper() : QString();
    const int n = a.isNumber() ? int(std::abs(a.toDouble())) : 0;
    core::Value answer = false;
    bool settled = false;
    bool released = false;

    // Release forms never settle, so they visit all rows and free every match; the other forms
    // stop at the first.
    for (std::size_t i = 0; i < m_rows.size() && !settled; ++i) {
        Row &row = m_rows[i];
        blankIfDead(row);
        const int number = int(i) + 1;
        switch (form) {
        case Form::Lookup:
            if (isLive(row) && row.name == name) {
                answer = core::Value(row.ref);
                settled = true;
            }
            break;
        case Form::RefOf:
        case Form::NameOf:
            if (number == n) {
                if (isLive(row))
                    answer = form == Form::RefOf ? core::Value(row.ref) : core::Value(row.name);
                else
                    answer = form == Form::RefOf ? core::Value() : core::Value(QString());
                settled = true;
            }
            break;
        case Form::ReleaseName:
        case Form::ReleaseRow: {
            // An empty name or row number 0 matches every live row, which is how everything is
            // released at once.
            const bool match = form == Form::ReleaseName ? (name.isEmpty() || row.name == name)
                                                         : (n == 0 || number == n);
            if (isLive(row) && match) {
                // The copy keeps the reference after the row is cleared. Releasing comes last
                // because it can run the object's own code, which then finds the row already
                // blank.
                const core::ObjRef ref = row.ref;
                row.name.clear();
                row.ref = core::ObjRef();
                stamp(row);
                releaseObject(ref);
                released = true;
            }
            break;
        }
        case Form::Store:
            // The first blank row is reused. An existing row of the same name is not looked for,
            // so storing a name twice leaves two rows, and a lookup meets the newer one first.
            if (!isLive(row)) {
                row.name = name;
                row.ref = b.toObject();
                stamp(row);
                answer = number;
                settled = true;
            }
            break;
        default:
            break;
        }
    }

    if (!settled) {
        switch (form) {
        case Form::Lookup:
        case Form::RefOf:
            // A number beyond the last row answers like a blank row: null for the reference, an
            // empty string for the name.
            answer = core::Value();
            break;
        case Form::NameOf:
            answer = QString();
            break;
        case Form::ReleaseName:
        case Form::ReleaseRow:
            answer = released;
            break;
        case Form::Store: {
            Row row;
            row.name = name;
            row.ref = b.toObject();
            stamp(row);
            m_rows.push_back(row);
            answer = count();
            break;
        }
        default:
            break;
        }
    }
    sortRows();
    return answer;
}

core::Value oEXIST(const core::Args &args)
{
    Main *m = mainObj();
    if (args.isEmpty())
        return core::Value(static_cast<QObject *>(m));
    // Only the forms with arguments need the main object, since the store belongs to it.
    if (!m) {
        core::fail(u"Неверное обращение"_s);
        return false;
    }
    return m->store().objptr(args);
}

} // namespace runtime
