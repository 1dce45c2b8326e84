// DYNROUTINGPOLICY: policies (FILTER lines) that pick routes from a table or a routing process,
// and their actions (ACTION ADDROUTE and ACTION EXPORT_OSPF lines); ROUTINGACCESSLIST, which
// is only acknowledged with a warning.
#pragma once

#include <cstdint>

#include "cfgparser/sections/CfgLogReceivers.h"

struct CfgParseCtx;
struct CfgNetValue;
struct CfgIfaceSet;

struct CfgDrpPolicy {
    char name[32];
    char* source;  // owned, stored whole
    int32_t fromTable;
    CfgLogOptions log;
    int32_t logGiven;
    CfgIfaceSet* destIface;
    CfgNetValue* destNet;
    CfgNetValue* destNetExactly;
    uint32_t tagLow, tagHigh;
    uint32_t metricLow, metricHigh;
    uint32_t routeType;
    char nextHop[32];
    char routerId[32];
    int32_t line;
    int32_t disabled;
    // The store positions of the policy's actions, in store order.
    uint32_t* addRoutes;
    uint32_t addRouteCount, addRouteCapacity;
    uint32_t* exports;
    uint32_t exportCount, exportCapacity;
};

struct CfgDrpAddRoute {
    uint32_t policy;  // store position of the policy
    char* table;      // owned, stored whole
    int32_t offsMetric;
    int32_t offsMetricType2;
    uint32_t limitMetricLow, limitMetricHigh;
    int32_t overrideStatic;
    int32_t allowDefault;
    CfgIfaceSet* proxyArp;
    int32_t line;
    int32_t disabled;
};

struct CfgDrpExportOspf {
    uint32_t policy;
    char process[32];
    uint32_t setTag;
    uint32_t setRouteType;
    int32_t offsMetric;
    uint32_t limitMetricLow, limitMetricHigh;
    char setForward[32];
    int32_t line;
    int32_t disabled;
};

int32_t CfgSect_DynRoutingPolicy(int32_t phase, char* rest, char* token, CfgParseCtx* ctx);
int32_t CfgSect_RoutingAccessList(int32_t phase, char* rest, char* token, CfgParseCtx* ctx);

uint32_t Cfg_DrpPolicyCount();
const CfgDrpPolicy* Cfg_DrpPolicyAt(uint32_t index);
const CfgDrpAddRoute* Cfg_DrpAddRouteAt(uint32_t index);
const CfgDrpExportOspf* Cfg_DrpExportOspfAt(uint32_t index);
