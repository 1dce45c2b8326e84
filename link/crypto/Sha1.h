// SHA-1 message digest (FIPS 180-1) over a caller-owned context.
#pragma once

#include <cstddef>
#include <cstdint>

enum : size_t {
    SHA1_DIGEST_LEN = 20,
    SHA1_BLOCK_LEN = 64,
};

struct Sha1Context {
    uint32_t state[5];        // chaining words
    uint32_t countLow;        // bytes fed so far, low 32 bits
    uint32_t countHigh;       // carry of countLow
    uint8_t buffer[SHA1_BLOCK_LEN];  // incomplete block
};

// Each answers 1, or 0 (error code 36) for a bad pointer.
int Sha1_Init(Sha1Context* ctx);
int Sha1_Update(Sha1Context* ctx, const void* data, size_t len);
// Writes the digest, then wipes the whole context to zero: a context is used
// again only after another Sha1_Init.
int Sha1_Final(Sha1Context* ctx, uint8_t digest[SHA1_DIGEST_LEN]);

// One-shot digest of a single buffer.
int Sha1_Digest(const void* data, size_t len, uint8_t digest[SHA1_DIGEST_LEN]);
