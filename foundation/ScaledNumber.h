// Two-byte scaled numbers: the first byte's top six bits are an exponent e, its low two
// bits and the second byte a 10-bit mantissa m; the value is m x 2^e.
#pragma once

#include <cstdint>

// 1 and the value; 0 with the output untouched when the value needs more than 32 bits.
int Num_DecodeScaled16(uint32_t* value, uint8_t first, uint8_t second);
// The value as a double, exactly, without a range limit.
void Num_DecodeScaled16ToDouble(double* value, uint8_t first, uint8_t second);
