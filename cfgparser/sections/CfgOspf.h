// OSPFROUTER (and its other name OSPFAS): one OSPF router process per section, with its
// areas and their aggregates, its OSPF interfaces with their neighbours, and its virtual links.
#pragma once

#include <cstdint>

#include "cfgparser/engine/CfgStore.h"
#include "cfgparser/sections/CfgLogReceivers.h"

struct CfgParseCtx;
struct CfgNetValue;
struct CfgIfaceHeader;

enum : int32_t {
    CfgOspfAuth_Null = 0,
    CfgOspfAuth_Key = 1,
    CfgOspfAuth_Digest = 2,
    CfgOspfAuth_NotGiven = 3,
    kCfgOspfDebugItems = 7,  // PACKET, HELLO, DDESC, EXCHANGE, LSA, SPF, ROUTE
};

struct CfgOspfAuth {
    int32_t type;
    uint32_t id;
    int32_t md5;
    char key[64];  // wiped when freed
    int32_t given;
};

struct CfgOspfProcess;

struct CfgOspfArea {
    char name[32];
    uint32_t id;
    char idText[32];
    int32_t stub;
    int32_t summarize;
    uint32_t stubMetric;
    int32_t nssa;
    CfgNetValue* externalFilter;
    CfgNetValue* interAreaFilter;
    VChunk aggregates;
    CfgOspfProcess* process;
    int32_t line;
    int32_t disabled;
};

struct CfgOspfAggregate {
    uint32_t first;
    uint32_t last;
    int32_t advertise;
    char text[64];
    int32_t line;
    int32_t disabled;
};

struct CfgOspfNeighbor {
    uint32_t address;
    char text[32];
    uint32_t metric;
    int32_t line;
    int32_t disabled;
};

struct CfgOspfIface {
    char name[32];
    CfgIfaceHeader* iface;
    CfgOspfArea* area;
    CfgOspfProcess* process;
    uint16_t metric;
    uint64_t bandwidth;
    uint16_t helloInterval;
    uint32_t rtrDeadInterval;
    uint32_t rxmtInterval;
    uint32_t waitInterval;
    uint32_t transDelay;
    uint8_t rtrPrio;
    int32_t passive;
    int32_t ignoreMtu;
    int32_t type;  // 0 AUTO, 1 BROADCAST, 3 POINT-TO-MULTIPOINT, 4 POINT-TO-POINT
    uint32_t netAddress;
    uint32_t netMask;
    char netText[64];
    CfgOspfAuth auth;
    VChunk neighbors;
    int32_t line;
    int32_t disabled;
};

struct CfgOspfVlink {
    char name[32];
    CfgOspfArea* transit;
    uint32_t neighborId;
    char neighborText[32];
    CfgOspfAuth auth;
    int32_t line;
    int32_t disabled;
};

struct CfgOspfProcess {
    char name[32];
    uint32_t routerId, routerIdHaMaster, routerIdHaSlave;
    char routerIdText[32], routerIdHaMasterText[32], routerIdHaSlaveText[32];
    uint64_t referenceBandwidth;
    int32_t rfc1583;
    int32_t lsaOpaque;
    uint32_t spfHoldTime;
    uint32_t spfDelay;
    uint32_t lsaGroupPacing;
    uint32_t memoryMaxUsage;
    uint32_t routesHoldTime;
    int32_t noSpf;
    uint32_t debug[kCfgOspfDebugItems];
    CfgLogOptions log;
    CfgOspfAuth auth;
    int32_t line;
    VChunk areas;
    VChunk ifaces;
    VChunk vlinks;
};

int32_t CfgSect_OspfRouter(int32_t phase, char* rest, char* token, CfgParseCtx* ctx);
int32_t CfgSect_OspfAs(int32_t phase, char* rest, char* token, CfgParseCtx* ctx);
// Reads AUTH keywords from `text` into the block (the values already there stand unless given).
int32_t Cfg_ParseOspfAuth(CfgOspfAuth* auth, char* text, CfgParseCtx* ctx);
void Cfg_FreeOspfProcess(CfgOspfProcess* process);

uint32_t Cfg_OspfProcessCount();
const CfgOspfProcess* Cfg_OspfProcessAt(uint32_t index);
// The first process of that name (any case), or null.
const CfgOspfProcess* Cfg_FindOspfProcess(const char* name);
// The area of the process of that name (any case), or null.
const CfgOspfArea* Cfg_FindOspfArea(const CfgOspfProcess* process, const char* name);
