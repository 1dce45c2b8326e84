// Big numbers: text and byte conversions, and the arithmetic checked against
// python3's integers on random operands of every size the RSA operation meets.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "link/crypto/BigNum.h"
#include "link/crypto/Rng.h"
#include "tests/support/TestSupport.h"

namespace {

// Words are stored lowest first, so the text is built from index count - 1 down, eight digits a
// word. Leading zeros of the top word stay: the words {0x02030405, 0x01} give "0000000102030405".
// Python's int(x, 16) accepts such zeros and a leading minus sign.
std::string Hex(const BigNum& n)
{
    if (n.count == 0) return "0";
    std::string s = n.sign ? "-" : "";
    char buf[9];
    for (size_t i = n.count; i-- > 0;) {
        snprintf(buf, sizeof buf, "%08x", n.words[i]);
        s += buf;
    }
    return s;
}

// Words biased towards the values that exercise carries and division corrections.
class NumberSource {
public:
    explicit NumberSource(unsigned seed) : rng_(seed) {}

    // Gives a number of exactly the asked length: the bit set in the top word keeps that word from
    // being zero, so count includes no leading zero word. With words == 0 the result is a zero
    // without a sign. The caller must keep words within the array of BigNum.
    BigNum Make(size_t words, bool allowNegative = false)
    {
        BigNum n;
        Big_Clear(&n);
        for (size_t i = 0; i < words; i++) n.words[i] = Word();
        if (words) n.words[words - 1] |= 1u << (rng_() % 32);
        n.count = static_cast<uint16_t>(words);
        n.sign = (allowNegative && words && rng_() % 2) ? 1 : 0;
        return n;
    }
    // Three of the six cases give a fixed edge word, so about half the words of a long operand are
    // all zeros, all ones or just the top bit.
    uint32_t Word()
    {
        switch (rng_() % 6) {
        case 0: return 0;
        case 1: return 0xFFFFFFFFu;
        case 2: return 0x80000000u;
        default: return static_cast<uint32_t>(rng_());
        }
    }
    size_t Below(size_t n) { return rng_() % n; }

private:
    std::mt19937_64 rng_;
};

// Each line: an operation and its operands and result in hexadecimal; python
// recomputes every result and prints the lines that differ.
const char* kChecker = R"PY(
import sys
bad = []
lines = sys.stdin.read().splitlines()
for line in lines:
    f = line.split()
    op, v = f[0], [int(x, 16) for x in f[1:]]
    if op == 'add': ok = v[0] + v[1] == v[2]
    elif op == 'sub': ok = v[0] - v[1] == v[2]
    elif op == 'mul': ok = v[0] * v[1] == v[2]
    elif op == 'mod': ok = abs(v[0]) % v[1] == v[2]
    elif op == 'shr': ok = (abs(v[0]) >> v[1]) * (-1 if v[0] < 0 else 1) == v[2]
    elif op == 'exp': ok = pow(v[0], v[1], v[2]) == v[3]
    elif op == 'inv':
        try: ok = pow(v[0], -1, v[1]) == v[2]
        except ValueError: ok = False
    elif op == 'cmp': ok = v[2] == (0 if v[0] == v[1] else 1 if v[0] > v[1] else 2)
    elif op == 'noinv':
        try: pow(v[0], -1, v[1]); ok = False
        except ValueError: ok = True
    else: ok = False
    if not ok: bad.append(line[:200])
print(len(lines), 'checked')
print('\n'.join(bad))
)PY";

// A run without differences prints the count and "checked", then an empty line from joining no bad
// lines, hence the two line ends. Comparing the count also catches lines that did not reach
// python.
void ExpectPythonAgrees(const std::string& lines, size_t expected)
{
    fltest::CommandResult r = fltest::RunPython(kChecker, {}, lines);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, std::to_string(expected) + " checked\n\n");
}

TEST(BigNumText, ReadsHexDigitsIntoWordsFromTheTop)
{
    // Eight digits fill a word. "123456789" has nine, so the top word takes the 1 and the low word
    // the rest; "000000000" also has nine, but its leading zeros are dropped and no word is left.
    struct Case {
        const char* text;
        uint16_t count;
        uint32_t top;
    } cases[] = {
        {"123456789", 2, 0x1},
        {"0", 0, 0},
        {"000000000", 0, 0},
        {"0000000005", 1, 5},
        {"000000000000000b", 1, 0xb},
        {"abcdefAB", 1, 0xABCDEFAB},
        {"100000000", 2, 1},
    };
    for (const Case& c : cases) {
        BigNumShort n;
        ASSERT_EQ(Big_FromHex(&n, c.text), 1) << c.text;
        EXPECT_EQ(n.count, c.count) << c.text;
        if (c.count) {
            EXPECT_EQ(n.words[c.count - 1], c.top) << c.text;
        }
        EXPECT_EQ(n.sign, 0);
    }
    BigNumShort n;
    ASSERT_EQ(Big_FromHex(&n, "123456789"), 1);
    EXPECT_EQ(n.words[0], 0x23456789u);
}

TEST(BigNumText, RefusesTextsBeyondTheCapacityAndLeavesTheNumberCleared)
{
    BigNumShort s;
    EXPECT_EQ(Big_FromHex(&s, std::string(8 * 128, 'f').c_str()), 1);
    EXPECT_EQ(s.count, 128);
    EXPECT_EQ(Big_FromHex(&s, std::string(8 * 128 + 1, 'f').c_str()), 0);
    EXPECT_EQ(s.count, 0);
    EXPECT_EQ(s.words[0], 0u);

    BigNum w;
    EXPECT_EQ(Big_FromHexLong(&w, std::string(8 * 257, '1').c_str()), 1);
    EXPECT_EQ(w.count, 257);
    EXPECT_EQ(Big_FromHexLong(&w, std::string(8 * 257 + 1, '1').c_str()), 0);
    EXPECT_EQ(w.count, 0);
    EXPECT_EQ(Big_FromHex(&s, "12g4"), 0);
}

TEST(BigNumBytes, WritesFourBytesPerWordAndZeroAsOneCharacter)
{
    BigNum n;
    uint8_t out[16];
    // The length is passed by hand because the literal holds zero bytes. The highest byte comes
    // first and leading zeros are dropped, so three bytes become the single word 1.
    ASSERT_EQ(Big_FromBytes(&n, reinterpret_cast<const uint8_t*>("\0\0\x01"), 3), 1);
    EXPECT_EQ(n.count, 1);
    ASSERT_EQ(Big_ToBytes(out, &n, sizeof out), 4u);
    EXPECT_EQ(fltest::ToHex(out, 4), "00000001");
    EXPECT_EQ(Big_ToBytes(out, &n, 3), 0u);

    ASSERT_EQ(Big_FromBytes(&n, reinterpret_cast<const uint8_t*>("\0\0"), 2), 1);
    EXPECT_EQ(n.count, 0);
    // Zero has no words to write and comes out as the character '0', not as a zero byte, so its
    // length 1 differs from the 0 of a refusal.
    ASSERT_EQ(Big_ToBytes(out, &n, sizeof out), 1u);
    EXPECT_EQ(out[0], 0x30);

    const std::string five = fltest::FromHex("0102030405");
    ASSERT_EQ(Big_FromBytes(&n, reinterpret_cast<const uint8_t*>(five.data()), five.size()), 1);
    EXPECT_EQ(Hex(n), "0000000102030405");
}

TEST(BigNumBytes, RefusesMoreThan1031SignificantBytes)
{
    // 1031 bytes are 257 whole words and 3 bytes, so they need 258 words. A 1032nd byte would
    // still fit in those words, but is refused.
    std::string big(1031, '\xff');
    BigNum n;
    EXPECT_EQ(Big_FromBytes(&n, reinterpret_cast<const uint8_t*>(big.data()), big.size()), 1);
    EXPECT_EQ(n.count, 258);
    std::string padded = std::string(40, '\0') + big;
    EXPECT_EQ(Big_FromBytes(&n, reinterpret_cast<const uint8_t*>(padded.data()), padded.size()), 1);
    big.push_back('\x01');
    EXPECT_EQ(Big_FromBytes(&n, reinterpret_cast<const uint8_t*>(big.data()), big.size()), 0);
}

TEST(BigNumArithmetic, RefusesResultsBeyondTheWorkingCapacity)
{
    NumberSource src(7);
    // A product may need the sum of both lengths: 130 + 129 = 259 words is one above the capacity
    // of 258, and the square of a may need 260.
    BigNum a = src.Make(130), b = src.Make(129), r;
    Big_Clear(&r);
    EXPECT_EQ(Big_Mul(&a, &b, &r), 0);
    EXPECT_EQ(Big_Square(&a, &r), 0);
    BigNum zero;
    Big_Clear(&zero);
    EXPECT_EQ(Big_Mod(&a, &zero, &r), 0);
    EXPECT_EQ(Big_ShiftRight(&a, 33), 0);
    EXPECT_EQ(Big_ShiftRight(&a, 0), 0);
    // 258 words hold 258 * 32 = 8256 bits, numbered 0 to 8255. Setting the top bit must also raise
    // count to 258.
    EXPECT_EQ(Big_SetBit(&r, 8256), 0);
    EXPECT_EQ(Big_SetBit(&r, 8255), 1);
    EXPECT_EQ(r.count, 258);
    EXPECT_EQ(Big_TestBit(&r, 8255), 1);
}

TEST(BigNumArithmetic, AddSubMulModAndShiftAgreeWithPython)
{
    NumberSource src(2024);
    std::string lines;
    size_t n = 0;
    auto emit = [&](const std::string& s) {
        lines += s + "\n";
        n++;
    };
    for (int i = 0; i < 400; i++) {
        // Lengths stop at 129 words so that the longest product, 129 + 129 = 258 words, still
        // fits. Length 0 can be drawn too, which brings in zero operands.
        BigNum a = src.Make(src.Below(130), true), b = src.Make(src.Below(130), true), r;
        Big_Clear(&r);
        ASSERT_EQ(Big_Add(&a, &b, &r), 1);
        emit("add " + Hex(a) + " " + Hex(b) + " " + Hex(r));
        ASSERT_EQ(Big_Sub(&a, &b, &r), 1);
        emit("sub " + Hex(a) + " " + Hex(b) + " " + Hex(r));
        ASSERT_EQ(Big_Mul(&a, &b, &r), 1);
        emit("mul " + Hex(a) + " " + Hex(b) + " " + Hex(r));
        ASSERT_EQ(Big_Square(&a, &r), 1);
        emit("mul " + Hex(a) + " " + Hex(a) + " " + Hex(r));
        // In place, as the inverse uses them.
        BigNum c = a;
        ASSERT_EQ(Big_Sub(&c, &b, &c), 1);
        emit("sub " + Hex(a) + " " + Hex(b) + " " + Hex(c));
        unsigned bits = 1 + static_cast<unsigned>(src.Below(32));
        c = a;
        ASSERT_EQ(Big_ShiftRight(&c, bits), 1);
        char hexBits[8];
        // The checker reads every operand in base 16, so a shift by 32 must be sent as "20".
        snprintf(hexBits, sizeof hexBits, "%x", bits);
        emit("shr " + Hex(a) + " " + hexBits + " " + Hex(c));
    }
    // The comba kernels take exactly eight words.
    for (int i = 0; i < 50; i++) {
        BigNum a = src.Make(8), b = src.Make(8), r;
        Big_Clear(&r);
        ASSERT_EQ(Big_Mul(&a, &b, &r), 1);
        emit("mul " + Hex(a) + " " + Hex(b) + " " + Hex(r));
        ASSERT_EQ(Big_Square(&a, &r), 1);
        emit("mul " + Hex(a) + " " + Hex(a) + " " + Hex(r));
    }
    for (int i = 0; i < 600; i++) {
        BigNum a = src.Make(src.Below(258)), m = src.Make(1 + src.Below(257)), r;
        Big_Clear(&r);
        ASSERT_EQ(Big_Mod(&a, &m, &r), 1);
        emit("mod " + Hex(a) + " " + Hex(m) + " " + Hex(r));
    }
    // Texts with leading zeros, as settings and files may hold them, read as the same numbers.
    const char* const texts[] = {"0000000005", "7", "000000000000000b", "123456789abcdef0123", "0",
                                 "00000000000000000000000000000123456789abcdef0123", "00000000"};
    for (const char* x : texts) {
        for (const char* y : texts) {
            BigNum a, b, r;
            ASSERT_EQ(Big_FromHexLong(&a, x), 1) << x;
            ASSERT_EQ(Big_FromHexLong(&b, y), 1) << y;
            // The raw texts go to python, so a misread number shows up as a wrong order.
            // Big_Compare answers 0 for equal, 1 for greater and 2 for less: "7" against
            // "0000000005" must give 1.
            emit(std::string("cmp ") + x + " " + y + " " + std::to_string(Big_Compare(&a, &b)));
            if (b.count == 0) continue;
            Big_Clear(&r);
            ASSERT_EQ(Big_Mod(&a, &b, &r), 1) << x << " mod " << y;
            emit(std::string("mod ") + x + " " + y + " " + Hex(r));
        }
    }
    ExpectPythonAgrees(lines, n);
}

TEST(BigNumArithmetic, ModExpAndInverseOf2048And4096BitNumbersAgreeWithPython)
{
    NumberSource src(99);
    std::string lines;
    size_t n = 0;
    for (size_t words : {33, 64, 128}) {
        for (int i = 0; i < 3; i++) {
            BigNum m = src.Make(words);
            m.words[0] |= 1;
            BigNum base = src.Make(1 + src.Below(words)), r;
            BigMont ctx;
            ASSERT_EQ(Big_MontSetup(&m, &ctx), 1);
            // The three exponents fall into different classes of Big_ExpWindowBits: the
            // full-length one has at least 1025 bits and gets width 6, the 17 bits of 0x10001 get
            // width 1, and a single word gets 1 or 3.
            BigNum exps[3];
            exps[0] = src.Make(words);
            Big_FromHexLong(&exps[1], "10001");
            exps[2] = src.Make(1);
            for (const BigNum& e : exps) {
                Big_Clear(&r);
                ASSERT_EQ(Big_ModExp(&m, &base, &e, &ctx, &r), 1);
                lines += "exp " + Hex(base) + " " + Hex(e) + " " + Hex(m) + " " + Hex(r) + "\n";
                n++;
            }
            // Both an odd and an even modulus for the inverse.
            for (int even = 0; even < 2; even++) {
                BigNum mod = m;
                if (even) mod.words[0] &= ~1u;
                BigNum v = src.Make(1 + src.Below(words));
                Big_Clear(&r);
                // A refusal is checked as well: python must then also fail to find an inverse, so
                // one that is wrongly refused gets reported. An even modulus with an even v must
                // take this path.
                if (Big_ModInverse(&mod, &v, &r))
                    lines += "inv " + Hex(v) + " " + Hex(mod) + " " + Hex(r) + "\n";
                else
                    lines += "noinv " + Hex(v) + " " + Hex(mod) + "\n";
                n++;
            }
        }
    }
    // A base above the modulus and the exponent zero.
    BigNum m, b, e, r;
    Big_FromHexLong(&m, "fffffffffffffffffffffffd");
    Big_FromHexLong(&b, "123456789abcdef0123456789abcdef0123");
    Big_Clear(&e);
    Big_Clear(&r);
    BigMont ctx;
    ASSERT_EQ(Big_MontSetup(&m, &ctx), 1);
    ASSERT_EQ(Big_ModExp(&m, &b, &e, &ctx, &r), 1);
    lines += "exp " + Hex(b) + " 0 " + Hex(m) + " " + Hex(r) + "\n";
    Big_FromHexLong(&e, "3");
    ASSERT_EQ(Big_ModExp(&m, &b, &e, &ctx, &r), 1);
    lines += "exp " + Hex(b) + " 3 " + Hex(m) + " " + Hex(r) + "\n";
    n += 2;
    ExpectPythonAgrees(lines, n);
}

TEST(BigNumArithmetic, InverseIsRefusedWhenTheGcdIsNotOne)
{
    BigNum m, v, r;
    Big_FromHexLong(&m, "1e");  // 30
    Big_Clear(&r);
    // In decimal 0, 6, 10, 15, 30 and 60, whose greatest common divisors with 30 are 30, 6, 10,
    // 15, 30 and 30. The last value is above the modulus.
    for (const char* value : {"0", "6", "a", "f", "1e", "3c"}) {
        Big_FromHexLong(&v, value);
        EXPECT_EQ(Big_ModInverse(&m, &v, &r), 0) << value;
    }
    Big_FromHexLong(&v, "7");
    ASSERT_EQ(Big_ModInverse(&m, &v, &r), 1);
    EXPECT_EQ(Hex(r), "0000000d");  // 7 * 13 = 91 = 3 * 30 + 1
}

TEST(BigNumRandom, DrawsTheGivenCountWithoutZeroBytesOrABoundedCount)
{
    uint8_t seed[32] = {9};
    RngContext* rng = Rng_Create(seed, sizeof seed, nullptr, nullptr);
    ASSERT_NE(rng, nullptr);
    BigNum n;
    Big_Clear(&n);
    for (int i = 0; i < 20; i++) {
        // With 0 as the third argument the count is exact and no byte may be zero, which the loops
        // below check byte by byte.
        ASSERT_EQ(Big_Random(&n, 64, 0, rng), 1);
        EXPECT_EQ(n.count, 64);
        for (size_t w = 0; w < 64; w++)
            for (int b = 0; b < 4; b++) EXPECT_NE((n.words[w] >> (8 * b)) & 0xFF, 0u);
        EXPECT_EQ(n.words[64], 0u);
        // With 1 the given count is a limit that is not reached: asking for 5 gives at most 4
        // words. n still holds 64 words from the draw above, so a zero in word 4 shows that the
        // old value does not linger.
        ASSERT_EQ(Big_Random(&n, 5, 1, rng), 1);
        EXPECT_LE(n.count, 4);
        EXPECT_EQ(n.words[4], 0u);
    }
    EXPECT_EQ(Big_Random(&n, 0, 1, rng), 0);
    EXPECT_EQ(Big_Random(&n, 130, 0, rng), 0);
    EXPECT_EQ(Big_Random(&n, 8, 0, nullptr), 0);
    Rng_Destroy(rng);
}

TEST(BigNumMontgomery, SetupRefusesAnEvenOrZeroModulus)
{
    BigNum m;
    BigMont ctx;
    Big_FromHexLong(&m, "10");
    EXPECT_EQ(Big_MontSetup(&m, &ctx), 0);
    Big_Clear(&m);
    EXPECT_EQ(Big_MontSetup(&m, &ctx), 0);
}

TEST(BigNumMontgomery, ReduceOfAProductUndoesOneFactorOfR)
{
    // With m = 3233 (one word) R = 2^32: MontMul(a R, b R) = a b R mod m.
    BigNum m, a, b, r, one;
    Big_FromHexLong(&m, "ca1");
    BigMont ctx;
    ASSERT_EQ(Big_MontSetup(&m, &ctx), 1);
    EXPECT_EQ(ctx.bits, 32u);
    // factor is the negative inverse of m modulo 2^32. For a low word t, adding (t * factor mod
    // 2^32) * m therefore turns the low word into t - t = 0, which is what lets a reduction drop
    // it.
    EXPECT_EQ(static_cast<uint32_t>(ctx.factor * 3233u), 0xFFFFFFFFu);
    Big_FromHexLong(&a, "41");  // 65
    Big_Clear(&r);
    // rr stands for R^2 mod m, and MontMul divides by R once, so this gives 65 * R^2 / R = 65 R.
    // Multiplying that by a plain 1 divides by R again and brings back 65, or 0x41.
    ASSERT_EQ(Big_MontMul(&a, &ctx.rr, &ctx, &b), 1);  // 65 R mod m
    Big_FromHexLong(&one, "1");
    ASSERT_EQ(Big_MontMul(&one, &b, &ctx, &r), 1);
    EXPECT_EQ(Hex(r), "00000041");
}

TEST(BigNumExp, WindowWidthGrowsWithTheExponentLength)
{
    // Each change of width is tested on both sides: 23 and 24, 79 and 80, 239 and 240, 671 and 672
    // bits. The first step goes from 1 straight to 3.
    struct {
        unsigned bits, width;
    } cases[] = {{0, 1}, {17, 1}, {23, 1}, {24, 3}, {79, 3}, {80, 4}, {239, 4}, {240, 5}, {671, 5}, {672, 6}, {4096, 6}};
    for (auto c : cases) EXPECT_EQ(Big_ExpWindowBits(c.bits), c.width) << c.bits;
}

}  // namespace
