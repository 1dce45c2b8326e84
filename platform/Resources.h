// The program's own resources: the string table and binary resources by type and name.
// Both are compiled in from resources/ (strings/*.txt; embedded files) and register
// themselves before main() runs.
#pragma once

#include <cstddef>

#include "platform/WinTypes.h"

class CString;

typedef const struct FlResourceEntry* HRSRC;
typedef const struct FlResourceEntry* HGLOBAL;

struct StringResource {
    UINT id;
    const char* text;   // static storage, terminated
};

// Adds a table of static storage. An id that is already present keeps its first text and
// makes the call return false (the build refuses duplicates among resources/strings).
bool RegisterStringTable(const StringResource* entries, size_t count);

// Text of the id, or null when the table has none.
const char* FindStringResource(UINT id);

// The text of the id in `out`; FALSE and an empty `out` when there is none.
BOOL LoadString(UINT id, CString& out);
// The Win32 form: copies at most bufferMax - 1 bytes and a terminator, returns the count
// copied (0 when the id has no text or the buffer is unusable).
int LoadString(HINSTANCE hInstance, UINT id, char* buffer, int bufferMax);

// A type or a name is either a text (compared ignoring ASCII case) or a number given as
// "#147" or as MAKEINTRESOURCE(147).
#define MAKEINTRESOURCEA(i) (reinterpret_cast<const char*>(static_cast<uintptr_t>(static_cast<WORD>(i))))
#define MAKEINTRESOURCE(i) MAKEINTRESOURCEA(i)
#define IS_INTRESOURCE(p) ((reinterpret_cast<uintptr_t>(p) >> 16) == 0)

// Adds a binary resource whose bytes have static storage. A second resource with the same
// type and name is refused (returns false).
bool RegisterBinaryResource(const char* type, const char* name, const void* data, size_t size);

// True and the bytes when the resource exists.
bool FindBinaryResource(const char* type, const char* name, const void** data, size_t* size);

// Win32-shaped access to the same resources. Only the program's own module exists.

HMODULE GetModuleHandleA(const char* moduleName);   // null name: the program; others: null
HRSRC FindResourceA(HMODULE module, const char* name, const char* type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
const void* LockResource(HGLOBAL loaded);
DWORD SizeofResource(HMODULE module, HRSRC resource);
