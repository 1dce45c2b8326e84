// The report lists of the pages. CListCtrlEx sorts by a clicked column, keeps its selection
// when the user clicks below the rows, shows the whole text of a cut cell as a tooltip and
// keeps its vertical scroll bar. CTaskListCtrl, the task list of the working pages, draws
// its rows itself, carries a task item on every row and turns any cell into a segmented
// progress bar with a percentage.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/ListCtrl.h"

class CTaskItem;

class CListCtrlEx : public CListCtrl {
public:
    CListCtrlEx() = default;

    // Every page sets it when it initialises its list: the vertical scroll bar stays.
    void SetScrollBarOption(BOOL keep);
    void SetSortable(BOOL sortable) { m_sortable = sortable ? 1 : 0; }
    int GetSortColumn() const { return m_sortColumn; }
    BOOL IsSortAscending() const { return m_ascending; }
    // Sorts every row by the column's text (trimmed, ASCII letter case ignored).
    void SortByColumn(int column, BOOL ascending);

    // The tooltip id of a cell whose text does not fit, ((row << 10) | (column & 0x3FF)) + 1,
    // or -1 (text fits, column 0, no row); bounds receives the cell's rectangle.
    int OnToolHitTest(POINT point, CRect* bounds) const;
    // The text of a tooltip id (empty for 0).
    CString GetToolTipText(UINT_PTR id) const;
    CString ToolTipTextAt(POINT point) const override;

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    BOOL OnReflectNotify(NMHDR* header, LRESULT* result) override;

protected:
    void OnAttached() override;

    int32_t m_outsideClick = 0;      // the last press hit no row
    int32_t m_scrollBarOption = 0;
    int32_t m_sortable = 1;
    int32_t m_sortColumn = -1;
    int32_t m_ascending = 1;
};

// One cell of a task row: a progress bar when switched on. The first cell of a row also
// holds the row's task item (not owned).
struct TaskCell {
    int32_t progressOn = 0;
    int32_t percent = 0;
    int32_t step = 1;
    int32_t total = 100;
    uintptr_t rowObject = 0;
};

class CTaskListCtrl : public CListCtrlEx {
public:
    CTaskListCtrl() = default;
    ~CTaskListCtrl() override;

    // The new row's index; -1 for a negative index. The row gets a cell block, one cell
    // for each column the list has now.
    int InsertRow(int index, const char* text, int image);
    int SetRowObject(int row, CTaskItem* object);
    CTaskItem* GetRowObject(int row) const;
    int StartProgress(int row, int column, int total, int step);
    // -1 advances by the step; any other value sets value * 100 / total percent. The
    // percent stays within 0..100; a total of 0 leaves the cell as it is.
    int SetProgress(int row, int column, int value);
    int StopProgress(int row, int column);
    int IsProgressOn(int row, int column) const;
    int GetPercent(int row, int column) const;
    // The width a progress cell needs for its bar and its widest text, "100%".
    static int GetProgressCellWidth();

    void DrawItem(LPDRAWITEMSTRUCT item) override;

    int GetColumnCount() const;

protected:
    // Repaints one cell at once, and nothing else.
    virtual void RedrawCell(int row, int column);
    void DrawProgressCell(CDC* dc, const CRect& cell, int percent, bool highlighted);

private:
    std::vector<TaskCell>* BlockOf(int row) const;
    TaskCell* CellOf(int row, int column) const;

    std::vector<std::unique_ptr<std::vector<TaskCell>>> m_blocks;   // every block ever made
};
