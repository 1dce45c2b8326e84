/*
 * Routes formatted diagnostics to the calling thread's run if it has one, and otherwise to a
 * single process-wide sink.
 */
#include "schemaengine/runtime/EngineMessages.h"

#include <cstdarg>

#include "foundation/Format.h"
#include "schemaengine/runtime/EngineRun.h"

namespace {

EngineMessageSink g_sink = nullptr;

// The parser keeps at most 511 characters of one message.
constexpr int kMessageBufferSize = 512;

}  // namespace

void Engine_SetMessageSink(EngineMessageSink sink) { g_sink = sink; }

EngineMessageSink Engine_GetMessageSink() { return g_sink; }

int Engine_Printf(const char* format, ...) {
    EngineRun* run = EngineRun::Current();
    EngineMessageSink sink = run == nullptr ? g_sink : nullptr;
    // With nobody to receive the message, it is dropped before any formatting is done.
    if (run == nullptr && sink == nullptr) {
        return 0;
    }
    char text[kMessageBufferSize];
    va_list args;
    va_start(args, format);
    Str_FormatV(text, sizeof text, format, args);
    va_end(args);
    // The text lives on this stack frame, so a sink that wants it after returning must copy it.
    return run != nullptr ? run->Print(text) : sink(text);
}
