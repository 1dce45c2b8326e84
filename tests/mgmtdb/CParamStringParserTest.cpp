// The line and token reader of the database files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mgmtdb/CParamStringParser.h"

namespace {

// Collects lines until GetLine(true) returns an empty string. That can only mean the end here,
// because empty lines are skipped.
std::vector<std::string> Lines(const std::string& text) {
    CParamStringParser p;
    p.SetBuffer(const_cast<char*>(text.data()), text.size(), CParamStringParser::copyBuffer);
    std::vector<std::string> lines;
    for (const char* l = p.GetLine(true); *l; l = p.GetLine(true)) lines.push_back(l);
    return lines;
}

TEST(CParamStringParser, LinesSkipEmptyOnesAndKeepLeadingBlanks) {
    using V = std::vector<std::string>;
    EXPECT_EQ(Lines("A 1\r\n\r\n  \r\nB 2"), (V{"A 1", "B 2"}));
    // Both carriage returns go as trailing blanks, while the leading spaces stay.
    EXPECT_EQ(Lines("  KEY value\r\r\n"), (V{"  KEY value"}));
    EXPECT_EQ(Lines("A\nB\r\nC"), (V{"A", "B", "C"}));
    EXPECT_EQ(Lines(std::string("A 1\nB\0 2\nC 3", 13)), (V{"A 1", "B"}));   // a NUL ends the text
    EXPECT_EQ(Lines(""), V{});
}

TEST(CParamStringParser, TokensAndRest) {
    CParamStringParser p;
    p.SetText("KEY   the value");
    EXPECT_STREQ(p.GetToken(false), "KEY");
    EXPECT_STREQ(p.GetRest(), "the value");

    // With a delimiter given, a blank no longer ends the token, so "a b=c" yields "a b". The
    // delimiter met is handed back, or NUL when the text ended first.
    p.SetText("a b=c");
    char end = 0;
    EXPECT_STREQ(p.GetToken(false, "=", &end), "a b");
    EXPECT_EQ(end, '=');
    EXPECT_STREQ(p.GetToken(false, "=", &end), "c");
    EXPECT_EQ(end, '\0');
    EXPECT_STREQ(p.GetToken(false), "");   // at the end of the text
}

TEST(CParamStringParser, SetTextDropsTrailingBlanksAndPlacesTheCursor) {
    CParamStringParser p;
    p.SetText("  x  \t");
    EXPECT_STREQ(p.GetRest(), "x");
    p.SetText(nullptr);
    EXPECT_STREQ(p.GetLine(true), "");
    // The byte 0x85 is above ASCII and must not be taken for a blank.
    p.SetText("\x85word  ");
    EXPECT_STREQ(p.GetToken(false), "\x85word");
}

// Exceptions are thrown as pointers, so whoever catches one must call Delete, which also clears
// the parser's pending exception.
TEST(CParamStringParser, ReadingPastTheEndThrowsWithAnExcerpt) {
    CParamStringParser p;
    std::string blank = " \r\n\t\r\n";
    p.SetBuffer(blank.data(), blank.size(), CParamStringParser::copyBuffer);
    try {
        // With false, running out of lines throws; with true it returns an empty string.
        p.GetLine(false);
        FAIL() << "no exception";
    } catch (CParamStringParserException* e) {
        EXPECT_EQ(e->m_code, CParamStringParserException::noLine);
        EXPECT_EQ(e->m_position, -1);
        EXPECT_STREQ(e->m_excerpt, "");
        EXPECT_EQ(p.GetPendingException(), e);
        e->Delete();
        EXPECT_EQ(p.GetPendingException(), nullptr);
    }

    // Only blanks left for a token: code 1, excerpt from the current start.
    std::string text = "abcdefghijklmnopqrstuvwxyz   ";
    CParamStringParser q;
    q.SetBuffer(text.data(), text.size(), CParamStringParser::copyBuffer);
    EXPECT_STREQ(q.GetToken(false), "abcdefghijklmnopqrstuvwxyz");
    CParamStringParserException* caught = nullptr;
    try {
        q.GetToken(false);
    } catch (CParamStringParserException* e) {
        caught = e;
    }
    ASSERT_NE(caught, nullptr);
    EXPECT_EQ(caught->m_code, CParamStringParserException::noToken);
    // The excerpt keeps the first 16 characters, a to p, and marks the cut with three dots.
    EXPECT_STREQ(caught->m_excerpt, "abcdefghijklmnop...");
    EXPECT_GE(caught->m_position, 26);
    {
        // The exception outlives its parser here. The parser must clear m_reader when it is
        // destroyed, or the later Delete would work with a dangling pointer.
        CParamStringParser gone;
        try {
            gone.GetLine(false);
        } catch (CParamStringParserException* e) {
            EXPECT_EQ(e->m_reader, &gone);
            caught->Delete();
            caught = e;
        }
    }
    EXPECT_EQ(caught->m_reader, nullptr);   // the reader went first
    caught->Delete();
}

}  // namespace
