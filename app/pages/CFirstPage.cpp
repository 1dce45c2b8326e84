#include "app/pages/CFirstPage.h"

#include "platform/ui/DC.h"

CFirstPage::CFirstPage() : CWizPage(IDD_FIRST_PAGE) {}

BOOL CFirstPage::OnSetActive() {
    // The picture carries the greeting: no header texts.
    ActivatePage(PSWIZB_NEXT, "", "", "Entered First Page");
    return CWizPage::OnSetActive();
}

BOOL CFirstPage::OnEraseBkgnd(CDC* dc) { return PaintBitmap(dc, IDB_FIRST_PAGE, RGB(255, 255, 255)); }
