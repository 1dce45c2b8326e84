// REMOTES: "<kind> [LOG | XLOG {...}] <interfaces> <network> [rcomm "<community>"]" - who may
// manage the gateway from where.
#include <cstring>

#include "cfgparser/CfgAccessors.h"
#include "cfgparser/CfgTokenizer.h"
#include "cfgparser/engine/CfgEngine.h"
#include "cfgparser/engine/CfgStore.h"
#include "cfgparser/sections/CfgIfaceSets.h"
#include "cfgparser/sections/CfgLogReceivers.h"
#include "cfgparser/sections/CfgNetObjects.h"
#include "cfgparser/sections/CfgSections.h"
#include "foundation/Ascii.h"
#include "foundation/StrNumber.h"

namespace {

enum : int32_t { kDummy = 0, kUptimePoll = 1, kConsole = 3, kConfigure = 7, kSnmp = 8 };

// The record must stay at its address once filled: logOptions points either to the shared defaults
// or to ownLog inside the same record, so a plain copy would still refer to the first one. The
// interface and network objects are referenced, not held.
struct CfgRemote {
    int32_t kind;
    const CfgIfaceSet* ifaces;
    const CfgNetValue* network;
    char community[32];
    const CfgLogOptions* logOptions;
    CfgLogOptions ownLog;
    int32_t logging;
    int32_t line;
    int32_t disabled;
};

VChunk s_remotes;

int32_t KindOf(const char* word) {
    if (Str_EqualNoCase(word, "TOLVEX") || Str_EqualNoCase(word, "CONSOLE")) return kConsole;
    size_t n = std::strlen(word);
    // CONFIGURE may be shortened to six characters: "config" passes, "confi" does not. The upper
    // bound of nine is the length of the whole word.
    if (Str_EqualNoCase(word, "XFER") || (n >= 6 && n <= 9 && Str_CompareNoCaseN(word, "CONFIGURE", n) == 0)) {
        return kConfigure;
    }
    if (Str_EqualNoCase(word, "PING") || Str_EqualNoCase(word, "UPTIMEPOLL")) return kUptimePoll;
    if (Str_EqualNoCase(word, "DUMMY")) return kDummy;
    if (Str_EqualNoCase(word, "SNMP")) return kSnmp;
    // Kinds start at 0, so a negative value is free to mean an unknown word.
    return -1;
}

// Fills the record in place in the store, unlike a pipe, which is built locally and copied. That
// lets logOptions point to ownLog, but it also means a line refused halfway has already taken its
// place in the count.
int32_t ReadLine(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    auto* remote = static_cast<CfgRemote*>(VChunk_Alloc(&s_remotes));
    if (remote == nullptr) return Cfg_ErrorNoLine(ctx, 525, "Out of memory allocating configuration data");
    // Stands unless LOG or XLOG below switches to the record's own options.
    remote->logOptions = Cfg_DefaultLogOptions();
    remote->kind = KindOf(token);
    if (remote->kind < 0) return Cfg_Error(ctx, 558, token, "Unknown remote control type");
    char* cursor = rest;
    char* word = Cfg_NextToken(&cursor);
    if (*word == '\0') return Cfg_Error(ctx, 561, word, "Unexpected end of line");
    // LOG has no block, so its options are filled in here; XLOG reads them from the text and moves
    // the cursor on.
    if (Str_EqualNoCase(word, "LOG")) {
        remote->ownLog = {5, Cfg_AllLogReceivers()};
        remote->logOptions = &remote->ownLog;
        remote->logging = 1;
    } else if (Str_EqualNoCase(word, "XLOG")) {
        cursor = Cfg_ParseLogOptions(cursor, &remote->ownLog, ctx);
        if (cursor == nullptr) return 0;
        remote->logOptions = &remote->ownLog;
        remote->logging = 1;
    } else {
        // The word was neither, so it already belongs to the interfaces and has to be readable
        // again for the next step.
        Cfg_PutBackToken(word, &cursor);
    }
    remote->ifaces = Cfg_ParseIfaceRef(nullptr, -1, &cursor, ctx);
    if (remote->ifaces == nullptr) return 0;
    while (Ascii_IsBlank(*cursor)) ++cursor;
    // Kept because the cursor has moved past the network by the time the check below may want to
    // point at it.
    char* at = cursor;
    remote->network = Cfg_ParseNetExpr(nullptr, &cursor, ctx);
    if (remote->network == nullptr) return 0;
    if (!Cfg_IsSimpleNetValue(remote->network)) return Cfg_Error(ctx, 592, at, "Expected 'simple' network object");
    // For SNMP alone, "rcomm" and a quoted community are required. A null from Cfg_NextQuoted
    // means no quoted string, whereas an empty one was given as "" and gets its own message.
    if (remote->kind == kSnmp) {
        char* argument = Cfg_NextToken(&cursor);
        if (*argument == '\0') return Cfg_Error(ctx, 785, argument, "Unexpected end of line");
        if (!Str_EqualNoCase(argument, "rcomm")) {
            return Cfg_Error(ctx, 801, argument, "Unknown argument to SNMP remote access entry");
        }
        char* community = Cfg_NextQuoted(&cursor);
        if (community == nullptr) return Cfg_Error(ctx, 789, cursor, "Expected quoted string value");
        if (*community == '\0') return Cfg_Error(ctx, 792, community, "No community string specified");
        // The word is accepted in spite of the warning.
        if (Str_EqualNoCase(community, "public")) {
            Cfg_Warn(ctx, 796, "Setting the community string to 'public' is NOT recommended");
        }
        // At most 31 characters are kept, leaving room for the terminator in the 32-byte field.
        Str_CopyN(remote->community, sizeof remote->community, community, 31);
    }
    remote->line = ctx->line;
    remote->disabled = phase == CfgPhase_RemLine ? 1 : 0;
    return 1;
}

}  // namespace

int32_t CfgSect_Remotes(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    switch (phase) {
    case CfgPhase_Begin:
        // Turns the result of the set-up into 1, or reports the failure, so the caller sees the
        // same answers as for a line.
        return VChunk_Init(&s_remotes, sizeof(CfgRemote), 0)
                   ? 1
                   : Cfg_ErrorNoLine(ctx, 82, "Out of memory allocating configuration data");
    case CfgPhase_Line:
    case CfgPhase_RemLine:
        return ReadLine(phase, rest, token, ctx);
    case CfgPhase_Free:
        VChunk_Free(&s_remotes);
        return 1;
    default:
        return 1;
    }
}

uint32_t Cfg_GetRemoteCount() { return s_remotes.count; }

// The interface and network texts are handed out as pointers and not copied, so they last no
// longer than the objects they come from. Kind and community are copied into the caller's record.
int32_t Cfg_GetRemote(CfgOrigin* origin, CfgRemoteRec* record, uint32_t index) {
    const CfgRemote* remote = VChunk_At<CfgRemote>(s_remotes, index);
    if (remote == nullptr || origin == nullptr || record == nullptr) return 0;
    std::memset(origin, 0, sizeof *origin);
    std::memset(record, 0, sizeof *record);
    origin->disabled = remote->disabled;
    origin->line = remote->line;
    // Either the object or its text may be null; the caller gets an empty string then and need not
    // test.
    record->iface = remote->ifaces && remote->ifaces->text ? remote->ifaces->text : "";
    record->network = remote->network && remote->network->text ? remote->network->text : "";
    const char* kind = remote->kind == kUptimePoll ? "UptimePoll"
                       : remote->kind == kConsole  ? "Console"
                       : remote->kind == kConfigure ? "Configure"
                       : remote->kind == kSnmp      ? "SNMP"
                                                    : "???";
    Str_CopyN(record->kind, sizeof record->kind, kind, 31);
    Str_CopyN(record->community, sizeof record->community, remote->community, 31);
    Cfg_ExportLogOptions(&record->logOptions, remote->logOptions);
    record->log = remote->logging;
    return 1;
}
