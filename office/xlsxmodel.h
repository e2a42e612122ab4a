#pragma once

#include "core/value.h"

#include <QHash>
#include <QString>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// The workbook model behind the spreadsheet automation: workbooks of sheets
// of cells with values, formulas and formats, and the sheet's structure
// (column widths, merges, frozen rows, print titles, filter, page breaks,
// charts, protection). It knows nothing of files; office/xlsxread.* and
// office/xlsxwrite.* move it in and out of .xlsx files.
namespace office::xl {

inline constexpr int kMaxRows = 1048576;
inline constexpr int kMaxColumns = 16384;
inline constexpr double kDefaultColumnWidth = 8.43;

// The spreadsheet's own numbers for its constants, as callers pass them.
enum : int {
    xlNone = -4142,
    xlAutomatic = -4105,
    xlContinuous = 1,
    xlHairline = 1,
    xlThin = 2,
    xlMedium = -4138,
    xlThick = 4,
    xlGeneral = 1,
    xlLeft = -4131,
    xlCenter = -4108,
    xlRight = -4152,
    xlTop = -4160,
    xlBottom = -4107,
    xlShiftUp = -4162,
    xlShiftToLeft = -4159,
    xlShiftDown = -4121,
    xlShiftToRight = -4161,
    xlSolid = 1,
    xlPie = 5,
    xlRows = 1,
    xlColumns = 2,
    xlLocationAsNewSheet = 1,
    xlLocationAsObject = 2,
    xlMinimized = -4140,
    xlMaximized = -4137,
    xlNormal = -4143,
    xlCSV = 6,
    xlOpenXMLWorkbook = 51,
    xlExcel8 = 56,
    xlTypePDF = 57,
    xlOpenDocumentSpreadsheet = 60,
};

// Border numbers of a range: 5 diagonal down ... 12 inside horizontal.
enum : int {
    xlDiagonalDown = 5,
    xlDiagonalUp = 6,
    xlEdgeLeft = 7,
    xlEdgeTop = 8,
    xlEdgeBottom = 9,
    xlEdgeRight = 10,
    xlInsideVertical = 11,
    xlInsideHorizontal = 12,
};

// The sides a cell keeps a line on.
enum class Side { Left, Right, Top, Bottom, DiagonalDown, DiagonalUp };
inline constexpr int kSides = 6;

struct Line {
    int lineStyle = xlNone;
    int weight = xlThin;
    int colorIndex = xlAutomatic;
    bool operator==(const Line &) const = default;
};

// One cell format.
struct Style {
    QString fontName = QStringLiteral("Calibri");
    double fontSize = 11;
    bool bold = false;
    int horizontal = xlGeneral;
    int vertical = xlBottom;
    bool wrap = false;
    QString numberFormat = QStringLiteral("General");
    int pattern = xlNone; // xlSolid or xlNone
    qint64 color = -1; // fill colour as red + 256 green + 65536 blue; -1 none
    std::array<Line, kSides> lines {};
    bool locked = true;

    const Line &line(Side s) const { return lines[std::size_t(s)]; }
    Line &line(Side s) { return lines[std::size_t(s)]; }
    bool operator==(const Style &) const = default;
};
size_t qHash(const Style &s, size_t seed = 0);

// The formats of a workbook, each kept once; id 0 is the default format.
class StyleTable
{
public:
    StyleTable();
    const Style &at(quint32 id) const { return m_styles[id]; }
    quint32 intern(const Style &s);
    int size() const { return int(m_styles.size()); }

private:
    std::vector<Style> m_styles;
    QHash<Style, quint32> m_ids;
};

// A block of cells, 1-based and inclusive.
struct Rect {
    int top = 1;
    int left = 1;
    int bottom = 1;
    int right = 1;

    static Rect cell(int r, int c) { return {r, c, r, c}; }
    static Rect rows(int r1, int r2) { return {r1, 1, r2, kMaxColumns}; }
    static Rect columns(int c1, int c2) { return {1, c1, kMaxRows, c2}; }
    static Rect sheet() { return {1, 1, kMaxRows, kMaxColumns}; }

    int rowCount() const { return bottom - top + 1; }
    int columnCount() const { return right - left + 1; }
    bool isWholeRows() const { return left == 1 && right == kMaxColumns; }
    bool isWholeColumns() const { return top == 1 && bottom == kMaxRows; }
    bool isSheet() const { return isWholeRows() && isWholeColumns(); }
    bool isValid() const;
    bool contains(int r, int c) const { return r >= top && r <= bottom && c >= left && c <= right; }
    bool intersects(const Rect &o) const;
    // "$A$1:$B$3", "$2:$4" for whole rows, "$B:$D" for whole columns.
    QString address(bool absolute = true) const;
    bool operator==(const Rect &) const = default;
};

// The column letters of a number (1 "A", 27 "AA"); empty outside 1..16384.
QString columnLetters(int column);
// The number of column letters ("AB" 28); 0 when they are none.
int columnNumber(const QString &letters);
// A reference text: "B3", "$B$3", "B3:C5", "3:5", "$1:$2", "B:D".
std::optional<Rect> parseReference(const QString &text);

// One cell. A formula cell keeps its text and the last result known.
struct Cell {
    core::Value value; // null when empty
    QString formula; // "=..." or empty
    quint32 style = 0;
    bool exists = false; // false: a gap in the row, which takes the row's or column's format

    bool isBlank() const { return value.isNull() && formula.isEmpty(); }
};

struct ColumnInfo {
    double width = kDefaultColumnWidth;
    bool customWidth = false;
    quint32 style = 0;
    bool operator==(const ColumnInfo &) const = default;
};

struct RowInfo {
    double height = 0; // 0: the default height
    quint32 style = 0;
    bool hasStyle = false;
};

// A copied block: cells with their formats (carried as formats, so the block
// can go into another workbook), and column widths when whole columns were
// copied.
struct CellBlock {
    int rows = 0;
    int columns = 0;
    bool wholeRows = false;
    bool wholeColumns = false;
    std::vector<Cell> cells; // row by row; style ids index styles
    std::vector<Style> styles;
    std::vector<ColumnInfo> columnInfo; // for whole columns
    std::vector<Rect> merges; // relative to the block
    bool isEmpty() const { return rows == 0 || columns == 0; }
};

struct Protection {
    bool contents = false;
    bool drawingObjects = false;
    bool scenarios = false;
    QString password;
    bool isOn() const { return contents || drawingObjects || scenarios; }
};

class Workbook;
class Worksheet;

// A chart of a workbook: a sheet of its own until it is placed as an object
// on a worksheet.
struct Chart {
    int type = xlPie;
    Worksheet *sourceSheet = nullptr;
    Rect source;
    int plotBy = xlColumns;
    Worksheet *placedOn = nullptr; // null: a chart sheet
    QString sheetName; // the chart sheet's name
    int anchorRow = 1; // top left cell when placed
    int anchorColumn = 1;
    int widthPx = 480;
    int heightPx = 288;
    bool hasTitle = false;
    QString title;
};

class Worksheet
{
public:
    Worksheet(Workbook &book, QString name);

    Workbook &workbook() const { return m_book; }
    const QString &name() const { return m_name; }
    void setNameUnchecked(const QString &name) { m_name = name; }

    // -- cells --
    const Cell *cellAt(int r, int c) const;
    core::Value value(int r, int c) const;
    QString formula(int r, int c) const;
    // The format in force: the cell's, else the row's, else the column's.
    quint32 styleIdAt(int r, int c) const;
    const Style &styleAt(int r, int c) const;
    // The cell, created with the format in force when missing.
    Cell &touch(int r, int c);
    // Stores a value as given (no reading of text).
    void setValue(int r, int c, const core::Value &v);
    void setFormula(int r, int c, const QString &formula, const core::Value &cached = {});
    void setStyleId(int r, int c, quint32 id);

    // The last row and column that hold a cell, 0 when empty.
    int lastRow() const;
    int lastColumn() const;
    // The smallest block holding every cell and format; an empty sheet gives A1.
    Rect usedRange() const;
    // The block around (r, c) bounded by empty rows and columns.
    Rect currentRegion(int r, int c) const;
    bool isEmptyAt(int r, int c) const
    {
        const Cell *cell = cellAt(r, c);
        return !cell || cell->isBlank();
    }

    // Visits the existing cells of a block, row by row.
    void forEachCell(const Rect &rect, const std::function<void(int r, int c, Cell &)> &f);
    void forEachCell(
        const Rect &rect, const std::function<void(int r, int c, const Cell &)> &f) const;

    // -- formats --
    // Changes the format of every cell of the block (and of the rows and
    // columns when whole ones are meant).
    void applyStyle(const Rect &rect, const std::function<void(Style &)> &change);
    // Lines of a border of the block (5..12) on the sides of its cells.
    void applyBorder(const Rect &rect, int border, const std::function<void(Line &)> &change);
    // Several borders at once, in their order.
    struct BorderChange {
        int border;
        std::function<void(Line &)> change;
    };
    void applyBorders(const Rect &rect, const std::vector<BorderChange> &changes);
    // The line of a border of one cell as the block (r, c) shows it.
    Line borderAt(int r, int c, int border) const;

    // -- columns and rows --
    const ColumnInfo &column(int c) const;
    ColumnInfo &columnRef(int c);
    bool hasColumnInfo() const { return !m_columns.empty(); }
    const RowInfo *row(int r) const;
    RowInfo &rowRef(int r);
    const std::map<int, RowInfo> &rowInfos() const { return m_rowInfo; }
    // Widens or narrows a column to its longest content.
    void autoFitColumn(int c);

    // -- contents --
    void clearContents(const Rect &rect);
    void clearAll(); // values, formats and structure
    // Shift xlShiftUp or xlShiftToLeft; 0 chooses by the block's shape.
    void deleteCells(const Rect &rect, int shift);
    // Shift xlShiftDown or xlShiftToRight. With a copy, the copied cells are
    // inserted; else empty ones that take the format of the row above (the
    // column to the left). False with the reason when cells would be pushed
    // off the sheet.
    bool insertCells(const Rect &rect, int shift, const CellBlock *copy, QString *why);
    CellBlock copy(const Rect &rect) const;
    void paste(const CellBlock &block, int r, int c);
    // Replaces what (case ignored, any part of a cell) in every text and
    // formula; numbers are read again after a replacement. The cells changed.
    int replace(const QString &what, const QString &with);

    // -- structure --
    std::vector<Rect> merges;
    void merge(const Rect &rect);
    void unmerge(const Rect &rect);
    std::optional<Rect> autoFilter;
    std::vector<int> pageBreaks; // rows above which a page begins, ascending
    void addPageBreak(int row);
    int splitRow = 0;
    int splitColumn = 0;
    bool frozen = false;
    QString printTitleRows; // "$1:$2" or empty
    Protection protection;
    Rect selection = Rect::cell(1, 1);
    int activeRow = 1;
    int activeColumn = 1;

private:
    using RowCells = std::vector<Cell>; // index c - 1
    RowCells &rowCells(int r);
    RowCells *findRow(int r) const;
    // Applies change to the formats of a block: class(r, c) tells cells that
    // change alike (r or c 0: a whole row's or column's format).
    void applyCells(const Rect &rect, const std::function<int(int r, int c)> &klass,
        const std::function<void(Style &, int klass)> &change);
    quint32 uniformColumnStyle() const;
    void shiftRows(int from, int by); // whole rows from `from` on move by `by`
    void shiftColumns(int from, int by);
    void moveBlockUp(const Rect &rect);
    void moveBlockLeft(const Rect &rect);
    void moveBlockDown(const Rect &rect);
    void moveBlockRight(const Rect &rect);
    quint32 inherited(int r, int c) const;

    Workbook &m_book;
    QString m_name;
    std::map<int, RowCells> m_cells;
    mutable int m_lastRow = 0;
    mutable RowCells *m_lastRowCells = nullptr; // the row m_lastRow, while its node lives
    std::map<int, RowInfo> m_rowInfo;
    std::vector<ColumnInfo> m_columns; // empty until a column is changed
};

class Workbook
{
public:
    explicit Workbook(QString name);

    // The name shown ("Книга1", or the file's name) and the file it came from.
    const QString &name() const { return m_name; }
    void setName(const QString &n) { m_name = n; }
    const QString &path() const { return m_path; }
    void setPath(const QString &p) { m_path = p; }
    bool readOnly = false;
    bool saved = true;

    StyleTable styles;

    int sheetCount() const { return int(m_sheets.size()); }
    Worksheet &sheet(int index) const { return *m_sheets[std::size_t(index - 1)]; } // 1-based
    Worksheet *sheet(const QString &name) const;
    int indexOf(const Worksheet *s) const; // 1-based, 0 when not here
    // A new sheet before position (1-based; 0 at the end), named freely.
    Worksheet &addSheet(int before = 0, const QString &name = {});
    void removeSheet(int index);
    // Checks a sheet name: length, forbidden characters, uniqueness.
    bool validSheetName(const QString &name, const Worksheet *self, QString *error) const;
    QString freeSheetName() const; // "Лист<n>"

    int activeSheet = 1;
    Worksheet &active() const { return sheet(activeSheet); }

    std::vector<std::unique_ptr<Chart>> charts;
    Chart &addChart();

private:
    QString m_name;
    QString m_path;
    std::vector<std::unique_ptr<Worksheet>> m_sheets;
};

// The name of a new workbook: "Книга" and its number.
QString untitledName(int number);

// Excel's day numbers (1900 system) for dates and date-times.
double serialOf(const QDateTime &dt);
double serialOf(const QDate &d);
QDateTime dateTimeOfSerial(double serial);
// Whether a number format shows dates or times.
bool isDateFormat(const QString &format);
bool hasTimePart(const QString &format);

} // namespace office::xl
