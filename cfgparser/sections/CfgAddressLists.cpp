// BLACKLIST and WHITELIST: "IP { <range> [<protocol> [<port>] | <service>] }" and
// "SCHEDULE { NAME <schedule> | TIMESPEC {...} }" blocks, one entry a line, one store a section.
#include <cstring>

#include "cfgparser/CfgAccessors.h"
#include "cfgparser/CfgTokenizer.h"
#include "cfgparser/engine/CfgEngine.h"
#include "cfgparser/engine/CfgStore.h"
#include "cfgparser/sections/CfgSchedules.h"
#include "cfgparser/sections/CfgSections.h"
#include "cfgparser/sections/CfgServices.h"
#include "foundation/Ascii.h"
#include "foundation/StrNumber.h"

namespace {

// Reads blacklist and whitelist rows into two chunked stores and later hands them out as flat
// records. CfgSect_AddressLists is driven by phase and sends active and REM rows to ReadLine,
// which allocates an entry and lets ReadAddress and ReadSchedule fill it from the braced blocks.
// The name of the current section picks the store. Both stores are set up and released during the
// blacklist section's turn, so that turn must come before any row of either list.
constexpr const char* kOutOfMemory = "Out of memory allocating configuration data";
constexpr const char* kEndOfLine = "Unexpected end of line";
constexpr const char* kBraced = "Expected braced section";

// ReadAddress takes 0 to mean that no keyword matched, so no code here may be 0. kService has no
// keyword and is set when the word names a service.
enum : int32_t { kTcp = 1, kUdp = 2, kIcmp = 3, kOther = 4, kTcpUdp = 5, kAll = 6, kService = 7 };

// A row assigns just the fields it mentions. The null tests on service and schedule in
// ExportListEntry therefore rely on VChunk_Alloc handing out zeroed entries.
struct CfgListEntry {
    uint32_t first;
    uint32_t last;
    const CfgService* service;
    int32_t protocol;
    uint32_t port;
    int32_t hasSchedule;
    const CfgScheduleRec* schedule;
    // The range as written in the row, for export; first and last hold the parsed bounds.
    char addressText[64];
    int32_t line;
    int32_t disabled;
};

VChunk s_blacklist;
VChunk s_whitelist;

// A section name other than "blacklist" selects the whitelist store.
VChunk* StoreOf(const CfgParseCtx* ctx) {
    return Str_EqualNoCase(Cfg_CurrentSectionName(ctx), "blacklist") ? &s_blacklist : &s_whitelist;
}

// NAME refers to an existing schedule record, while TIMESPEC creates a record of its own for this
// row. The entry only points at the record in both cases and does not own it.
bool ReadSchedule(CfgListEntry* entry, char** cursor, CfgParseCtx* ctx) {
    char* at = *cursor;
    char* block = Cfg_NextBraced(cursor);
    if (block == nullptr) return Cfg_Error(ctx, 224, at, kBraced), false;
    char* word = Cfg_NextToken(&block);
    if (*word == '\0') return Cfg_Error(ctx, 225, word, kEndOfLine), false;
    if (Str_EqualNoCase(word, "NAME")) {
        char* name = Cfg_NextToken(&block);
        if (*name == '\0') return Cfg_Error(ctx, 229, name, kEndOfLine), false;
        // The lookup runs while the row is being read, so the schedule must already be known at
        // this point.
        entry->schedule = Cfg_FindSchedule(name);
        if (entry->schedule == nullptr) return Cfg_Error(ctx, 233, name, "Couldn't find the specified schedule"), false;
    } else if (Str_EqualNoCase(word, "TIMESPEC")) {
        CfgScheduleRec* own = Cfg_NewSchedule();
        if (own == nullptr) return Cfg_ErrorNoLine(ctx, 240, kOutOfMemory), false;
        if (Cfg_ParseTimespec(own, word, block, ctx) == nullptr) return false;
        own->isInline = 1;
        Cfg_IndexSchedule(own);
        entry->schedule = own;
    } else {
        return Cfg_Error(ctx, 249, word, "Unknown directive"), false;
    }
    entry->hasSchedule = 1;
    return true;
}

bool ReadAddress(CfgListEntry* entry, char** cursor, CfgParseCtx* ctx) {
    char* at = *cursor;
    char* block = Cfg_NextBraced(cursor);
    if (block == nullptr) return Cfg_Error(ctx, 260, at, kBraced), false;
    while (Ascii_IsBlank(*block)) ++block;
    // Cfg_NextAddrRange moves block, so the start is kept for the error position and for cutting
    // out the source text.
    char* start = block;
    IpRange range{};
    if (!Cfg_NextAddrRange(&block, &range)) {
        return Cfg_Error(ctx, 261, start, "Expected range name or numeric IP range"), false;
    }
    entry->first = range.first;
    entry->last = range.last;
    size_t length = size_t(block - start);
    while (length > 0 && static_cast<unsigned char>(start[length - 1]) <= 32) --length;
    // Text beyond 63 characters is cut, which leaves room for the terminator; the numeric bounds
    // are not affected.
    Str_CopyN(entry->addressText, sizeof entry->addressText, start, length < 63 ? length : 63);
    char* word = Cfg_NextToken(&block);
    if (*word == '\0') {
        entry->protocol = kAll;
        return true;
    }
    // Services are looked up before the protocol keywords, so a service that shares a keyword's
    // name wins. No port is read after a service name.
    if (const CfgService* service = Cfg_FindService(word)) {
        entry->service = service;
        entry->protocol = kService;
        return true;
    }
    static const struct {
        const char* word;
        int32_t code;
    } kProtocols[] = {{"TCP", kTcp}, {"UDP", kUdp}, {"ICMP", kIcmp}, {"OTHER", kOther}, {"TCPUDP", kTcpUdp}, {"ALL", kAll}};
    int32_t protocol = 0;
    for (const auto& p : kProtocols) {
        if (Str_EqualNoCase(word, p.word)) protocol = p.code;
    }
    if (protocol == 0) return Cfg_Error(ctx, 285, word, "Unknown protocol or service"), false;
    entry->protocol = protocol;
    char* port = Cfg_NextToken(&block);
    if (*port == '\0') return true;
    // The number is converted before the protocol is checked: "ICMP abc" fails with 292, "ICMP 80"
    // with 297.
    if (Str_ParseULong(&entry->port, port, -1, nullptr, 10) == 0) {
        return Cfg_Error(ctx, 292, port, "Expected numerical value"), false;
    }
    if (protocol != kTcp && protocol != kUdp && protocol != kTcpUdp) {
        return Cfg_Error(ctx, 297, port, "Ports can only be applied to TCP or UDP protocols"), false;
    }
    return true;
}

int32_t ReadLine(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    auto* entry = static_cast<CfgListEntry*>(VChunk_Alloc(StoreOf(ctx)));
    if (entry == nullptr) return Cfg_ErrorNoLine(ctx, 216, kOutOfMemory);
    char* cursor = rest;
    bool address = false;
    // The engine has already cut off the first word, so the loop starts with token and takes later
    // words from rest. IP and SCHEDULE may come in either order.
    for (char* word = token; *word; word = Cfg_NextToken(&cursor)) {
        if (Str_EqualNoCase(word, "SCHEDULE")) {
            if (!ReadSchedule(entry, &cursor, ctx)) return 0;
        } else if (Str_EqualNoCase(word, "IP")) {
            if (!ReadAddress(entry, &cursor, ctx)) return 0;
            address = true;
        } else {
            return Cfg_Error(ctx, 314, word, "Unknown directive");
        }
    }
    // A row with just a SCHEDULE block is refused, since the entry would have no range to apply
    // to.
    if (!address) return Cfg_Error(ctx, 321, cursor, "IP address was not specified");
    entry->line = ctx->line;
    // A REM row goes through the same parsing and the same errors as an active one, and is kept
    // with this mark.
    entry->disabled = phase == CfgPhase_RemLine ? 1 : 0;
    return 1;
}

int32_t ExportListEntry(CfgOrigin* origin, CfgListEntryRec* record, const VChunk& store, uint32_t index) {
    const CfgListEntry* entry = VChunk_At<CfgListEntry>(store, index);
    if (entry == nullptr || origin == nullptr || record == nullptr) return 0;
    // Both records are cleared first, so a row without a service or schedule exports empty names
    // and zeros.
    std::memset(origin, 0, sizeof *origin);
    std::memset(record, 0, sizeof *record);
    origin->disabled = entry->disabled;
    origin->line = entry->line;
    Str_CopyN(record->address, sizeof record->address, entry->addressText, 63);
    if (entry->service) Str_CopyN(record->service, sizeof record->service, entry->service->name, 31);
    record->protocol = entry->protocol;
    record->port = entry->port;
    if (entry->schedule) {
        Str_CopyN(record->scheduleName, sizeof record->scheduleName, entry->schedule->name, 31);
        // The record is copied by value, so the caller gets the schedule's fields along with its
        // name.
        record->schedule = *entry->schedule;
    }
    return 1;
}

}  // namespace

int32_t CfgSect_AddressLists(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    bool blacklistRow = Str_EqualNoCase(Cfg_CurrentSectionName(ctx), "blacklist");
    switch (phase) {
    case CfgPhase_Begin:
        // The handler serves two section names. Acting on the blacklist turn alone keeps the
        // stores from being set up a second time over the first.
        if (!blacklistRow) return 1;
        if (!VChunk_Init(&s_blacklist, sizeof(CfgListEntry), 0)) return Cfg_ErrorNoLine(ctx, 91, kOutOfMemory);
        if (!VChunk_Init(&s_whitelist, sizeof(CfgListEntry), 0)) return Cfg_ErrorNoLine(ctx, 93, kOutOfMemory);
        return 1;
    case CfgPhase_Line:
    case CfgPhase_RemLine:
        return ReadLine(phase, rest, token, ctx);
    case CfgPhase_Free:
        if (!blacklistRow) return 1;
        VChunk_Free(&s_whitelist);
        VChunk_Free(&s_blacklist);
        return 1;
    default:
        return 1;
    }
}

// Disabled rows are counted too; the exported origin tells them apart.
uint32_t Cfg_GetBlacklistCount() { return s_blacklist.count; }
int32_t Cfg_GetBlacklist(CfgOrigin* origin, CfgListEntryRec* record, uint32_t index) {
    return ExportListEntry(origin, record, s_blacklist, index);
}
uint32_t Cfg_GetWhitelistCount() { return s_whitelist.count; }
int32_t Cfg_GetWhitelist(CfgOrigin* origin, CfgListEntryRec* record, uint32_t index) {
    return ExportListEntry(origin, record, s_whitelist, index);
}
