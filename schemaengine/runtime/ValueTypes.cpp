#include "schemaengine/runtime/ValueTypes.h"

#include "foundation/Ascii.h"
#include "foundation/Format.h"
#include "foundation/StrNumber.h"
#include "schemaengine/runtime/String.h"

bool Char::IsWhiteSpace(char c) noexcept { return Ascii_IsSpace(static_cast<unsigned char>(c)); }

bool Char::IsLetter(char c) noexcept { return Ascii_IsAlpha(static_cast<unsigned char>(c)); }

bool Char::IsDigit(char c) noexcept { return Ascii_IsDigit(static_cast<unsigned char>(c)); }

bool Char::IsLetterOrDigit(char c) noexcept { return Ascii_IsAlnum(static_cast<unsigned char>(c)); }

bool Char::IsControl(char c) noexcept {
    unsigned char b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7f;
}

char Char::ToUpper(char c) noexcept { return static_cast<char>(Ascii_ToUpper(c)); }

char Char::ToLower(char c) noexcept { return static_cast<char>(Ascii_ToLower(c)); }

RefPtr<String> Int32::ToString(int32_t value) {
    char text[16];
    Str_Format(text, sizeof text, "%i", value);
    return String::New(text);
}

bool Int32::TryParse(const String* text, int32_t* value) noexcept {
    if (text == nullptr) {
        return false;
    }
    const char* p = text->get_Text();
    while (Ascii_IsBlank(*p)) {
        ++p;
    }
    const bool negative = *p == '-';
    int32_t parsed = 0;
    const char* end = nullptr;
    if (Str_ParseLong(&parsed, text->get_Text(), -1, &end, 10) == 0 || *end != '\0') {
        return false;
    }
    // The reader negates the unsigned digits without a range check; the magnitude tells.
    uint32_t magnitude =
        negative ? 0u - static_cast<uint32_t>(parsed) : static_cast<uint32_t>(parsed);
    if (magnitude > (negative ? 0x80000000u : 0x7fffffffu)) {
        return false;
    }
    *value = parsed;
    return true;
}

RefPtr<String> UInt32::ToString(uint32_t value) {
    char text[16];
    Str_Format(text, sizeof text, "%lu", static_cast<unsigned long>(value));
    return String::New(text);
}

bool UInt32::TryParse(const String* text, uint32_t* value) noexcept {
    if (text == nullptr) {
        return false;
    }
    uint32_t parsed = 0;
    const char* end = nullptr;
    if (Str_ParseULong(&parsed, text->get_Text(), -1, &end, 10) == 0 || *end != '\0') {
        return false;
    }
    *value = parsed;
    return true;
}

namespace {

struct BooleanWord {
    const char* text;
    bool value;
    bool exact;  // digits match exactly, words in any letter case
};

constexpr BooleanWord kBooleanWords[] = {
    {"1", true, true},     {"on", true, false},     {"yes", true, false},  {"y", true, false},
    {"true", true, false}, {"0", false, true},      {"off", false, false}, {"no", false, false},
    {"n", false, false},   {"false", false, false},
};

}  // namespace

bool Boolean::TryParse(const String* text, bool* value) noexcept {
    if (text == nullptr) {
        return false;
    }
    for (const BooleanWord& word : kBooleanWords) {
        if (String::Compare(text, word.text, !word.exact) == 0) {
            *value = word.value;
            return true;
        }
    }
    return false;
}

bool Single::TryParse(const String*, double*) noexcept { return false; }
