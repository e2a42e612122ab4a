/*
 * Calls a handler when the keyboard focus moves out of a watched control, through one connection
 * to the application's focusChanged signal.
 */
#include "services/focusleave.h"

#include <QApplication>
#include <QWidget>

namespace services {

FocusLeave::~FocusLeave() { release(); }

void FocusLeave::release() { QObject::disconnect(m_connection); }

void FocusLeave::watch(QWidget *control, std::function<void()> handler)
{
    release();
    const auto within = [control](const QWidget *w) {
        return w == control || (w && w->parent() == control);
    };
    m_connection = QObject::connect(qApp, &QApplication::focusChanged, control,
        [control, within, handler = std::move(handler)](QWidget *old, QWidget *now) {
            // A null side means the focus came from or went outside the application, so switching
            // programs does not run the handler.
            if (old && now && now->window() == control->window() && within(old) && !within(now))
                handler();
        });
}

} // namespace services
