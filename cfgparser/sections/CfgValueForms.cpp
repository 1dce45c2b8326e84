/*
 * Turns the words behind a section keyword into typed values. Each reader takes its word or
 * expression from the caller's cursor, checks it and reports a failure under the check site the
 * caller passes in, with the position of the offending word. Callers pass on a 0 at once, since
 * the cursor has already moved and the word is not put back. Nothing is kept between calls; the
 * cursor, the targets and the parse context all belong to the caller.
 */
#include "cfgparser/sections/CfgValueForms.h"

#include "cfgparser/CfgTokenizer.h"
#include "cfgparser/engine/CfgEngine.h"
#include "cfgparser/engine/CfgNameSpace.h"
#include "cfgparser/sections/CfgNetObjects.h"
#include "foundation/Ascii.h"
#include "foundation/StrNumber.h"
#include "foundation/SecretWipe.h"

namespace cfgvalue {

namespace {

constexpr const char* kEndOfLine = "Unexpected end of line";
constexpr size_t kBandwidthWindow = 14;

}  // namespace

char* SkipBlanks(char* p) {
    while (Ascii_IsBlank(*p)) ++p;
    return p;
}

char* ReadBraced(CfgParseCtx* ctx, char** cursor, int32_t site) {
    // Taken before Cfg_NextBraced moves the cursor, so that the error can point to where the block
    // should have begun.
    char* at = SkipBlanks(*cursor);
    char* block = Cfg_NextBraced(cursor);
    if (block == nullptr) Cfg_Error(ctx, site, at, "Expected braced section");
    return block;
}

void WarnAt(CfgParseCtx* ctx, char* at, int32_t site, const char* message) {
    // The position is set for this one warning and cleared afterwards, so that a later message
    // does not point at this word.
    ctx->errorPos = at;
    Cfg_Warn(ctx, site, message);
    ctx->errorPos = nullptr;
}

void WipeText(char* text, size_t size) {
    Secret_Wipe(text, size);
}

int32_t ReadNumber(CfgParseCtx* ctx, char** cursor, int32_t site, uint32_t* value) {
    char* word = Cfg_NextToken(cursor);
    if (*word == '\0') return Cfg_Error(ctx, site, word, kEndOfLine);
    if (!Str_ParseULong(value, word, -1, nullptr, 10)) return Cfg_Error(ctx, site, word, "Expected numerical value");
    return 1;
}

int32_t ReadSigned(CfgParseCtx* ctx, char** cursor, int32_t site, int32_t* value) {
    char* word = Cfg_NextToken(cursor);
    if (*word == '\0') return Cfg_Error(ctx, site, word, kEndOfLine);
    if (!Str_ParseLong(value, word, -1, nullptr, 10)) return Cfg_Error(ctx, site, word, "Expected numerical value");
    return 1;
}

int32_t ReadNumber16(CfgParseCtx* ctx, char** cursor, int32_t site, uint32_t* value) {
    char* word = Cfg_NextToken(cursor);
    if (*word == '\0') return Cfg_Error(ctx, site, word, kEndOfLine);
    const char* end = word;
    // The end pointer makes trailing characters an error: 65535 passes, while 65536 and 80x are
    // refused. The target may already have been written when the range test fails, so callers
    // should not use it after a 0.
    if (!Str_ParseULong(value, word, -1, &end, 10) || *end != '\0' || *value > 0xFFFF) {
        return Cfg_Error(ctx, site, word, "Expected numerical 16-bit value");
    }
    return 1;
}

int32_t ReadBool(CfgParseCtx* ctx, char** cursor, int32_t site, int32_t* value) {
    char* word = Cfg_NextToken(cursor);
    if (*word == '\0') return Cfg_Error(ctx, site, word, kEndOfLine);
    if (!Cfg_ParseBool(word, value)) return Cfg_Error(ctx, site, word, "Expected boolean expression");
    return 1;
}

int32_t ReadAddress(CfgParseCtx* ctx, char** cursor, int32_t site, uint32_t* address, char (&text)[32]) {
    char* word = Cfg_NextToken(cursor);
    if (*word == '\0') return Cfg_Error(ctx, site, word, kEndOfLine);
    const char* end = word;
    // Cfg_ResolveAddrName lets a name stand in for a dotted address. The text stored below is the
    // word as written, so a name stays a name there while `address` holds what it resolved to.
    if (!Ip_ParseAddress(address, word, &end, Cfg_ResolveAddrName) || *end != '\0') {
        return Cfg_Error(ctx, site, word, "Expected IP address");
    }
    Str_CopyN(text, sizeof text, word, sizeof text - 1);
    return 1;
}

int32_t ReadSimpleNet(CfgParseCtx* ctx, char** cursor, int32_t site, CfgNetValue** target) {
    char* start = SkipBlanks(*cursor);
    if (*start == '\0') return Cfg_Error(ctx, site, start, kEndOfLine);
    *cursor = start;
    CfgNetValue* value = Cfg_ParseNetExpr(nullptr, cursor, ctx);
    // No message is added here; the expression parser is relied on to have recorded its own. The
    // target stays untouched unless the value also passes the check for a simple network.
    if (value == nullptr) return 0;
    if (!Cfg_IsSimpleNetValue(value)) return Cfg_Error(ctx, site, start, "Expected 'simple' network object");
    *target = value;
    return 1;
}

int32_t ReadBandwidth(CfgParseCtx* ctx, char** cursor, int32_t site, uint64_t* bitsPerSecond) {
    char* word = Cfg_NextToken(cursor);
    if (*word == '\0') return Cfg_Error(ctx, site, word, kEndOfLine);
    char window[kBandwidthWindow + 1];
    Str_CopyN(window, sizeof window, word, kBandwidthWindow);
    uint64_t number = 0;
    const char* unit = window;
    while (Ascii_IsDigit(*unit)) {
        number = number * 10 + uint64_t(*unit - '0');
        // Testing after each digit keeps the sum far from 64-bit overflow, and the largest
        // product, 4294967295 times 1000000000, still fits in 64 bits.
        if (number > 0xFFFFFFFFull) return Cfg_Error(ctx, site, word, "Bad value");
        ++unit;
    }
    static const struct {
        const char* name;
        uint64_t factor;
    } kUnits[] = {{"", 1}, {"bps", 1}, {"kbps", 1000}, {"mbps", 1000000}, {"gbps", 1000000000}};
    // What follows the digits must match a unit completely, in any case. 10Mbps leaves the number
    // 10 and the unit Mbps, giving 10000000; a plain 512 leaves an empty unit and matches the
    // first row. A unit without digits reads as 0.
    for (const auto& u : kUnits) {
        if (Str_EqualNoCase(unit, u.name)) {
            *bitsPerSecond = number * u.factor;
            return 1;
        }
    }
    return Cfg_Error(ctx, site, word, "Unknown bandwidth unit");
}

}  // namespace cfgvalue
