/*
 * Loads the key settings through one table-driven loop: each row ties a setting name to its
 * shipped value and to the struct member that receives the result.
 */
#include "app/DefaultKeys.h"

#include "app/CWizardApp.h"
#include "foundation/Ascii.h"
#include "platform/Settings.h"

namespace {

struct KeySetting {
    const char* name;
    const char* shipped;
    CString DefaultManagementKeys::*field;
};

const KeySetting kKeySettings[] = {
    {fl::kSettingDefaultFwEKey, "5F07E19B3CA4D82E60B97F1C3E5A2D84", &DefaultManagementKeys::fwEKey},
    {fl::kSettingDefaultFwHKey, "A93E17F5C20B6D48E15F93C07B2E6DA9", &DefaultManagementKeys::fwHKey},
    {fl::kSettingDefaultPingEKey, "3C6F0E2B9D47A15C83E06B2F7D91C54B", &DefaultManagementKeys::pingEKey},
    {fl::kSettingDefaultPingHKey, "1B7D58A2F3E09C64D2B7A81E5F06C39D", &DefaultManagementKeys::pingHKey},
};

bool IsKeyText(const CString& text) {
    if (text.GetLength() != 32) return false;
    for (int i = 0; i < text.GetLength(); ++i)
        if (!Ascii_IsXDigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

}  // namespace

DefaultManagementKeys GetDefaultManagementKeys() {
    DefaultManagementKeys keys;
    for (const KeySetting& k : kKeySettings) {
        CString value = fl::GetSettingString(k.name, k.shipped);
        // Each key falls back alone: a setting of 31 digits, or one with a "G" in it, gives way to
        // its own shipped value while the others stand.
        if (!IsKeyText(value)) {
            CString line;
            line.Format("Setting %s is not 32 hexadecimal digits; the shipped key is used", k.name);
            CWizardApp::Log(line);
            value = k.shipped;
        }
        // Runs after the check, so a setting typed in lower case leaves in capitals, like the
        // shipped keys.
        value.MakeUpper();
        keys.*(k.field) = value;
    }
    return keys;
}
