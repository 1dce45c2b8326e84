// IGMPSETTINGS from the fake's rows: defaults and ranges from the document's global settings or
// the fixed ones, the checks of Validate in their order, the 8.x row and the 9.x element.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "IfaceFixture.h"
#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/rules/CFWCfgIGMPSetting.h"
#include "tests/support/CfgParserFake.h"
#include "tests/cfgmodel/HostileSections.h"
#include "tests/support/HostileTexts.h"
#include "tests/support/TestDocument.h"
#include "tests/support/TestSupport.h"

namespace {

using Setting = CFWCfgIGMPSetting;

class IgmpSettings : public ::testing::Test {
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
    // The interfaces if1 and if2 and the group both, then the rows of the text.
    std::unique_ptr<CFWCfg> Load(const std::string& text, int domain = 0)
    {
        cfgfake::Next().ifaces.push_back({CfgOrigin{0, 0}, ifacetest::Iface("if1", "BUILTIN", "10.0.0.1", "10.0.0.255")});
        cfgfake::Next().ifaces.push_back({CfgOrigin{0, 0}, ifacetest::Iface("if2", "BUILTIN", "10.0.1.1", "10.0.1.255")});
        cfgfake::Next().ifaceGroups.push_back({CfgOrigin{0, 0}, ifacetest::Group("both", "if1, if2")});
        // Only the domain is passed on; the other load options keep their defaults. The interfaces
        // are queued by now, so rows can name if1, if2 or both.
        return fltest::LoadDocument(text, {.domain = domain});
    }
    // A row as the parser hands it out when it gives nothing but the interface.
    static CfgIgmpSettingRec Row(const char* interfaces)
    {
        // The numbers below equal those a new entry is expected to have without global settings,
        // see the first case of the defaults test. reactToOwnQueries stays 0 from the initializer.
        CfgIgmpSettingRec rec{};
        rec.interfaces = cfgfake::Text(interfaces);
        rec.lowestCompatibleVersion = 1;
        rec.routerVersion = 3;
        rec.maxRequestsPerSecond = 100;
        rec.robustnessVariable = 2;
        rec.queryInterval = 125000;
        rec.queryResponseInterval = 10000;
        rec.startupQueryInterval = 30000;
        rec.startupQueryCount = 2;
        rec.lastMemberQueryInterval = 10000;
        rec.unsolicitedReportInterval = 1000;
        return rec;
    }
    // Queues a global group with just two of the numbers, each given as low, high and value;
    // entries take the fixed defaults for the rest. Call it before Load, with a SETTINGS section
    // in the text, as the tests here do.
    static void Multicast(int32_t maxRequests, uint32_t react)
    {
        // emplace_back returns a reference to the new group, so the builder fills the queued one
        // in place.
        cfgfake::SettingsBuilder(
            cfgfake::Next().settings.emplace_back(cfgfake::SettingsGroup{"Multicast", "Multicast Settings", {}, 0}))
            .Number("IGMPMaxReqsIf", "", 5, 500, maxRequests)
            .Number("IGMPQueryInterval", "", 2000, 90000, 60000)
            .Bool("IGMPReactToOwnQueries", "", react);
    }
};

TEST_F(IgmpSettings, DefaultsAndRangesComeFromTheGlobalSettingsOrTheFixedOnes)
{
    struct Case {
        bool settings;
        // Indexed by Setting::Number, so the values must follow the order of that enumeration.
        uint32_t numbers[Setting::kNumberCount];
        uint32_t maxRequestsRange[2];
        uint32_t queryRange[2];
        const char* tooMany;  // the error of 600 requests per second
    };
    // With the global group only the first and third numbers change, to 77 and 60000, along with
    // their ranges. 600 requests lie within 1 - 10000 but above 500, so just the second case
    // expects an error.
    const Case cases[] = {
        {false, {100, 2, 125000, 10000, 30000, 2, 10000, 1000}, {1, 10000}, {1000, 3600000}, ""},
        {true, {77, 2, 60000, 10000, 30000, 2, 10000, 1000}, {5, 500}, {2000, 90000},
         "Max Requests per Second: Please insert an integer between 5 - 500"},
    };
    for (const Case& c : cases) {
        // Without this the second round would start with what the first one queued.
        cfgfake::Reset();
        if (c.settings)
            Multicast(77, 0);
        auto doc = Load(c.settings ? "SETTINGS\r\nEND\r\n" : "");
        auto* entry = static_cast<Setting*>(doc->FindSection("IGMPSETTINGS")->CreateItem());
        // The cast turns the index into the enumerator, so the loop covers every number, including
        // those the global group does not give.
        for (int i = 0; i < Setting::kNumberCount; ++i)
            EXPECT_EQ(c.numbers[i], entry->GetNumber(Setting::Number(i))) << c.settings << " " << i;
        EXPECT_EQ(1u, entry->GetLowestCompatibleVersion());
        EXPECT_EQ(3u, entry->GetRouterVersion());
        uint32_t low = 0;
        uint32_t high = 0;
        entry->GetRange(Setting::kMaxRequestsPerSecond, low, high);
        EXPECT_EQ(c.maxRequestsRange[0], low);
        EXPECT_EQ(c.maxRequestsRange[1], high);
        entry->GetRange(Setting::kQueryInterval, low, high);
        EXPECT_EQ(c.queryRange[0], low);
        EXPECT_EQ(c.queryRange[1], high);
        // An entry without an interface fails validation, which would hide whether the default
        // numbers themselves pass.
        entry->SetIface(doc->FindInterfaceOrGroup("if1"));
        EXPECT_TRUE(entry->Validate()) << entry->GetErrorText().Str();
        entry->SetNumber(Setting::kMaxRequestsPerSecond, 600);
        // An empty expected error means the entry must be valid, so one field gives both the
        // verdict and the text. An entry that passes has an empty error text.
        EXPECT_EQ(c.tooMany[0] == '\0', entry->Validate());
        EXPECT_EQ(c.tooMany, entry->GetErrorText().Str());
    }
}

// Finds the order of the checks by breaking two values at once and looking at which error is
// reported. Validate keeps one message, so the later fault stays unseen until the earlier one is
// corrected.
TEST_F(IgmpSettings, ValidateStopsAtTheFirstFailingCheck)
{
    auto doc = Load("");
    CFWCfgSect* section = doc->FindSection("IGMPSETTINGS");
    // Created before the others but without an interface until the table is done, so it cannot
    // count as a duplicate of the entries tried there.
    auto* first = static_cast<Setting*>(section->CreateItem());
    struct Case {
        const char* what;
        // The lambdas capture nothing, so they convert to plain function pointers.
        void (*change)(Setting&);
        const char* error;
    };
    const Case cases[] = {
        {"valid", [](Setting&) {}, ""},
        {"no interface", [](Setting& s) { s.SetIface(nullptr); }, "No valid interface is specified for this IGMP Setting."},
        {"robustness 8", [](Setting& s) { s.SetNumber(Setting::kRobustnessVariable, 8); },
         "Robustness Variable: Please insert an integer between 1 - 7"},
        {"router version 0",
         [](Setting& s) {
             // Both values are out of range, yet the router version is reported: its check comes
             // before the one for robustness.
             s.SetRouterVersion(0);
             s.SetNumber(Setting::kRobustnessVariable, 8);
         },
         "Router Version: Please insert an integer between 1 - 3"},
        {"both versions 0",
         [](Setting& s) {
             // The lowest compatible version is reported, so the full order seen here is lowest
             // version, router version, robustness.
             s.SetLowestCompatibleVersion(0);
             s.SetRouterVersion(0);
         },
         "Lowest Compatible Version: Please insert an integer between 1 - 3"},
        {"unsolicited reports above the range, compared unsigned",
         [](Setting& s) { s.SetNumber(Setting::kUnsolicitedReportInterval, 0x80000000u); },
         "Unsolicated Report Interval: Please insert an integer between 500 - 10000"},
    };
    for (const Case& c : cases) {
        // Each case starts from a new entry that is valid on if2, so the change is the only reason
        // for it to fail.
        auto* entry = static_cast<Setting*>(section->CreateItem());
        entry->SetIface(doc->FindInterfaceOrGroup("if2"));
        c.change(*entry);
        EXPECT_EQ(c.error[0] == '\0', entry->Validate()) << c.what;
        EXPECT_EQ(c.error, entry->GetErrorText().Str()) << c.what;
        // If the entry stayed, the one made for if2 in the next round would fail as a duplicate,
        // the way second does below.
        entry->Delete();
    }
    // Of two entries for one interface only the later fails.
    first->SetIface(doc->FindInterfaceOrGroup("if1"));
    // Created after first, which makes it the later one. The duplicate check looks at earlier
    // entries only, so first still passes with the same interface.
    auto* second = static_cast<Setting*>(section->CreateItem());
    second->SetIface(doc->FindInterfaceOrGroup("if1"));
    EXPECT_TRUE(first->Validate()) << first->GetErrorText().Str();
    EXPECT_FALSE(second->Validate());
    EXPECT_EQ("Options for interface \"if1\" has already been configured", second->GetErrorText().Str());
}

// Every option on every 8.x row; the element with the gateway schema's attribute names (the
// short names, which the schema does not know, were dropped when the gateway loaded them).
TEST_F(IgmpSettings, RowsWriteEveryOptionAndTheSchemasElement)
{
    // The global reaction to own queries is off here, while the lan row turns it on; the row for
    // both leaves it off and must log nothing.
    Multicast(100, 0);
    CfgIgmpSettingRec lan = Row("if1");
    lan.routerVersion = 2;
    lan.maxRequestsPerSecond = 200;
    // Fits an unsigned 32-bit field but exceeds 2147483647, the signed maximum. The 8.x text must
    // keep 3000000000, while the element gets the capped value and a warning.
    lan.queryInterval = 3000000000u;  // only the fake gives more than the parser's range
    lan.reactToOwnQueries = 1;
    cfgfake::Next().igmpSettings.push_back({CfgOrigin{0, 5}, lan});
    cfgfake::Next().igmpSettings.push_back({CfgOrigin{1, 6}, Row("both")});
    // The values come from the queued records. The text supplies the comment and the lines that
    // the origins refer to.
    auto doc = Load("SETTINGS\r\nEND\r\nIGMPSETTINGS\r\n  # lan\r\n  x\r\nREM x\r\nEND\r\n");
    CFWCfgSect* section = doc->FindSection("IGMPSETTINGS");
    ASSERT_EQ(2, section->GetItemCount());
    EXPECT_EQ("if1 OPTIONS { MAXREQUESTSPERSECOND 200 LOWESTCOMPATIBLEVERSION IGMPv1 ROUTERVERSION IGMPv2 "
              "ROBUSTNESSVARIABLE 2 QUERYINTERVAL 3000000000 QUERYRESPONSEINTERVAL 10000 LASTMEMBERQUERYINTERVAL 10000 "
              "STARTUPQUERYINT 30000 STARTUPQUERYCOUNT 2 UNSOLICATEDREPORTINT 1000 REACTTOOWNQUERIES TRUE  } \r\n",
              section->GetItem(0)->GetCfgText().Str());
    EXPECT_EQ("<IGMPSetting Name=\"IGMPSetting_0\" Interface=\"if1\" IGMPRobustnessVariable=\"2\" IGMPMaxReqsIf=\"200\" "
              "RouterVersion=\"IGMPv2\" LowestCompatibleVersion=\"IGMPv1\" IGMPQueryInterval=\"2147483647\" "
              "IGMPQueryResponseInterval=\"10000\" IGMPLastMemberQueryInterval=\"10000\" "
              "IGMPStartupQueryInterval=\"30000\" IGMPStartupQueryCount=\"2\" IGMPUnsolicatedReportInterval=\"1000\" "
              "Comments=\"lan\" />\r\n",
              GetCfgItemXml(section->GetItem(0), 0x102).Str());
    // Flushing returns the messages and empties the log, so the check after the second element
    // sees only what that element logged.
    EXPECT_EQ("<!-- WARNING: cfgitem (position: 0): IGMPQueryInterval 3000000000 is above the 9.x maximum; written as "
              "2147483647. -->\r\n<!-- WARNING: IGMP Setting if1: REACTTOOWNQUERIES TRUE has no per-interface form in "
              "9.x; the global setting applies. -->\r\n",
              FlushCfgMessages().Str());
    EXPECT_EQ("<IGMPSetting Name=\"IGMPSetting_1\" Interface=\"both\" IGMPRobustnessVariable=\"2\" IGMPMaxReqsIf=\"100\" "
              "RouterVersion=\"IGMPv3\" LowestCompatibleVersion=\"IGMPv1\" IGMPQueryInterval=\"125000\" "
              "IGMPQueryResponseInterval=\"10000\" IGMPLastMemberQueryInterval=\"10000\" "
              "IGMPStartupQueryInterval=\"30000\" IGMPStartupQueryCount=\"2\" IGMPUnsolicatedReportInterval=\"1000\"  "
              "disabled=\"1\" />\r\n",
              GetCfgItemXml(section->GetItem(1), 0x102).Str());
    EXPECT_EQ("", FlushCfgMessages().Str());
    EXPECT_FALSE(doc->IsTextModeOnly());
}

// The number in Name is the position in the section, comment entries included: the only setting
// here sits at index 1 and is written as IGMPSetting_1.
TEST_F(IgmpSettings, NamesCountCommentRowsAndUnknownInterfacesAreKeptAsWritten)
{
    cfgfake::Next().igmpSettings.push_back({CfgOrigin{0, 4}, Row("nosuch")});
    auto doc = Load("IGMPSETTINGS\r\n  # one\r\n  # two\r\n  x\r\n  # after\r\nEND\r\n");
    CFWCfgSect* section = doc->FindSection("IGMPSETTINGS");
    // A comment entry before the row, the row, a trailing comment entry.
    ASSERT_EQ(3, section->GetItemCount());
    CFWCfgItem* entry = section->GetItem(1);
    EXPECT_TRUE(section->GetItem(0)->IsComment());
    EXPECT_FALSE(entry->IsComment());
    EXPECT_NE(-1, GetCfgItemXml(entry, 0x102).Find("Name=\"IGMPSetting_1\" Interface=\"nosuch\" "));
    // 0 means the text begins with the unknown name; Find gives -1 when there is no match, as the
    // check above uses.
    EXPECT_EQ(0, entry->GetCfgText().Find("nosuch OPTIONS { "));
    // Keeping the name does not make the entry valid: no interface was found for it.
    EXPECT_FALSE(entry->Validate());
    // The row the model cannot hold whole marks its line, so the text is edited as text only.
    EXPECT_TRUE(doc->IsTextModeOnly());
    FlushCfgMessages();
}

TEST_F(IgmpSettings, ADomainDocumentHasNoContent)
{
    // The row is loaded in both rounds and counted as one item; only HasContent tells the domain
    // document apart, answering false for domain 1.
    for (int domain : {0, 1}) {
        cfgfake::Reset();
        cfgfake::Next().igmpSettings.push_back({CfgOrigin{0, 2}, Row("if1")});
        auto doc = Load("IGMPSETTINGS\r\n  x\r\nEND\r\n", domain);
        CFWCfgSect* section = doc->FindSection("IGMPSETTINGS");
        EXPECT_EQ(1, section->GetItemCount());
        EXPECT_EQ(domain == 0, section->HasContent()) << domain;
    }
}

// The shared hostile texts as interface names no interface has (kept as written) and as the
// comments before the rows; checked in HostileNamesTest.cpp.
class IgmpSettingsHostile : public IgmpSettings {
public:
    // The base class leaves TestBody pure virtual, so without this override the class could not be
    // created by hand.
    void TestBody() override {}
    // Called directly on an object, so the runner's SetUp and TearDown do not take place and the
    // fake is used as the caller left it. The comments are hostile in both variants; the flag
    // changes only the interface names.
    hostilesections::Written Hostile(bool hostile)
    {
        const std::vector<std::string>& texts = fltest::HostileTexts();
        std::string text = "IGMPSETTINGS\r\n";
        int32_t line = 1;
        for (size_t k = 0; k < texts.size(); ++k) {
            text += fltest::HostileCommentLines() + "  x\r\n";
            line += static_cast<int32_t>(texts.size()) + 1;
            // The plain names keep the number of rows and their lines the same, so the two
            // variants differ in the names alone.
            const std::string name = hostile ? texts[k] : fltest::PlainText(k);
            cfgfake::Next().igmpSettings.push_back({CfgOrigin{0, line}, Row(name.c_str())});
        }
        auto doc = Load(text + "END\r\n");
        CString out;
        EXPECT_EQ(1, doc->Write(out, 0x102, 3, "2024-05-06 07:08", nullptr));
        // TearDown does not run for this object, so the messages of the load and the write are
        // dropped here.
        FlushCfgMessages();
        return {out.Str(), ""};
    }
};

}  // namespace

// The class lives in the unnamed namespace and cannot be named from another source file; this
// function, declared in the shared header, is the way in. The temporary object lasts until the
// call has returned its result.
hostilesections::Written hostilesections::IgmpSettings(bool hostile) { return IgmpSettingsHostile().Hostile(hostile); }
