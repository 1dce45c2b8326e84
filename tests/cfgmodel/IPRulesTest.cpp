// RULES loaded from 8.x text through the real parser: every action with its translation in both
// writers, logging, options without a 9.x form, the main rule set's frame and the checks.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/helpers/CfgText.h"
#include "cfgmodel/logs/CFWCfgLogReceiver.h"
#include "cfgmodel/rules/CFWCfgIPRule.h"
#include "cfgmodel/logs/CfgLogSeverity.h"
#include "tests/support/TestDocument.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr int kXml = 0x102;

// Sections that the rule rows refer to by name, such as farm in SETDEST or pool1 in NATPOOL.
// LOGHOSTS has to stay directly ahead of SERVICES, because the logging test finds the place for
// its extra group by the text "END\r\nSERVICES". The last section must be closed, since LoadRules
// puts RULES straight behind it.
const char kBase[] =
    "IFACES\r\n"
    "  lan BUILTIN { DRIVER \"e100\" SLOT 1 } 10.0.0.254 255.255.255.0\r\n"
    "  wan BUILTIN { DRIVER \"e100\" SLOT 2 } 192.0.2.254 255.255.255.0\r\n"
    "  dmz BUILTIN { DRIVER \"e100\" SLOT 3 } 10.1.0.254 255.255.255.0\r\n"
    "END\r\n"
    "NETOBJECTS\r\n"
    "  web  10.1.0.5\r\n"
    "  farm  10.1.0.10 - 10.1.0.12\r\n"
    "END\r\n"
    "LOGHOSTS\r\n"
    "  NAME s1 SYSLOG 10.0.0.9 { FACILITY local3 }\r\n"
    "END\r\n"
    "SERVICES\r\n"
    "  http TCP DEST 80\r\n"
    "END\r\n"
    "PIPES\r\n"
    "  NAME p1\r\n"
    "  NAME p2\r\n"
    "END\r\n"
    "NATPOOL\r\n"
    "  NAME pool1 IPRANGE 192.0.2.10-192.0.2.20 TYPE STATEFUL\r\n"
    "END\r\n";

// Builds a whole document around the given rows and runs it through the parser. END is glued
// straight to rules, so the rows have to bring their own \r\n; otherwise the last word and END
// would run together, as in httpEND. The caller owns the document, and a pointer from Rule is good
// only as long as it lives.
std::unique_ptr<CFWCfg> LoadRules(const std::string& rules, uint32_t firmware = 8700000, const std::string& base = kBase)
{
    // Messages are gathered outside the document, so what an earlier one left behind is dropped
    // before parsing; a Messages() call afterwards tells just of this load and the steps after it.
    FlushCfgMessages();
    return fltest::LoadDocument(base + "RULES\r\n" + rules + "END\r\n", {.firmware = firmware});
}

// A missing section, a null item and an item of another class all come back as null, for
// dynamic_cast passes null through, so callers have a single thing to assert. The rule still
// belongs to the document.
CFWCfgIPRuleBase* Rule(CFWCfg& doc, int index)
{
    CFWCfgSect* rules = doc.FindSection("RULES");
    return rules ? dynamic_cast<CFWCfgIPRuleBase*>(rules->GetItem(index)) : nullptr;
}

// Reading empties the store, which is why tests also call this at the end and drop the result:
// they clear up for the next one.
std::string Messages() { return FlushCfgMessages().Str(); }

// One row of the table: the 8.x text going in, without its line end, and the exact text and XML
// that must come out. Firmware belongs to the row because the same text can give two results:
// SETDEST { SATMETHOD ALLTOONE } web stays whole at 8700000 but shrinks to SETDEST web at 8480000.
struct RowCase {
    const char* name;
    uint32_t firmware;
    const char* row;
    const char* line;
    const char* xml;
};

// Load balancing reads and writes alike at every firmware version: the load-balancing block
// holds the servers, so a line without it would name no address.
const char kSlbRow[] =
    "NAME slb SAT any 0.0.0.0/0 any 192.0.2.6 TCP ALL SETDEST { SATMETHOD LOADBALANCE MONITOR TCP { INTERVAL 5000 "
    "MAXLOSS 3 PORTS 80,443 } MONITOR PING { INTERVAL 2000 MAXLOSS 2 } STICKINESS NET { NETSIZE 24 IDLETIMEOUT 40 "
    "MAXSLOTS 100 } DISTRIBUTION CONNECTIONRATE { WINDOWTIME 20 } } farm 80";
const char kSlbLine[] =
    "NAME slb SAT     any 0.0.0.0/0 any 192.0.2.6 TCP 0 65535  SETDEST { SATMETHOD LOADBALANCE MONITOR TCP { "
    "INTERVAL 5000 MAXLOSS 3  PORTS 80,443 } MONITOR PING { INTERVAL 2000 MAXLOSS 2  } STICKINESS NET { NETSIZE 24 "
    "IDLETIMEOUT 40 MAXSLOTS 100 } DISTRIBUTION CONNECTIONRATE { WINDOWTIME 20 }  } farm 80\r\n";
// In the element the SAT action turns into SLB_SAT, the unnamed TCP service gets a generated name,
// and the tail farm 80 is split into SLBAddresses and SLBNewPort.
const char kSlbXml[] =
    "<IPRule Name=\"slb\" Action=\"SLB_SAT\" LogEnabled=\"False\" SourceInterface=\"any\" SourceNetwork=\"0.0.0.0/0\" "
    "DestinationInterface=\"any\" DestinationNetwork=\"192.0.2.6\" Service=\"AutoRuleService_0\" "
    "SATTranslate=\"DestinationIP\" SLBMonitorTCP=\"True\" SLBTCPPollingInterval=\"5000\" SLBTCPMaxPollFails=\"3\" "
    "SLBTCPPorts=\"80,443\" SLBMonitorPing=\"True\" SLBPingPollingInterval=\"2000\" SLBPingMaxPollFails=\"2\" "
    "SLBStickiness=\"Net\" SLBNetSize=\"24\" SLBIdleTimeOut=\"40\" SLBMaxSlots=\"100\" "
    "SLBDistribution=\"ConnectionRate\" SLBWindowTime=\"20\" SLBAddresses=\"farm\" SLBNewPort=\"80\" />\r\n";

TEST(IPRules, EachActionWritesItsLineAndElement)
{
    // Only the first rule of a row is compared. The goto row needs that: its text goes on with
    // RULESET web and a RETURN so that TABLE web has a target, yet the expected strings hold the
    // Goto alone. Whole strings are compared, so doubled blanks and the writer's own spelling
    // count, for example All for ALL and XLOG { Dest All default } for LOG.
    const RowCase cases[] = {
        {"logs to the group LOG names", 8600000, "NAME a ALLOW LOG lan 10.0.0.0/24 any 0.0.0.0/0 http",
         "NAME a Allow    XLOG { Dest All default }   lan 10.0.0.0/24 any 0.0.0.0/0 http \r\n",
         "<IPRule Name=\"a\" Action=\"Allow\" LogEnabled=\"True\" LogSeverity=\"Default\" SourceInterface=\"lan\" "
         "SourceNetwork=\"10.0.0.0/24\" DestinationInterface=\"any\" DestinationNetwork=\"0.0.0.0/0\" Service=\"http\" />\r\n"},
        {"logs to a receiver", 8600000, "NAME x ALLOW XLOG { Dest s1 crit } lan 10.0.0.0/24 wan 0.0.0.0/0 http",
         "NAME x Allow    XLOG { Dest s1 crit }   lan 10.0.0.0/24 wan 0.0.0.0/0 http \r\n",
         "<IPRule Name=\"x\" Action=\"Allow\" LogEnabled=\"True\" LogSeverity=\"Critical\" SourceInterface=\"lan\" "
         "SourceNetwork=\"10.0.0.0/24\" DestinationInterface=\"wan\" DestinationNetwork=\"0.0.0.0/0\" Service=\"http\" />\r\n"},
        {"no receiver", 8700000, "DROP lan 10.0.0.0/24 wan 0.0.0.0/0 ALL", "Drop     lan 10.0.0.0/24 wan 0.0.0.0/0 All \r\n",
         "<IPRule Action=\"Drop\" LogEnabled=\"False\" SourceInterface=\"lan\" SourceNetwork=\"10.0.0.0/24\" "
         "DestinationInterface=\"wan\" DestinationNetwork=\"0.0.0.0/0\" Service=\"all_services\" />\r\n"},
        {"SAT to an object and port", 8700000, "NAME s SAT any 0.0.0.0/0 any 192.0.2.5 TCP ALL SETDEST web 8080",
         "NAME s SAT     any 0.0.0.0/0 any 192.0.2.5 TCP 0 65535  SETDEST web 8080\r\n",
         "<IPRule Name=\"s\" Action=\"SAT\" LogEnabled=\"False\" SourceInterface=\"any\" SourceNetwork=\"0.0.0.0/0\" "
         "DestinationInterface=\"any\" DestinationNetwork=\"192.0.2.5\" Service=\"AutoRuleService_0\" "
         "SATTranslate=\"DestinationIP\" SATTranslateToIP=\"web\" SATTranslateToPort=\"8080\" />\r\n"},
        {"SAT all-to-one", 8700000, "NAME o SAT any 0.0.0.0/0 any 192.0.2.0/28 ALL SETDEST { SATMETHOD ALLTOONE } web",
         "NAME o SAT     any 0.0.0.0/0 any 192.0.2.0/28 All SETDEST { SATMETHOD ALLTOONE } web\r\n",
         "<IPRule Name=\"o\" Action=\"SAT\" LogEnabled=\"False\" SourceInterface=\"any\" SourceNetwork=\"0.0.0.0/0\" "
         "DestinationInterface=\"any\" DestinationNetwork=\"192.0.2.0/28\" Service=\"all_services\" "
         "SATTranslate=\"DestinationIP\" SATAllToOne=\"True\" SATTranslateToIP=\"web\" />\r\n"},
        {"SAT all-to-one before 8.49", 8480000,
         "NAME o SAT any 0.0.0.0/0 any 192.0.2.0/28 ALL SETDEST { SATMETHOD ALLTOONE } web",
         "NAME o SAT     any 0.0.0.0/0 any 192.0.2.0/28 All SETDEST web\r\n",
         "<IPRule Name=\"o\" Action=\"SAT\" LogEnabled=\"False\" SourceInterface=\"any\" SourceNetwork=\"0.0.0.0/0\" "
         "DestinationInterface=\"any\" DestinationNetwork=\"192.0.2.0/28\" Service=\"all_services\" "
         "SATTranslate=\"DestinationIP\" SATTranslateToIP=\"web\" />\r\n"},
        {"load balancing", 8600000, kSlbRow, kSlbLine, kSlbXml},
        {"load balancing on 8.5 firmware", 8500000, kSlbRow, kSlbLine, kSlbXml},
        // Without a new port the destination port stays, with an inline service as with a named one
        // (which carries no port in 8.x): no SLBNewPort in either.
        {"load balancing without a new port", 8600000,
         "NAME b SAT any 0.0.0.0/0 any 192.0.2.6 TCP ALL SETDEST { SATMETHOD LOADBALANCE } farm",
         "NAME b SAT     any 0.0.0.0/0 any 192.0.2.6 TCP 0 65535  SETDEST { SATMETHOD LOADBALANCE STICKINESS IP { "
         "IDLETIMEOUT 0 MAXSLOTS 0 } DISTRIBUTION ROUNDROBIN {}  } farm 0\r\n",
         "<IPRule Name=\"b\" Action=\"SLB_SAT\" LogEnabled=\"False\" SourceInterface=\"any\" SourceNetwork=\"0.0.0.0/0\" "
         "DestinationInterface=\"any\" DestinationNetwork=\"192.0.2.6\" Service=\"AutoRuleService_0\" "
         "SATTranslate=\"DestinationIP\" SLBStickiness=\"IP\" SLBIdleTimeOut=\"0\" SLBMaxSlots=\"0\" "
         "SLBDistribution=\"RoundRobin\" SLBAddresses=\"farm\" />\r\n"},
        {"load balancing of a named service", 8600000,
         "NAME c SAT any 0.0.0.0/0 any 192.0.2.6 http SETDEST { SATMETHOD LOADBALANCE } farm",
         "NAME c SAT     any 0.0.0.0/0 any 192.0.2.6 http SETDEST { SATMETHOD LOADBALANCE STICKINESS IP { "
         "IDLETIMEOUT 0 MAXSLOTS 0 } DISTRIBUTION ROUNDROBIN {}  } farm\r\n",
         "<IPRule Name=\"c\" Action=\"SLB_SAT\" LogEnabled=\"False\" SourceInterface=\"any\" SourceNetwork=\"0.0.0.0/0\" "
         "DestinationInterface=\"any\" DestinationNetwork=\"192.0.2.6\" Service=\"http\" "
         "SATTranslate=\"DestinationIP\" SLBStickiness=\"IP\" SLBIdleTimeOut=\"0\" SLBMaxSlots=\"0\" "
         "SLBDistribution=\"RoundRobin\" SLBAddresses=\"farm\" />\r\n"},
        {"multiplex pairs in the text's order", 8700000,
         "NAME m SAT any 0.0.0.0/0 any 0.0.0.0/0 ALL MULTIPLEX { IFACE lan IPADDR 10.0.0.1 }, { IPADDR 10.0.0.2 }, { IFACE dmz }",
         "NAME m SAT     any 0.0.0.0/0 any 0.0.0.0/0 All MULTIPLEX { SATMETHOD ALLTOONE } { IFACE lan IPADDR 10.0.0.1 }, "
         "{ IPADDR 10.0.0.2 }, { IFACE dmz }\r\n",
         "<IPRule Name=\"m\" Action=\"MultiplexSAT\" LogEnabled=\"False\" SourceInterface=\"any\" SourceNetwork=\"0.0.0.0/0\" "
         "DestinationInterface=\"any\" DestinationNetwork=\"0.0.0.0/0\" Service=\"all_services\" MultiplexAllToOne=\"True\" "
         "RequireIGMP=\"False\" MultiplexArgument=\"{lan;10.0.0.1},{;10.0.0.2},{dmz;}\" />\r\n"},
        {"NAT pool", 8700000, "NAME n NAT lan 10.0.0.0/24 wan 0.0.0.0/0 ALL SETSRC NATPOOL pool1",
         "NAME n NAT     lan 10.0.0.0/24 wan 0.0.0.0/0 All SETSRC NATPOOL pool1 \r\n",
         "<IPRule Name=\"n\" Action=\"NAT\" LogEnabled=\"False\" SourceInterface=\"lan\" SourceNetwork=\"10.0.0.0/24\" "
         "DestinationInterface=\"wan\" DestinationNetwork=\"0.0.0.0/0\" Service=\"all_services\" NATAction=\"UseNATPool\" "
         "NATPool=\"pool1\" />\r\n"},
        {"NAT sender address", 8700000, "NAME n2 NAT lan 10.0.0.0/24 wan 0.0.0.0/0 TCP ALL SETSRC 192.0.2.30 1000",
         "NAME n2 NAT     lan 10.0.0.0/24 wan 0.0.0.0/0 TCP 0 65535  SETSRC 192.0.2.30 1000 \r\n",
         "<IPRule Name=\"n2\" Action=\"NAT\" LogEnabled=\"False\" SourceInterface=\"lan\" SourceNetwork=\"10.0.0.0/24\" "
         "DestinationInterface=\"wan\" DestinationNetwork=\"0.0.0.0/0\" Service=\"AutoRuleService_0\" "
         "NATAction=\"SpecifySenderAddress\" NATSenderAddress=\"192.0.2.30\" NATSenderPort=\"1000\" />\r\n"},
        {"plain NAT", 8700000, "NAT lan 10.0.0.0/24 wan 0.0.0.0/0 ALL", "NAT     lan 10.0.0.0/24 wan 0.0.0.0/0 All \r\n",
         "<IPRule Action=\"NAT\" LogEnabled=\"False\" SourceInterface=\"lan\" SourceNetwork=\"10.0.0.0/24\" "
         "DestinationInterface=\"wan\" DestinationNetwork=\"0.0.0.0/0\" Service=\"all_services\" />\r\n"},
        {"goto", 8700000, "GOTO { TABLE web } lan 0.0.0.0/0 any 0.0.0.0/0 ALL\r\nRULESET web\r\nRETURN any 0.0.0.0/0 any 0.0.0.0/0 ALL",
         "Goto { TABLE web }     lan 0.0.0.0/0 any 0.0.0.0/0 All \r\n",
         "<IPRule Action=\"Goto\" RuleSet=\"web\" LogEnabled=\"False\" SourceInterface=\"lan\" SourceNetwork=\"0.0.0.0/0\" "
         "DestinationInterface=\"any\" DestinationNetwork=\"0.0.0.0/0\" Service=\"all_services\" />\r\n"},
        {"options of allow", 8700000, "NAME o ALLOW lan 10.0.0.0/24 wan 0.0.0.0/0 TCP SYNRELAY {} ICMPRET {} 80 80",
         "NAME o Allow     lan 10.0.0.0/24 wan 0.0.0.0/0 TCP ICMPRet {}  SynRelay { } 80 80  \r\n",
         "<IPRule Name=\"o\" Action=\"Allow\" LogEnabled=\"False\" SourceInterface=\"lan\" SourceNetwork=\"10.0.0.0/24\" "
         "DestinationInterface=\"wan\" DestinationNetwork=\"0.0.0.0/0\" Service=\"AutoRuleService_0\" />\r\n"},
    };
    for (const RowCase& c : cases) {
        // Generated service names are numbered by a counter that outlives the document. Resetting
        // it for each row keeps the expected name at AutoRuleService_0 whatever rows ran before.
        ResetAutoObjectNumber();
        auto doc = LoadRules(std::string(c.row) + "\r\n", c.firmware);
        CFWCfgIPRuleBase* rule = Rule(*doc, 0);
        ASSERT_NE(nullptr, rule) << c.name;
        EXPECT_EQ(c.line, rule->GetCfgText().Str()) << c.name;
        // Reset again so that the name in the element does not depend on whether the load or the
        // text writer took a number first.
        ResetAutoObjectNumber();
        EXPECT_EQ(c.xml, GetCfgItemXml(rule, kXml).Str()) << c.name;
        // Has to come before the second load, because LoadRules throws away pending messages. An
        // empty text means that the load and both writers had nothing to report about the row.
        EXPECT_EQ("", Messages()) << c.name;
        EXPECT_TRUE(rule->Validate()) << c.name << ": " << rule->GetErrorText().Str();
        EXPECT_FALSE(doc->IsTextModeOnly()) << c.name;
        // The line reads back as the same rule.
        auto again = LoadRules(rule->GetCfgText().Str(), c.firmware);
        // The second document holds just the one written line. For the goto row it therefore has
        // no rule set web, and the line must come out the same even so; what this load reports is
        // dropped unchecked.
        ASSERT_NE(nullptr, Rule(*again, 0)) << c.name;
        EXPECT_EQ(c.line, Rule(*again, 0)->GetCfgText().Str()) << c.name;
        Messages();
    }
}

// Covers a rule that has no receiver from the start and one that loses its receiver later; both
// have to end up as not logging, with LogEnabled False in the XML.
TEST(IPRules, LoggingFollowsTheReceiverAndTheFirmware)
{
    for (uint32_t firmware : {8600000u, 8700000u}) {
        auto doc = LoadRules("DROP lan 10.0.0.0/24 wan 0.0.0.0/0 ALL\r\n", firmware);
        // The expected severity is asked of SeverityWithoutReceiver for the same document instead
        // of being written as a number, so the check holds for either firmware.
        EXPECT_EQ(SeverityWithoutReceiver(doc.get()), Rule(*doc, 0)->GetLogSeverity()) << firmware;
        EXPECT_FALSE(Rule(*doc, 0)->Logs());
        EXPECT_NE(-1, GetCfgItemXml(Rule(*doc, 0), kXml).Find("LogEnabled=\"False\"")) << firmware;
    }
    // Deleting the receiver a rule logs to and a group lists empties the rule's holder and the
    // group's slot; both writers then walk what is left (a dangling pointer shows under ASan).
    std::string base = kBase;
    // Slips group g in as the last line of LOGHOSTS, behind the s1 it lists. Searching for END
    // together with SERVICES picks the right one of several END lines; if kBase lost that pair,
    // find would give npos and insert would throw std::out_of_range.
    base.insert(base.find("END\r\nSERVICES"), "  NAME g GROUP { s1 }\r\n");
    // Rule x names s1 itself and rule y reaches it through g, so one deletion tries both kinds of
    // holder.
    auto doc = LoadRules("NAME x ALLOW XLOG { Dest s1 crit } lan 10.0.0.0/24 wan 0.0.0.0/0 http\r\n"
                         "NAME y DROP XLOG { Dest g } lan 10.0.0.0/24 wan 0.0.0.0/0 ALL\r\n",
                         8600000, base);
    CFWCfgIPRuleBase* rule = Rule(*doc, 0);
    auto* group = dynamic_cast<CFWCfgLogReceiverBase*>(doc->FindLogHost("g", true));
    ASSERT_NE(nullptr, group);
    // These must hold before the deletion; a rule that did not log or an empty group would satisfy
    // the later checks without anything having been removed.
    ASSERT_TRUE(rule->Logs());
    ASSERT_EQ(1, group->GetMemberCount());
    dynamic_cast<CFWCfgItem*>(doc->FindLogHost("s1", true))->DoDelete();
    EXPECT_EQ(nullptr, doc->FindLogHost("s1", true));
    EXPECT_FALSE(rule->Logs());
    EXPECT_EQ(0, group->GetMemberCount());
    // The deletion clears one level: y keeps its receiver g, though g has no members left.
    EXPECT_EQ("g", Rule(*doc, 1)->GetLogReceiverName().Str());
    EXPECT_NE(-1, GetCfgItemXml(rule, kXml).Find("LogEnabled=\"False\""));
    EXPECT_EQ(-1, rule->GetCfgText().Find("XLOG"));
    CString xml, text;
    ASSERT_EQ(1, doc->Write(xml, kXml, 3, "2024-05-06 07:08", nullptr));
    ASSERT_EQ(1, doc->Write(text, 0, 3, "2024-05-06 07:08", nullptr));
    // The two searches cover two spellings of a reference: s1 followed by a blank, as in Dest s1
    // crit, and s1 in quotes, as an XML attribute would hold it.
    for (const std::string& written : {std::string(xml.Str()), std::string(text.Str())}) {
        EXPECT_EQ(std::string::npos, written.find("s1 ")) << written;
        EXPECT_EQ(std::string::npos, written.find("\"s1\"")) << written;
    }
    Messages();
}

// A rule's pipe chains, load-balancing servers, multiplex pairs, schedule and translation are
// held in blocks made on first use; their holders stay registered with the rule, so a deleted target
// leaves them empty and both writers walk what is left (a dangling pointer shows under ASan).
TEST(IPRules, DeletedTargetsLeaveTheChainsServersAndMultiplexPairs)
{
    // The cases address these rows by position, shaped being 0 and mixed 6, so a new row belongs
    // at the end or the indexes have to move with it.
    const char kRules[] =
        "NAME shaped ALLOW PIPE { FWDCHAIN { p1 p2 } RETCHAIN { p1 } } lan 10.0.0.0/24 wan 0.0.0.0/0 ALL\r\n"
        "NAME slb SAT any 0.0.0.0/0 any 192.0.2.6 TCP ALL SETDEST { SATMETHOD LOADBALANCE MONITOR PING { INTERVAL "
        "2000 MAXLOSS 2 } STICKINESS NONE DISTRIBUTION ROUNDROBIN {} } farm 80\r\n"
        "NAME mux SAT any 0.0.0.0/0 any 239.1.1.1 ALL MULTIPLEX { IFACE dmz IPADDR 10.0.0.1 }, { IFACE lan }\r\n"
        "NAME timed ALLOW SCHEDULE { NAME office } lan 10.0.0.0/24 wan 0.0.0.0/0 ALL\r\n"
        "NAME pub SAT any 0.0.0.0/0 any 192.0.2.7 TCP ALL SETDEST web 8080\r\n"
        "NAME hide NAT lan 10.0.0.0/24 wan 0.0.0.0/0 ALL SETSRC NATPOOL pool1\r\n"
        "NAME mixed GOTO { TABLE set1 } PIPE { FWDCHAIN { p2 } } SCHEDULE { NAME office } lan 10.0.0.0/24 wan "
        "0.0.0.0/0 ALL\r\n";
    const std::string base = std::string(kBase) + "SCHEDULES\r\n  office TIMESPEC { MON 08-17 }\r\nEND\r\n";
    struct Case {
        const char* what;
        int rule;
        std::function<CFWCfgItem*(CFWCfg&, CFWCfgIPRuleBase&)> target;
        const char* before;  // a piece of the rule's 8.x text that names the target
        const char* after;   // the same piece once the target went
    };
    // A chain that loses its last pipe takes its keyword along. With p1 deleted, FWDCHAIN { p1 p2
    // } shrinks to { p2 }, while RETCHAIN { p1 } would be empty and is not written at all.
    const Case cases[] = {
        {"pipe", 0, [](CFWCfg& doc, CFWCfgIPRuleBase&) { return doc.FindPipe("p1"); },
         "FWDCHAIN { p1 p2 } RETCHAIN { p1 } ", "FWDCHAIN { p2 } "},
        {"servers", 1,
         [](CFWCfg& doc, CFWCfgIPRuleBase&) {
             // status is an output of the lookup that is not examined; a failed search shows as a
             // null target below. After the deletion the new port stays in the line, which is why
             // the expected piece is a brace, two blanks and 80.
             int status = 0;
             return doc.FindNetObject("farm", &status);
         },
         "} farm 80", "}  80"},
        {"multiplex address", 2,
         [](CFWCfg&, CFWCfgIPRuleBase& rule) -> CFWCfgItem* {
             return rule.GetMultiplexCount() ? rule.GetMultiplexDestination(0)->address : nullptr;
         },
         "{ IFACE dmz IPADDR 10.0.0.1 }, { IFACE lan }", "{ IFACE dmz }, { IFACE lan }"},
        {"schedule", 3, [](CFWCfg& doc, CFWCfgIPRuleBase&) { return doc.FindSection("SCHEDULES")->GetItem(0); },
         "Allow   SCHEDULE { NAME office }    lan", "Allow     lan"},
        {"translation address", 4,
         [](CFWCfg& doc, CFWCfgIPRuleBase&) {
             // Unlike the load-balancing case above, a plain SETDEST goes as a whole: once web is
             // deleted, its port 8080 is not written either.
             int status = 0;
             return doc.FindNetObject("web", &status);
         },
         "65535  SETDEST web 8080", "65535  \r\n"},
        {"NAT pool", 5, [](CFWCfg& doc, CFWCfgIPRuleBase&) { return doc.FindSection("NATPOOL")->GetItem(0); },
         "All SETSRC NATPOOL pool1", "All \r\n"},
        // The schedule, the chains and the Goto's rule set share one block.
        {"schedule beside pipes and a Goto", 6,
         [](CFWCfg& doc, CFWCfgIPRuleBase&) { return doc.FindSection("SCHEDULES")->GetItem(0); },
         "{ TABLE set1 }  PIPE { FWDCHAIN { p2 }  PREC { PIPEDEF } }  SCHEDULE { NAME office }    lan",
         "{ TABLE set1 }  PIPE { FWDCHAIN { p2 }  PREC { PIPEDEF } }    lan"},
    };
    for (const Case& c : cases) {
        // Loaded anew for each case, because a deletion changes the document and would spoil the
        // pieces that later cases look for.
        auto doc = LoadRules(kRules, 8700000, base);
        CFWCfgIPRuleBase* rule = Rule(*doc, c.rule);
        ASSERT_NE(nullptr, rule) << c.what;
        CFWCfgItem* target = c.target(*doc, *rule);
        ASSERT_NE(nullptr, target) << c.what;
        // Proves that the text named the target to begin with; an after piece that had matched
        // from the start would prove nothing.
        EXPECT_NE(-1, rule->GetCfgText().Find(c.before)) << c.what << ": " << rule->GetCfgText().Str();
        EXPECT_EQ(1, target->DoDelete()) << c.what;
        EXPECT_NE(-1, rule->GetCfgText().Find(c.after)) << c.what << ": " << rule->GetCfgText().Str();
        CString xml, text;
        EXPECT_EQ(1, doc->Write(xml, kXml, 3, "2024-05-06 07:08", nullptr)) << c.what;
        EXPECT_EQ(1, doc->Write(text, 0, 3, "2024-05-06 07:08", nullptr)) << c.what;
        Messages();
    }
}

TEST(IPRules, PipesAndSecureAreNamedOncePerWrite)
{
    auto doc = LoadRules("NAME p ALLOW PIPE { FWDCHAIN { p1 p2 } } lan 10.0.0.0/24 wan 0.0.0.0/0 ALL\r\n"
                         "NAME q ALLOW PIPE { RETCHAIN { p2 } } lan 10.0.0.0/24 wan 0.0.0.0/0 ALL\r\n"
                         "NAME r ALLOW SECURE {} lan 10.0.0.0/24 wan 0.0.0.0/0 ALL\r\n"
                         "NAME t NAT SECURE {} lan 10.0.0.0/24 wan 0.0.0.0/0 ALL SETSRC 192.0.2.30\r\n");
    EXPECT_NE(-1, Rule(*doc, 0)->GetCfgText().Find("PIPE { FWDCHAIN { p1 p2 }"));
    EXPECT_NE(-1, Rule(*doc, 2)->GetCfgText().Find("Secure {}"));
    CString xml;
    ASSERT_EQ(1, doc->Write(xml, kXml, 3, "2024-05-06 07:08", nullptr));
    const std::string text = xml.Str();
    for (const std::string ignored : {"IGNORED: built-in pipes", "IGNORED: keyword: Secure {}"}) {
        // Looks for the notice and then for a second one behind it. If the first search fails, at
        // is npos and at + 1 wraps to 0, so the second search scans the whole text, finds nothing
        // either, and only the first expectation reports.
        const size_t at = text.find(ignored);
        EXPECT_NE(std::string::npos, at) << ignored;
        EXPECT_EQ(std::string::npos, text.find(ignored, at + 1)) << ignored;
    }
    EXPECT_EQ(std::string::npos, text.find("ForwardChain"));
    // The rules stand inside the main rule set.
    const size_t open = text.find("<IPRuleSet Name=\"main\" Comments=\"The main IP ruleset of the system.\" readOnly=\"1\" >");
    ASSERT_NE(std::string::npos, open);
    EXPECT_LT(open, text.find("<IPRule Name=\"p\""));
    EXPECT_LT(text.find("<IPRule Name=\"t\""), text.find("  </IPRuleSet>\r\n\r\n"));
    Messages();
}

// A rule's name used again is told as an ERROR whatever else the write says of the first rule of
// that name: only the name check's own message names it for that check.
TEST(IPRules, ANameUsedAgainIsToldThoughTheFirstRuleHasAnotherMessage)
{
    const char rows[] = "NAME r1 ALLOW lan 10.0.0.0/24 wan 0.0.0.0/0 http\r\n"
                        "NAME r1 DROP lan 10.0.0.0/24 wan 0.0.0.0/0 ALL\r\n";
    // The second round gives the first r1 a message of its own, to show that a name mentioned in a
    // WARNING is not taken as already reported by the name check.
    for (const bool firstHasLostPart : {false, true}) {
        SCOPED_TRACE(firstHasLostPart ? "the first r1 lost a part" : "nothing else said");
        auto doc = LoadRules(rows);
        if (firstHasLostPart)
            Rule(*doc, 0)->NoteLost("receiver gone is not known and is left out");
        CString xml;
        ASSERT_EQ(1, doc->Write(xml, kXml, 3, "2024-05-06 07:08", nullptr));
        const std::string text = xml.Str();
        EXPECT_EQ(firstHasLostPart ? 1u : 0u, fltest::CountOf(text, "<!-- WARNING: r1: ")) << text;
        EXPECT_EQ(1u, fltest::CountOf(text, "<!-- ERROR: r1: ")) << text;
    }
}

// A rule keeps its flags and small enums in bit fields, its severity in a byte and its seldom-used
// fields in blocks made by the first setter that stores a value: each setter still answers and
// marks the rule as it would with a field of the setter's own width, a value that no longer fits
// is refused or normalised, and storing a default into a block that was never made marks nothing.
TEST(IPRules, PackedAndBlockHeldFieldsAnswerAndMarkAsTheirSetters)
{
    using Get = std::function<std::string(CFWCfgIPRuleBase&)>;
    // Readers that turn a field into text, so one table can hold numbers, pairs and service text
    // alike. Case keeps references to them, so they have to be declared ahead of the table and
    // live as long as it does.
    const Get action = [](CFWCfgIPRuleBase& r) { return std::to_string(r.GetAction()); };
    const Get sat = [](CFWCfgIPRuleBase& r) { return std::to_string(r.GetSATMethod()); };
    const Get severity = [](CFWCfgIPRuleBase& r) { return std::to_string(r.GetLogSeverity()); };
    const Get ownTime = [](CFWCfgIPRuleBase& r) { return std::to_string(r.UsesOwnTimeSpec()); };
    // Both halves are shown together, so a setter that disturbs its neighbour is seen: 1/300 is
    // precedence 1 with fixed value 300.
    const Get precedence = [](CFWCfgIPRuleBase& r) {
        return std::to_string(r.GetPrecedence()) + "/" + std::to_string(r.GetFixedPrecedence());
    };
    const Get service = [](CFWCfgIPRuleBase& r) { return std::string(r.GetServiceText().Str()); };
    struct Case {
        const char* what;
        std::function<void(CFWCfgIPRuleBase&)> set;
        const Get& get;
        const char* before;
        const char* after;  // the same as before: the rule is not marked
    };
    // Values one past the end of a table are refused and leave the old one. For severity the
    // numbers catch plain cutting to a byte: 100 + 256 is 356, whose low byte is 100 again and
    // would look unchanged, and INT32_MIN has a low byte of 0; both have to read back as -1. Fixed
    // precedence 300 is more than a byte holds and has to come back whole.
    const Case cases[] = {
        {"action", [](CFWCfgIPRuleBase& r) { r.SetAction(CFGIPRULE_RETURN); }, action, "3", "9"},
        {"action past the table", [](CFWCfgIPRuleBase& r) { r.SetAction(CFGIPRULE_RETURN + 1); }, action, "3", "3"},
        {"SAT method", [](CFWCfgIPRuleBase& r) { r.SetSATMethod(CFGSAT_MULTIPLEX_IGMP); }, sat, "0", "4"},
        {"SAT method past the table", [](CFWCfgIPRuleBase& r) { r.SetSATMethod(CFGSAT_MULTIPLEX_IGMP + 1); }, sat, "0", "0"},
        {"severity", [](CFWCfgIPRuleBase& r) { r.SetLogSeverity(7); }, severity, "100", "7"},
        {"severity the same", [](CFWCfgIPRuleBase& r) { r.SetLogSeverity(100); }, severity, "100", "100"},
        {"severity a byte cannot hold", [](CFWCfgIPRuleBase& r) { r.SetLogSeverity(100 + 256); }, severity, "100", "-1"},
        {"negative severity a byte cannot hold", [](CFWCfgIPRuleBase& r) { r.SetLogSeverity(INT32_MIN); }, severity,
         "100", "-1"},
        // ICMP ALL sets every type too; two are left.
        {"ICMP types",
         [](CFWCfgIPRuleBase& r) {
             // The all-types flag goes first, then five types are cleared and two set, so the text
             // has to list Echo and ParamProb alone.
             r.SetAllICMPTypes(0), r.SetICMPEchoReply(0), r.SetICMPDestUnreachable(0), r.SetICMPSourceQuench(0);
             r.SetICMPRedirect(0), r.SetICMPTimeExceeded(0), r.SetICMPEchoRequest(1), r.SetICMPParamProblem(1);
         },
         service, "ICMP All", "ICMP Echo ParamProb "},
        {"own time specification cleared", [](CFWCfgIPRuleBase& r) { r.SetUseOwnTimeSpec(0); }, ownTime, "0", "0"},
        {"own time specification", [](CFWCfgIPRuleBase& r) { r.SetUseOwnTimeSpec(1); }, ownTime, "0", "1"},
        {"precedence from the pipe", [](CFWCfgIPRuleBase& r) { r.SetPrecedence(CFGRULEPREC_FROM_PIPE), r.SetFixedPrecedence(0); },
         precedence, "0/0", "0/0"},
        {"precedence past the table", [](CFWCfgIPRuleBase& r) { r.SetPrecedence(CFGRULEPREC_MAP_DSCP + 1); }, precedence,
         "0/0", "0/0"},
        {"fixed precedence", [](CFWCfgIPRuleBase& r) { r.SetPrecedence(CFGRULEPREC_FIXED), r.SetFixedPrecedence(300); },
         precedence, "0/0", "1/300"},
    };
    for (const Case& c : cases) {
        auto doc = LoadRules("NAME r ALLOW lan 10.0.0.0/24 wan 0.0.0.0/0 ICMP ALL\r\n");
        CFWCfgIPRuleBase* rule = Rule(*doc, 0);
        ASSERT_NE(nullptr, rule);
        EXPECT_EQ(c.before, c.get(*rule)) << c.what;
        c.set(*rule);
        EXPECT_EQ(c.after, c.get(*rule)) << c.what;
        // The table says through its two strings whether a mark is due. One of them is made a
        // std::string so that the texts are compared and not the addresses of two char pointers.
        EXPECT_EQ(std::string(c.before) != c.after, rule->IsModified() != 0) << c.what;
        // The mark is taken off and the same setters run again: nothing changes now, so nothing
        // may be marked. For that a value must be normalised before it is compared: 356 has to
        // become -1 first and then equal the -1 already held.
        rule->SetModified(0);
        c.set(*rule);
        EXPECT_FALSE(rule->IsModified()) << c.what << ": stored again";
    }
    Messages();
}

TEST(IPRules, ValidateNamesTheTranslationThatIsMissing)
{
    auto doc = LoadRules("NAT lan 10.0.0.0/24 wan 0.0.0.0/0 ALL\r\n");
    CFWCfgIPRuleBase* rule = Rule(*doc, 0);
    // NAT without an address (setDest) is sound and writes no translation.
    EXPECT_TRUE(rule->Validate()) << rule->GetErrorText().Str();
    EXPECT_EQ("NAT     lan 10.0.0.0/24 wan 0.0.0.0/0 All \r\n", rule->GetCfgText().Str());
    // The rule has no translation address in any of these rows. NAT with setDest 1 passed above,
    // so the first row fails through secure alone, and the second through setDest 0, which asks
    // for a source address that is not there.
    struct Case {
        int32_t action;
        uint32_t secure;
        uint32_t setDest;
        const char* message;
    } const cases[] = {
        {CFGIPRULE_NAT, 1, 1, "The secure flag can not be used in combination with NAT without specifying an sender address."},
        {CFGIPRULE_NAT, 0, 0, "NAT is chosen as action, but there is no valid source address specified."},
        {CFGIPRULE_SAT, 0, 1, "SAT is chosen as action, but there is neither a valid source address nor a destination address specified."},
        {CFGIPRULE_MULTIPLEX_SAT, 0, 1, "Multiplex SAT is chosen as action, but there is no valid interface/ipaddress tuple configured."},
        {CFGIPRULE_GOTO, 0, 1, "Goto is chosen as action, but there is no valid rule set specified."},
    };
    for (const Case& c : cases) {
        // The same rule is carried from row to row, so all three fields are set each time;
        // otherwise the secure flag of the first row would still be on in the second.
        rule->SetAction(c.action);
        rule->SetSecure(c.secure);
        rule->SetSetDest(c.setDest);
        EXPECT_FALSE(rule->Validate()) << c.message;
        // The message of the row before must have been replaced, not added to.
        EXPECT_EQ(c.message, rule->GetErrorText().Str());
    }
    Messages();
}

}  // namespace
