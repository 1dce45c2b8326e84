// A scan of one directory for the files whose names match a pattern, each with its file
// status as lstat(2) gives it (a link is not followed). In the pattern only '*' is a wildcard (any run of characters); every other
// character, '?' included, stands for itself, compared ignoring ASCII case. Matches come
// in the platform's listing order (case-insensitive, ties by bytes).
#pragma once

#include <sys/stat.h>

#include <memory>

#include "mgmtdb/CSString.h"

class CFileFind;

// The name test of the scan, usable on its own.
bool MatchEntryPattern(const char* pattern, const char* name);

class CSDirectory {
public:
    explicit CSDirectory(const char* directory);
    ~CSDirectory();
    CSDirectory(const CSDirectory&) = delete;
    CSDirectory& operator=(const CSDirectory&) = delete;

    // A non-empty pattern replaces the stored one. 1 when a file matched and its status
    // could be read; 0 leaves the scan closed.
    int FindFirst(const char* pattern);
    int FindNext();
    void Close();

    const CSString& GetDirectory() const { return m_directory; }
    const CSString& GetFileName() const { return m_name; }
    const struct stat& GetStatus() const { return m_status; }
    bool IsOpen() const { return m_find != nullptr; }

private:
    int NextMatch();

    CSString m_pattern;
    CSString m_name;
    CSString m_directory;
    struct stat m_status {};
    std::unique_ptr<CFileFind> m_find;   // null while no scan is open
    bool m_more = false;
};
