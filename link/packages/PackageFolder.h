// The folder a package is unpacked into. Each file is first written under a
// fresh hidden name (mode 0600, never through a symbolic link) and renamed into
// place only by Commit, once the whole package has checked out; Abort, or the
// destructor without a Commit, removes every file written, so a package that
// fails leaves nothing of itself behind.
#pragma once

#include "platform/CString.h"

#include <string>
#include <vector>

class PackageFolder {
public:
    PackageFolder() = default;
    ~PackageFolder();
    PackageFolder(const PackageFolder&) = delete;
    PackageFolder& operator=(const PackageFolder&) = delete;

    // Opens the folder, creating it (0700) when missing; a symbolic link is refused.
    BOOL Open(const char* folder);
    // Works in a folder the caller holds open (the descriptor is duplicated).
    BOOL Open(int folderFd);
    // `name` must already be a plain file name.
    BOOL BeginFile(const char* name);
    BOOL Write(const void* data, size_t len);
    BOOL EndFile();
    // Moves every file to its name, replacing a file of the same name (also one
    // that differs only in case). On failure nothing stays and `failedName`
    // names the file that could not be placed.
    BOOL Commit(CString& failedName);
    void Abort();

    size_t FileCount() const { return items_.size(); }
    const std::string& FileName(size_t i) const { return items_[i].name; }

private:
    struct Item {
        std::string temp;
        std::string name;
    };
    void Close();
    int dir_ = -1;
    int fd_ = -1;
    std::vector<Item> items_;
    bool committed_ = false;
};
