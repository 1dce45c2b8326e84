/*
 * Reads this process's memory figures from Linux's /proc, restarts its peak, and runs work in a
 * forked child whose memory use stays apart from the caller's.
 */
#include "bench/support/ProcessMemory.h"

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

double StatusMb(const char* field)
{
    std::ifstream status("/proc/self/status");
    const std::string prefix = std::string(field) + ":";
    std::string line;
    while (std::getline(status, line)) {
        // The colon in the prefix stops a match on a longer field name.
        if (line.rfind(prefix, 0) == 0)
            return std::strtod(line.c_str() + prefix.size(), nullptr) / 1024.0;  // kB
    }
    return -1;
}

bool StartPeakHere()
{
    // Freed heap goes back to the system first, so the new peak does not start from it.
    malloc_trim(0);
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5";
    reset.flush();
    return static_cast<bool>(reset);
}

std::string RunInChild(const std::function<std::string()>& work)
{
    int fds[2];
    if (pipe(fds) != 0)
        return "failed: no pipe";
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return "failed: no fork";
    }
    if (child == 0) {
        close(fds[0]);
        const std::string answer = work();
        size_t sent = 0;
        while (sent < answer.size()) {
            const ssize_t n = write(fds[1], answer.data() + sent, answer.size() - sent);
            if (n <= 0)
                _exit(1);
            sent += static_cast<size_t>(n);
        }
        close(fds[1]);
        _exit(0);  // no exit handlers: they belong to the parent
    }
    // While the parent held this end open, read would never see the end of the answer.
    close(fds[1]);
    std::string answer;
    char buffer[4096];
    ssize_t n;
    // Reading comes before waitpid: an answer larger than the pipe holds would block the child,
    // and both would wait forever.
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        answer.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "failed: the child process ended with status " + std::to_string(status) + "\n" + answer;
    return answer;
}
