#include "cfgmodel/helpers/CfgConversion.h"

#include <cstdio>
#include <utility>

namespace {

// The only per-thread state of the converter: which conversion this thread runs a step of.
thread_local CfgConversion* t_installed = nullptr;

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
    : m_conversion(conversion), m_previous(t_installed)
{
    const std::thread::id me = std::this_thread::get_id();
    std::thread::id user{};
    if (conversion.m_lender.load(std::memory_order_relaxed) != me &&
        (conversion.m_user.compare_exchange_strong(user, me, std::memory_order_acquire) || user == me)) {
        ++conversion.m_depth;
        m_held = true;
        m_sinkSet = sink != nullptr;
        if (m_sinkSet)
            m_previousSink = std::exchange(conversion.m_sink, sink);
    } else {
        ReportMisuse("CfgConversion::Scope", nullptr);
    }
    t_installed = &conversion;
}

CfgConversion::Scope::~Scope()
{
    if (m_held) {
        if (m_sinkSet)
            m_conversion.m_sink = m_previousSink;
        // The last Scope of the user frees the conversion: no thread id outlives its Scopes.
        if (--m_conversion.m_depth == 0)
            m_conversion.m_user.store(std::thread::id(), std::memory_order_release);
    }
    t_installed = m_previous;
}

CfgConversion::Loan::Loan(CfgConversion& conversion) : m_conversion(conversion)
{
    if (conversion.m_user.load(std::memory_order_relaxed) != std::this_thread::get_id())
        return;
    m_depth = std::exchange(conversion.m_depth, 0);
    conversion.m_lender.store(std::this_thread::get_id(), std::memory_order_relaxed);
    conversion.m_user.store(std::thread::id(), std::memory_order_release);
}

CfgConversion::Loan::~Loan()
{
    if (m_depth == 0)
        return;
    m_conversion.m_lender.store(std::thread::id(), std::memory_order_relaxed);
    std::thread::id user{};
    const std::thread::id me = std::this_thread::get_id();
    if (!m_conversion.m_user.compare_exchange_strong(user, me, std::memory_order_acquire)) {
        // The worker still runs its step: the lender stays refused rather than share it.
        ReportMisuse("CfgConversion::Loan", nullptr);
        return;
    }
    m_conversion.m_depth = m_depth;
}

CfgConversion* CfgConversion::Installed()
{
    return t_installed;
}

CfgConversion* CfgConversion::ForUse(const char* what, const char* text)
{
    CfgConversion* conversion = t_installed;
    if (conversion && conversion->m_user.load(std::memory_order_relaxed) == std::this_thread::get_id())
        return conversion;
    ReportMisuse(what, text);
    return nullptr;
}

CfgConversionMisuseHandler CfgConversion_SetMisuseHandler(CfgConversionMisuseHandler handler) noexcept
{
    return g_misuseHandler.exchange(handler);
}
