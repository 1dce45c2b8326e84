#include "cfgmodel/helpers/CfgConversion.h"

#include <cstdio>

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
    : m_conversion(conversion),
      m_previous(t_installed),
      m_previousUser(conversion.m_user.exchange(std::this_thread::get_id())),
      m_previousSink(conversion.m_sink),
      m_sinkSet(sink != nullptr)
{
    t_installed = &conversion;
    if (m_sinkSet)
        conversion.m_sink = sink;
}

CfgConversion::Scope::~Scope()
{
    if (m_sinkSet)
        m_conversion.m_sink = m_previousSink;
    m_conversion.m_user.store(m_previousUser);
    t_installed = m_previous;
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
