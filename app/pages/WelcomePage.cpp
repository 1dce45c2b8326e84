#include "app/pages/WelcomePage.h"

#include "app/CWizardApp.h"
#include "app/WizSheet.h"
#include "platform/Resources.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Controls.h"
#include "platform/ui/WinApp.h"

namespace {
enum : UINT { IDS_WELCOME_TITLE = 83, IDS_WELCOME_SUBTITLE = 84 };
}

WelcomePage::WelcomePage() : CWizPage(IDD_WELCOME_PAGE) {}

BOOL WelcomePage::OnInitDialog() {
    CWizPage::OnInitDialog();
    MapCommand(IDC_OPEN_LOG, BN_CLICKED, [this] { OnOpenLog(); });
    return TRUE;
}

void WelcomePage::DoDataExchange(CDataExchange* pDX) {
    CWizPage::DoDataExchange(pDX);
    DDX_Radio(pDX, IDC_UPGRADE, m_modeChoice);
    DDX_Text(pDX, IDC_LOGFILE, m_logFileName);
    DDX_Check(pDX, IDC_NO_DATASOURCE, m_manual);
}

BOOL WelcomePage::OnSetActive() {
    CString title, subtitle;
    LoadString(IDS_WELCOME_TITLE, title);
    LoadString(IDS_WELCOME_SUBTITLE, subtitle);
    if (CPropertySheet* sheet = GetSheet()) sheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    SetHeaderText(title, subtitle);
    if (auto* sheet = dynamic_cast<WizSheet*>(GetSheet())) m_logFileName = sheet->GetLogFileName();
    UpdateData(FALSE);
    // A long path is cut at the field's edge: the end (the day's file) is what tells, and
    // the whole path stands in the tooltip.
    if (auto* field = dynamic_cast<CEdit*>(GetDlgItem(IDC_LOGFILE))) {
        field->SetSel(m_logFileName.GetLength(), m_logFileName.GetLength());
        fl::SetToolTip(field, m_logFileName);
    }
    CWizardApp::Log("Entered Selection Page");
    return CWizPage::OnSetActive();
}

LRESULT WelcomePage::OnWizardNext() {
    UpdateData(TRUE);
    if (auto* sheet = dynamic_cast<WizSheet*>(GetSheet())) sheet->SetMode(m_modeChoice, m_manual);
    return CWizPage::OnWizardNext();
}

void WelcomePage::OnOpenLog() {
    // The opener's verdict comes later (the page may be gone by then): it carries the path.
    const CString path = m_logFileName;
    fl::ShellOpenThen(path, [path](bool opened) {
        if (opened) return;
        // Without a desktop program to open it, the user still learns where the log is.
        CString text;
        text.Format("The log file could not be opened with the desktop's viewer (xdg-open).\r\n"
                    "It is here:\r\n%s",
                    path.GetString());
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    });
}
