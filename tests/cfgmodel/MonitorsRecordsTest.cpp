// Link monitors, remote management and dynamic routing policies from the fake's rows: what
// the real parser never hands out (hosts the model cannot hold, stale policy handles).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "IoFixture.h"
#include "ReportTexts.h"
#include "cfgmodel/CFWCfg.h"
#include "cfgmodel/CfgMessages.h"
#include "cfgmodel/monitors/CFWCfgMonitors.h"
#include "tests/support/CfgParserFake.h"

namespace {

constexpr int kXml = 0x102;

class MonitorRecords : public ::testing::Test {
protected:
    void SetUp() override
    {
        cfgfake::Reset();
        FlushCfgMessages();
    }
    void TearDown() override
    {
        cfgfake::Reset();
        FlushCfgMessages();
    }
    std::unique_ptr<CFWCfg> Load(uint32_t firmware = 8700000)
    {
        auto doc = std::make_unique<CFWCfg>("gw", "192.0.2.1", 3, "2024-05-06 07:08", 0, 0x1, firmware, nullptr, "",
                                            nullptr);
        doc->CreateDefaultSections();
        EXPECT_EQ(1, doc->Load("x")) << doc->GetParserOutput().Str();
        return doc;
    }
    static std::string SectionText(CFWCfg& doc, const char* section, int flags)
    {
        return WriteSections(doc, flags | CFGWRITE_NO_DESCRIPTIONS, {section});
    }
};

// Hosts the model cannot hold keep their text for the 8.x line (before, the monitor left
// both outputs), the line is marked and the XML names the monitor in an ERROR.
TEST_F(MonitorRecords, LinkMonitorHostsThatFindNothingAreKeptAndNamed)
{
    CfgLinkMonRec row{};
    row.hosts = cfgfake::Text("unknown-host");
    row.lossBeforeDown = 7;
    row.initGracePeriod = 45;
    row.pingInterval = 250;
    row.action = 1;
    row.routingTable = cfgfake::Text("isp2");
    cfgfake::Next().linkMons.push_back({CfgOrigin{0, 12}, row});
    auto doc = Load();
    auto* monitor = static_cast<CFWCfgLinkMonitor*>(doc->FindSection("LINKMON")->GetItem(0));
    EXPECT_EQ(nullptr, monitor->GetAddresses());
    EXPECT_NE(std::string::npos, SectionText(*doc, "LINKMON", 0).find("  GROUP  unknown-host  PBRTABLE isp2 \r\n"));
    EXPECT_EQ(std::vector<uint32_t>{12}, doc->GetErrorLines());
    cfgmodeltest::MessageLog log;
    const std::string xml = SectionText(*doc, "LINKMON", kXml);
    EXPECT_NE(std::string::npos, xml.find("<LinkMonitor Action=\"Reconfigure\" MaxLoss=\"7\"")) << xml;
    EXPECT_NE(std::string::npos, xml.find("RoutingTable=\"isp2\"")) << xml;
    EXPECT_EQ("ERROR: link monitor unknown-host: the hosts \"unknown-host\" name nothing the converter can hold; the "
              "monitor is written without addresses.\n",
              log.all);
    EXPECT_FALSE(monitor->Validate());
    EXPECT_EQ("No valid network is specified for this link monitor.", std::string(monitor->GetErrorText().Str()));
}

}  // namespace
