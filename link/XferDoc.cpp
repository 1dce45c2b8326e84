/*
 * Runs one chosen operation against a queue of entries, with a limited number of streams open at a
 * time. Choosing an operation clears the queue and the status records, so entries are queued
 * afterwards. StartPending moves entries from m_pending to Start, which opens a stream and arms
 * its command. Stream events come back through OnStreamEvent to OnEvent, which copies the stream's
 * state into the entry's record and closes the stream on a final report. Closing calls
 * StartPending again, so a freed slot goes to the next waiting entry. These calls nest, which is
 * why lists are changed or copied before anything is called out to.
 */
#include "link/XferDoc.h"

#include <algorithm>
#include <cstring>

#include "link/crypto/CryptoUtil.h"
#include "link/packages/CPackage.h"
#include "link/packages/CTarArchive.h"
#include "platform/CFile.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Registry.h"

namespace {

// One operation as the user sees it; concurrent caps how many streams StartPending keeps open for
// it.
struct OperationRow {
    int type;
    const char* name;
    const char* description;
    int concurrent;
};

// Looked up by type, not by position, because the numbers have gaps. Start refuses a type without
// a row.
const OperationRow kOperations[] = {
    {0, "No operation", "Serious Error", 1},
    {1, "Upgrade Wardhollow firmware", "This wizard will upgrade the firmware on the selected Wardhollow.", 5},
    {2, "Upgrade Wardhollow core", "This wizard will upgrade the selected Wardhollow with a new core.", 5},
    {4, "Upload Wardhollow configuration", "This wizard will upload the most recent configuration to the selected Wardhollow.", 5},
    {5, "Upload HTML Banner Files", "This wizard will upload the HTML Banner Files to the selected Wardhollow.", 5},
    {6, "Upload HTTP ALG html Files",
     "This wizard will upload the HTTP Application Layer Gateway html Files to the selected Wardhollow.", 5},
    {8, "Upload File", "This wizard will upload a specified file to the selected Wardhollow.", 5},
    {10, "Download Configuration", "This wizard will download the configuration from the selected Wardhollow.", 5},
    {11, "Download File", "This wizard will download a specified file from the selected Wardhollow.", 5},
    {12, "Re-read Wardhollow Configuration", "This wizard will instruct the selected Wardhollow to re-read the configuration.", 5},
    {13, "Restart Wardhollow", "Select Wardhollow to restart.", 5},
    {14, "Command", "Which Firewalls do you want to ???", 1},
    {15, "Change Remote Management Keys", "This wizard will exchange new management keys for the selected Wardhollow.", 5},
    {17, "Create Boot Media", "Select target drive for boot media generation.", 1},
    {18, "Save to Boot Media", "Select target drive to save configuration information to.", 1},
    {20, "Upgrade Wardhollow core", "This wizard will upgrade the selected Wardhollow with a new core.", 1},
    {21, "Restart Wardhollow", "This wizard will restart the selected Wardhollow.", 5},
    {22, "Revert to Default Remote Management Keys", "This wizard will revert to default management keys on the selected Wardhollow.", 2},
};

// Null for a number without a row, such as 3 or 7, so callers need a fallback.
const OperationRow* RowOf(int type) {
    for (const auto& r : kOperations)
        if (r.type == type) return &r;
    return nullptr;
}

// Types 17 to 19 get a kind of their own, and the kind goes into the key that names streams and
// status records. Records made under one kind are therefore looked up under another once m_type
// crosses that range.
const char* KindOf(int type) { return type >= 17 && type <= 19 ? "DISK_XFER_DATASTREAM" : CXferDataStream::kKind; }

}  // namespace

CString Xfer_OperationName(int type) {
    const OperationRow* r = RowOf(type);
    return r ? r->name : "Unknown Operation";
}

CXferDoc::CXferDoc() = default;

// Entries that never started still get their done call. The queue is swapped out first, so
// m_pending is already empty while the entries are called and the loop runs over a list no
// callback can change. CloseAll then notifies the entries whose streams were open, and the memory
// files and default keys are wiped last.
CXferDoc::~CXferDoc() {
    std::vector<CXferEntry*> pending;
    pending.swap(m_pending);
    for (CXferEntry* e : pending) NotifyEntryDone(e);
    m_data.reset();
    CloseAll();
    for (auto& f : m_memoryFiles) Secret_Wipe(f.data.data(), f.data.size());
    Secret_Wipe(&m_defaultMgmt, sizeof m_defaultMgmt);
    Secret_Wipe(&m_defaultPing, sizeof m_defaultPing);
}

// Keeps copies, because Start hands the addresses of these members to RevertKeys.
void CXferDoc::SetDefaultKeys(const LinkKeyBlock& management, const LinkKeyBlock& ping) {
    m_defaultMgmt = management;
    m_defaultPing = ping;
}

// An unknown type gives an empty description but a readable name.
CString CXferDoc::GetOperationText(bool description) const {
    const OperationRow* r = RowOf(m_type);
    if (!r) return description ? "" : "Unknown Operation";
    return description ? r->description : r->name;
}

// An unknown type falls back to one stream at a time.
int CXferDoc::GetMaxConcurrent() const {
    const OperationRow* r = RowOf(m_type);
    return r ? r->concurrent : 1;
}

CString CXferDoc::GetStreamKey(CXferEntry* entry) const { return Xfer_StreamKey(KindOf(m_type), entry); }

// Forgets the operation but leaves open streams, m_target and m_memoryFiles as they are. Since it
// empties the queue and the records, call it before adding entries.
void CXferDoc::ClearOperation() {
    m_data.reset();
    m_minLoader = 0;
    m_restartAfterUpload = m_reboot = 0;
    m_type = XFER_OP_NONE;
    m_pending.clear();
    m_status.clear();
}

// The loop ends because CloseStream takes the stream it is given out of m_streams.
void CXferDoc::CloseAll() {
    // Nothing pending starts while the streams close.
    m_pending.clear();
    while (!m_streams.empty()) CloseStream(m_streams.back());
    m_status.clear();
}

void CXferDoc::StopAll() {
    m_pending.clear();
    // A stop may close other streams of the document as it goes: only those still open.
    const std::vector<CXferDataStream*> open = m_streams;
    for (CXferDataStream* stream : open)
        if (std::find(m_streams.begin(), m_streams.end(), stream) != m_streams.end()) stream->Stop();
    // Closes whatever is still open after the stops and drops the records.
    CloseAll();
}

// Posts a copy of the stream's record to the listener's window. The message carries just the
// address, while m_stopNotices owns the copy until TakeStopNotice claims it. With no matching
// record the notice still goes out, with a zero LPARAM.
void CXferDoc::PostStopNotice(CNamedDataStream* stream) {
    HWND window = m_listener ? m_listener->GetNoticeWindow() : nullptr;
    if (!window || !stream) return;
    // The notice carries a copy: the record itself goes with the next operation.
    std::unique_ptr<XferEntryStatus> copy;
    for (const auto& record : m_status)
        if (record->key.CompareNoCase(stream->GetKey()) == 0) {
            copy = std::make_unique<XferEntryStatus>(*record);
            break;
        }
    // The copy is kept only after a successful post; otherwise the unique_ptr frees it here, as no
    // message will ever claim it.
    if (!PostMessage(window, XFER_STOP_NOTICE, 0, reinterpret_cast<LPARAM>(copy.get()))) return;
    if (copy) m_stopNotices.push_back(std::move(copy));
}

// Hands the copy over to the caller. The address is compared and not followed, so zero or a notice
// already taken simply gives null.
std::unique_ptr<XferEntryStatus> CXferDoc::TakeStopNotice(LPARAM lParam) {
    for (auto it = m_stopNotices.begin(); it != m_stopNotices.end(); ++it)
        if (reinterpret_cast<LPARAM>(it->get()) == lParam) {
            std::unique_ptr<XferEntryStatus> record = std::move(*it);
            m_stopNotices.erase(it);
            return record;
        }
    return nullptr;
}

// Prepares the operation without queuing the entry; it starts once it is in m_pending and
// StartPending runs. The type is set after ClearOperation, which resets it, and before OnEvent,
// whose record key depends on it.
int CXferDoc::DownloadFile(CXferEntry* entry, const char* name) {
    ClearOperation();
    m_type = XFER_OP_DOWNLOAD_FILE;
    m_target = name ? name : "";
    OnEvent(XFER_EVENT_PREPARED, entry);
    return 1;
}

// Prepares an upload in the same way as DownloadFile. Null data counts as length 0 and gives an
// empty buffer, not a null m_data, so the m_data test in Start still passes.
int CXferDoc::UploadFile(CXferEntry* entry, const char* target, const uint8_t* data, uint32_t length) {
    ClearOperation();
    m_type = XFER_OP_UPLOAD_FILE;
    // One copy for the operation; every entry's session shares it.
    m_data = std::make_shared<const std::vector<uint8_t>>(data, data + (data ? length : 0));
    m_target = target ? target : "";
    OnEvent(XFER_EVENT_PREPARED, entry);
    return 1;
}

// Replaces the whole queue and all records by this one entry; null leaves both empty.
void CXferDoc::SetEntry(CXferEntry* entry) {
    m_pending.clear();
    m_status.clear();
    if (!entry) return;
    m_pending.push_back(entry);
    StatusFor(entry);
}

// Makes no status record; StatusFor creates one when the entry is first reported on. Duplicates
// are not filtered out.
void CXferDoc::AddPending(CXferEntry* entry) {
    if (entry) m_pending.push_back(entry);
}

// Matches by key and not by pointer, ignoring case.
XferEntryStatus* CXferDoc::FindStatus(CXferEntry* entry) {
    CString key = GetStreamKey(entry);
    for (auto& s : m_status)
        if (s->key.CompareNoCase(key) == 0) return s.get();
    return nullptr;
}

// Finds or creates the record. Each record is allocated on its own, so the returned pointer
// survives later additions and ends when m_status is cleared.
XferEntryStatus* CXferDoc::StatusFor(CXferEntry* entry) {
    if (XferEntryStatus* s = FindStatus(entry)) return s;
    auto s = std::make_unique<XferEntryStatus>();
    s->entry = entry;
    s->key = GetStreamKey(entry);
    s->address = entry ? entry->GetIPAddressText() : CString();
    m_status.push_back(std::move(s));
    return m_status.back().get();
}

// Gives back the stream this document already has under the key, without adding the listener
// twice. A new one can only be of kind kKind; other kinds give null.
CXferDataStream* CXferDoc::OpenStream(const char* kind, CXferEntry* entry) {
    if (!kind || !*kind || !entry) return nullptr;
    CString key = Xfer_StreamKey(kind, entry);
    for (CXferDataStream* s : m_streams)
        if (s->GetKey().CompareNoCase(key) == 0) return s;
    if (CString(kind).CompareNoCase(CXferDataStream::kKind) != 0) return nullptr;
    CXferDataStream* stream = CXferDataStream::Get(entry);
    // Listed before listening starts, so that an event raised while the channel opens already
    // finds its stream in OnEvent.
    m_streams.push_back(stream);
    // Listening opens the channel; a command armed right after goes out once it is open.
    stream->AddListener(this);
    return stream;
}

// Does nothing for a stream that is not in m_streams, so a nested second close is harmless.
void CXferDoc::CloseStream(CNamedDataStream* stream) {
    auto it = std::find(m_streams.begin(), m_streams.end(), stream);
    if (it == m_streams.end()) return;
    CXferDataStream* data = *it;
    // Taken out before any call that may come back here: StartPending, reached through
    // OnStreamDetached, must already see the free slot.
    m_streams.erase(it);
    CXferEntry* entry = data->GetEntry();
    data->RemoveListener(this);
    OnStreamDetached(data);
    if (entry) entry->UpdateLink(false);
    // The stream may be telling its listeners right now: it goes once that is over.
    if (!CNamedDataStream::Find(data->GetKey())) data->DeleteWhenIdle();
}

// Tells the entry first, then fills the free slot from the queue.
void CXferDoc::OnStreamDetached(CNamedDataStream* stream) {
    auto* data = dynamic_cast<CXferDataStream*>(stream);
    if (data && data->GetEntry()) NotifyEntryDone(data->GetEntry());
    StartPending();
}

// Picks the call by the current m_type, so the type must still be that of the finished operation
// when its stream closes. The outcome is not looked at: failed and stopped transfers are notified
// too.
void CXferDoc::NotifyEntryDone(CXferEntry* entry) {
    if (!entry) return;
    if (m_type == 4 || m_type == 10)
        entry->OnUploadDone();
    else if (m_type == 11)
        entry->OnFileUploaded(m_target);
}

// Walks a copy, because a poll can deliver a final report that removes a stream from m_streams and
// starts another. Streams opened meanwhile wait for the next poll.
void CXferDoc::PollStreams() {
    std::vector<CXferDataStream*> streams = m_streams;
    for (CXferDataStream* s : streams) s->Poll();
}

// An event without an entry has no record to update, so it goes straight to the listener.
void CXferDoc::OnStreamEvent(CXferEntry* entry, int code, void*) {
    if (entry)
        OnEvent(code, entry);
    else if (m_listener)
        m_listener->OnTransferEvent(code, nullptr);
}

// Brings the entry's record up to date from its open stream, then tells the listener. Without an
// open stream, as when an operation is only prepared, the record goes out unchanged.
void CXferDoc::OnEvent(int code, CXferEntry* entry) {
    XferEntryStatus* record = StatusFor(entry);
    for (auto it = m_streams.rbegin(); it != m_streams.rend(); ++it) {
        CXferDataStream* s = *it;
        if (s->GetKey().CompareNoCase(record->key) != 0) continue;
        record->code = s->GetCode();
        record->level = s->GetLevel();
        record->value = s->GetValue();
        record->text = s->GetText();
        if (record->level == XFER_LEVEL_FINAL) {
            // Types after which the entry is pinged, provided a restart was asked for. A final
            // report of an error triggers the ping as well.
            static const int kPinged[] = {2, 4, 5, 6, 8, 10, 11};
            if (m_restartAfterUpload && std::find(std::begin(kPinged), std::end(kPinged), m_type) != std::end(kPinged))
                entry->PingNow();
            CloseStream(s);   // the record keeps the final report
        }
        // Required after CloseStream, which changes m_streams and so invalidates the iterator.
        break;
    }
    // Comes after the close, so the next pending entry may have started, and reported, before the
    // listener hears of this one.
    if (m_listener) m_listener->OnTransferEvent(code, record);
}

// Lets one member of a cluster run at a time: with members A and B of the same parent, B has to
// wait while A's stream is open. Entries outside a cluster may always start.
bool CXferDoc::MayStart(CXferEntry* entry) const {
    if (!entry->IsClusterMember()) return true;
    for (CXferDataStream* s : m_streams) {
        CXferEntry* other = s->GetEntry();
        if (other && other->IsClusterMember() && other->ClusterParent() == entry->ClusterParent()) return false;
    }
    return true;
}

// Starts entries until the limit is reached or none may start. With a limit of 5 and seven free
// entries, five start and two wait for a stream to close.
void CXferDoc::StartPending() {
    if (!m_startEnabled) return;
    while (!m_pending.empty()) {
        if (int(m_streams.size()) >= GetMaxConcurrent()) return;
        // Takes the first entry that may start, so a blocked cluster member does not hold up those
        // behind it.
        auto it = std::find_if(m_pending.begin(), m_pending.end(), [&](CXferEntry* e) { return MayStart(e); });
        // All that remain are blocked by open streams; the next detach tries them again.
        if (it == m_pending.end()) return;
        CXferEntry* entry = *it;
        // Removed before Start, which can fail at once, close its stream and enter this method
        // again; the entry would otherwise be started twice.
        m_pending.erase(it);
        // A stream under this key that is not in m_streams belongs to someone else, and the entry
        // must not share it.
        CNamedDataStream* other = CNamedDataStream::Find(GetStreamKey(entry));
        bool ours = false;
        for (CXferDataStream* s : m_streams) ours |= s == other;
        if (other && !ours) {
            XferEntryStatus* record = StatusFor(entry);
            CString otherName = "Unknown Operation";
            // The other operation can be named when the stream's first listener is also a
            // CXferDoc; otherwise the default text stays.
            if (auto* doc = dynamic_cast<CXferDoc*>(other->FirstListener())) otherName = doc->GetOperationText(false);
            record->code = XFER_CODE_ERROR;
            record->level = XFER_LEVEL_FINAL;
            record->value = 0;
            record->text.Format("Could not \\%s\\ since this\r\nWardhollow already has a \\%s\\\r\ntaking place in another wizard.",
                                GetOperationText(false).GetString(), otherName.GetString());
            // The refused entry is finished with an error in its record, and the loop goes on to
            // the next.
            continue;
        }
        Start(entry);
    }
}

// Opens the stream, sets the session's flags, reports the attempt and then arms the command. A
// command that cannot be armed becomes a final error, which closes the stream through OnEvent.
void CXferDoc::Start(CXferEntry* entry) {
    if (m_type == XFER_OP_UPLOAD_CONFIG || RowOf(m_type) == nullptr) return;
    CXferDataStream* stream = OpenStream(CXferDataStream::kKind, entry);
    if (!stream) return;
    CMgmtSession& session = stream->GetSession();
    bool armed = true;
    switch (m_type) {
        case XFER_OP_UPLOAD_FILE:
            session.m_restartAfterUpload = m_restartAfterUpload != 0;
            session.m_reboot = m_reboot != 0;
            stream->Report(XFER_CODE_CONNECTING, XFER_LEVEL_LOG, 0, "Attempting to connect to the Wardhollow.");
            armed = m_data && stream->Upload(m_target, m_data);
            break;
        case XFER_OP_DOWNLOAD_FILE:
            // This name stands for the configuration, which is requested as FIREWALL_CFG just as
            // in XFER_OP_DOWNLOAD_CONFIG.
            if (m_target.CompareNoCase("fwcore.cfg") == 0) {
                stream->Report(XFER_CODE_CONNECTING, XFER_LEVEL_LOG, 0, "Attempting to download configuration from the Wardhollow.");
                armed = stream->Download("FIREWALL_CFG");
            } else {
                stream->Report(XFER_CODE_CONNECTING, XFER_LEVEL_LOG, 0, "Attempting to download file from the Wardhollow.");
                armed = stream->Download(m_target);
            }
            break;
        case XFER_OP_DOWNLOAD_CONFIG:
            stream->Report(XFER_CODE_CONNECTING, XFER_LEVEL_LOG, 0, "Attempting to download configuration from the Wardhollow.");
            armed = stream->Download("FIREWALL_CFG");
            break;
        case XFER_OP_CORE:
            session.m_restartAfterUpload = m_restartAfterUpload != 0;
            stream->Report(XFER_CODE_CONNECTING, XFER_LEVEL_LOG, 0, "Attempting to connect to the Wardhollow.");
            armed = m_data && stream->CoreUpload(m_minLoader, "FIREWALL_CORE", m_data);
            break;
        case XFER_OP_REREAD:
        case XFER_OP_RESTART:
        case XFER_OP_CHANGE_KEYS:
            // Set whatever the document's own m_restartAfterUpload says.
            session.m_restartAfterUpload = true;
            stream->Report(XFER_CODE_CONNECTING, XFER_LEVEL_LOG, 0, "Attempting to connect to the Wardhollow.");
            armed = m_type == XFER_OP_REREAD ? stream->Reconfigure()
                    : m_type == XFER_OP_RESTART ? stream->Restart()
                                                 : stream->ChangeKeys();
            break;
        case XFER_OP_REBOOT:
            stream->Report(XFER_CODE_CONNECTING, XFER_LEVEL_LOG, 0, "Attempting to connect to the Wardhollow.");
            armed = stream->Reboot();
            break;
        case XFER_OP_REVERT_KEYS:
            stream->RevertKeys(&m_defaultMgmt, &m_defaultPing);
            break;
        case XFER_OP_FIRMWARE:
            // On false the helper has already made its final report, which may have closed the
            // stream; returning avoids a second report and any further use of it. The pages upload
            // below follows the same rule.
            if (!StartFirmwareUpgrade(entry, stream)) return;
            break;
        case XFER_OP_WEBAUTH:
        case XFER_OP_HTTPALG:
            if (!StartPagesUpload(entry, stream, m_type == XFER_OP_WEBAUTH)) return;
            break;
        default:
            return;
    }
    if (!armed) stream->Report(XFER_CODE_ERROR, XFER_LEVEL_FINAL, 0, "FerryLift could not prepare this operation.");
}

namespace {

const char kNoFirmware[] =
    "No Firmware found.\r\n\r\nPlease verify that you have entered the correct settings in 'Tools->Options->File "
    "Locations->Firmware directory' in Pellmark";

// The whole of an open file; throws for one larger than a transfer takes, false on a short read.
bool ReadWholeFile(CFile& file, std::vector<uint8_t>* bytes) {
    uint64_t len = file.GetLength();
    if (len > XFER_MAX_FILE_SIZE) throw CMemoryException();
    bytes->resize(size_t(len));
    // An empty file counts as read in full, without a call to Read.
    return !len || file.Read(bytes->data(), UINT(len)) == UINT(len);
}

// Highest byte first: 00 00 01 02 gives 258.
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// A sub-folder of a folder, its name matched ignoring case (the folders come from a
// Windows installation); empty when there is none.
CString SubFolder(const CString& folder, const char* name) {
    // The folder must end in a slash, since the pattern is appended directly. FindNextFile loads
    // the current match and returns zero on the last one, which is still valid and must be looked
    // at.
    CFileFind find;
    for (BOOL more = find.FindFile(folder + "*"); more;) {
        more = find.FindNextFile();
        if (find.IsDirectory() && find.GetFileName().CompareNoCase(name) == 0) return find.GetFilePath() + "/";
    }
    return CString();
}

}  // namespace

// Copies the bytes, so the caller's buffer may go. Names are not checked for duplicates:
// FindMemoryFile returns the one added first.
void CXferDoc::AddMemoryFile(const char* name, const uint8_t* data, uint32_t length) {
    m_memoryFiles.push_back(MemoryFile{name ? name : "", std::vector<uint8_t>(data, data + length)});
}

// The pointer leads into m_memoryFiles, so do not hold it while files are added.
const std::vector<uint8_t>* CXferDoc::FindMemoryFile(const char* name) const {
    for (const auto& f : m_memoryFiles)
        if (f.name.CompareNoCase(name ? name : "") == 0) return &f.data;
    return nullptr;
}

// Hands out a copy; bytes stays untouched when the name is not found.
bool CXferDoc::GetMemoryFile(const char* name, std::vector<uint8_t>* bytes) {
    const std::vector<uint8_t>* f = FindMemoryFile(name);
    if (!f) return false;
    *bytes = *f;
    return true;
}

// Takes the folder from the registry, or else Boot under the program folder: "/app" gives
// "/app/Boot/". The result ends in a slash, which callers rely on when appending names, or is
// empty when neither source gives a folder.
CString CXferDoc::FirmwareFolder() {
    CString folder;
    if (!fl::RegReadString(HKEY_CURRENT_USER, "Software\\Norvellen\\Pellmark\\Directories", "FirmwareDir", folder) ||
        folder.IsEmpty()) {
        CString program = fl::ProgramFolder();
        if (program.IsEmpty()) return CString();
        folder = program + (program.Right(1) == "/" ? "" : "/") + "Boot";
    }
    if (folder.Right(1) != "/") folder += "/";
    return folder;
}

// Lists the file and boot entries of a package. Their data points into bytes, which must outlive
// the entries unchanged. After an error the list may be partly filled.
int SplitBootPackage(const std::vector<uint8_t>& bytes, std::vector<BootPackageEntry>* entries) {
    entries->clear();
    // Without the FPKG mark, entries start right after the first 12 bytes.
    size_t pos = 12;
    if (bytes.size() < 12) return BOOT_PKG_SHORT;
    // A package of the current format says where its entries start.
    if (std::memcmp(bytes.data(), "FPKG", 4) == 0) {
        uint32_t header = Be32(bytes.data() + 8);
        // The start must lie past the fixed 12 bytes and within the package. A header equal to the
        // package size is accepted and means no entries.
        if (header > bytes.size() || header < 12) return BOOT_PKG_SHORT;
        pos = header;
    }
    while (pos < bytes.size()) {
        // Each entry has a 28-byte head with the type at byte 5, the data length at byte 8 and the
        // name at byte 12. A head at 12 with length 100 puts the data at 40 and the next head at
        // 140.
        if (bytes.size() - pos < 28) return BOOT_PKG_SHORT;
        const uint8_t* head = bytes.data() + pos;
        uint8_t type = head[5];
        uint32_t length = Be32(head + 8);
        // One byte more than the field, so that a name filling all 16 bytes still ends in a zero.
        char name[17] = {};
        std::memcpy(name, head + 12, 16);
        pos += 28;
        // Compared with what is left rather than by adding to pos, so a huge length cannot wrap
        // around.
        if (length > bytes.size() - pos) return BOOT_PKG_SHORT;
        if (type == PKG_ENTRY_FILE || type == PKG_ENTRY_BOOT) {
            // Checksum and signature entries are not listed, just stepped over; any other type
            // rejects the package.
            entries->push_back({CString(name), type, bytes.data() + pos, length});
        } else if (type != PKG_ENTRY_CHECKSUM && type != PKG_ENTRY_SIGNATURE) {
            return BOOT_PKG_UNKNOWN_TYPE;
        }
        pos += length;
    }
    return BOOT_PKG_OK;
}

// Loads each boot.pkg directly in the folder. The contents go into this document and the names
// with their types to the stream, whose session is given this document as its source of memory
// files.
bool CXferDoc::ReadBootPackages(CXferDataStream* stream, const char* folder, CString* error) {
    CFileFind find;
    bool any = false;
    for (BOOL more = find.FindFile(CString(folder) + "*"); more;) {
        more = find.FindNextFile();
        if (find.IsDirectory()) continue;
        // Counts plain files of any name, so the "No Firmware" error here means a folder without
        // files.
        any = true;
        if (find.GetFileName().CompareNoCase("boot.pkg") != 0) continue;
        CString path = find.GetFilePath();
        CFile file;
        CFileException failure;
        if (!file.Open(path, CFile::modeRead, &failure)) {
            error->Format("The file %s could not be opened because of this error:\r\n%s", path.GetString(),
                          failure.GetErrorMessage().GetString());
            return false;
        }
        std::vector<uint8_t> bytes;
        try {
            if (!ReadWholeFile(file, &bytes)) bytes.clear();   // a short read is a short package
        } catch (const CException& e) {
            error->Format("The file %s could not be opened because of this error:\r\n%s", path.GetString(),
                          e.GetErrorMessage().GetString());
            return false;
        }
        std::vector<BootPackageEntry> entries;
        int split = SplitBootPackage(bytes, &entries);
        if (split == BOOT_PKG_SHORT) {
            error->Format("Could not read package file %s.  : EOF reached!", path.GetString());
            return false;
        }
        if (split == BOOT_PKG_UNKNOWN_TYPE) {
            error->Format("Could not read package file %s. The package contains one or more files with unknown filetype.",
                          path.GetString());
            return false;
        }
        // Reached only when the whole package was split, so a damaged one adds none of its files.
        for (const BootPackageEntry& e : entries) {
            AddMemoryFile(e.name, e.data, e.length);
            stream->AddMemoryFile(e.name, e.type);
        }
    }
    if (!any) {
        *error = kNoFirmware;
        return false;
    }
    return true;
}

// Gathers the files and starts the list upload. Entries with the IXP capability use just the
// images in BootImg/IXP; others need the boot packages plus the images in BootImg. False means a
// final error was already reported.
bool CXferDoc::StartFirmwareUpgrade(CXferEntry* entry, CXferDataStream* stream) {
    CString folder = FirmwareFolder();
    if (folder.IsEmpty()) {
        stream->Report(XFER_CODE_ERROR, XFER_LEVEL_FINAL, 0, kNoFirmware);
        return false;
    }
    stream->GetSession().SetMemoryFiles(this);
    CString images;
    if (entry->HasDocumentCapability("IXP")) {
        CString bootImg = SubFolder(folder, "BootImg");
        images = bootImg.IsEmpty() ? CString() : SubFolder(bootImg, "IXP");
    } else {
        CString error;
        if (!ReadBootPackages(stream, folder, &error)) {
            stream->Report(XFER_CODE_ERROR, XFER_LEVEL_FINAL, 0, error);
            return false;
        }
        images = SubFolder(folder, "BootImg");
    }
    CFileFind find;
    // A missing image folder is treated like an empty one.
    BOOL more = images.IsEmpty() ? FALSE : find.FindFile(images + "*");
    if (!more) {
        stream->Report(XFER_CODE_ERROR, XFER_LEVEL_FINAL, 0, kNoFirmware);
        return false;
    }
    while (more) {
        more = find.FindNextFile();
        CString name = find.GetFileName();
        CString lower = name;
        lower.MakeLower();
        // Skips sub-folders, stage2.bin and names with ".def" anywhere in them, whatever the case:
        // "Layout.DEF" is left out.
        if (find.IsDirectory() || lower.Find(".def") >= 0 || lower == "stage2.bin") continue;
        stream->AddFile(find.GetFilePath());
    }
    stream->GetSession().m_reboot = m_reboot != 0;
    stream->Report(XFER_CODE_CONNECTING, XFER_LEVEL_LOG, 0, "Attempting to connect to the Wardhollow.");
    stream->UploadFileList();
    return true;
}

// Packs the entry's page folder into a tar inside that same folder, reads it back and uploads it.
// False means a final error was already reported.
bool CXferDoc::StartPagesUpload(CXferEntry* entry, CXferDataStream* stream, bool webAuth) {
    CString folder = webAuth ? entry->GetUserAuthHtmlRoot() : entry->GetHttpAlgHtmlRoot();
    if (folder.IsEmpty()) {
        stream->Report(XFER_CODE_ERROR, XFER_LEVEL_FINAL, 0,
                       "No directory specified\r\nPlease select directory in properties for the Wardhollow in Pellmark.");
        return false;
    }
    if (folder.Right(1) != "/") folder += "/";
    CString archive = entry->GetName() + (webAuth ? "_webauth.tar" : "_httpalg.tar");
    CWebAuthPagesTar webAuthTar;
    CHttpAlgPagesTar httpAlgTar;
    // The casts give both branches one type, so the rest works on the base class whichever archive
    // was chosen.
    CTarArchive& tar = webAuth ? static_cast<CTarArchive&>(webAuthTar) : static_cast<CTarArchive&>(httpAlgTar);
    if (tar.AddDirectory(archive, folder) != TAR_STATUS_DONE) {
        stream->Report(XFER_CODE_ERROR, XFER_LEVEL_FINAL, 0, tar.GetStatusText());
        return false;
    }
    CFile file;
    if (!file.Open(folder + archive, CFile::modeRead)) {
        stream->Report(XFER_CODE_ERROR, XFER_LEVEL_FINAL, 0, "Could not open the tar archive.");
        return false;
    }
    std::vector<uint8_t> bytes;
    try {
        // A short read is thrown to share the error report below with the exceptions of
        // ReadWholeFile.
        if (!ReadWholeFile(file, &bytes)) throw CMemoryException();
    } catch (const CException&) {
        stream->Report(XFER_CODE_ERROR, XFER_LEVEL_FINAL, 0, "Could not read the tar archive.");
        return false;
    }
    // Page uploads use a restart and not a reboot, whatever the document's flags say.
    stream->GetSession().m_reboot = false;
    stream->GetSession().m_restartAfterUpload = true;
    stream->Report(XFER_CODE_CONNECTING, XFER_LEVEL_LOG, 0, "Attempting to connect to the Wardhollow.");
    // Sent under a fixed name; the entry's name appears only in the local archive.
    stream->Upload(webAuth ? "webauth.tar" : "httpalg.tar", bytes.data(), uint32_t(bytes.size()));
    return true;
}
