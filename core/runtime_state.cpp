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

QDateTime now()
{
    return g_fixedNow.isValid() ? g_fixedNow : QDateTime::currentDateTime();
}

QDate today()
{
    return now().date();
}

void setFixedNow(const QDateTime &t)
{
    g_fixedNow = t;
}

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

QString lastNotice()
{
    return g_lastNotice;
}

} // namespace core
