// The controls of the working pages: task items and their logs, the sortable list, the
// task list with its progress cells, the image combo and its image edit field.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/AppHelpers.h"
#include "app/CWizardApp.h"
#include "app/WizSheet.h"
#include "app/controls/CListCtrlEx.h"
#include "app/controls/CTabCombo.h"
#include "app/controls/CTaskList.h"
#include "platform/Clock.h"
#include "platform/MessageLoop.h"
#include "platform/Registry.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DC.h"
#include "tests/app/PrivateRegistry.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using fltest::ReadFile;
using fltest::TempDir;

// Three passes, because a handler in one pass can post messages that need a further pass before
// the test looks at the result.
void Pump() {
    for (int i = 0; i < 3; ++i) fl::PumpMessages();
}

// Task items.

// Items appended while the wizard runs, so that their texts reach the day's log too.
std::vector<std::string> g_itemLogs;
// Goes last into CWizardApp::SetServices and so runs with the app set up and its log in place. It
// keeps a copy of the item's log after each stage, and its IDCANCEL answer ends the run.
INT_PTR AppendWhileRunning(WizSheet&) {
    CTaskItem item("core.cfg", 0x4000, 1, nullptr);
    // The trim takes the leading blank and the CR LF but stops at the tab, so this text leaves a
    // line holding "\t".
    item.AppendLog(" \r\n\t");
    // Trimmed, this text is empty and adds no line, so the first snapshot still holds the tab's
    // line alone.
    item.AppendLog(" \r\n ");
    g_itemLogs.push_back(item.GetLog().GetString());
    // The outer blanks and the last CR LF go, and the line after the inner CR LF is indented by
    // four blanks: "a\r\n    b\r\n" is what gets added.
    item.AppendLog("  a\r\nb\r\n");
    g_itemLogs.push_back(item.GetLog().GetString());
    item.AppendLog("c");
    g_itemLogs.push_back(item.GetLog().GetString());
    return IDCANCEL;
}
// Yes and One are plain functions that answer success for the services the app asks before it gets
// to AppendWhileRunning.
bool Yes() { return true; }
int One() { return 1; }

TEST(TaskItems, LogsAreTrimmedIndentedAndWrittenToTheDaysLogOnce) {
    fl::EnsureUiApplication();
    TempDir data;
    // The log's folder hangs on this value, so it must point at the temporary folder before
    // InitInstance runs. The file is then looked for under that folder below.
    ASSERT_EQ(fl::RegWriteString(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                                 "AppData", data.path().c_str()),
              ERROR_SUCCESS);
    fl::ManualTimeSource clock;
    // A fixed wall clock makes both the log's file name and the stamp of its records predictable.
    clock.SetWallClock(1797249600);   // 2026-12-14 12:00:00 UTC
    // The source is set globally while the clock is a local of this test, so the previous one has
    // to be put back before the clock goes out of scope.
    fl::ITimeSource* previous = fl::SetTimeSource(&clock);
    // The vector is global and would keep the snapshots of an earlier run of this test in the same
    // process, which would break the size check.
    g_itemLogs.clear();
    {
        // The app lives in a block of its own, so it is destroyed while the test clock is still
        // installed and before the log file is read.
        CWizardApp app;
        app.SetServices({Yes, ::SetTimer, One, One, AppendWhileRunning});
        app.InitInstance();
        app.ExitInstance();
    }
    fl::SetTimeSource(previous);
    // "\t" is no blank here: it stays as the item's text.
    ASSERT_EQ(g_itemLogs.size(), 3u);
    EXPECT_EQ(g_itemLogs[0], "\t\r\n") << "blank texts add nothing";
    EXPECT_EQ(g_itemLogs[1], "\t\r\na\r\n    b\r\n");
    EXPECT_EQ(g_itemLogs[2], "\t\r\na\r\n    b\r\nc\r\n");

    const std::string log = ReadFile(data.path() + "/Norvellen/FerryLift/2026-12-14.log");
    // The stamp is 22 characters long: 19 for date and time, two brackets and a blank. A record's
    // second line is indented by that much in the day's log, against four in the item's own text.
    const std::string stamp = "[2026-12-14 12:00:00] ";
    // The item text's CR LF is one line end in the day's log too.
    EXPECT_NE(log.find(stamp + "a\r\n" + std::string(22, ' ') + "b\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(stamp + "c\r\n"), std::string::npos) << log;
    // Each record opens with the stamp and continuation lines have none, so counting stamps counts
    // records. A text appended twice, or a record for the blank text, would give more than three.
    size_t records = 0;
    for (size_t at = log.find(stamp); at != std::string::npos; at = log.find(stamp, at + 1)) ++records;
    EXPECT_EQ(records, 3u) << "the tab, the two-line text and c: one record each";
}

// Add answers the new item's index. A null caption falls back to the file name, while a given one
// is kept as it stands, leading blank included. After RemoveAll the indexes start at 0 again.
TEST(TaskItems, CaptionsAndTheOwningList) {
    CTaskList list;
    EXPECT_EQ(list.Add("core.cfg", 0x4000, 1, nullptr), 0);
    EXPECT_EQ(list.Add("fwcore.cfx", 0x8000, 0, " Tarnwick Executable"), 1);
    EXPECT_EQ(list.GetSize(), 2);
    EXPECT_STREQ(list.GetAt(0)->GetCaption(), "core.cfg");
    EXPECT_STREQ(list.GetAt(1)->GetCaption(), " Tarnwick Executable");
    EXPECT_EQ(list.GetAt(1)->m_mode, 0x8000);
    EXPECT_EQ(list.GetAt(1)->m_required, 0);
    list.RemoveAll();
    EXPECT_EQ(list.GetSize(), 0);
    EXPECT_EQ(list.Add("again", 0x4000, 1, ""), 0);
}

// A page that records what its controls tell it.
class ListenerPage : public uitest::RecordingPage {
public:
    ListenerPage() : RecordingPage(uitest::kFormPage) {}
    std::vector<UINT> notifications;
    std::vector<std::pair<int, UINT>> commands;   // control id, code
    // Reads just the NMHDR that notification structures begin with, so it serves list and header
    // codes alike. It answers the message itself with result 0 and does not hand it to the base
    // page.
    BOOL OnNotify(WPARAM, LPARAM lParam, LRESULT* result) override {
        notifications.push_back(reinterpret_cast<NMHDR*>(lParam)->code);
        *result = 0;
        return TRUE;
    }
    // The low word of wParam is the control's id and the high word its notification code. The
    // message is recorded first and then passed on, so the page's own handling still takes place.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        commands.push_back({LOWORD(wParam), HIWORD(wParam)});
        return RecordingPage::OnCommand(wParam, lParam);
    }
    // Counts by id and code together, since other controls and other codes are recorded in the
    // same vector. Each comparison adds 0 or 1.
    int SelChanges(int id) const {
        int n = 0;
        for (const auto& c : commands) n += c.first == id && c.second == CBN_SELCHANGE;
        return n;
    }
};

// The sortable list.

class ListCtrlExTest : public ::testing::Test {
protected:
    // The page has to be shown first: its controls must exist before the list can be bound to the
    // one with id 1006.
    void SetUp() override {
        uitest::ShowPage(sheet, page);
        uitest::Bind(page, 1006, list);
        // Without the owner-draw style the list paints its rows itself and does not ask its parent
        // or an override to do it.
        list.ModifyStyle(LVS_OWNERDRAWFIXED, 0);
        list.InsertColumn(0, "Name", LVCFMT_LEFT, 120);
        list.InsertColumn(1, "Address", LVCFMT_LEFT, 200);
        Pump();
    }
    void AddRows(const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            const int row = list.InsertItem(list.GetItemCount(), name.c_str());
            // Addresses fall as names are added: column 1 sorts the other way round.
            list.SetItemText(row, 1, ("10.0.0." + std::to_string(9 - row)).c_str());
            // The data records the row's first position, which shows after a sort whether the data
            // moved along with its texts.
            list.SetItemData(row, static_cast<DWORD_PTR>(0x10000 + row));
        }
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (int i = 0; i < list.GetItemCount(); ++i) names.push_back(list.GetItemText(i, 0).GetString());
        return names;
    }
    // Builds the notification a header click sends, with item -1 and the column in iSubItem. It is
    // raised through the list, so the list can sort and the parent page still hears of it.
    void ClickHeader(int column) {
        NMLISTVIEW info{};
        info.hdr.code = LVN_COLUMNCLICK;
        info.iItem = -1;
        info.iSubItem = column;
        list.RaiseNotify(LVN_COLUMNCLICK, &info.hdr);
    }

    CPropertySheet sheet{"Lists"};
    ListenerPage page;
    CListCtrlEx list;
};

TEST_F(ListCtrlExTest, AClickBelowTheRowsKeepsTheSelectionAndFocusesTheList) {
    AddRows({"gw1", "gw2", "gw3"});
    list.SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    // Takes the focus away first; otherwise the focus check after the click would pass without the
    // click having done anything.
    page.GetDlgItem(1000)->SetFocus();
    CRect last;
    list.GetItemRect(2, &last, LVIR_BOUNDS);
    // Fifteen pixels below the last row's bottom edge there is no row under the pointer, so this
    // click hits empty list space.
    fl::ClickAt(&list, POINT{last.left + 10, last.bottom + 15});
    Pump();
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1) << "the selection stays";
    EXPECT_EQ(list.GetSelectedCount(), 1);
    EXPECT_EQ(CWnd::GetFocus(), &list);

    CRect first;
    list.GetItemRect(0, &first, LVIR_BOUNDS);
    fl::ClickAt(&list, POINT{first.left + 10, (first.top + first.bottom) / 2});
    Pump();
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 0) << "a click on a row selects it";
}

TEST_F(ListCtrlExTest, HeaderClicksSortAscendingThenDescendingByTrimmedTextIgnoringCase) {
    // Compared trimmed and without case these are beta, alpha2, gamma, alpha and beta1. Compared
    // raw, the leading blank would put " beta" first.
    AddRows({" beta", "Alpha2 ", "gamma", "alpha", "BETA1"});
    ClickHeader(0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"alpha", "Alpha2 ", " beta", "BETA1", "gamma"}));
    EXPECT_EQ(list.GetSortColumn(), 0);
    EXPECT_TRUE(list.IsSortAscending());
    ClickHeader(0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"gamma", "BETA1", " beta", "Alpha2 ", "alpha"}));
    EXPECT_FALSE(list.IsSortAscending());
    // Another column starts ascending again; every row keeps its own texts and data.
    ClickHeader(1);
    EXPECT_TRUE(list.IsSortAscending());
    EXPECT_EQ(Names(), (std::vector<std::string>{"BETA1", "alpha", "gamma", "Alpha2 ", " beta"}));
    // In ascending address order row i holds 10.0.0.(5 + i). That address was given to the row
    // added at position 4 - i, so its data must be 0x10000 + 4 - i: for i = 0, address 5 and data
    // 0x10004.
    for (int i = 0; i < list.GetItemCount(); ++i) {
        EXPECT_EQ(list.GetItemText(i, 1), CString("10.0.0.") + CString(std::to_string(5 + i).c_str()));
        EXPECT_EQ(list.GetItemData(i), static_cast<DWORD_PTR>(0x10000 + 4 - i));
    }
    int clicks = 0;
    for (UINT code : page.notifications) clicks += code == LVN_COLUMNCLICK;
    EXPECT_EQ(clicks, 3) << "the parent hears of every header click";

    // The list now stands in address order. A sort by column 0 would bring "alpha" to the front,
    // so "BETA1" still being first shows that the click did not sort.
    list.SetSortable(FALSE);
    ClickHeader(0);
    EXPECT_EQ(Names().front(), "BETA1") << "a list that is not sortable keeps its order";
}

TEST_F(ListCtrlExTest, OnlyACutCellHasATooltipUnderItsId) {
    AddRows({"gw1", "gw2"});
    list.SetItemText(1, 1, "Working on the upload");
    Pump();
    CRect cell;
    list.GetSubItemRect(1, 1, LVIR_BOUNDS, cell);
    const POINT inCell{cell.left + 5, (cell.top + cell.bottom) / 2};
    EXPECT_EQ(list.OnToolHitTest(inCell, nullptr), -1) << "the text fits";
    EXPECT_EQ(list.ToolTipTextAt(inCell), "");

    // The longer text in a column of 40 pixels is cut. The column's left edge has not moved, so
    // inCell, five pixels from it, still lies in the same cell.
    list.SetItemText(1, 1, "Working on the upload of the firmware files");
    list.SetColumnWidth(1, 40);
    CRect bounds;
    const int id = list.OnToolHitTest(inCell, &bounds);
    // For row 1 and column 1 this is (1024 | 1) + 1 = 1026. The added one keeps 0 from being a
    // cell's id, and asking for the text of id 0 gives an empty string below.
    EXPECT_EQ(id, ((1 << 10) | 1) + 1);
    EXPECT_EQ(bounds.Width(), 40);
    EXPECT_EQ(list.GetToolTipText(static_cast<UINT_PTR>(id)), "Working on the upload of the firmware files");
    EXPECT_EQ(list.ToolTipTextAt(inCell), "Working on the upload of the firmware files");
    EXPECT_EQ(list.GetToolTipText(0), "");

    // Column 0 is cut here too, yet gets no tooltip. Narrowing it moves column 1, so of the
    // earlier point just the height is used again.
    list.SetColumnWidth(0, 10);
    list.SetItemText(1, 0, "a first column far too long for ten pixels");
    CRect first;
    list.GetSubItemRect(1, 0, LVIR_BOUNDS, first);
    EXPECT_EQ(list.OnToolHitTest(POINT{first.left + 2, inCell.y}, nullptr), -1) << "never column 0";
}

TEST_F(ListCtrlExTest, TheVerticalScrollBarStaysAndIsDisabledWhileAllRowsFit) {
    AddRows({"gw1", "gw2"});
    list.SetScrollBarOption(TRUE);
    Pump();
    // Both start as the opposite of what is expected, so a call that leaves them unwritten cannot
    // pass.
    BOOL shown = FALSE, enabled = TRUE;
    ASSERT_TRUE(list.GetScrollBarState(SB_VERT, &shown, &enabled));
    EXPECT_TRUE(shown);
    EXPECT_FALSE(enabled);
    for (int i = 0; i < 40; ++i) AddRows({"more" + std::to_string(i)});
    Pump();
    ASSERT_TRUE(list.GetScrollBarState(SB_VERT, &shown, &enabled));
    EXPECT_TRUE(shown);
    EXPECT_TRUE(enabled);
}

// The task list.

// Records which cells asked to be repainted.
class RecordingTaskList : public CTaskListCtrl {
public:
    std::vector<std::pair<int, int>> redrawn;

protected:
    // Overrides the hook through which the control repaints one cell. It notes the cell and then
    // calls the base, so the real repaint still happens.
    void RedrawCell(int row, int column) override {
        redrawn.push_back({row, column});
        CTaskListCtrl::RedrawCell(row, column);
    }
};

class TaskListCtrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        uitest::ShowPage(sheet, page);
        uitest::Bind(page, 1006, list);
        list.InsertColumn(0, "Backup Object", LVCFMT_LEFT, 140);
        list.InsertColumn(1, "Progress", LVCFMT_LEFT, 300);
        Pump();
    }
    // The row drawn into an image of its own, on a colour nothing draws.
    void Render(CDC& dc, int row, CRect* rowRect) {
        list.GetItemRect(row, rowRect, LVIR_BOUNDS);
        // The image begins at the list's client origin, so the list's own rectangles can be used
        // on it unchanged. The ten pixels beyond the row keep the odd colour unless something
        // draws outside the row.
        ASSERT_TRUE(dc.CreateImage(rowRect->right + 10, rowRect->bottom + 10, RGB(1, 2, 3)));
        list.PaintRow(&dc, row, *rowRect);
    }
    // The area a progress cell draws in: the cell less two pixels on each side. Of the 300 pixel
    // column 296 remain, enough for a bar of 200 with the percent beside it.
    CRect Bar(int row) {
        CRect cell;
        list.GetSubItemRect(row, 1, LVIR_BOUNDS, cell);
        cell.DeflateRect(2, 2);
        return cell;
    }

    CPropertySheet sheet{"Tasks"};
    uitest::RecordingPage page{uitest::kFormPage};
    RecordingTaskList list;
};

TEST_F(TaskListCtrlTest, RowsAndColumnsOutsideTheListAreLeftAlone) {
    EXPECT_EQ(list.InsertRow(-1, "x", 0), -1);
    EXPECT_EQ(list.InsertRow(0, "core.cfg", 3), 0);
    EXPECT_EQ(list.InsertRow(1, "fwcore.cfx", 3), 1);
    // GetRowObject gives back this very address, so the list refers to the caller's item, which
    // has to live as long as the row uses it.
    CTaskItem item("core.cfg", 0x4000, 1, nullptr);
    EXPECT_EQ(list.SetRowObject(0, &item), 1);
    EXPECT_EQ(list.GetRowObject(0), &item);
    EXPECT_EQ(list.GetRowObject(1), nullptr);
    // Row 2 is the row count, column 2 one past the last.
    EXPECT_EQ(list.SetRowObject(2, &item), 0);
    EXPECT_EQ(list.GetRowObject(2), nullptr);
    EXPECT_EQ(list.StartProgress(2, 1, 100, 1), 0);
    EXPECT_EQ(list.StartProgress(0, 2, 100, 1), 0);
    EXPECT_EQ(list.SetProgress(0, 2, 50), 0);
    EXPECT_EQ(list.StopProgress(-1, 1), 0);
    EXPECT_EQ(list.IsProgressOn(0, 2), 0);
    EXPECT_EQ(list.IsProgressOn(2, 1), 0);
    // Neither the refused calls nor the accepted SetRowObject may ask for a repaint.
    EXPECT_TRUE(list.redrawn.empty());
    // A row made before a column was added has no cell for it.
    list.InsertColumn(2, "Note", LVCFMT_LEFT, 60);
    EXPECT_EQ(list.StartProgress(0, 2, 100, 1), 0);
    // A row gets its cells from the columns there are when it is inserted: row 0 was made with two
    // columns, this one with three, so progress can start in its third.
    EXPECT_EQ(list.InsertRow(2, "new", 0), 2);
    EXPECT_EQ(list.StartProgress(2, 2, 100, 1), 1);
}

TEST_F(TaskListCtrlTest, ProgressAdvancesSetsAndStaysWithinTheBar) {
    list.InsertRow(0, "core.cfg", 3);
    ASSERT_EQ(list.StartProgress(0, 1, 100, 1), 1);
    EXPECT_EQ(list.IsProgressOn(0, 1), 1);
    // With a total of 100 and a step of 1, -1 means one step on, any other negative value here
    // gives 0, and a value over the total is held at it. So 250 gives 100, and a further step
    // stays at 100.
    struct Step {
        int value;
        int percent;
    } steps[] = {{-1, 1}, {-1, 2}, {-1, 3}, {250, 100}, {-1, 100}, {-7, 0}, {42, 42}, {-2, 0}, {100, 100}};
    for (const Step& s : steps) {
        EXPECT_EQ(list.SetProgress(0, 1, s.value), 1);
        EXPECT_EQ(list.GetPercent(0, 1), s.percent) << "after " << s.value;
    }
    // A total of 0 leaves the cell as it is.
    ASSERT_EQ(list.StartProgress(0, 1, 0, 1), 1);
    // With a total of 0 there is no share to work out: the call answers 0, although the cell is in
    // progress, and the percent stays 0.
    EXPECT_EQ(list.SetProgress(0, 1, 50), 0);
    EXPECT_EQ(list.SetProgress(0, 1, -1), 0);
    EXPECT_EQ(list.GetPercent(0, 1), 0);
    // Steps of another total.
    list.StartProgress(0, 1, 8, 2);
    // One step of 2 out of 8 is 25 percent.
    list.SetProgress(0, 1, -1);
    EXPECT_EQ(list.GetPercent(0, 1), 25);
    // The value has to be held at the total of 8 before it is scaled: this number times 100 does
    // not fit an int.
    list.SetProgress(0, 1, 2147483647);
    EXPECT_EQ(list.GetPercent(0, 1), 100) << "no overflow on the way";
    EXPECT_EQ(list.StopProgress(0, 1), 1);
    EXPECT_EQ(list.IsProgressOn(0, 1), 0);
    EXPECT_EQ(list.GetPercent(0, 1), 0);
}

TEST_F(TaskListCtrlTest, AProgressChangeRepaintsOnlyItsCell) {
    list.InsertRow(0, "core.cfg", 3);
    list.InsertRow(1, "fwcore.cfx", 3);
    list.StartProgress(1, 1, 100, 1);
    // Drops whatever repaints inserting and starting caused, so that the list below holds just
    // those of the three calls that follow.
    list.redrawn.clear();
    list.SetProgress(1, 1, -1);
    list.SetProgress(1, 1, 30);
    list.StopProgress(1, 1);
    EXPECT_EQ(list.redrawn, (std::vector<std::pair<int, int>>{{1, 1}, {1, 1}, {1, 1}}));
}

// Whether a dark (text) pixel stands in the columns [from, to) of the rectangle's rows.
bool HasDarkPixel(const CDC& dc, int from, int to, const CRect& rows) {
    // Both upper bounds are exclusive. Blue is not looked at, so a strong pure blue also counts as
    // dark; callers should pass areas where only text could be that colour.
    for (int x = from; x < to; ++x)
        for (int y = rows.top; y < rows.bottom; ++y)
            if (GetRValue(dc.GetPixel(x, y)) < 128 && GetGValue(dc.GetPixel(x, y)) < 128) return true;
    return false;
}

TEST_F(TaskListCtrlTest, AProgressCellIsABarOfFiftySegmentsWithItsPercentBeside) {
    list.InsertRow(0, "core.cfg", 3);
    // The cell needs some text of its own, because a progress cell without text draws neither bar
    // nor percent. The text itself does not show: the percent stands beside the bar.
    list.SetItemText(0, 1, "x");
    list.StartProgress(0, 1, 100, 1);
    const COLORREF filled = GetSysColor(COLOR_HIGHLIGHT);
    const COLORREF empty = GetSysColor(COLOR_BTNFACE);
    const COLORREF frame = GetSysColor(COLOR_HIGHLIGHTTEXT);
    // A segment stands for two percent and is filled only when complete: 3 fills one, 57 fills 28.
    // The text still shows the exact percent.
    struct Row {
        int value;
        int filledSegments;
        const char* text;
    } rows[] = {{3, 1, "3%"}, {100, 50, "100%"}, {0, 0, "0%"}, {57, 28, "57%"}};
    for (const Row& r : rows) {
        list.SetProgress(0, 1, r.value);
        CDC dc;
        CRect rowRect;
        Render(dc, 0, &rowRect);
        const CRect bar = Bar(0);
        const int y = (bar.top + bar.bottom) / 2;
        // Segments are four pixels apart and sampled two pixels in, so segment 49 is read at 198,
        // just before the frame at 200.
        for (int i = 0; i < 50; ++i)
            EXPECT_EQ(dc.GetPixel(bar.left + i * 4 + 2, y), i < r.filledSegments ? filled : empty)
                << r.value << "% segment " << i;
        EXPECT_EQ(dc.GetPixel(bar.left + 200, y), frame) << "the bar ends 200 pixels from its start";
        EXPECT_EQ(dc.GetPixel(bar.left + 201, y), GetSysColor(COLOR_WINDOW));
        EXPECT_EQ(dc.GetPixel(rowRect.right + 5, y), RGB(1, 2, 3)) << "nothing outside the row";

        // The percent, drawn 6 pixels right of the bar, is the text drawn there alone.
        CRect textRect(bar.left + 206, bar.top, rowRect.right, bar.bottom);
        // The same text is drawn alone with the same flags and rectangle, and the first 40 columns
        // are compared pixel by pixel. This pins text, position and colour without knowing the
        // font.
        CDC expected;
        ASSERT_TRUE(expected.CreateImage(rowRect.right + 10, rowRect.bottom + 10, GetSysColor(COLOR_WINDOW)));
        expected.SetBkMode(TRANSPARENT);
        expected.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
        expected.DrawText(r.text, -1, &textRect, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
        EXPECT_FALSE(HasDarkPixel(dc, bar.left + 201, bar.left + 206, bar)) << r.value;
        bool same = true;
        for (int x = textRect.left; x < textRect.left + 40 && same; ++x)
            for (int yy = bar.top; yy < bar.bottom && same; ++yy) same = dc.GetPixel(x, yy) == expected.GetPixel(x, yy);
        EXPECT_TRUE(same) << "the text of " << r.value << "% is \"" << r.text << "\"";
    }
}

TEST_F(TaskListCtrlTest, AProgressCellWithoutTextDrawsNothingAndTextCellsKeepTheirAlignment) {
    list.InsertRow(0, "core.cfg", 3);
    list.StartProgress(0, 1, 100, 1);
    list.SetProgress(0, 1, 50);
    CDC dc;
    CRect rowRect;
    Render(dc, 0, &rowRect);
    const CRect bar = Bar(0);
    // Goes one pixel beyond the bar's area on each side, so a frame or a percent drawn by mistake
    // would be found as well.
    for (int x = bar.left - 1; x < bar.right + 1; ++x)
        for (int y = bar.top - 1; y < bar.bottom + 1; ++y)
            ASSERT_EQ(dc.GetPixel(x, y), GetSysColor(COLOR_WINDOW)) << x << "," << y;

    // A plain text cell of a right-aligned column ends near the cell's right edge.
    list.StopProgress(0, 1);
    list.InsertColumn(2, "Size", LVCFMT_RIGHT, 80);
    // The row is added after the column on purpose, so that it has a cell for column 2.
    list.InsertRow(1, "fwcore.cfx", 3);
    list.SetItemText(1, 2, "12");
    CDC right;
    Render(right, 1, &rowRect);
    CRect cell;
    list.GetSubItemRect(1, 2, LVIR_BOUNDS, cell);
    EXPECT_TRUE(HasDarkPixel(right, cell.right - 30, cell.right, cell));
    EXPECT_FALSE(HasDarkPixel(right, cell.left, cell.left + 40, cell));
}

TEST_F(TaskListCtrlTest, TheRowImageAndTheHighlightedRow) {
    CImageList images;
    ASSERT_TRUE(images.Create(IDB_TASK_IMAGES, 16, 6, kImageMaskColour));
    EXPECT_EQ(images.GetImageCount(), 6);
    list.SetImageList(&images, LVSIL_SMALL);
    // The third argument is the index of the row's image in the list set above, here the last of
    // the six.
    list.InsertRow(0, "core.cfg", 5);   // done: a green tick
    list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    CDC dc;
    CRect rowRect;
    Render(dc, 0, &rowRect);
    CRect icon;
    list.GetItemRect(0, &icon, LVIR_ICON);
    // The row is selected, so finding the tick's exact green also shows that the highlight does
    // not tint the image.
    bool green = false;
    for (int x = icon.left; x < icon.left + 16; ++x)
        for (int y = icon.top; y < icon.bottom; ++y) green = green || dc.GetPixel(x, y) == RGB(40, 150, 60);
    EXPECT_TRUE(green) << "the done image is drawn";
    CRect label;
    list.GetItemRect(0, &label, LVIR_LABEL);
    EXPECT_EQ(dc.GetPixel(rowRect.right - 2, (rowRect.top + rowRect.bottom) / 2), GetSysColor(COLOR_HIGHLIGHT))
        << "a focused row is highlighted to the row's end";
}

// The image combo.

class TabComboTest : public ::testing::Test {
protected:
    void SetUp() override {
        uitest::ShowPage(sheet, page);
        uitest::Bind(page, 1009, combo);
        Pump();
    }
    CPropertySheet sheet{"Combos"};
    ListenerPage page;
    CTabCombo combo;
};

TEST_F(TabComboTest, ANameToSelectPicksTheItemWhenItArrives) {
    // No item exists yet, so the name is kept until a matching one is added. The match ignores
    // case: "LAN" takes "lan".
    combo.SelectName("LAN");
    combo.AddItem("dmz", "", 1, -1);
    EXPECT_EQ(combo.GetCurSel(), -1);
    combo.AddItem("lan", "inside", 2, -1);
    EXPECT_EQ(combo.GetCurSel(), 1);
    EXPECT_EQ(combo.GetItemData(1), 2u);
    combo.SelectName("DMZ");
    EXPECT_EQ(combo.GetCurSel(), 0);
    combo.SelectName("wan");
    EXPECT_EQ(combo.GetCurSel(), 0) << "no such item: the selection stays";

    EXPECT_EQ(combo.DeleteItem(2), -1) << "an index equal to the count";
    EXPECT_EQ(combo.GetItemCount(), 2);
    // DeleteItem answers the number of items left, here 1, and "lan" moves up to index 0.
    EXPECT_EQ(combo.DeleteItem(0), 1);
    EXPECT_STREQ(combo.GetItem(0)->m_name, "lan");
    // The name "wan" asked for above is still waiting at this point. Clearing the combo must drop
    // it too, or the "wan" added next would be selected.
    combo.ResetContent();
    EXPECT_EQ(combo.GetItemCount(), 0);
    EXPECT_EQ(combo.GetCount(), 0);
    combo.AddItem("wan", "", 3, -1);
    EXPECT_EQ(combo.GetCurSel(), -1) << "the cleared name selects nothing";
}

TEST_F(TabComboTest, SelectingByTextPrefersAWholeName) {
    for (const char* name : {"lan2", "lan", "dmz", "Lan3"}) combo.AddItem(name, "", 0, -1);
    // A whole name wins over an earlier item that merely begins with the text: "lan" gives 1
    // although "lan2" stands at 0. Without a whole match the first item with that beginning is
    // taken, so "la" gives 0. Case is ignored in both.
    struct Row {
        const char* text;
        int selected;
    } rows[] = {{"lan", 1}, {"LAN", 1}, {"la", 0}, {"lan3", 3}, {"d", 2}, {"wan", CB_ERR}};
    for (const Row& r : rows) EXPECT_EQ(combo.SelectString(-1, r.text), r.selected) << r.text;
    EXPECT_EQ(combo.GetCurSel(), 2) << "a text that matches nothing leaves the selection";
}

TEST_F(TabComboTest, AReadOnlyComboSnapsBackAndItsParentHearsNothing) {
    for (const char* name : {"lan", "dmz", "wan"}) combo.AddItem(name, "", 0, -1);
    // Setting the selection from code is not reported to the parent: the count of 1 below comes
    // from the user's choice alone.
    combo.SetCurSel(0);
    // An active combo: the parent hears of the user's choice.
    fl::ChooseComboItem(&combo, 1);
    Pump();
    EXPECT_EQ(combo.GetCurSel(), 1);
    EXPECT_EQ(page.SelChanges(1009), 1);

    // Making the field read-only makes the whole combo inactive. Opening its list then stores the
    // current item, and a choice made in it is undone by going back to that item.
    combo.GetImageEdit().SetReadOnly(TRUE);
    ASSERT_TRUE(combo.IsInactive());
    combo.ShowDropDown(TRUE);
    Pump();
    EXPECT_TRUE(combo.HasRememberedSelection());
    fl::ChooseComboItem(&combo, 2);
    Pump();
    EXPECT_EQ(combo.GetCurSel(), 1) << "back to the remembered item";
    EXPECT_FALSE(combo.GetDroppedState());
    EXPECT_EQ(page.SelChanges(1009), 1) << "the parent hears nothing";

    // Read-only is lifted first, so that being disabled is the one reason left for the combo to be
    // inactive.
    combo.GetImageEdit().SetReadOnly(FALSE);
    combo.EnableWindow(FALSE);
    EXPECT_TRUE(combo.IsInactive());
    fl::ChooseComboItem(&combo, 0);
    Pump();
    EXPECT_EQ(combo.GetCurSel(), 1);
    EXPECT_EQ(page.SelChanges(1009), 1);
}

TEST_F(TabComboTest, ACommentColumnNeedsACommentOfTwoCharacters) {
    combo.AddItem("lan", "", 0, -1);
    combo.AddItem("dmz", "x", 0, -1);
    // Column widths are read after EnsureLayout, which has to be called again once items were
    // added.
    combo.EnsureLayout();
    // 0 means that there is no comment column. Without images the name is column 0 and the comment
    // column 1.
    EXPECT_EQ(combo.GetCommentColumn(), 0);
    EXPECT_EQ(combo.GetColumnWidth(1), 0) << "no comment column";
    EXPECT_GT(combo.GetColumnWidth(0), 0);
    combo.AddItem("wan", "outside", 0, -1);
    combo.EnsureLayout();
    EXPECT_EQ(combo.GetCommentColumn(), 1);
    EXPECT_GT(combo.GetColumnWidth(1), 0);
    EXPECT_EQ(combo.GetTotalWidth(), combo.GetColumnWidth(0) + combo.GetColumnWidth(1) + GetSystemMetrics(SM_CXVSCROLL));
    // With an image the first column is the image's, and items are at least 18 high.
    combo.AddItem("gw", "", 0, 1);
    combo.EnsureLayout();
    CDC measure;
    measure.CreateImage(1, 1);
    EXPECT_EQ(combo.GetColumnWidth(0), 18 + 2 * measure.GetTextExtent(" ", 1).cx) << "18 and a blank each side";
    EXPECT_GE(combo.GetItemHeight(), 18);
}

TEST_F(TabComboTest, PiecesAfterTheTenthAreNotShown) {
    std::string comment;
    // Pieces 1 to 9 are "ab" and 10 to 12 are ten wide letters, joined by tabs. With the name in
    // front, ten columns hold the name and the nine short pieces; a further piece would leave
    // plain marks to the right.
    for (int i = 1; i <= 12; ++i) comment += (i > 1 ? "\t" : "") + std::string(i <= 9 ? "ab" : "WWWWWWWWWW");
    combo.AddItem("n", comment.c_str(), 0, -1);   // name + 12 pieces: 13
    combo.EnsureLayout();
    int shown = 0;
    for (int c = 0; c < CTabCombo::kMaxColumns; ++c) shown += combo.GetColumnWidth(c);
    CDC dc;
    // The 600 pixels to the right of the shown columns leave room for the wide pieces to appear if
    // they were drawn.
    const int width = shown + 600;
    ASSERT_TRUE(dc.CreateImage(width, 20, RGB(255, 255, 255)));
    dc.SetBkColor(RGB(255, 255, 255));
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_COMBOBOX;
    item.itemID = 0;
    item.pDC = &dc;
    item.rcItem = RECT{0, 0, width, 20};
    combo.DrawItem(&item);
    // The tenth piece is the ninth "ab" (name plus nine): its column is the last one drawn.
    for (int x = shown + 3; x < width; ++x)
        for (int y = 0; y < 20; ++y) ASSERT_EQ(dc.GetPixel(x, y), RGB(255, 255, 255)) << x << "," << y;
    // Some text must stand within the columns; otherwise a DrawItem that draws nothing would pass
    // the blank check above.
    bool text = false;
    for (int x = 0; x < shown && !text; ++x)
        for (int y = 0; y < 20; ++y) text = text || GetRValue(dc.GetPixel(x, y)) < 100;
    EXPECT_TRUE(text);
}

// The image edit field.

class ImageEditTest : public TabComboTest {
protected:
    // The field as it paints itself without the focus.
    void RenderField(CDC& dc) {
        CRect client;
        edit().GetClientRect(&client);
        ASSERT_TRUE(dc.CreateImage(client.Width(), client.Height(), RGB(1, 2, 3)));
        // A true answer from OnPaint means that the field drew itself. With the focus it answers
        // false and leaves the drawing to the plain edit.
        ASSERT_TRUE(edit().OnPaint(&dc));
    }
    CImageEdit& edit() { return combo.GetImageEdit(); }
    int Middle() {
        CRect client;
        edit().GetClientRect(&client);
        return client.Height() / 2;
    }
    // Whether a dark pixel stands in columns [from, to).
    bool Dark(const CDC& dc, int from, int to) {
        CRect client;
        edit().GetClientRect(&client);
        return HasDarkPixel(dc, from, to, CRect(0, 0, client.Width(), client.Height()));
    }
};

TEST_F(ImageEditTest, ANameWithAnImageShowsItAndOtherTextsStartAtTheLeftEdge) {
    ASSERT_NE(edit().GetSafeHwnd(), nullptr) << "the combo took its field over";
    combo.AddItem("gw1", "", 0, 1);
    combo.AddItem("cluster", "", 0, 3);
    combo.SetCurSel(0);
    Pump();
    ASSERT_NE(combo.GetImageList(), nullptr);
    CDC dc;
    RenderField(dc);
    EXPECT_EQ(edit().GetImageIndex(), 1);
    // With an image the field is laid out as image, separator at column 20, a gap of two columns,
    // then the name from column 23.
    EXPECT_EQ(dc.GetPixel(20, Middle()), RGB(192, 192, 192)) << "the separator";
    EXPECT_FALSE(Dark(dc, 21, 23));
    EXPECT_TRUE(Dark(dc, 23, 60)) << "the name after the image";

    // This text names no item, so there is no image to show. The separator goes as well, and the
    // text moves to the left edge.
    edit().SetWindowText("nothing known");
    CDC plain;
    RenderField(plain);
    EXPECT_EQ(edit().GetImageIndex(), -1);
    EXPECT_NE(plain.GetPixel(20, Middle()), RGB(192, 192, 192));
    EXPECT_TRUE(Dark(plain, 0, 8)) << "the text starts at the left edge";
}

TEST_F(ImageEditTest, TheBackgroundShowsWhetherTheFieldCanBeEdited) {
    combo.AddItem("gw1", "", 0, 1);
    edit().SetWindowText("x");
    // The window colour needs both conditions to be false; being disabled or read-only is each
    // enough for the grey one.
    struct Row {
        bool disabled;
        bool readOnly;
        COLORREF background;
    } rows[] = {{false, false, GetSysColor(COLOR_WINDOW)},
                {false, true, GetSysColor(COLOR_BTNFACE)},
                {true, false, GetSysColor(COLOR_BTNFACE)}};
    for (const Row& r : rows) {
        edit().EnableWindow(!r.disabled);
        edit().SetReadOnly(r.readOnly);
        CDC dc;
        RenderField(dc);
        CRect client;
        edit().GetClientRect(&client);
        // Sampled near the top right corner, which the single letter at the left does not reach.
        EXPECT_EQ(dc.GetPixel(client.Width() - 2, 1), r.background) << r.disabled << r.readOnly;
    }
}

TEST_F(ImageEditTest, ATextWithATabShowsOnlyThePartBeforeIt) {
    edit().SetWindowText("gw1\tmore text after the tab");
    CDC withTab;
    RenderField(withTab);
    // The combo has no items here, so both pictures are drawn without an image and may differ only
    // in the text.
    edit().SetWindowText("gw1");
    CDC alone;
    RenderField(alone);
    CRect client;
    edit().GetClientRect(&client);
    for (int x = 0; x < client.Width(); ++x)
        for (int y = 0; y < client.Height(); ++y) ASSERT_EQ(withTab.GetPixel(x, y), alone.GetPixel(x, y)) << x << "," << y;
}

TEST_F(ImageEditTest, WithTheFocusAPlainEditAndAfterItTheImageOfTheTypedName) {
    combo.AddItem("gw1", "", 0, 1);
    combo.AddItem("gw2", "", 0, 5);
    combo.SetCurSel(0);
    edit().SetFocus();
    Pump();
    if (!edit().HasFocus()) GTEST_SKIP() << "this display gives the offscreen window no keyboard focus";
    CDC dc;
    CRect client;
    edit().GetClientRect(&client);
    dc.CreateImage(client.Width(), client.Height());
    EXPECT_FALSE(edit().OnPaint(&dc)) << "with the focus the edit paints itself plainly";
    // Selects the whole text, so that typing replaces "gw1" and does not add to it.
    edit().SetSel(0, -1);
    fl::TypeText(&edit(), "gw2");
    EXPECT_STREQ(edit().GetWindowTextString(), "gw2");
    // The field draws an image again once the focus is elsewhere. Index 5 belongs to "gw2"; the
    // item selected before had 1, so the image follows the typed text and not the old selection.
    page.GetDlgItem(1000)->SetFocus();
    Pump();
    EXPECT_EQ(edit().GetImageIndex(), 5) << "the typed name's image";
    CDC after;
    RenderField(after);
    EXPECT_EQ(after.GetPixel(20, Middle()), RGB(192, 192, 192));
}

}  // namespace
