// The ALG sections: one application-layer gateway definition per section, its setting lines
// kept verbatim for the converter.
#pragma once

#include <cstdint>

#include "foundation/StrBuf.h"

enum : int32_t {
    kCfgAlgNameMax = 31,
    kCfgAlgSettingsInitial = 1024,
};

struct CfgAlg {
    char name[kCfgAlgNameMax + 1];  // empty without a name line
    char type[kCfgAlgNameMax + 1];  // empty without a type line
    StrBuf settings;                // the setting lines, each ended by CR LF
    int32_t line;                   // of the name line; 0 without one
    int32_t disabled;
    CfgAlg* hashNext;
};

// 1 when an ALG definition of that name (any case) has been read.
int32_t Cfg_FindAlg(const char* name);
uint32_t Cfg_AlgCount();
const CfgAlg* Cfg_AlgAt(uint32_t index);
