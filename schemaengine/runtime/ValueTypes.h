// Text routines of the engine's value types: character classes, number to text and text to
// value. Character classes are ASCII-only and independent of the process locale: a byte above
// 127 is neither letter, digit, space nor control, and case mapping leaves it unchanged.
#pragma once

#include <cstdint>

#include "schemaengine/runtime/Object.h"

class String;

class Char {
public:
    // Space, tab, line feed, vertical tab, form feed, carriage return.
    static bool IsWhiteSpace(char c) noexcept;
    static bool IsLetter(char c) noexcept;
    static bool IsDigit(char c) noexcept;
    static bool IsLetterOrDigit(char c) noexcept;
    // 0 to 31 and 127.
    static bool IsControl(char c) noexcept;
    static char ToUpper(char c) noexcept;
    static char ToLower(char c) noexcept;
};

class Int32 {
public:
    // Decimal text ("%i").
    static RefPtr<String> ToString(int32_t value);
    // Decimal with optional leading blanks and one sign; nothing may follow the number, and
    // the value must lie in the signed 32-bit range ("3000000000" fails). `value` is written
    // only on success.
    static bool TryParse(const String* text, int32_t* value) noexcept;
};

class UInt32 {
public:
    // Decimal text ("%lu").
    static RefPtr<String> ToString(uint32_t value);
    // Decimal with optional leading blanks and no sign, within 0 .. 4294967295; nothing may
    // follow. `value` is written only on success.
    static bool TryParse(const String* text, uint32_t* value) noexcept;
};

class Boolean {
public:
    // True for "1" or, in any letter case, "on", "yes", "y", "true"; false for "0" or "off",
    // "no", "n", "false". Anything else (a blank included) fails and leaves `value` alone.
    static bool TryParse(const String* text, bool* value) noexcept;
};

class Single {
public:
    // No float text is accepted: the configuration schemas have no float property.
    static bool TryParse(const String* text, double* value) noexcept;
};
