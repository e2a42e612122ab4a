// Printers of LinuxOs through CUPS.
#include "platform/libraryload.h"
#include "platform/linuxos.h"

#include <QFileInfo>
#include <QLibrary>

#include <cups/cups.h>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

// CUPS is loaded at the first use of a printer: linked in, it and the
// libraries it needs were loaded and set up at every start of the program.
struct Cups {
    // decltype takes each pointer type from cups.h, so calls are checked against the real
    // declaration though the program does not link the library.
    decltype(&cupsGetDests) getDests = nullptr;
    decltype(&cupsFreeDests) freeDests = nullptr;
    decltype(&cupsPrintFile) printFile = nullptr;
    decltype(&cupsLastErrorString) lastErrorString = nullptr;
    decltype(&cupsGetJobs) getJobs = nullptr;
    decltype(&cupsFreeJobs) freeJobs = nullptr;
    decltype(&cupsCancelJob) cancelJob = nullptr;
    QString problem; // why the library is not there; empty when it is

    Cups()
    {
        // Version 2 selects libcups.so.2. The destructor of QLibrary does not unload the library,
        // so the pointers stay valid after lib is gone.
        QLibrary lib(u"cups"_s, 2);
        if (!lib.load()) {
            problem = u"Нет библиотеки печати CUPS: "_s + lib.errorString();
            return;
        }
        // Generic because the function pointers differ in type.
        const auto bind = [&lib](auto &fn, const char *name) { return resolveInto(lib, fn, name); };
        // The chain stops at the first missing function and leaves the later pointers null. The
        // problem text then makes ok() false, so callers must ask ok() before using a pointer.
        if (!(bind(getDests, "cupsGetDests") && bind(freeDests, "cupsFreeDests")
                && bind(printFile, "cupsPrintFile") && bind(lastErrorString, "cupsLastErrorString")
                && bind(getJobs, "cupsGetJobs") && bind(freeJobs, "cupsFreeJobs")
                && bind(cancelJob, "cupsCancelJob")))
            problem = u"Библиотека печати CUPS неполна: "_s + lib.errorString();
    }
    bool ok() const { return problem.isEmpty(); }
};

const Cups &cups()
{
    // Constructed once, at the first call, also when threads compete. A failed load is remembered
    // too and not tried again until the program restarts.
    static const Cups c;
    return c;
}

// A printer "Office" with the instance "draft" becomes "Office/draft"; without an instance the
// name stands alone.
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
    const Cups &c = cups();
    if (!c.ok())
        return {};
    cups_dest_t *dests = nullptr;
    const int n = c.getDests(&dests);
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << destName(dests[i]);
    // The array belongs to CUPS and is released as a whole; the names were copied into QStrings
    // before.
    c.freeDests(n, dests);
    return out;
}

QString LinuxOs::defaultPrinter() const
{
    const Cups &c = cups();
    if (!c.ok())
        return {};
    cups_dest_t *dests = nullptr;
    const int n = c.getDests(&dests);
    // Stays empty when no destination is marked as default.
    QString out;
    for (int i = 0; i < n; ++i) {
        if (dests[i].is_default)
            out = destName(dests[i]);
    }
    c.freeDests(n, dests);
    return out;
}

QString LinuxOs::currentPrinter() const
{
    // Without a choice the default is asked for anew at each call, so a change of it in the system
    // takes effect.
    return m_currentPrinter.isEmpty() ? defaultPrinter() : m_currentPrinter;
}

bool LinuxOs::setCurrentPrinter(const QString &name)
{
    for (const QString &p : printers()) {
        // " office " selects "Office": blanks around the name and case are ignored, and the
        // spelling of the list is stored. A name that is not found leaves the earlier choice in
        // place.
        if (p.compare(name.trimmed(), Qt::CaseInsensitive) == 0) {
            m_currentPrinter = p;
            return true;
        }
    }
    return false;
}

int LinuxOs::printFile(const QString &printer, const QString &path, const QString &title)
{
    // Checked first, so a hopeless request does not load CUPS.
    if (printer.isEmpty() || !QFileInfo(path).isFile()) {
        m_lastError = u"Нет файла или принтера"_s;
        return 0;
    }
    const Cups &c = cups();
    if (!c.ok()) {
        m_lastError = c.problem;
        return 0;
    }
    const int id = c.printFile(printer.toUtf8().constData(), QFile::encodeName(path).constData(),
        title.toUtf8().constData(), 0, nullptr);
    // CUPS job ids start above 0, so 0 means failure. The error text is fetched at once, before
    // another CUPS call can replace it.
    if (id == 0)
        m_lastError = QString::fromUtf8(c.lastErrorString());
    return id;
}

std::vector<PrintJob> LinuxOs::activeJobs(const QString &printer) const
{
    const Cups &c = cups();
    if (!c.ok())
        return {};
    cups_job_t *jobs = nullptr;
    const QByteArray name = printer.toUtf8();
    // A null name asks for the jobs of all printers, and the 0 for those of all users. The bytes
    // live in a named variable because the pointer must last through the call. An error gives -1,
    // so the loop is skipped and the list stays empty.
    const int n =
        c.getJobs(&jobs, printer.isEmpty() ? nullptr : name.constData(), 0, CUPS_WHICHJOBS_ACTIVE);
    std::vector<PrintJob> out;
    for (int i = 0; i < n; ++i) {
        out.push_back(PrintJob {jobs[i].id, QString::fromUtf8(jobs[i].dest),
            QString::fromUtf8(jobs[i].title), QString::fromUtf8(jobs[i].user), int(jobs[i].state)});
    }
    c.freeJobs(n, jobs);
    return out;
}

bool LinuxOs::cancelJob(const QString &printer, int id)
{
    const Cups &c = cups();
    if (!c.ok()) {
        m_lastError = c.problem;
        return false;
    }
    // CUPS answers 1 for success and 0 for failure here, unlike the job id of printFile.
    if (c.cancelJob(printer.toUtf8().constData(), id))
        return true;
    m_lastError = QString::fromUtf8(c.lastErrorString());
    return false;
}

} // namespace platform
