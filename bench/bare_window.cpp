// The yardstick of the start-up timing: a process that shows a bare main
// window, reports its first paint and ends.
#include "runtime/firstpaint.h"

#include <QApplication>
#include <QMainWindow>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(u"Магазин \"Тривель\""_s);
    window.resize(640, 480);
    runtime::quitAfterFirstPaint(&window);
    window.show();
    return QApplication::exec();
}
