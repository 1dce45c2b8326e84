/*
 * Tests gateway entries in two ways. The plain tests build entries in memory and check how text
 * becomes module bits, version numbers, keys and addresses, and who owns documents and members.
 * The fixture tests write .ovk files into a temporary folder, turn them into a tree with
 * GatewayEntries_Load, and read saved values back through a separate Python script, so a wrong
 * write cannot be hidden by the same code reading it. The message handler, the link log sink, the
 * datasource list, the ping list and the registry outlive a single test, so the tests put handlers
 * back, free what they load and compare ping counts with a starting value.
 */
#include "mgmtdb/CGatewayEntry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>
#include <string>
#include <vector>

#include "link/LinkLog.h"
#include "mgmtdb/CDataSource.h"
#include "mgmtdb/CDataSourceList.h"
#include "mgmtdb/GatewayEntryBuilder.h"
#include "mgmtdb/GatewayPing.h"
#include "platform/Registry.h"
#include "tests/support/TestSupport.h"

namespace {

// Four keys of 32 hex digits, 16 bytes each. The text ends in a line break, so it can close an
// entry's text, as the callers below use it.
const char kKeys[] =
    "FWEKEY 5F07E19B3CA4D82E60B97F1C3E5A2D84\r\nFWHKEY A93E17F5C20B6D48E15F93C07B2E6DA9\r\n"
    "PINGEKEY 3C6F0E2B9D47A15C83E06B2F7D91C54B\r\nPINGHKEY 1B7D58A2F3E09C64D2B7A81E5F06C39D\r\n";

// One message box as the code under test asked for it. The text is copied, so it can be checked
// after the call that made it has returned.
struct Box {
    std::string text;
    IDataSourceMessages::Icon icon;
};

// Takes the place of the real message boxes and day's log, keeping both in memory. A test can set
// logPath to choose what LogPath answers, and that decides how the summary box ends: with the
// path, or with a line saying there is no log.
class Recorder : public IDataSourceMessages {
public:
    void Show(const char* text, const char* caption, Icon icon) override {
        (void)caption;
        shown.push_back({text, icon});
    }
    void Log(const char* text) override { logged.push_back(text); }
    CString LogPath() override { return logPath.c_str(); }
    std::vector<Box> shown;
    std::vector<std::string> logged;
    std::string logPath;
};

// Global because the sink is a plain function with no object to carry state. It outlasts each
// test, so SetUp clears it.
std::vector<std::string> g_linkLog;
void CollectLinkLog(const char* line) { g_linkLog.push_back(line); }

// Module text is split at semicolons, trimmed and matched without regard to case. VPN is on even
// for empty text, and HA in the text is ignored here: VPN (0x1) and HTTPALG (0x8) give 0x9.
// Unknown names ending in ALG, in either case, are kept as extras in their order and spelling; a
// bare "ALG" and other unknown names such as "Other" are dropped.
TEST(GatewayEntryFields, ModulesFromTheirText) {
    const struct {
        const char* text;
        uint32_t word;
        std::vector<std::string> extra;
    } cases[] = {
        {"VPN;HTTPALG;FooALG;HA;BARalg", 0x9, {"FooALG", "BARalg"}},
        {"", 0x1, {}},
        {" usERauth ; x86;ALG; POP3ALG ", 0x1 | MODULE_USERAUTH | MODULE_X86 | MODULE_POP3ALG, {}},
        {"SMTPALG;MyAlg;Other", 0x1 | MODULE_SMTPALG, {"MyAlg"}},
    };
    for (const auto& c : cases) {
        CGatewayEntry e;
        e.SetModules(c.text);
        EXPECT_EQ(e.GetModules(), c.word) << c.text;
        // Asserted rather than expected, because the loop after it asks for extra names by index
        // up to the expected count.
        ASSERT_EQ(e.GetExtraAlgCount(), int(c.extra.size())) << c.text;
        for (size_t i = 0; i < c.extra.size(); ++i) EXPECT_STREQ(e.GetExtraAlgName(int(i)), c.extra[i].c_str());
    }
    CGatewayEntry e;
    EXPECT_EQ(e.GetModules(), 0x5u);   // VPN and FTPALG at start
    // The call reports success although the VPN bit stays on, so a return of 1 does not prove that
    // the bit changed.
    EXPECT_EQ(e.SetModule("vpn", false), 1);
    EXPECT_EQ(e.GetModules() & MODULE_VPN, MODULE_VPN);   // VPN stays
    // HA is a known name, as IsModuleName shows below, but it cannot be switched on by hand. It
    // shows up through the entry type instead, for clusters and their members.
    EXPECT_EQ(e.SetModule("HA", true), 0);
    EXPECT_EQ(e.SetModule("", true), 0);
    EXPECT_EQ(e.SetModule("NOPE", true), 0);
    EXPECT_EQ(e.SetModule(" ikev2 ", true), 1);
    EXPECT_EQ(e.GetModules() & MODULE_IKEV2, MODULE_IKEV2);
    // Setting is all or nothing: IKEV2 is already on, so the call returns 0 and SIPALG stays off
    // too.
    EXPECT_EQ(e.ChangeModuleBits(MODULE_IKEV2 | MODULE_SIPALG, true), 0);   // one already set
    EXPECT_EQ(e.GetModules() & MODULE_SIPALG, 0u);
    EXPECT_EQ(e.ChangeModuleBits(MODULE_SIPALG | MODULE_TFTPALG, true), 1);
    // Clearing is looser than setting: XAUTH was never on, yet the call succeeds because SIPALG
    // was. The same call again finds neither bit set and returns 0.
    EXPECT_EQ(e.ChangeModuleBits(MODULE_SIPALG | MODULE_XAUTH, false), 1);
    EXPECT_EQ(e.ChangeModuleBits(MODULE_SIPALG | MODULE_XAUTH, false), 0);
    const struct {
        const char* name;
        int is;
    } names[] = {{"VPN", 1}, {"ha", 1}, {"Hwm_Sensors", 1}, {"X86", 1}, {"FooALG", 0}, {"VPN;HA", 0}, {"", 0}};
    for (const auto& n : names) EXPECT_EQ(CGatewayEntry::IsModuleName(n.name), n.is) << n.name;
}

// GetModules gives an effective word that depends on the entry type, not just the bits from the
// text. A cluster has its own bits, HA (0x2) and the bits its members share: 0x9 & 0x5 is 0x1, so
// the result is 0x3. HTTPALG and FTPALG drop out because only one member has each.
TEST(GatewayEntryFields, EffectiveWordsAndClusterVersions) {
    CGatewayEntry cluster, a, b, member, ns;
    cluster.SetEntryType("CLUSTER");
    cluster.SetModules("VPN");
    a.SetModules("VPN;HTTPALG");   // 0x9
    b.SetModules("VPN;FTPALG");    // 0x5
    cluster.AddMember(&a);
    cluster.AddMember(&b);
    EXPECT_EQ(cluster.GetModules(), 0x1u | 0x2u | (0x9u & 0x5u));
    member.SetEntryType("CLUSTER_MEMBER");
    member.SetModules("VPN;HTTPALG");
    // The member's own 0x9 plus HA (0x2) gives 0xB.
    EXPECT_EQ(member.GetModules(), 0xBu);
    ns.SetEntryType("NAMESPACE");
    ns.SetModules("VPN");
    // A namespace adds a fixed set of bits to its own. That set lacks 0x2, so HA stays off.
    EXPECT_EQ(ns.GetModules(), 0x1u | 0x67FDu);

    a.SetCoreVersion("9.00.00");
    b.SetCoreVersion(" 8.90.00 ");
    // The cluster has no version text of its own here; the answer comes from its members and is
    // empty once fewer than two are left.
    EXPECT_STREQ(cluster.GetCoreVersion(), "9.00.00");
    cluster.RemoveMember(&a);
    EXPECT_STREQ(cluster.GetCoreVersion(), "");   // one member
    cluster.RemoveMember(&b);
    EXPECT_EQ(cluster.GetFirstMember(), nullptr);
    EXPECT_TRUE(cluster.IsUp());   // no members
}

// The number is major * 1000000 + minor * 10000 for these texts, so 9.15.00 becomes 9000000 +
// 150000 = 9150000. Surrounding blanks are allowed. Text in another form, such as "9.1" or one
// with a suffix, gives 8000000, and so does a version below 8, so callers get no separate error
// value.
TEST(GatewayEntryFields, CoreVersionNumbers) {
    const struct {
        const char* text;
        uint32_t number;
    } cases[] = {{"  9.15.00 ", 9150000}, {"9.1", 8000000},   {"7.00.00", 8000000}, {"V9.00", 8000000},
                 {"9.00.00", 9000000},    {"8.90.00", 8900000}, {"", 8000000},       {"10.00.00-beta", 8000000}};
    for (const auto& c : cases) EXPECT_EQ(CGatewayEntry::ParseCoreVersion(c.text), c.number) << c.text;
}

TEST(GatewayEntryFields, KeysAndAddresses) {
    // The second key is in lower case on purpose: GetKeysText must give it back in upper case,
    // joined in the order the keys were passed.
    const char* good[4] = {"5F07E19B3CA4D82E60B97F1C3E5A2D84", "a93e17f5c20b6d48e15f93c07b2e6da9",
                           "3C6F0E2B9D47A15C83E06B2F7D91C54B", "1B7D58A2F3E09C64D2B7A81E5F06C39D"};
    CGatewayEntry e;
    EXPECT_FALSE(e.HasValidKeys());
    ASSERT_EQ(e.SetKeys(good[0], good[1], good[2], good[3]), 1);
    EXPECT_TRUE(e.HasValidKeys());
    EXPECT_STREQ(e.GetKeysText(),
                 "5F07E19B3CA4D82E60B97F1C3E5A2D84A93E17F5C20B6D48E15F93C07B2E6DA9"
                 "3C6F0E2B9D47A15C83E06B2F7D91C54B1B7D58A2F3E09C64D2B7A81E5F06C39D");
    EXPECT_EQ(e.GetManagementKeys().encKeyLen, 16);
    // The fourth text is the ping MAC key, so its first hex pair, 1B, is the first byte.
    EXPECT_EQ(e.GetPingKeys().macKey[0], 0x1B);
    // Wrong texts leave the keys as they were; a missing one clears them.
    EXPECT_EQ(e.SetKeys("5F07E19B3CA4D82E60B97F1C3E5A2D8", good[1], good[2], good[3]), 0);
    EXPECT_EQ(e.SetKeys(good[0], "G93E17F5C20B6D48E15F93C07B2E6DA9", good[2], good[3]), 0);
    EXPECT_TRUE(e.HasValidKeys());
    // An empty key also returns 0, but unlike the malformed ones above it wipes the keys already
    // held. A caller cannot tell the two cases apart by the return value.
    EXPECT_EQ(e.SetKeys(good[0], good[1], "", good[3]), 0);
    EXPECT_FALSE(e.HasValidKeys());

    const struct {
        const char* text;
        const char* dotted;
    } addresses[] = {{"192.0.2.7", "192.0.2.7"}, {"", "0.0.0.0"}, {"gateway", "0.0.0.0"}, {"10.1.2", "0.0.0.0"},
                     {"10.1.2.3 x", "0.0.0.0"}};
    for (const auto& a : addresses) {
        CGatewayEntry entry;
        entry.SetIPAddressText(a.text);
        EXPECT_STREQ(entry.GetIPAddressText(), a.dotted) << a.text;
    }
}

// Gives each test its own registry folder, database folder and recorder. The recorder is a member
// of the fixture, so TearDown must put the previous handler back before the fixture is destroyed,
// or a dangling pointer would stay installed.
class GatewayEntryDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("FERRYLIFT_REGISTRY_DIR", regDir.path().c_str(), 1);
        // The variable has to be set before the reload for the new folder to be used; TearDown
        // likewise unsets it first and then reloads.
        fl::RegistryReload();
        previous = SetDataSourceMessages(&recorder);
        LinkLog_SetSink(CollectLinkLog);
        g_linkLog.clear();
    }
    void TearDown() override {
        LinkLog_SetSink(nullptr);
        SetDataSourceMessages(previous);
        unsetenv("FERRYLIFT_REGISTRY_DIR");
        fl::RegistryReload();
    }
    // The list is shared by the whole process and these tests do not take their datasources off
    // it, so each test uses a name of its own. Returns null if the list refuses the datasource,
    // which callers check before going on.
    CDataSource* AddDatasource(const std::string& name) {
        CDataSourceList& list = GetDataSourceList();
        int index = list.Add(name.c_str(), dir.path().c_str(), CDataSourceList::kFlagOpen, "");
        return index < 0 ? nullptr : list.GetAt(index);
    }
    // Writes the .ovk with the entry's fields and a nearly empty first .ovc beside it.
    void Entry(const std::string& name, const std::string& lines) {
        fltest::WriteFile(dir.file(name + ".ovk"), lines);
        fltest::WriteFile(dir.file(name + ".00001.ovc"), " \r\n");
    }
    // Reads the .ovk with the Python script, whose output has a tab between field name and value.
    // The checks on saved fields below search for that form.
    std::string PyEntry(const std::string& name) {
        fltest::CommandResult r = fltest::RunCommand(
            {fltest::Python(), fltest::SourceDir() + "/tests/mgmtdb/ovkdb.py", "entry", dir.file(name + ".ovk")});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out;
    }

    fltest::TempDir regDir, dir;
    Recorder recorder;
    IDataSourceMessages* previous = nullptr;
};

TEST_F(GatewayEntryDatabaseTest, BuildsTheTreeAndReportsBadConfigVersions) {
    Entry("GLOBAL", "ENTRYTYPE NAMESPACE\r\nPARENT \r\nDBCONFIGVERSION 1\r\n");
    // "a-member" lists before its cluster "zcluster".
    Entry("a-member", "ENTRYTYPE CLUSTER_MEMBER\r\nPARENT zcluster\r\nIPADDRESS 192.0.2.11\r\nDBCONFIGVERSION \r\n" +
                          std::string(kKeys));
    // The parent is written "global" in lower case, yet gw must end up under GLOBAL: parent names
    // match without regard to case.
    Entry("gw", "ENTRYTYPE FIREWALL\r\nPARENT global\r\nIPADDRESS 192.0.2.10\r\nFWCOREVERSION 8.90.00\r\n"
                "MODULES VPN;HTTPALG;FooALG\r\nDBCONFIGVERSION 3\r\n" + std::string(kKeys));
    Entry("orphan", "ENTRYTYPE FIREWALL\r\nPARENT nobody\r\nDBCONFIGVERSION abc\r\n" + std::string(kKeys));
    Entry("folder", "ENTRYTYPE FOLDER\r\nPARENT GLOBAL\r\nDBCONFIGVERSION \r\n");
    Entry("zcluster", "ENTRYTYPE CLUSTER\r\nPARENT GLOBAL\r\nDBCONFIGVERSION 2\r\n");
    CDataSource* ds = AddDatasource("EntryBuildA");
    ASSERT_NE(ds, nullptr);
    // Other tests may have left entries on the process-wide ping list, so only the difference is
    // checked.
    const size_t pingedBefore = Ping_ListSize();
    ASSERT_EQ(GatewayEntries_Load(ds), 1);
    CGatewayEntry* root = ds->m_root;
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->GetName(), "GLOBAL");
    std::vector<std::string> members;
    for (CGatewayEntry* m = root->GetFirstMember(); m; m = root->GetNextMember(m)) members.push_back(m->GetName().Str());
    EXPECT_EQ(members, (std::vector<std::string>{"folder", "gw", "zcluster"}));
    // Walks by position, relying on the order just checked: folder, gw, zcluster.
    CGatewayEntry* cluster = root->GetNextMember(root->GetNextMember(root->GetFirstMember()));
    ASSERT_EQ(cluster->GetMemberCount(), 1u);
    EXPECT_STREQ(cluster->GetFirstMember()->GetName(), "a-member");
    EXPECT_EQ(cluster->GetFirstMember()->GetParentEntry(), cluster);
    CGatewayEntry* gw = root->GetNextMember(root->GetFirstMember());
    EXPECT_STREQ(gw->GetIPAddressText(), "192.0.2.10");
    EXPECT_EQ(gw->GetCoreVersionNumber(), 8900000u);
    EXPECT_TRUE(gw->HasValidKeys());
    EXPECT_EQ(gw->GetDBConfigVersion(), 3u);
    EXPECT_STREQ(gw->GetDataSourceName(), "EntryBuildA");
    // The two gateways and the member are pinged, the orphan too.
    EXPECT_EQ(Ping_ListSize(), pingedBefore + 3);
    // Only the orphan's "abc" is reported: the member's and the folder's empty texts are not.
    ASSERT_EQ(recorder.shown.size(), 1u);
    EXPECT_EQ(recorder.shown[0].text, "Invalid DB Config version in .ovk for the entry: orphan");
    EXPECT_EQ(recorder.shown[0].icon, IDataSourceMessages::warning);

    // Saving: the core version goes into that entry's file only.
    gw->SetCoreVersion("9.00.00");
    ASSERT_EQ(gw->SaveCoreVersion(), 1);
    EXPECT_NE(PyEntry("gw").find("FWCOREVERSION\t9.00.00"), std::string::npos) << PyEntry("gw");
    EXPECT_EQ(PyEntry("orphan").find("FWCOREVERSION"), std::string::npos);
    // The saving key form writes all four keys.
    LinkKeyBlock mgmt = gw->GetManagementKeys(), ping = gw->GetPingKeys();
    // One byte is changed at each end: the first of FWEKEY, so 5F becomes AB, and the last of
    // PINGHKEY, so 9D becomes CD. FWHKEY is left alone and must come back unchanged.
    mgmt.encKey[0] = 0xAB;
    ping.macKey[15] = 0xCD;
    ASSERT_EQ(gw->SaveKeyBlocks(&mgmt, &ping), 1);
    std::string text = PyEntry("gw");
    EXPECT_NE(text.find("FWEKEY\tAB07E19B3CA4D82E60B97F1C3E5A2D84"), std::string::npos) << text;
    EXPECT_NE(text.find("PINGHKEY\t1B7D58A2F3E09C64D2B7A81E5F06C3CD"), std::string::npos) << text;
    EXPECT_NE(text.find("FWHKEY\tA93E17F5C20B6D48E15F93C07B2E6DA9"), std::string::npos) << text;
    for (const auto& line : g_linkLog) EXPECT_EQ(line.find("5F07E19B"), std::string::npos) << "no key in the log";

    // An entry of no known datasource saves nothing.
    CGatewayEntry stray("NoSuchDatasource");
    stray.SetName("gw");
    EXPECT_EQ(stray.SaveCoreVersion(), 0);

    // Freeing takes the tree and the orphan off the ping list.
    EXPECT_EQ(ds->m_looseEntries.size(), 1u);
    GatewayEntries_Free(ds);
    EXPECT_EQ(ds->m_root, nullptr);
    EXPECT_TRUE(ds->m_looseEntries.empty());
    EXPECT_EQ(Ping_ListSize(), pingedBefore);
}

// Many faults in one load must give a single summary box, not hundreds, with the details in the
// log. Four files are passed over: three for their names and one for its size. The 300 with a bad
// version are still loaded, so the root has 300 + 1 members.
TEST_F(GatewayEntryDatabaseTest, BadEntryFilesArePassedOverWithOneBoxAndALogLineEach) {
    Entry("GLOBAL", "ENTRYTYPE NAMESPACE\r\nPARENT \r\nDBCONFIGVERSION 1\r\n");
    Entry("good", "ENTRYTYPE FIREWALL\r\nPARENT GLOBAL\r\nDBCONFIGVERSION 1\r\n");
    const std::string body = "ENTRYTYPE FIREWALL\r\nPARENT GLOBAL\r\nDBCONFIGVERSION 1\r\n";
    // Names a file may have that no entry name can, and a file the reader will not take.
    for (const char* name : {"esc\x1b[2J.ovk", "new\nline.ovk", "back\\slash.ovk"}) fltest::WriteFile(dir.file(name), body);
    fltest::WriteFile(dir.file("huge.ovk"), body);
    // Exactly 16 MiB, 16777216 bytes, is already refused.
    ASSERT_EQ(truncate(dir.file("huge.ovk").c_str(), 16 * 1024 * 1024), 0);   // sparse: no disk used
    // These files have no .ovc beside them and load all the same.
    for (int i = 0; i < 300; ++i)
        fltest::WriteFile(dir.file("bad" + std::to_string(i) + ".ovk"),
                          "ENTRYTYPE FIREWALL\r\nPARENT GLOBAL\r\nDBCONFIGVERSION x\r\n");
    CDataSource* ds = AddDatasource("EntryBuildSkip");
    ASSERT_NE(ds, nullptr);
    recorder.logPath = "/logs/2026-12-15.log";
    ASSERT_EQ(GatewayEntries_Load(ds), 1);
    ASSERT_NE(ds->m_root, nullptr);
    EXPECT_EQ(ds->m_root->GetMemberCount(), 301u);   // good and the 300 with a bad version
    ASSERT_EQ(recorder.shown.size(), 1u);
    EXPECT_EQ(recorder.shown[0].text,
              "The datasource \"EntryBuildSkip\" was not read whole:\r\n4 entry files were passed over\r\n"
              "300 entries have an invalid DB Config version\r\nEach is named in the day's log:\r\n/logs/2026-12-15.log");
    std::vector<std::string> passed;
    int badVersions = 0;
    for (const std::string& line : recorder.logged) {
        // File names can hold control bytes, so they are written as \x and two hex digits: the
        // escape byte becomes \x1B and the line break \x0A. A backslash is left as it is.
        EXPECT_EQ(line.find_first_of("\x1b\n"), std::string::npos) << "no control byte reaches the log";
        if (line.find("is passed over") != std::string::npos) passed.push_back(line);
        if (line.rfind("Invalid DB Config version in .ovk for the entry: bad", 0) == 0) ++badVersions;
    }
    EXPECT_EQ(badVersions, 300);
    ASSERT_EQ(passed.size(), 4u);
    std::string all;
    for (const std::string& line : passed) all += line + "|";
    EXPECT_NE(all.find("'esc\\x1B[2J.ovk'"), std::string::npos) << all;
    EXPECT_NE(all.find("'new\\x0Aline.ovk'"), std::string::npos) << all;
    EXPECT_NE(all.find("'back\\slash.ovk'"), std::string::npos) << all;
    EXPECT_NE(all.find("'huge.ovk'"), std::string::npos) << all;
    EXPECT_NE(all.find("larger than 16 MiB"), std::string::npos) << all;
    GatewayEntries_Free(ds);

    // Without a day's log the box says so; the limit itself still loads.
    ASSERT_EQ(truncate(dir.file("huge.ovk").c_str(), 16 * 1024 * 1024 - 1), 0);
    recorder.shown.clear();
    recorder.logPath.clear();
    ASSERT_EQ(GatewayEntries_Load(ds), 1);
    EXPECT_EQ(ds->m_root->GetMemberCount(), 302u);
    ASSERT_EQ(recorder.shown.size(), 1u);
    EXPECT_NE(recorder.shown[0].text.find("3 entry files were passed over\r\n"), std::string::npos);
    EXPECT_NE(recorder.shown[0].text.find("There is no day's log to name them in."), std::string::npos);
    GatewayEntries_Free(ds);
}

// As a file pattern, "gw*" would also match gw and gwX, and "gw?" would match gwX. A save that
// looked up its file by pattern could then write the new version into the wrong entry.
TEST_F(GatewayEntryDatabaseTest, NamesWithPatternCharactersMatchOnlyThemselves) {
    Entry("GLOBAL", "ENTRYTYPE NAMESPACE\r\nPARENT \r\nDBCONFIGVERSION 1\r\n");
    for (const char* name : {"gw", "gwX", "gw*", "gw?"})
        Entry(name, "ENTRYTYPE FIREWALL\r\nPARENT GLOBAL\r\nFWCOREVERSION 8.90.00\r\nDBCONFIGVERSION 1\r\n");
    CDataSource* ds = AddDatasource("EntryBuildB");
    ASSERT_NE(ds, nullptr);
    for (const char* name : {"gw*", "gw?"}) {
        CGatewayEntry e("EntryBuildB");
        e.SetName(name);
        e.SetCoreVersion("9.00.00");
        // The result is left unchecked on purpose; only the untouched neighbours matter here.
        e.SaveCoreVersion();
    }
    // Whatever the database does with such names, the other entries are never written.
    for (const char* name : {"gw", "gwX"}) EXPECT_NE(PyEntry(name).find("FWCOREVERSION\t8.90.00"), std::string::npos) << name;
}

// Load returns 0 when no GLOBAL entry exists, but entries already read stay in m_looseEntries and
// on the ping list. GatewayEntries_Free is therefore needed after a failed load too.
TEST_F(GatewayEntryDatabaseTest, WithoutGlobalThereIsNoRoot) {
    Entry("gw", "ENTRYTYPE FIREWALL\r\nPARENT GLOBAL\r\nDBCONFIGVERSION 1\r\n");
    CDataSource* ds = AddDatasource("EntryBuildC");
    ASSERT_NE(ds, nullptr);
    const size_t pingedBefore = Ping_ListSize();
    EXPECT_EQ(GatewayEntries_Load(ds), 0);
    EXPECT_EQ(ds->m_root, nullptr);
    EXPECT_EQ(ds->m_looseEntries.size(), 1u);   // pinged all the same
    GatewayEntries_Free(ds);
    EXPECT_EQ(Ping_ListSize(), pingedBefore);
    EXPECT_EQ(GatewayEntries_Load(nullptr), 0);
}

// Its active flag decides whether Release does anything. Names are copied as they are reported, so
// the list stays valid whatever happens to the entries afterwards.
class SheetEvents : public IGatewayEntryEvents {
public:
    bool active = false;
    std::vector<std::string> released;
    bool SheetIsActive() override { return active; }
    void EntryChanged(CGatewayEntry*) override {}
    void EntryReleased(CGatewayEntry* e) override { released.push_back(e->GetName().Str()); }
};

// Adds one to a counter that belongs to the test, so deletions can still be counted once the
// document is gone.
struct CountedDocument : CCfgDocument {
    explicit CountedDocument(int* deleted) : deleted_(deleted) {}
    ~CountedDocument() override { ++*deleted_; }
    int* deleted_;
};

TEST(GatewayEntryDocument, TheEntryOwnsItsDocument) {
    int deleted = 0;
    {
        CGatewayEntry e;
        EXPECT_FALSE(e.HasConfigDocument());
        e.SetCfgDocument(new CountedDocument(&deleted));
        e.SetCfgDocument(new CountedDocument(&deleted));   // the first one goes
        EXPECT_EQ(deleted, 1);
        // This one lives on the stack, so it must be taken back before the entry is destroyed or
        // given another document; otherwise the entry would delete it. Handing it in deletes the
        // second heap document, which makes the count 2.
        CountedDocument kept(&deleted);
        e.SetCfgDocument(&kept);
        EXPECT_EQ(deleted, 2);
        EXPECT_EQ(e.TakeCfgDocument(), &kept);   // given back, not deleted
        e.SetCfgDocument(new CountedDocument(&deleted));
        EXPECT_TRUE(e.HasConfigDocument());
    }
    // Locals are destroyed in reverse order, so kept goes first (3), then the entry with the
    // document set last (4).
    EXPECT_EQ(deleted, 4);   // the last one with the entry, then the kept one on the stack
    EXPECT_EQ(CfgDocument_Create(), nullptr);   // no factory installed
    CfgDocument_SetFactory([]() -> CCfgDocument* { return new CCfgDocument; });
    CCfgDocument* made = CfgDocument_Create();
    EXPECT_NE(made, nullptr);
    delete made;
    // The factory is process-wide, and the check above for a null result holds only while none is
    // installed.
    CfgDocument_SetFactory(nullptr);
}

// Release does nothing while SheetIsActive answers false. Once it is true, releasing the cluster
// reports it before its member and takes it off the root's list. Neither pointer is used after
// that.
TEST(GatewayEntryRelease, OnlyWhileTheSheetIsUp) {
    SheetEvents events;
    IGatewayEntryEvents* previous = SetGatewayEntryEvents(&events);
    auto* root = new CGatewayEntry;
    root->SetName("GLOBAL");
    auto* cluster = new CGatewayEntry;
    cluster->SetName("c");
    auto* member = new CGatewayEntry;
    member->SetName("m");
    // The link is made in both directions: AddMember for the way down and SetParentEntry for the
    // way up.
    root->AddMember(cluster);
    cluster->SetParentEntry(root);
    cluster->AddMember(member);
    member->SetParentEntry(cluster);
    member->Release();   // the sheet is down: nothing happens
    EXPECT_TRUE(events.released.empty());
    EXPECT_TRUE(cluster->IsMember(member));
    events.active = true;
    cluster->Release();
    EXPECT_EQ(events.released, (std::vector<std::string>{"c", "m"}));
    EXPECT_EQ(root->GetFirstMember(), nullptr);
    root->Release();
    // Only the root is new here, 2 + 1 = 3; the cluster and its member are not reported a second
    // time.
    EXPECT_EQ(events.released.size(), 3u);
    SetGatewayEntryEvents(previous);
}

}  // namespace
