// The upload page and the restore page in a real sheet: the temporary folder is emptied and
// the package unpacked into it (signed upgrade packages and checksummed backup packages
// built by the independent writer), files are queued for upload in order with the reboot
// flags on the last, and the transfer document's events (queued through a recording
// stand-in of its operations) carry the run to its end.
#include "app/pages/CUploadRunPage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/WizSheet.h"
#include "app/pages/CChooseGWPage.h"
#include "app/pages/CCreateBackupPage.h"
#include "mgmtdb/CDataSource.h"
#include "mgmtdb/CGatewayEntry.h"
#include "platform/Clock.h"
#include "platform/ui/CommonDialogs.h"
#include "tests/app/PrivateRegistry.h"
#include "tests/app/RecordingTransferOps.h"
#include "tests/app/TestPackages.h"
#include "tests/app/WizardRun.h"
#include "tests/support/TestSupport.h"

namespace {

using apptest::kRecord;
using apptest::Pump;
using fltest::TempDir;
using Files = std::vector<std::pair<std::string, std::string>>;

constexpr int kUploadPage = 9;    // upgrade road
constexpr int kRestorePage = 3;   // restore road
const char kIgnored[] = "Bi-directional verification of the Wardhollow configuration failed: Bidirectional "
                        "verification already done or no new configuration seen.";

std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class UploadPagesTest : public apptest::WizardTest {
protected:
    void SetUp() override {
        apptest::WizardTest::SetUp();
        apptest::UseTestSigner();
        apptest::ForgetDatasources();
        apptest::WriteEntryFile(ds_, "GLOBAL", "ENTRYTYPE NAMESPACE\r\nPARENT \r\n");
        // A loopback address: the ping never sends to it.
        apptest::WriteEntryFile(ds_, "gw1", "ENTRYTYPE FIREWALL\r\nPARENT GLOBAL\r\nIPADDRESS 127.0.0.8\r\n"
                                            "FWCOREVERSION 9.00.00\r\n");
        apptest::RegisterDatasource(1, "Upload", ds_);
        backup_ = ds_.path() + "/backup/gw1";
        std::filesystem::create_directories(backup_);
        fltest::WriteFile(backup_ + "/core.cfg", "converted configuration\r\n");
        fltest::WriteFile(backup_ + "/device.cfg", "device settings\r\n");
    }

    std::string Upgrade(const std::string& name, const Files& files) {
        const std::string out = work_.file(name);
        apptest::BuildPackage(apptest::UpgradeSpec(2, "9.20.00", files), out, work_.path());
        return out;
    }
    std::string Backup(const std::string& name, const Files& files) {
        const std::string out = work_.file(name);
        apptest::BuildPackage(apptest::BackupSpec(files), out, work_.path());
        return out;
    }
    static CGatewayEntry* Gateway() {
        CDataSource* ds = GetDataSourceList().Find("Upload");
        return ds && ds->m_root ? ds->m_root->GetFirstMember() : nullptr;
    }

    // Shows the page of the mode with the package and lets `drive` act; the day's records.
    template <typename Page, typename Drive>
    std::vector<std::string> Run(int mode, const std::string& package, Drive drive) {
        apptest::RunWizard([&](WizSheet& sheet) {
            sheet.SetMode(mode, 0);
            sheet.SetTransferOps(&ops_);
            sheet.SetChosenEntry(Gateway());
            if (mode == MODE_RESTORE) sheet.SetBackupPackagePath(package.c_str());
            else sheet.SetUpgradePackagePath(package.c_str());
            const int index = mode == MODE_RESTORE ? kRestorePage : kUploadPage;
            sheet.SetActivePage(index);
            Pump();
            auto* page = dynamic_cast<Page*>(sheet.GetPage(index));
            ASSERT_NE(page, nullptr);
            drive(sheet, *page);
            sheet.SetChosenEntry(nullptr);
            sheet.SetTransferOps(nullptr);
        });
        return DayLog();
    }
    void Event(WizSheet& sheet, int code, int value = 0, const char* text = "", int level = 0) {
        ops_.events.push_back({code, level, value, text});
        sheet.OnTransferEvent(XFER_EVENT_REPORT, kRecord);
        Pump();
    }
    static bool Enabled(WizSheet& sheet, int id) { return sheet.GetButton(id)->IsWindowEnabled() != FALSE; }
    static std::vector<std::string> Captions(CUploadRunPage& page) {
        std::vector<std::string> captions;
        for (int i = 0; i < page.GetTaskList().GetItemCount(); ++i)
            captions.push_back(page.GetTaskList().GetItemText(i, 0).GetString());
        return captions;
    }
    static std::string RowLog(CUploadRunPage& page, int row) { return page.GetTasks().GetAt(row)->GetLog().GetString(); }
    // What the box of an unfinished run says after its first sentence: the files on the
    // gateway, and the package that puts it right, with what to check first where the reboot
    // ended without contact, was stopped before the gateway came back, or came back without
    // its configuration report, or in an error the gateway reported once back. A reboot refused
    // with "Access denied" names the reason. A gateway back and then stopped wants nothing
    // restored.
    enum Holds { kSome, kStoppedInWait, kNotBack, kNoContact, kBackWithError, kRefused, kBackNoReport, kStoppedBack };
    static std::string GatewayHolds(Holds holds, const std::vector<std::string>& reached, int mode,
                                    const std::string& package) {
        std::string files;
        for (const std::string& name : reached) files += "    " + name + "\r\n";
        const char* const backNoReport = "The Wardhollow came back from its reboot but had not reported its "
                                         "configuration when FerryLift stopped. These files are in place on it:\r\n";
        const char* const kHeadings[] = {
            "These files already reached the Wardhollow:\r\n",
            "The Wardhollow had not come back from its reboot when the wait for it was stopped. These files reached "
            "it:\r\n",
            "The Wardhollow did not come back from its reboot as expected. These files reached it:\r\n",
            "The Wardhollow did not come back from its reboot as expected. These files reached it:\r\n",
            "The Wardhollow came back from its reboot and reported the error shown above. These files are in place "
            "on it:\r\n",
            "The Wardhollow refused to reboot (\"Access denied\"). It still runs its earlier firmware, with these files "
            "in place on it:\r\n",
            backNoReport,
            backNoReport,
        };
        std::string advice =
            (mode == MODE_RESTORE ? "The restore is not finished. Restoring this package again finishes it:\r\n"
                                  : "The backup package taken at the start restores the Wardhollow as it was:\r\n") +
            package + "\r\nRun FerryLift again and choose to restore a previously upgraded firmware with this package.";
        if (holds == kStoppedBack)
            advice = "FerryLift did not wait for the Wardhollow's configuration report: check its configuration, for "
                     "example from Pellmark.";
        if (holds == kNoContact || holds == kStoppedInWait || holds == kBackNoReport)
            advice = "The Wardhollow may still be restarting: check whether it comes back, for example from Pellmark, "
                     "before you restore anything.\r\n" + advice;
        if (holds == kBackWithError)
            advice = mode == MODE_RESTORE
                         ? "Restoring this package again would most likely end in the same error:\r\n" + package +
                               "\r\nLook into the error on the Wardhollow first, for example from Pellmark."
                         : "Look into the error on the Wardhollow first, for example from Pellmark, before you restore "
                           "anything.\r\n" + advice;
        return kHeadings[holds] + files + "\r\n" + advice;
    }

    // From now on, counts the boxes that open over the page of the index, shown in the first
    // page's place.
    void CountBoxesOverPage(int index) {
        boxesOverPage_ = 0;
        dialogs_.whileOpen = [this, index] {
            auto* sheet = dynamic_cast<WizSheet*>(AfxGetMainWnd());
            if (sheet && sheet->GetActiveIndex() == index && sheet->GetPage(index)->IsWindowVisible() &&
                !sheet->GetPage(0)->IsWindowVisible())
                ++boxesOverPage_;
        };
    }

    apptest::RecordingTransferOps ops_;
    size_t boxesOverPage_ = 0;
    TempDir ds_, work_;
    std::string backup_;
};

const Files kUpgradeFiles = {{"zz.bin", "other"}, {"fwcore.cfx", std::string(5000, 'x')}, {"WebUI.rc", "resources"}};

TEST_F(UploadPagesTest, TheConfigurationGoesFirstThenThePackageFilesAndTheLastReboots) {
    const std::string package = Upgrade("new.upg", kUpgradeFiles);
    const std::vector<std::string> log = Run<CUploadPage>(MODE_UPGRADE, package, [&](WizSheet& sheet, CUploadPage& page) {
        const std::string temp = backup_ + "/temp";
        EXPECT_EQ(Listing(temp), (std::vector<std::string>{"WebUI.rc", "device.cfg", "fwcore.cfx", "zz.bin"}));
        EXPECT_EQ(Captions(page), (std::vector<std::string>{" Converted Configuration", " Device Configuration",
                                                            " Tarnwick Executable", " WebUI Resource File", " zz.bin",
                                                            " Rebooting Wardhollow"}));
        EXPECT_EQ(sheet.GetWorkingPage(), WORKING_UPLOAD);
        EXPECT_FALSE(Enabled(sheet, ID_WIZBACK));
        EXPECT_FALSE(Enabled(sheet, ID_WIZNEXT));
        for (int row = 0; row < 4; ++row) {
            Event(sheet, XFER_CODE_UPLOADING, 50);
            Event(sheet, XFER_CODE_UPLOADING, 0, "", XFER_LEVEL_LOG);
            EXPECT_EQ(page.GetTaskList().GetPercent(row, 1), 100) << "a finished upload report";
            Event(sheet, XFER_CODE_SUCCESS);
            EXPECT_EQ(page.GetTaskList().GetItemImage(row), TASK_IMAGE_DONE);
        }
        EXPECT_EQ(page.GetPhase(), 2);
        Event(sheet, XFER_CODE_SUCCESS);
        EXPECT_EQ(page.GetPhase(), 3);
        EXPECT_EQ(page.GetCurrentRow(), 5);
        // The reboot wait counts down.
        const struct {
            int seconds;
            const char* text;
        } waits[] = {{2, "2 seconds"}, {1, "1 second"}, {0, "0 second"}};
        for (const auto& w : waits) {
            Event(sheet, XFER_CODE_REBOOTING, w.seconds);
            EXPECT_EQ(page.GetTaskList().GetItemText(5, 1), w.text);
            EXPECT_EQ(page.GetTaskList().GetItemImage(5), TASK_IMAGE_WORKING);
        }
        // The verification the gateway did already ends the wait; it is neither error nor warning.
        Event(sheet, XFER_CODE_ERROR, 0, kIgnored);
        EXPECT_EQ(page.GetPhase(), 4);
        EXPECT_EQ(page.GetErrorCount(), 0);
        EXPECT_EQ(page.GetWarningCount(), 0);
        EXPECT_NE(RowLog(page, 5).find(std::string("INFO: Ignored the error: ") + kIgnored), std::string::npos);
        Event(sheet, XFER_CODE_SUCCESS);
        EXPECT_TRUE(Enabled(sheet, ID_WIZBACK));
        EXPECT_TRUE(Enabled(sheet, ID_WIZNEXT));
        EXPECT_EQ(page.GetTaskList().GetItemImage(5), TASK_IMAGE_DONE);
    });
    const Files expected = {{"core.cfg", "converted configuration\r\n"}, {"device.cfg", "device settings\r\n"},
                            {"fwcore.cfx", std::string(5000, 'x')}, {"WebUI.rc", "resources"}, {"zz.bin", "other"}};
    EXPECT_EQ(ops_.uploads, expected);
    const std::vector<std::string> calls = {"upload core.cfg", "start", "upload device.cfg", "start",
                                            "upload fwcore.cfx", "start", "upload WebUI.rc", "start",
                                            "upload zz.bin", "restart 1", "reboot 1", "start"};
    EXPECT_EQ(ops_.calls, calls);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Total: 0 error(s),  0 warning(s)"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Start Upgrading  Converted Configuration (" + backup_ + "/core.cfg)"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Start Uploading  Tarnwick Executable (fwcore.cfx)"), 1);
}

TEST_F(UploadPagesTest, TheSamePackageIsNotSentAgainAnotherOneRestartsTheRun) {
    const std::string first = Upgrade("first.upg", {{"fwcore.cfx", "one"}});
    const std::string second = Upgrade("second.upg", {{"fwcore.cfx", "two"}});
    Run<CUploadPage>(MODE_UPGRADE, first, [&](WizSheet& sheet, CUploadPage& page) {
        // A one-file package: core.cfg, the file with the reboot flags, the reboot row.
        EXPECT_EQ(page.GetTaskList().GetItemCount(), 4) << "core.cfg, device.cfg, fwcore.cfx, reboot";
        for (int i = 0; i < 5; ++i) Event(sheet, XFER_CODE_SUCCESS);
        ASSERT_TRUE(Enabled(sheet, ID_WIZNEXT));
        ops_.uploads.clear();
        sheet.SetActivePage(kUploadPage - 1);
        Pump();
        sheet.SetActivePage(kUploadPage);
        Pump();
        EXPECT_TRUE(ops_.uploads.empty());
        EXPECT_TRUE(Enabled(sheet, ID_WIZNEXT));
        sheet.SetUpgradePackagePath(second.c_str());
        sheet.SetActivePage(kUploadPage);
        Pump();
        ASSERT_EQ(ops_.uploads.size(), 1u);
        EXPECT_EQ(ops_.uploads[0].first, "core.cfg");
        EXPECT_EQ(fltest::ReadFile(page.GetTempFolder().GetString() + std::string("/fwcore.cfx")), "two");
    });
}

TEST_F(UploadPagesTest, AnAlteredPackageOrAMissingConfigurationSendsNothing) {
    const std::string package = Upgrade("new.upg", kUpgradeFiles);
    std::string bytes = fltest::ReadFile(package);
    bytes[bytes.size() / 2] ^= 1;
    fltest::WriteFile(package, bytes);
    Run<CUploadPage>(MODE_UPGRADE, package, [&](WizSheet& sheet, CUploadPage& page) {
        ASSERT_EQ(dialogs_.boxes.size(), 1u);
        const std::string text = dialogs_.boxes[0].text.GetString();
        EXPECT_EQ(text.rfind("Error: Failed to extract upgrade package " + package + " to " + backup_ + "/temp\r\n", 0), 0u)
            << text;
        EXPECT_EQ(dialogs_.boxes[0].type & MB_ICONMASK, UINT(MB_ICONSTOP));
        EXPECT_EQ(Listing(backup_ + "/temp"), std::vector<std::string>{"device.cfg"}) << "nothing of the package";
        EXPECT_FALSE(Enabled(sheet, ID_WIZNEXT));
        EXPECT_EQ(page.GetErrorCount(), 1);
    });
    EXPECT_TRUE(ops_.uploads.empty());

    std::filesystem::remove(backup_ + "/core.cfg");
    dialogs_.boxes.clear();
    Run<CUploadPage>(MODE_UPGRADE, Upgrade("good.upg", kUpgradeFiles), [&](WizSheet&, CUploadPage& page) {
        EXPECT_EQ(RowLog(page, 0).rfind("Failed to open  Converted Configuration (" + backup_ + "/core.cfg). Reason:", 0), 0u)
            << RowLog(page, 0);
        EXPECT_EQ(page.GetErrorCount(), 1);
    });
    EXPECT_TRUE(ops_.uploads.empty());
}

TEST_F(UploadPagesTest, TheWipeNeverFollowsALinkOutOfTheTemporaryFolder) {
    TempDir outside;
    fltest::WriteFile(outside.file("keep.txt"), "keep");
    const std::string temp = backup_ + "/temp";
    std::filesystem::create_directories(temp + "/sub");
    fltest::WriteFile(temp + "/sub/old.bin", "old");
    fltest::WriteFile(temp + "/stale.cfx", "stale");
    std::filesystem::create_directory_symlink(outside.path(), temp + "/link");
    Run<CUploadPage>(MODE_UPGRADE, Upgrade("new.upg", kUpgradeFiles), [&](WizSheet&, CUploadPage&) {});
    EXPECT_EQ(Listing(temp), (std::vector<std::string>{"WebUI.rc", "device.cfg", "fwcore.cfx", "zz.bin"}));
    EXPECT_EQ(fltest::ReadFile(outside.file("keep.txt")), "keep");

    // A temporary folder that is itself a link is refused, not wiped.
    std::filesystem::remove_all(temp);
    std::filesystem::create_directory_symlink(outside.path(), temp);
    dialogs_.boxes.clear();
    ops_.uploads.clear();
    Run<CUploadPage>(MODE_UPGRADE, Upgrade("other.upg", kUpgradeFiles), [&](WizSheet&, CUploadPage&) {});
    EXPECT_EQ(fltest::ReadFile(outside.file("keep.txt")), "keep");
    EXPECT_EQ(dialogs_.boxes.size(), 1u);
    EXPECT_TRUE(ops_.uploads.empty());
}

// The sheet hands the transfer document's reports to the page it works with and to no other:
// every transfer page of the road has its window, and a warning counts on one page at most.
TEST_F(UploadPagesTest, TransferReportsReachTheWorkingPageOnly) {
    struct Row {
        int working;
        int kind;
        int receiver;   // index into the pages, -1 for nobody
    };
    const auto check = [&](WizSheet& sheet, const std::vector<CTransferPage*>& pages, const std::vector<Row>& rows) {
        for (const Row& r : rows) {
            std::vector<long> before;
            for (CTransferPage* page : pages) before.push_back(page->GetWarningCount());
            ops_.events.clear();
            ops_.events.push_back({XFER_CODE_WARNING, 0, 0, "heard"});
            sheet.SetWorkingPage(r.working);
            sheet.OnTransferEvent(r.kind, kRecord);
            Pump();
            for (size_t i = 0; i < pages.size(); ++i)
                EXPECT_EQ(pages[i]->GetWarningCount() - before[i], int(i) == r.receiver ? 1 : 0)
                    << "working " << r.working << ", event " << r.kind << ", page " << i;
            // Only a report to a working page is read (by a page of another road too).
            const bool read = r.kind == XFER_EVENT_REPORT && r.working != WORKING_NONE;
            EXPECT_EQ(ops_.events.size(), read ? 0u : 1u) << "working " << r.working << ", event " << r.kind;
        }
    };
    Run<CUploadPage>(MODE_UPGRADE, Upgrade("new.upg", kUpgradeFiles), [&](WizSheet& sheet, CUploadPage& upload) {
        sheet.SetActivePage(3);
        Pump();
        auto* backup = dynamic_cast<CCreateBackupPage*>(sheet.GetPage(3));
        ASSERT_NE(backup, nullptr);
        ASSERT_TRUE(backup->IsCreated() && upload.IsCreated());
        check(sheet, {backup, &upload},
              {{WORKING_BACKUP, XFER_EVENT_REPORT, 0},
               {WORKING_UPLOAD, XFER_EVENT_REPORT, 1},
               {WORKING_NONE, XFER_EVENT_REPORT, -1},
               {WORKING_BACKUP, XFER_EVENT_PREPARED, -1},
               {WORKING_UPLOAD, XFER_EVENT_KEYS_UNREADABLE, -1}});
    });
    Run<CRetoreBackupPage>(MODE_RESTORE, Backup("gw1.pkg", {{"fwcore.cfg", "config\r\n"}}),
                           [&](WizSheet& sheet, CRetoreBackupPage& restore) {
                               check(sheet, {&restore},
                                     {{WORKING_RESTORE, XFER_EVENT_REPORT, 0},
                                      {WORKING_UPLOAD, XFER_EVENT_REPORT, -1},
                                      {WORKING_RESTORE, XFER_EVENT_PREPARED, -1}});
                           });
}

TEST_F(UploadPagesTest, ARestoreSendsEveryFileBackAndFinishRecordsTheOldVersion) {
    const Files files = {{"fwcore.cfx", std::string(7000, 'r')}, {"fwcore.cfg", "config\r\n"}, {"license.lic", "lic"}};
    const std::string package = Backup("gw1.pkg", files);
    const std::vector<std::string> log = Run<CRetoreBackupPage>(MODE_RESTORE, package, [&](WizSheet& sheet, CRetoreBackupPage& page) {
        EXPECT_EQ(Captions(page), (std::vector<std::string>{" Configuration File", " Tarnwick Executable",
                                                            " License File", " Rebooting Wardhollow"}));
        // The progress column holds its bar and "100%"; the first column gives way.
        CTaskListCtrl& list = page.GetTaskList();
        CRect client;
        list.GetClientRect(&client);
        EXPECT_GE(list.GetColumnWidth(1), CTaskListCtrl::GetProgressCellWidth());
        EXPECT_EQ(list.GetColumnWidth(0) + list.GetColumnWidth(1), client.Width() - GetSystemMetrics(SM_CXVSCROLL));
        EXPECT_GT(list.GetColumnWidth(0), 120);
        EXPECT_FALSE(Enabled(sheet, ID_WIZBACK));
        EXPECT_FALSE(Enabled(sheet, IDCANCEL));
        EXPECT_TRUE(sheet.GetButton(ID_WIZFINISH)->IsWindowVisible());
        EXPECT_FALSE(Enabled(sheet, ID_WIZFINISH));
        EXPECT_EQ(sheet.GetWorkingPage(), WORKING_RESTORE);
        for (int i = 0; i < 5; ++i) Event(sheet, XFER_CODE_SUCCESS);
        EXPECT_TRUE(Enabled(sheet, ID_WIZBACK));
        EXPECT_TRUE(Enabled(sheet, ID_WIZFINISH));
        // Every file, byte for byte, in the folder's order; the last one reboots.
        const Files expected = {{"fwcore.cfg", "config\r\n"}, {"fwcore.cfx", std::string(7000, 'r')}, {"license.lic", "lic"}};
        EXPECT_EQ(ops_.uploads, expected);
        const std::vector<std::string> calls = {"upload fwcore.cfg", "start", "upload fwcore.cfx", "start",
                                                "upload license.lic", "restart 1", "reboot 1", "start"};
        EXPECT_EQ(ops_.calls, calls);
        // The run is over: the unpacked backup (the old configuration) does not stay.
        EXPECT_TRUE(Listing(backup_ + "/temp").empty());
        // Back on the page with the same package: nothing again.
        ops_.uploads.clear();
        sheet.SetActivePage(kRestorePage);
        Pump();
        EXPECT_TRUE(ops_.uploads.empty());
        EXPECT_TRUE(Enabled(sheet, ID_WIZFINISH));
        sheet.OnButton(ID_WIZFINISH);
        Pump();
        EXPECT_EQ(sheet.GetWorkingPage(), WORKING_NONE);
    });
    const std::string entryFile = fltest::ReadFile(ds_.file("gw1.ovk"));
    EXPECT_NE(entryFile.find("FWCOREVERSION 8.90.00"), std::string::npos) << entryFile;
    EXPECT_EQ(entryFile.find("9.00.00"), std::string::npos) << entryFile;
    EXPECT_EQ(std::count(log.begin(), log.end(), "Start Restoring file  Configuration File (" + backup_ + "/temp/fwcore.cfg)"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Start Uploading  License File (license.lic)"), 1);
    // Once when the gateway came back, again (the same value) by Finish.
    EXPECT_EQ(std::count(log.begin(), log.end(), "Succesfully saved coreversion to database."), 2);
}

TEST_F(UploadPagesTest, AFailedRestoreLeavesCancelAsTheWayOut) {
    const struct {
        std::string what;
        std::string package;
        int successes;          // done events before the error, -1: none sent
        bool errorEvent;
        std::string box;        // start-of-run box, empty for none
        std::string rowText;    // on the current row
    } rows[] = {
        {"empty", Backup("empty.pkg", {}), -1, false, "Error: Expected more then one file to restore", ""},
        {"one file", Backup("one.pkg", {{"fwcore.cfx", "x"}}), 1, false, "", "Error: Expected more files to upgrade"},
        {"refused upload", Backup("two.pkg", {{"a.bin", "a"}, {"b.bin", "b"}}), 1, true, "", "ERROR: Disk full"},
    };
    for (const auto& r : rows) {
        dialogs_.boxes.clear();
        // A refusal's box opens over the restore page, not over the page before it.
        CountBoxesOverPage(kRestorePage);
        Run<CRetoreBackupPage>(MODE_RESTORE, r.package, [&](WizSheet& sheet, CRetoreBackupPage& page) {
            dialogs_.whileOpen = nullptr;
            for (int i = 0; i < r.successes; ++i) Event(sheet, XFER_CODE_SUCCESS);
            if (r.errorEvent) Event(sheet, XFER_CODE_ERROR, 0, "Disk full");
            if (r.box.empty()) {
                // A file had reached the gateway: the box after the error says which.
                ASSERT_EQ(dialogs_.boxes.size(), 1u) << r.what;
                EXPECT_EQ(std::string(dialogs_.boxes[0].text.GetString()).rfind("An error stopped FerryLift at ", 0), 0u)
                    << dialogs_.boxes[0].text.GetString();
                EXPECT_NE(RowLog(page, page.GetCurrentRow()).find(r.rowText), std::string::npos) << r.what;
            } else {
                ASSERT_EQ(dialogs_.boxes.size(), 1u) << r.what;
                EXPECT_STREQ(dialogs_.boxes[0].text, r.box.c_str());
                EXPECT_EQ(boxesOverPage_, 1u) << r.what;
            }
            EXPECT_EQ(page.GetErrorCount(), 1) << r.what;
            EXPECT_TRUE(Listing(backup_ + "/temp").empty()) << r.what << ": the run is over, its files go";
            EXPECT_TRUE(Enabled(sheet, IDCANCEL)) << r.what;
            EXPECT_FALSE(Enabled(sheet, ID_WIZBACK)) << r.what;
            EXPECT_FALSE(Enabled(sheet, ID_WIZFINISH)) << r.what;
        });
    }

    // A flipped byte: refused before anything is uploaded.
    const std::string flipped = Backup("flipped.pkg", {{"a.bin", "aaaa"}, {"b.bin", "bbbb"}});
    std::string bytes = fltest::ReadFile(flipped);
    bytes[bytes.size() - 10] ^= 0x40;
    fltest::WriteFile(flipped, bytes);
    dialogs_.boxes.clear();
    ops_.uploads.clear();
    Run<CRetoreBackupPage>(MODE_RESTORE, flipped, [&](WizSheet& sheet, CRetoreBackupPage&) {
        ASSERT_EQ(dialogs_.boxes.size(), 1u);
        EXPECT_EQ(std::string(dialogs_.boxes[0].text.GetString())
                      .rfind("Error: Failed to extract backup package " + flipped + " to " + backup_ + "/temp\r\n", 0),
                  0u);
        EXPECT_TRUE(Enabled(sheet, IDCANCEL));
        EXPECT_TRUE(Listing(backup_ + "/temp").empty());
    });
    EXPECT_TRUE(ops_.uploads.empty());
}

// A refusal shows on the bar what had been sent (the announcement of the data sends
// nothing), and the link's own "ERROR:" text is not prefixed a second time.
TEST_F(UploadPagesTest, ARefusedUploadShowsWhatWasSentAndItsErrorOnce) {
    const std::string verdict = "ERROR:\r\n\r\nThe Wardhollow failed to receive the file.\r\n\r\nReason:\r\n\"Disk full\"";
    const struct {
        const char* what;
        int progress;   // -1: no progress report before the refusal
        const std::string error;
        int bar;
    } cases[] = {
        {"refused after part of the data", 40, verdict, 40},
        {"refused before a byte went out", -1, "The Wardhollow aborted the operation.", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Run<CUploadPage>(MODE_UPGRADE, Upgrade("new.upg", kUpgradeFiles), [&](WizSheet& sheet, CUploadPage& page) {
            Event(sheet, XFER_CODE_UPLOADING, 0, "Uploading to Wardhollow.", XFER_LEVEL_LOG);
            EXPECT_EQ(page.GetTaskList().GetPercent(0, 1), 0) << "nothing is sent yet";
            if (c.progress >= 0) Event(sheet, XFER_CODE_UPLOADING, c.progress);
            Event(sheet, XFER_CODE_ERROR, 0, c.error.c_str(), XFER_LEVEL_FINAL);
            EXPECT_EQ(page.GetTaskList().GetPercent(0, 1), c.bar);
            EXPECT_EQ(page.GetTaskList().GetItemImage(0), TASK_IMAGE_ERROR);
            const std::string log = RowLog(page, 0);
            EXPECT_EQ(log.find("ERROR: ERROR"), std::string::npos) << log;
            // The first line of the error, as the row's log holds it.
            const std::string shown = c.error.rfind("ERROR:", 0) == 0 ? c.error : "ERROR: " + c.error;
            EXPECT_NE(log.find("\r\n" + shown.substr(0, shown.find('\r')) + "\r\n"), std::string::npos) << log;
        });
    }
}

// A run that an error ends after files reached the gateway tells what it now holds, as a stop
// by the user does: the box (opened once the row shows the error) and the day's log name the
// error, list the files, and name the package that puts the gateway right. Waiting for the
// reboot, every file is there; how the wait ended comes from the final event's value (no
// contact, a refusal), never from the words of its text. An error before any file arrived
// changed nothing: no box.
TEST_F(UploadPagesTest, AnErrorAfterFilesReachedTheGatewayTellsWhatItHolds) {
    const std::string upgrade = Upgrade("new.upg", kUpgradeFiles);
    const std::string restore = Backup("gw1.pkg", {{"a.bin", "a"}, {"b.bin", "b"}});
    const std::string lost = "ERROR: FerryLift was unable to contact the Wardhollow.";
    const std::string notBack = "FerryLift was unable to contact the\r\nWardhollow 'gw1' (127.0.0.8) after Reboot.\r\n";
    const std::string notBackShown = "ERROR: FerryLift was unable to contact the Wardhollow 'gw1' (127.0.0.8) after Reboot.";
    const std::string cfgError = "\"Cfg Error (S1) line 3\"";
    const std::string denied = "\"Access denied\"";
    const std::string noReport = "The Wardhollow came back but did not report its configuration.";
    const std::vector<std::string> allUpgrade = {"core.cfg", "device.cfg", "fwcore.cfx", "WebUI.rc", "zz.bin"};
    const std::vector<std::string> allRestore = {"a.bin", "b.bin"};
    const struct {
        const char* what;
        int mode;
        int done;                  // done events before the error
        std::string error;         // the error event's text
        std::string at;            // the row it ends on
        std::string shown;         // the error as the box repeats it
        std::vector<std::string> reached;   // empty: no box
        Holds holds = kSome;                // what the box says after its first sentence
        int level = XFER_LEVEL_FINAL;        // XFER_LEVEL_LOG: the gateway logged it, back from its reboot
        int value = XFER_ERROR_OTHER;        // why the session ended
        bool back = false;                   // the gateway answered on its new connection first
    } cases[] = {
        {"an upgrade's file refused", MODE_UPGRADE, 2, "Disk full", "Tarnwick Executable (fwcore.cfx)",
         "ERROR: Disk full", {"core.cfg", "device.cfg"}, kSome, XFER_LEVEL_FINAL, XFER_ERROR_REFUSED},
        {"an upgrade's gateway not back from its reboot", MODE_UPGRADE, 5, notBack, "Rebooting Wardhollow",
         notBackShown, allUpgrade, kNoContact, XFER_LEVEL_FINAL, XFER_ERROR_NO_CONTACT},
        {"a restore's link lost", MODE_RESTORE, 1, lost, "b.bin (b.bin)", lost, {"a.bin"}, kSome, XFER_LEVEL_FINAL,
         XFER_ERROR_NO_CONTACT},
        {"a restore's gateway not back from its reboot", MODE_RESTORE, 2, notBack, "Rebooting Wardhollow",
         notBackShown, allRestore, kNoContact, XFER_LEVEL_FINAL, XFER_ERROR_NO_CONTACT},
        {"a restore's link lost in the reboot wait", MODE_RESTORE, 2, lost, "Rebooting Wardhollow", lost, allRestore,
         kNoContact, XFER_LEVEL_FINAL, XFER_ERROR_NO_CONTACT},
        {"an upgrade's gateway answering nonsense after its reboot", MODE_UPGRADE, 5,
         "Unable to parse the reply from the Wardhollow.", "Rebooting Wardhollow",
         "ERROR: Unable to parse the reply from the Wardhollow.", allUpgrade, kNotBack},
        // The words of the link's no-contact texts decide nothing: the value does.
        {"a no-contact wording without its value", MODE_RESTORE, 2, notBack, "Rebooting Wardhollow", notBackShown,
         allRestore, kNotBack},
        {"the first file refused", MODE_UPGRADE, 0, "Disk full", "", "", {}},
        {"an upgrade's gateway back from its reboot with a configuration error", MODE_UPGRADE, 5, cfgError,
         "Rebooting Wardhollow", "ERROR: " + cfgError, allUpgrade, kBackWithError, XFER_LEVEL_LOG},
        {"a restore's gateway back from its reboot with a configuration error", MODE_RESTORE, 2, cfgError,
         "Rebooting Wardhollow", "ERROR: " + cfgError, allRestore, kBackWithError, XFER_LEVEL_LOG},
        // It never went down: the files wait under its earlier firmware, and the road's package
        // puts it right.
        {"an upgrade's reboot refused", MODE_UPGRADE, 5, denied, "Rebooting Wardhollow", "ERROR: " + denied,
         allUpgrade, kRefused, XFER_LEVEL_FINAL, XFER_ERROR_REFUSED},
        {"a restore's reboot refused", MODE_RESTORE, 2, denied, "Rebooting Wardhollow", "ERROR: " + denied, allRestore,
         kRefused, XFER_LEVEL_FINAL, XFER_ERROR_REFUSED},
        // Back, then no configuration report: it came back with the files, and is checked first.
        {"an upgrade's gateway back, its configuration report not come", MODE_UPGRADE, 5, noReport,
         "Rebooting Wardhollow", "ERROR: " + noReport, allUpgrade, kBackNoReport, XFER_LEVEL_FINAL,
         XFER_ERROR_NO_CONTACT, true},
        {"a restore's gateway back, then its link lost", MODE_RESTORE, 2, "Connection to Wardhollow lost.",
         "Rebooting Wardhollow", "ERROR: Connection to Wardhollow lost.", allRestore, kBackNoReport, XFER_LEVEL_FINAL,
         XFER_ERROR_NO_CONTACT, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs_.boxes.clear();
        ops_ = apptest::RecordingTransferOps();
        const std::string package = c.mode == MODE_RESTORE ? restore : upgrade;
        const size_t earlier = DayLog().size();
        std::string expected;
        std::vector<std::string> log = Run<CUploadRunPage>(c.mode, package, [&](WizSheet& sheet, CUploadRunPage& page) {
            for (int i = 0; i < c.done; ++i) Event(sheet, XFER_CODE_SUCCESS);
            if (c.back) Event(sheet, XFER_CODE_BACK, 0, "", XFER_LEVEL_STEP);
            const int row = page.GetCurrentRow();
            bool errorShown = false;
            dialogs_.whileOpen = [&] {
                errorShown = page.GetTaskList().GetItemImage(row) == TASK_IMAGE_ERROR &&
                             RowLog(page, row).find(c.shown.substr(0, 20)) != std::string::npos;
            };
            Event(sheet, XFER_CODE_ERROR, c.value, c.error.c_str(), c.level);
            dialogs_.whileOpen = nullptr;
            EXPECT_FALSE(page.IsChangingGateway());
            if (c.reached.empty()) {
                EXPECT_TRUE(dialogs_.boxes.empty());
                return;
            }
            ASSERT_EQ(dialogs_.boxes.size(), 1u);
            EXPECT_TRUE(errorShown) << "the box opens once the row shows the error";
            EXPECT_EQ(dialogs_.boxes[0].type & MB_ICONMASK, UINT(MB_ICONEXCLAMATION));
            // At the reboot row the box names the row as it is shown, with no step name, and says
            // that every file arrived; then whether the gateway came back (it logged the error) or
            // not, and, when there was no contact, that it may still be restarting.
            const bool rebooting = c.at == "Rebooting Wardhollow";
            expected = "An error stopped FerryLift at " + c.at +
                       (rebooting ? ", after every file had reached the Wardhollow:\r\n"
                                  : " before the Wardhollow was fully changed:\r\n") +
                       c.shown + "\r\n" + GatewayHolds(c.holds, c.reached, c.mode,
                                                       c.mode == MODE_RESTORE ? restore : backup_ + "/gw1.pkg");
            EXPECT_EQ(std::string(dialogs_.boxes[0].text.GetString()), expected);
            // Cancel is the way out, without a question now.
            sheet.OnButton(IDCANCEL);
            Pump();
            EXPECT_EQ(dialogs_.boxes.size(), 1u);
            EXPECT_FALSE(sheet.IsWindowVisible());
        });
        log.erase(log.begin(), log.begin() + long(earlier));
        if (!expected.empty()) {
            EXPECT_EQ(std::count(log.begin(), log.end(), apptest::OnDisk(expected)), 1);
        }
        EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                [](const std::string& r) { return r.rfind("An error stopped FerryLift", 0) == 0; }),
                  c.reached.empty() ? 0 : 1);
        // Only a gateway that came back (it answered, or logged the error) runs what the run put on it.
        EXPECT_EQ(std::count(log.begin(), log.end(), "Succesfully saved coreversion to database."),
                  c.back || c.level == XFER_LEVEL_LOG ? 1 : 0);
    }
}

// Once the upgrade's run reached its end (the gateway runs its new core), the new version is
// recorded once, whichever way the wizard is left from that page (Cancel, Escape, the close
// box) and when it moves Back; a run that ended in an error in the reboot wait records nothing.
TEST_F(UploadPagesTest, LeavingTheUpgradeAfterItsEndRecordsTheNewVersion) {
    enum How { kCancel, kEscape, kClose, kBack };
    const struct {
        const char* what;
        How how;
        bool error;
        bool recorded;
    } cases[] = {
        {"Cancel after the end", kCancel, false, true},
        {"Escape after the end", kEscape, false, true},
        {"the close box after the end", kClose, false, true},
        {"Back after the end", kBack, false, true},
        {"Cancel after an error in the reboot wait", kCancel, true, false},
    };
    const std::string package = Upgrade("new.upg", kUpgradeFiles);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        apptest::WriteEntryFile(ds_, "gw1", "ENTRYTYPE FIREWALL\r\nPARENT GLOBAL\r\nIPADDRESS 127.0.0.8\r\n"
                                            "FWCOREVERSION 8.90.00\r\n");
        ops_ = apptest::RecordingTransferOps();
        dialogs_.boxes.clear();
        const size_t earlier = DayLog().size();
        std::vector<std::string> log = Run<CUploadPage>(MODE_UPGRADE, package, [&](WizSheet& sheet, CUploadPage& page) {
            for (int i = 0; i < 5; ++i) Event(sheet, XFER_CODE_SUCCESS);
            if (c.error) {
                Event(sheet, XFER_CODE_ERROR, 0, "Disk full", XFER_LEVEL_FINAL);
            } else {
                Event(sheet, XFER_CODE_SUCCESS, 0, "", XFER_LEVEL_FINAL);
                ASSERT_EQ(page.GetPhase(), 4);
                ASSERT_TRUE(Enabled(sheet, ID_WIZNEXT));
            }
            ASSERT_TRUE(Enabled(sheet, IDCANCEL));
            switch (c.how) {
                case kCancel: sheet.OnButton(IDCANCEL); break;
                case kEscape: fl::PressKey(page.GetDlgItem(1020), VK_ESCAPE); break;
                case kClose: fl::RequestClose(&sheet); break;
                case kBack: sheet.OnButton(ID_WIZBACK); break;
            }
            Pump();
            EXPECT_EQ(sheet.IsWindowVisible() != FALSE, c.how == kBack);
        });
        const std::string entryFile = fltest::ReadFile(ds_.file("gw1.ovk"));
        EXPECT_NE(entryFile.find(c.recorded ? "FWCOREVERSION 9.00.00" : "FWCOREVERSION 8.90.00"), std::string::npos)
            << entryFile;
        log.erase(log.begin(), log.begin() + long(earlier));
        EXPECT_EQ(std::count(log.begin(), log.end(), "Succesfully saved coreversion to database."), c.recorded ? 1 : 0);
    }
}

// A gateway back from the run's reboot with every file in place runs what the run put on it:
// the entry records the road's version at that moment, once, whatever the user does next (Back,
// then Cancel or Escape on the page before, which never tells the run's page). Back is the
// gateway's answer on its new connection, the reboot row's done event, the gateway's final note,
// or an error it logged once back; a final error in the wait (no contact, a refused reboot) or a
// stop by the user before it records nothing.
TEST_F(UploadPagesTest, TheEntryRecordsTheRoadsVersionOnceTheGatewayIsBack) {
    enum Ending {
        kDone, kNote, kLoggedError, kNoContactEnd, kRefusedEnd, kStopped, kBackThenStopped, kAnsweredThenStopped
    };
    const std::string upgrade = Upgrade("new.upg", kUpgradeFiles);
    const std::string restore = Backup("gw1.pkg", {{"a.bin", "a"}, {"b.bin", "b"}});
    const struct {
        const char* what;
        int mode;
        Ending ending;
        bool recorded;
    } cases[] = {
        {"an upgrade to its end, then Back and Cancel", MODE_UPGRADE, kDone, true},
        {"a restore to its end, then Back and Escape", MODE_RESTORE, kDone, true},
        {"an upgrade's gateway that cannot tell its configuration, then Back and Cancel", MODE_UPGRADE, kNote, true},
        {"an upgrade back with a configuration error", MODE_UPGRADE, kLoggedError, true},
        {"a restore back with a configuration error", MODE_RESTORE, kLoggedError, true},
        {"a restore back, stopped before its configuration log", MODE_RESTORE, kBackThenStopped, true},
        {"an upgrade's gateway answering after its reboot, then stopped", MODE_UPGRADE, kAnsweredThenStopped, true},
        {"a restore's gateway answering after its reboot, then stopped", MODE_RESTORE, kAnsweredThenStopped, true},
        {"an upgrade never back", MODE_UPGRADE, kNoContactEnd, false},
        {"a restore never back", MODE_RESTORE, kNoContactEnd, false},
        {"an upgrade's reboot refused", MODE_UPGRADE, kRefusedEnd, false},
        {"a restore's reboot refused", MODE_RESTORE, kRefusedEnd, false},
        {"an upgrade stopped in the reboot wait", MODE_UPGRADE, kStopped, false},
        {"a restore stopped in the reboot wait", MODE_RESTORE, kStopped, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool restoring = c.mode == MODE_RESTORE;
        // Before the run the entry holds the version the road replaces.
        const std::string before = restoring ? "FWCOREVERSION 9.00.00" : "FWCOREVERSION 8.90.00";
        const std::string after = restoring ? "FWCOREVERSION 8.90.00" : "FWCOREVERSION 9.00.00";
        apptest::WriteEntryFile(ds_, "gw1", "ENTRYTYPE FIREWALL\r\nPARENT GLOBAL\r\nIPADDRESS 127.0.0.8\r\n" + before + "\r\n");
        ops_ = apptest::RecordingTransferOps();
        dialogs_.boxes.clear();
        dialogs_.boxAnswers.clear();
        const size_t earlier = DayLog().size();
        const int index = restoring ? kRestorePage : kUploadPage;
        std::vector<std::string> log =
            Run<CUploadRunPage>(c.mode, restoring ? restore : upgrade, [&](WizSheet& sheet, CUploadRunPage& page) {
                for (int i = 0; i < (restoring ? 2 : 5); ++i) Event(sheet, XFER_CODE_SUCCESS);
                ASSERT_EQ(page.GetPhase(), 3) << "waiting for the reboot";
                switch (c.ending) {
                    case kDone:
                        Event(sheet, XFER_CODE_SUCCESS, 0, "\"Configuration loaded.\"", XFER_LEVEL_FINAL);
                        break;
                    case kNote:
                        Event(sheet, XFER_CODE_WARNING, 0, "Unable to receive information from the Wardhollow.",
                              XFER_LEVEL_FINAL);
                        break;
                    case kLoggedError:
                        Event(sheet, XFER_CODE_ERROR, 0, "\"Cfg Error (S1) line 3\"", XFER_LEVEL_LOG);
                        break;
                    case kNoContactEnd:
                        Event(sheet, XFER_CODE_ERROR, XFER_ERROR_NO_CONTACT,
                              "FerryLift was unable to contact the Wardhollow.", XFER_LEVEL_FINAL);
                        break;
                    case kRefusedEnd:
                        Event(sheet, XFER_CODE_ERROR, XFER_ERROR_REFUSED, "\"Access denied\"", XFER_LEVEL_FINAL);
                        break;
                    case kBackThenStopped:
                        // The verification it did already: back, its configuration log still to come.
                        Event(sheet, XFER_CODE_ERROR, 0, kIgnored, XFER_LEVEL_LOG);
                        break;
                    case kAnsweredThenStopped:
                        Event(sheet, XFER_CODE_BACK, 0, "", XFER_LEVEL_STEP);
                        break;
                    case kStopped:
                        break;
                }
                // Recorded when it happened, before the user does anything.
                const std::string entryFile = fltest::ReadFile(ds_.file("gw1.ovk"));
                EXPECT_NE(entryFile.find(c.recorded ? after : before), std::string::npos) << entryFile;
                if (c.ending == kDone || c.ending == kNote) {
                    ASSERT_TRUE(Enabled(sheet, ID_WIZBACK));
                    sheet.OnButton(ID_WIZBACK);
                    Pump();
                    ASSERT_EQ(sheet.GetActiveIndex(), index - 1);
                    if (restoring)
                        fl::PressKey(sheet.GetPage(index - 1)->GetDlgItem(IDC_GATEWAY_LIST), VK_ESCAPE);
                    else
                        sheet.OnButton(IDCANCEL);
                } else if (c.ending == kStopped || c.ending == kBackThenStopped || c.ending == kAnsweredThenStopped) {
                    ASSERT_TRUE(page.IsChangingGateway());
                    dialogs_.boxAnswers.push_back(IDYES);
                    fl::RequestClose(&sheet);
                } else {
                    ASSERT_FALSE(page.IsChangingGateway());
                    sheet.OnButton(IDCANCEL);
                }
                Pump();
                EXPECT_FALSE(sheet.IsWindowVisible());
            });
        const std::string entryFile = fltest::ReadFile(ds_.file("gw1.ovk"));
        EXPECT_NE(entryFile.find(c.recorded ? after : before), std::string::npos) << entryFile;
        log.erase(log.begin(), log.begin() + long(earlier));
        EXPECT_EQ(std::count(log.begin(), log.end(), "Succesfully saved coreversion to database."), c.recorded ? 1 : 0);
    }
}

// The window's close request and Escape are never ignored: during a restore (Cancel
// disabled) they do what Cancel does, every stream stopped and the unpacked files gone;
// once the restore is over and only Finish is offered, they finish it.
TEST_F(UploadPagesTest, ClosingTheWindowDuringARestoreStopsItAndAfterItFinishes) {
    const std::string package = Backup("gw1.pkg", {{"a.bin", "a"}, {"b.bin", "b"}});
    const struct {
        const char* what;
        bool escape;
        bool finished;   // the run is over before the request
    } cases[] = {
        {"close box while sending", false, false},
        {"Escape while sending", true, false},
        {"Escape after the restore", true, true},
        {"close box after the restore", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ops_.stopAll = 0;
        dialogs_.boxes.clear();
        // A restore under way asks first (nothing had reached the gateway: no second box).
        if (!c.finished) dialogs_.boxAnswers.push_back(IDYES);
        Run<CRetoreBackupPage>(MODE_RESTORE, package, [&](WizSheet& sheet, CRetoreBackupPage& page) {
            if (c.finished) {
                for (int i = 0; i < 4; ++i) Event(sheet, XFER_CODE_SUCCESS);
                ASSERT_TRUE(Enabled(sheet, ID_WIZFINISH));
            } else {
                Event(sheet, XFER_CODE_UPLOADING, 30);
                EXPECT_FALSE(Listing(backup_ + "/temp").empty());
            }
            ASSERT_FALSE(Enabled(sheet, IDCANCEL));
            ASSERT_TRUE(sheet.IsWindowVisible());
            if (c.escape)
                fl::PressKey(page.GetDlgItem(1033), VK_ESCAPE);
            else
                fl::RequestClose(&sheet);
            Pump();
            EXPECT_FALSE(sheet.IsWindowVisible());
            EXPECT_EQ(ops_.stopAll, c.finished ? 0 : 1);
            EXPECT_EQ(dialogs_.boxes.size(), c.finished ? 0u : 1u);
            EXPECT_TRUE(Listing(backup_ + "/temp").empty());
        });
        const std::string entryFile = fltest::ReadFile(ds_.file("gw1.ovk"));
        EXPECT_EQ(entryFile.find("FWCOREVERSION 8.90.00") != std::string::npos, c.finished) << entryFile;
    }
}

// A refusal before the run stays on the page after its box: one row for the package with the
// error image keeps the text, the log pane shows it, and the day's log has it once. A refusal
// after an earlier run leaves no row of that run behind.
TEST_F(UploadPagesTest, ARefusalStaysOnThePageAfterItsBox) {
    const std::string altered = Upgrade("altered.upg", kUpgradeFiles);
    std::string bytes = fltest::ReadFile(altered);
    bytes[bytes.size() / 2] ^= 1;
    fltest::WriteFile(altered, bytes);
    const std::string good = Backup("gw1.pkg", {{"a.bin", "a"}, {"b.bin", "b"}});
    const std::string empty = Backup("empty.pkg", {});
    const struct {
        const char* what;
        int mode;
        std::string package;
        const char* caption;
        std::string text;   // the refusal's first line
        int logId;
    } cases[] = {
        {"an altered upgrade package", MODE_UPGRADE, altered, " altered.upg",
         "Error: Failed to extract upgrade package " + altered + " to " + backup_ + "/temp", 1020},
        {"a backup package without files after a restore", MODE_RESTORE, empty, " empty.pkg",
         "Error: Expected more then one file to restore", 1006},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs_.boxes.clear();
        const std::string package = c.mode == MODE_RESTORE ? good : c.package;
        CountBoxesOverPage(c.mode == MODE_RESTORE ? kRestorePage : kUploadPage);
        const std::vector<std::string> log = Run<CUploadRunPage>(c.mode, package, [&](WizSheet& sheet, CUploadRunPage& page) {
            if (c.mode == MODE_RESTORE) {
                for (int i = 0; i < 4; ++i) Event(sheet, XFER_CODE_SUCCESS);
                ASSERT_TRUE(Enabled(sheet, ID_WIZFINISH));
                ASSERT_EQ(page.GetTaskList().GetItemCount(), 3);
                sheet.SetBackupPackagePath(c.package.c_str());
                sheet.SetActivePage(kRestorePage);
                Pump();
            }
            ASSERT_EQ(dialogs_.boxes.size(), 1u);
            EXPECT_EQ(std::string(dialogs_.boxes[0].text.GetString()).rfind(c.text, 0), 0u);
            EXPECT_EQ(boxesOverPage_, 1u) << "the box opens over its page";
            dialogs_.whileOpen = nullptr;
            EXPECT_EQ(Captions(page), std::vector<std::string>{c.caption});
            EXPECT_EQ(page.GetTaskList().GetItemImage(0), TASK_IMAGE_ERROR);
            EXPECT_EQ(RowLog(page, 0).rfind(c.text, 0), 0u) << RowLog(page, 0);
            const std::string pane = page.GetDlgItem(c.logId)->GetWindowTextString().GetString();
            EXPECT_EQ(pane.rfind(c.text, 0), 0u) << pane;
            EXPECT_EQ(page.GetErrorCount(), 1);
        });
        EXPECT_EQ(std::count_if(log.begin(), log.end(), [&](const std::string& r) { return r.rfind(c.text, 0) == 0; }), 1);
    }
}

// While a run changes the gateway (from the first upload to the end of the reboot), Cancel,
// Escape and the close box ask first; No leaves the run going. Yes stops the transfers, the
// day's log names the file the run was at, and when files had reached the gateway a box (and
// the log) lists them and names the package that puts the gateway right: the upgrade's backup,
// or the package being restored, to be restored again. Waiting for the reboot, the question
// and the box say that every file is there and name the reboot row as it is shown; the box says
// that the gateway had not come back when the wait was stopped, and that it is to be checked
// before anything is restored. Once the gateway is back (it answered on its new connection, or
// its verification was ignored) the question and the box say so, and that its configuration
// report was not awaited and is to be checked, with nothing to restore; the entry has recorded
// the road's version. A run that is over, by an error or done, ends without a question.
TEST_F(UploadPagesTest, StoppingARunThatChangesTheGatewayAsksFirstAndTellsWhatTheGatewayHolds) {
    enum How { kCancel, kEscape, kClose };
    enum Back { kNoBack, kBackAnswer, kBackVerification };
    const std::string upgrade = Upgrade("new.upg", kUpgradeFiles);
    const std::string restore = Backup("gw1.pkg", {{"a.bin", "a"}, {"b.bin", "b"}});
    const struct {
        const char* what;
        int mode;
        int done;                // done events before the request
        bool error;              // the run ended in an error first
        How how;
        bool noFirst;            // answer No once (then one more done event), then Yes
        int doneWhileAsked;      // done events while the (last) question is open
        std::string stoppedAt;   // the row the stop line names (empty: none)
        std::vector<std::string> reached;
        std::string package;     // named as the one that restores the gateway
        std::string asked;       // the row the question names (empty: no question)
        bool staysAfterYes = false;   // the run ended while asked: nothing left to stop
        Back back = kNoBack;          // how the gateway showed itself back before the request
    } cases[] = {
        {"Cancel at the third file, No then Yes", MODE_UPGRADE, 2, false, kCancel, true, 0,
         "WebUI Resource File (WebUI.rc)", {"core.cfg", "device.cfg", "fwcore.cfx"}, backup_ + "/gw1.pkg",
         "WebUI Resource File"},
        {"Escape at the first file", MODE_UPGRADE, 0, false, kEscape, false, 0, "Converted Configuration (core.cfg)", {},
         "", "Converted Configuration"},
        {"the close box during a restore's reboot", MODE_RESTORE, 2, false, kClose, false, 0,
         "Rebooting Wardhollow", {"a.bin", "b.bin"}, restore, "Rebooting Wardhollow"},
        {"Cancel during an upgrade's reboot", MODE_UPGRADE, 5, false, kCancel, false, 0,
         "Rebooting Wardhollow", {"core.cfg", "device.cfg", "fwcore.cfx", "WebUI.rc", "zz.bin"},
         backup_ + "/gw1.pkg", "Rebooting Wardhollow"},
        {"Escape once an upgrade's gateway answered after its reboot", MODE_UPGRADE, 5, false, kEscape, false, 0,
         "Rebooting Wardhollow", {"core.cfg", "device.cfg", "fwcore.cfx", "WebUI.rc", "zz.bin"},
         backup_ + "/gw1.pkg", "Rebooting Wardhollow", false, kBackAnswer},
        {"the close box once a restore's gateway answered after its reboot", MODE_RESTORE, 2, false, kClose, false, 0,
         "Rebooting Wardhollow", {"a.bin", "b.bin"}, restore, "Rebooting Wardhollow", false, kBackAnswer},
        {"Cancel after an upgrade's verification was ignored", MODE_UPGRADE, 5, false, kCancel, false, 0,
         "Rebooting Wardhollow", {"core.cfg", "device.cfg", "fwcore.cfx", "WebUI.rc", "zz.bin"},
         backup_ + "/gw1.pkg", "Rebooting Wardhollow", false, kBackVerification},
        {"Escape after a restore's verification was ignored", MODE_RESTORE, 2, false, kEscape, false, 0,
         "Rebooting Wardhollow", {"a.bin", "b.bin"}, restore, "Rebooting Wardhollow", false,
         kBackVerification},
        // The answer applies to where the run is when it comes.
        {"a file done while the question is open", MODE_UPGRADE, 1, false, kCancel, false, 1,
         "Tarnwick Executable (fwcore.cfx)", {"core.cfg", "device.cfg"}, backup_ + "/gw1.pkg", "Device Configuration"},
        {"the restore done while the question is open", MODE_RESTORE, 2, false, kClose, false, 2, "", {}, "",
         "Rebooting Wardhollow", true},
        {"Cancel after an upload error", MODE_UPGRADE, 1, true, kCancel, false, 0, "", {}, "", ""},
        {"Cancel after the upgrade is done", MODE_UPGRADE, 7, false, kCancel, false, 0, "", {}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs_.boxes.clear();
        dialogs_.boxAnswers.clear();
        if (c.noFirst) dialogs_.boxAnswers.push_back(IDNO);
        dialogs_.boxAnswers.push_back(IDYES);
        ops_ = apptest::RecordingTransferOps();
        const std::string package = c.mode == MODE_RESTORE ? restore : upgrade;
        const size_t earlier = DayLog().size();
        std::vector<std::string> log = Run<CUploadRunPage>(c.mode, package, [&](WizSheet& sheet, CUploadRunPage& page) {
            for (int i = 0; i < c.done; ++i) Event(sheet, XFER_CODE_SUCCESS);
            if (c.error) Event(sheet, XFER_CODE_ERROR, 0, "Disk full");
            if (c.back == kBackAnswer) Event(sheet, XFER_CODE_BACK, 0, "", XFER_LEVEL_STEP);
            if (c.back == kBackVerification) Event(sheet, XFER_CODE_ERROR, 0, kIgnored, XFER_LEVEL_LOG);
            const auto request = [&] {
                switch (c.how) {
                    case kCancel: sheet.OnButton(IDCANCEL); break;
                    case kEscape: fl::PressKey(page.GetDlgItem(c.mode == MODE_RESTORE ? 1006 : 1020), VK_ESCAPE); break;
                    case kClose: fl::RequestClose(&sheet); break;
                }
                Pump();
            };
            EXPECT_EQ(page.IsChangingGateway(), !c.asked.empty());
            if (c.noFirst) {
                request();
                ASSERT_EQ(dialogs_.boxes.size(), 1u);
                EXPECT_TRUE(sheet.IsWindowVisible()) << "No leaves the run going";
                EXPECT_EQ(ops_.stopAll, 0);
                const size_t uploads = ops_.uploads.size();
                Event(sheet, XFER_CODE_SUCCESS);
                EXPECT_EQ(ops_.uploads.size(), uploads + 1);
            }
            const size_t before = dialogs_.boxes.size();
            int whileAsked = c.doneWhileAsked;
            dialogs_.whileOpen = [&] {
                for (; whileAsked > 0; --whileAsked) Event(sheet, XFER_CODE_SUCCESS);
            };
            request();
            dialogs_.whileOpen = nullptr;
            if (c.staysAfterYes) {
                EXPECT_EQ(dialogs_.boxes.size(), before + 1) << "asked, nothing more";
                EXPECT_TRUE(sheet.IsWindowVisible());
                EXPECT_TRUE(Enabled(sheet, ID_WIZFINISH)) << "the restore waits for its Finish";
                EXPECT_EQ(ops_.stopAll, 0);
                return;
            }
            EXPECT_FALSE(sheet.IsWindowVisible());
            const std::vector<fl::MessageBoxRequest> boxes(dialogs_.boxes.begin() + long(before), dialogs_.boxes.end());
            if (c.asked.empty()) {
                EXPECT_TRUE(boxes.empty()) << "no question once the run is over";
                return;
            }
            EXPECT_EQ(ops_.stopAll, 1);
            EXPECT_EQ(sheet.GetWorkingPage(), WORKING_NONE) << "nothing more reaches the stopped page";
            ASSERT_GE(boxes.size(), 1u);
            const std::string question = boxes[0].text.GetString();
            const bool rebooting = c.asked == "Rebooting Wardhollow";
            EXPECT_EQ(question,
                      c.back != kNoBack
                          ? "Every file reached the Wardhollow and it came back from its reboot, but it has not "
                            "reported its configuration yet.\r\nIf you stop now, FerryLift cannot tell how its "
                            "configuration went.\r\n\r\nDo you want to stop?"
                      : rebooting ? "Every file reached the Wardhollow, but it has not come back from its reboot "
                                    "yet (Rebooting Wardhollow).\r\nIf you stop now, FerryLift cannot tell "
                                    "whether it comes back and works.\r\n\r\nDo you want to stop?"
                                  : "The Wardhollow is being changed (" + c.asked +
                                        ").\r\nIf you stop now, it may be left with only some of the files and "
                                        "may not work.\r\n\r\nDo you want to stop?");
            EXPECT_EQ(boxes[0].type & MB_TYPEMASK, UINT(MB_YESNO));
            EXPECT_NE(boxes[0].type & MB_DEFBUTTON2, 0u) << "No is the default";
            if (c.reached.empty()) {
                EXPECT_EQ(boxes.size(), 1u);
                return;
            }
            ASSERT_EQ(boxes.size(), 2u);
            EXPECT_EQ(std::string(boxes[1].text.GetString()),
                      rebooting ? "FerryLift was stopped by the user at " + c.asked +
                                      ", after every file had reached the Wardhollow.\r\n" +
                                      GatewayHolds(c.back != kNoBack ? kStoppedBack : kStoppedInWait, c.reached,
                                                   c.mode, c.package)
                                : "FerryLift was stopped by the user at " + c.stoppedAt +
                                      " before the Wardhollow was fully changed.\r\n" +
                                      GatewayHolds(kSome, c.reached, c.mode, c.package));
        });
        log.erase(log.begin(), log.begin() + long(earlier));
        const std::string stopLine = "Stopped by the user at " + c.stoppedAt + ".";
        EXPECT_EQ(std::count(log.begin(), log.end(), stopLine), c.stoppedAt.empty() ? 0 : 1);
        const bool told = !c.reached.empty();
        EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                [](const std::string& r) { return r.rfind("FerryLift was stopped by the user", 0) == 0; }),
                  told ? 1 : 0);
        // A gateway back runs what the run put on it; one stopped in the wait may run anything.
        if (c.asked == "Rebooting Wardhollow" && !c.staysAfterYes) {
            EXPECT_EQ(std::count(log.begin(), log.end(), "Succesfully saved coreversion to database."),
                      c.back != kNoBack ? 1 : 0);
        }
    }
}

// A run starts afresh: a gateway back in the run before (the upload page left with Back, another
// package chosen) does not make the next run's reboot wait count as back. Stopped there, the
// question and the box are those of a gateway still awaited, and nothing is recorded for it.
TEST_F(UploadPagesTest, ARunStartedAgainWaitsForItsOwnGatewayToComeBack) {
    const std::string first = Upgrade("first.upg", {{"fwcore.cfx", "one"}});
    const std::string second = Upgrade("second.upg", {{"fwcore.cfx", "two"}});
    dialogs_.boxes.clear();
    dialogs_.boxAnswers = {IDYES};
    std::vector<std::string> log = Run<CUploadPage>(MODE_UPGRADE, first, [&](WizSheet& sheet, CUploadPage& page) {
        // core.cfg, device.cfg and fwcore.cfx done; the gateway answers after its reboot.
        for (int i = 0; i < 3; ++i) Event(sheet, XFER_CODE_SUCCESS);
        Event(sheet, XFER_CODE_BACK, 0, "", XFER_LEVEL_STEP);
        sheet.SetActivePage(kUploadPage - 1);
        Pump();
        sheet.SetUpgradePackagePath(second.c_str());
        sheet.SetActivePage(kUploadPage);
        Pump();
        ASSERT_EQ(ops_.uploads.back().first, "core.cfg") << "the second package's run";
        for (int i = 0; i < 3; ++i) Event(sheet, XFER_CODE_SUCCESS);
        ASSERT_EQ(page.GetPhase(), 3);
        const size_t before = dialogs_.boxes.size();
        sheet.OnButton(IDCANCEL);
        Pump();
        ASSERT_EQ(dialogs_.boxes.size(), before + 2);
        EXPECT_EQ(std::string(dialogs_.boxes[before].text.GetString()),
                  "Every file reached the Wardhollow, but it has not come back from its reboot yet (Rebooting "
                  "Wardhollow).\r\nIf you stop now, FerryLift cannot tell whether it comes back and works.\r\n\r\n"
                  "Do you want to stop?");
        EXPECT_EQ(std::string(dialogs_.boxes[before + 1].text.GetString()),
                  "FerryLift was stopped by the user at Rebooting Wardhollow, after every file had reached the "
                  "Wardhollow.\r\n" +
                      GatewayHolds(kStoppedInWait, {"core.cfg", "device.cfg", "fwcore.cfx"}, MODE_UPGRADE,
                                   backup_ + "/gw1.pkg"));
    });
    // Recorded once, by the first run's gateway.
    EXPECT_EQ(std::count(log.begin(), log.end(), "Succesfully saved coreversion to database."), 1);
}

// The stop question asks about a run that is going on: when the run ends under it (an error or
// its end), the question closes before the run's own box opens, and its answer stops nothing.
// An answer that comes first stops the run, and what arrives afterwards reaches no page.
TEST_F(UploadPagesTest, TheStopQuestionClosesWhenTheRunEndsUnderIt) {
    const std::string upgrade = Upgrade("new.upg", kUpgradeFiles);
    const std::string restore = Backup("gw1.pkg", {{"a.bin", "a"}, {"b.bin", "b"}});
    const std::string lost = "FerryLift was unable to contact the Wardhollow.";
    const std::string notBack = "FerryLift was unable to contact the\r\nWardhollow 'gw1' (127.0.0.8) after Reboot.\r\n";
    const struct {
        const char* what;
        int mode;
        int done;                 // done events before the question
        bool endsWhileAsked;      // else the answer (Yes) comes first
        int doneWhileAsked;       // done events while the question is open
        std::string error;        // then this error event (empty: none)
        std::string secondBox;    // how the box after the question begins (empty: none)
    } cases[] = {
        {"the link lost during an upload", MODE_UPGRADE, 2, true, 0, lost, "An error stopped FerryLift at "},
        {"the reboot wait given up", MODE_RESTORE, 2, true, 0, notBack, "An error stopped FerryLift at "},
        {"the restore finished", MODE_RESTORE, 2, true, 2, "", ""},
        {"Yes before the link is lost", MODE_UPGRADE, 2, false, 0, lost, "FerryLift was stopped by the user at "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs_.boxes.clear();
        dialogs_.closedByProgram.clear();
        dialogs_.boxAnswers = {IDYES};
        ops_ = apptest::RecordingTransferOps();
        const std::vector<std::string> log =
            Run<CUploadRunPage>(c.mode, c.mode == MODE_RESTORE ? restore : upgrade, [&](WizSheet& sheet, CUploadRunPage& page) {
                for (int i = 0; i < c.done; ++i) Event(sheet, XFER_CODE_SUCCESS);
                ASSERT_TRUE(page.IsChangingGateway());
                const auto end = [&] {
                    for (int i = 0; i < c.doneWhileAsked; ++i) Event(sheet, XFER_CODE_SUCCESS);
                    if (!c.error.empty()) Event(sheet, XFER_CODE_ERROR, 0, c.error.c_str(), XFER_LEVEL_FINAL);
                };
                bool asking = false;
                int nested = 0;   // boxes opened while the question was still open
                dialogs_.whileOpen = [&] {
                    if (asking) {
                        ++nested;
                        return;
                    }
                    if (!c.endsWhileAsked || dialogs_.boxes.size() != 1) return;
                    asking = true;
                    end();
                    asking = false;
                };
                fl::RequestClose(&sheet);
                Pump();
                dialogs_.whileOpen = nullptr;
                if (!c.endsWhileAsked) end();
                EXPECT_EQ(nested, 0) << "a box opened over the question";
                ASSERT_EQ(dialogs_.boxes.size(), c.secondBox.empty() ? 1u : 2u);
                EXPECT_EQ(dialogs_.boxes[0].type & MB_TYPEMASK, UINT(MB_YESNO));
                if (!c.secondBox.empty()) {
                    EXPECT_EQ(std::string(dialogs_.boxes[1].text.GetString()).rfind(c.secondBox, 0), 0u)
                        << dialogs_.boxes[1].text.GetString();
                }
                if (!c.endsWhileAsked) {
                    EXPECT_TRUE(dialogs_.closedByProgram.empty());
                    EXPECT_FALSE(sheet.IsWindowVisible()) << "Yes stops the run";
                    EXPECT_EQ(ops_.stopAll, 1);
                    return;
                }
                // Closed by the page while it was the only box, and its Yes stopped nothing.
                EXPECT_EQ(dialogs_.closedByProgram, std::vector<size_t>{1});
                EXPECT_TRUE(sheet.IsWindowVisible());
                EXPECT_EQ(ops_.stopAll, 0);
                EXPECT_FALSE(page.IsChangingGateway());
                if (c.error.empty()) {
                    EXPECT_TRUE(Enabled(sheet, ID_WIZFINISH)) << "the restore waits for its Finish";
                }
            });
        EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                [](const std::string& r) { return r.rfind("Stopped by the user", 0) == 0; }),
                  c.endsWhileAsked ? 0 : 1);
    }
}

}  // namespace
