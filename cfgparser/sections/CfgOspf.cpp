// OSPFROUTER sections: process-level lines, AUTH, AREA and AGGREGATE, IFACE, NEIGHBOR and
// VLINK, and the checks at the section's END. Areas, aggregates and neighbours of one process
// are few and are walked; names across processes answer from per-parse indexes.
#include "cfgparser/sections/CfgOspf.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

#include "cfgparser/CfgTokenizer.h"
#include "cfgparser/engine/CfgEngine.h"
#include "cfgparser/sections/CfgIfaceStore.h"
#include "cfgparser/sections/CfgIfaceTable.h"
#include "cfgparser/sections/CfgNetObjects.h"
#include "cfgparser/sections/CfgSections.h"
#include "cfgparser/sections/CfgValueForms.h"
#include "foundation/Ascii.h"
#include "foundation/Format.h"
#include "foundation/StrNumber.h"
#include "foundation/SecretWipe.h"

using cfgvalue::ReadAddress;
using cfgvalue::ReadBandwidth;
using cfgvalue::ReadBool;
using cfgvalue::ReadNumber;
using cfgvalue::ReadNumber16;
using cfgvalue::ReadSimpleNet;

namespace {

// Turns the lines of an OSPF section into process records that other code can look up by index or
// name. CfgSect_OspfRouter is driven by phase: Begin prepares the shared stores, SectionStart adds
// a process and makes it current, lines are dispatched by keyword to readers that append to that
// process, and SectionEnd runs the checks that need the whole section. Readers return 1 to go on
// and 0 after an error, while unknown keywords mostly only warn. An area has to be defined before
// the lines that name it, and an interface before its neighbours. Records stay readable until the
// Free phase, which wipes the authentication keys and releases the stores.
constexpr const char* kOutOfMemory = "Out of memory allocating configuration data";
constexpr const char* kEndOfLine = "Unexpected end of line";
constexpr const char* kBraced = "Expected braced section";
// Divided by an interface's BANDWIDTH to get its metric when the section sets no
// REFERENCE_BANDWITH: 1000000000 / 100000000 gives metric 10.
constexpr uint64_t kDefaultReferenceBandwidth = 1000000000ull;

// Owns the process records. s_current, the process pointers in areas and interfaces, and the area
// pointers in interfaces and links all point into chunk storage, so records must keep their
// address while a store grows.
VChunk s_processes;
// True between Begin and Free, the only time s_processes may be allocated from.
bool s_setUp = false;
// Sections that passed their END checks in this parse; supplies the number in default process
// names.
unsigned long s_completed = 0;
// The process that line readers append to. Null before the first section and after Final or Free,
// and lines that arrive then are ignored.
CfgOspfProcess* s_current = nullptr;
// Lower-cased names: of the processes whose sections ended, and of every OSPF interface.
std::unordered_map<std::string, uint32_t> s_processNames;
// Counts IFACE lines per interface name across all processes of the parse, so a count above 1 at a
// section's end means the interface was used twice.
std::unordered_map<std::string, uint32_t> s_ifaceNames;

// Builds the key for both name indexes. Lookups must go through it too, or names that differ only
// in case would count as different.
std::string Lower(const char* name) {
    std::string key(name);
    for (char& c : key) c = char(Ascii_ToLower(c));
    return key;
}

// The cast is unchecked, so Rec must be the type whose size the store was initialised with.
// Callers read fields they have not set, such as area->stub or o->area, and so depend on new
// records being zeroed.
template <class Rec>
Rec* Append(VChunk& store) {
    return static_cast<Rec*>(VChunk_Alloc(&store));
}

// Last step of a record's reader. A non-zero line marks the record as completely read, which
// ReadNeighborLine tests. A RemLine record passes the same parsing and checks as a live one and
// differs only in its disabled flag. The result 1 lets readers return this call directly.
template <class Rec>
int32_t Finish(Rec* record, int32_t phase, CfgParseCtx* ctx) {
    record->line = ctx->line;
    record->disabled = phase == CfgPhase_RemLine ? 1 : 0;
    return 1;
}

// Reports a problem without stopping the parse. The position is cleared afterwards so that a later
// message does not point at this word.
void Warn(CfgParseCtx* ctx, int32_t site, char* at, const char* message) {
    ctx->errorPos = at;
    Cfg_Warn(ctx, site, message);
    ctx->errorPos = nullptr;
}

// Used to note where a value starts before a reader moves the cursor past it, so that a range
// error can point at the value itself.
char* SkipBlanks(char* p) {
    while (Ascii_IsBlank(*p)) ++p;
    return p;
}

// Ignores case and passes over records with no name yet. Returns null when nothing matches;
// ReadAreaLine uses that to detect duplicates, ReadArea to reject unknown names.
CfgOspfArea* FindArea(CfgOspfProcess* process, const char* name) {
    for (uint32_t i = 0; i < process->areas.count; ++i) {
        auto* area = VChunk_At<CfgOspfArea>(process->areas, i);
        if (area->name[0] && Str_EqualNoCase(area->name, name)) return area;
    }
    return nullptr;
}

// Resolves an area name within the current process only. Since it searches what has been read so
// far, the AREA line has to come before the line that refers to it. The callers' !ok tests rely on
// Cfg_Error returning 0.
int32_t ReadArea(CfgParseCtx* ctx, char** cursor, int32_t missingSite, int32_t unknownSite, CfgOspfArea** target) {
    char* name = Cfg_NextToken(cursor);
    if (*name == '\0') return Cfg_Error(ctx, missingSite, name, kEndOfLine);
    *target = FindArea(s_current, name);
    if (*target == nullptr) return Cfg_Error(ctx, unknownSite, name, "Unknown OSPF AREA");
    return 1;
}

// ---- process-level lines ----

int32_t ReadDebug(CfgParseCtx* ctx, char** cursor, CfgOspfProcess* p) {
    // Kept because the cursor may have moved by the time a missing brace is reported.
    char* at = *cursor;
    char* block = Cfg_NextBraced(cursor);
    if (block == nullptr) return Cfg_Error(ctx, 1311, SkipBlanks(at), kBraced);
    // The position in this table is the index into p->debug, so the order must match the one given
    // beside kCfgOspfDebugItems: HELLO 2 sets debug[1] to 2.
    static const struct {
        const char* word;
        int32_t site;
        int32_t rangeSite;
    } kItems[kCfgOspfDebugItems] = {{"PACKET", 1317, 1318}, {"HELLO", 1322, 1323}, {"DDESC", 1327, 1328},
                                    {"EXCHANGE", 1332, 1333}, {"LSA", 1337, 1338}, {"SPF", 1342, 1343},
                                    {"ROUTE", 1347, 1348}};
    // An empty token marks the end of the block. Items that are not listed keep the level they
    // had.
    for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
        int32_t item = -1;
        for (int32_t i = 0; i < kCfgOspfDebugItems && item < 0; ++i) {
            if (Str_EqualNoCase(word, kItems[i].word)) item = i;
        }
        if (item < 0) return Cfg_Error(ctx, 1351, word, "Unknown OSPFAS:DEBUG argument");
        char* value = SkipBlanks(block);
        if (!ReadNumber(ctx, &block, kItems[item].site, &p->debug[item])) return 0;
        // Levels 0 to 3 pass and 4 is refused. The number is already stored at this point, but the
        // error fails the line.
        if (p->debug[item] > 3) {
            return Cfg_Error(ctx, kItems[item].rangeSite, value, "Debug level must be in the range 0->3");
        }
    }
    return 1;
}

// Handles the keywords that set fields of the process itself, reached when CfgSect_OspfRouter
// matches none of the record keywords. Repeating a simple setting overwrites the earlier value.
int32_t ReadProcessLine(char* token, char* cursor, CfgParseCtx* ctx) {
    CfgOspfProcess* p = s_current;
    if (Str_EqualNoCase(token, "NAME")) {
        char* name = Cfg_NextToken(&cursor);
        if (*name == '\0') return Cfg_Error(ctx, 1193, name, kEndOfLine);
        // Replaces the default name given by StartSection and keeps at most 31 characters.
        // Uniqueness is checked only in EndSection, so NAME may stand anywhere in the section.
        Str_CopyN(p->name, sizeof p->name, name, sizeof p->name - 1);
        return 1;
    }
    if (Str_EqualNoCase(token, "ROUTERID")) return ReadAddress(ctx, &cursor, 1203, &p->routerId, p->routerIdText);
    if (Str_EqualNoCase(token, "ROUTERID_HAMASTER")) {
        return ReadAddress(ctx, &cursor, 1213, &p->routerIdHaMaster, p->routerIdHaMasterText);
    }
    if (Str_EqualNoCase(token, "ROUTERID_HASLAVE")) {
        return ReadAddress(ctx, &cursor, 1222, &p->routerIdHaSlave, p->routerIdHaSlaveText);
    }
    if (Str_EqualNoCase(token, "RFC1583")) return ReadBool(ctx, &cursor, 1233, &p->rfc1583);
    if (Str_EqualNoCase(token, "LSAOPAQUE")) return ReadBool(ctx, &cursor, 1239, &p->lsaOpaque);
    if (Str_EqualNoCase(token, "SPF_HOLDTIME") || Str_EqualNoCase(token, "SPF-HOLDTIME")) {
        return ReadNumber(ctx, &cursor, 1248, &p->spfHoldTime);
    }
    if (Str_EqualNoCase(token, "SPF_DELAY") || Str_EqualNoCase(token, "SPF-DELAY")) {
        return ReadNumber(ctx, &cursor, 1257, &p->spfDelay);
    }
    if (Str_EqualNoCase(token, "LSA_GROUP_PACING") || Str_EqualNoCase(token, "LSA-GROUP-PACING")) {
        char* value = SkipBlanks(cursor);
        if (!ReadNumber(ctx, &cursor, 1266, &p->lsaGroupPacing)) return 0;
        // 1800 itself is accepted; 1801 is the first value refused.
        if (p->lsaGroupPacing > 1800) return Cfg_Error(ctx, 1267, value, "LSA-GROUP-PACING over 1800 is not allowed");
        return 1;
    }
    if (Str_EqualNoCase(token, "REFERENCE_BANDWITH")) return ReadBandwidth(ctx, &cursor, 1276, &p->referenceBandwidth);
    if (Str_EqualNoCase(token, "MEMORYMAXUSAGE")) return ReadNumber(ctx, &cursor, 1285, &p->memoryMaxUsage);
    if (Str_EqualNoCase(token, "ROUTES_HOLDTIME")) return ReadNumber(ctx, &cursor, 1292, &p->routesHoldTime);
    if (Str_EqualNoCase(token, "NOSPF")) return ReadBool(ctx, &cursor, 1299, &p->noSpf);
    if (Str_EqualNoCase(token, "DEBUG")) return ReadDebug(ctx, &cursor, p);
    if (Str_EqualNoCase(token, "LOG")) {
        // A bare LOG replaces the whole option set, including anything an earlier XLOG line set
        // up.
        p->log = {5, Cfg_AllLogReceivers()};
        return 1;
    }
    if (Str_EqualNoCase(token, "XLOG")) return Cfg_ParseLogOptions(cursor, &p->log, ctx) ? 1 : 0;
    // Interfaces and links copy this block when their own line is read, so an AUTH line placed
    // after an IFACE line does not change that interface.
    if (Str_EqualNoCase(token, "AUTH")) return Cfg_ParseOspfAuth(&p->auth, cursor, ctx);
    // The rest of the line is dropped and the section continues.
    Warn(ctx, 1944, token, "Unknown OSPFAS option");
    return 1;
}

// ---- AREA and AGGREGATE ----

int32_t ReadStub(CfgParseCtx* ctx, char** cursor, CfgOspfArea* area) {
    char* at = *cursor;
    char* block = Cfg_NextBraced(cursor);
    if (block == nullptr) return Cfg_Error(ctx, 1429, SkipBlanks(at), kBraced);
    if (!ReadBool(ctx, &block, 1431, &area->stub)) return 0;
    // A stub area summarizes unless told otherwise. The default has to be set before the loop so
    // that an explicit SUMMARIZE in the block can still turn it off.
    if (area->stub) area->summarize = 1;
    for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
        int32_t ok = 1;
        if (Str_EqualNoCase(word, "SUMMARIZE")) {
            ok = ReadBool(ctx, &block, 1439, &area->summarize);
        } else if (Str_EqualNoCase(word, "METRIC")) {
            ok = ReadNumber(ctx, &block, 1441, &area->stubMetric);
        } else if (Str_EqualNoCase(word, "NSSA")) {
            ok = ReadBool(ctx, &block, 1443, &area->nssa);
        } else {
            // Only the unknown word is skipped. A value after it is read as the next keyword and
            // normally brings a second warning.
            Warn(ctx, 1445, word, "Unknown STUB parameter");
        }
        if (!ok) return 0;
    }
    return 1;
}

// Reads the two optional network filters of an area. An unknown word here fails the line, whereas
// the STUB block only warns.
int32_t ReadImportFilter(CfgParseCtx* ctx, char** cursor, CfgOspfArea* area) {
    char* at = *cursor;
    char* block = Cfg_NextBraced(cursor);
    if (block == nullptr) return Cfg_Error(ctx, 1453, SkipBlanks(at), kBraced);
    for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
        int32_t ok = 1;
        if (Str_EqualNoCase(word, "EXTERNAL")) {
            ok = ReadSimpleNet(ctx, &block, 1458, &area->externalFilter);
        } else if (Str_EqualNoCase(word, "INTERAREA")) {
            ok = ReadSimpleNet(ctx, &block, 1460, &area->interAreaFilter);
        } else {
            return Cfg_Error(ctx, 1462, word, "Unknown IMPORTFILTER parameter");
        }
        if (!ok) return 0;
    }
    return 1;
}

// Reads one AREA line. The name is checked for duplicates before the record is appended, as the
// new record would otherwise match itself.
int32_t ReadAreaLine(int32_t phase, char* cursor, CfgParseCtx* ctx) {
    CfgOspfProcess* p = s_current;
    char* name = Cfg_NextToken(&cursor);
    if (*name == '\0') return Cfg_Error(ctx, 1400, name, kEndOfLine);
    if (FindArea(p, name)) return Cfg_Error(ctx, 1404, name, "Area have already been defined");
    auto* area = Append<CfgOspfArea>(p->areas);
    if (area == nullptr) return Cfg_ErrorNoLine(ctx, 1407, kOutOfMemory);
    // The nested store must exist before any AGGREGATE line can name this area, because
    // ReadAggregateLine appends to it directly.
    if (!VChunk_Init(&area->aggregates, sizeof(CfgOspfAggregate), 0)) return Cfg_ErrorNoLine(ctx, 1410, kOutOfMemory);
    area->process = p;
    Str_CopyN(area->name, sizeof area->name, name, sizeof area->name - 1);
    for (char* word = Cfg_NextToken(&cursor); *word; word = Cfg_NextToken(&cursor)) {
        int32_t ok = 1;
        if (Str_EqualNoCase(word, "ID")) {
            ok = ReadAddress(ctx, &cursor, 1420, &area->id, area->idText);
            // The bound i + 1 < count leaves out the last record, which is the area being read.
            // With three areas stored, only 0 and 1 are compared.
            for (uint32_t i = 0; ok && i + 1 < p->areas.count; ++i) {
                if (VChunk_At<CfgOspfArea>(p->areas, i)->id == area->id) {
                    return Cfg_Error(ctx, 1424, word, "There already exists a area with this ID");
                }
            }
        } else if (Str_EqualNoCase(word, "STUB")) {
            ok = ReadStub(ctx, &cursor, area);
        } else if (Str_EqualNoCase(word, "IMPORTFILTER")) {
            ok = ReadImportFilter(ctx, &cursor, area);
        } else {
            Warn(ctx, 1468, word, "Unknown AREA parameter");
        }
        if (!ok) return 0;
    }
    // These checks wait until the whole line is read so that ID and STUB may come in either order.
    // An area without an ID has id 0 and therefore counts as the backbone here.
    if (area->stub && area->id == 0) {
        return Cfg_Error(ctx, 1472, nullptr, "The backbone area(0.0.0.0) cannot be configurated as a stub");
    }
    // METRIC and SUMMARIZE are read inside the STUB block even when its flag is false, so a false
    // flag followed by METRIC 5 is caught here.
    if (!area->stub && area->stubMetric) return Cfg_Error(ctx, 1475, nullptr, "METRIC can only be specified for stub areas");
    if (!area->stub && area->summarize) return Cfg_Error(ctx, 1478, nullptr, "SUMMARY can only be specified for stub areas");
    return Finish(area, phase, ctx);
}

// Reads one AGGREGATE line in fixed order: the area name, the address range, then optional
// keywords. The record belongs to the area, not directly to the process.
int32_t ReadAggregateLine(int32_t phase, char* cursor, CfgParseCtx* ctx) {
    CfgOspfArea* area = nullptr;
    if (!ReadArea(ctx, &cursor, 1498, 1505, &area)) return 0;
    auto* aggregate = Append<CfgOspfAggregate>(area->aggregates);
    if (aggregate == nullptr) return Cfg_ErrorNoLine(ctx, 1508, kOutOfMemory);
    char* start = SkipBlanks(cursor);
    cursor = start;
    IpRange range{};
    if (!Cfg_NextAddrRange(&cursor, &range)) {
        return Cfg_Error(ctx, 1510, start, "Expected range name or numeric IP range");
    }
    // The range reader can leave the cursor beyond trailing blanks; stepping back keeps them out
    // of the stored text.
    char* end = cursor;
    while (end > start && Ascii_IsBlank(end[-1])) --end;
    // Keeps the range as it was written, name or numbers, cut to 63 characters to fit the field.
    Str_CopyN(aggregate->text, sizeof aggregate->text, start, std::min<size_t>(size_t(end - start), sizeof aggregate->text - 1));
    for (char* word = Cfg_NextToken(&cursor); *word; word = Cfg_NextToken(&cursor)) {
        if (Str_EqualNoCase(word, "ADVERTISE")) {
            if (!ReadBool(ctx, &cursor, 1515, &aggregate->advertise)) return 0;
        } else {
            Warn(ctx, 1517, word, "Unknown NETWORK parameter");
        }
    }
    // A prefix length above 32 means the range cannot be used as a single IPv4 prefix. One address
    // counts as length 32 and passes.
    if (Ip_RangePrefixLen(&range) > 32) return Cfg_Error(ctx, 1521, start, "Invalid range");
    uint32_t first = Ip_ToHost(range.first), last = Ip_ToHost(range.last);
    for (uint32_t i = 0; i + 1 < area->aggregates.count; ++i) {
        const auto* other = VChunk_At<CfgOspfAggregate>(area->aggregates, i);
        uint32_t f = Ip_ToHost(other->first), l = Ip_ToHost(other->last);
        if ((first >= f && first <= l) || (last >= f && last <= l)) {
            return Cfg_Error(ctx, 1527, start, "Aggregation collides with previously defined aggregation");
        }
    }
    aggregate->first = range.first;
    aggregate->last = range.last;
    return Finish(aggregate, phase, ctx);
}

// ---- IFACE, NEIGHBOR and VLINK ----

int32_t ReadAuthBlock(CfgParseCtx* ctx, char** cursor, int32_t site, CfgOspfAuth* auth) {
    char* at = *cursor;
    char* block = Cfg_NextBraced(cursor);
    if (block == nullptr) return Cfg_Error(ctx, site, SkipBlanks(at), kBraced);
    return Cfg_ParseOspfAuth(auth, block, ctx);
}

// Inherited from the process as its block stands at this line.
CfgOspfAuth InheritedAuth() {
    CfgOspfAuth auth = s_current->auth;
    // Only a block written on the interface or link itself sets given again, so the flag tells an
    // own setting from an inherited one.
    auth.given = 0;
    return auth;
}

// Derives the metric from a bandwidth as reference / bandwidth, in whole numbers. It uses the
// reference as it stands now, so REFERENCE_BANDWITH must come before the IFACE line to have an
// effect.
int32_t ReadBandwidthOption(CfgParseCtx* ctx, char** cursor, char* word, CfgOspfIface* o) {
    uint64_t bandwidth = 0;
    // An earlier non-zero METRIC wins, but the value still has to be read so that the loop does
    // not take it for a keyword. In the other order, a later METRIC simply overwrites the derived
    // one.
    if (o->metric != 0) {
        Warn(ctx, 1693, word, "Specified METRIC takes precedence over BANDWIDTH");
        return ReadBandwidth(ctx, cursor, 1696, &bandwidth);
    }
    char* value = SkipBlanks(*cursor);
    if (!ReadBandwidth(ctx, cursor, 1696, &bandwidth)) return 0;
    // Refused before the division below, which would otherwise divide by zero.
    if (bandwidth == 0) return Cfg_Error(ctx, 1708, value, "BANDWIDTH are not allowed to be set to 0");
    // Keeps the quotient at 1 or more, since a metric of 0 would later be taken as not given and
    // replaced by 10.
    if (bandwidth > s_current->referenceBandwidth) {
        return Cfg_Error(ctx, 1709, value, "BANDWIDTH is higher then the REFERENCE_BANDWITH");
    }
    uint64_t metric = s_current->referenceBandwidth / bandwidth;
    // The field is 16 bits wide. With the default reference, a bandwidth of 10000 gives 100000 and
    // is refused, while 20000 gives 50000 and fits.
    if (metric > 0xFFFF) return Cfg_Error(ctx, 1717, value, "Calculated metric exceeds 65535");
    o->bandwidth = bandwidth;
    o->metric = uint16_t(metric);
    return 1;
}

int32_t ReadIfaceType(CfgParseCtx* ctx, char** cursor, CfgOspfIface* o) {
    char* word = Cfg_NextToken(cursor);
    if (*word == '\0') return Cfg_Error(ctx, 1607, word, kEndOfLine);
    static const struct {
        const char* word;
        int32_t type;
    } kTypes[] = {{"AUTO", 0}, {"BROADCAST", 1}, {"POINT-TO-POINT", 4}, {"POINT-TO-MULTIPOINT", 3}};
    for (const auto& t : kTypes) {
        if (Str_EqualNoCase(word, t.word)) {
            o->type = t.type;
            return 1;
        }
    }
    return Cfg_Error(ctx, 1618, word, "Unknown IFACETYPE");
}

// Stores an interface's network as address and mask, along with the text as written. Only a range
// with a prefix length of at most 32 is accepted.
int32_t ReadNetwork(CfgParseCtx* ctx, char** cursor, CfgOspfIface* o) {
    char* start = SkipBlanks(*cursor);
    if (*start == '\0') return Cfg_Error(ctx, 1627, start, kEndOfLine);
    *cursor = start;
    IpRange range{};
    if (!Cfg_NextAddrRange(cursor, &range)) return Cfg_Error(ctx, 1627, start, "Expected range name or numeric IP range");
    uint16_t bits = Ip_RangePrefixLen(&range);
    if (bits > 32) return Cfg_Error(ctx, 1630, start, "Invalid range");
    char* end = *cursor;
    while (end > start && Ascii_IsBlank(end[-1])) --end;
    Str_CopyN(o->netText, sizeof o->netText, start, std::min<size_t>(size_t(end - start), sizeof o->netText - 1));
    o->netAddress = range.first;
    // Length 24 shifts by 8 and gives 255.255.255.0. Length 0 is handled apart because shifting a
    // 32-bit value by 32 is undefined in C++.
    o->netMask = Ip_FromHost(bits == 0 ? 0 : ~uint32_t(0) << (32 - bits));
    return 1;
}

// Reads one IFACE line: fixed defaults and inherited authentication first, then the keywords in
// any order, then the defaults that depend on what the keywords said.
int32_t ReadIfaceLine(int32_t phase, char* cursor, CfgParseCtx* ctx) {
    CfgOspfProcess* p = s_current;
    auto* o = Append<CfgOspfIface>(p->ifaces);
    if (o == nullptr) return Cfg_ErrorNoLine(ctx, 1551, kOutOfMemory);
    if (!VChunk_Init(&o->neighbors, sizeof(CfgOspfNeighbor), 0)) return Cfg_ErrorNoLine(ctx, 1554, kOutOfMemory);
    o->process = p;
    o->transDelay = 1;
    o->rxmtInterval = 5;
    // Priority 0 under HA is the starting value as well as the enforced one; the RTRPRIO branch
    // below resets any other value.
    o->rtrPrio = Cfg_HaInUse() ? 0 : 1;
    o->auth = InheritedAuth();
    char* name = Cfg_NextToken(&cursor);
    if (*name == '\0') return Cfg_Error(ctx, 1582, name, kEndOfLine);
    // The interface must already be known to the parser. Its own stored name is then copied
    // instead of the spelling on this line.
    o->iface = Cfg_FindIface(name, -1);
    if (o->iface == nullptr) return Cfg_Error(ctx, 1582, name, "Unknown interface name");
    Str_CopyN(o->name, sizeof o->name, o->iface->name, sizeof o->name - 1);
    // Counted here and judged in EndSection, so the duplicate error appears at the end of the
    // section rather than at this line.
    ++s_ifaceNames[Lower(o->name)];
    // Separate flags are needed because 0 can be given explicitly for a timer and must not be
    // replaced by the default.
    bool helloGiven = false, deadGiven = false, waitGiven = false;
    for (char* word = Cfg_NextToken(&cursor); *word; word = Cfg_NextToken(&cursor)) {
        int32_t ok = 1;
        uint32_t value = 0;
        if (Str_EqualNoCase(word, "AREA")) {
            ok = ReadArea(ctx, &cursor, 1592, 1603, &o->area);
        } else if (Str_EqualNoCase(word, "IFACETYPE")) {
            ok = ReadIfaceType(ctx, &cursor, o);
        } else if (Str_EqualNoCase(word, "NETWORK")) {
            ok = ReadNetwork(ctx, &cursor, o);
        } else if (Str_EqualNoCase(word, "AUTH")) {
            ok = ReadAuthBlock(ctx, &cursor, 1642, &o->auth);
        } else if (Str_EqualNoCase(word, "HELLOINTERVAL")) {
            ok = ReadNumber16(ctx, &cursor, 1651, &value);
            o->helloInterval = uint16_t(value);
            helloGiven = true;
        } else if (Str_EqualNoCase(word, "RTRDEADINTERVAL")) {
            ok = ReadNumber(ctx, &cursor, 1656, &o->rtrDeadInterval);
            deadGiven = true;
        } else if (Str_EqualNoCase(word, "WAITINTERVAL")) {
            ok = ReadNumber(ctx, &cursor, 1661, &o->waitInterval);
            waitGiven = true;
        } else if (Str_EqualNoCase(word, "RXMTINTERVAL")) {
            ok = ReadNumber(ctx, &cursor, 1665, &o->rxmtInterval);
        } else if (Str_EqualNoCase(word, "RTRPRIO")) {
            char* at = SkipBlanks(cursor);
            ok = ReadNumber16(ctx, &cursor, 1669, &value);
            // Checked before the narrowing to uint8_t below, where 256 would wrap to 0.
            if (ok && value > 255) return Cfg_Error(ctx, 1670, at, "RTRPRIO should be within the range 0->255");
            if (ok && value != 0 && Cfg_HaInUse()) {
                Warn(ctx, 1677, at, "RTRPRIO must be 0 on HA enabled firewalls (auto set to 0)");
                value = 0;
            }
            o->rtrPrio = uint8_t(value);
        } else if (Str_EqualNoCase(word, "INFTRANSDELAY")) {
            ok = ReadNumber16(ctx, &cursor, 1686, &o->transDelay);
        } else if (Str_EqualNoCase(word, "METRIC")) {
            ok = ReadNumber16(ctx, &cursor, 1688, &value);
            o->metric = uint16_t(value);
        } else if (Str_EqualNoCase(word, "BANDWIDTH")) {
            ok = ReadBandwidthOption(ctx, &cursor, word, o);
        } else if (Str_EqualNoCase(word, "PASSIVE")) {
            ok = ReadBool(ctx, &cursor, 1724, &o->passive);
        } else if (Str_EqualNoCase(word, "IGNOREMTU")) {
            ok = ReadBool(ctx, &cursor, 1726, &o->ignoreMtu);
        } else {
            Warn(ctx, 1728, word, "Unknown IFACE parameter");
        }
        if (!ok) return 0;
    }
    // AREA is the one keyword an IFACE line cannot do without.
    if (o->area == nullptr) return Cfg_Error(ctx, 1731, nullptr, "Missing AREA definition");
    bool multipoint = o->type == 3;
    // Unlike the timers, a metric of 0 means not given, so an explicit METRIC 0 also ends up as
    // 10.
    if (o->metric == 0) o->metric = 10;
    // Set after the loop because IFACETYPE may follow the timers on the line. Point-to-multipoint
    // gets hello 30 and dead 120, other types 10 and 40.
    if (!helloGiven) o->helloInterval = multipoint ? 30 : 10;
    if (!deadGiven) o->rtrDeadInterval = multipoint ? 120 : 40;
    // Must follow the dead interval default. With RTRDEADINTERVAL 60 and no WAITINTERVAL, the wait
    // is 60 too.
    if (!waitGiven) o->waitInterval = o->rtrDeadInterval;
    return Finish(o, phase, ctx);
}

// Attaches a neighbour to an interface of the current process, which has to be defined on an
// earlier line.
int32_t ReadNeighborLine(int32_t phase, char* cursor, CfgParseCtx* ctx) {
    char* name = Cfg_NextToken(&cursor);
    if (*name == '\0') return Cfg_Error(ctx, 1789, name, kEndOfLine);
    CfgOspfIface* o = nullptr;
    for (uint32_t i = 0; i < s_current->ifaces.count && o == nullptr; ++i) {
        auto* each = VChunk_At<CfgOspfIface>(s_current->ifaces, i);
        // A line of 0 means the IFACE line failed part way, so such a record takes no neighbours.
        if (each->line != 0 && Str_EqualNoCase(each->name, name)) o = each;
    }
    if (o == nullptr) return Cfg_Error(ctx, 1796, name, "Unknown OSPF IFACE");
    auto* n = Append<CfgOspfNeighbor>(o->neighbors);
    if (n == nullptr) return Cfg_ErrorNoLine(ctx, 1799, kOutOfMemory);
    for (char* word = Cfg_NextToken(&cursor); *word; word = Cfg_NextToken(&cursor)) {
        int32_t ok = 1;
        if (Str_EqualNoCase(word, "IP")) {
            ok = ReadAddress(ctx, &cursor, 1804, &n->address, n->text);
        } else if (Str_EqualNoCase(word, "METRIC")) {
            ok = ReadNumber(ctx, &cursor, 1806, &n->metric);
        } else {
            Warn(ctx, 1808, word, "Unknown NEIGHBOR parameter");
        }
        if (!ok) return 0;
    }
    if (n->address == 0) return Cfg_Error(ctx, 1812, nullptr, "IP not specified");
    // Compares with the interface's earlier neighbours and leaves out the record just added. The
    // same address may still appear under another interface.
    for (uint32_t i = 0; i + 1 < o->neighbors.count; ++i) {
        if (VChunk_At<CfgOspfNeighbor>(o->neighbors, i)->address == n->address) {
            return Cfg_Error(ctx, 1816, nullptr, "Duplicate neighbor");
        }
    }
    return Finish(n, phase, ctx);
}

// Reads one VLINK line. Its name must be new in this process, and both TRANSITAREA and NEIGHBORID
// are required. Whether the transit area has an interface is left to EndSection, as IFACE lines
// may come later.
int32_t ReadVlinkLine(int32_t phase, char* cursor, CfgParseCtx* ctx) {
    CfgOspfProcess* p = s_current;
    char* name = Cfg_NextToken(&cursor);
    if (*name == '\0') return Cfg_Error(ctx, 1872, name, kEndOfLine);
    for (uint32_t i = 0; i < p->vlinks.count; ++i) {
        if (Str_EqualNoCase(VChunk_At<CfgOspfVlink>(p->vlinks, i)->name, name)) {
            return Cfg_Error(ctx, 1876, name, "VLINK have already been defined");
        }
    }
    auto* v = Append<CfgOspfVlink>(p->vlinks);
    if (v == nullptr) return Cfg_ErrorNoLine(ctx, 1879, kOutOfMemory);
    Str_CopyN(v->name, sizeof v->name, name, sizeof v->name - 1);
    v->auth = InheritedAuth();
    for (char* word = Cfg_NextToken(&cursor); *word; word = Cfg_NextToken(&cursor)) {
        int32_t ok = 1;
        if (Str_EqualNoCase(word, "TRANSITAREA")) {
            // Saved before ReadArea moves the cursor, so that the errors below point at the area
            // name.
            char* areaName = SkipBlanks(cursor);
            ok = ReadArea(ctx, &cursor, 1891, 1901, &v->transit);
            // Evaluated at once, which is possible because the AREA line has already been read and
            // its id and stub flag are set.
            if (ok && v->transit->id == 0) {
                return Cfg_Error(ctx, 1904, areaName, "VLINK cannot be attached through the backbone(0.0.0.0)");
            }
            if (ok && v->transit->stub) return Cfg_Error(ctx, 1907, areaName, "VLINK cannot be attached through a stub area");
        } else if (Str_EqualNoCase(word, "NEIGHBORID")) {
            ok = ReadAddress(ctx, &cursor, 1910, &v->neighborId, v->neighborText);
        } else if (Str_EqualNoCase(word, "AUTH")) {
            ok = ReadAuthBlock(ctx, &cursor, 1915, &v->auth);
        } else {
            Warn(ctx, 1923, word, "Unknown VLINK parameter");
        }
        if (!ok) return 0;
    }
    if (v->transit == nullptr) return Cfg_Error(ctx, 1929, nullptr, "TRANSITAREA not specified");
    if (v->neighborId == 0) return Cfg_Error(ctx, 1932, nullptr, "NEIGHBORID not specified");
    return Finish(v, phase, ctx);
}

// ---- phases ----

int32_t StartSection(CfgParseCtx* ctx) {
    auto* p = static_cast<CfgOspfProcess*>(s_setUp ? VChunk_Alloc(&s_processes) : nullptr);
    if (p == nullptr) return Cfg_ErrorNoLine(ctx, 426, kOutOfMemory);
    if (!VChunk_Init(&p->areas, sizeof(CfgOspfArea), 0)) return Cfg_ErrorNoLine(ctx, 429, kOutOfMemory);
    if (!VChunk_Init(&p->ifaces, sizeof(CfgOspfIface), 0)) return Cfg_ErrorNoLine(ctx, 432, kOutOfMemory);
    if (!VChunk_Init(&p->vlinks, sizeof(CfgOspfVlink), 0)) return Cfg_ErrorNoLine(ctx, 435, kOutOfMemory);
    // The number counts sections that ended successfully, so the first unnamed process is ospf0
    // and, after one good section, the next is ospf1.
    Str_Format(p->name, sizeof p->name, "ospf%lu", s_completed);
    p->referenceBandwidth = kDefaultReferenceBandwidth;
    p->spfHoldTime = 10;
    p->spfDelay = 5;
    p->lsaGroupPacing = 10;
    p->routesHoldTime = 45;
    p->log = *Cfg_DefaultLogOptions();
    p->line = ctx->line;
    // Made current only once its three stores are ready, because the line readers append to them
    // without checking.
    s_current = p;
    return 1;
}

// Runs the checks that need the complete section: at least one interface, a unique process name,
// no interface used twice, and an interface in each link's transit area.
int32_t EndSection(CfgParseCtx* ctx) {
    CfgOspfProcess* p = s_current;
    if (p == nullptr) return 1;
    if (!ctx->errorSet) ctx->display = nullptr;
    if (p->ifaces.count == 0) return Cfg_ErrorF(ctx, 471, nullptr, "No interfaces in OSPF process \"%s\"", p->name);
    std::string key = Lower(p->name);
    // The index holds only sections that ended before this one, so the process cannot collide with
    // itself.
    if (s_processNames.count(key)) {
        return Cfg_ErrorF(ctx, 480, nullptr, "Multiple OSPF router process definitions with the name \"%s\"", p->name);
    }
    for (uint32_t i = 0; i < p->ifaces.count; ++i) {
        const auto* o = VChunk_At<CfgOspfIface>(p->ifaces, i);
        // This section's own lines are already counted, so 1 is normal. If an earlier process used
        // the same interface the count is 2, and it is this later section that fails.
        if (s_ifaceNames[Lower(o->name)] > 1) {
            return Cfg_ErrorF(ctx, 507, nullptr,
                              "Interface %s is already OSPF enabled (in this or in another OSPF process)", o->name);
        }
    }
    for (uint32_t i = 0; i < p->vlinks.count; ++i) {
        const auto* v = VChunk_At<CfgOspfVlink>(p->vlinks, i);
        bool found = false;
        for (uint32_t k = 0; k < p->ifaces.count && !found; ++k) {
            // Comparing pointers is enough, since both sides were resolved by ReadArea to area
            // records of this process.
            found = VChunk_At<CfgOspfIface>(p->ifaces, k)->area == v->transit;
        }
        if (!found) {
            return Cfg_ErrorF(ctx, 529, nullptr, "Unable to find a interface in area \"%.20s\" (indicated by VLINK %s)",
                              v->transit ? v->transit->name : "", v->name);
        }
    }
    // Reached only when the checks pass, so a refused section neither reserves its name nor
    // advances the default numbering.
    ++s_processNames[key];
    ++s_completed;
    return 1;
}

// Clears the key in place. It has to run before the chunk holding the record is freed, as the key
// is out of reach afterwards.
void WipeAuth(CfgOspfAuth* auth) {
    Secret_Wipe(auth->key, sizeof auth->key);
}

// Frees the contents of each process before the store that holds the records, because the nested
// stores are reachable only through them. Clearing s_setUp makes a later StartSection fail until
// Begin runs again.
void FreeAll() {
    for (uint32_t i = 0; i < s_processes.count; ++i) Cfg_FreeOspfProcess(VChunk_At<CfgOspfProcess>(s_processes, i));
    VChunk_Free(&s_processes);
    s_processNames.clear();
    s_ifaceNames.clear();
    s_current = nullptr;
    s_setUp = false;
}

}  // namespace

// Parses the keywords of one AUTH block for a process, interface or link. The type is reset first,
// so a block must state TYPE even when it only changes an inherited key. The caller's given flag
// is set only on success.
int32_t Cfg_ParseOspfAuth(CfgOspfAuth* auth, char* text, CfgParseCtx* ctx) {
    auth->type = CfgOspfAuth_NotGiven;
    bool typeGiven = false;
    bool methodGiven = false;
    char* cursor = text;
    for (char* word = Cfg_NextToken(&cursor); *word; word = Cfg_NextToken(&cursor)) {
        // Worked out afresh for each word from the type read so far. TYPE therefore has to come
        // before ID and METHOD, while KEY may stand anywhere.
        bool digest = auth->type == CfgOspfAuth_Digest;
        if (Str_EqualNoCase(word, "TYPE")) {
            if (typeGiven) return Cfg_Error(ctx, 1967, word, "TYPE already specified for this AUTH");
            char* type = Cfg_NextToken(&cursor);
            if (*type == '\0') return Cfg_Error(ctx, 1969, type, kEndOfLine);
            if (Str_EqualNoCase(type, "null")) {
                auth->type = CfgOspfAuth_Null;
            } else if (Str_EqualNoCase(type, "authentication-key")) {
                auth->type = CfgOspfAuth_Key;
            } else if (Str_EqualNoCase(type, "message-digest-key")) {
                auth->type = CfgOspfAuth_Digest;
            } else {
                return Cfg_Error(ctx, 1977, type, "Unknown AUTH TYPE parameter");
            }
            typeGiven = true;
        } else if (Str_EqualNoCase(word, "ID")) {
            if (!digest) return Cfg_Error(ctx, 1982, word, "ID cannot be specifed for this AUTH TYPE");
            if (!ReadNumber(ctx, &cursor, 1984, &auth->id)) return 0;
        } else if (Str_EqualNoCase(word, "METHOD")) {
            if (!digest) return Cfg_Error(ctx, 1989, word, "METHOD cannot be specifed for this AUTH TYPE");
            char* method = Cfg_NextToken(&cursor);
            if (*method == '\0') return Cfg_Error(ctx, 1991, method, kEndOfLine);
            if (!Str_EqualNoCase(method, "md5")) return Cfg_Error(ctx, 1995, method, "Unknown AUTH METHOD parameter");
            auth->md5 = 1;
            methodGiven = true;
        } else if (Str_EqualNoCase(word, "KEY")) {
            char* key = Cfg_NextToken(&cursor);
            if (*key == '\0') return Cfg_Error(ctx, 2000, key, kEndOfLine);
            // At most 63 characters of the key are kept, leaving room for the terminator.
            Str_CopyN(auth->key, sizeof auth->key, key, sizeof auth->key - 1);
        } else {
            Warn(ctx, 2004, word, "Unknown AUTH parameter");
        }
    }
    // Also the result for an empty block.
    if (!typeGiven) return Cfg_Error(ctx, 2008, nullptr, "No AUTH TYPE specified");
    // An inherited md5 setting does not count: a digest block must name its METHOD itself.
    if (auth->type == CfgOspfAuth_Digest && !methodGiven) return Cfg_Error(ctx, 2011, nullptr, "No AUTH METHOD specified");
    auth->given = 1;
    return 1;
}

// Wipes the keys and frees the nested stores, inner ones before the stores that contain them. The
// process record itself is left to its owner, and null is accepted.
void Cfg_FreeOspfProcess(CfgOspfProcess* process) {
    if (process == nullptr) return;
    WipeAuth(&process->auth);
    for (uint32_t i = 0; i < process->areas.count; ++i) VChunk_Free(&VChunk_At<CfgOspfArea>(process->areas, i)->aggregates);
    VChunk_Free(&process->areas);
    for (uint32_t i = 0; i < process->ifaces.count; ++i) {
        auto* o = VChunk_At<CfgOspfIface>(process->ifaces, i);
        WipeAuth(&o->auth);
        VChunk_Free(&o->neighbors);
    }
    VChunk_Free(&process->ifaces);
    for (uint32_t i = 0; i < process->vlinks.count; ++i) WipeAuth(&VChunk_At<CfgOspfVlink>(process->vlinks, i)->auth);
    VChunk_Free(&process->vlinks);
}

// Entry point for all phases. Begin must come first, and Free ends the life of every pointer
// handed out by the lookup functions below.
int32_t CfgSect_OspfRouter(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    switch (phase) {
    case CfgPhase_Begin:
        s_completed = 0;
        s_current = nullptr;
        // Names are unique per parse, so leftovers from an earlier one must not cause duplicate
        // errors in this one.
        s_processNames.clear();
        s_ifaceNames.clear();
        if (!VChunk_Init(&s_processes, sizeof(CfgOspfProcess), 0)) return Cfg_ErrorNoLine(ctx, 297, kOutOfMemory);
        s_setUp = true;
        return 1;
    case CfgPhase_SectionStart:
        return StartSection(ctx);
    case CfgPhase_Line:
    case CfgPhase_RemLine:
        // Without a process there is nowhere to store the line, so it is passed over without a
        // message.
        if (s_current == nullptr) return 1;
        if (Str_EqualNoCase(token, "AREA")) return ReadAreaLine(phase, rest, ctx);
        if (Str_EqualNoCase(token, "AGGREGATE")) return ReadAggregateLine(phase, rest, ctx);
        if (Str_EqualNoCase(token, "IFACE")) return ReadIfaceLine(phase, rest, ctx);
        if (Str_EqualNoCase(token, "NEIGHBOR")) return ReadNeighborLine(phase, rest, ctx);
        if (Str_EqualNoCase(token, "VLINK")) return ReadVlinkLine(phase, rest, ctx);
        return ReadProcessLine(token, rest, ctx);
    case CfgPhase_SectionEnd:
        return EndSection(ctx);
    case CfgPhase_Final:
        // Stops further lines from being stored but keeps the processes for the lookups below.
        s_current = nullptr;
        return 1;
    case CfgPhase_Free:
        FreeAll();
        return 1;
    default:
        return 1;
    }
}

// The other section name shares all state with CfgSect_OspfRouter, so only the phases from
// SectionStart to SectionEnd are passed on. Forwarding Begin as well would initialise the process
// store a second time. The range test relies on the line phases lying between those two in the
// enum.
int32_t CfgSect_OspfAs(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    if (phase >= CfgPhase_SectionStart && phase <= CfgPhase_SectionEnd) return CfgSect_OspfRouter(phase, rest, token, ctx);
    return 1;
}

// Counts a process from its SectionStart on, so one whose section failed a later check is
// included.
uint32_t Cfg_OspfProcessCount() { return s_processes.count; }
// The index is not checked here; callers stay below Cfg_OspfProcessCount().
const CfgOspfProcess* Cfg_OspfProcessAt(uint32_t index) { return VChunk_At<CfgOspfProcess>(s_processes, index); }

// Walks the records instead of using s_processNames, which holds only the names of sections that
// ended successfully. A null name gives null.
const CfgOspfProcess* Cfg_FindOspfProcess(const char* name) {
    if (name == nullptr) return nullptr;
    for (uint32_t i = 0; i < s_processes.count; ++i) {
        const auto* p = VChunk_At<CfgOspfProcess>(s_processes, i);
        if (Str_EqualNoCase(p->name, name)) return p;
    }
    return nullptr;
}

const CfgOspfArea* Cfg_FindOspfArea(const CfgOspfProcess* process, const char* name) {
    // The const_cast only lets the lookup share FindArea, which changes nothing, and the result is
    // const again. Null arguments give null.
    return process && name ? FindArea(const_cast<CfgOspfProcess*>(process), name) : nullptr;
}
