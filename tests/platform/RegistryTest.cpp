/*
 * Checks a Windows-style registry kept in text files, from the API calls down to the parser and
 * writer of the file format. Tests on the fixture either change values through the API and read
 * the file, or place a file and read it through the API. RegistryReload stands between the two,
 * because it makes the next access read the file again. The store is shared by the whole process
 * and found through an environment variable, so the variable must change before the reload. The
 * RegFileFormat tests use neither, and work on a Hive in memory.
 */
#include "platform/RegFile.h"
#include "platform/Registry.h"
#include "platform/Process.h"
#include "platform/Settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/support/TestSupport.h"

namespace {

using fltest::ReadFile;
using fltest::WriteFile;

// Returns the permission bits, or 0xFFFF when stat fails. The mask leaves at most 07777, which is
// 0x0FFF, so a missing file can never match an expected mode by accident.
unsigned ModeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFF;
}

// Each test gets its own registry folder.
class RegistryTest : public ::testing::Test {
protected:
    // The variable is set before the reload, so that the next access looks in this test's folder.
    // The folder itself is not made here: tests that place a file call mkdir first, while the
    // others leave that to the first save.
    void SetUp() override {
        regDir = dir.file("reg");
        setenv("FERRYLIFT_REGISTRY_DIR", regDir.c_str(), 1);
        fl::RegistryReload();
    }
    // The same order as in SetUp: with the variable gone first, the reload leaves nothing of this
    // test's folder in memory for the tests that run later in the process.
    void TearDown() override {
        unsetenv("FERRYLIFT_REGISTRY_DIR");
        fl::RegistryReload();
    }
    fltest::TempDir dir;
    std::string regDir;
};

const char kKey[] = "Software\\Norvellen\\Pellmark\\Storage_Specifications";

// Writes one key through the API, compares the file byte for byte, then reloads and reads the
// values back under names in another case.
TEST_F(RegistryTest, ValuesSurviveARestartInRegFormat) {
    HKEY k = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    // Holds a backslash and quotes, both of which the file has to escape. The size passed below is
    // sizeof, so the terminating zero counts as part of the REG_SZ data.
    const char name[] = "C:\\Data \"main\"";
    EXPECT_EQ(RegSetValueEx(k, "Source_1_Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(name), sizeof name), ERROR_SUCCESS);
    DWORD flags = 42;
    EXPECT_EQ(RegSetValueEx(k, "Source_1_Flags", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&flags), 4), ERROR_SUCCESS);
    // A line break cannot stand inside a quoted value of a line-based file, so this string is
    // expected as hex(1), the bytes of a REG_SZ: 61,0d,0a,62 and the terminating 00.
    const char lines[] = "a\r\nb";
    EXPECT_EQ(RegSetValueEx(k, "Multi", 0, REG_SZ, reinterpret_cast<const BYTE*>(lines), sizeof lines), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);

    std::string file = regDir + "/HKCU.reg";
    // The whole file is compared, which fixes the header, the LF line ends, the order in which the
    // values were set, and 42 written as eight hex digits, 0000002a.
    EXPECT_EQ(ReadFile(file),
              "REGEDIT4\n\n"
              "[HKEY_CURRENT_USER\\Software\\Norvellen\\Pellmark\\Storage_Specifications]\n"
              "\"Source_1_Name\"=\"C:\\\\Data \\\"main\\\"\"\n"
              "\"Source_1_Flags\"=dword:0000002a\n"
              "\"Multi\"=hex(1):61,0d,0a,62,00\n");
    // Both the file and the folder were made by the store, and they must be open to their owner
    // alone.
    EXPECT_EQ(ModeOf(file), 0600u);
    EXPECT_EQ(ModeOf(regDir), 0700u);

    // Without this reload the reads below could be answered from memory and would prove nothing
    // about the file.
    fl::RegistryReload();
    CString text;
    ASSERT_TRUE(fl::RegReadString(HKEY_CURRENT_USER, kKey, "source_1_name", text));
    EXPECT_EQ(text, name);
    DWORD v = 0;
    // The key path differs from kKey in case, as the value name did above: both lookups ignore
    // case.
    ASSERT_TRUE(fl::RegReadDword(HKEY_CURRENT_USER, "software\\norvellen\\PELLMARK\\Storage_Specifications", "Source_1_Flags", v));
    EXPECT_EQ(v, 42u);
    ASSERT_TRUE(fl::RegReadString(HKEY_CURRENT_USER, kKey, "Multi", text));
    EXPECT_EQ(text, lines);
    EXPECT_FALSE(fl::RegReadDword(HKEY_CURRENT_USER, kKey, "Source_1_Name", v));   // wrong type counts as missing

    // A rewrite keeps the mode the user gave the file.
    chmod(file.c_str(), 0640);
    EXPECT_EQ(fl::RegWriteDword(HKEY_CURRENT_USER, kKey, "Source_1_Flags", 3), ERROR_SUCCESS);
    EXPECT_EQ(ModeOf(file), 0640u);
}

// Walks one small tree through open, enumerate, query, set and delete. The steps build on each
// other: the handles k, z and t stay open across the deletions, which is what the later return
// codes depend on.
TEST_F(RegistryTest, ReturnCodesOfOpenQueryEnumAndDelete) {
    HKEY k = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(k, nullptr);
    // The names are out of order on purpose, for the enumeration below. Beta is never written
    // itself and exists only because Beta\Inner needs a parent, yet it must be listed.
    for (const char* sub : {"Zeta", "alpha", "Beta\\Inner", "_under"})
        ASSERT_EQ(fl::RegWriteString(HKEY_CURRENT_USER, (std::string("Software\\T\\") + sub).c_str(), "v", "x"), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\T", 0, KEY_READ, &k), ERROR_SUCCESS);
    std::vector<std::string> names;
    char name[64];
    DWORD i = 0;
    for (;; ++i) {
        // The size goes in as the room in the buffer and comes back as the length without the
        // terminator, so it has to be set again on each round.
        DWORD size = sizeof name;
        LONG rc = RegEnumKeyEx(k, i, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(rc, ERROR_SUCCESS);
        EXPECT_EQ(size, std::strlen(name));
        names.push_back(name);
    }
    // This order comes from comparing upper-case forms: ALPHA, BETA, ZETA, then the underscore,
    // whose code 0x5F lies after Z at 0x5A. Comparing lower-case forms would put _under first,
    // since a is 0x61.
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Beta", "Zeta", "_under"}));
    // The first name, alpha, needs six bytes with its terminator, so three cannot hold it.
    DWORD tiny = 3;
    EXPECT_EQ(RegEnumKeyEx(k, 0, name, &tiny, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

    // Read-only handle: reads work, writes are refused.
    DWORD one = 1;
    EXPECT_EQ(RegSetValueEx(k, "n", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_ACCESS_DENIED);
    // With all out pointers null the query is a plain test of whether the value exists.
    EXPECT_EQ(RegQueryValueEx(k, "none", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);

    HKEY z = nullptr;
    ASSERT_EQ(RegOpenKeyEx(k, "Zeta", 0, KEY_ALL_ACCESS, &z), ERROR_SUCCESS);
    DWORD type = 0, size = 0;
    // A null data pointer asks for type and size alone. The size is 2, for the x and its
    // terminating zero, and the name V finds the value stored as v.
    EXPECT_EQ(RegQueryValueEx(z, "V", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(size, 2u);
    BYTE buf[8];
    // One byte is too little for the two stored. The call must report the size needed, so that a
    // caller can retry with a larger buffer.
    size = 1;
    EXPECT_EQ(RegQueryValueEx(z, "v", nullptr, &type, buf, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(RegSetValueEx(z, "second", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
    // A REG_DWORD has to be four bytes long. This one is refused and not stored, as the
    // enumeration below confirms by ending at index 2.
    EXPECT_EQ(RegSetValueEx(z, "bad", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 2), ERROR_INVALID_PARAMETER);
    DWORD nameSize = sizeof name, dataSize = sizeof buf;
    // Values are listed in the order they were set, not sorted: v has index 0 and second has index
    // 1, although second comes first in the alphabet.
    EXPECT_EQ(RegEnumValue(z, 1, name, &nameSize, nullptr, &type, buf, &dataSize), ERROR_SUCCESS);
    EXPECT_STREQ(name, "second");
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    nameSize = sizeof name;
    EXPECT_EQ(RegEnumValue(z, 2, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    // Deletion ignores case too, and a second attempt finds nothing left to delete.
    EXPECT_EQ(RegDeleteValue(z, "SECOND"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValue(z, "second"), ERROR_FILE_NOT_FOUND);

    HKEY t = nullptr;
    DWORD disposition = 0;
    // Creating a key that exists opens it, and the disposition tells the two outcomes apart. The
    // handle t has full access, unlike k.
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\T", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &t, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    EXPECT_EQ(RegDeleteKey(t, "Beta"), ERROR_ACCESS_DENIED);   // still has a subkey
    // The subkey is named by a path relative to t. Only Inner goes; Beta was refused above because
    // it still had this child.
    EXPECT_EQ(RegDeleteKey(t, "Beta\\Inner"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKey(t, "Zeta"), ERROR_SUCCESS);
    // The handle z was opened before Zeta was deleted through t. It answers that its key is
    // deleted, which differs from the not-found code that a fresh lookup by name gives on the next
    // line.
    EXPECT_EQ(RegQueryValueEx(z, "v", nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
    EXPECT_EQ(RegDeleteKey(t, "Zeta"), ERROR_FILE_NOT_FOUND);

    // A handle to a deleted key still has to be closed, and that succeeds once. Afterwards the
    // handle itself is invalid, so the query reports that instead of the deleted key.
    EXPECT_EQ(RegCloseKey(z), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(z), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueEx(z, "v", nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
    RegCloseKey(t);
    RegCloseKey(k);
}

TEST_F(RegistryTest, ImportsAFileExportedOnWindows) {
    // UTF-16LE with BOM and CR LF, as regedit writes it; hex data over continued lines.
    std::string text =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\Norvellen\\Pellmark]\r\n"
        "\"InstallDir\"=\"C:\\\\Program Files\\\\Pellmark\"\r\n"
        "@=\"default\"\r\n"
        "\"Blob\"=hex:01,02,\\\r\n  03,ff\r\n"
        "; a comment\r\n"
        "\"Gone\"=-\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Other]\r\n"
        "\"NotHere\"=\"x\"\r\n"
        "[HKEY_CURRENT_USER\\Software\\Norvellen\\Pellmark\\Directories]\r\n"
        "\"FirmwareDir\"=\"D:\\\\fw\"\r\n"
        "\"Broken\"=dword:xyz\r\n"
        "\"Num\"=dword:0000FFFF\r\n";
    // The byte order mark FF FE announces UTF-16 with the low byte first.
    std::string utf16 = "\xff\xfe";
    // The text is pure ASCII, so each character becomes its own byte followed by a zero high byte.
    for (char c : text) {
        utf16 += c;
        utf16 += '\0';
    }
    // The store has not saved anything yet, so the folder must be made before a file can be placed
    // in it.
    mkdir(regDir.c_str(), 0700);
    WriteFile(regDir + "/HKCU.reg", utf16);
    fl::RegistryReload();
    CString s;
    ASSERT_TRUE(fl::RegReadString(HKEY_CURRENT_USER, "Software\\Norvellen\\Pellmark", "InstallDir", s));
    EXPECT_EQ(s, "C:\\Program Files\\Pellmark");
    // The empty name reads the default value of the key, which the file writes as @ without
    // quotes.
    ASSERT_TRUE(fl::RegReadString(HKEY_CURRENT_USER, "Software\\Norvellen\\Pellmark", "", s));
    EXPECT_EQ(s, "default");
    ASSERT_TRUE(fl::RegReadString(HKEY_CURRENT_USER, "Software\\Norvellen\\Pellmark\\Directories", "FirmwareDir", s));
    EXPECT_EQ(s, "D:\\fw");
    DWORD v = 0;
    // The digits xyz are not hex, so Broken counts as missing, but the line after it is still
    // read: 0000FFFF gives 65535.
    EXPECT_FALSE(fl::RegReadDword(HKEY_CURRENT_USER, "Software\\Norvellen\\Pellmark\\Directories", "Broken", v));
    EXPECT_TRUE(fl::RegReadDword(HKEY_CURRENT_USER, "Software\\Norvellen\\Pellmark\\Directories", "Num", v));
    EXPECT_EQ(v, 0xFFFFu);
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Norvellen\\Pellmark", 0, KEY_READ, &k), ERROR_SUCCESS);
    BYTE blob[8];
    DWORD type = 0, size = sizeof blob;
    // The two halves of the hex data, split by a backslash at the line end, must join to four
    // bytes. The size goes in as 8 and comes back as 4.
    EXPECT_EQ(RegQueryValueEx(k, "Blob", nullptr, &type, blob, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(fltest::ToHex(blob, size), "010203ff");
    // A lone minus sign after the equals sign removes the value instead of setting it.
    EXPECT_EQ(RegQueryValueEx(k, "Gone", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
    RegCloseKey(k);
    // The section of the other root stands in this root's file, but it must not turn up under
    // HKEY_CURRENT_USER.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Other", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, DeepKeysLoadQuicklyAndOverlongPathsAreRefused) {
    // The deep path has 301 levels but only 608 characters: 8 for Software and 2 for each of the
    // 300 steps. The other has two levels and exceeds kMaxKeyPath by the 9 characters of its
    // prefix.
    std::string deep = "Software";
    for (int i = 0; i < 300; ++i) deep += "\\k";
    std::string tooLong = "Software\\" + std::string(fl::reg::kMaxKeyPath, 'x');
    mkdir(regDir.c_str(), 0700);
    // Both sections go into one file, so the overlong one must be passed over without costing the
    // store the deep key.
    WriteFile(regDir + "/HKCU.reg", "REGEDIT4\n[HKEY_CURRENT_USER\\" + deep + "]\n\"v\"=\"deep\"\n"
                                    "[HKEY_CURRENT_USER\\" + tooLong + "]\n\"v\"=\"long\"\n");
    fl::RegistryReload();
    CString s;
    ASSERT_TRUE(fl::RegReadString(HKEY_CURRENT_USER, deep.c_str(), "v", s));
    EXPECT_EQ(s, "deep");
    // A read of the overlong path just finds nothing, while a write to it is refused as a bad
    // parameter.
    EXPECT_FALSE(fl::RegReadString(HKEY_CURRENT_USER, tooLong.c_str(), "v", s));
    EXPECT_EQ(fl::RegWriteString(HKEY_CURRENT_USER, tooLong.c_str(), "v", "x"), ERROR_INVALID_PARAMETER);
}

// Reads AppData while nothing is stored, under two environments, and then with a stored value.
// There is no reload between the reads, so the answer has to follow the environment at the time of
// the call.
TEST_F(RegistryTest, AppDataComesFromXdgDataHomeUnlessStored) {
    const char shell[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
    setenv("XDG_DATA_HOME", "/data/home", 1);
    CString s;
    ASSERT_TRUE(fl::RegReadString(HKEY_CURRENT_USER, shell, "AppData", s));
    EXPECT_EQ(s, "/data/home");
    unsetenv("XDG_DATA_HOME");
    ASSERT_TRUE(fl::RegReadString(HKEY_CURRENT_USER, shell, "AppData", s));
    EXPECT_EQ(s, fl::GetEnv("HOME") + "/.local/share");
    ASSERT_EQ(fl::RegWriteString(HKEY_CURRENT_USER, shell, "AppData", "/stored"), ERROR_SUCCESS);
    ASSERT_TRUE(fl::RegReadString(HKEY_CURRENT_USER, shell, "AppData", s));
    EXPECT_EQ(s, "/stored");
    // The built-in answer belongs to AppData; another name under the same key is simply missing.
    EXPECT_FALSE(fl::RegReadString(HKEY_CURRENT_USER, shell, "Personal", s));
}

// Saving fails here because a regular file stands where a parent folder is needed, so the store
// cannot make its folder. TearDown clears the variable that is set again in this test.
TEST_F(RegistryTest, AChangeThatCannotBeSavedIsUndone) {
    WriteFile(dir.file("blocker"), "a file where the folder should be");
    setenv("FERRYLIFT_REGISTRY_DIR", dir.file("blocker/reg").c_str(), 1);
    fl::RegistryReload();
    EXPECT_EQ(fl::RegWriteString(HKEY_CURRENT_USER, "Software\\X", "v", "x"), ERROR_ACCESS_DENIED);
    HKEY k = nullptr;
    // The key must be gone from memory as well as absent from disk; otherwise the program would go
    // on with a value that is lost at the next start.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\X", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
}

// A store that could not be read whole (too large, a pipe, not a registry file, not
// readable) answers as empty and is never written over: every change is refused, the file
// keeps its bytes, and RegistryProblem names the file and why.
struct UnreadStore {
    // Names the row in the trace of a failed check.
    const char* what;
    std::string bytes;   // empty: a named pipe
    // The text that must follow the file path directly in the problem message, which is why it
    // starts with a colon.
    const char* why;
    bool unreadable;     // the file's mode lets nobody read it
};

class UnreadStoreTest : public RegistryTest {
protected:
    // Puts the file described by the row in place, reloads, and checks the message, the fallback
    // answers and the refused writes. It ends by looking at the file itself. One call per row, and
    // the rows can follow each other in one test.
    void ExpectNeverWrittenOver(const UnreadStore& r) {
        SCOPED_TRACE(r.what);
        const std::string file = regDir + "/HKCU.reg";
        mkdir(regDir.c_str(), 0700);
        // Clears what the previous row left. A pipe still standing here would make the write of
        // the next file go into the pipe. On the first row there is nothing to remove, and the
        // result is ignored.
        unlink(file.c_str());
        // Declared outside the branch so that the guard lives until the end, where it is asked
        // whether it fired.
        std::unique_ptr<fltest::FifoGuard> fifo;
        if (r.bytes.empty())
            fifo = std::make_unique<fltest::FifoGuard>(file);
        else
            WriteFile(file, r.bytes);
        if (r.unreadable) chmod(file.c_str(), 0);
        fl::RegistryReload();

        const CString problem = fl::RegistryProblem(HKEY_CURRENT_USER);
        // Position 0 means that the message begins with the path and the reason; more text may
        // follow.
        EXPECT_EQ(problem.Find((file + r.why).c_str()), 0) << problem.GetString();
        // The program goes on with its defaults...
        EXPECT_EQ(fl::GetSettingString(fl::kSettingPackageDir, "default"), "default");
        CString appData;
        EXPECT_TRUE(fl::ProgramDataFolder(appData));
        // ...and saves nothing there.
        EXPECT_EQ(fl::RegWriteString(HKEY_CURRENT_USER, "Software\\Norvellen\\FerryLift", "PackageDir", "/x"),
                  ERROR_ACCESS_DENIED);
        EXPECT_EQ(fl::SetSettingString(fl::kSettingPackageDir, "/x"), ERROR_ACCESS_DENIED);
        HKEY k = nullptr;
        // Creating a key is a change as well, even with no value in it, so it must be refused like
        // the writes.
        EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
                  ERROR_ACCESS_DENIED);
        // Asked again after the refused writes: the value /x must not have stayed in memory.
        EXPECT_EQ(fl::GetSettingString(fl::kSettingPackageDir, "default"), "default");
        // Gives the owner access again, because ReadFile below could not open a file of mode 0.
        chmod(file.c_str(), 0600);
        if (fifo) {
            struct stat st;
            // The pipe is checked with lstat and not by reading, since opening a pipe to read
            // waits for a writer. A save that put a new file in its place would show here as a
            // regular file.
            EXPECT_TRUE(lstat(file.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) << "the pipe was replaced";
            EXPECT_FALSE(fifo->Fired()) << "the store waited on the pipe";
        } else {
            // Compared inside EXPECT_TRUE, so that a failure does not print a text of more than 16
            // MiB.
            EXPECT_TRUE(ReadFile(file) == r.bytes) << "the file was written over";
        }
    }
};

TEST_F(UnreadStoreTest, AStoreThatCannotBeReadWholeIsNeverWrittenOver) {
    const std::string file = regDir + "/HKCU.reg";
    std::string big = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Norvellen\\FerryLift]\n";
    // Each added line is 42 bytes, so the loop stops after roughly 399 thousand values, less than
    // one line past the limit. The text is well formed, which leaves the size as the one reason to
    // refuse it.
    for (int i = 0; big.size() <= 16u * 1024 * 1024; ++i) big += fl::Format("\"Value%07d\"=\"%024d\"\n", i, i);
    const UnreadStore rows[] = {
        {"over 16 MiB", big, ": the settings file is larger than 16 MiB", false},
        {"a named pipe", "", ": the path does not name a regular file", false},
        {"not a registry file", "[HKEY_CURRENT_USER\\Software]\n\"a\"=\"b\"\n",
         ": the settings file is not in the registry file format", false},
    };
    for (const auto& r : rows) ExpectNeverWrittenOver(r);
    // A missing or empty file is no problem: the first change makes it.
    for (const char* bytes : {static_cast<const char*>(nullptr), "", "\r\n\n"}) {
        // The null entry stands for a file that does not exist; the other two are an empty file
        // and one of blank lines. The unlink also removes the file that the previous round saved.
        unlink(file.c_str());
        if (bytes) WriteFile(file, bytes);
        fl::RegistryReload();
        EXPECT_TRUE(fl::RegistryProblem(HKEY_CURRENT_USER).IsEmpty());
        EXPECT_EQ(fl::SetSettingString(fl::kSettingPackageDir, "/x"), ERROR_SUCCESS);
    }
}

// Root reads a file whatever its mode, so only another user sees this one refused.
TEST_F(UnreadStoreTest, AStoreItsUserCannotReadIsNeverWrittenOver) {
    if (geteuid() == 0) GTEST_SKIP() << "skipped: running as root, which reads a file whatever its mode";
    // Apart from its mode the file is a valid store, so the refusal can come from the access
    // rights alone.
    ExpectNeverWrittenOver({"not readable", "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\X]\n\"a\"=\"b\"\n",
                            ": access was denied", true});
}

// Lines the reader does not take stay in the file as they stand when it is written again:
// a value it cannot read, comments, the sections of another root. A line that names a
// value goes once the program sets or removes that value.
TEST_F(RegistryTest, LinesTheReaderDoesNotTakeAreWrittenBackAsTheyStand) {
    const std::string file = regDir + "/HKCU.reg";
    mkdir(regDir.c_str(), 0700);
    WriteFile(file,
              "REGEDIT4\r\n"
              "; kept above every key\r\n"
              "\r\n"
              "[HKEY_CURRENT_USER\\Software\\A]\r\n"
              "\"a\"=\"1\"\r\n"
              "\"b\"=garbage\r\n"
              "; about c\r\n"
              "\"c\"=dword:zz\r\n"
              "\"d\"=hex:01,\\\r\n"
              "  0g\r\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Other]\r\n"
              "\"x\"=\"y\"\r\n"
              "[HKEY_CURRENT_USER\\Software\\Unclosed\r\n"
              "\"u\"=\"v\"\r\n");
    fl::RegistryReload();
    // The lines of this root that could not be read are told once, by file and line (the
    // other root's section and the lines under the unreadable header are not).
    static std::vector<std::string> notices;
    // The lambda captures nothing, so it can reach the vector only because that is static.
    fl::SetRegistryNoticeSink([](const char* notice) { notices.push_back(notice); });
    notices.clear();   // those of the files read before
    // This is the first access after the list was cleared, so it reads the file and sends the
    // notice. Single bad lines do not make the store count as unread, hence the empty problem
    // text.
    EXPECT_TRUE(fl::RegistryProblem(HKEY_CURRENT_USER).IsEmpty());
    CString text;
    EXPECT_FALSE(fl::RegReadString(HKEY_CURRENT_USER, "Software\\A", "b", text));
    fl::SetRegistryNoticeSink(nullptr);
    // One notice covers the whole file, and the second access added none. A continued value is
    // named by its first line, 9 and not 10.
    EXPECT_EQ(notices, std::vector<std::string>{file + ": lines 6, 8, 9, 13 could not be read; their values are "
                                                       "ignored and the lines are kept in the file as they stand"});
    ASSERT_EQ(fl::RegWriteString(HKEY_CURRENT_USER, "Software\\A", "new", "2"), ERROR_SUCCESS);
    // What the store writes itself ends in LF, while kept lines keep their CR LF. Lines that
    // belong to no readable key of this root move up before the keys; inside a key the values come
    // first and its kept lines follow. The blank third line is dropped.
    EXPECT_EQ(ReadFile(file),
              "REGEDIT4\n"
              "; kept above every key\r\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Other]\r\n"
              "\"x\"=\"y\"\r\n"
              "[HKEY_CURRENT_USER\\Software\\Unclosed\r\n"
              "\"u\"=\"v\"\r\n"
              "\n[HKEY_CURRENT_USER\\Software\\A]\n"
              "\"a\"=\"1\"\n"
              "\"new\"=\"2\"\n"
              "\"b\"=garbage\r\n"
              "; about c\r\n"
              "\"c\"=dword:zz\r\n"
              "\"d\"=hex:01,\\\r\n"
              "  0g\r\n");
    // Read again, the same lines are kept and the same values read.
    fl::RegistryReload();
    ASSERT_TRUE(fl::RegReadString(HKEY_CURRENT_USER, "Software\\A", "new", text));
    EXPECT_EQ(text, "2");
    EXPECT_FALSE(fl::RegReadString(HKEY_CURRENT_USER, "Software\\Other", "x", text));
    // Setting "B" and removing "c" replace their unreadable lines.
    ASSERT_EQ(fl::RegWriteString(HKEY_CURRENT_USER, "Software\\A", "B", "3"), ERROR_SUCCESS);
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\A", 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
    // The line for c holds no readable value, so the deletion finds nothing and changes nothing.
    // The line is still in the file, as the last check of this test shows, while setting B has
    // replaced the line spelled with a small b.
    EXPECT_EQ(RegDeleteValue(k, "c"), ERROR_FILE_NOT_FOUND) << "an unreadable line is no value";
    RegCloseKey(k);
    const std::string again = ReadFile(file);
    EXPECT_EQ(again.find("garbage"), std::string::npos) << again;
    EXPECT_NE(again.find("\"B\"=\"3\"\n"), std::string::npos) << again;
    EXPECT_NE(again.find("\"c\"=dword:zz\r\n"), std::string::npos) << again;
}

// Asks for paths only and touches no file, so it needs neither the fixture nor a reload. It sets
// and clears the variables itself.
TEST(RegistryLocation, FollowsTheEnvironment) {
    unsetenv("FERRYLIFT_REGISTRY_DIR");
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(fl::RegistryFilePath(HKEY_CURRENT_USER), "/cfg/FerryLift/HKCU.reg");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(fl::RegistryFilePath(HKEY_CURRENT_USER), fl::GetEnv("HOME") + "/.config/FerryLift/HKCU.reg");
    // The machine-wide root has a fixed folder of its own, but the override variable moves both
    // roots.
    EXPECT_EQ(fl::RegistryFilePath(HKEY_LOCAL_MACHINE), "/etc/FerryLift/HKLM.reg");
    setenv("FERRYLIFT_REGISTRY_DIR", "/r", 1);
    EXPECT_EQ(fl::RegistryFilePath(HKEY_LOCAL_MACHINE), "/r/HKLM.reg");
    unsetenv("FERRYLIFT_REGISTRY_DIR");
}

TEST_F(RegistryTest, SystemSettingsLiveUnderTheFerryLiftKey) {
    // Nothing is stored in the fresh folder, so the caller's default comes back.
    EXPECT_EQ(fl::GetSettingString(fl::kSettingPasswordEncodingKey, "default-key-1234"), "default-key-1234");
    EXPECT_EQ(fl::SetSettingString(fl::kSettingPackageDir, "/opt/packages"), ERROR_SUCCESS);
    EXPECT_EQ(fl::GetSettingString(fl::kSettingPackageDir, "/x"), "/opt/packages");
    CString raw;
    // Reads past the settings layer to fix the key and value name under which the setting is
    // stored.
    ASSERT_TRUE(fl::RegReadString(HKEY_CURRENT_USER, "Software\\Norvellen\\FerryLift", "PackageDir", raw));
    EXPECT_EQ(raw, "/opt/packages");
    // Names outside the table are refused, and so is a number for a setting that holds text.
    // Reading that setting as a number gives the caller's default, 7, and not an error.
    EXPECT_EQ(fl::SetSettingString("NoSuchSetting", "x"), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(fl::SetSettingDword(fl::kSettingPackageDir, 1), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(fl::GetSettingDword(fl::kSettingPackageDir, 7), 7u);
    for (size_t i = 0; i < fl::kSettingCount; ++i) {
        // Compares addresses, so the lookup must return the table entry itself. A name listed
        // twice would fail here, because one lookup cannot return both entries.
        EXPECT_EQ(fl::FindSetting(fl::kSettings[i].name), &fl::kSettings[i]);
        // Every setting is listed in the README.
        std::string readme = ReadFile(fltest::SourceDir() + "/platform/README.md");
        // The backquotes belong to the search, so that a name which is part of a longer one does
        // not count as listed.
        EXPECT_NE(readme.find(std::string("`") + fl::kSettings[i].name + "`"), std::string::npos) << fl::kSettings[i].name;
    }
}

}  // namespace

namespace {

// A value continued over many lines, as exports wrap hex data, and many values in one key.
TEST(RegFileFormat, LongContinuedValueReadsBackByteForByte) {
    std::string bytes;
    std::string text = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Blob]\r\n\"Big\"=hex:";
    // Makes 3000 lines of 25 bytes, 75000 in total. The separator with the backslash goes before
    // every line but the first, so the data does not end in a comma.
    for (int line = 0; line < 3000; ++line) {
        if (line) text += ",\\\r\n  ";
        for (int i = 0; i < 25; ++i) {
            // Seven is odd, so the low byte runs through all 256 values before it repeats: 3, 10,
            // 17 and so on. A lost or doubled byte would shift everything after it.
            unsigned char b = static_cast<unsigned char>((line * 25 + i) * 7 + 3);
            bytes += static_cast<char>(b);
            text += fl::Format(i ? ",%02x" : "%02x", b);
        }
    }
    // A value after the long one shows that the reader noticed where the continuation ended.
    text += "\r\n\"After\"=\"x\"\r\n";
    fl::reg::Hive hive;
    ASSERT_TRUE(fl::reg::ParseRegFile(text, "HKEY_CURRENT_USER", hive));
    fl::reg::Key* key = hive.Find("software\\blob");
    ASSERT_NE(key, nullptr);
    fl::reg::Value* big = key->Find("big");
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->type, static_cast<DWORD>(REG_BINARY));
    // A plain comparison with the two sizes as its message, since printing 75000 bytes would bury
    // the result.
    EXPECT_TRUE(big->data == bytes) << big->data.size() << " bytes instead of " << bytes.size();
    ASSERT_NE(key->Find("After"), nullptr);

    // Written back (on one line) and read again, the value is the same.
    fl::reg::Hive again;
    ASSERT_TRUE(fl::reg::ParseRegFile(fl::reg::FormatRegFile(hive, "HKEY_CURRENT_USER"), "HKEY_CURRENT_USER", again));
    ASSERT_NE(again.Find("Software\\Blob"), nullptr);
    EXPECT_TRUE(again.Find("Software\\Blob")->Find("Big")->data == bytes);
}

// What is kept reads back the same after a write, wherever the reader met it: a second
// write gives the same text, and no kept line turns into a value (or the other way).
TEST(RegFileFormat, KeptLinesReadBackTheSameAfterAWrite) {
    using namespace std::string_literals;
    // The s suffix on the last entry matters: it makes a std::string of the full length, whereas a
    // plain literal would be cut at its first zero byte.
    const std::string texts[] = {
        "REGEDIT4\n[HKEY_CURRENT_USER\\K]\n\"a\"=hex:01,\\",            // continued at the end of the file
        "REGEDIT4\n[HKEY_CURRENT_USER\\K]\n\"a\"=junk\\\n\n\"b\"=\"1\"\n", // continued by an empty line
        "REGEDIT4\n\"outside\"=\"1\"\n[HKEY_CURRENT_USER\\K]\n\"v\"=\"1\"\n",
        "REGEDIT4\n[-HKEY_CURRENT_USER\\K]\n\"after a removal\"=\"1\"\n[HKEY_CURRENT_USER\\K]\n\"v\"=\"2\"\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\K]\n\"b\"=bad\n\"b\"=\"good\"\n\"c\"=\"good\"\n\"c\"=bad\n",
        "REGEDIT4\n[HKEY_USERS\\X]\n\"v\"=\"1\"\n[HKEY_CURRENT_USER\\K]\n; c\n\"v\"=\"1\"\nREGEDIT4\n",
        "; a comment before the header\nREGEDIT4\n[HKEY_CURRENT_USER\\K]\n\"v\"=\"1\"\n",
        // Found by the fuzz target (its corpus holds it too): a header that cannot be read,
        // continued twice by the blank line and the blank last line of the file. Written
        // before the keys, it took the blank line before the next key with it on each read,
        // so every save made the file one line longer.
        "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Softwarefications]\r\n\"Sourc]_1_Natiame\"=\"\xb8\x9e\x96\x91 "
        "\x12\x12\x12\x12\x12\x12\x12\x12*\x12\x12"
        "DS\\\"\"\r\n\"SoREGEDurcxxxxxxxxxxx_Nemj\"=\"MaEEEin \\\"DS\x00\x00\x00\x00\x00\x00\x00\x02\\\"\"\r\n"
        "\"So\n@=HKEY_CURRENT_U\xc2\xc2\xc2\"\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
        "\x00\x00\x00\x00\x00\x00ult\"\r\n\"Blob\"=hex:01,02,\\\r\n \r\n\"Blob\"\x00\x00\x00\x00\x00\x00ult\"\r\n"
        "\"Blob\"=hSoftwaIT4\r\n[HKE[H\n[-;crer\xff\xf5\\\\\r\n "s,
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        // The text is read into first, written, read into second and written again. Equal texts
        // show that saving has settled; the loop then checks that the keys found at first still
        // hold the same values.
        fl::reg::Hive first, second;
        ASSERT_TRUE(fl::reg::ParseRegFile(text, "HKEY_CURRENT_USER", first));
        const std::string written = fl::reg::FormatRegFile(first, "HKEY_CURRENT_USER");
        ASSERT_TRUE(fl::reg::ParseRegFile(written, "HKEY_CURRENT_USER", second));
        EXPECT_EQ(fl::reg::FormatRegFile(second, "HKEY_CURRENT_USER"), written);
        for (const auto& [upper, a] : first.keys) {
            if (!a.listed && a.values.empty()) continue;   // only implied by a subkey: not written
            fl::reg::Key* b = second.Find(a.path);
            ASSERT_NE(b, nullptr) << a.path;
            ASSERT_EQ(a.values.size(), b->values.size()) << written;
            for (size_t i = 0; i < a.values.size(); ++i) {
                EXPECT_EQ(a.values[i].name, b->values[i].name);
                EXPECT_EQ(a.values[i].data, b->values[i].data);
            }
        }
    }
    // The last line of a file, continued, is written last again: nothing can continue it.
    fl::reg::Hive hive;
    ASSERT_TRUE(fl::reg::ParseRegFile(texts[0], "HKEY_CURRENT_USER", hive));
    // The literal "1" takes two bytes with its terminator, and the length 2 keeps both, as REG_SZ
    // data needs. Z sorts after K, so writing the keys in order alone would put it after the
    // continued line.
    hive.Ensure("Z", true).Set("v", REG_SZ, std::string("1", 2));
    const std::string written = fl::reg::FormatRegFile(hive, "HKEY_CURRENT_USER");
    // The expected ending is 13 characters long, counting the backslash and the line feed.
    EXPECT_EQ(written.substr(written.size() - 13), "\"a\"=hex:01,\\\n") << written;
}

TEST(RegFileFormat, ValuesKeepTheirOrderThroughReplaceAndRemove) {
    std::string text = "REGEDIT4\n[HKEY_CURRENT_USER\\K]\n";
    // 5000 values go in; the lines added below replace one in place, remove two, name one that
    // does not exist and append one. That leaves 5000 - 2 + 1 = 4999.
    for (int i = 0; i < 5000; ++i) text += fl::Format("\"v%d\"=dword:%08x\n", i, i);
    text += "\"V10\"=\"replaced\"\n\"v3\"=-\n\"v4999\"=-\n\"missing\"=-\n\"new\"=\"last\"\n";
    fl::reg::Hive hive;
    ASSERT_TRUE(fl::reg::ParseRegFile(text, "HKEY_CURRENT_USER", hive));
    fl::reg::Key* key = hive.Find("K");
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(key->values.size(), 4999u);
    // With v3 gone, what followed it moves down by one: v4 is at 3, v10 at 9 and v4998 at 4997.
    // The new value comes last, at 4998.
    struct Expect {
        size_t at;
        const char* name;
    } order[] = {{0, "v0"}, {3, "v4"}, {9, "v10"}, {4997, "v4998"}, {4998, "new"}};
    for (const Expect& e : order) EXPECT_EQ(key->values[e.at].name, e.name) << e.at;
    // Nine bytes are the eight letters and the terminating zero. The replacement also turned a
    // number into text without moving the value.
    EXPECT_EQ(key->Find("v10")->data, std::string("replaced", 9));   // the first spelling of the name stays
    EXPECT_EQ(key->Find("v3"), nullptr);
    // Compares addresses, so lookup by name must agree with the position in the list after the
    // removals.
    EXPECT_EQ(key->Find("V4998"), &key->values[4997]);
    // Removing the first value shifts all the others, so the two lookups below would fail if
    // positions remembered by name were not brought up to date.
    EXPECT_TRUE(key->Erase("V0"));
    EXPECT_FALSE(key->Erase("v0"));
    EXPECT_EQ(key->Find("new"), &key->values.back());
    EXPECT_EQ(key->Find("v1"), &key->values.front());
}

}  // namespace
