#include "schemaengine/runtime/NoCase.h"

#include <cstring>

#include "foundation/Ascii.h"
#include "schemaengine/runtime/String.h"

namespace {
constinit Immortal<NoCase> g_default;
}

RefPtr<IEqualityComparer> NoCase::get_Default() { return g_default.Get(); }

bool NoCase::Equals(const Object* first, const Object* second) noexcept {
    const String* a = ObjectCast<const String>(first);
    const String* b = ObjectCast<const String>(second);
    if (a != nullptr && b != nullptr) {
        // Most keys are asked for in the spelling they were stored in: equal bytes are equal
        // ignoring case too, without folding each character.
        if (a == b || (a->get_Length() == b->get_Length() &&
                       std::memcmp(a->get_Text(), b->get_Text(), static_cast<size_t>(a->get_Length())) == 0)) {
            return true;
        }
        return String::Compare(a, b, true) == 0;
    }
    return Object::Equals(first, second);
}

int32_t NoCase::GetHashCode(const Object* key) noexcept {
    const String* text = ObjectCast<const String>(key);
    if (text == nullptr) {
        return key == nullptr ? 0 : key->GetHashCode();
    }
    uint32_t hash = 0x12345678u;
    // Up to the first NUL, as far as Equals compares.
    for (const char* p = text->get_Text(); *p != '\0'; ++p) {
        const int c = static_cast<signed char>(*p);
        hash = hash * 31 + static_cast<uint32_t>(Ascii_IsUpper(c) ? c + 32 : c);
    }
    return static_cast<int32_t>(hash);
}
