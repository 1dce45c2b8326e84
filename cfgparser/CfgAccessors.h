// How the configuration model reads the objects of a successful parse: one pair of a count
// function and a get function per kind of object, which copies one object into a fixed record
// that the caller owns. Valid between a successful Cfg_ParseBuffer and Cfg_Cleanup; every
// count is 0 otherwise. Get functions answer 1, or 0 for an index at or above the count (the
// out-parameters must then not be read).
#pragma once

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

// ---- routing tables ----

// A routing table: index 0 is the main table, with the empty name.
struct CfgRouteTableRec {
    char name[32];
    int32_t ordering;  // 0 default, 1 first, 2 only
    int32_t noIfaceRoutes;
};

uint32_t Cfg_GetRouteTableCount();
int32_t Cfg_GetRouteTable(CfgOrigin* origin, CfgRouteTableRec* record, uint32_t index);

// ---- DHCP ----

// Stored records of the DHCP server section, read in place by the model.
struct CfgDhcpCustomOption;
struct CfgDhcpServerPool;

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

// ---- settings catalogue ----

// The settings groups present for the target version and modules, in catalogue order:
// pointers to their short and long names, at most `capacity` of each; answers how many
// groups there are (which may exceed the capacity).
uint32_t Cfg_GetSettingsGroups(const char** shortNames, const char** longNames, uint32_t capacity);
uint32_t Cfg_GetSettingsGroupCount();

// A group's settings as packed entries, one after the other, each `size` bytes long. The
// caller owns the list and frees it with Cfg_FreeSettingsList; null for a group that is not
// present (and for an empty "Unknown" group).
struct CfgSettingsList {
    uint32_t count;
    uint8_t* entries;
};
CfgSettingsList* Cfg_GetSettingsList(const char* groupShortName);
void Cfg_FreeSettingsList(CfgSettingsList* list);

// One packed entry: a header {isSet u32, dynamic u32, name pointer, description pointer,
// type u16, spare u16, size u32}, then the type's payload, then its trailing data. Integers
// little-endian, no padding, no alignment: fields are read and written only through the
// functions below.
enum CfgSettingType : uint16_t {
    CfgSettingType_Number = 1,  // i32 min, i32 max, i32 value
    CfgSettingType_Bool = 2,    // u32 value
    CfgSettingType_Short = 3,   // u16 min, u16 max, u16 value
    CfgSettingType_Text = 4,    // i32 value offset, i32 default offset (from the payload), i32 max length
    CfgSettingType_Enum = 5,    // i32 default, i32 value, u32 count, then count keyword records
};

// A keyword of an enumerated setting: {keyword pointer, i32 number, description pointer}.
struct CfgSettingKeyword {
    const char* keyword;
    int32_t number;
    const char* description;
};

namespace CfgSettingLayout {
constexpr size_t kPointer = sizeof(const char*);
constexpr size_t kOffIsSet = 0;
constexpr size_t kOffDynamic = 4;
constexpr size_t kOffName = 8;
constexpr size_t kOffDescription = 8 + kPointer;
constexpr size_t kOffType = 8 + 2 * kPointer;
constexpr size_t kOffSpare = kOffType + 2;
constexpr size_t kOffSize = kOffType + 4;
constexpr size_t kHeader = kOffSize + 4;
constexpr size_t kKeyword = 2 * kPointer + 4;
constexpr size_t kNumberPayload = 12;
constexpr size_t kBoolPayload = 4;
constexpr size_t kShortPayload = 6;
constexpr size_t kTextPayload = 12;
constexpr size_t kEnumPayload = 12;

inline uint32_t GetU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t GetU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline void PutU32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
inline void PutU16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline const char* GetText(const uint8_t* p)
{
    const char* text;
    std::memcpy(&text, p, kPointer);
    return text;
}
inline void PutText(uint8_t* p, const char* text) { std::memcpy(p, &text, kPointer); }
}  // namespace CfgSettingLayout

// Readers. `entry` is the start of an entry.
inline uint32_t CfgSetting_IsSet(const uint8_t* entry) { return CfgSettingLayout::GetU32(entry + CfgSettingLayout::kOffIsSet); }
inline uint32_t CfgSetting_Dynamic(const uint8_t* entry) { return CfgSettingLayout::GetU32(entry + CfgSettingLayout::kOffDynamic); }
inline const char* CfgSetting_Name(const uint8_t* entry) { return CfgSettingLayout::GetText(entry + CfgSettingLayout::kOffName); }
inline const char* CfgSetting_Description(const uint8_t* entry) { return CfgSettingLayout::GetText(entry + CfgSettingLayout::kOffDescription); }
inline uint16_t CfgSetting_Type(const uint8_t* entry) { return CfgSettingLayout::GetU16(entry + CfgSettingLayout::kOffType); }
inline uint32_t CfgSetting_Size(const uint8_t* entry) { return CfgSettingLayout::GetU32(entry + CfgSettingLayout::kOffSize); }
inline const uint8_t* CfgSetting_Payload(const uint8_t* entry) { return entry + CfgSettingLayout::kHeader; }
// Payload field `index` as a 32-bit (types 1, 2, 4, 5) or 16-bit (type 3) number.
inline int32_t CfgSetting_I32(const uint8_t* entry, unsigned index)
{
    return int32_t(CfgSettingLayout::GetU32(CfgSetting_Payload(entry) + 4 * index));
}
inline uint16_t CfgSetting_U16(const uint8_t* entry, unsigned index)
{
    return CfgSettingLayout::GetU16(CfgSetting_Payload(entry) + 2 * index);
}
// Type 4: a text at an offset from the payload (null for offset 0).
inline const char* CfgSetting_TextAt(const uint8_t* entry, int32_t offset)
{
    return offset ? reinterpret_cast<const char*>(CfgSetting_Payload(entry) + offset) : nullptr;
}
// Type 5: keyword record `index`.
inline CfgSettingKeyword CfgSetting_Keyword(const uint8_t* entry, uint32_t index)
{
    const uint8_t* p = CfgSetting_Payload(entry) + CfgSettingLayout::kEnumPayload +
                       size_t(index) * CfgSettingLayout::kKeyword;
    CfgSettingKeyword keyword;
    keyword.keyword = CfgSettingLayout::GetText(p);
    keyword.number = int32_t(CfgSettingLayout::GetU32(p + CfgSettingLayout::kPointer));
    keyword.description = CfgSettingLayout::GetText(p + CfgSettingLayout::kPointer + 4);
    return keyword;
}

// Writers, for whoever builds entries. The caller provides room for the entry's size.
inline void CfgSetting_PutHeader(uint8_t* entry, uint32_t isSet, uint32_t dynamic, const char* name,
                                 const char* description, uint16_t type, uint32_t size)
{
    using namespace CfgSettingLayout;
    PutU32(entry + kOffIsSet, isSet);
    PutU32(entry + kOffDynamic, dynamic);
    PutText(entry + kOffName, name);
    PutText(entry + kOffDescription, description);
    PutU16(entry + kOffType, type);
    PutU16(entry + kOffSpare, 0);
    PutU32(entry + kOffSize, size);
}
inline void CfgSetting_PutI32(uint8_t* entry, unsigned index, int32_t value)
{
    CfgSettingLayout::PutU32(entry + CfgSettingLayout::kHeader + 4 * index, uint32_t(value));
}
inline void CfgSetting_PutU16(uint8_t* entry, unsigned index, uint16_t value)
{
    CfgSettingLayout::PutU16(entry + CfgSettingLayout::kHeader + 2 * index, value);
}
inline void CfgSetting_PutKeyword(uint8_t* entry, uint32_t index, const CfgSettingKeyword& keyword)
{
    using namespace CfgSettingLayout;
    uint8_t* p = entry + kHeader + kEnumPayload + size_t(index) * kKeyword;
    PutText(p, keyword.keyword);
    PutU32(p + kPointer, uint32_t(keyword.number));
    PutText(p + kPointer + 4, keyword.description);
}

// 1 when the word is one of the parser's reserved words (compared ignoring case), else 0;
// the model refuses such words as object names.
int32_t Cfg_IsReservedWord(const char* word);
