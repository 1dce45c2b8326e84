/*
 * Keeps the files a gateway sends in folders of its entry and later turns them into one backup
 * package. A download enters through FileDownloaded, is looked up in the table of accepted names
 * and is stored in the entry folder or its temporary folder as its row says; the configuration is
 * also parsed into the entry's document. BackupFolders holds both folders open, so they must be
 * opened before a file is read or stored, and file operations go through those descriptors.
 * CreateBackupPackage packs what lies in the temporary folder and removes that folder once the
 * package is finished. Failures come back as 0 or false with a message, which the download methods
 * pass to the progress stream when there is one.
 */
#include "mgmtdb/BackupFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "foundation/StrNumber.h"
#include "foundation/TextEscape.h"
#include "foundation/XmlText.h"
#include "link/MgmtSession.h"
#include "link/crypto/CryptoUtil.h"
#include "link/XferStream.h"
#include "link/packages/PackageFolder.h"
#include "mgmtdb/CDataSource.h"
#include "mgmtdb/CDataSourceList.h"
#include "mgmtdb/CGatewayEntry.h"
#include "platform/CFile.h"
#include "platform/FileSystem.h"
#include "platform/SafeFile.h"

namespace {

// The last column decides a file's fate: core.cfg and device.cfg stay in the entry folder, while
// the other rows go to the temporary folder, which is the one CreateBackupPackage packs and then
// removes. A name without a row here is refused on saving and skipped on packing.
const BackupFileRow kFiles[] = {
    {"license.lic", true, false},  {"fwcore.cfx", false, false},  {"fwcore.exe", false, false},
    {"core.cfg", true, true},      {"device.cfg", true, true},    {"fwcore.cfg", true, false},
    {"bootsect.s2", false, false}, {"bootmenu.cfx", false, false}, {"cli.cfx", false, false},
    {"editor.cfx", false, false},  {"fwloader.cfx", false, false}, {"fwldr.cfg", true, false},
    {"pcisupp.dat", true, false},
};

// Only the two files the system writes itself go through text mode: what came from the
// gateway is kept byte for byte, so a backup restores exactly what was taken.
bool Translates(const char* name) {
    return CString(name).CompareNoCase("core.cfg") == 0 || CString(name).CompareNoCase("device.cfg") == 0;
}

// Puts a CR before each LF without looking at the byte in front of it, so the input must have bare
// LF: "a\nb" grows from three bytes to four. The reserve leaves room for one LF in sixteen bytes;
// text with shorter lines simply makes the string grow.
std::string ToCrLf(const char* data, size_t length) {
    std::string out;
    out.reserve(length + length / 16);
    for (size_t i = 0; i < length; ++i) {
        if (data[i] == '\n') out.push_back('\r');
        out.push_back(data[i]);
    }
    return out;
}

// Why a level or a file was refused, after its path.
CString Refusal(const CString& path, fl::SafeResult r) {
    // For ioError and notFound the reason comes from errno, so this must run before another call
    // can change it. An errno of 0 is shown as EIO, since the text for 0 would speak of success.
    const char* why = r == fl::SafeResult::ioError || r == fl::SafeResult::notFound ? std::strerror(errno ? errno : EIO)
                                                                                   : fl::SafeResultText(r);
    return path + ": " + why;
}

// The row of a file the backup keeps, or null with the message that refuses it.
const BackupFileRow* KnownFile(const char* name, CString* message) {
    const BackupFileRow* row = Backup_FindFile(name);
    if (!row) message->Format("The file \"%s\" has an unknown filetype", name ? name : "");
    return row;
}

}  // namespace

const BackupFileRow* Backup_FileAt(size_t index) { return index < sizeof kFiles / sizeof kFiles[0] ? &kFiles[index] : nullptr; }

// A null name is compared as an empty one; no row has an empty name, so the answer is null.
const BackupFileRow* Backup_FindFile(const char* name) {
    for (const auto& row : kFiles)
        if (CString(row.name).CompareNoCase(name ? name : "") == 0) return &row;
    return nullptr;
}

// Later lines win over earlier ones, and a key counts wherever it stands in its line. The port and
// the baud rate are reset first, to "" and 9600, but the model keeps the caller's text unless a
// FirewallType line with '=' is found. A text holding just "SerialConsoleBaudRate=115200" gives
// port COM1 and rate 115200.
void Backup_ReadLoaderSettings(const char* text, size_t length, CString* model, CString* port, uint32_t* baud) {
    *port = "";
    *baud = 9600;
    std::string all(text ? text : "", text ? length : 0);
    size_t start = 0;
    // The test is <= so that the piece after the last LF is read too, even when it is empty. For
    // "a\n" the start goes 0, 2, 3: the second pass sees an empty line, and 3 is past the size of
    // 2, which ends the loop.
    while (start <= all.size()) {
        size_t end = all.find('\n', start);
        std::string line = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? all.size() + 1 : end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();   // CR LF read as LF
        CString trimmed(line.c_str(), int(line.size()));
        trimmed.Trim();
        const char* l = trimmed;
        const char* eq = std::strchr(l, '=');
        if (std::strstr(l, "FirewallType")) {
            if (eq) *model = eq + 1;
        } else if (std::strstr(l, "SerialConsoleComPort")) {
            if (eq) *port = eq + 1;
        } else if (std::strstr(l, "SerialConsoleBaudRate")) {
            // A baud rate implies a serial console, so the port falls back to COM1 here even if
            // the rate itself cannot be read. A port line further down still replaces it.
            if (port->IsEmpty()) *port = "COM1";
            uint32_t v = 0;
            // The rate changes only when the parser took a number; otherwise the 9600 set at the
            // start stands.
            if (eq && Str_ParseULong(&v, eq + 1, -1, nullptr, 10) > 0) *baud = v;
        }
    }
    // With no port named so far, a known model other than SOFTWARE is given COM1. For SOFTWARE, or
    // when the model is empty, the port stays empty.
    if (port->IsEmpty() && !model->IsEmpty() && model->CompareNoCase("SOFTWARE") != 0) *port = "COM1";
}

// The model text comes out of a file the gateway sent, so it is escaped before it is placed inside
// the quoted attribute. A null model gives an empty HWModel.
CString Backup_DeviceFile(const char* model) {
    std::string escaped;
    bool dropped = false;
    XmlText_AppendEscaped(escaped, model ? model : "", &dropped);
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Wardhollow SchemaVersion=\"9.15.00\" HWModel=\"" +
                       escaped + "\" RegistrationKey=\"\" ProductionDate=\"\" HWSerial=\"\" />";
    return CString(text.c_str(), int(text.size()));
}

// entryName is joined into the path as it stands, so the caller must have checked that it is a
// plain file name, as CGatewayEntry::OpenBackupFolders does. Folders still open from an earlier
// call are closed first, so one object can serve several entries in turn.
int BackupFolders::Open(const char* dataSourceDir, const char* entryName, bool makeTemp, CString* message) {
    Close();
    CString dir(dataSourceDir);
    while (!dir.IsEmpty() && (dir[dir.GetLength() - 1] == '/' || dir[dir.GetLength() - 1] == '\\'))
        dir = dir.Left(dir.GetLength() - 1);
    const CString entryFolder = CString("backup/") + entryName;
    fl::SafeFolderOptions options;
    options.create = true;
    options.ownOnly = true;
    CString failed;
    fl::SafeResult r = fl::SafeOpenFolder(dir, entryFolder, &m_entryFd, options, &failed);
    if (r == fl::SafeResult::ok) {
        // The entry folder is made when missing in either case; from here on creation depends on
        // the caller, so that merely looking into a backup does not leave an empty temporary
        // folder.
        options.create = makeTemp;
        r = fl::SafeOpenFolder(dir, entryFolder + "/temp", &m_tempFd, options, &failed);
        // A missing temporary folder is an ordinary state when the caller did not ask for one.
        // Code that uses it must therefore ask Has(temp) first, as Store and CreateBackupPackage
        // do.
        if (r == fl::SafeResult::notFound && !makeTemp) r = fl::SafeResult::ok;
    }
    if (r != fl::SafeResult::ok) {
        *message = Refusal(failed, r);
        // Closed after the message is built, because Refusal reads errno and close may change it.
        // This also lets go of the entry folder when it was the temporary one that failed.
        Close();
        return 0;
    }
    m_entryPath = dir + "/" + entryFolder + "/";
    m_tempPath = m_entryPath + "temp/";
    return 1;
}

// Resetting both descriptors to -1 makes a second call harmless; Open and the destructor both rely
// on that. The two path texts are left as they were.
void BackupFolders::Close() {
    if (m_entryFd >= 0) close(m_entryFd);
    if (m_tempFd >= 0) close(m_tempFd);
    m_entryFd = m_tempFd = -1;
}

bool BackupFolders::Read(Folder which, const char* name, std::string* data, size_t cap, CString* reason) const {
    int fd = -1;
    // A folder that is not open is answered like a missing file, so callers need no separate test
    // before reading.
    fl::SafeResult r = Has(which) ? fl::SafeOpenInFolder(Fd(which), name, O_RDONLY, &fd) : fl::SafeResult::notFound;
    if (r != fl::SafeResult::ok) {
        *reason = Refusal(Path(which) + name, r);
        return false;
    }
    CFile file;
    file.Attach(fd, Path(which) + name);
    CFileException error;
    if (file.ReadToEnd(*data, cap, &error)) return true;
    *reason = error.GetErrorMessage().Left(512);
    return false;
}

bool BackupFolders::Store(Folder which, const char* name, const std::string& bytes, CString* reason) const {
    return Store(which, name, bytes.data(), bytes.size(), reason);
}

// PackageFolder does the writing and renaming; here it carries a single file. It duplicates the
// descriptor it is given, so the folder stays open in this object afterwards. A length of 0 skips
// the loop and still places an empty file.
bool BackupFolders::Store(Folder which, const char* name, const char* bytes, size_t length, CString* reason,
                          const std::atomic<bool>* stop) const {
    // The bytes written between two looks at the stop flag.
    constexpr size_t kPart = size_t(1) << 20;
    const auto stopped = [stop] { return stop && stop->load(); };
    PackageFolder target;
    CString failed;
    // Cleared so that a step that fails without setting errno is reported as EIO, not with an
    // error left over from earlier work.
    errno = 0;
    bool written = Has(which) && target.Open(Fd(which)) && target.BeginFile(name);
    // The flag is looked at before each part: 2.5 MiB goes out as 1 MiB, 1 MiB and 0.5 MiB, with
    // three chances to stop.
    for (size_t at = 0; written && at < length && !stopped(); at += kPart)
        written = target.Write(bytes + at, std::min(kPart, length - at));
    // Asked again after the loop, both to tell a stopped loop from a finished one and to catch a
    // stop raised during the last part. Past this point the file is committed whatever the flag
    // says.
    if (written && stopped()) {
        // The temporary file goes with `target`, unrenamed.
        reason->Format("%.511s", (Path(which) + name + ": stopped").GetString());
        return false;
    }
    if (written && target.EndFile() && target.Commit(failed)) return true;
    reason->Format("%.511s", (Path(which) + name + ": " + std::strerror(errno ? errno : EIO)).GetString());
    return false;
}

// No open temporary folder counts as gone. The folder must be emptied first, since unlinkat with
// AT_REMOVEDIR takes only an empty one, and it is removed by way of the entry folder held open.
// The descriptor is closed on failure as well, so the folder cannot be used again without a new
// Open.
bool BackupFolders::RemoveTemp() {
    if (m_tempFd < 0) return true;
    bool gone = fl::SafeWipeFolderAt(m_tempFd) && unlinkat(m_entryFd, "temp", AT_REMOVEDIR) == 0;
    close(m_tempFd);
    m_tempFd = -1;
    return gone;
}

int CGatewayEntry::OpenBackupFolders(BackupFolders* folders, bool makeTemp, CString* message) const {
    CDataSource* ds = GetDataSourceList().Find(m_dataSourceName);
    if (!ds) {
        message->Format("Failed to find datasource \"%s\"", m_dataSourceName.GetString());
        return 0;
    }
    // The entry name becomes one level of the path "backup/<entry>", so it is refused here, before
    // BackupFolders joins it in.
    if (!fl::IsPlainFileName(m_name)) {
        message->Format("The entry name \"%s\" cannot name a folder", m_name.GetString());
        return 0;
    }
    return folders->Open(ds->GetDirectory().GetText(), m_name, makeTemp, message);
}

int CGatewayEntry::OpenSaveFolders(const char* name, BackupFolders* folders, CString* message) const {
    const BackupFileRow* row = KnownFile(name, message);
    if (!row) return 0;
    return OpenBackupFolders(folders, !row->entryFolder, message);
}

int CGatewayEntry::SaveDownloadedFile(const char* name, const uint8_t* data, uint32_t length, CString* message,
                                      const std::atomic<bool>* stop) {
    BackupFolders folders;
    return OpenSaveFolders(name, &folders, message) && Backup_SaveFile(folders, name, data, length, message, stop);
}

int Backup_SaveFile(const BackupFolders& folders, const char* name, const uint8_t* data, uint32_t length,
                    CString* message, const std::atomic<bool>* stop) {
    const BackupFileRow* row = KnownFile(name, message);
    if (!row) return 0;
    // This is the same choice OpenSaveFolders made from the same row, so folders opened for this
    // name include the one written to.
    const BackupFolders::Folder folder = row->entryFolder ? BackupFolders::entry : BackupFolders::temp;
    // What came from the gateway is written from the received buffer itself: a copy would
    // double the memory a large download takes. Only the system's own texts are translated.
    std::string translated;
    const char* bytes = reinterpret_cast<const char*>(data);
    size_t byteCount = length;
    // `translated` is declared outside this block because `bytes` points into it until Store has
    // returned.
    if (Translates(row->name)) {
        translated = ToCrLf(bytes, length);
        bytes = translated.data();
        byteCount = translated.size();
    }
    if (!folders.Store(folder, name, bytes, byteCount, message, stop)) return 0;
    message->Format("The file \"%s\" was successfully saved in:\r\n%s.", name, folders.Path(folder).GetString());
    return 1;
}

void CGatewayEntry::OnFileDownloaded(CXferProgressStream* stream, const char* name, const uint8_t* bytes, uint32_t length) {
    FileDownloaded(stream, name, bytes, length);
}

// Sends the configuration down its own path, since it must be parsed as well as saved. For
// fwldr.cfg a device.cfg is derived and saved first, and its outcome goes ahead of the file's own
// in the same report. The return value and the code of the final report follow the received file
// itself, not device.cfg.
int CGatewayEntry::FileDownloaded(CXferProgressStream* stream, const char* name, const uint8_t* bytes, uint32_t length) {
    if (CString(name).CompareNoCase("fwcore.cfg") == 0) return ConfigDownloaded(stream, bytes, length);
    CString report;
    if (CString(name).CompareNoCase("fwldr.cfg") == 0) {
        CString model;
        // The entry's console port and baud rate are replaced here, before it is known whether
        // either file can be saved.
        Backup_ReadLoaderSettings(reinterpret_cast<const char*>(bytes), length, &model, &m_consolePort, &m_consoleBaud);
        CString device = Backup_DeviceFile(model);
        CString message;
        if (SaveDownloadedFile("device.cfg", reinterpret_cast<const uint8_t*>(device.GetString()),
                               uint32_t(device.GetLength()), &message))
            report = message + "\r\n";
        else
            report.Format("The downloaded file \"%s\" could not be saved.\r\n(%s)\r\n", "fwldr.cfg", message.GetString());
    }
    CString message;
    if (SaveDownloadedFile(name, bytes, length, &message)) {
        report += message;
        if (stream) stream->Report(XFER_CODE_SUCCESS, XFER_LEVEL_FINAL, 0, report);
        return 1;
    }
    CString failure;
    failure.Format("The downloaded file \"%s\" could not be saved.\r\n(%s)", name, message.GetString());
    report += failure;
    if (stream) stream->Report(XFER_CODE_ERROR, XFER_LEVEL_FINAL, 0, report);
    return 0;
}

void CGatewayEntry::OnConfigDownloaded(CXferProgressStream* stream, const uint8_t* bytes, uint32_t length) {
    ConfigDownloaded(stream, bytes, length);
}

// Saves first and parses second, so a configuration that does not parse is still on disk although
// the result is 0. Each way out gives the stream one final report; the lines before it go to the
// log level.
int CGatewayEntry::ConfigDownloaded(CXferProgressStream* stream, const uint8_t* bytes, uint32_t length) {
    CString message;
    if (!SaveDownloadedFile("fwcore.cfg", bytes, length, &message)) {
        CString failure;
        failure.Format("The downloaded file \"%s\" could not be saved.\r\n(%s)", "fwcore.cfg", message.GetString());
        if (stream) stream->Report(XFER_CODE_ERROR, XFER_LEVEL_FINAL, 0, failure);
        return 0;
    }
    if (stream) {
        stream->Report(XFER_CODE_INFO, XFER_LEVEL_LOG, 0, message);
        stream->Report(XFER_CODE_INFO, XFER_LEVEL_LOG, 0, "Trying to load the downloaded configuration");
    }
    CString reason;
    CCfgDocument* doc = BuildConfigDocument(reinterpret_cast<const char*>(bytes), length, &reason);
    if (doc) {
        // A reason next to a document is what the parser had to say about a text it accepted, so
        // it is logged as information.
        if (stream && !reason.IsEmpty()) stream->Report(XFER_CODE_ENTRY_INFO, XFER_LEVEL_LOG, 0, reason);
        if (stream) stream->Report(XFER_CODE_SUCCESS, XFER_LEVEL_FINAL, 0, "The downloaded configuration was successfully loaded");
        return 1;
    }
    CString failure;
    failure.Format("Failed to parse the downloaded file \"%s\"\r\nReason: %s.", "fwcore.cfg", reason.GetString());
    if (stream) stream->Report(XFER_CODE_ERROR, XFER_LEVEL_FINAL, 0, failure);
    return 0;
}

// Builds a new document from the text and makes it the entry's own. Until SetCfgDocument takes it
// at the end, this method owns the document and deletes it on each failure. An unknown datasource
// leaves the present document in place; a later failure leaves the entry with none, because the
// old one is given up before the new one is built.
CCfgDocument* CGatewayEntry::BuildConfigDocument(const char* text, size_t length, CString* reason) {
    CDataSource* ds = GetDataSourceList().Find(m_dataSourceName);
    if (!ds) {
        reason->Format("Failed to find datasource \"%s\"", m_dataSourceName.GetString());
        return nullptr;
    }
    std::vector<CString> extra(m_extraAlgs.begin(), m_extraAlgs.end());
    SetCfgDocument(nullptr);
    CCfgDocument* doc = CfgDocument_Create();
    if (!doc) {
        *reason = "No configuration document can be made.";
        return nullptr;
    }
    doc->DocInit(m_name, GetIPAddressText(), m_dbConfigVersion, m_lastModified, 0, GetModules(), GetCoreVersionNumber(),
                 extra, ds->GetDirectory().GetText());
    if (!doc->DocCreateDefaultSections()) {
        delete doc;
        *reason = "The configuration document could not make its sections.";
        return nullptr;
    }
    CString keys = GetKeysText();
    doc->DocSetKeysText(keys);
    // The key text is overwritten before the string is emptied, because emptying alone would leave
    // the keys readable in memory. The length test skips an empty text, which has nothing to wipe.
    if (int n = keys.GetLength()) Secret_Wipe(keys.GetBuffer(n), size_t(n));
    keys.Empty();
    doc->DocSetHttpAlgHtmlRoot(m_httpAlgHtmlRoot);
    doc->DocSetUserAuthHtmlRoot(m_userAuthHtmlRoot);
    // The load files its conversion messages into the conversion installed on this thread (the
    // wizard's, on the window's thread), where the write that follows finds them.
    int loaded = doc->DocLoad(text, length);
    // The parser's words quote the gateway's own lines, and they go into the reports and the
    // day's log: control bytes escaped, the line breaks of the words kept.
    const std::string words = TextEscape_Controls(doc->DocMessageText().GetString(), TEXTESCAPE_KEEP_LINES);
    *reason = CString(words.c_str(), int(words.size()));
    // The reason was filled before this test, so a refused text hands its parser messages to the
    // caller too.
    if (!loaded) {
        delete doc;
        return nullptr;
    }
    SetCfgDocument(doc);
    return doc;
}

// Packs the known files of the temporary folder into "<entry>.pkg" in the entry folder. The
// temporary files are removed only after the checksum is in and the package object has been
// released; a failure before that keeps them for another attempt.
int CGatewayEntry::CreateBackupPackage(CString* message) {
    BackupFolders folders;
    if (!OpenBackupFolders(&folders, false, message)) {
        *message = CString("Error creating backup package:\r\n") + *message;
        return 0;
    }
    const CString& entryFolder = folders.Path(BackupFolders::entry);
    const CString& tempFolder = folders.Path(BackupFolders::temp);
    CString packageName = m_name + ".pkg";
    CString platformMessage;
    // The flag guards the creation of the package: while it is set, files are added to the
    // m_package already there. The failures further down clear it, so the next call starts a new
    // package.
    if (!m_packageStarted) {
        DWORD platform = 0;
        // IXP is asked before X86, so a configuration with both gets platform 1. With neither, or
        // without a loaded configuration, the platform stays 0 and the packing goes on, with the
        // failure told at the end.
        if (m_cfg && m_cfg->DocHasCapability("IXP"))
            platform = 1;
        else if (m_cfg && m_cfg->DocHasCapability("X86"))
            platform = 2;
        else
            platformMessage = "Error creating backup package:\r\nFailed to determine platform for this entry";
        m_package = std::make_unique<CPackage>();
        if (!m_package->CreateAt(folders.Fd(BackupFolders::entry), packageName, entryFolder + packageName, platform)) {
            *message = CString("Error creating backup package:\r\n") + m_package->GetErrorText();
            return 0;
        }
        m_packageStarted = true;
    }
    // Listed and opened through the folder held open: a link in it is refused when its
    // name is one to pack, never followed.
    std::vector<CString> names;
    // Without a temporary folder the list stays empty, and the package gets its checksum with no
    // files added from there.
    if (folders.Has(BackupFolders::temp) && !fl::SafeListFolder(folders.Fd(BackupFolders::temp), &names)) {
        *message = CString("Error creating backup package:\r\n") + tempFolder + ": " + std::strerror(errno);
        m_packageStarted = false;
        return 0;
    }
    for (const CString& name : names) {
        struct stat st {};
        if (!Backup_FindFile(name)) continue;
        // A regular file of zero bytes is left out. The link itself is examined, not its target,
        // so a link does not count as regular here and reaches AddFileAt, where it is refused.
        if (fstatat(folders.Fd(BackupFolders::temp), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_size == 0)
            continue;
        if (!m_package->AddFileAt(folders.Fd(BackupFolders::temp), name, tempFolder + name, name, 0)) {
            *message = CString("Error creating backup package:\r\n") + m_package->GetErrorText();
            m_packageStarted = false;
            return 0;
        }
    }
    if (!m_package->AddChecksum()) {
        *message = m_package->GetErrorText();
        m_packageStarted = false;
        return 0;
    }
    m_packageStarted = false;
    m_package.reset();
    // The answer is not used: by now the package is complete, and a leftover temporary folder does
    // not undo it.
    folders.RemoveTemp();
    // A package without its platform is kept (it holds the files) but is no success: the
    // page must show the failure, not a line saying all went well.
    if (!platformMessage.IsEmpty()) {
        *message = platformMessage;
        return 0;
    }
    message->Format("The backup package \"%s\" was successfully created and saved in:\r\n%s.", packageName.GetString(),
                    entryFolder.GetString());
    return 1;
}

// Needs a data stream already registered for this entry, and answers 0 without one. The
// configuration is asked for under the name FIREWALL_CFG; other files go by their own names.
int CGatewayEntry::DownloadFile(const char* name) {
    auto* stream = dynamic_cast<CXferDataStream*>(CNamedDataStream::Find(Xfer_StreamKey(CXferDataStream::kKind, this)));
    if (!stream) return 0;
    if (CString(name).CompareNoCase("fwcore.cfg") == 0) {
        stream->Report(XFER_CODE_CONNECTING, XFER_LEVEL_LOG, 0, "Attempting to download configuration from the Wardhollow.");
        return stream->Download("FIREWALL_CFG") ? 1 : 0;
    }
    stream->Report(XFER_CODE_CONNECTING, XFER_LEVEL_LOG, 0, "Attempting to download file from the Wardhollow.");
    return stream->Download(name) ? 1 : 0;
}
