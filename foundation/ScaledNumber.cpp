/*
 * Splits the two bytes into exponent and mantissa and scales one by the other, into a
 * range-checked 32-bit integer or into a double. The bytes 0x05 0x02 give e = 1 and m = 258, so
 * 516.
 */
#include "foundation/ScaledNumber.h"

#include <bit>
#include <cmath>

#include "foundation/ErrorCode.h"

namespace {

unsigned ExponentOf(uint8_t first) { return first >> 2; }

uint32_t MantissaOf(uint8_t first, uint8_t second) { return (uint32_t{first & 0x3u} << 8) | second; }

}  // namespace

int Num_DecodeScaled16(uint32_t* value, uint8_t first, uint8_t second)
{
    if (Util_IsBadPtr(value)) return 0;
    const unsigned e = ExponentOf(first);
    const uint32_t m = MantissaOf(first, second);
    // Zero fits at any exponent, even those the range test below refuses.
    if (m == 0) {
        *value = 0;
        return 1;
    }
    // e plus the width of m is the width of the result: m = 1023 has 10 bits and fits up to e =
    // 22.
    if (e >= 32 || e + static_cast<unsigned>(std::bit_width(m)) > 32) return 0;
    *value = m << e;
    return 1;
}

void Num_DecodeScaled16ToDouble(double* value, uint8_t first, uint8_t second)
{
    if (Util_IsBadPtr(value)) return;
    *value = std::ldexp(static_cast<double>(MantissaOf(first, second)), static_cast<int>(ExponentOf(first)));
}
