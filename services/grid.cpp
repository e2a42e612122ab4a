/*
 * Shows the rows of a cursor in a table whose look is driven by named properties. Setting a
 * property of the grid, a column, a header or a cell control runs its propertyChanged, which
 * repaints, lays out the columns or queues a refresh. refresh() walks the cursor, evaluates the
 * columns' sources and per-row look expressions, and hands the finished rows to GridModel, so
 * painting reads stored values and not the cursor. GridDelegate passes edited text to writeCell(),
 * which writes the field and queues another refresh. Moving the current row moves the cursor with
 * it.
 */
#include "services/grid.h"

#include "core/error.h"
#include "core/notice.h"
#include "core/numtext.h"
#include "engine/cursor.h"
#include "engine/expr/expr.h"
#include "engine/query.h"
#include "engine/session.h"
#include "services/beeper.h"
#include "services/browsewindow.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVarLengthArray>

#include <optional>

using namespace Qt::StringLiterals;

namespace services {

namespace {

QString fold(const QString &s) { return s.trimmed().toLower(); }

// The per-row properties of a column, in the order the look is kept.
enum Dyn {
    DynBack,
    DynFore,
    DynBold,
    DynItalic,
    DynStrike,
    DynUnder,
    DynSize,
    DynName,
    DynAlign,
    DynCount
};

// Indexed by Dyn when refresh() reads the expressions, so both lists must keep the same order;
// swapping two names would apply one property's values as another's.
const char16_t *const kDynamicNames[DynCount] = {u"DynamicBackColor", u"DynamicForeColor",
    u"DynamicFontBold", u"DynamicFontItalic", u"DynamicFontStrikeThru", u"DynamicFontUnderLine",
    u"DynamicFontSize", u"DynamicFontName", u"DynamicAlignment"};

// A value as a cell shows it: a field by its type and decimals, an
// expression's value by the framework's number text.
QString valueText(const core::Value &v, const engine::Field *f, bool blankZero)
{
    using K = core::Value::Kind;
    switch (v.kind()) {
    case K::Null:
        return u".NULL."_s;
    case K::Logical:
        return v.toBool() ? u".T."_s : u".F."_s;
    case K::Number:
    case K::Currency:
        if (blankZero && v.toDouble() == 0)
            return {};
        if (f && f->type == engine::FieldType::Currency)
            return core::ALLTSTR(v, 4);
        // The field fixes the decimals: an integer field shows none, a number field its own count.
        // An expression has no field, so ALLTSTR picks the form.
        if (f && (f->type == engine::FieldType::Number || f->type == engine::FieldType::Integer))
            return core::ALLTSTR(v, f->type == engine::FieldType::Integer ? 0 : f->decimals);
        return core::ALLTSTR(v);
    case K::Text:
        return v.toString();
    case K::Date: {
        const QDate d = v.toDate();
        return d.isValid() ? d.toString(u"dd.MM.yyyy"_s) : QString();
    }
    case K::DateTime: {
        const QDateTime t = v.toDateTime();
        return t.isValid() ? t.toString(u"dd.MM.yyyy HH:mm:ss"_s) : QString();
    }
    default:
        return v.debugText();
    }
}

// While rows are filled, only the first error of an expression reaches the
// handler: a wrong expression would otherwise ask once for every row.
class FirstErrorOnly
{
public:
    FirstErrorOnly()
        : m_previous(core::errorHandler())
    {
        // The lambda holds this, so the object must not be copied; the destructor puts the
        // previous handler back before the captured pointer goes stale.
        core::setErrorHandler([this](const core::ErrorInfo &e) {
            if (m_seen)
                return core::ErrorChoice::Ignore;
            // Set before the previous handler runs, so an error raised while that handler is at
            // work is ignored as well.
            m_seen = true;
            return m_previous ? m_previous(e) : core::ErrorChoice::Ignore;
        });
    }
    ~FirstErrorOnly() { core::setErrorHandler(m_previous); }
    FirstErrorOnly(const FirstErrorOnly &) = delete;
    FirstErrorOnly &operator=(const FirstErrorOnly &) = delete;

private:
    core::ErrorHandler m_previous;
    bool m_seen = false;
};

// One scope shared by all grids, replaced through setFillScope(). refresh() calls it, if it is
// set, and holds what it returns while the rows are read.
Grid::FillScope &fillScope()
{
    static Grid::FillScope scope;
    return scope;
}

QFont fontOf(const PropertyBag &bag, QFont base)
{
    // An empty name or a size that is not positive leaves the base font's own; the four style
    // flags are taken from the bag in any case.
    const QString name = bag.property(u"FontName"_s).toString();
    if (!name.isEmpty())
        base.setFamily(name);
    const double size = bag.property(u"FontSize"_s).toDouble();
    if (size > 0)
        base.setPointSizeF(size);
    base.setBold(bag.property(u"FontBold"_s).toBool());
    base.setItalic(bag.property(u"FontItalic"_s).toBool());
    base.setStrikeOut(bag.property(u"FontStrikeThru"_s).toBool());
    base.setUnderline(bag.property(u"FontUnderLine"_s).toBool());
    return base;
}

// pointSizeF() is -1 for a font sized in pixels, which gives 9 here; otherwise the size is
// rounded, 8.25 to 8.
void declareFont(PropertyBag &bag,
    void (PropertyBag::*declare)(const QString &, const core::Value &), const QFont &f)
{
    (bag.*declare)(u"FontName"_s, f.family());
    (bag.*declare)(u"FontSize"_s, f.pointSizeF() > 0 ? std::round(f.pointSizeF()) : 9.0);
    (bag.*declare)(u"FontBold"_s, false);
    (bag.*declare)(u"FontItalic"_s, false);
    (bag.*declare)(u"FontStrikeThru"_s, false);
    (bag.*declare)(u"FontUnderLine"_s, false);
}

} // namespace

// PropertyBag

const PropertyBag::Entry *PropertyBag::find(const QString &name) const
{
    const QString n = name.trimmed();
    for (const Entry &e : m_entries) {
        if (e.name.compare(n, Qt::CaseInsensitive) == 0)
            return &e;
    }
    return nullptr;
}

bool PropertyBag::hasProperty(const QString &name) const { return find(name) != nullptr; }

core::Value PropertyBag::property(const QString &name) const
{
    // An undeclared name gives a default Value and no error, so hasProperty() is the way to tell
    // it from a declared property that holds no value.
    const Entry *e = find(name);
    return e ? e->value : core::Value();
}

QString PropertyBag::propertyName(const QString &name) const
{
    const Entry *e = find(name);
    return e ? e->name : QString();
}

// Sets declared properties only. The value is stored before propertyChanged runs, so the handler
// reads the new one; it runs even when the value is the same as before.
bool PropertyBag::setProperty(const QString &name, const core::Value &value)
{
    auto *e = const_cast<Entry *>(find(name));
    if (!e)
        return false;
    e->value = value;
    propertyChanged(e->name);
    return true;
}

// Adds a property, or overwrites one of the same name, without calling propertyChanged, so
// constructors can fill the bag before the grid and its parts are ready.
void PropertyBag::declare(const QString &name, const core::Value &initial)
{
    if (auto *e = const_cast<Entry *>(find(name))) {
        e->value = initial;
        return;
    }
    m_entries.push_back({name, initial});
}

// Red sits in the lowest byte: grey (128, 128, 128) gives 128 + 32768 + 8388608 = 8421504.
int rgbNumber(const QColor &c) { return c.red() + c.green() * 256 + c.blue() * 65536; }

// The reverse of rgbNumber: 65535 gives red 255, green 255, blue 0. A value that is not a number
// gives an invalid colour, which the grid's colour methods take as unset before they try the next
// source.
QColor colourOf(const core::Value &rgb)
{
    if (!rgb.isNumeric())
        return {};
    const qint64 n = rgb.toInt();
    return QColor(int(n & 255), int((n >> 8) & 255), int((n >> 16) & 255));
}

// GridHeader

GridHeader::GridHeader(GridColumn *column)
    : QObject(column)
{
    setObjectName(u"Header1"_s);
    declare(u"Name"_s, u"Header1"_s);
    // The column must have its object name before it makes its header, since the first caption is
    // that name.
    declare(u"Caption"_s, column->objectName());
    declare(u"ToolTipText"_s, QString());
    declare(u"Alignment"_s, 0);
    declare(u"WordWrap"_s, false);
    declare(u"BackColor"_s, core::Value());
    declare(u"ForeColor"_s, core::Value());
    declare(u"FontBold"_s, false);
}

// The constructor makes the column the parent, and this cast depends on the header staying with
// it.
GridColumn *GridHeader::column() const { return static_cast<GridColumn *>(parent()); }

QString GridHeader::caption() const { return property(u"Caption"_s).toString(); }

QString GridHeader::toolTipText() const { return property(u"ToolTipText"_s).toString(); }

void GridHeader::propertyChanged(const QString &)
{
    if (Grid *g = column()->grid())
        g->columnsChanged();
}

// GridCellControl

GridCellControl::GridCellControl(GridColumn *column, const QString &name, Kind kind)
    : QObject(column)
    , m_kind(kind)
{
    setObjectName(name);
    // Indexed by the number of the kind, so the names must follow the order of Kind.
    static const char16_t *classes[] = {u"textbox", u"editbox", u"spinner", u"checkbox"};
    m_class = QString::fromUtf16(classes[int(kind)]);
    declare(u"Name"_s, name);
    // Colours and font start as copies of the column's. A later change on the column does not
    // reach the control, while BackColor or ForeColor set on the grid does, through
    // Grid::propertyChanged.
    declare(u"BackColor"_s, column->property(u"BackColor"_s));
    declare(u"ForeColor"_s, column->property(u"ForeColor"_s));
    declare(u"DisabledBackColor"_s, column->property(u"BackColor"_s));
    declare(u"DisabledForeColor"_s, rgbNumber(QColor(128, 128, 128)));
    declare(u"Alignment"_s, 3);
    declare(u"ReadOnly"_s, false);
    declare(u"Enabled"_s, true);
    declare(u"InputMask"_s, QString());
    declare(u"Format"_s, QString());
    declare(u"BorderStyle"_s, 0);
    for (const char16_t *f :
        {u"FontName", u"FontSize", u"FontBold", u"FontItalic", u"FontStrikeThru", u"FontUnderLine"})
        declare(QString::fromUtf16(f), column->property(QString::fromUtf16(f)));
    // Zero means no limit: makeEditor() passes on a length only when it is positive.
    if (kind == Kind::TextBox || kind == Kind::EditBox)
        declare(u"MaxLength"_s, 0);
    if (kind == Kind::Spinner) {
        declare(u"KeyboardHighValue"_s, 2147483647.0);
        declare(u"SpinnerHighValue"_s, 2147483647.0);
        declare(u"KeyboardLowValue"_s, -2147483647.0);
        declare(u"SpinnerLowValue"_s, -2147483647.0);
    }
}

GridColumn *GridCellControl::column() const { return static_cast<GridColumn *>(parent()); }

void GridCellControl::setMaker(const QString &className, Maker maker)
{
    m_class = className;
    m_maker = std::move(maker);
}

// Makes the editor for one cell. A maker given to setMaker() comes first, then a plain-text editor
// for an edit box; the other kinds, spinner and checkbox included, get a line editor. GridDelegate
// loads and reads back these two widget classes and leaves others alone.
QWidget *GridCellControl::makeEditor(QWidget *parent)
{
    QWidget *w = nullptr;
    if (m_maker) {
        w = m_maker(parent, this);
    } else if (m_kind == Kind::EditBox) {
        w = new QPlainTextEdit(parent);
    } else {
        auto *line = new QLineEdit(parent);
        if (const int n = int(property(u"MaxLength"_s).toInt()); n > 0)
            line->setMaxLength(n);
        w = line;
    }
    if (w)
        w->setObjectName(objectName());
    return w;
}

void GridCellControl::propertyChanged(const QString &)
{
    // The control's properties affect painting and editors, not the stored rows, so a repaint is
    // enough.
    if (Grid *g = column()->grid())
        g->viewport()->update();
}

// GridColumn

GridColumn::GridColumn(Grid *grid, const QString &name)
    : QObject(grid)
{
    setObjectName(name);
    declare(u"Name"_s, name);
    declare(u"ControlSource"_s, QString());
    declare(u"CurrentControl"_s, u"Text1"_s);
    declare(u"Width"_s, 75);
    // The column is not yet in the grid's list while it is being built, so the first one gets 1.
    declare(u"ColumnOrder"_s, int(grid->columns().size()) + 1);
    declare(u"Visible"_s, true);
    declare(u"Enabled"_s, true);
    declare(u"ReadOnly"_s, false);
    declare(u"Resizable"_s, true);
    declare(u"Movable"_s, true);
    declare(u"Sparse"_s, true);
    // 3 is none of the fixed alignments 0, 1 and 2; GridModel::alignment() then sets numbers right
    // and other values left.
    declare(u"Alignment"_s, 3);
    declare(u"Format"_s, QString());
    declare(u"InputMask"_s, QString());
    declare(u"BackColor"_s, grid->property(u"BackColor"_s));
    declare(u"ForeColor"_s, grid->property(u"ForeColor"_s));
    declareFont(*this, &GridColumn::declare, grid->font());
    for (const char16_t *d : kDynamicNames)
        declare(QString::fromUtf16(d), QString());
    declare(u"DynamicCurrentControl"_s, QString());
    declare(u"DynamicInputMask"_s, QString());
    // The header copies the object name and the control copies colours and font, so both are made
    // after those are set. Text1 is the control that CurrentControl names above.
    m_header = new GridHeader(this);
    addControl(u"Text1"_s, GridCellControl::Kind::TextBox);
}

Grid *GridColumn::grid() const { return static_cast<Grid *>(parent()); }

GridCellControl *GridColumn::control(const QString &name) const
{
    for (GridCellControl *c : m_controls) {
        if (c->objectName().compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return c;
    }
    return nullptr;
}

GridCellControl *GridColumn::currentControl() const
{
    GridCellControl *c = control(property(u"CurrentControl"_s).toString());
    // An unknown name falls back to the first control; nullptr comes back only when the column has
    // none.
    return c ? c : (m_controls.empty() ? nullptr : m_controls.front());
}

GridCellControl *GridColumn::addControl(const QString &name, GridCellControl::Kind kind)
{
    // A control of the same name is deleted and replaced, so pointers to the old one become
    // invalid. The new one goes to the end of the list, which can change the control that
    // currentControl() falls back to.
    if (GridCellControl *old = control(name)) {
        std::erase(m_controls, old);
        delete old;
    }
    auto *c = new GridCellControl(this, name, kind);
    m_controls.push_back(c);
    return c;
}

QString GridColumn::controlSource() const { return property(u"ControlSource"_s).toString(); }

bool GridColumn::isEditable() const
{
    return property(u"Enabled"_s).toBool() && !property(u"ReadOnly"_s).toBool();
}

void GridColumn::propertyChanged(const QString &name)
{
    Grid *g = grid();
    if (!g)
        return;
    const QString n = fold(name);
    // A new source or per-row expression changes the stored rows, so the cursor must be read
    // again; the other properties need just layout and repainting. The prefix covers
    // DynamicBackColor and the rest of that group.
    if (n == u"controlsource"_s || n.startsWith(u"dynamic"_s))
        g->refreshLater();
    g->columnsChanged();
}

// The rows as the grid shows them: each row's key, each cell's text and
// value, and the per-row look of the columns that have one.
class GridModel : public QAbstractTableModel
{
public:
    // The per-row values of one cell, indexed by Dyn; an empty entry means the column has no
    // usable expression for that property.
    struct Look {
        std::optional<core::Value> dyn[DynCount];
    };
    // The cells of a row kept in the row itself for the few columns a grid
    // usually has (one allocation less for each of them).
    struct Row {
        // The cursor's key for the row; the grid uses 0 to mean no row.
        qint64 key = 0;
        QVarLengthArray<QString, 2> texts;
        QVarLengthArray<core::Value, 2> values;
        std::vector<Look> looks; // empty when no column has a per-row look
    };

    explicit GridModel(Grid *grid)
        : QAbstractTableModel(grid)
        , m_grid(grid)
    {
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_grid->columns().size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= int(m_rows.size())
            || index.column() >= int(m_grid->columns().size()))
            return {};
        const Row &r = m_rows[std::size_t(index.row())];
        const qsizetype c = index.column();
        switch (role) {
        case Qt::DisplayRole:
            // Rows filled before a column was added have no cell for it, so it shows blank until
            // the next refresh().
            return c < r.texts.size() ? r.texts[c] : QString();
        case Qt::EditRole:
            return c < r.values.size() ? QVariant::fromValue(r.values[c]) : QVariant();
        case Qt::BackgroundRole:
            return m_grid->cellBackColour(index.row(), index.column());
        case Qt::ForegroundRole:
            return m_grid->cellForeColour(index.row(), index.column());
        case Qt::FontRole:
            return m_grid->cellFont(index.row(), index.column());
        case Qt::TextAlignmentRole:
            return int(alignment(index.row(), index.column()));
        default:
            return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        // The base class would number the rows; an empty text leaves the row header blank.
        if (o == Qt::Vertical)
            return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
        const auto &cols = m_grid->columns();
        if (section < 0 || section >= int(cols.size()))
            return {};
        const GridHeader *h = cols[std::size_t(section)]->header();
        switch (role) {
        case Qt::DisplayRole:
            return h->caption();
        case Qt::ToolTipRole:
            return QVariant();
        case Qt::TextAlignmentRole: {
            const int a = int(h->property(u"Alignment"_s).toInt());
            // A header that wraps breaks its caption into lines.
            const int wrap = h->property(u"WordWrap"_s).toBool() ? int(Qt::TextWordWrap) : 0;
            return int((a == 1          ? Qt::AlignRight
                               : a == 2 ? Qt::AlignHCenter
                                        : Qt::AlignLeft)
                       | Qt::AlignVCenter)
                | wrap;
        }
        case Qt::FontRole: {
            QFont f = m_grid->horizontalHeader()->font();
            f.setBold(h->property(u"FontBold"_s).toBool());
            return f;
        }
        default:
            return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        if (!index.isValid())
            return Qt::NoItemFlags;
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        const GridColumn *col = m_grid->columns()[std::size_t(index.column())];
        // Editing needs a grid and a column that are not read-only, and a source that the last
        // refresh() found to be a writable field. A column added since then lies beyond m_editable
        // and cannot be edited yet.
        if (!m_grid->property(u"ReadOnly"_s).toBool() && col->isEditable()
            && std::size_t(index.column()) < m_editable.size()
            && m_editable[std::size_t(index.column())])
            f |= Qt::ItemIsEditable;
        return f;
    }

    Qt::Alignment alignment(int row, int column) const
    {
        const GridColumn *col = m_grid->columns()[std::size_t(column)];
        // The per-row value overrides the column's. In the default case the stored value decides:
        // 12.5 goes right, a text goes left. The row must exist, which data() has checked before
        // it calls this.
        core::Value a = col->property(u"Alignment"_s);
        if (const auto &d = look(row, column, DynAlign))
            a = *d;
        const Row &r = m_rows[std::size_t(row)];
        const bool number = column >= 0 && column < r.values.size() && r.values[column].isNumeric();
        const bool wrap = col->currentControl()
            && col->currentControl()->kind() == GridCellControl::Kind::EditBox;
        const Qt::Alignment v = wrap ? Qt::AlignTop : Qt::AlignVCenter;
        switch (int(a.toInt())) {
        case 0:
            return Qt::AlignLeft | v;
        case 1:
            return Qt::AlignRight | v;
        case 2:
            return Qt::AlignHCenter | v;
        default:
            return (number ? Qt::AlignRight : Qt::AlignLeft) | v;
        }
    }

    const std::optional<core::Value> &look(int row, int column, int which) const
    {
        // A shared empty value lets the function return a reference even where there is no entry.
        // A column of -1 is covered too: as size_t it is huge and fails the size test. A reference
        // to a real entry lasts until the rows are replaced.
        static const std::optional<core::Value> none;
        if (row < 0 || row >= int(m_rows.size()))
            return none;
        const Row &r = m_rows[std::size_t(row)];
        if (std::size_t(column) >= r.looks.size())
            return none;
        return r.looks[std::size_t(column)].dyn[which];
    }

    void setRows(std::vector<Row> rows, std::vector<bool> editable)
    {
        // Rows and edit flags change inside one reset, so the view does not see one without the
        // other. The reset also clears the view's current cell, which refresh() sets again.
        beginResetModel();
        m_rows = std::move(rows);
        m_editable = std::move(editable);
        endResetModel();
    }

    void clear() { setRows({}, {}); }

    const std::vector<Row> &rows() const { return m_rows; }
    std::vector<Row> &rows() { return m_rows; }

    // A column added at the end or the last one taken away: the view keeps
    // its rows, current cell and the sections it has.
    void beginAddColumn(int at) { beginInsertColumns({}, at, at); }
    // These calls just announce the change. columnCount() reads the grid's own list, so the grid
    // must alter that list between begin and end.
    void endAddColumn() { endInsertColumns(); }
    void beginTakeColumn(int at) { beginRemoveColumns({}, at, at); }
    void endTakeColumn() { endRemoveColumns(); }

private:
    Grid *m_grid;
    std::vector<Row> m_rows;
    // By column: whether the last fill found a field that can be written.
    std::vector<bool> m_editable;
};

// The column header. Its height is fixed (the grid's header height), so the
// table lays it out at that height whatever its captions hold: its size hint
// does not measure them (a wrapped caption is laid out as text each time).
class GridHeaderView : public QHeaderView
{
public:
    explicit GridHeaderView(QWidget *parent)
        : QHeaderView(Qt::Horizontal, parent)
    {
        // A header view made by hand is not clickable, unlike the one QTableView makes for itself.
        setSectionsClickable(true);
    }

    QSize sizeHint() const override
    {
        // Equal limits mean that applyLook() has fixed the height; before that the usual measuring
        // applies.
        if (minimumHeight() == maximumHeight())
            return {length(), minimumHeight()};
        return QHeaderView::sizeHint();
    }
};

// Draws each cell in the look the grid gives it, and makes the editor of
// the current cell from the column's current control.
class GridDelegate : public QStyledItemDelegate
{
public:
    explicit GridDelegate(Grid *grid)
        : QStyledItemDelegate(grid)
        , m_grid(grid)
    {
    }

    QString displayText(const QVariant &value, const QLocale &) const override
    {
        // Line breaks of the text break the lines of the cell.
        QString t = value.toString();
        // The pair goes first, or "\r\n" would turn into two breaks.
        t.replace(u"\r\n"_s, QString(QChar::LineSeparator));
        t.replace(u'\r', QChar::LineSeparator);
        t.replace(u'\n', QChar::LineSeparator);
        return t;
    }

    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // The grid draws the current row and cell itself.
        option->state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        const QColor back = m_grid->cellBackColour(index.row(), index.column());
        const QColor fore = m_grid->cellForeColour(index.row(), index.column());
        option->backgroundBrush = back;
        option->palette.setColor(QPalette::Text, fore);
        // Both text roles get the same colour, so it makes no difference which of them the style
        // picks.
        option->palette.setColor(QPalette::HighlightedText, fore);
        const GridColumn *col = m_grid->columns()[std::size_t(index.column())];
        if (col->currentControl()
            && col->currentControl()->kind() == GridCellControl::Kind::EditBox) {
            option->features |= QStyleOptionViewItem::WrapText;
            option->textElideMode = Qt::ElideNone;
        }
    }

    QWidget *createEditor(
        QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        GridColumn *col = m_grid->columns()[std::size_t(index.column())];
        GridCellControl *control = col->currentControl();
        return control ? control->makeEditor(parent) : nullptr;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        // The editor starts from the shown text, so a zero blanked by a Z in the column's Format
        // starts as an empty editor.
        const QString text = m_grid->cellText(index.row(), index.column());
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            line->setText(text);
        else if (auto *memo = qobject_cast<QPlainTextEdit *>(editor))
            memo->setPlainText(text);
    }

    void setModelData(
        QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const override
    {
        QString text;
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            text = line->text();
        else if (auto *memo = qobject_cast<QPlainTextEdit *>(editor))
            text = memo->toPlainText();
        else
            return;
        // Text equal to what is shown is not written, so leaving an untouched editor changes no
        // record, keeps any detail the display dropped, and queues no refresh.
        if (text == m_grid->cellText(index.row(), index.column()))
            return;
        m_grid->writeCell(index.row(), index.column(), text);
    }

private:
    Grid *m_grid;
};

// Grid

Grid::Grid(QWidget *parent, engine::Session *session)
    : QTableView(parent)
    , m_session(session)
{
    setObjectName(u"Grid1"_s);
    const QPalette p = QApplication::palette();
    declare(u"Name"_s, u"Grid1"_s);
    declare(u"RecordSource"_s, QString());
    declare(u"RecordSourceType"_s, 1);
    declare(u"ColumnCount"_s, 0);
    declare(u"BackColor"_s, rgbNumber(p.color(QPalette::Base)));
    declare(u"ForeColor"_s, rgbNumber(p.color(QPalette::Text)));
    declare(u"HighlightBackColor"_s, rgbNumber(p.color(QPalette::Highlight)));
    declare(u"HighlightForeColor"_s, rgbNumber(p.color(QPalette::HighlightedText)));
    declare(u"HighlightStyle"_s, 1);
    declare(u"AllowCellSelection"_s, true);
    declare(u"ReadOnly"_s, false);
    declare(u"RowHeight"_s, fontMetrics().height() + 4);
    declare(u"HeaderHeight"_s, fontMetrics().height() + 6);
    declare(u"DeleteMark"_s, true);
    declare(u"RecordMark"_s, true);
    declare(u"ScrollBars"_s, 3);
    declare(u"GridLines"_s, 3);
    declare(u"ToolTipText"_s, QString());
    declare(u"Enabled"_s, true);
    setHorizontalHeader(new GridHeaderView(this));
    m_model = new GridModel(this);
    setModel(m_model);
    setItemDelegate(new GridDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
        | QAbstractItemView::AnyKeyPressed);
    // Without tracking, Qt reports moves only while a button is down, and eventFilter() needs the
    // others too to follow the hovered header. The filter sits on the viewport because mouse
    // events arrive there.
    horizontalHeader()->setMouseTracking(true);
    horizontalHeader()->viewport()->setMouseTracking(true);
    horizontalHeader()->viewport()->installEventFilter(this);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Comes last, because it reads the properties declared above and acts on both headers.
    applyLook();
}

Grid::~Grid() = default;

// Without a session of its own the grid uses the one current at the time of the call, so the
// answer may change between calls.
engine::Session &Grid::session() const { return m_session ? *m_session : engine::currentSession(); }

GridColumn *Grid::addColumn(const QString &name)
{
    auto *c = new GridColumn(this, name);
    m_model->beginAddColumn(int(m_columns.size()));
    m_columns.push_back(c);
    m_model->endAddColumn();
    // propertyChanged finds no setting of this name in applyLook(), so storing the count leads to
    // a repaint and not to more columns.
    PropertyBag::setProperty(u"ColumnCount"_s, int(m_columns.size()));
    applyColumnLooks();
    return c;
}

void Grid::setColumnCount(int n)
{
    // Columns are taken and added at the end, so the others keep their settings. A negative count
    // acts as 0; going from 2 to 4 adds Column3 and Column4, which stay blank until rows are read
    // for them.
    while (int(m_columns.size()) > std::max(n, 0)) {
        m_model->beginTakeColumn(int(m_columns.size()) - 1);
        delete m_columns.back();
        m_columns.pop_back();
        m_model->endTakeColumn();
    }
    while (int(m_columns.size()) < n)
        addColumn(u"Column"_s + QString::number(m_columns.size() + 1));
    PropertyBag::setProperty(u"ColumnCount"_s, int(m_columns.size()));
    applyColumnLooks();
}

GridColumn *Grid::column(const QString &name) const
{
    for (GridColumn *c : m_columns) {
        if (c->objectName().compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return c;
    }
    return nullptr;
}

int Grid::columnIndex(const GridColumn *column) const
{
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i] == column)
            return int(i);
    }
    return -1;
}

QString Grid::recordSource() const { return property(u"RecordSource"_s).toString().trimmed(); }

void Grid::setRecordSource(const QString &alias) { setProperty(u"RecordSource"_s, alias); }

engine::Cursor *Grid::recordCursor() const
{
    // The cursor is looked up at each call and not kept, so callers must be ready for nullptr, as
    // when no source is named or the session is closed.
    const QString alias = recordSource();
    if (alias.isEmpty())
        return nullptr;
    engine::Session &s = session();
    return s.isOpen() ? s.cursor(alias) : nullptr;
}

void Grid::refreshLater()
{
    // Several changes within one pass of the event loop lead to a single refresh.
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    // The grid is the timer's context, so a destroyed grid gets no call. A direct refresh() in the
    // meantime clears the flag, and the queued call then does nothing.
    QTimer::singleShot(0, this, [this] {
        if (m_refreshQueued)
            refresh();
    });
}

void Grid::refresh()
{
    // Works in three steps: it prepares the sources of the columns, reads the rows and puts the
    // cursor back, then hands the rows to the model and finds the current one again.
    FW_FRAME("Grid.Refresh");
    m_refreshQueued = false;
    engine::Cursor *c = recordCursor();
    if (!c) {
        m_model->clear();
        return;
    }
    const int ncols = int(m_columns.size());
    // What one column reads: a field by its index, else a prepared expression. With neither, its
    // cells stay blank.
    struct Source {
        int field = -1; // a field of the record source
        const engine::Field *def = nullptr;
        std::unique_ptr<engine::expr::Evaluator> eval;
        std::unique_ptr<engine::expr::Evaluator> dyn[DynCount];
        bool blankZero = false;
    };
    // The evaluators are given a pointer to chain, and chain is given pointers to the two scopes,
    // so these are declared before sources and outlive it.
    const engine::CursorScope fields(*c);
    const engine::expr::VarsScope vars;
    const engine::expr::ChainScope chain(&fields, &vars);
    std::vector<Source> sources(static_cast<std::size_t>(ncols));
    std::vector<bool> editable(std::size_t(ncols), false);
    bool anyLook = false;
    const QString alias = recordSource();
    const auto prepare = [&](const QString &text) -> std::unique_ptr<engine::expr::Evaluator> {
        // Parsed once here and evaluated for each row later. A wrong expression is reported before
        // FirstErrorOnly is in place and gives nullptr, so its cells or its look property are left
        // out.
        engine::expr::Diagnostic diag;
        engine::expr::Expr e = engine::expr::parse(text, &diag);
        if (!e.isValid()) {
            core::fail(diag.message);
            return nullptr;
        }
        return std::make_unique<engine::expr::Evaluator>(e, &chain);
    };
    for (int i = 0; i < ncols; ++i) {
        const GridColumn *col = m_columns[std::size_t(i)];
        Source &s = sources[std::size_t(i)];
        QString src = col->controlSource().trimmed();
        // A field name with the record source's own alias loses the prefix: with the source
        // orders, "Orders.price" becomes "price". Another alias, or a name that is no field here,
        // stays as it is and is read as an expression.
        if (const int dot = src.indexOf(u'.'); dot > 0
            && src.left(dot).compare(alias, Qt::CaseInsensitive) == 0
            && c->fieldIndex(src.mid(dot + 1)) >= 0)
            src = src.mid(dot + 1);
        s.blankZero = col->property(u"Format"_s).toString().contains(u'Z', Qt::CaseInsensitive);
        if (!src.isEmpty()) {
            s.field = c->fieldIndex(src);
            if (s.field >= 0) {
                s.def = &c->table().field(s.field);
                // Field 0 is not editable; writeCell() refuses it too, and the two tests must
                // agree.
                editable[std::size_t(i)] = !c->isReadOnly() && s.field > 0;
            } else {
                s.eval = prepare(src);
            }
        }
        for (int d = 0; d < DynCount; ++d) {
            const QString text = col->property(QString::fromUtf16(kDynamicNames[d])).toString();
            if (text.trimmed().isEmpty())
                continue;
            s.dyn[d] = prepare(text);
            // Stays false when no look expression is usable, and the rows then carry no looks at
            // all.
            anyLook = anyLook || s.dyn[d] != nullptr;
        }
    }

    std::vector<GridModel::Row> rows;
    {
        engine::AreaGuard guard(session());
        const engine::SessionScope current(session());
        session().select(alias);
        // Reading moves the cursor, so the guard puts it back however the block is left. Key 0
        // stands for the end of file: goBottom() and a skip of 1 lead there again. A key that can
        // no longer be found leaves the cursor on the last row.
        const qint64 keep = c->eof() ? 0 : c->key();
        const auto back = qScopeGuard([c, keep] {
            if (keep == 0 || !c->goKey(keep)) {
                c->goBottom();
                if (keep == 0)
                    c->skip(1);
            }
        });
        const FirstErrorOnly once;
        const std::shared_ptr<void> batch = fillScope() ? fillScope()() : nullptr;
        const engine::RowAtHand atHand(*c);
        const bool hideDeleted = session().settings().deletedHidden && !c->showDeleted();
        for (bool more = c->goTop(); more && !c->eof(); more = c->skip(1)) {
            // A row marked deleted since the cursor read its keys.
            if (hideDeleted && c->isDeleted())
                continue;
            GridModel::Row row;
            row.key = c->key();
            // The row gets a cell for each column, with or without a source, so cells and columns
            // share one index.
            row.texts.resize(ncols);
            row.values.resize(ncols);
            if (anyLook)
                row.looks.resize(std::size_t(ncols));
            for (int i = 0; i < ncols; ++i) {
                Source &s = sources[std::size_t(i)];
                core::Value v;
                if (s.field >= 0)
                    v = c->value(s.field);
                else if (s.eval)
                    v = s.eval->value();
                // The text is made before v is moved away below. A column with no usable source
                // gets blank text instead of what valueText() would make of a default value.
                row.texts[i] =
                    s.field < 0 && !s.eval ? QString() : valueText(v, s.def, s.blankZero);
                row.values[i] = std::move(v);
                if (!anyLook)
                    continue;
                for (int d = 0; d < DynCount; ++d) {
                    if (s.dyn[d])
                        row.looks[std::size_t(i)].dyn[d] = s.dyn[d]->value();
                }
            }
            rows.push_back(std::move(row));
        }
    }
    // Read after the block above has put the cursor back, so it names the row to show as current.
    // The column is read before setRows(), whose reset loses the current cell.
    const qint64 current = c->eof() ? 0 : c->key();
    const int keepColumn = std::max(0, activeColumn());
    // While this is set, currentChanged() neither moves the cursor nor emits activeRowChanged. It
    // stays set through the emit at the end, so a row change made by a listener there does not
    // move the cursor.
    m_syncing = true;
    const auto done = qScopeGuard([this] { m_syncing = false; });
    m_model->setRows(std::move(rows), std::move(editable));
    // The reset dropped the columns' look; the grid's own settings stay.
    applyColumnLooks();
    int at = -1;
    const auto &r = m_model->rows();
    for (std::size_t i = 0; i < r.size(); ++i) {
        if (r[i].key == current) {
            at = int(i);
            break;
        }
    }
    // Without a matching row at stays -1: no cell becomes current and listeners get -1. Otherwise
    // the kept column is limited to the last one, in case columns were taken away.
    if (at >= 0 && ncols > 0)
        setCurrentIndex(m_model->index(at, std::min(keepColumn, ncols - 1)));
    emit activeRowChanged(at);
}

int Grid::rowCountShown() const { return m_model->rowCount(); }

QString Grid::cellText(int row, int column) const
{
    // A position outside the rows or columns gives an empty text, through the checks in data().
    const QVariant v = m_model->data(m_model->index(row, column), Qt::DisplayRole);
    return v.toString();
}

core::Value Grid::cellValue(int row, int column) const
{
    const QVariant v = m_model->data(m_model->index(row, column), Qt::EditRole);
    return v.value<core::Value>();
}

qint64 Grid::rowKey(int row) const
{
    const auto &r = m_model->rows();
    return row >= 0 && row < int(r.size()) ? r[std::size_t(row)].key : 0;
}

int Grid::activeRow() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() : -1;
}

int Grid::activeColumn() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.column() : -1;
}

void Grid::setActiveRow(int row)
{
    if (row < 0 || row >= m_model->rowCount() || m_columns.empty())
        return;
    // The change reaches currentChanged(), which moves the cursor to the row. A grid without a
    // current cell starts in column 0.
    setCurrentIndex(m_model->index(row, std::max(0, activeColumn())));
}

QColor Grid::cellBackColour(int row, int column) const
{
    const GridColumn *col = m_columns[std::size_t(column)];
    const bool currentRow = row == activeRow();
    const bool cells = property(u"AllowCellSelection"_s).toBool();
    // HighlightStyle 0 turns the row highlight off only when single cells can be selected; with
    // row selection the current row is highlighted regardless.
    const bool highlight = property(u"HighlightStyle"_s).toInt() != 0 || !cells;
    // An invalid colour passes on to the next source. The current cell asks its control, the rest
    // of the current row the highlight; then come the per-row value, the column and the grid. With
    // row selection the current cell takes the highlight like its neighbours.
    if (currentRow && cells && column == activeColumn()) {
        if (const GridCellControl *ctl = col->currentControl()) {
            const QColor c = colourOf(
                ctl->property(col->isEditable() ? u"BackColor"_s : u"DisabledBackColor"_s));
            if (c.isValid())
                return c;
        }
    } else if (currentRow && highlight) {
        const QColor c = colourOf(property(u"HighlightBackColor"_s));
        if (c.isValid())
            return c;
    }
    if (const auto &d = m_model->look(row, column, DynBack); d && colourOf(*d).isValid())
        return colourOf(*d);
    const QColor c = colourOf(col->property(u"BackColor"_s));
    return c.isValid() ? c : colourOf(property(u"BackColor"_s));
}

QColor Grid::cellForeColour(int row, int column) const
{
    const GridColumn *col = m_columns[std::size_t(column)];
    const bool currentRow = row == activeRow();
    const bool cells = property(u"AllowCellSelection"_s).toBool();
    const bool highlight = property(u"HighlightStyle"_s).toInt() != 0 || !cells;
    // The same order of sources as in cellBackColour(); the two must be kept alike, or a cell
    // could take its text colour from one source and its background from another.
    if (currentRow && cells && column == activeColumn()) {
        if (const GridCellControl *ctl = col->currentControl()) {
            const QColor c = colourOf(
                ctl->property(col->isEditable() ? u"ForeColor"_s : u"DisabledForeColor"_s));
            if (c.isValid())
                return c;
        }
    } else if (currentRow && highlight) {
        const QColor c = colourOf(property(u"HighlightForeColor"_s));
        if (c.isValid())
            return c;
    }
    if (const auto &d = m_model->look(row, column, DynFore); d && colourOf(*d).isValid())
        return colourOf(*d);
    const QColor c = colourOf(col->property(u"ForeColor"_s));
    return c.isValid() ? c : colourOf(property(u"ForeColor"_s));
}

QFont Grid::cellFont(int row, int column) const
{
    const GridColumn *col = m_columns[std::size_t(column)];
    QFont f = fontOf(*col, font());
    // A per-row flag counts only as a logical value: false switches off the column's bold, while a
    // number or a missing value leaves it as it is.
    const auto flag = [&](int d, void (QFont::*set)(bool)) {
        if (const auto &v = m_model->look(row, column, d);
            v && v->kind() == core::Value::Kind::Logical)
            (f.*set)(v->toBool());
    };
    flag(DynBold, &QFont::setBold);
    flag(DynItalic, &QFont::setItalic);
    flag(DynStrike, &QFont::setStrikeOut);
    flag(DynUnder, &QFont::setUnderline);
    // A size that is not positive, or a name that is empty or not text, keeps the column's own.
    if (const auto &v = m_model->look(row, column, DynSize); v && v->toDouble() > 0)
        f.setPointSizeF(v->toDouble());
    if (const auto &v = m_model->look(row, column, DynName); v && v->isText() && !v->isEmpty())
        f.setFamily(v->toString());
    return f;
}

GridHeader *Grid::headerAt(int section) const
{
    return section >= 0 && section < int(m_columns.size())
        ? m_columns[std::size_t(section)]->header()
        : nullptr;
}

GridHeader *Grid::hoveredHeader() const { return headerAt(m_hovered); }

void Grid::setFillScope(FillScope scope) { fillScope() = std::move(scope); }

void Grid::propertyChanged(const QString &name)
{
    const QString n = fold(name);
    // A new source needs new rows and changes nothing in the look, so the refresh is queued and
    // the rest skipped.
    if (n == u"recordsource"_s) {
        refreshLater();
        return;
    }
    if (n == u"backcolor"_s || n == u"forecolor"_s) {
        // The columns take the grid's colours.
        for (GridColumn *c : m_columns) {
            // Overwrites the colours of the columns and their controls, those set individually
            // included. The qualified call picks the bag's setProperty, as QObject has one of that
            // name too.
            c->PropertyBag::setProperty(name, property(name));
            for (GridCellControl *ctl : c->controls())
                ctl->PropertyBag::setProperty(name, property(name));
        }
    }
    applyLook(n);
}

void Grid::columnsChanged()
{
    // Tells the view that headers and cells look different, without reading the cursor; the stored
    // rows stay as they are.
    if (const int n = int(m_columns.size()); n > 0) {
        emit m_model->headerDataChanged(Qt::Horizontal, 0, n - 1);
        if (const int rows = m_model->rowCount(); rows > 0)
            emit m_model->dataChanged(m_model->index(0, 0), m_model->index(rows - 1, n - 1));
    }
    applyColumnLooks();
}

void Grid::applyLook(const QString &only)
{
    // Only what the property changed asks for; all of it without a name.
    const auto is = [&only](const char16_t *name) {
        // The names compared here are in lower case because propertyChanged() passes the folded
        // name; one written with capitals would match nothing.
        return only.isEmpty() || only == QStringView(name);
    };
    if (is(u"allowcellselection")) {
        const bool cells = property(u"AllowCellSelection"_s).toBool();
        setSelectionBehavior(
            cells ? QAbstractItemView::SelectItems : QAbstractItemView::SelectRows);
    }
    if (is(u"rowheight")) {
        if (const int rowHeight = int(property(u"RowHeight"_s).toInt()); rowHeight > 0) {
            // The minimum is set first so that it does not exceed the height asked for: 20 gives a
            // minimum of 8, 5 gives 5.
            verticalHeader()->setMinimumSectionSize(std::min(rowHeight, 8));
            verticalHeader()->setDefaultSectionSize(rowHeight);
        }
    }
    if (is(u"headerheight")) {
        const int headerHeight = int(property(u"HeaderHeight"_s).toInt());
        // Zero hides the header. A fixed height makes the minimum and maximum equal, which is what
        // GridHeaderView::sizeHint() tests.
        horizontalHeader()->setVisible(headerHeight > 0);
        if (headerHeight > 0)
            horizontalHeader()->setFixedHeight(headerHeight);
    }
    if (is(u"recordmark"))
        verticalHeader()->setVisible(property(u"RecordMark"_s).toBool());
    if (is(u"scrollbars")) {
        const int bars = int(property(u"ScrollBars"_s).toInt());
        // The bit of value 1 stands for the horizontal bar and the bit of value 2 for the vertical
        // one: 3 allows both, 2 just the vertical.
        setHorizontalScrollBarPolicy(bars & 1 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(bars & 2 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    }
    if (is(u"gridlines"))
        setShowGrid(property(u"GridLines"_s).toInt() != 0);
    if (is(u"tooltiptext"))
        setToolTip(property(u"ToolTipText"_s).toString());
    if (is(u"enabled"))
        setEnabled(property(u"Enabled"_s).toBool());
    if (is(u"backcolor") || is(u"forecolor")) {
        QPalette p = palette();
        p.setColor(QPalette::Base, colourOf(property(u"BackColor"_s)));
        p.setColor(QPalette::Text, colourOf(property(u"ForeColor"_s)));
        setPalette(p);
    }
    if (only.isEmpty())
        applyColumnLooks();
    // With no triggers the view opens no editor by itself; GridModel::flags() refuses editing as
    // well.
    if (is(u"readonly")) {
        if (property(u"ReadOnly"_s).toBool())
            setEditTriggers(QAbstractItemView::NoEditTriggers);
        else
            setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                | QAbstractItemView::AnyKeyPressed);
    }
    viewport()->update();
}

void Grid::applyColumnLooks()
{
    bool movable = true;
    for (int i = 0; i < int(m_columns.size()); ++i) {
        applyColumnLook(i);
        // Qt makes the sections of a header movable together or not at all, so one column that is
        // not movable holds the others in place too.
        movable = movable && m_columns[std::size_t(i)]->property(u"Movable"_s).toBool();
    }
    horizontalHeader()->setSectionsMovable(movable);
    viewport()->update();
}

void Grid::applyColumnLook(int index)
{
    const GridColumn *c = m_columns[std::size_t(index)];
    QHeaderView *h = horizontalHeader();
    if (index >= h->count())
        return;
    // A width of 0 or less makes the last column fill the room that is left. The header then sets
    // its size, so the stored width is not applied.
    const bool stretch = index == int(m_columns.size()) - 1 && c->property(u"Width"_s).toInt() <= 0;
    h->setSectionResizeMode(index,
        stretch                                    ? QHeaderView::Stretch
            : c->property(u"Resizable"_s).toBool() ? QHeaderView::Interactive
                                                   : QHeaderView::Fixed);
    if (!stretch)
        h->resizeSection(index, int(c->property(u"Width"_s).toInt()));
    setColumnHidden(index, !c->property(u"Visible"_s).toBool());
}

void Grid::keyPressEvent(QKeyEvent *event)
{
    // The handler sees keys before the table does, and a true result ends the event, so it can
    // take over arrows, Enter or the keys that start editing.
    if (m_keyHandler && m_keyHandler(event)) {
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void Grid::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex i = indexAt(event->position().toPoint());
    if (i.isValid() && !(m_model->flags(i) & Qt::ItemIsEditable)) {
        // The row is made current first, so that the cursor has been moved by the time
        // rowDoubleClicked arrives. Cells that can be edited go to the base class instead, where a
        // double click opens the editor.
        setCurrentIndex(i);
        emit rowDoubleClicked(i.row());
        event->accept();
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

void Grid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // A move between cells of one row is not a change of row. goKey() comes before the signal, so
    // that listeners find the cursor on the new row.
    if (!m_syncing && current.isValid()
        && (!previous.isValid() || current.row() != previous.row())) {
        // The record source follows the grid's current row.
        if (engine::Cursor *c = recordCursor(); c && rowKey(current.row()))
            c->goKey(rowKey(current.row()));
        emit activeRowChanged(current.row());
    }
    // Colours depend on the current row and cell, so the whole view is painted, not just the two
    // cells.
    viewport()->update();
}

bool Grid::eventFilter(QObject *watched, QEvent *event)
{
    // The event is just watched and goes on to the base class, so the header still handles it.
    // logicalIndexAt() gives -1 beyond the last section, the same value that leaving the header
    // passes.
    if (watched == horizontalHeader()->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            const auto *m = static_cast<QMouseEvent *>(event);
            hover(horizontalHeader()->logicalIndexAt(m->position().toPoint()));
        } else if (event->type() == QEvent::Leave) {
            hover(-1);
        }
    }
    return QTableView::eventFilter(watched, event);
}

void Grid::hover(int section)
{
    if (section == m_hovered)
        return;
    // The old header is fetched before m_hovered changes. It is told first, then the new one;
    // hoveredHeader() names the new one during both signals.
    GridHeader *old = headerAt(m_hovered);
    m_hovered = section;
    if (old)
        emit old->mouseLeft();
    if (GridHeader *now = headerAt(section))
        emit now->mouseEntered();
}

bool Grid::writeCell(int row, int column, const core::Value &typed)
{
    engine::Cursor *c = recordCursor();
    const GridColumn *col = m_columns[std::size_t(column)];
    // Takes the part after the last dot: "orders.price" gives "price". A source that is no field
    // of the cursor is refused below.
    const int field = c ? c->fieldIndex(col->controlSource().section(u'.', -1).trimmed()) : -1;
    // goKey() both checks that the row can still be found and moves the cursor there, since
    // setValue() below is given a field but no row.
    if (!c || field <= 0 || !c->goKey(rowKey(row)))
        return false;
    core::Value v = typed;
    if (typed.isText()) {
        QString error;
        // Text from an editor is parsed for the field; when that fails the user is told and
        // nothing is written. Values of other kinds go to the cursor unconverted.
        if (!parseFieldText(*c, field, typed.toString(), v, &error)) {
            core::showNotice(error);
            BEEPER(0.1);
            return false;
        }
    }
    if (!c->setValue(field, v)) {
        core::fail(u"Значение не записано: "_s + c->errorText());
        return false;
    }
    // Not now: the editor that wrote the value is still being closed.
    refreshLater();
    return true;
}

} // namespace services
