// The wizard sheet as our own dialog: a page area, Back/Next/Finish/Cancel, pages created
// on first show and destroyed when removed. Pages set the buttons with the posted
// wizard-buttons message, refuse Next or Back with -1, and may disable Cancel.
#pragma once

#include <vector>

#include "platform/ui/Dialog.h"

struct PROPSHEETPAGE {
    DWORD dwFlags;
};
struct PROPSHEETHEADER {
    DWORD dwFlags;
};

class CPropertySheet;

class CPropertyPage : public CDialog {
public:
    explicit CPropertyPage(UINT templateId, UINT captionId = 0);
    ~CPropertyPage() override;

    PROPSHEETPAGE m_psp{0};

    // TRUE to show the page; the first activation exchanges no data (OnInitDialog did).
    virtual BOOL OnSetActive();
    // TRUE to let the page go; validates and saves the controls.
    virtual BOOL OnKillActive();
    // 0 to go on, -1 to stay, or the template id of the page to go to.
    virtual LRESULT OnWizardNext();
    virtual LRESULT OnWizardBack();
    // TRUE to end the wizard.
    virtual BOOL OnWizardFinish();
    // TRUE lets Cancel end the wizard.
    virtual BOOL OnQueryCancel();
    void OnCancel() override;
    void OnOK() override;

    CPropertySheet* GetSheet() const { return sheet_; }
    bool IsCreated() const { return Widget() != nullptr; }

private:
    friend class CPropertySheet;
    CPropertySheet* sheet_ = nullptr;
    bool firstActive_ = true;
};

class CPropertySheet : public CWnd {
public:
    explicit CPropertySheet(const char* caption = "", CWnd* parent = nullptr, UINT startPage = 0);
    ~CPropertySheet() override;

    PROPSHEETHEADER m_psh{0};

    void AddPage(CPropertyPage* page);
    // Removing a page that has a window destroys the window; showing it again creates it
    // anew and runs OnInitDialog again.
    void RemovePage(CPropertyPage* page);
    void RemovePage(int index);
    int GetPageCount() const { return static_cast<int>(pages_.size()); }
    CPropertyPage* GetPage(int index) const;
    int GetPageIndex(const CPropertyPage* page) const;
    CPropertyPage* GetActivePage() const;
    int GetActiveIndex() const { return active_; }
    BOOL SetActivePage(int index);
    BOOL SetActivePage(CPropertyPage* page);
    void SetWizardMode() { m_psh.dwFlags |= PSH_WIZARD; }
    void SetTitle(const char* caption);

    // Posts the wizard-buttons message: applied after the caller returns.
    void SetWizardButtons(DWORD flags);
    void PressButton(int button);   // posts PSM_PRESSBUTTON
    void EnableCancel(BOOL enable);
    // The buttons: ID_WIZBACK, ID_WIZNEXT, ID_WIZFINISH, IDCANCEL.
    CWnd* GetButton(int id) const;

    // Modal run, the program's only modal loop: ID_WIZFINISH or IDCANCEL.
    virtual INT_PTR DoModal();
    // Shows the sheet without a loop of its own (tests drive it with PressButton).
    BOOL Create();
    void EndDialog(int result);

    virtual BOOL OnInitDialog();
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // Used by the buttons of the window.
    void OnButton(int id);
    // Escape and the window's close box: never ignored. Cancel's work (the page's
    // OnQueryCancel and OnCancel, then the end) also while the button is disabled, except
    // that a page offering Finish but not Cancel is finished.
    virtual void OnCloseRequest();

private:
    void Cancel();
    bool ShowPage(int index);
    void ApplyWizardButtons(DWORD flags);
    void DestroyPage(CPropertyPage* page);

    CString caption_;
    std::vector<CPropertyPage*> pages_;
    int active_ = -1;
    UINT startPage_;
    int result_ = IDCANCEL;
    void* loop_ = nullptr;
    std::vector<std::unique_ptr<CWnd>> buttons_;
    QWidget* pageArea_ = nullptr;
};
