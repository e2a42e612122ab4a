#pragma once

#include "core/error.h"

#include <QString>

namespace office {

// While a report is built, the errors that expressions and routines raise
// are collected instead of being asked about: the first message is kept and
// every raise is answered Ignore, so the raising routine returns its neutral
// result and the builder, which checks failed() after each step, stops and
// shows the message in the report's failure box. The previous handler comes
// back on destruction.
class ReportErrorCatcher
{
public:
    ReportErrorCatcher();
    ~ReportErrorCatcher();
    ReportErrorCatcher(const ReportErrorCatcher &) = delete;
    ReportErrorCatcher &operator=(const ReportErrorCatcher &) = delete;

    bool failed() const { return !m_message.isEmpty(); }
    const QString &message() const { return m_message; }

private:
    QString m_message;
    core::ErrorHandler m_previous;
};

} // namespace office
