/*
 * Checks the functions that cut a configuration line into words, quoted texts, braced blocks and
 * name lists, and those that read a boolean or a decimal number. The cutting functions take the
 * address of a cursor, end the piece they return inside the text itself and move the cursor behind
 * it, so the tests hand them a writable Line. Refusals are checked for their side effects too:
 * where the cursor stands, or whether the output values changed. The last test compares the
 * decimal parser with Python's decimal module.
 */
#include "cfgparser/CfgTokenizer.h"

#include <gtest/gtest.h>

#include <climits>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace {

// A writable copy of a text for the cursor functions, which cut it up in place.
struct Line {
    // The cursor is set after the terminator is added, since push_back may move the bytes. A
    // copied Line would still point into the bytes of the first one.
    explicit Line(const std::string& s) : bytes(s.begin(), s.end()) {
        bytes.push_back('\0');
        cursor = bytes.data();
    }
    std::vector<char> bytes;
    char* cursor;
    size_t offset() const { return size_t(cursor - bytes.data()); }
};

TEST(CfgTokenizer, NextTokenSplitsOnBlanksAndTabsOnlyAndThenGivesEmptyWordsInPlace) {
    Line line("  one\t\t two  \t three\r");
    EXPECT_STREQ(Cfg_NextToken(&line.cursor), "one");
    EXPECT_STREQ(Cfg_NextToken(&line.cursor), "two");
    EXPECT_STREQ(Cfg_NextToken(&line.cursor), "three\r");  // CR is no separator
    // At the end of the text the word returned is the terminator itself and the cursor stays on
    // it, so further calls give the same result.
    char* end = line.cursor;
    for (int i = 0; i < 3; ++i) {
        char* word = Cfg_NextToken(&line.cursor);
        EXPECT_STREQ(word, "");
        EXPECT_EQ(word, end);
        EXPECT_EQ(line.cursor, end);
    }
}

TEST(CfgTokenizer, NextTokenWithoutCursorGivesAnEmptyText) {
    char* none = nullptr;
    EXPECT_STREQ(Cfg_NextToken(nullptr), "");
    EXPECT_STREQ(Cfg_NextToken(&none), "");
    EXPECT_EQ(none, nullptr);
}

TEST(CfgTokenizer, NextQuotedRemovesEscapesAndStopsBehindTheClosingQuote) {
    struct Case {
        const char* text;
        const char* inside;  // null: refused
        size_t cursorAfter;  // where the cursor stands afterwards
    };
    const Case cases[] = {
        {"\"a\\\"b\" rest", "a\"b", 6},
        {"  \"\" x", "", 4},
        {"\"a\\\\b\"", "a\\b", 6},
        {"\"open", nullptr, 0},
        {"  word", nullptr, 0},
        {"\"a\\\"", nullptr, 0},
    };
    // A refused text leaves the cursor at 0, even in front of leading blanks. In the last case the
    // only later quote is escaped, so the text counts as unclosed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Line line(c.text);
        char* inside = Cfg_NextQuoted(&line.cursor);
        if (c.inside == nullptr) {
            EXPECT_EQ(inside, nullptr);
        } else {
            ASSERT_NE(inside, nullptr);
            EXPECT_STREQ(inside, c.inside);
        }
        EXPECT_EQ(line.offset(), c.cursorAfter);
    }
}

TEST(CfgTokenizer, NextBracedKeepsNestedBlocksAndLeavesUnbalancedAtTheEnd) {
    Line nested(" {a {b} c} tail");
    char* inside = Cfg_NextBraced(&nested.cursor);
    ASSERT_NE(inside, nullptr);
    EXPECT_STREQ(inside, "a {b} c");
    EXPECT_STREQ(nested.cursor, " tail");

    // A missing closing brace uses up the whole text (7 characters), while a missing opening brace
    // leaves the cursor where it was.
    Line unbalanced("{a {b c");
    EXPECT_EQ(Cfg_NextBraced(&unbalanced.cursor), nullptr);
    EXPECT_EQ(unbalanced.offset(), 7u);

    Line none("x {a}");
    EXPECT_EQ(Cfg_NextBraced(&none.cursor), nullptr);
    EXPECT_EQ(none.offset(), 0u);
}

TEST(CfgTokenizer, NextIdentListTakesCommaSeparatedNamesAndRefusesMalformedLists) {
    Line list("  lan , dmz_1,wan-2  next");
    char* result = Cfg_NextIdentList(&list.cursor);
    ASSERT_NE(result, nullptr);
    EXPECT_STREQ(result, "lan , dmz_1,wan-2");
    EXPECT_STREQ(list.cursor, "next");

    Line atEnd("a,b");
    EXPECT_STREQ(Cfg_NextIdentList(&atEnd.cursor), "a,b");
    EXPECT_STREQ(atEnd.cursor, "");

    for (const char* bad : {"1a", "a,", "a, ,b", "ab#c", ""}) {
        SCOPED_TRACE(bad);
        Line line(bad);
        // A malformed list is refused as a whole: no name before the fault is taken and the cursor
        // does not move.
        EXPECT_EQ(Cfg_NextIdentList(&line.cursor), nullptr);
        EXPECT_EQ(line.offset(), 0u);
    }
    EXPECT_EQ(Cfg_NextIdentList(nullptr), nullptr);
}

TEST(CfgTokenizer, ParseBoolKnowsEightWordsInAnyCase) {
    const struct {
        const char* word;
        int32_t result;
        int32_t value;
    } cases[] = {
        {"Yes", 1, 1}, {"TRUE", 1, 1}, {"on", 1, 1}, {"y", 1, 1},
        {"OFF", 1, 0}, {"N", 1, 0}, {"false", 1, 0}, {"No", 1, 0},
        {"1", 0, 7}, {"", 0, 7}, {"yess", 0, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        // The start value 7 shows that a refused word leaves the output alone.
        int32_t value = 7;
        EXPECT_EQ(Cfg_ParseBool(c.word, &value), c.result);
        EXPECT_EQ(value, c.value);
    }
    int32_t value = 7;
    EXPECT_EQ(Cfg_ParseBool(nullptr, &value), 0);
    EXPECT_EQ(value, 7);
}

TEST(CfgTokenizer, ParseDecimalGivesMantissaAndExponent) {
    const struct {
        const char* text;
        int32_t result, mantissa, exponent;
    } cases[] = {
        {"1.50", 1, 15, -1}, {"100", 1, 1, 2}, {"-0.25", 1, -25, -2}, {"0.0", 1, 0, -1},
        {"", 1, 0, 0},       {"-", 1, 0, 0},   {".", 1, 0, 0},        {"70.5", 1, 705, -1},
        {"1..2", 0, 9, 9},   {"1e3", 0, 9, 9}, {"+1", 0, 9, 9},       {"1 ", 0, 9, 9},
        // A mantissa beyond 32 bits is refused, not wrapped; trailing zeros fold first.
        {"2147483647", 1, 2147483647, 0}, {"2147483648", 0, 9, 9},
        {"-2147483648", 1, INT32_MIN, 0}, {"-2147483649", 0, 9, 9},
        {"21474836470", 1, 2147483647, 1}, {"214748364.80", 0, 9, 9},
        {"12345678901234567890", 0, 9, 9}, {"-0.000000000001", 1, -1, -12},
    };
    // Trailing zeros move into the exponent before the range test: 21474836470 folds to 2147483647
    // with exponent 1 and fits, while 214748364.80 folds to 2147483648 with exponent -1 and does
    // not. Zero is not folded, so 0.0 keeps exponent -1. The 9s show that a refusal writes
    // nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int32_t mantissa = 9, exponent = 9;
        EXPECT_EQ(Cfg_ParseDecimal(&mantissa, &exponent, c.text), c.result);
        EXPECT_EQ(mantissa, c.mantissa);
        EXPECT_EQ(exponent, c.exponent);
    }
    int32_t m = 0, e = 0;
    EXPECT_EQ(Cfg_ParseDecimal(nullptr, &e, "1"), 0);
    // A small non-null address must be refused without being read.
    EXPECT_EQ(Cfg_ParseDecimal(&m, &e, reinterpret_cast<const char*>(0x100)), 0);
}

TEST(CfgTokenizer, ParseDecimalAgreesWithPythonDecimal) {
    // Non-zero values of up to 25 digits with points and trailing zeros in many places; those
    // whose folded mantissa does not fit 32 bits are refused.
    std::mt19937 random(10);
    std::vector<std::string> texts;
    for (int i = 0; i < 600; ++i) {
        // Starting from at least 1 keeps zero out: Python normalizes 0.0 to exponent 0, where the
        // parser gives -1.
        std::string digits = std::to_string(1 + random() % 999999);
        while (digits.size() < 22 && random() % 3 == 0) digits += std::to_string(random() % 10000);
        digits += std::string(random() % 4, '0');
        std::string text = random() % 2 ? "-" : "";
        // Position 0 gives a text such as .123, a position equal to the digit count gives 123. and
        // one more gives no point at all.
        size_t point = random() % (digits.size() + 2);
        text += point <= digits.size() ? digits.substr(0, point) + "." + digits.substr(point) : digits;
        texts.push_back(text);
    }
    std::string input;
    for (const std::string& t : texts) input += t + "\n";
    // Python prints one result per text in input order. Its default context rounds to 28
    // significant digits, so longer texts would no longer compare exactly.
    auto result = fltest::RunPython(
        "import sys\n"
        "from decimal import Decimal\n"
        "for line in sys.stdin.read().split():\n"
        "    sign, digits, exponent = Decimal(line).normalize().as_tuple()\n"
        "    m = int(''.join(map(str, digits)))\n"
        "    m = -m if sign else m\n"
        "    print(m, exponent, 1 if -2**31 <= m < 2**31 else 0)\n",
        {}, input);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::istringstream expected(result.out);
    for (const std::string& t : texts) {
        std::string wantMantissa;  // may be far beyond 64 bits
        int32_t wantExponent = 0, fits = 0, mantissa = 0, exponent = 0;
        expected >> wantMantissa >> wantExponent >> fits;
        ASSERT_EQ(Cfg_ParseDecimal(&mantissa, &exponent, t.c_str()), fits) << t;
        if (!fits) continue;
        EXPECT_EQ(std::to_string(mantissa), wantMantissa) << t;
        EXPECT_EQ(exponent, wantExponent) << t;
    }
}

}  // namespace
