/*
 * Finds the rows of an open table that match a key and shows them in a modal browse window.
 * browaliasPlan turns the arguments and the current row into a plan: alias, title, and an order,
 * filter or record number. BROWALIAS then applies that plan to the cursor and runs the window. An
 * empty alias in the plan means that the table was not open and the error has already been raised.
 * Guards on the stack put the cursor's state back on every return, so they must be created before
 * the cursor is changed.
 */
#include "shop/browalias.h"

#include "core/error.h"
#include "core/literal.h"
#include "engine/cursor.h"
#include "engine/query.h"
#include "engine/session.h"
#include "runtime/guard.h"
#include "services/browsewindow.h"
#include "services/keybuffer.h"

#include <QGuiApplication>
#include <QScreen>

using namespace Qt::StringLiterals;

namespace shop {

namespace {

bool blank(const core::Value &v) { return v.isNull() || v.isEmpty(); }

QString textOf(const core::Value &v)
{
    return v.isText() ? v.toString().trimmed() : core::toLiteral(v).trimmed();
}

// A condition "expression = key" with the key as a literal of the language.
QString equals(const QString &expression, const core::Value &key)
{
    // The key has to become source text because the filter is a condition in the language. A date
    // of 5 March 2024 on field D gives (D)=CTOD('05.03.2024'); the parentheses hold a compound
    // expression together.
    QString literal;
    if (key.isText())
        literal = core::VALTOTIPs(key.toString());
    else if (key.isDate())
        literal = u"CTOD('"_s + key.toDate().toString(u"dd.MM.yyyy"_s) + u"')"_s;
    else if (key.isLogical())
        literal = key.toBool() ? u".T."_s : u".F."_s;
    else
        literal = core::toLiteral(key);
    return u'(' + expression + u")="_s + literal;
}

const engine::IndexTag *tagNamed(const engine::Cursor &c, const QString &name)
{
    for (const engine::IndexTag &t : c.table().tags())
        if (t.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

// The cursor's filter and deleted-rows setting, put back as they were.
class CursorKeep
{
public:
    explicit CursorKeep(engine::Cursor &c)
        : m_c(c)
        , m_filter(c.filter())
        , m_deleted(c.showDeleted())
    {
    }
    ~CursorKeep()
    {
        m_c.setShowDeleted(m_deleted);
        m_c.setFilter(m_filter);
    }
    CursorKeep(const CursorKeep &) = delete;
    CursorKeep &operator=(const CursorKeep &) = delete;

private:
    engine::Cursor &m_c;
    engine::CursorFilter m_filter;
    bool m_deleted;
};

} // namespace

BrowaliasPlan browaliasPlan(const core::Args &args)
{
    BrowaliasPlan plan;
    engine::Session &s = engine::currentSession();
    // A first argument that is blank or not text selects the current work area.
    const QString given = args.value(0).isText() ? args[0].toString().trimmed() : QString();
    engine::WorkArea *area = given.isEmpty() ? s.area(s.selected()) : s.area(given);
    if (!area || !area->cursor) {
        core::fail(u"Не открыта таблица "_s + (given.isEmpty() ? u"в текущей области"_s : given));
        return plan;
    }
    engine::Cursor &c = *area->cursor;
    plan.alias = area->alias;

    // The key expression and the start of the title.
    QString keyExpression;
    // Omitting the third argument and passing it blank differ: omitted means the table's key
    // field, blank means the record number, marked from here on by an empty keyExpression.
    if (args.size() >= 3) {
        if (!blank(args[2])) {
            keyExpression = textOf(args[2]);
            plan.title = keyExpression;
        } else {
            plan.title = u"RECNO()"_s;
        }
    } else {
        keyExpression = c.table().keyField().name;
        plan.title = keyExpression;
    }

    // The key.
    core::Value key;
    bool allRows = false;
    if (args.size() >= 2 && !blank(args[1])) {
        key = args[1];
    } else if (keyExpression.isEmpty() && args.size() >= 2 && args[1].isNull()) {
        plan.title = u"все записи"_s;
        allRows = true;
    } else if (keyExpression.isEmpty()) {
        key = double(c.recNo());
    } else {
        // Without a key the current row supplies it, so the window shows what shares this row's
        // value.
        key = engine::evaluateOn(c, keyExpression);
    }
    if (!allRows)
        plan.title += u'=' + core::toLiteral(key).trimmed();

    // What is shown.
    if (allRows) {
    } else if (const engine::IndexTag *tag = tagNamed(c, keyExpression)) {
        plan.order = tag->name;
        plan.filter = equals(tag->expression, key);
    } else if (keyExpression.isEmpty()) {
        // A number outside 1 to recCount() sets neither record nor filter, so the browse shows all
        // rows.
        const qint64 n = key.isNumeric() ? key.toInt() : 0;
        if (n >= 1 && n <= c.recCount()) {
            plan.oneRecord = true;
            plan.record = n;
        }
    } else {
        plan.oneRecord = true;
        plan.filter = equals(keyExpression, key);
    }

    if (args.size() >= 4 && !blank(args[3]))
        plan.title = textOf(args[3]);
    // This comes after the caller's own title is applied, so the read-only mark is added to that
    // as well.
    if (c.isReadOnly())
        plan.title += u" (ReadOnly)"_s;
    return plan;
}

bool BROWALIAS(const core::Args &args)
{
    FW_FRAME("BROWALIAS");
    engine::Session &s = engine::currentSession();
    // This guard is taken before select() and the next one after it: the first remembers the
    // caller's area, the second the chosen table. They unwind in reverse order.
    const engine::AreaGuard former(s);
    BrowaliasPlan plan = browaliasPlan(args);
    if (plan.alias.isEmpty())
        return true;
    s.select(plan.alias);
    const engine::AreaGuard position(s); // the table's record and order
    engine::Cursor &c = *s.cursor(plan.alias);
    const CursorKeep keep(c);
    // Deleted rows are made visible before any search, so that a key held by such a row is found
    // too.
    c.setShowDeleted(true);
    if (!plan.order.isEmpty())
        c.setOrder(plan.order);
    QString error;
    if (plan.record > 0) {
        if (c.goRecord(plan.record)) {
            // The browse is narrowed by a condition, so the record number is translated into the
            // row's key: key field ID with value 42 gives "ID=42".
            const qint64 k = c.key();
            engine::setFilter(c, c.table().keyField().name + u'=' + QString::number(k), &error);
        } else {
            plan.oneRecord = false;
        }
    } else if (!plan.filter.isEmpty()) {
        if (!engine::setFilter(c, plan.filter, &error)) {
            core::fail(error);
            return true;
        }
        // The first filter may match several rows. Its top row is taken and a second filter on the
        // unique key replaces it; with no match the filter is dropped and the window shows all
        // rows.
        if (plan.oneRecord) {
            // The first row that holds the key, alone; else all rows.
            if (c.goTop() && !c.eof()) {
                const qint64 k = c.key();
                engine::setFilter(c, c.table().keyField().name + u'=' + QString::number(k));
            } else {
                c.clearFilter();
                plan.oneRecord = false;
            }
        }
    }
    // Changing the filter can leave the cursor on a row outside it, so the window starts from the
    // first visible one.
    c.goTop();

    services::BrowseOptions options;
    options.title = plan.title;
    options.readOnly = c.isReadOnly();
    options.oneRecord = plan.oneRecord;
    options.timeoutSeconds = 60;
    services::clearTypeahead();
    services::BrowseWindow window(c, options);
    window.setObjectName(u"BROWALIAS"_s);
    // The size of the service window: 15 (one record: 24) rows of 25 and
    // 79 columns of 80 of the screen, centred.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect full = screen->availableGeometry();
        // Multiplying before dividing keeps the integer result accurate: a height of 1000 gives
        // 600, or 960 for one record, and a width of 1600 gives 1580.
        const int h = full.height() * (plan.oneRecord ? 24 : 15) / 25;
        const int w = full.width() * 79 / 80;
        window.resize(w, h);
        window.move(full.left() + (full.width() - w) / 2, full.top() + (full.height() - h) / 2);
    }
    // The window was declared after the guards, so it is destroyed before they restore the cursor
    // it uses.
    runtime::execModal(&window);
    return true;
}

} // namespace shop
