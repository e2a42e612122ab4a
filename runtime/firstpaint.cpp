#include "runtime/firstpaint.h"

#include "runtime/desktop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <cstdio>

namespace runtime {

namespace {

class FirstPaintProbe : public QObject
{
public:
    explicit FirstPaintProbe(QWidget *window)
        : QObject(QCoreApplication::instance())
        , m_window(window)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || m_seen || !watched->isWidgetType() || !m_window
            || static_cast<QWidget *>(watched)->window() != m_window)
            return false;
        // A paint that leaves out a picture still being read does not count.
        if (picturesReading(m_window))
            return false;
        m_seen = true;
        // Reported once the whole paint pass (and its flush) is over.
        QMetaObject::invokeMethod(
            this,
            [this] {
                const auto now = std::chrono::steady_clock::now().time_since_epoch();
                std::printf("first-paint %lld\n",
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
                std::fflush(stdout);
                QCoreApplication::instance()->removeEventFilter(this);
                QCoreApplication::quit();
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    QPointer<QWidget> m_window;
    bool m_seen = false;
};

} // namespace

void quitAfterFirstPaint(QWidget *window) { new FirstPaintProbe(window); }

} // namespace runtime
