/*
 * Turns the arguments of RPTxlt() into a string of step letters and carries it out on an
 * ExcelApplication. excelSteps() picks the string from the kinds of the arguments, and
 * runExcelSteps() gives it to an ExcelRun, whose step() maps letters to opening, filling, copying,
 * saving, printing and closing. The steps share m_app and the figures that "|" notes about it, so
 * "|" has to come before "0", "=" and the digits, which read them. Calls wrapped in automation()
 * take a refusal to the error handler and may run again on Retry, while a refused open or save
 * comes back in failure.
 */
#include "office/exceldriver.h"

#include "office/cellformat.h"
#include "office/cells.h"
#include "office/excelapp.h"
#include "office/rowops.h"
#include "office/rowprocess.h"
#include "office/steps.h"

#include "core/array.h"
#include "core/error.h"
#include "core/literal.h"
#include "engine/expr/expr.h"
#include "platform/files.h"
#include "platform/os.h"
#include "services/notice.h"

#include <QFileInfo>

#include <cmath>

using namespace Qt::StringLiterals;

namespace office {

using namespace xl;

namespace {

// A fill value as the placeholder's replacement; null leaves the row out.
core::Value fillText(const core::Value &v)
{
    // Null is passed on so that fill() can skip the row; text is used unchanged.
    if (v.isNull() || v.isText())
        return v;
    if (v.isDate())
        return v.isEmpty() ? QString() : v.toDate().toString(u"dd.MM.yyyy"_s);
    if (v.isDateTime())
        return v.isEmpty() ? QString() : v.toDateTime().toString(u"dd.MM.yyyy hh:mm:ss"_s);
    return core::VALTOTIP(v, u"C"_s);
}

} // namespace

// The whole part of z is the target, a negative sign adds D, and the two decimals are a set of
// bits. For 5.03 the bits are 1 + 2: n is 5, so the letters start with S, bit 2 adds A and bit 1
// makes the target negative, giving {"SA", -5}. For -7 no bit is set and the result is {"SD", 7}.
std::pair<QString, double> excelRowOperation(double z)
{
    const double a = std::abs(z);
    const double n = std::trunc(a);
    // Rounding is needed because a fraction such as 0.03 is not exact in binary and truncation
    // could give 2. A fraction that rounds to 100 is held at 99 and does not carry into the
    // target.
    const int ff = std::clamp(int(std::lround((a - n) * 100)), 0, 99);
    QString letters = n == 0 ? u"s"_s : u"S"_s;
    // Bits 2 and 16 count only when z is not negative, and bit 16 suppresses the A or a: 0.18 is
    // 16 + 2 and gives plain "s" with target 0.
    if (z < 0)
        letters += u'D';
    else if (!(ff & 16))
        letters += (ff & 2) ? u'A' : u'a';
    if (ff & 4)
        letters += u'f';
    if (ff & 8)
        letters += u'P';
    return {letters, (ff & 1) ? -n : n};
}

namespace {

class ExcelRun : public StepRun
{
public:
    using StepRun::StepRun;

protected:
    bool step(QChar letter, QString &failure) override;
    void showFailure(const QString &failure) override
    {
        services::clearNotice();
        services::notice(failure.left(250), services::NoticeWait::none(), 3);
    }
    bool goesOnAfter(const QString &) const override { return false; }

private:
    // The application of the run; raises when there is none.
    ExcelApplication *need()
    {
        ExcelApplication *app = ExcelApplication::of(m_app);
        if (!app)
            core::fail(u"Нет программы EXCEL"_s);
        // Null is returned if core::fail() comes back, so the steps that call need() still test
        // the result.
        return app;
    }
    void start(QString &failure);
    void open(bool forWriting, QString &failure);
    void fill();
    void close(QString &failure);
    void finish(bool quit);
    void print();
    void save(QString &failure);
    core::Value newSheetName() const;

    // Windows open when "|" ran. Higher numbers belong to windows this run opened: finish() closes
    // them and the digit steps count from here. It is also 0 when the application was absent or
    // had quit.
    int m_countStart = 0;
    // Windows and sheets are numbered from 1, so 0 means there was nothing open to go back to.
    int m_activeWindowStart = 0;
    int m_activeSheetStart = 0;
    // Read by finish() when it leaves the application running.
    bool m_visibleStart = false;
    bool m_alertStart = false;
};

core::Value ExcelRun::newSheetName() const
{
    const core::Value v = arg(1);
    if (!v.isText())
        return {};
    const QString t = v.toString();
    // The leading control character is a mark that excelSteps() reads, not part of the name: a
    // carriage return followed by "July" gives "July".
    if (!t.isEmpty() && t[0].unicode() < 32)
        return t.mid(1);
    return t;
}

// Notes the state that finish() restores. After "+" the application has no workbook yet, so the
// count is 0 and a later "=" quits it.
void ExcelRun::start(QString &failure)
{
    ExcelApplication *app = ExcelApplication::of(m_app);
    if (!app || app->isQuit()) {
        m_countStart = 0;
        failure = u"\\"_s;
        return;
    }
    m_countStart = app->windowCount();
    if (m_countStart >= 1) {
        m_activeWindowStart = app->activeWindowIndex();
        m_activeSheetStart = app->activeSheetIndex();
    }
    m_visibleStart = app->visible();
    m_alertStart = app->displayAlerts();
    // Silenced only after the setting has been noted above. Step "V" turns alerts on again, and
    // finish() puts the noted setting back.
    app->setDisplayAlerts(false);
}

// Opens m_current, for writing with "F" and read-only with "f". An empty name gives a new blank
// workbook. Refusals go into failure directly, without the error handler and its Retry.
void ExcelRun::open(bool forWriting, QString &failure)
{
    ExcelApplication *app = ExcelApplication::of(m_app);
    if (!app || app->isQuit()) {
        failure = u"Нет программы EXCEL"_s;
        return;
    }
    if (m_current.isEmpty()) {
        if (!app->addWorkbook())
            failure = app->lastError();
        return;
    }
    const QString resolved = platform::resolvePath(m_current);
    const QString full = QFileInfo(resolved).absoluteFilePath();
    if (!QFileInfo(resolved).isFile()) {
        failure = u"Файл отсутствует"_s + u'\r' + full;
        return;
    }
    const QString ext = upperExtension(m_current);
    xl::Workbook *book = nullptr;
    // A template opened for writing becomes a new workbook made from it, so the fill does not
    // change the template. With "f" the template itself is opened, read-only.
    if (forWriting && (ext == u"XLT"_s || ext == u"XLTX"_s))
        book = app->addWorkbook(full);
    else
        book = app->openWorkbook(full, !forWriting);
    if (!book)
        failure = app->lastError();
}

// The kind of the second argument decides the work: an array replaces placeholders, a number
// operates on rows or columns, an object supplies text to paste. Other kinds, plain text among
// them, change nothing, so "M" can stand in strings whatever the argument is.
void ExcelRun::fill()
{
    ExcelApplication *app = need();
    if (!app)
        return;
    const core::Value v = arg(1);
    if (v.isArray()) {
        const core::ArrayRef a = v.toArray();
        // Column 1 holds what to find and column 2 what to put there; further columns are not
        // read. An array of another shape is passed over without an error.
        if (!a || a->count() < 2 || !a->isTwoDimensional() || a->columns() < 2)
            return;
        for (int r = 1; r <= a->rows(); ++r) {
            const core::Value with = fillText(a->at(r, 2));
            if (with.isNull())
                continue;
            const core::Value what = a->at(r, 1);
            // The lambda may run again on Retry, so it looks for the active sheet each time. The
            // count from replace() is not used: a placeholder that is not found is no failure.
            automation(app, [&] {
                if (!app->activeSheet())
                    return app->fail(u"Нет открытой книги"_s);
                app->replace(
                    what.isText() ? what.toString() : core::toLiteral(what), with.toString());
                return true;
            });
        }
    } else if (v.isNumeric()) {
        // For example, 12 has no decimals and gives the letters "Sa" with target 12.
        const auto [letters, target] = excelRowOperation(v.toDouble());
        oCellsSelectionAppendDelete(app, target, letters);
    } else if (v.isObject()) {
        // A document's selection handed over: its text goes into the sheet.
        QObject *doc = v.toQObject();
        // A null document or one without this property gives an invalid variant, which is refused
        // below. An empty selection is still valid and goes to pasteText().
        const QVariant text = doc ? doc->property("SelectionText") : QVariant();
        automation(app, [&] {
            if (!text.isValid())
                return app->fail(u"Объект не отдаёт выделенный текст документа"_s);
            return app->pasteText(text.toString());
        });
    }
}

void ExcelRun::close(QString &)
{
    ExcelApplication *app = need();
    if (!app)
        return;
    // Counted before closing: with 1 window the application quits afterwards, with 3 it stays with
    // 2.
    const int n = app->windowCount();
    // Changes since the last save are given up here, so the workbook is marked as saved before its
    // window goes.
    if (n > 0 && app->activeWorkbook())
        app->activeWorkbook()->saved = true;
    automation(app, [&] { return app->closeWindow(app->activeWindowIndex()); });
    if (n - 1 <= 0) {
        // Guarded: a failure to quit is ignored.
        app->setDisplayAlerts(false);
        app->quit();
    }
}

// Ends the run in one of two ways: quits an application that had no windows at the start, or when
// told to, and otherwise returns it to the state start() noted.
void ExcelRun::finish(bool quit)
{
    ExcelApplication *app = need();
    if (!app)
        return;
    if (quit || m_countStart == 0) {
        app->setDisplayAlerts(false);
        app->quit();
    } else {
        // Goes from the highest number down, so a closed window does not renumber those still to
        // be closed. With 2 windows at the start and 4 now, windows 4 and 3 are closed.
        for (int i = app->windowCount(); i > m_countStart; --i)
            automation(app, [&] { return app->closeWindow(i); });
        // The window comes first because sheet numbers are those of the active workbook. Both are
        // checked against the present counts, since steps may have closed what was noted.
        if (m_activeWindowStart >= 1 && m_activeWindowStart <= app->windowCount())
            automation(app, [&] { return app->activateWindow(m_activeWindowStart); });
        if (m_activeSheetStart >= 1 && m_activeSheetStart <= app->worksheetCount())
            automation(app, [&] { return app->selectWorksheet(m_activeSheetStart); });
        if (app->displayAlerts() != m_alertStart)
            app->setDisplayAlerts(m_alertStart);
        if (app->visible() != m_visibleStart)
            automation(app, [&] { return app->setVisible(m_visibleStart); });
    }
    services::clearNotice();
}

void ExcelRun::print()
{
    ExcelApplication *app = need();
    if (!app)
        return;
    platform::Os &os = platform::os();
    const QString standard = os.defaultPrinter();
    const QString chosen = os.currentPrinter();
    // The printer is switched only when one is chosen and it differs from the default, ignoring
    // case; otherwise the application keeps the printer it has.
    const bool switched = !chosen.isEmpty() && chosen.compare(standard, Qt::CaseInsensitive) != 0;
    // Taken before the switch, so that the application's own setting can be put back after the
    // job.
    const QString noted = app->activePrinter();
    if (switched)
        app->setActivePrinter(chosen);
    automation(app, [&] { return app->printOut(app->activeWorkbook()); });
    if (switched)
        app->setActivePrinter(noted);
    services::notice((u"Документ послан на принтер"_s + u'\r' + chosen).left(250));
}

void ExcelRun::save(QString &failure)
{
    ExcelApplication *app = need();
    if (!app)
        return;
    // The copy and paste steps leave the whole sheet selected; this sets the selection to A1
    // before writing.
    automation(app, [&] { return app->range(u"A1"_s).select(); });
    const QString path = QFileInfo(platform::resolvePath(m_current)).absoluteFilePath();
    // The part before the first point: "16.0" gives 16.
    const int version = app->version().section(u'.', 0, 0).toInt();
    // The extension chooses the format, so that the file is what its name
    // says; a name of no known format gets the 97-2003 workbook.
    const int format = version >= 12 ? excelSaveFormat(path) : xlExcel8;
    const bool ok = app->saveAs(app->activeWorkbook(), path, format);
    // A true answer is not enough, the file has to exist as well. lastError() is used only after a
    // refusal, because after a success its text could come from an earlier call.
    if (!ok || !QFileInfo(path).isFile()) {
        const QString why =
            ok || app->lastError().isEmpty() ? u"ошибка записи в файл"_s : app->lastError();
        failure = why + u'\r' + m_current;
    }
}

// The result tells whether the letter is known, not whether its work succeeded; trouble is
// reported through failure or automation().
bool ExcelRun::step(QChar letter, QString &failure)
{
    switch (letter.unicode()) {
    case u'|':
        start(failure);
        return true;
    case u'+': {
        services::notice(u"Формирование документа..."_s);
        QString why;
        ExcelApplication *app = ExcelApplication::create(&why);
        if (!app)
            failure = why;
        else
            m_app = core::Value(app);
        return true;
    }
    case u'F':
    case u'f':
        open(letter == u'F', failure);
        return true;
    // Known letters with no work in this driver, so step strings may contain them.
    case u'G':
    case u'g':
        return true;
    case u'M':
    case u'm':
        if (args().size() >= 2)
            fill();
        return true;
    case u'(':
        // The copy is made only if the selection succeeded, and a Retry repeats both.
        if (ExcelApplication *app = need())
            automation(app, [&] { return app->cells().select() && app->selection().copy(); });
        return true;
    case u')':
        // The copied cells are held outside the workbooks, so strings such as "(- 0B )" can close
        // the source before pasting.
        if (ExcelApplication *app = need())
            automation(app, [&] { return app->cells().select() && app->paste(); });
        return true;
    case u'B':
    case u'b':
        // Both letters add a sheet in the same way, so a carriage return and a line feed before a
        // sheet name have the same effect.
        if (ExcelApplication *app = need())
            automation(app, [&] { return app->addSheet() != nullptr; });
        return true;
    case u'L':
    case u'l': {
        const core::Value name = newSheetName();
        // An empty name leaves the sheet's name as it is: a lone carriage return as second
        // argument adds a sheet without renaming it.
        if (name.isText() && !name.toString().isEmpty())
            if (ExcelApplication *app = need())
                automation(app, [&] { return app->setActiveSheetName(name.toString()); });
        return true;
    }
    case u'0':
        // Goes back to the window that was active at "|", needed after another workbook was opened
        // or closed. Nothing happens when none was open then.
        if (m_activeWindowStart > 0)
            if (ExcelApplication *app = need())
                automation(app, [&] { return app->activateWindow(m_activeWindowStart); });
        return true;
    case u'-':
        close(failure);
        return true;
    case u'=':
        finish(false);
        return true;
    case u'Q':
        finish(true);
        return true;
    case u'P':
        print();
        return true;
    case u'V':
    case u'v':
        if (ExcelApplication *app = need()) {
            const bool on = letter == u'V';
            automation(app, [&] { return app->setVisible(on); });
            app->setDisplayAlerts(on);
        }
        return true;
    case u'T':
    case u't':
        if (ExcelApplication *app = need()) {
            // Only "T" marks the workbook as saved. Both letters then minimize and maximize, so
            // the window ends maximized.
            if (letter == u'T')
                automation(app, [&] {
                    if (!app->activeWorkbook())
                        return app->fail(u"Нет открытой книги"_s);
                    app->activeWorkbook()->saved = true;
                    return true;
                });
            automation(app, [&] { return app->setWindowState(xlMinimized); });
            automation(app, [&] { return app->setWindowState(xlMaximized); });
        }
        return true;
    case u'W':
        save(failure);
        return true;
    default:
        if (letter >= u'1' && letter <= u'9') {
            if (ExcelApplication *app = need()) {
                // Digits count the windows opened by this run: with 2 windows at the start, "1"
                // activates window 3.
                const int n = m_countStart + (letter.unicode() - u'0');
                automation(app, [&] { return app->activateWindow(n); });
            }
            return true;
        }
        return false;
    }
}

} // namespace

int excelSaveFormat(const QString &fileName) { return ExcelApplication::formatForPath(fileName); }

// The first rule that matches wins, so their order matters: each relies on the kinds that earlier
// rules have taken. Strings starting with "+" create an application, the others work in one that
// was passed in.
QString excelSteps(const core::Args &args)
{
    const ArgKind k1 = argKind(args, 0), k2 = argKind(args, 1), k3 = argKind(args, 2);
    const bool object1 = k1 == ArgKind::Object;
    // Rule 1: quit that application.
    if (object1 && (k3 == ArgKind::BlankText || k3 == ArgKind::Absent))
        return u"<Q"_s;
    // Rules 2 and 3: append to an existing workbook, or save under the name.
    if (k3 == ArgKind::Text) {
        // An existing file gets the filled sheet as an added one: copy, open the file, add a
        // sheet, paste, save. A new name is simply saved to.
        if (platform::FileFILE(args[2].toString()))
            return object1 ? u"<| MX( :FgB):W- 0-"_s : u"+|v .FgMX( :FgB)W="_s;
        return object1 ? u"<| MX:W-"_s : u"+|v .FgMX:W="_s;
    }
    // Rule 4: print.
    if (k3 == ArgKind::Number && (qint64(std::trunc(args[2].toDouble())) & 1))
        return object1 ? u"<| MXP-"_s : u"+|v .FgMXP="_s;
    // Rule 5 takes what is left unless argument 1 is text and argument 3 an object or null, so
    // rules 6 and 7 can count on that. A call with just "report.xlsx" gives "+|v .FgMXVtG".
    const bool text1 = isTextKind(k1);
    // Rule 5: show.
    if (!(text1 && (k3 == ArgKind::Object || k3 == ArgKind::Null)))
        return (object1 ? u"<|MXV"_s : u"+|v .FgMXV"_s) + (k2 == ArgKind::True ? u'T' : u't')
            + u'G';
    // Rule 6: open and hand the application back.
    if (k3 == ArgKind::Null) {
        // False and true both open read-only and skip the fill, the first hidden and the second
        // shown. Other kinds open for writing and are filled.
        if (k2 == ArgKind::False)
            return u"~+|v.fg   X  ^"_s;
        if (k2 == ArgKind::True)
            return u"~+| .fgVT X  ^"_s;
        return u"~+|v.Fg  MX  ^"_s;
    }
    // Rule 7: into the workbook being built by the application of arg 3.
    const bool blank1 = k1 == ArgKind::BlankText;
    // A blank first argument works directly in the present workbook. A file name opens that file,
    // fills and copies it, closes it, returns to the starting window and pastes into a new sheet
    // there.
    const bool operand = k2 == ArgKind::Array || isNumberKind(k2) || k2 == ArgKind::Object;
    if (operand)
        return blank1 ? u"~>|v    MX        ^"_s : u"~>|v .FgMX(- 0B ) ^"_s;
    if (isTextKind(k2)) {
        // The first character decides about a new sheet: a carriage return or line feed before
        // "July" adds one and names it "July", while plain "July" takes the "L" step without
        // adding one.
        const QString t = args[1].toString();
        const QChar first = t.isEmpty() ? QChar() : t[0];
        if (first == u'\r')
            return blank1 ? u"~>|v     X    bL  ^"_s : u"~>|v .Fg X(- 0bL) ^"_s;
        if (first == u'\n')
            return blank1 ? u"~>|v     X    BL  ^"_s : u"~>|v .Fg X(- 0BL) ^"_s;
        return blank1 ? u"~>|v     X     L  ^"_s : u"~>|v .Fg X(- 0 L) ^"_s;
    }
    core::fail(u"Неверный 2й параметр "_s + core::VALTOTIP(args.value(1), u"C"_s).toString());
    return {};
}

core::Value runExcelSteps(const QString &steps, const core::Args &args)
{
    ExcelRun run(steps, args);
    core::Value result = run.run();
    // Done after the last step, because a step may have quit the application while later ones
    // still refer to it.
    ExcelApplication::releaseQuit();
    return result;
}

core::Value RPTxlt(const core::Args &args)
{
    FW_FRAME("RPTxlt");
    const QString steps = excelSteps(args);
    // Empty when no rule took the second argument.
    if (steps.isEmpty())
        return false;
    return runExcelSteps(steps, args);
}

void registerWorkbookFunctions()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    auto add = [](const QString &name, int maxArgs,
                   std::function<core::Value(const core::Args &)> call) {
        engine::expr::addRoutine(name, 0, maxArgs, std::move(call));
    };
    add(u"RPTxlt"_s, 4, [](const core::Args &a) { return RPTxlt(a); });
    add(u"oCellsLine"_s, 26, [](const core::Args &a) { return oCellsLine(a); });
    add(u"COLUMNxls"_s, 1, [](const core::Args &a) { return COLUMNxls(a); });
    add(u"VALTOTIPxls"_s, 3, [](const core::Args &a) { return VALTOTIPxls(a); });
    // The result of this routine is not passed on; the expression gets true.
    add(u"oCellsLineColFormat"_s, 4, [](const core::Args &a) {
        oCellsLineColFormat(a);
        return core::Value(true);
    });
    add(u"oCellsLineColFormatSelectionBorders"_s, 3, [](const core::Args &a) {
        oCellsLineColFormatSelectionBorders(a);
        return core::Value(true);
    });
    add(u"oCellsSelectionAppendDelete"_s, 3,
        [](const core::Args &a) { return oCellsSelectionAppendDelete(a); });
    add(u"FILExlsFXP"_s, 5, [](const core::Args &a) { return FILExlsFXP(a); });
}

} // namespace office
