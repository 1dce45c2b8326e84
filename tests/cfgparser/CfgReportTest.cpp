#include "cfgparser/engine/CfgReport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CfgTestSupport.h"
#include "cfgparser/CfgParser.h"
#include "cfgparser/engine/CfgEngine.h"

namespace {

const CfgSectionDef kRules = {CfgSect_Root, "RULES", nullptr};
const CfgSectionDef kRoot = {CfgSect_Root, "{ROOT}", nullptr};

// A context on one line, as the engine leaves it when a handler has cut the line up.
struct LineCtx {
    explicit LineCtx(const std::string& line) {
        std::memset(&ctx, 0, sizeof ctx);
        std::strcpy(work, line.c_str());
        std::strcpy(display, line.c_str());
        ctx.text = work;
        ctx.display = display;
        ctx.message = ctx.messageBuf;
        ctx.lineLength = int32_t(line.size());
        ctx.section = &kRules;
        ctx.line = 12;
    }
    // Points the error at a word of the line and terminates it there, as the tokenizer does.
    void ErrorAt(size_t column, size_t length, const char* message) {
        if (column + length < std::strlen(work)) work[column + length] = '\0';
        Cfg_Error(&ctx, 99, work + column, message);
    }
    CfgParseCtx ctx;
    char work[kCfgLineBufferSize];
    char display[kCfgDisplaySize];
};

std::string Capture(const std::function<void()>& print) {
    Cfg_TakeOutput();
    Cfg_SetCapture(1);
    print();
    return Cfg_TakeOutput();
}

TEST(CfgReportError, ShowsTheLineWithCaretsUnderTheOffendingWord) {
    LineCtx l("ALLOW lan all  http");
    l.ErrorAt(6, 3, "Unknown interface");
    EXPECT_EQ(Capture([&] { Cfg_ReportError(&l.ctx); }),
              "\r\nCFG ERROR (S99) line 12 section 'RULES'\r\n"
              "  - Unknown interface\r\n"
              "  ALLOW lan all  http\r\n"
              "        ^^^\r\n");
}

TEST(CfgReportError, CutsTheExcerptBeforeAFarColumn) {
    std::string line;
    for (int i = 0; i < 100; ++i) line += char('a' + i % 26);
    LineCtx l(line);
    l.ErrorAt(40, 2, "bad");
    std::string out = Capture([&] { Cfg_ReportError(&l.ctx); });
    EXPECT_EQ(out, "\r\nCFG ERROR (S99) line 12 section 'RULES'\r\n  - bad\r\n  ..." +
                       line.substr(15, 70) + "...\r\n  " + std::string(28, ' ') + "^^\r\n");
}

TEST(CfgReportError, CaretCountAndColumnEdgeCases) {
    const struct {
        const char* line;
        size_t column, length;
        const char* excerptAndCarets;
    } cases[] = {
        // A long word gets ten carets.
        {"x abcdefghijklmnopqrstuvwxy", 2, 25, "  x abcdefghijklmnopqrstuvwxy\r\n    ^^^^^^^^^^\r\n"},
        // An empty word at the end of the line: no caret line.
        {"word", 4, 0, "  word\r\n"},
        // Tabs before the word stay tabs in the caret line.
        {"a\tb \tword", 5, 4, "  a\tb \tword\r\n   \t  \t^^^^\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        LineCtx l(c.line);
        l.ErrorAt(c.column, c.length, "");
        EXPECT_EQ(Capture([&] { Cfg_ReportError(&l.ctx); }),
                  std::string("\r\nCFG ERROR (S99) line 12 section 'RULES'\r\n") +
                      c.excerptAndCarets);
    }
}

TEST(CfgReportError, TabsLineUpAlsoWhenTheExcerptIsCut) {
    std::string line = "\t" + std::string(49, 'x') + "\tword";
    LineCtx l(line);
    l.ErrorAt(51, 4, "m");
    std::string out = Capture([&] { Cfg_ReportError(&l.ctx); });
    std::string expectedCarets = "  " + std::string(3, ' ') + std::string(24, ' ') + "\t^^^^\r\n";
    EXPECT_NE(out.find("  ..." + line.substr(26) + "\r\n" + expectedCarets), std::string::npos)
        << out;
}

TEST(CfgReportWarning, OnlyFiveArePrintedAndTheRestAreCounted) {
    const struct {
        int warnings;
        const char* summary;
    } cases[] = {
        {5, ""},
        {6, "... there was 1 more warning.\r\n"},
        {7, "... there were 2 more warnings.\r\n"},
    };
    for (const auto& c : cases) {
        LineCtx l("  PIPE  p1\t  x");
        l.ctx.checkSite = 3;
        std::string out = Capture([&] {
            Cfg_ResetWarnings();
            for (int i = 0; i < c.warnings; ++i) Cfg_ReportWarning(&l.ctx, "odd", 0);
            Cfg_ReportWarningSummary();
        });
        std::string one = "\r\nCfg Warning (S3) line 12 section 'RULES':\r\n  - odd\r\n  PIPE p1 x\r\n";
        std::string expected;
        for (int i = 0; i < 5; ++i) expected += one;
        EXPECT_EQ(out, expected + c.summary) << c.warnings;
    }
}

TEST(CfgReportWarning, SectionFormAndMessagesThatEndTheirLine) {
    LineCtx l("x");
    l.ctx.checkSite = 8;
    std::string out = Capture([&] {
        Cfg_ResetWarnings();
        Cfg_ReportWarning(&l.ctx, "ends\r\n", 1);
        l.ctx.section = &kRoot;
        Cfg_ReportWarning(&l.ctx, "", 1);
        l.ctx.display = nullptr;
        Cfg_ReportWarning(&l.ctx, "no excerpt", 0);
        Cfg_ResetWarnings();
    });
    EXPECT_EQ(out,
              "\r\nCfg Warning (S8) section 'RULES':\r\n  - ends\r\n"
              "\r\nCfg Warning (S8):\r\n"
              "\r\nCfg Warning (S8) line 12 section '{ROOT}':\r\n  - no excerpt\r\n");
}

TEST(CfgCapture, PrintfIsCutAt511AndTheCaptureAt1999) {
    std::string out = Capture([] {
        EXPECT_EQ(Cfg_Printf("%s", std::string(600, 'a').c_str()), 511);
        EXPECT_EQ(Cfg_Printf("%s", ""), 0);
        for (int i = 0; i < 5; ++i) Cfg_Printf("%s", std::string(500, 'b').c_str());
    });
    EXPECT_EQ(out.size(), 1999u);
    EXPECT_EQ(out.substr(0, 511), std::string(511, 'a'));
    EXPECT_EQ(Cfg_Printf("off"), 0);
}

TEST(CfgCapture, TheErrorReportIsNeverCrowdedOutByWarnings) {
    cfgtest::RecordingTable table;
    table.react = [](int32_t phase, const std::string&, char*, char* token, CfgParseCtx* ctx) {
        if (phase != CfgPhase_Line) return 1;
        if (std::strcmp(token, "warn") == 0) {
            Cfg_Warn(ctx, 1, std::string(400, 'w').c_str());
            return 1;
        }
        return Cfg_Error(ctx, 2, token, "the real problem");
    };
    std::string text = "ALPHA\n";
    for (int i = 0; i < 9; ++i) text += "warn " + std::string(100, 'x') + "\n";
    text += "fail here\nEND\n";
    auto parsed = cfgtest::Parse(text);
    EXPECT_EQ(parsed.ok, 0);
    const std::string tail =
        "\r\nCFG ERROR (S2) line 11 section 'ALPHA'\r\n  - the real problem\r\n  fail here\r\n"
        "  ^^^^\r\n... there were 4 more warnings.\r\n";
    ASSERT_GT(parsed.output.size(), tail.size());
    EXPECT_EQ(parsed.output.substr(parsed.output.size() - tail.size()), tail);
    EXPECT_GT(parsed.output.size(), 1999u);
}

}  // namespace
