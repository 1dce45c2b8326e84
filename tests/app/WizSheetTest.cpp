// The wizard sheet: page lists of the modes, the welcome page's choice, the page base's
// header, the link's posted message and the entries of the manual mode.
#include "app/WizSheet.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "mgmtdb/CGatewayEntry.h"
#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "mgmtdb/CDataSource.h"
#include "mgmtdb/CDataSourceList.h"
#include "mgmtdb/GatewayEntryBuilder.h"
#include "platform/MessageLoop.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DC.h"
#include "platform/ui/WinApp.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "tests/app/PrivateRegistry.h"
#include "tests/app/WizardRun.h"
#include "tests/cfgmodel/ModelFixture.h"
#include "tests/support/PumpUntil.h"
#include "tests/support/TestSupport.h"

namespace {

using fltest::TempDir;

// Runs three rounds in a row, so that a message posted while one round is handled still gets its
// turn before the test goes on to its checks.
void Pump() {
    for (int i = 0; i < 3; ++i) fl::PumpMessages();
}

// The log line each page after the welcome page writes when entered, in list order.
std::vector<std::string> EntryLines(const WizSheet& sheet) {
    std::vector<std::string> lines;
    // Starts at index 2 because pages 0 and 1 belong to every mode. A sheet of 11 pages therefore
    // gives nine lines.
    for (int i = 2; i < sheet.GetPageCount(); ++i) {
        auto* page = dynamic_cast<CWizPage*>(sheet.GetPage(i));
        // A page of another class adds "?" and keeps its place in the list, so a wrong page shows
        // up as a mismatch at its own position and not as a null dereference.
        lines.push_back(page ? page->EntryLogLine().GetString() : "?");
    }
    return lines;
}

// A layout of the wizard's own with the header strip, for pages of the base class alone.
constexpr UINT kHeaderLayout = 136;

class WizSheetTest : public ::testing::Test {
protected:
    // Runs before each test, because the tests build sheets and controls that need the application
    // object to exist first.
    void SetUp() override { fl::EnsureUiApplication(); }
};

TEST_F(WizSheetTest, EachModeListsItsPagesAfterTheFirstTwo) {
    // The manual flag changes only the first of the mode's own pages, from "1" to "1(b)". The
    // number of pages depends on the mode alone: nine for upgrade, two for restore.
    struct Row {
        int mode;
        int manual;
        std::vector<std::string> lines;
    } rows[] = {
        {MODE_UPGRADE, 0, {"Entered Page 1 of 9", "Entered Page 2 of 9", "Entered Page 3 of 9", "Entered Page 4 of 9",
                           "Entered Page 5 of 9", "Entered Page 6 of 9", "Entered Page 7 of 9", "Entered Page 8 of 9",
                           "Entered Page 9 of 9"}},
        {MODE_UPGRADE, 1, {"Entered Page 1(b) of 9", "Entered Page 2 of 9", "Entered Page 3 of 9",
                           "Entered Page 4 of 9", "Entered Page 5 of 9", "Entered Page 6 of 9",
                           "Entered Page 7 of 9", "Entered Page 8 of 9", "Entered Page 9 of 9"}},
        {MODE_RESTORE, 0, {"Entered Page 1 of 2", "Entered Page 2 of 2"}},
        {MODE_RESTORE, 1, {"Entered Page 1(b) of 2", "Entered Page 2 of 2"}},
    };
    // One sheet goes through all the rows, so every row after the first also tests the switch from
    // the row before it. Row 0 asks for the state that a new sheet already has.
    WizSheet sheet;
    // A new sheet starts in upgrade mode with the gateway page.
    EXPECT_EQ(EntryLines(sheet), rows[0].lines);
    CPropertyPage* first = sheet.GetPage(0);
    CPropertyPage* welcome = sheet.GetPage(1);
    for (const Row& r : rows) {
        sheet.SetMode(r.mode, r.manual);
        EXPECT_EQ(sheet.GetMode(), r.mode);
        EXPECT_EQ(sheet.IsManual(), r.manual);
        EXPECT_EQ(EntryLines(sheet), r.lines) << r.mode << "/" << r.manual;
        // Compares addresses, not texts: the first two pages must be the same objects after every
        // switch, and must not be built anew.
        EXPECT_EQ(sheet.GetPage(0), first);
        EXPECT_EQ(sheet.GetPage(1), welcome);
    }
}

TEST_F(WizSheetTest, TheSameChoiceKeepsThePagesAndAnotherDropsThem) {
    WizSheet sheet;
    ASSERT_TRUE(sheet.Create());
    sheet.SetActivePage(3);   // the backup page gets its window
    Pump();
    CPropertyPage* backup = sheet.GetPage(3);
    ASSERT_TRUE(backup->IsCreated());

    sheet.SetMode(MODE_UPGRADE, 0);
    // 11 is the two fixed pages plus the nine of upgrade mode.
    EXPECT_EQ(sheet.GetPageCount(), 11);
    EXPECT_EQ(sheet.GetPage(3), backup);
    EXPECT_TRUE(backup->IsCreated()) << "the same choice leaves created pages alone";

    // Goes back to the welcome page first, so that the page about to leave the list is not the one
    // being shown.
    sheet.SetActivePage(1);
    Pump();
    sheet.SetMode(MODE_RESTORE, 0);
    // 4 is the two fixed pages plus the two of restore mode.
    EXPECT_EQ(sheet.GetPageCount(), 4);
    // The pointer is still used after the page has left the list, both here and in the next check,
    // so the page object has to outlive its place in the list. Only its window goes.
    EXPECT_EQ(sheet.GetPageIndex(backup), -1);
    EXPECT_FALSE(backup->IsCreated()) << "a page leaving the list loses its window";
}

TEST_F(WizSheetTest, WelcomePageNextHandsTheChoiceToTheSheet) {
    WizSheet sheet;
    sheet.SetLogFileName("/var/tmp/2026-12-14.log");
    ASSERT_TRUE(sheet.Create());
    sheet.SetActivePage(1);
    Pump();
    CPropertyPage* welcome = sheet.GetPage(1);
    EXPECT_STREQ(welcome->GetDlgItem(IDC_LOGFILE)->GetWindowTextString(), "/var/tmp/2026-12-14.log");
    EXPECT_TRUE(sheet.GetButton(ID_WIZBACK)->IsWindowEnabled());
    EXPECT_TRUE(sheet.GetButton(ID_WIZNEXT)->IsWindowEnabled());

    // The two clicks only set the choice on the page. The mode is checked after Next, since that
    // is the step expected to carry the choice over to the sheet.
    static_cast<CButton*>(welcome->GetDlgItem(IDC_RESTORE))->Click();
    static_cast<CButton*>(welcome->GetDlgItem(IDC_NO_DATASOURCE))->Click();
    sheet.OnButton(ID_WIZNEXT);
    Pump();
    EXPECT_EQ(sheet.GetMode(), MODE_RESTORE);
    EXPECT_EQ(sheet.IsManual(), 1);
    EXPECT_EQ(EntryLines(sheet), (std::vector<std::string>{"Entered Page 1(b) of 2", "Entered Page 2 of 2"}));
    // Index 2 is the first page behind the welcome page, now taken from the new list: the manual
    // page of restore mode.
    EXPECT_EQ(sheet.GetActiveIndex(), 2);

    // Back and Next again with the same choice: the manual page keeps its window.
    CPropertyPage* manual = sheet.GetPage(2);
    sheet.OnButton(ID_WIZBACK);
    Pump();
    sheet.OnButton(ID_WIZNEXT);
    Pump();
    EXPECT_EQ(sheet.GetPage(2), manual);
    EXPECT_TRUE(manual->IsCreated());
}

TEST_F(WizSheetTest, WithoutAChosenGatewayTheRoadStopsAtTheGatewayPage) {
    // The user's road: welcome, Next, then the gateway page holds without a gateway; Back returns.
    WizSheet sheet;
    ASSERT_TRUE(sheet.Create());
    // The sheet opens on page 0, so the first Next leads to the welcome page at 1 and the second
    // to the gateway page at 2. The third leaves the index at 2, and Back then gives 1.
    sheet.OnButton(ID_WIZNEXT);
    Pump();
    sheet.OnButton(ID_WIZNEXT);
    Pump();
    EXPECT_EQ(sheet.GetActiveIndex(), 2);
    // The step number counts from the page at index 2, so the two fixed pages have no part in the
    // "of 9".
    EXPECT_STREQ(static_cast<CWizPage*>(sheet.GetPage(2))->GetTitle(), "Select Wardhollow. Step 1 of 9");
    sheet.OnButton(ID_WIZNEXT);
    Pump();
    EXPECT_EQ(sheet.GetActiveIndex(), 2);
    sheet.OnButton(ID_WIZBACK);
    Pump();
    EXPECT_EQ(sheet.GetActiveIndex(), 1);
}

TEST_F(WizSheetTest, FirstPageOffersOnlyNextAndWelcomeOpensTheLogWithTheDesktop) {
    std::vector<std::string> opened;
    // The opener is shared by the whole process. The call returns the one it replaces, which is
    // put back further down because this lambda refers to a local vector.
    fl::ShellOpener previous = fl::SetShellOpener([&opened](const CString& target) {
        opened.push_back(target.GetString());
        return true;
    });
    WizSheet sheet;
    // Blanks, a semicolon and $(x) would each mean something to a shell. The test expects the name
    // to arrive as one unchanged string.
    sheet.SetLogFileName("/var/tmp/log with blanks; $(x).log");
    ASSERT_TRUE(sheet.Create());
    Pump();
    EXPECT_FALSE(sheet.GetButton(ID_WIZBACK)->IsWindowEnabled());
    EXPECT_TRUE(sheet.GetButton(ID_WIZNEXT)->IsWindowEnabled());

    sheet.SetActivePage(1);
    Pump();
    static_cast<CButton*>(sheet.GetPage(1)->GetDlgItem(IDC_OPEN_LOG))->Click();
    Pump();
    // Put back only after the pump, so that anything the click has posted still meets the
    // recording opener.
    fl::SetShellOpener(previous);
    EXPECT_EQ(opened, (std::vector<std::string>{"/var/tmp/log with blanks; $(x).log"}));
}

TEST_F(WizSheetTest, OpeningTheLogWithoutADesktopViewerNamesTheLogsPath) {
    // Collects the message boxes in a list in place of showing them, so that no box waits for a
    // user and its text can be read afterwards.
    fl::ScriptedDialogs dialogs;
    fl::ScopedDialogAnswers answers(&dialogs);
    // Returning false is how an opener reports that it could not open the target. That answer is
    // what should bring up the box.
    fl::ShellOpener previous = fl::SetShellOpener([](const CString&) { return false; });
    WizSheet sheet;
    sheet.SetLogFileName("/home/admin/.local/share/Norvellen/FerryLift/2026-12-14.log");
    ASSERT_TRUE(sheet.Create());
    sheet.SetActivePage(1);
    Pump();
    static_cast<CButton*>(sheet.GetPage(1)->GetDlgItem(IDC_OPEN_LOG))->Click();
    Pump();
    fl::SetShellOpener(previous);
    // An assertion and not an expectation, because the next check reads element 0 and must not run
    // on an empty list.
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_NE(std::string(dialogs.boxes[0].text.GetString()).find("/home/admin/.local/share/Norvellen/FerryLift/2026-12-14.log"),
              std::string::npos)
        << dialogs.boxes[0].text.GetString();
}

// The desktop's opener as the machine has it: a stand-in xdg-open on PATH that notes its
// argument and ends with the given status, or none at all. Its verdict is awaited without
// blocking the window; only a failure brings the box that names the log.
TEST_F(WizSheetTest, TheLogsOpenerIsAwaitedAndItsFailureNamesTheLog) {
    const std::string home = "/home/admin/.local/share/Norvellen/FerryLift/2026-12-14.log";
    // Status 0 should bring no box, while status 3 and a missing program should bring one. In the
    // last case the byte E9 followed by a slash is not valid UTF-8, so any conversion on the way
    // would change the path.
    const struct {
        const char* what;
        int exitStatus;   // -1: no xdg-open on PATH
        bool box;
        std::string logFile;
    } cases[] = {{"a viewer took it", 0, false, home},
                 {"no viewer for the file", 3, true, home},
                 {"no xdg-open", -1, true, home},
                 {"a path that is not UTF-8 is handed over byte for byte", 0, false, "/home/ren\xE9/2026-12-14.log"}};
    const char* oldPath = std::getenv("PATH");
    // Copied at once, since the pointer from getenv may not survive the setenv calls below. A PATH
    // that was not set is kept as an empty string.
    const std::string savedPath = oldPath ? oldPath : "";
    // With no opener of the test's own in place, the click goes down the real road, which looks
    // for xdg-open on PATH.
    fl::ShellOpener previous = fl::SetShellOpener(nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string& logFile = c.logFile;
        // A new directory for every case, so that neither the script nor the "opened" file of one
        // case can be found by the next.
        TempDir bin;
        if (c.exitStatus >= 0) {
            const std::string script = bin.file("xdg-open");
            // The script writes its first argument without a line end, so the file can be compared
            // with the path byte for byte. Its interpreter has an absolute path because PATH will
            // hold only this directory.
            fltest::WriteFile(script, "#!/bin/sh\nprintf '%s' \"$1\" > '" + bin.file("opened") + "'\nexit " +
                                          std::to_string(c.exitStatus) + "\n");
            // The file needs the execute bit, or it could not be started as a program and the case
            // would turn into a failure to launch.
            ASSERT_EQ(chmod(script.c_str(), 0700), 0);
        }
        // Replaces PATH and does not add to it, so an xdg-open installed on the machine cannot be
        // found in its place. This is also what makes the -1 case work, where the directory stays
        // empty.
        setenv("PATH", bin.path().c_str(), 1);
        fl::ScriptedDialogs dialogs;
        fl::ScopedDialogAnswers answers(&dialogs);
        {
            // The sheet lives in an inner block, so it is gone before PATH is restored and before
            // the boxes are counted, while the list of boxes outlives it.
            WizSheet sheet;
            sheet.SetLogFileName(logFile.c_str());
            ASSERT_TRUE(sheet.Create());
            sheet.SetActivePage(1);
            Pump();
            static_cast<CButton*>(sheet.GetPage(1)->GetDlgItem(IDC_OPEN_LOG))->Click();
            // Checked only where a program was started. With no xdg-open the failure may already
            // be known when the click returns.
            if (c.exitStatus >= 0) {
                EXPECT_TRUE(dialogs.boxes.empty()) << "the click returns before the opener ends";
            }
            // Waits until no opener is running. The pump after it handles whatever the end of the
            // process has posted, such as the request for the box.
            EXPECT_TRUE(fltest::PumpUntil([] { return fl::RunningShellOpens() == 0; }));
            Pump();
        }
        setenv("PATH", savedPath.c_str(), 1);
        if (c.exitStatus >= 0) {
            EXPECT_EQ(fltest::ReadFile(bin.file("opened")), logFile) << "one argument, as given";
        }
        ASSERT_EQ(dialogs.boxes.size(), c.box ? 1u : 0u);
        if (c.box) {
            EXPECT_STREQ(dialogs.boxes[0].text, ("The log file could not be opened with the desktop's viewer "
                                                  "(xdg-open).\r\nIt is here:\r\n" + logFile).c_str());
        }
    }
    fl::SetShellOpener(previous);
}

// A path longer than the field shows its end (the day's file) and whole in the tooltip.
TEST_F(WizSheetTest, TheLogFieldShowsTheEndOfTheLogsPath) {
    const std::string logFile = "/home/administrator/.local/share/Norvellen/FerryLift/logs/of/a/long/path/2026-12-14.log";
    WizSheet sheet;
    sheet.SetLogFileName(logFile.c_str());
    ASSERT_TRUE(sheet.Create());
    sheet.SetActivePage(1);
    Pump();
    auto* field = dynamic_cast<CEdit*>(sheet.GetPage(1)->GetDlgItem(IDC_LOGFILE));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->GetWindowTextString(), logFile.c_str());
    // -1 is no valid position, so a GetSel that leaves the values alone cannot pass for a result.
    int start = -1, end = -1;
    field->GetSel(start, end);
    // Start and end both equal the length of the text: an empty selection with the caret behind
    // the last character, which brings the end of the path into view.
    EXPECT_EQ(start, int(logFile.size()));
    EXPECT_EQ(end, int(logFile.size()));
    EXPECT_EQ(fl::GetToolTip(field), logFile.c_str());
}

TEST_F(WizSheetTest, TheHeaderBandSpansThePageAreasWholeWidth) {
    WizSheet sheet;
    ASSERT_TRUE(sheet.Create());
    sheet.SetActivePage(2);
    Pump();
    CPropertyPage* page = sheet.GetPage(2);
    RECT client;
    page->GetClientRect(&client);
    CBitmap header;
    ASSERT_TRUE(header.LoadBitmap(IDB_HEADER));
    BITMAP info;
    header.GetBitmap(&info);
    // A precondition of the checks below: if the picture reached the right edge, they would
    // compare the picture with itself and prove nothing about the band beyond it.
    ASSERT_GT(client.right, info.bmWidth) << "the page area is wider than the picture";
    CDC dc;
    ASSERT_TRUE(dc.CreateImage(client.right, client.bottom));
    // Draws the page into an image in memory, so the pixels can be read whatever is on the screen.
    ASSERT_TRUE(page->PrintWindow(&dc));
    for (int y : {4, 30, 45}) {
        const COLORREF edge = dc.GetPixel(client.right - 1, y);
        // At three heights the last column of the page must have the colour of the picture's last
        // column, so the band carries on from the picture. It must also differ from the plain
        // dialog colour, which would mean that no band was drawn there.
        EXPECT_EQ(edge, dc.GetPixel(info.bmWidth - 1, y)) << "row " << y;
        EXPECT_NE(edge, GetSysColor(COLOR_3DFACE)) << "row " << y;
    }
}

// A page of the base class alone, to watch its header.
class HeaderPage : public CWizPage {
public:
    HeaderPage() : CWizPage(kHeaderLayout) {}
};

TEST_F(WizSheetTest, HeaderTextsAppearWhenThePageIsMadeAndChangeAtOnceLater) {
    CPropertySheet sheet("Header");
    // The second page is there only to be switched to, so that the first can be left and shown
    // again.
    HeaderPage one, two;
    // Set before any window exists, so the page has to keep the texts and put them into its
    // controls once they are made.
    one.SetHeaderText("Early title", "Early subtitle");
    sheet.AddPage(&one);
    sheet.AddPage(&two);
    ASSERT_TRUE(sheet.Create());
    Pump();
    ASSERT_NE(one.GetTitleStatic(), nullptr);
    EXPECT_STREQ(one.GetTitleStatic()->GetWindowTextString(), "Early title");
    EXPECT_STREQ(one.GetSubtitleStatic()->GetWindowTextString(), "Early subtitle");
    // No pump follows before the checks: with the window in place the new texts must be there when
    // the call returns.
    one.SetHeaderText("Later", "At once");
    EXPECT_STREQ(one.GetTitleStatic()->GetWindowTextString(), "Later");
    EXPECT_STREQ(one.GetSubtitleStatic()->GetWindowTextString(), "At once");
    EXPECT_EQ(one.GetTitleFont()->Weight(), FW_BOLD);

    const CFont* font = one.GetTitleFont();
    sheet.SetActivePage(1);
    Pump();
    sheet.SetActivePage(0);
    Pump();
    EXPECT_EQ(one.GetTitleFont(), font) << "a page shown again keeps its fonts";
}

// A link whose results the sheet's message hands over; it wakes nobody itself.
class QueuedLink : public CLink {
public:
    int opened = 0;
    void OnOpened() override { ++opened; }
    void Post() override {}
    // Queues an "opened" result for this link, so a drain shows up as one more call of OnOpened.
    // The result is handed over to the queue and not touched here again. As Post does nothing,
    // only the test decides when the sheet hears of it.
    void Queue() {
        auto* r = new CLinkResult;
        r->event = CHAN_EVENT_OPENED;
        r->link = this;
        Link_QueueResult(r);
    }
};

TEST_F(WizSheetTest, LinkMessageDrainsTheQueueOnlyForItsCode) {
    WizSheet sheet;
    ASSERT_TRUE(sheet.Create());
    QueuedLink link;
    link.Queue();
    // The code is accepted in either parameter: first here in the first one, then below in the
    // second. The third message carries other numbers in both, so the count stays at 2 and one
    // result stays queued.
    sheet.PostMessage(WM_USER, LINK_EVENTS_QUEUED, 0);
    Pump();
    EXPECT_EQ(link.opened, 1);
    link.Queue();
    sheet.PostMessage(WM_USER, 0, LINK_EVENTS_QUEUED);
    Pump();
    EXPECT_EQ(link.opened, 2);
    link.Queue();
    sheet.PostMessage(WM_USER, 1024, 1026);
    Pump();
    EXPECT_EQ(link.opened, 2);
    EXPECT_EQ(Link_QueuedResults(), 1u);
    // Empties the queue by hand. The result left over points to the local link, which must not be
    // reached after the test ends.
    Link_DrainEvents();
    EXPECT_EQ(link.opened, 3);
}

TEST_F(WizSheetTest, ManualEntriesHangUnderGlobalAndAKnownDatasourceIsRefused) {
    TempDir first, second;
    WizSheet sheet;
    sheet.SetMode(MODE_UPGRADE, 1);
    // Builds a chain of three entries: gw1 under gw1_cluster under GLOBAL. The checks below climb
    // it from the returned gateway by its parents.
    CGatewayEntry* gw = sheet.CreateManualEntry("ManualSheetTestA", first.path().c_str(), "gw1", 1, 0);
    ASSERT_NE(gw, nullptr);
    EXPECT_EQ(sheet.GetCurrentEntry(), gw);
    EXPECT_STREQ(gw->GetName(), "gw1");
    ASSERT_NE(gw->GetParentEntry(), nullptr);
    EXPECT_STREQ(gw->GetParentEntry()->GetName(), "gw1_cluster");
    EXPECT_STREQ(gw->GetParentEntry()->GetEntryType(), "CLUSTER");
    ASSERT_NE(gw->GetParentEntry()->GetParentEntry(), nullptr);
    EXPECT_STREQ(gw->GetParentEntry()->GetParentEntry()->GetName(), "GLOBAL");
    EXPECT_STREQ(gw->GetParentEntry()->GetParentEntry()->GetEntryType(), "NAMESPACE");
    EXPECT_STREQ(gw->GetParentEntry()->GetParentEntry()->GetLastModified(), "2008-03-01 03:01");
    CDataSource* ds = GetDataSourceList().Find("ManualSheetTestA");
    ASSERT_NE(ds, nullptr);
    EXPECT_FALSE(fltest::ReadFile(first.file("gw1_cluster.ovk")).empty());
    // The manual gateway's version can be saved into the datasource written for it.
    gw->SetCoreVersion("9.00.00");
    EXPECT_EQ(gw->SaveCoreVersion(), 1);
    EXPECT_NE(fltest::ReadFile(first.file("gw1.ovk")).find("9.00.00"), std::string::npos);
    // And the datasource builds its entries like any other.
    ASSERT_EQ(GatewayEntries_Load(ds), 1);
    ASSERT_NE(ds->m_root, nullptr);
    CGatewayEntry* cluster = ds->m_root->GetFirstMember();
    ASSERT_NE(cluster, nullptr);
    EXPECT_STREQ(cluster->GetName(), "gw1_cluster");
    ASSERT_NE(cluster->GetFirstMember(), nullptr);
    EXPECT_STREQ(cluster->GetFirstMember()->GetName(), "gw1");
    EXPECT_STREQ(cluster->GetFirstMember()->GetCoreVersion(), "9.00.00");
    GatewayEntries_Free(ds);

    // The name is known now: refused before anything is written.
    EXPECT_EQ(sheet.CreateManualEntry("manualsheettesta", second.path().c_str(), "gw2", 0, 0), nullptr);
    // A refused call also leaves the sheet without a manual entry, although the first call had
    // made one.
    EXPECT_EQ(sheet.GetManualEntry(), nullptr);
    EXPECT_EQ(fltest::ReadFile(second.file("GLOBAL.ovk")), "");
}

// A page that counts what reaches it from the sheet.
class ListeningPage : public CWizPage {
public:
    ListeningPage() : CWizPage(kHeaderLayout) {}
    int entryChanged = 0, entryReleased = 0, convertMessages = 0;
    void OnEntryChanged(CGatewayEntry*) override { ++entryChanged; }
    void OnEntryReleased(CGatewayEntry*) override { ++entryReleased; }
    void OnConvertMessage(const char*) override { ++convertMessages; }
};

TEST_F(WizSheetTest, PageNotificationsReachOnlyPagesThatHaveAWindow) {
    // Two listening pages at the end of the list: one shown, so it has its window, one not.
    ListeningPage made, notMade;
    // Declared after the two pages, so the sheet is destroyed first and never holds the address of
    // a page that is gone.
    WizSheet sheet;
    sheet.AddPage(&made);
    sheet.AddPage(&notMade);
    ASSERT_TRUE(sheet.Create());
    sheet.SetActivePage(&made);
    Pump();
    ASSERT_TRUE(made.IsCreated());
    ASSERT_FALSE(notMade.IsCreated());

    // A made-up address that is only handed on. The listening pages ignore the argument, and
    // nothing on this path may dereference it.
    CGatewayEntry* entry = reinterpret_cast<CGatewayEntry*>(uintptr_t{0x10000});
    // 13 is the whole list, the 11 pages of a new sheet plus the two added here. The result counts
    // pages without a window too, so it does not tell how many were notified.
    EXPECT_EQ(sheet.NotifyEntryChanged(entry), 13);
    EXPECT_EQ(sheet.NotifyEntryReleased(entry), 13);
    EXPECT_EQ(sheet.NotifyConvertMessage("note"), 13);
    EXPECT_EQ(sheet.NotifyConvertMessage("another"), 13);
    for (ListeningPage* page : {&made, &notMade}) {
        const bool heard = page == &made;
        EXPECT_EQ(page->entryChanged, heard ? 1 : 0);
        EXPECT_EQ(page->entryReleased, heard ? 1 : 0);
        EXPECT_EQ(page->convertMessages, heard ? 2 : 0);
    }
}

// A configuration with the two places the sheet creates items in.
struct CreatedItemsDocument {
    // Must stay the first member: the others are built with its address, and members are
    // initialised in the order of their declaration.
    CFWCfg doc;
    TestSect* automatic = new TestSect(&doc, "AUTOCREATED_XMLOBJECTS");
    TestGroup* settings = new TestGroup(&doc, "SETTINGS");
    TestSubSect* remoteAdmin = new TestSubSect(&doc, "RemoteAdmin");
    CreatedItemsDocument() {
        new TestSect(&doc, "REMOTES");
        settings->AddSubSect(remoteAdmin);
    }
};

// A released entry's document: the pages hear the release (the conversion page joins a write of
// the document on its worker there) before the sheet forgets the document and reads the items
// made in it. Before, the sheet forgot it first.
TEST_F(WizSheetTest, ThePagesLetGoOfAReleasedEntryBeforeTheSheetForgetsItsDocument) {
    struct OrderPage : ListeningPage {
        WizSheet* sheet = nullptr;
        unsigned generationHeard = 0;
        void OnEntryReleased(CGatewayEntry* entry) override {
            ListeningPage::OnEntryReleased(entry);
            // Notes the sheet's generation at the very moment of the call. If it still equals the
            // number read before the release, the sheet had not yet let go of the document.
            generationHeard = sheet->GetDocumentGeneration();
        }
    } page;
    WizSheet sheet;
    page.sheet = &sheet;
    sheet.AddPage(&page);
    ASSERT_TRUE(sheet.Create());
    sheet.SetActivePage(&page);
    Pump();
    CreatedItemsDocument d;
    auto* entry = new CGatewayEntry;
    entry->SetCfgDocument(&d.doc);
    ASSERT_NE(GetGatewayEntryEvents(), nullptr);
    const unsigned before = sheet.GetDocumentGeneration();
    // Sent through the registered receiver of entry events and not by a call on the sheet, so the
    // test also covers that the sheet is the one listening.
    GetGatewayEntryEvents()->EntryReleased(entry);
    EXPECT_EQ(page.entryReleased, 1);
    EXPECT_EQ(page.generationHeard, before) << "the sheet forgot the document before the page let go of it";
    EXPECT_GT(sheet.GetDocumentGeneration(), before) << "the document is forgotten after";
    // The document is a member of a local object, so it is taken back from the entry before the
    // entry is deleted.
    entry->TakeCfgDocument();   // the test's own document
    delete entry;
}

TEST_F(WizSheetTest, CreatedItemsAreMadeOnceInTheirOwnSectionUntilCleared) {
    using Getter = CFWCfgItem* (WizSheet::*)();
    // Slot order, with where each item lives: true the automatic objects, false RemoteAdmin.
    const struct {
        Getter get;
        bool automatic;
    } slots[WizSheet::kCreatedItemCount] = {
        {&WizSheet::GetAutoUserDatabase, true},       {&WizSheet::GetAutoRemoteMgmtHttp, true},
        {&WizSheet::GetWebUIBeforeRulesSetting, false}, {&WizSheet::GetHttpsCertificateSetting, false},
        {&WizSheet::GetAutoHttpsCertificate, true},   {&WizSheet::GetHttpPortSetting, false},
        {&WizSheet::GetHttpsPortSetting, false},      {&WizSheet::GetAutoRemoteMgmtSsh, true},
        {&WizSheet::GetSshBeforeRulesSetting, false}, {&WizSheet::GetAutoMemoryLogReceiver, true},
        {&WizSheet::GetAutoComPortDevice, true},      {&WizSheet::GetAutoAlgorithmLists, true},
    };
    CreatedItemsDocument d;
    CGatewayEntry* entry = new CGatewayEntry;
    entry->SetCfgDocument(&d.doc);
    WizSheet sheet;
    for (const auto& slot : slots) EXPECT_EQ((sheet.*slot.get)(), nullptr) << "no entry, no item";
    sheet.SetChosenEntry(entry);

    std::vector<CFWCfgItem*> first;
    for (const auto& slot : slots) {
        CFWCfgItem* item = (sheet.*slot.get)();
        ASSERT_NE(item, nullptr);
        // The cast gives both branches of the choice a common base type, since the two sections
        // are of different classes.
        EXPECT_EQ(item->GetSection(), slot.automatic ? static_cast<CFWCfgSect*>(d.automatic) : d.remoteAdmin)
            << "slot " << first.size();
        for (CFWCfgItem* earlier : first) EXPECT_NE(item, earlier);
        first.push_back(item);
    }
    EXPECT_EQ(d.automatic->GetItemCount(), 7);
    EXPECT_EQ(d.remoteAdmin->GetItemCount(), 5);
    // Back and forth: each getter answers its own item again, and nothing new is made.
    for (int i = WizSheet::kCreatedItemCount - 1; i >= 0; --i) EXPECT_EQ((sheet.*slots[i].get)(), first[size_t(i)]);
    EXPECT_EQ(d.automatic->GetItemCount() + d.remoteAdmin->GetItemCount(), 12);

    sheet.ClearCreatedItems();
    // Clearing makes the sheet forget its items but leaves them in the document. The next call
    // therefore makes a second one, and the section grows from 7 to 8.
    EXPECT_NE((sheet.*slots[0].get)(), first[0]);
    EXPECT_EQ(d.automatic->GetItemCount(), 8);

    // Without the RemoteAdmin group the settings have nowhere to go.
    d.settings->DetachSubSect(d.remoteAdmin);
    // Needed before the next check, as the getter would otherwise answer with the item it
    // remembers and never look for the missing group.
    sheet.ClearCreatedItems();
    EXPECT_EQ(sheet.GetHttpPortSetting(), nullptr);
    EXPECT_NE(sheet.GetAutoComPortDevice(), nullptr);
    // Once detached, the group no longer hangs in the document's tree, so the test deletes it
    // itself.
    delete d.remoteAdmin;
    entry->TakeCfgDocument();   // the test's own document
    delete entry;
}

TEST_F(WizSheetTest, SettingsPageValuesAnswerWhatWasSet) {
    WizSheet sheet;
    EXPECT_FALSE(sheet.IsWebAdminRequested());
    EXPECT_EQ(sheet.GetHttpsPortSetting(), nullptr) << "no entry, no item";
    // The first value is for web administration and the second for SSH. They are set differently
    // so that a mix-up of the two would show.
    sheet.SetAdminRequests(true, false);
    sheet.SetUseDefaultAdvancedSettings(false);
    EXPECT_TRUE(sheet.IsWebAdminRequested());
    EXPECT_FALSE(sheet.IsSshAdminRequested());
    EXPECT_FALSE(sheet.UseDefaultAdvancedSettings());
}

}  // namespace

namespace {

class WizSheetRunTest : public apptest::WizardTest {};

TEST_F(WizSheetRunTest, ConverterMessagesReachThePagesOnlyWhileTheWizardIsUp) {
    // Delivers whatever earlier tests may have left queued, so that the log checked below holds
    // only the two messages added here.
    FlushCfgMessages();
    CConvertCfgPage* convert = nullptr;
    // The callback runs while the wizard is up, and the call returns once it is gone. The page
    // pointer is therefore used only inside the callback.
    apptest::RunWizard([&](WizSheet& sheet) {
        sheet.SetActivePage(7);   // the conversion page: its current row takes the messages
        Pump();
        convert = dynamic_cast<CConvertCfgPage*>(sheet.GetPage(7));
        ASSERT_NE(convert, nullptr);
        AddCfgMessage(CFGMSG_WARNING, "Interface lan: no address");
        AddCfgMessage(CFGMSG_INFO, "Kept as text");
        // Adding only queues a message, and the flush delivers it. Both then stand in row 0's log
        // in the order they were added, each with its severity in front and a line end behind.
        FlushCfgMessages();
        EXPECT_EQ(convert->GetTasks().GetAt(0)->GetLog(), "WARNING: Interface lan: no address\r\nINFO: Kept as text\r\n");
    });
    // The sheet is gone: a flush reaches nobody (and nothing dangles).
    AddCfgMessage(CFGMSG_ERROR, "After the wizard");
    FlushCfgMessages();
}

}  // namespace
