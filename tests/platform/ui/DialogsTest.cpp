/*
 * Drives the MFC-style dialog classes without a person at the screen: pages and sheets built from
 * small test layouts, data exchange, keyboard handling, message boxes, file dialogs, modal loops
 * and the application start. FormFixture and KeysFixture create a sheet with live controls, which
 * the tests then change, click or type into. Where code would show a box or a file dialog,
 * ScriptedDialogs gives the answer and records the request, as long as a ScopedDialogAnswers is
 * alive. Tests that replace the time source or the shell opener put the previous one back
 * themselves.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/MessageLoop.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DC.h"
#include "platform/ui/testing/KeyboardTesting.h"
#include "platform/ui/WinApp.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

class DialogsTest : public ::testing::Test {
protected:
    // Runs before any window is made. Pages refer to their layout by id alone, so the test layouts
    // have to be registered by then.
    void SetUp() override {
        fl::EnsureUiApplication();
        uitest::RegisterTestLayouts();
    }
};

// The form page with its members exchanged by control id.
class FormPage : public CPropertyPage {
public:
    FormPage() : CPropertyPage(uitest::kFormPage) {}
    // These starting values must appear in the controls once the sheet is created. The choice
    // counts from zero within its group, so 1 means the second button, 1004.
    CString name = "gw1";
    UINT port = 443;
    int check = 1;
    int choice = 1;
    CIPAddressCtrl address;
    std::vector<int> clicks;

    // The handler is mapped before the base class initializes the page, so a click is recorded
    // from the start.
    BOOL OnInitDialog() override {
        MapCommand(1005, BN_CLICKED, [this] { clicks.push_back(1005); });
        return CPropertyPage::OnInitDialog();
    }
    // One function serves both directions, from members to controls and back. The range check has
    // to follow the line that exchanges port, because it tests the value that line has just
    // stored.
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Text(pDX, 1000, name);
        DDX_Text(pDX, 1001, port);
        DDV_MinMaxUInt(pDX, port, 1, 65535);
        DDX_Check(pDX, 1002, check);
        DDX_Radio(pDX, 1003, choice);
        DDX_Control(pDX, 1007, address);
    }
};

struct FormFixture {
    CPropertySheet sheet{"Form"};
    FormPage page;
    FormFixture() {
        sheet.AddPage(&page);
        // Create returns with the controls in place and starts no modal loop, so a test can work
        // on them directly.
        sheet.Create();
    }
};

TEST_F(DialogsTest, DataExchangeFillsControlsAndReadsThemBack) {
    FormFixture f;
    FormPage& page = f.page;
    EXPECT_EQ(page.GetDlgItem(1000)->GetWindowTextString(), "gw1");
    EXPECT_EQ(page.GetDlgItem(1001)->GetWindowTextString(), "443");
    EXPECT_EQ(page.IsDlgButtonChecked(1002), 1u);
    EXPECT_EQ(page.GetCheckedRadioButton(1003, 1004), 1004);
    EXPECT_NE(page.address.Widget(), nullptr) << "bound by DDX_Control";
    // Once bound, a lookup by id returns the page's own member and no separate wrapper object.
    EXPECT_EQ(page.GetDlgItem(1007), &page.address);

    // The spaces are deliberate: text must come back untrimmed.
    page.SetDlgItemText(1000, "  edge-2 ");
    page.SetDlgItemText(1001, "8443");
    page.CheckDlgButton(1002, 0);
    page.CheckRadioButton(1003, 1004, 1003);
    // Setting the controls changes no member; this call carries the values over. Button 1003 is
    // the first of its group, so choice becomes 0.
    ASSERT_TRUE(page.UpdateData(TRUE));
    EXPECT_EQ(page.name, "  edge-2 ");
    EXPECT_EQ(page.port, 8443u);
    EXPECT_EQ(page.check, 0);
    EXPECT_EQ(page.choice, 0);

    // No radio checked reads -1; -1 written clears the group.
    page.CheckRadioButton(1003, 1004, 0);
    ASSERT_TRUE(page.UpdateData(TRUE));
    EXPECT_EQ(page.choice, -1);
}

TEST_F(DialogsTest, RefusedNumbersShowTheirMessageAndKeepTheMember) {
    // A number out of range is stored before the range check refuses it, as the class
    // library did; text that is no number leaves the member alone.
    struct Case {
        const char* text;
        const char* message;
        UINT member;
    };
    // The member column tells the two failures apart: 65536 is a number and gets stored before it
    // is refused, while 99999999999 does not fit in 32 bits and counts as no number, so 443 stays.
    const Case cases[] = {
        {"0", "Please enter an integer between 1 and 65535.", 0},
        {"65536", "Please enter an integer between 1 and 65535.", 65536},
        {"80x", "Please enter a positive whole number.", 443},
        {"-1", "Please enter a positive whole number.", 443},
        {"", "Please enter a positive whole number.", 443},
        {"99999999999", "Please enter a positive whole number.", 443},
    };
    FormFixture f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new script for each case, so that the count of boxes below belongs to this case alone.
        fl::ScriptedDialogs script;
        fl::ScopedDialogAnswers answers(&script);
        // Set again because an earlier case may have stored its refused number here.
        f.page.port = 443;
        f.page.SetDlgItemText(1001, c.text);
        EXPECT_FALSE(f.page.UpdateData(TRUE));
        // Exactly one box: a text that is no number must not draw the range message as well.
        ASSERT_EQ(script.boxes.size(), 1u);
        EXPECT_EQ(script.boxes[0].text, c.message);
        // The mask picks the icon out of the type, which also carries the button bits.
        EXPECT_EQ(script.boxes[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONEXCLAMATION));
        EXPECT_EQ(f.page.port, c.member);
    }
}

TEST_F(DialogsTest, KillActiveRefusesToLeaveAPageWithABadValue) {
    FormFixture f;
    uitest::RecordingPage next(uitest::kPlainPage);
    // Gives the Next button a page to go to; with no second page, staying on the first would prove
    // nothing.
    f.sheet.AddPage(&next);
    fl::ScriptedDialogs script;
    fl::ScopedDialogAnswers answers(&script);
    f.page.SetDlgItemText(1001, "70000");
    f.sheet.OnButton(ID_WIZNEXT);
    EXPECT_EQ(f.sheet.GetActivePage(), &f.page);
    EXPECT_EQ(script.boxes.size(), 1u);
}

TEST_F(DialogsTest, ControlsNotifyTheirPage) {
    FormFixture f;
    std::vector<int> edits;
    // The page gets the notice by control id and code. The change further down is made by the
    // program and not by typing, and it must be reported once all the same.
    f.page.MapCommand(1000, EN_CHANGE, [&] { edits.push_back(1000); });
    static_cast<CButton*>(f.page.GetDlgItem(1005))->Click();
    EXPECT_EQ(f.page.clicks, (std::vector<int>{1005}));
    // Radio buttons of one group exclude each other when clicked.
    static_cast<CButton*>(f.page.GetDlgItem(1003))->Click();
    EXPECT_EQ(f.page.GetCheckedRadioButton(1003, 1004), 1003);
    EXPECT_EQ(f.page.IsDlgButtonChecked(1004), 0u);
    f.page.SetDlgItemText(1000, "changed");
    EXPECT_EQ(edits.size(), 1u);
}

TEST_F(DialogsTest, ShowEnableAndTextById) {
    FormFixture f;
    CWnd* edit = f.page.GetDlgItem(1000);
    edit->ShowWindow(SW_HIDE);
    EXPECT_FALSE(edit->IsWindowVisible());
    edit->ShowWindow(SW_SHOW);
    EXPECT_TRUE(edit->IsWindowVisible());
    // The return value tells whether the window was disabled before the call, so FALSE here means
    // that it had been enabled.
    EXPECT_FALSE(edit->EnableWindow(FALSE)) << "it was enabled";
    EXPECT_FALSE(edit->IsWindowEnabled());
    CString label;
    f.page.GetDlgItemText(1002, label);
    EXPECT_EQ(label, "&Check") << "the text keeps its mnemonic mark";
    EXPECT_EQ(f.page.GetDlgItem(4242), nullptr);
}

TEST_F(DialogsTest, IpAddressControlReadsBlankAsZero) {
    FormFixture f;
    CIPAddressCtrl& ip = f.page.address;
    // Starts at 1 so that the zero written for a blank control is visible. The return value counts
    // the fields that are filled in.
    DWORD a = 1;
    EXPECT_EQ(ip.GetAddress(a), 0);
    EXPECT_EQ(a, 0u);
    EXPECT_TRUE(ip.IsBlank());
    // The first field is the highest byte: C0, A8, 0A, 01 is 192.168.10.1.
    ip.SetAddress(0xC0A80A01);
    EXPECT_EQ(ip.GetAddress(a), 4);
    EXPECT_EQ(a, 0xC0A80A01u);
    BYTE b0, b1, b2, b3;
    ip.GetAddress(b0, b1, b2, b3);
    EXPECT_EQ((std::vector<int>{b0, b1, b2, b3}), (std::vector<int>{192, 168, 10, 1}));
    ip.ClearAddress();
    EXPECT_EQ(ip.GetAddress(a), 0);
    EXPECT_EQ(a, 0u);
}

// Each row types, then may paste, and compares address, filled fields, text and messages. In
// "192\t\t1" the third digit already moves on to field two, the Tab right after it is swallowed,
// and the second Tab leads to field three. The result is 192..1. with two fields filled, and blank
// fields count as zero in 0xC0000100.
TEST_F(DialogsTest, IpAddressControlTakesAnAddressTypedOrPastedInOneGo) {
    struct Row {
        const char* typed;     // keys typed from a blank control ('\b' Backspace)
        const char* pasted;    // then pasted, when not null
        DWORD address;
        int filled;
        const char* shown;     // the control's text afterwards
        std::vector<const char*> boxes;   // the messages shown on the way
        DWORD preset = 0;                 // the address shown before typing (0: blank)
    } rows[] = {
        {"192.168.1.20", nullptr, 0xC0A80114, 4, "192.168.1.20", {}},
        // A Tab right after a third digit moved on does not move again; one after a shorter
        // byte moves on as usual.
        {"192\t168\t1\t20", nullptr, 0xC0A80114, 4, "192.168.1.20", {}},
        {"10\t20\t30\t40", nullptr, 0x0A141E28, 4, "10.20.30.40", {}},
        {"192\t\t1", nullptr, 0xC0000100, 2, "192..1.", {}},
        // Typed over an address: the dot after the move stays in the field it moved to.
        {"\b\b192.168.1.20", nullptr, 0xC0A80114, 4, "192.168.1.20", {}, 0x0A000001},
        {"\b\b192\t168\t1\t20", nullptr, 0xC0A80114, 4, "192.168.1.20", {}, 0x0A000001},
        {"10.0.0.1", nullptr, 0x0A000001, 4, "10.0.0.1", {}},
        {"10..1", nullptr, 0x0A010000, 2, "10.1..", {}},         // a dot in an empty field stays there
        {"255255255255", nullptr, 0xFFFFFFFF, 4, "255.255.255.255", {}},   // a third digit completing a byte moves on
        // A part above 255 never stays: the field shows 255 and the user is told.
        {"300.1", nullptr, 0xFF010000, 2, "255.1..", {"300 is not a valid entry. Please specify a value between 0 and 255."}},
        {"10.99.0.300", nullptr, 0x0A6300FF, 4, "10.99.0.255",
         {"300 is not a valid entry. Please specify a value between 0 and 255."}},
        {"10.99.0.256", nullptr, 0x0A6300FF, 4, "10.99.0.255",
         {"256 is not a valid entry. Please specify a value between 0 and 255."}},
        {"", "10.999.0.300", 0x0AFF00FF, 4, "10.255.0.255",
         {"999 is not a valid entry. Please specify a value between 0 and 255.",
          "300 is not a valid entry. Please specify a value between 0 and 255."}},
        {"1.2\b\b\b3.4", nullptr, 0x03040000, 2, "3.4..", {}},   // Backspace at a field's start goes back
        {"", "1.2.3.4", 0x01020304, 4, "1.2.3.4", {}},
        {"9.9.9.9", " 172.16.0.254 ", 0xAC1000FE, 4, "172.16.0.254", {}},   // a paste replaces the whole address
        {"9", "1.2.3.4.5", 0x09000000, 1, "9...", {}},             // not an address: nothing changes
        {"9", "a.b", 0x09000000, 1, "9...", {}},
        {"", nullptr, 0, 0, "", {}},
    };
    for (const Row& r : rows) {
        // Every row gets a fresh page, so the control is blank unless the row sets an address
        // first.
        FormFixture f;
        fl::ScriptedDialogs script;
        fl::ScopedDialogAnswers answers(&script);
        CIPAddressCtrl& ip = f.page.address;
        if (r.preset) ip.SetAddress(r.preset);
        ip.SetFocus();
        fl::TypeText(&ip, r.typed);
        if (r.pasted) fl::PasteText(&ip, r.pasted);
        const std::string what = std::string(r.typed) + " / " + (r.pasted ? r.pasted : "");
        // Not zero, so that a blank control is seen to write its zero.
        DWORD a = 1;
        EXPECT_EQ(ip.GetAddress(a), r.filled) << what;
        EXPECT_EQ(a, r.address) << std::hex << what;
        EXPECT_STREQ(ip.GetWindowTextString(), r.shown) << what;
        ASSERT_EQ(script.boxes.size(), r.boxes.size()) << what;
        for (size_t i = 0; i < r.boxes.size(); ++i) {
            EXPECT_STREQ(script.boxes[i].text, r.boxes[i]) << what;
            EXPECT_EQ(script.boxes[i].type & MB_ICONMASK, static_cast<UINT>(MB_ICONEXCLAMATION)) << what;
        }
    }
}

// Labels that mark a mnemonic, one beside its plain twin, and a radio group of three.
constexpr int kKeysPage = 904;
// The number after DIALOG must equal kKeysPage, under which this text is registered. WS_GROUP on
// 1002 opens the radio group and WS_GROUP on 1005 ends it. A control directly after a label is the
// one its mnemonic leads to.
const char kKeysLayout[] =
    "DIALOG 904 \"Keys\" 340 223\n"
    "STATIC -1 \"&Address:\" SS_LEFT 10 10 60 10\n"
    "EDIT 1000 \"\" ES_AUTOHSCROLL|WS_BORDER|WS_TABSTOP 80 10 100 14\n"
    "STATIC -1 \"Address:\" SS_LEFT 10 30 60 10\n"
    "STATIC -1 \"&Port:\" SS_LEFT 10 50 60 10\n"
    "EDIT 1001 \"\" ES_AUTOHSCROLL|WS_BORDER|WS_TABSTOP 80 50 100 14\n"
    "BUTTON 1002 \"One\" BS_AUTORADIOBUTTON|WS_GROUP|WS_TABSTOP 10 70 80 10\n"
    "BUTTON 1003 \"Two\" BS_AUTORADIOBUTTON 10 85 80 10\n"
    "BUTTON 1004 \"Three\" BS_AUTORADIOBUTTON 10 100 80 10\n"
    "BUTTON 1005 \"Go\" BS_PUSHBUTTON|WS_GROUP|WS_TABSTOP 100 70 40 14\n";

struct KeysFixture {
    CPropertySheet sheet{"Keys"};
    CPropertyPage page{kKeysPage};
    uitest::RecordingPage second{uitest::kPlainPage};
    KeysFixture() {
        // The layout has to be known before Create builds the page from it.
        uitest::RegisterLayout(kKeysPage, kKeysLayout);
        sheet.AddPage(&page);
        sheet.AddPage(&second);
        sheet.Create();
        // Lets pending window events run first, so that the first key meets a settled window.
        fl::PumpMessages();
    }
    // Keys go in at the sheet, as from a keyboard, and not straight to a control. That way the
    // handling of Tab, arrows and Alt is part of the test.
    void Press(UINT key, UINT modifiers = 0) {
        fl::PressKeyAsKeyboard(&sheet, key, modifiers);
        fl::PumpMessages();
    }
    bool Checked(int id) const { return dynamic_cast<CButton*>(page.GetDlgItem(id))->GetCheck() == int(BST_CHECKED); }
};

// The label's letter is drawn underlined: a row under the text that its plain twin leaves
// blank holds a short line.
TEST_F(DialogsTest, ALabelDrawsItsMnemonicUnderlined) {
    KeysFixture f;
    CRect client;
    f.page.GetClientRect(&client);
    // The page is painted into an image in memory, whose pixels can then be read.
    CDC dc;
    ASSERT_TRUE(dc.CreateImage(client.Width(), client.Height()));
    ASSERT_TRUE(f.page.PrintWindow(&dc));
    // Counts the dark pixels in one stretch of a row. The red part alone decides, which is enough
    // for dark text on a light ground.
    auto darkIn = [&](int x0, int y, int width) {
        int dark = 0;
        for (int x = x0; x < x0 + width; ++x) dark += GetRValue(dc.GetPixel(x, y)) < 128;
        return dark;
    };
    // Both labels: 15 pixels in, 16 high, 30 pixels apart.
    bool underline = false;
    int textRows = 0;
    for (int y = 16; y < 16 + 16; ++y) {
        // The same row of both labels, the plain one being sampled 33 pixels lower. Where the
        // plain text has no ink and the marked one has at least three dark pixels, the ink must be
        // the underline.
        const int marked = darkIn(15, y, 90), plain = darkIn(15, y + 33, 90);
        if (plain > 0) ++textRows;
        if (marked >= 3 && plain == 0) underline = true;
    }
    // Guards the measurement: if the sample missed the plain label, its rows would all be blank
    // and ordinary letters of the marked one would pass for an underline.
    EXPECT_GT(textRows, 3) << "the plain label drew no text where expected";
    EXPECT_TRUE(underline);
}

// Alt+letter focuses the control after the label, its text selected; a letter the sheet's
// button also has ("&Next >" against a page's "&Name:") is the sheet's while it is enabled.
TEST_F(DialogsTest, AMnemonicFocusesTheLabelsControlAndTheSheetsButtonWinsAClash) {
    KeysFixture f;
    f.page.GetDlgItem(1001)->SetWindowText("8080");
    // The letter belongs to the label, which takes no focus itself, so it goes to the edit control
    // that follows in the layout.
    f.Press('P', MOD_ALT);
    EXPECT_EQ(CWnd::GetFocus(), f.page.GetDlgItem(1001));
    int start = -1, end = -1;
    dynamic_cast<CEdit*>(f.page.GetDlgItem(1001))->GetSel(start, end);
    // The range from 0 to 4 covers the whole text 8080.
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 4);
    f.Press('A', MOD_ALT);
    EXPECT_EQ(CWnd::GetFocus(), f.page.GetDlgItem(1000));

    uitest::RegisterLayout(905, "DIALOG 905 \"Clash\" 340 223\n"
                                "STATIC -1 \"&Name:\" SS_LEFT 10 10 60 10\n"
                                "EDIT 1000 \"\" ES_AUTOHSCROLL|WS_BORDER|WS_TABSTOP 80 10 100 14\n");
    CPropertySheet sheet{"Clash"};
    CPropertyPage clash{905};
    uitest::RecordingPage after{uitest::kPlainPage};
    sheet.AddPage(&clash);
    sheet.AddPage(&after);
    sheet.Create();
    fl::PumpMessages();
    // While Next is disabled, Alt+N is free for the page's own label: the focus moves and the page
    // stays. Once it is enabled again, the same key turns to the second page.
    sheet.GetButton(ID_WIZNEXT)->EnableWindow(FALSE);
    fl::PressKeyAsKeyboard(&sheet, 'N', MOD_ALT);
    fl::PumpMessages();
    EXPECT_EQ(sheet.GetActiveIndex(), 0);
    EXPECT_EQ(CWnd::GetFocus(), clash.GetDlgItem(1000));
    sheet.GetButton(ID_WIZNEXT)->EnableWindow(TRUE);
    fl::PressKeyAsKeyboard(&sheet, 'N', MOD_ALT);
    fl::PumpMessages();
    EXPECT_EQ(sheet.GetActiveIndex(), 1);
}

// A group of three: the arrows go round over a disabled member, and the group is one stop
// of the tab order, at the button the program checked.
TEST_F(DialogsTest, RadioGroupsMoveByArrowsAndAreOneTabStop) {
    KeysFixture f;
    // Checked by the program and without focus, and not the first button, so that the Tab below
    // has to find the checked one.
    f.page.CheckRadioButton(1002, 1004, 1003);
    f.page.GetDlgItem(1004)->EnableWindow(FALSE);
    // The stop just before the group in the layout, from which one Tab enters it.
    f.page.GetDlgItem(1001)->SetFocus();
    f.Press(VK_TAB);
    EXPECT_EQ(CWnd::GetFocus(), f.page.GetDlgItem(1003));
    f.Press(VK_DOWN);   // Three is off: round to One
    EXPECT_EQ(CWnd::GetFocus(), f.page.GetDlgItem(1002));
    EXPECT_TRUE(f.Checked(1002));
    EXPECT_FALSE(f.Checked(1003));
    f.Press(VK_TAB);
    EXPECT_EQ(CWnd::GetFocus(), f.page.GetDlgItem(1005));
    // Going back enters the group at One, because the arrow key moved the check there.
    f.Press(VK_TAB, MOD_SHIFT);
    EXPECT_EQ(CWnd::GetFocus(), f.page.GetDlgItem(1002));
    // Up from the first button wraps round to the end, passes the disabled Three and lands on Two.
    f.Press(VK_UP);
    EXPECT_EQ(CWnd::GetFocus(), f.page.GetDlgItem(1003));
    EXPECT_EQ(f.page.GetCheckedRadioButton(1002, 1004), 1003);
}

TEST_F(DialogsTest, MessageBoxAnswersAndRecordsItsRequest) {
    fl::ScriptedDialogs script;
    fl::ScopedDialogAnswers answers(&script);
    // Answers are taken from this queue in order. One is queued for three boxes, so the other two
    // show what an empty queue gives: OK for an OK box, No for a Yes/No box.
    script.boxAnswers = {IDYES};
    EXPECT_EQ(AfxMessageBox("Continue?\r\nReally?", MB_ICONQUESTION | MB_YESNO), IDYES);
    EXPECT_EQ(AfxMessageBox("Stop.", MB_ICONSTOP), IDOK) << "an OK box with no answer queued";
    EXPECT_EQ(AfxMessageBox("Again?", MB_YESNO), IDNO) << "a Yes/No box with no answer queued";
    ASSERT_EQ(script.boxes.size(), 3u);
    EXPECT_EQ(script.boxes[0].text, "Continue?\r\nReally?");
    EXPECT_EQ(script.boxes[0].type, static_cast<UINT>(MB_ICONQUESTION | MB_YESNO));
}

TEST_F(DialogsTest, WindowlessTimerFiresWhileAMessageBoxIsOpen) {
    // Time stands still unless the test advances it, so the number of ticks is exact.
    fl::ManualTimeSource clock(5000);
    fl::ITimeSource* previous = fl::SetTimeSource(&clock);
    // Static because a timer procedure is a plain function pointer and its lambda cannot capture
    // anything.
    static int ticks = 0;
    static bool boxOpen = false;
    static int ticksWhileOpen = 0;
    // Statics keep their values when the test is repeated in one process, so the counters are
    // cleared.
    ticks = ticksWhileOpen = 0;
    UINT_PTR id = ::SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) {
        ++ticks;
        if (boxOpen) ++ticksWhileOpen;
    });
    ASSERT_NE(id, 0u);
    fl::ScriptedDialogs script;
    fl::ScopedDialogAnswers answers(&script);
    // Runs while the box is open. Time moves by one timer period per step, with the messages
    // pumped each time, so three steps give three separate ticks.
    script.whileOpen = [&] {
        boxOpen = true;
        for (int i = 0; i < 3; ++i) {
            clock.Advance(10);
            fl::PumpMessages();
        }
        boxOpen = false;
    };
    script.boxAnswers = {IDOK};
    EXPECT_EQ(AfxMessageBox("Working", MB_ICONINFORMATION), IDOK);
    EXPECT_EQ(ticksWhileOpen, 3);
    ::KillTimer(nullptr, id);
    // The clock is a local object, so the earlier source must be back before this function ends.
    fl::SetTimeSource(previous);
}

TEST_F(DialogsTest, OpenFileDialogGivesTheScriptedPathWithItsRequest) {
    fltest::TempDir dir;
    fl::ScriptedDialogs script;
    fl::ScopedDialogAnswers answers(&script);
    // One path for each of the three DoModal calls below; the empty string stands for a dialog the
    // user cancels.
    script.paths = {CString((dir.path() + "/gw1.pkg").c_str()), CString((dir.path() + "/typed").c_str()), CString()};
    CFileDialog dialog(TRUE, ".pkg", "gw1.pkg", OFN_HIDEREADONLY, "Backup Packages (*.pkg)|*.pkg|All Files (*.*)|*.*||");
    dialog.SetInitialFolder(dir.path().c_str());
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetFileName(), "gw1.pkg");
    EXPECT_EQ(dialog.GetFileTitle(), "gw1");
    EXPECT_EQ(dialog.GetFileExt(), "pkg");
    ASSERT_EQ(script.fileDialogs.size(), 1u);
    // The extension was passed with a dot and is recorded without it.
    EXPECT_EQ(script.fileDialogs[0].defaultExtension, "pkg");
    EXPECT_EQ(script.fileDialogs[0].initialName, "gw1.pkg");
    EXPECT_EQ(script.fileDialogs[0].initialFolder, dir.path().c_str());

    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetFileName(), "typed.pkg") << "a name without extension gets the default one";
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);

    script.paths = {CString(dir.path().c_str())};
    CString folder;
    EXPECT_TRUE(fl::BrowseForFolderDialog(nullptr, "Select Path", "", &folder));
    EXPECT_EQ(folder, dir.path().c_str());
    EXPECT_TRUE(script.fileDialogs.back().folder);
    // The one path was used up by the call before, and a folder dialog without an answer counts as
    // cancelled.
    EXPECT_FALSE(fl::BrowseForFolderDialog(nullptr, "Select Path", "", &folder)) << "an empty queue cancels";
}

TEST_F(DialogsTest, FilterStringsBecomeQtNameFilters) {
    struct Case {
        const char* filter;
        const char* qt;
    };
    // A filter is a list of names and patterns separated by bars. Qt joins its filters with two
    // semicolons and separates patterns by spaces, and *.* becomes a single star. A name without a
    // pattern gives no filter.
    const Case cases[] = {
        // A name that lists its own patterns shows them once, in Qt's form.
        {"Backup Packages (*.pkg)|*.pkg|All Files (*.*)|*.*||", "Backup Packages (*.pkg);;All Files (*)"},
        {"Upgrade Packages (*.upg)|*.upg||", "Upgrade Packages (*.upg)"},
        {"Texts (*.txt; *.log)|*.txt;*.log||", "Texts (*.txt *.log)"},
        // A name whose parentheses say something else keeps them; the patterns follow.
        {"Logs (old)|*.log||", "Logs (old) (*.log)"},
        {"Configs|*.cfg;*.txt||", "Configs (*.cfg *.txt)"},
        {"", ""},
        {"Dangling|", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(fl::FilterToQt(c.filter), c.qt) << c.filter;
}

TEST_F(DialogsTest, ShellOpenHandsTheTargetOverAsOneArgument) {
    std::vector<CString> opened;
    // Records the target instead of opening it. The lambda refers to a local vector, so the
    // previous opener has to be restored before the test ends.
    fl::ShellOpener previous = fl::SetShellOpener([&](const CString& target) {
        opened.push_back(target);
        return true;
    });
    // The blank and the semicolon must arrive unchanged, in one piece. By the rule of
    // ShellExecute, a result above 32 means success.
    EXPECT_GT(ShellExecute(nullptr, "open", "/tmp/a b; rm -rf x.log", nullptr, nullptr, SW_SHOWNORMAL), 32);
    EXPECT_LE(ShellExecute(nullptr, "open", "", nullptr, nullptr, SW_SHOWNORMAL), 32);
    fl::SetShellOpener(previous);
    // Only one target was recorded, so the empty one failed before it reached the opener.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "/tmp/a b; rm -rf x.log");
}

// A modal dialog whose buttons are pressed from its own message loop.
class AnsweringDialog : public CDialog {
public:
    explicit AnsweringDialog(int button) : CDialog(uitest::kOkDialog), button_(button) {}
    CString text = "before";
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        // Posted and not handled on the spot, so the button is pressed from the running modal loop
        // and not while the dialog is still being set up.
        PostMessage(WM_USER);
        return TRUE;
    }
    void DoDataExchange(CDataExchange* pDX) override { DDX_Text(pDX, 1000, text); }
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_USER) {
            // Changes the control only. The member text follows if data is exchanged on the way
            // out, which is how the test tells OK from Cancel.
            SetDlgItemText(1000, "typed");
            static_cast<CButton*>(GetDlgItem(button_))->Click();
            return 0;
        }
        return CDialog::WindowProc(msg, wParam, lParam);
    }

private:
    int button_;
};

TEST_F(DialogsTest, ModalDialogEndsWithItsButtonAndSavesOnOk) {
    AnsweringDialog ok(IDOK);
    EXPECT_EQ(ok.DoModal(), IDOK);
    EXPECT_EQ(ok.text, "typed");
    EXPECT_EQ(ok.Widget(), nullptr) << "the window is gone after the loop";
    AnsweringDialog cancel(IDCANCEL);
    EXPECT_EQ(cancel.DoModal(), IDCANCEL);
    // The control held the typed text here too, but Cancel must leave the member as it was.
    EXPECT_EQ(cancel.text, "before");
    // No layout is registered under this number, so the call must fail with -1 instead of opening
    // an empty dialog.
    CDialog missing(4711);
    EXPECT_EQ(missing.DoModal(), -1) << "no layout, no dialog";
}

class TestApp : public CWinApp {
public:
    TestApp() : CWinApp("Ferry Test") {}
    int exitCalls = 0;
    // Returning FALSE tells the framework not to enter the message loop.
    BOOL InitInstance() override {
        Enable3dControls();
        return FALSE;
    }
    // The value returned here becomes the result of RunApplication, which the test checks as 7.
    int ExitInstance() override {
        ++exitCalls;
        return 7;
    }
};

TEST_F(DialogsTest, ApplicationThatReturnsFalseGoesStraightToExit) {
    TestApp app;
    // Constructing the object is enough to make it the current application.
    EXPECT_EQ(AfxGetApp(), &app);
    EXPECT_EQ(fl::RunApplication(), 7);
    EXPECT_EQ(app.exitCalls, 1);
}

}  // namespace
