// IPSEC lines about peers and how they prove who they are: ID, IDLIST, AUTH, REMOTE_ID and
// LDAP. Pre-shared keys and LDAP passwords are kept for the converter and never shown: the
// engine masks every quoted text and the words behind the row's secret keywords.
#include <cstdlib>
#include <cstring>

#include "cfgparser/CfgParser.h"
#include "cfgparser/CfgTokenizer.h"
#include "cfgparser/engine/CfgNameSpace.h"
#include "cfgparser/sections/CfgIpsec.h"
#include "cfgparser/sections/CfgIpsecParsers.h"
#include "foundation/Ascii.h"
#include "foundation/Format.h"
#include "foundation/IpAddress.h"
#include "foundation/SecretWipe.h"

using namespace cfgipsec;

namespace {

constexpr const char* kExpectedQuoted = "Expected quoted string value";
constexpr const char* kBraced = "Expected braced section";

// Other records hold plain pointers to the IDs kept here, so an ID record must stay at its address
// for as long as lists, AUTHs and remote ID keys refer to it.
NamedStore<CfgIpsecId> s_ids;
NamedStore<CfgIdList> s_idLists;
NamedStore<CfgAuth> s_auths;
Store<CfgRemoteIdKey> s_remoteIds;
Store<CfgLdapServer> s_ldaps;

// Takes a null-terminated key from the heap, or null. The length is measured and the text
// overwritten before the memory goes back, because freed memory can be handed out again with its
// content.
void WipeKey(char* key) {
    if (key == nullptr) return;
    Secret_Wipe(key, std::strlen(key));
    std::free(key);
}

// Only the pointer array is freed. The IDs it points at belong to s_ids and may be used by other
// lists and AUTHs.
void ReleaseIdList(CfgIdList* list) {
    std::free(list->members);
    list->members = nullptr;
}

// Frees what the AUTH owns: its key copy and the array of root pointers. The certificates, the IDs
// and the ID list are borrowed from their own stores and are left alone.
void ReleaseAuth(CfgAuth* auth) {
    WipeKey(auth->key);
    auth->key = nullptr;
    std::free(auth->roots);
    auth->roots = nullptr;
}

void ReleaseRemoteId(CfgRemoteIdKey* entry) {
    WipeKey(entry->key);
    entry->key = nullptr;
}

void ReleaseLdap(CfgLdapServer* server) {
    // The password sits inside the record, so there is nothing to free. The whole buffer is
    // overwritten, not just the part up to the terminator.
    Secret_Wipe(server->password, sizeof server->password);
}

// The S-numbers of one place that reads a key.
struct KeySites {
    int32_t absent;
    int32_t tooShort;
    // This number and the next two are used for HEX keys alone, which is why the ASCII tables hold
    // 0 for them.
    int32_t prefix;
    int32_t nonHex;
    int32_t odd;
    int32_t memory;
    const char* memoryMessage;
};

// The quoted key behind HEX or ASCII, by the key rules; a second key replaces the first.
int32_t ReadKey(CfgParseCtx* ctx, char** block, bool hex, const KeySites& sites, char** key, int32_t* format) {
    char* text = Cfg_NextQuoted(block);
    if (text == nullptr) return Cfg_Error(ctx, sites.absent, nullptr, kExpectedQuoted);
    // The length is tested before the prefix, so looking at the first two characters below stays
    // inside the text. For HEX the "0x" counts: "0x12" has four characters and passes, "0x1" is
    // too short.
    if (std::strlen(text) < 4) return Cfg_Error(ctx, sites.tooShort, text, "PSK invalid; too short");
    char* kept = text;
    if (hex) {
        if (text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
            return Cfg_Error(ctx, sites.prefix, text, "PSK invalid; prefix \"0x\" missing");
        }
        // The prefix is dropped from the kept key. The format stored beside the key tells a reader
        // that these are hex digits.
        kept = text + 2;
        // Blanks between digits are allowed and not counted. With "0x12 34" the loop sees "12 34"
        // and counts four digits.
        size_t digits = 0;
        for (const char* p = kept; *p; ++p) {
            if (Ascii_IsXDigit(*p)) {
                ++digits;
            } else if (!Ascii_IsBlank(*p)) {
                return Cfg_Error(ctx, sites.nonHex, kept, "Pre-shared key contains non-hexadecimal characters!");
            }
        }
        // Two digits make one byte, so "0x123" with its three digits is refused although it is
        // long enough.
        if (digits % 2) return Cfg_Error(ctx, sites.odd, kept, "Pre-shared key has an uneven number of characters!");
    }
    // The text comes out of the line buffer, so the record needs a copy of its own. Blanks between
    // hex digits are still in it; whoever turns the key into bytes has to skip them.
    char* copy = Str_Dup(kept);
    if (copy == nullptr) return Cfg_ErrorNoLine(ctx, sites.memory, sites.memoryMessage);
    // The old key goes only after the copy has succeeded. If memory runs out, the earlier key and
    // its format stay together unchanged. The caller's pointer must be null or own a heap key.
    WipeKey(*key);
    *key = copy;
    *format = hex ? CfgKey_Hex : CfgKey_Ascii;
    return 1;
}

// An ID named behind a keyword.
int32_t ReadId(CfgParseCtx* ctx, char** block, int32_t missingSite, int32_t unknownSite, CfgIpsecId** target) {
    char* word = Cfg_NextToken(block);
    // An empty token means the block ended right behind the keyword.
    if (*word == '\0') return Cfg_Error(ctx, missingSite, word, kEndOfLine);
    *target = Cfg_FindIpsecId(word);
    // The name is looked up at once, so the ID must already be in the store when it is used. On
    // failure the target is left null and the error is recorded here; callers just return 0.
    if (*target == nullptr) return Cfg_ErrorF(ctx, unknownSite, word, "Unknown ID '%s'", Cfg_EchoWord(ctx, word));
    return 1;
}

// The block behind a word (the engine keeps every quoted text of a line out of reports).
char* ReadSecretBlock(CfgParseCtx* ctx, char** cursor, int32_t site) {
    // The start of the block is remembered before the cursor moves, so that a missing brace can be
    // reported at the place where it was expected.
    char* at = *cursor;
    while (Ascii_IsBlank(*at)) ++at;
    char* block = Cfg_NextBraced(cursor);
    if (block == nullptr) Cfg_Error(ctx, site, at, kBraced);
    return block;
}

// Handed to StartNamedLine as the extra name check for AUTH lines. An empty name fails too, since
// its first character is the terminator.
int32_t AuthNameStartsWithALetter(char* name, CfgParseCtx* ctx) {
    if (Ascii_IsAlpha(*name)) return 1;
    return Cfg_Error(ctx, 1689, name, "AUTH names have to start with a letter");
}

// Reads words until the block is used up, in whatever order they come. The key words store into
// the AUTH directly, so a later error leaves an already read key there for ReleaseAuth to wipe.
int32_t ReadPskBlock(CfgParseCtx* ctx, char* block, CfgAuth* auth) {
    static const KeySites hexSites = {1731, 1734, 1737, 1744, 1750, 1754, kOutOfMemory};
    static const KeySites asciiSites = {1766, 1769, 0, 0, 0, 1773, "Out of memory!"};
    for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
        if (Str_EqualNoCase(word, "HEX") || Str_EqualNoCase(word, "ASCII")) {
            bool hex = Str_EqualNoCase(word, "HEX");
            if (!ReadKey(ctx, &block, hex, hex ? hexSites : asciiSites, &auth->key, &auth->keyFormat)) return 0;
        } else if (Str_EqualNoCase(word, "CONN_AUTH")) {
            auth->connAuth = 1;
        } else if (Str_EqualNoCase(word, "LOCAL_ID")) {
            if (!ReadId(ctx, &block, 1799, 1805, &auth->localId)) return 0;
        } else if (Str_EqualNoCase(word, "REMOTE_ID_LIST") || Str_EqualNoCase(word, "IDLIST")) {
            char* name = Cfg_NextToken(&block);
            if (*name == '\0') return Cfg_Error(ctx, 1820, name, kEndOfLine);
            // Kept like the certificate form's list when it is known; an unknown name is dropped
            // with a warning, as it was never looked up before.
            auth->idList = Cfg_FindIdList(name);
            if (auth->idList == nullptr) {
                // The error position is set just for this warning, to point at the name, and
                // cleared again so that it does not stick to a later message.
                ctx->errorPos = name;
                Cfg_Warn(ctx, 1820, Str_FormatTemp("Unknown ID list '%s'", Cfg_EchoWord(ctx, name)));
                ctx->errorPos = nullptr;
            }
        } else {
            return Unknown(ctx, 1825, "PSK parameter", word);
        }
    }
    // This can be asked only after the loop, because the key may stand anywhere in the block.
    if (auth->key == nullptr) return Cfg_Error(ctx, 2146, nullptr, "No pre-shared key specified!");
    return 1;
}

// Shared by ROOTCERT and HOSTCERT. Besides finding the certificate it sets the trusted field in
// the shared certificate record, and that mark stays even if the rest of the line fails.
int32_t ReadCertName(CfgParseCtx* ctx, char** block, int32_t missingSite, int32_t unknownSite,
                     const char* unknownMessage, CfgCert** target) {
    char* name = Cfg_NextToken(block);
    if (*name == '\0') return Cfg_Error(ctx, missingSite, name, kEndOfLine);
    *target = Cfg_FindCert(name);
    if (*target == nullptr) return Cfg_Error(ctx, unknownSite, name, unknownMessage);
    (*target)->trusted = 1;
    return 1;
}

// Fills the AUTH from a CERT block. The caller has already set the method to CfgAuth_Cert, and
// that value remains unless an AUTHTYPE word replaces it with a more exact one.
int32_t ReadCertBlock(CfgParseCtx* ctx, char* block, CfgAuth* auth) {
    bool ikev2 = Cfg_HasModule("IKEV2") != 0;
    for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
        if (Str_EqualNoCase(word, "AUTHTYPE")) {
            char* type = Cfg_NextToken(&block);
            if (*type == '\0') return Cfg_Error(ctx, 1862, type, kEndOfLine);
            if (Str_EqualNoCase(type, "RSASIG")) {
                auth->method = CfgAuth_RsaSig;
            } else if (Str_EqualNoCase(type, "DSSSIG")) {
                auth->method = CfgAuth_DssSig;
            } else if (Str_EqualNoCase(type, "RSAENCR")) {
                auth->method = CfgAuth_RsaEncr;
            } else {
                // An unknown type is no error: the line goes on with RSASIG, and the warning
                // points at the offending word.
                ctx->errorPos = type;
                Cfg_Warn(ctx, 1873,
                         Str_FormatTemp("Unknown authentication type \"%s\", setting to \"rsasig\"",
                                        Cfg_EchoWord(ctx, type)));
                ctx->errorPos = nullptr;
                auth->method = CfgAuth_RsaSig;
            }
        } else if (Str_EqualNoCase(word, "ROOTCERT")) {
            // The certificate is read into a local first, so a name that is not found never
            // reaches the root array.
            CfgCert* root = nullptr;
            if (!ReadCertName(ctx, &block, 1879, 1882, "Unknown root certificate", &root)) return 0;
            if (!AppendPointer(reinterpret_cast<void***>(&auth->roots), &auth->rootCount, &auth->rootCapacity, root)) {
                return Cfg_ErrorNoLine(ctx, 1890, kOutOfMemory);
            }
        } else if (Str_EqualNoCase(word, "HOSTCERT")) {
            // Tested before the name is read, so the first host certificate cannot be overwritten
            // by a second one.
            if (auth->hostCert) return Cfg_Error(ctx, 1918, word, "Only one hostcert per AUTH is allowed!");
            // ReadCertName moves the block on, so the position of the name is saved now for the
            // private key error below.
            char* at = block;
            while (Ascii_IsBlank(*at)) ++at;
            if (!ReadCertName(ctx, &block, 1920, 1923, "Unknown host certificate", &auth->hostCert)) return 0;
            if (auth->hostCert->privKeyFile[0] == '\0') {
                return Cfg_Error(ctx, 1929, at, "Host certificate has no private key!");
            }
        } else if (Str_EqualNoCase(word, "CONN_AUTH")) {
            // CONN_AUTH, LOCAL_ID and PEER_ID are accepted in a CERT block only when the IKEV2
            // module is present.
            if (!ikev2) return NeedsIkeVersion(ctx, 1988, word, 2);
            auth->connAuth = 1;
        } else if (Str_EqualNoCase(word, "LOCAL_ID")) {
            if (!ikev2) return NeedsIkeVersion(ctx, 2003, word, 2);
            if (!ReadId(ctx, &block, 2005, 2011, &auth->localId)) return 0;
        } else if (Str_EqualNoCase(word, "PEER_ID")) {
            if (!ikev2) return NeedsIkeVersion(ctx, 2017, word, 2);
            if (!ReadId(ctx, &block, 2019, 2025, &auth->peerId)) return 0;
        } else if (Str_EqualNoCase(word, "REMOTE_ID_LIST") || Str_EqualNoCase(word, "IDLIST")) {
            char* name = Cfg_NextToken(&block);
            if (*name == '\0') return Cfg_Error(ctx, 2035, name, kEndOfLine);
            auth->idList = Cfg_FindIdList(name);
            // Unlike in the PSK block, an unknown list name ends the line with an error here.
            if (auth->idList == nullptr) {
                return Cfg_ErrorF(ctx, 2041, name, "Unknown ID list '%s'", Cfg_EchoWord(ctx, name));
            }
        } else {
            return Unknown(ctx, 2044, "AUTH parameter", word);
        }
    }
    // A CERT block needs one host certificate and at least one root. The host certificate is
    // checked first, so a block lacking both reports that one.
    if (auth->hostCert == nullptr) return Cfg_Error(ctx, 2138, nullptr, "Host certificate not specified!");
    if (auth->rootCount == 0) return Cfg_Error(ctx, 2141, nullptr, "No root certificate(s) specified!");
    return 1;
}

}  // namespace

// Phases that carry no line go to the shared store handling. A line must give a type word and a
// quoted value, in that order, and may add flag words behind them.
int32_t CfgIpsec_ParseId(int32_t phase, char* rest, char* name, CfgParseCtx* ctx) {
    if (!IsLinePhase(phase)) return NamedStorePhase(s_ids, phase, ctx, 882);
    CfgIpsecId* id = StartNamedLine(s_ids, name, ctx, {901, 910, "Name collides with previously defined ID name"});
    if (id == nullptr) return 0;
    char* cursor = rest;
    char* type = Cfg_NextToken(&cursor);
    if (*type == '\0') return Cfg_Error(ctx, 918, type, kEndOfLine);
    if (Str_EqualNoCase(type, "IP")) {
        id->type = 1;
    } else if (Str_EqualNoCase(type, "DNS")) {
        id->type = 2;
    } else if (Str_EqualNoCase(type, "EMAIL")) {
        id->type = 3;
    } else if (Str_EqualNoCase(type, "LDAP_DN") || Str_EqualNoCase(type, "DN")) {
        // LDAP_DN and DN are two spellings of the same type.
        id->type = 9;
    } else {
        return Unknown(ctx, 932, "ID type", type);
    }
    char* value = Cfg_NextQuoted(&cursor);
    if (value == nullptr) return Cfg_Error(ctx, 937, nullptr, kExpectedQuoted);
    // A longer value is cut to fit, leaving room for the terminator.
    Str_CopyN(id->value, sizeof id->value, value, sizeof id->value - 1);
    // The flags may come in any order and may repeat, as each one just sets its field. Other words
    // are passed over without a message.
    for (char* word = Cfg_NextToken(&cursor); *word; word = Cfg_NextToken(&cursor)) {
        if (Str_EqualNoCase(word, "ENFORCE")) id->enforce = 1;
        if (Str_EqualNoCase(word, "CONN_ID")) id->connId = 1;
        if (Str_EqualNoCase(word, "REMOTE_ID")) id->remoteId = 1;
    }
    return FinishLine(id, phase, ctx);
}

int32_t CfgIpsec_ParseIdList(int32_t phase, char* rest, char* name, CfgParseCtx* ctx) {
    if (!IsLinePhase(phase)) return NamedStorePhase(s_idLists, phase, ctx, 1032, ReleaseIdList);
    CfgIdList* list =
        StartNamedLine(s_idLists, name, ctx, {1275, 1284, "Name collides with previously defined ID list name"});
    if (list == nullptr) return 0;
    char* cursor = rest;
    for (char* word = Cfg_NextToken(&cursor); *word; word = Cfg_NextToken(&cursor)) {
        // Members are resolved while the line is read, so an ID has to be known before a list can
        // name it. The list stores pointers, not copies.
        CfgIpsecId* id = Cfg_FindIpsecId(word);
        if (id == nullptr) return Cfg_ErrorF(ctx, 1313, word, "Unknown ID '%s'", Cfg_EchoWord(ctx, word));
        if (!AppendPointer(reinterpret_cast<void***>(&list->members), &list->memberCount, &list->memberCapacity, id)) {
            return Cfg_ErrorNoLine(ctx, 1308, kOutOfMemory);
        }
    }
    // A list without members is still accepted; it only draws this warning.
    if (list->memberCount == 0) Cfg_Printf("CFG Warning: ID list with no members\r\n");
    return FinishLine(list, phase, ctx);
}

int32_t CfgIpsec_ParseAuth(int32_t phase, char* rest, char* name, CfgParseCtx* ctx) {
    if (!IsLinePhase(phase)) return NamedStorePhase(s_auths, phase, ctx, 1528, ReleaseAuth);
    // A null result means the name was refused or no record could be made.
    CfgAuth* auth = StartNamedLine(s_auths, name, ctx, {1683, 1695, "Name collides with previously defined AUTH name"},
                                   AuthNameStartsWithALetter);
    if (auth == nullptr) return 0;
    char* cursor = rest;
    char* method = Cfg_NextToken(&cursor);
    if (*method == '\0') return Cfg_Error(ctx, 1702, method, kEndOfLine);
    if (Str_EqualNoCase(method, "PSK")) {
        auth->method = CfgAuth_Psk;
        char* block = ReadSecretBlock(ctx, &cursor, 1714);
        if (block == nullptr || !ReadPskBlock(ctx, block, auth)) return 0;
    } else if (Str_EqualNoCase(method, "CERT")) {
        // Set before the block is read, because an AUTHTYPE inside the block may replace it.
        // Setting it afterwards would undo that choice.
        auth->method = CfgAuth_Cert;
        char* block = ReadSecretBlock(ctx, &cursor, 1851);
        if (block == nullptr || !ReadCertBlock(ctx, block, auth)) return 0;
    } else {
        return Unknown(ctx, 2124, "AUTH type", method);
    }
    return FinishLine(auth, phase, ctx);
}

int32_t CfgIpsec_ParseRemoteId(int32_t phase, char* rest, char* keyType, CfgParseCtx* ctx) {
    if (!IsLinePhase(phase)) return StorePhase(s_remoteIds, phase, ctx, 1340, ReleaseRemoteId);
    // The entry is in the store before its content is checked. If a later step fails, a key
    // already read stays owned by the entry, where ReleaseRemoteId can wipe it.
    CfgRemoteIdKey* entry = s_remoteIds.Append();
    if (entry == nullptr) return Cfg_ErrorNoLine(ctx, 1379, kOutOfMemory);
    // PSK is the only method a REMOTE_ID line accepts.
    if (!Str_EqualNoCase(keyType, "PSK")) return Unknown(ctx, 1474, "AUTH type", keyType);
    char* cursor = rest;
    char* block = ReadSecretBlock(ctx, &cursor, 1389);
    if (block == nullptr) return 0;
    static const KeySites hexSites = {1406, 1409, 1412, 1419, 1425, 1429, kOutOfMemory};
    static const KeySites asciiSites = {1441, 1444, 0, 0, 0, 1448, "Out of memory!"};
    for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
        if (Str_EqualNoCase(word, "HEX") || Str_EqualNoCase(word, "ASCII")) {
            bool hex = Str_EqualNoCase(word, "HEX");
            if (!ReadKey(ctx, &block, hex, hex ? hexSites : asciiSites, &entry->key, &entry->keyFormat)) return 0;
        } else if (Str_EqualNoCase(word, "ID")) {
            if (!ReadId(ctx, &block, 1456, 1462, &entry->id)) return 0;
        } else {
            return Unknown(ctx, 1465, "PSK parameter", word);
        }
    }
    // Only the key is demanded; a block without an ID word is accepted.
    if (entry->key == nullptr) return Cfg_Error(ctx, 1481, nullptr, "No pre-shared key specified!");
    // A line in the REM phase is read and checked like an active one and then marked as disabled.
    entry->disabled = phase == CfgPhase_RemLine ? 1 : 0;
    entry->line = ctx->line;
    return 1;
}

// Takes two forms, a host name as in DNS {host} {options} or an address followed directly by
// {options}. Both store the server as text, and addressKind tells them apart: 0 for a name, 1 for
// an address.
int32_t CfgIpsec_ParseLdap(int32_t phase, char* rest, char* server, CfgParseCtx* ctx) {
    if (!IsLinePhase(phase)) return StorePhase(s_ldaps, phase, ctx, 678, ReleaseLdap);
    CfgLdapServer* ldap = s_ldaps.Append();
    if (ldap == nullptr) return Cfg_ErrorNoLine(ctx, 771, kOutOfMemory);
    char* cursor = rest;
    if (Str_EqualNoCase(server, "DNS")) {
        char* at = cursor;
        char* block = Cfg_NextBraced(&cursor);
        if (block == nullptr) return Cfg_Error(ctx, 779, at, kBraced);
        char* host = Cfg_NextToken(&block);
        if (*host == '\0') return Cfg_Error(ctx, 781, host, kEndOfLine);
        Str_CopyN(ldap->server, sizeof ldap->server, host, sizeof ldap->server - 1);
        ldap->addressKind = 0;
    } else {
        uint32_t address = 0;
        const char* end = server;
        // The whole word must be used up by the address; anything left behind it is an error.
        if (!Ip_ParseAddress(&address, server, &end, Cfg_ResolveAddrName) || *end != '\0') {
            return Cfg_Error(ctx, 799, server, "Expected IP address");
        }
        // The text is made from the parsed number, not copied from the line, so the address is
        // stored in one uniform spelling.
        Ip_ToText(ldap->server, sizeof ldap->server, address);
        ldap->addressKind = 1;
    }
    char* block = ReadSecretBlock(ctx, &cursor, 807);
    if (block == nullptr) return 0;
    bool ikev2 = Cfg_HasModule("IKEV2") != 0;
    for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
        if (Str_EqualNoCase(word, "PORT")) {
            char* number = Cfg_NextToken(&block);
            if (*number == '\0') return Cfg_Error(ctx, 818, number, kEndOfLine);
            uint32_t port = 0;
            const char* end = number;
            // The range is tested on the 32-bit value before the narrowing below. Without the test
            // 70000 would turn into port 4464.
            if (!Str_ParseULong(&port, number, -1, &end, 10) || *end != '\0' || port > 65535) {
                return Cfg_Error(ctx, 818, number, "Expected numerical 16-bit value");
            }
            ldap->port = uint16_t(port);
        } else if (Str_EqualNoCase(word, "BINDNAME") || Str_EqualNoCase(word, "USERNAME")) {
            // These two options work the other way round from the CERT block: they are refused
            // when the IKEV2 module is present.
            if (ikev2) return NeedsIkeVersion(ctx, 824, word, 1);
            char* text = Cfg_NextQuoted(&block);
            if (text == nullptr) return Cfg_Error(ctx, 826, nullptr, kExpectedQuoted);
            Str_CopyN(ldap->bindName, sizeof ldap->bindName, text, sizeof ldap->bindName - 1);
        } else if (Str_EqualNoCase(word, "PASSWORD")) {
            if (ikev2) return NeedsIkeVersion(ctx, 832, word, 1);
            char* text = Cfg_NextQuoted(&block);
            if (text == nullptr) return Cfg_Error(ctx, 834, nullptr, kExpectedQuoted);
            // Stored inside the record and cut to fit; ReleaseLdap overwrites it.
            Str_CopyN(ldap->password, sizeof ldap->password, text, sizeof ldap->password - 1);
        }
    }
    ldap->disabled = phase == CfgPhase_RemLine ? 1 : 0;
    ldap->line = ctx->line;
    return 1;
}

// These lookups return null for an unknown name, and the readers in both files test for that
// before they use the result.
CfgIpsecId* Cfg_FindIpsecId(const char* name) { return s_ids.Find(name); }
CfgIdList* Cfg_FindIdList(const char* name) { return s_idLists.Find(name); }
CfgAuth* Cfg_FindAuth(const char* name) { return s_auths.Find(name); }

uint32_t Cfg_IdListCount() { return s_idLists.Count(); }
const CfgIdList* Cfg_IdListAt(uint32_t index) { return s_idLists.At(index); }
uint32_t Cfg_AuthCount() { return s_auths.Count(); }
const CfgAuth* Cfg_AuthAt(uint32_t index) { return s_auths.At(index); }
// REMOTE_ID and LDAP lines in the REM phase are stored as well, so a caller walking these entries
// has to look at the disabled field.
uint32_t Cfg_RemoteIdKeyCount() { return s_remoteIds.Count(); }
const CfgRemoteIdKey* Cfg_RemoteIdKeyAt(uint32_t index) { return s_remoteIds.At(index); }
uint32_t Cfg_LdapServerCount() { return s_ldaps.Count(); }
const CfgLdapServer* Cfg_LdapServerAt(uint32_t index) { return s_ldaps.At(index); }
