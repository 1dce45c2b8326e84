/*
 * Arithmetic on big numbers held as sign, word count and a fixed array of 32-bit words, least
 * significant first, up to modular powers and inverses. The word kernels work on bare arrays; the
 * number functions check pointers and sizes, call the kernels and trim the result. Sums, products
 * and remainders are collected in local arrays and stored last, so the result may be one of the
 * operands. Big_MontSetup has to fill a context before Big_MontReduce, Big_MontMul or Big_ModExp
 * can use it. Functions that build a number answer 1, or 0 on failure; comparisons answer 0 for
 * equal, 1 for greater and 2 for less.
 */
#include "link/crypto/BigNum.h"

#include "link/crypto/CryptoUtil.h"
#include "link/crypto/Rng.h"

#include <cstring>

namespace {

using u64 = uint64_t;

// Stores n words (trimmed of leading zeros) as the value of r and clears the
// rest, so r's tail is zero whatever r held before.
template <size_t N>
void StoreWords(BigNumOf<N>* r, const uint32_t* w, size_t n, uint8_t sign)
{
    while (n && !w[n - 1]) n--;
    if (r->words != w) memmove(r->words, w, n * sizeof(uint32_t));
    // The zero tail is an invariant: Big_MontReduce and Big_ModExp copy a fixed number of words
    // whatever the count, and Big_SetBit ORs into words above it.
    memset(r->words + n, 0, (N - n) * sizeof(uint32_t));
    r->count = static_cast<uint16_t>(n);
    // Zero carries no sign, so there is no negative zero.
    r->sign = n ? sign : 0;
}

template <size_t N>
void ClearNum(BigNumOf<N>* n)
{
    memset(n->words, 0, sizeof(n->words));
    n->count = 0;
    n->sign = 0;
}

size_t Trimmed(const uint32_t* w, size_t n)
{
    while (n && !w[n - 1]) n--;
    return n;
}

template <size_t N>
int HexToNum(BigNumOf<N>* n, const char* text, size_t maxWords)
{
    // Cleared first, so a text that is too long leaves zero behind. An empty text gives zero and
    // counts as success.
    ClearNum(n);
    size_t digits = strlen(text);
    size_t count = (digits + 7) / 8;
    if (count > maxWords) return 0;
    // The top word takes the odd digits, every further word the next eight.
    size_t pos = 0;
    for (size_t w = count; w-- > 0;) {
        // For "123456789", nine digits make two words: the top one takes one digit and becomes 1,
        // the lower one becomes 0x23456789.
        size_t take = (w == count - 1 && digits % 8) ? digits % 8 : 8;
        uint32_t v = 0;
        for (size_t i = 0; i < take; i++) {
            char c = text[pos++];
            uint32_t d;
            if (c >= '0' && c <= '9') d = static_cast<uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f') d = static_cast<uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') d = static_cast<uint32_t>(c - 'A' + 10);
            else {
                // Drops the words already read, so a bad digit leaves no partial value.
                ClearNum(n);
                return 0;
            }
            v = (v << 4) | d;
        }
        n->words[w] = v;
    }
    // Comparison and division take `count` as the top significant word: leading zeros go.
    n->count = static_cast<uint16_t>(Trimmed(n->words, count));
    return 1;
}

// Magnitude comparison of word arrays of the same length.
int CompareWords(const uint32_t* a, const uint32_t* b, size_t n)
{
    while (n-- > 0) {
        if (a[n] != b[n]) return a[n] > b[n] ? 1 : 2;
    }
    return 0;
}

void MulWordsInto(uint32_t* r, const uint32_t* a, size_t m, const uint32_t* b, size_t n)
{
    // r takes m + n words and must not overlap the operands, since it is written while they are
    // still being read.
    if (m == 8 && n == 8) Big_MulComba8(r, a, b);
    else Big_MulSchool(r, a, m, b, n);
}

void SqrWordsInto(uint32_t* r, const uint32_t* a, size_t n)
{
    if (n == 8) Big_SqrComba8(r, a);
    else Big_SqrSchool(r, a, n);
}

// The exponentiation runs on 64-bit limbs when the modulus has an even word
// count (R is the same power of two then), and on the 32-bit word kernels
// otherwise. Limb arrays are least significant first in both forms.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "limbs are read from word arrays in place");

using u128 = unsigned __int128;

// The second half of a schoolbook square: r (2n limbs) holds the cross
// products once; doubling them and adding each limb's square completes a^2.
template <typename L, typename Wide>
void DoubleAndAddSquares(L* r, const L* a, size_t n)
{
    // With two limbs a = {3, 2}, r comes in as 6 in limb 1. Doubling makes it 12, and the squares
    // 9 and 4 go to limbs 0 and 2: 9 + 12B + 4B^2 = (3 + 2B)^2, B being the limb base.
    constexpr unsigned kBits = 8 * sizeof(L);
    L carry = 0;
    // Nothing is lost from the top limb: twice the cross products is at most a^2, which fits 2n
    // limbs.
    for (size_t i = 0; i < 2 * n; i++) {
        L w = r[i];
        r[i] = static_cast<L>((w << 1) | carry);
        carry = static_cast<L>(w >> (kBits - 1));
    }
    L c = 0;
    for (size_t i = 0; i < n; i++) {
        Wide sq = static_cast<Wide>(a[i]) * a[i];
        // Wide has room for the three limb-sized terms; what exceeds a limb moves to the odd limb
        // below and from there, as c, to the next pair.
        Wide lo = static_cast<Wide>(r[2 * i]) + static_cast<L>(sq) + c;
        r[2 * i] = static_cast<L>(lo);
        Wide hi = static_cast<Wide>(r[2 * i + 1]) + static_cast<L>(sq >> kBits) + static_cast<L>(lo >> kBits);
        r[2 * i + 1] = static_cast<L>(hi);
        c = static_cast<L>(hi >> kBits);
    }
}

u64 MulAdd64(u64* r, const u64* a, size_t n, u64 w)
{
    u64 carry = 0;
    for (size_t i = 0; i < n; i++) {
        // The largest sum, (B - 1)^2 + 2(B - 1) with B = 2^64, is B^2 - 1 and just fits 128 bits.
        // The final carry is returned, not stored: the caller puts it at r[n].
        u128 t = static_cast<u128>(a[i]) * w + r[i] + carry;
        r[i] = static_cast<u64>(t);
        carry = static_cast<u64>(t >> 64);
    }
    return carry;
}

u64 Sub64(u64* r, const u64* a, const u64* b, size_t n)
{
    u64 borrow = 0;
    for (size_t i = 0; i < n; i++) {
        u128 t = static_cast<u128>(a[i]) - b[i] - borrow;
        r[i] = static_cast<u64>(t);
        // A negative difference wraps and fills the upper half with ones, so its lowest bit is the
        // borrow: 0 - 1 leaves a limb of all ones and borrow 1.
        borrow = static_cast<u64>(t >> 64) & 1;
    }
    return borrow;
}

void Mul64(u64* r, const u64* a, const u64* b, size_t n)
{
    // Clearing the low n limbs is enough: row j adds into limbs up to n + j - 1, and the topmost
    // of these was set by the carry of row j - 1.
    memset(r, 0, n * sizeof(u64));
    for (size_t j = 0; j < n; j++) r[n + j] = MulAdd64(r + j, a, n, b[j]);
}

void Sqr64(u64* r, const u64* a, size_t n)
{
    memset(r, 0, 2 * n * sizeof(u64));
    // Each product of two different limbs is formed once. Row i starts at limb 2i + 1 and has n -
    // i - 1 limbs, so its carry lands exactly in r[n + i].
    for (size_t i = 0; i + 1 < n; i++) r[n + i] = MulAdd64(r + 2 * i + 1, a + i + 1, n - i - 1, a[i]);
    DoubleAndAddSquares<u64, u128>(r, a, n);
}

// These overloads pick the kernel by limb type, so the templates below are written once for both
// sizes.
inline uint32_t MulAddL(uint32_t* r, const uint32_t* a, size_t n, uint32_t w) { return Big_MulAddWords(r, a, n, w); }
inline u64 MulAddL(u64* r, const u64* a, size_t n, u64 w) { return MulAdd64(r, a, n, w); }
inline void SubL(uint32_t* r, const uint32_t* a, const uint32_t* b, size_t n) { Big_SubWords(r, a, b, n); }
inline void SubL(u64* r, const u64* a, const u64* b, size_t n) { Sub64(r, a, b, n); }
inline void MulL(uint32_t* r, const uint32_t* a, const uint32_t* b, size_t n) { MulWordsInto(r, a, n, b, n); }
inline void MulL(u64* r, const u64* a, const u64* b, size_t n) { Mul64(r, a, b, n); }
inline void SqrL(uint32_t* r, const uint32_t* a, size_t n) { SqrWordsInto(r, a, n); }
inline void SqrL(u64* r, const u64* a, size_t n) { Sqr64(r, a, n); }

template <typename L>
int CompareL(const L* a, const L* b, size_t n)
{
    while (n-- > 0) {
        if (a[n] != b[n]) return a[n] > b[n] ? 1 : 2;
    }
    return 0;
}

// t (2n + 1 limbs, the top one scratch) holds a value below R times m; the
// Montgomery reduction of it goes to out (n limbs).
template <typename L>
void MontReduceL(L* out, L* t, const L* m, size_t n, L factor)
{
    L top = 0;
    for (size_t i = 0; i < n; i++) {
        // The multiplier makes limb i of the sum zero, since factor is -1/m[0] modulo the limb
        // base. After n rounds the low half is zero, and dividing by R means taking the upper
        // half. In decimal with m = 7 the factor is 7: for t = 15, 5 * 7 ends in 5, 15 + 5 * 7 =
        // 50, and the result is 5, which is 15/10 mod 7.
        L c = MulAddL(t + i, m, n, static_cast<L>(t[i] * factor));
        // t[i + n] + c + top carries at most one bit onward.
        L s = static_cast<L>(t[i + n] + c);
        // Unsigned sums wrap, so a sum smaller than one of its addends means a carry.
        L carry = s < c;
        L s2 = static_cast<L>(s + top);
        carry += s2 < top;
        t[i + n] = s2;
        top = carry;
    }
    // A t below R times m leaves a value below 2m here, so one subtraction is enough. When top is
    // set the value has outgrown n limbs, and the borrow of the subtraction cancels that bit. A
    // value equal to m is subtracted too, giving 0.
    if (top || CompareL(t + n, m, n) != 2) SubL(out, t + n, m, n);
    else memcpy(out, t + n, n * sizeof(L));
}

// r = a * b / R mod m over n-limb arrays; t is scratch of 2n + 1 limbs.
template <typename L>
void MontMulL(L* r, const L* a, const L* b, const L* m, size_t n, L factor, L* t)
{
    // Equal pointers, not equal values, select the squaring. r may be a or b, because it is
    // written only by the reduction, which reads t.
    if (a == b) SqrL(t, a, n);
    else MulL(t, a, b, n);
    MontReduceL(r, t, m, n, factor);
}

// Working records of the exponentiation: the table of odd powers and scratch.
template <typename L>
struct ExpWork {
    static constexpr size_t kLimbs = BIG_KEY_MAX_WORDS * sizeof(uint32_t) / sizeof(L);
    L m[kLimbs];
    L rr[kLimbs];
    // Entry i holds the base to the power 2i + 1, in Montgomery form.
    L table[BIG_EXP_TABLE][kLimbs];
    L x[kLimbs];
    L acc[kLimbs];
    L t[2 * kLimbs + 1];
};
// One record per thread, so concurrent exponentiations need no lock. The contents outlast the
// call, which is why WipeExp follows every run.
thread_local ExpWork<uint32_t> g_exp32;
thread_local ExpWork<u64> g_exp64;

// Left-to-right sliding windows: w.m, w.rr and w.x (the base, below m) are
// set; the result goes to w.x. Answers the number of table entries used.
template <typename L>
size_t ExpCore(ExpWork<L>& w, size_t n, L f, const BigNum* exponent)
{
    // rr is R^2 mod m, so the product divided by R is the base times R, its Montgomery form.
    MontMulL(w.table[0], w.x, w.rr, w.m, n, f, w.t);
    const unsigned bits = Big_BitLength(exponent);
    const unsigned width = Big_ExpWindowBits(bits);
    // Only odd powers are kept: width 5 needs 16 entries, for the powers 1, 3, up to 31.
    const size_t entries = size_t{1} << (width - 1);
    if (width > 1) {
        // The plain base is no longer needed, so w.x now holds its square, the step from one odd
        // power to the next.
        MontMulL(w.x, w.table[0], w.table[0], w.m, n, f, w.t);
        for (size_t i = 1; i < entries; i++) MontMulL(w.table[i], w.table[i - 1], w.x, w.m, n, f, w.t);
    }
    // The accumulator starts as R mod m, the Montgomery form of 1.
    memcpy(w.t, w.rr, n * sizeof(L));
    memset(w.t + n, 0, (n + 1) * sizeof(L));
    MontReduceL(w.acc, w.t, w.m, n, f);

    auto bit = [exponent](int i) { return Big_TestBit(exponent, static_cast<unsigned>(i)); };
    bool started = false;
    // A zero exponent skips the loop and leaves 1 mod m. Otherwise the first bit read is a set
    // one, because bits is the exact length.
    for (int i = static_cast<int>(bits) - 1; i >= 0;) {
        if (!bit(i)) {
            if (started) MontMulL(w.acc, w.acc, w.acc, w.m, n, f, w.t);
            i--;
            continue;
        }
        // The longest run of at most `width` bits from i down that ends in a 1.
        int j = i - static_cast<int>(width) + 1;
        // Near the low end the window is cut at bit 0. The search upward for a set bit stops at i
        // at the latest, as bit i is set.
        if (j < 0) j = 0;
        while (!bit(j)) j++;
        unsigned value = 0;
        for (int k = i; k >= j; k--) value = (value << 1) | static_cast<unsigned>(bit(k));
        // Before the first window the accumulator is still 1, so squaring it would change nothing.
        if (started) {
            for (int k = i; k >= j; k--) MontMulL(w.acc, w.acc, w.acc, w.m, n, f, w.t);
        }
        // The window ends in a 1, so value is odd and value >> 1 is its table index. With width 3
        // and exponent 1011 binary (11), the first window is 101 = 5 and takes table[2]; bit 0
        // then brings one squaring to the power 10 and table[0] to reach 11.
        MontMulL(w.acc, w.acc, w.table[value >> 1], w.m, n, f, w.t);
        started = true;
        i = j - 1;
    }
    // Out of Montgomery form.
    memcpy(w.t, w.acc, n * sizeof(L));
    memset(w.t + n, 0, (n + 1) * sizeof(L));
    // With the upper half zero, the reduction is a plain division by R.
    MontReduceL(w.x, w.t, w.m, n, f);
    return entries;
}

template <typename L>
void WipeExp(ExpWork<L>& w, size_t entries)
{
    // Only the entries this run filled are wiped, so the count has to be the one ExpCore answered.
    Secret_Wipe(w.table, entries * sizeof(w.table[0]));
    Secret_Wipe(w.x, sizeof(w.x));
    Secret_Wipe(w.acc, sizeof(w.acc));
    Secret_Wipe(w.t, sizeof(w.t));
}

}  // namespace

// ---- word kernels ---------------------------------------------------------

uint32_t Big_MulWords(uint32_t* r, const uint32_t* a, size_t n, uint32_t w)
{
    // Overwrites r with a * w and returns the word that belongs at r[n]. A product plus a carry
    // stays below 2^64, so u64 is wide enough. The first loop takes four words a round, the second
    // the remaining ones; with n = 0 the answer is 0.
    u64 carry = 0;
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        u64 t0 = static_cast<u64>(a[i]) * w + carry;
        r[i] = static_cast<uint32_t>(t0);
        u64 t1 = static_cast<u64>(a[i + 1]) * w + (t0 >> 32);
        r[i + 1] = static_cast<uint32_t>(t1);
        u64 t2 = static_cast<u64>(a[i + 2]) * w + (t1 >> 32);
        r[i + 2] = static_cast<uint32_t>(t2);
        u64 t3 = static_cast<u64>(a[i + 3]) * w + (t2 >> 32);
        r[i + 3] = static_cast<uint32_t>(t3);
        carry = t3 >> 32;
    }
    for (; i < n; i++) {
        u64 t = static_cast<u64>(a[i]) * w + carry;
        r[i] = static_cast<uint32_t>(t);
        carry = t >> 32;
    }
    return static_cast<uint32_t>(carry);
}

uint32_t Big_MulAddWords(uint32_t* r, const uint32_t* a, size_t n, uint32_t w)
{
    // Adding both r[i] and the carry to the largest product gives exactly 2^64 - 1, so the sum
    // cannot overflow. The returned word is not added to r[n]; the caller stores it.
    u64 carry = 0;
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        u64 t0 = static_cast<u64>(a[i]) * w + r[i] + carry;
        r[i] = static_cast<uint32_t>(t0);
        u64 t1 = static_cast<u64>(a[i + 1]) * w + r[i + 1] + (t0 >> 32);
        r[i + 1] = static_cast<uint32_t>(t1);
        u64 t2 = static_cast<u64>(a[i + 2]) * w + r[i + 2] + (t1 >> 32);
        r[i + 2] = static_cast<uint32_t>(t2);
        u64 t3 = static_cast<u64>(a[i + 3]) * w + r[i + 3] + (t2 >> 32);
        r[i + 3] = static_cast<uint32_t>(t3);
        carry = t3 >> 32;
    }
    for (; i < n; i++) {
        u64 t = static_cast<u64>(a[i]) * w + r[i] + carry;
        r[i] = static_cast<uint32_t>(t);
        carry = t >> 32;
    }
    return static_cast<uint32_t>(carry);
}

void Big_SqrWords(uint32_t* r, const uint32_t* a, size_t n)
{
    // Writes only the square of each single word, two words apiece, without the cross products:
    // this is not the square of the whole number. r needs 2n words.
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        for (size_t k = 0; k < 4; k++) {
            u64 t = static_cast<u64>(a[i + k]) * a[i + k];
            r[2 * (i + k)] = static_cast<uint32_t>(t);
            r[2 * (i + k) + 1] = static_cast<uint32_t>(t >> 32);
        }
    }
    for (; i < n; i++) {
        u64 t = static_cast<u64>(a[i]) * a[i];
        r[2 * i] = static_cast<uint32_t>(t);
        r[2 * i + 1] = static_cast<uint32_t>(t >> 32);
    }
}

uint32_t Big_AddWords(uint32_t* r, const uint32_t* a, const uint32_t* b, size_t n)
{
    // r may be a or b, since each position is read before it is written; Big_Mod relies on this
    // for its add-back.
    u64 carry = 0;
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        for (size_t k = 0; k < 4; k++) {
            u64 t = static_cast<u64>(a[i + k]) + b[i + k] + carry;
            r[i + k] = static_cast<uint32_t>(t);
            carry = t >> 32;
        }
    }
    for (; i < n; i++) {
        u64 t = static_cast<u64>(a[i]) + b[i] + carry;
        r[i] = static_cast<uint32_t>(t);
        carry = t >> 32;
    }
    return static_cast<uint32_t>(carry);
}

uint32_t Big_SubWords(uint32_t* r, const uint32_t* a, const uint32_t* b, size_t n)
{
    // Bit 32 of the wrapped 64-bit difference is the borrow. A final 1 means a was below b, and r
    // then holds the difference plus 2^(32n).
    u64 borrow = 0;
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        for (size_t k = 0; k < 4; k++) {
            u64 t = static_cast<u64>(a[i + k]) - b[i + k] - borrow;
            r[i + k] = static_cast<uint32_t>(t);
            borrow = (t >> 32) & 1;
        }
    }
    for (; i < n; i++) {
        u64 t = static_cast<u64>(a[i]) - b[i] - borrow;
        r[i] = static_cast<uint32_t>(t);
        borrow = (t >> 32) & 1;
    }
    return static_cast<uint32_t>(borrow);
}

void Big_MulSchool(uint32_t* r, const uint32_t* a, size_t m, const uint32_t* b, size_t n)
{
    // The longer operand becomes a, so the inner loop is long and there are few rows. Afterwards n
    // = 0 means that at least one operand is empty.
    if (m < n) {
        const uint32_t* tw = a;
        a = b;
        b = tw;
        size_t tn = m;
        m = n;
        n = tn;
    }
    if (n == 0) {
        memset(r, 0, m * sizeof(uint32_t));
        return;
    }
    // The first row stores instead of adding, so r needs no clearing. Each row's carry opens the
    // word that the next row adds to.
    r[m] = Big_MulWords(r, a, m, b[0]);
    for (size_t j = 1; j < n; j++) r[m + j] = Big_MulAddWords(r + j, a, m, b[j]);
}

void Big_SqrSchool(uint32_t* r, const uint32_t* a, size_t n)
{
    if (n == 0) return;
    // Cross products a[i]*a[j] (i < j) once...
    r[0] = 0;
    // The cross products fill r[1] to r[2n - 2] only, yet the doubling pass reads all 2n words, so
    // both ends must be zero beforehand.
    r[2 * n - 1] = 0;
    if (n > 1) {
        r[n] = Big_MulWords(r + 1, a + 1, n - 1, a[0]);
        for (size_t i = 1; i + 1 < n; i++)
            r[n + i] = Big_MulAddWords(r + 2 * i + 1, a + i + 1, n - i - 1, a[i]);
    } else {
        r[1] = 0;
    }
    // ...doubled, with the squares of the words added.
    DoubleAndAddSquares<uint32_t, u64>(r, a, n);
}

void Big_MulComba8(uint32_t r[16], const uint32_t a[8], const uint32_t b[8])
{
    // Works column by column: all products whose word positions add up to k are summed before one
    // result word is stored. Up to eight 64-bit products plus the carry need more than 64 bits,
    // hence the wide accumulator.
    unsigned __int128 acc = 0;
    for (int k = 0; k < 15; k++) {
        // The bounds keep i and k - i both within 0 to 7; column 9, for example, runs from i = 2
        // to 7.
        int lo = k < 8 ? 0 : k - 7;
        int hi = k < 8 ? k : 7;
        for (int i = lo; i <= hi; i++) acc += static_cast<u64>(a[i]) * b[k - i];
        r[k] = static_cast<uint32_t>(acc);
        acc >>= 32;
    }
    r[15] = static_cast<uint32_t>(acc);
}

void Big_SqrComba8(uint32_t r[16], const uint32_t a[8])
{
    unsigned __int128 acc = 0;
    for (int k = 0; k < 15; k++) {
        int lo = k < 8 ? 0 : k - 7;
        int hi = k < 8 ? k : 7;
        unsigned __int128 cross = 0;
        // Each pair of different words is multiplied once and doubled below; an even column also
        // has a middle square. Column 4 is 2 * (a0*a4 + a1*a3) + a2^2.
        for (int i = lo; i < k - i && i <= hi; i++) cross += static_cast<u64>(a[i]) * a[k - i];
        acc += cross << 1;
        if (k % 2 == 0) acc += static_cast<u64>(a[k / 2]) * a[k / 2];
        r[k] = static_cast<uint32_t>(acc);
        acc >>= 32;
    }
    r[15] = static_cast<uint32_t>(acc);
}

// ---- numbers --------------------------------------------------------------

int Big_FromHex(BigNumShort* n, const char* text)
{
    if (Crypto_IsBadPtr(n) || Crypto_IsBadPtr(text)) return 0;
    return HexToNum(n, text, BIG_KEY_MAX_WORDS);
}

int Big_FromHexLong(BigNum* n, const char* text)
{
    if (Crypto_IsBadPtr(n) || Crypto_IsBadPtr(text)) return 0;
    // Takes texts up to the longest operand that Big_Mod accepts.
    return HexToNum(n, text, BIG_MOD_MAX_WORDS);
}

int Big_FromBytes(BigNum* n, const uint8_t* bytes, size_t len)
{
    if (Crypto_IsBadPtr(n) || (len && Crypto_IsBadPtr(bytes))) return 0;
    // Leading zero bytes go first, so they neither use up the size limit nor make the count too
    // large.
    while (len && !bytes[0]) {
        bytes++;
        len--;
    }
    if (len > BIG_MAX_BYTES) return 0;
    ClearNum(n);
    for (size_t i = 0; i < len; i++) {
        // The bytes come most significant first. For 01 02 03 04 05 the first byte belongs at bit
        // 32, giving words[1] = 1 and words[0] = 0x02030405, and the count is (5 + 3) / 4 = 2.
        size_t bit = (len - 1 - i) * 8;
        n->words[bit / 32] |= static_cast<uint32_t>(bytes[i]) << (bit % 32);
    }
    n->count = static_cast<uint16_t>((len + 3) / 4);
    return 1;
}

size_t Big_ToBytes(uint8_t* out, const BigNum* n, size_t capacity)
{
    if (Crypto_IsBadPtr(out) || Crypto_IsBadPtr(n)) return 0;
    if (n->count == 0) {
        if (capacity < 1) return 0;
        out[0] = 0x30;
        return 1;
    }
    // Whole words are written, most significant byte first, so the length is a multiple of four:
    // the value 1 becomes 00 00 00 01. A buffer that is too small is left untouched.
    size_t len = 4 * static_cast<size_t>(n->count);
    if (capacity < len) return 0;
    for (size_t w = 0; w < n->count; w++) {
        uint32_t v = n->words[n->count - 1 - w];
        out[4 * w] = static_cast<uint8_t>(v >> 24);
        out[4 * w + 1] = static_cast<uint8_t>(v >> 16);
        out[4 * w + 2] = static_cast<uint8_t>(v >> 8);
        out[4 * w + 3] = static_cast<uint8_t>(v);
    }
    return len;
}

int Big_Clear(BigNum* n)
{
    if (Crypto_IsBadPtr(n)) return 0;
    ClearNum(n);
    return 1;
}

int Big_Copy(BigNum* dst, const BigNum* src)
{
    if (Crypto_IsBadPtr(dst) || Crypto_IsBadPtr(src)) return 0;
    // Copies the whole record, so the zero tail comes along with the value.
    if (dst != src) memcpy(dst, src, sizeof(BigNum));
    return 1;
}

int Big_CopyShort(BigNum* dst, const BigNumShort* src)
{
    if (Crypto_IsBadPtr(dst) || Crypto_IsBadPtr(src)) return 0;
    // Checked before StoreWords reads that many words from the shorter array.
    if (src->count > BIG_KEY_MAX_WORDS) return 0;
    StoreWords(dst, src->words, src->count, src->sign);
    return 1;
}

int Big_Compare(const BigNum* a, const BigNum* b)
{
    if (Crypto_IsBadPtr(a) || Crypto_IsBadPtr(b)) return 0;
    // Compares magnitudes; signs play no part. The shortcut by count is right only while counts
    // are exact, without leading zero words. A bad pointer also answers 0, the same as equal.
    if (a->count != b->count) return a->count > b->count ? 1 : 2;
    return CompareWords(a->words, b->words, a->count);
}

int Big_AddMagnitude(const BigNum* a, const BigNum* b, BigNum* r)
{
    if (Crypto_IsBadPtr(a) || Crypto_IsBadPtr(b) || Crypto_IsBadPtr(r)) return 0;
    if (a->count < b->count) {
        const BigNum* t = a;
        a = b;
        b = t;
    }
    size_t n = a->count;
    // One word more than a number holds, so the final carry always has a place.
    uint32_t w[BIG_WORDS + 1];
    uint32_t carry = Big_AddWords(w, a->words, b->words, b->count);
    for (size_t i = b->count; i < n; i++) {
        u64 s = static_cast<u64>(a->words[i]) + carry;
        w[i] = static_cast<uint32_t>(s);
        carry = static_cast<uint32_t>(s >> 32);
    }
    w[n] = carry;
    // A sum that outgrows the largest number fails before r is touched. Without a carry the extra
    // word is zero and StoreWords trims it.
    if (carry && n + 1 > BIG_WORDS) return 0;
    StoreWords(r, w, n + 1, 0);
    return 1;
}

int Big_SubMagnitude(const BigNum* a, const BigNum* b, BigNum* r)
{
    if (Crypto_IsBadPtr(a) || Crypto_IsBadPtr(b) || Crypto_IsBadPtr(r)) return 0;
    // The result has no way to go below zero, so a smaller a is refused. Past this point the last
    // borrow is zero.
    if (Big_Compare(a, b) == 2) return 0;
    size_t n = a->count;
    uint32_t w[BIG_WORDS];
    uint32_t borrow = Big_SubWords(w, a->words, b->words, b->count);
    for (size_t i = b->count; i < n; i++) {
        u64 s = static_cast<u64>(a->words[i]) - borrow;
        w[i] = static_cast<uint32_t>(s);
        borrow = static_cast<uint32_t>((s >> 32) & 1);
    }
    StoreWords(r, w, n, 0);
    return 1;
}

namespace {

// r = a + (b with the sign bSign).
int AddSigned(const BigNum* a, const BigNum* b, uint8_t bSign, BigNum* r)
{
    // Read before the magnitude functions write r, which may be a itself and whose sign they reset
    // to 0.
    uint8_t aSign = a->sign;
    if (aSign == bSign) {
        if (!Big_AddMagnitude(a, b, r)) return 0;
        r->sign = r->count ? aSign : 0;
        return 1;
    }
    // With different signs the smaller magnitude is taken from the larger, and the larger one's
    // sign wins: 5 + (-7) gives 7 - 5 = 2 with the sign of b, so -2.
    if (Big_Compare(a, b) == 2) {
        Big_SubMagnitude(b, a, r);
        r->sign = r->count ? bSign : 0;
    } else {
        Big_SubMagnitude(a, b, r);
        r->sign = r->count ? aSign : 0;
    }
    return 1;
}

}  // namespace

int Big_Add(const BigNum* a, const BigNum* b, BigNum* r)
{
    if (Crypto_IsBadPtr(a) || Crypto_IsBadPtr(b) || Crypto_IsBadPtr(r)) return 0;
    return AddSigned(a, b, b->sign, r);
}

int Big_Sub(const BigNum* a, const BigNum* b, BigNum* r)
{
    if (Crypto_IsBadPtr(a) || Crypto_IsBadPtr(b) || Crypto_IsBadPtr(r)) return 0;
    // Subtracts by adding b with its sign turned. b itself is not changed, so it may also be a or
    // r; a zero b keeps sign 0.
    return AddSigned(a, b, static_cast<uint8_t>(b->count ? !b->sign : 0), r);
}

int Big_Mul(const BigNum* a, const BigNum* b, BigNum* r)
{
    if (Crypto_IsBadPtr(a) || Crypto_IsBadPtr(b) || Crypto_IsBadPtr(r)) return 0;
    if (a == b) return Big_Square(a, r);
    size_t m = a->count, n = b->count;
    if (m == 0 || n == 0) {
        ClearNum(r);
        return 1;
    }
    // Judged by the word counts alone, so a product is refused even if its top word would turn out
    // to be zero.
    if (m + n > BIG_WORDS) return 0;
    uint32_t w[BIG_WORDS];
    MulWordsInto(w, a->words, m, b->words, n);
    StoreWords(r, w, m + n, static_cast<uint8_t>(a->sign ^ b->sign));
    return 1;
}

int Big_Square(const BigNum* a, BigNum* r)
{
    if (Crypto_IsBadPtr(a) || Crypto_IsBadPtr(r)) return 0;
    size_t n = a->count;
    if (n == 0) {
        ClearNum(r);
        return 1;
    }
    // The square is written with 2n words before it is trimmed, so all of them must fit.
    if (2 * n > BIG_WORDS) return 0;
    uint32_t w[BIG_WORDS];
    SqrWordsInto(w, a->words, n);
    StoreWords(r, w, 2 * n, 0);
    return 1;
}

int Big_ShiftRight(BigNum* n, unsigned bits)
{
    if (Crypto_IsBadPtr(n)) return 0;
    // One call moves by 1 to 32 bits. A move of 32 is a case of its own, because shifting a 32-bit
    // value by its full width is undefined.
    if (bits == 0 || bits > 32) return 0;
    size_t c = n->count;
    if (bits == 32) {
        if (c) memmove(n->words, n->words + 1, (c - 1) * sizeof(uint32_t));
        if (c) n->words[c - 1] = 0;
    } else {
        for (size_t i = 0; i < c; i++) {
            // Going upward, the next word is read before its own turn changes it, so the shift
            // works in place.
            uint32_t next = i + 1 < c ? n->words[i + 1] : 0;
            n->words[i] = (n->words[i] >> bits) | (next << (32 - bits));
        }
    }
    n->count = static_cast<uint16_t>(Trimmed(n->words, c));
    // The shift acts on the magnitude: -3 becomes -1, and -1 becomes 0 and has to lose its sign.
    if (!n->count) n->sign = 0;
    return 1;
}

int Big_Mod(const BigNum* n, const BigNum* m, BigNum* r)
{
    if (Crypto_IsBadPtr(n) || Crypto_IsBadPtr(m) || Crypto_IsBadPtr(r)) return 0;
    size_t un = n->count, vn = m->count;
    // Rejects a zero modulus and anything beyond the local arrays. The remainder is that of the
    // magnitude of n; a caller with a negative number corrects it, as Big_ModInverse does.
    if (vn == 0 || un > BIG_MOD_MAX_WORDS || vn > BIG_MOD_MAX_WORDS) return 0;
    if (Big_Compare(n, m) == 2) {
        StoreWords(r, n->words, un, 0);
        return 1;
    }
    if (vn == 1) {
        u64 rem = 0;
        // rem is below the one-word divisor, so rem << 32 with the next word fits 64 bits. The
        // division below needs at least two divisor words.
        for (size_t i = un; i-- > 0;) rem = ((rem << 32) | n->words[i]) % m->words[0];
        uint32_t w = static_cast<uint32_t>(rem);
        StoreWords(r, &w, 1, 0);
        return 1;
    }
    // Long division a word at a time (Knuth's algorithm D), keeping only the
    // remainder: both operands are shifted so the divisor's top bit is set.
    unsigned s = static_cast<unsigned>(__builtin_clz(m->words[vn - 1]));
    uint32_t v[BIG_MOD_MAX_WORDS];
    // One word longer than the operand, for the bits that the shift pushes out of its top.
    uint32_t u[BIG_MOD_MAX_WORDS + 1];
    for (size_t i = vn; i-- > 0;)
        v[i] = (m->words[i] << s) | (s && i ? m->words[i - 1] >> (32 - s) : 0);
    u[un] = s ? n->words[un - 1] >> (32 - s) : 0;
    for (size_t i = un; i-- > 0;)
        u[i] = (n->words[i] << s) | (s && i ? n->words[i - 1] >> (32 - s) : 0);

    const u64 base = 1ull << 32;
    for (size_t j = un - vn + 1; j-- > 0;) {
        u64 num = (static_cast<u64>(u[j + vn]) << 32) | u[j + vn - 1];
        // Estimates a quotient digit from the top two words and the divisor's top word. As that
        // word has its highest bit set, the estimate is never too small and at most two too large.
        u64 qhat = num / v[vn - 1];
        u64 rhat = num % v[vn - 1];
        // Checking against the divisor's second word removes nearly all of the excess, leaving at
        // most one. Once rhat reaches the base the condition can no longer hold, and rhat << 32
        // would overflow, hence the break.
        while (qhat >= base || qhat * v[vn - 2] > ((rhat << 32) | u[j + vn - 2])) {
            qhat--;
            rhat += v[vn - 1];
            if (rhat >= base) break;
        }
        u64 carry = 0, borrow = 0;
        // Subtracts qhat times the divisor from the current window of u in one pass, with the
        // carry of the product and the borrow of the difference kept apart.
        for (size_t i = 0; i < vn; i++) {
            u64 p = qhat * v[i] + carry;
            carry = p >> 32;
            u64 t = static_cast<u64>(u[i + j]) - static_cast<uint32_t>(p) - borrow;
            u[i + j] = static_cast<uint32_t>(t);
            borrow = (t >> 32) & 1;
        }
        u64 t = static_cast<u64>(u[j + vn]) - carry - borrow;
        u[j + vn] = static_cast<uint32_t>(t);
        if (t >> 63) {
            // qhat was one too large: add the divisor back.
            uint32_t c = Big_AddWords(u + j, u + j, v, vn);
            // The carry of the addition cancels the borrow that made this word wrap, so the word
            // returns to zero.
            u[j + vn] += c;
        }
    }
    uint32_t w[BIG_MOD_MAX_WORDS];
    // Both operands were scaled by 2^s, and so was the remainder; shifting right by s undoes it.
    // The test of s avoids a shift by 32.
    for (size_t i = 0; i < vn; i++)
        w[i] = (u[i] >> s) | (s ? u[i + 1] << (32 - s) : 0);
    StoreWords(r, w, vn, 0);
    return 1;
}

int Big_SetBit(BigNum* n, unsigned bit)
{
    if (Crypto_IsBadPtr(n) || bit > BIG_MAX_BIT) return 0;
    // Relies on the words above the count being zero; a stale word there would become part of the
    // value.
    n->words[bit / 32] |= 1u << (bit % 32);
    // Set bits above the old top keep the count exact.
    if (bit / 32 + 1 > n->count) n->count = static_cast<uint16_t>(bit / 32 + 1);
    return 1;
}

int Big_TestBit(const BigNum* n, unsigned bit)
{
    if (Crypto_IsBadPtr(n) || bit > BIG_MAX_BIT) return 0;
    // A bit above the count reads as 0 from the cleared tail, so callers need not compare with the
    // length first.
    return (n->words[bit / 32] >> (bit % 32)) & 1;
}

unsigned Big_BitLength(const BigNum* n)
{
    if (Crypto_IsBadPtr(n)) return 0;
    size_t c = Trimmed(n->words, n->count);
    // Zero has to leave here, since __builtin_clz is undefined for 0. For words {0, 5} the answer
    // is 32 + 32 - 29 = 35.
    if (!c) return 0;
    return static_cast<unsigned>(32 * (c - 1) + 32 - __builtin_clz(n->words[c - 1]));
}

int Big_Random(BigNum* n, unsigned count, int mode, RngContext* rng)
{
    if (Crypto_IsBadPtr(n) || Crypto_IsBadPtr(rng) || count == 0 || count > BIG_SHORT_WORDS) return 0;
    uint8_t bytes[BIG_SHORT_WORDS * sizeof(uint32_t)];
    // The full buffer is drawn whatever count is, and the surplus words are cleared further down.
    if (!Rng_GetBytes(rng, bytes, sizeof bytes)) return 0;
    if (mode == 0) {
        // In mode 0 no byte stays zero, so the number has exactly count words.
        for (uint8_t& b : bytes) b = b ? b : 1;
    }
    ClearNum(n);
    memcpy(n->words, bytes, sizeof bytes);
    if (mode == 1) {
        // Mode 1 also draws the length: with count 8 the remainder is 0 to 7 and 0 becomes 1, so
        // the number has at most 1 to 7 words. Other modes take count words as drawn.
        count = n->words[0] % count;
        if (count == 0) count = 1;
    }
    memset(n->words + count, 0, (BIG_WORDS - count) * sizeof(uint32_t));
    n->count = static_cast<uint16_t>(Trimmed(n->words, count));
    Secret_Wipe(bytes, sizeof bytes);
    return 1;
}

// ---- Montgomery arithmetic ------------------------------------------------

int Big_MontSetup(const BigNum* modulus, BigMont* ctx)
{
    if (Crypto_IsBadPtr(modulus) || Crypto_IsBadPtr(ctx)) return 0;
    size_t n = modulus->count;
    // The modulus must be odd, because an even one has no inverse modulo 2^32 and the reduction
    // factor would not exist.
    if (n == 0 || n > BIG_KEY_MAX_WORDS || !(modulus->words[0] & 1)) return 0;
    // Only the pointer is kept: the modulus must outlive the context and stay unchanged.
    ctx->modulus = modulus;
    ctx->bits = static_cast<uint32_t>(32 * n);
    // Newton's iteration for 1/m0 mod 2^32: 3*m0 XOR 2 is exact to 5 bits,
    // and each step doubles the correct bits.
    uint32_t m0 = modulus->words[0];
    uint32_t x = (3 * m0) ^ 2;
    // Three steps take 5 correct bits to 10, 20 and 40, more than the 32 needed. For m0 = 7 the
    // start is 21 ^ 2 = 23, and 7 * 23 = 161 = 5 * 32 + 1.
    for (int i = 0; i < 3; i++) x *= 2 - m0 * x;
    ctx->factor = 0u - x;
    BigNum r2;
    ClearNum(&r2);
    // Bit 2 * bits is R^2 for R = 2^bits. Its remainder goes to rr, the factor that brings a
    // number into Montgomery form.
    Big_SetBit(&r2, 2 * ctx->bits);
    return Big_Mod(&r2, modulus, &ctx->rr);
}

int Big_MontReduce(const BigNum* t, const BigMont* ctx, BigNum* r)
{
    if (Crypto_IsBadPtr(t) || Crypto_IsBadPtr(ctx) || Crypto_IsBadPtr(r)) return 0;
    size_t n = ctx->modulus->count;
    if (t->count > 2 * n) return 0;
    uint32_t w[2 * BIG_KEY_MAX_WORDS + 1];
    // Copies 2n words even when t is shorter; the zero tail supplies the rest. The count check
    // alone does not bound the result: t must also be below R times the modulus for it to come out
    // reduced.
    memcpy(w, t->words, 2 * n * sizeof(uint32_t));
    w[2 * n] = 0;
    uint32_t out[BIG_KEY_MAX_WORDS];
    MontReduceL(out, w, ctx->modulus->words, n, ctx->factor);
    StoreWords(r, out, n, 0);
    return 1;
}

int Big_MontMul(const BigNum* a, const BigNum* b, const BigMont* ctx, BigNum* r)
{
    if (Crypto_IsBadPtr(a) || Crypto_IsBadPtr(b) || Crypto_IsBadPtr(ctx) || Crypto_IsBadPtr(r))
        return 0;
    // A factor of 1 leaves only the reduction, the usual way out of Montgomery form. On this path
    // b may have up to 2n words, as Big_MontReduce allows.
    if (a->count == 1 && a->words[0] == 1 && !a->sign) return Big_MontReduce(b, ctx, r);
    size_t n = ctx->modulus->count;
    if (a->count > n || b->count > n) return 0;
    uint32_t t[2 * BIG_KEY_MAX_WORDS + 1];
    uint32_t out[BIG_KEY_MAX_WORDS];
    MontMulL(out, a->words, a == b ? a->words : b->words, ctx->modulus->words, n, ctx->factor, t);
    StoreWords(r, out, n, 0);
    return 1;
}

unsigned Big_ExpWindowBits(unsigned bitLength)
{
    // A wider window saves multiplications but costs a table of 2^(width - 1) entries, which pays
    // only for long exponents. 1024 bits use width 6 and 32 entries; 65537, with 17 bits, uses
    // width 1 and the base alone. BIG_EXP_TABLE has to hold the largest of these tables.
    if (bitLength >= 672) return 6;
    if (bitLength >= 240) return 5;
    if (bitLength >= 80) return 4;
    if (bitLength > 23) return 3;
    return 1;
}

int Big_ModExp(const BigNum* modulus, const BigNum* base, const BigNum* exponent,
               const BigMont* ctx, BigNum* r)
{
    if (Crypto_IsBadPtr(modulus) || Crypto_IsBadPtr(base) || Crypto_IsBadPtr(exponent) ||
        Crypto_IsBadPtr(ctx) || Crypto_IsBadPtr(r))
        return 0;
    // The context must belong to this modulus, as the same object or an equal value; otherwise rr
    // and the factor would not match it.
    if (ctx->modulus != modulus && Big_Compare(ctx->modulus, modulus) != 0) return 0;
    const size_t n = modulus->count;

    // The base enters Montgomery form below the modulus.
    BigNum b;
    if (Big_Compare(base, modulus) != 2) {
        if (!Big_Mod(base, modulus, &b)) return 0;
    } else {
        Big_Copy(&b, base);
    }
    if (n % 2 == 0) {
        // An even word count n makes n / 2 limbs of 64 bits. R is 2^(32n) either way, so rr serves
        // unchanged, but the stored factor covers only 32 bits and is computed anew below.
        ExpWork<u64>& w = g_exp64;
        const size_t bytes = n * sizeof(uint32_t);
        memcpy(w.m, modulus->words, bytes);
        memcpy(w.rr, ctx->rr.words, bytes);
        memcpy(w.x, b.words, bytes);
        // -1/m mod 2^64, by the same Newton iteration as the 32-bit factor.
        u64 inv = w.m[0] * 3 ^ 2;
        // Four steps take 5 correct bits to 80, enough for a 64-bit limb; the 32-bit factor needs
        // only three.
        for (int i = 0; i < 4; i++) inv *= 2 - w.m[0] * inv;
        size_t entries = ExpCore(w, n / 2, static_cast<u64>(0) - inv, exponent);
        // b has served as the base and is reused to turn the limbs back into words. r is written
        // only after the exponentiation, so it may be any of the operands.
        memcpy(b.words, w.x, bytes);
        StoreWords(r, b.words, n, 0);
        WipeExp(w, entries);
    } else {
        ExpWork<uint32_t>& w = g_exp32;
        const size_t bytes = n * sizeof(uint32_t);
        memcpy(w.m, modulus->words, bytes);
        memcpy(w.rr, ctx->rr.words, bytes);
        memcpy(w.x, b.words, bytes);
        size_t entries = ExpCore(w, n, ctx->factor, exponent);
        StoreWords(r, w.x, n, 0);
        WipeExp(w, entries);
    }
    // The local copy still holds the reduced base or, on the 64-bit path, the result.
    Secret_Wipe(&b, sizeof(b));
    return 1;
}

// ---- inverse --------------------------------------------------------------

namespace {

bool IsEven(const BigNum* n) { return !(n->words[0] & 1); }

// Halves a coefficient pair of the binary extended Euclidean algorithm:
// (A, B) -> (A/2, B/2) when both are even, else ((A + y)/2, (B - x)/2).
bool HalvePair(BigNum* a, BigNum* b, const BigNum* x, const BigNum* y)
{
    if (!IsEven(a) || !IsEven(b)) {
        // Adding y to a and taking x from b leaves x*a + y*b unchanged, as xy cancels. For x = 4,
        // y = 7 and the pair (1, 0) with sum 4, it becomes (8, -4) and then (4, -2), whose sum is
        // 2. Both turn even because the sum is even and x and y are not both even.
        if (!Big_Add(a, y, a) || !Big_Sub(b, x, b)) return false;
    }
    Big_ShiftRight(a, 1);
    Big_ShiftRight(b, 1);
    return true;
}

struct InverseWork {
    BigNum x, y, u, v, a, b, c, d;
};
// Eight numbers kept per thread, off the stack; Big_ModInverse wipes them when its work ends.
thread_local InverseWork g_inv;

}  // namespace

int Big_ModInverse(const BigNum* modulus, const BigNum* value, BigNum* r)
{
    if (Crypto_IsBadPtr(modulus) || Crypto_IsBadPtr(value) || Crypto_IsBadPtr(r)) return 0;
    if (modulus->count == 0 || modulus->count > 2 * BIG_KEY_MAX_WORDS) return 0;
    InverseWork& w = g_inv;
    int ok = 0;
    // Works with the remainder of the value, so any size Big_Mod accepts will do. A remainder of
    // zero has no inverse and leaves ok at 0.
    if (!Big_Mod(value, modulus, &w.x)) return 0;
    Big_Copy(&w.y, modulus);
    // While both are even the gcd is even too: no inverse.
    if (w.x.count && !(IsEven(&w.x) && IsEven(&w.y))) {
        // Invariants: x*a + y*b = u and x*c + y*d = v.
        Big_Copy(&w.u, &w.x);
        Big_Copy(&w.v, &w.y);
        Big_Clear(&w.a);
        Big_SetBit(&w.a, 0);
        Big_Clear(&w.b);
        Big_Clear(&w.c);
        Big_Clear(&w.d);
        Big_SetBit(&w.d, 0);
        ok = 1;
        while (ok && w.u.count) {
            // Each halving of u is matched by one of its coefficients, which keeps the invariant;
            // the loop for v does the same.
            while (ok && IsEven(&w.u)) {
                Big_ShiftRight(&w.u, 1);
                ok = HalvePair(&w.a, &w.b, &w.x, &w.y);
            }
            while (ok && IsEven(&w.v)) {
                Big_ShiftRight(&w.v, 1);
                ok = HalvePair(&w.c, &w.d, &w.x, &w.y);
            }
            if (!ok) break;
            // Both are odd here, so their difference is even and the next round can halve it.
            // Taking the smaller from the larger keeps u and v from going negative, and the loop
            // ends when they meet and u becomes 0.
            if (Big_Compare(&w.u, &w.v) != 2) {
                ok = Big_Sub(&w.u, &w.v, &w.u) && Big_Sub(&w.a, &w.c, &w.a) && Big_Sub(&w.b, &w.d, &w.b);
            } else {
                ok = Big_Sub(&w.v, &w.u, &w.v) && Big_Sub(&w.c, &w.a, &w.c) && Big_Sub(&w.d, &w.b, &w.d);
            }
        }
        // v is the gcd, c the inverse up to a multiple of the modulus.
        ok = ok && w.v.count == 1 && w.v.words[0] == 1;
        if (ok) {
            uint8_t negative = w.c.sign;
            ok = Big_Mod(&w.c, modulus, r);
            // Big_Mod took the magnitude, so a negative c needs the complement: c = -3 modulo 7
            // gives 3, then 7 - 3 = 4. The modulus is read again after r was written, so r must
            // not be the modulus object.
            if (ok && negative && r->count) ok = Big_SubMagnitude(modulus, r, r);
        }
    }
    // Reached with and without an inverse, so the values do not stay in the thread's record.
    Secret_Wipe(&w, sizeof(w));
    return ok;
}
