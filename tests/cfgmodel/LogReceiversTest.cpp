// LOGHOSTS loaded from 8.x text through the real parser: the built-in groups and who joins
// them, each receiver kind in both writers before and from 8.67, what is dropped as inherited,
// the checks, and the deletion of a receiver others log to.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/interfaces/CFWCfgNetObject.h"
#include "cfgmodel/interfaces/CFWCfgDHCPRelay.h"
#include "cfgmodel/interfaces/CFWCfgDHCPServer.h"
#include "cfgmodel/logs/CFWCfgLogReceiver.h"
#include "ReportTexts.h"
#include "tests/support/TestDocument.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr int kXml = 0x102;

// Loads a document after emptying the pending messages, so that a later Messages() call does not
// return those of an earlier load. The parent is passed as a plain pointer and is not owned here:
// the tests declare it before the child, so it is destroyed after it.
std::unique_ptr<CFWCfg> LoadLogText(const std::string& text, uint32_t firmware = 8700000, CFWCfg* parent = nullptr)
{
    FlushCfgMessages();
    return fltest::LoadDocument(text, {.firmware = firmware, .parent = parent});
}

CFWCfgLogHostsSect* Hosts(CFWCfg& doc) { return dynamic_cast<CFWCfgLogHostsSect*>(doc.FindSection("LOGHOSTS")); }

// Gives null when the name finds nothing or finds something that is not a CFWCfgLogReceiver. In a
// child document the lookup can also return a receiver of the parent.
CFWCfgLogReceiver* Receiver(CFWCfg& doc, const char* name)
{
    return dynamic_cast<CFWCfgLogReceiver*>(doc.FindLogHost(name, true));
}

// Returns the pending messages and empties them, so a second call straight after gives an empty
// string. Many tests call it last just to leave nothing behind for the next one.
std::string Messages() { return FlushCfgMessages().Str(); }

std::string LogHostsText(const std::string& body) { return "LOGHOSTS\r\n" + body + "END\r\n"; }

// Checks membership after the load, after changes to a receiver, and across a parent and its
// child. HasMember looks at direct members only: "s1" is in All-Syslog, which is in All, yet All
// itself does not report "s1".
TEST(LogReceivers, TheTopDocumentHoldsTheBuiltInGroupsAndEveryReceiverJoinsItsOwn)
{
    auto doc = LoadLogText(LogHostsText("NAME s1 SYSLOG 10.0.0.1 { FACILITY local3 }\r\n"
                                        "NAME f1 FWLOG 10.0.0.2 { }\r\n"
                                        "NAME t1 SNMP2C 10.0.0.3 { COMMUNITY \"c\" }\r\n"));
    CFWCfgLogHostsSect* hosts = Hosts(*doc);
    ASSERT_NE(nullptr, hosts);
    CFWCfgLogReceiver* all = hosts->FindAllGroup();
    CFWCfgLogReceiver* fwlog = hosts->FindAllFWLogGroup();
    CFWCfgLogReceiver* syslog = hosts->FindAllSyslogGroup();
    ASSERT_TRUE(all && fwlog && syslog);
    EXPECT_EQ("All receivers", all->GetDescription(0).Str());
    EXPECT_EQ("All Syslog receivers", syslog->GetDescription(0).Str());

    // One row per receiver: the group that must hold it directly, and another that must not.
    struct Membership {
        const char* receiver;
        CFWCfgLogReceiver* group;
        CFWCfgLogReceiver* notIn;
    } const cases[] = {
        {"s1", syslog, all}, {"f1", fwlog, all}, {"t1", all, syslog}, {"All-FWLog", all, syslog}, {"All-Syslog", all, fwlog},
    };
    for (const Membership& c : cases) {
        CFWCfgLogReceiver* receiver = Receiver(*doc, c.receiver);
        ASSERT_NE(nullptr, receiver) << c.receiver;
        EXPECT_TRUE(c.group->HasMember(receiver)) << c.receiver;
        EXPECT_FALSE(c.notIn->HasMember(receiver)) << c.receiver;
    }

    // A comment entry leaves "All" and joins it again.
    CFWCfgLogReceiver* trap = Receiver(*doc, "t1");
    // "t1" is used because an SNMP receiver has no built-in group of its own kind and sits
    // directly in All.
    trap->SetCommentFlag(1);
    EXPECT_FALSE(all->HasMember(trap));
    trap->SetCommentFlag(0);
    EXPECT_TRUE(all->HasMember(trap));
    // A change of type moves the receiver between the groups.
    trap->SetType(CFGLOG_SYSLOG);
    // The switch from SNMP2c to syslog takes the receiver out of All itself; from now on it is
    // reached there through All-Syslog.
    EXPECT_TRUE(syslog->HasMember(trap));
    EXPECT_FALSE(all->HasMember(trap));

    // A receiver is a member once, and a group never holds itself.
    EXPECT_EQ(0, all->AddMember(Receiver(*doc, "All-FWLog")));
    // Adding a group to itself returns 1 although nothing is added, while adding a member that is
    // already there returns 0. The return value alone therefore does not tell whether the group
    // took the member.
    EXPECT_EQ(1, all->AddMember(all));
    EXPECT_FALSE(all->HasMember(all));

    // A child document's section holds no groups; its receivers join the parent's.
    auto child = LoadLogText(LogHostsText("NAME s2 SYSLOG 10.0.0.9 { FACILITY local1 }\r\n"), 8700000, doc.get());
    CFWCfgLogHostsSect* childHosts = Hosts(*child);
    // The one item is "s2". A count above one would mean that the child had made built-in groups
    // of its own.
    ASSERT_EQ(1, childHosts->GetItemCount());
    // The child's section finds the group in the parent, so both documents share one group object.
    EXPECT_EQ(syslog, childHosts->FindAllSyslogGroup());
    EXPECT_TRUE(syslog->HasMember(dynamic_cast<CFWCfgLogReceiverBase*>(childHosts->GetItem(0))));
    Messages();
}

// One input with its expected output. "rows" is the body of the LOGHOSTS section, "receiver" the
// entry to look up in it, and "line" and "xml" the exact texts of that entry, spaces and line ends
// included. An empty "xml" means that the entry has no element.
struct WriteCase {
    const char* name;
    uint32_t firmware;
    const char* rows;
    const char* receiver;
    const char* line;
    const char* xml;
};

TEST(LogReceivers, EachKindWritesItsLineAndElement)
{
    // Message ids are padded to eight digits in the text and split in the XML by 100000: 300017
    // becomes category 3 and LogID 17, while 300000 and "4 *" (00400000) name a whole category and
    // have no LogID. Ports left out become 514 for syslog, 999 for FWLog and 162 for SNMP2c. A
    // missing SEVERITYFILTER writes no LogSeverity, but an empty one writes LogSeverity="", so the
    // two must stay distinct. From 8.67 a receiver's text ends with one more line break.
    const WriteCase cases[] = {
        {"syslog with filter and exceptions", 8700000,
         "NAME s1 SYSLOG 10.0.0.1 { FACILITY local3 PORT 5140 } SEVERITYFILTER { emerg crit info }\r\n"
         "INCLUDE 300000\r\n"
         "INCLUDE 300017 notice COMMENT \"dropped \\\"packets\\\"\"\r\n"
         "EXCLUDE 4 *\r\n",
         "s1",
         "NAME s1  Syslog  10.0.0.1   { facility local3 port 5140 }  SEVERITYFILTER { emergency critical info  } \r\n"
         "    INCLUDE 00300000 \r\n"
         "    INCLUDE 00300017 Notice COMMENT \"dropped \\\"packets\\\"\"\r\n"
         "    EXCLUDE 00400000 \r\n\r\n",
         "<LogReceiverSyslog Name=\"s1\" IPAddress=\"10.0.0.1\" Port=\"5140\" Facility=\"local3\" "
         "LogSeverity=\"emergency,critical,info\" >\r\n"
         "    <LogReceiverMessageException LogCategory=\"3\" LogType=\"INCLUDE\" />\r\n"
         "    <LogReceiverMessageException LogCategory=\"3\" LogID=\"17\" LogType=\"INCLUDE\" LogSeverity=\"Notice\" "
         "Comments=\"dropped &quot;packets&quot;\" />\r\n"
         "    <LogReceiverMessageException LogCategory=\"4\" LogType=\"EXCLUDE\" />\r\n"
         "  </LogReceiverSyslog>\r\n"},
        {"syslog before 8.67", 8660000, "NAME s1 SYSLOG 10.0.0.1 { FACILITY local3 }\r\n", "s1",
         "NAME s1  Syslog  10.0.0.1   { facility local3 port 514 }  \r\n",
         "<LogReceiverSyslog Name=\"s1\" IPAddress=\"10.0.0.1\" Port=\"514\" Facility=\"local3\" >\r\n"
         "  </LogReceiverSyslog>\r\n"},
        {"fwlog without filter", 8700000, "NAME f1 FWLOG 10.0.0.2 { PORT 512 }\r\n", "f1",
         "NAME f1  FWLog  10.0.0.2   {  port 512 }  \r\n\r\n",
         "<LogReceiverFWLog Name=\"f1\" IPAddress=\"10.0.0.2\" Port=\"512\" >\r\n  </LogReceiverFWLog>\r\n"},
        {"empty filter", 8700000, "NAME f1 FWLOG 10.0.0.2 { } SEVERITYFILTER { }\r\n", "f1",
         "NAME f1  FWLog  10.0.0.2   {  port 999 }  SEVERITYFILTER {  } \r\n\r\n",
         "<LogReceiverFWLog Name=\"f1\" IPAddress=\"10.0.0.2\" Port=\"999\" LogSeverity=\"\" >\r\n"
         "  </LogReceiverFWLog>\r\n"},
        {"snmp2c", 8700000, "NAME t1 SNMP2C 10.0.0.3 { COMMUNITY \"pub\\\\lic\" REPEAT 3 }\r\n", "t1",
         "NAME t1 SNMP2c 10.0.0.3 { COMMUNITY \"pub\\\\lic\" PORT 162 REPEAT 3  } \r\n\r\n",
         "<EventReceiverSNMP2c Name=\"t1\" IPAddress=\"10.0.0.3\" Port=\"162\" Community=\"pub\\lic\" RepeatCount=\"3\" >\r\n  </EventReceiverSNMP2c>\r\n"},
        {"group before 8.67", 8660000,
         "NAME a SYSLOG 10.0.0.1 { }\r\nNAME b FWLOG 10.0.0.2 { }\r\nNAME g GROUP { a b }\r\n", "g",
         "NAME g Group {  a b } \r\n", ""},
    };
    for (const WriteCase& c : cases) {
        auto doc = LoadLogText(LogHostsText(c.rows), c.firmware);
        CFWCfgLogReceiver* receiver = Receiver(*doc, c.receiver);
        ASSERT_NE(nullptr, receiver) << c.name;
        EXPECT_EQ(c.line, receiver->GetCfgText().Str()) << c.name;
        EXPECT_EQ(c.xml, GetCfgItemXml(receiver, kXml).Str()) << c.name;
        // This comes after both outputs were made, so it covers the load as well as the two
        // writers: none of them may leave a message.
        EXPECT_EQ("", Messages()) << c.name;
        EXPECT_FALSE(doc->IsTextModeOnly()) << c.name;
        // The written section reads back to the same line.
        CString text;
        // Writes the whole document, not just the entry, so the line must also be readable in its
        // place among the other sections.
        ASSERT_EQ(1, doc->Write(text, 0, 3, "2024-05-06 07:08", nullptr)) << c.name;
        auto again = LoadLogText(text.Str(), c.firmware);
        ASSERT_NE(nullptr, Receiver(*again, c.receiver)) << c.name;
        // Compared with the same expected line as before: the writer's own spelling, with its
        // default port and long severity names, must load to the same values.
        EXPECT_EQ(c.line, Receiver(*again, c.receiver)->GetCfgText().Str()) << c.name;
        Messages();
    }
}

// From 8.67 the 8.x text holds no group either: the write says so to the sink at once, and
// the XML written next says it in its own footer only.
TEST(LogReceivers, GroupsStayInTheOldTextAndNeverReachTheXml)
{
    const char* rows = "NAME a SYSLOG 10.0.0.1 { }\r\nNAME g GROUP { a }\r\n";
    // The count is 1 because only "g" is counted; the built-in groups do not add to it.
    const std::string dropped = "WARNING: LOGHOSTS: 1 receiver groups are not written back to the 8.x text";
    // One firmware on each side of the 8670000 limit, so each comparison below expects opposite
    // results in the two rounds.
    for (uint32_t firmware : {8660000u, 8700000u}) {
        auto doc = LoadLogText(LogHostsText(rows), firmware);
        // Drops what the load reported, so that the checks below see only messages of the writes.
        Messages();
        CString text, xml;
        {
            // The sink lives only in this block, so it is gone before the XML is written.
            cfgmodeltest::MessageLog sink;
            ASSERT_EQ(1, doc->Write(text, 0, 3, "2024-05-06 07:08", nullptr));
            EXPECT_EQ(firmware >= 8670000, sink.all.find(dropped) != std::string::npos) << firmware << sink.all;
            EXPECT_EQ("", Messages()) << "an 8.x write leaves nothing pending";
        }
        EXPECT_EQ(firmware < 8670000, text.Find("NAME g Group") >= 0) << firmware;
        // The built-in groups are made by the model and never written as rows, whatever the
        // firmware.
        EXPECT_EQ(-1, text.Find("NAME All")) << firmware;
        ASSERT_EQ(1, doc->Write(xml, kXml, 3, "2024-05-06 07:08", nullptr));
        EXPECT_EQ(-1, xml.Find("LogReceiverGroup")) << firmware;
        const std::string written = xml.Str();
        const std::string ignored = "IGNORED: Log receiver groups do not exist in 9.x";
        const size_t at = written.find(ignored);
        EXPECT_NE(std::string::npos, at) << firmware;
        // Searching again from one past the first hit shows that the message is there only once.
        EXPECT_EQ(std::string::npos, written.find(ignored, at + 1)) << firmware;
        // Skips the nine characters of "WARNING: ", so the text is found whatever prefix the XML
        // gives it.
        const size_t warned = written.find(dropped.substr(9));
        EXPECT_EQ(firmware >= 8670000, warned != std::string::npos) << firmware;
        // Without a hit there is no position to search on from: npos + 1 wraps to 0.
        if (warned != std::string::npos) {
            EXPECT_EQ(std::string::npos, written.find(dropped.substr(9), warned + 1)) << firmware;
            // The warning must stand after the section's own heading comment, which places it in
            // that section's footer.
            EXPECT_LT(written.find("<!-- LOGHOSTS -->"), warned);
        }
        Messages();
    }
}

// Before 8.67 a receiver's message exceptions are in neither output: both writes say so.
TEST(LogReceivers, ExceptionsLeftOutBefore867AreNamed)
{
    const char* rows = "NAME s1 SYSLOG 10.0.0.1 { }\r\nINCLUDE 300017 notice\r\nEXCLUDE 4 *\r\n";
    // The 2 stands for the INCLUDE and the EXCLUDE row: both kinds count as message exceptions.
    const std::string warning =
        "WARNING: s1: 2 message exceptions are left out: they are written for firmware 8.67 and later only.";
    for (uint32_t firmware : {8660000u, 8700000u}) {
        auto doc = LoadLogText(LogHostsText(rows), firmware);
        Messages();
        // Stays in place over both writes, but its content is checked before the second, so that
        // check concerns the 8.x text alone.
        cfgmodeltest::MessageLog sink;
        CString text, xml;
        ASSERT_EQ(1, doc->Write(text, 0, 3, "2024-05-06 07:08", nullptr));
        // The sink ends a message with a line break. Comparing the whole content also shows that
        // nothing else was reported.
        EXPECT_EQ(firmware < 8670000 ? warning + "\n" : "", sink.all) << firmware;
        EXPECT_EQ(firmware >= 8670000, text.Find("INCLUDE 00300017") >= 0) << firmware;
        ASSERT_EQ(1, doc->Write(xml, kXml, 3, "2024-05-06 07:08", nullptr));
        // The XML carries the same sentence as a comment, so whoever reads only that output learns
        // of the loss too.
        EXPECT_EQ(firmware < 8670000, xml.Find(("<!-- " + warning + " -->").c_str()) >= 0) << firmware;
        EXPECT_EQ(firmware >= 8670000, xml.Find("LogReceiverMessageException") >= 0) << firmware;
    }
}

// A group's description lists its members' names, joined with a comma and a space, and is
// shortened when it gets too long. Any other receiver is described by its kind and address.
TEST(LogReceivers, DescriptionsOfGroupsAreCutAtThirtyTwoCharacters)
{
    auto doc = LoadLogText(LogHostsText("NAME receiver-one SYSLOG 10.0.0.1 { }\r\n"
                                        "NAME receiver-two SYSLOG 10.0.0.2 { }\r\n"
                                        "NAME g GROUP { receiver-one receiver-two }\r\n"
                                        "NAME h GROUP { receiver-one }\r\n"),
                           8660000);
    EXPECT_EQ("receiver-one, receiver-two", Receiver(*doc, "g")->GetDescription(0).Str());
    // AddMember accepts a group inside a group; it is Validate that refuses it. The list grows
    // from 26 to 29 characters, which still fits, and shows "h" by name, not by its members.
    Receiver(*doc, "g")->AddMember(Receiver(*doc, "h"));
    EXPECT_EQ("receiver-one, receiver-two, h", Receiver(*doc, "g")->GetDescription(0).Str());
    auto* longer = Receiver(*doc, "receiver-one");
    longer->SetName("receiver-one-renamed");
    // The new name is read from the member at once. The full list would be 37 characters; what
    // remains is its first 27 and three dots.
    EXPECT_EQ("receiver-one-renamed, recei...", Receiver(*doc, "g")->GetDescription(0).Str());
    EXPECT_EQ("Syslog: 10.0.0.2", Receiver(*doc, "receiver-two")->GetDescription(0).Str());
}

// The parent is loaded first, and the child's rows are compared with the receivers of the same
// name there. "t1" differs in community and repeat count and is still dropped as inherited; "s1"
// differs in its facility and is kept.
TEST(LogReceivers, AReceiverRepeatingTheParentsButForItsCommunityIsDropped)
{
    auto global = LoadLogText(LogHostsText("NAME t1 SNMP2C 10.0.0.3 { COMMUNITY \"one\" REPEAT 1 }\r\n"
                                           "NAME s1 SYSLOG 10.0.0.1 { FACILITY local3 }\r\n"));
    auto gw = LoadLogText(LogHostsText("NAME t1 SNMP2C 10.0.0.3 { COMMUNITY \"two\" REPEAT 5 }\r\n"
                                       "NAME s1 SYSLOG 10.0.0.1 { FACILITY local4 }\r\n"),
                          8700000, global.get());
    CFWCfgLogHostsSect* hosts = Hosts(*gw);
    ASSERT_EQ(1, hosts->GetItemCount());
    EXPECT_EQ("s1", hosts->GetItem(0)->GetName().Str());
    // The kept receiver shares its name with one of the parent, and it carries a pending error.
    EXPECT_TRUE(hosts->GetItem(0)->HasPendingError());
    // With its own "t1" gone, the child's lookup returns the parent's object, not a copy.
    EXPECT_EQ(Receiver(*global, "t1"), Receiver(*gw, "t1"));
    Messages();
}

// Validate stops at the first fault and keeps its text for GetErrorText, so the order of the
// checks decides which message appears. The steps below add one fault at a time to show that
// order.
TEST(LogReceivers, ValidateNamesTheFirstFault)
{
    auto doc = LoadLogText(LogHostsText("NAME s1 SYSLOG 10.0.0.1 { }\r\n"
                                        "NAME t1 SNMP2C 10.0.0.3 { COMMUNITY \"c\" }\r\n"),
                           8660000);
    CFWCfgLogReceiver* syslog = Receiver(*doc, "s1");
    CFWCfgLogReceiver* trap = Receiver(*doc, "t1");
    EXPECT_TRUE(syslog->Validate()) << syslog->GetErrorText().Str();
    EXPECT_TRUE(trap->Validate()) << trap->GetErrorText().Str();

    syslog->SetFacility(-1);
    EXPECT_FALSE(syslog->Validate());
    EXPECT_EQ("There is no valid facility specified for this log receiver.", syslog->GetErrorText().Str());
    // The facility is still -1 here, so the new message proves that the address is checked before
    // the facility.
    syslog->SetAddress(nullptr);
    EXPECT_FALSE(syslog->Validate());
    EXPECT_EQ("No valid IP Address is specified for this receiver.", syslog->GetErrorText().Str());

    // The community is checked trimmed and kept as given.
    trap->SetCommunity("   ");
    // Three spaces trim to nothing and count as a missing community.
    EXPECT_FALSE(trap->Validate());
    EXPECT_EQ("The community has to be specified.", trap->GetErrorText().Str());
    trap->SetCommunity(" spaced ");
    EXPECT_TRUE(trap->Validate());
    // The spaces around the text survive, since trimming serves the check only.
    EXPECT_EQ(" spaced ", trap->GetCommunity().Str());
    // 256 is one character above the longest community allowed.
    trap->SetCommunity(CString(std::string(256, 'c').c_str()));
    EXPECT_FALSE(trap->Validate());
    EXPECT_EQ("The community can not exceed 255 characters in length.", trap->GetErrorText().Str());

    auto* group = static_cast<CFWCfgLogReceiver*>(Hosts(*doc)->CreateItem());
    group->SetName("g");
    group->SetType(CFGLOG_GROUP);
    // The group has a name and a type but no members, which is a fault of its own.
    EXPECT_FALSE(group->Validate());
    EXPECT_EQ("No valid host is specified for this receiver entry.", group->GetErrorText().Str());
    // With a member present the previous fault is gone, and the next check finds that the member
    // is itself a group.
    group->AddMember(Hosts(*doc)->FindAllGroup());
    EXPECT_FALSE(group->Validate());
    EXPECT_EQ("A log/alarm receiver group cannot hold another log/alarm receiver group", group->GetErrorText().Str());
    // A rename refuses these names (CFWCfgItem::RefuseName); an entry's first name is not checked.
    auto groupNamed = [&](const char* name) {
        // These groups also hold another group, a fault already seen above. That the name messages
        // appear instead shows that names are checked before members.
        auto* named = static_cast<CFWCfgLogReceiver*>(Hosts(*doc)->CreateItem());
        named->SetName(name);
        named->SetType(CFGLOG_GROUP);
        named->AddMember(Hosts(*doc)->FindAllGroup());
        return named;
    };
    // "s1" is the name of the syslog receiver loaded at the top.
    CFWCfgLogReceiver* clash = groupNamed("s1");
    EXPECT_FALSE(clash->Validate());
    EXPECT_EQ("The name specified is already in use by another host.", clash->GetErrorText().Str());
    CFWCfgLogReceiver* digit = groupNamed("1g");
    EXPECT_FALSE(digit->Validate());
    EXPECT_EQ("The name \"1g\" has to begin with a letter.", digit->GetErrorText().Str());
}

// The count 3000000000 fits an unsigned 32-bit field but is above 2147483647, the largest signed
// 32-bit value. The model and the 8.x text keep it in full; only the XML lowers it.
TEST(LogReceivers, ARepeatCountAboveTheSchemasIntegersIsWrittenAsItsMaximum)
{
    auto doc = LoadLogText(LogHostsText("NAME t1 SNMP2C 10.0.0.3 { COMMUNITY \"c\" REPEAT 3000000000 }\r\n"));
    CFWCfgLogReceiver* trap = Receiver(*doc, "t1");
    ASSERT_NE(nullptr, trap);
    EXPECT_EQ(3000000000u, trap->GetRepeatCount());
    EXPECT_NE(-1, trap->GetCfgText().Find("REPEAT 3000000000 "));
    EXPECT_NE(-1, GetCfgItemXml(trap, kXml).Find("RepeatCount=\"2147483647\""));
    // The message comes from writing the element, so it can be looked for only after the
    // GetCfgItemXml call above.
    EXPECT_NE(std::string::npos, Messages().find("t1: RepeatCount 3000000000 is above the 9.x maximum; written as 2147483647."));
}

// A DHCP server that logs to All must be marked modified when a receiver under All changes,
// whether that receiver is a direct member or sits in a nested group.
TEST(LogReceivers, ChangesToAMemberReachWhatLogsToTheBuiltInGroupsOfItsOwnDocument)
{
    // The DHCP row names the interface "lan", so the text has to define it.
    const char* lan = "IFACES\r\n  lan BUILTIN { DRIVER \"e100\" SLOT 1 } 10.0.0.254 255.255.255.0\r\nEND\r\n";
    auto doc = LoadLogText(std::string(lan) +
                               LogHostsText("NAME s1 SYSLOG 10.0.0.1 { FACILITY local3 }\r\n"
                                            "NAME t1 SNMP2C 10.0.0.3 { COMMUNITY \"c\" }\r\n") +
                               "DHCPSERVER\r\n  NAME d lan 10.0.0.0/24 255.255.255.0 XLOG { Dest All info } OPTIONS { LEASETIME 3600 }\r\nEND\r\n",
                           8700000);
    auto* server = dynamic_cast<CFWCfgItem*>(doc->FindSection("DHCPSERVER")->GetItem(0));
    ASSERT_NE(nullptr, server);
    EXPECT_NE(-1, server->GetCfgText().Find("Dest All"));
    // The load itself must leave the server unmodified, or the checks that follow would prove
    // nothing.
    EXPECT_FALSE(server->IsModified());
    // A syslog receiver reaches "All" through "All-Syslog".
    Receiver(*doc, "s1")->SetPort(600);
    EXPECT_TRUE(server->IsModified());
    // Clears the mark of the first change; otherwise the next check would pass without any effect
    // of "t1".
    server->SetModified(0);
    Receiver(*doc, "t1")->SetRepeatCount(9);
    EXPECT_TRUE(server->IsModified());

    // A receiver of the parent document marks nothing of the child; one of the child does.
    auto child = LoadLogText(std::string(lan) + LogHostsText("NAME s2 SYSLOG 10.0.0.7 { FACILITY local1 }\r\n"), 8700000,
                             doc.get());
    server->SetModified(0);
    // "s2" belongs to the child but joins the parent's All-Syslog group, which is in All. Its
    // change must still not mark the server, which belongs to the parent.
    Receiver(*child, "s2")->SetPort(700);
    EXPECT_FALSE(server->IsModified());
    Messages();
}

// Each place that points to a receiver has to let go of it when it is deleted: the DHCP server,
// the relay, the group "g" and the built-in syslog group. The names are read before and after, so
// the empty results come from the deletion and not from a row that failed to load.
TEST(LogReceivers, DeletingAReceiverEmptiesEveryHolderAndGroupSlot)
{
    const char* lan = "IFACES\r\n  lan BUILTIN { DRIVER \"e100\" SLOT 1 } 10.0.0.254 255.255.255.0\r\nEND\r\n";
    auto doc = LoadLogText(std::string(lan) +
                               LogHostsText("NAME s1 SYSLOG 10.0.0.1 { FACILITY local3 }\r\n"
                                            "NAME f1 FWLOG 10.0.0.2 { }\r\n"
                                            "NAME g GROUP { s1 f1 }\r\n") +
                               "DHCPSERVER\r\n  NAME d lan 10.0.0.0/24 255.255.255.0 XLOG { Dest s1 info } OPTIONS { LEASETIME 3600 }\r\nEND\r\n"
                               "DHCPRELAY\r\n  NAME r IGNORE XLOG { Dest s1 info } lan *\r\nEND\r\n",
                           8600000);
    auto* server = dynamic_cast<CFWCfgDHCPServer*>(doc->FindSection("DHCPSERVER")->GetItem(0));
    ASSERT_NE(nullptr, server);
    EXPECT_EQ("s1", server->GetLogReceiverName().Str());
    // A relay holds its receiver in a part made on first set: emptied there too.
    auto* relay = dynamic_cast<CFWCfgDHCPRelay*>(doc->FindSection("DHCPRELAY")->GetItem(0));
    ASSERT_NE(nullptr, relay);
    EXPECT_EQ("s1", relay->GetLogReceiverName().Str());
    CFWCfgLogReceiver* group = Receiver(*doc, "g");
    CFWCfgLogReceiver* syslogGroup = Hosts(*doc)->FindAllSyslogGroup();
    ASSERT_EQ(2, group->GetMemberCount());
    CFWCfgLogReceiver* receiver = Receiver(*doc, "s1");
    // The pointer is not used after this call; the checks below go through the former holders
    // only.
    receiver->DoDelete();
    EXPECT_EQ("", server->GetLogReceiverName().Str());
    EXPECT_EQ("", relay->GetLogReceiverName().Str());
    // Without a receiver the relay writes no XLOG block at all, rather than one with an empty
    // target.
    EXPECT_EQ(-1, relay->GetCfgText().Find("XLOG"));
    EXPECT_EQ(1, group->GetMemberCount());
    // The remaining member moves up to index 0, so no gap is left where "s1" was.
    EXPECT_EQ("f1", group->GetMember(0)->GetName().Str());
    EXPECT_EQ(0, syslogGroup->GetMemberCount());
    // In the XML the loss of the receiver turns logging off for the server.
    EXPECT_NE(-1, GetCfgItemXml(server, kXml).Find("LogEnabled=\"False\""));
    Messages();
}

// Covers a single receiver and a built-in group as log targets. The group is given as "all" and
// found regardless of case; from then on the model uses its own name, "All".
TEST(LogReceivers, DhcpLogTargetsRoundTrip)
{
    const std::string text = "IFACES\r\n  lan BUILTIN { DRIVER \"e100\" SLOT 1 } 10.0.0.254 255.255.255.0\r\nEND\r\n" +
                             LogHostsText("NAME s1 SYSLOG 10.0.0.1 { FACILITY local3 }\r\n") +
                             "DHCPSERVER\r\n  NAME d lan 10.0.0.0/24 255.255.255.0 XLOG { Dest s1 info } OPTIONS { LEASETIME 3600 }\r\n"
                             "  NAME e lan 10.0.1.0/24 255.255.255.0 XLOG { Dest all info } OPTIONS { LEASETIME 3600 }\r\nEND\r\n";
    auto doc = LoadLogText(text, 8600000);
    CFWCfgSect* servers = doc->FindSection("DHCPSERVER");
    ASSERT_EQ(2, servers->GetItemCount());
    EXPECT_EQ("s1", static_cast<CFWCfgDHCPServer*>(servers->GetItem(0))->GetLogReceiverName().Str());
    EXPECT_EQ("All", static_cast<CFWCfgDHCPServer*>(servers->GetItem(1))->GetLogReceiverName().Str());
    CString first, second;
    ASSERT_EQ(1, doc->Write(first, 0, 3, "2024-05-06 07:08", nullptr));
    auto again = LoadLogText(first.Str(), 8600000);
    ASSERT_EQ(1, again->Write(second, 0, 3, "2024-05-06 07:08", nullptr));
    // The first output is compared with the second and not with the source text, because the load
    // already changes the spelling: "Dest all" comes back as "Dest All".
    EXPECT_EQ(first.Str(), second.Str());
    EXPECT_NE(-1, second.Find("Dest s1 info"));
    EXPECT_NE(-1, second.Find("Dest All info"));
    Messages();
}

}  // namespace
