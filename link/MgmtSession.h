// The text command protocol spoken with one gateway over one management channel: download
// a file, upload files, restart or reboot and wait for the gateway to come back, check the
// loader version, change the management keys. Every step is reported to the owner stream.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <vector>

#include "link/GatewayLink.h"
#include "link/LinkKeyBlock.h"
#include "link/XferEntry.h"
#include "platform/CString.h"

// The largest download (or whole file read for an upload) the system takes on.
enum : uint32_t { XFER_MAX_FILE_SIZE = 256u * 1024 * 1024 };
// A chunked download's buffer.
enum : uint32_t { XFER_CHUNKED_CAPACITY = 1050000 };

// Report codes and levels.
enum : int {
    XFER_CODE_CONNECTING = 1,
    XFER_CODE_ERROR = 2,
    XFER_CODE_SUCCESS = 3,
    XFER_CODE_ENTRY_INFO = 5,
    XFER_CODE_WARNING = 6,
    XFER_CODE_INFO = 7,
    XFER_CODE_RESTARTING = 8,
    XFER_CODE_REREADING = 9,
    XFER_CODE_NEW_KEYS = 10,
    XFER_CODE_UPLOADING = 12,
    XFER_CODE_DOWNLOADING = 13,
    XFER_CODE_REBOOTING = 15,
    // The gateway answered on its new connection after the restart or reboot (once per
    // command, at level 1, before any other report that answer causes).
    XFER_CODE_BACK = 16,
};
enum : int {
    XFER_LEVEL_PROGRESS = 0,
    XFER_LEVEL_STEP = 1,
    XFER_LEVEL_LOG = 2,
    XFER_LEVEL_RESULT = 3,
    XFER_LEVEL_FINAL = 4,
};
// The value of a session's final error report: why the operation ended.
enum : int {
    XFER_ERROR_OTHER = 0,
    XFER_ERROR_NO_CONTACT = 1,   // the reboot wait ran out, the link gave up or was lost, the data
                                 // stood still, or an answer did not come
    XFER_ERROR_REFUSED = 2,      // the gateway answered a command with "-"
};

struct UploadFileItem {
    CString name;
    uint16_t source;    // 0 a disk file, 1 a memory file of the transfer document
    uint8_t entryType;  // 0 file, 1 boot sector
};

// Where memory files of the file list come from (the transfer document).
class IXferMemoryFiles {
public:
    virtual ~IXferMemoryFiles() = default;
    // The bytes of the named file (case ignored), or false.
    virtual bool GetMemoryFile(const char* name, std::vector<uint8_t>* bytes) = 0;
};

class CMgmtSession : public CMgmtChannel {
public:
    enum : int {
        cmdFileList = 1,
        cmdCoreData = 2,
        cmdUploadConfig = 4,
        cmdUploadWebAuth = 5,
        cmdUploadHttpAlg = 6,
        cmdUploadLicense = 7,
        cmdUploadOther = 8,
        cmdDownloadConfig = 10,
        cmdDownloadOther = 11,
        cmdReconfigure = 12,
        cmdRestart = 13,
        cmdChangeKeys = 15,
        cmdCoreCheck = 20,
        cmdReboot = 21,
    };

    CMgmtSession();
    ~CMgmtSession() override;

    // Channel events.
    void OnOpened() override { OnConnected(); }
    void OnClosed() override { OnLinkClosed(); }
    void OnData(const uint8_t* bytes, uint32_t length) override {
        OnReply(reinterpret_cast<const char*>(bytes), length);
    }
    void OnSendReady(uint32_t size) override { SendData(size); }
    void OnReopened() override { OnLinkChanged(); }
    void OnRetrying() override;
    void OnTimer(SessionTimer* timer) override;

    virtual void OnConnected();
    virtual void OnLinkClosed();
    virtual void OnReply(const char* text, uint32_t length);
    virtual void SendData(uint32_t size);
    virtual void OnLinkChanged();
    virtual void Reset();

    bool IsBusy() const { return m_commandActive || m_command == cmdChangeKeys; }
    int ArmDownload(const char* name);
    // The bytes of an upload. Shared, so that the transfer document's data goes out to every
    // entry without a copy per session (a firmware image is tens of megabytes).
    using UploadBytes = std::shared_ptr<const std::vector<uint8_t>>;
    // The data is copied, or shared as it stands.
    int ArmUpload(const char* target, const uint8_t* data, uint32_t length);
    int ArmUpload(const char* target, UploadBytes data);
    int ArmCoreUpload(uint32_t minLoaderVersion, const char* target, const uint8_t* data, uint32_t length);
    int ArmCoreUpload(uint32_t minLoaderVersion, const char* target, UploadBytes data);
    int ArmRestart();
    int ArmReconfigure();
    int ArmReboot();
    int ArmChangeKeys();
    void AddFile(const char* path);
    void AddMemoryFile(const char* name, uint8_t entryType);
    int ArmFileListUpload(bool sendNow);
    void Clear();
    void Abort();

    void SetMemoryFiles(IXferMemoryFiles* files) { m_memoryFiles = files; }

    // Set by the transfer document before it arms a command.
    bool m_restartAfterUpload = true;
    bool m_reboot = true;
    bool m_haWait = false;

    int GetCommand() const { return m_command; }
    uint32_t GetBytesDone() const { return m_bytesDone; }
    const CString& GetCommandText() const { return m_commandText; }
    uint32_t GetReconnectTimeout() const { return m_reconnectTimeout; }

private:
    // Ends the command with an error. The link's reconnection goes off first: nothing of
    // this run needs the gateway any more, and the link then closes with the run's stream
    // instead of knocking until its last reconnection cycle has run out. The report's value
    // says why (XFER_ERROR_...).
    void Error(const char* text, int why = XFER_ERROR_OTHER);
    bool Send(const char* text);
    bool AllocBuffer(uint32_t n);
    void FreeBuffer();
    void OnDownloadReply(const char* text, uint32_t length);
    void OnDownloadComplete(uint32_t length);
    void OnCommandReply(const char* text, uint32_t length);
    void OnNewKeys(const char* text, uint32_t length);
    void StartRestartWait();
    void StartReconnectWatch();
    int ArmCoreCheck(uint32_t minLoaderVersion);
    // One watch over every wait no other timer bounds: a data phase in which nothing moves
    // for the link's attempt time limit, or an answer that does not come in time, ends the
    // command. Started for the phase that stands; it ends by itself once the phase moves on.
    void StartDataWatch();
    uint32_t DataWatchSeconds() const;
    // How long a gateway is waited for after its restart: 175 s and a second per 1,300 bytes of
    // the file (a gateway writes a large file out before it comes back).
    uint32_t RebootWaitSeconds() const;
    void OnDataWatch();
    // Whether the gateway has answered on its new connection after the restart and its
    // configuration report is still to come.
    bool IsBackAwaitingReport() const;
    CXferEntry* Entry() const;
    uint32_t LinkAddress() const;
    time_t Now() const;

    bool m_bidirFailed = false;
    int m_keyChangeLosses = 0;
    time_t m_restartTime = 0;
    LinkKeyBlock m_oldMgmt{}, m_oldPing{}, m_newMgmt{}, m_newPing{};
    uint32_t m_reconnectTimeout = 8;
    uint32_t m_reconnectTicks = 0;
    uint32_t m_firstAddress = 0;
    int m_command = 0;
    bool m_commandActive = false;
    int m_replyMode = 1;
    bool m_chunked = false;
    uint32_t m_expected = 0;
    uint32_t m_capacity = 0;
    uint32_t m_bytesDone = 0;
    int m_lastPercent = 0;        // of the last download progress report
    int m_watchPhase = 0;         // the phase whose wait the data watch bounds
    uint32_t m_watchBytes = 0;    // bytes done when the data watch last saw them move
    uint64_t m_watchTick = 0;     // and when
    uint32_t m_minLoader = 0;
    uint8_t* m_buffer = nullptr;      // a download's bytes
    UploadBytes m_upload;             // an upload's bytes
    std::vector<uint8_t> m_message;   // an upload's "D" message being built
    CString m_commandText;
    CString m_savedCommandText;
    CString m_downloadName;
    CString m_logText;
    std::vector<UploadFileItem> m_files;
    int m_resultLevel = XFER_LEVEL_RESULT;
    IXferMemoryFiles* m_memoryFiles = nullptr;
    // Goes with the session: a handler whose report may have ended it looks here first.
    std::shared_ptr<char> m_alive = std::make_shared<char>();
};

// The base name of a path: the part after the last '/'.
CString Xfer_BaseName(const char* path);
// Whether a name may stand in "UPLOAD %s LEN %u": one plain component of printable
// characters without blanks.
bool Xfer_IsSendableName(const char* name);
