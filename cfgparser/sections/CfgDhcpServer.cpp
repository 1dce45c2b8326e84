// DHCPSERVERPOOL (one named address pool with static hosts per section) and DHCPSERVER
// ("[NAME <name>] <interfaces> <addresses> <netmask> [LOG | XLOG {...}] [POOL <name>]
// OPTIONS {...}") - where addresses are served and the options handed out with them.
#include <cstdlib>
#include <cstring>

#include "cfgparser/CfgAccessors.h"
#include "cfgparser/CfgTokenizer.h"
#include "cfgparser/engine/CfgEngine.h"
#include "cfgparser/engine/CfgNameSpace.h"
#include "cfgparser/engine/CfgStore.h"
#include "cfgparser/sections/CfgIfaceSets.h"
#include "cfgparser/sections/CfgLogReceivers.h"
#include "cfgparser/sections/CfgNetObjects.h"
#include "cfgparser/sections/CfgSections.h"
#include "foundation/Ascii.h"
#include "foundation/Format.h"
#include "foundation/IpAddress.h"
#include "foundation/StrNumber.h"

namespace {

// Reads address pools and the server lines that may refer to them, then exposes the servers by
// index. Pool sections fill a store that server lines search by name, so a pool has to be read
// before the line that uses it. Nested brace blocks have their own readers, which move the
// caller's cursor past the block. Custom options end up as raw bytes in an arena that is set up
// and released together with the server and option stores. A reader's 0 or null ends the line
// being read.
constexpr const char* kEndOfLine = "Unexpected end of line";
constexpr const char* kOutOfMemory = "Out of memory allocating configuration data";
constexpr const char* kBraced = "Expected braced section";
constexpr const char* kSimple = "Expected 'simple' network object";
constexpr const char* kQuoted = "Expected quoted string value";
// A DHCP option stores its data length in one byte, which sets this limit.
constexpr uint32_t kMaxOptionBytes = 255;

// The order matters: TypeOf returns a position in its word table as one of these values,
// ReadIntegers derives the byte width from them with <=, and ReadCustom picks the reader the same
// way.
enum : int32_t {
    kUint8 = 0, kUint8List, kUint16, kUint16List, kUint32, kUint32List, kIp4, kIp4List, kString, kBinary
};

// A pool as stored: the part handed to callers, plus the parsed range that stays internal.
struct PoolEntry {
    CfgDhcpServerPool pub;  // first, so a pool reference is also the entry
    // Null until IPRANGE has been read. STATIC refuses to run before that, and a server that names
    // the pool takes this over as its addresses.
    const CfgNetValue* range;
};

// One server line. Options that are not given are never written, so their defaults rely on the
// store handing out zeroed memory.
struct CfgDhcpServer {
    char name[32];
    // Either the shared default or ownLog of this same record, so the record has to stay where it
    // was allocated.
    const CfgLogOptions* logOptions;
    CfgLogOptions ownLog;
    const CfgIfaceSet* ifaces;
    // The expression on the line, or the pool's range once POOL has been read; netmask and
    // netmaskText are replaced along with it.
    const CfgNetValue* addresses;
    uint32_t netmask;
    // In seconds. 0 means not given, which works as a marker because accepted values start at 30.
    uint32_t leaseTime;
    uint32_t renewalTime;
    uint32_t rebindingTime;
    // In the options' arena, cut at 254 characters; null when not given.
    const char* domain;
    const char* tftpServer;
    const char* bootFile;
    uint32_t gatewayGiven;
    CfgDhcpCustomOption* options;  // newest first
    char netmaskText[32];
    // The words as written, cut at 31 characters. For these options no numeric address is kept.
    char gateway[32], dns1[32], dns2[32], nbns1[32], nbns2[32], nextServer[32];
    int32_t line;
    int32_t disabled;
    // Null without POOL. Points into the pool store, so the pools must live as long as the servers
    // are used.
    const CfgDhcpServerPool* pool;
};

VChunk s_pools;
VChunk s_hosts;
VChunk s_servers;
VChunk s_options;
CfgTextArena s_optionData;  // the options' values, given back with the options
// The pool that section lines are written to; null from Begin until the first section starts, and
// again after Free.
PoolEntry* s_currentPool;

// A text of a server's OPTIONS kept in the options' arena, cut where the record's fixed fields
// cut it (most servers give none of these texts: 768 bytes a record were mostly empty).
const char* KeepOptionText(const char* text) {
    return CfgTextArena_Copy(&s_optionData, text, strnlen(text, 254));
}

// Parses into a local first, so the caller's address is untouched on an error. A null address
// means that the word must still be valid but just its text is wanted, as for the OPTIONS
// addresses. The buffer behind text must hold 32 bytes.
int32_t ReadAddress(char** cursor, uint32_t* address, char* text, int32_t site, CfgParseCtx* ctx) {
    char* word = Cfg_NextToken(cursor);
    if (*word == '\0') return Cfg_Error(ctx, site, word, kEndOfLine);
    const char* end = nullptr;
    uint32_t value = 0;
    if (!Ip_ParseAddress(&value, word, &end, Cfg_ResolveAddrName) || *end != '\0') {
        return Cfg_Error(ctx, site, word, "Expected IP address");
    }
    if (address) *address = value;
    Str_CopyN(text, 32, word, 31);
    return 1;
}

// A simple expression at the cursor, or null after the error of `site`.
const CfgNetValue* ReadSimple(char** cursor, int32_t site, CfgParseCtx* ctx) {
    while (Ascii_IsBlank(**cursor)) ++*cursor;
    // Kept for the error below, because parsing moves the cursor to the end of the expression.
    char* at = *cursor;
    const CfgNetValue* value = Cfg_ParseNetExpr(nullptr, cursor, ctx);
    // A failed parse is passed on without a second message; the site given by the caller is used
    // for the "simple" check alone.
    if (value == nullptr) return nullptr;
    if (!Cfg_IsSimpleNetValue(value)) {
        Cfg_Error(ctx, site, at, kSimple);
        return nullptr;
    }
    return value;
}

// Calls visit for each range of a mode 0 (single range) or mode 1 (list) value, and not at all for
// other modes. The addresses come as stored, so visitors convert them with Ip_ToHost before
// comparing or counting. In mode 0 the range is a local copy, so a visitor must not keep a
// reference to it.
template <typename Visit>
void ForEachRange(const CfgNetValue* value, Visit visit) {
    if (value->mode == 0) {
        IpRange range{value->a, value->b.last};
        visit(range);
    } else if (value->mode == 1) {
        for (uint32_t i = 0; i < value->a; ++i) visit(value->b.ranges[i]);
    }
}

uint64_t AddressCount(const CfgNetValue* value) {
    uint64_t total = 0;
    ForEachRange(value, [&](const IpRange& r) {
        uint32_t first = Ip_ToHost(r.first), last = Ip_ToHost(r.last);
        total += last >= first ? uint64_t(last) - first + 1 : 0;
    });
    return total;
}

// ---- DHCPSERVERPOOL ----

int32_t ReadIpRange(PoolEntry* pool, char** cursor, CfgParseCtx* ctx) {
    char* block = Cfg_NextBraced(cursor);
    if (block == nullptr) return Cfg_Error(ctx, 1222, *cursor, kBraced);
    const CfgNetValue* range = ReadSimple(&block, 1224, ctx);
    if (range == nullptr) return 0;
    // From here on the pool accepts STATIC lines.
    pool->range = range;
    pool->pub.rangeName = range->text ? range->text : "";
    for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
        if (Str_EqualNoCase(word, "NETMASK")) {
            if (!ReadAddress(&block, &pool->pub.netmask, pool->pub.netmaskText, 1229, ctx)) return 0;
        } else {
            char message[128];
            Str_Format(message, sizeof message, "Unrecognized IPRANGE keyword %s", Cfg_EchoWord(ctx, word));
            Cfg_WarnSection(ctx, 1232, message);
            // Drops the word after an unknown keyword, taken to be its value, so that it is not
            // read as the next keyword.
            Cfg_NextToken(&block);
        }
    }
    return 1;
}

// Reads "{<address> MAC <mac>}" for the current pool. The host is allocated early but joins the
// pool's list at the very end, so an entry that fails a check never shows up there.
int32_t ReadStaticHost(PoolEntry* pool, char** cursor, CfgParseCtx* ctx) {
    // The address is tested against the range right away, so the range must already be known.
    if (pool->range == nullptr) return Cfg_Error(ctx, 1245, *cursor, "IPRANGE must be specified before STATIC");
    char* block = Cfg_NextBraced(cursor);
    if (block == nullptr) return Cfg_Error(ctx, 1247, *cursor, kBraced);
    auto* host = static_cast<CfgDhcpStaticHost*>(VChunk_Alloc(&s_hosts));
    if (host == nullptr) return Cfg_ErrorNoLine(ctx, 1250, kOutOfMemory);
    // Start of the address without leading blanks, for the errors that come after the word has
    // been consumed.
    char* at = block;
    while (Ascii_IsBlank(*at)) ++at;
    if (!ReadAddress(&block, &host->address, host->addressText, 1252, ctx)) return 0;
    bool inside = false;
    const uint32_t address = Ip_ToHost(host->address);
    ForEachRange(pool->range, [&](const IpRange& r) {
        // Results are collected with |= because a pool may have several ranges and one match is
        // enough.
        inside |= address >= Ip_ToHost(r.first) && address <= Ip_ToHost(r.last);
    });
    if (!inside) return Cfg_Error(ctx, 1255, at, "IP not a part of specified range");
    bool macGiven = false;
    for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
        if (Str_EqualNoCase(word, "MAC")) {
            char* text = Cfg_NextToken(&block);
            if (*text == '\0') return Cfg_Error(ctx, 1261, text, kEndOfLine);
            const char* end = nullptr;
            if (!Mac_Parse(host->mac, text, &end)) {
                return Cfg_Error(ctx, 1263, text, "Expected hexadecimal ethernet address separated by hyphens (-)");
            }
            static const uint8_t kZero[6] = {0, 0, 0, 0, 0, 0};
            static const uint8_t kOnes[6] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
            // Neither all zeros nor the broadcast address can belong to a single host.
            if (std::memcmp(host->mac, kZero, 6) == 0 || std::memcmp(host->mac, kOnes, 6) == 0) {
                return Cfg_Error(ctx, 1267, text, "Illegal ethernet address");
            }
            // The new host is not in the list yet, so it cannot match itself. The search covers
            // this pool only; the same hardware address in another pool is accepted.
            for (const CfgDhcpStaticHost* other = pool->pub.hosts; other; other = other->next) {
                if (std::memcmp(other->mac, host->mac, 6) == 0) {
                    return Cfg_Error(ctx, 1272, text, "Duplicate entries with the same hardware addresses");
                }
            }
            macGiven = true;
        } else {
            char message[128];
            Str_Format(message, sizeof message, "Unrecognized STATIC keyword %s", Cfg_EchoWord(ctx, word));
            Cfg_WarnSection(ctx, 1279, message);
            Cfg_NextToken(&block);
        }
    }
    if (!macGiven) return Cfg_Error(ctx, 1284, at, "MAC must be specified");
    // Added at the front, so the list runs from the newest host to the oldest.
    host->next = pool->pub.hosts;
    pool->pub.hosts = host;
    return 1;
}

// Handles one line of the current pool by its first word. Lines that arrive when no section has
// started, and lines with any other keyword, are passed over and count as success.
int32_t ReadPoolLine(char* rest, char* token, CfgParseCtx* ctx) {
    PoolEntry* pool = s_currentPool;
    if (pool == nullptr) return 1;
    char* cursor = rest;
    if (Str_EqualNoCase(token, "NAME")) {
        char* name = Cfg_NextToken(&cursor);
        if (*name == '\0') return Cfg_Error(ctx, 1215, name, kEndOfLine);
        Str_CopyN(pool->pub.name, sizeof pool->pub.name, name, sizeof pool->pub.name - 1);
        return 1;
    }
    if (Str_EqualNoCase(token, "IPRANGE")) return ReadIpRange(pool, &cursor, ctx);
    if (Str_EqualNoCase(token, "STATIC")) return ReadStaticHost(pool, &cursor, ctx);
    return 1;
}

// Searches in definition order without regard to case, so the first of two equally named pools
// wins. ReadServerLine rejects an empty name beforehand, so a pool that was never named cannot be
// matched.
const CfgDhcpServerPool* FindPool(const char* name) {
    for (uint32_t i = 0; i < s_pools.count; ++i) {
        const PoolEntry* pool = VChunk_At<PoolEntry>(s_pools, i);
        if (Str_EqualNoCase(pool->pub.name, name)) return &pool->pub;
    }
    return nullptr;
}

// ---- DHCPSERVER: CUSTOM options ----

int32_t TypeOf(const char* word) {
    // Must stay in the order of the type enum, because the index found here is returned as the
    // type.
    static const char* const kTypes[] = {"UINT8", "UINT8LIST", "UINT16", "UINT16LIST", "UINT32",
                                         "UINT32LIST", "IP4", "IP4LIST", "STRING", "BINARY"};
    for (int32_t i = 0; i < 10; ++i) {
        if (Str_EqualNoCase(word, kTypes[i])) return i;
    }
    return -1;
}

// The option's data, in the options' arena; replaced (the old bytes left there) when PARAM comes
// again.
uint8_t* TakeData(CfgDhcpCustomOption* option, size_t length) {
    // Cleared first, so a failed allocation leaves an empty option rather than a stale pointer and
    // length.
    option->value = nullptr;
    option->length = 0;
    auto* data = static_cast<uint8_t*>(CfgTextArena_Alloc(&s_optionData, length));
    if (data) {
        option->value = data;
        option->length = uint32_t(length);
    }
    return data;
}

// The list may have blanks around its commas ("1, 2, 3", as lists are written back), so it
// is read from the block itself rather than as one word.
int32_t ReadIntegers(CfgDhcpCustomOption* option, char** block, CfgParseCtx* ctx) {
    while (Ascii_IsBlank(**block)) ++*block;
    char* text = *block;
    NumRange ranges[64];
    // Holds the capacity on the way into the parser and the number of entries found on the way
    // out.
    int count = 64;
    const char* end = nullptr;
    // The list must be followed by a blank or the end of the block; anything else stuck to it is
    // an error.
    if (*text == '\0' || !Str_ParseRangeList(ranges, &count, text, &end, 10) ||
        (*end != '\0' && !Ascii_IsBlank(*end))) {
        return Cfg_Error(ctx, 791, Cfg_NextToken(block), "Bad PARAM value string");
    }
    *block = text + (end - text);
    // Ends the list's text here, so an error that quotes it stops at the list, and steps over that
    // spot. At the end of the block there is nothing to step over, and moving on would run past
    // the terminator.
    if (**block != '\0') *(*block)++ = '\0';
    while (Ascii_IsBlank(**block)) ++*block;
    // Follows from the enum order: 1 byte for UINT8 and its list, 2 for UINT16 and its list, 4 for
    // the UINT32 pair.
    const uint32_t width = option->type <= kUint8List ? 1 : option->type <= kUint16List ? 2 : 4;
    // The largest value for the width: 255 for one byte, 65535 for two.
    const uint64_t max = width == 4 ? 0xFFFFFFFFull : (1ull << (8 * width)) - 1;
    for (int i = 0; i < count; ++i) {
        // The list parser also takes spans such as "1-5", but an option holds single values, for
        // which low and high are equal.
        if (ranges[i].low != ranges[i].high) return Cfg_Error(ctx, 804, text, "Ranges of values are not supported");
        if (ranges[i].low > max) return Cfg_Error(ctx, 807, text, "Value out of range");
    }
    uint8_t* data = TakeData(option, size_t(width) * count);
    if (data == nullptr) return Cfg_ErrorNoLine(ctx, 796, kOutOfMemory);
    for (int i = 0; i < count; ++i) {
        // Writes the highest byte first, as DHCP sends numbers. The value 258 as UINT16 has width
        // 2, so the shifts are 8 and then 0, and the bytes are 1 and 2.
        for (uint32_t b = 0; b < width; ++b) *data++ = uint8_t(ranges[i].low >> (8 * (width - 1 - b)));
    }
    return 1;
}

// Expands a network expression into 4 bytes per address. 63 addresses make 252 bytes and fit; 64
// make 256 and are refused.
int32_t ReadAddresses(CfgDhcpCustomOption* option, char** block, CfgParseCtx* ctx) {
    while (Ascii_IsBlank(**block)) ++*block;
    char* at = *block;
    const CfgNetValue* value = ReadSimple(block, 823, ctx);
    if (value == nullptr) return 0;
    // Counted before anything is allocated: a /0 would need 16 GB.
    if (AddressCount(value) * 4 > kMaxOptionBytes) {
        return Cfg_Error(ctx, 946, at, "PARAM may not exceed 255 bytes");
    }
    uint8_t* data = TakeData(option, size_t(AddressCount(value)) * 4);
    if (data == nullptr) return Cfg_ErrorNoLine(ctx, 849, kOutOfMemory);
    ForEachRange(value, [&](const IpRange& r) {
        // A 64-bit counter, so the loop also ends when the last address is 255.255.255.255. The
        // inner loop writes each address from its highest byte down.
        for (uint64_t a = Ip_ToHost(r.first); a <= Ip_ToHost(r.last); ++a) {
            for (int b = 3; b >= 0; --b) *data++ = uint8_t(a >> (8 * b));
        }
    });
    return 1;
}

// Value of one hex digit in either case, or -1 for any other character.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes a quoted hex string in two passes: one to size the data, one to fill it. Blanks are
// ignored anywhere, so "0a ff" counts 4 digits and yields the two bytes 10 and 255.
int32_t ReadBinary(CfgDhcpCustomOption* option, char** block, CfgParseCtx* ctx) {
    char* text = Cfg_NextQuoted(block);
    if (text == nullptr) return Cfg_Error(ctx, 896, *block, kQuoted);
    size_t digits = 0;
    // Counts whatever is not blank; characters that are not hex digits are caught in the second
    // pass.
    for (const char* c = text; *c; ++c) digits += Ascii_IsBlank(*c) ? 0 : 1;
    // An even count means each digit has a partner, so the second pass writes exactly digits / 2
    // bytes and never leaves half a byte over.
    if (digits % 2 != 0) return Cfg_Error(ctx, 907, text, "Bad binary string (char count is not even)");
    uint8_t* data = TakeData(option, digits / 2);
    if (data == nullptr) return Cfg_ErrorNoLine(ctx, 913, kOutOfMemory);
    // First digit of the pair being read, or -1 while waiting for one.
    int high = -1;
    for (const char* c = text; *c; ++c) {
        if (Ascii_IsBlank(*c)) continue;
        int digit = HexDigit(*c);
        if (digit < 0) return Cfg_Error(ctx, 922, text, "Bad binary string (invalid char)");
        if (high < 0) {
            high = digit;
        } else {
            *data++ = uint8_t(high * 16 + digit);
            high = -1;
        }
    }
    return 1;
}

// Reads one CUSTOM block into a new option of this server. CODE can stand anywhere in the block,
// but TYPE has to come before PARAM, since it decides how PARAM is read.
int32_t ReadCustom(CfgDhcpServer* server, char** cursor, CfgParseCtx* ctx) {
    char* block = Cfg_NextBraced(cursor);
    if (block == nullptr) return Cfg_Error(ctx, 727, *cursor, kBraced);
    auto* option = static_cast<CfgDhcpCustomOption*>(VChunk_Alloc(&s_options));
    if (option == nullptr) return Cfg_ErrorNoLine(ctx, 730, kOutOfMemory);
    // Marks code and type as not given. 0 would not do for the type, because it is the value of
    // UINT8.
    option->code = -1;
    option->type = -1;
    option->next = server->options;
    server->options = option;
    // End of the block, taken before the first word is read. Errors about something missing point
    // here, as there is no word to point at.
    char* end = block + std::strlen(block);
    bool paramGiven = false;
    for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
        if (Str_EqualNoCase(word, "CODE")) {
            char* text = Cfg_NextToken(&block);
            if (*text == '\0') return Cfg_Error(ctx, 743, text, kEndOfLine);
            uint32_t code = 0;
            const char* stop = nullptr;
            if (Str_ParseULong(&code, text, -1, &stop, 10) == 0 || *stop != '\0') {
                return Cfg_Error(ctx, 743, text, "Expected numerical value");
            }
            if (code < 1 || code > 255) return Cfg_Error(ctx, 745, text, "CODE must be within the range 1->255");
            // Starts after this option, which is already at the head of the list. Codes need to be
            // unique within one server; other servers may reuse them.
            for (const CfgDhcpCustomOption* other = option->next; other; other = other->next) {
                if (other->code == int32_t(code)) {
                    return Cfg_Error(ctx, 749, text, "CUSTOM option with this CODE already exists");
                }
            }
            option->code = int32_t(code);
        } else if (Str_EqualNoCase(word, "TYPE")) {
            char* type = Cfg_NextToken(&block);
            if (*type == '\0') return Cfg_Error(ctx, 753, type, kEndOfLine);
            option->type = TypeOf(type);
            if (option->type < 0) return Cfg_Error(ctx, 766, type, "Unknown type");
        } else if (Str_EqualNoCase(word, "PARAM")) {
            if (option->type < 0) return Cfg_Error(ctx, 777, word, "TYPE unspecified");
            int32_t ok = 0;
            // Chosen by enum order: numbers up to kUint32List, addresses up to kIp4List, then
            // text, and binary as what is left.
            if (option->type <= kUint32List) {
                ok = ReadIntegers(option, &block, ctx);
            } else if (option->type <= kIp4List) {
                ok = ReadAddresses(option, &block, ctx);
            } else if (option->type == kString) {
                char* text = Cfg_NextQuoted(&block);
                if (text == nullptr) return Cfg_Error(ctx, 878, block, kQuoted);
                // The terminator is not part of the data: "abc" gives a length of 3.
                uint8_t* data = TakeData(option, std::strlen(text));
                if (data == nullptr) return Cfg_ErrorNoLine(ctx, 883, kOutOfMemory);
                std::memcpy(data, text, std::strlen(text));
                ok = 1;
            } else {
                ok = ReadBinary(option, &block, ctx);
            }
            if (!ok) return 0;
            paramGiven = true;
        } else {
            return Cfg_Error(ctx, 939, word, "Unknown DHCPSERVER:OPTIONS:CUSTOM parameter");
        }
    }
    // The words may come in varying order, so what is missing can be told only after the whole
    // block has been read.
    if (option->code < 0) return Cfg_Error(ctx, 943, end, "CODE unspecified");
    if (option->type < 0) return Cfg_Error(ctx, 944, end, "TYPE unspecified");
    if (!paramGiven) return Cfg_Error(ctx, 945, end, "PARAM unspecified");
    // Catches long numbers, strings and binary data, for example 64 UINT32 values at 256 bytes.
    // Address data was already limited before it was allocated.
    if (option->length > kMaxOptionBytes) return Cfg_Error(ctx, 946, end, "PARAM may not exceed 255 bytes");
    return 1;
}

// Reads the OPTIONS block into the server. Each word is first looked up among the address
// keywords, which share one reader, and then compared with the remaining settings. A repeated
// setting other than CUSTOM replaces the earlier one.
int32_t ReadOptions(CfgDhcpServer* server, char** cursor, CfgParseCtx* ctx) {
    char* block = Cfg_NextBraced(cursor);
    if (block == nullptr) return Cfg_Error(ctx, 683, *cursor, kBraced);
    for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
        // Built inside the function because the rows point at the fields of this particular
        // server. The middle column is the error number for that keyword.
        const struct {
            const char* keyword;
            int32_t site;
            char* text;
        } addresses[] = {
            {"GW", 689, server->gateway},         {"DNS1", 693, server->dns1},   {"DNS2", 695, server->dns2},
            {"NBNS1", 697, server->nbns1},        {"NBNS2", 699, server->nbns2},
            {"NEXTSERVER", 701, server->nextServer},
        };
        bool done = false;
        for (const auto& a : addresses) {
            if (!Str_EqualNoCase(word, a.keyword)) continue;
            if (!ReadAddress(&block, nullptr, a.text, a.site, ctx)) return 0;
            // Recognises the GW row by its error number, so this number and the one in the table
            // have to change together.
            if (a.site == 689) server->gatewayGiven = 1;
            done = true;
        }
        if (done) continue;
        if (Str_EqualNoCase(word, "LEASETIME")) {
            char* text = Cfg_NextToken(&block);
            if (*text == '\0') return Cfg_Error(ctx, 704, text, kEndOfLine);
            uint32_t seconds = 0;
            const char* stop = nullptr;
            if (Str_ParseULong(&seconds, text, -1, &stop, 10) == 0 || *stop != '\0') {
                return Cfg_Error(ctx, 704, text, "Expected numerical value");
            }
            if (seconds < 30) return Cfg_Error(ctx, 705, text, "LEASETIME must be at least 30 seconds");
            server->leaseTime = seconds;
            // Renewal falls at half the lease and rebinding at seven eighths: 3600 seconds give
            // 1800 and 3150. Subtracting an eighth avoids multiplying by 7, which could overflow
            // 32 bits for long leases.
            server->renewalTime = seconds / 2;
            server->rebindingTime = seconds - seconds / 8;
        } else if (Str_EqualNoCase(word, "DOMAIN")) {
            // A plain word, whereas TFTPSERVER and BOOTFILE below need quotes.
            char* domain = Cfg_NextToken(&block);
            if (*domain == '\0') return Cfg_Error(ctx, 711, domain, kEndOfLine);
            server->domain = KeepOptionText(domain);
            if (server->domain == nullptr) return Cfg_Error(ctx, 711, domain, kOutOfMemory);
        } else if (Str_EqualNoCase(word, "TFTPSERVER") || Str_EqualNoCase(word, "BOOTFILE")) {
            // Both keywords are read alike; this picks the error number and the field that gets
            // the text.
            const bool tftp = Str_EqualNoCase(word, "TFTPSERVER");
            char* text = Cfg_NextQuoted(&block);
            if (text == nullptr) return Cfg_Error(ctx, tftp ? 714 : 719, block, kQuoted);
            const char* kept = KeepOptionText(text);
            if (kept == nullptr) return Cfg_Error(ctx, tftp ? 714 : 719, text, kOutOfMemory);
            (tftp ? server->tftpServer : server->bootFile) = kept;
        } else if (Str_EqualNoCase(word, "CUSTOM")) {
            if (!ReadCustom(server, &block, ctx)) return 0;
        } else {
            return Cfg_Error(ctx, 949, word, "Unknown DHCPSERVER:OPTIONS setting");
        }
    }
    return 1;
}

// The first range of the value whose addresses do not lie in one network of the mask.
const IpRange* OffendingRange(const CfgNetValue* value, uint32_t mask, IpRange* scratch) {
    if (value->mode == 0) {
        *scratch = {value->a, value->b.last};
        return (scratch->first & mask) != (scratch->last & mask) ? scratch : nullptr;
    }
    if (value->mode != 1 || value->a == 0) return nullptr;
    // In a list, the first range sets the network that all the others must share.
    const uint32_t network = value->b.ranges[0].first & mask;
    for (uint32_t i = 0; i < value->a; ++i) {
        const IpRange& r = value->b.ranges[i];
        if ((r.first & mask) != (r.last & mask) || (r.first & mask) != network) return &r;
    }
    return nullptr;
}

// Parses one server line. Interfaces, addresses and netmask have fixed places; the arguments after
// them may come in any order until the text ends.
int32_t ReadServerLine(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    auto* server = static_cast<CfgDhcpServer*>(VChunk_Alloc(&s_servers));
    if (server == nullptr) return Cfg_ErrorNoLine(ctx, 610, kOutOfMemory);
    char* cursor = rest;
    if (Str_EqualNoCase(token, "NAME")) {
        char* name = Cfg_NextToken(&cursor);
        if (*name == '\0') return Cfg_Error(ctx, 636, name, kEndOfLine);
        Str_CopyN(server->name, sizeof server->name, name, sizeof server->name - 1);
    } else {
        // Without NAME the first word already belongs to the interfaces, so it goes back for the
        // interface parser to read.
        Cfg_PutBackToken(token, &cursor);
    }
    server->ifaces = Cfg_ParseIfaceRef(nullptr, -1, &cursor, ctx);
    if (server->ifaces == nullptr) return 0;
    server->addresses = ReadSimple(&cursor, 656, ctx);
    if (server->addresses == nullptr) return 0;
    char* maskAt = cursor;
    if (!ReadAddress(&cursor, &server->netmask, server->netmaskText, 662, ctx)) return 0;
    int contiguous = 0;
    Ip_MaskToPrefixLen(server->netmask, &contiguous);
    if (!contiguous) return Cfg_Error(ctx, 664, maskAt, "Invalid netmask");
    // Storage for a single range, which the value does not hold as an IpRange. It lives here so
    // that the returned pointer is still valid for the message.
    IpRange scratch;
    if (const IpRange* bad = OffendingRange(server->addresses, server->netmask, &scratch)) {
        return Cfg_ErrorF(ctx, 667, maskAt, "Invalid netmask (%s) for network: %s", server->netmaskText,
                          Ip_RangeToTextTemp(bad, 1));
    }
    char* word = Cfg_NextToken(&cursor);
    if (*word == '\0') return Cfg_Error(ctx, 669, word, kEndOfLine);
    // Stands unless LOG or XLOG follows.
    server->logOptions = Cfg_DefaultLogOptions();
    for (; *word; word = Cfg_NextToken(&cursor)) {
        if (Str_EqualNoCase(word, "LOG")) {
            server->ownLog = {5, Cfg_AllLogReceivers()};
            server->logOptions = &server->ownLog;
        } else if (Str_EqualNoCase(word, "XLOG")) {
            cursor = Cfg_ParseLogOptions(cursor, &server->ownLog, ctx);
            if (cursor == nullptr) return 0;
            server->logOptions = &server->ownLog;
        } else if (Str_EqualNoCase(word, "POOL")) {
            char* name = Cfg_NextToken(&cursor);
            if (*name == '\0') return Cfg_Error(ctx, 972, name, kEndOfLine);
            server->pool = FindPool(name);
            if (server->pool == nullptr) return Cfg_Error(ctx, 985, name, "Unknown pool");
            // Works because pub is the first member of PoolEntry, so both have the same address;
            // moving that member would break this cast.
            const auto* entry = reinterpret_cast<const PoolEntry*>(server->pool);
            // The pool's range and mask take the place of those on the line, and the accessor then
            // reports the pool's.
            server->addresses = entry->range;
            server->netmask = entry->pub.netmask;
            Str_CopyN(server->netmaskText, sizeof server->netmaskText, entry->pub.netmaskText, 31);
        } else if (Str_EqualNoCase(word, "OPTIONS")) {
            if (!ReadOptions(server, &cursor, ctx)) return 0;
        } else {
            return Cfg_Error(ctx, 989, word, "Unknown DHCPSERVER argument");
        }
    }
    // Makes an OPTIONS block with LEASETIME mandatory on each server line, including one that uses
    // a pool.
    if (server->leaseTime == 0) return Cfg_Error(ctx, 994, cursor, "OPTIONS:LEASETIME must be specified");
    server->line = ctx->line;
    server->disabled = phase == CfgPhase_RemLine ? 1 : 0;
    return 1;
}

// Releases the options, the arena and the servers in one go, because options and servers hold
// pointers into the arena.
void FreeServers() {
    VChunk_Free(&s_options);
    CfgTextArena_Free(&s_optionData);
    VChunk_Free(&s_servers);
}

}  // namespace

// Entry point for pool sections. Begin prepares the stores once, each SectionStart adds a pool,
// and the lines that follow go to that pool until the next section starts.
int32_t CfgSect_DhcpServerPool(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    switch (phase) {
    case CfgPhase_Begin:
        s_currentPool = nullptr;
        if (!VChunk_Init(&s_pools, sizeof(PoolEntry), 0)) return Cfg_ErrorNoLine(ctx, 1095, kOutOfMemory);
        if (!VChunk_Init(&s_hosts, sizeof(CfgDhcpStaticHost), 0)) return Cfg_ErrorNoLine(ctx, 1098, kOutOfMemory);
        return 1;
    case CfgPhase_SectionStart:
        s_currentPool = static_cast<PoolEntry*>(VChunk_Alloc(&s_pools));
        if (s_currentPool == nullptr) return Cfg_ErrorNoLine(ctx, 1191, kOutOfMemory);
        return 1;
    case CfgPhase_Line:
    case CfgPhase_RemLine:
        return ReadPoolLine(rest, token, ctx);
    case CfgPhase_Free:
        // Cleared along with the store it points into, so a later line cannot reach a released
        // pool.
        s_currentPool = nullptr;
        VChunk_Free(&s_hosts);
        VChunk_Free(&s_pools);
        return 1;
    default:
        return 1;
    }
}

// Entry point for server lines. Begin must come first, since the lines allocate from the stores it
// sets up. The pools have their own handler and are not released here.
int32_t CfgSect_DhcpServer(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    switch (phase) {
    case CfgPhase_Begin:
        if (!VChunk_Init(&s_servers, sizeof(CfgDhcpServer), 0)) return Cfg_ErrorNoLine(ctx, 94, kOutOfMemory);
        if (!VChunk_Init(&s_options, sizeof(CfgDhcpCustomOption), 0)) return Cfg_ErrorNoLine(ctx, 97, kOutOfMemory);
        // Frees before setting up again, so texts from an earlier read are not left behind when
        // Begin runs a second time.
        CfgTextArena_Free(&s_optionData);
        CfgTextArena_Init(&s_optionData);
        return 1;
    case CfgPhase_Line:
    case CfgPhase_RemLine:
        return ReadServerLine(phase, rest, token, ctx);
    case CfgPhase_Free:
        FreeServers();
        return 1;
    default:
        return 1;
    }
}

uint32_t Cfg_GetDhcpServerCount() { return s_servers.count; }

// Fills the caller's record for one server, or returns 0 if it is not found or a pointer is null.
// Fixed-size texts are copied, while interface, network, custom options and pool are pointers into
// parser data that must not be used after it is released.
int32_t Cfg_GetDhcpServer(CfgOrigin* origin, CfgDhcpServerRec* record, uint32_t index) {
    const CfgDhcpServer* server = VChunk_At<CfgDhcpServer>(s_servers, index);
    if (server == nullptr || origin == nullptr || record == nullptr) return 0;
    std::memset(origin, 0, sizeof *origin);
    std::memset(record, 0, sizeof *record);
    origin->line = server->line;
    origin->disabled = server->disabled;
    Str_CopyN(record->name, sizeof record->name, server->name, 31);
    record->iface = server->ifaces && server->ifaces->text ? server->ifaces->text : "";
    // The null test on addresses matters for a server whose pool had no IPRANGE; it reports empty
    // text.
    record->network = server->addresses && server->addresses->text ? server->addresses->text : "";
    Str_CopyN(record->netmask, sizeof record->netmask, server->netmaskText, 31);
    Cfg_ExportLogOptions(&record->logOptions, server->logOptions);
    Str_CopyN(record->gateway, sizeof record->gateway, server->gateway, 31);
    Str_CopyN(record->dns1, sizeof record->dns1, server->dns1, 31);
    Str_CopyN(record->dns2, sizeof record->dns2, server->dns2, 31);
    Str_CopyN(record->nbns1, sizeof record->nbns1, server->nbns1, 31);
    Str_CopyN(record->nbns2, sizeof record->nbns2, server->nbns2, 31);
    Str_CopyN(record->nextServer, sizeof record->nextServer, server->nextServer, 31);
    record->leaseTime = server->leaseTime;
    // 254 is the same cut that KeepOptionText makes, and a text that was not given is exported as
    // empty.
    Str_CopyN(record->domain, sizeof record->domain, server->domain ? server->domain : "", 254);
    Str_CopyN(record->tftpServer, sizeof record->tftpServer, server->tftpServer ? server->tftpServer : "", 254);
    Str_CopyN(record->bootFile, sizeof record->bootFile, server->bootFile ? server->bootFile : "", 254);
    // Head of the linked list, so the caller sees the option defined last first.
    record->customOptions = server->options;
    record->pool = server->pool;
    return 1;
}

// Hands out the two times derived from LEASETIME, which the record of Cfg_GetDhcpServer is not
// given. If the server is not found or a pointer is null, it returns 0 and writes neither.
int32_t Cfg_DhcpServerTimes(uint32_t index, uint32_t* renewal, uint32_t* rebinding) {
    const CfgDhcpServer* server = VChunk_At<CfgDhcpServer>(s_servers, index);
    if (server == nullptr || renewal == nullptr || rebinding == nullptr) return 0;
    *renewal = server->renewalTime;
    *rebinding = server->rebindingTime;
    return 1;
}
