// Renders the wizard's first and welcome pages offscreen to PNG files:
//   QT_QPA_PLATFORM=offscreen app_screenshots <folder>
// writes <folder>/first-page.png and <folder>/welcome-page.png.
#include <cstdio>
#include <string>

#include "app/WizSheet.h"
#include "platform/MessageLoop.h"
#include "platform/ui/Wnd.h"

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : ".";
    fl::EnsureUiApplication();
    WizSheet sheet;
    sheet.SetLogFileName("/home/admin/.local/share/Norvellen/FerryLift/2026-12-14.log");
    if (!sheet.Create()) {
        std::fprintf(stderr, "the wizard sheet could not be made\n");
        return 1;
    }
    const struct {
        int page;
        const char* file;
    } shots[] = {{0, "first-page.png"}, {1, "welcome-page.png"}};
    for (const auto& shot : shots) {
        sheet.SetActivePage(shot.page);
        fl::PumpMessages();
        const std::string path = folder + "/" + shot.file;
        if (!sheet.SaveImage(path.c_str())) {
            std::fprintf(stderr, "could not write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
