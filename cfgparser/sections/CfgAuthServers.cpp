// USERAUTHSERVERS and ACCOUNTINGSERVERS: twin sections of RADIUS servers, one line each
// ("NAME name RADIUS { keyword value ... }"), differing in the port, the address form and
// their check sites. Names are found byte for byte; the first server of a name answers.
#include <cstring>
#include <string>
#include <unordered_map>

#include "cfgparser/CfgParser.h"
#include "cfgparser/CfgTokenizer.h"
#include "cfgparser/engine/CfgEngine.h"
#include "cfgparser/engine/CfgNameSpace.h"
#include "cfgparser/sections/CfgNetObjects.h"
#include "cfgparser/sections/CfgRouteTables.h"
#include "cfgparser/sections/CfgUserAuth.h"
#include "cfgparser/sections/CfgValueForms.h"
#include "foundation/Ascii.h"
#include "foundation/Format.h"
#include "foundation/StrNumber.h"

namespace {

constexpr const char* kOutOfMemory = "Out of memory allocating configuration data";
constexpr const char* kEndOfLine = "Unexpected end of line";

// Both sections run through the same templates, so each hands in its own table of check numbers,
// its type message and its default port. The tables are filled by position: a field added or moved
// here must be added or moved in both initializers too.
struct Sites {
    int32_t begin, module, record, keyword, name, type, typeUnknown;
    const char* typeMessage;
    int32_t braced, secret, ipMissing, port, retry, pbrMissing, pbrUnknown, noSecret, noAddress;
    uint16_t defaultPort;
};

const Sites kAuthSites = {100, 108, 200, 205, 203, 207, 272, "Unknown Authentication Database specificiation",
                          220, 230, 236, 248, 251, 256, 258, 265, 268, 1812};
const Sites kAcctSites = {99, 107, 199, 204, 202, 206, 261, "Unknown Accounting server specificiation",
                          219, 229, 234, 237, 240, 245, 247, 254, 257, 1813};

// The records chunk owns the servers and byName only points into it, so the map has to be emptied
// whenever the records are released or set up anew.
template <class Rec>
struct ServerStore {
    VChunk records{};
    // True only between a successful Begin and the Free phase. Lines, lookups and counts all test
    // it before touching records.
    bool setUp = false;
    std::unordered_map<std::string, Rec*> byName;  // the first server of each exact name
};

ServerStore<CfgAuthServer> s_auth;
ServerStore<CfgAcctServer> s_acct;

// The IP value of an authentication server: one address, written as such or as a network
// object standing for one.
int32_t ReadAddress(CfgParseCtx* ctx, char** block, char* word, CfgAuthServer* server) {
    // The value may be more than one token, so the word goes back and the expression parser reads
    // it from its start.
    Cfg_PutBackToken(word, block);
    // Kept because parsing moves the cursor on, while the errors below should point at the start
    // of the value.
    char* at = *block;
    CfgNetValue* value = Cfg_ParseNetExpr(nullptr, block, ctx);
    if (value == nullptr) return 0;
    if (!Cfg_IsSimpleNetValue(value)) return Cfg_Error(ctx, 240, at, "Expected 'simple' network object");
    if (value->mode != CfgNet_Range) return Cfg_Error(ctx, 242, at, "Expected IP address or host netobject");
    if (value->a != value->b.last) return Cfg_Error(ctx, 244, at, "Expected IP address or host netobject");
    server->address = value;
    return 1;
}

int32_t ReadAddress(CfgParseCtx* ctx, char** block, char* word, CfgAcctServer* server) {
    const char* end = word;
    // The parse must use up the whole word, so an address followed by stray characters is refused
    // even if its first part is valid.
    if (!Ip_ParseAddress(&server->address, word, &end, Cfg_ResolveAddrName) || *end != '\0') {
        return Cfg_Error(ctx, 234, word, "Expected IP address");
    }
    (void)block;
    Str_CopyN(server->addressText, sizeof server->addressText, word, sizeof server->addressText - 1);
    return 1;
}

// Null, or 0 for an accounting server, stands for "no IP given". This relies on a new record
// starting out zeroed, as ReadLine sets no address of its own.
bool HasAddress(const CfgAuthServer* server) { return server->address != nullptr; }
bool HasAddress(const CfgAcctServer* server) { return server->address != 0; }

template <class Rec>
int32_t ReadServerBlock(CfgParseCtx* ctx, char* block, const Sites& sites, Rec* server) {
    // Keywords may come in any order and may repeat, in which case the last value wins: PORT 1812
    // PORT 1900 leaves 1900. An empty token marks the end of the block.
    for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
        if (Str_EqualNoCase(word, "SHAREDSECRET")) {
            char* text = Cfg_NextQuoted(&block);
            if (text == nullptr) return Cfg_Error(ctx, sites.secret, nullptr, "Expected quoted string value");
            Str_CopyN(server->secret, sizeof server->secret, text, kCfgServerSecretMax);
        } else if (Str_EqualNoCase(word, "IP")) {
            char* value = Cfg_NextToken(&block);
            if (*value == '\0') return Cfg_Error(ctx, sites.ipMissing, value, kEndOfLine);
            if (!ReadAddress(ctx, &block, value, server)) return 0;
        } else if (Str_EqualNoCase(word, "PORT") || Str_EqualNoCase(word, "RETRYTIME")) {
            // Both keywords take the same kind of number, so the flag only picks the check number
            // and the field to fill.
            bool port = Str_EqualNoCase(word, "PORT");
            uint32_t number = 0;
            if (!cfgvalue::ReadNumber16(ctx, &block, port ? sites.port : sites.retry, &number)) return 0;
            (port ? server->port : server->retryTime) = uint16_t(number);
        } else if (Str_EqualNoCase(word, "PBRTABLE")) {
            char* name = Cfg_NextToken(&block);
            if (*name == '\0') return Cfg_Error(ctx, sites.pbrMissing, name, kEndOfLine);
            // "main" is matched first and in any case, so it never reaches the lookup by name.
            server->routingTable = Str_EqualNoCase(name, "main") ? Cfg_MainRouteTable() : Cfg_FindRouteTable(name);
            if (server->routingTable == nullptr) {
                return Cfg_ErrorF(ctx, sites.pbrUnknown, name, "Unable to find the routing table \"%.20s\"",
                                  Cfg_EchoWord(ctx, name));
            }
        }
        // Any other word is skipped.
    }
    // Required values can only be checked once the whole block is read, because order is free.
    // With both missing, only the secret is reported.
    if (server->secret[0] == '\0') return Cfg_Error(ctx, sites.noSecret, block, "No Shared Secret specified");
    if (!HasAddress(server)) return Cfg_Error(ctx, sites.noAddress, block, "No Server-IP address specified");
    return 1;
}

// Fills a new record from one line and enters it by name as the last step. The record is taken
// before the checks, so a line that fails leaves its record in the store, but Find never returns
// it.
template <class Rec>
int32_t ReadLine(ServerStore<Rec>& store, const Sites& sites, int32_t phase, char* rest, char* token,
                 CfgParseCtx* ctx) {
    // A store that isn't set up is reported in the same way as a failed allocation.
    auto* server = store.setUp ? static_cast<Rec*>(VChunk_Alloc(&store.records)) : nullptr;
    if (server == nullptr) return Cfg_ErrorNoLine(ctx, sites.record, kOutOfMemory);
    if (!Str_EqualNoCase(token, "NAME")) return Cfg_Error(ctx, sites.keyword, token, "Keyword NAME expected!");
    char* cursor = rest;
    char* name = Cfg_NextToken(&cursor);
    if (*name == '\0') return Cfg_Error(ctx, sites.name, name, kEndOfLine);
    Str_CopyN(server->name, sizeof server->name, name, sizeof server->name - 1);
    char* type = Cfg_NextToken(&cursor);
    if (*type == '\0') return Cfg_Error(ctx, sites.type, type, kEndOfLine);
    if (!Str_EqualNoCase(type, "RADIUS")) return Cfg_Error(ctx, sites.typeUnknown, type, sites.typeMessage);
    server->type = CfgServerType_Radius;
    char* block = cfgvalue::ReadBraced(ctx, &cursor, sites.braced);
    if (block == nullptr) return 0;
    // The defaults must be in place before the block is read, since PORT, RETRYTIME and PBRTABLE
    // overwrite them. Setting them afterwards would discard the configured values.
    server->port = sites.defaultPort;
    server->retryTime = 2;
    server->routingTable = nullptr;
    if (!ReadServerBlock(ctx, block, sites, server)) return 0;
    // A RemLine entry is parsed and indexed like a normal one and differs only in this flag, so
    // callers of the lookups have to test it themselves.
    server->disabled = phase == CfgPhase_RemLine ? 1 : 0;
    server->line = ctx->line;
    // emplace leaves an existing entry alone, which is what makes the first server of a name win.
    // A later one with that name still keeps its record.
    store.byName.emplace(server->name, server);
    return 1;
}

template <class Rec>
int32_t Section(ServerStore<Rec>& store, const Sites& sites, int32_t phase, char* rest, char* token,
                CfgParseCtx* ctx) {
    switch (phase) {
    case CfgPhase_Begin:
        // Entries left from an earlier parse would point into records that are about to be set up
        // again.
        store.byName.clear();
        store.setUp = VChunk_Init(&store.records, sizeof(Rec), 0) != 0;
        return store.setUp ? 1 : Cfg_ErrorNoLine(ctx, sites.begin, kOutOfMemory);
    case CfgPhase_SectionStart:
        // Tested at the start of the section and not in Begin, so setting up the store does not
        // depend on the module.
        if (!Cfg_HasModule("USERAUTH")) {
            return Cfg_Error(ctx, sites.module, nullptr, "This firewall is not configured to support user authentication");
        }
        return 1;
    case CfgPhase_Line:
    case CfgPhase_RemLine:
        return ReadLine(store, sites, phase, rest, token, ctx);
    case CfgPhase_Free:
        // The shared secrets are overwritten while the records still exist, so they do not linger
        // in released memory. This has to come before VChunk_Free.
        for (uint32_t i = 0; i < store.records.count; ++i) {
            Rec* server = VChunk_At<Rec>(store.records, i);
            cfgvalue::WipeText(server->secret, sizeof server->secret);
        }
        VChunk_Free(&store.records);
        store.setUp = false;
        store.byName.clear();
        return 1;
    default:
        return 1;
    }
}

template <class Rec>
Rec* Find(const ServerStore<Rec>& store, const char* name, int32_t type) {
    // The null test must come first, because the map lookup builds a std::string from name.
    if (name == nullptr || !store.setUp) return nullptr;
    auto found = store.byName.find(name);
    // Every stored server is RADIUS, so the first of the name is the first of the type too.
    return found == store.byName.end() || found->second->type != type ? nullptr : found->second;
}

// Takes the first slot whose address is null and returns 0 when none is left. Slot 0 gets the flag
// 1 and later ones 0, so adding A and then B to an empty array flags only A. The slot keeps a
// pointer to the address, so the server has to outlive the rule.
template <class Rec>
int32_t AddServer(CfgServerSlot (&slots)[kCfgRuleServerSlots], const Rec* server, const uint32_t* address) {
    for (int32_t i = 0; i < kCfgRuleServerSlots; ++i) {
        if (slots[i].address != nullptr) continue;
        slots[i] = {address, server->name, server->port, server->secret, i == 0 ? 1 : 0, server->retryTime,
                    server->routingTable};
        return 1;
    }
    return 0;
}

}  // namespace

int32_t CfgSect_UserAuthServers(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    return Section(s_auth, kAuthSites, phase, rest, token, ctx);
}

int32_t CfgSect_AccountingServers(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    return Section(s_acct, kAcctSites, phase, rest, token, ctx);
}

CfgAuthServer* Cfg_FindAuthServer(const char* name, int32_t type) { return Find(s_auth, name, type); }

CfgAcctServer* Cfg_FindAcctServer(const char* name, int32_t type) { return Find(s_acct, name, type); }

int32_t Cfg_AuthRuleAddAuthServer(CfgAuthRule* rule, const CfgAuthServer* server) {
    // The lower end of the range serves as the address, as ReadAddress accepted only ranges with
    // equal ends. server->address must not be null, which holds for servers found by name.
    return AddServer(rule->radiusServers, server, &server->address->a);
}

int32_t Cfg_AuthRuleAddAcctServer(CfgAuthRule* rule, const CfgAcctServer* server) {
    return AddServer(rule->acctServers, server, &server->address);
}

// Counts records and not names, so disabled servers and repeated names are included.
uint32_t Cfg_AuthServerCount() { return s_auth.setUp ? s_auth.records.count : 0; }

const CfgAuthServer* Cfg_AuthServerAt(uint32_t index) {
    return index < Cfg_AuthServerCount() ? VChunk_At<CfgAuthServer>(s_auth.records, index) : nullptr;
}

uint32_t Cfg_AcctServerCount() { return s_acct.setUp ? s_acct.records.count : 0; }

const CfgAcctServer* Cfg_AcctServerAt(uint32_t index) {
    // An index past the end gives null, as does any index while the store is not set up.
    return index < Cfg_AcctServerCount() ? VChunk_At<CfgAcctServer>(s_acct.records, index) : nullptr;
}
