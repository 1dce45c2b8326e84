// Dialogs built from the layouts in resources/dialogs, with dialog data exchange by control
// id. A page of the wizard sheet is such a dialog shown inside the sheet.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Wnd.h"

class CDialog;

// Moves values between a dialog's controls and its members. A refused value shows its
// message, focuses the control and ends the exchange (UpdateData returns FALSE).
class CDataExchange {
public:
    CDataExchange(CDialog* dialog, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
    BOOL m_bSaveAndValidate;
    CDialog* m_pDlgWnd;
    int m_idLastControl = 0;
    // The control of the id (remembered for Fail); null when the dialog has none.
    CWnd* PrepareCtrl(int id);
    [[noreturn]] void Fail();
};

void DDX_Text(CDataExchange* pDX, int id, CString& value);
void DDX_Text(CDataExchange* pDX, int id, UINT& value);
void DDX_Text(CDataExchange* pDX, int id, int& value);
void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minValue, UINT maxValue);
void DDV_MaxChars(CDataExchange* pDX, const CString& value, int maxChars);
// 0 clear, 1 checked.
void DDX_Check(CDataExchange* pDX, int id, int& value);
// The index of the checked button of the radio group that starts at id; -1 for none.
void DDX_Radio(CDataExchange* pDX, int id, int& value);
// Binds the member control object to the dialog's control of that id.
void DDX_Control(CDataExchange* pDX, int id, CWnd& control);

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    UINT GetTemplateId() const { return templateId_; }
    const fl::DialogLayout& Layout() const { return layout_; }

    // Runs the dialog in its own modal loop: the value given to EndDialog, -1 when the
    // window cannot be made.
    virtual INT_PTR DoModal();
    void EndDialog(int result);

    virtual BOOL OnInitDialog();
    virtual void DoDataExchange(CDataExchange* pDX);
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    virtual void OnOK();
    virtual void OnCancel();

    void CheckDlgButton(int id, UINT check);
    UINT IsDlgButtonChecked(int id) const;
    void CheckRadioButton(int firstId, int lastId, int checkId);
    int GetCheckedRadioButton(int firstId, int lastId) const;
    void GotoDlgCtrl(CWnd* control);

    // Handlers of control notifications by id and code, in place of a message map.
    void MapCommand(int id, UINT code, std::function<void()> handler);
    void MapNotify(int id, UINT code, std::function<void(NMHDR*, LRESULT*)> handler);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    // Makes the window and its controls inside the parent widget (null: a top-level
    // window) and runs OnInitDialog. False when the layout is missing or malformed.
    bool CreateDialogWindow(QWidget* parent);
    // The buttons of the radio group that starts at the id, in tab order.
    std::vector<CWnd*> RadioGroup(int firstId) const;

private:
    UINT templateId_;
    CWnd* parent_;
    fl::DialogLayout layout_;
    std::vector<std::unique_ptr<CWnd>> controls_;   // the layout's own control objects
    std::map<std::pair<int, UINT>, std::function<void()>> commands_;
    std::map<std::pair<int, UINT>, std::function<void(NMHDR*, LRESULT*)>> notifies_;
    int modalResult_ = -1;
    void* modalLoop_ = nullptr;
};
