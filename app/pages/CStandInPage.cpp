/*
 * Shows a page that has only a header and a fixed not-available text; each time it becomes active,
 * the sheet's mode picks its title and the step total in its log line.
 */
#include "app/pages/CStandInPage.h"

#include "app/CWizardApp.h"
#include "app/WizSheet.h"
#include "platform/Resources.h"

const char kStepNotAvailable[] = "This step is not available in this build of Ferry Lift.";

CStandInPage::CStandInPage(int step, const char* suffix, UINT upgradeTitleId, UINT restoreTitleId)
    : CWizPage(IDD_STAND_IN_PAGE),
      m_step(step),
      m_suffix(suffix),
      m_upgradeTitleId(upgradeTitleId),
      m_restoreTitleId(restoreTitleId) {}

CString CStandInPage::EntryLogLine() const {
    const auto* sheet = dynamic_cast<const WizSheet*>(GetSheet());
    // A page outside a WizSheet counts as an upgrade page: the cast gives null and the total is 9,
    // so step 3 with suffix "(b)" logs "Entered Page 3(b) of 9".
    const int steps = sheet && sheet->GetMode() == MODE_RESTORE ? 2 : 9;
    CString line;
    line.Format("Entered Page %d%s of %d", m_step, m_suffix.GetString(), steps);
    return line;
}

BOOL CStandInPage::OnSetActive() {
    const auto* wizard = dynamic_cast<const WizSheet*>(GetSheet());
    CString title;
    LoadString(wizard && wizard->GetMode() == MODE_RESTORE ? m_restoreTitleId : m_upgradeTitleId, title);
    ActivatePage(PSWIZB_BACK, title, kStepNotAvailable, EntryLogLine());
    CWizardApp::Log(kStepNotAvailable);
    return CWizPage::OnSetActive();
}
