// The firmware choice page in a real sheet: the scan of the package folder with signed test
// packages, the buttons, Browse and Next with their refusals, every log line and message.
#include "app/pages/CChooseFirmwarePage.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/CWizardApp.h"
#include "mgmtdb/CGatewayEntry.h"
#include "app/WizSheet.h"
#include "cfgmodel/core/CFWCfg.h"
#include "platform/Clock.h"
#include "platform/MessageLoop.h"
#include "platform/Registry.h"
#include "platform/Settings.h"
#include "platform/ui/CommonDialogs.h"
#include "tests/app/PrivateRegistry.h"
#include "tests/app/RecordingTransferOps.h"
#include "tests/app/TestPackages.h"
#include "tests/app/WizardRun.h"
#include "tests/link/TestSigner.h"
#include "tests/support/TestSupport.h"

namespace {

using fltest::ReadFile;
using fltest::TempDir;

// The index counts from zero over the whole sheet, so it is 8 here while the page's own title and
// log line say step 7 of 9. A page added or removed before this one shifts it.
constexpr int kFirmwarePageIndex = 8;   // first, welcome, gateway, backup, three settings, conversion
// The texts are compared character by character with what the page shows, so a change of wording
// in the page has to be repeated here. The line break inside goes through OnDisk before a
// comparison with the log.
const char kUpgrade[] = "Error: Core version to old in package %s.\r\n9.15.00 or newer required";

using apptest::OnDisk;
using apptest::Pump;

// Both arguments are passed on every call. A format with a single %s simply ignores the second
// one, as printf-style formatting allows.
std::string Format(const char* format, const std::string& a, const std::string& b = "") {
    CString text;
    text.Format(format, a.c_str(), b.c_str());
    return text.GetString();
}

// An accepted text gives major * 1000000 + minor * 10000 + patch * 100, so 9.14.99 becomes 9000000
// + 140000 + 9900 = 9149900. Blanks around the text and a suffix after a dash are tolerated. The
// rows with a missing part, a leading letter, too many digits, major 7, 10 or 12, or no text at
// all fall to the floor of 8000000, which keeps an unreadable version below any minimum.
TEST(CoreVersion, TextsBecomeNumbersAndOddOnesCountAsTheOldest) {
    const struct {
        const char* text;
        uint32_t number;
    } rows[] = {
        {"9.00.00", 9000000}, {"8.90.00", 8900000},        {"  9.15.00 ", 9150000}, {"9.14.99", 9149900},
        {"9.1", 8000000},     {"7.00.00", 8000000},        {"V9.00.00", 8000000},   {"", 8000000},
        {"9.15.00-build-1", 9150000}, {"10.00.00", 8000000}, {"9.1500", 8000000},  {"12.3.4x", 8000000},
    };
    for (const auto& r : rows) EXPECT_EQ(CGatewayEntry::ParseCoreVersion(r.text), r.number) << r.text;
}


// Gives each test an X86 gateway entry, one folder the page scans and one it does not. A test
// builds its packages first and then calls Run, because the scan happens while the page is being
// opened; files added later would not be part of it.
class FirmwarePageTest : public apptest::WizardTest {
protected:
    void SetUp() override {
        apptest::WizardTest::SetUp();
        // Stored before any sheet exists, since the page takes the folder of its scan from this
        // setting.
        ASSERT_EQ(fl::SetSettingString(fl::kSettingPackageDir, packages_.path().c_str()), ERROR_SUCCESS);
        apptest::UseTestSigner();
        // An X86 gateway.
        cfg_.Init("gw1", "127.0.0.1", 1, "2026-12-01 10:00", 0, 0x100000, 8900000, nullptr, "", nullptr);
        entry_ = new CGatewayEntry;
        entry_->SetName("gw1");
        // The entry gets the address of a member of the fixture, not a heap object, which is why
        // TearDown has to take it back.
        entry_->SetCfgDocument(&cfg_);
    }
    void TearDown() override {
        // Must come before the delete: an entry disposes of the document it holds, and cfg_ is
        // destroyed with the fixture anyway.
        entry_->TakeCfgDocument();   // the fixture's own document
        delete entry_;
        apptest::WizardTest::TearDown();
    }

    // A signed upgrade package for the platform (1 IXP, 2 X86) with the core version text.
    std::string Package(const std::string& name, int platform, const std::string& version, bool sign = true,
                        const std::string& folder = "") {
        // With no folder given the package lands where the scan finds it. Tests pass work_.path()
        // to keep a package out of the scan and reach it by typing or browsing.
        const std::string out = (folder.empty() ? packages_.path() : folder) + "/" + name;
        apptest::BuildPackage(apptest::UpgradeSpec(platform, version, {{"fwcore.cfx", std::string(3000, 'c')}}), out,
                              work_.path(), sign);
        return out;
    }

    // Runs the wizard, shows the firmware page and lets `drive` act on it; the day's log
    // records afterwards, without their time stamps.
    std::vector<std::string> Run(const std::function<void(WizSheet&, CChooseFirmwarePage&)>& drive) {
        apptest::RunWizard([&](WizSheet& sheet) {
            // The upload page after this one talks to a recording stand-in, never a gateway.
            sheet.SetTransferOps(&ops_);
            // Entry and transfer object are set before the page is activated, because the page
            // compares packages with the chosen gateway as soon as it opens.
            sheet.SetChosenEntry(entry_);
            sheet.SetActivePage(kFirmwarePageIndex);
            Pump();
            auto* page = dynamic_cast<CChooseFirmwarePage*>(sheet.GetPage(kFirmwarePageIndex));
            // A failed assertion leaves just this lambda; Run still goes on to return the day's
            // log.
            ASSERT_NE(page, nullptr);
            drive(sheet, *page);
            // The sheet lets go of the entry and the transfer object before the run ends, as both
            // belong to the fixture.
            sheet.SetChosenEntry(nullptr);
            sheet.SetTransferOps(nullptr);
        });
        return DayLog();
    }
    static bool NextEnabled(WizSheet& sheet) { return sheet.GetButton(ID_WIZNEXT)->IsWindowEnabled() != FALSE; }

    // packages_ is the folder the setting points to; work_ is the builder's working folder and
    // also holds the packages the scan must not see.
    TempDir packages_, work_;
    apptest::RecordingTransferOps ops_;
    CFWCfg cfg_;
    CGatewayEntry* entry_ = nullptr;
};

// The lines this page writes (the package layer adds its own verification report).
std::vector<std::string> PageLines(const std::vector<std::string>& records) {
    // A record is kept when it starts with one of the prefixes, in its original order. The prefix
    // "Error: " is not special to this page, so an error logged by the next page passes too, and
    // the test of Next counts on that.
    std::vector<std::string> lines;
    for (const std::string& r : records)
        for (const char* prefix : {"Upgrade Package \"", "Error: ", "Entered Page 7", "FIRMWARE: "})
            if (r.rfind(prefix, 0) == 0) {
                lines.push_back(r);
                // One matching prefix is enough; going on could add the same record twice.
                break;
            }
    return lines;
}

TEST_F(FirmwarePageTest, TheScanLogsEveryPackageAndPreselectsTheLastFittingOne) {
    // Created in another order than the folder lists them.
    const std::string zeta = Package("zeta.upg", 2, "9.15.00");
    // Higher than zeta's 9.15.00, so the test shows that the place in the listing decides and not
    // the highest version.
    const std::string alpha = Package("alpha.upg", 2, "9.20.01");
    const std::string old = Package("old.upg", 2, "9.14.99");
    const std::string ixp = Package("ixp.upg", 1, "9.30.00");
    // It has the highest version of all, and the missing signature is its one defect.
    const std::string unsigned_ = Package("bad.upg", 2, "9.40.00", false);
    fltest::WriteFile(packages_.file("notes.txt"), "not a package");
    // The upper-case extension checks that the listing ignores case; the content fails at
    // verification.
    fltest::WriteFile(packages_.file("broken.UPG"), "FPKG but nothing else");
    std::string path;
    bool next = true;
    // Path and button state are read while the sheet is open and compared after the run.
    const std::vector<std::string> log = Run([&](WizSheet& sheet, CChooseFirmwarePage& page) {
        path = page.GetDlgItem(IDC_PACKAGE_PATH)->GetWindowTextString().GetString();
        next = NextEnabled(sheet);
        EXPECT_EQ(page.GetPlatform(), FW_PLATFORM_X86);
        EXPECT_STREQ(page.GetTitle(), "Select Upgrade Package. Step 7 of 9");
        EXPECT_STREQ(page.GetSubtitle(), "Please select the appropriate package for upgrading this Wardhollow");
    });
    EXPECT_EQ(path, zeta) << "the later of the two fitting packages";
    EXPECT_TRUE(next);
    // The page's own lines, in the order of the sorted listing (notes.txt is no package).
    // A failed verification names the package layer's reason after its line end.
    const std::string broken = packages_.file("broken.UPG");
    // The IXP package is verified and cleaned up without an error line, as the scan passes over a
    // foreign platform silently. old.upg stops at the version check and gets neither a verified
    // nor a cleaned up line. The entry line comes last because the scan runs before it is written.
    const std::vector<std::string> expected = {
        "Upgrade Package \"" + alpha + "\" initialized",
        "Upgrade Package \"" + alpha + "\" verified ok",
        "Upgrade Package \"" + alpha + "\" cleaned up",
        "Upgrade Package \"" + unsigned_ + "\" initialized",
        OnDisk("Error: Verification failed for package " + unsigned_ + ":\r\n") + "Signature: Invalid!",
        "Upgrade Package \"" + broken + "\" initialized",
        OnDisk("Error: Verification failed for package " + broken + ":\r\n") + "Unsupported PKG file version",
        "Upgrade Package \"" + ixp + "\" initialized",
        "Upgrade Package \"" + ixp + "\" verified ok",
        "Upgrade Package \"" + ixp + "\" cleaned up",
        "Upgrade Package \"" + old + "\" initialized",
        OnDisk(Format(kUpgrade, old)),
        "Upgrade Package \"" + zeta + "\" initialized",
        "Upgrade Package \"" + zeta + "\" verified ok",
        "Upgrade Package \"" + zeta + "\" cleaned up",
        "Entered Page 7 of 9",
    };
    EXPECT_EQ(PageLines(log), expected);
    EXPECT_TRUE(dialogs_.boxes.empty()) << "the scan only logs";
}

TEST_F(FirmwarePageTest, WithoutPackagesThePathStaysEmptyAndOnlyBackIsOffered) {
    // Built outside the scanned folder, which therefore stays empty.
    Package("elsewhere.upg", 2, "9.15.00", true, work_.path());
    Run([&](WizSheet& sheet, CChooseFirmwarePage& page) {
        EXPECT_EQ(page.GetDlgItem(IDC_PACKAGE_PATH)->GetWindowTextString(), "");
        EXPECT_TRUE(sheet.GetButton(ID_WIZBACK)->IsWindowEnabled());
        EXPECT_FALSE(NextEnabled(sheet));
        // Typing the path of an existing file offers Next; nothing is checked yet.
        page.GetDlgItem(IDC_PACKAGE_PATH)->SetWindowText(work_.file("elsewhere.upg").c_str());
        // The button state follows the edit's change once the messages are handled, so each check
        // needs a Pump first.
        Pump();
        EXPECT_TRUE(NextEnabled(sheet));
        page.GetDlgItem(IDC_PACKAGE_PATH)->SetWindowText(work_.file("missing.upg").c_str());
        Pump();
        EXPECT_FALSE(NextEnabled(sheet));
        page.GetDlgItem(IDC_PACKAGE_PATH)->SetWindowText(work_.path().c_str());
        Pump();
        EXPECT_FALSE(NextEnabled(sheet)) << "a folder is no package";
    });
    EXPECT_TRUE(dialogs_.boxes.empty());
}

TEST_F(FirmwarePageTest, NextAcceptsOnlyAVerifiedPackageOfThePlatformAndVersion) {
    static const char kNoDatasource[] = "Error: Failed to find datasource \"\"";
    const std::string good = Package("good.upg", 2, "9.15.00", true, work_.path());
    const std::string old = Package("old.upg", 2, "9.14.99", true, work_.path());
    const std::string ixp = Package("ixp.upg", 1, "9.20.00", true, work_.path());
    // Like old and ixp, this package has a single defect, so each refusal can come from one check
    // alone: here the signature, there the version or the platform.
    const std::string bad = Package("bad.upg", 2, "9.20.00", false, work_.path());
    const std::string junk = work_.file("junk.upg");
    fltest::WriteFile(junk, "junk");
    struct Row {
        std::string path;
        // A refusal holds just the start of the text where the package layer appends its own
        // reason, hence the prefix comparisons below.
        std::string message;   // empty: accepted
    } rows[] = {
        {junk, "Error: Verification failed for package " + junk + ":\r\n"},
        {bad, "Error: Verification failed for package " + bad + ":\r\n"},
        {ixp, Format("Error: The chosen package (%s) contains firmware for another platform, and is not compatible with "
                     "the selected firmware",
                     ixp)},
        {old, Format(kUpgrade, old)},
        {good, ""},
    };
    std::vector<std::string> log = Run([&](WizSheet& sheet, CChooseFirmwarePage& page) {
        for (const Row& r : rows) {
            // Cleared for each row so that the count of one box belongs to this row's click.
            dialogs_.boxes.clear();
            page.GetDlgItem(IDC_PACKAGE_PATH)->SetWindowText(r.path.c_str());
            Pump();
            sheet.OnButton(ID_WIZNEXT);
            Pump();
            if (r.message.empty()) {
                // The upload page comes next and starts its run with the stand-in document; this
                // fixture's entry belongs to no datasource, so it stops there and sends nothing.
                ASSERT_EQ(dialogs_.boxes.size(), 1u);
                EXPECT_STREQ(dialogs_.boxes[0].text, kNoDatasource);
                EXPECT_TRUE(ops_.uploads.empty());
                EXPECT_EQ(sheet.GetActiveIndex(), kFirmwarePageIndex + 1);
                EXPECT_STREQ(sheet.GetUpgradePackagePath(), r.path.c_str());
                continue;
            }
            ASSERT_EQ(dialogs_.boxes.size(), 1u) << r.path;
            EXPECT_EQ(std::string(dialogs_.boxes[0].text.GetString()).rfind(r.message, 0), 0u)
                << dialogs_.boxes[0].text.GetString();
            EXPECT_EQ(dialogs_.boxes[0].type, UINT(MB_OK | MB_ICONSTOP));
            EXPECT_EQ(sheet.GetActiveIndex(), kFirmwarePageIndex) << "the page stays";
            // Still empty after each refusal, which holds because the accepted package is the last
            // row.
            EXPECT_STREQ(sheet.GetUpgradePackagePath(), "");
        }
    });
    // Each refusal is logged with its whole text; the acceptance names the package.
    std::vector<std::string> expected;
    for (const Row& r : rows) expected.push_back(r.message.empty() ? "FIRMWARE: " + good : OnDisk(r.message));
    expected.push_back(kNoDatasource);
    const std::vector<std::string> lines = PageLines(log);
    // Five rows and the datasource error make six lines; the extra one is the page's entry line.
    // The scan adds none, as its folder is empty.
    ASSERT_EQ(lines.size(), expected.size() + 1) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "Entered Page 7 of 9");
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(lines[1 + i].rfind(expected[i], 0), 0u) << lines[1 + i];
}

TEST_F(FirmwarePageTest, BrowseChecksThePlatformButNotTheVersion) {
    // The one package in the scanned folder, so the field is already filled when Browse is first
    // clicked.
    const std::string first = Package("first.upg", 2, "9.15.00");
    const std::string old = Package("old.upg", 2, "9.10.00", true, work_.path());
    const std::string ixp = Package("ixp.upg", 1, "9.20.00", true, work_.path());
    const std::string bad = Package("bad.upg", 2, "9.20.00", false, work_.path());
    Run([&](WizSheet& sheet, CChooseFirmwarePage& page) {
        CWnd* edit = page.GetDlgItem(IDC_PACKAGE_PATH);
        ASSERT_EQ(edit->GetWindowTextString(), first.c_str());
        struct Row {
            std::string chosen;   // empty: Cancel
            std::string message;  // empty: taken
            std::string path;     // the field afterwards
        } rows[] = {
            {"", "", first},
            {ixp, "The chosen packet is not compatible with the selected Wardhollow.", first},
            {bad, "Error: Verification failed for package " + bad + ":\r\n", first},
            {old, "", old},
        };
        // The order matters: the first three rows must leave the field at first.upg, and the last
        // one replaces it.
        for (const Row& r : rows) {
            dialogs_.boxes.clear();
            dialogs_.fileDialogs.clear();
            // The answer is queued before the click, because the dialog is answered while the
            // click is being handled.
            dialogs_.paths.push_back(r.chosen.c_str());
            static_cast<CButton*>(page.GetDlgItem(IDC_BROWSE_PACKAGE))->Click();
            Pump();
            ASSERT_EQ(dialogs_.fileDialogs.size(), 1u);
            const fl::FileDialogRequest& request = dialogs_.fileDialogs[0];
            const std::string shown = edit->GetWindowTextString().GetString();
            EXPECT_STREQ(request.defaultExtension, "upg");
            EXPECT_STREQ(request.filter, "Upgrade Packages (*.upg)|*.upg|All Files (*.*)|*.*||");
            if (r.message.empty()) {
                EXPECT_TRUE(dialogs_.boxes.empty()) << r.chosen;
            } else {
                ASSERT_EQ(dialogs_.boxes.size(), 1u) << r.chosen;
                EXPECT_EQ(std::string(dialogs_.boxes[0].text.GetString()).rfind(r.message, 0), 0u);
                EXPECT_EQ(dialogs_.boxes[0].type, UINT(MB_OK | MB_ICONSTOP));
            }
            EXPECT_EQ(shown, r.path) << r.chosen;
        }
        // The dialog opened in the folder of the path the field held, with its name.
        EXPECT_STREQ(dialogs_.fileDialogs[0].initialFolder, packages_.path().c_str());
        // The list was cleared for each row, so this is the request of the last one, made while
        // the field still held first.upg.
        EXPECT_STREQ(dialogs_.fileDialogs[0].initialName, "first.upg");
        // Next is offered although 9.10.00 is below the required 9.15.00; the version is checked
        // when Next is pressed.
        EXPECT_TRUE(NextEnabled(sheet));
    });
}

}  // namespace
