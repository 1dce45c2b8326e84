#include "link/crypto/Rsa.h"

#include "link/crypto/CryptoUtil.h"

#include <cstring>

namespace {

// The operation's intermediate numbers, wiped before every return.
struct RsaWork {
    BigNum modulus, exponent, blindExponent, x, y;
    BigMont mont;
};
thread_local RsaWork g_rsa;

bool IsZeroOrMissing(const BigNumShort* n)
{
    return Crypto_IsBadPtr(n) || n->count == 0;
}

size_t Compute(const uint8_t* in, size_t len, const RsaKey* key, uint8_t* out, size_t capacity,
               RsaWork& w)
{
    if (!Big_CopyShort(&w.modulus, key->numbers[RSA_SLOT_MODULUS]) ||
        !Big_CopyShort(&w.exponent, key->numbers[RSA_SLOT_EXPONENT]))
        return 0;
    if (key->blinding && !Big_CopyShort(&w.blindExponent, key->numbers[RSA_SLOT_PUBLIC_EXPONENT]))
        return 0;
    if (!Big_FromBytes(&w.x, in, len) || w.x.count == 0 || w.x.count > w.modulus.count) return 0;
    if (key->padding || key->blinding) return 0;  // no generator can be attached yet
    if (!Big_MontSetup(&w.modulus, &w.mont)) return 0;
    if (!Big_ModExp(&w.modulus, &w.x, &w.exponent, &w.mont, &w.y)) return 0;
    return Big_ToBytes(out, &w.y, capacity);
}

}  // namespace

int Rsa_KeyClear(RsaKey* key)
{
    if (Crypto_IsBadPtr(key)) return 0;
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
    bool noRng = Crypto_IsBadPtr(key->rng);
    if (key->padding && noRng) return 0;
    if (key->blinding && (noRng || IsZeroOrMissing(key->numbers[RSA_SLOT_PUBLIC_EXPONENT]))) return 0;
    size_t written = Compute(in, len, key, out, capacity, g_rsa);
    Crypto_Wipe(&g_rsa, sizeof(g_rsa));
    return written;
}
