// A cursor over a collection: it starts before the first item, MoveNext steps on.
#pragma once

#include "schemaengine/runtime/Object.h"

class IEnumerator : public Interface {
    ENGINE_INTERFACE(IEnumerator)

public:
    // Steps to the next item; false once the items are used up.
    virtual bool MoveNext() = 0;
    // The item at the cursor (no count taken); null before the first and after the last.
    virtual Object* get_Current() = 0;
    // Back to before the first item.
    virtual void Reset() = 0;

protected:
    constexpr IEnumerator() noexcept = default;
    ~IEnumerator() = default;
};
