/*
 * Puts a batch of files into one folder so that they get their final names only at the end. After
 * Open, each file goes through BeginFile, Write and EndFile under a temporary name recorded in
 * items_; Commit then renames them all, or Abort deletes them. Both work through the descriptor
 * dir_, not the path.
 */
#include "link/packages/PackageFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

int OpenFolder(const std::string& path)
{
    return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

PackageFolder::~PackageFolder()
{
    // Abort deletes through dir_, so it has to run before Close.
    if (!committed_) Abort();
    Close();
}

void PackageFolder::Close()
{
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (dir_ >= 0) close(dir_);
    dir_ = -1;
}

BOOL PackageFolder::Open(const char* folder)
{
    Close();
    items_.clear();
    committed_ = false;
    std::string path = folder ? folder : "";
    // A trailing slash would make the last component followed even if it is a link.
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path.empty()) return FALSE;
    dir_ = OpenFolder(path);
    if (dir_ < 0 && errno == ENOENT && mkdir(path.c_str(), 0700) == 0) dir_ = OpenFolder(path);
    return dir_ >= 0;
}

BOOL PackageFolder::Open(int folderFd)
{
    Close();
    items_.clear();
    committed_ = false;
    // A duplicate, so Close leaves the caller's own descriptor open.
    dir_ = folderFd >= 0 ? fcntl(folderFd, F_DUPFD_CLOEXEC, 0) : -1;
    return dir_ >= 0;
}

BOOL PackageFolder::BeginFile(const char* name)
{
    if (dir_ < 0 || fd_ >= 0) return FALSE;
    char temp[64];
    for (unsigned attempt = 0; attempt < 100; attempt++) {
        // Process 1234's third file is first tried as .pkg-1234-2-0.part; if that name is taken,
        // O_EXCL fails with EEXIST and the next number is tried.
        snprintf(temp, sizeof temp, ".pkg-%ld-%zu-%u.part", static_cast<long>(getpid()),
                 items_.size(), attempt);
        fd_ = openat(dir_, temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ >= 0 || errno != EEXIST) break;
    }
    if (fd_ < 0) return FALSE;
    items_.push_back({temp, name});
    return TRUE;
}

BOOL PackageFolder::Write(const void* data, size_t len)
{
    const char* p = static_cast<const char*>(data);
    while (len > 0) {
        ssize_t n = write(fd_, p, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return FALSE;
        p += n;
        len -= static_cast<size_t>(n);
    }
    return TRUE;
}

BOOL PackageFolder::EndFile()
{
    if (fd_ < 0) return FALSE;
    // Some write errors show up only at close, so its result counts.
    int rc = close(fd_);
    fd_ = -1;
    return rc == 0;
}

BOOL PackageFolder::Commit(CString& failedName)
{
    failedName.Empty();
    if (dir_ < 0 || fd_ >= 0) return FALSE;
    // A folder in the way would make a rename fail half-way: check all first.
    for (const Item& item : items_) {
        struct stat st;
        if (fstatat(dir_, item.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
            // Copied before Abort, which clears items_ and with it the item referred to.
            failedName = item.name.c_str();
            Abort();
            return FALSE;
        }
    }
    // Names that differ only in case stand for the same file to the gateway's
    // uploads: the old one goes.
    std::vector<std::string> stale;
    int listFd = dup(dir_);
    DIR* d = listFd >= 0 ? fdopendir(listFd) : nullptr;
    if (!d && listFd >= 0) close(listFd);
    if (d) {
        // The duplicate shares its read position with dir_, so the listing must start over.
        rewinddir(d);
        while (dirent* e = readdir(d)) {
            for (const Item& item : items_) {
                // An exact match is left out because the rename replaces it: for a new index.html,
                // an old Index.html is stale.
                if (item.name != e->d_name && fl::CompareNoCase(item.name, e->d_name) == 0) {
                    stale.push_back(e->d_name);
                    break;
                }
            }
        }
        closedir(d);
    }
    for (size_t i = 0; i < items_.size(); i++) {
        if (renameat(dir_, items_[i].temp.c_str(), dir_, items_[i].name.c_str()) != 0) {
            failedName = items_[i].name.c_str();
            // With five items and a failure at i = 2, items 0 and 1 go under their final names and
            // 2 to 4 under their temporary ones.
            for (size_t k = 0; k < i; k++) unlinkat(dir_, items_[k].name.c_str(), 0);
            for (size_t k = i; k < items_.size(); k++) unlinkat(dir_, items_[k].temp.c_str(), 0);
            items_.clear();
            return FALSE;
        }
    }
    // Old spellings go only after every rename has worked.
    for (const std::string& name : stale) {
        struct stat st;
        if (fstatat(dir_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
            unlinkat(dir_, name.c_str(), 0);
    }
    committed_ = true;
    return TRUE;
}

// The folder stays open and the list ends up empty, so a second call finds nothing to delete.
void PackageFolder::Abort()
{
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (dir_ >= 0) {
        for (const Item& item : items_) unlinkat(dir_, item.temp.c_str(), 0);
    }
    items_.clear();
}
