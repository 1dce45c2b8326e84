/*
 * Checks a printf-style engine by formatting fixed inputs and comparing the exact text, the
 * returned length and the bytes left in the buffer. Tables of format, value and expected text go
 * through Fmt; the buffer tests call the formatting functions on small arrays. Some expectations
 * differ from the C library: halves round away from zero, floating digits stop at fifteen, and an
 * unknown conversion vanishes. Bringing the engine closer to standard printf would break those
 * rows.
 */
#include "foundation/Format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <limits>
#include <string>

#include "tests/foundation/UncheckedFormat.h"

namespace {

// Arguments are taken by value, so a string literal arrives as a char pointer. Nothing here
// matches them against the format; the caller must pass the types it names.
std::string Fmt(const char* format, auto... args) { return UncheckedFormat(format, args...); }

// A precision cancels zero padding, so 7 under %05.3d gives two blanks and 007, yet the 0 flag
// does pad a character: z under %03c gives 00z. Zero under %.0d still prints 0, and a lone percent
// at the end is dropped.
TEST(PrintEngine, LaysOutIntegerConversions) {
    struct Case {
        const char* format;
        int value;
        const char* text;
    } cases[] = {
        {"%5d|", -42, "  -42|"}, {"%-5d|", -42, "-42  |"}, {"%05d", -42, "-0042"}, {"%+d", 7, "+7"},
        {"% d", 7, " 7"},        {"%+ d", 7, "+7"},        {"% +d", 7, "+7"},      {"%.3d", 7, "007"},
        {"%5.3d", 7, "  007"},   {"%05.3d", 7, "  007"},   {"%.0d", 0, "0"},       {"%#x", 255, "0xff"},
        {"%#x", 0, "0"},         {"%#o", 8, "010"},        {"%08X", 0xbeef, "0000BEEF"},
        {"%#08x", 255, "0x0000ff"}, {"%+u", 5, "+5"},      {"%u", -1, "4294967295"},
        {"%x", -1, "ffffffff"},  {"%i", -2147483647 - 1, "-2147483648"}, {"%c", 65, "A"},
        {"%3c|", 'z', "  z|"},   {"%-3c|", 'z', "z  |"},   {"%03c", 'z', "00z"},   {"%hd", 5, "5"},
        {"%5%", 0, "    %"},      {"%k|", 1, "|"},        {"ab%", 1, "ab"},
    };
    for (const auto& c : cases) EXPECT_EQ(Fmt(c.format, c.value), c.text) << c.format;
    // Star arguments: a negative width left-justifies, a negative precision counts as 0.
    EXPECT_EQ(Fmt("%*d|%*d|", -3, 9, 3, 9), "9  |  9|");
    // Value 0 at precision 0 prints 0 and the text is cut to nothing, which leaves 0||. Standard C
    // would ignore a negative precision and print abc.
    EXPECT_EQ(Fmt("%.*d|%.*s|", -4, 0, -1, "abc"), "0||");
}

// A modifier read at the wrong size would lose the upper half of a value or put the following
// arguments out of step; the large values show the first, the mixed rows the second.
TEST(PrintEngine, ReadsLongAndWiderArgumentsAtTheirSize) {
    EXPECT_EQ(Fmt("%ld %lu", -5000000000L, 18000000000UL), "-5000000000 18000000000");
    EXPECT_EQ(Fmt("%lld|%llx", -1LL, 0x123456789abcULL), "-1|123456789abc");
    EXPECT_EQ(Fmt("%zu %zd", static_cast<size_t>(1) << 40, static_cast<ptrdiff_t>(-3)), "1099511627776 -3");
    EXPECT_EQ(Fmt("%.4lu|%.2lu|%02X", 7UL, 3UL, 0xA), "0007|03|0A");
    EXPECT_EQ(Fmt("%d %s %d", 1, "two", 3), "1 two 3");
}

TEST(PrintEngine, PrintsTextsPointersAndBadPointers) {
    EXPECT_EQ(Fmt("%.2s", "abc"), "ab");
    EXPECT_EQ(Fmt("%.5s|", "ab"), "ab|");
    EXPECT_EQ(Fmt("%s", static_cast<const char*>(nullptr)), "(null)");
    // A low address such as 0xffff prints like null, so the pointer has to be judged by its value
    // before any byte is read.
    EXPECT_EQ(Fmt("%s", reinterpret_cast<const char*>(0xffff)), "(null)");
    EXPECT_EQ(Fmt("% s", "a"), " a");
    EXPECT_EQ(Fmt("%-4s|%4s", "ab", "cd"), "ab  |  cd");
    EXPECT_EQ(Fmt("%05s", "ab"), "000ab");
    // A string above the old 32-bit bound is a real text on a 64-bit host.
    static const char text[] = "high";
    EXPECT_EQ(Fmt("%s", text), "high");
    const void* p = reinterpret_cast<const void*>(static_cast<uintptr_t>(0x7ffd12345678ULL));
    EXPECT_EQ(Fmt("%p", p), "7ffd12345678");
    EXPECT_EQ(Fmt("%#p", p), "0x7ffd12345678");
}

// Halves round away from zero: 2.5 under %.0f gives 3, where rounding to even gives 2. Past the
// fifteenth significant digit %f writes zeros and %g writes nothing, as the %.20f and %.17g rows
// show.
TEST(PrintEngine, FormatsFloatingValues) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* format;
        double value;
        const char* text;
    } cases[] = {
        {"%f", 1.5, "1.500000"},
        {"%.0f", 2.5, "3"},
        {"%.0f", 0.5, "1"},
        {"%.2f", 0.125, "0.13"},
        {"%.0f", 0.4, "0"},
        {"%#.0f", 2.0, "2."},
        {"%e", 12345.678, "1.234568e+04"},
        {"%E", 1e-123, "1.000000E-123"},
        {"%.0e", 15000, "2e+04"},
        {"%g", 0.0001, "0.0001"},
        {"%g", 0.00001, "1e-05"},
        {"%g", 100000, "100000"},
        {"%g", 1000000, "1e+06"},
        {"%g", 0.0, "0"},
        {"%.0g", 25, "3e+01"},
        {"%#g", 1.0, "1.00000"},
        {"%G", 1e-10, "1E-10"},
        {"%g", 9.9999999, "10"},
        {"%f", inf, "Inf"},
        {"%f", -inf, "-Inf"},
        {"%5f|", std::nan(""), "  NaN|"},
        {"%f", -0.0, "-0.000000"},
        {"%f", -1e-9, "-0.000000"},
        {"%+.1f", 2.25, "+2.3"},
        {"%08.2f", -3.14159, "-0003.14"},
        {"%-8.2f|", 3.14159, "3.14    |"},
        {"%f", 1e-320, "0.000000"},
        {"%e", 4.9406564584124654e-324, "4.940656e-324"},
        {"%.3e", 1.7976931348623157e308, "1.798e+308"},
        {"%.20f", 0.1, "0.10000000000000000000"},
        {"%.17g", 2.0 / 3.0, "0.666666666666667"},
        {"%.15f", 2.0 / 3.0, "0.666666666666667"},
        {"%Lf", 0, "0.000000"},
    };
    for (const auto& c : cases) {
        // %Lf reads a long double, so this row needs an argument of that type; its own value and
        // text fields go unused.
        if (std::strcmp(c.format, "%Lf") == 0) {
            EXPECT_EQ(Fmt(c.format, 1.25L), "1.250000");
            continue;
        }
        EXPECT_EQ(Fmt(c.format, c.value), c.text) << c.format << " of " << c.value;
    }
}

TEST(PrintEngine, WritesHugeFloatingTextsWithoutAnIntermediateBound) {
    std::string text = Fmt("%.60f", 1e300);
    ASSERT_EQ(text.size(), 301u + 1u + 60u);
    EXPECT_EQ(text.substr(0, 16), "1000000000000000");
    EXPECT_EQ(text.find_first_not_of('0', 1), 301u);
    EXPECT_EQ(text.find_first_not_of('0', 302), std::string::npos);
    // Cut by the caller's buffer, never overrun.
    char small[40];
    std::memset(small, 'Z', sizeof small);
    // Only 32 of the 40 bytes are offered, so small[32] must keep its Z. The result is still the
    // uncut 301 + 1 + 60.
    EXPECT_EQ(Str_Format(small, 32, "%.60f", 1e300), 362);
    EXPECT_EQ(std::strlen(small), 31u);
    EXPECT_EQ(small[32], 'Z');
    EXPECT_EQ(Fmt("%.1000000f|", 1.0).size(), 2048u - 1);
}

// The result is the length of the uncut text, so a value not below the buffer size means a cut.
// Size 0 is the exception: it returns 0 and writes not even a terminator.
TEST(StrFormat, CutsAtTheBufferAndReturnsTheFullLength) {
    char buf[8];
    EXPECT_EQ(Str_Format(buf, sizeof buf, "%s", "abcdefghij"), 10);
    EXPECT_STREQ(buf, "abcdefg");
    buf[0] = 'q';
    EXPECT_EQ(Str_Format(buf, 0, "%s", "abc"), 0);
    EXPECT_EQ(buf[0], 'q');
    EXPECT_EQ(Str_Format(buf, 1, "%s", "abc"), 3);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(Str_Format(buf, sizeof buf, "%99999d", 1), 99999);
}

int AppendV(char* buf, size_t size, int* pos, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int r = Str_AppendFormatV(buf, size, pos, format, args);
    va_end(args);
    return r;
}

// Success needs a free byte beyond the terminator: in 10 bytes, 8 characters return 1 but 9 return
// 0, although the 9 are stored whole and pos advances. A 0 thus means full, not necessarily cut.
TEST(StrAppendFormat, FitsOnlyWithACharacterToSpare) {
    char buf[10];
    int pos = 0;
    EXPECT_EQ(AppendV(buf, 10, &pos, "%s", "123456789"), 0);
    EXPECT_STREQ(buf, "123456789");
    EXPECT_EQ(pos, 9);
    pos = 0;
    EXPECT_EQ(AppendV(buf, 10, &pos, "%s", "12345678"), 1);
    EXPECT_EQ(pos, 8);
    EXPECT_EQ(AppendV(buf, 10, &pos, "%s", "9"), 0);
    EXPECT_EQ(pos, 9);
    EXPECT_EQ(AppendV(buf, 10, &pos, "%s", ""), 0);  // already at the last byte

    pos = 0;
    EXPECT_EQ(AppendV(buf, 10, &pos, "ab"), 1);
    EXPECT_EQ(AppendV(buf, 10, &pos, "%d", 42), 1);
    EXPECT_STREQ(buf, "ab42");
    EXPECT_EQ(pos, 4);
    pos = -7;  // taken as 0
    EXPECT_EQ(AppendV(buf, 10, &pos, "x"), 1);
    EXPECT_STREQ(buf, "x");
    EXPECT_EQ(AppendV(buf, 10, nullptr, "x"), 0);
    EXPECT_STREQ(buf, "");
}

// The sixteenth call after a result takes its slot again, so a text needed longer must be copied.
// FormatTemp also strips trailing CR and LF, which turns a lone line end into an empty text.
TEST(FormatRings, KeepResultsForFifteenCallsAndTrimLineEnds) {
    const char* first = Str_FormatTemp("%d", 0);
    for (int i = 1; i <= 15; ++i) {
        const char* r = Str_FormatTemp("%d", i);
        EXPECT_NE(r, first);
        EXPECT_STREQ(first, "0");
    }
    EXPECT_EQ(Str_FormatTemp("%d", 16), first);
    std::string longText(300, 'a');
    EXPECT_EQ(std::strlen(Str_FormatTemp("%s", longText.c_str())), 199u);

    const char* line = FormatTemp("line\r\n\r\n");
    EXPECT_STREQ(line, "line");
    for (int i = 0; i < 15; ++i) EXPECT_NE(FormatTemp("%d", i), line);
    EXPECT_STREQ(line, "line");
    EXPECT_EQ(FormatTemp("x"), line);
    std::string huge(5000, 'b');
    EXPECT_EQ(std::strlen(FormatTemp("%s", huge.c_str())), 4094u);
    EXPECT_STREQ(FormatTemp("\r\n"), "");
}

TEST(FloatHelpers, TellSpecialValuesAndWriteExponents) {
    char buf[16];
    EXPECT_EQ(Fmt_FormatExponent(buf, 5, 'e'), 4);
    EXPECT_STREQ(buf, "e+05");
    EXPECT_EQ(Fmt_FormatExponent(buf, -123, 'E'), 5);
    EXPECT_STREQ(buf, "E-123");
    // The arguments are the low and high halves of an IEEE 754 double. With the exponent bits all
    // set, a zero fraction means infinity and a fraction bit in either half means NaN.
    EXPECT_TRUE(Fmt_IsInfinite(0, 0x7ff00000));
    EXPECT_FALSE(Fmt_IsNaN(0, 0x7ff00000));
    EXPECT_TRUE(Fmt_IsNaN(1, 0x7ff00000));
    EXPECT_TRUE(Fmt_IsNaN(0, 0xfff80000));
    EXPECT_FALSE(Fmt_IsInfinite(0, 0x3ff00000));
    FmtFloatDigits d;
    // Rounding carries through the nines: 0.0009996 becomes 0.001, so the exponent moves from -4
    // to -3 and the trailing zeros are dropped.
    Fmt_FloatDigits(-0.0009996, 3, false, &d);
    EXPECT_STREQ(d.digits, "1");
    EXPECT_EQ(d.exponent, -3);
    EXPECT_TRUE(d.negative);
    // With true the 3 counts significant digits: 99.96 becomes 100, whereas three decimals would
    // have kept 99.960.
    Fmt_FloatDigits(99.96, 3, true, &d);
    EXPECT_STREQ(d.digits, "1");
    EXPECT_EQ(d.exponent, 2);
}

}  // namespace
