// Bounded string copies, number parsers and formatters, range lists and wildcard matching of
// the C utility layer. Plain functions without state, safe on any thread.
//
// Texts are NUL-terminated byte strings; "blank" is the space or the tab. A buffer size counts
// the terminator; a size above 0x3fffffff is taken as corrupt and nothing is written. Parsers
// answer the number of digits they consumed (0 always means failure) and, when `end` is given,
// the position where reading stopped.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/Ascii.h"

// Largest buffer size the copying routines accept.
constexpr size_t kStrMaxSize = 0x3fffffff;

// Inclusive pair of unsigned numbers; the order is not checked ('9-3' is low 9, high 3).
struct NumRange {
    uint32_t low;
    uint32_t high;
};

// Heap copy (free it with free()); null for a null text or when memory runs out.
char* Str_Dup(const char* text);

// Copies at most min(n, size-1) characters, stopping at the text's NUL; terminates whenever
// size >= 1. Returns the number of characters copied.
size_t Str_CopyN(char* buffer, size_t size, const char* text, size_t n);

// Copies at most size-1 characters and terminates (size 0 writes nothing). Returns the full
// length of the text, so a result >= size tells truncation.
extern "C" size_t strlcpy(char* buffer, const char* text, size_t size);

// Case-insensitive (ASCII) comparisons: <0, 0, >0 like strcmp.
int Str_CompareNoCase(const char* a, const char* b);
int Str_CompareNoCaseN(const char* a, const char* b, size_t n);
inline bool Str_EqualNoCase(const char* a, const char* b) { return Str_CompareNoCase(a, b) == 0; }

// Reads an unsigned 32-bit number. `limit` caps the digits read (-1: none). Base 0 picks the
// base from a prefix: "$", "x", "0x" hexadecimal; "b", "0b" binary; "0" and an octal digit
// octal; else decimal. Leading blanks are skipped. Returns the digits read; 0 for none, for a
// bad base and on overflow (the value then holds what was read before the failing digit and
// `end` points at that digit). `value` is always written.
int Str_ParseULong(uint32_t* value, const char* text, int limit, const char** end, int base);
// Signed form: blanks, an optional "-" or "+", then Str_ParseULong; "-" negates in two's
// complement (no signed range check).
int Str_ParseLong(int32_t* value, const char* text, int limit, const char** end, int base);

// Decimal value of the text, or the default when no digit is read.
uint32_t Str_ToULongDef(const char* text, uint32_t def);
int32_t Str_ToLongDef(const char* text, int32_t def);

// Writes the digits of the value (base 2-36, letters upper-case when `upper`). Returns their
// count; 0 with the buffer emptied when size < 3, the base is bad or the digits do not fit.
int Str_FromULong(char* buffer, size_t size, uint32_t value, int base, int upper);

// "n" or "n - m" (blanks allowed around the dash); 1 or 0. `end` is left behind the last
// number read: behind m, or behind n when no dash follows (blanks after n stay unread). On
// failure it is the text when n does not parse, and behind n when a dash is followed by no
// number.
int Str_ParseRange(NumRange* range, const char* text, const char** end, int base);
// Comma-separated ranges into ranges[0..*count); *count becomes the number read. Fails on a
// range that does not parse (the count and end then tell how far it got).
int Str_ParseRangeList(NumRange* ranges, int* count, const char* text, const char** end, int base);
// Sorts by low and merges overlapping pairs; touching pairs (1-3, 4-5) stay apart.
void RangeList_Normalize(NumRange* ranges, int* count);
// Up to 64 ranges, normalised and expanded into single numbers until *count is full (the
// rest is dropped). A parse failure leaves *count untouched and returns 0.
int Str_ParseNumberList(uint32_t* numbers, int* count, const char* text, const char** end, int base);

// Case-insensitive match of `text` against `pattern`: characters of `anyRun` match any run
// (callers pass "*"), characters of `single` one character ("?"). A run followed by a single
// wildcard is not retried at other lengths. `depth` bounds the recursion (<= 0: no match).
int Str_MatchWildcardN(const char* text, const char* pattern, const char* anyRun,
                       const char* single, int depth);
// Depth 20: at most 19 run groups followed by further pattern text.
int Str_MatchWildcard(const char* text, const char* pattern, const char* anyRun, const char* single);

// First case-insensitive occurrence of `needle`; the text itself for an empty needle.
const char* Str_FindNoCase(const char* text, const char* needle);
