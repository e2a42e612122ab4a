// Start-up as a user waits for it: the whole program started on a program
// folder laid out by shopsetup (pictures and empty database, so the bootstrap
// log-in goes through) until the first paint of its main window, against a
// process that shows a bare main window. The two run in turn, the order of
// each pair swapped every time; the ratio is taken pair by pair. Beside it,
// the time until every window shown at start-up (the windows opened right
// after the main window's first paint too) has been painted once.
//
//   bench_startup [--runs N] [--warmup N] [--folder DIR] [--platform NAME]...
//                 [--program FILE] [--bare FILE] [--verbose]
//
// Without --platform: offscreen, and xcb too when DISPLAY is set (run it
// under xvfb-run for that).
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

struct Run {
    double paintMs = 0; // start to the end of the first paint
    double windowsMs = 0; // start to every window shown painted once
    double exitMs = 0; // start to the process reaped
    double peakMiB = 0;
    double cpuMs = 0; // user and system time of the whole run
};

std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Starts program in folder with the platform; nullopt with a message on failure.
std::optional<Run> runOnce(
    const std::string &program, const std::string &folder, const std::string &platform, bool quiet)
{
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return std::nullopt;
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        const std::string s = *e;
        if (s.rfind("QT_QPA_PLATFORM=", 0) != 0 && s.rfind("SHOPBOOKS_FIRST_PAINT=", 0) != 0)
            env.push_back(s);
    }
    env.push_back("QT_QPA_PLATFORM=" + platform);
    env.push_back("SHOPBOOKS_FIRST_PAINT=1");
    std::vector<char *> envp;
    for (std::string &s : env)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string arg0 = program;
    char *argv[] = {arg0.data(), nullptr};

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
    if (quiet)
        posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&fa, folder.c_str());
    pid_t pid = 0;
    const std::int64_t start = nowNs();
    const int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    if (rc != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", program.c_str(), std::strerror(rc));
        close(out[0]);
        return std::nullopt;
    }
    // Reads what the child prints until it closes its output (or 60 s pass).
    std::string text;
    char buf[4096];
    const std::int64_t deadline = start + 60'000'000'000LL;
    bool timedOut = false;
    for (;;) {
        pollfd p {out[0], POLLIN, 0};
        const int left = int(std::max<std::int64_t>(0, (deadline - nowNs()) / 1'000'000));
        const int ready = poll(&p, 1, left);
        if (ready == 0) {
            timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        if (ready < 0 && errno == EINTR)
            continue;
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buf, std::size_t(n));
    }
    close(out[0]);
    int status = 0;
    rusage usage {};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) { }
    const std::int64_t reaped = nowNs();
    const std::size_t at = text.find("first-paint ");
    if (timedOut || at == std::string::npos || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s (%s) did not report its first paint: %s, exit %d\n%s\n",
            program.c_str(), platform.c_str(), timedOut ? "timed out" : "ended",
            WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.c_str());
        return std::nullopt;
    }
    const std::int64_t painted = std::strtoll(text.c_str() + at + 12, nullptr, 10);
    const std::size_t allAt = text.find("windows-painted ");
    const std::int64_t allPainted =
        allAt == std::string::npos ? painted : std::strtoll(text.c_str() + allAt + 16, nullptr, 10);
    Run r;
    r.paintMs = double(painted - start) / 1e6;
    r.windowsMs = double(allPainted - start) / 1e6;
    r.exitMs = double(reaped - start) / 1e6;
    r.peakMiB = double(usage.ru_maxrss) / 1024.0;
    r.cpuMs = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    return r;
}

struct Stats {
    double min = 0, median = 0, max = 0;
};

Stats stats(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    const double med = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {v.front(), med, v.back()};
}

void printRow(const char *what, const std::vector<double> &v, const char *unit)
{
    const Stats s = stats(v);
    std::printf(
        "  %-28s median %8.2f  min %8.2f  max %8.2f %s\n", what, s.median, s.min, s.max, unit);
}

} // namespace

int main(int argc, char **argv)
{
    int runs = 21;
    int warmup = 2;
    std::string folder;
    std::vector<std::string> platforms;
    bool quiet = true;
    std::string program = SHOPBOOKS_FILE;
    std::string bare = BARE_WINDOW_FILE;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--runs" && hasValue)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--warmup" && hasValue)
            warmup = std::max(0, std::atoi(argv[++i]));
        else if (a == "--folder" && hasValue)
            folder = argv[++i];
        else if (a == "--platform" && hasValue)
            platforms.push_back(argv[++i]);
        else if (a == "--program" && hasValue)
            program = argv[++i];
        else if (a == "--bare" && hasValue)
            bare = argv[++i];
        else if (a == "--verbose")
            quiet = false;
        else {
            std::fprintf(stderr,
                "usage: %s [--runs N] [--warmup N] [--folder DIR] [--platform NAME]... "
                "[--program FILE] [--bare FILE] [--verbose]\n",
                argv[0]);
            return 2;
        }
    }
    // The children start in the program folder: their paths must not be relative.
    program = QFileInfo(QString::fromStdString(program)).absoluteFilePath().toStdString();
    bare = QFileInfo(QString::fromStdString(bare)).absoluteFilePath().toStdString();
    if (platforms.empty()) {
        platforms.push_back("offscreen");
        if (std::getenv("DISPLAY"))
            platforms.push_back("xcb");
    }

    // A fresh program folder unless one is given.
    QTemporaryDir temporary;
    if (folder.empty()) {
        folder = QDir(temporary.path()).filePath(QStringLiteral("program")).toStdString();
        QProcess setup;
        setup.start(QStringLiteral(SHOPSETUP_FILE), {QString::fromStdString(folder)});
        if (!setup.waitForFinished(60'000) || setup.exitStatus() != QProcess::NormalExit
            || setup.exitCode() != 0) {
            std::fprintf(
                stderr, "shopsetup failed: %s\n", setup.readAllStandardError().constData());
            return 1;
        }
    }

    for (const std::string &platform : platforms) {
        for (int i = 0; i < warmup; ++i)
            if (!runOnce(program, folder, platform, quiet)
                || !runOnce(bare, folder, platform, quiet))
                return 1;
        std::vector<double> progPaint, barePaint, progWindows, bareWindows, progExit, bareExit,
            progPeak, barePeak, progCpu, bareCpu, ratios, windowRatios;
        for (int i = 0; i < runs; ++i) {
            std::optional<Run> p, b;
            if (i % 2 == 0) {
                p = runOnce(program, folder, platform, quiet);
                b = p ? runOnce(bare, folder, platform, quiet) : std::nullopt;
            } else {
                b = runOnce(bare, folder, platform, quiet);
                p = b ? runOnce(program, folder, platform, quiet) : std::nullopt;
            }
            if (!p || !b)
                return 1;
            progPaint.push_back(p->paintMs);
            barePaint.push_back(b->paintMs);
            progWindows.push_back(p->windowsMs);
            bareWindows.push_back(b->windowsMs);
            progExit.push_back(p->exitMs);
            bareExit.push_back(b->exitMs);
            progPeak.push_back(p->peakMiB);
            barePeak.push_back(b->peakMiB);
            progCpu.push_back(p->cpuMs);
            bareCpu.push_back(b->cpuMs);
            ratios.push_back(p->paintMs / b->paintMs);
            windowRatios.push_back(p->windowsMs / b->windowsMs);
        }
        std::printf("start-up, %s, %d pairs:\n", platform.c_str(), runs);
        printRow("program to first paint", progPaint, "ms");
        printRow("bare window to first paint", barePaint, "ms");
        printRow("program, every window painted", progWindows, "ms");
        printRow("bare, every window painted", bareWindows, "ms");
        printRow("program to exit", progExit, "ms");
        printRow("bare window to exit", bareExit, "ms");
        printRow("program processor time", progCpu, "ms");
        printRow("bare window processor time", bareCpu, "ms");
        printRow("program peak memory", progPeak, "MiB");
        printRow("bare window peak memory", barePeak, "MiB");
        printRow("ratio pair by pair", ratios, "");
        printRow("every window, pair by pair", windowRatios, "");
        std::printf("ratio startup_%s %.3f\n", platform.c_str(), stats(ratios).median);
        std::fflush(stdout);
    }
    return 0;
}
