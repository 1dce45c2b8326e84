// The gateway helpers of interfaces and High Availability on documents of the embedded schemas
// with their static data ("all-nets", the main routing table, the DNS object): what DHCP on an
// Ethernet makes and leaves, the DNS servers, the default route, a VLAN's broadcast, objects an
// HA pair cannot run, and the devices of each HA node.
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "schemaengine/nodes/Node.h"
#include "schemaengine/nodes/NodeProperty.h"
#include "schemaengine/nodes/NodeSet.h"
#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/DBNull.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/ValueTypes.h"
#include "schemaengine/schema/NodeClass.h"
#include "tests/validation/EmbeddedDocumentFixture.h"
#include "validation/SHWardhol.h"

using enginetest::Text;

namespace {

const char kDevices[] = R"(
  <EthernetDevice Name="lan" EthernetDriver="E1000EthernetPCIDriver" PCIBus="0" PCISlot="17" PCIPort="0" />
  <EthernetDevice Name="dmz" EthernetDriver="E1000EthernetPCIDriver" PCIBus="0" PCISlot="18" PCIPort="0" />
  <EthernetDevice Name="dmz2" EthernetDriver="E1000EthernetPCIDriver" PCIBus="0" PCISlot="19" PCIPort="0" />
)";

class InterfaceHelperTest : public EmbeddedDocumentTest {
protected:
    // A cluster member's configuration with three Ethernet devices and the body.
    void LoadMember(const std::string& body) { messages = Load(std::string(kDevices) + body, true); }
    // The committed value: "->name" for an object, "<none>" for none or the null marker.
    static std::string Value(const Node* node, const char* property, int instance = -1) {
        if (node == nullptr) {
            return "<no object>";
        }
        RefPtr<Object> value = node->GetValueAtByName(property, 2, instance);
        if (value == nullptr || value.Get() == DBNull::Value) {
            return "<none>";
        }
        if (const Node* target = ObjectCast<Node>(value.Get())) {
            return "->" + Text(target->GetName(2));
        }
        return Text(value->ToString());
    }
    // Sets the values in one edit; every step must succeed.
    static void Edit(Node* node, std::initializer_list<std::pair<const char*, Object*>> values) {
        ASSERT_NE(node, nullptr);
        ASSERT_TRUE(node->BeginEdit());
        for (const auto& [property, value] : values) {
            ASSERT_TRUE(node->SetValueAtByName(property, -1, value)) << property;
        }
        ASSERT_TRUE(node->EndEdit()) << Text(node->GetName(2));
    }
    static bool Deleted(const Node* node) { return node != nullptr && node->get_State() == kStateDeleted; }
    // A deleted object stays, marked, until the document accepts its changes (the load does).
    bool Gone(const char* path) {
        const Node* node = Find(path);
        return node == nullptr || Deleted(node);
    }
    Node* DefaultRoute(Node* iface) { return SHWardhol::FindGeneratedNode(iface, String::FromLiteral("DefaultRoute")); }

    std::string messages;
};

// DHCP on makes the learnt-address objects in the interface folder and points the interface at
// them; the empty DNS servers take the DHCP servers; DHCP off drops the broadcast placeholder
// and keeps the rest.
TEST_F(InterfaceHelperTest, DHCPOnAnEthernetMakesItsLearntAddressObjects) {
    for (bool dnsSet : {false, true}) {
        SCOPED_TRACE(dnsSet ? "DNS servers already set" : "DNS servers empty");
        LoadMember(std::string(R"(<AddressFolder Name="InterfaceAddresses"/>
  <Ethernet Name="lan" EthernetDevice="lan" IP="10.0.0.1" Network="10.0.0.0/24" AutoSwitchRoute="False" AutoInterfaceNetworkRoute="True" AutoDefaultGatewayRoute="True" />
)") + (dnsSet ? R"(<DNS DNSServer1="192.0.2.53"/>)" : ""));
        EXPECT_EQ(messages, "");
        Node* lan = Find("lan.Ethernet");
        ASSERT_NE(lan, nullptr);
        EXPECT_EQ(Value(lan, "Broadcast"), "->10.0.0.255") << "a fixed address's broadcast";
        EXPECT_EQ(DefaultRoute(lan), nullptr) << "no gateway, no default route";

        Edit(lan, {{"DHCPEnabled", Boolean::True}});
        const char* const rows[][4] = {
            {"IP", "lan_ip", "0.0.0.0", "IP address for interface lan."},
            {"Network", "lannet", "0.0.0.0/0", "Network for interface lan."},
            {"Broadcast", "lan_br", "0.0.0.0", "Broadcast address for interface lan."},
            {"DefaultGateway", "lan_gw", "0.0.0.0", "Default gateway for interface lan."},
            {"DHCPDNS1", "lan_dns1", "0.0.0.0", "Primary DNS server for interface lan."},
            {"DHCPDNS2", "lan_dns2", "0.0.0.0", "Secondary DNS server for interface lan."},
        };
        for (const auto& [property, name, address, comment] : rows) {
            SCOPED_TRACE(property);
            EXPECT_EQ(Value(lan, property), std::string("->") + name);
            const Node* object = Find((std::string("InterfaceAddresses.AddressFolder/") + name + ".IP4Address").c_str());
            ASSERT_NE(object, nullptr) << "made in the interface folder";
            EXPECT_EQ(Value(object, "Address"), address);
            EXPECT_EQ(Value(object, "Comments"), comment);
        }
        EXPECT_FALSE(lan->HasFlag(kNodeEditing));
        EXPECT_FALSE(lan->HasErrors(false, false, false));
        Node* dns = Find("DNS");
        EXPECT_EQ(Value(dns, "DNSServer1"), dnsSet ? "->192.0.2.53" : "->lan_dns1");
        EXPECT_EQ(Value(dns, "DNSServer2"), dnsSet ? "<none>" : "->lan_dns2");
        EXPECT_FALSE(dns->HasErrors(false, false, false));
        Node* route = DefaultRoute(lan);
        ASSERT_NE(route, nullptr) << "the learnt gateway and all-nets";
        EXPECT_EQ(Value(route, "Network"), "->all-nets");
        EXPECT_EQ(Value(route, "Gateway"), "->lan_gw");
        EXPECT_EQ(Value(route, "Comments"), "Default route over interface lan.");

        Edit(lan, {{"DHCPEnabled", Boolean::False}});
        EXPECT_TRUE(Gone("InterfaceAddresses.AddressFolder/lan_br.IP4Address"));
        EXPECT_EQ(Value(lan, "Broadcast"), "->255.255.255.255") << "the broadcast of lannet, now 0.0.0.0/0";
        for (const char* kept : {"lan_ip", "lannet", "lan_gw", "lan_dns1", "lan_dns2"}) {
            EXPECT_FALSE(Gone((std::string("InterfaceAddresses.AddressFolder/") + kept + ".IP4Address").c_str())) << kept;
        }
        EXPECT_FALSE(lan->HasErrors(false, false, false));
    }
}

// Without DHCP an interface's broadcast placeholder goes, unless something else uses it or it
// holds an address.
TEST_F(InterfaceHelperTest, TheBroadcastPlaceholderGoesUnlessUsedOrSet) {
    LoadMember(R"(<AddressFolder Name="InterfaceAddresses">
    <IP4Address Name="lan_br" Address="0.0.0.0" />
    <IP4Address Name="dmz_br" Address="10.1.0.255" />
    <IP4Address Name="wan_br" Address="0.0.0.0" />
  </AddressFolder>
  <Ethernet Name="lan" EthernetDevice="lan" IP="10.0.0.1" Network="10.0.0.0/24" />
  <Ethernet Name="dmz" EthernetDevice="dmz" IP="10.1.0.1" Network="10.1.0.0/24" />
  <Ethernet Name="wan" EthernetDevice="dmz2" IP="10.2.0.1" Network="10.2.0.0/24" />
  <IPRuleSet Name="main"><IPRule Name="r" Action="Allow" SourceInterface="any" SourceNetwork="InterfaceAddresses/lan_br" DestinationInterface="any" DestinationNetwork="all-nets" Service="all_services" /></IPRuleSet>
)");
    EXPECT_EQ(messages, "");
    EXPECT_FALSE(Gone("InterfaceAddresses.AddressFolder/lan_br.IP4Address")) << "a rule uses it";
    EXPECT_FALSE(Gone("InterfaceAddresses.AddressFolder/dmz_br.IP4Address")) << "it holds an address";
    EXPECT_TRUE(Gone("InterfaceAddresses.AddressFolder/wan_br.IP4Address"));
}

// The default route follows the gateway and its switch; the direct route follows the network.
TEST_F(InterfaceHelperTest, TheDefaultRouteGoesWithTheGatewayOrItsSwitch) {
    const std::string body = R"(
  <IP4Address Name="lan_ip" Address="10.0.0.1" />
  <IP4Address Name="lannet" Address="10.0.0.0/24" />
  <IP4Address Name="lan_gw" Address="10.0.0.254" />
  <Ethernet Name="lan" EthernetDevice="lan" IP="lan_ip" Network="lannet" DefaultGateway="lan_gw" Metric="90" />
)";
    const char* const cases[] = {"AutoDefaultGatewayRoute", "DefaultGateway"};
    for (const char* cleared : cases) {
        SCOPED_TRACE(cleared);
        LoadMember(body);
        Node* lan = Find("lan.Ethernet");
        ASSERT_NE(lan, nullptr) << messages;
        Node* route = DefaultRoute(lan);
        ASSERT_NE(route, nullptr) << messages;
        EXPECT_EQ(Value(route, "Gateway"), "->lan_gw");
        EXPECT_EQ(Value(route, "Metric"), "90");
        Node* direct = SHWardhol::FindGeneratedNode(lan, String::FromLiteral("DirectRoute"));
        ASSERT_NE(direct, nullptr);
        EXPECT_EQ(Value(direct, "Network"), "->lannet");
        EXPECT_EQ(Value(direct, "Comments"), "Direct route for network lannet over interface lan.");

        Object* off = std::string(cleared) == "DefaultGateway" ? static_cast<Object*>(DBNull::Value) : Boolean::False;
        Edit(lan, {{cleared, off}});
        EXPECT_TRUE(Deleted(route));
        EXPECT_FALSE(Deleted(direct));
    }
}

// A VLAN keeps its broadcast and its routes in step with its network.
TEST_F(InterfaceHelperTest, AVLANFollowsItsNetwork) {
    LoadMember(R"(
  <IP4Address Name="vnet" Address="10.5.0.0/16" />
  <IP4Address Name="vnet2" Address="10.6.1.0/24" />
  <Ethernet Name="lan" EthernetDevice="lan" IP="10.0.0.1" Network="10.0.0.0/24" />
  <VLAN Name="v5" Ethernet="lan" VLANID="5" IP="10.5.0.1" Network="vnet" />
)");
    Node* vlan = Find("v5.VLAN");
    ASSERT_NE(vlan, nullptr) << messages;
    // A VLAN declares no broadcast in the embedded schema: the update finds nothing to change
    // and goes on with the routes.
    Node* direct = SHWardhol::FindGeneratedNode(vlan, String::FromLiteral("DirectRoute"));
    ASSERT_NE(direct, nullptr) << messages;
    EXPECT_EQ(Value(direct, "Network"), "->vnet");
    Edit(vlan, {{"Network", Find("vnet2.IP4Address")}});
    EXPECT_EQ(Value(SHWardhol::FindGeneratedNode(vlan, String::FromLiteral("DirectRoute")), "Network"), "->vnet2");
    EXPECT_FALSE(vlan->HasFlag(kNodeEditing));
}

// With HA enabled a switch route and a PPPoE client fail their check and are disabled with
// the reason on their name; without HA they stay.
TEST_F(InterfaceHelperTest, ObjectsAnHAPairCannotRunAreDisabledWithTheirReason) {
    const std::string body = R"(
  <IP4Address Name="lannet" Address="10.0.0.0/24" />
  <IP4HAAddress Name="lan_priv" Address.0="10.0.0.2" Address.1="10.0.0.3" />
  <Ethernet Name="lan" EthernetDevice="lan" IP="10.0.0.1" PrivateIP="lan_priv" Network="lannet" AutoInterfaceNetworkRoute="False" AutoDefaultGatewayRoute="False" />
  <RoutingTable Name="main"><SwitchRoute Interface="lan" Network="lannet" /></RoutingTable>
  <PPPoETunnel Name="wan" EthernetInterface="lan" Username="u" Password="p" />
)";
    for (bool ha : {false, true}) {
        SCOPED_TRACE(ha ? "HA enabled" : "HA disabled");
        LoadMember(std::string(ha ? R"(<HighAvailability Enabled="True" NodeID="0"/>)" : "") + body);
        Node* route = nullptr;
        RefPtr<ArrayList> routes = Find("main.RoutingTable")->GetCurrentChildren();
        for (int i = 0; routes != nullptr && i < routes->get_Count(); ++i) {
            Node* child = ObjectCast<Node>(routes->get_Item(i));
            if (child != nullptr && Text(child->get_NodeClass()->get_Name()) == "SwitchRoute") {
                route = child;
            }
        }
        Node* pppoe = Find("wan.PPPoETunnel");
        ASSERT_NE(route, nullptr) << messages;
        ASSERT_NE(pppoe, nullptr) << messages;
        EXPECT_EQ(route->HasFlag(kNodeDisabled), ha) << messages;
        EXPECT_EQ(pppoe->HasFlag(kNodeDisabled), ha) << messages;
        for (const char* reason : {"SwitchRoute main/1", "PPPoETunnel wan"}) {
            const std::string line = std::string(reason) + " was disabled because it contains errors: In property Name: ";
            EXPECT_EQ(messages.find(line) != std::string::npos, ha) << line << "\n" << messages;
        }
        EXPECT_EQ(messages.find("not supported") != std::string::npos, ha) << messages;
    }
}

// When the pair member's node ID changes from 0 to 1, each Ethernet's device moves to
// instance 1 when that instance is empty; a device already named there stays.
TEST_F(InterfaceHelperTest, ChangingTheHANodeIDMovesTheDevices) {
    LoadMember(R"(<HighAvailability Enabled="True" NodeID="0"/>
  <IP4HAAddress Name="lan_priv" Address.0="10.0.0.2" Address.1="10.0.0.3" />
  <IP4HAAddress Name="dmz_priv" Address.0="10.1.0.2" Address.1="10.1.0.3" />
  <Ethernet Name="lan" EthernetDevice.0="lan" IP="10.0.0.1" PrivateIP="lan_priv" Network="10.0.0.0/24" />
  <Ethernet Name="dmz" EthernetDevice.0="dmz" EthernetDevice.1="dmz2" IP="10.1.0.1" PrivateIP="dmz_priv" Network="10.1.0.0/24" />
)");
    Node* lan = Find("lan.Ethernet");
    Node* dmz = Find("dmz.Ethernet");
    ASSERT_NE(lan, nullptr) << messages;
    ASSERT_NE(dmz, nullptr);
    EXPECT_EQ(Value(dmz, "EthernetDevice", 1), "dmz2") << "not selected: still the text";
    Edit(Find("HighAvailability"), {{"NodeID", RefPtr<Int32>(new Int32(1)).Get()}});
    EXPECT_EQ(Value(lan, "EthernetDevice", 1), "->lan");
    EXPECT_EQ(Value(lan, "EthernetDevice", 0), "<none>");
    EXPECT_EQ(Value(dmz, "EthernetDevice", 1), "->dmz2");
    EXPECT_EQ(Value(dmz, "EthernetDevice", 0), "->dmz") << "kept";
    EXPECT_FALSE(lan->HasErrors(false, false, false));
    EXPECT_FALSE(dmz->HasErrors(false, false, false));
}

}  // namespace
