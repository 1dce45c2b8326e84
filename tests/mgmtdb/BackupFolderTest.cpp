/*
 * Checks, against real folders on disk, how a gateway entry stores downloaded files, takes in
 * loader settings and a configuration, and packs its temporary folder into a backup package. The
 * base fixture registers a new datasource for each test and installs a document factory, so load
 * results, capabilities and messages come from one global state that the tests set. A derived
 * fixture adds a directory outside the datasource, plants links, files and open modes on the way
 * to the backup folders, and sends a download, a package and an extraction through them. Results
 * are judged by return value, message text and the files left behind.
 */
#include "mgmtdb/BackupFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

#include "link/CfgDocument.h"
#include "link/XferStream.h"
#include "link/packages/CPackage.h"
#include "mgmtdb/CDataSource.h"
#include "mgmtdb/CDataSourceList.h"
#include "mgmtdb/CGatewayEntry.h"
#include "platform/Registry.h"
#include "tests/mgmtdb/ReportLines.h"
#include "tests/support/TestSupport.h"

namespace {

using fltest::ReadFile;

// Shared by the FakeDoc instances, because the factory hands out documents to which the test holds
// no pointer. A test sets the outcome of the next load here and reads back the text and keys that
// arrived.
struct FakeDocState {
    std::set<std::string> capabilities;
    bool loads = true;
    std::string loaded;
    std::string keys;
    // Returned after a successful load as well as a failed one, so it can turn up as a warning or
    // as the reason for a failure.
    std::string message = "2 warnings";
};
FakeDocState g_doc;

class FakeDoc : public CCfgDocument {
public:
    int DocCreateDefaultSections() override { return 1; }
    void DocSetKeysText(const char* keys) override { g_doc.keys = keys; }
    // Records exactly the given number of bytes and never parses them; the loads flag alone
    // decides success.
    int DocLoad(const char* text, size_t length) override {
        g_doc.loaded.assign(text, length);
        return g_doc.loads ? 1 : 0;
    }
    CString DocMessageText() const override { return g_doc.message.c_str(); }
    bool DocHasCapability(const char* name) const override { return g_doc.capabilities.count(name) != 0; }
};

using Reports = xfertest::ReportLines;

class BackupFolderTest : public ::testing::Test {
protected:
    // The registry directory has to be in the environment before the reload, and both before the
    // entry is built. Resetting g_doc last gives every test a document that loads and has no
    // capabilities.
    void SetUp() override {
        setenv("FERRYLIFT_REGISTRY_DIR", regDir.path().c_str(), 1);
        fl::RegistryReload();
        // The datasource list is reached through a global accessor and TearDown takes nothing out
        // of it, so a running number keeps names apart: BackupDs0, BackupDs1 and so on.
        static int n = 0;
        dsName = "BackupDs" + std::to_string(n++);
        ASSERT_GE(GetDataSourceList().Add(dsName.c_str(), dbDir.path().c_str(), CDataSourceList::kFlagOpen, ""), 0);
        entry = std::make_unique<CGatewayEntry>(dsName.c_str());
        entry->SetName("gw1");
        entry->SetIPAddressText("192.0.2.9");
        CfgDocument_SetFactory([]() -> CCfgDocument* { return new FakeDoc; });
        g_doc = FakeDocState{};
    }
    // Undoes SetUp for the next test: the factory would otherwise go on making fake documents. The
    // entry is destroyed while this test's registry directory is still set, and the reload has to
    // follow unsetenv to happen without it.
    void TearDown() override {
        CfgDocument_SetFactory(nullptr);
        entry.reset();
        unsetenv("FERRYLIFT_REGISTRY_DIR");
        fl::RegistryReload();
    }
    // The closing slash matters: file names are appended directly, and the expected messages show
    // the folder with it, followed by a full stop.
    std::string EntryFolder() const { return dbDir.path() + "/backup/gw1/"; }
    std::string TempFolder() const { return EntryFolder() + "temp/"; }
    // Saves without a stop flag; tests that need one call SaveDownloadedFile themselves.
    int Save(const std::string& name, const std::string& bytes, CString* message) {
        return entry->SaveDownloadedFile(name.c_str(), reinterpret_cast<const uint8_t*>(bytes.data()),
                                         uint32_t(bytes.size()), message);
    }

    fltest::TempDir regDir, dbDir;
    std::string dsName;
    std::unique_ptr<CGatewayEntry> entry;
};

// The table has 13 rows, 0 to 12, and index 13 gives null instead of reading beyond it. Lookup by
// name ignores case, and entryFolder tells files kept in the entry folder from those that go to
// its temp folder.
TEST(BackupFiles, TheTableAndTheLoaderSettings) {
    EXPECT_STREQ(Backup_FileAt(0)->name, "license.lic");
    EXPECT_STREQ(Backup_FileAt(12)->name, "pcisupp.dat");
    EXPECT_EQ(Backup_FileAt(13), nullptr);
    ASSERT_NE(Backup_FindFile("FWCORE.CFX"), nullptr);
    EXPECT_FALSE(Backup_FindFile("FWCORE.CFX")->entryFolder);
    EXPECT_TRUE(Backup_FindFile("Core.Cfg")->entryFolder);
    EXPECT_EQ(Backup_FindFile("notes.txt"), nullptr);
    // What the text does not give falls back to COM1 and 9600 baud, except that the model SOFTWARE
    // leaves the port empty. A line splits at its first equals sign, so "FirewallType=a=b" yields
    // the model "a=b", and blanks around the line are dropped. A baud rate of " x" is no number
    // and gives 9600, while SerialConsoleComPort without a value clears the port.
    const struct {
        const char* text;
        const char* model;
        const char* port;
        uint32_t baud;
    } cases[] = {
        {"SerialConsoleBaudRate=38400\r\n", "", "COM1", 38400},
        {"FirewallType=SOFTWARE\r\n", "SOFTWARE", "", 9600},
        {"SerialConsoleBaudRate=19200\nSerialConsoleComPort=COM2\n", "", "COM2", 19200},
        {"FirewallType=WH-300\n", "WH-300", "COM1", 9600},
        {"  FirewallType=a=b  \nSerialConsoleBaudRate= x\n", "a=b", "COM1", 9600},
        {"SerialConsoleBaudRate\n", "", "COM1", 9600},
        {"FirewallType\nSerialConsoleComPort\nother=1\n", "", "", 9600},
    };
    for (const auto& c : cases) {
        CString model, port;
        // Starts at a value no case expects, so a 9600 must have been written by the call.
        uint32_t baud = 0;
        Backup_ReadLoaderSettings(c.text, std::strlen(c.text), &model, &port, &baud);
        EXPECT_STREQ(model, c.model) << c.text;
        EXPECT_STREQ(port, c.port) << c.text;
        EXPECT_EQ(baud, c.baud) << c.text;
    }
}

TEST_F(BackupFolderTest, FilesAreStoredByteForByteWhereTheTableSays) {
    CString message;
    // Every byte value from 0 to 255 and then mixed line ends: stopping at the NUL or translating
    // newlines would change the result.
    std::string binary;
    for (int i = 0; i < 256; ++i) binary.push_back(char(i));
    binary += "\r\n\n\r";
    ASSERT_EQ(Save("FWCORE.CFX", binary, &message), 1) << message.GetString();
    EXPECT_EQ(message, CString(("The file \"FWCORE.CFX\" was successfully saved in:\r\n" + TempFolder() + ".").c_str()));
    EXPECT_EQ(ReadFile(TempFolder() + "FWCORE.CFX"), binary);
    // Only the owner may read or write the stored file, and only the owner may enter the folder.
    struct stat st {};
    ASSERT_EQ(stat((TempFolder() + "FWCORE.CFX").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(TempFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Another spelling replaces the file instead of standing beside it.
    ASSERT_EQ(Save("fwcore.cfx", "second", &message), 1);
    EXPECT_EQ(ReadFile(TempFolder() + "fwcore.cfx"), "second");
    // Looks for the first spelling by itself, which tells the two names apart only on a file
    // system that distinguishes case.
    struct stat gone {};
    EXPECT_NE(stat((TempFolder() + "FWCORE.CFX").c_str(), &gone), 0);
    // A configuration with CR LF is stored unchanged; the files the system writes translate.
    ASSERT_EQ(Save("fwcore.cfg", "a\r\nb\r\n", &message), 1);
    EXPECT_EQ(ReadFile(TempFolder() + "fwcore.cfg"), "a\r\nb\r\n");
    // This name goes to the entry folder and is written with LF turned into CR LF: the 4 bytes of
    // "x\ny\n" become 6.
    ASSERT_EQ(Save("core.cfg", "x\ny\n", &message), 1);
    EXPECT_EQ(ReadFile(EntryFolder() + "core.cfg"), "x\r\ny\r\n");
    EXPECT_EQ(Save("notes.txt", "x", &message), 0);
    EXPECT_EQ(message, CString("The file \"notes.txt\" has an unknown filetype"));
    // The file name is in the table here, so the refusal can only come from the datasource lookup.
    CGatewayEntry stray("NoSuchDs");
    stray.SetName("gw");
    EXPECT_EQ(stray.SaveDownloadedFile("cli.cfx", reinterpret_cast<const uint8_t*>("x"), 1, &message), 0);
    EXPECT_EQ(message, CString("Failed to find datasource \"NoSuchDs\""));
}

TEST_F(BackupFolderTest, ALargeDownloadIsStoredWithoutASecondCopyInMemory) {
    // The process's peak resident size may grow by what the save itself needs, not by the
    // file once more (a 256 MiB download peaked near 512 MiB).
    const size_t size = size_t(48) << 20;
    // Built before the first measurement, so the 48 MiB of the source buffer are already part of
    // the peak.
    std::string bytes(size, '\0');
    // Marks each 4096-byte step with its number modulo 256, so a piece stored in the wrong place
    // would be noticed in an otherwise zero file.
    for (size_t i = 0; i < size; i += 4096) bytes[i] = char(i >> 12);
    rusage before {};
    getrusage(RUSAGE_SELF, &before);
    CString message;
    ASSERT_EQ(Save("fwcore.exe", bytes, &message), 1) << message.GetString();
    // The peak never goes down, so it must be read before ReadFile below loads the whole file
    // again and raises it.
    rusage after {};
    getrusage(RUSAGE_SELF, &after);
    const long grownKiB = after.ru_maxrss - before.ru_maxrss;
    // Linux gives ru_maxrss in KiB. The limit is a quarter of the file: 48 MiB are 49152 KiB, so
    // growth must stay under 12288 KiB, where a second copy would add about 49152.
    EXPECT_LT(grownKiB, long(size / 1024 / 4)) << "peak grew by " << grownKiB << " KiB";
    struct stat st {};
    ASSERT_EQ(stat((TempFolder() + "fwcore.exe").c_str(), &st), 0);
    EXPECT_EQ(size_t(st.st_size), size);
    // A plain truth check, so that a mismatch does not print 48 MiB twice.
    EXPECT_TRUE(ReadFile(TempFolder() + "fwcore.exe") == bytes);
}

// A save asked to stop (the conversion page's Back, Cancel or close box) ends before its next
// megabyte: the file it replaces stays as it was and nothing is left beside it. Asked before it
// begins, not one byte goes out; unstopped, the same save replaces the file.
TEST_F(BackupFolderTest, AStoppedSaveLeavesTheFolderAsItWas) {
    CString message;
    ASSERT_EQ(Save("core.cfg", "old\n", &message), 1) << message.GetString();
    // Three megabytes, so the save spans several of its steps. There is no newline in it, so the
    // translation done for core.cfg leaves the bytes alone and the file can be compared with them
    // directly at the end.
    const std::string bytes(size_t(3) << 20, 'x');
    // Already set when the save is called, so this covers the stop before the first byte.
    std::atomic<bool> stop{true};
    EXPECT_EQ(entry->SaveDownloadedFile("core.cfg", reinterpret_cast<const uint8_t*>(bytes.data()),
                                        uint32_t(bytes.size()), &message, &stop),
              0);
    EXPECT_EQ(message, CString((EntryFolder() + "core.cfg: stopped").c_str()));
    EXPECT_EQ(ReadFile(EntryFolder() + "core.cfg"), "old\r\n");
    // A half-written file under another name would show up in this listing. It also shows that
    // saving core.cfg does not create the temp folder.
    std::vector<std::string> files;
    for (const auto& file : std::filesystem::directory_iterator(EntryFolder())) files.push_back(file.path().filename());
    EXPECT_EQ(files, std::vector<std::string>{"core.cfg"});
    stop = false;
    ASSERT_EQ(entry->SaveDownloadedFile("core.cfg", reinterpret_cast<const uint8_t*>(bytes.data()),
                                        uint32_t(bytes.size()), &message, &stop),
              1)
        << message.GetString();
    EXPECT_TRUE(ReadFile(EntryFolder() + "core.cfg") == bytes);
}

// The folders of a save are resolved where the datasource list lives (the window's thread)
// and handed over: the save itself reads neither the entry nor the list, so the list may
// change meanwhile. The file goes to the folder resolved, the message names it, and a name
// the table does not hold is refused before a folder is opened.
TEST_F(BackupFolderTest, ASaveGoesToTheFoldersResolvedBeforeItWhateverTheListSaysSince) {
    CString message;
    BackupFolders folders;
    EXPECT_EQ(entry->OpenSaveFolders("notes.txt", &folders, &message), 0);
    EXPECT_EQ(message, CString("The file \"notes.txt\" has an unknown filetype"));
    // The refused name must leave the holder without an open entry folder.
    EXPECT_FALSE(folders.Has(BackupFolders::entry));
    ASSERT_EQ(entry->OpenSaveFolders("core.cfg", &folders, &message), 1) << message.GetString();
    CDataSourceList& list = GetDataSourceList();
    // Runs from the end down, so that removing an item does not shift the indices still to be
    // visited.
    for (int i = list.GetCount() - 1; i >= 0; --i)
        if (list.GetAt(i)->GetName().CompareNoCase(dsName.c_str()) == 0) list.Remove(i);
    ASSERT_EQ(list.Find(dsName.c_str()), nullptr);
    // Calls the storing step directly with the folders opened above; going through the entry would
    // look up the datasource again and fail, as the last save here does.
    ASSERT_EQ(Backup_SaveFile(folders, "core.cfg", reinterpret_cast<const uint8_t*>("a\nb\n"), 4, &message), 1)
        << message.GetString();
    EXPECT_EQ(message, CString(("The file \"core.cfg\" was successfully saved in:\r\n" + EntryFolder() + ".").c_str()));
    EXPECT_EQ(ReadFile(EntryFolder() + "core.cfg"), "a\r\nb\r\n");
    // Resolved now, the same save finds no datasource.
    EXPECT_EQ(Save("core.cfg", "c\n", &message), 0);
    EXPECT_EQ(message, CString(("Failed to find datasource \"" + dsName + "\"").c_str()));
}

TEST_F(BackupFolderTest, LoaderSettingsWriteTheDeviceFile) {
    Reports reports;
    // The model holds markup characters and the single byte 0xE9, none of which may appear
    // unchanged in the XML written from it.
    std::string settings = "FirewallType=WH <\"big\"> \xe9\r\nSerialConsoleBaudRate=57600\r\n";
    ASSERT_EQ(entry->FileDownloaded(&reports, "fwldr.cfg", reinterpret_cast<const uint8_t*>(settings.data()),
                                    uint32_t(settings.size())),
              1);
    // The brackets and quotes become entities and the byte 0xE9 becomes the UTF-8 pair C3 A9.
    // Values the settings do not supply stay as empty attributes, and no line end follows the
    // element.
    EXPECT_EQ(ReadFile(EntryFolder() + "device.cfg"),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Wardhollow SchemaVersion=\"9.15.00\" "
              "HWModel=\"WH &lt;&quot;big&quot;&gt; \xc3\xa9\" RegistrationKey=\"\" ProductionDate=\"\" HWSerial=\"\" />");
    // The settings file itself keeps its raw bytes, 0xE9 included.
    EXPECT_EQ(ReadFile(TempFolder() + "fwldr.cfg"), settings);
    // The settings name no port, so the entry gets the default, while the baud rate comes from the
    // text.
    EXPECT_STREQ(entry->m_consolePort, "COM1");
    EXPECT_EQ(entry->m_consoleBaud, 57600u);
    // Both saves are told in one report line, so the two searches below look into the same text.
    ASSERT_EQ(reports.lines.size(), 1u);
    EXPECT_EQ(reports.lines[0].level, 4);
    EXPECT_EQ(reports.lines[0].code, 3);
    EXPECT_NE(reports.lines[0].text.find("\"device.cfg\" was successfully saved"), std::string::npos);
    EXPECT_NE(reports.lines[0].text.find("\"fwldr.cfg\" was successfully saved"), std::string::npos);
}

TEST_F(BackupFolderTest, TheDownloadedConfigurationBecomesTheDocument) {
    Reports reports;
    // Four keys of 32 characters each reach the document as one text of 4 * 32 = 128 characters,
    // which the size check below relies on.
    entry->SetKeys("00112233445566778899AABBCCDDEEFF", "00112233445566778899AABBCCDDEEFF",
                   "00112233445566778899AABBCCDDEEFF", "00112233445566778899AABBCCDDEEFF");
    std::string cfg = "[SETTINGS]\r\nFoo=1\r\n";
    ASSERT_EQ(entry->ConfigDownloaded(&reports, reinterpret_cast<const uint8_t*>(cfg.data()), uint32_t(cfg.size())), 1);
    EXPECT_EQ(g_doc.loaded, cfg);
    EXPECT_EQ(g_doc.keys.size(), 128u);
    EXPECT_TRUE(entry->HasConfigDocument());
    EXPECT_EQ(reports.lines.back().text, "The downloaded configuration was successfully loaded");
    // The document's message arrives as a line of its own with code 5. All lines are searched,
    // because only the success line has a fixed place, the last.
    bool warned = false;
    for (auto& l : reports.lines) warned |= l.code == 5 && l.text == "2 warnings";
    EXPECT_TRUE(warned);
    for (auto& l : reports.lines) EXPECT_EQ(l.text.find("00112233"), std::string::npos) << "no key in a report";

    // The same entry now loads a second time and fails. The document from the first load must not
    // survive, and the document's message becomes the reason in the last report line.
    g_doc.loads = false;
    g_doc.message = "line 2: bad";
    Reports failed;
    ASSERT_EQ(entry->ConfigDownloaded(&failed, reinterpret_cast<const uint8_t*>(cfg.data()), uint32_t(cfg.size())), 0);
    EXPECT_FALSE(entry->HasConfigDocument());
    EXPECT_EQ(failed.lines.back().text, "Failed to parse the downloaded file \"fwcore.cfg\"\r\nReason: line 2: bad.");
}

TEST_F(BackupFolderTest, TheBackupPackageHoldsTheNonEmptyFilesAndTheTemporaryFolderGoes) {
    // The platform follows from the document's capability: IXP gives 1, X86 gives 2, and neither
    // gives 0 together with an error.
    const struct {
        std::set<std::string> caps;
        const char* platform;
        bool platformError;
    } cases[] = {{{"IXP"}, "1", false}, {{"X86"}, "2", false}, {{}, "0", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.platform);
        CString message;
        // Saved anew in every pass, because making the package removes the temp folder with all it
        // holds.
        ASSERT_EQ(Save("fwcore.exe", std::string(3000, 'e'), &message), 1);
        ASSERT_EQ(Save("license.lic", "lic\r\n", &message), 1);
        ASSERT_EQ(Save("cli.cfx", "", &message), 1);   // empty: left out
        // Written straight to disk, as Save would refuse the name. It must not get into the
        // package merely because it lies in the folder.
        fltest::WriteFile(TempFolder() + "stray.bin", "not in the table");
        g_doc.capabilities = c.caps;
        entry->SetCfgDocument(new FakeDoc);
        // Without a platform the package is still written, but the answer is a failure with
        // no word of success.
        ASSERT_EQ(entry->CreateBackupPackage(&message), c.platformError ? 0 : 1) << message.GetString();
        EXPECT_EQ(std::string(message).find("Failed to determine platform") != std::string::npos, c.platformError);
        EXPECT_EQ(std::string(message).find("The backup package \"gw1.pkg\" was successfully created and saved in:\r\n" +
                                            EntryFolder() + ".") != std::string::npos,
                  !c.platformError);
        // The temp folder has to go in the failing pass too, not just after success.
        struct stat st {};
        EXPECT_NE(stat(TempFolder().c_str(), &st), 0);   // gone
        // A separate Python script reads the package back, so the writing code is not checked by
        // its own reader.
        fltest::CommandResult r = fltest::RunCommand(
            {fltest::Python(), fltest::SourceDir() + "/tests/link/fpkg.py", "read", EntryFolder() + "gw1.pkg"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find("checksum ok"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("fwcore.exe"), std::string::npos);
        EXPECT_NE(r.out.find("license.lic"), std::string::npos);
        EXPECT_EQ(r.out.find("cli.cfx"), std::string::npos);
        EXPECT_EQ(r.out.find("stray.bin"), std::string::npos);
        // The platform is stored as eight digits: "record 3 00000001" for IXP and "record 3
        // 00000000" when none was determined.
        EXPECT_NE(r.out.find("record 3 0000000" + std::string(c.platform)), std::string::npos) << r.out;
    }
    CGatewayEntry stray("NoSuchDs");
    stray.SetName("gw");
    CString message;
    EXPECT_EQ(stray.CreateBackupPackage(&message), 0);
    EXPECT_EQ(message, CString("Error creating backup package:\r\nFailed to find datasource \"NoSuchDs\""));
}

// What someone else who may write to the datasource folder can plant on the backup road,
// and each road that goes through it: a download stored in the backup folders, the backup
// package made from the temporary folder, and a package unpacked into that folder (the
// upload and restore pages open the folders as the entry does and extract into them).
class PlantedBackupTest : public BackupFolderTest {
protected:
    // The values 0, 1 and 2 index refusedOn in the table of cases, so their order must match the
    // order of the flags there.
    enum Road { download, package, extraction };
    // Everything under a folder, links as their targets' text, without following any.
    static std::map<std::string, std::string> Snapshot(const std::string& root) {
        std::map<std::string, std::string> files;
        for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
            const std::string rel = e.path().string().substr(root.size());
            // Asked first, because is_regular_file follows a link and would read the target's
            // bytes. The iterator does not descend into linked folders either.
            if (e.is_symlink())
                files[rel] = "-> " + std::filesystem::read_symlink(e.path()).string();
            else if (e.is_regular_file())
                files[rel] = ReadFile(e.path().string());
            else
                files[rel] = "(folder)";
        }
        return files;
    }
    // Brings both sides back to a known state. A planted link is removed as a link, leaving its
    // target alone, and the outside folder is then rebuilt with the names the roads use, so a
    // followed link would find something to read or overwrite.
    void Clear() {
        std::error_code ignored;
        std::filesystem::remove_all(dbDir.path() + "/backup", ignored);
        std::filesystem::remove_all(outside.path() + "/dir", ignored);
        ASSERT_EQ(mkdir(Outside("dir").c_str(), 0700), 0);
        // What a followed link would pack or overwrite.
        fltest::WriteFile(Outside("dir/fwcore.cfx"), kSecret);
        fltest::WriteFile(Outside("dir/gw1.pkg"), kSecret);
        fltest::WriteFile(Outside("dir/license.lic"), kSecret);
    }
    std::string Outside(const std::string& rel) const { return outside.path() + "/" + rel; }
    std::string Db(const std::string& rel) const { return dbDir.path() + "/" + rel; }
    // Creates the levels from the top down: "backup/gw1/temp" makes backup, then backup/gw1, then
    // backup/gw1/temp. An empty name makes nothing, and a level that already exists is left as it
    // is because the result of mkdir is not looked at.
    void MakeFolders(const std::string& rel) {
        std::string path = dbDir.path();
        size_t start = 0;
        while (start < rel.size()) {
            size_t slash = rel.find('/', start);
            path += "/" + rel.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            mkdir(path.c_str(), 0700);
            start = slash == std::string::npos ? rel.size() : slash + 1;
        }
    }
    // A backup package of one file, made apart, for the extraction road.
    std::string BackupPackage() {
        // The text differs from the secret, so this file's bytes in the backup folder do not count
        // as a leak.
        fltest::WriteFile(made.file("fwcore.cfx"), "from the package");
        CPackage pkg;
        EXPECT_TRUE(pkg.Create(made.file("made.pkg").c_str(), TRUE, 2));
        EXPECT_TRUE(pkg.AddFile(made.file("fwcore.cfx").c_str(), "fwcore.cfx", 0));
        EXPECT_TRUE(pkg.AddChecksum());
        return made.file("made.pkg");
    }
    // Runs one road; 1 when it went through, with its message.
    int Run(Road road, CString* message) {
        switch (road) {
            case download:
                return Save("fwcore.cfx", "downloaded", message);
            case package:
                return entry->CreateBackupPackage(message);
            // Opens the folders first, so a bad level is refused before the package is touched.
            // Extraction then works on the descriptor of the folder that was opened and is given
            // its path as well.
            case extraction: {
                BackupFolders folders;
                if (!entry->OpenBackupFolders(&folders, true, message)) return 0;
                CPackage pkg;
                pkg.Create(packagePath.c_str(), FALSE, 0);
                const CString& temp = folders.Path(BackupFolders::temp);
                if (pkg.ExtractAt(folders.Fd(BackupFolders::temp), temp, PackageTrust::Backup)) return 1;
                *message = pkg.GetErrorText();
                return 0;
            }
        }
        return 0;
    }
    // A text that occurs nowhere else in these tests, so finding it below the datasource folder
    // proves that a link was followed. Snapshot records links by their target name, so a link
    // still lying there does not count.
    static constexpr const char* kSecret = "secret bytes from outside";
    // The package is made in a directory of its own, which keeps it out of the snapshots of the
    // outside one.
    fltest::TempDir outside, made;
    std::string packagePath;
};

TEST_F(PlantedBackupTest, PlantedLinksAndOpenFoldersAreRefusedOnEveryRoad) {
    packagePath = BackupPackage();
    entry->SetCfgDocument(new FakeDoc);
    g_doc.capabilities = {"X86"};
    const struct {
        const char* what;
        const char* folders;    // made first (0700)
        const char* link;       // a link planted at this name ...
        const char* target;     // ... to this name outside
        const char* file;       // a file planted at this name instead of a folder
        const char* modeOf;     // a folder given another mode
        // Each mode used leaves a write bit to someone else: 0707 has it for others, 0770 and 0720
        // for the group.
        mode_t mode;
        const char* refused;    // the level the message names; null where the road goes through
        // Indexed by Road. For the link at gw1.pkg the flags are {false, true, false}: only
        // packing writes that name, while a download and an extraction work in temp and never meet
        // it.
        bool refusedOn[3];      // download, package, extraction
    } cases[] = {
        {"backup is a link", "", "backup", "dir", nullptr, nullptr, 0, "backup", {true, true, true}},
        {"the entry folder is a link", "backup", "backup/gw1", "dir", nullptr, nullptr, 0, "backup/gw1",
         {true, true, true}},
        {"the temporary folder is a link", "backup/gw1", "backup/gw1/temp", "dir", nullptr, nullptr, 0,
         "backup/gw1/temp", {true, true, true}},
        {"backup is a file", "", nullptr, nullptr, "backup", nullptr, 0, "backup", {true, true, true}},
        {"the entry folder is open to others", "backup/gw1", nullptr, nullptr, nullptr, "backup/gw1", 0707,
         "backup/gw1", {true, true, true}},
        {"the temporary folder is open to the group", "backup/gw1/temp", nullptr, nullptr, nullptr,
         "backup/gw1/temp", 0770, "backup/gw1/temp", {true, true, true}},
        {"backup is open to the group", "backup", nullptr, nullptr, nullptr, "backup", 0720, "backup",
         {true, true, true}},
        // A file link in the folder: replaced by a store, refused by the packer, never followed.
        {"a file link in temp", "backup/gw1/temp", "backup/gw1/temp/fwcore.cfx", "dir/fwcore.cfx", nullptr, nullptr,
         0, "backup/gw1/temp/fwcore.cfx", {false, true, false}},
        {"the package is a link", "backup/gw1/temp", "backup/gw1/gw1.pkg", "dir/gw1.pkg", nullptr, nullptr, 0,
         "backup/gw1/gw1.pkg", {false, true, false}},
    };
    for (const auto& c : cases) {
        // Each road starts from folders built afresh, since one that goes through changes or
        // removes them.
        for (Road road : {download, package, extraction}) {
            SCOPED_TRACE(std::string(c.what) + ", road " + std::to_string(int(road)));
            Clear();
            MakeFolders(c.folders);
            if (c.link) {
                ASSERT_EQ(symlink(Outside(c.target).c_str(), Db(c.link).c_str()), 0);
            }
            if (c.file) fltest::WriteFile(Db(c.file), "a file");
            // A file to pack, where the road can put one.
            if (road == package) {
                // Uses lstat, so a link planted at temp is not taken for a folder; otherwise the
                // test itself would write the file outside.
                struct stat st {};
                if (lstat(Db("backup/gw1/temp").c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                    fltest::WriteFile(Db("backup/gw1/temp/license.lic"), "lic");
            }
            // Done last and with chmod, which sets the exact mode whatever the umask is.
            if (c.modeOf) {
                ASSERT_EQ(chmod(Db(c.modeOf).c_str(), c.mode), 0);
            }
            // Taken after the planting, so any difference later is the work of the road alone.
            const auto before = Snapshot(outside.path());
            CString message;
            const int result = Run(road, &message);
            EXPECT_EQ(result, c.refusedOn[road] ? 0 : 1) << message.GetString();
            if (c.refusedOn[road]) {
                // The message must give the full path of the level at fault, not just say that
                // something failed.
                EXPECT_NE(std::string(message).find(Db(c.refused)), std::string::npos) << message.GetString();
            }
            EXPECT_EQ(Snapshot(outside.path()), before) << "nothing is written outside";
            // Nothing from outside reaches the backup folders, a package included.
            for (const auto& [name, bytes] : Snapshot(dbDir.path()))
                EXPECT_EQ(bytes.find(kSecret), std::string::npos) << name;
            if (c.modeOf) chmod(Db(c.modeOf).c_str(), 0700);
        }
    }
}

TEST_F(PlantedBackupTest, AFolderOfAnotherUserIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    // One level at a time gets another owner while the other two stay the user's own, so each
    // level has to be checked for itself.
    for (const char* level : {"backup", "backup/gw1", "backup/gw1/temp"}) {
        SCOPED_TRACE(level);
        Clear();
        MakeFolders("backup/gw1/temp");
        ASSERT_EQ(chown(Db(level).c_str(), 65534, 65534), 0);
        CString message;
        EXPECT_EQ(Save("fwcore.cfx", "downloaded", &message), 0);
        const std::string refused = Db(level) + ": the folder is not the user's own or others may write to it";
        EXPECT_EQ(message, CString(refused.c_str()));
        EXPECT_FALSE(std::filesystem::exists(Db("backup/gw1/temp/fwcore.cfx")));
    }
}

}  // namespace
