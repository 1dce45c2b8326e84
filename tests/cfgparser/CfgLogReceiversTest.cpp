/*
 * Feeds configuration text to the parser and checks what it makes of log receivers: the records,
 * groups and message filters of LOGHOSTS, the XLOG blocks that refer to receivers, and the exact
 * warnings and errors. Parse returns a success flag and the printed output; the stored results are
 * then read through accessors, name lookups or the receiver list. Receivers, the version and the
 * section table are process-wide, so a test sets the version and table before it parses, and the
 * fixture resets them afterwards. Version 8670000 is the dividing line for much of the behaviour,
 * and many tests choose a value on one side of it.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "CfgTestSupport.h"
#include "cfgparser/CfgAccessors.h"
#include "cfgparser/CfgParser.h"
#include "cfgparser/engine/CfgEngine.h"
#include "cfgparser/sections/CfgLogReceivers.h"
#include "cfgparser/sections/CfgSections.h"
#include "tests/support/TestSupport.h"

namespace {

using cfgtest::Parse;

// TearDown puts back all three pieces of shared state that a test here may change. Without the
// table reset, later tests would still parse with kProbeTable, which has no NETOBJECTS row.
class CfgLogTest : public ::testing::Test {
protected:
    void TearDown() override {
        Cfg_Cleanup();
        Cfg_SetSectionTable(nullptr);
        Cfg_SetVersion(8000000);
    }
};

// Keeps the order of the member array, since the tests compare order as well as content. The group
// must not be null: lookups return null for an unknown name, and the result is dereferenced at
// once.
std::vector<std::string> MemberNames(const CfgLogReceiver* group) {
    std::vector<std::string> names;
    for (uint32_t i = 0; i < group->memberCount; ++i) names.push_back(group->members[i]->name);
    return names;
}

// ---- XLOG blocks ----

std::vector<CfgLogOptions> s_options;

// A row whose lines are "XLOG { ... }": each parses its block into a new options pair.
int32_t XlogProbe(int32_t phase, char* rest, char*, CfgParseCtx* ctx) {
    // Phases other than the line phase have nothing to do here and report success, so that the
    // parse goes on.
    if (phase != CfgPhase_Line) return 1;
    // No case expects level -7, so a level that the parser leaves unset shows up as a mismatch.
    CfgLogOptions options{-7, nullptr};
    char* after = Cfg_ParseLogOptions(rest, &options, ctx);
    // A null result means the block was malformed. Returning 0 then makes the whole Parse fail,
    // and no options are stored.
    if (after == nullptr) return 0;
    s_options.push_back(options);
    return 1;
}

// The list of secret words ends with a null pointer, and the table below ends with a row whose
// function is null. LOGHOSTS is in that table because the XLOG cases refer to a receiver defined
// there.
const char* const kLogHostSecrets[] = {"COMMUNITY", nullptr};
const CfgSectionDef kProbeTable[] = {
    {CfgSect_Root, "{ROOT}", nullptr},
    {CfgSect_LogHosts, "LOGHOSTS", kLogHostSecrets},
    {XlogProbe, "PROBE", nullptr},
    {nullptr, "", nullptr},
};

// The version changes the outcome for the same block: "DEST all-syslog" keeps its receiver at
// 8600000 but becomes "all" with a warning at 8670000. An unknown severity also differs, giving
// level 5 and srv1 below the line, and level 100 and "all" at 8700000. An unknown word such as FOO
// only warns, and the rest of the block still counts.
TEST_F(CfgLogTest, XlogBlocksGiveLevelAndReceiver) {
    const struct {
        uint32_t version;
        const char* block;
        // Levels run from 0 for emerg to 7 for debug, and 100 stands for the default severity.
        int32_t level;
        // An empty string here means that the receiver pointer is null, as after "FWLOG off".
        const char* receiver;
        const char* warning;  // check number of the warning printed, or ""
    } cases[] = {
        {8600000, "{ DEST all-syslog warning }", 4, "all-syslog", ""},
        {8670000, "{ DEST all-syslog warning }", 4, "all", "(S540)"},
        {8600000, "{ DEST srv1 chatty }", 5, "srv1", "(S449)"},
        {8700000, "{ DEST srv1 chatty }", 100, "all", "(S444)"},
        {8600000, "{ DEST SRV1 default }", 100, "srv1", ""},
        {8600000, "{ DEST none }", 100, "none", ""},
        {8600000, "{ OVKLOG yes SYSLOG crit }", 2, "all", ""},
        {8600000, "{ SYSLOG inform }", 6, "all-syslog", ""},
        {8600000, "{ SYSLOG in }", 100, "all-syslog", "(S516)"},
        {8600000, "{ SYSLOG debu FWLOG on }", 7, "all", ""},
        {8600000, "{ FWLOG off }", 100, "", ""},
        {8600000, "{ FOO SYSLOG emerg }", 0, "all-syslog", "(S525)"},
        {8600000, "{ }", 100, "all", ""},
        {8700000, "{ }", 100, "all", ""},
    };
    Cfg_SetSectionTable(kProbeTable);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block);
        Cfg_SetVersion(c.version);
        s_options.clear();
        // LOGHOSTS comes first so that srv1 exists by the time the PROBE line names it.
        auto parsed = Parse(std::string("LOGHOSTS\nNAME srv1 FWLOG 10.0.0.1 { }\nEND\nPROBE\nXLOG ") + c.block +
                            "\nEND\n");
        ASSERT_EQ(parsed.ok, 1) << parsed.output;
        ASSERT_EQ(s_options.size(), 1u);
        EXPECT_EQ(s_options[0].level, c.level);
        EXPECT_STREQ(s_options[0].receiver ? s_options[0].receiver->name : "", c.receiver);
        if (*c.warning) {
            EXPECT_NE(parsed.output.find(std::string("Cfg Warning ") + c.warning), std::string::npos) << parsed.output;
        } else {
            // A case without a warning must print nothing at all, so a stray message fails it too.
            EXPECT_EQ(parsed.output, "");
        }
        // srv1 is defined again in the next round, and a leftover one would cause a name
        // collision.
        Cfg_Cleanup();
    }
}

// The first case also pins the echoed line and its caret. The echo is indented by two spaces and
// "XLOG " takes five columns, so seven spaces put the caret under the D of DEST.
TEST_F(CfgLogTest, MalformedXlogBlocksFail) {
    const struct {
        const char* line;
        const char* report;
    } cases[] = {
        {"XLOG DEST all", "(S394) line 2 section 'PROBE'\r\n  - Expected braced section\r\n  XLOG DEST all\r\n       ^"},
        {"XLOG { DEST }", "(S420) line 2 section 'PROBE'\r\n  - Unexpected end of line"},
        {"XLOG { DEST nosuch }", "(S425) line 2 section 'PROBE'\r\n  - Unknown log receiver \"nosuch\""},
        {"XLOG { FWLOG }", "(S476) line 2 section 'PROBE'\r\n  - Unexpected end of line"},
        {"XLOG { FWLOG maybe }", "(S476) line 2 section 'PROBE'\r\n  - Expected boolean expression"},
        {"XLOG { SYSLOG }", "(S492) line 2 section 'PROBE'\r\n  - Unexpected end of line"},
    };
    Cfg_SetSectionTable(kProbeTable);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto parsed = Parse(std::string("PROBE\n") + c.line + "\nEND\n");
        EXPECT_EQ(parsed.ok, 0);
        EXPECT_NE(parsed.output.find(std::string("CFG ERROR ") + c.report), std::string::npos) << parsed.output;
    }
}

// Levels outside the scale, here 9 and -1, export as "ERROR", while 100 exports as "default". A
// null receiver exports as an empty name and not as "all".
TEST_F(CfgLogTest, LogOptionsExportSeverityAndReceiverNames) {
    const struct {
        int32_t level;
        const char* receiver;
        const char* severity;
    } cases[] = {
        {5, "all", "notice"}, {100, "", "default"}, {9, "", "ERROR"}, {0, "none", "emerg"},
        {2, "all-fwlog", "crit"}, {3, "", "err"}, {-1, "", "ERROR"},
    };
    for (const auto& c : cases) {
        CfgLogOptions options{c.level, *c.receiver ? Cfg_FindLogReceiver(c.receiver) : nullptr};
        CfgLogOptionsRec block{};
        Cfg_ExportLogOptions(&block, &options);
        EXPECT_STREQ(block.severity, c.severity) << c.level;
        EXPECT_STREQ(block.receiver, c.receiver) << c.level;
    }
    CfgLogOptionsRec block{};
    Cfg_ExportLogOptions(&block, Cfg_DefaultLogOptions());
    EXPECT_STREQ(block.severity, "default");
    EXPECT_STREQ(block.receiver, "");
}

// ---- LOGHOSTS ----

TEST_F(CfgLogTest, ReceiversBelow867WithGroupsAndOldStyleLines) {
    Cfg_SetVersion(8600000);
    auto parsed = Parse(
        "LOGHOSTS\n"
        "  NAME s1 SYSLOG 10.0.0.5 { FACILITY local3 PORT 5514 }\n"
        "  NAME s2 SYSLOG 10.0.0.6 { FACILITY local9 }\n"
        "  NAME f1 FWLOG 10.0.0.7 { } PBRTABLE main\n"
        "  NAME a1 SNMP2C 10.0.0.8 { COMMUNITY \"pub\" PORT 1162 REPEAT 3 ALARMTRIGGER crit }\n"
        "  NAME a2 SNMP2C 10.0.0.9 { COMMUNITY \"pub2\" ALARMTRIGGER none } SEVERITYFILTER { alert }\n"
        "  NAME grp GROUP { s1 f1 s2 S1 }\n"
        "  NAME Loghost_2 OVKLOG 10.0.0.1 { PORT 1000 }\n"
        "  10.0.0.9\n"
        "  REM 10.0.0.10 SYSLOG mail\n"
        "  10.0.0.11 SNMPTRAP\n"
        "END\n"
        "LOGMSGS\n"
        "  anything\n"
        "  more\n"
        "END\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    // The output is compared whole, so an extra warning fails the test. The two LOGMSGS lines give
    // a single warning, which carries no line number.
    EXPECT_EQ(parsed.output,
              "\r\nCfg Warning (S1816) line 3 section 'LOGHOSTS':\r\n"
              "  - Unknown syslog facility \"local9\", setting to \"local0\"\r\n"
              "  NAME s2 SYSLOG 10.0.0.6 { FACILITY local9 }\r\n"
              "\r\nCfg Warning (S2319) line 11 section 'LOGHOSTS':\r\n"
              "  - SNMP Traps not implemented yet.\r\n"
              "  10.0.0.11 SNMPTRAP\r\n"
              "\r\nCfg Warning (S832) section 'LOGMSGS':\r\n  - LOGMSGS is depricated\r\n");
    // Seven NAME lines and three old-style lines make ten. The REM line counts, the built-in
    // groups do not.
    ASSERT_EQ(Cfg_GetLogReceiverCount(), 10u);

    CfgOrigin origin;
    CfgLogReceiverRec rec;
    ASSERT_EQ(Cfg_GetLogReceiver(&origin, &rec, 0), 1);
    EXPECT_EQ(origin.line, 2);
    EXPECT_EQ(rec.kind, 2);
    EXPECT_STREQ(rec.name, "s1");
    EXPECT_EQ(rec.port, 5514);
    EXPECT_STREQ(rec.address, "10.0.0.5");
    EXPECT_STREQ(rec.facility, "local3");
    // A facility id is the syslog facility number times 8: local3 is 19 * 8 = 152, and the
    // fallback local0 is 16 * 8 = 128.
    EXPECT_EQ(rec.facilityOrPort, 152u);
    EXPECT_EQ(rec.defaultFilter, 1);
    EXPECT_EQ(rec.severityFilter, 0u);
    ASSERT_EQ(Cfg_GetLogReceiver(&origin, &rec, 1), 1);
    EXPECT_STREQ(rec.facility, "local0");
    EXPECT_EQ(rec.facilityOrPort, 128u);
    // Without a PORT each type has its own default: 514 for SYSLOG, 999 for FWLOG and 162 for
    // SNMP2C.
    EXPECT_EQ(rec.port, 514);
    ASSERT_EQ(Cfg_GetLogReceiver(&origin, &rec, 2), 1);
    EXPECT_EQ(rec.kind, 1);
    EXPECT_EQ(rec.port, 999);
    EXPECT_STREQ(rec.routingTable, "main");
    EXPECT_STREQ(rec.facility, "");
    ASSERT_EQ(Cfg_GetLogReceiver(&origin, &rec, 3), 1);
    EXPECT_EQ(rec.kind, 4);
    EXPECT_EQ(rec.port, 1162);
    EXPECT_STREQ(rec.community, "pub");
    EXPECT_EQ(rec.repeat, 3u);
    EXPECT_EQ(rec.portOrAlarmLevel, 2u);
    EXPECT_EQ(rec.facilityOrPort, 0u);
    ASSERT_EQ(Cfg_GetLogReceiver(&origin, &rec, 4), 1);
    EXPECT_EQ(rec.port, 162);
    // "ALARMTRIGGER none" is stored as all ones, because 0 would mean emerg.
    EXPECT_EQ(rec.portOrAlarmLevel, uint32_t(-1));
    // The filter has one bit for each severity level, so alert, which is level 1, gives 1 << 1 =
    // 2.
    EXPECT_EQ(rec.severityFilter, 2u);
    EXPECT_EQ(rec.defaultFilter, 1);  // below 8.67 whether or not SEVERITYFILTER was given

    // A group of three members (the repeated one counted once), below 8670000.
    ASSERT_EQ(Cfg_GetLogReceiver(&origin, &rec, 5), 1);
    EXPECT_EQ(rec.kind, 8);
    EXPECT_STREQ(rec.name, "grp");
    // The line lists s1 f1 s2 S1. Names match without regard to case, so S1 is s1 again and is not
    // added twice.
    ASSERT_EQ(rec.memberCount, 3u);
    ASSERT_NE(rec.members, nullptr);
    EXPECT_STREQ(rec.members[0], "s1");
    EXPECT_STREQ(rec.members[1], "f1");
    EXPECT_STREQ(rec.members[2], "s2");
    EXPECT_STREQ(rec.address, "");
    EXPECT_EQ(rec.defaultFilter, 0);
    // Freeing releases the member array and clears the pointer but leaves memberCount at 3, so the
    // count must not be used to index members afterwards. A second call on the same record is
    // allowed.
    Cfg_FreeLogReceiver(&rec);
    EXPECT_EQ(rec.members, nullptr);
    EXPECT_EQ(rec.memberCount, 3u);
    Cfg_FreeLogReceiver(&rec);
    EXPECT_EQ(rec.members, nullptr);

    // Old-style lines take the first free "Loghost_%d".
    const struct {
        const char* name;
        int32_t kind;
        int32_t disabled;
    } old[] = {{"Loghost_1", 1, 0}, {"Loghost_3", 2, 1}, {"Loghost_4", 0, 0}};
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(Cfg_GetLogReceiver(&origin, &rec, 7 + i), 1);
        EXPECT_STREQ(rec.name, old[i].name);
        EXPECT_EQ(rec.kind, old[i].kind);
        EXPECT_EQ(origin.disabled, old[i].disabled);
        EXPECT_EQ(origin.line, int32_t(9 + i));
    }
    EXPECT_EQ(Cfg_GetLogReceiver(&origin, &rec, 10), 0);

    // The built-in groups, in definition order; a group joins none of them.
    EXPECT_EQ(MemberNames(Cfg_FindLogReceiver("ALL")),
              (std::vector<std::string>{"s1", "s2", "f1", "Loghost_2", "Loghost_1", "Loghost_3", "Loghost_4"}));
    // Loghost_3 comes from the REM line: a disabled receiver still joins its groups. Loghost_4 has
    // kind 0 and is found in "all" alone.
    EXPECT_EQ(MemberNames(Cfg_FindLogReceiver("all-syslog")), (std::vector<std::string>{"s1", "s2", "Loghost_3"}));
    EXPECT_EQ(MemberNames(Cfg_FindLogReceiver("all-fwlog")),
              (std::vector<std::string>{"f1", "Loghost_2", "Loghost_1"}));
    // SNMP2C receivers live in a separate alarm list with its own "all", which is why the log
    // receiver lookup for a1 finds nothing.
    EXPECT_EQ(MemberNames(Cfg_FindAlarmReceiver("all")), (std::vector<std::string>{"a1", "a2"}));
    EXPECT_EQ(Cfg_FindLogReceiver("a1"), nullptr);
    EXPECT_STREQ(Cfg_FindAlarmReceiver("A1")->name, "a1");
    EXPECT_STREQ(Cfg_FindNameOwner("GRP"), "log receiver");

    Cfg_Cleanup();
    EXPECT_EQ(Cfg_GetLogReceiverCount(), 0u);
    EXPECT_EQ(Cfg_GetLogReceiver(&origin, &rec, 0), 0);
    EXPECT_EQ(Cfg_FindLogReceiver("s1"), nullptr);
    // The built-in groups survive the clean-up and are only emptied, so looking them up still
    // gives a usable pointer.
    EXPECT_EQ(Cfg_FindLogReceiver("all")->memberCount, 0u);
}

// A group's member array is made at its first member and grows: a group naming 20 receivers and
// the built-in groups they join keep every member in order, and a second parse after the
// clean-up starts them empty again.
TEST_F(CfgLogTest, GroupsOfManyMembersKeepThemInOrder) {
    Cfg_SetVersion(8600000);
    std::string text = "LOGHOSTS\n";
    std::vector<std::string> names;
    std::string groupLine = "  NAME grp GROUP {";
    for (int i = 0; i < 20; ++i) {
        names.push_back("r" + std::to_string(i));
        text += "  NAME " + names.back() + " SYSLOG 10.0.0." + std::to_string(i + 1) + " { }\n";
    }
    // The group names its members backwards, r19 down to r0, so its order can be told apart from
    // the definition order that the built-in groups must show.
    for (auto name = names.rbegin(); name != names.rend(); ++name) groupLine += " " + *name;
    text += groupLine + " }\nEND\n";
    // The second round would find 40 members in "all" if the clean-up left the first 20 behind.
    for (int parse = 0; parse < 2; ++parse) {
        SCOPED_TRACE(parse);
        auto parsed = Parse(text);
        ASSERT_EQ(parsed.ok, 1) << parsed.output;
        EXPECT_EQ(MemberNames(Cfg_FindLogReceiver("grp")), std::vector<std::string>(names.rbegin(), names.rend()));
        EXPECT_EQ(MemberNames(Cfg_FindLogReceiver("all")), names);
        EXPECT_EQ(MemberNames(Cfg_FindLogReceiver("all-syslog")), names);
        EXPECT_TRUE(MemberNames(Cfg_FindLogReceiver("all-fwlog")).empty());
        Cfg_Cleanup();
        EXPECT_EQ(Cfg_FindLogReceiver("all")->memberCount, 0u);
    }
}

// INCLUDE and EXCLUDE lines apply to the receiver named before them, so all five belong to f1. Two
// numbers combine into one id as the first times 100000 plus the second: "2 15" is 200015, and "3
// *" is 300000.
TEST_F(CfgLogTest, ReceiversFrom867WithDefaultSeveritiesAndFilters) {
    Cfg_SetVersion(8700000);
    auto parsed = Parse(
        "LOGHOSTS\n"
        "  NAME f1 FWLOG 10.0.0.7 { }\n"
        "  INCLUDE 300017 notice\n"
        "  EXCLUDE 2 15 COMMENT \"too chatty\"\n"
        "  INCLUDE 3 *\n"
        "  INCLUDE 1000\n"
        "  INCLUDE 3 16 DEFAULT\n"
        "  NAME f2 FWLOG 10.0.0.8 { } SEVERITYFILTER { emerg alert }\n"
        "  NAME f3 FWLOG 10.0.0.9 { } SEVERITYFILTER { default debug }\n"
        "  NAME a1 SNMP2C 10.0.0.6 { COMMUNITY \"x\" ALARMTRIGGER crit }\n"
        "  NAME s1 SYSLOG 10.0.0.5 { }\n"
        "  NAME g GROUP { f1 }\n"
        "  10.0.0.20\n"
        "END\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    EXPECT_NE(parsed.output.find("Cfg Warning (S2198) line 6 section 'LOGHOSTS':\r\n  - Not a valid log id number"),
              std::string::npos);
    EXPECT_NE(parsed.output.find("(S2000) line 10"), std::string::npos);
    EXPECT_NE(parsed.output.find("(S1728) line 12 section 'LOGHOSTS':\r\n  - GROUP is depricated, will create a "
                                 "empty group for now"),
              std::string::npos);
    const struct {
        uint32_t index;
        int32_t defaultFilter;
        uint32_t mask;
    } cases[] = {{0, 1, 127}, {1, 0, 3}, {2, 0, 128}, {3, 1, 3}, {4, 1, 127}, {5, 0, 0}, {6, 1, 127}};
    CfgOrigin origin;
    CfgLogReceiverRec rec;
    for (const auto& c : cases) {
        ASSERT_EQ(Cfg_GetLogReceiver(&origin, &rec, c.index), 1);
        EXPECT_EQ(rec.defaultFilter, c.defaultFilter) << rec.name;
        EXPECT_EQ(rec.severityFilter, c.mask) << rec.name;
        Cfg_FreeLogReceiver(&rec);
    }
    // From 8670000 on, a GROUP line creates an empty group whatever it lists, so f1 is not a
    // member and no array is made.
    ASSERT_EQ(Cfg_GetLogReceiver(&origin, &rec, 5), 1);
    EXPECT_EQ(rec.memberCount, 0u);
    EXPECT_EQ(rec.members, nullptr);

    ASSERT_EQ(Cfg_GetLogReceiver(&origin, &rec, 0), 1);
    // The list is sorted by id, not by line: 300017 comes first in the text and last here. A
    // missing severity reads as 100, and an EXCLUDE, which takes none, as -1. The id 1000 draws a
    // warning but is kept.
    const struct {
        uint32_t id;
        int32_t include;
        int32_t severity;
        const char* comment;
    } filters[] = {{1000, 1, 100, ""},
                   {200015, 0, -1, "too chatty"},
                   {300000, 1, 100, ""},
                   {300016, 1, 100, ""},
                   {300017, 1, 5, ""}};
    const CfgLogIdFilter* f = rec.messageFilters;
    for (const auto& want : filters) {
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->id, want.id);
        EXPECT_EQ(f->include, want.include);
        EXPECT_EQ(f->severity, want.severity);
        EXPECT_STREQ(f->comment, want.comment);
        f = f->next;
    }
    EXPECT_EQ(f, nullptr);
}

TEST_F(CfgLogTest, ManyFiltersStayInIdOrderWhateverTheLineOrder) {
    std::string text = "LOGHOSTS\nNAME f1 FWLOG 10.0.0.7 { }\n";
    // A fixed permutation of 3000 ids: i * 1237 mod 3000 runs over every residue.
    for (uint32_t i = 0; i < 3000; ++i) text += "INCLUDE " + std::to_string(100000 + (i * 1237) % 3000) + "\n";
    // The failed parse has already read the 3000 ids, and no clean-up follows it. The next parse
    // repeats them all, so it can succeed only if nothing was left over.
    ASSERT_EQ(Parse(text + "EXCLUDE 100005\nEND\n").ok, 0);  // a repeated id
    auto parsed = Parse(text + "END\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    // Comparing each id with a running number catches gaps as well as wrong order; the count at
    // the end catches a list that stops early.
    uint32_t expected = 100000;
    uint32_t count = 0;
    for (const CfgLogIdFilter* f = Cfg_LogReceiverAt(0)->filters; f; f = f->next, ++expected, ++count) {
        ASSERT_EQ(f->id, expected);
    }
    EXPECT_EQ(count, 3000u);
}

TEST_F(CfgLogTest, MalformedLinesFailWithTheirCheck) {
    const std::string defs =
        "LOGHOSTS\nNAME f1 FWLOG 10.0.0.7 { }\nNAME a1 SNMP2C 10.0.0.6 { COMMUNITY \"c\" }\n";
    const struct {
        std::string line;
        const char* report;
    } cases[] = {
        {"NAME a9 SNMP2C 10.0.0.6 { PORT 1162 }", "(S2018) line 4 section 'LOGHOSTS'\r\n  - Missing 'COMMUNITY'"},
        {"EXCLUDE 300017\nEXCLUDE 300017",
         "(S2811) line 5 section 'LOGHOSTS'\r\n  - Multiple definitions of the same ID 300017 (300017)\n  EXCLUDE 300017\r\n"},
        {"INCLUDE 3x", "(S2156) line 4 section 'LOGHOSTS'\r\n  - Log id may only contain numbers"},
        {"INCLUDE 0", "(S2159) line 4 section 'LOGHOSTS'\r\n  - Unable to parse the number 0"},
        {"INCLUDE 99999999999", "(S2159)"},
        {"INCLUDE", "(S2150) line 4 section 'LOGHOSTS'\r\n  - Unexpected end of line"},
        {"INCLUDE 3", "(S2172) line 4 section 'LOGHOSTS'\r\n  - Unexpected end of line"},
        {"INCLUDE 3 1x", "(S2182) line 4 section 'LOGHOSTS'\r\n  - Log message id may only contain numbers"},
        {"INCLUDE 3 100000", "(S2188) line 4 section 'LOGHOSTS'\r\n  - Log message id 100000 is too large"},
        {"INCLUDE 3 * loud", "(S2216) line 4 section 'LOGHOSTS'\r\n  - Unknown severity\r\n"},
        {"EXCLUDE 3 * notice", "(S2235) line 4 section 'LOGHOSTS'\r\n  - Unknown argument\r\n"},
        {"INCLUDE 3 * COMMENT nope", "(S2228) line 4 section 'LOGHOSTS'\r\n  - Expected quoted string value"},
        {"INCLUDE 3 * notice COMMENT \"a\" extra", "(S2235)"},
        {"NAME x FOO", "(S2024) line 4 section 'LOGHOSTS'\r\n  - Unknown parameter \"FOO\""},
        {"NAME", "(S1699)"},
        {"NAME x", "(S1713)"},
        {"NAME x SYSLOG", "(S1797) line 4 section 'LOGHOSTS'\r\n  - Unexpected end of line"},
        {"NAME x SYSLOG 1.2.3", "(S1797) line 4 section 'LOGHOSTS'\r\n  - Expected IP address"},
        {"NAME x SYSLOG 1.2.3.4", "(S1799) line 4 section 'LOGHOSTS'\r\n  - Expected braced section"},
        {"NAME x SYSLOG 1.2.3.4 { PORT 70000 }", "(S1821) line 4 section 'LOGHOSTS'\r\n  - Expected numerical 16-bit value"},
        {"NAME x SYSLOG 1.2.3.4 { FACILITY }", "(S1810)"},
        {"NAME x SYSLOG 1.2.3.4 { BOGUS }", "(S1824) line 4 section 'LOGHOSTS'\r\n  - Unknown argument to 'SYSLOG' loghost type"},
        {"NAME x FWLOG 1.2.3.4 { PORT }", "(S1852) line 4 section 'LOGHOSTS'\r\n  - Unexpected end of line"},
        {"NAME x FWLOG 1.2.3.4 { X }", "(S1855) line 4 section 'LOGHOSTS'\r\n  - Unknown argument to 'FWLOG' loghost type"},
        {"NAME x OVKLOG", "(S1839)"},
        {"NAME x OVKLOG 1.2.3.4", "(S1841)"},
        {"NAME x SNMP2C 1.2.3.4 { COMMUNITY pub }", "(S1980) line 4 section 'LOGHOSTS'\r\n  - Expected quoted string value"},
        {"NAME x SNMP2C 1.2.3.4 { REPEAT x COMMUNITY \"a\" }", "(S1985) line 4 section 'LOGHOSTS'\r\n  - Expected numerical value"},
        {"NAME x SNMP2C 1.2.3.4 { ALARMTRIGGER loud COMMUNITY \"a\" }", "(S2009) line 4 section 'LOGHOSTS'\r\n  - Unknown log level"},
        {"NAME x SNMP2C 1.2.3.4 { ALARMTRIGGER }", "(S1989)"},
        {"NAME x SNMP2C 1.2.3.4 { PORT }", "(S1976)"},
        {"NAME x SNMP2C", "(S1963)"},
        {"NAME x SNMP2C 1.2.3.4", "(S1965)"},
        {"NAME g GROUP { nosuch }", "(S1773) line 4 section 'LOGHOSTS'\r\n  - Unknown loghost \"nosuch\""},
        {"NAME g GROUP { }", "(S1782) line 4 section 'LOGHOSTS'\r\n  - Expected loghost name"},
        {"NAME g GROUP f1", "(S1743)"},
        {"NAME g GROUP { f1 } PBRTABLE x", "(S2035) line 4 section 'LOGHOSTS'\r\n  - Unknown parameter \"PBRTABLE\""},
        {"NAME f9 FWLOG 1.2.3.4 { } SEVERITYFILTER { loud }", "(S2066) line 4 section 'LOGHOSTS'\r\n  - Unknown severity \"loud\""},
        {"NAME f9 FWLOG 1.2.3.4 { } SEVERITYFILTER x", "(S2054)"},
        {"NAME f9 FWLOG 1.2.3.4 { } PBRTABLE", "(S2041)"},
        {"NAME f9 FWLOG 1.2.3.4 { } BOGUS", "(S2077) line 4 section 'LOGHOSTS'\r\n  - Unknown parameter \"BOGUS\""},
        {"NAME f9 FWLOG 1.2.3.4 { } PBRTABLE t1",
         "(S1229) line 6 section 'LOGHOSTS'\r\n  - Unable to find the routing table \"t1\"\r\n"},
        {"notanaddress", "(S2294) line 4 section 'LOGHOSTS'\r\n  - Expected IP address"},
        {"1.2.3.4 SYSLOG", "(S2306)"},
        {"1.2.3.4 PBRTABLE", "(S2337)"},
        {"NAME f1 SYSLOG 1.2.3.4 { }", "(S880) line 4 section 'LOGHOSTS'\r\n  - Name collides with previously defined log receiver name"},
        {"NAME all FWLOG 1.2.3.4 { }", "(S880)"},
        {"NAME A1 FWLOG 1.2.3.4 { }",
         "(S1708) line 4 section 'LOGHOSTS'\r\n  - Name collides with previously defined alarm receiver name"},
    };
    // The GROUP cases need a version below 8670000, since from there on the member list is no
    // longer used.
    Cfg_SetVersion(8600000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto parsed = Parse(defs + c.line + "\nEND\n");
        EXPECT_EQ(parsed.ok, 0);
        EXPECT_NE(parsed.output.find(std::string("CFG ERROR ") + c.report), std::string::npos) << parsed.output;
        // A failed parse leaves no receivers behind, not even the two valid ones defined first, so
        // this loop needs no clean-up of its own.
        EXPECT_EQ(Cfg_GetLogReceiverCount(), 0u);
    }
    // Filters need a receiver: none at the start of a section, none after a group from 8.67.
    EXPECT_NE(Parse("LOGHOSTS\nINCLUDE 3 *\nEND\n").output.find("(S2148) line 2 section 'LOGHOSTS'\r\n  - No loghost "
                                                               "has been specified"),
              std::string::npos);
    // The receiver that filters apply to is forgotten at END: f1 still exists here, but the second
    // section starts without one.
    EXPECT_NE(Parse("LOGHOSTS\nNAME f1 FWLOG 1.2.3.4 { }\nEND\nLOGHOSTS\nINCLUDE 3 *\nEND\n").output.find("(S2148)"),
              std::string::npos);
    Cfg_SetVersion(8670000);
    // The filter does not fall back to a1, the last real receiver before the group.
    EXPECT_NE(Parse(defs + "NAME g GROUP { f1 }\nINCLUDE 3 *\nEND\n").output.find("(S2148)"), std::string::npos);
}

// The section that comes second reports the collision, whichever of the two it is. Names are
// compared without regard to case. The generated Loghost_1 and the built-in "all" take up names
// too, the latter even in a text without LOGHOSTS.
TEST_F(CfgLogTest, NetworkObjectsAndLogReceiversShareOneNameSpace) {
    const struct {
        const char* text;
        const char* report;
    } cases[] = {
        {"NETOBJECTS\nweb 10.0.0.1\nEND\nLOGHOSTS\nNAME web FWLOG 1.2.3.4 { }\nEND\n",
         "(S880) line 5 section 'LOGHOSTS'\r\n  - Name collides with previously defined network object name"},
        {"LOGHOSTS\nNAME web FWLOG 1.2.3.4 { }\nEND\nNETOBJECTS\nWEB 10.0.0.1\nEND\n",
         "(S880) line 5 section 'NETOBJECTS'\r\n  - Name collides with previously defined log receiver name"},
        {"LOGHOSTS\n1.2.3.4\nEND\nNETOBJECTS\nloghost_1 10.0.0.1\nEND\n", "(S880) line 5 section 'NETOBJECTS'"},
        {"NETOBJECTS\nall 10.0.0.1\nEND\n", "(S880) line 2 section 'NETOBJECTS'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = Parse(c.text);
        EXPECT_EQ(parsed.ok, 0);
        EXPECT_NE(parsed.output.find(std::string("CFG ERROR ") + c.report), std::string::npos) << parsed.output;
    }
    // An address field takes a network object's name.
    auto parsed = Parse("NETOBJECTS\nlogsrv 10.0.0.44\nEND\nLOGHOSTS\nNAME s SYSLOG logsrv { }\nlogsrv\nEND\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    // The receiver holds the address looked up from the object, while addressText keeps the name
    // as written. The second receiver is an old-style line made of the object name alone.
    EXPECT_STREQ(Ip_ToTextTemp(Cfg_LogReceiverAt(0)->address), "10.0.0.44");
    EXPECT_STREQ(Cfg_LogReceiverAt(1)->addressText, "logsrv");
}

// Python's LOG_ constants already include the factor of 8, so they can be compared directly with
// the ids here. Names that the module does not define are left out of its output.
TEST_F(CfgLogTest, FacilityTableMatchesPythonSyslog) {
    if (!fltest::RequirePeerTool("python3")) return;
    auto r = fltest::RunPython(
        "import syslog\n"
        "for n in ['auth','authpriv','cron','daemon','ftp','kern','lpr','mail','news','syslog','user','uucp']"
        " + ['local%d' % i for i in range(8)]:\n"
        "    code = getattr(syslog, 'LOG_' + n.upper(), None)\n"
        "    if code is not None: print(n, code)\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream lines(r.out);
    std::string name;
    int code = 0, rows = 0;
    while (lines >> name >> code) {
        ++rows;
        EXPECT_EQ(Cfg_LogFacilityId(name.c_str()), code) << name;
        // The same name is read again from two bytes into a longer buffer. The temporary string
        // lives until the end of the full expression, so the pointer stays valid for the call.
        EXPECT_EQ(Cfg_LogFacilityId(("  " + name).c_str() + 2), code);
        EXPECT_STREQ(Cfg_LogFacilityName(code), name.c_str());
    }
    EXPECT_GE(rows, 19);  // python's module may lack LOG_FTP
    // "security" is a second name for auth, 4 * 8 = 32. Lookup ignores case, and an unknown name
    // gives -1.
    EXPECT_EQ(Cfg_LogFacilityId("security"), 32);
    EXPECT_EQ(Cfg_LogFacilityId("LOCAL3"), 152);
    EXPECT_EQ(Cfg_LogFacilityId("local8"), -1);
}

// The planted values stand where a masking rule could miss them: after a misspelt keyword, with a
// space inside, after a lower-case keyword with an equals sign, and with no keyword at all. Each
// case prints its line in a message, so the echo has to be masked.
TEST_F(CfgLogTest, PlantedCommunitiesNeverReachTheCapture) {
    Cfg_SetVersion(8700000);
    const struct {
        const char* line;
        // The word the caret is expected under. Where the quoted value is itself the bad word, its
        // masked form is expected. An empty string also marks the one case that parses
        // successfully.
        const char* caretWord;
    } cases[] = {
        {"NAME a2 SNMP2C 10.0.0.6 { COMMUNITY \"s3cr3t-two\" PORT 99999 }", "99999"},
        {"NAME a2 SNMP2C 10.0.0.6 { COMUNITY \"s3cr3t-two\" }", "COMUNITY"},
        {"NAME a2 SNMP2C 10.0.0.6 { COMMUNITY \"s3cr3t two\" BOGUS }", "BOGUS"},
        {"NAME a2 SNMP2C 10.0.0.6 { community=\"s3cr3t-two\" }", "community"},
        {"NAME a2 SNMP2C 10.0.0.6 { PORT 1 \"s3cr3t-two\" }", "\"**********\""},
        {"NAME a2 SYSLOG 10.0.0.6 { FACILITY \"s3cr3t-two\" }", ""},  // a warning only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto parsed = Parse(std::string("LOGHOSTS\n"
                                        "NAME a1 SNMP2C 10.0.0.5 { COMMUNITY \"s3cr3t-one\" ALARMTRIGGER crit }\n") +
                            c.line + "\nEND\n");
        EXPECT_EQ(parsed.ok, *c.caretWord ? 0 : 1);
        // At this version ALARMTRIGGER draws a warning, which makes the parser echo the first,
        // valid COMMUNITY line as well.
        EXPECT_NE(parsed.output.find("(S2000)"), std::string::npos) << parsed.output;
        // The shorter search string catches a mask that hides only the start of a value.
        EXPECT_TRUE(cfgtest::SecretsHidden(parsed, {"s3cr3t", "cr3t"}, c.caretWord));
    }
}

}  // namespace
