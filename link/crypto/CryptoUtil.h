// Small helpers shared by the crypto functions.
#pragma once

#include <cstddef>
#include <cstdint>

// The crypto functions refuse a bad pointer instead of faulting, as every
// function of the C layers does: null and the first 64 KiB are never valid data.
inline bool Crypto_IsBadPtr(const void* p)
{
    return reinterpret_cast<uintptr_t>(p) < 0x10000u;
}

// Zeroes secret material in a way the compiler may not drop as a dead store.
void Crypto_Wipe(void* p, size_t len);

// 1 when the two buffers are equal; the time taken depends only on len, so a
// MAC check tells a forger nothing about how many bytes matched.
int Crypto_EqualConst(const void* a, const void* b, size_t len);
