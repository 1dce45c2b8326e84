// User authentication: the RADIUS authentication and accounting servers (USERAUTHSERVERS,
// ACCOUNTINGSERVERS), the local user databases (USERDB) and the rules that say who has to
// log in and against what (USERAUTHRULES). Rules refer to servers and databases defined
// earlier in the text; their server slots point at the stored servers, so a secret is held
// in one place only and wiped when its store is freed.
#pragma once

#include <cstdint>

#include "cfgparser/engine/CfgStore.h"
#include "cfgparser/sections/CfgLogReceivers.h"

struct CfgNetValue;
struct CfgRoutingTable;
struct CfgIfaceSet;
struct CfgCert;

enum : int32_t {
    kCfgServerSecretMax = 99,
    kCfgUserTextMax = 127,
    kCfgRealmMax = 99,
    kCfgHtmlDirMax = 29,
    kCfgRuleServerSlots = 3,
    kCfgServerListSize = 8192,

    CfgServerType_Radius = 1,

    CfgAuthAgent_Http = 0,
    CfgAuthAgent_Xauth = 1,
    CfgAuthAgent_Https = 2,
    CfgAuthAgent_Ppp = 3,
    CfgAuthAgent_Eap = 4,

    CfgAuthSource_Disallow = 0,
    CfgAuthSource_Radius = 1,
    CfgAuthSource_Local = 2,
};

struct CfgAuthServer {
    CfgNetValue* address;       // one address; its text is what the model gets
    char name[32];
    uint8_t type;               // CfgServerType_Radius
    uint16_t port;
    uint16_t retryTime;
    char secret[kCfgServerSecretMax + 1];
    CfgRoutingTable* routingTable;
    int32_t disabled;
    int32_t line;
};

struct CfgAcctServer {
    uint32_t address;           // network order; 0 until given
    char name[32];
    uint8_t type;
    uint16_t port;
    uint16_t retryTime;
    char secret[kCfgServerSecretMax + 1];
    CfgRoutingTable* routingTable;
    int32_t disabled;
    int32_t line;
    char addressText[32];
};

struct CfgUser {
    char name[kCfgUserTextMax + 1];
    char password[kCfgUserTextMax + 1];  // wiped when the store is freed
    int32_t passwordCut;                 // 1: the line's password was longer and is cut to the field
    uint32_t poolAddress;
    CfgNetValue* routeNet;
    uint32_t routeMetric;
    char groups[kCfgUserTextMax + 1];
    char poolAddressText[32];
    int32_t disabled;
    int32_t line;
};

struct CfgUserDb {
    char name[32];
    VChunk users;               // CfgUser in text order
    uint32_t position;          // in the database store
    int32_t disabled;
    int32_t line;
    CfgUserDb* hashNext;        // chain of the name index
};

// One server a rule names: pointers into the stored server.
struct CfgServerSlot {
    const uint32_t* address;    // null: the slot is free
    const char* name;
    uint16_t port;
    const char* secret;
    int32_t first;
    uint16_t retryTime;
    CfgRoutingTable* routingTable;
};

struct CfgAuthRule {
    CfgIfaceSet* ifaces;
    CfgNetValue* source;
    CfgNetValue* dest;
    int32_t agent;
    int32_t authSource;
    char name[32];
    uint32_t idleTimeout;
    uint32_t sessionTimeout;
    int32_t useServerTimeouts;
    int32_t multipleLogins;
    uint32_t replaceIdleTimeout;
    char realm[kCfgRealmMax + 1];
    char htmlDir[kCfgHtmlDirMax + 1];
    int32_t loginType;          // 0 FORM, 1 BASICAUTH
    CfgCert* hostCert;
    CfgCert* rootCert;
    uint32_t pppAuthTypes;
    int32_t radiusMethod;       // 0 PAP, 1 CHAP, 4 EAP
    uint32_t challengeExpire;
    CfgServerSlot radiusServers[kCfgRuleServerSlots];
    CfgServerSlot acctServers[kCfgRuleServerSlots];
    uint8_t accounting;
    uint32_t acctStatistics;
    uint32_t interimInterval;
    char localDb[32];
    const CfgLogOptions* logOptions;
    CfgLogOptions ownLog;
    int32_t eapMethod;
    uint32_t eapMethodNumber;
    int32_t line;
    int32_t disabled;
};

int32_t CfgSect_UserAuthServers(int32_t phase, char* rest, char* token, CfgParseCtx* ctx);
int32_t CfgSect_AccountingServers(int32_t phase, char* rest, char* token, CfgParseCtx* ctx);
int32_t CfgSect_UserDb(int32_t phase, char* rest, char* token, CfgParseCtx* ctx);
int32_t CfgSect_UserAuthRules(int32_t phase, char* rest, char* token, CfgParseCtx* ctx);

// The first server of that type whose name equals the name byte for byte, or null.
CfgAuthServer* Cfg_FindAuthServer(const char* name, int32_t type);
CfgAcctServer* Cfg_FindAcctServer(const char* name, int32_t type);
// 1 when a database of that name (any case) exists.
int32_t Cfg_UserDbExists(const char* name);
// The first database of that name (any case), or null.
CfgUserDb* Cfg_FindUserDb(const char* name);
// 0 when the database already has a user of exactly that name.
int32_t Cfg_UserNameIsUnique(const char* userName, const CfgUserDb* db);

// The first free slot of the rule's group takes the server: 1, or 0 when all are taken.
int32_t Cfg_AuthRuleAddAuthServer(CfgAuthRule* rule, const CfgAuthServer* server);
int32_t Cfg_AuthRuleAddAcctServer(CfgAuthRule* rule, const CfgAcctServer* server);

// The stores in text order, for the accessors.
uint32_t Cfg_AuthServerCount();
const CfgAuthServer* Cfg_AuthServerAt(uint32_t index);
uint32_t Cfg_AcctServerCount();
const CfgAcctServer* Cfg_AcctServerAt(uint32_t index);
uint32_t Cfg_UserDbCount();
const CfgUserDb* Cfg_UserDbAt(uint32_t index);
uint32_t Cfg_AuthRuleCount();
const CfgAuthRule* Cfg_AuthRuleAt(uint32_t index);
