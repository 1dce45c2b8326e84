// The application's small functions: the status images, names, the program's folder, the
// folder path rules, environment expansion, the folder dialog and the combo fillers.
#include "app/AppHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/controls/CTabCombo.h"
#include "platform/MessageLoop.h"
#include "platform/Process.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DC.h"
#include "platform/ui/ListCtrl.h"
#include "tests/app/PrivateRegistry.h"
#include "tests/cfgmodel/ModelFixture.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace {

TEST(AppHelpers, TheStatusImageListIsMadeOnceWithATransparentMask) {
    fl::EnsureUiApplication();
    // A null list is refused with FALSE instead of being created somewhere else.
    EXPECT_FALSE(CreateStatusImageList(nullptr));
    CImageList images;
    ASSERT_TRUE(CreateStatusImageList(&images));
    // The eleven images have the indexes 0 to 10, which is why the image added below must get
    // index 11.
    EXPECT_EQ(images.GetImageCount(), 11);
    EXPECT_EQ(images.Width(), 16);
    EXPECT_EQ(images.Height(), 16);

    // A second call leaves the list alone: an image added since stays.
    CBitmap extra;
    ASSERT_TRUE(extra.CreateBitmap(16, 16, RGB(9, 9, 9)));
    ASSERT_EQ(images.Add(&extra, kImageMaskColour), 11);
    EXPECT_TRUE(CreateStatusImageList(&images));
    // A list built anew would be back at 11 images, and one filled a second time would have 23.
    EXPECT_EQ(images.GetImageCount(), 12);

    // The empty image lets everything through; the error mark is red where it is drawn.
    CDC dc;
    ASSERT_TRUE(dc.CreateImage(16, 16, RGB(255, 255, 255)));
    ASSERT_TRUE(images.Draw(&dc, 9, POINT{0, 0}, ILD_TRANSPARENT));
    for (int x = 0; x < 16; ++x)
        for (int y = 0; y < 16; ++y) ASSERT_EQ(dc.GetPixel(x, y), RGB(255, 255, 255)) << x << "," << y;
    // The previous loop proved the surface still white, so any colour found from here on comes
    // from image 10.
    ASSERT_TRUE(images.Draw(&dc, 10, POINT{0, 0}, ILD_TRANSPARENT));
    EXPECT_EQ(dc.GetPixel(15, 0), RGB(255, 255, 255)) << "outside the mark";
    bool red = false;
    for (int x = 0; x < 16; ++x)
        for (int y = 0; y < 16; ++y) red = red || dc.GetPixel(x, y) == RGB(200, 30, 30);
    EXPECT_TRUE(red);
}

TEST(AppHelpers, NamesOrEmptyAndTheProgramsFolder) {
    char name[256];
    DWORD size = sizeof name;
    EXPECT_TRUE(GetUserNameOrEmpty(name, &size));
    EXPECT_STREQ(name, fl::UserName());
    // One byte has room for the terminator and for no character of a name, so both calls must
    // fail. The 'x' makes it visible that the terminator was really written.
    char tiny[1] = {'x'};
    size = sizeof tiny;
    EXPECT_FALSE(GetUserNameOrEmpty(tiny, &size));
    EXPECT_EQ(tiny[0], '\0') << "a failure leaves the empty text";
    tiny[0] = 'x';
    size = sizeof tiny;
    EXPECT_FALSE(GetComputerNameOrEmpty(tiny, &size));
    EXPECT_EQ(tiny[0], '\0');
    // The size is passed by address and was last set for the one-byte buffer, so it is set again
    // before the large buffer is used.
    size = sizeof name;
    EXPECT_TRUE(GetComputerNameOrEmpty(name, &size));
    EXPECT_STREQ(name, fl::HostName());

    const CString folder = GetProgramDirectory();
    EXPECT_EQ(folder, fl::ProgramFolder());
    ASSERT_FALSE(folder.IsEmpty());
    EXPECT_NE(folder[folder.GetLength() - 1], '/');
    // The folder has no separator at its end, so Mid skips the folder and one more character. For
    // "/opt/x/prog" the folder is "/opt/x", Mid(7) gives "prog", and joining them must restore the
    // full path.
    EXPECT_EQ(folder + "/" + fl::ProgramPath().Mid(folder.GetLength() + 1), fl::ProgramPath());
}

TEST(AppHelpers, FolderPathsLoseTheirTrailingSeparatorsOnly) {
    // This path has 302 characters, more than the 260 of MAX_PATH, so a fixed buffer of that size
    // would show as a shortened result.
    const std::string deep = "/" + std::string(300, 'd') + "/";
    // Separators at the end are removed down to the root: "/a/b//" becomes "/a/b", but "///" keeps
    // one and becomes "/". Relative paths stay relative, so "./" gives ".".
    struct Row {
        std::string in, out;
    } rows[] = {
        {"", ""},          {"/", "/"},           {"///", "/"},   {"/a/b//", "/a/b"},
        {"a/b/", "a/b"},   {"a", "a"},           {"./", "."},    {"/srv/backup", "/srv/backup"},
        {deep, deep.substr(0, deep.size() - 1)},   // nothing is cut
    };
    for (const Row& r : rows) {
        CString path(r.in.c_str());
        NormalizeFolderPath(path);
        EXPECT_EQ(std::string(path.GetString()), r.out) << r.in;
    }
}

TEST(AppHelpers, EnvironmentVariablesExpandOrFailWithWhatWasBuilt) {
    // The two names lie on either side of the length limit: 259 characters are accepted and 260
    // are refused. Both variables are set, so the refusal comes from the length and not from a
    // missing variable.
    const std::string longest(259, 'L'), tooLong(260, 'T');
    setenv("FL_HELPER_MIDDLE", "middle", 1);
    setenv("FL_HELPER_EMPTY", "", 1);
    setenv(longest.c_str(), "long", 1);
    setenv(tooLong.c_str(), "too long", 1);
    unsetenv("FL_HELPER_UNSET");
    // A failure stops at the variable that caused it and keeps the text before it:
    // "a%FL_HELPER_UNSET%b" leaves "a" without the "b". A variable set to nothing is no failure,
    // so "x%FL_HELPER_EMPTY%y" gives "xy".
    struct Row {
        std::string in;
        int result;
        std::string out;
    } rows[] = {
        {"a%FL_HELPER_MIDDLE%b", 1, "amiddleb"},
        {"%FL_HELPER_MIDDLE%%FL_HELPER_MIDDLE%", 1, "middlemiddle"},
        {"x%FL_HELPER_EMPTY%y", 1, "xy"},
        {"no variables", 1, "no variables"},
        {"", 1, ""},
        {"a%FL_HELPER_UNSET%b", 0, "a"},
        {"a%FL_HELPER_MIDDLE%b%unclosed", 0, "amiddleb"},
        {"%" + longest + "%", 1, "long"},
        {"x%" + tooLong + "%", 0, "x"},
    };
    for (const Row& r : rows) {
        // The old content shows that the output is replaced and not added to, even for an empty
        // input.
        CString out("stale");
        EXPECT_EQ(ExpandEnvironmentVars(r.in.c_str(), out), r.result) << r.in;
        EXPECT_EQ(std::string(out.GetString()), r.out) << r.in;
    }
    unsetenv(longest.c_str());
    unsetenv(tooLong.c_str());
}

TEST(AppHelpers, TheFolderDialogStartsAtTheTidiedPathAndCancelKeepsIt) {
    fl::EnsureUiApplication();
    fl::ScriptedDialogs dialogs;
    fl::ScopedDialogAnswers answers(&dialogs);
    setenv("FL_HELPER_BASE", "/srv/data", 1);

    // One answer is queued for three calls. The first takes it, and the later ones find none and
    // so count as cancelled.
    dialogs.paths.push_back("/srv/chosen//");
    // The start folder is expanded first and tidied after that: the variable gives
    // "/srv/data/backups//" and the dialog gets it without the separators. The chosen folder is
    // tidied in the same way.
    CString path("%FL_HELPER_BASE%/backups//");
    EXPECT_TRUE(BrowseForFolder(path, nullptr, "Select the backup folder"));
    EXPECT_STREQ(path, "/srv/chosen");
    ASSERT_EQ(dialogs.fileDialogs.size(), 1u);
    EXPECT_TRUE(dialogs.fileDialogs[0].folder);
    EXPECT_STREQ(dialogs.fileDialogs[0].title, "Select the backup folder");
    EXPECT_STREQ(dialogs.fileDialogs[0].initialFolder, "/srv/data/backups");

    // Cancel (an empty answer) keeps the path.
    CString kept("/srv/kept/");
    EXPECT_FALSE(BrowseForFolder(kept, nullptr, "Again"));
    // The separator at the end is still there, so tidying for the dialog works on a copy and a
    // cancelled call leaves the caller's text alone.
    EXPECT_STREQ(kept, "/srv/kept/");
    EXPECT_STREQ(dialogs.fileDialogs[1].initialFolder, "/srv/kept");

    // An empty path opens the home folder.
    CString empty;
    EXPECT_FALSE(BrowseForFolder(empty, nullptr, "Home"));
    EXPECT_STREQ(dialogs.fileDialogs[2].initialFolder, fl::GetEnv("HOME"));
}

// Filling combos from sections of the configuration.

class FillerTest : public ::testing::Test {
protected:
    // The page is shown first, because the combo can be bound to control 1008 only when the page's
    // window exists.
    void SetUp() override {
        uitest::ShowPage(sheet, page);
        uitest::Bind(page, 1008, combo);
    }
    // A current object of its section unless the caller changes that.
    static TestItem* Add(TestSect* section, const char* name) {
        TestItem* item = section->Add(name);
        item->SetPresent(1);
        return item;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (int i = 0; i < combo.GetItemCount(); ++i) names.push_back(combo.GetItem(i)->m_name.GetString());
        return names;
    }
    std::string Selected() const {
        const CTabComboItem* item = combo.GetItem(combo.GetCurSel());
        return item ? item->m_name.GetString() : "";
    }

    CPropertySheet sheet{"Fillers"};
    uitest::RecordingPage page{uitest::kFormPage};
    CTabCombo combo;
    CFWCfg doc;
};

// Of the seven names "a,b" fails for its comma, and "1net", "_x" and the empty one for their first
// character. The object that is not present and the one holding raw text are left out as well. The
// wanted selection "DMZ" finds "Dmz", so case is ignored.
TEST_F(FillerTest, AddressObjectsNeedANameThatBeginsWithALetterAndHasNoComma) {
    auto* objects = new TestSect(&doc, "NETOBJECTS");
    for (const char* name : {"lan_net", "a,b", "1net", "", "_x", "Dmz", "wan"}) Add(objects, name);
    Add(objects, "absent")->SetPresent(0);
    Add(objects, "raw")->SetRawText("raw text line");
    EXPECT_EQ(FillComboFromSection(&combo, objects, nullptr, COMBO_ADDRESS_OBJECTS, "DMZ", FALSE, 0), 1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"lan_net", "Dmz", "wan"}));
    EXPECT_EQ(Selected(), "Dmz");
    // Each combo item carries a pointer to its object as data, which is how a selection leads back
    // to the configuration.
    EXPECT_EQ(combo.GetItem(0)->m_data, reinterpret_cast<uintptr_t>(objects->GetItem(0)));

    // Filling again without clearing doubles every object; with clearing holds each once.
    FillComboFromSection(&combo, objects, nullptr, COMBO_ADDRESS_OBJECTS, nullptr, FALSE, 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"lan_net", "Dmz", "wan", "lan_net", "Dmz", "wan"}));
    FillComboFromSection(&combo, objects, nullptr, COMBO_ADDRESS_OBJECTS, "wan", TRUE, 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"lan_net", "Dmz", "wan"}));
    EXPECT_EQ(Selected(), "wan");
}

TEST_F(FillerTest, InterfaceObjectsDropAnyAndCoreByTheirFlagsAndKeepTheObjectToKeep) {
    auto* interfaces = new TestSect(&doc, "INTERFACES");
    for (const char* name : {"any", "lan", "CORE", "Any", "dmz", "core"}) Add(interfaces, name);
    // The names are compared without regard to case: skipping any drops "any" and "Any", and
    // skipping core drops "CORE" and "core". The remaining names keep the order of the section.
    struct Row {
        int flags;
        std::vector<std::string> names;
    } rows[] = {
        {0, {"any", "lan", "CORE", "Any", "dmz", "core"}},
        {COMBO_SKIP_ANY, {"lan", "CORE", "dmz", "core"}},
        {COMBO_SKIP_CORE, {"any", "lan", "Any", "dmz"}},
        {COMBO_SKIP_ANY | COMBO_SKIP_CORE, {"lan", "dmz"}},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(FillComboFromSection(&combo, interfaces, nullptr, COMBO_INTERFACE_OBJECTS, nullptr, TRUE, r.flags), 1);
        EXPECT_EQ(Names(), r.names) << r.flags;
    }

    // The object to keep: added when missing (from another section), not twice when listed.
    auto* other = new TestSect(&doc, "VLANS");
    TestItem* vlan = Add(other, "vlan10");
    // With flags of 3 both skips are in force. The object to keep comes from another section and
    // is put at the end, without an image, where it can also be selected by name.
    FillComboFromSection(&combo, interfaces, vlan, COMBO_INTERFACE_OBJECTS, "vlan10", TRUE, 3);
    EXPECT_EQ(Names(), (std::vector<std::string>{"lan", "dmz", "vlan10"}));
    EXPECT_EQ(combo.GetItem(2)->m_image, -1);
    EXPECT_EQ(Selected(), "vlan10");
    FillComboFromSection(&combo, interfaces, interfaces->GetItem(1), COMBO_INTERFACE_OBJECTS, nullptr, TRUE, 3);
    EXPECT_EQ(Names(), (std::vector<std::string>{"lan", "dmz"}));

    // Refused: kind 2, a missing section, a missing combo; the combo is left as it was.
    EXPECT_EQ(FillComboFromSection(&combo, interfaces, nullptr, 2, nullptr, TRUE, 0), 0);
    EXPECT_EQ(FillComboFromSection(&combo, nullptr, nullptr, COMBO_INTERFACE_OBJECTS, nullptr, TRUE, 0), 0);
    EXPECT_EQ(FillComboFromSection(nullptr, interfaces, nullptr, COMBO_INTERFACE_OBJECTS, nullptr, TRUE, 0), 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"lan", "dmz"}));
    EXPECT_EQ(AddComboAddressObject(&combo, nullptr, 0), 0);
    EXPECT_EQ(AddComboInterfaceObject(nullptr, vlan, 0), 0);
}

// The list follows the order of the given names and not the order in which the sections were made,
// so vlan10 comes before lan. A name without a section is passed over and the call still returns
// 1.
TEST_F(FillerTest, SeveralSectionsFillInTheOrderOfTheirNames) {
    auto* interfaces = new TestSect(&doc, "INTERFACES");
    auto* vlans = new TestSect(&doc, "VLANS");
    Add(interfaces, "lan");
    Add(interfaces, "core");
    Add(vlans, "vlan10");
    Add(vlans, "any");
    CStringArray names;
    names.Add("VLANS");
    names.Add("NO_SUCH_SECTION");
    names.Add("INTERFACES");
    // The flags apply to each section: "any" is dropped from VLANS and "core" from INTERFACES.
    // "LAN" selects "lan" regardless of case.
    EXPECT_EQ(FillComboFromSections(&doc, &combo, names, "LAN", COMBO_SKIP_ANY | COMBO_SKIP_CORE, TRUE), 1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"vlan10", "lan"}));
    EXPECT_EQ(Selected(), "lan");
    // Without clearing the objects come again.
    FillComboFromSections(&doc, &combo, names, nullptr, 0, FALSE);
    // The two items from before stay in front, and the four added with flags of 0 include "any"
    // and "core", which makes six.
    EXPECT_EQ(Names(), (std::vector<std::string>{"vlan10", "lan", "vlan10", "any", "lan", "core"}));
    EXPECT_EQ(FillComboFromSections(nullptr, &combo, names, nullptr, 0, TRUE), 0);
    EXPECT_EQ(FillComboFromSections(&doc, nullptr, names, nullptr, 0, TRUE), 0);
}

}  // namespace
