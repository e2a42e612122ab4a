/*
 * Counts, reports on and cancels the jobs of a printer, and watches the queue for the job a print
 * command creates. For a watch, TOPRINTER notes the ids already queued, runs the command through
 * DOPRINTMAKROS and polls until an unknown id turns up. A report run by the command can call
 * ToRealPRINTER, which sets flags in the Watch behind g_watch and so ends the watch without
 * polling.
 */
#include "services/printqueue.h"

#include "core/error.h"
#include "core/notice.h"
#include "core/vars.h"
#include "engine/expr/expr.h"
#include "platform/os.h"
#include "services/keybuffer.h"
#include "services/needexit.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace services {

namespace {

// One running watch: the jobs before the print command and the two flags.
struct Watch {
    // A lone 0 stands for an empty list; the first id added replaces it.
    std::vector<int> jobs {0};
    bool hookCalled = false; // fmass_uqlfhsfgsdd
    bool windowSeen = false; // lmass_uqlfhsfgsdd
};

// The innermost running watch, null outside one; it points into the stack frame of watch().
Watch *g_watch = nullptr;

// The printer's name as the system knows it; empty when there is none.
QString openPrinter(const core::Value &given)
{
    platform::Os &os = platform::os();
    QString name = given.isText() ? given.toString().trimmed() : QString();
    if (name.isEmpty())
        name = os.currentPrinter();
    if (name.isEmpty())
        return {};
    for (const QString &p : os.printers()) {
        if (p.compare(name, Qt::CaseInsensitive) == 0)
            return p;
    }
    return {};
}

std::vector<platform::PrintJob> queue(const QString &printer)
{
    std::vector<platform::PrintJob> jobs = platform::os().activeJobs(printer);
    // Sorted so that back() is the highest id and a search from the front meets the lowest first;
    // the functions below rely on this.
    std::sort(jobs.begin(), jobs.end(), [](const auto &a, const auto &b) { return a.id < b.id; });
    return jobs;
}

// The pointer leads into the caller's vector and is good only while that vector lives unchanged.
const platform::PrintJob *jobOf(const std::vector<platform::PrintJob> &jobs, int id)
{
    for (const auto &j : jobs) {
        if (j.id == id)
            return &j;
    }
    return nullptr;
}

bool printWindowShown()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible())
            continue;
        const QString t = w->windowTitle();
        if (t == u"Printing..."_s || t == u"Печать..."_s)
            return true;
    }
    return false;
}

// Waits a moment with the events running (the queue is polled, not told).
void pauseForQueue(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    // User input stays queued during the pause, while timers and repaints go on.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

core::Value watch(const QString &printer, const QString &command, const core::Value &limit)
{
    Watch w;
    // A command may itself start a watch, so the outer one is kept and put back by the destructor,
    // also when an exception leaves the function.
    Watch *outer = g_watch;
    g_watch = &w;
    struct Restore {
        Watch *outer;
        ~Restore() { g_watch = outer; }
    } restore {outer};

    // Taken before the command runs: an id missing from this list later on is a new job.
    for (const auto &j : queue(printer))
        TOPRINTER_накопительOI(j.id, true);
    w.hookCalled = false;
    w.windowSeen = false;
    DOPRINTMAKROS(command);
    // Tested before hookCalled because ToRealPRINTER sets both; the other way round 0.1 would
    // never be returned.
    if (w.windowSeen)
        return 0.1;
    if (w.hookCalled)
        return 0;

    // A limit of 0 or one that is not numeric means 60 seconds, 2.5 gives 2500 ms, and a negative
    // one expires at once.
    const double seconds = limit.isNumeric() && limit.toDouble() != 0 ? limit.toDouble() : 60.0;
    const QDeadlineTimer deadline(seconds < 0 ? 0 : qint64(seconds * 1000));
    int found = 0;
    bool first = true;
    const auto inList = [](int id) { return TOPRINTER_накопительOI(id); };
    // The queue is looked at once even without waiting: a job that the
    // command put there at once is found.
    while (first || !deadline.hasExpired()) {
        if (!first)
            core::showNotice(u"Просмотр очереди печати ..."_s);
        // With 4 and 7 queued before and 7, 9 and 10 now, this gives 9, the lowest new id. It is
        // still 0 when NeedEXIT breaks the wait off.
        found = TOPRINTER_getjobs(printer, inList);
        if (found != 0 || deadline.hasExpired())
            break;
        first = false;
        collectTypeahead();
        if (NeedEXIT(u"Прекратить ожидание печати документа ?"_s))
            break;
        pauseForQueue(200);
    }
    core::showNotice(QString());
    return found;
}

} // namespace

int jobStatusWord(int state)
{
    switch (state) {
    case 3:
        return 8; // spooled, waiting
    case 4:
        return 1;
    case 5:
        return 16;
    case 6:
        // The values are bits: this state gives 3, paused and error together.
        return 1 | 2;
    case 7:
        return 4;
    case 8:
        return 2;
    case 9:
        return 128;
    default:
        return 0;
    }
}

int TOPRINTER_getjobs(const QString &printer) { return int(queue(printer).size()); }

int TOPRINTER_getjobs(const QString &printer, int mode)
{
    const auto jobs = queue(printer);
    if (mode != 0)
        return int(jobs.size());
    return jobs.empty() ? 0 : jobs.back().id;
}

int TOPRINTER_getjobs(const QString &printer, const std::function<bool(int id)> &test)
{
    for (const auto &j : queue(printer)) {
        if (!test(j.id))
            return j.id;
    }
    return 0;
}

bool TOPRINTER_накопительOI(int id, bool add)
{
    // Without a watch there is no list to add to, and with add false the call is a plain lookup.
    if (!g_watch || !add)
        return TOPRINTER_накопительOI(id);
    std::vector<int> &jobs = g_watch->jobs;
    if (jobs.size() == 1 && jobs.front() == 0)
        jobs.clear();
    jobs.push_back(id);
    return true;
}

bool TOPRINTER_накопительOI(int id)
{
    if (!g_watch)
        return false;
    const std::vector<int> &jobs = g_watch->jobs;
    return std::find(jobs.begin(), jobs.end(), id) != jobs.end();
}

bool ToRealPRINTER(const core::Args &args)
{
    if (!g_watch)
        return true;
    // Within a watch the hook only ever raises the flags: a later call without the window does not
    // undo windowSeen.
    g_watch->hookCalled = true;
    if (printWindowShown()) {
        g_watch->windowSeen = true;
        const QString name =
            args.value(0).isText() ? args.value(0).toString().trimmed() : QString();
        if (!name.isEmpty())
            core::vars().set(name, true);
    }
    return true;
}

core::Value DOPRINTMAKROS(const QString &command)
{
    FW_FRAME("DOPRINTMAKROS");
    const QString text = command.trimmed();
    if (text.isEmpty())
        return {};
    const engine::expr::VarsScope vars;
    return engine::expr::evaluate(text, &vars);
}

core::Value TOPRINTER(const core::Args &args)
{
    FW_FRAME("TOPRINTER");
    const QString printer = openPrinter(args.value(0));
    if (printer.isEmpty())
        return 0;
    if (args.size() < 2)
        return TOPRINTER_getjobs(printer);
    const core::Value &second = args[1];
    // A text here is a command and starts a watch; a number is a job id and needs a word in the
    // third argument.
    if (second.isText())
        return watch(printer, second.toString(), args.value(2));
    if (!second.isNumeric()) {
        core::fail(u"Неверный тип параметра 2 "_s + second.typeLetter());
        return 0;
    }
    if (!args.has(2) || !args[2].isText()) {
        core::fail(u"Несоответствие типов: номер задания без текста команды"_s);
        return 0;
    }
    const QString word = args[2].toString().trimmed();
    const bool status = word.startsWith(u"СОСТОЯНИЕ"_s, Qt::CaseInsensitive);
    const bool cancel = word.startsWith(u"УДАЛИТЬ"_s, Qt::CaseInsensitive);
    if (!status && !cancel)
        return 0;
    const auto jobs = queue(printer);
    int id = int(second.toDouble());
    // 0 picks the highest id from the list just read; with an empty queue nothing is cancelled.
    if (id == 0) {
        if (jobs.empty())
            return 0;
        id = jobs.back().id;
    }
    if (status) {
        const platform::PrintJob *j = jobOf(jobs, id);
        return j ? jobStatusWord(j->state) : 0;
    }
    return platform::os().cancelJob(printer, id) ? 1 : 0;
}

void registerPrintQueueFunctions()
{
    auto &f = engine::expr::functions();
    // TOPRINTER is added first, so finding it means an earlier call has been here.
    if (f.find(u"TOPRINTER"_s))
        return;
    const auto add = engine::expr::addRoutine;
    add(u"TOPRINTER"_s, 0, 3, [](const core::Args &a) { return TOPRINTER(a); });
    add(u"ToRealPRINTER"_s, 0, 1,
        [](const core::Args &a) { return core::Value(ToRealPRINTER(a)); });
    add(u"DOPRINTMAKROS"_s, 1, 1,
        [](const core::Args &a) { return DOPRINTMAKROS(a.value(0).toString()); });
}

} // namespace services
