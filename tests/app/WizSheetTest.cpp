// The wizard sheet: page lists of the modes, the welcome page's choice, the page base's
// header, the link's posted message and the entries of the manual mode.
#include "app/WizSheet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/ServiceStubs.h"
#include "mgmtdb/CDataSourceList.h"
#include "platform/MessageLoop.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Controls.h"
#include "platform/ui/WinApp.h"
#include "tests/app/PrivateRegistry.h"
#include "tests/support/TestSupport.h"

namespace {

using fltest::TempDir;

void Pump() {
    for (int i = 0; i < 3; ++i) fl::PumpMessages();
}

// The log line each page after the welcome page writes when entered, in list order.
std::vector<std::string> EntryLines(const WizSheet& sheet) {
    std::vector<std::string> lines;
    for (int i = 2; i < sheet.GetPageCount(); ++i) {
        auto* page = dynamic_cast<CStandInPage*>(sheet.GetPage(i));
        lines.push_back(page ? page->EntryLogLine().GetString() : "?");
    }
    return lines;
}

class WizSheetTest : public ::testing::Test {
protected:
    void SetUp() override { fl::EnsureUiApplication(); }
};

TEST_F(WizSheetTest, EachModeListsItsPagesAfterTheFirstTwo) {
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
    EXPECT_EQ(sheet.GetPageCount(), 11);
    EXPECT_EQ(sheet.GetPage(3), backup);
    EXPECT_TRUE(backup->IsCreated()) << "the same choice leaves created pages alone";

    sheet.SetActivePage(1);
    Pump();
    sheet.SetMode(MODE_RESTORE, 0);
    EXPECT_EQ(sheet.GetPageCount(), 4);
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

    static_cast<CButton*>(welcome->GetDlgItem(IDC_RESTORE))->Click();
    static_cast<CButton*>(welcome->GetDlgItem(IDC_NO_DATASOURCE))->Click();
    sheet.OnButton(ID_WIZNEXT);
    Pump();
    EXPECT_EQ(sheet.GetMode(), MODE_RESTORE);
    EXPECT_EQ(sheet.IsManual(), 1);
    EXPECT_EQ(EntryLines(sheet), (std::vector<std::string>{"Entered Page 1(b) of 2", "Entered Page 2 of 2"}));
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

TEST_F(WizSheetTest, FirstPageOffersOnlyNextAndWelcomeOpensTheLogWithTheDesktop) {
    std::vector<std::string> opened;
    fl::ShellOpener previous = fl::SetShellOpener([&opened](const CString& target) {
        opened.push_back(target.GetString());
        return true;
    });
    WizSheet sheet;
    sheet.SetLogFileName("/var/tmp/log with blanks; $(x).log");
    ASSERT_TRUE(sheet.Create());
    Pump();
    EXPECT_FALSE(sheet.GetButton(ID_WIZBACK)->IsWindowEnabled());
    EXPECT_TRUE(sheet.GetButton(ID_WIZNEXT)->IsWindowEnabled());

    sheet.SetActivePage(1);
    Pump();
    static_cast<CButton*>(sheet.GetPage(1)->GetDlgItem(IDC_OPEN_LOG))->Click();
    Pump();
    fl::SetShellOpener(previous);
    EXPECT_EQ(opened, (std::vector<std::string>{"/var/tmp/log with blanks; $(x).log"}));
}

// A page of the base class alone, to watch its header.
class HeaderPage : public CWizPage {
public:
    HeaderPage() : CWizPage(IDD_STAND_IN_PAGE) {}
};

TEST_F(WizSheetTest, HeaderTextsAppearWhenThePageIsMadeAndChangeAtOnceLater) {
    CPropertySheet sheet("Header");
    HeaderPage one, two;
    one.SetHeaderText("Early title", "Early subtitle");
    sheet.AddPage(&one);
    sheet.AddPage(&two);
    ASSERT_TRUE(sheet.Create());
    Pump();
    ASSERT_NE(one.GetTitleStatic(), nullptr);
    EXPECT_STREQ(one.GetTitleStatic()->GetWindowTextString(), "Early title");
    EXPECT_STREQ(one.GetSubtitleStatic()->GetWindowTextString(), "Early subtitle");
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

TEST_F(WizSheetTest, LinkMessageDrainsTheQueueOnlyForItsCode) {
    WizSheet sheet;
    ASSERT_TRUE(sheet.Create());
    const int before = LinkStub_DrainCount();
    sheet.PostMessage(WM_USER, LINK_EVENTS_QUEUED, 0);
    sheet.PostMessage(WM_USER, 0, LINK_EVENTS_QUEUED);
    Pump();
    EXPECT_EQ(LinkStub_DrainCount(), before + 2);
    sheet.PostMessage(WM_USER, 1024, 1026);
    Pump();
    EXPECT_EQ(LinkStub_DrainCount(), before + 2);
}

TEST_F(WizSheetTest, ManualEntriesHangUnderGlobalAndAKnownDatasourceIsRefused) {
    TempDir first, second;
    WizSheet sheet;
    sheet.SetMode(MODE_UPGRADE, 1);
    CGatewayEntry* gw = sheet.CreateManualEntry("ManualSheetTestA", first.path().c_str(), "gw1", 1, 0);
    ASSERT_NE(gw, nullptr);
    EXPECT_EQ(sheet.GetCurrentEntry(), gw);
    EXPECT_STREQ(gw->m_name, "gw1");
    ASSERT_NE(gw->m_parent, nullptr);
    EXPECT_STREQ(gw->m_parent->m_name, "gw1_cluster");
    EXPECT_STREQ(gw->m_parent->m_entryType, "CLUSTER");
    ASSERT_NE(gw->m_parent->m_parent, nullptr);
    EXPECT_STREQ(gw->m_parent->m_parent->m_name, "GLOBAL");
    EXPECT_STREQ(gw->m_parent->m_parent->m_entryType, "NAMESPACE");
    EXPECT_STREQ(gw->m_parent->m_parent->m_lastModified, "2008-03-01 03:01");
    EXPECT_NE(GetDataSourceList().Find("ManualSheetTestA"), nullptr);
    EXPECT_FALSE(fltest::ReadFile(first.file("gw1_cluster.ovk")).empty());

    // The name is known now: refused before anything is written.
    EXPECT_EQ(sheet.CreateManualEntry("manualsheettesta", second.path().c_str(), "gw2", 0, 0), nullptr);
    EXPECT_EQ(sheet.GetManualEntry(), nullptr);
    EXPECT_EQ(fltest::ReadFile(second.file("GLOBAL.ovk")), "");
}

TEST_F(WizSheetTest, SettingsPageValuesAnswerWhatWasSet) {
    WizSheet sheet;
    EXPECT_FALSE(sheet.IsWebAdminRequested());
    EXPECT_EQ(sheet.GetHttpsPortSetting(), nullptr) << "no entry, no item";
    sheet.SetAdminRequests(true, false);
    sheet.SetUseDefaultAdvancedSettings(false);
    EXPECT_TRUE(sheet.IsWebAdminRequested());
    EXPECT_FALSE(sheet.IsSshAdminRequested());
    EXPECT_FALSE(sheet.UseDefaultAdvancedSettings());
}

}  // namespace
