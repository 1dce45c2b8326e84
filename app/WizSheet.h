// The wizard: our property sheet in wizard mode with every page as a member. It chooses
// the page list of the mode (upgrade or restore, gateway from a datasource or entered by
// hand), and is where the pages meet the rest of the system: the chosen entry, the
// entries of the manual mode, notifications to the pages, transfer progress to the
// working page, the link's event queue and the configuration items the settings pages
// create.
#pragma once

#include <memory>
#include <vector>

#include "app/HttpsCertificate.h"
#include "app/pages/CAdditionalCfg2Page.h"
#include "app/pages/CAdditionalCfgBPage.h"
#include "app/pages/CAdditionalCfgPage.h"
#include "app/pages/CChooseFirmwarePage.h"
#include "app/pages/CConvertCfgPage.h"
#include "app/pages/CCreateBackupPage.h"
#include "app/pages/CChooseGWManually.h"
#include "app/pages/CChooseGWPage.h"
#include "app/pages/CFirstPage.h"
#include "app/pages/CUploadRunPage.h"
#include "app/pages/CVerifyUpgradePage.h"
#include "app/pages/WelcomePage.h"
#include "app/XferDocOps.h"
#include "cfgmodel/helpers/CfgConversion.h"
#include "link/LinkClasses.h"
#include "platform/ui/PropertySheet.h"

class CCfgDocument;
class CGatewayEntry;
class IGatewayEntryEvents;
class CFWCfgItem;
struct XferEntryStatus;

// Who receives transfer progress.
enum WorkingPage : int { WORKING_NONE = 0, WORKING_BACKUP = 1, WORKING_UPLOAD = 2, WORKING_RESTORE = 3 };
enum WizMode : int { MODE_UPGRADE = 0, MODE_RESTORE = 1 };

// The transfer document's event that carries the progress of one operation is the link's
// XFER_EVENT_REPORT (link/XferStream.h); the sheet passes on no other.
// LINK_EVENTS_QUEUED (link/LinkClasses.h): wParam or lParam of the WM_USER the link posts
// when it has queued events.

class WizSheet : public CPropertySheet {
public:
    WizSheet();
    ~WizSheet() override;

    // Rebuilds the pages after the welcome page, only when mode or manual flag change.
    void SetMode(int mode, int manual);
    int GetMode() const { return m_mode; }
    int IsManual() const { return m_manual; }

    // The manual gateway entry in manual mode, else the chosen entry; either may be null.
    CGatewayEntry* GetCurrentEntry() const;
    void SetChosenEntry(CGatewayEntry* entry) { m_chosenEntry = entry; }
    CGatewayEntry* GetManualEntry() const { return m_manualEntry; }
    // Writes the throw-away datasource and builds its entries; null on failure.
    CGatewayEntry* CreateManualEntry(const char* dataSourceName, const char* directory, const char* gatewayName,
                                     int cluster, int slave);
    void ReleaseManualEntries();

    // Page notifications; each answers the number of pages in the list.
    int NotifyEntryChanged(CGatewayEntry* entry);
    int NotifyEntryReleased(CGatewayEntry* entry);
    int NotifyConvertMessage(const char* message);
    // Listener of the transfer document.
    void OnTransferEvent(int kind, XferEntryStatus* record);
    LRESULT OnUserMessage(WPARAM wParam, LPARAM lParam);

    // The transfer document's operations for the transfer pages: the sheet's own document
    // from construction on; another (not owned) may take its place, and with null the
    // pages refuse to start.
    ITransferOps* GetTransferOps() const { return m_transferOps; }
    void SetTransferOps(ITransferOps* ops) { m_transferOps = ops; }
    CXferDocOps& GetTransferDocument() { return *m_transferDocument; }
    void SetWorkingPage(int page) { m_workingPage = page; }
    int GetWorkingPage() const { return m_workingPage; }
    void SetBackupPackagePath(const char* path) { m_backupPackagePath = path; }
    const CString& GetBackupPackagePath() const { return m_backupPackagePath; }
    void SetUpgradePackagePath(const char* path) { m_upgradePackagePath = path; }
    const CString& GetUpgradePackagePath() const { return m_upgradePackagePath; }
    void SetLogFileName(const char* name) { m_logFileName = name; }
    const CString& GetLogFileName() const { return m_logFileName; }

    // Items created in the current entry's configuration on first request and kept
    // until the backup page is entered again; the sections own them.
    CFWCfgItem* GetAutoUserDatabase();
    CFWCfgItem* GetAutoRemoteMgmtHttp();
    CFWCfgItem* GetWebUIBeforeRulesSetting();
    CFWCfgItem* GetHttpsCertificateSetting();
    // The HTTPSCertificate setting when it was created already (null otherwise).
    CFWCfgItem* FindHttpsCertificateSetting() const { return m_createdItems[3]; }
    CFWCfgItem* GetAutoHttpsCertificate();
    CFWCfgItem* GetHttpPortSetting();
    CFWCfgItem* GetHttpsPortSetting();
    CFWCfgItem* GetAutoRemoteMgmtSsh();
    CFWCfgItem* GetSshBeforeRulesSetting();
    CFWCfgItem* GetAutoMemoryLogReceiver();
    CFWCfgItem* GetAutoComPortDevice();
    CFWCfgItem* GetAutoAlgorithmLists();
    void ClearCreatedItems();
    // A document about to be deleted: the created items made in it are cleared, and the pages
    // take the document again.
    void ForgetDocument(const CCfgDocument* document);
    // Grows with every ClearCreatedItems and ForgetDocument: a page that took the document under an
    // older number takes it again (the old one may be gone, and a new one may have its address).
    unsigned GetDocumentGeneration() const { return m_documentGeneration; }
    // The web interface's certificate of the current entry's document: made on the first
    // request for that document and kept until the created items are cleared (the document
    // changes) or another document asks; null when it cannot be made (the reason in error).
    const HttpsCertificate* GetHttpsCertificate(CString& error);

    // Values of the additional-settings pages, for the pages after them: pages 3 and 5 set
    // them when they move on (tests set them directly).
    bool IsWebAdminRequested() const { return m_webAdminRequested; }
    bool IsSshAdminRequested() const { return m_sshAdminRequested; }
    CFWCfgItem* GetWebAdminObject1() const { return m_adminObjects[0]; }
    CFWCfgItem* GetWebAdminObject2() const { return m_adminObjects[1]; }
    CFWCfgItem* GetSshAdminObject1() const { return m_adminObjects[2]; }
    CFWCfgItem* GetSshAdminObject2() const { return m_adminObjects[3]; }
    bool UseDefaultAdvancedSettings() const { return m_useDefaultAdvanced; }
    void SetAdminRequests(bool web, bool ssh) {
        m_webAdminRequested = web;
        m_sshAdminRequested = ssh;
    }
    void SetAdminObjects(CFWCfgItem* web1, CFWCfgItem* web2, CFWCfgItem* ssh1, CFWCfgItem* ssh2) {
        m_adminObjects[0] = web1;
        m_adminObjects[1] = web2;
        m_adminObjects[2] = ssh1;
        m_adminObjects[3] = ssh2;
    }
    void SetUseDefaultAdvancedSettings(bool use) { m_useDefaultAdvanced = use; }

    // The validation host of the conversion page (not owned); none until the application
    // installs one, and the page's validation then fails.
    IConfigValidator* GetConfigValidator() const { return m_validator; }
    void SetConfigValidator(IConfigValidator* validator) { m_validator = validator; }
    // The secrets the settings pages wrote into the configuration (the administrator's
    // password, the web interface's private key): the conversion page masks them in its logs.
    std::vector<CString> GetSecretsToMask() const;

    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    static constexpr int kCreatedItemCount = 12;

private:
    void AddWizPage(CPropertyPage* page);
    CFWCfgItem* GetCreatedItem(int slot);
    template <typename Fn>
    int ForEachCreatedWizPage(Fn fn);

    CFirstPage m_firstPage;
    WelcomePage m_welcomePage;
    CChooseGWPage m_gatewayPage;
    CChooseGWManually m_manualGatewayPage;
    CCreateBackupPage m_backupPage;
    CAdditionalCfgPage m_additionalPage1;
    CAdditionalCfgBPage m_additionalPage2;
    CAdditionalCfg2Page m_additionalPage3;
    CConvertCfgPage m_convertPage;
    CChooseFirmwarePage m_firmwarePage;
    CUploadPage m_uploadPage;
    CVerifyUpgradePage m_verifyPage;
    CRetoreBackupPage m_restorePage;
    class EntryEvents;
    std::unique_ptr<EntryEvents> m_entryEvents;
    class ConvertMessages;
    std::unique_ptr<ConvertMessages> m_convertMessages;
    // The wizard's conversion: installed on the window's thread while the sheet lives, so that a
    // download's load files into it; the conversion page installs it on its worker for the write.
    CfgConversion m_conversion;
    std::unique_ptr<CfgConversion::Scope> m_conversionScope;
    IGatewayEntryEvents* m_previousEntryEvents = nullptr;
    CGatewayEntry* m_chosenEntry = nullptr;
    int m_mode = MODE_UPGRADE;
    int m_manual = 0;
    CString m_backupPackagePath;
    CString m_upgradePackagePath;
    int m_workingPage = WORKING_NONE;
    std::unique_ptr<CXferDocOps> m_transferDocument;
    ITransferOps* m_transferOps = nullptr;
    CString m_logFileName;
    CFWCfgItem* m_createdItems[kCreatedItemCount] = {};
    unsigned m_documentGeneration = 0;
    std::unique_ptr<HttpsCertificate> m_certificate;
    const void* m_certificateDocument = nullptr;
    CGatewayEntry* m_manualEntry = nullptr;
    CGatewayEntry* m_manualClusterEntry = nullptr;
    CGatewayEntry* m_manualGlobalEntry = nullptr;

    bool m_webAdminRequested = false;
    bool m_sshAdminRequested = false;
    CFWCfgItem* m_adminObjects[4] = {};
    bool m_useDefaultAdvanced = true;
    IConfigValidator* m_validator = nullptr;
};
