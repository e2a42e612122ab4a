/*
 * Holds workbooks in memory as sparse sheets and performs spreadsheet edits on them: formats,
 * borders, shifting, copying and merging. A sheet maps row numbers to vectors of cells, where a
 * slot counts as a cell once its exists mark is set. Formats are ids into the workbook's style
 * table; a position without a cell shows its row's format, else its column's. New cells are made
 * through touch, which gives them that inherited format, while lookups through cellAt make
 * nothing. Rows, columns and sheet numbers count from 1. Helpers at both ends parse references,
 * convert dates to serial numbers and recognise date formats.
 */
#include "office/xlsxmodel.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace office::xl {

// StyleTable finds its styles by this hash, and QHash needs equal keys to hash alike: a field that
// Style's equality does not compare must stay out of here. Each value is mixed into the seed left
// by the one before, so the same line on another side of the cell normally gives another hash.
size_t qHash(const Style &s, size_t seed)
{
    QtPrivate::QHashCombine h;
    seed = h(seed, s.fontName);
    seed = h(seed, s.fontSize);
    seed = h(seed, s.bold);
    seed = h(seed, s.horizontal);
    seed = h(seed, s.vertical);
    seed = h(seed, s.wrap);
    seed = h(seed, s.numberFormat);
    seed = h(seed, s.pattern);
    seed = h(seed, s.color);
    for (const Line &l : s.lines) {
        seed = h(seed, l.lineStyle);
        seed = h(seed, l.weight);
        seed = h(seed, l.colorIndex);
    }
    return h(seed, s.locked);
}

StyleTable::StyleTable()
{
    // The default style takes id 0 before anything else can. Other code relies on this:
    // uniformColumnStyle returns 0 for "no common format", and copy takes a missing cell with id 0
    // as having nothing to carry.
    m_styles.emplace_back();
    m_ids.insert(m_styles.front(), 0);
}

// Equal styles share one id, so formats can be compared and cached by number. An id is the
// position in m_styles, and new styles go to the end, so ids given out earlier keep their meaning
// as the table grows.
quint32 StyleTable::intern(const Style &s)
{
    const auto it = m_ids.constFind(s);
    if (it != m_ids.constEnd())
        return *it;
    const auto id = quint32(m_styles.size());
    m_styles.push_back(s);
    m_ids.insert(s, id);
    return id;
}

// ---------------------------------------------------------------------------
// References

bool Rect::isValid() const
{
    // Both corners belong to the rectangle, so a single cell has top equal to bottom and left
    // equal to right. Swapped corners fail here; parseReference puts them in order beforehand.
    return top >= 1 && top <= bottom && bottom <= kMaxRows && left >= 1 && left <= right
        && right <= kMaxColumns;
}

bool Rect::intersects(const Rect &o) const
{
    // Rectangles that share just one row and column do intersect, since the bounds are inclusive:
    // A1:B2 and B2:C3 meet in B2, while A1:B2 and C1:D2 do not.
    return top <= o.bottom && o.top <= bottom && left <= o.right && o.left <= right;
}

// Whole rows come out as "2:4", whole columns as "A:C", a single cell as "B2" and the rest as
// "A2:C4"; with absolute set the last becomes "$A$2:$C$4". Rows are tested first, so a rectangle
// passing both whole tests is written as rows.
QString Rect::address(bool absolute) const
{
    const QString d = absolute ? u"$"_s : QString();
    if (isWholeRows())
        return d + QString::number(top) + u':' + d + QString::number(bottom);
    if (isWholeColumns())
        return d + columnLetters(left) + u':' + d + columnLetters(right);
    const QString first = d + columnLetters(left) + d + QString::number(top);
    if (top == bottom && left == right)
        return first;
    return first + u':' + d + columnLetters(right) + d + QString::number(bottom);
}

QString columnLetters(int column)
{
    if (column < 1 || column > kMaxColumns)
        return {};
    QString out;
    while (column > 0) {
        // The letters are digits from 1 to 26 with no zero, hence the 1 taken off before both the
        // remainder and the division. Column 28 gives remainder 1, "B", and leaves 1, which gives
        // "A" in front: "AB". Column 26 gives "Z" and leaves 0.
        const int d = (column - 1) % 26;
        out.prepend(QChar(u'A' + d));
        column = (column - 1) / 26;
    }
    return out;
}

// The reverse of columnLetters, in either letter case: "ab" gives 1, then 1 * 26 + 2 = 28. The
// result is 0 for an empty text, for a character outside A to Z and for a column past the sheet's
// edge.
int columnNumber(const QString &letters)
{
    if (letters.isEmpty())
        return 0;
    qint64 n = 0;
    for (const QChar ch : letters) {
        const QChar u = ch.toUpper();
        if (u < u'A' || u > u'Z')
            return 0;
        n = n * 26 + (u.unicode() - u'A' + 1);
        // Checked after each letter, not at the end, so that a long text stops here before the
        // number can overflow.
        if (n > kMaxColumns)
            return 0;
    }
    return int(n);
}

namespace {

// One end of a reference: column letters and/or a row number.
struct RefEnd {
    // 0 means that this part was not written: "B" has row 0 and "12" has column 0.
    int row = 0;
    int column = 0;
};

std::optional<RefEnd> parseEnd(const QString &text)
{
    // Both groups may be empty so that one pattern serves "$B$12", "B" and "12". It therefore also
    // matches an empty text or a lone "$", which the last test of the function turns away. Seven
    // digits at most keep toInt within range.
    static const QRegularExpression re(u"^\\$?([A-Za-z]{0,3})\\$?([0-9]{0,7})$"_s);
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    RefEnd e;
    if (!m.captured(1).isEmpty()) {
        e.column = columnNumber(m.captured(1));
        if (e.column == 0)
            return std::nullopt;
    }
    if (!m.captured(2).isEmpty()) {
        e.row = m.captured(2).toInt();
        if (e.row < 1 || e.row > kMaxRows)
            return std::nullopt;
    }
    if (e.row == 0 && e.column == 0)
        return std::nullopt;
    return e;
}

} // namespace

// Accepts a cell, two cells, two rows or two columns, with the ends in either order: "C5:A2" gives
// A2:C5 and "C:A" gives columns 1 to 3. A lone "B" or "3" is refused, as whole columns and rows
// need both ends, and so is a mix such as "A1:5".
std::optional<Rect> parseReference(const QString &text)
{
    const QStringList parts = text.split(u':');
    if (parts.size() > 2)
        return std::nullopt;
    const auto a = parseEnd(parts[0]);
    if (!a)
        return std::nullopt;
    // A single cell is treated as a range that ends where it starts.
    const auto b = parts.size() == 2 ? parseEnd(parts[1]) : a;
    if (!b)
        return std::nullopt;
    const bool cellA = a->row && a->column;
    const bool cellB = b->row && b->column;
    Rect r;
    if (cellA && cellB) {
        r = {std::min(a->row, b->row), std::min(a->column, b->column), std::max(a->row, b->row),
            std::max(a->column, b->column)};
    } else if (parts.size() == 2 && !a->column && !b->column) {
        r = Rect::rows(std::min(a->row, b->row), std::max(a->row, b->row));
    } else if (parts.size() == 2 && !a->row && !b->row) {
        r = Rect::columns(std::min(a->column, b->column), std::max(a->column, b->column));
    } else {
        return std::nullopt;
    }
    return r;
}

// ---------------------------------------------------------------------------
// Worksheet: cells

Worksheet::Worksheet(Workbook &book, QString name)
    : m_book(book)
    , m_name(std::move(name))
{
}

// Returns the row's cells, or null when nothing is stored for the row; a miss is not remembered.
// The kept pointer survives inserting other rows, because map nodes do not move, but whoever
// erases or renumbers rows must reset it first, as clearAll and shiftRows do. Const reads write
// this cache too, so two threads must not read one sheet at the same time without a lock.
Worksheet::RowCells *Worksheet::findRow(int r) const
{
    // Cells are mostly reached row after row: the last row found is kept.
    if (m_lastRowCells && m_lastRow == r)
        return m_lastRowCells;
    const auto it = m_cells.find(r);
    if (it == m_cells.end())
        return nullptr;
    m_lastRow = r;
    m_lastRowCells = const_cast<RowCells *>(&it->second);
    return m_lastRowCells;
}

// Null covers three cases: no such row, a column outside the stored part of the row, and a slot
// that merely fills a gap between cells. The pointer is good until the row's vector grows or
// shifts, so do not keep it over a touch in the same row.
const Cell *Worksheet::cellAt(int r, int c) const
{
    const RowCells *row = findRow(r);
    if (!row || c < 1 || c > int(row->size()))
        return nullptr;
    const Cell &cell = (*row)[std::size_t(c - 1)];
    return cell.exists ? &cell : nullptr;
}

core::Value Worksheet::value(int r, int c) const
{
    const Cell *cell = cellAt(r, c);
    return cell ? cell->value : core::Value();
}

QString Worksheet::formula(int r, int c) const
{
    const Cell *cell = cellAt(r, c);
    return cell ? cell->formula : QString();
}

// The format a position shows while it has no cell: the row's own if it has one, else the
// column's. A row format wins even where the column was formatted later, which is why applyCells
// treats such rows separately.
quint32 Worksheet::inherited(int r, int c) const
{
    const auto it = m_rowInfo.find(r);
    if (it != m_rowInfo.end() && it->second.hasStyle)
        return it->second.style;
    return column(c).style;
}

quint32 Worksheet::styleIdAt(int r, int c) const
{
    const Cell *cell = cellAt(r, c);
    return cell ? cell->style : inherited(r, c);
}

const Style &Worksheet::styleAt(int r, int c) const { return m_book.styles.at(styleIdAt(r, c)); }

// The map entry is made on demand, so a call for a new row leaves an empty row behind. lastRow and
// usedRange look at the exists marks and are not misled by it.
Worksheet::RowCells &Worksheet::rowCells(int r)
{
    if (RowCells *row = findRow(r))
        return *row;
    RowCells &row = m_cells[r];
    m_lastRow = r;
    m_lastRowCells = &row;
    return row;
}

// Gets the cell for writing, making it if needed. Both r and c must be at least 1, and neither is
// checked here. Writing to column 5 of an empty row makes five slots, of which just the fifth
// exists. The reference is good until the row's vector next grows or shifts.
Cell &Worksheet::touch(int r, int c)
{
    RowCells &row = rowCells(r);
    if (int(row.size()) < c)
        row.resize(std::size_t(c));
    Cell &cell = row[std::size_t(c - 1)];
    if (!cell.exists) {
        cell.exists = true;
        // A new cell keeps its own style id from now on, so it must start with the format the
        // position showed so far; otherwise writing a value into a formatted column would change
        // its look.
        cell.style = inherited(r, c);
    }
    return cell;
}

void Worksheet::setValue(int r, int c, const core::Value &v)
{
    Cell &cell = touch(r, c);
    cell.value = v;
    // A plain value replaces the formula. To keep a formula together with its result, use
    // setFormula.
    cell.formula.clear();
}

void Worksheet::setFormula(int r, int c, const QString &f, const core::Value &cached)
{
    Cell &cell = touch(r, c);
    cell.formula = f;
    cell.value = cached;
}

void Worksheet::setStyleId(int r, int c, quint32 id) { touch(r, c).style = id; }

// The last row with an existing cell, or 0 for a sheet without cells. Cells that hold a format
// alone count as well, since touch marks them as existing.
int Worksheet::lastRow() const
{
    for (auto it = m_cells.rbegin(); it != m_cells.rend(); ++it)
        for (const Cell &cell : it->second)
            if (cell.exists)
                return it->first;
    return 0;
}

int Worksheet::lastColumn() const
{
    int last = 0;
    // Each row is scanned from its end and only down to the widest column found so far, so short
    // rows cost next to nothing.
    for (const auto &[r, row] : m_cells)
        for (int c = int(row.size()); c > last; --c)
            if (row[std::size_t(c - 1)].exists) {
                last = c;
                break;
            }
    return last;
}

Rect Worksheet::usedRange() const
{
    int top = 0, left = 0, bottom = 0, right = 0;
    for (const auto &[r, row] : m_cells)
        for (int c = 1; c <= int(row.size()); ++c)
            if (row[std::size_t(c - 1)].exists) {
                // Rows come in ascending order from the map, so the first hit settles the top and
                // the latest one the bottom. Columns need a minimum and maximum, since each row
                // may start and end elsewhere.
                if (!top)
                    top = r;
                bottom = r;
                left = left ? std::min(left, c) : c;
                right = std::max(right, c);
            }
    // A sheet without cells gives A1, so callers get a valid rectangle in any case, and cannot
    // tell an empty sheet from one with A1 alone by this result.
    if (!top)
        return Rect::cell(1, 1);
    return {top, left, bottom, right};
}

// Grows a rectangle from the given cell until the ring around it holds no filled cell. Corners of
// the ring count: with B2 and C3 filled, starting at B2 finds C3 below and to the right, and the
// result is B2:C3. Cells with just a format do not count as filled.
Rect Worksheet::currentRegion(int r, int c) const
{
    Rect a = Rect::cell(r, c);
    auto rowFilled = [](const RowCells &row, int from, int to) {
        const int last = std::min(to, int(row.size()));
        for (int k = std::max(1, from); k <= last; ++k)
            if (row[std::size_t(k - 1)].exists && !row[std::size_t(k - 1)].isBlank())
                return true;
        return false;
    };
    auto filledRow = [&](int row, int from, int to) {
        const auto it = m_cells.find(row);
        return it != m_cells.end() && rowFilled(it->second, from, to);
    };
    auto filledColumn = [&](int col, int from, int to) {
        if (col < 1 || col > kMaxColumns)
            return false;
        for (auto it = m_cells.lower_bound(from); it != m_cells.end() && it->first <= to; ++it)
            if (rowFilled(it->second, col, col))
                return true;
        return false;
    };
    // Growth on one side widens the strips looked at on the others, so the four directions repeat
    // until a whole round adds nothing.
    for (bool grew = true; grew;) {
        grew = false;
        // Downwards row after row while the next one holds anything beside.
        for (auto it = m_cells.upper_bound(a.bottom); it != m_cells.end()
             && it->first == a.bottom + 1 && rowFilled(it->second, a.left - 1, a.right + 1);
             ++it) {
            ++a.bottom;
            grew = true;
        }
        while (a.top > 1 && filledRow(a.top - 1, a.left - 1, a.right + 1)) {
            --a.top;
            grew = true;
        }
        while (a.right < kMaxColumns && filledColumn(a.right + 1, a.top - 1, a.bottom + 1)) {
            ++a.right;
            grew = true;
        }
        while (a.left > 1 && filledColumn(a.left - 1, a.top - 1, a.bottom + 1)) {
            --a.left;
            grew = true;
        }
    }
    return a;
}

// Visits existing cells row by row, and walks stored rows only, so a rectangle of whole columns
// costs no more than the data in it. The callback may make cells in other rows, but must not
// remove the row being visited, and loses its cell reference if it makes that row grow.
void Worksheet::forEachCell(const Rect &rect, const std::function<void(int, int, Cell &)> &f)
{
    for (auto it = m_cells.lower_bound(rect.top); it != m_cells.end() && it->first <= rect.bottom;
         ++it) {
        RowCells &row = it->second;
        const int last = std::min(rect.right, int(row.size()));
        for (int c = rect.left; c <= last; ++c)
            if (row[std::size_t(c - 1)].exists)
                f(it->first, c, row[std::size_t(c - 1)]);
    }
}

void Worksheet::forEachCell(
    const Rect &rect, const std::function<void(int, int, const Cell &)> &f) const
{
    for (auto it = m_cells.lower_bound(rect.top); it != m_cells.end() && it->first <= rect.bottom;
         ++it) {
        const RowCells &row = it->second;
        const int last = std::min(rect.right, int(row.size()));
        for (int c = rect.left; c <= last; ++c)
            if (row[std::size_t(c - 1)].exists)
                f(it->first, c, row[std::size_t(c - 1)]);
    }
}

// ---------------------------------------------------------------------------
// Worksheet: formats

const ColumnInfo &Worksheet::column(int c) const
{
    static const ColumnInfo standard;
    if (c < 1 || c > int(m_columns.size()))
        return standard;
    return m_columns[std::size_t(c - 1)];
}

// The vector is either empty or of full length, so any valid c can be indexed once it has been
// filled. Calls must pass a c from 1 to kMaxColumns; reading through column() has no such need and
// answers with standard values.
ColumnInfo &Worksheet::columnRef(int c)
{
    if (m_columns.empty())
        m_columns.resize(kMaxColumns);
    return m_columns[std::size_t(c - 1)];
}

const RowInfo *Worksheet::row(int r) const
{
    const auto it = m_rowInfo.find(r);
    return it == m_rowInfo.end() ? nullptr : &it->second;
}

RowInfo &Worksheet::rowRef(int r) { return m_rowInfo[r]; }

// The style shared by the whole set of columns, or 0 if they differ or none was ever formatted.
// applyCells uses it as the starting format of a row that gets one for the first time.
quint32 Worksheet::uniformColumnStyle() const
{
    if (m_columns.empty())
        return 0;
    const quint32 first = m_columns.front().style;
    for (const ColumnInfo &c : m_columns)
        if (c.style != first)
            return 0;
    return first;
}

// The common path of format changes. klass sorts positions into classes, with 0 for the row of a
// column's format and for the column of a row's. change then edits a style by its class alone.
// Whole columns and rows change their stored format instead of making a cell for each position;
// the existing cells inside follow at the end.
void Worksheet::applyCells(const Rect &rect, const std::function<int(int, int)> &klass,
    const std::function<void(Style &, int)> &change)
{
    QHash<quint64, quint32> derived;
    auto derive = [&](quint32 id, int k) {
        // The change runs once for each pair of old style and class, and the result is reused. It
        // must therefore depend on nothing else: a change that counted its calls would go wrong.
        // Ten thousand cells of one style and class cost one interning.
        const quint64 key = (quint64(id) << 32) | quint32(k);
        const auto it = derived.constFind(key);
        if (it != derived.constEnd())
            return *it;
        // The style is edited as a copy, because other cells and rows may share the stored one
        // under the same id.
        Style s = m_book.styles.at(id);
        change(s, k);
        const quint32 out = m_book.styles.intern(s);
        derived.insert(key, out);
        return out;
    };
    if (rect.isWholeColumns()) {
        for (int c = rect.left; c <= rect.right; ++c) {
            ColumnInfo &info = columnRef(c);
            info.style = derive(info.style, klass(0, c));
        }
        // Rows with a format of their own keep it over the column's: their
        // cells in these columns take the change as cells.
        for (auto &[r, info] : m_rowInfo)
            if (info.hasStyle) {
                if (rect.isSheet()) {
                    info.style = derive(info.style, klass(r, 0));
                } else {
                    // The new cells take the row's format from touch, and the pass over existing
                    // cells at the end then applies the change to them. Changing the style here as
                    // well would apply it twice.
                    for (int c = rect.left; c <= rect.right; ++c)
                        touch(r, c);
                }
            }
    } else if (rect.isWholeRows()) {
        const quint32 base = uniformColumnStyle();
        for (int r = rect.top; r <= rect.bottom; ++r) {
            RowInfo &info = rowRef(r);
            if (!info.hasStyle) {
                info.hasStyle = true;
                info.style = base;
            }
            // Only the row's format is set here; no cells are made, and those already in the row
            // are changed by the last step.
            info.style = derive(info.style, klass(r, 0));
        }
    } else {
        // In a bounded block each position must have a cell of its own to carry the format, so the
        // missing ones are made first, with their inherited style.
        for (int r = rect.top; r <= rect.bottom; ++r)
            for (int c = rect.left; c <= rect.right; ++c)
                touch(r, c);
    }
    forEachCell(
        rect, [&](int r, int c, Cell &cell) { cell.style = derive(cell.style, klass(r, c)); });
}

// Puts each position into one class, so the change runs once for every different style met in the
// rectangle.
void Worksheet::applyStyle(const Rect &rect, const std::function<void(Style &)> &change)
{
    applyCells(
        rect, [](int, int) { return 0; }, [&](Style &s, int) { change(s); });
}

namespace {

// Where a cell lies in a block, as bits: on its left, right, top and bottom
// edge. A position of 0 stands for a whole row's or column's format: inside
// the block, never on its edge.
enum : int { AtLeft = 1, AtRight = 2, AtTop = 4, AtBottom = 8 };

int placeOf(const Rect &rect, int r, int c)
{
    // In the block B2:D4, cell B4 is on the left and bottom edge: 1 | 8 = 9. Cell C3 gives 0, like
    // a whole format. In a one-cell block the bits of the four edges add up to 15.
    return (c != 0 && c == rect.left ? AtLeft : 0) | (c != 0 && c == rect.right ? AtRight : 0)
        | (r != 0 && r == rect.top ? AtTop : 0) | (r != 0 && r == rect.bottom ? AtBottom : 0);
}

// The sides of a cell at a place of the block that a border lies on, as
// bits of Side.
int sidesOf(const Rect &rect, int border, int place)
{
    auto bit = [](Side s) { return 1 << int(s); };
    const bool atLeft = place & AtLeft, atRight = place & AtRight;
    const bool atTop = place & AtTop, atBottom = place & AtBottom;
    switch (border) {
    case xlDiagonalDown:
        return bit(Side::DiagonalDown);
    case xlDiagonalUp:
        return bit(Side::DiagonalUp);
    case xlEdgeLeft:
        return atLeft ? bit(Side::Left) : 0;
    case xlEdgeRight:
        return atRight ? bit(Side::Right) : 0;
    case xlEdgeTop:
        return atTop ? bit(Side::Top) : 0;
    case xlEdgeBottom:
        return atBottom ? bit(Side::Bottom) : 0;
    case xlInsideVertical:
        if (rect.left == rect.right)
            return 0;
        // An inner line belongs to the cells on both sides of it. In B2:D2 cell B2 gets its right
        // side, C2 both and D2 its left, so the outer edges stay as they were. A block one column
        // wide has no inner vertical line, hence the test before.
        return (atLeft ? 0 : bit(Side::Left)) | (atRight ? 0 : bit(Side::Right));
    case xlInsideHorizontal:
        if (rect.top == rect.bottom)
            return 0;
        return (atTop ? 0 : bit(Side::Top)) | (atBottom ? 0 : bit(Side::Bottom));
    default:
        return 0;
    }
}

} // namespace

void Worksheet::applyBorder(const Rect &rect, int border, const std::function<void(Line &)> &change)
{
    applyBorders(rect, {{border, change}});
}

void Worksheet::applyBorders(const Rect &rect, const std::vector<BorderChange> &changes)
{
    // Edges on the rim of the sheet belong to the whole rows' or columns'
    // format; no cells are made out there. All borders in one pass.
    applyCells(
        rect, [&](int r, int c) { return placeOf(rect, r, c); },
        [&](Style &s, int place) {
            // The borders are applied in the order given, so where two of them fall on the same
            // side the later change works on the result of the earlier one.
            for (const BorderChange &b : changes) {
                const int sides = sidesOf(rect, b.border, place);
                for (int k = 0; k < kSides; ++k)
                    if (sides & (1 << k))
                        b.change(s.lines[std::size_t(k)]);
            }
        });
}

// Reads one cell's own side. Inside borders are looked up on its left or top, where applyBorders
// puts them for cells other than those in the block's first column or row; ask for a cell further
// in.
Line Worksheet::borderAt(int r, int c, int border) const
{
    const Style &s = styleAt(r, c);
    switch (border) {
    case xlDiagonalDown:
        return s.line(Side::DiagonalDown);
    case xlDiagonalUp:
        return s.line(Side::DiagonalUp);
    case xlEdgeLeft:
    case xlInsideVertical:
        return s.line(Side::Left);
    case xlEdgeRight:
        return s.line(Side::Right);
    case xlEdgeTop:
    case xlInsideHorizontal:
        return s.line(Side::Top);
    case xlEdgeBottom:
        return s.line(Side::Bottom);
    default:
        return {};
    }
}

namespace {

// The width of a text in widths of the digit 0 of the standard font.
double textWidth(const QString &text, const Style &s)
{
    // The widest line counts, and a line ends at CR or LF; the pair CR LF just adds an empty line.
    // At size 11 "Ab i" measures 1.25 + 1.0 + 0.55 + 0.55 = 3.35, and 3.618 in bold.
    double w = 0;
    double line = 0;
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u == u'\n' || u == u'\r') {
            w = std::max(w, line);
            line = 0;
            continue;
        }
        const bool upper = (u >= u'A' && u <= u'Z') || (u >= 0x410 && u <= 0x42F) || u == 0x401
            || (u > 0x7F && !(u >= 0x430 && u <= 0x45F) && ch.isUpper());
        if (upper)
            line += 1.25;
        else if (ch == u' ' || ch == u'.' || ch == u',' || ch == u'i' || ch == u'l')
            line += 0.55;
        else
            line += 1.0;
    }
    w = std::max(w, line);
    if (s.bold)
        w *= 1.08;
    return w * s.fontSize / 11.0;
}

QString shownText(const Cell &cell, const Style &s)
{
    const core::Value &v = cell.value;
    switch (v.kind()) {
    case core::Value::Kind::Text:
        return v.toString();
    case core::Value::Kind::Number:
    case core::Value::Kind::Currency: {
        const double d = v.toDouble();
        if (s.numberFormat.contains(u'0'))
            return QString::number(d, 'f', s.numberFormat.contains(u'.') ? 2 : 0);
        return QString::number(d, 'g', 10);
    }
    case core::Value::Kind::Date:
        return u"00.00.0000"_s;
    case core::Value::Kind::DateTime:
        return u"00.00.0000 00:00:00"_s;
    case core::Value::Kind::Logical:
        return v.toBool() ? u"ИСТИНА"_s : u"ЛОЖЬ"_s;
    default:
        // A formula without a computed value counts as one digit, so that its column is not taken
        // for empty.
        return cell.formula.isEmpty() ? QString() : u"0"_s;
    }
}

bool inMerge(const std::vector<Rect> &merges, int r, int c)
{
    for (const Rect &m : merges)
        if (m.contains(r, c))
            return true;
    return false;
}

} // namespace

// Sets the width to that of the widest text in the column. Wrapped cells are left out, as their
// text adapts to the width, and so are merged ones, whose text may spread over several columns.
void Worksheet::autoFitColumn(int c)
{
    double width = 0;
    forEachCell(Rect::columns(c, c), [&](int r, int cc, const Cell &cell) {
        if (cell.isBlank() || inMerge(merges, r, cc))
            return;
        const Style &s = m_book.styles.at(cell.style);
        if (s.wrap)
            return;
        width = std::max(width, textWidth(shownText(cell, s), s));
    });
    ColumnInfo &info = columnRef(c);
    // Nothing measurable in the column: it returns to the default width and loses its mark of a
    // custom one.
    if (width <= 0) {
        info.width = kDefaultColumnWidth;
        info.customWidth = false;
        return;
    }
    // A margin of 0.75 is added and the sum rounded to hundredths: a text of 3.618 gives 4.368,
    // stored as 4.37. The width is capped at 255.
    info.width = std::min(255.0, std::round((width + 0.75) * 100) / 100);
    info.customWidth = true;
}

// ---------------------------------------------------------------------------
// Worksheet: contents

void Worksheet::clearContents(const Rect &rect)
{
    // The cells go on existing with their style, so a cleared area keeps its look and still counts
    // for lastRow and usedRange.
    forEachCell(rect, [](int, int, Cell &cell) {
        cell.value = core::Value();
        cell.formula.clear();
    });
}

namespace {

// A span of lines a..b after the lines from `from` on moved by `by`: a
// positive `by` inserts that many before `from`, a negative one removes the
// lines from + by .. from - 1. False when nothing of the span is left.
bool shiftSpan(int &a, int &b, int from, int by, int limit)
{
    if (by > 0) {
        // Inserting exactly at the start of a span moves it as a whole; inserting further inside
        // moves just its end, so the span grows. With two lines added at 4, span 4..6 becomes 6..8
        // and span 3..6 becomes 3..8.
        if (a >= from)
            a += by;
        if (b >= from)
            b += by;
    } else {
        // Lines g1..g2 go away. With from = 6 and by = -2 these are 4..5: span 3..8 shrinks to
        // 3..6 and 5..9 becomes 4..7. For span 4..5 the start becomes 4 and the end 3, which the
        // final test reports as nothing left.
        const int g1 = from + by, g2 = from - 1, n = -by;
        a = a > g2 ? a - n : (a >= g1 ? g1 : a);
        b = b > g2 ? b - n : (b >= g1 ? g1 - 1 : b);
    }
    a = std::min(a, limit);
    b = std::min(b, limit);
    return a >= 1 && a <= b;
}

} // namespace

void Worksheet::clearAll()
{
    // The kept row pointer would point into freed memory once the map is cleared.
    m_lastRowCells = nullptr;
    m_cells.clear();
    m_rowInfo.clear();
    m_columns.clear();
    merges.clear();
    autoFilter.reset();
    pageBreaks.clear();
}

void Worksheet::shiftRows(int from, int by)
{
    // Rows from `from` on move by `by` (negative: up, the rows above `from`
    // that they land on are gone first).
    auto moveMap = [&](auto &map) {
        using Map = std::remove_reference_t<decltype(map)>;
        // Moved rows wait in a map of their own. Put back at once, a row moved down would be met
        // again by the loop, or would collide with one that has not moved yet.
        Map moved;
        for (auto it = map.begin(); it != map.end();) {
            // Taken before the row is extracted or erased, as either makes the current iterator
            // unusable.
            auto next = std::next(it);
            if (it->first >= from) {
                auto node = map.extract(it);
                node.key() += by;
                // Rows that would land outside the sheet are dropped together with their node.
                if (node.key() >= 1 && node.key() <= kMaxRows)
                    moved.insert(std::move(node));
            } else if (by < 0 && it->first >= from + by) {
                map.erase(it);
            }
            it = next;
        }
        map.merge(moved);
    };
    // The extracted rows keep their address but get another number, so the kept pair of number and
    // pointer would no longer match.
    m_lastRowCells = nullptr;
    moveMap(m_cells);
    moveMap(m_rowInfo);
    std::vector<int> breaks;
    for (int b : pageBreaks) {
        if (b >= from)
            b += by;
        else if (by < 0 && b >= from + by)
            continue;
        // A break stands before its row, so one that ends up at row 1 has nothing above it and
        // goes. The order of the rest does not change, which addPageBreak relies on.
        if (b > 1 && b <= kMaxRows)
            breaks.push_back(b);
    }
    pageBreaks = breaks;
    std::vector<Rect> kept;
    for (Rect m : merges)
        if (shiftSpan(m.top, m.bottom, from, by, kMaxRows)
            && (m.rowCount() > 1 || m.columnCount() > 1))
            kept.push_back(m);
    merges = kept;
    if (autoFilter && !shiftSpan(autoFilter->top, autoFilter->bottom, from, by, kMaxRows))
        autoFilter.reset();
}

void Worksheet::shiftColumns(int from, int by)
{
    for (auto &[r, row] : m_cells) {
        if (int(row.size()) < from)
            continue;
        if (by < 0) {
            row.erase(row.begin() + (from + by - 1), row.begin() + (from - 1));
        } else {
            row.insert(row.begin() + (from - 1), std::size_t(by), Cell());
            if (int(row.size()) > kMaxColumns)
                row.resize(kMaxColumns);
        }
    }
    if (!m_columns.empty()) {
        if (by < 0) {
            m_columns.erase(m_columns.begin() + (from + by - 1), m_columns.begin() + (from - 1));
            // The list is brought back to its full length, since columnRef and column index it on
            // the understanding that it is either empty or complete.
            m_columns.resize(kMaxColumns);
        } else {
            m_columns.insert(m_columns.begin() + (from - 1), std::size_t(by), ColumnInfo());
            m_columns.resize(kMaxColumns);
        }
    }
    std::vector<Rect> kept;
    for (Rect m : merges)
        if (shiftSpan(m.left, m.right, from, by, kMaxColumns)
            && (m.rowCount() > 1 || m.columnCount() > 1))
            kept.push_back(m);
    merges = kept;
    if (autoFilter && !shiftSpan(autoFilter->left, autoFilter->right, from, by, kMaxColumns))
        autoFilter.reset();
}

// Moves the cells below the block up over it, in the block's columns only. Going down the sheet,
// each row is read before it is overwritten. Removing B2:C3 with data to row 6 puts rows 4, 5 and
// 6 into 2, 3 and 4, then empties 5 and 6, which have no source left.
void Worksheet::moveBlockUp(const Rect &rect)
{
    const int h = rect.rowCount();
    const int last = lastRow();
    for (int r = rect.top; r <= last; ++r)
        for (int c = rect.left; c <= rect.right; ++c) {
            const Cell *src = r + h <= last ? cellAt(r + h, c) : nullptr;
            if (src) {
                const Cell copy = *src;
                touch(r, c) = copy;
            } else if (const auto it = m_cells.find(r);
                       it != m_cells.end() && c <= int(it->second.size())) {
                it->second[std::size_t(c - 1)] = Cell();
            }
        }
}

// Makes room by moving the block's columns down by its height. It goes from the last row upwards,
// so that a row is read before something is written over it. With the block in rows 3 to 4 and
// data to row 5, row 5 goes to 7, 4 to 6 and 3 to 5. The caller makes sure that the data still
// fits.
void Worksheet::moveBlockDown(const Rect &rect)
{
    const int h = rect.rowCount();
    const int last = lastRow();
    for (int r = last; r >= rect.top; --r)
        for (int c = rect.left; c <= rect.right; ++c) {
            const Cell *src = cellAt(r, c);
            if (src) {
                const Cell copy = *src;
                touch(r + h, c) = copy;
            } else if (const auto it = m_cells.find(r + h);
                       it != m_cells.end() && c <= int(it->second.size())) {
                it->second[std::size_t(c - 1)] = Cell();
            }
        }
    // The block's own rows still hold their old cells after the move and are emptied here.
    for (int r = rect.top; r <= rect.bottom; ++r)
        for (int c = rect.left; c <= rect.right; ++c)
            if (const auto it = m_cells.find(r); it != m_cells.end() && c <= int(it->second.size()))
                it->second[std::size_t(c - 1)] = Cell();
}

void Worksheet::moveBlockLeft(const Rect &rect)
{
    const int w = rect.columnCount();
    for (auto it = m_cells.lower_bound(rect.top); it != m_cells.end() && it->first <= rect.bottom;
         ++it) {
        RowCells &row = it->second;
        if (int(row.size()) < rect.left)
            continue;
        const int end = std::min(int(row.size()), rect.right);
        // Erasing from the vector slides the rest of the row left: without B and C, the cells D
        // and E become B and C. A row that ends inside the block just gets shorter.
        row.erase(row.begin() + (rect.left - 1), row.begin() + end);
        (void)w;
    }
}

void Worksheet::moveBlockRight(const Rect &rect)
{
    const int w = rect.columnCount();
    for (auto it = m_cells.lower_bound(rect.top); it != m_cells.end() && it->first <= rect.bottom;
         ++it) {
        RowCells &row = it->second;
        if (int(row.size()) < rect.left)
            continue;
        // A row that ends before the block has nothing to move and was skipped. The cut below
        // drops no existing cells when called from insertCells, which has refused such a case by
        // then.
        row.insert(row.begin() + (rect.left - 1), std::size_t(w), Cell());
        if (int(row.size()) > kMaxColumns)
            row.resize(kMaxColumns);
    }
}

void Worksheet::deleteCells(const Rect &rect, int shift)
{
    if (rect.isSheet()) {
        clearAll();
        return;
    }
    // Without a direction the shape decides: a block taller than wide closes to the left, others
    // upwards. A1:A3 shifts left, while A1:C1 and the square A1:B2 shift up. Whole columns and
    // whole rows have one sensible direction each.
    if (shift == 0)
        shift =
            rect.isWholeColumns() || (!rect.isWholeRows() && rect.rowCount() > rect.columnCount())
            ? xlShiftToLeft
            : xlShiftUp;
    if (shift == xlShiftUp) {
        // shiftRows expects the first row that stays: removing rows 3 to 4 passes 5 and -2.
        if (rect.isWholeRows())
            shiftRows(rect.bottom + 1, -rect.rowCount());
        else
            moveBlockUp(rect);
    } else {
        if (rect.isWholeColumns())
            shiftColumns(rect.right + 1, -rect.columnCount());
        else
            moveBlockLeft(rect);
    }
}

bool Worksheet::insertCells(const Rect &rect, int shift, const CellBlock *copy, QString *why)
{
    Rect target = rect;
    // The size of the copied block wins over that of the rectangle, of which only the top left
    // corner matters then. A block of 3 rows and 2 columns inserted at B2 makes room for B2:C4.
    if (copy && !copy->isEmpty()) {
        target.bottom = std::min(kMaxRows, target.top + copy->rows - 1);
        target.right = std::min(kMaxColumns, target.left + copy->columns - 1);
        if (copy->wholeRows)
            target = Rect::rows(target.top, target.bottom);
        if (copy->wholeColumns)
            target = Rect::columns(target.left, target.right);
    }
    if (shift == 0)
        shift = target.isWholeColumns() ? xlShiftToRight : xlShiftDown;
    if (shift == xlShiftDown) {
        // Both checks come before any change, so a refused insertion leaves the sheet as it was.
        // Whole columns have no room to move down, and data must not be pushed past the last row.
        if (target.isWholeColumns() || lastRow() + target.rowCount() > kMaxRows) {
            if (why)
                *why = u"Вставка невозможна: ячейки с данными вышли бы за край листа"_s;
            return false;
        }
        if (target.isWholeRows()) {
            shiftRows(target.top, target.rowCount());
            if (target.top > 1 && !copy) {
                // New rows take the format of the row above.
                if (const RowInfo *above = row(target.top - 1); above && above->hasStyle)
                    for (int r = target.top; r <= target.bottom; ++r)
                        rowRef(r) = *above;
                forEachCell(
                    Rect::rows(target.top - 1, target.top - 1), [&](int, int c, const Cell &cell) {
                        if (cell.style != inherited(target.top, c))
                            for (int r = target.top; r <= target.bottom; ++r)
                                setStyleId(r, c, cell.style);
                    });
            }
        } else {
            moveBlockDown(target);
        }
    } else {
        if (target.isWholeRows() || lastColumn() + target.columnCount() > kMaxColumns) {
            if (why)
                *why = u"Вставка невозможна: ячейки с данными вышли бы за край листа"_s;
            return false;
        }
        if (target.isWholeColumns())
            shiftColumns(target.left, target.columnCount());
        else
            moveBlockRight(target);
    }
    // The block holds copies of its cells, so shifting the sheet it was taken from has not altered
    // what is pasted now.
    if (copy && !copy->isEmpty())
        paste(*copy, target.top, target.left);
    return true;
}

// Takes a snapshot that can outlive the sheet's later changes. Cells refer to styles by their
// position in the block's own list, not by the workbook's ids. For whole rows or columns the block
// ends with the used range: rows 3:4 of a sheet used up to column F give 2 by 6 cells.
CellBlock Worksheet::copy(const Rect &rect) const
{
    CellBlock b;
    b.wholeRows = rect.isWholeRows();
    b.wholeColumns = rect.isWholeColumns();
    Rect area = rect;
    if (b.wholeRows || b.wholeColumns) {
        // A whole row or column is copied as far as it holds anything.
        const Rect used = usedRange();
        if (b.wholeColumns)
            area.bottom = std::max(area.top, std::min(area.bottom, used.bottom));
        if (b.wholeRows)
            area.right = std::max(area.left, std::min(area.right, used.right));
    }
    b.rows = area.rowCount();
    b.columns = area.columnCount();
    b.cells.resize(std::size_t(b.rows) * std::size_t(b.columns));
    QHash<quint32, quint32> local;
    auto styleOf = [&](quint32 id) {
        const auto it = local.constFind(id);
        if (it != local.constEnd())
            return *it;
        const auto n = quint32(b.styles.size());
        b.styles.push_back(m_book.styles.at(id));
        local.insert(id, n);
        return n;
    };
    for (int r = area.top; r <= area.bottom; ++r)
        for (int c = area.left; c <= area.right; ++c) {
            Cell &out = b.cells[std::size_t(r - area.top) * std::size_t(b.columns)
                + std::size_t(c - area.left)];
            if (const Cell *src = cellAt(r, c)) {
                out = *src;
            } else {
                // A position without a cell but with a row or column format is marked as existing,
                // so that paste carries its look along.
                out.exists = styleIdAt(r, c) != 0;
            }
            out.style = styleOf(styleIdAt(r, c));
        }
    if (b.wholeColumns)
        for (int c = area.left; c <= area.right; ++c)
            b.columnInfo.push_back(column(c));
    for (const Rect &m : merges)
        if (area.intersects(m))
            b.merges.push_back({m.top - area.top + 1, m.left - area.left + 1,
                m.bottom - area.top + 1, m.right - area.left + 1});
    return b;
}

void Worksheet::paste(const CellBlock &block, int r, int c)
{
    if (block.isEmpty())
        return;
    std::vector<quint32> ids;
    ids.reserve(block.styles.size());
    // The block's styles are entered into this workbook's table, and ids translates the block's
    // numbers to the ids here. This lets the cells of a block come from another workbook.
    for (const Style &s : block.styles)
        ids.push_back(m_book.styles.intern(s));
    const Rect target {
        r, c, std::min(kMaxRows, r + block.rows - 1), std::min(kMaxColumns, c + block.columns - 1)};
    // Old merges that the target touches go first, so that they do not hide pasted cells.
    unmerge(target);
    for (int i = 0; i < block.rows && r + i <= kMaxRows; ++i)
        for (int j = 0; j < block.columns && c + j <= kMaxColumns; ++j) {
            const Cell &src =
                block.cells[std::size_t(i) * std::size_t(block.columns) + std::size_t(j)];
            if (src.exists) {
                Cell &dst = touch(r + i, c + j);
                dst.value = src.value;
                dst.formula = src.formula;
                dst.style = ids[src.style];
            } else if (const Cell *old = cellAt(r + i, c + j)) {
                (void)old;
                Cell &dst = touch(r + i, c + j);
                // An empty place in the block wipes the target too: the slot stops existing and
                // shows the row's or column's format again.
                dst = Cell();
            }
        }
    for (std::size_t k = 0; k < block.columnInfo.size(); ++k)
        if (c + int(k) <= kMaxColumns)
            columnRef(c + int(k)) = block.columnInfo[k];
    for (const Rect &m : block.merges) {
        Rect moved {m.top + r - 1, m.left + c - 1, m.bottom + r - 1, m.right + c - 1};
        moved.bottom = std::min(moved.bottom, kMaxRows);
        moved.right = std::min(moved.right, kMaxColumns);
        if (moved.isValid())
            merges.push_back(moved);
    }
}

namespace {

// A number as the sheet shows it in the general format.
QString generalText(double d)
{
    // Below 1e15 a whole number fits a qint64 and is written in full, without the exponent that
    // the other form can give.
    if (d == std::trunc(d) && std::abs(d) < 1e15)
        return QString::number(qint64(d));
    return QString::number(d, 'g', 15);
}

} // namespace

// Replaces within texts, formulas and numbers regardless of letter case, and returns how many
// cells changed, not how many occurrences.
int Worksheet::replace(const QString &what, const QString &with)
{
    if (what.isEmpty())
        return 0;
    int changed = 0;
    forEachCell(Rect::sheet(), [&](int, int, Cell &cell) {
        if (!cell.formula.isEmpty()) {
            if (cell.formula.contains(what, Qt::CaseInsensitive)) {
                cell.formula.replace(what, with, Qt::CaseInsensitive);
                // The stored result belonged to the old formula and is dropped with it.
                cell.value = core::Value();
                ++changed;
            }
            return;
        }
        if (cell.value.isText()) {
            QString t = cell.value.toString();
            if (t.contains(what, Qt::CaseInsensitive)) {
                t.replace(what, with, Qt::CaseInsensitive);
                cell.value = t;
                ++changed;
            }
        } else if (cell.value.isNumeric()) {
            QString t = generalText(cell.value.toDouble());
            if (t.contains(what, Qt::CaseInsensitive)) {
                t.replace(what, with, Qt::CaseInsensitive);
                bool ok = false;
                const double d = t.toDouble(&ok);
                // A changed number stays one if the result still reads as a number: with 5
                // replaced by 6, 1250 becomes the number 1260. Replaced by "x" it becomes the text
                // "12x0".
                cell.value = ok ? core::Value(d) : core::Value(t);
                ++changed;
            }
        }
    });
    return changed;
}

// ---------------------------------------------------------------------------
// Worksheet: structure

void Worksheet::merge(const Rect &rect)
{
    // A single cell is no merge. The return comes before unmerge, so such a call leaves existing
    // merges alone.
    if (rect.rowCount() == 1 && rect.columnCount() == 1)
        return;
    unmerge(rect);
    // Only the top left cell keeps its value.
    forEachCell(rect, [&](int r, int c, Cell &cell) {
        if (r != rect.top || c != rect.left) {
            cell.value = core::Value();
            cell.formula.clear();
        }
    });
    merges.push_back(rect);
}

void Worksheet::unmerge(const Rect &rect)
{
    // A merge goes as a whole even if the rectangle touches only one of its cells.
    std::erase_if(merges, [&](const Rect &m) { return m.intersects(rect); });
}

void Worksheet::addPageBreak(int rowNumber)
{
    if (rowNumber <= 1 || rowNumber > kMaxRows)
        return;
    // The list stays sorted and free of duplicates, which the binary search needs. Row 1 is
    // refused above, since a break comes before its row.
    const auto it = std::lower_bound(pageBreaks.begin(), pageBreaks.end(), rowNumber);
    if (it == pageBreaks.end() || *it != rowNumber)
        pageBreaks.insert(it, rowNumber);
}

// ---------------------------------------------------------------------------
// Workbook

Workbook::Workbook(QString name)
    : m_name(std::move(name))
{
}

// Names are compared without regard to case, so "data" finds "Data"; freeSheetName and
// validSheetName inherit this.
Worksheet *Workbook::sheet(const QString &name) const
{
    for (const auto &s : m_sheets)
        if (s->name().compare(name, Qt::CaseInsensitive) == 0)
            return s.get();
    return nullptr;
}

// The number counts from 1, and 0 means that the sheet is not in this workbook.
int Workbook::indexOf(const Worksheet *s) const
{
    for (std::size_t i = 0; i < m_sheets.size(); ++i)
        if (m_sheets[i].get() == s)
            return int(i) + 1;
    return 0;
}

QString Workbook::freeSheetName() const
{
    for (int n = 1;; ++n) {
        const QString name = u"Лист"_s + QString::number(n);
        if (!sheet(name))
            return name;
    }
}

// A position from 1 to the number of sheets puts the new one before that sheet; any other, such as
// 0, puts it at the end. A given name is taken as it stands, so check it with validSheetName
// first.
Worksheet &Workbook::addSheet(int before, const QString &name)
{
    auto s = std::make_unique<Worksheet>(*this, name.isEmpty() ? freeSheetName() : name);
    Worksheet &ref = *s;
    if (before >= 1 && before <= sheetCount())
        m_sheets.insert(m_sheets.begin() + (before - 1), std::move(s));
    else
        m_sheets.push_back(std::move(s));
    return ref;
}

void Workbook::removeSheet(int index)
{
    Worksheet *s = &sheet(index);
    // Charts hold plain pointers to the sheet they lie on and the one they draw from, so they must
    // go before the sheet is destroyed.
    std::erase_if(charts,
        [&](const std::unique_ptr<Chart> &c) { return c->placedOn == s || c->sourceSheet == s; });
    m_sheets.erase(m_sheets.begin() + (index - 1));
    // Keeps the number within the remaining sheets: with the third of three active, it becomes 2.
    // With no sheets left it is 1.
    activeSheet = std::clamp(activeSheet, 1, std::max(1, sheetCount()));
}

bool Workbook::validSheetName(const QString &name, const Worksheet *self, QString *error) const
{
    auto refuse = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (name.trimmed().isEmpty() || name.size() > 31)
        return refuse(u"Имя листа должно содержать от 1 до 31 знака: "_s + name);
    for (const QChar ch : name)
        if (u":\\/?*[]"_s.contains(ch))
            return refuse(u"Имя листа не может содержать знак "_s + ch + u": "_s + name);
    if (name.startsWith(u'\'') || name.endsWith(u'\''))
        return refuse(u"Имя листа не может начинаться или кончаться апострофом: "_s + name);
    // A sheet being renamed passes itself as self, so that it may keep its name or change only its
    // letter case.
    if (const Worksheet *other = sheet(name); other && other != self)
        return refuse(u"Лист с именем "_s + name + u" уже есть в книге"_s);
    return true;
}

Chart &Workbook::addChart()
{
    charts.push_back(std::make_unique<Chart>());
    return *charts.back();
}

QString untitledName(int number) { return u"Книга"_s + QString::number(number); }

// ---------------------------------------------------------------------------
// Dates

namespace {
// Day 0 of the serial numbers. 1 March 1900 is day 61 counted from here, and from that date on the
// numbers agree with those of the spreadsheet's 1900 date system.
const QDate kEpoch(1899, 12, 30);
}

double serialOf(const QDate &d) { return double(kEpoch.daysTo(d)); }

double serialOf(const QDateTime &dt)
{
    const double day = serialOf(dt.date());
    const QTime t = dt.time();
    // The time is a fraction of the day: 18:00 adds 0.75. The date and time are taken as dt shows
    // them, without a change of time zone.
    return day + (t.msecsSinceStartOfDay() / 86'400'000.0);
}

QDateTime dateTimeOfSerial(double serial)
{
    // Rounding down, not towards zero, keeps the fraction positive for dates before day 0: -0.25
    // is day -1 plus 0.75, that is 29 December 1899 at 18:00.
    const double whole = std::floor(serial);
    const QDate d = kEpoch.addDays(qint64(whole));
    // Rounded to the millisecond, because a fraction such as a third of a day is not exact in
    // binary and would otherwise often lose its last millisecond.
    const qint64 ms = qint64(std::llround((serial - whole) * 86'400'000.0));
    return QDateTime(d, QTime(0, 0)).addMSecs(ms);
}

namespace {

// The format's text outside quotes, escapes and bracketed colours.
QString formatLetters(const QString &format)
{
    QString out;
    bool quoted = false;
    for (int i = 0; i < format.size(); ++i) {
        const QChar ch = format[i];
        if (quoted) {
            quoted = ch != u'"';
            continue;
        }
        if (ch == u'"') {
            quoted = true;
        } else if (ch == u'\\' || ch == u'_' || ch == u'*') {
            // These signs take the following character with them as a literal, a width or a
            // filler, so it must not be read as a date letter.
            ++i;
        } else if (ch == u'[') {
            const int end = format.indexOf(u']', i);
            const QString inside = format.mid(i + 1, end - i - 1).toLower();
            // Brackets with h, m or s mean elapsed time and count as date letters, so "[h]:mm"
            // gives "h:mm". Other brackets, such as colours, are skipped whole; one that is not
            // closed ends the scan.
            if (inside == u"h"_s || inside == u"hh"_s || inside == u"m"_s || inside == u"mm"_s
                || inside == u"s"_s || inside == u"ss"_s)
                out += inside;
            i = end < 0 ? format.size() : end;
        } else {
            out += ch.toLower();
        }
    }
    return out;
}

} // namespace

// True if a letter of a date or time is left after the quoted and bracketed parts are gone.
// "[Red]0.00" is therefore no date in spite of its d, while "dd.mm.yyyy" is one.
bool isDateFormat(const QString &format)
{
    if (format.compare(u"General"_s, Qt::CaseInsensitive) == 0 || format == u"@"_s)
        return false;
    const QString l = formatLetters(format);
    for (const QChar ch : l)
        if (ch == u'd' || ch == u'y' || ch == u'h' || ch == u's' || ch == u'm')
            return true;
    return false;
}

bool hasTimePart(const QString &format)
{
    const QString l = formatLetters(format);
    // The letter m is not enough, since it stands for months as well as minutes: "dd.mm.yyyy" has
    // no time part, "hh:mm" and "mm:ss" have one.
    return l.contains(u'h') || l.contains(u's');
}

} // namespace office::xl
