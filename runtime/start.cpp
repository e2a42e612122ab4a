/*
 * Runs the program from empty state to exit code. start() builds the window, the main object and
 * the timer, then calls starter() once to start up and again to shut down, with the event loop
 * between them. Both sequences work by sending keys to the dispatcher in a fixed order, and a
 * logical false from certain keys stops start-up. Steps that may fail run inside guarded(), so the
 * teardown at the end is still reached after a failed start.
 */
#include "runtime/start.h"

#include "core/array.h"
#include "core/closeall.h"
#include "core/vars.h"
#include "runtime/dispatcher.h"
#include "runtime/guard.h"
#include "runtime/main_cls.h"
#include "runtime/maintimer.h"
#include "runtime/screen.h"

#include <QApplication>
#include <QDir>
#include <QMenuBar>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace runtime {

namespace {

MainMenuProgram &menuSlot()
{
    static MainMenuProgram p;
    return p;
}

core::Value send(const core::Args &args) { return ОкружениеПрограммы(args); }

// Only a logical false stops start-up; a null, a number or a text lets it go on.
bool isFalse(const core::Value &v) { return v.isLogical() && !v.toBool(); }

bool startUp()
{
    Screen *s = screen();
    send({});
    send({u"SET CONFIRM"_s});
    send({u"SET PROCEDURE"_s});
    send({u"SET CLASSLIB"_s});
    send({u"_SCREEN.Icon"_s});
    send({u"_SCREEN.Caption"_s});
    send({u"_SCREEN.Caption"_s, -1});
    auto &vars = core::vars();
    vars.set(u"cashier"_s, QString());
    vars.set(u"waytobat"_s, QString());
    vars.set(u"waytotemp"_s, QDir(QDir::tempPath()).absolutePath() + u'/');
    const core::Value nick = send({u"Ник пользователя"_s});
    vars.set(u"cashier"_s, nick);
    // Without a user name start-up ends here, before the window is hidden or the base is opened.
    if (!nick.isText() || nick.toString().trimmed().isEmpty())
        return false;
    if (s)
        s->hide();
    send({u"_SCREEN"_s});
    send({u"USEBASE SETUP"_s});
    if (s)
        s->show();
    if (isFalse(send({u"BEFORE OPEN"_s})))
        return false;
    if (isFalse(send({u"BASE OPEN"_s}))) {
        send({u"ERROR OPEN"_s});
        return false;
    }
    if (isFalse(send({u"AFTER OPEN"_s})))
        return false;
    // The bar must be in place before the menu program runs, since that program fills it.
    if (s) {
        // A fresh, empty menu bar in place of the last one.
        s->setMenuBar(new QMenuBar(s));
    }
    if (menuSlot())
        menuSlot()();
    send({u"FIRST START"_s});
    return true;
}

bool shutDown()
{
    send({u"_SCREEN.Caption"_s});
    // The cashier variable is emptied after this key, so its handling can still see who was
    // working.
    send({u"BEFORE QUIT"_s});
    core::vars().set(u"cashier"_s, QString());
    return true;
}

} // namespace

void setMainMenuProgram(MainMenuProgram program) { menuSlot() = std::move(program); }

bool starter(const core::Args &args)
{
    FW_FRAME("starter");
    return args.isEmpty() ? shutDown() : startUp();
}

int start(const QStringList &arguments)
{
    // Nobody at the screen (the built program run by its tests): the error
    // box writes its text to the standard error and answers Abort at once.
    if (qEnvironmentVariableIsSet("SHOPBOOKS_UNATTENDED"))
        Main::setErrorBox([](const QString &title, const QString &text) {
            std::fputs(qUtf8Printable(title + u'\n' + text + u'\n'), stderr);
            return core::ErrorChoice::Abort;
        });
    core::closeAll();
    setStartFolder(QDir::currentPath());
    auto &vars = core::vars();
    // Removed first, so that a run without arguments does not see the array of an earlier one.
    vars.remove(u"МассивГлобальныхПараметров"_s);
    const int count = int(std::min<qsizetype>(arguments.size(), 8));
    if (count > 0) {
        core::ArrayRef params = core::FwArray::create(count, 0);
        for (int i = 0; i < count; ++i)
            params->set(i + 1, arguments.at(i));
        vars.set(u"МассивГлобальныхПараметров"_s, params);
    }

    auto *s = new Screen;
    // Painting is held back until the splash and version keys have run, so the window first
    // appears complete.
    s->setUpdatesEnabled(false);
    auto *main = new Main(s);
    guarded([] {
        send({u"_SCREEN.Заставка"_s});
        send({u"_SCREEN.Version"_s});
    });
    s->setUpdatesEnabled(true);
    s->show();
    // The splash is drawn before the start-up keys run.
    QCoreApplication::processEvents();
    auto *timer = new MainTimer(s);

    bool started = false;
    // The flag is set when starter returns; if guarded reports failure, start-up counts as failed.
    if (!guarded([&started] { started = starter({1}); }))
        started = false;
    if (started) {
        // When the runner asks for a restart, the event loop is skipped and shut-down follows
        // directly.
        UpdateRunner *runner = MainPATCH();
        if (!(runner && runner->НадоПерезапустить()))
            QApplication::exec();
        bool ended = false;
        while (!ended) {
            // A failure inside the shut-down sequence also ends the loop, so it cannot hold the
            // program open.
            if (!guarded([&ended] { ended = starter(); }))
                ended = true;
            if (!ended)
                QApplication::exec();
        }
    }

    // The window goes after the objects built on it: the main object restores window settings as
    // it is deleted, and needs the window and its registered settings for that.
    delete timer;
    delete MainPATCH();
    delete main;
    core::closeAll();
    delete s;
    vars.clear();
    // A start that failed says so to whoever started the program.
    return started ? 0 : 1;
}

} // namespace runtime
