// The encoding step of XML text: strict UTF-8 kept, anything else read as Windows-1252.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/TestSupport.h"
#include "foundation/SecretWipe.h"
#include "foundation/XmlText.h"

namespace {

TEST(XmlTextEncoding, Table)
{
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"plain", "plain"},
        {"caf\xE9", "caf\xC3\xA9"},
        {"\x80", "\xE2\x82\xAC"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},                // already UTF-8
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},      // four-byte form kept
        {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},  // unassigned
        {"\xC0\xAF", "\xC3\x80\xC2\xAF"},              // overlong: not UTF-8
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},  // surrogate: not UTF-8
        {"\xC3", "\xC3\x83"},                          // truncated sequence
        {"\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"},  // above U+10FFFF
        {"\xC3\xA9\xE9", "\xC3\x83\xC2\xA9\xC3\xA9"},  // mixed: the whole value is converted
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.out, XmlText_ToUtf8(c.in)) << fltest::ToHex(c.in);
        EXPECT_TRUE(XmlText_IsUtf8(XmlText_ToUtf8(c.in))) << fltest::ToHex(c.in);
    }
}

TEST(XmlTextEncoding, EveryHighByteAgreesWithPythonsCp1252)
{
    auto result = fltest::RunPython(
        "import sys\n"
        "for b in range(0x80, 0x100):\n"
        "    try:\n"
        "        sys.stdout.write('%02x %s\\n' % (b, bytes([b]).decode('cp1252').encode('utf-8').hex()))\n"
        "    except UnicodeDecodeError:\n"
        "        pass\n");
    ASSERT_EQ(0, result.exitCode) << result.err;
    int checked = 0;
    size_t at = 0;
    while (at < result.out.size()) {
        size_t end = result.out.find('\n', at);
        std::string line = result.out.substr(at, end - at);
        at = end + 1;
        unsigned byte = std::stoul(line.substr(0, 2), nullptr, 16);
        std::string expected = fltest::FromHex(line.substr(3));
        EXPECT_EQ(expected, XmlText_ToUtf8(std::string(1, static_cast<char>(byte)))) << line;
        ++checked;
    }
    EXPECT_EQ(123, checked);  // the assigned bytes of the code page
}

TEST(XmlTextEncoding, EscapeAndCommentConvertFirst)
{
    std::string out;
    bool dropped = false;
    XmlText_AppendEscaped(out, "a<\xE9>#\x01", &dropped);
    EXPECT_EQ("a&lt;\xC3\xA9&gt;&num;", out);
    EXPECT_TRUE(dropped);
    EXPECT_EQ("x- -\xE2\x82\xAC- ", XmlText_Comment("x--\x80-"));
}

// The fixed-buffer form writes exactly what the growing form writes, or the longest start of
// whole pieces that fits: an entity or a character of several bytes is never cut.
TEST(XmlTextEscapeInto, WholePiecesOnlyAndAlwaysTerminated)
{
    struct Case {
        std::string text;
        size_t size;
        bool whole;
        std::string out;
    } cases[] = {
        {"a<b", 7, true, "a&lt;b"},
        {"a<b", 6, false, "a&lt;"},
        {"ab&c", 6, false, "ab"},   // "&amp;" is not started
        {"a\xE9", 4, true, "a\xC3\xA9"},
        {"a\xE9", 3, false, "a"},  // the two bytes of U+00E9 go whole or not at all
        {"\x01x#", 7, true, "x&num;"},
        {"abc", 1, false, ""},
        {"", 1, true, ""},
    };
    for (const Case& c : cases) {
        char buffer[32];
        std::memset(buffer, 'Z', sizeof buffer);
        size_t written = 99;
        EXPECT_EQ(c.whole, XmlText_EscapeInto(buffer, c.size, c.text, &written)) << fltest::ToHex(c.text);
        EXPECT_EQ(c.out, std::string(buffer)) << fltest::ToHex(c.text);
        EXPECT_EQ(c.out.size(), written);
        if (c.whole) {
            std::string grown;
            XmlText_AppendEscaped(grown, c.text, nullptr);
            EXPECT_EQ(grown, c.out);
        }
    }
}

// Secrets are masked '*' for byte, so a line keeps its layout.
TEST(SecretMask, SpansAndKnownTextsKeepTheLayout)
{
    std::string line = "AUTH a PSK { ASCII \"s3cret\" }";
    Secret_MaskSpan(line.data() + 20, 6);
    EXPECT_EQ("AUTH a PSK { ASCII \"******\" }", line);

    struct Case {
        std::string text;
        std::string secret;
        std::string out;
    } cases[] = {
        {"pw=abc; again abc.", "abc", "pw=***; again ***."},
        {"aaaa", "aa", "****"},
        {"nothing here", "xyz", "nothing here"},
        {"empty secret", "", "empty secret"},
        {std::string("a\0bc", 4), "bc", std::string("a\0**", 4)},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        Secret_MaskText(text.data(), text.size(), c.secret);
        EXPECT_EQ(c.out, text) << c.text;
    }
}

// The whole-word variant leaves a secret alone where it is part of a longer word (a short
// password inside a setting's name), so that the stars neither mangle the name nor show which
// letters the secret is; every occurrence that stands whole is masked in full.
TEST(SecretMask, TheWholeWordVariantMasksOnlyWhereTheSecretStandsWhole)
{
    struct Case {
        const char* what;
        std::string text;
        std::string secret;
        std::string out;
    } cases[] = {
        {"inside a word", "ARPTableSettings", "ab", "ARPTableSettings"},
        {"inside several words", "IPSettings, TCPSettings and Set", "Set", "IPSettings, TCPSettings and ***"},
        {"a digit touches it", "ab1 1ab 1ab1", "ab", "ab1 1ab 1ab1"},
        {"a whole word", "user admin, password ab now", "ab", "user admin, password ** now"},
        {"at the start", "ab is set", "ab", "** is set"},
        {"at the end", "password ab", "ab", "password **"},
        {"the whole text", "ab", "ab", "**"},
        {"in quotes", "ASCII \"ab\" or 'ab'", "ab", "ASCII \"**\" or '**'"},
        {"next to punctuation", "(ab), ab; ab. x=ab/ab_", "ab", "(**), **; **. x=**/**_"},
        {"repeated, whole and not", "ab abc ab xab ab", "ab", "** abc ** xab **"},
        {"a byte above ASCII is no letter", "\xE9" "ab ab\xC3", "ab", "\xE9" "** **\xC3"},
        {"overlapping whole occurrences", "a-a-a", "a-a", "*****"},
        {"overlapping, every one inside a word", "aaa", "aa", "aaa"},
        {"overlapping, one whole", "xa-a-a", "a-a", "xa-***"},
        {"made of punctuation", "a!!b, !!!", "!!", "a**b, ***"},
        {"a punctuation edge is a boundary", "x!ab. x!abc", "!ab", "x***. x!abc"},
        {"a letter edge is checked", "ab!x xab!", "ab!", "***x xab!"},
        {"not there", "nothing here", "xyz", "nothing here"},
        {"an empty secret", "empty secret", "", "empty secret"},
        {"after a NUL byte", std::string("a\0bc", 4), "bc", std::string("a\0**", 4)},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        Secret_MaskWholeText(text.data(), text.size(), c.secret);
        EXPECT_EQ(c.out, text) << c.what;
    }
}

}  // namespace
