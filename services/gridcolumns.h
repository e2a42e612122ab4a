#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QObject>
#include <QPointer>
#include <QString>

// Setting up a grid in one call: MakeGridColumns binds the columns to the
// fields of the selected table and formats them by type, colours the
// current row and cell; aToGridColumns applies a property array with short
// property names and column filters, and turns its comments into header
// tool tips, which the shared header handler shows on the grid.
namespace services {

class Grid;
class GridColumn;
class GridHeader;

// MakeGridColumns (target [, mode [, property array [, back colour expression]]]).
core::Value MakeGridColumns(const core::Args &args);
bool MakeGridColumns(Grid *grid, const core::Value &mode = {}, const core::ArrayRef &props = {},
    const core::Value &backExpression = {});

// aToGridColumns (property array, grid): the number of properties changed.
int aToGridColumns(const core::ArrayRef &props, Grid *grid);
core::Value aToGridColumns(const core::Args &args);

// The short forms of a property name expanded: "^" Dynamic, "*" Font,
// "(" Color, ")" Control.
QString expandPropertyName(const QString &name);

// AToGridColumns_комментарий_свойство (line, property, mode): 1 the
// subject, 2 the meaning of a comment line.
QString AToGridColumns_комментарий_свойство(const QString &line, const QString &property, int mode);

// MakeGridColumns_оформить_колонку: formats one column by its flag lines and
// either its binding or the type, width and decimals of its field.
void MakeGridColumns_оформить_колонку(GridColumn *column, const QString &flagLines,
    const QString &binding, QChar type = {}, int width = 0, int decimals = 0);

// The shared handler of the header tool tips, kept in the global object
// store under kHeaderHandlerKey.
class gHeader_handler : public QObject
{
    Q_OBJECT
public:
    explicit gHeader_handler(QObject *parent = nullptr);

    QString tooltiptext_old;
    QPointer<GridHeader> header_enter;

    // The one instance: found in the object store, or made and stored there.
    static gHeader_handler *instance();

public slots:
    // The mouse entered or left a header (the event's arguments are not used).
    void gMouseEnter();
    void gMouseLeave();
};

inline constexpr char16_t kHeaderHandlerKey[] = u"HEADER_SP2_ldjkfjglskjfglsidjkgfs";

// GetCursorHeader ([object]): the header itself, a column's first header,
// or, without an argument, the header under the mouse; null otherwise.
GridHeader *GetCursorHeader(QObject *object = nullptr);
core::Value GetCursorHeader(const core::Args &args);

// OBJINDEX (container, name): the 1-based position of the first control of
// that name (trimmed, case ignored), 0 when none.
int OBJINDEX(QObject *container, const QString &name);
core::Value OBJINDEX(const core::Args &args);

} // namespace services
