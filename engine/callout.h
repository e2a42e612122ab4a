#pragma once

// Private to the engine: calls from SQLite into the engine (the functions of
// the language, the collation, the authorizer) run inside a C frame, which
// no exception and no error box may cross. An error raised inside one is
// recorded, the call fails its statement, and the engine raises the error
// once after the step, where Abort, Retry and Ignore work as everywhere.

#include "core/error.h"

#include <QString>

namespace engine::sql {

// An error recorded inside a call from SQLite.
struct CalloutError {
    bool failed = false;
    bool aborted = false; // the user had chosen Abort further in
    QString message;
};

// RAII for the body of one call from SQLite: meanwhile the error handler
// records the first error raised (answering Ignore, so the routine returns
// its neutral result) instead of asking the user.
class CalloutGuard
{
public:
    CalloutGuard();
    ~CalloutGuard();
    CalloutGuard(const CalloutGuard &) = delete;
    CalloutGuard &operator=(const CalloutGuard &) = delete;

    void record(const QString &message);
    void recordAbort();
    bool failed() const { return m_error.failed; }
    const QString &message() const { return m_error.message; }
    // Hands the error to the step that runs the statement (see takeCalloutError).
    void publish();

private:
    CalloutError m_error;
    core::ErrorHandler m_previous;
};

// The error a call from SQLite recorded during the last step, taken once.
CalloutError takeCalloutError();
void clearCalloutError();

} // namespace engine::sql
