/*
 * Passes formatted status lines to one process-wide sink, read once per call so that a concurrent
 * change cannot null it between test and use.
 */
#include "link/LinkLog.h"

#include "platform/CString.h"

#include <atomic>
#include <cstdarg>

namespace {
std::atomic<LinkLogSink> g_sink{nullptr};
}

void LinkLog_SetSink(LinkLogSink sink)
{
    g_sink.store(sink);
}

void LinkLog_Write(const char* format, ...)
{
    LinkLogSink sink = g_sink.load();
    if (!sink) return;
    va_list args;
    va_start(args, format);
    std::string line = fl::FormatV(format, args);
    va_end(args);
    sink(line.c_str());
}
