// One thread at a time: the state of an object or module that has no lock (a configuration
// document, the schema engine) may move between threads, but two threads must never use it at
// once. Each entry point holds a `ThreadOwner::Use` while it runs: the first use records the
// calling thread, uses nest on that thread, and a use from another thread meanwhile is refused
// in every build: the entry point sees `Refused()`, fails with its error and changes nothing,
// and the misuse is told (to the misuse handler, else to the log sink, else to stderr).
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

        // Another thread holds the owner, or this thread lent it: the entry point must not go on.
        bool Refused() const noexcept { return !m_held; }

    private:
        ThreadOwner& m_owner;
        bool m_held = false;
    };

    // Held by a thread that hands the state to a worker, from before the worker starts until
    // after it is joined: meanwhile every use from the lending thread is refused, whether or
    // not the worker is inside an entry point at that moment. The worker's uses are ordinary.
    class Loan {
    public:
        explicit Loan(ThreadOwner& owner) noexcept;
        ~Loan();
        Loan(const Loan&) = delete;
        Loan& operator=(const Loan&) = delete;

    private:
        ThreadOwner& m_owner;
    };

private:
    std::atomic<pid_t> m_thread{0};
    std::atomic<pid_t> m_lender{0};
    int m_depth = 0;   // read and written by the owning thread only
};

// Told of a refused use; `what` names the entry point. Tests install one to see a misuse; it
// replaces the log line. Answers the handler it replaces; null removes it.
using ThreadOwnerMisuseHandler = void (*)(const char* what);
ThreadOwnerMisuseHandler ThreadOwner_SetMisuseHandler(ThreadOwnerMisuseHandler handler) noexcept;

// Where a refused use is written when no handler is installed: the application installs its
// day's log; without a sink the line goes to stderr. Null removes it.
using ThreadOwnerLogSink = void (*)(const char* line);
void ThreadOwner_SetLogSink(ThreadOwnerLogSink sink) noexcept;
