// Page 4 of the upgrade road: the administrator account. With web or SSH access chosen on
// page 3 it adds a local user database with that account and the remote-management objects
// that let the administrator in from the chosen network and interface.
#pragma once

#include "app/pages/CWizPage.h"

class CFWCfgItem;
class CFWCfgSect;

constexpr UINT IDD_ADDITIONAL_CFGB_PAGE = 149;
enum : int { IDC_ADMIN_USER = 1030, IDC_ADMIN_PASSWORD = 1031, IDC_ADMIN_RETYPE = 1032 };

// "base", or the first of "base_0" ... "base_9999" that the section (with inherited entries
// when asked) does not hold; false when every one is taken.
bool UniqueItemName(CFWCfgSect* section, const char* base, bool inherited, CString& name);
// The network as the 9.x configuration names it: an address object's display text, else the
// item's name (empty for none).
CString NetworkText(CFWCfgItem* item);
// Sets the text of a fragment the sheet created, kept across writes; false when there is none.
bool SetCreatedFragment(CFWCfgItem* item, const CString& text);

class CAdditionalCfgBPage : public CWizPage {
public:
    CAdditionalCfgBPage();

    BOOL OnSetActive() override;
    LRESULT OnWizardNext() override;
    void DoDataExchange(CDataExchange* pDX) override;
    CString EntryLogLine() const override { return "Entered Page 4 of 9"; }

    CString m_password;
    CString m_retype;
    CString m_user = "admin";
};
