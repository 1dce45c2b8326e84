/*
 * Adds sorting, tooltips for cut cells and a selection guard to a report list, and builds on it a
 * list whose rows draw progress bars. Mouse presses are judged in WindowProc before the base list
 * sees them; the flag they set decides in OnReflectNotify whether an item may change. In the task
 * list, a row's item data points to a block of cells owned by m_blocks, so the cells move with the
 * row when it is sorted. Progress calls change a cell and repaint it, and DrawItem reads the same
 * block to choose between bar and text.
 */
#include "app/controls/CListCtrlEx.h"

#include <algorithm>
#include <unordered_map>

#include "platform/ui/DC.h"

namespace {

// The casts keep the sign of each 16-bit half: 0xFFFF becomes -1, not 65535.
POINT PointOf(LPARAM lParam) {
    return POINT{static_cast<int16_t>(lParam & 0xFFFF), static_cast<int16_t>((lParam >> 16) & 0xFFFF)};
}

// What a sort compares: each row's trimmed text in the sort column by item data, looked up
// once per sort. A later row with the same data wins, as the rows were walked in order.
struct SortContext {
    std::unordered_map<DWORD_PTR, CString> texts;
    bool ascending = true;
};

int CompareRows(LPARAM data1, LPARAM data2, LPARAM context) {
    if (data1 == 0 && data2 == 0) return 0;
    // Rows with the same data are one row to the comparison.
    if (data1 == data2) return 0;
    const auto* sort = reinterpret_cast<const SortContext*>(context);
    auto row1 = sort->texts.find(static_cast<DWORD_PTR>(data1));
    auto row2 = sort->texts.find(static_cast<DWORD_PTR>(data2));
    if (row1 == sort->texts.end() || row2 == sort->texts.end()) return 0;
    return sort->ascending ? row1->second.CompareNoCase(row2->second) : row2->second.CompareNoCase(row1->second);
}

}  // namespace

// The plain list.

void CListCtrlEx::OnAttached() {
    CListCtrl::OnAttached();
    EnableToolTips(TRUE);
    // An option set before the window existed takes effect here, as SetScrollBarOption shows the
    // bar only with a window.
    if (m_scrollBarOption) ShowScrollBar(SB_VERT, TRUE);
}

void CListCtrlEx::SetScrollBarOption(BOOL keep) {
    m_scrollBarOption = keep ? 1 : 0;
    // Shown for good; the list disables it while every row fits.
    if (m_scrollBarOption && GetSafeHwnd()) ShowScrollBar(SB_VERT, TRUE);
}

LRESULT CListCtrlEx::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
        // Set before the base handles the press, because the selection change, and with it
        // LVN_ITEMCHANGING, can come from inside that call.
        m_outsideClick = HitTest(PointOf(lParam)) < 0 ? 1 : 0;
        break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        m_outsideClick = 0;
        break;
    default:
        break;
    }
    return CListCtrl::WindowProc(msg, wParam, lParam);
}

BOOL CListCtrlEx::OnReflectNotify(NMHDR* header, LRESULT* result) {
    if (!header) return FALSE;
    switch (header->code) {
    case LVN_ITEMCHANGING:
        // A click into the empty part of the list keeps the selection.
        if (m_outsideClick) SetFocus();
        *result = m_outsideClick ? 1 : 0;
        return TRUE;
    case LVN_COLUMNCLICK: {
        const auto* info = reinterpret_cast<const NMLISTVIEW*>(header);
        if (m_sortable) {
            // A new column starts ascending and a repeated click flips the direction: from column
            // -1, two clicks on column 2 sort it up, then down.
            const BOOL ascending = info->iSubItem == m_sortColumn ? !m_ascending : TRUE;
            SortByColumn(info->iSubItem, ascending);
        }
        m_outsideClick = 0;
        return FALSE;   // the parent hears of it too
    }
    // The list reports a click while the button is still down, before the selection
    // follows the release: the release clears the flag instead (WindowProc).
    default:
        return FALSE;
    }
}

void CListCtrlEx::SortByColumn(int column, BOOL ascending) {
    m_sortColumn = column;
    m_ascending = ascending ? 1 : 0;
    SortContext sort;
    sort.ascending = m_ascending != 0;
    const int count = GetItemCount();
    sort.texts.reserve(static_cast<size_t>(count));
    for (int row = 0; row < count; ++row) {
        CString text = GetItemText(row, column);
        text.Trim();
        sort.texts[GetItemData(row)] = text;
    }
    // The context lives on this stack frame; that is enough because the list finishes sorting
    // before SortItems returns.
    SortItems(CompareRows, reinterpret_cast<DWORD_PTR>(&sort));
}

// Calls the base class's ToolTipTextAt by its qualified name: this class's override calls back
// into OnToolHitTest and would recurse without end.
int CListCtrlEx::OnToolHitTest(POINT point, CRect* bounds) const {
    int column = -1;
    const int row = SubItemHitTest(point, &column);
    if (row < 0 || column <= 0) return -1;
    // The list knows whether the cell's text fits; its answer is empty when it does.
    if (CListCtrl::ToolTipTextAt(point).IsEmpty()) return -1;
    if (bounds) GetSubItemRect(row, column, LVIR_BOUNDS, *bounds);
    // Row 3, column 2 gives 3072 + 2 + 1 = 3075, which GetToolTipText takes apart again; the added
    // 1 keeps 0 free to mean no cell. Ten bits hold columns up to 1023.
    return ((row << 10) | (column & 0x3FF)) + 1;
}

CString CListCtrlEx::GetToolTipText(UINT_PTR id) const {
    if (id == 0) return CString();
    const int row = static_cast<int>((id - 1) >> 10);
    const int column = static_cast<int>((id - 1) & 0x3FF);
    return GetItemText(row, column).Left(80);
}

CString CListCtrlEx::ToolTipTextAt(POINT point) const {
    const int id = OnToolHitTest(point, nullptr);
    return id < 0 ? CString() : GetToolTipText(static_cast<UINT_PTR>(id));
}

// The task list.

CTaskListCtrl::~CTaskListCtrl() = default;

int CTaskListCtrl::GetColumnCount() const {
    LVCOLUMN info{};
    info.mask = LVCF_FMT | LVCF_WIDTH;
    int count = 0;
    while (GetColumn(count, &info)) ++count;
    return count;
}

std::vector<TaskCell>* CTaskListCtrl::BlockOf(int row) const {
    if (row < 0 || row >= GetItemCount()) return nullptr;
    // The cast holds only for rows made by InsertRow; item data set by other means would be read
    // as a block pointer.
    return reinterpret_cast<std::vector<TaskCell>*>(GetItemData(row));
}

TaskCell* CTaskListCtrl::CellOf(int row, int column) const {
    if (column < 0 || column >= GetColumnCount()) return nullptr;
    std::vector<TaskCell>* block = BlockOf(row);
    // A row inserted before a column was added has no cell for it.
    if (!block || static_cast<size_t>(column) >= block->size()) return nullptr;
    return &(*block)[static_cast<size_t>(column)];
}

int CTaskListCtrl::InsertRow(int index, const char* text, int image) {
    if (index < 0) return -1;
    const int row = InsertItem(index, text, image);
    if (row < 0) return row;
    // At least one cell, even with no columns yet, because the first cell holds the row object.
    auto block = std::make_unique<std::vector<TaskCell>>(static_cast<size_t>(std::max(1, GetColumnCount())));
    SetItemData(row, reinterpret_cast<DWORD_PTR>(block.get()));
    // Moving the unique_ptr leaves the vector where it is, so the pointer in the item data stays
    // valid, also when m_blocks grows. Blocks are not freed with their rows but with the control.
    m_blocks.push_back(std::move(block));
    return row;
}

int CTaskListCtrl::SetRowObject(int row, CTaskItem* object) {
    std::vector<TaskCell>* block = BlockOf(row);
    if (!block || block->empty()) return 0;
    block->front().rowObject = reinterpret_cast<uintptr_t>(object);
    return 1;
}

CTaskItem* CTaskListCtrl::GetRowObject(int row) const {
    std::vector<TaskCell>* block = BlockOf(row);
    return block && !block->empty() ? reinterpret_cast<CTaskItem*>(block->front().rowObject) : nullptr;
}

int CTaskListCtrl::StartProgress(int row, int column, int total, int step) {
    TaskCell* cell = CellOf(row, column);
    if (!cell) return 0;
    cell->progressOn = 1;
    cell->percent = 0;
    cell->step = step;
    // A total of 0 is accepted here; SetProgress then returns 0 and the bar stays at 0 %.
    cell->total = total;
    RedrawCell(row, column);
    return 1;
}

int CTaskListCtrl::SetProgress(int row, int column, int value) {
    TaskCell* cell = CellOf(row, column);
    if (!cell) return 0;
    if (cell->total == 0) return 0;
    // In 64 bits: a large value or step cannot overflow on its way to the clamp.
    int64_t percent = value == -1 ? int64_t(cell->step) * 100 / cell->total + cell->percent
                                  : int64_t(value) * 100 / cell->total;
    // The division truncates: with total 8 and step 1 each advance adds 12, so eight advances
    // reach 96, while the value 8 gives 100. A value of 20 would give 250 and is held at 100.
    cell->percent = static_cast<int32_t>(std::clamp<int64_t>(percent, 0, 100));
    RedrawCell(row, column);
    return 1;
}

int CTaskListCtrl::StopProgress(int row, int column) {
    TaskCell* cell = CellOf(row, column);
    if (!cell) return 0;
    cell->progressOn = 0;
    cell->percent = 0;
    RedrawCell(row, column);
    return 1;
}

int CTaskListCtrl::IsProgressOn(int row, int column) const {
    const TaskCell* cell = CellOf(row, column);
    return cell ? cell->progressOn : 0;
}

int CTaskListCtrl::GetPercent(int row, int column) const {
    const TaskCell* cell = CellOf(row, column);
    return cell ? cell->percent : 0;
}

void CTaskListCtrl::RedrawCell(int row, int column) {
    CRect cell;
    if (!GetSafeHwnd() || !GetSubItemRect(row, column, LVIR_BOUNDS, cell)) return;
    InvalidateRect(&cell, TRUE);
    // Paints now instead of waiting for the message loop, so a bar moves even while the caller
    // keeps this thread busy.
    UpdateWindow();
}

void CTaskListCtrl::DrawItem(LPDRAWITEMSTRUCT item) {
    if (!item || !item->pDC) return;
    CDC* dc = item->pDC;
    const int row = static_cast<int>(item->itemID);
    const UINT state = GetItemState(row, LVIS_SELECTED | LVIS_FOCUSED);
    const bool hasFocus = CWnd::GetFocus() == this;
    // The focused row stays highlighted when the list loses the keyboard focus; other selected
    // rows then go back to the plain colours.
    const bool highlighted = ((state & LVIS_SELECTED) && hasFocus) || (state & LVIS_FOCUSED);
    const int image = GetItemImage(row);

    CRect label, icon, first;
    GetItemRect(row, &label, LVIR_LABEL);
    GetItemRect(row, &icon, LVIR_ICON);
    GetSubItemRect(row, 0, LVIR_BOUNDS, first);
    CRect area(label.left, item->rcItem.top, item->rcItem.right, item->rcItem.bottom);
    const COLORREF back = GetSysColor(highlighted ? COLOR_HIGHLIGHT : COLOR_WINDOW);
    dc->FillSolidRect(&area, back);
    dc->SetBkColor(back);
    dc->SetTextColor(GetSysColor(highlighted ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    dc->SetBkMode(TRANSPARENT);

    const int saved = dc->SaveDC();
    dc->IntersectClipRect(&first);
    CImageList* images = GetImageList(LVSIL_SMALL);
    if (images && image >= 0 && image < images->GetImageCount()) {
        dc->FillSolidRect(&icon, GetSysColor(COLOR_WINDOW));
        // Centres the image in the icon area: 20 pixels high with a 16-pixel image gives an offset
        // of 2. A taller image starts at the top.
        const int top = icon.top + std::max(0, (icon.Height() - images->Height()) / 2);
        images->Draw(dc, image, POINT{icon.left, top}, ILD_TRANSPARENT);
    }
    const int blank = dc->GetTextExtent(" ", 1).cx;
    const UINT textFlags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
    CRect text0(label.left + blank, label.top, label.right - 2 * blank, label.bottom);
    dc->DrawText(GetItemText(row, 0), &text0, textFlags);
    dc->RestoreDC(saved);

    const int saved2 = dc->SaveDC();
    CRect whole(item->rcItem);
    dc->IntersectClipRect(&whole);
    const std::vector<TaskCell>* block = BlockOf(row);
    LVCOLUMN column{};
    column.mask = LVCF_FMT | LVCF_WIDTH;
    // Cells are placed side by side in index order from here, each starting where the one before
    // ended.
    int left = first.right;
    for (int c = 1; GetColumn(c, &column); ++c) {
        CRect cell(left, item->rcItem.top, left + column.cx, item->rcItem.bottom);
        left = cell.right;
        const CString text = GetItemText(row, c);
        // This comes before the progress test, so a cell needs some text for its bar to be drawn.
        if (text.IsEmpty()) continue;
        if (block && static_cast<size_t>(c) < block->size() && (*block)[static_cast<size_t>(c)].progressOn) {
            DrawProgressCell(dc, cell, (*block)[static_cast<size_t>(c)].percent, highlighted);
            continue;
        }
        const int align = column.fmt & 3;
        CRect inner(cell.left + 2 * blank, cell.top, cell.right - 2 * blank, cell.bottom);
        dc->DrawText(text, &inner,
                     textFlags | (align == LVCFMT_RIGHT ? DT_RIGHT : align == LVCFMT_CENTER ? DT_CENTER : DT_LEFT));
    }
    dc->RestoreDC(saved2);

    if ((state & LVIS_FOCUSED) && hasFocus) dc->DrawFocusRect(&area);
}

namespace {
constexpr int kSegments = 50;
constexpr int kSegmentPitch = 4;
constexpr int kBarLength = kSegments * kSegmentPitch;   // 200 pixels
constexpr int kCellMargin = 2;                          // around the bar, each side
constexpr int kTextGap = 6;                             // between the bar and its text
}  // namespace

int CTaskListCtrl::GetProgressCellWidth() {
    // A static method has no window to measure with, so a 1 by 1 image supplies the device
    // context. A text 30 pixels wide gives 2 + 200 + 6 + 30 + 2 = 240.
    CDC dc;
    dc.CreateImage(1, 1);
    return kCellMargin + kBarLength + kTextGap + dc.GetTextExtent("100%", 4).cx + kCellMargin;
}

// The bar is 200 pixels long whatever the width of the cell, so a narrower column has no room for
// the percentage. The full set of empty segments is drawn first, then percent / 2 of them are
// filled: 75 fills 37, 1 fills none, 100 fills all 50.
void CTaskListCtrl::DrawProgressCell(CDC* dc, const CRect& cellRect, int percent, bool highlighted) {
    CRect cell(cellRect);
    cell.DeflateRect(kCellMargin, kCellMargin);
    CRect grown(cell);
    grown.InflateRect(1, 1);
    const COLORREF back = GetSysColor(highlighted ? COLOR_HIGHLIGHT : COLOR_WINDOW);
    dc->FillSolidRect(&grown, back);

    const COLORREF frame = GetSysColor(COLOR_HIGHLIGHTTEXT);
    CPen separator(PS_SOLID, 3, frame);
    CPen* oldPen = dc->SelectObject(&separator);
    for (int i = 0; i < kSegments; ++i) {
        const int x = cell.left + i * kSegmentPitch;
        dc->MoveTo(x, cell.top);
        dc->LineTo(x, cell.bottom);
        dc->FillSolidRect(x + 1, cell.top + 1, 3, cell.Height() - 2, GetSysColor(COLOR_BTNFACE));
    }
    CPen line(PS_SOLID, 1, frame);
    dc->SelectObject(&line);
    const int right = cell.left + kBarLength;
    dc->MoveTo(cell.left, cell.top);
    dc->LineTo(right, cell.top);
    dc->MoveTo(cell.left, cell.bottom - 1);
    dc->LineTo(right, cell.bottom - 1);
    dc->MoveTo(cell.left, cell.top);
    dc->LineTo(cell.left, cell.bottom);
    dc->MoveTo(right, cell.top);
    dc->LineTo(right, cell.bottom);
    // The first pen has to go back in before both local pens are destroyed; oldPen is what was
    // selected before either of them.
    dc->SelectObject(oldPen);

    // Each segment stands for 2 %.
    for (int i = 0; i < percent / 2 && i < kSegments; ++i)
        dc->FillSolidRect(cell.left + i * kSegmentPitch + 1, cell.top + 1, 3, cell.Height() - 2, GetSysColor(COLOR_HIGHLIGHT));

    CString text;
    if (percent < 1) text = "0%";
    else text.Format("%d%%", percent);
    CRect textRect(right + kTextGap, cell.top, cellRect.right, cell.bottom);
    dc->SetBkColor(back);
    dc->SetTextColor(GetSysColor(highlighted ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    dc->DrawText(text, &textRect, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
}
