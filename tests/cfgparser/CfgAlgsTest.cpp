// ALG sections: definitions kept with their setting lines verbatim.
#include <gtest/gtest.h>

#include <string>

#include "CfgTestSupport.h"
#include "cfgparser/CfgAccessors.h"
#include "cfgparser/sections/CfgAlgs.h"

namespace {

using cfgtest::Parse;

// Definitions outlive the Parse call that made them, so they are dropped after each test;
// otherwise counts and name lookups would see those of the test before.
class CfgAlgsTest : public ::testing::Test {
protected:
    void TearDown() override { Cfg_Cleanup(); }

    static CfgAlgRec Get(uint32_t index, CfgOrigin* origin = nullptr) {
        CfgOrigin o;
        CfgAlgRec rec;
        // EXPECT is used because an ASSERT macro returns without a value and so cannot stand in a
        // function that returns a record.
        EXPECT_EQ(Cfg_GetAlg(origin ? origin : &o, &rec, index), 1);
        return rec;
    }
};

// The settings text starts after the first type line. The comment between name and type is
// therefore not in it, while the second type line is kept as an ordinary setting.
TEST_F(CfgAlgsTest, SettingLinesCommentsAndRemLinesAreKeptInOrder) {
    auto parsed = Parse("ALG\r\n"
                        "  name ftp1\r\n"
                        "  # between name and type\r\n"
                        "  type FTP\r\n"
                        "  ALLOW_SERVER_PASSIVE   yes\r\n"
                        "  # passive only\r\n"
                        "  REM ALLOW_SITE_EXEC no\r\n"
                        "  type HTTP\r\n"
                        "END\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    EXPECT_EQ(parsed.output, "");
    ASSERT_EQ(Cfg_GetAlgCount(), 1u);
    CfgOrigin origin;
    CfgAlgRec alg = Get(0, &origin);
    EXPECT_STREQ(alg.name, "ftp1");
    EXPECT_STREQ(alg.type, "FTP");
    // The origin is the name line, not the ALG line above it.
    EXPECT_EQ(origin.line, 2);
    EXPECT_EQ(origin.disabled, 0);
    // Indentation is dropped, but the spacing inside a line stays, as the three blanks before yes
    // show. Each kept line ends with CR LF.
    EXPECT_STREQ(alg.settings,
                 "ALLOW_SERVER_PASSIVE   yes\r\n"
                 "# passive only\r\n"
                 "REM ALLOW_SITE_EXEC no\r\n"
                 "type HTTP\r\n");
    EXPECT_EQ(Cfg_FindAlg("FTP1"), 1);
    EXPECT_EQ(Cfg_FindAlg("ftp2"), 0);
}

// Covers three shapes of a section: a disabled name line, no name at all, and a name that a
// disabled definition already uses, which is accepted.
TEST_F(CfgAlgsTest, DefinitionsFollowTheirSectionsInOrder) {
    ASSERT_EQ(Parse("ALG\r\nREM name first\r\ntype HTTP\r\nEND\r\n"
                    "ALG\r\ntype SMTP\r\nMAX_EMAIL_SIZE 10\r\nEND\r\n"
                    "ALG\r\nname first\r\ntype POP3\r\nEND\r\n").ok,
              1);
    ASSERT_EQ(Cfg_GetAlgCount(), 3u);
    CfgOrigin origin;
    CfgAlgRec first = Get(0, &origin);
    EXPECT_STREQ(first.name, "first");
    EXPECT_STREQ(first.settings, "");
    EXPECT_EQ(origin.disabled, 1);
    CfgAlgRec nameless = Get(1, &origin);
    EXPECT_STREQ(nameless.name, "");
    EXPECT_STREQ(nameless.type, "SMTP");
    // The origin line comes from the name line, so a definition without one reports 0.
    EXPECT_EQ(origin.line, 0);
    EXPECT_STREQ(nameless.settings, "MAX_EMAIL_SIZE 10\r\n");
    CfgAlgRec rec;
    EXPECT_EQ(Cfg_GetAlg(&origin, &rec, 3), 0);
    Cfg_Cleanup();
    EXPECT_EQ(Cfg_GetAlgCount(), 0u);
    EXPECT_EQ(Cfg_FindAlg("first"), 0);
}

// Names are defined in lower case and looked up in upper case, so each lookup must ignore case
// however many definitions there are.
TEST_F(CfgAlgsTest, EveryNameIsFoundWhateverTheNumberOfDefinitions) {
    std::string text;
    for (int i = 0; i < 300; ++i) text += "ALG\r\nname alg" + std::to_string(i) + "\r\ntype FTP\r\nEND\r\n";
    ASSERT_EQ(Parse(text).ok, 1);
    for (int i = 0; i < 300; ++i) EXPECT_EQ(Cfg_FindAlg(("ALG" + std::to_string(i)).c_str()), 1) << i;
    EXPECT_EQ(Cfg_FindAlg("alg300"), 0);
}

TEST_F(CfgAlgsTest, ALongLineGrowsTheTextByDoubling) {
    const std::string shortLine(994, 'a');   // 996 bytes with its line end
    const std::string longLine(3000, 'b');
    ASSERT_EQ(Parse("ALG\r\nname big\r\ntype HTTP\r\n" + shortLine + "\r\n" + longLine +
                    "\r\nEND\r\n").ok,
              1);
    const CfgAlg* alg = Cfg_AlgAt(0);
    ASSERT_NE(alg, nullptr);
    // The two lines take 996 + 3002 = 3998 bytes, and 4096 is the first power of two that holds
    // them with a terminator. Growth to the exact size would give another capacity.
    EXPECT_EQ(alg->settings.capacity, 4096);
    EXPECT_EQ(std::string(alg->settings.data), shortLine + "\r\n" + longLine + "\r\n");
}

// Until type is read, only the header words are accepted: a setting line such as ALLOW_READ is an
// error there, though it would be kept verbatim after type. A second name, or a name or type
// without a value, fails too.
TEST_F(CfgAlgsTest, HeaderLinesAreChecked) {
    const struct {
        const char* text;
        // The whole start of the report is spelled out for each case because the failing line
        // differs: 3 when a valid name line comes first, otherwise 2.
        const char* report;
    } cases[] = {
        {"ALG\r\nname a\r\nALLOW_READ yes\r\nEND\r\n",
         "CFG ERROR (S254) line 3 section 'ALG'\r\n  - Unknown argument to ALG definition"},
        {"ALG\r\nname a\r\nname b\r\nEND\r\n",
         "CFG ERROR (S232) line 3 section 'ALG'\r\n  - This ALG definition already has a name"},
        {"ALG\r\nname\r\nEND\r\n", "CFG ERROR (S233) line 2 section 'ALG'\r\n  - Unexpected end of line"},
        {"ALG\r\ntype\r\nEND\r\n", "CFG ERROR (S243) line 2 section 'ALG'\r\n  - Unexpected end of line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = Parse(c.text);
        EXPECT_EQ(parsed.ok, 0);
        EXPECT_NE(parsed.output.find(c.report), std::string::npos) << parsed.output;
        Cfg_Cleanup();
    }
}

}  // namespace
