// CAST-128 block cipher (RFC 2144) with ECB, CBC, 64-bit CFB and OFB modes.
// The key is always taken as 16 bytes (shorter keys zero-extended, longer ones
// cut) and every key runs all 16 rounds.
#pragma once

#include <cstddef>
#include <cstdint>

enum : size_t {
    CAST128_BLOCK_LEN = 8,
    CAST128_KEY_LEN = 16,
};

struct Cast128Key {
    uint32_t km[16];  // masking subkeys, round order
    uint32_t kr[16];  // rotation amounts 0..31
};

// Answers 1, or 0 for a bad pointer.
int Cast128_SetKey(Cast128Key* ks, const uint8_t* key, size_t keyLen);

// The modes answer 1, or 0 when the length is not a multiple of 8 (nothing is
// then written) or a pointer is bad. Output and input may be the same buffer.
// The output capacity is not consulted. `encrypt` is 1 to encrypt, 0 to decrypt.
int Cast128_EcbCrypt(const Cast128Key* ks, uint8_t* out, size_t outCap, const uint8_t* in, size_t len,
                     int encrypt);

// The chained modes share one signature so the link's cipher description can
// hold any of them; `iv` is updated in place so a stream can span several calls.
using Cast128ModeFn = int (*)(const Cast128Key* ks, uint8_t* out, size_t outCap, const uint8_t* in,
                              size_t len, uint8_t iv[CAST128_BLOCK_LEN], int encrypt);

int Cast128_CbcCrypt(const Cast128Key* ks, uint8_t* out, size_t outCap, const uint8_t* in, size_t len,
                     uint8_t iv[CAST128_BLOCK_LEN], int encrypt);
int Cast128_CfbCrypt(const Cast128Key* ks, uint8_t* out, size_t outCap, const uint8_t* in, size_t len,
                     uint8_t iv[CAST128_BLOCK_LEN], int encrypt);
// The same operation both ways; the flag is ignored.
int Cast128_OfbCrypt(const Cast128Key* ks, uint8_t* out, size_t outCap, const uint8_t* in, size_t len,
                     uint8_t iv[CAST128_BLOCK_LEN], int encrypt);
