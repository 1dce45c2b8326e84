#include "cfgmodel/helpers/CfgConversion.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

// The only per-thread state of the converter: the innermost Scope open on this thread, whose
// conversion is the one this thread runs a step of.
thread_local CfgConversion::Scope* t_top = nullptr;

// Numbers the claims of every conversion; never 0, never given twice.
std::atomic<uint64_t> g_claims{0};

void ReportToStandardError(const char* what, const char* text)
{
    std::fprintf(stderr, "ferrylift: %s refused: no conversion is installed on this thread, or another runs it%s%s\n", what ? what : "?",
                 text ? ": " : "", text ? text : "");
}

std::atomic<CfgConversionMisuseHandler> g_misuseHandler{nullptr};

void ReportMisuse(const char* what, const char* text)
{
    CfgConversionMisuseHandler handler = g_misuseHandler.load();
    (handler ? handler : &ReportToStandardError)(what, text);
}

}  // namespace

CfgConversion::Scope::Scope(CfgConversion& conversion, ICfgMessageSink* sink)
    : m_conversion(conversion), m_below(t_top), m_thread(std::this_thread::get_id())
{
    // A thread that ends with Scopes still open ends them then, innermost first, each told: their
    // claims are given back, so nothing is left held for a thread that is gone, and their later
    // deletion, on whatever thread, does nothing more. The main thread ends with the process: its
    // thread storage ends before the objects of static storage, among which a Scope may be open
    // for the program's run (the benchmarks keep one), and those end themselves after.
    struct ThreadEnd {
        ~ThreadEnd()
        {
            if (gettid() == getpid())
                return;
            while (Scope* open = t_top) {
                ReportMisuse("CfgConversion::Scope", nullptr);
                open->End();
                open->m_thread = std::thread::id();
            }
        }
    };
    thread_local const ThreadEnd threadEnd;
    const std::thread::id me = std::this_thread::get_id();
    std::thread::id user{};
    if (conversion.m_lender.load(std::memory_order_acquire) != me) {
        if (conversion.m_user.compare_exchange_strong(user, me, std::memory_order_acquire)) {
            m_claim = g_claims.fetch_add(1, std::memory_order_relaxed) + 1;
            conversion.m_claim.store(m_claim, std::memory_order_relaxed);
        } else if (user == me) {
            m_claim = conversion.m_claim.load(std::memory_order_relaxed);
        }
    }
    if (m_claim) {
        m_sinkSet = sink != nullptr;
        if (m_sinkSet)
            m_previousSink = std::exchange(conversion.m_sink, sink);
    } else {
        ReportMisuse("CfgConversion::Scope", nullptr);
    }
    t_top = this;
}

CfgConversion::Scope::~Scope()
{
    if (m_thread == std::this_thread::get_id()) {
        End();
        return;
    }
    // Ended with its thread, which is gone: nothing is left of it to end.
    if (m_thread == std::thread::id())
        return;
    // Deleted on another thread while its own still runs: it cannot be taken off that thread's
    // stack from here, and leaving it there would leave that thread's next Scope end, and the
    // conversion it has installed, reading freed memory. The program ends.
    ReportMisuse("CfgConversion::Scope", nullptr);
    std::abort();
}

void CfgConversion::Scope::End()
{
    // Taken off this thread's stack where it stands: one ended before a Scope begun after it (kept
    // on the heap) is passed over by that Scope, which then restores what this one would have.
    // Of the Scopes begun in it, the nearest of its claim that set a sink restores this one's.
    Scope* heir = nullptr;
    Scope** link = &t_top;
    while (*link && *link != this) {
        if (m_claim && (*link)->m_claim == m_claim && (*link)->m_sinkSet)
            heir = *link;
        link = &(*link)->m_below;
    }
    if (*link)
        *link = m_below;
    if (link != &t_top)
        ReportMisuse("CfgConversion::Scope", nullptr);
    // A claim that is not the conversion's current one was lent and not taken back: nothing of it
    // is left to give back.
    if (m_claim == 0 || m_conversion.m_claim.load(std::memory_order_relaxed) != m_claim)
        return;
    if (m_sinkSet) {
        if (heir)
            heir->m_previousSink = m_previousSink;
        else
            m_conversion.m_sink = m_previousSink;
    }
    if (!ClaimOpen(m_claim))
        m_conversion.Free();
}

void CfgConversion::Free()
{
    m_claim.store(0, std::memory_order_relaxed);
    m_user.store(std::thread::id(), std::memory_order_release);
    // A Loan that ended while this claim held it left its lender refused until now.
    if (m_unreturned.exchange(false))
        m_lender.store(std::thread::id(), std::memory_order_release);
}

bool CfgConversion::ClaimOpen(uint64_t claim)
{
    for (const Scope* s = t_top; s; s = s->m_below)
        if (s->m_claim == claim)
            return true;
    return false;
}

CfgConversion::Loan::Loan(CfgConversion& conversion) : m_conversion(conversion)
{
    if (conversion.m_user.load(std::memory_order_relaxed) != std::this_thread::get_id())
        return;
    m_claim = conversion.m_claim.exchange(0, std::memory_order_relaxed);
    conversion.m_lender.store(std::this_thread::get_id(), std::memory_order_relaxed);
    conversion.m_user.store(std::thread::id(), std::memory_order_release);
}

CfgConversion::Loan::~Loan()
{
    if (m_claim == 0)
        return;
    const std::thread::id me = std::this_thread::get_id();
    // Takes the conversion back when nobody holds it: for the lender's Scopes still open or, when
    // they have all ended meanwhile (a window closed during a step ends its Scope first), only
    // to free it.
    const auto takeBack = [&] {
        std::thread::id user{};
        if (!m_conversion.m_user.compare_exchange_strong(user, me, std::memory_order_acquire))
            return false;
        m_conversion.m_unreturned.store(false);
        m_conversion.m_lender.store(std::thread::id(), std::memory_order_release);
        if (ClaimOpen(m_claim))
            m_conversion.m_claim.store(m_claim, std::memory_order_relaxed);
        else
            m_conversion.m_user.store(std::thread::id(), std::memory_order_release);
        return true;
    };
    if (takeBack())
        return;
    // The worker still runs its step: the lender stays refused rather than share it, and its
    // Scopes hold nothing any more; the end of the worker's claim frees the conversion. Should
    // that end have come just now, it is taken back after all.
    ReportMisuse("CfgConversion::Loan", nullptr);
    m_conversion.m_unreturned.store(true);
    takeBack();
}

CfgConversion* CfgConversion::Installed()
{
    return t_top ? &t_top->m_conversion : nullptr;
}

CfgConversion* CfgConversion::ForUse(const char* what, const char* text)
{
    CfgConversion* conversion = Installed();
    if (conversion && conversion->m_user.load(std::memory_order_relaxed) == std::this_thread::get_id())
        return conversion;
    ReportMisuse(what, text);
    return nullptr;
}

CfgConversionMisuseHandler CfgConversion_SetMisuseHandler(CfgConversionMisuseHandler handler) noexcept
{
    return g_misuseHandler.exchange(handler);
}
