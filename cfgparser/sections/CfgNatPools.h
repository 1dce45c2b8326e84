// The NAT pools of NATPOOL, which NAT rules name.
#pragma once

#include <cstdint>

struct CfgNetValue;
struct CfgIfaceSet;

enum : uint16_t {
    CfgNatPool_Fixed = 0x02,
    CfgNatPool_Stateless = 0x04,
    CfgNatPool_Stateful = 0x08,
    CfgNatPool_Created = 0x40,
    CfgNatPool_FromIpPool = 0x80,
};

// Where a pool's addresses come from.
enum class CfgNatPoolAddresses : uint8_t { None, Range, IpPool };

struct CfgNatPool {
    char name[32];
    char ipPoolName[32];
    CfgNatPoolAddresses source;
    CfgNetValue* range;        // source Range
    uint16_t count;            // NUM of the IPPOOL block
    uint16_t flags;
    uint16_t expire;
    uint16_t unused;           // never set
    uint32_t maxStates;
    CfgIfaceSet* proxyArp;
    int32_t line;
    int32_t disabled;
    CfgNatPool* hashNext;
};

// The first pool of that name (any case), or null.
CfgNatPool* Cfg_FindNatPool(const char* name);
uint32_t Cfg_NatPoolCount();
const CfgNatPool* Cfg_NatPoolAt(uint32_t index);
