// The registry: a file-backed store in the ".reg" text format (REGEDIT4), one file per
// hive, so that a key exported on Windows can be imported.
//
//   HKEY_CURRENT_USER   $XDG_CONFIG_HOME/FerryLift/HKCU.reg   (default ~/.config)
//   HKEY_LOCAL_MACHINE  /etc/FerryLift/HKLM.reg
//   FERRYLIFT_REGISTRY_DIR, when set, holds both files.
//
// Every change rewrites its hive file atomically (temporary file + rename); a new file is
// 0600 in a 0700 folder, a rewrite keeps the file's mode. A change that cannot be saved
// is undone and reported. Lines of the file the reader does not take are written back as
// they stand; a file that cannot be read whole is never written (RegistryProblem). Keys and value names compare ignoring ASCII case; subkeys
// enumerate in sorted order, values in the order they were created. The value "AppData"
// of HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders is answered
// from $XDG_DATA_HOME (default ~/.local/share) unless the store holds one.
#pragma once

#include "platform/CString.h"
#include "platform/WinError.h"
#include "platform/WinTypes.h"

typedef struct FlRegKey* HKEY;
typedef DWORD REGSAM;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u)))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000003u)))

enum : DWORD {
    KEY_QUERY_VALUE = 0x0001,
    KEY_SET_VALUE = 0x0002,
    KEY_CREATE_SUB_KEY = 0x0004,
    KEY_ENUMERATE_SUB_KEYS = 0x0008,
    KEY_NOTIFY = 0x0010,
    KEY_READ = 0x20019,
    KEY_WRITE = 0x20006,
    KEY_ALL_ACCESS = 0xF003F,

    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
    REG_MULTI_SZ = 7,
    REG_QWORD = 11,

    REG_OPTION_NON_VOLATILE = 0,
    REG_CREATED_NEW_KEY = 1,
    REG_OPENED_EXISTING_KEY = 2,
};

// Return codes are ERROR_SUCCESS, ERROR_FILE_NOT_FOUND (no such key or value),
// ERROR_MORE_DATA (buffer too small; the size needed is returned), ERROR_NO_MORE_ITEMS,
// ERROR_INVALID_HANDLE, ERROR_ACCESS_DENIED (opened without the right, or the hive file
// cannot be written), ERROR_INVALID_PARAMETER, ERROR_KEY_DELETED.
LONG RegOpenKeyEx(HKEY key, const char* subKey, DWORD options, REGSAM sam, HKEY* result);
LONG RegCreateKeyEx(HKEY key, const char* subKey, DWORD reserved, char* keyClass, DWORD options, REGSAM sam,
                    void* securityAttributes, HKEY* result, DWORD* disposition);
LONG RegOpenKey(HKEY key, const char* subKey, HKEY* result);
LONG RegCreateKey(HKEY key, const char* subKey, HKEY* result);
LONG RegCloseKey(HKEY key);
LONG RegQueryValueEx(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* dataSize);
LONG RegSetValueEx(HKEY key, const char* valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize);
LONG RegDeleteValue(HKEY key, const char* valueName);
// Refuses a key that still has subkeys (ERROR_ACCESS_DENIED), as Windows does.
LONG RegDeleteKey(HKEY key, const char* subKey);
LONG RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved, char* keyClass,
                  DWORD* classSize, void* lastWriteTime);
LONG RegEnumKey(HKEY key, DWORD index, char* name, DWORD nameSize);
LONG RegEnumValue(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved, DWORD* type, BYTE* data,
                  DWORD* dataSize);
LONG RegFlushKey(HKEY key);

namespace fl {

// Forgets every hive read so far; the next access reads the files again (from the
// locations the environment names then). Open handles stay usable.
void RegistryReload();

// Why a hive's file could not be read whole, naming the file ("" when it was read or
// does not exist): larger than 16 MiB, not a regular file (a pipe is never waited on), not
// readable, or not a registry file. Such a hive answers as empty (every caller falls back
// on its defaults) and refuses every change with ERROR_ACCESS_DENIED, so the file is never
// written over. Reads the hive when it was not read yet.
CString RegistryProblem(HKEY root);

// Told once for each hive file read that holds lines the store could not read (a value or
// a key header it does not take): those lines are kept in the file as they stand, and the
// values in them are ignored. The notice names the file and the lines. Notices from before
// the sink was installed reach it when it is; the sink is called outside the store's lock
// and may use the registry. Null removes it (notices then wait for the next one).
using RegistryNoticeSink = void (*)(const char* notice);
void SetRegistryNoticeSink(RegistryNoticeSink sink);

// Path of a hive's file under the current environment ("" for an unknown root).
CString RegistryFilePath(HKEY root);

// Conveniences over the calls above: TRUE when the value exists with the right type.
BOOL RegReadString(HKEY root, const char* subKey, const char* name, CString& value);
BOOL RegReadDword(HKEY root, const char* subKey, const char* name, DWORD& value);
// Create the key when missing.
LONG RegWriteString(HKEY root, const char* subKey, const char* name, const char* value);
LONG RegWriteDword(HKEY root, const char* subKey, const char* name, DWORD value);

}  // namespace fl
