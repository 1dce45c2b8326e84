/*
 * Checks how the engine drives the rows of a section table and what it reports. The fixture's
 * RecordingTable logs the calls its rows get, with phase, row, word, rest and line, and its react
 * hook lets a test make a chosen call fail. A parse begins the rows in table order, hands lines to
 * the open section, then runs Resolve, Finish and Final over the rows, while teardown visits them
 * in reverse. The target version is global, so the fixture sets it before and after each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CfgTestSupport.h"
#include "cfgparser/sections/CfgSections.h"
#include "cfgparser/CfgParser.h"
#include "cfgparser/engine/CfgEngine.h"

namespace {

using cfgtest::Call;
using cfgtest::Parse;
using cfgtest::RecordingTable;
using Rows = std::vector<std::string>;

const Rows kTableOrder = {"{ROOT}", "ALPHA", "RULES", "BETA", "{Pseudo row}"};
const Rows kReverseOrder = {"{Pseudo row}", "BETA", "RULES", "ALPHA", "{ROOT}"};

class CfgEngineTest : public ::testing::Test {
protected:
    void SetUp() override { Cfg_SetVersion(8000000); }
    void TearDown() override {
        Cfg_Cleanup();
        Cfg_SetVersion(8000000);
    }
    RecordingTable table;
};

TEST_F(CfgEngineTest, EmptyTextRunsEveryPassOnEveryRowAndPrintsNothing) {
    auto parsed = Parse("");
    EXPECT_EQ(parsed.ok, 1);
    EXPECT_EQ(parsed.output, "");
    std::vector<int32_t> phases;
    for (const Call& c : table.calls) phases.push_back(c.phase);
    // Phases 1, 7, 8 and 9 run once per row even without text. Each phase covers the five rows
    // before the next one starts, so a row's Resolve can count on Begin having run for the other
    // rows.
    EXPECT_EQ(phases, (std::vector<int32_t>{1, 1, 1, 1, 1, 7, 7, 7, 7, 7, 8, 8, 8, 8, 8, 9, 9, 9,
                                            9, 9}));
    EXPECT_EQ(table.RowsOf(CfgPhase_Resolve), kTableOrder);
    EXPECT_EQ(Cfg_GetLineIndex()->count, 0u);

    table.calls.clear();
    Cfg_Cleanup();
    EXPECT_EQ(table.RowsOf(CfgPhase_Release), kReverseOrder);
    EXPECT_EQ(table.RowsOf(CfgPhase_Free), kReverseOrder);
    // Five rows in two phases make ten calls: 0 to 4 are Release and 5 to 9 are Free, so no row is
    // freed while another still waits for its release.
    ASSERT_EQ(table.calls.size(), 10u);
    EXPECT_EQ(table.calls[4].phase, CfgPhase_Release);
    EXPECT_EQ(table.calls[5].phase, CfgPhase_Free);
}

TEST_F(CfgEngineTest, CommentsGoToTheirSectionAndIntoTheIndex) {
    const std::string text = "# first\r\n\n  ;  second\nALPHA\n\t#inner\nEND\n";
    auto parsed = Parse(text);
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    EXPECT_EQ(table.PhaseCalls(CfgPhase_Comment),
              (std::vector<Call>{{5, "{ROOT}", "# first", "first", 1},
                                 {5, "{ROOT}", ";  second", " second", 3},
                                 {5, "ALPHA", "#inner", "inner", 5}}));
    const CfgLineIndex* index = Cfg_GetLineIndex();
    ASSERT_EQ(index->count, 5u);
    const int32_t lines[] = {1, 3, 4, 5, 6};
    const char* texts[] = {text.c_str(), text.c_str() + 10, nullptr, text.c_str() + 28, nullptr};
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(index->entries[i].line, lines[i]);
        EXPECT_EQ(index->entries[i].text, texts[i]) << i;
    }
    // The handler's rest lost just one blank after the comment mark, while Cfg_CommentText skips
    // both.
    EXPECT_STREQ(Cfg_CommentText(index->entries[1].text), "second");
}

TEST_F(CfgEngineTest, LineLengthCountsTheLineEnd) {
    const std::string tooLong =
        "CFG ERROR: Line 1 (section {ROOT}) was too long (more than 8191 characters)\r\n";
    // characters includes the # but not the line end, and the limit applies to the two together.
    // 8188 with CR LF makes 8190 and passes, 8189 with CR LF makes 8191 and fails, and 8189 with
    // LF alone is 8190 again.
    const struct {
        size_t characters;
        const char* end;
        bool accepted;
    } cases[] = {
        {8188, "\r\n", true}, {8189, "\r\n", false}, {8189, "\n", true},
        {8190, "", true},     {8191, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.characters);
        auto parsed = Parse("#" + std::string(c.characters - 1, 'x') + c.end);
        EXPECT_EQ(parsed.ok, c.accepted ? 1 : 0);
        EXPECT_EQ(parsed.output, c.accepted ? "" : tooLong);
    }
}

TEST_F(CfgEngineTest, TextEndingInsideASectionIsAnErrorNamingTheSection) {
    auto parsed = Parse("RULES\r\nadd x\r\n");
    EXPECT_EQ(parsed.ok, 0);
    EXPECT_EQ(parsed.output, "CFG ERROR: Unexpected EOF at line 3 (section RULES)\r\n");
    EXPECT_EQ(table.RowsOf(CfgPhase_Abort), kReverseOrder);
    EXPECT_EQ(table.RowsOf(CfgPhase_Free), kReverseOrder);
    EXPECT_TRUE(table.PhaseCalls(CfgPhase_Resolve).empty());
}

TEST_F(CfgEngineTest, LineEndsOfAllFourKindsMayBeMixed) {
    auto parsed = Parse("ALPHA\r\na\n\rb\rc\nEND");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    EXPECT_EQ(table.PhaseCalls(CfgPhase_Line),
              (std::vector<Call>{{3, "ALPHA", "a", "", 2}, {3, "ALPHA", "b", "", 3},
                                 {3, "ALPHA", "c", "", 4}}));
    auto doubled = Parse("ALPHA\r\r\nEND\n");
    ASSERT_EQ(doubled.ok, 1);
    EXPECT_EQ(table.PhaseCalls(CfgPhase_SectionEnd).back().line, 3);
}

TEST_F(CfgEngineTest, SectionLinesReachTheHandlerWithWordAndRest) {
    auto parsed = Parse("alpha\n  add  one \t two \t\nREM off x\n RULES y\nrem END z\nREM BETA\nEND\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    EXPECT_EQ(table.PhaseCalls(CfgPhase_SectionStart),
              (std::vector<Call>{{2, "ALPHA", "(null)", "(null)", 1},
                                 {2, "BETA", "(null)", "(null)", 6}}));
    EXPECT_EQ(table.PhaseCalls(CfgPhase_Line),
              (std::vector<Call>{{3, "ALPHA", "add", "one \t two", 2},
                                 {3, "ALPHA", "RULES", "y", 4}}));
    EXPECT_EQ(table.PhaseCalls(CfgPhase_RemLine),
              (std::vector<Call>{{4, "ALPHA", "off", "x", 3}}));
    EXPECT_EQ(table.RowsOf(CfgPhase_SectionEnd), (Rows{"ALPHA", "BETA"}));
}

TEST_F(CfgEngineTest, HeaderLinesOutsideSections) {
    // {root} passes with no END after it, so it opens nothing that must be closed. {Pseudo row}
    // cannot be entered from text, because the line is split at the blank and row} counts as an
    // extra argument, a check made before the name is looked up. END has no special meaning
    // outside a section.
    const struct {
        const char* text;
        const char* report;  // null: accepted
    } cases[] = {
        {"{root}\n", nullptr},
        {"{Pseudo row}\n", "\r\nCFG ERROR (S1641) line 1 section '{ROOT}'\r\n"
                           "  - Unknown argument to section name\r\n"
                           "  {Pseudo row}\r\n"
                           "          ^^^^\r\n"},
        {"ALPHA extra words\n", "\r\nCFG ERROR (S1641) line 1 section '{ROOT}'\r\n"
                                "  - Unknown argument to section name\r\n"
                                "  ALPHA extra words\r\n"
                                "        ^^^^^\r\n"},
        {"# c\nNOPE\n", "\r\nCFG ERROR (S1665) line 2 section '{ROOT}'\r\n"
                        "  - Unknown section name\r\n"
                        "  NOPE\r\n"},
        {"END\n", "\r\nCFG ERROR (S1665) line 1 section '{ROOT}'\r\n"
                  "  - Unknown section name\r\n"
                  "  END\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = Parse(c.text);
        EXPECT_EQ(parsed.ok, c.report ? 0 : 1);
        EXPECT_EQ(parsed.output, c.report ? c.report : "");
        Cfg_Cleanup();
    }
}

TEST_F(CfgEngineTest, HandlerFailingWithoutMessageStillGetsAReport) {
    table.react = [](int32_t phase, const std::string&, char*, char*, CfgParseCtx*) {
        return phase == CfgPhase_Line ? 0 : 1;
    };
    auto parsed = Parse("ALPHA\n  bad line\nEND\n");
    EXPECT_EQ(parsed.ok, 0);
    // With no recorded error the report falls back to site 0 and the quoted line, whose own two
    // blanks follow the two of the report's indent.
    EXPECT_EQ(parsed.output, "\r\nCFG ERROR (S0) line 2 section 'ALPHA'\r\n    bad line\r\n");
}

TEST_F(CfgEngineTest, LaterPassFailureAbortsAndReleasesEveryRow) {
    for (int32_t failing : {int32_t(CfgPhase_Resolve), int32_t(CfgPhase_Finish)}) {
        SCOPED_TRACE(failing);
        // Clearing the log is enough between the two runs, because the failed parse has already
        // freed its rows. Otherwise the next parse would log a second Release and Free, and the
        // comparisons below would fail.
        table.calls.clear();
        table.react = [failing](int32_t phase, const std::string& row, char*, char*,
                                CfgParseCtx* ctx) {
            if (phase == failing && row == "RULES") return Cfg_ErrorNoLine(ctx, 77, "late");
            return 1;
        };
        auto parsed = Parse("ALPHA\nx\nEND\n");
        EXPECT_EQ(parsed.ok, 0);
        EXPECT_EQ(parsed.output, "\r\nCFG ERROR (S77) line 4 section 'RULES'\r\n  - late\r\n");
        EXPECT_EQ(table.RowsOf(CfgPhase_Abort), kReverseOrder);
        EXPECT_EQ(table.RowsOf(CfgPhase_Free), kReverseOrder);
        EXPECT_TRUE(table.PhaseCalls(CfgPhase_Final).empty());
    }
}

TEST_F(CfgEngineTest, BeginFailureStillReleasesTheRowsThatNeverBegan) {
    // BETA and the pseudo row never get Begin here, yet they do get Abort, Release and Free. A
    // handler must therefore cope with teardown when it has set nothing up.
    table.react = [](int32_t phase, const std::string& row, char*, char*, CfgParseCtx* ctx) {
        if (phase == CfgPhase_Begin && row == "RULES") return Cfg_ErrorNoLine(ctx, 5, "no memory");
        return 1;
    };
    auto parsed = Parse("ALPHA\nEND\n");
    EXPECT_EQ(parsed.ok, 0);
    EXPECT_EQ(table.RowsOf(CfgPhase_Begin), (Rows{"{ROOT}", "ALPHA", "RULES"}));
    EXPECT_EQ(table.RowsOf(CfgPhase_Abort), kReverseOrder);
    EXPECT_EQ(table.RowsOf(CfgPhase_Release), kReverseOrder);
    EXPECT_EQ(table.RowsOf(CfgPhase_Free), kReverseOrder);
    EXPECT_TRUE(table.PhaseCalls(CfgPhase_SectionStart).empty());
    EXPECT_EQ(parsed.output, "\r\nCFG ERROR (S5) line 0 section 'RULES'\r\n  - no memory\r\n");
}

TEST_F(CfgEngineTest, FirstRecordedErrorWins) {
    // Three errors are recorded in one call and the first is kept, with its marks under the token
    // it was given. A vaguer error added later on the way out thus cannot hide the cause.
    table.react = [](int32_t phase, const std::string&, char*, char* token, CfgParseCtx* ctx) {
        if (phase != CfgPhase_Line) return 1;
        Cfg_Error(ctx, 10, token, "first");
        Cfg_ErrorF(ctx, 11, nullptr, "second %d", 2);
        return Cfg_Error(ctx, 12, nullptr, "third");
    };
    auto parsed = Parse("ALPHA\nword\nEND\n");
    EXPECT_EQ(parsed.output,
              "\r\nCFG ERROR (S10) line 2 section 'ALPHA'\r\n  - first\r\n  word\r\n  ^^^^\r\n");
}

TEST_F(CfgEngineTest, RefusesANulByteInsideTheText) {
    // The length is spelled out because the string would otherwise end at the NUL byte: 6 + 6 + 4
    // = 16.
    const std::string text("ALPHA\nab\0cd\nEND\n", 16);
    auto parsed = Parse(text);
    EXPECT_EQ(parsed.ok, 0);
    EXPECT_EQ(parsed.output, "CFG ERROR: Line 2 (section ALPHA) contains a NUL character\r\n");
    EXPECT_TRUE(table.PhaseCalls(CfgPhase_Line).empty());

    // The length passed is 2 and the byte after it is b instead of the required NUL. The array has
    // this third byte so that looking at it stays within bounds.
    const char unterminated[] = {'#', 'a', 'b'};
    EXPECT_EQ(Cfg_ParseBuffer(unterminated, 2), 0);
    EXPECT_NE(std::string(Cfg_TakeOutput()).find("not terminated"), std::string::npos);
    EXPECT_EQ(Cfg_ParseBuffer(nullptr, 0), 0);
    Cfg_TakeOutput();
}

TEST_F(CfgEngineTest, ANewParseReleasesAParseThatWasNeverCleanedUp) {
    ASSERT_EQ(Parse("ALPHA\nEND\n").ok, 1);
    // What remains in the log belongs to the second parse, which first gives the old one its five
    // Release and five Free calls; its own Begin is call 10.
    table.calls.clear();
    ASSERT_EQ(Parse("").ok, 1);
    ASSERT_GE(table.calls.size(), 11u);
    EXPECT_EQ(table.calls[0].phase, CfgPhase_Release);
    EXPECT_EQ(table.calls[9].phase, CfgPhase_Free);
    EXPECT_EQ(table.calls[10].phase, CfgPhase_Begin);
}

TEST_F(CfgEngineTest, PlaintextHeadersAndTheirOptions) {
    // The version decides whether PLAINTEXT is accepted at all, which is why the first row uses
    // the lower one. Once it is accepted, BEFORE and a bare AFTER are errors, but an unknown name
    // after AFTER costs a warning and the section goes last.
    const struct {
        uint32_t version;
        const char* text;
        const char* output;  // exact capture
        int32_t ok;
    } cases[] = {
        {8000000, "X PLAINTEXT\nEND\n",
         "\r\nCFG ERROR (S1614) line 1 section '{ROOT}'\r\n  - This firewall is not configured to "
         "support the PLAINTEXT keyword\r\n  X PLAINTEXT\r\n    ^^^^^^^^^\r\n",
         0},
        {8400000, "X PLAINTEXT BEFORE RULES\nEND\n",
         "\r\nCFG ERROR (S1630) line 1 section '{ROOT}'\r\n  - Unknown plaintext section "
         "argument\r\n  X PLAINTEXT BEFORE RULES\r\n              ^^^^^^\r\n",
         0},
        {8400000, "X PLAINTEXT AFTER\nEND\n",
         "\r\nCFG ERROR (S1620) line 1 section '{ROOT}'\r\n  - Unexpected end of line\r\n"
         "  X PLAINTEXT AFTER\r\n",
         0},
        {8400000, "X plaintext after nowhere\nEND\n",
         "\r\nCfg Warning (S1626) line 1 section '{ROOT}':\r\n  - Unknown section name "
         "\"nowhere\". This plaintext section will be placed last.\r\n  X plaintext after "
         "nowhere\r\n",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Cfg_SetVersion(c.version);
        auto parsed = Parse(c.text);
        EXPECT_EQ(parsed.ok, c.ok);
        EXPECT_EQ(parsed.output, c.output);
        Cfg_Cleanup();
    }
}

TEST_F(CfgEngineTest, GlobalInitReportsTheFailingRowForTheLog) {
    table.react = [](int32_t phase, const std::string& row, char*, char*, CfgParseCtx* ctx) {
        if (phase == CfgPhase_GlobalInit && row == "BETA") {
            return Cfg_Error(ctx, 42, nullptr, "cannot start");
        }
        return 1;
    };
    EXPECT_EQ(Cfg_GlobalInit(), 0);
    EXPECT_EQ(table.RowsOf(CfgPhase_GlobalInit), (Rows{"{ROOT}", "ALPHA", "RULES", "BETA"}));
    EXPECT_STREQ(Cfg_TakeOutput(), "\r\nCFG ERROR (S42) line 0 section 'BETA'\r\n  - cannot start\r\n");

    table.react = nullptr;
    EXPECT_EQ(Cfg_GlobalInit(), 1);
    Cfg_GlobalShutdown();
    // The log was not cleared after the failed start, so a single reverse run of GlobalExit shows
    // that the failed start did not shut its rows down by itself.
    EXPECT_EQ(table.RowsOf(CfgPhase_GlobalExit), kReverseOrder);
}

TEST(CfgSectionTable, HasItsRowsInOrderEndingWithTheFreeRamChecker) {
    // A row without a handler ends the table. Lookups ignore case but need the whole name, so
    // CERTIFICATE does not find CERTIFICATES.
    const CfgSectionDef* table = Cfg_BuiltinSectionTable();
    int32_t rows = 0;
    while (table[rows].handler) ++rows;
    EXPECT_EQ(rows, kCfgSectionRows);
    EXPECT_STREQ(table[0].name, "{ROOT}");
    EXPECT_STREQ(table[12].name, "CERTIFICATES");
    EXPECT_STREQ(table[13].name, "IPSEC");
    EXPECT_STREQ(table[48].name, "{Free RAM checker}");
    EXPECT_STREQ(table[rows].name, "");
    EXPECT_EQ(Cfg_FindSection("certificates"), &table[12]);
    EXPECT_EQ(Cfg_FindSection("{free ram checker}"), &table[48]);
    EXPECT_EQ(Cfg_FindSection("CERTIFICATE"), nullptr);
}

TEST(CfgTarget, ModuleFlagsByNameInAnyCase) {
    Cfg_SetModule("ikev2", 1);
    EXPECT_EQ(Cfg_HasModule("IKEV2"), 1);
    Cfg_SetModule("IKEv2", 0);
    EXPECT_EQ(Cfg_HasModule("ikev2"), 0);
    // Setting an unknown name has no effect, and asking for it gives 0, as null does.
    Cfg_SetModule("NOT_A_MODULE", 1);
    EXPECT_EQ(Cfg_HasModule("NOT_A_MODULE"), 0);
    EXPECT_EQ(Cfg_HasModule(nullptr), 0);
}

}  // namespace
