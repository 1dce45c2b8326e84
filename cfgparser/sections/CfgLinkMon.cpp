// LINKMON and PINGMON: "GROUP <hosts> [options]", one list of groups for both rows.
#include <arpa/inet.h>

#include <cstring>

#include "cfgparser/CfgAccessors.h"
#include "cfgparser/CfgTokenizer.h"
#include "cfgparser/engine/CfgEngine.h"
#include "cfgparser/engine/CfgStore.h"
#include "cfgparser/sections/CfgIfaceStore.h"
#include "cfgparser/sections/CfgNetObjects.h"
#include "cfgparser/sections/CfgRouteTables.h"
#include "cfgparser/sections/CfgSections.h"
#include "foundation/Ascii.h"
#include "foundation/Format.h"
#include "foundation/StrNumber.h"

namespace {

// Turns group lines into fixed-size records in one chunk store and hands them to readers by index.
// The section function sets up and frees that store for the LINKMON row alone, so the other row's
// groups land behind the same index and need LINKMON's begin phase to have run. A group line is
// allocated first, given its defaults, then filled from the host expression and the option words.
// Records keep pointers to the network object and the routing table rather than copies, and the
// getter passes their texts on.
constexpr const char* kOutOfMemory = "Out of memory allocating configuration data";
constexpr const char* kEndOfLine = "Unexpected end of line";
constexpr uint32_t kMaxHosts = 16;
constexpr uint32_t kDefaultPingInterval = 250;

// useSharedIp and routingTable are written just when their option word appears, so a record has to
// start out zeroed for a missing word to mean "off" and "no table".
struct CfgLinkMon {
    uint32_t hosts[kMaxHosts];  // network order
    // Number of valid entries at the front of hosts, 0 to 16. Zero is a legal state for a group
    // that was too large.
    uint32_t hostCount;
    int32_t useSharedIp;
    uint32_t lossBeforeDown;
    uint32_t initGracePeriod;
    uint32_t pingInterval;
    int32_t action;
    const CfgRoutingTable* routingTable;
    const CfgNetValue* hostNetwork;
    int32_t disabled;
    int32_t line;
};

VChunk s_groups;

// Expands the ranges into single addresses; more than 16 in all leaves the group without hosts.
// Addresses are counted before they are expanded, so a wide range never loops.
int32_t SetHosts(CfgLinkMon* group, const CfgNetValue* value, CfgParseCtx* ctx) {
    group->hostCount = 0;
    // The fields a and b change meaning with the mode: for a range they are the first and last
    // address, for a list a is the number of ranges and b.ranges points at them. Wrapping the
    // single range lets both cases share the loops below.
    const IpRange single = {value->a, value->b.last};
    const IpRange* ranges = nullptr;
    uint32_t count = 0;
    if (value->mode == CfgNet_Range) {
        ranges = &single;
        count = 1;
    } else if (value->mode == CfgNet_List) {
        ranges = value->b.ranges;
        count = value->a;
    } else {
        return Cfg_ErrorNoLine(ctx, 124, "Internal error: netobject is not _simplerange nor _rangelist?");
    }
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Comparing and counting need host order; the stored values are in network order.
        uint32_t low = ntohl(ranges[i].first), high = ntohl(ranges[i].last);
        // A range whose first address lies above its last adds nothing here and is skipped by the
        // same test when expanding, so the total matches what gets written to hosts.
        if (low <= high) total += uint64_t(high) - low + 1;
    }
    if (total > kMaxHosts) {
        Cfg_Warn(ctx, 141, Str_FormatTemp("Too many hosts in linkmon group; limit is %u. Ignoring this group.",
                                          unsigned(kMaxHosts)));
        // Reports success with hostCount still 0, so the caller goes on to read the options and
        // the group keeps its place in the store.
        return 1;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t low = ntohl(ranges[i].first), high = ntohl(ranges[i].last);
        for (uint64_t a = low; low <= high && a <= high; ++a) group->hosts[group->hostCount++] = htonl(uint32_t(a));
    }
    return 1;
}

// Reads the next word as a decimal number into a field that already holds its default. The word is
// also handed back through the last parameter. A false result means the error has been reported
// under the given site, so callers just return 0.
bool Number(char** cursor, int32_t site, uint32_t* into, CfgParseCtx* ctx, char** word) {
    *word = Cfg_NextToken(cursor);
    if (**word == '\0') return Cfg_Error(ctx, site, *word, kEndOfLine), false;
    if (Str_ParseULong(into, *word, -1, nullptr, 10) == 0) return Cfg_Error(ctx, site, *word, "Expected numerical value"), false;
    return true;
}

// Parses one line in fixed order: directive, host expression, then options in any order. A
// repeated option overwrites the earlier value.
int32_t ReadGroup(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    if (!Str_EqualNoCase(token, "GROUP")) return Cfg_Error(ctx, 388, token, "Unknown directive in linkmon section");
    auto* group = static_cast<CfgLinkMon*>(VChunk_Alloc(&s_groups));
    if (group == nullptr) return Cfg_ErrorNoLine(ctx, 294, kOutOfMemory);
    // Defaults go in before the options are read, so an option that is absent keeps them.
    group->initGracePeriod = 45;
    group->lossBeforeDown = 7;
    group->pingInterval = kDefaultPingInterval;
    group->action = 1;
    char* cursor = rest;
    while (Ascii_IsBlank(*cursor)) ++cursor;
    // Remembers where the expression starts, because parsing moves the cursor and the error below
    // should point at the expression.
    char* at = cursor;
    CfgNetValue* hosts = Cfg_ParseNetExpr(nullptr, &cursor, ctx);
    if (hosts == nullptr) return 0;
    if (!Cfg_IsSimpleNetValue(hosts)) return Cfg_Error(ctx, 305, at, "Expected 'simple' network object");
    group->hostNetwork = hosts;
    if (!SetHosts(group, hosts, ctx)) return 0;
    for (char* word = Cfg_NextToken(&cursor); *word; word = Cfg_NextToken(&cursor)) {
        char* value = nullptr;
        if (Str_EqualNoCase(word, "USESHAREDIP")) {
            group->useSharedIp = 1;
            if (!Cfg_HaInUse()) Cfg_Warn(ctx, 322, "'USESHAREDIP' makes no sense for non-HA. Ignoring.");
        } else if (Str_EqualNoCase(word, "INITGRACEPERIOD")) {
            if (!Number(&cursor, 326, &group->initGracePeriod, ctx, &value)) return 0;
        } else if (Str_EqualNoCase(word, "LOSSBEFOREDOWN")) {
            if (!Number(&cursor, 330, &group->lossBeforeDown, ctx, &value)) return 0;
            // A loss count of 0 is raised to 1, so readers find at least 1 here.
            if (group->lossBeforeDown == 0) group->lossBeforeDown = 1;
        } else if (Str_EqualNoCase(word, "PINGINTERVAL")) {
            if (!Number(&cursor, 336, &group->pingInterval, ctx, &value)) return 0;
            // The lower bound is 10 ms: 10 is kept, 9 becomes 250 with a warning.
            if (group->pingInterval < 10) {
                Cfg_Warn(ctx, 340, Str_FormatTemp("Configured PINGINTERVAL %d ms is too low, using default value %d ms "
                                                  "instead",
                                                  int(group->pingInterval), int(kDefaultPingInterval)));
                group->pingInterval = kDefaultPingInterval;
            }
        } else if (Str_EqualNoCase(word, "ACTION")) {
            value = Cfg_NextToken(&cursor);
            if (*value == '\0') return Cfg_Error(ctx, 349, value, kEndOfLine);
            if (Str_EqualNoCase(value, "RECONFIGURE")) group->action = 1;
            else if (Str_EqualNoCase(value, "HAFAILOVER")) group->action = 2;
            else if (Str_EqualNoCase(value, "HAFAILOVER_RECONFIGURE")) group->action = 3;
            else return Cfg_Error(ctx, 358, value, "Unknown linkmon action specified");
        } else if (Str_EqualNoCase(word, "PBRTABLE")) {
            value = Cfg_NextToken(&cursor);
            if (*value == '\0') return Cfg_Error(ctx, 363, value, kEndOfLine);
            // The table is looked up while the line is read, so a named table must already be
            // known at this point. "main" has its own accessor and skips the search by name.
            group->routingTable = Str_EqualNoCase(value, "main") ? Cfg_MainRouteTable() : Cfg_FindRouteTable(value);
            if (group->routingTable == nullptr) {
                return Cfg_ErrorF(ctx, 365, value, "Unknown routing table \"%s\" specified.", value);
            }
        } else {
            return Cfg_Error(ctx, 379, word, "Unknown linkmon group directive");
        }
    }
    // A remark line is parsed and checked like a live one; the flag is what tells them apart for
    // readers.
    group->disabled = phase == CfgPhase_RemLine ? 1 : 0;
    group->line = ctx->line;
    return 1;
}

}  // namespace

int32_t CfgSect_LinkMon(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    // Both rows arrive here, and the section name decides which of them owns the store.
    bool linkmonRow = Str_EqualNoCase(Cfg_CurrentSectionName(ctx), "LINKMON");
    switch (phase) {
    case CfgPhase_Begin:
        // A store that cannot be set up shows at the first group line (S294).
        if (linkmonRow) VChunk_Init(&s_groups, sizeof(CfgLinkMon), 0);
        return 1;
    case CfgPhase_Line:
    case CfgPhase_RemLine:
        return ReadGroup(phase, rest, token, ctx);
    case CfgPhase_Free:
        // Freed by the row that set it up, so the other row's free phase leaves the shared records
        // alone.
        if (linkmonRow) VChunk_Free(&s_groups);
        return 1;
    default:
        return 1;
    }
}

uint32_t Cfg_GetLinkMonCount() { return s_groups.count; }

// Returns 0 for an index without a group or a null output, leaving both outputs untouched;
// otherwise both are zeroed before they are filled.
int32_t Cfg_GetLinkMon(CfgOrigin* origin, CfgLinkMonRec* record, uint32_t index) {
    const CfgLinkMon* group = VChunk_At<CfgLinkMon>(s_groups, index);
    if (group == nullptr || origin == nullptr || record == nullptr) return 0;
    std::memset(origin, 0, sizeof *origin);
    std::memset(record, 0, sizeof *record);
    origin->disabled = group->disabled;
    origin->line = group->line;
    // Readers get the text of the network object, not the expanded addresses, so a group dropped
    // for its size still shows its hosts.
    record->hosts = group->hostNetwork && group->hostNetwork->text ? group->hostNetwork->text : "";
    record->useSharedIp = group->useSharedIp;
    record->lossBeforeDown = group->lossBeforeDown;
    record->initGracePeriod = group->initGracePeriod;
    record->pingInterval = group->pingInterval;
    record->action = group->action;
    // Stays null from the memset when no table was given or its name is empty.
    if (group->routingTable && group->routingTable->name[0]) record->routingTable = group->routingTable->name;
    return 1;
}
