// ROUTES: "PBRTABLE name [ORDERING ...] [NOIFACEROUTES]" opens a policy-based routing table;
// every other line is a route "<iface>|SWITCHED <ifaces> <network> [<gateway> [options]]"
// of the table opened last (the main table at each section start). Each route line is kept
// as written for the accessors, and each of its ranges goes into the table's look-up store.
#include <arpa/inet.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "cfgparser/CfgAccessors.h"
#include "cfgparser/CfgNameWords.h"
#include "cfgparser/CfgTokenizer.h"
#include "cfgparser/engine/CfgEngine.h"
#include "cfgparser/engine/CfgNameSpace.h"
#include "cfgparser/sections/CfgIfaceSets.h"
#include "cfgparser/sections/CfgIfaceStore.h"
#include "cfgparser/sections/CfgNetObjects.h"
#include "cfgparser/sections/CfgRouteTables.h"
#include "cfgparser/sections/CfgRoutes.h"
#include "cfgparser/sections/CfgSections.h"
#include "cfgparser/sections/CfgValueForms.h"
#include "cfgparser/settings/CfgSettings.h"
#include "foundation/Ascii.h"
#include "foundation/Format.h"
#include "foundation/StrNumber.h"

namespace {

// Turns each line of the section into an entry kept as written plus one look-up record per address
// range. CfgSect_Routes chooses the table as the phases arrive and hands a line to ReadPbrTable or
// ReadRoute. ReadRoute takes interface, network, gateway and options in that order, because later
// checks need the earlier parts, and AddRecord then copies the finished entry into the store. They
// share s_current, the table being filled, and s_content, which tells whether the section has had
// a line. The URL functions serve the HTTP hosts of a route monitor and touch neither.
constexpr const char* kOutOfMemory = "Out of memory allocating configuration data";
constexpr const char* kEndOfLine = "Unexpected end of line";
constexpr const char* kNumber = "Expected numerical value";
constexpr const char* kBraced = "Expected braced section";
constexpr uint32_t kSharedMarker = kCfgMarkerSharedAddress;
constexpr uint32_t kOwnMarker = kCfgMarkerOwnAddress;
constexpr size_t kUrlPartSize = 1024;
constexpr size_t kUrlResultMax = kUrlPartSize - 1;
constexpr size_t kExpandNameMax = 255;

// Points into the table store, so it must be dropped or set anew whenever Cfg_RoutesInit empties
// that store. ReadRoute and AddRecord use it without a null test; CfgSect_Routes fills it in
// before they run.
CfgRoutingTable* s_current = nullptr;
// Set by the first line of a section, be it a route or a PBRTABLE, and cleared at the section's
// start. This is what holds a PBRTABLE line to the first place in its section.
bool s_content = false;

char* SkipBlanks(char* p) {
    while (Ascii_IsBlank(*p)) ++p;
    return p;
}

// ---- URLs ----

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// '+' becomes a blank, "%xx" a byte; any other '%' fails. The result is never longer.
bool UrlDecode(char* out, const char* in, size_t length) {
    size_t o = 0;
    for (size_t i = 0; i < length; ++i) {
        if (in[i] == '+') {
            out[o++] = ' ';
        } else if (in[i] == '%') {
            // The test i + 2 < length keeps both digits inside the text: "%41" has length 3, so it
            // holds at i = 0 and gives 4 * 16 + 1 = 65, the letter 'A', while "%4" fails. The
            // second digit is looked at only when the first is good.
            int hi = i + 2 < length ? HexDigit(in[i + 1]) : -1;
            int lo = hi >= 0 ? HexDigit(in[i + 2]) : -1;
            if (hi < 0 || lo < 0) return false;
            out[o++] = char(hi * 16 + lo);
            i += 2;
        } else {
            out[o++] = in[i];
        }
    }
    out[o] = '\0';
    return true;
}

char s_urlError[512];

const char* UrlError(const char* format, ...) __attribute__((format(printf, 1, 2)));
const char* UrlError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Str_FormatV(s_urlError, sizeof s_urlError, format, args);
    va_end(args);
    return s_urlError;
}

}  // namespace

bool Cfg_UrlEncodeAppend(char* out, size_t size, size_t* used, const char* in, size_t length) {
    static const char kHex[] = "0123456789abcdef";
    // One byte is held back for the terminator, so size must be at least 1; with 0 the subtraction
    // would wrap to a huge limit.
    size_t max = size - 1;
    for (size_t i = 0; i < length; ++i) {
        // The cast matters for bytes from 0x80 up: as a signed char they would be negative, and c
        // >> 4 would index before kHex.
        auto c = static_cast<unsigned char>(in[i]);
        if (Ascii_IsAlnum(c) || c == '-' || c == '.' || c == '_') {
            if (*used + 1 > max) return false;
            out[(*used)++] = char(c);
        } else {
            // An escape is written whole or not at all, so room for its three bytes is tested
            // first. '/' is 0x2F and becomes "%2f".
            if (*used + 3 > max) return false;
            out[(*used)++] = '%';
            out[(*used)++] = kHex[c >> 4];
            out[(*used)++] = kHex[c & 15];
        }
    }
    out[*used] = '\0';
    return true;
}

// Walks the text once and copies it unchanged except at "$("; a '$' without the bracket is plain
// text. Only the inserted address is URL-encoded, so the text around it has to be valid in a URL
// as written.
const char* Cfg_ExpandUrlPart(char* out, size_t size, const char* in, size_t length) {
    static char message[400];
    size_t used = 0;
    size_t max = size - 1;
    auto tooLong = [&]() {
        Str_Format(message, sizeof message, "Result too long (>%u characters)", unsigned(kUrlResultMax));
        return message;
    };
    for (size_t i = 0; i < length; ++i) {
        if (in[i] == '$' && i + 1 < length && in[i + 1] == '(') {
            const char* name = in + i + 2;
            // The search length cannot fall below zero: i + 1 < length was tested just above, so
            // length - i - 2 is 0 or more. With 0 nothing is found and the missing ')' is
            // reported.
            const char* close = static_cast<const char*>(std::memchr(name, ')', length - i - 2));
            if (close == nullptr) return "Missing ')' at end of variable expansion";
            size_t n = size_t(close - name);
            if (n > kExpandNameMax) {
                Str_Format(message, sizeof message, "$(%.10s...): Expansion too long (>%u chars)", name,
                           unsigned(kExpandNameMax));
                return message;
            }
            char key[kExpandNameMax + 1];
            std::memcpy(key, name, n);
            key[n] = '\0';
            const char* problem = nullptr;
            const CfgNetObject* object = n ? Cfg_FindNetObject(key) : nullptr;
            if (n == 0) problem = "Missing name to expand";
            else if (object == nullptr || object->value == nullptr) problem = "No such netobject";
            else if (object->value->mode != CfgNet_Range) problem = "Netobject is not a host / range";
            if (problem) {
                Str_Format(message, sizeof message, "$(%s): %s", key, problem);
                return message;
            }
            IpRange range{object->value->a, object->value->b.last};
            const char* text = Ip_RangeToTextTemp(&range, 1);
            if (!Cfg_UrlEncodeAppend(out, size, &used, text, std::strlen(text))) return tooLong();
            // Lands on the ')' and leaves the loop's ++i to step past it. For "$(ab)x" n is 2, so
            // i goes from 0 to 4 and then to 5, the 'x'.
            i += n + 2;
            continue;
        }
        if (used + 1 > max) return tooLong();
        out[used++] = in[i];
    }
    out[used] = '\0';
    return nullptr;
}

// Splits from the outside in: scheme, authority up to the first '/', user and password up to '@',
// host and port, and last the path. The searches for '@' and ':' are bounded by the part found
// before, so such a character in the path is not taken for part of the authority. The fields are
// emptied first, so a URL that lacks a part leaves no value of an earlier URL in the record.
const char* Cfg_ParseMonitorUrl(CfgRouteHost* d, const char* url) {
    d->user[0] = d->password[0] = d->host[0] = d->path[0] = d->query[0] = '\0';
    d->httpPort = 0;
    const char* rest = nullptr;
    bool post = false;
    if (Str_CompareNoCaseN(url, "http://", 7) == 0) {
        rest = url + 7;
    } else if (Str_CompareNoCaseN(url, "httppost://", 11) == 0) {
        rest = url + 11;
        post = true;
    } else {
        return "Expected URL to begin with http:// or httppost://";
    }
    const char* slash = std::strchr(rest, '/');
    const char* authorityEnd = slash ? slash : rest + std::strlen(rest);
    const char* at = static_cast<const char*>(std::memchr(rest, '@', size_t(authorityEnd - rest)));
    if (at) {
        const char* colon = static_cast<const char*>(std::memchr(rest, ':', size_t(at - rest)));
        const char* userEnd = colon ? colon : at;
        if (userEnd - rest > 63) return "The username is too long (>63 characters)";
        if (!UrlDecode(d->user, rest, size_t(userEnd - rest))) return "Broken URL encoding in username";
        if (colon) {
            if (at - colon - 1 > 63) return "The password is too long (>63 characters)";
            if (!UrlDecode(d->password, colon + 1, size_t(at - colon - 1))) return "Broken URL encoding in password";
        }
        rest = at + 1;
    }
    if (rest == authorityEnd) return "The host component of this URL is missing";
    const char* portColon = static_cast<const char*>(std::memchr(rest, ':', size_t(authorityEnd - rest)));
    const char* hostEnd = portColon ? portColon : authorityEnd;
    if (hostEnd - rest > 255) return "The host component of this URL is too long (>255 characters)";
    std::memcpy(d->host, rest, size_t(hostEnd - rest));
    d->host[hostEnd - rest] = '\0';
    // The default stands when no ':' follows the host; a port that is given replaces it after the
    // range test.
    d->httpPort = 80;
    if (portColon) {
        char digits[16];
        size_t n = size_t(authorityEnd - portColon - 1);
        uint32_t port = 0;
        // An empty or overlong number skips the copy and leaves port at 0, and a text that does
        // not convert gives the default 0 as well, so the one range test below catches all these
        // cases.
        if (n > 0 && n < sizeof digits) {
            std::memcpy(digits, portColon + 1, n);
            digits[n] = '\0';
            port = Str_ToULongDef(digits, 0);
        }
        if (port < 1 || port > 65535) return "Badly formatted port number after 'host:'";
        d->httpPort = port;
    }
    if (slash == nullptr) {
        Str_CopyN(d->path, sizeof d->path, "/", 1);
        return nullptr;
    }
    size_t length = std::strlen(slash);
    const char* question = post ? std::strchr(slash, '?') : nullptr;
    size_t pathLength = question ? size_t(question - slash) : length;
    if (const char* e = Cfg_ExpandUrlPart(d->path, sizeof d->path, slash, pathLength)) {
        return UrlError("Path component: %s", e);
    }
    if (question) {
        if (const char* e = Cfg_ExpandUrlPart(d->query, sizeof d->query, question + 1, std::strlen(question + 1))) {
            return UrlError("Querystring component: %s", e);
        }
    }
    return nullptr;
}

namespace {

// ---- PBRTABLE ----

void AddOwnAddress(CfgRoutingTable* table, uint32_t address, uint32_t marker) {
    // The first record for an address wins. ReadPbrTable adds an interface's shared address before
    // its own, so when both are the same address the shared marker stays.
    if (Cfg_FindSingleRoute(table, &address)) return;
    CfgCoreIface* core = Cfg_CoreIface();
    if (core == nullptr) return;
    CfgRouteRecord route{};
    route.first = route.last = address;
    route.gateway = marker;
    route.iface = &core->header;
    Cfg_AddRoute(table, &route);
}

// Must be the first line of its section: s_content is tested before anything else and then set, so
// a second PBRTABLE in the same section is refused as well.
int32_t ReadPbrTable(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    if (s_content) return Cfg_Error(ctx, 2305, token, "Encountered a 'PBRTABLE' directive in the middle of a routing table?");
    if (phase == CfgPhase_RemLine) return Cfg_Error(ctx, 2309, token, "PBRTABLE directives can't be disabled!");
    s_content = true;
    char* cursor = rest;
    char* name = Cfg_NextToken(&cursor);
    if (*name == '\0') return Cfg_Error(ctx, 2311, name, kEndOfLine);
    if (!Cfg_CheckName(name, ctx)) return 0;
    if (Cfg_FindRouteTable(name)) return Cfg_ErrorF(ctx, 2316, name, "There is already a PBR table named '%s'", name);
    CfgRoutingTable* table = Cfg_NewRouteTable(name);
    if (table == nullptr) return Cfg_Error(ctx, 2319, name, kOutOfMemory);
    s_current = table;
    for (char* word = Cfg_NextToken(&cursor); *word; word = Cfg_NextToken(&cursor)) {
        if (Str_EqualNoCase(word, "ORDERING")) {
            char* how = Cfg_NextToken(&cursor);
            if (*how == '\0') return Cfg_Error(ctx, 2325, how, kEndOfLine);
            if (Str_EqualNoCase(how, "FIRST")) table->ordering = CfgRouteOrdering_First;
            else if (Str_EqualNoCase(how, "DEFAULT")) table->ordering = CfgRouteOrdering_Default;
            else if (Str_EqualNoCase(how, "ONLY")) table->ordering = CfgRouteOrdering_Only;
            else return Cfg_Error(ctx, 2333, how, "Unknown argument to 'ORDERING'");
        } else if (Str_EqualNoCase(word, "NOIFACEROUTES")) {
            table->noIfaceRoutes = 1;
        } else {
            return Cfg_Error(ctx, 2338, word, "Unknown PBRTABLE parameter");
        }
    }
    // Done after the parameter loop because NOIFACEROUTES may stand anywhere in the line. Only
    // interfaces known by now are walked, so the sections that define them have to be read before
    // this one.
    if (!table->noIfaceRoutes) {
        for (CfgIfaceHeader* i = Cfg_FirstIface(-1); i; i = Cfg_NextIface(i, -1)) {
            // An interface without a table name takes part in each table opened here; one with a
            // name gives its addresses to the table of that name alone.
            if (i->routingTableName[0] && !Str_EqualNoCase(i->routingTableName, table->name)) continue;
            if (i->sharedAddress) AddOwnAddress(table, i->sharedAddress, kSharedMarker);
            AddOwnAddress(table, i->address, kOwnMarker);
        }
    }
    table->line = ctx->line;
    return 1;
}

// ---- route options ----

bool ReadProxyArp(CfgRouteEntry* entry, char** cursor, CfgParseCtx* ctx) {
    *cursor = SkipBlanks(*cursor);
    // There are two forms. Without a brace the general interface reference parser does the work; a
    // braced list of names is read here, and the names are joined by commas to make the text of
    // the set.
    if (**cursor != '{') {
        entry->proxyArp = Cfg_ParseIfaceRef(nullptr, -1, cursor, ctx);
        return entry->proxyArp != nullptr;
    }
    char* at = *cursor;
    char* block = Cfg_NextBraced(cursor);
    if (block == nullptr) return Cfg_Error(ctx, 2495, at, kBraced), false;
    CfgIfaceSet* set = Cfg_AllocIfaceSet();
    if (set == nullptr) return Cfg_Error(ctx, 2493, at, kOutOfMemory), false;
    // Measured before the loop cuts the block into tokens. The joined text cannot outgrow it:
    // names in the block have at least one separator between them, and the text puts exactly one
    // there. "a, b" has 4 characters, "a,b" has 3.
    size_t capacity = std::strlen(block) + 1;
    char* text = Cfg_AllocIfaceSetText(capacity);
    if (text == nullptr) return Cfg_Error(ctx, 2506, at, kOutOfMemory), false;
    text[0] = '\0';
    size_t used = 0;
    // Names are separated by blanks, commas or both.
    for (char* p = block; *p; ++p) {
        if (*p == ',') *p = ' ';
    }
    for (char* name = Cfg_NextToken(&block); *name; name = Cfg_NextToken(&block)) {
        if (Cfg_IsEveryIfaceWord(name)) {
            Cfg_SetIfaceSetTypeMask(set, kCfgIfaceKinds);
        } else {
            CfgIfaceHeader* iface = Cfg_FindIface(name, -1);
            if (iface == nullptr) return Cfg_Error(ctx, 2526, name, "Unknown interface name"), false;
            if (!Cfg_IfaceSetAddIface(set, iface, 1, ctx)) return false;
        }
        size_t n = std::strlen(name);
        if (used) text[used++] = ',';
        std::memcpy(text + used, name, n + 1);
        used += n;
    }
    set->text = text;
    entry->proxyArp = set;
    return true;
}

bool InsideNetwork(const CfgNetValue* network, uint32_t address) {
    uint32_t host = ntohl(address);
    if (network->mode == CfgNet_Range) return host >= ntohl(network->a) && host <= ntohl(network->b.last);
    // For a single range, a is its first address; for a list it is the number of ranges. An empty
    // list and the remaining modes count as containing no address.
    if (network->mode != CfgNet_List) return false;
    for (uint32_t i = 0; i < network->a; ++i) {
        if (host >= ntohl(network->b.ranges[i].first) && host <= ntohl(network->b.ranges[i].last)) return true;
    }
    return false;
}

bool ReadHttpWords(CfgRouteHost* host, char** block, CfgParseCtx* ctx) {
    // Runs to the end of the HOST block and skips words it does not know, so the other settings of
    // the host have to stand before PROTO HTTP.
    for (char* word = Cfg_NextToken(block); *word; word = Cfg_NextToken(block)) {
        if (Str_EqualNoCase(word, "URL")) {
            char* url = Cfg_NextToken(block);
            if (*url == '\0') return Cfg_Error(ctx, 2712, url, kEndOfLine), false;
            Str_CopyN(host->url, sizeof host->url, url, sizeof host->url - 1);
            // A new URL drops the response text, so RESPONSEDATA counts only when it comes after
            // the URL.
            host->responseData[0] = '\0';
            if (const char* problem = Cfg_ParseMonitorUrl(host, host->url)) {
                return Cfg_ErrorF(ctx, 2722, url, "HostMonitor: %s\r\n", problem), false;
            }
            host->port = host->httpPort;
        } else if (Str_EqualNoCase(word, "RESPONSEDATA")) {
            char* data = Cfg_NextToken(block);
            if (*data == '\0') return Cfg_Error(ctx, 2747, data, kEndOfLine), false;
            Str_CopyN(host->responseData, sizeof host->responseData, data, sizeof host->responseData - 1);
        }
    }
    return true;
}

bool ReadHost(CfgRouteEntry* entry, char** cursor, CfgParseCtx* ctx) {
    char* at = *cursor;
    char* block = Cfg_NextBraced(cursor);
    if (block == nullptr) return Cfg_Error(ctx, 2627, at, kBraced), false;
    // A route monitors a few hosts: one host a chunk and a short pointer array (it grows), not
    // the 256 slots a store of rows starts with.
    if (entry->hosts.papItems == nullptr && !VChunk_Init(&entry->hosts, sizeof(CfgRouteHost), 1)) {
        return Cfg_Error(ctx, 2634, at, kOutOfMemory), false;
    }
    auto* host = static_cast<CfgRouteHost*>(VChunk_Alloc(&entry->hosts));
    if (host == nullptr) return Cfg_Error(ctx, 2638, at, kOutOfMemory), false;
    std::memset(host, 0, sizeof *host);
    // The defaults go in after the memset, which would wipe them, and the words read below
    // override them. Protocol 1 is ICMP, so a block with nothing but an IP is monitored that way.
    host->protocol = 1;
    host->interval = 10;
    host->sample = 10;
    host->maxLoss = 2;
    host->maxLatency = 800;
    char* ipWord = nullptr;
    for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
        bool ok = true;
        if (Str_EqualNoCase(word, "IP")) {
            ipWord = SkipBlanks(block);
            ok = cfgvalue::ReadAddress(ctx, &block, 2650, &host->address, host->addressText);
        } else if (Str_EqualNoCase(word, "PORT")) {
            ok = cfgvalue::ReadNumber16(ctx, &block, 2652, &host->port);
        } else if (Str_EqualNoCase(word, "REQUIRED")) {
            int32_t on = 0;
            ok = cfgvalue::ReadBool(ctx, &block, 2654, &on);
            host->required = uint32_t(on);
        } else if (Str_EqualNoCase(word, "INTERVAL")) {
            ok = cfgvalue::ReadNumber(ctx, &block, 2656, &host->interval);
        } else if (Str_EqualNoCase(word, "SAMPLE")) {
            ok = cfgvalue::ReadNumber(ctx, &block, 2658, &host->sample);
        } else if (Str_EqualNoCase(word, "MAXLOSS")) {
            ok = cfgvalue::ReadNumber(ctx, &block, 2660, &host->maxLoss);
        } else if (Str_EqualNoCase(word, "MAXLATENCY")) {
            ok = cfgvalue::ReadNumber(ctx, &block, 2662, &host->maxLatency);
        } else if (Str_EqualNoCase(word, "PROTO")) {
            char* proto = Cfg_NextToken(&block);
            if (Str_EqualNoCase(proto, "ICMP")) host->protocol = 1;
            else if (Str_EqualNoCase(proto, "TCP")) host->protocol = 4;
            else if (Str_EqualNoCase(proto, "HTTP")) {
                host->protocol = 8;
                ok = ReadHttpWords(host, &block, ctx);
            } else {
                return Cfg_Error(ctx, 2755, proto, "Unknown protocol to use for host."), false;
            }
        }
        if (!ok) return false;
    }
    // An HTTP host may go without an address, because its URL names the host. This can be judged
    // only here, as the words of the block come in any order.
    if (host->address == 0 && host->protocol != 8) {
        return Cfg_Error(ctx, 2761, at, "Missing IP address information for host!"), false;
    }
    if (host->address != 0 && !InsideNetwork(entry->network, host->address)) {
        return Cfg_ErrorF(ctx, 2764, ipWord, "Host %s is not routable over the monitored route!", host->addressText),
               false;
    }
    if (host->protocol == 4 && host->port == 0) {
        return Cfg_ErrorF(ctx, 2767, at, "Missing port information for host %s!", host->addressText), false;
    }
    // The interval is multiplied by 1000 to compare it with the latency, so its unit is a thousand
    // times larger. With the defaults the limit is 10 * 1000 = 10000, well above 800. The product
    // is 64 bits wide because an interval above 4294967 would overflow 32.
    uint64_t limit = uint64_t(host->interval) * 1000;
    if (host->maxLatency > limit) {
        // A warning must not move the position of an error that is already recorded; the same
        // guard stands before the other warnings that set errorPos.
        if (!ctx->errorSet) ctx->errorPos = at;
        Cfg_Warn(ctx, 2772, Str_FormatTemp("Maximum average latency value cannot be longer than the monitoring "
                                           "interval!\r\nLowering maximum average latency value to %lu.",
                                           static_cast<unsigned long>(limit)));
        host->maxLatency = uint32_t(limit);
    }
    return true;
}

bool ReadMonitor(CfgRouteEntry* entry, char** cursor, CfgParseCtx* ctx) {
    char* at = *cursor;
    char* block = Cfg_NextBraced(cursor);
    if (block == nullptr) return Cfg_Error(ctx, 2568, at, kBraced), false;
    // Without REQREACHABLE a monitored route asks for all its hosts; an entry that has no MONITOR
    // block keeps the 0 from the memset in ReadRoute.
    entry->reqReachable = -1;
    for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
        bool ok = true;
        if (Str_EqualNoCase(word, "IFACE")) {
            entry->monitorFlags |= 1;
        } else if (Str_EqualNoCase(word, "ARP")) {
            entry->monitorFlags |= 2;
        } else if (Str_EqualNoCase(word, "PING")) {
            entry->monitorFlags |= 4;
        } else if (Str_EqualNoCase(word, "ARPINTERVAL")) {
            ok = cfgvalue::ReadNumber(ctx, &block, 2587, &entry->arpInterval);
            // Recorded apart from the value, so that an interval of 0 written in the line is not
            // replaced by the setting in AddRecord.
            entry->arpIntervalGiven = 1;
        } else if (Str_EqualNoCase(word, "PINGINTERVAL")) {
            ok = cfgvalue::ReadNumber(ctx, &block, 2594, &entry->pingInterval);
            entry->pingIntervalGiven = 1;
        } else if (Str_EqualNoCase(word, "GRACEPERIOD")) {
            ok = cfgvalue::ReadNumber(ctx, &block, 2602, &entry->gracePeriod);
        } else if (Str_EqualNoCase(word, "REQREACHABLE")) {
            char* value = Cfg_NextToken(&block);
            uint32_t n = 0;
            if (*value == '\0') return Cfg_Error(ctx, 2607, value, kEndOfLine), false;
            if (Str_EqualNoCase(value, "ALL")) entry->reqReachable = -1;
            else if (Str_EqualNoCase(value, "NONE")) entry->reqReachable = 0;
            else if (Ascii_IsDigit(value[0])) {
                // Numbers above 0x7FFFFFFF are refused because the cast would make them negative:
                // 4294967295 would turn into -1, which means ALL.
                if (Str_ParseULong(&n, value, -1, nullptr, 10) == 0 || n > 0x7FFFFFFF) {
                    return Cfg_Error(ctx, 2611, value, kNumber), false;
                }
                entry->reqReachable = int32_t(n);
            } else {
                return Cfg_Error(ctx, 2618, value, "Unknown argument to REQREACHABLE keyword."), false;
            }
        } else if (Str_EqualNoCase(word, "HOST")) {
            ok = ReadHost(entry, &block, ctx);
            entry->monitorFlags |= 8;
        } else {
            if (!ctx->errorSet) ctx->errorPos = word;
            Cfg_Warn(ctx, 2781, "Unknown MONITOR keyword. Ignoring.");
        }
        if (!ok) return false;
    }
    if (entry->monitorFlags == 0) {
        if (!ctx->errorSet) ctx->errorPos = at;
        Cfg_Warn(ctx, 2790, "Missing argument on what to monitor. Monitoring of route disabled");
    }
    // Tested after the block has been read in full, so its syntax errors are reported for switched
    // routes too. Clearing the flags is what turns the monitoring off.
    if (entry->switched) {
        if (!ctx->errorSet) ctx->errorPos = at;
        Cfg_Warn(ctx, 2795, "A switchroute cannot be monitored. Monitoring disabled.");
        entry->monitorFlags = 0;
    }
    return true;
}

bool ReadOptions(CfgRouteEntry* entry, char** cursor, CfgParseCtx* ctx) {
    for (char* word = Cfg_NextToken(cursor); *word; word = Cfg_NextToken(cursor)) {
        bool ok = true;
        if (Str_EqualNoCase(word, "PROXYARP")) {
            ok = ReadProxyArp(entry, cursor, ctx);
        } else if (Str_EqualNoCase(word, "LOCALIP")) {
            char* at = *cursor;
            char* block = Cfg_NextBraced(cursor);
            if (block == nullptr) return Cfg_Error(ctx, 2553, at, kBraced), false;
            ok = cfgvalue::ReadAddress(ctx, &block, 2554, &entry->localIp, entry->localIpText);
        } else if (Str_EqualNoCase(word, "METRIC")) {
            ok = cfgvalue::ReadNumber(ctx, cursor, 2562, &entry->metric);
        } else if (Str_EqualNoCase(word, "MONITOR")) {
            ok = ReadMonitor(entry, cursor, ctx);
        } else {
            return Cfg_Error(ctx, 2821, word, "Unknown route argument"), false;
        }
        if (!ok) return false;
    }
    return true;
}

bool AddRecord(const CfgRouteEntry* entry, uint32_t first, uint32_t last, CfgParseCtx* ctx) {
    // The range 0 to 0 gets no record, and that is no error.
    if (first == 0 && last == 0) return true;
    CfgRouteRecord route{};
    route.first = first;
    route.last = last;
    route.gateway = entry->gateway;
    route.iface = entry->iface;
    route.proxyArp = entry->proxyArp;
    route.localAddress = entry->localIp;
    route.metric = entry->metric;
    // The setting is read at the time of this line, so settings that are to count here must be in
    // place before the routes.
    route.pingInterval = entry->pingIntervalGiven ? entry->pingInterval
                                                  : uint32_t(Cfg_SettingValue(CfgSetting_RFO_PingPollInterval));
    route.arpInterval = entry->arpIntervalGiven ? entry->arpInterval
                                                : uint32_t(Cfg_SettingValue(CfgSetting_RFO_ARPPollInterval));
    route.monitorFlags = entry->monitorFlags;
    // The record points back to the entry, and all ranges of one line share it, so the entry must
    // stay at its address for as long as the store is in use.
    route.entry = const_cast<CfgRouteEntry*>(entry);
    route.switched = entry->switched;
    if (Cfg_AddRoute(s_current, &route) == nullptr) return Cfg_ErrorNoLine(ctx, 2910, kOutOfMemory), false;
    return true;
}

int32_t ReadRoute(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    s_content = true;
    auto* entry = static_cast<CfgRouteEntry*>(VChunk_Alloc(&s_current->entries));
    if (entry == nullptr) return Cfg_Error(ctx, 2403, token, kOutOfMemory);
    std::memset(entry, 0, sizeof *entry);
    char* cursor = rest;
    if (Str_EqualNoCase(token, "SWITCHED")) {
        if (Cfg_HaInUse()) Cfg_Warn(ctx, 2417, "Switched routes cannot be used together with HA.");
        entry->switched = Cfg_ParseIfaceRef(nullptr, -1, &cursor, ctx);
        if (entry->switched == nullptr) return 0;
    } else {
        entry->iface = Cfg_FindIface(token, -1);
        if (entry->iface == nullptr) return Cfg_Error(ctx, 2430, token, "Unknown interface name");
    }
    cursor = SkipBlanks(cursor);
    char* networkAt = cursor;
    entry->network = Cfg_ParseNetExpr(nullptr, &cursor, ctx);
    if (entry->network == nullptr) return 0;
    if (!Cfg_IsSimpleNetValue(entry->network)) return Cfg_Error(ctx, 2434, networkAt, "Expected 'simple' network object");
    cursor = SkipBlanks(cursor);
    if (*cursor) {
        char* word = cursor;
        if (!cfgvalue::ReadAddress(ctx, &cursor, 2443, &entry->gateway, entry->gatewayText)) return 0;
        if (entry->switched) {
            if (!ctx->errorSet) ctx->errorPos = word;
            Cfg_Warn(ctx, 2448, "A GW address on a switching route is never used.");
            entry->gateway = 0;
        }
    }
    CfgCoreIface* core = Cfg_CoreIface();
    // A route to the core interface without a gateway gets a marker in its place: the
    // shared-address one when HA is in use, the own-address one otherwise. This comes after the
    // gateway is read, because only a gateway of 0 is replaced.
    if (core && entry->iface == &core->header && entry->gateway == 0) {
        entry->gateway = Cfg_HaInUse() ? kSharedMarker : kOwnMarker;
    }
    if (!ReadOptions(entry, &cursor, ctx)) return 0;

    const CfgNetValue* network = entry->network;
    if (network->mode == CfgNet_Range) {
        if (!AddRecord(entry, network->a, network->b.last, ctx)) return 0;
    } else if (network->mode == CfgNet_List) {
        // One record per range: a list of three ranges gives three records with the same gateway,
        // metric and entry.
        for (uint32_t i = 0; i < network->a; ++i) {
            if (!AddRecord(entry, network->b.ranges[i].first, network->b.ranges[i].last, ctx)) return 0;
        }
    } else {
        return Cfg_Error(ctx, 2877, networkAt, "Internal error: Found a GROUPED network object here?");
    }
    entry->line = ctx->line;
    entry->disabled = phase == CfgPhase_RemLine ? 1 : 0;
    return 1;
}

}  // namespace

int32_t CfgSect_Routes(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    switch (phase) {
    case CfgPhase_GlobalInit:
        return Cfg_RoutesInit() ? 1 : Cfg_ErrorNoLine(ctx, 1954, kOutOfMemory);
    case CfgPhase_Begin:
        s_current = nullptr;
        return Cfg_RoutesInit() ? 1 : Cfg_ErrorNoLine(ctx, 2009, kOutOfMemory);
    case CfgPhase_SectionStart:
        s_current = Cfg_MainRouteTable();
        s_content = false;
        return 1;
    case CfgPhase_Line:
    case CfgPhase_RemLine:
        if (s_current == nullptr) s_current = Cfg_MainRouteTable();
        if (Str_EqualNoCase(token, "PBRTABLE")) return ReadPbrTable(phase, rest, token, ctx);
        return ReadRoute(phase, rest, token, ctx);
    case CfgPhase_Free:
        s_current = nullptr;
        // Sets the store up again instead of giving it back, so the main table can still be asked
        // after the configuration is freed. The store itself goes only at global exit.
        return Cfg_RoutesInit() ? 1 : Cfg_ErrorNoLine(ctx, 2115, kOutOfMemory);
    case CfgPhase_GlobalExit:
        Cfg_RoutesFree();
        return 1;
    default:
        return 1;
    }
}
