// Start-up time: from the program's start to its shown main window after the
// bootstrap log-in on an empty database, against a bare Qt main window, in
// one run. Prints the medians and their ratio.
#include "runtime/dispatcher.h"
#include "runtime/guard.h"
#include "runtime/screen.h"
#include "runtime/start.h"
#include "services/notice.h"
#include "shop/database.h"
#include "shop/starterl.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The bare window: shown, then the event loop runs until its first turn.
qint64 bareWindow()
{
    QElapsedTimer t;
    t.start();
    QMainWindow w;
    w.setWindowTitle(u"Магазин \"Тривель\""_s);
    w.setCentralWidget(new QLabel(u"Магазин"_s));
    w.resize(790, 545);
    w.show();
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QApplication::exec();
    return t.nsecsElapsed();
}

// The program: start-up through the dispatcher up to the event loop's first
// turn with the main window shown, then shut-down (not timed).
qint64 program()
{
    qint64 shown = 0;
    QElapsedTimer t;
    runtime::setMainMenuProgram([&shown, &t] {
        QTimer::singleShot(0, qApp, [&shown, &t] {
            shown = t.nsecsElapsed();
            if (runtime::Screen *s = runtime::screen())
                s->close();
            QCoreApplication::quit();
        });
    });
    t.start();
    runtime::start({});
    return shown;
}

qint64 median(std::vector<qint64> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    runtime::Application app(argc, argv);
    services::installNotice();
    runtime::setAnswerProcedure(shop::starterl);

    QTemporaryDir dir;
    QDir root(dir.path());
    root.mkpath(u"DATA"_s);
    root.mkpath(u"USRW"_s);
    QFile config(root.filePath(u"CONFIG.ZTN"_s));
    config.open(QIODevice::WriteOnly);
    config.close();
    QString error;
    if (!shop::createDatabase(root.filePath(shop::kDatabaseFile), &error)) {
        QTextStream(stderr) << error << '\n';
        return 1;
    }
    QDir::setCurrent(root.path());

    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 7;
    bareWindow(); // the platform's own first-window costs, for neither side
    std::vector<qint64> bare, prog;
    for (int i = 0; i < runs; ++i) {
        bare.push_back(bareWindow());
        prog.push_back(program());
        if (prog.back() == 0) {
            QTextStream(stderr) << "start-up did not reach the main window\n";
            return 1;
        }
    }
    const double b = median(bare) / 1e6;
    const double p = median(prog) / 1e6;
    QTextStream(stdout) << "bare window: " << QString::number(b, 'f', 2) << " ms\n"
                        << "program start-up: " << QString::number(p, 'f', 2) << " ms\n"
                        << "ratio: " << QString::number(p / b, 'f', 2) << " (goal <= 2)\n";
    return 0;
}
