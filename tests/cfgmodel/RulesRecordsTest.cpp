// SERVICES, SCHEDULES and PIPES from records the real parser never makes: kinds it does not
// know, lengths and counts beyond the record, group members that name nothing. Each loads
// without reading past its record, and every drop is named and its line marked.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/rules/CFWCfgPipe.h"
#include "cfgmodel/rules/CFWCfgSchedule.h"
#include "cfgmodel/rules/CFWCfgService.h"
#include "tests/cfgmodel/RulesSectionsGolden.h"
#include "tests/support/CfgParserFake.h"
#include "tests/cfgmodel/HostileSections.h"
#include "tests/support/HostileTexts.h"
#include "tests/support/TestDocument.h"
#include "tests/support/TestSupport.h"

namespace {

// Drives the document loader with hand-built parser rows: a test fills definition structs, queues
// them with names and line numbers in the fake's global row set, loads a text whose lines those
// numbers point at, and then checks the items, the written 8.x or XML form and the messages. Rows
// must be queued before the load. Service rows hold pointers to definitions owned by the fixture,
// so the fixture has to outlive the load. The row set and the message list are shared by all tests
// in the process, which is why both are cleared around each test. The last test and the
// hostile-name builder fill all three sections at once.
class RulesRecords : public ::testing::Test {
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
    // A document of the default sections loaded from the fake's rows; the text gives the
    // lines the rows' comments and marks refer to.
    std::unique_ptr<CFWCfg> Load(const std::string& text)
    {
        return fltest::LoadDocument(text);
    }
    // Hands out a zeroed definition that the fixture keeps, so a test sets just the fields it
    // needs and the counts and pointers it leaves alone stay 0 and null.
    CfgServiceDef& Def()
    {
        m_defs.push_back(std::make_unique<CfgServiceDef>());
        std::memset(m_defs.back().get(), 0, sizeof(CfgServiceDef));
        return *m_defs.back();
    }
    // Queues a pointer to the definition, not a copy: fields set after this call but before the
    // load still count, and the definition must stay alive until then. A name longer than the
    // record's array is cut by snprintf.
    void AddService(const char* name, const CfgServiceDef& def, int32_t line)
    {
        CfgServiceRec rec{};
        std::snprintf(rec.name, sizeof rec.name, "%s", name);
        rec.definition = &def;
        cfgfake::Next().services.push_back({CfgOrigin{0, line}, rec});
    }
    // Held by unique_ptr so that a definition keeps its address when the vector grows. Queued rows
    // point at the definitions, and some definitions point into their own inline arrays.
    std::vector<std::unique_ptr<CfgServiceDef>> m_defs;
};

const char kFiveLines[] = "SERVICES\r\nx\r\nx\r\nx\r\nx\r\nx\r\nEND\r\n";

// One record is lost whole (unknown kind); the other three load with what could be read and a "cut
// short" message. The document as a whole is then text mode only.
TEST_F(RulesRecords, ServiceRecordsBeyondTheirSizesLoadWithoutReadingPastThem)
{
    CfgServiceDef& unknownKind = Def();
    unknownKind.type = 9;
    AddService("odd", unknownKind, 2);
    // The last entry's codes run past the length.
    CfgServiceDef& icmp = Def();
    icmp.type = CfgService_Icmp;
    icmp.icmp = icmp.inlineIcmp;
    // Entries are a type, a count of code ranges, then a from-to pair for each range. Type 8 has
    // none, type 3 has one (0-3), and type 11 claims five ranges with just one pair left, so it is
    // dropped and two types remain.
    const uint8_t bytes[] = {8, 0, 3, 1, 0, 3, 11, 5, 0, 1};
    std::memcpy(icmp.inlineIcmp, bytes, sizeof bytes);
    icmp.icmpLength = sizeof bytes;
    AddService("icmp", icmp, 3);
    // Claims more bytes than its inline room holds.
    CfgServiceDef& overlong = Def();
    overlong.type = CfgService_Icmp;
    overlong.icmp = overlong.inlineIcmp;
    // The inline bytes are still zero from Def(), so whatever is read of them is type 0 without
    // codes; a single type is expected to come out.
    overlong.icmpLength = 60000;
    AddService("overlong", overlong, 5);
    // Range counts without ranges.
    CfgServiceDef& ports = Def();
    ports.type = CfgService_PortLists;
    ports.tcp = 1;
    // The pairs pointer stays null from Def(), so neither the three source nor the four
    // destination ranges have anything behind them.
    ports.srcCount = 3;
    ports.destCount = 4;
    AddService("ports", ports, 4);
    auto doc = Load(kFiveLines);

    EXPECT_EQ(nullptr, doc->FindService("odd", false));
    auto* service = dynamic_cast<CFWCfgService*>(doc->FindService("icmp", false));
    ASSERT_NE(nullptr, service);
    ASSERT_EQ(2u, service->GetIcmpTypes().size());
    EXPECT_EQ("0-3", service->GetIcmpTypes()[1].GetCodesText().Str());
    auto* longOne = dynamic_cast<CFWCfgService*>(doc->FindService("overlong", false));
    ASSERT_NE(nullptr, longOne);
    EXPECT_EQ(1u, longOne->GetIcmpTypes().size());
    auto* portList = dynamic_cast<CFWCfgService*>(doc->FindService("ports", false));
    ASSERT_NE(nullptr, portList);
    EXPECT_TRUE(portList->GetDestPorts().empty());
    EXPECT_TRUE(doc->IsTextModeOnly());
    // Written before the messages are flushed, so that messages from loading and from writing are
    // both in the text checked below.
    std::string xml = GetCfgItemXml(service, 0x102).Str() + GetCfgItemXml(portList, 0x102).Str() + GetCfgItemXml(longOne, 0x102).Str();
    std::string messages = FlushCfgMessages().Str();
    EXPECT_NE(std::string::npos, messages.find("SERVICES: odd: the definition's kind 9 is not known; it is left out.")) << messages;
    EXPECT_NE(std::string::npos, messages.find("icmp: the parser's definition was cut short")) << messages;
    EXPECT_NE(std::string::npos, messages.find("ports: the parser's definition was cut short")) << messages;
    EXPECT_NE(std::string::npos, messages.find("overlong: the parser's definition was cut short")) << messages;
}

// Before: a member that named nothing vanished without a word, and a group left without
// members wrote "SERVICES {  }", which the parser refuses, so the text no longer loaded.
TEST_F(RulesRecords, GroupMembersThatNameNothingAreNamedAndAnEmptyGroupIsLeftOut)
{
    CfgServiceDef& web = Def();
    web.type = CfgService_Ports;
    web.tcp = 1;
    web.src = {0, 65535};
    web.dest = {80, 80};
    AddService("web", web, 2);
    CfgServiceDef& group = Def();
    group.type = CfgService_Group;
    group.memberText = const_cast<char*>(cfgfake::Text("web, ghost"));
    AddService("mixed", group, 3);
    CfgServiceDef& empty = Def();
    empty.type = CfgService_Group;
    // The group's own name in its member text does not give it a member either, so nothing is left
    // and the group is dropped from both forms.
    empty.memberText = const_cast<char*>(cfgfake::Text("nobody empty"));
    AddService("empty", empty, 4);
    auto doc = Load(kFiveLines);

    EXPECT_TRUE(doc->IsTextModeOnly());
    CString out;
    ASSERT_EQ(1, doc->Write(out, 0, 3, "2024-05-06 07:08", nullptr));
    std::string text = out.Str();
    EXPECT_NE(std::string::npos, text.find("  mixed  Group SERVICES { web  }   \r\n"));
    EXPECT_EQ(std::string::npos, text.find("empty")) << text;
    // Clears the messages of the 8.x write, so the WARNING and ERROR looked for in the XML come
    // from the second write.
    FlushCfgMessages();
    out.Empty();
    ASSERT_EQ(1, doc->Write(out, 0x102, 3, "2024-05-06 07:08", nullptr));
    std::string xml = out.Str();
    EXPECT_NE(std::string::npos, xml.find("<ServiceGroup Members=\"web\" Name=\"mixed\" />")) << xml;
    EXPECT_EQ(std::string::npos, xml.find("Name=\"empty\"")) << xml;
    EXPECT_NE(std::string::npos, xml.find("WARNING: mixed: member \"ghost\" names no service; it is left out.")) << xml;
    EXPECT_NE(std::string::npos, xml.find("ERROR: empty: Service group is empty; it is left out.")) << xml;
}

// Before: ICMP services that differed only in their types were taken as one, and the
// second was dropped.
TEST_F(RulesRecords, IcmpServicesDifferingInTheirTypesAreBothKept)
{
    for (uint8_t type : {uint8_t(8), uint8_t(0)}) {
        CfgServiceDef& icmp = Def();
        icmp.type = CfgService_Icmp;
        icmp.icmp = icmp.inlineIcmp;
        icmp.inlineIcmp[0] = type;
        icmp.icmpLength = 2;
        AddService("ping", icmp, type == 8 ? 2 : 3);
    }
    auto doc = Load(kFiveLines);
    EXPECT_EQ(2, doc->FindSection("SERVICES")->GetItemCount());
    // Kept does not mean accepted without remark: the second ping stays in the section but carries
    // a pending error.
    EXPECT_TRUE(doc->FindSection("SERVICES")->GetItem(1)->HasPendingError());
}

// A count of 13 is cut to the 12 ranges a day can hold, with a message, and the document becomes
// text mode only.
TEST_F(RulesRecords, ScheduleRecordsAreCopiedFieldByFieldAndCountsClamped)
{
    CfgScheduleRec rec{};
    std::snprintf(rec.name, sizeof rec.name, "busy");
    for (uint32_t i = 0; i < kCfgTimespecRanges; ++i)
        rec.days[0].ranges[i] = {uint16_t(i * 100), uint16_t(i * 100 + 50)};
    rec.days[0].count = 13;
    cfgfake::Next().schedules.push_back({CfgOrigin{0, 2}, rec});
    CfgScheduleRec own{};
    std::snprintf(own.name, sizeof own.name, "inline");
    own.days[1].count = 1;
    own.days[1].ranges[0] = {0, 60};
    cfgfake::Next().schedules.push_back({CfgOrigin{0, 0}, own});
    auto doc = Load("SCHEDULES\r\nx\r\nEND\r\n");
    CFWCfgSect* schedules = doc->FindSection("SCHEDULES");
    ASSERT_EQ(1, schedules->GetItemCount());
    auto* busy = dynamic_cast<CFWCfgSchedule*>(schedules->GetItem(0));
    EXPECT_EQ(12u, busy->GetTimeSpec().GetDay(0).count);
    EXPECT_TRUE(doc->IsTextModeOnly());
    EXPECT_NE(std::string::npos, FlushCfgMessages().Str().find("SCHEDULES: busy: a day holds more than 12 time ranges"));
}

// Rates of 0xFFFFFFFF and 0xF0000000 both have to be taken as no limit, so one entry is left in
// each limit set: the total in Limits and precedence 7 in UserLimits.
TEST_F(RulesRecords, PipeLimitsAboveTheUnsetValueAreNotGiven)
{
    CfgPipeRec rec{};
    std::snprintf(rec.name, sizeof rec.name, "p");
    std::snprintf(rec.grouping, sizeof rec.grouping, "None");
    std::snprintf(rec.maxPrecedence, sizeof rec.maxPrecedence, "7");
    for (int i = 0; i < 9; ++i)
        rec.limits.bitRates[i] = rec.limits.packetRates[i] = rec.userLimits.bitRates[i] = rec.userLimits.packetRates[i] =
            0xFFFFFFFFu;
    rec.limits.bitRates[0] = 3000000000u;  // only the fake delivers a kbps value this large
    // Slot 0 is the total and slot n is precedence n - 1, so this would be a packet limit for
    // precedence 3. It must not show in either form.
    rec.limits.packetRates[4] = 0xF0000000u;
    rec.userLimits.bitRates[8] = 10;
    rec.dynamicBalancing = -1;
    cfgfake::Next().pipes.push_back({CfgOrigin{0, 2}, rec});
    auto doc = Load("PIPES\r\nx\r\nEND\r\n");
    // Looked up as P although the record says p: pipe names are found in any case.
    auto* pipe = dynamic_cast<CFWCfgPipe*>(doc->FindPipe("P"));
    ASSERT_NE(nullptr, pipe);
    ASSERT_EQ(1u, pipe->GetLimits().size());
    ASSERT_EQ(1u, pipe->GetUserLimits().size());
    EXPECT_EQ(7, pipe->GetUserLimits()[0].precedence);
    EXPECT_EQ("NAME p Limits { total kbps 3000000000 }  UserLimits { prec 7 kbps 10 }  PREC { min 0 def 0 max 7 }\r\n",
              pipe->GetCfgText().Str());
    // The 8.x text keeps 3000000000, but the XML caps it at 2147483647, the largest signed 32-bit
    // value, and says so in a warning.
    EXPECT_EQ("<Pipe Name=\"p\" PrecedenceMin=\"0\" PrecedenceDefault=\"0\" PrecedenceMax=\"7\" Grouping=\"None\" "
              "LimitKbpsTotal=\"2147483647\" UserLimitKbps7=\"10\" />\r\n",
              GetCfgItemXml(pipe, 0x102).Str());
    EXPECT_EQ("<!-- WARNING: p: LimitKbpsTotal 3000000000 is above the 9.x maximum; written as 2147483647. -->\r\n",
              FlushCfgMessages().Str());
}

// The shared hostile texts as the names of services, a group naming them, schedules and pipes
// (the fake hands out any bytes as a name; the real parser's name rules let none of them
// through) and as the comments before every row; checked in HostileNamesTest.cpp.
class RulesRecordsHostile : public RulesRecords {
public:
    // The base class leaves TestBody pure virtual; an empty one lets the class be created by hand,
    // outside the test runner. SetUp and TearDown do not run for such an object, so rows already
    // queued in the fake would load along with its own.
    void TestBody() override {}
    // Builds the same document shape with hostile or with plain names, so the two results differ
    // by the texts and not by the structure. Text lines and rows grow together: row() supplies the
    // line number of the record being queued.
    hostilesections::Written Hostile(bool useHostile)
    {
        const std::vector<std::string>& hostile = fltest::HostileTexts();
        auto name = [&](size_t k) { return useHostile ? hostile[k] : fltest::PlainText(k); };
        fltest::HostileRecordText rows("x");
        // A reference, not a copy: the closing END has to land in the same text the headers and
        // rows went into.
        std::string& text = rows.text;
        auto header = [&](const char* lines) { rows.Header(lines); };
        auto row = [&]() { return rows.Row(); };
        std::string members;
        header("SERVICES\r\n");
        for (size_t k = 0; k < hostile.size(); ++k) {
            CfgServiceDef& def = Def();
            def.type = CfgService_Ports;
            def.tcp = 1;
            def.src = {0, 65535};
            // A port of its own for each service (80, 81, 82 and so on) keeps the definitions
            // different from one another.
            def.dest = {uint16_t(80 + k), uint16_t(80 + k)};
            AddService(name(k).c_str(), def, row());
            members += name(k) + ", ";
        }
        CfgServiceDef& group = Def();
        group.type = CfgService_Group;
        // The list ends with the first name plus a question mark, a member beyond the services
        // queued above. Unknown members are quoted in a warning, so the name text gets into a
        // message too.
        group.memberText = const_cast<char*>(cfgfake::Text(members + name(0) + "?"));
        AddService("grp", group, row());
        header("END\r\nSCHEDULES\r\n");
        for (size_t k = 0; k < hostile.size(); ++k) {
            CfgScheduleRec schedule{};
            std::snprintf(schedule.name, sizeof schedule.name, "%s", name(k).c_str());
            schedule.days[0].count = 1;
            schedule.days[0].ranges[0] = {480, 1020};
            cfgfake::Next().schedules.push_back({CfgOrigin{0, row()}, schedule});
        }
        header("END\r\nPIPES\r\n");
        for (size_t k = 0; k < hostile.size(); ++k) {
            CfgPipeRec pipe{};
            std::snprintf(pipe.name, sizeof pipe.name, "%s", name(k).c_str());
            std::snprintf(pipe.grouping, sizeof pipe.grouping, "Per SrcIface");
            // All slots are set to the unset value first, since the zeros left by pipe{} are not
            // that value; slot 8, precedence 7, then gets real limits.
            for (int i = 0; i < 9; ++i)
                pipe.limits.bitRates[i] = pipe.limits.packetRates[i] = pipe.userLimits.bitRates[i] =
                    pipe.userLimits.packetRates[i] = kCfgPipeNoLimit;
            pipe.limits.bitRates[8] = 1000;
            pipe.userLimits.bitRates[8] = 100;
            cfgfake::Next().pipes.push_back({CfgOrigin{0, row()}, pipe});
        }
        text += "END\r\n";
        auto doc = Load(text);
        CString out;
        EXPECT_EQ(1, doc->Write(out, 0x102, 3, "2024-05-06 07:08", nullptr));
        return {out.Str(), ""};
    }
};

// The rows the parser makes of the goldens' text (checked by RulesSectionsGoldens over the real
// parser), handed out by the fake: the same goldens.
TEST_F(RulesRecords, SectionGoldens)
{
    // Returns the definition after it is queued, so a caller can still add fields, as ntp and ssh
    // do below; the row sees them through its pointer.
    auto ports = [&](const char* name, int32_t line, uint8_t tcp, uint8_t udp, uint16_t dest) -> CfgServiceDef& {
        CfgServiceDef& def = Def();
        def.type = CfgService_Ports;
        def.tcp = tcp;
        def.udp = udp;
        def.src = {0, 65535};
        def.dest = {dest, dest};
        AddService(name, def, line);
        return def;
    };
    const CfgServiceDef& http = ports("http", 3, 1, 0, 80);
    CfgServiceDef& dns = Def();
    dns.type = CfgService_PortLists;
    dns.tcp = dns.udp = 1;
    dns.srcCount = 2;
    dns.destCount = 1;
    // One array serves both sides, source ranges first: with srcCount 2 and destCount 1, the first
    // two pairs are source ports 53 and 1024-65535, and the third is destination port 53.
    dns.inlinePairs[0] = {53, 53};
    dns.inlinePairs[1] = {1024, 65535};
    dns.inlinePairs[2] = {53, 53};
    dns.pairs = dns.inlinePairs;
    AddService("dns", dns, 4);
    ports("ntp", 5, 0, 1, 123).synRelay = 1;
    CfgServiceDef& ssh = ports("ssh", 6, 1, 0, 22);
    ssh.icmpRet = 1;
    ssh.timeoutsGiven = 1;
    ssh.initial = 30;
    ssh.establish = 3600;
    CfgServiceDef& ping = Def();
    ping.type = CfgService_Icmp;
    const uint8_t types[] = {8, 0, 3, 1, 0, 3};
    std::memcpy(ping.inlineIcmp, types, sizeof types);
    ping.icmp = ping.inlineIcmp;
    ping.icmpLength = sizeof types;
    AddService("ping", ping, 7);
    CfgServiceDef& gre = Def();
    gre.type = CfgService_Protocols;
    // One bit for each IP protocol number, 32 to a word: bits 15, 18 and 19 of word 1 are
    // protocols 47, 50 and 51.
    gre.protocols[1] = (1u << 15) | (1u << 18) | (1u << 19);
    AddService("gre", gre, 8);
    CfgServiceDef& all = Def();
    all.type = CfgService_Protocols;
    for (uint32_t& word : all.protocols)
        word = 0xFFFFFFFFu;
    AddService("all_ip", all, 9);
    CfgServiceDef& basic = Def();
    basic.type = CfgService_Group;
    // A local array the record points at, so it has to stay in scope until Load. The pointers and
    // the member text below name the same three services in the same order.
    const CfgServiceDef* members[] = {&http, &dns, &ping};
    basic.memberCount = 3;
    basic.members = members;
    basic.memberText = const_cast<char*>(cfgfake::Text("http, dns, ping"));
    AddService("basic", basic, 10);
    // Must come straight after the AddService for basic, because back() is the row queued last.
    // The flag sits in the row's origin, not in the definition.
    cfgfake::Next().services.back().first.disabled = 1;

    CfgScheduleRec office{};
    std::snprintf(office.name, sizeof office.name, "office");
    office.line = 13;
    office.days[0] = {{{480, 1020}}, 1};
    // Ranges are minutes from midnight: 510-720 is 8:30 to 12:00 and 780-1005 is 13:00 to 16:45.
    // The number after the ranges is their count and must match them.
    office.days[4] = {{{510, 720}, {780, 1005}}, 2};
    cfgfake::Next().schedules.push_back({CfgOrigin{0, 13}, office});
    CfgScheduleRec summer{};
    std::snprintf(summer.name, sizeof summer.name, "summer");
    summer.line = 15;
    summer.start = {2004, 6, 1, 0, 0, 0};
    summer.stop = {2004, 8, 31, 23, 59, 59};
    summer.days[5] = {{{0, 1440}}, 1};
    cfgfake::Next().schedules.push_back({CfgOrigin{0, 15}, summer});

    // Starts a pipe with precedences 0, 0 and 7 and no limits at all; the callers then overwrite
    // what their line of the golden text gives.
    auto pipe = [](const char* name, const char* grouping) {
        CfgPipeRec rec{};
        std::snprintf(rec.name, sizeof rec.name, "%s", name);
        std::snprintf(rec.minPrecedence, sizeof rec.minPrecedence, "0");
        std::snprintf(rec.defPrecedence, sizeof rec.defPrecedence, "0");
        std::snprintf(rec.maxPrecedence, sizeof rec.maxPrecedence, "7");
        std::snprintf(rec.grouping, sizeof rec.grouping, "%s", grouping);
        for (CfgPipeLimitsRec* limits : {&rec.limits, &rec.userLimits})
            for (int i = 0; i < 9; ++i) {
                limits->bitRates[i] = kCfgPipeNoLimit;
                limits->packetRates[i] = 0xFFFFFFFFu;
            }
        return rec;
    };
    CfgPipeRec standard = pipe("std", "None");
    std::snprintf(standard.minPrecedence, sizeof standard.minPrecedence, "1");
    std::snprintf(standard.defPrecedence, sizeof standard.defPrecedence, "3");
    std::snprintf(standard.maxPrecedence, sizeof standard.maxPrecedence, "5");
    standard.limits.bitRates[0] = 2000;
    standard.limits.packetRates[0] = 500;
    // Slot 4 is precedence 3, which is also this pipe's default precedence.
    standard.limits.bitRates[4] = 200;
    standard.limits.packetRates[4] = 50;
    standard.dynamicBalancing = -1;
    CfgPipeRec users = pipe("users", "Per SrcIP");
    users.userLimits.bitRates[0] = 256;
    users.dynamicBalancing = 1;
    CfgPipeRec nets = pipe("nets", "Per DestNet");
    std::snprintf(nets.netSize, sizeof nets.netSize, "24");
    nets.userLimits.bitRates[0] = 1024;
    // Replaces the whole pipe list instead of adding to it, which loses nothing here because no
    // pipe was queued earlier in the test.
    cfgfake::Next().pipes = {{CfgOrigin{0, 18}, standard}, {CfgOrigin{0, 19}, users}, {CfgOrigin{1, 20}, nets}};

    // The line numbers given to the rows above refer to lines of this text. Adding or removing a
    // line there means moving the numbers here as well.
    auto doc = Load(rulesgolden::kText);
    for (int flags : {0, 0x102}) {
        const char* name = flags ? "services-schedules-pipes.xml" : "services-schedules-pipes.cfg";
        EXPECT_TRUE(fltest::Golden(std::string("tests/cfgmodel/golden/") + name, rulesgolden::Write(*doc, flags)));
    }
    // Neither the load nor the two writes may leave a message behind, since these are rows of
    // well-formed input.
    EXPECT_EQ("", FlushCfgMessages().Str());
}

}  // namespace

// The temporary fixture, and the definitions it owns, live until the call has returned; the result
// holds the written text and not pointers into them.
hostilesections::Written hostilesections::Services(bool hostile) { return RulesRecordsHostile().Hostile(hostile); }
