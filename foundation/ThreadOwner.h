// One thread at a time: the state of an object or module that has no lock (a configuration
// document, the schema engine) may move between threads, but two threads must never use it at
// once. Each entry point holds a `ThreadOwner::Use` while it runs: the first use records the
// calling thread, uses nest on that thread, and a use from another thread meanwhile is told to
// the misuse handler, so that a test fails instead of racing.
#pragma once

#include <sys/types.h>

#include <atomic>

class ThreadOwner {
public:
    ThreadOwner() = default;
    ThreadOwner(const ThreadOwner&) = delete;
    ThreadOwner& operator=(const ThreadOwner&) = delete;

    // Held for the length of one call of an entry point; `what` names it in the report.
    class Use {
    public:
        Use(ThreadOwner& owner, const char* what) noexcept;
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        ThreadOwner& m_owner;
        bool m_held = false;
    };

private:
    std::atomic<pid_t> m_thread{0};
    int m_depth = 0;   // read and written by the owning thread only
};

// Told of a use from one thread while another holds the owner; `what` names the entry point.
// Without a handler a build without NDEBUG prints the name and aborts, a release build goes on.
// Answers the handler it replaces; null removes it.
using ThreadOwnerMisuseHandler = void (*)(const char* what);
ThreadOwnerMisuseHandler ThreadOwner_SetMisuseHandler(ThreadOwnerMisuseHandler handler) noexcept;
