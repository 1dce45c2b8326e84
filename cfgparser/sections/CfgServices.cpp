// SERVICES: "<name> [timeout {...}] <type> <arguments>" - port services, ICMP, IP protocol
// sets, the all-protocol service and groups, with an optional ALG clause.
#include "cfgparser/sections/CfgServices.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "cfgparser/CfgParser.h"
#include "cfgparser/CfgTokenizer.h"
#include "cfgparser/engine/CfgEngine.h"
#include "cfgparser/engine/CfgNameIndex.h"
#include "cfgparser/engine/CfgNameSpace.h"
#include "cfgparser/engine/CfgStore.h"
#include "cfgparser/sections/CfgAlgs.h"
#include "cfgparser/sections/CfgSections.h"
#include "foundation/Ascii.h"
#include "foundation/Format.h"
#include "foundation/StrNumber.h"

namespace {

// Reads the SERVICES section into named services, each pointing to a definition that holds its
// type and arguments. CfgSect_Services prepares the stores and passes each entry to
// ReadServiceLine, which enters the name, reads an optional timeout block and picks a parser by
// type. The parsers share ReadRanges for number lists and CommonWord for words that several types
// accept; an alg block is only remembered there and read last. Names live in s_services,
// definitions in s_defs and oversized arrays in s_arrays. Definitions point into the arena and
// into each other, so all of these are released together.
constexpr const char* kOutOfMemory = "Out of memory allocating configuration data";
constexpr const char* kEndOfLine = "Unexpected end of line";
constexpr const char* kBraced = "Expected braced section";

const char* ServiceName(const CfgService* s) { return s->name; }

VChunk s_services;
// Services and group members hold plain pointers to these definitions, so a definition must stay
// at its address until the stores are freed.
VChunk s_defs;
// The definitions' port pairs, ICMP lists, members and member texts beyond their inline room:
// given back with the stores, so freeing them walks no definition.
CfgTextArena s_arrays;
CfgNameIndex<CfgService, ServiceName> s_index;

char* SkipBlanks(char* p) {
    while (Ascii_IsBlank(*p)) ++p;
    return p;
}

// The braced block behind a keyword, or null after recording `site`.
char* Block(char** cursor, int32_t site, CfgParseCtx* ctx) {
    char* at = SkipBlanks(*cursor);
    char* block = Cfg_NextBraced(cursor);
    if (block == nullptr) Cfg_Error(ctx, site, at, kBraced);
    return block;
}

// A comma list of ranges at the cursor, at most `room` - 1 of them, each within 0..max and
// low not above high; sorted and merged. The cursor moves behind the list.
struct RangeListSites {
    // Error numbers and texts that differ between callers of ReadRanges, which keeps its checks
    // the same for ports, protocols and ICMP codes.
    int32_t unreadable;
    const char* unreadableText;
    int32_t tooMany;           // 0: no limit message
    int32_t badValue;
    const char* badValueText;
};

bool ReadRanges(char** cursor, NumRange* ranges, int* count, uint32_t max, const RangeListSites& s,
                CfgParseCtx* ctx) {
    char* at = SkipBlanks(*cursor);
    // *count carries the room in and the number of ranges out, so the room has to be saved before
    // the list is parsed.
    const int room = *count;
    const char* end = at;
    if (!Str_ParseRangeList(ranges, count, at, &end, 10) || *count == 0) {
        return Cfg_Error(ctx, s.unreadable, at, s.unreadableText), false;
    }
    // Callers offer one slot more than the limit, so a full array means too many ranges. The test
    // precedes merging, so the limit counts ranges as written, even if they overlap.
    if (*count >= room) {
        if (s.tooMany) {
            return Cfg_ErrorF(ctx, s.tooMany, at, "Too many ranges in port list. Length is limited to %u\n",
                              unsigned(room - 1)),
                   false;
        }
    }
    // Checking against `max` here is what lets callers narrow the values to 16 or 8 bits without
    // losing any.
    for (int i = 0; i < *count; ++i) {
        if (ranges[i].low > ranges[i].high || ranges[i].high > max) {
            return Cfg_Error(ctx, s.badValue, at, s.badValueText), false;
        }
    }
    // Merging can lower *count, so callers decide on the result and not on the number of ranges
    // written.
    RangeList_Normalize(ranges, count);
    *cursor = const_cast<char*>(end);
    return true;
}

bool ReadTimeouts(CfgServiceDef* def, char* block, CfgParseCtx* ctx) {
    for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
        uint32_t* into = nullptr;
        int32_t site = 0;
        if (Str_EqualNoCase(word, "INITIAL")) into = &def->initial, site = 1715;
        else if (Str_EqualNoCase(word, "ESTABLISH")) into = &def->establish, site = 1717;
        else if (Str_EqualNoCase(word, "CLOSING")) into = &def->closing, site = 1719;
        else return Cfg_Error(ctx, 1721, word, "Unknown parameter"), false;
        // The value is stored straight through `into`, so a keyword given twice keeps its last
        // value.
        char* value = Cfg_NextToken(&block);
        if (*value == '\0') return Cfg_Error(ctx, site, value, kEndOfLine), false;
        if (Str_ParseULong(into, value, -1, nullptr, 10) == 0) {
            return Cfg_Error(ctx, site, value, "Expected numerical value"), false;
        }
    }
    // Set even for an empty block: it records that the clause was present, which is what
    // ReadServiceLine tests to refuse timeouts on a group.
    def->timeoutsGiven = 1;
    return true;
}

// "icmpret {}" and "alg {...}", which several types accept.
enum class Common { No, Done, Failed };

// Failed means the error is already recorded and the caller just returns. No means the word is not
// a common one, and the caller reports it under its own number.
Common CommonWord(CfgServiceDef* def, char* word, char** cursor, int32_t icmpRetSite, int32_t algSite,
                  char** alg, CfgParseCtx* ctx) {
    if (Str_EqualNoCase(word, "icmpret")) {
        if (Block(cursor, icmpRetSite, ctx) == nullptr) return Common::Failed;
        def->icmpRet = 1;
        return Common::Done;
    }
    // An algSite of 0 turns the alg clause off, and only then may `alg` be null.
    if (algSite && Str_EqualNoCase(word, "alg")) {
        char* block = Block(cursor, algSite, ctx);
        if (block == nullptr) return Common::Failed;
        *alg = block;
        return Common::Done;
    }
    return Common::No;
}

// Stores both lists in one array, source pairs first. Two source and three destination ranges fill
// pairs[0..1] and pairs[2..4], so readers need srcCount to find the destinations.
bool SetPairs(CfgServiceDef* def, const NumRange* src, int srcCount, const NumRange* dest, int destCount,
              CfgParseCtx* ctx) {
    int total = srcCount + destCount;
    if (total <= int(kCfgServiceInlinePairs)) {
        // Here `pairs` points into the definition itself, so a bytewise copy of the definition
        // would still refer to the original's array.
        def->pairs = def->inlinePairs;
    } else {
        def->pairs = static_cast<CfgPortRange*>(CfgTextArena_Alloc(&s_arrays, sizeof(CfgPortRange) * size_t(total)));
        if (def->pairs == nullptr) return Cfg_ErrorNoLine(ctx, 1135, kOutOfMemory), false;
    }
    for (int i = 0; i < srcCount; ++i) def->pairs[i] = {uint16_t(src[i].low), uint16_t(src[i].high)};
    for (int i = 0; i < destCount; ++i) {
        def->pairs[srcCount + i] = {uint16_t(dest[i].low), uint16_t(dest[i].high)};
    }
    def->srcCount = uint8_t(srcCount);
    def->destCount = uint8_t(destCount);
    return true;
}

bool ParsePorts(CfgServiceDef* def, const char* type, char** cursor, char** alg, CfgParseCtx* ctx) {
    def->tcp = Str_EqualNoCase(type, "tcp") || Str_EqualNoCase(type, "tcpudp");
    def->udp = Str_EqualNoCase(type, "udp") || Str_EqualNoCase(type, "tcpudp");
    NumRange src[kCfgPortListMax + 1];
    NumRange dest[kCfgPortListMax + 1];
    // -1 marks a list not yet given. It catches a second src or dest list and, at the end, a
    // missing dest list.
    int srcCount = -1;
    int destCount = -1;
    const RangeListSites sites = {1041, "Expected comma-separated list of ports and ranges", 1045, 1051,
                                  "Expected ranges of port numbers in the range 0--65535"};
    for (char* word = Cfg_NextToken(cursor); *word; word = Cfg_NextToken(cursor)) {
        if (Str_EqualNoCase(word, "src") || Str_EqualNoCase(word, "dest")) {
            bool isDest = Str_EqualNoCase(word, "dest");
            int* count = isDest ? &destCount : &srcCount;
            if (*count >= 0) {
                return Cfg_Error(ctx, isDest ? 1029 : 1031, word,
                                 isDest ? "Destination port list already defined"
                                        : "Source port list already defined"),
                       false;
            }
            *count = kCfgPortListMax + 1;
            if (!ReadRanges(cursor, isDest ? dest : src, count, 0xFFFF, sites, ctx)) return false;
        } else if (Str_EqualNoCase(word, "synrelay")) {
            // The braces are required, but what stands between them is not looked at; the word
            // alone sets the flag.
            if (Block(cursor, 1083, ctx) == nullptr) return false;
            def->synRelay = 1;
        } else {
            Common c = CommonWord(def, word, cursor, 1094, 1106, alg, ctx);
            if (c == Common::Failed) return false;
            if (c == Common::No) return Cfg_Error(ctx, 1115, word, "Unknown argument to tcp/udp service"), false;
        }
    }
    if (destCount < 0) return Cfg_Error(ctx, 1119, nullptr, "Missing destination port list"), false;
    // The common case needs no arrays. "dest 80" becomes source 0-65535 and destination 80-80,
    // while "dest 80,443" leaves two ranges and goes on to the list form.
    if (srcCount <= 1 && destCount == 1) {
        def->type = CfgService_Ports;
        def->src = srcCount == 1 ? CfgPortRange{uint16_t(src[0].low), uint16_t(src[0].high)}
                                 : CfgPortRange{0, 0xFFFF};
        def->dest = {uint16_t(dest[0].low), uint16_t(dest[0].high)};
        return true;
    }
    def->type = CfgService_PortLists;
    // A source list that was not given is stored with a count of 0, not as the full port range the
    // simple form uses.
    return SetPairs(def, src, srcCount < 0 ? 0 : srcCount, dest, destCount, ctx);
}

bool ParseProtocols(CfgServiceDef* def, char** cursor, char** alg, CfgParseCtx* ctx) {
    def->type = CfgService_Protocols;
    bool given = false;
    const RangeListSites sites = {1216, "Expected comma-separated list of protocol ID ranges", 0, 1222,
                                  "Expected ranges of protocol IDs in the range 0--255"};
    for (char* word = Cfg_NextToken(cursor); *word; word = Cfg_NextToken(cursor)) {
        if (Str_EqualNoCase(word, "proto")) {
            if (given) return Cfg_Error(ctx, 1210, word, "Service already has a list of protocol IDs"), false;
            given = true;
            // One slot more than the 256 possible protocol numbers, as ReadRanges treats a full
            // array as over the limit.
            NumRange ranges[257];
            int count = 257;
            if (!ReadRanges(cursor, ranges, &count, 255, sites, ctx)) return false;
            for (int i = 0; i < count; ++i) {
                // One bit per protocol number: 47 sets bit 15 of word 1, since 47 / 32 = 1 and 47
                // % 32 = 15. Bits are only added, so the array has to start out zeroed.
                for (uint32_t p = ranges[i].low; p <= ranges[i].high; ++p) def->protocols[p / 32] |= 1u << (p % 32);
            }
        } else {
            Common c = CommonWord(def, word, cursor, 1248, 1260, alg, ctx);
            if (c == Common::Failed) return false;
            if (c == Common::No) return Cfg_Error(ctx, 1270, word, "Unknown argument to ipproto service"), false;
        }
    }
    if (!given) return Cfg_Error(ctx, 1274, nullptr, "Missing protocol ID list"), false;
    return true;
}

bool ParseAll(CfgServiceDef* def, char** cursor, CfgParseCtx* ctx) {
    def->type = CfgService_Protocols;
    // Every protocol bit is set, so this service has the same form as an ipproto service listing
    // 0-255 and needs no type of its own.
    std::memset(def->protocols, 0xFF, sizeof def->protocols);
    for (char* word = Cfg_NextToken(cursor); *word; word = Cfg_NextToken(cursor)) {
        // Passing 0 as algSite means "alg" is reported as an unknown argument for this type.
        Common c = CommonWord(def, word, cursor, 1522, 0, nullptr, ctx);
        if (c == Common::Failed) return false;
        if (c == Common::No) return Cfg_Error(ctx, 1534, word, "Unknown argument to 'all' service"), false;
    }
    return true;
}

struct IcmpName {
    const char* word;
    // Otherwise the shortest abbreviation accepted, long enough to tell similar names apart:
    // "echo_rep" and "echo_req" first differ at the eighth letter, so both need 8.
    uint32_t least;  // 0: the whole word
    uint8_t type;
};

constexpr IcmpName kIcmpNames[] = {
    {"echo", 0, 8}, {"echo_request", 8, 8}, {"echo_reply", 8, 0}, {"echoreply", 7, 0},
    {"dest_unreach", 8, 3}, {"destunreach", 7, 3}, {"quench", 0, 4}, {"redirect", 5, 5},
    {"router_advertise", 10, 9}, {"routeradvertise", 9, 9}, {"router_solicitate", 10, 10},
    {"routersolicitate", 9, 10}, {"time_exceeded", 8, 11}, {"timeexceeded", 7, 11},
    {"param_problem", 10, 12}, {"paramproblem", 9, 12}, {"timestamp", 0, 13}, {"time_reply", 0, 14},
    {"timereply", 0, 14}, {"timestamp_reply", 0, 14}, {"timestampreply", 0, 14}, {"info_rqst", 0, 15},
    {"inforqst", 0, 15}, {"info_request", 8, 15}, {"inforequest", 7, 15}, {"info_reply", 8, 16},
    {"inforeply", 7, 16}, {"addr_mask", 0, 17}, {"addrmask", 0, 17}, {"addr_mask_reply", 13, 18},
    {"addrmaskreply", 11, 18}, {"ipv6_whereareyou", 0, 33}, {"whereareyou", 0, 33},
    {"ipv6_iamhere", 0, 34}, {"iamhere", 0, 34}, {"mobile_reg_request", 14, 35},
    {"mobileregrequest", 12, 35}, {"mobile_reg_reply", 14, 36}, {"mobileregreply", 14, 36},
};

bool IcmpType(const char* word, uint8_t* type) {
    size_t n = std::strlen(word);
    for (const IcmpName& name : kIcmpNames) {
        size_t full = std::strlen(name.word);
        // An abbreviation is any leading part from `least` letters up to the full word, so "redir"
        // and "redirect" both give 5 but "redi" gives nothing. The first matching row wins.
        bool match = name.least == 0 ? Str_EqualNoCase(word, name.word)
                                     : n >= name.least && n <= full && Str_CompareNoCaseN(word, name.word, n) == 0;
        if (match) {
            *type = name.type;
            return true;
        }
    }
    uint32_t number = 0;
    const char* end = nullptr;
    // The leading digit test keeps signs and blanks out, and the whole word has to be used up, so
    // "8x" and "256" are both refused.
    if (Ascii_IsDigit(*word) && Str_ParseULong(&number, word, -1, &end, 10) && *end == '\0' && number < 256) {
        *type = uint8_t(number);
        return true;
    }
    return false;
}

bool ParseIcmp(CfgServiceDef* def, char** cursor, char** alg, CfgParseCtx* ctx) {
    def->type = CfgService_Icmp;
    // Built on the stack first, because the final length decides between the inline array and the
    // arena. Each record is a type, a count of code ranges and then that many low and high bytes:
    // "typecode 3 0-1,4" becomes 3, 2, 0, 1, 4, 4.
    uint8_t expr[kCfgIcmpExpressionMax];
    size_t length = 0;
    const RangeListSites sites = {1395, "Expected comma-separated list of ICMP code ranges", 0, 1401,
                                  "Expected ranges of ICMP codes in the range 0--255"};
    for (char* word = Cfg_NextToken(cursor); *word; word = Cfg_NextToken(cursor)) {
        bool typecode = Str_EqualNoCase(word, "typecode");
        if (typecode || Str_EqualNoCase(word, "type")) {
            char* name = Cfg_NextToken(cursor);
            uint8_t type = 0;
            if (*name == '\0') return Cfg_Error(ctx, 1333, name, kEndOfLine), false;
            if (!IcmpType(name, &type)) return Cfg_Error(ctx, 1375, name, "Expected ICMP type name or number"), false;
            if (!typecode) {
                if (length + 2 > sizeof expr) return Cfg_Error(ctx, 1378, word, "Expression too long"), false;
                expr[length++] = type;
                // A count of 0 stands for a type without a code list; "type echo" is stored as 8,
                // 0. ReadRanges refuses an empty list, so typecode does not write this form for
                // one.
                expr[length++] = 0;
                continue;
            }
            NumRange codes[257];
            int count = 257;
            if (!ReadRanges(cursor, codes, &count, 255, sites, ctx)) return false;
            // The whole record is measured before its first byte is written: three code ranges
            // need 2 + 3 * 2 = 8 bytes.
            if (length + 2 + size_t(count) * 2 > sizeof expr) {
                return Cfg_Error(ctx, 1408, word, "Expression too long"), false;
            }
            expr[length++] = type;
            expr[length++] = uint8_t(count);
            for (int i = 0; i < count; ++i) {
                expr[length++] = uint8_t(codes[i].low);
                expr[length++] = uint8_t(codes[i].high);
            }
        } else {
            Common c = CommonWord(def, word, cursor, 1427, 1439, alg, ctx);
            if (c == Common::Failed) return false;
            if (c == Common::No) return Cfg_Error(ctx, 1449, word, "Unknown argument to icmp service"), false;
        }
    }
    // Plain "icmp" is valid and leaves the expression fields as they were allocated, with no arena
    // use.
    if (length == 0) return true;
    if (length < kCfgServiceInlineIcmp + 1) {
        def->icmp = def->inlineIcmp;
    } else {
        def->icmp = static_cast<uint8_t*>(CfgTextArena_Alloc(&s_arrays, length));
        if (def->icmp == nullptr) return Cfg_ErrorNoLine(ctx, 1468, kOutOfMemory), false;
    }
    std::memcpy(def->icmp, expr, length);
    def->icmpLength = uint16_t(length);
    return true;
}

bool ParseGroup(CfgServiceDef* def, char** cursor, CfgParseCtx* ctx) {
    def->type = CfgService_Group;
    std::string text;
    uint32_t capacity = 0;
    for (char* word = Cfg_NextToken(cursor); *word; word = Cfg_NextToken(cursor)) {
        if (!Str_EqualNoCase(word, "services")) return Cfg_Error(ctx, 1667, word, "Unknown argument to service group"), false;
        char* block = Block(cursor, 1585, ctx);
        if (block == nullptr) return false;
        for (char* name = Cfg_NextToken(&block); *name; name = Cfg_NextToken(&block)) {
            // Members are resolved at once and kept as definition pointers, so a name must already
            // be in the index when the group is read.
            const CfgServiceDef* member = Cfg_FindServiceDef(name);
            if (member == nullptr) return Cfg_Error(ctx, 1606, name, "Unknown service"), false;
            // Checking the limit before growing also guarantees that the capacity is still below
            // it, so the capped size below is always larger than the old one.
            if (def->memberCount >= kCfgServiceGroupMax) {
                return Cfg_ErrorF(ctx, 1603, name, "Too many services in a group. The limit is %u.",
                                  unsigned(kCfgServiceGroupMax)),
                       false;
            }
            if (def->memberCount == capacity) {
                // Doubling up to the limit: groups are many and mostly small.
                uint32_t grown = capacity ? capacity * 2 : 16;
                if (grown > kCfgServiceGroupMax) grown = kCfgServiceGroupMax;
                auto* members = static_cast<const CfgServiceDef**>(
                    CfgTextArena_Alloc(&s_arrays, sizeof(CfgServiceDef*) * grown));
                if (members == nullptr) return Cfg_ErrorNoLine(ctx, 1674, kOutOfMemory), false;
                // The arena gives no single block back, so each outgrown array stays in it until
                // the stores are freed. Nothing is copied the first time, when there is no old
                // array.
                if (def->memberCount) std::memcpy(members, def->members, sizeof(CfgServiceDef*) * def->memberCount);
                def->members = members;
                capacity = grown;
            }
            // Repeated names are not filtered: each mention takes a slot, counts toward the limit
            // and appears in the text.
            def->members[def->memberCount++] = member;
            if (!text.empty()) text += ", ";
            text += name;
        }
    }
    if (def->memberCount == 0) return Cfg_Error(ctx, 1671, nullptr, "Service group is empty"), false;
    // The names as written, joined with ", ". They are gathered in a string first so that the
    // arena receives one copy of the final length.
    def->memberText = CfgTextArena_Copy(&s_arrays, text.c_str(), text.size());
    if (def->memberText == nullptr) return Cfg_ErrorNoLine(ctx, 1590, kOutOfMemory), false;
    return true;
}

bool ReadAlgClause(CfgServiceDef* def, char* clause, CfgParseCtx* ctx) {
    char* name = Cfg_NextToken(&clause);
    if (*name == '\0') return Cfg_Error(ctx, 2496, name, kEndOfLine), false;
    Str_CopyN(def->alg, sizeof def->alg, name, sizeof def->alg - 1);
    for (char* word = Cfg_NextToken(&clause); *word; word = Cfg_NextToken(&clause)) {
        size_t n = std::strlen(word);
        // Accepts "maxsessions" or a shortening of at least six letters, such as "maxses".
        if (n < 6 || n > 11 || Str_CompareNoCaseN(word, "maxsessions", n) != 0) {
            return Cfg_Error(ctx, 2510, word, "Unknown argument to service 'ALG' clause"), false;
        }
        char* value = Cfg_NextToken(&clause);
        if (*value == '\0') return Cfg_Error(ctx, 2507, value, kEndOfLine), false;
        if (Str_ParseULong(&def->algMaxSessions, value, -1, nullptr, 10) == 0) {
            return Cfg_Error(ctx, 2507, value, "Expected numerical value"), false;
        }
    }
    // The stored copy is looked up, not the token, so the name kept in the definition is the one
    // known to exist.
    if (!Cfg_FindAlg(def->alg)) {
        return Cfg_ErrorF(ctx, 2515, name, "No ALG definition named \"%s\"", def->alg), false;
    }
    return true;
}

int32_t ReadServiceLine(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    // The name is checked before anything is allocated, so a refused name adds nothing to either
    // store.
    if (!Cfg_CheckNewName(token, nullptr, ctx)) return 0;
    auto* service = static_cast<CfgService*>(VChunk_Alloc(&s_services));
    if (service == nullptr) return Cfg_ErrorNoLine(ctx, 2387, kOutOfMemory);
    auto* def = static_cast<CfgServiceDef*>(VChunk_Alloc(&s_defs));
    if (def == nullptr) return Cfg_ErrorNoLine(ctx, 2392, kOutOfMemory);
    Str_CopyN(service->name, sizeof service->name, token, sizeof service->name - 1);
    service->definition = def;
    service->defined = 1;
    // Indexed as the entry just allocated, with `definition` and `defined` already set because
    // Cfg_FindService relies on them. An entry whose arguments fail later remains in the index.
    s_index.Add(s_services, s_services.count - 1);

    char* cursor = rest;
    char* type = Cfg_NextToken(&cursor);
    if (*type == '\0') return Cfg_Error(ctx, 2402, type, kEndOfLine);
    if (Str_EqualNoCase(type, "timeout")) {
        char* block = Block(&cursor, 2411, ctx);
        if (block == nullptr || !ReadTimeouts(def, block, ctx)) return 0;
        // The timeout clause stands before the type, so the type is the next token after it.
        type = Cfg_NextToken(&cursor);
        if (*type == '\0') return Cfg_Error(ctx, 2418, type, kEndOfLine);
    }
    char* alg = nullptr;
    bool ok;
    if (Str_EqualNoCase(type, "tcp") || Str_EqualNoCase(type, "udp") || Str_EqualNoCase(type, "tcpudp")) {
        ok = ParsePorts(def, type, &cursor, &alg, ctx);
    } else if (Str_EqualNoCase(type, "icmp")) {
        ok = ParseIcmp(def, &cursor, &alg, ctx);
    } else if (Str_EqualNoCase(type, "ipproto")) {
        ok = ParseProtocols(def, &cursor, &alg, ctx);
    } else if (Str_EqualNoCase(type, "all")) {
        ok = ParseAll(def, &cursor, ctx);
    } else if (Str_EqualNoCase(type, "group")) {
        if (def->timeoutsGiven) return Cfg_Error(ctx, 2476, type, "Timeouts cannot be specified for a group");
        ok = ParseGroup(def, &cursor, ctx);
    } else {
        return Cfg_Error(ctx, 2487, type, "Unknown service type");
    }
    if (!ok) return 0;
    // Read only once the type's own arguments are accepted, so an error in those is reported
    // first. `all` and `group` never set `alg`.
    if (alg && !ReadAlgClause(def, alg, ctx)) return 0;
    service->line = ctx->line;
    service->disabled = phase == CfgPhase_RemLine ? 1 : 0;
    return 1;
}

// Ends every service, definition and array pointer handed out before. Nothing here walks the
// definitions, as the arrays they own all live in the arena.
void FreeStores() {
    VChunk_Free(&s_services);
    VChunk_Free(&s_defs);
    CfgTextArena_Free(&s_arrays);
    s_index.Clear();
}

}  // namespace

void Cfg_ReleaseServices() {
    // Unlike the Free phase, this call also reports the release through Cfg_StoresReleased.
    FreeStores();
    Cfg_StoresReleased();
}

const CfgService* Cfg_FindService(const char* name) {
    const CfgService* service = s_index.Find(name);
    // An indexed entry that is not marked defined counts as not found, so callers may use
    // `definition` without testing that flag.
    return service && service->defined ? service : nullptr;
}

const CfgServiceDef* Cfg_FindServiceDef(const char* name) {
    const CfgService* service = Cfg_FindService(name);
    return service ? service->definition : nullptr;
}

uint32_t Cfg_ServiceCount() { return s_services.count; }

const CfgService* Cfg_ServiceAt(uint32_t index) { return VChunk_At<CfgService>(s_services, index); }

const char* Cfg_ServiceNameOwner(const char* name) {
    // The answer is the kind of thing that holds the name, as text, or null if no service has it.
    return Cfg_FindServiceDef(name) ? "service definition" : nullptr;
}

int32_t CfgSect_Services(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    switch (phase) {
    case CfgPhase_Begin:
        s_index.Init();
        if (!VChunk_Init(&s_services, sizeof(CfgService), 0)) return Cfg_ErrorNoLine(ctx, 1793, kOutOfMemory);
        if (!VChunk_Init(&s_defs, sizeof(CfgServiceDef), 0)) return Cfg_ErrorNoLine(ctx, 1796, kOutOfMemory);
        // Arrays left from an earlier round are released before the arena is set up again. They
        // belong to definitions of that round, so none of its pointers may be used after this.
        CfgTextArena_Free(&s_arrays);
        CfgTextArena_Init(&s_arrays);
        return 1;
    case CfgPhase_Line:
    case CfgPhase_RemLine:
        return ReadServiceLine(phase, rest, token, ctx);
    case CfgPhase_Free:
        FreeStores();
        return 1;
    default:
        return 1;
    }
}
