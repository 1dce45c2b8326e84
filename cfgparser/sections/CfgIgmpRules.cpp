// IGMPRULES: "[NAME n] [LOG | XLOG {..}] REPORT|QUERY SNOOP|PROXY|DROP src-ifaces src-net
// [dst-ifaces] dst-net groups sources [SETMGROUP|SETMSRC [{SATMETHOD m}] address]...
// [relay-ifaces] [FILTER]". The row also owns the multiplex pool of the rule sections, which
// lives from program start to exit.
#include <arpa/inet.h>

#include <cstring>
#include <initializer_list>

#include "cfgparser/CfgAccessors.h"
#include "cfgparser/CfgTokenizer.h"
#include "cfgparser/engine/CfgEngine.h"
#include "cfgparser/engine/CfgStore.h"
#include "cfgparser/sections/CfgIfaceSets.h"
#include "cfgparser/sections/CfgLogReceivers.h"
#include "cfgparser/sections/CfgNetObjects.h"
#include "cfgparser/sections/CfgRules.h"
#include "cfgparser/sections/CfgSections.h"
#include "cfgparser/sections/CfgValueForms.h"
#include "foundation/Ascii.h"
#include "foundation/Format.h"
#include "foundation/StrNumber.h"

namespace {

// Parses IGMP rule lines into records and hands them out again by index. ReadLine works strictly
// from left to right, since optional parts are told apart only by trying the next word, and it
// fills a record in the shared s_rules store. Cfg_GetIgmpRule then exports a record, copying short
// strings but lending pointers to the longer texts. The handler also sets up the multiplex pool at
// global start, before the rule store, and destroys it at global exit.
constexpr const char* kEndOfLine = "Unexpected end of line";
constexpr const char* kOutOfMemory = "Out of memory allocating configuration data";

// Zero is not used as an action or a type, which leaves it free to mean that a word matched
// nothing.
enum : int32_t { kSnoop = 42, kProxy = 43, kDrop = 44 };
enum : int32_t { kReport = 1, kQuery = 2 };
enum : int32_t { kNoTranslation = 0, kAllToOne = 1, kTranspose = 2 };

// An empty text marks an address without translation. The value cannot serve as that mark, because
// a TRANSPOSE onto the same first address gives an offset of 0.
struct Translation {
    uint32_t value;  // network order; for TRANSPOSE the offset from the first address
    int32_t method;
    char text[32];
};

struct CfgIgmpRule {
    int32_t action;
    char name[32];
    // Points either at the shared default or at ownLog in this same record, so a plain copy of a
    // record would still refer to the original's options.
    const CfgLogOptions* log;
    CfgLogOptions ownLog;
    int32_t type;
    CfgIfaceSet* relay;
    Translation source;
    Translation group;
    uint32_t flags;  // bit 0: filter
    CfgIfaceSet* srcIfaces;
    CfgIfaceSet* dstIfaces;
    CfgNetValue* srcNet;
    CfgNetValue* dstNet;
    CfgNetValue* groups;
    CfgNetValue* sources;
    int32_t line;
    int32_t disabled;
};

VChunk s_rules;

// In range mode the field a is the first address itself; otherwise it acts as the count of entries
// in b.ranges. An empty list gives 0.
uint32_t FirstAddress(const CfgNetValue* value) {
    if (value->mode == CfgNet_Range) return value->a;
    return value->a && value->b.ranges ? value->b.ranges[0].first : 0;
}

// SNOOP, PROXY, or DROP abbreviated to at least three characters.
int32_t Action(const char* word) {
    if (Str_EqualNoCase(word, "SNOOP")) return kSnoop;
    if (Str_EqualNoCase(word, "PROXY")) return kProxy;
    size_t length = std::strlen(word);
    if (length >= 3 && length <= 4 && Str_CompareNoCaseN(word, "DROP", length) == 0) return kDrop;
    return 0;
}

// Reads an optional method block and then the address. The base is the rule's group or source
// object, whose first address the TRANSPOSE offset is measured from. On success, last is left at
// the start of the address for a later error message.
bool ReadTranslation(Translation* t, const CfgNetValue* base, char** cursor, char** last, CfgParseCtx* ctx) {
    // The default when no braces are given, and also for empty braces. If SATMETHOD is repeated,
    // the last one counts.
    t->method = kTranspose;
    while (Ascii_IsBlank(**cursor)) ++*cursor;
    if (**cursor == '{') {
        char* brace = *cursor;
        char* block = Cfg_NextBraced(cursor);
        if (block == nullptr) return Cfg_Error(ctx, 1144, brace, "Expected braced section"), false;
        for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
            if (!Str_EqualNoCase(word, "SATMETHOD")) {
                return Cfg_ErrorF(ctx, 1162, word, "Unknown SAT directive \"%.20s\"", Cfg_EchoWord(ctx, word)), false;
            }
            char* method = Cfg_NextToken(&block);
            if (*method == '\0') return Cfg_Error(ctx, 1149, method, kEndOfLine), false;
            if (Str_EqualNoCase(method, "TRANSPOSE")) {
                t->method = kTranspose;
            } else if (Str_EqualNoCase(method, "ALLTOONE")) {
                t->method = kAllToOne;
            } else {
                return Cfg_ErrorF(ctx, 1159, method, "Unknown SAT method \"%.20s\"", Cfg_EchoWord(ctx, method)), false;
            }
        }
    }
    while (Ascii_IsBlank(**cursor)) ++*cursor;
    *last = *cursor;
    uint32_t address = 0;
    if (!cfgvalue::ReadAddress(ctx, cursor, 1168, &address, t->text)) return false;
    t->value = address;
    if (t->method == kTranspose) t->value = htonl(ntohl(address) - ntohl(FirstAddress(base)));
    return true;
}

// The first word arrives separately in token and the remainder in rest. Name and log options are
// held in locals because the record is not allocated until the type is known.
int32_t ReadLine(int32_t phase, char* rest, CfgParseCtx* ctx, char* token) {
    char* cursor = rest;
    char* word = token;
    char name[32] = "";
    CfgLogOptions ownLog{};
    bool hasLog = false;
    if (Str_EqualNoCase(word, "NAME")) {
        char* value = Cfg_NextToken(&cursor);
        if (*value == '\0') return Cfg_Error(ctx, 929, value, kEndOfLine);
        Str_CopyN(name, sizeof name, value, sizeof name - 1);
        word = Cfg_NextToken(&cursor);
        if (*word == '\0') return Cfg_Error(ctx, 932, word, kEndOfLine);
    }
    if (Str_EqualNoCase(word, "LOG")) {
        ownLog = {5, Cfg_AllLogReceivers()};
        hasLog = true;
        word = Cfg_NextToken(&cursor);
        if (*word == '\0') return Cfg_Error(ctx, 938, word, kEndOfLine);
    } else if (Str_EqualNoCase(word, "XLOG")) {
        cursor = Cfg_ParseLogOptions(cursor, &ownLog, ctx);
        if (cursor == nullptr) return 0;
        hasLog = true;
        word = Cfg_NextToken(&cursor);
        if (*word == '\0') return Cfg_Error(ctx, 948, word, kEndOfLine);
    }
    int32_t type = Str_EqualNoCase(word, "REPORT") ? kReport : Str_EqualNoCase(word, "QUERY") ? kQuery : 0;
    // Checked before the allocation, so a line of unknown type takes no record.
    if (type == 0) return Cfg_Error(ctx, 976, word, "Unknown Type");
    auto* rule = static_cast<CfgIgmpRule*>(VChunk_Alloc(&s_rules));
    if (rule == nullptr) return Cfg_ErrorNoLine(ctx, type == kReport ? 959 : 971, kOutOfMemory);
    rule->type = type;
    std::memcpy(rule->name, name, sizeof name);
    rule->ownLog = ownLog;
    // The pointer refers to the record's own copy, since the local options end with this call.
    rule->log = hasLog ? &rule->ownLog : Cfg_DefaultLogOptions();

    word = Cfg_NextToken(&cursor);
    if (*word == '\0') return Cfg_Error(ctx, 1013, word, kEndOfLine);
    rule->action = Action(word);
    if (rule->action == 0) return Cfg_Error(ctx, 1021, word, "Unknown Action");
    rule->flags = 0;

    rule->srcIfaces = Cfg_ParseIfaceRef(nullptr, -1, &cursor, ctx);
    if (rule->srcIfaces == nullptr) return 0;
    rule->srcNet = Cfg_ParseNetExpr(nullptr, &cursor, ctx);
    if (rule->srcNet == nullptr) return 0;
    // Left out, the destination interfaces are every interface; the attempt's error is dropped.
    rule->dstIfaces = Cfg_TryIfaceRef(-1, &cursor, ctx);
    // The attempt has to leave the cursor in place when it fails, because the same word is then
    // read as the destination network.
    if (rule->dstIfaces == nullptr) {
        // 7 is the three interface kind bits together (1 + 2 + 4), so the set covers core, tunnel
        // and VLAN interfaces.
        rule->dstIfaces = Cfg_TypeMaskSet(7);
        if (rule->dstIfaces == nullptr) return Cfg_ErrorNoLine(ctx, 1059, kOutOfMemory);
    }
    struct Simple {
        int32_t site;
        CfgNetValue** into;
    };
    char* last = cursor;
    // Three mandatory operands in fixed order, each with its own error site. The start of the
    // latest one is kept in last, since at the end of the line the cursor has nothing useful to
    // point at.
    for (const Simple& s : {Simple{1062, &rule->dstNet}, Simple{1065, &rule->groups}, Simple{1110, &rule->sources}}) {
        while (Ascii_IsBlank(*cursor)) ++cursor;
        last = cursor;
        if (!cfgvalue::ReadSimpleNet(ctx, &cursor, s.site, s.into)) return 0;
    }

    rule->source.method = kNoTranslation;
    rule->group.method = kNoTranslation;
    // At most two translations, in either order. Any other word is put back, as it may be the
    // relay interface or the filter word. Repeating a keyword overwrites the first address.
    for (int i = 0; i < 2; ++i) {
        while (Ascii_IsBlank(*cursor)) ++cursor;
        if (*cursor == '\0') break;
        word = Cfg_NextToken(&cursor);
        bool group = Str_EqualNoCase(word, "SETMGROUP");
        if (!group && !Str_EqualNoCase(word, "SETMSRC")) {
            Cfg_PutBackToken(word, &cursor);
            break;
        }
        if (!ReadTranslation(group ? &rule->group : &rule->source, group ? rule->groups : rule->sources, &cursor,
                             &last, ctx)) {
            return 0;
        }
    }

    if (rule->action == kDrop) {
        // A DROP rule forwards nothing, so no relay is read and the next word is left for the
        // filter check.
        rule->relay = Cfg_TypeMaskSet(0);
    } else {
        while (Ascii_IsBlank(*cursor)) ++cursor;
        // Whatever word stands here is read as the relay interfaces, so in SNOOP and PROXY rules
        // the filter word can only follow them.
        if (*cursor != '\0') {
            rule->relay = Cfg_ParseIfaceRef(nullptr, -1, &cursor, ctx);
            if (rule->relay == nullptr) return 0;
        } else if (type == kReport) {
            // A REPORT rule may leave the relay out and gets the set for an empty kind mask; a
            // QUERY rule without one is an error.
            rule->relay = Cfg_TypeMaskSet(0);
        } else {
            return Cfg_Error(ctx, 1233, last, "Query Rules must have an outputif");
        }
    }
    // Only a failed Cfg_TypeMaskSet gets this far with null, as a failed parse has already
    // returned.
    if (rule->relay == nullptr) return Cfg_ErrorNoLine(ctx, 1059, kOutOfMemory);

    word = Cfg_NextToken(&cursor);
    // Query rules filter even without the word. For reports, FILTER and STICKY have the same
    // effect, and an empty word at the end of the line leaves the bit clear.
    if (type == kQuery || Str_EqualNoCase(word, "FILTER") || Str_EqualNoCase(word, "STICKY")) rule->flags |= 1;
    rule->line = ctx->line;
    rule->disabled = phase == CfgPhase_RemLine ? 1 : 0;
    return 1;
}

// Maps an empty text to null, so a reader gets either null or a string with content.
const char* Text(const CfgNetValue* value) { return value && value->text && *value->text ? value->text : nullptr; }

}  // namespace

int32_t CfgSect_IgmpRules(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    switch (phase) {
    case CfgPhase_GlobalInit:
        // Falls through so that the rule store is also set up at program start, ahead of the first
        // Begin.
        if (!Cfg_MultiplexPoolInit()) return 0;
        [[fallthrough]];
    case CfgPhase_Begin:
        return VChunk_Init(&s_rules, sizeof(CfgIgmpRule), 0) ? 1 : Cfg_ErrorNoLine(ctx, 393, kOutOfMemory);
    case CfgPhase_Line:
    case CfgPhase_RemLine:
        return ReadLine(phase, rest, ctx, token);
    case CfgPhase_Free:
        VChunk_Free(&s_rules);
        return 1;
    case CfgPhase_GlobalExit:
        Cfg_MultiplexPoolDestroy();
        return 1;
    default:
        return 1;
    }
}

uint32_t Cfg_GetIgmpRuleCount() { return s_rules.count; }

// Clears both outputs before filling them, and returns 0 without touching them for a bad index or
// a null argument. The interface and network texts are borrowed from the rule's objects, so the
// result must not outlive them.
int32_t Cfg_GetIgmpRule(CfgOrigin* origin, CfgRuleRec* r, uint32_t index) {
    const CfgIgmpRule* rule = VChunk_At<CfgIgmpRule>(s_rules, index);
    if (rule == nullptr || origin == nullptr || r == nullptr) return 0;
    std::memset(origin, 0, sizeof *origin);
    std::memset(r, 0, sizeof *r);
    origin->line = rule->line;
    origin->disabled = rule->disabled;
    Str_CopyN(r->name, sizeof r->name, rule->name, sizeof r->name - 1);
    Str_CopyN(r->action, sizeof r->action,
              rule->action == kSnoop ? "Snoop" : rule->action == kProxy ? "Proxy" : "Drop", sizeof r->action - 1);
    r->srcIface = rule->srcIfaces->text;
    r->srcNet = rule->srcNet->text;
    r->dstIface = rule->dstIfaces->text;
    r->dstNet = rule->dstNet->text;
    Cfg_ExportLogOptions(&r->logOptions, rule->log);
    r->igmp.type = rule->type;
    r->igmp.groups = Text(rule->groups);
    r->igmp.sources = Text(rule->sources);
    r->igmp.relayIface = rule->relay ? rule->relay->text : nullptr;
    r->igmp.filter = int32_t(rule->flags & 1);
    r->igmp.groupTranslation = rule->group.text[0] != '\0';
    Str_CopyN(r->igmp.groupAddress, sizeof r->igmp.groupAddress, rule->group.text, 31);
    // Set only when there is a translation at all; a TRANSPOSE rule shows as translated with this
    // flag at 0.
    r->igmp.groupAllToOne = r->igmp.groupTranslation && rule->group.method == kAllToOne;
    r->igmp.sourceTranslation = rule->source.text[0] != '\0';
    Str_CopyN(r->igmp.sourceAddress, sizeof r->igmp.sourceAddress, rule->source.text, 31);
    r->igmp.sourceAllToOne = r->igmp.sourceTranslation && rule->source.method == kAllToOne;
    return 1;
}

// The stored translation values, which no record hands out: (group, source), network order.
int32_t Cfg_IgmpRuleTranslationValues(uint32_t index, uint32_t* group, uint32_t* source) {
    // Both output pointers must be valid, as they are written unchecked once the rule is found. An
    // unknown index leaves them untouched.
    const CfgIgmpRule* rule = VChunk_At<CfgIgmpRule>(s_rules, index);
    if (rule == nullptr) return 0;
    *group = rule->group.value;
    *source = rule->source.value;
    return 1;
}
