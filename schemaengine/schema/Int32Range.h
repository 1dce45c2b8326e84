// A range of integers low..high (low <= high), the value of "integerRange" properties.
#pragma once

#include <cstdint>

#include "schemaengine/runtime/Object.h"

class Int32;
class String;

class Int32Range : public Object {
    ENGINE_OBJECT(Int32Range)

public:
    Int32Range(int32_t low, int32_t high) noexcept : m_low(low), m_high(high) {}

    // "n" or "low-high", blanks around each number allowed; no negative bounds (a leading "-"
    // leaves an empty first piece), high not below low, at most one "-".
    static bool TryParse(const String* text, RefPtr<Int32Range>* out);

    int32_t get_Low() const noexcept { return m_low; }
    int32_t get_High() const noexcept { return m_high; }
    RefPtr<Int32> GetLow() const;
    RefPtr<Int32> GetHigh() const;

    bool Equals(const Object* other) const noexcept override;
    // low | high.
    int32_t GetHashCode() const noexcept override;
    // "low" when low = high, else "low-high".
    RefPtr<String> ToString() const override;
    using Object::Equals;

protected:
    ~Int32Range() override = default;

private:
    int32_t m_low;
    int32_t m_high;
};
