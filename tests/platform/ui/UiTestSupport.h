// Layouts and small windows shared by the window-layer tests.
#pragma once

#include <cstring>

#include "platform/Clock.h"
#include "platform/Resources.h"
#include "platform/ui/PropertySheet.h"

namespace uitest {

// Registers a layout text as dialog `id` (once per process).
inline void RegisterLayout(int id, const char* text) {
    CString name;
    name.Format("#%d", id);
    RegisterBinaryResource("DIALOG", name, text, strlen(text));
}

// Page 901: an edit, a number edit, a check box, a radio group of two, a list.
constexpr int kFormPage = 901;
constexpr int kPlainPage = 902;
constexpr int kOkDialog = 903;
inline void RegisterTestLayouts() {
    RegisterLayout(kFormPage,
                   "DIALOG 901 \"Form\" 340 223\n"
                   "STATIC -1 \"&Name:\" SS_LEFT 10 10 40 8\n"
                   "EDIT 1000 \"\" ES_AUTOHSCROLL|WS_BORDER|WS_TABSTOP 60 10 100 14\n"
                   "EDIT 1001 \"\" ES_AUTOHSCROLL|WS_BORDER|WS_TABSTOP 60 30 40 14\n"
                   "BUTTON 1002 \"&Check\" BS_AUTOCHECKBOX|WS_TABSTOP 10 50 80 10\n"
                   "BUTTON 1003 \"One\" BS_AUTORADIOBUTTON|WS_GROUP|WS_TABSTOP 10 70 80 10\n"
                   "BUTTON 1004 \"Two\" BS_AUTORADIOBUTTON 10 85 80 10\n"
                   "BUTTON 1005 \"Go\" BS_PUSHBUTTON|WS_GROUP|WS_TABSTOP 100 70 40 14\n"
                   "SysListView32 1006 \"\" LVS_REPORT|LVS_SINGLESEL|LVS_OWNERDRAWFIXED|WS_BORDER|WS_VSCROLL 10 100 300 80\n"
                   "SysIPAddress32 1007 \"\" WS_TABSTOP 10 190 100 14\n"
                   "COMBOBOX 1008 \"\" CBS_DROPDOWNLIST|WS_VSCROLL|WS_TABSTOP 120 190 100 60\n"
                   "COMBOBOX 1009 \"\" CBS_DROPDOWN|CBS_OWNERDRAWFIXED|WS_TABSTOP 230 190 100 60\n");
    RegisterLayout(kPlainPage,
                   "DIALOG 902 \"Plain\" 340 223\n"
                   "STATIC -1 \"A plain page.\" SS_LEFT 10 10 100 8\n");
    RegisterLayout(kOkDialog,
                   "DIALOG 903 \"Question\" 200 80\n"
                   "EDIT 1000 \"\" ES_AUTOHSCROLL|WS_BORDER|WS_TABSTOP 10 10 100 14\n"
                   "BUTTON 1 \"OK\" BS_DEFPUSHBUTTON|WS_TABSTOP 90 60 50 14\n"
                   "BUTTON 2 \"Cancel\" BS_PUSHBUTTON|WS_TABSTOP 145 60 50 14\n");
}

// Shows the page in the sheet (the Qt application and the test layouts made first).
inline void ShowPage(CPropertySheet& sheet, CPropertyPage& page) {
    fl::EnsureUiApplication();
    RegisterTestLayouts();
    sheet.AddPage(&page);
    sheet.Create();
}

// Binds the control object to the page's control of that id, as DoDataExchange does.
inline void Bind(CPropertyPage& page, int id, CWnd& control) {
    CDataExchange dx(&page, FALSE);
    DDX_Control(&dx, id, control);
}

// A page that records what the sheet asked of it.
class RecordingPage : public CPropertyPage {
public:
    explicit RecordingPage(UINT id, DWORD buttons = PSWIZB_BACK | PSWIZB_NEXT) : CPropertyPage(id), buttons_(buttons) {}

    int initCount = 0;
    int activeCount = 0;
    int killCount = 0;
    LRESULT nextAnswer = 0;
    LRESULT backAnswer = 0;
    bool nextEnabledDuringActivation = false;
    bool finishShownDuringActivation = false;

    BOOL OnInitDialog() override {
        ++initCount;
        return CPropertyPage::OnInitDialog();
    }
    BOOL OnSetActive() override {
        ++activeCount;
        GetSheet()->SetWizardButtons(buttons_);
        // The posted change must not have arrived yet.
        CWnd* next = GetSheet()->GetButton(ID_WIZNEXT);
        nextEnabledDuringActivation = next->IsWindowEnabled() && next->IsWindowVisible();
        finishShownDuringActivation = GetSheet()->GetButton(ID_WIZFINISH)->IsWindowVisible();
        return CPropertyPage::OnSetActive();
    }
    BOOL OnKillActive() override {
        ++killCount;
        return CPropertyPage::OnKillActive();
    }
    LRESULT OnWizardNext() override { return nextAnswer; }
    LRESULT OnWizardBack() override { return backAnswer; }

private:
    DWORD buttons_;
};

}  // namespace uitest
