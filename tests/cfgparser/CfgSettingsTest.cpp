// The SETTINGS section end to end through the parser: how lines are read, checked and stored,
// where unknown lines go, and the rules tested at the section's END.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "CfgTestSupport.h"
#include "cfgparser/CfgAccessors.h"
#include "cfgparser/CfgParser.h"
#include "cfgparser/engine/CfgTarget.h"
#include "cfgparser/settings/CfgSettings.h"

namespace {

using cfgtest::Parse;
using cfgtest::TargetPreset;

// Runs SETTINGS text through the whole parser and checks the places where a line can leave its
// mark: the setting's slot, the store of unknown lines and the captured report. Section() wraps
// the lines under test, Warning() and Error() build the exact report text, and two case tables
// drive the larger tests. Target version and modules are fixed before a parse, because they decide
// which names and rules exist. Results are read before Cfg_Cleanup, which makes way for the next
// parse.
class CfgSettingsTest : public ::testing::Test {
protected:
    void TearDown() override { Cfg_Cleanup(); }
};

std::string Section(const std::string& lines) { return "SETTINGS\r\n" + lines + "END\r\n"; }

// Copies the name and text pairs out so that they compare as plain values. An item holds only
// offsets into the shared text buffer, where both strings must be zero-terminated.
std::vector<std::pair<std::string, std::string>> UnknownSettings() {
    std::vector<std::pair<std::string, std::string>> out;
    const VChunk* store = Cfg_UnknownSettings();
    const CfgBuf* text = Cfg_UnknownSettingsText();
    for (uint32_t i = 0; i < store->count; ++i) {
        const auto* item = VChunk_At<CfgUnknownSetting>(*store, i);
        out.emplace_back(text->data + item->nameOffset, text->data + item->textOffset);
    }
    return out;
}

// The head of a warning ends in a colon and that of an error does not, and their prefixes are
// spelled differently, so a search for one cannot match the other.
std::string Warning(int site, int line, const std::string& message) {
    return "\r\nCfg Warning (S" + std::to_string(site) + ") line " + std::to_string(line) +
           " section 'SETTINGS':\r\n  - " + message + "\r\n";
}

std::string Error(int site, int line, const std::string& message) {
    return "\r\nCFG ERROR (S" + std::to_string(site) + ") line " + std::to_string(line) +
           " section 'SETTINGS'\r\n  - " + message + "\r\n";
}

// One line and what it leaves behind. The slot is checked for failing lines too, where value and
// isSet show that it kept its default.
struct LineCase {
    const char* what;
    uint32_t version;
    std::vector<const char*> modules;
    std::string line;
    int32_t ok;
    std::string report;       // expected in the capture ("" : the capture stays empty)
    CfgSettingIndex setting;
    int32_t value;
    int32_t isSet;
};

TEST_F(CfgSettingsTest, ReadsEachKindOfLineAsTheDefinitionsSay) {
    // One character more than SNMPSysName accepts.
    const std::string tooLong(255, 'x');
    // The rows separate several outcomes. A number out of range is clamped, warned about and still
    // counts as set: TTLMin 0 becomes 1. An unknown keyword only warns, so Block0000Src stays at 2
    // with isSet 0. A value of the wrong kind fails the parse. Older names differ again:
    // NATLife_TCP 1 stores 1 in ConnLife_TCP but leaves isSet at 0, while MaxNATConnections, whose
    // setting is dynamic, sets it.
    const LineCase cases[] = {
        {"a number below its minimum is clamped and warned", 8000000, {}, "TTLMin 0", 1,
         Warning(226, 2, "TTLMin minimum value is 1"), CfgSetting_TTLMin, 1, 1},
        {"a number above its maximum is clamped", 8000000, {}, "DefaultTTL 300", 1,
         Warning(280, 2, "DefaultTTL maximum value is 255"), CfgSetting_DefaultTTL, 255, 1},
        {"a value below the description's range but inside the definition's is kept", 8000000,
         {}, "DefaultTTL 20", 1, "", CfgSetting_DefaultTTL, 20, 1},
        {"a name alone fails the parse", 8000000, {}, "TTLMin", 0,
         Error(226, 2, "Unexpected end of line"), CfgSetting_TTLMin, 3, 0},
        {"names match in any case and a number ends at its first non-digit", 8000000, {},
         "ttlmin 12abc", 1, "", CfgSetting_TTLMin, 12, 1},
        {"a negative number in a signed setting", 8400000, {"TIMESYNC"},
         "TimeSync_TimeZoneOffs -721", 1,
         Warning(1619, 2, "TimeSync_TimeZoneOffs minimum value is -720"),
         CfgSetting_TimeSync_TimeZoneOffs, -720, 1},
        {"a word without digits is no number", 8000000, {}, "TTLMin abc", 0,
         Error(226, 2, "Expected numerical value"), CfgSetting_TTLMin, 3, 0},
        {"a number beyond 32 bits is no number", 8000000, {}, "ARPExpire 4294967296", 0,
         Error(930, 2, "Expected numerical value"), CfgSetting_ARPExpire, 900, 0},
        {"an unknown keyword warns and keeps the setting as it was", 8000000, {},
         "Block0000Src foo", 1, Warning(160, 2, "Unknown Block0000Src value 'foo'"),
         CfgSetting_Block0000Src, 2, 0},
        {"a keyword in any case", 8000000, {}, "IPOPT_SR droplog", 1, "", CfgSetting_IPOPT_SR,
         6, 1},
        {"a disabled line counts like an active one", 8000000, {}, "REM TTLMin 5", 1, "",
         CfgSetting_TTLMin, 5, 1},
        {"a yes/no word", 8000000, {}, "LogNonIP4 off", 1, "", CfgSetting_LogNonIP4, 0, 1},
        {"a word that is no yes/no", 8000000, {}, "LogNonIP4 maybe", 0,
         Error(152, 2, "Expected boolean expression"), CfgSetting_LogNonIP4, 1, 0},
        {"an older name writes its setting without a range check or isSet", 8000000, {},
         "NATLife_TCP 1", 1, "", CfgSetting_ConnLife_TCP, 1, 0},
        {"an older name's errors carry its own S-number", 8000000, {}, "NATLife_UDP x", 0,
         Error(1094, 2, "Expected numerical value"), CfgSetting_ConnLife_UDP, 130, 0},
        {"the older name of a dynamic setting marks it set", 8000000, {},
         "MaxNATConnections 100000", 1, "", CfgSetting_MaxConnections, 100000, 1},
        {"an older name under its condition", 8000000, {"DHCP"}, "DHCPminimumLease 5", 1, "",
         CfgSetting_DHCP_MinimumLeaseTime, 5, 0},
        {"a short number takes no sign", 8000000, {"HA"}, "ClusterID -5", 0,
         Error(1581, 2, "Expected numerical value"), CfgSetting_ClusterID, 0, 0},
        {"a short number above its maximum", 8000000, {"HA"}, "ClusterID 100", 1,
         Warning(1581, 2, "ClusterID maximum value is 63"), CfgSetting_ClusterID, 63, 1},
        {"a short number below its minimum", 8000000, {}, "TCPMSSMin 40", 1,
         Warning(439, 2, "TCPMSSMin minimum value is 60"), CfgSetting_TCPMSSMin, 60, 1},
        {"a short number far beyond 16 bits is clamped before it is stored", 8000000, {},
         "MaxUDPLen 70000", 1, Warning(1121, 2, "MaxUDPLen maximum value is 65000"),
         CfgSetting_MaxUDPLen, 65000, 1},
        {"a text must be quoted", 8000000, {"SNMP"}, "SNMPSysName foo", 0,
         Error(1340, 2, "Expected quoted string value"), CfgSetting_SNMPSysName, 0, 0},
        {"a text longer than its maximum is refused whole", 8000000, {"SNMP"},
         "SNMPSysName \"" + tooLong + "\"", 0,
         Error(1340, 2, "String too long; maximum size is 254 characters"),
         CfgSetting_SNMPSysName, 0, 0},
        {"a ring size is a keyword, not a number", 8100000, {}, "Ringsize_e1000_rx 100", 1,
         Warning(1794, 2, "Unknown Ringsize_e1000_rx value '100'"),
         CfgSetting_Ringsize_e1000_rx, 64, 0},
        {"a keyword list numbered apart from its words", 8000000, {"NIC_NITROX2"},
         "NitroxCoreDistribution 1_1", 1, "", CfgSetting_NitroxCoreDistribution, 16777219, 1},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.what);
        TargetPreset target(c.version, c.modules);
        auto parsed = Parse(Section(c.line + "\r\n"));
        EXPECT_EQ(parsed.ok, c.ok) << parsed.output;
        if (c.report.empty()) {
            EXPECT_EQ(parsed.output, "");
        } else {
            // Searched for rather than compared whole, since the capture may hold more text around
            // the report.
            EXPECT_NE(parsed.output.find(c.report), std::string::npos) << parsed.output;
        }
        EXPECT_EQ(Cfg_SettingSlot(c.setting)->value, c.value);
        EXPECT_EQ(Cfg_SettingSlot(c.setting)->isSet, c.isSet);
        Cfg_Cleanup();
    }
}

TEST_F(CfgSettingsTest, TextsKeepEscapedQuotesWithoutTheirBackslash) {
    TargetPreset target(8000000, {"SNMP"});
    // The longest text accepted; the table above shows 255 characters being refused.
    const std::string longest(254, 'y');
    // An escaped quote does not end the text, and the words after the closing quote are dropped
    // without failing the parse.
    ASSERT_EQ(Parse(Section("SNMPSysName \"gw \\\"one\\\"\" trailing words\r\n"
                            "SNMPSysContact \"" + longest + "\"\r\n")).ok, 1);
    EXPECT_STREQ(Cfg_SettingText(CfgSetting_SNMPSysName), "gw \"one\"");
    EXPECT_EQ(Cfg_SettingText(CfgSetting_SNMPSysContact), longest);
    EXPECT_STREQ(Cfg_SettingText(CfgSetting_SNMPSysLocation), "N/A");
    EXPECT_EQ(Cfg_SettingSlot(CfgSetting_SNMPSysName)->isSet, 1);
    EXPECT_EQ(Cfg_SettingSlot(CfgSetting_SNMPSysLocation)->isSet, 0);
}

TEST_F(CfgSettingsTest, UnrecognisedLinesGoWordForWordToTheUnknownStore) {
    TargetPreset target(8600000, {});
    // TTLMinMulticast has a slot but is not accepted for this target, so its line is kept as
    // unknown and the slot stays unset. The blanks between name and text are dropped. A name
    // alone, which fails the parse for a known setting such as TTLMin, is kept here with an empty
    // text.
    auto parsed = Parse(Section("TTLMinMulticast 5\r\n"
                                "FooBar  one two\r\n"
                                "REM Lonely\r\n"
                                "TCPNewSynProtect yes\r\n"));
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    EXPECT_EQ(parsed.output, "");
    using Unknown = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(UnknownSettings(), (Unknown{{"TTLMinMulticast", "5"},
                                          {"FooBar", "one two"},
                                          {"Lonely", ""},
                                          {"TCPNewSynProtect", "yes"}}));
    EXPECT_EQ(Cfg_SettingSlot(CfgSetting_TTLMinMulticast)->isSet, 0);
}

TEST_F(CfgSettingsTest, AVersionWindowDecidesWhetherANameIsKnown) {
    // The rows test the edges of two windows: known from 8670000 to 8699999, unknown from 8700000
    // to 8700099, known again at 8700100. Where the name is known, Notify stores 1; elsewhere the
    // slot stays 0 and the line goes to the unknown store.
    const struct {
        uint32_t version;
        bool known;
    } cases[] = {{8669999, false}, {8670000, true}, {8699999, true},
                 {8700000, false}, {8700099, false}, {8700100, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        TargetPreset target(c.version, {});
        ASSERT_EQ(Parse(Section("ARPIPCollision Notify\r\n")).ok, 1);
        EXPECT_EQ(Cfg_SettingSlot(CfgSetting_ARPIPCollision)->value, c.known ? 1 : 0);
        EXPECT_EQ(UnknownSettings().size(), c.known ? 0u : 1u);
        Cfg_Cleanup();
    }
}

TEST_F(CfgSettingsTest, EveryParseStartsFromTheDefaults) {
    // Both settings leave their defaults, so the next parse shows whether anything is carried
    // over.
    ASSERT_EQ(Parse(Section("TTLMin 9\r\nLogNonIP4 no\r\n")).ok, 1);
    Cfg_Cleanup();
    // LogNonIP4 is not mentioned, so it must be back at 1 and unset. TTLMin appears in two
    // sections, and the later line wins.
    ASSERT_EQ(Parse("SETTINGS\r\nTTLMin 10\r\nEND\r\nSETTINGS\r\nttlmin 11\r\nEND\r\n").ok, 1);
    EXPECT_EQ(Cfg_SettingValue(CfgSetting_TTLMin), 11);
    EXPECT_EQ(Cfg_SettingValue(CfgSetting_LogNonIP4), 1);
    EXPECT_EQ(Cfg_SettingSlot(CfgSetting_LogNonIP4)->isSet, 0);
    Cfg_Cleanup();
    // Even an empty text resets the slots, so TTLMin reads 3 and not 11.
    ASSERT_EQ(Parse("").ok, 1);
    EXPECT_EQ(Cfg_SettingValue(CfgSetting_TTLMin), 3);
    EXPECT_EQ(Cfg_SettingSlot(CfgSetting_MaxConnections)->dynamic, 1);
    EXPECT_EQ(Cfg_SettingSlot(CfgSetting_TTLMin)->dynamic, 0);
}

TEST_F(CfgSettingsTest, TheWarningSummaryAtEndRestartsTheCount) {
    std::string lines;
    // Five of the seven warnings are printed, and the summary at END counts the other two.
    for (int i = 0; i < 7; ++i) lines += "TTLMin 0\r\n";
    auto parsed = Parse(Section(lines) + Section("TTLMin 0\r\n"));
    ASSERT_EQ(parsed.ok, 1);
    EXPECT_NE(parsed.output.find("... there were 2 more warnings.\r\n"), std::string::npos)
        << parsed.output;
    // The second section's warning is printed: the count started again.
    EXPECT_NE(parsed.output.find(Warning(226, 11, "TTLMin minimum value is 1")),
              std::string::npos)
        << parsed.output;
}

struct CrossCase {
    const char* what;
    uint32_t version;
    std::string lines;
    int32_t site;  // 0: passes
    const char* message;
};

TEST_F(CfgSettingsTest, TheRulesAtEndTieOptionsToTheirSizeValidation) {
    // The keywords are ranked, and a rule compares ranks: an option at ValidateLog or above needs
    // its size check at ValidateSilent or above. Some rows change one side and rely on the default
    // of the other: IPOptionSizes Ignore alone breaks S328, because IPOPT_SR already defaults high
    // enough. ValidateLogBad ranks below ValidateLog and so passes. The last row breaks both S348
    // and S455, and the earlier one is reported.
    const CrossCase cases[] = {
        {"the defaults pass", 8000000, "", 0, nullptr},
        {"IP option sizes ignored while source routes are dropped", 8000000,
         "IPOptionSizes Ignore\r\n", 328,
         "Setting IPOPT_SR to ValidateLog or greater implies IPOptionSizes>=ValidateSilent"},
        {"TCP option sizes ignored while low MSS is dropped", 8000000, "TCPOptionSizes Ignore\r\n",
         455, "Setting TCPMSSOnLow to Adjust or greater implies TCPOptionSizes>=ValidateSilent"},
        {"alternate checksum data stripped without the request", 8000000,
         "TCPOPT_ALTCHKREQ ValidateLog\r\n", 627,
         "Setting TCPOPT_ALTCHKDATA to StripSilent or greater implies "
         "TCPOPT_ALTCHKREQ>=StripSilent"},
        {"every IP option ignored passes", 8500000,
         "IPOptionSizes Ignore\r\nIPOPT_SR Ignore\r\nIPOPT_TS Ignore\r\nIPOPT_OTHER Ignore\r\n", 0,
         nullptr},
        {"router alert dropped from 8500000", 8500000,
         "IPOptionSizes Ignore\r\nIPOPT_SR Ignore\r\nIPOPT_TS Ignore\r\nIPOPT_OTHER Ignore\r\n"
         "IPOPT_RTRALT Drop\r\n",
         369, "Setting IPOPT_RTRALT to ValidateLog or greater implies IPOptionSizes>=ValidateSilent"},
        {"before 8500000 router alert is no setting and no rule", 8400000,
         "IPOptionSizes Ignore\r\nIPOPT_SR Ignore\r\nIPOPT_TS Ignore\r\nIPOPT_OTHER Ignore\r\n"
         "IPOPT_RTRALT Drop\r\n",
         0, nullptr},
        {"ValidateLogBad comes before ValidateLog", 8000000,
         "IPOptionSizes Ignore\r\nIPOPT_SR ValidateLogBad\r\nIPOPT_TS Ignore\r\n"
         "IPOPT_OTHER Ignore\r\n",
         0, nullptr},
        {"the first broken rule is the one reported", 8000000,
         "IPOptionSizes Ignore\r\nIPOPT_SR Ignore\r\nTCPOptionSizes Ignore\r\n", 348,
         "Setting IPOPT_TS to ValidateLog or greater implies IPOptionSizes>=ValidateSilent"},
    };
    for (const CrossCase& c : cases) {
        SCOPED_TRACE(c.what);
        TargetPreset target(c.version, {});
        const std::string text = Section(c.lines);
        auto parsed = Parse(text);
        if (c.site == 0) {
            EXPECT_EQ(parsed.ok, 1) << parsed.output;
            EXPECT_EQ(parsed.output, "");
        } else {
            EXPECT_EQ(parsed.ok, 0);
            int endLine = 2;
            for (char ch : c.lines) endLine += ch == '\n';
            EXPECT_NE(parsed.output.find(Error(c.site, endLine, c.message)), std::string::npos)
                << parsed.output;
        }
        Cfg_Cleanup();
    }
}

TEST_F(CfgSettingsTest, WithoutEndNoRuleRunsAndNoSummaryIsPrinted) {
    // The IPOptionSizes line would break S328 if the rules ran.
    std::string lines = "SETTINGS\r\nIPOptionSizes Ignore\r\n";
    // Six warnings are one more than the five that get printed, so a summary has something to
    // count.
    for (int i = 0; i < 6; ++i) lines += "TTLMin 0\r\n";
    auto parsed = Parse(lines);
    EXPECT_EQ(parsed.ok, 0);
    EXPECT_EQ(parsed.output.find("S328"), std::string::npos) << parsed.output;
    // The only summary is the engine's, after its report of the failed parse.
    size_t eof = parsed.output.find("Unexpected EOF");
    ASSERT_NE(eof, std::string::npos) << parsed.output;
    // The first match in the whole output is also the first after the EOF report, so no summary
    // comes before it.
    EXPECT_EQ(parsed.output.find("more warning"), parsed.output.find("more warning", eof));
}

}  // namespace
