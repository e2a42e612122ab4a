#pragma once

// A full disk, made for one step: the step runs in a child process whose
// files may not grow beyond a limit (RLIMIT_FSIZE, with SIGXFSZ ignored so
// that a write past it fails with EFBIG instead of killing the child). This
// holds for root as well, and nothing outside the child is touched.

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testkit {

// What the step gave in the child: 1 true, 0 false, -1 when the child did
// not end normally.
inline int underFileLimit(rlim_t bytes, const std::function<bool()> &step)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit {};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = bytes;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(3);
        ::_exit(step() ? 1 : 0);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) > 1)
        return -1;
    return WEXITSTATUS(status);
}

} // namespace testkit
