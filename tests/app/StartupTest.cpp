// Start-up and shutdown of the application: the failure table, the log folder and the
// day's log around a run of the wizard.
#include "app/CWizardApp.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/WizSheet.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "foundation/Timer.h"
#include "link/crypto/SeedFile.h"
#include "mgmtdb/CDataSourceList.h"
#include "mgmtdb/CGatewayEntry.h"
#include "mgmtdb/GatewayPing.h"
#include "platform/Clock.h"
#include "platform/Registry.h"
#include "platform/Resources.h"
#include "platform/ui/CommonDialogs.h"
#include "tests/app/PrivateRegistry.h"
#include "tests/app/WizardRun.h"
#include "tests/support/TestSupport.h"

namespace {

using fltest::ReadFile;
using fltest::TempDir;

const char kShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const std::string kStart = "\r\n=============== APPLICATION STARTED ================\r\n\r\n";
const std::string kClose = "\r\n=============== APPLICATION CLOSED ================\r\n\r\n";
const std::string kDay = "2026-12-14.log";
constexpr time_t kNoon = 1797249600;   // 2026-12-14 12:00:00 UTC

// What the fake services answer, and what the run saw.
struct Script {
    bool engine = true, timer = true, seed = true, net = true;
    bool sheetRan = false;
    std::string sheetLogName;
};
Script g_script;

bool FakeEngine() { return g_script.engine; }
UINT_PTR FakeSetTimer(HWND hwnd, UINT_PTR id, UINT ms, TIMERPROC proc) {
    return g_script.timer ? ::SetTimer(hwnd, id, ms, proc) : 0;
}
int FakeSeed() { return g_script.seed ? 1 : 0; }
int FakeNet() { return g_script.net ? 1 : 0; }
INT_PTR FakeRunSheet(WizSheet& sheet) {
    g_script.sheetRan = true;
    g_script.sheetLogName = sheet.GetLogFileName().GetString();
    // Shown for a moment: the first page writes its line.
    if (sheet.Create()) fl::PumpMessages();
    return IDCANCEL;
}

std::string Text(UINT id) {
    CString text;
    LoadString(id, text);
    return text.GetString();
}

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        fl::EnsureUiApplication();
        previousClock_ = fl::SetTimeSource(&clock_);
        clock_.SetWallClock(kNoon);
        g_script = Script();
        SetAppData(data_.path());
    }
    void TearDown() override { fl::SetTimeSource(previousClock_); }

    static void SetAppData(const std::string& folder) {
        ASSERT_EQ(fl::RegWriteString(HKEY_CURRENT_USER, kShellFolders, "AppData", folder.c_str()), ERROR_SUCCESS);
    }

    // Start-up and shutdown as the program runs them.
    void Run() {
        CWizardApp app;
        app.SetServices({FakeEngine, FakeSetTimer, FakeSeed, FakeNet, FakeRunSheet});
        EXPECT_FALSE(app.InitInstance());
        EXPECT_EQ(app.m_pMainWnd, nullptr);
        app.ExitInstance();
    }
    std::string DefaultLog() const { return data_.path() + "/Norvellen/FerryLift/" + kDay; }

    fl::ManualTimeSource clock_;
    fl::ITimeSource* previousClock_ = nullptr;
    TempDir data_;
    fl::ScriptedDialogs dialogs_;
    fl::ScopedDialogAnswers answers_{&dialogs_};
};

TEST_F(StartupTest, RunsTheWizardBetweenTheTwoBannersOfTheDaysLog) {
    Run();
    EXPECT_TRUE(dialogs_.boxes.empty());
    EXPECT_TRUE(g_script.sheetRan);
    EXPECT_EQ(g_script.sheetLogName, DefaultLog());
    EXPECT_EQ(ReadFile(DefaultLog()), kStart + "[2026-12-14 12:00:00] Entered First Page\r\n" + kClose);

    // A second run on the same day appends.
    Run();
    EXPECT_EQ(ReadFile(DefaultLog()), kStart + "[2026-12-14 12:00:00] Entered First Page\r\n" + kClose + kStart +
                                          "[2026-12-14 12:00:00] Entered First Page\r\n" + kClose);
}

// A message filed on a thread where no conversion runs goes nowhere: the day's log says so.
INT_PTR RunSheetFilingOutsideAConversion(WizSheet&) {
    g_script.sheetRan = true;
    std::thread([] { AddCfgMessage(CFGMSG_WARNING, "a message of no conversion"); }).join();
    return IDCANCEL;
}

TEST_F(StartupTest, AMessageFiledWhereNoConversionRunsIsWrittenToTheDaysLog) {
    CWizardApp app;
    app.SetServices({FakeEngine, FakeSetTimer, FakeSeed, FakeNet, RunSheetFilingOutsideAConversion});
    EXPECT_FALSE(app.InitInstance());
    app.ExitInstance();
    EXPECT_TRUE(g_script.sheetRan);
    const std::string log = ReadFile(DefaultLog());
    EXPECT_NE(log.find(" refused: no conversion is installed on this thread, or another runs it: a message of no "
                       "conversion\r\n"),
              std::string::npos)
        << log;
}

int g_timerFired = 0;
void CountTimer(void*) { ++g_timerFired; }
fl::ManualTimeSource* g_clock = nullptr;

// While the wizard runs, the application timer pumps the timer service every 10 ms.
INT_PTR RunSheetWithTimer(WizSheet&) {
    g_script.sheetRan = true;
    Timer_Set(0, 5000, 1, CountTimer, nullptr);
    fl::PumpMessages();
    const int before = g_timerFired;
    g_clock->Advance(10);
    fl::PumpMessages();
    EXPECT_EQ(before, 0);
    return IDCANCEL;
}

TEST_F(StartupTest, TheApplicationTimerPumpsTheTimerService) {
    g_timerFired = 0;
    g_clock = &clock_;
    {
        CWizardApp app;
        app.SetServices({FakeEngine, FakeSetTimer, FakeSeed, FakeNet, RunSheetWithTimer});
        app.InitInstance();
        app.ExitInstance();
    }
    EXPECT_TRUE(g_script.sheetRan);
    EXPECT_EQ(g_timerFired, 1);
}

UINT_PTR g_appTimerId = 0;
UINT_PTR RecordingSetTimer(HWND hwnd, UINT_PTR id, UINT ms, TIMERPROC proc) {
    g_appTimerId = ::SetTimer(hwnd, id, ms, proc);
    return g_appTimerId;
}

// The user walks on from the welcome page; without a datasource the gateway page offers
// no Next, so the walk goes on to the first settings page, which refuses Next without an
// access chosen.
INT_PTR WalkToTheFirstRefusal(WizSheet& sheet) {
    g_script.sheetRan = true;
    if (!sheet.Create()) return IDCANCEL;
    for (int i = 0; i < 3; ++i) {
        fl::PumpMessages();
        sheet.OnButton(ID_WIZNEXT);
    }
    fl::PumpMessages();
    EXPECT_EQ(sheet.GetActiveIndex(), 2);
    sheet.SetActivePage(4);
    for (int i = 0; i < 2; ++i) {
        fl::PumpMessages();
        sheet.OnButton(ID_WIZNEXT);
    }
    fl::PumpMessages();
    EXPECT_EQ(sheet.GetActiveIndex(), 4);
    return IDCANCEL;
}

TEST_F(StartupTest, AWalkThatIsRefusedStaysAndShutdownStopsBothTimers) {
    g_appTimerId = 0;
    {
        CWizardApp app;
        app.SetServices({FakeEngine, RecordingSetTimer, FakeSeed, FakeNet, WalkToTheFirstRefusal});
        app.InitInstance();
        app.ExitInstance();
    }
    EXPECT_TRUE(g_script.sheetRan);
    const std::string stamp = "[2026-12-14 12:00:00] ";
    EXPECT_EQ(ReadFile(DefaultLog()), kStart + stamp + "Entered First Page\r\n" + stamp + "Entered Selection Page\r\n" +
                                          stamp + "Entered Page 1 of 9\r\n" + stamp + "Entered Page 3 of 9\r\n" + kClose);
    ASSERT_EQ(dialogs_.boxes.size(), 2u);
    EXPECT_EQ(std::string(dialogs_.boxes[0].text.GetString()), Text(9));

    // Shutdown killed the application timer and stopped the timer service.
    ASSERT_NE(g_appTimerId, 0u);
    EXPECT_FALSE(::KillTimer(nullptr, g_appTimerId)) << "the application timer is still set";
    EXPECT_EQ(Timer_Set(0, 1000, 1, CountTimer, nullptr), 0) << "the timer service still runs";
}

// What the datasource's entries were while the wizard ran.
size_t g_pingedWhileUp = 0;
bool g_rootWhileUp = false;
INT_PTR RecordEntries(WizSheet&) {
    g_script.sheetRan = true;
    g_pingedWhileUp = Ping_ListSize();
    CDataSource* ds = GetDataSourceList().Find("Shutdown");
    g_rootWhileUp = ds && ds->m_root;
    return IDCANCEL;
}

// The sheet has closed when the program ends, so releasing the entries would leave them
// (with their documents and keys) to the process's end: shutdown frees them, those outside
// the tree included.
TEST_F(StartupTest, ShutdownFreesTheEntriesOfEveryDatasource) {
    TempDir folder;
    apptest::ForgetDatasources();
    apptest::WriteEntryFile(folder, "GLOBAL", "ENTRYTYPE NAMESPACE\r\nPARENT \r\n");
    apptest::WriteEntryFile(folder, "gw", "ENTRYTYPE FIREWALL\r\nPARENT GLOBAL\r\nIPADDRESS 127.0.0.8\r\n");
    apptest::WriteEntryFile(folder, "orphan", "ENTRYTYPE FIREWALL\r\nPARENT nobody\r\nIPADDRESS 127.0.0.9\r\n");
    apptest::RegisterDatasource(1, "Shutdown", folder);
    const size_t pingedBefore = Ping_ListSize();
    {
        CWizardApp app;
        app.SetServices({FakeEngine, FakeSetTimer, FakeSeed, FakeNet, RecordEntries});
        app.InitInstance();
        app.ExitInstance();
    }
    ASSERT_TRUE(g_script.sheetRan);
    EXPECT_TRUE(g_rootWhileUp);
    EXPECT_EQ(g_pingedWhileUp, pingedBefore + 2);
    EXPECT_EQ(Ping_ListSize(), pingedBefore);
    CDataSource* ds = GetDataSourceList().Find("Shutdown");
    ASSERT_NE(ds, nullptr);
    EXPECT_EQ(ds->m_root, nullptr);
    EXPECT_TRUE(ds->m_looseEntries.empty());
    apptest::ForgetDatasources();
}

TEST_F(StartupTest, KeepsTheRandomSeedInTheManagementProductsFolder) {
    TempDir install;
    ASSERT_EQ(fl::RegWriteString(HKEY_CURRENT_USER, "Software\\Norvellen\\Pellmark", "InstallDir", install.path().c_str()),
              ERROR_SUCCESS);
    {
        CWizardApp app;
        app.SetServices({FakeEngine, FakeSetTimer, Seed_Init, FakeNet, FakeRunSheet});
        app.InitInstance();
        app.ExitInstance();
    }
    EXPECT_TRUE(g_script.sheetRan);
    EXPECT_EQ(ReadFile(install.file("OVKSeed.bin")).size(), 32u) << "fresh seed bytes written at shutdown";
}

TEST_F(StartupTest, WithoutAppDataAskedFolderHoldsTheLogAndCancelEndsWithoutOne) {
    // A value of the wrong type cannot be read as the folder.
    ASSERT_EQ(fl::RegWriteDword(HKEY_CURRENT_USER, kShellFolders, "AppData", 7), ERROR_SUCCESS);
    Run();
    ASSERT_EQ(dialogs_.boxes.size(), 1u);
    EXPECT_EQ(std::string(dialogs_.boxes[0].text.GetString()), Text(85));
    EXPECT_EQ(dialogs_.boxes[0].type & MB_ICONMASK, UINT(MB_ICONINFORMATION));
    ASSERT_EQ(dialogs_.fileDialogs.size(), 1u);
    EXPECT_TRUE(dialogs_.fileDialogs[0].folder);
    EXPECT_STREQ(dialogs_.fileDialogs[0].title, "Specify Log Directory");
    EXPECT_FALSE(g_script.sheetRan);
    EXPECT_FALSE(Exists(data_.path() + "/Norvellen"));

    // A chosen folder is used as it is, without the program's sub-folders.
    TempDir chosen;
    dialogs_.paths.push_back(chosen.path().c_str());
    Run();
    EXPECT_TRUE(g_script.sheetRan);
    EXPECT_EQ(g_script.sheetLogName, chosen.file(kDay));
    EXPECT_EQ(ReadFile(chosen.file(kDay)).substr(0, kStart.size()), kStart);
}

// The settings store in a folder of the test's for as long as it lives.
struct SettingsStoreIn {
    explicit SettingsStoreIn(const std::string& dir, const std::string& data) {
        setenv("FERRYLIFT_REGISTRY_DIR", dir.c_str(), 1);
        setenv("XDG_DATA_HOME", data.c_str(), 1);   // the "AppData" the store answers by itself
        fl::RegistryReload();
    }
    ~SettingsStoreIn() {
        setenv("FERRYLIFT_REGISTRY_DIR", apptest::g_privateRegistry.folder.path().c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        fl::RegistryReload();
    }
};

// A settings file that cannot be read whole (here a named pipe, and one over 16 MiB) is
// named with the reason in a box and the day's log; the wizard runs on its defaults and
// the file is left as it is.
TEST_F(StartupTest, AnUnreadableSettingsFileIsToldAndLeftAsItIs) {
    TempDir store;
    const std::string file = store.file("HKCU.reg");
    SettingsStoreIn environment(store.path(), data_.path());
    std::string big = "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\Norvellen\\FerryLift]\r\n";
    while (big.size() <= 16u * 1024 * 1024) big += "\"PackageDir\"=\"/opt/ferrylift/packages/of/a/long/name\"\r\n";
    for (const char* what : {"a named pipe", "over 16 MiB"}) {
        SCOPED_TRACE(what);
        unlink(file.c_str());
        std::unique_ptr<fltest::FifoGuard> fifo;
        if (std::string(what) == "a named pipe")
            fifo = std::make_unique<fltest::FifoGuard>(file);
        else
            fltest::WriteFile(file, big);
        fl::RegistryReload();
        dialogs_.boxes.clear();
        g_script = Script();
        Run();
        EXPECT_TRUE(g_script.sheetRan);
        ASSERT_EQ(dialogs_.boxes.size(), 1u);
        const std::string text = dialogs_.boxes[0].text.GetString();
        EXPECT_EQ(text.rfind("The settings file could not be read:\r\n" + file + ": ", 0), 0u) << text;
        EXPECT_NE(text.find(fifo ? "not name a regular file" : "larger than 16 MiB"), std::string::npos) << text;
        EXPECT_EQ(dialogs_.boxes[0].type, UINT(MB_OK | MB_ICONEXCLAMATION));
        const std::string log = ReadFile(DefaultLog());
        EXPECT_NE(log.find("WARNING: The settings file was not read: " + file + ": "), std::string::npos) << log;
        if (fifo) {
            EXPECT_FALSE(fifo->Fired()) << "start-up waited on the pipe";
            struct stat st;
            EXPECT_TRUE(lstat(file.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
        } else {
            EXPECT_TRUE(ReadFile(file) == big) << "the settings file was written over";
        }
    }
}

// A line of the settings file that cannot be read is kept in the file, and the day's log says
// once which file and line were left unread (its value was ignored); the rest of the file counts.
TEST_F(StartupTest, ASettingsLineThatCannotBeReadIsNamedOnceInTheLog) {
    TempDir store;
    const std::string file = store.file("HKCU.reg");
    SettingsStoreIn environment(store.path(), data_.path());
    const std::string text = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Norvellen\\FerryLift]\r\n"
                             "\"PackageDir\"=\"/opt/packages\"\r\n\"DefaultFwEKey\"=dword:zz\r\n";
    fltest::WriteFile(file, text);
    fl::RegistryReload();
    for (int run = 0; run < 2; ++run) {
        g_script = Script();
        Run();
        EXPECT_TRUE(g_script.sheetRan);
    }
    EXPECT_TRUE(dialogs_.boxes.empty()) << "no box: the file was read";
    const std::string log = ReadFile(DefaultLog());
    const std::string line = "WARNING: " + file +
                             ": line 5 could not be read; its value is ignored and the line is kept in the file as it stands";
    const size_t at = log.find(line);
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(line, at + 1), std::string::npos) << "told once";
    CString packageDir;
    EXPECT_TRUE(fl::RegReadString(HKEY_CURRENT_USER, "Software\\Norvellen\\FerryLift", "PackageDir", packageDir));
    EXPECT_STREQ(packageDir, "/opt/packages");
}

TEST_F(StartupTest, ALogThatCannotBeOpenedAsksWhetherToGoOnWithoutOne) {
    TempDir base;
    const std::string blocked = base.file("file-not-folder");
    fltest::WriteFile(blocked, "x");   // the sub-folders cannot be made below a file
    SetAppData(blocked);
    const std::string name = blocked + "/Norvellen/FerryLift/" + kDay;

    Run();   // the script answers No
    ASSERT_EQ(dialogs_.boxes.size(), 1u);
    EXPECT_STREQ(dialogs_.boxes[0].text, LoadStringFormat(86, name.c_str()));
    EXPECT_EQ(dialogs_.boxes[0].type, UINT(MB_YESNO | MB_ICONQUESTION));
    EXPECT_FALSE(g_script.sheetRan);

    dialogs_.boxes.clear();
    dialogs_.boxAnswers.push_back(IDYES);
    Run();
    EXPECT_EQ(dialogs_.boxes.size(), 1u);
    EXPECT_TRUE(g_script.sheetRan);
    EXPECT_EQ(g_script.sheetLogName, name) << "the welcome page shows the name that failed";
    EXPECT_FALSE(Exists(name));
}

TEST_F(StartupTest, EachFailingServiceEndsTheRunWithItsMessage) {
    struct Row {
        const char* what;
        bool Script::*service;
        std::string message;   // empty: none
        UINT icon;
        std::string logLine;
    } rows[] = {
        {"engine", &Script::engine, "", 0,
         "[2026-12-14 12:00:00] The schema engine could not be started; Ferry Lift ends.\r\n"},
        {"timer", &Script::timer, Text(87), MB_ICONSTOP, ""},
        {"seed", &Script::seed,
         "FerryLift failed to collect initial entropy for tolvex connections to Norvellen Wardhollows.\r\n"
         "FerryLift will terminate.",
         MB_ICONSTOP, ""},
        {"network", &Script::net, Text(90), MB_ICONSTOP, ""},
    };
    for (const Row& r : rows) {
        TempDir data;
        SetAppData(data.path());
        g_script = Script();
        g_script.*(r.service) = false;
        dialogs_.boxes.clear();
        Run();
        EXPECT_FALSE(g_script.sheetRan) << r.what;
        if (r.message.empty()) {
            EXPECT_TRUE(dialogs_.boxes.empty()) << r.what;
        } else {
            ASSERT_EQ(dialogs_.boxes.size(), 1u) << r.what;
            EXPECT_EQ(std::string(dialogs_.boxes[0].text.GetString()), r.message) << r.what;
            EXPECT_EQ(dialogs_.boxes[0].type, UINT(MB_OK) | r.icon) << r.what;
        }
        // Shutdown ran in full: the log has its closing banner.
        EXPECT_EQ(ReadFile(data.path() + "/Norvellen/FerryLift/" + kDay), kStart + r.logLine + kClose) << r.what;
    }
}

// Entries release themselves only while the sheet is up; tests free their trees directly.
void DeleteTree(CGatewayEntry* e) {
    while (CGatewayEntry* m = e->GetFirstMember()) {
        e->RemoveMember(m);
        DeleteTree(m);
    }
    delete e;
}

TEST(EntryTree, AttachesDescendantsUnderGlobalWhateverTheRowOrder) {
    CWizardApp app;
    auto entry = [](const char* name, const char* parent) {
        auto* e = new CGatewayEntry;
        e->SetName(name);
        e->SetParent(parent);
        return e;
    };
    // A member listed before its cluster, and one whose parent is unknown.
    std::vector<CGatewayEntry*> rows = {entry("m1", "c1"), entry("gw", "global"), entry("c1", "GLOBAL"),
                                        entry("global", ""), entry("lost", "nobody")};
    CGatewayEntry* root = app.TakeGlobalEntry(rows);
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->GetName(), "global");
    ASSERT_EQ(root->GetMemberCount(), 2u);
    CGatewayEntry* gw = root->GetFirstMember();
    CGatewayEntry* c1 = root->GetNextMember(gw);
    EXPECT_STREQ(gw->GetName(), "gw");
    EXPECT_STREQ(c1->GetName(), "c1");
    ASSERT_EQ(c1->GetMemberCount(), 1u);
    EXPECT_EQ(c1->GetFirstMember()->GetParentEntry(), c1);
    EXPECT_EQ(gw->GetParentEntry(), root);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_STREQ(rows[0]->GetName(), "lost");
    delete rows[0];
    DeleteTree(root);

    std::vector<CGatewayEntry*> none = {entry("gw", "GLOBAL")};
    EXPECT_EQ(app.TakeGlobalEntry(none), nullptr);
    delete none[0];
}

}  // namespace
