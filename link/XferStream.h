// Transfer data streams: the named, shared objects through which a transfer document works
// with one gateway entry. A stream is registered under "kind;datasource;entry" while it has
// listeners, so a second document sees that the entry is busy. The network stream holds
// the command session and tells its listeners about every report.
#pragma once

#include <vector>

#include "link/MgmtSession.h"
#include "link/XferEntry.h"
#include "platform/CString.h"

enum : int {
    XFER_EVENT_REPORT = 35,        // a report was kept (object: the entry)
    XFER_EVENT_KEYS_UNREADABLE = 39,
};

int GetStreamKindCount();
// The kind name at an index below the count, else null.
const char* GetStreamKindName(int index);

class CNamedDataStream;

// Who listens to streams (the transfer document).
class CXferStreamUser {
public:
    virtual ~CXferStreamUser() = default;
    virtual void OnStreamEvent(CXferEntry* entry, int code, void* object) = 0;
    // The stream was stopped (the document posts its stop notice).
    virtual void PostStopNotice(CNamedDataStream* stream) { (void)stream; }
};

class CNamedDataStream {
public:
    CNamedDataStream(CXferEntry* entry, const char* kind);
    virtual ~CNamedDataStream();
    CNamedDataStream(const CNamedDataStream&) = delete;
    CNamedDataStream& operator=(const CNamedDataStream&) = delete;

    virtual void Open() {}
    virtual void Close() {}
    virtual void ResetState() {}
    // Work a stream does when polled; the network stream does its work on socket events.
    virtual void Poll() {}
    virtual int SendText(const char* text) { (void)text; return 0; }
    virtual bool IsKind(const char* name) const { return GetKindName().CompareNoCase(name ? name : "") == 0; }
    virtual CString GetKindName() const { return m_kind; }

    void AddListener(CXferStreamUser* user);
    void RemoveListener(CXferStreamUser* user);
    bool IsListener(const CXferStreamUser* user) const;
    size_t ListenerCount() const { return m_listeners.size(); }
    int Register();
    const CString& GetKey() const { return m_key; }
    CXferStreamUser* FirstListener() const { return m_listeners.empty() ? nullptr : m_listeners.front(); }
    // Deletes the stream now, or once it has finished telling its listeners.
    void DeleteWhenIdle();
    void UpdateEntryLink();
    void Notify(int code, void* object);
    CXferEntry* GetEntry() const { return m_entry; }

    // The registered stream under a key, or null.
    static CNamedDataStream* Find(const char* key);

protected:
    std::vector<CXferStreamUser*> m_listeners;
    int m_notifying = 0;
    bool m_deleteWhenIdle = false;
    CXferEntry* m_entry;
    CString m_kind;
    CString m_key;
};

class CXferProgressStream : public CNamedDataStream {
public:
    CXferProgressStream(CXferEntry* entry, const char* kind) : CNamedDataStream(entry, kind) {}
    virtual void Stop() {}
    virtual int Report(int code, int level, int value, const char* text);
    // Event 39: the keys of a key change could not be read.
    virtual void NotifyKeysUnreadable() { Notify(XFER_EVENT_KEYS_UNREADABLE, nullptr); }

    const CString& GetText() const { return m_text; }
    int GetCode() const { return m_code; }
    int GetLevel() const { return m_level; }
    int GetValue() const { return m_value; }

protected:
    CString m_text;
    int m_code = 0;
    int m_value = 0;
    int m_level = XFER_LEVEL_RESULT;
};

class CXferDataStream : public CXferProgressStream {
public:
    static constexpr const char* kKind = "TOLVEX_XFER_DATASTREAM";
    explicit CXferDataStream(CXferEntry* entry);
    ~CXferDataStream() override;

    // The entry's stream: the registered one (its state reset) or a new one.
    static CXferDataStream* Get(CXferEntry* entry, bool* created = nullptr);

    void Open() override;
    void Close() override;
    void ResetState() override;
    int SendText(const char* text) override;
    CString GetKindName() const override { return kKind; }
    void Stop() override;

    int Download(const char* name) { return m_session.ArmDownload(name); }
    int Upload(const char* target, const uint8_t* data, uint32_t length) { return m_session.ArmUpload(target, data, length); }
    int Upload(const char* target, CMgmtSession::UploadBytes data) { return m_session.ArmUpload(target, std::move(data)); }
    int CoreUpload(uint32_t minimum, const char* target, CMgmtSession::UploadBytes data) {
        return m_session.ArmCoreUpload(minimum, target, std::move(data));
    }
    int CoreUpload(uint32_t minimum, const char* target, const uint8_t* data, uint32_t length) {
        return m_session.ArmCoreUpload(minimum, target, data, length);
    }
    int ChangeKeys() { return m_session.ArmChangeKeys(); }
    int Reboot() { return m_session.ArmReboot(); }
    int Restart() { return m_session.ArmRestart(); }
    int Reconfigure() { return m_session.ArmReconfigure(); }
    void AddFile(const char* path) { m_session.AddFile(path); }
    void AddMemoryFile(const char* name, uint8_t entryType) { m_session.AddMemoryFile(name, entryType); }
    int UploadFileList() { return m_session.ArmFileListUpload(false); }
    void SetHAWait(bool on) { m_session.m_haWait = on; }
    int RevertKeys(const LinkKeyBlock* management, const LinkKeyBlock* ping);
    CMgmtSession& GetSession() { return m_session; }

private:
    CMgmtSession m_session;
};

// The key a stream of that kind has for the entry: "%s;%s;%s".
CString Xfer_StreamKey(const char* kind, const CXferEntry* entry);
