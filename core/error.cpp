/*
 * Records the procedures being run and turns a failure into a question for the installed handler.
 * A Frame adds a level when built and removes it when destroyed, so frames must end in reverse
 * order of their start. raise copies these levels, asks the handler and turns Abort into an
 * AbortError; fail and attempt loop on raise while the answer is Retry. All state is process-wide
 * and unlocked, so calls belong on one thread.
 */
#include "core/error.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>

#include <new>

using namespace Qt::StringLiterals;

namespace core {

namespace {

struct FrameEntry {
    QString procedure;
    QString file;
    int line;
    qint64 started = -1; // nanoseconds on the frame clock, while observed
};

FrameObserver g_frameObserver = nullptr;

QElapsedTimer &frameClock()
{
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t;
}

std::vector<FrameEntry> &frames()
{
    static std::vector<FrameEntry> f;
    return f;
}

ErrorChoice builtinHandler(const ErrorInfo &info)
{
    qWarning().noquote() << u"Error %1 - %2"_s.arg(info.number).arg(info.message);
    return ErrorChoice::Ignore;
}

ErrorHandler &handlerSlot()
{
    static ErrorHandler h = builtinHandler;
    return h;
}

int g_modalDepth = 0;
bool g_abortPending = false;

QString fileOf(const SourceLocation &where)
{
    return QFileInfo(QString::fromUtf8(where.file_name())).fileName();
}

} // namespace

ErrorHandler setErrorHandler(ErrorHandler handler)
{
    ErrorHandler old = handlerSlot();
    // An empty handler is replaced here, so raise can call the slot without a test.
    handlerSlot() = handler ? std::move(handler) : ErrorHandler(builtinHandler);
    return old;
}

const ErrorHandler &errorHandler() { return handlerSlot(); }

std::vector<StackLevel> callStack()
{
    std::vector<StackLevel> out;
    const auto &f = frames();
    for (auto it = f.rbegin(); it != f.rend(); ++it)
        out.push_back(StackLevel {it->procedure, it->file, it->line, {}});
    return out;
}

ErrorChoice raise(const QString &message, int number, SourceLocation where)
{
    ErrorInfo info;
    info.number = number;
    info.message = message;
    info.stack = callStack();
    const QString file = fileOf(where);
    if (!info.stack.empty() && info.stack.front().file == file) {
        // The raise happened in the innermost recorded procedure.
        const int entry = info.stack.front().line;
        info.procedureLine = int(where.line()) - entry + 1;
        info.stack.front().line = int(where.line());
    } else {
        info.stack.insert(info.stack.begin(),
            StackLevel {QString::fromUtf8(where.function_name()), file, int(where.line()), {}});
        info.procedureLine = int(where.line());
    }
    // Copy: the handler may install another one while it runs.
    const ErrorHandler handler = handlerSlot();
    const ErrorChoice choice = handler(info);
    if (choice == ErrorChoice::Abort)
        throw AbortError();
    return choice;
}

void fail(const QString &message, SourceLocation where)
{
    while (raise(message, 1098, where) == ErrorChoice::Retry) { }
}

bool attempt(const std::function<bool()> &step, const QString &message, SourceLocation where)
{
    for (;;) {
        if (step())
            return true;
        if (raise(message, 1098, where) != ErrorChoice::Retry)
            return false;
    }
}

Frame::Frame(QString procedure, SourceLocation where)
{
    // Without an observer the start is -1, and the destructor then reports nothing even if an
    // observer was set in between.
    frames().push_back(FrameEntry {std::move(procedure), fileOf(where), int(where.line()),
        g_frameObserver ? frameClock().nsecsElapsed() : -1});
}

Frame::~Frame()
{
    const FrameEntry &entry = frames().back();
    if (!g_frameObserver || entry.started < 0) {
        frames().pop_back();
        return;
    }
    // Copied before the pop, which destroys the entry behind the reference.
    const StackLevel level {entry.procedure, entry.file, entry.line, {}};
    const double seconds = double(frameClock().nsecsElapsed() - entry.started) / 1e9;
    // Popped first, so the observer sees a stack without the level that has ended.
    frames().pop_back();
    g_frameObserver(level, seconds);
}

void setFrameObserver(FrameObserver observer) { g_frameObserver = observer; }

ModalScope::ModalScope() { ++g_modalDepth; }

ModalScope::~ModalScope() { --g_modalDepth; }

int ModalScope::depth() { return g_modalDepth; }

void setAbortPending(bool pending) { g_abortPending = pending; }

bool isAbortPending() { return g_abortPending; }

QString exceptionMessage(const std::exception_ptr &ex)
{
    try {
        // std::bad_alloc derives from std::exception, so it has to be caught first.
        std::rethrow_exception(ex);
    } catch (const std::bad_alloc &) {
        return u"Недостаточно памяти"_s;
    } catch (const std::exception &e) {
        return u"Внутренняя ошибка программы: "_s + QString::fromUtf8(e.what());
    } catch (...) {
        return u"Неизвестная ошибка"_s;
    }
}

void rethrowPendingAbort()
{
    if (g_abortPending) {
        // Cleared before the throw, so one mark gives one AbortError.
        g_abortPending = false;
        throw AbortError(true);
    }
}

} // namespace core
