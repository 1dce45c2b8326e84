// The interface table: every interface the configuration defines (core interfaces of IFACES
// and the built-in core, IPsec tunnels, VLAN interfaces), each with a small index that is its
// bit in interface sets, found by name in any case and walked by kind.
#pragma once

#include <cstdint>

#include "cfgparser/sections/CfgLogReceivers.h"

struct CfgIfaceSet;
struct CfgRoutingTable;

enum : uint32_t {
    CfgIfaceKind_Core = 1,
    CfgIfaceKind_Tunnel = 2,
    CfgIfaceKind_Vlan = 4,
    kCfgIfaceKinds = 7,
};

enum : int32_t {
    kCfgIfaceNameMax = 31,
    kCfgIfaceTableInitial = 128,
};

// The head of every registered interface record; the kind's body follows it.
struct CfgIfaceHeader {
    uint32_t kind;                  // one CfgIfaceKind_ bit
    char name[kCfgIfaceNameMax + 1];
    int32_t index;                  // position in the table, set at registration
    char* comment;                  // owned; the comment line before the definition
    uint32_t address;               // network order
    uint32_t broadcast;
    uint32_t slaveAddress;
    uint32_t sharedAddress;
    uint8_t flags;                  // bit 0: NOCHB
    void* dhcpClient;
    void* igmpSettings;             // the global record until IGMPSETTINGS gives one
    const CfgLogOptions* logOptions;  // the shared default, or &inlineLog
    CfgLogOptions inlineLog;
    int32_t logging;
    int32_t line;
    char addressText[32];
    char broadcastText[32];
    int32_t disabled;
    char slaveAddressText[32];
    char sharedAddressText[32];
    uint32_t mtu;                   // 0: the default
    CfgIfaceSet* equivalentGroup;   // the EQUIVALENT group's set that holds the interface
    char routingTableName[kCfgIfaceNameMax + 1];
    CfgRoutingTable* routingTable;  // resolved at Finish
    CfgIfaceHeader* hashNext;
};

// Set up and released by the IFACES row (Begin and Free).
void Cfg_IfaceTableInit();
void Cfg_IfaceTableFree();
// Appends the record (its index becomes the old count); 0 when the slot array cannot grow.
int32_t Cfg_RegisterIface(CfgIfaceHeader* iface);
// Empties the record's slot and frees its comment; the count stays.
void Cfg_UnregisterIface(CfgIfaceHeader* iface);
// By name (any case) and kind mask (-1: any kind); null for an empty name or no match.
CfgIfaceHeader* Cfg_FindIface(const char* name, int32_t kindMask);
// Walks the registered interfaces of the kinds in table order.
CfgIfaceHeader* Cfg_FirstIface(int32_t kindMask);
CfgIfaceHeader* Cfg_NextIface(const CfgIfaceHeader* iface, int32_t kindMask);
// -1: the slots ever used; else the registered interfaces of the kinds.
int32_t Cfg_CountIfaces(int32_t kindMask);
// The interface of that table index, or null for an empty or unused slot.
CfgIfaceHeader* Cfg_IfaceAt(int32_t index);
// The global IGMP settings record (IGMPSETTINGS), which every interface points at until an
// IGMPSETTINGS line gives it one of its own.
void* Cfg_DefaultIgmpSettings();
