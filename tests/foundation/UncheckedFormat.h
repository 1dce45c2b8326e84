// Formats without the compiler's format check, so that tests can hand the print engine the
// odd formats it must survive.
#pragma once

#include <cstdarg>
#include <string>

#include "foundation/Format.h"

inline std::string UncheckedFormat(const char* format, ...) {
    char buf[2048];
    va_list args;
    va_start(args, format);
    Str_FormatV(buf, sizeof buf, format, args);
    va_end(args);
    return buf;
}
