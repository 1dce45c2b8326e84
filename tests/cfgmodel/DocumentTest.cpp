// The configuration document: capabilities, default sections and lookups, the parser's
// switches, loading through the parser and the XML and 8.x frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <typeinfo>
#include <utility>
#include <vector>

#include "IoFixture.h"
#include "cfgmodel/core/CFWCfgPlainTextSect.h"
#include "cfgmodel/helpers/CfgConversion.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/core/CfgRecordCounts.h"
#include "cfgmodel/core/CfgRowLoader.h"
#include "cfgparser/CfgParserLock.h"
#include "tests/support/CfgParserFake.h"
#include "tests/support/ConversionMisuse.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadMisuse.h"

namespace {

// HasCapability answers the matching bit itself rather than 1, so the expected values in the
// Capabilities test are 0x1 for VPN and 0x20000 for SIPALG.
constexpr uint32_t kVpn = 0x1;
constexpr uint32_t kHa = 0x2;

// The sections of a document with the VPN capability, in the order GetSection counts them. There
// are 47; without VPN only IPSEC is absent, which gives the 46 checked below. A new default
// section has to be entered here at its exact position, since the whole list is compared in order.
const char* const kSectionNames[] = {
    "SETTINGS", "NETOBJECTS", "USERDBLIST", "ALGS", "SERVICES", "LOGHOSTS", "PIPES", "IFACES",
    "PPPOEIFACES", "GREIFACES", "PPTPL2TPIFACES", "LOOPBACKIFACES", "IPPOOL", "CERTIFICATES", "IPSEC",
    "PPTPL2TPSERVERIFACES", "VLAN", "HWM", "DEVICEMONITOR", "IFACEGROUPS", "NATPOOL", "ARP", "ROUTES",
    "PBR_TABLES", "SCHEDULES", "BLACKLIST", "WHITELIST", "IDSGROUPS", "DYNROUTINGPOLICY", "OSPF",
    "ACCOUNTINGSERVERS", "USERAUTHSERVERS", "USERAUTHRULES", "ACCESS", "RULES", "RULE_TABLES",
    "PBRRULES", "PIPERULES", "IDRULES", "THRESHRULES", "IGMPSETTINGS", "IGMPRULES", "REMOTES",
    "DHCPRELAY", "DHCPSERVER", "LINKMON", "AUTOCREATED_XMLOBJECTS",
};

// Lists the section names by index, copied into std::string so that tests can compare whole lists
// and search them with std::find.
std::vector<std::string> Names(const CFWCfg& doc)
{
    std::vector<std::string> names;
    for (int i = 0; i < doc.GetSectionCount(); ++i)
        names.push_back(doc.GetSection(i)->GetSectionName().Str());
    return names;
}

// The parser fake and the message list are shared by the whole process, not owned by a document.
// They are therefore cleared on both sides of a test, so that an answer prepared with
// cfgfake::Next() or a message left behind by one test cannot reach another.
class Document : public ::testing::Test {
protected:
    void SetUp() override
    {
        cfgfake::Reset();
        FlushCfgMessages();
    }
    void TearDown() override
    {
        cfgfake::Reset();
        FlushCfgMessages();
    }

    // Builds a document without any section; a test that needs the standard ones calls
    // CreateDefaultSections itself. The 41 and the date come back in the header text as
    // "#{ver=41}" and the last-modified line. Version 8700000 is the one the parser is told when a
    // text is parsed, and a domain of 1 selects the other XML root and changes some switches.
    static std::unique_ptr<CFWCfg> Make(uint32_t capabilities = kVpn, uint32_t version = 8700000, int domain = 0,
                                        const char* name = "gw-1")
    {
        auto doc = std::make_unique<CFWCfg>(name, "192.0.2.1", 41, "2024-05-06 07:08", domain, capabilities,
                                            version, nullptr, "/data/ds1", nullptr);
        return doc;
    }

    // The next parse reports the main routing table and "isp".
    static void ParserHasTableIsp()
    {
        // The main table is the record whose name stays empty, so zeroing the record is what marks
        // it. Only the second table carries a name and a line of the text (3).
        CfgRouteTableRec main = {};
        CfgRouteTableRec isp = {};
        std::snprintf(isp.name, sizeof isp.name, "isp");
        cfgfake::Next().routeTables = {{CfgOrigin{0, 0}, main}, {CfgOrigin{0, 3}, isp}};
    }
};

TEST_F(Document, Capabilities)
{
    CStringArray extras;
    // Names are trimmed and compared without case, and blank ones are dropped: " A" is stored as
    // "A", "a" repeats it, "" and "  " vanish, and "Zeta" stays, which leaves two.
    for (const char* name : {" A", "a", "", "  ", "Zeta"})
        extras.Add(name);
    CFWCfg doc("gw", "", 0, "", 0, kVpn | 0x20000, 8700000, &extras, "", nullptr);
    EXPECT_EQ(0x1u, doc.HasCapability(" vpn "));
    EXPECT_EQ(0x20000u, doc.HasCapability("SIPALG"));
    EXPECT_EQ(0u, doc.HasCapability("HA"));
    EXPECT_EQ(0u, doc.HasCapability("FOO"));
    // A name from the extra list has no bit of its own, so the answer for it is plain 1.
    EXPECT_EQ(1u, doc.HasCapability("zeta"));
    EXPECT_EQ(1u, doc.HasCapability(" a "));
    ASSERT_EQ(2, doc.GetExtraCapabilities().GetSize());
    EXPECT_STREQ("A", doc.GetExtraCapabilities()[0]);
    // The temporary document lives until the end of the full expression, so the folder pointer it
    // hands out is still valid while the strings are compared.
    EXPECT_STREQ("/data/ds1", CFWCfg("", "", 0, "", 0, 0, 0, nullptr, "/data/ds1", nullptr).GetFolder());
    EXPECT_EQ(1, CFWCfg::Delete(nullptr));
}

TEST_F(Document, DefaultSectionsInWritingOrder)
{
    auto doc = Make();
    ASSERT_EQ(1, doc->CreateDefaultSections());
    EXPECT_EQ(std::vector<std::string>(std::begin(kSectionNames), std::end(kSectionNames)), Names(*doc));
    // The default sections are created once per document; a repeated call answers 0.
    EXPECT_EQ(0, doc->CreateDefaultSections());
    // PSK and VPNIFACES can be found by name although they are not in the indexed list above. Code
    // that walks GetSection therefore does not meet them.
    EXPECT_NE(nullptr, doc->FindSection("PSK"));
    EXPECT_NE(nullptr, doc->FindSection("VPNIFACES"));

    auto noVpn = Make(kHa);
    noVpn->CreateDefaultSections();
    std::vector<std::string> names = Names(*noVpn);
    // 47 names less IPSEC. With that section gone, CERTIFICATES is followed directly by
    // PPTPL2TPSERVERIFACES, which the next lines check.
    ASSERT_EQ(46u, names.size());
    auto cert = std::find(names.begin(), names.end(), "CERTIFICATES");
    ASSERT_NE(names.end(), cert);
    EXPECT_EQ("PPTPL2TPSERVERIFACES", *(cert + 1));
    EXPECT_EQ(nullptr, noVpn->FindSection("PSK"));
    EXPECT_EQ(nullptr, noVpn->FindInterface("lan"));
    // FindInterface also searches the interface groups and ignores case: it finds nothing before
    // the group exists, and afterwards "LAN" finds "lan".
    CFWCfgItem* lan = noVpn->FindSection("IFACEGROUPS")->CreateItem();
    lan->SetName("lan");
    EXPECT_EQ(lan, noVpn->FindInterface("LAN"));
    // A document without the PSK section answers null for a key lookup instead of failing.
    EXPECT_EQ(nullptr, noVpn->FindPsk("x", true));

    // The header text: version, banner, last-modified line.
    std::string header = doc->GetHeaderText().Str();
    // Position 0 means the header starts with the version line; finding it further down would not
    // be enough.
    EXPECT_EQ(0u, header.find("#{ver=41}\r\n#"));
    EXPECT_NE(std::string::npos, header.find("#\r\n#{Last modified:2024-05-06 07:08}\r\n"));
}

TEST_F(Document, PlainTextBlocksFindTheirPlace)
{
    auto doc = Make();
    doc->CreateDefaultSections();
    // The third argument names the section a block belongs behind. It is matched after trimming
    // and without case, so " routes " and "ROUTES" mean the same place.
    auto* first = new CFWCfgPlainTextSect(doc.get(), "one", " routes ", "1\r\n");
    auto* second = new CFWCfgPlainTextSect(doc.get(), "two", "ROUTES", "2\r\n");
    auto* lost = new CFWCfgPlainTextSect(doc.get(), "three", "NOSUCH", "3\r\n");
    doc->InsertSection(first);
    doc->InsertSection(second);
    // No section is called NOSUCH, so this block goes to the end of the document. The null below
    // is ignored.
    doc->InsertSection(lost);
    doc->InsertSection(nullptr);
    std::vector<std::string> names = Names(*doc);
    auto routes = std::find(names.begin(), names.end(), "ROUTES");
    ASSERT_NE(names.end(), routes);
    EXPECT_EQ("one", *(routes + 1));
    // The second block for the same section lands behind the first, not directly behind ROUTES, so
    // blocks keep the order in which they were inserted.
    EXPECT_EQ("two", *(routes + 2));
    EXPECT_EQ("PBR_TABLES", *(routes + 3));
    EXPECT_EQ("three", names.back());
}

// One row per switch and version boundary: the switch's value for a document.
TEST_F(Document, ParserSwitches)
{
    // Most version limits are pinned from both sides, for example CFGMODE with 0 at 8509999 and 1
    // at 8510000. Some switches go on and off again: MSS_SYNRELAY is 1 at 8600000 and 8669999, 0
    // at 8670000, 1 at 8809999 and 0 at 8810000. A domain of 1 turns PPTP_SERVER, MPLS_PASSTHROUGH
    // and TCPSEQNOTRACKING on at versions that are too low for them otherwise.
    // HA_RECONF_FAILOVER_TIME needs the HA bit, version 8600300 and the absence of bit 0x1000.
    struct Case {
        uint32_t capabilities;
        uint32_t version;
        int domain;
        const char* module;
        int expected;
    } cases[] = {
        {kVpn, 8000000, 0, "IPSEC", 1},         {0, 8000000, 0, "IPSEC", 0},
        {kHa, 8000000, 0, "HA", 1},             {kHa, 8000000, 0, "DHCP", 0},
        {0, 8000000, 0, "DHCP", 1},             {0, 8000000, 0, "HTTPPOSTER", 1},
        {0, 8000000, 0, "DHCPRELAY", 1},        {0, 8000000, 0, "LOCALFRAGREASS", 1},
        {kHa, 8600300, 0, "HA_RECONF_FAILOVER_TIME", 1},
        {kHa, 8600299, 0, "HA_RECONF_FAILOVER_TIME", 0},
        {kHa | 0x1000, 8700000, 0, "HA_RECONF_FAILOVER_TIME", 0},
        {0, 8499999, 0, "ROUTEFAILOVER", 0},    {0, 8500000, 0, "ROUTEFAILOVER", 1},
        {0, 8499999, 0, "PPTP_SERVER", 0},      {0, 8499999, 1, "PPTP_SERVER", 1},
        {0, 8500000, 0, "USERDB", 1},           {0, 8509999, 0, "CFGMODE", 0},
        {0, 8510000, 0, "CFGMODE", 1},          {0, 8599999, 0, "TRANSPARENCY", 0},
        {0, 8600000, 0, "TRANSPARENCY", 1},     {0, 8649999, 0, "HWM", 0},
        {0, 8650000, 0, "ALARMCENTER", 1},      {0, 8699999, 0, "DEEPINSPECTION", 0},
        {0, 8700000, 0, "PSEUDOREASS", 1},      {0, 8799999, 0, "AVSE", 0},
        {0, 8800000, 0, "AVSE", 1},             {0, 8899999, 0, "MPLS_PASSTHROUGH", 0},
        {0, 8900000, 0, "MPLS_PASSTHROUGH", 1}, {0, 8000000, 1, "MPLS_PASSTHROUGH", 1},
        {0, 8599999, 0, "MSS_SYNRELAY", 0},     {0, 8600000, 0, "MSS_SYNRELAY", 1},
        {0, 8669999, 0, "MSS_SYNRELAY", 1},     {0, 8670000, 0, "MSS_SYNRELAY", 0},
        {0, 8809999, 0, "MSS_SYNRELAY", 1},     {0, 8810000, 0, "MSS_SYNRELAY", 0},
        {0, 8000000, 1, "MSS_SYNRELAY", 0},
        {0, 8600500, 0, "TCPSEQNOTRACKING", 0}, {0, 8600501, 0, "TCPSEQNOTRACKING", 1},
        {0, 8700000, 0, "TCPSEQNOTRACKING", 0}, {0, 8700301, 0, "TCPSEQNOTRACKING", 1},
        {0, 8800200, 0, "TCPSEQNOTRACKING", 0}, {0, 8800201, 0, "TCPSEQNOTRACKING", 1},
        {0, 8810000, 0, "TCPSEQNOTRACKING", 0}, {0, 8810001, 0, "TCPSEQNOTRACKING", 1},
        {0, 8000000, 1, "TCPSEQNOTRACKING", 1},
        {0, 8670299, 0, "NIC_NITROX2", 0},      {0, 8670300, 0, "NIC_NITROX2", 1},
        {0, 8670300, 0, "IPSEC_HWACCEL_NITROX2", 1}, {0, 8699999, 0, "IPSEC_HWACCEL_NITROX2", 1},
        {0, 8700000, 0, "NIC_NITROX2", 0},      {0, 8700000, 0, "IPSEC_HWACCEL_NITROX2", 0},
        {0x100, 8000000, 0, "SSL", 1},          {0x10, 8000000, 0, "SSL", 0},
        {0x10, 8000000, 0, "USERAUTH", 1},      {0x100000, 8000000, 0, "X86", 1},
        {0x80000, 8000000, 0, "POP3ALG", 1},    {0x4000, 8000000, 0, "HWM_SENSORS", 1},
    };
    for (const Case& c : cases) {
        // The switches outlive the document that set them, so without the reset a row could pass
        // on a value left by the row before it.
        cfgfake::Reset();
        auto doc = Make(c.capabilities, c.version, c.domain);
        // SetParserSwitches wants proof that the caller holds the parser's lock and takes the lock
        // object itself as that proof. The lock is released at the end of each pass, before the
        // next row takes the same mutex; it would also be released by an early return from the
        // assertion.
        const std::unique_lock<std::mutex> parserLock(Cfg_ParserLock());
        ASSERT_TRUE(doc->SetParserSwitches(parserLock));
        EXPECT_EQ(c.expected, Cfg_HasModule(c.module))
            << c.module << " at " << c.version << " caps " << c.capabilities << " domain " << c.domain;
        // The version must be the last thing the parser is told, after the module switches.
        EXPECT_EQ("version " + std::to_string(c.version), cfgfake::Recorded().order.back());
    }
    // An extra capability name does not switch a module.
    cfgfake::Reset();
    // HasCapability would answer 1 for this extra name, but the document is built with no
    // capability bits, and the SIPALG switch follows the bits alone.
    CStringArray extras;
    extras.Add("SIPALG");
    CFWCfg doc("gw", "", 0, "", 0, 0, 8700000, &extras, "", nullptr);
    // The switches are the process's: without a hold of the parser's lock nothing is set.
    std::mutex other;
    // Two ways to fail the proof: this lock is held but belongs to another mutex, and the next one
    // refers to the right mutex but does not hold it yet.
    std::unique_lock<std::mutex> notTheParsers(other);
    std::unique_lock<std::mutex> parserLock(Cfg_ParserLock(), std::defer_lock);
    for (const std::unique_lock<std::mutex>* refused : {&notTheParsers, &parserLock}) {
        EXPECT_FALSE(doc.SetParserSwitches(*refused));
        // A refusal has to come before the first switch is set, so the record of calls stays empty
        // instead of holding a partial set.
        EXPECT_TRUE(cfgfake::Recorded().order.empty());
    }
    // The same lock object that was refused a moment ago is accepted once it really holds the
    // mutex.
    parserLock.lock();
    EXPECT_TRUE(doc.SetParserSwitches(parserLock));
    EXPECT_EQ(0, Cfg_HasModule("SIPALG"));
    // PIPES has no entry at all, which differs from an entry of 0: the document leaves that module
    // alone.
    EXPECT_EQ(0u, cfgfake::Recorded().modules.count("PIPES"));
    EXPECT_EQ("module IPSEC 0", cfgfake::Recorded().order.front());
}

TEST_F(Document, RoutingTablesAreFoundByTheirShortNames)
{
    auto doc = Make();
    doc->CreateDefaultSections();
    // What the load stores comes from these prepared records, so they must be set before Load.
    ParserHasTableIsp();
    ASSERT_EQ(1, doc->Load("PBRTABLE isp\r\n"));
    CFWCfgSect* mainTable = doc->FindPbrTable("main");
    ASSERT_NE(nullptr, mainTable);
    // Inside the document a table's section is called "PBR_TABLE_" plus the short name.
    // FindPbrTable takes the short name, in any case, and GetSubSectName gives it back.
    EXPECT_STREQ("PBR_TABLE_main", mainTable->GetSectionName());
    CFWCfgSect* ispTable = doc->FindPbrTable("ISP");
    ASSERT_NE(nullptr, ispTable);
    EXPECT_STREQ("isp", ispTable->GetSubSectName());
    EXPECT_EQ(nullptr, doc->FindPbrTable("other"));
    CString out;
    doc->Write(out, 0, 1, "2024-05-06 07:08", nullptr);
    // The prefix is only for the document's own lookups and must not leak into the written text.
    EXPECT_EQ(std::string::npos, out.Str().find("PBR_TABLE_"));
    // Only "isp" gets a PBRTABLE line. The match runs from the ROUTES line straight to END, so a
    // line for the main table in that section would break it.
    EXPECT_NE(std::string::npos, out.Str().find("ROUTES\r\n  PBRTABLE isp ORDERING Default \r\n\r\nEND\r\n")) << out.Str();
}

// Every default section is a converter of its own: none is the bare base class or the
// plain-text section that keeps a user's lines, and every section the parser counts records
// for has one (so the load hands every record to a class that writes it back).
TEST_F(Document, EveryDefaultSectionHasARealClass)
{
    // The set of sections depends on the capabilities, so the check runs without VPN, with VPN,
    // and with VPN and HA together.
    for (uint32_t capabilities : {0u, kVpn, kVpn | kHa}) {
        SCOPED_TRACE(capabilities);
        auto doc = Make(capabilities);
        ASSERT_EQ(1, doc->CreateDefaultSections());
        for (int i = 0; i < doc->GetSectionCount(); ++i) {
            CFWCfgSect* section = doc->GetSection(i);
            SCOPED_TRACE(section->GetSectionName().Str());
            // typeid on the dereferenced pointer gives the object's real class, so this catches a
            // section created as the plain base. The dynamic_cast below is wider and would also
            // catch a class derived from the plain-text section.
            EXPECT_NE(typeid(CFWCfgSect), typeid(*section));
            EXPECT_EQ(nullptr, dynamic_cast<CFWCfgPlainTextSect*>(section));
        }
        // The counter table has no length; a row with a null section name ends it.
        for (const CfgSectionRecordCounter* row = CfgRecordCounters(); row->section; ++row) {
            // Without VPN no IPSEC section is created, so its counter row has nothing to match.
            if (!(capabilities & kVpn) && std::string(row->section) == "IPSEC")
                continue;
            EXPECT_NE(nullptr, doc->FindSection(row->section)) << row->section;
        }
    }
}

TEST_F(Document, LoadWithoutTextAndWithAnEmptyOne)
{
    auto doc = Make();
    doc->CreateDefaultSections();
    // A null text means there is nothing to load: the answer is success and the parser is not
    // called. An empty text below also leaves the document marked as having no text, but it does
    // go through the parser and its cleanup.
    EXPECT_EQ(1, doc->Load(nullptr));
    EXPECT_TRUE(doc->HasNoText());
    EXPECT_EQ(0, cfgfake::Recorded().parses);

    EXPECT_EQ(1, doc->Load(""));
    EXPECT_TRUE(doc->HasNoText());
    EXPECT_EQ(1, cfgfake::Recorded().parses);
    EXPECT_EQ(1, cfgfake::Recorded().cleanups);

    auto nine = Make(kVpn, 9000000);
    nine->CreateDefaultSections();
    EXPECT_EQ(1, nine->Load("IFACES\r\nEND\r\n"));
    EXPECT_EQ("", cfgfake::Recorded().lastText);  // a 9.x text is not read
    // The document was given a text, even though the parser did not see it, so it does not count
    // as having none.
    EXPECT_FALSE(nine->HasNoText());
}

TEST_F(Document, ErrorAndWarningLines)
{
    // A line number is taken from the "CFG ERROR" text whether "line" is written large or small.
    // It counts only if digits follow and the value fits 32 bits: 99999999999 is above 4294967295
    // and is dropped, as are a missing number and "x".
    struct Case {
        const char* output;
        std::vector<uint32_t> errors;
    } errorCases[] = {
        {"\r\nCFG ERROR (S3) line 12 section 'ARP'", {12}},
        {"CFG ERROR: Line 7 (section IFACES) was too long (more than 2047 characters)\r\n", {7}},
        {"CFG ERROR (S3) line", {}},
        {"CFG ERROR (S3) line x", {}},
        {"CFG ERROR (S3) line 99999999999 section", {}},
        {"no error here", {}},
    };
    for (const Case& c : errorCases) {
        cfgfake::Reset();
        auto doc = Make();
        doc->CreateDefaultSections();
        doc->FindSection("PSK")->CreateItem();
        // An answer of 0 makes the parser itself refuse the text. Load then answers 0 and keeps
        // the parser's output word for word.
        cfgfake::Next().answer = 0;
        cfgfake::Next().output = c.output;
        EXPECT_EQ(0, doc->Load("x"));
        EXPECT_EQ(c.errors, doc->GetErrorLines()) << c.output;
        EXPECT_STREQ(c.output, doc->GetParserOutput());
        // The parser's cleanup belongs to a parse that succeeded; after a refusal it is not
        // called. Compare the single cleanup after the empty text in the test above.
        EXPECT_EQ(0, cfgfake::Recorded().cleanups);
    }

    // Unlike errors, warnings leave the load successful and are collected from the whole output.
    // The number needs a blank behind it, and a warning cut off at "line" adds nothing while the
    // ones before it are kept.
    struct Warn {
        const char* output;
        std::vector<uint32_t> lines;
    } warnCases[] = {
        {"Cfg Warning (S1) line 5 x\r\nCfg Warning (S2) line 9 y\r\nCfg Warning (S3) line 40 z\r\n", {5, 9, 40}},
        {"Cfg Warning (S1) line 5 x\r\nCfg Warning (S1) line", {5}},
        {"Cfg Warning (S1) line 5", {}},  // no blank after the number
        {"Cfg Warning (S1) Line 8 x", {8}},
    };
    for (const Warn& c : warnCases) {
        cfgfake::Reset();
        auto doc = Make();
        doc->CreateDefaultSections();
        cfgfake::Next().output = c.output;
        EXPECT_EQ(1, doc->Load("x"));
        EXPECT_EQ(c.lines, doc->GetWarningLines()) << c.output;
    }
}

// A section that fails to load at a known line.
class FailingSect : public IoSect {
public:
    using IoSect::IoSect;
    bool Parse() override
    {
        GetDocument()->SetFailedLine(17);
        return false;
    }
};

// Fails one step later than the class above, in Link, where a negative answer means failure. It
// sets no line, so its message carries no number.
class FailingLink : public IoSect {
public:
    using IoSect::IoSect;
    int Link() override { return -1; }
};

TEST_F(Document, AFailedSectionIsNamedInTheParserOutput)
{
    auto doc = Make();
    doc->CreateDefaultSections();
    // Constructing a section with a document already attaches it; InsertSection is not needed, and
    // the test keeps no pointer to delete.
    new FailingSect(doc.get(), "BROKEN");
    new FailingLink(doc.get(), "UNLINKED");
    auto* certs = new IoSect(doc.get(), "CERTS");
    CfgCertRec record = {};
    std::snprintf(record.name, sizeof record.name, "gw");
    // One certificate record for the healthy section, to show that its neighbours' failures do not
    // stop it from loading.
    cfgfake::Next().certs = {{CfgOrigin{0, 2}, record}};
    cfgfake::Next().output = "Cfg Warning (S1) line 2 x\r\n";
    EXPECT_EQ(0, doc->Load("CERTIFICATES\r\nCERT gw\r\nEND\r\n"));
    std::string output = doc->GetParserOutput().Str();
    // The failure sentences are added behind what the parser said, so a warning from the same load
    // is not lost.
    EXPECT_NE(std::string::npos, output.find("Cfg Warning (S1) line 2 x\r\nSection BROKEN could not be loaded (line 17).\r\n"));
    EXPECT_NE(std::string::npos, output.find("Section UNLINKED could not be loaded.\r\n"));
    // Only 17 is listed, since the section that failed in Link gave no line.
    EXPECT_EQ(std::vector<uint32_t>{17}, doc->GetErrorLines());
    EXPECT_EQ(1, certs->GetItemCount());  // the other sections load all the same
    // The parser accepted the text, so its data must be cleaned up exactly once even though the
    // load as a whole fails.
    EXPECT_EQ(1, cfgfake::Recorded().cleanups);
    EXPECT_FALSE(cfgfake::Live());
    EXPECT_FALSE(doc->IsModified());
}

// Rows at lines 10, 11, 12 through the row loader: one the accessor cannot deliver, one whose
// load fails or throws, or one the section leaves out on purpose. Every delivered record is
// released (a record may hold a list of the parser's), the failing row's too.
class RowsSect : public IoSect {
public:
    using IoSect::IoSect;
    // Each member is the index of the row that misbehaves. The rows are 0 to 2, so UINT32_MAX
    // matches none of them and switches that case off.
    uint32_t m_unreadable = UINT32_MAX, m_failing = UINT32_MAX, m_throwing = UINT32_MAX, m_leftOut = UINT32_MAX;
    // Names of the released records in order, so the test sees both which records were released
    // and that none was released twice.
    std::vector<std::string> m_released;

    bool Parse() override
    {
        uint32_t index = 0;
        auto get = [&](CfgOrigin* origin, CfgCertRec* record, uint32_t i) -> int32_t {
            origin->line = static_cast<int32_t>(10 + i);
            std::snprintf(record->name, sizeof record->name, "e%u", i);
            index = i;
            return i != m_unreadable;
        };
        auto release = [this](CfgCertRec* record) { m_released.push_back(record->name); };
        return LoadParserRows(*this, ParserRows<CfgCertRec>{3, get, release}, [&](const CfgOrigin&, const CfgCertRec& record) -> RowAnswer {
            // A null answer reports a failed row, and the loader then names the row's line.
            // LeftOut below is the different answer for a row skipped on purpose, after which
            // loading goes on.
            if (index == m_failing)
                return nullptr;
            if (index == m_throwing)
                ThrowCfgItemError(CFGERR_DUPLICATE_NAME, nullptr, nullptr, nullptr);
            if (index == m_leftOut)
                return RowAnswer::LeftOut();
            // The item is created only after the checks above, so a failing or skipped row leaves
            // no half-filled entry behind.
            auto* entry = static_cast<IoItem*>(CreateItem());
            entry->SetName(FieldText(record.name));
            return entry;
        });
    }
};

TEST_F(Document, ARowThatFailsNamesItsLine)
{
    constexpr uint32_t no = UINT32_MAX;
    struct Case {
        uint32_t unreadable, failing, throwing, leftOut;
        const char* output;  // empty: the section loads
        std::vector<uint32_t> errorLines;
        int entries;
        std::vector<std::string> released;
    } const cases[] = {
        {2, no, no, no, "Section ROWS could not be loaded (line 12).\r\n", {12}, 2, {"e0", "e1"}},
        {no, 1, no, no, "Section ROWS could not be loaded (line 11).\r\n", {11}, 1, {"e0", "e1"}},
        {no, no, 1, no, "Section ROWS could not be loaded.\r\n", {}, 1, {"e0", "e1"}},
        {no, no, no, 1, "", {}, 2, {"e0", "e1", "e2"}},
    };
    for (const Case& c : cases) {
        auto doc = Make();
        auto* rows = new RowsSect(doc.get(), "ROWS");
        rows->m_unreadable = c.unreadable;
        rows->m_failing = c.failing;
        rows->m_throwing = c.throwing;
        rows->m_leftOut = c.leftOut;
        // The expected answer follows from the expected output: an empty text means the load
        // succeeds with 1, and a sentence means 0.
        EXPECT_EQ(*c.output ? 0 : 1, doc->Load("ROWS\r\nEND\r\n")) << c.output;
        EXPECT_EQ(c.output, std::string(doc->GetParserOutput().Str())) << c.output;
        EXPECT_EQ(c.errorLines, doc->GetErrorLines()) << c.output;
        EXPECT_EQ(c.entries, rows->GetItemCount()) << c.output;
        EXPECT_EQ(c.released, rows->m_released) << c.output;
        // Entries stored before the failing row must be marked present too, not only those of a
        // load that succeeds.
        for (int i = 0; i < rows->GetItemCount(); ++i)
            EXPECT_TRUE(rows->GetItem(i)->IsPresent());
    }
}

TEST_F(Document, UnconvertedLines)
{
    auto doc = Make();
    doc->CreateDefaultSections();
    doc->AddUnconvertedLine(4);  // outside a load: the output stays
    // One line that could not be converted is enough to restrict the document to text mode, and
    // the line is listed among the error lines.
    EXPECT_TRUE(doc->IsTextModeOnly());
    EXPECT_EQ(std::vector<uint32_t>{4}, doc->GetErrorLines());
    EXPECT_STREQ("", doc->GetParserOutput());
}

// A row the model cannot hold puts the text-mode sentence first; the parser's warnings of the
// text stay behind it, once however many rows are marked.
TEST_F(Document, TextModeSentenceKeepsTheParserWarnings)
{
    auto doc = Make();
    doc->CreateDefaultSections();
    const std::string warnings = "Cfg Warning (S1728) line 2 section 'LOGHOSTS':\r\n  - GROUP is depricated\r\n";
    cfgfake::Next().output = warnings;
    CfgArpRec arp = {};
    std::snprintf(arp.type, sizeof arp.type, "PUBLISH");
    std::snprintf(arp.iface, sizeof arp.iface, "lan, vpn-branch");  // a set nothing in the model answers
    std::snprintf(arp.address, sizeof arp.address, "10.0.0.5");
    cfgfake::Next().arps = {{CfgOrigin{0, 7}, arp}, {CfgOrigin{0, 8}, arp}};
    // A row the model cannot hold does not fail the load; it only marks the document.
    ASSERT_EQ(1, doc->Load("ARP\r\nEND\r\n"));
    EXPECT_TRUE(doc->IsTextModeOnly());
    EXPECT_EQ("This configuration can only be edited via the text-mode editor.\r\n" + warnings,
              doc->GetParserOutput().Str());
    // The warning lines still come from the parser's text, although the sentence now stands in
    // front of it.
    EXPECT_EQ(std::vector<uint32_t>{2}, doc->GetWarningLines());

    // Without warnings the sentence stands alone.
    auto quiet = Make();
    quiet->CreateDefaultSections();
    cfgfake::Next().arps = {{CfgOrigin{0, 7}, arp}};
    ASSERT_EQ(1, quiet->Load("ARP\r\nEND\r\n"));
    // The line break after the sentence only separates it from warnings, so it is absent when
    // there are none.
    EXPECT_STREQ("This configuration can only be edited via the text-mode editor.", quiet->GetParserOutput());
}

// ---- writing ----

// frame.cfg is a template: the program's banner text stands in it as @BANNER@.
std::string Template(const char* name)
{
    return fltest::ReadFile(fltest::SourceDir() + "/tests/cfgmodel/golden/" + name);
}

TEST_F(Document, XmlFrame)
{
    auto doc = Make();
    doc->CreateDefaultSections();
    doc->SetRemoteKey(CString(std::string(128, 'a').c_str()));
    CString out;
    ASSERT_EQ(1, doc->Write(out, CFGWRITE_XML | CFGWRITE_NO_DESCRIPTIONS, 42, "2024-05-06 07:08", nullptr));
    EXPECT_TRUE(fltest::Golden("tests/cfgmodel/golden/frame.xml", out.Str()));
    // Write stores the version it was given: the document was built with 41 and now answers 42.
    EXPECT_EQ(42u, doc->GetConfigVersion());
    // No key in the document uses this name yet, so it gets no number.
    EXPECT_STREQ("RemoteTolvexKey", doc->GetRemoteKeyName());
    // A second write with the same arguments must repeat the text exactly, so a write may not
    // leave behind anything that changes the next one, such as a used-up generated name.
    CString again;
    doc->Write(again, CFGWRITE_XML | CFGWRITE_NO_DESCRIPTIONS, 42, "2024-05-06 07:08", nullptr);
    EXPECT_EQ(out.Str(), again.Str());
    // Comes after the golden comparison, so the text is checked even where xmllint is not
    // available.
    if (!fltest::RequirePeerTool("xmllint")) return;
    EXPECT_EQ("", fltest::XmlProblems(out.Str()));
}

// A document is loaded and written by one thread at a time (the conversion page writes it on
// its worker): a load or a write on another thread while one uses it is refused in every build
// and changes nothing, neither the document nor the caller's text. The hold is taken by hand, as
// a running write would hold it.
TEST_F(Document, ALoadOrWriteFromASecondThreadWhileOneUsesItIsRefusedAndChangesNothing)
{
    fltest::ThreadMisuseRecorder misuse;
    auto doc = Make();
    doc->CreateDefaultSections();
    const int sections = doc->GetSectionCount();
    // The numbers start at -1 so that a refusal, which answers 0, can be told from a call that did
    // not set them.
    struct Answers {
        int written = -1, recheck = -1, loaded = -1;
        std::string text;
    };
    // Each call starts a fresh thread with a conversion of its own. Without that conversion the
    // calls would be refused for the missing conversion, and the test would not reach the thread
    // check. The join makes the answers readable here without further locking.
    const auto onAnotherThread = [&] {
        Answers answers;
        std::thread([&] {
            CfgConversion conversion;
            CfgConversion::Scope installed(conversion);
            CString out("the caller's text");
            answers.written = doc->Write(out, 0, 42, "2024-05-06 07:08", &answers.recheck);
            answers.text = out.Str();
            answers.loaded = doc->Load("RULES\r\nEND\r\n");
        }).join();
        return answers;
    };
    {
        // Takes the hold that a running write would take. It ends with the surrounding braces,
        // before the second round below; if it lasted longer, that round would be refused as well.
        ThreadOwner::Use writing(doc->GetThreadOwner(), "a write on the main thread");
        const Answers refused = onAnotherThread();
        EXPECT_EQ(refused.written, 0);
        // The recheck result is set to 0 even by a refused write, so a caller does not read an old
        // value.
        EXPECT_EQ(refused.recheck, 0);
        EXPECT_EQ(refused.text, "the caller's text");
        EXPECT_EQ(refused.loaded, 0);
        EXPECT_EQ(doc->GetSectionCount(), sections);
        EXPECT_EQ(doc->GetParserOutput().Str(), "");
    }
    const Answers free = onAnotherThread();   // free again: a worker may take it
    EXPECT_NE(free.text, "the caller's text");
    // Exactly one refused write and one refused load. The round after the hold ended adds nothing
    // to the list.
    EXPECT_EQ(misuse.Seen(), (std::vector<std::string>{"CFWCfg::Write", "CFWCfg::Load"}));
}

// A load or a write needs its conversion: without one installed on the calling thread every
// message would be refused and every generated name would repeat ("_0"), so a write would answer
// 1 for a text that lost what it had to say; with one that another thread uses, the two threads
// would mix their messages and numbers. Both answer 0 before they touch anything: the document,
// its parser output and the caller's text stay as they were, and the misuse handler is told.
TEST_F(Document, ALoadOrWriteWithoutItsConversionIsRefusedAndChangesNothing)
{
    CfgConversion used;   // the test's thread uses it throughout
    // Installed on the test's own thread for the whole test. The baseline load and writes need it,
    // and it is also what makes the same conversion "in use" for the other thread in the second
    // case.
    const CfgConversion::Scope installed(used);
    const struct {
        const char* what;
        CfgConversion* installs;   // what the other thread installs, null for nothing
        // The misuses in the order they happen: the XML write, the text write, then the load. In
        // the second case installing the conversion is refused first, so the calls after it run
        // without one.
        std::vector<std::string> seen;
    } cases[] = {
        {"no conversion installed", nullptr, {"CFWCfg::Write", "CFWCfg::Write", "CFWCfg::Load"}},
        {"a conversion another thread uses",
         &used,
         {"CfgConversion::Scope", "CFWCfg::Write", "CFWCfg::Write", "CFWCfg::Load"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto doc = Make();
        doc->CreateDefaultSections();
        // Loads a text that is not empty, so HasNoText is false beforehand. The refused load of ""
        // further down would turn it true if it got through.
        ASSERT_EQ(1, doc->Load("RULES\r\nEND\r\n"));
        CString before;
        ASSERT_EQ(1, doc->Write(before, 0, 42, "2024-05-06 07:08", nullptr));
        const int sections = doc->GetSectionCount();
        // Held in an optional so that recording starts after the baseline write and can be ended
        // by reset before the final write.
        std::optional<fltest::ConversionMisuseRecorder> refused(std::in_place);
        struct Answers {
            int xml = -1, text = -1, recheck = -1, loaded = -1;
            std::string xmlOut, textOut;
        } answers;
        std::thread([&] {
            // Lives inside the thread's function, so it is installed and removed on the same
            // thread. It stays empty in the case that installs nothing.
            std::optional<CfgConversion::Scope> scope;
            if (c.installs)
                scope.emplace(*c.installs);
            CString xml("the caller's text"), text("the caller's text");
            answers.xml = doc->Write(xml, CFGWRITE_XML, 42, "2024-05-06 07:08", nullptr);
            answers.text = doc->Write(text, 0, 42, "2024-05-06 07:08", &answers.recheck);
            answers.loaded = doc->Load("");
            answers.xmlOut = xml.Str();
            answers.textOut = text.Str();
        }).join();
        const std::vector<std::string> seen = refused->Seen();
        refused.reset();
        EXPECT_EQ(0, answers.xml);
        EXPECT_EQ(0, answers.text);
        EXPECT_EQ(0, answers.recheck);
        EXPECT_EQ(0, answers.loaded);
        EXPECT_EQ("the caller's text", answers.xmlOut);
        EXPECT_EQ("the caller's text", answers.textOut);
        EXPECT_EQ(c.seen, seen);
        EXPECT_EQ(sections, doc->GetSectionCount());
        EXPECT_FALSE(doc->HasNoText()) << "the refused load of an empty text set nothing";
        // Writes again with the same version and date as the baseline; equal texts show that the
        // refused calls left the document's content alone.
        CString after;
        ASSERT_EQ(1, doc->Write(after, 0, 42, "2024-05-06 07:08", nullptr));
        EXPECT_EQ(before.Str(), after.Str());
    }
}

// A write asked to stop (the conversion page's Back, Cancel or close box, from the window's
// thread) ends before its next section: the section being written when the stop came finishes,
// no later one begins, no part of the text is left, and every section's write pass that began
// is ended. The next write, not stopped, is whole.
TEST_F(Document, AStoppedWriteEndsBeforeItsNextSectionAndLeavesNoText)
{
    // What the sections and the test share. The stop flag is atomic because Write receives its
    // address and may be told to stop from another thread. Sections keep a reference to this
    // object, so it is declared before the document and outlives it.
    struct Run {
        std::vector<std::string> events;
        std::atomic<bool> stop{false};
        bool armed = true;
    };
    class StoppingSect : public IoSect {
    public:
        StoppingSect(CFWCfg* document, const char* name, Run& run, bool stops)
            : IoSect(document, name), m_run(run), m_label(name), m_stops(stops)
        {
        }
        // Answers true although the section has no items, so that being empty cannot be the reason
        // a section is not written.
        bool HasContent() override { return true; }
        bool Write(CString& out, CFWCfgDocList& documents, int flags) override
        {
            m_run.events.push_back("write " + m_label);
            // The stop arrives while this section is written.
            if (m_stops && m_run.armed)
                m_run.stop = true;
            // Goes straight to the base class, past the write of IoSect, since only the order of
            // the calls matters here.
            return CFWCfgSect::Write(out, documents, flags);
        }
        void EndWrite(int flags) override
        {
            m_run.events.push_back("end " + m_label);
            CFWCfgSect::EndWrite(flags);
        }

    private:
        Run& m_run;
        std::string m_label;
        bool m_stops;
    };
    // In XML all three sections get their "end", THREE too although it was not written: its write
    // pass had already begun when TWO was stopped. The 8.x text shows no "end" events, only the
    // writes up to the stop.
    const struct {
        const char* what;
        int flags;
        std::vector<std::string> stopped;
    } cases[] = {
        {"9.x XML", CFGWRITE_XML | CFGWRITE_NO_DESCRIPTIONS,
         {"write ONE", "write TWO", "end ONE", "end TWO", "end THREE"}},
        {"8.x text", 0, {"write ONE", "write TWO"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Run run;
        auto doc = Make();
        new StoppingSect(doc.get(), "ONE", run, false);
        new StoppingSect(doc.get(), "TWO", run, true);
        new StoppingSect(doc.get(), "THREE", run, false);
        // Old text in the caller's string and a recheck of 1 show that a stopped write clears
        // both.
        CString out = "left from before";
        int recheck = 1;
        EXPECT_EQ(0, doc->Write(out, c.flags, 42, "2024-05-06 07:08", &recheck, &run.stop));
        EXPECT_EQ(c.stopped, run.events);
        EXPECT_TRUE(out.IsEmpty()) << out.Str();
        EXPECT_EQ(0, recheck);
        run.events.clear();
        run.stop = false;
        // Without this, TWO would set the stop again and the second write could not reach THREE.
        run.armed = false;
        EXPECT_EQ(1, doc->Write(out, c.flags, 42, "2024-05-06 07:08", nullptr, &run.stop));
        EXPECT_NE(run.events.end(), std::find(run.events.begin(), run.events.end(), "write THREE"));
        EXPECT_FALSE(out.IsEmpty());
    }
}

TEST_F(Document, XmlRootEscapesTheIdentity)
{
    // The name holds an ampersand, a less-than sign and quotes, and the address a quote. Left as
    // they are, they would end the attribute or break the XML.
    CFWCfg doc("a&b<\"c\"", "10.0.0.1\"", 1, "", 0, 0, 8700000, nullptr, "", nullptr);
    CString out;
    doc.Write(out, CFGWRITE_XML, 7, "2024-05-06 07:08", nullptr);
    EXPECT_NE(std::string::npos,
              out.Str().find("<Wardhollow SchemaVersion=\"9.15.00\" Name=\"a&amp;b&lt;&quot;c&quot;\" "
                             "LocalCfgVersion=\"7\" ConfigUser=\"Converter\" ConfigSession=\"Unknown\" "
                             "ConfigIP=\"10.0.0.1&quot;\" ConfigDate=\"2024-05-06 07:08:00\"  >\r\n\r\n"));
    // 17 is the length of the closing line: 13 characters for the tag and two for each of the line
    // breaks around it. So this checks that nothing follows it.
    EXPECT_EQ("\r\n</Wardhollow>\r\n", out.Str().substr(out.GetLength() - 17));
    EXPECT_EQ(std::string::npos, out.Str().find("<PSK"));  // no sections, no key

    // The domain argument of 1 changes the root element to Domain, with a schema version of its
    // own.
    CFWCfg domain("global", "", 1, "", 1, 0, 8700000, nullptr, "", nullptr);
    domain.Write(out, CFGWRITE_XML, 7, "2024-05-06 07:08", nullptr);
    EXPECT_NE(std::string::npos, out.Str().find("<Domain SchemaVersion=\"1.00.00\" Name=\"global\" "));
    EXPECT_NE(std::string::npos, out.Str().find("\r\n</Domain>\r\n"));
}

TEST_F(Document, RemoteKeyNamesAndVpn)
{
    auto doc = Make();
    doc->CreateDefaultSections();
    doc->SetRemoteKey("00ff");
    CFWCfgSect* psk = doc->FindSection("PSK");
    // Takes the name the remote key would normally get. The write then has to choose a free one,
    // "RemoteTolvexKey_0", because two keys may not share a name.
    psk->CreateItem()->SetName("RemoteTolvexKey");
    CString out;
    doc->Write(out, CFGWRITE_XML, 1, "2024-05-06 07:08", nullptr);
    EXPECT_NE(std::string::npos,
              out.Str().find("  <PSK Name=\"RemoteTolvexKey_0\" Type=\"HEX\" PSKHex=\"00ff\" />\r\n\r\n"));
    // Now the first numbered name is taken as well, so the next write moves on to "_1". The name
    // is chosen anew at each write, not fixed when the key is set.
    psk->CreateItem()->SetName("RemoteTolvexKey_0");
    doc->Write(out, CFGWRITE_XML, 1, "2024-05-06 07:08", nullptr);
    EXPECT_STREQ("RemoteTolvexKey_1", doc->GetRemoteKeyName());
    EXPECT_EQ(psk->GetItem(0), doc->FindPsk("remotetolvexkey", true));

    auto noVpn = Make(0);
    noVpn->CreateDefaultSections();
    // The key is set, but without the VPN capability there is no PSK section and the key is not
    // written.
    noVpn->SetRemoteKey("00ff");
    noVpn->Write(out, CFGWRITE_XML, 1, "2024-05-06 07:08", nullptr);
    EXPECT_EQ(std::string::npos, out.Str().find("<PSK"));
}

TEST_F(Document, DateText)
{
    // The date is checked by its shape. Accepted text is used as it stands with ":00" added; a
    // one-digit month, a leading blank or null falls back to the fixed date 2001-07-03 15:57.
    struct Case {
        const char* date;
        const char* configDate;
    } cases[] = {
        {"2024-02-30 10:11", "2024-02-30 10:11:00"},
        {"2024-2-3 10:11", "2001-07-03 15:57:00"},
        {" 2024-02-03 10:11", "2001-07-03 15:57:00"},
        {nullptr, "2001-07-03 15:57:00"},
        {"2024-02-03 10:11:12", "2024-02-03 10:11:12:00"},
    };
    for (const Case& c : cases) {
        CFWCfg doc("gw", "", 1, "", 0, 0, 8700000, nullptr, "", nullptr);
        CString out;
        doc.Write(out, CFGWRITE_XML, 1, c.date, nullptr);
        EXPECT_NE(std::string::npos, out.Str().find(std::string("ConfigDate=\"") + c.configDate + "\""))
            << (c.date ? c.date : "(null)") << "\n" << out.Str();
    }
}

TEST_F(Document, AFailingWriteRestoresNamesAndAnswersZero)
{
    auto doc = Make();
    auto* sect = new IoSect(doc.get(), "CERTIFICATES");
    auto* entry = static_cast<IoItem*>(sect->CreateItem());
    // The name contains a dot, which is removed for the time of the write, so "a.b" is written as
    // "ab" and has to be put back afterwards.
    entry->SetNameTracked("a.b");
    entry->m_file = "x";
    CString out;
    ASSERT_EQ(1, doc->Write(out, CFGWRITE_XML, 1, "2024-05-06 07:08", nullptr));
    EXPECT_NE(std::string::npos, out.Str().find("Name=\"ab\""));  // dot-free while writing
    // Makes the entry throw in the middle of the write, while its name is in the dot-free form.
    // Write must catch this, answer 0, leave no partial text and still restore the name.
    entry->m_throwOnWrite = true;
    int recheck = 5;
    EXPECT_EQ(0, doc->Write(out, CFGWRITE_XML, 1, "2024-05-06 07:08", &recheck));
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_TRUE(doc->HasNoText());
    EXPECT_EQ(0, recheck);
    EXPECT_STREQ("a.b", entry->GetName());
}

TEST_F(Document, TextFrameAndRecheck)
{
    auto doc = Make();
    doc->CreateDefaultSections();
    auto* certs = new IoSect(doc.get(), "CERTIFICATES");
    auto* gw = static_cast<IoItem*>(certs->CreateItem());
    gw->SetNameTracked("gw");
    gw->m_file = "gw.cer";
    gw->SetComment("own");
    gw->SetDisabled(1);
    CString out;
    ASSERT_EQ(1, doc->Write(out, 0, 43, "2024-05-06 07:08", nullptr));
    std::string golden = Template("frame.cfg");
    CString banner;
    banner.LoadString(29149);
    // 8 is the length of "@BANNER@". If the mark were missing from the template, find would answer
    // npos and replace would throw, so the test cannot pass by accident.
    golden.replace(golden.find("@BANNER@"), 8, banner.Str());
    EXPECT_EQ(golden, out.Str());

    // Passing a recheck pointer makes a text write hand its own result to the parser. The text the
    // parser saw last must equal the text returned.
    int recheck = -1;
    EXPECT_EQ(1, doc->Write(out, 0, 43, "2024-05-06 07:08", &recheck));
    EXPECT_EQ(1, recheck);
    EXPECT_EQ(out.Str(), cfgfake::Recorded().lastText);
    // The version stands third from the end of the recorded calls, so the switches are set before
    // the written text is parsed.
    EXPECT_EQ("version 8700000", cfgfake::Recorded().order[cfgfake::Recorded().order.size() - 3]);
    EXPECT_TRUE(doc->IsParserActive());
    // When the parser refuses the written text, the write fails too: it answers 0, keeps the
    // parser's message and leaves the parser inactive.
    cfgfake::Next().answer = 0;
    cfgfake::Next().output = "CFG ERROR (S1) line 3 section 'X'";
    EXPECT_EQ(0, doc->Write(out, 0, 43, "2024-05-06 07:08", &recheck));
    EXPECT_EQ(0, recheck);
    EXPECT_STREQ("CFG ERROR (S1) line 3 section 'X'", doc->GetParserOutput());
    EXPECT_FALSE(doc->IsParserActive());
}

TEST_F(Document, RepeatedCertificateLinesLoadOnceAndNameClashesStay)
{
    auto doc = Make();
    doc->CreateDefaultSections();
    // Builds one parser row. The sizes given to snprintf cut a name that is too long instead of
    // writing past the record's field.
    auto row = [](int32_t line, const char* name, const char* file) {
        CfgCertRec record = {};
        std::snprintf(record.name, sizeof record.name, "%s", name);
        std::snprintf(record.certFile, sizeof record.certFile, "%s", file);
        return std::make_pair(CfgOrigin{0, line}, record);
    };
    cfgfake::Next().certs = {row(2, "gw", "a.cer"), row(3, "GW", "A.CER"), row(4, "gw", "b.cer")};
    ASSERT_EQ(1, doc->Load("CERTIFICATES\r\nEND\r\n"));
    CFWCfgSect* certs = doc->FindSection("CERTIFICATES");
    ASSERT_EQ(2, certs->GetItemCount());
    EXPECT_EQ(0u, certs->GetItem(0)->GetPendingErrorCode());
    EXPECT_EQ(2u, certs->GetItem(1)->GetPendingErrorCode());
}

}  // namespace
