/*
 * Shows an array, or the properties of an object, as a grid in a modal window, and lets an array
 * given by its variable name be edited there. massedit copies the source, measures its columns to
 * choose field types, loads the rows into a temporary table and browses that through a cursor.
 * Edits therefore reach the named array only after the window closes, the cells have been compared
 * with the copy and the user has agreed. While the window is open, a shared Editor record points
 * at it and its cursor, and the key filter turns hot keys into WithCurrentMassEditTable calls on
 * that record. Nested calls save and restore the record.
 */
#include "shop/massedit.h"

#include "core/array.h"
#include "core/error.h"
#include "core/literal.h"
#include "core/notice.h"
#include "core/vars.h"
#include "engine/cursor.h"
#include "engine/database.h"
#include "engine/session.h"
#include "runtime/guard.h"
#include "services/beeper.h"
#include "services/browsewindow.h"
#include "services/dialogs.h"
#include "services/talkwindow.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMetaProperty>
#include <QPointer>
#include <QTableView>
#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace shop {

namespace {

// Serves both as the reply to a call without arguments and as the notice shown when editing
// starts; \r separates its lines.
const QString kHelp = u"Добавление Ctrl-N\rВставка    Ctrl-INS\rУдаление   Ctrl-DEL"_s;

// The hot keys of the editor while they are bound: Ctrl+N, Ctrl+INS and
// Ctrl+DEL anywhere in the program act on the editor's window.
class EditorKeys : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// The editor of the moment: its window, its rows and its hot keys.
struct Editor {
    // Turns null by itself when the window is destroyed, which is how the key handling and
    // redisplay notice that no editor is open.
    QPointer<services::BrowseWindow> window;
    // Not owned: it comes from the session local to massedit, so massedit must put the previous
    // pointer back before that session ends.
    engine::Cursor *cursor = nullptr;
    EditorKeys *keys = nullptr;
    int bound = 0; // how many times the keys were bound
};

// One record for the whole program, made on first use. It describes the innermost open window, not
// a list of them.
Editor &editor()
{
    static Editor e;
    return e;
}

// Only grows, so successive calls, nested ones included, get distinct table and window names.
int g_tables = 0;

// Sees events on their way to any object, because it is installed on the application. A matching
// key is swallowed even when the command is then refused, so it never reaches the focused widget.
bool EditorKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return QObject::eventFilter(watched, event);
    auto *k = static_cast<QKeyEvent *>(event);
    // Other modifier flags are masked out, so Ctrl+Ins on the numeric keypad, which carries a
    // keypad flag, matches as well.
    const auto mods = k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    QString mode;
    if (mods == Qt::ControlModifier && k->key() == Qt::Key_N)
        mode = u"A"_s;
    else if (mods == Qt::ControlModifier && k->key() == Qt::Key_Insert)
        mode = u"I"_s;
    else if (mods == Qt::ControlModifier && k->key() == Qt::Key_Delete)
        mode = u"D"_s;
    if (mode.isEmpty())
        return QObject::eventFilter(watched, event);
    // Accepting the ShortcutOverride makes Qt deliver the key as an ordinary press instead of
    // firing a shortcut bound to it. The command runs on the KeyPress alone, otherwise one stroke
    // would add two rows.
    event->accept();
    if (event->type() == QEvent::KeyPress) {
        const Editor &e = editor();
        // Passes the window's own name, so the name test there succeeds and the test of the front
        // window decides.
        WithCurrentMassEditTable({e.window ? e.window->objectName() : QString(), mode});
    }
    return true;
}

// Empty for a value that holds no QObject as well as for an unnamed one; callers treat both alike.
QString nameOf(const core::Value &object)
{
    if (QObject *q = object.toQObject())
        return q->objectName();
    return {};
}

// The properties of an object as rows of name, "P" + type letter, value.
core::ArrayRef objectTable(const core::Value &object)
{
    QStringList names;
    if (QObject *q = object.toQObject()) {
        const QMetaObject *meta = q->metaObject();
        for (int i = 0; i < meta->propertyCount(); ++i)
            names << QString::fromLatin1(meta->property(i).name());
        for (const QByteArray &n : q->dynamicPropertyNames())
            names << QString::fromUtf8(n);
    } else if (const core::PlainRef p = object.toPlain()) {
        names = p->names();
    }
    // At least one row is made, so an object without properties still gives a table that can be
    // measured and shown.
    auto table = core::FwArray::create(std::max<int>(1, int(names.size())), 3);
    if (names.isEmpty()) {
        table->set(1, 1, QString());
        table->set(1, 2, QString());
        table->set(1, 3, QString());
    }
    // A marker handed to GETPEMx as its third argument: a result equal to it is taken as
    // unreadable. Such a row gets the type "P" without a letter and the text "Property" as its
    // value.
    const QString unread = u"\x01"_s;
    for (int r = 0; r < names.size(); ++r) {
        core::Value v;
        if (const core::PlainRef p = object.toPlain())
            v = p->get(names.at(r));
        else
            v = services::GETPEMx({object, names.at(r), unread});
        const bool readable = !(v.isText() && v.toString() == unread);
        table->set(r + 1, 1, names.at(r));
        table->set(r + 1, 2, u"P"_s + (readable ? QString(v.typeLetter()) : QString()));
        table->set(r + 1, 3, readable ? v : core::Value(u"Property"_s));
    }
    return table;
}

// A one-dimensional array of n elements counts as n rows of one column, which lets the rest of the
// code treat both shapes alike.
int rowsOf(const core::FwArray &a) { return a.isTwoDimensional() ? a.rows() : a.count(); }
int columnsOf(const core::FwArray &a) { return a.isTwoDimensional() ? a.columns() : 1; }

// Row and column count from 1; the column is ignored for a one-dimensional array. The reference
// points into the array, so it must not outlive it.
const core::Value &cell(const core::FwArray &a, int row, int column)
{
    return a.isTwoDimensional() ? a.at(row, column) : a.at(row);
}

// The kind of a value as the write-back compares it.
int kindClass(const core::Value &v)
{
    // All numeric kinds share class 1, so a currency value read back as a number is no mismatch.
    // The offset of 10 keeps the other kinds apart from it.
    if (v.isNumeric())
        return 1;
    return int(v.kind()) + 10;
}

// The value written into a field of its column.
core::Value toField(const engine::Field &f, const core::Value &v)
{
    // Text columns also take values of other kinds, as readable text: null becomes ".NULL.", an
    // object its name with a dot, or ".O." when it has none. Such a cell comes back as text, which
    // the write-back sees as a change of kind and refuses.
    if (f.type == engine::FieldType::Text || f.type == engine::FieldType::Memo) {
        if (v.isNull())
            return u".NULL."_s;
        if (v.isObject()) {
            const QString n = nameOf(v);
            return n.isEmpty() ? u".O."_s : n + u'.';
        }
        if (v.isText())
            return v.toString();
        return core::toLiteral(v);
    }
    // A value the field refuses even after conversion is stored as the field's empty value, so one
    // odd cell does not stop the loading.
    const core::Value c = f.coerce(v);
    return f.accepts(c) ? c : f.emptyValue();
}

// Width and decimals matter for numbers and text alone; a letter without a case of its own, "C"
// among them, gives a text field at least one character wide.
engine::Field fieldOf(const MassEditColumn &c, const QString &name)
{
    switch (c.type.unicode()) {
    case u'M':
        return engine::Field::memo(name);
    case u'N':
        return engine::Field::number(name, c.width, c.decimals);
    case u'D':
        return engine::Field::date(name);
    case u'T':
        return engine::Field::dateTime(name);
    case u'L':
        return engine::Field::logical(name);
    default:
        return engine::Field::text(name, std::max(1, c.width));
    }
}

QString centred(const QString &text, int width)
{
    // An odd space goes to the right: "CT1" in a width of 10 gets 3 spaces before and 4 after.
    // Text longer than the width is returned whole.
    const int pad = std::max(0, width - int(text.size()));
    return QString(pad / 2, u' ') + text + QString(pad - pad / 2, u' ');
}

// Rows of the editor's table in key order, marked ones included.
std::vector<qint64> keysOf(engine::Cursor &c)
{
    // Walks the given cursor itself and leaves it at the end, so a caller that needs the current
    // row must note its key first.
    std::vector<qint64> keys;
    for (bool more = c.goTop(); more && !c.eof(); more = c.skip(1))
        keys.push_back(c.key());
    return keys;
}

// Reloads the grid after a command and selects the row the cursor stands on, so a command chooses
// the selected row by where it leaves the cursor.
void redisplay()
{
    Editor &e = editor();
    if (e.window) {
        const qint64 key = e.cursor ? e.cursor->key() : 0;
        e.window->model()->refresh();
        // Fetches all remaining rows, as the wanted one may lie beyond those loaded so far and the
        // search below would miss it.
        while (e.window->model()->canFetchMore({}))
            e.window->model()->fetchMore({});
        for (int r = 0; r < e.window->model()->rowCount(); ++r) {
            if (e.window->model()->keyAt(r) == key && e.window->grid()) {
                // Column 0 is the hidden key, so column 1 is made current when there is one.
                e.window->grid()->setCurrentIndex(
                    e.window->model()->index(r, std::min(1, e.window->model()->columnCount() - 1)));
                break;
            }
        }
        if (e.cursor && key)
            e.cursor->goKey(key);
        e.window->show();
        e.window->raise();
    }
}

} // namespace

// Packs the width and the decimals of a column into one number: the width is the whole part, the
// decimals the first digit after the point. The literals 12.5 and 3.25 both give width 5, the
// larger number of decimals is 2, and the result is 5.2.
double MAXLEN(const core::FwArray &a, int column)
{
    int width = 1;
    int decimals = 0;
    const int rows = rowsOf(a);
    for (int r = 1; r <= rows; ++r) {
        const core::Value &v = a.isTwoDimensional() ? a.at(r, std::max(1, column)) : a.at(r);
        switch (v.kind()) {
        case core::Value::Kind::Number:
        case core::Value::Kind::Currency: {
            const QString t = core::toLiteral(v).trimmed();
            // One character more than the literal, but a number never asks for more than 12.
            width = std::max(width, std::min(int(t.size()) + 1, 12));
            const qsizetype point = t.indexOf(u'.');
            if (point >= 0)
                decimals = std::max(decimals, int(t.size() - point - 1));
            break;
        }
        case core::Value::Kind::Text:
            width = std::max(width, int(v.toString().size()));
            break;
        case core::Value::Kind::Date:
            width = 10;
            break;
        case core::Value::Kind::DateTime:
            width = 19;
            break;
        case core::Value::Kind::Logical:
            width = 3;
            break;
        case core::Value::Kind::Object:
        case core::Value::Kind::Null:
            width = 20;
            break;
        default:
            core::showNotice(u"Неизвестный тип "_s + v.typeLetter());
            services::BEEPER(5);
            break;
        }
    }
    // Keeps room for a digit and the point: width 5 allows at most 3 decimals. For width 1 the
    // difference is negative and the clamp makes it 0.
    decimals = std::clamp(std::min(decimals, width - 2), 0, 5);
    return std::round((width + decimals / 10.0) * 10) / 10;
}

// The form called with a list of values. Without an array it reports the wrong call and returns 0;
// a column below 1 is read as column 1 by the other form.
core::Value MAXLEN(const core::Args &args)
{
    const core::ArrayRef a = args.value(0).toArray();
    if (!a) {
        core::fail(u"Неверный вызов"_s);
        return 0;
    }
    return MAXLEN(*a, int(args.value(1).toInt()));
}

// Chooses the field for a column from its measure and the kind of its first row. The order of the
// tests matters: an earlier return, such as the one for text, skips the search for mixed kinds.
MassEditColumn masseditColumn(const core::FwArray &a, int column, bool objectTable)
{
    if (objectTable) {
        static const int widths[] = {32, 2, 80};
        return {u'C', widths[std::clamp(column, 1, 3) - 1], 0};
    }
    const double measure = MAXLEN(a, column);
    const int width = int(measure);
    // Rounded, because the difference is not exact in binary: 5.2 less 5 times 10 must give 2, not
    // 1.
    const int decimals = int(std::lround((measure - width) * 10));
    const core::Value &first = cell(a, 1, column);
    // Long numbers are kept as text: a measure of 12.2 makes 14 and becomes a text field of 14,
    // while 12.1 makes 13 and stays numeric.
    if (first.isNumeric() && width + decimals >= 14)
        return {u'C', width + decimals, 0};
    if (first.isObject() || first.isNull())
        return {u'C', 20, 0};
    if (first.isText()) {
        if (width > 80)
            return {u'M', 0, 0};
        // A fraction in the measure of a text column shows that numbers with decimals are mixed
        // in; the column then gets a fixed width of 15.
        return {u'C', measure == width ? width : 15, 0};
    }
    if (a.isTwoDimensional()) {
        // Compares the first 100 rows at most. A later value of another kind is converted, or
        // emptied, by toField.
        for (int r = 2; r <= std::min(100, a.rows()); ++r) {
            if (kindClass(a.at(r, column)) != kindClass(first))
                return {u'C', 20, 0};
        }
    }
    if (first.isNumeric())
        return {u'N', width, decimals};
    if (first.isDate())
        return {u'D', 8, 0};
    if (first.isDateTime())
        return {u'T', 8, 0};
    if (first.isLogical())
        return {u'L', 1, 0};
    return {u'C', width, 0};
}

// Has three uses: without arguments it returns the help text, with one logical value it binds or
// releases the hot keys, and with a window name and a mode letter it changes the rows of the open
// editor.
core::Value WithCurrentMassEditTable(const core::Args &args)
{
    Editor &e = editor();
    if (args.isEmpty())
        return kHelp;
    if (args.size() == 1 && args[0].isLogical()) {
        if (args[0].toBool()) {
            // Binding is counted, so nested editors share one filter: with two open the count is
            // 2, and closing the inner one leaves 1 and the keys still working.
            if (e.bound++ == 0) {
                e.keys = new EditorKeys;
                qApp->installEventFilter(e.keys);
            }
        } else if (e.bound > 0 && --e.bound == 0) {
            // Qt forgets a filter object when it is destroyed, so no separate removal is needed.
            delete e.keys;
            e.keys = nullptr;
        }
        return true;
    }
    const QString name = args.value(0).isText() ? args[0].toString().trimmed() : QString();
    const QString mode = args.value(1).isText() ? args[1].toString().trimmed() : QString();
    if (!e.window || !e.cursor)
        return false;
    QWidget *front = QApplication::activeModalWidget();
    if (!front)
        front = QApplication::activeWindow();
    // Both the front window and the given name must be the editor's. Otherwise the rows stay
    // untouched, and the beep and the raised window show where the command belongs.
    if (!front || front->objectName().compare(e.window->objectName(), Qt::CaseInsensitive) != 0
        || name.compare(e.window->objectName(), Qt::CaseInsensitive) != 0) {
        services::BEEPER();
        redisplay();
        return false;
    }
    engine::Cursor &c = *e.cursor;
    // The command applies to the row selected in the grid, so the cursor is moved there first;
    // with no selected row it stays where it is.
    if (const int row = e.window->currentRow(); row >= 0)
        if (const qint64 k = e.window->model()->keyAt(row))
            c.goKey(k);
    if (mode.compare(u"A"_s, Qt::CaseInsensitive) == 0) {
        c.appendBlank();
    } else if (mode.compare(u"I"_s, Qt::CaseInsensitive) == 0) {
        // The table keeps its rows in key order: a new last row, and every
        // row from the current one moves one down.
        const qint64 current = c.eof() ? 0 : c.key();
        std::vector<qint64> keys = keysOf(c);
        c.appendBlank();
        keys.push_back(c.key());
        // Starts at the new last row, so an insert without a current row, as in an empty table,
        // simply appends.
        std::size_t at = keys.size() - 1;
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == current)
                at = i;
        // Goes from the end upwards so that each row is copied before it is overwritten. With keys
        // 1, 2, 3, current row 2 and new row 4, row 3 goes to 4, then 2 to 3, and row 2 is emptied
        // below.
        for (std::size_t i = keys.size() - 1; i > at; --i) {
            c.goKey(keys[i - 1]);
            const std::vector<core::Value> values = c.values();
            const bool marked = c.isDeleted();
            c.goKey(keys[i]);
            // Field 0 is the key and stays with its row; only the contents move.
            for (int f = 1; f < c.fieldCount(); ++f)
                c.setValue(f, values[std::size_t(f)]);
            // The deletion mark travels with the values, otherwise a different row would be
            // dropped on saving.
            if (marked && !c.isDeleted())
                c.markDeleted();
            else if (!marked && c.isDeleted())
                c.recall();
        }
        c.goKey(keys[at]);
        for (int f = 1; f < c.fieldCount(); ++f)
            c.setValue(f, c.table().field(f).emptyValue());
        // The emptied row may still carry the mark of the row that moved down.
        if (c.isDeleted())
            c.recall();
    } else if (mode.compare(u"D"_s, Qt::CaseInsensitive) == 0) {
        // Only switches the mark, so a second press brings the row back. Marked rows are left out
        // when the array is written back.
        if (!c.eof() && c.isDeleted())
            c.recall();
        else if (!c.eof())
            c.markDeleted();
    } else {
        core::fail(u"Неверный вызов"_s);
        return false;
    }
    redisplay();
    return true;
}

// Takes the source, the starting row, a comma-separated list of headers and the sort column.
// Returns false on failure, the field list for a read-only view, and the record number of the last
// row for a named array.
core::Value massedit(const core::Args &args)
{
    FW_FRAME("massedit");
    if (args.isEmpty()) {
        core::showNotice(u"Нет параметров"_s);
        return false;
    }
    const core::Value source = args[0];
    core::ArrayRef work;
    QString arrayName;
    QString title;
    bool objectRows = false;
    if (source.isArray() && source.toArray()) {
        const core::FwArray &a = *source.toArray();
        // A copy, so the caller's array is never touched.
        work = std::make_shared<core::FwArray>(a);
        title = u" @Массив["_s
            + (a.isTwoDimensional()
                    ? QString::number(a.rows()) + u',' + QString::number(a.columns())
                    : QString::number(a.count()))
            + u']';
    } else if (source.isText()) {
        arrayName = source.toString().trimmed();
        const core::ArrayRef named = arrayName.isEmpty() ? nullptr : core::vars().array(arrayName);
        if (!named) {
            core::showNotice(u"Нет массива "_s + arrayName);
            return false;
        }
        // This copy is also the "before" state with which the edited rows are compared at the end.
        work = std::make_shared<core::FwArray>(*named);
        title = u" Массив "_s + arrayName + u' ';
    } else if (source.isObject()) {
        work = objectTable(source);
        objectRows = true;
        const QString n = nameOf(source);
        title = u" Обьект "_s + (n.isEmpty() ? QString() : n + u' ');
    } else {
        core::fail(u"Ошибочный тип 1го параметра "_s + source.typeLetter());
        return false;
    }
    // Only an array given by name can be edited, because the name is what the result is written
    // back to.
    const bool editing = !arrayName.isEmpty();

    // The fields and their headers.
    const int columns = columnsOf(*work);
    const QStringList headers =
        args.value(2).isText() ? args[2].toString().split(u',') : QStringList();
    // The key comes first, so array column n is field n and caption n throughout.
    std::vector<engine::Field> fields {engine::Field::key(u"NN"_s)};
    QStringList captions {u"NN"_s};
    QStringList fieldList;
    for (int col = 1; col <= columns; ++col) {
        const QString name = u"CT"_s + QString::number(col);
        const engine::Field f = fieldOf(masseditColumn(*work, col, objectRows), name);
        fields.push_back(f);
        const QString header = col <= headers.size() ? headers.at(col - 1).trimmed() : name;
        const int shown =
            std::max(f.type == engine::FieldType::Memo ? 4 : f.width, int(header.size()));
        const QString caption = centred(header, shown);
        captions << caption;
        // For a width of 10 and no header the first entry is CT1:W=17:H="   CT1    ", the width
        // being 1.7 times 10.
        fieldList << name + u":W="_s + QString::number(std::lround(1.7 * shown)) + u":H=\""_s
                + caption + u'"';
    }

    // The temporary table, in a container of its own.
    QTemporaryDir dir;
    const QString table = u"MASSEDIT_"_s + QString::number(++g_tables);
    engine::Schema schema;
    schema.add(engine::TableDef(table, fields));
    QString error;
    // Declared after the directory and before the window, so on return the window is destroyed
    // first, then the session, and the directory with its files last.
    engine::Session session(u"massedit"_s);
    if (!dir.isValid() || !engine::database::create(dir.filePath(u"massedit"_s), schema, &error)
        || !session.open(dir.filePath(u"massedit"_s), engine::OpenMode::Shared)) {
        core::showNotice(u"Ошибка создания курсора"_s);
        return false;
    }
    engine::Cursor *c = session.use(table);
    if (!c) {
        core::showNotice(u"Ошибка создания курсора"_s);
        return false;
    }
    // Rows are collected while loading and written by the single save below; buffering is then
    // switched off for the editing.
    c->setBuffering(engine::Buffering::Table);
    const int rows = rowsOf(*work);
    for (int r = 1; r <= rows; ++r) {
        c->appendBlank();
        for (int col = 1; col <= columns; ++col)
            c->setValue(col, toField(fields[std::size_t(col)], cell(*work, r, col)));
    }
    if (!c->save().ok) {
        core::showNotice(u"Ошибка создания курсора"_s);
        return false;
    }
    c->setBuffering(engine::Buffering::None);
    if (const int sortColumn = int(args.value(3).toInt()); sortColumn >= 1 && sortColumn <= columns)
        c->setOrderExpression(u"sort"_s, u"CT"_s + QString::number(sortColumn));
    c->goTop();
    // A starting row outside the array is ignored and the cursor stays at the top.
    if (const qint64 row = args.value(1).toInt(); row >= 1 && row <= rows)
        c->goRecord(row);
    // Marked rows stay visible while editing, so that Ctrl+Del can restore them.
    c->setShowDeleted(editing);

    services::BrowseOptions options;
    options.title = title;
    options.readOnly = !editing;
    options.captions = captions;
    services::BrowseWindow window(*c, options);
    // WithCurrentMassEditTable recognises the editor by this name.
    window.setObjectName(u"MASSEDIT"_s + QString::number(g_tables));
    window.grid()->hideColumn(0);
    window.grid()->setFont(QFont(u"Courier"_s, 10));
    const QFontMetrics metrics(window.grid()->font());
    for (int col = 1; col <= columns; ++col)
        window.grid()->setColumnWidth(col,
            metrics.averageCharWidth()
                    * int(std::lround(1.7 * std::max(1, int(captions.at(col).size()))))
                + 8);

    // An editor opened from within another takes over the shared record; the saved values give it
    // back to the outer one.
    Editor &e = editor();
    const QPointer<services::BrowseWindow> savedWindow = e.window;
    engine::Cursor *const savedCursor = e.cursor;
    e.window = &window;
    e.cursor = c;
    if (editing) {
        WithCurrentMassEditTable({true});
        core::showNotice((u"EDIT ARRAY "_s + arrayName + u'\r' + kHelp).left(250));
    }
    runtime::execModal(&window);
    if (editing)
        WithCurrentMassEditTable({false});
    // Must happen on both ways out, since the cursor and the window end with this call.
    e.window = savedWindow;
    e.cursor = savedCursor;
    if (!editing)
        return fieldList.join(u", "_s);

    // Writing back.
    const qint64 result = c->recNo();
    // Hiding the marked rows makes them count as removed, and dropping the sort order lets row r
    // of the kept rows be compared with row r of the array.
    c->setShowDeleted(false);
    c->setOrder(QString());
    std::vector<std::vector<core::Value>> kept;
    for (bool more = c->goTop(); more && !c->eof(); more = c->skip(1))
        kept.push_back(c->values());
    // A different number of rows is a change by itself. The cells are compared only when the
    // numbers agree, which also keeps r - 1 within the kept rows.
    bool changed = int(kept.size()) != rows;
    bool mismatch = false;
    for (int r = 1; r <= rows && !changed && !mismatch; ++r) {
        for (int col = 1; col <= columns; ++col) {
            const core::Value &was = cell(*work, r, col);
            const core::Value &now = kept[std::size_t(r - 1)][std::size_t(col)];
            if (kindClass(was) != kindClass(now)) {
                mismatch = true;
                break;
            }
            // Text is compared without outer spaces, so adding or removing only those does not
            // count as a change.
            const bool same = was.isText()
                ? was.toString().trimmed() == now.toString().trimmed()
                : (was.isNumeric() ? was.toDouble() == now.toDouble() : was == now);
            changed = changed || !same;
        }
    }
    if (mismatch) {
        services::D_D({-1, -1, 1,
            u"Изменения в массиве не могут быть записаны\rСтолбцы содержат разнотипную информацию"_s});
    } else if (changed
        && services::D_D(
            {-1, -1, 1, false, u"Записать изменения в массив "_s + arrayName + u" ?"_s})
               .toBool()) {
        // Looked up again by name after the window has closed; if the array no longer exists,
        // nothing is written.
        core::ArrayRef named = core::vars().array(arrayName);
        if (named && kept.empty()) {
            named->clear();
        } else if (named) {
            const int n = std::max<int>(1, int(kept.size()));
            // Resized to the kept rows before they are stored. A two-dimensional array keeps its
            // columns, and 0 columns stands for a one-dimensional one.
            named->resize(n, named->isTwoDimensional() ? named->columns() : 0);
            for (int r = 1; r <= int(kept.size()); ++r)
                for (int col = 1; col <= columns; ++col) {
                    if (named->isTwoDimensional())
                        named->set(r, col, kept[std::size_t(r - 1)][std::size_t(col)]);
                    else
                        named->set(r, kept[std::size_t(r - 1)][std::size_t(col)]);
                }
        }
    }
    // Returned whether or not the changes were saved.
    return double(result);
}

} // namespace shop
