/*
 * Builds the heap exceptions by which the database layer reports a failure, and turns them back
 * into text. Both raise functions end in the one constructor, which copies the text it is given,
 * so a caller's local buffer may vanish as the throw unwinds. Reading prefers that copy and falls
 * back on the table row of the code.
 */
#include "mgmtdb/COVKDBException.h"

#include <cstdarg>
#include <cstdio>

#include "foundation/StrNumber.h"

namespace {

// One row per code, in code order.
const char* const kCodeTexts[] = {
    "Out of memory",
    "Access denied",
    "Failed to connect",
    "No Connectstring (DSN)",
    "Failed to update",
    "Truncation",
    "Wrong command sequence",
    "Failed to addnew",
    "The database is readonly.",
    "The database is writeonly",
    "Could not delete",
    "Unknown error.",
    "Missing tables or columns in database",
    "The filename is corrupted",
    "Failed to allocate required memory",
};

}  // namespace

COVKDBException::COVKDBException(int32_t code, const char* text) : m_code(code) {
    m_text[0] = '\0';
    if (text) strlcpy(m_text, text, sizeof(m_text));
}

const char* COVKDBException::CodeText(int32_t code) {
    if (code < 0 || code >= static_cast<int32_t>(sizeof(kCodeTexts) / sizeof(kCodeTexts[0]))) return nullptr;
    return kCodeTexts[code];
}

void COVKDBException::GetMessageText(char* buffer, size_t size) const {
    if (!buffer || size == 0) return;
    // An empty own text counts as none. With an unknown code as well, the buffer is not written at
    // all.
    const char* text = m_text[0] ? m_text : CodeText(m_code);
    if (text) strlcpy(buffer, text, size);
}

CString COVKDBException::GetErrorMessage() const {
    // Must start empty, since GetMessageText may write nothing.
    char text[kMaxText + 1] = "";
    GetMessageText(text, sizeof(text));
    return CString(text);
}

void RaiseDBError(int32_t code, const char* text) { throw new COVKDBException(code, text); }

void RaiseDBErrorFormat(int32_t code, const char* format, ...) {
    // Holds 511 characters; the exception then keeps the first 255.
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    RaiseDBError(code, text);
}
