// BLACKLIST and WHITELIST loaded from 8.x text through the real parser: each host's 8.x line
// (read back by the parser), its 9.x element and the objects the write creates for it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cfgmodel/CFWCfg.h"
#include "cfgmodel/CFWCfgAutoObjectsSect.h"
#include "cfgmodel/CFWCfgSect.h"
#include "cfgmodel/CfgMessages.h"
#include "cfgmodel/CfgText.h"
#include "cfgmodel/ids/CFWCfgHostList.h"

namespace {

constexpr int kXml = 0x102;

// Objects the rows below name.
const char kObjects[] = "NETOBJECTS\r\n"
                        "  web-srv 10.0.1.10\r\n"
                        "  lan-net 10.0.0.0/24\r\n"
                        "END\r\n"
                        "SERVICES\r\n"
                        "  http TCP DEST 80\r\n"
                        "END\r\n"
                        "SCHEDULES\r\n"
                        "  office TIMESPEC { MON 08-17 }\r\n"
                        "END\r\n";

std::unique_ptr<CFWCfg> LoadText(const std::string& text)
{
    FlushCfgMessages();
    auto doc = std::make_unique<CFWCfg>("gw", "192.0.2.1", 3, "2024-05-06 07:08", 0, 0x1, 8700000, nullptr, "", nullptr);
    doc->CreateDefaultSections();
    EXPECT_EQ(1, doc->Load(text.c_str())) << doc->GetParserOutput().Str();
    return doc;
}

std::string Messages() { return FlushCfgMessages().Str(); }

// The element of the section's only host, written as the XML pass does (numbers from 0),
// followed by the objects it created.
std::string HostXml(CFWCfg& doc, const char* section)
{
    ResetAutoObjectNumber();
    CFWCfgSect* autos = doc.FindSection("AUTOCREATED_XMLOBJECTS");
    autos->DeleteAllItems();
    std::string xml = doc.FindSection(section)->GetItem(0)->GetXml(kXml).Str();
    for (int i = 0; i < autos->GetItemCount(); ++i)
        xml += static_cast<CFWCfgAutoObject*>(autos->GetItem(i))->GetXmlText().Str();
    return xml;
}

struct HostCase {
    const char* row;
    const char* line;  // the 8.x line as written
    const char* xml;   // the element and the objects it created
};

TEST(HostLists, EveryProtocolServiceAndScheduleFormWritesItsLineAndElement)
{
    const char* pos = "Comments=\"Autocreated (whitelist item pos: 0)\" ";
    const HostCase cases[] = {
        {"IP { web-srv TCP 80 }", "IP { web-srv TCP 80  } \r\n",
         "<BlacklistWhiteHost Addresses=\"web-srv\" Service=\"AutoStaticHostService_0\" />\r\n"
         "<ServiceTCPUDP Type=\"TCP\" SourcePorts=\"0-65535\" DestinationPorts=\"80\" Name=\"AutoStaticHostService_0\" "
         "%s/>\r\n"},
        // Without a port every port: 9.x disables a service with no destination ports.
        {"IP { web-srv UDP }", "IP { web-srv UDP  } \r\n",
         "<BlacklistWhiteHost Addresses=\"web-srv\" Service=\"AutoStaticHostService_0\" />\r\n"
         "<ServiceTCPUDP Type=\"UDP\" SourcePorts=\"0-65535\" DestinationPorts=\"0-65535\" "
         "Name=\"AutoStaticHostService_0\" %s/>\r\n"},
        {"IP { web-srv TCPUDP 53 }", "IP { web-srv TCPUDP 53  } \r\n",
         "<BlacklistWhiteHost Addresses=\"web-srv\" Service=\"AutoStaticHostService_0\" />\r\n"
         "<ServiceTCPUDP Type=\"TCPUDP\" SourcePorts=\"0-65535\" DestinationPorts=\"53\" "
         "Name=\"AutoStaticHostService_0\" %s/>\r\n"},
        {"IP { web-srv ICMP }", "IP { web-srv ICMP  } \r\n",
         "<BlacklistWhiteHost Addresses=\"web-srv\" Service=\"all_icmp\" />\r\n"},
        {"IP { web-srv }", "IP { web-srv ALL  } \r\n",
         "<BlacklistWhiteHost Addresses=\"web-srv\" Service=\"all_services\" />\r\n"},
        {"IP { web-srv OTHER }", "IP { web-srv OTHER  } \r\n",
         "<BlacklistWhiteHost Addresses=\"web-srv\" Service=\"AutoStaticHostService_0\" />\r\n"
         "<ServiceIPProto IPProto=\"2-5,7-16,18-255\" Name=\"AutoStaticHostService_0\" %s/>\r\n"},
        {"IP { lan-net http } SCHEDULE { NAME office }", "IP { lan-net http  }  SCHEDULE { NAME office }\r\n",
         "<BlacklistWhiteHost Addresses=\"lan-net\" Service=\"http\" Schedule=\"office\" />\r\n"},
        // A literal address becomes an object of its own.
        {"IP { 10.0.2.5 ALL } SCHEDULE { TIMESPEC { SAT 08-12 STOP 2025-01-01 } }",
         "IP { 10.0.2.5 ALL  }  SCHEDULE { TIMESPEC { SAT 08-12 STOP 2025-01-01  }  }\r\n",
         "<BlacklistWhiteHost Addresses=\"AutoNetobject_1\" Service=\"all_services\" "
         "Schedule=\"AutoStaticHostSchedule_0\" />\r\n"
         "<ScheduleProfile Name=\"AutoStaticHostSchedule_0\" Sat=\"08-12\" EndDate=\"2025-01-01 00:00:00\" %s/>\r\n"
         "<IP4Address Name=\"AutoNetobject_1\" Address=\"10.0.2.5\" />\r\n"},
    };
    for (const HostCase& c : cases) {
        SCOPED_TRACE(c.row);
        auto doc = LoadText(std::string(kObjects) + "WHITELIST\r\n  " + c.row + "\r\nEND\r\n");
        CFWCfgSect* list = doc->FindSection("WHITELIST");
        ASSERT_EQ(1, list->GetItemCount());
        EXPECT_EQ(c.line, list->GetItem(0)->GetCfgText().Str());
        CString expected;
        expected.Format(c.xml, pos);
        EXPECT_EQ(expected.Str(), HostXml(*doc, "WHITELIST"));
        EXPECT_EQ("", Messages());
        EXPECT_FALSE(doc->IsTextModeOnly());
        EXPECT_TRUE(list->GetItem(0)->Validate()) << list->GetItem(0)->GetErrorText().Str();
        // The line reads back as the same host.
        auto again = LoadText(std::string(kObjects) + "WHITELIST\r\n  " + c.line + "END\r\n");
        ASSERT_EQ(1, again->FindSection("WHITELIST")->GetItemCount());
        EXPECT_EQ(c.line, again->FindSection("WHITELIST")->GetItem(0)->GetCfgText().Str());
        Messages();
    }
}

// 9.x's host element exempts a host from blocking: a blocked host written as one could never
// be blocked. It keeps its 8.x line and is named in a WARNING instead.
TEST(HostLists, BlacklistedHostsWriteNoElementAndSaySo)
{
    const char* row = "IP { web-srv TCP 25 } SCHEDULE { TIMESPEC { MON 08-17 } }";
    auto doc = LoadText(std::string(kObjects) + "BLACKLIST\r\n  " + row + "\r\nEND\r\nWHITELIST\r\n  " + row +
                        "\r\nEND\r\n");
    CFWCfgSect* blacklist = doc->FindSection("BLACKLIST");
    ASSERT_EQ(1, blacklist->GetItemCount());
    EXPECT_EQ(doc->FindSection("WHITELIST")->GetItem(0)->GetCfgText().Str(), blacklist->GetItem(0)->GetCfgText().Str());
    EXPECT_EQ("", HostXml(*doc, "BLACKLIST"));
    EXPECT_EQ("<!-- WARNING: cfgitem (position: 0): blacklisted host web-srv is not converted: 9.x has no static "
              "blacklist, and its only host element exempts a host from blocking. -->\r\n",
              Messages());
    EXPECT_FALSE(doc->IsTextModeOnly());
    // The whole write: the whitelist host and its objects, nothing of the blocked one.
    CString xml;
    ASSERT_EQ(1, doc->Write(xml, kXml, 4, "2024-05-06 07:08", nullptr));
    ASSERT_NE(std::string::npos, xml.Str().find("<BlacklistWhiteHost"));
    EXPECT_EQ(xml.Str().find("<BlacklistWhiteHost"), xml.Str().rfind("<BlacklistWhiteHost"));
    EXPECT_EQ(xml.Str().find("<ScheduleProfile Name=\"AutoStaticHostSchedule"),
              xml.Str().rfind("<ScheduleProfile Name=\"AutoStaticHostSchedule"));
    EXPECT_EQ(xml.Str().find("Name=\"AutoStaticHostService"), xml.Str().rfind("Name=\"AutoStaticHostService"));
}

TEST(HostLists, GeneratedNamesPassOverTakenOnes)
{
    auto doc = LoadText("SERVICES\r\n  AutoStaticHostService_0 TCP DEST 1\r\n  AutoStaticHostService_0_0 TCP DEST 2\r\nEND\r\n"
                        "SCHEDULES\r\n  AutoStaticHostSchedule_1 TIMESPEC { MON 08-17 }\r\nEND\r\n"
                        "WHITELIST\r\n  IP { 10.0.0.9 TCP 22 } SCHEDULE { TIMESPEC { SUN 10-11 } }\r\nEND\r\n");
    std::string xml = HostXml(*doc, "WHITELIST");
    EXPECT_NE(std::string::npos, xml.find("Service=\"AutoStaticHostService_0_1\" Schedule=\"AutoStaticHostSchedule_1_0\""))
        << xml;
    EXPECT_NE(std::string::npos, xml.find("<ServiceTCPUDP Type=\"TCP\" SourcePorts=\"0-65535\" DestinationPorts=\"22\" "
                                          "Name=\"AutoStaticHostService_0_1\" "))
        << xml;
    EXPECT_NE(std::string::npos, xml.find("<ScheduleProfile Name=\"AutoStaticHostSchedule_1_0\" Sun=\"10-11\" ")) << xml;
}

// The address checks (none, a group) need records the parser refuses: IntrusionRecordsTest.cpp.
TEST(HostLists, AnOwnScheduleWithoutTimesFailsValidation)
{
    struct Case {
        const char* section;
        const char* row;
        const char* error;
    };
    const Case cases[] = {
        {"WHITELIST", "IP { web-srv } SCHEDULE { TIMESPEC { START 2024-01-01 } }",
         "Custom schedule is empty. This policy will never trigger."},
        {"BLACKLIST", "IP { 10.0.0.0-10.0.0.9 } SCHEDULE { TIMESPEC { START 2024-01-01 } }",
         "Custom schedule is empty. This policy will never trigger."},
        {"BLACKLIST", "IP { 10.0.0.0-10.0.0.9 }", ""},
        {"WHITELIST", "IP { lan-net } SCHEDULE { TIMESPEC { FRI 23:30-24 } }", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        auto doc = LoadText(std::string(kObjects) + c.section + "\r\n  " + c.row + "\r\nEND\r\n");
        CFWCfgItem* host = doc->FindSection(c.section)->GetItem(0);
        EXPECT_EQ(*c.error == '\0', host->Validate());
        EXPECT_EQ(c.error, host->GetErrorText().Str());
        Messages();
    }
}

}  // namespace
