// The settings store: one slot per setting, in the order of the definitions, reset to the
// defaults at the start of every parse and written by the SETTINGS section handler. It exists
// once per process; the section handlers that need a setting read it here, the configuration
// model through the catalogue (CfgAccessors.h).
#pragma once

#include <cstdint>

#include "cfgparser/settings/CfgSettingDefs.h"

struct CfgSettingSlot {
    int32_t value;    // text settings keep their text in the store's text area instead
    int32_t isSet;    // 1 once a line for the setting was accepted (clamped values too)
    int32_t dynamic;  // 1 for the dynamic settings once the first reset ran
};

// Writes every default, clears every isSet and marks the dynamic settings.
void Cfg_ResetSettings();

const CfgSettingSlot* Cfg_SettingSlot(CfgSettingIndex index);
// The value of a number, yes/no or keyword setting.
int32_t Cfg_SettingValue(CfgSettingIndex index);
// The text of a text setting (empty for any other).
const char* Cfg_SettingText(CfgSettingIndex index);

// Only the SETTINGS handler writes the store.
CfgSettingSlot* Cfg_SettingSlotForWrite(uint32_t index);
char* Cfg_SettingTextSlot(uint32_t index);

// The definition of a setting by its name in any case, whatever its condition; null for an
// older name or an unknown one.
const CfgSettingDef* Cfg_FindSettingDef(const char* name);
// The target version and the module table let the condition hold.
int32_t Cfg_ConditionHolds(const CfgCondition* condition);
// The setting is recognised now: its group's condition and its own hold.
int32_t Cfg_SettingPresent(const CfgSettingDef* def);
