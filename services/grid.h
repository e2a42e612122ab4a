#pragma once

#include "core/value.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QPointer>
#include <QStringList>
#include <QTableView>

#include <functional>
#include <memory>
#include <vector>

namespace engine {
class Cursor;
class Session;
} // namespace engine

// The grid of the forms: columns bound to the fields of a work area (a table
// or a temporary table) or to expressions of the language, each with its
// header and its cell controls, per-row display expressions, the current row
// and cell in colours of their own, read-only or editable cells. Its rows are
// the rows of the record source's cursor in that cursor's order; the current
// row of the grid is the cursor's current row.
namespace services {

class Grid;
class GridColumn;

// Named properties of a grid part, as the forms set them by name: known
// names only (case ignored), each a value of the language.
class PropertyBag
{
public:
    virtual ~PropertyBag() = default;
    bool hasProperty(const QString &name) const;
    // The value; null for an unknown name.
    core::Value property(const QString &name) const;
    // Sets a known property (false for an unknown one).
    bool setProperty(const QString &name, const core::Value &value);
    // The name as the part spells it ("" when unknown).
    QString propertyName(const QString &name) const;

protected:
    void declare(const QString &name, const core::Value &initial);
    // Runs after a property changed.
    virtual void propertyChanged(const QString &) { }

private:
    struct Entry {
        QString name;
        core::Value value;
    };
    const Entry *find(const QString &name) const;
    std::vector<Entry> m_entries;
};

// RGB colours as the language writes them (red + green*256 + blue*65536).
int rgbNumber(const QColor &c);
QColor colourOf(const core::Value &rgb);

// The header of a column ("Header1"): caption, tool tip, alignment, word
// wrap. The grid tells it when the mouse enters and leaves it.
class GridHeader : public QObject, public PropertyBag
{
    Q_OBJECT
public:
    using PropertyBag::property;
    using PropertyBag::setProperty;
    explicit GridHeader(GridColumn *column);
    GridColumn *column() const;
    QString caption() const;
    QString toolTipText() const;

signals:
    void mouseEntered();
    void mouseLeft();

protected:
    void propertyChanged(const QString &name) override;
};

// A control of a column ("Text1"): the kind of box that shows and edits the
// current cell, and its look. A maker of the widget may replace the plain
// one (the grid cell box of the smart controls).
class GridCellControl : public QObject, public PropertyBag
{
    Q_OBJECT
public:
    using PropertyBag::property;
    using PropertyBag::setProperty;
    enum class Kind { TextBox, EditBox, Spinner, CheckBox };
    GridCellControl(GridColumn *column, const QString &name, Kind kind);
    GridColumn *column() const;
    Kind kind() const { return m_kind; }
    // The class name: "textbox", "editbox", "spinner", "checkbox", or the
    // name the maker's class gives.
    QString className() const { return m_class; }
    bool isTextBox() const { return m_kind == Kind::TextBox; }

    using Maker = std::function<QWidget *(QWidget *parent, GridCellControl *control)>;
    void setMaker(const QString &className, Maker maker);
    QWidget *makeEditor(QWidget *parent);

protected:
    void propertyChanged(const QString &name) override;

private:
    Kind m_kind;
    QString m_class;
    Maker m_maker;
};

// A column of the grid: its binding (ControlSource), its header and cell
// controls, and the properties of its look: colours, font, alignment, width,
// per-row expressions (the Dynamic... properties), read-only and enabled.
class GridColumn : public QObject, public PropertyBag
{
    Q_OBJECT
public:
    using PropertyBag::property;
    using PropertyBag::setProperty;
    GridColumn(Grid *grid, const QString &name);
    Grid *grid() const;
    GridHeader *header() const { return m_header; }
    const std::vector<GridCellControl *> &controls() const { return m_controls; }
    GridCellControl *control(const QString &name) const;
    // The control named by CurrentControl (the first one when none is).
    GridCellControl *currentControl() const;
    GridCellControl *addControl(const QString &name, GridCellControl::Kind kind);

    QString controlSource() const;
    bool isEditable() const; // enabled and not read-only

protected:
    void propertyChanged(const QString &name) override;

private:
    GridHeader *m_header;
    std::vector<GridCellControl *> m_controls;
};

// The grid. Its record source is the alias of a work area in the grid's
// data session; without one (or with one that names no open table) the grid
// shows no rows.
class Grid : public QTableView, public PropertyBag
{
    Q_OBJECT
public:
    using PropertyBag::property;
    using PropertyBag::setProperty;
    explicit Grid(QWidget *parent = nullptr, engine::Session *session = nullptr);
    ~Grid() override;

    // The data session of the record source (the form's workspace); the
    // current session when none is set.
    void setSession(engine::Session *session) { m_session = session; }
    engine::Session &session() const;

    // -- columns --
    GridColumn *addColumn(const QString &name);
    // ColumnCount: Column1 ... ColumnN, each with Header1 and Text1.
    void setColumnCount(int n);
    const std::vector<GridColumn *> &columns() const { return m_columns; }
    GridColumn *column(const QString &name) const; // case-blind
    int columnIndex(const GridColumn *column) const;

    // -- record source --
    QString recordSource() const;
    void setRecordSource(const QString &alias);
    // The cursor of the record source, or null when none is open.
    engine::Cursor *recordCursor() const;
    bool hasOpenRecordSource() const { return recordCursor() != nullptr; }

    // Reads the rows again: every column's text and per-row look. The
    // current row follows the record source's current row.
    void refresh();
    // A refresh when control returns to the event loop (many changes, one read).
    void refreshLater();

    // -- what the grid shows --
    int rowCountShown() const;
    QString cellText(int row, int column) const;
    // The value behind a cell: the field's or the expression's.
    core::Value cellValue(int row, int column) const;
    qint64 rowKey(int row) const;
    // The current row (0-based), -1 when none.
    int activeRow() const;
    int activeColumn() const;
    void setActiveRow(int row);
    // The look of a cell as drawn (current row and cell included).
    QColor cellBackColour(int row, int column) const;
    QColor cellForeColour(int row, int column) const;
    QFont cellFont(int row, int column) const;

    // The column of a header section, and the header under a point of the
    // viewport of the horizontal header (null when none).
    GridHeader *headerAt(int section) const;
    GridHeader *hoveredHeader() const;

    // Keys and clicks reach the form first: a handler that returns true has
    // taken the key.
    using KeyHandler = std::function<bool(QKeyEvent *)>;
    void setKeyHandler(KeyHandler handler) { m_keyHandler = std::move(handler); }

    // What a fill of the rows runs inside (the shop's cache of linked
    // texts): made at the start of every refresh, released at its end.
    using FillScope = std::function<std::shared_ptr<void>()>;
    static void setFillScope(FillScope scope);

signals:
    // The user double-clicked a row.
    void rowDoubleClicked(int row);
    // The current row moved (by the user or by a refresh).
    void activeRowChanged(int row);

protected:
    void propertyChanged(const QString &name) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class GridColumn;
    friend class GridHeader;
    friend class GridModel;
    friend class GridDelegate;
    void columnsChanged();
    void applyLook(const QString &only = {});
    // The columns' own look (a reset of the model drops it); the grid's
    // own settings stay as they are.
    void applyColumnLooks();
    void applyColumnLook(int index);
    void hover(int section);
    bool writeCell(int row, int column, const core::Value &value);

    engine::Session *m_session = nullptr;
    std::vector<GridColumn *> m_columns;
    class GridModel *m_model = nullptr;
    KeyHandler m_keyHandler;
    int m_hovered = -1;
    bool m_refreshQueued = false;
    bool m_syncing = false;
};

} // namespace services
