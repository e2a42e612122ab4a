#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QString>

#include <functional>

class QPrinter;

namespace office {

// The options of a report, from the bits of RPT's number argument.
struct ReportOptions {
    bool print = false; // bit 0: to the printer instead of the preview
    bool dialog = true; // bit 1 clear: the print dialog before printing
    bool progress = true; // bit 2 clear: the printing-progress window
    bool eject = true; // bit 3 clear: the last page ejected (a page printer always does)

    static ReportOptions fromBits(qint64 bits);
};

// What a report did, for C++ callers and tests; RPT in the language gives
// nothing back, and its failures the user sees in an information box.
struct ReportOutcome {
    bool ok = false;
    QString error; // the message of the failure box
    bool previewed = false;
    bool printed = false;
    bool dialogShown = false;
    bool progressShown = false;
    bool cancelled = false; // the print dialog was cancelled
    QString target; // the printer or the PDF file printed to
    int pages = 0;
    int rows = 0;
};

// What RPT's arguments ask for, read by kind: the first text is the
// layout's name, every later text a clause (joined by one blank, in order),
// the last number with bit 0 set the options (a number with bit 0 clear
// changes nothing); arguments of other kinds are ignored.
struct ReportCall {
    QString layout;
    QString clauses;
    qint64 options = 0;
};
ReportCall reportCall(const core::Args &args);

// RPT(par1, par2, par3, par4): the report of a layout over the rows of the
// current work area. The first text is the layout's name, every later text
// a clause (FOR, WHILE, NEXT, RECORD, REST, ALL; see office/reportclauses.h)
// joined by one blank; the last number with bit 0 set gives the options;
// anything else is ignored. Previews in a window "Отчет <name> (принтер
// <printer>)" or prints. The selected work area (its record and order too)
// is the caller's again afterwards. A failure (no such layout, a wrong
// clause or layout, a printer error) is shown in the information box with
// five beeps: the message, CR, "Принтер: " and the program's printer.
// Gives true, as a procedure does.
core::Value RPT(const core::Args &args);

// The same for C++ callers.
ReportOutcome RPT(const QString &layout, const QString &clauses = {}, qint64 options = 0);

// Makes RPT known to the expression language's registry.
void registerReport();

// The print dialog: shows the dialog for the printer and gives whether the
// user chose to print. Tests replace it; an empty function restores the
// real one. Returns the previous one.
using ReportPrintDialog = std::function<bool(QPrinter &printer)>;
ReportPrintDialog setReportPrintDialog(ReportPrintDialog dialog);

} // namespace office
