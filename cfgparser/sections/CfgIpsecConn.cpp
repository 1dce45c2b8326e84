// IPSEC CONN lines (tunnels) and the CFGMODEPOOL line, the tunnel store, and the resolution
// of the tunnels' routing tables once the whole text has been read.
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "cfgparser/CfgParser.h"
#include "cfgparser/CfgTokenizer.h"
#include "cfgparser/engine/CfgNameSpace.h"
#include "cfgparser/sections/CfgIfaceStore.h"
#include "cfgparser/sections/CfgIpsec.h"
#include "cfgparser/sections/CfgIpsecParsers.h"
#include "cfgparser/sections/CfgNetObjects.h"
#include "cfgparser/sections/CfgRouteTables.h"
#include "cfgparser/sections/CfgTunnels.h"
#include "cfgparser/sections/CfgValueForms.h"
#include "foundation/Ascii.h"
#include "foundation/Format.h"
#include "foundation/IpAddress.h"

using namespace cfgipsec;

namespace {

constexpr const char* kBraced = "Expected braced section";
constexpr const char* kExpectedAddress = "Expected IP address";
constexpr const char* kNotSimple = "Expected 'simple' network object";
// Takes the feature name and then the IKE version number; calls must pass a string and an int in
// that order.
constexpr const char* kNeedsIkeVersion = "This firewall is not configured to support %s (only supported in IKE v%d)";
constexpr const char* kHaIgnored = "Ignoring IPsec HA settings; This firewall is not a member of a HA cluster.";

constexpr uint32_t kVersionRangeGateway = 8100000;
constexpr uint32_t kVersionMtu = 8400000;
// Compared with Cfg_GetVersion. The dead peer detection message calls this limit 8.60, so 8600000
// stands for 8.60.
constexpr uint32_t kVersionIkeFeatures = 8600000;

// The chunk may be touched only while s_tunnelsSetUp is true; the functions that use it check that
// flag first.
VChunk s_tunnels;
bool s_tunnelsSetUp = false;
CfgConfigModePool s_pool;
// Counts the accepted CFGMODEPOOL lines. The parser refuses a second one, so the value is 0 or 1.
uint32_t s_poolLines = 0;

// The own addresses of the interfaces registered so far: the table is read on from where the
// last question stopped, so a parse reads every interface once.
struct OwnAddresses {
    std::unordered_set<uint32_t> addresses;
    // Kept apart from the plain addresses because shared addresses count as own ones only while HA
    // is in use.
    std::unordered_set<uint32_t> shared;
    // Index of the first interface not read yet. This relies on interfaces being added at the end
    // and keeping their addresses once they have been read.
    int32_t scanned = 0;

    void Clear() {
        addresses.clear();
        shared.clear();
        scanned = 0;
    }
    bool Holds(uint32_t address) {
        // The count is asked anew each time, so interfaces registered since the last question are
        // picked up. If three were read before and there are now five, only indexes 3 and 4 are
        // visited.
        int32_t count = Cfg_CountIfaces(-1);
        for (; scanned < count; ++scanned) {
            const CfgIfaceHeader* iface = Cfg_IfaceAt(scanned);
            if (iface == nullptr) continue;
            addresses.insert(iface->address);
            shared.insert(iface->sharedAddress);
        }
        return addresses.count(address) != 0 || (Cfg_HaInUse() && shared.count(address) != 0);
    }
};
OwnAddresses s_own;

// A decimal word; the word is handed back for the caller's own messages.
char* ReadNumberWord(CfgParseCtx* ctx, char** cursor, int32_t site, uint32_t* value) {
    // Returns null with the error recorded when the word is missing or is no number. Callers that
    // need only success or failure compare the result with null.
    char* word = Cfg_NextToken(cursor);
    if (*word == '\0') {
        Cfg_Error(ctx, site, word, kEndOfLine);
        return nullptr;
    }
    if (!Str_ParseULong(value, word, -1, nullptr, 10)) {
        Cfg_Error(ctx, site, word, "Expected numerical value");
        return nullptr;
    }
    return word;
}

// The first entry decides the kind of the whole list. An empty list, or one whose first entry is
// null, counts as not IKE.
bool IsIkeList(const CfgProposalList* list) {
    return list->entryCount > 0 && list->entries[0] != nullptr && list->entries[0]->type == CfgProposal_Ike;
}

// A network value of one range or a list of ranges holds the address (host-order comparison).
bool Contains(const CfgNetValue* value, uint32_t address) {
    uint32_t host = Ip_ToHost(address);
    if (value->mode == CfgNet_Range) return Ip_ToHost(value->a) <= host && host <= Ip_ToHost(value->b.last);
    // The meaning of the field a depends on the mode: in a range it is the first address, in a
    // list the number of ranges. Other modes contain nothing for this test.
    if (value->mode != CfgNet_List) return false;
    for (uint32_t i = 0; i < value->a; ++i) {
        if (Ip_ToHost(value->b.ranges[i].first) <= host && host <= Ip_ToHost(value->b.ranges[i].last)) return true;
    }
    return false;
}

// Serves both SLAVE and SHARED, which differ in their message numbers and in where the address
// ends up.
int32_t ReadLocalIpBlock(CfgParseCtx* ctx, char** cursor, bool slave, CfgTunnel* tunnel) {
    char* at = cfgvalue::SkipBlanks(*cursor);
    char* block = cfgvalue::ReadBraced(ctx, cursor, slave ? 5252 : 5292);
    if (block == nullptr) return 0;
    // The block is read before this test so that the cursor is already behind it. Otherwise,
    // without HA, the words inside the braces would be taken for CONN options.
    if (!Cfg_HaInUse()) {
        cfgvalue::WarnAt(ctx, at, slave ? 5284 : 5309, kHaIgnored);
        return 1;
    }
    char* word = Cfg_NextToken(&block);
    if (*word == '\0') return Cfg_Error(ctx, slave ? 5259 : 5299, word, kEndOfLine);
    if (!Str_EqualNoCase(word, "LOCAL_IP")) {
        return Cfg_Error(ctx, slave ? 5280 : 5305, word, slave ? "Unknown SLAVE parameter" : "Unknown SHARED parameter");
    }
    uint32_t address = 0;
    // The size must match the address text fields, because the copies below move all 32 bytes.
    char text[32] = {};
    if (!cfgvalue::ReadAddress(ctx, &block, slave ? 5272 : 5302, &address, text)) return 0;
    CfgIfaceHeader& header = tunnel->header;
    if (slave) {
        // The slave address is kept in the interface header and in the tunnel body, while the
        // shared address goes to the header alone. Both copies must be changed together.
        header.slaveAddress = tunnel->body.slaveAddress = address;
        std::memcpy(header.slaveAddressText, text, sizeof text);
        std::memcpy(tunnel->body.slaveAddressText, text, sizeof text);
    } else {
        header.sharedAddress = address;
        std::memcpy(header.sharedAddressText, text, sizeof text);
    }
    return 1;
}

int32_t ReadRemoteGateway(CfgParseCtx* ctx, char** cursor, CfgTunnelBody* body) {
    char* word = Cfg_NextToken(cursor);
    if (*word == '\0') return Cfg_Error(ctx, 5376, word, kEndOfLine);
    if (Str_EqualNoCase(word, "DNS")) {
        char* block = cfgvalue::ReadBraced(ctx, cursor, 5383);
        if (block == nullptr) return 0;
        char* host = Cfg_NextToken(&block);
        if (*host == '\0') return Cfg_Error(ctx, 5385, host, kEndOfLine);
        // This form leaves the gateway value itself unset. FinishConn then fills in the
        // any-address value, so gatewayByDns is what tells a named gateway from an open one.
        Str_CopyN(body->gatewayDns, sizeof body->gatewayDns, host, kCfgTunnelTextMax);
        body->gatewayByDns = 1;
        return 1;
    }
    // Has the same effect as leaving REMOTE_GW out: the null gateway is replaced in FinishConn by
    // the any-address value.
    if (Str_EqualNoCase(word, "none")) {
        body->gateway = nullptr;
        body->gatewayAddress = 0;
        return 1;
    }
    // The word was neither DNS nor none, so it belongs to a network expression. It is put back
    // because the expression parser has to read it from the start.
    Cfg_PutBackToken(word, cursor);
    char* at = *cursor;
    CfgNetValue* value = Cfg_ParseNetExpr(nullptr, cursor, ctx);
    if (value == nullptr) return 0;
    if (!Cfg_IsSimpleNetValue(value)) return Cfg_Error(ctx, 5405, at, kNotSimple);
    Cfg_NormalizeNetValue(value);
    // After normalizing, a single address is a range whose first and last address are equal.
    if (value->mode == CfgNet_Range && value->a == value->b.last) {
        if (value->a == 0) {
            body->gateway = nullptr;
            body->gatewayAddress = 0;
            return 1;
        }
        // A tunnel to the firewall itself is refused. Only interfaces registered before this line
        // are known, and earlier tunnels with a LOCAL_IP are among them.
        if (s_own.Holds(value->a)) {
            return Cfg_ErrorF(ctx, 5431, at, "Remote gateway IP (%s) set to one of the firewall's own IPs",
                              Ip_ToTextTemp(value->a));
        }
        body->gateway = value;
        body->gatewayAddress = value->a;
        return 1;
    }
    // Several addresses as gateway need core version 8100000 or later. An older version reports
    // that it expected a plain address.
    if (Cfg_GetVersion() < kVersionRangeGateway) return Cfg_Error(ctx, 5440, at, kExpectedAddress);
    body->gateway = value;
    // There is no single address to store, so 0 is kept and the range has to be taken from the
    // gateway value.
    body->gatewayAddress = 0;
    return 1;
}

int32_t ReadXauthClient(CfgParseCtx* ctx, char** cursor, CfgTunnelBody* body) {
    char* block = cfgvalue::ReadBraced(ctx, cursor, 5553);
    if (block == nullptr) return 0;
    for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
        // One branch handles both words, and this flag picks the target field and the message
        // number.
        bool user = Str_EqualNoCase(word, "USERNAME");
        if (user || Str_EqualNoCase(word, "PASSWORD")) {
            char* text = Cfg_NextQuoted(&block);
            if (text == nullptr) return Cfg_Error(ctx, user ? 5563 : 5568, nullptr, "Expected quoted string value");
            char* field = user ? body->xauthUser : body->xauthPassword;
            // The field is a plain pointer here, so sizeof would give the size of the pointer.
            // Both text fields must therefore have room for kCfgTunnelTextMax characters and the
            // terminator.
            Str_CopyN(field, kCfgTunnelTextMax + 1, text, kCfgTunnelTextMax);
        } else {
            // Only the unknown word itself is passed over. With FOO bar in the block, bar is
            // looked at next and draws a warning of its own.
            cfgvalue::WarnAt(ctx, word, 5572,
                   Str_FormatTemp("Unknown XAUTHCLIENT parameter \"%.20s\"", Cfg_EchoWord(ctx, word)));
        }
    }
    body->xauthClient = 1;
    return 1;
}

int32_t ReadKeepalive(CfgParseCtx* ctx, char** cursor, char* keyword, CfgTunnelBody* body) {
    // The two addresses are checked against these networks below, so KEEPALIVE depends on the
    // order of the options, even for the automatic form.
    if (body->localNet == nullptr || body->remoteNet == nullptr) {
        return Cfg_Error(ctx, 5592, keyword, "KEEPALIVE has to be specified after LOCAL_NET and REMOTE_NET");
    }
    // Looks one word ahead and puts it back. Without a brace that word is the next CONN option and
    // must stay unread.
    char* next = Cfg_NextToken(cursor);
    bool brace = std::strcmp(next, "{") == 0;
    Cfg_PutBackToken(next, cursor);
    if (!brace) {
        body->keepalive = CfgKeepalive_Auto;
        return 1;
    }
    char* at = cfgvalue::SkipBlanks(*cursor);
    char* block = Cfg_NextBraced(cursor);
    if (block == nullptr) return Cfg_Error(ctx, 5605, at, kBraced);
    char* sourceWord = Cfg_NextToken(&block);
    // An empty block means the same as no block: automatic keepalive.
    if (*sourceWord == '\0') {
        body->keepalive = CfgKeepalive_Auto;
        return 1;
    }
    uint32_t source = 0;
    // The source is parsed here and not through ReadAddress, because the word as written in the
    // line is what gets stored as its text.
    const char* end = sourceWord;
    if (!Ip_ParseAddress(&source, sourceWord, &end, Cfg_ResolveAddrName) || *end != '\0') {
        return Cfg_Error(ctx, 5620, sourceWord, kExpectedAddress);
    }
    uint32_t dest = 0;
    char destText[32] = {};
    if (!cfgvalue::ReadAddress(ctx, &block, 5621, &dest, destText)) return 0;
    char* extra = Cfg_NextToken(&block);
    if (*extra) return Unknown(ctx, 5625, "PINGMON keyword", extra);
    if (source == 0) return Cfg_Error(ctx, 5628, nullptr, "No source IP specified for PINGMON");
    if (dest == 0) return Cfg_Error(ctx, 5630, nullptr, "No destination IP specified for PINGMON");
    if (!Contains(body->localNet, source)) return Cfg_Error(ctx, 5633, nullptr, "PINGMON source IP not within LOCAL_NET");
    if (!Contains(body->remoteNet, dest)) {
        return Cfg_Error(ctx, 5635, nullptr, "PINGMON destination IP not within REMOTE_NET");
    }
    // The mode and the addresses are written only after every check has passed, so an explicit
    // keepalive in the body always has both addresses.
    body->keepalive = CfgKeepalive_Explicit;
    body->keepaliveSource = source;
    body->keepaliveDest = dest;
    Str_CopyN(body->keepaliveSourceText, sizeof body->keepaliveSourceText, sourceWord, 31);
    std::memcpy(body->keepaliveDestText, destText, sizeof destText);
    return 1;
}

int32_t ReadNatt(CfgParseCtx* ctx, char** cursor, CfgTunnelBody* body) {
    char* block = cfgvalue::ReadBraced(ctx, cursor, 5845);
    if (block == nullptr) return 0;
    // The position in this array is the stored value: AUTO is 0, FORCE is 1 and DISABLE is 2.
    // Reordering the words would change what is stored.
    static const char* const kModes[] = {"AUTO", "FORCE", "DISABLE"};
    for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
        int32_t mode = -1;
        for (int32_t m = 0; m < 3; ++m) {
            if (Str_EqualNoCase(word, kModes[m])) mode = m;
        }
        if (mode < 0) return Unknown(ctx, 5860, "NATT parameter", word);
        // If several modes are given the last one wins, and an empty block leaves the field as it
        // was.
        body->natTraversal = mode;
    }
    return 1;
}

int32_t ReadProposalList(CfgParseCtx* ctx, char** cursor, bool ike, CfgProposalList** target) {
    char* name = Cfg_NextToken(cursor);
    if (*name == '\0') return Cfg_Error(ctx, ike ? 5466 : 5452, name, kEndOfLine);
    CfgProposalList* list = Cfg_FindProposalList(name);
    // A list of the wrong kind gets the same message as an unknown name.
    if (list == nullptr || IsIkeList(list) != ike) {
        return Cfg_Error(ctx, ike ? 5470 : 5456, name,
                         ike ? "Expected IKE proposal list name" : "Expected IPsec proposal list name");
    }
    *target = list;
    return 1;
}

int32_t ReadGroup(CfgParseCtx* ctx, char** cursor, bool pfs, int32_t* target) {
    uint32_t group = 0;
    char* word = ReadNumberWord(ctx, cursor, pfs ? 5358 : 5344, &group);
    if (word == nullptr) return 0;
    // The group 0 is accepted for PFSGROUP only. It equals not giving a group, so FinishConn still
    // refuses it when PFS is on.
    bool known = group == 1 || group == 2 || group == 5 || (pfs && group == 0);
    if (!known) {
        return Unknown(ctx, pfs ? 5361 : 5347,
                       pfs ? "Diffie-Hellman group number (0, 1, 2, and 5 allowed)" : "Diffie-Hellman group number", word);
    }
    *target = int32_t(group);
    return 1;
}

// Describes an option that is just a word: finding it stores the value in the named field of the
// body.
struct Flag {
    const char* word;
    int32_t CfgTunnelBody::*field;
    int32_t value;
};

// Words that share a field override each other, and the last one in the line wins: TUNNEL followed
// by TRANSPORT leaves encapsulation at 1.
const Flag kFlags[] = {
    {"PFS", &CfgTunnelBody::pfs, 1},
    {"TUNNEL", &CfgTunnelBody::encapsulation, 2},
    {"TRANSPORT", &CfgTunnelBody::encapsulation, 1},
    {"MAIN_MODE", &CfgTunnelBody::aggressiveMode, 0},
    {"AGGRESSIVE_MODE", &CfgTunnelBody::aggressiveMode, 1},
    {"FORCE_OPEN", &CfgTunnelBody::forceOpen, 1},
    {"SCIP", &CfgTunnelBody::scip, 1},
    {"DHCPOVERIPSEC", &CfgTunnelBody::dhcpOverIpsec, 1},
    {"ADDROUTE", &CfgTunnelBody::addRoute, 1},
};

// These words add bits to one mask and do not replace each other. FinishConn sorts out
// combinations that do not go together.
const struct {
    const char* word;
    uint32_t bit;
} kSaWords[] = {{"SA_PER_NET", CfgSa_PerNet},
                {"SA_PER_HOST", CfgSa_PerHost},
                {"SA_PER_PROTOCOL", CfgSa_PerProtocol},
                {"SA_PER_PORT", CfgSa_PerPort}};

// One option of a CONN line (the word is read already); 1, or 0 with the error recorded.
int32_t ReadOption(CfgParseCtx* ctx, char* word, char** cursor, CfgTunnel* tunnel) {
    CfgTunnelBody& body = tunnel->body;
    // The tables of plain words come first; the chain below handles options that take a value or
    // depend on the version or a module.
    for (const Flag& f : kFlags) {
        if (Str_EqualNoCase(word, f.word)) {
            body.*f.field = f.value;
            return 1;
        }
    }
    for (const auto& sa : kSaWords) {
        if (Str_EqualNoCase(word, sa.word)) {
            body.saGranularity |= sa.bit;
            return 1;
        }
    }
    uint32_t version = Cfg_GetVersion();
    if (Str_EqualNoCase(word, "PFS_IDENTITY")) {
        // Value 2 marks the identity form of PFS. From version 8600000 on it is reduced to 1, the
        // same as the plain PFS word.
        body.pfs = 2;
        if (version >= kVersionIkeFeatures) {
            cfgvalue::WarnAt(ctx, word, 5158, "PFS Identity is not supported in this version, setting to PFS");
            body.pfs = 1;
        }
    } else if (Str_EqualNoCase(word, "DONT_VERIFY_PAD")) {
        if (version >= kVersionIkeFeatures) {
            cfgvalue::WarnAt(ctx, word, 5203, "Do not verify Pad is not supported in this version, the setting will be ignored");
        } else {
            body.flags |= CfgTunnelFlag_DontVerifyPad;
        }
    } else if (Str_EqualNoCase(word, "DEAD_PEER_DETECTION")) {
        if (version < kVersionIkeFeatures) {
            return Cfg_Error(ctx, 5221, word, "Dead peer detection is not supported in firewall core versions before 8.60");
        }
        body.deadPeerDetection = 1;
    } else if (Str_EqualNoCase(word, "LOCAL_IP")) {
        // Written to the interface header, so once the tunnel is registered this address also
        // counts as an own address for the REMOTE_GW of later tunnels.
        return cfgvalue::ReadAddress(ctx, cursor, 5231, &tunnel->header.address, tunnel->header.addressText);
    } else if (Str_EqualNoCase(word, "SLAVE") || Str_EqualNoCase(word, "SHARED")) {
        return ReadLocalIpBlock(ctx, cursor, Str_EqualNoCase(word, "SLAVE"), tunnel);
    } else if (Str_EqualNoCase(word, "MAX_IPSEC_PER_IKE")) {
        return ReadNumberWord(ctx, cursor, 5316, &body.maxIpsecPerIke) != nullptr;
    } else if (Str_EqualNoCase(word, "MAX_IPSEC_LIMIT_VIOLATIONS")) {
        return ReadNumberWord(ctx, cursor, 5320, &body.maxIpsecLimitViolations) != nullptr;
    } else if (Str_EqualNoCase(word, "LOCAL_NET")) {
        return cfgvalue::ReadSimpleNet(ctx, cursor, 5324, &body.localNet);
    } else if (Str_EqualNoCase(word, "REMOTE_NET")) {
        return cfgvalue::ReadSimpleNet(ctx, cursor, 5332, &body.remoteNet);
    } else if (Str_EqualNoCase(word, "IKEGROUP")) {
        return ReadGroup(ctx, cursor, false, &body.ikeGroup);
    } else if (Str_EqualNoCase(word, "PFSGROUP")) {
        return ReadGroup(ctx, cursor, true, &body.pfsGroup);
    } else if (Str_EqualNoCase(word, "REMOTE_GW")) {
        return ReadRemoteGateway(ctx, cursor, &body);
    } else if (Str_EqualNoCase(word, "IPSECPROPLIST")) {
        return ReadProposalList(ctx, cursor, false, &body.ipsecProposals);
    } else if (Str_EqualNoCase(word, "IKEPROPLIST")) {
        return ReadProposalList(ctx, cursor, true, &body.ikeProposals);
    } else if (Str_EqualNoCase(word, "AUTH")) {
        char* name = Cfg_NextToken(cursor);
        if (*name == '\0') return Cfg_Error(ctx, 5480, name, kEndOfLine);
        // Looked up at once, so the AUTH must already be known when the CONN line is read. The
        // tunnel borrows the pointer and does not own it.
        body.auth = Cfg_FindAuth(name);
        if (body.auth == nullptr) return Cfg_Error(ctx, 5484, name, "Expected AUTH name");
    } else if (Str_EqualNoCase(word, "CFGMODE")) {
        if (!Cfg_HasModule("CFGMODE")) return Cfg_Error(ctx, 5503, word, "This firewall is not configured to support IKE CFG-MODE");
        body.configMode = 1;
    } else if (Str_EqualNoCase(word, "EAP")) {
        if (!Cfg_HasModule("IKEV2")) return NeedsIkeVersion(ctx, 5513, word, 2);
        // The braces are required, but what stands between them is not looked at. XAUTH handles
        // its block in the same way.
        if (cfgvalue::ReadBraced(ctx, cursor, 5515) == nullptr) return 0;
        body.eap = 1;
    } else if (Str_EqualNoCase(word, "XAUTH")) {
        // XAUTH and XAUTHCLIENT belong to IKE version 1 and are refused when the IKEV2 module is
        // present, the opposite of EAP.
        if (Cfg_HasModule("IKEV2")) return Cfg_ErrorF(ctx, 5535, word, kNeedsIkeVersion, "XAUTH user authentication", 1);
        if (!Cfg_HasModule("XAUTH")) {
            return Cfg_Error(ctx, 5539, word, "This firewall is not configured to support XAUTH user authentication");
        }
        if (cfgvalue::ReadBraced(ctx, cursor, 5542) == nullptr) return 0;
        body.xauth = 1;
    } else if (Str_EqualNoCase(word, "XAUTHCLIENT")) {
        if (Cfg_HasModule("IKEV2")) return Cfg_ErrorF(ctx, 5551, word, kNeedsIkeVersion, "XAUTH user authentication", 1);
        return ReadXauthClient(ctx, cursor, &body);
    } else if (Str_EqualNoCase(word, "KEEPALIVE")) {
        return ReadKeepalive(ctx, cursor, word, &body);
    } else if (Str_EqualNoCase(word, "NATT")) {
        return ReadNatt(ctx, cursor, &body);
    } else if (Str_EqualNoCase(word, "MTU")) {
        if (version < kVersionMtu) return Cfg_Error(ctx, 5877, word, "This firewall is not configured to support the MTU keyword");
        uint32_t mtu = 0;
        if (ReadNumberWord(ctx, cursor, 5879, &mtu) == nullptr) return 0;
        // Values out of range are moved to the nearest limit without a message: 100 becomes 200,
        // 70000 becomes 65536 and 1400 stays.
        body.mtu = mtu < 200 ? 200 : mtu > 65536 ? 65536 : mtu;
    } else if (Str_EqualNoCase(word, "PBR")) {
        char* name = Cfg_NextToken(cursor);
        if (*name == '\0') return Cfg_Error(ctx, 5884, name, kEndOfLine);
        // Only the name is kept for now. ResolveRoutingTables looks it up in the finish phase, so
        // the table may be defined after the tunnel.
        Str_CopyN(tunnel->header.routingTableName, sizeof tunnel->header.routingTableName, name, kCfgIfaceNameMax);
    } else {
        return Unknown(ctx, 5896, "CONN parameter", word);
    }
    return 1;
}

// The checks and defaults at the end of a CONN line.
int32_t FinishConn(CfgParseCtx* ctx, CfgTunnel* tunnel) {
    CfgTunnelBody& body = tunnel->body;
    // Required options can be checked only here, because a CONN line gives its options in nearly
    // free order.
    if (body.remoteNet == nullptr) return Cfg_Error(ctx, 5906, nullptr, "Remote net not specified!");
    if (body.localNet == nullptr) return Cfg_Error(ctx, 5908, nullptr, "Local net not specified!");
    if (body.gateway == nullptr) {
        body.gateway = Cfg_AnyAddressValue();
        body.gatewayDefaulted = 1;
    }
    if (body.ikeProposals == nullptr) return Cfg_Error(ctx, 5922, nullptr, "IKE proposal list not specified!");
    if (body.ipsecProposals == nullptr) return Cfg_Error(ctx, 5924, nullptr, "IPsec proposal list not specified!");
    if (body.auth == nullptr) return Cfg_Error(ctx, 6013, nullptr, "Authentication method not specified!");
    // With HA the two finest settings are removed, not refused. This must come before the default
    // below: SA_PER_PORT alone leaves the mask empty here, and the tunnel then falls back to
    // SA_PER_NET.
    if ((body.saGranularity & (CfgSa_PerProtocol | CfgSa_PerPort)) && Cfg_HaInUse()) {
        Cfg_Printf("CFG Warning: SA_PER_PROTO and SA_PER_PORT cannot be used in HA firewalls.\r\n");
        body.saGranularity &= ~uint32_t(CfgSa_PerProtocol | CfgSa_PerPort);
    }
    // Of the two the narrower one is kept.
    if ((body.saGranularity & CfgSa_PerNet) && (body.saGranularity & CfgSa_PerHost)) {
        Cfg_Printf("CFG Warning: Both SA_PER_NET and SA_PER_HOST configured -- setting to SA_PER_HOST\r\n");
        body.saGranularity &= ~uint32_t(CfgSa_PerNet);
    }
    if (body.saGranularity == 0) body.saGranularity = CfgSa_PerNet;
    // PFS has no default group and fails without one, whereas a missing IKE group becomes 2.
    if (body.pfs && body.pfsGroup == 0) return Cfg_Error(ctx, 6113, nullptr, "PFS specified but no PFS group!");
    if (body.ikeGroup == 0) body.ikeGroup = 2;
    // Draws a warning only; the tunnel is still accepted with its ID list. The auth pointer can be
    // used here because a missing AUTH has already returned above.
    if (!Cfg_HasModule("IKEV2") && body.auth->method == CfgAuth_Psk && body.aggressiveMode == 0 &&
        body.auth->idList != nullptr) {
        Cfg_WarnSection(ctx, 6126,
                        Str_FormatTemp("IPsec tunnel %s: PSK and ID-List matching is only useful for separating "
                                       "aggressive mode roaming tunnels.",
                                       tunnel->header.name));
    }
    return 1;
}

void ReleaseTunnel(CfgTunnel* tunnel) {
    cfgvalue::WipeText(tunnel->body.xauthPassword, sizeof tunnel->body.xauthPassword);
    // A record whose registration failed is still in the chunk, and its index may be that of
    // another interface. The interface is removed only when the table entry really is this header.
    if (Cfg_IfaceAt(tunnel->header.index) == &tunnel->header) Cfg_UnregisterIface(&tunnel->header);
}

// Phase 8: the routing table each tunnel names.
int32_t ResolveRoutingTables(CfgParseCtx* ctx) {
    for (CfgIfaceHeader* iface = Cfg_FirstIface(CfgIfaceKind_Tunnel); iface;
         iface = Cfg_NextIface(iface, CfgIfaceKind_Tunnel)) {
        // Tunnels without a PBR option keep their routing table field as it is.
        if (iface->routingTableName[0] == '\0') continue;
        // The name main, in any letter case, means the main table and is not searched for among
        // the named ones.
        iface->routingTable = Str_EqualNoCase(iface->routingTableName, "main") ? Cfg_MainRouteTable()
                                                                                : Cfg_FindRouteTable(iface->routingTableName);
        // The first unknown table ends the phase with an error. All lines are read by now, so the
        // message names the tunnel instead of a line.
        if (iface->routingTable == nullptr) {
            return Cfg_ErrorNoLine(ctx, 6485,
                                   Str_FormatTemp("Unknown routing table \"%s\" specified for IPsec connection \"%s\"",
                                                  iface->routingTableName, iface->name));
        }
    }
    return 1;
}

// One parameter of a CFGMODEPOOL line (the word is read already).
int32_t ReadPoolWord(CfgParseCtx* ctx, char* word, char** cursor, CfgConfigModePool* pool) {
    bool named = pool->ipPoolName[0] != '\0';
    // One row for each server word, with the target fields given as member pointers so that a
    // single loop can serve them all.
    struct Server {
        const char* word;
        int32_t conflictSite;  // 0: allowed with IPPOOL
        const char* conflict;
        int32_t site;          // 0: no value is read
        uint32_t CfgConfigModePool::*address;
        char (CfgConfigModePool::*text)[32];
    };
    static const Server kServers[] = {
        {"DNS1", 3353, "DNS1 cannot be specified using IPPOOL", 3355, &CfgConfigModePool::dnsServer,
         &CfgConfigModePool::dnsServerText},
        {"DNS2", 3366, "DNS2 cannot be specified using IPPOOL", 0, nullptr, nullptr},
        {"NBNS1", 3372, "NBNS1 cannot be specified using IPPOOL", 3374, &CfgConfigModePool::nbnsServer,
         &CfgConfigModePool::nbnsServerText},
        {"NBNS2", 3385, "NBNS2 cannot be specified using IPPOOL", 0, nullptr, nullptr},
        {"DHCP1", 0, nullptr, 3390, &CfgConfigModePool::dhcpServer, &CfgConfigModePool::dhcpServerText},
        {"DHCP2", 0, nullptr, 0, nullptr, nullptr},
    };
    for (const Server& s : kServers) {
        if (!Str_EqualNoCase(word, s.word)) continue;
        if (named && s.conflictSite) return Cfg_Error(ctx, s.conflictSite, word, s.conflict);
        // The test for 0 must stay first: such rows have null member pointers, which the call
        // behind it would otherwise use.
        return s.site == 0 || cfgvalue::ReadAddress(ctx, cursor, s.site, &(pool->*s.address), pool->*s.text);
    }
    if (Str_EqualNoCase(word, "IPPOOL")) {
        // Tested here and again under POOL, because either word may come first.
        if (pool->pool) return Cfg_Error(ctx, 3324, word, "IPPOOL and POOL cannot be specified together");
        char* name = Cfg_NextToken(cursor);
        if (*name == '\0') return Cfg_Error(ctx, 3325, name, kEndOfLine);
        Str_CopyN(pool->ipPoolName, sizeof pool->ipPoolName, name, 31);
    } else if (Str_EqualNoCase(word, "POOL")) {
        if (named) return Cfg_Error(ctx, 3333, word, "IPPOOL and POOL cannot be specified together");
        return cfgvalue::ReadSimpleNet(ctx, cursor, 3335, &pool->pool);
    } else if (Str_EqualNoCase(word, "NET_MASK")) {
        if (named) return Cfg_Error(ctx, 3344, word, "NET_MASK cannot be specified using IPPOOL");
        // Remembered before the address is read, so that a bad mask is reported at its own
        // position.
        char* at = cfgvalue::SkipBlanks(*cursor);
        if (!cfgvalue::ReadAddress(ctx, cursor, 3346, &pool->netmask, pool->netmaskText)) return 0;
        int contiguous = 0;
        Ip_MaskToPrefixLen(pool->netmask, &contiguous);
        if (!contiguous) return Cfg_Error(ctx, 3348, at, "Invalid netmask");
    } else if (Str_EqualNoCase(word, "SUBNETS")) {
        return cfgvalue::ReadSimpleNet(ctx, cursor, 3403, &pool->subnets);
    } else {
        // Unlike an unknown CONN option, an unknown word here is only a warning and reading goes
        // on.
        cfgvalue::WarnAt(ctx, word, 3409, Str_FormatTemp("Unknown CFGMODEPOOL parameter \"%.20s\"", Cfg_EchoWord(ctx, word)));
    }
    return 1;
}

}  // namespace

int32_t CfgIpsec_ParseConn(int32_t phase, char* rest, char* name, CfgParseCtx* ctx) {
    switch (phase) {
    case CfgPhase_Begin:
        // The interfaces known from an earlier parse no longer count, so the next question reads
        // the table from the start.
        s_own.Clear();
        if (!Cfg_InitTunnels()) return Cfg_ErrorNoLine(ctx, 0, kOutOfMemory);
        return 1;
    case CfgPhase_Finish:
        return ResolveRoutingTables(ctx);
    case CfgPhase_Free:
        Cfg_FreeTunnels();
        s_own.Clear();
        return 1;
    case CfgPhase_Line:
    case CfgPhase_RemLine:
        break;
    default:
        return 1;
    }
    // The tunnel is built on the stack and copied into the store only when the whole line is good,
    // so a line that fails while being read or checked leaves no record behind.
    CfgTunnel tunnel{};
    // Marks that no MTU option was given. The encapsulation below starts with the value of the
    // TUNNEL word.
    tunnel.body.mtu = kCfgMtuNotGiven;
    tunnel.body.encapsulation = 2;
    if (!Cfg_CheckNewName(name, nullptr, ctx)) return 0;
    Str_CopyN(tunnel.header.name, sizeof tunnel.header.name, name, kCfgIfaceNameMax);
    char* cursor = rest;
    int32_t ok = 1;
    for (char* word = Cfg_NextToken(&cursor); ok && *word; word = Cfg_NextToken(&cursor)) {
        ok = ReadOption(ctx, word, &cursor, &tunnel);
    }
    if (ok) ok = FinishConn(ctx, &tunnel);
    if (ok) {
        tunnel.header.line = ctx->line;
        tunnel.header.disabled = phase == CfgPhase_RemLine ? 1 : 0;
        // Puts the finished tunnel in the store and in the interface table; a null result means
        // one of the two steps failed.
        if (Cfg_AddTunnel(&tunnel.header, &tunnel.body, nullptr) == nullptr) {
            ok = Cfg_ErrorF(ctx, 6218, nullptr, "Could not register VPNConn %s\r\n", tunnel.header.name);
        }
    }
    // Runs on success and on failure, because the stack copy may hold a password either way. The
    // stored copy has its own and is wiped by ReleaseTunnel. The early return for a bad name comes
    // before any password is read.
    cfgvalue::WipeText(tunnel.body.xauthPassword, sizeof tunnel.body.xauthPassword);
    return ok;
}

int32_t CfgIpsec_ParseConfigModePool(int32_t phase, char* rest, char* word, CfgParseCtx* ctx) {
    switch (phase) {
    case CfgPhase_Begin:
        s_pool = {};
        return 1;
    // Only the counter is reset here, and the begin phase does not touch it. A new parse therefore
    // needs this phase to have run after the last one, or its first pool line is refused.
    case CfgPhase_Free:
        s_poolLines = 0;
        return 1;
    case CfgPhase_Line:
    case CfgPhase_RemLine:
        break;
    default:
        return 1;
    }
    if (s_poolLines > 0) return Cfg_Error(ctx, 3312, word, "To many CFGMODEPOOL declared, only one is allowed");
    // A line that failed before may have left some fields filled without being counted, so each
    // line starts from an empty pool.
    s_pool = {};
    char* cursor = rest;
    // The first parameter arrives as the function's word argument; the loop begins with it and
    // takes the following ones from the rest of the line.
    for (; *word; word = Cfg_NextToken(&cursor)) {
        if (!ReadPoolWord(ctx, word, &cursor, &s_pool)) return 0;
    }
    if (s_pool.pool == nullptr && s_pool.ipPoolName[0] == '\0') {
        return Cfg_Error(ctx, 3415, word, "Missing or unknown IPPOOL/POOL object");
    }
    // Counted only after all checks, so a refused line does not block a later one. A line in the
    // REM phase counts as well.
    ++s_poolLines;
    s_pool.disabled = phase == CfgPhase_RemLine ? 1 : 0;
    s_pool.line = ctx->line;
    return 1;
}

int32_t Cfg_InitTunnels() {
    // A set left from before is released first, so that its passwords are wiped and its headers
    // leave the interface table.
    if (s_tunnelsSetUp) Cfg_FreeTunnels();
    s_tunnelsSetUp = VChunk_Init(&s_tunnels, sizeof(CfgTunnel), 0) != 0;
    return s_tunnelsSetUp ? 1 : 0;
}

// Copies the caller's header and body into a new record. It also sets the kind in the caller's
// header, so that the copy carries it.
CfgTunnel* Cfg_AddTunnel(CfgIfaceHeader* header, const CfgTunnelBody* body, const void*) {
    header->kind = CfgIfaceKind_Tunnel;
    if (!s_tunnelsSetUp) return nullptr;
    auto* record = static_cast<CfgTunnel*>(VChunk_Alloc(&s_tunnels));
    if (record == nullptr) return nullptr;
    record->header = *header;
    record->body = *body;
    // The header inside the record is registered, not the caller's, which may be on the stack. The
    // interface table refers to it from then on, so the record must not move until ReleaseTunnel
    // has taken it out.
    if (!Cfg_RegisterIface(&record->header)) return nullptr;
    return record;
}

void Cfg_FreeTunnels() {
    if (!s_tunnelsSetUp) return;
    // Each record is released before the chunk is freed, because the interface table still points
    // into that memory.
    for (uint32_t i = 0; i < s_tunnels.count; ++i) ReleaseTunnel(VChunk_At<CfgTunnel>(s_tunnels, i));
    VChunk_Free(&s_tunnels);
    s_tunnelsSetUp = false;
}

uint32_t Cfg_TunnelCount() { return s_tunnelsSetUp ? s_tunnels.count : 0; }

// Returns null for an index past the end or when no store is set up, so a caller may ask without
// checking first.
const CfgTunnel* Cfg_TunnelAt(uint32_t index) {
    return s_tunnelsSetUp && index < s_tunnels.count ? VChunk_At<CfgTunnel>(s_tunnels, index) : nullptr;
}

// Never null, even when no pool line was read. Cfg_ConfigModePoolLines tells whether the content
// comes from an accepted line.
const CfgConfigModePool* Cfg_ConfigModePool() { return &s_pool; }

uint32_t Cfg_ConfigModePoolLines() { return s_poolLines; }
