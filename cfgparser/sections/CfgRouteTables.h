// The routing tables and their look-up store: the main table (empty name) and the PBR tables
// of ROUTES, each holding one route record per address range, single addresses first (by
// metric, and hashed), then ranges from the smallest. The parser asks it which route covers
// an address. It lives from program start to exit and is emptied for every parse.
#pragma once

#include <cstdint>

#include "cfgparser/engine/CfgStore.h"

struct CfgIfaceHeader;
struct CfgIfaceSet;
struct CfgNetValue;

enum : int32_t {
    CfgRouteOrdering_Default = 0,
    CfgRouteOrdering_First = 1,
    CfgRouteOrdering_Only = 2,
};

struct CfgRoutingTable;

// One route of the look-up store. Addresses are in network order.
struct CfgRouteRecord {
    uint32_t first;
    uint32_t last;
    uint32_t gateway;
    CfgIfaceHeader* iface;
    CfgIfaceSet* proxyArp;
    uint32_t localAddress;
    uint32_t metric;
    uint32_t pingInterval;
    uint32_t arpInterval;
    uint32_t monitorFlags;
    void* entry;               // the route line's entry, null for routes the parser adds
    CfgIfaceSet* switched;
    uint32_t serial;           // 0x40000000 to 0xBFFFFFFF, then again from 0x40000000
    CfgRoutingTable* table;
    CfgRouteRecord* next;      // the table's list
    CfgRouteRecord* hashNext;  // single addresses of the same bucket
};

struct CfgRoutingTable {
    char name[32];             // empty for the main table
    int32_t ordering;
    int32_t noIfaceRoutes;
    int32_t index;
    CfgRouteRecord* routes;    // single addresses by metric, then ranges by size and metric
    CfgRouteRecord* firstRange;
    CfgRouteRecord* lastSingle;  // where most single addresses (equal metrics) are appended
    CfgHash hash;              // single-address routes by address
    int32_t line;
    int32_t disabled;
    VChunk entries;            // the route lines of the table (CfgRouteEntry)
    void* order;               // where the next route of a metric or size goes (owned)
};

struct CfgRouteHost;

// One route line as written, for the accessors.
struct CfgRouteEntry {
    CfgNetValue* network;
    uint32_t gateway;          // network order, 0 when none
    CfgIfaceHeader* iface;     // null for a SWITCHED route
    CfgIfaceSet* proxyArp;
    uint32_t localIp;
    char gatewayText[32];
    char localIpText[32];
    int32_t line;
    int32_t disabled;
    int32_t arpIntervalGiven;
    int32_t pingIntervalGiven;
    uint32_t metric;
    uint32_t arpInterval;
    uint32_t pingInterval;
    uint32_t gracePeriod;
    uint32_t monitorFlags;     // 1 IFACE, 2 ARP, 4 PING, 8 HOST
    int32_t reqReachable;      // -1 all, 0 none, or a count
    VChunk hosts;              // CfgRouteHost, set up by the first HOST
    CfgIfaceSet* switched;
};

// 1, or 0 when the pool, the table array or the main table cannot be had.
int32_t Cfg_RoutesInit();
void Cfg_RoutesFree();
// A new table at the end of the array, or null.
CfgRoutingTable* Cfg_NewRouteTable(const char* name);
// A copy of the template placed in the table; null when no memory can be had.
CfgRouteRecord* Cfg_AddRoute(CfgRoutingTable* table, const CfgRouteRecord* route);
// The route that covers the address (network order) by the table's ordering; a null table
// asks the main table.
CfgRouteRecord* Cfg_LookupRoute(const CfgRoutingTable* table, const uint32_t* address);
// The table's route for exactly that one address (the one a look-up would answer), or null;
// answered from the table's hash without walking its ranges.
CfgRouteRecord* Cfg_FindSingleRoute(const CfgRoutingTable* table, const uint32_t* address);
// The table of that name (any case); the empty name gives the main table, "main" does not.
CfgRoutingTable* Cfg_FindRouteTable(const char* name);
CfgRoutingTable* Cfg_MainRouteTable();
// The serial number the next route gets (tests set it to see it wrap).
uint32_t Cfg_RouteSerial();
void Cfg_SetRouteSerial(uint32_t serial);
uint32_t Cfg_RouteTableCount();
CfgRoutingTable* Cfg_RouteTableAt(uint32_t index);
