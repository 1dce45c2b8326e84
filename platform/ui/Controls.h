// The standard controls of the dialogs: static text, etched line and icon, buttons (push,
// check box, radio), edits (single-line, password, read-only, multi-line), the IPv4
// address control and the combo box with owner drawing.
#pragma once

#include <memory>

#include "platform/ui/Wnd.h"

class CStatic : public CWnd {
public:
    // A static made at run time (pages make their header texts so); the rectangle in pixels
    // of the parent's client area.
    BOOL Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF);
};

enum : UINT { BST_UNCHECKED = 0, BST_CHECKED = 1 };

class CButton : public CWnd {
public:
    int GetCheck() const;
    void SetCheck(int check);
    // Clicks it as the user would (BM_CLICK): an automatic button toggles, the parent hears.
    void Click();

protected:
    void OnAttached() override;
};

// A single-line edit hears WM_SETFOCUS and WM_KILLFOCUS in WindowProc, and may paint itself
// through OnPaint while it has no focus.
class CEdit : public CWnd {
public:
    BOOL SetReadOnly(BOOL readOnly = TRUE);
    BOOL IsReadOnly() const;
    // Selects characters start to end (-1: to the end); a start of -1 removes the selection.
    void SetSel(int start, int end, BOOL noScroll = FALSE);
    // The selection, or the caret's place twice when nothing is selected.
    void GetSel(int& start, int& end) const;
    void ReplaceSel(const char* text, BOOL canUndo = FALSE);
    int GetLineCount() const;
    void LineScroll(int lines, int chars = 0);
    // Shows the last line (multi-line edits).
    void ScrollToEnd();

protected:
    void OnAttached() override;
};

// The IPv4 address control: four fields; a blank control reads 0.0.0.0.
class CIPAddressCtrl : public CWnd {
public:
    // The number of fields that are not blank; the address with the first byte highest.
    int GetAddress(DWORD& address) const;
    int GetAddress(BYTE& f0, BYTE& f1, BYTE& f2, BYTE& f3) const;
    void SetAddress(DWORD address);
    void SetAddress(BYTE f0, BYTE f1, BYTE f2, BYTE f3);
    void ClearAddress();
    BOOL IsBlank() const;

protected:
    void OnAttached() override;
};

enum : int { CB_ERR = -1 };

class CComboBox;
namespace fl {
// Picks the item in the combo's list as a user does (tests): the list closes, the combo
// shows the item, then the choice is reported (OnUserSelChange, CBN_SELCHANGE).
void ChooseComboItem(CComboBox* combo, int index);
}  // namespace fl

class CComboBox : public CWnd {
public:
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);   // -1 clears the selection; CB_ERR when out of range
    int AddString(const char* text);
    int InsertString(int index, const char* text);
    int DeleteString(UINT index);   // the count left, CB_ERR when out of range
    void ResetContent();
    int GetLBText(int index, CString& text) const;
    int GetLBTextLen(int index) const;
    DWORD_PTR GetItemData(int index) const;
    int SetItemData(int index, DWORD_PTR data);
    // Whole-text match ignoring ASCII case, searching after startAfter (-1: from the top).
    int FindStringExact(int startAfter, const char* text) const;
    // Prefix match ignoring ASCII case.
    int FindString(int startAfter, const char* text) const;
    int SelectString(int startAfter, const char* text);
    BOOL GetDroppedState() const;
    void ShowDropDown(BOOL show = TRUE);
    int SetDroppedWidth(UINT width);
    int GetDroppedWidth() const;
    int SetItemHeight(int index, UINT height);
    // The edit field of a drop-down combo (null for a drop-down list).
    CWnd* GetEditField();

    // Owner drawing (CBS_OWNERDRAWFIXED): every item, and the field, is drawn here.
    virtual void DrawItem(LPDRAWITEMSTRUCT item);
    virtual void MeasureItem(LPMEASUREITEMSTRUCT item);
    // A selection change from the user; returning TRUE swallows it (nobody else learns of it).
    virtual BOOL OnUserSelChange(int newIndex);
    // The drop-down list is about to open (before the parent hears CBN_DROPDOWN).
    virtual void OnDropDown();

protected:
    void OnAttached() override;
    void OnStyleChanged(DWORD before) override;

private:
    std::unique_ptr<CWnd> editField_;
};
