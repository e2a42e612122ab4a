/*
 * Turns the in-memory workbook into an .xlsx file through libxlsxwriter. writeXlsx builds the
 * package in a temporary file beside the target: all sheets are added first, writeSheet then fills
 * them, and charts come last because they refer to sheets by pointer and by name. The model counts
 * rows and columns from 1 and the library from 0, hence the many minus ones. Formats are made on
 * first use and shared by all sheets through one table indexed by style id. packageWhole reads the
 * finished package back with libzip before a rename puts it in the target's place.
 */
#include "office/xlsxwrite.h"

#include "office/lazylibs.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <xlsxwriter.h>
#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

namespace office::xl {

namespace {

// Entries are 0xRRGGBB, the opposite byte order to the model's colours, so paletteColor swaps red
// and blue. The order is the colour index itself: index 1 is the first entry.
constexpr qint64 kPalette[56] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00,
    0xFF00FF, 0x00FFFF, 0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF, 0x00CCFF,
    0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99, 0x3366FF, 0x33CCCC,
    0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696, 0x003366, 0x339966, 0x003300,
    0x333300, 0x993300, 0x993366, 0x333399, 0x333333};

// Red + 256 green + 65536 blue as 0xRRGGBB.
lxw_color_t rgbOf(qint64 color)
{
    // Red and blue change places and green stays: 255, pure red in the model, becomes 0xFF0000.
    // Anything above the low 24 bits is dropped.
    const auto c = quint32(color);
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

uint8_t borderKind(const Line &l)
{
    // A line style of none wins over whatever weight is stored with it.
    if (l.lineStyle == xlNone)
        return LXW_BORDER_NONE;
    // The broken line styles come in thin and medium only, so a thick one is written as medium:
    // style 4 with xlThick gives the medium dash-dot.
    const bool medium = l.weight == xlMedium || l.weight == xlThick;
    switch (l.lineStyle) {
    case -4115: // dashed
        return medium ? LXW_BORDER_MEDIUM_DASHED : LXW_BORDER_DASHED;
    case -4118: // dotted
        return LXW_BORDER_DOTTED;
    case -4119: // double
        return LXW_BORDER_DOUBLE;
    case 4: // dash dot
        return medium ? LXW_BORDER_MEDIUM_DASH_DOT : LXW_BORDER_DASH_DOT;
    case 5: // dash dot dot
        return medium ? LXW_BORDER_MEDIUM_DASH_DOT_DOT : LXW_BORDER_DASH_DOT_DOT;
    case 13: // slanted dash dot
        return LXW_BORDER_SLANT_DASH_DOT;
    default:
        break;
    }
    // Reached by the continuous style and by styles not listed above; here the weight alone picks
    // the border.
    switch (l.weight) {
    case xlHairline:
        return LXW_BORDER_HAIR;
    case xlMedium:
        return LXW_BORDER_MEDIUM;
    case xlThick:
        return LXW_BORDER_THICK;
    default:
        return LXW_BORDER_THIN;
    }
}

lxw_color_t lineColor(const Line &l)
{
    // An index outside 1 to 56 gives -1 from paletteColor, which leaves the colour unset and the
    // border in its automatic colour.
    const qint64 c = paletteColor(l.colorIndex);
    return c < 0 ? LXW_COLOR_UNSET : rgbOf(c);
}

// Makes a library format from a model style by setting only what differs from the library's
// defaults, such as Calibri, size 11 and General. The workbook owns the format and frees it in
// workbook_close, so callers must not free it or use it after that.
lxw_format *makeFormat(lxw_workbook *wb, const Style &s)
{
    lxw_format *f = workbook_add_format(wb);
    if (s.fontName != u"Calibri"_s)
        format_set_font_name(f, s.fontName.toUtf8().constData());
    if (s.fontSize != 11)
        format_set_font_size(f, s.fontSize);
    if (s.bold)
        format_set_bold(f);
    switch (s.horizontal) {
    case xlLeft:
        format_set_align(f, LXW_ALIGN_LEFT);
        break;
    case xlCenter:
        format_set_align(f, LXW_ALIGN_CENTER);
        break;
    case xlRight:
        format_set_align(f, LXW_ALIGN_RIGHT);
        break;
    default:
        break;
    }
    switch (s.vertical) {
    case xlTop:
        format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
        break;
    case xlCenter:
        format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
        break;
    default:
        break;
    }
    if (s.wrap)
        format_set_text_wrap(f);
    if (s.numberFormat != u"General"_s)
        format_set_num_format(f, s.numberFormat.toUtf8().constData());
    // Only solid fills are carried over; a negative colour stands for no fill colour and leaves
    // the cell unfilled.
    if (s.pattern == xlSolid && s.color >= 0) {
        format_set_pattern(f, LXW_PATTERN_SOLID);
        format_set_bg_color(f, rgbOf(s.color));
    }
    const Line &left = s.line(Side::Left), &right = s.line(Side::Right);
    const Line &top = s.line(Side::Top), &bottom = s.line(Side::Bottom);
    // LXW_BORDER_NONE is 0, so a side without a line fails the test and neither its style nor its
    // colour is set.
    if (uint8_t k = borderKind(left)) {
        format_set_left(f, k);
        if (lxw_color_t c = lineColor(left); c != LXW_COLOR_UNSET)
            format_set_left_color(f, c);
    }
    if (uint8_t k = borderKind(right)) {
        format_set_right(f, k);
        if (lxw_color_t c = lineColor(right); c != LXW_COLOR_UNSET)
            format_set_right_color(f, c);
    }
    if (uint8_t k = borderKind(top)) {
        format_set_top(f, k);
        if (lxw_color_t c = lineColor(top); c != LXW_COLOR_UNSET)
            format_set_top_color(f, c);
    }
    if (uint8_t k = borderKind(bottom)) {
        format_set_bottom(f, k);
        if (lxw_color_t c = lineColor(bottom); c != LXW_COLOR_UNSET)
            format_set_bottom_color(f, c);
    }
    const Line &down = s.line(Side::DiagonalDown), &up = s.line(Side::DiagonalUp);
    const uint8_t kd = borderKind(down), ku = borderKind(up);
    // A format has one diagonal style for both directions. When both diagonals are drawn, the
    // downward one decides it: down thin and up double gives two thin lines.
    if (kd || ku) {
        format_set_diag_type(f,
            kd && ku ? LXW_DIAGONAL_BORDER_UP_DOWN
                     : (kd ? LXW_DIAGONAL_BORDER_DOWN : LXW_DIAGONAL_BORDER_UP));
        format_set_diag_border(f, kd ? kd : ku);
    }
    // Formats are locked by default, so only the unlocked case needs a call. It takes effect once
    // the sheet is protected.
    if (!s.locked)
        format_set_unlocked(f);
    return f;
}

uint8_t chartKind(int type)
{
    switch (type) {
    case xlPie:
    case -4102: // 3-D pie
        return LXW_CHART_PIE;
    case -4120:
        return LXW_CHART_DOUGHNUT;
    case 4:
    case 65:
        return LXW_CHART_LINE;
    case 57:
        return LXW_CHART_BAR;
    case 1:
        return LXW_CHART_AREA;
    case -4169:
        return LXW_CHART_SCATTER;
    case -4151:
        return LXW_CHART_RADAR;
    // Types without a case of their own are drawn as columns, so a chart is never dropped because
    // of its type.
    default:
        return LXW_CHART_COLUMN;
    }
}

QString lxwReason(lxw_error e)
{
    switch (e) {
    case LXW_ERROR_CREATING_XLSX_FILE:
        return u"не удалось создать файл"_s;
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
        return u"ошибка временного файла"_s;
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
    case LXW_ERROR_ZIP_INTERNAL_ERROR:
        return u"ошибка записи на диск (возможно, нет места)"_s;
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return u"не хватает памяти"_s;
    default:
        return u"ошибка записи книги (код "_s + QString::number(int(e)) + u')';
    }
}

// The series of a chart's source, as the spreadsheet reads a block: the
// first column (row) names the points when it holds text, every further
// column (row) is one series.
void addSeries(lxw_chart *chart, const Chart &c, const QByteArray &sheetName)
{
    // The range is treated as a number of lines, each of the same length, so columns and rows
    // share the logic below. By columns, A1:C5 is 3 lines of length 5; by rows it is 5 lines of
    // length 3.
    const Worksheet &src = *c.sourceSheet;
    const Rect &r = c.source;
    const bool byColumns = c.plotBy != xlRows;
    const int lines = byColumns ? r.columnCount() : r.rowCount();
    const int length = byColumns ? r.rowCount() : r.columnCount();
    auto at = [&](int line, int k) {
        return byColumns ? src.value(r.top + k, r.left + line)
                         : src.value(r.top + line, r.left + k);
    };
    // The first line holds labels only if there is another line to plot and not one of its cells
    // is numeric. In A1:C5 by columns, a single number in A1:A5 makes column A a series as well.
    bool labels = false;
    if (lines > 1) {
        labels = true;
        for (int k = 0; k < length && labels; ++k)
            if (at(0, k).isNumeric())
                labels = false;
    }
    for (int line = labels ? 1 : 0; line < lines && line < 255; ++line) {
        // Created without ranges; the numeric setters below supply them, which avoids building and
        // quoting reference strings for the sheet name.
        lxw_chart_series *s = chart_add_series(chart, nullptr, nullptr);
        const char *name = sheetName.constData();
        if (byColumns) {
            if (labels)
                chart_series_set_categories(s, name, lxw_row_t(r.top - 1), lxw_col_t(r.left - 1),
                    lxw_row_t(r.bottom - 1), lxw_col_t(r.left - 1));
            chart_series_set_values(s, name, lxw_row_t(r.top - 1), lxw_col_t(r.left - 1 + line),
                lxw_row_t(r.bottom - 1), lxw_col_t(r.left - 1 + line));
        } else {
            if (labels)
                chart_series_set_categories(s, name, lxw_row_t(r.top - 1), lxw_col_t(r.left - 1),
                    lxw_row_t(r.top - 1), lxw_col_t(r.right - 1));
            chart_series_set_values(s, name, lxw_row_t(r.top - 1 + line), lxw_col_t(r.left - 1),
                lxw_row_t(r.top - 1 + line), lxw_col_t(r.right - 1));
        }
    }
}

// Fills one already added library sheet from the model. The formats table is passed from sheet to
// sheet, so a style used on several sheets becomes a single library format.
void writeSheet(lxw_workbook *wb, lxw_worksheet *ws, const Worksheet &sheet,
    std::vector<lxw_format *> &formats, const Workbook &book)
{
    // Style 0 is the default and maps to null, the library's own default format. Other ids are
    // made on first use and then taken from the table, which is enlarged if an id lies past its
    // end.
    auto format = [&](quint32 id) -> lxw_format * {
        if (id == 0)
            return nullptr;
        if (id >= formats.size())
            formats.resize(book.styles.size(), nullptr);
        if (!formats[id])
            formats[id] = makeFormat(wb, book.styles.at(id));
        return formats[id];
    };
    // Columns in runs of equal settings.
    if (sheet.hasColumnInfo()) {
        int first = 1;
        // Runs one step past the last column so that the final run is written too; the bounds test
        // comes first, so column() is not asked for that extra index. If columns 1 to 3 are equal
        // and 4 differs, the run ends at c = 4 and covers the zero-based columns 0 to 2.
        for (int c = 2; c <= kMaxColumns + 1; ++c) {
            if (c <= kMaxColumns && sheet.column(c) == sheet.column(first))
                continue;
            // A run with neither its own width nor a style needs no entry. One with only a style
            // still has to pass a width, so it gets the library's default.
            const ColumnInfo &info = sheet.column(first);
            if (info.customWidth || info.style != 0)
                worksheet_set_column(ws, lxw_col_t(first - 1), lxw_col_t(c - 2),
                    info.customWidth ? info.width : LXW_DEF_COL_WIDTH, format(info.style));
            first = c;
        }
    }
    // Rows follow the same idea as columns: a height of 0 or less means the default height, and
    // hasStyle tells whether the stored style id applies at all.
    for (const auto &[r, info] : sheet.rowInfos())
        if (info.hasStyle || info.height > 0)
            worksheet_set_row(ws, lxw_row_t(r - 1),
                info.height > 0 ? info.height : LXW_DEF_ROW_HEIGHT,
                info.hasStyle ? format(info.style) : nullptr);
    // Merges must come before the cells. The call writes its empty text into the top left cell and
    // blanks into the others, so made later it would wipe the value that the cell loop puts there.
    for (const Rect &m : sheet.merges)
        worksheet_merge_range(ws, lxw_row_t(m.top - 1), lxw_col_t(m.left - 1),
            lxw_row_t(m.bottom - 1), lxw_col_t(m.right - 1), "",
            format(sheet.styleIdAt(m.top, m.left)));
    QByteArray utf8;
    sheet.forEachCell(Rect::sheet(), [&](int r, int c, const Cell &cell) {
        const auto row = lxw_row_t(r - 1);
        const auto col = lxw_col_t(c - 1);
        lxw_format *f = format(cell.style);
        const core::Value &v = cell.value;
        if (!cell.formula.isEmpty()) {
            utf8 = cell.formula.toUtf8();
            if (v.isText())
                worksheet_write_formula_str(
                    ws, row, col, utf8.constData(), f, v.toString().toUtf8().constData());
            else
                worksheet_write_formula_num(ws, row, col, utf8.constData(), f, v.toDouble());
            return;
        }
        switch (v.kind()) {
        // A cell holds at most 32767 characters, and the library refuses a longer text outright.
        // Cutting it keeps the beginning instead of losing the whole cell.
        case core::Value::Kind::Text:
            utf8 = v.toString().size() > 32767 ? v.toString().left(32767).toUtf8()
                                               : v.toString().toUtf8();
            worksheet_write_string(ws, row, col, utf8.constData(), f);
            break;
        case core::Value::Kind::Number:
        case core::Value::Kind::Currency:
            worksheet_write_number(ws, row, col, v.toDouble(), f);
            break;
        case core::Value::Kind::Logical:
            worksheet_write_boolean(ws, row, col, v.toBool(), f);
            break;
        case core::Value::Kind::Date:
        case core::Value::Kind::DateTime: {
            const QDateTime dt = v.toDateTime();
            // Serial day numbers start in 1900, so an earlier date cannot be stored as a number.
            // 31.12.1899 is written as that text, while later dates become numbers that the cell's
            // number format shows as dates.
            if (dt.date().year() < 1900) {
                utf8 = dt.date().toString(u"dd.MM.yyyy"_s).toUtf8();
                worksheet_write_string(ws, row, col, utf8.constData(), f);
            } else {
                worksheet_write_number(ws, row, col, serialOf(dt), f);
            }
            break;
        }
        default:
            // A cell without a value matters only for its style; with the default style there is
            // nothing to write.
            if (f)
                worksheet_write_blank(ws, row, col, f);
            break;
        }
    });
    // The split counts equal the zero-based index of the first scrolling row and column, so no
    // minus one here: splitRow 1 keeps just the top row in place.
    if (sheet.frozen && (sheet.splitRow > 0 || sheet.splitColumn > 0))
        worksheet_freeze_panes(ws, lxw_row_t(sheet.splitRow), lxw_col_t(sheet.splitColumn));
    // Title text that does not parse, or that is not a range of whole rows, is passed over without
    // an error.
    if (const auto titles = parseReference(sheet.printTitleRows); titles && titles->isWholeRows())
        worksheet_repeat_rows(ws, lxw_row_t(titles->top - 1), lxw_row_t(titles->bottom - 1));
    if (sheet.autoFilter) {
        // The last row is held to the sheet's limit, because the library rejects a range that
        // reaches past it.
        const Rect &a = *sheet.autoFilter;
        worksheet_autofilter(ws, lxw_row_t(a.top - 1), lxw_col_t(a.left - 1),
            lxw_row_t(std::min(a.bottom, kMaxRows) - 1), lxw_col_t(a.right - 1));
    }
    if (!sheet.pageBreaks.empty()) {
        // The library takes at most 1023 breaks in an array ended by 0, so the terminator is added
        // after the limit is applied. A break stored as row 21 is passed as 20, which starts a new
        // page between rows 20 and 21.
        std::vector<lxw_row_t> breaks;
        for (int b : sheet.pageBreaks)
            if (breaks.size() < 1023)
                breaks.push_back(lxw_row_t(b - 1));
        breaks.push_back(0);
        worksheet_set_h_pagebreaks(ws, breaks.data());
    }
    const Rect &sel = sheet.selection;
    // A1 is selected by default and needs no call.
    if (!(sel == Rect::cell(1, 1)))
        worksheet_set_selection(ws, lxw_row_t(sel.top - 1), lxw_col_t(sel.left - 1),
            lxw_row_t(sel.bottom - 1), lxw_col_t(sel.right - 1));
    if (sheet.protection.isOn()) {
        lxw_protection options {};
        // The library's flags allow what they name: clear means protected.
        options.objects = !sheet.protection.drawingObjects;
        options.scenarios = !sheet.protection.scenarios;
        // Kept in a local so that the pointer stays valid during the call. An empty password is
        // passed as null, which protects the sheet without asking for one.
        const QByteArray pw = sheet.protection.password.toUtf8();
        worksheet_protect(ws, pw.isEmpty() ? nullptr : pw.constData(), &options);
    }
}

// The library does not see a failed write of its own temporary parts (a
// full disk): such a part is cut short inside a sound zip. Every part must
// be there whole: each XML part ends with the end of its root element.
bool packageWhole(const QByteArray &path)
{
    int code = 0;
    // ZIP_CHECKCONS compares the archive's directory with its entry headers, so a damaged
    // container already fails here.
    zip_t *z = zip_open(path.constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!z)
        return false;
    bool whole = true;
    const zip_int64_t n = zip_get_num_entries(z, 0);
    std::vector<char> buf(1 << 16);
    for (zip_int64_t i = 0; i < n && whole; ++i) {
        const char *name = zip_get_name(z, zip_uint64_t(i), 0);
        const std::size_t len = name ? std::strlen(name) : 0;
        // The length test keeps both pointers inside the name: with more than 4 characters, going
        // back 5 is still within it.
        const bool xml = len > 4
            && (std::strcmp(name + len - 4, ".xml") == 0
                || std::strcmp(name + len - 5, ".rels") == 0);
        zip_file_t *f = zip_fopen_index(z, zip_uint64_t(i), 0);
        if (!f) {
            whole = false;
            break;
        }
        // Every part is read to its end, which also lets libzip report a bad checksum, but only
        // its beginning and its last 256 bytes are kept. Large sheets therefore take little
        // memory.
        QByteArray head, tail;
        zip_int64_t got = 0;
        while ((got = zip_fread(f, buf.data(), buf.size())) > 0) {
            if (head.size() < 512)
                head.append(buf.data(), qsizetype(std::min<zip_int64_t>(got, 512)));
            tail.append(buf.data(), qsizetype(got));
            if (tail.size() > 256)
                tail = tail.right(256);
        }
        zip_fclose(f);
        if (got < 0) {
            whole = false;
            break;
        }
        // Other parts have no end tag to look for; being readable to the end is enough for them.
        if (!xml)
            continue;
        // The root element's name, after the declaration.
        qsizetype at = head.indexOf('<');
        // Steps over the XML declaration and any comment or doctype to the first real element.
        while (at >= 0 && at + 1 < head.size() && (head[at + 1] == '?' || head[at + 1] == '!'))
            at = head.indexOf('<', at + 1);
        if (at < 0) {
            whole = false;
            break;
        }
        // The name ends at white space, '>' or '/'. From "<worksheet xmlns=..." it is "worksheet",
        // so the part has to end with "</worksheet>".
        qsizetype end = at + 1;
        while (end < head.size() && !std::isspace(uchar(head[end])) && head[end] != '>'
            && head[end] != '/')
            ++end;
        const QByteArray root = head.mid(at + 1, end - at - 1);
        const QByteArray t = tail.trimmed();
        // A root without content closes itself with "/>"; then the tail may hold at most two '<',
        // the declaration's and its own. A sheet cut off after a run of short cell elements shows
        // more of them and fails.
        whole = t.endsWith("</" + root + ">") || (t.endsWith("/>") && t.count('<') <= 2);
    }
    // Closes the archive without writing anything back.
    zip_discard(z);
    return whole;
}

// Callers that do not want the reason may pass null.
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

qint64 paletteColor(int index)
{
    if (index < 1 || index > 56)
        return -1;
    // Index 3 is stored as 0xFF0000 and returned as 0x0000FF, that is 255, red in the model's
    // order.
    const qint64 rgb = kPalette[index - 1];
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

bool canReplace(const QString &path, QString *error)
{
    const QFileInfo target(path);
    const QFileInfo folder(target.absolutePath());
    if (!folder.isDir()) {
        setError(error, u"Нет папки "_s + QDir::toNativeSeparators(target.absolutePath()));
        return false;
    }
    if (target.isDir()) {
        setError(error, u"Под именем "_s + path + u" уже есть папка"_s);
        return false;
    }
    // Read-only: the owner may not write, whoever runs the program.
    if (target.exists()
        && (!(target.permissions() & QFileDevice::WriteOwner) || !target.isWritable())) {
        setError(error, u"Файл "_s + path + u" защищён от записи"_s);
        return false;
    }
    // For report.xlsx the lock file is .~lock.report.xlsx# in the same folder. Only its presence
    // counts; its content is not read.
    if (QFileInfo::exists(target.absolutePath() + u"/.~lock."_s + target.fileName() + u'#')) {
        setError(error, u"Файл "_s + path + u" открыт другой программой"_s);
        return false;
    }
    // Replacing the file means creating a temporary file here and renaming it, and both change the
    // folder, so the target's own write permission is not enough.
    if (!folder.isWritable()) {
        setError(error,
            u"Нет права записи в папку "_s + QDir::toNativeSeparators(target.absolutePath()));
        return false;
    }
    return true;
}

bool writeXlsx(const Workbook &book, const QString &path, QString *error, bool durable)
{
    // The checks run before anything is created, and the first that fails ends the call.
    if (!canReplace(path, error) || !workbookLibrary(error) || !zipLibrary(error))
        return false;
    const QFileInfo target(path);
    // The temporary file lies in the target's folder because a rename replaces a file in one step
    // only within one file system. QTemporaryFile deletes it when the function returns, so failure
    // paths need no cleanup of their own.
    QTemporaryFile temp(target.absolutePath() + u"/.~xlsx-XXXXXX"_s);
    if (!temp.open()) {
        setError(error,
            u"Не удалось создать файл в папке "_s + target.absolutePath() + u": "_s
                + temp.errorString());
        return false;
    }
    // The name is asked for while the file is open, as on Linux Qt may create the file unnamed
    // until fileName is called. After closing, the library opens it again by path.
    const QString tempName = temp.fileName();
    temp.close();
    const QByteArray tempPath = QFile::encodeName(tempName);

    // Zeroed options leave the constant-memory mode off. writeSheet depends on that, since it
    // writes merges first and then goes back over their cells.
    lxw_workbook_options options {};
    lxw_workbook *wb = workbook_new_opt(tempPath.constData(), &options);
    if (!wb) {
        setError(error, u"Не удалось начать запись книги "_s + path);
        return false;
    }
    std::vector<lxw_format *> formats(std::size_t(book.styles.size()), nullptr);
    std::vector<lxw_worksheet *> sheets;
    // All sheets are added before any is filled, which makes sheets[i - 1] the library's
    // counterpart of model sheet i for the loops below.
    for (int i = 1; i <= book.sheetCount(); ++i) {
        const Worksheet &s = book.sheet(i);
        lxw_worksheet *ws = workbook_add_worksheet(wb, s.name().toUtf8().constData());
        if (!ws) {
            // Closing is also what frees the library's workbook, so it is needed even though the
            // result is thrown away.
            workbook_close(wb);
            setError(error, u"Неверное имя листа "_s + s.name());
            return false;
        }
        sheets.push_back(ws);
    }
    for (int i = 1; i <= book.sheetCount(); ++i)
        writeSheet(wb, sheets[std::size_t(i - 1)], book.sheet(i), formats, book);
    for (const auto &c : book.charts) {
        // Series refer to cells by sheet name, so a chart whose source sheet is not in this book
        // is left out. indexOf gives 0 for such a sheet.
        if (!c->sourceSheet || book.indexOf(c->sourceSheet) == 0)
            continue;
        lxw_chart *chart = workbook_add_chart(wb, chartKind(c->type));
        addSeries(chart, *c, c->sourceSheet->name().toUtf8());
        if (c->hasTitle && !c->title.isEmpty())
            chart_title_set_name(chart, c->title.toUtf8().constData());
        else
            chart_title_off(chart);
        if (c->placedOn && book.indexOf(c->placedOn) > 0) {
            // The library sizes a chart as a multiple of its default 480 by 288 pixels: a width of
            // 720 gives a scale of 1.5.
            lxw_chart_options opt {};
            opt.x_scale = c->widthPx / 480.0;
            opt.y_scale = c->heightPx / 288.0;
            worksheet_insert_chart_opt(sheets[std::size_t(book.indexOf(c->placedOn) - 1)],
                lxw_row_t(c->anchorRow - 1), lxw_col_t(c->anchorColumn - 1), chart, &opt);
        } else {
            // A chart not placed on a sheet of this book gets a chart sheet of its own, after the
            // ordinary sheets. A null name lets the library choose one.
            lxw_chartsheet *cs = workbook_add_chartsheet(
                wb, c->sheetName.isEmpty() ? nullptr : c->sheetName.toUtf8().constData());
            if (cs)
                chartsheet_set_chart(cs, chart);
        }
    }
    if (book.activeSheet >= 1 && book.activeSheet <= book.sheetCount())
        worksheet_activate(sheets[std::size_t(book.activeSheet - 1)]);
    // The package is assembled only now, so disk and memory errors surface here. The workbook and
    // all its sheets, charts and formats are freed, and their pointers must not be used
    // afterwards.
    const lxw_error e = workbook_close(wb);
    if (e != LXW_NO_ERROR) {
        setError(error, u"Не удалось записать книгу "_s + path + u": "_s + lxwReason(e));
        return false;
    }
    if (!packageWhole(tempPath)) {
        setError(error,
            u"Не удалось записать книгу "_s + path + u": "_s
                + lxwReason(LXW_ERROR_ZIP_FILE_OPERATION));
        return false;
    }
    // Synced before it takes the target's place, with the target's mode.
    if (durable) {
        // fsync acts on the file and not on the descriptor that wrote it, so reopening it
        // read-only is enough. Without the sync, a power cut after the rename could leave the
        // target empty.
        const int fd = ::open(tempPath.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0) {
            if (fd >= 0)
                ::close(fd);
            setError(error, u"Не удалось записать книгу "_s + path + u": ошибка записи на диск"_s);
            return false;
        }
        ::close(fd);
    }
    struct stat st {
    };
    // QTemporaryFile creates files that only the owner can read, and the rename would carry that
    // mode over. An existing target's mode is copied instead; a new file gets the usual one, 0644
    // with a umask of 022.
    const QByteArray finalPath = QFile::encodeName(target.absoluteFilePath());
    if (::stat(finalPath.constData(), &st) == 0) {
        ::chmod(tempPath.constData(), st.st_mode & 07777);
    } else {
        // The umask can be read only by setting it, hence the second call that puts it back.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::chmod(tempPath.constData(), 0666 & ~mask);
    }
    // std::rename replaces an existing target in one step, whereas Qt's rename refuses one. The
    // temporary name is then gone, so the later automatic removal does not touch the new file.
    if (std::rename(tempPath.constData(), finalPath.constData()) != 0) {
        setError(error, u"Не удалось заменить файл "_s + path);
        return false;
    }
    return true;
}

} // namespace office::xl
