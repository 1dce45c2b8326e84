// BLACKLIST, WHITELIST, IDRULES and THRESHRULES loaded from 8.x text through the real parser:
// each entry's 8.x text (read back by the parser), its 9.x element and the objects the write
// creates for it.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgAutoObjectsSect.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/helpers/CfgText.h"
#include "cfgmodel/ids/CFWCfgHostList.h"
#include "tests/support/TestDocument.h"

namespace {

// Passed to GetCfgItemXml and to Write whenever the 9.x XML is wanted. CheckRules passes 0 to
// Write instead and gets 8.x text that can be loaded again.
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

// Messages are held outside the document, so they are emptied before the load. What Messages()
// returns later then holds nothing from a document loaded earlier, in the same test or another.
std::unique_ptr<CFWCfg> LoadText(const std::string& text)
{
    FlushCfgMessages();
    return fltest::LoadDocument(text);
}

// Taking the messages also empties them, so a second call returns only what came after the first.
// Some loops below end with a call whose result is dropped, just to clear the store.
std::string Messages() { return FlushCfgMessages().Str(); }

// The element of the section's only host, written as the XML pass does (numbers from 0),
// followed by the objects it created.
std::string HostXml(CFWCfg& doc, const char* section)
{
    // Generated names draw on one counter whatever their kind, so the expected texts hold only if
    // it restarts here. In the literal address case below the schedule takes 0 and the address
    // object 1.
    ResetAutoObjectNumber();
    CFWCfgSect* autos = doc.FindSection("AUTOCREATED_XMLOBJECTS");
    // Objects already in the section would otherwise be appended to the result as if this host had
    // made them.
    autos->DeleteAllItems();
    // Rendering the element is what fills the autocreated section, so it has to come before the
    // loop that reads it. The named section must already hold a host at index 0.
    std::string xml = GetCfgItemXml(doc.FindSection(section)->GetItem(0), kXml).Str();
    for (int i = 0; i < autos->GetItemCount(); ++i)
        xml += static_cast<CFWCfgAutoObject*>(autos->GetItem(i))->GetXmlText().Str();
    return xml;
}

// The xml member is a format string: a %s marks where the Comments attribute of a generated object
// goes. A literal percent sign in a new row would have to be doubled.
struct HostCase {
    const char* row;
    const char* line;  // the 8.x line as written
    const char* xml;   // the element and the objects it created
};

// Each row is checked three ways: the 8.x line it is normalised to, the XML with its created
// objects, and a second load of that line, which must give the same line again.
TEST(HostLists, EveryProtocolServiceAndScheduleFormWritesItsLineAndElement)
{
    // Position 0 because the host is the only entry of its whitelist. Generated services and
    // schedules carry this attribute; the object made for a literal address does not, so its row
    // has no %s there.
    const char* pos = "Comments=\"Autocreated (whitelist item pos: 0)\" ";
    // Predefined services (all_icmp, all_services) and named ones are referred to directly and
    // create nothing. OTHER has to be spelled out as protocol ranges: 2-5,7-16,18-255 leaves out
    // 1, 6 and 17, the numbers of ICMP, TCP and UDP, which have forms of their own. A row without
    // a protocol is written back as ALL.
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
        // Rows without a %s ignore the argument, so the same call serves all of them.
        expected.Format(c.xml, pos);
        EXPECT_EQ(expected.Str(), HostXml(*doc, "WHITELIST"));
        // Asked only after HostXml, so a message raised while the element is written fails the row
        // too.
        EXPECT_EQ("", Messages());
        EXPECT_FALSE(doc->IsTextModeOnly());
        EXPECT_TRUE(list->GetItem(0)->Validate()) << list->GetItem(0)->GetErrorText().Str();
        // The line reads back as the same host.
        auto again = LoadText(std::string(kObjects) + "WHITELIST\r\n  " + c.line + "END\r\n");
        // The written line brings its own CR LF, which is why END follows it directly in the
        // reloaded text. Comparing with c.line again shows that writing is stable: a second pass
        // changes nothing, not even the spacing.
        ASSERT_EQ(1, again->FindSection("WHITELIST")->GetItemCount());
        EXPECT_EQ(c.line, again->FindSection("WHITELIST")->GetItem(0)->GetCfgText().Str());
        Messages();
    }
}

// 9.x's host element exempts a host from blocking: a blocked host written as one could never
// be blocked. It keeps its 8.x line and is named in a WARNING instead, by its IP block and line.
TEST(HostLists, BlacklistedHostsWriteNoElementAndSaySo)
{
    // The same row goes into both lists, so the whitelist entry serves as the yardstick: equal 8.x
    // text, but only one of the two may reach the XML.
    const char* row = "IP { web-srv TCP 25 } SCHEDULE { TIMESPEC { MON 08-17 } }";
    auto doc = LoadText(std::string(kObjects) + "BLACKLIST\r\n  " + row + "\r\nEND\r\nWHITELIST\r\n  " + row +
                        "\r\nEND\r\n");
    CFWCfgSect* blacklist = doc->FindSection("BLACKLIST");
    ASSERT_EQ(1, blacklist->GetItemCount());
    EXPECT_EQ(doc->FindSection("WHITELIST")->GetItem(0)->GetCfgText().Str(), blacklist->GetItem(0)->GetCfgText().Str());
    // The warning is raised while the element is written, so this call must come before Messages()
    // is read. The empty result also shows that no service or schedule was created for the blocked
    // host.
    EXPECT_EQ("", HostXml(*doc, "BLACKLIST"));
    EXPECT_EQ("<!-- WARNING: IP { web-srv TCP 25 } (line 12): blacklisted host web-srv is not converted: 9.x has no static "
              "blacklist, and its only host element exempts a host from blocking. -->\r\n",
              Messages());
    // Not being converted does not mark the document, since the 8.x line itself is complete.
    EXPECT_FALSE(doc->IsTextModeOnly());
    // The whole write: the whitelist host and its objects, nothing of the blocked one.
    CString xml;
    ASSERT_EQ(1, doc->Write(xml, kXml, 4, "2024-05-06 07:08", nullptr));
    // The first and last match are also equal when there is no match at all (both npos), so the
    // element's presence is asserted before the comparison.
    ASSERT_NE(std::string::npos, xml.Str().find("<BlacklistWhiteHost"));
    EXPECT_EQ(xml.Str().find("<BlacklistWhiteHost"), xml.Str().rfind("<BlacklistWhiteHost"));
    // The blocked host has the same port and times as the whitelisted one, so converting it would
    // add a second schedule and a second service, and the first and last positions would differ.
    EXPECT_EQ(xml.Str().find("<ScheduleProfile Name=\"AutoStaticHostSchedule"),
              xml.Str().rfind("<ScheduleProfile Name=\"AutoStaticHostSchedule"));
    // Searching with Name= in front finds the service's definition only; the host element refers
    // to it with Service= and is not counted.
    EXPECT_EQ(xml.Str().find("Name=\"AutoStaticHostService"), xml.Str().rfind("Name=\"AutoStaticHostService"));
}

TEST(HostLists, GeneratedNamesPassOverTakenOnes)
{
    // The service draws number 0 and the schedule number 1, so these are the names to occupy. A
    // taken name gets a further suffix counted from 0: AutoStaticHostService_0 and _0_0 are taken,
    // giving _0_1, while AutoStaticHostSchedule_1 gives _1_0.
    auto doc = LoadText("SERVICES\r\n  AutoStaticHostService_0 TCP DEST 1\r\n  AutoStaticHostService_0_0 TCP DEST 2\r\nEND\r\n"
                        "SCHEDULES\r\n  AutoStaticHostSchedule_1 TIMESPEC { MON 08-17 }\r\nEND\r\n"
                        "WHITELIST\r\n  IP { 10.0.0.9 TCP 22 } SCHEDULE { TIMESPEC { SUN 10-11 } }\r\nEND\r\n");
    std::string xml = HostXml(*doc, "WHITELIST");
    EXPECT_NE(std::string::npos, xml.find("Service=\"AutoStaticHostService_0_1\" Schedule=\"AutoStaticHostSchedule_1_0\""))
        << xml;
    // The definition has to carry the very name the host element refers to, or the reference would
    // point at the administrator's service on port 1 or 2.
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
    // A TIMESPEC with only a START date has no hours in which it could apply, and fails in either
    // list. No schedule at all is valid, and so is a range that ends at 24.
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
        // An empty error text in the row stands for a host that must validate.
        EXPECT_EQ(*c.error == '\0', host->Validate());
        EXPECT_EQ(c.error, host->GetErrorText().Str());
        Messages();
    }
}

// ---- IDRULES and THRESHRULES ----

// Objects the rule rows name.
const char kRuleObjects[] = "IFACES\r\n"
                            "  lan BUILTIN { DRIVER \"e1000\" SLOT 3 } 10.0.0.1 10.0.0.255\r\n"
                            "  dmz BUILTIN { DRIVER \"e1000\" SLOT 4 } 10.0.1.1 10.0.1.255\r\n"
                            "END\r\n";

// The rows bring their own indentation or REM and must end in CR LF, since CheckRules puts END
// straight after them. Action rows follow the rule they belong to.
struct RuleCase {
    const char* rows;  // the rule's rows as read
    const char* text;  // the rule's 8.x text as written (the section writer adds "  " or "  REM ")
    const char* xml;   // its element
};

// Each rule's text reads back as the same rule, its actions included.
void CheckRules(const char* section, const RuleCase* cases, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const RuleCase& c = cases[i];
        SCOPED_TRACE(c.rows);
        // The objects and interfaces come first so that the names in the rule rows can be
        // resolved.
        auto doc = LoadText(std::string(kObjects) + kRuleObjects + section + "\r\n" + c.rows + "END\r\n");
        CFWCfgSect* rules = doc->FindSection(section);
        ASSERT_EQ(1, rules->GetItemCount());
        CFWCfgItem* rule = rules->GetItem(0);
        EXPECT_EQ(c.text, rule->GetCfgText().Str());
        // Restarts the numbers for rows that expect names such as IDPRule_0 or AutoRuleService_0.
        // Unlike HostXml, only the rule's element is compared, not the objects created with it.
        ResetAutoObjectNumber();
        EXPECT_EQ(c.xml, GetCfgItemXml(rule, kXml).Str());
        EXPECT_EQ("", Messages());
        EXPECT_FALSE(doc->IsTextModeOnly());
        EXPECT_TRUE(rule->Validate()) << rule->GetErrorText().Str();
        CString written;
        // The whole document is written, not just the rule, so the reloaded text again defines the
        // objects the rule names and also shows the section writer's prefixes being read back.
        ASSERT_EQ(1, doc->Write(written, 0, 4, "2024-05-06 07:08", nullptr));
        auto again = LoadText(written.Str());
        ASSERT_EQ(1, again->FindSection(section)->GetItemCount());
        CFWCfgItem* read = again->FindSection(section)->GetItem(0);
        EXPECT_EQ(c.text, read->GetCfgText().Str());
        // GetCfgText leaves out the REM prefix, so equal texts would not reveal a rule that came
        // back enabled.
        EXPECT_EQ(rule->IsDisabled(), read->IsDisabled());
        Messages();
    }
}

TEST(IdpRules, EveryActionFormWritesItsRowAndChild)
{
    // The written text is a normal form: a missing destination interface becomes any, a full
    // source port range is dropped (TCP 0 65535 80 80 gives TCP 80 80), and a plain LOG becomes an
    // XLOG with Default severity. InsertionEvasion is False only for the row with
    // DISABLEINSERTIONEVASION.
    const RuleCase cases[] = {
        {"  NAME web FILTER ALWAYSINSPECT SCHEDULE { NAME office } lan lan-net dmz web-srv http\r\n"
         "  PROTECT SIGS { HTTP_*, WEB_* } SEVERITY ATTACK XLOG { Dest All Info } "
         "BLACKLIST { TIMELIMIT 300 BLOCKSERVICE EXCEPTESTABLISHED }\r\n",
         "NAME web FILTER ALWAYSINSPECT SCHEDULE { NAME office }  lan lan-net dmz web-srv http\r\n"
         "    Protect SIGS { HTTP_*, WEB_* } SEVERITY Attack XLOG { Dest All Info } "
         "BLACKLIST { TIMELIMIT 300 BLOCKSERVICE EXCEPTESTABLISHED  } \r\n",
         "<IDPRule Name=\"web\" InsertionEvasion=\"True\" SourceInterface=\"lan\" SourceNetwork=\"lan-net\" "
         "DestinationInterface=\"dmz\" DestinationNetwork=\"web-srv\" Schedule=\"office\" Service=\"http\" >\r\n"
         "    <IDPRuleAction Action=\"Protect\" Signatures=\"HTTP_*, WEB_*\" LogEnabled=\"True\" LogSeverity=\"Info\" "
         "BlackList=\"True\" BlackListTimeToBlock=\"300\" BlackListBlockOnlyService=\"True\" "
         "BlackListIgnoreEstablished=\"True\" />\r\n  </IDPRule>\r\n"},
        // An Ignore action has no severity, log or blacklist.
        {"  FILTER DISABLEINSERTIONEVASION lan 10.0.0.0/24 0.0.0.0/0 ALL\r\n"
         "  IGNORE SIGS { FALSE_ALARM } SEVERITY SCAN XLOG { Dest All Info } BLACKLIST { TIMELIMIT 60 }\r\n"
         "  AUDIT SIGS { SCAN_* } SEVERITY NOTICE LOG\r\n",
         "FILTER DISABLEINSERTIONEVASION  lan 10.0.0.0/24 any 0.0.0.0/0 All\r\n"
         "    Ignore SIGS { FALSE_ALARM } \r\n"
         "    Audit SIGS { SCAN_* } SEVERITY Notice XLOG { Dest All Default } \r\n",
         "<IDPRule Name=\"IDPRule_0\" InsertionEvasion=\"False\" SourceInterface=\"lan\" SourceNetwork=\"10.0.0.0/24\" "
         "DestinationInterface=\"any\" DestinationNetwork=\"0.0.0.0/0\" Service=\"all_services\" >\r\n"
         "    <IDPRuleAction Action=\"Ignore\" Signatures=\"FALSE_ALARM\" />\r\n"
         "    <IDPRuleAction Action=\"Audit\" Signatures=\"SCAN_*\" LogEnabled=\"True\" LogSeverity=\"Default\" />\r\n"
         "  </IDPRule>\r\n"},
        // A disabled rule: its children are disabled, and its action rows (without a REM of
        // their own, which the parser would read as a rule and refuse) stay with it.
        {"REM NAME old FILTER lan 0.0.0.0/0 dmz 10.0.1.0/24 TCP 0 65535 80 80\r\n"
         "  PROTECT SIGS { OLD_* } SEVERITY VIRUS\r\n",
         "NAME old FILTER  lan 0.0.0.0/0 dmz 10.0.1.0/24 TCP 80 80 \r\n"
         "    Protect SIGS { OLD_* } SEVERITY Virus \r\n",
         "<IDPRule Name=\"old\" InsertionEvasion=\"True\" SourceInterface=\"lan\" SourceNetwork=\"0.0.0.0/0\" "
         "DestinationInterface=\"dmz\" DestinationNetwork=\"10.0.1.0/24\" Service=\"AutoRuleService_0\"  disabled=\"1\" >\r\n"
         "    <IDPRuleAction Action=\"Protect\" Signatures=\"OLD_*\"  disabled=\"1\" />\r\n  </IDPRule>\r\n"},
        // Without actions the element is closed by its end tag.
        {"  NAME bare FILTER lan 0.0.0.0/0 0.0.0.0/0 ALL\r\n", "NAME bare FILTER  lan 0.0.0.0/0 any 0.0.0.0/0 All\r\n",
         "<IDPRule Name=\"bare\" InsertionEvasion=\"True\" SourceInterface=\"lan\" SourceNetwork=\"0.0.0.0/0\" "
         "DestinationInterface=\"any\" DestinationNetwork=\"0.0.0.0/0\" Service=\"all_services\" >\r\n  </IDPRule>\r\n"},
    };
    CheckRules("IDRULES", cases, std::size(cases));
}

TEST(ThresholdRules, EveryActionFormWritesItsRowAndChild)
{
    // RATE becomes the unit ConnsSec and COUNT becomes Conns. In the second rule the schedule
    // draws number 0 before the rule is named, hence ThresholdRule_1. Its BLACKLIST has no
    // TIMELIMIT, so no BlackListTimeToBlock is written.
    const RuleCase cases[] = {
        {"  NAME flood FILTER lan 0.0.0.0/0 dmz web-srv http\r\n"
         "  PROTECT CONNS { RATE 100 PER SRCIP }\r\n"
         "  AUDIT CONNS { COUNT 5000 PER FILTER } XLOG { Dest All Warning } BLACKLIST { TIMELIMIT 600 BLOCKSERVICE }\r\n",
         "NAME flood FILTER  lan 0.0.0.0/0 dmz web-srv http\r\n"
         "    Protect CONNS { RATE 100 PER SRCIP } \r\n"
         "    Audit CONNS { COUNT 5000 PER FILTER } XLOG { Dest All Warning } BLACKLIST { TIMELIMIT 600 BLOCKSERVICE  } \r\n",
         "<ThresholdRule Name=\"flood\" SourceInterface=\"lan\" SourceNetwork=\"0.0.0.0/0\" DestinationInterface=\"dmz\" "
         "DestinationNetwork=\"web-srv\" Service=\"http\" >\r\n"
         "    <ThresholdAction Action=\"Protect\" ThresholdUnit=\"ConnsSec\" GroupBy=\"SourceIP\" Threshold=\"100\" />\r\n"
         "    <ThresholdAction Action=\"Audit\" ThresholdUnit=\"Conns\" GroupBy=\"Filter\" Threshold=\"5000\" "
         "LogEnabled=\"True\" LogSeverity=\"Warning\" BlackList=\"True\" BlackListTimeToBlock=\"600\" "
         "BlackListBlockOnlyService=\"True\" />\r\n  </ThresholdRule>\r\n"},
        {"REM FILTER SCHEDULE { TIMESPEC { SAT 08-12 } } lan 0.0.0.0/0 0.0.0.0/0 ALL\r\n"
         "  PROTECT CONNS { COUNT 200 PER SRCIP } BLACKLIST { EXCEPTESTABLISHED }\r\n",
         "FILTER SCHEDULE { TIMESPEC { SAT 08-12  }  }  lan 0.0.0.0/0 any 0.0.0.0/0 All\r\n"
         "    Protect CONNS { COUNT 200 PER SRCIP } BLACKLIST { EXCEPTESTABLISHED  } \r\n",
         "<ThresholdRule Name=\"ThresholdRule_1\" SourceInterface=\"lan\" SourceNetwork=\"0.0.0.0/0\" "
         "DestinationInterface=\"any\" DestinationNetwork=\"0.0.0.0/0\" Schedule=\"AutoRuleSchedule_0\" "
         "Service=\"all_services\"  disabled=\"1\" >\r\n"
         "    <ThresholdAction Action=\"Protect\" ThresholdUnit=\"Conns\" GroupBy=\"SourceIP\" Threshold=\"200\" "
         "BlackList=\"True\" BlackListIgnoreEstablished=\"True\"  disabled=\"1\" />\r\n  </ThresholdRule>\r\n"},
    };
    CheckRules("THRESHRULES", cases, std::size(cases));
}

// Unnamed rules, and rules that share a name, get names of their own in XML.
TEST(IdpRules, ElementNamesNeverRepeat)
{
    // Two unnamed rules, one whose own name has the form of a generated one, and two twins: each
    // way a name could collide.
    auto doc = LoadText(std::string(kRuleObjects) +
                        "IDRULES\r\n"
                        "  FILTER lan 0.0.0.0/0 0.0.0.0/0 ALL\r\n  FILTER lan 0.0.0.0/0 0.0.0.0/0 ALL\r\n"
                        "  NAME IDPRule_1 FILTER lan 0.0.0.0/0 0.0.0.0/0 ALL\r\n"
                        "  NAME twin FILTER lan 0.0.0.0/0 0.0.0.0/0 ALL\r\n  NAME twin FILTER lan 0.0.0.0/0 0.0.0.0/0 ALL\r\n"
                        "END\r\n");
    CString xml;
    ASSERT_EQ(1, doc->Write(xml, kXml, 4, "2024-05-06 07:08", nullptr));
    std::set<std::string> names;
    const std::string x = xml.Str();
    for (size_t at = x.find("<IDPRule Name=\""); at != std::string::npos; at = x.find("<IDPRule Name=\"", at + 1)) {
        // 15 is the length of the searched text up to and including the opening quote. The space
        // before Name keeps IDPRuleAction children from matching.
        const size_t start = at + 15;
        names.insert(x.substr(start, x.find('"', start) - start));
    }
    // The set drops repeats, so five names for five rules means that none was used twice.
    EXPECT_EQ(5u, names.size()) << x;
    EXPECT_EQ(1u, names.count("IDPRule_1"));
}

}  // namespace
