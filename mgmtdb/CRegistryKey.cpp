/*
 * Reads and writes registry values through two classes that each wrap one key handle. CRegistryKey
 * keeps a root and a path; its value methods open the key, do their work and release it, and since
 * opens are counted, a caller's own Open holds the handle across many such calls.
 * CPellmarkRegistry chooses between the user and machine roots once, in its constructor, and opens
 * the key anew for each read. Both fetch strings through RegQueryString, and neither cuts a string
 * to fit a caller's buffer.
 */
#include "mgmtdb/CRegistryKey.h"

#include <cstring>
#include <string>

#include "foundation/StrNumber.h"

BOOL RegQueryString(HKEY key, const char* name, CString& value) {
    DWORD type = 0, size = 0;
    // Asks for type and size alone, to learn how much to allocate. Types other than REG_SZ are
    // refused, and value keeps its content on FALSE.
    if (RegQueryValueEx(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ) return FALSE;
    std::string data(size, '\0');
    if (size &&
        RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS)
        return FALSE;
    // The stored size normally includes the terminator, but a value may have been written with
    // none or several, so all trailing NULs are removed: 4 bytes for "abc" become 3.
    data.resize(size);
    while (!data.empty() && data.back() == '\0') data.pop_back();
    value = CString(data.c_str());
    return TRUE;
}

namespace {

// Copies text into a caller buffer only when it fits whole.
BOOL CopyWhole(char* buffer, size_t size, const char* text) {
    if (!buffer || size == 0) return FALSE;
    // An 8-byte buffer takes 7 characters; with 8 the answer is FALSE and the buffer becomes "".
    if (strlcpy(buffer, text, size) < size) return TRUE;
    buffer[0] = '\0';
    return FALSE;
}

}  // namespace

// Forgets the handle without closing it, so the object must not hold an open key here.
void CRegistryKey::Init() {
    m_handle = nullptr;
    m_openCount = 0;
    m_root = nullptr;
    m_path.Empty();
    m_created = FALSE;
}

BOOL CRegistryKey::SetProductPath(HKEY root, const char* sub) {
    if (root == HKEY_CURRENT_USER) return SetPath(root, "Software\\Norvellen", sub);
    if (root == HKEY_LOCAL_MACHINE) return SetPath(root, "SOFTWARE\\Norvellen", sub);
    // Other roots have no product base, so sub is the whole path and must not be empty.
    return SetPath(root, nullptr, sub);
}

BOOL CRegistryKey::SetPath(HKEY root, const char* base, const char* sub) {
    // Closes the old key whatever its open count, so outstanding Open calls do not carry over to
    // the new path.
    Close();
    m_root = nullptr;
    bool haveBase = base && *base, haveSub = sub && *sub;
    if (!root || (!haveBase && !haveSub)) return FALSE;
    m_root = root;
    if (haveBase && haveSub) {
        m_path = base;
        m_path += "\\";
        m_path += sub;
    } else {
        m_path = haveBase ? base : sub;
    }
    return TRUE;
}

BOOL CRegistryKey::Open() {
    if (m_handle) {
        ++m_openCount;
        return TRUE;
    }
    if (!m_root || m_path.IsEmpty()) return FALSE;
    DWORD disposition = 0;
    // Creates the key when it is missing, so even a read through this class can leave an empty key
    // behind. It asks for full access, so a key the user may only read does not open.
    if (RegCreateKeyEx(m_root, m_path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &m_handle,
                       &disposition) != ERROR_SUCCESS) {
        m_handle = nullptr;
        return FALSE;
    }
    // Describes the last real open; calls that only raise the count leave it alone.
    m_created = disposition == REG_CREATED_NEW_KEY;
    m_openCount = 1;
    return TRUE;
}

void CRegistryKey::Release() {
    // After two Opens the first Release lowers the count to 1 and keeps the handle, and the second
    // closes it.
    if (!m_handle || --m_openCount > 0) return;
    RegCloseKey(m_handle);
    m_handle = nullptr;
    m_openCount = 0;
}

void CRegistryKey::Close() {
    if (m_handle) RegCloseKey(m_handle);
    m_handle = nullptr;
    m_openCount = 0;
    // Without a path Open returns FALSE, so the object needs a new SetPath or SetProductPath
    // before further use.
    m_path.Empty();
}

BOOL CRegistryKey::ReadDword(const char* name, DWORD& value, DWORD def) {
    // Set first, so that every failure below leaves the default in value.
    value = def;
    if (!Open()) return FALSE;
    DWORD type = 0, data = 0, size = sizeof(data);
    LONG rc = RegQueryValueEx(m_handle, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
    Release();
    if (rc != ERROR_SUCCESS || type != REG_DWORD || size != sizeof(data)) return FALSE;
    value = data;
    return TRUE;
}

BOOL CRegistryKey::ReadCString(const char* name, CString& value, const char* def) {
    BOOL found = FALSE;
    if (Open()) {
        found = RegQueryString(m_handle, name, value);
        Release();
    }
    if (!found) value = def ? def : "";
    return found;
}

BOOL CRegistryKey::ReadString(const char* name, char* buffer, size_t size, const char* def) {
    CString value;
    // A stored string too long for the buffer is treated like a missing one and gives way to the
    // default.
    if (ReadCString(name, value, nullptr) && CopyWhole(buffer, size, value)) return TRUE;
    CopyWhole(buffer, size, def ? def : "");
    return FALSE;
}

BOOL CRegistryKey::ReadValueNames(std::vector<CString>& names) {
    names.clear();
    if (!Open()) return FALSE;
    std::string name(256, '\0');
    for (DWORD index = 0;;) {
        // RegEnumValue overwrites size with the length of the name, so it is set again on each
        // round.
        DWORD size = static_cast<DWORD>(name.size());
        LONG rc = RegEnumValue(m_handle, index, name.data(), &size, nullptr, nullptr, nullptr, nullptr);
        // Retries the same index with a doubled buffer, 256, 512 and so on up to 65536. A name too
        // long even for that is skipped.
        if (rc == ERROR_MORE_DATA && name.size() < 65536) {
            name.resize(name.size() * 2);
            continue;
        }
        if (rc == ERROR_SUCCESS) names.emplace_back(name.c_str());
        // The end of the list arrives as an error code too. Any such code stops the loop, and the
        // names gathered so far are returned with TRUE.
        if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) break;
        ++index;
    }
    Release();
    return TRUE;
}

BOOL CRegistryKey::WriteDword(const char* name, DWORD value) {
    if (!Open()) return FALSE;
    LONG rc = RegSetValueEx(m_handle, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    Release();
    return rc == ERROR_SUCCESS;
}

BOOL CRegistryKey::WriteString(const char* name, const char* text) {
    if (!text) text = "";
    if (!Open()) return FALSE;
    // The size counts the terminator, as REG_SZ data requires: "abc" is written as 4 bytes.
    LONG rc = RegSetValueEx(m_handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                            static_cast<DWORD>(strlen(text) + 1));
    Release();
    return rc == ERROR_SUCCESS;
}

BOOL CRegistryKey::DeleteValue(const char* name) {
    if (!Open()) return FALSE;
    LONG rc = RegDeleteValue(m_handle, name);
    Release();
    return rc == ERROR_SUCCESS;
}

CPellmarkRegistry::CPellmarkRegistry() {
    // The user's own product key wins; the machine-wide one serves users without it.
    HKEY probe = nullptr;
    // Probes with the same access that OpenKey asks for, so a user key that exists but cannot be
    // opened that way counts as absent. The choice holds for the object's lifetime.
    if (RegOpenKeyEx(HKEY_CURRENT_USER, kProductKey, 0, KEY_ALL_ACCESS, &probe) == ERROR_SUCCESS) {
        RegCloseKey(probe);
        m_root = HKEY_CURRENT_USER;
    } else {
        m_root = HKEY_LOCAL_MACHINE;
    }
}

BOOL CPellmarkRegistry::OpenKey(int productKey) {
    // Keeps a handle from an earlier OpenKey from leaking.
    CloseKey();
    CString path(kProductKey);
    // Zero selects the specifications key below the product key, any other value the product key
    // itself. Unlike CRegistryKey::Open, this creates nothing.
    if (!productKey) {
        path += "\\";
        path += kSpecificationsKey;
    }
    if (RegOpenKeyEx(m_root, path, 0, KEY_ALL_ACCESS, &m_key) == ERROR_SUCCESS) return TRUE;
    m_key = nullptr;
    return FALSE;
}

void CPellmarkRegistry::CloseKey() {
    if (m_key) RegCloseKey(m_key);
    m_key = nullptr;
}

BOOL CPellmarkRegistry::ReadCString(const char* name, CString& value) {
    // Replaces a key the caller opened with OpenKey, and none is open afterwards.
    if (!OpenKey(1)) return FALSE;
    BOOL found = RegQueryString(m_key, name, value);
    CloseKey();
    return found;
}

BOOL CPellmarkRegistry::ReadString(const char* name, char* buffer, size_t size, const char* def) {
    if (!OpenKey(1)) return FALSE;
    CString value;
    BOOL found = RegQueryString(m_key, name, value);
    CloseKey();
    if (found && CopyWhole(buffer, size, value)) return TRUE;
    CopyWhole(buffer, size, def ? def : "");
    return FALSE;
}
