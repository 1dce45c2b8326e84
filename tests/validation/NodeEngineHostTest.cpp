// The engine's start and shutdown with the embedded container, the engine's messages kept from
// the parser's capture, and validations of small converted configurations against the real
// schemas: the report byte for byte, the three flags and the result.
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cfgparser/CfgParser.h"
#include "cfgparser/engine/CfgReport.h"
#include "platform/Resources.h"
#include "schemaengine/nodes/Node.h"
#include "schemaengine/nodes/NodeProperty.h"
#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/DBNull.h"
#include "schemaengine/runtime/EngineMessages.h"
#include "schemaengine/runtime/ValueTypes.h"
#include "schemaengine/runtime/Memory.h"
#include "schemaengine/runtime/NodeEngine.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/NodeParser.h"
#include "schemaengine/schema/SchemaCollection.h"
#include "schemaengine/schema/SchemaHelper.h"
#include "tests/schemaengine/schema/EngineFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/validation/ConvertAndValidate.h"
#include "validation/NodeEngineHost.h"
#include "validation/SHCommon.h"
#include "validation/SHWardhol.h"
#include "validation/SHWardroot.h"

namespace {

std::string EmbeddedContainer() {
    const void* data = nullptr;
    size_t size = 0;
    if (!FindBinaryResource("NODEENGINE_RES", "#147", &data, &size)) {
        return {};
    }
    return std::string(static_cast<const char*>(data), size);
}

TEST(NodeEngineHostStart, StartsFromTheEmbeddedContainerAndStopsCleanly) {
    for (int cycle = 0; cycle < 2; ++cycle) {
        SCOPED_TRACE(cycle);
        ASSERT_TRUE(InitNodeEngine());
        EXPECT_STREQ(GetValidationLog(), "No errors");
        EXPECT_EQ(ExitNodeEngine(), 0);
    }
}

TEST(NodeEngineHostStart, StoppingAnEngineThatNeverStartedIsSafe) {
    EXPECT_EQ(ExitNodeEngine(), 0);
    EXPECT_EQ(ExitNodeEngine(), 0);
    EXPECT_STREQ(GetValidationLog(), "No errors");
}

TEST(NodeEngineHostStart, RefusesUnusableContainers) {
    const std::string good = EmbeddedContainer();
    ASSERT_GT(good.size(), 9u);
    const std::string schemaText = "<configSchema/>";
    struct Case {
        const char* label;
        std::string bytes;
    };
    const Case cases[] = {
        {"shorter than the header", good.substr(0, 8)},
        {"bad header", "RESFILX" + good.substr(7)},
        {"truncated entry", good.substr(0, good.size() - 1)},
        {"without the gateway schema", enginetest::Container({{"Wardroot.xml", schemaText}})},
        {"without the base schema", enginetest::Container({{"Wardhol.xml", schemaText}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(InitNodeEngineFromContainer(c.bytes.data(), c.bytes.size()));
        EXPECT_EQ(ExitNodeEngine(), 0);
    }
    EXPECT_TRUE(InitNodeEngineFromContainer(good.data(), good.size()));
    EXPECT_EQ(ExitNodeEngine(), 0);
}

// The engine's messages are its runs' own (a validation's report keeps them): the host installs
// no sink, so none reaches the parser's capture, which a parse on another thread owns.
TEST(NodeEngineHostStart, EngineMessagesNeverReachTheParsersCapture) {
    ASSERT_TRUE(InitNodeEngine());
    EXPECT_EQ(Engine_GetMessageSink(), nullptr);
    Cfg_SetCapture(1);
    EXPECT_EQ(Engine_Printf("engine says %d", 42), 0);
    const std::string output = Cfg_TakeOutput();
    EXPECT_EQ(output.find("engine says 42"), std::string::npos) << output;
    Cfg_SetCapture(0);
    EXPECT_EQ(ExitNodeEngine(), 0);
}

TEST(NodeEngineHostStart, HelpersAreChosenByNameInAnyLetterCase) {
    ASSERT_TRUE(InitNodeEngine());
    {
        using namespace validation;
        struct Case {
            const char* name;
            const char* kind;
        };
        const Case cases[] = {{"Wardroot", "root"}, {"WARDROOT", "root"}, {"Wardhol", "gateway"},
                              {"wardHOLLOW", "gateway"}, {"DefaultConfig", "common"},
                              {"defaultconfig", "common"}, {"Other", "none"}, {"", "none"}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            RefPtr<SchemaHelper> helper = CreateSchemaHelper(nullptr, String::FromLiteral(c.name), nullptr);
            const std::string kind = helper == nullptr                                ? "none"
                                     : dynamic_cast<SHWardhol*>(helper.Get()) != nullptr  ? "gateway"
                                     : dynamic_cast<SHWardroot*>(helper.Get()) != nullptr ? "root"
                                     : dynamic_cast<SHCommon*>(helper.Get()) != nullptr   ? "common"
                                                                                          : "other";
            EXPECT_EQ(kind, c.kind);
        }
        // Only the exact name maps to the gateway schema's file.
        EXPECT_NE(OpenSchemaXml(nullptr, String::FromLiteral("Wardhollow"), nullptr), nullptr);
        EXPECT_NE(OpenSchemaXml(nullptr, String::FromLiteral("wardroot"), nullptr), nullptr);
        EXPECT_EQ(OpenSchemaXml(nullptr, String::FromLiteral("WARDHOLLOW"), nullptr), nullptr);
    }
    EXPECT_EQ(ExitNodeEngine(), 0);
}

}  // namespace

namespace {

std::string Converted(const std::string& body) {
    return R"(<?xml version="1.0" encoding="utf-8"?>
<configData>
  <include schema="Wardhollow" version="9.15.00"/>
)" + body + "</configData>\n";
}

const char kLan[] = R"(  <IP4Address Name="lan_ip" Address="10.0.0.1" />
  <IP4Address Name="lannet" Address="10.0.0.0/24" />
  <EthernetDevice Name="lan" EthernetDriver="E1000EthernetPCIDriver" PCIBus="0" PCISlot="17" PCIPort="0" />
  <Ethernet Name="lan" EthernetDevice="lan" IP="lan_ip" Network="lannet" AutoSwitchRoute="False" AutoInterfaceNetworkRoute="False" AutoDefaultGatewayRoute="False" />
)";

class ValidationTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(InitNodeEngine()); }
    void TearDown() override { EXPECT_EQ(ExitNodeEngine(), 0); }
};

const char kFatalAdvice[] =
    "ERROR: The configuration contains a fatal error. You can use Pellmark to try to resolve\r\n"
    "the issue and then try running the Ferry Lift again. If you choose to continue\r\n"
    "with the upgrade now the configuration will be ignored and a default configuration\r\n"
    "will be used instead.\r\n\r\n";
const char kAllEthernetAdvice[] =
    "ERROR All ethernet interfaces are disabled because of errors. You can use Pellmark to try to resolve "
    "the issue\r\nand then try running the Ferry Lift again.";
const char kObjectsAdvice[] =
    "INFO: The configuration contains one or more objects that are disabled because they contain errors. "
    "You can use Pellmark\r\nto try to resolve the issue and then try running the Ferry Lift again. If you "
    "choose to continue with the upgrade now\r\nyou should make sure that no remote management settings "
    "have been disabled.\r\n\r\n";

const char kLanWithoutNetwork[] = R"(  <IP4Address Name="lan_ip" Address="10.0.0.1" />
  <EthernetDevice Name="lan" EthernetDriver="E1000EthernetPCIDriver" PCIBus="0" PCISlot="17" PCIPort="0" />
  <Ethernet Name="lan" EthernetDevice="lan" IP="lan_ip" Network="nosuch" AutoSwitchRoute="False" AutoInterfaceNetworkRoute="False" AutoDefaultGatewayRoute="False" />
)";
const char kTwoClients[] = R"(  <DynDnsClientDyndnsOrg Name="dyn1" Username="a" DNSName="a.example.com" />
  <DynDnsClientCjbNet Name="dyn2" Username="b" DNSName="b.example.com" />
)";

TEST_F(ValidationTest, ReportFlagsAndResultOfConvertedConfigurations) {
    struct Row {
        const char* label;
        std::string xml;
        std::string report;
        bool interfaces, objects, allEthernet, result;
    };
    const std::string badAddress =
        "INFO: In IP4Address bad: \"10.0.0.300\" is not a valid IP4-host, IP4-net or IP4-range.\r\n\r\n"
        "INFO: IP4Address bad was disabled because it contains errors: In property Address: \"10.0.0.300\" "
        "is not a valid IP4-host, IP4-net or IP4-range.\r\n\r\n";
    // A member that does not resolve is named, whether or not other members are left.
    auto unresolvedMember = [&](const char* name) {
        return std::string("INFO: IP4Group grp was disabled because it contains errors: In property Members: In "
                           "collection: \"") + name + "\" is not a valid reference: In property Address: \"" + name +
               "\" is not a valid IP4-host, IP4-net or IP4-range.\r\n\r\n" + kObjectsAdvice;
    };
    const std::string clientsText =
        "Currently, at most one active client is supported for DynDnsClientDyndnsOrg, DynDnsClientDynsCx, "
        "DynDnsClientCjbNet, LoginClientTelia and HTTPPoster.\r\n";
    const Row rows[] = {
        {"no error and one Ethernet", Converted(kLan), "", false, false, false, true},
        {"one object in error",
         Converted(std::string(kLan) + "  <IP4Address Name=\"bad\" Address=\"10.0.0.300\" />\n"),
         badAddress + kObjectsAdvice, false, true, false, true},
        {"every Ethernet disabled by errors", Converted(kLanWithoutNetwork),
         std::string("INFO: Ethernet lan was disabled because it contains errors: In property Network: \"nosuch\" "
                     "is not a valid reference: In property Address: \"nosuch\" is not a valid IP4-host, IP4-net "
                     "or IP4-range.\r\n\r\n") +
             kAllEthernetAdvice,
         true, true, true, true},
        {"no Ethernet at all", Converted("  <IP4Address Name=\"x\" Address=\"10.0.0.1\" />\n"),
         kAllEthernetAdvice, false, false, true, true},
        {"an interface the configuration disabled",
         Converted(std::string(kLan) + R"(  <EthernetDevice Name="dmz" EthernetDriver="E1000EthernetPCIDriver" PCIBus="0" PCISlot="18" PCIPort="0" />
  <Ethernet Name="dmz" disabled="True" EthernetDevice="dmz" IP="lan_ip" Network="lannet" AutoSwitchRoute="False" AutoInterfaceNetworkRoute="False" AutoDefaultGatewayRoute="False" />
)"),
         "", false, false, false, true},
        {"malformed XML", Converted(std::string(kLan) + "  <IP4Address Name=\"y\" <broken/>\n"),
         std::string("\r\nFATAL: XML parser error. File:converted line:8. expected [a-zA-Z], got '<'.\r\n"
                     "Stack: configData IP4Address\r\n.\r\n\r\n") +
             kFatalAdvice,
         false, false, false, false},
        {"settings objects only, both refused",
         Converted("  <DNS DNSServer1=\"300.1.1.1\"/>\n  <IPSettings DefaultTTL=\"999\"/>\n"),
         std::string("INFO: DNS was disabled because it contains errors: In property DNSServer1: \"300.1.1.1\" is not a "
                     "valid reference: In property Address: \"300.1.1.1\" is not a valid IP4-host, IP4-net or "
                     "IP4-range.\r\n\r\n"
                     "INFO: IPSettings was disabled because it contains errors: In property DefaultTTL: Value \"999\" "
                     "is invalid, must be less than or equal to 255.\r\n\r\n") +
             kAllEthernetAdvice,
         false, true, true, true},
        {"a sole group member that does not resolve",
         Converted(std::string(kLan) + "  <IP4Group Name=\"grp\" Members=\"nosuch\"/>\n"),
         unresolvedMember("nosuch"), false, true, false, true},
        {"a group member that does not resolve beside one that does",
         Converted(std::string(kLan) + "  <IP4Group Name=\"grp\" Members=\"lan_ip, nosuch\"/>\n"),
         unresolvedMember("nosuch"), false, true, false, true},
        {"a bare name of an object inside a folder",
         Converted(std::string(kLan) + "  <AddressFolder Name=\"InterfaceAddresses\">\n"
                                       "    <IP4Address Name=\"lan_br\" Address=\"10.0.0.255\"/>\n"
                                       "  </AddressFolder>\n"
                                       "  <IP4Group Name=\"grp\" Members=\"lan_br\"/>\n"),
         unresolvedMember("lan_br"), false, true, false, true},
        {"only the document rule failing", Converted(std::string(kLan) + kTwoClients),
         "ERROR: " + clientsText + "\r\n\r\nFATAL: " + clientsText + "\r\n" + kFatalAdvice, false, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(ValidateConvertedConfig(row.xml.c_str(), false, false), row.result);
        EXPECT_EQ(std::string(GetValidationLog()), row.report);
        EXPECT_EQ(HasDisabledInterfaces(), row.interfaces);
        EXPECT_EQ(HasDisabledObjects(), row.objects);
        EXPECT_EQ(AllEthernetDisabled(), row.allEthernet);
    }
}

// A password next to a syntax error, a pre-shared key with a bad character, a community over its
// length: the report names the faults and shows no byte of any secret.
TEST_F(ValidationTest, SecretsStayOutOfTheReport) {
    struct Row {
        const char* label;
        std::string xml;
        const char* secret;
        const char* named;
    };
    const Row rows[] = {
        {"password before a syntax error",
         Converted(std::string(kLan) +
                   "  <DynDnsClientDyndnsOrg Name=\"dyn1\" Username=\"a\" Password=\"Qx7hunter2Zp\" <oops/>\n"),
         "hunter2", "FATAL: XML parser error."},
        {"key with a bad character",
         Converted(std::string(kLan) + "  <PSK Name=\"k\" Type=\"HEX\" PSKHex=\"c0ffee11beefz7\" />\n"),
         "c0ffee", "PSK k"},
        // A monitor's URL is a plain string: a refused one is named by its place, not its text.
        {"monitor URL with a password, too long",
         Converted(std::string(kLan) +
                   "  <RoutingTable Name=\"main\">\n    <Route Network=\"10.0.0.0/24\" Interface=\"lan\" "
                   "RouteMonitor=\"True\" EnableHostMonitoring=\"True\">\n      <MonitoredHost Method=\"HTTP\" "
                   "RequestURL=\"http://watch:Mon1torPw@10.0.0.9/" +
                   std::string(1000, 'p') + "\" />\n    </Route>\n  </RoutingTable>\n"),
         "Mon1torPw", "MonitoredHost main/1/1 was disabled"},
        // An SNMP2c community is a password: one over its length is named by its receiver.
        {"community over its length",
         Converted(std::string(kLan) + "  <EventReceiverSNMP2c Name=\"trap\" IPAddress=\"10.0.0.6\" Community=\"Pl4ntedC0mm" +
                   std::string(300, 'c') + "\" />\n"),
         "Pl4ntedC0mm", "EventReceiverSNMP2c trap"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        ValidateConvertedConfig(row.xml.c_str(), false, false);
        const std::string report = GetValidationLog();
        EXPECT_NE(report.find(row.named), std::string::npos) << report;
        EXPECT_EQ(report.find(row.secret), std::string::npos) << report;
    }
}

TEST_F(ValidationTest, OptionsFollowTheGatewayKindAndModules) {
    RefPtr<SHCommon> helper = new SHCommon();
    auto supports = [&](NodeSet* document, const char* option) {
        RefPtr<ArrayList> arguments = new ArrayList();
        arguments->Add(String::FromLiteral(option));
        RefPtr<Object> answer = helper->CallFunction(String::FromLiteral("Supports"), document, nullptr,
                                                     nullptr, arguments, false, nullptr);
        return answer.Get() == Boolean::True;
    };
    RefPtr<NodeSet> member = new NodeSet();
    SetFeatureOptions(member, true, true);
    RefPtr<NodeSet> alone = new NodeSet();
    SetFeatureOptions(alone, false, false);
    for (const char* option : {"IKEV2", "GTP", "HA"}) {
        EXPECT_TRUE(supports(member, option)) << option;
        EXPECT_FALSE(supports(alone, option)) << option;
    }
    for (const char* option : {"RADIUS_ACCOUNTING", "SSHSERVER", "DOMAIN"}) {
        EXPECT_TRUE(supports(alone, option)) << option;
    }
}

TEST_F(ValidationTest, ASecondValidationReplacesTheReportAndEveryFlag) {
    EXPECT_STREQ(GetValidationLog(), "No errors");
    EXPECT_TRUE(ValidateConvertedConfig(Converted(kLanWithoutNetwork).c_str(), false, false));
    EXPECT_TRUE(HasDisabledInterfaces() && HasDisabledObjects() && AllEthernetDisabled());
    EXPECT_TRUE(ValidateConvertedConfig(Converted(kLan).c_str(), false, true));
    EXPECT_STREQ(GetValidationLog(), "");
    EXPECT_FALSE(HasDisabledInterfaces() || HasDisabledObjects() || AllEthernetDisabled());
}

// The validated document's nodes and properties go back to the C heap with it (a large converted
// configuration leaves tens of megabytes in the engine's free lists otherwise), and the next
// validation takes what it needs again.
TEST_F(ValidationTest, TheValidatedDocumentsMemoryGoesBackToTheHeap) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_TRUE(ValidateConvertedConfig(Converted(kLanWithoutNetwork).c_str(), false, false));
        EXPECT_TRUE(HasDisabledInterfaces() && HasDisabledObjects() && AllEthernetDisabled());
        for (const Type* type : {&Node::StaticType(), &NodeProperty::StaticType()}) {
            EXPECT_EQ(type->get_LiveInstances(), 0u) << type->get_FullName();
            EXPECT_EQ(Pool_MemoryUse(&type->GetPool()), 0u) << type->get_FullName();
        }
    }
}

// Each gateway of an HA pair reads its own device from an Ethernet's two device values: the
// slave (node ID 1) instance 1, a stand-alone gateway or the master instance 0; a write
// without an instance goes to the same one.
TEST_F(ValidationTest, EthernetReadsTheDeviceOfThisGatewaysHANode) {
    struct Row {
        const char* label;
        const char* ha;
        const char* device;
        int instance;
    };
    const Row rows[] = {
        {"HA slave", R"(<HighAvailability Enabled="True" NodeID="1"/>)", "lan2", 1},
        {"HA master", R"(<HighAvailability Enabled="True" NodeID="0"/>)", "lan", 0},
        {"HA disabled", R"(<HighAvailability Enabled="False" NodeID="1"/>)", "lan", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        RefPtr<NodeSet> document = new NodeSet();
        SetFeatureOptions(document, true, false);
        const std::string xml = Converted(std::string(row.ha) + R"(
  <IP4Address Name="lan_ip" Address="10.0.0.1" />
  <IP4Address Name="lannet" Address="10.0.0.0/24" />
  <EthernetDevice Name="lan" EthernetDriver="E1000EthernetPCIDriver" PCIBus="0" PCISlot="17" PCIPort="0" />
  <EthernetDevice Name="lan2" EthernetDriver="E1000EthernetPCIDriver" PCIBus="0" PCISlot="18" PCIPort="0" />
  <EthernetDevice Name="spare" EthernetDriver="E1000EthernetPCIDriver" PCIBus="0" PCISlot="19" PCIPort="0" />
  <IP4HAAddress Name="lan_priv" Address.0="10.0.0.2" Address.1="10.0.0.3" />
  <Ethernet Name="lan" EthernetDevice.0="lan" EthernetDevice.1="lan2" IP="lan_ip" PrivateIP="lan_priv" Network="lannet" AutoSwitchRoute="False" AutoInterfaceNetworkRoute="False" AutoDefaultGatewayRoute="False" />
)");
        RefPtr<NodeParser> parser = NodeParser::FromText(String::FromLiteral("converted"), String::FromLiteral(xml.c_str()));
        document->LoadXml(parser);
        RefPtr<Node> lan = document->FindNode("lan.Ethernet");
        ASSERT_NE(lan, nullptr);
        RefPtr<Object> device = lan->GetPropertyValue(String::FromLiteral("EthernetDevice"), 2);
        Node* node = ObjectCast<Node>(device.Get());
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(std::string(node->GetName(2)->get_Text()), row.device);

        RefPtr<Node> spare = document->FindNode("spare.EthernetDevice");
        ASSERT_TRUE(lan->BeginEdit());
        ASSERT_TRUE(lan->SetValueAtByName("EthernetDevice", kSelectedInstance, spare));
        ASSERT_TRUE(lan->EndEdit());
        EXPECT_EQ(lan->GetValueAtByName("EthernetDevice", 2, row.instance).Get(), spare.Get());
        RefPtr<Object> other = lan->GetValueAtByName("EthernetDevice", 2, 1 - row.instance);
        EXPECT_NE(other.Get(), spare.Get()) << "the other node's device stays";
        EXPECT_TRUE(other != nullptr && other.Get() != DBNull::Value);
    }
}

}  // namespace

namespace {

// A member of an HA cluster whose Ethernet names its device in instance 0 only: the slave's
// validation moves it to instance 1.
std::string ClusterMember(const char* nodeID) {
    return Converted(std::string(R"(  <IP4Address Name="lan_ip" Address="10.0.0.1" />
  <IP4Address Name="lannet" Address="10.0.0.0/24" />
  <IP4HAAddress Name="lan_private" Address.0="10.0.0.2" Address.1="10.0.0.3" />
  <EthernetDevice Name="lan" EthernetDriver="E1000EthernetPCIDriver" PCIBus="0" PCISlot="17" PCIPort="0" />
  <Ethernet Name="lan" EthernetDevice.0="lan" PrivateIP="lan_private" IP="lan_ip" Network="lannet" AutoSwitchRoute="False" AutoInterfaceNetworkRoute="False" AutoDefaultGatewayRoute="False" />
  <HighAvailability Enabled="True" SyncIface="lan" NodeID=")") +
                     nodeID + R"(" />
  <PSK Name="mgmt_key" Type="HEX" PSKHex="5eb63bbbe01eeed093cb22bb8f5acdc3" />
  <RemoteMgmtTolvex Name="RemoteMgmtTolvex" Key="mgmt_key" Interface="lan" Network="lannet" />
  <UserAuthRule Name="dialin" Agent="PPP" PPPAuthPAP="True" Interface="lan" OriginatorIP="lannet" TerminatorIP="lan_ip" HTTPBanners="nosuch" />
)");
}

// A cluster member's document differs from its peer's in the HA node ID (and the device instance
// and the addresses that follow it). Moving the devices to the slave's instance edits the
// interfaces, whose referrers are checked again; a value the document's re-check had refused
// and replaced by its default must stay refused, not be judged again as that stand-in (the
// nullable key then passed, silently, and the banner default gave "Unknown error.").
TEST_F(ValidationTest, BothNodesOfAClusterGetTheSameReport) {
    // The key has 128 bits where the schema wants 512; no banner set is named "nosuch".
    const std::string expected =
        "INFO: UserAuthRule 1(dialin) was disabled because it contains errors: In property HTTPBanners: "
        "\"nosuch\" is not a valid path.\r\n\r\n"
        "INFO: RemoteMgmtTolvex was disabled because it contains errors: In property Key: The pre-shared key has 128 "
        "bits, and this reference takes a key of at least 512 bits.\r\n\r\n" +
        std::string(kObjectsAdvice);
    for (const char* nodeID : {"0", "1"}) {
        SCOPED_TRACE(nodeID);
        EXPECT_TRUE(ValidateConvertedConfig(ClusterMember(nodeID).c_str(), true, false));
        EXPECT_EQ(std::string(GetValidationLog()), expected);
        EXPECT_TRUE(HasDisabledObjects());
        EXPECT_FALSE(HasDisabledInterfaces());
    }
}

int g_schemaOpens = 0;

RefPtr<NodeParser> CountingOpener(Object* context, const String* name, const String* version) {
    ++g_schemaOpens;
    return OpenSchemaXml(context, name, version);
}

struct Outcome {
    bool result = false;
    std::string report;
    bool interfaces = false, objects = false, allEthernet = false;
    int schemaOpens = 0;
    bool operator==(const Outcome& other) const {
        return result == other.result && report == other.report && interfaces == other.interfaces &&
               objects == other.objects && allEthernet == other.allEthernet;
    }
};

// A fresh session that counts the host's schema reads.
void RestartCountingSchemaReads() {
    EXPECT_EQ(ExitNodeEngine(), 0);
    ASSERT_TRUE(InitNodeEngine());
    NodeEngine::SetOpenSchemaXmlCallback(&CountingOpener);
}

Outcome Validate(const std::string& xml, bool clusterMember, bool ikev2) {
    Outcome outcome;
    const int before = g_schemaOpens;
    outcome.result = ValidateConvertedConfig(xml.c_str(), clusterMember, ikev2);
    outcome.schemaOpens = g_schemaOpens - before;
    outcome.report = GetValidationLog();
    outcome.interfaces = HasDisabledInterfaces();
    outcome.objects = HasDisabledObjects();
    outcome.allEthernet = AllEthernetDisabled();
    return outcome;
}

// The schemas are read once in an engine session and serve every later validation, which
// opens each schema only for its static data; what a validation learns of its document (the HA
// node ID the devices follow) stays with that document. Each validation in a row, every
// document twice and then all in the opposite order, reports what it reports alone: a slave
// and its master, and the acceptance table's cluster members.
TEST_F(ValidationTest, ValidationsInARowReportWhatEachReportsAlone) {
    struct Document {
        std::string label, xml;
        bool ikev2 = false;
        Outcome alone;
    };
    std::vector<Document> documents = {{"slave", ClusterMember("1"), false, {}},
                                       {"master", ClusterMember("0"), false, {}}};
    std::set<std::string> seen;
    for (const fltest::AcceptanceRow& row : fltest::AcceptanceTable()) {
        if (!row.gateway.clusterMember) {
            continue;
        }
        const std::string text = fltest::ReadFile(fltest::SourceDir() + "/tests/" + row.file);
        const fltest::ConvertOutcome converted = fltest::ConvertAndValidate(text, row.gateway);
        ASSERT_TRUE(converted.written) << row.label;
        if (seen.insert(converted.xml).second) {
            documents.push_back({row.label, converted.xml, converted.ikev2, {}});
        }
    }
    for (Document& document : documents) {
        RestartCountingSchemaReads();
        document.alone = Validate(document.xml, true, document.ikev2);
    }

    RestartCountingSchemaReads();
    // Each twice in a row, then all in the opposite order.
    std::vector<const Document*> order;
    for (const Document& document : documents) {
        order.insert(order.end(), 2, &document);
    }
    for (auto document = documents.rbegin(); document != documents.rend(); ++document) {
        order.push_back(&*document);
    }
    int schemas = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(order[i]->label + " validated " + std::to_string(i + 1) + ". in the session");
        const Outcome outcome = Validate(order[i]->xml, true, order[i]->ikev2);
        EXPECT_TRUE(outcome == order[i]->alone) << outcome.report << "\nalone:\n" << order[i]->alone.report;
        if (i == 0) {
            schemas = SchemaCache::ForSession()->get_Count();
            EXPECT_EQ(schemas, 2) << "the gateway schema and the one it includes";
            EXPECT_EQ(outcome.schemaOpens, order[i]->alone.schemaOpens);
        } else {
            EXPECT_EQ(outcome.schemaOpens, order[i]->alone.schemaOpens - schemas) << "read again";
        }
    }
}

}  // namespace
