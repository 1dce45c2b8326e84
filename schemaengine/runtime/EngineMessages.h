// The schema engine's rare diagnostic messages (memory shortage, memory reports, XML parser
// errors) go to one message sink. A thread's current run (EngineRun.h) keeps that thread's
// messages itself, and a validation's report holds them; outside a run a message goes to the
// installed sink (tests install one), and without one it is dropped.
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
