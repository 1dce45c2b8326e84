/*
 * Drives the platform's list, combo, static, image list and drawing classes and checks what they
 * hold, report and paint. Tests that need a control show a page in a property sheet first, then
 * bind an object to one of the page's controls or create one on it, since the window must exist
 * before calls reach it. Results come back three ways: through getters, through notifications that
 * small subclasses record, and through pixels read from an offscreen image. Queued messages are
 * pumped where a step depends on them having been handled, such as before a simulated click or
 * after a focus change.
 */
#include <gtest/gtest.h>

#include "platform/MessageLoop.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DC.h"
#include "platform/ui/ListCtrl.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace {

// A task list as the pages draw it: column 1 is a bar of 50 three-pixel segments, four
// pixels apart, the first percent / 2 of them filled with the highlight colour.
class ProgressList : public CListCtrl {
public:
    // Halved with integer division to get the filled segments: 30 gives 15, 31 also gives 15, 1
    // gives 0 and 100 fills all 50.
    int percent = 0;
    int draws = 0;
    // Paints back to front: the row background, then the clipped label of column 0, then the bar
    // and its percentage in column 1. Cell rectangles come from the list itself, so the target DC
    // must use the list's client coordinates. The text of column 1 is never read; the bar and the
    // number come from percent.
    void DrawItem(LPDRAWITEMSTRUCT item) override {
        ++draws;
        CDC* dc = item->pDC;
        bool selected = item->itemState & ODS_SELECTED;
        COLORREF back = GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
        dc->FillSolidRect(&item->rcItem, back);
        CRect label;
        GetSubItemRect(static_cast<int>(item->itemID), 0, LVIR_LABEL, label);
        // The saved state brackets the clip to the label. Without the matching RestoreDC the clip
        // would stay in force and cut off the bar in column 1. The restore also brings back the
        // old text colour, which is why it is set again before the percentage is drawn.
        dc->SaveDC();
        dc->IntersectClipRect(&label);
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        dc->DrawText(GetItemText(static_cast<int>(item->itemID), 0), &label,
                     DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        dc->RestoreDC(-1);
        CRect cell;
        GetSubItemRect(static_cast<int>(item->itemID), 1, LVIR_BOUNDS, cell);
        cell.DeflateRect(2, 2);
        // The pen is three pixels wide and centred on x, so it covers x - 1 to x + 1. The fill
        // that follows starts at x + 1 and the next separator covers x + 3, which leaves x + 1 and
        // x + 2 showing the segment's colour.
        CPen separator(PS_SOLID, 3, GetSysColor(COLOR_HIGHLIGHTTEXT));
        CPen* old = dc->SelectObject(&separator);
        for (int i = 0; i < 50; ++i) {
            int x = cell.left + i * 4;
            dc->MoveTo(x, cell.top);
            dc->LineTo(x, cell.bottom);
            dc->FillSolidRect(x + 1, cell.top + 1, 3, cell.Height() - 2,
                              GetSysColor(i < percent / 2 ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
        }
        // The separator pen is destroyed when the method returns, so the previous pen has to go
        // back into the DC before that.
        dc->SelectObject(old);
        CString text;
        text.Format("%d%%", percent);
        // The bar takes 50 * 4 = 200 pixels, and the number starts six pixels after it.
        CRect textRect(cell.left + 206, cell.top, cell.right, cell.bottom);
        dc->SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
        dc->DrawText(text, &textRect, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    }
};

// Members are destroyed in reverse order: the list first, then the page that holds its window,
// then the sheet. The 300 pixel column leaves 296 after the cell is deflated, so 90 remain for the
// percentage behind the 206 taken by bar and gap.
class ListCtrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        uitest::ShowPage(sheet, page);
        uitest::Bind(page, 1006, list);
        list.InsertColumn(0, "Backup Object", LVCFMT_LEFT, 160);
        list.InsertColumn(1, "Progress", LVCFMT_LEFT, 300);
    }
    CPropertySheet sheet{"List"};
    uitest::RecordingPage page{uitest::kFormPage};
    ProgressList list;
};

TEST_F(ListCtrlTest, ProgressCellDrawsExpectedPixels) {
    list.InsertItem(0, "core.cfg");
    list.SetItemText(0, 1, "x");
    list.percent = 30;   // 15 segments filled
    CRect row;
    ASSERT_TRUE(list.GetItemRect(0, &row, LVIR_BOUNDS));
    CRect cell;
    ASSERT_TRUE(list.GetSubItemRect(0, 1, LVIR_BOUNDS, cell));
    CDC dc;
    // The image is ten pixels larger than the row and starts in a colour the row does not use, so
    // a pixel still holding it shows that nothing was painted there.
    ASSERT_TRUE(dc.CreateImage(row.right + 10, row.bottom + 10, RGB(1, 2, 3)));
    list.PaintRow(&dc, 0, row);
    int y = (cell.top + cell.bottom) / 2;
    // Matches the left edge DrawItem gets from deflating the cell by two; the offsets below are
    // built on it.
    int left = cell.left + 2;
    EXPECT_EQ(dc.GetPixel(left + 0 * 4 + 2, y), GetSysColor(COLOR_HIGHLIGHT)) << "first segment filled";
    EXPECT_EQ(dc.GetPixel(left + 14 * 4 + 2, y), GetSysColor(COLOR_HIGHLIGHT)) << "15th segment filled";
    // Segment 15 has its separator at left + 60, so left + 62 lies in its fill. With percent at 30
    // the test 15 < 15 fails and the segment gets the button face colour.
    EXPECT_EQ(dc.GetPixel(left + 15 * 4 + 2, y), GetSysColor(COLOR_BTNFACE)) << "16th segment empty";
    EXPECT_EQ(dc.GetPixel(left + 49 * 4 + 2, y), GetSysColor(COLOR_BTNFACE));
    // Left + 20 is the centre of the sixth separator. The fill before it ends at left + 19 and its
    // own fill starts at left + 21, so neither covers this pixel.
    EXPECT_EQ(dc.GetPixel(left + 5 * 4, y), GetSysColor(COLOR_HIGHLIGHTTEXT)) << "separator line";
    // The last separator is centred on left + 196 and its fill ends at left + 199, so left + 202
    // still shows the row background.
    EXPECT_EQ(dc.GetPixel(left + 202, y), GetSysColor(COLOR_WINDOW)) << "gap after the bar";
    EXPECT_EQ(dc.GetPixel(row.right + 5, y), RGB(1, 2, 3)) << "nothing drawn outside the row";
    // Dark text pixels stand right of the bar: "30%".
    bool text = false;
    // Scans the first 34 columns of the text rectangle. A low red value counts as text, which
    // relies on a light window colour and a dark text colour.
    for (int x = left + 206; x < left + 240; ++x)
        for (int yy = cell.top; yy < cell.bottom; ++yy)
            if (GetRValue(dc.GetPixel(x, yy)) < 100) text = true;
    EXPECT_TRUE(text);

    // The widget itself draws its rows through DrawItem.
    fl::PumpMessages();
    // Reset after the pump, so neither the direct PaintRow call nor paints handled by the pump can
    // satisfy the check; the count has to come from PrintWindow.
    list.draws = 0;
    CRect client;
    list.GetClientRect(&client);
    CDC window;
    window.CreateImage(client.Width(), client.Height());
    list.PrintWindow(&window);
    EXPECT_GT(list.draws, 0);
}

TEST_F(ListCtrlTest, TooltipShowsTheWholeTextOfANarrowCellOnly) {
    list.InsertItem(0, "a rather long first column text");
    list.SetItemText(0, 1, "Working on the upload of the firmware");
    list.EnableToolTips(TRUE);
    fl::PumpMessages();
    CRect cell0, cell1;
    list.GetSubItemRect(0, 0, LVIR_BOUNDS, cell0);
    list.GetSubItemRect(0, 1, LVIR_BOUNDS, cell1);
    // Five pixels from the left edge keeps the point inside column 1 after it shrinks from 300 to
    // 40, because narrowing a column leaves its own left edge in place.
    POINT in1{cell1.left + 5, (cell1.top + cell1.bottom) / 2};
    EXPECT_EQ(list.ToolTipTextAt(in1), "") << "the text fits";
    list.SetColumnWidth(1, 40);
    EXPECT_EQ(list.ToolTipTextAt(in1), "Working on the upload of the firmware");
    list.SetColumnWidth(0, 20);
    // Measured again after column 0 has been narrowed to 20 pixels; the point two pixels in then
    // lies in a cell too small for its text, yet no tip is expected.
    list.GetSubItemRect(0, 0, LVIR_BOUNDS, cell0);
    EXPECT_EQ(list.ToolTipTextAt(POINT{cell0.left + 2, in1.y}), "") << "never for column 0";
    EXPECT_EQ(list.ToolTipTextAt(POINT{in1.x, cell1.bottom + 40}), "") << "no row there";
}

// PaintRow has to pass the row's selected state on as ODS_SELECTED, since DrawItem picks its
// background from that bit. The pixel tested is the row's top right corner, which lies outside the
// label, the bar and the percentage.
TEST_F(ListCtrlTest, FocusRectangleAndSelectedRowColours) {
    list.InsertItem(0, "a");
    list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    CRect row;
    list.GetItemRect(0, &row, LVIR_BOUNDS);
    CDC dc;
    dc.CreateImage(row.right, row.bottom + 1);
    list.PaintRow(&dc, 0, row);
    EXPECT_EQ(dc.GetPixel(row.right - 1, row.top), GetSysColor(COLOR_HIGHLIGHT));
}

// SortItems passes the item data of two rows, not their indexes, so each row must hold a pointer
// to a terminated string when the sort runs. The third argument is the value given to SortItems;
// anything but zero reverses the order.
int CompareByName(LPARAM a, LPARAM b, LPARAM descending) {
    int r = strcmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b));
    return descending ? -r : r;
}

TEST_F(ListCtrlTest, SortingKeepsItemDataWithItsRow) {
    // The rows store these pointers as item data, so the strings have to outlive the list's use of
    // them; literals do.
    static const char* const names[] = {"delta", "alpha", "charlie", "bravo"};
    for (int i = 0; i < 4; ++i) {
        list.InsertItem(i, names[i]);
        list.SetItemData(i, reinterpret_cast<DWORD_PTR>(names[i]));
    }
    // A value above 32 bits survives unchanged.
    list.InsertItem(4, "zulu");
    const DWORD_PTR wide = static_cast<DWORD_PTR>(0x7FEDCBA987654321ull);
    list.SetItemData(4, wide);
    EXPECT_EQ(list.GetItemData(4), wide);
    // This row's data is a plain number, not a string pointer. It must be gone before SortItems,
    // or CompareByName would read memory at that address.
    list.DeleteItem(4);

    // Charlie has index 2 here and again after the ascending sort. The descending order is delta,
    // charlie, bravo, alpha, so the second sort is the one that moves the selection, to index 1.
    list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    ASSERT_TRUE(list.SortItems(CompareByName, 0));
    std::vector<CString> order;
    for (int i = 0; i < list.GetItemCount(); ++i) {
        order.push_back(list.GetItemText(i, 0));
        EXPECT_STREQ(reinterpret_cast<const char*>(list.GetItemData(i)), list.GetItemText(i, 0).GetString());
    }
    EXPECT_EQ(order, (std::vector<CString>{"alpha", "bravo", "charlie", "delta"}));
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 2) << "the selection stays with charlie";
    list.SortItems(CompareByName, 1);
    EXPECT_EQ(list.GetItemText(0, 0), "delta");
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1);
}

// With one row and two columns, row 1 and column 2 are the first invalid indexes. Setters answer
// FALSE, while GetItemData answers 0, which a caller cannot tell from a stored zero. Inserting
// treats the two ends differently: -1 is refused, but 99 is brought down to the end and returns 1.
TEST_F(ListCtrlTest, OutOfRangeRowsAndColumnsAreRefused) {
    list.InsertItem(0, "a");
    EXPECT_FALSE(list.SetItemText(1, 0, "x"));
    EXPECT_FALSE(list.SetItemText(0, 2, "x"));
    EXPECT_FALSE(list.SetItemData(1, 5));
    EXPECT_EQ(list.GetItemData(7), 0u);
    EXPECT_EQ(list.InsertItem(-1, "neg"), -1);
    EXPECT_EQ(list.InsertItem(99, "end"), 1) << "a large index appends";
    CRect r;
    EXPECT_FALSE(list.GetSubItemRect(0, 2, LVIR_BOUNDS, r));
    // Counting columns the platform's way: ask until the answer is no.
    int columns = 0;
    LVCOLUMN info{};
    // The mask names the fields GetColumn is asked for. The loop ends at the first refused index:
    // 0 and 1 succeed, 2 fails, so columns stops at 2.
    info.mask = LVCF_FMT | LVCF_WIDTH;
    while (list.GetColumn(columns, &info)) ++columns;
    EXPECT_EQ(columns, 2);
}

// The parent page hears of selection changes with the old and new state bits.
class NotifiedPage : public uitest::RecordingPage {
public:
    NotifiedPage() : RecordingPage(uitest::kFormPage) {}
    // Holds the row and its new state bits for each change, in order of arrival; the old state is
    // not kept.
    std::vector<std::pair<int, UINT>> changes;
    // The header's code must be checked before the cast, because only a list view notification has
    // the larger structure behind it. Each notification is reported as handled with result 0,
    // which for LVN_ITEMCHANGING means the change may go ahead.
    BOOL OnNotify(WPARAM, LPARAM lParam, LRESULT* result) override {
        auto* h = reinterpret_cast<NMHDR*>(lParam);
        if (h->code == LVN_ITEMCHANGED) {
            auto* lv = reinterpret_cast<NMLISTVIEW*>(h);
            changes.push_back({lv->iItem, lv->uNewState});
        }
        *result = 0;
        return TRUE;
    }
};

TEST(ListCtrlNotifyTest, StateBitsAndChangeNotifications) {
    CPropertySheet sheet("Notify");
    NotifiedPage page;
    uitest::ShowPage(sheet, page);
    CListCtrl list;
    uitest::Bind(page, 1006, list);
    list.InsertColumn(0, "Name", LVCFMT_LEFT, 100);
    list.InsertItem(0, "a");
    list.InsertItem(1, "b");

    // Two bits set in one call must arrive as one change that carries both.
    list.SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ASSERT_EQ(page.changes.size(), 1u);
    EXPECT_EQ(page.changes[0], (std::pair<int, UINT>{1, LVIS_SELECTED | LVIS_FOCUSED}));
    EXPECT_EQ(list.GetItemState(1, LVIS_SELECTED | LVIS_FOCUSED), static_cast<UINT>(LVIS_SELECTED | LVIS_FOCUSED));

    // The overlay number is kept in the item's state word, and the mask limits the call to those
    // bits, so selection and focus stay as they are.
    list.SetItemState(0, INDEXTOOVERLAYMASK(2), LVIS_OVERLAYMASK);
    EXPECT_EQ(list.GetItemState(0, LVIS_OVERLAYMASK), INDEXTOOVERLAYMASK(2));
    EXPECT_EQ(page.changes.size(), 1u) << "an overlay is no selection change";

    // Index -1 addresses all rows. Row 1 is the selected one, and as the mask leaves focus alone,
    // its new state is LVIS_FOCUSED by itself.
    list.SetItemState(-1, 0, LVIS_SELECTED);
    EXPECT_EQ(list.GetSelectedCount(), 0);
    EXPECT_EQ(page.changes.back(), (std::pair<int, UINT>{1, LVIS_FOCUSED}));
}

TEST(ImageListTest, OverlayImageIsDrawnOverTheImageAndMaskIsTransparent) {
    fl::EnsureUiApplication();
    // A strip of three 4x4 images: red, green with a teal (mask) corner, blue dot overlay.
    CBitmap strip;
    ASSERT_TRUE(strip.CreateBitmap(12, 4, RGB(0, 128, 128)));
    {
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&strip);
        dc.FillSolidRect(0, 0, 4, 4, RGB(255, 0, 0));
        dc.FillSolidRect(4, 0, 4, 4, RGB(0, 255, 0));
        // The strip's x = 4 is column 0 of the second image, so its top left pixel becomes
        // transparent. In the next line x = 9 is column 1 of the third image, which puts the dot
        // at (1, 1).
        dc.FillSolidRect(4, 0, 1, 1, RGB(0, 128, 128));
        dc.FillSolidRect(9, 1, 1, 1, RGB(0, 0, 255));
        // Takes the strip out of the DC before Add reads it, as a bitmap should not stay selected
        // in a DC while an image list uses it.
        dc.SelectObject(static_cast<CBitmap*>(nullptr));
    }
    CImageList images;
    ASSERT_TRUE(images.Create(4, 4, ILC_COLOR24 | ILC_MASK, 3, 1));
    // Add cuts the 12 pixel strip into images 4 wide and returns the index of the first, so 0 here
    // stands for three new images.
    EXPECT_EQ(images.Add(&strip, RGB(0, 128, 128)), 0);
    EXPECT_EQ(images.GetImageCount(), 3);
    // Makes image 2 overlay number 1. Draw is later given the overlay number, not the image index.
    // The second call names the same valid image and is refused for its number, 5.
    ASSERT_TRUE(images.SetOverlayImage(2, 1));
    EXPECT_FALSE(images.SetOverlayImage(2, 5));

    CDC dc;
    dc.CreateImage(10, 10, RGB(255, 255, 255));
    images.Draw(&dc, 1, POINT{0, 0}, ILD_TRANSPARENT | INDEXTOOVERLAYMASK(1));
    EXPECT_EQ(dc.GetPixel(0, 0), RGB(255, 255, 255)) << "the mask colour lets the background through";
    EXPECT_EQ(dc.GetPixel(2, 2), RGB(0, 255, 0));
    EXPECT_EQ(dc.GetPixel(1, 1), RGB(0, 0, 255)) << "the overlay's dot";
    EXPECT_FALSE(images.Draw(&dc, 3, POINT{0, 0}, ILD_NORMAL));

    CImageList copy;
    ASSERT_TRUE(copy.Copy(images));
    EXPECT_EQ(copy.GetImageCount(), 3);
}

TEST(ComboBoxTest, ExactAndPrefixSearchIgnoreCase) {
    CPropertySheet sheet("Combo");
    uitest::RecordingPage page(uitest::kFormPage);
    uitest::ShowPage(sheet, page);
    CComboBox combo;
    uitest::Bind(page, 1008, combo);
    DWORD_PTR data = 100;
    // The data is raised before it is stored, so the entries get 101, 102 and 103. Storing it at
    // the index AddString returned keeps it with its string wherever the box places it.
    for (const char* s : {"Lan1", "lan", "DMZ"}) {
        int index = combo.AddString(s);
        combo.SetItemData(index, ++data);
    }
    EXPECT_EQ(combo.GetCurSel(), -1) << "adding selects nothing";
    // Starting from -1 searches from the top. The exact search passes over "Lan1" and finds "lan"
    // at 1, while the prefix search stops at "Lan1", index 0.
    EXPECT_EQ(combo.FindStringExact(-1, "LAN"), 1);
    EXPECT_EQ(combo.FindString(-1, "LAN"), 0);
    EXPECT_EQ(combo.FindStringExact(-1, "wan"), CB_ERR);
    EXPECT_EQ(combo.SelectString(-1, "dm"), 2);
    EXPECT_EQ(combo.GetCurSel(), 2);
    EXPECT_EQ(combo.GetItemData(1), 102u);
    CString text;
    combo.GetLBText(0, text);
    EXPECT_EQ(text, "Lan1");
    // Index 3 equals the count and is refused. A successful delete returns how many entries
    // remain, hence 2 in the next check.
    EXPECT_EQ(combo.DeleteString(3), CB_ERR);
    EXPECT_EQ(combo.DeleteString(0), 2);
    // A failed SetCurSel still clears the selection; DMZ was selected until this call.
    EXPECT_EQ(combo.SetCurSel(5), CB_ERR);
    EXPECT_EQ(combo.GetCurSel(), -1);
}

// The edit field of a drop-down combo paints itself while it has no focus, as the combo
// of the gateway pages does to show an item's image beside its name.
class PaintingEdit : public CEdit {
public:
    int paints = 0;
    std::vector<UINT> focusMessages;
    // Fills the client area without calling the base class, in the button face colour when the
    // field is read-only.
    BOOL OnPaint(CDC* dc) override {
        ++paints;
        CRect client;
        GetClientRect(&client);
        dc->FillSolidRect(&client, GetSysColor(IsReadOnly() ? COLOR_BTNFACE : COLOR_WINDOW));
        return TRUE;
    }
    // Records the focus messages and still forwards them, so the edit's normal focus handling
    // runs.
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_SETFOCUS || msg == WM_KILLFOCUS) focusMessages.push_back(msg);
        return CEdit::WindowProc(msg, wParam, lParam);
    }
};

class DrawnCombo : public CComboBox {
public:
    std::vector<UINT> drawn;
    // Notes the index before the base class draws the entry, so drawn lists the requests in order.
    void DrawItem(LPDRAWITEMSTRUCT item) override {
        drawn.push_back(item->itemID);
        CComboBox::DrawItem(item);
    }
};

TEST(ComboBoxTest, EditFieldCanBeTakenOverAndPaintsItself) {
    CPropertySheet sheet("Combo edit");
    uitest::RecordingPage page(uitest::kFormPage);
    uitest::ShowPage(sheet, page);
    CComboBox combo;
    uitest::Bind(page, 1009, combo);
    CWnd* field = combo.GetEditField();
    ASSERT_NE(field, nullptr);
    PaintingEdit edit;
    // Attaches the C++ object to the edit window the combo already has. From then on its messages
    // reach PaintingEdit, and GetEditField returns this object instead of the earlier one.
    ASSERT_TRUE(edit.SubclassWindow(field->m_hWnd));
    EXPECT_EQ(combo.GetEditField(), &edit);
    combo.AddString("LAN");
    combo.SetCurSel(0);
    CRect client;
    combo.GetClientRect(&client);
    CDC dc;
    dc.CreateImage(client.Width(), client.Height());
    combo.PrintWindow(&dc);
    EXPECT_GT(edit.paints, 0);
    edit.SetFocus();
    fl::PumpMessages();
    // Moving the focus to another control on the page is what makes the edit lose it.
    page.GetDlgItem(1000)->SetFocus();
    fl::PumpMessages();
    // Offscreen windows may not take the focus; when they do, the edit hears of both.
    if (!edit.focusMessages.empty()) {
        EXPECT_EQ(edit.focusMessages, (std::vector<UINT>{WM_SETFOCUS, WM_KILLFOCUS}));
    }
}

TEST(ComboBoxTest, OwnerDrawnFieldIsDrawnByTheCombo) {
    CPropertySheet sheet("Combo draw");
    uitest::RecordingPage page(uitest::kFormPage);
    uitest::ShowPage(sheet, page);
    DrawnCombo combo;
    uitest::Bind(page, 1008, combo);
    // Made owner-drawn when bound, as the pages' combo does.
    combo.ModifyStyle(CBS_SORT, CBS_OWNERDRAWFIXED);
    combo.AddString("DMZ");
    combo.AddString("LAN");
    combo.SetCurSel(1);
    CRect client;
    combo.GetClientRect(&client);
    CDC dc;
    dc.CreateImage(client.Width(), client.Height());
    combo.PrintWindow(&dc);
    ASSERT_FALSE(combo.drawn.empty());
    EXPECT_EQ(combo.drawn.back(), 1u);
}

TEST(DeviceContextTest, TextFlagsAndLines) {
    fl::EnsureUiApplication();
    CDC dc;
    dc.CreateImage(200, 40, RGB(255, 255, 255));
    // DT_CALCRECT measures without drawing and enlarges the empty rectangle. A width above 40
    // makes sure the next DrawText really has to shorten the text.
    CRect measure(0, 0, 0, 0);
    dc.DrawText("A fairly long text", &measure, DT_CALCRECT | DT_SINGLELINE);
    ASSERT_GT(measure.Width(), 40);
    // End ellipsis keeps the text inside its rectangle.
    CRect narrow(0, 0, 40, 20);
    dc.SetBkMode(TRANSPARENT);
    dc.DrawText("A fairly long text", &narrow, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    for (int x = 41; x < 200; ++x)
        for (int y = 0; y < 20; ++y) ASSERT_EQ(dc.GetPixel(x, y), RGB(255, 255, 255)) << x << "," << y;
    // A one-pixel line leaves out its end point.
    CPen pen(PS_SOLID, 1, RGB(192, 192, 192));
    dc.SelectObject(&pen);
    dc.MoveTo(100, 25);
    dc.LineTo(100, 30);
    EXPECT_EQ(dc.GetPixel(100, 25), RGB(192, 192, 192));
    EXPECT_EQ(dc.GetPixel(100, 29), RGB(192, 192, 192));
    EXPECT_EQ(dc.GetPixel(100, 30), RGB(255, 255, 255));
    // Clipping keeps a fill inside.
    CRect clip(150, 25, 160, 35);
    // The clip stays in force for later drawing, so this comes after the text and line checks. The
    // fill covers x from 140 to 179, but only 150 to 159 may change: 155 turns black and 145 stays
    // white.
    dc.IntersectClipRect(&clip);
    dc.FillSolidRect(140, 20, 40, 20, RGB(0, 0, 0));
    EXPECT_EQ(dc.GetPixel(155, 30), RGB(0, 0, 0));
    EXPECT_EQ(dc.GetPixel(145, 30), RGB(255, 255, 255));
}

}  // namespace

namespace {

// A list that keeps its selection when the user clicks below the rows, the way the
// gateway list does: the press tells where it hit, the change that follows is refused.
class KeepSelectionList : public CListCtrl {
public:
    // Set by each left or right button press and kept until the next one, so it also affects
    // changes that come later from elsewhere.
    bool outsideClick = false;
    int refusals = 0;
    // The flag must be set before the base class sees the press, because handling the press is
    // what raises the change that OnReflectNotify judges. The coordinates are cast to short since
    // they are signed and may be negative. HitTest gives a negative index where there is no row.
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN)
            outsideClick = HitTest(POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))}) < 0;
        return CListCtrl::WindowProc(msg, wParam, lParam);
    }
    // Returning FALSE leaves the notification to its usual route towards the page. For a refused
    // change, TRUE marks it as handled and a result of 1 tells the list to drop the change.
    BOOL OnReflectNotify(NMHDR* header, LRESULT* result) override {
        if (header->code != LVN_ITEMCHANGING || !outsideClick) return FALSE;
        ++refusals;
        *result = 1;
        return TRUE;
    }
};

TEST(ListCtrlClickTest, UserClicksSelectRowsAndCanBeRefused) {
    CPropertySheet sheet("Click");
    NotifiedPage page;
    uitest::ShowPage(sheet, page);
    KeepSelectionList list;
    uitest::Bind(page, 1006, list);
    // This list has no DrawItem of its own, so the owner-draw style is removed and the control
    // draws its rows itself.
    list.ModifyStyle(LVS_OWNERDRAWFIXED, 0);
    list.InsertColumn(0, "Name", LVCFMT_LEFT, 100);
    list.InsertItem(0, "a");
    list.InsertItem(1, "b");
    fl::PumpMessages();
    CRect row;
    ASSERT_TRUE(list.GetItemRect(1, &row, LVIR_BOUNDS));
    fl::ClickAt(&list, POINT{row.left + 5, (row.top + row.bottom) / 2});
    fl::PumpMessages();
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1);
    ASSERT_FALSE(page.changes.empty());
    EXPECT_EQ(page.changes.back(), (std::pair<int, UINT>{1, LVIS_SELECTED | LVIS_FOCUSED})) << "one change, state 3";

    // Taken before the second click, so an equal count afterwards shows that the refused change
    // never reached the page as a completed one.
    size_t heard = page.changes.size();
    CRect client;
    list.GetClientRect(&client);
    fl::ClickAt(&list, POINT{5, client.bottom - 3});
    fl::PumpMessages();
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1) << "a click below the rows keeps the selection";
    EXPECT_EQ(page.changes.size(), heard);

    // The click below the rows left the flag set, and no new press follows to clear it. With it
    // cleared, OnReflectNotify has no reason to refuse the change made here.
    list.outsideClick = false;
    list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(list.GetItemState(0, LVIS_SELECTED), static_cast<UINT>(LVIS_SELECTED)) << "the program is never refused";
}

TEST(StaticCreateTest, HeaderTextsMadeAtRunTime) {
    CPropertySheet sheet("Statics");
    uitest::RecordingPage page(uitest::kPlainPage);
    uitest::ShowPage(sheet, page);
    CStatic title;
    ASSERT_TRUE(title.Create("Title", WS_CHILD | WS_VISIBLE, CRect(21, 7, 300, 34), &page));
    // The object already owns a window, so a second Create fails and leaves the first one in
    // place. No control id was given, and the next check finds the static under 0xFFFF.
    EXPECT_FALSE(title.Create("again", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1, 1), &page));
    EXPECT_EQ(page.GetDlgItem(0xFFFF), &title);
    EXPECT_EQ(title.GetWindowTextString(), "Title");
    title.SetWindowText("Step 3 of 9");
    EXPECT_EQ(title.GetWindowTextString(), "Step 3 of 9");
    CFont bold;
    // A negative height asks for a character height of 11 units instead of a cell height.
    ASSERT_TRUE(bold.CreateFont(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "MS Sans Serif"));
    EXPECT_FALSE(bold.CreateFont(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "MS Sans Serif"))
        << "a font is made once";
    title.SetFont(&bold);
}

}  // namespace
