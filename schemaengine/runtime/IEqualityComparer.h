// Key equality and hashing supplied by a hash table's owner in place of the keys' own Equals
// and GetHashCode (names that ignore letter case, nodes compared by value).
#pragma once

#include <cstdint>

#include "schemaengine/runtime/Object.h"

class IEqualityComparer : public Interface {
    ENGINE_INTERFACE(IEqualityComparer)

public:
    // Must agree with GetHashCode: equal keys hash alike.
    virtual bool Equals(const Object* first, const Object* second) noexcept = 0;
    virtual int32_t GetHashCode(const Object* key) noexcept = 0;

protected:
    constexpr IEqualityComparer() noexcept = default;
    ~IEqualityComparer() = default;
};
