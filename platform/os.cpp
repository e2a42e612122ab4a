/*
 * Keeps the process-wide slots for the operating-system services, the log sink and the sound hook.
 * A setter moves the old value out and returns it, so a caller can put it back later. The slots
 * take no lock, so replacing one must not overlap its use on another thread.
 */
#include "platform/os.h"
#include "platform/linuxos.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

std::unique_ptr<Os> &installed()
{
    static std::unique_ptr<Os> p;
    return p;
}

LogSink &logSlot()
{
    static LogSink s;
    return s;
}

SignalHook &signalSlot()
{
    static SignalHook h;
    return h;
}

} // namespace

QString FileEntry::attributes() const
{
    QString a;
    if (readOnly)
        a += u'R';
    if (hidden)
        a += u'H';
    if (system)
        a += u'S';
    // A read-only hidden folder gives "RHD", an ordinary file "A", a writable device "S" without
    // "A".
    if (isDir)
        a += u'D';
    else if (!system)
        a += u'A';
    return a;
}

Os &os()
{
    if (installed())
        return *installed();
    // Built at the first call that finds no replacement, and kept while one is installed, so its
    // chosen printer and temporary folder survive the exchange.
    static LinuxOs native;
    return native;
}

std::unique_ptr<Os> setOs(std::unique_ptr<Os> other)
{
    std::unique_ptr<Os> old = std::move(installed());
    installed() = std::move(other);
    return old;
}

LogSink setLogSink(LogSink sink)
{
    LogSink old = std::move(logSlot());
    logSlot() = std::move(sink);
    return old;
}

void logNote(const QString &text)
{
    if (logSlot())
        logSlot()(text);
    else
        qWarning().noquote() << text;
}

SignalHook setSignalHook(SignalHook hook)
{
    SignalHook old = std::move(signalSlot());
    signalSlot() = std::move(hook);
    return old;
}

void soundSignal(double kind)
{
    if (signalSlot())
        signalSlot()(kind);
}

} // namespace platform
