// The datasource list read from and written to the registry store, and the registry
// wrappers of the database layer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "mgmtdb/CDataSourceList.h"
#include "mgmtdb/COVKDBException.h"
#include "mgmtdb/CRegistryKey.h"
#include "platform/Registry.h"
#include "tests/support/TestSupport.h"

namespace {

// Path below the root key. WriteHive puts the root's name in front of it, while the registry calls
// take the root as a separate argument.
const char kListKey[] = "Software\\Norvellen\\Pellmark\\Storage_Specifications";

// Owns copies of both texts, because the pointers handed to Show are only known to be valid during
// that call.
struct RecordedMessage {
    std::string text, caption;
    IDataSourceMessages::Icon icon;
};

// Keeps messages in the order of the calls instead of displaying them, so tests can compare them
// by index.
class Recorder : public IDataSourceMessages {
public:
    void Show(const char* text, const char* caption, Icon icon) override { shown.push_back({text, caption, icon}); }
    void Log(const char* text) override { logged.push_back(text); }
    std::vector<RecordedMessage> shown;
    std::vector<std::string> logged;
};

// Gives each test its own registry directory and data directory, and a recorder in place of the
// installed message sink. Tests write a hive first and then call Load, because WriteHive replaces
// the whole file and reloads the store.
class DataSourceListTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("FERRYLIFT_REGISTRY_DIR", regDir.path().c_str(), 1);
        // The reload has to follow setenv, so that the store is read from this test's directory
        // and not from the one used before.
        fl::RegistryReload();
        previous = SetDataSourceMessages(&recorder);
    }
    void TearDown() override {
        // The recorder is a member of the fixture and dies with it, so the earlier sink must be
        // back in place before that.
        SetDataSourceMessages(previous);
        unsetenv("FERRYLIFT_REGISTRY_DIR");
        fl::RegistryReload();
    }
    // Writes the current user's hive, with the given lines under the list's key.
    void WriteHive(const std::string& lines, const std::string& more = "") {
        // The text in more comes after a line end and may therefore open a bracketed section of
        // its own, as ProductKeyFromTheUserElseTheMachine does to fill the product key next to the
        // list's key.
        fltest::WriteFile(regDir.file("HKCU.reg"), "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\" + std::string(kListKey) +
                                                       "]\r\n" + lines + "\r\n" + more);
        fl::RegistryReload();
    }
    // Answers the four hive lines of one datasource. Flags are written as eight hex digits, so 3
    // becomes dword:00000003, and the comment is made from the number, so datasource 1 gets "c1".
    std::string Source(int i, const char* name, const std::string& dir, int flags) {
        // snprintf cuts the text at 599 characters, so the name and directory have to stay short.
        // Both go in unescaped, so neither should hold a quote or a backslash.
        char buf[600];
        snprintf(buf, sizeof(buf), "\"Source_%d_Name\"=\"%s\"\r\n\"Source_%d_DSNString\"=\"%s\"\r\n"
                 "\"Source_%d_Flags\"=dword:%08x\r\n\"Source_%d_Comments\"=\"c%d\"\r\n",
                 i, name, i, dir.c_str(), i, flags, i, i);
        return buf;
    }

    fltest::TempDir regDir;
    fltest::TempDir data;
    Recorder recorder;
    // The sink that was installed before SetUp; TearDown puts it back.
    IDataSourceMessages* previous = nullptr;
};

// Number 2 repeats the name of number 1 in another case: it is dropped, but reading goes on to 3.
// Number 4 does not exist, which ends the list, so "Fifth" is never reached and two datasources
// remain.
TEST_F(DataSourceListTest, LoadStopsAtAGapAndSkipsDuplicateNames) {
    WriteHive(Source(1, "First", data.path(), 0) + Source(2, "FIRST", data.path(), 0) +
              Source(3, "Third", data.path(), 0) + Source(5, "Fifth", data.path(), 0));
    CDataSourceList list;
    EXPECT_EQ(list.Load(0), 2);
    // An assertion that ends the test, because GetAt(0) and GetAt(1) below need both entries to
    // exist.
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_STREQ(list.GetAt(0)->GetName(), "First");
    EXPECT_STREQ(list.GetAt(0)->GetComments(), "c1");
    EXPECT_STREQ(list.GetAt(1)->GetName(), "Third");
    // Find ignores case and answers the same object that GetAt holds, not a copy.
    EXPECT_EQ(list.Find("third"), list.GetAt(1));
    EXPECT_EQ(list.Find("Fifth"), nullptr);
    EXPECT_FALSE(list.GetAt(0)->IsConnected());   // flags 0: listed, not connected
    EXPECT_TRUE(recorder.shown.empty());

    // Source_2 missing: only the first is loaded.
    WriteHive(Source(1, "A", data.path(), 0) + Source(3, "C", data.path(), 0));
    CDataSourceList gap;
    EXPECT_EQ(gap.Load(0), 1);
}

// The expected lines follow the order in which the values stand in the hive. "source_2_name" is
// accepted in spite of its lower case and so gets no line, while the wrongly typed flags and
// directory of the same datasource get one each.
TEST_F(DataSourceListTest, EachIgnoredRegistrationValueGetsALogLineSayingWhy) {
    WriteHive(Source(0, "Zero", data.path(), 0) + Source(1, "First", data.path(), 0) +
              "\"source_2_name\"=\"Second\"\r\n\"Source_2_Flags\"=\"1\"\r\n\"Source_2_DSNString\"=dword:00000001\r\n" +
              Source(3, "FIRST", data.path(), 0) + "\"Source_4_Name\"=\"\"\r\n\"Source_4_Comments\"=\"c\"\r\n" +
              "\"Source_5_Name\"=\"Gap\"\r\n\"Source_01_Name\"=\"Padded\"\r\n\"Source_129_Name\"=\"Far\"\r\n" +
              "\"Source_1_Name \"=\"Blank\"\r\n\"Source_1_Path\"=\"x\"\r\n\"Other\x1b\"=dword:00000002\r\n");
    CDataSourceList list;
    // "First" and "Second" are listed. Number 0 is outside the range, 3 repeats a name, and the
    // empty name of 4 ends the list before 5.
    EXPECT_EQ(list.Load(1), 2);
    const std::string prefix = "The registration value \"";
    const std::vector<std::string> expected = {
        prefix + "Source_0_Name\" is ignored: datasources are numbered from 1.",
        prefix + "Source_0_DSNString\" is ignored: datasources are numbered from 1.",
        prefix + "Source_0_Flags\" is ignored: datasources are numbered from 1.",
        prefix + "Source_0_Comments\" is ignored: datasources are numbered from 1.",
        prefix + "Source_2_Flags\" is ignored: it is not a 32-bit number value; the flags are taken as 0.",
        prefix + "Source_2_DSNString\" is ignored: it is not a text value; it is taken as empty.",
        prefix + "Source_3_Name\" is ignored: the datasource \"First\" is listed already.",
        prefix + "Source_3_DSNString\" is ignored: the datasource \"First\" is listed already.",
        prefix + "Source_3_Flags\" is ignored: the datasource \"First\" is listed already.",
        prefix + "Source_3_Comments\" is ignored: the datasource \"First\" is listed already.",
        prefix + "Source_4_Name\" is ignored: the name is empty or not a text value, which ends the list.",
        prefix + "Source_4_Comments\" is ignored: the list ends at Source_4_Name, which is missing, empty or not a "
                 "text value.",
        prefix + "Source_5_Name\" is ignored: the list ends at Source_4_Name, which is missing, empty or not a text "
                 "value.",
        prefix + "Source_01_Name\" is ignored: its number is written with a leading zero.",
        prefix + "Source_129_Name\" is ignored: at most 128 datasources are read.",
    };
    // This must stop the test when lines are missing, since the code below indexes up to
    // expected.size() + 2.
    ASSERT_GE(recorder.logged.size(), expected.size() + 3);
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(recorder.logged[i], expected[i]);
    // Values of no datasource at all, control bytes escaped.
    const std::string other = " is ignored: the wizard reads only the values Source_<n>_Name, Source_<n>_Flags, "
                              "Source_<n>_DSNString and Source_<n>_Comments.";
    // The blank before the closing quote belongs to the value's name, which makes it a different
    // name from Source_1_Name.
    EXPECT_EQ(recorder.logged[expected.size()], prefix + "Source_1_Name \"" + other);
    EXPECT_EQ(recorder.logged[expected.size() + 1], prefix + "Source_1_Path\"" + other);
    // The escape byte 1B must arrive as the four visible characters \x1B, not as the raw byte.
    EXPECT_EQ(recorder.logged[expected.size() + 2], prefix + "Other\\x1B\"" + other);
    // An exact count of 15 + 3 = 18 lines shows that the values which were used produced no line
    // at all.
    EXPECT_EQ(recorder.logged.size(), expected.size() + 3);

    // A list read whole and used whole says nothing.
    recorder.logged.clear();
    WriteHive(Source(1, "Only", data.path(), 0));
    CDataSourceList clean;
    EXPECT_EQ(clean.Load(1), 1);
    EXPECT_TRUE(recorder.logged.empty());
}

// The flags decide what Load(0) does: 1 opens the directory, and 3 also creates it when it is
// absent. A directory that cannot be opened costs one message, but its datasource stays in the
// list, so all four are counted.
TEST_F(DataSourceListTest, AMissingDirectoryIsReportedAndListedClosed) {
    std::string missing = data.path() + "/not/there";
    std::string created = data.path() + "/made/here";
    WriteHive(Source(1, "Missing", missing, 1) + Source(2, "Created", created, 3) +
              Source(3, "Plain", data.path(), 1) +
              "\"Source_4_Name\"=\"Typed\"\r\n\"Source_4_Flags\"=\"1\"\r\n\"Source_4_DSNString\"=dword:00000001\r\n");
    CDataSourceList list;
    EXPECT_EQ(list.Load(0), 4);
    // Only "Missing" is reported: "Created" gets its directory made, "Plain" exists already, and
    // "Typed" does not ask to be opened because its flags are taken as 0.
    ASSERT_EQ(recorder.shown.size(), 1u);
    EXPECT_EQ(recorder.shown[0].caption, "Norvellen Pellmark");
    EXPECT_EQ(recorder.shown[0].icon, IDataSourceMessages::information);
    EXPECT_EQ(recorder.shown[0].text,
              "Unable to load the datasource \"Missing\":\r\nThe specified directory does not exist.\r\n\r\n"
              "To manage your datasources, use \"Specify\r\nManagement Datasources\" in the \"Tools\" menu.");
    EXPECT_FALSE(list.GetAt(0)->IsConnected());
    EXPECT_FALSE(list.GetAt(0)->IsOpen());
    EXPECT_TRUE(list.GetAt(1)->IsOpen());
    struct stat st;
    // Neither "made" nor "here" existed before, so Load had to create both levels.
    EXPECT_EQ(stat(created.c_str(), &st), 0);
    EXPECT_TRUE(list.GetAt(2)->IsOpen());
    // A flags value stored as text counts as missing: not opened.
    EXPECT_FALSE(list.GetAt(3)->IsOpen());
    EXPECT_STREQ(list.GetAt(3)->GetDirectory(), "");

    // Flag 1 opens nothing and remembers who asked to be opened.
    recorder.shown.clear();
    // The directory of "Created" exists by now, so its entry staying closed below is due to the
    // argument of Load and not to a missing directory.
    CDataSourceList closed;
    EXPECT_EQ(closed.Load(1), 4);
    EXPECT_TRUE(recorder.shown.empty());
    EXPECT_FALSE(closed.GetAt(0)->IsOpen());
    EXPECT_TRUE(closed.GetAt(0)->m_openRequested);
    EXPECT_FALSE(closed.GetAt(1)->IsOpen());
}

// Add answers the index of the new entry, so 128 calls give 0 to 127. A full list is answered with
// -1, whereas a text that is too long throws.
TEST_F(DataSourceListTest, TheListHoldsAt128AndRefusesOverlongTexts) {
    CDataSourceList list;
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(list.Add(("ds" + std::to_string(i)).c_str(), data.path().c_str(), 0, ""), i);
    EXPECT_EQ(list.Add("one more", data.path().c_str(), 0, ""), -1);
    // The entries behind a removed one move up, so "ds1" takes index 0 and 127 remain.
    list.Remove(0);
    EXPECT_STREQ(list.GetAt(0)->GetName(), "ds1");
    EXPECT_EQ(list.GetCount(), 127);

    CDataSourceList other;
    // Stays -1 when nothing is thrown, so a missing exception fails the comparison with 5.
    int code = -1;
    try {
        other.Add(std::string(64, 'n').c_str(), data.path().c_str(), 0, "");
    } catch (COVKDBException* e) {
        code = e->m_code;
        // The exception is thrown as a pointer, so whoever catches it has to release it, after
        // reading the code.
        e->Delete();
    }
    EXPECT_EQ(code, 5);
    // The refused entry must not be left behind half added.
    EXPECT_EQ(other.GetCount(), 0);
}

// SetUp writes no hive, so the key cannot exist before Load. Opening it for reading afterwards
// succeeds only if Load created it.
TEST_F(DataSourceListTest, LoadingWithoutTheKeyCreatesItEmpty) {
    CDataSourceList list;
    EXPECT_EQ(list.Load(0), 0);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kListKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

// Save has to replace everything that was registered, not just overwrite the numbers it uses.
// Source_7 lies behind a gap where Load would never see it, and must be gone as well.
TEST_F(DataSourceListTest, SaveWritesTheListBackInOrder) {
    WriteHive(Source(1, "Old", data.path(), 0) + Source(2, "Gone", data.path(), 0) +
              Source(7, "Stale", data.path(), 0));
    {
        // The list is filled by Add alone and never loads the old hive, so it knows nothing of
        // "Old", "Gone" or "Stale" when it saves.
        CDataSourceList list;
        list.Add("Open", data.path().c_str(), 1, "first");
        // Backslashes become slashes and the one at the end is dropped, so the saved directory
        // ends in "/sub". It does not exist, which does no harm because flags 0 never open it.
        list.Add("Closed", (data.path() + "\\sub\\").c_str(), 0, "");
        list.Save(1);
        // After Save(1) the list itself is empty; the entries live on only in the registry.
        EXPECT_EQ(list.GetCount(), 0);
    }
    // Reloading makes the checks below read what was stored, not what was still held in memory.
    fl::RegistryReload();
    CString s;
    // A value that neither datasource has, so a read that leaves the variable alone cannot pass
    // for a good one.
    DWORD flags = 9;
    EXPECT_TRUE(fl::RegReadString(HKEY_CURRENT_USER, kListKey, "Source_1_Name", s));
    EXPECT_STREQ(s, "Open");
    EXPECT_TRUE(fl::RegReadDword(HKEY_CURRENT_USER, kListKey, "Source_1_Flags", flags));
    EXPECT_EQ(flags, 1u);
    EXPECT_TRUE(fl::RegReadString(HKEY_CURRENT_USER, kListKey, "Source_2_DSNString", s));
    EXPECT_EQ(std::string(s), data.path() + "/sub");
    EXPECT_TRUE(fl::RegReadDword(HKEY_CURRENT_USER, kListKey, "Source_2_Flags", flags));
    EXPECT_EQ(flags, 0u);
    EXPECT_FALSE(fl::RegReadString(HKEY_CURRENT_USER, kListKey, "Source_7_Name", s));
    CDataSourceList again;
    EXPECT_EQ(again.Load(0), 2);
    EXPECT_TRUE(again.GetAt(0)->IsOpen());
}

// With no text of its own, the exception shows the standard text for code 13. ShowError does not
// release the exception, so the test still has to call Delete.
TEST_F(DataSourceListTest, ShowErrorShowsTheExceptionText) {
    CDataSourceList list;
    auto* e = new COVKDBException(13, nullptr);
    list.ShowError(e);
    e->Delete();
    ASSERT_EQ(recorder.shown.size(), 1u);
    EXPECT_EQ(recorder.shown[0].text, "The filename is corrupted");
    EXPECT_EQ(recorder.shown[0].caption, "");
    EXPECT_EQ(recorder.shown[0].icon, IDataSourceMessages::warning);
}

// SetProductPath puts the product prefix before the subkey for the user and machine roots, with a
// different spelling of "Software" for each, and leaves the path as given under another root.
TEST_F(DataSourceListTest, RegistryKeyPaths) {
    CRegistryKey key;
    struct Case { HKEY root; const char* sub; const char* path; };
    const Case cases[] = {
        {HKEY_CURRENT_USER, "Pellmark", "Software\\Norvellen\\Pellmark"},
        {HKEY_LOCAL_MACHINE, "Pellmark", "SOFTWARE\\Norvellen\\Pellmark"},
        {HKEY_USERS, "x\\y", "x\\y"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(key.SetProductPath(c.root, c.sub));
        EXPECT_STREQ(key.GetPath(), c.path);
    }
    // A null root is refused, and so is a path whose first part is null and second part empty.
    // After these failures Open has no key to open and answers false.
    EXPECT_FALSE(key.SetPath(nullptr, "a", "b"));
    EXPECT_FALSE(key.SetPath(HKEY_CURRENT_USER, nullptr, ""));
    EXPECT_FALSE(key.Open());

    // A null second part is allowed as long as the first names a key.
    ASSERT_TRUE(key.SetPath(HKEY_CURRENT_USER, "Software\\Test", nullptr));
    // Writing needs no Open beforehand: the key is opened, and created if absent, by the write
    // itself.
    EXPECT_TRUE(key.WriteDword("n", 42));
    EXPECT_TRUE(key.WasCreated());
    EXPECT_TRUE(key.WriteString("s", "text"));
    DWORD n = 0;
    // The last argument is the default. It is stored in n when the value cannot be read, as the
    // wrong type below shows with 7.
    EXPECT_TRUE(key.ReadDword("n", n, 7));
    EXPECT_EQ(n, 42u);
    EXPECT_FALSE(key.ReadDword("s", n, 7));   // wrong type
    EXPECT_EQ(n, 7u);
    // "text" needs five bytes with its terminator. With four the read fails and gives the default
    // "d" instead of a cut text; with five it succeeds.
    char small[4];
    EXPECT_FALSE(key.ReadString("s", small, sizeof(small), "d"));   // does not fit
    EXPECT_STREQ(small, "d");
    char fits[5];
    EXPECT_TRUE(key.ReadString("s", fits, sizeof(fits), "d"));
    EXPECT_STREQ(fits, "text");
    EXPECT_TRUE(key.DeleteValue("s"));
    // Deleting a value that is already gone answers false.
    EXPECT_FALSE(key.DeleteValue("s"));
}

// The three steps run from no product key at all, through a machine key only, to both keys, where
// the user's wins. Each object is made after the store was reloaded.
TEST_F(DataSourceListTest, ProductKeyFromTheUserElseTheMachine) {
    char buffer[64] = "untouched";
    {
        CPellmarkRegistry none;
        EXPECT_FALSE(none.ReadString("InstallDir", buffer, sizeof(buffer), "def"));
        // Without any key the buffer is left alone and not even the default is written. Once a key
        // is found, a failed read does write the default.
        EXPECT_STREQ(buffer, "untouched");
    }
    fltest::WriteFile(regDir.file("HKLM.reg"),
                      "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvellen\\Pellmark]\r\n"
                      "\"InstallDir\"=\"/opt/machine\"\r\n\"Count\"=dword:00000002\r\n");
    fl::RegistryReload();
    {
        CPellmarkRegistry machine;
        EXPECT_EQ(machine.GetRoot(), HKEY_LOCAL_MACHINE);
        EXPECT_TRUE(machine.ReadString("InstallDir", buffer, sizeof(buffer), "def"));
        EXPECT_STREQ(buffer, "/opt/machine");
        EXPECT_FALSE(machine.ReadString("Count", buffer, sizeof(buffer), "def"));
        EXPECT_STREQ(buffer, "def");
        // Five bytes are too few for "/opt/machine", and a null default then leaves an empty
        // string.
        EXPECT_FALSE(machine.ReadString("InstallDir", buffer, 5, nullptr));
        EXPECT_STREQ(buffer, "");
        EXPECT_FALSE(machine.OpenKey(0));   // no Storage_Specifications there
    }
    // WriteHive also creates the list's key, which is why OpenKey(0) succeeds below although it
    // failed for the machine.
    WriteHive("", "[HKEY_CURRENT_USER\\Software\\Norvellen\\Pellmark]\r\n\"InstallDir\"=\"/home/u/pellmark\"\r\n");
    CPellmarkRegistry user;
    EXPECT_EQ(user.GetRoot(), HKEY_CURRENT_USER);
    CString dir;
    EXPECT_TRUE(user.ReadCString("InstallDir", dir));
    EXPECT_STREQ(dir, "/home/u/pellmark");
    EXPECT_TRUE(user.OpenKey(0));
    user.CloseKey();
}

}  // namespace
