// LINKMON, HWM and DEVICEMONITOR loaded from 8.x text through the real parser: each row's
// 8.x line (read back by the parser to the same records), its 9.x element and its checks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "IoFixture.h"
#include "ReportTexts.h"
#include "SectionRoundTrip.h"
#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/monitors/CFWCfgMonitors.h"
#include "tests/support/RecordCounts.h"
#include "tests/support/TestDocument.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr int kXml = 0x102;

using roundtrip::ExpectRoundTrip;
using roundtrip::LoadAt;
using roundtrip::SectionText;

std::string Block(const char* section, const std::string& rows) { return std::string(section) + "\r\n" + rows + "END\r\n"; }

const char kObjects[] = "NETOBJECTS\r\n"
                        "  gw-isp 192.0.2.254\r\n"
                        "  isp-hosts 192.0.2.253, 192.0.2.254\r\n"
                        "END\r\n";

TEST(LinkMonitors, LinesAndElementsByFirmware)
{
    const struct {
        const char* row;
        uint32_t firmware;
        const char* line;  // empty: the row is not written
        const char* xml;
    } cases[] = {
        // Defaults are left out of the line but always in the element; no table is "main".
        {"GROUP gw-isp", 8700000, "  GROUP  gw-isp  \r\n",
         "<LinkMonitor Action=\"Reconfigure\" Addresses=\"gw-isp\" MaxLoss=\"7\" InitGracePeriod=\"45\" "
         "UseSharedIP=\"False\" PingInterval=\"250\" RoutingTable=\"main\" />"},
        // The action reaches 8.x text only from 8.90 on; 9.x keeps it.
        {"GROUP gw-isp ACTION HAFAILOVER", 8800000, "  GROUP  gw-isp  \r\n",
         "<LinkMonitor Action=\"HAFailover\" Addresses=\"gw-isp\" MaxLoss=\"7\" InitGracePeriod=\"45\" "
         "UseSharedIP=\"False\" PingInterval=\"250\" RoutingTable=\"main\" />"},
        {"GROUP gw-isp ACTION HAFAILOVER_RECONFIGURE USESHAREDIP LOSSBEFOREDOWN 3 INITGRACEPERIOD 10 PINGINTERVAL 500",
         8900000,
         "  GROUP  gw-isp  USESHAREDIP  LOSSBEFOREDOWN 3  INITGRACEPERIOD 10  PINGINTERVAL 500  ACTION  "
         "HAFAILOVER_RECONFIGURE  \r\n",
         "<LinkMonitor Action=\"HAFailoverReconfigure\" Addresses=\"gw-isp\" MaxLoss=\"3\" InitGracePeriod=\"10\" "
         "UseSharedIP=\"True\" PingInterval=\"500\" RoutingTable=\"main\" />"},
        // A literal list becomes an object of its own.
        {"GROUP 192.0.2.7, 192.0.2.8", 8600000, "  GROUP  192.0.2.7,192.0.2.8  \r\n",
         "<LinkMonitor Action=\"Reconfigure\" Addresses=\"AutoNetobject_0\" MaxLoss=\"7\" InitGracePeriod=\"45\" "
         "UseSharedIP=\"False\" PingInterval=\"250\" RoutingTable=\"main\" />"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        auto doc = LoadAt(kObjects + Block("LINKMON", std::string("  ") + c.row + "\r\n"), c.firmware);
        const std::string text = SectionText(*doc, "LINKMON", 0);
        EXPECT_NE(std::string::npos, text.find(c.line)) << text;
        const std::string xml = SectionText(*doc, "LINKMON", kXml);
        EXPECT_NE(std::string::npos, xml.find(c.xml)) << xml;
        auto* monitor = static_cast<CFWCfgLinkMonitor*>(doc->FindSection("LINKMON")->GetItem(0));
        EXPECT_TRUE(monitor->Validate()) << monitor->GetErrorText();
        ExpectRoundTrip(*doc, "LINKMON");
    }
}

TEST(HardwareSensors, LinesByFirmwareAndNoElement)
{
    const std::string rows = "  SENSOR { TEMP 1 NAME \" cpu \" MIN 1.50 MAX 70 ENABLE }\r\n"
                             "  SENSOR { VOLT 1 DISABLE }\r\n"
                             "  SENSOR { FANRPM 2 MIN 1000 }\r\n";
    const struct {
        uint32_t firmware;
        const char* lines;
    } cases[] = {
        {8600000,
         "  SENSOR { Temp 1 NAME \"cpu\" MIN 1.50 MAX 70 }\r\n  SENSOR { Volt 1 }\r\n  SENSOR { FanRPM 2 MIN 1000 }\r\n"},
        {8900000,
         "  SENSOR { Temp 1 NAME \"cpu\" MIN 1.50 MAX 70 ENABLE }\r\n  SENSOR { Volt 1 DISABLE }\r\n"
         "  SENSOR { FanRPM 2 MIN 1000 ENABLE }\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firmware);
        auto doc = LoadAt(Block("HWM", rows), c.firmware);
        EXPECT_NE(std::string::npos, SectionText(*doc, "HWM", 0).find(c.lines));
        // The name was trimmed in place by the write.
        CFWCfgSect* section = doc->FindSection("HWM");
        EXPECT_EQ("cpu", std::string(section->GetItem(0)->GetName().Str()));
        for (int i = 0; i < section->GetItemCount(); ++i)
            EXPECT_TRUE(section->GetItem(i)->Validate()) << i << ": " << section->GetItem(i)->GetErrorText();
        // No element (9.x has no sensor class) and the text once for all sensors.
        cfgmodeltest::MessageLog log;
        const std::string xml = SectionText(*doc, "HWM", kXml);
        EXPECT_EQ(std::string::npos, xml.find("<HWM")) << xml;
        EXPECT_EQ("IGNORED: HWM: Hardware sensors are not configurable in 9.x\n", log.all);
        ExpectRoundTrip(*doc, "HWM");
    }
}

TEST(HardwareSensors, ChecksOfNumbersNamesAndLimits)
{
    const struct {
        const char* rows;  // the last sensor is checked
        const char* error;
    } cases[] = {
        {"  SENSOR { TEMP 1 }\r\n  SENSOR { VOLT 1 }\r\n", ""},
        {"  SENSOR { TEMP 1 }\r\n  SENSOR { TEMP 1 NAME \"b\" }\r\n",
         "The sensor ID specified is already in use by another sensor."},
        {"  SENSOR { TEMP 1 NAME \"a\" }\r\n  SENSOR { TEMP 2 NAME \"a\" }\r\n",
         "The name \"a\" is already in use by another item."},
        // Unnamed sensors do not clash: the name is optional.
        {"  SENSOR { TEMP 1 }\r\n  SENSOR { TEMP 2 }\r\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        auto doc = LoadAt(Block("HWM", c.rows), 8700000);
        CFWCfgSect* section = doc->FindSection("HWM");
        EXPECT_TRUE(section->GetItem(0)->Validate());
        CFWCfgItem* last = section->GetItem(section->GetItemCount() - 1);
        EXPECT_EQ(*c.error == '\0', last->Validate());
        EXPECT_EQ(c.error, std::string(last->GetErrorText().Str()));
    }
    // A limit the parser's decimal reader refuses (it comes only from an edit: the parser
    // refuses the line).
    auto doc = LoadAt(Block("HWM", "  SENSOR { TEMP 1 MIN 1.50 }\r\n"), 8700000);
    auto* sensor = static_cast<CFWCfgHWMSensor*>(doc->FindSection("HWM")->GetItem(0));
    sensor->SetMinLimit("1,50");
    EXPECT_FALSE(sensor->Validate());
    EXPECT_EQ("Min Limit: Please enter a valid float value", std::string(sensor->GetErrorText().Str()));
    sensor->SetMinLimit("1.50");
    sensor->SetMaxLimit("x");
    EXPECT_FALSE(sensor->Validate());
    EXPECT_EQ("Max Limit: Please enter a valid float value", std::string(sensor->GetErrorText().Str()));
    sensor->SetType(5);
    sensor->SetMaxLimit("");
    EXPECT_EQ("SENSOR { ??? 1 MIN 1.50 ENABLE }\r\n", std::string(sensor->GetCfgText().Str()));
}

TEST(DeviceMonitors, LinesElementsAndSignedLimits)
{
    const struct {
        const char* row;
        const char* line;
        const char* xml;
        const char* messages;
    } cases[] = {
        // The parser's defaults (sample time 120, backoff 60) are written; zero thresholds and
        // message ids are not, zero times are (left out, they would read back as the defaults).
        {"NAME cpu HIGH_THRESHOLD 90 LOW_THRESHOLD 0 MESSAGE_ID 0",
         "  NAME cpu SAMPLE_TIME 120 HIGH_THRESHOLD 90 CONTINUOUS no BACKOFF_SECONDS 60 \r\n",
         "<RealTimeMonitorAlert Monitor=\"cpu\" SampleTime=\"120\" HighThreshold=\"90\" BackoffInterval=\"60\" "
         "Continuous=\"False\" />",
         ""},
        {"NAME mem SAMPLE_TIME 0 BACKOFF_SECONDS 0 LOW_THRESHOLD 5 CONTINUOUS yes MESSAGE_ID 7",
         "  NAME mem SAMPLE_TIME 0 LOW_THRESHOLD 5 CONTINUOUS yes BACKOFF_SECONDS 0 MESSAGE_ID 7 \r\n",
         "<RealTimeMonitorAlert Monitor=\"mem\" LowThreshold=\"5\" Continuous=\"True\" LogMessageID=\"7\" />", ""},
        // Above the schema's signed maximum: a threshold is capped, a message id left out.
        {"NAME big HIGH_THRESHOLD 3000000000 SAMPLE_TIME 2147483648 MESSAGE_ID 4294967295",
         "  NAME big SAMPLE_TIME 2147483648 HIGH_THRESHOLD 3000000000 CONTINUOUS no BACKOFF_SECONDS 60 "
         "MESSAGE_ID 4294967295 \r\n",
         "<RealTimeMonitorAlert Monitor=\"big\" SampleTime=\"2147483647\" HighThreshold=\"2147483647\" "
         "BackoffInterval=\"60\" Continuous=\"False\" />",
         "ERROR: big: LogMessageID 4294967295 cannot be held by the 9.x configuration; left out.\n"
         "WARNING: big: SampleTime 2147483648 is above the 9.x maximum; written as 2147483647.\n"
         "WARNING: big: HighThreshold 3000000000 is above the 9.x maximum; written as 2147483647.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        auto doc = LoadAt(Block("DEVICEMONITOR", std::string("  ") + c.row + "\r\n"), 8700000);
        EXPECT_NE(std::string::npos, SectionText(*doc, "DEVICEMONITOR", 0).find(c.line))
            << SectionText(*doc, "DEVICEMONITOR", 0);
        cfgmodeltest::MessageLog log;
        const std::string xml = SectionText(*doc, "DEVICEMONITOR", kXml);
        EXPECT_NE(std::string::npos, xml.find(c.xml)) << xml;
        EXPECT_EQ(std::string::npos, xml.find("\"-")) << xml;
        EXPECT_EQ(c.messages, log.all);
        EXPECT_TRUE(doc->FindSection("DEVICEMONITOR")->GetItem(0)->Validate());
        ExpectRoundTrip(*doc, "DEVICEMONITOR");
    }
    auto doc = LoadAt(Block("DEVICEMONITOR", "  NAME cpu\r\n  NAME cpu HIGH_THRESHOLD 5\r\n"), 8700000);
    CFWCfgItem* second = doc->FindSection("DEVICEMONITOR")->GetItem(1);
    EXPECT_FALSE(second->Validate());
    EXPECT_EQ("The name \"cpu\" is already in use by another item.", std::string(second->GetErrorText().Str()));
}

// The comment line before a row is its element's Comments. Before, the writers took the merged
// text of comment entries (empty for a row), so no row comment of these sections reached 9.x.
TEST(MonitorsFixture, ARowsCommentIsItsElementsComments)
{
    const std::string text = std::string(kObjects) +
                             "IFACES\r\n  lan BUILTIN { DRIVER \"e1000\" TYPE \"PCI\" SLOT 3 BUS 1 PORT 1 } 10.0.0.1 "
                             "10.0.0.255\r\nEND\r\n"
                             "REMOTES\r\n  # the \"admins\" <net>\r\n  CONSOLE lan 10.0.0.0/24\r\n"
                             "  # read-only\r\n  SNMP lan 10.0.0.0/24 RCOMM \"pub\"\r\nEND\r\n"
                             "LINKMON\r\n  # the ISP's gateway\r\n  GROUP gw-isp LOSSBEFOREDOWN 5\r\nEND\r\n"
                             "DEVICEMONITOR\r\n  # busy & hot\r\n  NAME cpu HIGH_THRESHOLD 90\r\nEND\r\n"
                             "DYNROUTINGPOLICY\r\n  FILTER FROMTABLE main NAME f1\r\n  # into main\r\n"
                             "  ACTION ADDROUTE main\r\nEND\r\n";
    auto doc = LoadAt(text, 8700000);
    cfgmodeltest::MessageLog log;
    CString out;
    ASSERT_EQ(1, doc->Write(out, kXml, 3, "2024-05-06 07:08", nullptr));
    const std::string xml = out.Str();
    for (const char* element : {"<RemoteMgmtTolvex Name=\"RemoteMgmtTolvex\" Mode=\"Console\" Interface=\"lan\" "
                                "Network=\"10.0.0.0/24\" Comments=\"the &quot;admins&quot; &lt;net&gt;\" />",
                                "SNMPGetCommunity=\"pub\" Interface=\"lan\" Network=\"10.0.0.0/24\" Comments=\"read-only\" />",
                                "RoutingTable=\"main\" Comments=\"the ISP&apos;s gateway\" />",
                                "<RealTimeMonitorAlert Monitor=\"cpu\" SampleTime=\"120\" HighThreshold=\"90\" "
                                "BackoffInterval=\"60\" Continuous=\"False\" Comments=\"busy &amp; hot\" />",
                                "<DynamicRoutingRuleAddRoute Destination=\"main\" Comments=\"into main\" />"})
        EXPECT_NE(std::string::npos, xml.find(element)) << element << "\n" << xml;
}

// The fixture's document on a firmware version (with the remote-management key), written in
// 8.x (the parser's re-parse check passing) or XML, and the messages of that write.
std::string WriteFixture(const std::string& input, uint32_t firmware, int flags, std::string* messages = nullptr)
{
    FlushCfgMessages();
    auto doc = fltest::NewDocument({.capabilities = 0x11, .firmware = firmware});
    doc->SetRemoteKey("5eb63bbbe01eeed093cb22bb8f5acdc3");
    EXPECT_EQ(1, doc->Load(input.c_str())) << doc->GetParserOutput().Str();
    CString out;
    int recheck = 0;
    cfgmodeltest::MessageLog log;
    EXPECT_EQ(1, doc->Write(out, flags, 4, "2024-05-06 07:08", flags ? nullptr : &recheck));
    if (!flags) {
        EXPECT_EQ(1, recheck) << doc->GetParserOutput().Str();
        EXPECT_EQ(std::vector<std::string>(), fltest::LostRecordSections(input, *doc, "")) << input;
    }
    if (messages)
        *messages = log.all;
    return out.Str();
}

// The monitor, remote-management and routing-policy fixture as reviewed: the 8.x text and the
// XML (with the remote-management key) on 8.60 and 8.90 firmware. FL_UPDATE_GOLDENS=1 writes
// them anew (review the diff).
TEST(MonitorsFixture, OutputsMatchTheReviewedGoldens)
{
    const std::string text = fltest::ReadFile(fltest::SourceDir() + "/tests/cfgmodel/fixtures/monitors.cfg");
    for (uint32_t firmware : {8600000u, 8900000u}) {
        for (int flags : {0, 0x102}) {
            const std::string file = std::string("monitors-") + (firmware == 8600000 ? "8.60" : "8.90") +
                                     (flags ? ".xml" : ".cfg");
            SCOPED_TRACE(file);
            const std::string written = WriteFixture(text, firmware, flags);
            EXPECT_TRUE(fltest::Golden("tests/cfgmodel/golden/" + file, written));
        }
    }
}

// Comments, communities and sensor names with quotes, '<', '&', "--", '#', a tab, control bytes
// and bytes above 127 (monitors-hostile.cfg): goldens of both forms; the 8.x text reads back
// to itself, the XML is well-formed (xmllint and python3), and the communities stand only in
// RCOMM and SNMPGetCommunity, never in a message.
TEST(MonitorsFixture, HostileTextsMatchTheirGoldensAndKeepTheXmlWellFormed)
{
    const std::string input = fltest::ReadFile(fltest::SourceDir() + "/tests/cfgmodel/fixtures/monitors-hostile.cfg");
    ASSERT_FALSE(input.empty());
    std::string messages;
    const std::string cfg = WriteFixture(input, 8900000, 0);
    const std::string xml = WriteFixture(input, 8900000, kXml, &messages);
    EXPECT_TRUE(fltest::Golden("tests/cfgmodel/golden/monitors-hostile.cfg", cfg));
    EXPECT_TRUE(fltest::Golden("tests/cfgmodel/golden/monitors-hostile.xml", xml));
    EXPECT_EQ(cfg, WriteFixture(cfg, 8900000, 0));
    for (const char* community : {"r\\\"<&>'#-- caf\xC3\xA9", "a--b <c> & \\\\ \xE9"})
        EXPECT_NE(std::string::npos, cfg.find(std::string("RCOMM \"") + community + "\"")) << community;
    for (const char* part : {"r\"<&>", "r&quot;", "a--b", "a- -b"})
        EXPECT_EQ(std::string::npos, messages.find(part)) << messages;
    EXPECT_NE(std::string::npos, xml.find("SNMPGetCommunity=\"r&quot;&lt;&amp;&gt;")) << xml;
    if (!fltest::RequirePeerTool("xmllint")) return;
    EXPECT_EQ("", fltest::XmlProblems(xml));
}

}  // namespace
