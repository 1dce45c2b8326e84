// A point in time as the engine keeps it: unsigned seconds since 1970-01-01 00:00:00 UTC,
// read and written as local time in the form "yyyy-mm-dd hh:mm:ss".
#pragma once

#include <cstdint>

#include "schemaengine/runtime/ValueTypes.h"

class DateTime : public ValueType {
    ENGINE_OBJECT(DateTime)

public:
    // 2000-01-01 00:00:00 UTC and 2030-01-01 00:00:00 UTC.
    static DateTime* const MinValue;
    static DateTime* const MaxValue;

    constexpr explicit DateTime(uint32_t seconds = 0) noexcept : m_value(seconds) {}
    // The current time; null when memory runs out.
    static RefPtr<DateTime> Now();

    uint32_t get_Value() const noexcept { return m_value; }
    bool Equals(const Object* other) const noexcept override;
    int32_t GetHashCode() const noexcept override { return static_cast<int32_t>(m_value); }
    // "yyyy-mm-dd hh:mm:ss" in local time; empty when the time cannot be broken down.
    RefPtr<String> ToString() const override;
    using Object::Equals;

    // Unsigned comparison, -1, 0 or 1; 1 for null, 0 for an object that is not a DateTime.
    int CompareTo(const Object* other) const noexcept;

    // Reads "yyyy-mm-dd" (midnight) or "yyyy-mm-dd hh:mm:ss" as local time, blanks around it
    // ignored: exactly four digits of year above 1899, two digits of each other field within
    // its range (a day beyond the month's end carries into the next month). A time that falls
    // before 1970 or beyond what 32 bits of seconds hold fails. `seconds` is written only on
    // success.
    static bool TryParse(const String* text, uint32_t* seconds) noexcept;

protected:
    ~DateTime() override = default;
    bool ReadValueWord(uint32_t* word) const noexcept override;

private:
    uint32_t m_value;
};
