// The upgrade verification page in a real sheet: Finish records the new core version in
// the entry file, the web interface is opened only when asked for, at the chosen port.
#include "app/pages/CVerifyUpgradePage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "app/WizSheet.h"
#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgSettingsSect.h"
#include "mgmtdb/CDataSource.h"
#include "mgmtdb/CGatewayEntry.h"
#include "platform/Clock.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Controls.h"
#include "tests/app/PrivateRegistry.h"
#include "tests/app/WizardRun.h"
#include "platform/ui/WinApp.h"
#include "tests/support/PumpUntil.h"
#include "tests/support/TestSupport.h"

namespace {

using apptest::Pump;
using fltest::TempDir;

constexpr int kVerifyPage = 10;   // the last of the upgrade road

TEST(WebInterfaceUrl, PortFourFortyThreeIsLeftOutAndOddPortsCountAsIt) {
    const struct {
        long port;
        const char* url;
    } rows[] = {{443, "https://192.0.2.8"},        {4443, "https://192.0.2.8:4443"}, {1, "https://192.0.2.8:1"},
                {65535, "https://192.0.2.8:65535"}, {0, "https://192.0.2.8"},        {65536, "https://192.0.2.8"},
                {-443, "https://192.0.2.8"}};
    for (const auto& r : rows) EXPECT_STREQ(CVerifyUpgradePage::WebInterfaceUrl("192.0.2.8", r.port), r.url) << r.port;
}

class VerifyPageTest : public apptest::WizardTest {
protected:
    void SetUp() override {
        apptest::WizardTest::SetUp();
        previousOpener_ = fl::SetShellOpener([this](const CString& target) {
            opened_.push_back(target.GetString());
            return true;
        });
        apptest::ForgetDatasources();
        apptest::WriteEntryFile(ds_, "GLOBAL", "ENTRYTYPE NAMESPACE\r\nPARENT \r\n");
        // A loopback address: the ping never sends to it.
        apptest::WriteEntryFile(ds_, "gw", "ENTRYTYPE FIREWALL\r\nPARENT GLOBAL\r\nIPADDRESS 127.0.0.8\r\n"
                                           "FWCOREVERSION 8.90.00\r\n");
        apptest::RegisterDatasource(1, "Verify", ds_);
    }
    void TearDown() override {
        fl::SetShellOpener(previousOpener_);
        apptest::WizardTest::TearDown();
    }

    // Shows the verification page for the datasource's gateway (or `entry`) and lets
    // `drive` act; the page's day records afterwards.
    template <typename Drive>
    std::vector<std::string> Run(bool web, Drive drive, CGatewayEntry* entry = nullptr) {
        apptest::RunWizard([&](WizSheet& sheet) {
            CGatewayEntry* gw = entry;
            if (!gw) {
                CDataSource* ds = GetDataSourceList().Find("Verify");
                ASSERT_TRUE(ds && ds->m_root && ds->m_root->GetFirstMember());
                gw = ds->m_root->GetFirstMember();
            }
            sheet.SetChosenEntry(gw);
            sheet.SetAdminRequests(web, false);
            sheet.SetActivePage(kVerifyPage);
            Pump();
            auto* page = dynamic_cast<CVerifyUpgradePage*>(sheet.GetPage(kVerifyPage));
            ASSERT_NE(page, nullptr);
            drive(sheet, *page, *gw);
            sheet.SetChosenEntry(nullptr);
        });
        std::vector<std::string> lines;
        for (const std::string& r :
             DayLog())
            for (const char* prefix : {"Entered Page 9", "Succesfully", "WARNING: Failed to save", "Launching", "Exiting"})
                if (r.rfind(prefix, 0) == 0) lines.push_back(r);
        return lines;
    }

    fl::ShellOpener previousOpener_;
    std::vector<std::string> opened_;
    TempDir ds_;
};

TEST_F(VerifyPageTest, FinishRecordsTheNewVersionAndOpensTheWebInterfaceWhenAsked) {
    const struct {
        bool web;
        bool untick;   // the user clears the check box
        long port;     // the HTTPS port setting's value; 0: no settings in the document
        std::vector<std::string> opened;
    } rows[] = {
        {false, false, 0, {}},
        {true, false, 0, {"https://127.0.0.8"}},
        {true, false, 443, {"https://127.0.0.8"}},
        {true, false, 4443, {"https://127.0.0.8:4443"}},
        {true, true, 4443, {}},
    };
    for (const auto& r : rows) {
        opened_.clear();
        apptest::WriteEntryFile(ds_, "gw", "ENTRYTYPE FIREWALL\r\nPARENT GLOBAL\r\nIPADDRESS 127.0.0.8\r\n"
                                           "FWCOREVERSION 8.90.00\r\n");
        const std::vector<std::string> lines = Run(r.web, [&](WizSheet& sheet, CVerifyUpgradePage& page, CGatewayEntry& gw) {
            if (r.port) {
                // The settings page's choice: the created setting of the gateway's document.
                auto* cfg = new CFWCfg("gw", "127.0.0.8", 1, "", 0, 0x100000, 8900000, nullptr, "", nullptr);
                auto* settings = new CFWCfgSettingsSect(cfg);
                cfg->AddSection(settings);
                settings->AddSubSect(new CFWCfgSettingsGroup(cfg, settings, "RemoteAdmin", "Remote Administration"));
                gw.SetCfgDocument(cfg);
                sheet.ClearCreatedItems();
                auto* port = dynamic_cast<CFWCfgSetting*>(sheet.GetHttpsPortSetting());
                ASSERT_NE(port, nullptr);
                port->SetValue(settings->GetNumberValue(int32_t(r.port), 1, 65535));
            }
            EXPECT_STREQ(page.GetTitle(), "Wardhollow Upgraded. Step 9 of 9");
            EXPECT_STREQ(page.GetSubtitle(), "Congratulations, the upgrade procedure was sucessfull and you can start "
                                             "using the new firmware.");
            auto* box = dynamic_cast<CButton*>(page.GetDlgItem(IDC_LAUNCH_WEB_UI));
            EXPECT_EQ(box->IsWindowEnabled() != FALSE, r.web);
            EXPECT_EQ(box->GetCheck() == BST_CHECKED, r.web);
            EXPECT_FALSE(sheet.GetButton(IDCANCEL)->IsWindowEnabled());
            EXPECT_FALSE(sheet.GetButton(ID_WIZNEXT)->IsWindowVisible() && sheet.GetButton(ID_WIZNEXT)->IsWindowEnabled());
            if (r.untick) box->Click();
            sheet.OnButton(ID_WIZFINISH);
            Pump();
            EXPECT_STREQ(gw.GetCoreVersion(), "9.00.00");
            if (r.port) sheet.ClearCreatedItems();
        });
        EXPECT_EQ(opened_, r.opened) << r.web << " " << r.port;
        std::vector<std::string> expected = {"Entered Page 9 of 9", "Succesfully saved coreversion to database."};
        if (!r.opened.empty()) expected.push_back("Launching the Web User Interface");
        expected.push_back("Exiting...");
        // Each run adds to the same day's log: its own lines are the last ones.
        ASSERT_GE(lines.size(), expected.size());
        EXPECT_EQ(std::vector<std::string>(lines.end() - long(expected.size()), lines.end()), expected);
        EXPECT_NE(fltest::ReadFile(ds_.file("gw.ovk")).find("9.00.00"), std::string::npos) << "saved in the entry file";
    }
}

TEST_F(VerifyPageTest, AFailedSaveIsOnlyLoggedAndBackMakesCancelUsableAgain) {
    // An entry of no known datasource cannot be saved.
    CGatewayEntry stray("NoSuchDatasource");
    stray.SetName("stray");
    stray.SetEntryType("FIREWALL");
    stray.SetIPAddressText("127.0.0.9");
    const std::vector<std::string> lines = Run(true, [&](WizSheet& sheet, CVerifyUpgradePage& page, CGatewayEntry&) {
        EXPECT_FALSE(sheet.GetButton(IDCANCEL)->IsWindowEnabled());
        EXPECT_FALSE(sheet.GetButton(ID_WIZBACK)->IsWindowEnabled()) << "Finish only";
        // Going back (the sheet's own road; the page offers no Back) makes Cancel usable.
        page.OnWizardBack();
        Pump();
        EXPECT_TRUE(sheet.GetButton(IDCANCEL)->IsWindowEnabled());
        sheet.SetActivePage(kVerifyPage);
        Pump();
        EXPECT_FALSE(sheet.GetButton(IDCANCEL)->IsWindowEnabled());
        sheet.OnButton(ID_WIZFINISH);
        Pump();
    }, &stray);
    const std::vector<std::string> expected = {
        "Entered Page 9 of 9", "Entered Page 9 of 9",
        "WARNING: Failed to save coreversion to database. The whw will not be able to answer to ping requests",
        "Launching the Web User Interface", "Exiting..."};
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(opened_, std::vector<std::string>{"https://127.0.0.9"}) << "the wizard still ends its way";
    EXPECT_TRUE(dialogs_.boxes.empty());
}

// An opener that fails (no xdg-open, or no browser: a non-zero status) is told: a box with
// the address, and a line in the day's log; the wizard still ends.
TEST_F(VerifyPageTest, AFailingOpenerIsToldWithTheAddress) {
    fl::SetShellOpener([this](const CString& target) {
        opened_.push_back(target.GetString());
        return false;
    });
    Run(true, [&](WizSheet& sheet, CVerifyUpgradePage&, CGatewayEntry&) {
        sheet.OnButton(ID_WIZFINISH);
        Pump();
    });
    EXPECT_EQ(opened_, std::vector<std::string>{"https://127.0.0.8"});
    ASSERT_EQ(dialogs_.boxes.size(), 1u);
    EXPECT_STREQ(dialogs_.boxes[0].text, "The Web User Interface could not be opened with the desktop's browser "
                                         "(xdg-open).\r\nIts address is:\r\nhttps://127.0.0.8");
    EXPECT_EQ(dialogs_.boxes[0].type, UINT(MB_OK | MB_ICONEXCLAMATION));
    const std::vector<std::string> log = DayLog();
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "WARNING: The Web User Interface could not be opened with the desktop's browser (xdg-open): "
                        "https://127.0.0.8"),
              log.end());
}

// The real opener: xdg-open, found on PATH, gets the address as its one argument. A stand-in
// xdg-open first on PATH records its arguments (NUL-separated) and opens nothing.
TEST_F(VerifyPageTest, TheWebInterfaceGoesToXdgOpenAsOneArgument) {
    TempDir bin;
    const std::string record = bin.file("argv");
    fltest::WriteFile(bin.file("xdg-open"),
                      "#!/bin/sh\n"
                      "printf '%s\\0' \"$0\" \"$@\" > \"$FL_XDG_RECORD.part\" && mv \"$FL_XDG_RECORD.part\" \"$FL_XDG_RECORD\"\n");
    ASSERT_EQ(chmod(bin.file("xdg-open").c_str(), 0700), 0);
    // PATH comes back however the test ends.
    struct PathFirst {
        explicit PathFirst(const std::string& folder) : saved(getenv("PATH") ? getenv("PATH") : "") {
            setenv("PATH", (folder + ":" + saved).c_str(), 1);
        }
        ~PathFirst() {
            setenv("PATH", saved.c_str(), 1);
            unsetenv("FL_XDG_RECORD");
        }
        std::string saved;
    } pathFirst(bin.path());
    setenv("FL_XDG_RECORD", record.c_str(), 1);
    fl::SetShellOpener(nullptr);
    // What the stand-in was called with, once it has run (it runs detached).
    const auto recorded = [&] {
        std::vector<std::string> argv;
        EXPECT_TRUE(fltest::PumpUntil([&] { return access(record.c_str(), F_OK) == 0; })) << "xdg-open never ran";
        const std::string bytes = fltest::ReadFile(record);
        for (size_t at = 0, end; (end = bytes.find('\0', at)) != std::string::npos; at = end + 1)
            argv.push_back(bytes.substr(at, end - at));
        unlink(record.c_str());
        return argv;
    };

    Run(true, [&](WizSheet& sheet, CVerifyUpgradePage&, CGatewayEntry&) {
        sheet.OnButton(ID_WIZFINISH);
        Pump();
    });
    EXPECT_EQ(recorded(), (std::vector<std::string>{bin.file("xdg-open"), "https://127.0.0.8"}));
    // A target a shell would split or run stays one argument and runs nothing.
    const std::string hostile = "https://192.0.2.8/a b;touch " + bin.file("ran") + " $(id) `id` 'q\"";
    EXPECT_GT(ShellExecute(nullptr, "open", hostile.c_str(), nullptr, nullptr, SW_SHOWNORMAL), 32);
    EXPECT_EQ(recorded(), (std::vector<std::string>{bin.file("xdg-open"), hostile}));
    EXPECT_NE(access(bin.file("ran").c_str(), F_OK), 0);
    EXPECT_TRUE(dialogs_.boxes.empty());

    // xdg-open's failure (3: no program for the address) reaches the user, also when it
    // answers after the sheet has closed.
    fltest::WriteFile(bin.file("xdg-open"), "#!/bin/sh\nexit 3\n");
    Run(true, [&](WizSheet& sheet, CVerifyUpgradePage&, CGatewayEntry&) {
        sheet.OnButton(ID_WIZFINISH);
        Pump();
    });
    EXPECT_TRUE(fltest::PumpUntil([] { return fl::RunningShellOpens() == 0; }));
    ASSERT_EQ(dialogs_.boxes.size(), 1u);
    EXPECT_NE(std::string(dialogs_.boxes[0].text.GetString()).find("Its address is:\r\nhttps://127.0.0.8"),
              std::string::npos);
}

}  // namespace
