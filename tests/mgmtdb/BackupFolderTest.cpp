#include "mgmtdb/BackupFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

#include "link/CfgDocument.h"
#include "link/XferStream.h"
#include "mgmtdb/CDataSource.h"
#include "mgmtdb/CDataSourceList.h"
#include "mgmtdb/CGatewayEntry.h"
#include "platform/Registry.h"
#include "tests/mgmtdb/ReportLines.h"
#include "tests/support/TestSupport.h"

namespace {

using fltest::ReadFile;

struct FakeDocState {
    std::set<std::string> capabilities;
    bool loads = true;
    std::string loaded;
    std::string keys;
    std::string message = "2 warnings";
};
FakeDocState g_doc;

class FakeDoc : public CCfgDocument {
public:
    int DocCreateDefaultSections() override { return 1; }
    void DocSetKeysText(const char* keys) override { g_doc.keys = keys; }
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
    void SetUp() override {
        setenv("FERRYLIFT_REGISTRY_DIR", regDir.path().c_str(), 1);
        fl::RegistryReload();
        static int n = 0;
        dsName = "BackupDs" + std::to_string(n++);
        ASSERT_GE(GetDataSourceList().Add(dsName.c_str(), dbDir.path().c_str(), CDataSourceList::kFlagOpen, ""), 0);
        entry = std::make_unique<CGatewayEntry>(dsName.c_str());
        entry->SetName("gw1");
        entry->SetIPAddressText("192.0.2.9");
        CfgDocument_SetFactory([]() -> CCfgDocument* { return new FakeDoc; });
        g_doc = FakeDocState{};
    }
    void TearDown() override {
        CfgDocument_SetFactory(nullptr);
        entry.reset();
        unsetenv("FERRYLIFT_REGISTRY_DIR");
        fl::RegistryReload();
    }
    std::string EntryFolder() const { return dbDir.path() + "/backup/gw1/"; }
    std::string TempFolder() const { return EntryFolder() + "temp/"; }
    int Save(const std::string& name, const std::string& bytes, CString* message) {
        return entry->SaveDownloadedFile(name.c_str(), reinterpret_cast<const uint8_t*>(bytes.data()),
                                         uint32_t(bytes.size()), message);
    }

    fltest::TempDir regDir, dbDir;
    std::string dsName;
    std::unique_ptr<CGatewayEntry> entry;
};

TEST(BackupFiles, TheTableAndTheLoaderSettings) {
    EXPECT_STREQ(Backup_FileAt(0)->name, "license.lic");
    EXPECT_STREQ(Backup_FileAt(12)->name, "pcisupp.dat");
    EXPECT_EQ(Backup_FileAt(13), nullptr);
    ASSERT_NE(Backup_FindFile("FWCORE.CFX"), nullptr);
    EXPECT_FALSE(Backup_FindFile("FWCORE.CFX")->entryFolder);
    EXPECT_TRUE(Backup_FindFile("Core.Cfg")->entryFolder);
    EXPECT_EQ(Backup_FindFile("notes.txt"), nullptr);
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
        uint32_t baud = 0;
        Backup_ReadLoaderSettings(c.text, std::strlen(c.text), &model, &port, &baud);
        EXPECT_STREQ(model, c.model) << c.text;
        EXPECT_STREQ(port, c.port) << c.text;
        EXPECT_EQ(baud, c.baud) << c.text;
    }
}

TEST_F(BackupFolderTest, FilesAreStoredByteForByteWhereTheTableSays) {
    CString message;
    std::string binary;
    for (int i = 0; i < 256; ++i) binary.push_back(char(i));
    binary += "\r\n\n\r";
    ASSERT_EQ(Save("FWCORE.CFX", binary, &message), 1) << message.GetString();
    EXPECT_EQ(message, CString(("The file \"FWCORE.CFX\" was successfully saved in:\r\n" + TempFolder() + ".").c_str()));
    EXPECT_EQ(ReadFile(TempFolder() + "FWCORE.CFX"), binary);
    struct stat st {};
    ASSERT_EQ(stat((TempFolder() + "FWCORE.CFX").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(TempFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Another spelling replaces the file instead of standing beside it.
    ASSERT_EQ(Save("fwcore.cfx", "second", &message), 1);
    EXPECT_EQ(ReadFile(TempFolder() + "fwcore.cfx"), "second");
    struct stat gone {};
    EXPECT_NE(stat((TempFolder() + "FWCORE.CFX").c_str(), &gone), 0);
    // A configuration with CR LF is stored unchanged; the files the system writes translate.
    ASSERT_EQ(Save("fwcore.cfg", "a\r\nb\r\n", &message), 1);
    EXPECT_EQ(ReadFile(TempFolder() + "fwcore.cfg"), "a\r\nb\r\n");
    ASSERT_EQ(Save("core.cfg", "x\ny\n", &message), 1);
    EXPECT_EQ(ReadFile(EntryFolder() + "core.cfg"), "x\r\ny\r\n");
    EXPECT_EQ(Save("notes.txt", "x", &message), 0);
    EXPECT_EQ(message, CString("The file \"notes.txt\" has an unknown filetype"));
    CGatewayEntry stray("NoSuchDs");
    stray.SetName("gw");
    EXPECT_EQ(stray.SaveDownloadedFile("cli.cfx", reinterpret_cast<const uint8_t*>("x"), 1, &message), 0);
    EXPECT_EQ(message, CString("Failed to find datasource \"NoSuchDs\""));
}

TEST_F(BackupFolderTest, ALargeDownloadIsStoredWithoutASecondCopyInMemory) {
    // The process's peak resident size may grow by what the save itself needs, not by the
    // file once more (a 256 MiB download peaked near 512 MiB).
    const size_t size = size_t(48) << 20;
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; i += 4096) bytes[i] = char(i >> 12);
    rusage before {};
    getrusage(RUSAGE_SELF, &before);
    CString message;
    ASSERT_EQ(Save("fwcore.exe", bytes, &message), 1) << message.GetString();
    rusage after {};
    getrusage(RUSAGE_SELF, &after);
    const long grownKiB = after.ru_maxrss - before.ru_maxrss;
    EXPECT_LT(grownKiB, long(size / 1024 / 4)) << "peak grew by " << grownKiB << " KiB";
    struct stat st {};
    ASSERT_EQ(stat((TempFolder() + "fwcore.exe").c_str(), &st), 0);
    EXPECT_EQ(size_t(st.st_size), size);
    EXPECT_TRUE(ReadFile(TempFolder() + "fwcore.exe") == bytes);
}

TEST_F(BackupFolderTest, LoaderSettingsWriteTheDeviceFile) {
    Reports reports;
    std::string settings = "FirewallType=WH <\"big\"> \xe9\r\nSerialConsoleBaudRate=57600\r\n";
    ASSERT_EQ(entry->FileDownloaded(&reports, "fwldr.cfg", reinterpret_cast<const uint8_t*>(settings.data()),
                                    uint32_t(settings.size())),
              1);
    EXPECT_EQ(ReadFile(EntryFolder() + "device.cfg"),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Wardhollow SchemaVersion=\"9.15.00\" "
              "HWModel=\"WH &lt;&quot;big&quot;&gt; \xc3\xa9\" RegistrationKey=\"\" ProductionDate=\"\" HWSerial=\"\" />");
    EXPECT_EQ(ReadFile(TempFolder() + "fwldr.cfg"), settings);
    EXPECT_STREQ(entry->m_consolePort, "COM1");
    EXPECT_EQ(entry->m_consoleBaud, 57600u);
    ASSERT_EQ(reports.lines.size(), 1u);
    EXPECT_EQ(reports.lines[0].level, 4);
    EXPECT_EQ(reports.lines[0].code, 3);
    EXPECT_NE(reports.lines[0].text.find("\"device.cfg\" was successfully saved"), std::string::npos);
    EXPECT_NE(reports.lines[0].text.find("\"fwldr.cfg\" was successfully saved"), std::string::npos);
}

TEST_F(BackupFolderTest, TheDownloadedConfigurationBecomesTheDocument) {
    Reports reports;
    entry->SetKeys("00112233445566778899AABBCCDDEEFF", "00112233445566778899AABBCCDDEEFF",
                   "00112233445566778899AABBCCDDEEFF", "00112233445566778899AABBCCDDEEFF");
    std::string cfg = "[SETTINGS]\r\nFoo=1\r\n";
    ASSERT_EQ(entry->ConfigDownloaded(&reports, reinterpret_cast<const uint8_t*>(cfg.data()), uint32_t(cfg.size())), 1);
    EXPECT_EQ(g_doc.loaded, cfg);
    EXPECT_EQ(g_doc.keys.size(), 128u);
    EXPECT_TRUE(entry->HasConfigDocument());
    EXPECT_EQ(reports.lines.back().text, "The downloaded configuration was successfully loaded");
    bool warned = false;
    for (auto& l : reports.lines) warned |= l.code == 5 && l.text == "2 warnings";
    EXPECT_TRUE(warned);
    for (auto& l : reports.lines) EXPECT_EQ(l.text.find("00112233"), std::string::npos) << "no key in a report";

    g_doc.loads = false;
    g_doc.message = "line 2: bad";
    Reports failed;
    ASSERT_EQ(entry->ConfigDownloaded(&failed, reinterpret_cast<const uint8_t*>(cfg.data()), uint32_t(cfg.size())), 0);
    EXPECT_FALSE(entry->HasConfigDocument());
    EXPECT_EQ(failed.lines.back().text, "Failed to parse the downloaded file \"fwcore.cfg\"\r\nReason: line 2: bad.");
}

TEST_F(BackupFolderTest, TheBackupPackageHoldsTheNonEmptyFilesAndTheTemporaryFolderGoes) {
    const struct {
        std::set<std::string> caps;
        const char* platform;
        bool platformError;
    } cases[] = {{{"IXP"}, "1", false}, {{"X86"}, "2", false}, {{}, "0", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.platform);
        CString message;
        ASSERT_EQ(Save("fwcore.exe", std::string(3000, 'e'), &message), 1);
        ASSERT_EQ(Save("license.lic", "lic\r\n", &message), 1);
        ASSERT_EQ(Save("cli.cfx", "", &message), 1);   // empty: left out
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
        struct stat st {};
        EXPECT_NE(stat(TempFolder().c_str(), &st), 0);   // gone
        fltest::CommandResult r = fltest::RunCommand(
            {fltest::Python(), fltest::SourceDir() + "/tests/link/fpkg.py", "read", EntryFolder() + "gw1.pkg"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find("checksum ok"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("fwcore.exe"), std::string::npos);
        EXPECT_NE(r.out.find("license.lic"), std::string::npos);
        EXPECT_EQ(r.out.find("cli.cfx"), std::string::npos);
        EXPECT_EQ(r.out.find("stray.bin"), std::string::npos);
        EXPECT_NE(r.out.find("record 3 0000000" + std::string(c.platform)), std::string::npos) << r.out;
    }
    CGatewayEntry stray("NoSuchDs");
    stray.SetName("gw");
    CString message;
    EXPECT_EQ(stray.CreateBackupPackage(&message), 0);
    EXPECT_EQ(message, CString("Error creating backup package:\r\nFailed to find datasource \"NoSuchDs\""));
}

}  // namespace
