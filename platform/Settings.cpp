/*
 * Reads and writes the program's settings, with one table deciding which names exist and which
 * registry type each one holds. A getter or setter finds its row first and compares the type, and
 * goes to the registry only when both fit. Getters turn a failure into the caller's default, while
 * setters hand back an error code. No value is cached here.
 */
#include "platform/Settings.h"

#include "platform/Registry.h"

namespace fl {

// One row per setting; keep README.md's list in step.
const SettingInfo kSettings[] = {
    {kSettingDefaultFwEKey, REG_SZ, "management encryption key of gateways entered by hand, 32 hexadecimal digits"},
    {kSettingDefaultFwHKey, REG_SZ, "management MAC key of gateways entered by hand, 32 hexadecimal digits"},
    {kSettingDefaultPingEKey, REG_SZ, "ping encryption key of gateways entered by hand, 32 hexadecimal digits"},
    {kSettingDefaultPingHKey, REG_SZ, "ping MAC key of gateways entered by hand, 32 hexadecimal digits"},
    {kSettingPackageDir, REG_SZ, "folder scanned for 9.x upgrade packages (default: the program folder's parent)"},
    {kSettingPasswordEncodingKey, REG_SZ, "16-character key of the reversible \"crypt1:\" password encoding"},
    {kSettingPublisherKeyExponent, REG_SZ, "public exponent of the upgrade package signer's RSA key, hexadecimal"},
    {kSettingPublisherKeyModulus, REG_SZ, "modulus of the upgrade package signer's RSA key, hexadecimal"},
};
const size_t kSettingCount = sizeof kSettings / sizeof kSettings[0];

bool ProgramDataFolder(CString& folder) {
    static const char kShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
    // An empty AppData counts as missing, since appending to it would give "/Norvellen/FerryLift"
    // at the root of the file system.
    if (!RegReadString(HKEY_CURRENT_USER, kShellFolders, "AppData", folder) || folder.IsEmpty()) {
        folder.Empty();
        return false;
    }
    folder += "/Norvellen/FerryLift";
    return true;
}

// Linear search ignoring case; the result points into the static table, so it stays valid and must
// not be freed.
const SettingInfo* FindSetting(const char* name) {
    if (!name) return nullptr;
    for (const SettingInfo& s : kSettings)
        if (CompareNoCase(s.name, name) == 0) return &s;
    return nullptr;
}

CString GetSettingString(const char* name, const char* defaultValue) {
    CString value;
    const SettingInfo* s = FindSetting(name);
    // The registry is asked with the table's spelling, not the caller's, so "packagedir" reads
    // PackageDir.
    if (s && s->type == REG_SZ && RegReadString(HKEY_CURRENT_USER, kSettingsKey, s->name, value)) return value;
    return CString(defaultValue);
}

DWORD GetSettingDword(const char* name, DWORD defaultValue) {
    DWORD value = 0;
    const SettingInfo* s = FindSetting(name);
    if (s && s->type == REG_DWORD && RegReadDword(HKEY_CURRENT_USER, kSettingsKey, s->name, value)) return value;
    return defaultValue;
}

LONG SetSettingString(const char* name, const char* value) {
    const SettingInfo* s = FindSetting(name);
    // Refused before the store is touched, so no string is written under a name the table gives
    // another type.
    if (!s || s->type != REG_SZ) return ERROR_INVALID_PARAMETER;
    return RegWriteString(HKEY_CURRENT_USER, kSettingsKey, s->name, value);
}

LONG SetSettingDword(const char* name, DWORD value) {
    const SettingInfo* s = FindSetting(name);
    if (!s || s->type != REG_DWORD) return ERROR_INVALID_PARAMETER;
    return RegWriteDword(HKEY_CURRENT_USER, kSettingsKey, s->name, value);
}

}  // namespace fl
