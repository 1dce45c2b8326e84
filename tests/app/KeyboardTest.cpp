// The pages as the keyboard drives them: the welcome page's radio group, the labels'
// mnemonics of the gateway page against the sheet's own, and a preset text selected when
// its page comes up. Keys go through the window's shortcuts as a real keyboard's do.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/WizSheet.h"
#include "app/pages/CAdditionalCfgBPage.h"
#include "app/pages/CChooseGWManually.h"
#include "app/pages/CChooseGWPage.h"
#include "app/pages/WelcomePage.h"
#include "platform/ui/Controls.h"
#include "platform/ui/testing/KeyboardTesting.h"
#include "tests/app/PrivateRegistry.h"
#include "tests/app/WizardRun.h"
#include "tests/support/TestSupport.h"

namespace {

using apptest::Pump;

constexpr int kWelcomePage = 1;
constexpr int kChoicePage = 2;
constexpr int kAccountPage = 5;   // page 4 of the upgrade road

class KeyboardTest : public apptest::WizardTest {
protected:
    static void Press(WizSheet& sheet, UINT key, UINT modifiers = 0) {
        fl::PressKeyAsKeyboard(&sheet, key, modifiers);
        Pump();
    }
    static bool Checked(CWnd* page, int id) {
        auto* button = dynamic_cast<CButton*>(page->GetDlgItem(id));
        return button && button->GetCheck() == int(BST_CHECKED);
    }
};

// Restore can be chosen without a mouse: the arrow keys move through the group and check
// what they reach, and the tab order stops once in the group, at its checked button.
TEST_F(KeyboardTest, TheArrowKeysMoveThroughTheRadioGroupAndTabEntersItAtItsChoice) {
    apptest::RunWizard([&](WizSheet& sheet) {
        sheet.SetActivePage(kWelcomePage);
        Pump();
        CPropertyPage* page = sheet.GetPage(kWelcomePage);
        ASSERT_NE(page, nullptr);
        CWnd* upgrade = page->GetDlgItem(IDC_UPGRADE);
        CWnd* restore = page->GetDlgItem(IDC_RESTORE);
        CWnd* manual = page->GetDlgItem(IDC_NO_DATASOURCE);
        ASSERT_TRUE(Checked(page, IDC_UPGRADE));

        const struct {
            UINT key, modifiers;
            CWnd* focus;
            bool restoreChecked;
        } steps[] = {
            {VK_DOWN, 0, restore, true},     // down: the next one, checked
            {VK_DOWN, 0, upgrade, false},    // round to the first
            {VK_UP, 0, restore, true},       // up from the first: the last
            {VK_TAB, 0, manual, true},       // Tab leaves the group
            {VK_TAB, MOD_SHIFT, restore, true},   // and comes back in at its choice
            {VK_LEFT, 0, upgrade, false},
            {VK_TAB, 0, manual, false},      // the other button is no stop of its own
            {VK_TAB, MOD_SHIFT, upgrade, false},
            {VK_RIGHT, 0, restore, true},
        };
        for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            Press(sheet, steps[i].key, steps[i].modifiers);
            EXPECT_EQ(CWnd::GetFocus(), steps[i].focus);
            EXPECT_EQ(Checked(page, IDC_RESTORE), steps[i].restoreChecked);
            EXPECT_EQ(Checked(page, IDC_UPGRADE), !steps[i].restoreChecked);
        }
        sheet.OnButton(ID_WIZNEXT);
        Pump();
        EXPECT_EQ(sheet.GetMode(), int(MODE_RESTORE));
    });
}

// "Select &Datasource:", "&Select a Wardhollow:" and "&Backup package:" move the focus to
// their controls; Alt+B is also the sheet's "< &Back", which wins while it is enabled.
TEST_F(KeyboardTest, LabelMnemonicsFocusTheirControlsAndTheSheetsButtonWinsAClash) {
    apptest::ForgetDatasources();
    apptest::RunWizard([&](WizSheet& sheet) {
        sheet.SetMode(MODE_RESTORE, 0);
        sheet.SetActivePage(kChoicePage);
        Pump();
        CPropertyPage* page = sheet.GetPage(kChoicePage);
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(page->GetDlgItem(IDC_PACKAGE_PATH)->IsWindowVisible());

        Press(sheet, 'S', MOD_ALT);
        EXPECT_EQ(CWnd::GetFocus(), page->GetDlgItem(IDC_GATEWAY_LIST));
        Press(sheet, 'D', MOD_ALT);
        EXPECT_EQ(CWnd::GetFocus(), page->GetDlgItem(IDC_DATASOURCE_COMBO));

        // With Back off the letter is the page's alone.
        sheet.SetWizardButtons(PSWIZB_NEXT);
        Pump();
        Press(sheet, 'B', MOD_ALT);
        EXPECT_EQ(sheet.GetActiveIndex(), kChoicePage);
        EXPECT_EQ(CWnd::GetFocus(), page->GetDlgItem(IDC_PACKAGE_PATH));

        sheet.SetWizardButtons(PSWIZB_BACK);
        Pump();
        Press(sheet, 'B', MOD_ALT);
        EXPECT_EQ(sheet.GetActiveIndex(), kWelcomePage);
    });
}

// A mnemonic reaches the control after its label whatever kind it is: "&IP Address:" puts the
// typed digits into the address control, not into the field that had the focus.
TEST_F(KeyboardTest, AMnemonicReachesTheAddressControlAfterItsLabel) {
    apptest::RunWizard([&](WizSheet& sheet) {
        sheet.SetMode(MODE_UPGRADE, 1);
        sheet.SetActivePage(kChoicePage);
        Pump();
        auto* page = dynamic_cast<CChooseGWManually*>(sheet.GetPage(kChoicePage));
        ASSERT_NE(page, nullptr);
        CWnd* name = page->GetDlgItem(IDC_MANUAL_NAME);
        ASSERT_EQ(CWnd::GetFocus(), name);
        fl::TypeText(page, "gw1");
        Press(sheet, 'I', MOD_ALT);
        fl::TypeText(page, "127.0.0.21");
        Pump();
        EXPECT_STREQ(name->GetWindowTextString(), "gw1");
        DWORD address = 0;
        page->GetAddressControl().GetAddress(address);
        EXPECT_EQ(address, 0x7F000015u);
        sheet.PressButton(PSBTN_BACK);
        Pump();
    });
}

// A list reached by its mnemonic takes the arrow keys at once: Down selects the first row when
// none is selected, the next Down the row below.
TEST_F(KeyboardTest, AListReachedByItsMnemonicTakesTheArrowKeysAtOnce) {
    apptest::ForgetDatasources();
    fltest::TempDir store;
    apptest::WriteEntryFile(store, "GLOBAL", "ENTRYTYPE NAMESPACE\r\nPARENT \r\n");
    for (const char* gw : {"gwa", "gwb"})
        apptest::WriteEntryFile(store, gw, "ENTRYTYPE FIREWALL\r\nPARENT GLOBAL\r\nIPADDRESS 127.0.0.9\r\n"
                                           "FWCOREVERSION 9.00.00\r\n");
    std::filesystem::create_directories(store.path() + "/backup/gwa");
    fltest::WriteFile(store.path() + "/backup/gwa/gwa.pkg", "package");
    apptest::RegisterDatasource(1, "Store", store);
    apptest::RunWizard([&](WizSheet& sheet) {
        sheet.SetMode(MODE_RESTORE, 0);
        sheet.SetActivePage(kChoicePage);
        Pump();
        auto* page = dynamic_cast<CChooseGWPage*>(sheet.GetPage(kChoicePage));
        ASSERT_NE(page, nullptr);
        CListCtrlEx& list = page->GetGatewayList();
        ASSERT_EQ(list.GetItemCount(), 2);
        ASSERT_EQ(list.GetNextItem(-1, LVNI_SELECTED), -1);

        Press(sheet, 'S', MOD_ALT);
        EXPECT_EQ(CWnd::GetFocus(), &list);
        Press(sheet, VK_DOWN);
        EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 0);
        Press(sheet, VK_DOWN);
        EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1);
        Press(sheet, VK_UP);
        EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 0);
        // The page heard of the choice as of a click: the row's package is looked for.
        EXPECT_EQ(page->GetDlgItem(IDC_PACKAGE_PATH)->GetWindowTextString(),
                  (store.path() + "/backup/gwa/gwa.pkg").c_str());
    });
    apptest::ForgetDatasources();
}

// Page 4 comes up with the preset user name selected: typing replaces it.
TEST_F(KeyboardTest, APresetTextIsSelectedWhenItsPageComesUp) {
    apptest::RunWizard([&](WizSheet& sheet) {
        sheet.SetAdminRequests(true, true);
        sheet.SetActivePage(kAccountPage);
        Pump();
        CPropertyPage* page = sheet.GetPage(kAccountPage);
        ASSERT_NE(page, nullptr);
        auto* user = dynamic_cast<CEdit*>(page->GetDlgItem(IDC_ADMIN_USER));
        ASSERT_NE(user, nullptr);
        int start = -1, end = -1;
        user->GetSel(start, end);
        EXPECT_EQ(start, 0);
        EXPECT_EQ(end, 5);
        fl::TypeText(page, "Demo-Pw1");
        EXPECT_STREQ(user->GetWindowTextString(), "Demo-Pw1");

        // Tab selects the next field's text too; back on the page, the first field again.
        page->GetDlgItem(IDC_ADMIN_PASSWORD)->SetWindowText("old");
        Press(sheet, VK_TAB);
        EXPECT_EQ(CWnd::GetFocus(), page->GetDlgItem(IDC_ADMIN_PASSWORD));
        fl::TypeText(page, "new");
        EXPECT_STREQ(page->GetDlgItem(IDC_ADMIN_PASSWORD)->GetWindowTextString(), "new");
        sheet.SetActivePage(kAccountPage + 1);
        Pump();
        sheet.SetActivePage(kAccountPage);
        Pump();
        user->GetSel(start, end);
        EXPECT_EQ(start, 0);
        EXPECT_EQ(end, user->GetWindowTextLength());
        EXPECT_GT(end, 0);
        sheet.SetAdminRequests(false, false);
    });
}

}  // namespace
