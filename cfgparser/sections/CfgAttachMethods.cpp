// Attach methods of an interface line: NULL/SINK, LOOPBACK, BUILTIN, SHIMADAPTER and GRE.
// The PPP methods (PPPOE, PPTP, L2TP and their servers) are refused until they are read.
#include <cstring>

#include "cfgparser/CfgTokenizer.h"
#include "cfgparser/engine/CfgEngine.h"
#include "cfgparser/engine/CfgNameSpace.h"
#include "cfgparser/sections/CfgIfaceStore.h"
#include "foundation/Ascii.h"
#include "foundation/Format.h"
#include "foundation/StrNumber.h"

namespace {

constexpr const char* kEndOfLine = "Unexpected end of line";
constexpr const char* kBraced = "Expected braced section";
constexpr const char* kQuoted = "Expected quoted string value";
constexpr const char* kNumber = "Expected numerical value";
constexpr const char* kAddress = "Expected IP address";
constexpr uint16_t kMaxIrq = 15;

char* SkipBlanks(char* p) {
    while (Ascii_IsBlank(*p)) ++p;
    return p;
}

// The block behind the method word, or null after recording `site`.
char* Block(char** cursor, int32_t site, CfgParseCtx* ctx) {
    char* at = *cursor;
    char* block = Cfg_NextBraced(cursor);
    if (block == nullptr) Cfg_Error(ctx, site, at, kBraced);
    return block;
}

bool Quoted(char** block, int32_t site, CfgParseCtx* ctx, char** text) {
    *text = Cfg_NextQuoted(block);
    if (*text == nullptr) return Cfg_Error(ctx, site, *block, kQuoted), false;
    return true;
}

bool Number(char** block, int32_t site, int base, const char* bad, uint32_t* value, CfgParseCtx* ctx,
            char** word = nullptr) {
    char* w = Cfg_NextToken(block);
    if (word) *word = w;
    if (*w == '\0') return Cfg_Error(ctx, site, w, kEndOfLine), false;
    if (Str_ParseULong(value, w, -1, nullptr, base) == 0) return Cfg_Error(ctx, site, w, bad), false;
    return true;
}

bool Address(char** block, int32_t site, uint32_t* address, char* text, CfgParseCtx* ctx) {
    char* w = Cfg_NextToken(block);
    if (*w == '\0') return Cfg_Error(ctx, site, w, kEndOfLine), false;
    const char* end = nullptr;
    if (!Ip_ParseAddress(address, w, &end, Cfg_ResolveAddrName) || *end != '\0') {
        return Cfg_Error(ctx, site, w, kAddress), false;
    }
    Str_CopyN(text, 32, w, 31);
    return true;
}

void Unknown(CfgParseCtx* ctx, int32_t site, const char* what, const char* word) {
    Cfg_Warn(ctx, site, Str_FormatTemp("Unknown %s parameter \"%.20s\"", what, Cfg_EchoWord(ctx, word)));
}

bool ParseBuiltin(CfgIfaceBody* body, char* block, CfgParseCtx* ctx) {
    body->recvMcast = 0;
    for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
        char* text = nullptr;
        uint32_t n = 0;
        if (Str_EqualNoCase(word, "DRIVER")) {
            if (!Quoted(&block, 1188, ctx, &text)) return false;
            Str_CopyN(body->driver, sizeof body->driver, text, sizeof body->driver - 1);
        } else if (Str_EqualNoCase(word, "TYPE")) {
            if (!Quoted(&block, 1193, ctx, &text)) return false;
            if (Str_EqualNoCase(text, "ISA")) body->busType = 1;
            else if (Str_EqualNoCase(text, "EISA")) body->busType = 2;
            else if (Str_EqualNoCase(text, "PCI")) body->busType = 3;
            else return Cfg_Error(ctx, 1201, text, "Unknown interface bus type"), false;
        } else if (Str_EqualNoCase(word, "IRQ")) {
            char* value = nullptr;
            if (!Number(&block, 1205, 10, kNumber, &n, ctx, &value)) return false;
            if (n < 2 || n > kMaxIrq) {
                return Cfg_ErrorF(ctx, 1207, value, "Invalid IRQ num, legal values: 2-%u", unsigned(kMaxIrq)), false;
            }
            body->irq = uint16_t(n);
        } else if (Str_EqualNoCase(word, "FULL_DUPLEX")) {
            body->duplex = 2;
        } else if (Str_EqualNoCase(word, "HALF_DUPLEX")) {
            body->duplex = 1;
        } else if (Str_EqualNoCase(word, "DUPLEX")) {
            if (!Quoted(&block, 1215, ctx, &text)) return false;
            if (Str_EqualNoCase(text, "full")) body->duplex = 2;
            else if (Str_EqualNoCase(text, "half")) body->duplex = 1;
            else if (!Str_EqualNoCase(text, "auto")) {
                Cfg_Warn(ctx, 1224, Str_FormatTemp("Unknown duplex setting \"%.20s\"; ignoring\r\n", text));
            }
        } else if (Str_EqualNoCase(word, "MEDIA")) {
            if (!Quoted(&block, 1236, ctx, &text)) return false;
            if (Str_EqualNoCase(text, "auto")) body->media[0] = '\0';
            else Str_CopyN(body->media, sizeof body->media, text, sizeof body->media - 1);
        } else if (Str_EqualNoCase(word, "PORT")) {
            char* value = nullptr;
            if (!Number(&block, 1241, 16, "Expected hexadecimal 16-bit value", &n, ctx, &value)) return false;
            if (n > 0xFFFF) return Cfg_Error(ctx, 1241, value, "Expected hexadecimal 16-bit value"), false;
            body->port = uint16_t(n);
        } else if (Str_EqualNoCase(word, "SLOT")) {
            if (!Number(&block, 1243, 10, kNumber, &n, ctx)) return false;
            body->slot = int16_t(n);
        } else if (Str_EqualNoCase(word, "BUS")) {
            if (!Number(&block, 1245, 10, kNumber, &n, ctx)) return false;
            body->bus = int16_t(n);
        } else if (Str_EqualNoCase(word, "RECVMCAST")) {
            char* mode = Cfg_NextToken(&block);
            if (*mode == '\0') return Cfg_Error(ctx, 1249, mode, kEndOfLine), false;
            if (Str_EqualNoCase(mode, "AUTO")) body->recvMcast = 0;
            else if (Str_EqualNoCase(mode, "OFF")) body->recvMcast = 1;
            else if (Str_EqualNoCase(mode, "ON")) body->recvMcast = 2;
            else return Cfg_Error(ctx, 1257, mode, "Expected Multicast Receive Mode of type AUTO, OFF or ON."), false;
        } else {
            Unknown(ctx, 1270, "BUILTIN", word);
        }
    }
    body->pciLocation = uint32_t(uint16_t(body->bus)) * 256 + uint32_t(uint16_t(body->slot) % 32) * 8 +
                        uint32_t(body->port % 8);
    return true;
}

bool ParseShim(CfgIfaceBody* body, char* block, CfgParseCtx* ctx) {
    for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
        if (Str_EqualNoCase(word, "DRIVER")) {
            char* text = nullptr;
            if (!Quoted(&block, 1319, ctx, &text)) return false;
            Str_CopyN(body->driver, sizeof body->driver, text, sizeof body->driver - 1);
        } else {
            Unknown(ctx, 1323, "SHIMADAPTER", word);
        }
    }
    return true;
}

bool ParseGre(CfgIfaceBody* body, char* block, CfgParseCtx* ctx) {
    for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
        if (Str_EqualNoCase(word, "REMOTEIP")) {
            if (!Address(&block, 1934, &body->greRemote, body->greRemoteText, ctx)) return false;
        } else if (Str_EqualNoCase(word, "LOCALIP")) {
            if (!Address(&block, 1936, &body->greLocal, body->greLocalText, ctx)) return false;
        } else if (Str_EqualNoCase(word, "CHKSUM")) {
            char* value = Cfg_NextToken(&block);
            int32_t on = 0;
            if (*value == '\0') return Cfg_Error(ctx, 1938, value, kEndOfLine), false;
            if (!Cfg_ParseBool(value, &on)) return Cfg_Error(ctx, 1938, value, "Expected boolean expression"), false;
            body->greChecksum = uint32_t(on);
        } else if (Str_EqualNoCase(word, "SESSIONKEY")) {
            if (!Number(&block, 1942, 10, kNumber, &body->greKey, ctx)) return false;
            body->greKeySet = 1;
        } else if (Str_EqualNoCase(word, "OUTERPBR")) {
            char* name = Cfg_NextToken(&block);
            if (*name == '\0') return Cfg_Error(ctx, 1945, name, kEndOfLine), false;
            Str_CopyN(body->greOuterPbr, sizeof body->greOuterPbr, name, sizeof body->greOuterPbr - 1);
        } else {
            Unknown(ctx, 1947, "GRE", word);
        }
    }
    if (body->greRemote == 0) return Cfg_Error(ctx, 1951, nullptr, "REMOTEIP must be specified"), false;
    return true;
}

bool IsLoopbackWord(const char* word) {
    size_t n = std::strlen(word);
    return n >= 4 && n <= 8 && Str_CompareNoCaseN(word, "LOOPBACK", n) == 0;
}

}  // namespace

char* Cfg_ParseAttachMethod(CfgIfaceHeader*, CfgIfaceBody* body, char* cursor, CfgParseCtx* ctx) {
    char* word = Cfg_NextToken(&cursor);
    if (*word == '\0') return Cfg_Error(ctx, 1130, word, kEndOfLine), nullptr;
    if (Str_EqualNoCase(word, "NULL") || Str_EqualNoCase(word, "SINK")) {
        body->kind = CfgAttach_Null;
    } else if (IsLoopbackWord(word)) {
        body->kind = CfgAttach_Loopback;
        char* target = Cfg_NextToken(&cursor);
        if (*target == '\0') return Cfg_Error(ctx, 1152, target, kEndOfLine), nullptr;
        Str_CopyN(body->relatedIface, sizeof body->relatedIface, target, sizeof body->relatedIface - 1);
    } else if (Str_EqualNoCase(word, "BUILTIN")) {
        body->kind = CfgAttach_Builtin;
        char* block = Block(&cursor, 1174, ctx);
        if (block == nullptr || !ParseBuiltin(body, block, ctx)) return nullptr;
    } else if (Str_EqualNoCase(word, "SHIMADAPTER")) {
        body->kind = CfgAttach_Shim;
        char* block = Block(&cursor, 1310, ctx);
        if (block == nullptr || !ParseShim(body, block, ctx)) return nullptr;
    } else if (Str_EqualNoCase(word, "GRE")) {
        body->kind = CfgAttach_Gre;
        char* block = Block(&cursor, 1926, ctx);
        if (block == nullptr || !ParseGre(body, block, ctx)) return nullptr;
    } else if (Str_EqualNoCase(word, "PPPOE") || Str_EqualNoCase(word, "PPTP") ||
               Str_EqualNoCase(word, "L2TP") || Str_EqualNoCase(word, "PPTPSERVER") ||
               Str_EqualNoCase(word, "L2TPSERVER")) {
        return Cfg_ErrorF(ctx, 0, word, "Attach method %s is not supported by this parser yet", word),
               nullptr;
    } else {
        return Cfg_Error(ctx, 2224, word, "Unknown interface attach method"), nullptr;
    }
    return SkipBlanks(cursor);
}
