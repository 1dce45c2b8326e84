#include "app/WizSheet.h"

#include "app/ManualDatasource.h"
#include "mgmtdb/CGatewayEntry.h"
#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "mgmtdb/CDataSourceList.h"
#include "mgmtdb/COVKDBException.h"
#include "platform/MessageLoop.h"

namespace {

const char kManualLastModified[] = "2008-03-01 03:01";

// Where each created item lives: an entry of AUTOCREATED_XMLOBJECTS, or a setting of the
// RemoteAdmin group of SETTINGS. One row per cache slot, in slot order.
enum class ItemKind { automatic, setting };
const ItemKind kCreatedItemKinds[WizSheet::kCreatedItemCount] = {
    ItemKind::automatic,  // local user database of the administrator account
    ItemKind::automatic,  // web-interface remote management
    ItemKind::setting,    // WebUIBeforeRules
    ItemKind::setting,    // HTTPSCertificate
    ItemKind::automatic,  // HTTPS certificate
    ItemKind::setting,    // WWWSrv_HTTPPort
    ItemKind::setting,    // WWWSrv_HTTPSPort
    ItemKind::automatic,  // SSH remote management
    ItemKind::setting,    // SSHBeforeRules
    ItemKind::automatic,  // memory log receiver
    ItemKind::automatic,  // console port device
    ItemKind::automatic,  // IKE and IPsec algorithm lists
};

CGatewayEntry* NewEntry(const char* dataSourceName, const char* name, const char* entryType, const char* parentName) {
    auto* entry = new CGatewayEntry(dataSourceName);
    entry->SetName(name);
    entry->SetEntryType(entryType);
    entry->SetModules(kManualEntryModules);
    entry->SetParent(parentName);
    entry->SetDBConfigVersion("1");
    entry->SetLastModified(kManualLastModified);
    return entry;
}

}  // namespace

// Tells the sheet of entries that change or go away; entries release themselves only while
// the sheet is the main window and has its window.
class WizSheet::EntryEvents : public IGatewayEntryEvents {
public:
    explicit EntryEvents(WizSheet* sheet) : m_sheet(sheet) {}
    bool SheetIsActive() override {
        return m_sheet->GetSafeHwnd() != nullptr && fl::GetMainWindow() == m_sheet->GetSafeHwnd();
    }
    void EntryChanged(CGatewayEntry* entry) override { m_sheet->NotifyEntryChanged(entry); }
    void EntryReleased(CGatewayEntry* entry) override {
        // The entry's document is deleted right after this (the manual gateway page releases
        // its entries on Back and on a new gateway, without the backup page seeing it): what
        // was made in it and the pages that took it must let go, as when the backup page drops it.
        // The pages first: the conversion page joins a write of the document on its worker, and
        // only then may this thread read the items made in it.
        CCfgDocument* document = entry ? entry->GetCfgDocument() : nullptr;
        m_sheet->NotifyEntryReleased(entry);
        if (document) m_sheet->ForgetDocument(document);
    }

private:
    WizSheet* m_sheet;
};

// Hands the converter's messages to the pages while the sheet is the main window with its
// window (a flush with no wizard up goes nowhere).
class WizSheet::ConvertMessages : public ICfgMessageSink {
public:
    explicit ConvertMessages(WizSheet* sheet) : m_sheet(sheet) {}
    void OnConvertMessage(const char* text) override {
        if (m_sheet->GetSafeHwnd() != nullptr && fl::GetMainWindow() == m_sheet->GetSafeHwnd())
            m_sheet->NotifyConvertMessage(text);
    }

private:
    WizSheet* m_sheet;
};

WizSheet::WizSheet()
    : CPropertySheet("Ferry Lift", nullptr, 0) {
    ClearCreatedItems();
    m_entryEvents = std::make_unique<EntryEvents>(this);
    m_previousEntryEvents = SetGatewayEntryEvents(m_entryEvents.get());
    m_convertMessages = std::make_unique<ConvertMessages>(this);
    m_conversion.SetSink(m_convertMessages.get());
    m_conversionScope = std::make_unique<CfgConversion::Scope>(m_conversion);
    m_transferDocument = std::make_unique<CXferDocOps>(
        [this](int code, XferEntryStatus* record) { OnTransferEvent(code, record); }, [this] { return GetSafeHwnd(); });
    m_transferDocument->SetDefaultKeys(GetDefaultManagementKeys());
    m_transferOps = m_transferDocument.get();
    m_psh.dwFlags &= ~PSH_HASHELP;
    AddWizPage(&m_firstPage);
    AddWizPage(&m_welcomePage);
    m_manual = 0;
    m_mode = MODE_RESTORE;   // differs from the start mode, so SetMode builds the list
    SetMode(MODE_UPGRADE, 0);
    SetWizardMode();
}

WizSheet::~WizSheet() {
    // A write still on the conversion page's worker runs with the sheet's conversion lent to it,
    // on an entry's document: it ends before either goes (the pages are destroyed after them).
    m_convertPage.StopWorker();
    // The document's streams go before the entries they serve.
    m_transferOps = nullptr;
    m_transferDocument.reset();
    ReleaseManualEntries();
    if (GetGatewayEntryEvents() == m_entryEvents.get()) SetGatewayEntryEvents(m_previousEntryEvents);
    m_conversionScope.reset();
}

void WizSheet::AddWizPage(CPropertyPage* page) {
    page->m_psp.dwFlags &= ~PSP_HASHELP;
    AddPage(page);
}

void WizSheet::SetMode(int mode, int manual) {
    if (mode == m_mode && manual == m_manual) return;
    m_manual = manual;
    while (GetPageCount() > 2) RemovePage(2);
    AddWizPage(manual ? static_cast<CPropertyPage*>(&m_manualGatewayPage) : &m_gatewayPage);
    if (mode == MODE_UPGRADE) {
        CPropertyPage* const upgradePages[] = {&m_backupPage,  &m_additionalPage1, &m_additionalPage2,
                                               &m_additionalPage3, &m_convertPage, &m_firmwarePage,
                                               &m_uploadPage,  &m_verifyPage};
        for (CPropertyPage* page : upgradePages) AddWizPage(page);
    } else {
        AddWizPage(&m_restorePage);
    }
    m_mode = mode;
}

CGatewayEntry* WizSheet::GetCurrentEntry() const { return m_manual ? m_manualEntry : m_chosenEntry; }

void WizSheet::ReleaseManualEntries() {
    // Releasing the root releases its members, the cluster and the gateway. Releasing does
    // nothing without the sheet's window (as in the destructor): the entries are freed then,
    // their keys wiped, without telling the pages.
    if (m_manualGlobalEntry) {
        IGatewayEntryEvents* events = GetGatewayEntryEvents();
        if (events && events->SheetIsActive()) m_manualGlobalEntry->Release();
        else m_manualGlobalEntry->Free();
    }
    m_manualGlobalEntry = nullptr;
    m_manualClusterEntry = nullptr;
    m_manualEntry = nullptr;
}

CGatewayEntry* WizSheet::CreateManualEntry(const char* dataSourceName, const char* directory,
                                           const char* gatewayName, int cluster, int slave) {
    ReleaseManualEntries();
    CDataSourceList& dataSources = GetDataSourceList();
    if (dataSources.Find(dataSourceName)) return nullptr;
    if (WriteManualDatasource(directory, gatewayName, cluster, slave) != MANUAL_DS_OK) return nullptr;
    try {
        if (dataSources.Add(dataSourceName, directory, CDataSourceList::kFlagOpen, "") < 0) return nullptr;
    } catch (COVKDBException* error) {
        dataSources.ShowError(error);
        delete error;
        return nullptr;
    }

    m_manualGlobalEntry = NewEntry(dataSourceName, "GLOBAL", "NAMESPACE", "");
    CGatewayEntry* parent = m_manualGlobalEntry;
    if (cluster) {
        CString clusterName;
        clusterName.Format("%s_cluster", gatewayName);
        m_manualClusterEntry = NewEntry(dataSourceName, clusterName, "CLUSTER", "GLOBAL");
        m_manualGlobalEntry->AddMember(m_manualClusterEntry);
        m_manualClusterEntry->SetParentEntry(m_manualGlobalEntry);
        parent = m_manualClusterEntry;
    }
    // The manual gateway page fills in the rest of the gateway's fields.
    m_manualEntry = new CGatewayEntry(dataSourceName);
    m_manualEntry->SetName(gatewayName);
    m_manualEntry->SetParent(parent->GetName());
    parent->AddMember(m_manualEntry);
    m_manualEntry->SetParentEntry(parent);
    return m_manualEntry;
}

template <typename Fn>
int WizSheet::ForEachCreatedWizPage(Fn fn) {
    const int count = GetPageCount();
    for (int i = 0; i < count; ++i) {
        auto* page = dynamic_cast<CWizPage*>(GetPage(i));
        // Pages get their window the first time they are shown.
        if (page && page->IsCreated()) fn(page);
    }
    return count;
}

int WizSheet::NotifyEntryChanged(CGatewayEntry* entry) {
    return ForEachCreatedWizPage([entry](CWizPage* page) { page->OnEntryChanged(entry); });
}

int WizSheet::NotifyEntryReleased(CGatewayEntry* entry) {
    return ForEachCreatedWizPage([entry](CWizPage* page) { page->OnEntryReleased(entry); });
}

void WizSheet::ForgetDocument(const CCfgDocument* document) {
    const CFWCfg* cfg = dynamic_cast<const CFWCfg*>(document);
    bool holdsItems = document == m_certificateDocument;
    for (CFWCfgItem* item : m_createdItems)
        if (item && cfg && item->GetDocument() == cfg) holdsItems = true;
    // Items of another document stay: they belong to the current one and must not be made twice.
    if (holdsItems) ClearCreatedItems();
    else ++m_documentGeneration;
}

int WizSheet::NotifyConvertMessage(const char* message) {
    return ForEachCreatedWizPage([message](CWizPage* page) { page->OnConvertMessage(message); });
}

void WizSheet::OnTransferEvent(int kind, XferEntryStatus* record) {
    if (kind != XFER_EVENT_REPORT) return;
    CWizPage* page = nullptr;
    switch (m_workingPage) {
        case WORKING_BACKUP: page = &m_backupPage; break;
        case WORKING_UPLOAD: page = &m_uploadPage; break;
        case WORKING_RESTORE: page = &m_restorePage; break;
        default: return;
    }
    page->OnTransferEvent(record);
}

LRESULT WizSheet::OnUserMessage(WPARAM wParam, LPARAM lParam) {
    if (wParam == LINK_EVENTS_QUEUED || static_cast<WPARAM>(lParam) == LINK_EVENTS_QUEUED) Link_DrainEvents();
    return 0;
}

LRESULT WizSheet::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_USER) return OnUserMessage(wParam, lParam);
    if (msg == XFER_STOP_NOTICE) {
        // The sheet has nothing to do for a stopped transfer; taking the notice back frees
        // the record it carried.
        if (m_transferDocument) m_transferDocument->Document().TakeStopNotice(lParam);
        return 0;
    }
    return CPropertySheet::WindowProc(msg, wParam, lParam);
}

BOOL WizSheet::OnInitDialog() {
    // Our sheet has no tab frame or margins to take back: the base layout stands.
    CPropertySheet::OnInitDialog();
    return TRUE;
}

void WizSheet::ClearCreatedItems() {
    for (CFWCfgItem*& item : m_createdItems) item = nullptr;
    ++m_documentGeneration;
    // The document the certificate was made for goes with them; its key with it.
    m_certificate.reset();
    m_certificateDocument = nullptr;
}

const HttpsCertificate* WizSheet::GetHttpsCertificate(CString& error) {
    CGatewayEntry* entry = GetCurrentEntry();
    CCfgDocument* document = entry ? entry->GetCfgDocument() : nullptr;
    if (!document) {
        error = "no configuration";
        return nullptr;
    }
    if (m_certificate && m_certificateDocument == document) return m_certificate.get();
    auto made = std::make_unique<HttpsCertificate>();
    if (!made->Make(entry->GetIPAddressText(), entry->GetName(), error)) return nullptr;
    m_certificate = std::move(made);
    m_certificateDocument = document;
    return m_certificate.get();
}

std::vector<CString> WizSheet::GetSecretsToMask() const {
    std::vector<CString> secrets{m_additionalPage2.m_password};
    if (m_certificate) secrets.push_back(m_certificate->GetPrivateKey());
    return secrets;
}

CFWCfgItem* WizSheet::GetCreatedItem(int slot) {
    CGatewayEntry* entry = GetCurrentEntry();
    CFWCfg* cfg = entry ? dynamic_cast<CFWCfg*>(entry->GetCfgDocument()) : nullptr;
    if (!cfg) return nullptr;
    if (m_createdItems[slot]) return m_createdItems[slot];
    CFWCfgSect* section = nullptr;
    if (kCreatedItemKinds[slot] == ItemKind::automatic) {
        section = cfg->FindSection("AUTOCREATED_XMLOBJECTS");
    } else if (CFWCfgSect* settings = cfg->FindSection("SETTINGS")) {
        section = settings->FindSubSect("RemoteAdmin");
    }
    if (!section) return nullptr;
    m_createdItems[slot] = section->CreateItem();
    return m_createdItems[slot];
}

CFWCfgItem* WizSheet::GetAutoUserDatabase() { return GetCreatedItem(0); }
CFWCfgItem* WizSheet::GetAutoRemoteMgmtHttp() { return GetCreatedItem(1); }
CFWCfgItem* WizSheet::GetWebUIBeforeRulesSetting() { return GetCreatedItem(2); }
CFWCfgItem* WizSheet::GetHttpsCertificateSetting() { return GetCreatedItem(3); }
CFWCfgItem* WizSheet::GetAutoHttpsCertificate() { return GetCreatedItem(4); }
CFWCfgItem* WizSheet::GetHttpPortSetting() { return GetCreatedItem(5); }
CFWCfgItem* WizSheet::GetHttpsPortSetting() { return GetCreatedItem(6); }
CFWCfgItem* WizSheet::GetAutoRemoteMgmtSsh() { return GetCreatedItem(7); }
CFWCfgItem* WizSheet::GetSshBeforeRulesSetting() { return GetCreatedItem(8); }
CFWCfgItem* WizSheet::GetAutoMemoryLogReceiver() { return GetCreatedItem(9); }
CFWCfgItem* WizSheet::GetAutoComPortDevice() { return GetCreatedItem(10); }
CFWCfgItem* WizSheet::GetAutoAlgorithmLists() { return GetCreatedItem(11); }
