// The store of core interfaces (IFACES lines and the built-in core), their attach methods and
// DHCP-client settings, the pending HA slave block, and the core route that every registered
// address gets in the main routing table. VLAN interfaces and IPsec tunnels join the interface
// table through their own stores when their sections are read.
#pragma once

#include <cstdint>

#include "cfgparser/sections/CfgIfaceTable.h"

struct CfgIfaceSet;
struct CfgNetValue;
struct CfgParseCtx;

enum : int32_t {
    CfgAttach_Null = 1,
    CfgAttach_Loopback = 2,
    CfgAttach_Builtin = 4,
    CfgAttach_Shim = 5,
    CfgAttach_Pppoe = 7,
    CfgAttach_Gre = 8,
    CfgAttach_Pptp = 9,
    CfgAttach_L2tp = 10,
};

// How an interface is attached (`CfgIfaceBody`); each kind uses its own fields.
struct CfgIfaceBody {
    int32_t kind;                 // CfgAttach_*; 0: none (no slave block)
    uint32_t busType;             // BUILTIN: 1 ISA, 2 EISA, 3 PCI
    char driver[32];              // BUILTIN, SHIMADAPTER
    char relatedIface[32];        // LOOPBACK target, PPPoE PHYSIFACE
    uint16_t irq;
    uint16_t port;
    int16_t slot;
    int16_t bus;
    char media[32];               // empty: auto
    uint32_t duplex;              // 0 auto, 1 half, 2 full
    uint32_t pciLocation;
    int32_t recvMcast;            // 0 AUTO, 1 OFF, 2 ON
    uint32_t greRemote;
    uint32_t greLocal;
    uint32_t greChecksum;
    uint32_t greKeySet;
    uint32_t greKey;
    char greOuterPbr[32];
    char greRemoteText[32];
    char greLocalText[32];
    int32_t server;               // PPTPSERVER, L2TPSERVER

    // PPPoE and the PPTP/L2TP clients.
    uint32_t remoteGw;            // REMOTEGW, network order
    char remoteGwDns[64];         // REMOTEGW DNS { name }
    uint32_t remoteGwByName;
    uint32_t srcIp;
    char userName[64];
    char password[64];            // wiped when the store is freed
    uint32_t autoNames;
    int32_t demandDial;
    uint8_t activitySensing;      // 1 SEND, 2 RECV, 3 BOTH
    uint16_t idleTimeout;
    char ipName[32];
    char dnsName1[32];
    char dnsName2[32];
    char nbnsName1[32];
    char nbnsName2[32];
    uint32_t authTypes;           // 1 NOAUTH, 2 PAP, 4 CHAP, 8 MSCHAP, 16 MSCHAPV2
    uint8_t mppe;                 // 1 NONE, 2 RC4-40, 4 RC4-56, 8 RC4-128
    uint32_t noReconf;
    char remoteGwText[32];
    char srcIpText[32];
    char serviceName[64];

    // PPTP and L2TP servers.
    CfgNetValue* pppPool;         // one range
    uint32_t pppDns1, pppDns2, pppNbns1, pppNbns2;
    char pppDns1Text[32];
    char pppDns2Text[32];
    char pppNbns1Text[32];
    char pppNbns2Text[32];
    uint32_t useUserAuth;
    uint8_t pppMppe;
    uint32_t listenAddress;
    char srcIfText[32];
    CfgIfaceSet* srcIf;           // resolved at Finish
    char* proxyArpText;           // owned until Finish resolves it
    CfgIfaceSet* proxyArp;        // resolved at Finish
    CfgNetValue* allowedRoutes;
    char listenText[32];
};

struct CfgDhcpClient {
    uint32_t enabled;
    uint32_t autoNames;
    char ipName[32];
    char brName[32];
    char netName[32];
    uint32_t autoGwName;
    char gwName[32];
    char hostName[128];
    char dnsName1[32];
    char dnsName2[32];
    uint32_t prefIp;
    uint32_t allowStaticRoutes;
    uint32_t prefLeaseTime;       // seconds
    uint32_t disallowIpConflicts;
    uint32_t disallowNetConflicts;
    CfgNetValue* leaseFilter;
    CfgNetValue* serverFilter;
    char prefIpText[32];
};

// A core interface record: the header, the attach method, the HA slave's attach method.
struct CfgCoreIface {
    CfgIfaceHeader header;
    CfgIfaceBody body;
    CfgIfaceBody* slaveBody;      // null when the line had no slave block (most lines)
};

// A VLAN interface record: the header, the core interface it runs on, its VLAN ID.
struct CfgVlanIface {
    CfgIfaceHeader header;
    CfgCoreIface* parent;
    uint32_t vlanId;              // low 16 bits
};

enum : uint32_t { kCfgVlanIds = 4096 };

enum : uint32_t {
    kCfgMarkerOwnAddress = 0x017F7F7Fu,     // 127.127.127.1 in network order
    kCfgMarkerSharedAddress = 0x027F7F7Fu,  // 127.127.127.2
};

int32_t Cfg_InitIfaceStores();
void Cfg_FreeIfaceStores();
// Copies header and body into a new record, consumes the pending slave block, registers it and
// adds the core route of its address; null when no record can be had or registration fails.
CfgCoreIface* Cfg_AddIface(CfgIfaceHeader* header, const CfgIfaceBody* body);
void Cfg_SetIfaceExtra(const CfgIfaceBody* slave);
void Cfg_ClearIfaceExtra();
// Frees the servers' PROXYARP texts of every record (Abort) and wipes the passwords.
void Cfg_ReleaseIfaceTexts();
// After a failed registration: the record left in the store gives up the line's texts.
void Cfg_DropUnregisteredBodies();
void Cfg_FreeIfaces();
// Copies the header into a new VLAN record on the parent, fills the parent's VLAN-ID slot,
// registers it and adds the core route of its address (the parent's when it has none); null
// when the ID is 4096 or more, taken on the parent ("CFG Error: VLAN ID ..." printed), or
// memory or registration fails (the slot is given back then).
CfgVlanIface* Cfg_AddVlan(CfgIfaceHeader* header, CfgCoreIface* parent, uint32_t vlanId);
void Cfg_FreeVlans();
uint32_t Cfg_VlanCount();
CfgVlanIface* Cfg_VlanAt(uint32_t index);
// The route of a registered address (network order) to the core interface, unless the
// address is routed to a single address already or there is no core interface yet.
void Cfg_AddIfaceRoute(const uint32_t* address, const uint32_t* marker);

// Parses the attach method at the cursor into the body; the cursor behind it with blanks
// skipped, or null after an error.
char* Cfg_ParseAttachMethod(CfgIfaceHeader* header, CfgIfaceBody* body, char* cursor,
                            CfgParseCtx* ctx);

// Demand dialling '{ ... }' of a PPP client (`kind` names it in messages), a server's PPP
// block, and the MPPE algorithm words; the cursors behind the blocks, or null after an error.
char* Cfg_ParseDemandDial(CfgIfaceBody* body, char* cursor, CfgParseCtx* ctx, const char* kind);
char* Cfg_ParsePppServerBlock(CfgIfaceBody* body, char* cursor, CfgParseCtx* ctx);
void Cfg_MppeAlgorithmBit(const char* word, uint8_t* bits);

// The listen addresses of the PPTP and of the L2TP servers, kept from Begin to Finish so that
// two servers of one protocol cannot share an address.
// 1; 0 when the PPTP store, -1 when the L2TP store cannot be set up.
int32_t Cfg_InitListenAddrStores();
void Cfg_FreeListenAddrStores();
// Frees the PROXYARP text a server keeps until Finish, and wipes the password.
void Cfg_ReleaseIfaceBody(CfgIfaceBody* body);
// Resolves a server's SRCIF and PROXYARP texts into sets; 0 after recording the error.
int32_t Cfg_ResolveServerIfaces(CfgIfaceBody* body, CfgParseCtx* ctx);

// DHCP-client settings: cleared (conflicts refused by default), read from a block into
// `client` (the cursor behind the block, or null after an error), copied into the record.
void Cfg_InitDhcpClient(CfgDhcpClient* client);
char* Cfg_ParseDhcpClientBlock(CfgDhcpClient* client, const char* ifaceName, char* cursor,
                               CfgParseCtx* ctx);
int32_t Cfg_AttachDhcpClient(CfgIfaceHeader* iface, const CfgDhcpClient* client);
void Cfg_FreeDhcpClients();
// Registers the built-in core interface; 1, or 0 after error 155.
int32_t Cfg_RegisterCoreIface(CfgParseCtx* ctx);

// The core interface of the parse (null until the first IFACES section starts) and the
// parse-wide HA flag (an interface line had a slave or shared block).
CfgCoreIface* Cfg_CoreIface();
int32_t Cfg_HaInUse();

uint32_t Cfg_CoreIfaceCount();
CfgCoreIface* Cfg_CoreIfaceAt(uint32_t index);
