/*
 * Drives wizard sheets through buttons, keys and posted messages, and checks which page is active,
 * which windows exist and what the pages were asked to do. A test holds the sheet and its pages as
 * locals, adds the pages, creates the sheet and then mixes presses with pumping. Page changes take
 * effect within the call, while button states, timer ticks and posts from other threads arrive
 * only when the message loop runs, so checks on those need a pump first.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/MessageLoop.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/WinApp.h"
#include "tests/platform/ui/UiTestSupport.h"

using uitest::RecordingPage;

namespace {

class WizardSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        fl::EnsureUiApplication();
        // The texts are registered again before each test; a name already taken is refused and
        // RegisterLayout ignores the answer, so the first registration stays in force.
        uitest::RegisterTestLayouts();
    }
    static void Pump() {
        for (int i = 0; i < 3; ++i) fl::PumpMessages();
    }
    static bool Shows(CPropertyPage* page) { return page->Widget() && page->IsWindowVisible(); }
};

// Leaving a page hides its window but keeps it: Create, Next and Back give the first page two
// activations and one initialisation, so work in OnInitDialog is not repeated on return.
TEST_F(WizardSheetTest, StepsForwardAndBackThroughTwoPages) {
    CPropertySheet sheet("Steps");
    RecordingPage first(uitest::kPlainPage), second(uitest::kFormPage);
    sheet.AddPage(&first);
    sheet.AddPage(&second);
    ASSERT_TRUE(sheet.Create());
    Pump();
    EXPECT_EQ(sheet.GetActiveIndex(), 0);
    EXPECT_TRUE(Shows(&first));
    EXPECT_FALSE(second.IsCreated()) << "pages are created on first show";

    sheet.OnButton(ID_WIZNEXT);
    Pump();
    EXPECT_EQ(sheet.GetActivePage(), &second);
    EXPECT_TRUE(Shows(&second));
    EXPECT_FALSE(Shows(&first));
    EXPECT_EQ(first.killCount, 1);

    sheet.OnButton(ID_WIZBACK);
    Pump();
    EXPECT_EQ(sheet.GetActivePage(), &first);
    EXPECT_EQ(first.activeCount, 2);
    EXPECT_EQ(first.initCount, 1) << "a page shown again is not initialised again";
    EXPECT_EQ(second.initCount, 1);

    fl::PressKey(&first, VK_RETURN);   // Enter is the sheet's default button, Next
    EXPECT_EQ(sheet.GetActivePage(), &second);
}

TEST_F(WizardSheetTest, PageAnsweringMinusOneStays) {
    CPropertySheet sheet("Stay");
    RecordingPage first(uitest::kPlainPage), second(uitest::kPlainPage);
    // -1 from OnWizardNext refuses the step. It is asked before the page is told to deactivate, so
    // the kill count stays 0 and the second page gets no window.
    first.nextAnswer = -1;
    sheet.AddPage(&first);
    sheet.AddPage(&second);
    sheet.Create();
    Pump();
    sheet.OnButton(ID_WIZNEXT);
    Pump();
    EXPECT_EQ(sheet.GetActiveIndex(), 0);
    EXPECT_EQ(first.killCount, 0);
    EXPECT_FALSE(second.IsCreated());

    // A template id jumps to that page; -1 from Back stays too.
    second.backAnswer = -1;
    first.nextAnswer = uitest::kPlainPage;   // both pages share it: the first match
    sheet.SetActivePage(1);
    sheet.OnButton(ID_WIZBACK);
    EXPECT_EQ(sheet.GetActiveIndex(), 1);
}

// SetWizardButtons posts its change, and RecordingPage looks at the buttons straight after calling
// it. The last page therefore still sees Next enabled and Finish hidden, as the first page's
// PSWIZB_NEXT left them; only the pump after the step brings in Back and Finish.
TEST_F(WizardSheetTest, PostedButtonChangeArrivesAfterActivationReturns) {
    CPropertySheet sheet("Buttons");
    RecordingPage first(uitest::kPlainPage, PSWIZB_NEXT);
    RecordingPage last(uitest::kPlainPage, PSWIZB_BACK | PSWIZB_FINISH);
    sheet.AddPage(&first);
    sheet.AddPage(&last);
    sheet.Create();
    Pump();
    EXPECT_FALSE(sheet.GetButton(ID_WIZBACK)->IsWindowEnabled());
    sheet.OnButton(ID_WIZNEXT);
    // Still the first page's buttons while the last page was activating.
    EXPECT_TRUE(last.nextEnabledDuringActivation);
    EXPECT_FALSE(last.finishShownDuringActivation);
    Pump();
    EXPECT_TRUE(sheet.GetButton(ID_WIZBACK)->IsWindowEnabled());
    EXPECT_FALSE(sheet.GetButton(ID_WIZNEXT)->IsWindowVisible());
    EXPECT_TRUE(sheet.GetButton(ID_WIZFINISH)->IsWindowVisible());
    EXPECT_TRUE(sheet.GetButton(ID_WIZFINISH)->IsWindowEnabled());
}

TEST_F(WizardSheetTest, WizardButtonValuesTable) {
    struct Case {
        DWORD flags;
        bool back, nextShown, nextEnabled, finishShown, finishEnabled;
    };
    // Back follows its own flag alone. Either finish flag puts Finish in Next's place; with
    // neither, Next stays visible and PSWIZB_NEXT enables it. So 0 gives a visible but disabled
    // Next, and PSWIZB_BACK | PSWIZB_DISABLEDFINISH gives Back, no Next and a disabled Finish.
    const Case cases[] = {
        {0, false, true, false, false, false},
        {PSWIZB_BACK, true, true, false, false, false},
        {PSWIZB_NEXT, false, true, true, false, false},
        {PSWIZB_BACK | PSWIZB_NEXT, true, true, true, false, false},
        {PSWIZB_FINISH, false, false, false, true, true},
        {PSWIZB_BACK | PSWIZB_FINISH, true, false, false, true, true},
        {PSWIZB_DISABLEDFINISH, false, false, false, true, false},
        {PSWIZB_BACK | PSWIZB_DISABLEDFINISH, true, false, false, true, false},
    };
    CPropertySheet sheet("Table");
    RecordingPage page(uitest::kPlainPage);
    sheet.AddPage(&page);
    sheet.Create();
    for (const Case& c : cases) {
        // Create has activated the page, which posted PSWIZB_BACK | PSWIZB_NEXT, and nothing was
        // pumped since. This change is queued behind it and so has the last word in the first row
        // too.
        sheet.SetWizardButtons(c.flags);
        Pump();
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(bool(sheet.GetButton(ID_WIZBACK)->IsWindowEnabled()), c.back);
        EXPECT_EQ(bool(sheet.GetButton(ID_WIZNEXT)->IsWindowVisible()), c.nextShown);
        if (c.nextShown) {
            EXPECT_EQ(bool(sheet.GetButton(ID_WIZNEXT)->IsWindowEnabled()), c.nextEnabled);
        }
        EXPECT_EQ(bool(sheet.GetButton(ID_WIZFINISH)->IsWindowVisible()), c.finishShown);
        if (c.finishShown) {
            EXPECT_EQ(bool(sheet.GetButton(ID_WIZFINISH)->IsWindowEnabled()), c.finishEnabled);
        }
    }
    // A disabled button does nothing when pressed.
    sheet.SetWizardButtons(PSWIZB_BACK);
    Pump();
    sheet.OnButton(ID_WIZNEXT);
    EXPECT_EQ(sheet.GetActiveIndex(), 0);
}

// Removing a page ends its window but not the page object, which the test owns. Added again, it
// gets a new window on its next show and runs OnInitDialog a second time.
TEST_F(WizardSheetTest, RemovedAndReaddedPageIsInitialisedAgain) {
    CPropertySheet sheet("Remove");
    RecordingPage first(uitest::kPlainPage), second(uitest::kFormPage);
    sheet.AddPage(&first);
    sheet.AddPage(&second);
    sheet.Create();
    sheet.OnButton(ID_WIZNEXT);
    Pump();
    ASSERT_EQ(second.initCount, 1);
    CListCtrl bound;
    uitest::Bind(second, 1006, bound);
    ASSERT_NE(bound.Widget(), nullptr);

    sheet.OnButton(ID_WIZBACK);
    sheet.RemovePage(&second);
    EXPECT_FALSE(second.IsCreated()) << "removing a created page destroys its window";
    // The bound list object outlives the list window, so both its widget and its handle must be
    // cleared, or later calls on it would use a window that is gone.
    EXPECT_EQ(bound.Widget(), nullptr) << "controls bound to it let go";
    EXPECT_EQ(bound.m_hWnd, nullptr);
    EXPECT_EQ(sheet.GetPageCount(), 1);

    sheet.AddPage(&second);
    sheet.OnButton(ID_WIZNEXT);
    Pump();
    EXPECT_EQ(second.initCount, 2);
    EXPECT_TRUE(Shows(&second));
}

// A page measures its controls in OnInitDialog (the task lists size their columns so), also a
// page created hidden on Next: a list's client width is laid out before its first show.
TEST_F(WizardSheetTest, APageMeasuresItsListAtItsSizeBeforeItIsShown) {
    struct MeasuringPage : RecordingPage {
        using RecordingPage::RecordingPage;
        CRect atInit;
        BOOL OnInitDialog() override {
            // Measured before the base class runs, so the controls must already exist at their
            // laid-out size when OnInitDialog is entered.
            GetDlgItem(1006)->GetClientRect(&atInit);
            return RecordingPage::OnInitDialog();
        }
    };
    CPropertySheet sheet("Measure");
    RecordingPage first(uitest::kPlainPage);
    MeasuringPage second(uitest::kFormPage);
    sheet.AddPage(&first);
    sheet.AddPage(&second);
    ASSERT_TRUE(sheet.Create());
    sheet.OnButton(ID_WIZNEXT);
    Pump();
    ASSERT_TRUE(Shows(&second));
    CRect shown;
    second.GetDlgItem(1006)->GetClientRect(&shown);
    // The lower bound supports the comparison that follows: two lists both left without a layout
    // would also have equal widths.
    EXPECT_GT(shown.Width(), 200);
    // The width is what the columns are sized by (the header row takes its height on the show).
    EXPECT_EQ(second.atInit.Width(), shown.Width());
}

TEST_F(WizardSheetTest, RemovingTheActivePageShowsAnother) {
    CPropertySheet sheet("Remove active");
    RecordingPage first(uitest::kPlainPage), second(uitest::kPlainPage);
    sheet.AddPage(&first);
    sheet.AddPage(&second);
    sheet.Create();
    sheet.OnButton(ID_WIZNEXT);
    // Removal by index, here of the page in view. The checks follow without a pump, so the other
    // page must be active and visible when RemovePage returns.
    sheet.RemovePage(1);
    EXPECT_EQ(sheet.GetActivePage(), &first);
    EXPECT_TRUE(Shows(&first));
}

TEST_F(WizardSheetTest, DoModalEndsWithFinishOrCancel) {
    struct Case {
        int button;
        INT_PTR result;
    };
    for (const Case& c : {Case{PSBTN_FINISH, ID_WIZFINISH}, Case{PSBTN_CANCEL, IDCANCEL}}) {
        CPropertySheet sheet("Modal");
        RecordingPage page(uitest::kPlainPage, PSWIZB_FINISH);
        sheet.AddPage(&page);
        // Posted before the loop runs: handled by the sheet's own modal loop.
        fl::SetMainWindow(nullptr);
        // Created ahead of DoModal so that the press has a window to go to. DoModal then finds it
        // waiting, returns the id of the button that ended the loop and leaves no sheet or page
        // window behind.
        sheet.Create();
        sheet.PressButton(c.button);
        EXPECT_EQ(sheet.DoModal(), c.result);
        EXPECT_EQ(sheet.Widget(), nullptr);
        EXPECT_FALSE(page.IsCreated());
    }
}

TEST_F(WizardSheetTest, SheetButtonsAreFoundByIdBeforeAPagesControls) {
    CPropertySheet sheet("Ids");
    RecordingPage page(uitest::kOkDialog);   // has its own controls 1 and 2
    sheet.AddPage(&page);
    sheet.Create();
    // IDCANCEL is 2, the number kOkDialog gives its own Cancel button, so one id names two windows
    // and the object asked decides which is found.
    EXPECT_EQ(sheet.GetDlgItem(IDCANCEL), sheet.GetButton(IDCANCEL));
    EXPECT_NE(page.GetDlgItem(IDCANCEL), sheet.GetButton(IDCANCEL));
    EXPECT_NE(page.GetDlgItem(IDCANCEL), nullptr);
    EXPECT_EQ(sheet.GetDlgItem(1000), nullptr) << "a page's control is not the sheet's";
}

// A disabled Cancel button refuses its click, but Escape and the close box are never
// ignored: they do Cancel's work (the page hears OnCancel), or Finish's where the page
// offers only Finish.
TEST_F(WizardSheetTest, EscapeAndTheCloseBoxAreNeverIgnored) {
    const struct {
        const char* what;
        bool escape;
        DWORD buttons;
        INT_PTR result;
    } cases[] = {
        {"Escape, Cancel disabled", true, PSWIZB_BACK, IDCANCEL},
        {"close box, Cancel disabled", false, PSWIZB_DISABLEDFINISH, IDCANCEL},
        {"close box, only Finish offered", false, PSWIZB_FINISH, ID_WIZFINISH},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        struct CancelPage : uitest::RecordingPage {
            using RecordingPage::RecordingPage;
            int cancels = 0, finishes = 0;
            void OnCancel() override { ++cancels; }
            BOOL OnWizardFinish() override {
                ++finishes;
                return TRUE;
            }
        } page(uitest::kPlainPage, c.buttons);
        CPropertySheet sheet("Cancel");
        sheet.AddPage(&page);
        sheet.Create();
        // The page's buttons are posted during Create; they must be in force before the close
        // request, since they decide between Cancel and Finish.
        fl::PumpMessages();
        sheet.EnableCancel(FALSE);
        sheet.OnButton(IDCANCEL);
        EXPECT_TRUE(sheet.IsWindowVisible()) << "the disabled button does nothing";
        if (c.escape)
            fl::PressKey(&page, VK_ESCAPE);   // Escape in a page is meant for the sheet
        else
            fl::RequestClose(&sheet);
        EXPECT_FALSE(sheet.IsWindowVisible());
        EXPECT_EQ(page.cancels, c.result == IDCANCEL ? 1 : 0);
        EXPECT_EQ(page.finishes, c.result == ID_WIZFINISH ? 1 : 0);
    }
}

// The sheet of the program handles WM_USER itself.
class CountingSheet : public CPropertySheet {
public:
    CountingSheet() : CPropertySheet("Counting") {}
    // Atomic, so the count stays well defined even if a post were handled on the worker thread.
    std::atomic<int> userMessages{0};
    LPARAM lastParam = 0;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_USER && wParam == 1025) {
            ++userMessages;
            lastParam = lParam;
            return 0;
        }
        return CPropertySheet::WindowProc(msg, wParam, lParam);
    }
};

TEST_F(WizardSheetTest, PostFromWorkerThreadReachesSheetExactlyOnce) {
    CountingSheet sheet;
    RecordingPage page(uitest::kPlainPage);
    sheet.AddPage(&page);
    sheet.Create();
    // The handle is read here, so the worker uses only the HWND and does not touch the sheet
    // object.
    HWND target = sheet.m_hWnd;
    std::thread worker([target] { ::PostMessage(target, WM_USER, 1025, 77); });
    // After the join the post has been made, so a count of 0 means it is waiting in the queue.
    worker.join();
    EXPECT_EQ(sheet.userMessages.load(), 0) << "delivered on the UI thread's loop, not on the worker";
    Pump();
    // A second pump would bring out a message delivered twice.
    Pump();
    EXPECT_EQ(sheet.userMessages.load(), 1);
    EXPECT_EQ(sheet.lastParam, 77);
}

class TimerPage : public CPropertyPage {
public:
    TimerPage() : CPropertyPage(uitest::kPlainPage) {}
    std::vector<UINT_PTR> ticks;
    void OnTimer(UINT_PTR id) override {
        ticks.push_back(id);
        if (ticks.size() == 2) KillTimer(id);
    }
};

TEST_F(WizardSheetTest, WindowTimerFiresOnTheInjectedClock) {
    fl::ManualTimeSource clock(1000);
    fl::ITimeSource* previous = fl::SetTimeSource(&clock);
    {
        // The block ends the sheet and page before the clock they run on is replaced and goes out
        // of scope.
        CPropertySheet sheet("Timer");
        TimerPage page;
        sheet.AddPage(&page);
        sheet.Create();
        ASSERT_EQ(page.SetTimer(1, 250), 1u);
        Pump();
        // Started at 1000, the timer is due at 1250: nothing at 1249, a tick at 1250, a second at
        // 1500, which kills it, and none at 1750.
        clock.Advance(249);
        Pump();
        EXPECT_TRUE(page.ticks.empty());
        clock.Advance(1);
        Pump();
        clock.Advance(250);
        Pump();
        clock.Advance(250);
        Pump();
        EXPECT_EQ(page.ticks, (std::vector<UINT_PTR>{1, 1})) << "killed after the second tick";
    }
    fl::SetTimeSource(previous);
}

}  // namespace
