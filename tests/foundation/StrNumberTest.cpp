/*
 * Pins down number parsing and printing, bounded copies, range lists, wildcard matching and
 * searches that ignore case. The parsers answer through a result, a stored value and a cursor, and
 * the tables compare these together because a failed parse still writes the last two. Range
 * reading builds up in steps: one range, a comma list, a sorted and merged list, then the single
 * numbers. The locale test changes process-wide state and puts it back at its end.
 */
#include "foundation/StrNumber.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// One input with the three answers expected from it; prefix characters and skipped blanks move
// endOffset but do not count as digits.
struct ParseCase {
    const char* text;
    // For 0 the prefix chooses: $ and x mean 16, b means 2, a leading 0 as in 017 means 8. With 1
    // or 37 nothing is read.
    int base;
    // Highest number of digits to read, -1 for no limit; 12345 with 2 gives 12 and stops at offset
    // 2.
    int limit;
    int digits;       // the result
    uint32_t value;   // value stored
    int endOffset;    // where reading stopped
};

TEST(StrParseULong, ReadsPrefixesBasesLimitsAndOverflowBoundaries) {
    // An overflow gives 0 digits yet keeps the value read so far: 4294967296 stops after nine
    // digits at 429496729, since 429496729 * 10 + 6 exceeds 4294967295. A bare 0x also gives 0
    // digits, but its prefix is consumed and the offset is 2.
    const ParseCase cases[] = {
        {"$1F", 0, -1, 2, 31, 3},
        {"x10", 0, -1, 2, 16, 3},
        {"X10", 0, -1, 2, 16, 3},
        {"0b101", 0, -1, 3, 5, 5},
        {"b11", 0, -1, 2, 3, 3},
        {"0X1a", 0, -1, 2, 26, 4},
        {"017", 0, -1, 2, 15, 3},
        {"08", 0, -1, 2, 8, 2},
        {"0", 0, -1, 1, 0, 1},
        {"0x", 0, -1, 0, 0, 2},
        {"  \t42 rest", 10, -1, 2, 42, 5},
        {"12ab", 10, -1, 2, 12, 2},
        {"0x10", 16, -1, 1, 0, 1},  // an explicit base takes no prefix
        {"zZ", 36, -1, 2, 35 * 36 + 35, 2},
        {"12345", 10, 2, 2, 12, 2},
        {"12345", 10, 0, 0, 0, 0},
        {"4294967295", 10, -1, 10, 4294967295u, 10},
        {"4294967296", 10, -1, 0, 429496729, 9},
        {"4294967300", 10, -1, 0, 429496730, 9},
        {"ffffffff", 16, -1, 8, 0xffffffffu, 8},
        {"100000000", 16, -1, 0, 0x10000000, 8},
        {"11111111111111111111111111111111", 2, -1, 32, 0xffffffffu, 32},
        {"111111111111111111111111111111111", 2, -1, 0, 0xffffffffu, 32},
        {"37777777777", 8, -1, 11, 0xffffffffu, 11},
        {"40000000000", 8, -1, 0, 0x20000000, 10},
        {"", 10, -1, 0, 0, 0},
        {"", 0, -1, 0, 0, 0},
        {" \t", 0, -1, 0, 0, 2},
        {"-5", 10, -1, 0, 0, 0},
        {"5", 1, -1, 0, 0, 0},
        {"5", 37, -1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // No row expects 12345, so a parser that stored nothing would be noticed, even where 0 is
        // due.
        uint32_t value = 12345;
        const char* end = nullptr;
        int digits = Str_ParseULong(&value, c.text, c.limit, &end, c.base);
        SCOPED_TRACE(std::string(c.text) + " base " + std::to_string(c.base));
        EXPECT_EQ(digits, c.digits);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(end - c.text, c.endOffset);
    }
}

// Values past INT32_MAX wrap instead of failing: 3000000000 becomes 3000000000 - 4294967296 =
// -1294967296. The sign may be followed by a blank and is not counted as a digit.
TEST(StrParseLong, TakesSignsAndWrapsWithoutRangeCheck) {
    struct Case {
        const char* text;
        int digits;
        int32_t value;
    } cases[] = {
        {"-5", 1, -5}, {"- 5", 1, -5}, {" +17x", 2, 17}, {"-2147483648", 10, INT32_MIN},
        {"3000000000", 10, static_cast<int32_t>(3000000000u)}, {"-", 0, 0}, {"abc", 0, 0},
    };
    for (const auto& c : cases) {
        int32_t v = 99;
        EXPECT_EQ(Str_ParseLong(&v, c.text, -1, nullptr, 10), c.digits) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    EXPECT_EQ(Str_ToLongDef("-12", 7), -12);
    EXPECT_EQ(Str_ToLongDef("x", 7), 7);
    EXPECT_EQ(Str_ToULongDef("99 bottles", 7u), 99u);
    EXPECT_EQ(Str_ToULongDef("4294967296", 7u), 7u);
}

TEST(StrFromULong, WritesDigitsOrFailsWithAnEmptyBuffer) {
    struct Case {
        uint32_t value;
        int base;
        int upper;
        // Bytes offered, terminator included: 1000 needs 5, and with 4 the buffer is emptied and
        // the result is 0.
        size_t size;
        const char* text;
        int result;
    } cases[] = {
        {255, 16, 0, 3, "ff", 2},
        {255, 16, 1, 3, "FF", 2},
        {255, 16, 0, 2, "", 0},
        {1000, 10, 0, 4, "", 0},
        {1000, 10, 0, 5, "1000", 4},
        {0, 10, 0, 3, "0", 1},
        {4294967295u, 10, 0, 11, "4294967295", 10},
        {4294967295u, 2, 0, 33, "11111111111111111111111111111111", 32},
        {35, 36, 1, 3, "Z", 1},
        {12345, 7, 0, 20, "50664", 5},
        {5, 1, 0, 10, "", 0},
        {5, 37, 0, 10, "", 0},
    };
    for (const auto& c : cases) {
        char buf[40] = "junk";
        EXPECT_EQ(Str_FromULong(buf, c.size, c.value, c.base, c.upper), c.result) << c.value;
        EXPECT_STREQ(buf, c.text) << c.value << " base " << c.base;
    }
}

TEST(StrCopy, BoundsTerminatesAndReportsTheFullLength) {
    char buf[10] = "xxxxxxxxx";
    EXPECT_EQ(Str_CopyN(buf, 10, "abc", 0), 0u);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(Str_CopyN(buf, 4, "abcdef", 100), 3u);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(Str_CopyN(buf, 10, "abcdef", 2), 2u);
    EXPECT_STREQ(buf, "ab");
    buf[0] = 'q';
    // A size of 0 leaves no room even for a terminator, so the buffer must stay untouched;
    // 0x40000000 is refused in the same way.
    EXPECT_EQ(Str_CopyN(buf, 0, "abc", 5), 0u);
    EXPECT_EQ(buf[0], 'q');
    EXPECT_EQ(Str_CopyN(buf, 0x40000000, "abc", 5), 0u);
    EXPECT_EQ(buf[0], 'q');

    // The result is the length of the source, 6, not the 3 characters copied, so a result not
    // below the size tells that text was cut.
    EXPECT_EQ(strlcpy(buf, "abcdef", 4), 6u);
    EXPECT_STREQ(buf, "abc");
    buf[0] = 'q';
    EXPECT_EQ(strlcpy(buf, "abcdef", 0), 6u);
    EXPECT_EQ(buf[0], 'q');
    EXPECT_EQ(strlcpy(buf, "abcdef", 0x40000000), 0u);
    EXPECT_EQ(buf[0], 'q');

    char* dup = Str_Dup("copy me");
    ASSERT_NE(dup, nullptr);
    EXPECT_STREQ(dup, "copy me");
    std::free(dup);
    EXPECT_EQ(Str_Dup(nullptr), nullptr);
}

std::vector<std::pair<uint32_t, uint32_t>> Pairs(const NumRange* r, int n) {
    std::vector<std::pair<uint32_t, uint32_t>> v;
    for (int i = 0; i < n; ++i) v.emplace_back(r[i].low, r[i].high);
    return v;
}

TEST(StrParseRange, ReadsOneOrTwoNumbersAndLeavesTheCursorRight) {
    NumRange r{};
    const char* end = nullptr;
    const char* t1 = "5 - 9,";
    ASSERT_EQ(Str_ParseRange(&r, t1, &end, 10), 1);
    EXPECT_EQ(r.low, 5u);
    EXPECT_EQ(r.high, 9u);
    EXPECT_STREQ(end, ",");
    const char* t2 = "7 x";
    ASSERT_EQ(Str_ParseRange(&r, t2, &end, 10), 1);
    EXPECT_EQ(r.low, 7u);
    EXPECT_EQ(r.high, 7u);
    // The cursor stays before the blank, because no dash followed it; in t1 the blanks around the
    // dash were consumed.
    EXPECT_STREQ(end, " x");
    const char* t3 = "9-3";
    ASSERT_EQ(Str_ParseRange(&r, t3, &end, 10), 1);
    EXPECT_EQ(r.low, 9u);
    EXPECT_EQ(r.high, 3u);
    const char* t4 = "4 - x";
    EXPECT_EQ(Str_ParseRange(&r, t4, &end, 10), 0);
    // After the failed second number the cursor goes back to just behind the 4.
    EXPECT_EQ(end, t4 + 1);
    const char* t5 = "x";
    EXPECT_EQ(Str_ParseRange(&r, t5, &end, 10), 0);
    EXPECT_EQ(end, t5);
    const char* t6 = "0x10-0x1f";
    ASSERT_EQ(Str_ParseRange(&r, t6, &end, 0), 1);
    EXPECT_EQ(r.low, 16u);
    EXPECT_EQ(r.high, 31u);
}

TEST(StrParseRangeList, StopsAtRoomAtNonCommaAndAtABadRange) {
    NumRange r[8];
    // Room on the way in, number of ranges stored on the way out.
    int count = 8;
    const char* end = nullptr;
    const char* text = "1-3, 2-6, 10 rest";
    ASSERT_EQ(Str_ParseRangeList(r, &count, text, &end, 10), 1);
    EXPECT_EQ(Pairs(r, count), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 3}, {2, 6}, {10, 10}}));
    EXPECT_STREQ(end, " rest");

    count = 2;
    // Running out of room is a success: two ranges are stored and the cursor rests on the comma
    // before the 10.
    ASSERT_EQ(Str_ParseRangeList(r, &count, text, &end, 10), 1);
    EXPECT_EQ(count, 2);
    EXPECT_STREQ(end, ", 10 rest");

    count = 8;
    const char* bad = "1, 2, x";
    EXPECT_EQ(Str_ParseRangeList(r, &count, bad, &end, 10), 0);
    EXPECT_EQ(count, 2);
    // The ranges before the bad one are kept, and the cursor is left at the comma in front of it.
    EXPECT_STREQ(end, ", x");

    count = 8;
    EXPECT_EQ(Str_ParseRangeList(r, &count, "x", &end, 10), 0);
    EXPECT_EQ(count, 0);

    count = 0;
    EXPECT_EQ(Str_ParseRangeList(r, &count, "x", &end, 10), 1);
    EXPECT_EQ(count, 0);
}

TEST(RangeListNormalize, SortsAndMergesOverlapsButNotTouchingRanges) {
    NumRange r[] = {{10, 12}, {1, 3}, {4, 5}, {2, 6}, {11, 11}, {20, 4294967295u}, {30, 40}};
    int count = 7;
    RangeList_Normalize(r, &count);
    EXPECT_EQ(Pairs(r, count), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 6}, {10, 12}, {20, 4294967295u}}));
    // 1-3 and 4-5 are neighbours but share no number, so they stay two ranges, now in order.
    NumRange touching[] = {{4, 5}, {1, 3}};
    count = 2;
    RangeList_Normalize(touching, &count);
    EXPECT_EQ(Pairs(touching, count), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 3}, {4, 5}}));
    count = 0;
    RangeList_Normalize(touching, &count);
    EXPECT_EQ(count, 0);
}

TEST(StrParseNumberList, ExpandsMergedRangesUntilTheRoomIsFull) {
    uint32_t v[16];
    int count = 16;
    ASSERT_EQ(Str_ParseNumberList(v, &count, "1-3, 2-6, 10", nullptr, 10), 1);
    EXPECT_EQ(std::vector<uint32_t>(v, v + count), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 10}));
    count = 4;
    ASSERT_EQ(Str_ParseNumberList(v, &count, "1-3, 2-6, 10", nullptr, 10), 1);
    EXPECT_EQ(std::vector<uint32_t>(v, v + count), (std::vector<uint32_t>{1, 2, 3, 4}));
    count = 3;
    // The first range ends at the largest uint32_t, where a plain loop up to high would wrap to 0
    // and go on; the reversed 9-3 adds no numbers.
    ASSERT_EQ(Str_ParseNumberList(v, &count, "4294967294-4294967295, 9-3", nullptr, 10), 1);
    EXPECT_EQ(std::vector<uint32_t>(v, v + count), (std::vector<uint32_t>{4294967294u, 4294967295u}));
    count = 5;
    EXPECT_EQ(Str_ParseNumberList(v, &count, "1, x", nullptr, 10), 0);
    EXPECT_EQ(count, 5);
}

// Where a star stands right before a question mark, the pair takes one character here: *? matches
// a, but not ab or the empty text.
TEST(StrMatchWildcard, MatchesRunsSingleCharactersAndCaseWithinTheDepth) {
    struct Case {
        const char* text;
        const char* pattern;
        int match;
    } cases[] = {
        {"Lan1", "lan*", 1},   {"", "*", 1},          {"abc", "a?c", 1},     {"ac", "a?c", 0},
        {"abbc", "a*?c", 0},   {"abc", "a*?c", 1},    {"abbc", "a*c", 1},    {"abcbd", "a*b*d", 1},
        {"abcbc", "a*bc", 1},  {"ab", "a*bc", 0},     {"LAN", "lan", 1},     {"lan", "lan1", 0},
        {"x.y.z", "*.z", 1},   {"aXbXc", "*x*x*", 1}, {"abc", "", 0},        {"", "", 1},
        {"a", "**a", 1},       {"ab", "*?", 0},       {"a", "*?", 1},       {"", "*?", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Str_MatchWildcard(c.text, c.pattern, "*", "?"), c.match) << c.text << " ~ " << c.pattern;
    }
    // Nineteen stars are within the depth and twenty are not, although both patterns fit the
    // twenty letters.
    std::string pattern19, pattern20, text;
    for (int i = 0; i < 20; ++i) {
        if (i < 19) pattern19 += "*a";
        pattern20 += "*a";
        text += "a";
    }
    EXPECT_EQ(Str_MatchWildcard(text.c_str(), pattern19.c_str(), "*", "?"), 1);
    EXPECT_EQ(Str_MatchWildcard(text.c_str(), pattern20.c_str(), "*", "?"), 0);
    EXPECT_EQ(Str_MatchWildcardN("abc", "abc", "*", "?", 0), 0);
}

TEST(StrMatchWildcard, StaysFastOnPatternsThatBacktrackAlot) {
    // The closing b never fits, so naive backtracking would try the huge number of ways to spread
    // 19 stars over 5000 letters. No time is measured: a slow matcher would seem to hang.
    std::string text(5000, 'a');
    std::string pattern;
    for (int i = 0; i < 19; ++i) pattern += "*a";
    pattern += "b";
    EXPECT_EQ(Str_MatchWildcard(text.c_str(), pattern.c_str(), "*", "?"), 0);
}

TEST(StrFindNoCase, FindsTheFirstOccurrenceIgnoringCase) {
    const char* text = "Interface LAN1 on lan1";
    EXPECT_EQ(Str_FindNoCase(text, "lan1"), text + 10);
    EXPECT_EQ(Str_FindNoCase(text, ""), text);
    EXPECT_EQ(Str_FindNoCase(text, "wan"), nullptr);
    EXPECT_EQ(Str_FindNoCase("ab", "abc"), nullptr);
}

TEST(AsciiFolding, IgnoresTheProcessLocale) {
    const char* old = std::setlocale(LC_ALL, nullptr);
    // Copied at once, since the next setlocale call may overwrite the text old points to.
    std::string saved = old ? old : "C";
    bool utf8 = std::setlocale(LC_ALL, "C.UTF-8") || std::setlocale(LC_ALL, "en_US.UTF-8");
    if (!utf8) GTEST_SKIP() << "no UTF-8 locale";
    // Bytes above 0x7f are never folded, and a negative char indexes nothing.
    EXPECT_EQ(Str_MatchWildcard("\xc3\x84rger", "\xc3\xa4*", "*", "?"), 0);
    EXPECT_EQ(Str_MatchWildcard("\xc3\x84rger", "\xc3\x84*", "*", "?"), 1);
    EXPECT_EQ(Str_FindNoCase("x\xc9y", "\xe9"), nullptr);
    EXPECT_TRUE(Str_EqualNoCase("IPSec", "ipsec"));
    EXPECT_LT(Str_CompareNoCase("abc", "ABD"), 0);
    // Where char is signed this byte is negative; the result must still be 201, not -55.
    EXPECT_EQ(Ascii_ToLower(static_cast<char>(0xC9)), 0xC9);
    std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
