/*
 * Passes the transfer pages' calls on to one owned transfer document, and the document's events
 * out through a callback. Calls about a gateway entry stop here when the entry is null, so the
 * document is not handed one. Switches are stored straight into the document's fields as 0 or 1.
 */
#include "app/XferDocOps.h"

#include <cstdint>
#include <utility>

#include "link/crypto/CryptoUtil.h"
#include "mgmtdb/CGatewayEntry.h"

CXferDocOps::CXferDocOps(EventSink sink, NoticeWindow window) : m_sink(std::move(sink)), m_window(std::move(window)) {
    m_doc.SetListener(this);
}

CXferDocOps::~CXferDocOps() {
    // Streams closed while the document goes report nothing to a sheet that is going, too.
    m_sink = nullptr;
    // The document is declared last and so destroyed first, while both callbacks still exist but
    // are empty: OnTransferEvent then drops the event and GetNoticeWindow returns null.
    m_window = nullptr;
}

bool CXferDocOps::SetDefaultKeys(const DefaultManagementKeys& keys) {
    LinkKeyBlock management{}, ping{};
    if (!GatewayKeys_FromText(keys.fwEKey, keys.fwHKey, keys.pingEKey, keys.pingHKey, &management, &ping)) return false;
    m_doc.SetDefaultKeys(management, ping);
    Secret_Wipe(&management, sizeof management);
    Secret_Wipe(&ping, sizeof ping);
    return true;
}

void CXferDocOps::CloseAll() { m_doc.CloseAll(); }

void CXferDocOps::StopAll() { m_doc.StopAll(); }

void CXferDocOps::DownloadFile(CGatewayEntry* entry, const char* name) {
    if (entry) m_doc.DownloadFile(entry, name);
}

void CXferDocOps::UploadFile(CGatewayEntry* entry, const char* name, const void* data, size_t length) {
    // The pages read no file above XFER_MAX_FILE_SIZE; a longer one never reaches the link.
    if (!entry || length > UINT32_MAX) return;
    // The length check above makes this narrowing to 32 bits exact.
    m_doc.UploadFile(entry, name, static_cast<const uint8_t*>(data), static_cast<uint32_t>(length));
}

void CXferDocOps::SetEntry(CGatewayEntry* entry) {
    if (entry) m_doc.SetEntry(entry);
}

void CXferDocOps::StartPending() { m_doc.StartPending(); }

void CXferDocOps::SetRestartAfterUpload(int on) { m_doc.m_restartAfterUpload = on ? 1 : 0; }

void CXferDocOps::SetReboot(int on) { m_doc.m_reboot = on ? 1 : 0; }

bool CXferDocOps::WriteBackupPackage(CGatewayEntry* entry, CString& result) {
    result.Empty();
    if (!entry) return false;
    // Only a return of exactly 1 counts as success; result was emptied first, so no older text
    // survives a null entry.
    return entry->CreateBackupPackage(&result) == 1;
}

bool CXferDocOps::ReadStatus(const XferEntryStatus* record, XferEventValues& values) {
    if (!record) return false;
    values.code = record->code;
    values.level = record->level;
    values.value = record->value;
    values.text = record->text;
    return true;
}

void CXferDocOps::OnTransferEvent(int code, XferEntryStatus* record) {
    if (m_sink) m_sink(code, record);
}
