// Renders every page of the wizard's two roads and the manual gateway page offscreen, as a
// user walks them, to PNG files in road order (`make screenshots` writes docs/screenshots/):
//   QT_QPA_PLATFORM=offscreen app_screenshots <folder>
// The program's own start-up runs on a registry store, data folder and datasource of its own
// (a throw-away folder); the gateway is the simulator in this process on loopback (the link's
// test port hook), serving the demo gateway of `make try` (scripts/try-wizard.d). Its waits
// pass on the injected clock. Each picture is the wizard window as it shows the page; the
// program fails when a page does not come, a run on it fails, or a file cannot be written.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>

#include "app/CWizardApp.h"
#include "app/WizSheet.h"
#include "foundation/Timer.h"
#include "link/LinkClasses.h"
#include "link/XferStream.h"
#include "mgmtdb/CDataSourceList.h"
#include "mgmtdb/CGatewayEntry.h"
#include "platform/Clock.h"
#include "platform/MessageLoop.h"
#include "platform/Settings.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Controls.h"
#include "platform/ui/WinApp.h"
#include "platform/ui/Wnd.h"
#include "tests/app/TestPackages.h"
#include "tests/app/WizardRun.h"
#include "tests/gwsim/GwSim.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr int kGatewayPage = 2, kBackupPage = 3, kAccessPage = 4, kAccountPage = 5, kAdvancedPage = 6,
              kConvertPage = 7, kFirmwarePage = 8, kUploadPage = 9, kVerifyPage = 10, kRestorePage = 3;
constexpr int kWaitingForTheReboot = 11;   // the session's phase while the gateway restarts

struct Tour {
    std::string folder;
    std::string datasource;
    fl::ManualTimeSource* clock = nullptr;
    std::string failure;
} g_tour;

void Pump() {
    for (int i = 0; i < 3; ++i) fl::PumpMessages();
    Timer_Pump();
}

bool Fail(const std::string& why) {
    if (g_tour.failure.empty()) g_tour.failure = why;
    return false;
}

// The wizard window as it shows the page now.
bool Shoot(WizSheet& sheet, const char* file) {
    Pump();
    const std::string path = g_tour.folder + "/" + file;
    if (!sheet.SaveImage(path.c_str())) return Fail("could not write " + path);
    std::printf("%s\n", path.c_str());
    return true;
}

// Presses a button and checks that the page of that index came.
bool Press(WizSheet& sheet, int button, int expectedPage) {
    sheet.OnButton(button);
    Pump();
    if (sheet.GetActiveIndex() != expectedPage)
        return Fail("the wizard is on page " + std::to_string(sheet.GetActiveIndex()) + ", not " +
                    std::to_string(expectedPage));
    return true;
}

void SetCheck(CWnd* page, int id, bool on) {
    auto* button = static_cast<CButton*>(page->GetDlgItem(id));
    if (button && (button->GetCheck() == BST_CHECKED) != on) button->Click();
}

void SetText(CWnd* page, int id, const char* text) {
    if (CWnd* control = page->GetDlgItem(id)) control->SetWindowText(text);
}

// Runs the loop until `done`, moving the clock a second a round only while the entry's
// transfer session waits for the gateway's reboot (the real-time bound stops a broken run).
bool RunUntil(CGatewayEntry* entry, const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return Fail("a run on the page did not end");
        auto* stream =
            dynamic_cast<CXferDataStream*>(CNamedDataStream::Find(Xfer_StreamKey(CXferDataStream::kKind, entry)));
        if (stream && stream->GetSession().GetPhase() == kWaitingForTheReboot) g_tour.clock->Advance(1000);
        fl::PumpMessages();
        Timer_Pump();
    }
    return true;
}

CGatewayEntry* FindEntry(CGatewayEntry* under, const char* name) {
    if (!under || under->GetName() == name) return under;
    for (CGatewayEntry* member = under->GetFirstMember(); member; member = under->GetNextMember(member))
        if (CGatewayEntry* found = FindEntry(member, name)) return found;
    return nullptr;
}

CGatewayEntry* Entry(const char* name) {
    CDataSource* ds = GetDataSourceList().Find("Demo");
    return ds ? FindEntry(ds->m_root, name) : nullptr;
}

// Selects the gateway's row of the choice page.
bool SelectRow(CChooseGWPage& page, const char* name) {
    CListCtrlEx& list = page.GetGatewayList();
    for (int row = 0; row < list.GetItemCount(); ++row)
        if (list.GetItemText(row, 0) == name) {
            list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            Pump();
            return true;
        }
    return Fail(std::string("no row for ") + name);
}

bool Enabled(WizSheet& sheet, int id) { return sheet.GetButton(id)->IsWindowEnabled() != FALSE; }

template <typename Page>
Page* PageAt(WizSheet& sheet, int index) {
    auto* page = dynamic_cast<Page*>(sheet.GetPage(index));
    if (!page) Fail("page " + std::to_string(index) + " is not the expected page");
    return page;
}

bool UpgradeRoad(WizSheet& sheet) {
    CGatewayEntry* gw = Entry("demo-gw");
    if (!gw) return Fail("the datasource has no demo-gw");
    if (!Shoot(sheet, "upgrade-01-first-page.png") || !Press(sheet, ID_WIZNEXT, 1)) return false;
    if (!Shoot(sheet, "upgrade-02-welcome-page.png") || !Press(sheet, ID_WIZNEXT, kGatewayPage)) return false;
    auto* choice = PageAt<CChooseGWPage>(sheet, kGatewayPage);
    if (!choice || !SelectRow(*choice, "demo-gw") || !Shoot(sheet, "upgrade-03-gateway-page.png")) return false;
    if (!Press(sheet, ID_WIZNEXT, kBackupPage)) return false;

    auto* backup = PageAt<CCreateBackupPage>(sheet, kBackupPage);
    if (!backup || !RunUntil(gw, [&] { return backup->GetErrorCount() > 0 || Enabled(sheet, ID_WIZNEXT); }))
        return false;
    if (backup->GetErrorCount() > 0) return Fail("the backup failed");
    if (!Shoot(sheet, "upgrade-04-backup-page.png") || !Press(sheet, ID_WIZNEXT, kAccessPage)) return false;

    // The demo's HTTP authentication rule holds port 80: the page says so, and the web
    // interface moves to 8080.
    if (!Shoot(sheet, "upgrade-05-access-page.png")) return false;
    sheet.OnButton(ID_WIZNEXT);
    Pump();
    SetText(sheet.GetPage(kAccessPage), IDC_HTTP_PORT, "8080");
    if (!Press(sheet, ID_WIZNEXT, kAccountPage)) return false;
    CWnd* account = sheet.GetPage(kAccountPage);
    SetText(account, IDC_ADMIN_USER, "admin");
    SetText(account, IDC_ADMIN_PASSWORD, "Demo-Passw0rd");
    SetText(account, IDC_ADMIN_RETYPE, "Demo-Passw0rd");
    if (!Shoot(sheet, "upgrade-06-account-page.png") || !Press(sheet, ID_WIZNEXT, kAdvancedPage)) return false;
    if (!Shoot(sheet, "upgrade-07-advanced-page.png") || !Press(sheet, ID_WIZNEXT, kConvertPage)) return false;

    auto* convert = PageAt<CConvertCfgPage>(sheet, kConvertPage);
    for (int step = 0; convert && step < 4; ++step) {
        g_tour.clock->Advance(kConvertTimerMs);
        Pump();
        if (!apptest::PumpUntilValidated(*convert)) return Fail("the validation did not end");
    }
    if (!Enabled(sheet, ID_WIZNEXT)) return Fail("the conversion did not end with Next");
    if (!Shoot(sheet, "upgrade-08-conversion-page.png") || !Press(sheet, ID_WIZNEXT, kFirmwarePage)) return false;
    if (!Enabled(sheet, ID_WIZNEXT)) return Fail("no upgrade package was preselected");
    if (!Shoot(sheet, "upgrade-09-firmware-page.png") || !Press(sheet, ID_WIZNEXT, kUploadPage)) return false;

    auto* upload = PageAt<CUploadPage>(sheet, kUploadPage);
    if (!upload || !RunUntil(gw, [&] { return upload->GetErrorCount() > 0 || Enabled(sheet, ID_WIZNEXT); }))
        return false;
    if (upload->GetErrorCount() > 0) return Fail("the upload failed");
    if (!Shoot(sheet, "upgrade-10-upload-page.png") || !Press(sheet, ID_WIZNEXT, kVerifyPage)) return false;
    return Shoot(sheet, "upgrade-11-verify-page.png");
}

// The manual gateway page of each road, filled in for a gateway on the default keys, then back
// to the welcome page.
bool ManualPages(WizSheet& sheet) {
    const struct {
        bool restore;
        const char* file;
    } roads[] = {{false, "manual-upgrade-gateway-page.png"}, {true, "manual-restore-gateway-page.png"}};
    for (const auto& road : roads) {
        CPropertyPage* welcome = sheet.GetActivePage();
        SetCheck(welcome, road.restore ? IDC_RESTORE : IDC_UPGRADE, true);
        SetCheck(welcome, IDC_NO_DATASOURCE, true);
        if (!Press(sheet, ID_WIZNEXT, kGatewayPage)) return false;
        auto* manual = PageAt<CChooseGWManually>(sheet, kGatewayPage);
        if (!manual) return false;
        if (manual->GetDlgItem(IDC_MANUAL_NAME)->IsWindowEnabled()) SetText(manual, IDC_MANUAL_NAME, "branch-gw");
        manual->GetAddressControl().SetAddress(0xC0000201);   // 192.0.2.1
        const std::string path = road.restore ? g_tour.datasource + "/backup/demo-gw/demo-gw.pkg" : g_tour.datasource;
        SetText(manual, IDC_PACKAGE_PATH, path.c_str());
        if (!Shoot(sheet, road.file) || !Press(sheet, ID_WIZBACK, 1)) return false;
    }
    SetCheck(sheet.GetActivePage(), IDC_NO_DATASOURCE, false);
    return true;
}

// A new run of the wizard: the manual pages, then the restore road of the gateway the upgrade
// left on 9.00.00 (which its ping would tell).
bool RestoreRoad(WizSheet& sheet) {
    CGatewayEntry* gw = Entry("demo-gw");
    gw->SetCoreVersionFromPing("9.00.00");
    if (CGatewayEntry* master = Entry("demo-master")) master->SetCoreVersionFromPing("9.00.00");
    if (!Press(sheet, ID_WIZNEXT, 1) || !ManualPages(sheet)) return false;
    SetCheck(sheet.GetActivePage(), IDC_RESTORE, true);
    if (!Shoot(sheet, "restore-01-welcome-page.png") || !Press(sheet, ID_WIZNEXT, kGatewayPage)) return false;
    // The master runs 9.00.00 too but has no backup package: its row shows the text that says so,
    // then the gateway with its package is the one restored.
    auto* choice = PageAt<CChooseGWPage>(sheet, kGatewayPage);
    if (!choice || !SelectRow(*choice, "demo-master") || !Shoot(sheet, "restore-02-gateway-page.png")) return false;
    if (!SelectRow(*choice, "demo-gw") || !Press(sheet, ID_WIZNEXT, kRestorePage)) return false;
    auto* restore = PageAt<CRetoreBackupPage>(sheet, kRestorePage);
    if (!restore || !RunUntil(gw, [&] { return restore->GetErrorCount() > 0 || Enabled(sheet, ID_WIZFINISH); }))
        return false;
    if (restore->GetErrorCount() > 0) return Fail("the restore failed");
    return Shoot(sheet, "restore-03-restore-page.png");
}

INT_PTR TakeTheTour(WizSheet& sheet) {
    if (!sheet.Create()) {
        Fail("the wizard sheet could not be made");
        return IDCANCEL;
    }
    Pump();
    for (const char* name : {"demo-gw", "demo-master", "demo-slave"})
        if (CGatewayEntry* entry = Entry(name)) entry->OnPingReply();
    const bool upgraded = UpgradeRoad(sheet);
    sheet.SetChosenEntry(nullptr);
    sheet.DestroyWindow();
    if (!upgraded) return IDCANCEL;
    WizSheet again;
    if (!again.Create()) {
        Fail("the second wizard sheet could not be made");
        return IDCANCEL;
    }
    Pump();
    RestoreRoad(again);
    again.SetChosenEntry(nullptr);
    again.DestroyWindow();
    return IDCANCEL;
}

std::string MakeFolder(const std::string& path) {
    mkdir(path.c_str(), 0700);
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    g_tour.folder = argc > 1 ? argv[1] : ".";
    setenv("FL_SOURCE_DIR", FL_SCREENSHOTS_SOURCE_DIR, 0);
    // A store, data folder and datasource of its own, made before anything reads the store.
    char scratch[] = "/tmp/ferrylift-shots.XXXXXX";
    if (!mkdtemp(scratch)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string root = scratch;
    setenv("FERRYLIFT_REGISTRY_DIR", MakeFolder(root + "/registry").c_str(), 1);
    setenv("XDG_DATA_HOME", MakeFolder(root + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", MakeFolder(root + "/config").c_str(), 1);
    setenv("TZ", "UTC", 1);
    tzset();
    fl::EnsureUiApplication();
    fl::ManualTimeSource clock;
    fl::ITimeSource* previousClock = fl::SetTimeSource(&clock);
    clock.SetWallClock(1797249600);   // 2026-12-14 12:00 UTC
    g_tour.clock = &clock;
    fl::ScriptedDialogs dialogs;
    fl::ScopedDialogAnswers answers(&dialogs);

    // The demo gateway of `make try`, on loopback, with the entry files' keys.
    const std::string demo = fltest::SourceDir() + "/scripts/try-wizard.d/";
    std::string every;
    for (int i = 0; i < 256; ++i) every.push_back(char(i));
    gwsim::Config config;
    config.stream = gwsim::StreamMode::Gateway;
    config.channels = config.commands = true;
    config.encKey = fltest::FromHex("5F07E19B3CA4D82E60B97F1C3E5A2D84");
    config.macKey = fltest::FromHex("A93E17F5C20B6D48E15F93C07B2E6DA9");
    config.files = {{"fwcore.cfx", every + every},
                    {"bootmenu.cfx", "timeout 5\r\ndefault core\r\n"},
                    {"cli.cfx", "prompt demo> \r\n"},
                    {"editor.cfx", std::string(3000, '\xE9')},
                    {"fwloader.cfx", std::string(4096, '\x55')},
                    {"fwldr.cfg", "FirewallType=WH-100\r\nSerialConsoleBaudRate=9600\r\n"},
                    {"pcisupp.dat", every},
                    {"FIREWALL_CFG", fltest::ReadFile(demo + "gateway-8.90.cfg")}};
    gwsim::Simulator sim(config);
    std::string error;
    if (config.files["FIREWALL_CFG"].empty() || !sim.Start(&error)) {
        std::fprintf(stderr, "the simulator did not start: %s\n", error.c_str());
        return 1;
    }
    Link_SetGatewayPortForTests(sim.Port());

    // The datasource "Demo": a stand-alone gateway and a cluster, as in `make try`.
    fltest::TempDir ds;
    g_tour.datasource = ds.path();
    const std::string common = "FWCONFIGVERSION 1\r\nLASTMODIFIED 2026-12-01 09:30\r\nMODULES X86;USERAUTH;HTTPALG;FTPALG\r\n";
    apptest::WriteEntryFile(ds, "GLOBAL", "ENTRYTYPE NAMESPACE\r\nPARENT \r\n");
    apptest::WriteEntryFile(ds, "demo-gw", "ENTRYTYPE FIREWALL\r\nPARENT GLOBAL\r\nIPADDRESS 127.0.0.1\r\n"
                                           "FWCOREVERSION 8.90.00\r\n" + common);
    apptest::WriteEntryFile(ds, "demo-ha", "ENTRYTYPE CLUSTER\r\nPARENT GLOBAL\r\n");
    apptest::WriteEntryFile(ds, "demo-master", "ENTRYTYPE CLUSTER_MEMBER\r\nPARENT demo-ha\r\nMEMBER_TYPE HA_MS_MASTER\r\n"
                                               "IPADDRESS 127.0.0.2\r\nFWCOREVERSION 8.90.00\r\n" + common);
    apptest::WriteEntryFile(ds, "demo-slave", "ENTRYTYPE CLUSTER_MEMBER\r\nPARENT demo-ha\r\nMEMBER_TYPE HA_MS_SLAVE\r\n"
                                              "IPADDRESS 127.0.0.3\r\nFWCOREVERSION 8.90.00\r\n" + common);
    apptest::RegisterDatasource(1, "Demo", ds);

    // The demo upgrade package, signed by the tests' key, which the store names as the publisher's.
    fltest::TempDir packages;
    apptest::UseTestSigner();
    apptest::BuildPackage(apptest::UpgradeSpec(2, "9.15.00", {{"fwcore.cfx", every + every + every},
                                                               {"release.txt", "Demo firmware 9.15.00 for X86\r\n"}}),
                          packages.file("demo-9.15.00-x86.upg"), packages.path());
    fl::SetSettingString(fl::kSettingPackageDir, packages.path().c_str());
    fl::SetSettingString(fl::kSettingPasswordEncodingKey, "demo-encoding-16");

    {
        CWizardApp app;
        AppServices services = DefaultAppServices();
        services.runSheet = TakeTheTour;
        app.SetServices(services);
        app.InitInstance();
        app.ExitInstance();
    }
    sim.Stop();
    Link_SetGatewayPortForTests(0);
    fl::SetTimeSource(previousClock);
    fltest::RunCommand({"rm", "-rf", root});
    if (!g_tour.failure.empty()) {
        std::fprintf(stderr, "app_screenshots: %s\n", g_tour.failure.c_str());
        return 1;
    }
    return 0;
}
