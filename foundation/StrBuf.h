// Bounded text buffer over caller-owned memory, and the id/text tables of the C utility layer.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// platform/WinTypes.h defines the same attribute; code that includes both gets one.
#ifndef FL_PRINTF
#define FL_PRINTF(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))
#endif

// A text buffer that never allocates and never overflows: appends stop silently at
// capacity - 1 characters and keep the text terminated (StrBuf_AppendChar excepted).
struct StrBuf {
    char* data;
    int capacity;  // bytes, terminator included
    int length;    // characters in use
};

// A buffer over an existing array, emptied.
StrBuf StrBuf_Make(char* data, int capacity);

StrBuf* StrBuf_Clear(StrBuf* buf);
// Clamps the length to capacity - 1 and writes the terminator there; returns the length.
int StrBuf_Terminate(StrBuf* buf);
// Replaces the content with as much of the text as fits; returns the new length.
int StrBuf_Set(StrBuf* buf, const char* text);
int StrBuf_Append(StrBuf* buf, const char* text);
// Up to n characters, stopping early at a NUL among them.
int StrBuf_AppendN(StrBuf* buf, const char* chars, int n);
// Stores the character (a NUL counts like any other) without terminating: call
// StrBuf_Terminate before the text is read.
StrBuf* StrBuf_AppendChar(StrBuf* buf, int c);
// Cuts the text to n characters when n <= length (negative n: 0); returns data.
char* StrBuf_Truncate(StrBuf* buf, int n);
// The last n characters, or the whole text when it is shorter.
const char* StrBuf_Tail(const StrBuf* buf, int n);
// Appends the whole text only when neither it nor the buffer is empty, it fits entirely and
// the buffer does not already end with it: a separator is never put first nor doubled.
int StrBuf_AppendUnlessEndsWith(StrBuf* buf, const char* text);
// Clear + StrBuf_AppendFormat. 1 when the text fitted with a character to spare; else 0 and
// the buffer is full (length capacity - 1).
int StrBuf_Format(StrBuf* buf, const char* format, ...) FL_PRINTF(2, 3);
int StrBuf_AppendFormat(StrBuf* buf, const char* format, ...) FL_PRINTF(2, 3);
int StrBuf_AppendFormatV(StrBuf* buf, const char* format, va_list args);
