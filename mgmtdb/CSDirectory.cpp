#include "mgmtdb/CSDirectory.h"

#include "foundation/StrNumber.h"
#include "platform/FileSystem.h"

bool MatchEntryPattern(const char* pattern, const char* name) {
    // No single-character wildcard: a '?' in an entry name is an ordinary character.
    return Str_MatchWildcard(name, pattern, "*", "") != 0;
}

CSDirectory::CSDirectory(const char* directory) : m_directory(directory) {
    NormalizePathSeparators(m_directory, '/');
}

CSDirectory::~CSDirectory() { Close(); }

int CSDirectory::FindFirst(const char* pattern) {
    Close();
    if (pattern && *pattern) m_pattern.SetText(pattern);
    if (m_directory.IsEmpty()) return 0;   // never the file system's root by accident
    CSString all(m_directory);
    all += "/*";
    m_find = std::make_unique<CFileFind>();
    m_more = m_find->FindFile(all);
    if (NextMatch()) return 1;
    Close();
    return 0;
}

int CSDirectory::FindNext() {
    if (!m_find) return 0;
    return NextMatch();
}

int CSDirectory::NextMatch() {
    while (m_more) {
        m_more = m_find->FindNextFile();
        CString name = m_find->GetFileName();
        if (!MatchEntryPattern(m_pattern, name)) continue;
        m_name.SetText(name);
        CSString path(m_directory);
        path += "/";
        path += m_name;
        // A file that went away since the listing is passed over. A link is reported as a
        // link: it takes its name, but is never followed.
        if (lstat(path, &m_status) == 0) return 1;
    }
    return 0;
}

void CSDirectory::Close() {
    m_find.reset();
    m_more = false;
}
