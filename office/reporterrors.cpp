/*
 * Installs a handler that keeps the first error message; an empty one gets a substitute text,
 * since failed() tests only for emptiness.
 */
#include "office/reporterrors.h"

using namespace Qt::StringLiterals;

namespace office {

ReportErrorCatcher::ReportErrorCatcher()
{
    m_previous = core::setErrorHandler([this](const core::ErrorInfo &info) {
        if (m_message.isEmpty())
            m_message = info.message.isEmpty() ? u"Неизвестная ошибка"_s : info.message;
        return core::ErrorChoice::Ignore;
    });
}

ReportErrorCatcher::~ReportErrorCatcher() { core::setErrorHandler(std::move(m_previous)); }

} // namespace office
