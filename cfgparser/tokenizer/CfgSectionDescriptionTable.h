// The section description blocks, generated from settings/CfgSectionDescriptions.txt.
#pragma once

#include <cstdint>

struct CfgSectionDescription {
    const char* name;  // as the block's first line carries it
    const char* text;  // every line ended by CR LF, the last one "#"
};

extern const CfgSectionDescription kCfgSectionDescriptions[];
extern const uint32_t kCfgSectionDescriptionCount;
