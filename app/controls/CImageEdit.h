// The edit field of a CTabCombo. Without the keyboard focus it paints itself like an item
// of the combo's list: the image of the name in the field, a thin separator and the name,
// on a background that shows whether the field can be edited. With the focus it is a
// plain edit.
#pragma once

#include <cstdint>

#include "platform/ui/Controls.h"
#include "platform/ui/ListCtrl.h"

class CTabCombo;

class CImageEdit : public CEdit {
public:
    CImageEdit() = default;

    // The combo's image list (not owned); the image follows the field's text.
    void SetImageList(CImageList* images);
    BOOL IsReadOnly() const { return (GetStyle() & ES_READONLY) != 0 || CEdit::IsReadOnly(); }
    int GetImageIndex() const { return m_imageIndex; }
    // The combo the field belongs to (set when the combo takes the field over).
    void SetOwnerCombo(CTabCombo* combo) { m_owner = combo; }
    // Between WM_SETFOCUS and WM_KILLFOCUS (the combo may hold the focus for its field).
    bool HasFocus() const { return m_hasFocus; }

    BOOL OnPaint(CDC* dc) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
    void OnTextChanged() override;

private:
    void UpdateImage();

    CImageList* m_imageList = nullptr;
    int32_t m_imageIndex = 0;
    CTabCombo* m_owner = nullptr;
    bool m_hasFocus = false;
};
