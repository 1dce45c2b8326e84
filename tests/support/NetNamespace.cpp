#include "tests/support/NetNamespace.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace fltest {

namespace {

bool WriteProc(const char* path, const std::string& text) {
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    return ok;
}

// Child exit codes that are not the body's.
enum : int { kNoNamespace = 77, kNoLoopback = 78 };

bool SetUpLoopback() {
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    ifreq lo{};
    std::strncpy(lo.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ioctl(s, SIOCGIFFLAGS, &lo) == 0;
    lo.ifr_flags = short(lo.ifr_flags | IFF_UP | IFF_RUNNING);
    ok = ok && ioctl(s, SIOCSIFFLAGS, &lo) == 0;
    // One alias per address (lo:1, lo:2, ...), each a host of its own.
    int number = 1;
    for (const char* address : kNamespaceAddresses) {
        ifreq alias{};
        std::snprintf(alias.ifr_name, IFNAMSIZ, "lo:%d", number++);
        auto* a = reinterpret_cast<sockaddr_in*>(&alias.ifr_addr);
        a->sin_family = AF_INET;
        inet_pton(AF_INET, address, &a->sin_addr);
        ok = ok && ioctl(s, SIOCSIFADDR, &alias) == 0;
        inet_pton(AF_INET, "255.255.255.255", &a->sin_addr);
        ok = ok && ioctl(s, SIOCSIFNETMASK, &alias) == 0;
    }
    close(s);
    return ok;
}

}  // namespace

NamespaceRun RunInNetworkNamespace(const std::function<bool()>& body, std::string* why) {
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    fflush(nullptr);
    pid_t child = fork();
    if (child < 0) {
        if (why) *why = std::string("fork: ") + strerror(errno);
        return NamespaceRun::notPermitted;
    }
    if (child == 0) {
        if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) _exit(kNoNamespace);
        WriteProc("/proc/self/setgroups", "deny");
        if (!WriteProc("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !WriteProc("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            _exit(kNoNamespace);
        if (!SetUpLoopback()) _exit(kNoLoopback);
        bool ok = body();
        fflush(nullptr);
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kNoNamespace) {
        if (why) *why = "this machine does not let an unprivileged process make a user and network namespace";
        return NamespaceRun::notPermitted;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kNoLoopback) {
        if (why) *why = "the namespace's loopback could not be set up";
        return NamespaceRun::notPermitted;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return NamespaceRun::passed;
    if (why) *why = WIFSIGNALED(status) ? "the child died of signal " + std::to_string(WTERMSIG(status))
                                        : "the child exited with " + std::to_string(WEXITSTATUS(status));
    return NamespaceRun::failed;
}

}  // namespace fltest
