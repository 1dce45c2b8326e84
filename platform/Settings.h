// The system's own settings in the registry store, under
// HKEY_CURRENT_USER\Software\Norvellen\FerryLift. Every setting has a row in the table
// of Settings.cpp (listed in platform/README.md); its default stays with the code that
// reads it, which passes it here.
#pragma once

#include <cstddef>

#include "platform/CString.h"
#include "platform/WinTypes.h"

namespace fl {

inline constexpr const char kSettingsKey[] = "Software\\Norvellen\\FerryLift";

// The program's own data folder (day logs, the seed file without the management
// product): the "AppData" shell folder (see Registry.h) and "/Norvellen/FerryLift".
// False, leaving `folder` empty, when the store answers no "AppData".
bool ProgramDataFolder(CString& folder);

// Names of the settings (value names under kSettingsKey).
inline constexpr const char kSettingPackageDir[] = "PackageDir";
inline constexpr const char kSettingPublisherKeyExponent[] = "PublisherKeyExponent";
inline constexpr const char kSettingPublisherKeyModulus[] = "PublisherKeyModulus";
inline constexpr const char kSettingPasswordEncodingKey[] = "PasswordEncodingKey";
inline constexpr const char kSettingDefaultFwEKey[] = "DefaultFwEKey";
inline constexpr const char kSettingDefaultFwHKey[] = "DefaultFwHKey";
inline constexpr const char kSettingDefaultPingEKey[] = "DefaultPingEKey";
inline constexpr const char kSettingDefaultPingHKey[] = "DefaultPingHKey";

struct SettingInfo {
    const char* name;
    DWORD type;            // REG_SZ or REG_DWORD
    const char* meaning;
};

// The table, and its number of rows.
extern const SettingInfo kSettings[];
extern const size_t kSettingCount;

// Row of a setting, null for a name that is not in the table.
const SettingInfo* FindSetting(const char* name);

// The stored value, or the caller's default when the value is missing or of the wrong
// type. Names outside the table are a programming error and give the default.
CString GetSettingString(const char* name, const char* defaultValue);
DWORD GetSettingDword(const char* name, DWORD defaultValue);
// ERROR_SUCCESS or the registry's error code.
LONG SetSettingString(const char* name, const char* value);
LONG SetSettingDword(const char* name, DWORD value);

}  // namespace fl
