// The combo box of the pages: every item has a name, an optional comment, an optional
// image and a pointer-sized data value. The drop-down list shows image, name and comment
// in aligned columns; the edit field shows the name with its image. A combo that is
// disabled or whose edit field is read-only refuses every change of the selection.
// Selecting by text picks the item whose whole name matches before a prefix match.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/controls/CImageEdit.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ListCtrl.h"

class CTabComboItemList;

class CTabComboItem {
public:
    virtual ~CTabComboItem() = default;
    // "name\tcomment", or "name\t " without a comment.
    CString GetDisplayText() const;

    int32_t m_image = -1;   // -1: none
    CString m_name;
    CString m_comment;
    uintptr_t m_data = 0;
    CTabComboItemList* m_owner = nullptr;
};

// The items in the combo box's order, and the name the combo selects when it arrives.
class CTabComboItemList {
public:
    std::vector<std::unique_ptr<CTabComboItem>> m_items;
    CString m_nameToSelect;
};

class CTabCombo : public CComboBox {
public:
    static constexpr int kMaxColumns = 10;

    // plainEdit: the edit field keeps its own class (no images in the field).
    explicit CTabCombo(int plainEdit = 0);
    ~CTabCombo() override;

    // The new item's index; when its name is the name to select, it becomes the selection.
    virtual int AddItem(const char* name, const char* comment, uintptr_t data, int image);
    // The number of items left, -1 for an index that is not below the item count.
    int DeleteItem(int index);
    void ResetContent();
    // The first item of that name (ASCII letter case ignored) becomes the selection; the
    // name is remembered for items added later.
    void SelectName(const char* name);
    int FindImage(const char* name) const;
    // Disabled, or its edit field is read-only.
    bool IsInactive() const;
    void SetImageList(CImageList* images);
    CImageList* GetImageList() { return m_imagesMade ? &m_images : nullptr; }
    // The whole name first, then the first name that begins with the text.
    int SelectString(int startAfter, const char* text);

    int GetItemCount() const { return static_cast<int>(m_items.m_items.size()); }
    const CTabComboItem* GetItem(int index) const;
    // Column layout of the drop-down list; computed when needed.
    void EnsureLayout() { if (!m_layoutValid) Layout(nullptr); }
    int GetCommentColumn() const { return m_commentColumn; }
    int GetColumnWidth(int column) const { return column >= 0 && column < kMaxColumns ? m_columnWidths[column] : 0; }
    int GetTotalWidth() const { return m_totalWidth; }
    int GetItemHeight() const { return m_itemHeight; }
    CImageEdit& GetImageEdit() { return m_edit; }
    BOOL HasRememberedSelection() const { return m_selRemembered; }

    void MeasureItem(LPMEASUREITEMSTRUCT item) override;
    void DrawItem(LPDRAWITEMSTRUCT item) override;
    BOOL OnUserSelChange(int newIndex) override;
    void OnDropDown() override;

protected:
    void OnAttached() override;

private:
    void Layout(LPMEASUREITEMSTRUCT measure);
    void EnsureImages();
    // The display text as drawn: without a comment column (or in the field) up to the first tab.
    CString DrawnText(int index, bool inField) const;

    int32_t m_selRemembered = 0;
    int32_t m_rememberedSel = -1;
    CImageEdit m_edit;
    int32_t m_plainEdit;
    int32_t m_columnWidths[kMaxColumns] = {};
    int32_t m_layoutValid = 0;
    int32_t m_totalWidth = 0;
    int32_t m_itemHeight = 0;
    int32_t m_commentColumn = 0;
    int32_t m_hasImages = 0;
    CTabComboItemList m_items;
    CImageList m_images;
    bool m_imagesMade = false;
};
