#include "runtime/guard.h"

#include "core/error.h"

#include <QDebug>
#include <QDialog>
#include <QWidget>

#include <exception>

namespace runtime {

namespace {

void onAbort()
{
    // Inside a nested modal loop: close that window so its loop ends, and
    // let the caller of the loop unwind too.
    if (core::ModalScope::depth() > 0) {
        core::setAbortPending(true);
        if (QWidget *w = QApplication::activeModalWidget())
            w->close();
    } else {
        core::setAbortPending(false);
    }
}

enum class Outcome { Done, Retry, Skipped };

// Offers an error to the handler: Retry runs the failed step again. Nothing
// leaves here: a handler that fails itself skips the step, with a word to the
// debug output, rather than ending the program.
Outcome offer(const QString &message)
{
    core::ErrorInfo info;
    info.message = message;
    core::ErrorChoice choice = core::ErrorChoice::Ignore;
    try {
        info.stack = core::callStack();
        choice = core::errorHandler()(info);
    } catch (const core::AbortError &) {
        choice = core::ErrorChoice::Abort;
    } catch (...) {
        qCritical().noquote() << message;
    }
    if (choice == core::ErrorChoice::Retry)
        return Outcome::Retry;
    if (choice == core::ErrorChoice::Abort)
        onAbort();
    return Outcome::Skipped;
}

Outcome handleException(const std::exception_ptr &ex)
{
    try {
        std::rethrow_exception(ex);
    } catch (const core::AbortError &) {
        onAbort();
        return Outcome::Skipped;
    } catch (...) {
        return offer(core::exceptionMessage(std::current_exception()));
    }
    return Outcome::Done;
}

} // namespace

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    for (;;) {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            if (handleException(std::current_exception()) != Outcome::Retry)
                return false;
        }
    }
}

bool guarded(const std::function<void()> &fn)
{
    for (;;) {
        try {
            fn();
            return true;
        } catch (...) {
            if (handleException(std::current_exception()) != Outcome::Retry)
                return false;
        }
    }
}

int execModal(QDialog *dialog)
{
    int result = 0;
    {
        core::ModalScope scope;
        result = dialog->exec();
    }
    core::rethrowPendingAbort();
    return result;
}

} // namespace runtime
