/*
 * Formats a string-table text with printf-style arguments, answering an empty string for an id
 * without text and cutting the result to 3999 characters.
 */
#include "cfgmodel/LoadStringFormat.h"

#include <cstdarg>

#include "platform/Resources.h"

namespace {
constexpr int kFormatBufferSize = 4000;
}

CString LoadStringFormat(UINT id, ...)
{
    const char* format = FindStringResource(id);
    if (!format)
        return CString();
    va_list args;
    va_start(args, id);
    CString text;
    text.FormatV(format, args);
    va_end(args);
    if (text.GetLength() > kFormatBufferSize - 1)
        text = text.Left(kFormatBufferSize - 1);
    return text;
}
