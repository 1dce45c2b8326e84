/*
 * Converts between a 32-bit count of seconds and local calendar text, and compares such values.
 * ToString breaks the seconds down with localtime_r, while TryParse brings its input to the full
 * 19-character form, checks it field by field against kFields and lets mktime turn it back into
 * seconds. Both directions depend on the time zone of the process, but the stored value does not.
 */
#include "schemaengine/runtime/DateTime.h"

#include <ctime>
#include <cstring>
#include <iterator>

#include "foundation/Ascii.h"
#include "foundation/Format.h"
#include "schemaengine/runtime/String.h"

namespace {

constinit Immortal<DateTime> g_minValue(946684800u);
constinit Immortal<DateTime> g_maxValue(1893456000u);

constexpr int kDateLength = 10;
constexpr int kDateTimeLength = 19;

// Exactly `count` decimal digits at `text`; false for anything else.
bool ReadDigits(const char* text, int count, int* value) {
    // The loop stops at the first character that is not a digit, a terminator included, so it does
    // not read past the end of a short text. The output is written only on success.
    int result = 0;
    for (int i = 0; i < count; ++i) {
        if (!Ascii_IsDigit(text[i])) {
            return false;
        }
        result = result * 10 + (text[i] - '0');
    }
    *value = result;
    return true;
}

struct Field {
    int position;
    char separator;  // the character before the field
    int minimum;
    int maximum;
};

// Month, day, hour, minute, second of "yyyy-mm-dd hh:mm:ss".
constexpr Field kFields[] = {
    {5, '-', 1, 12}, {8, '-', 1, 31}, {11, ' ', 0, 23}, {14, ':', 0, 59}, {17, ':', 0, 59},
};

}  // namespace

DateTime* const DateTime::MinValue = g_minValue.Get();
DateTime* const DateTime::MaxValue = g_maxValue.Get();

RefPtr<DateTime> DateTime::Now() {
    return new DateTime(static_cast<uint32_t>(time(nullptr)));
}

// An object of another type, or null, is simply unequal.
bool DateTime::Equals(const Object* other) const noexcept {
    const DateTime* box = ObjectCast<const DateTime>(other);
    return box != nullptr && box->m_value == m_value;
}

RefPtr<String> DateTime::ToString() const {
    const time_t seconds = static_cast<time_t>(m_value);
    // tm_year counts from 1900 and tm_mon from 0, hence the corrections below. The precision in
    // the format pads with zeros, so March prints as 03.
    struct tm local;
    if (localtime_r(&seconds, &local) == nullptr) {
        return String::Empty;
    }
    char text[32];
    Str_Format(text, sizeof text, "%.4lu-%.2lu-%.2lu %.2lu:%.2lu:%.2lu",
               static_cast<unsigned long>(local.tm_year + 1900),
               static_cast<unsigned long>(local.tm_mon + 1),
               static_cast<unsigned long>(local.tm_mday), static_cast<unsigned long>(local.tm_hour),
               static_cast<unsigned long>(local.tm_min), static_cast<unsigned long>(local.tm_sec));
    return String::New(text);
}

// The values are compared instead of subtracted because the difference of two unsigned 32-bit
// numbers may not fit an int. An answer of 0 is also given for a foreign type, so it does not
// imply that Equals is true.
int DateTime::CompareTo(const Object* other) const noexcept {
    if (other == nullptr) {
        return 1;
    }
    const DateTime* box = ObjectCast<const DateTime>(other);
    if (box == nullptr) {
        return 0;
    }
    return m_value < box->m_value ? -1 : (m_value > box->m_value ? 1 : 0);
}

bool DateTime::ReadValueWord(uint32_t* word) const noexcept {
    *word = m_value;
    return true;
}

bool DateTime::TryParse(const String* text, uint32_t* seconds) noexcept {
    if (text == nullptr) {
        return false;
    }
    RefPtr<String> trimmed = text->Trim();
    if (trimmed == nullptr) {
        return false;
    }
    // A bare date means midnight; an eleven-character text gets the same time appended but
    // never passes the separator test, since trimming leaves no blank at its end.
    char form[kDateTimeLength + 1];
    const int length = trimmed->get_Length();
    if (length == kDateLength) {
        Str_Format(form, sizeof form, "%s 00:00:00", trimmed->get_Text());
    } else if (length == kDateLength + 1) {
        Str_Format(form, sizeof form, "%s00:00:00", trimmed->get_Text());
    } else if (length == kDateTimeLength) {
        // sizeof form is 20, so the terminator is copied along with the 19 characters.
        memcpy(form, trimmed->get_Text(), sizeof form);
    } else {
        return false;
    }
    int year = 0;
    if (!ReadDigits(form, 4, &year) || year <= 1899) {
        return false;
    }
    int values[std::size(kFields)];
    for (size_t i = 0; i < std::size(kFields); ++i) {
        const Field& field = kFields[i];
        // The tests run in this order because values[i] is set only once ReadDigits succeeds. The
        // separator before the month also settles that the year has exactly four digits.
        if (form[field.position - 1] != field.separator ||
            !ReadDigits(form + field.position, 2, &values[i]) || values[i] < field.minimum ||
            values[i] > field.maximum) {
            return false;
        }
    }
    // mktime carries surplus days over: 2023-02-31 passes the field test and becomes 3 March 2023.
    struct tm local = {};
    local.tm_year = year - 1900;
    local.tm_mon = values[0] - 1;
    local.tm_mday = values[1];
    local.tm_hour = values[2];
    local.tm_min = values[3];
    local.tm_sec = values[4];
    // A negative tm_isdst leaves it to mktime to work out whether daylight saving time applies at
    // that date.
    local.tm_isdst = -1;
    // A time mktime cannot represent (-1), one before 1970 or one beyond 32 bits of seconds is
    // refused rather than truncated into some other date.
    const time_t converted = mktime(&local);
    if (converted < 0 || static_cast<int64_t>(converted) > static_cast<int64_t>(UINT32_MAX)) {
        return false;
    }
    *seconds = static_cast<uint32_t>(converted);
    return true;
}
