/*
 * Checks the validation of identifiers, URLs, e-mail addresses, file extensions and hexadecimal
 * texts. The tests walk tables of inputs, turn the text into an engine string and compare the
 * verdict with the one in the row. The two normalizing functions also return a text through a
 * reference argument, so their tests check what that argument holds after a refusal as well.
 */
#include <gtest/gtest.h>

#include <string>

#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/StringCheck.h"
#include "tests/schemaengine/runtime/RuntimeFixture.h"

namespace {

using EngineStringCheckTest = RuntimeTest;

// Null is passed on as a null reference, because String::New would turn it into an empty string
// and the null rows would then test the wrong case.
RefPtr<String> S(const char* text) { return text == nullptr ? nullptr : String::New(text); }
const char* Label(const char* text) { return text == nullptr ? "<null>" : text; }

TEST_F(EngineStringCheckTest, IdentifiersStartWithALetterAndHoldAtMost64Characters) {
    // Both texts must outlive the loop, because the table stores only pointers to their
    // characters. They sit on either side of the limit, 64 being accepted and 65 refused.
    const std::string longest(64, 'a');
    const std::string tooLong(65, 'a');
    const struct {
        const char* text;
        bool ok;
    } cases[] = {
        {"a", true},     {"eth0", true},   {"If_1-x", true},   {longest.c_str(), true},
        {tooLong.c_str(), false}, {"", false}, {"1abc", false}, {"a.b", false},
        {"_a", false},   {"-a", false},    {"a b", false},     {"\xe9t\xe9", false},
        {"a\xe9", false}, {nullptr, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StringCheck::IsIdentifier(S(c.text)), c.ok) << Label(c.text);
    }
}

TEST_F(EngineStringCheckTest, UrlsGetADefaultSchemeOrNeedALetterSchemeOfThree) {
    const struct {
        const char* text;
        const char* result;  // nullptr: refused
    } cases[] = {
        {"www.example.com", "http://www.example.com"},
        {"a:b", "http://a:b"},
        {"https://x.y/path?q=1", "https://x.y/path?q=1"},
        {"ftp://h", "ftp://h"},
        {"HTTP://X", "HTTP://X"},
        {"ab://x", nullptr},
        {"h2p://x", nullptr},
        {"1http://x", nullptr},
        {"://x", nullptr},
        {"http ://x", nullptr},
        {"http://a b", nullptr},
        {"http://a\tb", nullptr},
        {"", nullptr},
        {nullptr, nullptr},
    };
    for (const auto& c : cases) {
        RefPtr<String> before = String::New("untouched");
        // The result starts out as a known string, so the test can tell that a refused URL leaves
        // the caller's reference as it was.
        RefPtr<String> normalized = before;
        const bool ok = StringCheck::NormalizeUrl(S(c.text), normalized);
        EXPECT_EQ(ok, c.result != nullptr) << Label(c.text);
        EXPECT_STREQ(normalized->get_Text(), c.result != nullptr ? c.result : "untouched")
            << Label(c.text);
    }
}

TEST_F(EngineStringCheckTest, EmailAddressesWithAndWithoutWildcards) {
    const struct {
        const char* text;
        bool plain;     // without wildcards
        bool wildcard;  // with wildcards
    } cases[] = {
        {"user@example.com", true, true},
        {"user.name@example.com", true, true},
        {"user@mail.example.museum", true, true},
        {"user@example.travels", false, false},  // top-level part of 7
        {"user@example.c", false, false},
        {"user@example.c0m", false, false},
        {"user.name@localhost", false, false},
        {"user.@example.com", false, false},
        {"@example.com", false, false},
        {"userexample.com", false, false},
        {"user@examplecom", false, false},
        {"us er@example.com", false, false},
        {"", false, false},
        {nullptr, false, false},
        // The three wildcard forms.
        {"*@example.com", false, true},
        {"user@*.com", false, true},
        {"user@example.*", false, true},
        {"user@sub.example.*", false, true},
        {"us*er@example.com", false, true},
        {"*@*.com", false, false},
        {"user@*example.com", false, false},
        {"user@exa*.com", false, false},
        {"user@*.example.com", false, false},
        {"user@example.co*", false, false},
        {"user@example.*x", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StringCheck::IsEmail(S(c.text), false), c.plain) << Label(c.text);
        EXPECT_EQ(StringCheck::IsEmail(S(c.text), true), c.wildcard) << Label(c.text);
    }
}

// One leading "*." or "." is removed and the rest must be a plain extension. "*.tar.gz" therefore
// fails on the dot that remains in "tar.gz", while blanks and capitals are kept as they are.
TEST_F(EngineStringCheckTest, FileExtensionsLoseTheirStarAndDot) {
    const struct {
        const char* text;
        const char* result;  // nullptr: refused
    } cases[] = {
        {"*.txt", "txt"},  {".txt", "txt"},  {"txt", "txt"},   {"TXT", "TXT"},
        {"*.x", "x"},      {".x", "x"},      {"t x", "t x"},   {".", nullptr},
        {"*.", nullptr},   {"*", nullptr},   {"**", nullptr},  {"..", nullptr},
        {"*.*", nullptr},  {"*.tar.gz", nullptr}, {"a/b", nullptr}, {"a:b", nullptr},
        {"x?", nullptr},   {"a|b", nullptr}, {"a<b", nullptr}, {"a>b", nullptr},
        {"a\\b", nullptr}, {"a\"b", nullptr}, {"", nullptr},   {nullptr, nullptr},
    };
    for (const auto& c : cases) {
        // Starts as null and must still be null after a refusal.
        RefPtr<String> normalized;
        const bool ok = StringCheck::NormalizeFileExtension(S(c.text), normalized);
        EXPECT_EQ(ok, c.result != nullptr) << Label(c.text);
        if (c.result != nullptr) {
            // Stops the test before a missing result is dereferenced on the next line.
            ASSERT_NE(normalized, nullptr);
            EXPECT_STREQ(normalized->get_Text(), c.result) << Label(c.text);
        } else {
            EXPECT_EQ(normalized, nullptr) << Label(c.text);
        }
    }
}

// An empty text passes because it holds no wrong character, but null is refused. A "0x" prefix
// fails on its 'x'.
TEST_F(EngineStringCheckTest, HexTextsHoldOnlyHexadecimalDigits) {
    const struct {
        const char* text;
        bool ok;
    } cases[] = {
        {"", true},       {"0123456789abcdefABCDEF", true}, {"g", false},
        {"12 34", false}, {"0x1F", false},                  {"\xaa", false},
        {nullptr, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StringCheck::IsHex(S(c.text)), c.ok) << Label(c.text);
    }
}

}  // namespace
