// The access rules of ACCESS: which source networks may reach the gateway on which interfaces.
#pragma once

#include <cstdint>

#include "cfgparser/sections/CfgLogReceivers.h"

struct CfgIfaceSet;
struct CfgNetValue;

enum : int32_t {
    CfgAccess_Drop = 0,
    CfgAccess_Accept = 1,
    CfgAccess_Expect = 6,
};

struct CfgAccessRule {
    int32_t action;
    char name[32];
    const CfgLogOptions* logOptions;  // the default pair, or &ownLog
    CfgLogOptions ownLog;
    CfgIfaceSet* ifaces;
    CfgIfaceSet* destIfaces;          // every interface
    CfgNetValue* network;
    int32_t line;
    int32_t disabled;
};

uint32_t Cfg_AccessRuleCount();
const CfgAccessRule* Cfg_AccessRuleAt(uint32_t index);
