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
#include <thread>

#include "platform/Sanitizers.h"

#if defined(FL_THREAD_SANITIZER)
#include <sanitizer/common_interface_defs.h>
#endif

namespace fltest {

namespace {

// What failed, with the system's reason: "unshare: Invalid argument".
std::string Failed(const std::string& what) { return what + ": " + strerror(errno); }

// "" when written, else what failed.
std::string WriteProc(const char* path, const std::string& text) {
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return Failed(std::string("open ") + path);
    const bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size());
    std::string failed = ok ? "" : Failed(std::string("write ") + path);
    close(fd);
    return failed;
}

// Child exit codes that are not the body's.
enum : int { kNoNamespace = 77, kNoLoopback = 78 };

// "" when the loopback is up with its addresses, else what failed.
std::string SetUpLoopback() {
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return Failed("socket");
    ifreq lo{};
    std::strncpy(lo.ifr_name, "lo", IFNAMSIZ - 1);
    std::string failed;
    if (ioctl(s, SIOCGIFFLAGS, &lo) != 0) failed = Failed("SIOCGIFFLAGS lo");
    lo.ifr_flags = short(lo.ifr_flags | IFF_UP | IFF_RUNNING);
    if (failed.empty() && ioctl(s, SIOCSIFFLAGS, &lo) != 0) failed = Failed("SIOCSIFFLAGS lo");
    // One alias per address (lo:1, lo:2, ...), each a host of its own.
    int number = 1;
    for (const char* address : kNamespaceAddresses) {
        ifreq alias{};
        std::snprintf(alias.ifr_name, IFNAMSIZ, "lo:%d", number++);
        auto* a = reinterpret_cast<sockaddr_in*>(&alias.ifr_addr);
        a->sin_family = AF_INET;
        inet_pton(AF_INET, address, &a->sin_addr);
        if (failed.empty() && ioctl(s, SIOCSIFADDR, &alias) != 0) failed = Failed(std::string("SIOCSIFADDR ") + alias.ifr_name);
        inet_pton(AF_INET, "255.255.255.255", &a->sin_addr);
        if (failed.empty() && ioctl(s, SIOCSIFNETMASK, &alias) != 0)
            failed = Failed(std::string("SIOCSIFNETMASK ") + alias.ifr_name);
    }
    close(s);
    return failed;
}

// The kernel makes a user namespace only for a process of one thread. The thread sanitizer
// starts a thread of its own in a child forked from a process of one thread; the child stops it
// again through the sanitizer's sandbox hook, which the runtime installs when the process makes
// its first thread: so the parent makes (and joins) one before it forks.
#if defined(FL_THREAD_SANITIZER)
// The threads of this process, as the kernel counts them.
int Threads() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return 0;
    char line[256];
    int threads = 0;
    while (threads == 0 && std::fgets(line, sizeof line, status) != nullptr) std::sscanf(line, "Threads: %d", &threads);
    std::fclose(status);
    return threads;
}

void BeforeFork() { std::thread([] {}).join(); }

// A joined thread leaves the process a moment after its join returns: wait for that too.
void StopSanitizerThread() {
    if (Threads() <= 1) return;
    __sanitizer_sandbox_arguments arguments{};
    __sanitizer_sandbox_on_notify(&arguments);
    for (int tries = 0; tries < 100000 && Threads() > 1; ++tries) sched_yield();
}
#else
void BeforeFork() {}
void StopSanitizerThread() {}
#endif

}  // namespace

NamespaceRun RunInNetworkNamespace(const std::function<bool()>& body, std::string* why) {
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    // The child tells what failed in setting up through this pipe; the parent reads it once the
    // child has ended.
    int reason[2];
    if (pipe2(reason, O_CLOEXEC | O_NONBLOCK) != 0) {
        if (why) *why = Failed("pipe2");
        return NamespaceRun::notPermitted;
    }
    BeforeFork();
    fflush(nullptr);
    pid_t child = fork();
    if (child < 0) {
        if (why) *why = Failed("fork");
        close(reason[0]);
        close(reason[1]);
        return NamespaceRun::notPermitted;
    }
    if (child == 0) {
        close(reason[0]);
        const auto fail = [&](const std::string& what, int code) {
            [[maybe_unused]] ssize_t n = write(reason[1], what.data(), what.size());
            _exit(code);
        };
        StopSanitizerThread();
        std::string failed;
        if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) failed = Failed("unshare");
        if (failed.empty()) {
            WriteProc("/proc/self/setgroups", "deny");
            failed = WriteProc("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
        }
        if (failed.empty()) failed = WriteProc("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
        if (!failed.empty()) fail(failed, kNoNamespace);
        failed = SetUpLoopback();
        if (!failed.empty()) fail(failed, kNoLoopback);
        close(reason[1]);
        bool ok = body();
        fflush(nullptr);
        _exit(ok ? 0 : 1);
    }
    close(reason[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    char text[512];
    const ssize_t got = read(reason[0], text, sizeof text);
    const std::string failed(text, got > 0 ? size_t(got) : 0);
    close(reason[0]);
    if (WIFEXITED(status) && WEXITSTATUS(status) == kNoNamespace) {
        if (why) *why = "this machine does not let this process make a user and network namespace (" + failed + ")";
        return NamespaceRun::notPermitted;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kNoLoopback) {
        if (why) *why = "the namespace's loopback could not be set up (" + failed + ")";
        return NamespaceRun::notPermitted;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return NamespaceRun::passed;
    if (why) *why = WIFSIGNALED(status) ? "the child died of signal " + std::to_string(WTERMSIG(status))
                                        : "the child exited with " + std::to_string(WEXITSTATUS(status));
    return NamespaceRun::failed;
}

}  // namespace fltest
