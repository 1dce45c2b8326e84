// Whole configurations through the real parser: loading, the 8.x fixed point (writing a
// loaded configuration, loading that and writing again gives the same bytes, and the
// re-parse check passes), the XML as the wizard writes it for each gateway role, compared
// with reviewed goldens, and the secrets of the fixtures kept out of every report.
//
// The goldens live in tests/cfgmodel/golden/e2e/. After a deliberate change of a writer,
// run this test with FL_UPDATE_GOLDENS=1 to write them anew, then review the diff.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ReportTexts.h"
#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "schemaengine/runtime/EngineMessages.h"
#include "schemaengine/runtime/Type.h"
#include "schemaengine/runtime/XmlDoc.h"
#include "tests/support/RecordCounts.h"
#include "tests/support/ReferenceCheck.h"
#include "tests/support/TestDocument.h"
#include "tests/support/TestSupport.h"
#include "validation/NodeEngineHost.h"

namespace {

std::string Fixture(const char* name)
{
    return fltest::ReadFile(fltest::SourceDir() + "/tests/cfgmodel/fixtures/" + name);
}

struct FixtureFile {
    const char* name;
    bool clusterOnly;  // its VLAN lines carry cluster addresses, which the parser takes only with HA
    const char* folder = "";  // the datasource folder, under tests/cfgmodel/fixtures/; empty: none
    uint32_t moreCapabilities = 0;  // added to every gateway it runs on (user authentication, XAUTH, ALGs...)
    const char* idsGroupFile = "";  // the IDS signature groups, under tests/cfgmodel/fixtures/; empty: none
    uint32_t firmwareFrom = 0;  // the oldest firmware whose parser takes its sections (older: not run)
};

constexpr FixtureFile kFixtures[] = {
    {"gateway.cfg", false},
    {"lan-services.cfg", false},
    {"ppp.cfg", false},
    {"cluster.cfg", true},
    {"intrusion.cfg", false},
    {"ospf.cfg", false},
    // Its certificate and key files are embedded in the XML.
    {"certificates.cfg", false, "certificates"},
    // Services, schedules, pipes and every kind of rule, a rule table, monitored routes,
    // log receivers and remote management; its cards carry cluster addresses.
    {"office.cfg", false},
    // The same with quotes, markup, comment dashes, control characters and bytes above 127 in
    // its comments, rule names, exception comments and community strings.
    {"office-hostile.cfg", false},
    // Policy-based routing tables and rules, two OSPF processes, dynamic routing policies,
    // IGMP rules and settings, link monitors.
    {"routing.cfg", false},
    // A VPN hub: every IPSEC line kind of IKEv1 with XAUTH, RADIUS servers, user databases and
    // rules of every agent (web login, HTTPS login, XAUTH and RADIUS capabilities).
    // From 8.60 on: user databases, config mode and dead-peer detection are younger.
    {.name = "vpn-hub.cfg", .clusterOnly = false, .folder = "certificates", .moreCapabilities = 0x20 | 0x40 | 0x80 | 0x100,
     .firmwareFrom = 8600000},
    // Its IKEv2 twin (remote-ID keys, EAP) with quotes, '<', '&', "--", control characters and
    // bytes above 127 in every text the grammar lets them into.
    {.name = "vpn-hub-hostile.cfg", .clusterOnly = false, .folder = "certificates",
     .moreCapabilities = 0x20 | 0x40 | 0x80 | 0x100 | 0x1000, .firmwareFrom = 8600000},
    // ALGs of every type (FTP, HTTP, H.323, SMTP, TFTP, SIP, POP3), IDP and threshold rules,
    // black and white lists, hardware sensors (from 8.65 on) and device monitor alerts, with an
    // IDS group file.
    {.name = "security.cfg", .clusterOnly = false, .moreCapabilities = 0x4 | 0x8 | 0x200 | 0x4000 | 0x8000 |
                                                                       0x10000 | 0x20000 | 0x80000,
     .idsGroupFile = "security-ids-groups.txt", .firmwareFrom = 8650000},
    // IPsec algorithms of every kind (the null cipher among them), proposal lists and a
    // config-mode pool.
    {"ipsec.cfg", false},
    // Dynamic routing policies, remote management, link monitors, hardware sensors (from 8.65
    // on) and device monitor alerts. Its OSPF interface's router priority is 0, as a text an HA
    // gateway writes back is read, so the fixture is read alike on every gateway.
    {.name = "monitors.cfg", .clusterOnly = false, .firmwareFrom = 8650000},
    // Interface sets of every form (lists that are a group and that are none, tunnel
    // references, kind filters and wildcards, sets 9.x cannot hold, a route on a list), with a
    // hex key, distinguished names, logins and a plain password beside them. Always with VPN:
    // its rules name the tunnels.
    {.name = "interface-sets.cfg", .clusterOnly = false, .moreCapabilities = 0x1 | 0x20 | 0x40 | 0x80 | 0x100,
     .firmwareFrom = 8600000},
};

const FixtureFile& FixtureNamed(const std::string& name)
{
    for (const FixtureFile& fixture : kFixtures) {
        if (name == fixture.name)
            return fixture;
    }
    ADD_FAILURE() << name << " is not among the fixtures";
    return kFixtures[0];
}

std::string FolderOf(const FixtureFile& fixture)
{
    return *fixture.folder ? fltest::SourceDir() + "/tests/cfgmodel/fixtures/" + fixture.folder : std::string();
}

std::string IdsGroupFileOf(const FixtureFile& fixture)
{
    return *fixture.idsGroupFile ? fltest::SourceDir() + "/tests/cfgmodel/fixtures/" + fixture.idsGroupFile
                                 : std::string();
}

struct Gateway {
    uint32_t capabilities;  // 0x1 VPN, 0x2 HA, 0x10 user authentication
    uint32_t firmware;
};

// With and without VPN and HA, on both sides of the firmware versions the converter
// tells apart (8.50 and 8.70), and on the 8.80 and 8.90 firmware the last 8.x gateways run.
std::vector<Gateway> Gateways()
{
    std::vector<Gateway> gateways;
    for (uint32_t capabilities : {0x10u, 0x11u, 0x12u, 0x13u})
        for (uint32_t firmware : {8499999u, 8500000u, 8699999u, 8700000u, 8800000u, 8900000u})
            gateways.push_back({capabilities, firmware});
    return gateways;
}

constexpr const char* kDate = "2024-05-06 07:08";
constexpr const char* kRemoteKey = "5eb63bbbe01eeed093cb22bb8f5acdc3";

// Loads the text into a new document of the gateway; empty on failure (with the reason).
std::unique_ptr<CFWCfg> LoadFor(const Gateway& gateway, const std::string& text, std::string& failure,
                                const std::string& folder = std::string())
{
    auto doc = fltest::NewDocument(
        {.capabilities = gateway.capabilities, .firmware = gateway.firmware, .folder = folder.c_str()});
    doc->SetRemoteKey(kRemoteKey);
    if (doc->Load(text.c_str()) != 1) {
        failure = doc->GetParserOutput().Str();
        return nullptr;
    }
    return doc;
}

// The text into a document of the gateway with the fixture's own capabilities, folder and
// IDS group file.
std::unique_ptr<CFWCfg> LoadFor(const FixtureFile& fixture, Gateway gateway, const std::string& text,
                                std::string& failure)
{
    gateway.capabilities |= fixture.moreCapabilities;
    auto doc = LoadFor(gateway, text, failure, FolderOf(fixture));
    if (doc && *fixture.idsGroupFile)
        doc->SetIdsGroupFile(IdsGroupFileOf(fixture).c_str());
    return doc;
}

int SinkMessage(const char* text) { return static_cast<int>(std::string(text).size()); }

// Every element of the document read by the schema engine's reader; false on its first error.
bool EngineReads(const std::string& xml, std::string& report)
{
    XmlDoc* doc = XmlDoc_FromText("converted.xml", xml.c_str());
    if (!doc)
        return false;
    XmlDoc_SetQuiet(doc, true);
    int32_t top = XmlDoc_Begin(doc);
    // Depth-first: each child is read before its next sibling.
    std::function<void(int32_t)> walk = [&](int32_t id) {
        for (int32_t child = XmlDoc_FirstChild(doc, id); child != 0; child = XmlDoc_NextSibling(doc, child))
            walk(child);
    };
    if (top != 0)
        walk(top);
    bool ok = top != 0 && !XmlDoc_HasError(doc);
    if (!ok)
        report = XmlDoc_GetErrorText(doc) ? XmlDoc_GetErrorText(doc) : "";
    XmlDoc_Free(doc);
    return ok;
}

// References that the reference check lets pass unbound and unnamed, each a loss known and not
// mended here. An empty entry or field stands for every one of the section.
struct ReferenceAllowance {
    const char* fixture;
    uint32_t lackingCapability;  // only on a gateway without these capabilities
    const char* section;
    const char* entry;
    const char* field;
};
constexpr ReferenceAllowance kReferenceAllowances[] = {
    // A gateway without VPN gets no IPSEC section in either output (the document makes the
    // group only with the capability): one WARNING of the load names every tunnel left out,
    // not each of its fields.
    {"vpn-hub.cfg", 0x1, "IPSEC", "", ""},
    {"vpn-hub-hostile.cfg", 0x1, "IPSEC", "", ""},
};

// The fixture's references less those its allowances let pass on the gateway.
std::vector<fltest::ParsedReference> CheckedReferences(std::vector<fltest::ParsedReference> references,
                                                       const std::string& fixture, uint32_t capabilities)
{
    std::erase_if(references, [&](const fltest::ParsedReference& reference) {
        for (const ReferenceAllowance& allowance : kReferenceAllowances) {
            if (fixture == allowance.fixture && !(capabilities & allowance.lackingCapability) &&
                reference.section == allowance.section && (!*allowance.entry || reference.entry == allowance.entry) &&
                (!*allowance.field || reference.field == allowance.field))
                return true;
        }
        return false;
    });
    return references;
}

// The conversion messages filed and not yet handed over, one a line as the sink gets them.
std::string PendingMessages()
{
    static const char* const kKinds[CFGMSG_KIND_COUNT] = {"ERROR", "WARNING", "INFO", "TODO", "IGNORED"};
    std::string lines;
    for (int k = 0; k < CFGMSG_KIND_COUNT; ++k) {
        const CStringArray& pending = GetCfgMessages(static_cast<CfgMessageKind>(k));
        for (INT_PTR i = 0; i < pending.GetSize(); ++i)
            lines += std::string(kKinds[k]) + ": " + pending[i].Str() + "\n";
    }
    return lines;
}

// The wizard's flags of each role the gateway takes: alone (with and without defaults), and
// as cluster master and slave with HA.
std::vector<int> RolesOf(const Gateway& gateway)
{
    if (gateway.capabilities & 0x2)
        return {0x102, 0x106, 0x5102, 0x6102};
    return {0x102, 0x106};
}

// Every fixture loaded on every gateway it runs on, handed to the check; a check that fails
// fatally ends that gateway's run only.
template <class Check>
void ForEachLoadedFixture(Check check)
{
    for (const FixtureFile& fixture : kFixtures) {
        const std::string text = Fixture(fixture.name);
        ASSERT_FALSE(text.empty()) << fixture.name;
        for (const Gateway& gateway : Gateways()) {
            if ((fixture.clusterOnly && !(gateway.capabilities & 0x2)) || gateway.firmware < fixture.firmwareFrom)
                continue;
            SCOPED_TRACE(testing::Message() << fixture.name << " capabilities " << gateway.capabilities
                                            << " firmware " << gateway.firmware);
            std::string failure;
            auto doc = LoadFor(fixture, gateway, text, failure);
            ASSERT_TRUE(doc) << failure;
            check(fixture, gateway, text, *doc);
        }
    }
}

class EndToEnd : public testing::Test {
protected:
    void SetUp() override
    {
        Engine_SetMessageSink(&SinkMessage);
        Runtime::Initialize();
    }
    void TearDown() override
    {
        Runtime::ReleaseMemory();
        Engine_SetMessageSink(nullptr);
        CheckCollectedXml();
    }

    // xmllint (with the &num; DTD) and strict UTF-8, once per distinct text; the texts are
    // checked together when the test ends (one run of xmllint for them all), each failure
    // named by where the text came from (by default the test's own name and the text's number).
    void ExpectSoundXml(const std::string& xml, std::string origin = std::string())
    {
        if (origin.empty())
            origin = std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + ", text " +
                     std::to_string(m_texts.size() + 1);
        if (!m_linted.insert(std::hash<std::string>{}(xml)).second)
            return;
        m_texts.push_back(xml);
        m_origins.push_back(std::move(origin));
    }
    void CheckCollectedXml()
    {
        if (!m_texts.empty() && fltest::RequirePeerTool("xmllint")) {
            const std::vector<std::string> problems = fltest::XmlProblems(m_texts);
            for (size_t i = 0; i < problems.size(); ++i)
                EXPECT_EQ("", problems[i]) << m_origins[i];
        }
        m_texts.clear();
        m_origins.clear();
    }

    std::set<size_t> m_linted;
    std::vector<std::string> m_texts;
    std::vector<std::string> m_origins;
};

TEST_F(EndToEnd, EveryFixtureIsAFixedPointAndConvertsForEveryRole)
{
    ForEachLoadedFixture([&](const FixtureFile& fixture, const Gateway& gateway, const std::string& text, CFWCfg& doc) {
        std::string failure;
        CString first;
        int recheck = -1;
        ASSERT_EQ(1, doc.Write(first, 0, 4, kDate, &recheck)) << doc.GetParserOutput();
        EXPECT_EQ(1, recheck) << doc.GetParserOutput();
        auto again = LoadFor(fixture, gateway, first.Str(), failure);
        ASSERT_TRUE(again) << failure << "\n" << first.Str();
        CString second;
        ASSERT_EQ(1, again->Write(second, 0, 4, kDate, nullptr));
        EXPECT_EQ("", fltest::FirstDifference(first.Str(), second.Str()));

        std::string parseReport;
        std::vector<fltest::ParsedReference> references;
        ASSERT_TRUE(fltest::ParsedReferences(text, doc, references, &parseReport)) << parseReport;
        references = CheckedReferences(std::move(references), fixture.name,
                                       gateway.capabilities | fixture.moreCapabilities);

        for (int flags : RolesOf(gateway)) {
            SCOPED_TRACE(testing::Message() << "flags " << flags);
            CString xml;
            std::string messages = PendingMessages();
            {
                cfgmodeltest::MessageLog log;
                ASSERT_EQ(1, doc.Write(xml, flags, 4, kDate, nullptr));
                messages += log.all;
            }
            std::string unaccounted;
            for (const std::string& line : fltest::UnaccountedReferences(references, xml.Str(), messages))
                unaccounted += line + "\n";
            EXPECT_EQ("", unaccounted) << "references lost without a message";
            CString twice;
            ASSERT_EQ(1, doc.Write(twice, flags, 4, kDate, nullptr));
            EXPECT_EQ(xml.Str(), twice.Str());
            std::string report;
            EXPECT_TRUE(EngineReads(xml.Str(), report)) << report;
            ExpectSoundXml(xml.Str(), std::string(fixture.name) + " capabilities " +
                                          std::to_string(gateway.capabilities) + " firmware " +
                                          std::to_string(gateway.firmware) + " flags " + std::to_string(flags));
        }
    });
}

// A write reads the document and changes nothing: the 8.x text written after the XML of every
// role equals the one written before it, also on a gateway with the IXP capability (0x800),
// whose XML leaves out the sensor switch and poll interval of the hardware monitor. Without user
// authentication (0x801) the parser refuses the fixtures that use it: those are left out.
TEST_F(EndToEnd, AnXmlWriteLeavesTheEightXTextAsItWas)
{
    const auto check = [](const FixtureFile&, const Gateway& gateway, const std::string&, CFWCfg& doc) {
        CString before;
        ASSERT_EQ(1, doc.Write(before, 0, 4, kDate, nullptr));
        for (int flags : RolesOf(gateway)) {
            CString xml;
            cfgmodeltest::MessageLog log;
            ASSERT_EQ(1, doc.Write(xml, flags, 4, kDate, nullptr));
            if (gateway.capabilities & 0x800) {
                EXPECT_EQ(std::string::npos, xml.Str().find("EnableSensors="));
                EXPECT_EQ(std::string::npos, xml.Str().find("SensorPollInterval="));
            }
        }
        CString after;
        ASSERT_EQ(1, doc.Write(after, 0, 4, kDate, nullptr));
        EXPECT_EQ("", fltest::FirstDifference(before.Str(), after.Str()));
    };
    ForEachLoadedFixture(check);
    int checked = 0;
    for (const FixtureFile& fixture : kFixtures) {
        const std::string text = Fixture(fixture.name);
        for (uint32_t capabilities : {0x811u, 0x801u}) {
            for (uint32_t firmware : {8700000u, 8900000u}) {
                const Gateway gateway{capabilities, firmware};
                if (fixture.clusterOnly || gateway.firmware < fixture.firmwareFrom)
                    continue;
                SCOPED_TRACE(testing::Message() << fixture.name << " capabilities " << capabilities << " firmware "
                                                << firmware);
                std::string failure;
                auto doc = LoadFor(fixture, gateway, text, failure);
                if (!doc && !(capabilities & 0x10) && failure.find("user authentication") != std::string::npos)
                    continue;
                ASSERT_TRUE(doc) << failure;
                check(fixture, gateway, text, *doc);
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 0);
}

// The XML pass gives sub-sections named with a dot (routing tables, rule sets, OSPF processes and
// areas, a user database, an ID list, dynamic routing filters) dot-free names of their own, and
// their own names back at its end without a rename: the 8.x text written after the XML is the one
// written before it, and nothing in the document is marked changed.
TEST_F(EndToEnd, AnXmlWriteGivesDottedSubSectionsTheirNamesBack)
{
    const std::string text =
        fltest::ReadFile(fltest::SourceDir() + "/tests/validation/data/acceptance/dotted-subsections.cfg");
    std::string failure;
    auto doc = LoadFor(Gateway{0x1f1, 8700000}, text, failure);
    ASSERT_TRUE(doc) << failure;
    CString before;
    ASSERT_EQ(1, doc->Write(before, 0, 4, kDate, nullptr));
    for (const char* line : {"PBRTABLE via.dsl ORDERING", "RULESET rs.admin", "NAME ospf.a", "AREA a.0 ID",
                             "NAME db.x", "IDLIST id.l", "NAME f.1"})
        EXPECT_NE(std::string::npos, before.Str().find(line)) << line;
    // A rename would mark the sub-section and the entries whose texts name it; the groups and
    // their sub-sections stay unmarked (what else an XML write marks is not theirs).
    std::function<void(CFWCfgSect*)> expectUnmarked = [&](CFWCfgSect* section) {
        EXPECT_FALSE(section->IsModified()) << section->GetName().Str();
        for (int i = 0; i < section->GetSubSectCount(); ++i)
            expectUnmarked(section->GetSubSect(i));
    };
    const char* const groups[] = {"PBR_TABLES", "RULE_TABLES", "OSPF", "USERDBLIST", "IPSEC", "DYNROUTINGPOLICY"};
    for (int flags : {0x102, 0x106}) {
        CString xml;
        cfgmodeltest::MessageLog log;
        ASSERT_EQ(1, doc->Write(xml, flags, 4, kDate, nullptr));
        EXPECT_NE(std::string::npos, xml.Str().find("<RoutingTable Name=\"viadsl1\""));
        for (const char* group : groups) {
            ASSERT_NE(nullptr, doc->FindSection(group)) << group;
            expectUnmarked(doc->FindSection(group));
        }
    }
    CString after;
    ASSERT_EQ(1, doc->Write(after, 0, 4, kDate, nullptr));
    EXPECT_EQ("", fltest::FirstDifference(before.Str(), after.Str()));
}

// The outputs as reviewed: the 8.x text and the XML of each role, for a gateway with VPN
// (standalone, or as cluster master and slave with HA) on 8.70 firmware, and the standalone
// outputs on firmware older than 8.50.
TEST_F(EndToEnd, OutputsMatchTheReviewedGoldens)
{
    const std::string folder = "tests/cfgmodel/golden/e2e/";
    struct Output {
        const char* suffix;
        uint32_t capabilities;
        int flags;
        uint32_t firmware;
    };
    const Output outputs[] = {
        {".cfg", 0x11, 0, 8700000},           {".xml", 0x11, 0x102, 8700000},
        {"-defaults.xml", 0x11, 0x106, 8700000}, {"-ha.cfg", 0x13, 0, 8700000},
        {"-master.xml", 0x13, 0x5102, 8700000}, {"-slave.xml", 0x13, 0x6102, 8700000},
        // Older firmware: the parser's modules and the defaults that follow the version.
        {"-8.49.cfg", 0x11, 0, 8499999},      {"-8.49.xml", 0x11, 0x102, 8499999},
    };
    for (const FixtureFile& fixture : kFixtures) {
        std::string base(fixture.name);
        base.erase(base.rfind('.'));
        for (const Output& output : outputs) {
            if ((fixture.clusterOnly && !(output.capabilities & 0x2)) || output.firmware < fixture.firmwareFrom)
                continue;
            const std::string file = base + output.suffix;
            SCOPED_TRACE(file);
            std::string failure;
            auto doc = LoadFor(fixture, {output.capabilities, output.firmware}, Fixture(fixture.name), failure);
            ASSERT_TRUE(doc) << failure;
            CString out;
            ASSERT_EQ(1, doc->Write(out, output.flags, 4, kDate, nullptr));
            EXPECT_TRUE(fltest::Golden(folder + file, out.Str()));
        }
    }
}

// The engine of the validation host, for the secrets' scan of its reports.
class EndToEndValidated : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(InitNodeEngine()); }
    void TearDown() override { EXPECT_EQ(0, ExitNodeEngine()); }
};

// Every fixture on every gateway: the planted secrets (passwords, keys, communities, the private
// key file) and the remote-management key go into the configuration outputs, each in its own
// places, and into no XML comment, conversion message, parser output, entry error, validation
// report or console line. python3 scans every output.
TEST_F(EndToEndValidated, SecretsReachTheConfigurationOnly)
{
    if (!fltest::RequirePeerTool("python3")) return;
    fltest::TempDir dir;
    std::string manifest;
    std::set<size_t> kept;
    // Each distinct output once, with where it came from.
    auto keep = [&](const std::string& fixture, const std::string& kind, const std::string& text,
                    const std::string& label) {
        if (!kept.insert(std::hash<std::string>{}(fixture + "\t" + kind + "\t" + text)).second)
            return;
        const std::string path = dir.file("out" + std::to_string(kept.size()));
        fltest::WriteFile(path, text);
        manifest += fixture + "\t" + kind + "\t" + path + "\t" + label + "\n";
    };
    for (const FixtureFile& fixture : kFixtures) {
        const std::string text = Fixture(fixture.name);
        for (const Gateway& gateway : Gateways()) {
            const bool ha = gateway.capabilities & 0x2;
            if ((fixture.clusterOnly && !ha) || gateway.firmware < fixture.firmwareFrom)
                continue;
            const std::string label = std::string(fixture.name) + " capabilities " +
                                      std::to_string(gateway.capabilities) + " firmware " +
                                      std::to_string(gateway.firmware);
            SCOPED_TRACE(label);
            std::string reports;
            std::string failure;
            CString cfg;
            {
                cfgmodeltest::MessageLog messages;
                testing::internal::CaptureStdout();
                testing::internal::CaptureStderr();
                auto doc = LoadFor(fixture, gateway, text, failure);
                if (doc) {
                    reports += doc->GetParserOutput().Str();
                    std::vector<int> roles = {0x102, 0x106};
                    if (ha) {
                        roles.push_back(0x5102);
                        roles.push_back(0x6102);
                    }
                    for (int flags : roles) {
                        CString xml;
                        doc->Write(xml, flags, 4, kDate, nullptr);
                        reports += doc->GetParserOutput().Str();
                        keep(fixture.name, "xml", xml.Str(), label + " flags " + std::to_string(flags));
                        // The validation as the conversion page runs it, on the newest gateway.
                        if (gateway.firmware == 8700000 && flags == (ha ? 0x5102 : 0x102) &&
                            gateway.capabilities & 0x1) {
                            ValidateConvertedConfig(xml.Str().c_str(), ha, doc->HasCapability("IKEV2") != 0);
                            reports += GetValidationLog();
                        }
                    }
                    int recheck = 0;
                    doc->Write(cfg, 0, 4, kDate, &recheck);
                    EXPECT_EQ(1, recheck);
                    reports += doc->GetParserOutput().Str();
                    reports += cfgmodeltest::EntryErrorTexts(*doc);
                }
                reports += testing::internal::GetCapturedStdout();
                reports += testing::internal::GetCapturedStderr();
                FlushCfgMessages();
                reports += messages.all;
            }
            ASSERT_TRUE(failure.empty()) << failure;
            keep(fixture.name, "config", cfg.Str(), label);
            keep(fixture.name, "report", reports, label);
        }
    }
    const std::string secrets = fltest::ReadFile(fltest::SourceDir() + "/tests/cfgmodel/fixtures/planted-secrets.tsv") +
                                "*\t" + kRemoteKey + "\tPSKHex\n";
    ASSERT_NE(std::string::npos, secrets.find("\tcfg,")) << "no planted secrets read";
    fltest::WriteFile(dir.file("secrets.tsv"), secrets);
    fltest::WriteFile(dir.file("manifest.tsv"), manifest);
    // A report may hold no secret; the 8.x text and the XML only in the secret's own places.
    const fltest::CommandResult scan =
        fltest::RunCommand({fltest::Python(), fltest::SourceDir() + "/tests/support/planted_secrets.py",
                            dir.file("secrets.tsv"), dir.file("manifest.tsv"),
                            fltest::SourceDir() + "/tests/cfgmodel/fixtures"});
    ASSERT_EQ(0, scan.exitCode) << scan.err;
    EXPECT_EQ("", scan.out.substr(0, scan.out.find_last_not_of('\n') + 1));
}

// Firmware 8.66, the last before receivers carry severity filters and message exceptions: the
// receivers of the fixtures that have them are written without either, in both outputs, and
// the 8.x text is still a fixed point. Goldens as reviewed, as above.
TEST_F(EndToEnd, ReceiversBeforeTheirFiltersMatchTheReviewedGoldens)
{
    const std::string folder = "tests/cfgmodel/golden/e2e/";
    const Gateway gateway = {0x11, 8660000};
    for (const char* fixture : {"gateway.cfg"}) {
        std::string base(fixture);
        base.erase(base.rfind('.'));
        std::string failure;
        auto doc = LoadFor(gateway, Fixture(fixture), failure);
        ASSERT_TRUE(doc) << failure;
        for (int flags : {0, 0x102}) {
            const std::string file = base + (flags ? "-8.66.xml" : "-8.66.cfg");
            SCOPED_TRACE(file);
            CString out;
            int recheck = -1;
            ASSERT_EQ(1, doc->Write(out, flags, 4, kDate, flags ? nullptr : &recheck));
            if (!flags) {
                EXPECT_EQ(1, recheck) << doc->GetParserOutput();
                auto again = LoadFor(gateway, out.Str(), failure);
                ASSERT_TRUE(again) << failure;
                CString second;
                ASSERT_EQ(1, again->Write(second, 0, 4, kDate, nullptr));
                EXPECT_EQ("", fltest::FirstDifference(out.Str(), second.Str()));
            } else {
                ExpectSoundXml(out.Str(), file);
            }
            EXPECT_TRUE(fltest::Golden(folder + file, out.Str()));
        }
    }
}

// A head-office gateway with every section the parser reads, rules, routes, services, IPsec,
// users, OSPF and log receivers among them.
constexpr const char* kWholeGateway = "whole-gateway.cfg";
constexpr Gateway kWholeGatewayKind = {0x51, 8700000};  // VPN, user authentication, XAUTH

// Every record the parser hands out reaches the model's 8.x text, or the write's messages
// say how many of the section's entries were not converted. The XML write and the 8.x write
// each give the warnings; both are checked.
TEST_F(EndToEnd, EveryParsedRecordReachesTheModelOrAWarningCountsIt)
{
    struct Case {
        FixtureFile fixture;
        Gateway gateway;
    };
    std::vector<Case> cases;
    for (const FixtureFile& fixture : kFixtures)
        cases.push_back({fixture, {fixture.clusterOnly ? 0x13u : 0x11u, 8700000}});
    cases.push_back({{kWholeGateway, false}, kWholeGatewayKind});
    for (const Case& c : cases) {
        for (int flags : {0x102, 0}) {
            SCOPED_TRACE(testing::Message() << c.fixture.name << " flags " << flags);
            const std::string text = Fixture(c.fixture.name);
            std::string failure;
            auto doc = LoadFor(c.fixture, c.gateway, text, failure);
            ASSERT_TRUE(doc) << failure;
            std::string messages;
            {
                cfgmodeltest::MessageLog log;
                CString out;
                ASSERT_EQ(1, doc->Write(out, flags, 4, kDate, nullptr));
                // An 8.x write leaves its messages pending: the flush hands them over.
                FlushCfgMessages();
                messages = log.all;
            }
            std::vector<std::string> lost = fltest::LostRecordSections(text, *doc, messages);
            std::string report;
            for (const std::string& line : lost)
                report += line + "\n";
            EXPECT_TRUE(lost.empty()) << report << "messages:\n" << messages;
        }
    }
}

// The whole gateway gives every counted section records to lose, and every section keeps
// them with no message at all. The check sees a loss: a section taken out of the document
// after the load is named with its count, and a WARNING giving the difference answers it.
TEST_F(EndToEnd, RecordCountCheckNamesEverySectionThatLostRecords)
{
    const std::string text = Fixture(kWholeGateway);
    std::string failure;
    auto doc = LoadFor(kWholeGatewayKind, text, failure);
    ASSERT_TRUE(doc) << failure;
    std::string report;
    const auto counts = fltest::ParsedRecordCounts(text, *doc, &report);
    ASSERT_FALSE(counts.empty()) << report;
    EXPECT_EQ("", report);
    std::string empty;
    for (const auto& [section, count] : counts) {
        if (count == 0)
            empty += section + " ";
    }
    EXPECT_EQ("", empty) << "sections the fixture gives no record";
    // Counted by hand from the fixture.
    const std::map<std::string, uint32_t> expected = {
        {"RULES", 8},      {"RULE_TABLES", 3}, {"ROUTES", 3}, {"PBR_TABLES", 2}, {"SERVICES", 7},
        {"SCHEDULES", 2},  {"LOGHOSTS", 3},    {"OSPF", 7},   {"USERDBLIST", 3}, {"IFACES", 3},
        {"NETOBJECTS", 10}, {"IPSEC", 6},      {"PPTPL2TPIFACES", 1}, {"LINKMON", 1},
    };
    for (const auto& [section, count] : counts) {
        auto it = expected.find(section);
        if (it != expected.end()) {
            EXPECT_EQ(it->second, count) << section;
        }
    }
    std::string sections;
    for (const std::string& line : fltest::LostRecordSections(text, *doc, ""))
        sections += line.substr(0, line.find(':')) + " ";
    EXPECT_EQ("", sections);

    CFWCfgSect* monitors = doc->FindSection("LINKMON");
    ASSERT_NE(nullptr, monitors);
    doc->DetachSection(monitors);
    delete monitors;
    EXPECT_EQ((std::vector<std::string>{
                  "LINKMON: 1 records in the input, 0 in the model's 8.x text, and no WARNING \"LINKMON: 1 ...\""}),
              fltest::LostRecordSections(text, *doc, ""));
    EXPECT_EQ(std::vector<std::string>{}, fltest::LostRecordSections(text, *doc, "WARNING: LINKMON: 1 entries left out.\n"));
    EXPECT_EQ(1u, fltest::LostRecordSections(text, *doc, "WARNING: LINKMON: 2 entries left out.\n").size())
        << "a warning of another count does not answer the loss";
}


// The reference check reads each kind of reference the parser gives and names each loss on a
// line of its own. The losses are planted in the XML of a whole gateway, the VPN hub and the
// interface sets: an attribute left out or holding another name (a tunnel held as a group), a
// server or member dropped from a list, a route moved, an entry written disabled, an entry
// missing, and in the model (a schedule deleted after the load); a message that names the entry
// and the text answers a loss, one that names only the entry does not.
TEST_F(EndToEnd, ReferenceCheckNamesEachReferenceLostWithoutAMessage)
{
    struct Written {
        std::vector<fltest::ParsedReference> references;
        std::string xml;
        std::string messages;
    };
    auto write = [](const FixtureFile& fixture, Gateway gateway, Written& out) {
        std::string failure;
        auto doc = LoadFor(fixture, gateway, Fixture(fixture.name), failure);
        ASSERT_TRUE(doc) << failure;
        ASSERT_TRUE(fltest::ParsedReferences(Fixture(fixture.name), *doc, out.references, &failure)) << failure;
        CString xml;
        out.messages = PendingMessages();
        cfgmodeltest::MessageLog log;
        ASSERT_EQ(1, doc->Write(xml, 0x102, 4, kDate, nullptr));
        out.xml = xml.Str();
        out.messages += log.all;
    };
    Written gateway;
    ASSERT_NO_FATAL_FAILURE(write({kWholeGateway, false}, kWholeGatewayKind, gateway));
    Written hub;
    ASSERT_NO_FATAL_FAILURE(write(FixtureNamed("vpn-hub.cfg"), {0x11, 8700000}, hub));
    Written sets;
    ASSERT_NO_FATAL_FAILURE(write(FixtureNamed("interface-sets.cfg"), {0x11, 8700000}, sets));

    // What the parser gave, by hand from the fixtures: every kind of field is read.
    auto has = [](const Written& w, const std::string& entry, const std::string& field, const std::string& text) {
        for (const fltest::ParsedReference& r : w.references) {
            if (r.entry == entry && r.field == field && r.text == text)
                return true;
        }
        return false;
    };
    struct Read {
        const Written& written;
        const char* entry;
        const char* field;
        const char* text;
    };
    for (const Read& read : {Read{gateway, "office-web", "source interface", "lan"},
                             Read{gateway, "office-web", "destination network", "0.0.0.0/0"},
                             Read{gateway, "office-web", "schedule", "Office"},
                             Read{gateway, "mail-in", "service", "smtp"},
                             Read{gateway, "web-login", "user database", "Staff"},
                             Read{gateway, "inside", "member", "dmz"},
                             Read{gateway, "(line 81)", "gateway", "10.10.2.254"},
                             Read{gateway, "(line 85)", "network", "0.0.0.0/0"},
                             Read{hub, "servers", "RADIUS server", "radius1"},
                             Read{hub, "servers", "RADIUS server", "radius2"},
                             Read{hub, "servers", "accounting server", "acct1"},
                             Read{hub, "servers", "destination", "dmz-net"},
                             Read{hub, "branch1", "remote network", "branch1-net"},
                             Read{hub, "branch1", "IKE proposal list", "ike-list"},
                             Read{hub, "branch1", "pre-shared key", "branch1-psk"}})
        EXPECT_TRUE(has(read.written, read.entry, read.field, read.text)) << read.entry << " " << read.field;
    EXPECT_EQ(std::vector<std::string>{},
              fltest::UnaccountedReferences(gateway.references, gateway.xml, gateway.messages));
    EXPECT_EQ(std::vector<std::string>{}, fltest::UnaccountedReferences(hub.references, hub.xml, hub.messages));
    EXPECT_EQ(std::vector<std::string>{}, fltest::UnaccountedReferences(sets.references, sets.xml, sets.messages));

    auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        const size_t at = text.find(from);
        EXPECT_NE(std::string::npos, at) << from;
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
        return text;
    };
    auto line = [](const std::string& section, const std::string& entry, const std::string& field,
                   const std::string& text, const std::string& element, const std::string& attribute) {
        return section + " " + entry + ": " + field + " \"" + text + "\" is not bound in the XML (<" + element +
               " Name=\"" + entry + "\"> " + attribute + ") and no message names the entry and the text";
    };
    const std::string officeWeb = "<IPRule Name=\"office-web\"";
    // office-web's filter, the first in the XML with these three.
    const std::string lanSource = " SourceInterface=\"lan\" SourceNetwork=\"lan-net\" DestinationInterface=\"any\"";
    const std::string noSource = " SourceNetwork=\"lan-net\" DestinationInterface=\"any\"";
    struct Plant {
        const char* what;
        const Written& written;
        std::string from, to;  // in the XML
        std::string message;   // added to the messages
        std::vector<std::string> expected;
    };
    const Plant plants[] = {
        {"an interface left out", gateway, lanSource, noSource, "",
         {line("RULES", "office-web", "source interface", "lan", "IPRule", "SourceInterface")}},
        {"told with the entry and the text", gateway, lanSource, noSource,
         "ERROR: office-web: source interface \"lan\" cannot be held\n", {}},
        {"a message that names the entry only", gateway, lanSource, noSource, "ERROR: office-web: something\n",
         {line("RULES", "office-web", "source interface", "lan", "IPRule", "SourceInterface")}},
        {"a TODO is no message", gateway, lanSource, noSource, "TODO: office-web: \"lan\"\n",
         {line("RULES", "office-web", "source interface", "lan", "IPRule", "SourceInterface")}},
        {"held as another interface", gateway, lanSource, " SourceInterface=\"dmz\"" + noSource, "",
         {line("RULES", "office-web", "source interface", "lan", "IPRule", "SourceInterface")}},
        {"the schedule left out", gateway, officeWeb + " Action=\"Allow\" Schedule=\"Office\"",
         officeWeb + " Action=\"Allow\"", "",
         {line("RULES", "office-web", "schedule", "Office", "IPRule", "Schedule")}},
        {"a server dropped from a list", hub, "RadiusServers=\"radius1,radius2\"", "RadiusServers=\"radius1\"", "",
         {line("USERAUTHRULES", "servers", "RADIUS server", "radius2", "UserAuthRule", "RadiusServers")}},
        {"a route on another interface", gateway, "<Route Network=\"10.10.12.0/24\" Interface=\"dmz\"",
         "<Route Network=\"10.10.12.0/24\" Interface=\"lan\"", "",
         {"ROUTES (line 81): interface \"dmz\" is not bound in the XML (<Route> main#3 Interface) and "
          "no message names the entry and the text"}},
        {"a route's loss told by its line", gateway, "<Route Network=\"10.10.12.0/24\" Interface=\"dmz\"",
         "<Route Network=\"10.10.12.0/24\"", "WARNING: route dmz 10.10.12.0/24 (line 81): interface \"dmz\" left out\n",
         {}},
        // The fault the check was made for: a tunnel reference held as the wildcard group.
        {"a tunnel held as a group", sets, "<IPRule Name=\"rw-rdp\" Action=\"Allow\" LogEnabled=\"False\" "
         "SourceInterface=\"rw-vpn\"", "<IPRule Name=\"rw-rdp\" Action=\"Allow\" LogEnabled=\"False\" "
         "SourceInterface=\"branches\"", "",
         {line("RULES", "rw-rdp", "source interface", "vpn:rw-vpn", "IPRule", "SourceInterface")}},
        {"a group member dropped", gateway, "Members=\"lan,dmz\"", "Members=\"lan\"", "",
         {line("IFACEGROUPS", "inside", "member", "dmz", "InterfaceGroup", "Members")}},
        {"another key", hub, "PSK=\"branch1-psk\"", "PSK=\"branch2-psk\"", "",
         {line("IPSEC", "branch1", "pre-shared key", "branch1-psk", "IPsecTunnel", "PSK")}},
        {"another server in its place", hub, "AccountingServers=\"acct1\"", "AccountingServers=\"acct2\"", "",
         {line("USERAUTHRULES", "servers", "accounting server", "acct1", "UserAuthRule", "AccountingServers")}},
        {"the entry renamed away", gateway, "<IPRule Name=\"mail-in\"", "<IPRule Name=\"mail-in2\"", "",
         {line("RULES", "mail-in", "source interface", "wan", "IPRule", "SourceInterface"),
          line("RULES", "mail-in", "source network", "0.0.0.0/0", "IPRule", "SourceNetwork"),
          line("RULES", "mail-in", "destination interface", "wan", "IPRule", "DestinationInterface"),
          line("RULES", "mail-in", "destination network", "192.0.2.5", "IPRule", "DestinationNetwork"),
          line("RULES", "mail-in", "service", "smtp", "IPRule", "Service")}},
    };
    for (const Plant& plant : plants) {
        SCOPED_TRACE(plant.what);
        const std::string xml = replaced(plant.written.xml, plant.from, plant.to);
        EXPECT_EQ(plant.expected, fltest::UnaccountedReferences(plant.written.references, xml,
                                                         plant.written.messages + plant.message));
    }

    // A loss in the model itself: the schedule deleted after the load leaves the rule that named
    // it without one, and nothing says so.
    {
        std::string failure;
        auto doc = LoadFor(kWholeGatewayKind, Fixture(kWholeGateway), failure);
        ASSERT_TRUE(doc) << failure;
        CFWCfgSect* schedules = doc->FindSection("SCHEDULES");
        ASSERT_NE(nullptr, schedules);
        CFWCfgItem* office = schedules->FindItem("Office");
        ASSERT_NE(nullptr, office);
        office->Delete();
        CString xml;
        std::string messages = PendingMessages();
        cfgmodeltest::MessageLog log;
        ASSERT_EQ(1, doc->Write(xml, 0x102, 4, kDate, nullptr));
        messages += log.all;
        const std::vector<std::string> lost = fltest::UnaccountedReferences(gateway.references, xml.Str(), messages);
        EXPECT_NE(lost.end(), std::find(lost.begin(), lost.end(),
                                        line("RULES", "office-web", "schedule", "Office", "IPRule", "Schedule")))
            << testing::PrintToString(lost);
    }

    // An entry written disabled keeps its references only when a message names it; an attribute
    // it lost needs its text named as well.
    const std::string disabled = replaced(gateway.xml, officeWeb, officeWeb + " disabled=\"1\"");
    EXPECT_EQ(6u, fltest::UnaccountedReferences(gateway.references, disabled, gateway.messages).size())
        << "two interfaces, two networks, the schedule and the service";
    EXPECT_EQ(std::vector<std::string>{},
              fltest::UnaccountedReferences(gateway.references, disabled,
                                            gateway.messages + "ERROR: office-web: written disabled\n"));
    const std::string disabledAndEmpty = replaced(disabled, " Schedule=\"Office\"", "");
    EXPECT_EQ(std::vector<std::string>{line("RULES", "office-web", "schedule", "Office", "IPRule", "Schedule")},
              fltest::UnaccountedReferences(gateway.references, disabledAndEmpty,
                                            gateway.messages + "ERROR: office-web: written disabled\n"));
}

}  // namespace
