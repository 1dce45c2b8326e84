/*
 * Holds the current value of each setting in static storage and answers whether a setting applies
 * to the target. The definition table drives it: a slot index picks both the row and the slot, and
 * text lives in one shared area at the row's offset. Cfg_ResetSettings must run before values are
 * read, since until then the slots are zero rather than at their defaults.
 */
#include "cfgparser/settings/CfgSettings.h"

#include <cstring>

#include "cfgparser/CfgAccessors.h"
#include "cfgparser/CfgParser.h"
#include "cfgparser/engine/CfgTarget.h"
#include "foundation/StrNumber.h"

namespace {

// Not allocated and never freed: the values stay readable between parses.
struct CfgSettingsStore {
    CfgSettingSlot slots[kCfgSettingCount];
    char text[kCfgSettingsTextSize];
};

CfgSettingsStore s_store;

}  // namespace

void Cfg_ResetSettings() {
    for (uint32_t i = 0; i < kCfgSettingCount; ++i) {
        const CfgSettingDef& def = kCfgSettingDefs[i];
        CfgSettingSlot& slot = s_store.slots[i];
        slot.isSet = 0;
        if (def.dynamic) slot.dynamic = 1;
        if (def.type == CfgSettingType_Text) {
            char* text = s_store.text + def.textOffset;
            // strncpy fills the rest of the field with zeros, so no part of an earlier, longer
            // text remains. It adds no terminator when the default has `longest` characters or
            // more, hence the next line.
            std::strncpy(text, def.defaultText, def.longest);
            text[def.longest] = '\0';
            slot.value = 0;
        } else {
            slot.value = def.defaultValue;
        }
    }
}

const CfgSettingSlot* Cfg_SettingSlot(CfgSettingIndex index) { return &s_store.slots[index]; }

int32_t Cfg_SettingValue(CfgSettingIndex index) { return s_store.slots[index].value; }

const char* Cfg_SettingText(CfgSettingIndex index) {
    const CfgSettingDef& def = kCfgSettingDefs[index];
    return def.type == CfgSettingType_Text ? s_store.text + def.textOffset : "";
}

// Meant for text settings only: unlike Cfg_SettingText it does not check the type.
char* Cfg_SettingTextSlot(uint32_t index) { return s_store.text + kCfgSettingDefs[index].textOffset; }
CfgSettingSlot* Cfg_SettingSlotForWrite(uint32_t index) { return &s_store.slots[index]; }

const CfgSettingDef* Cfg_FindSettingDef(const char* name) {
    if (name == nullptr) return nullptr;
    for (const CfgSettingDef& def : kCfgSettingDefs) {
        if (Str_EqualNoCase(def.name, name)) return &def;
    }
    return nullptr;
}

// One matching range is enough, with both bounds included, but each module named must be enabled.
// A condition with nothing filled in holds.
int32_t Cfg_ConditionHolds(const CfgCondition* condition) {
    if (condition->needsUnknownSettings && Cfg_UnknownSettings()->count == 0) return 0;
    if (condition->rangeCount) {
        uint32_t version = Cfg_GetVersion();
        bool inRange = false;
        for (uint32_t i = 0; i < condition->rangeCount && !inRange; ++i) {
            inRange = version >= condition->ranges[i].low && version <= condition->ranges[i].high;
        }
        if (!inRange) return 0;
    }
    for (const char* module : condition->modules) {
        if (module && !Cfg_HasModule(module)) return 0;
    }
    return 1;
}

int32_t Cfg_SettingPresent(const CfgSettingDef* def) {
    return Cfg_ConditionHolds(&kCfgSettingsGroups[def->group].condition) &&
           Cfg_ConditionHolds(&def->condition);
}
