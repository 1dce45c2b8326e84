// The two gateway choice pages in a real sheet: the gateway list of a fixture datasource
// (filters, images, overlays, status changes), the buttons a selection leaves, the restore
// package look-up and Browse, and the hand-entered gateway with its refusals and entry.
#include "app/pages/CChooseGWManually.h"
#include "app/pages/CChooseGWPage.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/CWizardApp.h"
#include "app/DefaultKeys.h"
#include "app/WizSheet.h"
#include "link/packages/CPackage.h"
#include "mgmtdb/CDataSource.h"
#include "mgmtdb/CDataSourceList.h"
#include "mgmtdb/CGatewayEntry.h"
#include "mgmtdb/GatewayPing.h"
#include "platform/Clock.h"
#include "platform/Registry.h"
#include "platform/Settings.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Controls.h"
#include "platform/ui/testing/KeyboardTesting.h"
#include "tests/app/PrivateRegistry.h"
#include "tests/app/RecordingTransferOps.h"
#include "tests/app/WizardRun.h"
#include "tests/support/PumpUntil.h"
#include "tests/support/TestSupport.h"

namespace {

using apptest::Pump;
using fltest::TempDir;

constexpr int kChoicePage = 2;   // after the first and welcome pages

// Ping requests stay in the process: nothing is sent anywhere.
struct RecordingTransport : IPingTransport {
    std::vector<uint32_t> sentTo;
    int SendTo(const uint8_t*, size_t length, uint32_t address, uint16_t) override {
        sentTo.push_back(address);
        return static_cast<int>(length);
    }
    bool Readable() override { return false; }
    int Receive(uint8_t*, size_t, uint32_t*) override { return -1; }
};

struct Row {
    std::string name, status, address, core;
    int image;
    int overlay;
    bool operator==(const Row&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Row& r) {
    return out << "{" << r.name << "," << r.status << "," << r.address << "," << r.core << "," << r.image << ","
               << r.overlay << "}";
}

std::vector<Row> Rows(CChooseGWPage& page) {
    CListCtrlEx& list = page.GetGatewayList();
    std::vector<Row> rows;
    for (int i = 0; i < list.GetItemCount(); ++i)
        rows.push_back({list.GetItemText(i, 0).GetString(), list.GetItemText(i, 1).GetString(),
                        list.GetItemText(i, 2).GetString(), list.GetItemText(i, 3).GetString(), list.GetItemImage(i),
                        int(list.GetItemState(i, LVIS_OVERLAYMASK) >> 8)});
    return rows;
}

int RowOf(CChooseGWPage& page, const char* name) {
    CListCtrlEx& list = page.GetGatewayList();
    for (int i = 0; i < list.GetItemCount(); ++i)
        if (list.GetItemText(i, 0) == name) return i;
    return -1;
}

// Clicks the row as a user does.
void ClickRow(CChooseGWPage& page, const char* name) {
    const int row = RowOf(page, name);
    ASSERT_GE(row, 0) << name;
    page.GetGatewayList().EnsureVisible(row, FALSE);
    Pump();
    CRect rect;
    page.GetGatewayList().GetItemRect(row, &rect, LVIR_BOUNDS);
    fl::ClickAt(&page.GetGatewayList(), POINT{rect.left + 20, (rect.top + rect.bottom) / 2});
    Pump();
}

bool NextEnabled(WizSheet& sheet) { return sheet.GetButton(ID_WIZNEXT)->IsWindowEnabled() != FALSE; }
bool Visible(CWnd& page, int id) { return page.GetDlgItem(id)->IsWindowVisible() != FALSE; }
std::string Text(CWnd& page, int id) { return page.GetDlgItem(id)->GetWindowTextString().GetString(); }

// Fills the manual page as a user does and presses Next.
void FillManual(WizSheet& sheet, CChooseGWManually& page, const std::string& name, DWORD address, int role,
                const std::string& path) {
    if (page.GetDlgItem(IDC_MANUAL_NAME)->IsWindowEnabled()) page.GetDlgItem(IDC_MANUAL_NAME)->SetWindowText(name.c_str());
    page.GetAddressControl().SetAddress(address);
    if (role >= 0) fl::ChooseComboItem(&page.GetRoleCombo(), role);
    page.GetDlgItem(IDC_PACKAGE_PATH)->SetWindowText(path.c_str());
    Pump();
    sheet.PressButton(PSBTN_NEXT);
    Pump();
}

CGatewayEntry* FindEntry(CGatewayEntry* under, const char* name) {
    for (CGatewayEntry* m = under ? under->GetFirstMember() : nullptr; m; m = under->GetNextMember(m)) {
        if (m->GetName() == name) return m;
        if (CGatewayEntry* found = FindEntry(m, name)) return found;
    }
    return nullptr;
}

class GatewayPagesTest : public apptest::WizardTest {
protected:
    void SetUp() override {
        apptest::WizardTest::SetUp();
        Ping_SetTransport(&transport_);
        // Every test starts from its own datasources.
        apptest::ForgetDatasources();
    }
    // The recording transport stays for the whole program: entries left in the ping list
    // by one test are never pinged over the network by another.

    static void Entry(const TempDir& dir, const std::string& name, const std::string& fields) {
        apptest::WriteEntryFile(dir, name, fields);
    }
    static void Register(int index, const std::string& name, const TempDir& dir) {
        apptest::RegisterDatasource(index, name, dir);
    }
    // The restore road's gateway page with gw9 chosen, whose package is unusable: the text under
    // the list is `text`, the field stays empty and Next stays off.
    void CheckUnusable(const std::string& text) {
        Run<CChooseGWPage>(MODE_RESTORE, 0, [&](WizSheet& sheet, CChooseGWPage& page) {
            ClickRow(page, "gw9");
            EXPECT_EQ(Text(page, IDC_PACKAGE_PATH), "");
            EXPECT_TRUE(Visible(page, 1027));
            EXPECT_EQ(Text(page, 1027), text);
            EXPECT_FALSE(NextEnabled(sheet));
        });
    }
    // Gateways of every kind; the cluster's members list before its other entries.
    void WriteAlpha() {
        Entry(alpha_, "GLOBAL", "ENTRYTYPE NAMESPACE\r\nPARENT \r\n");
        Entry(alpha_, "cl", "ENTRYTYPE CLUSTER\r\nPARENT GLOBAL\r\nFWCOREVERSION 8.90.00\r\n");
        Entry(alpha_, "m1", "ENTRYTYPE CLUSTER_MEMBER\r\nMEMBER_TYPE HA_MS_MASTER\r\nPARENT cl\r\n"
                            "IPADDRESS 127.0.0.12\r\nFWCOREVERSION 8.90.00\r\n");
        Entry(alpha_, "m2", "ENTRYTYPE CLUSTER_MEMBER\r\nMEMBER_TYPE HA_MS_SLAVE\r\nPARENT cl\r\n"
                            "IPADDRESS 127.0.0.13\r\nFWCOREVERSION 8.90.00\r\n");
        Entry(alpha_, "m3", "ENTRYTYPE CLUSTER_MEMBER\r\nMEMBER_TYPE HA_MS_SLAVE\r\nPARENT cl\r\nstatus INACTIVE\r\n"
                            "IPADDRESS 127.0.0.14\r\nFWCOREVERSION 9.10.00\r\n");
        Entry(alpha_, "down8", "ENTRYTYPE FIREWALL\r\nPARENT GLOBAL\r\nIPADDRESS 127.0.0.10\r\nFWCOREVERSION 8.90.00\r\n");
        Entry(alpha_, "folder", "ENTRYTYPE FOLDER\r\nPARENT GLOBAL\r\n");
        Entry(alpha_, "gw8", "ENTRYTYPE FIREWALL\r\nPARENT GLOBAL\r\nIPADDRESS 127.0.0.8\r\nFWCOREVERSION 8.90.00\r\n");
        Entry(alpha_, "gw9", "ENTRYTYPE FIREWALL\r\nPARENT GLOBAL\r\nIPADDRESS 127.0.0.9\r\nFWCOREVERSION 9.00.00\r\n");
        Entry(alpha_, "gw9b", "ENTRYTYPE FIREWALL\r\nPARENT GLOBAL\r\nIPADDRESS 127.0.0.19\r\nFWCOREVERSION 9.20.00\r\n");
        Entry(alpha_, "idle", "ENTRYTYPE FIREWALL\r\nPARENT GLOBAL\r\nstatus INACTIVE\r\nIPADDRESS 127.0.0.11\r\n"
                              "FWCOREVERSION 8.50.00\r\n");
        Register(1, "Alpha", alpha_);
    }
    CGatewayEntry* Alpha(const char* name) {
        CDataSource* ds = GetDataSourceList().Find("Alpha");
        return ds ? FindEntry(ds->m_root, name) : nullptr;
    }
    // Every gateway of Alpha answers its ping, except "down8".
    void AlphaUp() {
        for (const char* name : {"m1", "m2", "gw8", "gw9", "gw9b"}) Alpha(name)->OnPingReply();
    }

    // Runs the wizard in the mode, shows the gateway choice page and lets `drive` act on
    // it; the day's records afterwards.
    template <typename Page, typename Drive>
    std::vector<std::string> Run(int mode, int manual, Drive drive) {
        apptest::RunWizard([&](WizSheet& sheet) {
            sheet.SetMode(mode, manual);
            // The backup page after the manual page starts its run on these.
            sheet.SetTransferOps(&transferOps_);
            if (!manual && GetDataSourceList().Find("Alpha")) AlphaUp();
            sheet.SetActivePage(kChoicePage);
            Pump();
            auto* page = dynamic_cast<Page*>(sheet.GetPage(kChoicePage));
            ASSERT_NE(page, nullptr);
            drive(sheet, *page);
            sheet.SetChosenEntry(nullptr);
            sheet.SetTransferOps(nullptr);
        });
        return DayLog();
    }

    static inline RecordingTransport transport_;
    apptest::RecordingTransferOps transferOps_;
    TempDir alpha_, work_;
};

// The lines the pages write (start-up and the link add their own).
std::vector<std::string> PageLines(const std::vector<std::string>& records) {
    std::vector<std::string> lines;
    for (const std::string& r : records)
        for (const char* prefix : {"Entered Page 1", "Selected ", "Restore selected", "Upgrade selected"})
            if (r.rfind(prefix, 0) == 0) {
                lines.push_back(r);
                break;
            }
    return lines;
}

TEST_F(GatewayPagesTest, TheListShowsTheGatewaysOfTheModeAndAllWithInactiveShown) {
    WriteAlpha();
    const Row m1{"m1", "", "127.0.0.12", "8.90.00", 5, 1}, m2{"m2", "", "127.0.0.13", "8.90.00", 7, 1},
        m3{"m3", "", "127.0.0.14", "9.10.00", 8, 1}, down8{"down8", "Down", "127.0.0.10", "8.90.00", 1, 2},
        gw8{"gw8", "", "127.0.0.8", "8.90.00", 1, 1}, gw9{"gw9", "", "127.0.0.9", "9.00.00", 1, 1},
        gw9b{"gw9b", "", "127.0.0.19", "9.20.00", 1, 1}, idle{"idle", "", "127.0.0.11", "8.50.00", 2, 1};
    const std::vector<Row> all = {m1, m2, m3, down8, gw8, gw9, gw9b, idle};
    const struct {
        int mode;
        std::vector<Row> rows, withInactive;
    } cases[] = {
        {MODE_UPGRADE, {m1, m2, down8, gw8}, all},
        {MODE_RESTORE, {gw9, gw9b}, all},
    };
    std::vector<std::string> expected;   // one day's log for every run
    for (const auto& c : cases) {
        const std::vector<std::string> lines = PageLines(Run<CChooseGWPage>(c.mode, 0, [&](WizSheet& sheet, CChooseGWPage& page) {
            ASSERT_EQ(page.GetDatasourceCombo().GetItemCount(), 1);
            EXPECT_EQ(page.GetDatasourceCombo().GetItem(0)->m_name, "Alpha");
            EXPECT_EQ(page.GetDatasourceCombo().GetCurSel(), 0);
            EXPECT_EQ(Rows(page), c.rows) << c.mode;
            EXPECT_FALSE(NextEnabled(sheet)) << "nothing selected";
            EXPECT_EQ(Visible(page, 1004), c.mode == MODE_RESTORE);
            EXPECT_EQ(Visible(page, 1005), c.mode == MODE_RESTORE);
            EXPECT_FALSE(Visible(page, 1029));
            EXPECT_FALSE(Visible(page, 1027));
            EXPECT_STREQ(page.GetTitle(), c.mode == MODE_RESTORE ? "Select Wardhollow. Step 1 of 2"
                                                                 : "Select Wardhollow. Step 1 of 9");
            EXPECT_STREQ(page.GetSubtitle(),
                         "Please select a Wardhollow to upgrade or restore a previously upgraded Wardhollow");
            dynamic_cast<CButton*>(page.GetDlgItem(IDC_SHOW_INACTIVE))->Click();
            Pump();
            EXPECT_EQ(page.m_showInactive, 1);
            EXPECT_EQ(Rows(page), c.withInactive) << c.mode;
            // The overlays are the list's images 9 and 10.
            CListCtrlEx& list = page.GetGatewayList();
            EXPECT_EQ(list.GetImageList(LVSIL_SMALL), &page.GetStatusImages());
            EXPECT_EQ(list.GetColumnWidth(0) + list.GetColumnWidth(1) + list.GetColumnWidth(2), 245);
        }));
        expected.push_back(c.mode == MODE_RESTORE ? "Entered Page 1 of 2" : "Entered Page 1 of 9");
        EXPECT_EQ(lines, expected);
    }
}

TEST_F(GatewayPagesTest, ASelectionLeavesNextOnlyForAGatewayThatCanBeUpgraded) {
    WriteAlpha();
    const std::vector<std::string> lines = PageLines(Run<CChooseGWPage>(MODE_UPGRADE, 0, [&](WizSheet& sheet, CChooseGWPage& page) {
        dynamic_cast<CButton*>(page.GetDlgItem(IDC_SHOW_INACTIVE))->Click();
        Pump();
        const struct {
            const char* name;
            bool next;
        } rows[] = {{"gw8", true}, {"down8", false}, {"gw9", false}, {"m1", true}, {"idle", false}, {"m2", true}};
        for (const auto& r : rows) {
            ClickRow(page, r.name);
            EXPECT_EQ(NextEnabled(sheet), r.next) << r.name;
            EXPECT_FALSE(Visible(page, 1029)) << r.name;
            EXPECT_FALSE(Visible(page, 1004)) << "no package to upgrade";
        }
        // A deselection takes Next with it: nothing is chosen any more.
        page.GetGatewayList().SetItemState(RowOf(page, "m2"), 0, LVIS_SELECTED | LVIS_FOCUSED);
        Pump();
        EXPECT_FALSE(NextEnabled(sheet));
        ClickRow(page, "gw8");
        ASSERT_TRUE(NextEnabled(sheet));

        // gw8 stops answering: its row turns "Down" in place and Next goes.
        CGatewayEntry* gw8 = Alpha("gw8");
        while (gw8->IsUp()) gw8->OnPingSent();
        const size_t count = Rows(page).size();
        sheet.NotifyEntryChanged(gw8);
        Pump();
        EXPECT_EQ(Rows(page).size(), count) << "rows are refreshed, not refilled";
        EXPECT_EQ(Rows(page)[size_t(RowOf(page, "gw8"))], (Row{"gw8", "Down", "127.0.0.8", "8.90.00", 1, 2}));
        EXPECT_FALSE(NextEnabled(sheet));
        // It answers again.
        gw8->OnPingReply();
        sheet.NotifyEntryChanged(gw8);
        Pump();
        EXPECT_EQ(Rows(page)[size_t(RowOf(page, "gw8"))].overlay, 1);
        ASSERT_TRUE(NextEnabled(sheet));

        // A released entry loses its row.
        sheet.NotifyEntryReleased(Alpha("down8"));
        EXPECT_EQ(RowOf(page, "down8"), -1);
        EXPECT_EQ(Rows(page).size(), count - 1);

        // Next hands the entry over; back on the page, Back forgets it.
        sheet.PressButton(PSBTN_NEXT);
        Pump();
        EXPECT_EQ(sheet.GetActiveIndex(), kChoicePage + 1);
        EXPECT_EQ(sheet.GetCurrentEntry(), gw8);
        EXPECT_EQ(sheet.GetBackupPackagePath(), "");
        sheet.SetActivePage(kChoicePage);
        Pump();
        EXPECT_EQ(RowOf(page, "gw8"), page.GetGatewayList().GetNextItem(-1, LVNI_SELECTED)) << "the selection stays";
        EXPECT_TRUE(NextEnabled(sheet));
        sheet.PressButton(PSBTN_BACK);
        Pump();
        EXPECT_EQ(sheet.GetCurrentEntry(), nullptr);
    }));
    const std::vector<std::string> expected = {
        "Entered Page 1 of 9",
        "Selected datasource: Alpha (" + alpha_.path() + ")",
        "Upgrade selected, Entry: gw8",
        "Entered Page 1 of 9",
    };
    EXPECT_EQ(lines, expected);
}

// Showing inactive gateways refills the list without a selection, and a Ctrl+click on the
// selected row deselects it: Next goes on both roads, and a Next pressed anyway stays on the page
// without handing anything over. To restore, the package field empties and a missing package's
// text goes with the selection; a row chosen again fills them from its own package, also after a
// package was browsed for: a browsed package is browsed for again.
TEST_F(GatewayPagesTest, ARefilledListTakesNextAwayUntilARowIsChosen) {
    WriteAlpha();
    std::filesystem::create_directories(alpha_.path() + "/backup/gw9");
    const std::string gw9Package = alpha_.path() + "/backup/gw9/gw9.pkg";
    fltest::WriteFile(gw9Package, "package");
    const std::string browsed = work_.file("other.pkg");
    fltest::WriteFile(browsed, "package");
    enum class Deselect { checkBox, altI, ctrlClick };
    const struct {
        int mode;
        const char* first;   // the row selected before the deselection
        bool browse;         // a package browsed for that row
        Deselect deselect;   // a refill by the check box clicked or by Alt+I, or a Ctrl+click on the row
        const char* row;     // the row chosen after it
    } cases[] = {
        {MODE_UPGRADE, "gw8", false, Deselect::checkBox, "gw8"},
        {MODE_UPGRADE, "gw8", false, Deselect::altI, "gw8"},
        {MODE_UPGRADE, "gw8", false, Deselect::ctrlClick, "gw8"},
        {MODE_RESTORE, "gw9", false, Deselect::checkBox, "gw9"},
        {MODE_RESTORE, "gw9", false, Deselect::altI, "gw9"},
        {MODE_RESTORE, "gw9b", false, Deselect::checkBox, "gw9"},   // gw9b has no package: its text shows until the refill
        {MODE_RESTORE, "gw9", true, Deselect::ctrlClick, "gw9"},
        {MODE_RESTORE, "gw9", true, Deselect::checkBox, "gw9"},
        {MODE_RESTORE, "gw9", true, Deselect::altI, "gw9"},
        {MODE_RESTORE, "gw9b", true, Deselect::ctrlClick, "gw9b"},  // chosen again, its package is missing again
    };
    const char* const ways[] = {"a click on the check box", "Alt+I", "a Ctrl+click"};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + (c.browse ? " with a browsed package" : "") + " then " + c.row + " by " +
                     ways[int(c.deselect)]);
        const bool restore = c.mode == MODE_RESTORE;
        const bool firstHasPackage = std::string(c.first) != "gw9b";
        const bool rowHasPackage = std::string(c.row) != "gw9b";
        const size_t earlier = PageLines(DayLog()).size();
        std::vector<std::string> lines = PageLines(Run<CChooseGWPage>(c.mode, 0, [&](WizSheet& sheet, CChooseGWPage& page) {
            ClickRow(page, c.first);
            ASSERT_EQ(NextEnabled(sheet), firstHasPackage);
            if (restore) {
                EXPECT_EQ(Text(page, IDC_PACKAGE_PATH), firstHasPackage ? gw9Package : "");
                EXPECT_EQ(Visible(page, 1027), !firstHasPackage);
            }
            if (c.browse) {
                dialogs_.paths.push_back(browsed.c_str());
                dynamic_cast<CButton*>(page.GetDlgItem(IDC_BROWSE_PACKAGE))->Click();
                Pump();
                ASSERT_EQ(Text(page, IDC_PACKAGE_PATH), browsed);
                ASSERT_TRUE(NextEnabled(sheet));
            }
            // No gateway, no package: nothing of the earlier row stays under the list.
            const auto expectNothingChosen = [&](const char* when) {
                EXPECT_EQ(page.GetGatewayList().GetNextItem(-1, LVNI_SELECTED), -1) << when;
                EXPECT_FALSE(NextEnabled(sheet)) << when;
                EXPECT_EQ(Text(page, IDC_PACKAGE_PATH), "") << when;
                EXPECT_EQ(page.m_packagePath, "") << when;
                EXPECT_FALSE(Visible(page, 1027)) << when;
                EXPECT_FALSE(Visible(page, 1029)) << when;
            };
            if (c.deselect == Deselect::ctrlClick) {
                const int row = RowOf(page, c.first);
                CRect rect;
                page.GetGatewayList().GetItemRect(row, &rect, LVIR_BOUNDS);
                fl::ClickAt(&page.GetGatewayList(), POINT{rect.left + 20, (rect.top + rect.bottom) / 2}, false, false,
                            MOD_CONTROL);
                Pump();
                expectNothingChosen("deselected");
            }
            for (int shown : {1, 0}) {
                if (c.deselect == Deselect::ctrlClick) break;
                if (c.deselect == Deselect::altI)
                    fl::PressKeyAsKeyboard(&sheet, 'I', MOD_ALT);
                else
                    dynamic_cast<CButton*>(page.GetDlgItem(IDC_SHOW_INACTIVE))->Click();
                // A mnemonic clicks the check box as a press and a release shortly after.
                fltest::PumpUntil([&] { return page.m_showInactive == shown; }, std::chrono::seconds(5));
                Pump();
                ASSERT_EQ(page.m_showInactive, shown);
                expectNothingChosen(shown ? "shown" : "hidden");
            }
            sheet.PressButton(PSBTN_NEXT);
            Pump();
            EXPECT_EQ(sheet.GetActiveIndex(), kChoicePage);
            EXPECT_EQ(sheet.GetCurrentEntry(), nullptr);
            EXPECT_FALSE(NextEnabled(sheet));
            // A row chosen again shows its own package (or that it is missing) and Next follows
            // it; Next goes on with that gateway and hands on the package the field shows.
            ClickRow(page, c.row);
            if (restore) {
                EXPECT_EQ(Text(page, IDC_PACKAGE_PATH), rowHasPackage ? gw9Package : "");
                EXPECT_EQ(page.m_packagePath, rowHasPackage ? gw9Package.c_str() : "");
                EXPECT_EQ(Visible(page, 1027), !rowHasPackage);
            }
            ASSERT_EQ(NextEnabled(sheet), rowHasPackage);
            if (!rowHasPackage) ClickRow(page, "gw9");
            sheet.PressButton(PSBTN_NEXT);
            Pump();
            EXPECT_EQ(sheet.GetCurrentEntry(), Alpha(rowHasPackage ? c.row : "gw9"));
            if (restore) {
                EXPECT_EQ(sheet.GetBackupPackagePath(), gw9Package.c_str());
            }
        }));
        // Only the Next with a gateway is told.
        lines.erase(lines.begin(), lines.begin() + long(earlier));
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[2], c.mode == MODE_UPGRADE ? "Upgrade selected, Entry: gw8"
                                                   : "Restore selected, backup package: " + gw9Package + ", Entry: gw9");
    }
}

TEST_F(GatewayPagesTest, RestoreFindsTheBackupPackageOrAsksForOne) {
    WriteAlpha();
    std::filesystem::create_directories(alpha_.path() + "/backup/gw9");
    const std::string package = alpha_.path() + "/backup/gw9/gw9.pkg";
    fltest::WriteFile(package, "package");
    const std::string elsewhere = work_.file("other.pkg");
    fltest::WriteFile(elsewhere, "package");
    const std::vector<std::string> lines = PageLines(Run<CChooseGWPage>(MODE_RESTORE, 0, [&](WizSheet& sheet, CChooseGWPage& page) {
        ClickRow(page, "gw9");
        EXPECT_EQ(Text(page, IDC_PACKAGE_PATH), package);
        EXPECT_TRUE(NextEnabled(sheet));
        EXPECT_FALSE(Visible(page, 1029));

        // No package: the field empties, the warning shows, only Back.
        ClickRow(page, "gw9b");
        EXPECT_EQ(Text(page, IDC_PACKAGE_PATH), "");
        EXPECT_TRUE(Visible(page, 1029));
        EXPECT_TRUE(Visible(page, 1027));
        EXPECT_EQ(Text(page, 1027), "Error: Can't find the backup package for the selected Wardhollow.\r\n"
                                    "Looked for: " + alpha_.path() + "/backup/gw9b/gw9b.pkg\r\n"
                                    "Please select another Wardhollow, or browse for a backup package.");
        EXPECT_FALSE(NextEnabled(sheet));

        // Browse: a file that cannot be read is reported and changes nothing. The dialog
        // opens where the gateway's package would be: its folder does not exist, so in the
        // nearest one above it that does.
        dialogs_.paths.push_back(work_.file("missing.pkg").c_str());
        dynamic_cast<CButton*>(page.GetDlgItem(IDC_BROWSE_PACKAGE))->Click();
        Pump();
        ASSERT_EQ(dialogs_.fileDialogs.size(), 1u);
        EXPECT_EQ(dialogs_.fileDialogs[0].defaultExtension, "pkg");
        EXPECT_EQ(dialogs_.fileDialogs[0].filter, "Backup Packages (*.pkg)|*.pkg|All Files (*.*)|*.*||");
        EXPECT_EQ(dialogs_.fileDialogs[0].initialFolder, (alpha_.path() + "/backup").c_str());
        EXPECT_EQ(dialogs_.fileDialogs[0].initialName, "gw9b.pkg");
        ASSERT_EQ(dialogs_.boxes.size(), 1u);
        EXPECT_NE(std::string(dialogs_.boxes[0].text.GetString()).find("missing.pkg"), std::string::npos);
        EXPECT_EQ(Text(page, IDC_PACKAGE_PATH), "");
        EXPECT_FALSE(NextEnabled(sheet));
        EXPECT_TRUE(Visible(page, 1027));
        // A readable one is what the page asked for: it fills the field, the error goes and
        // Next comes.
        dialogs_.paths.push_back(elsewhere.c_str());
        dynamic_cast<CButton*>(page.GetDlgItem(IDC_BROWSE_PACKAGE))->Click();
        Pump();
        EXPECT_EQ(Text(page, IDC_PACKAGE_PATH), elsewhere);
        EXPECT_TRUE(NextEnabled(sheet));
        EXPECT_FALSE(Visible(page, 1029));
        EXPECT_FALSE(Visible(page, 1027));
        // The gateway's status moving on does not bring the missing package back.
        sheet.NotifyEntryChanged(Alpha("gw9b"));
        Pump();
        EXPECT_EQ(Text(page, IDC_PACKAGE_PATH), elsewhere);
        EXPECT_TRUE(NextEnabled(sheet));
        // Browse opens in the folder of the path it holds, with its name.
        dialogs_.paths.push_back("");
        dynamic_cast<CButton*>(page.GetDlgItem(IDC_BROWSE_PACKAGE))->Click();
        Pump();
        ASSERT_EQ(dialogs_.fileDialogs.size(), 3u);
        EXPECT_EQ(dialogs_.fileDialogs[2].initialFolder, work_.path().c_str());
        EXPECT_EQ(dialogs_.fileDialogs[2].initialName, "other.pkg");

        // Another row brings its own package; back on the first, its package is missing again.
        ClickRow(page, "gw9");
        EXPECT_EQ(Text(page, IDC_PACKAGE_PATH), package);
        ClickRow(page, "gw9b");
        EXPECT_EQ(Text(page, IDC_PACKAGE_PATH), "");
        EXPECT_FALSE(NextEnabled(sheet));
        // Left and entered again with that row selected: still no Next without a package.
        sheet.PressButton(PSBTN_BACK);
        Pump();
        sheet.SetActivePage(kChoicePage);
        Pump();
        EXPECT_EQ(RowOf(page, "gw9b"), page.GetGatewayList().GetNextItem(-1, LVNI_SELECTED));
        EXPECT_EQ(Text(page, IDC_PACKAGE_PATH), "");
        EXPECT_FALSE(NextEnabled(sheet));
        EXPECT_TRUE(Visible(page, 1027));
        ClickRow(page, "gw9");
        sheet.PressButton(PSBTN_NEXT);
        Pump();
        EXPECT_EQ(sheet.GetCurrentEntry(), Alpha("gw9"));
        EXPECT_EQ(sheet.GetBackupPackagePath(), package.c_str());
    }));
    const std::vector<std::string> expected = {
        "Entered Page 1 of 2",
        "Entered Page 1 of 2",
        "Selected datasource: Alpha (" + alpha_.path() + ")",
        "Restore selected, backup package: " + package + ", Entry: gw9",
    };
    EXPECT_EQ(lines, expected);
}

// The text under the list that says the package is missing shows every line, its last one (what
// to do) included, above the package field, for a datasource path of 150 characters too: the list
// gives it the room while it shows, and gets it back when a gateway with its package is chosen.
TEST_F(GatewayPagesTest, TheMissingPackageTextShowsEveryLineAboveThePackageField) {
    for (const size_t length : {size_t(0), size_t(150)}) {
        SCOPED_TRACE(length ? "a datasource path of 150 characters" : "a short datasource path");
        apptest::ForgetDatasources();
        TempDir root;
        std::string folder = root.path();
        if (length) {
            ASSERT_LT(folder.size() + 2, length);
            folder += "/" + std::string(length - folder.size() - 1, 'd');
            ASSERT_EQ(folder.size(), length);
        }
        std::filesystem::create_directories(folder + "/backup/gw9");
        fltest::WriteFile(folder + "/backup/gw9/gw9.pkg", "package");
        apptest::WriteEntryFile(folder, "GLOBAL", "ENTRYTYPE NAMESPACE\r\nPARENT \r\n");
        apptest::WriteEntryFile(folder, "gw9", "ENTRYTYPE FIREWALL\r\nPARENT GLOBAL\r\nIPADDRESS 127.0.0.9\r\n"
                                               "FWCOREVERSION 9.00.00\r\n");
        apptest::WriteEntryFile(folder, "gw9b", "ENTRYTYPE FIREWALL\r\nPARENT GLOBAL\r\nIPADDRESS 127.0.0.19\r\n"
                                                "FWCOREVERSION 9.20.00\r\n");
        apptest::RegisterDatasource(1, "Long", folder);
        Run<CChooseGWPage>(MODE_RESTORE, 0, [&](WizSheet& sheet, CChooseGWPage& page) {
            // Both gateways answer their ping.
            for (int row = 0; row < page.GetGatewayList().GetItemCount(); ++row) {
                auto* entry = reinterpret_cast<CGatewayEntry*>(page.GetGatewayList().GetItemData(row));
                entry->OnPingReply();
                sheet.NotifyEntryChanged(entry);
            }
            Pump();
            const auto rect = [&](int id) {
                CRect r;
                page.GetDlgItem(id)->GetWindowRect(&r);
                return r;
            };
            const CRect listBefore = rect(IDC_GATEWAY_LIST);
            ClickRow(page, "gw9b");
            ASSERT_TRUE(Visible(page, 1027));
            EXPECT_EQ(Text(page, 1027), "Error: Can't find the backup package for the selected Wardhollow.\r\n"
                                        "Looked for: " + folder + "/backup/gw9b/gw9b.pkg\r\n"
                                        "Please select another Wardhollow, or browse for a backup package.");
            CWnd* text = page.GetDlgItem(1027);
            const int needed = fl::TextHeightForWidth(text);
            ASSERT_GT(needed, 0);
            const CRect shown = rect(1027), label = rect(1028), icon = rect(1029), check = rect(IDC_SHOW_INACTIVE),
                        list = rect(IDC_GATEWAY_LIST);
            EXPECT_GE(shown.Height(), needed) << "a line of the text is cut";
            EXPECT_LE(shown.bottom, label.top) << "the text runs under the \"Backup package:\" label";
            EXPECT_EQ(icon.top, shown.top);
            EXPECT_LE(check.bottom, shown.top);
            EXPECT_LE(list.bottom, check.top);
            EXPECT_GT(list.Height(), listBefore.Height() / 2 - 1) << "the list keeps rows to choose from";
            // A gateway with its package: the text goes and the list is as laid out.
            ClickRow(page, "gw9");
            EXPECT_FALSE(Visible(page, 1027));
            const CRect listAfter = rect(IDC_GATEWAY_LIST);
            EXPECT_EQ(listAfter.Height(), listBefore.Height());
        });
    }
}

// A package that is there but cannot be restored is not reported missing: the text under the list
// names the path and the reason, and Next stays off.
TEST_F(GatewayPagesTest, AnUnusablePackageIsNamedWithItsPathAndTheReason) {
    WriteAlpha();
    const std::string folder = alpha_.path() + "/backup/gw9";
    const std::string package = folder + "/gw9.pkg";
    const std::string notRegular =
        "Error: The backup package for the selected Wardhollow is not a regular file: " + package +
        "\r\nPlease select another Wardhollow, or browse for a backup package.";
    {
        SCOPED_TRACE("a pipe");
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        fltest::FifoGuard fifo(package);
        CheckUnusable(notRegular);
        EXPECT_FALSE(fifo.Fired()) << "the page waited on the pipe";
    }
    {
        SCOPED_TRACE("a folder");
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(package);
        CheckUnusable(notRegular);
    }
}

// Its own test, so that a run as root (which reads a file of mode 000) skips it visibly and
// nothing else. Both pages name it: the gateway page under its list, the manual page in its box.
TEST_F(GatewayPagesTest, AnUnreadablePackageIsNamedWithTheSystemsReason) {
    if (geteuid() == 0) GTEST_SKIP() << "skipped: running as root, which reads a file of mode 000";
    WriteAlpha();
    const std::string folder = alpha_.path() + "/backup/gw9";
    const std::string package = folder + "/gw9.pkg";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    fltest::WriteFile(package, "package");
    chmod(package.c_str(), 0);
    CheckUnusable("Error: The backup package for the selected Wardhollow cannot be read: " + package +
                              " (Permission denied)\r\nPlease select another Wardhollow, or browse for a backup package.");
    // Typed on the manual page, the same package is refused with the path to correct.
    dialogs_.boxes.clear();
    Run<CChooseGWManually>(MODE_RESTORE, 1, [&](WizSheet& sheet, CChooseGWManually& page) {
        FillManual(sheet, page, "", 0x7F000017, -1, package);
        ASSERT_EQ(dialogs_.boxes.size(), 1u);
        EXPECT_EQ(std::string(dialogs_.boxes[0].text.GetString()),
                  "Error: The backup package cannot be read: " + package +
                      " (Permission denied)\r\nPlease correct the path, or browse for the backup package.");
        EXPECT_EQ(sheet.GetActiveIndex(), kChoicePage);
    });
}

// The package restored is the one the field shows: typing into the field changes nothing (Browse
// and the row fill it), and a package browsed for is the one handed on.
TEST_F(GatewayPagesTest, ThePackageRestoredIsTheOneTheFieldShows) {
    WriteAlpha();
    std::filesystem::create_directories(alpha_.path() + "/backup/gw9");
    const std::string own = alpha_.path() + "/backup/gw9/gw9.pkg";
    fltest::WriteFile(own, "package");
    const std::string other = work_.file("other.pkg");
    fltest::WriteFile(other, "package");
    const struct {
        const char* what;
        const char* row;
        bool browse;   // else typed and pasted into the field
        std::string restored;
    } cases[] = {
        {"another path typed over the row's package", "gw9", false, own},
        {"another package browsed for", "gw9", true, other},
        {"a package browsed for a gateway without one", "gw9b", true, other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> lines = PageLines(Run<CChooseGWPage>(MODE_RESTORE, 0, [&](WizSheet& sheet, CChooseGWPage& page) {
            ClickRow(page, c.row);
            CWnd* field = page.GetDlgItem(IDC_PACKAGE_PATH);
            EXPECT_TRUE(dynamic_cast<CEdit*>(field)->IsReadOnly());
            if (c.browse) {
                dialogs_.paths.push_back(other.c_str());
                dynamic_cast<CButton*>(page.GetDlgItem(IDC_BROWSE_PACKAGE))->Click();
            } else {
                field->SetFocus();
                fl::TypeText(field, "\b\b\b\bupg");
                fl::PasteText(field, other.c_str());
            }
            Pump();
            EXPECT_EQ(Text(page, IDC_PACKAGE_PATH), c.restored);
            ASSERT_TRUE(NextEnabled(sheet));
            sheet.PressButton(PSBTN_NEXT);
            Pump();
            EXPECT_EQ(sheet.GetActiveIndex(), kChoicePage + 1);
            EXPECT_EQ(sheet.GetBackupPackagePath(), c.restored.c_str());
            EXPECT_EQ(Text(page, IDC_PACKAGE_PATH), c.restored) << "the field shows what is restored";
        }));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "Restore selected, backup package: " + c.restored + ", Entry: " + c.row);
    }
}

TEST_F(GatewayPagesTest, TheManualPageRefusesWhatCannotBecomeADatasource) {
    TempDir known;
    Entry(known, "GLOBAL", "ENTRYTYPE NAMESPACE\r\nPARENT \r\n");
    Register(1, "store", known);
    TempDir root;
    const std::string store = root.path() + "/store";   // named like the known datasource
    std::filesystem::create_directories(store);
    std::filesystem::create_directories(root.path() + "/backup/gw1");
    fltest::WriteFile(root.path() + "/backup/gw1/gw1.pkg", "package");
    std::filesystem::create_directories(root.path() + "/backup/1x");
    fltest::WriteFile(root.path() + "/backup/1x/1x.pkg", "package");
    CString notInFolder;
    notInFolder.Format("Expected to find the package \"%s.pkg\" in the directory \"%s\".\r\nThis wizard will "
                       "use/create files in the directory \"%s\" and its subdirectories",
                       "gw2", (work_.path() + "/backup/gw2").c_str(), work_.path().c_str());
    // A package outside any <root>/backup/<name>/ folder: the form is shown with its name.
    fltest::WriteFile(work_.file("my.pkg"), "package");
    const std::string notInForm = "The backup package \"" + work_.file("my.pkg") +
                                  "\" is not stored as <backup_path>/backup/my/my.pkg.\r\nPlease move it into a folder "
                                  "of that form: this wizard will use/create files in <backup_path> and its subdirectories.";
    const DWORD loopback = 0x7F000015;   // 127.0.0.21
    const struct {
        int mode;
        std::string name;
        DWORD address;
        std::string path;
        std::string box;
        UINT icon;
    } rows[] = {
        {MODE_UPGRADE, "", loopback, work_.path(), "Please enter a name.", MB_ICONEXCLAMATION},
        {MODE_UPGRADE, "1abc", loopback, work_.path(),
         "Please enter a valid name.\nFirst letter of the name must be 'a'-'z' or 'A'-'Z'", MB_ICONEXCLAMATION},
        {MODE_UPGRADE, "a.b", loopback, work_.path(),
         "Please enter a valid name.\nValid letters are alpanumerical characters + underscore and dash ('_' and '-')",
         MB_ICONEXCLAMATION},
        {MODE_UPGRADE, "gw1", 0, work_.path(), "Please enter the IP address to the Wardhollow", MB_ICONSTOP},
        {MODE_UPGRADE, "gw1", loopback, "", "Please select a valid path", MB_ICONSTOP},
        {MODE_UPGRADE, "gw1", loopback, store,
         "Please select another directory. Can't use this to store backup package and temporary files", MB_ICONSTOP},
        {MODE_RESTORE, "gw2", loopback, work_.path() + "/backup/gw2/gw2.pkg", notInFolder.GetString(), MB_ICONSTOP},
        {MODE_RESTORE, "my", loopback, work_.file("my.pkg"), notInForm, MB_ICONSTOP},
        {MODE_RESTORE, "", loopback, root.path() + "/backup/1x/1x.pkg",
         "Please enter a valid name.\nFirst letter of the name must be 'a'-'z' or 'A'-'Z'", MB_ICONEXCLAMATION},
    };
    for (const auto& r : rows) {
        Run<CChooseGWManually>(r.mode, 1, [&](WizSheet& sheet, CChooseGWManually& page) {
            dialogs_.boxes.clear();
            if (r.mode == MODE_RESTORE && std::filesystem::exists(r.path)) {
                // The name comes from the package's file name.
                dialogs_.paths.push_back(r.path.c_str());
                dynamic_cast<CButton*>(page.GetDlgItem(IDC_BROWSE_PACKAGE))->Click();
                Pump();
            } else if (r.mode == MODE_RESTORE) {
                page.m_name = r.name.c_str();
                page.UpdateData(FALSE);
            }
            FillManual(sheet, page, r.name, r.address, -1, r.path);
            EXPECT_EQ(sheet.GetActiveIndex(), kChoicePage) << r.box;
            ASSERT_EQ(dialogs_.boxes.size(), 1u) << r.box;
            EXPECT_EQ(dialogs_.boxes[0].text.GetString(), r.box);
            EXPECT_EQ(dialogs_.boxes[0].type & MB_ICONMASK, r.icon) << r.box;
            EXPECT_EQ(sheet.GetManualEntry(), nullptr);
        });
    }
    // Restore with an empty path: a name already there (from an earlier choice) is kept.
    Run<CChooseGWManually>(MODE_RESTORE, 1, [&](WizSheet& sheet, CChooseGWManually& page) {
        dialogs_.boxes.clear();
        page.m_name = "gw1";
        page.UpdateData(FALSE);
        FillManual(sheet, page, "", loopback, -1, "");
        ASSERT_EQ(dialogs_.boxes.size(), 1u);
        EXPECT_STREQ(dialogs_.boxes[0].text, "Please select a valid backup package");
    });
    EXPECT_EQ(fltest::ReadFile(work_.file("GLOBAL.ovk")), "") << "nothing written";
}

TEST_F(GatewayPagesTest, AValidManualGatewayBecomesAPingedEntryOfItsOwnDatasource) {
    TempDir root;
    const std::string folder = root.path() + "/Branch7";
    std::filesystem::create_directories(folder);
    const size_t sentBefore = transport_.sentTo.size();
    const std::vector<std::string> lines = PageLines(Run<CChooseGWManually>(MODE_UPGRADE, 1, [&](WizSheet& sheet, CChooseGWManually& page) {
        EXPECT_STREQ(page.GetTitle(), "Specify IP address for Wardhollow. Step 1 of 9");
        EXPECT_STREQ(page.GetSubtitle(),
                     "Please specify the parameters to upgrade or restore a previously upgraded Wardhollow");
        EXPECT_EQ(Text(page, 1028), "&Backup Path:");
        EXPECT_TRUE(Visible(page, 1052));
        // Paths shown to the user use this system's separator.
        EXPECT_EQ(Text(page, 1052), "The backup package will be stored here: <backup_path>/backup/<name>/<name>.pkg.\n"
                                    "<name> and <backup_path> is taken from the parameters specified above.\n"
                                    "The Wardhollow will also be assigned this name.");
        EXPECT_TRUE(Visible(page, 1053));
        EXPECT_TRUE(page.GetDlgItem(IDC_MANUAL_ROLE)->IsWindowEnabled());
        ASSERT_EQ(page.GetRoleCombo().GetItemCount(), 3);
        EXPECT_EQ(page.GetRoleCombo().GetItem(2)->m_name, "Cluster Member (slave)");
        EXPECT_EQ(page.GetRoleCombo().GetCurSel(), 0);

        // The ping goes to the recording transport (a loopback address is never pinged).
        FillManual(sheet, page, "edge-gw_2", 0xC0000215, MANUAL_ROLE_SLAVE, folder + "/");
        EXPECT_TRUE(dialogs_.boxes.empty());
        ASSERT_EQ(sheet.GetActiveIndex(), kChoicePage + 1);
        CGatewayEntry* gw = sheet.GetCurrentEntry();
        ASSERT_NE(gw, nullptr);
        EXPECT_EQ(gw, sheet.GetManualEntry());
        EXPECT_STREQ(gw->GetName(), "edge-gw_2");
        EXPECT_STREQ(gw->GetEntryType(), "CLUSTER_MEMBER");
        EXPECT_STREQ(gw->m_memberType, "HA_MS_SLAVE");
        EXPECT_STREQ(gw->GetIPAddressText(), "192.0.2.21");
        EXPECT_STREQ(gw->GetParent(), "GLOBAL");
        EXPECT_STREQ(gw->m_status, "ACTIVE");
        EXPECT_EQ(gw->GetFWConfigVersion(), 1u);
        EXPECT_EQ(gw->GetDBConfigVersion(), 1u);
        EXPECT_STREQ(gw->GetLastModified(), "2008-03-01 03:01");
        EXPECT_STREQ(gw->GetModulesText(), "FTPALG");
        EXPECT_STREQ(gw->GetCoreVersion(), "8.90.00");
        EXPECT_STREQ(gw->GetDataSourceName(), "Branch7");
        char key[65];
        gw->GetKeyText(0, key, sizeof key);
        EXPECT_EQ(std::string(key), GetDefaultManagementKeys().fwEKey.GetString());
        gw->GetKeyText(3, key, sizeof key);
        EXPECT_EQ(std::string(key), GetDefaultManagementKeys().pingHKey.GetString());
        EXPECT_TRUE(gw->HasValidKeys());
        ASSERT_NE(gw->GetParentEntry(), nullptr);
        EXPECT_STREQ(gw->GetParentEntry()->GetName(), "edge-gw_2_cluster");
        // Pinged at once, inside the process.
        EXPECT_NE(gw->GetLastRequestTime(), 0);
        EXPECT_EQ(transport_.sentTo.size(), sentBefore + 1);
        CDataSource* ds = GetDataSourceList().Find("Branch7");
        ASSERT_NE(ds, nullptr);
        EXPECT_FALSE(fltest::ReadFile(folder + "/edge-gw_2.ovk").empty());
        EXPECT_FALSE(fltest::ReadFile(folder + "/edge-gw_2_cluster.ovk").empty());

        // Back on the page, it shows the entry; Back releases it.
        sheet.SetActivePage(kChoicePage);
        Pump();
        EXPECT_EQ(Text(page, IDC_MANUAL_NAME), "edge-gw_2");
        DWORD address = 0;
        page.GetAddressControl().GetAddress(address);
        EXPECT_EQ(address, 0xC0000215u);
        EXPECT_EQ(page.GetRoleCombo().GetCurSel(), MANUAL_ROLE_SLAVE);
        sheet.PressButton(PSBTN_BACK);
        Pump();
        EXPECT_EQ(sheet.GetManualEntry(), nullptr);
        EXPECT_EQ(sheet.GetCurrentEntry(), nullptr);
    }));
    const std::vector<std::string> expected = {"Entered Page 1(b) of 9", "Selected path: " + folder + "/",
                                               "Entered Page 1(b) of 9"};
    EXPECT_EQ(lines, expected);
}

// In restore mode the name field is disabled: the name comes from the package's file name,
// browsed for or typed into the path field alike.
TEST_F(GatewayPagesTest, RestoringByHandTakesTheNameFromThePackage) {
    for (const bool browse : {true, false}) {
        SCOPED_TRACE(browse ? "browsed" : "typed");
        TempDir root;
        std::filesystem::create_directories(root.path() + "/backup/gw5");
        const std::string package = root.path() + "/backup/gw5/gw5.pkg";
        fltest::WriteFile(package, "package");
        const std::string dsName = root.path().substr(root.path().rfind('/') + 1);
        dialogs_.boxes.clear();
        const std::vector<std::string> lines = PageLines(Run<CChooseGWManually>(MODE_RESTORE, 1, [&](WizSheet& sheet, CChooseGWManually& page) {
            EXPECT_STREQ(page.GetTitle(), "Specify IP address for Wardhollow. Step 1 of 2");
            EXPECT_EQ(Text(page, 1028), "&Backup package:");
            EXPECT_EQ(Text(page, 1022), "The backup package was initially stored here: <backup_path>/backup/<name>/<name>.pkg.\n"
                                        "This wizard will use/create some temporary files in <backup_path> and in its subfolders.");
            EXPECT_FALSE(Visible(page, 1052));
            EXPECT_FALSE(Visible(page, 1053));
            EXPECT_FALSE(page.GetDlgItem(IDC_MANUAL_NAME)->IsWindowEnabled());
            EXPECT_FALSE(page.GetDlgItem(IDC_MANUAL_ROLE)->IsWindowEnabled());
            ASSERT_EQ(page.GetRoleCombo().GetItemCount(), 1);
            EXPECT_EQ(page.GetRoleCombo().GetItem(0)->m_name, "");

            if (browse) {
                dialogs_.paths.push_back(package.c_str());
                dynamic_cast<CButton*>(page.GetDlgItem(IDC_BROWSE_PACKAGE))->Click();
                Pump();
                EXPECT_EQ(Text(page, IDC_MANUAL_NAME), "gw5");
                EXPECT_EQ(Text(page, IDC_PACKAGE_PATH), package);
            }
            FillManual(sheet, page, "", 0x7F000016, -1, package);
            EXPECT_EQ(Text(page, IDC_MANUAL_NAME), "gw5");
            // The page takes it; the restore page after it refuses the file, which is no package.
            ASSERT_EQ(dialogs_.boxes.size(), 1u);
            EXPECT_EQ(std::string(dialogs_.boxes[0].text.GetString()).rfind("Error: Failed to extract backup package " + package, 0),
                      0u);
            EXPECT_EQ(sheet.GetActiveIndex(), kChoicePage + 1);
            CGatewayEntry* gw = sheet.GetCurrentEntry();
            ASSERT_NE(gw, nullptr);
            EXPECT_STREQ(gw->GetName(), "gw5");
            EXPECT_STREQ(gw->GetEntryType(), "FIREWALL");
            EXPECT_STREQ(gw->GetCoreVersion(), "9.00.00");
            EXPECT_STREQ(gw->GetDataSourceName(), dsName.c_str());
            EXPECT_EQ(sheet.GetBackupPackagePath(), package.c_str());
            EXPECT_FALSE(fltest::ReadFile(root.file("gw5.ovk")).empty());
        }));
        const std::vector<std::string> expected = {"Entered Page 1(b) of 2", "Selected backup package: " + package};
        EXPECT_EQ(std::vector<std::string>(lines.end() - std::min<size_t>(lines.size(), 2), lines.end()), expected);
    }
}

// The manual road's package that cannot be restored. One that is missing, a pipe or a folder is a
// typing error: the manual page names the path and the reason in its own words (it has no list to
// pick another gateway from), writes them to the day's log, and keeps the user there with the path
// to correct, and nothing is made beside it. A cut package is refused by the restore page after
// it, which reads it whole.
std::vector<std::string> Tree(const std::string& root) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        names.push_back(e.path().string().substr(root.size()));
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(GatewayPagesTest, AManualPackageThatCannotBeReadIsRefusedWithTheReason) {
    enum Kind { kMissing, kPipe, kFolder, kCut };
    const struct {
        const char* what;
        Kind kind;
    } cases[] = {{"missing", kMissing}, {"a pipe", kPipe}, {"a folder", kFolder}, {"a cut package", kCut}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir root;
        std::filesystem::create_directories(root.path() + "/backup/gw6");
        const std::string package = root.path() + "/backup/gw6/gw6.pkg";
        std::unique_ptr<fltest::FifoGuard> fifo;
        const std::string advice = "\r\nPlease correct the path, or browse for the backup package.";
        std::string reason;
        switch (c.kind) {
            case kMissing:
                reason = "Error: Can't find the backup package: " + package + advice;
                break;
            case kPipe:
                fifo = std::make_unique<fltest::FifoGuard>(package);
                reason = "Error: The backup package is not a regular file: " + package + advice;
                break;
            case kFolder:
                std::filesystem::create_directories(package);
                reason = "Error: The backup package is not a regular file: " + package + advice;
                break;
            case kCut: {
                fltest::WriteFile(root.file("core.cfg"), std::string(20000, 'c'));
                CPackage writer;
                ASSERT_TRUE(writer.Create(package.c_str(), TRUE, 1));
                ASSERT_TRUE(writer.AddFile(root.file("core.cfg").c_str(), "core.cfg", 0));
                ASSERT_TRUE(writer.AddChecksum());
                std::filesystem::resize_file(package, 10000);
                reason = "Error: The package " + package + " is incomplete or damaged: it ends inside the file 'core.cfg'.";
                break;
            }
        }
        const std::vector<std::string> before = Tree(root.path());
        dialogs_.boxes.clear();
        const size_t earlier = DayLog().size();
        std::vector<std::string> log = Run<CChooseGWManually>(MODE_RESTORE, 1, [&](WizSheet& sheet, CChooseGWManually& page) {
            FillManual(sheet, page, "", 0x7F000017, -1, package);
            ASSERT_EQ(dialogs_.boxes.size(), 1u);
            if (c.kind == kCut) {
                EXPECT_EQ(sheet.GetActiveIndex(), kChoicePage + 1);
                EXPECT_NE(std::string(dialogs_.boxes[0].text.GetString()).find(reason), std::string::npos)
                    << dialogs_.boxes[0].text.GetString();
                return;
            }
            EXPECT_EQ(std::string(dialogs_.boxes[0].text.GetString()), reason);
            EXPECT_EQ(dialogs_.boxes[0].type & MB_ICONMASK, UINT(MB_ICONSTOP));
            EXPECT_EQ(sheet.GetActiveIndex(), kChoicePage) << "the user stays to correct the path";
            EXPECT_EQ(Text(page, IDC_PACKAGE_PATH), package);
            EXPECT_TRUE(NextEnabled(sheet));
            EXPECT_EQ(sheet.GetCurrentEntry(), nullptr);
            EXPECT_EQ(Tree(root.path()), before) << "nothing beside a refused path";
            // The path corrected, the page goes on.
            const std::string corrected = root.path() + "/backup/gw6/gw6.pkg";
            if (fifo) {
                EXPECT_FALSE(fifo->Fired()) << "the package was waited on";
                fifo.reset();
            }
            std::filesystem::remove_all(package);
            fltest::WriteFile(corrected, "package");
            FillManual(sheet, page, "", 0x7F000017, -1, corrected);
            EXPECT_EQ(sheet.GetActiveIndex(), kChoicePage + 1);
            EXPECT_EQ(sheet.GetBackupPackagePath(), corrected.c_str());
        });
        if (c.kind == kCut) continue;
        log.erase(log.begin(), log.begin() + long(earlier));
        EXPECT_EQ(std::count(log.begin(), log.end(), apptest::OnDisk(reason)), 1) << "the day's log keeps the refusal";
    }
}

}  // namespace
