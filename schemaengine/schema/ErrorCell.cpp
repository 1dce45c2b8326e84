/*
 * Puts an outer error around the one a cell holds; the C string overload makes a String and
 * forwards.
 */
#include "schemaengine/schema/ErrorCell.h"

#include "schemaengine/runtime/String.h"

bool WrapError(RefPtr<Error>* cell, const String* text) {
    if (WantsError(cell)) {
        RefPtr<Error> cause = *cell;
        *cell = Error::AddInner(ErrorCustom(text).Get(), cause.Get());
    }
    return false;
}

bool WrapError(RefPtr<Error>* cell, const char* text) {
    return WrapError(cell, String::FromLiteral(text).Get());
}
