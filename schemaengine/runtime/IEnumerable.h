// A collection that hands out cursors over its items.
#pragma once

#include "schemaengine/runtime/IEnumerator.h"
#include "schemaengine/runtime/Object.h"

class IEnumerable : public Interface {
    ENGINE_INTERFACE(IEnumerable)

public:
    // A new cursor before the first item; null when memory runs out.
    virtual RefPtr<IEnumerator> GetEnumerator() = 0;

protected:
    constexpr IEnumerable() noexcept = default;
    ~IEnumerable() = default;
};
