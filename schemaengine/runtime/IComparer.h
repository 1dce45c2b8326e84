// An ordering of objects supplied to a sort. Items are passed as they are stored, so either
// may be null.
#pragma once

#include "schemaengine/runtime/Object.h"

class IComparer : public Interface {
    ENGINE_INTERFACE(IComparer)

public:
    // Negative when `first` sorts before `second`, 0 when they sort alike, else positive.
    virtual int Compare(Object* first, Object* second) = 0;

protected:
    constexpr IComparer() noexcept = default;
    ~IComparer() = default;
};
