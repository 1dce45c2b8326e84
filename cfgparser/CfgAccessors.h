// How the configuration model reads the objects of a successful parse: one pair of a count
// function and a get function per kind of object, which copies one object into a fixed record
// that the caller owns. Valid between a successful Cfg_ParseBuffer and Cfg_Cleanup; every
// count is 0 otherwise. Get functions answer 1, or 0 for an index at or above the count (the
// out-parameters must then not be read).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Where an object came from: its definition line began with REM (disabled), and its number.
struct CfgOrigin {
    int32_t disabled;
    int32_t line;
};

// A certificate of the CERTIFICATES section (or of an IPSEC CERT line).
struct CfgCertRec {
    char name[32];
    char certFile[37];
    char privKeyFile[37];  // empty: no private key
    int32_t trusted;
    int32_t noCrls;
};

uint32_t Cfg_GetCertCount();
int32_t Cfg_GetCert(CfgOrigin* origin, CfgCertRec* record, uint32_t index);

// Log options of an object: the severity's name ("emerg" ... "debug", "default"; "ERROR"
// for a number without a name) and the receiver's name (empty: none).
struct CfgLogOptionsRec {
    char severity[32];
    char receiver[32];
};

// The parser's stored log options, which the get functions of many kinds export.
struct CfgLogOptions;
// Writes the severity's name and, when the options name a receiver, its name (at most 31
// characters) into the block, which the caller has zeroed.
void Cfg_ExportLogOptions(CfgLogOptionsRec* block, const CfgLogOptions* options);

// ---- interfaces ----

// The kind block of an interface; each model section reads the fields of its kind.
struct CfgIfaceKindRec {
    int32_t type;  // 1 null, 2 loopback, 4 builtin, 5 shim adapter, 7 PPPoE, 8 GRE, 9 PPTP, 10 L2TP
    int32_t busType;
    uint16_t irq;
    uint16_t port;
    uint16_t slot;
    uint16_t bus;
    char kindName[16];  // "null", "loopback", "pppoe", "gre", "pptp", "pptpserver", "l2tp",
                        // "l2tpserver", or a card's driver name
    char media[32];
    char duplex[32];
    char physIface[32];  // PPPoE PHYSIFACE, or the interface a loopback loops to
    int32_t recvMcast;   // 0 auto, 1 off, 2 on
    char greRemoteIp[32];
    char greLocalIp[32];
    int32_t greChecksum;
    int32_t greKeySet;
    uint32_t greKey;
    char greOuterPbr[32];
    char userName[64];
    char password[64];
    int32_t autoNames;
    int32_t demandDial;
    uint8_t activitySensing;  // 1 send, 2 receive, 3 both
    uint16_t idleTimeout;
    char ipName[32];
    char dnsName1[32];
    char dnsName2[32];
    char nbnsName1[32];
    char nbnsName2[32];
    uint32_t authTypes;  // 1 none, 2 PAP, 4 CHAP, 8 MS-CHAP, 16 MS-CHAPv2
    uint8_t mppe;        // 1 none, 2 RC4-40, 4 RC4-56, 8 RC4-128
    int32_t noReconf;
    char srcIp[32];
    char remoteGw[32];
    char remoteGwDns[64];
    int32_t remoteGwByName;
    const char* ipPool;
    char poolDns1[32];
    char poolDns2[32];
    char poolNbns1[32];
    char poolNbns2[32];
    int32_t useUserAuth;
    uint8_t serverMppe;
    char serviceName[64];
    int32_t server;  // 1 for PPTP and L2TP servers
    char serverLocalIp[32];
    const char* srcIface;
    const char* proxyArp;
    const char* allowedRoutes;
};

// The DHCPCLIENT block of an interface.
struct CfgDhcpClientRec {
    int32_t enabled;
    int32_t autoNames;
    int32_t autoGwName;
    char ipName[32];
    char netName[32];
    char brName[32];
    char gwName[32];
    char dnsName1[32];
    char dnsName2[32];
    char prefIp[32];
    int32_t prefLeaseTime;  // minutes
    int32_t allowStaticRoutes;
    int32_t refuseIpConflicts;
    int32_t refuseNetConflicts;
    const char* leaseFilter;
    const char* serverFilter;
};

// One interface of the IFACES section, the built-in "core" (line 0) first.
struct CfgIfaceRec {
    char name[32];
    char ip[32];
    char broadcast[32];
    char slaveIp[32];
    char sharedIp[32];
    uint32_t mtu;
    const char* routingTable;
    uint16_t flags;  // bit 0: NOCHB
    CfgIfaceKindRec kind;
    CfgIfaceKindRec slaveKind;
    CfgDhcpClientRec dhcpClient;
    CfgLogOptionsRec logOptions;
    int32_t log;
};

uint32_t Cfg_GetIfaceCount();
int32_t Cfg_GetIface(CfgOrigin* origin, CfgIfaceRec* record, uint32_t index);
// The blocks an interface record embeds, from the parser's stored blocks (the caller zeroed
// the records; a null DHCP-client block fills nothing).
struct CfgIfaceBody;
struct CfgDhcpClient;
void Cfg_ExportIfaceKind(CfgIfaceKindRec* record, const CfgIfaceBody* body);
void Cfg_ExportIfaceExtra(CfgDhcpClientRec* record, const CfgDhcpClient* client);

// One VLAN interface; the address texts are empty where the line gave "0.0.0.0".
struct CfgVlanRec {
    char name[32];
    char parent[32];
    uint16_t vlanId;
    char ip[32];
    char broadcast[32];
    char slaveIp[32];
    char sharedIp[32];
    uint32_t mtu;
    const char* routingTable;
};

uint32_t Cfg_GetVlanCount();
int32_t Cfg_GetVlan(CfgOrigin* origin, CfgVlanRec* record, uint32_t index);

// ---- objects ----

// A network object of NETOBJECTS (and of the HOSTS and NETS forms). Both texts are never
// null (empty when absent).
struct CfgNetObjectRec {
    char name[32];
    const char* address;
    const char* userAuth;
};

uint32_t Cfg_GetNetObjectCount();
int32_t Cfg_GetNetObject(CfgOrigin* origin, CfgNetObjectRec* record, uint32_t index);

// One INCLUDE or EXCLUDE filter of a log receiver, in a list in ascending id order.
struct CfgLogIdFilter {
    CfgLogIdFilter* indexNext;  // the receiver's id index
    CfgLogIdFilter* next;       // next filter in id order
    int32_t include;            // 1 INCLUDE, 0 EXCLUDE
    uint32_t id;                // category x 100000 + message number (0: the whole category)
    int32_t severity;           // INCLUDE: 0 to 7 or 100; EXCLUDE: -1
    char comment[512];
};

// A log receiver of LOGHOSTS. A group record holds only kind, name and members; the member
// array belongs to the record until Cfg_FreeLogReceiver.
struct CfgLogReceiverRec {
    int32_t kind;  // 1 FWLOG, 2 SYSLOG, 4 SNMP2C, 8 group; 0 an SNMPTRAP line
    char name[32];
    uint16_t port;
    char address[32];
    char routingTable[32];       // PBRTABLE; empty when none
    char facility[32];           // SYSLOG: "local0" ...; "ERROR" for a code without a name
    uint32_t facilityOrPort;     // SYSLOG facility code, FWLOG port, 0 for SNMP2C
    uint32_t portOrAlarmLevel;   // SYSLOG port, SNMP2C ALARMTRIGGER level (-1 NONE)
    char community[128];
    uint32_t repeat;
    int32_t defaultFilter;
    uint32_t severityFilter;     // bit n: severity n is sent
    const CfgLogIdFilter* messageFilters;  // null when none
    uint32_t memberCount;
    char (*members)[32];         // groups: the members' names, allocated
};

uint32_t Cfg_GetLogReceiverCount();
// 0 also when the member array of a group cannot be allocated.
int32_t Cfg_GetLogReceiver(CfgOrigin* origin, CfgLogReceiverRec* record, uint32_t index);
// Frees the member array of a filled record and nulls it; the member count stays.
void Cfg_FreeLogReceiver(CfgLogReceiverRec* record);

struct CfgIfaceGroupRec {
    char name[32];
    uint8_t flags;  // bit 0: EQUIVALENT
    const char* members;
};

uint32_t Cfg_GetIfaceGroupCount();
int32_t Cfg_GetIfaceGroup(CfgOrigin* origin, CfgIfaceGroupRec* record, uint32_t index);

struct CfgArpRec {
    char address[32];
    char iface[32];
    char type[32];  // "Reslvng", "Unknown", "Dynamic", "STATIC ", "PUBLISH", "XPUBLSH", "UNKNOWN"
    char mac[32];   // "xx-xx-xx-xx-xx-xx", empty when none was given
};

uint32_t Cfg_GetArpCount();
int32_t Cfg_GetArp(CfgOrigin* origin, CfgArpRec* record, uint32_t index);

// ---- IPsec ----

// The key sizes of one variable-key cipher family over a proposal list.
struct CfgKeySizes {
    uint32_t minimum;  // all ones when the family is not used
    uint32_t maximum;
    uint32_t preferred;  // the first nonzero default in list order
};

// The summary of one proposal list: which cipher families and hash functions its proposals
// use, the smallest lifetimes and the mode.
struct CfgProposalListRec {
    char name[40];
    int32_t aes;  // "aes-cbc" or "rijndael-cbc"
    int32_t blowfish;
    int32_t twofish;
    int32_t cast128;
    int32_t des3;
    int32_t des;
    int32_t nullCipher;
    CfgKeySizes aesKeys;
    CfgKeySizes blowfishKeys;
    CfgKeySizes twofishKeys;
    int32_t sha1;
    int32_t md5;
    int32_t xcbc;
    uint32_t lifeSeconds;
    uint32_t lifeKilobytes;
    int32_t mode;       // 0 not given, 1 transport, 2 tunnel, 3 the entries differ
    int32_t firstLine;  // smallest line of the list and its entries
    // IPsec lists: the AH and IPComp proposals among its entries and their chains' members.
    // They add no algorithm of their own protection to the summary (a 9.x list offers ESP only).
    uint32_t ahOrIpcompProposals;
};

// IKE lists (the first entry is an IKE proposal) and IPsec lists (all others), in store order.
uint32_t Cfg_GetIkeProposalListCount();
int32_t Cfg_GetIkeProposalList(CfgOrigin* origin, CfgProposalListRec* record, uint32_t index);
uint32_t Cfg_GetIpsecProposalListCount();
int32_t Cfg_GetIpsecProposalList(CfgOrigin* origin, CfgProposalListRec* record, uint32_t index);
// The index-th list of the kind (ike 1: IKE lists), summarised.
int32_t Cfg_SummarizeProposalList(CfgOrigin* origin, CfgProposalListRec* record, uint32_t index, int32_t ike);

struct CfgIdListRec {
    char name[32];
};

uint32_t Cfg_GetIdListCount();
int32_t Cfg_GetIdList(CfgOrigin* origin, CfgIdListRec* record, uint32_t index);

struct CfgIdRec {
    int32_t type;  // 0 IP, 1 DNS, 2 EMAIL, 5 LDAP_DN
    char name[32];
    char value[256];
    int32_t connId;
    int32_t remoteId;
};

// The members of the first ID list of that name (any case); 0 for an unknown name. The origin
// is the member's own.
uint32_t Cfg_GetIdCount(const char* listName);
int32_t Cfg_GetId(CfgOrigin* origin, CfgIdRec* record, const char* listName, uint32_t index);

struct CfgLdapRec {
    int32_t addressKind;  // 1 an address, 0 a DNS name
    char server[64];
    uint16_t port;  // 0 when not given
    char bindName[32];
    char password[32];
};

uint32_t Cfg_GetLdapCount();
int32_t Cfg_GetLdap(CfgOrigin* origin, CfgLdapRec* record, uint32_t index);

// Keys hold any key a line can carry, so that a limit check sees an overlong key whole.
enum : uint32_t { kCfgKeyTextSize = 8192 };

struct CfgRemoteIdRec {
    int32_t idType;  // as CfgIdRec's type; 0 when the entry names no ID
    char idValue[256];
    int32_t hexKey;  // 1 HEX (the digits after "0x"), 0 ASCII
    char key[kCfgKeyTextSize];
};

uint32_t Cfg_GetRemoteIdCount();
int32_t Cfg_GetRemoteId(CfgOrigin* origin, CfgRemoteIdRec* record, uint32_t index);

// A pre-shared-key AUTH entry without CONN_AUTH.
struct CfgPskRec {
    int32_t hexKey;
    char name[32];
    char key[kCfgKeyTextSize];
};

uint32_t Cfg_GetPskCount();
int32_t Cfg_GetPsk(CfgOrigin* origin, CfgPskRec* record, uint32_t index);

// The IKE config-mode pool: texts as written; null references when not given.
struct CfgConfigModePoolRec {
    char ipPoolName[32];
    const char* pool;
    char netmask[32];
    const char* subnets;
    char dhcpServer[32];
    char dnsServer[32];
    char nbnsServer[32];
};

// Always 1; an empty record and origin {0, 0} when the text had no CFGMODEPOOL line.
int32_t Cfg_GetConfigModePool(CfgOrigin* origin, CfgConfigModePoolRec* record);

// How a tunnel authenticates: its AUTH entry and what that entry names.
struct CfgTunnelAuthRec {
    int32_t kind;            // 0 pre-shared key, 1 certificates
    char entryName[32];      // pre-shared key only
    int32_t connAuth;
    int32_t localIdEnforce;
    char hostCert[32];       // certificates only
    int32_t localIdType;     // 0 IP, 1 DNS, 2 EMAIL, 5 DN
    char localIdValue[256];
    char idList[32];         // empty: none
    uint32_t rootCertCount;
    char** rootCerts;        // heap texts in the entry's order; Cfg_FreeTunnel releases them
};

// An IPsec tunnel (IPSEC CONN line). Text references live until Cfg_Cleanup.
struct CfgTunnelRec {
    char name[32];
    char ikeProposalList[32];
    char ipsecProposalList[32];
    int32_t gatewayByDns;
    char gatewayDns[64];     // the whole stored name (63 characters)
    int32_t xauth;
    int32_t xauthClient;
    char xauthUser[64];
    char xauthPassword[64];
    char localIp[32];
    char slaveLocalIp[32];
    char sharedLocalIp[32];
    const char* gateway;     // "" when defaulted, the expression as written, null when by DNS
    const char* localNet;
    const char* remoteNet;
    uint32_t mtu;            // all ones when not given
    const char* routingTable;  // "" when none
    int32_t encapsulation;   // 1 transport, 2 tunnel
    int32_t configMode;
    int32_t forceOpen;
    int32_t deadPeerDetection;
    int32_t eap;
    int32_t scip;
    uint32_t maxIpsecPerIke;
    uint32_t maxIpsecLimitViolations;
    int32_t aggressiveMode;
    int32_t saGranularity;   // 0 per net, 1 per host, 2 per protocol, 3 per port
    int32_t natTraversal;    // 0 auto, 1 force, 2 disable
    int32_t pfs;             // 0 off, 1 PFS, 2 PFS with identity
    int32_t pfsGroup;
    int32_t ikeGroup;
    int32_t dontVerifyPad;
    int32_t dhcpOverIpsec;
    int32_t addRoute;
    int32_t keepalive;       // 0 off, 1 automatic, 2 explicit addresses
    char keepaliveSource[32];
    char keepaliveDest[32];
    CfgTunnelAuthRec auth;
};

uint32_t Cfg_GetTunnelCount();
int32_t Cfg_GetTunnel(CfgOrigin* origin, CfgTunnelRec* record, uint32_t index);
// Frees the root-certificate names and nulls the list; the count stays. Null is allowed.
void Cfg_FreeTunnel(CfgTunnelAuthRec* auth);

// ---- user authentication ----

// A USERAUTHSERVERS server. The address is the IP expression as written (valid until
// Cfg_Cleanup).
struct CfgAuthServerRec {
    char name[32];
    uint8_t type;  // 1 RADIUS
    uint16_t port;
    uint16_t retryTime;
    char secret[100];
    char routingTable[32];  // empty: none
    const char* address;
};

uint32_t Cfg_GetAuthServerCount();
int32_t Cfg_GetAuthServer(CfgOrigin* origin, CfgAuthServerRec* record, uint32_t index);

// An ACCOUNTINGSERVERS server; no pointer into the parser's stores.
struct CfgAcctServerRec {
    char name[32];
    uint8_t type;
    uint16_t port;
    uint16_t retryTime;
    char secret[100];
    char routingTable[32];
    char address[32];
};

uint32_t Cfg_GetAcctServerCount();
int32_t Cfg_GetAcctServer(CfgOrigin* origin, CfgAcctServerRec* record, uint32_t index);

// A local user database, and its users (found by the database's name in any case).
struct CfgUserDbRec {
    char name[32];
};

uint32_t Cfg_GetUserDbCount();
int32_t Cfg_GetUserDb(CfgOrigin* origin, CfgUserDbRec* record, uint32_t index);

// A user: an empty password when the line gave none.
struct CfgUserRec {
    char name[128];
    char password[128];
    char groups[128];
    char poolAddress[32];   // as written; empty when none
    const char* routeNet;   // the ROUTE NET expression as written; null when none
    uint32_t routeMetric;
    int32_t passwordCut;    // 1: the line's password was longer than 127 characters and is cut to them
};

uint32_t Cfg_GetUserCount(const char* dbName);
int32_t Cfg_GetUser(CfgOrigin* origin, CfgUserRec* record, const char* dbName, uint32_t index);

// A user-authentication rule. Server lists are the servers' names joined by commas.
struct CfgAuthRuleRec {
    char name[32];
    const char* ifaces;
    const char* source;
    const char* dest;         // null when none
    int32_t authSource;       // 0 DISALLOW, 1 RADIUS, 2 LOCAL
    int32_t radiusMethod;     // 0 PAP, 1 CHAP, 4 EAP
    uint32_t challengeExpire;
    int32_t agent;            // 0 HTTP, 1 XAUTH, 2 HTTPS, 3 PPP, 4 EAP
    int32_t loginType;        // 0 FORM, 1 BASICAUTH
    char realm[100];          // empty for the default realm
    char htmlDir[30];
    char hostCert[32];
    char rootCert[32];
    uint32_t idleTimeout;
    uint32_t sessionTimeout;
    int32_t useServerTimeouts;
    int32_t multipleLogins;
    uint32_t replaceIdleTimeout;
    CfgLogOptionsRec logOptions;
    char radiusServers[8192];  // RADIUS rules only
    char acctServers[8192];    // RADIUS and LOCAL rules
    uint32_t acctStatistics;   // 1 bytes sent, 2 bytes received, 4/8 packets, 16 session time, 32 interim
    uint32_t interimInterval;  // 0 without DOINTERIM
    uint32_t pppAuthTypes;     // 1 none, 2 PAP, 4 CHAP, 8 MS-CHAP, 16 MS-CHAPv2
    int32_t eapMethod;
    uint32_t eapMethodNumber;
    char localDb[32];
};

uint32_t Cfg_GetAuthRuleCount();
int32_t Cfg_GetAuthRule(CfgOrigin* origin, CfgAuthRuleRec* record, uint32_t index);

// ---- dynamic routing policies ----

// A DYNROUTINGPOLICY FILTER line. `handle` identifies the policy for its actions' pairs.
struct CfgDynRoutingPolicyRec {
    uintptr_t handle;
    const char* source;  // FROMSYS or FROMTABLE sources as written
    int32_t fromTable;
    char name[32];
    const char* destIface;       // null when not given
    const char* destNet;         // DESTNET or DESTNET_IN as written; null when not given
    const char* destNetExactly;  // null when not given
    uint32_t tagLow, tagHigh;
    uint32_t metricLow, metricHigh;
    uint32_t routeType;
    char nextHop[32];
    char routerId[32];
    CfgLogOptionsRec log;  // empty texts unless LOG or XLOG was given
};

uint32_t Cfg_GetDynRoutingPolicyCount();
int32_t Cfg_GetDynRoutingPolicy(CfgOrigin* origin, CfgDynRoutingPolicyRec* record, uint32_t index);

struct CfgDrpAddRouteRec {
    const char* table;  // routing tables as written
    int32_t offsMetric;
    int32_t offsMetricType2;
    uint32_t limitMetricLow, limitMetricHigh;
    int32_t overrideStatic;
    int32_t allowDefault;
    const char* proxyArp;  // null when not given
};

struct CfgDrpExportOspfRec {
    char process[32];
    uint32_t setTag;
    uint32_t setRouteType;
    int32_t offsMetric;
    uint32_t limitMetricLow, limitMetricHigh;
    char setForward[32];
};

// The actions of one policy, in store order; an unknown handle counts 0.
uint32_t Cfg_GetDrpAddRouteCount(uintptr_t policy);
int32_t Cfg_GetDrpAddRoute(CfgOrigin* origin, CfgDrpAddRouteRec* record, uintptr_t policy, uint32_t index);
uint32_t Cfg_GetDrpExportOspfCount(uintptr_t policy);
int32_t Cfg_GetDrpExportOspf(CfgOrigin* origin, CfgDrpExportOspfRec* record, uintptr_t policy, uint32_t index);

// ---- OSPF ----

struct CfgOspfProcessRec {
    char name[32];
    char routerId[32];
    char routerIdHaMaster[32];
    char routerIdHaSlave[32];
    uint64_t referenceBandwidth;  // bits per second
    int32_t rfc1583;
    uint32_t spfHoldTime;
    uint32_t spfDelay;
    uint32_t lsaGroupPacing;
    uint32_t memoryMaxUsage;
    uint32_t routesHoldTime;
    int32_t authType;  // 0 null, 1 authentication-key, 2 message-digest-key
    uint32_t authId;
    int32_t authMd5;
    char authKey[64];
    int32_t authGiven;
    uint32_t debugPacket, debugHello, debugDdesc, debugExchange, debugLsa, debugSpf, debugRoute;
    CfgLogOptionsRec log;  // always filled ("default" and no receiver without LOG or XLOG)
};

uint32_t Cfg_GetOspfProcessCount();
int32_t Cfg_GetOspfProcess(CfgOrigin* origin, CfgOspfProcessRec* record, uint32_t index);

struct CfgOspfAreaRec {
    char name[32];
    char id[32];
    int32_t stub;
    int32_t summarize;
    uint32_t stubMetric;
    int32_t nssa;
    const char* externalFilter;   // null when not given
    const char* interAreaFilter;  // null when not given
};

// The areas of the first process of that name (any case).
uint32_t Cfg_GetOspfAreaCount(const char* process);
int32_t Cfg_GetOspfArea(CfgOrigin* origin, CfgOspfAreaRec* record, const char* process, uint32_t index);

struct CfgOspfAggregateRec {
    char network[64];
    int32_t advertise;
};

uint32_t Cfg_GetOspfAggregateCount(const char* process, const char* area);
int32_t Cfg_GetOspfAggregate(CfgOrigin* origin, CfgOspfAggregateRec* record, const char* process, const char* area,
                             uint32_t index);

struct CfgOspfIfaceRec {
    char name[32];
    uint16_t metric;
    uint64_t bandwidth;  // bits per second, 0 when not given
    uint16_t helloInterval;
    uint32_t rtrDeadInterval;
    uint32_t rxmtInterval;
    uint8_t rtrPrio;
    uint32_t infTransDelay;
    uint32_t waitInterval;
    int32_t passive;
    int32_t ignoreMtu;
    int32_t ifaceType;  // 0 AUTO, 1 BROADCAST, 3 POINT-TO-MULTIPOINT, 4 POINT-TO-POINT
    char network[64];
    int32_t authType;
    uint32_t authId;
    int32_t authMd5;
    char authKey[64];
    int32_t authGiven;
};

// The OSPF interfaces of the named process whose area has that name, in store order.
uint32_t Cfg_GetOspfIfaceCount(const char* process, const char* area);
int32_t Cfg_GetOspfIface(CfgOrigin* origin, CfgOspfIfaceRec* record, const char* process, const char* area,
                         uint32_t index);

struct CfgOspfNeighborRec {
    char iface[32];
    char ip[32];
    uint32_t metric;
};

// The neighbours of those interfaces, interface by interface.
uint32_t Cfg_GetOspfNeighborCount(const char* process, const char* area);
int32_t Cfg_GetOspfNeighbor(CfgOrigin* origin, CfgOspfNeighborRec* record, const char* process, const char* area,
                            uint32_t index);

struct CfgOspfVlinkRec {
    char name[32];
    char neighborId[32];
    int32_t authType;
    uint32_t authId;
    int32_t authMd5;
    char authKey[64];
    int32_t authGiven;
};

// The virtual links of the named process whose transit area has that name.
uint32_t Cfg_GetOspfVlinkCount(const char* process, const char* area);
int32_t Cfg_GetOspfVlink(CfgOrigin* origin, CfgOspfVlinkRec* record, const char* process, const char* area,
                         uint32_t index);

// ---- routing tables ----

// A routing table: index 0 is the main table, with the empty name.
struct CfgRouteTableRec {
    char name[32];
    int32_t ordering;  // 0 default, 1 first, 2 only
    int32_t noIfaceRoutes;
};

uint32_t Cfg_GetRouteTableCount();
int32_t Cfg_GetRouteTable(CfgOrigin* origin, CfgRouteTableRec* record, uint32_t index);

// One HOST block of a route's MONITOR, read in place by the model.
struct CfgRouteHost {
    uint32_t required;
    uint32_t address;         // network order, 0 when none
    char addressText[32];
    uint32_t port;            // PORT, or the URL's port
    uint32_t protocol;        // 1 ICMP, 4 TCP, 8 HTTP
    uint32_t interval;        // default 10
    uint32_t sample;          // default 10
    uint32_t maxLoss;         // default 2
    uint32_t maxLatency;      // default 800, at most interval x 1000
    // The URL of an HTTP monitor, taken apart (expanded path and query).
    char user[64];
    char password[64];
    char host[256];
    uint32_t httpPort;
    char path[1024];
    char query[1024];
    char url[1024];           // as written (at most 1023 characters)
    char responseData[1496];
};

// One route line of a routing table.
struct CfgRouteRec {
    char iface[32];           // empty for a SWITCHED route
    const char* network;
    char gateway[32];         // empty when none or "0.0.0.0"
    char localIp[32];         // empty when none or "0.0.0.0"
    const char* proxyArp;     // never null (empty: none)
    uint32_t metric;
    int32_t arpIntervalSet;
    uint32_t arpInterval;
    uint32_t monitor;         // 1 IFACE, 2 ARP, 4 PING, 8 HOST; 0 for a switched route
    int32_t pingIntervalSet;
    uint32_t pingInterval;
    int32_t gracePeriod;
    int32_t reqReachable;     // -1 all (also a MONITOR block without REQREACHABLE), 0 none
    // The route's HOST blocks in place (not copies), valid until Cfg_Cleanup.
    const CfgRouteHost* const* hosts;
    uint32_t hostCount;
    const char* switched;     // the SWITCHED interfaces, null for other routes
};

// The routes of the table of that name (any case; "" is the main table; "main" is a table
// only when a PBRTABLE line named one so).
uint32_t Cfg_GetRouteCount(const char* table);
int32_t Cfg_GetRoute(CfgOrigin* origin, CfgRouteRec* record, const char* table, uint32_t index);

// ---- DHCP ----

// Stored records of the DHCP server section, read in place by the model.

// One CUSTOM block of a server row; the list runs from the row's last block to its first.
struct CfgDhcpCustomOption {
    int32_t code;    // 1 to 255, unique within a row
    int32_t type;    // 0 UINT8, 1 UINT8LIST, 2 UINT16, 3 UINT16LIST, 4 UINT32, 5 UINT32LIST,
                     // 6 IP4, 7 IP4LIST, 8 STRING, 9 BINARY
    uint32_t length;       // value bytes, at most 255
    const uint8_t* value;  // integers big-endian; addresses 4 bytes each; STRING without NUL
    const CfgDhcpCustomOption* next;
};

// One STATIC line of a DHCPSERVERPOOL section.
struct CfgDhcpStaticHost {
    uint32_t address;  // network byte order
    char addressText[32];
    int32_t reserved;  // 0
    uint8_t mac[6];
    const CfgDhcpStaticHost* next;  // the list runs from the pool's last STATIC line to its first
};

// One DHCPSERVERPOOL section, reached through the server rows that name it.
struct CfgDhcpServerPool {
    char name[32];
    const char* rangeName;  // the IPRANGE network object's name; null before IPRANGE
    uint32_t netmask;       // network byte order
    char netmaskText[32];
    const CfgDhcpStaticHost* hosts;  // null: no STATIC line
};

struct CfgDhcpRelayRec {
    char name[32];
    int32_t action;  // 0 IGNORE, 1 RELAY, 2 BOOTPFWD
    const char* srcIface;
    const char* offerFilter;
    const char* servers;
    CfgLogOptionsRec logOptions;
    int32_t addRoute;
    char localIp[32];
    char gateway[32];
    const char* proxyArp;
    const char* routingTable;  // null: the main table
    uint32_t maxPerIface;
    int32_t agentIp;  // 0 RECV, 1 SEND
    int32_t allowNullOffers;
};

uint32_t Cfg_GetDhcpRelayCount();
int32_t Cfg_GetDhcpRelay(CfgOrigin* origin, CfgDhcpRelayRec* record, uint32_t index);

struct CfgDhcpServerRec {
    char name[32];
    const char* iface;
    const char* network;
    char netmask[32];
    CfgLogOptionsRec logOptions;
    char gateway[32];
    char dns1[32];
    char dns2[32];
    char nbns1[32];
    char nbns2[32];
    char nextServer[32];
    uint32_t leaseTime;
    char domain[256];
    char tftpServer[256];
    char bootFile[256];
    const CfgDhcpCustomOption* customOptions;  // newest first
    const CfgDhcpServerPool* pool;
};

uint32_t Cfg_GetDhcpServerCount();
int32_t Cfg_GetDhcpServer(CfgOrigin* origin, CfgDhcpServerRec* record, uint32_t index);

// ---- pools ----

struct CfgIpPoolRec {
    char name[32];
    int32_t hasIface;
    char iface[32];
    const char* serverFilter;
    const char* server;
    const char* routingTable;  // the table's name; null when not given
    char recvIface[32];
    char senderIp[32];
    uint32_t prefetch;
    uint32_t maxFree;
    uint32_t maxClients;
    const char* ipFilter;
    char macLow[32];
    char macHigh[32];
};

uint32_t Cfg_GetIpPoolCount();
int32_t Cfg_GetIpPool(CfgOrigin* origin, CfgIpPoolRec* record, uint32_t index);

struct CfgNatPoolRec {
    char name[32];
    char ipPoolName[32];
    const char* addressRange;
    uint16_t count;
    uint16_t flags;  // 0x02 FIXED, 0x04 STATELESS, 0x08 STATEFUL, 0x40 always, 0x80 IPPOOL
    uint16_t expire;
    uint16_t unused;
    uint32_t maxStates;
    const char* proxyArp;
};

uint32_t Cfg_GetNatPoolCount();
int32_t Cfg_GetNatPool(CfgOrigin* origin, CfgNatPoolRec* record, uint32_t index);

// 1 when the word is one of the parser's reserved words (compared ignoring case), else 0;
// the model refuses such words as object names.
int32_t Cfg_IsReservedWord(const char* word);

// Log level names (any of them, ignoring case; -1 when unknown) and the first name of a level
// (null when none). Stateless, like the reserved words.
int32_t Cfg_LogLevelId(const char* name);
const char* Cfg_LogLevelName(int32_t level);

// ---- The settings catalogue ----------------------------------------------------------------
// After a parse (before Cfg_Cleanup) the SETTINGS values are read group by group: the groups
// present for the target version and modules, then one packed list per group. A list is built
// from the store at the time of the call and belongs to the caller; the names of the group
// "Unknown" point into the parse's unknown-settings text and die with Cfg_Cleanup.

enum : uint16_t {
    CfgSettingType_Number = 1,  // signed 32-bit with a range
    CfgSettingType_Bool = 2,
    CfgSettingType_Short = 3,   // unsigned 16-bit with a range
    CfgSettingType_Text = 4,
    CfgSettingType_Enum = 5,    // one keyword of a list
};

// The entries are packed back to back without alignment; `size` steps from one to the next.
struct CfgSettingsList {
    uint32_t count;
    uint8_t* entries;
};

struct CfgSettingKeyword {
    const char* keyword;
    int32_t number;
    const char* description;
};

// The groups present now: at most `capacity` short and long names are written, in table
// order; the answer is the number of groups present (it may exceed what was written).
uint32_t Cfg_GetSettingsGroups(const char** shortNames, const char** longNames, uint32_t capacity);
uint32_t Cfg_GetSettingsGroupCount();
// One entry per present setting of the group (short name in any case), or null when the group
// is not present, the group "Unknown" is empty, or memory ran out.
CfgSettingsList* Cfg_GetSettingsList(const char* group);
// Frees a list; null does nothing.
void Cfg_FreeSettingsList(CfgSettingsList* list);

// The layout of one packed entry (`CfgSettingDesc`): a header, the type's payload, then its
// trailing data (texts, or keyword records). Integers are little-endian, pointers 8 bytes.
// Every field is read and written through the functions below, with memcpy, never through a
// misaligned pointer; no caller computes an offset.
namespace cfgdesc {

static_assert(std::endian::native == std::endian::little, "entries are little-endian");
static_assert(sizeof(void*) == 8, "the entry layout is the one for 8-byte pointers");

enum : uint32_t {
    kIsSet = 0,
    kDynamic = 4,
    kName = 8,
    kDescription = 16,
    kType = 24,
    kSpare = 26,
    kSize = 28,
    kHeaderSize = 32,
    kPayload = kHeaderSize,
    // Number: min, max, value (signed 32-bit each).
    kNumberSize = kPayload + 12,
    // Bool: value (32-bit).
    kBoolSize = kPayload + 4,
    // Short: min, max, value (unsigned 16-bit each).
    kShortSize = kPayload + 6,
    // Text: valueOffset, defaultOffset (both from the payload's start; 0: none), maxLength
    // (-1: no limit), then the texts with their terminators.
    kTextFixedSize = kPayload + 12,
    kTextFirstOffset = 12,
    // Enum: defaultValue, value, keywordCount, then the keyword records.
    kEnumFixedSize = kPayload + 12,
    kKeywordSize = 20,  // keyword pointer, number, description pointer
};

template <typename T>
inline T Get(const uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}
template <typename T>
inline void Put(uint8_t* at, T value) {
    std::memcpy(at, &value, sizeof value);
}

}  // namespace cfgdesc

// An entry's fields, unpacked. Which payload fields mean something depends on `type`.
struct CfgSettingView {
    uint32_t isSet;
    uint32_t dynamic;
    const char* name;
    const char* description;
    uint16_t type;
    uint32_t size;
    int32_t min;           // number, short
    int32_t max;
    int32_t value;         // number, bool, short, enum
    int32_t defaultValue;  // enum
    uint32_t keywordCount; // enum
    const char* text;      // text: the value, or null when valueOffset is 0
    const char* defaultText;  // text: null when defaultOffset is 0
    int32_t maxLength;     // text
};

inline CfgSettingView CfgSettingDesc_Read(const uint8_t* e) {
    using namespace cfgdesc;
    CfgSettingView v{};
    v.isSet = Get<uint32_t>(e + kIsSet);
    v.dynamic = Get<uint32_t>(e + kDynamic);
    v.name = Get<const char*>(e + kName);
    v.description = Get<const char*>(e + kDescription);
    v.type = Get<uint16_t>(e + kType);
    v.size = Get<uint32_t>(e + kSize);
    const uint8_t* p = e + kPayload;
    switch (v.type) {
    case CfgSettingType_Number:
        v.min = Get<int32_t>(p);
        v.max = Get<int32_t>(p + 4);
        v.value = Get<int32_t>(p + 8);
        break;
    case CfgSettingType_Bool:
        v.value = Get<int32_t>(p);
        break;
    case CfgSettingType_Short:
        v.min = Get<uint16_t>(p);
        v.max = Get<uint16_t>(p + 2);
        v.value = Get<uint16_t>(p + 4);
        break;
    case CfgSettingType_Text: {
        uint32_t valueOffset = Get<uint32_t>(p);
        uint32_t defaultOffset = Get<uint32_t>(p + 4);
        v.text = valueOffset ? reinterpret_cast<const char*>(p + valueOffset) : nullptr;
        v.defaultText = defaultOffset ? reinterpret_cast<const char*>(p + defaultOffset) : nullptr;
        v.maxLength = Get<int32_t>(p + 8);
        break;
    }
    case CfgSettingType_Enum:
        v.defaultValue = Get<int32_t>(p);
        v.value = Get<int32_t>(p + 4);
        v.keywordCount = Get<uint32_t>(p + 8);
        break;
    default:
        break;
    }
    return v;
}

// The index-th keyword record of an enum entry (index below its keywordCount).
inline CfgSettingKeyword CfgSettingDesc_Keyword(const uint8_t* e, uint32_t index) {
    using namespace cfgdesc;
    const uint8_t* k = e + kEnumFixedSize + size_t(index) * kKeywordSize;
    return {Get<const char*>(k), Get<int32_t>(k + 8), Get<const char*>(k + 12)};
}

// Writers, for whoever builds entries (the catalogue, and test stand-ins of the parser). The
// header goes first; `size` is the whole entry, written by the header writer.
inline void CfgSettingDesc_WriteHeader(uint8_t* e, uint32_t isSet, uint32_t dynamic,
                                       const char* name, const char* description, uint16_t type,
                                       uint32_t size) {
    using namespace cfgdesc;
    Put<uint32_t>(e + kIsSet, isSet);
    Put<uint32_t>(e + kDynamic, dynamic);
    Put<const char*>(e + kName, name);
    Put<const char*>(e + kDescription, description);
    Put<uint16_t>(e + kType, type);
    Put<uint16_t>(e + kSpare, 0);
    Put<uint32_t>(e + kSize, size);
}
inline void CfgSettingDesc_WriteNumber(uint8_t* e, int32_t min, int32_t max, int32_t value) {
    using namespace cfgdesc;
    Put<int32_t>(e + kPayload, min);
    Put<int32_t>(e + kPayload + 4, max);
    Put<int32_t>(e + kPayload + 8, value);
}
inline void CfgSettingDesc_WriteBool(uint8_t* e, int32_t value) {
    cfgdesc::Put<int32_t>(e + cfgdesc::kPayload, value);
}
inline void CfgSettingDesc_WriteShort(uint8_t* e, uint16_t min, uint16_t max, uint16_t value) {
    using namespace cfgdesc;
    Put<uint16_t>(e + kPayload, min);
    Put<uint16_t>(e + kPayload + 2, max);
    Put<uint16_t>(e + kPayload + 4, value);
}
// Bytes of a text entry: the value and, when there is one, the default text, with terminators.
inline size_t CfgSettingDesc_TextSize(size_t valueLength, bool hasDefault, size_t defaultLength) {
    return cfgdesc::kTextFixedSize + valueLength + 1 + (hasDefault ? defaultLength + 1 : 0);
}
// Writes the payload and both texts (defaultText null: none); the entry must have the room
// CfgSettingDesc_TextSize gives.
inline void CfgSettingDesc_WriteText(uint8_t* e, const char* value, size_t valueLength,
                                     const char* defaultText, size_t defaultLength,
                                     int32_t maxLength) {
    using namespace cfgdesc;
    uint8_t* p = e + kPayload;
    uint32_t defaultOffset = defaultText ? uint32_t(kTextFirstOffset + valueLength + 1) : 0;
    Put<uint32_t>(p, kTextFirstOffset);
    Put<uint32_t>(p + 4, defaultOffset);
    Put<int32_t>(p + 8, maxLength);
    std::memcpy(p + kTextFirstOffset, value, valueLength);
    p[kTextFirstOffset + valueLength] = 0;
    if (defaultText) {
        std::memcpy(p + defaultOffset, defaultText, defaultLength);
        p[defaultOffset + defaultLength] = 0;
    }
}
inline size_t CfgSettingDesc_EnumSize(uint32_t keywordCount) {
    return cfgdesc::kEnumFixedSize + size_t(keywordCount) * cfgdesc::kKeywordSize;
}
inline void CfgSettingDesc_WriteEnum(uint8_t* e, int32_t defaultValue, int32_t value,
                                     uint32_t keywordCount) {
    using namespace cfgdesc;
    Put<int32_t>(e + kPayload, defaultValue);
    Put<int32_t>(e + kPayload + 4, value);
    Put<uint32_t>(e + kPayload + 8, keywordCount);
}
inline void CfgSettingDesc_WriteKeyword(uint8_t* e, uint32_t index, const CfgSettingKeyword& k) {
    using namespace cfgdesc;
    uint8_t* at = e + kEnumFixedSize + size_t(index) * kKeywordSize;
    Put<const char*>(at, k.keyword);
    Put<int32_t>(at + 8, k.number);
    Put<const char*>(at + 12, k.description);
}

// ---- Section descriptions ------------------------------------------------------------------
// The 8.x comment block written before a section (lines ending CR LF, the last one "#"), by
// the name its first line carries, compared ignoring ASCII case; null for any other name.
const char* Cfg_GetSectionDescription(const char* name);

// ---- ALG definitions -----------------------------------------------------------------------
struct CfgAlgRec {
    char name[32];         // empty when the section had no name line
    char type[32];         // the type word as written
    const char* settings;  // the setting lines, each ended by CR LF; valid until Cfg_Cleanup
};

// Definitions in the order of their ALG sections; the origin is the name line's (0 without).
uint32_t Cfg_GetAlgCount();
int32_t Cfg_GetAlg(CfgOrigin* origin, CfgAlgRec* record, uint32_t index);

// ---- Schedules -----------------------------------------------------------------------------
// A schedule is handed out exactly as it is stored; rules and list entries embed a copy.
struct CfgDateTime {
    uint16_t year;  // all fields 0: not given
    uint8_t month;
    uint8_t day;
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
};

enum : uint32_t { kCfgTimespecRanges = 12 };

struct CfgTimespecRange {
    uint16_t start;  // minutes since midnight, 0 to 1440
    uint16_t end;
};

// A day's ranges, sorted by start; none overlap or touch. count 0: no time on that day.
struct CfgTimespecDay {
    CfgTimespecRange ranges[kCfgTimespecRanges];
    uint32_t count;
};

struct CfgScheduleRec {
    char name[32];
    CfgDateTime start;
    CfgDateTime stop;
    CfgTimespecDay days[7];  // MON to SUN
    int32_t isInline;        // 1: an inline TIMESPEC of a rule or list entry
    uint32_t line;
    int32_t disabled;
};

// Every schedule of the parse, inline ones included, in the order they were made.
uint32_t Cfg_GetScheduleCount();
int32_t Cfg_GetSchedule(CfgOrigin* origin, CfgScheduleRec* record, uint32_t index);

// ---- Services and access rules -------------------------------------------------------------
// A service definition as the SERVICES section keeps it; the model decodes it in place. Port
// pairs and ICMP expressions small enough live inside the definition (the limits are part of
// the format), larger ones on the heap; `pairs` and `icmp` point at whichever holds them.
enum : uint32_t {
    kCfgServiceInlinePairs = 5,     // 20 bytes of port pairs
    kCfgServiceInlineIcmp = 26,     // an ICMP expression shorter than 27 bytes
    kCfgIcmpExpressionMax = 2048,
    kCfgServiceGroupMax = 1024,
    kCfgPortListMax = 255,
};

enum : uint16_t {
    CfgService_Ports = 1,       // one source and one destination range
    CfgService_PortLists = 2,
    CfgService_Icmp = 3,
    CfgService_Protocols = 4,   // also the "all" service, with every protocol
    CfgService_Group = 5,
};

struct CfgPortRange {
    uint16_t low;
    uint16_t high;
};

struct CfgServiceDef {
    uint16_t type;
    uint8_t icmpRet;
    uint8_t udp;
    uint8_t tcp;
    uint8_t synRelay;
    CfgPortRange src;              // type 1
    CfgPortRange dest;
    uint8_t srcCount;              // type 2: the source pairs, then the destination pairs
    uint8_t destCount;
    CfgPortRange* pairs;
    CfgPortRange inlinePairs[kCfgServiceInlinePairs];
    uint16_t icmpLength;           // type 3: [type, 0] or [type, n, low, high, ...] entries
    uint8_t* icmp;                 // null when the service names no type
    uint8_t inlineIcmp[kCfgServiceInlineIcmp];
    uint32_t protocols[8];         // type 4: bit p of word p / 32
    uint32_t memberCount;          // type 5
    const CfgServiceDef** members;
    char* memberText;
    char alg[32];
    uint32_t algMaxSessions;
    int32_t timeoutsGiven;
    uint32_t initial;
    uint32_t establish;
    uint32_t closing;
};

struct CfgServiceRec {
    char name[32];
    const CfgServiceDef* definition;  // valid until Cfg_Cleanup
};

uint32_t Cfg_GetServiceCount();
int32_t Cfg_GetService(CfgOrigin* origin, CfgServiceRec* record, uint32_t index);

struct CfgAccessRec {
    char name[32];
    char action[32];      // "Drop", "Accept", "Expect"
    const char* iface;    // the interface expression as written
    const char* network;  // the network expression as written
    CfgLogOptionsRec logOptions;
};

uint32_t Cfg_GetAccessCount();
int32_t Cfg_GetAccess(CfgOrigin* origin, CfgAccessRec* record, uint32_t index);

// ---- Black and white lists -----------------------------------------------------------------
struct CfgListEntryRec {
    char address[64];        // as written
    char service[32];        // the defined service's name; empty for none
    int32_t protocol;        // 1 TCP, 2 UDP, 3 ICMP, 4 OTHER, 5 TCPUDP, 6 ALL, 7 a service
    uint32_t port;           // TCP, UDP and TCPUDP only; 0 for none
    char scheduleName[32];   // empty without a schedule and for an inline one
    CfgScheduleRec schedule; // a copy; all zero without a schedule
};

uint32_t Cfg_GetBlacklistCount();
int32_t Cfg_GetBlacklist(CfgOrigin* origin, CfgListEntryRec* record, uint32_t index);
uint32_t Cfg_GetWhitelistCount();
int32_t Cfg_GetWhitelist(CfgOrigin* origin, CfgListEntryRec* record, uint32_t index);

// ---- Hardware sensors and device monitors --------------------------------------------------
struct CfgHwmSensorRec {
    char name[32];
    char unit[32];     // "C", "V", "RPM" or empty
    uint16_t number;
    uint16_t type;     // 1 TEMP, 2 VOLT, 3 FANRPM, 4 GPIO
    char min[32];      // the MIN and MAX words as written (Cfg_ParseDecimal reads them)
    char max[32];
    uint32_t flags;    // bit 0: enabled
};

uint32_t Cfg_GetHwmSensorCount();
int32_t Cfg_GetHwmSensor(CfgOrigin* origin, CfgHwmSensorRec* record, uint32_t index);

struct CfgDevMonitorRec {
    uint32_t messageIdGiven;
    uint32_t messageId;
    uint32_t highThreshold;
    uint32_t lowThreshold;
    uint32_t sampleTime;
    uint32_t backoffSeconds;
    uint32_t flags;    // bit 0 high given, 1 low given, 2 sample time given, 3 continuous
    char name[65];
};

uint32_t Cfg_GetDevMonitorCount();
int32_t Cfg_GetDevMonitor(CfgOrigin* origin, CfgDevMonitorRec* record, uint32_t index);

// ---- Link monitors -------------------------------------------------------------------------
struct CfgLinkMonRec {
    const char* hosts;         // the group's expression as written
    int32_t useSharedIp;
    uint32_t lossBeforeDown;
    uint32_t initGracePeriod;
    uint32_t pingInterval;     // milliseconds
    int32_t action;            // 1 RECONFIGURE, 2 HAFAILOVER, 3 HAFAILOVER_RECONFIGURE
    const char* routingTable;  // null without a table or for the main table's empty name
};

uint32_t Cfg_GetLinkMonCount();
int32_t Cfg_GetLinkMon(CfgOrigin* origin, CfgLinkMonRec* record, uint32_t index);

// ---- IGMP interface settings ---------------------------------------------------------------
struct CfgIgmpSettingRec {
    const char* interfaces;  // the interface expression as written
    uint32_t lowestCompatibleVersion;
    uint32_t routerVersion;
    uint32_t maxRequestsPerSecond;
    uint32_t robustnessVariable;
    uint32_t queryInterval;
    uint32_t queryResponseInterval;
    uint32_t startupQueryInterval;
    uint32_t startupQueryCount;
    uint32_t lastMemberQueryInterval;
    uint32_t unsolicitedReportInterval;
    uint32_t reactToOwnQueries;
};

uint32_t Cfg_GetIgmpSettingCount();
int32_t Cfg_GetIgmpSetting(CfgOrigin* origin, CfgIgmpSettingRec* record, uint32_t index);

// ---- Remote management ---------------------------------------------------------------------
struct CfgRemoteRec {
    const char* iface;     // the interface expression as written
    const char* network;   // the network expression as written
    char kind[32];         // "UptimePoll", "Console", "Configure", "SNMP" or "???"
    char community[256];   // SNMP: the rcomm text (at most 31 characters)
    CfgLogOptionsRec logOptions;
    int32_t log;
};

uint32_t Cfg_GetRemoteCount();
int32_t Cfg_GetRemote(CfgOrigin* origin, CfgRemoteRec* record, uint32_t index);

// ---- Pipes -------------------------------------------------------------------------------
// Packet rates, then bit rates in kbit/s (stored bytes per second / 125); each the totals,
// then precedences 0 to 7. 0xF0000000 stands for "no limit": a value given at or above it is
// exported below it, with its bit in `saturated` (bit i: packetRates[i], bit 9 + i:
// bitRates[i]), as is a rate the parser could only store saturated.
struct CfgPipeLimitsRec {
    uint32_t packetRates[9];
    uint32_t bitRates[9];
    uint32_t saturated;
};

enum : uint32_t { kCfgPipeNoLimit = 0xF0000000u };

struct CfgPipeRec {
    char name[32];
    char minPrecedence[32];
    char defPrecedence[32];
    char maxPrecedence[32];
    char grouping[64];  // "None", "Per SrcPort", ... "Per DestIface"
    char netSize[32];   // "Per SrcNet" and "Per DestNet" only
    CfgPipeLimitsRec limits;
    CfgPipeLimitsRec userLimits;
    int32_t dynamicBalancing;  // 1 after DYNAMIC, else 0; -1 without a grouping
};

struct CfgPipeLimit;
// Zeroes the block and fills it from the nine stored limit entries.
void Cfg_ExportPipeLimits(CfgPipeLimitsRec* block, const CfgPipeLimit* limits);
uint32_t Cfg_GetPipeCount();
int32_t Cfg_GetPipe(CfgOrigin* origin, CfgPipeRec* record, uint32_t index);

// ---- rules ----

// A named rule set of RULES ("RULESET name").
struct CfgRuleTableRec {
    char name[32];
};

uint32_t Cfg_GetRuleTableCount();
int32_t Cfg_GetRuleTable(CfgOrigin* origin, CfgRuleTableRec* record, uint32_t index);

// A load-balancing health monitor of a rule.
struct CfgRuleMonitorRec {
    int32_t type;       // 0 PING, 1 TCP
    int32_t sharedIp;
    uint32_t interval;
    uint16_t maxLoss;
    uint32_t ports[16];
    uint32_t portCount;
};

struct CfgMultiplexTarget;

// One rule of RULES, PBRRULES, PIPERULES, IDRULES or THRESHRULES.
struct CfgRuleRec {
    char name[32];
    char action[16];           // "Drop", "Allow", "FwdFast", "NAT", "SAT", "Reject", "Route", "Pipe",
                               // "Filter", "Goto", "Return"; "UNKNOWN?"
    int32_t secure;
    int32_t icmpReturn;
    const char* srcIface;
    const char* srcNet;
    const char* dstIface;
    const char* dstNet;
    char service[32];          // a SERVICES name, "All", "Standard", "NonStd", "TCP", "UDP", "Ports",
                               // "ICMP", "IPProto", "IPsec", or "???"
    uint16_t srcPortLow, srcPortHigh, dstPortLow, dstPortHigh;
    int32_t noNew;
    int32_t synRelay;
    int32_t icmpEchoReply, icmpDestUnreachable, icmpSourceQuench, icmpRedirect, icmpEchoRequest,
        icmpTimeExceeded, icmpParamProblem;
    int32_t icmpAll;
    uint16_t ipProtocol;
    int32_t translationSide;   // SAT: 1 SETDEST/MULTIPLEX, 0 SETSRC; NAT: 1 plain, 0 SETSRC; else 1
    char newAddress[64];
    uint16_t newPort;
    uint8_t satMethod;         // 0 transpose, 1 all-to-one, 2 load balance, 3 multiplex, 4 IGMP
    char natPool[32];
    CfgLogOptionsRec logOptions;
    int32_t fwdChainCount;
    char fwdChain[8][32];
    int32_t retChainCount;
    char retChain[8][32];
    int32_t precedenceMode;    // 0 pipedef, 1 fixed, 2 mapdscp
    uint16_t precedence;
    const char* slbServers;
    int32_t tcpMonitorSet;
    CfgRuleMonitorRec tcpMonitor;
    int32_t pingMonitorSet;
    CfgRuleMonitorRec pingMonitor;
    int32_t stickiness;        // 0 IP, 1 NET, 2 NONE
    uint16_t netSize;
    uint16_t idleTimeout;
    uint32_t maxSlots;
    int32_t distribution;      // 0 ROUNDROBIN, 1 CONNECTIONRATE
    uint32_t windowTime;
    const char* monitorTable;  // null for the main table and for none
    const char* fwdTable;      // null for the main table
    const char* retTable;
    int32_t alwaysInspect;
    int32_t evasionProtection;
    // The IGMP rule accessor fills this block; zero in every other record.
    struct {
        int32_t type;                // 1 REPORT, 2 QUERY
        const char* groups;          // the multicast groups expression; null when empty
        const char* sources;         // the multicast sources expression; null when empty
        const char* relayIface;      // null when left out
        int32_t filter;
        int32_t groupTranslation;    // 1 with a SETMGROUP address
        char groupAddress[32];       // the SETMGROUP address as written
        int32_t groupAllToOne;
        int32_t sourceTranslation;   // 1 with a SETMSRC address
        char sourceAddress[32];
        int32_t sourceAllToOne;
    } igmp;
    const CfgMultiplexTarget* multiplexTargets;  // read through Cfg_GetMultiplexTarget*
    int32_t multiplexAllToOne;
    int32_t igmpMethod;        // 1 for IGMP and IGMP_PIM
    char scheduleName[32];
    CfgScheduleRec schedule;
    char gotoTable[32];
};

// One target of a MULTIPLEX rule: the interface reference as written and the address.
struct CfgMultiplexTargetRec {
    const char* ifaces;  // trimmed; null when the target names no interface
    char address[16];    // dotted; "0.0.0.0" when the target has no address
};

// The targets of a rule record, in the record's order (the parser's: last written first). The
// texts live until Cfg_Cleanup.
uint32_t Cfg_GetMultiplexTargetCount(const CfgRuleRec* rule);
int32_t Cfg_GetMultiplexTarget(const CfgRuleRec* rule, CfgMultiplexTargetRec* record, uint32_t index);

// The rules of a RULES table: "" and "main" (any case) name the main table.
uint32_t Cfg_GetRuleCount(const char* table);
int32_t Cfg_GetRule(CfgOrigin* origin, CfgRuleRec* record, const char* table, uint32_t index);
uint32_t Cfg_GetPbrRuleCount();
int32_t Cfg_GetPbrRule(CfgOrigin* origin, CfgRuleRec* record, uint32_t index);
uint32_t Cfg_GetPipeRuleCount();
int32_t Cfg_GetPipeRule(CfgOrigin* origin, CfgRuleRec* record, uint32_t index);
uint32_t Cfg_GetIdRuleCount();
int32_t Cfg_GetIdRule(CfgOrigin* origin, CfgRuleRec* record, uint32_t index);
uint32_t Cfg_GetThreshRuleCount();
int32_t Cfg_GetThreshRule(CfgOrigin* origin, CfgRuleRec* record, uint32_t index);

// IGMPRULES: name, action ("Snoop", "Proxy", "Drop"), interfaces, networks, log options and the
// IGMP block; every other field zero.
uint32_t Cfg_GetIgmpRuleCount();
int32_t Cfg_GetIgmpRule(CfgOrigin* origin, CfgRuleRec* record, uint32_t index);

// One chained action of an IDRULES or THRESHRULES filter rule, in line order.
struct CfgRuleActionRec {
    int32_t action;            // 0 IGNORE, 1 AUDIT, 2 PROTECT
    CfgLogOptionsRec logOptions;
    int32_t ruleLogOptions;    // 1: made from the rule's INSPECT block, with the rule's log options
    char signatures[8192];
    int32_t limitKind;         // 0 RATE, 1 COUNT
    int32_t limitFilter;       // 0 SRCIP, 1 FILTER
    uint32_t limitValue;
    uint32_t severity;
    int32_t blacklist;
    uint32_t timeLimit;
    int32_t blockService;
    int32_t exceptEstablished;
};

// The actions of the rule at that index of its section (an index below the rule count).
uint32_t Cfg_GetIdRuleActionCount(uint32_t rule);
int32_t Cfg_GetIdRuleAction(CfgOrigin* origin, CfgRuleActionRec* record, uint32_t rule, uint32_t index);
uint32_t Cfg_GetThreshRuleActionCount(uint32_t rule);
int32_t Cfg_GetThreshRuleAction(CfgOrigin* origin, CfgRuleActionRec* record, uint32_t rule, uint32_t index);
