// The selection page: upgrade or restore, with or without a datasource of the
// management product, and the day's log file with a button that opens it.
#pragma once

#include "app/pages/CWizPage.h"

constexpr UINT IDD_WELCOME_PAGE = 107;

enum : int {
    IDC_UPGRADE = 1024,
    IDC_RESTORE = 1025,
    IDC_LOGFILE = 1036,
    IDC_OPEN_LOG = 1046,
    IDC_NO_DATASOURCE = 1047,
};

class WelcomePage : public CWizPage {
public:
    WelcomePage();

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    LRESULT OnWizardNext() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOpenLog();

    int m_modeChoice = 0;    // 0 upgrade, 1 restore
    CString m_logFileName;
    int m_manual = 0;        // 1: the gateway is entered by hand
};
