/*
 * Keeps a process-wide queue of key codes so that a long-running loop can look for key presses
 * without handing control back to the user. Collecting handles the pending events under an
 * application-wide filter that diverts key presses into the queue and swallows mouse input, while
 * paint, timer and other events still go through. Taking or clearing keys collects first; putting
 * and counting touch the queue alone.
 */
#include "services/keybuffer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>

#include <deque>

namespace services {

namespace {

std::deque<int> g_keys;

int keyCode(const QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Backspace:
        return 127;
    case Qt::Key_Tab:
        return 9;
    default:
        break;
    }
    // Only the first UTF-16 unit of the text is kept; a key that yields no text gives its Qt key
    // number instead.
    const QString t = e->text();
    return t.isEmpty() ? e->key() : int(t.at(0).unicode());
}

// While pending events are handled: keys go into the buffer, clicks and
// other input are dropped, so running code is never re-entered by the user.
class Collector : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            g_keys.push_back(keyCode(static_cast<QKeyEvent *>(event)));
            return true;
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ShortcutOverride:
            return true;
        default:
            return false;
        }
    }
};

} // namespace

void collectTypeahead()
{
    // An event handled inside processEvents may call back into this function; the flag makes that
    // inner call return at once, so there is never a second filter.
    static bool busy = false;
    if (busy || !QCoreApplication::instance())
        return;
    busy = true;
    Collector collector;
    QCoreApplication::instance()->installEventFilter(&collector);
    QCoreApplication::processEvents();
    QCoreApplication::instance()->removeEventFilter(&collector);
    busy = false;
}

int takeTypeaheadKey()
{
    collectTypeahead();
    if (g_keys.empty())
        return 0;
    const int k = g_keys.front();
    g_keys.pop_front();
    return k;
}

void clearTypeahead()
{
    collectTypeahead();
    g_keys.clear();
}

void putTypeaheadKey(int key) { g_keys.push_back(key); }

int typeaheadCount() { return int(g_keys.size()); }

} // namespace services
