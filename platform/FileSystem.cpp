/*
 * Offers Win32-style file calls on top of POSIX ones, with Fail turning errno into the last error.
 * CFileFind works on a snapshot: FindFile reads the whole folder, keeps the matching names with
 * their stat data and sorts them, and FindNextFile then only moves an index over that list. The
 * getters read the entry just before the index, so they give empty or zero values until
 * FindNextFile has been called once.
 */
#include "platform/FileSystem.h"

#include "platform/SafeFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/WinError.h"

namespace {

// The result is FALSE in every case, so a caller can report and leave in one statement.
BOOL Fail(int err) {
    SetLastError(Win32ErrorFromErrno(err));
    return FALSE;
}

// On a mismatch the last '*' swallows one more character and matching resumes after it. With
// "*.upg" and "a.b.upg" the first dot matches but 'u' meets 'b', so the star grows until it covers
// "a.b" and ".upg" fits the rest.
bool MatchFrom(const char* p, const char* n) {
    // Iterative '*' matching with one backtrack point: linear in practice, never exponential.
    const char* starP = nullptr;
    const char* starN = nullptr;
    while (*n) {
        if (*p == '*') {
            starP = ++p;
            starN = n;
        } else if (*p == '?' || (*p && fl::AsciiLower(*p) == fl::AsciiLower(*n))) {
            ++p;
            ++n;
        } else if (starP) {
            p = starP;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (*p == '*') ++p;
    return *p == '\0';
}

}  // namespace

bool FileNameLess(const CString& a, const CString& b) {
    // Folded to upper case as the original's file system sorted, so '_' follows the letters.
    std::string_view x = a.View(), y = b.View();
    for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
        unsigned char cx = static_cast<unsigned char>(fl::AsciiUpper(x[i]));
        unsigned char cy = static_cast<unsigned char>(fl::AsciiUpper(y[i]));
        if (cx != cy) return cx < cy;
    }
    if (x.size() != y.size()) return x.size() < y.size();
    // Names that differ only in case, such as "A.txt" and "a.txt", still get a fixed order; only
    // identical names compare as equal.
    return x < y;
}

bool MatchFileNamePattern(const char* pattern, const char* name) {
    if (!pattern || !name) return false;
    // MatchFrom would demand a real dot here and turn down a name like "README".
    if (std::strcmp(pattern, "*.*") == 0) return true;
    return MatchFrom(pattern, name);
}

BOOL CFileFind::FindFile(const char* pattern, DWORD) {
    Close();
    CString full(pattern && *pattern ? pattern : "*.*");
    int slash = full.ReverseFind('/');
    CString namePattern = slash < 0 ? full : full.Mid(slash + 1);
    folder_ = slash < 0 ? CString(".") : (slash == 0 ? CString("/") : full.Left(slash));
    if (namePattern.IsEmpty()) namePattern = "*.*";

    DIR* dir = opendir(folder_);
    if (!dir) return Fail(errno == ENOENT ? ENOENT : errno);
    while (dirent* d = readdir(dir)) {
        if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
        if (!MatchFileNamePattern(namePattern, d->d_name)) continue;
        struct stat st;
        // Links are followed, so a link to a folder counts as a folder; a dangling link fails the
        // first call and is listed with the data of the link itself.
        if (fstatat(dirfd(dir), d->d_name, &st, 0) != 0 && fstatat(dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;   // vanished meanwhile
        entries_.push_back(Entry{CString(d->d_name), S_ISDIR(st.st_mode), static_cast<uint64_t>(st.st_size), st.st_mtime,
                                 static_cast<unsigned>(st.st_mode)});
    }
    closedir(dir);
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return FileNameLess(a.name, b.name); });
    if (entries_.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    return TRUE;
}

// With three entries the calls return TRUE, TRUE, FALSE, and the third has still selected a valid
// entry. A fourth fails with ERROR_NO_MORE_FILES and leaves the last entry current.
BOOL CFileFind::FindNextFile() {
    if (next_ >= entries_.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    ++next_;
    return next_ < entries_.size();
}

void CFileFind::Close() {
    entries_.clear();
    next_ = 0;
    folder_.Empty();
}

const CFileFind::Entry* CFileFind::Current() const {
    return next_ >= 1 && next_ <= entries_.size() ? &entries_[next_ - 1] : nullptr;
}

CString CFileFind::GetFileName() const { return Current() ? Current()->name : CString(); }

CString CFileFind::GetFilePath() const {
    if (!Current()) return CString();
    return folder_ == "/" ? "/" + Current()->name : folder_ + "/" + Current()->name;
}

CString CFileFind::GetFileTitle() const {
    CString name = GetFileName();
    int dot = name.ReverseFind('.');
    // A dot at index 0 starts no extension: ".profile" stays whole, while "a.tar.gz" becomes
    // "a.tar".
    return dot <= 0 ? name : name.Left(dot);
}

BOOL CFileFind::IsDirectory() const { return Current() && Current()->directory; }

BOOL CFileFind::IsReadOnly() const { return Current() && !(Current()->mode & S_IWUSR); }

BOOL CFileFind::IsHidden() const { return Current() && Current()->name.GetAt(0) == '.'; }

uint64_t CFileFind::GetLength() const { return Current() ? Current()->size : 0; }

time_t CFileFind::GetLastWriteTime() const { return Current() ? Current()->mtime : 0; }

DWORD GetFileAttributes(const char* path) {
    struct stat st;
    if (!path || stat(path, &st) != 0) {
        Fail(path ? errno : EINVAL);
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD attrs = S_ISDIR(st.st_mode) ? DWORD(FILE_ATTRIBUTE_DIRECTORY) : 0;
    if (!(st.st_mode & S_IWUSR)) attrs |= FILE_ATTRIBUTE_READONLY;
    const char* base = std::strrchr(path, '/');
    base = base ? base + 1 : path;
    if (base[0] == '.' && std::strcmp(base, ".") != 0 && std::strcmp(base, "..") != 0) attrs |= FILE_ATTRIBUTE_HIDDEN;
    return attrs ? attrs : FILE_ATTRIBUTE_NORMAL;
}

BOOL PathFileExists(const char* path) {
    struct stat st;
    return path && stat(path, &st) == 0;
}

BOOL PathIsDirectory(const char* path) {
    struct stat st;
    return path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

BOOL CreateDirectory(const char* path, void*) {
    if (!path || !*path) return Fail(ENOENT);
    if (mkdir(path, 0700) != 0) return Fail(errno);
    return TRUE;
}

BOOL RemoveDirectory(const char* path) {
    if (!path || rmdir(path) != 0) return Fail(path ? errno : EINVAL);
    return TRUE;
}

BOOL DeleteFile(const char* path) {
    struct stat st;
    // lstat, so a link is removed itself, whatever it points to. Folders get one fixed error,
    // since unlink's errno for them differs between systems.
    if (!path || lstat(path, &st) != 0) return Fail(path ? errno : EINVAL);
    if (S_ISDIR(st.st_mode)) return Fail(EACCES);
    if (unlink(path) != 0) return Fail(errno);
    return TRUE;
}

BOOL CopyFile(const char* from, const char* to, BOOL failIfExists) {
    if (!from || !to) return Fail(EINVAL);
    // Only a regular file is copied: a pipe would hold the copy for ever.
    int in = -1;
    if (fl::OpenRegularFile(AT_FDCWD, from, O_RDONLY, &in) != fl::SafeResult::ok)
        return Fail(errno == EISDIR ? EACCES : errno);
    // O_EXCL makes the existence test and the creation one step. O_TRUNC empties an existing
    // target in place, which is why its mode survives; 0600 counts only for a new file.
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : O_TRUNC);
    int out = open(to, flags, 0600);
    if (out < 0) {
        int err = errno;
        close(in);
        if (err == EEXIST) {
            SetLastError(ERROR_FILE_EXISTS);
            return FALSE;
        }
        return Fail(err);
    }
    char buf[64 * 1024];
    int err = 0;
    for (;;) {
        ssize_t n = read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            err = errno;
            break;
        }
        if (n == 0) break;
        // write may take less than asked: if it accepts 40000 of 65536 bytes, the next round
        // offers the remaining 25536.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(out, buf + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) {
                err = errno;
                break;
            }
            done += w;
        }
        if (err) break;
    }
    close(in);
    // close can report a write error that was held back; an earlier error takes precedence.
    if (close(out) != 0 && !err) err = errno;
    if (err) return Fail(err);
    return TRUE;
}

BOOL MoveFile(const char* from, const char* to) {
    if (!from || !to) return Fail(EINVAL);
    struct stat st;
    // rename would silently replace an existing target, so a taken name is refused here; with
    // lstat a dangling link counts as taken.
    if (lstat(to, &st) == 0) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    if (rename(from, to) != 0) return Fail(errno);
    return TRUE;
}

CString GetCurrentDirectoryString() {
    std::string buf(256, '\0');
    for (;;) {
        if (getcwd(buf.data(), buf.size())) return CString(buf.c_str());
        if (errno != ERANGE) return CString();
        buf.resize(buf.size() * 2);
    }
}

DWORD GetCurrentDirectory(DWORD bufferLength, char* buffer) {
    CString cwd = GetCurrentDirectoryString();
    if (cwd.IsEmpty()) {
        Fail(errno);
        return 0;
    }
    DWORD need = static_cast<DWORD>(cwd.GetLength());
    // "/home/ab" has 8 characters: a buffer of 8 stays untouched and returns 9, a buffer of 9 is
    // filled and returns 8.
    if (!buffer || bufferLength <= need) return need + 1;
    std::memcpy(buffer, cwd.GetString(), need + 1);
    return need;
}

BOOL SetCurrentDirectory(const char* path) {
    if (!path || chdir(path) != 0) return Fail(path ? errno : EINVAL);
    return TRUE;
}

BOOL CreateDirectoryTree(const char* path) {
    if (!path || !*path) return Fail(ENOENT);
    std::string p(path);
    // For "/a/b" this makes "/a" at i = 2 and "/a/b" at i = 4, the end of the string; starting at
    // 1 skips the empty level before a leading slash.
    for (size_t i = 1; i <= p.size(); ++i) {
        if (i < p.size() && p[i] != '/') continue;
        std::string level = p.substr(0, i);
        if (mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) return Fail(errno);
    }
    // mkdir reports EEXIST for a plain file of that name too, so the last level is checked to be a
    // folder.
    if (!PathIsDirectory(path)) return Fail(ENOTDIR);
    return TRUE;
}
