// The explicit "no value" of the engine: a property that is present but empty holds
// DBNull::Value, distinct from a null reference (no value object at all). Code tests for it by
// identity with this one instance.
#pragma once

#include "schemaengine/runtime/Object.h"

class DBNull : public Object {
    ENGINE_OBJECT(DBNull)

public:
    static DBNull* const Value;

    // Only the one instance equals it.
    bool Equals(const Object* other) const noexcept override { return other == this; }
    int32_t GetHashCode() const noexcept override { return static_cast<int32_t>(0xdeadbeefu); }
    using Object::Equals;

protected:
    constexpr DBNull() noexcept = default;
    ~DBNull() override = default;
};
