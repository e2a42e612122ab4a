/*
 * Carries an error out of a call from SQLite through one static slot. A guard replaces the error
 * handler while it lives and keeps the first error; publish() copies it to the slot, which
 * takeCalloutError() reads and empties.
 */
#include "engine/callout.h"

using namespace Qt::StringLiterals;

namespace engine::sql {

namespace {

CalloutError &pending()
{
    static CalloutError e;
    return e;
}

} // namespace

CalloutGuard::CalloutGuard()
{
    m_previous = core::setErrorHandler([this](const core::ErrorInfo &info) {
        record(info.message);
        return core::ErrorChoice::Ignore;
    });
}

CalloutGuard::~CalloutGuard() { core::setErrorHandler(std::move(m_previous)); }

void CalloutGuard::record(const QString &message)
{
    if (m_error.failed)
        return;
    m_error.failed = true;
    m_error.message = message.isEmpty() ? u"Ошибка при выполнении команды"_s : message;
}

void CalloutGuard::recordAbort()
{
    record(u"Прервано пользователем"_s);
    m_error.aborted = true;
}

void CalloutGuard::publish()
{
    CalloutError &p = pending();
    // The first published error keeps its message; a later one can only add its abort flag.
    if (!p.failed)
        p = m_error;
    else
        p.aborted = p.aborted || m_error.aborted;
}

CalloutError takeCalloutError()
{
    CalloutError e = std::move(pending());
    pending() = CalloutError();
    return e;
}

void clearCalloutError()
{
    if (pending().failed)
        pending() = CalloutError();
}

} // namespace engine::sql
