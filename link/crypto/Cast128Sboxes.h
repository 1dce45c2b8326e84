// The constant substitution boxes S1..S8 of CAST-128, as g_cast128Sbox[0..7].
#pragma once

#include <cstdint>

extern const uint32_t g_cast128Sbox[8][256];
