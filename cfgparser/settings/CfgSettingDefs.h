// The definitions of the SETTINGS section as the parser holds them: one row per setting in
// slot order, the older names, the settings groups and the case-insensitive name index. The
// rows are generated at build time from CfgSettingDefs.txt (tools/settingsgen.py); nothing
// here is written at run time.
#pragma once

#include <cstdint>

#include "cfgparser/settings/CfgSettingIndex.h"

// A recognition condition: the target version lies in one of the ranges (none: any version)
// and every module named is enabled.
struct CfgVersionRange {
    uint32_t low;
    uint32_t high;
};

enum : uint32_t {
    kCfgConditionRanges = 2,
    kCfgConditionModules = 2,
};

struct CfgCondition {
    uint32_t rangeCount;
    CfgVersionRange ranges[kCfgConditionRanges];
    const char* modules[kCfgConditionModules];  // null where unused
    int32_t needsUnknownSettings;               // the group of unrecognised settings
};

struct CfgKeywordDef {
    const char* keyword;
    int32_t number;
    const char* description;
};

struct CfgSettingDef {
    const char* name;
    const char* description;  // UTF-8
    uint16_t type;            // CfgSettingType_*
    uint16_t group;           // row of kCfgSettingsGroups
    int32_t min;              // number kinds
    int32_t max;
    int32_t defaultValue;     // every kind but text; the keyword's number for a keyword list
    const char* defaultText;  // text
    uint32_t capacity;        // text: bytes of the slot's text
    uint32_t longest;         // text: characters a line may give
    int32_t maxLength;        // text: what the catalogue hands out
    uint32_t textOffset;      // text: where the slot's text lies in the store's text area
    const CfgKeywordDef* keywords;
    uint32_t keywordCount;
    CfgCondition condition;   // the setting's own, besides its group's
    int32_t site;             // carried by every message about the setting
    int32_t keywordSite;      // carried by the unknown-keyword warning
    int32_t dynamic;
};

// A name kept from older releases: writes the value of another setting, read as its kind.
struct CfgOlderNameDef {
    const char* name;
    uint32_t target;          // slot index
    CfgCondition condition;
    int32_t site;
};

struct CfgSettingsGroupDef {
    const char* shortName;
    const char* longName;
    CfgCondition condition;
    uint32_t first;           // slot index of the group's first setting
    uint32_t count;
};

// One name of the index: a setting (older 0) or an older name (older 1) with its row.
struct CfgSettingName {
    const char* name;
    uint16_t older;
    uint16_t row;
};

extern const CfgSettingDef kCfgSettingDefs[kCfgSettingCount];
extern const CfgOlderNameDef kCfgOlderNames[kCfgOlderNameCount];
extern const CfgSettingsGroupDef kCfgSettingsGroups[kCfgSettingsGroupCount];
// Sorted by the names folded to ASCII lower case.
extern const CfgSettingName kCfgSettingNames[kCfgSettingNameCount];
