/*
 * Builds the main window, makes it reachable through screen(), and exposes its caption and
 * centring as named settings. The constructor registers callbacks that hold this window's pointer,
 * and the destructor withdraws them after the main object has gone. Closing is handed to the
 * shutdown action from the settings code when one is set, otherwise to the toolkit.
 */
#include "runtime/screen.h"

#include "runtime/settings.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

using namespace Qt::StringLiterals;

namespace runtime {

namespace {
Screen *g_screen = nullptr;
}

Desktop::Desktop(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"desktop"_s);
}

void Desktop::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    emit resized();
}

Screen *screen() { return g_screen; }

Screen::Screen(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(u"_SCREEN"_s);
    g_screen = this;
    auto &r = SettingRegistry::instance();
    r.add(u"_SCREEN.Caption"_s,
        Setting {[this] { return core::Value(windowTitle()); },
            [this](const core::Value &v, const QString &) { setWindowTitle(v.toString()); }, {}});
    r.add(u"_SCREEN.AutoCenter"_s,
        Setting {[this] { return core::Value(m_autoCenter); },
            [this](const core::Value &v, const QString &) { setAutoCenter(v.toBool()); }, {}});
}

Screen::~Screen()
{
    // The main object restores settings of this window: it goes first.
    const QObjectList kids = children();
    // Walks a copy of the child list, because deleting a child changes the window's own list.
    for (QObject *c : kids) {
        if (c->objectName() == u"MainObj"_s)
            delete c;
    }
    // The registry outlives the window, and its callbacks would otherwise keep a dangling pointer.
    auto &r = SettingRegistry::instance();
    r.remove(u"_SCREEN.Caption"_s);
    r.remove(u"_SCREEN.AutoCenter"_s);
    if (g_screen == this)
        g_screen = nullptr;
}

void Screen::setAutoCenter(bool on)
{
    m_autoCenter = on;
    // A hidden window is left alone here; showEvent centres it when it appears.
    if (on && isVisible())
        centre();
}

void Screen::centre()
{
    if (QScreen *s = QGuiApplication::primaryScreen()) {
        // The frame rectangle includes title bar and borders, matching the position that move()
        // expects.
        QRect r = frameGeometry();
        r.moveCenter(s->availableGeometry().center());
        move(r.topLeft());
    }
}

Desktop *Screen::desktop()
{
    if (auto *d = qobject_cast<Desktop *>(centralWidget()))
        return d;
    auto *d = new Desktop(this);
    setCentralWidget(d);
    return d;
}

void Screen::closeEvent(QCloseEvent *event)
{
    // The window stays; closing it ends the event loop when the main object
    // asked for that.
    if (const auto &action = shutdownAction()) {
        event->ignore();
        action();
        return;
    }
    QMainWindow::closeEvent(event);
}

void Screen::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_autoCenter)
        centre();
}

} // namespace runtime
