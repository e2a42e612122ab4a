/*
 * Holds the process-wide state that other code reaches through plain functions: run settings,
 * clock, notices and close-all hooks. The clock follows the system unless a valid fixed time is
 * set.
 */
#include "core/clock.h"
#include "core/notice.h"
#include "core/runsettings.h"

namespace core {

RunSettings &runSettings()
{
    static RunSettings s;
    return s;
}

namespace {
QDateTime g_fixedNow;
NoticeSink g_noticeSink;
QString g_lastNotice;
} // namespace

QDateTime now() { return g_fixedNow.isValid() ? g_fixedNow : QDateTime::currentDateTime(); }

QDate today() { return now().date(); }

void setFixedNow(const QDateTime &t) { g_fixedNow = t; }

NoticeSink setNoticeSink(NoticeSink sink)
{
    // The previous sink is handed back so that a caller can restore it later.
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

#include "core/closeall.h"

#include <map>

namespace core {

namespace {
std::map<int, std::function<void()>> &closeHooks()
{
    static std::map<int, std::function<void()>> h;
    return h;
}
int g_nextHook = 0;
} // namespace

int addCloseAllHook(std::function<void()> hook)
{
    closeHooks().emplace(++g_nextHook, std::move(hook));
    return g_nextHook;
}

void removeCloseAllHook(int id) { closeHooks().erase(id); }

void closeAll()
{
    // A hook may remove itself while it runs.
    auto hooks = closeHooks();
    // The copy runs in id order, which is registration order; a hook removed meanwhile still runs.
    for (auto &[id, hook] : hooks)
        hook();
}

} // namespace core
