#pragma once

#include "office/xlsxmodel.h"

#include "core/value.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace office {

class ExcelApplication;

// A block of cells of one sheet as the spreadsheet members reach it. Every
// member that can be refused answers false and leaves the reason in the
// application's lastError().
class Range
{
public:
    Range() = default;
    Range(ExcelApplication *app, xl::Worksheet *sheet, const xl::Rect &rect)
        : m_app(app)
        , m_sheet(sheet)
        , m_rect(rect)
    {
    }

    bool isValid() const { return m_app && m_sheet && m_rect.isValid(); }
    xl::Worksheet *sheet() const { return m_sheet; }
    const xl::Rect &rect() const { return m_rect; }
    int row() const { return m_rect.top; }
    int column() const { return m_rect.left; }
    QString address() const { return m_rect.address(); }
    Range entireRow() const;
    Range entireColumn() const;

    bool select();
    // The first cell's value (null when empty) and format.
    core::Value value() const;
    QString formula() const;
    QString numberFormat() const;
    const xl::Style &style() const;
    xl::Line border(int index) const;

    // Every cell of the block takes the value. Text is read as the sheet
    // reads what is typed, unless the cell's number format is text ("@"):
    // "=..." a formula, a plain number a number, day.month.year a date.
    bool setValue(const core::Value &v);
    bool setNumberFormat(const QString &format);
    bool clearContents();
    bool deleteCells(int shift = 0);
    bool insert(int shift = 0);
    bool copy();
    bool setBold(bool on);
    bool setFontSize(double size);
    bool setWrapText(bool on);
    bool merge();
    bool unmerge();
    bool setHorizontalAlignment(int value);
    bool setVerticalAlignment(int value);
    bool setInteriorPattern(int pattern);
    bool setInteriorPatternColorIndex(int index);
    bool setInteriorColor(qint64 color);
    bool setInteriorColorIndex(int index);
    bool setBorderLineStyle(int border, int lineStyle);
    bool setBorderWeight(int border, int weight);
    bool setBorderColorIndex(int border, int index);
    // Several border settings in one change of the block, each made as
    // the setters above make it (the caller has checked the values).
    bool setBorders(const std::vector<xl::Worksheet::BorderChange> &changes);
    // Whether a border weight is one the sheet knows.
    static bool validWeight(int weight);
    // Fits the width of every column of the block to its contents.
    bool autoFit();
    // Switches the filter arrows: off when the sheet has a filter, else on
    // over the block's region.
    bool autoFilter();
    bool addPageBreakBefore();
    // Whether the block may be changed (a protected sheet refuses).
    bool writable() const;

private:
    bool fail(const QString &why) const;
    bool changeStyle(const std::function<void(xl::Style &)> &change);

    ExcelApplication *m_app = nullptr;
    xl::Worksheet *m_sheet = nullptr;
    xl::Rect m_rect;
};

// Our own spreadsheet application: the open workbooks (one window each,
// numbered in the order they were opened), the active window and sheet, the
// selection, the copied cells, visibility, alerts, the printer and quitting.
// Files are read and written as .xlsx; other formats go through the
// document converter. "Visible" hands the workbooks to the desktop's own
// program for the user.
class ExcelApplication : public QObject
{
    Q_OBJECT

public:
    ~ExcelApplication() override;

    // A new application without workbooks, or null with the reason when the
    // spreadsheet service is switched off (tests) .
    static ExcelApplication *create(QString *error = nullptr);
    // The application a value refers to, or null.
    static ExcelApplication *of(const core::Value &v);
    // Tests: whether create() works.
    static void setAvailable(bool available);
    // Applications alive (quit ones are released at the next call).
    static int liveCount();
    // Releases the applications that quit.
    static void releaseQuit();
    // Quits and releases every application (the program's end).
    static void releaseAll();

    const QString &lastError() const { return m_error; }
    bool fail(const QString &why);

    bool isQuit() const { return m_quit; }
    bool checkAlive();
    void quit();

    // -- the application --
    bool visible() const { return m_visible; }
    bool setVisible(bool on);
    bool displayAlerts() const { return m_alerts; }
    void setDisplayAlerts(bool on) { m_alerts = on; }
    int windowState() const { return m_windowState; }
    bool setWindowState(int state);
    QString version() const { return QStringLiteral("16.0"); }
    QString activePrinter() const;
    void setActivePrinter(const QString &printer) { m_printer = printer; }
    bool cutCopyMode() const;
    void setCutCopyMode(bool on);

    // -- workbooks and windows --
    int windowCount() const { return int(m_books.size()); }
    xl::Workbook *workbook(int index) const; // 1-based
    xl::Workbook *activeWorkbook() const;
    int activeWindowIndex() const { return m_active; }
    bool activateWindow(int index);
    // Closes window index without saving.
    bool closeWindow(int index);
    // A new workbook of one sheet, or one made from a template file.
    xl::Workbook *addWorkbook(const QString &templatePath = {});
    xl::Workbook *openWorkbook(const QString &path, bool readOnly);
    // Saves in the file format given (xlOpenXMLWorkbook, xlExcel8,
    // xlOpenDocumentSpreadsheet, xlCSV, xlTypePDF); the target is replaced
    // only when written whole.
    bool saveAs(xl::Workbook *book, const QString &path, int format);
    bool printOut(xl::Workbook *book);
    // The format for a file name: by its extension, the 97-2003 workbook
    // when it names none of the formats.
    static int formatForPath(const QString &path);

    // -- the active sheet --
    xl::Worksheet *activeSheet() const;
    int activeSheetIndex() const;
    int worksheetCount() const;
    bool selectWorksheet(int index);
    xl::Worksheet *addSheet(); // before the active one, and made active
    bool setActiveSheetName(const QString &name);
    Range cells();
    Range cells(int row, int column);
    Range rows(int first, int last);
    Range rows(int n) { return rows(n, n); }
    Range columns(int first, int last);
    Range columns(int n) { return columns(n, n); }
    Range range(const QString &reference);
    Range selection();
    Range activeCell();
    // ActiveSheet.Paste: the copied cells at the selection.
    bool paste();
    // Text of a document pasted at the active cell: lines become rows and
    // tabs columns; numbers and dates are read as typed.
    bool pasteText(const QString &text);
    int replace(const QString &what, const QString &with);

    // -- the active window and page set-up --
    int splitRow() const;
    bool setSplitRow(int rows);
    bool freezePanes() const;
    bool setFreezePanes(bool on);
    QString printTitleRows() const;
    bool setPrintTitleRows(const QString &rows);
    bool protect(const QString &password, bool drawingObjects, bool contents, bool scenarios);

    // -- charts --
    xl::Chart *addChart();
    bool setSourceData(xl::Chart *chart, const Range &source, int plotBy);
    bool locateChart(xl::Chart *chart, int where, const QString &sheetName);

    // For the cell routines: marks the workbook of a sheet changed.
    void changed(xl::Worksheet *sheet);

private:
    ExcelApplication();
    bool show(xl::Workbook &book);
    bool writeTemporary(const xl::Workbook &book, QString *path);
    std::unique_ptr<xl::Workbook> load(const QString &path, QString *error);

    std::vector<std::unique_ptr<xl::Workbook>> m_books;
    std::vector<xl::Workbook *> m_shown;
    int m_active = 0;
    int m_untitled = 0;
    bool m_visible = false;
    bool m_alerts = true;
    int m_windowState = xl::xlNormal;
    QString m_printer;
    bool m_quit = false;
    QString m_error;
};

// The copied cells, shared by every application as the desktop's clipboard
// is.
std::optional<xl::CellBlock> &copiedCells();

// A spreadsheet call that its caller does not guard: a refusal goes to the
// error handler with the application's reason; Retry calls again. True when
// the call was done.
bool automation(ExcelApplication *app, const std::function<bool()> &call);

// Text as the sheet reads what is typed into a cell.
core::Value typedValue(const QString &text, QString *formula);

} // namespace office
