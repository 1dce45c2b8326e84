/*
 * ORs the differences of all byte pairs into one value and tests it after the loop; zero length
 * counts as equal.
 */
#include "link/crypto/CryptoUtil.h"

#include <cstring>

int Crypto_EqualConst(const void* a, const void* b, size_t len)
{
    // Volatile reads keep the loop from being shortened once a difference is known.
    const volatile uint8_t* pa = static_cast<const volatile uint8_t*>(a);
    const volatile uint8_t* pb = static_cast<const volatile uint8_t*>(b);
    uint8_t diff = 0;
    for (size_t i = 0; i < len; ++i) {
        diff |= static_cast<uint8_t>(pa[i] ^ pb[i]);
    }
    return diff == 0 ? 1 : 0;
}
