// Directory listing and directory and file operations with Win32 names and results.
// Functions returning BOOL set GetLastError() on failure. Paths use '/'.
#pragma once

#include <cstdint>
#include <ctime>
#include <vector>

#include "platform/CString.h"
#include "platform/WinTypes.h"

// Case-insensitive ASCII order, ties by bytes: the order of every listing of the layer.
bool FileNameLess(const CString& a, const CString& b);

// Matches a file name against a pattern with '*' and '?', ignoring ASCII case. "*.*"
// matches every name, with or without a dot.
bool MatchFileNamePattern(const char* pattern, const char* name);

// Walks the entries of one folder that match a pattern, in FileNameLess order. "." and
// ".." are never returned. Usage as in the class library:
//   CFileFind f; BOOL more = f.FindFile("/dir/*.upg");
//   while (more) { more = f.FindNextFile(); ... f.GetFileName() ... }
class CFileFind {
public:
    CFileFind() = default;
    ~CFileFind() = default;

    // pattern: "folder/namepattern"; null means "*.*" in the current folder. FALSE
    // (GetLastError ERROR_FILE_NOT_FOUND) when nothing matches.
    BOOL FindFile(const char* pattern = nullptr, DWORD flags = 0);
    // Moves to the next entry; returns FALSE when the entry it moved to is the last.
    BOOL FindNextFile();
    void Close();

    CString GetFileName() const;
    CString GetFilePath() const;     // folder + "/" + name
    CString GetFileTitle() const;    // name without its last extension
    CString GetRoot() const { return folder_; }
    BOOL IsDirectory() const;
    BOOL IsDots() const { return FALSE; }
    BOOL IsReadOnly() const;
    BOOL IsHidden() const;           // a name starting with '.'
    uint64_t GetLength() const;
    time_t GetLastWriteTime() const;

private:
    struct Entry {
        CString name;
        bool directory;
        uint64_t size;
        time_t mtime;
        unsigned mode;
    };
    const Entry* Current() const;

    CString folder_;
    std::vector<Entry> entries_;
    size_t next_ = 0;                // index of the entry FindNextFile moves to
};

// File attributes as Win32 reports them.
enum : DWORD {
    FILE_ATTRIBUTE_READONLY = 0x01,
    FILE_ATTRIBUTE_HIDDEN = 0x02,
    FILE_ATTRIBUTE_DIRECTORY = 0x10,
    FILE_ATTRIBUTE_NORMAL = 0x80,
    INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu,
};

DWORD GetFileAttributes(const char* path);
BOOL PathFileExists(const char* path);
BOOL PathIsDirectory(const char* path);

// New folders get mode 0700. An existing folder fails with ERROR_ALREADY_EXISTS.
BOOL CreateDirectory(const char* path, void* securityAttributes = nullptr);
BOOL RemoveDirectory(const char* path);
BOOL DeleteFile(const char* path);
// Copies bytes; an existing target is overwritten (keeping its mode) unless
// failIfExists, in which case it fails with ERROR_FILE_EXISTS. A new target gets 0600.
BOOL CopyFile(const char* from, const char* to, BOOL failIfExists);
BOOL MoveFile(const char* from, const char* to);
// Returns the length written (without terminator), or the size needed with the
// terminator when the buffer is too small, 0 on failure.
DWORD GetCurrentDirectory(DWORD bufferLength, char* buffer);
BOOL SetCurrentDirectory(const char* path);
CString GetCurrentDirectoryString();

// Creates every missing level of the path (0700 each); TRUE when the folder exists after.
BOOL CreateDirectoryTree(const char* path);
