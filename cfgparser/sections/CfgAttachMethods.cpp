// Attach methods of an interface line: NULL/SINK, LOOPBACK, BUILTIN, SHIMADAPTER, GRE, the PPP
// clients (PPPOE, PPTP, L2TP) and servers (PPTPSERVER, L2TPSERVER), with demand dialling, the
// servers' PPP block and MPPE lists, and the servers' listen-address stores.
#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>

#include "cfgparser/CfgTokenizer.h"
#include "cfgparser/engine/CfgEngine.h"
#include "cfgparser/engine/CfgNameSpace.h"
#include "cfgparser/sections/CfgIfaceSets.h"
#include "cfgparser/sections/CfgIfaceStore.h"
#include "cfgparser/sections/CfgNetObjects.h"
#include "cfgparser/sections/CfgValueForms.h"
#include "cfgparser/engine/CfgStore.h"
#include "cfgparser/CfgParser.h"
#include "foundation/Ascii.h"
#include "foundation/Format.h"
#include "foundation/StrNumber.h"
#include "foundation/SecretWipe.h"

namespace {

// Turns the attach method of an interface line, a word usually followed by a braced block, into
// fields of a CfgIfaceBody. Cfg_ParseAttachMethod picks a parser by the word; the small readers
// advance a cursor, record a numbered error and return false, and that failure travels up as a
// null cursor. Interface names stay text at this stage, and Cfg_ResolveServerIfaces later turns
// those of servers into sets. The listen-address stores must be set up before a server line is
// read, because they are how two servers on one address are noticed.
constexpr const char* kEndOfLine = "Unexpected end of line";
constexpr const char* kBraced = "Expected braced section";
constexpr const char* kQuoted = "Expected quoted string value";
constexpr const char* kNumber = "Expected numerical value";
constexpr const char* kAddress = "Expected IP address";
// Used in both the range test and its message, so the two cannot drift apart.
constexpr uint16_t kMaxIrq = 15;

char* SkipBlanks(char* p) {
    while (Ascii_IsBlank(*p)) ++p;
    return p;
}

// The block behind the method word, or null after recording `site`.
char* Block(char** cursor, int32_t site, CfgParseCtx* ctx) {
    // Cfg_NextBraced moves the cursor, so the old position is kept to show where the block was
    // expected.
    char* at = *cursor;
    char* block = Cfg_NextBraced(cursor);
    if (block == nullptr) Cfg_Error(ctx, site, at, kBraced);
    return block;
}

// The text points into the line being parsed, so callers copy it into the body.
bool Quoted(char** block, int32_t site, CfgParseCtx* ctx, char** text) {
    *text = Cfg_NextQuoted(block);
    if (*text == nullptr) return Cfg_Error(ctx, site, *block, kQuoted), false;
    return true;
}

// A missing word and an unreadable one get different messages under the same site. The optional
// word lets the caller point its own range error at the same text.
bool Number(char** block, int32_t site, int base, const char* bad, uint32_t* value, CfgParseCtx* ctx,
            char** word = nullptr) {
    char* w = Cfg_NextToken(block);
    if (word) *word = w;
    if (*w == '\0') return Cfg_Error(ctx, site, w, kEndOfLine), false;
    if (Str_ParseULong(value, w, -1, nullptr, base) == 0) return Cfg_Error(ctx, site, w, bad), false;
    return true;
}

bool Address(char** block, int32_t site, uint32_t* address, char (&text)[32], CfgParseCtx* ctx) {
    return cfgvalue::ReadAddress(ctx, block, site, address, text) != 0;
}

// The value is written only on success, so a failed read leaves the field as it was.
bool Bool(char** block, int32_t site, uint32_t* value, CfgParseCtx* ctx) {
    int32_t on = 0;
    if (!cfgvalue::ReadBool(ctx, block, site, &on)) return false;
    *value = uint32_t(on);
    return true;
}

// An unknown word is only warned about, and its argument is not skipped. In "FOO 5 IRQ 7" both FOO
// and 5 draw a warning, and then IRQ is read as usual.
void Unknown(CfgParseCtx* ctx, int32_t site, const char* what, const char* word) {
    Cfg_Warn(ctx, site, Str_FormatTemp("Unknown %s parameter \"%.20s\"", what, Cfg_EchoWord(ctx, word)));
}

// Words may come in any order, and a repeated one overrides the earlier value. What depends on
// several words is worked out after the loop.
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
            // The bounds are inclusive: 2 and 15 pass, 1 and 16 are refused.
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
                // Neither "auto" nor an unknown setting changes duplex, so a FULL_DUPLEX earlier
                // in the block stays in force.
                Cfg_Warn(ctx, 1224, Str_FormatTemp("Unknown duplex setting \"%.20s\"; ignoring\r\n", text));
            }
        } else if (Str_EqualNoCase(word, "MEDIA")) {
            if (!Quoted(&block, 1236, ctx, &text)) return false;
            // Automatic selection is stored as an empty string, the same as no MEDIA word in a
            // cleared body.
            if (Str_EqualNoCase(text, "auto")) body->media[0] = '\0';
            else Str_CopyN(body->media, sizeof body->media, text, sizeof body->media - 1);
        } else if (Str_EqualNoCase(word, "PORT")) {
            char* value = nullptr;
            // The port is read in base 16, so "300" gives 768. The limit is checked separately
            // because the reader returns 32 bits and the field holds 16.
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
    // Packs bus, slot and port into one number: bus 1, slot 2, port 3 gives 256 + 16 + 3 = 275. It
    // stands after the loop because the three words may come in any order. The casts through
    // uint16_t keep a negative bus or slot from spreading its sign into the upper bits.
    body->pciLocation = uint32_t(uint16_t(body->bus)) * 256 + uint32_t(uint16_t(body->slot) % 32) * 8 +
                        uint32_t(body->port % 8);
    return true;
}

// DRIVER is the one known word; an empty block is accepted.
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
            if (!Bool(&block, 1938, &body->greChecksum, ctx)) return false;
        } else if (Str_EqualNoCase(word, "SESSIONKEY")) {
            if (!Number(&block, 1942, 10, kNumber, &body->greKey, ctx)) return false;
            // A separate flag, so that a key of 0 can be told from no key at all.
            body->greKeySet = 1;
        } else if (Str_EqualNoCase(word, "OUTERPBR")) {
            char* name = Cfg_NextToken(&block);
            if (*name == '\0') return Cfg_Error(ctx, 1945, name, kEndOfLine), false;
            // The table is kept by name and is not looked up here.
            Str_CopyN(body->greOuterPbr, sizeof body->greOuterPbr, name, sizeof body->greOuterPbr - 1);
        } else {
            Unknown(ctx, 1947, "GRE", word);
        }
    }
    if (body->greRemote == 0) return Cfg_Error(ctx, 1951, nullptr, "REMOTEIP must be specified"), false;
    return true;
}


// A word into a field of N characters (at most N - 1 kept), optionally checked as a name.
template <size_t N>
bool Word(char** block, int32_t site, char (&into)[N], CfgParseCtx* ctx, bool checkName = false) {
    char* w = Cfg_NextToken(block);
    if (*w == '\0') return Cfg_Error(ctx, site, w, kEndOfLine), false;
    // The name check gets the context and no site, so no error is added here when it fails.
    if (checkName && !Cfg_CheckName(w, ctx)) return false;
    // N is taken from the field's own size, so a longer word is cut to fit and the text stays
    // terminated.
    Str_CopyN(into, N, w, N - 1);
    return true;
}

template <size_t N>
bool QuotedInto(char** block, int32_t site, char (&into)[N], CfgParseCtx* ctx) {
    char* text = nullptr;
    if (!Quoted(block, site, ctx, &text)) return false;
    Str_CopyN(into, N, text, N - 1);
    return true;
}

// Adds one method to the mask. Several AUTHTYPE words in a block add up: PAP and CHAP together
// give 2 + 4 = 6.
bool AuthType(char** block, int32_t missing, int32_t unknown, uint32_t* types, CfgParseCtx* ctx) {
    // The position in this table is the bit number: NOAUTH 1, PAP 2, CHAP 4, MSCHAP 8, MSCHAPV2
    // 16. The masks kNoAuth, kAllAuth and kMsChapBits depend on this order.
    static const char* const kMethods[] = {"NOAUTH", "PAP", "CHAP", "MSCHAP", "MSCHAPV2"};
    char* w = Cfg_NextToken(block);
    if (*w == '\0') return Cfg_Error(ctx, missing, w, kEndOfLine), false;
    for (uint32_t i = 0; i < 5; ++i) {
        if (Str_EqualNoCase(w, kMethods[i])) {
            *types |= uint32_t(1) << i;
            return true;
        }
    }
    return Cfg_Error(ctx, unknown, w, "Unknown authentication method specified"), false;
}

// MPPE '{ ALGORITHMS a,b ... }' into the bits; a block not led by ALGORITHMS adds nothing.
bool MppeList(char** block, int32_t noBlock, int32_t empty, uint8_t* bits, CfgParseCtx* ctx) {
    char* at = *block;
    char* list = Cfg_NextBraced(block);
    if (list == nullptr) return Cfg_Error(ctx, noBlock, at, kBraced), false;
    char* first = Cfg_NextToken(&list);
    if (*first == '\0') return Cfg_Error(ctx, empty, first, kEndOfLine), false;
    if (!Str_EqualNoCase(first, "ALGORITHMS")) return true;
    for (char* w = Cfg_NextToken(&list); *w; w = Cfg_NextToken(&list)) {
        // Names may be parted by commas, blanks or both. The comma is overwritten in the line
        // buffer to end each piece: "RC4-40,RC4-128" adds 2 and 8, giving 10. A piece that is not
        // a known name adds nothing.
        for (char* piece = w;;) {
            char* comma = std::strchr(piece, ',');
            if (comma) *comma = '\0';
            Cfg_MppeAlgorithmBit(piece, bits);
            if (comma == nullptr) break;
            piece = comma + 1;
        }
    }
    return true;
}

constexpr uint32_t kNoAuth = 1;
// The sum of the five method bits, 1 + 2 + 4 + 8 + 16.
constexpr uint32_t kAllAuth = 31;
constexpr uint32_t kMsChapBits = 8 | 16;
// Must equal the bit Cfg_MppeAlgorithmBit sets for NONE.
constexpr uint8_t kMppeNone = 1;

bool ParsePppoe(CfgIfaceHeader* header, CfgIfaceBody* body, char* block, CfgParseCtx* ctx) {
    // Below this version the two DNSNAME words are treated as unknown parameters, with a warning
    // instead of a value.
    bool dnsNames = Cfg_GetVersion() >= 8400000;
    for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
        bool ok = true;
        if (Str_EqualNoCase(word, "USERNAME")) {
            ok = QuotedInto(&block, 1353, body->userName, ctx);
        } else if (Str_EqualNoCase(word, "PASSWORD")) {
            ok = QuotedInto(&block, 1358, body->password, ctx);
        } else if (Str_EqualNoCase(word, "SERVICENAME")) {
            ok = QuotedInto(&block, 1363, body->serviceName, ctx);
        } else if (Str_EqualNoCase(word, "PHYSIFACE")) {
            ok = Word(&block, 1368, body->relatedIface, ctx);
        } else if (Str_EqualNoCase(word, "IPNAME")) {
            ok = Word(&block, 1372, body->ipName, ctx);
        } else if (Str_EqualNoCase(word, "AUTONAMES")) {
            ok = Bool(&block, 1376, &body->autoNames, ctx);
            // The derived name goes into the same field as IPNAME, so whichever comes later in the
            // block wins. For an interface "wan" it is "ip_wan".
            if (ok && body->autoNames) Str_Format(body->ipName, sizeof body->ipName, "ip_%s", header->name);
        } else if (Str_EqualNoCase(word, "AUTHTYPE")) {
            ok = AuthType(&block, 1384, 1397, &body->authTypes, ctx);
        } else if (dnsNames && Str_EqualNoCase(word, "DNSNAME1")) {
            ok = Word(&block, 1405, body->dnsName1, ctx, true);
        } else if (dnsNames && Str_EqualNoCase(word, "DNSNAME2")) {
            ok = Word(&block, 1415, body->dnsName2, ctx, true);
        } else if (Str_EqualNoCase(word, "DEMANDDIAL")) {
            // The call returns the position behind its own block, from which this loop goes on. On
            // failure it is null, and the test on ok below leaves before the next token would be
            // read from it.
            block = Cfg_ParseDemandDial(body, block, ctx, "PPPoE");
            ok = block != nullptr;
        } else {
            Unknown(ctx, 1424, "PPPOE", word);
        }
        if (!ok) return false;
    }
    if (body->relatedIface[0] == '\0') {
        return Cfg_Error(ctx, 1428, nullptr, "Missing PHYSIFACE parameter for PPPoE interface"), false;
    }
    // Without an AUTHTYPE word each method is allowed. This has to precede the user name test,
    // which would otherwise see 0.
    if (body->authTypes == 0) body->authTypes = kAllAuth;
    // Only NOAUTH on its own makes the user name optional; NOAUTH with PAP gives 3 and still needs
    // one.
    if (body->userName[0] == '\0' && body->authTypes != kNoAuth) {
        return Cfg_ErrorF(ctx, 1436, nullptr, "Missing USERNAME parameter for %s", header->name), false;
    }
    return true;
}

// Reads either an address or DNS { name }. The word DNS selects the second form before an address
// name is tried, so an address object called DNS cannot be given here.
bool RemoteGateway(CfgIfaceBody* body, char** block, CfgParseCtx* ctx) {
    char* w = Cfg_NextToken(block);
    if (*w == '\0') return Cfg_Error(ctx, 1590, w, kEndOfLine), false;
    if (Str_EqualNoCase(w, "DNS")) {
        char* at = *block;
        char* inner = Cfg_NextBraced(block);
        if (inner == nullptr) return Cfg_Error(ctx, 1596, at, kBraced), false;
        char* name = Cfg_NextToken(&inner);
        if (*name == '\0') return Cfg_Error(ctx, 1598, name, kEndOfLine), false;
        Str_CopyN(body->remoteGwDns, sizeof body->remoteGwDns, name, sizeof body->remoteGwDns - 1);
        // Marks that the gateway is known by name, in which case remoteGw is not assigned.
        body->remoteGwByName = 1;
        return true;
    }
    const char* end = nullptr;
    // The address must take up the whole word, so trailing characters are an error.
    if (!Ip_ParseAddress(&body->remoteGw, w, &end, Cfg_ResolveAddrName) || *end != '\0') {
        return Cfg_Error(ctx, 1610, w, kAddress), false;
    }
    Str_CopyN(body->remoteGwText, sizeof body->remoteGwText, w, 31);
    return true;
}

// Serves both the PPTP and the L2TP client; method is the word from the line and appears in the
// messages.
bool ParsePptpClient(CfgIfaceHeader* header, CfgIfaceBody* body, const char* method, char* block,
                     CfgParseCtx* ctx) {
    for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
        bool ok = true;
        uint32_t ignored = 0;
        if (Str_EqualNoCase(word, "USERNAME")) {
            ok = QuotedInto(&block, 1564, body->userName, ctx);
        } else if (Str_EqualNoCase(word, "PASSWORD")) {
            ok = QuotedInto(&block, 1569, body->password, ctx);
        } else if (Str_EqualNoCase(word, "SRCIP")) {
            ok = Address(&block, 1574, &body->srcIp, body->srcIpText, ctx);
        } else if (Str_EqualNoCase(word, "IPNAME")) {
            ok = Word(&block, 1578, body->ipName, ctx);
        } else if (Str_EqualNoCase(word, "AUTONAMES")) {
            ok = Bool(&block, 1582, &body->autoNames, ctx);
            if (ok && body->autoNames) Str_Format(body->ipName, sizeof body->ipName, "ip_%s", header->name);
        } else if (Str_EqualNoCase(word, "REMOTEGW")) {
            ok = RemoteGateway(body, &block, ctx);
        } else if (Str_EqualNoCase(word, "ALWAYSUP")) {
            // The value is checked for form and then dropped, so a bad one still fails the line
            // while a good one has no effect.
            ok = Bool(&block, 1614, &ignored, ctx);
        } else if (Str_EqualNoCase(word, "NORECONF")) {
            // A bare word without an argument; its presence is the setting.
            body->noReconf = 1;
        } else if (Str_EqualNoCase(word, "AUTHTYPE")) {
            ok = AuthType(&block, 1621, 1634, &body->authTypes, ctx);
        } else if (Str_EqualNoCase(word, "DNSNAME1")) {
            ok = Word(&block, 1638, body->dnsName1, ctx, true);
        } else if (Str_EqualNoCase(word, "DNSNAME2")) {
            ok = Word(&block, 1644, body->dnsName2, ctx, true);
        } else if (Str_EqualNoCase(word, "NBNSNAME1")) {
            ok = Word(&block, 1650, body->nbnsName1, ctx, true);
        } else if (Str_EqualNoCase(word, "NBNSNAME2")) {
            ok = Word(&block, 1656, body->nbnsName2, ctx, true);
        } else if (Str_EqualNoCase(word, "DEMANDDIAL")) {
            block = Cfg_ParseDemandDial(body, block, ctx, method);
            ok = block != nullptr;
        } else if (Str_EqualNoCase(word, "MPPE")) {
            ok = MppeList(&block, 1667, 1670, &body->mppe, ctx);
        } else {
            Cfg_Warn(ctx, 1725, Str_FormatTemp("Unknown %s parameter \"%.20s\"", method, Cfg_EchoWord(ctx, word)));
        }
        if (!ok) return false;
    }
    // Either form of REMOTEGW will do. An address of 0 counts as missing.
    if (body->remoteGw == 0 && body->remoteGwDns[0] == '\0') {
        return Cfg_ErrorF(ctx, 1731, nullptr, "Missing REMOTEGW parameter for %s", header->name), false;
    }
    // Unlike PPPoE there is no default mask here: without AUTHTYPE the value stays 0, which
    // differs from kNoAuth, so a user name is required.
    if (body->userName[0] == '\0' && body->authTypes != kNoAuth) {
        return Cfg_ErrorF(ctx, 1736, nullptr, "Missing USERNAME parameter for %s", header->name), false;
    }
    // Listing algorithms without NONE makes encryption mandatory, and that needs one of the
    // MS-CHAP methods. RC4-128 (8) with PAP (2) fails because 2 & 24 is 0; adding NONE makes the
    // list 9, and the same login passes.
    if (body->mppe != 0 && (body->mppe & kMppeNone) == 0 && (body->authTypes & kMsChapBits) == 0) {
        return Cfg_Error(ctx, 1741, nullptr,
                         "MPPE is required, but neither MS-CHAPv1 nor MS-CHAPv2 authentication is configured."),
               false;
    }
    return true;
}

// One listen address already taken by a server. The text is kept because addresses that resolve to
// 0 can be told apart only by name.
struct CfgServerListenAddr {
    uint32_t address;
    char text[32];
};

constexpr uint32_t kListenInitial = 10;
// Two stores, so a PPTP and an L2TP server may share an address while two of the same protocol may
// not.
VChunk s_listen[2];  // PPTP, L2TP
bool s_listenReady = false;

// Any kind other than PPTP gets the L2TP store, so callers must have set a server kind first.
VChunk& ListenStore(int32_t kind) { return s_listen[kind == CfgAttach_Pptp ? 0 : 1]; }

bool ListenAddress(CfgIfaceHeader* header, CfgIfaceBody* body, char** block, CfgParseCtx* ctx) {
    // Address moves the cursor, so the start of the word is kept for the error positions and the
    // first-letter test.
    char* w = *block;
    while (Ascii_IsBlank(*w)) ++w;
    if (!Address(block, 1810, &body->listenAddress, body->listenText, ctx)) return false;
    if (body->listenAddress == 0 && !Ascii_IsAlpha(w[0])) {
        return Cfg_ErrorF(ctx, 1823, w, "No IP to listen on for %s", header->name), false;
    }
    const char* protocol = body->kind == CfgAttach_Pptp ? "PPTP" : "L2TP";
    VChunk& store = ListenStore(body->kind);
    for (uint32_t i = 0; i < store.count; ++i) {
        const auto* other = VChunk_At<CfgServerListenAddr>(store, i);
        // Non-zero addresses clash by value, even when written differently, such as a name and its
        // number. Two zero addresses clash only if their names are identical.
        bool same = other->address == body->listenAddress &&
                    (body->listenAddress != 0 || std::strncmp(other->text, body->listenText, 32) == 0);
        if (same) {
            return Cfg_ErrorF(ctx, 1844, w, "Two %s servers cannot listen on the same IP address", protocol), false;
        }
    }
    // Allocation is tried only once the stores are set up; otherwise the server line fails with
    // the same error as lack of memory.
    auto* entry = s_listenReady ? static_cast<CfgServerListenAddr*>(VChunk_Alloc(&store)) : nullptr;
    if (entry == nullptr) {
        return Cfg_ErrorF(ctx, 1852, w, "Failed to allocate memory needed when parsing the %s server named %s.",
                          protocol, header->name),
               false;
    }
    entry->address = body->listenAddress;
    // Both texts are 32 bytes, which the array parameter of Address enforces for listenText, so
    // the whole array can be copied.
    std::memcpy(entry->text, body->listenText, sizeof entry->text);
    return true;
}

// The required words may stand in any order, so they are noted as seen and checked after the loop.
bool ParsePppServer(CfgIfaceHeader* header, CfgIfaceBody* body, char* block, CfgParseCtx* ctx) {
    bool localIp = false;
    bool ppp = false;
    for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
        bool ok = true;
        if (Str_EqualNoCase(word, "LOCALIP")) {
            ok = ListenAddress(header, body, &block, ctx);
            localIp = true;
        } else if (Str_EqualNoCase(word, "SRCIF")) {
            ok = Word(&block, 1863, body->srcIfText, ctx);
        } else if (Str_EqualNoCase(word, "PBRTABLE")) {
            // The routing table name goes to the header, while the other values of this block go
            // to the body.
            ok = Word(&block, 1868, header->routingTableName, ctx);
        } else if (Str_EqualNoCase(word, "ALLOWEDROUTES")) {
            while (Ascii_IsBlank(*block)) ++block;
            char* at = block;
            // The expression parser moves block to the end of the expression. A null result ends
            // the block without another error from here.
            body->allowedRoutes = Cfg_ParseNetExpr(nullptr, &block, ctx);
            if (body->allowedRoutes == nullptr) return false;
            if (!Cfg_IsSimpleNetValue(body->allowedRoutes)) {
                return Cfg_Error(ctx, 1874, at, "Expected 'simple' network object"), false;
            }
        } else if (Str_EqualNoCase(word, "PROXYARP")) {
            char* at = block;
            char* list = Cfg_NextIdentList(&block);
            if (list == nullptr) return Cfg_Error(ctx, 1879, at, "Expected comma-separated list"), false;
            // A repeated PROXYARP replaces the earlier text, which has to be freed first. The
            // pointer must therefore be null or a malloc block when parsing starts. The body owns
            // the copy until the references are resolved or the body is released.
            std::free(body->proxyArpText);
            body->proxyArpText = static_cast<char*>(std::malloc(std::strlen(list) + 1));
            if (body->proxyArpText == nullptr) {
                return Cfg_Error(ctx, 1882, at, "Out of memory allocating configuration data"), false;
            }
            std::strcpy(body->proxyArpText, list);
        } else if (Str_EqualNoCase(word, "PPP")) {
            block = Cfg_ParsePppServerBlock(body, block, ctx);
            ok = block != nullptr;
            ppp = true;
        } else {
            Cfg_Warn(ctx, 1896, Str_FormatTemp("Unknown %s server parameter \"%.20s\"", header->name,
                                               Cfg_EchoWord(ctx, word)));
        }
        if (!ok) return false;
    }
    if (!localIp) return Cfg_ErrorF(ctx, 1900, nullptr, "Missing LOCALIP parameter for %s", header->name), false;
    if (body->srcIfText[0] == '\0') {
        return Cfg_ErrorF(ctx, 1903, nullptr, "Missing SRCIF parameter for %s", header->name), false;
    }
    if (!ppp) return Cfg_ErrorF(ctx, 1906, nullptr, "Missing PPP parameter for %s", header->name), false;
    return true;
}

constexpr uint32_t kMaxPoolSpan = 1000000;

bool IpPool(CfgIfaceBody* body, char** cursor, CfgParseCtx* ctx) {
    char* at = *cursor;
    char* block = Cfg_NextBraced(cursor);
    if (block == nullptr) return Cfg_Error(ctx, 651, at, kBraced), false;
    bool pool = false;
    for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
        bool ok = true;
        if (Str_EqualNoCase(word, "POOL")) {
            while (Ascii_IsBlank(*block)) ++block;
            char* start = block;
            CfgNetValue* value = Cfg_ParseNetExpr(nullptr, &block, ctx);
            if (value == nullptr) return false;
            if (!Cfg_IsSimpleNetValue(value)) return Cfg_Error(ctx, 658, start, "Expected 'simple' network object"), false;
            // The mode is tested after normalizing, which may change the form of the value. The
            // span test below reads both ends and is meaningful only for a range.
            if (!Cfg_NormalizeNetValue(value) || value->mode != CfgNet_Range) {
                return Cfg_Error(ctx, 662, start, "The IP pool must be specified as a simple IP range"), false;
            }
            // The span in host order, unsigned: a range written backwards cannot pass as small.
            if (ntohl(value->b.last) - ntohl(value->a) > kMaxPoolSpan) {
                // Makes the warning point at the pool text, unless an error has already claimed
                // the position.
                if (!ctx->errorSet) ctx->errorPos = start;
                Cfg_Warn(ctx, 669, "The IP pool is too large! Clearing IP pool.");
                value->a = 0;
                value->b.last = 0;
            }
            body->pppPool = value;
            pool = true;
        } else if (Str_EqualNoCase(word, "DNS1")) {
            ok = Address(&block, 680, &body->pppDns1, body->pppDns1Text, ctx);
        } else if (Str_EqualNoCase(word, "DNS2")) {
            ok = Address(&block, 684, &body->pppDns2, body->pppDns2Text, ctx);
        } else if (Str_EqualNoCase(word, "NBNS1")) {
            ok = Address(&block, 688, &body->pppNbns1, body->pppNbns1Text, ctx);
        } else if (Str_EqualNoCase(word, "NBNS2")) {
            ok = Address(&block, 692, &body->pppNbns2, body->pppNbns2Text, ctx);
        } else {
            Cfg_Warn(ctx, 695, Str_FormatTemp("Unknown IPPOOL parameter \"%.20s\"", Cfg_EchoWord(ctx, word)));
        }
        if (!ok) return false;
    }
    if (!pool) return Cfg_Error(ctx, 700, at, "Missing POOL parameter in IPPOOL config"), false;
    return true;
}

// Accepts LOOPBACK and its beginnings from LOOP on, in any case; "LOO" is too short.
bool IsLoopbackWord(const char* word) {
    size_t n = std::strlen(word);
    return n >= 4 && n <= 8 && Str_CompareNoCaseN(word, "LOOPBACK", n) == 0;
}

}  // namespace

// Returns the position behind the method with blanks skipped, or null after a failure. The body
// has to arrive cleared: the mask fields are only added to, and empty or zero fields are read as
// "not given".
char* Cfg_ParseAttachMethod(CfgIfaceHeader* header, CfgIfaceBody* body, char* cursor, CfgParseCtx* ctx) {
    char* word = Cfg_NextToken(&cursor);
    if (*word == '\0') return Cfg_Error(ctx, 1130, word, kEndOfLine), nullptr;
    if (Str_EqualNoCase(word, "NULL") || Str_EqualNoCase(word, "SINK")) {
        body->kind = CfgAttach_Null;
    } else if (IsLoopbackWord(word)) {
        body->kind = CfgAttach_Loopback;
        char* target = Cfg_NextToken(&cursor);
        if (*target == '\0') return Cfg_Error(ctx, 1152, target, kEndOfLine), nullptr;
        // The target is stored by name without a lookup, in the same field PPPoE uses for its
        // physical interface.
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
    } else if (Str_EqualNoCase(word, "PPPOE")) {
        body->kind = CfgAttach_Pppoe;
        char* block = Block(&cursor, 1344, ctx);
        if (block == nullptr || !ParsePppoe(header, body, block, ctx)) return nullptr;
    } else if (Str_EqualNoCase(word, "PPTP") || Str_EqualNoCase(word, "L2TP")) {
        // The word has already matched one of two names, so its first letter is enough to tell
        // them apart.
        body->kind = Ascii_ToUpper(word[0]) == 'P' ? CfgAttach_Pptp : CfgAttach_L2tp;
        char* block = Block(&cursor, 1555, ctx);
        if (block == nullptr || !ParsePptpClient(header, body, word, block, ctx)) return nullptr;
    } else if (Str_EqualNoCase(word, "PPTPSERVER") || Str_EqualNoCase(word, "L2TPSERVER")) {
        // Clients and servers share the kind and differ by the server flag. The kind must be set
        // before the block is parsed, because ListenAddress picks its store by it.
        body->kind = Ascii_ToUpper(word[0]) == 'P' ? CfgAttach_Pptp : CfgAttach_L2tp;
        body->server = 1;
        char* block = Block(&cursor, 1798, ctx);
        if (block == nullptr || !ParsePppServer(header, body, block, ctx)) return nullptr;
    } else {
        return Cfg_Error(ctx, 2224, word, "Unknown interface attach method"), nullptr;
    }
    return SkipBlanks(cursor);
}

// Adds the bit for one name and leaves the mask alone for any other word, without a message.
// Clients and servers both collect their lists through it.
void Cfg_MppeAlgorithmBit(const char* word, uint8_t* bits) {
    if (Str_EqualNoCase(word, "NONE")) *bits |= 1;
    else if (Str_EqualNoCase(word, "RC4-40")) *bits |= 2;
    else if (Str_EqualNoCase(word, "RC4-56")) *bits |= 4;
    else if (Str_EqualNoCase(word, "RC4-128")) *bits |= 8;
}

// Shared by the PPP clients; kind only fills in the messages. Words other than the two known ones
// are skipped silently, unlike in the blocks around it.
char* Cfg_ParseDemandDial(CfgIfaceBody* body, char* cursor, CfgParseCtx* ctx, const char* kind) {
    body->demandDial = 1;
    char* block = Block(&cursor, 558, ctx);
    if (block == nullptr) return nullptr;
    bool sensing = false;
    for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
        if (Str_EqualNoCase(word, "ACTIVITYSENSING")) {
            char* how = Cfg_NextToken(&block);
            sensing = true;
            if (Str_EqualNoCase(how, "SEND")) body->activitySensing = 1;
            else if (Str_EqualNoCase(how, "RECV")) body->activitySensing = 2;
            else if (Str_EqualNoCase(how, "BOTH")) body->activitySensing = 3;
            else {
                // Points the warning at the bad argument unless an error already holds the
                // position.
                if (!ctx->errorSet) ctx->errorPos = how;
                Cfg_Warn(ctx, 579, Str_FormatTemp("Unknown ACTIVITYSENSING argument \"%.10s\" specified for %s, "
                                                  "using \"SEND\" as default",
                                                  Cfg_EchoWord(ctx, how), kind));
                body->activitySensing = 1;
                // An empty word means the block has ended, so there is nothing left to read.
                if (*how == '\0') break;
            }
        } else if (Str_EqualNoCase(word, "IDLETIMEOUT")) {
            char* value = Cfg_NextToken(&block);
            uint32_t n = 0;
            if (*value == '\0') return Cfg_Error(ctx, 586, value, kEndOfLine), nullptr;
            // The bound matches the 16-bit field, so the cast below cannot lose digits: 65535
            // passes, 65536 is refused.
            if (Str_ParseULong(&n, value, -1, nullptr, 10) == 0 || n > 0xFFFF) {
                return Cfg_Error(ctx, 586, value, "Expected numerical 16-bit value"), nullptr;
            }
            // Zero has to be refused here because the check after the loop takes it for a missing
            // IDLETIMEOUT.
            if (n == 0) return Cfg_Error(ctx, 588, value, "IDLETIMEOUT must be set to a value over 0"), nullptr;
            body->idleTimeout = uint16_t(n);
        }
    }
    if (body->idleTimeout == 0) {
        return Cfg_ErrorF(ctx, 596, nullptr, "Missing IDLETIMEOUT parameter for DEMANDDIAL on %s interface", kind),
               nullptr;
    }
    // A missing ACTIVITYSENSING falls back to SEND with a warning, whereas a missing IDLETIMEOUT
    // is an error.
    if (!sensing) {
        Cfg_Warn(ctx, 601, Str_FormatTemp("Missing ACTIVITYSENSING parameter for DEMANDDIAL on %s interface, "
                                          "using \"SEND\" as default",
                                          kind));
        body->activitySensing = 1;
    }
    // The inner words were read through block; cursor already stands behind the closing brace.
    return SkipBlanks(cursor);
}

char* Cfg_ParsePppServerBlock(CfgIfaceBody* body, char* cursor, CfgParseCtx* ctx) {
    char* block = Block(&cursor, 640, ctx);
    if (block == nullptr) return nullptr;
    bool pool = false;
    for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
        bool ok = true;
        if (Str_EqualNoCase(word, "IPPOOL")) {
            ok = IpPool(body, &block, ctx);
            pool = true;
        } else if (Str_EqualNoCase(word, "USEUSERAUTH")) {
            ok = Bool(&block, 704, &body->useUserAuth, ctx);
        } else if (Str_EqualNoCase(word, "MPPE")) {
            // Kept apart from the client's mppe field, and not checked against authentication
            // methods here.
            ok = MppeList(&block, 709, 712, &body->pppMppe, ctx);
        } else {
            Cfg_Warn(ctx, 770, Str_FormatTemp("Unknown PPP server parameter \"%.20s\"", Cfg_EchoWord(ctx, word)));
        }
        if (!ok) return nullptr;
    }
    // USEUSERAUTH and MPPE are optional, but a server needs a pool to hand out addresses from.
    if (!pool) return Cfg_Error(ctx, 774, nullptr, "Missing IPPOOL parameter in PPP config"), nullptr;
    return SkipBlanks(cursor);
}

// Returns 1 on success, 0 when the first store fails and -1 when the second does. Freeing first
// lets it be called again with empty stores as the result.
int32_t Cfg_InitListenAddrStores() {
    Cfg_FreeListenAddrStores();
    if (!VChunk_Init(&s_listen[0], sizeof(CfgServerListenAddr), kListenInitial)) return 0;
    if (!VChunk_Init(&s_listen[1], sizeof(CfgServerListenAddr), kListenInitial)) {
        // The first store is undone by hand, since the ready flag is still false and
        // Cfg_FreeListenAddrStores would return without touching it.
        VChunk_Free(&s_listen[0]);
        return -1;
    }
    s_listenReady = true;
    return 1;
}

void Cfg_FreeListenAddrStores() {
    // Makes repeated calls harmless and keeps stores that were not set up from being freed.
    if (!s_listenReady) return;
    VChunk_Free(&s_listen[0]);
    VChunk_Free(&s_listen[1]);
    s_listenReady = false;
}

// Releases what the body owns, not the body itself. Clearing the pointer allows a second call. The
// network values and interface sets it points at are left alone.
void Cfg_ReleaseIfaceBody(CfgIfaceBody* body) {
    std::free(body->proxyArpText);
    body->proxyArpText = nullptr;
    Secret_Wipe(body->password, sizeof body->password);
}

namespace {

// A server's interface reference, read in a scratch context whose messages are dropped.
CfgIfaceSet* ResolveRef(const char* text) {
    // The parser may write into the text it reads, so it works on a copy; the original is still
    // needed for the caller's error message.
    char copy[kCfgLineBufferSize];
    Str_CopyN(copy, sizeof copy, text, sizeof copy - 1);
    CfgParseCtx scratch{};
    // The cursor runs through the copy, so the scratch context must name the same buffer as its
    // line text.
    scratch.text = copy;
    char* cursor = copy;
    CfgIfaceSet* set = Cfg_ParseIfaceRef(nullptr, -1, &cursor, &scratch);
    // The reference has to use up the whole text; anything left over counts as unresolved.
    return set != nullptr && *cursor == '\0' ? set : nullptr;
}

}  // namespace

// The second step for servers: ParsePppServer keeps the interface references as text, and here
// they become sets. Other attach methods and clients pass through with success.
int32_t Cfg_ResolveServerIfaces(CfgIfaceBody* body, CfgParseCtx* ctx) {
    if ((body->kind != CfgAttach_Pptp && body->kind != CfgAttach_L2tp) || !body->server) return 1;
    if (body->srcIfText[0]) {
        body->srcIf = ResolveRef(body->srcIfText);
        if (body->srcIf == nullptr) {
            return Cfg_ErrorF(ctx, 2501, nullptr, "Unknown interface group \"%s\"", body->srcIfText);
        }
    }
    if (body->proxyArpText) {
        body->proxyArp = ResolveRef(body->proxyArpText);
        if (body->proxyArp == nullptr) {
            Cfg_ErrorF(ctx, 2509, nullptr, "Unknown interface group \"%s\"", body->proxyArpText);
            // The text is freed after the error message above has used it.
            std::free(body->proxyArpText);
            body->proxyArpText = nullptr;
            return 0;
        }
        // Once resolved the text is not needed. With the pointer null, a second call skips this
        // step and keeps the set already found.
        std::free(body->proxyArpText);
        body->proxyArpText = nullptr;
    }
    return 1;
}
