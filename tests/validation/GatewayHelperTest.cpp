// The gateway schema's helper on small documents: the rule on dynamic-address clients, the
// routes an interface derives, the address objects of dial-up interfaces, the broadcast
// address (the last address of random prefixes judged by python3's ipaddress), the High
// Availability check of an interface and the PCI copies.
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "schemaengine/nodes/Node.h"
#include "schemaengine/nodes/NodeProperty.h"
#include "schemaengine/nodes/NodeSet.h"
#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/DBNull.h"
#include "schemaengine/runtime/NodeEngine.h"
#include "schemaengine/runtime/NodeParser.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/ValueTypes.h"
#include "schemaengine/schema/NodeClass.h"
#include "tests/validation/HostFixture.h"
#include "tests/support/TestSupport.h"
#include "validation/SHWardhol.h"
#include "validation/SHWardroot.h"

using namespace enginetest;

namespace {

// The class shapes steer the tests. Ethernet and VLAN have class helpers, so loading one already
// generates routes or a broadcast. DialUpTunnel has none, and BareEthernet keeps its Broadcast
// empty until a test calls UpdateBroadcast, so with these two the shared operations can be run one
// call at a time. Broadcast is a reference to an address object in Ethernet but a plain address in
// VLAN and BareEthernet.
const char* kGatewaySchema = R"xml(<configSchema name="Wardhollow" version="9.15.00">
  <context topLevel="Device">
    <child class="Device" maxOccurs="1"/>
    <child class="HighAvailability" maxOccurs="1"/>
    <child class="AddressFolder"/>
    <child class="IP4Address"/>
    <child class="RoutingTable"/>
    <child class="InterfaceBase"/>
    <child class="EthernetDevice"/>
    <child class="MiscClient"/>
    <child class="DHCPClient"/>
  </context>
  <schema>
    <class name="Device" singular="1"><string name="Model" allowNull="1"/></class>
    <class name="HighAvailability" singular="1">
      <boolean name="Enabled" default="0"/>
      <integer name="NodeID" allowNull="1" min="0" max="1"/>
    </class>
    <class name="AddressFolder" dnProperty="Name">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
      <child class="IP4Address"/>
    </class>
    <class name="IP4Address" dnProperty="Name" defaultProperty="Address">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
      <ip4 name="Address"/>
      <string name="Comments" allowNull="1"/>
    </class>
    <class name="RoutingTable" dnProperty="Name">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
      <child class="BasicRoute"/>
    </class>
    <class name="BasicRoute" virtual="1" indexed="1">
      <reference name="Interface" class="InterfaceBase" allowNull="1"/>
      <reference name="Network" class="IP4Address" allowNull="1"/>
      <reference name="Gateway" class="IP4Address" allowNull="1"/>
      <integer name="Metric" default="0"/>
      <string name="Comments" allowNull="1"/>
    </class>
    <class name="Route" extends="BasicRoute" indexed="1"/>
    <class name="SwitchRoute" extends="BasicRoute" indexed="1"/>
    <class name="InterfaceBase" virtual="1">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
      <reference name="Network" class="IP4Address" allowNull="1"/>
      <integer name="Metric" default="100"/>
      <boolean name="AutoInterfaceNetworkRoute" default="true"/>
    </class>
    <class name="EthernetDevice" dnProperty="Name">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
      <integer name="PCIBus" allowNull="1"/>
      <integer name="PCIPort" allowNull="1"/>
      <integer name="PCISlot" allowNull="1"/>
    </class>
    <class name="Ethernet" dnProperty="Name" extends="InterfaceBase">
      <reference name="IP" class="IP4Address" allowNull="1" addByRef="1"/>
      <reference name="Broadcast" class="IP4Address" allowNull="1" addByRef="1"/>
      <reference name="PrivateIP" class="IP4Address" allowNull="1"/>
      <boolean name="AutoSwitchRoute" default="false"/>
      <boolean name="DHCPEnabled" default="false"/>
      <boolean name="AutoDefaultGatewayRoute" default="true"/>
      <reference name="DefaultGateway" class="IP4Address" allowNull="1"/>
      <reference name="DHCPDNS1" class="IP4Address" allowNull="1"/>
      <reference name="DHCPDNS2" class="IP4Address" allowNull="1"/>
      <reference name="EthernetDevice" class="EthernetDevice" allowNull="1"/>
      <integer name="HAPCIBus" allowNull="1"/>
      <integer name="HAPCIPort" allowNull="1"/>
      <integer name="HAPCISlot" allowNull="1"/>
    </class>
    <class name="DialUpTunnel" dnProperty="Name" extends="InterfaceBase">
      <reference name="IP" class="IP4Address" allowNull="1"/>
      <reference name="DNS1" class="IP4Address" allowNull="1"/>
      <reference name="DNS2" class="IP4Address" allowNull="1"/>
    </class>
    <class name="PPPoETunnel" dnProperty="Name" extends="DialUpTunnel"/>
    <class name="VLAN" dnProperty="Name" extends="InterfaceBase">
      <ip4 name="Broadcast" allowNull="1"/>
      <boolean name="AutoSwitchRoute" default="false"/>
      <boolean name="AutoDefaultGatewayRoute" default="true"/>
      <reference name="DefaultGateway" class="IP4Address" allowNull="1"/>
    </class>
    <class name="BareEthernet" dnProperty="Name" extends="InterfaceBase">
      <reference name="IP" class="IP4Address" allowNull="1"/>
      <ip4 name="Broadcast" allowNull="1"/>
    </class>
    <class name="DHCPClient" dnProperty="Name">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
    </class>
    <class name="MiscClient" virtual="1"><boolean name="Enabled" default="1"/></class>
    <class name="HTTPPoster" singular="1" extends="MiscClient"/>
    <class name="DynDnsClientCjbNet" singular="1" extends="MiscClient"/>
    <class name="DynDnsClientDyndnsOrg" singular="1" extends="MiscClient"/>
  </schema>
</configSchema>)xml";

// Base of all tests here: it loads small documents against the schema above and turns property
// values and routes into text, so one string comparison covers a whole object or table.
class GatewayHelperTest : public HostDocumentTest {
protected:
    // The name and version repeat the attributes of the configSchema element, and they are also
    // what the helper answers from GetName and GetVersion.
    GatewayHelperTest() : HostDocumentTest("Wardhollow", "9.15.00", kGatewaySchema) {}

    // Turns a property into text that tells the cases apart: a missing object, an unset value, a
    // reference (as an arrow and the target's name, such as ->lan) and a plain value (such as 90).
    // It reads the committed version, so a change inside an open edit does not show until EndEdit.
    std::string Value(Node* node, const char* property) {
        if (node == nullptr) {
            return "<no object>";
        }
        // Version 2 is the committed value; version 4, used elsewhere in these tests, is the
        // edited one.
        RefPtr<Object> value = node->GetPropertyValue(S(property), 2);
        // An unset property may come back as a null pointer or as the DBNull object, and both
        // count as no value.
        if (value == nullptr || value.Get() == DBNull::Value) {
            return "<none>";
        }
        // References are tried before ToString, so a reference to an object named 90 could not
        // pass for the number 90.
        if (Node* target = ObjectCast<Node>(value.Get())) {
            return "->" + Text(target->get_Name());
        }
        return Text(value->ToString());
    }
    // The routes of the main table, one line each: class, interface, network, metric, comment.
    std::string Routes() {
        std::string text;
        // The loaded document must contain a routing table named main; the lines follow the order
        // of its child list.
        Node* table = Find("main.RoutingTable");
        RefPtr<ArrayList> children = table->GetCurrentChildren();
        for (int i = 0; children != nullptr && i < children->get_Count(); ++i) {
            Node* route = ObjectCast<Node>(children->get_Item(i));
            // A deleted route can stay in the child list with only its state changed, so it is
            // left out here or a replaced route would be listed beside its successor.
            if (route->get_State() == kStateDeleted) {
                continue;
            }
            text += Text(route->get_NodeClass()->get_Name()) + " " + Value(route, "Interface") +
                    " " + Value(route, "Network") + " " + Value(route, "Metric") + " " +
                    Value(route, "Comments") + "\n";
        }
        return text;
    }
};

// The rule counts across the classes derived from MiscClient, not per class: an HTTPPoster and a
// DynDnsClientCjbNet together are already one too many. Disabled and deleted clients are not
// counted, so the test goes from one active client to two and back to one.
TEST_F(GatewayHelperTest, AtMostOneDynamicAddressClient) {
    Load(R"(<HTTPPoster/><DynDnsClientCjbNet disabled="1"/>)");
    RefPtr<SHWardhol> helper = new SHWardhol();
    EXPECT_EQ(Text(helper->GetName()), "Wardhollow");
    EXPECT_EQ(Text(helper->GetVersion()), "9.15.00");
    EXPECT_TRUE(helper->ValidateDocument(document->get_Root()));
    EXPECT_TRUE(helper->ValidateDocument(Find("HTTPPoster"))) << "not the root: no rule";

    // Enabling the second client raises the count from one to two, which is the smallest document
    // that breaks the rule.
    ASSERT_TRUE(Find("DynDnsClientCjbNet")->Enable(false, false, true));
    EXPECT_FALSE(helper->ValidateDocument(document->get_Root()));
    EXPECT_EQ(Render(document->get_Root()->GetErrors()), "MoreThanOneMiscClient().\r\n");
    // The recorded error is cleared so that the structure check starts without the one left by the
    // direct call.
    document->get_Root()->SetErrors(nullptr);
    EXPECT_FALSE(document->get_Root()->ValidateStructure(true))
        << "the document's own structure check asks the rule";

    document->get_Root()->SetErrors(nullptr);
    RefPtr<Error> error;
    // Deletion leaves HTTPPoster out of the count although the other client is still enabled, so
    // one active client remains.
    ASSERT_TRUE(Find("HTTPPoster")->Delete(true, &error)) << Render(error);
    EXPECT_TRUE(helper->ValidateDocument(document->get_Root())) << "a deleted client does not count";
}

TEST_F(GatewayHelperTest, TheClassHelperFactoryKnowsItsNames) {
    // An empty document is enough, because the classes come from the schema and not from the
    // loaded objects.
    Load("");
    RefPtr<SHWardhol> helper = new SHWardhol();
    // The classes are found without regard to letter case; the shared operations are tested
    // on a dial-up class of the fixture that has no helper of its own.
    for (const char* name : {"Ethernet", "PPPoETunnel", "SwitchRoute", "DHCPClient", "EthernetDevice",
                             "HighAvailability"}) {
        EXPECT_NE(helper->CreateClassHelper(document->FindNodeClassByName(S(name))), nullptr) << name;
    }
    // The factory goes by the class itself, not by its relatives: SwitchRoute has a helper while
    // its sibling Route has none, and PPPoETunnel has one while its base DialUpTunnel has none.
    for (const char* name : {"Route", "DialUpTunnel", "IP4Address"}) {
        EXPECT_EQ(helper->CreateClassHelper(document->FindNodeClassByName(S(name))), nullptr) << name;
    }
}

// Shared by the route and dial-up tests. Loading it leaves the table main empty, so each route
// found later was made by a call in the test. The two interfaces share one network but have
// different metrics, 90 and 50, which tells their routes apart.
const char* kInterfaces = R"(
<AddressFolder Name="InterfaceAddresses"/>
<IP4Address Name="lannet" Address="192.168.1.0/24"/>
<IP4Address Name="gw" Address="192.168.1.1"/>
<IP4Address Name="all-nets" Address="0.0.0.0/0"/>
<RoutingTable Name="main"/>
<BareEthernet Name="lan" Network="lannet" Metric="90"/>
<DialUpTunnel Name="wan" Network="lannet" Metric="50"/>)";

// Follows one generated route through its life: made, left alone, changed, replaced by another
// class and removed. Each stage starts from the state the one before it left, so the order of the
// blocks matters.
TEST_F(GatewayHelperTest, DirectRoutesFollowTheInterface) {
    Load(kInterfaces);
    Node* table = Find("main.RoutingTable");
    Node* lan = Find("lan.BareEthernet");
    Node* network = Find("lannet.IP4Address");
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(SHWardhol::FindMainRoutingTable(document).Get(), table);
    // The metric is handed over by the caller and not read from the interface: later the route
    // takes 7 while the interface's own Metric is still 90.
    RefPtr<Int32> metric = new Int32(90);

    RefPtr<Node> route = SHWardhol::UpdateDirectRoute("Route", table, lan, network, metric);
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(Routes(), "Route ->lan ->lannet 90 Direct route for network lannet over interface lan.\n");
    // The interface is the owner of the generated route and finds it again under the key
    // DirectRoute. That link is what lets a later call update the same object instead of adding a
    // second one.
    EXPECT_EQ(SHWardhol::FindGeneratedNode(lan, S("DirectRoute")), route.Get());
    EXPECT_TRUE(route->IsReadOnly()) << "a generated route";
    // A second route of the same interface under its own key, DefaultRoute. The end of the test
    // relies on it to show that removing direct routes does not touch routes kept under other
    // keys.
    RefPtr<Node> defaultRoute =
        SHWardhol::UpdateRoute(table, lan, Find("all-nets.IP4Address"), Find("gw.IP4Address"),
                               metric, S("DefaultRoute"), lan, S("Default route over lan."));
    ASSERT_NE(defaultRoute, nullptr);
    EXPECT_EQ(Value(defaultRoute, "Gateway"), "->gw");

    // Unchanged values start no edit.
    route->AcceptChanges();
    // AcceptChanges has just set the state to unchanged, so an edit made by this call would show
    // in the state or in the editing flag. The same pointer must come back, which shows that the
    // route was found and not made anew.
    EXPECT_EQ(SHWardhol::UpdateDirectRoute("Route", table, lan, network, metric).Get(), route.Get());
    EXPECT_FALSE(route->HasFlag(kNodeEditing));
    EXPECT_EQ(route->get_State(), kStateUnchanged);
    // The gateway rule: a route with a gateway is unchanged only with that very object.
    defaultRoute->AcceptChanges();
    EXPECT_EQ(SHWardhol::UpdateRoute(table, lan, Find("all-nets.IP4Address"), Find("gw.IP4Address"),
                                     metric, S("DefaultRoute"), lan, S("Default route over lan."))
                  .Get(),
              defaultRoute.Get());
    EXPECT_EQ(defaultRoute->get_State(), kStateUnchanged);

    // A new metric is stored in the same route.
    RefPtr<Int32> other = new Int32(7);
    // Only the value differs here, so the object is kept and references to it stay valid. The new
    // metric can be read as committed straight away, so the call has ended its own edit.
    EXPECT_EQ(SHWardhol::UpdateDirectRoute("Route", table, lan, network, other).Get(), route.Get());
    EXPECT_EQ(Value(route, "Metric"), "7");

    // Transparent mode: the Route goes, a SwitchRoute with its own comment comes.
    RefPtr<Node> switchRoute = SHWardhol::UpdateDirectRoute("SwitchRoute", table, lan, network, other);
    ASSERT_NE(switchRoute, nullptr);
    EXPECT_NE(switchRoute.Get(), route.Get());
    EXPECT_EQ(route->get_State(), kStateDeleted);
    EXPECT_EQ(Value(switchRoute, "Comments"),
              "Transparent mode enabled for network lannet over interface lan.");

    // Without a class the direct routes go and the default route stays.
    EXPECT_EQ(SHWardhol::UpdateDirectRoute(nullptr, table, lan, network, other), nullptr);
    EXPECT_EQ(switchRoute->get_State(), kStateDeleted);
    EXPECT_NE(defaultRoute->get_State(), kStateDeleted);
    EXPECT_EQ(SHWardhol::FindGeneratedNode(lan, S("DefaultRoute")), defaultRoute.Get());
    // A class name the schema does not know also answers null, so callers must be ready for a null
    // route.
    EXPECT_EQ(SHWardhol::UpdateDirectRoute("NoSuchClass", table, lan, network, other), nullptr);
}

// The helper works in two runs. The first creates the address objects wan_ip, wan_dns1 and
// wan_dns2 and points the interface at them; a later run, which has nothing left to create, goes
// on to the route.
TEST_F(GatewayHelperTest, DialUpObjectsAreMadeInTheInterfaceFolder) {
    Load(kInterfaces);
    Node* wan = Find("wan.DialUpTunnel");
    // The second argument is the kind of client and is used only as text in the comments of the
    // objects, as the expected comment two checks below shows.
    SHWardhol::UpdateDialUpObjects(wan, "PPPoE");
    Node* ip = Find("InterfaceAddresses.AddressFolder/wan_ip.IP4Address");
    ASSERT_NE(ip, nullptr) << "made in the folder";
    EXPECT_EQ(Value(ip, "Comments"), "IP address received from PPPoE client wan.");
    EXPECT_EQ(Value(ip, "Address"), "0.0.0.0");
    EXPECT_EQ(Value(wan, "IP"), "->wan_ip");
    EXPECT_EQ(Value(wan, "DNS2"), "->wan_dns2");
    // With a null class the search still finds an IP4Address inside a folder, although only its
    // bare name is given and not its path.
    EXPECT_EQ(SHWardhol::FindAddressObjectByName(document, S("wan_dns1"), nullptr).Get(),
              Find("InterfaceAddresses.AddressFolder/wan_dns1.IP4Address"));
    EXPECT_EQ(SHWardhol::FindAddressObjectByName(document, S("WAN_dns1"), nullptr), nullptr)
        << "names are compared with their letter case";
    EXPECT_EQ(Routes(), "") << "the first run only makes the objects";

    // The next run finds every object in place and makes the direct route.
    SHWardhol::UpdateDialUpObjects(wan, "PPPoE");
    // The metric 50 is the interface's own, unlike in the direct calls above, where the test
    // supplies it.
    EXPECT_EQ(Routes(), "Route ->wan ->lannet 50 Direct route for network lannet over interface wan.\n");
}

// Without an InterfaceAddresses folder the objects are added directly below the root, so their
// path has no folder part. The document has no routing table either, and the run that makes the
// objects works without one.
TEST_F(GatewayHelperTest, AddressObjectsGoToTheRootWithoutTheFolder) {
    Load(R"(<IP4Address Name="lannet" Address="192.168.1.0/24"/>
<DialUpTunnel Name="wan" Network="lannet"/>)");
    SHWardhol::UpdateDialUpObjects(Find("wan.DialUpTunnel"), "L2TP/PPTP");
    Node* ip = Find("wan_ip.IP4Address");
    ASSERT_NE(ip, nullptr);
    // The kind of client goes into the comment unchanged, slash included.
    EXPECT_EQ(Value(ip, "Comments"), "IP address received from L2TP/PPTP client wan.");
}

// The look-up by name answers the first object of exactly the class in document order whose
// current name (the edited one while an edit is open) is the name, deleted objects included;
// while the document keeps its look-up tables (as during a check of the whole document) it
// must answer exactly as a walk. Each step changes the document, then every name is asked
// inside the scope and again after it, against the test's own walk.
TEST_F(GatewayHelperTest, TheAddressLookupAnswersTheFirstInDocumentOrder) {
    // Three objects are named dup, two in folders and one at the root, so which one answers
    // depends on document order alone. The DHCPClient named client shows that the class must match
    // as well as the name, and solo stays unchanged throughout.
    Load(R"(<AddressFolder Name="InterfaceAddresses"><IP4Address Name="dup" Address="10.0.0.1"/>
<IP4Address Name="gone" Address="10.0.0.7"/></AddressFolder>
<AddressFolder Name="Other"><IP4Address Name="dup" Address="10.0.0.2"/></AddressFolder>
<IP4Address Name="dup" Address="10.0.0.3"/>
<IP4Address Name="solo" Address="10.0.0.4"/>
<DHCPClient Name="client"/>)");
    auto SetValueOf = [](Node* node, const char* property, const char* value) {
        EXPECT_TRUE(node->SetValueAtByName(property, kSelectedInstance, S(value))) << property;
    };
    NodeClass* ip4 = document->FindNodeClassByName(S("IP4Address"));
    NodeClass* folderClass = document->FindNodeClassByName(S("AddressFolder"));
    NodeClass* clientClass = document->FindNodeClassByName(S("DHCPClient"));
    // The nodes are held by counted references because some leave the document during the test and
    // are compared again after they have come back.
    RefPtr<Node> folder = Find("InterfaceAddresses.AddressFolder");
    RefPtr<Node> first = Find("InterfaceAddresses.AddressFolder/dup.IP4Address");
    RefPtr<Node> gone = Find("InterfaceAddresses.AddressFolder/gone.IP4Address");
    RefPtr<Node> second = Find("Other.AddressFolder/dup.IP4Address");
    RefPtr<Node> atRoot = Find("dup.IP4Address");
    ASSERT_TRUE(folder != nullptr && first != nullptr && gone != nullptr && second != nullptr &&
                atRoot != nullptr);
    // These three are made outside the document and join it only in later steps. The one called
    // later carries the name dup, so adding it changes an existing answer, while the other two
    // bring new names.
    RefPtr<Node> fresh = Node::CreateWithName(S("fresh"), ip4);
    RefPtr<Node> later = Node::CreateWithName(S("dup"), ip4);
    RefPtr<Node> extra = Node::CreateWithName(S("extra"), ip4);
    SetValueOf(fresh, "Address", "10.0.0.5");
    SetValueOf(later, "Address", "10.0.0.6");
    SetValueOf(extra, "Address", "10.0.0.8");

    // The test's own walk: every object below the root, parents before their children.
    auto walk = [&](const char* name, NodeClass* nodeClass) -> Node* {
        // The two vectors form one stack and are pushed and popped together: a child list and the
        // index of the next child to visit in it. This replaces recursion.
        std::vector<RefPtr<ArrayList>> lists{document->get_Root()->GetCurrentChildren()};
        std::vector<int> next{0};
        while (!lists.empty()) {
            // A null list, from a node without children, is treated like one that is used up: the
            // walk drops back to the parent's list and carries on there.
            if (lists.back() == nullptr || next.back() >= lists.back()->get_Count()) {
                lists.pop_back();
                next.pop_back();
                continue;
            }
            // The index moves on before the walk descends, so on return it goes to the next
            // sibling and not to the same node again.
            Node* node = ObjectCast<Node>(lists.back()->get_Item(next.back()++));
            // The edited name counts while an edit is open and the committed one otherwise, which
            // is the rule the look-up must follow too.
            RefPtr<String> current = node->GetName(node->HasFlag(kNodeEditing) ? 4 : 2);
            // The class is compared by identity, so a derived class would not match. The state is
            // not looked at, which is why deleted objects answer.
            if (node->get_NodeClass() == nodeClass && current != nullptr && Text(current) == name) {
                return node;
            }
            // The children are pushed only after the node itself was tested, so a parent comes
            // before its children, and these come before the parent's next sibling.
            lists.push_back(node->GetCurrentChildren());
            next.push_back(0);
        }
        return nullptr;
    };
    // A name and class asked after each step, whether or not that step should affect it, so a
    // stale entry for an unrelated name is noticed too.
    struct Ask {
        const char* name;
        NodeClass* nodeClass;
    };
    // Apart from the names that change, this holds cases that must not match: DUP differs only in
    // letter case, and client asked as an IP4Address is really a DHCPClient.
    const Ask asks[] = {{"dup", ip4},   {"solo", ip4},  {"moved", ip4},  {"fresh", ip4},
                        {"extra", ip4}, {"gone", ip4},  {"DUP", ip4},    {"client", ip4},
                        {"Other", folderClass},         {"client", clientClass}};
    // One change to the document and the answers written out by hand for it. These are checked
    // besides the comparison with the walk, so a mistake shared by the walk and the look-up would
    // still be seen.
    struct Step {
        const char* what;
        std::function<void()> change;
        std::vector<std::pair<const char*, Node*>> answers;
    };
    RefPtr<Error> none;
    // The steps build on each other and cannot be reordered. The answer for dup moves from first,
    // which still answers once deleted, to second, then to atRoot while second is called moved,
    // back to second when that edit is cancelled, to atRoot again after the committed rename, then
    // to later, and at the end back to first.
    const Step steps[] = {
        {"as loaded: the folder's objects come before the root's", [] {},
         {{"dup", first}, {"gone", gone}, {"moved", nullptr}}},
        {"a deleted object still answers", [&] { ASSERT_TRUE(first->Delete(false, &none)); },
         {{"dup", first}}},
        {"objects taken out of the document no longer answer",
         [&] {
             // Removing takes the nodes out of the child list, whereas the deletion in the step
             // before only marked one and left it in place.
             folder->RemoveChild(first);
             folder->RemoveChild(gone);
         },
         {{"dup", second}, {"gone", nullptr}}},
        {"an open edit answers by its edited name",
         [&] {
             // The edit stays open at the end of this step on purpose: the next step cancels it,
             // and the name must then go back to dup.
             ASSERT_TRUE(second->BeginEdit());
             SetValueOf(second, "Name", "moved");
         },
         {{"dup", atRoot}, {"moved", second}}},
        {"a cancelled edit answers by the committed name", [&] { second->CancelEdit(); },
         {{"dup", second}, {"moved", nullptr}}},
        {"a committed rename",
         [&] {
             ASSERT_TRUE(second->BeginEdit());
             SetValueOf(second, "Name", "moved");
             ASSERT_TRUE(second->EndEdit());
         },
         {{"dup", atRoot}, {"moved", second}}},
        {"an object made but not added does not answer", [] {}, {{"fresh", nullptr}}},
        {"an added object answers",
         [&] { ASSERT_TRUE(document->get_Root()->AddChild(fresh, &none, true)) << Render(none); },
         {{"fresh", fresh}}},
        {"objects added in front of the others answer first",
         [&] {
             // The folder is the first child of the root, so what is added to it comes before the
             // dup at the root although it joined the document last.
             ASSERT_TRUE(folder->AddChild(later, &none, true)) << Render(none);
             ASSERT_TRUE(folder->AddChild(extra, &none, true)) << Render(none);
         },
         {{"dup", later}, {"extra", extra}}},
        {"a rejected child list brings back what it held and takes the added objects out",
         [&] { folder->RejectChildChanges(); },
         {{"dup", first}, {"gone", gone}, {"extra", nullptr}, {"moved", second}, {"fresh", fresh}}},
    };
    // The scope is entered before the first change and left after the last, so the look-up tables
    // have to follow each change while they are in use and not just be built correctly once.
    document->EnterLookupScope();
    std::vector<Node*> candidates;
    // A true result means that the name table is in use. Without this check the answers below
    // could all come from the walk and the test would prove nothing about the tables.
    EXPECT_TRUE(document->GetNameCandidates(ip4, S("solo"), &candidates)) << "the table answers";
    for (const Step& step : steps) {
        step.change();
        for (const auto& [name, expected] : step.answers) {
            EXPECT_EQ(SHWardhol::FindAddressObjectByName(document, S(name), nullptr).Get(), expected)
                << step.what << ": " << name;
        }
        // Asks the full list after each step and compares it with a fresh walk over the document
        // as it stands now.
        for (const Ask& ask : asks) {
            EXPECT_EQ(SHWardhol::FindAddressObjectByName(document, S(ask.name), ask.nodeClass).Get(),
                      walk(ask.name, ask.nodeClass))
                << step.what << ": " << ask.name;
        }
    }
    document->LeaveLookupScope();
    EXPECT_FALSE(document->GetNameCandidates(ip4, S("solo"), &candidates)) << "outside: the walk";
    // The same questions without the tables, on the state the last step left, so both ways of
    // searching are held to one answer.
    for (const Ask& ask : asks) {
        EXPECT_EQ(SHWardhol::FindAddressObjectByName(document, S(ask.name), ask.nodeClass).Get(),
                  walk(ask.name, ask.nodeClass))
            << "outside the scope: " << ask.name;
    }
}

// The broadcast address is the last address of the interface's network.
TEST_F(GatewayHelperTest, BroadcastIsTheLastAddressOfThePrefix) {
    // The fixed seed gives the same networks on each run. The lengths go from 0 to 32 and so
    // include the ends: for /32 the last address is the address itself, for /0 it is
    // 255.255.255.255. With strict=False, host bits in the random number are cleared instead of
    // raising an error.
    fltest::CommandResult python = fltest::RunPython(R"(
import ipaddress, random
random.seed(104)
for i in range(40):
    n = random.randint(0, 32)
    net = ipaddress.IPv4Network((random.getrandbits(32), n), strict=False)
    print(net, net.broadcast_address)
)");
    ASSERT_EQ(python.exitCode, 0) << python.err;
    std::string body;
    std::vector<std::string> expected;
    std::istringstream in(python.out);
    std::string network, last;
    while (in >> network >> last) {
        // The index is the count before the push below, so network n0, interface e0 and
        // expected[0] belong together.
        const std::string i = std::to_string(expected.size());
        body += "<IP4Address Name=\"n" + i + "\" Address=\"" + network + "\"/><BareEthernet Name=\"e" + i +
                "\" Network=\"n" + i + "\"/>";
        expected.push_back(last);
    }
    body += R"(<IP4Address Name="dnsnet" Address="dns:net.example.com"/><BareEthernet Name="d" Network="dnsnet"/>
<IP4Address Name="span" Address="10.0.0.1-10.0.0.6"/><BareEthernet Name="s" Network="span"/>
<IP4Address Name="net" Address="10.1.0.0/16"/><BareEthernet Name="same" Network="net" Broadcast="10.1.255.255"/>)";
    Load(body);
    // Guards the loop below: if the script's output were read only in part, fewer networks would
    // be tested without any failure.
    ASSERT_EQ(expected.size(), 40u);
    for (size_t i = 0; i < expected.size(); ++i) {
        Node* iface = Find("e" + std::to_string(i) + ".BareEthernet");
        ASSERT_NE(iface, nullptr);
        // True means that the value was changed. The edit is left for the caller to end, and Value
        // reads committed values, so EndEdit has to come before the comparison.
        EXPECT_TRUE(SHWardhol::UpdateBroadcast(iface)) << i;
        iface->EndEdit();
        EXPECT_EQ(Value(iface, "Broadcast"), expected[i]) << Value(Find("n" + std::to_string(i) + ".IP4Address"), "Address");
        EXPECT_FALSE(SHWardhol::UpdateBroadcast(iface)) << "an equal broadcast is not changed";
    }
    EXPECT_FALSE(SHWardhol::UpdateBroadcast(Find("d.BareEthernet"))) << "a DNS name";
    EXPECT_FALSE(SHWardhol::UpdateBroadcast(Find("s.BareEthernet"))) << "a range that is not a prefix";
    EXPECT_FALSE(SHWardhol::UpdateBroadcast(Find("same.BareEthernet")));
    // When there is nothing to change, no edit may be left open on the interface.
    EXPECT_FALSE(Find("same.BareEthernet")->HasFlag(kNodeEditing));
}

// Under High Availability an interface needs a PrivateIP and must not use AutoSwitchRoute. The
// interface both breaks the two rules at once, while fine meets them.
TEST_F(GatewayHelperTest, HighAvailabilityOfInterfaces) {
    Load(R"(<HighAvailability Enabled="true" NodeID="0"/>
<IP4Address Name="priv" Address="10.0.0.2"/>
<EthernetDevice Name="dev" PCIBus="3" PCIPort="1" PCISlot="4"/>
<Ethernet Name="both" AutoSwitchRoute="true"/>
<Ethernet Name="fine" PrivateIP="priv" EthernetDevice="dev"/>)");
    Node* both = Find("both.Ethernet");
    // One call reports both problems, each on the property that causes it, so the check does not
    // stop at the first.
    EXPECT_FALSE(SHWardhol::CheckInterfaceForHA(both));
    EXPECT_EQ(Render(both->GetNodeProperty(S("AutoSwitchRoute"))->get_Error()),
              "NoTransparentModeInHA().\r\n");
    EXPECT_EQ(Render(both->GetNodeProperty(S("PrivateIP"))->get_Error()), "IPMissingInHA().\r\n");
    EXPECT_TRUE(SHWardhol::CheckInterfaceForHA(Find("fine.Ethernet")));

    EXPECT_TRUE(SHWardroot::IsHAEnabledInVersion(document, 2));
    EXPECT_EQ(SHWardroot::FindHANodeIDOfVersion(document, 2), 0);
    // The argument is the interface without a device, while the positions are expected on the
    // other one: the call covers the Ethernet objects of the document, not just the one given.
    SHWardhol::SyncAllEthernetHAPCI(both);
    Node* fine = Find("fine.Ethernet");
    // Bus 3, port 1 and slot 4 are joined to 314. The three digits differ, so two swapped
    // properties would show.
    EXPECT_EQ(Value(fine, "HAPCIBus") + Value(fine, "HAPCIPort") + Value(fine, "HAPCISlot"), "314")
        << "copied on the master";
}

// The positions are copied only on the node with NodeID 0 and only while High Availability is on;
// this test covers the other node and a document without it.
TEST_F(GatewayHelperTest, PCIPositionsAreNotCopiedOnTheSlave) {
    Load(R"(<HighAvailability Enabled="true" NodeID="1"/>
<EthernetDevice Name="dev" PCIBus="3" PCIPort="1" PCISlot="4"/>
<Ethernet Name="fine" EthernetDevice="dev"/>)");
    // Both entries are tried, the one for all interfaces and the one that starts from a device,
    // and neither may write on this node.
    SHWardhol::SyncAllEthernetHAPCI(Find("fine.Ethernet"));
    SHWardhol::SyncEthernetHAPCI(Find("dev.EthernetDevice"));
    EXPECT_EQ(Value(Find("fine.Ethernet"), "HAPCIBus"), "<none>");
    // This interface has no PrivateIP, which High Availability requires.
    EXPECT_TRUE(SHWardhol::CheckInterfaceForHA(Find("fine.Ethernet")) == false);

    // A new document is needed because the next part must have no HighAvailability object. Node
    // pointers found in the old one are not used after this.
    document = new NodeSet();
    Load(R"(<EthernetDevice Name="dev" PCIBus="3"/><Ethernet Name="fine" EthernetDevice="dev"/>)");
    SHWardhol::SyncEthernetHAPCI(Find("dev.EthernetDevice"));
    EXPECT_EQ(Value(Find("fine.Ethernet"), "HAPCIBus"), "<none>") << "HA disabled";
    // The same missing PrivateIP is accepted here, since the check asks for it only with High
    // Availability enabled.
    EXPECT_TRUE(SHWardhol::CheckInterfaceForHA(Find("fine.Ethernet")));
}

// When the property already refers to an object, the new address is stored in that object whatever
// its name, and no second one is made with the suffix.
TEST_F(GatewayHelperTest, AnAddressObjectInPlaceTakesTheNewAddress) {
    Load(R"(<IP4Address Name="lanip" Address="10.0.0.1"/><Ethernet Name="lan" IP="lanip"/>)");
    Node* lan = Find("lan.Ethernet");
    Node* lanip = Find("lanip.IP4Address");
    // The suffix would give the name lan_ip for a new object; it is not needed here because IP
    // already points at lanip.
    SHWardhol::UpdateGeneratedAddress(lan, S("IP"), S("_ip"), S("learnt"), S("10.9.9.9"), nullptr);
    EXPECT_EQ(Value(lanip, "Address"), "10.9.9.9") << "committed: the edit was ended";
    EXPECT_FALSE(lanip->HasFlag(kNodeEditing));
    EXPECT_FALSE(lan->HasFlag(kNodeEditing)) << "the interface keeps its object";
    EXPECT_EQ(Find("lan_ip.IP4Address"), nullptr);

    RefPtr<Error> error;
    ASSERT_TRUE(lanip->Delete(true, &error)) << Render(error);
    // The reference still leads to the deleted object, so the update brings that object back
    // instead of making lan_ip.
    SHWardhol::UpdateGeneratedAddress(lan, S("IP"), S("_ip"), S("learnt"), S("10.9.9.9"), nullptr);
    EXPECT_NE(lanip->get_State(), kStateDeleted) << "a deleted object is restored";
}

// An address written directly in the property is an unnamed object of its own, not a shared one,
// so the update puts a named object in its place.
TEST_F(GatewayHelperTest, AnInlineAddressIsReplacedByANamedObject) {
    Load(R"(<AddressFolder Name="InterfaceAddresses"/><Ethernet Name="lan" IP="10.0.0.5"/>)");
    Node* lan = Find("lan.Ethernet");
    ASSERT_NE(lan, nullptr);
    // The reference keeps the inline object alive beyond the value returned by the getter.
    RefPtr<Node> literal(ObjectCast<Node>(lan->GetPropertyValue(S("IP"), 2).Get()));
    ASSERT_NE(literal, nullptr);
    ASSERT_TRUE(literal->HasFlag(kNodeInlineNamed)) << "the address was written in place";

    SHWardhol::UpdateGeneratedAddress(lan, S("IP"), S("_ip"), S("learnt"), S("10.9.9.9"), nullptr);
    Node* named = Find("InterfaceAddresses.AddressFolder/lan_ip.IP4Address");
    ASSERT_NE(named, nullptr) << "made in the interface folder";
    EXPECT_EQ(Value(named, "Address"), "0.0.0.0");
    EXPECT_EQ(Value(named, "Comments"), "learnt");
    // The interface may still have its edit open after the update, so the reference is read from
    // whichever version holds the new value.
    RefPtr<Object> current = lan->GetPropertyValue(S("IP"), lan->HasFlag(kNodeEditing) ? 4 : 2);
    EXPECT_EQ(ObjectCast<Node>(current.Get()), named);
}

// The version variants read the committed values while an edit holds others.
TEST_F(GatewayHelperTest, HighAvailabilityQueriesByVersion) {
    Load(R"(<HighAvailability Enabled="true" NodeID="1"/>)");
    Node* ha = Find("HighAvailability");
    ASSERT_NE(ha, nullptr);
    ASSERT_TRUE(ha->BeginEdit());
    ASSERT_TRUE(ha->SetPropertyValue(S("NodeID"), 0, RefPtr<Int32>(new Int32(0))));
    // The edit is still open and not committed, so the two queries must differ: 0 from the edit, 1
    // from the version asked for.
    EXPECT_EQ(SHWardroot::FindHANodeID(document), 0) << "the edit copy";
    EXPECT_EQ(SHWardroot::FindHANodeIDOfVersion(document, 2), 1) << "the committed value";
    ASSERT_TRUE(ha->SetPropertyValue(S("Enabled"), 0, Boolean::False));
    EXPECT_FALSE(SHWardroot::IsHAEnabled(document));
    EXPECT_TRUE(SHWardroot::IsHAEnabledInVersion(document, 2));
    // The committed NodeID is still 1, so the 0 comes from the edited Enabled being false and not
    // from the stored number. IsHAEnabledInVersion just above, by contrast, reads Enabled in the
    // version asked for.
    EXPECT_EQ(SHWardroot::FindHANodeIDOfVersion(document, 2), 0)
        << "Enabled is read in the current version";
}

// Objects an HA pair cannot run are disabled by the load and say why on their name (a route
// of this fixture has none: on its first property); without HA they stay.
TEST_F(GatewayHelperTest, ObjectsAnHAPairCannotRunAreRefusedWithTheirReason) {
    const std::string body = R"(<IP4Address Name="lannet" Address="192.168.1.0/24"/>
<PPPoETunnel Name="wan" Network="lannet"/>
<DHCPClient Name="dhcp"/>
<RoutingTable Name="main"><SwitchRoute Interface="wan" Network="lannet"/></RoutingTable>)";
    // The same objects are loaded twice, and each check compares with ha. The pass without High
    // Availability thus shows that the refusals come from it and not from the objects themselves.
    for (bool ha : {false, true}) {
        SCOPED_TRACE(ha ? "HA enabled" : "HA disabled");
        document = new NodeSet();
        Load(std::string(ha ? R"(<HighAvailability Enabled="True" NodeID="0"/>)" : "") + body);
        std::string messages;
        ErrorCollection* list = document->get_LoadMessages();
        // The list is null when the load had nothing to report, which is a valid result for the
        // pass without High Availability.
        for (int i = 0; list != nullptr && i < list->get_Count(); ++i) {
            messages += Render(list->get_Item(i)) + "\n";
        }
        for (const char* path : {"wan.PPPoETunnel", "dhcp.DHCPClient"}) {
            ASSERT_NE(Find(path), nullptr) << path;
            EXPECT_EQ(Find(path)->HasFlag(kNodeDisabled), ha) << path;
        }
        // The messages are nested: the object that was disabled, the property that carries the
        // error, then the reason with the class that is not supported.
        for (const char* expected : {"DisabledBecauseOfErrors(PPPoETunnel wan): InProperty(Name): NotSupportedInHA(PPPoETunnel).",
                                     "DisabledBecauseOfErrors(DHCPClient dhcp): InProperty(Name): NotSupportedInHA(DHCPClient).",
                                     "InProperty(Interface): NotSupportedInHA(SwitchRoute)."}) {
            EXPECT_EQ(messages.find(expected) != std::string::npos, ha) << expected << "\n" << messages;
        }
    }
}

// The default route needs "all-nets": without it none is made, and one already there stays.
TEST_F(GatewayHelperTest, TheDefaultRouteNeedsAllNets) {
    for (bool allNets : {false, true}) {
        SCOPED_TRACE(allNets ? "with all-nets" : "without all-nets");
        document = new NodeSet();
        // The Ethernet class has a helper, so the load itself makes the routes. The object
        // all-nets is appended after the interface, so the default route must not depend on the
        // order in the text.
        Load(std::string(R"(<IP4Address Name="lannet" Address="192.168.1.0/24"/>
<IP4Address Name="gw" Address="192.168.1.1"/>
<RoutingTable Name="main"/>
<Ethernet Name="lan" Network="lannet" DefaultGateway="gw" Metric="90"/>)") +
             (allNets ? R"(<IP4Address Name="all-nets" Address="0.0.0.0/0"/>)" : ""));
        Node* lan = Find("lan.Ethernet");
        Node* route = SHWardhol::FindGeneratedNode(lan, S("DefaultRoute"));
        EXPECT_EQ(route != nullptr, allNets);
        // The first pass ends here, as there is no route whose later behaviour could be checked.
        if (!allNets) {
            continue;
        }
        EXPECT_EQ(Value(route, "Gateway"), "->gw");
        Node* any = Find("all-nets.IP4Address");
        // Renaming takes all-nets away from the look-up by name while the route that refers to the
        // object is already there.
        ASSERT_TRUE(any->BeginEdit());
        ASSERT_TRUE(any->SetPropertyValue(S("Name"), 0, S("anynet")));
        ASSERT_TRUE(any->EndEdit());
        ASSERT_TRUE(lan->BeginEdit());
        // The new metric gives the helper a reason to change the route. As it finds no all-nets
        // any more, the route keeps the old 90 and is neither updated nor removed.
        ASSERT_TRUE(lan->SetPropertyValue(S("Metric"), 0, RefPtr<Int32>(new Int32(70))));
        ASSERT_TRUE(lan->EndEdit());
        EXPECT_EQ(SHWardhol::FindGeneratedNode(lan, S("DefaultRoute")), route);
        EXPECT_NE(route->get_State(), kStateDeleted);
        EXPECT_EQ(Value(route, "Metric"), "90") << "left as it was";
    }
}

// A VLAN whose broadcast changed ends its edit and stops; the run that edit's notification
// brings does the routes.
TEST_F(GatewayHelperTest, AVLANWhoseBroadcastChangedEndsItsEditAndStops) {
    Load(R"(<IP4Address Name="net1" Address="10.1.0.0/16"/>
<IP4Address Name="net2" Address="10.2.3.0/24"/>
<RoutingTable Name="main"/>
<VLAN Name="v" Network="net1"/>)");
    Node* vlan = Find("v.VLAN");
    ASSERT_NE(vlan, nullptr);
    // The load has already run the class helper, so the broadcast and the direct route for net1
    // are the starting point here.
    EXPECT_EQ(Value(vlan, "Broadcast"), "10.1.255.255");
    // The route is looked up anew on each call, since a run may replace the object; a missing
    // route would read as no object.
    auto directNetwork = [&] { return Value(SHWardhol::FindGeneratedNode(vlan, S("DirectRoute")), "Network"); };
    EXPECT_EQ(directNetwork(), "->net1");

    // A change whose notification is held back, as while the helper runs.
    vlan->SetFlag(kNodeChangeHandlerRunning, true);
    ASSERT_TRUE(vlan->BeginEdit());
    ASSERT_TRUE(vlan->SetPropertyValue(S("Network"), 0, Find("net2.IP4Address")));
    ASSERT_TRUE(vlan->EndEdit());
    // The mark left by the test's own edit is cleared, so the pending flag checked after the run
    // can only come from the edit the helper ended.
    vlan->SetFlag(kNodeChangeHandlerPending, false);

    NodeClassHelper* helper = vlan->get_NodeClass()->get_ClassHelper();
    ASSERT_NE(helper, nullptr);
    helper->OnChanged(vlan);  // as the held-back notification runs it
    EXPECT_EQ(Value(vlan, "Broadcast"), "10.2.3.255");
    EXPECT_FALSE(vlan->HasFlag(kNodeEditing)) << "the edit was ended";
    EXPECT_TRUE(vlan->HasFlag(kNodeChangeHandlerPending)) << "its notification is due";
    EXPECT_EQ(directNetwork(), "->net1") << "nothing else in that run";

    vlan->SetFlag(kNodeChangeHandlerRunning | kNodeChangeHandlerPending, false);
    helper->OnChanged(vlan);
    EXPECT_EQ(directNetwork(), "->net2") << "the next run does the routes";
}

}  // namespace
