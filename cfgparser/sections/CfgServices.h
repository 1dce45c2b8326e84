// The service store of SERVICES: named definitions that rules, address lists and the name
// space look up.
#pragma once

#include <cstdint>

#include "cfgparser/CfgAccessors.h"

struct CfgService {
    char name[32];
    CfgServiceDef* definition;
    uint8_t defined;
    int32_t line;
    int32_t disabled;
    CfgService* hashNext;
};

// The defined service of that name (any case), or null.
const CfgService* Cfg_FindService(const char* name);
// The definition of the defined service of that name (any case), or null.
const CfgServiceDef* Cfg_FindServiceDef(const char* name);
uint32_t Cfg_ServiceCount();
const CfgService* Cfg_ServiceAt(uint32_t index);
