#include "services/notice.h"

#include "core/notice.h"
#include "services/beeper.h"
#include "services/screenpos.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace services {

namespace {

BeepWatcher g_beepWatcher;

void soundSignal(double kind) { BEEPER(kind); }

// The notice window, and what ends a notice: a key or a click anywhere.
class NoticeWindow : public QLabel
{
public:
    NoticeWindow()
        : QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    {
        setObjectName(u"TransientNotice"_s);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setWordWrap(true);
        setMargin(8);
        setStyleSheet(u"QLabel#TransientNotice { background: rgb(255,255,225); color: black;"
                      " border: 1px solid rgb(96,96,96); }"_s);
        setMaximumWidth(420);
    }
};

QPointer<NoticeWindow> g_window;
QString g_text;

// Ends a waiting notice, or clears a waiting-less one, on the next key or click.
class NoticeFilter : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        const auto t = event->type();
        if (t == QEvent::KeyPress || t == QEvent::MouseButtonPress) {
            if (loop) {
                loop->quit();
                return true; // the key that ends a wait is taken by it
            }
            if (!g_text.isEmpty())
                clearNotice();
        }
        return false;
    }
    QEventLoop *loop = nullptr;
};

NoticeFilter *filter()
{
    static NoticeFilter *f = [] {
        auto *n = new NoticeFilter;
        qApp->installEventFilter(n);
        return n;
    }();
    return f;
}

} // namespace

void beep(double kind)
{
    if (g_beepWatcher)
        g_beepWatcher(kind);
    soundSignal(kind);
}

BeepWatcher setBeepWatcher(BeepWatcher watcher)
{
    BeepWatcher old = std::move(g_beepWatcher);
    g_beepWatcher = std::move(watcher);
    return old;
}

void notice(const QString &text, NoticeWait wait, double sound)
{
    if (sound != 0)
        beep(sound);
    g_text = text.left(250);
    // Without widgets (a program or test on QCoreApplication) the notice is
    // only remembered; qApp would cast to a QApplication that is not there.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    if (!g_window)
        g_window = new NoticeWindow;
    // The system writes line breaks as CR (and CR LF).
    QString shown = g_text;
    shown.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
    g_window->setText(shown);
    g_window->adjustSize();
    const QRect client = mainClientRect();
    g_window->move(client.right() - g_window->width() - 10, client.top() + 10);
    g_window->show();
    g_window->raise();
    NoticeFilter *f = filter();
    if (wait.mode == NoticeWait::NoWait)
        return;
    QEventLoop loop;
    QTimer timer;
    if (wait.mode == NoticeWait::Seconds) {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(int(wait.seconds * 1000));
    }
    QEventLoop *outer = f->loop;
    f->loop = &loop;
    loop.exec();
    f->loop = outer;
    clearNotice();
}

void clearNotice()
{
    g_text.clear();
    if (g_window)
        g_window->hide();
}

QString currentNotice() { return g_text; }

void installNotice()
{
    // An empty notice clears the one shown.
    core::setNoticeSink([](const QString &text) {
        if (text.isEmpty())
            clearNotice();
        else
            notice(text);
    });
}

} // namespace services
