// Page 9, the last of the upgrade road: the gateway runs its new firmware. Finish records
// the new core version in the gateway's entry and, when the user asks for it, opens the
// gateway's web interface over HTTPS in the desktop's browser.
#pragma once

#include "app/pages/CWizPage.h"

constexpr UINT IDD_VERIFY_UPGRADE_PAGE = 136;
enum : int { IDC_LAUNCH_WEB_UI = 1019 };

class CGatewayEntry;

// The core versions a finished upgrade and a finished restore leave on the gateway.
inline constexpr char kUpgradedCoreVersion[] = "9.00.00";
inline constexpr char kRestoredCoreVersion[] = "8.90.00";

// Sets the entry's core version and writes it to its database entry, with the day's log
// line of success or failure; nothing without an entry. Finish, and the upload and restore
// pages once the gateway is back from their run's reboot, record through it.
void SaveEntryCoreVersion(CGatewayEntry* entry, const char* version);

class CVerifyUpgradePage : public CWizPage {
public:
    CVerifyUpgradePage();

    BOOL OnSetActive() override;
    LRESULT OnWizardBack() override;
    BOOL OnWizardFinish() override;
    void DoDataExchange(CDataExchange* pDX) override;
    CString EntryLogLine() const override { return "Entered Page 9 of 9"; }

    // "https://<address>", with ":<port>" unless the port is 443; a port outside 1..65535
    // counts as 443.
    static CString WebInterfaceUrl(const char* dottedAddress, long port);

    int m_launch = 0;
};
