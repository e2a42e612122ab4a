/*
 * Stands in for the operating system under test: overrides answer from public fields the test has
 * set or append the request to a public list, while probing and the private folder fall back on
 * LinuxOs. A print job goes from printFile into jobs, where activeJobs finds it and cancelJob
 * erases it. FakeOsScope installs the double through setOs and puts the former Os back when it is
 * destroyed.
 */
#include "platform/fakeos.h"

#include <QFile>
#include <QFileInfo>

namespace platform {

bool FakeOs::probe(const QString &path, Access access) const
{
    if (refused.value(path).contains(int(access)))
        return false;
    return LinuxOs::probe(path, access);
}

QString FakeOs::privateTempDir() { return tempDir.isEmpty() ? LinuxOs::privateTempDir() : tempDir; }

bool FakeOs::tone(int hz, int ms)
{
    sounds.push_back({hz, ms});
    return true;
}

void FakeOs::pause(int ms) { sounds.push_back({0, ms}); }

void FakeOs::simpleBeep() { sounds.push_back({-1, 0}); }

bool FakeOs::setLocalTime(const QDateTime &t)
{
    if (!clockSettable)
        return false;
    clockSets.push_back(t);
    return true;
}

QString FakeOs::currentPrinter() const
{
    return chosenPrinter.isEmpty() ? defaultName : chosenPrinter;
}

bool FakeOs::setCurrentPrinter(const QString &name)
{
    for (const QString &p : printerList) {
        if (p.compare(name.trimmed(), Qt::CaseInsensitive) == 0) {
            // Keeps the list's own spelling, since printFile compares names exactly: " laser "
            // selects "Laser".
            chosenPrinter = p;
            return true;
        }
    }
    return false;
}

int FakeOs::printFile(const QString &printer, const QString &path, const QString &title)
{
    QFile f(path);
    // A refused job returns 0 and leaves no record; real job numbers start at 1, so 0 cannot be
    // mistaken for one.
    if (printFails || !printerList.contains(printer) || !f.open(QIODevice::ReadOnly))
        return 0;
    printed.push_back({printer, path, title, f.readAll()});
    const int id = m_nextJob++;
    jobs.push_back({id, printer, title, user, 3});
    return id;
}

std::vector<PrintJob> FakeOs::activeJobs(const QString &printer) const
{
    std::vector<PrintJob> out;
    for (const PrintJob &j : jobs) {
        if (printer.isEmpty() || j.printer == printer)
            out.push_back(j);
    }
    return out;
}

bool FakeOs::cancelJob(const QString &printer, int id)
{
    for (auto it = jobs.begin(); it != jobs.end(); ++it) {
        if (it->id == id && it->printer == printer) {
            jobs.erase(it);
            return true;
        }
    }
    return false;
}

FakeOsScope::FakeOsScope()
    : m_fake(new FakeOs)
{
    m_previous = setOs(std::unique_ptr<Os>(m_fake));
}

FakeOsScope::~FakeOsScope() { setOs(std::move(m_previous)); }

} // namespace platform
