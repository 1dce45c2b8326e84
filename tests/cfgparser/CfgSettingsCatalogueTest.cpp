// The settings catalogue as the configuration model reads it after a parse: which groups are
// present, and the packed entries of a group.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CfgTestSupport.h"
#include "cfgparser/CfgAccessors.h"
#include "cfgparser/CfgParser.h"

namespace {

using cfgtest::Parse;
using cfgtest::TargetPreset;

// Exercises the accessors that expose parsed settings: group names first, then the list of one
// group, then the entries packed inside it. A test parses a short SETTINGS text, under a chosen
// target version and module set where that matters, and compares what comes back. Groups() and
// List turn the raw arrays and pointers into strings and decoded entries. The parse result is
// shared state behind the accessors, so tests that parse more than once call Cfg_Cleanup in
// between, and the fixture calls it at the end.
class CfgSettingsCatalogueTest : public ::testing::Test {
protected:
    // Runs even when an ASSERT leaves a test body early and skips the cleanup inside a loop. After
    // a loop that finished, this is the second cleanup in a row, so Cfg_Cleanup has to accept
    // that.
    void TearDown() override { Cfg_Cleanup(); }
};

// The names are copied, so the result outlives Cfg_Cleanup. The returned count is the number of
// groups present, not the number written, so 64 slots must be enough for them all; otherwise the
// copy would run past the array.
std::vector<std::string> Groups() {
    const char* shortNames[64];
    const char* longNames[64];
    uint32_t n = Cfg_GetSettingsGroups(shortNames, longNames, 64);
    EXPECT_EQ(Cfg_GetSettingsGroupCount(), n);
    return std::vector<std::string>(shortNames, shortNames + n);
}

bool HasGroup(const std::string& name) {
    for (const std::string& g : Groups()) {
        if (g == name) return true;
    }
    return false;
}

// The entries of a group, each with its offset from the first.
struct Entry {
    size_t offset;
    const uint8_t* bytes;
    CfgSettingView view;
};

// Owns the list of one group and decodes its entries up front. The bytes pointers lead into the
// list's memory, so an Entry must not be used once its List is gone. A missing group gives a null
// list and no entries.
struct List {
    CfgSettingsList* list;
    std::vector<Entry> entries;
    explicit List(const char* group) : list(Cfg_GetSettingsList(group)) {
        const uint8_t* e = list ? list->entries : nullptr;
        for (uint32_t i = 0; list && i < list->count; ++i) {
            CfgSettingView v = CfgSettingDesc_Read(e);
            entries.push_back({size_t(e - list->entries), e, v});
            // Entries differ in length, so the size read from one leads to the next; there is no
            // fixed stride.
            e += v.size;
        }
    }
    ~List() { Cfg_FreeSettingsList(list); }
    // A copy would free the same list a second time.
    List(const List&) = delete;
    List& operator=(const List&) = delete;

    // Unlike the group lookup, this compares the exact case. The result points into the vector, so
    // adding one to it reaches the following entry.
    const Entry* Find(const std::string& name) const {
        for (const Entry& e : entries) {
            if (name == e.view.name) return &e;
        }
        return nullptr;
    }
};

TEST_F(CfgSettingsCatalogueTest, WithoutModulesElevenGroupsArePresentPlusUnknownWhenUsed) {
    const std::vector<std::string> base = {"IP",        "TCP",      "ICMP", "ARP",
                                           "State",     "ConnTimeouts", "LengthLim", "Frag",
                                           "Log",       "RemoteAdmin", "Misc"};
    ASSERT_EQ(Parse("SETTINGS\r\nTTLMin 4\r\nEND\r\n").ok, 1);
    EXPECT_EQ(Groups(), base);
    CfgSettingsList* none = Cfg_GetSettingsList("Unknown");
    EXPECT_EQ(none, nullptr);
    // The list a caller got for a missing group is freed like any other: nothing happens.
    Cfg_FreeSettingsList(none);
    EXPECT_EQ(Groups(), base);
    Cfg_Cleanup();

    ASSERT_EQ(Parse("SETTINGS\r\nNoSuchSetting 4\r\nEND\r\n").ok, 1);
    std::vector<std::string> withUnknown = base;
    // Unknown comes after the eleven others, at index 11 of 12.
    withUnknown.push_back("Unknown");
    EXPECT_EQ(Groups(), withUnknown);
    const char* longNames[64];
    const char* shortNames[64];
    ASSERT_EQ(Cfg_GetSettingsGroups(shortNames, longNames, 64), 12u);
    EXPECT_STREQ(longNames[0], "IP (Internet Protocol) Settings");
    EXPECT_STREQ(longNames[11], "Unrecognized settings");
}

TEST_F(CfgSettingsCatalogueTest, ASmallCapacityIsNeverOverrun) {
    const char* shortNames[5] = {};
    const char* longNames[5] = {};
    const char* sentinel = "untouched";
    shortNames[3] = longNames[3] = sentinel;
    // The return value is still the 11 groups present, though only three slots may be filled. Slot
    // 3 lies just past that capacity, and the checks below compare its address with the
    // sentinel's, not the text.
    EXPECT_EQ(Cfg_GetSettingsGroups(shortNames, longNames, 3), 11u);
    EXPECT_STREQ(shortNames[2], "ICMP");
    EXPECT_EQ(shortNames[3], sentinel);
    EXPECT_EQ(longNames[3], sentinel);
    EXPECT_EQ(Cfg_GetSettingsGroups(nullptr, nullptr, 0), 11u);
}

TEST_F(CfgSettingsCatalogueTest, GroupsFollowTheirVersionAndModuleConditions) {
    // Many rows sit on the two sides of a version boundary. With the same two modules, neither IDP
    // nor UpdateCenter is present at 8600000; UpdateCenter is at 8670000, IDP takes its place at
    // 8700000, and UpdateCenter is back at 8800000.
    const struct {
        uint32_t version;
        std::vector<const char*> modules;
        const char* group;
        bool present;
    } cases[] = {
        {8500000, {"RADIUS"}, "RADIUS", false},
        {8600000, {"RADIUS"}, "RADIUS", true},
        {8800000, {"PPP_SERVER", "SNMP", "HA", "IPSEC"}, "Profiler", false},
        {8600000, {"DEEPINSPECTION", "IDSUPDATES"}, "IDP", false},
        {8600000, {"DEEPINSPECTION", "IDSUPDATES"}, "UpdateCenter", false},
        {8670000, {"DEEPINSPECTION", "IDSUPDATES"}, "UpdateCenter", true},
        {8670000, {"DEEPINSPECTION", "IDSUPDATES"}, "IDP", false},
        {8700000, {"DEEPINSPECTION", "IDSUPDATES"}, "IDP", true},
        {8700000, {"DEEPINSPECTION", "IDSUPDATES"}, "UpdateCenter", false},
        {8799999, {"DEEPINSPECTION", "IDSUPDATES"}, "IDP", true},
        {8800000, {"DEEPINSPECTION", "IDSUPDATES"}, "IDP", false},
        {8800000, {"DEEPINSPECTION", "IDSUPDATES"}, "UpdateCenter", true},
        {8800000, {"DEEPINSPECTION"}, "UpdateCenter", false},
        {8000000, {}, "HwPerformance", false},
        {8100000, {}, "HwPerformance", true},
        {8300100, {}, "IfaceMon", false},
        {8300200, {}, "IfaceMon", true},
        {8810100, {"AVSE"}, "AVSE", false},
        {8810200, {"AVSE"}, "AVSE", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.group) + " at " + std::to_string(c.version));
        TargetPreset target(c.version, c.modules);
        ASSERT_EQ(Parse("").ok, 1);
        EXPECT_EQ(HasGroup(c.group), c.present);
        List list(c.group);
        EXPECT_EQ(list.list != nullptr, c.present);
        // The short name is matched in any case.
        List lower(std::string(c.group) == "RADIUS" ? "radius" : c.group);
        EXPECT_EQ(lower.list != nullptr, c.present);
        // Both lists are still alive here and are freed afterwards, when the loop body ends, so
        // freeing a list must not depend on the parse it came from.
        Cfg_Cleanup();
    }
    TargetPreset all(8600000, {"PPP_SERVER"});
    ASSERT_EQ(Parse("").ok, 1);
    EXPECT_EQ(Cfg_GetSettingsList("NoSuchGroup"), nullptr);
    EXPECT_EQ(Cfg_GetSettingsList(nullptr), nullptr);
    // A present group whose settings all need more is an empty list, not null.
    List ppp("PPP");
    ASSERT_NE(ppp.list, nullptr);
    EXPECT_EQ(ppp.list->count, 0u);
}

TEST_F(CfgSettingsCatalogueTest, EntriesCarryTheValueTheTextGaveAndTheDefinition) {
    for (uint32_t version : {8000000u, 8670000u}) {
        TargetPreset target(version, {});
        ASSERT_EQ(Parse("SETTINGS\r\nDefaultTTL 64\r\nEND\r\n").ok, 1);
        List ip("ip");
        ASSERT_NE(ip.list, nullptr);
        EXPECT_EQ(ip.entries.size(), version == 8000000 ? 18u : 25u);
        for (const Entry& e : ip.entries) {
            if (std::string(e.view.name) == "DefaultTTL") {
                EXPECT_EQ(e.view.type, CfgSettingType_Number);
                EXPECT_EQ(e.view.isSet, 1u);
                // The limits come from the definition, 1 to 255, although the description speaks
                // of 32-255.
                EXPECT_EQ(e.view.min, 1);
                EXPECT_EQ(e.view.max, 255);
                EXPECT_EQ(e.view.value, 64);
                EXPECT_EQ(e.view.size, 44u);
                EXPECT_STREQ(e.view.description,
                             "The default IP Time-To-Live of packets originated by this "
                             "Wardhollow (32-255)");
            } else {
                EXPECT_EQ(e.view.isSet, 0u) << e.view.name;
            }
        }
        const Entry* block = ip.Find("Block0000Src");
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->view.type, CfgSettingType_Enum);
        EXPECT_EQ(block->view.size, 124u);  // four keywords
        EXPECT_EQ(block->view.defaultValue, 2);
        // No line sets Block0000Src, so its value is the default.
        EXPECT_EQ(block->view.value, 2);
        ASSERT_EQ(block->view.keywordCount, 4u);
        // The keyword index is zero-based, so 3 is the last of the four.
        CfgSettingKeyword k = CfgSettingDesc_Keyword(block->bytes, 3);
        EXPECT_STREQ(k.keyword, "DropLog");
        EXPECT_EQ(k.number, 3);
        EXPECT_STREQ(k.description, "Drop and log the packet");
        const Entry* flag = ip.Find("LogChecksumErrors");
        ASSERT_NE(flag, nullptr);
        EXPECT_EQ(flag->view.size, 36u);
        EXPECT_EQ(flag->view.value, 1);
        Cfg_Cleanup();
    }
}

TEST_F(CfgSettingsCatalogueTest, EntriesArePackedBackToBack) {
    TargetPreset target(8400000, {"TIMESYNC", "SNMP"});
    ASSERT_EQ(Parse("SETTINGS\r\nTimeSync_TimeServerIP1 \"12345678\"\r\nEND\r\n").ok, 1);

    List tcp("TCP");
    ASSERT_NE(tcp.list, nullptr);
    const Entry* shortNumber = tcp.Find("TCPMSSMin");
    ASSERT_NE(shortNumber, nullptr);
    EXPECT_EQ(shortNumber->view.size, 38u);
    EXPECT_EQ(shortNumber->view.min, 60);
    EXPECT_EQ(shortNumber->view.max, 60000);
    EXPECT_EQ(shortNumber->view.value, 100);
    const Entry* next = shortNumber + 1;
    // The next entry follows the 38 bytes without padding. Its offset is even but no multiple of
    // 4, so code that reads entries cannot count on 4-byte alignment.
    EXPECT_EQ(next->offset, shortNumber->offset + 38);
    EXPECT_EQ(next->offset % 2, 0u);
    EXPECT_NE(next->offset % 4, 0u) << "an entry starts on a 2-byte boundary";

    List time("Timesync");
    const Entry* server = time.Find("TimeSync_TimeServerIP1");
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->view.size, 54u);
    // These fit offsets from the payload: the value starts at 12, its 8 characters and terminator
    // take 9 bytes, and the default starts at 21. The empty default adds one byte, 22 in all,
    // which leaves 32 of the 54 bytes before the payload.
    EXPECT_EQ(cfgdesc::Get<uint32_t>(server->bytes + cfgdesc::kPayload), 12u);
    EXPECT_EQ(cfgdesc::Get<uint32_t>(server->bytes + cfgdesc::kPayload + 4), 21u);
    EXPECT_STREQ(server->view.text, "12345678");
    EXPECT_STREQ(server->view.defaultText, "");
    EXPECT_EQ(server->view.maxLength, 64);
    EXPECT_EQ(server->view.isSet, 1u);

    List snmp("SNMP");
    for (const char* name : {"SNMPSysContact", "SNMPSysName", "SNMPSysLocation"}) {
        const Entry* e = snmp.Find(name);
        ASSERT_NE(e, nullptr) << name;
        EXPECT_EQ(e->view.size, 52u);
        EXPECT_EQ(cfgdesc::Get<uint32_t>(e->bytes + cfgdesc::kPayload + 4), 16u);
        EXPECT_STREQ(e->view.text, "N/A");
        EXPECT_STREQ(e->view.defaultText, "N/A");
        EXPECT_EQ(e->view.maxLength, 255);
    }
}

TEST_F(CfgSettingsCatalogueTest, UnknownLinesAreListedInLineOrderAsWritten) {
    // The REM line is listed too, without its REM, while spelling and quotes stay as typed.
    ASSERT_EQ(Parse("SETTINGS\r\nFirstThing 1 2\r\nREM secondTHING \"quoted\"\r\nEND\r\n").ok, 1);
    List unknown("unknown");
    ASSERT_NE(unknown.list, nullptr);
    ASSERT_EQ(unknown.entries.size(), 2u);
    const char* names[] = {"FirstThing", "secondTHING"};
    const char* texts[] = {"1 2", "\"quoted\""};
    for (size_t i = 0; i < 2; ++i) {
        const CfgSettingView& v = unknown.entries[i].view;
        EXPECT_STREQ(v.name, names[i]);
        EXPECT_STREQ(v.description, "");
        EXPECT_EQ(v.type, CfgSettingType_Text);
        EXPECT_EQ(v.isSet, 1u);
        EXPECT_EQ(v.dynamic, 0u);
        EXPECT_STREQ(v.text, texts[i]);
        // An unknown line has no default at all, hence null, where a known text setting with an
        // empty default gives an empty string.
        EXPECT_EQ(v.defaultText, nullptr);
        EXPECT_EQ(v.maxLength, -1);
        // The terminator counts and no padding follows: the first text gives 44 + 3 + 1 = 48, the
        // second, 8 characters with its quotes, gives 53.
        EXPECT_EQ(v.size, 44u + std::string(texts[i]).size() + 1);
    }
}

TEST_F(CfgSettingsCatalogueTest, DynamicSettingsAreMarkedWhetherSetOrNot) {
    TargetPreset target(8000000, {"TRANSPARENCY"});
    ASSERT_EQ(Parse("SETTINGS\r\nTransparency_CAMSize 100\r\nEND\r\n").ok, 1);
    List state("State");
    const Entry* max = state.Find("MaxConnections");
    ASSERT_NE(max, nullptr);
    // The dynamic mark belongs to the setting and isSet to the text: MaxConnections has no line
    // here and is still dynamic.
    EXPECT_EQ(max->view.dynamic, 1u);
    EXPECT_EQ(max->view.isSet, 0u);
    EXPECT_EQ(state.Find("LogOpenFails")->view.dynamic, 0u);
    List transparency("Transparency");
    EXPECT_EQ(transparency.Find("Transparency_CAMSize")->view.dynamic, 1u);
    EXPECT_EQ(transparency.Find("Transparency_CAMSize")->view.isSet, 1u);
    EXPECT_EQ(transparency.Find("Transparency_L3CSize")->view.dynamic, 1u);
    List misc("Misc");
    EXPECT_EQ(misc.Find("HighBuffers")->view.dynamic, 1u);
}

}  // namespace
