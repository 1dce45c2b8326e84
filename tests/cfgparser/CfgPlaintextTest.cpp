/*
 * Feeds small configuration texts to the parser and checks what is left in its process-wide
 * results: the spooled PLAINTEXT blocks, the index of meaningful lines, and the store of unknown
 * settings. A parse fills these results, the Cfg_ getters read them and Cfg_Cleanup empties them,
 * so each fixture test ends with a cleanup. The block list differs from the rest in that taking it
 * passes ownership to the caller, who must free it. The last two tests run without the fixture and
 * call the comment helper and the stores directly.
 */
#include <gtest/gtest.h>

#include <string>

#include "CfgTestSupport.h"
#include "cfgparser/CfgParser.h"
#include "cfgparser/engine/CfgTarget.h"

namespace {

using cfgtest::Parse;

class CfgPlaintextTest : public ::testing::Test {
protected:
    // The target version is set apart from the parse results, so teardown sets it again after the
    // cleanup instead of leaving 8400000 for whichever test runs next.
    void SetUp() override { Cfg_SetVersion(8400000); }
    void TearDown() override {
        Cfg_Cleanup();
        Cfg_SetVersion(8000000);
    }
};

// Copies by the stored length, so the comparison covers exactly the spooled bytes, including the
// closing CR LF.
std::string Text(const CfgPlaintextSection& s) { return std::string(s.text.data, size_t(s.text.length)); }

// Leading blanks survive, trailing blanks are dropped and each line ends in CR LF. The word RULES
// does not open a section inside a block. "end of block" closes the first block, so the end word
// matches in lower case and with words after it; "\tEND" shows that it may be indented.
TEST_F(CfgPlaintextTest, BlocksAreSpooledVerbatimAndHandedOverInTextOrder) {
    const std::string longLine(3000, 'L');
    auto parsed = Parse(
        "first PLAINTEXT AFTER RULES AFTER ipsec\n"
        "  indented line   \n"
        "\n"
        "# a comment\n"
        "RULES\n"
        "end of block\n"
        "second PLAINTEXT\n" +
        longLine + "\n" + "\tEND\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    CfgPlaintextSection* list = Cfg_TakePlaintextSections();
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list[0].name, "first");
    EXPECT_STREQ(list[0].after, "ipsec");
    EXPECT_EQ(Text(list[0]), "  indented line\r\n\r\n# a comment\r\nRULES\r\n");
    EXPECT_STREQ(list[1].name, "second");
    EXPECT_STREQ(list[1].after, "");
    // A line is cut to 2047 characters before CR LF is added, so 3000 characters become 2049
    // bytes.
    EXPECT_EQ(Text(list[1]), longLine.substr(0, 2047) + "\r\n");
    // An entry with an empty name and no text ends the list; callers walk up to it, as no count is
    // returned.
    EXPECT_STREQ(list[2].name, "");
    EXPECT_EQ(list[2].text.length, 0);
    EXPECT_EQ(Cfg_TakePlaintextSections(), nullptr);  // taken once
    Cfg_FreePlaintextSections(list);
}

// Reaching the end of the input closes the block, and the last line gets its CR LF although the
// input had no newline there.
TEST_F(CfgPlaintextTest, ABlockStillOpenAtTheEndIsClosed) {
    auto parsed = Parse("tail PLAINTEXT\nkept\nlast");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    CfgPlaintextSection* list = Cfg_TakePlaintextSections();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Text(list[0]), "kept\r\nlast\r\n");
    Cfg_FreePlaintextSections(list);
}

TEST_F(CfgPlaintextTest, ParseWithoutBlocksHandsOverNothingAndCleanupFreesAnUntakenList) {
    ASSERT_EQ(Parse("# only a comment\n").ok, 1);
    EXPECT_EQ(Cfg_TakePlaintextSections(), nullptr);
    Cfg_Cleanup();
    ASSERT_EQ(Parse("x PLAINTEXT\nline\nEND\n").ok, 1);
    Cfg_Cleanup();  // the list nobody took is freed here (the leak checker watches)
    EXPECT_EQ(Cfg_TakePlaintextSections(), nullptr);
}

TEST_F(CfgPlaintextTest, ABlockBeyondTheSizeCapFails) {
    std::string text = "big PLAINTEXT\n";
    const std::string line(2045, 'p');
    for (int i = 0; i < 4100; ++i) text += line + "\n";  // 2047 bytes a line with CR LF
    text += "END\n";
    auto parsed = Parse(text);
    EXPECT_EQ(parsed.ok, 0);
    EXPECT_NE(parsed.output.find("CFG ERROR (S213) line 4100 section '{ROOT}'\r\n"
                                 "  - Spooling >10MB plaintext section?!\r\n"),
              std::string::npos)
        << parsed.output;
    EXPECT_EQ(Cfg_TakePlaintextSections(), nullptr);
}

TEST_F(CfgPlaintextTest, TheIndexHoldsMeaningfulLinesOnly) {
    const std::string text =
        "   ### note\n"
        "CERTIFICATES\n"
        "\n"
        "REM\n"
        "; it's 'quoted'\n"
        "END\n"
        "p PLAINTEXT\n"
        "# spooled, not indexed\n"
        "END\n";
    ASSERT_EQ(Parse(text).ok, 1);
    const CfgLineIndex* index = Cfg_GetLineIndex();
    ASSERT_EQ(index->count, 5u);
    const int32_t lines[] = {1, 2, 5, 6, 7};
    for (uint32_t i = 0; i < index->count; ++i) EXPECT_EQ(index->entries[i].line, lines[i]);
    // This compares pointers: a comment entry points into the parsed text itself, so that text
    // must outlive the index. Entries for other lines carry a null pointer.
    EXPECT_EQ(index->entries[0].text, text.c_str());
    EXPECT_STREQ(Cfg_CommentText(index->entries[0].text), "note");
    EXPECT_STREQ(Cfg_CommentText(index->entries[2].text), "it's 'quoted'");
    EXPECT_EQ(index->entries[1].text, nullptr);
    EXPECT_EQ(index->entries[4].text, nullptr);
    EXPECT_STREQ(Cfg_CommentText(nullptr), "");
    Cfg_Cleanup();
    EXPECT_EQ(Cfg_GetLineIndex()->count, 0u);
}

// The 255 characters kept are counted after the comment marks, so a long comment read, written
// back with another indentation and read again keeps the same text.
TEST(CfgCommentText, KeepsTheSameTextWhateverTheLineBeganWith) {
    const std::string text = std::string(200, 'a') + " " + std::string(100, 'b');
    for (const char* prefix : {"#", " #", "  # ", "\t;;'", "# # "}) {
        SCOPED_TRACE(prefix);
        // The marks and the blanks among them are skipped first, then 255 characters are kept: 200
        // a, the space and 54 b.
        EXPECT_EQ(std::string(Cfg_CommentText((prefix + text + "\r\n").c_str())), text.substr(0, 255));
    }
    EXPECT_STREQ(Cfg_CommentText("  # short\r\nnext line"), "short");
    EXPECT_STREQ(Cfg_CommentText(" # "), "");
}

TEST(CfgTarget, UnknownSettingsKeepNameAndTextInOneBuffer) {
    ASSERT_EQ(Cfg_InitStores(), 1);
    Cfg_AddUnknownSetting("FooBar", "1 2 3");
    Cfg_AddUnknownSetting("Empty", "");
    const VChunk* store = Cfg_UnknownSettings();
    const char* text = Cfg_UnknownSettingsText()->data;
    ASSERT_EQ(store->count, 2u);
    auto* first = VChunk_At<CfgUnknownSetting>(*store, 0);
    auto* second = VChunk_At<CfgUnknownSetting>(*store, 1);
    EXPECT_STREQ(text + first->nameOffset, "FooBar");
    EXPECT_STREQ(text + first->textOffset, "1 2 3");
    EXPECT_STREQ(text + second->nameOffset, "Empty");
    EXPECT_STREQ(text + second->textOffset, "");
    // Strings are appended in the order name, text, next name, and records hold offsets into that
    // one buffer instead of pointers.
    EXPECT_LT(first->textOffset, second->nameOffset);
    ASSERT_EQ(Cfg_InitStores(), 1);  // a second parse starts empty
    EXPECT_EQ(Cfg_UnknownSettings()->count, 0u);
    EXPECT_EQ(Cfg_UnknownSettingsText()->length, 0);
    Cfg_FreeStores();
}

}  // namespace
