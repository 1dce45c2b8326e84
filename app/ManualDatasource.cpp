/*
 * Builds the text of a small management database for one gateway and writes it as four files, or
 * six with a cluster. WriteManualDatasource checks the directory, then the name, then its length,
 * and collects all texts in memory before WriteNewFile creates the first file. Each refusal or
 * failure shows its message first and then returns its code. An entry file that exists already
 * counts as success, so a repeated call keeps the old content.
 */
#include "app/ManualDatasource.h"

#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "app/DefaultKeys.h"
#include "foundation/Ascii.h"
#include "mgmtdb/OvkFormat.h"
#include "platform/CFile.h"
#include "platform/FileSystem.h"
#include "platform/Resources.h"
#include "platform/ui/CommonDialogs.h"

namespace {

const char kGlobalEntry[] =
    "ENTRYTYPE NAMESPACE\r\nPARENT \r\nLASTMODIFIED 2007-07-03 07:03\r\nCOMMENTS \r\nDBCONFIGVERSION 1\r\n"
    "AUTOINHERITANCE ON\r\n";
const char kGlobalRevision[] = " \r\n";
const char kRevision[] = "COMMENTS Created\r\nUSER tool\r\nDATE 2007-07-03 07:03\r\nTOOL Ferry Lift\r\nCONFIGURATION\r\n \r\n";
// WizSheet::CreateManualEntry formats the same suffix for its cluster entry; the two must stay
// equal, or that entry and the files name different clusters.
const char kClusterSuffix[] = "_cluster";

// One entry file: every line ends with a blank and CR LF.
CString EntryText(const char* type, const char* parent, const char* thirdLine, const DefaultManagementKeys& keys) {
    // An empty thirdLine still yields a line holding just the blank, so the later lines keep their
    // positions for every type. The module list is joined with ';', so kManualEntryModules must
    // not end in one.
    const CString lines[] = {
        CString("ENTRYTYPE ") + type,
        CString("PARENT ") + parent,
        CString(thirdLine),
        "FWCOREVERSION 8.90.12",
        "IPADDRESS 127.0.0.1",
        "FWEKEY " + keys.fwEKey,
        "FWHKEY " + keys.fwHKey,
        "PINGEKEY " + keys.pingEKey,
        "PINGHKEY " + keys.pingHKey,
        "FWCONFIGVERSION 1",
        "LASTMODIFIED 2007-07-03 07:03",
        "STATUS ACTIVE",
        CString("MODULES ") + kManualEntryModules + ";IDSDB=0",
        "BOUND N",
        "FWTYPE CUSTOM",
        "IDSDBDATE 0",
        "DBCONFIGVERSION 1",
    };
    CString text;
    for (const CString& line : lines) text += line + " \r\n";
    return text;
}

void ShowStop(const CString& text) { AfxMessageBox(text, MB_OK | MB_ICONSTOP); }

// Creates the file only when it does not exist yet (one exclusive open, no test first),
// mode 0600: it holds keys. Text mode, as the management product's own files.
int WriteNewFile(const CString& path, const CString& content) {
    CStdioFile file;
    CFileException error;
    if (!file.Open(path, CFile::modeCreate | CFile::modeCreateNew | CFile::modeWrite, &error)) {
        // An entry file that is there already stays; a folder or a link in its place is
        // no entry file.
        struct stat st;
        // lstat does not follow a link, so a link to a regular file is refused too. The content of
        // the existing file is not compared.
        if (error.m_lOsError == EEXIST && lstat(path, &st) == 0 && S_ISREG(st.st_mode)) return MANUAL_DS_OK;
        CString text;
        text.Format("Could not open file: %s", path.GetString());
        ShowStop(text);
        return MANUAL_DS_OPEN_FAILED;
    }
    try {
        file.WriteString(content);
        // Closing inside the try lets a CFileException from the final flush give the write code as
        // well.
        file.Close();
    } catch (const CFileException&) {
        file.Abort();
        CString text;
        text.Format("Could not write to file: %s", path.GetString());
        ShowStop(text);
        return MANUAL_DS_WRITE_FAILED;
    }
    return MANUAL_DS_OK;
}

}  // namespace

int CheckManualGatewayName(const char* name) {
    // For example "" gives 22, "9gw" gives 23, "gw.1" gives 24 and "gw-1" gives 0.
    if (!name || !*name) return 22;
    if (!Ascii_IsAlpha(static_cast<unsigned char>(name[0]))) return 23;
    for (const char* p = name + 1; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (!Ascii_IsAlnum(c) && c != '_' && c != '-') return 24;
    }
    return 0;
}

int WriteManualDatasource(const char* directory, const char* name, int cluster, int slave) {
    CString dir(directory ? directory : "");
    DWORD attributes = GetFileAttributes(dir);
    // INVALID_FILE_ATTRIBUTES has all bits set, so the directory bit alone would accept a missing
    // path. A null directory arrives here as the empty string.
    if (dir.IsEmpty() || attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CString text;
        text.Format("The directory \"%s\" doesn't exist, specify another directory", dir.GetString());
        ShowStop(text);
        return MANUAL_DS_NO_DIRECTORY;
    }
    // The name becomes file names (and a cluster's name): it must be a plain name that the
    // entry's NAME field holds, in both roads.
    CString gateway(name ? name : "");
    // This also refuses '/' and '.', so the files built from the name stay directly in the
    // directory.
    int nameText = CheckManualGatewayName(gateway);
    if (nameText != 0) {
        CString text;
        LoadString(nameText, text);
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        return MANUAL_DS_BAD_NAME;
    }
    // One byte is kept for the terminating null, and a cluster needs 8 more for "_cluster": the
    // limit is kOvkNameSize - 1, or kOvkNameSize - 9.
    const size_t longest = kOvkNameSize - 1 - (cluster ? sizeof kClusterSuffix - 1 : 0);
    if (static_cast<size_t>(gateway.GetLength()) > longest) {
        CString text;
        text.Format("The name \"%s\" is too long: at most %u characters are allowed.", gateway.GetString(),
                    unsigned(longest));
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        return MANUAL_DS_BAD_NAME;
    }

    DefaultManagementKeys keys = GetDefaultManagementKeys();
    CString clusterName = gateway + kClusterSuffix;
    struct File {
        CString name;
        CString content;
    };
    std::vector<File> files;
    files.push_back({"GLOBAL.ovk", kGlobalEntry});
    files.push_back({"GLOBAL.00001.ovc", kGlobalRevision});
    if (cluster) {
        // Parents form a chain by name: member gw1 points to gw1_cluster, which points to GLOBAL.
        files.push_back({clusterName + ".ovk", EntryText("CLUSTER", "GLOBAL", "", keys)});
        files.push_back({clusterName + ".00001.ovc", kRevision});
        // slave counts just for a cluster member; a plain firewall ignores it.
        const char* member = slave ? "MEMBER_TYPE HA_MS_SLAVE" : "MEMBER_TYPE HA_MS_MASTER";
        files.push_back({gateway + ".ovk", EntryText("CLUSTER_MEMBER", clusterName, member, keys)});
    } else {
        files.push_back({gateway + ".ovk", EntryText("FIREWALL", "GLOBAL", "", keys)});
    }
    files.push_back({gateway + ".00001.ovc", kRevision});

    // The first failure ends the loop; files written before it stay on disk.
    for (const File& f : files) {
        int result = WriteNewFile(dir + "/" + f.name, f.content);
        if (result != MANUAL_DS_OK) return result;
    }
    return MANUAL_DS_OK;
}
