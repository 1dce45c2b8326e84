// The parser-wide stores that the {ROOT} row sets up and releases.
#pragma once

#include <cstdint>

#include "cfgparser/engine/CfgStore.h"

// A SETTINGS line whose name the settings handler does not know: offsets into the settings
// text buffer of its name and of the rest of its line.
struct CfgUnknownSetting {
    uint32_t nameOffset;
    uint32_t textOffset;
};

// 1, or 0 when a store cannot be set up (the parse then stops before its first line).
int32_t Cfg_InitStores();
void Cfg_FreeStores();
// Keeps one unknown settings line; a failure drops it silently.
void Cfg_AddUnknownSetting(const char* name, const char* rest);
// The unknown settings of the parse and the buffer their offsets point into.
const VChunk* Cfg_UnknownSettings();
const CfgBuf* Cfg_UnknownSettingsText();
