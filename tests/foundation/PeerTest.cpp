// The text routines against python3 as an independent peer: int() for the number parsers,
// %-formatting for the print engine, ipaddress for IPv4 ranges.
#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/Format.h"
#include "foundation/IpAddress.h"
#include "foundation/StrNumber.h"
#include "tests/foundation/UncheckedFormat.h"
#include "tests/support/TestSupport.h"

namespace {

using fltest::Lines;

// Runs the peer script on the input lines and compares its answer line by line.
void CompareWithPeer(const char* script, const std::vector<std::string>& inputs,
                     const std::vector<std::string>& ours, size_t* skipped = nullptr) {
    std::string input;
    for (const auto& l : inputs) input += l + "\n";
    auto r = fltest::RunPython(fltest::ReadFile(fltest::SourceDir() + "/tests/foundation/peers/" + script), {}, input);
    // A failed ASSERT leaves only this helper: the calling test carries on, and skipped keeps the
    // value it had.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto expected = Lines(r.out);
    // Answers are paired with inputs by index, so the peer must print one line per input, and no
    // input may contain a line break.
    ASSERT_EQ(expected.size(), inputs.size());
    int mismatches = 0;
    size_t skips = 0;
    for (size_t i = 0; i < inputs.size(); ++i) {
        if (expected[i] == "SKIP") {
            ++skips;
            continue;
        }
        // The count goes up for each mismatch, but only the first 20 are printed, so one broken
        // rule does not flood the output.
        if (expected[i] != ours[i] && ++mismatches <= 20) {
            ADD_FAILURE() << "input [" << inputs[i] << "]: python [" << expected[i] << "], ours [" << ours[i] << "]";
        }
    }
    EXPECT_EQ(mismatches, 0);
    if (skipped) *skipped = skips;
}

TEST(PeerPython, NumberParsersAgreeWithInt) {
    std::vector<std::string> texts = {
        "0", "00", "007", "017", "08", "09", "0x", "0X1f", "0b", "0b102", "0B11", "$", "$fF", "x1",
        "X7fffffff", "b", "b1012", "B0", "0x0", " \t 12", "12 ", "1 2", "-", "+", "-0", "- 5",
        "+0x10", "-$10", "4294967295", "4294967296", "4294967300", "42949672950", "0xffffffff",
        "0x100000000", "0x0000000ffffffff", "$FFFFFFFF0", "037777777777", "040000000000",
        "0b11111111111111111111111111111111", "0b111111111111111111111111111111111",
        "b100000000000000000000000000000000", "2147483647", "2147483648", "-2147483648",
        "-2147483649", "-4294967295", "zz", "ZZZZZZ", "1z141z3", "1z141z4", "3w5e11264sgsf",
        "3w5e11264sgsg", "12abc", "abc", "",
    };
    // The fixed seed repeats the same texts in each run. Lengths go from 0 to 13, and the alphabet
    // is rich in signs and base prefixes.
    std::mt19937 rng(7);
    const std::string alphabet = "0123456789abcdefxXbB$ -+z";
    for (int i = 0; i < 400; ++i) {
        std::string t;
        int len = static_cast<int>(rng() % 14);
        for (int k = 0; k < len; ++k) t += alphabet[rng() % alphabet.size()];
        texts.push_back(t);
    }
    // 1 and 37 lie just outside the bases 2 to 36 that int() accepts besides 0.
    const int bases[] = {0, 2, 8, 10, 16, 36, 7, 1, 37};
    std::vector<std::string> inputs, ours;
    for (int base : bases) {
        for (int isSigned = 0; isSigned < 2; ++isSigned) {
            for (const auto& t : texts) {
                const char* end = nullptr;
                int digits;
                long long value;
                if (isSigned) {
                    int32_t v = 0;
                    digits = Str_ParseLong(&v, t.c_str(), -1, &end, base);
                    value = v;
                } else {
                    uint32_t v = 0;
                    digits = Str_ParseULong(&v, t.c_str(), -1, &end, base);
                    value = v;
                }
                // The text goes last because it may contain a tab itself, which would otherwise
                // shift the fields after it.
                inputs.push_back(std::to_string(base) + "\t" + std::to_string(isSigned) + "\t" + t);
                // Digit count, value and stopping offset are compared together, so a right value
                // with a wrong end still counts as a mismatch.
                ours.push_back(std::to_string(digits) + " " + std::to_string(value) + " " +
                               std::to_string(end - t.c_str()));
            }
        }
    }
    CompareWithPeer("numbers.py", inputs, ours);
}

// Builds the 32 subsets of the five flags, one bit per flag: mask 18 has bits 1 and 4 set and
// gives "+0".
std::vector<std::string> FlagSets() {
    std::vector<std::string> sets;
    const char flags[] = "-+ #0";
    for (int mask = 0; mask < 32; ++mask) {
        std::string s;
        for (int b = 0; b < 5; ++b) {
            if (mask & (1 << b)) s += flags[b];
        }
        sets.push_back(s);
    }
    return sets;
}

// Crosses 32 flag sets with 4 widths, 5 precisions, 6 conversions and 11 values, 42240 lines in
// total, to catch flags that interfere with each other.
TEST(PeerPython, IntegerConversionsFollowC) {
    const int values[] = {0, 1, -1, 7, 255, -42, 8, INT_MAX, INT_MIN, 123456789, 0xbeef};
    std::vector<std::string> inputs, ours;
    for (const auto& flags : FlagSets()) {
        for (const char* width : {"", "1", "6", "12"}) {
            for (const char* precision : {"", ".0", ".1", ".5", ".12"}) {
                for (char conv : std::string("diuoxX")) {
                    std::string format = "%" + flags + width + precision + conv;
                    for (int v : values) {
                        inputs.push_back(format + "\tint\t" + std::to_string(v));
                        ours.push_back(UncheckedFormat(format.c_str(), v));
                    }
                }
            }
        }
    }
    CompareWithPeer("printf.py", inputs, ours);
}

TEST(PeerPython, FloatingConversionsFollowCWithinFifteenDigits) {
    const double values[] = {0.0, -0.0, 1.0, 0.5, 1.5, -2.5, 0.125, 123.456, -123.456, 1e-5, 0.0001,
                             9.9999996, 99999.95, 999999.5, 1e10, 1e15, 1e16, 1e22, 123456789.125,
                             1.0 / 3, 2.0 / 3, 3.141592653589793, -2.718281828459045, 1e-300,
                             5e-324, 1.7976931348623157e308, 6.02214076e23, 0.1, 0.7, 1.005,
                             2.675, 1234.5678, 0.000123456, 4.35, 1e-7, 7e-5, 65536.0, 0.3};
    size_t skipped = 0;
    std::vector<std::string> inputs, ours;
    for (const auto& flags : FlagSets()) {
        for (const char* width : {"", "8", "15"}) {
            for (const char* precision : {"", ".0", ".1", ".3", ".6", ".10"}) {
                for (char conv : std::string("eEfgG")) {
                    std::string format = "%" + flags + width + precision + conv;
                    for (double v : values) {
                        char hex[64];
                        // %a writes the double exactly in hex, so the peer formats the same bits;
                        // a rounded decimal could differ in the last digit.
                        std::snprintf(hex, sizeof hex, "%a", v);
                        inputs.push_back(format + "\tfloat\t" + hex);
                        ours.push_back(UncheckedFormat(format.c_str(), v));
                    }
                }
            }
        }
    }
    CompareWithPeer("printf.py", inputs, ours, &skipped);
    EXPECT_LT(skipped, inputs.size() / 4);  // the comparison covers most cases
}

TEST(PeerPython, Ipv4RangesAgreeWithIpaddress) {
    std::mt19937 rng(11);
    std::vector<std::string> inputs, ours;
    // Copies the text at once, because the temporary buffer behind it is reused by later calls.
    auto dotted = [](uint32_t h) { return std::string(Ip_ToTextTemp(Ip_FromHost(h))); };
    // Adds one entry to inputs and one to ours, as print does too, which keeps both lists in step.
    auto parse = [&](const std::string& text) {
        IpRange r{};
        inputs.push_back("parse\t" + text);
        ours.push_back(Ip_ParseRange(&r, text.c_str(), nullptr, nullptr)
                           ? "ok " + dotted(Ip_ToHost(r.first)) + " " + dotted(Ip_ToHost(r.last))
                           : "fail");
    };
    auto print = [&](uint32_t first, uint32_t last) {
        IpRange r{Ip_FromHost(first), Ip_FromHost(last)};
        inputs.push_back("print\t" + dotted(first) + "\t" + dotted(last));
        ours.push_back(std::string(Ip_RangeToTextTemp(&r, 1)) + "\t" + std::to_string(Ip_RangePrefixLen(&r)));
    };
    for (int i = 0; i < 1500; ++i) {
        uint32_t a = static_cast<uint32_t>(rng());
        uint32_t b = static_cast<uint32_t>(rng());
        unsigned n = rng() % 33;
        // Zero is handled apart because shifting a 32-bit value by 32 is undefined. For n = 24 the
        // shift is 8 and gives 255.255.255.0.
        uint32_t mask = n == 0 ? 0 : 0xffffffffu << (32 - n);
        uint32_t aligned = a & mask;
        uint32_t base = (i % 3 == 0) ? a : aligned;  // a third have host bits set
        parse(dotted(base) + "/" + std::to_string(n));
        parse(dotted(base) + "/" + dotted(mask));
        // Bits 31 and 0 are set and one bit from 1 to 30 is cleared, so there is a hole between
        // ones whatever b was, and the mask is never contiguous from either end.
        uint32_t odd = (b | 0x80000001u) & ~(1u << (1 + rng() % 30));  // neither netmask nor hostmask
        parse(dotted(aligned) + "/" + dotted(odd));
        // The ends are not sorted, so backwards ranges are tried too, and both spellings of the
        // dash take turns.
        parse(dotted(a) + (i % 2 ? " - " : "-") + dotted(b));
        parse(dotted(a));
        // Setting the host bits gives the last address of the block, so this range has an exact
        // prefix.
        print(aligned, aligned | ~mask);
        print(std::min(a, b), std::max(a, b));
        uint32_t near = a > 0xfffff000u ? a - 0x1000 : a;
        print(near, near + (rng() % 600));
    }
    CompareWithPeer("ipv4.py", inputs, ours);
}

}  // namespace
