/*
 * Gives the value boxes their comparison, hashing and text conversion, and holds the shared
 * constant boxes behind the static limit pointers. Boxes of different types meet through
 * ValueType::GetValueWord, which asks the virtual ReadValueWord for 32 bits; Int32::Box and
 * Int32::CompareTo build on it, while the Equals methods go through ObjectCast and so insist on
 * the type. The parsers accept a whole text or fail, and leave the caller's value alone on
 * failure.
 */
#include "schemaengine/runtime/ValueTypes.h"

#include <charconv>
#include <cstring>

#include "foundation/Ascii.h"
#include "foundation/Format.h"
#include "foundation/StrNumber.h"
#include "schemaengine/runtime/String.h"

namespace {

// constinit makes the compiler reject an initializer that would run at start-up, so these boxes
// are complete before any static constructor can use them.
constinit Immortal<Int32> g_int32Min(INT32_MIN);
constinit Immortal<Int32> g_int32Max(INT32_MAX);
constinit Immortal<UInt32> g_uint32Min(0u);
constinit Immortal<UInt32> g_uint32Max(UINT32_MAX);
constinit Immortal<Boolean> g_false(false);
constinit Immortal<Boolean> g_true(true);
constinit Immortal<Single> g_singleMin(-3.402823e38);
constinit Immortal<Single> g_singleMax(3.402823e38);

constinit Immortal<String> g_falseString("False", 5, true);
constinit Immortal<String> g_trueString("True", 4, true);

// Takes 64 bits because a difference of two int32 values can need 33: INT32_MIN - INT32_MAX is
// -4294967295.
int Sign(int64_t difference) { return difference < 0 ? -1 : (difference > 0 ? 1 : 0); }

}  // namespace

Int32* const Int32::MinValue = g_int32Min.Get();
Int32* const Int32::MaxValue = g_int32Max.Get();
UInt32* const UInt32::MinValue = g_uint32Min.Get();
UInt32* const UInt32::MaxValue = g_uint32Max.Get();
Boolean* const Boolean::False = g_false.Get();
Boolean* const Boolean::True = g_true.Get();
String* const Boolean::FalseString = g_falseString.Get();
String* const Boolean::TrueString = g_trueString.Get();
Single* const Single::MinValue = g_singleMin.Get();
Single* const Single::MaxValue = g_singleMax.Get();

// The answer for a box without a 32-bit value; Single does not override it.
bool ValueType::ReadValueWord(uint32_t*) const noexcept { return false; }

bool ValueType::GetValueWord(const Object* box, uint32_t* word) noexcept {
    // Uses the C++ class tree, as the boxes do not register ValueType as a base and a registered
    // cast would fail. A null box gives null here and ends as false.
    const ValueType* value = dynamic_cast<const ValueType*>(box);
    return value != nullptr && value->ReadValueWord(word);
}

bool Char::Equals(const Object* other) const noexcept {
    const Char* box = ObjectCast<const Char>(other);
    return box != nullptr && box->m_value == m_value;
}

// Through unsigned char, so byte 0xE9 hashes to 233 even where char is signed.
int32_t Char::GetHashCode() const noexcept { return static_cast<unsigned char>(m_value); }

RefPtr<String> Char::ToString() const { return String::New(&m_value, 0, 1); }

bool Char::ReadValueWord(uint32_t* word) const noexcept {
    *word = static_cast<unsigned char>(m_value);
    return true;
}

bool Char::IsWhiteSpace(char c) noexcept { return Ascii_IsSpace(static_cast<unsigned char>(c)); }

bool Char::IsLetter(char c) noexcept { return Ascii_IsAlpha(static_cast<unsigned char>(c)); }

bool Char::IsDigit(char c) noexcept { return Ascii_IsDigit(static_cast<unsigned char>(c)); }

bool Char::IsLetterOrDigit(char c) noexcept { return Ascii_IsAlnum(static_cast<unsigned char>(c)); }

bool Char::IsControl(char c) noexcept {
    // As a signed char, 0x80 would be negative and pass the test for less than 0x20.
    unsigned char b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7f;
}

char Char::ToUpper(char c) noexcept { return static_cast<char>(Ascii_ToUpper(c)); }

char Char::ToLower(char c) noexcept { return static_cast<char>(Ascii_ToLower(c)); }

RefPtr<Int32> Int32::Box(const Object* box) {
    uint32_t word = 0;
    if (!ValueType::GetValueWord(box, &word)) {
        return nullptr;
    }
    // The bits are kept, not the number: a UInt32 4294967295 becomes an Int32 -1.
    return new Int32(static_cast<int32_t>(word));
}

bool Int32::Equals(const Object* other) const noexcept {
    const Int32* box = ObjectCast<const Int32>(other);
    return box != nullptr && box->m_value == m_value;
}

RefPtr<String> Int32::ToString() const { return ToString(m_value); }

int Int32::CompareTo(const Object* other) const noexcept {
    uint32_t word = 0;
    if (!ValueType::GetValueWord(other, &word)) {
        // The same answer as for equal values, so a caller that must tell them apart has to check
        // the type first.
        return 0;
    }
    // Both sides are signed: 5 against a UInt32 4294967295 compares with -1, the difference is 6
    // and the result 1.
    return Sign(static_cast<int64_t>(m_value) - static_cast<int32_t>(word));
}

bool Int32::ReadValueWord(uint32_t* word) const noexcept {
    *word = static_cast<uint32_t>(m_value);
    return true;
}

bool UInt32::Equals(const Object* other) const noexcept {
    const UInt32* box = ObjectCast<const UInt32>(other);
    return box != nullptr && box->m_value == m_value;
}

RefPtr<String> UInt32::ToString() const { return ToString(m_value); }

bool UInt32::ReadValueWord(uint32_t* word) const noexcept {
    *word = m_value;
    return true;
}

bool Boolean::Equals(const Object* other) const noexcept {
    const Boolean* box = ObjectCast<const Boolean>(other);
    return box != nullptr && box->m_value == m_value;
}

RefPtr<String> Boolean::ToString() const {
    const String* text = m_value ? TrueString : FalseString;
    // Copies the text into a new String; the shared constant itself is not handed out.
    return String::New(text->get_Text());
}

int Boolean::CompareTo(const Object* other) const noexcept {
    const Boolean* box = ObjectCast<const Boolean>(other);
    if (box == nullptr) {
        return -1;
    }
    return static_cast<int>(m_value) - static_cast<int>(box->m_value);
}

bool Boolean::ReadValueWord(uint32_t* word) const noexcept {
    *word = m_value ? 1 : 0;
    return true;
}

bool Single::Equals(const Object* other) const noexcept {
    const Single* box = ObjectCast<const Single>(other);
    return box != nullptr && box->m_value == m_value;
}

int32_t Single::GetHashCode() const noexcept {
    // -0.0 equals 0.0, so it must hash alike.
    double value = m_value == 0 ? 0.0 : m_value;
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    // Folds both halves so that each affects the hash. For 1.0 the low half is 0 and the high half
    // 0x3FF00000, which is then the result.
    return static_cast<int32_t>(static_cast<uint32_t>(bits) ^ static_cast<uint32_t>(bits >> 32));
}

RefPtr<String> Single::ToString() const {
    char text[64];
    Str_Format(text, sizeof text, "%g", m_value);
    return String::New(text);
}

int Single::CompareTo(const Object* other) const noexcept {
    const Single* box = ObjectCast<const Single>(other);
    if (box == nullptr) {
        return -1;
    }
    if (m_value > box->m_value) {
        return 1;
    }
    return m_value == box->m_value ? 0 : -1;
}

RefPtr<String> Int32::ToString(int32_t value) {
    // The text of an instance number or a port is made for many names: the formatter's parse
    // of "%i" cost more than the digits.
    char text[16];
    // The longest text, "-2147483648", has 11 characters, so the buffer suffices and the error
    // code needs no test. to_chars writes no terminator, hence the explicit length below.
    char* const end = std::to_chars(text, text + sizeof text, value).ptr;
    return String::New(text, 0, static_cast<int>(end - text));
}

bool Int32::TryParse(const String* text, int32_t* value) noexcept {
    return text != nullptr && TryParseText(text->get_Text(), value);
}

bool Int32::TryParseText(const char* text, int32_t* value) noexcept {
    if (text == nullptr) {
        return false;
    }
    const char* p = text;
    while (Ascii_IsBlank(*p)) {
        ++p;
    }
    // The sign is taken from the text, because the sign of a wrapped result says nothing about
    // what was written.
    const bool negative = *p == '-';
    int32_t parsed = 0;
    const char* end = nullptr;
    // Zero means that no number was read; anything left at `end`, even a blank, refuses the text.
    if (Str_ParseLong(&parsed, text, -1, &end, 10) == 0 || *end != '\0') {
        return false;
    }
    // The reader negates the unsigned digits without a range check; the magnitude tells.
    uint32_t magnitude =
        negative ? 0u - static_cast<uint32_t>(parsed) : static_cast<uint32_t>(parsed);
    // "3000000000" arrives as -1294967296, whose magnitude without a sign in the text is
    // 3000000000 and above 0x7fffffff, so it fails. "-2147483648" has the magnitude 0x80000000 and
    // just passes.
    if (magnitude > (negative ? 0x80000000u : 0x7fffffffu)) {
        return false;
    }
    *value = parsed;
    return true;
}

RefPtr<String> UInt32::ToString(uint32_t value) {
    // The largest value has ten digits, so the text and its terminator fit.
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

// One accepted spelling and the truth value it stands for.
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
        // The last argument asks for a comparison without regard to case, hence the negated flag.
        // The whole text must match, so "yes " with a blank behind it finds no entry.
        if (String::Compare(text, word.text, !word.exact) == 0) {
            *value = word.value;
            return true;
        }
    }
    return false;
}

bool Single::TryParse(const String*, double*) noexcept { return false; }
