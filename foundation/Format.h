// The C utility layer's own formatted-print engine and its rings of result buffers.
//
// Conversions: d i u o x X p c s % e E f F g G, flags - + blank # 0, width and precision
// (also "*"), length modifiers hh h (read as int), l (long), ll/j/q (64-bit), z t (size_t,
// ptrdiff_t), L (long double). Layout follows C: sign, prefix, zeros, body, blank padding;
// the "+" and blank flags put their sign in front of every conversion ('%+u' of 5 is "+5").
// Differences from C: "%s" of null or of a pointer below 0x10000 prints "(null)"; "%p" is
// plain hexadecimal without a fixed width ("%#p" adds "0x"); the zero flag pads texts and
// characters too; a precision of 0 still prints a zero value as "0"; a negative "*"
// precision counts as 0; floating conversions round half away from zero on the exact value and
// carry at most 15 significant digits (further digits print as "0"), infinity prints "Inf"
// and NaN "NaN". Floating text is written straight into the output, so no conversion has a
// length bound beyond the buffer's ('%.60f' of 1e300 prints all 362 characters). An unknown
// conversion character prints nothing; a "%" ending the format ends the output.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "foundation/StrBuf.h"

// Appends the formatted text to the buffer; returns the complete text's length, also when
// the buffer cut it.
int Fmt_PrintV(StrBuf* buf, const char* format, va_list args);

// Empties the buffer and formats into it; returns the complete length (>= size: cut). A size
// of 0 (or above 0x3fffffff) writes nothing and returns 0. The bounded sprintf of the system.
int Str_FormatV(char* buffer, size_t size, const char* format, va_list args);
int Str_Format(char* buffer, size_t size, const char* format, ...) FL_PRINTF(3, 4);

// Formats at *position. 1 when the text fitted with at least one character to spare, the
// position advanced past it. Otherwise 0: the characters that fitted stay, the last byte is
// NUL and *position becomes size - 1. A null position empties the buffer and answers 0.
int Str_AppendFormatV(char* buffer, size_t size, int* position, const char* format, va_list args);
int Str_AppendFormat(char* buffer, size_t size, int* position, const char* format, ...)
    FL_PRINTF(4, 5);

// Formats into the next of 16 buffers of 200 bytes (at most 199 characters). A result stays
// intact during the next 15 calls on the same thread.
const char* Str_FormatTemp(const char* format, ...) FL_PRINTF(1, 2);
// Formats into the next of 16 buffers of 4096 bytes (at most 4094 characters) and removes
// trailing CR and LF characters.
const char* FormatTemp(const char* format, ...) FL_PRINTF(1, 2);
const char* FormatTempV(const char* format, va_list args);

// Decimal digits of a floating value, at most 15 significant, rounded half away from zero
// at the place the conversion prints last.
struct FmtFloatDigits {
    char digits[16];  // significant digits, no trailing zeros; "0" for zero
    int count;        // digits in use
    int exponent;     // decimal exponent of the first digit (value = 0.d1d2... * 10^(exponent+1))
    bool negative;
};
// `decimals` is the number of digits after the decimal point to round at (it may be negative:
// -2 rounds at the hundreds), or, when `significant` is set, the number of significant digits.
void Fmt_FloatDigits(double value, int decimals, bool significant, FmtFloatDigits* out);
// Writes the exponent part ('e+05', 'E-123'): the letter, the sign and at least two digits;
// returns its length. `buffer` needs 16 bytes.
int Fmt_FormatExponent(char* buffer, int exponent, int letter);
// IEEE tests on the two 32-bit halves of a double.
int Fmt_IsNaN(uint32_t low, uint32_t high);
int Fmt_IsInfinite(uint32_t low, uint32_t high);
