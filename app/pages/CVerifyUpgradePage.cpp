/*
 * Finishes the wizard: activation disables Cancel and presets a check box, and Finish stores the
 * core version in the gateway's entry and may open the gateway's web interface. The check box
 * travels through m_launch, which DoDataExchange copies in both directions. The port passes two
 * filters, one for text that is not a number and one for the range, and both fall back to 443.
 */
#include "app/pages/CVerifyUpgradePage.h"

#include <cstdlib>

#include "app/CWizardApp.h"
#include "app/WizSheet.h"
#include "cfgmodel/core/CFWCfgSettingsSect.h"
#include "mgmtdb/CGatewayEntry.h"
#include "platform/Resources.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/WinApp.h"

namespace {

enum : UINT { IDS_VERIFY_TITLE = 81, IDS_VERIFY_SUBTITLE = 82 };
constexpr long kHttpsPort = 443;

// The HTTPS port the settings page chose: the created setting's value, 443 without one.
long HttpsPort(WizSheet* sheet) {
    // The cast gives null for a missing setting and for one of another type, so both end at 443.
    auto* setting = dynamic_cast<CFWCfgSetting*>(sheet->GetHttpsPortSetting());
    if (!setting || !setting->GetValue()) return kHttpsPort;
    const CString text = setting->GetValueText();
    char* end = nullptr;
    const long port = std::strtol(text, &end, 10);
    // The whole text must be a number: "8443" gives 8443, an empty text or "8443x" gives 443. The
    // range is not checked here, so 70000 goes on to WebInterfaceUrl.
    return text.IsEmpty() || (end && *end) ? kHttpsPort : port;
}

}  // namespace

void SaveEntryCoreVersion(CGatewayEntry* entry, const char* version) {
    if (!entry) return;
    entry->SetCoreVersion(version);
    // The result of the write only picks the log line; callers are not told, so Finish goes on
    // after a failure.
    CWizardApp::Log(entry->SaveCoreVersion()
                        ? "Succesfully saved coreversion to database."
                        : "WARNING: Failed to save coreversion to database. The whw will not be able to answer to "
                          "ping requests");
}

CVerifyUpgradePage::CVerifyUpgradePage() : CWizPage(IDD_VERIFY_UPGRADE_PAGE) {}

void CVerifyUpgradePage::DoDataExchange(CDataExchange* pDX) {
    CWizPage::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_LAUNCH_WEB_UI, m_launch);
}

CString CVerifyUpgradePage::WebInterfaceUrl(const char* dottedAddress, long port) {
    // This comes before the comparison below, so 70000 gives an address without a port suffix,
    // while 8443 gives ":8443".
    if (port < 1 || port > 65535) port = kHttpsPort;
    CString url;
    if (port == kHttpsPort)
        url.Format("https://%s", dottedAddress);
    else
        url.Format("https://%s:%ld", dottedAddress, port);
    return url;
}

BOOL CVerifyUpgradePage::OnSetActive() {
    auto* sheet = dynamic_cast<WizSheet*>(GetSheet());
    CString title, subtitle;
    LoadString(IDS_VERIFY_TITLE, title);
    LoadString(IDS_VERIFY_SUBTITLE, subtitle);
    ActivatePage(PSWIZB_FINISH, title, subtitle, EntryLogLine());
    if (sheet) sheet->EnableCancel(FALSE);
    const bool web = sheet && sheet->IsWebAdminRequested();
    // Without a web request the box is cleared and disabled, so Finish opens nothing. m_launch
    // must be set before UpdateData(FALSE) copies it to the box.
    m_launch = web ? 1 : 0;
    if (CWnd* box = GetDlgItem(IDC_LAUNCH_WEB_UI)) box->EnableWindow(web);
    UpdateData(FALSE);
    return CWizPage::OnSetActive();
}

LRESULT CVerifyUpgradePage::OnWizardBack() {
    // Takes back the disabling done in OnSetActive before the wizard leaves this page.
    if (CPropertySheet* sheet = GetSheet()) sheet->EnableCancel(TRUE);
    return CWizPage::OnWizardBack();
}

BOOL CVerifyUpgradePage::OnWizardFinish() {
    auto* sheet = dynamic_cast<WizSheet*>(GetSheet());
    CGatewayEntry* entry = sheet ? sheet->GetCurrentEntry() : nullptr;
    SaveEntryCoreVersion(entry, kUpgradedCoreVersion);
    UpdateData(TRUE);
    // The address is the entry's own: without an entry there is nothing to open.
    if (m_launch && entry && sheet) {
        const CString url = WebInterfaceUrl(entry->GetIPAddressText(), HttpsPort(sheet));
        CWizardApp::Log("Launching the Web User Interface");
        // The opener's verdict comes later, maybe once the sheet has closed (the program
        // waits for it before its end): it carries the address.
        fl::ShellOpenThen(url, [url](bool opened) {
            if (opened) return;
            CWizardApp::Log("WARNING: The Web User Interface could not be opened with the desktop's browser "
                            "(xdg-open): " + url);
            CString text;
            text.Format("The Web User Interface could not be opened with the desktop's browser (xdg-open).\r\n"
                        "Its address is:\r\n%s",
                        url.GetString());
            AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        });
    }
    CWizardApp::Log("Exiting...");
    return CWizPage::OnWizardFinish();
}
