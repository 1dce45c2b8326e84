// The wizard as an administrator uses it, against the gateway simulator running as a separate
// program: inside a network namespace the test makes, one `gwsim` per gateway listens on port
// 999 of its own address, the program starts as it does for a user (day's log, schema engine,
// parser, networking, datasources, the real ping socket; no port hook) and the test drives its
// sheet page by page. Reboot and retry waits pass on the injected clock; the test waits on the
// pages and on the simulators' journals (the real-time guard only stops a broken test).
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "KeyFile.h"
#include "app/CWizardApp.h"
#include "app/WizSheet.h"
#include "app/pages/CAdditionalCfgBPage.h"
#include "app/pages/CAdditionalCfgPage.h"
#include "app/pages/CChooseGWManually.h"
#include "app/pages/CChooseGWPage.h"
#include "app/pages/CConvertCfgPage.h"
#include "app/pages/CCreateBackupPage.h"
#include "app/pages/CUploadRunPage.h"
#include "app/pages/CVerifyUpgradePage.h"
#include "app/pages/WelcomePage.h"
#include "foundation/Timer.h"
#include "link/XferStream.h"
#include "mgmtdb/CDataSource.h"
#include "mgmtdb/CDataSourceList.h"
#include "mgmtdb/CGatewayEntry.h"
#include "mgmtdb/GatewayPing.h"
#include "platform/Clock.h"
#include "platform/Registry.h"
#include "platform/Settings.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Controls.h"
#include "platform/ui/WinApp.h"
#include "tests/app/ConfigFixture.h"
#include "tests/app/PrivateRegistry.h"
#include "tests/app/TestPackages.h"
#include "tests/app/WizardRun.h"
#include "tests/link/TestSigner.h"
#include "tests/support/NetNamespace.h"
#include "tests/support/TestSupport.h"

extern char** environ;

namespace {

using fltest::TempDir;
using Files = std::vector<std::pair<std::string, std::string>>;

enum : int {
    kFirstPage = 0,
    kWelcomePage = 1,
    kGatewayPage = 2,
    kBackupPage = 3,
    kAccessPage = 4,
    kAccountPage = 5,
    kAdvancedPage = 6,
    kConvertPage = 7,
    kFirmwarePage = 8,
    kUploadPage = 9,
    kVerifyPage = 10,
    kRestorePage = 3,   // restore road
};

constexpr time_t kNoon = 1797249600;   // 2026-12-14 12:00:00 UTC
const char kDay[] = "2026-12-14.log";
const char kPassword[] = "Pl4nted<&Adm1n\"pw";
const char kUserPassword[] = "al1ce-L0cal-pw";
const char kEncodingKey[] = "W1zard-enc-key16";

// Bounds the real time a run may take; only a broken run meets it.
constexpr auto kGuard = std::chrono::seconds(60);

// The fixture's 8.x configuration: interfaces with a VLAN, network objects and groups, rules
// with NAT and SAT, routes, a DHCP server, remote management (the configure mode), an HTTP
// authentication rule against a local user database, and a certificate with its key read
// from the datasource's Certificates folder.
const char kConfig[] =
    "SETTINGS\r\n"
    "  DNS_DNSServerIP1 \"10.0.0.53\"\r\n"
    "END\r\n"
    "NETOBJECTS\r\n"
    "  lannet  10.0.0.0/24\r\n"
    "  fileserver  10.0.0.10\r\n"
    "  printer  10.0.0.11\r\n"
    "  dmz-web  10.1.0.10\r\n"
    "  voip-net  10.0.30.0/24\r\n"
    "  servers  fileserver, printer, dmz-web\r\n"
    "  inside-nets  lannet, voip-net\r\n"
    "END\r\n"
    "IFACES\r\n"
    "  lan BUILTIN { DRIVER \"e1000\" TYPE \"PCI\" SLOT 3 BUS 0 PORT 0 } 10.0.0.1 10.0.0.255\r\n"
    "  dmz BUILTIN { DRIVER \"e1000\" TYPE \"PCI\" SLOT 4 BUS 0 PORT 0 } 10.1.0.1 10.1.0.255\r\n"
    "  wan BUILTIN { DRIVER \"e100\" TYPE \"PCI\" SLOT 5 BUS 0 PORT 0 } 198.51.100.2 198.51.100.255\r\n"
    "END\r\n"
    "VLAN\r\n"
    "  voice  lan  20  10.0.30.1  10.0.30.255\r\n"
    "END\r\n"
    "IFACEGROUPS\r\n"
    "  inside lan, dmz\r\n"
    "END\r\n"
    "ROUTES\r\n"
    "  wan 0.0.0.0/0 198.51.100.1\r\n"
    "  lan 10.50.0.0/16 10.0.0.254 METRIC 20\r\n"
    "END\r\n"
    "DHCPSERVER\r\n"
    "  NAME lan-dhcp lan 10.0.0.100-10.0.0.199 255.255.255.0 OPTIONS { LEASETIME 86400 GW 10.0.0.1 DNS1 10.0.0.53 "
    "DOMAIN office.example }\r\n"
    "END\r\n"
    "CERTIFICATES\r\n"
    "  CERT gw-cert { CERTFILE gw.cer PRIVKEYFILE gw-test-only.key }\r\n"
    "END\r\n"
    "USERDB\r\n"
    "  NAME Staff\r\n"
    "  USERNAME \"alice\" PASSWORD \"al1ce-L0cal-pw\" GROUPS \"staff\"\r\n"
    "END\r\n"
    "USERAUTHRULES\r\n"
    "  NAME webauth lan lannet HTTP { } LOCAL { DBNAME Staff } IDLETIMEOUT 1800\r\n"
    "END\r\n"
    "RULES\r\n"
    "  NAME web-in SAT wan 0.0.0.0/0 any 198.51.100.2 TCP ALL SETDEST dmz-web 80\r\n"
    "  NAME web-ok ALLOW wan 0.0.0.0/0 any 198.51.100.2 TCP ALL\r\n"
    "  NAME out NAT lan inside-nets wan 0.0.0.0/0 ALL\r\n"
    "END\r\n"
    "REMOTES\r\n"
    "  CONFIG lan lannet\r\n"
    "END\r\n";

std::string EveryByte() {
    std::string every;
    for (int i = 0; i < 256; ++i) every.push_back(char(i));
    return every;
}

// What a gateway serves besides its configuration: binaries with every byte value, CR LF
// texts, and the loader settings naming the console.
Files ServedFiles() {
    const std::string every = EveryByte();
    return {
        {"fwcore.cfx", every + every + every},
        {"bootmenu.cfx", "boot menu\r\nentry 1\r\n"},
        {"cli.cfx", "cli\r\n\r\nend\r\n"},
        {"editor.cfx", std::string(3000, '\xE9') + every},
        {"fwloader.cfx", every + std::string(512, '\x55')},
        {"fwldr.cfg", "FirewallType=WH-100\r\nSerialConsoleComPort=COM2\r\nSerialConsoleBaudRate=38400\r\n"},
        {"pcisupp.dat", every},
        {"FIREWALL_CFG", kConfig},
    };
}

// The files of the test's upgrade package, in the order a listing of them gives.
const Files kPackageFiles = {
    {"fwcore.cfx", EveryByte() + std::string(300000, 'n') + EveryByte()},
    {"WebUI.rc", "resources\r\nof the web interface\r\n"},
    {"zz-last.bin", EveryByte()},
};

std::string Key(char seed) {
    std::string key;
    for (int i = 0; i < 16; ++i) key.push_back(char(seed * 17 + i * 29 + 3));
    return fltest::ToHex(key);
}

// The four keys of a gateway (hex): management encryption and MAC, ping encryption and MAC.
struct Keys {
    std::string fwE, fwH, pingE, pingH;
};
Keys KeysOf(char seed) { return {Key(seed), Key(char(seed + 1)), Key(char(seed + 2)), Key(char(seed + 3))}; }

// One gateway simulator program: its folders (served files, uploads) and journal.
class GatewayProcess {
public:
    GatewayProcess(std::string name, std::string address) : name_(std::move(name)), address_(std::move(address)) {
        std::filesystem::create_directories(Serve());
        std::filesystem::create_directories(Uploads());
    }
    ~GatewayProcess() { Stop(); }

    std::string Serve() const { return dir_.path() + "/serve"; }
    std::string Uploads() const { return dir_.path() + "/uploads"; }
    std::string JournalPath() const { return dir_.path() + "/journal"; }
    const std::string& Address() const { return address_; }
    const std::string& Name() const { return name_; }

    void ServeFiles(const Files& files) {
        for (const auto& [name, bytes] : files) fltest::WriteFile(Serve() + "/" + name, bytes);
    }

    // Starts the program with the gateway's keys, version and modules, and `extra` options;
    // false when it did not say it listens.
    bool Start(const Keys& keys, const std::string& version, const std::string& afterVersion,
               const std::vector<std::string>& extra = {}) {
        const std::string program = fltest::BinaryDir() + "/tests/gwsim/gwsim";
        // The keys go in a private file, never on the command line; a restart rewrites it.
        const std::string keyFile = dir_.path() + "/keys";
        unlink(keyFile.c_str());
        std::string error;
        if (!gwsim::WriteKeyFile(keyFile, gwsim::KeyFileText(keys.fwE, keys.fwH, keys.pingE, keys.pingH), &error)) {
            ADD_FAILURE() << error;
            return false;
        }
        std::vector<std::string> args = {"gwsim",          "--address",       address_,     "--port",
                                         "999",            "--mode",          "gateway",    "--commands",
                                         "--key-file",     keyFile,           "--core-version", version,
                                         "--modules",      "VPN;USERAUTH;X86", "--serve",    Serve(),
                                         "--upload-dir",   Uploads(),         "--journal",  JournalPath(),
                                         "--after-restart-version",           afterVersion};
        args.insert(args.end(), extra.begin(), extra.end());
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        stdin_ = in[1];
        if (rc != 0) {
            pid_ = -1;
            close(out[0]);
            return false;
        }
        // It says "port 999" once it listens.
        char line[64] = {};
        const ssize_t n = read(out[0], line, sizeof line - 1);
        close(out[0]);
        return n > 0 && std::string(line).find("port 999") != std::string::npos;
    }
    // Ends the program (its input ends) and waits for it; nothing when it already ended.
    void Stop() {
        if (stdin_ >= 0) close(stdin_);
        stdin_ = -1;
        if (pid_ > 0) {
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }

    std::vector<std::string> Journal() const {
        std::vector<std::string> lines;
        const std::string text = fltest::ReadFile(JournalPath());
        for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(text.substr(at, end - at));
        return lines;
    }
    // Journal lines that start with the word.
    std::vector<std::string> Lines(const std::string& word) const {
        std::vector<std::string> found;
        for (const std::string& line : Journal())
            if (line.rfind(word + " ", 0) == 0) found.push_back(line);
        return found;
    }
    bool Commanded(const std::string& command) const {
        for (const std::string& line : Lines("command"))
            if (line.size() >= command.size() && line.compare(line.size() - command.size(), command.size(), command) == 0)
                return true;
        return false;
    }
    // The uploads in arrival order, as (name, bytes).
    Files Uploaded() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(Uploads())) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        Files files;
        for (const std::string& name : names)
            files.emplace_back(name.substr(name.find('-') + 1), fltest::ReadFile(Uploads() + "/" + name));
        return files;
    }

private:
    std::string name_, address_;
    TempDir dir_;
    pid_t pid_ = -1;
    int stdin_ = -1;
};

std::vector<std::string> Names(const Files& files) {
    std::vector<std::string> names;
    for (const auto& f : files) names.push_back(f.first);
    return names;
}

// The world of one run: the registry store's settings, the day's log folder, a datasource
// with a stand-alone gateway gw1 on the default keys and a cluster ha with a master m1 and
// a slave s1 on keys of their own, a package folder with a signed 9.15.00 package, and a
// stand-in xdg-open first on PATH that records its arguments.
class World {
public:
    World() {
        fl::EnsureUiApplication();
        previous_ = fl::SetTimeSource(&clock_);
        clock_.SetWallClock(kNoon);
        fl::RegWriteString(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                           "AppData", data_.path().c_str());
        fl::SetSettingString(fl::kSettingPackageDir, packages_.path().c_str());
        fl::SetSettingString(fl::kSettingDefaultFwEKey, kGw1.fwE.c_str());
        fl::SetSettingString(fl::kSettingDefaultFwHKey, kGw1.fwH.c_str());
        fl::SetSettingString(fl::kSettingDefaultPingEKey, kGw1.pingE.c_str());
        fl::SetSettingString(fl::kSettingDefaultPingHKey, kGw1.pingH.c_str());
        // The gateways' shared key of the "crypt1:" encoding, as an installation sets it.
        fl::SetSettingString(fl::kSettingPasswordEncodingKey, kEncodingKey);
        apptest::UseTestSigner();
        apptest::ForgetDatasources();
        const std::string common = "FWCONFIGVERSION 7\r\nLASTMODIFIED 2026-11-30 10:15\r\nFWCOREVERSION 8.90.00\r\n";
        Entry("GLOBAL", "ENTRYTYPE NAMESPACE\r\nPARENT \r\n", kGw1);
        Entry("gw1", "ENTRYTYPE FIREWALL\r\nPARENT GLOBAL\r\nIPADDRESS " + std::string(fltest::kNamespaceTestAddress) +
                         "\r\n" + common, kGw1);
        Entry("ha", "ENTRYTYPE CLUSTER\r\nPARENT GLOBAL\r\n", kMaster);
        Entry("m1", "ENTRYTYPE CLUSTER_MEMBER\r\nPARENT ha\r\nMEMBER_TYPE HA_MS_MASTER\r\nIPADDRESS " +
                        std::string(fltest::kNamespaceMasterAddress) + "\r\n" + common, kMaster);
        Entry("s1", "ENTRYTYPE CLUSTER_MEMBER\r\nPARENT ha\r\nMEMBER_TYPE HA_MS_SLAVE\r\nIPADDRESS " +
                        std::string(fltest::kNamespaceSlaveAddress) + "\r\n" + common, kSlave);
        apptest::RegisterDatasource(1, "E2E", ds_);
        PutCertificates(ds_.path());
        apptest::BuildPackage(apptest::UpgradeSpec(2, "9.15.00", kPackageFiles), packages_.file("wh-9.15.00.upg"),
                              work_.path());
        fltest::WriteFile(bin_.file("xdg-open"),
                          "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$FL_XDG_RECORD.part\" && "
                          "mv \"$FL_XDG_RECORD.part\" \"$FL_XDG_RECORD\"\n");
        chmod(bin_.file("xdg-open").c_str(), 0700);
        setenv("PATH", (bin_.path() + ":" + (getenv("PATH") ? getenv("PATH") : "")).c_str(), 1);
        setenv("FL_XDG_RECORD", bin_.file("opened").c_str(), 1);
        fl::SetShellOpener(nullptr);
    }
    ~World() {
        apptest::ForgetDatasources();
        fl::SetTimeSource(previous_);
    }

    // The configuration's certificate and key in the folder's Certificates, as the management
    // product keeps them beside its entries.
    static void PutCertificates(const std::string& folder) {
        std::filesystem::create_directories(folder + "/Certificates");
        for (const char* name : {"gw.cer", "gw-test-only.key"})
            std::filesystem::copy_file(fltest::SourceDir() + "/tests/cfgmodel/fixtures/certificates/Certificates/" + name,
                                       folder + "/Certificates/" + name);
    }

    void Entry(const std::string& name, const std::string& fields, const Keys& keys) {
        fltest::WriteFile(ds_.file(name + ".ovk"), fields + "DBCONFIGVERSION 1\r\nFWEKEY " + keys.fwE + "\r\nFWHKEY " +
                                                       keys.fwH + "\r\nPINGEKEY " + keys.pingE + "\r\nPINGHKEY " +
                                                       keys.pingH + "\r\n");
        fltest::WriteFile(ds_.file(name + ".00001.ovc"), " \r\n");
    }
    // The entry file as the independent reader sees it: key → value.
    // `root` names a hand-entered gateway's folder instead of the datasource's.
    std::map<std::string, std::string> EntryFile(const std::string& name, const std::string& root = "") const {
        const fltest::CommandResult r = fltest::RunCommand({fltest::Python(), fltest::SourceDir() + "/tests/mgmtdb/ovkdb.py",
                                                            "entry", (root.empty() ? ds_.path() : root) + "/" + name + ".ovk"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::map<std::string, std::string> values;
        for (size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1) {
            const std::string line = r.out.substr(at, end - at);
            const size_t tab = line.find('\t');
            if (tab != std::string::npos) values[line.substr(0, tab)] = line.substr(tab + 1);
        }
        return values;
    }
    std::string BackupFolder(const std::string& name, const std::string& root = "") const {
        return (root.empty() ? ds_.path() : root) + "/backup/" + name;
    }
    std::string DayLog() const { return fltest::ReadFile(data_.path() + "/Norvellen/FerryLift/" + kDay); }
    std::string Opened() const { return fltest::ReadFile(bin_.file("opened")); }
    std::string Package() const { return packages_.file("wh-9.15.00.upg"); }

    static inline const Keys kGw1 = KeysOf(1), kMaster = KeysOf(11), kSlave = KeysOf(21);

    fl::ManualTimeSource clock_;
    fl::ITimeSource* previous_ = nullptr;
    TempDir data_, ds_, packages_, work_, bin_;
    fl::ScriptedDialogs dialogs_;
    fl::ScopedDialogAnswers answers_{&dialogs_};
};

// Pumps the program's loop (its timers included) until the condition holds; a failure naming
// `what` when the guard ends a broken run. `tick` runs on every round (moving the injected
// clock where the run waits on it).
bool Until(const std::function<bool()>& done, const std::string& what, const std::function<void()>& tick = nullptr) {
    const auto limit = std::chrono::steady_clock::now() + kGuard;
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) {
            ADD_FAILURE() << "never: " << what;
            return false;
        }
        fl::PumpMessages();
        if (tick) tick();
        Timer_Pump();
        usleep(1000);
    }
    return true;
}

void Pump() { apptest::Pump(); }

using apptest::Press;
bool Enabled(WizSheet& sheet, int button) { return sheet.GetButton(button)->IsWindowEnabled() != FALSE; }

CGatewayEntry* FindEntry(CGatewayEntry* under, const char* name) {
    for (CGatewayEntry* m = under ? under->GetFirstMember() : nullptr; m; m = under->GetNextMember(m)) {
        if (m->GetName() == name) return m;
        if (CGatewayEntry* found = FindEntry(m, name)) return found;
    }
    return nullptr;
}
CGatewayEntry* DatasourceEntry(const char* name) {
    CDataSource* ds = GetDataSourceList().Find("E2E");
    return ds ? FindEntry(ds->m_root, name) : nullptr;
}

// Clicks the entry's row of the gateway list as a user does.
void ClickRow(CChooseGWPage& page, const char* name) {
    CListCtrlEx& list = page.GetGatewayList();
    int row = -1;
    for (int i = 0; i < list.GetItemCount(); ++i)
        if (list.GetItemText(i, 0) == name) row = i;
    ASSERT_GE(row, 0) << name;
    list.EnsureVisible(row, FALSE);
    Pump();
    CRect rect;
    list.GetItemRect(row, &rect, LVIR_BOUNDS);
    fl::ClickAt(&list, POINT{rect.left + 20, (rect.top + rect.bottom) / 2});
    Pump();
}

// The pings run on the program's timer; the test calls the tick itself so that the entry's
// answer is read as soon as it arrives.
bool PingedUp(CGatewayEntry* entry) {
    return Until([&] { return entry->IsUp(); }, "the entry answers the ping", [] { Ping_Tick(reinterpret_cast<void*>(1)); });
}

// The transfer page's run to its end, the injected clock moving a second per round while the
// session waits for the gateway to take the reboot.
// `alwaysMove` moves the clock on every round (a gateway that is gone: only the session's
// time-outs can end the run).
bool RunTransfers(CGatewayEntry* entry, const std::function<bool()>& ended, const std::string& what,
                  fl::ManualTimeSource& clock, const std::function<bool()>& alwaysMove = nullptr) {
    constexpr int kWaitingForTheReboot = 11;
    return Until(ended, what, [&] {
        auto* stream =
            dynamic_cast<CXferDataStream*>(CNamedDataStream::Find(Xfer_StreamKey(CXferDataStream::kKind, entry)));
        if ((stream && stream->GetSession().GetPhase() == kWaitingForTheReboot) || (alwaysMove && alwaysMove()))
            clock.Advance(1000);
    });
}

std::string RowLogs(CWizPage& page, const CTaskList& tasks) {
    std::string all;
    for (int row = 0; row < tasks.GetSize(); ++row) all += tasks.GetAt(row)->GetLog().GetString() + std::string("\n");
    (void)page;
    return all;
}

// What the upgrade road leaves for the checks after the program ended.
struct UpgradeSeen {
    std::string privateKey;
    std::string accessBox;
    int errors = 0;
};

// On the gateway page: waits for the datasource entry's ping answer and clicks its row.
void ChooseEntry(WizSheet& sheet, const char* name, CGatewayEntry** chosen) {
    CGatewayEntry* entry = DatasourceEntry(name);
    ASSERT_NE(entry, nullptr) << name;
    ASSERT_TRUE(PingedUp(entry));
    auto* choice = dynamic_cast<CChooseGWPage*>(sheet.GetPage(kGatewayPage));
    ASSERT_NE(choice, nullptr);
    sheet.NotifyEntryChanged(entry);
    Pump();
    ClickRow(*choice, name);
    *chosen = entry;
}

// A gateway entered by hand on the manual page: its name, address, role and backup root.
struct Manual {
    std::string name;
    std::string address;
    int role;
    std::string root;
};

// Fills the manual page as a user does and presses Next.
void FillManual(WizSheet& sheet, const Manual& manual) {
    auto* page = dynamic_cast<CChooseGWManually*>(sheet.GetPage(kGatewayPage));
    ASSERT_NE(page, nullptr);
    if (page->GetDlgItem(IDC_MANUAL_NAME)->IsWindowEnabled())
        page->GetDlgItem(IDC_MANUAL_NAME)->SetWindowText(manual.name.c_str());
    in_addr address{};
    ASSERT_EQ(inet_pton(AF_INET, manual.address.c_str(), &address), 1);
    page->GetAddressControl().SetAddress(ntohl(address.s_addr));
    if (manual.role >= 0) fl::ChooseComboItem(&page->GetRoleCombo(), manual.role);
    page->GetDlgItem(IDC_PACKAGE_PATH)->SetWindowText(manual.root.c_str());
    Pump();
    sheet.PressButton(PSBTN_NEXT);
    Pump();
}

// Drives the upgrade road from the first page to Finish (or only until the page `stopAt` is
// entered): the datasource entry chosen on the gateway page, or the gateway entered by hand.
void DriveUpgrade(WizSheet& sheet, World& world, const char* entryName, UpgradeSeen* seen, int stopAt = -1,
                  const Manual* manual = nullptr) {
    ASSERT_EQ(sheet.GetActiveIndex(), kFirstPage);
    ASSERT_EQ(Press(sheet, ID_WIZNEXT), kWelcomePage);
    CGatewayEntry* entry = nullptr;
    if (manual) {
        dynamic_cast<CButton*>(sheet.GetPage(kWelcomePage)->GetDlgItem(IDC_NO_DATASOURCE))->Click();
        Pump();
        ASSERT_EQ(Press(sheet, ID_WIZNEXT), kGatewayPage);
        FillManual(sheet, *manual);
        ASSERT_EQ(sheet.GetActiveIndex(), kBackupPage);
        entry = sheet.GetCurrentEntry();
        ASSERT_NE(entry, nullptr);
    } else {
        ASSERT_EQ(Press(sheet, ID_WIZNEXT), kGatewayPage);
        ChooseEntry(sheet, entryName, &entry);
        if (::testing::Test::HasFatalFailure()) return;
        ASSERT_TRUE(Enabled(sheet, ID_WIZNEXT)) << "the entry is up and 8.x";
        ASSERT_EQ(Press(sheet, ID_WIZNEXT), kBackupPage);
    }
    if (stopAt == kBackupPage) return;

    auto* backup = dynamic_cast<CCreateBackupPage*>(sheet.GetPage(kBackupPage));
    ASSERT_NE(backup, nullptr);
    const int rows = backup->GetTaskList().GetItemCount();
    // The ping keeps running meanwhile: a gateway entered by hand was pinged as it was made,
    // and its answer (with its modules) is read on the ping's tick.
    ASSERT_TRUE(Until([&] {
        return (backup->GetErrorCount() > 0 || backup->GetTaskList().GetItemImage(rows - 1) == TASK_IMAGE_DONE) &&
               (backup->GetErrorCount() > 0 || entry->IsUp());
    }, "the backup ends", [] { Ping_Tick(reinterpret_cast<void*>(1)); }));
    ASSERT_EQ(backup->GetErrorCount(), 0) << RowLogs(*backup, backup->GetTasks());
    ASSERT_TRUE(Enabled(sheet, ID_WIZNEXT));
    ASSERT_EQ(Press(sheet, ID_WIZNEXT), kAccessPage);

    // Web and SSH access, HTTPS on 4443; the authentication rule holds port 80 until the
    // HTTP port moves.
    CWnd* access = sheet.GetPage(kAccessPage);
    for (int box : {int(IDC_ALLOW_WEBUI), int(IDC_ALLOW_SSH)}) {
        auto* button = dynamic_cast<CButton*>(access->GetDlgItem(box));
        ASSERT_NE(button, nullptr);
        if (button->GetCheck() != BST_CHECKED) button->Click();
        Pump();
    }
    access->GetDlgItem(IDC_HTTPS_PORT)->SetWindowText("4443");
    const size_t boxes = world.dialogs_.boxes.size();
    ASSERT_EQ(Press(sheet, ID_WIZNEXT), kAccessPage);
    ASSERT_EQ(world.dialogs_.boxes.size(), boxes + 1);
    seen->accessBox = world.dialogs_.boxes.back().text.GetString();
    access->GetDlgItem(IDC_HTTP_PORT)->SetWindowText("8080");
    ASSERT_EQ(Press(sheet, ID_WIZNEXT), kAccountPage);

    CWnd* account = sheet.GetPage(kAccountPage);
    account->GetDlgItem(IDC_ADMIN_USER)->SetWindowText("admin");
    account->GetDlgItem(IDC_ADMIN_PASSWORD)->SetWindowText(kPassword);
    account->GetDlgItem(IDC_ADMIN_RETYPE)->SetWindowText(kPassword);
    ASSERT_EQ(Press(sheet, ID_WIZNEXT), kAdvancedPage);
    ASSERT_EQ(Press(sheet, ID_WIZNEXT), kConvertPage);

    auto* convert = dynamic_cast<CConvertCfgPage*>(sheet.GetPage(kConvertPage));
    ASSERT_NE(convert, nullptr);
    ASSERT_TRUE(Until([&] { return Enabled(sheet, ID_WIZNEXT); }, "the conversion ends",
                      [&] { world.clock_.Advance(kConvertTimerMs); }));
    for (int row = 0; row < convert->GetTaskList().GetItemCount(); ++row)
        EXPECT_EQ(convert->GetTaskList().GetItemImage(row), TASK_IMAGE_DONE)
            << row << ": " << convert->GetTasks().GetAt(row)->GetLog().GetString();
    CString error;
    const HttpsCertificate* certificate = sheet.GetHttpsCertificate(error);
    ASSERT_NE(certificate, nullptr) << error.GetString();
    seen->privateKey = certificate->GetPrivateKey().GetString();
    ASSERT_EQ(Press(sheet, ID_WIZNEXT), kFirmwarePage);

    EXPECT_EQ(sheet.GetPage(kFirmwarePage)->GetDlgItem(IDC_PACKAGE_PATH)->GetWindowTextString(), world.Package().c_str())
        << "the package of the folder is preselected\n" << world.DayLog().substr(world.DayLog().size() > 3000 ? world.DayLog().size() - 3000 : 0);
    ASSERT_EQ(Press(sheet, ID_WIZNEXT), kUploadPage);
    if (stopAt == kUploadPage) return;

    auto* upload = dynamic_cast<CUploadPage*>(sheet.GetPage(kUploadPage));
    ASSERT_NE(upload, nullptr);
    ASSERT_TRUE(RunTransfers(entry, [&] { return upload->GetErrorCount() > 0 || upload->GetPhase() == 4; },
                             "the upload ends", world.clock_));
    ASSERT_EQ(upload->GetErrorCount(), 0) << RowLogs(*upload, upload->GetTasks());
    EXPECT_EQ(upload->GetWarningCount(), 0) << RowLogs(*upload, upload->GetTasks());
    ASSERT_TRUE(Enabled(sheet, ID_WIZNEXT));
    ASSERT_EQ(Press(sheet, ID_WIZNEXT), kVerifyPage);

    auto* launch = dynamic_cast<CButton*>(sheet.GetPage(kVerifyPage)->GetDlgItem(IDC_LAUNCH_WEB_UI));
    ASSERT_NE(launch, nullptr);
    EXPECT_EQ(launch->GetCheck(), BST_CHECKED);
    sheet.OnButton(ID_WIZFINISH);
    Pump();
    // The stand-in opener runs detached; it leaves its record once it ran.
    EXPECT_TRUE(Until([&] { return !world.Opened().empty(); }, "xdg-open runs"));
}

// Runs the program with the real start-up; `drive` acts while the sheet is up.
void RunProgram(const std::function<void(WizSheet&)>& drive) {
    static std::function<void(WizSheet&)> driver;
    driver = drive;
    CWizardApp app;
    AppServices services = DefaultAppServices();
    services.runSheet = [](WizSheet& sheet) -> INT_PTR {
        if (sheet.Create()) {
            Pump();
            driver(sheet);
        }
        return IDCANCEL;
    };
    app.SetServices(services);
    app.InitInstance();
    app.ExitInstance();
    driver = nullptr;
}

// Checks that hold for every backup folder of a run: files 0600, folders 0700.
void ExpectPrivateTree(const std::string& folder) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
        struct stat st {};
        ASSERT_EQ(lstat(e.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, S_ISDIR(st.st_mode) ? 0700u : 0600u) << e.path();
    }
}

// Entries of a package as the independent reader lists them: name → SHA-1 (hex) and size.
std::vector<std::pair<std::string, std::string>> PackageEntries(const std::string& package) {
    const fltest::CommandResult r =
        fltest::RunCommand({fltest::Python(), fltest::SourceDir() + "/tests/link/fpkg.py", "read", package});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("checksum ok"), std::string::npos) << r.out;
    std::vector<std::pair<std::string, std::string>> entries;
    std::smatch match;
    static const std::regex entry(R"(entry 0 (\S+) (\d+) ([0-9a-f]{40}))");
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), entry); it != std::sregex_iterator(); ++it)
        entries.emplace_back((*it)[1].str(), (*it)[3].str() + " " + (*it)[2].str());
    return entries;
}

std::string Sha1Size(const std::string& bytes) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(bytes.data(), bytes.size(), md, &n, EVP_sha1(), nullptr);
    return fltest::ToHex(md, n) + " " + std::to_string(bytes.size());
}

// Files in the order the program lists a folder: ASCII case folded.
void ListingOrder(std::vector<std::pair<std::string, std::string>>& files) {
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        const int folded = CString(a.first.c_str()).CompareNoCase(b.first.c_str());
        return folded != 0 ? folded < 0 : a.first < b.first;
    });
}

// The journal's index of the first line that starts with the word; npos when none.
size_t FirstLine(const std::vector<std::string>& journal, const std::string& word, size_t from = 0) {
    for (size_t i = from; i < journal.size(); ++i)
        if (journal[i].rfind(word + " ", 0) == 0) return i;
    return std::string::npos;
}
size_t LastLine(const std::vector<std::string>& journal, const std::string& word) {
    size_t last = std::string::npos;
    for (size_t i = 0; i < journal.size(); ++i)
        if (journal[i].rfind(word + " ", 0) == 0) last = i;
    return last;
}

// The secrets of a run that no day's log or journal may show.
void ExpectNoSecrets(const World& world, const std::vector<const GatewayProcess*>& gateways,
                     const std::vector<std::string>& more) {
    std::vector<std::string> secrets = {kPassword, kUserPassword, kEncodingKey};
    for (const Keys* keys : {&World::kGw1, &World::kMaster, &World::kSlave})
        for (const std::string* key : {&keys->fwE, &keys->fwH, &keys->pingE, &keys->pingH}) secrets.push_back(*key);
    secrets.insert(secrets.end(), more.begin(), more.end());
    const std::string day = world.DayLog();
    for (const std::string& secret : secrets) {
        EXPECT_EQ(day.find(secret), std::string::npos) << "the day's log shows " << secret;
        for (const GatewayProcess* gw : gateways)
            EXPECT_EQ(fltest::ReadFile(gw->JournalPath()).find(secret), std::string::npos)
                << gw->Name() << "'s journal shows " << secret;
    }
}

// What the upgrade road of one gateway leaves: the package the independent reader accepts
// holding what the gateway served, the uploads, core.cfg, the entry file and the opener.
void CheckUpgrade(const World& world, const GatewayProcess& gw, const Files& served, const UpgradeSeen& seen,
                  const char* role, const std::string& root = "") {
    const std::string folder = world.BackupFolder(gw.Name(), root);
    EXPECT_EQ(seen.accessBox,
              "HTTP Authentication (User Authentication rule 0: 'webauth') will collide with WebUI port 80\r\n"
              "Please select another port for HTTP");
    const std::string package = folder + "/" + gw.Name() + ".pkg";
    std::vector<std::pair<std::string, std::string>> packaged = PackageEntries(package);
    for (const auto& [name, bytes] : served) {
        const std::string stored = name == "FIREWALL_CFG" ? "fwcore.cfg" : name;
        const auto found = std::find_if(packaged.begin(), packaged.end(), [&](const auto& e) { return e.first == stored; });
        ASSERT_NE(found, packaged.end()) << stored << " is not in the backup package";
        EXPECT_EQ(found->second, Sha1Size(bytes)) << stored;
    }

    // The uploads: core.cfg as the backup folder holds it, then the package's files (and the
    // device file) in listing order, the reboot after the last; nothing before the package.
    const Files uploaded = gw.Uploaded();
    ASSERT_FALSE(uploaded.empty());
    EXPECT_EQ(uploaded[0].first, "core.cfg");
    const std::string core = fltest::ReadFile(folder + "/core.cfg");
    EXPECT_EQ(uploaded[0].second, core);
    Files expected = kPackageFiles;
    if (std::filesystem::exists(folder + "/device.cfg"))
        expected.emplace_back("device.cfg", fltest::ReadFile(folder + "/device.cfg"));
    ListingOrder(expected);
    EXPECT_EQ(Files(uploaded.begin() + 1, uploaded.end()), expected)
        << "uploaded " << ::testing::PrintToString(Names(uploaded));
    const std::vector<std::string> journal = gw.Journal();
    EXPECT_NE(FirstLine(journal, "restart"), std::string::npos);
    EXPECT_GT(FirstLine(journal, "restart"), LastLine(journal, "upload")) << "the reboot follows the last upload";

    // core.cfg: well-formed, each page's fragment once, the authentication rule, the console;
    // the local user's password only in its "crypt1:" encoding.
    EXPECT_EQ(fltest::XmlProblems(core), "");
    EXPECT_EQ(core.find(kUserPassword), std::string::npos);
    EXPECT_EQ(apptest::CountOf(core, "<User Name=\"alice\" Password=\"crypt1:"), 1u);
    for (const char* once :
         {"<Certificate Name=\"HTTPS\" Type=\"Local\"", "<LocalUserDatabase Name=\"AdminUsers\"", "<User Name=\"admin\"",
          "<RemoteMgmtHTTP Name=\"AllowWebUI\"", "<RemoteMgmtSSH Name=\"AllowSSH\"", "<LogReceiverMemory ",
          "<COMPortDevice Port=\"COM2\" BitsPerSecond=\"38400\"", " HTTPSCertificate=\"HTTPS\"",
          " WWWSrv_HTTPPort=\"8080\"", " WWWSrv_HTTPSPort=\"4443\"", "<UserAuthRule Name=\"webauth\""})
        EXPECT_EQ(apptest::CountOf(core, once), 1u) << once;
    // The web interface's certificate: a fresh 2048-bit pair openssl accepts.
    std::smatch match;
    ASSERT_TRUE(std::regex_search(core, match, std::regex("<Certificate Name=\"HTTPS\"[^>]* CertificateData=\"([^\"]*)\"")));
    TempDir check;
    fltest::WriteFile(check.file("c.b64"), match[1].str());
    ASSERT_EQ(fltest::RunCommand({"openssl", "base64", "-d", "-A", "-in", check.file("c.b64"), "-out", check.file("c.der")}).exitCode, 0);
    ASSERT_EQ(fltest::RunCommand({"openssl", "x509", "-inform", "DER", "-in", check.file("c.der"), "-out", check.file("c.pem")}).exitCode, 0);
    const fltest::CommandResult verify =
        fltest::RunCommand({"openssl", "verify", "-CAfile", check.file("c.pem"), check.file("c.pem")});
    EXPECT_NE(verify.out.find("OK"), std::string::npos) << verify.out << verify.err;
    const fltest::CommandResult text = fltest::RunCommand({"openssl", "x509", "-in", check.file("c.pem"), "-noout", "-text"});
    EXPECT_NE(text.out.find("Public-Key: (2048 bit)"), std::string::npos);

    // The entry file says the new version; the web interface opened at the new port.
    EXPECT_EQ(world.EntryFile(gw.Name(), root)["FWCOREVERSION"], "9.00.00");
    EXPECT_EQ(world.Opened(), "https://" + gw.Address() + ":4443" + std::string(1, '\0'));

    const std::string day = world.DayLog();
    EXPECT_NE(day.find(std::string("Entry Type: \"") + role + "\"."), std::string::npos) << role;
    // An empty validation report: nothing between its two lines.
    const size_t validating = day.rfind("START validating configuration");
    const size_t validated = day.rfind("END validating configuration");
    ASSERT_LT(validating, validated);
    EXPECT_EQ(apptest::CountOf(day.substr(validating, validated - validating), "\r\n"), 1u)
        << day.substr(validating, validated - validating);
    ASSERT_GT(seen.privateKey.size(), 1000u);
}

void RunRestorePage(WizSheet& sheet, World& world, CGatewayEntry* entry);

// The restore road of a datasource entry whose backup package the gateway page finds.
void DriveRestore(WizSheet& sheet, World& world, const char* entryName, const std::string& package) {
    ASSERT_EQ(Press(sheet, ID_WIZNEXT), kWelcomePage);
    dynamic_cast<CButton*>(sheet.GetPage(kWelcomePage)->GetDlgItem(IDC_RESTORE))->Click();
    Pump();
    ASSERT_EQ(Press(sheet, ID_WIZNEXT), kGatewayPage);
    CGatewayEntry* entry = nullptr;
    ChooseEntry(sheet, entryName, &entry);
    if (::testing::Test::HasFatalFailure()) return;
    EXPECT_EQ(sheet.GetPage(kGatewayPage)->GetDlgItem(IDC_PACKAGE_PATH)->GetWindowTextString(), package.c_str());
    ASSERT_TRUE(Enabled(sheet, ID_WIZNEXT));
    ASSERT_EQ(Press(sheet, ID_WIZNEXT), kRestorePage);
    RunRestorePage(sheet, world, entry);
}

// The restore page's run to its end, and Finish.
void RunRestorePage(WizSheet& sheet, World& world, CGatewayEntry* entry) {
    auto* restore = dynamic_cast<CRetoreBackupPage*>(sheet.GetPage(kRestorePage));
    ASSERT_NE(restore, nullptr);
    ASSERT_TRUE(RunTransfers(entry, [&] { return restore->GetErrorCount() > 0 || restore->GetPhase() == 4; },
                             "the restore ends", world.clock_));
    ASSERT_EQ(restore->GetErrorCount(), 0) << RowLogs(*restore, restore->GetTasks());
    ASSERT_TRUE(Enabled(sheet, ID_WIZFINISH));
    sheet.OnButton(ID_WIZFINISH);
    Pump();
}

// Every file of the backup package went back byte for byte in listing order, the reboot after
// the last, and the entry file says the old version again.
void CheckRestore(const World& world, const GatewayProcess& gw, const std::string& package,
                  const std::string& root = "") {
    std::vector<std::pair<std::string, std::string>> packaged = PackageEntries(package);
    ListingOrder(packaged);
    std::vector<std::pair<std::string, std::string>> sent;
    for (const auto& [name, bytes] : gw.Uploaded()) sent.emplace_back(name, Sha1Size(bytes));
    EXPECT_EQ(sent, packaged);
    const std::vector<std::string> journal = gw.Journal();
    EXPECT_GT(FirstLine(journal, "restart"), LastLine(journal, "upload")) << "the reboot follows the last upload";
    EXPECT_EQ(world.EntryFile(gw.Name(), root)["FWCOREVERSION"], "8.90.00");
}

// The stand-alone gateway upgraded from the datasource, then restored from the package that
// upgrade made: the gateway comes back as 9.00.00, and after the restore as 8.90.00.
void UpgradeThenRestore() {
    World world;
    const Files served = ServedFiles();
    UpgradeSeen seen;
    {
        GatewayProcess gw1("gw1", fltest::kNamespaceTestAddress);
        gw1.ServeFiles(served);
        ASSERT_TRUE(gw1.Start(World::kGw1, "8.90.00", "9.00.00"));
        RunProgram([&](WizSheet& sheet) { DriveUpgrade(sheet, world, "gw1", &seen); });
        if (::testing::Test::HasFatalFailure()) return;
        CheckUpgrade(world, gw1, served, seen, "Stand-alone");
        ExpectNoSecrets(world, {&gw1}, {seen.privateKey.substr(0, 40), seen.privateKey.substr(seen.privateKey.size() / 2, 40)});
    }
    if (::testing::Test::HasFatalFailure()) return;
    const std::string package = world.BackupFolder("gw1") + "/gw1.pkg";
    const std::string packageBytes = fltest::ReadFile(package);
    GatewayProcess gw1("gw1", fltest::kNamespaceTestAddress);
    ASSERT_TRUE(gw1.Start(World::kGw1, "9.00.00", "8.90.00"));
    RunProgram([&](WizSheet& sheet) { DriveRestore(sheet, world, "gw1", package); });
    if (::testing::Test::HasFatalFailure()) return;
    CheckRestore(world, gw1, package);
    EXPECT_EQ(fltest::ReadFile(package), packageBytes) << "the restore leaves the package as it was";
    ExpectPrivateTree(world.ds_.path() + "/backup");
    const std::string day = world.DayLog();
    EXPECT_EQ(apptest::CountOf(day, "=============== APPLICATION CLOSED"), 2u);
    ExpectNoSecrets(world, {&gw1}, {seen.privateKey.substr(0, 40)});
}

// The master and then the slave of a cluster, each against its own simulator; the other
// member's simulator receives no upload meanwhile.
void UpgradeClusterMembers() {
    World world;
    const Files served = ServedFiles();
    GatewayProcess m1("m1", fltest::kNamespaceMasterAddress), s1("s1", fltest::kNamespaceSlaveAddress);
    m1.ServeFiles(served);
    s1.ServeFiles(served);
    ASSERT_TRUE(m1.Start(World::kMaster, "8.90.00", "9.00.00"));
    ASSERT_TRUE(s1.Start(World::kSlave, "8.90.00", "9.00.00"));
    UpgradeSeen master, slave;
    RunProgram([&](WizSheet& sheet) { DriveUpgrade(sheet, world, "m1", &master); });
    if (::testing::Test::HasFatalFailure()) return;
    CheckUpgrade(world, m1, served, master, "HA Master");
    EXPECT_TRUE(s1.Lines("upload").empty()) << "the slave got an upload during the master's run";
    const size_t masterUploads = m1.Lines("upload").size();
    unlink(world.bin_.file("opened").c_str());
    RunProgram([&](WizSheet& sheet) { DriveUpgrade(sheet, world, "s1", &slave); });
    if (::testing::Test::HasFatalFailure()) return;
    CheckUpgrade(world, s1, served, slave, "HA Slave");
    EXPECT_EQ(m1.Lines("upload").size(), masterUploads) << "the master got an upload during the slave's run";
    ExpectPrivateTree(world.ds_.path() + "/backup");
    ExpectNoSecrets(world, {&m1, &s1}, {master.privateKey.substr(0, 40), slave.privateKey.substr(0, 40)});
}

// The files of an earlier backup of gw1, as a package the independent writer made.
const Files kEarlierBackup = {{"fwcore.cfg", "SETTINGS\r\nEND\r\n"}, {"fwcore.cfx", EveryByte() + EveryByte()},
                              {"fwldr.cfg", "FirewallType=WH-100\r\n"}};

// Makes gw1's backup folder hold an earlier complete package; answers its path.
std::string EarlierPackage(const World& world) {
    const std::string folder = world.BackupFolder("gw1");
    std::filesystem::create_directories(folder);
    chmod((world.ds_.path() + "/backup").c_str(), 0700);
    chmod(folder.c_str(), 0700);
    const std::string package = folder + "/gw1.pkg";
    apptest::BuildPackage(apptest::BackupSpec(kEarlierBackup), package, world.work_.path());
    chmod(package.c_str(), 0600);
    return package;
}

bool JournalHas(const GatewayProcess& gw, const std::string& word) { return !gw.Lines(word).empty(); }

// The day's log ends with the closing banner: the program ended cleanly.
bool EndsClosed(const std::string& day) {
    const std::string banner = "\r\n=============== APPLICATION CLOSED ================\r\n\r\n";
    return day.size() >= banner.size() && day.compare(day.size() - banner.size(), banner.size(), banner) == 0;
}

// The backup page meets a gateway that goes wrong: the row shows the error, no package is
// written (an earlier complete one stays byte-identical), nothing is uploaded, and Cancel
// ends the program cleanly.
void BackupFaults() {
    World world;
    const struct {
        const char* what;
        std::vector<std::string> options;
        Keys keys;            // the simulator's management and ping keys
        const char* journal;  // the journal's word for the fault
        int row;              // the backup row that fails
        const char* error;    // in that row's log
        bool byHand = false;  // the gateway entered by hand (on the default keys) instead
    } runs[] = {
        {"the gateway vanishes during the backup", {"--vanish-after-bytes", "500:download"}, World::kGw1, "vanish", 0,
         "ERROR: "},
        {"management keys that do not match",
         {},
         {World::kMaster.fwE, World::kMaster.fwH, World::kGw1.pingE, World::kGw1.pingH},
         "fail",
         0,
         "ERROR: "},
        {"a required download refused", {"--refuse-download", "fwloader.cfx"}, World::kGw1, "refuse", 4,
         "Access denied"},
        {"a hand-entered gateway not on the default keys",
         {},
         {World::kMaster.fwE, World::kMaster.fwH, World::kGw1.pingE, World::kGw1.pingH},
         "fail",
         0,
         "ERROR: ",
         true},
    };
    TempDir handRoot;
    const std::string package = EarlierPackage(world);
    const std::string earlier = fltest::ReadFile(package);
    for (const auto& run : runs) {
        SCOPED_TRACE(run.what);
        GatewayProcess gw1("gw1", fltest::kNamespaceTestAddress);
        gw1.ServeFiles(ServedFiles());
        ASSERT_TRUE(gw1.Start(run.keys, "8.90.00", "9.00.00", run.options));
        std::string rowLog;
        int image = -1;
        bool cancelUsable = false;
        RunProgram([&](WizSheet& sheet) {
            UpgradeSeen seen;
            const Manual manual{"gw1", fltest::kNamespaceTestAddress, MANUAL_ROLE_GATEWAY, handRoot.path() + "/"};
            DriveUpgrade(sheet, world, "gw1", &seen, kBackupPage, run.byHand ? &manual : nullptr);
            if (::testing::Test::HasFatalFailure()) return;
            auto* backup = dynamic_cast<CCreateBackupPage*>(sheet.GetPage(kBackupPage));
            ASSERT_NE(backup, nullptr);
            // The link's retries run on the injected clock once the gateway has done its part.
            ASSERT_TRUE(Until([&] { return backup->GetErrorCount() > 0; }, "the backup fails",
                              [&] { if (JournalHas(gw1, run.journal)) world.clock_.Advance(1000); }));
            rowLog = backup->GetTasks().GetAt(backup->GetCurrentRow())->GetLog().GetString();
            image = backup->GetTaskList().GetItemImage(run.row);
            EXPECT_EQ(backup->GetCurrentRow(), run.row) << rowLog;
            EXPECT_FALSE(Enabled(sheet, ID_WIZNEXT));
            cancelUsable = Enabled(sheet, IDCANCEL);
            sheet.OnButton(IDCANCEL);
            Pump();
        });
        gw1.Stop();
        EXPECT_EQ(image, TASK_IMAGE_ERROR);
        EXPECT_NE(rowLog.find(run.error), std::string::npos) << rowLog;
        EXPECT_TRUE(cancelUsable);
        EXPECT_TRUE(JournalHas(gw1, run.journal));
        EXPECT_TRUE(gw1.Lines("upload").empty());
        EXPECT_EQ(fltest::ReadFile(package), earlier) << "the earlier package is kept as it was";
        EXPECT_FALSE(std::filesystem::exists(handRoot.path() + "/backup/gw1/gw1.pkg"));
        EXPECT_TRUE(EndsClosed(world.DayLog()));
        ExpectNoSecrets(world, {&gw1}, {});
    }
    ExpectPrivateTree(world.ds_.path() + "/backup");
}

void RestoreByHand(World& world, const std::string& name, const std::string& address, const std::string& package,
                   const std::string& version);

// Cancel while the gateway holds a transfer: during the backup (the gateway hears "-Stop")
// and during the upload. The program ends with the day's closing banner, nothing is uploaded
// before the backup package exists, and a cancelled upload reboots nothing (the restore road
// then restores the gateway).
void CancelMidway() {
    World world;
    const struct {
        const char* what;
        std::vector<std::string> options;
        int page;
    } runs[] = {
        {"Cancel during the backup", {"--stall-after-bytes", "500:download"}, kBackupPage},
        {"Cancel during the upload", {"--stall-after-bytes", "150000:upload"}, kUploadPage},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.what);
        std::filesystem::remove_all(world.BackupFolder("gw1"));
        GatewayProcess gw1("gw1", fltest::kNamespaceTestAddress);
        gw1.ServeFiles(ServedFiles());
        ASSERT_TRUE(gw1.Start(World::kGw1, "8.90.00", "9.00.00", run.options));
        bool packageBeforeUpload = true;
        RunProgram([&](WizSheet& sheet) {
            UpgradeSeen seen;
            DriveUpgrade(sheet, world, "gw1", &seen, run.page);
            if (::testing::Test::HasFatalFailure()) return;
            ASSERT_TRUE(Until([&] { return JournalHas(gw1, "stall"); }, "the gateway holds the transfer"));
            // What the gateway took before it stalled came after the package was complete.
            if (JournalHas(gw1, "upload")) packageBeforeUpload = std::filesystem::exists(world.BackupFolder("gw1") + "/gw1.pkg");
            ASSERT_TRUE(Enabled(sheet, IDCANCEL));
            // An upload changes the gateway: Cancel asks first (a download does not).
            const size_t boxes = world.dialogs_.boxes.size();
            if (run.page == kUploadPage) world.dialogs_.boxAnswers.push_back(IDYES);
            sheet.OnButton(IDCANCEL);
            if (run.page == kUploadPage) {
                // Asked, then told what the gateway holds and which package restores it.
                ASSERT_EQ(world.dialogs_.boxes.size(), boxes + 2);
                const std::string told = world.dialogs_.boxes.back().text.GetString();
                EXPECT_EQ(told.rfind("FerryLift was stopped by the user at Tarnwick Executable (fwcore.cfx)", 0), 0u) << told;
                EXPECT_NE(told.find("reached the Wardhollow:\r\n    core.cfg\r\n    device.cfg\r\n\r\n"), std::string::npos)
                    << told;
                EXPECT_NE(told.find(world.BackupFolder("gw1") + "/gw1.pkg"), std::string::npos) << told;
                EXPECT_NE(world.DayLog().find("Stopped by the user at Tarnwick Executable (fwcore.cfx)."), std::string::npos);
            } else {
                EXPECT_EQ(world.dialogs_.boxes.size(), boxes);
            }
            // A stalled download still reads the gateway's commands; a stalled upload is no
            // longer read by the simulator, so the "-Stop" behind its data cannot arrive.
            if (run.page == kBackupPage) {
                ASSERT_TRUE(Until([&] { return gw1.Commanded("-Stop"); }, "the gateway hears -Stop"));
            }
            Pump();
        });
        gw1.Stop();
        EXPECT_TRUE(packageBeforeUpload);
        EXPECT_TRUE(gw1.Lines("restart").empty()) << "nothing reboots after a Cancel";
        if (run.page == kBackupPage) {
            EXPECT_TRUE(gw1.Lines("upload").empty());
            EXPECT_FALSE(std::filesystem::exists(world.BackupFolder("gw1") + "/gw1.pkg"));
        } else {
            EXPECT_EQ(Names(gw1.Uploaded()), (std::vector<std::string>{"core.cfg", "device.cfg"}))
                << "what came before the package's large file arrived whole";
            EXPECT_EQ(PackageEntries(world.BackupFolder("gw1") + "/gw1.pkg").size(), ServedFiles().size());
            // The restore road restores the gateway the cancelled upload left.
            RestoreByHand(world, "gw1", fltest::kNamespaceTestAddress, world.BackupFolder("gw1") + "/gw1.pkg", "8.90.00");
        }
        EXPECT_EQ(world.EntryFile("gw1")["FWCOREVERSION"], "8.90.00");
        EXPECT_TRUE(EndsClosed(world.DayLog()));
        ExpectNoSecrets(world, {&gw1}, {});
    }
    ExpectPrivateTree(world.ds_.path() + "/backup");
}

// The restore road through the manual page: the package chosen with Browse names the gateway.
void DriveManualRestore(WizSheet& sheet, World& world, const std::string& address, const std::string& package) {
    ASSERT_EQ(Press(sheet, ID_WIZNEXT), kWelcomePage);
    for (int box : {int(IDC_RESTORE), int(IDC_NO_DATASOURCE)})
        dynamic_cast<CButton*>(sheet.GetPage(kWelcomePage)->GetDlgItem(box))->Click();
    Pump();
    ASSERT_EQ(Press(sheet, ID_WIZNEXT), kGatewayPage);
    world.dialogs_.paths.push_back(package.c_str());
    dynamic_cast<CButton*>(sheet.GetPage(kGatewayPage)->GetDlgItem(IDC_BROWSE_PACKAGE))->Click();
    Pump();
    FillManual(sheet, {"", address, -1, package});
    ASSERT_EQ(sheet.GetActiveIndex(), kRestorePage);
    ASSERT_NE(sheet.GetCurrentEntry(), nullptr);
    RunRestorePage(sheet, world, sheet.GetCurrentEntry());
}

// Gateways entered by hand on the default keys: a stand-alone gateway and a cluster's master,
// upgraded with the same checks; then the stand-alone gateway restored through the manual page
// from its package copied under a fresh root.
void HandEntered() {
    World world;
    const Files served = ServedFiles();
    TempDir roots;
    const struct {
        const char* what;
        Manual manual;
        const char* role;
    } runs[] = {
        {"a stand-alone gateway", {"edge1", fltest::kNamespaceTestAddress, MANUAL_ROLE_GATEWAY, roots.path() + "/one/"},
         "Stand-alone"},
        {"a cluster's master", {"edge2", fltest::kNamespaceMasterAddress, MANUAL_ROLE_MASTER, roots.path() + "/two/"},
         "HA Master"},
    };
    std::vector<std::string> keys;
    for (const auto& run : runs) {
        SCOPED_TRACE(run.what);
        std::filesystem::create_directories(run.manual.root);
        World::PutCertificates(run.manual.root);
        GatewayProcess gw(run.manual.name, run.manual.address);
        gw.ServeFiles(served);
        ASSERT_TRUE(gw.Start(World::kGw1, "8.90.00", "9.00.00"));
        unlink(world.bin_.file("opened").c_str());
        UpgradeSeen seen;
        RunProgram([&](WizSheet& sheet) { DriveUpgrade(sheet, world, run.manual.name.c_str(), &seen, -1, &run.manual); });
        if (::testing::Test::HasFatalFailure()) return;
        CheckUpgrade(world, gw, served, seen, run.role, run.manual.root);
        ExpectPrivateTree(run.manual.root + "backup");
        ExpectNoSecrets(world, {&gw}, {seen.privateKey.substr(0, 40)});
    }
    TempDir fresh;
    const std::string package = fresh.path() + "/backup/edge1/edge1.pkg";
    std::filesystem::create_directories(fresh.path() + "/backup/edge1");
    std::filesystem::copy_file(runs[0].manual.root + "backup/edge1/edge1.pkg", package);
    GatewayProcess gw("edge1", fltest::kNamespaceTestAddress);
    ASSERT_TRUE(gw.Start(World::kGw1, "9.00.00", "8.90.00"));
    RunProgram([&](WizSheet& sheet) { DriveManualRestore(sheet, world, fltest::kNamespaceTestAddress, package); });
    if (::testing::Test::HasFatalFailure()) return;
    CheckRestore(world, gw, package, fresh.path());
}

// Restores the gateway through the manual page from the entry's package copied under a fresh
// root, against a simulator started again; checks the restore.
void RestoreByHand(World& world, const std::string& name, const std::string& address, const std::string& package,
                   const std::string& version) {
    TempDir fresh;
    const std::string copy = fresh.path() + "/backup/" + name + "/" + name + ".pkg";
    std::filesystem::create_directories(fresh.path() + "/backup/" + name);
    std::filesystem::copy_file(package, copy);
    GatewayProcess gw(name, address);
    ASSERT_TRUE(gw.Start(World::kGw1, version, "8.90.00"));
    RunProgram([&](WizSheet& sheet) { DriveManualRestore(sheet, world, address, copy); });
    if (::testing::Test::HasFatalFailure()) return;
    CheckRestore(world, gw, copy, fresh.path());
}

// The upload meets a gateway that vanishes during a file: the row shows the error, a box and
// the day's log tell which files the gateway holds and which package restores it, Cancel is
// usable, nothing reboots and the entry file is unchanged; the gateway started again is
// restored through the manual page from the package of that run. Then a gateway that never
// comes back from its reboot: the box says every file reached it.
void UploadFaults() {
    World world;
    // The gateway vanishes during the upload's large file.
    {
        GatewayProcess gw1("gw1", fltest::kNamespaceTestAddress);
        gw1.ServeFiles(ServedFiles());
        ASSERT_TRUE(gw1.Start(World::kGw1, "8.90.00", "9.00.00", {"--vanish-after-bytes", "150000:upload"}));
        std::string rowLog, told;
        bool cancelUsable = false;
        RunProgram([&](WizSheet& sheet) {
            UpgradeSeen seen;
            DriveUpgrade(sheet, world, "gw1", &seen, kUploadPage);
            if (::testing::Test::HasFatalFailure()) return;
            auto* upload = dynamic_cast<CUploadPage*>(sheet.GetPage(kUploadPage));
            ASSERT_NE(upload, nullptr);
            const size_t boxes = world.dialogs_.boxes.size();
            ASSERT_TRUE(RunTransfers(sheet.GetCurrentEntry(), [&] { return upload->GetErrorCount() > 0; },
                                     "the upload fails", world.clock_, [&] { return JournalHas(gw1, "vanish"); }));
            Pump();
            rowLog = RowLogs(*upload, upload->GetTasks());
            ASSERT_EQ(world.dialogs_.boxes.size(), boxes + 1) << rowLog;
            told = world.dialogs_.boxes.back().text.GetString();
            EXPECT_EQ(upload->GetTaskList().GetItemImage(upload->GetCurrentRow()), TASK_IMAGE_ERROR) << rowLog;
            EXPECT_FALSE(Enabled(sheet, ID_WIZNEXT));
            cancelUsable = Enabled(sheet, IDCANCEL);
            sheet.OnButton(IDCANCEL);
            Pump();
        });
        gw1.Stop();
        EXPECT_TRUE(cancelUsable) << rowLog;
        // The gateway holds a 9.x configuration on its old firmware: the user is told so.
        EXPECT_EQ(told.rfind("An error stopped FerryLift at Tarnwick Executable (fwcore.cfx) before the Wardhollow was "
                             "fully changed:\r\nERROR: FerryLift was unable to contact the Wardhollow",
                             0),
                  0u)
            << told;
        EXPECT_NE(told.find("\r\nThese files already reached the Wardhollow:\r\n    core.cfg\r\n    device.cfg\r\n\r\n"
                            "The backup package taken at the start restores the Wardhollow as it was:\r\n" +
                            world.BackupFolder("gw1") + "/gw1.pkg\r\n"),
                  std::string::npos)
            << told;
        EXPECT_EQ(Names(gw1.Uploaded()), (std::vector<std::string>{"core.cfg", "device.cfg"}));
        EXPECT_NE(world.DayLog().find("An error stopped FerryLift at Tarnwick Executable (fwcore.cfx)"), std::string::npos);
        EXPECT_TRUE(JournalHas(gw1, "vanish"));
        EXPECT_TRUE(gw1.Lines("restart").empty());
        EXPECT_EQ(world.EntryFile("gw1")["FWCOREVERSION"], "8.90.00");
        EXPECT_TRUE(EndsClosed(world.DayLog()));
        ExpectNoSecrets(world, {&gw1}, {});
    }
    if (::testing::Test::HasFatalFailure()) return;
    RestoreByHand(world, "gw1", fltest::kNamespaceTestAddress, world.BackupFolder("gw1") + "/gw1.pkg", "8.90.00");
    if (::testing::Test::HasFatalFailure()) return;

    // The gateway takes the reboot and never answers again: every later connection meets
    // silence, which the session waits out on the clock (its reconnect watch, over the link's
    // repeated retry cycles), and the reboot row ends in its error with Cancel usable.
    std::filesystem::remove_all(world.BackupFolder("gw1"));
    GatewayProcess gw1("gw1", fltest::kNamespaceTestAddress);
    gw1.ServeFiles(ServedFiles());
    ASSERT_TRUE(gw1.Start(World::kGw1, "8.90.00", "9.00.00", {"--down-attempts", "-1"}));
    std::string last, told;
    long errors = 0;
    bool next = true, cancel = false;
    RunProgram([&](WizSheet& sheet) {
        UpgradeSeen seen;
        DriveUpgrade(sheet, world, "gw1", &seen, kUploadPage);
        if (::testing::Test::HasFatalFailure()) return;
        auto* upload = dynamic_cast<CUploadPage*>(sheet.GetPage(kUploadPage));
        ASSERT_NE(upload, nullptr);
        ASSERT_TRUE(RunTransfers(sheet.GetCurrentEntry(),
                                 [&] { return upload->GetErrorCount() > 0 || upload->GetPhase() == 4; },
                                 "the reboot wait ends", world.clock_, [&] { return JournalHas(gw1, "restart"); }));
        Pump();
        last = upload->GetTasks().GetAt(upload->GetCurrentRow())->GetLog().GetString();
        if (!world.dialogs_.boxes.empty()) told = world.dialogs_.boxes.back().text.GetString();
        errors = upload->GetErrorCount();
        next = Enabled(sheet, ID_WIZNEXT);
        cancel = Enabled(sheet, IDCANCEL);
        sheet.OnButton(IDCANCEL);
        Pump();
    });
    // The session waited out its whole reconnect watch: its own words, not the link's.
    const size_t said = last.find("ERROR: FerryLift was unable to contact the");
    EXPECT_NE(said, std::string::npos) << last;
    EXPECT_NE(last.find("Wardhollow 'gw1' (10.99.0.1) after ", said), std::string::npos) << last;
    EXPECT_EQ(errors, 1);
    EXPECT_FALSE(next);
    EXPECT_TRUE(cancel);
    // Every file is on the gateway, which did not come back.
    const std::string opening = "An error stopped FerryLift at Rebooting Wardhollow, after every file had reached the "
                                "Wardhollow:\r\n";
    EXPECT_EQ(told.rfind(opening, 0), 0u) << told;
    std::string every;
    for (const std::string& name : Names(gw1.Uploaded())) every += "    " + name + "\r\n";
    EXPECT_NE(told.find("\r\nThe Wardhollow did not come back from its reboot as expected. These files reached "
                        "it:\r\n" + every + "\r\n"),
              std::string::npos)
        << told;
    EXPECT_NE(world.DayLog().find(opening.substr(0, opening.size() - 2)), std::string::npos);
    EXPECT_GE(gw1.Lines("down").size(), 5u) << "the program kept trying to reach the gateway";
    EXPECT_EQ(world.EntryFile("gw1")["FWCOREVERSION"], "8.90.00") << "nothing recorded for a gateway that is not back";
    ExpectPrivateTree(world.ds_.path() + "/backup");
}

// Keys and refusals: ping keys that do not match (the entry stays down and Next is refused
// while another gateway answers), and a restore whose upload the gateway refuses half-way
// (the row shows the refusal and Cancel is usable again).
void WrongPingKeysAndARefusedRestore() {
    World world;
    {
        GatewayProcess gw1("gw1", fltest::kNamespaceTestAddress), m1("m1", fltest::kNamespaceMasterAddress);
        ASSERT_TRUE(gw1.Start({World::kGw1.fwE, World::kGw1.fwH, World::kSlave.pingE, World::kSlave.pingH}, "8.90.00",
                              "9.00.00"));
        ASSERT_TRUE(m1.Start(World::kMaster, "8.90.00", "9.00.00"));
        RunProgram([&](WizSheet& sheet) {
            ASSERT_EQ(Press(sheet, ID_WIZNEXT), kWelcomePage);
            ASSERT_EQ(Press(sheet, ID_WIZNEXT), kGatewayPage);
            CGatewayEntry* gw = DatasourceEntry("gw1");
            CGatewayEntry* master = DatasourceEntry("m1");
            ASSERT_TRUE(gw && master);
            // Both were pinged at start-up; the one on matching keys answers. A few more
            // rounds of the ping on the clock give the other every chance.
            ASSERT_TRUE(PingedUp(master));
            for (int second = 0; second < 30; ++second) {
                world.clock_.Advance(1000);
                Ping_Tick(reinterpret_cast<void*>(1));
                fl::PumpMessages();
            }
            ASSERT_TRUE(Until([&] { return master->IsUp(); }, "the master stays up",
                              [] { Ping_Tick(reinterpret_cast<void*>(1)); }));
            EXPECT_FALSE(gw->IsUp());
            auto* choice = dynamic_cast<CChooseGWPage*>(sheet.GetPage(kGatewayPage));
            ASSERT_NE(choice, nullptr);
            sheet.NotifyEntryChanged(gw);
            Pump();
            ClickRow(*choice, "gw1");
            CListCtrlEx& list = choice->GetGatewayList();
            for (int i = 0; i < list.GetItemCount(); ++i)
                if (list.GetItemText(i, 0) == "gw1") {
                    EXPECT_EQ(list.GetItemText(i, 1), "Down");
                }
            EXPECT_FALSE(Enabled(sheet, ID_WIZNEXT));
            EXPECT_EQ(Press(sheet, ID_WIZNEXT), kGatewayPage);
        });
        EXPECT_TRUE(gw1.Lines("connect").empty()) << "nothing was sent to the gateway that does not answer";
    }
    if (::testing::Test::HasFatalFailure()) return;

    // A restore of gw1 (now 9.00.00) whose upload the gateway refuses half-way.
    world.Entry("gw1", "ENTRYTYPE FIREWALL\r\nPARENT GLOBAL\r\nIPADDRESS " + std::string(fltest::kNamespaceTestAddress) +
                           "\r\nFWCONFIGVERSION 8\r\nLASTMODIFIED 2026-12-14 12:00\r\nFWCOREVERSION 9.00.00\r\n",
                World::kGw1);
    const std::string package = EarlierPackage(world);
    GatewayProcess gw1("gw1", fltest::kNamespaceTestAddress);
    ASSERT_TRUE(gw1.Start(World::kGw1, "9.00.00", "8.90.00", {"--refuse-upload-after", "300"}));
    std::string rowLog;
    bool cancelUsable = false;
    RunProgram([&](WizSheet& sheet) {
        ASSERT_EQ(Press(sheet, ID_WIZNEXT), kWelcomePage);
        dynamic_cast<CButton*>(sheet.GetPage(kWelcomePage)->GetDlgItem(IDC_RESTORE))->Click();
        Pump();
        ASSERT_EQ(Press(sheet, ID_WIZNEXT), kGatewayPage);
        CGatewayEntry* entry = nullptr;
        ChooseEntry(sheet, "gw1", &entry);
        if (::testing::Test::HasFatalFailure()) return;
        ASSERT_EQ(Press(sheet, ID_WIZNEXT), kRestorePage);
        auto* restore = dynamic_cast<CRetoreBackupPage*>(sheet.GetPage(kRestorePage));
        ASSERT_NE(restore, nullptr);
        ASSERT_TRUE(RunTransfers(entry, [&] { return restore->GetErrorCount() > 0; }, "the restore fails", world.clock_));
        rowLog = RowLogs(*restore, restore->GetTasks());
        EXPECT_EQ(restore->GetTaskList().GetItemImage(restore->GetCurrentRow()), TASK_IMAGE_ERROR) << rowLog;
        cancelUsable = Enabled(sheet, IDCANCEL);
        EXPECT_FALSE(Enabled(sheet, ID_WIZFINISH));
        sheet.OnButton(IDCANCEL);
        Pump();
    });
    gw1.Stop();
    EXPECT_NE(rowLog.find("Disk full"), std::string::npos) << rowLog;
    EXPECT_TRUE(cancelUsable) << "Cancel is usable again";
    EXPECT_TRUE(JournalHas(gw1, "refuse"));
    EXPECT_TRUE(gw1.Lines("restart").empty());
    EXPECT_EQ(world.EntryFile("gw1")["FWCOREVERSION"], "9.00.00");
    EXPECT_TRUE(EndsClosed(world.DayLog()));
    ExpectNoSecrets(world, {&gw1}, {});
}

// Runs the body inside a network namespace of its own; skipped where that is not permitted.
void InNamespace(void (*body)()) {
    if (!fltest::RequirePeerTool("xmllint") || !fltest::RequirePeerTool("openssl")) return;
    // The package signer's key is made once, before the fork, for every run of the program.
    fltest::TestSigner::Get();
    std::string why;
    const fltest::NamespaceRun run =
        fltest::RunInNetworkNamespace([body] { body(); return !::testing::Test::HasFailure(); }, &why);
    if (run == fltest::NamespaceRun::notPermitted) GTEST_SKIP() << "skipped: " << why;
    EXPECT_EQ(run, fltest::NamespaceRun::passed) << why;
}

TEST(WizardEndToEnd, UpgradesAStandAloneGatewayFromTheDatasourceAndRestoresIt) { InNamespace(UpgradeThenRestore); }
TEST(WizardEndToEnd, UpgradesTheMasterAndThenTheSlaveOfACluster) { InNamespace(UpgradeClusterMembers); }
TEST(WizardEndToEnd, UpgradesGatewaysEnteredByHandAndRestoresOne) { InNamespace(HandEntered); }
TEST(WizardEndToEnd, ABackupThatGoesWrongWritesNoPackageAndUploadsNothing) { InNamespace(BackupFaults); }
TEST(WizardEndToEnd, CancelMidwayStopsTheGatewaysTransferAndRebootsNothing) { InNamespace(CancelMidway); }
TEST(WizardEndToEnd, AGatewayLostDuringTheUploadOrItsRebootLosesNothing) { InNamespace(UploadFaults); }
TEST(WizardEndToEnd, WrongPingKeysKeepTheEntryDownAndARefusedRestoreLeavesCancel) {
    InNamespace(WrongPingKeysAndARefusedRestore);
}


}  // namespace
