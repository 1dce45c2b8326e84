// The engine's value types: boxes that carry numbers, truth values and characters through the
// engine as objects (property values, condition operands, error arguments), their limits, and
// the text routines of each type.
//
// Character classes are ASCII-only and independent of the process locale: a byte above 127 is
// neither letter, digit, space nor control, and case mapping leaves it unchanged.
//
// Equality is strict about the type: a box equals only a box of its own registered type (or a
// type derived from it) with the same value, so an Int32 5 is not equal to a UInt32 5.
#pragma once

#include <cstdint>

#include "schemaengine/runtime/Object.h"

class String;

// Common ground of the boxes: they answer IsValueType with true. The boxes do not register it
// as their base, so a checked cast to ValueType never succeeds.
class ValueType : public Object {
    ENGINE_OBJECT(ValueType)

public:
    bool IsValueType() const noexcept override { return true; }

    // The box's value as a 32-bit word (signed values as their two's complement); false for an
    // object without one (not a box, or a Single).
    static bool GetValueWord(const Object* box, uint32_t* word) noexcept;

protected:
    constexpr ValueType() noexcept = default;
    ~ValueType() override = default;

    virtual bool ReadValueWord(uint32_t* word) const noexcept;
};

class Char : public ValueType {
    ENGINE_OBJECT(Char)

public:
    constexpr explicit Char(char value = 0) noexcept : m_value(value) {}

    char get_Value() const noexcept { return m_value; }
    bool Equals(const Object* other) const noexcept override;
    // The byte, unsigned.
    int32_t GetHashCode() const noexcept override;
    // The one character.
    RefPtr<String> ToString() const override;
    using Object::Equals;

    // Space, tab, line feed, vertical tab, form feed, carriage return.
    static bool IsWhiteSpace(char c) noexcept;
    static bool IsLetter(char c) noexcept;
    static bool IsDigit(char c) noexcept;
    static bool IsLetterOrDigit(char c) noexcept;
    // 0 to 31 and 127.
    static bool IsControl(char c) noexcept;
    static char ToUpper(char c) noexcept;
    static char ToLower(char c) noexcept;

protected:
    ~Char() override = default;
    bool ReadValueWord(uint32_t* word) const noexcept override;

private:
    char m_value;
};

class Int32 : public ValueType {
    ENGINE_OBJECT(Int32)

public:
    static Int32* const MinValue;
    static Int32* const MaxValue;

    constexpr explicit Int32(int32_t value = 0) noexcept : m_value(value) {}
    // A new Int32 holding the 32-bit value of another box; null for null, for an object that
    // is not a box and for a Single.
    static RefPtr<Int32> Box(const Object* box);

    int32_t get_Value() const noexcept { return m_value; }
    bool Equals(const Object* other) const noexcept override;
    int32_t GetHashCode() const noexcept override { return m_value; }
    RefPtr<String> ToString() const override;
    using Object::Equals;

    // Signed comparison, -1, 0 or 1. Another box with a 32-bit value compares by that value
    // taken as signed; null and other objects give 0.
    int CompareTo(const Object* other) const noexcept;

    // Decimal text ("%i").
    static RefPtr<String> ToString(int32_t value);
    // Decimal with optional leading blanks and one sign; nothing may follow the number, and
    // the value must lie in the signed 32-bit range ("3000000000" fails). `value` is written
    // only on success.
    static bool TryParse(const String* text, int32_t* value) noexcept;
    // The same for a NUL-terminated text.
    static bool TryParseText(const char* text, int32_t* value) noexcept;

protected:
    ~Int32() override = default;
    bool ReadValueWord(uint32_t* word) const noexcept override;

private:
    int32_t m_value;
};

class UInt32 : public ValueType {
    ENGINE_OBJECT(UInt32)

public:
    static UInt32* const MinValue;
    // The engine's "unbounded".
    static UInt32* const MaxValue;

    constexpr explicit UInt32(uint32_t value = 0) noexcept : m_value(value) {}

    uint32_t get_Value() const noexcept { return m_value; }
    bool Equals(const Object* other) const noexcept override;
    int32_t GetHashCode() const noexcept override { return static_cast<int32_t>(m_value); }
    RefPtr<String> ToString() const override;
    using Object::Equals;

    // Decimal text ("%lu").
    static RefPtr<String> ToString(uint32_t value);
    // Decimal with optional leading blanks and no sign, within 0 .. 4294967295; nothing may
    // follow. `value` is written only on success.
    static bool TryParse(const String* text, uint32_t* value) noexcept;

protected:
    ~UInt32() override = default;
    bool ReadValueWord(uint32_t* word) const noexcept override;

private:
    uint32_t m_value;
};

class Boolean : public ValueType {
    ENGINE_OBJECT(Boolean)

public:
    static Boolean* const False;
    static Boolean* const True;
    static String* const FalseString;
    static String* const TrueString;

    constexpr explicit Boolean(bool value = false) noexcept : m_value(value) {}

    bool get_Value() const noexcept { return m_value; }
    bool Equals(const Object* other) const noexcept override;
    int32_t GetHashCode() const noexcept override { return m_value ? 1 : 0; }
    // A new String "True" or "False".
    RefPtr<String> ToString() const override;
    using Object::Equals;

    // This value minus the other's (false before true); -1 for null and for another type.
    int CompareTo(const Object* other) const noexcept;

    // True for "1" or, in any letter case, "on", "yes", "y", "true"; false for "0" or "off",
    // "no", "n", "false". Anything else (a blank included) fails and leaves `value` alone.
    static bool TryParse(const String* text, bool* value) noexcept;

protected:
    ~Boolean() override = default;
    bool ReadValueWord(uint32_t* word) const noexcept override;

private:
    bool m_value;
};

// A float value, held as a double.
class Single : public ValueType {
    ENGINE_OBJECT(Single)

public:
    static Single* const MinValue;
    static Single* const MaxValue;

    constexpr explicit Single(double value = 0) noexcept : m_value(value) {}

    double get_Value() const noexcept { return m_value; }
    // Values that compare equal (so never a NaN).
    bool Equals(const Object* other) const noexcept override;
    // The exclusive-or of the double's two 32-bit halves; both zeros hash alike, since they
    // are equal.
    int32_t GetHashCode() const noexcept override;
    // "%g" text.
    RefPtr<String> ToString() const override;
    using Object::Equals;

    // 1 when greater, 0 when equal, else -1 (so a NaN on either side gives -1); -1 for null
    // and for another type.
    int CompareTo(const Object* other) const noexcept;

    // No float text is accepted: the configuration schemas have no float property.
    static bool TryParse(const String* text, double* value) noexcept;

protected:
    ~Single() override = default;

private:
    double m_value;
};
