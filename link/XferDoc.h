// The transfer document: prepares one operation (upload, download, restart, key change ...)
// for a list of gateway entries, starts it on as many entries at once as the operation
// allows, keeps one status record per entry and passes every stream report on to its
// listener (the wizard sheet), which hands it to the working page.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "link/LinkKeyBlock.h"
#include "link/XferStream.h"
#include "platform/CString.h"
#include "platform/MessageLoop.h"

// Events to the document's listener: 33 prepared, and the streams' 35 (report) and 39.
enum : int { XFER_EVENT_PREPARED = 33 };

// Posted to the listener's window when one of the document's streams is stopped: wParam 0,
// lParam the document's copy of the entry's status record (0 when it has none). Whoever
// dispatches it hands lParam back to CXferDoc::TakeStopNotice, which frees the copy; copies
// never dispatched go with the document. The copy's entry only names the gateway: the notice
// does not keep the entry alive.
enum : UINT { XFER_STOP_NOTICE = WM_USER + 10 };

// Operation types.
enum : int {
    XFER_OP_NONE = 0,
    XFER_OP_FIRMWARE = 1,
    XFER_OP_CORE = 2,
    XFER_OP_UPLOAD_CONFIG = 4,
    XFER_OP_WEBAUTH = 5,
    XFER_OP_HTTPALG = 6,
    XFER_OP_UPLOAD_FILE = 8,
    XFER_OP_DOWNLOAD_CONFIG = 10,
    XFER_OP_DOWNLOAD_FILE = 11,
    XFER_OP_REREAD = 12,
    XFER_OP_RESTART = 13,
    XFER_OP_COMMAND = 14,
    XFER_OP_CHANGE_KEYS = 15,
    XFER_OP_BOOT_MEDIA = 17,
    XFER_OP_SAVE_BOOT_MEDIA = 18,
    XFER_OP_CORE_CHECKED = 20,
    XFER_OP_REBOOT = 21,
    XFER_OP_REVERT_KEYS = 22,
};

struct XferEntryStatus {
    CXferEntry* entry = nullptr;
    int code = 0;
    int level = XFER_LEVEL_RESULT;
    int value = 0;
    CString text;
    CString key;
    CString address;
};

// One stored file of a boot package; data points into the bytes it was split from.
struct BootPackageEntry {
    CString name;
    uint8_t type;
    const uint8_t* data;
    uint32_t length;
};
enum { BOOT_PKG_OK = 0, BOOT_PKG_SHORT = 1, BOOT_PKG_UNKNOWN_TYPE = 2 };
// Splits a boot package into its file and boot entries (checksum and signature entries are
// left out). BOOT_PKG_SHORT when a header or an entry runs past the end, BOOT_PKG_UNKNOWN_TYPE
// for an entry of another type; entries then holds what came before.
int SplitBootPackage(const std::vector<uint8_t>& bytes, std::vector<BootPackageEntry>* entries);

// Who hears the document (the wizard sheet).
class IXferDocListener {
public:
    virtual ~IXferDocListener() = default;
    virtual void OnTransferEvent(int code, XferEntryStatus* record) = 0;
    // Where stop notices go; null: none is posted.
    virtual HWND GetNoticeWindow() const { return nullptr; }
};

class CXferDoc : public CXferStreamUser, public IXferMemoryFiles {
public:
    CXferDoc();
    ~CXferDoc() override;

    void SetListener(IXferDocListener* listener) { m_listener = listener; }
    void SetDefaultKeys(const LinkKeyBlock& management, const LinkKeyBlock& ping);

    int DownloadFile(CXferEntry* entry, const char* name);
    int UploadFile(CXferEntry* entry, const char* target, const uint8_t* data, uint32_t length);
    void SetEntry(CXferEntry* entry);
    void AddPending(CXferEntry* entry);
    void SetOperation(int type) { m_type = type; }
    void StartPending();
    void CloseAll();
    // Stops every open stream (the gateway is told to stop what it does, and each stop
    // posts its notice), then closes them all.
    void StopAll();
    void PostStopNotice(CNamedDataStream* stream) override;
    // The record a stop notice carried, now the caller's; null for any other value, which
    // is never read.
    std::unique_ptr<XferEntryStatus> TakeStopNotice(LPARAM lParam);
    size_t PendingStopNotices() const { return m_stopNotices.size(); }
    void ClearOperation();
    CXferDataStream* OpenStream(const char* kind, CXferEntry* entry);
    void CloseStream(CNamedDataStream* stream);
    CString GetStreamKey(CXferEntry* entry) const;
    CString GetOperationText(bool description) const;
    int GetMaxConcurrent() const;
    int GetType() const { return m_type; }
    size_t OpenStreamCount() const { return m_streams.size(); }
    size_t PendingCount() const { return m_pending.size(); }
    XferEntryStatus* FindStatus(CXferEntry* entry);
    const std::vector<std::unique_ptr<XferEntryStatus>>& Statuses() const { return m_status; }

    void OnStreamEvent(CXferEntry* entry, int code, void* object) override;
    bool GetMemoryFile(const char* name, std::vector<uint8_t>* bytes) override;

    // Memory files (the boot packages' entries) and the firmware folder's reading.
    void AddMemoryFile(const char* name, const uint8_t* data, uint32_t length);
    const std::vector<uint8_t>* FindMemoryFile(const char* name) const;
    // Reads every "boot.pkg" of the folder into memory files and the session's file list;
    // false with the error text.
    bool ReadBootPackages(CXferDataStream* stream, const char* folder, CString* error);
    // The firmware folder: "FirmwareDir" of the management product, else the program's
    // "Boot" folder; empty when there is neither.
    static CString FirmwareFolder();
    void OnStreamDetached(CNamedDataStream* stream);
    // The end of the operation on an entry: the entry hears of a finished upload.
    void NotifyEntryDone(CXferEntry* entry);
    void PollStreams();

    int m_restartAfterUpload = 0;
    int m_reboot = 0;

private:
    void OnEvent(int code, CXferEntry* entry);
    XferEntryStatus* StatusFor(CXferEntry* entry);
    bool MayStart(CXferEntry* entry) const;
    void Start(CXferEntry* entry);
    bool StartFirmwareUpgrade(CXferEntry* entry, CXferDataStream* stream);
    bool StartPagesUpload(CXferEntry* entry, CXferDataStream* stream, bool webAuth);
    struct MemoryFile {
        CString name;
        std::vector<uint8_t> data;
    };
    std::vector<MemoryFile> m_memoryFiles;

    LinkKeyBlock m_defaultMgmt{}, m_defaultPing{};
    IXferDocListener* m_listener = nullptr;
    CMgmtSession::UploadBytes m_data;   // the upload of the operation, shared with the sessions
    int m_type = XFER_OP_NONE;
    uint32_t m_minLoader = 0;
    CString m_target;
    std::vector<std::unique_ptr<XferEntryStatus>> m_status;
    std::vector<CXferEntry*> m_pending;
    std::vector<CXferDataStream*> m_streams;
    // Records posted with stop notices and not yet taken back.
    std::vector<std::unique_ptr<XferEntryStatus>> m_stopNotices;
    bool m_startEnabled = true;
};

// The operation name of a type (for another document's stream, too).
CString Xfer_OperationName(int type);
