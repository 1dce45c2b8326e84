// Backup and upgrade packages: one file of gateway files with descriptive
// records, a checksum entry and, for upgrade packages, an RSA signature.
#pragma once

#include "platform/CString.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_set>

enum : uint8_t {
    PKG_ENTRY_FILE = 0,
    PKG_ENTRY_BOOT = 1,
    PKG_ENTRY_CHECKSUM = 2,
    PKG_ENTRY_SIGNATURE = 3,
};

enum : uint32_t {
    PKG_RECORD_MODELS = 1,
    PKG_RECORD_KIND = 2,
    PKG_RECORD_PLATFORM = 3,
    PKG_RECORD_EXTRA = 4,
    PKG_RECORD_VERSION = 6,
};

enum : uint32_t {
    PKG_KIND_CONFIG_BACKUP = 1,
    PKG_KIND_FULL_BACKUP = 2,
    PKG_KIND_UPGRADE = 3,
};

enum : int {
    PKG_STATE_NONE = 0,
    PKG_STATE_WRITING = 1,
    PKG_STATE_COMPLETE = 2,
};

// What an extraction must find before any file is placed: backup packages
// carry a correct checksum entry as their last entry; upgrade packages a
// signature that verifies with the publisher's key.
enum class PackageTrust { Backup, Signed };

// More entries than any real package holds: a package beyond it is refused before
// anything of it is written.
constexpr size_t PKG_MAX_ENTRIES = 4096;

class CPackage {
public:
    CPackage();
    virtual ~CPackage();
    CPackage(const CPackage&) = delete;
    CPackage& operator=(const CPackage&) = delete;

    BOOL Create(const char* path, BOOL create, DWORD platform);
    // As Create with the create flag, the package made as `fileName` inside a folder the
    // caller holds open; `path` names it in messages.
    BOOL CreateAt(int folderFd, const char* fileName, const char* path, DWORD platform);
    // The source must be a regular file; a symbolic link is never followed.
    BOOL AddFile(const char* sourcePath, const char* name, BYTE type);
    // As AddFile, the source being `fileName` inside a folder the caller holds open;
    // `sourcePath` names it in messages.
    BOOL AddFileAt(int folderFd, const char* fileName, const char* sourcePath, const char* name, BYTE type);
    BOOL AddChecksum();
    // Checks and unpacks in one pass over one open file: the files are written
    // under temporary names and put in place only when the whole package has
    // passed the check `trust` asks for; otherwise nothing stays in the folder.
    BOOL Extract(const char* folder, PackageTrust trust);
    // As Extract, into a folder the caller holds open; `folder` names it in messages.
    BOOL ExtractAt(int folderFd, const char* folder, PackageTrust trust);
    // 1 when the package is sound and its signature verifies.
    BOOL Verify(CString& models, int& platform, int& kind, DWORD& extra);
    BOOL Reset(BOOL deleteFile);
    CString GetVersion() const { return version_; }
    CString GetErrorText() const { return error_; }

private:
    enum class Walk { Verify, ExtractBackup, ExtractSigned };
    struct WalkOut {
        CString models;
        int platform = -1;
        int kind = 0;
        DWORD extra = 0;
    };
    BOOL WalkPackage(Walk mode, const char* folder, int folderFd, WalkOut& out);
    BOOL WriteBytes(const void* data, size_t len);
    void Fail(const char* format, ...) FL_PRINTF(2, 3);
    void CloseFile();

    FILE* file_ = nullptr;
    int state_ = PKG_STATE_NONE;
    CString error_;
    CString path_;
    CString version_;
    uint32_t crc_ = 0;             // running checksum of what was written
    std::unordered_set<std::string> names_;   // names added so far, upper-cased
};
