// Fixed-capacity big-number arithmetic for the RSA operation. No routine
// allocates memory; all answer 1 or 0 (or a count) and never raise.
#pragma once

#include <cstddef>
#include <cstdint>

struct RngContext;

enum : size_t {
    BIG_SHORT_WORDS = 129,  // key numbers read from text; at most 128 used
    BIG_WORDS = 258,        // working numbers, double-length products included
    BIG_KEY_MAX_WORDS = 128,
    BIG_MOD_MAX_WORDS = 257,  // largest dividend and modulus of Big_Mod
    BIG_MAX_BIT = 8255,       // highest bit position of Big_SetBit/Big_TestBit
    BIG_MAX_BYTES = 1031,     // largest significant input of Big_FromBytes
    BIG_EXP_TABLE = 32,       // odd powers kept by Big_ModExp
};

// A signed integer: `count` significant 32-bit words, least significant first;
// words at and above `count` are always zero, and zero has count 0 and sign 0.
template <size_t N>
struct BigNumOf {
    uint16_t count;
    uint8_t sign;  // 0 non-negative, 1 negative
    uint32_t words[N];
};
using BigNumShort = BigNumOf<BIG_SHORT_WORDS>;
using BigNum = BigNumOf<BIG_WORDS>;

// Montgomery context of one odd modulus (R = 2^bits).
struct BigMont {
    const BigNum* modulus;
    uint32_t bits;    // 32 times the modulus's word count
    uint32_t factor;  // -1/modulus modulo 2^32
    BigNum rr;        // R^2 modulo the modulus
};

int Big_FromHex(BigNumShort* n, const char* text);
int Big_FromHexLong(BigNum* n, const char* text);
// Big-endian bytes; 0 when more than BIG_MAX_BYTES significant bytes remain.
int Big_FromBytes(BigNum* n, const uint8_t* bytes, size_t len);
// Big-endian, four bytes per word (zero is the single byte 0x30); 0 when the
// capacity is too small.
size_t Big_ToBytes(uint8_t* out, const BigNum* n, size_t capacity);
int Big_Clear(BigNum* n);
int Big_Copy(BigNum* dst, const BigNum* src);
// 0 (nothing copied) when the source has more than BIG_KEY_MAX_WORDS words.
int Big_CopyShort(BigNum* dst, const BigNumShort* src);
// Compares magnitudes: 0 equal, 1 a larger, 2 b larger.
int Big_Compare(const BigNum* a, const BigNum* b);
int Big_AddMagnitude(const BigNum* a, const BigNum* b, BigNum* r);
// |a| - |b| for |a| >= |b|.
int Big_SubMagnitude(const BigNum* a, const BigNum* b, BigNum* r);
int Big_Add(const BigNum* a, const BigNum* b, BigNum* r);
int Big_Sub(const BigNum* a, const BigNum* b, BigNum* r);
int Big_Mul(const BigNum* a, const BigNum* b, BigNum* r);
int Big_Square(const BigNum* a, BigNum* r);
// Shifts the magnitude right by 1 to 32 bits in place.
int Big_ShiftRight(BigNum* n, unsigned bits);
// Remainder of the magnitudes (sign 0); 0 for a zero modulus or an operand above
// BIG_MOD_MAX_WORDS words.
int Big_Mod(const BigNum* n, const BigNum* m, BigNum* r);
int Big_SetBit(BigNum* n, unsigned bit);
int Big_TestBit(const BigNum* n, unsigned bit);
// Bit length of the magnitude (0 for zero).
unsigned Big_BitLength(const BigNum* n);
// Mode 1: `count` becomes the first drawn word modulo `count` (1 when that is 0);
// mode 0: every zero byte is raised to 1.
int Big_Random(BigNum* n, unsigned count, int mode, RngContext* rng);

// 0 for an even or zero modulus.
int Big_MontSetup(const BigNum* modulus, BigMont* ctx);
int Big_MontReduce(const BigNum* t, const BigMont* ctx, BigNum* r);
// a given as the value 1 means the reduction of b alone; a == b squares.
int Big_MontMul(const BigNum* a, const BigNum* b, const BigMont* ctx, BigNum* r);
// Sliding-window width for an exponent of this many bits.
unsigned Big_ExpWindowBits(unsigned bitLength);
int Big_ModExp(const BigNum* modulus, const BigNum* base, const BigNum* exponent,
               const BigMont* ctx, BigNum* r);
// 0 when no inverse exists.
int Big_ModInverse(const BigNum* modulus, const BigNum* value, BigNum* r);

// Word kernels over arrays of 32-bit words, least significant first.
uint32_t Big_MulWords(uint32_t* r, const uint32_t* a, size_t n, uint32_t w);
uint32_t Big_MulAddWords(uint32_t* r, const uint32_t* a, size_t n, uint32_t w);
void Big_SqrWords(uint32_t* r, const uint32_t* a, size_t n);  // r has 2n words
uint32_t Big_AddWords(uint32_t* r, const uint32_t* a, const uint32_t* b, size_t n);
uint32_t Big_SubWords(uint32_t* r, const uint32_t* a, const uint32_t* b, size_t n);
// r (m + n words) = a (m words) * b (n words); r may not overlap a or b.
void Big_MulSchool(uint32_t* r, const uint32_t* a, size_t m, const uint32_t* b, size_t n);
// r (2n words) = a^2; r may not overlap a.
void Big_SqrSchool(uint32_t* r, const uint32_t* a, size_t n);
void Big_MulComba8(uint32_t r[16], const uint32_t a[8], const uint32_t b[8]);
void Big_SqrComba8(uint32_t r[16], const uint32_t a[8]);
