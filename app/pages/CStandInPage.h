// A page of the wizard whose own work is not here yet: it has its place in the page list,
// its header and its log line, and lets the user walk on.
#pragma once

#include "app/pages/CWizPage.h"

// The plain page layout the stand-ins share.
constexpr UINT IDD_STAND_IN_PAGE = 9001;

class CStandInPage : public CWizPage {
public:
    // step: the page's number in its road; suffix: "" or "(b)" for the manual gateway page;
    // the header texts' string ids (the title's by mode).
    CStandInPage(int step, const char* suffix, UINT upgradeTitleId, UINT restoreTitleId, UINT subtitleId);
    BOOL OnSetActive() override;

    // "Entered Page <step><suffix> of <9 or 2>", by the sheet's mode.
    CString EntryLogLine() const;

private:
    int m_step;
    CString m_suffix;
    UINT m_upgradeTitleId;
    UINT m_restoreTitleId;
    UINT m_subtitleId;
};
