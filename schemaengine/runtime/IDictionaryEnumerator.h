// A cursor over the key/value pairs of a dictionary: it starts before the first pair,
// MoveNext steps on.
#pragma once

#include "schemaengine/runtime/Object.h"

class IDictionaryEnumerator : public Interface {
    ENGINE_INTERFACE(IDictionaryEnumerator)

public:
    // Steps to the next pair; false once the pairs are used up or the dictionary changed.
    virtual bool MoveNext() = 0;
    // Back to before the first pair, over the dictionary as it is now.
    virtual void Reset() = 0;
    // The key and value at the cursor (no count taken); null before the first pair, after
    // the last and once the dictionary changed.
    virtual Object* get_Key() = 0;
    virtual Object* get_Value() = 0;

protected:
    constexpr IDictionaryEnumerator() noexcept = default;
    ~IDictionaryEnumerator() = default;
};
