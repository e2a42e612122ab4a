#include "controls/controlcore.h"
#include "office/report.h"
#include "office/worddriver.h"
#include "runtime/dispatcher.h"
#include "runtime/guard.h"
#include "runtime/start.h"
#include "services/apisys.h"
#include "services/notice.h"
#include "shop/starterl.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    runtime::Application app(argc, argv);
    app.setApplicationName(u"shopbooks"_s);
    // Qt's own buttons and dialogs speak Russian too.
    QTranslator qtRussian;
    if (qtRussian.load(QLocale(QLocale::Russian), u"qtbase"_s, u"_"_s,
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtRussian);
    // The operating-system services are bound before the main object exists.
    services::DECLARER();
    services::installNotice();
    // The calendar and the period dialog are built of the smart controls.
    controls::installSmartParts();
    // The office library's routines are called by name.
    office::registerWordDriver();
    office::registerReport();
    runtime::setAnswerProcedure(shop::starterl);
    return runtime::start(app.arguments().mid(1));
}
