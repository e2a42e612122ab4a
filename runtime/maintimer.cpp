#include "runtime/maintimer.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace runtime {

MainTimer::MainTimer(QObject *parent)
    : QTimer(parent)
{
    setObjectName(u"MainTimer"_s);
}

void MainTimer::setControlFile(const QString &name)
{
    m_controlFile = name;
    m_controlFileFullPath.clear();
    if (name.trimmed().isEmpty())
        return;
    const QString full = QFileInfo(name.trimmed()).absoluteFilePath();
    if (full.compare(name.trimmed(), Qt::CaseInsensitive) != 0)
        m_controlFileFullPath = full;
}

} // namespace runtime
