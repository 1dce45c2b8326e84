// The parse engine as the section handlers see it: the parse context, the section table,
// error recording, warnings, secret values and the name checks.
#pragma once

#include "cfgparser/CfgAccessors.h"

#include <cstddef>
#include <cstdint>

#include "cfgparser/CfgSectionHandler.h"
#include "foundation/IpAddress.h"

// A row of the section table. A handler serving several rows tells them apart by the
// row's name (Cfg_CurrentSectionName).
struct CfgSectionDef {
    CfgSectionHandler handler;
    const char* name;
    // Keywords whose value is a secret: in every report excerpt of this section the word or
    // quoted text behind such a keyword (or behind "keyword=") is masked with '*'. Null: none.
    const char* const* secretWords;
    // The row's other keywords (flags and keywords with a value), compared ignoring case. In
    // a row with secret keywords the value behind any word that is neither (a misspelt
    // keyword, a positional value) is masked too, so a row lists them all. Null: none.
    const char* const* keywords = nullptr;
};

enum : int32_t {
    kCfgSectionRows = 49,        // rows of the section table, without the terminating row
    kCfgSectionNameMax = 31,     // characters of a section name that count
    kCfgLineBufferSize = 8192,   // working copy of a line, line end included
    kCfgDisplaySize = 2048,      // display copy of a line (2047 characters)
    kCfgMessageBufSize = 200,
    kCfgMaxSecretSpans = 16,
};

// A part of the current line that must not appear in reports (offsets into `text`).
struct CfgSecretSpan {
    int32_t offset;
    int32_t length;
};

// One per parse; zeroed when the parse starts. The fields after errorSet belong to the engine.
struct CfgParseCtx {
    int32_t line;          // current line from 1; 0 in phase 1; one past the last line afterwards
    char* text;            // working copy of the line; handlers cut it up in place
    char* errorPos;        // offending word inside `text`, or null
    char* display;         // untouched copy of the line for report excerpts; null: no excerpt
    const char* message;   // recorded error text; null: the engine printed the failure itself
    char messageBuf[kCfgMessageBufSize];
    const CfgSectionDef* section;  // current row; {ROOT} outside sections
    int32_t checkSite;     // number of the check that recorded the error or warning
    int32_t errorSet;      // 1 once an error has been recorded
    int32_t lineLength;    // characters of `text` as read, before handlers cut it up
    int32_t secretCount;
    CfgSecretSpan secrets[kCfgMaxSecretSpans];
};

// The built-in section table (49 rows and the terminating row).
const CfgSectionDef* Cfg_BuiltinSectionTable();
// The table the engine walks. Tests and tools may put another table in place (ended by a
// row with a null handler); null puts the built-in table back. Not during a parse.
void Cfg_SetSectionTable(const CfgSectionDef* table);
const CfgSectionDef* Cfg_SectionTable();
// The first row whose name equals the given one in any case, or null.
const CfgSectionDef* Cfg_FindSection(const char* name);

// Changes whenever the stores are released, so that what an accessor remembers of them can
// tell it is stale.
uint32_t Cfg_StoreGeneration();
// For a store given back before Cfg_Cleanup: a new generation.
void Cfg_StoresReleased();

// Name of the context's section row, or an empty text.
const char* Cfg_CurrentSectionName(const CfgParseCtx* ctx);

// The recording rule: when no error is recorded yet, store position, check number and message
// and set errorSet; the first error of a parse wins. Always returns 0, for `return Cfg_Error(...)`.
int32_t Cfg_Error(CfgParseCtx* ctx, int32_t checkSite, char* pos, const char* message);
int32_t Cfg_ErrorF(CfgParseCtx* ctx, int32_t checkSite, char* pos, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// An error outside a line (phases 1, 7, 8, a store failure): no position and no excerpt.
int32_t Cfg_ErrorNoLine(CfgParseCtx* ctx, int32_t checkSite, const char* message);

// A warning in the line form (line number and excerpt), with the given check number.
void Cfg_Warn(CfgParseCtx* ctx, int32_t checkSite, const char* message);
// A warning in the section form (no line, no excerpt).
void Cfg_WarnSection(CfgParseCtx* ctx, int32_t checkSite, const char* message);

// Marks `length` characters at `value` (inside ctx->text) as a secret of the current line:
// report excerpts show them as '*'. Returns 0 when the value does not lie in the line.
// Quoted texts of a line (from a '"' to the closing one not preceded by a backslash, or to
// the end of the line) are masked by the engine in every section before handlers run.
int32_t Cfg_MarkSecret(CfgParseCtx* ctx, const char* value, size_t length);
// The word as it may be shown in a message: itself, or '*' of its length (at most 63) when
// it begins with a quote or any part of it lies in a quoted text or a secret of the line.
// Valid for the next 7 calls.
const char* Cfg_EchoWord(const CfgParseCtx* ctx, const char* word);

// An address range at the cursor (a network object's name may stand for it); 1 with the
// cursor behind the range, or 0 with the cursor unchanged.
int32_t Cfg_NextAddrRange(char** cursor, IpRange* range);

// Name rules of the parser's objects (Cfg_IsReservedWord is public, in CfgAccessors.h).
int32_t Cfg_CheckName(const char* name, CfgParseCtx* ctx);
int32_t Cfg_CheckNewName(const char* name, const char* unused, CfgParseCtx* ctx);
// Kind text of the object of the shared name space that uses the name, or null.
const char* Cfg_FindNameOwner(const char* name);

// Handlers of rows that the engine itself serves.
int32_t CfgSect_Root(int32_t phase, char* rest, char* token, CfgParseCtx* ctx);
int32_t CfgSect_ClusterMembership(int32_t phase, char* rest, char* token, CfgParseCtx* ctx);
