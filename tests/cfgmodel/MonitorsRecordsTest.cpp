// Link monitors, remote management and dynamic routing policies from the fake's rows: what
// the real parser never hands out (hosts the model cannot hold, stale policy handles).
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "IfaceFixture.h"
#include "IoFixture.h"
#include "ReportTexts.h"
#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/monitors/CFWCfgMonitors.h"
#include "cfgmodel/monitors/CFWCfgRemotes.h"
#include "cfgmodel/routing/CFWCfgDynRouting.h"
#include "tests/support/CfgParserFake.h"
#include "tests/cfgmodel/HostileSections.h"
#include "tests/support/HostileTexts.h"
#include "tests/support/TestDocument.h"
#include "tests/support/TestSupport.h"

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
        return fltest::LoadDocument("x", {.firmware = firmware});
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

// A limit that is no number (the real parser refuses it; the fake hands it out): the sensor
// keeps its text in 8.x, its line is marked and the XML write names it beside the IGNORED note.
TEST_F(MonitorRecords, SensorLimitsThatAreNoNumberAreKeptAndNamed)
{
    CfgHwmSensorRec bad{};
    std::snprintf(bad.name, sizeof bad.name, "cpu");
    bad.number = 2;
    bad.type = 1;
    std::snprintf(bad.min, sizeof bad.min, "1,50");
    std::snprintf(bad.max, sizeof bad.max, "80");
    CfgHwmSensorRec good = bad;
    good.number = 3;
    std::snprintf(good.min, sizeof good.min, "1.50");
    cfgfake::Next().hwmSensors.push_back({CfgOrigin{0, 20}, bad});
    cfgfake::Next().hwmSensors.push_back({CfgOrigin{0, 21}, good});
    auto doc = Load();
    EXPECT_EQ(std::vector<uint32_t>{20}, doc->GetErrorLines());
    EXPECT_NE(std::string::npos, SectionText(*doc, "HWM", 0).find("SENSOR { Temp 2 NAME \"cpu\" MIN 1,50 MAX 80 "));
    cfgmodeltest::MessageLog log;
    SectionText(*doc, "HWM", kXml);
    EXPECT_NE(std::string::npos, log.all.find("WARNING: HWM: sensor Temp 2 \"cpu\": a MIN or MAX limit is not a number "
                                              "(MIN \"1,50\", MAX \"80\"); the sensor is kept in the 8.x text only.\n"))
        << log.all;
    EXPECT_EQ(std::string::npos, log.all.find("sensor Temp 3")) << log.all;
}

CfgRemoteRec Remote(const char* kind, const char* iface, const char* network, const char* receiver)
{
    CfgRemoteRec row{};
    std::snprintf(row.kind, sizeof row.kind, "%s", kind);
    row.iface = cfgfake::Text(iface);
    row.network = cfgfake::Text(network);
    std::snprintf(row.logOptions.receiver, sizeof row.logOptions.receiver, "%s", receiver);
    std::snprintf(row.logOptions.severity, sizeof row.logOptions.severity, "notice");
    row.log = 1;
    return row;
}

// An interface or network that finds nothing: the row keeps its texts in 8.x, its line is
// marked and the XML leaves it out naming it (written without them, it would open access
// wider than the row did). Entries without a receiver file the log note once.
TEST_F(MonitorRecords, RemoteEntriesThatFindNothingAreKeptAndNamed)
{
    cfgfake::Next().remotes.push_back({CfgOrigin{0, 5}, Remote("Configure", "nosuchif", "10.0.0.0/24", "none")});
    cfgfake::Next().remotes.push_back({CfgOrigin{0, 6}, Remote("SNMP", "nosuchif", "10.0.0.0/24", "none")});
    cfgfake::Next().ifaces.push_back({CfgOrigin{0, 0}, ifacetest::Iface("lan", "BUILTIN", "10.0.0.1", "10.0.0.255")});
    cfgfake::Next().remotes.push_back({CfgOrigin{0, 7}, Remote("Console", "lan", "admins", "All")});
    auto doc = Load();
    const std::string text = SectionText(*doc, "REMOTES", 0);
    EXPECT_NE(std::string::npos, text.find("  Configure  XLOG { Dest none notice }   nosuchif  10.0.0.0/24  \r\n")) << text;
    EXPECT_NE(std::string::npos, text.find("  Console  XLOG { Dest All notice }   lan  admins  \r\n")) << text;
    EXPECT_EQ((std::vector<uint32_t>{5, 6, 7}), doc->GetErrorLines());
    auto* console = static_cast<CFWCfgRemoteMgmt*>(doc->FindSection("REMOTES")->GetItem(2));
    EXPECT_FALSE(console->Validate());
    EXPECT_EQ("No valid network is specified for this remote entry.", std::string(console->GetErrorText().Str()));
    cfgmodeltest::MessageLog log;
    const std::string xml = SectionText(*doc, "REMOTES", kXml);
    EXPECT_EQ(std::string::npos, xml.find("<RemoteMgmt")) << xml;
    EXPECT_EQ("ERROR: remote entry Configure nosuchif 10.0.0.0/24: the interface \"nosuchif\" names nothing the "
              "converter can hold; the entry is left out.\n"
              "ERROR: remote entry SNMP nosuchif 10.0.0.0/24: the interface \"nosuchif\" names nothing the converter "
              "can hold; the entry is left out.\n"
              "ERROR: remote entry Console lan admins: the network \"admins\" names nothing the converter can hold; "
              "the entry is left out.\n"
              "IGNORED: Log parameters not configurable in 9.xx (can't be turned off)\n",
              log.all);
}

// 9.x has no log setting for management access: a written row whose 8.x line names a receiver
// or severity says what it loses; one that logs nowhere gives the section's one IGNORED line;
// the default (every level to "All") is written nowhere and told nowhere.
TEST_F(MonitorRecords, RemoteEntriesNameTheLogSettingTheyLose)
{
    cfgfake::Next().ifaces.push_back({CfgOrigin{0, 0}, ifacetest::Iface("lan", "BUILTIN", "10.0.0.1", "10.0.0.255")});
    cfgfake::Next().remotes.push_back({CfgOrigin{0, 5}, Remote("SNMP", "lan", "10.0.0.0/24", "All")});
    CfgRemoteRec quiet = Remote("SNMP", "lan", "10.0.1.0/24", "All");
    quiet.logOptions.severity[0] = '\0';
    cfgfake::Next().remotes.push_back({CfgOrigin{0, 6}, quiet});
    cfgfake::Next().remotes.push_back({CfgOrigin{0, 7}, Remote("SNMP", "lan", "10.0.2.0/24", "none")});
    auto doc = Load();
    cfgmodeltest::MessageLog log;
    const std::string xml = SectionText(*doc, "REMOTES", kXml);
    for (const char* network : {"10.0.0.0/24", "10.0.1.0/24", "10.0.2.0/24"})
        EXPECT_NE(std::string::npos, xml.find(network)) << xml;
    EXPECT_EQ("IGNORED: remote entry SNMP lan 10.0.0.0/24: XLOG { Dest All notice } is not converted; 9.x has no "
              "log setting for management access.\n"
              "IGNORED: Log parameters not configurable in 9.xx (can't be turned off)\n",
              log.all);
}

CfgDynRoutingPolicyRec Policy(uintptr_t handle, const char* name, const char* source, int32_t fromTable)
{
    CfgDynRoutingPolicyRec row{};
    row.handle = handle;
    std::snprintf(row.name, sizeof row.name, "%s", name);
    row.source = cfgfake::Text(source);
    row.fromTable = fromTable;
    return row;
}

// Generated names of unnamed filters; the handle keys the actions with all its bits.
TEST_F(MonitorRecords, FilterNamesAndPointerSizedHandles)
{
    const uintptr_t wide = sizeof(uintptr_t) > 4 ? static_cast<uintptr_t>(0x100000001ull) : 0x10001u;
    cfgfake::Next().dynRoutingPolicies.push_back({CfgOrigin{0, 2}, Policy(wide, "", "main", 1)});
    cfgfake::Next().dynRoutingPolicies.push_back({CfgOrigin{0, 4}, Policy(1, "", "main", 1)});
    cfgfake::Next().dynRoutingPolicies.push_back({CfgOrigin{0, 6}, Policy(7, "f_3", "main", 1)});
    cfgfake::Next().dynRoutingPolicies.push_back({CfgOrigin{0, 8}, Policy(8, "", "main", 1)});
    cfgfake::Next().dynRoutingPolicies.push_back({CfgOrigin{0, 10}, Policy(9, "from-nowhere", "nosuch", 0)});
    CfgDrpExportOspfRec exportRow{};
    std::snprintf(exportRow.process, sizeof exportRow.process, "ospf9");
    exportRow.setRouteType = 3;
    cfgfake::Next().drpExportOspfs[wide].push_back({CfgOrigin{0, 3}, exportRow});
    auto doc = Load();
    auto* policies = dynamic_cast<CFWCfgDynRoutingPolicySect*>(doc->FindSection("DYNROUTINGPOLICY"));
    ASSERT_EQ(5, policies->GetFilterCount());
    EXPECT_EQ("f_0", std::string(policies->GetFilter(0)->GetSubSectName().Str()));
    EXPECT_EQ("f_1", std::string(policies->GetFilter(1)->GetSubSectName().Str()));
    EXPECT_EQ("f_3_0", std::string(policies->GetFilter(3)->GetSubSectName().Str()));
    CFWCfgSect* exports = policies->GetFilter(0)->GetOSPFActions();
    ASSERT_EQ(1, exports->GetItemCount());
    EXPECT_EQ(0, policies->GetFilter(1)->GetOSPFActions()->GetItemCount());
    // SETROUTETYPE 3 is written in neither form; a process nothing answers keeps the action's
    // line, marks it and leaves the action out of the XML, named.
    EXPECT_EQ("ACTION EXPORT_OSPF ospf9 \r\n", std::string(exports->GetItem(0)->GetCfgText().Str()));
    // So does a filter whose OSPF process nothing answers, with its actions.
    EXPECT_EQ((std::vector<uint32_t>{3, 10}), doc->GetErrorLines());
    EXPECT_NE(std::string::npos, SectionText(*doc, "DYNROUTINGPOLICY", 0).find("  FILTER FROMSYS nosuch NAME from-nowhere \r\n"));
    cfgmodeltest::MessageLog log;
    const std::string xml = SectionText(*doc, "DYNROUTINGPOLICY", kXml);
    EXPECT_EQ(std::string::npos, xml.find("DynamicRoutingRuleExportOSPF")) << xml;
    EXPECT_EQ(std::string::npos, xml.find("Name=\"from-nowhere\"")) << xml;
    EXPECT_EQ("ERROR: DYNROUTINGPOLICY FILTER f_0 EXPORT_OSPF: the OSPF process \"ospf9\" names nothing the "
              "converter can hold; the entry is left out.\n"
              "ERROR: DYNROUTINGPOLICY FILTER from-nowhere: the OSPF process \"nosuch\" names nothing the "
              "converter can hold; the entry is left out.\n",
              log.all);
}

// SETROUTETYPE other than 1 or 2 (the parser refuses 3; the fake hands it out) is written in
// neither form, while the action itself is: 9.x knows only Type1 and Type2.
TEST_F(MonitorRecords, ARouteTypeOtherThanOneOrTwoIsWrittenInNeitherForm)
{
    CfgOspfProcessRec process{};
    std::snprintf(process.name, sizeof process.name, "ospf1");
    std::snprintf(process.routerId, sizeof process.routerId, "10.0.0.1");
    cfgfake::Next().ospfProcesses.push_back({CfgOrigin{0, 20}, process});
    cfgfake::Next().dynRoutingPolicies.push_back({CfgOrigin{0, 2}, Policy(1, "f1", "main", 1)});
    for (uint32_t type : {3u, 2u}) {
        CfgDrpExportOspfRec exportRow{};
        std::snprintf(exportRow.process, sizeof exportRow.process, "ospf1");
        exportRow.setRouteType = type;
        cfgfake::Next().drpExportOspfs[1].push_back({CfgOrigin{0, type == 3 ? 3 : 4}, exportRow});
    }
    auto doc = Load();
    const std::string text = SectionText(*doc, "DYNROUTINGPOLICY", 0);
    EXPECT_NE(std::string::npos, text.find("  ACTION EXPORT_OSPF ospf1 \r\n  ACTION EXPORT_OSPF ospf1 SETROUTETYPE 2 \r\n"))
        << text;
    cfgmodeltest::MessageLog log;
    const std::string xml = SectionText(*doc, "DYNROUTINGPOLICY", kXml);
    EXPECT_NE(std::string::npos, xml.find("  <DynamicRoutingRuleExportOSPF ExportToProcess=\"ospf1\" />\r\n"
                                          "  <DynamicRoutingRuleExportOSPF ExportToProcess=\"ospf1\" SetRouteType=\"Type2\" />"))
        << xml;
    EXPECT_EQ("", log.all);
    EXPECT_TRUE(doc->GetErrorLines().empty());
}

// A null handle cannot key actions: the load fails, as the action sections answer 0.
TEST_F(MonitorRecords, ANullPolicyHandleFailsTheLoad)
{
    cfgfake::Next().dynRoutingPolicies.push_back({CfgOrigin{0, 2}, Policy(0, "f", "main", 1)});
    auto doc = fltest::NewDocument();
    EXPECT_EQ(0, doc->Load("x"));
}

// The shared hostile texts as filter names and comments, alert and sensor names, link-monitor
// hosts that find nothing (named in an ERROR) and SNMP communities; checked in
// HostileNamesTest.cpp.
class MonitorRecordsHostile : public MonitorRecords {
public:
    void TestBody() override {}
    hostilesections::Written Hostile(bool hostile)
    {
        cfgfake::Next().ifaces.push_back({CfgOrigin{0, 0}, ifacetest::Iface("lan", "BUILTIN", "10.0.0.1", "10.0.0.255")});
        const std::vector<std::string>& texts = fltest::HostileTexts();
        std::string text = "DYNROUTINGPOLICY\r\n";
        int32_t line = 1;
        for (size_t k = 0; k < texts.size(); ++k) {
            text += fltest::HostileCommentLines() + "  x\r\n";
            line += static_cast<int32_t>(texts.size()) + 1;
            const std::string name = hostile ? texts[k] : fltest::PlainText(k);
            cfgfake::Next().dynRoutingPolicies.push_back({CfgOrigin{0, line}, Policy(k + 1, name.c_str(), "main", 1)});
            CfgDevMonitorRec alert{};
            std::snprintf(alert.name, sizeof alert.name, "%s", name.c_str());
            alert.highThreshold = 5;
            cfgfake::Next().devMonitors.push_back({CfgOrigin{0, 1000 + line}, alert});
            CfgLinkMonRec monitor{};
            monitor.hosts = cfgfake::Text(name);
            monitor.lossBeforeDown = 7;
            monitor.action = 1;
            cfgfake::Next().linkMons.push_back({CfgOrigin{0, 2000 + line}, monitor});
            CfgRemoteRec remote = Remote("SNMP", "lan", "10.0.0.0/24", "All");
            std::snprintf(remote.community, sizeof remote.community, "%s", name.c_str());
            cfgfake::Next().remotes.push_back({CfgOrigin{0, 3000 + line}, remote});
        }
        auto doc = fltest::LoadDocument(text + "END\r\n");
        CString out;
        EXPECT_EQ(1, doc->Write(out, 0x102, 3, "2024-05-06 07:08", nullptr));
        FlushCfgMessages();
        return {out.Str(), ""};
    }
};

}  // namespace

hostilesections::Written hostilesections::Monitors(bool hostile) { return MonitorRecordsHostile().Hostile(hostile); }
