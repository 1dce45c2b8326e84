// The pipe store: named traffic-shaping limits, looked up by name from the rule sections.
#pragma once

#include <cstdint>

struct CfgParseCtx;

// One limit entry; 0xFFFFFFFF in a field means no limit.
struct CfgPipeLimit {
    uint32_t bytesPerSecond;
    uint32_t packetsPerSecond;
    uint32_t connections;
};

// One pipe. The record begins with its name, so a pipe reference is also its name.
struct CfgPipe {
    char name[32];
    CfgPipeLimit limits[9];  // the totals, then precedences 0 to 7
    uint8_t grouping;        // 0 none, 1 src port, 2 src ip, 3 src net, 4 dest port, 5 dest ip,
                             // 6 dest net, 7 src iface, 8 dest iface
    uint8_t netSize;
    uint16_t minPrecedence;
    uint16_t defPrecedence;
    uint16_t maxPrecedence;
    CfgPipeLimit userLimits[9];
    uint32_t dynamic;
    int32_t line;
    int32_t disabled;
    CfgPipe* hashNext;       // the store's name index
};

// a x b, or 0xFFFFFFFF when the product does not fit.
uint32_t Cfg_SaturatingMul(uint32_t a, uint32_t b);
// A braced limits block at the cursor into the nine entries; the cursor behind the block, or
// null after an error.
char* Cfg_ParsePipeLimits(char* cursor, CfgPipeLimit* limits, CfgParseCtx* ctx);
// The pipe of that name (case ignored) in definition order; null for none or an empty name.
const CfgPipe* Cfg_FindPipe(const char* name);
const char* Cfg_PipeName(const CfgPipe* pipe);
int32_t Cfg_InitPipeStore();
void Cfg_FreePipeStore();
// Copies the working record into a new record of the store; 1, or 0 when none can be had.
int32_t Cfg_StorePipe(const CfgPipe* pipe);
