/*
 * Tests the parser of the dialog layout text: one sample with the accepted notations, a table of
 * malformed texts with their exact messages, and the .dlg files in the source tree.
 * ParseDialogLayout fills a layout, or returns false with an error that names the line. The last
 * test also loads each layout by its id and compares it with the file.
 */
#include <gtest/gtest.h>

#include <dirent.h>

#include <string>

#include "platform/ui/DialogTemplate.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(DialogLayoutTest, ReadsControlsInTabOrder) {
    // Mixes what the format allows: LF and CR LF line ends, comments on their own line and after a
    // control, a class in small letters, and styles given as names, as a number or with a tilde.
    const char text[] =
        "# comment\n"
        "DIALOG 107 \"Ferry Lift\" 340 223\r\n"
        "FONT 8 \"MS Sans Serif\"\n"
        "STATIC -1 \"\" SS_ETCHEDHORZ 0 33 339 1\n"
        "button 1024 \"Line\\none \\\"q\\\"\" BS_AUTORADIOBUTTON|WS_GROUP|~WS_VISIBLE 27 47 112 10  # tail\n"
        "EDIT 1036 \"\" 0x800|WS_BORDER 60 193 175 14\n";
    fl::DialogLayout layout;
    std::string error;
    // The parser takes a length, and one is subtracted to leave out the terminating zero.
    ASSERT_TRUE(fl::ParseDialogLayout(text, sizeof text - 1, &layout, &error)) << error;
    EXPECT_EQ(layout.id, 107);
    EXPECT_EQ(layout.caption, "Ferry Lift");
    EXPECT_EQ(layout.width, 340);
    EXPECT_EQ(layout.fontName, "MS Sans Serif");
    ASSERT_EQ(layout.controls.size(), 3u);
    const fl::DialogControl& radio = layout.controls[1];
    EXPECT_EQ(radio.controlClass, "BUTTON");
    EXPECT_EQ(radio.id, 1024);
    EXPECT_EQ(radio.text, "Line\none \"q\"");
    // The tilde takes away WS_VISIBLE, which a control otherwise has without asking: the edit
    // control below never names it, yet shows it.
    EXPECT_EQ(radio.style & (WS_VISIBLE | WS_GROUP | BS_TYPEMASK), static_cast<DWORD>(WS_GROUP | BS_AUTORADIOBUTTON));
    // The layout gives width and height, but the rectangle stores edges: 27 + 112 = 139 and 47 +
    // 10 = 57.
    EXPECT_EQ(radio.rect.right, 27 + 112);
    EXPECT_EQ(radio.rect.bottom, 47 + 10);
    // The number 0x800 in the layout is the bit of ES_READONLY.
    EXPECT_EQ(layout.controls[2].style & (ES_READONLY | WS_VISIBLE), static_cast<DWORD>(ES_READONLY | WS_VISIBLE));
}

TEST(DialogLayoutTest, RefusesMalformedLayoutsNamingTheLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"", "line 0: no DIALOG line"},
        {"STATIC -1 \"\" SS_LEFT 0 0 1 1\n", "line 1: a control before the DIALOG line"},
        {"DIALOG 1 \"a\" 10 10\nDIALOG 2 \"b\" 10 10\n", "line 2: a second DIALOG line"},
        {"DIALOG 0 \"a\" 10 10\n", "line 1: bad number in DIALOG"},
        {"DIALOG 1 a 10 10\n", "line 1: expected DIALOG id \"caption\" width height"},
        {"DIALOG 1 \"a\" 10 10\nLISTBOX 5 \"\" 0 0 0 1 1\n", "line 2: unknown control class"},
        {"DIALOG 1 \"a\" 10 10\nEDIT 5 \"\" ES_BOGUS 0 0 1 1\n", "line 2: unknown style"},
        {"DIALOG 1 \"a\" 10 10\nEDIT 5 \"\" ES_LEFT 0 0 1 99999\n", "line 2: bad rectangle"},
        {"DIALOG 1 \"a\" 10 10\nEDIT 5 \"unterminated ES_LEFT 0 0 1 1\n", "line 2: bad quoted text"},
        {"DIALOG 1 \"a\" 10 10\nEDIT x \"\" ES_LEFT 0 0 1 1\n", "line 2: bad control id"},
        {"DIALOG 1 \"a\" 10 10\nEDIT 5 \"\" ES_LEFT 0 0 1\n", "line 2: expected class id \"text\" style x y width height"},
    };
    for (const Case& c : cases) {
        fl::DialogLayout layout;
        std::string error;
        EXPECT_FALSE(fl::ParseDialogLayout(c.text, strlen(c.text), &layout, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

// Every layout of the program parses, and its id is the one in its file name.
TEST(DialogLayoutTest, EveryShippedLayoutIsWellFormed) {
    std::string folder = fltest::SourceDir() + "/resources/dialogs";
    DIR* dir = opendir(folder.c_str());
    ASSERT_NE(dir, nullptr);
    int checked = 0;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        // The length test comes first, because for a name under four characters the subtraction
        // would wrap around. It also skips the entries for the folder and its parent.
        if (name.size() < 5 || name.substr(name.size() - 4) != ".dlg") continue;
        std::string text = fltest::ReadFile(folder + "/" + name);
        fl::DialogLayout parsed;
        std::string error;
        EXPECT_TRUE(fl::ParseDialogLayout(text.data(), text.size(), &parsed, &error)) << name << ": " << error;
        // The part before the first hyphen must be the id. Without a hyphen the whole name is
        // compared, and the check fails.
        EXPECT_EQ(std::to_string(parsed.id), name.substr(0, name.find('-'))) << name;
        fl::DialogLayout embedded;
        EXPECT_TRUE(fl::LoadDialogLayout(parsed.id, &embedded, &error)) << name << ": " << error;
        EXPECT_EQ(embedded.controls.size(), parsed.controls.size());
        ++checked;
    }
    closedir(dir);
    // An empty folder would otherwise pass without checking anything.
    EXPECT_GT(checked, 0);
}

}  // namespace
