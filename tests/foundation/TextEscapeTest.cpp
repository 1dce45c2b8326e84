/*
 * Checks that control bytes come out as a backslash, x and two upper-case hex digits, while other
 * bytes, among them backslashes and bytes above 0x7F, pass unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/TextEscape.h"

namespace {

TEST(TextEscape, ControlBytesFromOutsideAreWrittenAsHex) {
    const struct {
        // The nul row needs a std::string with its length given; a plain literal would end at the
        // zero byte.
        std::string in;
        unsigned flags;
        std::string out;
    } cases[] = {
        {"plain text, as it stands", 0, "plain text, as it stands"},
        {"\x1b[2Jcleared", 0, "\\x1B[2Jcleared"},
        {std::string("nul\0here", 8), 0, "nul\\x00here"},
        {"del\x7f", 0, "del\\x7F"},
        {"line\r\nforged\tline", 0, "line\\x0D\\x0Aforged\\x09line"},
        {"line\r\nkept\tline\x1b", TEXTESCAPE_KEEP_LINES, "line\r\nkept\tline\\x1B"},
        {"back\\slash \xE9t\xC3\xA9", 0, "back\\slash \xE9t\xC3\xA9"},
        {"", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        EXPECT_EQ(TextEscape_Controls(c.in, c.flags), c.out);
    }
}

}  // namespace
