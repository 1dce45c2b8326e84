// The rule bases through a rule set of the test's own, loaded from the parser's rule records:
// the inline service and own schedule in both writers and as auto-created objects, the pipe
// chains, the checks, names looked up by holders, and generated names that never repeat.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "IfaceFixture.h"
#include "RuleFixture.h"
#include "cfgmodel/core/CfgAutoObjects.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/rules/CFWCfgPipe.h"
#include "cfgmodel/rules/CFWCfgRuleBase.h"
#include "cfgmodel/rules/CFWCfgSchedule.h"
#include "cfgmodel/rules/CFWCfgService.h"

namespace {

using namespace ifacetest;
using namespace ruletest;

// Feeds rule records through a fake parser into a real document, then compares what the loaded
// rules write, validate and resolve with expected strings. MakeWithRules must come first, since it
// builds the document and the sections that the member pointers refer to. LoadRules then queues
// the records as parser rows and loads a matching text, after which At, Error and Marked inspect
// the result. Record i sits at line i + 2, which ties the case tables to the document's error
// lines. Generated names depend on a shared counter, so tests reset it before expecting a number.
class RuleBase : public SectionsFixture {
protected:
    // Builds the document with what the records refer to: interfaces lan and wan, service http,
    // schedule office and pipes a and b. Tests rely on these exact lower-case spellings when they
    // look names up in another letter case.
    void MakeWithRules()
    {
        Make();
        m_doc->AddSection(m_services = new CFWCfgServicesSect(m_doc.get(), nullptr));
        m_doc->AddSection(m_schedules = new CFWCfgSchedulesSect(m_doc.get(), nullptr));
        m_doc->AddSection(m_pipes = new CFWCfgPipesSect(m_doc.get()));
        m_doc->AddSection(m_rules = new TestRulesSect(m_doc.get()));
        // The auto-created objects are written last.
        CFWCfgSect* autos = m_doc->FindSection("AUTOCREATED_XMLOBJECTS");
        // Detaching and adding again moves the section behind TESTRULES. A rule creates its inline
        // objects only while its own XML is written, so a section written earlier would miss them.
        m_doc->DetachSection(autos);
        m_doc->AddSection(autos);
        NewEth("lan", "10.0.0.1", "10.0.0.255");
        NewEth("wan", "192.0.2.1", "192.0.2.255");
        m_services->CreateItem()->SetName("http");
        auto* office = static_cast<CFWCfgSchedule*>(m_schedules->CreateItem());
        office->SetName("office");
        for (const char* pipe : {"a", "b"})
            m_pipes->CreateItem()->SetName(pipe);
    }
    // A rule from lan 10.0.0.0/24 to wan anywhere, named and with the service word given.
    static CfgRuleRec Rule(const char* name, const char* service) { return LanToWanRule(name, "Pipe", service); }
    // Loads the records, one a line from line 2 on.
    void LoadRules(const std::vector<CfgRuleRec>& records)
    {
        std::string text = "PIPERULES\r\n";
        int32_t line = 2;
        for (const CfgRuleRec& r : records) {
            // The rule's data comes from this queued row. The "x" line below only takes up the
            // line number that the row's origin names.
            cfgfake::Next().pipeRules.push_back({CfgOrigin{0, line++}, r});
            text += "x\r\n";
        }
        // A failed ASSERT leaves only this helper, not the calling test, which would then go on
        // with whatever rules are there.
        ASSERT_TRUE(Load(text + "END\r\n"));
    }
    // The cast is unchecked. It holds because TestRulesSect creates nothing but TestRule, and the
    // index must be within the loaded records.
    TestRule* At(int i) { return static_cast<TestRule*>(m_rules->GetItem(i)); }
    std::string Error(TestRule* rule)
    {
        // Validate runs anew on each call, so the text reflects the rule as it is now, including
        // changes made after the load.
        rule->Validate();
        return rule->GetErrorText().Str();
    }
    // Tells whether the document lists this line as an error line. That is separate from
    // Validate's message: an unknown schedule name marks the line with no message, while illegal
    // port numbers give a message and no mark.
    bool Marked(uint32_t line)
    {
        const auto& lines = m_doc->GetErrorLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    CFWCfgServicesSect* m_services = nullptr;
    CFWCfgSchedulesSect* m_schedules = nullptr;
    CFWCfgPipesSect* m_pipes = nullptr;
    TestRulesSect* m_rules = nullptr;
};

CfgDateTime Date(uint16_t year, uint8_t month, uint8_t day)
{
    // Zeroing the whole value leaves the time of day at midnight, which the schedule profile shows
    // as "2024-01-01 00:00:00".
    CfgDateTime d{};
    d.year = year;
    d.month = month;
    d.day = day;
    return d;
}

// Loads one rule per table row and checks its text, its validation and the object it would create.
// The row's index is part of the expected text, as "rule pos: 3" and "r3", so a row inserted in
// the middle shifts the numbers of those after it.
TEST_F(RuleBase, InlineServicesWriteTheirTextTheirObjectAndTheirCheck)
{
    struct Case {
        const char* word;
        std::function<void(CfgRuleRec&)> fill;
        const char* text;     // 8.x service text
        const char* element;  // auto-created object (empty: none)
        const char* named;    // what the rule's element names
        const char* error;    // Validate's message (empty: passes)
        bool marked;
    };
    const Case cases[] = {
        {"TCP", [](CfgRuleRec& r) { r.dstPortLow = r.dstPortHigh = 80; }, "TCP 80 80 ",
         "<ServiceTCPUDP Type=\"TCP\" SourcePorts=\"0-65535\" DestinationPorts=\"80\" Name=\"AutoRuleService_0\" "
         "Comments=\"Autocreated (rule name: r0, rule pos: 0)\" />\r\n",
         "AutoRuleService_0", "", false},
        {"udp",
         [](CfgRuleRec& r) {
             // A source range other than the default 0 to 65535 makes the text carry four port
             // numbers instead of two: "UDP 1000 2000 53 53" here against "TCP 80 80" above. The
             // lower-case word also comes back in upper case.
             r.srcPortLow = 1000, r.srcPortHigh = 2000;
             r.dstPortLow = r.dstPortHigh = 53;
         },
         "UDP 1000 2000 53 53 ",
         "<ServiceTCPUDP Type=\"UDP\" SourcePorts=\"1000-2000\" DestinationPorts=\"53\" Name=\"AutoRuleService_0\" "
         "Comments=\"Autocreated (rule name: r1, rule pos: 1)\" />\r\n",
         "AutoRuleService_0", "", false},
        {"ICMP", [](CfgRuleRec&) {}, "ICMP All", "", "all_icmp", "", false},
        {"ICMP",
         [](CfgRuleRec& r) {
             // LanToWanRule sets icmpAll to 1, so it must be cleared before single message types
             // count. Left set, the rule would stand for all of ICMP, as in the row before.
             r.icmpAll = 0;
             r.icmpEchoRequest = r.icmpTimeExceeded = 1;
         },
         "ICMP Echo TimeExceed ",
         "<ServiceICMP MessageTypes=\"Specific\" EchoRequest=\"True\" TimeExceeded=\"True\" Name=\"AutoRuleService_0\" "
         "Comments=\"Autocreated (rule name: r3, rule pos: 3)\" />\r\n",
         "AutoRuleService_0", "", false},
        {"IPProto", [](CfgRuleRec& r) { r.ipProtocol = 47; }, "IPProto 47",
         "<ServiceIPProto IPProto=\"47\" Name=\"AutoRuleService_0\" Comments=\"Autocreated (rule name: r4, rule pos: 4)\" />\r\n",
         "AutoRuleService_0", "", false},
        {"NonStd", [](CfgRuleRec&) {}, "NonStd",
         "<ServiceIPProto IPProto=\"2-5,7-16,18-255\" Name=\"AutoRuleService_0\" Comments=\"Autocreated (rule name: r5, "
         "rule pos: 5)\" />\r\n",
         "AutoRuleService_0", "", false},
        {"IPsec", [](CfgRuleRec&) {}, "IPsec",
         "<ServiceIPProto IPProto=\"50-51\" Name=\"AutoRuleService_0\" Comments=\"Autocreated (rule name: r6, rule pos: "
         "6)\" />\r\n",
         "AutoRuleService_0", "", false},
        {"All", [](CfgRuleRec&) {}, "All", "", "all_services", "", false},
        {"Standard", [](CfgRuleRec&) {}, "Standard", "", "all_tcpudpicmp", "", false},
        {"HTTP", [](CfgRuleRec&) {}, "http", "", "http", "", false},
        {"Gopher", [](CfgRuleRec&) {}, "", "", "", "No valid service is specified for this rule.", true},
        {"Ports", [](CfgRuleRec& r) { r.srcPortLow = 10, r.srcPortHigh = 5; }, "Ports 10 5 0 0 ", nullptr, nullptr,
         "The source port numbers are illegal.", false},
        {"Ports", [](CfgRuleRec& r) { r.dstPortLow = 90, r.dstPortHigh = 80; }, "Ports 90 80 ", nullptr, nullptr,
         "The destination port numbers are illegal.", false},
        {"IPProto", [](CfgRuleRec& r) { r.ipProtocol = 256; }, "IPProto 256", nullptr, nullptr,
         "Please insert a positive integer between 0 - 255", false},
    };
    MakeWithRules();
    std::vector<CfgRuleRec> records;
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::string name = "r" + std::to_string(i);
        records.push_back(Rule(name.c_str(), cases[i].word));
        // Changes the record already stored in the vector. The reference is used at once, because
        // the next push_back may move the elements.
        cases[i].fill(records.back());
    }
    LoadRules(records);
    // Stops the test before At could index past the end if a record was dropped in loading.
    ASSERT_EQ(static_cast<int>(std::size(cases)), m_rules->GetItemCount());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.word) + " case " + std::to_string(i));
        TestRule* rule = At(static_cast<int>(i));
        EXPECT_EQ(c.text, rule->GetServiceText().Str());
        EXPECT_EQ(c.error, Error(rule));
        EXPECT_EQ(c.marked, Marked(static_cast<uint32_t>(i + 2)));
        // The rows with illegal numbers have a null element: only their text, message and mark are
        // checked, not the objects they would create.
        if (!c.element)
            continue;
        ResetAutoObjectNumber();
        CString named;
        // A rule that holds a service object has no inline service to write out, so it is checked
        // only through the name it reports below.
        if (!rule->GetService()) {
            EXPECT_EQ(c.element, rule->GetAutoServiceXML(named).Str());
        }
        CString service, schedule;
        // The call above may have used up number 0. Without a second reset AddAutoCreatedObjects
        // could name its object AutoRuleService_1 and miss the expected name.
        ResetAutoObjectNumber();
        rule->AddAutoCreatedObjects(service, schedule);
        EXPECT_EQ(c.named, service.Str());
        EXPECT_EQ("", schedule.Str());
    }
}

// Covers rules with no schedule, a named one and inline ones. The expected rows follow the order
// in which the records are pushed, and the later inline records are copies of earlier ones with
// one thing changed.
TEST_F(RuleBase, SchedulesOfTheirOwnOrByNameInBothWritersAndTheCheck)
{
    MakeWithRules();
    std::vector<CfgRuleRec> records;
    records.push_back(Rule("none", "All"));
    records.push_back(Rule("named", "All"));
    // Differs from the schedule's name in letter case. The rule must still find it and write the
    // schedule's own spelling, "office".
    Put(records.back().scheduleName, "OFFICE");
    CfgRuleRec unset = Rule("unset", "All");
    // Marks the schedule as the rule's own but gives it no dates or hours. It loads without a
    // mark, writes nothing, and is reported only by Validate.
    unset.schedule.isInline = 1;
    records.push_back(unset);
    CfgRuleRec dates = unset;
    Put(dates.name, "dates");
    dates.schedule.start = Date(2024, 1, 1);
    dates.schedule.stop = Date(2024, 12, 31);
    records.push_back(dates);
    CfgRuleRec monday = unset;
    Put(monday.name, "monday");
    // Ranges are in minutes from midnight and day 0 is Monday: 480 to 1020 is written as "MON
    // 08-17".
    monday.schedule.days[0].ranges[0] = {8 * 60, 17 * 60};
    monday.schedule.days[0].count = 1;
    records.push_back(monday);
    // A day count beyond the record's twelve ranges: read within the record, named, marked.
    CfgRuleRec crowded = monday;
    Put(crowded.name, "crowded");
    crowded.schedule.days[1].count = 5000;
    records.push_back(crowded);
    records.push_back(Rule("ghost", "All"));
    // No schedule has this name, so the rule ends up without one: its line is marked, yet it
    // writes nothing and passes Validate.
    Put(records.back().scheduleName, "nights");
    LoadRules(records);

    struct Case {
        const char* text;
        const char* profile;  // auto-created ScheduleProfile (empty: none)
        const char* named;
        const char* error;
        bool marked;
    };
    // Dates alone do not make a schedule usable: the rule "dates" writes its text and profile but
    // still gets this message, because no weekday has a range.
    const char* const kEmpty = "Custom schedule is empty. This policy will never trigger.";
    const Case cases[] = {
        {"", "", "", "", false},
        {"SCHEDULE { NAME office }", "", "office", "", false},
        {"", "", "", kEmpty, false},
        {"SCHEDULE { TIMESPEC { START 2024-01-01 STOP 2024-12-31  }  }",
         "<ScheduleProfile Name=\"AutoRuleSchedule_0\" StartDate=\"2024-01-01 00:00:00\" EndDate=\"2024-12-31 00:00:00\" "
         "Comments=\"Autocreated (rule name: dates, rule pos: 3)\" />\r\n",
         "AutoRuleSchedule_0", kEmpty, false},
        {"SCHEDULE { TIMESPEC { MON 08-17  }  }",
         "<ScheduleProfile Name=\"AutoRuleSchedule_0\" Mon=\"08-17\" Comments=\"Autocreated (rule name: monday, rule pos: "
         "4)\" />\r\n",
         "AutoRuleSchedule_0", "", false},
        {nullptr, nullptr, nullptr, "", true},
        {"", "", "", "", true},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        TestRule* rule = At(static_cast<int>(i));
        SCOPED_TRACE(rule->GetName().Str());
        EXPECT_EQ(c.error, Error(rule));
        EXPECT_EQ(c.marked, Marked(static_cast<uint32_t>(i + 2)));
        // The crowded rule has no expected text; its mark is checked above, its count and message
        // after the loop.
        if (!c.text)
            continue;
        EXPECT_EQ(c.text, rule->GetScheduleText().Str());
        ResetAutoObjectNumber();
        CString named;
        EXPECT_EQ(c.profile, rule->GetAutoScheduleXML(named).Str());
        CString service, schedule;
        ResetAutoObjectNumber();
        rule->AddAutoCreatedObjects(service, schedule);
        EXPECT_EQ(c.named, schedule.Str());
    }
    // The count of 5000 must be cut to the twelve ranges that a day can hold.
    EXPECT_EQ(12u, At(5)->GetTimeSpec().GetDay(1).count);
    std::string messages = FlushCfgMessages().Str();
    EXPECT_NE(std::string::npos, messages.find("crowded: a day of its schedule holds more than 12 time ranges")) << messages;
}

// Compares both writers for chains built from records. The pipe "B" is found as b and written
// under the pipe's own name, and a pipe repeated in a chain appears once, at its first place: a,
// B, a becomes "a, b".
TEST_F(RuleBase, PipeChainsKeepTheirOrderAndPrecedenceInBothWriters)
{
    MakeWithRules();
    std::vector<CfgRuleRec> records;
    CfgRuleRec forward = Rule("forward", "All");
    forward.fwdChainCount = 3;
    Put(forward.fwdChain[0], "a");
    Put(forward.fwdChain[1], "B");
    Put(forward.fwdChain[2], "a");  // once only
    records.push_back(forward);
    CfgRuleRec back = Rule("back", "All");
    back.retChainCount = 1;
    Put(back.retChain[0], "b");
    // Mode 1 makes the precedence value count, giving "FIXED 5". The rule "forward" leaves the
    // mode at 0 and is written as PIPEDEF.
    back.precedenceMode = 1;
    back.precedence = 5;
    records.push_back(back);
    CfgRuleRec odd = Rule("odd", "All");
    odd.fwdChainCount = 1000;  // never read past the record's eight names
    for (auto& name : odd.fwdChain)
        Put(name, "b");
    // The eight slots now hold b seven times and one unknown name. The chain keeps a single b, and
    // the line is marked.
    Put(odd.fwdChain[7], "ghost");
    // A mode outside the known values is read as precedence from the pipe, which the last check of
    // this test confirms.
    odd.precedenceMode = 7;
    records.push_back(odd);
    records.push_back(Rule("plain", "All"));
    LoadRules(records);

    struct Case {
        const char* text;
        const char* xml;
        bool marked;
    };
    const Case cases[] = {
        {" PIPE { FWDCHAIN { a b }  PREC { PIPEDEF } } ", "ForwardChain=\"a, b\" Precedence=\"FromPipe\" ", false},
        {" PIPE { RETCHAIN { b }  PREC { FIXED 5 } } ", "ReturnChain=\"b\" Precedence=\"Fixed\" FixedPrecedence=\"5\" ",
         false},
        {" PIPE { FWDCHAIN { b }  PREC { PIPEDEF } } ", "ForwardChain=\"b\" Precedence=\"FromPipe\" ", true},
        {" ", "", false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        TestRule* rule = At(static_cast<int>(i));
        SCOPED_TRACE(rule->GetName().Str());
        EXPECT_EQ(cases[i].text, rule->GetPipeText(false).Str());
        EXPECT_EQ(cases[i].xml, rule->GetPipeXml().Str());
        EXPECT_EQ(cases[i].marked, Marked(static_cast<uint32_t>(i + 2)));
    }
    // The argument decides what a rule without pipes writes: true gives an empty "PIPE { }", false
    // gives a single space, as the "plain" row expects.
    EXPECT_EQ("PIPE { }", At(3)->GetPipeText(true).Str());
    EXPECT_EQ(CFGRULEPREC_FROM_PIPE, At(2)->GetPrecedence());
}

// Gives each rule at most one fault, so that each message can be tied to one check. The later part
// sets references by name directly, without a record.
TEST_F(RuleBase, TheFilterChecksNameInterfaceAndNetworksAndLooksUpWhatItNames)
{
    MakeWithRules();
    std::vector<CfgRuleRec> records;
    records.push_back(Rule("good", "All"));
    records.push_back(Rule("long", "All"));
    records.push_back(Rule("", "All"));
    // This rule also has an empty name. The expected message is about the interface, so a missing
    // name is not reported as an error.
    records.back().srcIface = "nowhere";
    records.push_back(Rule("nonet", "All"));
    records.back().srcNet = "";
    records.push_back(Rule("nodest", "All"));
    // The word "none" and the empty text above both leave the network unset. That is a matter for
    // Validate alone, so neither line is marked.
    records.back().dstNet = "none";
    LoadRules(records);
    // The name has 32 characters, one over the limit. Setting it after the load avoids the
    // record's fixed-size name field.
    At(1)->SetName("a_name_of_thirty_two_characters_");
    const struct {
        const char* error;
        bool marked;
    } cases[] = {
        {"", false},
        {"The name of a rule can not exceed 31 characters in length.", false},
        {"No valid source interface is specified for this rule.", true},
        {"No valid source network is specified for this rule.", false},
        {"No valid destination network is specified for this rule.", false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].error, Error(At(static_cast<int>(i))));
        EXPECT_EQ(cases[i].marked, Marked(static_cast<uint32_t>(i + 2)));
    }
    TestRule* good = At(0);
    EXPECT_EQ(m_doc->FindInterface("lan"), good->GetSourceInterface());
    EXPECT_EQ(m_doc->FindInterface("wan"), good->GetDestinationInterface());
    ASSERT_NE(nullptr, good->GetSourceNetwork());

    // A reference set by name: "none" in any case empties it, an unknown name at a line
    // holds the entry kept for that text (written disabled in 9.x) and marks the line, an
    // owner without document changes nothing.
    CFWCfgIfaceRef holder(good);
    EXPECT_EQ(1, holder.SetTargetByName("LAN"));
    EXPECT_EQ(m_doc->FindInterface("lan"), holder.GetTarget());
    EXPECT_EQ(0, holder.SetTargetByName("(None)"));
    EXPECT_TRUE(holder.IsEmpty());
    EXPECT_EQ(1, holder.SetTargetByName("wan", 40));
    EXPECT_EQ(1, holder.SetTargetByName("nowhere", 41));
    EXPECT_TRUE(IsUnboundIfaceText(holder.GetTarget()));
    EXPECT_EQ("nowhere", holder.GetTarget()->GetName().Str());
    // The kept entry belongs to the reference's side only; looking the name up in the document
    // still finds no interface or group.
    EXPECT_EQ(nullptr, m_doc->FindInterfaceOrGroup("nowhere"));
    EXPECT_TRUE(Marked(41));
    EXPECT_FALSE(Marked(40));
    CFWCfgServiceRef service(good);
    EXPECT_EQ(1, service.SetTargetByName("HTTP"));
    EXPECT_EQ("http", service.GetTarget()->GetName().Str());
    TestRulesSect orphans(nullptr);
    CFWCfgScheduleRef unowned(new TestRule(&orphans));
    // The schedule "office" exists in the test's document, but this rule's section was made with a
    // null document, so there is nowhere to look it up.
    EXPECT_EQ(0, unowned.SetTargetByName("office"));
    EXPECT_TRUE(unowned.IsEmpty());
}

// Before: with the auto name and its suffixes 0 to 9999 all taken, suffix 9999 was given out
// again, a duplicate the 9.x schema refuses.
TEST_F(RuleBase, GeneratedNamesGoPastTenThousandTakenCandidates)
{
    MakeWithRules();
    CfgRuleRec rule = Rule("r", "TCP");
    rule.schedule.isInline = 1;
    // One range on one day is enough to give the rule an inline schedule, for which a name must be
    // generated.
    rule.schedule.days[2].ranges[0] = {0, 60};
    rule.schedule.days[2].count = 1;
    LoadRules({rule});
    // Takes the base name and the suffixes _0 to _9999, 10001 names in all, so the first free
    // candidate is the base with _10000.
    auto takeAll = [](CFWCfgSect* section, const char* base) {
        section->CreateItem()->SetName(base);
        for (int i = 0; i <= 9999; ++i)
            section->CreateItem()->SetName(CString(base) + "_" + CString(std::to_string(i).c_str()));
    };
    takeAll(m_services, "AutoRuleService_0");
    takeAll(m_schedules, "AutoRuleSchedule_0");
    takeAll(m_netObjects, "AutoNetobject_0");
    CString name;
    ResetAutoObjectNumber();
    At(0)->GetAutoServiceXML(name);
    EXPECT_EQ("AutoRuleService_0_10000", name.Str());
    // Starts the numbering again at 0, so that the schedule's first candidate is the taken
    // AutoRuleSchedule_0 rather than a later, free number.
    ResetAutoObjectNumber();
    At(0)->GetAutoScheduleXML(name);
    EXPECT_EQ("AutoRuleSchedule_0_10000", name.Str());
    EXPECT_EQ("AutoNetobject_0_10000", MakeUniqueAutoName("AutoNetobject_0", m_doc.get()).Str());
    // A free name comes back unchanged; a suffix is added only on a clash.
    EXPECT_EQ("AutoNetobject_1", MakeUniqueAutoName("AutoNetobject_1", m_doc.get()).Str());
}

TEST_F(RuleBase, TheXmlWriteAddsTheInlineObjectsToTheAutoCreatedSection)
{
    MakeWithRules();
    CfgRuleRec rule = Rule("web", "TCP");
    rule.dstPortLow = rule.dstPortHigh = 443;
    rule.schedule.isInline = 1;
    // Day 4 is Friday, and 570 to 720 minutes is written as "09:30-12": the minutes are left out
    // on a full hour.
    rule.schedule.days[4].ranges[0] = {9 * 60 + 30, 12 * 60};
    rule.schedule.days[4].count = 1;
    LoadRules({rule, Rule("named", "http")});
    std::string xml = Write(0x102, {"TESTRULES"});
    // Service and schedule names draw on one counter. The service takes 0 first, so the schedule
    // gets 1.
    EXPECT_NE(std::string::npos, xml.find("<TestRule Name=\"web\" Service=\"AutoRuleService_0\" Schedule=\"AutoRuleSchedule_1\" />"))
        << xml;
    EXPECT_NE(std::string::npos, xml.find("<TestRule Name=\"named\" Service=\"http\" />")) << xml;
    EXPECT_NE(std::string::npos, xml.find("<ServiceTCPUDP Type=\"TCP\" SourcePorts=\"0-65535\" DestinationPorts=\"443\" "
                                          "Name=\"AutoRuleService_0\""))
        << xml;
    EXPECT_NE(std::string::npos, xml.find("<ScheduleProfile Name=\"AutoRuleSchedule_1\" Fri=\"09:30-12\" ")) << xml;
    // The 8.x text needs no created objects: the same rule carries its service and schedule in its
    // own line, even after the XML write.
    EXPECT_EQ("NAME web PIPE { } SCHEDULE { TIMESPEC { FRI 09:30-12  }  } lan 10.0.0.0/24 wan 0.0.0.0/0 TCP 443 443 \r\n",
              At(0)->GetCfgText().Str());
}

}  // namespace

namespace {

// Names carry what XML must escape; the auto-created objects and the pipe attributes stay
// well formed, checked by xmllint and a strict UTF-8 decode.
TEST_F(RuleBase, HostileNamesKeepTheWrittenElementsWellFormed)
{
    // Ends the test early if either tool is not available, before anything is built.
    if (!fltest::RequirePeerTool("xmllint") || !fltest::RequirePeerTool("python3")) return;
    MakeWithRules();
    CfgRuleRec rule = Rule("r", "ICMP");
    // One message type and a full Sunday, 0 to 1440 minutes, make the rule create both a service
    // and a schedule. Each carries the rule's name in its comment.
    rule.icmpAll = 0;
    rule.icmpEchoReply = 1;
    rule.schedule.isInline = 1;
    rule.schedule.days[6].ranges[0] = {0, 1440};
    rule.schedule.days[6].count = 1;
    LoadRules({rule});
    // Holds the five characters XML escapes, a double hyphen, which XML comments forbid, and the
    // byte E9, which is not valid UTF-8 by itself. Each hex escape ends at the following "t" or
    // space, since neither is a hex digit.
    const char* const hostile = "a\"q\"<b>&'c' -- #d \xE9t\xE9 -";
    m_pipes->CreateItem()->SetName(hostile);
    TestRule* r = At(0);
    r->SetName(hostile);
    // The pipe must already exist under this name, as the chain takes the found object. This
    // carries the name into the ForwardChain attribute too.
    r->AddForwardPipe(m_pipes->FindPipe(hostile));
    std::string xml = Write(0x102, {"TESTRULES"});
    EXPECT_EQ("", fltest::XmlProblems(xml));
    // The search stops before the hyphens and the non-ASCII bytes. How those are written is left
    // to the well-formedness check above.
    EXPECT_NE(std::string::npos, xml.find("Comments=\"Autocreated (rule name: a&quot;q&quot;&lt;b&gt;&amp;&apos;c&apos;"))
        << xml;
    EXPECT_NE(std::string::npos, xml.find("ForwardChain=\"a&quot;q&quot;&lt;b&gt;")) << xml;
}

}  // namespace
