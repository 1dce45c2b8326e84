// The throw-away datasource of a hand-entered gateway: the bytes of its files for each
// role, the files left alone, the default keys from the settings and the refusals.
#include "app/ManualDatasource.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/Registry.h"
#include "platform/Settings.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Wnd.h"
#include "tests/app/PrivateRegistry.h"
#include "tests/support/TestSupport.h"

namespace {

using fltest::ReadFile;
using fltest::TempDir;
using fltest::WriteFile;

// The key lines of an entry when the settings name no keys, in the order they are written. They
// hold as the expected text only because SetUp() removes the four settings first.
const char kKeys[] =
    "FWEKEY 5F07E19B3CA4D82E60B97F1C3E5A2D84 \r\r\n"
    "FWHKEY A93E17F5C20B6D48E15F93C07B2E6DA9 \r\r\n"
    "PINGEKEY 3C6F0E2B9D47A15C83E06B2F7D91C54B \r\r\n"
    "PINGHKEY 1B7D58A2F3E09C64D2B7A81E5F06C39D \r\r\n";

// An entry file as the management product's own tool wrote it (text mode: CR CR LF).
std::string Entry(const std::string& type, const std::string& parent, const std::string& third,
                  const std::string& keys = kKeys) {
    // The third line is "MEMBER_TYPE ..." for a cluster member. For the other types it is empty
    // but still written, as a line of one space, so it cannot be dropped here.
    return "ENTRYTYPE " + type + " \r\r\nPARENT " + parent + " \r\r\n" + third + " \r\r\n" +
           "FWCOREVERSION 8.90.12 \r\r\nIPADDRESS 127.0.0.1 \r\r\n" + keys +
           "FWCONFIGVERSION 1 \r\r\nLASTMODIFIED 2007-07-03 07:03 \r\r\nSTATUS ACTIVE \r\r\n"
           "MODULES HA;HWM_SENSORS;FTPALG;H323ALG;HTTPALG;SMTPALG;TFTPALG;SIPALG;TLSALG;POP3ALG;USERAUTH;WEBAUTH;"
           "XAUTH;SWEBAUTH;RADIUS;DYNROUTING;MULTICAST;IDSDB=0 \r\r\n"
           "BOUND N \r\r\nFWTYPE CUSTOM \r\r\nIDSDBDATE 0 \r\r\nDBCONFIGVERSION 1 \r\r\n";
}

// Unlike the lines of Entry(), these have no space before the line end, except where the value is
// empty and the space after PARENT or COMMENTS is all that is left.
const std::string kGlobal =
    "ENTRYTYPE NAMESPACE\r\r\nPARENT \r\r\nLASTMODIFIED 2007-07-03 07:03\r\r\nCOMMENTS \r\r\nDBCONFIGVERSION 1\r\r\n"
    "AUTOINHERITANCE ON\r\r\n";
// The gateway and its cluster get the same first revision, while the one of GLOBAL holds just a
// line with one space.
const std::string kRevision =
    "COMMENTS Created\r\r\nUSER tool\r\r\nDATE 2007-07-03 07:03\r\r\nTOOL Ferry Lift\r\r\nCONFIGURATION\r\r\n \r\r\n";

// Gives the permission bits, or 0xFFFF when stat fails, as for a file that is not there. The mask
// 07777 allows at most 0xFFF, so the two cannot be confused.
unsigned ModeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFF;
}

// Message boxes land in dialogs.boxes, where the tests count them and read their texts. The
// registry store belongs to the whole test process, so a key set by one test would still be there
// in the next without the clean-up in SetUp().
class ManualDatasourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        fl::EnsureUiApplication();
        for (const char* name : {fl::kSettingDefaultFwEKey, fl::kSettingDefaultFwHKey, fl::kSettingDefaultPingEKey,
                                 fl::kSettingDefaultPingHKey})
            RegDeleteKeyValue(name);
    }
    static void RegDeleteKeyValue(const char* name) {
        HKEY key = nullptr;
        // If the settings key does not exist yet, the open fails and there is nothing to remove. A
        // value that is missing under an existing key is no error here either, so the result of
        // RegDeleteValue is ignored.
        if (RegOpenKeyEx(HKEY_CURRENT_USER, fl::kSettingsKey, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
            RegDeleteValue(key, name);
            RegCloseKey(key);
        }
    }
    // Declared before answers, which keeps a pointer to it: members are destroyed in reverse
    // order, so answers goes first.
    fl::ScriptedDialogs dialogs;
    fl::ScopedDialogAnswers answers{&dialogs};
};

TEST_F(ManualDatasourceTest, WritesTheFilesOfEachRoleInTheDatabaseFormat) {
    struct Row {
        int cluster, slave;
        std::string gatewayEntry;
        bool clusterFiles;
    } rows[] = {
        {0, 0, Entry("FIREWALL", "GLOBAL", ""), false},
        {1, 0, Entry("CLUSTER_MEMBER", "gw-1_cluster", "MEMBER_TYPE HA_MS_MASTER"), true},
        {1, 1, Entry("CLUSTER_MEMBER", "gw-1_cluster", "MEMBER_TYPE HA_MS_SLAVE"), true},
    };
    for (const Row& r : rows) {
        // Each role needs a fresh folder. Files that exist are left alone, so the gw-1.ovk of the
        // role before would otherwise stay and be compared with this one's entry.
        TempDir dir;
        ASSERT_EQ(WriteManualDatasource(dir.path().c_str(), "gw-1", r.cluster, r.slave), MANUAL_DS_OK);
        EXPECT_EQ(ReadFile(dir.file("GLOBAL.ovk")), kGlobal);
        EXPECT_EQ(ReadFile(dir.file("GLOBAL.00001.ovc")), " \r\r\n");
        EXPECT_EQ(ReadFile(dir.file("gw-1.ovk")), r.gatewayEntry) << r.cluster << r.slave;
        EXPECT_EQ(ReadFile(dir.file("gw-1.00001.ovc")), kRevision);
        if (r.clusterFiles) {
            EXPECT_EQ(ReadFile(dir.file("gw-1_cluster.ovk")), Entry("CLUSTER", "GLOBAL", ""));
            EXPECT_EQ(ReadFile(dir.file("gw-1_cluster.00001.ovc")), kRevision);
        } else {
            EXPECT_EQ(ModeOf(dir.file("gw-1_cluster.ovk")), 0xFFFFu) << "no cluster files for a stand-alone gateway";
        }
        // The files hold keys.
        EXPECT_EQ(ModeOf(dir.file("gw-1.ovk")), 0600u);
    }
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(ManualDatasourceTest, LeavesExistingFilesAsTheyAre) {
    TempDir dir;
    WriteFile(dir.file("GLOBAL.ovk"), "mine");
    WriteFile(dir.file("gw.00001.ovc"), "also mine");
    // Each file is decided on by itself: two of the four exist and keep their bytes, the other two
    // are written, and the call still succeeds.
    ASSERT_EQ(WriteManualDatasource(dir.path().c_str(), "gw", 0, 0), MANUAL_DS_OK);
    EXPECT_EQ(ReadFile(dir.file("GLOBAL.ovk")), "mine");
    EXPECT_EQ(ReadFile(dir.file("gw.00001.ovc")), "also mine");
    EXPECT_EQ(ReadFile(dir.file("GLOBAL.00001.ovc")), " \r\r\n");
    EXPECT_EQ(ReadFile(dir.file("gw.ovk")), Entry("FIREWALL", "GLOBAL", ""));
}

TEST_F(ManualDatasourceTest, TakesTheDefaultKeysFromTheSettings) {
    // The setting is given in small letters and written in capitals. Each key falls back by
    // itself: the unreadable fourth one and the two that are not set do not affect this one.
    ASSERT_EQ(fl::SetSettingString(fl::kSettingDefaultFwEKey, "00112233445566778899aabbccddeeff"), ERROR_SUCCESS);
    ASSERT_EQ(fl::SetSettingString(fl::kSettingDefaultPingHKey, "not a key"), ERROR_SUCCESS);
    TempDir dir;
    ASSERT_EQ(WriteManualDatasource(dir.path().c_str(), "gw", 0, 0), MANUAL_DS_OK);
    const std::string keys =
        "FWEKEY 00112233445566778899AABBCCDDEEFF \r\r\n"
        "FWHKEY A93E17F5C20B6D48E15F93C07B2E6DA9 \r\r\n"
        "PINGEKEY 3C6F0E2B9D47A15C83E06B2F7D91C54B \r\r\n"
        "PINGHKEY 1B7D58A2F3E09C64D2B7A81E5F06C39D \r\r\n";   // a bad setting gives the shipped key
    EXPECT_EQ(ReadFile(dir.file("gw.ovk")), Entry("FIREWALL", "GLOBAL", "", keys));
}

TEST_F(ManualDatasourceTest, RefusesAMissingFolderAndNamesThatCannotBeFileNames) {
    TempDir dir;
    const std::string missing = dir.file("nowhere");
    EXPECT_EQ(WriteManualDatasource(missing.c_str(), "gw", 0, 0), MANUAL_DS_NO_DIRECTORY);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(std::string(dialogs.boxes[0].text.GetString()),
              "The directory \"" + missing + "\" doesn't exist, specify another directory");
    EXPECT_EQ(dialogs.boxes[0].type & MB_ICONMASK, UINT(MB_ICONSTOP));

    // Restore mode never checked the name; it becomes file names, so it is checked here.
    const std::string tooLongForCluster(42, 'a');
    for (const std::string& name : {std::string("../up"), std::string("9lives"), std::string("a.b"), std::string(""),
                                    tooLongForCluster}) {
        EXPECT_EQ(WriteManualDatasource(dir.path().c_str(), name.c_str(), 1, 0), MANUAL_DS_BAD_NAME) << name;
    }
    // One box for the missing folder and one for each of the five refused names.
    EXPECT_EQ(dialogs.boxes.size(), 6u);
    // The folder itself is fine here, so a missing GLOBAL.ovk shows that the name is checked
    // before the first file is written.
    EXPECT_EQ(ReadFile(dir.file("GLOBAL.ovk")), "") << "nothing written for a refused name";
    // 41 characters and the suffix still fit the name field.
    EXPECT_EQ(WriteManualDatasource(dir.path().c_str(), std::string(41, 'a').c_str(), 1, 0), MANUAL_DS_OK);
}

TEST_F(ManualDatasourceTest, ReportsAFileThatCannotBeOpenedAndNeverWritesThroughALink) {
    for (bool link : {false, true}) {
        TempDir dir, elsewhere;
        const std::string target = elsewhere.file("victim");
        WriteFile(target, "keep");
        if (link) {
            // The link points to an ordinary file that could be opened, so the failure comes from
            // the link itself and not from its target.
            ASSERT_EQ(symlink(target.c_str(), dir.file("gw.ovk").c_str()), 0);
        } else {
            ASSERT_EQ(mkdir(dir.file("gw.ovk").c_str(), 0700), 0);   // a folder where the file must go
        }
        // Both rounds share the fixture's dialogs, and the count of one box below holds only if
        // the first round's box is cleared.
        dialogs.boxes.clear();
        EXPECT_EQ(WriteManualDatasource(dir.path().c_str(), "gw", 0, 0), MANUAL_DS_OPEN_FAILED) << link;
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(std::string(dialogs.boxes[0].text.GetString()), "Could not open file: " + dir.file("gw.ovk"));
        // GLOBAL comes before the gateway in the writing order, and a failure further on does not
        // take back what is already written.
        EXPECT_EQ(ReadFile(dir.file("GLOBAL.ovk")), kGlobal) << "earlier files stay";
        EXPECT_EQ(ReadFile(target), "keep");
    }
}

TEST(ManualGatewayName, FollowsTheUpgradeRoadsRule) {
    struct Row {
        const char* name;
        // The result is 0 for a good name and otherwise depends on what is wrong: 22 for an empty
        // name, 23 for a first character that is no letter, 24 for a later one that is not
        // allowed. "A-b_9" shows that a hyphen, an underscore and digits may follow the first
        // letter, while "_gw" may not start with one; the byte \xe9 counts as no letter.
        int text;
    } rows[] = {{"gw1", 0}, {"A-b_9", 0}, {"", 22}, {"1gw", 23}, {"_gw", 23}, {"gw.1", 24}, {"gw 1", 24}, {"g\xe9", 24}};
    for (const Row& r : rows) EXPECT_EQ(CheckManualGatewayName(r.name), r.text) << r.name;
}

}  // namespace
