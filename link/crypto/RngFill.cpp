/*
 * Fills buffers for callers that hold no generator pointer; a zero length succeeds even when no
 * generator exists.
 */
#include "link/crypto/CryptoUtil.h"
#include "link/crypto/Rng.h"
#include "link/crypto/SeedFile.h"

int Rng_FillBytes(void* buffer, size_t length)
{
    if (length == 0) {
        return 1;
    }
    RngContext* rng = Seed_Generator();
    if (!rng || Crypto_IsBadPtr(buffer)) {
        return 0;
    }
    return Rng_GetBytes(rng, static_cast<uint8_t*>(buffer), length);
}
