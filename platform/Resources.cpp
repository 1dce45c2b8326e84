/*
 * Keeps two process-wide tables, texts by number and byte blocks by type and name, and answers
 * lookups from them. The tables store the callers' pointers and copy no bytes, so registered data
 * has to outlive its use. Each table is built on first use and has its own lock. Binary lookups,
 * plain or Win32-shaped, end in FindEntry, which normalises type and name through ResourceKey
 * exactly as registration does.
 */
#include "platform/Resources.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/CString.h"

// An opaque handle type needs a definition to be distinct; the module handle is a tag.
struct FlModule {};
struct FlResourceEntry {
    const void* data;
    size_t size;
};

namespace {

struct StringTableState {
    std::mutex lock;
    std::unordered_map<UINT, const char*> texts;
};

// Built on the first call, so a static initialiser in another file can register whatever order the
// initialisers run in.
StringTableState& Strings() {
    static StringTableState state;
    return state;
}

std::string NumberKey(uintptr_t n) {
    std::string key(1, '#');
    key += std::to_string(n);
    return key;
}

// "#147" and MAKEINTRESOURCE(147) name the same thing; texts ignore ASCII case.
std::string ResourceKey(const char* id) {
    if (!id) return std::string();
    if (IS_INTRESOURCE(id)) return NumberKey(reinterpret_cast<uintptr_t>(id));
    std::string key(id);
    if (key.size() > 1 && key[0] == '#') {
        char* end = nullptr;
        // Only a number that fills the rest of the text and fits 16 bits counts: "#0147" gives the
        // key "#147", while "#70000" and "#12a" stay texts, the latter as "#12A".
        unsigned long n = std::strtoul(key.c_str() + 1, &end, 10);
        if (*end == '\0' && n <= 0xFFFF) return NumberKey(n);
    }
    for (char& c : key) c = fl::AsciiUpper(c);
    return key;
}

struct BinaryState {
    std::mutex lock;
    std::map<std::pair<std::string, std::string>, FlResourceEntry> entries;
};

BinaryState& Binaries() {
    static BinaryState state;
    return state;
}

FlModule g_module;

}  // namespace

bool RegisterStringTable(const StringResource* entries, size_t count) {
    StringTableState& st = Strings();
    std::lock_guard<std::mutex> guard(st.lock);
    bool ok = true;
    for (size_t i = 0; i < count; ++i) {
        // A null text or a repeated id does not stop the loop: the remaining entries are still
        // added.
        if (!entries[i].text || !st.texts.emplace(entries[i].id, entries[i].text).second) ok = false;
    }
    return ok;
}

const char* FindStringResource(UINT id) {
    StringTableState& st = Strings();
    std::lock_guard<std::mutex> guard(st.lock);
    auto it = st.texts.find(id);
    return it == st.texts.end() ? nullptr : it->second;
}

BOOL LoadString(UINT id, CString& out) { return out.LoadString(id); }

int LoadString(HINSTANCE, UINT id, char* buffer, int bufferMax) {
    if (!buffer || bufferMax <= 0) return 0;
    const char* text = FindStringResource(id);
    size_t n = text ? std::strlen(text) : 0;
    // One byte is kept for the terminator: with bufferMax 5, "Cancel" is cut to "Canc" and 4 is
    // returned.
    if (n > static_cast<size_t>(bufferMax - 1)) n = static_cast<size_t>(bufferMax - 1);
    if (n) std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

bool RegisterBinaryResource(const char* type, const char* name, const void* data, size_t size) {
    if (!type || !name || (!data && size)) return false;
    BinaryState& st = Binaries();
    std::lock_guard<std::mutex> guard(st.lock);
    return st.entries.emplace(std::make_pair(ResourceKey(type), ResourceKey(name)), FlResourceEntry{data, size}).second;
}

static const FlResourceEntry* FindEntry(const char* type, const char* name) {
    if (!type || !name) return nullptr;
    BinaryState& st = Binaries();
    std::lock_guard<std::mutex> guard(st.lock);
    // Insertion into a std::map does not move existing nodes, so later registrations leave a
    // returned address intact too.
    auto it = st.entries.find(std::make_pair(ResourceKey(type), ResourceKey(name)));
    // Entries are never removed, so the address stays valid after the lock is dropped.
    return it == st.entries.end() ? nullptr : &it->second;
}

bool FindBinaryResource(const char* type, const char* name, const void** data, size_t* size) {
    const FlResourceEntry* e = FindEntry(type, name);
    if (!e) return false;
    if (data) *data = e->data;
    if (size) *size = e->size;
    return true;
}

HMODULE GetModuleHandleA(const char* moduleName) { return moduleName ? nullptr : &g_module; }

HRSRC FindResourceA(HMODULE module, const char* name, const char* type) {
    // Win32 passes the name before the type, the reverse of FindEntry.
    return module == &g_module || module == nullptr ? FindEntry(type, name) : nullptr;
}

// Both handle types are the same entry pointer, so nothing is allocated and there is nothing to
// release.
HGLOBAL LoadResource(HMODULE, HRSRC resource) { return resource; }

const void* LockResource(HGLOBAL loaded) { return loaded ? loaded->data : nullptr; }

DWORD SizeofResource(HMODULE, HRSRC resource) { return resource ? static_cast<DWORD>(resource->size) : 0; }
