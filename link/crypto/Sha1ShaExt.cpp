// SHA-1 blocks on the x86 SHA extensions: each sha1rnds4 runs four steps, and
// sha1msg1/sha1msg2 extend the message schedule four words at a time.
#include "link/crypto/Sha1Compress.h"

#if defined(__x86_64__)

#include <cpuid.h>
#include <immintrin.h>

// The block function needs all three: SSSE3 for the byte shuffle, SSE4.1 for the lane extract and
// the SHA set itself. The leaf 1 bits are taken before the second query overwrites c.
bool Sha1_HaveShaExtensions()
{
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) {
        return false;
    }
    const bool ssse3 = (c >> 9) & 1;
    const bool sse41 = (c >> 19) & 1;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) {
        return false;
    }
    const bool sha = (b >> 29) & 1;
    return ssse3 && sse41 && sha;
}

// Words of a block are big-endian, and the instructions want word 0 in the top lane.
#define SHA1X_LOAD(g) \
    msg[g] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * (g))), mask);
// Group g replaces group g - 4: sha1msg1 joins the words 16 and 14 back, the xor adds the one 8
// back, and sha1msg2 adds the one 3 back and rotates.
#define SHA1X_NEXTMSG(g)                                                                           \
    msg[(g) & 3] = _mm_sha1msg2_epu32(                                                             \
        _mm_xor_si128(_mm_sha1msg1_epu32(msg[(g) & 3], msg[((g) + 1) & 3]), msg[((g) + 2) & 3]), \
        msg[((g) + 3) & 3]);
// sha1nexte derives E from the A of four steps earlier, so prev must be saved before abcd moves
// on. g / 5 selects function and constant: group 5, steps 20 to 23, gives 1.
#define SHA1X_ROUNDS(g)                                  \
    wk = _mm_sha1nexte_epu32(prev, msg[(g) & 3]);        \
    prev = abcd;                                         \
    abcd = _mm_sha1rnds4_epu32(abcd, wk, (g) / 5);

// The attribute enables these instructions for this function alone, so the rest of the file does
// not depend on them.
__attribute__((target("sha,sse4.1,ssse3")))
void Sha1_CompressShaExt(uint32_t state[5], const uint8_t* block, size_t blocks)
{
    const __m128i mask = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    // Reversing the lanes puts state[0] in the top lane, where the instructions expect A; the same
    // shuffle undoes it at the end.
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    // E sits in the top lane too, so the first group can add it directly; the later ones get it
    // from sha1nexte.
    __m128i e0 = _mm_set_epi32(int(state[4]), 0, 0, 0);

    for (; blocks != 0; --blocks, block += 64) {
        const __m128i abcdSave = abcd;
        const __m128i eSave = e0;
        __m128i msg[4];
        __m128i wk;
        __m128i prev;

        SHA1X_LOAD(0)
        SHA1X_LOAD(1)
        SHA1X_LOAD(2)
        SHA1X_LOAD(3)
        wk = _mm_add_epi32(e0, msg[0]);
        prev = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, wk, 0);
        SHA1X_ROUNDS(1)
        SHA1X_ROUNDS(2)
        SHA1X_ROUNDS(3)
        SHA1X_NEXTMSG(4) SHA1X_ROUNDS(4)
        SHA1X_NEXTMSG(5) SHA1X_ROUNDS(5)
        SHA1X_NEXTMSG(6) SHA1X_ROUNDS(6)
        SHA1X_NEXTMSG(7) SHA1X_ROUNDS(7)
        SHA1X_NEXTMSG(8) SHA1X_ROUNDS(8)
        SHA1X_NEXTMSG(9) SHA1X_ROUNDS(9)
        SHA1X_NEXTMSG(10) SHA1X_ROUNDS(10)
        SHA1X_NEXTMSG(11) SHA1X_ROUNDS(11)
        SHA1X_NEXTMSG(12) SHA1X_ROUNDS(12)
        SHA1X_NEXTMSG(13) SHA1X_ROUNDS(13)
        SHA1X_NEXTMSG(14) SHA1X_ROUNDS(14)
        SHA1X_NEXTMSG(15) SHA1X_ROUNDS(15)
        SHA1X_NEXTMSG(16) SHA1X_ROUNDS(16)
        SHA1X_NEXTMSG(17) SHA1X_ROUNDS(17)
        SHA1X_NEXTMSG(18) SHA1X_ROUNDS(18)
        SHA1X_NEXTMSG(19) SHA1X_ROUNDS(19)

        e0 = _mm_add_epi32(_mm_sha1nexte_epu32(prev, _mm_setzero_si128()), eSave);
        abcd = _mm_add_epi32(abcd, abcdSave);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = uint32_t(_mm_extract_epi32(e0, 3));
}

#else

bool Sha1_HaveShaExtensions() { return false; }

// Keeps the name defined on other processors, with the same result.
void Sha1_CompressShaExt(uint32_t state[5], const uint8_t* block, size_t blocks)
{
    Sha1_CompressPortable(state, block, blocks);
}

#endif
