/*
 * Implements the CAST-128 block cipher and four ways of running it over whole blocks: ECB, CBC,
 * CFB and OFB. Cast128_SetKey must run first, because it expands the key into the masking and
 * rotation subkeys that the round macros read. Each mode call then checks its arguments, loads
 * blocks as two big-endian words, passes them through EncryptWords or DecryptWords and stores the
 * result. The key schedule is only read by the modes. The chained modes keep their running state
 * in the caller's iv, which they update on success.
 */
#include "link/crypto/Cast128.h"

#include <bit>
#include <cstring>

#include "foundation/ErrorCode.h"
#include "link/crypto/Cast128Sboxes.h"
#include "link/crypto/CryptoUtil.h"

namespace {

// S1 to S4 serve the round functions, and S5 to S8 serve only the key schedule.
#define S1 g_cast128Sbox[0]
#define S2 g_cast128Sbox[1]
#define S3 g_cast128Sbox[2]
#define S4 g_cast128Sbox[3]
#define S5 g_cast128Sbox[4]
#define S6 g_cast128Sbox[5]
#define S7 g_cast128Sbox[6]
#define S8 g_cast128Sbox[7]

// Byte n (0 = most significant of word 0) of a 16-byte key state held as 4 words.
inline uint32_t B(const uint32_t w[4], int n) { return (w[n >> 2] >> (24 - 8 * (n & 3))) & 0xFF; }

// z from x, then x from z: the two state steps of the key schedule.
void KeyStepZ(uint32_t z[4], const uint32_t x[4])
{
    // Order matters: z[1] uses the z[0] just made, z[2] uses z[1], and z[3] uses z[2]. No old z
    // value is read. As an example of the indexing, B(x, 13) takes word 13 >> 2 = 3 and shifts by
    // 24 - 8 * 1 = 16, giving that word's second-highest byte.
    z[0] = x[0] ^ S5[B(x, 13)] ^ S6[B(x, 15)] ^ S7[B(x, 12)] ^ S8[B(x, 14)] ^ S7[B(x, 8)];
    z[1] = x[2] ^ S5[B(z, 0)] ^ S6[B(z, 2)] ^ S7[B(z, 1)] ^ S8[B(z, 3)] ^ S8[B(x, 10)];
    z[2] = x[3] ^ S5[B(z, 7)] ^ S6[B(z, 6)] ^ S7[B(z, 5)] ^ S8[B(z, 4)] ^ S5[B(x, 9)];
    z[3] = x[1] ^ S5[B(z, 10)] ^ S6[B(z, 9)] ^ S7[B(z, 11)] ^ S8[B(z, 8)] ^ S6[B(x, 11)];
}

// Has the same dependency chain as KeyStepZ, with the roles exchanged. The previous x is wholly
// replaced, since x[0] comes from z alone and the later words use only z and new x words.
void KeyStepX(uint32_t x[4], const uint32_t z[4])
{
    x[0] = z[2] ^ S5[B(z, 5)] ^ S6[B(z, 7)] ^ S7[B(z, 4)] ^ S8[B(z, 6)] ^ S7[B(z, 0)];
    x[1] = z[0] ^ S5[B(x, 0)] ^ S6[B(x, 2)] ^ S7[B(x, 1)] ^ S8[B(x, 3)] ^ S8[B(z, 2)];
    x[2] = z[1] ^ S5[B(x, 7)] ^ S6[B(x, 6)] ^ S7[B(x, 5)] ^ S8[B(x, 4)] ^ S5[B(z, 1)];
    x[3] = z[3] ^ S5[B(x, 10)] ^ S6[B(x, 9)] ^ S7[B(x, 11)] ^ S8[B(x, 8)] ^ S6[B(z, 3)];
}

// Sixteen 32-bit subkeys; called twice, for the masking keys and the rotations.
void KeyHalf(uint32_t x[4], uint32_t z[4], uint32_t k[16])
{
    // Each state step feeds the four subkeys after it, so steps and subkey groups cannot be
    // reordered. The x left at the end is the starting state for the next call.
    KeyStepZ(z, x);
    k[0] = S5[B(z, 8)] ^ S6[B(z, 9)] ^ S7[B(z, 7)] ^ S8[B(z, 6)] ^ S5[B(z, 2)];
    k[1] = S5[B(z, 10)] ^ S6[B(z, 11)] ^ S7[B(z, 5)] ^ S8[B(z, 4)] ^ S6[B(z, 6)];
    k[2] = S5[B(z, 12)] ^ S6[B(z, 13)] ^ S7[B(z, 3)] ^ S8[B(z, 2)] ^ S7[B(z, 9)];
    k[3] = S5[B(z, 14)] ^ S6[B(z, 15)] ^ S7[B(z, 1)] ^ S8[B(z, 0)] ^ S8[B(z, 12)];
    KeyStepX(x, z);
    k[4] = S5[B(x, 3)] ^ S6[B(x, 2)] ^ S7[B(x, 12)] ^ S8[B(x, 13)] ^ S5[B(x, 8)];
    k[5] = S5[B(x, 1)] ^ S6[B(x, 0)] ^ S7[B(x, 14)] ^ S8[B(x, 15)] ^ S6[B(x, 13)];
    k[6] = S5[B(x, 7)] ^ S6[B(x, 6)] ^ S7[B(x, 8)] ^ S8[B(x, 9)] ^ S7[B(x, 3)];
    k[7] = S5[B(x, 5)] ^ S6[B(x, 4)] ^ S7[B(x, 10)] ^ S8[B(x, 11)] ^ S8[B(x, 7)];
    KeyStepZ(z, x);
    k[8] = S5[B(z, 3)] ^ S6[B(z, 2)] ^ S7[B(z, 12)] ^ S8[B(z, 13)] ^ S5[B(z, 9)];
    k[9] = S5[B(z, 1)] ^ S6[B(z, 0)] ^ S7[B(z, 14)] ^ S8[B(z, 15)] ^ S6[B(z, 12)];
    k[10] = S5[B(z, 7)] ^ S6[B(z, 6)] ^ S7[B(z, 8)] ^ S8[B(z, 9)] ^ S7[B(z, 2)];
    k[11] = S5[B(z, 5)] ^ S6[B(z, 4)] ^ S7[B(z, 10)] ^ S8[B(z, 11)] ^ S8[B(z, 6)];
    KeyStepX(x, z);
    k[12] = S5[B(x, 8)] ^ S6[B(x, 9)] ^ S7[B(x, 7)] ^ S8[B(x, 6)] ^ S5[B(x, 3)];
    k[13] = S5[B(x, 10)] ^ S6[B(x, 11)] ^ S7[B(x, 5)] ^ S8[B(x, 4)] ^ S6[B(x, 7)];
    k[14] = S5[B(x, 12)] ^ S6[B(x, 13)] ^ S7[B(x, 3)] ^ S8[B(x, 2)] ^ S7[B(x, 8)];
    k[15] = S5[B(x, 14)] ^ S6[B(x, 15)] ^ S7[B(x, 1)] ^ S8[B(x, 0)] ^ S8[B(x, 13)];
}

// The three round functions; I is split most significant byte first.
#define CAST_F1(d, i) \
    (t = std::rotl(ks->km[i] + (d), int(ks->kr[i])), \
     ((S1[t >> 24] ^ S2[(t >> 16) & 0xFF]) - S3[(t >> 8) & 0xFF]) + S4[t & 0xFF])
// The macros expect ks and a scratch variable t in the calling function. The comma operator makes
// sure t is set before the table lookups read it.
#define CAST_F2(d, i) \
    (t = std::rotl(ks->km[i] ^ (d), int(ks->kr[i])), \
     ((S1[t >> 24] - S2[(t >> 16) & 0xFF]) + S3[(t >> 8) & 0xFF]) ^ S4[t & 0xFF])
#define CAST_F3(d, i) \
    (t = std::rotl(ks->km[i] - (d), int(ks->kr[i])), \
     ((S1[t >> 24] + S2[(t >> 16) & 0xFF]) ^ S3[(t >> 8) & 0xFF]) - S4[t & 0xFF])

// Rounds alternate which half is changed instead of swapping halves each time. The round function
// cycles with the subkey index modulo 3: F1 for 0, F2 for 1, F3 for 2, so round 15 uses F1 again.
// The closing exchange of halves lets decryption start with the same left-then-right pattern.
inline void EncryptWords(const Cast128Key* ks, uint32_t& left, uint32_t& right)
{
    uint32_t l = left, r = right, t;
    l ^= CAST_F1(r, 0);
    r ^= CAST_F2(l, 1);
    l ^= CAST_F3(r, 2);
    r ^= CAST_F1(l, 3);
    l ^= CAST_F2(r, 4);
    r ^= CAST_F3(l, 5);
    l ^= CAST_F1(r, 6);
    r ^= CAST_F2(l, 7);
    l ^= CAST_F3(r, 8);
    r ^= CAST_F1(l, 9);
    l ^= CAST_F2(r, 10);
    r ^= CAST_F3(l, 11);
    l ^= CAST_F1(r, 12);
    r ^= CAST_F2(l, 13);
    l ^= CAST_F3(r, 14);
    r ^= CAST_F1(l, 15);
    left = r;
    right = l;
}

// Undoes the rounds from 15 down to 0. Each XOR cancels itself because the half fed to the round
// function is unchanged at that point, so the round functions need no inverse. Each index must
// keep the function it had in EncryptWords.
inline void DecryptWords(const Cast128Key* ks, uint32_t& left, uint32_t& right)
{
    uint32_t l = left, r = right, t;
    l ^= CAST_F1(r, 15);
    r ^= CAST_F3(l, 14);
    l ^= CAST_F2(r, 13);
    r ^= CAST_F1(l, 12);
    l ^= CAST_F3(r, 11);
    r ^= CAST_F2(l, 10);
    l ^= CAST_F1(r, 9);
    r ^= CAST_F3(l, 8);
    l ^= CAST_F2(r, 7);
    r ^= CAST_F1(l, 6);
    l ^= CAST_F3(r, 5);
    r ^= CAST_F2(l, 4);
    l ^= CAST_F1(r, 3);
    r ^= CAST_F3(l, 2);
    l ^= CAST_F2(r, 1);
    r ^= CAST_F1(l, 0);
    left = r;
    right = l;
}

#undef CAST_F1
#undef CAST_F2
#undef CAST_F3

// Returns true when the call must stop. A partial block is refused without setting an error code,
// while a bad pointer sets ERR_BADARG. With len 0 the data pointers are not checked, but ks still
// is.
bool ModeArgsBad(const Cast128Key* ks, const uint8_t* out, const uint8_t* in, size_t len)
{
    if (len % CAST128_BLOCK_LEN != 0) {
        return true;
    }
    if (Util_IsBadPtr(ks) || (len != 0 && (Util_IsBadPtr(out) || Util_IsBadPtr(in)))) {
        Err_Set(ERR_BADARG);
        return true;
    }
    return false;
}

}  // namespace

int Cast128_SetKey(Cast128Key* ks, const uint8_t* key, size_t keyLen)
{
    if (Util_IsBadPtr(ks) || (keyLen != 0 && Util_IsBadPtr(key))) {
        Err_Set(ERR_BADARG);
        return 0;
    }
    // Short keys are padded with zero bytes and long ones cut at CAST128_KEY_LEN, so a 5-byte key
    // and the same key with a zero byte appended give the same schedule.
    uint8_t padded[CAST128_KEY_LEN] = {};
    if (keyLen != 0) {
        memcpy(padded, key, keyLen < CAST128_KEY_LEN ? keyLen : CAST128_KEY_LEN);
    }
    // z can start uninitialized because KeyHalf fills it from x before reading it.
    uint32_t x[4], z[4];
    for (int i = 0; i < 4; ++i) {
        x[i] = Crypto_LoadBe32(padded + 4 * i);
    }
    // The second call continues from the x left by the first, so km must be filled before kr.
    KeyHalf(x, z, ks->km);
    KeyHalf(x, z, ks->kr);
    // Rotation counts use only the low five bits, giving 0 to 31; for example 0x47 becomes 7.
    for (uint32_t& r : ks->kr) {
        r &= 31;
    }
    // These locals hold the key or state derived from it.
    Secret_Wipe(padded, sizeof padded);
    Secret_Wipe(x, sizeof x);
    Secret_Wipe(z, sizeof z);
    return 1;
}

// Blocks are independent, and both words are loaded before either is stored, so out may equal in.
int Cast128_EcbCrypt(const Cast128Key* ks, uint8_t* out, size_t, const uint8_t* in, size_t len, int encrypt)
{
    if (ModeArgsBad(ks, out, in, len)) {
        return 0;
    }
    for (size_t i = 0; i < len; i += CAST128_BLOCK_LEN) {
        uint32_t l = Crypto_LoadBe32(in + i), r = Crypto_LoadBe32(in + i + 4);
        if (encrypt) {
            EncryptWords(ks, l, r);
        } else {
            DecryptWords(ks, l, r);
        }
        Crypto_StoreBe32(out + i, l);
        Crypto_StoreBe32(out + i + 4, r);
    }
    return 1;
}

// Encryption XORs each plaintext block with the previous ciphertext before the cipher; decryption
// XORs after it.
int Cast128_CbcCrypt(const Cast128Key* ks, uint8_t* out, size_t, const uint8_t* in, size_t len,
                     uint8_t iv[CAST128_BLOCK_LEN], int encrypt)
{
    if (ModeArgsBad(ks, out, in, len) || Util_IsBadPtr(iv)) {
        return 0;
    }
    uint32_t cl = Crypto_LoadBe32(iv), cr = Crypto_LoadBe32(iv + 4);
    if (encrypt) {
        for (size_t i = 0; i < len; i += CAST128_BLOCK_LEN) {
            cl ^= Crypto_LoadBe32(in + i);
            cr ^= Crypto_LoadBe32(in + i + 4);
            EncryptWords(ks, cl, cr);
            Crypto_StoreBe32(out + i, cl);
            Crypto_StoreBe32(out + i + 4, cr);
        }
    } else {
        for (size_t i = 0; i < len; i += CAST128_BLOCK_LEN) {
            // Read the block before writing: output may be the input.
            const uint32_t nl = Crypto_LoadBe32(in + i), nr = Crypto_LoadBe32(in + i + 4);
            uint32_t l = nl, r = nr;
            DecryptWords(ks, l, r);
            Crypto_StoreBe32(out + i, l ^ cl);
            Crypto_StoreBe32(out + i + 4, r ^ cr);
            cl = nl;
            cr = nr;
        }
    }
    // The last ciphertext block becomes the next iv, so two 8-byte calls sharing one iv buffer
    // match a single 16-byte call.
    Crypto_StoreBe32(iv, cl);
    Crypto_StoreBe32(iv + 4, cr);
    return 1;
}

// Both directions run EncryptWords on the feedback block and XOR the result with the data;
// DecryptWords is never needed here.
int Cast128_CfbCrypt(const Cast128Key* ks, uint8_t* out, size_t, const uint8_t* in, size_t len,
                     uint8_t iv[CAST128_BLOCK_LEN], int encrypt)
{
    if (ModeArgsBad(ks, out, in, len) || Util_IsBadPtr(iv)) {
        return 0;
    }
    uint32_t cl = Crypto_LoadBe32(iv), cr = Crypto_LoadBe32(iv + 4);
    for (size_t i = 0; i < len; i += CAST128_BLOCK_LEN) {
        // The input is held in locals because decryption feeds it back after the store, which may
        // have overwritten it when out equals in.
        const uint32_t il = Crypto_LoadBe32(in + i), ir = Crypto_LoadBe32(in + i + 4);
        EncryptWords(ks, cl, cr);
        const uint32_t ol = il ^ cl, or_ = ir ^ cr;
        Crypto_StoreBe32(out + i, ol);
        Crypto_StoreBe32(out + i + 4, or_);
        // The feedback is always the ciphertext block.
        cl = encrypt ? ol : il;
        cr = encrypt ? or_ : ir;
    }
    Crypto_StoreBe32(iv, cl);
    Crypto_StoreBe32(iv + 4, cr);
    return 1;
}

// The keystream comes from encrypting the state repeatedly and never depends on the data, so one
// operation both encrypts and decrypts and the direction argument is ignored.
int Cast128_OfbCrypt(const Cast128Key* ks, uint8_t* out, size_t, const uint8_t* in, size_t len,
                     uint8_t iv[CAST128_BLOCK_LEN], int)
{
    if (ModeArgsBad(ks, out, in, len) || Util_IsBadPtr(iv)) {
        return 0;
    }
    uint32_t sl = Crypto_LoadBe32(iv), sr = Crypto_LoadBe32(iv + 4);
    for (size_t i = 0; i < len; i += CAST128_BLOCK_LEN) {
        EncryptWords(ks, sl, sr);
        Crypto_StoreBe32(out + i, Crypto_LoadBe32(in + i) ^ sl);
        Crypto_StoreBe32(out + i + 4, Crypto_LoadBe32(in + i + 4) ^ sr);
    }
    // Saves the last keystream block so that a later call continues the stream instead of
    // repeating it.
    Crypto_StoreBe32(iv, sl);
    Crypto_StoreBe32(iv + 4, sr);
    return 1;
}
