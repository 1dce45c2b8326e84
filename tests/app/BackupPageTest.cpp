// The backup page and the run engine of the transfer pages in a real sheet: events of the
// transfer document (through a recording stand-in for its operations) drive the rows one
// download after the other, then the backup package; images, progress cells, row logs,
// totals and buttons follow.
#include "app/pages/CCreateBackupPage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "app/WizSheet.h"
#include "cfgmodel/core/CFWCfg.h"
#include "mgmtdb/CDataSource.h"
#include "mgmtdb/CGatewayEntry.h"
#include "platform/Clock.h"
#include "platform/ui/CommonDialogs.h"
#include "tests/app/PrivateRegistry.h"
#include "tests/app/RecordingTransferOps.h"
#include "tests/app/WizardRun.h"
#include "tests/support/TestSupport.h"

namespace {

using apptest::Pump;
using fltest::TempDir;

// Index of the page under test in the sheet. The tests also reach its neighbours by arithmetic:
// index 2 to leave the page and come back, index 4 as the place where Next must arrive. If the
// page order of the sheet changes, the dynamic_cast in Run fails first.
constexpr int kBackupPage = 3;
using apptest::kRecord;


// Each test gets a fresh fixture, so the recorded downloads, package count and event queue start
// empty. A test passes its steps to Run as a lambda, feeds the run one event at a time through
// Event, and may check the returned day log after the wizard has closed.
class BackupPageTest : public apptest::WizardTest {
protected:
    // The base class is set up first, then datasources left by an earlier test are forgotten. The
    // entry files are all in the folder before the datasource is registered under the name Gateway
    // looks up. Two gateways exist because one test switches from gw1 to gw2.
    void SetUp() override {
        apptest::WizardTest::SetUp();
        apptest::ForgetDatasources();
        apptest::WriteEntryFile(ds_, "GLOBAL", "ENTRYTYPE NAMESPACE\r\nPARENT \r\n");
        // Loopback addresses: the ping never sends to them.
        for (const char* name : {"gw1", "gw2"})
            apptest::WriteEntryFile(ds_, name, "ENTRYTYPE FIREWALL\r\nPARENT GLOBAL\r\nIPADDRESS 127.0.0.8\r\n"
                                               "FWCOREVERSION 8.90.00\r\n");
        apptest::RegisterDatasource(1, "Backup", ds_);
    }

    // Looks the entry up afresh on every call and walks only the direct members of the root, which
    // suffices because both gateways have GLOBAL as parent. Returns null when the datasource, its
    // root or the name is missing.
    static CGatewayEntry* Gateway(const char* name) {
        CDataSource* ds = GetDataSourceList().Find("Backup");
        for (CGatewayEntry* m = ds && ds->m_root ? ds->m_root->GetFirstMember() : nullptr; m;
             m = ds->m_root->GetNextMember(m))
            if (m->GetName() == name) return m;
        return nullptr;
    }

    // Shows the backup page for gw1 and lets `drive` act; the day's records afterwards.
    template <typename Drive>
    std::vector<std::string> Run(bool withOps, Drive drive) {
        // A fatal assertion leaves only the function it stands in. One that fails inside `drive`
        // therefore ends the test's own steps, while the resets after the call still run and the
        // day log is still returned.
        apptest::RunWizard([&](WizSheet& sheet) {
            // The sheet holds its own transfer document from the start; the tests put the
            // recording stand-in in its place, or nothing at all.
            EXPECT_EQ(sheet.GetTransferOps(), &sheet.GetTransferDocument());
            // The operations and the chosen entry must be in place before the page is activated,
            // because activation alone starts the run: the first download is already recorded when
            // `drive` is called. With null operations the page reports that it cannot transfer.
            sheet.SetTransferOps(withOps ? &ops_ : nullptr);
            sheet.SetChosenEntry(Gateway("gw1"));
            sheet.SetActivePage(kBackupPage);
            Pump();
            auto* page = dynamic_cast<CCreateBackupPage*>(sheet.GetPage(kBackupPage));
            ASSERT_NE(page, nullptr);
            drive(sheet, *page);
            sheet.SetChosenEntry(nullptr);
            sheet.SetTransferOps(nullptr);
        });
        return DayLog();
    }
    // An event of the transfer document, as the sheet forwards it.
    void Event(WizSheet& sheet, int code, int value = 0, const char* text = "") {
        // The event is queued before the sheet is told, because the notice names only the kind of
        // event and the record. Code, value and text are found nowhere but in the queue.
        ops_.events.push_back({code, 0, value, text});
        sheet.OnTransferEvent(XFER_EVENT_REPORT, kRecord);
        // Messages posted by the handler are worked off here, so a test can check rows and buttons
        // right after Event returns.
        Pump();
    }
    static bool Enabled(WizSheet& sheet, int id) { return sheet.GetButton(id)->IsWindowEnabled() != FALSE; }

    // Records what the page asks for and supplies the queued events. Nothing is really
    // transferred, so a download ends only when a test sends a success or an error for it.
    apptest::RecordingTransferOps ops_;
    TempDir ds_;
};

const std::vector<std::string> kFiles = {"fwcore.cfx", "bootmenu.cfx", "cli.cfx",     "editor.cfx",
                                         "fwloader.cfx", "fwldr.cfg",  "pcisupp.dat", "fwcore.cfg"};

TEST_F(BackupPageTest, EveryFileIsDownloadedInTurnThenThePackageIsWritten) {
    const std::vector<std::string> log = Run(true, [&](WizSheet& sheet, CCreateBackupPage& page) {
        CTaskListCtrl& list = page.GetTaskList();
        ASSERT_EQ(list.GetItemCount(), 9);
        EXPECT_EQ(list.GetItemText(0, 0), " Tarnwick Executable");
        EXPECT_EQ(list.GetItemText(8, 0), " Backup Package");
        // Exactly one download at this point shows that the rows run one after the other and are
        // not all requested at the start.
        EXPECT_EQ(ops_.downloads, std::vector<std::string>{"fwcore.cfx"});
        EXPECT_EQ(sheet.GetWorkingPage(), WORKING_BACKUP);
        EXPECT_FALSE(Enabled(sheet, ID_WIZBACK));
        EXPECT_FALSE(Enabled(sheet, ID_WIZNEXT));

        // Progress: the cell starts, says "Working", the row works.
        Event(sheet, XFER_CODE_DOWNLOADING, 40);
        EXPECT_TRUE(list.IsProgressOn(0, 1));
        EXPECT_EQ(list.GetPercent(0, 1), 40);
        EXPECT_EQ(list.GetItemText(0, 1), "Working");
        EXPECT_EQ(list.GetItemImage(0), TASK_IMAGE_WORKING);
        Event(sheet, XFER_CODE_SUCCESS);
        EXPECT_EQ(list.GetItemImage(0), TASK_IMAGE_DONE);
        EXPECT_EQ(list.GetItemText(0, 1), "Done");
        // A file that is not required may fail; the run goes on.
        Event(sheet, XFER_CODE_ERROR, 0, "File not found");
        EXPECT_EQ(list.GetItemImage(1), TASK_IMAGE_INFO);
        // A warning stays visible after "Done".
        Event(sheet, XFER_CODE_CONNECTING, 10);
        Event(sheet, XFER_CODE_WARNING, 0, "Short read, retried");
        Event(sheet, XFER_CODE_SUCCESS);
        EXPECT_EQ(list.GetItemImage(2), TASK_IMAGE_WARNING);
        // Rows 0 to 2 are finished, so these four successes close rows 3 to 6 and leave row 7,
        // fwcore.cfg, as the one under way.
        for (int row = 3; row < 7; ++row) Event(sheet, XFER_CODE_SUCCESS);
        EXPECT_EQ(page.GetPhase(), 2) << "the last download is under way";
        EXPECT_EQ(ops_.packages, 0) << "the package waits for fwcore.cfg";
        // The configuration loaded with a note: the note image stays after "Done".
        Event(sheet, XFER_CODE_ENTRY_INFO, 0, "Unknown setting kept as text");
        // This one success ends row 7 and also carries the run through the package: no further
        // event is sent before row 8 is checked as done.
        Event(sheet, XFER_CODE_SUCCESS);
        EXPECT_EQ(list.GetItemImage(7), TASK_IMAGE_INFO);
        EXPECT_EQ(ops_.packages, 1);
        EXPECT_EQ(list.GetItemImage(8), TASK_IMAGE_DONE);
        EXPECT_EQ(list.GetPercent(8, 1), 100);
        // The current row stays on the last one after the run has ended; it does not move past the
        // list.
        EXPECT_EQ(page.GetCurrentRow(), 8);
        EXPECT_EQ(ops_.downloads, kFiles);
        EXPECT_EQ(page.GetErrorCount(), 0);
        // Only row 2 counts here. The total line in the log uses another count: the warning of row
        // 2 plus the information images of rows 1 and 7 make 3.
        EXPECT_EQ(page.GetWarningCount(), 1);
        EXPECT_TRUE(Enabled(sheet, ID_WIZBACK));
        EXPECT_TRUE(Enabled(sheet, ID_WIZNEXT));
        EXPECT_NE(std::string(page.GetTasks().GetAt(1)->GetLog().GetString())
                      .find("INFO(Was ERROR, but object not required): File not found"),
                  std::string::npos);
        // Selecting a row shows its log.
        list.SetItemState(8, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        Pump();
        EXPECT_EQ(page.GetDlgItem(IDC_BACKUP_LOG)->GetWindowTextString(), page.GetTasks().GetAt(8)->GetLog());
        EXPECT_NE(std::string(page.GetTasks().GetAt(8)->GetLog().GetString()).find("Backup package written"),
                  std::string::npos);
    });
    // Keeps only the lines of the run, in their order, so other entries of the day log don't
    // disturb the comparison. No prefix is the beginning of another, so a line is taken at most
    // once.
    std::vector<std::string> lines;
    for (const std::string& r : log)
        for (const char* prefix : {"Start Downloading", "INFO", "WARNING", "ERROR", "Creating", "Total", "Backup package"})
            if (r.rfind(prefix, 0) == 0) lines.push_back(r);
    // The two blanks after "Start Downloading" belong to the expected text; the row labels
    // themselves begin with a blank. Since whole lists are compared, an extra, missing or
    // misplaced line fails the test.
    std::vector<std::string> expected = {
        "Start Downloading  Tarnwick Executable (fwcore.cfx)", "Start Downloading  Boot Menu (bootmenu.cfx)",
        "INFO(Was ERROR, but object not required): File not found", "Start Downloading  Tarnwick CLI (cli.cfx)",
        "WARNING: Short read, retried", "Start Downloading  Tarnwick Editor (editor.cfx)",
        "Start Downloading  Tarnwick Loader (fwloader.cfx)", "Start Downloading  Loader Configuration (fwldr.cfg)",
        "Start Downloading  Network Drivers (pcisupp.dat)", "Start Downloading  Configuration File (fwcore.cfg)",
        "INFO: Unknown setting kept as text", "Creating Backup package", "Backup package written",
        // The total counts what the rows show: the warning and both information images.
        "Total: 0 error(s),  3 warning(s)"};
    EXPECT_EQ(lines, expected);
}

// The log pane shows the selected row's log as it grows: from the start the selection follows
// the row being worked on; a row the user picks stays in the pane while the run goes on.
TEST_F(BackupPageTest, TheLogPaneFollowsTheRunUntilTheUserPicksARow) {
    Run(true, [&](WizSheet& sheet, CCreateBackupPage& page) {
        CTaskListCtrl& list = page.GetTaskList();
        // Both helpers read the current text at each call, because pane and row log change with
        // every event.
        const auto pane = [&] { return std::string(page.GetDlgItem(IDC_BACKUP_LOG)->GetWindowTextString().GetString()); };
        const auto rowLog = [&](int row) { return std::string(page.GetTasks().GetAt(row)->GetLog().GetString()); };
        EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 0);
        EXPECT_EQ(pane(), rowLog(0));
        EXPECT_NE(pane().find("Start Downloading  Tarnwick Executable (fwcore.cfx)"), std::string::npos);
        Event(sheet, XFER_CODE_WARNING, 0, "Slow link");
        EXPECT_NE(pane().find("WARNING: Slow link"), std::string::npos) << pane();
        Event(sheet, XFER_CODE_SUCCESS);
        // The success closed row 0 and started row 1, and the selection moved along because it was
        // still on the row being worked on.
        EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1);
        EXPECT_EQ(pane(), rowLog(1));
        // The user reads row 0; the run goes on without taking the pane away.
        list.SetItemState(1, 0, LVIS_SELECTED | LVIS_FOCUSED);
        // The third argument names the state bits to change and the second their new values. Row 1
        // was cleared with 0 first, so row 0 is now the only selected row.
        list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        Pump();
        // Ends row 1 and starts row 2, so the progress event after it belongs to row 2 while the
        // user's choice of row 0 must hold.
        Event(sheet, XFER_CODE_SUCCESS);
        Event(sheet, XFER_CODE_DOWNLOADING, 30);
        EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 0);
        EXPECT_EQ(pane(), rowLog(0));
        // Back on the working row, the pane shows its log as it grows again.
        list.SetItemState(0, 0, LVIS_SELECTED | LVIS_FOCUSED);
        list.SetItemState(2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        Pump();
        Event(sheet, XFER_CODE_WARNING, 0, "Retrying");
        EXPECT_EQ(pane(), rowLog(2));
        EXPECT_NE(pane().find("WARNING: Retrying"), std::string::npos) << pane();
    });
}

TEST_F(BackupPageTest, ARequiredFileThatFailsStopsTheRunAndOnlyCancelIsLeft) {
    Run(true, [&](WizSheet& sheet, CCreateBackupPage& page) {
        // The count is taken before the error, so only the close caused by the failure is
        // measured, whatever starting the run has already added.
        const int closedBefore = ops_.closeAll;
        Event(sheet, XFER_CODE_ERROR, 0, "Connection lost");
        CTaskListCtrl& list = page.GetTaskList();
        EXPECT_EQ(list.GetItemImage(0), TASK_IMAGE_ERROR);
        EXPECT_EQ(ops_.closeAll, closedBefore + 1);
        EXPECT_EQ(ops_.downloads.size(), 1u) << "no later row starts";
        EXPECT_EQ(page.GetErrorCount(), 1);
        EXPECT_NE(std::string(page.GetTasks().GetAt(0)->GetLog().GetString()).find("ERROR: Connection lost"),
                  std::string::npos);
        EXPECT_FALSE(Enabled(sheet, ID_WIZBACK));
        EXPECT_FALSE(Enabled(sheet, ID_WIZNEXT));
        EXPECT_TRUE(Enabled(sheet, IDCANCEL));
    });
}

TEST_F(BackupPageTest, AFailedPackageWriteIsAnErrorOfTheRun) {
    ops_.packageOk = false;
    const std::vector<std::string> log = Run(true, [&](WizSheet& sheet, CCreateBackupPage& page) {
        // The first eight rows succeed; the eighth success triggers the package write, which fails
        // because packageOk was cleared before the run.
        for (size_t i = 0; i < kFiles.size(); ++i) Event(sheet, XFER_CODE_SUCCESS);
        EXPECT_EQ(page.GetTaskList().GetItemImage(8), TASK_IMAGE_ERROR);
        EXPECT_EQ(page.GetErrorCount(), 1);
        EXPECT_FALSE(Enabled(sheet, ID_WIZNEXT));
    });
    // Three lines must follow each other directly: the error with its prefix, the bare message,
    // then the total.
    const auto at = std::find(log.begin(), log.end(), "ERROR: No room for the package");
    ASSERT_NE(at, log.end());
    ASSERT_LT(at + 2, log.end());
    EXPECT_EQ(*(at + 1), "No room for the package");
    EXPECT_EQ(*(at + 2), "Total: 1 error(s),  0 warning(s)");
}

TEST_F(BackupPageTest, TheSameGatewayIsNotFetchedAgainAnotherOneIs) {
    Run(true, [&](WizSheet& sheet, CCreateBackupPage& page) {
        for (size_t i = 0; i < kFiles.size(); ++i) Event(sheet, XFER_CODE_SUCCESS);
        ASSERT_TRUE(Enabled(sheet, ID_WIZNEXT));
        CGatewayEntry* gw1 = Gateway("gw1");
        gw1->SetCfgDocument(new CFWCfg("gw1", "127.0.0.8", 1, "", 0, 0x100000, 8900000, nullptr, "", nullptr));
        sheet.SetActivePage(kBackupPage - 1);
        Pump();
        // Emptied while the page is inactive, so any entry found after the return must come from a
        // new fetch.
        ops_.downloads.clear();
        sheet.SetActivePage(kBackupPage);
        Pump();
        EXPECT_TRUE(ops_.downloads.empty());
        EXPECT_TRUE(Enabled(sheet, ID_WIZBACK));
        EXPECT_TRUE(Enabled(sheet, ID_WIZNEXT));
        // Next needs the gateway's platform in its configuration: X86 here.
        sheet.OnButton(ID_WIZNEXT);
        Pump();
        EXPECT_EQ(sheet.GetActiveIndex(), kBackupPage + 1);
        EXPECT_EQ(sheet.GetWorkingPage(), WORKING_NONE);

        // Another gateway: the old document goes, every file is fetched again.
        sheet.SetChosenEntry(Gateway("gw2"));
        sheet.SetActivePage(kBackupPage);
        Pump();
        EXPECT_FALSE(gw1->HasConfigDocument());
        EXPECT_EQ(ops_.downloads, std::vector<std::string>{"fwcore.cfx"});
        EXPECT_EQ(page.GetPageEntry(), Gateway("gw2"));
        EXPECT_FALSE(Enabled(sheet, ID_WIZNEXT));
        // The row was done for gw1 and is reset for gw2. It waits although its download has been
        // requested, since no progress event has arrived yet.
        EXPECT_EQ(page.GetTaskList().GetItemImage(0), TASK_IMAGE_WAITING);
    });
}

TEST_F(BackupPageTest, NextWithoutAKnownPlatformIsRefused) {
    const std::vector<std::string> log = Run(true, [&](WizSheet& sheet, CCreateBackupPage&) {
        // All rows succeed first, so Next is enabled and the refusal comes from pressing it, not
        // from a failed run.
        for (size_t i = 0; i < kFiles.size(); ++i) Event(sheet, XFER_CODE_SUCCESS);
        Gateway("gw1")->SetCfgDocument(new CFWCfg("gw1", "127.0.0.8", 1, "", 0, 0, 8900000, nullptr, "", nullptr));
        sheet.OnButton(ID_WIZNEXT);
        Pump();
        EXPECT_EQ(sheet.GetActiveIndex(), kBackupPage);
        ASSERT_EQ(dialogs_.boxes.size(), 1u);
        EXPECT_STREQ(dialogs_.boxes[0].text, "Could not determine platform for this Wardhollow\r\nThis wizard only "
                                             "supports upgrades from Tarnwick version 8.60.01 and later");
        EXPECT_EQ(dialogs_.boxes[0].type & MB_ICONMASK, UINT(MB_ICONSTOP));
        // The document set by this test is taken off the gateway again before the wizard closes.
        Gateway("gw1")->SetCfgDocument(nullptr);
    });
    EXPECT_EQ(std::count(log.begin(), log.end(), "Error: Could not determine platform for this Wardhollow"), 1);
}

TEST_F(BackupPageTest, WithoutATransferDocumentTheRunDoesNotStart) {
    const std::vector<std::string> log = Run(false, [&](WizSheet& sheet, CCreateBackupPage& page) {
        EXPECT_EQ(page.GetTaskList().GetItemCount(), 0);
        ASSERT_EQ(dialogs_.boxes.size(), 1u);
        EXPECT_STREQ(dialogs_.boxes[0].text, "FerryLift cannot transfer files to or from the Wardhollow in this build.");
        EXPECT_FALSE(Enabled(sheet, ID_WIZNEXT));
    });
    // The message appears once in the log and once as a box, so the failed start is reported a
    // single time and not for every row.
    EXPECT_EQ(std::count(log.begin(), log.end(), "FerryLift cannot transfer files to or from the Wardhollow in this build."), 1);
}

}  // namespace
