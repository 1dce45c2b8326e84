// Decimal digits of floating values for the print engine. The digits come from the exact
// binary value (a double is an integer times a power of two, so its decimal expansion is
// finite), which keeps every printed digit right instead of accumulating scaling errors.
#include <cmath>
#include <cstring>

#include "foundation/Format.h"

namespace {

constexpr int kMaxDigits = 15;

// Unsigned big integer in base 10^9, least significant limb first. 5^1074 times a 53-bit
// mantissa, the largest number needed, has 767 decimal digits.
class BigDecimal {
public:
    explicit BigDecimal(uint64_t v) {
        while (v != 0) {
            limbs_[count_++] = static_cast<uint32_t>(v % kBase);
            v /= kBase;
        }
    }

    void MulPow2(int n) {
        for (; n >= 30; n -= 30) Mul(1u << 30);
        if (n > 0) Mul(1u << n);
    }

    void MulPow5(int n) {
        for (; n >= 13; n -= 13) Mul(1220703125u);  // 5^13
        uint32_t f = 1;
        for (; n > 0; --n) f *= 5;
        if (f > 1) Mul(f);
    }

    // Most significant digit first, no leading zeros; returns the count.
    int ToText(char* out) const {
        int n = 0;
        for (int i = count_ - 1; i >= 0; --i) {
            char group[10];
            uint32_t v = limbs_[i];
            for (int k = 8; k >= 0; --k) {
                group[k] = static_cast<char>('0' + v % 10);
                v /= 10;
            }
            int skip = 0;
            if (i == count_ - 1) {
                while (skip < 8 && group[skip] == '0') ++skip;
            }
            std::memcpy(out + n, group + skip, static_cast<size_t>(9 - skip));
            n += 9 - skip;
        }
        return n;
    }

    static constexpr int kMaxTextDigits = 800;

private:
    static constexpr uint32_t kBase = 1000000000u;
    static constexpr int kMaxLimbs = 90;

    void Mul(uint32_t f) {
        uint64_t carry = 0;
        for (int i = 0; i < count_; ++i) {
            uint64_t v = static_cast<uint64_t>(limbs_[i]) * f + carry;
            limbs_[i] = static_cast<uint32_t>(v % kBase);
            carry = v / kBase;
        }
        while (carry != 0 && count_ < kMaxLimbs) {
            limbs_[count_++] = static_cast<uint32_t>(carry % kBase);
            carry /= kBase;
        }
    }

    uint32_t limbs_[kMaxLimbs] = {};
    int count_ = 0;
};

void SetZero(FmtFloatDigits* out) {
    out->digits[0] = '0';
    out->digits[1] = '\0';
    out->count = 1;
    out->exponent = 0;
}

}  // namespace

void Fmt_FloatDigits(double value, int decimals, bool significant, FmtFloatDigits* out) {
    out->negative = std::signbit(value);
    double v = std::fabs(value);
    if (!(v > 0) || !std::isfinite(v)) {
        SetZero(out);
        return;
    }
    int binExp = 0;
    double fraction = std::frexp(v, &binExp);
    uint64_t mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
    binExp -= 53;
    while ((mantissa & 1) == 0) {
        mantissa >>= 1;
        ++binExp;
    }
    BigDecimal exact(mantissa);
    int shift = 0;
    if (binExp > 0) {
        exact.MulPow2(binExp);
    } else if (binExp < 0) {
        exact.MulPow5(-binExp);  // m * 2^-k == m * 5^k / 10^k
        shift = binExp;
    }
    char all[BigDecimal::kMaxTextDigits];
    int length = exact.ToText(all);
    int exponent = length - 1 + shift;

    // Keep `keep` digits, rounding half away from zero on the exact value.
    long long keep = significant ? decimals : static_cast<long long>(exponent) + 1 + decimals;
    if (keep > kMaxDigits) keep = kMaxDigits;
    if (keep <= 0) {
        if (keep == 0 && all[0] >= '5') {
            out->digits[0] = '1';
            out->digits[1] = '\0';
            out->count = 1;
            out->exponent = exponent + 1;
        } else {
            SetZero(out);
        }
        return;
    }
    int n = static_cast<int>(keep < length ? keep : length);
    std::memcpy(out->digits, all, static_cast<size_t>(n));
    if (keep < length && all[keep] >= '5') {
        int i = n - 1;
        while (i >= 0 && out->digits[i] == '9') out->digits[i--] = '0';
        if (i >= 0) {
            ++out->digits[i];
        } else {
            out->digits[0] = '1';
            n = 1;
            ++exponent;
        }
    }
    while (n > 1 && out->digits[n - 1] == '0') --n;
    out->digits[n] = '\0';
    out->count = n;
    out->exponent = exponent;
}

int Fmt_FormatExponent(char* buffer, int exponent, int letter) {
    int n = 0;
    buffer[n++] = static_cast<char>(letter);
    buffer[n++] = exponent < 0 ? '-' : '+';
    unsigned magnitude = exponent < 0 ? 0u - static_cast<unsigned>(exponent) : static_cast<unsigned>(exponent);
    char digits[12];
    int d = 0;
    do {
        digits[d++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (d < 2) digits[d++] = '0';
    while (d > 0) buffer[n++] = digits[--d];
    buffer[n] = '\0';
    return n;
}

int Fmt_IsNaN(uint32_t low, uint32_t high) {
    return ((high >> 20) & 0x7ff) == 0x7ff && ((high & 0xfffff) != 0 || low != 0);
}

int Fmt_IsInfinite(uint32_t low, uint32_t high) {
    return ((high >> 20) & 0x7ff) == 0x7ff && (high & 0xfffff) == 0 && low == 0;
}
