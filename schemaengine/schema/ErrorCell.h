// Error cells: a failing operation leaves its Error in the caller's cell. A cell holding
// Error::NoMessage asks for no message: the operation fails the same way but builds nothing.
#pragma once

#include "schemaengine/runtime/Error.h"

// Whether the cell wants the error built.
inline bool WantsError(const RefPtr<Error>* cell) noexcept {
    return cell != nullptr && Error::WantsMessage(cell->Get());
}

// Stores the error that `make` builds, unless the cell asks for none. Always false, so a
// failing path reads `return Fail(error, [&] { return ErrorX(...); });`.
template <class Make>
bool Fail(RefPtr<Error>* cell, Make make) {
    if (WantsError(cell)) {
        *cell = make();
    }
    return false;
}

// Stores an error that already exists (the parser's pending error, a cause from below).
inline bool FailWithError(RefPtr<Error>* cell, Error* error) {
    if (WantsError(cell)) {
        *cell = error;
    }
    return false;
}

// Wraps what the cell holds in a Custom error of the given text (a context such as "In enum
// x"); an empty cell gets UnknownError as the cause.
bool WrapError(RefPtr<Error>* cell, const String* text);
bool WrapError(RefPtr<Error>* cell, const char* text);
