#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <version>
#if defined(__cpp_lib_source_location)
#include <source_location>
#endif
#include <vector>

namespace core {

// Where a call was written. The standard type where the library has it;
// clang 14 over libstdc++ 12 (the fuzz build) lacks it and gets the same
// members from the compiler's builtins.
#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
class SourceLocation
{
public:
    static constexpr SourceLocation current(const char *file = __builtin_FILE(),
        const char *function = __builtin_FUNCTION(), unsigned line = __builtin_LINE()) noexcept
    {
        SourceLocation l;
        l.m_file = file;
        l.m_function = function;
        l.m_line = line;
        return l;
    }
    constexpr const char *file_name() const noexcept { return m_file; }
    constexpr const char *function_name() const noexcept { return m_function; }
    constexpr unsigned line() const noexcept { return m_line; }
    constexpr unsigned column() const noexcept { return 0; }

private:
    const char *m_file = "";
    const char *m_function = "";
    unsigned m_line = 0;
};
#endif

// The user's answer in the error box.
enum class ErrorChoice { Abort, Retry, Ignore };

// Thrown when the user chooses Abort: unwinds to the event loop.
class AbortError : public std::exception
{
public:
    // windowReleased: the window on top was already released by an inner guard.
    explicit AbortError(bool windowReleased = false)
        : m_windowReleased(windowReleased)
    {
    }
    const char *what() const noexcept override { return "aborted"; }
    bool windowReleased() const { return m_windowReleased; }

private:
    bool m_windowReleased;
};

// One level of the call stack, pushed by a Frame.
struct StackLevel {
    QString procedure;
    QString file; // source file, without folder
    int line = 0; // line of entry, or of the raise for the raising level
    QString source; // source text; empty where a compiled program has none
};

// What the error handler is given.
struct ErrorInfo {
    int number = 1098; // user-raised error
    QString message;
    std::vector<StackLevel> stack; // the raising level first, outwards
    int procedureLine = 0; // line counted from the start of the raising procedure
};

using ErrorHandler = std::function<ErrorChoice(const ErrorInfo &)>;

// The installed handler; returns the previous one. An empty handler restores
// the built-in one, which writes to the debug output and answers Ignore.
ErrorHandler setErrorHandler(ErrorHandler handler);
const ErrorHandler &errorHandler();

// Raise an error. Returns Retry or Ignore; Abort throws AbortError.
ErrorChoice raise(
    const QString &message, int number = 1098, SourceLocation where = SourceLocation::current());

// A wrong call: raise until the user stops retrying. Returns after Ignore, so
// the caller goes on and returns its neutral result; Abort throws.
void fail(const QString &message, SourceLocation where = SourceLocation::current());

// Run a step that may fail; on failure raise with message, and repeat the step
// while the user chooses Retry. Returns whether the step succeeded.
bool attempt(const std::function<bool()> &step, const QString &message,
    SourceLocation where = SourceLocation::current());

// RAII: one level of the call stack for the error log.
class Frame
{
public:
    explicit Frame(QString procedure, SourceLocation where = SourceLocation::current());
    ~Frame();
    Frame(const Frame &) = delete;
    Frame &operator=(const Frame &) = delete;
};

// The current call stack, innermost first.
std::vector<StackLevel> callStack();

// Told of every stack level as it is left, with the seconds spent in it (the
// coverage log); null for none.
using FrameObserver = void (*)(const StackLevel &level, double seconds);
void setFrameObserver(FrameObserver observer);

// Nested modal loops: an Abort seen inside one is re-thrown after it returns.
class ModalScope
{
public:
    ModalScope();
    ~ModalScope();
    ModalScope(const ModalScope &) = delete;
    ModalScope &operator=(const ModalScope &) = delete;
    static int depth();
};

// What the user is told of an exception that is not an error raised by the
// program: "Недостаточно памяти", "Внутренняя ошибка программы: <what>" or
// "Неизвестная ошибка".
QString exceptionMessage(const std::exception_ptr &ex);

// Marks an Abort that a guard inside a nested loop has caught.
void setAbortPending(bool pending);
bool isAbortPending();
// Throws AbortError when an Abort is pending and clears the mark.
void rethrowPendingAbort();

} // namespace core

// One stack level named after the function.
#define FW_FRAME(name) ::core::Frame fwFrame_(QStringLiteral(name))
