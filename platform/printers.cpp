// Printers of LinuxOs through CUPS.
#include "platform/linuxos.h"

#include <QFileInfo>

#include <cups/cups.h>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

QString destName(const cups_dest_t &d)
{
    QString name = QString::fromUtf8(d.name);
    if (d.instance)
        name += u'/' + QString::fromUtf8(d.instance);
    return name;
}

} // namespace

QStringList LinuxOs::printers() const
{
    cups_dest_t *dests = nullptr;
    const int n = cupsGetDests(&dests);
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << destName(dests[i]);
    cupsFreeDests(n, dests);
    return out;
}

QString LinuxOs::defaultPrinter() const
{
    cups_dest_t *dests = nullptr;
    const int n = cupsGetDests(&dests);
    QString out;
    for (int i = 0; i < n; ++i) {
        if (dests[i].is_default)
            out = destName(dests[i]);
    }
    cupsFreeDests(n, dests);
    return out;
}

QString LinuxOs::currentPrinter() const
{
    return m_currentPrinter.isEmpty() ? defaultPrinter() : m_currentPrinter;
}

bool LinuxOs::setCurrentPrinter(const QString &name)
{
    for (const QString &p : printers()) {
        if (p.compare(name.trimmed(), Qt::CaseInsensitive) == 0) {
            m_currentPrinter = p;
            return true;
        }
    }
    return false;
}

int LinuxOs::printFile(const QString &printer, const QString &path, const QString &title)
{
    if (printer.isEmpty() || !QFileInfo(path).isFile()) {
        m_lastError = u"Нет файла или принтера"_s;
        return 0;
    }
    const int id = cupsPrintFile(printer.toUtf8().constData(), QFile::encodeName(path).constData(),
        title.toUtf8().constData(), 0, nullptr);
    if (id == 0)
        m_lastError = QString::fromUtf8(cupsLastErrorString());
    return id;
}

std::vector<PrintJob> LinuxOs::activeJobs(const QString &printer) const
{
    cups_job_t *jobs = nullptr;
    const QByteArray name = printer.toUtf8();
    const int n = cupsGetJobs(
        &jobs, printer.isEmpty() ? nullptr : name.constData(), 0, CUPS_WHICHJOBS_ACTIVE);
    std::vector<PrintJob> out;
    for (int i = 0; i < n; ++i) {
        out.push_back(PrintJob {jobs[i].id, QString::fromUtf8(jobs[i].dest),
            QString::fromUtf8(jobs[i].title), QString::fromUtf8(jobs[i].user), int(jobs[i].state)});
    }
    cupsFreeJobs(n, jobs);
    return out;
}

bool LinuxOs::cancelJob(const QString &printer, int id)
{
    if (cupsCancelJob(printer.toUtf8().constData(), id))
        return true;
    m_lastError = QString::fromUtf8(cupsLastErrorString());
    return false;
}

} // namespace platform
