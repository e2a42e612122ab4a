/*
 * Ends the program, or calls an idle procedure, from a periodic tick. A tick first compares the
 * control file with the change time remembered from its first sighting, and the idle procedure may
 * run only when that gives no exit message. An application-wide event filter supplies the last key
 * code, from which the idle seconds are counted. An exit message stops the timer, closes waiting
 * modal windows, ends the event loop and is then shown through a replaceable function.
 */
#include "runtime/maintimer.h"

#include "core/clock.h"
#include "core/error.h"
#include "core/notice.h"
#include "core/vars.h"
#include "engine/expr/expr.h"
#include "runtime/guard.h"
#include "runtime/main_cls.h"
#include "runtime/objstore.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace runtime {

const QString MainTimer::kExitRestart =
    u"Программа завершается по команде администратора\rПЕРЕЗАПУСТИТЕ ПРОГРАММУ ПОСЛЕ ВЫХОДА"_s;
const QString MainTimer::kExitIndefinitely =
    u"Программа завершается по команде администратора\rНА НЕОПРЕДЕЛЕННОЕ ВРЕМЯ"_s;

namespace {

// The code of the last key pressed in the program (0 before the first).
class KeyWatch : public QObject
{
public:
    // The filter is installed on the first call, so qApp must exist by then; callers test it
    // first.
    static KeyWatch &instance()
    {
        static KeyWatch *w = [] {
            auto *k = new KeyWatch;
            qApp->installEventFilter(k);
            return k;
        }();
        return *w;
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            last = static_cast<QKeyEvent *>(event)->key();
        // False passes the event on to its receiver, so the watch only listens.
        return false;
    }
    int last = 0;
};

MainTimer::ExitNotice &exitNoticeSlot()
{
    static MainTimer::ExitNotice n = [](const QString &text) {
        core::showNotice(QString());
        core::showNotice(text);
    };
    return n;
}

double secondsOfDay() { return core::now().time().msecsSinceStartOfDay() / 1000.0; }

// Ends every modal input that is waiting, innermost first.
void endModalInput()
{
    // The limit of 100 rounds keeps a window that reopens itself from holding the tick forever.
    for (int guard = 0; guard < 100; ++guard) {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            break;
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
        // A window may ignore the close request. Hiding it takes it off the modal stack, so the
        // next round reaches the one beneath.
        if (QApplication::activeModalWidget() == modal)
            modal->hide();
    }
}

void callIdleProcedure(const QString &program, double seconds)
{
    // The last point divides the text: "a.b.run" gives the object "a.b" and the method "run".
    const qsizetype point = program.lastIndexOf(u'.');
    if (point < 0) {
        const engine::expr::Function *f = engine::expr::functions().find(program.trimmed());
        if (!f) {
            core::fail(u"Не найдена процедура "_s + program.trimmed());
            return;
        }
        f->call(core::Args {seconds});
        return;
    }
    const QString objectName = program.left(point).trimmed();
    const QByteArray method = program.mid(point + 1).trimmed().toUtf8();
    core::Value object = core::vars().get(objectName);
    // A public variable holding an object wins. The store is asked only when the main object
    // exists, because oEXIST fails without it.
    if (!object.toQObject() && mainObj())
        object = oEXIST({objectName});
    QObject *target = object.toQObject();
    if (!target) {
        core::fail(u"Не найден объект "_s + objectName);
        return;
    }
    // The form taking the seconds is tried first, then the one without parameters. The direct call
    // keeps the method inside the tick and under its lock.
    if (!QMetaObject::invokeMethod(
            target, method.constData(), Qt::DirectConnection, Q_ARG(double, seconds))
        && !QMetaObject::invokeMethod(target, method.constData(), Qt::DirectConnection))
        core::fail(u"Не найден метод "_s + program.trimmed());
}

} // namespace

MainTimer::MainTimer(QObject *parent)
    : QTimer(parent)
{
    setObjectName(u"MainTimer"_s);
    connect(this, &QTimer::timeout, this, [this] { Timer(); });
}

MainTimer::~MainTimer() = default;

MainTimer::ExitNotice MainTimer::setExitNotice(ExitNotice notice)
{
    ExitNotice old = exitNoticeSlot();
    // An empty function brings back the default notice, so the slot can be called without a test.
    exitNoticeSlot() = notice ? std::move(notice) : ExitNotice([](const QString &text) {
        core::showNotice(QString());
        core::showNotice(text);
    });
    return old;
}

void MainTimer::setControlFile(const QString &name)
{
    m_controlFile = name;
    m_controlFileFullPath.clear();
    if (name.trimmed().isEmpty())
        return;
    const QString full = QFileInfo(name.trimmed()).absoluteFilePath();
    if (full.compare(name.trimmed(), Qt::CaseInsensitive) != 0)
        m_controlFileFullPath = full;
}

void MainTimer::setControlProgram(const QString &program)
{
    m_controlProgram = program;
    // Started here rather than at the first tick, so that keys pressed in between are counted.
    if (!program.trimmed().isEmpty() && qApp)
        KeyWatch::instance();
}

QString MainTimer::checkControlFile()
{
    const QString path =
        m_controlFileFullPath.isEmpty() ? m_controlFile.trimmed() : m_controlFileFullPath;
    const QFileInfo file(path);
    if (!file.exists())
        return kExitIndefinitely;
    // Found under the full path but no longer under its name: the program's
    // current folder has changed. Said once, not at every tick.
    if (!m_controlFileFullPath.isEmpty() && !QFileInfo::exists(m_controlFile.trimmed())) {
        if (++m_controlFileLost == 1)
            core::showNotice(
                (u"Сменился умолчательный каталог программы !!!\r"_s + file.absolutePath())
                    .left(250));
    } else {
        m_controlFileLost = 0;
    }
    const QDateTime changed = file.lastModified();
    // The first sighting only records the time; changes are measured from it.
    if (!m_controlFileSign.isValid()) {
        m_controlFileSign = changed;
        return {};
    }
    // Any difference counts, so a file replaced by an older copy also ends the program.
    return changed != m_controlFileSign ? kExitRestart : QString();
}

void MainTimer::noteKey()
{
    const int key = qApp ? KeyWatch::instance().last : 0;
    // Repeating the same key does not restart the count. While no key has been seen the code stays
    // 0 and each call moves the start, so idle time remains near zero.
    if (m_lastKeyPress == 0 || m_lastKeyPress != key) {
        m_lastKeyPress = key;
        m_lastSeconds = secondsOfDay();
    }
}

void MainTimer::runIdleProcedure()
{
    // Set before the call, because a procedure that runs its own event loop would otherwise be
    // entered again by the next tick.
    m_controlProgLock = true;
    const double now = secondsOfDay();
    // With the last key at 86390 and the time now 10, the difference would be -86380; counting
    // starts over from 10 and gives 0.
    if (!m_lastSeconds || *m_lastSeconds > now)
        m_lastSeconds = now; // midnight has passed
    const double idle = now - *m_lastSeconds;
    // A copy, since the procedure may set another control program while it runs.
    const QString program = m_controlProgram;
    // After Abort the lock stays set: the procedure is not called again.
    if (guarded([&] { callIdleProcedure(program, idle); }))
        m_controlProgLock = false;
}

bool MainTimer::Timer()
{
    QString exitMessage;
    if (!m_controlFile.trimmed().isEmpty())
        exitMessage = checkControlFile();
    if (!m_controlProgram.trimmed().isEmpty()) {
        noteKey();
        if (exitMessage.isEmpty() && !m_controlProgLock)
            runIdleProcedure();
    }
    if (exitMessage.isEmpty())
        return false;
    // Stopped first, so that events handled while windows close cannot start another tick. The
    // exit call only asks the loop to end, so the notice after it is still reached.
    stop();
    endModalInput();
    QCoreApplication::exit(0);
    exitNoticeSlot()(exitMessage.left(250));
    return true;
}

} // namespace runtime
