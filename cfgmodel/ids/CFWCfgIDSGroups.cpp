/*
 * Loads the IDS signature groups from a separate text file named by the document. Parse clears the
 * section, reads the file whole under a size cap, and passes the bytes on to be cut into lines;
 * each line either opens a group, closes it, or adds an entry to the open one. The open group is
 * the only state carried between lines, so they must be handled in file order.
 */
#include "cfgmodel/ids/CFWCfgIDSGroups.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/helpers/CfgText.h"
#include "platform/SafeFile.h"

namespace {

// The whole file at the path, when it is a regular file reached without a link and not
// larger than the cap; false otherwise.
bool ReadGroupFile(const CString& path, std::string& bytes)
{
    // The path is split into directory and file name for SafeOpenForRead: "/a/b" gives "/a" and
    // "b", "/b" gives "/" and "b", and a bare "b" gives "." and "b".
    std::string whole = path.Str();
    size_t slash = whole.rfind('/');
    std::string base = slash == std::string::npos ? "." : (slash == 0 ? "/" : whole.substr(0, slash));
    std::string name = slash == std::string::npos ? whole : whole.substr(slash + 1);
    int fd = -1;
    if (fl::SafeOpenForRead(base.c_str(), name.c_str(), &fd) != fl::SafeResult::ok)
        return false;
    struct stat st {};
    // An oversized or non-regular file is refused before anything is read. The read loop checks
    // the total again, because the file can grow after fstat.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              static_cast<uint64_t>(st.st_size) <= CFWCfgIDSGroupsSect::kMaxFileSize;
    char buffer[65536];
    while (ok) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is simply repeated; other errors end the loop with false.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || bytes.size() + static_cast<size_t>(n) > CFWCfgIDSGroupsSect::kMaxFileSize)
            ok = false;
        else if (n == 0)
            break;
        else
            bytes.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return ok;
}

bool IsKeyword(const CStringArray& tokens, const char* keyword)
{
    return tokens.GetSize() > 0 && tokens[0].CompareNoCase(keyword) == 0;
}

}  // namespace

CFWCfgIDSGroupSect::CFWCfgIDSGroupSect(CFWCfg* document, CFWCfgSect* parent)
    : CFWCfgSect(document, nullptr), m_parentSect(parent)
{
    SetFlags(kNamedSubSect);
}

CFWCfgIDSGroupsSect::CFWCfgIDSGroupsSect(CFWCfg* document) : CFWCfgSect(document, nullptr)
{
    SetName("IDSGROUPS");
    SetFlags(kGroup);
}

bool CFWCfgIDSGroupsSect::Parse()
{
    DeleteAllItems();
    // Groups of an earlier read go too: the file is read anew.
    DeleteAllSubSects();
    CFWCfg* document = GetDocument();
    if (!document)
        return false;
    // A domain document has no group file. That case, an empty path and an unreadable file all
    // leave the section empty and still count as success; only a missing document fails.
    CString path = document->IsDomain() ? CString() : document->GetIdsGroupFile();
    std::string bytes;
    if (path.IsEmpty() || !ReadGroupFile(path, bytes))
        return true;
    ReadGroups(bytes.data(), bytes.size());
    return true;
}

void CFWCfgIDSGroupsSect::ReadGroups(const char* data, size_t size)
{
    CFWCfgIDSGroupSect* current = nullptr;
    size_t start = 0;
    while (start < size) {
        // One piece: up to the line end, at most kMaxPiece characters.
        size_t end = start;
        while (end < size && end - start < kMaxPiece && data[end] != '\n')
            ++end;
        // The next start is fixed before a '\r' is dropped. For "BEGIN web\r\n" end is 10 and next
        // is 11, then end falls to 9 and the line is "BEGIN web". A line longer than kMaxPiece
        // goes on as several pieces, each read as a line.
        size_t next = end < size && data[end] == '\n' ? end + 1 : end;
        if (end > start && data[end - 1] == '\r')
            --end;
        ReadLine(CString(data + start, static_cast<int>(end - start)), current);
        start = next;
    }
}

void CFWCfgIDSGroupsSect::ReadLine(const CString& raw, CFWCfgIDSGroupSect*& current)
{
    CString line = raw;
    line.Trim();
    if (line.IsEmpty())
        return;
    CStringArray tokens;
    int count = SplitTokens(line, tokens, ' ', 1);
    // Keywords are matched without regard to case and before entries, so a line starting with one
    // is never taken as a signature.
    if (IsKeyword(tokens, "MODIFIED"))
        return;
    if (IsKeyword(tokens, "BEGIN")) {
        if (count != 2)
            return;
        // Names are stored trimmed: the section name is made from the same text.
        CString name = tokens[1];
        name.Trim();
        if (name.IsEmpty())
            return;
        auto* group = new CFWCfgIDSGroupSect(GetDocument(), this);
        AddSubSect(group);
        group->SetName(CString("IDSGROUP_") + name);
        group->RenameSubSect(name);
        current = group;
        return;
    }
    if (IsKeyword(tokens, "END")) {
        current = nullptr;
        return;
    }
    // An entry needs exactly two tokens, signature and name, and an open group; lines before the
    // first BEGIN or after an END are skipped.
    if (count != 2 || !current)
        return;
    auto* entry = static_cast<CFWCfgIDSGroupEntry*>(current->CreateItem());
    CString signature = tokens[0];
    signature.Trim('"');
    entry->SetSignature(signature);
    entry->SetName(tokens[1]);
    entry->SetPresent(1);
}

CFWCfgIDSGroupSect* CFWCfgIDSGroupsSect::FindGroup(const char* name) const
{
    // The cast gives null both when no sub-section is found and when the one found is not a
    // signature group, so callers must check the result.
    return dynamic_cast<CFWCfgIDSGroupSect*>(FindSubSect(name));
}
