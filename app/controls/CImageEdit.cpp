/*
 * Paints the edit field as image, separator and text while it lacks the focus, and leaves painting
 * to the plain edit otherwise. The image index comes from the owner combo, which looks up the
 * field's text; it is refreshed on text changes without the focus, on losing the focus and before
 * each paint done here. WindowProc tracks the focus and invalidates the field so that one look
 * replaces the other.
 */
#include "app/controls/CImageEdit.h"

#include "app/controls/CTabCombo.h"
#include "platform/ui/DC.h"

namespace {
// The field's text as shown: at most 1023 characters, up to its first tab or line end.
CString ShownText(const CString& text) {
    CString shown = text.Left(1023);
    const int end = shown.FindOneOf("\t\r\n");
    return end >= 0 ? shown.Left(end) : shown;
}
}  // namespace

void CImageEdit::SetImageList(CImageList* images) {
    m_imageList = images;
    UpdateImage();
    Invalidate();
}

void CImageEdit::UpdateImage() {
    // Without an owner the index keeps its last value; -1 means no image, and OnPaint then starts
    // the text at the left edge.
    if (m_owner) m_imageIndex = m_owner->FindImage(GetWindowTextString());
}

BOOL CImageEdit::OnPaint(CDC* dc) {
    if (!dc) return FALSE;
    if (m_owner) m_owner->EnsureLayout();
    if (m_hasFocus) return FALSE;   // with the focus: a plain edit
    // The combo may have changed the text without telling the field.
    UpdateImage();
    CRect client;
    GetClientRect(&client);
    // Read-only turns just the background grey; the text goes grey when the field is disabled.
    const COLORREF back = GetSysColor(!IsWindowEnabled() || IsReadOnly() ? COLOR_BTNFACE : COLOR_WINDOW);
    dc->FillSolidRect(&client, back);
    dc->SetBkColor(back);
    dc->SetBkMode(OPAQUE);
    dc->SetTextColor(GetSysColor(IsWindowEnabled() ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    int textLeft = 0;
    if (m_imageList && m_imageIndex != -1) {
        m_imageList->Draw(dc, m_imageIndex, POINT{1, 1}, ILD_TRANSPARENT);
        CPen separator(PS_SOLID, 1, RGB(192, 192, 192));
        CPen* old = dc->SelectObject(&separator);
        dc->MoveTo(20, client.top);
        dc->LineTo(20, client.bottom);
        dc->SelectObject(old);
        // The separator stands at x = 20, so text from 23 leaves two clear pixels, 21 and 22.
        textLeft = 23;
    }
    CRect textRect(textLeft, client.top, client.right, client.bottom);
    dc->DrawText(ShownText(GetWindowTextString()), &textRect,
                 DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS | DT_MODIFYSTRING);
    return TRUE;
}

LRESULT CImageEdit::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    const LRESULT result = CEdit::WindowProc(msg, wParam, lParam);
    if (msg == WM_SETFOCUS) {
        m_hasFocus = true;
        if (m_owner) m_owner->Invalidate();
        Invalidate();
    } else if (msg == WM_KILLFOCUS) {
        m_hasFocus = false;
        UpdateImage();
        Invalidate();
    }
    return result;
}

void CImageEdit::OnTextChanged() {
    if (m_hasFocus) return;
    UpdateImage();
    Invalidate();
}
