/*
 * Selects cells of a worksheet by line and column and applies a text of formatting directives to
 * them, one to a line. selectTarget() turns the two values into a range, selects it and returns
 * plain numbers; applyLine() then carries out the directives in the order of the text. Fonts,
 * borders, alignment and fill act on the application's current selection, so the selection has to
 * be made first, while titles, column widths and filters also use the returned numbers. Borders
 * have an entry point of their own that works on whatever is selected.
 */
#include "office/cellformat.h"

#include "office/cells.h"
#include "office/excelapp.h"

#include "core/error.h"
#include "core/literal.h"
#include "core/settingstext.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace office {

using namespace xl;

namespace {

// One of these anywhere makes a text a range and not a single number, so even "-5" is treated as a
// range.
const QString kRangeCharacters = u"-:$#!"_s;

bool isRangeText(const QString &t)
{
    for (const QChar ch : t)
        if (kRangeCharacters.contains(ch))
            return true;
    return false;
}

// A line or column given as a number, or as text without range characters.
int wholeOf(const core::Value &v)
{
    // Fractions are cut towards zero, so 3.9 gives 3. A value that is neither number nor text
    // gives 0, which the callers take as no line or column.
    if (v.isNumeric())
        return int(std::trunc(v.toDouble()));
    if (v.isText()) {
        const core::Value n = core::VALTOTIP(v, u"N"_s);
        return int(std::trunc(n.toDouble()));
    }
    return 0;
}

// Blank text, the number 0 and any value that is neither text nor number count as not given.
bool noneGiven(const core::Value &v)
{
    if (v.isText())
        return v.toString().trimmed().isEmpty();
    return !v.isNumeric() || v.toDouble() == 0;
}

// The letters of a column given as a number, letters or digits.
QString lettersOf(const core::Value &v)
{
    // Text is turned into a column number first and then into letters, so "28" and "AB" both end
    // as "AB". Text that names no column gives an empty string.
    if (v.isNumeric())
        return COLUMNxls(v).toString();
    const core::Value n = COLUMNxls(v);
    return n.isNumeric() ? COLUMNxls(n).toString() : QString();
}

// Both "2-5" and "2 : 5" give "2" and "5". A single part is doubled, so that callers can always
// use two, and parts after the second are dropped: "1:3:5" gives "1" and "3".
QStringList splitRange(const QString &t)
{
    QString s = t;
    s.replace(u'-', u':');
    QStringList parts = s.split(u':');
    for (QString &p : parts)
        p = p.trimmed();
    if (parts.size() == 1)
        parts << parts[0];
    return parts.mid(0, 2);
}

// Zero means that no single number applies: nothing was given, or a range was.
struct Target {
    int line = 0;
    int column = 0;
};

// Selects the target; the numbers the directives use.
Target selectTarget(ExcelApplication *app, const core::Value &lineV, const core::Value &columnV)
{
    Target t;
    Range picked;
    bool ranged = false;
    // A range of lines is tested first. Lines "2-5" with column 3 give "C2:C5", and without a
    // column the whole lines "2:5".
    if (lineV.isText() && isRangeText(lineV.toString())) {
        ranged = true;
        const QStringList rows = splitRange(lineV.toString());
        if (noneGiven(columnV)) {
            picked = app->range(rows[0] + u':' + rows[1]);
        } else {
            const QString letters = lettersOf(columnV);
            picked = app->range(letters + rows[0] + u':' + letters + rows[1]);
        }
    } else {
        t.line = wholeOf(lineV);
    }
    if (!ranged && columnV.isText() && isRangeText(columnV.toString())) {
        ranged = true;
        const QStringList cols = splitRange(columnV.toString());
        const QString a = lettersOf(core::Value(cols[0]));
        const QString b = lettersOf(core::Value(cols[1]));
        if (t.line == 0)
            picked = app->range(a + u':' + b);
        else
            picked = app->range(a + QString::number(t.line) + u':' + b + QString::number(t.line));
    } else if (!ranged) {
        t.column =
            columnV.isText() ? int(std::trunc(COLUMNxls(columnV).toDouble())) : wholeOf(columnV);
    }
    if (!ranged) {
        // A line alone picks the whole row, a column alone the whole column, and neither one all
        // cells of the sheet.
        if (t.line && t.column)
            picked = app->cells(t.line, t.column);
        else if (t.line)
            picked = app->rows(t.line);
        else if (t.column)
            picked = app->columns(t.column);
        else
            picked = app->cells();
    } else {
        t = {};
        if (!lineV.isText() || !isRangeText(lineV.toString()))
            t.line = wholeOf(lineV);
    }
    if (!picked.isValid())
        core::fail(
            app->lastError().isEmpty() ? u"Неверная цель форматирования"_s : app->lastError());
    else
        automation(app, [&] { return picked.select(); });
    return t;
}

// Only the beginning has to match, in any letter case, so "centered" counts as Center.
bool beginsWith(const core::Value &v, const QString &word)
{
    return v.isText() && v.toString().trimmed().startsWith(word, Qt::CaseInsensitive);
}

void alignment(ExcelApplication *app, const core::Value &v)
{
    // Zero means that the axis is left alone. Values 1 to 3 set the horizontal side and 4 to 6 the
    // vertical one, never both, and an unknown value changes nothing.
    int h = 0, vert = 0;
    const double n = v.isNumeric() ? v.toDouble() : 0;
    if (n == 1 || beginsWith(v, u"Left"_s))
        h = xlLeft;
    else if (n == 2 || beginsWith(v, u"Center"_s))
        h = xlCenter;
    else if (n == 3 || beginsWith(v, u"Right"_s))
        h = xlRight;
    else if (n == 4 || beginsWith(v, u"Top"_s))
        vert = xlTop;
    else if (n == 5 || beginsWith(v, u"Middle"_s))
        vert = xlCenter;
    else if (n == 6 || beginsWith(v, u"Bottom"_s))
        vert = xlBottom;
    Range sel = app->selection();
    if (h)
        automation(app, [&] { return sel.setHorizontalAlignment(h); });
    if (vert)
        automation(app, [&] { return sel.setVerticalAlignment(vert); });
}

void backColor(ExcelApplication *app, const core::Value &v)
{
    Range sel = app->selection();
    auto solid = [&](qint64 color) {
        automation(app, [&] { return sel.setInteriorPattern(xlSolid); });
        automation(app, [&] { return sel.setInteriorPatternColorIndex(xlAutomatic); });
        automation(app, [&] { return sel.setInteriorColor(color); });
    };
    auto index = [&](int i) { automation(app, [&] { return sel.setInteriorColorIndex(i); }); };
    // A positive number is the color itself, and 0 or None takes the fill away. Words are told
    // apart by how they begin, so Gray must be tested before G: otherwise it would get index 4
    // instead of 15.
    if (v.isNumeric() && v.toDouble() > 0) {
        solid(qint64(v.toDouble()));
    } else if ((v.isNumeric() && v.toDouble() == 0) || beginsWith(v, u"None"_s)) {
        automation(app, [&] { return sel.setInteriorPattern(xlNone); });
    } else if (beginsWith(v, u"Gray"_s)) {
        index(15);
    } else if (beginsWith(v, u"R"_s)) {
        index(38);
    } else if (beginsWith(v, u"G"_s)) {
        index(4);
    } else if (beginsWith(v, u"B"_s)) {
        index(33);
    } else if (beginsWith(v, u"Y"_s)) {
        index(36);
    } else {
        solid(xlNone);
    }
}

// Turns a yes or no into a weight: true or any non-empty text gives 2, false or empty text gives
// 0. A number is cut to a whole one, so 3.7 gives 3.
int borderWeight(const core::Value &v)
{
    if (v.isLogical())
        return v.toBool() ? 2 : 0;
    if (v.isText())
        return v.isEmpty() ? 0 : 2;
    if (v.isNumeric())
        return int(v.toDouble());
    return 2;
}

void applyLine(ExcelApplication *app, const Target &t, const QString &text)
{
    const core::SettingsLine line = core::parseSettingsLine(text);
    QString name = line.name;
    // Spaces and TABs are dropped and letter case is ignored, so "Font Bold" works as FONTBOLD.
    name.remove(u' ').remove(u'\t');
    const QString key = name.toUpper();
    const core::Value value = core::VALTOTIP(core::Value(line.valueText));
    // For FONTBOLD, WRAP and MERGE an empty value switches the setting off, and any other value
    // switches it on.
    const bool empty = value.isEmpty();
    Range sel = app->selection();
    if (key == u"PRINTTITLEROWS"_s && !empty) {
        int n = t.line;
        // Without a line number the title rows are counted: filled cells from row 1 down in the
        // target's column, or column 1, up to the first empty one. Three filled cells give n = 3
        // and the titles "$1:$3".
        if (n == 0) {
            const int c = t.column ? t.column : 1;
            xl::Worksheet *s = app->activeSheet();
            while (s && n < kMaxRows && !s->isEmptyAt(n + 1, c))
                ++n;
        }
        // The split comes before the freeze, because panes are frozen at the split. With n = 0 the
        // panes are released and the title rows cleared.
        automation(app, [&] { return app->setSplitRow(n); });
        automation(app, [&] { return app->setFreezePanes(n > 0); });
        automation(app, [&] {
            return app->setPrintTitleRows(n > 0 ? u"$1:$"_s + QString::number(n) : QString());
        });
    } else if (key == u"AUTOSIZE"_s && !empty) {
        if (t.column) {
            automation(app, [&] { return app->columns(t.column).autoFit(); });
        } else {
            const int r = t.line ? t.line : 1;
            xl::Worksheet *s = app->activeSheet();
            for (int c = 1; s && c <= kMaxColumns && !s->isEmptyAt(r, c); ++c)
                automation(app, [&] { return app->columns(c).autoFit(); });
        }
    } else if (key == u"AUTOFILTER"_s && !empty) {
        if (t.column) {
            automation(app, [&] { return app->columns(t.column).autoFilter(); });
            // autoFilter() works as a switch, so the second call takes back the first, and the
            // counter keeps a record of the request.
            if (int *counter = autofilterCounter()) {
                // The list's writer switches the filter once for all cells.
                automation(app, [&] { return app->columns(t.column).autoFilter(); });
                ++*counter;
            }
        } else {
            automation(app, [&] { return sel.autoFilter(); });
        }
    } else if (key == u"BORDERWIDTH"_s) {
        // Mode 0 applies when both numbers are zero, which means the whole sheet but also a block
        // such as lines "2-5" with column 3.
        oCellsLineColFormatSelectionBorders(
            app, core::Value(borderWeight(value)), t.line == 0 && t.column == 0 ? 0 : 1);
    } else if (key == u"FONTBOLD"_s) {
        automation(app, [&] { return sel.setBold(!empty); });
    } else if (key == u"FONTSIZE"_s) {
        automation(app, [&] {
            if (!value.isNumeric())
                return app->fail(u"Неверный размер шрифта: "_s + line.valueText);
            return sel.setFontSize(value.toDouble());
        });
    } else if (key == u"WRAP"_s) {
        automation(app, [&] { return sel.setWrapText(!empty); });
    } else if (key == u"MERGE"_s) {
        automation(app, [&] { return empty ? sel.unmerge() : sel.merge(); });
    } else if (key == u"CLEARCONTENT"_s) {
        automation(app, [&] { return sel.clearContents(); });
    } else if (key == u"DELETE"_s) {
        automation(app, [&] { return sel.deleteCells(); });
    } else if (key == u"ALIGNMENT"_s) {
        alignment(app, value);
    } else if (key == u"BACKCOLOR"_s) {
        backColor(app, value);
    } else {
        core::fail(u"Неверная команда "_s + name);
    }
}

// Reports an error and returns null when the value holds no application, so a caller must test the
// result or pass it to a function that does.
ExcelApplication *appOf(const core::Value &v)
{
    ExcelApplication *app = ExcelApplication::of(v);
    if (!app)
        core::fail(u"Нет программы EXCEL: первый параметр не является её объектом"_s);
    return app;
}

} // namespace

void oCellsLineColFormat(ExcelApplication *app, const core::Value &line, const core::Value &column,
    const QString &format)
{
    oCellsLineColFormat(core::Args {core::Value(app), line, column, format});
}

void oCellsLineColFormat(const core::Args &args)
{
    FW_FRAME("oCellsLineColFormat");
    // A missing or null format means only select the target. An empty one means do nothing, so it
    // returns before the selection is touched.
    const bool hasFormat = args.has(3) && !args[3].isNull();
    if (hasFormat && args[3].isEmpty())
        return;
    ExcelApplication *app = appOf(args.value(0));
    if (!app)
        return;
    const Target t = selectTarget(app, args.value(1), args.value(2));
    if (!hasFormat)
        return;
    if (!args[3].isText()) {
        core::fail(u"Неверная команда "_s + core::VALTOTIP(args[3], u"C"_s).toString());
        return;
    }
    for (const QString &raw : core::settingsLines(args[3].toString())) {
        const QString text = raw.trimmed();
        if (!text.isEmpty())
            applyLine(app, t, text);
    }
}

void oCellsLineColFormatSelectionBorders(ExcelApplication *app, const core::Value &width, int mode)
{
    if (!app)
        return;
    Range sel = app->selection();
    // Each border in a guard of its own: a setting the sheet refuses (a
    // weight it does not know) ends the work on that border. The settings
    // that stand are made in one change of the selection.
    const bool known = width.isNumeric() && width.toDouble() == std::trunc(width.toDouble())
        && Range::validWeight(int(width.toDouble()));
    // Stays 0 for a width that is not a whole number or that validWeight() refuses, such as 2.5;
    // the changes below use weight only when known is true.
    const int weight = known ? int(width.toDouble()) : 0;
    std::vector<xl::Worksheet::BorderChange> changes;
    // Relies on the border constants being consecutive, from the two diagonals through the edges
    // to the inside lines.
    for (int border = xlDiagonalDown; border <= xlInsideHorizontal; ++border) {
        if (border == xlDiagonalDown || border == xlDiagonalUp) {
            if (mode == 0)
                changes.push_back({border, [](Line &l) { l.lineStyle = xlNone; }});
            continue;
        }
        // Mode 0 draws every edge and inside line anew as continuous, and sets weight and color
        // only for a known weight. Mode 1 changes the weight, keeps an existing line style and
        // draws a continuous line only where there was none; with an unknown weight it changes
        // nothing.
        if (mode == 0 && !known)
            changes.push_back({border, [](Line &l) { l.lineStyle = xlContinuous; }});
        else if (mode == 0)
            changes.push_back({border, [weight](Line &l) {
                                   l.lineStyle = xlContinuous;
                                   l.weight = weight;
                                   l.colorIndex = xlAutomatic;
                               }});
        else if (known)
            changes.push_back({border, [weight](Line &l) {
                                   l.weight = weight;
                                   if (l.lineStyle == xlNone)
                                       l.lineStyle = xlContinuous;
                               }});
    }
    // The list is empty in mode 1 with an unknown weight, and the sheet is then left alone.
    if (!changes.empty())
        sel.setBorders(changes);
}

void oCellsLineColFormatSelectionBorders(const core::Args &args)
{
    FW_FRAME("oCellsLineColFormatSelectionBorders");
    ExcelApplication *app = appOf(args.value(0));
    // A missing or empty third argument gives mode 0, any other value mode 1. A null application
    // is dealt with by the overload called next.
    const int mode = !args.has(2) || args[2].isEmpty() ? 0 : 1;
    oCellsLineColFormatSelectionBorders(app, args.value(1), mode);
}

} // namespace office
