// The SHA-1 block function in its two forms, for Sha1.cpp and for tests that
// check one against the other.
#pragma once

#include <cstddef>
#include <cstdint>

// Compress `blocks` whole 64-byte blocks into the five chaining words.
void Sha1_CompressPortable(uint32_t state[5], const uint8_t* block, size_t blocks);
// Uses the processor's SHA instructions; call only when Sha1_HaveShaExtensions().
void Sha1_CompressShaExt(uint32_t state[5], const uint8_t* block, size_t blocks);
bool Sha1_HaveShaExtensions();
