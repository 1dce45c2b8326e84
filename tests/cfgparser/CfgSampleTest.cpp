// The shared fixture data/sample.cfg: every section the parser reads, as a gateway writes
// them. Each section adds its expectations here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CfgTestSupport.h"
#include "cfgparser/CfgAccessors.h"
#include "cfgparser/CfgParser.h"
#include "cfgparser/sections/CfgAlgs.h"
#include "cfgparser/sections/CfgSchedules.h"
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

TEST_F(CfgSampleTest, SchedulesAndAlgDefinitions) {
    ASSERT_EQ(parsed_.ok, 1);
    ASSERT_EQ(Cfg_GetScheduleCount(), 2u);
    CfgOrigin origin;
    CfgScheduleRec office;
    ASSERT_EQ(Cfg_GetSchedule(&origin, &office, 0), 1);
    EXPECT_STREQ(office.name, "Office");
    EXPECT_EQ(office.days[1].count, 2u);
    EXPECT_EQ(office.days[2].count, 1u);  // 8-12 and 12-17 touch
    EXPECT_EQ(office.days[2].ranges[0].end, 1020);
    CfgScheduleRec night;
    ASSERT_EQ(Cfg_GetSchedule(&origin, &night, 1), 1);
    EXPECT_EQ(origin.disabled, 1);
    EXPECT_EQ(night.stop.year, 2026);
    EXPECT_EQ(night.days[6].ranges[0].end, 1440);
    EXPECT_EQ(Cfg_FindSchedule("night"), Cfg_ScheduleAt(1));

    ASSERT_EQ(Cfg_GetAlgCount(), 1u);
    CfgAlgRec ftp;
    ASSERT_EQ(Cfg_GetAlg(&origin, &ftp, 0), 1);
    EXPECT_STREQ(ftp.name, "ftp-inbound");
    EXPECT_STREQ(ftp.type, "FTP");
    EXPECT_STREQ(ftp.settings,
                 "ALLOW_SERVER_PASSIVE yes\r\n# no site commands\r\nREM ALLOW_SITE_EXEC no\r\n");
    EXPECT_EQ(Cfg_FindAlg("FTP-INBOUND"), 1);
}

}  // namespace
