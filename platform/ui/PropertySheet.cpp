/*
 * Runs a wizard in one Qt dialog: a fixed page area with a button row under it, and a list of
 * pages of which one is shown at a time. Create builds the window and its buttons, and ShowPage
 * makes a page's window the first time it is needed. Clicks and posted button messages meet in
 * OnButton, which asks the active page for permission before it moves or ends. Cancel, Finish and
 * the close box end in EndDialog, which leaves the result for DoModal to return. The page list,
 * the active index and the button wrappers are the shared state, and the index is -1 while no page
 * is shown.
 */
#include "platform/ui/PropertySheet.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/ui/Controls.h"
#include "platform/ui/WndInternal.h"

namespace {

// The page area when no page says otherwise: the size of the wizard's pictures.
constexpr int kPageWidth = 510;
// These are minimums: Create enlarges the area to the biggest page template but does not go below
// them.
constexpr int kPageHeight = 360;

// QDialog sends both Escape and a window close through reject(). Overriding it hands the decision
// to the sheet, so the dialog stays open when the page refuses to be cancelled.
class SheetWidget : public QDialog {
public:
    SheetWidget(CPropertySheet* sheet) : sheet_(sheet) {}

protected:
    // Escape and the close box.
    void reject() override { sheet_->OnCloseRequest(); }

private:
    CPropertySheet* sheet_;
};

}  // namespace

CPropertyPage::CPropertyPage(UINT templateId, UINT) : CDialog(templateId) {}

CPropertyPage::~CPropertyPage() = default;

BOOL CPropertyPage::OnSetActive() {
    // OnInitDialog has already filled the controls of a new window, so the first activation skips
    // the transfer. Later ones copy the members to the controls again, which shows values changed
    // meanwhile. DestroyPage sets the flag back, because a recreated window starts over.
    if (firstActive_)
        firstActive_ = false;
    else
        UpdateData(FALSE);
    return TRUE;
}

// A failed validation returns FALSE, and OnButton then stays on the page.
BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }

LRESULT CPropertyPage::OnWizardNext() { return 0; }

LRESULT CPropertyPage::OnWizardBack() { return 0; }

BOOL CPropertyPage::OnWizardFinish() { return TRUE; }

BOOL CPropertyPage::OnQueryCancel() { return TRUE; }

// A page ends nothing itself: the sheet owns the loop.
void CPropertyPage::OnCancel() {}

void CPropertyPage::OnOK() {}

CPropertySheet::CPropertySheet(const char* caption, CWnd*, UINT startPage) : caption_(caption), startPage_(startPage) {}

CPropertySheet::~CPropertySheet() {
    // The widget pointer is fetched before Detach, which ends the link it is read through. The
    // button wrappers go first, while the Qt buttons they refer to still exist as children of the
    // dialog.
    QWidget* w = Widget();
    buttons_.clear();
    if (w) {
        Detach();
        delete w;
    }
}

// A null page or one already in the list is ignored. The sheet stores the bare pointer and does
// not delete the page, so the page must outlive its place in the list. With the window open and
// nothing active, the first page is shown at once.
void CPropertySheet::AddPage(CPropertyPage* page) {
    if (!page || GetPageIndex(page) >= 0) return;
    page->sheet_ = this;
    pages_.push_back(page);
    if (Widget() && active_ < 0) ShowPage(0);
}

void CPropertySheet::DestroyPage(CPropertyPage* page) {
    if (page->Widget()) page->DestroyWindow();
    page->firstActive_ = true;
}

void CPropertySheet::RemovePage(CPropertyPage* page) { RemovePage(GetPageIndex(page)); }

// An unknown page arrives here as index -1 and is ignored. The page gets no OnKillActive call from
// here, so its controls are not saved by this path.
void CPropertySheet::RemovePage(int index) {
    if (index < 0 || index >= GetPageCount()) return;
    CPropertyPage* page = pages_[static_cast<size_t>(index)];
    bool wasActive = index == active_;
    DestroyPage(page);
    pages_.erase(pages_.begin() + index);
    // Keeps the index on the same page after the erase: with page 3 active, removing page 1 makes
    // it 2.
    if (active_ > index) --active_;
    if (wasActive) {
        // Cleared first so that ShowPage does not take the page now at this index for the old one.
        // Removing the last of three pages, index 2, shows min(2, 1) = 1.
        active_ = -1;
        if (!pages_.empty()) ShowPage(std::min(index, GetPageCount() - 1));
    }
}

CPropertyPage* CPropertySheet::GetPage(int index) const {
    return index >= 0 && index < GetPageCount() ? pages_[static_cast<size_t>(index)] : nullptr;
}

int CPropertySheet::GetPageIndex(const CPropertyPage* page) const {
    auto it = std::find(pages_.begin(), pages_.end(), page);
    return it == pages_.end() ? -1 : static_cast<int>(it - pages_.begin());
}

CPropertyPage* CPropertySheet::GetActivePage() const { return GetPage(active_); }

// Before the window exists this just records where Create will start. Afterwards it switches
// directly, without the OnWizardNext, OnWizardBack or OnKillActive checks that OnButton makes.
BOOL CPropertySheet::SetActivePage(int index) {
    if (index < 0 || index >= GetPageCount()) return FALSE;
    if (!Widget()) {
        startPage_ = static_cast<UINT>(index);
        return TRUE;
    }
    return ShowPage(index);
}

BOOL CPropertySheet::SetActivePage(CPropertyPage* page) { return SetActivePage(GetPageIndex(page)); }

void CPropertySheet::SetTitle(const char* caption) {
    caption_ = caption;
    if (QWidget* w = Widget()) w->setWindowTitle(fl::ToQt(caption));
}

// Being posted, the flags take effect after a running OnSetActive has returned, and the last
// posted set wins.
void CPropertySheet::SetWizardButtons(DWORD flags) { PostMessage(PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(flags)); }

void CPropertySheet::PressButton(int button) { PostMessage(PSM_PRESSBUTTON, static_cast<WPARAM>(button), 0); }

void CPropertySheet::EnableCancel(BOOL enable) {
    if (CWnd* cancel = GetButton(IDCANCEL)) cancel->EnableWindow(enable);
}

// The sheet keeps ownership. The result is null before Create and after DoModal has cleared the
// buttons, so callers must check it.
CWnd* CPropertySheet::GetButton(int id) const {
    for (const auto& b : buttons_)
        if (b->GetDlgCtrlID() == id) return b.get();
    return nullptr;
}

BOOL CPropertySheet::Create() {
    if (Widget()) return TRUE;
    fl::EnsureUiApplication();
    int width = kPageWidth, height = kPageHeight;
    // The area has a fixed size, so pages must be in the list by now for their templates to count.
    for (CPropertyPage* page : pages_) {
        fl::DialogLayout layout;
        if (fl::LoadDialogLayout(static_cast<int>(page->GetTemplateId()), &layout, nullptr)) {
            width = std::max(width, fl::DluToPixelsX(layout.width));
            height = std::max(height, fl::DluToPixelsY(layout.height));
        }
    }
    auto* widget = new SheetWidget(this);
    widget->setWindowTitle(fl::ToQt(caption_));
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 10);
    column->setSpacing(10);
    pageArea_ = new QWidget(widget);
    pageArea_->setFixedSize(width, height);
    column->addWidget(pageArea_);
    auto* line = new QFrame(widget);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    column->addWidget(line);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(10, 0, 10, 0);
    row->addStretch(1);
    column->addLayout(row);
    Attach(widget, WS_VISIBLE, 0);
    const struct {
        int id;
        const char* text;
    } kButtons[] = {{ID_WIZBACK, "< &Back"}, {ID_WIZNEXT, "&Next >"}, {ID_WIZFINISH, "Finish"}, {IDCANCEL, "Cancel"}};
    for (const auto& b : kButtons) {
        auto* button = new QPushButton(fl::ToQt(b.text), widget);
        // Qt would otherwise let a focused button take over as the default. ApplyWizardButtons
        // alone decides between Next and Finish.
        button->setAutoDefault(false);
        fl::WatchWizardButtonMnemonic(button);
        button->setMinimumWidth(75);
        if (b.id == IDCANCEL) row->addSpacing(8);
        row->addWidget(button);
        auto wnd = std::make_unique<CButton>();
        wnd->Attach(button, WS_VISIBLE | WS_TABSTOP, b.id);
        // Copied because the lambda outlives this loop and the local table. Using the dialog as
        // the context object ends the connection with it.
        int id = b.id;
        QObject::connect(button, &QPushButton::clicked, widget, [this, id] { OnButton(id); });
        buttons_.push_back(std::move(wnd));
    }
    // Measured while all four buttons count in the layout. ApplyWizardButtons hides Finish right
    // after, and the window keeps its size when Finish and Next swap.
    widget->setFixedSize(widget->sizeHint());
    ApplyWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    if (!fl::GetMainWindow()) fl::SetMainWindow(m_hWnd);
    OnInitDialog();
    // A start index beyond the end is limited to the last page: 7 with three pages gives 2.
    // OnInitDialog has run by now, so pages it added are counted.
    if (!pages_.empty()) ShowPage(std::min(static_cast<int>(startPage_), GetPageCount() - 1));
    widget->show();
    return TRUE;
}

BOOL CPropertySheet::OnInitDialog() { return TRUE; }

INT_PTR CPropertySheet::DoModal() {
    if (!Create()) return -1;
    auto* dialog = static_cast<QDialog*>(Widget());
    // Set beforehand, so a loop that ends without EndDialog reports a cancel.
    result_ = IDCANCEL;
    dialog->exec();
    // Page windows are destroyed while the area holding them still exists, then the buttons, then
    // the dialog. The pages stay in the list with their first-activation flags reset.
    for (CPropertyPage* page : pages_) DestroyPage(page);
    active_ = -1;
    buttons_.clear();
    pageArea_ = nullptr;
    DestroyWindow();
    return result_;
}

// done() leaves the modal loop, or just hides a dialog opened through Create alone. The windows
// remain until DoModal or the destructor removes them.
void CPropertySheet::EndDialog(int result) {
    result_ = result;
    if (auto* dialog = qobject_cast<QDialog*>(Widget())) dialog->done(result);
}

bool CPropertySheet::ShowPage(int index) {
    CPropertyPage* page = GetPage(index);
    if (!page || !pageArea_) return false;
    CPropertyPage* old = GetActivePage();
    if (!page->Widget()) {
        // Set before the window is created, so the page can reach its sheet from OnInitDialog. If
        // creation fails, the active index and the visible page are unchanged.
        page->sheet_ = this;
        if (!page->CreateDialogWindow(pageArea_)) return false;
    }
    page->Widget()->setGeometry(0, 0, pageArea_->width(), pageArea_->height());
    // Changed before OnSetActive, so a page asking the sheet there sees itself as active. The old
    // page is hidden after the new one is prepared.
    active_ = index;
    page->OnSetActive();
    if (old && old != page && old->Widget()) old->Widget()->hide();
    // Read again because OnSetActive runs page code that may have destroyed the window.
    if (QWidget* shown = page->Widget()) {
        shown->show();
        // The page's control that has the focus keeps it (a page may choose), else the
        // first control of its tab order gets it: an edit with its preset text selected.
        QWidget* focus = shown->window()->focusWidget();
        if (!focus || !shown->isAncestorOf(focus) || !focus->isVisibleTo(shown) || !focus->isEnabled())
            focus = fl::FirstTabStop(shown);
        if (focus) fl::GiveDialogFocus(focus);
    }
    return true;
}

void CPropertySheet::ApplyWizardButtons(DWORD flags) {
    CWnd* back = GetButton(ID_WIZBACK);
    CWnd* next = GetButton(ID_WIZNEXT);
    CWnd* finish = GetButton(ID_WIZFINISH);
    // Does nothing until all three buttons exist.
    if (!back || !next || !finish) return;
    back->EnableWindow((flags & PSWIZB_BACK) != 0);
    // Finish takes Next's place; a disabled Finish is shown greyed.
    bool showFinish = flags & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH);
    next->ShowWindow(showFinish ? SW_HIDE : SW_SHOW);
    finish->ShowWindow(showFinish ? SW_SHOW : SW_HIDE);
    next->EnableWindow((flags & PSWIZB_NEXT) != 0);
    finish->EnableWindow((flags & PSWIZB_FINISH) != 0);
    auto* nextButton = static_cast<QPushButton*>(next->Widget());
    auto* finishButton = static_cast<QPushButton*>(finish->Widget());
    // The default mark follows whichever button is visible, so Enter acts on that one. Flags
    // PSWIZB_BACK | PSWIZB_DISABLEDFINISH (0x9) hide Next and show Finish greyed but still as the
    // default.
    nextButton->setDefault(!showFinish);
    finishButton->setDefault(showFinish);
}

void CPropertySheet::OnButton(int id) {
    CPropertyPage* page = GetActivePage();
    CWnd* button = GetButton(id);
    // Posted presses bypass Qt's own handling of disabled buttons, so the state is tested here.
    if (!button || !button->IsWindowEnabled()) return;
    switch (id) {
    case ID_WIZNEXT:
    case ID_WIZBACK: {
        if (!page) return;
        bool forward = id == ID_WIZNEXT;
        // The handler runs before OnKillActive, so the controls have not yet been saved to the
        // page's members by this path. A handler that needs fresh values must call
        // UpdateData(TRUE) itself.
        LRESULT r = forward ? page->OnWizardNext() : page->OnWizardBack();
        if (r == -1) return;
        // The index is read after the handler, so pages it added or removed are taken into
        // account.
        int target = forward ? active_ + 1 : active_ - 1;
        if (r != 0) {
            target = -1;
            for (int i = 0; i < GetPageCount(); ++i)
                if (static_cast<LRESULT>(pages_[static_cast<size_t>(i)]->GetTemplateId()) == r) target = i;
        }
        // An unknown template id leaves -1, and Next on the last page gives the page count; both
        // stay put. OnKillActive is asked last, once a target exists, and for Back as well as
        // Next.
        if (target < 0 || target >= GetPageCount() || !page->OnKillActive()) return;
        ShowPage(target);
        return;
    }
    case ID_WIZFINISH:
        // Finish does not go through OnKillActive either, so OnWizardFinish must save what it
        // needs.
        if (page && !page->OnWizardFinish()) return;
        EndDialog(ID_WIZFINISH);
        return;
    case IDCANCEL:
        Cancel();
        return;
    default:
        return;
    }
}

void CPropertySheet::Cancel() {
    CPropertyPage* page = GetActivePage();
    if (page && !page->OnQueryCancel()) return;
    if (page) page->OnCancel();
    EndDialog(IDCANCEL);
}

void CPropertySheet::OnCloseRequest() {
    // Never ignored: a page that disables Cancel while it works (a restore) still lets the
    // user out, and its OnCancel stops what runs. A page that offers only Finish (the end
    // of a road) takes its Finish, so what Finish records is not lost.
    CWnd* cancel = GetButton(IDCANCEL);
    CWnd* finish = GetButton(ID_WIZFINISH);
    if (cancel && !cancel->IsWindowEnabled() && finish && finish->IsWindowVisible() && finish->IsWindowEnabled())
        return OnButton(ID_WIZFINISH);
    // Called directly because OnButton would ignore a disabled Cancel. OnQueryCancel can still
    // keep the sheet open.
    Cancel();
}

LRESULT CPropertySheet::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case PSM_SETWIZBUTTONS:
        ApplyWizardButtons(static_cast<DWORD>(lParam));
        return 0;
    case PSM_PRESSBUTTON: {
        static const int kIds[] = {ID_WIZBACK, ID_WIZNEXT, ID_WIZFINISH, 0, 0, IDCANCEL};
        // The table is indexed by the PSBTN_ values, so 5 gives IDCANCEL. The zeros at 3 and 4 and
        // numbers past the end are ignored.
        if (wParam < sizeof(kIds) / sizeof(kIds[0]) && kIds[wParam]) OnButton(kIds[wParam]);
        return 0;
    }
    default:
        return CWnd::WindowProc(msg, wParam, lParam);
    }
}
