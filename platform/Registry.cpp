/*
 * Implements the Win32 registry calls over two hives, each held in memory and stored as one ".reg"
 * file. Opening, reading and changing keys goes through WithKey, which locks the store, resolves
 * the handle to a hive and a path, checks its rights and runs the operation. Loaded reads a hive's
 * file at its first use. Changes go through Mutate, which alters a copy, writes the file and only
 * then replaces the hive in memory. Notices about unreadable lines are queued on the way and reach
 * the sink once the store is unlocked. The fl functions at the end add typed access and control of
 * the store.
 */
#include "platform/Registry.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

#include "platform/CFile.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/RegFile.h"

// What an HKEY from this store points to. It holds the hive's index and the path, not a pointer to
// the key, and is resolved again at each use, so it does not dangle when a hive is replaced or
// reloaded.
struct FlRegKey {
    int hive;
    std::string path;
    REGSAM sam;
};

namespace {

// Notices of lines read but not taken, waiting for the sink (their own lock: they are queued
// under the store's lock and handed out after it).
struct Notices {
    std::mutex lock;
    std::vector<CString> pending;
    fl::RegistryNoticeSink sink = nullptr;
};

// Never deleted, so it can still be used while static objects are being destroyed.
Notices& TheNotices() {
    static Notices* n = new Notices;
    return *n;
}

// The list and the sink are taken under the lock, but the sink is called without it, so it may
// itself use the registry. The swap hands each notice out once; without a sink they stay queued.
void DeliverNotices() {
    Notices& n = TheNotices();
    std::vector<CString> ready;
    fl::RegistryNoticeSink sink;
    {
        std::lock_guard<std::mutex> guard(n.lock);
        if (!n.sink || n.pending.empty()) return;
        ready.swap(n.pending);
        sink = n.sink;
    }
    for (const CString& notice : ready) sink(notice);
}

// One notice a file; a file of nothing but broken lines names the first few and the count.
void QueueUnreadLines(const CString& path, const std::vector<size_t>& lines) {
    if (lines.empty()) return;
    constexpr size_t kListed = 10;
    CString numbers;
    for (size_t i = 0; i < lines.size() && i < kListed; ++i) {
        CString number;
        number.Format(i ? ", %zu" : "%zu", lines[i]);
        numbers += number;
    }
    // Twelve lines give the first ten numbers and " and 2 more".
    if (lines.size() > kListed) {
        CString more;
        more.Format(" and %zu more", lines.size() - kListed);
        numbers += more;
    }
    CString notice;
    if (lines.size() == 1)
        notice.Format("%s: line %s could not be read; its value is ignored and the line is kept in the file as it stands",
                      path.GetString(), numbers.GetString());
    else
        notice.Format("%s: lines %s could not be read; their values are ignored and the lines are kept in the file as "
                      "they stand",
                      path.GetString(), numbers.GetString());
    // Without a sink, files read again and again (tests) would pile up notices.
    constexpr size_t kMaxPending = 16;
    Notices& n = TheNotices();
    std::lock_guard<std::mutex> guard(n.lock);
    // When the queue is full the new notice is dropped and the older ones stay.
    if (n.pending.size() < kMaxPending) n.pending.push_back(notice);
}

const size_t kMaxHiveFileBytes = 16 * 1024 * 1024;
const char kShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// These values index both kRootNames and Store::hives, so their order must match the names below.
enum { kHkcu, kHklm, kHiveCount };
const char* const kRootNames[kHiveCount] = {"HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"};

// One hive as the process sees it. While loaded is false, the next use reads the file; a failed
// read counts as loaded too and leaves its reason in problem.
struct HiveState {
    bool loaded = false;
    fl::reg::Hive hive;
    // Why the file could not be read whole; while it is set the file is never written.
    CString problem;
};

// The lock guards the hives and the set of open handles. The functions that take a Store& expect
// it to be held and do not lock again, which would deadlock.
struct Store {
    std::mutex lock;
    HiveState hives[kHiveCount];
    std::unordered_set<FlRegKey*> handles;
};

Store& TheStore() {
    static Store* s = new Store;   // handles may be closed from static destructors
    return *s;
}

int RootHive(HKEY key) {
    if (key == HKEY_CURRENT_USER) return kHkcu;
    if (key == HKEY_LOCAL_MACHINE) return kHklm;
    return -1;
}

// Four roots are known, but only two have a hive. The others can be closed like any root, while
// Resolve finds nothing under them.
bool IsRoot(HKEY key) { return RootHive(key) >= 0 || key == HKEY_CLASSES_ROOT || key == HKEY_USERS; }

CString HomeChild(const char* envName, const char* fallback) {
    bool has = false;
    CString v = fl::GetEnv(envName, &has);
    // Only an absolute path counts. With XDG_DATA_HOME unset, empty or set to "data", the result
    // is the fallback below HOME.
    if (has && !v.IsEmpty() && v[0] == '/') return v;
    return fl::GetEnv("HOME") + fallback;
}

CString HiveFile(int hive) {
    bool has = false;
    CString dir = fl::GetEnv("FERRYLIFT_REGISTRY_DIR", &has);
    const char* file = hive == kHkcu ? "/HKCU.reg" : "/HKLM.reg";
    // The override directory holds both hives. Without it the machine hive lives under /etc and
    // the user's hive under the XDG configuration directory.
    if (has && !dir.IsEmpty()) return dir + file;
    if (hive == kHklm) return CString("/etc/FerryLift") + file;
    return HomeChild("XDG_CONFIG_HOME", "/.config") + "/FerryLift" + file;
}

bool IsBlank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

// Reads the hive's file. A file that cannot be read whole (too large, not a regular file,
// not readable, not a registry file) leaves the hive empty and names the problem: writing
// the hive would replace every value in it.
void ReadHive(int hive, HiveState& h) {
    const CString path = HiveFile(hive);
    std::string text;
    CFileException error;
    if (!CFile::ReadWholeFile(path, text, kMaxHiveFileBytes, &error)) {
        // A missing file is simply an empty hive. No problem is set, so the first change may
        // create the file.
        if (error.m_lOsError == ENOENT || error.m_lOsError == ENOTDIR) return;   // nothing stored yet
        if (error.m_cause == CFileException::genericException && error.m_lOsError == EFBIG)
            h.problem.Format("%s: the settings file is larger than %lu MiB", path.GetString(),
                             static_cast<unsigned long>(kMaxHiveFileBytes >> 20));
        else
            h.problem = error.GetErrorMessage();
        return;
    }
    // A blank file is taken as an empty hive, although the parser finds no header in it.
    if (!fl::reg::ParseRegFile(text, kRootNames[hive], h.hive) && !IsBlank(text)) {
        // The parser may have stored lines before it gave up; they must not stay in a hive that
        // counts as unread.
        h.hive = fl::reg::Hive();
        h.problem.Format("%s: the settings file is not in the registry file format (no \"REGEDIT4\" line first)",
                         path.GetString());
        return;
    }
    // Only lines of this root's keys are reported; the values that could be read are in use
    // despite them.
    QueueUnreadLines(path, h.hive.unreadLines);
}

fl::reg::Hive& Loaded(Store& s, int hive) {
    HiveState& h = s.hives[hive];
    if (!h.loaded) {
        // Set before the read, so a file that failed is not tried again at every call but only
        // after RegistryReload.
        h.loaded = true;
        h.hive = fl::reg::Hive();
        h.problem.Empty();
        ReadHive(hive, h);
        // Operations on a root handle use the result of Find("") without a null check, so the root
        // must exist even in an empty hive. Being unlisted, it adds nothing to the file.
        h.hive.Ensure("", false);
        // Lets a program open this key for its AppData value when nothing is stored there;
        // RegQueryValueEx supplies the value.
        if (hive == kHkcu) h.hive.Ensure(kShellFolders, false);
    }
    return h.hive;
}

// Writes the hive file through a temporary file and a rename; keeps an existing mode.
bool Save(int hive, const fl::reg::Hive& h) {
    CString path = HiveFile(hive);
    int slash = path.ReverseFind('/');
    CString dir = slash > 0 ? path.Left(slash) : CString("/");
    if (!PathIsDirectory(dir) && !CreateDirectoryTree(dir)) return false;
    // The temporary file is in the target's own directory because rename replaces a file in one
    // step only within one file system.
    std::string tmpl = (dir + "/.reg-XXXXXX").Str();
    int fd = mkostemp(tmpl.data(), O_CLOEXEC);   // mode 0600
    if (fd < 0) return false;
    std::string text = fl::reg::FormatRegFile(h, kRootNames[hive]);
    bool ok = true;
    // write may take only part of the text, so the loop goes on from done. An interrupted call is
    // repeated; a result of 0 counts as failure, or the loop might never end.
    for (size_t done = 0; ok && done < text.size();) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    struct stat st;
    // An existing file passes its mode on to the replacement; a new one keeps the 0600 of the
    // temporary file.
    if (ok && stat(path, &st) == 0) ok = fchmod(fd, st.st_mode & 07777) == 0;
    // The data must be on disk before the rename, or a crash could leave the real name on an
    // incomplete file.
    ok = ok && fsync(fd) == 0;
    // close stands first in the expression so that the descriptor is released after an earlier
    // failure too.
    ok = (close(fd) == 0) && ok;
    ok = ok && rename(tmpl.c_str(), path) == 0;
    if (!ok) unlink(tmpl.c_str());
    return ok;
}

// Applies a change to a copy and keeps it only when the file could be written.
template <typename Change>
LONG Mutate(Store& s, int hive, Change change) {
    // A hive with a problem is empty in memory while its file may be full, so every change to it
    // is refused before the copy.
    fl::reg::Hive& live = Loaded(s, hive);
    if (!s.hives[hive].problem.IsEmpty()) return ERROR_ACCESS_DENIED;
    fl::reg::Hive copy = live;
    LONG rc = change(copy);
    // An error from the change itself ends here: the copy is dropped and the file is not touched.
    if (rc != ERROR_SUCCESS) return rc;
    if (!Save(hive, copy)) return ERROR_ACCESS_DENIED;
    // From here on pointers into the old hive are invalid, so callers must look keys and values up
    // again.
    live = std::move(copy);
    return ERROR_SUCCESS;
}

// Splits at '\', dropping empty components.
std::string Normalize(const char* sub) {
    std::string out;
    if (!sub) return out;
    std::string_view s(sub);
    size_t i = 0;
    while (i < s.size()) {
        size_t j = s.find('\\', i);
        if (j == std::string_view::npos) j = s.size();
        if (j > i) {
            if (!out.empty()) out += '\\';
            out.append(s.substr(i, j - i));
        }
        i = j + 1;
    }
    return out;
}

std::string Join(const std::string& a, const std::string& b) {
    // An empty side adds no separator: the root joined with A is A, not \A.
    if (a.empty()) return b;
    if (b.empty()) return a;
    return a + "\\" + b;
}

// What a handle (a root or an opened key) stands for.
struct KeyRef {
    int hive;
    std::string path;
    REGSAM sam;
};

LONG Resolve(Store& s, HKEY key, KeyRef& ref) {
    if (!key) return ERROR_INVALID_HANDLE;
    int root = RootHive(key);
    if (root >= 0) {
        // Predefined roots hold every right, so the rights test only matters for opened keys.
        ref = KeyRef{root, std::string(), KEY_ALL_ACCESS};
        return ERROR_SUCCESS;
    }
    if (IsRoot(key)) return ERROR_FILE_NOT_FOUND;   // roots this system never uses
    // The set is searched before the handle is dereferenced, so a closed or unknown handle is
    // refused without reading its memory.
    if (!s.handles.count(key)) return ERROR_INVALID_HANDLE;
    ref = KeyRef{key->hive, key->path, key->sam};
    // The key may have been deleted or lost in a reload since it was opened. Because of this test,
    // operations run by WithKey may use Find(k.path) without a null check.
    if (!Loaded(s, ref.hive).Find(ref.path)) return ERROR_KEY_DELETED;
    return ERROR_SUCCESS;
}

// Runs fn(store, key) under the store's lock once the handle is valid and holds the rights.
// A hive read on the way is told of afterwards, outside the lock.
template <typename Fn>
LONG WithKey(HKEY key, REGSAM needed, Fn fn) {
    LONG rc;
    {
        Store& s = TheStore();
        std::lock_guard<std::mutex> guard(s.lock);
        KeyRef ref;
        rc = Resolve(s, key, ref);
        // All needed bits must be present. With needed 0 every valid handle passes, and the
        // operation makes its own checks if it has any.
        if (rc == ERROR_SUCCESS) rc = (ref.sam & needed) != needed ? LONG(ERROR_ACCESS_DENIED) : fn(s, ref);
    }
    DeliverNotices();
    return rc;
}

HKEY NewHandle(Store& s, int hive, const std::string& path, REGSAM sam) {
    // A request for no rights at all gives full access. The handle goes into the set because
    // Resolve accepts no other; RegCloseKey takes it out and frees it.
    FlRegKey* k = new FlRegKey{hive, path, sam ? sam : KEY_ALL_ACCESS};
    s.handles.insert(k);
    return k;
}

// Copies bytes into a caller buffer with Win32's size protocol.
LONG CopyData(const std::string& bytes, BYTE* data, DWORD* dataSize) {
    // With neither buffer nor size the caller only asks whether the value exists. A buffer without
    // a size is an error.
    if (!dataSize) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    DWORD need = static_cast<DWORD>(bytes.size());
    if (!data) {
        *dataSize = need;
        return ERROR_SUCCESS;
    }
    // The buffer is left alone and the caller learns the size to try again with: 10 bytes into a
    // buffer of 4 report 10.
    if (*dataSize < need) {
        *dataSize = need;
        return ERROR_MORE_DATA;
    }
    std::memcpy(data, bytes.data(), need);
    *dataSize = need;
    return ERROR_SUCCESS;
}

// Copies a name with its terminator; *size is in characters, without the terminator out.
LONG CopyName(const std::string& name, char* buffer, DWORD* size) {
    if (!buffer || !size) return ERROR_INVALID_PARAMETER;
    // A name of three characters needs a size of 4 and reports 3. Unlike CopyData, a size that is
    // too small stays unchanged, so the caller has to guess a larger one.
    if (*size <= name.size()) return ERROR_MORE_DATA;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *size = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// True for the one value that is worked out and not stored: AppData in the user's Shell Folders
// key, both compared without regard to case.
bool IsAppDataValue(const KeyRef& k, const char* valueName) {
    return k.hive == kHkcu && valueName && fl::CompareNoCase(valueName, "AppData") == 0 &&
           fl::reg::UpperPath(k.path) == fl::reg::UpperPath(kShellFolders);
}

}  // namespace

LONG RegOpenKeyEx(HKEY key, const char* subKey, DWORD, REGSAM sam, HKEY* result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    return WithKey(key, 0, [&](Store& s, const KeyRef& k) -> LONG {
        std::string full = Join(k.path, Normalize(subKey));
        // A key that exists only because it has subkeys can be opened as well.
        if (!Loaded(s, k.hive).Find(full)) return ERROR_FILE_NOT_FOUND;
        *result = NewHandle(s, k.hive, full, sam);
        return ERROR_SUCCESS;
    });
}

LONG RegOpenKey(HKEY key, const char* subKey, HKEY* result) { return RegOpenKeyEx(key, subKey, 0, KEY_ALL_ACCESS, result); }

LONG RegCreateKeyEx(HKEY key, const char* subKey, DWORD, char*, DWORD, REGSAM sam, void*, HKEY* result,
                    DWORD* disposition) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    return WithKey(key, 0, [&](Store& s, const KeyRef& k) -> LONG {
        std::string full = Join(k.path, Normalize(subKey));
        // The reader takes no longer path, so a key saved beyond this limit would not be read
        // back.
        if (full.size() > fl::reg::kMaxKeyPath) return ERROR_INVALID_PARAMETER;
        fl::reg::Key* existing = Loaded(s, k.hive).Find(full);
        // A key only implied by its subkeys is made listed and saved, so that it outlives them. A
        // listed key needs no write.
        if (!existing || !existing->listed) {
            // Tested here and not through WithKey, because opening a key that is already listed
            // does not need this right.
            if (!(k.sam & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
            LONG rc = Mutate(s, k.hive, [&](fl::reg::Hive& h) {
                h.Ensure(full, true);
                return static_cast<LONG>(ERROR_SUCCESS);
            });
            if (rc != ERROR_SUCCESS) return rc;
        }
        // Here existing only tells whether the key was there before; a successful Mutate has
        // replaced the hive it pointed into. An implied key therefore counts as opened, not
        // created.
        if (disposition) *disposition = existing ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
        *result = NewHandle(s, k.hive, full, sam);
        return ERROR_SUCCESS;
    });
}

LONG RegCreateKey(HKEY key, const char* subKey, HKEY* result) {
    return RegCreateKeyEx(key, subKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, result, nullptr);
}

LONG RegCloseKey(HKEY key) {
    // Roots are fixed values that were never allocated, so there is nothing to free.
    if (IsRoot(key)) return ERROR_SUCCESS;
    Store& s = TheStore();
    std::lock_guard<std::mutex> guard(s.lock);
    // Leaving the set comes before the delete, and a second close of the same handle finds nothing
    // and fails.
    if (!s.handles.erase(key)) return ERROR_INVALID_HANDLE;
    delete key;
    return ERROR_SUCCESS;
}

LONG RegQueryValueEx(HKEY key, const char* valueName, DWORD*, DWORD* type, BYTE* data, DWORD* dataSize) {
    return WithKey(key, KEY_QUERY_VALUE, [&](Store& s, const KeyRef& k) -> LONG {
        // A null name means the key's default value, stored under "".
        const fl::reg::Value* v = Loaded(s, k.hive).Find(k.path)->Find(valueName ? valueName : "");
        fl::reg::Value appData;
        // A stored AppData takes precedence over the computed one. The local appData is declared
        // outside this block because v points to it until the copy below.
        if (!v && IsAppDataValue(k, valueName)) {
            appData = fl::reg::Value{"AppData", REG_SZ, HomeChild("XDG_DATA_HOME", "/.local/share").Str() + '\0'};
            v = &appData;
        }
        if (!v) return ERROR_FILE_NOT_FOUND;
        // Set before the copy, so the type is known even when the buffer turns out too small.
        if (type) *type = v->type;
        return CopyData(v->data, data, dataSize);
    });
}

LONG RegSetValueEx(HKEY key, const char* valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize) {
    if (!data && dataSize) return ERROR_INVALID_PARAMETER;
    // The file's dword form and RegReadDword both expect four bytes.
    if (type == REG_DWORD && dataSize != 4) return ERROR_INVALID_PARAMETER;
    // The bytes are stored as given: a string gets no terminator here, so the caller must count it
    // in dataSize.
    std::string bytes(reinterpret_cast<const char*>(data), data ? dataSize : 0);
    std::string name = valueName ? valueName : "";
    return WithKey(key, KEY_SET_VALUE, [&](Store& s, const KeyRef& k) {
        return Mutate(s, k.hive, [&](fl::reg::Hive& h) {
            // Ensure with true also lists a key that was only implied until now.
            h.Ensure(k.path, true).Set(name, type, bytes);
            return static_cast<LONG>(ERROR_SUCCESS);
        });
    });
}

LONG RegDeleteValue(HKEY key, const char* valueName) {
    std::string name = valueName ? valueName : "";
    return WithKey(key, KEY_SET_VALUE, [&](Store& s, const KeyRef& k) -> LONG {
        // Tested before Mutate, so a missing value costs neither a copy of the hive nor a write of
        // the file.
        if (!Loaded(s, k.hive).Find(k.path)->Find(name)) return ERROR_FILE_NOT_FOUND;
        return Mutate(s, k.hive, [&](fl::reg::Hive& h) {
            h.Find(k.path)->Erase(name);
            return static_cast<LONG>(ERROR_SUCCESS);
        });
    });
}

LONG RegDeleteKey(HKEY key, const char* subKey) {
    std::string sub = Normalize(subKey);
    // An empty name would mean the opened key itself, or even a root with its whole hive.
    if (sub.empty()) return ERROR_INVALID_PARAMETER;
    return WithKey(key, 0, [&](Store& s, const KeyRef& k) -> LONG {
        std::string full = Join(k.path, sub);
        fl::reg::Hive& live = Loaded(s, k.hive);
        if (!live.Find(full)) return ERROR_FILE_NOT_FOUND;
        // Only a key without subkeys is deleted, so a tree must be removed from the leaves up.
        // Handles still open on the deleted key get ERROR_KEY_DELETED from then on.
        if (!live.Children(full).empty()) return ERROR_ACCESS_DENIED;
        return Mutate(s, k.hive, [&](fl::reg::Hive& h) {
            h.Remove(full);
            return static_cast<LONG>(ERROR_SUCCESS);
        });
    });
}

LONG RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD*, char*, DWORD*, void*) {
    return WithKey(key, KEY_ENUMERATE_SUB_KEYS, [&](Store& s, const KeyRef& k) -> LONG {
        // The list is built anew for each call, ordered by upper-cased name. Deleting a subkey
        // moves the later ones down, so a caller that deletes while enumerating must not simply
        // advance the index.
        std::vector<std::string> children = Loaded(s, k.hive).Children(k.path);
        if (index >= children.size()) return ERROR_NO_MORE_ITEMS;
        return CopyName(children[index], name, nameSize);
    });
}

LONG RegEnumKey(HKEY key, DWORD index, char* name, DWORD nameSize) {
    // The size is a copy here, so the length written to it does not reach the caller.
    return RegEnumKeyEx(key, index, name, &nameSize, nullptr, nullptr, nullptr, nullptr);
}

LONG RegEnumValue(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD*, DWORD* type, BYTE* data,
                  DWORD* dataSize) {
    return WithKey(key, KEY_QUERY_VALUE, [&](Store& s, const KeyRef& k) -> LONG {
        const fl::reg::Key* target = Loaded(s, k.hive).Find(k.path);
        // Values come in the order they were first set. The computed AppData is not among them,
        // although a query by name finds it.
        if (index >= target->values.size()) return ERROR_NO_MORE_ITEMS;
        const fl::reg::Value& v = target->values[index];
        // If the name does not fit, neither type nor data is written.
        LONG rc = CopyName(v.name, name, nameSize);
        if (rc != ERROR_SUCCESS) return rc;
        if (type) *type = v.type;
        return CopyData(v.data, data, dataSize);
    });
}

// Every change is on disk already; only the handle is checked.
LONG RegFlushKey(HKEY key) {
    return WithKey(key, 0, [](Store&, const KeyRef&) { return static_cast<LONG>(ERROR_SUCCESS); });
}

namespace fl {

// Forgets both hives; each file is read again at its next use. Open handles survive and are
// checked against the new content.
void RegistryReload() {
    Store& s = TheStore();
    std::lock_guard<std::mutex> guard(s.lock);
    for (HiveState& h : s.hives) {
        h.loaded = false;
        h.hive = reg::Hive();
        h.problem.Empty();
    }
}

CString RegistryProblem(HKEY root) {
    int hive = RootHive(root);
    if (hive < 0) return CString();
    CString problem;
    {
        Store& s = TheStore();
        std::lock_guard<std::mutex> guard(s.lock);
        // Reads the file if that has not happened yet, so the answer does not depend on an earlier
        // access.
        Loaded(s, hive);
        problem = s.hives[hive].problem;
    }
    DeliverNotices();
    return problem;
}

void SetRegistryNoticeSink(RegistryNoticeSink sink) {
    {
        Notices& n = TheNotices();
        std::lock_guard<std::mutex> guard(n.lock);
        n.sink = sink;
    }
    // Notices queued before a sink was set are handed over now, on the calling thread. A null sink
    // leaves them queued.
    DeliverNotices();
}

CString RegistryFilePath(HKEY root) {
    int hive = RootHive(root);
    return hive < 0 ? CString() : HiveFile(hive);
}

BOOL RegReadString(HKEY root, const char* subKey, const char* name, CString& value) {
    HKEY k = nullptr;
    if (RegOpenKeyEx(root, subKey, 0, KEY_READ, &k) != ERROR_SUCCESS) return FALSE;
    DWORD type = 0, size = 0;
    BOOL ok = FALSE;
    // The first query passes no buffer and yields type and size; other types are refused before
    // anything is allocated. On every failure value keeps its old content.
    if (RegQueryValueEx(k, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
        std::string buf(size, '\0');
        if (RegQueryValueEx(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size) == ERROR_SUCCESS) {
            value = CString(buf.c_str());   // up to the first NUL
            ok = TRUE;
        }
    }
    RegCloseKey(k);
    return ok;
}

BOOL RegReadDword(HKEY root, const char* subKey, const char* name, DWORD& value) {
    HKEY k = nullptr;
    if (RegOpenKeyEx(root, subKey, 0, KEY_READ, &k) != ERROR_SUCCESS) return FALSE;
    DWORD type = 0, v = 0, size = sizeof v;
    // Data longer than v fails in the query, and shorter data is caught by the size, so value is
    // only set from a full REG_DWORD.
    BOOL ok = RegQueryValueEx(k, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size) == ERROR_SUCCESS &&
              type == REG_DWORD && size == 4;
    if (ok) value = v;
    RegCloseKey(k);
    return ok;
}

LONG RegWriteString(HKEY root, const char* subKey, const char* name, const char* value) {
    HKEY k = nullptr;
    // Creates the key when it is missing, so callers need not prepare it. That may write the file
    // once before the value writes it again.
    LONG rc = RegCreateKeyEx(root, subKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    std::string v = value ? value : "";
    // The terminator is counted, as REG_SZ data includes it: "abc" is stored as 4 bytes. A null
    // value is stored as an empty string of 1 byte.
    rc = RegSetValueEx(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()), static_cast<DWORD>(v.size() + 1));
    RegCloseKey(k);
    return rc;
}

LONG RegWriteDword(HKEY root, const char* subKey, const char* name, DWORD value) {
    HKEY k = nullptr;
    LONG rc = RegCreateKeyEx(root, subKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    // The result is that of the step that failed; on success the value is already in the file.
    rc = RegSetValueEx(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(k);
    return rc;
}

}  // namespace fl
