/*
 * Runs a report from its arguments to paper, a PDF file or a preview window. The language entry
 * sorts its arguments into a layout name, clauses and option bits, then calls the C++ entry, which
 * builds one document from the current work area's cursor and hands it to the preview, the dialog
 * printing or the straight printing. The helpers pass failures up as false with a text, and the
 * C++ entry shows them in one place. The building flag and the replaceable print dialog are plain
 * statics without a lock, shared by all calls.
 */
#include "office/report.h"

#include "core/error.h"
#include "core/notice.h"
#include "engine/session.h"
#include "office/externaldoc.h"
#include "office/reportclauses.h"
#include "office/reportlayout.h"
#include "office/reportpreview.h"
#include "office/reportrender.h"
#include "platform/os.h"
#include "runtime/guard.h"
#include "runtime/paths.h"
#include "services/dialogs.h"
#include "services/editors.h"
#include "services/keybuffer.h"
#include "services/printfile.h"
#include "services/screenpos.h"
#include "services/talkwindow.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace office {

namespace {

bool runRealPrintDialog(QPrinter &printer)
{
    QPrintDialog dialog(&printer, services::mainWindow());
    dialog.setWindowTitle(u"Печать"_s);
    return runtime::execModal(&dialog) == QDialog::Accepted;
}

// A function-local static is made on first use, so a replacement can be set however early the
// caller runs.
ReportPrintDialog &printDialog()
{
    static ReportPrintDialog d;
    return d;
}

bool showPrintDialog(QPrinter &printer)
{
    return printDialog() ? printDialog()(printer) : runRealPrintDialog(printer);
}

// A report is never built inside another: a clause or a column that calls
// RPT is refused.
bool g_building = false;

// The destructor sets false rather than an earlier value, so two of these must not overlap; RPT
// tests the flag before making one.
class BuildingFlag
{
public:
    BuildingFlag() { g_building = true; }
    ~BuildingFlag() { g_building = false; }
    BuildingFlag(const BuildingFlag &) = delete;
    BuildingFlag &operator=(const BuildingFlag &) = delete;
};

// The printing-progress window (W_W's progress bar), released at the end.
class Progress
{
public:
    Progress(bool shown, const QString &name)
        : m_shown(shown)
    {
        if (m_shown)
            services::W_W({19, -1, 0, u"Печать отчета "_s + name});
    }
    ~Progress()
    {
        if (m_shown)
            services::W_W({});
    }
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    // The callback holds this object's address, so it must not be used after the Progress is gone;
    // that is also why copying is forbidden.
    ReportProgress step()
    {
        if (!m_shown)
            return {};
        return [this](int page, int pages) {
            // Page 1 of 3 gives 33. With 300 pages, pages 1 and 2 both give 0, and the second does
            // not redraw the window. A page count of zero counts as finished.
            const int percent = pages > 0 ? int(100.0 * page / pages) : 100;
            if (percent != m_percent) {
                m_percent = percent;
                services::W_W({19, -1, percent});
            }
        };
    }

private:
    bool m_shown;
    // Starts outside 0 to 100 so that a first step of 0 percent is still drawn.
    int m_percent = -1;
};

// The program's printer may be a file: a path, as PRNFILE takes it.
bool isFileTarget(const QString &printer)
{
    // Any slash decides it: "out/a.pdf" is a file, while a bare "a.pdf" is taken for a printer
    // name.
    return printer.contains(u'/') || printer.contains(u'\\');
}

QString layoutTitle(const QString &name)
{
    // Backslashes are turned first because QFileInfo does not split at them on every platform;
    // "forms\sales.v2.frm" gives "sales.v2".
    return QFileInfo(QString(name).replace(u'\\', u'/').trimmed()).completeBaseName();
}

// A cancelled dialog returns true with out.cancelled set, so the caller shows no failure box;
// false comes from painting alone.
bool printWithDialog(const ReportDocument &doc, const ReportOptions &options,
    const QString &programPrinter, ReportOutcome &out, QString *error)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(doc.pageLayout());
    printer.setFullPage(true);
    printer.setDocName(u"Отчет "_s + doc.name());
    if (isFileTarget(programPrinter))
        printer.setOutputFileName(runtime::resolvePath(programPrinter));
    else if (!programPrinter.isEmpty())
        printer.setPrinterName(programPrinter);
    printer.setFromTo(1, doc.pageCount());
    out.dialogShown = true;
    if (!showPrintDialog(printer)) {
        out.cancelled = true;
        return true;
    }
    // The whole document unless the dialog narrowed it. An end page of 0 means none was given:
    // from 3 with no end, in a document of 5 pages, prints 3 to 5.
    int first = 1;
    int last = doc.pageCount();
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = printer.fromPage();
        last = printer.toPage() > 0 ? printer.toPage() : last;
    } else if (printer.printRange() == QPrinter::CurrentPage) {
        last = first;
    }
    // Made after the dialog has closed, so the two windows are never up together, and released on
    // either return below.
    Progress progress(options.progress, doc.name());
    out.progressShown = options.progress;
    if (!doc.paint(printer, printer.resolution(), first, last, progress.step(), error))
        return false;
    out.printed = true;
    // Read back from the printer because the user may have picked another one, or a file, in the
    // dialog.
    out.target =
        printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName();
    return true;
}

bool printStraight(const ReportDocument &doc, const ReportOptions &options,
    const QString &programPrinter, ReportOutcome &out, QString *error)
{
    if (programPrinter.trimmed().isEmpty()) {
        *error = u"Не выбран принтер для печати отчета"_s;
        return false;
    }
    Progress progress(options.progress, doc.name());
    out.progressShown = options.progress;
    if (isFileTarget(programPrinter)) {
        const QString path = runtime::resolvePath(programPrinter.trimmed());
        if (!doc.writePdf(path, progress.step(), error))
            return false;
        out.printed = true;
        out.target = path;
        return true;
    }
    // The folder and the PDF in it are deleted when this function returns, so printDocument must
    // be done with the file by then.
    QTemporaryDir work;
    if (!work.isValid()) {
        *error = u"Нет временной папки для печати отчета"_s;
        return false;
    }
    const QString pdf = work.filePath(doc.name() + u".pdf"_s);
    if (!doc.writePdf(pdf, progress.step(), error))
        return false;
    if (!printDocument(pdf, programPrinter, error))
        return false;
    out.printed = true;
    out.target = programPrinter;
    return true;
}

// A message as the failure box shows it: an expression quoted whole could
// make it as long as the clause.
constexpr int kShownMessage = 400;

QString shownMessage(const QString &message)
{
    return message.size() > kShownMessage ? message.left(kShownMessage) + u'…' : message;
}

void failureBox(const QString &message)
{
    core::showNotice(QString());
    platform::logNote(u"RPT: "_s + message);
    services::D_D({-1, -1, 5, message + u'\r' + u"Принтер: "_s + services::PRNFILE()});
}

// Blocks until the window is destroyed. False means that no window could be made; no error text is
// set, and RPT supplies one.
bool preview(
    const std::shared_ptr<const ReportDocument> &doc, const QString &layoutName, ReportOutcome &out)
{
    const QString caption =
        u"Отчет "_s + layoutTitle(layoutName) + u" (принтер "_s + services::PRNFILE() + u')';
    QPointer<services::TalkWindow> window =
        services::CreateTalkWindow({QString(), caption, 24, 79});
    if (!window)
        return false;
    services::clearTypeahead();
    // The captured pointer keeps the document alive as long as the view can print. The outcome is
    // local, so printing from the preview does not show in RPT's result.
    const auto print = [doc] {
        ReportOutcome o;
        QString error;
        ReportOptions options;
        options.print = true;
        if (!printWithDialog(*doc, options, services::PRNFILE(), o, &error))
            failureBox(shownMessage(error));
    };
    auto *view = new ReportPreview(doc, print, window);
    auto *box = new QVBoxLayout(window);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(view);
    // The preview is modal: the report's rows stay as they were until it closes.
    window->hide();
    // Qt applies a changed modality when a window is next shown, hence the hide before and the
    // show after.
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    window->activateWindow();
    view->setFocus();
    out.previewed = true;
    QEventLoop loop;
    QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
    {
        core::ModalScope scope;
        // If the window is already gone, its destroyed signal will not come again and the loop
        // would never end.
        if (window)
            loop.exec();
    }
    core::rethrowPendingAbort();
    return true;
}

} // namespace

// Bits 1 to 3 switch things off: 0 previews, 1 prints with dialog and progress window, 3 prints
// without the dialog, 7 without either.
ReportOptions ReportOptions::fromBits(qint64 bits)
{
    ReportOptions o;
    o.print = bits & 1;
    o.dialog = !(bits & 2);
    o.progress = !(bits & 4);
    o.eject = !(bits & 8);
    return o;
}

ReportOutcome RPT(const QString &layout, const QString &clauses, qint64 options)
{
    FW_FRAME("RPT");
    ReportOutcome out;
    if (g_building) {
        // Called from an expression of the report being built: that report
        // fails with this message.
        out.error = u"Отчет уже строится: отчет внутри отчета не печатается"_s;
        core::fail(out.error);
        return out;
    }
    const ReportOptions opt = ReportOptions::fromBits(options);
    const QString printer = services::PRNFILE();
    core::showNotice((u"Принтер "_s + printer).left(250));
    engine::Session &session = engine::currentSession();
    // Lives to the end of the function, so the caller's area comes back after the preview closes,
    // and on the failure returns too.
    const engine::AreaGuard restore(session);

    QString error;
    std::shared_ptr<ReportDocument> doc;
    {
        // Covers loading, parsing and building only. It is down again before the preview opens, so
        // a report may be started while one is on view.
        const BuildingFlag building;
        std::optional<ReportLayout> l = loadReportLayout(layout, &error);
        std::optional<ReportClauses> c;
        // Clauses are parsed only after the layout has loaded, so the first error is the one
        // reported.
        if (l)
            c = parseReportClauses(clauses, &error);
        engine::Cursor *cursor = session.current();
        if (l && c && !cursor)
            error = u"Нет открытой таблицы в текущей рабочей области для отчета "_s + l->name;
        if (l && c && cursor) {
            if (auto built = ReportDocument::build(*l, *cursor, *c, &error))
                doc = std::make_shared<ReportDocument>(std::move(*built));
        }
    }
    bool ok = doc != nullptr;
    if (ok) {
        out.pages = doc->pageCount();
        out.rows = doc->rowCount();
        if (opt.print)
            ok = opt.dialog ? printWithDialog(*doc, opt, printer, out, &error)
                            : printStraight(*doc, opt, printer, out, &error);
        else
            ok = preview(doc, layout, out);
        if (!ok && error.isEmpty())
            error = u"Не удалось открыть окно просмотра отчета "_s + doc->name();
    }
    if (!ok) {
        out.error = shownMessage(error);
        failureBox(out.error);
        return out;
    }
    out.ok = true;
    return out;
}

// For "sales", "FOR a>1", 3, "NEXT 5", 4 the layout is "sales", the clauses are "FOR a>1 NEXT 5"
// and the options are 3, as 4 has bit 0 clear.
ReportCall reportCall(const core::Args &args)
{
    ReportCall call;
    // Kept apart from the layout text, so an empty first text still takes the layout's place.
    bool named = false;
    QStringList clauses;
    for (const core::Value &a : args) {
        if (a.isText()) {
            if (!named) {
                call.layout = a.toString();
                named = true;
            } else {
                clauses << a.toString();
            }
        } else if (a.isNumeric()) {
            const double d = a.toDouble();
            // The bound lies below the qint64 maximum of about 9.22e18, which keeps the cast
            // defined; NaN and infinities are skipped as well.
            if (!std::isfinite(d) || std::fabs(d) > 9.0e18)
                continue;
            const qint64 bits = qint64(std::trunc(d));
            if (bits & 1)
                call.options = bits;
        }
    }
    call.clauses = clauses.join(u' ');
    return call;
}

core::Value RPT(const core::Args &args)
{
    const ReportCall call = reportCall(args);
    RPT(call.layout, call.clauses, call.options);
    return true;
}

void registerReport()
{
    // RPT is overloaded, and the lambda settles on the form that takes Args.
    engine::expr::addRoutine(u"RPT"_s, 0, 4, [](const core::Args &args) { return RPT(args); });
}

ReportPrintDialog setReportPrintDialog(ReportPrintDialog dialog)
{
    // The moved-from function is in an unspecified state, so the new one must be assigned before
    // anything calls it.
    ReportPrintDialog previous = std::move(printDialog());
    printDialog() = std::move(dialog);
    return previous;
}

} // namespace office
