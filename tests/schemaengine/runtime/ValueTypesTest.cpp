#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <string>

#include "schemaengine/runtime/EngineMessages.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/ValueTypes.h"
#include "tests/schemaengine/runtime/RuntimeFixture.h"

namespace {

using EngineValueTypesTest = RuntimeTest;

constexpr int32_t kUntouched = 12345;

TEST_F(EngineValueTypesTest, Int32TryParseAcceptsOneSignedDecimalInRange) {
    const struct {
        const char* text;  // nullptr: a null String
        bool ok;
        int32_t value;
    } cases[] = {
        {"42", true, 42},
        {" 42", true, 42},
        {"\t-7", true, -7},
        {"+5", true, 5},
        {"- 5", true, -5},
        {"007", true, 7},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"3000000000", false, 0},
        {"4294967296", false, 0},
        {"42a", false, 0},
        {"42 ", false, 0},
        {"", false, 0},
        {"   ", false, 0},
        {"-", false, 0},
        {"0x10", false, 0},
        {"+-5", false, 0},
        {nullptr, false, 0},
    };
    for (const auto& c : cases) {
        int32_t value = kUntouched;
        RefPtr<String> text = c.text == nullptr ? RefPtr<String>() : String::New(c.text);
        EXPECT_EQ(Int32::TryParse(text, &value), c.ok) << (c.text ? c.text : "<null>");
        EXPECT_EQ(value, c.ok ? c.value : kUntouched) << (c.text ? c.text : "<null>");
    }
}

TEST_F(EngineValueTypesTest, UInt32TryParseAcceptsTheUnsignedRange) {
    const struct {
        const char* text;
        bool ok;
        uint32_t value;
    } cases[] = {
        {"4294967295", true, 4294967295u},
        {" 7", true, 7},
        {"0", true, 0},
        {"4294967296", false, 0},
        {"-1", false, 0},
        {"1x", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        uint32_t value = kUntouched;
        EXPECT_EQ(UInt32::TryParse(String::New(c.text), &value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : static_cast<uint32_t>(kUntouched)) << c.text;
    }
    uint32_t value = 0;
    EXPECT_FALSE(UInt32::TryParse(nullptr, &value));
}

TEST_F(EngineValueTypesTest, BooleanTryParseKnowsItsWords) {
    const struct {
        const char* text;
        bool ok;
        bool value;
    } cases[] = {
        {"1", true, true},       {"on", true, true},     {"On", true, true},
        {"YES", true, true},     {"y", true, true},      {"True", true, true},
        {"0", true, false},      {"off", true, false},   {"NO", true, false},
        {"n", true, false},      {"false", true, false}, {"true ", false, false},
        {" true", false, false}, {"01", false, false},   {"", false, false},
        {"t", false, false},     {"yess", false, false}, {"2", false, false},
    };
    for (const auto& c : cases) {
        bool value = !c.value;
        const bool before = value;
        EXPECT_EQ(Boolean::TryParse(String::New(c.text), &value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : before) << c.text;
    }
    bool value = false;
    EXPECT_FALSE(Boolean::TryParse(nullptr, &value));
}

TEST_F(EngineValueTypesTest, SingleTryParseAcceptsNothing) {
    double value = 0;
    EXPECT_FALSE(Single::TryParse(String::New("1.5"), &value));
    EXPECT_FALSE(Single::TryParse(nullptr, &value));
}

TEST_F(EngineValueTypesTest, NumbersToText) {
    EXPECT_STREQ(Int32::ToString(-42)->get_Text(), "-42");
    EXPECT_STREQ(Int32::ToString(INT32_MIN)->get_Text(), "-2147483648");
    EXPECT_STREQ(Int32::ToString(0)->get_Text(), "0");
    EXPECT_STREQ(UInt32::ToString(4294967295u)->get_Text(), "4294967295");
}

// The C library in the "C" locale is the reference for the ASCII range; above it nothing is
// classified or mapped, whatever locale the process runs in.
TEST(EngineCharTest, ClassesMatchTheCLocaleAndIgnoreBytesAbove127) {
    ASSERT_STREQ(setlocale(LC_CTYPE, nullptr), "C");
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        const bool ascii = b < 128;
        SCOPED_TRACE(b);
        EXPECT_EQ(Char::IsWhiteSpace(c), ascii && isspace(b) != 0);
        EXPECT_EQ(Char::IsLetter(c), ascii && isalpha(b) != 0);
        EXPECT_EQ(Char::IsDigit(c), ascii && isdigit(b) != 0);
        EXPECT_EQ(Char::IsLetterOrDigit(c), ascii && isalnum(b) != 0);
        EXPECT_EQ(Char::IsControl(c), ascii && iscntrl(b) != 0);
        EXPECT_EQ(static_cast<unsigned char>(Char::ToUpper(c)), ascii ? toupper(b) : b);
        EXPECT_EQ(static_cast<unsigned char>(Char::ToLower(c)), ascii ? tolower(b) : b);
    }
}

TEST(EngineMessagesTest, DroppedUntilASinkIsInstalled) {
    Engine_SetMessageSink(nullptr);
    EXPECT_EQ(Engine_Printf("%s", "nobody listens"), 0);
    static std::string received;
    received.clear();
    Engine_SetMessageSink([](const char* text) {
        received += text;
        return static_cast<int>(std::string(text).size());
    });
    EXPECT_EQ(Engine_Printf("XML parser error: %s\r\n", "bad"), 23);
    EXPECT_EQ(received, "XML parser error: bad\r\n");
    received.clear();
    std::string longText(600, 'm');
    EXPECT_EQ(Engine_Printf("%s", longText.c_str()), 511) << "the capture keeps 511 characters";
    Engine_SetMessageSink(nullptr);
    EXPECT_EQ(Engine_GetMessageSink(), nullptr);
}

}  // namespace
