// Opens a two-page wizard (the greeting page and the selection page of the program's own
// layouts) offscreen and saves what it shows as PNG files, so a person can look at the
// window layer's drawing without a display:
//
//   QT_QPA_PLATFORM=offscreen wizard_screenshot selection.png [greeting.png]
#include <cstdio>

#include "platform/MessageLoop.h"
#include "platform/ui/DC.h"
#include "platform/ui/PropertySheet.h"

namespace {

// The header strip of a page: a light band with the title and subtitle, as the program's
// pages draw it over their header picture.
class HeaderPage : public CPropertyPage {
public:
    HeaderPage(UINT id, const char* title, const char* subtitle, bool fullPicture)
        : CPropertyPage(id), title_(title), subtitle_(subtitle), fullPicture_(fullPicture) {}

    BOOL OnSetActive() override {
        GetSheet()->SetWizardButtons(fullPicture_ ? PSWIZB_NEXT : PSWIZB_BACK | PSWIZB_NEXT);
        return CPropertyPage::OnSetActive();
    }

    BOOL OnEraseBkgnd(CDC* dc) override {
        CRect client;
        GetClientRect(&client);
        dc->FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
        if (fullPicture_) {
            // A left panel in the program's blue, fading to white.
            for (int x = 0; x < 210; ++x) {
                int shade = 90 + x * 160 / 210;
                dc->FillSolidRect(x, 0, 1, client.bottom, RGB(20, shade / 2, shade));
            }
            dc->FillSolidRect(210, 0, client.right - 210, client.bottom, RGB(255, 255, 255));
            return TRUE;
        }
        dc->FillSolidRect(0, 0, client.right, 54, RGB(255, 255, 255));
        for (int i = 0; i < 40; ++i)
            dc->FillSolidRect(client.right - 60 + i / 2, 8 + i / 4, 40 - i, 1, RGB(30 + i * 3, 90 + i * 2, 170));
        CFont bold;
        bold.CreateFont(-12, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
        CFont plain;
        plain.CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(RGB(0, 0, 0));
        CFont* old = dc->SelectObject(&bold);
        CRect title(21, 8, client.right - 80, 28);
        dc->DrawText(title_, &title, DT_SINGLELINE | DT_NOPREFIX);
        dc->SelectObject(&plain);
        CRect subtitle(48, 28, client.right - 80, 52);
        dc->DrawText(subtitle_, &subtitle, DT_WORDBREAK | DT_NOPREFIX);
        dc->SelectObject(old);
        return TRUE;
    }

private:
    CString title_;
    CString subtitle_;
    bool fullPicture_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s selection.png [greeting.png]\n", argv[0]);
        return 2;
    }
    fl::EnsureUiApplication();
    CPropertySheet sheet("Ferry Lift");
    HeaderPage greeting(152, "", "", true);
    HeaderPage selection(107, "Welcome to Wardhollow Ferry Lift",
                         "This wizard will help you in upgrading/restoring the Tarnwick firmware to/from 9.00", false);
    sheet.AddPage(&greeting);
    sheet.AddPage(&selection);
    if (!sheet.Create()) return 1;
    for (int i = 0; i < 5; ++i) fl::PumpMessages();
    if (argc > 2 && !sheet.SaveImage(argv[2])) return 1;
    sheet.OnButton(ID_WIZNEXT);
    selection.CheckRadioButton(1024, 1025, 1024);
    selection.SetDlgItemText(1036, "/home/admin/.local/share/Norvellen/FerryLift/2026-12-14.log");
    for (int i = 0; i < 5; ++i) fl::PumpMessages();
    if (!sheet.SaveImage(argv[1])) return 1;
    std::printf("saved %s\n", argv[1]);
    return 0;
}
