// The sheet's transfer document behind the transfer pages' operations: one CXferDoc, its
// events passed on to the sheet, its status records read out for the pages.
#pragma once

#include <functional>

#include "app/DefaultKeys.h"
#include "app/pages/CTransferPage.h"
#include "link/XferDoc.h"

class CXferDocOps : public ITransferOps, public IXferDocListener {
public:
    using EventSink = std::function<void(int code, XferEntryStatus* record)>;
    using NoticeWindow = std::function<HWND()>;
    // The sink hears every event; the stop notices go to the window (none without one).
    explicit CXferDocOps(EventSink sink, NoticeWindow window = nullptr);
    ~CXferDocOps() override;

    // The keys the gateways ship with, for the operation that reverts to them; false (and
    // nothing handed over) when one of them is not a key.
    bool SetDefaultKeys(const DefaultManagementKeys& keys);

    void CloseAll() override;
    void StopAll() override;
    void DownloadFile(CGatewayEntry* entry, const char* name) override;
    void UploadFile(CGatewayEntry* entry, const char* name, const void* data, size_t length) override;
    void SetEntry(CGatewayEntry* entry) override;
    void StartPending() override;
    void SetRestartAfterUpload(int on) override;
    void SetReboot(int on) override;
    bool WriteBackupPackage(CGatewayEntry* entry, CString& result) override;
    bool ReadStatus(const XferEntryStatus* record, XferEventValues& values) override;

    void OnTransferEvent(int code, XferEntryStatus* record) override;
    HWND GetNoticeWindow() const override { return m_window ? m_window() : nullptr; }

    CXferDoc& Document() { return m_doc; }

private:
    EventSink m_sink;
    NoticeWindow m_window;
    CXferDoc m_doc;
};
