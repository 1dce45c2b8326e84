// SERVICES, SCHEDULES and PIPES loaded from 8.x text through the real parser: each row's
// 8.x line and 9.x element, the rows the model cannot hold whole, and the limits 9.x and
// the parser cannot carry.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/rules/CFWCfgPipe.h"
#include "cfgmodel/rules/CFWCfgSchedule.h"
#include "cfgmodel/rules/CFWCfgService.h"
#include "cfgparser/CfgParser.h"
#include "RuleFixture.h"
#include "tests/cfgmodel/RulesSectionsGolden.h"
#include "tests/support/HostileTexts.h"
#include "tests/support/TestDocument.h"
#include "tests/support/TestSupport.h"

namespace {

// Passed as the flags wherever a test wants the 9.x element. The golden test also relies on it
// being nonzero, because zero means 8.x text there.
constexpr int kXml = 0x102;

// Empties the message log before loading, so what Messages() returns afterwards comes from this
// load and the calls that follow it. The caller owns the returned document, and item pointers
// taken from it must not outlive it.
std::unique_ptr<CFWCfg> LoadText(const std::string& text, uint32_t firmware = 8700000)
{
    FlushCfgMessages();
    return fltest::LoadDocument(text, {.firmware = firmware});
}

// Reading takes the messages out of the log, so a test that searches them more than once has to
// keep the string. Some tests call it at the end just to discard what they provoked.
std::string Messages() { return FlushCfgMessages().Str(); }

// One round trip. The row has no line end, while line and xml carry their closing CRLF and the
// exact spacing, since both are compared as whole strings.
struct RowCase {
    const char* row;    // one row of the section
    const char* line;   // its 8.x line as written
    const char* xml;    // its element
};

// Loads each row into a document of its own, so item counts, names and messages of one row cannot
// affect the next. A failed ASSERT returns from this helper and skips the remaining rows; the row
// text in the failure output tells which one stopped it.
void CheckRows(const char* section, const RowCase* cases, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const RowCase& c = cases[i];
        // The row becomes the only entry of its section, and its CRLF is added here. The second
        // load below adds none before END, because GetCfgText() already ends the line.
        auto doc = LoadText(std::string(section) + "\r\n" + c.row + "\r\nEND\r\n");
        CFWCfgSect* sect = doc->FindSection(section);
        ASSERT_NE(nullptr, sect);
        ASSERT_EQ(1, sect->GetItemCount()) << c.row;
        CFWCfgItem* entry = sect->GetItem(0);
        EXPECT_EQ(c.line, entry->GetCfgText().Str()) << c.row;
        EXPECT_EQ(c.xml, GetCfgItemXml(entry, kXml).Str()) << c.row;
        // Read after both the line and the element were produced, so a complaint from either
        // writer fails the row just as one from the load does.
        EXPECT_EQ("", Messages()) << c.row;
        EXPECT_FALSE(doc->IsTextModeOnly()) << c.row;
        // The written line reads back as the same row.
        auto again = LoadText(std::string(section) + "\r\n" + entry->GetCfgText().Str() + "END\r\n");
        ASSERT_EQ(1, again->FindSection(section)->GetItemCount()) << c.row;
        // Compared with the expected line and not with the input row, because writing normalises.
        // "svc80 TCP DEST 80" gains extra spaces the first time, and the second pass must then
        // change nothing.
        EXPECT_EQ(c.line, again->FindSection(section)->GetItem(0)->GetCfgText().Str()) << c.row;
        // What the second load reported is not compared; it is dropped so that the last row leaves
        // nothing in the log.
        Messages();
    }
}

TEST(ServicesSection, EveryKindWritesItsLineAndElement)
{
    // Several rows come back in another form than they went in. Echo with codes 0-255 covers every
    // code and is written as a plain TYPE Echo; PROTO 0-255 is written as All and gives the same
    // element as ALL. SYNRELAY is absent from the 8.x line and shows up in the element as
    // SYNRelay="True".
    const RowCase cases[] = {
        {"svc80 TCP DEST 80", "svc80  TCP  DEST 80   \r\n", "<ServiceTCPUDP Type=\"TCP\" DestinationPorts=\"80\" Name=\"svc80\" />\r\n"},
        {"https TCP DEST 443", "https  TCP  DEST 443   \r\n",
         "<ServiceTCPUDP Type=\"TCP\" DestinationPorts=\"443\" Name=\"https\" />\r\n"},
        {"dns TCPUDP SRC 53,1024-65535 DEST 53", "dns  TCPUDP SRC 53,1024-65535 DEST 53   \r\n",
         "<ServiceTCPUDP Type=\"TCPUDP\" SourcePorts=\"53,1024-65535\" DestinationPorts=\"53\" Name=\"dns\" />\r\n"},
        {"ping ICMP", "ping  ICMP    \r\n", "<ServiceICMP Name=\"ping\" />\r\n"},
        {"echo ICMP TYPECODE echo 0-255", "echo  ICMP TYPE Echo     \r\n",
         "<ServiceICMP MessageTypes=\"Specific\" EchoRequest=\"True\" Name=\"echo\" />\r\n"},
        {"unreach ICMP TYPECODE dest_unreach 0-3 TYPE echo_reply", "unreach  ICMP TYPECODE DestUnreach 0-3 TYPE EchoReply     \r\n",
         "<ServiceICMP MessageTypes=\"Specific\" DestinationUnreachable=\"True\" DestinationUnreachableCodes=\"0-3\" "
         "EchoReply=\"True\" Name=\"unreach\" />\r\n"},
        {"every ALL", "every  All    \r\n", "<ServiceIPProto IPProto=\"0-255\" Name=\"every\" />\r\n"},
        {"everyproto IPPROTO PROTO 0-255", "everyproto  All    \r\n", "<ServiceIPProto IPProto=\"0-255\" Name=\"everyproto\" />\r\n"},
        {"three IPPROTO PROTO 1,6,17", "three  IPProto PROTO 1, 6, 17   \r\n",
         "<ServiceIPProto IPProto=\"1, 6, 17\" Name=\"three\" />\r\n"},
        {"relay UDP DEST 500 SYNRELAY {}", "relay  UDP  DEST 500   \r\n",
         "<ServiceTCPUDP Type=\"UDP\" DestinationPorts=\"500\" Name=\"relay\" SYNRelay=\"True\" />\r\n"},
        {"slow TIMEOUT { INITIAL 30 CLOSING 5 } TCP DEST 22 ICMPRET {}",
         "slow TIMEOUT { INITIAL 30 CLOSING 5  } TCP  DEST 22  ICMPRet {} \r\n",
         "<ServiceTCPUDP Type=\"TCP\" DestinationPorts=\"22\" Name=\"slow\" PassICMPReturn=\"True\" UseCustomTimeouts=\"True\" "
         "InitialTimeout=\"30\" ClosingTimeout=\"5\" />\r\n"},
    };
    CheckRows("SERVICES", cases, std::size(cases));
}

TEST(ServicesSection, TwoHundredDestinationRangesAreAllKept)
{
    std::string list;
    // Yields 1000, 1002 and so on up to 1398. The step of 2 keeps neighbours apart, so no two
    // ports could be joined into one range and the count must stay 200.
    for (int i = 0; i < 200; ++i)
        list += (i ? "," : "") + std::to_string(1000 + 2 * i);
    auto doc = LoadText("SERVICES\r\nmany TCP DEST " + list + "\r\nEND\r\n");
    // The row says "many" and the lookup "MANY": names are found whatever their case.
    auto* service = dynamic_cast<CFWCfgService*>(doc->FindService("MANY", false));
    ASSERT_NE(nullptr, service);
    EXPECT_EQ(200u, service->GetDestPorts().size());
    // The searched text includes both quotes, so a list that is cut short or has something added
    // to it does not match.
    EXPECT_NE(std::string::npos, GetCfgItemXml(service, kXml).Str().find("DestinationPorts=\"" + list + "\""));
}

TEST(ServicesSection, GroupsKeepEachMemberOnceAndNameWhatTheyDrop)
{
    auto doc = LoadText("SERVICES\r\n"
                        "a TCP DEST 1\r\n"
                        "b UDP DEST 2\r\n"
                        "g GROUP SERVICES { a b a }\r\n"
                        "END\r\n");
    auto* group = dynamic_cast<CFWCfgService*>(doc->FindService("g", false));
    ASSERT_NE(nullptr, group);
    EXPECT_TRUE(group->IsGroup());
    EXPECT_EQ(2, group->GetMembers().GetCount());
    // The second "a" of { a b a } is gone from the line as well as from the member list, and the
    // first occurrences keep their order.
    EXPECT_EQ("g  Group SERVICES { a b  }   \r\n", group->GetCfgText().Str());
    EXPECT_EQ("<ServiceGroup Members=\"a,b\" Name=\"g\" />\r\n", GetCfgItemXml(group, kXml).Str());
    // Itself and a name of no service are left out, and the unknown one is named.
    EXPECT_EQ(1, group->SetMembersFromText(" g a nothere g ", nullptr));
    // The count falls from 2 to 1, so SetMembersFromText replaces the list instead of adding to
    // it. Its result equals the number of members kept.
    EXPECT_EQ(1, group->GetMembers().GetCount());
    EXPECT_EQ("", Messages());
}

// A group's members and a service's ALG are held in a part made on first set: a target that
// goes must still be let go of there, and a service that goes must unregister from them.
TEST(ServicesSection, MembersAndAlgsThatGoAreLetGoOf)
{
    // The links are kept apart so each can be broken alone: g loses its members one by one, h is
    // deleted while its member c lives on, and ftp loses its ALG.
    auto doc = LoadText("ALG\r\nname ftpalg\r\ntype FTP\r\nEND\r\n"
                        "SERVICES\r\n"
                        "a TCP DEST 1\r\n"
                        "b UDP DEST 2\r\n"
                        "c UDP DEST 3\r\n"
                        "g GROUP SERVICES { a b }\r\n"
                        "h GROUP SERVICES { c }\r\n"
                        "ftp TCP DEST 21 ALG { ftpalg }\r\n"
                        "END\r\n");
    auto* group = dynamic_cast<CFWCfgService*>(doc->FindService("g", false));
    auto* ftp = dynamic_cast<CFWCfgService*>(doc->FindService("ftp", false));
    CFWCfgItem* c = doc->FindService("c", false);
    // These three are fetched before anything is deleted and used through the rest of the test, so
    // a lookup that failed must stop it here.
    ASSERT_TRUE(group && ftp && c);
    EXPECT_EQ(1, doc->FindService("a", false)->DoDelete());
    EXPECT_EQ(1, group->GetMembers().GetCount());
    EXPECT_EQ("g  Group SERVICES { b  }   \r\n", group->GetCfgText().Str());
    EXPECT_EQ(1, doc->FindService("b", false)->DoDelete());
    // Once its last member is gone the group writes no line at all, not one with an empty member
    // list. HasLostParts() is what then tells that the entry is incomplete.
    EXPECT_EQ("", group->GetCfgText().Str());
    EXPECT_TRUE(group->HasLostParts());

    // Now the other direction. h is the one referrer of c, and deleting h must bring the count to
    // 0; otherwise c would keep a link to a group that no longer exists when it is deleted itself.
    EXPECT_EQ(1, c->GetReferrerCount());
    EXPECT_EQ(1, doc->FindService("h", false)->DoDelete());
    EXPECT_EQ(0, c->GetReferrerCount());
    EXPECT_EQ(1, c->DoDelete());

    ASSERT_NE(nullptr, ftp->GetAlg());
    // Deleting the ALG must clear the service's pointer and take the clause out of its line, while
    // the service itself stays with its ports.
    EXPECT_EQ(1, ftp->GetAlg()->DoDelete());
    EXPECT_EQ(nullptr, ftp->GetAlg());
    EXPECT_EQ("ftp  TCP  DEST 21   \r\n", ftp->GetCfgText().Str());
    Messages();
}

TEST(ServicesSection, ServicesTheParentDefinesAlikeAreDroppedAndDifferentOnesKeepTheirClash)
{
    auto global = LoadText("SERVICES\r\nweb TCP DEST 80\r\nmail TCP DEST 25\r\nEND\r\n");
    // The gateway document is given a raw pointer to its parent. Since global is declared first it
    // is destroyed last, and that order must be kept.
    auto gw = fltest::NewDocument({.parent = global.get()});
    // WEB matches the parent's web in all but case and is dropped. mail differs in its port, 587
    // against 25, so it stays with a pending error. own exists only here and stays without one,
    // which leaves two items.
    ASSERT_EQ(1, gw->Load("SERVICES\r\nWEB TCP DEST 80\r\nmail TCP DEST 587\r\nown UDP DEST 9\r\nEND\r\n"));
    CFWCfgSect* services = gw->FindSection("SERVICES");
    ASSERT_EQ(2, services->GetItemCount());
    EXPECT_EQ("mail", services->GetItem(0)->GetName().Str());
    EXPECT_TRUE(services->GetItem(0)->HasPendingError());
    EXPECT_FALSE(services->GetItem(1)->HasPendingError());
    // With true the search goes on into the parent and returns the parent's own object; spaces
    // around the name and its case do not matter. With false just this document is searched, and
    // there web was dropped.
    EXPECT_EQ(global->FindService("web", false), gw->FindService(" Web ", true));
    EXPECT_EQ(nullptr, gw->FindService("web", false));
    Messages();
}

TEST(ServicesSection, TheAlgClauseFollowsTheFirmwareVersion)
{
    const char* text = "ALG\r\nname ftpalg\r\ntype FTP\r\nEND\r\n"
                       "SERVICES\r\nftp TCP DEST 21 ALG { ftpalg MAXSESSIONS 50 }\r\nEND\r\n";
    // The same text is loaded for two firmware versions. For 8680000 the service loads but its
    // line has no ALG clause; for 8700000 the clause is written in full.
    auto old = LoadText(text, 8680000);
    ASSERT_NE(nullptr, old->FindService("ftp", false));
    EXPECT_EQ("ftp  TCP  DEST 21   \r\n", old->FindService("ftp", false)->GetCfgText().Str());
    auto now = LoadText(text, 8700000);
    CFWCfgItem* ftp = now->FindService("ftp", false);
    ASSERT_NE(nullptr, ftp);
    // The definition is in the model: the clause round-trips and the element names it.
    EXPECT_EQ("ftp  TCP  DEST 21 ALG { ftpalg MAXSESSIONS 50 }  \r\n", ftp->GetCfgText().Str());
    EXPECT_EQ("<ServiceTCPUDP Type=\"TCP\" DestinationPorts=\"21\" Name=\"ftp\" ALG=\"ftpalg\" MaxSessions=\"50\" />\r\n",
              GetCfgItemXml(ftp, kXml).Str());
    EXPECT_FALSE(now->IsTextModeOnly());
    EXPECT_EQ("", Messages());
    // The ALG section has to be loaded along with the written line, because the clause refers to
    // ftpalg by name.
    auto again = LoadText("ALG\r\nname ftpalg\r\ntype FTP\r\nEND\r\nSERVICES\r\n" + ftp->GetCfgText().Str() + "END\r\n");
    ASSERT_NE(nullptr, again->FindService("ftp", false));
    EXPECT_EQ(ftp->GetCfgText().Str(), again->FindService("ftp", false)->GetCfgText().Str());
}

TEST(ServicesSection, AnAlgTheGatewayCannotHoldIsLeftOutOfTheElementOnly)
{
    // The document has no SMTPALG capability: the definition writes no element (its own
    // ERROR), so the service must not name it; the 8.x text keeps the clause.
    auto doc = LoadText("ALG\r\nname mail\r\ntype SMTP\r\nEND\r\n"
                        "SERVICES\r\nsmtp TCP DEST 25 ALG { mail MAXSESSIONS 10 }\r\nEND\r\n");
    CFWCfgItem* smtp = doc->FindService("smtp", false);
    ASSERT_NE(nullptr, smtp);
    EXPECT_EQ("smtp  TCP  DEST 25 ALG { mail MAXSESSIONS 10 }  \r\n", smtp->GetCfgText().Str());
    // MaxSessions goes together with the ALG name, so the element looks like that of a service
    // that never had the clause.
    EXPECT_EQ("<ServiceTCPUDP Type=\"TCP\" DestinationPorts=\"25\" Name=\"smtp\" />\r\n", GetCfgItemXml(smtp, kXml).Str());
    // The message comes from writing the element, so it is read after GetCfgItemXml(). Searching
    // for it instead of comparing the whole log leaves room for other messages.
    EXPECT_NE(std::string::npos, Messages().find("smtp: ALG mail has no 9.x element; the service is written without it."));
}

TEST(SchedulesSection, TimeSpecificationsWriteTheirDaysAndDates)
{
    // Times are written in their shortest form: 08:00-12:00 becomes 08-12, and 13:00-17:30 becomes
    // 13-17:30. The 8.x line shortens T12:00 to T12, while the element gives dates in full, as in
    // 2003-01-01 12:00:00. A START without a STOP writes no EndDate.
    const RowCase cases[] = {
        {"office TIMESPEC { MON 08-17 }", "office TIMESPEC { MON 08-17  } \r\n",
         "<ScheduleProfile Name=\"office\" Mon=\"08-17\" />\r\n"},
        {"split TIMESPEC { TUE 08:00-12:00, 13:00-17:30 }", "split TIMESPEC { TUE 08-12, 13-17:30  } \r\n",
         "<ScheduleProfile Name=\"split\" Tue=\"08-12, 13-17:30\" />\r\n"},
        {"from TIMESPEC { SUN 00-24 START 2004-09-05 }", "from TIMESPEC { SUN 00-24 START 2004-09-05  } \r\n",
         "<ScheduleProfile Name=\"from\" Sun=\"00-24\" StartDate=\"2004-09-05 00:00:00\" />\r\n"},
        {"noon TIMESPEC { WED 10-11 START 2003-01-01T12:00 STOP 2003-02-01T10:30:15 }",
         "noon TIMESPEC { WED 10-11 START 2003-01-01T12 STOP 2003-02-01T10:30:15  } \r\n",
         "<ScheduleProfile Name=\"noon\" Wed=\"10-11\" StartDate=\"2003-01-01 12:00:00\" EndDate=\"2003-02-01 10:30:15\" />\r\n"},
    };
    CheckRows("SCHEDULES", cases, std::size(cases));
}

TEST(SchedulesSection, EmptySchedulesFailValidationAndUnsetNeedsNoDates)
{
    CFWCfgTimeSpec spec;
    // A newly built spec does not count as unset. It does after each of the seven days has been
    // given an empty record and no date is set.
    EXPECT_FALSE(spec.IsUnset());
    CFWCfgDayRecord none;
    for (int d = 0; d < 7; ++d)
        spec.SetDay(&none, d, nullptr);
    EXPECT_TRUE(spec.IsEmpty());
    EXPECT_TRUE(spec.IsUnset());
    CFWCfgDateTime start;
    start.year = 2004;
    start.month = 9;
    start.day = 5;
    // Starts at 0 so that the 1 checked below can only come from SetStart().
    int changed = 0;
    spec.SetStart(&start, &changed);
    EXPECT_EQ(1, changed);
    EXPECT_FALSE(spec.IsUnset());
    // A start date ends the unset state but not the empty one: IsEmpty() stays true as long as no
    // day has any hours.
    EXPECT_TRUE(spec.IsEmpty());

    // The parser accepts a schedule that has a date and no day, so both rows load, and it is
    // Validate() that rejects the first.
    auto doc = LoadText("SCHEDULES\r\nnever TIMESPEC { START 2004-09-05 }\r\nok TIMESPEC { MON 08-17 }\r\nEND\r\n");
    CFWCfgSect* schedules = doc->FindSection("SCHEDULES");
    ASSERT_EQ(2, schedules->GetItemCount());
    EXPECT_FALSE(schedules->GetItem(0)->Validate());
    EXPECT_EQ("Schedule is empty. Policies controlled by this schedule will never trigger.",
              schedules->GetItem(0)->GetErrorText().Str());
    EXPECT_TRUE(schedules->GetItem(1)->Validate());
}

TEST(PipesSection, LimitsGroupingsAndPrecedencesWriteTheirLineAndElement)
{
    // A row without PREC is written with min 0, def 0 and max 7. DYNAMIC survives beside a
    // grouping (n) but is left out where there is none (d). For "per srcip" the line says netsize
    // 0, while the element has no GroupingNetworkSize.
    const RowCase cases[] = {
        {"NAME p LIMITS { total kbps 1000 }", "NAME p Limits { total kbps 1000 }  PREC { min 0 def 0 max 7 }\r\n",
         "<Pipe Name=\"p\" PrecedenceMin=\"0\" PrecedenceDefault=\"0\" PrecedenceMax=\"7\" Grouping=\"None\" "
         "LimitKbpsTotal=\"1000\" />\r\n"},
        {"NAME q LIMITS { prec 3 kbps 200 pps 50 } PREC { min 1 def 3 max 5 }",
         "NAME q Limits { prec 3 kbps 200 pps 50 }  PREC { min 1 def 3 max 5 }\r\n",
         "<Pipe Name=\"q\" PrecedenceMin=\"1\" PrecedenceDefault=\"3\" PrecedenceMax=\"5\" Grouping=\"None\" "
         "LimitKbps3=\"200\" LimitPPS3=\"50\" />\r\n"},
        {"NAME u USERLIMITS { total kbps 64 } GROUPING { per srcip }",
         "NAME u UserLimits { total kbps 64 }  GROUPING { Per SrcIP netsize 0 }  PREC { min 0 def 0 max 7 }\r\n",
         "<Pipe Name=\"u\" PrecedenceMin=\"0\" PrecedenceDefault=\"0\" PrecedenceMax=\"7\" Grouping=\"SourceIP\" "
         "UserLimitKbpsTotal=\"64\" />\r\n"},
        {"NAME n USERLIMITS { total pps 10 } GROUPING { per destnet netsize 24 } DYNAMIC {}",
         "NAME n UserLimits { total pps 10 }  GROUPING { Per DestNet netsize 24 }  DYNAMIC {} PREC { min 0 def 0 max 7 }\r\n",
         "<Pipe Name=\"n\" PrecedenceMin=\"0\" PrecedenceDefault=\"0\" PrecedenceMax=\"7\" Dynamic=\"True\" "
         "Grouping=\"DestinationNetwork\" GroupingNetworkSize=\"24\" UserLimitPPSTotal=\"10\" />\r\n"},
        {"NAME d LIMITS { total kbps 5 } DYNAMIC {}", "NAME d Limits { total kbps 5 }  PREC { min 0 def 0 max 7 }\r\n",
         "<Pipe Name=\"d\" PrecedenceMin=\"0\" PrecedenceDefault=\"0\" PrecedenceMax=\"7\" Grouping=\"None\" "
         "LimitKbpsTotal=\"5\" />\r\n"},
        {"NAME big LIMITS { total kbps 32212254 }", "NAME big Limits { total kbps 32212254 }  PREC { min 0 def 0 max 7 }\r\n",
         "<Pipe Name=\"big\" PrecedenceMin=\"0\" PrecedenceDefault=\"0\" PrecedenceMax=\"7\" Grouping=\"None\" "
         "LimitKbpsTotal=\"32212254\" />\r\n"},
    };
    CheckRows("PIPES", cases, std::size(cases));
}

// Before: the interface groupings wrote "none" without a word, and the limits the parser
// had saturated arrived as "no limit", so the pipe became unlimited.
TEST(PipesSection, WhatNeitherTheParserNorNineCanHoldIsNamed)
{
    auto doc = LoadText("PIPES\r\n"
                        "NAME iface USERLIMITS { total kbps 64 } GROUPING { per srciface }\r\n"
                        "NAME huge LIMITS { total kbps 3000000000 prec 2 pps 4294967295 }\r\n"
                        "END\r\n");
    CFWCfgSect* pipes = doc->FindSection("PIPES");
    ASSERT_EQ(2, pipes->GetItemCount());
    CFWCfgItem* iface = pipes->GetItem(0);
    EXPECT_EQ("NAME iface UserLimits { total kbps 64 }  GROUPING { Per SrcIface netsize 0 }  PREC { min 0 def 0 max 7 }\r\n",
              iface->GetCfgText().Str());
    EXPECT_NE(std::string::npos, GetCfgItemXml(iface, kXml).Str().find("Grouping=\"None\""));
    // Comparing the whole log also shows that loading huge reported nothing yet; its range message
    // appears after that pipe itself has been written.
    EXPECT_EQ("<!-- WARNING: iface: grouping \"Per SrcIface\" does not exist in 9.x; written as None, so its user limits "
              "apply to the whole pipe. -->\r\n",
              Messages());
    auto* huge = dynamic_cast<CFWCfgPipe*>(pipes->GetItem(1));
    // One LIMITS clause with two scopes becomes two limits. They are written as separate clauses
    // with prec 2 ahead of the total, although the row names the total first.
    ASSERT_EQ(2u, huge->GetLimits().size());
    EXPECT_EQ("NAME huge Limits { prec 2 pps 4026531839 }  Limits { total kbps 34359738 }  PREC { min 0 def 0 max 7 }\r\n",
              huge->GetCfgText().Str());
    std::string xml = GetCfgItemXml(huge, kXml).Str();
    // The pps value is reduced twice: 4294967295 is taken as 4026531839 on reading, and the
    // element then writes 2147483647, the largest signed 32-bit number. The 8.x line above keeps
    // the middle value.
    EXPECT_NE(std::string::npos, xml.find("LimitPPS2=\"2147483647\" LimitKbpsTotal=\"34359738\""));
    std::string messages = Messages();
    EXPECT_NE(std::string::npos, messages.find("huge: LIMITS prec 2 pps is beyond the 8.x parser's range and taken as 4026531839; LIMITS total kbps "
                                                 "is beyond the 8.x parser's range and taken as 34359738."))
        << messages;
    EXPECT_NE(std::string::npos, messages.find("huge: LimitPPS2 4026531839 is above the 9.x maximum; written as 2147483647."))
        << messages;
}

TEST(PipesSection, ValidationChecksNamesAndPrecedences)
{
    // The parser refuses two pipes of one name in any case; a rename makes them.
    auto doc = LoadText("PIPES\r\n"
                        "NAME first PREC { min 5 def 3 max 7 }\r\n"
                        "NAME second PREC { min 0 def 0 max 7 }\r\n"
                        "NAME ok PREC { min 1 def 2 max 3 }\r\n"
                        "END\r\n");
    CFWCfgSect* pipes = doc->FindSection("PIPES");
    ASSERT_EQ(3, pipes->GetItemCount());
    // Loading does not compare the precedences, so min 5 with def 3 gets into the model and is
    // caught here.
    EXPECT_FALSE(pipes->GetItem(0)->Validate());
    EXPECT_EQ("The minimum precedence can not exceed the default precedence.", pipes->GetItem(0)->GetErrorText().Str());
    // The two new names differ in case alone and still clash, for both pipes. The first still has
    // min 5 above def 3 but reports the name, so the name is checked before the precedences.
    pipes->GetItem(0)->SetName("Slow");
    pipes->GetItem(1)->SetName("sLOW");
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(pipes->GetItem(i)->Validate());
        EXPECT_EQ("The name specified is already in use by another pipe.", pipes->GetItem(i)->GetErrorText().Str());
    }
    auto* ok = dynamic_cast<CFWCfgPipe*>(pipes->GetItem(2));
    EXPECT_TRUE(ok->Validate());
    // The default is 2, so a minimum of 5 exceeds it. The minimum is then put back to 0, as
    // otherwise that error would be reported again in place of the one about the maximum.
    ok->SetPrecedenceMin(5);
    EXPECT_FALSE(ok->Validate());
    EXPECT_EQ("The minimum precedence can not exceed the default precedence.", ok->GetErrorText().Str());
    ok->SetPrecedenceMin(0);
    ok->SetPrecedenceMax(8);
    EXPECT_FALSE(ok->Validate());
    EXPECT_EQ("The maximum precedence can not exceed 7.", ok->GetErrorText().Str());
    EXPECT_EQ(ok, doc->FindPipe("OK"));
    // 8 is one past the highest precedence, 7, and SetLimit() answers 0 for it.
    EXPECT_EQ(0, ok->SetLimit(8, 1, 1));
}

}  // namespace

namespace {

// The goldens the fake's rows give (RulesRecords.SectionGoldens) come from the real parser too.
TEST(RulesSectionsGoldens, TheParserGivesTheSameGoldens)
{
    auto doc = LoadText(rulesgolden::kText);
    // One loaded document is written twice, so producing the 8.x text must not alter what the XML
    // is made from. EXPECT is used so that a difference in the first golden does not keep the
    // second from being compared.
    for (int flags : {0, kXml}) {
        const char* name = flags ? "services-schedules-pipes.xml" : "services-schedules-pipes.cfg";
        const std::string written = rulesgolden::Write(*doc, flags);
        EXPECT_TRUE(fltest::Golden(std::string("tests/cfgmodel/golden/") + name, written));
    }
    EXPECT_EQ("", Messages());
}

}  // namespace

namespace {

// The rule bases' 8.x pieces, put together as a pipe rule by the tests' own rule set, read back
// by the parser as the same rule: every inline service kind, named and own schedules, chains
// and precedences. Nothing is marked unconverted and every rule passes its check.
TEST(RuleBasesThroughTheParser, EveryPieceReadsBackAsTheSameRule)
{
    // The service part is matched up to the end of the line, so its trailing space counts: "TCP 80
    // 80 " ends with one, "ICMP All" does not.
    const struct {
        const char* row;
        const char* service;  // the service part written
    } cases[] = {
        {"NAME web PIPE { fwdchain { a b } } any 10.0.0.0/24 any 0.0.0.0/0 TCP 80 80", "TCP 80 80 "},
        {"NAME dns PIPE { retchain { b } prec { fixed 5 } } any 10.0.0.0/24 any 0.0.0.0/0 UDP 1000 2000 53 53",
         "UDP 1000 2000 53 53 "},
        {"NAME ping PIPE { fwdchain { a } prec { mapdscp } } any 10.0.0.0/24 any 0.0.0.0/0 ICMP ALL", "ICMP All"},
        {"NAME echo PIPE { fwdchain { a } } SCHEDULE { NAME office } any 10.0.0.0/24 any 0.0.0.0/0 ICMP Echo TimeExceed",
         "ICMP Echo TimeExceed "},
        {"NAME gre PIPE { fwdchain { a } } SCHEDULE { TIMESPEC { MON 8-17 START 2024-01-01 } } any 10.0.0.0/24 any "
         "0.0.0.0/0 IPPROTO 47",
         "IPProto 47"},
        {"NAME other PIPE { fwdchain { a } } any 10.0.0.0/24 any 0.0.0.0/0 NonStd", "NonStd"},
        {"NAME vpn PIPE { fwdchain { a } } any 10.0.0.0/24 any 0.0.0.0/0 IPsec", "IPsec"},
        {"NAME every PIPE { fwdchain { a } } any 10.0.0.0/24 any 0.0.0.0/0 ALL", "All"},
        {"NAME std PIPE { fwdchain { a } } any 10.0.0.0/24 any 0.0.0.0/0 Standard", "Standard"},
        {"NAME both PIPE { fwdchain { a } } any 10.0.0.0/24 any 0.0.0.0/0 Ports 80 90", "Ports 80 90 "},
        {"NAME named PIPE { fwdchain { a } } any 10.0.0.0/24 any 0.0.0.0/0 http", "http"},
    };
    // Defines what the rows refer to by name: the service http, the schedule office and the pipes
    // a and b. These sections stand ahead of the rules that use them.
    const std::string head = "SERVICES\r\nhttp tcp dest 80\r\nEND\r\nSCHEDULES\r\noffice TIMESPEC { MON 8-17 }\r\nEND\r\n"
                             "PIPES\r\nNAME a LIMITS { totals kbps 1000 }\r\nNAME b LIMITS { totals kbps 2000 }\r\nEND\r\n"
                             "PIPERULES\r\n";
    // The line is handed back through a reference because ASSERT needs a function that returns
    // void. A fatal failure leaves this lambda only, with the line still empty.
    auto load = [&](const std::string& row, std::string& line) {
        FlushCfgMessages();
        auto doc = fltest::NewDocument();
        // The rule set must be in the document before Load(), since that is where the parsed
        // PIPERULES row has to arrive. The cast of its item to TestRule below relies on this
        // section type.
        auto* rules = new ruletest::TestRulesSect(doc.get());
        doc->AddSection(rules);
        ASSERT_EQ(1, doc->Load((head + row + "\r\nEND\r\n").c_str())) << doc->GetParserOutput().Str();
        ASSERT_EQ(1, rules->GetItemCount());
        auto* rule = static_cast<ruletest::TestRule*>(rules->GetItem(0));
        EXPECT_TRUE(rule->Validate()) << rule->GetErrorText().Str();
        EXPECT_FALSE(doc->IsTextModeOnly());
        line = rule->GetCfgText().Str();
        // The rule's own service text must be the very end of the written line, right before the
        // CRLF.
        EXPECT_NE(std::string::npos, line.find(" " + std::string(rule->GetServiceText().Str()) + "\r\n")) << line;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        std::string first, second;
        load(c.row, first);
        // rfind with position 0 tests for a prefix. Two rows get a closer look: dns has its whole
        // line compared for the return chain and the fixed precedence, and gre shows that an
        // inline schedule of 8-17 comes back as 08-17.
        if (std::string(c.row).rfind("NAME dns", 0) == 0) {
            EXPECT_EQ("NAME dns  PIPE { RETCHAIN { b }  PREC { FIXED 5 } }   any 10.0.0.0/24 any 0.0.0.0/0 UDP 1000 2000 53 53 \r\n",
                      first);
        } else if (std::string(c.row).rfind("NAME gre", 0) == 0) {
            EXPECT_NE(std::string::npos, first.find(" SCHEDULE { TIMESPEC { MON 08-17 START 2024-01-01  }  } any ")) << first;
        }
        EXPECT_NE(std::string::npos, first.find(std::string(" ") + c.service + "\r\n")) << first;
        // Cuts the closing CRLF off the written line, because load() appends its own after the
        // row.
        load(first.substr(0, first.size() - 2), second);
        // The first line is already in normal form, so reading and writing it again must give
        // exactly the same text, not merely an equivalent rule.
        EXPECT_EQ(first, second);
    }
    EXPECT_EQ("", Messages());
}

}  // namespace
