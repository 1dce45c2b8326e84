/*
 * Computes SHA-1 over bytes that arrive in pieces of any size. The context carries the chaining
 * words, a 64-bit byte count and the bytes of a block not yet full; Sha1_Init must come first,
 * then calls of Sha1_Update, then one Sha1_Final, which pads and stores the digest. Hashing goes
 * through one function pointer, set at start-up to the block function that suits the processor.
 * Both block functions take whole blocks, so the buffering is left to Sha1_Update.
 */
#include "link/crypto/Sha1.h"

#include <cstring>

#include "foundation/ErrorCode.h"
#include "link/crypto/CryptoUtil.h"
#include "link/crypto/Sha1Compress.h"

namespace {

// n must lie in 1 to 31, since n = 0 would shift by 32, which is undefined; the steps use 1, 5 and
// 30.
inline uint32_t Rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// The 80 steps, written out: W is a 16-word window of the message schedule.
#define SHA1_W0(i) (w[i] = Crypto_LoadBe32(block + 4 * (i)))
// Modulo 16, i + 13 is the word 3 back, i + 8 the one 8 back, i + 2 the one 14 back and i itself
// the one 16 back, which is overwritten. Step 16 builds w[0] from w[13], w[8], w[2] and w[0].
#define SHA1_W(i) \
    (w[(i) & 15] = Rol(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i) & 15], 1))
// Leaves the new leading word in e and turns b in place instead of moving five variables; the next
// step passes the names shifted by one.
#define SHA1_R0(a, b, c, d, e, i) \
    e += ((b & (c ^ d)) ^ d) + SHA1_W0(i) + 0x5A827999u + Rol(a, 5); b = Rol(b, 30);
#define SHA1_R1(a, b, c, d, e, i) \
    e += ((b & (c ^ d)) ^ d) + SHA1_W(i) + 0x5A827999u + Rol(a, 5); b = Rol(b, 30);
#define SHA1_R2(a, b, c, d, e, i) \
    e += (b ^ c ^ d) + SHA1_W(i) + 0x6ED9EBA1u + Rol(a, 5); b = Rol(b, 30);
#define SHA1_R3(a, b, c, d, e, i) \
    e += (((b | c) & d) | (b & c)) + SHA1_W(i) + 0x8F1BBCDCu + Rol(a, 5); b = Rol(b, 30);
#define SHA1_R4(a, b, c, d, e, i) \
    e += (b ^ c ^ d) + SHA1_W(i) + 0xCA62C1D6u + Rol(a, 5); b = Rol(b, 30);

void CompressPortable(uint32_t state[5], const uint8_t* block, size_t blocks)
{
    uint32_t w[16];
    for (; blocks != 0; --blocks, block += SHA1_BLOCK_LEN) {
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
        // The steps must run in order, because each new schedule word overwrites one that earlier
        // steps used. The names come round every five steps, so after 80 they again match state[0]
        // to state[4].
        SHA1_R0(a, b, c, d, e, 0)  SHA1_R0(e, a, b, c, d, 1)  SHA1_R0(d, e, a, b, c, 2)
        SHA1_R0(c, d, e, a, b, 3)  SHA1_R0(b, c, d, e, a, 4)  SHA1_R0(a, b, c, d, e, 5)
        SHA1_R0(e, a, b, c, d, 6)  SHA1_R0(d, e, a, b, c, 7)  SHA1_R0(c, d, e, a, b, 8)
        SHA1_R0(b, c, d, e, a, 9)  SHA1_R0(a, b, c, d, e, 10) SHA1_R0(e, a, b, c, d, 11)
        SHA1_R0(d, e, a, b, c, 12) SHA1_R0(c, d, e, a, b, 13) SHA1_R0(b, c, d, e, a, 14)
        SHA1_R0(a, b, c, d, e, 15) SHA1_R1(e, a, b, c, d, 16) SHA1_R1(d, e, a, b, c, 17)
        SHA1_R1(c, d, e, a, b, 18) SHA1_R1(b, c, d, e, a, 19)
        SHA1_R2(a, b, c, d, e, 20) SHA1_R2(e, a, b, c, d, 21) SHA1_R2(d, e, a, b, c, 22)
        SHA1_R2(c, d, e, a, b, 23) SHA1_R2(b, c, d, e, a, 24) SHA1_R2(a, b, c, d, e, 25)
        SHA1_R2(e, a, b, c, d, 26) SHA1_R2(d, e, a, b, c, 27) SHA1_R2(c, d, e, a, b, 28)
        SHA1_R2(b, c, d, e, a, 29) SHA1_R2(a, b, c, d, e, 30) SHA1_R2(e, a, b, c, d, 31)
        SHA1_R2(d, e, a, b, c, 32) SHA1_R2(c, d, e, a, b, 33) SHA1_R2(b, c, d, e, a, 34)
        SHA1_R2(a, b, c, d, e, 35) SHA1_R2(e, a, b, c, d, 36) SHA1_R2(d, e, a, b, c, 37)
        SHA1_R2(c, d, e, a, b, 38) SHA1_R2(b, c, d, e, a, 39)
        SHA1_R3(a, b, c, d, e, 40) SHA1_R3(e, a, b, c, d, 41) SHA1_R3(d, e, a, b, c, 42)
        SHA1_R3(c, d, e, a, b, 43) SHA1_R3(b, c, d, e, a, 44) SHA1_R3(a, b, c, d, e, 45)
        SHA1_R3(e, a, b, c, d, 46) SHA1_R3(d, e, a, b, c, 47) SHA1_R3(c, d, e, a, b, 48)
        SHA1_R3(b, c, d, e, a, 49) SHA1_R3(a, b, c, d, e, 50) SHA1_R3(e, a, b, c, d, 51)
        SHA1_R3(d, e, a, b, c, 52) SHA1_R3(c, d, e, a, b, 53) SHA1_R3(b, c, d, e, a, 54)
        SHA1_R3(a, b, c, d, e, 55) SHA1_R3(e, a, b, c, d, 56) SHA1_R3(d, e, a, b, c, 57)
        SHA1_R3(c, d, e, a, b, 58) SHA1_R3(b, c, d, e, a, 59)
        SHA1_R4(a, b, c, d, e, 60) SHA1_R4(e, a, b, c, d, 61) SHA1_R4(d, e, a, b, c, 62)
        SHA1_R4(c, d, e, a, b, 63) SHA1_R4(b, c, d, e, a, 64) SHA1_R4(a, b, c, d, e, 65)
        SHA1_R4(e, a, b, c, d, 66) SHA1_R4(d, e, a, b, c, 67) SHA1_R4(c, d, e, a, b, 68)
        SHA1_R4(b, c, d, e, a, 69) SHA1_R4(a, b, c, d, e, 70) SHA1_R4(e, a, b, c, d, 71)
        SHA1_R4(d, e, a, b, c, 72) SHA1_R4(c, d, e, a, b, 73) SHA1_R4(b, c, d, e, a, 74)
        SHA1_R4(a, b, c, d, e, 75) SHA1_R4(e, a, b, c, d, 76) SHA1_R4(d, e, a, b, c, 77)
        SHA1_R4(c, d, e, a, b, 78) SHA1_R4(b, c, d, e, a, 79)
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
    }
    Secret_Wipe(w, sizeof w);
}

#undef SHA1_W0
#undef SHA1_W
#undef SHA1_R0
#undef SHA1_R1
#undef SHA1_R2
#undef SHA1_R3
#undef SHA1_R4

using CompressFn = void (*)(uint32_t state[5], const uint8_t* block, size_t blocks);

// The processor's SHA instructions where it has them, else the portable steps.
CompressFn PickCompress()
{
    return Sha1_HaveShaExtensions() ? Sha1_CompressShaExt : CompressPortable;
}

// Chosen once in this file's static initialization; hashing must not start before that, so not
// from another file's static constructors.
const CompressFn g_compress = PickCompress();

void Compress(uint32_t state[5], const uint8_t* block, size_t blocks)
{
    g_compress(state, block, blocks);
}

}  // namespace

void Sha1_CompressPortable(uint32_t state[5], const uint8_t* block, size_t blocks)
{
    CompressPortable(state, block, blocks);
}

int Sha1_Init(Sha1Context* ctx)
{
    if (Util_IsBadPtr(ctx)) {
        Err_Set(ERR_BADARG);
        return 0;
    }
    ctx->state[0] = 0x67452301u;
    ctx->state[1] = 0xEFCDAB89u;
    ctx->state[2] = 0x98BADCFEu;
    ctx->state[3] = 0x10325476u;
    ctx->state[4] = 0xC3D2E1F0u;
    ctx->countLow = 0;
    ctx->countHigh = 0;
    return 1;
}

// Tops up a partial block, hashes whole blocks in place and keeps the rest. With 10 bytes held and
// 150 added, 54 fill the block, 64 are hashed directly and 32 stay in the buffer.
int Sha1_Update(Sha1Context* ctx, const void* data, size_t len)
{
    if (Util_IsBadPtr(ctx) || (len != 0 && Util_IsBadPtr(data))) {
        Err_Set(ERR_BADARG);
        return 0;
    }
    if (len == 0) {
        return 1;
    }
    const uint8_t* in = static_cast<const uint8_t*>(data);
    // The fill level comes from the old count, so it must be read before the count is advanced.
    size_t used = ctx->countLow & (SHA1_BLOCK_LEN - 1);

    const uint64_t total = (uint64_t(ctx->countHigh) << 32 | ctx->countLow) + uint64_t(len);
    ctx->countLow = uint32_t(total);
    ctx->countHigh = uint32_t(total >> 32);

    if (used != 0) {
        size_t take = SHA1_BLOCK_LEN - used;
        if (len < take) {
            memcpy(ctx->buffer + used, in, len);
            return 1;
        }
        memcpy(ctx->buffer + used, in, take);
        Compress(ctx->state, ctx->buffer, 1);
        in += take;
        len -= take;
    }
    // Whole blocks straight from the caller's bytes, without copying.
    size_t blocks = len / SHA1_BLOCK_LEN;
    if (blocks != 0) {
        Compress(ctx->state, in, blocks);
        in += blocks * SHA1_BLOCK_LEN;
        len -= blocks * SHA1_BLOCK_LEN;
    }
    if (len != 0) {
        memcpy(ctx->buffer, in, len);
    }
    return 1;
}

int Sha1_Final(Sha1Context* ctx, uint8_t digest[SHA1_DIGEST_LEN])
{
    if (Util_IsBadPtr(ctx) || Util_IsBadPtr(digest)) {
        Err_Set(ERR_BADARG);
        return 0;
    }
    // Bytes times 8 over two words: the top three bits of countLow move up.
    const uint32_t bitsHigh = (ctx->countHigh << 3) | (ctx->countLow >> 29);
    const uint32_t bitsLow = ctx->countLow << 3;
    size_t used = ctx->countLow & (SHA1_BLOCK_LEN - 1);

    ctx->buffer[used++] = 0x80;
    // The length needs the last 8 bytes. A 55-byte message leaves used at 56 and fits one block;
    // 56 bytes give 57, so a block of padding goes out first.
    if (used > SHA1_BLOCK_LEN - 8) {
        memset(ctx->buffer + used, 0, SHA1_BLOCK_LEN - used);
        Compress(ctx->state, ctx->buffer, 1);
        used = 0;
    }
    memset(ctx->buffer + used, 0, SHA1_BLOCK_LEN - 8 - used);
    Crypto_StoreBe32(ctx->buffer + 56, bitsHigh);
    Crypto_StoreBe32(ctx->buffer + 60, bitsLow);
    Compress(ctx->state, ctx->buffer, 1);

    for (int i = 0; i < 5; ++i) {
        Crypto_StoreBe32(digest + 4 * i, ctx->state[i]);
    }
    // The digest is stored first because the wipe clears the state it comes from.
    Secret_Wipe(ctx, sizeof *ctx);
    return 1;
}

// With len 0 the data pointer is not checked, and the digest is that of the empty message.
int Sha1_Digest(const void* data, size_t len, uint8_t digest[SHA1_DIGEST_LEN])
{
    Sha1Context ctx;
    return Sha1_Init(&ctx) && Sha1_Update(&ctx, data, len) && Sha1_Final(&ctx, digest);
}
