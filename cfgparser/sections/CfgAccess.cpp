// ACCESS: "[NAME <name>] <action> [LOG | XLOG {...}]... <interfaces> <network>".
#include "cfgparser/sections/CfgAccess.h"

#include <cstring>
#include <initializer_list>

#include "cfgparser/CfgTokenizer.h"
#include "cfgparser/engine/CfgEngine.h"
#include "cfgparser/engine/CfgStore.h"
#include "cfgparser/sections/CfgIfaceSets.h"
#include "cfgparser/sections/CfgIfaceTable.h"
#include "cfgparser/sections/CfgNetObjects.h"
#include "cfgparser/sections/CfgSections.h"
#include "foundation/Ascii.h"
#include "foundation/StrNumber.h"

namespace {

constexpr const char* kOutOfMemory = "Out of memory allocating configuration data";
constexpr const char* kEndOfLine = "Unexpected end of line";

// Rules in line order, including those from REM lines; they live from one Begin to the next or
// until Free.
VChunk s_rules;

// True when the word is a beginning of the keyword with at least `least` characters: for FWDFAST
// and 3, "fwd" passes, "fw" is too short and "fwdfaster" too long.
bool Abbreviates(const char* word, const char* keyword, size_t least) {
    size_t n = std::strlen(word);
    return n >= least && n <= std::strlen(keyword) && Str_CompareNoCaseN(word, keyword, n) == 0;
}

// Only FWDFAST and EXPECT may be shortened; the other words must be written out. -1 means no
// action matched.
int32_t Action(const char* word) {
    for (const char* w : {"DENY", "DROP", "REJECT"}) {
        if (Str_EqualNoCase(word, w)) return CfgAccess_Drop;
    }
    for (const char* w : {"ALLOW", "GRANT", "FORWARD", "ACCEPT"}) {
        if (Str_EqualNoCase(word, w)) return CfgAccess_Accept;
    }
    if (Abbreviates(word, "FWDFAST", 3)) return CfgAccess_Accept;
    if (Abbreviates(word, "EXPECT", 3)) return CfgAccess_Expect;
    return -1;
}

int32_t ReadLine(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    // The record is taken before anything is read. Its address stays fixed, so logOptions can
    // point at the rule's own ownLog below.
    auto* rule = static_cast<CfgAccessRule*>(VChunk_Alloc(&s_rules));
    if (rule == nullptr) return Cfg_ErrorNoLine(ctx, 3360, kOutOfMemory);
    // Holds unless a LOG or XLOG follows.
    rule->logOptions = Cfg_DefaultLogOptions();
    char* cursor = rest;
    char* word = token;
    if (Str_EqualNoCase(word, "NAME")) {
        char* name = Cfg_NextToken(&cursor);
        if (*name == '\0') return Cfg_Error(ctx, 3364, name, kEndOfLine);
        Str_CopyN(rule->name, sizeof rule->name, name, sizeof rule->name - 1);
        word = Cfg_NextToken(&cursor);
        if (*word == '\0') return Cfg_Error(ctx, 3366, word, kEndOfLine);
    }
    rule->action = Action(word);
    if (rule->action < 0) return Cfg_Error(ctx, 3381, word, "Unknown ACCESS action");
    char* next = Cfg_NextToken(&cursor);
    if (*next == '\0') return Cfg_Error(ctx, 3383, next, kEndOfLine);
    // LOG and XLOG may repeat, and each needs a word after it. The first other word already
    // belongs to the interfaces, so it is put back for the next parser.
    for (;;) {
        if (Str_EqualNoCase(next, "LOG")) {
            rule->ownLog = {5, Cfg_AllLogReceivers()};
            rule->logOptions = &rule->ownLog;
            next = Cfg_NextToken(&cursor);
            if (*next == '\0') return Cfg_Error(ctx, 3394, next, kEndOfLine);
        } else if (Str_EqualNoCase(next, "XLOG")) {
            cursor = Cfg_ParseLogOptions(cursor, &rule->ownLog, ctx);
            if (cursor == nullptr) return 0;
            rule->logOptions = &rule->ownLog;
            next = Cfg_NextToken(&cursor);
            if (*next == '\0') return Cfg_Error(ctx, 3405, next, kEndOfLine);
        } else {
            Cfg_PutBackToken(next, &cursor);
            break;
        }
    }
    rule->ifaces = Cfg_ParseIfaceRef(nullptr, -1, &cursor, ctx);
    if (rule->ifaces == nullptr) return 0;
    rule->destIfaces = Cfg_TypeMaskSet(kCfgIfaceKinds);
    while (Ascii_IsBlank(*cursor)) ++cursor;
    // Remembers where the network starts, because parsing moves the cursor and the error should
    // show the start.
    char* at = cursor;
    rule->network = Cfg_ParseNetExpr(nullptr, &cursor, ctx);
    if (rule->network == nullptr) return 0;
    if (!Cfg_IsSimpleNetValue(rule->network)) return Cfg_Error(ctx, 3418, at, "Expected 'simple' network object");
    rule->line = ctx->line;
    // A REM line is read like a live one, so its mistakes are errors as well, but the rule is
    // marked disabled.
    rule->disabled = phase == CfgPhase_RemLine ? 1 : 0;
    return 1;
}

}  // namespace

uint32_t Cfg_AccessRuleCount() { return s_rules.count; }

// Null when the index is not below the count.
const CfgAccessRule* Cfg_AccessRuleAt(uint32_t index) { return VChunk_At<CfgAccessRule>(s_rules, index); }

int32_t CfgSect_Access(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    switch (phase) {
    case CfgPhase_Begin:
        // Setting up the store also drops the rules of an earlier parse.
        return VChunk_Init(&s_rules, sizeof(CfgAccessRule), 0) ? 1 : Cfg_ErrorNoLine(ctx, 3257, kOutOfMemory);
    case CfgPhase_Line:
    case CfgPhase_RemLine:
        return ReadLine(phase, rest, token, ctx);
    case CfgPhase_Free:
        VChunk_Free(&s_rules);
        return 1;
    // Phases with nothing to do here must still answer 1, as 0 stands for failure.
    default:
        return 1;
    }
}
