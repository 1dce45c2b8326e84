// Servers, user databases with their users, and user-authentication rules as the model reads
// them.
#include <cstring>

#include "cfgparser/CfgAccessors.h"
#include "cfgparser/sections/CfgCertificates.h"
#include "cfgparser/sections/CfgIfaceSets.h"
#include "cfgparser/sections/CfgNetObjects.h"
#include "cfgparser/sections/CfgRouteTables.h"
#include "cfgparser/sections/CfgUserAuth.h"
#include "foundation/StrNumber.h"

namespace {

// Cuts text to the field's size and turns null into an empty string.
template <size_t N>
void Copy(char (&field)[N], const char* text) {
    Str_CopyN(field, N, text ? text : "", N - 1);
}

// Shared by authentication and accounting servers, whose types must use the same member names for
// these fields. The address is left to the callers because one record points to stored text and
// the other holds a copy.
template <class Rec, class Server>
void ExportServer(Rec* record, const Server* server) {
    Copy(record->name, server->name);
    record->type = server->type;
    record->port = server->port;
    record->retryTime = server->retryTime;
    Copy(record->secret, server->secret);
    if (server->routingTable) Copy(record->routingTable, server->routingTable->name);
}

// The names of the used slots, each at most 32 characters, joined by commas.
template <size_t N>
void JoinNames(char (&field)[N], const CfgServerSlot (&slots)[kCfgRuleServerSlots]) {
    // Stays at or below N - 1 throughout, so the subtraction below cannot wrap and the terminator
    // always fits.
    size_t length = 0;
    for (const CfgServerSlot& slot : slots) {
        // The first slot without an address ends the list, so names behind a gap are not exported.
        if (slot.address == nullptr) break;
        // The comma goes in only if there is room for it besides the terminator. With N = 8, "abc"
        // and "defgh" give "abc," at length 4, then three more characters, ending as "abc,def".
        if (length && length + 1 < N) field[length++] = ',';
        // The bounded length lets a name fill all 32 characters without a terminator.
        size_t name = strnlen(slot.name, 32);
        if (name > N - 1 - length) name = N - 1 - length;
        std::memcpy(field + length, slot.name, name);
        length += name;
    }
    field[length] = '\0';
}

const char* TextOf(const CfgNetValue* value) { return value && value->text ? value->text : ""; }

}  // namespace

uint32_t Cfg_GetAuthServerCount() { return Cfg_AuthServerCount(); }

int32_t Cfg_GetAuthServer(CfgOrigin* origin, CfgAuthServerRec* record, uint32_t index) {
    const CfgAuthServer* server = Cfg_AuthServerAt(index);
    if (server == nullptr || origin == nullptr || record == nullptr) return 0;
    std::memset(record, 0, sizeof *record);
    *origin = {server->disabled, server->line};
    ExportServer(record, server);
    // Points into the parser's store, so it is valid only until the stores are released.
    record->address = TextOf(server->address);
    return 1;
}

uint32_t Cfg_GetAcctServerCount() { return Cfg_AcctServerCount(); }

int32_t Cfg_GetAcctServer(CfgOrigin* origin, CfgAcctServerRec* record, uint32_t index) {
    const CfgAcctServer* server = Cfg_AcctServerAt(index);
    if (server == nullptr || origin == nullptr || record == nullptr) return 0;
    std::memset(record, 0, sizeof *record);
    *origin = {server->disabled, server->line};
    ExportServer(record, server);
    Copy(record->address, server->addressText);
    return 1;
}

uint32_t Cfg_GetUserDbCount() { return Cfg_UserDbCount(); }

int32_t Cfg_GetUserDb(CfgOrigin* origin, CfgUserDbRec* record, uint32_t index) {
    const CfgUserDb* db = Cfg_UserDbAt(index);
    if (db == nullptr || origin == nullptr || record == nullptr) return 0;
    std::memset(record, 0, sizeof *record);
    *origin = {db->disabled, db->line};
    Copy(record->name, db->name);
    return 1;
}

// An unknown database and one without users both give 0; Cfg_FindUserDb has to be asked to tell
// them apart.
uint32_t Cfg_GetUserCount(const char* dbName) {
    const CfgUserDb* db = Cfg_FindUserDb(dbName);
    return db ? db->users.count : 0;
}

int32_t Cfg_GetUser(CfgOrigin* origin, CfgUserRec* record, const char* dbName, uint32_t index) {
    const CfgUserDb* db = Cfg_FindUserDb(dbName);
    // The database is tested before its count is read, and the index before VChunk_At is called
    // with it.
    if (db == nullptr || index >= db->users.count || origin == nullptr || record == nullptr) return 0;
    const CfgUser* user = VChunk_At<CfgUser>(db->users, index);
    std::memset(record, 0, sizeof *record);
    *origin = {user->disabled, user->line};
    Copy(record->name, user->name);
    Copy(record->password, user->password);
    record->passwordCut = user->passwordCut;
    Copy(record->groups, user->groups);
    Copy(record->poolAddress, user->poolAddressText);
    // Null covers both a missing network and one with empty text, so a non-null routeNet always
    // holds at least one character.
    record->routeNet = user->routeNet && user->routeNet->text && *user->routeNet->text ? user->routeNet->text : nullptr;
    record->routeMetric = user->routeMetric;
    return 1;
}

uint32_t Cfg_GetAuthRuleCount() { return Cfg_AuthRuleCount(); }

// Interface, source and destination texts are borrowed from the stored rule, whereas the names,
// realm and server lists are copied into the record.
int32_t Cfg_GetAuthRule(CfgOrigin* origin, CfgAuthRuleRec* record, uint32_t index) {
    const CfgAuthRule* rule = Cfg_AuthRuleAt(index);
    if (rule == nullptr || origin == nullptr || record == nullptr) return 0;
    std::memset(record, 0, sizeof *record);
    *origin = {rule->disabled, rule->line};
    Copy(record->name, rule->name);
    record->ifaces = rule->ifaces && rule->ifaces->text ? rule->ifaces->text : "";
    record->source = TextOf(rule->source);
    // Unlike source, which falls back to an empty string, a rule without a destination gives null
    // here.
    record->dest = rule->dest ? TextOf(rule->dest) : nullptr;
    record->authSource = rule->authSource;
    record->radiusMethod = rule->radiusMethod;
    record->challengeExpire = rule->challengeExpire;
    record->agent = rule->agent;
    record->loginType = rule->loginType;
    // This realm text, in any letter case, is not exported: the field keeps the empty string left
    // by the memset, and only a different realm is copied.
    if (!Str_EqualNoCase(rule->realm, "Protected Resources")) Copy(record->realm, rule->realm);
    Copy(record->htmlDir, rule->htmlDir);
    if (rule->hostCert) Copy(record->hostCert, rule->hostCert->name);
    if (rule->rootCert) Copy(record->rootCert, rule->rootCert->name);
    record->idleTimeout = rule->idleTimeout;
    record->sessionTimeout = rule->sessionTimeout;
    record->useServerTimeouts = rule->useServerTimeouts;
    record->multipleLogins = rule->multipleLogins;
    record->replaceIdleTimeout = rule->replaceIdleTimeout;
    Cfg_ExportLogOptions(&record->logOptions, rule->logOptions);
    // For other authentication sources the list stays empty even if the rule has slots filled.
    // Accounting servers are exported for local authentication as well.
    if (rule->authSource == CfgAuthSource_Radius) JoinNames(record->radiusServers, rule->radiusServers);
    if (rule->authSource == CfgAuthSource_Radius || rule->authSource == CfgAuthSource_Local) {
        JoinNames(record->acctServers, rule->acctServers);
    }
    record->acctStatistics = rule->acctStatistics;
    record->interimInterval = rule->interimInterval;
    record->pppAuthTypes = rule->pppAuthTypes;
    record->eapMethod = rule->eapMethod;
    record->eapMethodNumber = rule->eapMethodNumber;
    Copy(record->localDb, rule->localDb);
    return 1;
}
