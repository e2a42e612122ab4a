/*
 * Drives spreadsheet workbooks held in memory through application and cell-range objects modelled
 * on Excel automation. Each application owns its open workbooks and counts windows, sheets, rows
 * and columns from 1. A Range ties an application, a sheet and a rectangle together; its changing
 * methods check arguments and protection, alter the sheet and then report to changed(), which
 * marks the workbook unsaved and due to be shown again. Failures are recorded by fail() and
 * returned as false or null, and automation() turns them into a raised error with a retry.
 * Workbooks are read and written as xlsx, with a converter between that and other formats. Copied
 * cells are one block shared by all applications.
 */
#include "office/excelapp.h"

#include "office/externaldoc.h"
#include "office/xlsxread.h"
#include "office/xlsxwrite.h"

#include "core/error.h"
#include "core/literal.h"
#include "core/wholefile.h"
#include "platform/os.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace office {

using namespace xl;

namespace {

// Process-wide, and read in create() alone: clearing it stops new applications but leaves those
// already made working.
bool g_available = true;

// Owns the applications. One that has quit stays here until releaseQuit() or releaseAll(), so a
// pointer to it can still be asked and answers through checkAlive() that it is closed.
std::vector<std::unique_ptr<ExcelApplication>> &registry()
{
    static std::vector<std::unique_ptr<ExcelApplication>> apps;
    return apps;
}

const QString kNoBook = u"Нет открытой книги"_s;
const QString kProtected =
    u"Ячейка или диаграмма, которую вы пытаетесь изменить, защищена от изменений"_s;

// The bare numbers are accepted beside the named styles and are stored in the line unchanged by
// setBorderLineStyle().
bool validLineStyle(int v)
{
    switch (v) {
    case xlNone:
    case xlContinuous:
    case -4115:
    case -4118:
    case -4119:
    case 4:
    case 5:
    case 13:
        return true;
    default:
        return false;
    }
}

// A plain range check, which relies on the border constants being consecutive from xlDiagonalDown
// to xlInsideHorizontal.
bool validBorder(int b) { return b >= xlDiagonalDown && b <= xlInsideHorizontal; }

// Takes what follows the last dot, in lower case: "Book.v2.XLSX" gives "xlsx". A name without a
// dot gives an empty string.
QString extensionOf(const QString &path) { return QFileInfo(path).suffix().toLower(); }

} // namespace

// Runs call again from its beginning at each retry, so call must bear repetition after a failure
// part way through. False means that the error was answered with something other than Retry.
bool automation(ExcelApplication *app, const std::function<bool()> &call)
{
    for (;;) {
        if (call())
            return true;
        // Read straight after the failed call, because the next failure overwrites the message. A
        // null app is allowed and gets a message of its own.
        const QString why = app ? app->lastError() : u"Нет программы EXCEL"_s;
        if (core::raise(why.isEmpty() ? u"Ошибка программы EXCEL"_s : why)
            != core::ErrorChoice::Retry)
            return false;
    }
}

// One block for the whole process, so cells copied in one application can be pasted in another.
// Whether it holds a value is itself the cut-copy mode; there is no separate flag.
std::optional<CellBlock> &copiedCells()
{
    static std::optional<CellBlock> block;
    return block;
}

// Reads text as if typed into a cell: first as a formula, then as a number, then as a date, and
// otherwise returns it unchanged. For a formula the result is a null value and the text goes to
// formula, so a caller has to look there first.
core::Value typedValue(const QString &text, QString *formula)
{
    // Cleared on entry so that the caller can take a non-empty string as the sign of a formula,
    // even when it reuses the variable.
    if (formula)
        formula->clear();
    // A lone "=" is text, and so is " =A1", since leading spaces are not skipped for formulas.
    if (text.size() > 1 && text.startsWith(u'=')) {
        if (formula)
            *formula = text;
        return {};
    }
    // Numbers and dates begin with a digit, a sign or a decimal point.
    qsizetype first = 0;
    // Looks at the first character that is not a space, which spares ordinary words the regular
    // expressions below. Text of spaces alone is returned as it is.
    while (first < text.size() && text[first].isSpace())
        ++first;
    if (first == text.size())
        return text;
    const QChar lead = text[first];
    if (!(lead.isDigit() || lead == u'+' || lead == u'-' || lead == u'.' || lead == u','))
        return text;
    const QString t = text.trimmed();
    // Takes "12", "12.", ",5" and "-1,5e3", but not "1 000" or "1.2.3": spaces inside and a second
    // separator are refused, which leaves three-part dates to the patterns below.
    static const QRegularExpression number(
        u"^[+-]?([0-9]+([.,][0-9]*)?|[.,][0-9]+)([eE][+-]?[0-9]+)?$"_s);
    if (number.match(t).hasMatch()) {
        QString c = t;
        c.replace(u',', u'.');
        bool ok = false;
        const double d = c.toDouble(&ok);
        // When the conversion reports failure the text goes on to the date patterns, matches
        // neither and comes back as text.
        if (ok)
            return d;
    }
    static const QRegularExpression date(u"^[0-9]{1,2}[./][0-9]{1,2}[./][0-9]{2,4}$"_s);
    static const QRegularExpression iso(u"^[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}$"_s);
    if (date.match(t).hasMatch()) {
        // The sheet's days begin with 1900: an earlier date stays text.
        const QDate d = core::readDate(QString(t).replace(u'/', u'.'));
        // The pattern checks the shape alone, so digits that make no real date get here and fall
        // through to be returned as text.
        if (d.isValid() && d.year() >= 1900)
            return d;
    } else if (iso.match(t).hasMatch()) {
        // The single "M" and "d" take one digit or two, so "2024-3-5" and "2024-03-05" give the
        // same date.
        const QDate d = QDate::fromString(t, u"yyyy-M-d"_s);
        if (d.isValid() && d.year() >= 1900)
            return d;
    }
    return text;
}

// ---------------------------------------------------------------------------
// Range

Range Range::entireRow() const
{
    // Keeps the row numbers and widens to all columns. The result counts as whole rows, which
    // setValue() can clear but not fill and which writable() refuses on a protected sheet.
    return Range(m_app, m_sheet, Rect::rows(m_rect.top, m_rect.bottom));
}

Range Range::entireColumn() const
{
    return Range(m_app, m_sheet, Rect::columns(m_rect.left, m_rect.right));
}

// A range without an application has nowhere to keep a message, so it reports plain false.
bool Range::fail(const QString &why) const { return m_app ? m_app->fail(why) : false; }

// The gate that the changing methods pass before they touch the sheet. Validity comes first
// because the later steps use the application and sheet pointers.
bool Range::writable() const
{
    if (!isValid())
        return fail(u"Неверный диапазон ячеек"_s);
    if (!m_app->checkAlive())
        return false;
    const Protection &p = m_sheet->protection;
    if (!p.contents)
        return true;
    // On a protected sheet whole rows and columns are refused outright, whatever their cells'
    // locks say, so the loop below does not have to walk them.
    if (m_rect.isWholeRows() || m_rect.isWholeColumns())
        return fail(kProtected);
    // One locked cell refuses the whole range. As this runs before any write, a protected range is
    // not left half changed.
    for (int r = m_rect.top; r <= m_rect.bottom; ++r)
        for (int c = m_rect.left; c <= m_rect.right; ++c)
            if (m_sheet->styleAt(r, c).locked)
                return fail(kProtected);
    return true;
}

bool Range::select()
{
    if (!isValid())
        return fail(u"Неверный диапазон ячеек"_s);
    if (!m_app->checkAlive())
        return false;
    // Tests validity and life but not protection, so cells of a protected sheet can be selected.
    if (m_app->activeSheet() != m_sheet)
        return fail(u"Выделить можно только ячейки активного листа"_s);
    // The selection and the active cell are set together. paste() and addChart() start from the
    // selection, while pasteText() and setFreezePanes() start from the active cell, here the top
    // left one.
    m_sheet->selection = m_rect;
    m_sheet->activeRow = m_rect.top;
    m_sheet->activeColumn = m_rect.left;
    return true;
}

core::Value Range::value() const
{
    // A range of several cells answers with its top left cell, as do formula(), numberFormat(),
    // style() and border().
    return isValid() ? m_sheet->value(m_rect.top, m_rect.left) : core::Value();
}

QString Range::formula() const
{
    if (!isValid())
        return {};
    const QString f = m_sheet->formula(m_rect.top, m_rect.left);
    if (!f.isEmpty())
        return f;
    // A cell without a formula gives its value written as a literal, and an empty cell gives an
    // empty string.
    const core::Value v = value();
    return v.isNull() ? QString() : core::toLiteral(v);
}

QString Range::numberFormat() const
{
    return isValid() ? m_sheet->styleAt(m_rect.top, m_rect.left).numberFormat : QString();
}

const Style &Range::style() const
{
    // A reference is returned, so an invalid range needs an object that outlives the call.
    static const Style standard;
    return isValid() ? m_sheet->styleAt(m_rect.top, m_rect.left) : standard;
}

Line Range::border(int index) const
{
    return isValid() ? m_sheet->borderAt(m_rect.top, m_rect.left, index) : Line();
}

// The shared path of the font, alignment, fill and number format setters: check, apply to the
// rectangle, report. Setters test their arguments beforehand, so a wrong argument is reported
// ahead of a protected cell.
bool Range::changeStyle(const std::function<void(Style &)> &change)
{
    if (!writable())
        return false;
    m_sheet->applyStyle(m_rect, change);
    m_app->changed(m_sheet);
    return true;
}

// Writes one value into each cell of the range. Text is read by typedValue() as if typed, cell by
// cell, because the outcome depends on the cell's own format. "05.03.2024" in a cell with no date
// format is stored as a date, and the cell takes the format DD.MM.YYYY.
bool Range::setValue(const core::Value &v)
{
    if (!writable())
        return false;
    // For whole rows or columns a null value means clearing. Anything else is refused, since it
    // would fill every cell across the sheet.
    if (m_rect.isWholeRows() || m_rect.isWholeColumns()) {
        if (!v.isNull())
            return fail(u"Значение нельзя записать сразу во все ячейки строк или столбцов"_s);
        m_sheet->clearContents(m_rect);
        m_app->changed(m_sheet);
        return true;
    }
    // Refused before the loop, so that no cell has been written when the error is reported.
    if (v.isObject() || v.isArray())
        return fail(u"Ячейка не может хранить значение типа "_s + v.typeLetter());
    for (int r = m_rect.top; r <= m_rect.bottom; ++r)
        for (int c = m_rect.left; c <= m_rect.right; ++c) {
            const Style &st = m_sheet->styleAt(r, c);
            // "@" is the text format: in such a cell "=A1" or "007" skips typedValue() and is kept
            // as it was written.
            if (v.isText() && st.numberFormat != u"@"_s) {
                QString f;
                const core::Value typed = typedValue(v.toString(), &f);
                if (!f.isEmpty()) {
                    m_sheet->setFormula(r, c, f);
                    continue;
                }
                // A cell that already has a date format keeps it; otherwise one is given so that
                // the value shows as a date.
                if (typed.isDate() && !isDateFormat(st.numberFormat)) {
                    // Styles are interned and referred to by id, so the change is made on a copy
                    // and the cell gets the id of the result. Cells sharing the old style are not
                    // affected.
                    Style s = st;
                    s.numberFormat = u"DD.MM.YYYY"_s;
                    m_sheet->setStyleId(r, c, m_sheet->workbook().styles.intern(s));
                }
                // Empty text is stored as a null value, which leaves the cell blank instead of
                // holding an empty string.
                m_sheet->setValue(
                    r, c, typed.isText() && typed.toString().isEmpty() ? core::Value() : typed);
                continue;
            }
            // Reached by values that are not text and by text in "@" cells. An empty date leaves
            // the format alone, for it only blanks the cell.
            if ((v.isDate() || v.isDateTime()) && !v.isEmpty() && !isDateFormat(st.numberFormat)) {
                Style s = st;
                s.numberFormat = v.isDate() ? u"DD.MM.YYYY"_s : u"DD.MM.YYYY hh:mm:ss"_s;
                m_sheet->setStyleId(r, c, m_sheet->workbook().styles.intern(s));
            }
            // Empty dates and empty text become null; any other value is handed on as it is.
            if (v.isEmpty() && (v.isDate() || v.isDateTime()))
                m_sheet->setValue(r, c, core::Value());
            else if (v.isText() && v.toString().isEmpty())
                m_sheet->setValue(r, c, core::Value());
            else
                m_sheet->setValue(r, c, v);
        }
    m_app->changed(m_sheet);
    return true;
}

bool Range::setNumberFormat(const QString &format)
{
    return changeStyle(
        [&](Style &s) { s.numberFormat = format.isEmpty() ? u"General"_s : format; });
}

bool Range::clearContents()
{
    if (!writable())
        return false;
    m_sheet->clearContents(m_rect);
    m_app->changed(m_sheet);
    return true;
}

bool Range::deleteCells(int shift)
{
    // Zero is accepted beside the two directions and passed on as it is; the sheet interprets it.
    if (shift != 0 && shift != xlShiftUp && shift != xlShiftToLeft)
        return fail(u"Неверный способ сдвига ячеек: "_s + QString::number(shift));
    if (!writable())
        return false;
    m_sheet->deleteCells(m_rect, shift);
    m_app->changed(m_sheet);
    return true;
}

bool Range::insert(int shift)
{
    if (shift != 0 && shift != xlShiftDown && shift != xlShiftToRight)
        return fail(u"Неверный способ сдвига ячеек: "_s + QString::number(shift));
    if (!writable())
        return false;
    // While cells are copied, inserting also brings them in, and otherwise the pointer is null.
    // cutCopyMode() tests the same optional, so the dereference happens only when there is a
    // block.
    const CellBlock *copy = m_app->cutCopyMode() ? &*copiedCells() : nullptr;
    QString why;
    if (!m_sheet->insertCells(m_rect, shift, copy, &why))
        return fail(why);
    m_app->changed(m_sheet);
    return true;
}

bool Range::copy()
{
    if (!isValid())
        return fail(u"Неверный диапазон ячеек"_s);
    // Copying changes nothing on the sheet, so writable() is not asked and protected cells can be
    // copied.
    if (!m_app->checkAlive())
        return false;
    // Replaces the previous block, also one that another application copied.
    copiedCells() = m_sheet->copy(m_rect);
    return true;
}

bool Range::setBold(bool on)
{
    return changeStyle([&](Style &s) { s.bold = on; });
}

bool Range::setFontSize(double size)
{
    // Written as a negated range so that NaN, which fails every comparison, is refused too.
    if (!(size >= 1 && size <= 409))
        return fail(u"Неверный размер шрифта: "_s + QString::number(size));
    return changeStyle([&](Style &s) { s.fontSize = size; });
}

bool Range::setWrapText(bool on)
{
    return changeStyle([&](Style &s) { s.wrap = on; });
}

bool Range::merge()
{
    if (!writable())
        return false;
    m_sheet->merge(m_rect);
    m_app->changed(m_sheet);
    return true;
}

bool Range::unmerge()
{
    if (!writable())
        return false;
    m_sheet->unmerge(m_rect);
    m_app->changed(m_sheet);
    return true;
}

bool Range::setHorizontalAlignment(int value)
{
    switch (value) {
    case xlGeneral:
    case xlLeft:
    case xlCenter:
    case xlRight:
        break;
    default:
        return fail(u"Неверное выравнивание по горизонтали: "_s + QString::number(value));
    }
    return changeStyle([&](Style &s) { s.horizontal = value; });
}

bool Range::setVerticalAlignment(int value)
{
    switch (value) {
    case xlTop:
    case xlCenter:
    case xlBottom:
        break;
    default:
        return fail(u"Неверное выравнивание по вертикали: "_s + QString::number(value));
    }
    return changeStyle([&](Style &s) { s.vertical = value; });
}

// Keeps pattern and colour in step: a solid fill has a colour, and no fill has -1. A cell without
// colour that is set to solid becomes white (0xFFFFFF), while one already coloured keeps its
// colour.
bool Range::setInteriorPattern(int pattern)
{
    if (pattern != xlSolid && pattern != xlNone)
        return fail(u"Неверный узор заливки: "_s + QString::number(pattern));
    return changeStyle([&](Style &s) {
        s.pattern = pattern;
        if (pattern == xlSolid && s.color < 0)
            s.color = 0xFFFFFF;
        if (pattern == xlNone)
            s.color = -1;
    });
}

bool Range::setInteriorPatternColorIndex(int index)
{
    if (index != xlAutomatic && paletteColor(index) < 0)
        return fail(u"Неверный номер цвета узора: "_s + QString::number(index));
    return writable();
}

bool Range::setInteriorColor(qint64 color)
{
    // xlNone is a negative number, so it must be recognised before the range check below, which
    // would refuse it.
    if (color == xlNone)
        return changeStyle([](Style &s) {
            s.pattern = xlNone;
            s.color = -1;
        });
    if (color < 0 || color > 0xFFFFFF)
        return fail(u"Неверный цвет заливки: "_s + QString::number(color));
    // Giving a colour also makes the fill solid; a pattern of xlNone would contradict it.
    return changeStyle([&](Style &s) {
        s.pattern = xlSolid;
        s.color = color;
    });
}

bool Range::setInteriorColorIndex(int index)
{
    // Handled ahead of the palette, where a negative result means that the index is unknown.
    if (index == xlNone)
        return setInteriorColor(xlNone);
    const qint64 c = paletteColor(index);
    if (c < 0)
        return fail(u"Неверный номер цвета заливки: "_s + QString::number(index));
    return setInteriorColor(c);
}

bool Range::setBorderLineStyle(int border, int lineStyle)
{
    if (!validBorder(border))
        return fail(u"Неверный номер границы: "_s + QString::number(border));
    if (!validLineStyle(lineStyle))
        return fail(u"Неверный тип линии границы: "_s + QString::number(lineStyle));
    if (!writable())
        return false;
    // Changes the style alone; the line keeps its weight and colour.
    m_sheet->applyBorder(m_rect, border, [&](Line &l) { l.lineStyle = lineStyle; });
    m_app->changed(m_sheet);
    return true;
}

bool Range::setBorderWeight(int border, int weight)
{
    if (!validBorder(border))
        return fail(u"Неверный номер границы: "_s + QString::number(border));
    if (!validWeight(weight))
        return fail(u"Не удалось установить свойство Weight класса Border: неверная толщина "_s
            + QString::number(weight));
    if (!writable())
        return false;
    // A weight draws the line when there was none.
    m_sheet->applyBorder(m_rect, border, [&](Line &l) {
        l.weight = weight;
        // A line that has a style keeps it, so a dashed border does not turn continuous when its
        // weight changes.
        if (l.lineStyle == xlNone)
            l.lineStyle = xlContinuous;
    });
    m_app->changed(m_sheet);
    return true;
}

bool Range::setBorderColorIndex(int border, int index)
{
    if (!validBorder(border))
        return fail(u"Неверный номер границы: "_s + QString::number(border));
    // The index itself is stored, not the colour it stands for, which is why automatic and none
    // can be kept. Unlike a weight, a colour does not draw a missing line.
    if (index != xlAutomatic && index != xlNone && paletteColor(index) < 0)
        return fail(u"Неверный номер цвета границы: "_s + QString::number(index));
    if (!writable())
        return false;
    m_sheet->applyBorder(m_rect, border, [&](Line &l) { l.colorIndex = index; });
    m_app->changed(m_sheet);
    return true;
}

bool Range::validWeight(int w)
{
    return w == xlHairline || w == xlThin || w == xlMedium || w == xlThick;
}

// Applies several border changes with one protection check and one report to changed().
bool Range::setBorders(const std::vector<Worksheet::BorderChange> &changes)
{
    if (!writable())
        return false;
    m_sheet->applyBorders(m_rect, changes);
    m_app->changed(m_sheet);
    return true;
}

bool Range::autoFit()
{
    if (!isValid())
        return fail(u"Неверный диапазон ячеек"_s);
    if (!m_rect.isWholeColumns())
        return fail(u"Подбор ширины возможен только для целых столбцов"_s);
    // Only whole columns get this far, and writable() refuses those on a protected sheet, so there
    // the widths stay as they are.
    if (!writable())
        return false;
    for (int c = m_rect.left; c <= m_rect.right; ++c)
        m_sheet->autoFitColumn(c);
    m_app->changed(m_sheet);
    return true;
}

// Works as a switch: when the sheet has a filter it is removed, whatever this range is. Otherwise
// the area is worked out from a header row or from the data around the top left cell.
bool Range::autoFilter()
{
    if (!writable())
        return false;
    if (m_sheet->autoFilter) {
        m_sheet->autoFilter.reset();
        m_app->changed(m_sheet);
        return true;
    }
    Rect area;
    if (m_rect.rowCount() == 1 && m_rect.columnCount() > 1) {
        // A header row: its filled cells, and the rows below them.
        int first = 0, last = 0;
        m_sheet->forEachCell(m_rect, [&](int, int c, const Cell &cell) {
            if (cell.isBlank())
                return;
            if (!first)
                first = c;
            last = c;
        });
        if (!first)
            return fail(
                u"Нет данных для фильтра: строка "_s + QString::number(m_rect.top) + u" пуста"_s);
        // The region around the first filled cell gives the depth, and the header gives the top
        // and the least width. With B3, C3 and F3 filled and a region of B1:C20, the area becomes
        // B3:F20: rows above the header are cut off, and the gap before F does not end it.
        area = m_sheet->currentRegion(m_rect.top, first);
        area.top = m_rect.top;
        area.left = std::min(area.left, first);
        area.right = std::max(area.right, last);
    } else {
        int r = m_rect.top, c = m_rect.left;
        if (m_rect.isWholeColumns() || m_rect.isWholeRows()) {
            const Rect used = m_sheet->usedRange();
            // Whole rows or columns may begin in empty cells, so the start moves to the data: for
            // columns B:D with data from A4 on, r is max(1, 4) = 4 and c is max(2, 1) = 2.
            r = std::max(r, used.top);
            c = std::max(c, used.left);
        }
        // An empty cell is still a good start when it touches data, since its region is then
        // larger than the cell itself.
        if (m_sheet->isEmptyAt(r, c) && m_sheet->currentRegion(r, c) == Rect::cell(r, c))
            return fail(u"Нет данных для фильтра в "_s + Rect::cell(r, c).address(false));
        area = m_sheet->currentRegion(r, c);
    }
    m_sheet->autoFilter = area;
    m_app->changed(m_sheet);
    return true;
}

bool Range::addPageBreakBefore()
{
    if (!writable())
        return false;
    // The break goes above the range's top row, so row 2 is the first that can have one.
    if (m_rect.top <= 1)
        return fail(u"Разрыв страницы нельзя вставить над первой строкой"_s);
    m_sheet->addPageBreak(m_rect.top);
    m_app->changed(m_sheet);
    return true;
}

// ---------------------------------------------------------------------------
// The application

ExcelApplication::ExcelApplication() { setObjectName(u"excel.application"_s); }

ExcelApplication::~ExcelApplication() = default;

// The registry owns the result, so the caller must not delete it. Applications that have quit are
// destroyed first, which ends the life of pointers still held to them.
ExcelApplication *ExcelApplication::create(QString *error)
{
    releaseQuit();
    if (!g_available) {
        if (error)
            *error = u"Программа EXCEL не установлена"_s + u'\r'
                + u"Просмотр и печать документа невозможна"_s;
        return nullptr;
    }
    registry().push_back(std::unique_ptr<ExcelApplication>(new ExcelApplication));
    return registry().back().get();
}

ExcelApplication *ExcelApplication::of(const core::Value &v)
{
    // Null both for a value that is no object and for an object of another class.
    if (!v.isObject())
        return nullptr;
    auto *app = qobject_cast<ExcelApplication *>(v.toQObject());
    return app;
}

void ExcelApplication::setAvailable(bool available) { g_available = available; }

int ExcelApplication::liveCount()
{
    int n = 0;
    // An application that has quit may still be in the registry, so the flag is counted, not the
    // entries.
    for (const auto &a : registry())
        n += a->m_quit ? 0 : 1;
    return n;
}

void ExcelApplication::releaseQuit()
{
    // Destroys what quit() has only marked; pointers to those applications are invalid afterwards.
    std::erase_if(registry(), [](const std::unique_ptr<ExcelApplication> &a) { return a->m_quit; });
}

void ExcelApplication::releaseAll()
{
    for (const auto &a : registry())
        a->quit();
    registry().clear();
}

bool ExcelApplication::fail(const QString &why)
{
    // Returns false so that a caller can record and leave in one statement. The methods here do
    // not clear the message on success, so it means something only right after a failure.
    m_error = why;
    return false;
}

bool ExcelApplication::checkAlive()
{
    if (m_quit)
        return fail(u"Программа EXCEL уже закрыта"_s);
    return true;
}

// Drops the workbooks, and with them the sheets and charts that callers may still point to. The
// object itself stays, so later calls fail in checkAlive() with a message.
void ExcelApplication::quit()
{
    m_books.clear();
    // Holds bare pointers to the workbooks just destroyed, so it has to be emptied with them.
    m_shown.clear();
    m_active = 0;
    m_visible = false;
    m_quit = true;
}

bool ExcelApplication::setVisible(bool on)
{
    if (!checkAlive())
        return false;
    const bool was = m_visible;
    m_visible = on;
    // The step from hidden to visible is what shows the workbooks; setting true once more does
    // nothing. Workbooks already shown and unchanged since are passed over by show().
    if (!on || was)
        return true;
    for (const auto &b : m_books)
        if (!show(*b))
            return false;
    return true;
}

bool ExcelApplication::setWindowState(int state)
{
    if (state != xlMinimized && state != xlMaximized && state != xlNormal)
        return fail(u"Неверное состояние окна: "_s + QString::number(state));
    if (!checkAlive())
        return false;
    m_windowState = state;
    return true;
}

QString ExcelApplication::activePrinter() const
{
    // A printer set for this application comes first, then the system's current one, then its
    // default.
    if (!m_printer.isEmpty())
        return m_printer;
    const QString current = platform::os().currentPrinter();
    return current.isEmpty() ? platform::os().defaultPrinter() : current;
}

bool ExcelApplication::cutCopyMode() const { return copiedCells().has_value(); }

void ExcelApplication::setCutCopyMode(bool on)
{
    // Switching on has no effect, as there would be nothing to paste; Range::copy() is what begins
    // the mode.
    if (!on)
        copiedCells().reset();
}

Workbook *ExcelApplication::workbook(int index) const
{
    // Windows and workbooks share one numbering from 1. An active number of 0, when nothing is
    // open, gives null here.
    if (index < 1 || index > windowCount())
        return nullptr;
    return m_books[std::size_t(index - 1)].get();
}

Workbook *ExcelApplication::activeWorkbook() const { return workbook(m_active); }

bool ExcelApplication::activateWindow(int index)
{
    if (!checkAlive())
        return false;
    if (index < 1 || index > windowCount())
        return fail(u"Нет окна с номером "_s + QString::number(index));
    m_active = index;
    return true;
}

// Closes the workbook with its window, and unsaved changes go with it without a question.
bool ExcelApplication::closeWindow(int index)
{
    if (!checkAlive())
        return false;
    if (index < 1 || index > windowCount())
        return fail(u"Нет окна с номером "_s + QString::number(index));
    Workbook *b = workbook(index);
    // Must come before the erase below, which destroys the workbook that this pointer refers to.
    std::erase(m_shown, b);
    m_books.erase(m_books.begin() + (index - 1));
    // Closing the active window makes the last one active, and closing an earlier one keeps the
    // same workbook active under its new number. Of three windows with 2 active, closing 1 gives 1
    // and closing 2 gives 2, the former third. After the last one closes the number is 0.
    if (m_active == index || m_active > windowCount())
        m_active = windowCount();
    else if (m_active > index)
        --m_active;
    return true;
}

// Reads the xlsx family directly and converts any other format to xlsx in a temporary folder
// first. Null means failure, with the message in error; the caller records it with fail().
std::unique_ptr<Workbook> ExcelApplication::load(const QString &path, QString *error)
{
    const QString ext = extensionOf(path);
    if (ext == u"xlsx"_s || ext == u"xlsm"_s || ext == u"xltx"_s || ext == u"xltm"_s)
        return readXlsx(path, error);
    if (!QFileInfo(path).isFile()) {
        if (error)
            *error = u"Файл отсутствует"_s + u'\r' + path;
        return nullptr;
    }
    // Other formats are read through the converter.
    QTemporaryDir work(platform::os().privateTempDir() + u"/xl-XXXXXX"_s);
    if (!work.isValid()) {
        if (error)
            *error = u"Не удалось создать временную папку для чтения книги "_s + path;
        return nullptr;
    }
    const QString converted = work.filePath(QFileInfo(path).completeBaseName() + u".xlsx"_s);
    if (!convertDocument(path, converted, error))
        return nullptr;
    auto book = readXlsx(converted, error);
    if (book) {
        // The workbook was read from the converted copy, so it is given the path and name of the
        // file that was asked for.
        book->setPath(QFileInfo(path).absoluteFilePath());
        book->setName(QFileInfo(path).fileName());
    }
    return book;
}

Workbook *ExcelApplication::addWorkbook(const QString &templatePath)
{
    if (!checkAlive())
        return nullptr;
    std::unique_ptr<Workbook> book;
    if (templatePath.isEmpty()) {
        // The counter is shared with workbooks made from templates: after one blank workbook, the
        // template "act.xltx" gives "act2".
        book = std::make_unique<Workbook>(untitledName(++m_untitled));
        book->addSheet();
    } else {
        QString why;
        book = load(templatePath, &why);
        if (!book) {
            fail(why);
            return nullptr;
        }
        book->setName(QFileInfo(templatePath).completeBaseName() + QString::number(++m_untitled));
        // Without a path the new workbook is not taken for the template by openWorkbook(), nor is
        // it tied to the template's file.
        book->setPath({});
        book->readOnly = false;
    }
    // A blank workbook counts as saved, while one filled from a template does not.
    book->saved = templatePath.isEmpty();
    m_books.push_back(std::move(book));
    m_active = windowCount();
    if (m_visible && !show(*m_books.back()))
        return nullptr;
    return m_books.back().get();
}

Workbook *ExcelApplication::openWorkbook(const QString &path, bool readOnly)
{
    if (!checkAlive())
        return nullptr;
    const QString full = QFileInfo(path).absoluteFilePath();
    // A file that is already open is activated, not loaded a second time, and keeps its own
    // readOnly state whatever was asked. Paths are compared as absolute text, so two names for one
    // file through a link count as different.
    for (int i = 1; i <= windowCount(); ++i)
        if (workbook(i)->path() == full) {
            m_active = i;
            return workbook(i);
        }
    QString why;
    std::unique_ptr<Workbook> book = load(full, &why);
    if (!book) {
        fail(why);
        return nullptr;
    }
    book->readOnly = readOnly;
    book->saved = true;
    m_books.push_back(std::move(book));
    m_active = windowCount();
    if (m_visible && !show(*m_books.back()))
        return nullptr;
    return m_books.back().get();
}

int ExcelApplication::formatForPath(const QString &path)
{
    // Goes by the suffix alone; one that is not listed, or none at all, gives xlExcel8.
    const QString ext = extensionOf(path);
    if (ext == u"xlsx"_s)
        return xlOpenXMLWorkbook;
    if (ext == u"ods"_s)
        return xlOpenDocumentSpreadsheet;
    if (ext == u"csv"_s)
        return xlCSV;
    if (ext == u"pdf"_s)
        return xlTypePDF;
    return xlExcel8;
}

// Writes xlsx itself and makes the other formats by converting a temporary xlsx. Afterwards the
// workbook belongs to the new file, except after a PDF, which counts as an export.
bool ExcelApplication::saveAs(Workbook *book, const QString &path, int format)
{
    if (!checkAlive())
        return false;
    if (!book)
        return fail(kNoBook);
    const QString full = QFileInfo(path).absoluteFilePath();
    // A read-only workbook can be saved under another name, and it stops being read-only then.
    if (book->readOnly && full == book->path())
        return fail(u"Книга "_s + book->name() + u" открыта только для чтения"_s);
    QString why;
    if (format == xlOpenXMLWorkbook) {
        if (!writeXlsx(*book, full, &why))
            return fail(why);
    } else {
        QString ext;
        switch (format) {
        case xlExcel8:
            ext = u"xls"_s;
            break;
        case xlOpenDocumentSpreadsheet:
            ext = u"ods"_s;
            break;
        case xlCSV:
            ext = u"csv"_s;
            break;
        case xlTypePDF:
            ext = u"pdf"_s;
            break;
        default:
            return fail(u"Неверный формат файла: "_s + QString::number(format));
        }
        // Asked before the slow part, so that a refused target costs no conversion.
        if (!canReplace(full, &why))
            return fail(why);
        QString source;
        // writeTemporary() has already recorded its message, so it is not replaced here.
        if (!writeTemporary(*book, &source))
            return false;
        QTemporaryDir work(platform::os().privateTempDir() + u"/xl-XXXXXX"_s);
        if (!work.isValid())
            return fail(u"Не удалось создать временную папку для записи "_s + path);
        // When the name already has the format's suffix, the converter writes to the target
        // directly. Saving "out.dat" as CSV goes through book.csv in the work folder.
        if (extensionOf(full) == ext) {
            if (!convertDocument(source, full, &why))
                return fail(why);
        } else {
            // The converter takes the format from the name: convert beside,
            // then put the bytes in place whole.
            const QString out = work.filePath(u"book."_s + ext);
            if (!convertDocument(source, out, &why))
                return fail(why);
            QFile f(out);
            if (!f.open(QIODevice::ReadOnly) || !core::writeWholeFile(full, f.readAll(), &why))
                return fail(u"Не удалось записать файл "_s + path + u": "_s + why);
        }
        // The temporary copy belongs to the caller of writeTemporary(). The file goes first,
        // because rmdir removes only an empty folder.
        QFile::remove(source);
        QDir().rmdir(QFileInfo(source).absolutePath());
        if (format == xlTypePDF)
            return true; // the workbook stays what it was
    }
    book->setPath(full);
    book->setName(QFileInfo(full).fileName());
    book->readOnly = false;
    book->saved = true;
    return true;
}

// Writes the workbook as xlsx into a new folder of its own. On success file and folder are the
// caller's to remove; on failure nothing is left behind and the message is recorded.
bool ExcelApplication::writeTemporary(const Workbook &book, QString *path)
{
    const QString base = platform::os().privateTempDir();
    // With an empty base the template below would name a folder in the root of the file system.
    if (base.isEmpty())
        return fail(u"Нет личной временной папки для книги "_s + book.name());
    QTemporaryDir dir(base + u"/xl-XXXXXX"_s);
    if (!dir.isValid())
        return fail(u"Не удалось создать временную папку для книги "_s + book.name());
    // The file has to outlive this object, so automatic removal is off and the failure path below
    // removes the folder by hand.
    dir.setAutoRemove(false);
    QString name = QFileInfo(book.name()).completeBaseName();
    // A name without a suffix is taken whole, so it may hold a slash: "1/2" becomes "1_2" below
    // and does not point into a folder that does not exist.
    if (name.isEmpty() || QFileInfo(book.name()).suffix().isEmpty())
        name = book.name();
    name.replace(u'/', u'_');
    const QString file = dir.filePath(name + u".xlsx"_s);
    QString why;
    if (!writeXlsx(book, file, &why, false)) {
        QDir(dir.path()).removeRecursively();
        return fail(why);
    }
    *path = file;
    return true;
}

bool ExcelApplication::show(Workbook &book)
{
    // A workbook stays in m_shown until changed(), closeWindow() or quit() takes it out, so an
    // unchanged one is not opened twice.
    if (std::find(m_shown.begin(), m_shown.end(), &book) != m_shown.end())
        return true;
    QString file = book.path();
    // The workbook's own file serves only while it matches what is in memory. Unsaved or missing,
    // it is replaced by a temporary copy, which stays in place after this call, unlike the one in
    // printOut().
    if (file.isEmpty() || !book.saved || !QFileInfo(file).isFile()) {
        if (!writeTemporary(book, &file))
            return false;
    }
    QString why;
    if (!showDocument(file, &why))
        return fail(why);
    m_shown.push_back(&book);
    return true;
}

bool ExcelApplication::printOut(Workbook *book)
{
    if (!checkAlive())
        return false;
    if (!book)
        return fail(kNoBook);
    QString file;
    // Prints from a fresh copy, so unsaved changes appear on paper and the workbook's own file and
    // saved state stay untouched.
    if (!writeTemporary(*book, &file))
        return false;
    QString why;
    const bool ok = printDocument(file, activePrinter(), &why);
    // Removed after success and failure alike, so printDocument() has to be done with the file
    // when it returns.
    QDir(QFileInfo(file).absolutePath()).removeRecursively();
    return ok ? true : fail(why);
}

void ExcelApplication::changed(Worksheet *sheet)
{
    // An unsaved workbook also makes show() write a temporary copy, since its file no longer
    // matches.
    sheet->workbook().saved = false;
    // A change after the workbook was shown is shown again with the next
    // "visible".
    std::erase(m_shown, &sheet->workbook());
}

// -- the active sheet --

Worksheet *ExcelApplication::activeSheet() const
{
    Workbook *b = activeWorkbook();
    // Null when no workbook is open and when the workbook has no sheets, so callers must test it.
    return b && b->sheetCount() ? &b->active() : nullptr;
}

int ExcelApplication::activeSheetIndex() const
{
    Workbook *b = activeWorkbook();
    return b ? b->activeSheet : 0;
}

int ExcelApplication::worksheetCount() const
{
    Workbook *b = activeWorkbook();
    return b ? b->sheetCount() : 0;
}

bool ExcelApplication::selectWorksheet(int index)
{
    if (!checkAlive())
        return false;
    Workbook *b = activeWorkbook();
    if (!b)
        return fail(kNoBook);
    if (index < 1 || index > b->sheetCount())
        return fail(u"Нет листа с номером "_s + QString::number(index));
    b->activeSheet = index;
    return true;
}

Worksheet *ExcelApplication::addSheet()
{
    if (!checkAlive())
        return nullptr;
    Workbook *b = activeWorkbook();
    if (!b) {
        fail(kNoBook);
        return nullptr;
    }
    const int at = b->activeSheet;
    Worksheet &s = b->addSheet(at);
    // Set again after the insertion, so the active number is the one that was passed to
    // addSheet().
    b->activeSheet = at;
    b->saved = false;
    return &s;
}

bool ExcelApplication::setActiveSheetName(const QString &name)
{
    if (!checkAlive())
        return false;
    Worksheet *s = activeSheet();
    if (!s)
        return fail(kNoBook);
    QString why;
    if (!s->workbook().validSheetName(name, s, &why))
        return fail(why);
    // This setter takes the name as given, so the check above must come first.
    s->setNameUnchecked(name);
    changed(s);
    return true;
}

Range ExcelApplication::cells()
{
    Worksheet *s = activeSheet();
    // This only records the message: a Range is returned in any case, and its methods test
    // isValid() before they act.
    if (!s)
        fail(kNoBook);
    return Range(this, s, Rect::sheet());
}

Range ExcelApplication::cells(int row, int column)
{
    Worksheet *s = activeSheet();
    if (!s)
        fail(kNoBook);
    else if (row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns)
        fail(u"Неверный адрес ячейки: строка "_s + QString::number(row) + u", столбец "_s
            + QString::number(column));
    return Range(this, s, Rect::cell(row, column));
}

Range ExcelApplication::rows(int first, int last)
{
    Worksheet *s = activeSheet();
    if (!s)
        fail(kNoBook);
    else if (first < 1 || last > kMaxRows || first > last)
        fail(u"Неверный номер строки: "_s + QString::number(first));
    return Range(this, s, Rect::rows(first, last));
}

Range ExcelApplication::columns(int first, int last)
{
    Worksheet *s = activeSheet();
    if (!s)
        fail(kNoBook);
    else if (first < 1 || last > kMaxColumns || first > last)
        fail(u"Неверный номер столбца: "_s + QString::number(first));
    return Range(this, s, Rect::columns(first, last));
}

Range ExcelApplication::range(const QString &reference)
{
    Worksheet *s = activeSheet();
    if (!s) {
        fail(kNoBook);
        return {};
    }
    const auto r = parseReference(reference);
    if (!r) {
        fail(u"Неверная ссылка на ячейки: "_s + reference);
        // Cells count from 1, so a rectangle of zeros lies on no cell and stands for a reference
        // that could not be read.
        return Range(this, s, Rect {0, 0, 0, 0});
    }
    return Range(this, s, *r);
}

Range ExcelApplication::selection()
{
    Worksheet *s = activeSheet();
    if (!s)
        fail(kNoBook);
    return s ? Range(this, s, s->selection) : Range();
}

Range ExcelApplication::activeCell()
{
    Worksheet *s = activeSheet();
    if (!s)
        fail(kNoBook);
    return s ? Range(this, s, Rect::cell(s->activeRow, s->activeColumn)) : Range();
}

// Puts the copied block at the top left of the selection, whatever the selection's size. The block
// is kept, so it can be pasted again.
bool ExcelApplication::paste()
{
    if (!checkAlive())
        return false;
    Worksheet *s = activeSheet();
    if (!s)
        return fail(kNoBook);
    if (!copiedCells())
        return fail(u"Нет скопированных ячеек для вставки"_s);
    const CellBlock &b = *copiedCells();
    const Rect at = s->selection;
    // The cells that will be overwritten, needed here just for the protection check. A block of 3
    // rows and 2 columns at B5 covers rows 5 to 7 and columns 2 to 3. It is cut at the sheet's
    // edge, and max(1, ...) keeps at least one cell for an empty block.
    Range target(this, s,
        Rect {at.top, at.left, std::min(kMaxRows, at.top + std::max(1, b.rows) - 1),
            std::min(kMaxColumns, at.left + std::max(1, b.columns) - 1)});
    if (!target.writable())
        return false;
    s->paste(b, at.top, at.left);
    changed(s);
    return true;
}

// Spreads text over cells from the active cell on: lines become rows and TABs part the columns. At
// B2, "1", TAB, TAB, "=A1" puts the number 1 into B2, leaves C2 as it was and puts a formula into
// D2.
bool ExcelApplication::pasteText(const QString &text)
{
    if (!checkAlive())
        return false;
    Worksheet *s = activeSheet();
    if (!s)
        return fail(kNoBook);
    QString t = text;
    // CR LF has to go first; replacing the single CR before it would make two line ends out of
    // one.
    t.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
    // A closing line end finishes the last row and does not begin another; just one is dropped.
    if (t.endsWith(u'\n'))
        t.chop(1);
    const QStringList lines = t.split(u'\n');
    const int r0 = s->activeRow, c0 = s->activeColumn;
    // Rows and columns that would fall beyond the sheet's edge are left out without an error.
    for (int i = 0; i < lines.size() && r0 + i <= kMaxRows; ++i) {
        const QStringList parts = lines[i].split(u'\t');
        for (int j = 0; j < parts.size() && c0 + j <= kMaxColumns; ++j) {
            if (parts[j].isEmpty())
                continue;
            Range cell(this, s, Rect::cell(r0 + i, c0 + j));
            // Each part goes through setValue(), with its typing rules and protection check. At a
            // refusal the cells before it are already written.
            if (!cell.setValue(parts[j]))
                return false;
        }
    }
    changed(s);
    return true;
}

int ExcelApplication::replace(const QString &what, const QString &with)
{
    Worksheet *s = activeSheet();
    // Zero means nothing replaced, and also no sheet or a closed application.
    if (!s || !checkAlive())
        return 0;
    const int n = s->replace(what, with);
    if (n)
        changed(s);
    return n;
}

int ExcelApplication::splitRow() const
{
    const Worksheet *s = activeSheet();
    return s ? s->splitRow : 0;
}

bool ExcelApplication::setSplitRow(int rowsAbove)
{
    if (!checkAlive())
        return false;
    Worksheet *s = activeSheet();
    if (!s)
        return fail(kNoBook);
    // Counts the rows above the split, so at least one row must remain below it.
    if (rowsAbove < 0 || rowsAbove >= kMaxRows)
        return fail(u"Неверная строка разделения окна: "_s + QString::number(rowsAbove));
    s->splitRow = rowsAbove;
    // With no split left in either direction there is nothing to freeze.
    if (rowsAbove == 0 && s->splitColumn == 0)
        s->frozen = false;
    changed(s);
    return true;
}

bool ExcelApplication::freezePanes() const
{
    const Worksheet *s = activeSheet();
    return s && s->frozen;
}

bool ExcelApplication::setFreezePanes(bool on)
{
    if (!checkAlive())
        return false;
    Worksheet *s = activeSheet();
    if (!s)
        return fail(kNoBook);
    // With C5 active this gives 4 rows and 2 columns. An existing split is used as it is.
    if (on && s->splitRow == 0 && s->splitColumn == 0) {
        // Freezing without a split freezes above and left of the active cell.
        s->splitRow = s->activeRow - 1;
        s->splitColumn = s->activeColumn - 1;
    }
    // With A1 active both counts are 0, so the panes stay unfrozen although the call succeeds.
    // Switching off keeps the split itself.
    s->frozen = on && (s->splitRow > 0 || s->splitColumn > 0);
    changed(s);
    return true;
}

QString ExcelApplication::printTitleRows() const
{
    const Worksheet *s = activeSheet();
    return s ? s->printTitleRows : QString();
}

bool ExcelApplication::setPrintTitleRows(const QString &rowsText)
{
    if (!checkAlive())
        return false;
    Worksheet *s = activeSheet();
    if (!s)
        return fail(kNoBook);
    if (rowsText.isEmpty()) {
        s->printTitleRows.clear();
    } else {
        const auto r = parseReference(rowsText);
        // A reference to part of a row is refused, since titles repeat whole rows.
        if (!r || !r->isWholeRows())
            return fail(u"Неверные сквозные строки: "_s + rowsText);
        // Stored in the address form that the rectangle gives, not as the caller wrote it.
        s->printTitleRows = r->address();
    }
    changed(s);
    return true;
}

bool ExcelApplication::protect(
    const QString &password, bool drawingObjects, bool contents, bool scenarios)
{
    if (!checkAlive())
        return false;
    Worksheet *s = activeSheet();
    if (!s)
        return fail(kNoBook);
    // Contents come first here but second among the parameters; the flags are all bool, so a swap
    // would compile unnoticed. Of them, Range::writable() looks at contents.
    s->protection = {contents, drawingObjects, scenarios, password};
    changed(s);
    return true;
}

Chart *ExcelApplication::addChart()
{
    if (!checkAlive())
        return nullptr;
    Workbook *b = activeWorkbook();
    if (!b) {
        fail(kNoBook);
        return nullptr;
    }
    Chart &c = b->addChart();
    // Numbered after the chart is added, so the first one gets 1.
    c.sheetName = u"Диаграмма"_s + QString::number(int(b->charts.size()));
    if (Worksheet *s = activeSheet()) {
        // A new chart shows the selection.
        c.sourceSheet = s;
        c.source = s->selection;
    }
    b->saved = false;
    return &c;
}

// Cuts the source to the used part of its sheet, so that whole columns do not make a series of
// every row. Columns A:B with data down to row 20 become A1:B20.
bool ExcelApplication::setSourceData(Chart *chart, const Range &source, int plotBy)
{
    if (!checkAlive())
        return false;
    if (!chart || !source.isValid())
        return fail(u"Неверный источник данных диаграммы"_s);
    if (plotBy != xlRows && plotBy != xlColumns)
        return fail(u"Неверный способ построения рядов: "_s + QString::number(plotBy));
    Rect r = source.rect();
    const Rect used = source.sheet()->usedRange();
    // The inner max keeps at least one row when the source lies below the data: rows 30 to 40 with
    // data down to 20 give min(40, max(20, 30)) = 30. Columns work the same way.
    r.bottom = std::min(r.bottom, std::max(used.bottom, r.top));
    r.right = std::min(r.right, std::max(used.right, r.left));
    chart->sourceSheet = source.sheet();
    chart->source = r;
    chart->plotBy = plotBy;
    source.sheet()->workbook().saved = false;
    return true;
}

bool ExcelApplication::locateChart(Chart *chart, int where, const QString &sheetName)
{
    if (!checkAlive())
        return false;
    Workbook *b = activeWorkbook();
    if (!chart || !b)
        return fail(u"Нет диаграммы"_s);
    if (where == xlLocationAsNewSheet) {
        // A null placedOn stands for a chart on a sheet of its own; an empty name keeps the one it
        // has.
        chart->placedOn = nullptr;
        if (!sheetName.isEmpty())
            chart->sheetName = sheetName;
        return true;
    }
    if (where != xlLocationAsObject)
        return fail(u"Неверное место диаграммы: "_s + QString::number(where));
    Worksheet *s = b->sheet(sheetName);
    if (!s)
        return fail(u"Нет листа "_s + sheetName);
    chart->placedOn = s;
    // Beside its data, one column apart.
    const Rect &src = chart->source;
    // For data in B4:D10 on this sheet the anchor is row 3 and column 4 + 2 = 6, so column E stays
    // free. A chart whose data is on another sheet goes to row 2, column 2.
    chart->anchorRow = chart->sourceSheet == s ? std::max(1, src.top - 1) : 2;
    chart->anchorColumn = chart->sourceSheet == s ? std::min(kMaxColumns, src.right + 2) : 2;
    changed(s);
    return true;
}

} // namespace office
