/*
 * Raises an input number to a key's exponent modulo its modulus, using scratch numbers kept per
 * thread. The setters only record options and pointers, so the numbers and the generator must
 * outlive the key's use. Rsa_Compute checks what the chosen options need, runs Compute, and wipes
 * the scratch whether Compute succeeded or stopped early.
 */
#include "link/crypto/Rsa.h"

#include "link/crypto/CryptoUtil.h"
#include "link/crypto/Rng.h"

#include <cstring>

namespace {

// The operation's intermediate numbers, wiped before every return.
struct RsaWork {
    BigNum modulus, exponent, blindExponent, x, y, r, rInverse, t;
    BigMont mont;
    uint8_t block[BIG_KEY_MAX_WORDS * sizeof(uint32_t)];
};
// One instance per thread lets threads compute at the same time without sharing intermediates.
thread_local RsaWork g_rsa;

bool IsZeroOrMissing(const BigNumShort* n)
{
    return Crypto_IsBadPtr(n) || n->count == 0;
}

// Type-2 padding: 0, 2, filler bytes that are never zero, 0, then the input,
// as many bytes as the modulus.
bool PadType2(const uint8_t* in, size_t len, RngContext* rng, size_t modulusBytes, RsaWork& w)
{
    // The 4 stands for the three fixed bytes and at least one filler byte. A 128-byte modulus and
    // 20 input bytes give 105 filler bytes: 2 + 105 + 1 + 20 = 128.
    if (modulusBytes > sizeof w.block || len + 4 > modulusBytes) return false;
    size_t filler = modulusBytes - 3 - len;
    w.block[0] = 0;
    w.block[1] = 2;
    if (!Rng_GetBytes(rng, w.block + 2, filler)) return false;
    for (size_t i = 0; i < filler; i++) {
        // A zero here would look like the separator that ends the filler.
        if (!w.block[2 + i]) w.block[2 + i] = 1;
    }
    w.block[2 + filler] = 0;
    memcpy(w.block + 3 + filler, in, len);
    return Big_FromBytes(&w.x, w.block, modulusBytes) == 1;
}

// a = a * b mod the modulus.
bool MulMod(BigNum* a, const BigNum* b, RsaWork& w)
{
    // The product passes through w.t, so whatever w.t held before is lost.
    return Big_Mul(a, b, &w.t) && Big_Mod(&w.t, &w.modulus, a);
}

size_t Compute(const uint8_t* in, size_t len, const RsaKey* key, uint8_t* out, size_t capacity,
               RsaWork& w)
{
    if (!Big_CopyShort(&w.modulus, key->numbers[RSA_SLOT_MODULUS]) ||
        !Big_CopyShort(&w.exponent, key->numbers[RSA_SLOT_EXPONENT]))
        return 0;
    if (key->blinding && !Big_CopyShort(&w.blindExponent, key->numbers[RSA_SLOT_PUBLIC_EXPONENT]))
        return 0;
    // The raw input is checked even when padding is on; PadType2 then replaces w.x with the padded
    // block.
    if (!Big_FromBytes(&w.x, in, len) || w.x.count == 0 || w.x.count > w.modulus.count) return 0;
    // Rounds the bit length up to bytes: 1023 and 1024 bits both give 128.
    if (key->padding && !PadType2(in, len, key->rng, (Big_BitLength(&w.modulus) + 7) / 8, w)) return 0;
    if (!Big_MontSetup(&w.modulus, &w.mont)) return 0;
    if (key->blinding) {
        // x r^e with a random r below the modulus; its inverse undoes it below.
        if (!Big_Random(&w.r, w.modulus.count, 1, key->rng) || !Big_ModInverse(&w.modulus, &w.r, &w.rInverse))
            return 0;
        if (!Big_ModExp(&w.modulus, &w.r, &w.blindExponent, &w.mont, &w.t)) return 0;
        // Moved out of w.t because MulMod overwrites it.
        Big_Copy(&w.r, &w.t);
        if (!MulMod(&w.x, &w.r, w)) return 0;
    }
    if (!Big_ModExp(&w.modulus, &w.x, &w.exponent, &w.mont, &w.y)) return 0;
    // Works only if the public exponent in the key matches the operation's exponent. With modulus
    // 33, exponents 3 and 7, x = 4 and r = 2: x becomes 4 * 8 = 32, 32^7 gives 32, and 32 * 17
    // gives 16, which is 4^7 mod 33.
    if (key->blinding && !MulMod(&w.y, &w.rInverse, w)) return 0;
    return Big_ToBytes(out, &w.y, capacity);
}

}  // namespace

int Rsa_KeyClear(RsaKey* key)
{
    if (Crypto_IsBadPtr(key)) return 0;
    // Must come before the setters: each of them changes one field and leaves the others as found.
    memset(key, 0, sizeof(*key));
    return 1;
}

int Rsa_KeySetNumber(RsaKey* key, const BigNumShort* number, unsigned slot)
{
    if (Crypto_IsBadPtr(key) || slot >= RSA_KEY_SLOTS) return 0;
    key->numbers[slot] = number;
    return 1;
}

int Rsa_KeySetBlinding(RsaKey* key, int on)
{
    if (Crypto_IsBadPtr(key)) return 0;
    key->blinding = on ? 1 : 0;
    return 1;
}

int Rsa_KeySetPadding(RsaKey* key, int mode)
{
    if (Crypto_IsBadPtr(key)) return 0;
    // Another mode keeps the earlier setting, and the call still answers 1.
    if (mode == 0 || mode == 1) key->padding = static_cast<uint8_t>(mode);
    return 1;
}

int Rsa_KeySetGenerator(RsaKey* key, RngContext* rng)
{
    if (Crypto_IsBadPtr(key)) return 0;
    key->rng = rng;
    return 1;
}

size_t Rsa_Compute(const uint8_t* in, size_t len, const RsaKey* key, uint8_t* out, size_t capacity)
{
    if (Crypto_IsBadPtr(in) || Crypto_IsBadPtr(key) || Crypto_IsBadPtr(out)) return 0;
    if (IsZeroOrMissing(key->numbers[RSA_SLOT_MODULUS]) ||
        IsZeroOrMissing(key->numbers[RSA_SLOT_EXPONENT]))
        return 0;
    // The generator matters only when padding or blinding is on; a plain operation runs without
    // one.
    bool noRng = Crypto_IsBadPtr(key->rng);
    if (key->padding && noRng) return 0;
    if (key->blinding && (noRng || IsZeroOrMissing(key->numbers[RSA_SLOT_PUBLIC_EXPONENT]))) return 0;
    size_t written = Compute(in, len, key, out, capacity, g_rsa);
    Secret_Wipe(&g_rsa, sizeof(g_rsa));
    return written;
}
