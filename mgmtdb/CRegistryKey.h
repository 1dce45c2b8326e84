// Registry wrappers of the database layer. CRegistryKey is a counted holder of one key
// (created when missing); CPellmarkRegistry finds the management product's own key under
// the current user or, when that has none, under the local machine. Neither throws:
// missing keys and values give the defaults.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/CString.h"
#include "platform/Registry.h"
#include "platform/WinTypes.h"

class CRegistryKey {
public:
    CRegistryKey() { Init(); }
    ~CRegistryKey() { Close(); }
    CRegistryKey(const CRegistryKey&) = delete;
    CRegistryKey& operator=(const CRegistryKey&) = delete;

    void Init();
    // "Software\Norvellen" (current user) or "SOFTWARE\Norvellen" (local machine) joined
    // with sub; any other root takes sub as it is.
    BOOL SetProductPath(HKEY root, const char* sub);
    // "base\sub", or the one part given; FALSE (key reset) without root or parts.
    BOOL SetPath(HKEY root, const char* base, const char* sub);

    // Opens (creating when missing) or raises the open count.
    BOOL Open();
    void Release();
    void Close();

    // TRUE when the value exists with the right type; otherwise the default is delivered.
    BOOL ReadDword(const char* name, DWORD& value, DWORD def);
    BOOL ReadCString(const char* name, CString& value, const char* def);
    // As ReadCString into a buffer; a value that does not fit is refused (default given).
    BOOL ReadString(const char* name, char* buffer, size_t size, const char* def);

    // The names of the key's values, in the store's order; FALSE when the key cannot be
    // opened.
    BOOL ReadValueNames(std::vector<CString>& names);

    BOOL WriteDword(const char* name, DWORD value);
    BOOL WriteString(const char* name, const char* text);
    BOOL DeleteValue(const char* name);

    const CString& GetPath() const { return m_path; }
    HKEY GetRoot() const { return m_root; }
    BOOL WasCreated() const { return m_created; }

private:
    HKEY m_handle;
    int m_openCount;
    HKEY m_root;
    CString m_path;
    BOOL m_created;
};

class CPellmarkRegistry {
public:
    static constexpr const char* kProductKey = "Software\\Norvellen\\Pellmark";
    static constexpr const char* kSpecificationsKey = "Storage_Specifications";

    CPellmarkRegistry();
    ~CPellmarkRegistry() { CloseKey(); }
    CPellmarkRegistry(const CPellmarkRegistry&) = delete;
    CPellmarkRegistry& operator=(const CPellmarkRegistry&) = delete;

    // productKey 1: the product key itself; 0: its "Storage_Specifications" subkey. Never
    // creates it.
    BOOL OpenKey(int productKey);
    void CloseKey();
    // A text value of the product key. 0 with the buffer untouched when the key cannot be
    // opened; 0 with the default (or "") when the value is missing, of another type or
    // longer than the buffer.
    BOOL ReadString(const char* name, char* buffer, size_t size, const char* def);
    BOOL ReadCString(const char* name, CString& value);

    HKEY GetRoot() const { return m_root; }

private:
    HKEY m_key = nullptr;
    HKEY m_root;
};

// The text value `name` of an open key; FALSE when missing or not a string.
BOOL RegQueryString(HKEY key, const char* name, CString& value);
