/*
 * Checks that log text comes out with control bytes and backslashes as \x and two hex digits, and
 * UTF-8 unchanged.
 */
#include "foundation/LogText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LogText, ControlBytesAndTheBackslashBecomeEscapes) {
    const struct {
        // A std::string can hold a zero byte, so that row passes its length of 8.
        std::string in;
        const char* out;
    } cases[] = {
        {"plain text, 100% \xc3\xa9", "plain text, 100% \xc3\xa9"},
        {"a\x1b[2Jb", "a\\x1B[2Jb"},
        {"line\r\nnext\ttab", "line\\x0D\\x0Anext\\x09tab"},
        {std::string("nul\0del\x7f", 8), "nul\\x00del\\x7F"},
        {"C:\\x1B", "C:\\x5Cx1B"},   // a literal escape in the text stays distinguishable
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(LogText_Escape(c.in), c.out) << c.in;
}

}  // namespace
