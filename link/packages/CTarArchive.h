// Tar archives of HTML page sets in the reduced layout the gateway reads:
// 512-byte headers that carry only a name, a size and, for a page set's
// directory, the directory type; no closing blocks.
#pragma once

#include "platform/CString.h"

#include <cstddef>

enum : int {
    TAR_STATUS_NO_ARCHIVE = 0,
    TAR_STATUS_DIR_EXISTS = 1,
    TAR_STATUS_NO_FILE = 2,
    TAR_STATUS_NO_MEMORY = 3,
    TAR_STATUS_TOO_BIG = 4,
    TAR_STATUS_READ_FAILED = 5,
    TAR_STATUS_NO_PAGES = 6,
    TAR_STATUS_DONE = 7,
    TAR_STATUS_NAME_TOO_LONG = 8,  // a member name would overrun its 100-byte field
};

enum : size_t {
    TAR_BLOCK = 512,
    TAR_MAX_PAGE = 10240,
    TAR_NAME_FIELD = 100,
};

class CTarArchive {
public:
    CTarArchive() = default;
    virtual ~CTarArchive() = default;

    // Packs every page-set sub-folder of `folder` into a new archive
    // `folder`/`archiveName`; TAR_STATUS_DONE on success, 0 on failure. A
    // sub-folder that is a symbolic link is passed over, as linked pages are.
    int AddDirectory(const char* archiveName, const char* folder);
    // Adds the pages of this class's list found in the page-set folder; answers
    // how many were added (0 on failure or when none was present).
    virtual int AddPageSet(const char* archivePath, const char* pageSetFolder) = 0;
    // Appends one member, preceded by the directory header when that is not
    // yet written; 1 or 0. A page that is a symbolic link is not read.
    BOOL AddFile(const char* archivePath, const char* dirName, const char* filePath);
    CString GetStatusText() const;
    int GetStatus() const { return status_; }

protected:
    int AddPages(const char* archivePath, const char* pageSetFolder, const char* const* names, size_t count);

private:
    BOOL Fail(int status);
    // AddFile for a page already open; takes over the descriptor.
    BOOL AddOpenFile(const char* archivePath, const char* dirName, const char* pageName, int pageFd);

    BOOL dirWritten_ = FALSE;
    int status_ = TAR_STATUS_DONE;
};

// The user-authentication banner pages ("webauth.tar").
class CWebAuthPagesTar : public CTarArchive {
public:
    int AddPageSet(const char* archivePath, const char* pageSetFolder) override;
};

// The HTTP application-layer gateway's pages ("httpalg.tar").
class CHttpAlgPagesTar : public CTarArchive {
public:
    int AddPageSet(const char* archivePath, const char* pageSetFolder) override;
};
