// The gateway schema's helpers for rules, settings and devices, on documents of the real
// schemas loaded as a validation loads them: the daylight-saving dates, address translation to
// a new port, static ARP entries, authentication rules against the web interface's ports, the
// lock on the main routing table and the COM-port devices only a software gateway may change.
#include <string>

#include <gtest/gtest.h>

#include "schemaengine/nodes/Node.h"
#include "schemaengine/nodes/NodeProperty.h"
#include "schemaengine/nodes/NodeSet.h"
#include "schemaengine/runtime/Error.h"
#include "schemaengine/runtime/NodeParser.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/ValueTypes.h"
#include "schemaengine/schema/ConditionParser.h"
#include "schemaengine/schema/NodeClass.h"
#include "schemaengine/schema/NodeClassProperty.h"
#include "schemaengine/schema/Schema.h"
#include "schemaengine/schema/SchemaHelper.h"
#include "tests/schemaengine/schema/EngineFixture.h"
#include "tests/validation/EmbeddedDocumentFixture.h"
#include "validation/NodeEngineHost.h"

using enginetest::Render;
using enginetest::S;
using enginetest::Text;

namespace {

class GatewayRuleHelperTest : public EmbeddedDocumentTest {
protected:
    // The check the engine asks of the object's class helper.
    static bool Check(Node* node) { return node->get_NodeClass()->get_ClassHelper()->Validate(node); }
    static std::string ErrorOf(Node* node, const char* property) {
        return Render(node->GetNodeProperty(S(property))->get_Error());
    }
    static bool Write(Node* node, const char* property, const char* text) {
        return node->SetPropertyValue(S(property), 0, S(text));
    }
};

std::string Disabled(const std::string& object, const char* property, const char* message) {
    return object + " was disabled because it contains errors: In property " + property + ": " + message +
           ".\r\n";
}

const char kInvalidDay[] = "Invalid day number for the selected month";

TEST_F(GatewayRuleHelperTest, DaylightSavingDatesMustExistInTheirMonth) {
    struct Row {
        const char* label;
        const char* dates;  // start month, start day, end month, end day
        std::string messages;
    };
    const Row rows[] = {
        {"29 February as the start", R"(DSTStartMonth="2" DSTStartDay="29" DSTEndMonth="10" DSTEndDay="25")",
         Disabled("DateTime", "DSTStartDay", kInvalidDay)},
        {"31 April as the end", R"(DSTStartMonth="3" DSTStartDay="25" DSTEndMonth="4" DSTEndDay="31")",
         Disabled("DateTime", "DSTEndDay", kInvalidDay)},
        {"both wrong: the start is reported", R"(DSTStartMonth="6" DSTStartDay="31" DSTEndMonth="4" DSTEndDay="31")",
         Disabled("DateTime", "DSTStartDay", kInvalidDay)},
        {"31 November as the end", R"(DSTStartMonth="1" DSTStartDay="31" DSTEndMonth="11" DSTEndDay="31")",
         Disabled("DateTime", "DSTEndDay", kInvalidDay)},
        {"a start after the end", R"(DSTStartMonth="11" DSTStartDay="5" DSTEndMonth="3" DSTEndDay="10")", ""},
        {"last days of their months", R"(DSTStartMonth="2" DSTStartDay="28" DSTEndMonth="12" DSTEndDay="31")", ""},
        {"30 September and 31 July", R"(DSTStartMonth="9" DSTStartDay="30" DSTEndMonth="7" DSTEndDay="31")", ""},
        {"the defaults", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // An address beside it: a document whose only objects are the built-in ones would not
        // load once those are disabled.
        EXPECT_EQ(Load(std::string("<IP4Address Name=\"a\" Address=\"10.0.0.1\" />\n<DateTime DSTEnabled=\"True\" ") +
                       row.dates + " />"),
                  row.messages);
    }
}

// The anti-virus switch of the update centre exists only on UTM models: its include condition
// goes to the host's schema function, which answers true in this program, so the property is
// in every document and its attribute is read.
TEST_F(GatewayRuleHelperTest, TheAntivirusSwitchIsIncludedOnUTMModels) {
    EXPECT_EQ(Load(R"(<UpdateCenter AVEnabled="true" />)"), "");
    Node* center = Find("UpdateCenter");
    ASSERT_NE(center, nullptr);
    NodeClassProperty* definition = center->get_NodeClass()->GetPropertyDefinition(S("AVEnabled"));
    ASSERT_NE(definition, nullptr);
    ASSERT_NE(definition->get_IncludeIf(), nullptr);
    EXPECT_EQ(Text(definition->get_IncludeIf()->get_Text()), "IsUTM()");
    EXPECT_TRUE(definition->get_IncludeIf()->Evaluate(document, center->get_NodeClass()->get_Schema()->get_Helper()))
        << Render(definition->get_IncludeIf()->get_Error());
    EXPECT_TRUE(document->IsIncluded(definition));
    EXPECT_EQ(Text(center->GetValueAtByName("AVEnabled", 2, -1)->ToString()), "True");
}

// A SAT rule that translates to a new port needs a TCP/UDP service whose source and destination
// ports are single numbers or ranges without gaps.
TEST_F(GatewayRuleHelperTest, AddressTranslationToANewPort) {
    const std::string services = R"(
<IP4Address Name="web_srv" Address="10.0.0.80" />
<ServiceICMP Name="ping" />
<ServiceTCPUDP Name="twosource" Type="TCP" SourcePorts="80,443" DestinationPorts="8080" />
<ServiceTCPUDP Name="twodest" Type="TCP" DestinationPorts="80,443" />
<ServiceTCPUDP Name="ranges" Type="TCP" SourcePorts="1300-1400" DestinationPorts="80" />
)";
    const std::string sourceMessage =
        "SAT New Port can only be applied on TCP/UDP services with a SOURCE port set to a single port number or a "
        "port range without gaps. Examples of valid Service Source Port values are 80 or 1300-1400. To solve this "
        "error, either clear the SAT New Port field or change the service's Source Port range";
    const std::string destMessage =
        "SAT New Port can only be applied on TCP/UDP services with a DESTINATION port set to a single port number "
        "or a port range without gaps. Examples of valid Service Destination Port values are 80 or 1300-1400. To "
        "solve this error, either clear the SAT New Port field or change the service's Destination Port range";
    struct Row {
        const char* label;
        const char* rule;
        std::string messages;
    };
    const Row rows[] = {
        {"new port with an ICMP service", R"(Action="SAT" Service="ping" SATTranslateToPort="8080")",
         Disabled("IPRule rules/1", "Service",
                  "SAT rules with port redirection can only be applied to TCP/UDP services. Choose another "
                  "service")},
        {"new port with two source ports", R"(Action="SAT" Service="twosource" SATTranslateToPort="8080")",
         Disabled("IPRule rules/1", "SATTranslateToPort", sourceMessage.c_str())},
        {"new port with two destination ports", R"(Action="SAT" Service="twodest" SATTranslateToPort="8080")",
         Disabled("IPRule rules/1", "SATTranslateToPort", destMessage.c_str())},
        {"new port with port ranges", R"(Action="SAT" Service="ranges" SATTranslateToPort="8080")", ""},
        {"no new port, whatever the service", R"(Action="SAT" Service="ping")", ""},
        {"not a SAT rule", R"(Action="Allow" Service="twodest" SATTranslateToPort="8080")", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(Load(services + R"(<IPRuleSet Name="rules"><IPRule )" + row.rule +
                       R"( SourceInterface="any" SourceNetwork="all-nets" DestinationInterface="core" DestinationNetwork="all-nets" SATTranslateToIP="web_srv" /></IPRuleSet>)"),
                  row.messages);
    }
}

TEST_F(GatewayRuleHelperTest, StaticARPEntriesTakeNoInterfaceGroup) {
    const std::string interfaces = R"(
<IP4Address Name="lan_ip" Address="10.0.0.1" />
<IP4Address Name="lannet" Address="10.0.0.0/24" />
<EthernetDevice Name="lan" EthernetDriver="E1000EthernetPCIDriver" PCIBus="0" PCISlot="17" PCIPort="0" />
<Ethernet Name="lan" EthernetDevice="lan" IP="lan_ip" Network="lannet" AutoSwitchRoute="False" AutoInterfaceNetworkRoute="False" AutoDefaultGatewayRoute="False" />
<InterfaceGroup Name="inside" Members="lan" />
)";
    struct Row {
        const char* mode;
        const char* iface;
        std::string messages;
    };
    const Row rows[] = {
        {"Static", "inside",
         Disabled("ARP 1", "Interface", "For static ARP entries, it is not allowed to choose interface groups")},
        {"Publish", "inside", ""},
        {"XPublish", "inside", ""},
        {"Static", "lan", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.mode) + " on " + row.iface);
        EXPECT_EQ(Load(interfaces + "<ARP Mode=\"" + row.mode + "\" Interface=\"" + row.iface +
                       "\" IP=\"10.0.0.7\" MACAddress=\"00-0a-95-9d-68-16\" />"),
                  row.messages);
    }
}

TEST_F(GatewayRuleHelperTest, PPPNeedsAnAuthenticationMethod) {
    const char* const methods[] = {"PPPAuthNoAuth", "PPPAuthPAP", "PPPAuthCHAP", "PPPAuthMSCHAP", "PPPAuthMSCHAPv2"};
    // Row -1: all five false; each other row turns one method on.
    for (int on = -1; on < 5; ++on) {
        SCOPED_TRACE(on < 0 ? "none" : methods[on]);
        std::string rule = R"(<UserAuthRule Name="ppp" Agent="PPP" AuthSource="Local" OriginatorIP="all-nets" TerminatorIP="all-nets")";
        for (int i = 0; i < 5; ++i) {
            rule += std::string(" ") + methods[i] + (i == on ? "=\"True\"" : "=\"False\"");
        }
        EXPECT_EQ(Load(rule + " />"),
                  on < 0 ? Disabled("UserAuthRule 1(ppp)", "PPPAuthNoAuth",
                                    "At least one PPP authentication method must be selected")
                         : "");
    }
}

// Web authentication collides with the web interface while that listens on the same port, as
// committed; an edit not yet ended does not count.
TEST_F(GatewayRuleHelperTest, WebAuthenticationMustNotTakeTheWebInterfacesPort) {
    const std::string http =
        "HTTP Auth will collide with WebUI port 80, please change WebUI port in Advanced Settings for Remote "
        "Management before proceeding";
    const std::string https =
        "HTTPS Auth will collide with WebUI port 443, please change WebUI port in Advanced Settings for Remote "
        "Management before proceeding";
    struct Row {
        const char* agent;
        const char* port;      // the web interface's port property
        const char* moved;     // a port that does not collide
        const std::string* message;
    };
    const Row rows[] = {{"HTTP", "WWWSrv_HTTPPort", "8080", &http}, {"HTTPS", "WWWSrv_HTTPSPort", "4443", &https}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.agent);
        const std::string rule = std::string(R"(<UserAuthRule Name="web" Agent=")") + row.agent +
                                 R"(" AuthSource="Local" OriginatorIP="all-nets" TerminatorIP="all-nets" />)";
        EXPECT_EQ(Load("<RemoteMgmtSettings />" + rule),
                  Disabled("UserAuthRule 1(web)", "Agent", row.message->c_str()));
        EXPECT_EQ(Load(std::string("<RemoteMgmtSettings ") + row.port + "=\"" + row.moved + "\" />" + rule), "");

        // Moving the port: not while the edit is open, once it is committed.
        Load("<RemoteMgmtSettings />" + rule);
        Node* settings = Find("RemoteMgmtSettings");
        Node* web = Find("1.UserAuthRule");
        ASSERT_NE(settings, nullptr);
        ASSERT_NE(web, nullptr);
        ASSERT_TRUE(settings->BeginEdit());
        ASSERT_TRUE(Write(settings, row.port, row.moved));
        EXPECT_FALSE(Check(web));
        EXPECT_EQ(ErrorOf(web, "Agent"), *row.message + ".\r\n");
        ASSERT_TRUE(settings->EndEdit());
        EXPECT_TRUE(Check(web));

        // The other agent's port does not matter.
        ASSERT_TRUE(settings->BeginEdit());
        ASSERT_TRUE(Write(settings, row.port, row.agent == std::string("HTTP") ? "80" : "443"));
        ASSERT_TRUE(Write(settings, row.agent == std::string("HTTP") ? "WWWSrv_HTTPSPort" : "WWWSrv_HTTPPort",
                          "9999"));
        ASSERT_TRUE(settings->EndEdit());
        EXPECT_FALSE(Check(web));
    }
}

// A rule outside a document has no web interface to compare with: the check fails without an
// error of its own. Other agents pass.
TEST_F(GatewayRuleHelperTest, WebAuthenticationOutsideADocumentFailsSilently) {
    Load("");
    RefPtr<Node> detached = Node::Create(document->FindNodeClassByName(S("UserAuthRule")));
    ASSERT_NE(detached, nullptr);
    ASSERT_TRUE(Write(detached, "Agent", "HTTPS"));
    EXPECT_FALSE(Check(detached));
    EXPECT_EQ(ErrorOf(detached, "Agent"), "<none>");
    ASSERT_TRUE(Write(detached, "Agent", "XAUTH"));
    EXPECT_TRUE(Check(detached));
}

// Once the main routing table has been through a change notification, only its balancing
// setting can be written; other tables stay open.
TEST_F(GatewayRuleHelperTest, TheMainRoutingTableIsLockedExceptItsBalancing) {
    EXPECT_EQ(Load(R"(<RoutingTable Name="pbr1" Ordering="First" />)"), "");
    for (const char* path : {"main.RoutingTable", "pbr1.RoutingTable"}) {
        SCOPED_TRACE(path);
        Node* table = Find(path);
        ASSERT_NE(table, nullptr);
        const bool main = std::string(path) == "main.RoutingTable";
        ASSERT_TRUE(table->BeginEdit());
        EXPECT_TRUE(Write(table, "RouteBalancing", "balance1"));
        ASSERT_TRUE(table->EndEdit());
        ASSERT_TRUE(table->BeginEdit());
        EXPECT_EQ(Write(table, "Ordering", "Only"), !main);
        EXPECT_EQ(Write(table, "RemoveInterfaceIPRoutes", "True"), !main);
        EXPECT_EQ(Write(table, "Comments", "changed"), !main);
        EXPECT_TRUE(Write(table, "RouteBalancing", "balance2"));
        table->CancelEdit();
        for (int i = 0; i < table->get_PropertyCount(); ++i) {
            NodeProperty* property = table->GetNodePropertyAt(i);
            const bool balancing = Text(property->get_Definition()->get_Name()) == "RouteBalancing";
            EXPECT_EQ(property->HasFlag(kPropertyExcluded), main && !balancing)
                << Text(property->get_Definition()->get_Name());
        }
    }
}

// COM-port devices belong to the hardware: only a software gateway adds, deletes or moves them.
TEST_F(GatewayRuleHelperTest, COMPortDevicesAreFixedUnlessTheGatewayIsSoftware) {
    EXPECT_EQ(Load(R"(<COMPortDevice Port="COM1" BitsPerSecond="9600" Comments="Created by Ferry Lift" />)"), "")
        << "the load asks no vetoes";
    Node* com1 = Find("COM1.COMPortDevice");
    ASSERT_NE(com1, nullptr);
    NodeClass* comClass = com1->get_NodeClass();
    RefPtr<Node> com2 = Node::CreateWithName(S("COM2"), comClass);
    ASSERT_NE(com2, nullptr);

    RefPtr<Error> error;
    EXPECT_FALSE(document->get_Root()->AddChild(com2, &error, false));
    EXPECT_EQ(Render(error), "Cannot add new COM-Port devices.");
    error = nullptr;
    EXPECT_FALSE(com1->Delete(false, &error));
    EXPECT_EQ(Render(error), "Cannot delete COM-Port devices.");
    EXPECT_NE(com1->get_State(), kStateDeleted);
    RefPtr<Error> quiet = Error::NoMessage;
    EXPECT_FALSE(com1->CanDelete(&quiet));
    EXPECT_EQ(quiet.Get(), Error::NoMessage) << "a caller that asks for no message gets none";

    // The load's change notification stored every value and locked the port.
    EXPECT_EQ(com1->get_SaveMode(), 2);
    EXPECT_TRUE(com1->GetNodeProperty(S("Port"))->HasFlag(kPropertyExcluded));
    ASSERT_TRUE(com1->BeginEdit());
    EXPECT_FALSE(Write(com1, "Port", "COM3"));
    EXPECT_TRUE(com1->SetPropertyValue(S("BitsPerSecond"), 0, RefPtr<Int32>(new Int32(115200))));
    ASSERT_TRUE(com1->EndEdit());

    // The hardware model decides, without regard to letter case.
    document->set_HardwareModel(S("Software"));
    RefPtr<Node> com4 = Node::CreateWithName(S("COM4"), comClass);
    error = nullptr;
    EXPECT_TRUE(document->get_Root()->AddChild(com4, &error, false)) << Render(error);
    ASSERT_TRUE(com4->BeginEdit());
    ASSERT_TRUE(com4->SetPropertyValue(S("BitsPerSecond"), 0, RefPtr<Int32>(new Int32(300))));
    ASSERT_TRUE(com4->EndEdit());
    EXPECT_EQ(com4->get_SaveMode(), 2);
    EXPECT_FALSE(com4->GetNodeProperty(S("Port"))->HasFlag(kPropertyExcluded));
    ASSERT_TRUE(com4->BeginEdit());
    EXPECT_TRUE(Write(com4, "Port", "COM5"));
    ASSERT_TRUE(com4->EndEdit());
    EXPECT_TRUE(com1->Delete(false, &error)) << Render(error);

    document->set_HardwareModel(S("R33"));
    EXPECT_FALSE(com4->CanDelete(&quiet));
}

// Users have a helper that leaves them as they are.
TEST_F(GatewayRuleHelperTest, UsersChangeWithoutSideEffects) {
    EXPECT_EQ(Load(R"(<LocalUserDatabase Name="localdb"><User Name="john" Groups="staff" /></LocalUserDatabase>)"), "");
    Node* user = Find("localdb.LocalUserDatabase/john.User");
    ASSERT_NE(user, nullptr);
    ASSERT_NE(user->get_NodeClass()->get_ClassHelper(), nullptr);
    ASSERT_TRUE(user->BeginEdit());
    ASSERT_TRUE(Write(user, "Groups", "staff,vpn"));
    ASSERT_TRUE(user->EndEdit());
    EXPECT_EQ(Text(user->GetNodeProperty(S("Groups"))->ToString()), "staff,vpn");
    EXPECT_EQ(user->get_SaveMode(), 1);
}

}  // namespace
