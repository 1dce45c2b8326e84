#include "app/pages/CStandInPage.h"

#include "app/WizSheet.h"
#include "platform/Resources.h"

CStandInPage::CStandInPage(int step, const char* suffix, UINT upgradeTitleId, UINT restoreTitleId, UINT subtitleId)
    : CWizPage(IDD_STAND_IN_PAGE),
      m_step(step),
      m_suffix(suffix),
      m_upgradeTitleId(upgradeTitleId),
      m_restoreTitleId(restoreTitleId),
      m_subtitleId(subtitleId) {}

CString CStandInPage::EntryLogLine() const {
    const auto* sheet = dynamic_cast<const WizSheet*>(GetSheet());
    const int steps = sheet && sheet->GetMode() == MODE_RESTORE ? 2 : 9;
    CString line;
    line.Format("Entered Page %d%s of %d", m_step, m_suffix.GetString(), steps);
    return line;
}

BOOL CStandInPage::OnSetActive() {
    CPropertySheet* sheet = GetSheet();
    const bool last = sheet && sheet->GetPageIndex(this) == sheet->GetPageCount() - 1;
    const auto* wizard = dynamic_cast<const WizSheet*>(sheet);
    CString title, subtitle;
    LoadString(wizard && wizard->GetMode() == MODE_RESTORE ? m_restoreTitleId : m_upgradeTitleId, title);
    LoadString(m_subtitleId, subtitle);
    ActivatePage(last ? PSWIZB_BACK | PSWIZB_FINISH : PSWIZB_BACK | PSWIZB_NEXT, title, subtitle, EntryLogLine());
    return CWizPage::OnSetActive();
}
