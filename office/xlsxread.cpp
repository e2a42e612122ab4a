/*
 * Loads an .xlsx workbook from disk into a Workbook in memory. The file is a zip of XML parts, so
 * control goes from the package relationships to the workbook part, then to styles and shared
 * strings, and last to the sheets. That order matters: a cell holds only indexes, which are looked
 * up in the style ids and strings gathered before it. The helpers below report trouble by throwing
 * ReadError, which the public entry point turns into a null result and a message for the caller.
 */
#include "office/xlsxread.h"

#include "office/lazylibs.h"
#include "office/xlsxwrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <pugixml.hpp>
#include <zip.h>

#include <cmath>
#include <cstring>

using namespace Qt::StringLiterals;

namespace office::xl {

namespace {

// A part larger than this is taken for a damaged or hostile file.
constexpr zip_uint64_t kMaxPartSize = 512ull * 1024 * 1024;

// Thrown by the package, sheet and workbook readers and caught in readXlsx, where the message goes
// to the caller unchanged; it should therefore be complete text that names the file or part.
struct ReadError {
    QString message;
};

// pugixml hands back an empty string, not null, for a missing node or attribute, so the result is
// then simply empty.
QString text(const pugi::char_t *s) { return QString::fromUtf8(s); }

// A missing attribute and an empty one both come back as an empty string; callers that must tell
// them apart test n.attribute(name) itself.
QString attr(const pugi::xml_node &n, const char *name) { return text(n.attribute(name).value()); }

// The local name of an element (prefixes are not fixed in the format).
bool isNamed(const pugi::xml_node &n, const char *local)
{
    // Compares only what follows the colon, so both "sheet" and "x:sheet" match the local name
    // "sheet".
    const char *name = n.name();
    const char *colon = std::strchr(name, ':');
    return std::strcmp(colon ? colon + 1 : name, local) == 0;
}

// First direct child element with this local name, or a null node. A null node has no children, so
// calls can be nested without checks: child(child(root, "a"), "b") is null when either step finds
// nothing.
pugi::xml_node child(const pugi::xml_node &n, const char *local)
{
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && isNamed(c, local))
            return c;
    return {};
}

// Calls f for matching direct children in document order. Several callers rely on that order,
// since the format refers to fonts, fills, borders, styles and strings by position. A null parent
// gives no calls.
template <class F> void children(const pugi::xml_node &n, const char *local, F &&f)
{
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && isNamed(c, local))
            f(c);
}

// An attribute by its local name (r:id and the like).
QString attrLocal(const pugi::xml_node &n, const char *local)
{
    // The whole local name is compared, so looking for "id" in a sheet element finds r:id and
    // passes over sheetId. An empty string comes back when nothing matches.
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
        const char *name = a.name();
        const char *colon = std::strchr(name, ':');
        if (std::strcmp(colon ? colon + 1 : name, local) == 0)
            return text(a.value());
    }
    return {};
}

// Owns the open zip archive for as long as a workbook is being read. Parts are looked up without
// regard to letter case, and copying is forbidden because two owners would both release the same
// handle.
class Package
{
public:
    // Throws when the archive can't be opened, so a constructed Package always holds a valid
    // handle. A file that is no zip or is inconsistent gets its own message, apart from one that
    // could not be opened for other reasons.
    explicit Package(const QString &path)
        : m_path(path)
    {
        int code = 0;
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
        if (!m_zip) {
            if (code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS)
                throw ReadError {
                    u"Файл "_s + path + u" не является книгой Excel (.xlsx): это не zip-архив"_s};
            throw ReadError {u"Не удалось открыть файл "_s + path};
        }
    }
    ~Package()
    {
        // Discards instead of closing: nothing was changed, so there is nothing to write back.
        if (m_zip)
            zip_discard(m_zip);
    }
    Package(const Package &) = delete;
    Package &operator=(const Package &) = delete;

    // Lets callers treat a part as optional, since read() throws for a missing one.
    bool has(const QString &name) const
    {
        return zip_name_locate(m_zip, name.toUtf8().constData(), ZIP_FL_NOCASE) >= 0;
    }

    // Returns the whole unpacked part. Every failure, from a missing entry to a short read, is a
    // ReadError, so callers never see partial data.
    QByteArray read(const QString &name) const
    {
        const zip_int64_t index = zip_name_locate(m_zip, name.toUtf8().constData(), ZIP_FL_NOCASE);
        if (index < 0)
            throw ReadError {u"В книге "_s + m_path + u" нет части "_s + name};
        zip_stat_t st;
        zip_stat_init(&st);
        // The size must be known and within the limit before the buffer is allocated; otherwise a
        // bad entry could demand any amount of memory.
        if (zip_stat_index(m_zip, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)
            || st.size > kMaxPartSize)
            throw ReadError {u"Книга "_s + m_path + u" повреждена: часть "_s + name};
        zip_file_t *f = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
        if (!f)
            throw ReadError {u"Книга "_s + m_path + u" повреждена: часть "_s + name};
        QByteArray out;
        out.resize(qsizetype(st.size));
        const zip_int64_t got = zip_fread(f, out.data(), st.size);
        // Closed before the result is checked, so that the throw below does not leave the entry
        // open.
        zip_fclose(f);
        if (got < 0 || zip_uint64_t(got) != st.size)
            throw ReadError {u"Книга "_s + m_path + u" повреждена: часть "_s + name};
        return out;
    }

    // The part parsed; broken XML is an error naming the part.
    void parse(const QString &name, pugi::xml_document &doc, QByteArray &keep) const
    {
        // The document is parsed in place, so its nodes point into this buffer. The caller must
        // keep it alive and unmodified for as long as it uses doc, which is why both are passed in
        // together.
        keep = read(name);
        const pugi::xml_parse_result r =
            doc.load_buffer_inplace(keep.data(), std::size_t(keep.size()), pugi::parse_default);
        if (!r)
            throw ReadError {u"Книга "_s + m_path + u" повреждена: ошибка XML в части "_s + name
                + u" ("_s + QString::fromUtf8(r.description()) + u')'};
    }

    const QString &path() const { return m_path; }

private:
    QString m_path;
    zip_t *m_zip = nullptr;
};

// A relationship target taken from the folder of the part that names it.
QString resolveTarget(const QString &base, const QString &target)
{
    // A leading slash means the path starts at the package root; zip entry names have no such
    // slash, so it is cut off.
    if (target.startsWith(u'/'))
        return target.mid(1);
    // With base "xl/workbook.xml" the folder is "xl/", and the target "worksheets/sheet1.xml"
    // becomes "xl/worksheets/sheet1.xml". An empty base stands for the package root. cleanPath
    // folds any "../" steps so that the result matches an entry name.
    QString folder = base.contains(u'/') ? base.left(base.lastIndexOf(u'/') + 1) : QString();
    return QDir::cleanPath(folder + target);
}

// Maps each relationship id to its type and resolved part name. relsPart is the part to read,
// while base is the part the relations belong to, from whose folder the targets are counted. An
// absent relsPart gives an empty map, not an error.
QHash<QString, std::pair<QString, QString>> relationships(
    const Package &pkg, const QString &relsPart, const QString &base)
{
    QHash<QString, std::pair<QString, QString>> out; // id -> (type, part)
    if (!pkg.has(relsPart))
        return out;
    pugi::xml_document doc;
    QByteArray keep;
    pkg.parse(relsPart, doc, keep);
    children(child(doc, "Relationships"), "Relationship", [&](const pugi::xml_node &r) {
        out.insert(attr(r, "Id"), {attr(r, "Type"), resolveTarget(base, attr(r, "Target"))});
    });
    return out;
}

// Format codes for number format ids that the file uses without spelling them out. Dates are given
// day first (14 and 22), and an id not listed falls back to General. The codes matter beyond
// display: readSheet decides from them whether a number is a date.
QString builtinFormat(int id)
{
    switch (id) {
    case 0:
        return u"General"_s;
    case 1:
        return u"0"_s;
    case 2:
        return u"0.00"_s;
    case 3:
        return u"#,##0"_s;
    case 4:
        return u"#,##0.00"_s;
    case 9:
        return u"0%"_s;
    case 10:
        return u"0.00%"_s;
    case 11:
        return u"0.00E+00"_s;
    case 12:
        return u"# ?/?"_s;
    case 13:
        return u"# ?"
               "?/?"
               "?"_s;
    case 14:
        return u"DD.MM.YYYY"_s;
    case 15:
        return u"D-MMM-YY"_s;
    case 16:
        return u"D-MMM"_s;
    case 17:
        return u"MMM-YY"_s;
    case 18:
        return u"h:mm AM/PM"_s;
    case 19:
        return u"h:mm:ss AM/PM"_s;
    case 20:
        return u"h:mm"_s;
    case 21:
        return u"h:mm:ss"_s;
    case 22:
        return u"DD.MM.YYYY h:mm"_s;
    case 37:
        return u"#,##0 ;(#,##0)"_s;
    case 38:
        return u"#,##0 ;[Red](#,##0)"_s;
    case 39:
        return u"#,##0.00;(#,##0.00)"_s;
    case 40:
        return u"#,##0.00;[Red](#,##0.00)"_s;
    case 45:
        return u"mm:ss"_s;
    case 46:
        return u"[h]:mm:ss"_s;
    case 47:
        return u"mmss.0"_s;
    case 48:
        return u"##0.0E+0"_s;
    case 49:
        return u"@"_s;
    default:
        return u"General"_s;
    }
}

// Turns one border side into a Line. A missing element, an empty style or "none" gives a default
// Line; any other style starts out as continuous and is then refined.
Line lineOf(const pugi::xml_node &n)
{
    Line l;
    if (!n)
        return l;
    const QString s = attr(n, "style");
    if (s.isEmpty() || s == u"none"_s)
        return l;
    l.lineStyle = xlContinuous;
    // A style not named in this chain, such as "thin", keeps the continuous line and the default
    // weight.
    if (s == u"hair"_s)
        l.weight = xlHairline;
    else if (s == u"medium"_s)
        l.weight = xlMedium;
    else if (s == u"thick"_s)
        l.weight = xlThick;
    else if (s == u"dashed"_s || s == u"mediumDashed"_s)
        l.lineStyle = -4115;
    else if (s == u"dotted"_s)
        l.lineStyle = -4118;
    else if (s == u"double"_s)
        l.lineStyle = -4119;
    else if (s == u"dashDot"_s || s == u"mediumDashDot"_s)
        l.lineStyle = 4;
    else if (s == u"dashDotDot"_s || s == u"mediumDashDotDot"_s)
        l.lineStyle = 5;
    else if (s == u"slantDashDot"_s)
        l.lineStyle = 13;
    // The dashed branches above set only the line style, so the weight of "mediumDashed" and its
    // kin is added here.
    if (s.startsWith(u"medium"_s))
        l.weight = xlMedium;
    const pugi::xml_node color = child(n, "color");
    if (color && !color.attribute("auto").as_bool()) {
        // File indexes 8 to 63 become colour indexes 1 to 56, so 8 gives 1 and 10 gives 3.
        // Automatic, missing and out-of-range colours leave the default.
        const int indexed = color.attribute("indexed").as_int(-1);
        if (indexed >= 8 && indexed < 64)
            l.colorIndex = indexed - 7;
    }
    return l;
}

// "FFRRGGBB" as red + 256 green + 65536 blue.
qint64 colorOf(const pugi::xml_node &c)
{
    // The value -1 means no colour; it can't clash with a real one, as those are never negative.
    if (!c)
        return -1;
    const QString rgb = attr(c, "rgb");
    if (rgb.size() >= 6) {
        bool ok = false;
        // Only the last six digits count, so the alpha byte is ignored. For "FF336699", red 0x33
        // ends up in the low byte and blue 0x99 in the third, giving 0x996633.
        const quint32 v = rgb.right(6).toUInt(&ok, 16);
        if (ok)
            return ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16);
    }
    // Reached when there is no usable rgb value; the palette is indexed as in lineOf, with 8 as
    // the first entry.
    const int indexed = c.attribute("indexed").as_int(-1);
    if (indexed >= 8 && indexed < 64)
        return paletteColor(indexed - 7);
    return -1;
}

// Returns the book's style ids in the order of the file's cellXfs, so xfs[n] is the id for a cell
// with s="n". Fonts, fills and borders are collected first because each xf points to them by
// position. Without a styles part the list is empty and readSheet uses style 0 throughout.
std::vector<quint32> readStyles(const Package &pkg, const QString &part, Workbook &book)
{
    std::vector<quint32> xfs;
    if (part.isEmpty() || !pkg.has(part))
        return xfs;
    pugi::xml_document doc;
    QByteArray keep;
    pkg.parse(part, doc, keep);
    const pugi::xml_node root = child(doc, "styleSheet");
    QHash<int, QString> numFmts;
    children(child(root, "numFmts"), "numFmt", [&](const pugi::xml_node &n) {
        numFmts.insert(n.attribute("numFmtId").as_int(), attr(n, "formatCode"));
    });
    struct Font {
        QString name = u"Calibri"_s;
        double size = 11;
        bool bold = false;
    };
    std::vector<Font> fonts;
    children(child(root, "fonts"), "font", [&](const pugi::xml_node &n) {
        Font f;
        if (const auto nm = child(n, "name"))
            f.name = attr(nm, "val");
        if (const auto sz = child(n, "sz"))
            f.size = sz.attribute("val").as_double(11);
        // An element without a val attribute means bold; only an explicit false value turns it
        // off.
        if (const auto b = child(n, "b"))
            f.bold = !b.attribute("val") || b.attribute("val").as_bool();
        fonts.push_back(f);
    });
    struct Fill {
        int pattern = xlNone;
        qint64 color = -1;
    };
    std::vector<Fill> fills;
    children(child(root, "fills"), "fill", [&](const pugi::xml_node &n) {
        Fill f;
        const pugi::xml_node p = child(n, "patternFill");
        if (p && attr(p, "patternType") == u"solid"_s) {
            f.pattern = xlSolid;
            f.color = colorOf(child(p, "fgColor"));
        }
        // Added even when the pattern is not solid, since skipping an entry would shift the
        // indexes of those after it.
        fills.push_back(f);
    });
    std::vector<std::array<Line, kSides>> borders;
    children(child(root, "borders"), "border", [&](const pugi::xml_node &n) {
        std::array<Line, kSides> lines {};
        lines[int(Side::Left)] = lineOf(child(n, "left"));
        lines[int(Side::Right)] = lineOf(child(n, "right"));
        lines[int(Side::Top)] = lineOf(child(n, "top"));
        lines[int(Side::Bottom)] = lineOf(child(n, "bottom"));
        // The file describes one diagonal line and uses two flags to say which way it runs, so the
        // same Line may serve both directions.
        const Line diagonal = lineOf(child(n, "diagonal"));
        if (n.attribute("diagonalDown").as_bool())
            lines[int(Side::DiagonalDown)] = diagonal;
        if (n.attribute("diagonalUp").as_bool())
            lines[int(Side::DiagonalUp)] = diagonal;
        borders.push_back(lines);
    });
    children(child(root, "cellXfs"), "xf", [&](const pugi::xml_node &n) {
        Style s;
        const int numFmt = n.attribute("numFmtId").as_int();
        // A format defined in the file wins over the built-in one with the same id.
        s.numberFormat = numFmts.contains(numFmt) ? numFmts.value(numFmt) : builtinFormat(numFmt);
        const std::size_t fontId = n.attribute("fontId").as_uint();
        // An index past the end of its table leaves the Style defaults in place; the fill and
        // border lookups below do the same.
        if (fontId < fonts.size()) {
            s.fontName = fonts[fontId].name;
            s.fontSize = fonts[fontId].size;
            s.bold = fonts[fontId].bold;
        }
        const std::size_t fillId = n.attribute("fillId").as_uint();
        if (fillId < fills.size()) {
            s.pattern = fills[fillId].pattern;
            s.color = fills[fillId].color;
        }
        const std::size_t borderId = n.attribute("borderId").as_uint();
        if (borderId < borders.size())
            s.lines = borders[borderId];
        if (const pugi::xml_node a = child(n, "alignment")) {
            const QString h = attr(a, "horizontal");
            s.horizontal = h == u"left"_s ? xlLeft
                : h == u"center"_s        ? xlCenter
                : h == u"right"_s         ? xlRight
                                          : xlGeneral;
            const QString v = attr(a, "vertical");
            s.vertical = v == u"top"_s ? xlTop : v == u"center"_s ? xlCenter : xlBottom;
            s.wrap = a.attribute("wrapText").as_bool();
        }
        // As with bold, a protection element without the locked attribute means locked.
        if (const pugi::xml_node p = child(n, "protection"))
            s.locked = !p.attribute("locked") || p.attribute("locked").as_bool();
        // Interning goes through the book's own table, so the ids are valid only for this
        // workbook. One entry is added per xf to keep the positions aligned.
        xfs.push_back(book.styles.intern(s));
    });
    return xfs;
}

// Returns the shared strings by position, as cells with t="s" refer to them by number. A book
// without this part gives an empty list.
std::vector<QString> readSharedStrings(const Package &pkg, const QString &part)
{
    std::vector<QString> out;
    if (part.isEmpty() || !pkg.has(part))
        return out;
    pugi::xml_document doc;
    QByteArray keep;
    pkg.parse(part, doc, keep);
    children(child(doc, "sst"), "si", [&](const pugi::xml_node &si) {
        QString s;
        // Text is either directly in t or spread over formatted runs r, whose pieces are joined
        // and whose formatting is dropped. Other children, such as phonetic hints, are passed
        // over.
        for (pugi::xml_node c = si.first_child(); c; c = c.next_sibling()) {
            if (isNamed(c, "t"))
                s += text(c.text().get());
            else if (isNamed(c, "r"))
                s += text(child(c, "t").text().get());
        }
        // Empty strings are kept too, otherwise later indexes would point to the wrong text.
        out.push_back(s);
    });
    return out;
}

// "B3" as row and column; false when it is no cell reference.
bool cellRef(const char *ref, int *row, int *col)
{
    // Letters are read as a base-26 number with A as 1: for "AB12", A gives 1, then B gives 1 * 26
    // + 2 = 28, and the row is 12. Dollar signs before either half are skipped. The outputs are
    // written only on success, so callers may preset them.
    int c = 0, r = 0;
    const char *p = ref;
    while (*p == '$')
        ++p;
    while ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z')) {
        // The mask clears the bit that separates lower from upper case.
        c = c * 26 + ((*p & 0xDF) - 'A' + 1);
        // Checked at every letter, as the row is at every digit, so a very long reference stops
        // here before the integer can overflow.
        if (c > kMaxColumns)
            return false;
        ++p;
    }
    while (*p == '$')
        ++p;
    while (*p >= '0' && *p <= '9') {
        r = r * 10 + (*p - '0');
        if (r > kMaxRows)
            return false;
        ++p;
    }
    // Rejects trailing characters and references lacking a letter or a digit part, including the
    // empty string of a missing attribute.
    if (*p || r < 1 || c < 1)
        return false;
    *row = r;
    *col = c;
    return true;
}

// Fills one sheet from its part. xfs and strings must come from the same package as the part, and
// xfs must have been interned in the workbook that owns the sheet. Cells that can't be placed are
// skipped, while a part that is no worksheet at all is an error.
void readSheet(const Package &pkg, const QString &part, Worksheet &sheet,
    const std::vector<quint32> &xfs, const std::vector<QString> &strings)
{
    pugi::xml_document doc;
    QByteArray keep;
    pkg.parse(part, doc, keep);
    const pugi::xml_node root = child(doc, "worksheet");
    if (!root)
        throw ReadError {
            u"Книга "_s + pkg.path() + u" повреждена: часть "_s + part + u" не является листом"_s};
    const Workbook &book = sheet.workbook();
    // A missing s attribute reads as 0, thus the first xf; an index outside the list gives style
    // 0.
    auto styleOf = [&](const pugi::xml_node &n) -> quint32 {
        const std::size_t s = n.attribute("s").as_uint();
        return s < xfs.size() ? xfs[s] : 0;
    };
    if (const pugi::xml_node view = child(child(root, "sheetViews"), "sheetView")) {
        if (const pugi::xml_node pane = child(view, "pane")) {
            sheet.splitRow = int(pane.attribute("ySplit").as_double());
            sheet.splitColumn = int(pane.attribute("xSplit").as_double());
            const QString state = attr(pane, "state");
            sheet.frozen = state == u"frozen"_s || state == u"frozenSplit"_s;
        }
        if (const pugi::xml_node sel = child(view, "selection")) {
            // sqref may list several areas separated by spaces; for "A1:B2 D4" only "A1:B2" is
            // kept.
            const QString sq = attr(sel, "sqref").section(u' ', 0, 0);
            if (const auto r = parseReference(sq))
                sheet.selection = *r;
            int ar = 0, ac = 0;
            if (cellRef(sel.attribute("activeCell").value(), &ar, &ac)) {
                sheet.activeRow = ar;
                sheet.activeColumn = ac;
            }
        }
    }
    children(child(root, "cols"), "col", [&](const pugi::xml_node &n) {
        // The range is cut to the sheet's limits, so the loop is bounded whatever the file says; a
        // col whose max is below its min does nothing.
        const int min = std::max(1, n.attribute("min").as_int());
        const int max = std::min(kMaxColumns, n.attribute("max").as_int());
        for (int c = min; c <= max; ++c) {
            ColumnInfo &info = sheet.columnRef(c);
            if (n.attribute("width")) {
                // The file keeps the width with the cell's padding, in
                // pixels of the standard font's digit (7) over 5 of padding.
                const double stored = n.attribute("width").as_double(kDefaultColumnWidth);
                // For a stored 9.14, 9.14 * 7 + 0.5 is cut to 64 pixels, and (64 - 5) / 7 rounds
                // to 8.43. Widths narrower than the padding would turn negative and are held at 0.
                const double pixels = std::trunc(stored * 7 + 0.5);
                info.width = std::max(0.0, std::round((pixels - 5) / 7 * 100) / 100);
                info.customWidth = n.attribute("customWidth").as_bool();
            }
            info.style = styleOf(n);
        }
    });
    int nextRow = 1;
    children(child(root, "sheetData"), "row", [&](const pugi::xml_node &rowNode) {
        // Rows may omit their number, in which case they follow the previous row. The counter
        // moves before the range check, so it stays in step even past a rejected row.
        const int r = rowNode.attribute("r").as_int(nextRow);
        nextRow = r + 1;
        if (r < 1 || r > kMaxRows)
            return;
        // A row record is requested only when the row has a style or height of its own.
        if (rowNode.attribute("customFormat").as_bool()
            || rowNode.attribute("customHeight").as_bool()) {
            RowInfo &info = sheet.rowRef(r);
            if (rowNode.attribute("customFormat").as_bool()) {
                info.hasStyle = true;
                info.style = styleOf(rowNode);
            }
            if (rowNode.attribute("customHeight").as_bool())
                info.height = rowNode.attribute("ht").as_double();
        }
        int nextCol = 1;
        children(rowNode, "c", [&](const pugi::xml_node &c) {
            int rr = r, cc = nextCol;
            // A cell without a reference takes the column after the previous one. One with an
            // unreadable reference is dropped and leaves the counter as it was.
            if (c.attribute("r") && !cellRef(c.attribute("r").value(), &rr, &cc))
                return;
            nextCol = cc + 1;
            // A reference that names another row than the enclosing one is not trusted to place
            // the cell.
            if (rr != r)
                return;
            const quint32 style = styleOf(c);
            const QString type = attr(c, "t");
            const pugi::xml_node v = child(c, "v");
            const char *raw = v.text().get();
            core::Value value;
            if (type == u"s"_s) {
                // The index has to fall inside the shared table; one beyond it leaves the value
                // empty instead of failing the book.
                const std::size_t k = std::size_t(v.text().as_ullong(~0ull));
                if (v && k < strings.size())
                    value = strings[k];
            } else if (type == u"inlineStr"_s) {
                QString s;
                const pugi::xml_node is = child(c, "is");
                for (pugi::xml_node part2 = is.first_child(); part2; part2 = part2.next_sibling()) {
                    if (isNamed(part2, "t"))
                        s += text(part2.text().get());
                    else if (isNamed(part2, "r"))
                        s += text(child(part2, "t").text().get());
                }
                value = s;
            } else if (type == u"str"_s || type == u"e"_s) {
                // Results of text formulas and error codes are both kept as plain text.
                if (v)
                    value = text(raw);
            } else if (type == u"b"_s) {
                if (v)
                    value = std::strcmp(raw, "1") == 0 || std::strcmp(raw, "true") == 0;
            } else if (type == u"d"_s) {
                const QDateTime dt = QDateTime::fromString(text(raw), Qt::ISODate);
                if (dt.isValid())
                    value = dt.time() == QTime(0, 0) ? core::Value(dt.date()) : core::Value(dt);
            } else if (v && *raw) {
                char *end = nullptr;
                const double d = std::strtod(raw, &end);
                // The entire text must be a finite number; something like "12abc" leaves the cell
                // without a value.
                if (end && *end == 0 && std::isfinite(d)) {
                    const Style &st = book.styles.at(style);
                    // The file stores dates as plain numbers, so only the cell's format tells them
                    // apart. Numbers outside the accepted range stay numbers even under a date
                    // format.
                    if (isDateFormat(st.numberFormat) && d >= 0 && d < 2958466) {
                        const QDateTime dt = dateTimeOfSerial(d);
                        // A format that shows time keeps the time even at midnight. Under a
                        // date-only format, a serial with a fraction also stays a date with time,
                        // so the fraction is not lost.
                        if (hasTimePart(st.numberFormat) || dt.time() != QTime(0, 0))
                            value = dt;
                        else
                            value = dt.date();
                    } else {
                        value = d;
                    }
                }
            }
            const pugi::xml_node f = child(c, "f");
            const QString formula = text(f.text().get());
            if (!formula.isEmpty())
                sheet.setFormula(rr, cc, u'=' + formula, value);
            else
                sheet.setValue(rr, cc, value);
            // Done for cells without a value as well, so blank formatted cells keep their look.
            sheet.setStyleId(rr, cc, style);
        });
    });
    children(child(root, "mergeCells"), "mergeCell", [&](const pugi::xml_node &n) {
        if (const auto m = parseReference(attr(n, "ref")))
            if (m->rowCount() > 1 || m->columnCount() > 1)
                sheet.merges.push_back(*m);
    });
    if (const pugi::xml_node af = child(root, "autoFilter"))
        if (const auto a = parseReference(attr(af, "ref")))
            sheet.autoFilter = *a;
    children(child(root, "rowBreaks"), "brk",
        [&](const pugi::xml_node &n) { sheet.addPageBreak(n.attribute("id").as_int() + 1); });
    if (const pugi::xml_node p = child(root, "sheetProtection")) {
        sheet.protection.contents = p.attribute("sheet").as_bool();
        sheet.protection.drawingObjects = p.attribute("objects").as_bool();
        sheet.protection.scenarios = p.attribute("scenarios").as_bool();
    }
}

// Finds the workbook part, loads what the sheets share, then builds the sheets and finally the
// settings that refer to sheets by number. The package stays open throughout, as parts are read
// when needed. Any ReadError leaves through here, and the half-built book is freed on the way.
std::unique_ptr<Workbook> read(const QString &path)
{
    const Package pkg(path);
    QString bookPart;
    // Iterating a QHash yields its values, here the pairs of type and part. Only the end of the
    // type is compared because the address before it varies between variants of the format.
    for (const auto &[type, part] : relationships(pkg, u"_rels/.rels"_s, QString()))
        if (type.endsWith(u"/officeDocument"_s))
            bookPart = part;
    // Without a matching relationship the customary location is tried before giving up.
    if (bookPart.isEmpty() && pkg.has(u"xl/workbook.xml"_s))
        bookPart = u"xl/workbook.xml"_s;
    if (bookPart.isEmpty() || !pkg.has(bookPart))
        throw ReadError {u"В файле "_s + path + u" нет книги Excel"_s};

    pugi::xml_document doc;
    QByteArray keep;
    pkg.parse(bookPart, doc, keep);
    const pugi::xml_node root = child(doc, "workbook");
    if (!root)
        throw ReadError {u"В файле "_s + path + u" нет книги Excel"_s};
    // Relations of a part lie in a _rels folder beside it: "xl/workbook.xml" gives
    // "xl/_rels/workbook.xml.rels".
    const QString relsPart =
        bookPart.section(u'/', 0, -2) + u"/_rels/"_s + bookPart.section(u'/', -1) + u".rels"_s;
    const auto rels = relationships(pkg, relsPart, bookPart);
    QString stylesPart, stringsPart;
    for (const auto &[type, part] : rels) {
        if (type.endsWith(u"/styles"_s))
            stylesPart = part;
        else if (type.endsWith(u"/sharedStrings"_s))
            stringsPart = part;
    }

    auto book = std::make_unique<Workbook>(QFileInfo(path).fileName());
    book->setPath(QFileInfo(path).absoluteFilePath());
    const std::vector<quint32> xfs = readStyles(pkg, stylesPart, *book);
    const std::vector<QString> strings = readSharedStrings(pkg, stringsPart);

    std::vector<std::pair<QString, QString>> sheets; // name, part
    children(child(root, "sheets"), "sheet", [&](const pugi::xml_node &n) {
        // A sheet names its part only through a relationship id. Entries with an unknown id, or
        // whose target is no worksheet, such as chart sheets, are passed over.
        const auto it = rels.constFind(attrLocal(n, "id"));
        if (it != rels.constEnd() && it->first.endsWith(u"/worksheet"_s))
            sheets.emplace_back(attr(n, "name"), it->second);
    });
    if (sheets.empty())
        throw ReadError {u"В книге "_s + path + u" нет ни одного листа"_s};
    for (const auto &[name, part] : sheets) {
        QString why;
        // A name the book refuses, for instance one already taken, is replaced with an empty one,
        // so a bad name alone does not stop the reading.
        const QString safe = book->validSheetName(name, nullptr, &why) ? name : QString();
        Worksheet &s = book->addSheet(0, safe);
        readSheet(pkg, part, s, xfs, strings);
    }
    children(child(root, "definedNames"), "definedName", [&](const pugi::xml_node &n) {
        // Only print titles tied to a particular sheet are taken; other defined names are ignored.
        if (attr(n, "name") != u"_xlnm.Print_Titles"_s || !n.attribute("localSheetId"))
            return;
        const int index = n.attribute("localSheetId").as_int() + 1;
        if (index < 1 || index > book->sheetCount())
            return;
        // The text may hold columns and rows together, as in "Sheet1!$A:$B,Sheet1!$1:$2". Each
        // piece is cut after its last "!", and only whole-row ranges are used, here "$1:$2".
        for (const QString &piece : text(n.text().get()).split(u',')) {
            const QString ref = piece.section(u'!', -1);
            if (const auto r = parseReference(ref); r && r->isWholeRows())
                book->sheet(index).printTitleRows = r->address();
        }
    });
    const pugi::xml_node view = child(child(root, "bookViews"), "workbookView");
    // The file counts tabs from 0 and the book from 1; a missing view or attribute selects the
    // first sheet. std::clamp needs a count of at least 1, which the check for an empty sheet list
    // above provides.
    book->activeSheet = std::clamp(view.attribute("activeTab").as_int() + 1, 1, book->sheetCount());
    // Set last, once everything is filled in, so the book is handed over as having no unsaved
    // changes.
    book->saved = true;
    return book;
}

} // namespace

// Returns the book, or null on failure with the reason in error when that pointer is given; on
// success error is left untouched. Only ReadError and lack of memory are caught here, so any other
// exception passes to the caller.
std::unique_ptr<Workbook> readXlsx(const QString &path, QString *error)
{
    try {
        if (!QFileInfo(path).isFile())
            throw ReadError {u"Файл отсутствует"_s + u'\r' + path};
        // Must succeed before read(), whose first step already calls into libzip; on failure the
        // text it supplies becomes the error message.
        if (QString missing; !zipLibrary(&missing))
            throw ReadError {missing};
        return read(path);
    } catch (const ReadError &e) {
        if (error)
            *error = e.message;
    } catch (const std::bad_alloc &) {
        if (error)
            *error = u"Не хватает памяти, чтобы прочитать книгу "_s + path;
    }
    return nullptr;
}

} // namespace office::xl
