/*
 * Opens, creates, lists, renames and wipes files below a base folder, refusing symbolic links from
 * the base folder down. A relative name is split into plain parts, then each folder is opened
 * relative to the descriptor of the one before, so a folder renamed or swapped during the walk
 * cannot redirect the later steps. The last part is handled relative to the final folder
 * descriptor. Checks by name come first to give a precise result, and regular files are checked
 * again on the opened descriptor in OpenRegularFile. Fd closes whatever a failed step leaves open.
 */
#include "platform/SafeFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/FileSystem.h"

namespace fl {

namespace {

// Closes a descriptor when the walk leaves its scope.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { Reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }
    // Hands the descriptor to the caller, who must close it; the destructor then finds -1 and does
    // nothing.
    int Release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void Reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// Turns a relative name into its components, taking both slashes as separators: "a\b/c" gives "a",
// "b", "c". Absolute names and drive prefixes such as "C:" are refused. On success there is at
// least one part, which is why callers may use parts.back() unchecked; on failure parts may hold
// the components read so far.
bool SplitName(const char* name, std::vector<std::string>& parts) {
    if (!name || !*name) return false;
    std::string n(name);
    for (char& c : n)
        if (c == '\\') c = '/';
    if (n[0] == '/') return false;
    if (n.size() >= 2 && n[1] == ':' && ((n[0] >= 'A' && n[0] <= 'Z') || (n[0] >= 'a' && n[0] <= 'z'))) return false;
    size_t start = 0;
    for (;;) {
        size_t slash = n.find('/', start);
        std::string part = n.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // This also refuses empty parts, so "a//b" and "a/" fail, and "..", which would otherwise
        // climb out of the base folder.
        if (!IsPlainFileName(part.c_str())) return false;
        parts.push_back(part);
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

// The entry of `dir` called `name`, or with ignoreCase the first (in listing order) that
// equals it ignoring ASCII case. Empty when none.
std::string FindEntry(int dir, const std::string& name, bool ignoreCase) {
    struct stat st;
    // An exact match wins at once, even when other spellings of the name exist beside it.
    if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return name;
    if (!ignoreCase || errno != ENOENT) return std::string();
    // closedir closes the descriptor it was given, so the listing runs on a duplicate and the
    // caller's `dir` stays open.
    int dup = fcntl(dir, F_DUPFD_CLOEXEC, 0);
    if (dup < 0) return std::string();
    DIR* d = fdopendir(dup);
    if (!d) {
        ::close(dup);
        return std::string();
    }
    rewinddir(d);
    CString best;
    while (dirent* e = readdir(d)) {
        if (CompareNoCase(e->d_name, name) != 0) continue;
        CString cand(e->d_name);
        // readdir returns entries in no fixed order; keeping the smallest by FileNameLess makes
        // the choice repeatable when, say, "Map.txt" and "MAP.txt" both match "map.txt".
        if (best.IsEmpty() || FileNameLess(cand, best)) best = cand;
    }
    closedir(d);
    return best.Str();
}

// Opens the folder `name` inside `dir` without following a link.
SafeResult OpenFolder(int dir, const std::string& name, int* out) {
    struct stat st;
    if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? SafeResult::notFound : SafeResult::ioError;
    if (S_ISLNK(st.st_mode)) return SafeResult::linkRefused;
    if (!S_ISDIR(st.st_mode)) return SafeResult::notFound;
    // O_NOFOLLOW repeats the link check at the open itself, in case the entry was replaced after
    // fstatat.
    int fd = openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ELOOP ? SafeResult::linkRefused : SafeResult::ioError;
    *out = fd;
    return SafeResult::ok;
}

// Opens the base folder itself, refusing a link (also one written with a trailing
// slash, which would make the kernel follow it).
SafeResult OpenBase(const char* base, Fd& dir) {
    if (!base || !*base) return SafeResult::badName;
    std::string path(base);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    dir.Reset(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.Get() >= 0) return SafeResult::ok;
    // The lstat below may overwrite errno, so the reason of the failed open is kept for the
    // caller.
    int err = errno;
    struct stat st;
    // With O_DIRECTORY the open can report a link as ENOTDIR, just like a plain file in that
    // place, so the entry itself is examined to tell the two apart.
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return SafeResult::linkRefused;
    errno = err;
    return err == ENOENT || err == ENOTDIR ? SafeResult::notFound : SafeResult::ioError;
}

// Walks base + all components but the last; `dir` receives the last folder.
SafeResult WalkFolders(const char* base, const std::vector<std::string>& parts, bool ignoreCase, bool create,
                       Fd& dir, CString& path) {
    SafeResult r = OpenBase(base, dir);
    if (r != SafeResult::ok) return r;
    path = base;
    while (path.GetLength() > 1 && path[path.GetLength() - 1] == '/') path = path.Left(path.GetLength() - 1);
    // The loop stops before the last part, which the caller handles; a single-part name leaves
    // `dir` at the base folder.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        std::string actual = FindEntry(dir.Get(), parts[i], ignoreCase);
        if (actual.empty()) {
            if (!create) return SafeResult::notFound;
            // EEXIST is accepted because another process may have made the entry meanwhile;
            // OpenFolder below still refuses it unless it is a real folder.
            if (mkdirat(dir.Get(), parts[i].c_str(), 0700) != 0 && errno != EEXIST) return SafeResult::ioError;
            actual = parts[i];
        }
        int next = -1;
        SafeResult r = OpenFolder(dir.Get(), actual, &next);
        if (r != SafeResult::ok) return r;
        // Closes the parent as it moves down, so the walk holds no chain of descriptors however
        // deep the name goes.
        dir.Reset(next);
        // The path is built from the spelling found on disk, not the one asked for.
        path += "/";
        path += actual.c_str();
    }
    return SafeResult::ok;
}

// Splits the name and walks to the folder that holds its last component.
SafeResult WalkToParent(const char* base, const char* relName, bool ignoreCase, bool create, Fd& dir,
                        std::vector<std::string>& parts, CString& path) {
    if (!SplitName(relName, parts)) return SafeResult::badName;
    return WalkFolders(base, parts, ignoreCase, create, dir, path);
}

// Drops O_NONBLOCK again once the open has shown the file is regular.
void MakeBlocking(int fd) {
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

// Every name in an open folder but "." and "..", from its first entry.
bool ReadNames(int dirFd, std::vector<std::string>& names) {
    int dup = fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (dup < 0) return false;
    DIR* d = fdopendir(dup);
    if (!d) {
        ::close(dup);
        return false;
    }
    // The duplicate shares the folder's read position with every other listing of it.
    rewinddir(d);
    while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
    closedir(d);
    return true;
}

// Empties the folder behind the descriptor, depth first, and leaves the folder itself in place.
// The first failure ends the work, and what was removed by then stays removed. Recursion holds one
// open descriptor per level of nesting.
bool WipeAt(int dirFd) {
    std::vector<std::string> names;
    // The names are collected before anything is deleted, since removing entries during a readdir
    // pass leaves it unspecified what the pass still returns.
    if (!ReadNames(dirFd, names)) return false;
    for (const std::string& name : names) {
        struct stat st;
        if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // An entry that vanished since the listing is already what the wipe wants.
            if (errno == ENOENT) continue;
            return false;
        }
        if (S_ISDIR(st.st_mode)) {
            Fd sub(openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (sub.Get() < 0 || !WipeAt(sub.Get())) return false;
            // AT_REMOVEDIR works on an empty folder only, hence the recursion first; an entry
            // added meanwhile makes this step fail.
            if (unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0) return false;
        } else if (unlinkat(dirFd, name.c_str(), 0) != 0 && errno != ENOENT) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool IsPlainFileName(const char* name) {
    if (!name || !*name) return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    for (const char* p = name; *p; ++p) {
        // Without the cast, a byte such as 0xC3 of a UTF-8 name would be -61 where char is signed,
        // fall below 0x20 and be refused as a control character.
        unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\') return false;
    }
    return true;
}

// Opens one entry of an already open folder, with no walk. The name must be a single component, so
// it cannot lead out of folderFd. The caller owns the descriptor returned in `fd`; with a null
// `fd` the call only tests that the file can be opened.
SafeResult SafeOpenInFolder(int folderFd, const char* name, int access, int* fd) {
    if (!IsPlainFileName(name)) return SafeResult::badName;
    struct stat st;
    if (fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? SafeResult::notFound : SafeResult::ioError;
    if (S_ISLNK(st.st_mode)) return SafeResult::linkRefused;
    if (!S_ISREG(st.st_mode)) return SafeResult::notRegular;
    // The entry may have been swapped between the check and the open: the open checks again.
    int opened = -1;
    // Only the access mode is taken from the caller: O_RDWR | O_TRUNC arrives as O_RDWR, so flags
    // that create or cut a file have no effect here.
    SafeResult r = OpenRegularFile(folderFd, name, (access & O_ACCMODE) | O_NOFOLLOW, &opened);
    // The entry existed a moment ago, so a notFound now means it changed during the call and is
    // reported as an error, not as absence.
    if (r != SafeResult::ok) return r == SafeResult::notFound ? SafeResult::ioError : r;
    if (fd)
        *fd = opened;
    else
        ::close(opened);
    return SafeResult::ok;
}

// The common open for regular files. Links are followed unless the caller passes O_NOFOLLOW, and
// `mode` matters only with O_CREAT. errno is left describing the failure for callers that report
// it.
SafeResult OpenRegularFile(int folderFd, const char* path, int flags, int* fd, mode_t mode) {
    if (!path || !*path) {
        errno = ENOENT;
        return SafeResult::notFound;
    }
    int opened;
    do {
        // O_NONBLOCK keeps the open from waiting on a pipe that has no peer; the file type is
        // known only afterwards.
        opened = openat(folderFd, path, flags | O_NONBLOCK | O_CLOEXEC, mode);
    } while (opened < 0 && errno == EINTR);
    if (opened < 0) {
        const int err = errno;
        SafeResult r = SafeResult::ioError;
        if (err == ENOENT) r = SafeResult::notFound;
        // Without O_NOFOLLOW, ELOOP means too many links in the path, which stays an ioError.
        if (err == ELOOP && (flags & O_NOFOLLOW)) r = SafeResult::linkRefused;
        // A pipe without a reader refuses a non-blocking writer; a folder any writer.
        if (err == ENXIO || err == EISDIR) r = SafeResult::notRegular;
        errno = err;
        return r;
    }
    Fd file(opened);
    struct stat st;
    // fstat looks at what was really opened, so a change of the name after the open makes no
    // difference.
    if (fstat(file.Get(), &st) != 0) return SafeResult::ioError;
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return SafeResult::notRegular;
    }
    MakeBlocking(file.Get());
    if (fd) *fd = file.Release();
    return SafeResult::ok;
}

// Finds and opens a file that must exist, creating nothing. With ignoreCase, base "/data" and the
// name "maps/A.TXT" can yield the path "/data/Maps/a.txt". `path` and `fd` are written only on
// success.
SafeResult SafeOpenExisting(const char* base, const char* relName, int access, int* fd, CString* path,
                            SafeLookupOptions options) {
    std::vector<std::string> parts;
    Fd dir;
    CString found;
    SafeResult r = WalkToParent(base, relName, options.ignoreCase, false, dir, parts, found);
    if (r != SafeResult::ok) return r;
    std::string actual = FindEntry(dir.Get(), parts.back(), options.ignoreCase);
    if (actual.empty()) return SafeResult::notFound;
    int opened = -1;
    r = SafeOpenInFolder(dir.Get(), actual.c_str(), access, &opened);
    if (r != SafeResult::ok) return r;
    if (path) *path = found + "/" + actual.c_str();
    if (fd)
        *fd = opened;
    else
        ::close(opened);
    return SafeResult::ok;
}

// Opens, and with options.create makes, each folder of relFolder, matching case exactly. `failed`
// is moved along before each step, so on an error it names the folder where the walk stopped;
// success empties it.
SafeResult SafeOpenFolder(const char* base, const char* relFolder, int* fd, SafeFolderOptions options,
                          CString* failed) {
    CString path(base ? base : "");
    while (path.GetLength() > 1 && path[path.GetLength() - 1] == '/') path = path.Left(path.GetLength() - 1);
    if (failed) *failed = path;
    std::vector<std::string> parts;
    if (!SplitName(relFolder, parts)) return SafeResult::badName;
    Fd dir;
    SafeResult r = OpenBase(base, dir);
    if (r != SafeResult::ok) return r;
    for (const std::string& part : parts) {
        path += "/";
        path += part.c_str();
        if (failed) *failed = path;
        // The folder is created without looking first; EEXIST is fine because the checks below
        // apply to old and new folders alike.
        if (options.create && mkdirat(dir.Get(), part.c_str(), 0700) != 0 && errno != EEXIST)
            return SafeResult::ioError;
        struct stat st;
        if (fstatat(dir.Get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? SafeResult::notFound : SafeResult::ioError;
        if (S_ISLNK(st.st_mode)) return SafeResult::linkRefused;
        if (!S_ISDIR(st.st_mode)) return SafeResult::notFolder;
        Fd next(openat(dir.Get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.Get() < 0) return errno == ELOOP ? SafeResult::linkRefused : SafeResult::ioError;
        // What was opened is checked, not the name: it may have been swapped meanwhile.
        if (fstat(next.Get(), &st) != 0) return SafeResult::ioError;
        // Mode 0755 passes, while 0775 is refused for its group write bit. The base folder itself
        // is not put to this test, only the folders below it.
        if (options.ownOnly && (st.st_uid != geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0))
            return SafeResult::notOwned;
        // Release gives up ownership before Reset takes it; otherwise `next` would close the
        // descriptor that `dir` now holds.
        dir.Reset(next.Release());
    }
    if (failed) failed->Empty();
    if (fd) *fd = dir.Release();
    return SafeResult::ok;
}

// Lists everything but folders: links and pipes are included, because the entry itself is
// examined. On failure `names` keeps its old content.
bool SafeListFolder(int folderFd, std::vector<CString>* names) {
    std::vector<std::string> all;
    if (!ReadNames(folderFd, all)) return false;
    names->clear();
    for (const std::string& name : all) {
        struct stat st;
        // An entry whose type cannot be read is kept in the list, so a later open reports the
        // problem.
        if (fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) continue;
        names->emplace_back(name.c_str());
    }
    std::sort(names->begin(), names->end(), FileNameLess);
    return true;
}

SafeResult SafeOpenForRead(const char* base, const char* relName, int* fd, CString* path, SafeLookupOptions options) {
    return SafeOpenExisting(base, relName, O_RDONLY, fd, path, options);
}

// Passing no descriptor makes the call open the file and close it again, so ok means that it could
// be opened for reading, not merely that the name exists.
SafeResult SafeLookup(const char* base, const char* relName, CString* path, SafeLookupOptions options) {
    return SafeOpenForRead(base, relName, nullptr, path, options);
}

// Opens a file for writing from empty, reusing an existing regular file or creating it. Missing
// folders are made only with createFolders, and may remain when a later step fails.
SafeResult SafeCreateForWrite(const char* base, const char* relName, int* fd, bool createFolders, CString* path) {
    std::vector<std::string> parts;
    Fd dir;
    CString found;
    SafeResult r = WalkToParent(base, relName, false, createFolders, dir, parts, found);
    if (r != SafeResult::ok) return r;
    const char* name = parts.back().c_str();
    struct stat st;
    // When nothing is there, the open below creates it; an unsuitable entry is refused before
    // anything is opened.
    if (fstatat(dir.Get(), name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode)) return SafeResult::linkRefused;
        if (!S_ISREG(st.st_mode)) return SafeResult::notRegular;
    }
    int opened = -1;
    r = OpenRegularFile(dir.Get(), name, O_WRONLY | O_CREAT | O_NOFOLLOW, &opened);
    if (r != SafeResult::ok) return r == SafeResult::notFound ? SafeResult::ioError : r;
    Fd file(opened);
    // The old content is cut here rather than with O_TRUNC, once the descriptor is known to be a
    // regular file.
    if (ftruncate(file.Get(), 0) != 0) return SafeResult::ioError;
    if (path) *path = found + "/" + name;
    if (fd) *fd = file.Release();
    return SafeResult::ok;
}

// Creates a file that must not exist yet, readable and writable by its owner alone; the folders in
// its name must already be there.
SafeResult SafeCreateNew(const char* base, const char* relName, int* fd) {
    std::vector<std::string> parts;
    Fd dir;
    CString found;
    SafeResult r = WalkToParent(base, relName, false, false, dir, parts, found);
    if (r != SafeResult::ok) return r;
    // O_EXCL fails on any existing name, a dangling link included, and never follows one.
    Fd file(openat(dir.Get(), parts.back().c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.Get() < 0) return errno == EEXIST ? SafeResult::exists : SafeResult::ioError;
    if (fd) *fd = file.Release();
    return SafeResult::ok;
}

// Moves a regular file within the base folder without replacing a target. Both parent folders must
// exist; `path` is only scratch space for the two walks.
SafeResult SafeRename(const char* base, const char* fromName, const char* toName) {
    std::vector<std::string> from, to;
    Fd fromDir, toDir;
    CString path;
    SafeResult r = WalkToParent(base, fromName, false, false, fromDir, from, path);
    if (r == SafeResult::ok) r = WalkToParent(base, toName, false, false, toDir, to, path);
    if (r != SafeResult::ok) return r;
    struct stat st;
    if (fstatat(fromDir.Get(), from.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? SafeResult::notFound : SafeResult::ioError;
    if (S_ISLNK(st.st_mode)) return SafeResult::linkRefused;
    if (!S_ISREG(st.st_mode)) return SafeResult::notRegular;
    // RENAME_NOREPLACE lets the kernel test the target and rename in one step.
    if (renameat2(fromDir.Get(), from.back().c_str(), toDir.Get(), to.back().c_str(), RENAME_NOREPLACE) == 0)
        return SafeResult::ok;
    if (errno == EEXIST) return SafeResult::exists;
    // EINVAL and ENOSYS can mean that the file system or the kernel lacks this call, which leads
    // to the fallback; another error, such as a move across file systems, ends here.
    if (errno != EINVAL && errno != ENOSYS) return SafeResult::ioError;
    // A file system without the no-replace rename: check, then rename.
    if (fstatat(toDir.Get(), to.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return SafeResult::exists;
    if (renameat(fromDir.Get(), from.back().c_str(), toDir.Get(), to.back().c_str()) != 0) return SafeResult::ioError;
    return SafeResult::ok;
}

bool SafeWipeFolder(const char* folder) {
    if (!folder || !*folder) {
        errno = EINVAL;
        return false;
    }
    Fd dir;
    SafeResult r = OpenBase(folder, dir);
    // OpenBase may have left another errno from its open, so the link case is set explicitly.
    if (r == SafeResult::linkRefused) errno = ELOOP;
    return r == SafeResult::ok && WipeAt(dir.Get());
}

bool SafeWipeFolderAt(int folderFd) { return WipeAt(folderFd); }

const char* SafeResultText(SafeResult r) {
    switch (r) {
        case SafeResult::ok: return "ok";
        case SafeResult::badName: return "the name is not a plain relative name";
        case SafeResult::notFound: return "the file was not found";
        case SafeResult::notRegular: return "the name is not a regular file";
        case SafeResult::linkRefused: return "the path contains a symbolic link";
        case SafeResult::exists: return "the name is already taken";
        case SafeResult::notFolder: return "the name is not a folder";
        case SafeResult::notOwned: return "the folder is not the user's own or others may write to it";
        case SafeResult::ioError: return "the file could not be opened";
    }
    return "unknown";
}

}  // namespace fl
