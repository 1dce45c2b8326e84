/*
 * Supplies what engine objects do when their class overrides nothing: compare by identity, hash by
 * address and name themselves from their type record.
 */
#include "schemaengine/runtime/Object.h"

#include "schemaengine/runtime/String.h"

const Type& Object::GetType() const noexcept { return StaticType(); }

bool Object::Equals(const Object* other) const noexcept { return other == this; }

int32_t Object::GetHashCode() const noexcept {
    uint64_t address = reinterpret_cast<uintptr_t>(this);
    // Both address halves count; widening to 64 bits keeps the shift defined for 32-bit pointers.
    return static_cast<int32_t>(static_cast<uint32_t>(address ^ (address >> 32)));
}

RefPtr<String> Object::ToString() const { return String::Empty; }

bool Object::Equals(const Object* a, const Object* b) noexcept {
    if (a != nullptr && b != nullptr) {
        return a->Equals(b);
    }
    return a == nullptr && b == nullptr;
}

RefPtr<String> Object::GetTypeName() const { return String::New(GetType().get_FullName()); }
