/*
 * Runs a string of one-letter row and column steps on the selection of a running Excel. The
 * letters share one whole number whose sign tells rows from columns, and one of them can rewrite
 * it for those that follow. The run goes from left to right and ends at the first failed letter,
 * with nothing undone.
 */
#include "office/rowops.h"

#include "office/excelapp.h"

#include "core/error.h"
#include "services/notice.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace office {

using namespace xl;

namespace {

// One letter; false with the reason when it failed.
bool runLetter(ExcelApplication *app, QChar letter, double given, int &working,
    const QString &letters, QString &why)
{
    const bool positive = given > 0;
    auto failed = [&]() {
        why = app->lastError();
        return false;
    };
    switch (letter.unicode()) {
    case u's': {
        const Range sel = app->selection();
        if (!sel.isValid())
            return failed();
        // The sign survives the rewrite: -3 with the selection in column 5 becomes -5, while 3
        // with the selection in row 7 becomes 7.
        working = working >= 0 ? sel.row() : -sel.column();
        return true;
    }
    case u'S': {
        Range r = positive ? app->rows(working) : app->columns(-working);
        if (!r.isValid() || !r.select())
            return failed();
        return true;
    }
    case u'D':
    case u'd':
        return app->selection().deleteCells(positive ? 0 : xlShiftToLeft) || failed();
    case u'A': {
        Range sel = app->selection();
        if (!sel.copy() || !sel.insert(working > 0 ? xlShiftDown : xlShiftToRight) || !app->paste())
            return failed();
        app->setCutCopyMode(false);
        return true;
    }
    case u'a':
        return app->selection().insert(working > 0 ? xlShiftDown : xlShiftToRight) || failed();
    case u'f':
        return app->selection().clearContents() || failed();
    case u'P':
    case u'p':
        return app->activeCell().addPageBreakBefore() || failed();
    default:
        why = u"Неверная микрокоманда "_s + letter + u" в "_s + letters;
        return false;
    }
}

} // namespace

bool oCellsSelectionAppendDelete(ExcelApplication *app, double z, const QString &letters)
{
    FW_FRAME("oCellsSelectionAppendDelete");
    // The fraction is cut toward zero, so 2.9 gives 2 and -2.9 gives -2.
    int working = int(std::trunc(z));
    for (const QChar letter : letters) {
        if (letter == u' ')
            continue;
        QString why;
        // A missing application is noticed only at the first non-blank letter, so an empty string
        // of steps succeeds without one.
        const bool done = app ? runLetter(app, letter, z, working, letters, why) : false;
        if (!app)
            why = u"Нет программы EXCEL"_s;
        if (!done) {
            const QString text =
                u"Ошибка в микрокоманде "_s + letter + u" в "_s + letters + u'\r' + why;
            services::notice(text.left(250), services::NoticeWait::none(), 3);
            return false;
        }
    }
    return true;
}

// A third argument that is not text becomes an empty string: no step runs and the answer is true.
core::Value oCellsSelectionAppendDelete(const core::Args &args)
{
    return oCellsSelectionAppendDelete(ExcelApplication::of(args.value(0)),
        args.value(1).toDouble(), args.value(2).isText() ? args.value(2).toString() : QString());
}

} // namespace office
