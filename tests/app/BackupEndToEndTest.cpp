// The backup page through the sheet's own transfer document against the gateway simulator
// on loopback: every row is downloaded from the simulator, stored byte for byte, and the
// package is written and read back by the independent package reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "app/WizSheet.h"
#include "foundation/Timer.h"
#include "cfgmodel/core/CFWCfg.h"
#include "link/CfgDocument.h"
#include "link/packages/CPackage.h"
#include "mgmtdb/CDataSourceList.h"
#include "mgmtdb/CGatewayEntry.h"
#include "mgmtdb/GatewayPing.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/WinApp.h"
#include "tests/app/TestPackages.h"
#include "tests/app/WizardRun.h"
#include "tests/mgmtdb/XferDocFixture.h"

namespace {

constexpr int kBackupPage = 3;
constexpr int kRestorePage = 3;   // restore road
constexpr int kUploadPage = 9;    // upgrade road
// What a run's box adds when the gateway was out of contact after its reboot.
const char kMayBeRestarting[] = "The Wardhollow may still be restarting: check whether it comes back, for example "
                                "from Pellmark, before you restore anything.";

class BackupEndToEndTest : public xfertest::XferDocFixture {
protected:
    void SetUp() override {
        // The widgets' application first: the loop the link runs on is then its loop.
        fl::EnsureUiApplication();
        XferDocFixture::SetUp();
    }
    void TearDown() override {
        TearDownDatasource();
        XferDocFixture::TearDown();
    }
    void TearDownDatasource() {
        CDataSourceList& list = GetDataSourceList();
        for (int i = list.GetCount() - 1; i >= 0; --i)
            if (list.GetAt(i) == list.Find("E2EApp")) list.Remove(i);
    }
    // gw1 of the datasource, on loopback with the simulator's keys.
    std::unique_ptr<CGatewayEntry> Gateway() {
        EXPECT_GE(GetDataSourceList().Add("E2EApp", dbDir.path().c_str(), CDataSourceList::kFlagOpen, ""), 0);
        return Entry("E2EApp", "gw1", "127.0.0.1");
    }

    // Every connection the gateway accepted has been finished or reset by the program, so
    // all it sent on them is in the journal.
    static bool GatewayLetGo(const gwsim::Simulator& sim) {
        return sim.Count(gwsim::EventKind::PeerFinished) + sim.Count(gwsim::EventKind::PeerReset) ==
               sim.Count(gwsim::EventKind::Connected);
    }

    // The sheet on the run page of its road for the gateway: the restore page with the package to
    // restore, or the upgrade's upload page with the upgrade package.
    static CUploadRunPage* OpenRunPage(WizSheet& sheet, bool restore, CGatewayEntry* gw, const std::string& restorePath,
                                       const std::string& upgradePath) {
        if (!sheet.Create()) return nullptr;
        if (restore) sheet.SetMode(MODE_RESTORE, 0);
        sheet.SetChosenEntry(gw);
        if (restore) sheet.SetBackupPackagePath(restorePath.c_str());
        else sheet.SetUpgradePackagePath(upgradePath.c_str());
        const int index = restore ? kRestorePage : kUploadPage;
        sheet.SetActivePage(index);
        return dynamic_cast<CUploadRunPage*>(sheet.GetPage(index));
    }

    // gw1's backup folder afresh, holding the converted files an upgrade's run uploads first.
    std::string FreshBackupFolder() {
        const std::string backup = dbDir.path() + "/backup/gw1";
        std::filesystem::remove_all(backup);
        std::filesystem::create_directories(backup);
        fltest::WriteFile(backup + "/core.cfg", "converted configuration\r\n");
        fltest::WriteFile(backup + "/device.cfg", "device settings\r\n");
        return backup;
    }
    // gw1's entry file, running the version of `versionLine`, and its fresh backup folder.
    std::string FreshGateway(const std::string& versionLine) {
        apptest::WriteEntryFile(dbDir, "GLOBAL", "ENTRYTYPE NAMESPACE\r\nPARENT \r\n");
        apptest::WriteEntryFile(dbDir, "gw1", "ENTRYTYPE FIREWALL\r\nPARENT GLOBAL\r\nIPADDRESS 127.0.0.1\r\n" +
                                                  versionLine + "\r\n");
        return FreshBackupFolder();
    }

    // gw1's version line before a road's run, or after it once the gateway is back.
    static std::string VersionLine(bool restore, bool changed) {
        return restore == changed ? "FWCOREVERSION 8.90.00" : "FWCOREVERSION 9.00.00";
    }
    // The files the simulator took whole, as a run's box lists them.
    static std::string Listed(const gwsim::Simulator& sim) {
        std::string listed;
        for (const auto& [name, bytes] : sim.Uploaded()) listed += "    " + name + "\r\n";
        return listed;
    }
    // The road's package advice, as a run's box ends with it: the restore's own package, or the
    // backup package the upgrade took at its start.
    std::string PackageAdvice(bool restore, const std::string& restorePath) {
        return (restore ? "The restore is not finished. Restoring this package again finishes it:\r\n" + restorePath
                        : "The backup package taken at the start restores the Wardhollow as it was:\r\n" +
                              dbDir.path() + "/backup/gw1/gw1.pkg") +
               "\r\nRun FerryLift again and choose to restore a previously upgraded firmware with this package.";
    }

    // The phase of the session that transfers for the gateway; -1 while none does.
    static int SessionPhase(CGatewayEntry* gw) {
        auto* stream =
            dynamic_cast<CXferDataStream*>(CNamedDataStream::Find(Xfer_StreamKey(CXferDataStream::kKind, gw)));
        return stream ? stream->GetSession().GetPhase() : -1;
    }

    fl::ScriptedDialogs dialogs_;
    fl::ScopedDialogAnswers answers_{&dialogs_};
};

TEST_F(BackupEndToEndTest, ThePageFetchesEveryFileFromTheGatewayAndWritesThePackage) {
    std::string every;
    for (int i = 0; i < 256; ++i) every.push_back(char(i));
    // What the gateway serves under the page's file names (the configuration under its own).
    const std::map<std::string, std::string> served = {
        {"fwcore.cfx", every + every},
        {"bootmenu.cfx", "menu\r\n"},
        {"cli.cfx", "cli\n\r\n"},
        {"editor.cfx", std::string(3000, '\xE9')},
        {"fwloader.cfx", std::string(512, '\x55')},
        {"fwldr.cfg", "FirewallType=WH-100\r\nSerialConsoleBaudRate=9600\r\n"},
        {"pcisupp.dat", every},
        {"FIREWALL_CFG", "[SETTINGS]\r\nA=1\r\n\r\n[INTERFACES]\r\n"},
    };
    gwsim::Simulator sim(CommandGateway(served));
    ASSERT_TRUE(StartSim(sim));
    Link_SetGatewayPortForTests(sim.Port());

    std::unique_ptr<CGatewayEntry> gw = Gateway();
    {
        WizSheet sheet;
        ASSERT_TRUE(sheet.Create());
        ASSERT_EQ(sheet.GetTransferOps(), &sheet.GetTransferDocument());
        sheet.SetChosenEntry(gw.get());
        sheet.SetActivePage(kBackupPage);
        auto* page = dynamic_cast<CCreateBackupPage*>(sheet.GetPage(kBackupPage));
        ASSERT_NE(page, nullptr);
        const auto finished = [&] {
            return page->GetErrorCount() > 0 ||
                   (page->GetTaskList().GetItemCount() == 9 && page->GetCurrentRow() == 8 &&
                    page->GetTaskList().GetItemImage(8) == TASK_IMAGE_DONE);
        };
        ASSERT_TRUE(PumpUntil(finished));
        for (int row = 0; row < 9; ++row)
            EXPECT_EQ(page->GetTaskList().GetItemImage(row), TASK_IMAGE_DONE)
                << row << ": " << page->GetTasks().GetAt(row)->GetLog().GetString();
        EXPECT_EQ(page->GetErrorCount(), 0);
        EXPECT_EQ(page->GetWarningCount(), 0);
        EXPECT_TRUE(sheet.GetButton(ID_WIZNEXT)->IsWindowEnabled());
        EXPECT_TRUE(dialogs_.boxes.empty());
        // Back and Next again with the same entry: nothing is fetched again. The gateway
        // reads the last download's channel close in its own time, after the row is done:
        // the count is taken once it has seen the program let go of every connection.
        ASSERT_TRUE(PumpUntil([&] { return GatewayLetGo(sim); })) << "a connection is left open";
        const size_t seen = sim.EventsOf(gwsim::EventKind::Channel).size();
        const size_t connections = sim.Count(gwsim::EventKind::Connected);
        sheet.OnButton(ID_WIZBACK);
        fl::PumpMessages();
        ASSERT_EQ(sheet.GetActiveIndex(), kBackupPage - 1);
        sheet.SetActivePage(kBackupPage);
        for (int i = 0; i < 10; ++i) fl::PumpMessages();
        EXPECT_EQ(sheet.GetTransferDocument().Document().OpenStreamCount(), 0u);
        EXPECT_EQ(sheet.GetTransferDocument().Document().PendingCount(), 0u);
        EXPECT_EQ(sim.EventsOf(gwsim::EventKind::Channel).size(), seen);
        EXPECT_EQ(sim.Count(gwsim::EventKind::Connected), connections);
        EXPECT_TRUE(sheet.GetButton(ID_WIZNEXT)->IsWindowEnabled());
        sheet.SetChosenEntry(nullptr);
        sheet.DestroyWindow();
    }

    // The package holds the simulator's bytes exactly, as the independent reader sees them.
    const std::string package = dbDir.path() + "/backup/gw1/gw1.pkg";
    const std::string out = dbDir.file("unpacked");
    fltest::CommandResult r =
        fltest::RunCommand({fltest::Python(), fltest::SourceDir() + "/tests/link/fpkg.py", "read", package});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("checksum ok"), std::string::npos) << r.out;
    CPackage unpacker;
    ASSERT_TRUE(unpacker.Create(package.c_str(), FALSE, 0));
    ASSERT_TRUE(unpacker.Extract(out.c_str(), PackageTrust::Backup)) << unpacker.GetErrorText().GetString();
    for (auto& [name, body] : served) {
        const std::string stored = name == "FIREWALL_CFG" ? std::string("fwcore.cfg") : name;
        EXPECT_NE(r.out.find(stored), std::string::npos) << stored << " missing from\n" << r.out;
        EXPECT_EQ(fltest::ReadFile(out + "/" + stored), body) << stored;
    }
    EXPECT_FALSE(PathFileExists((dbDir.path() + "/backup/gw1/temp").c_str())) << "the temp folder goes";
}

// Cancel while a download waits for the gateway stops the transfer: the stop notice reaches
// the sheet's window, which frees the record it carried.
TEST_F(BackupEndToEndTest, CancelStopsTheTransferAndTheSheetTakesTheNotice) {
    gwsim::Config config = CommandGateway();
    config.listen = gwsim::ListenMode::Silent;
    gwsim::Simulator sim(config);
    ASSERT_TRUE(StartSim(sim));
    Link_SetGatewayPortForTests(sim.Port());
    std::unique_ptr<CGatewayEntry> gw = Gateway();
    WizSheet sheet;
    ASSERT_TRUE(sheet.Create());
    sheet.SetChosenEntry(gw.get());
    sheet.SetActivePage(kBackupPage);
    CXferDoc& doc = sheet.GetTransferDocument().Document();
    ASSERT_EQ(doc.OpenStreamCount(), 1u) << "the first download waits for the gateway";
    sheet.OnButton(IDCANCEL);
    EXPECT_EQ(doc.OpenStreamCount(), 0u);
    EXPECT_EQ(doc.PendingStopNotices(), 1u) << "posted to the sheet's window";
    for (int i = 0; i < 10; ++i) fl::PumpMessages();
    EXPECT_EQ(doc.PendingStopNotices(), 0u) << "the sheet took it back";
    sheet.SetChosenEntry(nullptr);
    sheet.DestroyWindow();
}

// A gateway that stops sending in the middle of a file: after the link's attempt limit on
// the injected clock the row shows the error, Cancel is usable, and nothing half-received
// is in the temporary folder for a later package to take.
TEST_F(BackupEndToEndTest, AStalledDownloadEndsWithTheErrorAndLeavesNothingHalfWritten) {
    std::map<std::string, std::string> served;
    for (const char* name : {"bootmenu.cfx", "cli.cfx", "editor.cfx", "fwloader.cfx", "pcisupp.dat"}) served[name] = "x";
    served["fwldr.cfg"] = "FirewallType=WH-100\r\n";
    served["FIREWALL_CFG"] = "[SETTINGS]\r\nA=1\r\n";
    served["fwcore.cfx"] = std::string(400000, 'c');
    gwsim::Config config = CommandGateway(served);
    config.stallAfterBytes = 200000;
    config.stallDirection = gwsim::Config::Direction::Download;
    gwsim::Simulator sim(config);
    ASSERT_TRUE(StartSim(sim));
    Link_SetGatewayPortForTests(sim.Port());
    std::unique_ptr<CGatewayEntry> gw = Gateway();
    WizSheet sheet;
    ASSERT_TRUE(sheet.Create());
    sheet.SetChosenEntry(gw.get());
    sheet.SetActivePage(kBackupPage);
    auto* page = dynamic_cast<CCreateBackupPage*>(sheet.GetPage(kBackupPage));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return sim.Count(gwsim::EventKind::Stalled) > 0; }));
    for (int second = 0; second < 25 && page->GetErrorCount() == 0; ++second) {
        fltest::PumpUntil([&] { return page->GetErrorCount() > 0; }, std::chrono::milliseconds(20));
        clock.Advance(1000);
        Timer_Pump();
    }
    ASSERT_TRUE(PumpUntil([&] { return page->GetErrorCount() > 0; })) << "no error after the attempt limit";
    const int row = page->GetCurrentRow();
    EXPECT_EQ(page->GetTaskList().GetItemImage(row), TASK_IMAGE_ERROR);
    EXPECT_NE(page->GetTasks().GetAt(row)->GetLog().Find("FerryLift was unable to contact the Wardhollow."), -1)
        << page->GetTasks().GetAt(row)->GetLog().GetString();
    EXPECT_FALSE(PathFileExists((dbDir.path() + "/backup/gw1/temp/fwcore.cfx").c_str()));
    EXPECT_TRUE(sheet.GetButton(IDCANCEL)->IsWindowEnabled());
    CXferDoc& doc = sheet.GetTransferDocument().Document();
    EXPECT_EQ(doc.OpenStreamCount(), 0u);
    sheet.OnButton(IDCANCEL);
    for (int i = 0; i < 10; ++i) fl::PumpMessages();
    EXPECT_EQ(doc.OpenStreamCount(), 0u);
    sheet.SetChosenEntry(nullptr);
    sheet.DestroyWindow();
}

// The downloaded configuration goes into the program's own configuration document: the
// parser's warnings are notes on the configuration's row, which keeps its note image after
// "Done"; a configuration the parser refuses stops the run before the package.
TEST_F(BackupEndToEndTest, TheDownloadedConfigurationLoadsIntoTheRealDocument) {
    const struct {
        const char* what;
        const char* config;
        int image;            // of the configuration's row
        long errors;
        const char* prefix;   // of the load's line in the configuration's row log
        const char* detail;   // the parser's words in it
        bool packaged;
    } cases[] = {
        {"a configuration that warns", "SETTINGS\r\n  TTLMin 0\r\nEND\r\n", TASK_IMAGE_INFO, 0, "INFO: ",
         "Cfg Warning (S226) line 2 section 'SETTINGS':", true},
        {"a configuration the parser refuses", "SETTINGS\r\n  TTLMin abc\r\nEND\r\n", TASK_IMAGE_ERROR, 1,
         "ERROR: Failed to parse the downloaded file \"fwcore.cfg\"", "CFG ERROR (S226) line 2 section 'SETTINGS'",
         false},
    };
    CfgDocument_SetFactory([]() -> CCfgDocument* { return new CFWCfg; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gwsim::Simulator sim(CommandGateway({{"fwcore.cfx", "core"}, {"fwloader.cfx", "loader"}, {"FIREWALL_CFG", c.config}}));
        ASSERT_TRUE(StartSim(sim));
        Link_SetGatewayPortForTests(sim.Port());
        std::unique_ptr<CGatewayEntry> gw = Gateway();
        gw->SetCoreVersion("8.70.00");
        gw->SetModules("X86");
        {
            WizSheet sheet;
            ASSERT_TRUE(sheet.Create());
            sheet.SetChosenEntry(gw.get());
            sheet.SetActivePage(kBackupPage);
            auto* page = dynamic_cast<CCreateBackupPage*>(sheet.GetPage(kBackupPage));
            ASSERT_NE(page, nullptr);
            constexpr int kConfigRow = 7;
            ASSERT_TRUE(PumpUntil([&] {
                return page->GetErrorCount() > 0 || page->GetTaskList().GetItemImage(8) == TASK_IMAGE_DONE;
            }));
            EXPECT_EQ(page->GetErrorCount(), c.errors);
            EXPECT_EQ(page->GetWarningCount(), 0);
            EXPECT_EQ(page->GetTaskList().GetItemImage(kConfigRow), c.image);
            const std::string log = page->GetTasks().GetAt(kConfigRow)->GetLog().GetString();
            const size_t line = log.find(c.prefix);
            ASSERT_NE(line, std::string::npos) << log;
            EXPECT_NE(log.find(c.detail, line), std::string::npos) << log;
            EXPECT_EQ(sheet.GetButton(ID_WIZNEXT)->IsWindowEnabled() != FALSE, c.packaged);
            if (c.packaged) {
                EXPECT_EQ(page->GetTaskList().GetItemText(kConfigRow, 1), "Done");
                ASSERT_NE(gw->GetCfgDocument(), nullptr);
                // The platform comes from the loaded document: Next moves on.
                sheet.OnButton(ID_WIZNEXT);
                fl::PumpMessages();
                EXPECT_EQ(sheet.GetActiveIndex(), kBackupPage + 1);
            } else {
                EXPECT_EQ(gw->GetCfgDocument(), nullptr);
                EXPECT_EQ(page->GetTaskList().GetItemImage(8), TASK_IMAGE_WAITING);
            }
            EXPECT_TRUE(dialogs_.boxes.empty());
            sheet.SetChosenEntry(nullptr);
            sheet.DestroyWindow();
        }
        EXPECT_EQ(PathFileExists((dbDir.path() + "/backup/gw1/gw1.pkg").c_str()) != FALSE, c.packaged);
        std::filesystem::remove_all(dbDir.path() + "/backup");
        gw.reset();
        TearDownDatasource();
    }
}

// The restore page sends every file back, the last with the reboot, and its reboot row
// ends when the gateway is back: the session's waits run on the injected clock, and the
// finished upload pings the entry.
TEST_F(BackupEndToEndTest, TheRestorePageSendsEveryFileOfThePackageBackAndReboots) {
    std::string every;
    for (int i = 0; i < 256; ++i) every.push_back(char(i));
    const std::vector<std::pair<std::string, std::string>> files = {
        {"fwcore.cfx", every + every}, {"fwcore.cfg", "[SETTINGS]\r\nA=1\r\n"}, {"license.lic", "LICENSE\r\nkey=1\r\n"}};
    const std::string package = work.file("gw1-old.pkg");
    apptest::BuildPackage(apptest::BackupSpec(files), package, work.path());
    const struct {
        const char* what;
        bool answersRestart;      // "+" and a dropped link; else silence until the session stops waiting
        const char* bidirReply;
        const char* newCfgInfoReply;
        int rebootImage;          // of the reboot row at the end
        long warnings;
        const char* cfgLogReply = "++str Configuration loaded.";
        long errors = 0;
    } cases[] = {
        {"a gateway that answers, drops its link and did its own verification", true,
         "-Bidirectional verification already done or no new configuration seen.", "+", TASK_IMAGE_DONE, 0},
        {"a gateway that stays silent through the reboot and passes the verification", false, "+", "+",
         TASK_IMAGE_DONE, 0},
        {"a gateway that cannot tell how its new configuration went", true, "+", "?", TASK_IMAGE_WARNING, 1},
        // The error ends the run (the document closes, which may delete the session that
        // is still answering the log); Cancel is the way out.
        {"a gateway whose configuration log holds an error", true, "+", "+", TASK_IMAGE_ERROR, 0,
         "++str Cfg Error (S1) line 3", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gwsim::Config config = CommandGateway();
        config.restartAnswers = c.answersRestart;
        config.restartDrops = c.answersRestart;
        config.bidirReply = c.bidirReply;
        config.newCfgInfoReply = c.newCfgInfoReply;
        config.cfgLogReply = c.cfgLogReply;
        gwsim::Simulator sim(config);
        ASSERT_TRUE(StartSim(sim));
        Link_SetGatewayPortForTests(sim.Port());
        std::unique_ptr<CGatewayEntry> gw = Gateway();
        ASSERT_EQ(gw->GetLastRequestTime(), 0);
        {
            WizSheet sheet;
            ASSERT_TRUE(sheet.Create());
            sheet.SetMode(MODE_RESTORE, 0);
            sheet.SetChosenEntry(gw.get());
            sheet.SetBackupPackagePath(package.c_str());
            sheet.SetActivePage(kRestorePage);
            auto* page = dynamic_cast<CRetoreBackupPage*>(sheet.GetPage(kRestorePage));
            ASSERT_NE(page, nullptr);
            const auto commands = [&] {
                std::vector<std::string> texts;
                for (auto& e : sim.EventsOf(gwsim::EventKind::Channel))
                    if (e.type == 0 && e.seq == 1) texts.push_back(e.data);
                return texts;
            };
            const auto sent = [&](const char* command) {
                const std::vector<std::string> texts = commands();
                return std::find(texts.begin(), texts.end(), command) != texts.end();
            };
            // Time moves only while the session waits for the gateway to take the reboot (phase
            // 11), a second per round; the session's timers run in the timer service, which the
            // program pumps from its loop.
            constexpr int kWaitingForTheReboot = 11;
            const auto rebooting = [&] { return SessionPhase(gw.get()) == kWaitingForTheReboot; };
            int waited = 0;
            const bool ended = PumpUntil([&] {
                if (page->GetErrorCount() > 0 || sheet.GetButton(ID_WIZFINISH)->IsWindowEnabled()) return true;
                if (rebooting()) {
                    clock.Advance(1000);
                    ++waited;
                }
                Timer_Pump();
                return false;
            });
            ASSERT_TRUE(ended) << page->GetTasks().GetAt(page->GetCurrentRow())->GetLog().GetString() << "\nphase "
                               << page->GetPhase() << ", last command " << commands().back();
            EXPECT_EQ(page->GetErrorCount(), c.errors) << page->GetTasks().GetAt(page->GetCurrentRow())->GetLog().GetString();
            EXPECT_EQ(page->GetWarningCount(), c.warnings);
            ASSERT_EQ(page->GetTaskList().GetItemCount(), 4);
            for (int row = 0; row < 4; ++row)
                EXPECT_EQ(page->GetTaskList().GetItemImage(row), row == 3 ? c.rebootImage : TASK_IMAGE_DONE)
                    << row << ": " << page->GetTasks().GetAt(row)->GetLog().GetString();
            if (c.errors) {
                const std::string log = page->GetTasks().GetAt(3)->GetLog().GetString();
                EXPECT_NE(log.find("ERROR: \"Cfg Error (S1) line 3\""), std::string::npos) << log;
            }
            // The silent gateway is waited for until the session takes its silence for a yes.
            if (!c.answersRestart) {
                EXPECT_EQ(waited, 16);
            }
            for (const char* command : {"Shutdown Reboot 1", "BIDIROK", "NEWCFGINFO"}) EXPECT_TRUE(sent(command)) << command;
            EXPECT_EQ(sent("CFGLOG"), c.warnings == 0) << "the log is asked for after a clear answer only";
            fl::PumpMessages();
            EXPECT_EQ(sheet.GetButton(ID_WIZBACK)->IsWindowEnabled() != FALSE, c.errors == 0);
            EXPECT_EQ(sheet.GetButton(ID_WIZFINISH)->IsWindowEnabled() != FALSE, c.errors == 0);
            EXPECT_TRUE(sheet.GetButton(IDCANCEL)->IsWindowEnabled() != FALSE || c.errors == 0);
            // The finished upload with the restart flag pings the gateway at once.
            if (c.errors == 0) {
                EXPECT_EQ(gw->GetLastRequestTime(), Ping_Now());
            }
            EXPECT_EQ(sheet.GetTransferDocument().Document().OpenStreamCount(), 0u);
            // The error came after every file had reached the gateway: a box says so. The
            // gateway came back and logged it: the box says so, and that the same package would
            // most likely meet the same error, instead of advising to restore it again.
            ASSERT_EQ(dialogs_.boxes.size(), c.errors ? 1u : 0u);
            if (c.errors) {
                EXPECT_EQ(std::string(dialogs_.boxes[0].text.GetString()),
                          "An error stopped FerryLift at Rebooting Wardhollow, after every file had reached the "
                          "Wardhollow:\r\nERROR: \"Cfg Error (S1) line 3\"\r\n"
                          "The Wardhollow came back from its reboot and reported the error shown above. These files are "
                          "in place on it:\r\n    fwcore.cfg\r\n    fwcore.cfx\r\n    license.lic\r\n\r\n"
                          "Restoring this package again would most likely end in the same error:\r\n" + package +
                              "\r\nLook into the error on the Wardhollow first, for example from Pellmark.");
                dialogs_.boxes.clear();
            }
            sheet.SetChosenEntry(nullptr);
            sheet.DestroyWindow();
        }
        // Every file, byte for byte, in the folder's order.
        const std::vector<std::pair<std::string, std::string>> expected = {files[1], files[0], files[2]};
        EXPECT_EQ(sim.Uploaded(), expected);
        gw.reset();
        TearDownDatasource();
    }
}

// A restore the user leaves while it runs: Cancel is disabled, yet the window's close box
// stops every stream of the real document and closes, and the unpacked backup goes. A file
// the gateway refuses reads the link's error once, and the run's files go as well.
TEST_F(BackupEndToEndTest, ARunningRestoreCanBeClosedAndARefusalReadsOnce) {
    const std::string package = work.file("gw1-old.pkg");
    apptest::BuildPackage(apptest::BackupSpec({{"fwcore.cfg", "[SETTINGS]\r\nA=1\r\n"}, {"license.lic", "LICENSE\r\n"}}),
                          package, work.path());
    const std::string temp = dbDir.path() + "/backup/gw1/temp";
    for (const bool silent : {true, false}) {
        SCOPED_TRACE(silent ? "a gateway that never answers" : "a gateway that refuses the file");
        gwsim::Config config = CommandGateway();
        if (silent) config.listen = gwsim::ListenMode::Silent;
        config.uploadVerdict = "-Disk full";
        gwsim::Simulator sim(config);
        ASSERT_TRUE(StartSim(sim));
        Link_SetGatewayPortForTests(sim.Port());
        std::unique_ptr<CGatewayEntry> gw = Gateway();
        {
            WizSheet sheet;
            ASSERT_TRUE(sheet.Create());
            sheet.SetMode(MODE_RESTORE, 0);
            sheet.SetChosenEntry(gw.get());
            sheet.SetBackupPackagePath(package.c_str());
            sheet.SetActivePage(kRestorePage);
            auto* page = dynamic_cast<CRetoreBackupPage*>(sheet.GetPage(kRestorePage));
            ASSERT_NE(page, nullptr);
            CXferDoc& doc = sheet.GetTransferDocument().Document();
            if (silent) {
                ASSERT_EQ(doc.OpenStreamCount(), 1u) << "the first upload waits for the gateway";
                EXPECT_FALSE(sheet.GetButton(IDCANCEL)->IsWindowEnabled());
                EXPECT_FALSE(std::filesystem::is_empty(temp));
                // The restore changes the gateway: the close box asks first.
                dialogs_.boxAnswers.push_back(IDYES);
                fl::RequestClose(&sheet);
                EXPECT_EQ(dialogs_.boxes.size(), 1u);
                dialogs_.boxes.clear();
                EXPECT_FALSE(sheet.IsWindowVisible());
                EXPECT_EQ(doc.OpenStreamCount(), 0u);
                for (int i = 0; i < 10; ++i) fl::PumpMessages();
                EXPECT_EQ(doc.PendingStopNotices(), 0u) << "the sheet took the stop notice back";
            } else {
                ASSERT_TRUE(PumpUntil([&] {
                    Timer_Pump();
                    return page->GetErrorCount() > 0;
                }));
                const std::string log = page->GetTasks().GetAt(0)->GetLog().GetString();
                EXPECT_NE(log.find("\r\nERROR:\r\n"), std::string::npos) << log;
                EXPECT_NE(log.find("Disk full"), std::string::npos) << log;
                EXPECT_EQ(log.find("ERROR: ERROR"), std::string::npos) << log;
                EXPECT_EQ(page->GetTaskList().GetItemImage(0), TASK_IMAGE_ERROR);
                EXPECT_TRUE(sheet.GetButton(IDCANCEL)->IsWindowEnabled());
            }
            EXPECT_TRUE(std::filesystem::is_empty(temp));
            sheet.SetChosenEntry(nullptr);
            sheet.DestroyWindow();
        }
        gw.reset();
        TearDownDatasource();
    }
}

// An upgrade the user stops after two files reached the gateway, while the third is held by
// it: the question comes first, then the transfer stops, and the box lists exactly the files
// the gateway took whole and names the backup package of the upgrade's start.
TEST_F(BackupEndToEndTest, AnUpgradeStoppedMidwayTellsWhatTheGatewayHolds) {
    apptest::UseTestSigner();
    const std::string upgrade = work.file("new.upg");
    apptest::BuildPackage(apptest::UpgradeSpec(2, "9.20.00", {{"fwcore.cfx", std::string(400000, 'n')}}), upgrade,
                          work.path());
    const std::string backup = FreshBackupFolder();
    gwsim::Config config = CommandGateway();
    config.stallAfterBytes = 150000;
    config.stallDirection = gwsim::Config::Direction::Upload;
    gwsim::Simulator sim(config);
    ASSERT_TRUE(StartSim(sim));
    Link_SetGatewayPortForTests(sim.Port());
    std::unique_ptr<CGatewayEntry> gw = Gateway();
    WizSheet sheet;
    ASSERT_TRUE(sheet.Create());
    sheet.SetChosenEntry(gw.get());
    sheet.SetUpgradePackagePath(upgrade.c_str());
    sheet.SetActivePage(kUploadPage);
    auto* page = dynamic_cast<CUploadPage*>(sheet.GetPage(kUploadPage));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return sim.Count(gwsim::EventKind::Stalled) > 0 || page->GetErrorCount() > 0; }));
    ASSERT_EQ(page->GetErrorCount(), 0) << page->GetTasks().GetAt(page->GetCurrentRow())->GetLog().GetString();
    ASSERT_EQ(page->GetCurrentRow(), 2) << "the package's file is under way";
    ASSERT_TRUE(sheet.GetButton(IDCANCEL)->IsWindowEnabled());
    dialogs_.boxAnswers.push_back(IDYES);
    sheet.OnButton(IDCANCEL);
    EXPECT_FALSE(sheet.IsWindowVisible());
    CXferDoc& doc = sheet.GetTransferDocument().Document();
    EXPECT_EQ(doc.OpenStreamCount(), 0u);
    for (int i = 0; i < 10; ++i) fl::PumpMessages();

    std::vector<std::string> held;
    for (const auto& [name, bytes] : sim.Uploaded()) held.push_back(name);
    EXPECT_EQ(held, (std::vector<std::string>{"core.cfg", "device.cfg"}));
    ASSERT_EQ(dialogs_.boxes.size(), 2u);
    EXPECT_NE(dialogs_.boxes[0].text.Find("Do you want to stop?"), -1) << dialogs_.boxes[0].text.GetString();
    const std::string told = dialogs_.boxes[1].text.GetString();
    std::string listed;
    for (const std::string& name : held) listed += "    " + name + "\r\n";
    EXPECT_NE(told.find("These files already reached the Wardhollow:\r\n" + listed + "\r\n"), std::string::npos) << told;
    EXPECT_NE(told.find(backup + "/gw1.pkg"), std::string::npos) << told;
    EXPECT_TRUE(sim.EventsOf(gwsim::EventKind::Restarted).empty()) << "nothing reboots";
    sheet.SetChosenEntry(nullptr);
    sheet.DestroyWindow();
}

}  // namespace

namespace {

// A gateway lost while a run changes it, on both roads: killed in the middle of the large
// core file, or gone for good after it took the reboot. When the link gives up (on the
// injected clock) the row ends in the error, and a box then names the error, lists exactly
// the files the gateway took whole (all of them once it was rebooting), and names the package
// that puts it right: the upgrade's backup, or the package being restored. A gateway gone after
// its reboot may still be restarting: the box says to check before restoring anything.
TEST_F(BackupEndToEndTest, AGatewayLostWhileARunChangesItIsToldWithWhatItHolds) {
    apptest::UseTestSigner();
    const std::string core(400000, 'n');
    const std::string upgrade = work.file("new.upg");
    apptest::BuildPackage(apptest::UpgradeSpec(2, "9.20.00", {{"fwcore.cfx", core}, {"fwldr.cfg", "loader\r\n"}}),
                          upgrade, work.path());
    const std::string restore = work.file("gw1-old.pkg");
    apptest::BuildPackage(apptest::BackupSpec({{"bootmenu.cfx", "menu"},
                                               {"cli.cfx", "cli"},
                                               {"editor.cfx", "editor"},
                                               {"fwcore.cfg", "[SETTINGS]\r\nA=1\r\n"},
                                               {"fwcore.cfx", core},
                                               {"fwldr.cfg", "loader\r\n"}}),
                          restore, work.path());
    const std::string backup = dbDir.path() + "/backup/gw1";
    const struct {
        const char* what;
        bool restore;
        bool inReboot;   // lost after the reboot; else in the middle of fwcore.cfx
        std::vector<std::string> held;
    } cases[] = {
        {"an upgrade, killed during the core", false, false, {"core.cfg", "device.cfg"}},
        {"an upgrade, not back from its reboot", false, true, {"core.cfg", "device.cfg", "fwcore.cfx", "fwldr.cfg"}},
        {"a restore, killed during the core", true, false, {"bootmenu.cfx", "cli.cfx", "editor.cfx", "fwcore.cfg"}},
        {"a restore, not back from its reboot", true, true,
         {"bootmenu.cfx", "cli.cfx", "editor.cfx", "fwcore.cfg", "fwcore.cfx", "fwldr.cfg"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FreshBackupFolder();
        gwsim::Config config = CommandGateway();
        if (c.inReboot) {
            config.downAttempts = -1;   // every connection after the reboot meets silence
        } else {
            config.vanishAfterBytes = 150000;
            config.vanishDirection = gwsim::Config::Direction::Upload;
        }
        gwsim::Simulator sim(config);
        ASSERT_TRUE(StartSim(sim));
        Link_SetGatewayPortForTests(sim.Port());
        std::unique_ptr<CGatewayEntry> gw = Gateway();
        dialogs_.boxes.clear();
        {
            WizSheet sheet;
            auto* page = OpenRunPage(sheet, c.restore, gw.get(), restore, upgrade);
            ASSERT_NE(page, nullptr);
            // Time moves once the gateway is gone: the link's retries and the session's
            // reconnect watch run on the injected clock.
            const bool ended = PumpUntil([&] {
                if (page->GetErrorCount() > 0 || page->GetPhase() == 4) return true;
                if (sim.Count(gwsim::EventKind::Vanished) > 0 || sim.Count(gwsim::EventKind::Restarted) > 0)
                    clock.Advance(1000);
                Timer_Pump();
                return false;
            });
            ASSERT_TRUE(ended) << page->GetTasks().GetAt(page->GetCurrentRow())->GetLog().GetString();
            fl::PumpMessages();
            const int row = page->GetCurrentRow();
            const std::string rowLog = page->GetTasks().GetAt(row)->GetLog().GetString();
            ASSERT_EQ(page->GetErrorCount(), 1) << rowLog;
            EXPECT_EQ(page->GetTaskList().GetItemImage(row), TASK_IMAGE_ERROR);
            EXPECT_EQ(page->GetTasks().GetAt(row)->m_name, c.inReboot ? "RebootWHW" : "fwcore.cfx");
            EXPECT_TRUE(sheet.GetButton(IDCANCEL)->IsWindowEnabled());

            std::vector<std::string> held;
            for (const auto& [name, bytes] : sim.Uploaded()) held.push_back(name);
            EXPECT_EQ(held, c.held);
            ASSERT_EQ(dialogs_.boxes.size(), 1u) << rowLog;
            const std::string told = dialogs_.boxes[0].text.GetString();
            const std::string opening = c.inReboot ? "Rebooting Wardhollow, after every file had reached the Wardhollow:"
                                                   : "Tarnwick Executable (fwcore.cfx) before the Wardhollow was fully "
                                                     "changed:";
            EXPECT_EQ(told.rfind("An error stopped FerryLift at " + opening +
                                     "\r\nERROR: FerryLift was unable to contact the",
                                 0),
                      0u)
                << told;
            std::string listed;
            for (const std::string& name : c.held) listed += "    " + name + "\r\n";
            EXPECT_NE(told.find((c.inReboot ? "\r\nThe Wardhollow did not come back from its reboot as expected. These "
                                              "files reached it:\r\n"
                                            : "\r\nThese files already reached the Wardhollow:\r\n") +
                                listed + "\r\n"),
                      std::string::npos)
                << told;
            EXPECT_NE(told.find(c.restore ? "The restore is not finished. Restoring this package again finishes it:\r\n" +
                                                restore + "\r\n"
                                          : "restores the Wardhollow as it was:\r\n" + backup + "/gw1.pkg\r\n"),
                      std::string::npos)
                << told;
            // Out of contact after its reboot, the gateway may still come back.
            EXPECT_EQ(told.find(kMayBeRestarting) != std::string::npos, c.inReboot) << told;
            EXPECT_EQ(sim.Count(gwsim::EventKind::Restarted), c.inReboot ? 1u : 0u);
            sheet.SetChosenEntry(nullptr);
            sheet.DestroyWindow();
        }
        gw.reset();
        TearDownDatasource();
    }
}

// A run on either road against the simulator. A gateway back from the run's reboot runs what the
// run put on it, whether its configuration log is clear or holds an error: the entry records the
// road's version at that moment, and keeps it when the user then goes Back and leaves the wizard
// from the page before. A gateway that refuses the reboot never goes down: it keeps its earlier
// firmware with the run's files on its disk, the box says so with the road's package advice, and
// the entry keeps the version it had.
TEST_F(BackupEndToEndTest, TheEntryFollowsAGatewayBackFromTheRunsRebootAndARefusedRebootIsToldSo) {
    apptest::UseTestSigner();
    const std::string upgrade = work.file("new.upg");
    apptest::BuildPackage(apptest::UpgradeSpec(2, "9.20.00", {{"fwcore.cfx", "new core"}}), upgrade, work.path());
    const std::string restore = work.file("gw1-old.pkg");
    apptest::BuildPackage(apptest::BackupSpec({{"fwcore.cfg", "[SETTINGS]\r\nA=1\r\n"}, {"license.lic", "LICENSE\r\n"}}),
                          restore, work.path());
    enum Behaviour { kBack, kBackWithError, kRefuses };
    const struct {
        const char* what;
        bool restore;
        Behaviour gateway;
    } cases[] = {
        {"an upgrade, back from its reboot", false, kBack},
        {"a restore, back from its reboot", true, kBack},
        {"an upgrade, back with a configuration error", false, kBackWithError},
        {"a restore, back with a configuration error", true, kBackWithError},
        {"an upgrade, its reboot refused", false, kRefuses},
        {"a restore, its reboot refused", true, kRefuses},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = VersionLine(c.restore, false);
        const std::string after = VersionLine(c.restore, true);
        const std::string expected = c.gateway == kRefuses ? before : after;
        FreshGateway(before);
        gwsim::Config config = CommandGateway();
        if (c.gateway == kBackWithError) config.cfgLogReply = "++str Cfg Error (S1) line 3";
        if (c.gateway == kRefuses) config.restartAnswer = "-Access denied";
        gwsim::Simulator sim(config);
        ASSERT_TRUE(StartSim(sim));
        Link_SetGatewayPortForTests(sim.Port());
        std::unique_ptr<CGatewayEntry> gw = Gateway();
        dialogs_.boxes.clear();
        {
            WizSheet sheet;
            auto* page = OpenRunPage(sheet, c.restore, gw.get(), restore, upgrade);
            ASSERT_NE(page, nullptr);
            // Time moves only while the session waits for the gateway to take the reboot, and never
            // for a gateway that refuses it: its answer is on its way, and a busy machine could
            // otherwise let the answer's own time limit run out first.
            const auto rebooting = [&] { return SessionPhase(gw.get()) == 11; };
            const bool ended = PumpUntil([&] {
                if (page->GetErrorCount() > 0 || (page->GetPhase() == 4 && !page->IsChangingGateway())) return true;
                if (c.gateway != kRefuses && rebooting()) clock.Advance(1000);
                Timer_Pump();
                return false;
            });
            const std::string rowLog = page->GetTasks().GetAt(page->GetCurrentRow())->GetLog().GetString();
            ASSERT_TRUE(ended) << rowLog;
            fl::PumpMessages();
            EXPECT_EQ(page->GetErrorCount(), c.gateway == kBack ? 0 : 1) << rowLog;
            EXPECT_EQ(page->GetTasks().GetAt(page->GetCurrentRow())->m_name, "RebootWHW");
            // Recorded when the gateway came back, before the user does anything.
            std::string entryFile = fltest::ReadFile(dbDir.file("gw1.ovk"));
            EXPECT_NE(entryFile.find(expected), std::string::npos) << entryFile;

            const std::string reached = Listed(sim);
            if (c.gateway == kRefuses) {
                EXPECT_EQ(sim.Count(gwsim::EventKind::Restarted), 0u) << "it never went down";
                ASSERT_EQ(dialogs_.boxes.size(), 1u) << rowLog;
                EXPECT_EQ(std::string(dialogs_.boxes[0].text.GetString()),
                          "An error stopped FerryLift at Rebooting Wardhollow, after every file had reached the "
                          "Wardhollow:\r\nERROR: \"Access denied\"\r\nThe Wardhollow refused to reboot (\"Access "
                          "denied\"). It still runs its earlier firmware, with these files in place on it:\r\n" +
                              reached + "\r\n" + PackageAdvice(c.restore, restore));
            } else {
                EXPECT_EQ(sim.Count(gwsim::EventKind::Restarted), 1u);
            }
            // Back where the run allows it, then the wizard is left from the page before.
            if (c.gateway == kBack) {
                ASSERT_TRUE(sheet.GetButton(ID_WIZBACK)->IsWindowEnabled());
                sheet.OnButton(ID_WIZBACK);
                fl::PumpMessages();
                ASSERT_EQ(sheet.GetActiveIndex(), (c.restore ? kRestorePage : kUploadPage) - 1);
            }
            ASSERT_TRUE(sheet.GetButton(IDCANCEL)->IsWindowEnabled());
            sheet.OnButton(IDCANCEL);
            fl::PumpMessages();
            EXPECT_FALSE(sheet.IsWindowVisible());
            sheet.SetChosenEntry(nullptr);
            sheet.DestroyWindow();
        }
        const std::string entryFile = fltest::ReadFile(dbDir.file("gw1.ovk"));
        EXPECT_NE(entryFile.find(expected), std::string::npos) << entryFile;
        gw.reset();
        TearDownDatasource();
    }
}

// A gateway that falls silent on either road, where only the session's answer watch ends the wait
// (time moves only while the session is in the phase whose limit is driven, and only once the
// gateway has taken what it then leaves unanswered). One that stops reading during the core file
// (a file smaller than the socket buffers: every byte leaves at once) never sends its verdict: the
// run ends 80 s on (the link's 20 s attempt limit, a minute, a second per 512 KB), told as a
// gateway out of contact at that file, with the files before it and the road's package advice; the
// entry keeps its version. One that answers BIDIROK on its new connection after the reboot is back:
// the entry records the road's version at once, and when its link is then lost, or its
// configuration log never comes (waited for 175 s from the answer before), the box tells a gateway
// that came back and did not report its configuration, to be checked before anything is restored.
TEST_F(BackupEndToEndTest, AGatewaySilentOrLostAfterAFileOrItsRebootEndsTheRunWithinItsWait) {
    apptest::UseTestSigner();
    const std::string core(16384, 'n');
    const std::string upgrade = work.file("new.upg");
    apptest::BuildPackage(apptest::UpgradeSpec(2, "9.20.00", {{"fwcore.cfx", core}, {"fwldr.cfg", "loader\r\n"}}),
                          upgrade, work.path());
    const std::string restore = work.file("gw1-old.pkg");
    apptest::BuildPackage(apptest::BackupSpec({{"fwcore.cfg", "[SETTINGS]\r\nA=1\r\n"},
                                               {"fwcore.cfx", core},
                                               {"license.lic", "LICENSE\r\n"}}),
                          restore, work.path());
    enum Ending { kStallsInTheCore, kLostAfterBack, kSilentToTheLog };
    const struct {
        const char* what;
        bool restore;
        Ending gateway;
    } cases[] = {
        {"an upgrade, no verdict on the core", false, kStallsInTheCore},
        {"a restore, no verdict on the core", true, kStallsInTheCore},
        {"an upgrade, link lost once back", false, kLostAfterBack},
        {"a restore, link lost once back", true, kLostAfterBack},
        {"an upgrade, configuration log never sent", false, kSilentToTheLog},
        {"a restore, configuration log never sent", true, kSilentToTheLog},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool back = c.gateway != kStallsInTheCore;
        const std::string before = VersionLine(c.restore, false);
        const std::string after = VersionLine(c.restore, true);
        FreshGateway(before);
        gwsim::Config config = CommandGateway();
        // The phase whose wait runs out, its limit, and what the gateway takes before it goes quiet.
        int waitPhase = 3;
        int limit = 20 + 60;
        const char* lastTaken = nullptr;
        switch (c.gateway) {
            case kStallsInTheCore:
                config.stallAfterBytes = 8000;
                config.stallDirection = gwsim::Config::Direction::Upload;
                break;
            case kLostAfterBack:
                config.dropAfterCommand = "BIDIROK";
                // The link is lost under the wait and comes back by itself: no time moves.
                waitPhase = -1;
                limit = 0;
                break;
            case kSilentToTheLog:
                config.silentTo = {"CFGLOG"};
                waitPhase = 14;
                limit = 175;   // the last file is a few bytes
                lastTaken = "CFGLOG";
                break;
        }
        gwsim::Simulator sim(config);
        ASSERT_TRUE(StartSim(sim));
        Link_SetGatewayPortForTests(sim.Port());
        std::unique_ptr<CGatewayEntry> gw = Gateway();
        dialogs_.boxes.clear();
        {
            WizSheet sheet;
            auto* page = OpenRunPage(sheet, c.restore, gw.get(), restore, upgrade);
            ASSERT_NE(page, nullptr);
            const auto quiet = [&] {
                if (!lastTaken) return sim.Count(gwsim::EventKind::Stalled) > 0;
                for (const auto& e : sim.EventsOf(gwsim::EventKind::Command))
                    if (e.data.rfind(lastTaken, 0) == 0) return true;
                return false;
            };
            // The reboot's own wait moves as in a run that ends well; the wait under test moves
            // a second per round, up to a little past its limit.
            int waited = 0;
            const bool ended = PumpUntil([&] {
                if (page->GetErrorCount() > 0 || (page->GetPhase() == 4 && !page->IsChangingGateway())) return true;
                if (waited > limit + 2) return true;
                const int now = SessionPhase(gw.get());
                if (now == 11) clock.Advance(1000);
                if (now == waitPhase && quiet()) {
                    clock.Advance(1000);
                    ++waited;
                }
                Timer_Pump();
                return false;
            });
            const int row = page->GetCurrentRow();
            const std::string rowLog = page->GetTasks().GetAt(row)->GetLog().GetString();
            ASSERT_TRUE(ended) << rowLog;
            fl::PumpMessages();
            ASSERT_EQ(page->GetErrorCount(), 1) << rowLog << "after " << waited << " s";
            EXPECT_EQ(rowLog.find("did not come back"), std::string::npos) << rowLog;
            if (c.gateway != kLostAfterBack) {
                EXPECT_GE(waited, limit) << "given up before the wait's limit";
                EXPECT_LE(waited, limit + 1);
            }
            EXPECT_EQ(page->GetTasks().GetAt(row)->m_name, back ? "RebootWHW" : "fwcore.cfx");
            EXPECT_EQ(page->GetTaskList().GetItemImage(row), TASK_IMAGE_ERROR);
            // Read at once: a gateway back was recorded then, one that never rebooted keeps its version.
            const std::string entryFile = fltest::ReadFile(dbDir.file("gw1.ovk"));
            EXPECT_NE(entryFile.find(back ? after : before), std::string::npos) << entryFile;
            EXPECT_EQ(sim.Count(gwsim::EventKind::Restarted), back ? 1u : 0u);

            const std::string reached = Listed(sim);
            if (!back) {
                EXPECT_EQ(reached, c.restore ? "    fwcore.cfg\r\n" : "    core.cfg\r\n    device.cfg\r\n");
            }
            const std::string told =
                back ? "An error stopped FerryLift at Rebooting Wardhollow, after every file had reached the "
                       "Wardhollow:\r\nERROR: The Wardhollow came back but did not report its configuration.\r\n"
                       "The Wardhollow came back from its reboot but had not reported its configuration when "
                       "FerryLift stopped. These files are in place on it:\r\n" +
                           reached + "\r\n" + kMayBeRestarting + "\r\n"
                     : "An error stopped FerryLift at Tarnwick Executable (fwcore.cfx) before the Wardhollow was fully "
                       "changed:\r\nERROR: FerryLift was unable to contact the Wardhollow.\r\n"
                       "These files already reached the Wardhollow:\r\n" +
                           reached + "\r\n";
            ASSERT_EQ(dialogs_.boxes.size(), 1u) << rowLog;
            EXPECT_EQ(std::string(dialogs_.boxes[0].text.GetString()), told + PackageAdvice(c.restore, restore));
            ASSERT_TRUE(sheet.GetButton(IDCANCEL)->IsWindowEnabled());
            sheet.SetChosenEntry(nullptr);
            sheet.DestroyWindow();
        }
        gw.reset();
        TearDownDatasource();
    }
}

// After the reboot command the gateway's address may refuse its management port while its
// services start. The restore waits for it as long as for a silent gateway: no attempt starts
// within a time-out of the one before, a gateway back after six refusals finishes the run (told
// as finished, no box), and one that never comes back is told as not come back, with the box
// naming the reboot row as it is shown. Time moves only while nothing happens.
TEST_F(BackupEndToEndTest, AGatewayRefusingForAWhileAfterItsRebootIsWaitedFor) {
    const std::string package = work.file("gw1-old.pkg");
    apptest::BuildPackage(apptest::BackupSpec({{"fwcore.cfg", "[SETTINGS]\r\nA=1\r\n"}, {"license.lic", "LICENSE\r\n"}}),
                          package, work.path());
    const struct {
        const char* what;
        int downAttempts;   // -1: never back
    } cases[] = {{"back after six refusals", 6}, {"never back", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gwsim::Config config = CommandGateway();
        config.downAttempts = c.downAttempts;
        config.downSilent = false;
        gwsim::Simulator sim(config);
        ASSERT_TRUE(StartSim(sim));
        Link_SetGatewayPortForTests(sim.Port());
        std::unique_ptr<CGatewayEntry> gw = Gateway();
        dialogs_.boxes.clear();
        {
            WizSheet sheet;
            ASSERT_TRUE(sheet.Create());
            sheet.SetMode(MODE_RESTORE, 0);
            sheet.SetChosenEntry(gw.get());
            sheet.SetBackupPackagePath(package.c_str());
            sheet.SetActivePage(kRestorePage);
            auto* page = dynamic_cast<CRetoreBackupPage*>(sheet.GetPage(kRestorePage));
            ASSERT_NE(page, nullptr);
            const auto ended = [&] { return page->GetErrorCount() > 0 || page->GetPhase() == 4; };
            ASSERT_TRUE(PumpUntil([&] { return ended() || sim.Count(gwsim::EventKind::Restarted) == 1; }));
            const uint64_t restarted = clock.NowMs();
            const std::vector<uint64_t> refusedAt = DownAttemptTimes(sim, ended, &gw->GetLink());
            fl::PumpMessages();
            ASSERT_TRUE(ended());
            ASSERT_GE(refusedAt.size(), 2u);
            for (size_t i = 1; i < refusedAt.size(); ++i)
                EXPECT_GE(refusedAt[i] - refusedAt[i - 1], 8000u) << "attempt " << i + 1;
            const int row = page->GetCurrentRow();
            EXPECT_EQ(page->GetTasks().GetAt(row)->m_name, "RebootWHW");
            const std::string rowLog = page->GetTasks().GetAt(row)->GetLog().GetString();
            if (c.downAttempts > 0) {
                EXPECT_EQ(page->GetErrorCount(), 0) << rowLog;
                EXPECT_EQ(refusedAt.size(), size_t(c.downAttempts));
                EXPECT_EQ(page->GetTaskList().GetItemImage(row), TASK_IMAGE_DONE) << rowLog;
                EXPECT_TRUE(sheet.GetButton(ID_WIZFINISH)->IsWindowEnabled());
                EXPECT_TRUE(dialogs_.boxes.empty());
            } else {
                ASSERT_EQ(page->GetErrorCount(), 1) << rowLog;
                EXPECT_GE(clock.NowMs() - restarted, 170000u) << "given up before the wait's limit";
                EXPECT_NE(rowLog.find("ERROR: FerryLift was unable to contact the"), std::string::npos) << rowLog;
                ASSERT_EQ(dialogs_.boxes.size(), 1u) << rowLog;
                const std::string told = dialogs_.boxes[0].text.GetString();
                EXPECT_EQ(told.rfind("An error stopped FerryLift at Rebooting Wardhollow, after every file had reached "
                                     "the Wardhollow:\r\nERROR: FerryLift was unable to contact the",
                                     0),
                          0u)
                    << told;
                EXPECT_NE(told.find("\r\nThe Wardhollow did not come back from its reboot as expected. These files "
                                    "reached it:\r\n    fwcore.cfg\r\n    license.lic\r\n\r\n" +
                                    std::string(kMayBeRestarting) +
                                    "\r\nThe restore is not finished. Restoring this package again finishes it:\r\n"),
                          std::string::npos)
                    << told;
            }
            sheet.SetChosenEntry(nullptr);
            sheet.DestroyWindow();
        }
        gw.reset();
        TearDownDatasource();
    }
}

}  // namespace
