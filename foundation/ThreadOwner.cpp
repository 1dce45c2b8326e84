/*
 * Refuses overlapping use of unlocked state by two threads. A Use claims the owner's thread slot
 * by compare-and-swap and counts nested uses; when the outermost ends, the slot is free for
 * another thread. A Loan fills a second slot, which Use checks first.
 */
#include "foundation/ThreadOwner.h"

#include <unistd.h>

#include <cstdio>

namespace {

std::atomic<ThreadOwnerMisuseHandler> g_misuse{nullptr};
std::atomic<ThreadOwnerLogSink> g_log{nullptr};

pid_t ThisThread() noexcept
{
    thread_local const pid_t id = gettid();
    return id;
}

void ReportMisuse(const char* what) noexcept
{
    if (ThreadOwnerMisuseHandler handler = g_misuse.load()) {
        handler(what);
        return;
    }
    char line[256];
    std::snprintf(line, sizeof line, "%s refused: used by a second thread while another uses it",
                  what ? what : "?");
    if (ThreadOwnerLogSink sink = g_log.load())
        sink(line);
    else
        std::fprintf(stderr, "%s\n", line);
}

}  // namespace

ThreadOwner::Use::Use(ThreadOwner& owner, const char* what) noexcept : m_owner(owner)
{
    const pid_t me = ThisThread();
    pid_t free = 0;
    // A failed exchange leaves the current holder in free, so equality with me means a nested use.
    // Acquire pairs with the release store in ~Use, so a new owner sees the previous one's writes.
    if (owner.m_lender.load(std::memory_order_acquire) != me &&
        (owner.m_thread.compare_exchange_strong(free, me, std::memory_order_acquire) || free == me)) {
        ++owner.m_depth;
        m_held = true;
        return;
    }
    ReportMisuse(what);
}

ThreadOwner::Use::~Use()
{
    // A refused use never raised the depth, so it must not lower it.
    if (m_held && --m_owner.m_depth == 0)
        m_owner.m_thread.store(0, std::memory_order_release);
}

ThreadOwner::Loan::Loan(ThreadOwner& owner) noexcept : m_owner(owner)
{
    owner.m_lender.store(ThisThread(), std::memory_order_release);
}

ThreadOwner::Loan::~Loan()
{
    m_owner.m_lender.store(0, std::memory_order_release);
}

ThreadOwnerMisuseHandler ThreadOwner_SetMisuseHandler(ThreadOwnerMisuseHandler handler) noexcept
{
    return g_misuse.exchange(handler);
}

void ThreadOwner_SetLogSink(ThreadOwnerLogSink sink) noexcept
{
    g_log.store(sink);
}
