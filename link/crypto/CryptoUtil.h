// Small helpers shared by the crypto functions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/ErrorCode.h"
#include "foundation/SecretWipe.h"

// The layer's pointer test under the name the big-number code uses.
inline bool Crypto_IsBadPtr(const void* p) { return Util_IsBadPtr(p); }

// Byte order of the formats the crypto layer reads and writes.
inline uint32_t Crypto_LoadBe32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline void Crypto_StoreBe32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

inline uint32_t Crypto_LoadLe32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void Crypto_StoreLe32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// 1 when the two buffers are equal; the time taken depends only on len, so a
// MAC check tells a forger nothing about how many bytes matched.
int Crypto_EqualConst(const void* a, const void* b, size_t len);
