// The backup page through the sheet's own transfer document against the gateway simulator
// on loopback: every row is downloaded from the simulator, stored byte for byte, and the
// package is written and read back by the independent package reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "app/WizSheet.h"
#include "link/CfgDocument.h"
#include "link/packages/CPackage.h"
#include "mgmtdb/CDataSourceList.h"
#include "mgmtdb/CGatewayEntry.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/WinApp.h"
#include "tests/app/TestPackages.h"
#include "tests/mgmtdb/XferDocFixture.h"

namespace {

constexpr int kBackupPage = 3;
constexpr int kRestorePage = 3;   // restore road

class BackupEndToEndTest : public xfertest::XferDocFixture {
protected:
    void SetUp() override {
        // The widgets' application first: the loop the link runs on is then its loop.
        fl::EnsureUiApplication();
        XferDocFixture::SetUp();
    }
    void TearDown() override {
        CDataSourceList& list = GetDataSourceList();
        for (int i = list.GetCount() - 1; i >= 0; --i)
            if (list.GetAt(i) == list.Find("E2EApp")) list.Remove(i);
        XferDocFixture::TearDown();
    }
    // gw1 of the datasource, on loopback with the simulator's keys.
    std::unique_ptr<CGatewayEntry> Gateway() {
        EXPECT_GE(GetDataSourceList().Add("E2EApp", dbDir.path().c_str(), CDataSourceList::kFlagOpen, ""), 0);
        return Entry("E2EApp", "gw1", "127.0.0.1");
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
        // Back and Next again with the same entry: nothing is fetched again.
        const size_t seen = sim.EventsOf(gwsim::EventKind::Channel).size();
        sheet.OnButton(ID_WIZBACK);
        fl::PumpMessages();
        ASSERT_EQ(sheet.GetActiveIndex(), kBackupPage - 1);
        sheet.SetActivePage(kBackupPage);
        for (int i = 0; i < 10; ++i) fl::PumpMessages();
        EXPECT_EQ(sheet.GetTransferDocument().Document().OpenStreamCount(), 0u);
        EXPECT_EQ(sheet.GetTransferDocument().Document().PendingCount(), 0u);
        EXPECT_EQ(sim.EventsOf(gwsim::EventKind::Channel).size(), seen);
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

TEST_F(BackupEndToEndTest, TheRestorePageSendsEveryFileOfThePackageBackAndReboots) {
    std::string every;
    for (int i = 0; i < 256; ++i) every.push_back(char(i));
    const std::vector<std::pair<std::string, std::string>> files = {
        {"fwcore.cfx", every + every}, {"fwcore.cfg", "[SETTINGS]\r\nA=1\r\n"}, {"license.lic", "LICENSE\r\nkey=1\r\n"}};
    const std::string package = work.file("gw1-old.pkg");
    apptest::BuildPackage(apptest::BackupSpec(files), package, work.path());
    gwsim::Simulator sim(CommandGateway());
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
        // The last upload carries the reboot; the gateway's coming back is the link's ping.
        const auto commands = [&] {
            std::vector<std::string> texts;
            for (auto& e : sim.EventsOf(gwsim::EventKind::Channel))
                if (e.type == 0 && e.seq == 1) texts.push_back(e.data);
            return texts;
        };
        ASSERT_TRUE(PumpUntil([&] {
            const std::vector<std::string> sent = commands();
            return page->GetErrorCount() > 0 ||
                   std::find(sent.begin(), sent.end(), "CFGLOG") != sent.end();
        }));
        EXPECT_EQ(page->GetErrorCount(), 0);
        ASSERT_EQ(page->GetTaskList().GetItemCount(), 4);
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(page->GetTaskList().GetItemImage(row), TASK_IMAGE_DONE)
                << row << ": " << page->GetTasks().GetAt(row)->GetLog().GetString();
        EXPECT_EQ(page->GetTaskList().GetItemImage(3), TASK_IMAGE_WORKING) << "rebooting";
        const std::vector<std::string> sent = commands();
        EXPECT_NE(std::find(sent.begin(), sent.end(), "Shutdown Reboot 1"), sent.end());
        EXPECT_TRUE(dialogs_.boxes.empty());
        sheet.SetChosenEntry(nullptr);
        sheet.DestroyWindow();
    }
    // Every file, byte for byte, in the folder's order.
    const std::vector<std::pair<std::string, std::string>> expected = {files[1], files[0], files[2]};
    EXPECT_EQ(sim.Uploaded(), expected);
}

}  // namespace
