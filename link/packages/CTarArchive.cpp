/*
 * Builds tar archives of HTML pages, a directory header per page set followed by its pages.
 * AddDirectory starts a fresh archive and hands each sub-folder to the subclass's AddPageSet,
 * which passes its page list to AddPages; that and AddFile both end in AddOpenFile, where the
 * blocks are written. The archive is reopened for each member, so all that lasts between calls is
 * dirWritten_, whether the current set's header is out, and status_, the last result.
 */
#include "link/packages/CTarArchive.h"

#include "platform/FileSystem.h"
#include "platform/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

const char* const kWebAuthPages[] = {
    "loginsuccess.html",      "loginfailure.html",        "loginalreadydone.html", "logoutsuccess.html",
    "logoutbasicauthsuccess.html", "logoutfailure.html", "loginchallenge.html",   "loginchallengetimeout.html",
    "formlogin.html",         "filenotfound.html",
};

const char* const kHttpAlgPages[] = {
    "compressionforbidden.html", "contentforbidden.html", "urlforbidden.html",
    "restrictedsitenotice.html", "reclassifyurl.html",
};

// Indexed by the TAR_STATUS_ values, so the order must follow that enum: TAR_STATUS_TOO_BIG is 4
// and picks "File too big."
const char* const kStatusTexts[] = {
    "Could not create archive.",
    "Directory already exsists in this tar-file.",
    "Could not open HTML file.",
    "Out of memory.",
    "File too big.",
    "Could not read HTML file.",
    "No HTML files found.",
    "",
    "File name too long.",
};

std::string Lower(std::string s)
{
    for (char& c : s) c = fl::AsciiLower(c);
    return s;
}

std::string LastComponent(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool WriteAll(FILE* f, const void* data, size_t len)
{
    return fwrite(data, 1, len, f) == len;
}

struct FileCloser {
    void operator()(FILE* f) const { fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

}  // namespace

CString CTarArchive::GetStatusText() const
{
    if (status_ < 0 || static_cast<size_t>(status_) >= sizeof kStatusTexts / sizeof kStatusTexts[0]) return CString();
    return CString(kStatusTexts[status_]);
}

// Clearing dirWritten_ makes the next member search the archive for its directory again.
BOOL CTarArchive::Fail(int status)
{
    status_ = status;
    dirWritten_ = FALSE;
    return FALSE;
}

int CTarArchive::AddDirectory(const char* archiveName, const char* folder)
{
    std::string base = folder ? folder : "";
    if (base.empty() || base.back() != '/') base += '/';
    std::string archivePath = base + (archiveName ? archiveName : "");
    // AddOpenFile appends to whatever is there, so an archive left from an earlier run has to go
    // first; a missing one is no error.
    unlink(archivePath.c_str());
    bool added = false;
    CFileFind find;
    for (BOOL more = find.FindFile((base + "*").c_str()); more;) {
        // FindNextFile loads the current entry and answers whether another follows, so the last
        // entry is still handled when more is FALSE.
        more = find.FindNextFile();
        struct stat st;
        if (lstat(find.GetFilePath(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        // A sub-folder with none of the listed pages also answers 0 and ends the whole run, with
        // the status AddPages set.
        if (AddPageSet(archivePath.c_str(), find.GetFilePath()) == 0) return 0;
        added = true;
    }
    if (!added) {
        status_ = TAR_STATUS_NO_PAGES;
        return 0;
    }
    status_ = TAR_STATUS_DONE;
    return TAR_STATUS_DONE;
}

int CTarArchive::AddPages(const char* archivePath, const char* pageSetFolder, const char* const* names,
                          size_t count)
{
    std::string folder = pageSetFolder ? pageSetFolder : "";
    // The member names are in lower case whatever the folder's own case.
    std::string dirName = Lower(LastComponent(folder)) + "/";
    int added = 0;
    for (size_t i = 0; i < count; i++) {
        // Page names are matched ignoring case, as on the system they came from;
        // only regular files count.
        CString path;
        int fd = -1;
        fl::SafeLookupOptions options;
        options.ignoreCase = true;
        if (fl::SafeOpenForRead(folder.c_str(), names[i], &fd, &path, options) != fl::SafeResult::ok) continue;
        // The page is read through the descriptor the lookup checked, never opened again.
        if (!AddOpenFile(archivePath, dirName.c_str(), LastComponent(path.Str()).c_str(), fd)) return 0;
        added++;
    }
    if (added == 0) status_ = TAR_STATUS_NO_PAGES;
    // The next page set needs a header of its own.
    dirWritten_ = FALSE;
    return added;
}

BOOL CTarArchive::AddFile(const char* archivePath, const char* dirName, const char* filePath)
{
    int fd = -1;
    fl::OpenRegularFile(AT_FDCWD, filePath, O_RDONLY | O_NOFOLLOW, &fd);
    return AddOpenFile(archivePath, dirName, LastComponent(filePath ? filePath : "").c_str(), fd);
}

BOOL CTarArchive::AddOpenFile(const char* archivePath, const char* dirName, const char* pageName, int pageFd)
{
    // Once fdopen succeeds the stream owns the descriptor; when it fails the descriptor must be
    // closed by hand.
    FilePtr page(pageFd >= 0 ? fdopen(pageFd, "rb") : nullptr);
    if (!page) {
        if (pageFd >= 0) close(pageFd);
        return Fail(TAR_STATUS_NO_FILE);
    }
    std::string dir = dirName ? dirName : "";
    std::replace(dir.begin(), dir.end(), '\\', '/');
    std::string member = Lower(dir + pageName);
    // At most 99 characters, so a zero byte always ends the name in its field.
    if (member.size() >= TAR_NAME_FIELD) return Fail(TAR_STATUS_NAME_TOO_LONG);

    struct stat st;
    if (fstat(fileno(page.get()), &st) != 0 || !S_ISREG(st.st_mode)) return Fail(TAR_STATUS_NO_FILE);
    if (st.st_size > static_cast<off_t>(TAR_MAX_PAGE)) return Fail(TAR_STATUS_TOO_BIG);
    const size_t length = static_cast<size_t>(st.st_size);

    int fd = open(archivePath, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    FilePtr archive(fd >= 0 ? fdopen(fd, "r+b") : nullptr);
    if (!archive) {
        if (fd >= 0) close(fd);
        return Fail(TAR_STATUS_NO_ARCHIVE);
    }
    uint8_t block[TAR_BLOCK];
    if (!dirWritten_) {
        // Looks through the archive in 512-byte steps for a block that holds this directory's
        // name, so the same set is not added twice.
        while (fread(block, 1, TAR_BLOCK, archive.get()) == TAR_BLOCK) {
            if (strnlen(reinterpret_cast<char*>(block), TAR_BLOCK) == dir.size() &&
                memcmp(block, dir.data(), dir.size()) == 0)
                return Fail(TAR_STATUS_DIR_EXISTS);
        }
        memset(block, 0, sizeof block);
        memcpy(block, dir.data(), std::min(dir.size(), size_t{TAR_NAME_FIELD}));
        block[156] = '5';
        // Switching an update stream from reading to writing needs a seek in between, and the end
        // is where the new blocks go.
        if (fseek(archive.get(), 0, SEEK_END) != 0 || !WriteAll(archive.get(), block, sizeof block))
            return Fail(TAR_STATUS_NO_ARCHIVE);
        dirWritten_ = TRUE;
    } else if (fseek(archive.get(), 0, SEEK_END) != 0) {
        return Fail(TAR_STATUS_NO_ARCHIVE);
    }

    // The size in octal, its last digit in byte 134, blanks before it and after.
    memset(block, 0, sizeof block);
    memcpy(block, member.data(), member.size());
    char size[13];
    // Eleven columns, a blank and the closing zero fill the 13 bytes; 12 are copied. A length of
    // 1000 is octal 1750, its digits in bytes 131 to 134.
    snprintf(size, sizeof size, "%11zo ", length);
    memcpy(block + 124, size, 12);

    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[length + TAR_BLOCK]);
    if (!data) return Fail(TAR_STATUS_NO_MEMORY);
    if (fread(data.get(), 1, length, page.get()) != length) return Fail(TAR_STATUS_READ_FAILED);
    // Between 1 and 512, which the extra block in the buffer always holds: 1000 bytes take 24
    // zeros to reach 1024, and 1024 bytes take a further 512.
    size_t padding = TAR_BLOCK - length % TAR_BLOCK;
    memset(data.get() + length, 0, padding);
    // The flush brings out write errors here; closing through FilePtr would drop them.
    if (!WriteAll(archive.get(), block, sizeof block) || !WriteAll(archive.get(), data.get(), length + padding) ||
        fflush(archive.get()) != 0)
        return Fail(TAR_STATUS_NO_ARCHIVE);
    status_ = TAR_STATUS_DONE;
    return TRUE;
}

int CWebAuthPagesTar::AddPageSet(const char* archivePath, const char* pageSetFolder)
{
    return AddPages(archivePath, pageSetFolder, kWebAuthPages, sizeof kWebAuthPages / sizeof kWebAuthPages[0]);
}

int CHttpAlgPagesTar::AddPageSet(const char* archivePath, const char* pageSetFolder)
{
    return AddPages(archivePath, pageSetFolder, kHttpAlgPages, sizeof kHttpAlgPages / sizeof kHttpAlgPages[0]);
}
