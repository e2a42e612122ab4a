#include "runtime/firstpaint.h"

#include "runtime/desktop.h"

#include <QApplication>
#include <QEvent>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace runtime {

namespace {

// The calls waiting for the first whole paint of one window.
class PaintWait : public QObject
{
public:
    explicit PaintWait(QWidget *window)
        : QObject(window)
        , m_window(window)
    {
        setObjectName(u"runtime_paint_wait"_s);
        QCoreApplication::instance()->installEventFilter(this);
        // A window that is not exposed paints nothing: the calls run anyway.
        QTimer::singleShot(1000, this, &PaintWait::run);
    }

    void add(std::function<void()> fn) { m_calls.push_back(std::move(fn)); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || m_painted || !watched->isWidgetType()
            || static_cast<QWidget *>(watched)->window() != m_window)
            return false;
        // A paint that leaves out a picture still being read does not count.
        if (picturesReading(m_window))
            return false;
        m_painted = true;
        // After the whole paint pass (and its flush).
        QMetaObject::invokeMethod(this, &PaintWait::run, Qt::QueuedConnection);
        return false;
    }

private:
    void run()
    {
        if (m_ran)
            return;
        m_ran = true;
        setObjectName(QString()); // later calls wait for a paint of their own
        QCoreApplication::instance()->removeEventFilter(this);
        const std::vector<std::function<void()>> calls = std::move(m_calls);
        deleteLater();
        for (const auto &fn : calls)
            fn();
    }

    QWidget *m_window;
    std::vector<std::function<void()>> m_calls;
    bool m_painted = false;
    bool m_ran = false;
};

std::int64_t steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void report(const char *what)
{
    std::printf("%s %lld\n", what, static_cast<long long>(steadyNanoseconds()));
    std::fflush(stdout);
}

// Whether a top-level widget is a window that shows and so must paint.
bool showsAsWindow(const QWidget *w)
{
    const Qt::WindowType type = w->windowType();
    return w->isVisible() && !w->isMinimized() && !w->size().isEmpty()
        && (type == Qt::Window || type == Qt::Dialog);
}

// Prints the first paint of the main window, then waits for what start-up
// left for after it and for the first paint of every window shown.
class StartupProbe : public QObject
{
public:
    StartupProbe()
        : QObject(QCoreApplication::instance())
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

    void firstPainted()
    {
        report("first-paint");
        m_first = true;
        // After the calls queued behind this one.
        QMetaObject::invokeMethod(this, &StartupProbe::check, Qt::QueuedConnection);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        QWidget *window = static_cast<QWidget *>(watched)->window();
        if (!m_painted.contains(window)) {
            m_painted.insert(window);
            if (m_first)
                QMetaObject::invokeMethod(this, &StartupProbe::check, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void check()
    {
        if (m_done)
            return;
        const auto windows = QApplication::topLevelWidgets();
        for (QWidget *w : windows) {
            if (showsAsWindow(w) && !m_painted.contains(w))
                return;
        }
        m_done = true;
        report("windows-painted");
        QCoreApplication::instance()->removeEventFilter(this);
        QCoreApplication::quit();
    }

    QSet<QWidget *> m_painted;
    bool m_first = false;
    bool m_done = false;
};

} // namespace

namespace {

// Queues fn behind the first whole paint of the window.
void waitForPaint(QWidget *window, std::function<void()> fn)
{
    auto *wait =
        window->findChild<PaintWait *>(u"runtime_paint_wait"_s, Qt::FindDirectChildrenOnly);
    if (!wait)
        wait = new PaintWait(window);
    wait->add(std::move(fn));
    // A window with nothing left to draw is drawn again.
    window->update();
}

} // namespace

void afterFirstPaint(QWidget *window, std::function<void()> fn)
{
    if (!window || !window->isVisible() || window->isMinimized()) {
        fn();
        return;
    }
    waitForPaint(window, std::move(fn));
}

void quitAfterFirstPaint(QWidget *window)
{
    auto *probe = new StartupProbe;
    // A window not shown yet is timed to its first paint once it shows.
    waitForPaint(window, [probe] { probe->firstPainted(); });
}

} // namespace runtime
