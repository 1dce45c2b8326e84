// Where the print engine takes its arguments from: a va_list in every printf-like function,
// a fixed array where a test or a fuzz target drives the engine with arbitrary formats.
#pragma once

#include <cstdint>

#include "foundation/StrBuf.h"

enum class FmtIntKind { Int, Long, LongLong, Size, Ptrdiff, IntMax };

class FmtArgs {
public:
    virtual ~FmtArgs() = default;
    // The next integer argument of that kind, sign- or zero-extended to 64 bits.
    virtual uint64_t NextInteger(FmtIntKind kind, bool isSigned) = 0;
    virtual double NextDouble(bool isLongDouble) = 0;
    virtual const void* NextPointer() = 0;
};

// Fmt_PrintV over any argument source.
int Fmt_PrintArgs(StrBuf* buf, const char* format, FmtArgs& args);
