// The shared fixture data/sample.cfg: every section the parser reads, as a gateway writes
// them. Each section adds its expectations here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CfgTestSupport.h"
#include "cfgparser/CfgAccessors.h"
#include "cfgparser/CfgParser.h"
#include "cfgparser/settings/CfgSettings.h"
#include "tests/support/TestSupport.h"

namespace {

class CfgSampleTest : public ::testing::Test {
protected:
    void SetUp() override {
        text_ = fltest::ReadFile(fltest::SourceDir() + "/tests/cfgparser/data/sample.cfg");
        ASSERT_FALSE(text_.empty());
        parsed_ = cfgtest::Parse(text_);
    }
    void TearDown() override { Cfg_Cleanup(); }

    cfgtest::TargetPreset target_{cfgtest::kSampleVersion, cfgtest::kSampleModules};
    std::string text_;
    cfgtest::Parsed parsed_{};
};

TEST_F(CfgSampleTest, ParsesWithoutAWord) {
    EXPECT_EQ(parsed_.ok, 1);
    EXPECT_EQ(parsed_.output, "");
}

TEST_F(CfgSampleTest, SettingsAreReadIntoTheirGroups) {
    ASSERT_EQ(parsed_.ok, 1);
    const char* names[64];
    uint32_t n = Cfg_GetSettingsGroups(names, nullptr, 64);
    EXPECT_EQ(std::vector<std::string>(names, names + n),
              (std::vector<std::string>{"IP", "TCP", "ICMP", "ARP", "State", "ConnTimeouts",
                                        "LengthLim", "Frag", "VLAN", "SNMP", "DHCPClient",
                                        "DHCPRelay", "DHCPServer", "IPsec", "Log", "RemoteAdmin",
                                        "HwPerformance", "IfaceMon", "Misc", "Unknown"}));
    const struct {
        CfgSettingIndex setting;
        int32_t value;
    } values[] = {
        {CfgSetting_TTLMin, 5},           {CfgSetting_DefaultTTL, 64},
        {CfgSetting_Block0Net, 2},        {CfgSetting_LogNonIP4, 0},
        {CfgSetting_TCPMSSMax, 1400},     {CfgSetting_TCPMSSVPNMax, 1300},
        {CfgSetting_MaxConnections, 65536}, {CfgSetting_ARPExpire, 1200},
        {CfgSetting_UnknownVLANTags, 0},  {CfgSetting_SNMPifAlias, 2},
        {CfgSetting_DHCP_MinimumLeaseTime, 120}, {CfgSetting_DHCPServer_SaveLeasePolicy, 2},
        {CfgSetting_IPsecMaxTunnels, 200}, {CfgSetting_IPsecDPDKeepTime, 4},
        {CfgSetting_Ringsize_e1000_tx, 512},
    };
    for (const auto& v : values) {
        EXPECT_EQ(Cfg_SettingValue(v.setting), v.value) << kCfgSettingDefs[v.setting].name;
        EXPECT_EQ(Cfg_SettingSlot(v.setting)->isSet, 1) << kCfgSettingDefs[v.setting].name;
    }
    EXPECT_STREQ(Cfg_SettingText(CfgSetting_SNMPSysName), "gw-sample \"north\"");
    CfgSettingsList* unknown = Cfg_GetSettingsList("Unknown");
    ASSERT_NE(unknown, nullptr);
    ASSERT_EQ(unknown->count, 1u);
    CfgSettingView v = CfgSettingDesc_Read(unknown->entries);
    EXPECT_STREQ(v.name, "LegacyTuning");
    EXPECT_STREQ(v.text, "on fast");
    Cfg_FreeSettingsList(unknown);
}

}  // namespace
