// The store of core interfaces (IFACES lines and the built-in core), their attach methods and
// DHCP-client settings, the pending HA slave block, and the core route that every registered
// address gets in the main routing table. VLAN interfaces and IPsec tunnels join the interface
// table through their own stores when their sections are read.
#pragma once

#include <cstdint>

#include "cfgparser/sections/CfgIfaceTable.h"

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
    void* vlanIds;                // VLAN-ID table, made by the first VLAN on the interface
    CfgIfaceBody slaveBody;       // kind 0 when the line had no slave block
};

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
void Cfg_FreeIfaces();
// The route of a registered address (network order) to the core interface, unless the
// address is routed to a single address already or there is no core interface yet.
void Cfg_AddIfaceRoute(const uint32_t* address, const uint32_t* marker);

// Parses the attach method at the cursor into the body; the cursor behind it with blanks
// skipped, or null after an error.
char* Cfg_ParseAttachMethod(CfgIfaceHeader* header, CfgIfaceBody* body, char* cursor,
                            CfgParseCtx* ctx);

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
const CfgCoreIface* Cfg_CoreIfaceAt(uint32_t index);
