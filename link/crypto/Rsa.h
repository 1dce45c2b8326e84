// The RSA operation over the big-number routines: input^exponent modulo the
// modulus, with optional blinding and type-2 padding of the input.
#pragma once

#include "link/crypto/BigNum.h"

#include <cstddef>
#include <cstdint>

enum : unsigned {
    RSA_SLOT_MODULUS = 0,
    RSA_SLOT_PUBLIC_EXPONENT = 1,  // used only for blinding
    RSA_SLOT_EXPONENT = 2,         // the exponent of the operation
    RSA_KEY_SLOTS = 8,
};

struct RsaKey {
    const BigNumShort* numbers[RSA_KEY_SLOTS];  // references, not copies
    uint8_t blinding;                           // 0 off, 1 on
    uint8_t padding;                            // 0 none, 1 type-2 padding of the input
    RngContext* rng;                            // needed by both options
};

int Rsa_KeyClear(RsaKey* key);
// 0 for a slot outside 0 to 7.
int Rsa_KeySetNumber(RsaKey* key, const BigNumShort* number, unsigned slot);
int Rsa_KeySetBlinding(RsaKey* key, int on);
// Values other than 0 and 1 are ignored.
int Rsa_KeySetPadding(RsaKey* key, int mode);
int Rsa_KeySetGenerator(RsaKey* key, RngContext* rng);
// The number of bytes written (four per word of the result), or 0 when refused.
size_t Rsa_Compute(const uint8_t* in, size_t len, const RsaKey* key, uint8_t* out, size_t capacity);
