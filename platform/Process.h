// Facts about the running process: user, host, program path, environment.
// The Win32 forms follow Win32's size rules; the CString forms are simpler to use.
#pragma once

#include "platform/CString.h"
#include "platform/WinTypes.h"

enum : LONG {
    ERROR_BUFFER_OVERFLOW = 111,
    ERROR_ENVVAR_NOT_FOUND = 203,
};

namespace fl {
CString UserName();      // the effective user's login name ("" when unknown)
CString HostName();      // the host name as gethostname(2) gives it
CString ProgramPath();   // /proc/self/exe resolved
CString ProgramFolder(); // ProgramPath() without its last component
// "%NAME%" is replaced by the variable's value; unknown names and a lone '%' stay.
CString ExpandEnvironment(const char* text);
// The variable's value; `found` tells an empty value from a missing one.
CString GetEnv(const char* name, bool* found = nullptr);
}  // namespace fl

// *size: in, the buffer size; out, the length + 1 on success or the size needed when
// the buffer is too small (ERROR_INSUFFICIENT_BUFFER).
BOOL GetUserName(char* buffer, DWORD* size);
// *size: in, the buffer size; out, the length (without terminator) on success or the
// size needed with the terminator (ERROR_BUFFER_OVERFLOW).
BOOL GetComputerName(char* buffer, DWORD* size);
// Copies the program path, cut to size - 1; returns the count copied (size when cut).
DWORD GetModuleFileName(HMODULE module, char* buffer, DWORD size);
// Returns the length copied, the size needed with terminator when too small, 0 when
// the variable is missing (ERROR_ENVVAR_NOT_FOUND).
DWORD GetEnvironmentVariable(const char* name, char* buffer, DWORD size);
// Returns the size needed with terminator; the buffer holds the result when it fits.
DWORD ExpandEnvironmentStrings(const char* source, char* buffer, DWORD size);
