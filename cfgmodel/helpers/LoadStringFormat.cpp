#include "cfgmodel/helpers/LoadStringFormat.h"

#include <cstdarg>

#include "foundation/Format.h"
#include "platform/Resources.h"

namespace {
// The formatted text has at most this many characters, the last one always NUL.
constexpr size_t kFormatBufferSize = 4000;
}

CString LoadStringFormat(UINT id, ...)
{
    const char* format = FindStringResource(id);
    if (!format)
        return CString();
    char buffer[kFormatBufferSize];
    va_list args;
    va_start(args, id);
    Str_FormatV(buffer, sizeof buffer, format, args);
    va_end(args);
    buffer[sizeof buffer - 1] = '\0';
    return CString(buffer);
}
