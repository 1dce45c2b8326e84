// The conversion table of the SETTINGS section's XML: 23 settings elements and their rows.
#pragma once

#include <cstddef>

enum CfgRowSpecial {
    CfgRowPlain,
    CfgRowMaxConnections,      // followed by MaxConnections_Dynamic="false"
    CfgRowCertificateWarning,  // a warning whenever the setting exists
    CfgRowNotOnIxp,            // an IXP gateway's 9.x SETTINGS have none: told as not found
};

struct CfgSettingRow {
    const char* name;              // 8.x setting
    const char* attribute;         // 9.x attribute
    const char* const* keywords;   // null-terminated; null: no check
    CfgRowSpecial special;
};

struct CfgSettingsElement {
    const char* name;
    const CfgSettingRow* rows;
    size_t rowCount;
    bool defaultsOptionApplies;  // left out with write flag 0x4
};

extern const CfgSettingsElement kCfgSettingsElements[];
extern const size_t kCfgSettingsElementCount;
