// The yardstick of the start-up timing: a process that shows a bare main
// window, reports its first paint and ends. The window takes the program's
// own final geometry (790 by 545, then maximized), so both paint as much.
#include "runtime/firstpaint.h"

#include <QApplication>
#include <QMainWindow>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(u"Магазин \"Тривель\""_s);
    window.resize(790, 545);
    runtime::quitAfterFirstPaint(&window);
    window.showMaximized();
    return QApplication::exec();
}
