// The one key comparer for names that ignore letter case (classes, properties, schemas,
// options, node names). Only ASCII letters fold, whatever the process locale; texts that
// differ only in the case of ASCII letters are equal and hash alike.
#pragma once

#include <cstdint>

#include "schemaengine/runtime/IEqualityComparer.h"
#include "schemaengine/runtime/Object.h"

class NoCase : public Object, public IEqualityComparer {
    ENGINE_OBJECT(NoCase)
    ENGINE_IMPLEMENTS_INTERFACES

public:
    // The shared instance, which lives as long as the process.
    static RefPtr<IEqualityComparer> get_Default();

    // Two Strings equal ignoring ASCII case; two nulls are equal, a null equals nothing else.
    // Other objects compare by their own Equals.
    bool Equals(const Object* first, const Object* second) noexcept override;
    // h = h * 31 + c from 0x12345678 over the bytes taken as signed, with "A" to "Z" folded
    // to lower case. A key that is not a String hashes as its own GetHashCode.
    int32_t GetHashCode(const Object* key) noexcept override;
    using Object::Equals;
    using Object::GetHashCode;

protected:
    constexpr NoCase() noexcept = default;
    ~NoCase() override = default;
};
