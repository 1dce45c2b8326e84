// try_wizard_ping: what the set-up test of scripts/try-wizard runs in the wizard's place
// (FERRYLIFT_TRY_PROGRAM), inside the trial's network namespace and without a display. It
// goes through the wizard's own start-up (registry store, day's log, node engine, parser,
// networking, datasources, first ping), lets the real ping socket run on the program's own
// timers until every gateway entry of the datasources answered (at most 30 seconds), pings
// the stand-alone gateway's address once more with the default keys of hand-entered
// gateways, checks the upgrade packages of the package folder, and exits. Output, one line
// each:
//   entry NAME ADDRESS up|down VERSION MODULES
//   default-keys NAME same|differ          (the entry's four keys against the Default* settings)
//   manual ADDRESS up|down VERSION          (the default ping keys at the stand-alone's address)
//   package FILE VERSION PLATFORM verified|refused: ERROR
//   open URL opened|refused|no answer       (the verify page's address, through the program's opener)
// Exit status 0 when every entry and the manual ping came up and a package verified.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/CWizardApp.h"
#include "app/DefaultKeys.h"
#include "app/WizSheet.h"
#include "app/pages/CChooseFirmwarePage.h"
#include "link/packages/CPackage.h"
#include "mgmtdb/CDataSourceList.h"
#include "mgmtdb/CGatewayEntry.h"
#include "platform/FileSystem.h"
#include "platform/MessageLoop.h"
#include "platform/ui/WinApp.h"

namespace {

constexpr int kWaitTicks = 300;   // of 100 ms

struct Run {
    std::vector<CGatewayEntry*> entries;
    CGatewayEntry* manual = nullptr;
    int ticks = 0;
    int status = 1;
} g_run;

void Collect(CGatewayEntry* entry) {
    if (!entry) return;
    if (entry->GetEntryType() == "FIREWALL" || entry->GetEntryType() == "CLUSTER_MEMBER") g_run.entries.push_back(entry);
    for (CGatewayEntry* member = entry->GetFirstMember(); member; member = entry->GetNextMember(member))
        Collect(member);
}

bool AllUp() {
    for (CGatewayEntry* entry : g_run.entries)
        if (!entry->IsUp()) return false;
    return !g_run.entries.empty() && g_run.manual && g_run.manual->IsUp();
}

void CheckTick(HWND, UINT, UINT_PTR, DWORD) {
    if (AllUp() || ++g_run.ticks >= kWaitTicks) PostQuitMessage(0);
}

bool CheckPackages() {
    bool verified = false;
    CFileFind finder;
    BOOL more = finder.FindFile(CChooseFirmwarePage::PackageFolder() + "/*.upg");
    while (more) {
        more = finder.FindNextFile();
        CPackage package;
        CString models;
        int platform = -1, kind = 0;
        DWORD extra = 0;
        const bool ok = package.Create(finder.GetFilePath(), FALSE, 0) && package.Verify(models, platform, kind, extra);
        std::printf("package %s %s %d %s%s\n", finder.GetFileName().GetString(), ok ? package.GetVersion().GetString() : "-",
                    platform, ok ? "verified" : "refused: ", ok ? "" : package.GetErrorText().GetString());
        package.Reset(FALSE);
        verified |= ok;
    }
    return verified;
}

INT_PTR PingEveryEntry(WizSheet& sheet) {
    // Made, never shown: the entries tell the sheet when their state changes.
    if (!sheet.Create()) return IDCANCEL;
    CDataSourceList& dataSources = GetDataSourceList();
    for (int i = 0; i < dataSources.GetCount(); ++i) Collect(dataSources.GetAt(i)->m_root);
    CGatewayEntry* standAlone = nullptr;
    for (CGatewayEntry* entry : g_run.entries)
        if (!standAlone && entry->GetEntryType() == "FIREWALL") standAlone = entry;

    // The hand-entered road: the stand-alone gateway's address with the default ping keys.
    const DefaultManagementKeys defaults = GetDefaultManagementKeys();
    CGatewayEntry manual("manual");
    manual.SetEntryType("FIREWALL");
    manual.SetCoreVersion("8.90.00");
    if (standAlone) manual.SetIPAddressText(standAlone->GetIPAddressText());
    manual.SetKeys(defaults.fwEKey, defaults.fwHKey, defaults.pingEKey, defaults.pingHKey);
    manual.AddToPingList();
    g_run.manual = &manual;

    const UINT_PTR timer = ::SetTimer(nullptr, 0, 100, CheckTick);
    fl::RunMessageLoop();
    ::KillTimer(nullptr, timer);

    for (CGatewayEntry* entry : g_run.entries)
        std::printf("entry %s %s %s %s %s\n", entry->GetName().GetString(), entry->GetIPAddressText().GetString(),
                    entry->IsUp() ? "up" : "down", entry->GetCoreVersion().GetString(),
                    entry->GetModulesText().GetString());
    const CString defaultKeys = defaults.fwEKey + defaults.fwHKey + defaults.pingEKey + defaults.pingHKey;
    for (CGatewayEntry* entry : g_run.entries)
        std::printf("default-keys %s %s\n", entry->GetName().GetString(),
                    entry->GetKeysText().CompareNoCase(defaultKeys) == 0 ? "same" : "differ");
    std::printf("manual %s %s %s\n", manual.GetIPAddressText().GetString(), manual.IsUp() ? "up" : "down",
                manual.GetCoreVersion().GetString());
    const bool packages = CheckPackages();
    // What the verify page opens at the end of an upgrade, through the program's own opener
    // (xdg-open on PATH, so the trial's stand-in).
    const CString url = "https://" + (standAlone ? standAlone->GetIPAddressText() : CString()) + ":4443";
    int opened = -1;
    fl::ShellOpenThen(url, [&opened](bool ok) { opened = ok ? 1 : 0; });
    for (int wait = 0; opened < 0 && wait < 1000; ++wait) {
        fl::PumpMessages();
        usleep(10000);
    }
    std::printf("open %s %s\n", url.GetString(), opened == 1 ? "opened" : opened == 0 ? "refused" : "no answer");
    g_run.status = AllUp() && packages ? 0 : 1;
    g_run.manual = nullptr;
    std::fflush(stdout);
    return IDCANCEL;
}

}  // namespace

int main() {
    // No display: the sheet is made but never shown.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    CWizardApp app;
    AppServices services = DefaultAppServices();
    services.runSheet = PingEveryEntry;
    app.SetServices(services);
    fl::RunApplication();
    return g_run.status;
}
