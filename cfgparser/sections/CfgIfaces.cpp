// IFACES: "<name> [options] <attach method> <address> [slave {...}] [shared {...}] [NOCHB]
// <broadcast>", the built-in core interface, DHCP-client blocks, and the {High availability}
// row that clears the parse-wide HA flag.
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "cfgparser/CfgParser.h"
#include "cfgparser/CfgNameWords.h"
#include "cfgparser/CfgTokenizer.h"
#include "cfgparser/engine/CfgEngine.h"
#include "cfgparser/engine/CfgNameSpace.h"
#include "cfgparser/sections/CfgIfaceStore.h"
#include "cfgparser/sections/CfgNetObjects.h"
#include "cfgparser/sections/CfgRouteTables.h"
#include "cfgparser/sections/CfgSections.h"
#include "cfgparser/settings/CfgSettings.h"
#include "foundation/Arena.h"
#include "foundation/Ascii.h"
#include "foundation/Format.h"
#include "foundation/StrNumber.h"

namespace {

// Turns each interface line of the configuration into a stored core interface record. The section
// handler is driven by phases: Begin resets the stores, the section start registers the built-in
// loopback once, and each line is parsed into a local header and body that are checked and then
// handed to Cfg_AddIface. What a line can only name, such as a routing table or a server's
// interface, stays unresolved until Finish, when the lines have been read. The pending comment and
// the HA flag are file-level state that carries over from one call to the next, so results depend
// on the order in which phases and lines arrive.
constexpr const char* kEndOfLine = "Unexpected end of line";
constexpr const char* kAddress = "Expected IP address";
constexpr const char* kBraced = "Expected braced section";
constexpr const char* kOutOfMemory = "Out of memory allocating configuration data";
constexpr const char* kBoolean = "Expected boolean expression";
constexpr size_t kCommentMax = 199;
constexpr uint32_t kDhcpClientsPerBlock = 16;

// Points into the interface store and owns nothing. It is null until the built-in interface is
// registered and again once the stores are released.
CfgCoreIface* s_core = nullptr;
// Set before the registration is tried, so a second section start neither repeats nor retries it.
bool s_coreRegistered = false;
// Holds the last comment line until an interface definition takes it. Longer text is cut to 199
// characters, which leaves room for the terminator.
char s_pendingComment[kCommentMax + 1];
// Raised by a slave or shared block on any interface line and kept for the lines after it. Only
// the Begin phase of CfgSect_HighAvailability lowers it, not the Begin of the interface section.
int32_t s_haInUse = 0;
// Created by the first Cfg_AttachDhcpClient call, so a configuration without DHCP clients
// allocates nothing here.
Arena* s_dhcpClients = nullptr;

// Reads one word as an address and also keeps it as written. The text buffer must hold 32 bytes.
// Each failure reports its error and then yields false through the comma operator, whatever
// Cfg_Error returns.
bool ReadAddress(char** cursor, int32_t site, uint32_t* address, char* text, CfgParseCtx* ctx) {
    char* word = Cfg_NextToken(cursor);
    if (*word == '\0') return Cfg_Error(ctx, site, word, kEndOfLine), false;
    const char* end = nullptr;
    // A word that starts with an address but has characters left over is refused too, which is
    // what the end check is for.
    if (!Ip_ParseAddress(address, word, &end, Cfg_ResolveAddrName) || *end != '\0') {
        return Cfg_Error(ctx, site, word, kAddress), false;
    }
    Str_CopyN(text, 32, word, 31);
    return true;
}

// Writes the value only on success, so a caller's default survives a missing or malformed word.
bool ReadBool(char** cursor, int32_t site, uint32_t* value, CfgParseCtx* ctx) {
    char* word = Cfg_NextToken(cursor);
    int32_t on = 0;
    if (*word == '\0') return Cfg_Error(ctx, site, word, kEndOfLine), false;
    if (!Cfg_ParseBool(word, &on)) return Cfg_Error(ctx, site, word, kBoolean), false;
    *value = uint32_t(on);
    return true;
}

bool ReadName(char** cursor, int32_t site, char* into, CfgParseCtx* ctx) {
    char* word = Cfg_NextToken(cursor);
    if (*word == '\0') return Cfg_Error(ctx, site, word, kEndOfLine), false;
    // No error is added here: a refused name just ends the read, and the target keeps its old
    // content.
    if (!Cfg_CheckName(word, ctx)) return false;
    Str_CopyN(into, 32, word, 31);
    return true;
}

// The word is a prefix of the keyword (any case) of at least `least` characters.
bool Abbreviates(const char* word, const char* keyword, size_t least) {
    size_t n = std::strlen(word);
    // For PREFLEASETIME with a least length of 9, "preflease" matches, "prefleas" is too short,
    // and anything longer than the 13-letter keyword fails the upper bound.
    return n >= least && n <= std::strlen(keyword) && Str_CompareNoCaseN(word, keyword, n) == 0;
}

bool ReadFilter(char** cursor, int32_t site, CfgNetValue** into, CfgParseCtx* ctx) {
    while (Ascii_IsBlank(**cursor)) ++*cursor;
    // Taken after the blanks are skipped and before the parser moves the cursor, so the error
    // below points at the start of the expression.
    char* at = *cursor;
    CfgNetValue* value = Cfg_ParseNetExpr(nullptr, cursor, ctx);
    if (value == nullptr) return false;
    if (!Cfg_IsSimpleNetValue(value)) return Cfg_Error(ctx, site, at, "Expected 'simple' network object"), false;
    *into = value;
    return true;
}

}  // namespace

CfgCoreIface* Cfg_CoreIface() { return s_core; }

int32_t Cfg_HaInUse() { return s_haInUse; }

// Both conflict checks start switched on, so a block that never mentions them keeps them. All
// other settings start at zero or empty.
void Cfg_InitDhcpClient(CfgDhcpClient* client) {
    std::memset(client, 0, sizeof *client);
    client->disallowIpConflicts = 1;
    client->disallowNetConflicts = 1;
}

// Stores a copy, so the caller may pass a local. The interface only borrows the copy, which lives
// until Cfg_FreeDhcpClients. Returns 0 when memory runs out and leaves the interface's pointer as
// it was.
int32_t Cfg_AttachDhcpClient(CfgIfaceHeader* iface, const CfgDhcpClient* client) {
    if (s_dhcpClients == nullptr) s_dhcpClients = Arena_Create(sizeof(CfgDhcpClient), kDhcpClientsPerBlock);
    void* copy = s_dhcpClients ? Arena_Alloc(s_dhcpClients) : nullptr;
    if (copy == nullptr) return 0;
    std::memcpy(copy, client, sizeof *client);
    iface->dhcpClient = copy;
    return 1;
}

// Releases every attached copy at once, so no interface's dhcpClient may be followed afterwards.
// Clearing the pointer lets the next attach start a new arena.
void Cfg_FreeDhcpClients() {
    if (s_dhcpClients) Arena_Destroy(s_dhcpClients);
    s_dhcpClients = nullptr;
}

// The cursor comes in by value and is moved past the closing brace by Cfg_NextBraced; that new
// position is the result, or null on an error. The words inside are read through a separate
// cursor, so settings may come in any order.
char* Cfg_ParseDhcpClientBlock(CfgDhcpClient* client, const char* ifaceName, char* cursor,
                               CfgParseCtx* ctx) {
    char* at = cursor;
    char* block = Cfg_NextBraced(&cursor);
    if (block == nullptr) return Cfg_Error(ctx, 253, at, kBraced), nullptr;
    for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
        bool ok = true;
        if (Str_EqualNoCase(word, "ENABLED")) {
            ok = ReadBool(&block, 259, &client->enabled, ctx);
        } else if (Str_EqualNoCase(word, "AUTONAMES")) {
            ok = ReadBool(&block, 263, &client->autoNames, ctx);
            // The names are filled in at the moment the word is read: for interface "wan" they
            // become ip_wan, br_wan and wannet. A later IPNAME, BRNAME or NETNAME replaces its
            // name, while an earlier one is overwritten here. A false value clears nothing.
            if (ok && client->autoNames) {
                Str_Format(client->ipName, sizeof client->ipName, "ip_%s", ifaceName);
                Str_Format(client->brName, sizeof client->brName, "br_%s", ifaceName);
                Str_Format(client->netName, sizeof client->netName, "%snet", ifaceName);
            }
        } else if (Str_EqualNoCase(word, "AUTOGWNAME")) {
            ok = ReadBool(&block, 274, &client->autoGwName, ctx);
            if (ok && client->autoGwName) Str_CopyN(client->gwName, sizeof client->gwName, "gw-world", 31);
        } else if (Str_EqualNoCase(word, "IPNAME")) {
            ok = ReadName(&block, 280, client->ipName, ctx);
        } else if (Str_EqualNoCase(word, "BRNAME")) {
            ok = ReadName(&block, 283, client->brName, ctx);
        } else if (Str_EqualNoCase(word, "NETNAME")) {
            ok = ReadName(&block, 286, client->netName, ctx);
        } else if (Str_EqualNoCase(word, "GWNAME")) {
            ok = ReadName(&block, 289, client->gwName, ctx);
        } else if (Str_EqualNoCase(word, "HOSTNAME")) {
            char* text = Cfg_NextQuoted(&block);
            if (text == nullptr) return Cfg_Error(ctx, 291, block, "Expected quoted string value"), nullptr;
            Str_CopyN(client->hostName, sizeof client->hostName, text, sizeof client->hostName - 1);
        } else if (Str_EqualNoCase(word, "DNSNAME1")) {
            ok = ReadName(&block, 294, client->dnsName1, ctx);
        } else if (Str_EqualNoCase(word, "DNSNAME2")) {
            ok = ReadName(&block, 297, client->dnsName2, ctx);
        } else if (Str_EqualNoCase(word, "PREFIP")) {
            ok = ReadAddress(&block, 301, &client->prefIp, client->prefIpText, ctx);
        } else if (Str_EqualNoCase(word, "ALLOW_STAT_ROUTES") || Str_EqualNoCase(word, "ALLOW_STATIC_ROUTES")) {
            ok = ReadBool(&block, 304, &client->allowStaticRoutes, ctx);
        } else if (Abbreviates(word, "PREFLEASETIME", 9)) {
            char* value = Cfg_NextToken(&block);
            uint32_t minutes = 0;
            if (*value == '\0') return Cfg_Error(ctx, 308, value, kEndOfLine), nullptr;
            if (Str_ParseULong(&minutes, value, -1, nullptr, 10) == 0) {
                return Cfg_Error(ctx, 308, value, "Expected numerical value"), nullptr;
            }
            // Minutes as seconds, saturating rather than wrapping.
            uint32_t seconds = minutes > 0xFFFFFFFFu / 60 ? 0xFFFFFFFFu : minutes * 60;
            auto minimum = uint32_t(Cfg_SettingValue(CfgSetting_DHCP_MinimumLeaseTime));
            // Both figures are in seconds here. With a minimum of 300, a value of 2 minutes
            // becomes 120 and is raised to 300.
            if (seconds < minimum) {
                // Moved only when no error is recorded, so a mere warning does not displace the
                // position of an earlier error.
                if (!ctx->errorSet) ctx->errorPos = value;
                Cfg_Warn(ctx, 312,
                         Str_FormatTemp("Preferred lease time (%is) is lower then the minimum allowed "
                                        "lease time (%is)",
                                        int32_t(seconds), int32_t(minimum)));
                // Raised only after the warning, whose text needs the figure that was asked for.
                seconds = minimum;
            }
            client->prefLeaseTime = seconds;
        } else if (Abbreviates(word, "ALLOW_IP_COLLISIONS", 13)) {
            uint32_t allow = 0;
            ok = ReadBool(&block, 321, &allow, ctx);
            // The word says allow but the field stores the opposite, so a true value gives 0. If
            // the read failed, the value set here does not matter, because the shared check below
            // ends the parse.
            client->disallowIpConflicts = allow ? 0 : 1;
        } else if (Abbreviates(word, "ALLOW_NET_COLLISIONS", 14)) {
            uint32_t allow = 0;
            ok = ReadBool(&block, 327, &allow, ctx);
            client->disallowNetConflicts = allow ? 0 : 1;
        } else if (Abbreviates(word, "DISALLOW_IP_CONFLICTS", 17)) {
            ok = ReadBool(&block, 333, &client->disallowIpConflicts, ctx);
        } else if (Abbreviates(word, "DISALLOW_NET_CONFLICTS", 18)) {
            ok = ReadBool(&block, 336, &client->disallowNetConflicts, ctx);
        } else if (Str_EqualNoCase(word, "LEASEFILTER")) {
            ok = ReadFilter(&block, 338, &client->leaseFilter, ctx);
        } else if (Str_EqualNoCase(word, "SERVERFILTER")) {
            ok = ReadFilter(&block, 340, &client->serverFilter, ctx);
        } else {
            // An unknown word is only warned about. Its value, if it has one, is then read as the
            // next parameter word.
            Cfg_Warn(ctx, 342, Str_FormatTemp("Unknown DHCPCLIENT parameter \"%.20s\"", Cfg_EchoWord(ctx, word)));
        }
        if (!ok) return nullptr;
    }
    // Done after the whole block is read, so ENABLED may stand before or after the names. A client
    // that is not enabled defines no objects. The addresses start as 0, since nothing has been
    // leased yet.
    if (client->enabled) {
        for (const char* name : {client->ipName, client->brName, client->gwName, client->dnsName1,
                                 client->dnsName2}) {
            if (*name) Cfg_DefineAddressObject(name, 0);
        }
        if (client->netName[0]) Cfg_DefineNetObject(client->netName, 0, 0);
    }
    return cursor;
}

// Builds the loopback interface without parsing a line, so it skips the name check and the address
// warnings that a configured interface goes through.
int32_t Cfg_RegisterCoreIface(CfgParseCtx* ctx) {
    CfgIfaceHeader header{};
    CfgIfaceBody body{};
    Str_CopyN(header.name, sizeof header.name, kCfgCoreIfaceName, kCfgIfaceNameMax);
    body.kind = CfgAttach_Null;
    // These constants are network-order addresses as a little-endian machine holds them:
    // 0x0100007F lies in memory as the bytes 7F 00 00 01.
    header.address = 0x0100007Fu;     // 127.0.0.1
    header.broadcast = 0xFFFFFF7Fu;   // 127.255.255.255
    header.sharedAddress = 0x0100007Fu;
    header.logOptions = Cfg_DefaultLogOptions();
    s_core = Cfg_AddIface(&header, &body);
    if (s_core == nullptr) return Cfg_ErrorF(ctx, 155, nullptr, "Could not register interface \"%s\"\r\n", kCfgCoreIfaceName);
    return 1;
}

namespace {

// After the address: slave and shared blocks, NOCHB, then the broadcast address.
bool ReadAfterAddress(CfgIfaceHeader* header, char** cursor, CfgParseCtx* ctx) {
    char* word = Cfg_NextToken(cursor);
    if (*word == '\0') return Cfg_Error(ctx, 4340, word, kEndOfLine), false;
    for (;;) {
        if (Str_EqualNoCase(word, "slave")) {
            // Saved before Cfg_NextBraced moves the cursor, so the error points to where the block
            // was expected.
            char* at = *cursor;
            char* block = Cfg_NextBraced(cursor);
            if (block == nullptr) return Cfg_Error(ctx, 4360, at, kBraced), false;
            s_haInUse = 1;
            // The slave has an attach method and address of its own. Until it is handed over
            // below, this local body may own text, so both failure paths release it.
            CfgIfaceBody slave{};
            block = Cfg_ParseAttachMethod(header, &slave, block, ctx);
            if (block == nullptr ||
                !ReadAddress(&block, 4367, &header->slaveAddress, header->slaveAddressText, ctx)) {
                Cfg_ReleaseIfaceBody(&slave);
                return false;
            }
            // From here on the slave body is no longer released by this function. Begin and
            // Cfg_ReleaseIfaces clear whatever is still held this way.
            Cfg_SetIfaceExtra(&slave);
        } else if (Str_EqualNoCase(word, "shared")) {
            char* at = *cursor;
            char* block = Cfg_NextBraced(cursor);
            if (block == nullptr) return Cfg_Error(ctx, 4416, at, kBraced), false;
            s_haInUse = 1;
            // Empty braces pass: they turn HA on but leave the shared address at 0, which
            // CheckAddresses then fills in or warns about, depending on the attach method.
            for (char* item = Cfg_NextToken(&block); *item; item = Cfg_NextToken(&block)) {
                if (!Str_EqualNoCase(item, "ip")) {
                    return Cfg_Error(ctx, 4427, item, "Unknown argument in iface 'shared' subsection"), false;
                }
                if (!ReadAddress(&block, 4425, &header->sharedAddress, header->sharedAddressText, ctx)) return false;
            }
        } else if (Str_EqualNoCase(word, "NOCHB")) {
            header->flags |= 1;
        } else {
            const char* end = nullptr;
            // Parsed directly and not through ReadAddress, because the word has already been taken
            // from the line.
            if (!Ip_ParseAddress(&header->broadcast, word, &end, Cfg_ResolveAddrName) || *end != '\0') {
                return Cfg_Error(ctx, 4445, word, kAddress), false;
            }
            Str_CopyN(header->broadcastText, sizeof header->broadcastText, word, 31);
            return true;
        }
        word = Cfg_NextToken(cursor);
        if (*word == '\0') return Cfg_Error(ctx, 4476, word, kEndOfLine), false;
    }
}

// Only warns and never rejects the line, but it may also fill in missing HA addresses. It must
// therefore run after all addresses are read and before the header is passed to Cfg_AddIface.
void CheckAddresses(CfgIfaceHeader* header, const CfgIfaceBody* body, CfgParseCtx* ctx) {
    if (header->broadcast == header->address && header->address != 0) {
        Cfg_Warn(ctx, 4453, "Broadcast IP cannot be equal to the interface IP");
    }
    if (!s_haInUse) return;
    if (header->broadcast != 0 && header->broadcast == header->sharedAddress) {
        Cfg_Warn(ctx, 4463, "Broadcast IP cannot be equal to the shared IP");
    }
    if (header->broadcast != 0 && header->broadcast == header->slaveAddress) {
        Cfg_Warn(ctx, 4468, "Broadcast IP cannot be equal to the interface IP");
    }
    bool ownAddress = body->kind == CfgAttach_Loopback || body->kind == CfgAttach_Gre ||
                      body->kind == CfgAttach_Pptp || body->kind == CfgAttach_L2tp;
    if (ownAddress) {
        if (header->sharedAddress == 0) {
            header->sharedAddress = header->address;
            Str_CopyN(header->sharedAddressText, 32, header->addressText, 31);
        }
        if (header->slaveAddress == 0) {
            header->slaveAddress = header->address;
            Str_CopyN(header->slaveAddressText, 32, header->addressText, 31);
        }
    } else if (header->sharedAddress == 0) {
        Cfg_Warn(ctx, 4516, "Shared HA IP address not set");
    } else if (header->sharedAddress == header->address) {
        Cfg_Warn(ctx, 4525, "Shared IP address cannot be equal to iface IP address");
    }
}

// Network objects for the addresses a PPP client learns when it connects (0.0.0.0 until then).
void DefinePlaceholders(const CfgIfaceBody* body) {
    // A PPTP or L2TP server learns no addresses from a peer, so only the client side counts. PPPoE
    // is handled apart from it.
    bool client = (body->kind == CfgAttach_Pptp || body->kind == CfgAttach_L2tp) && !body->server;
    if (body->kind != CfgAttach_Pppoe && !client) return;
    for (const char* name : {body->ipName, body->dnsName1, body->dnsName2}) {
        if (*name) Cfg_DefineAddressObject(name, 0);
    }
    // PPPoE gets only the address and DNS names; the NBNS names below are for PPTP and L2TP
    // clients.
    if (!client) return;
    for (const char* name : {body->nbnsName1, body->nbnsName2}) {
        if (*name) Cfg_DefineAddressObject(name, 0);
    }
}

int32_t ReadIfaceLineInto(CfgIfaceHeader& header, CfgIfaceBody& body, int32_t phase, char* rest, char* token,
                          CfgParseCtx* ctx);

// The line's body keeps a server's PROXYARP text and a client's password until the record
// takes a copy; the local copy is released either way.
int32_t ReadIfaceLine(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    CfgIfaceHeader header{};
    CfgIfaceBody body{};
    int32_t ok = ReadIfaceLineInto(header, body, phase, rest, token, ctx);
    Cfg_ReleaseIfaceBody(&body);
    return ok;
}

// Reads the line from left to right: options, attach method, address, HA blocks and broadcast.
// Everything is gathered in the caller's header and body, so an error before Cfg_AddIface leaves
// no interface registered for the line.
int32_t ReadIfaceLineInto(CfgIfaceHeader& header, CfgIfaceBody& body, int32_t phase, char* rest, char* token,
                          CfgParseCtx* ctx) {
    CfgDhcpClient client;
    Cfg_InitDhcpClient(&client);
    header.logOptions = Cfg_DefaultLogOptions();
    if (!Cfg_CheckNewName(token, nullptr, ctx)) return 0;
    Str_CopyN(header.name, sizeof header.name, token, kCfgIfaceNameMax);

    char* cursor = rest;
    bool dhcp = false;
    bool logging = false;
    // Options may come in any order and end at the first word that is not one. Only DHCPCLIENT is
    // refused when repeated; for the others a later valid value replaces the earlier one.
    for (;;) {
        char* word = Cfg_NextToken(&cursor);
        if (*word == '\0') return Cfg_Error(ctx, 3968, word, kEndOfLine);
        if (Str_EqualNoCase(word, "DHCPCLIENT")) {
            if (dhcp) return Cfg_Error(ctx, 3979, word, "Double DHCPCLIENT blocks?");
            dhcp = true;
            cursor = Cfg_ParseDhcpClientBlock(&client, header.name, cursor, ctx);
            if (cursor == nullptr) return 0;
        } else if (Str_EqualNoCase(word, "MTU")) {
            char* value = Cfg_NextToken(&cursor);
            uint32_t mtu = 0;
            if (*value == '\0') return Cfg_Error(ctx, 3988, value, kEndOfLine);
            if (Str_ParseULong(&mtu, value, -1, nullptr, 10) == 0) {
                return Cfg_Error(ctx, 3988, value, "Expected numerical value");
            }
            // An MTU outside 128 to 65535 is a warning, not an error. For example, 100 is reported
            // and not stored, so the field keeps 0, meaning the default, unless an earlier MTU
            // word set it.
            if (mtu >= 128 && mtu <= 65535) {
                header.mtu = mtu;
            } else {
                if (!ctx->errorSet) ctx->errorPos = value;
                Cfg_Warn(ctx, 3990, "Nonsensical MTU. Using default.");
            }
        } else if (Str_EqualNoCase(word, "LOG")) {
            // Filled in the local header for now. The logOptions pointer is not aimed at it until
            // the stored record exists.
            header.inlineLog = {5, Cfg_AllLogReceivers()};
            logging = true;
        } else if (Str_EqualNoCase(word, "XLOG")) {
            cursor = Cfg_ParseLogOptions(cursor, &header.inlineLog, ctx);
            if (cursor == nullptr) return 0;
            logging = true;
        } else if (Str_EqualNoCase(word, "PBR")) {
            char* table = Cfg_NextToken(&cursor);
            if (*table == '\0') return Cfg_Error(ctx, 4075, table, kEndOfLine);
            Str_CopyN(header.routingTableName, sizeof header.routingTableName, table, kCfgIfaceNameMax);
        } else {
            // The word belongs to the attach method, so it is returned for Cfg_ParseAttachMethod
            // to read.
            Cfg_PutBackToken(word, &cursor);
            break;
        }
    }
    cursor = Cfg_ParseAttachMethod(&header, &body, cursor, ctx);
    if (cursor == nullptr) return 0;
    // Runs before the address is read, so the address word can already refer to one of these
    // names.
    DefinePlaceholders(&body);
    if (!ReadAddress(&cursor, 4333, &header.address, header.addressText, ctx)) return 0;
    if (!ReadAfterAddress(&header, &cursor, ctx)) return 0;
    CheckAddresses(&header, &body, ctx);

    header.line = ctx->line;
    // A commented-out line is parsed and registered like any other and differs only in this mark.
    header.disabled = phase == CfgPhase_RemLine ? 1 : 0;
    // The text is consumed here so that the next interface does not inherit it. If the allocation
    // fails, the interface is kept without its comment.
    if (s_pendingComment[0]) {
        header.comment = static_cast<char*>(std::malloc(std::strlen(s_pendingComment) + 1));
        if (header.comment) std::strcpy(header.comment, s_pendingComment);
        s_pendingComment[0] = '\0';
    }
    CfgCoreIface* record = Cfg_AddIface(&header, &body);
    if (record == nullptr) {
        // No record took the comment, so it is still this function's to free.
        std::free(header.comment);
        Cfg_DropUnregisteredBodies();
        return Cfg_ErrorF(ctx, 4553, nullptr, "Could not register interface \"%s\"\r\n", header.name);
    }
    // ReadIfaceLine releases the local body right after this function returns, which would
    // otherwise free text the record still uses.
    body.proxyArpText = nullptr;  // the record owns it now
    if (logging) {
        // Must aim at the copy inside the record. A pointer to the local header's inlineLog would
        // dangle as soon as the line is done.
        record->header.logOptions = &record->header.inlineLog;
        record->header.logging = 1;
    }
    if (s_haInUse && dhcp && client.enabled) {
        Cfg_Warn(ctx, 4573, "DHCP does not work on HA clusters - only the unique interfaces addresses "
                            "will be assigned.");
    }
    if (s_haInUse && body.kind == CfgAttach_Pppoe) {
        Cfg_Warn(ctx, 4581, "PPPoE does not work on HA clusters - no tunnel will be established for the "
                            "shared IP address.");
    }
    // Waits until registration because the client hangs on the stored record. A client that is not
    // enabled is attached as well.
    if (dhcp && !Cfg_AttachDhcpClient(&record->header, &client)) {
        return Cfg_ErrorNoLine(ctx, 4595, kOutOfMemory);
    }
    return 1;
}

// Resolves what the lines could only name. The first failure stops it and returns 0, while a
// missing "sync" interface in an HA setup is just a warning.
int32_t Finish(CfgParseCtx* ctx) {
    if (s_haInUse) {
        bool sync = false;
        for (CfgIfaceHeader* i = Cfg_FirstIface(CfgIfaceKind_Core); i && !sync; i = Cfg_NextIface(i, CfgIfaceKind_Core)) {
            sync = Str_EqualNoCase(i->name, "sync");
        }
        if (!sync) {
            Cfg_WarnSection(ctx, 2439, "There must be a state synchronization interface named \"sync\" in a HA setups.");
        }
    }
    // Cfg_ReleaseIfaces makes this call again later, so it has to tolerate being repeated.
    Cfg_FreeListenAddrStores();
    for (uint32_t n = 0; n < Cfg_CoreIfaceCount(); ++n) {
        CfgCoreIface* record = Cfg_CoreIfaceAt(n);
        // The store can hold records that are no longer registered. One counts only while its
        // table slot still points back at it.
        if (Cfg_IfaceAt(record->header.index) != &record->header) continue;
        if (!Cfg_ResolveServerIfaces(&record->body, ctx) ||
            (record->slaveBody && !Cfg_ResolveServerIfaces(record->slaveBody, ctx))) {
            if (!ctx->errorSet) ctx->display = nullptr;
            return 0;
        }
    }
    for (CfgIfaceHeader* i = Cfg_FirstIface(CfgIfaceKind_Core); i; i = Cfg_NextIface(i, CfgIfaceKind_Core)) {
        if (i->routingTableName[0] == '\0') continue;
        // "main" is matched first and in any case, so it always means the main table and is never
        // looked up by name.
        i->routingTable = Str_EqualNoCase(i->routingTableName, "main") ? Cfg_MainRouteTable()
                                                                       : Cfg_FindRouteTable(i->routingTableName);
        if (i->routingTable == nullptr) {
            if (!ctx->errorSet) ctx->display = nullptr;
            return Cfg_ErrorF(ctx, 2521, nullptr, "Unknown routing table \"%s\" specified for iface \"%s\"",
                              i->routingTableName, i->name);
        }
    }
    return 1;
}

}  // namespace

int32_t CfgSect_Ifaces(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    switch (phase) {
    case CfgPhase_Begin:
        s_core = nullptr;
        s_coreRegistered = false;
        s_pendingComment[0] = '\0';
        Cfg_IfaceTableInit();
        Cfg_ClearIfaceExtra();
        // Only 1 means ready. Any other result is a failure, and whether it is 0 or not just
        // selects the error site.
        if (int32_t ready = Cfg_InitListenAddrStores(); ready != 1) {
            return Cfg_ErrorNoLine(ctx, ready == 0 ? 2325 : 2336,
                                   "Failed to allocate memory for parsing interface configuration!\r\n");
        }
        return 1;
    case CfgPhase_SectionStart:
        if (!s_coreRegistered) {
            s_coreRegistered = true;
            if (!Cfg_RegisterCoreIface(ctx)) return 0;
        }
        // Drops a comment left over from before the section, so it does not end up on the first
        // interface.
        s_pendingComment[0] = '\0';
        return 1;
    case CfgPhase_Line:
    case CfgPhase_RemLine:
        return ReadIfaceLine(phase, rest, token, ctx);
    case CfgPhase_Comment:
        // A null comment counts as empty. Each comment line replaces the one before, so an
        // interface gets only the nearest.
        Str_CopyN(s_pendingComment, sizeof s_pendingComment, rest ? rest : "", kCommentMax);
        return 1;
    case CfgPhase_Finish:
        return Finish(ctx);
    case CfgPhase_Abort:
        // Abort gives back the texts and the listen address stores; the records themselves go in
        // the Free phase.
        Cfg_ReleaseIfaceTexts();
        Cfg_FreeListenAddrStores();
        return 1;
    case CfgPhase_Free:
        Cfg_ReleaseIfaces();
        return 1;
    default:
        return 1;
    }
}

int32_t CfgSect_HighAvailability(int32_t phase, char*, char*, CfgParseCtx*) {
    if (phase == CfgPhase_Begin) s_haInUse = 0;
    return 1;
}

// Releases the interface stores in one go. Pointers to interfaces, their DHCP clients or the
// built-in interface are invalid afterwards, and a new Begin is needed before lines are read
// again.
void Cfg_ReleaseIfaces() {
    Cfg_ClearIfaceExtra();
    Cfg_FreeListenAddrStores();
    Cfg_FreeDhcpClients();
    Cfg_FreeVlans();
    Cfg_FreeIfaces();
    // IPsec tunnels stay in their own store (they own no comment): only their slots go.
    Cfg_IfaceTableFree();
    // The record it pointed to is gone, so Cfg_CoreIface must return null from here on.
    s_core = nullptr;
    Cfg_StoresReleased();
}
