/*
 * Shows items made of an image, a name and an optional comment as columns of a combo's list.
 * m_items runs parallel to the combo's own strings, so every insertion and removal has to change
 * both at the same index. Adding or deleting an item marks the layout stale; Layout measures the
 * column widths anew, and DrawItem relies on them. Unless the combo was made for a plain edit, its
 * field becomes a CImageEdit that asks FindImage for its picture. An inactive combo can be opened,
 * but a user's choice in it is undone.
 */
#include "app/controls/CTabCombo.h"

#include <algorithm>

#include "app/AppHelpers.h"
#include "platform/ui/DC.h"

namespace {
constexpr int kImageColumnWidth = 18;
const COLORREF kSeparatorColour = RGB(192, 192, 192);

// Yields at least one piece, and empty pieces are kept: a text of "a", two tabs and "b" gives
// three, the middle one empty.
std::vector<CString> SplitAtTabs(const CString& text) {
    std::vector<CString> pieces;
    int start = 0;
    for (;;) {
        const int tab = text.Find('\t', start);
        if (tab < 0) {
            pieces.push_back(text.Mid(start));
            return pieces;
        }
        pieces.push_back(text.Mid(start, tab - start));
        start = tab + 1;
    }
}

// Tabs of the text that have at least two characters after them.
int CommentTabs(const CString& text) {
    // The limit of two keeps out the tab and blank that GetDisplayText appends without a comment:
    // "lan" with no comment counts 0, with the comment "office" 1.
    int count = 0;
    for (int i = 0; i < text.GetLength(); ++i)
        if (text[i] == '\t' && text.GetLength() - i - 1 >= 2) ++count;
    return count;
}
}  // namespace

CString CTabComboItem::GetDisplayText() const {
    CString text;
    if (m_comment.IsEmpty()) text.Format("%s\t ", m_name.GetString());
    else text.Format("%s\t%s", m_name.GetString(), m_comment.GetString());
    return text;
}

CTabCombo::CTabCombo(int plainEdit) : m_plainEdit(plainEdit) {}

CTabCombo::~CTabCombo() = default;

void CTabCombo::OnAttached() {
    CComboBox::OnAttached();
    // Sorting would give the strings other indexes than m_items has.
    ModifyStyle(CBS_SORT, CBS_OWNERDRAWFIXED);
    // The field is taken over at once (the platform asked for its colours first).
    if (!m_plainEdit) {
        if (CWnd* field = GetEditField(); field && field != &m_edit && m_edit.SubclassWindow(field->m_hWnd)) {
            m_edit.SetOwnerCombo(this);
            if (m_imagesMade) m_edit.SetImageList(&m_images);
        }
    }
}

const CTabComboItem* CTabCombo::GetItem(int index) const {
    return index >= 0 && index < GetItemCount() ? m_items.m_items[static_cast<size_t>(index)].get() : nullptr;
}

int CTabCombo::AddItem(const char* name, const char* comment, uintptr_t data, int image) {
    auto item = std::make_unique<CTabComboItem>();
    item->m_image = image;
    item->m_name = name ? name : "";
    item->m_comment = comment ? comment : "";
    item->m_data = data;
    item->m_owner = &m_items;
    if (image != -1) m_hasImages = 1;
    const CString itemName = item->m_name;
    m_items.m_items.push_back(std::move(item));
    const int index = GetItemCount() - 1;
    InsertString(index, itemName);
    SetItemData(index, static_cast<DWORD_PTR>(data));
    m_layoutValid = 0;
    // Completes a SelectName that came before its item. The name stays remembered, so a later item
    // of the same name takes the selection over.
    if (!m_items.m_nameToSelect.IsEmpty() && itemName.CompareNoCase(m_items.m_nameToSelect) == 0) SetCurSel(index);
    return index;
}

int CTabCombo::DeleteItem(int index) {
    if (index < 0 || index >= GetItemCount()) return -1;
    m_items.m_items.erase(m_items.m_items.begin() + index);
    m_layoutValid = 0;
    return DeleteString(static_cast<UINT>(index));
}

void CTabCombo::ResetContent() {
    while (GetItemCount() > 0) DeleteItem(0);
    SetCurSel(-1);
    // Clears the remembered name; otherwise an item added later could be selected by it.
    SelectName("");
}

// Without a match the selection stays as it is and the name waits for AddItem.
void CTabCombo::SelectName(const char* name) {
    m_items.m_nameToSelect = name ? name : "";
    for (int i = 0; i < GetItemCount(); ++i) {
        if (m_items.m_items[static_cast<size_t>(i)]->m_name.CompareNoCase(m_items.m_nameToSelect) == 0) {
            SetCurSel(i);
            return;
        }
    }
}

// The first item of that name wins; -1 stands both for no such item and for an item without an
// image.
int CTabCombo::FindImage(const char* name) const {
    const CString wanted(name ? name : "");
    for (const auto& item : m_items.m_items)
        if (item->m_name.CompareNoCase(wanted) == 0) return item->m_image;
    return -1;
}

bool CTabCombo::IsInactive() const {
    if (!IsWindowEnabled()) return true;
    if (m_edit.GetSafeHwnd()) return m_edit.IsReadOnly();
    auto* field = dynamic_cast<CEdit*>(const_cast<CTabCombo*>(this)->GetEditField());
    // A combo without an edit field counts as active while it is enabled.
    return field && field->IsReadOnly();
}

void CTabCombo::SetImageList(CImageList* images) {
    // Once a copy has succeeded, later lists are ignored and EnsureImages no longer makes the
    // default one.
    if (images && !m_imagesMade) m_imagesMade = m_images.Copy(*images) != FALSE;
    if (m_imagesMade && m_edit.GetSafeHwnd()) m_edit.SetImageList(&m_images);
}

void CTabCombo::EnsureImages() {
    if (m_imagesMade) return;
    m_imagesMade = CreateStatusImageList(&m_images) != FALSE;
    if (m_imagesMade && m_edit.GetSafeHwnd()) m_edit.SetImageList(&m_images);
}

int CTabCombo::SelectString(int startAfter, const char* text) {
    // The base search also accepts a text that merely starts with the wanted one, so "port1" could
    // land on "port10" without this exact search first.
    const int exact = FindStringExact(startAfter, text);
    if (exact != CB_ERR) {
        SetCurSel(exact);
        return exact;
    }
    return CComboBox::SelectString(startAfter, text);
}

CString CTabCombo::DrawnText(int index, bool inField) const {
    const CTabComboItem* item = GetItem(index);
    if (!item) return CString();
    CString text = item->GetDisplayText();
    if (!m_commentColumn || inField) {
        const int tab = text.Find('\t');
        if (tab >= 0) text = text.Left(tab);
    }
    return text;
}

void CTabCombo::Layout(LPMEASUREITEMSTRUCT measure) {
    EnsureImages();
    // With nothing to measure, the request and m_layoutValid stay as they are.
    if (measure && GetItemCount() == 0) {
        if (CEdit* field = dynamic_cast<CEdit*>(GetEditField())) field->SetSel(0, -1);
        return;
    }
    CDC dc;
    dc.CreateImage(1, 1);
    for (int32_t& width : m_columnWidths) width = 0;
    m_commentColumn = 0;
    // Must be settled before the loop below, as DrawnText drops the comments while m_commentColumn
    // is 0.
    for (const auto& item : m_items.m_items) m_commentColumn = std::max(m_commentColumn, CommentTabs(item->GetDisplayText()));
    for (int i = 0; i < GetItemCount(); ++i) {
        int column = 0;
        if (m_hasImages) {
            m_columnWidths[0] = kImageColumnWidth;
            column = 1;
        }
        for (const CString& piece : SplitAtTabs(DrawnText(i, false))) {
            if (column >= kMaxColumns) break;
            m_columnWidths[column] = std::max<int32_t>(m_columnWidths[column], dc.GetTextExtent(piece).cx);
            ++column;
        }
    }
    const int blank = dc.GetTextExtent(" ", 1).cx;
    m_totalWidth = 0;
    for (int32_t& width : m_columnWidths) {
        // Only columns in use are padded: with a 3-pixel blank, an image column of 18 becomes 24
        // and a name of 40 becomes 46, 70 together before the scroll bar is added.
        if (width > 0) width += 2 * blank;
        m_totalWidth += width;
    }
    m_totalWidth += GetSystemMetrics(SM_CXVSCROLL);
    TEXTMETRIC metrics{};
    dc.GetTextMetrics(&metrics);
    m_itemHeight = metrics.tmHeight;
    if (m_hasImages) m_itemHeight = std::max(m_itemHeight, 18);
    if (measure) {
        measure->itemHeight = static_cast<UINT>(m_itemHeight);
        measure->itemWidth = static_cast<UINT>(m_totalWidth);
    }
    m_layoutValid = 1;
    // Widens the dropped list when needed but does not narrow it.
    if (GetSafeHwnd() && GetDroppedWidth() < m_totalWidth) SetDroppedWidth(static_cast<UINT>(m_totalWidth));
}

void CTabCombo::MeasureItem(LPMEASUREITEMSTRUCT item) { Layout(item); }

void CTabCombo::DrawItem(LPDRAWITEMSTRUCT item) {
    if (!item || !item->pDC) return;
    EnsureLayout();
    const int index = static_cast<int>(item->itemID);
    if (index != -1 && (index < 0 || index >= GetItemCount())) return;
    const bool inField = (item->itemState & ODS_COMBOBOXEDIT) != 0;
    const CString text = index == -1 ? CString() : DrawnText(index, inField);
    if (text.IsEmpty()) return;

    CDC* dc = item->pDC;
    const int saved = dc->SaveDC();
    CPen separator(PS_SOLID, 1, kSeparatorColour);
    dc->SelectObject(&separator);
    const CRect rect(item->rcItem);
    const bool selected = (item->itemState & ODS_SELECTED) != 0;
    const bool inactive = IsInactive();
    const COLORREF current = dc->GetBkColor();
    int x = rect.left + 2;
    int column = 0;

    // Not null here: index -1 gave an empty text and returned above, and the rest were checked
    // against the item count.
    const CTabComboItem* entry = GetItem(index);
    if (m_hasImages) {
        const int imageRight = x + m_columnWidths[0];
        if (entry->m_image >= 0 && entry->m_image < m_images.GetImageCount()) {
            CRect imageColumn(x, rect.top, imageRight, rect.bottom);
            dc->FillSolidRect(&imageColumn, inactive ? GetSysColor(COLOR_BTNFACE)
                                                     : selected ? GetSysColor(COLOR_WINDOW) : current);
            // A row of 20 pixels puts the image 2 down; in a row lower than 16 the offset is 0.
            const int height = std::min(16, rect.Height());
            m_images.Draw(dc, entry->m_image, POINT{x + 1, rect.top + (rect.Height() - height) / 2}, ILD_TRANSPARENT);
            dc->MoveTo(imageRight - 3, rect.top);
            dc->LineTo(imageRight - 3, rect.bottom);
        }
        // The column is passed over also for an item without an image, so that the names line up.
        x = imageRight;
        column = 1;
    }

    // Starts two pixels back so that the fill meets the separator at imageRight - 3 with no gap.
    CRect textArea(x - 2, rect.top, rect.right, rect.bottom);
    COLORREF back = selected ? GetSysColor(COLOR_HIGHLIGHT) : inactive ? GetSysColor(COLOR_BTNFACE) : current;
    dc->FillSolidRect(&textArea, back);
    dc->SetBkColor(back);
    dc->SetBkMode(TRANSPARENT);
    // A combo switched off shows its text grey, as its edit field does.
    const bool disabled = (item->itemState & ODS_DISABLED) != 0;
    dc->SetTextColor(GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : disabled ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));

    const std::vector<CString> pieces = SplitAtTabs(text);
    for (size_t p = 0; p < pieces.size() && column < kMaxColumns; ++p, ++column) {
        CRect cell(x, rect.top, x + m_columnWidths[column], rect.bottom);
        dc->DrawText(pieces[p], &cell, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        x = cell.right;
        if (p + 1 < pieces.size() && column + 1 < kMaxColumns) {
            dc->MoveTo(cell.right - 3, rect.top);
            dc->LineTo(cell.right - 3, rect.bottom);
        }
    }
    dc->RestoreDC(saved);
}

BOOL CTabCombo::OnUserSelChange(int) {
    if (!IsInactive()) return FALSE;
    // Nobody learns of the change: the remembered item comes back and the list closes.
    if (m_selRemembered && GetCurSel() != m_rememberedSel) SetCurSel(m_rememberedSel);
    if (GetDroppedState()) ShowDropDown(FALSE);
    return TRUE;
}

void CTabCombo::OnDropDown() {
    if (IsInactive() && !m_selRemembered) {
        // A remembered selection is not overwritten, so opening the list again does not replace
        // it.
        m_selRemembered = 1;
        m_rememberedSel = GetCurSel();
    }
    EnsureLayout();
}
