/*
 * Looks up a section's description by name, ignoring case; the text belongs to the table, and null
 * means there is no match.
 */
#include "cfgparser/CfgAccessors.h"
#include "cfgparser/tokenizer/CfgSectionDescriptionTable.h"
#include "foundation/StrNumber.h"

const char* Cfg_GetSectionDescription(const char* name) {
    if (name == nullptr) return nullptr;
    for (uint32_t i = 0; i < kCfgSectionDescriptionCount; ++i) {
        if (Str_EqualNoCase(kCfgSectionDescriptions[i].name, name)) {
            return kCfgSectionDescriptions[i].text;
        }
    }
    return nullptr;
}
