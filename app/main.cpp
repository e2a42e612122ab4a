#include "controls/controlcore.h"
#include "office/exceldriver.h"
#include "office/opener.h"
#include "office/report.h"
#include "office/worddriver.h"
#include "runtime/dispatcher.h"
#include "runtime/firstpaint.h"
#include "runtime/guard.h"
#include "runtime/mainpatch.h"
#include "runtime/maintimer.h"
#include "runtime/screen.h"
#include "runtime/start.h"
#include "runtime/warmup.h"
#include "services/apisys.h"
#include "services/dialogs.h"
#include "services/notice.h"
#include "services/printqueue.h"
#include "shop/starterl.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    runtime::Application app(argc, argv);
    runtime::prepareFonts();
    app.setApplicationName(u"shopbooks"_s);
    // Qt's own buttons and dialogs speak Russian too.
    QTranslator qtRussian;
    if (qtRussian.load(QLocale(QLocale::Russian), u"qtbase"_s, u"_"_s,
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtRussian);
    // The operating-system services are bound before the main object exists.
    services::DECLARER();
    services::installNotice();
    // An update module's text goes through the message service (signal 3).
    runtime::MainPatch::setMessenger([](const QString &text) { services::D_D({-1, -1, 3, text}); });
    // The watch timer's exit message stays 10 seconds or until a key or a click.
    runtime::MainTimer::setExitNotice([](const QString &text) {
        services::clearNotice();
        services::notice(text, services::NoticeWait::forSeconds(10));
    });
    // The calendar and the period dialog are built of the smart controls.
    controls::installSmartParts();
    // The office library's routines are called by name.
    office::registerWordDriver();
    office::registerWorkbookFunctions();
    office::registerFileOpener();
    services::registerPrintQueueFunctions();
    office::registerReport();
    // Start-up timing (bench/): once start-up is through, the main window's
    // first paint prints the clock and ends the program.
    if (qEnvironmentVariableIsSet("SHOPBOOKS_FIRST_PAINT")) {
        runtime::setAnswerProcedure([](const core::Args &args) {
            if (runtime::environmentKey(args).compare(u"FIRST START"_s, Qt::CaseInsensitive) == 0)
                runtime::quitAfterFirstPaint(runtime::screen());
            return shop::starterl(args);
        });
    } else {
        runtime::setAnswerProcedure(shop::starterl);
    }
    return runtime::start(app.arguments().mid(1));
}
