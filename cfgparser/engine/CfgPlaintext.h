// PLAINTEXT spooling and the comment-line index, as the engine fills them.
#pragma once

#include <cstdint>

struct CfgParseCtx;

enum : int32_t {
    kCfgPlaintextInitial = 1024,
    kCfgPlaintextMax = 10485760,  // bytes of one block's text buffer
    kCfgLineIndexInitial = 1024,
};

// Opens a new block (1), or records an out-of-memory error (0).
int32_t Cfg_BeginPlaintextSection(CfgParseCtx* ctx, const char* name, const char* after);
// Appends the line and CR LF to the last block (1), or records an error (0).
int32_t Cfg_AppendPlaintextLine(CfgParseCtx* ctx, const char* line);
// Forgets the list without freeing it (a list taken by the caller is the caller's).
void Cfg_ResetPlaintextList();
// Frees the list the parser still holds.
void Cfg_FreePlaintextList();

// Adds {line, text}; returns the new number of entries, or 0 when it could not be stored.
// A negative line number frees the index instead.
uint32_t Cfg_AddLineIndex(const char* text, int32_t line);
