// SETTINGS from the parser's catalogue: groups and entries, the value pool, the 8.x text,
// the value tests, and malformed catalogue entries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ModelFixture.h"
#include "cfgmodel/core/CFWCfgSettingsSect.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "tests/support/CfgParserFake.h"
#include "tests/support/TestSupport.h"

namespace {

// Checks how a settings section is built from binary catalogue entries, written back as text and
// asked for its values. Tests that load first describe groups to the fake parser through Group and
// a SettingsBuilder, then call Load, which parses an empty SETTINGS block and lets the section
// pull those groups in. After that they look settings up with Find or compare the output of Text.
// The pool, validation and value tests skip Load and work on value objects directly. The fake
// parser's state is shared by the process, so it is reset before and after each test.
class Settings : public ::testing::Test {
protected:
    void SetUp() override
    {
        cfgfake::Reset();
        FlushCfgMessages();
        m_sect = new CFWCfgSettingsSect(&m_doc);
        m_doc.AddSection(m_sect);
    }
    void TearDown() override { cfgfake::Reset(); }

    // The reference points into the fake's own list, and adding another group may move the
    // elements. Finish with one group, including any patching of its bytes, before calling this
    // again.
    cfgfake::SettingsGroup& Group(const char* shortName, const char* longName)
    {
        cfgfake::Next().settings.push_back({shortName, longName, {}, 0});
        return cfgfake::Next().settings.back();
    }

    bool Load()
    {
        const char text[] = "SETTINGS\r\nEND\r\n";
        // The block holds no settings of its own, so whatever the section ends up with comes from
        // the groups queued in the fake. The size leaves out the terminating zero.
        EXPECT_EQ(1, Cfg_ParseBuffer(text, sizeof text - 1));
        // Parse has to run before Cfg_Cleanup, while the parser still holds its result. The
        // outcome is kept in a variable so that the cleanup also runs when parsing fails.
        bool ok = m_sect->Parse();
        Cfg_Cleanup();
        return ok;
    }

    std::string Text()
    {
        // Group titles still appear with this flag, as the "### Miscellaneous Settings" line
        // expected further down shows.
        CString out;
        CFWCfgDocList documents;
        m_sect->Write(out, documents, CFGWRITE_NO_DESCRIPTIONS);
        return out.Str();
    }

    // Lookup ignores case and gives null when nothing matches. The cast is unchecked, so tests
    // that are not sure of a hit must test the pointer before using it.
    CFWCfgSetting* Find(const char* name) { return static_cast<CFWCfgSetting*>(m_sect->FindInSubSects(name, false)); }

    CFWCfg m_doc;
    CFWCfgSettingsSect* m_sect = nullptr;
};

// An empty catalogue is a valid one: loading succeeds and the frame is still written, with its
// blank lines around it.
TEST_F(Settings, NoGroups)
{
    EXPECT_TRUE(Load());
    EXPECT_EQ(0, m_sect->GetSubSectCount());
    EXPECT_EQ("\r\nSETTINGS\r\nEND\r\n\r\n", Text());
}

TEST_F(Settings, GroupsEntriesAndTheirText)
{
    // The numbers are chosen to cover the special cases: -1 is kept as an option, while -2 is
    // skipped without ending the list. Log stands after the -2 entry to prove that the walk
    // continues.
    std::vector<CfgSettingKeyword> checks = {{"DropLog", 0, "Drop and log"}, {"Drop", 1, "Drop"},
                                             {"Ignore", -1, "Ignore"}, {"Hidden", -2, "never"},
                                             {"Log", 2, "Log"}};
    cfgfake::SettingsBuilder(Group("IP", "IP (Internet Protocol) Settings"))
        .Enum("IPOptionSizes", "Verify size of IP options", 0, 1, checks)
        .Bool("DirectedBroadcasts", "Forward directed broadcasts", 0)
        .Text("HTTPSCertificate", "", "my \"cert\"", "", 64);
    // The last argument, 1, marks the second entry as dynamic, which IsDynamic confirms below.
    cfgfake::SettingsBuilder(Group("State", "Stateful Inspection Settings"))
        .Number("MaxConnections", "Maximum number of connections", 16, 16777216, 8192)
        .Number("Dynamic", "a dynamic one", 0, 10, 3, 0, 1);
    cfgfake::SettingsBuilder(Group("Unknown", "Unrecognized settings"))
        .Text("Foo", "", "bar baz \"q\"", nullptr, -1);
    // These are ASSERTs because the lines below index the groups and would dereference null if the
    // load had gone wrong.
    ASSERT_TRUE(Load());
    ASSERT_EQ(3, m_sect->GetSubSectCount());
    CFWCfgSect* ip = m_sect->GetSubSect(0);
    EXPECT_STREQ("SETTINGS_IP", ip->GetSectionName());
    EXPECT_STREQ("IP", ip->GetSubSectName());
    EXPECT_EQ(m_sect, ip->GetParentObject());

    CFWCfgSetting* options = Find("ipoptionsizes");
    ASSERT_NE(nullptr, options);
    // The entry's current number is 1, and the keyword with number 1 is Drop.
    EXPECT_STREQ("Drop", options->GetValueText());
    // The description is the name and the text joined by a dash. With an empty text only the name
    // is left, as HTTPSCertificate shows below.
    EXPECT_STREQ("IPOptionSizes - Verify size of IP options", options->GetDescription(0));
    auto* choice = static_cast<CFWCfgChoiceValue*>(options->GetValue());
    ASSERT_EQ(4u, choice->GetOptions().size());  // -1 kept, -2 left out, the walk went on
    // The kept options are DropLog, Drop, Ignore and Log in catalogue order, so Log has index 3.
    EXPECT_STREQ("Log", choice->GetOptions()[3]->GetText());
    EXPECT_STREQ("HTTPSCertificate", Find("HTTPSCertificate")->GetDescription(0));
    EXPECT_TRUE(Find("Dynamic")->IsDynamic());

    // The golden file holds the whole written section, so a change to the groups above or to the
    // layout has to be made there too.
    EXPECT_TRUE(fltest::Golden("tests/cfgmodel/golden/settings.cfg", Text()));

    // Each setting's attribute inside an element is well-formed XML.
    std::string xml = "<Settings ";
    for (const char* name : {"IPOptionSizes", "DirectedBroadcasts", "HTTPSCertificate", "MaxConnections", "Foo"})
        xml += GetCfgItemXml(Find(name), CFGWRITE_XML).Str();
    xml += "/>";
    // A quote inside the value must be written as &quot;, since a raw one would end the attribute
    // early. The space at the end keeps it apart from the next attribute.
    EXPECT_NE(std::string::npos, xml.find("HTTPSCertificate=\"my &quot;cert\" "));
    // The full XML check depends on an external tool, while the search above runs without it.
    if (fltest::RequirePeerTool("xmllint")) {
        EXPECT_EQ("", fltest::XmlProblems(xml));
    }
}

// A group whose only entry is dynamic is left out along with its title. A disabled entry is still
// written, but behind REM.
TEST_F(Settings, DynamicGroupsAndDisabledEntries)
{
    cfgfake::SettingsBuilder(Group("HA", "High Availability Settings"))
        .Number("HighBuffers", "", 0, 100, 0, 0, 1);
    cfgfake::SettingsBuilder(Group("Misc", "Miscellaneous Settings")).Bool("Flag", "", 1);
    ASSERT_TRUE(Load());
    Find("Flag")->SetDisabled(1);
    std::string text = Text();
    EXPECT_EQ(std::string::npos, text.find("High Availability"));
    EXPECT_NE(std::string::npos, text.find("  ### Miscellaneous Settings\r\n  REM Flag  YES\r\n\r\n"));
}

// The first match wins, going through the groups in order and through the entries of a group in
// order. A page's entry therefore loses to an older one in the same group, but beats one in a
// later group.
TEST_F(Settings, PageEntriesAndLookupOrder)
{
    cfgfake::SettingsBuilder(Group("RemoteAdmin", "Settings regarding remote administration"))
        .Bool("WebUIBeforeRules", "", 0);
    cfgfake::SettingsBuilder(Group("WWWSrv", "Settings regarding the builtin web server"))
        .Short("WWWSrv_HTTPPort", "", 1, 65535, 80);
    ASSERT_TRUE(Load());
    CFWCfgSetting* catalogue = Find("WebUIBeforeRules");
    // What a page does: a new entry in RemoteAdmin.
    CFWCfgSect* remoteAdmin = m_doc.FindSection("SETTINGS")->FindSubSect("RemoteAdmin");
    ASSERT_NE(nullptr, remoteAdmin);
    for (const char* name : {"WebUIBeforeRules", "WWWSrv_HTTPPort"}) {
        auto* page = static_cast<CFWCfgSetting*>(remoteAdmin->CreateItem());
        page->SetType(3);
        page->SetDynamic(0);
        page->SetName(name);
        page->SetValue(m_sect->GetUnsignedValue(8080, 1, 65535));
        page->SetPresent(1);
    }
    // The catalogue entry was in RemoteAdmin before the page added its own, so it is found first.
    EXPECT_EQ(catalogue, Find("webuibeforerules"));
    // RemoteAdmin comes before WWWSrv, so the page's 8080 hides the catalogue's 80.
    EXPECT_STREQ("8080", Find("WWWSrv_HTTPPort")->GetValueText());
    EXPECT_EQ(nullptr, m_sect->FindInSubSects(nullptr, false));
}

// A bad entry makes the load report failure, but costs only the rest of its own group. Each group
// here breaks one rule, and a good one stands last to show that loading goes on.
TEST_F(Settings, MalformedEntriesEndTheirGroupOnly)
{
    auto& bad = Group("Bad", "Broken");
    cfgfake::SettingsBuilder(bad).Number("First", "", 0, 9, 1).Number("Second", "", 0, 9, 2);
    // The second entry's type becomes 9.
    size_t second = cfgdesc::kNumberSize;
    bad.entries[second + cfgdesc::kType] = 9;
    auto& noName = Group("NoName", "Empty name");
    cfgfake::SettingsBuilder(noName).Number("", "", 0, 9, 1);
    auto& noText = Group("NoText", "Text without offset");
    cfgfake::SettingsBuilder(noText).Text("T", "", "v", "", 5);
    // Zeroes the four bytes of the text offset, which stands for an entry without a text.
    std::memset(noText.entries.data() + cfgdesc::kPayload, 0, 4);
    auto& shortEntry = Group("Short", "Size below the fixed part");
    cfgfake::SettingsBuilder(shortEntry).Number("S", "", 0, 9, 1);
    cfgdesc::Put<uint32_t>(shortEntry.entries.data() + cfgdesc::kSize, 8);
    auto& escaping = Group("Outside", "Text offset outside the entry");
    cfgfake::SettingsBuilder(escaping).Text("T", "", "v", "", 5);
    cfgdesc::Put<uint32_t>(escaping.entries.data() + cfgdesc::kPayload, 4000);
    cfgfake::SettingsBuilder(Group("Good", "Fine")).Short("Port", "", 1, 100, 7);
    EXPECT_FALSE(Load());
    // All six groups exist, even those whose single entry was refused. Bad keeps First, the entry
    // before the broken one.
    ASSERT_EQ(6, m_sect->GetSubSectCount());
    EXPECT_EQ(1, m_sect->GetSubSect(0)->GetItemCount());
    EXPECT_STREQ("7", Find("Port")->GetValueText());
}

TEST_F(Settings, UnalignedEntriesReadCorrectly)
{
    // A short entry (odd size) moves every following entry off alignment.
    cfgfake::SettingsBuilder(Group("Misc", "Miscellaneous Settings"))
        .Short("A", "", 1, 9, 3)
        .Bool("B", "", 1)
        .Text("C", "", "odd", "", 10)
        .Number("D", "", -5, 5, -4);
    ASSERT_TRUE(Load());
    EXPECT_STREQ("3", Find("A")->GetValueText());
    EXPECT_STREQ("YES", Find("B")->GetValueText());
    EXPECT_STREQ("odd", Find("C")->GetValueText());
    // A negative number in a range of -5 to 5 also shows that the sign survives the unaligned
    // read.
    EXPECT_STREQ("-4", Find("D")->GetValueText());
}

TEST_F(Settings, ValuePool)
{
    CFWCfgValuePool& pool = m_sect->GetPool();
    EXPECT_EQ(pool.GetYesNoValue(1), pool.GetYesNoValue(1));
    // The pool tells values apart by their number, not their text: 1 and 2 both read YES but are
    // separate objects.
    EXPECT_NE(pool.GetYesNoValue(1), pool.GetYesNoValue(2));
    EXPECT_STREQ("YES", pool.GetYesNoValue(2)->GetText());
    // The limits belong to the value's identity, so 5 in 0..10 must not be shared with 5 in 0..20.
    EXPECT_NE(pool.GetNumberValue(5, 0, 10), pool.GetNumberValue(5, 0, 20));
    EXPECT_NE(pool.GetTextValue("a", nullptr, 10), pool.GetTextValue("a", nullptr, 11));
    EXPECT_EQ(pool.GetTextValue("a", nullptr, 10), pool.GetTextValue("a", "", 10));
    // A null text is not pooled: two equal requests give two objects. A null second argument, by
    // contrast, counts as an empty one in the line above.
    EXPECT_NE(pool.GetTextValue(nullptr, nullptr, 10), pool.GetTextValue(nullptr, nullptr, 10));
    CFWCfgChoiceOption* zero = pool.GetChoiceOption("Zero", 0, "z");
    CFWCfgChoiceOption* one = pool.GetChoiceOption("One", 1, "o");
    CFWCfgChoiceOption* uno = pool.GetChoiceOption("Uno", 1, "u");
    // One and Uno both have number 1, and the later one in the list gives the text.
    EXPECT_STREQ("Uno", pool.GetChoiceValue(1, 0, {zero, one, uno})->GetText());
    EXPECT_STREQ("", pool.GetChoiceValue(7, 0, {zero, one})->GetText());
    EXPECT_EQ(pool.GetChoiceValue(1, 0, {zero, one}), pool.GetChoiceValue(1, 0, {zero, one}));
    // The order of the options counts too, so the same two options reversed make a different
    // value.
    EXPECT_NE(pool.GetChoiceValue(1, 0, {zero, one}), pool.GetChoiceValue(1, 0, {one, zero}));
    // This combination has not been asked for before, so a new value is created and takes the last
    // place in the pool.
    CFWCfgSettingValue* fresh = pool.GetChoiceValue(9, 9, {zero});
    EXPECT_EQ(static_cast<int32_t>(pool.GetCount() - 1), fresh->GetPoolIndex());

    // Two settings linked to one value both read it.
    CFWCfgSettingsGroup group(&m_doc, m_sect, "X", "x");
    auto* a = static_cast<CFWCfgSetting*>(group.CreateItem());
    auto* b = static_cast<CFWCfgSetting*>(group.CreateItem());
    a->SetValue(pool.GetYesNoValue(1));
    b->SetValue(pool.GetYesNoValue(1));
    EXPECT_STREQ("YES", a->GetValueText());
    EXPECT_EQ(a->GetValue(), b->GetValue());
}

// Both limits are inclusive: 1 and 100 pass for 1..100, while 0 and 101 fail. A text length of -1
// means no limit.
TEST_F(Settings, ValidationMessages)
{
    CFWCfgValuePool& pool = m_sect->GetPool();
    struct Case {
        CFWCfgSettingValue* value;
        const char* message;  // null: valid
    } cases[] = {
        {pool.GetNumberValue(0, 1, 100), "The minimum value (1) exceeds the value."},
        {pool.GetNumberValue(101, 1, 100), "The value can not exceed the maximum value (100)."},
        {pool.GetNumberValue(1, 1, 100), nullptr},
        {pool.GetNumberValue(100, 1, 100), nullptr},
        {pool.GetUnsignedValue(70, 0, 60), "The value can not exceed the maximum value (60)."},
        {pool.GetUnsignedValue(3, 5, 60), "The minimum value (5) exceeds the value."},
        {pool.GetUnsignedValue(60, 0, 60), nullptr},
        {pool.GetTextValue("abcd", nullptr, 3), "The length of the value exceeds maximum length for this setting."},
        {pool.GetTextValue("abc", nullptr, 3), nullptr},
        {pool.GetTextValue("abcdefgh", nullptr, -1), nullptr},
        {pool.GetChoiceOption("", 1, "d"), "Internal error! Not enough info in this value for this setting."},
        {pool.GetChoiceValue(1, 0, {}), "Internal error! No values to choose for this setting."},
    };
    for (const Case& c : cases) {
        CString message;
        EXPECT_EQ(c.message ? 0 : 1, c.value->Validate(message)) << c.value->GetText();
        // A valid value must leave the message empty. The null is replaced because EXPECT_STREQ
        // treats null and an empty string as different.
        EXPECT_STREQ(c.message ? c.message : "", message);
    }
    CFWCfgSettingsGroup group(&m_doc, m_sect, "X", "x");
    auto* setting = static_cast<CFWCfgSetting*>(group.CreateItem());
    // The new setting has neither name nor value, and the name is reported first. The value's
    // message appears only once a name is set.
    EXPECT_FALSE(setting->Validate());
    EXPECT_STREQ("Internal error! No name specified for this setting.", setting->GetErrorText());
    setting->SetName("S");
    EXPECT_FALSE(setting->Validate());
    EXPECT_STREQ("Internal error! No value can be specified for this setting.", setting->GetErrorText());
    setting->SetValue(pool.GetYesNoValue(0));
    EXPECT_TRUE(setting->Validate());
}

TEST_F(Settings, SetTextReadsNumbersSafely)
{
    CFWCfgNumberValue number(0, 5, -100, 100);
    // The fifth text sets -100, and "101" then leaves it alone because it is above 100.
    for (const char* text : {"  -42", "+7", "x", "99999999999999999999999", "-100", "101"})
        number.SetText(text);
    EXPECT_EQ(-100, number.GetValue());  // "101" and the huge one are out of range; "x" reads 0
    number.SetText("x");
    EXPECT_EQ(0, number.GetValue());
    CFWCfgUnsignedValue port(0, 1, 1, 65535);
    port.SetText("65537");  // cut to 16 bits: 1
    EXPECT_EQ(1, port.GetValue());
    // The cut to 16 bits comes before the range test: -1 turns into 65535 and is accepted, though
    // -1 itself is below the minimum of 1.
    port.SetText("-1");
    EXPECT_EQ(65535, port.GetValue());
    CFWCfgYesNoValue yes(0, 0);
    yes.SetText("yes");
    EXPECT_STREQ("YES", yes.GetText());
    // Null and an unknown word both leave the earlier YES in place.
    yes.SetText(nullptr);
    yes.SetText("maybe");
    EXPECT_STREQ("YES", yes.GetText());
}

TEST_F(Settings, ValueTests)
{
    CFWCfgSettingsGroup group(&m_doc, m_sect, "X", "x");
    auto* setting = static_cast<CFWCfgSetting*>(group.CreateItem());
    setting->SetValue(m_sect->GetTextValue("drop", nullptr, -1));
    // Words are compared whole and without regard to case: "drop" matches Drop, but not DropLog,
    // as the next line shows.
    EXPECT_EQ(1, CFWCfgSetting::IsValueOneOf(setting, {"DropLog", "Drop", "Log"}));
    EXPECT_EQ(0, CFWCfgSetting::IsValueOneOf(setting, {"DropLog", "Log"}));
    EXPECT_EQ(0, CFWCfgSetting::IsValueOneOf(nullptr, {"Drop"}));
    setting->SetValue(m_sect->GetTextValue("IGMPV2", nullptr, -1));
    EXPECT_EQ(1, CFWCfgSetting::IsValueInTable(setting, {{"IGMPv1", 1}, {"IGMPv2", 2}, {"IGMPv3", 3}}));
    setting->SetValue(m_sect->GetTextValue("2", nullptr, -1));
    // Only the names in the table count, so the text "2" does not match IGMPv2 through its number.
    EXPECT_EQ(0, CFWCfgSetting::IsValueInTable(setting, {{"IGMPv1", 1}, {"IGMPv2", 2}, {"IGMPv3", 3}}));
    setting->SetValue(m_sect->GetTextValue("", nullptr, -1));
    // An empty value matches nothing, even when the list or table contains an empty name.
    EXPECT_EQ(0, CFWCfgSetting::IsValueOneOf(setting, {""}));
    EXPECT_EQ(0, CFWCfgSetting::IsValueInTable(setting, {{"", 0}}));
}

}  // namespace
