/*
 * Keeps a length beside a caller-owned array and hands the bounded copy and format routines the
 * write position and the room. Each public function passes through Usable before it touches the
 * array, so a buffer without memory or capacity is left as it is. Set and Format are a clear
 * followed by the matching append.
 */
#include "foundation/StrBuf.h"

#include <cstdarg>
#include <cstring>

#include "foundation/Format.h"
#include "foundation/StrNumber.h"
#include "foundation/ErrorCode.h"

namespace {

bool Usable(const StrBuf* buf) {
    return !Util_IsBadPtr(buf) && !Util_IsBadPtr(buf->data) && buf->capacity >= 1;
}

// One byte stays reserved for the terminator: capacity 8 has room at lengths 0 to 6. The fields
// are open to callers, so a negative length is refused too.
bool HasRoom(const StrBuf* buf) { return buf->length >= 0 && buf->length < buf->capacity - 1; }

}  // namespace

StrBuf StrBuf_Make(char* data, int capacity) {
    StrBuf buf{data, capacity, 0};
    StrBuf_Clear(&buf);
    return buf;
}

StrBuf* StrBuf_Clear(StrBuf* buf) {
    if (!Usable(buf)) return buf;
    buf->data[0] = '\0';
    buf->length = 0;
    return buf;
}

int StrBuf_Terminate(StrBuf* buf) {
    if (!Usable(buf)) return 0;
    // The length is brought into range first because it is the index of the write below.
    if (buf->length < 0) buf->length = 0;
    if (buf->length > buf->capacity - 1) buf->length = buf->capacity - 1;
    buf->data[buf->length] = '\0';
    return buf->length;
}

int StrBuf_Set(StrBuf* buf, const char* text) {
    StrBuf_Clear(buf);
    return StrBuf_Append(buf, text);
}

int StrBuf_AppendN(StrBuf* buf, const char* chars, int n) {
    if (!Usable(buf)) return 0;
    if (n > 0 && HasRoom(buf)) {
        // The size passed on includes the terminator: capacity 8 and length 5 give 3, so at most
        // two characters are copied and the text stays terminated.
        buf->length += static_cast<int>(Str_CopyN(buf->data + buf->length,
                                                  static_cast<size_t>(buf->capacity - buf->length),
                                                  chars, static_cast<size_t>(n)));
    }
    return buf->length;
}

// The count stands for "no limit"; the text's NUL or the room left ends the copy.
int StrBuf_Append(StrBuf* buf, const char* text) { return StrBuf_AppendN(buf, text, 0x3fffffff); }

StrBuf* StrBuf_AppendChar(StrBuf* buf, int c) {
    if (Usable(buf) && HasRoom(buf)) buf->data[buf->length++] = static_cast<char>(c);
    return buf;
}

char* StrBuf_Truncate(StrBuf* buf, int n) {
    if (!Usable(buf)) return nullptr;
    if (n < 0) n = 0;
    if (n <= buf->length) {
        buf->length = n;
        buf->data[n] = '\0';
    }
    return buf->data;
}

const char* StrBuf_Tail(const StrBuf* buf, int n) {
    if (!Usable(buf)) return nullptr;
    if (n < 0) n = 0;
    // Also taken for a length of zero or below, so the subtraction never points before the array.
    if (n >= buf->length) return buf->data;
    return buf->data + buf->length - n;
}

int StrBuf_AppendUnlessEndsWith(StrBuf* buf, const char* text) {
    if (!Usable(buf) || Util_IsBadPtr(text)) return Usable(buf) ? buf->length : 0;
    size_t n = std::strlen(text);
    if (n == 0 || buf->length <= 0) return buf->length;
    size_t length = static_cast<size_t>(buf->length);
    // Tested before anything is written, since StrBuf_Append would store a cut text. Capacity 10
    // and length 7 leave room for 2 characters, so ", " goes in and a text of three does not.
    if (static_cast<size_t>(buf->capacity) - length - 1 < n) return buf->length;
    if (length >= n && std::memcmp(buf->data + length - n, text, n) == 0) return buf->length;
    return StrBuf_Append(buf, text);
}

int StrBuf_AppendFormatV(StrBuf* buf, const char* format, va_list args) {
    if (!Usable(buf)) return 0;
    // The formatter moves the position through the pointer; the local carries the new length back
    // into the buffer.
    int position = buf->length;
    int fitted = Str_AppendFormatV(buf->data, static_cast<size_t>(buf->capacity), &position, format, args);
    buf->length = position;
    return fitted;
}

int StrBuf_Format(StrBuf* buf, const char* format, ...) {
    StrBuf_Clear(buf);
    va_list args;
    va_start(args, format);
    int fitted = StrBuf_AppendFormatV(buf, format, args);
    va_end(args);
    return fitted;
}

int StrBuf_AppendFormat(StrBuf* buf, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int fitted = StrBuf_AppendFormatV(buf, format, args);
    va_end(args);
    return fitted;
}
