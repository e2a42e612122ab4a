/*
 * Keeps the latest notice text for lastNotice() and passes each new one to the single installed
 * sink, if there is one.
 */
#include "core/notice.h"

namespace core {

namespace {
NoticeSink g_noticeSink;
QString g_lastNotice;
} // namespace

NoticeSink setNoticeSink(NoticeSink sink)
{
    NoticeSink old = std::move(g_noticeSink);
    g_noticeSink = std::move(sink);
    return old;
}

void showNotice(const QString &text)
{
    g_lastNotice = text;
    if (g_noticeSink)
        g_noticeSink(text);
}

QString lastNotice() { return g_lastNotice; }

} // namespace core
