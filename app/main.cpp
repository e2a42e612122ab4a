#include "runtime/guard.h"
#include "runtime/main_cls.h"
#include "runtime/screen.h"

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    runtime::Application app(argc, argv);
    app.setApplicationName(u"shopbooks"_s);
    auto *screen = new runtime::Screen;
    auto *mainObj = new runtime::Main(screen);
    screen->resize(640, 480);
    screen->setWindowTitle(u"Магазин \"Тривель\""_s);
    screen->show();
    const int rc = app.exec();
    delete mainObj;
    delete screen;
    return rc;
}
