// The report-view list control and the small image lists it shows.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/DC.h"
#include "platform/ui/Wnd.h"

enum : UINT {
    ILC_MASK = 0x1,
    ILC_COLOR24 = 0x18,
    ILC_COLOR32 = 0x20,
    ILD_NORMAL = 0x0,
    ILD_TRANSPARENT = 0x1,
};
#define INDEXTOOVERLAYMASK(i) (static_cast<UINT>(i) << 8)

// Square images of one size; a mask colour makes pixels transparent; overlay images (1-4)
// are drawn over an image when its draw style names them.
class CImageList {
public:
    CImageList();
    ~CImageList();
    BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
    // Cuts the bitmap resource into images cx wide.
    BOOL Create(UINT bitmapId, int cx, int grow, COLORREF mask);
    // Adds every image of the strip; the index of the first one, -1 on failure.
    int Add(CBitmap* bitmap, COLORREF mask);
    BOOL Copy(const CImageList& other);
    int GetImageCount() const;
    BOOL SetOverlayImage(int image, int overlay);
    BOOL Draw(CDC* dc, int image, POINT point, UINT style) const;
    BOOL DeleteImageList();
    int Width() const { return cx_; }
    int Height() const { return cy_; }

private:
    struct Images;
    std::unique_ptr<Images> images_;
    int cx_ = 16;
    int cy_ = 16;
};

enum : UINT {
    LVCFMT_LEFT = 0x0,
    LVCFMT_RIGHT = 0x1,
    LVCFMT_CENTER = 0x2,
    LVCF_FMT = 0x1,
    LVCF_WIDTH = 0x2,
    LVCF_TEXT = 0x4,
    LVIF_TEXT = 0x1,
    LVIF_IMAGE = 0x2,
    LVIF_PARAM = 0x4,
    LVIF_STATE = 0x8,
    LVIS_FOCUSED = 0x1,
    LVIS_SELECTED = 0x2,
    LVIS_OVERLAYMASK = 0x0F00,
    LVNI_ALL = 0x0,
    LVNI_FOCUSED = 0x1,
    LVNI_SELECTED = 0x2,
    LVSIL_NORMAL = 0,
    LVSIL_SMALL = 1,
    LVS_EX_FULLROWSELECT = 0x20,
    LVS_EX_GRIDLINES = 0x1,
    LVIR_BOUNDS = 0,
    LVIR_ICON = 1,
    LVIR_LABEL = 2,
    SB_VERT = 1,
};

struct LVCOLUMN {
    UINT mask;
    int fmt;
    int cx;
    char* pszText;
    int cchTextMax;
    int iSubItem;
};

struct NMLISTVIEW {
    NMHDR hdr;
    int iItem;
    int iSubItem;
    UINT uNewState;
    UINT uOldState;
    UINT uChanged;
    POINT ptAction;
    LPARAM lParam;
};

struct NMITEMACTIVATE {
    NMHDR hdr;
    int iItem;
    int iSubItem;
};

typedef int (*PFNLVCOMPARE)(LPARAM data1, LPARAM data2, LPARAM sortData);

class CListCtrl : public CWnd {
public:
    CListCtrl();
    ~CListCtrl() override;

    int InsertColumn(int column, const char* heading, int format = LVCFMT_LEFT, int width = -1, int subItem = -1);
    BOOL DeleteColumn(int column);
    // FALSE when there is no such column (how callers count columns).
    BOOL GetColumn(int column, LVCOLUMN* info) const;
    int GetColumnWidth(int column) const;
    BOOL SetColumnWidth(int column, int width);

    int GetItemCount() const;
    int InsertItem(int index, const char* text, int image = -1);
    BOOL DeleteItem(int index);
    BOOL DeleteAllItems();
    BOOL SetItemText(int index, int subItem, const char* text);
    CString GetItemText(int index, int subItem) const;
    BOOL SetItemData(int index, DWORD_PTR data);
    DWORD_PTR GetItemData(int index) const;
    // State bits: LVIS_SELECTED, LVIS_FOCUSED and the overlay image in LVIS_OVERLAYMASK.
    BOOL SetItemState(int index, UINT state, UINT mask);
    UINT GetItemState(int index, UINT mask) const;
    BOOL SetItemImage(int index, int image);   // the platform's SetItem with LVIF_IMAGE
    int GetItemImage(int index) const;
    int GetNextItem(int start, UINT flags) const;
    int GetSelectedCount() const;
    BOOL EnsureVisible(int index, BOOL partialOk);
    BOOL GetItemRect(int index, LPRECT rect, UINT area) const;
    BOOL GetSubItemRect(int index, int subItem, UINT area, CRect& rect) const;
    // The row under a point of the client area, -1 when none.
    int HitTest(POINT point) const;
    int SubItemHitTest(POINT point, int* subItem) const;

    // Orders the rows by the callback over their item data.
    BOOL SortItems(PFNLVCOMPARE compare, DWORD_PTR sortData);

    CImageList* SetImageList(CImageList* list, int kind);
    CImageList* GetImageList(int kind) const;
    DWORD SetExtendedStyle(DWORD style);
    DWORD GetExtendedStyle() const { return exStyle_; }
    // The vertical scroll bar stays visible, disabled while every row fits.
    BOOL ShowScrollBar(UINT bar, BOOL show = TRUE);
    // Whether the scroll bar is shown and whether its arrows are enabled.
    BOOL GetScrollBarState(UINT bar, BOOL* shown, BOOL* enabled) const;
    // Tooltips with the whole text of a cell too narrow for it (not column 0).
    void EnableToolTips(BOOL enable = TRUE);
    // The tooltip text for the point; empty when the cell's text fits (or in column 0).
    virtual CString ToolTipTextAt(POINT point) const;

    // Owner drawing (LVS_OWNERDRAWFIXED): each row is drawn here.
    virtual void DrawItem(LPDRAWITEMSTRUCT item);
    // A notification of this list before its parent hears of it; TRUE: handled here and
    // the parent is not told (*result is the answer, e.g. 1 refuses LVN_ITEMCHANGING).
    // Mouse presses reach WindowProc (WM_LBUTTONDOWN ...) before the selection changes.
    virtual BOOL OnReflectNotify(NMHDR* header, LRESULT* result);

    // Used by the widget: this list's OnReflectNotify, then (unless it handled it) the
    // parent's OnNotify; the result of whichever answered.
    LRESULT RaiseNotify(UINT code, NMHDR* header);
    // Tells the parent of every row whose selected or focused state changed (LVN_ITEMCHANGED).
    void ReportStateChanges();
    void PaintRow(CDC* dc, int row, const RECT& rect);

protected:
    void OnAttached() override;
    void OnStyleChanged(DWORD before) override;

private:
    CImageList* smallImages_ = nullptr;
    DWORD exStyle_ = 0;
    bool tooltips_ = false;
    bool notifying_ = false;
    bool reportPending_ = false;
};
