// Renders the first pages of the wizard offscreen to six PNG files, walking
// the wizard as a user does (Next, the welcome page's choices, Back):
//   QT_QPA_PLATFORM=offscreen app_screenshots <folder>
// writes <folder>/first-page.png, welcome-page.png and one picture of the page after the
// welcome page for each of its four choices (upgrade or restore, datasource or by hand).
// The gateway pages list the datasources of the registry store (FERRYLIFT_REGISTRY_DIR).
#include <cstdio>
#include <string>

#include "app/WizSheet.h"
#include "mgmtdb/CDataSourceList.h"
#include "mgmtdb/GatewayEntryBuilder.h"
#include "platform/MessageLoop.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Wnd.h"

namespace {

void Pump() {
    for (int i = 0; i < 3; ++i) fl::PumpMessages();
}

bool Shoot(WizSheet& sheet, const std::string& folder, const char* file) {
    Pump();
    const std::string path = folder + "/" + file;
    if (!sheet.SaveImage(path.c_str())) {
        std::fprintf(stderr, "could not write %s\n", path.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

void SetCheck(CPropertyPage* page, int id, bool on) {
    auto* button = static_cast<CButton*>(page->GetDlgItem(id));
    if (button && (button->GetCheck() == BST_CHECKED) != on) button->Click();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : ".";
    fl::EnsureUiApplication();
    CDataSourceList& dataSources = GetDataSourceList();
    dataSources.Load(0);
    for (int i = 0; i < dataSources.GetCount(); ++i) GatewayEntries_Load(dataSources.GetAt(i));
    WizSheet sheet;
    sheet.SetLogFileName("/home/admin/.local/share/Norvellen/FerryLift/2026-12-14.log");
    if (!sheet.Create()) {
        std::fprintf(stderr, "the wizard sheet could not be made\n");
        return 1;
    }
    if (!Shoot(sheet, folder, "first-page.png")) return 1;
    sheet.OnButton(ID_WIZNEXT);
    if (!Shoot(sheet, folder, "welcome-page.png")) return 1;

    const struct {
        bool restore;
        bool manual;
        const char* file;
    } roads[] = {
        {false, false, "upgrade-gateway-page.png"},
        {false, true, "upgrade-manual-gateway-page.png"},
        {true, false, "restore-gateway-page.png"},
        {true, true, "restore-manual-gateway-page.png"},
    };
    for (const auto& road : roads) {
        CPropertyPage* welcome = sheet.GetActivePage();
        SetCheck(welcome, road.restore ? IDC_RESTORE : IDC_UPGRADE, true);
        SetCheck(welcome, IDC_NO_DATASOURCE, road.manual);
        sheet.OnButton(ID_WIZNEXT);
        if (!Shoot(sheet, folder, road.file)) return 1;
        // Next stops at a step that is not built: the walk goes back to the choices.
        sheet.OnButton(ID_WIZBACK);
        Pump();
    }
    return 0;
}
