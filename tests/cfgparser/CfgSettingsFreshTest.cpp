// A program of its own: the catalogue before the first parse of the process, when no reset
// has filled the store yet.
#include <gtest/gtest.h>

#include <string>

#include "CfgTestSupport.h"
#include "cfgparser/CfgAccessors.h"

namespace {

TEST(CfgSettingsFreshTest, BeforeTheFirstParseEveryValueIsZeroAndNothingIsDynamic) {
    cfgtest::TargetPreset target(8000000, {"SNMP", "TRANSPARENCY"});
    const char* shortNames[64];
    uint32_t groups = Cfg_GetSettingsGroups(shortNames, nullptr, 64);
    ASSERT_EQ(groups, 13u);
    uint32_t entries = 0;
    for (uint32_t g = 0; g < groups; ++g) {
        CfgSettingsList* list = Cfg_GetSettingsList(shortNames[g]);
        ASSERT_NE(list, nullptr) << shortNames[g];
        const uint8_t* e = list->entries;
        for (uint32_t i = 0; i < list->count; ++i, ++entries) {
            CfgSettingView v = CfgSettingDesc_Read(e);
            SCOPED_TRACE(v.name);
            EXPECT_EQ(v.isSet, 0u);
            EXPECT_EQ(v.dynamic, 0u);
            if (v.type == CfgSettingType_Text) {
                EXPECT_STREQ(v.text, "");
            } else {
                EXPECT_EQ(v.value, 0);
            }
            e += v.size;
        }
        Cfg_FreeSettingsList(list);
    }
    EXPECT_GT(entries, 100u);
}

}  // namespace
