// The keyed MACs of the management link: HMAC-SHA1 and the older keyed SHA-1
// construction, both truncated to the suite's MAC length.
#pragma once

#include <cstddef>
#include <cstdint>

#include "link/crypto/Sha1.h"

enum : uint8_t {
    MAC_HMAC_SHA1 = 0,   // SHA-1(outer pad, SHA-1(inner pad, message))
    MAC_KEYED_SHA1 = 1,  // SHA-1(outer pad, message), the older suite's
};

// What a cipher suite says of its MAC.
struct MacDesc {
    uint16_t blockSize;    // 64
    uint16_t digestLen;    // 20
    uint8_t construction;  // MAC_HMAC_SHA1 or MAC_KEYED_SHA1
};

struct MacState {
    uint8_t construction;
    uint16_t digestLen;
    uint16_t blockSize;
    uint8_t inner[SHA1_BLOCK_LEN];  // key XOR 0x36
    uint8_t outer[SHA1_BLOCK_LEN];  // key XOR 0x5C
    Sha1Context hash;
};

// Sets up the state; a key longer than 64 bytes is replaced by its digest.
// Answers 0 for a bad pointer or a description other than SHA-1's sizes.
int Mac_SetKey(MacState* mac, const uint8_t* key, size_t keyLen, const MacDesc* desc);

// MAC of the covered bytes with the MAC field left out (the bytes before it
// followed by the bytes after it). verify 0: writes the first macLen bytes into
// the field and answers 1. verify 1: answers 1 when the field holds them (a
// constant-time comparison), else 0. Answers 0 when the field straddles an end
// of the covered bytes, or macLen is 0 or exceeds the digest.
int Mac_Compute(MacState* mac, uint8_t* field, size_t macLen, const uint8_t* covered, size_t coveredLen,
                int verify);

// Wipes the key blocks and the hash state.
void Mac_Clear(MacState* mac);
