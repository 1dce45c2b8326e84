// Page 1(b) of both roads: a gateway entered by hand. The user gives its name, address and
// role and a backup folder (upgrade) or the backup package to restore; the sheet then
// builds a throw-away datasource with one entry that uses the default management keys.
#pragma once

#include "app/controls/CTabCombo.h"
#include "app/pages/CWizPage.h"

constexpr UINT IDD_CHOOSE_GW_MANUALLY = 161;
enum : int {
    IDC_MANUAL_ADDRESS = 1049,
    IDC_MANUAL_NAME = 1050,
    IDC_MANUAL_ROLE = 1051,
    IDC_MANUAL_HINT = 1022,
    IDC_MANUAL_STORE_HINT = 1052,
    IDC_MANUAL_KEEP_HINT = 1053,
};
// Item data of the role combo.
enum : int { MANUAL_ROLE_GATEWAY = 0, MANUAL_ROLE_MASTER = 1, MANUAL_ROLE_SLAVE = 2 };

class CChooseGWManually : public CWizPage {
public:
    CChooseGWManually();

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    LRESULT OnWizardBack() override;
    LRESULT OnWizardNext() override;
    void DoDataExchange(CDataExchange* pDX) override;
    CString EntryLogLine() const override;
    void OnBrowse();

    CIPAddressCtrl& GetAddressControl() { return m_address; }
    CTabCombo& GetRoleCombo() { return m_role; }

    CString m_name;
    CString m_path;

private:
    int SheetMode() const;
    // A box with the text and a line in the day's log; the page stays.
    LRESULT Refuse(const CString& text, UINT icon);

    CIPAddressCtrl m_address;
    CTabCombo m_role;
    int m_pageMode = 0;
};
