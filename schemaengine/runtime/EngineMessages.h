// The schema engine's rare diagnostic messages (memory shortage, memory reports, XML parser
// errors) go to one message sink. The engine cannot call the configuration parser directly
// (it sits below it), so the validation host installs a sink that forwards to the parser's
// capture; until then every message is dropped. A thread's current run (EngineRun.h) keeps
// that thread's messages itself.
#pragma once

// Receives one finished message; answers the length it kept (0 when it kept nothing).
using EngineMessageSink = int (*)(const char* text);

// Installs the sink; null restores the default, which drops every message.
void Engine_SetMessageSink(EngineMessageSink sink);
EngineMessageSink Engine_GetMessageSink();

// Formats a message (at most 511 characters, the parser's capture limit) and hands it to the
// sink. Returns the sink's answer, 0 when no sink is installed.
int Engine_Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The one text printed when the heap cannot supply memory.
inline constexpr const char kEngineOutOfMemoryText[] = "Could not allocate memory\r\n";
