/*
 * Keeps the objects derived from a gateway's interfaces, such as routes, address objects and PCI
 * copies, in step with the interfaces' own values, and checks what High Availability cannot run.
 * CreateClassHelper picks a helper by class name; its Validate reports errors and its OnChanged
 * leads to the update functions of SHWardhol. Those find earlier derived objects by generator tag
 * or by name and reuse them where they can. Linking an address object opens an edit on the
 * interface, and ending that edit notifies the helper again, so updates run repeatedly and must
 * leave matching values untouched. The High Availability parts move device values between
 * instances and judge the pair by its committed values.
 */
#include "validation/SHWardhol.h"

#include <cstring>
#include <iterator>
#include <vector>

#include "schemaengine/nodes/Node.h"
#include "schemaengine/nodes/NodeCollection.h"
#include "schemaengine/nodes/NodeProperty.h"
#include "schemaengine/nodes/NodeSet.h"
#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/DBNull.h"
#include "schemaengine/runtime/Error.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/ValueTypes.h"
#include "schemaengine/schema/IP4Address.h"
#include "schemaengine/schema/NodeClass.h"
#include "schemaengine/schema/NodeClassProperty.h"
#include "schemaengine/schema/SchemaCollection.h"
#include "schemaengine/schema/SchemaHelper.h"
#include "validation/GatewayRuleHelpers.h"
#include "validation/HostHelpers.h"
#include "validation/SHWardroot.h"

using namespace validation;

namespace {

RefPtr<String> Str(const char* text) { return String::New(text); }

// Writes the selected instance of the property. Code that must reach a particular instance, as
// MoveEthernetDevices does, calls SetValueAtByName with its index instead.
bool SetValueByName(Node* node, const char* name, Object* value) {
    return node->SetValueAtByName(name, kSelectedInstance, value);
}

RefPtr<String> CurrentName(const Node* node) { return node->GetName(CurrentVersion(node)); }

// Accepts a null document and answers null, so callers can pass on what they have and test just
// the class they get back.
NodeClass* FindClass(NodeSet* document, const char* name) {
    if (document == nullptr || document->get_Schemas() == nullptr) {
        return nullptr;
    }
    RefPtr<String> text = Str(name);
    return document->get_Schemas()->FindNodeClass(text, document, true);
}

bool IsDeleted(const Node* node) { return node->get_State() == kStateDeleted; }

// Opens the node's edit for a change made on the host's behalf (a generated node is read-only
// until its next EndEdit).
void OpenForHost(Node* node) {
    // The flag goes first because BeginEdit has to find the node writable. If an edit is already
    // open it simply continues; either way the node is left in an edit that the caller must end.
    node->SetFlag(kNodeReading, true);
    if (!node->HasFlag(kNodeEditing)) {
        node->BeginEdit();
    }
}

// Every object below the root in document order, deleted and disabled ones included.
std::vector<RefPtr<Node>> AllNodes(NodeSet* document) {
    // The result holds references, not bare pointers, so callers may add, delete or edit nodes
    // while they go through it.
    std::vector<RefPtr<Node>> nodes;
    if (document == nullptr || document->get_Root() == nullptr) {
        return nodes;
    }
    // Each entry is a child list and the position of its next item, which makes the walk depth
    // first without recursion. With A (holding A1) and B below the root the order is A, A1, B.
    std::vector<std::pair<RefPtr<ArrayList>, int>> stack;
    NodeCollection* top = document->get_Root()->get_Children();
    if (top != nullptr) {
        stack.emplace_back(top->GetChildren(2), 0);
    }
    while (!stack.empty()) {
        // These names refer into the stack itself. The position is advanced before a child list is
        // pushed, because the push may move the entries and leave both references dangling.
        auto& [list, next] = stack.back();
        if (list == nullptr || next >= list->get_Count()) {
            stack.pop_back();
            continue;
        }
        Node* node = ObjectCast<Node>(list->get_Item(next++));
        if (node == nullptr) {
            continue;
        }
        nodes.emplace_back(node);
        if (NodeCollection* children = node->get_Children()) {
            stack.emplace_back(children->GetChildren(2), 0);
        }
    }
    return nodes;
}

}  // namespace

RefPtr<String> SHWardhol::GetName() { return Str("Wardhollow"); }
RefPtr<String> SHWardhol::GetVersion() { return Str("9.15.00"); }

// Allows at most one live client among the five names. Anything other than a root node with a
// document passes, since there is nothing to count.
bool SHWardhol::ValidateDocument(NodeBase* root) {
    RootNode* rootNode = ObjectCast<RootNode>(root);
    if (rootNode == nullptr || rootNode->get_Document() == nullptr) {
        return true;
    }
    NodeSet* document = rootNode->get_Document();
    static const char* const kClients[] = {"DynDnsClientDyndnsOrg", "DynDnsClientDynsCx",
                                           "DynDnsClientCjbNet", "HTTPPoster",
                                           "DynDnsClientQuelt"};
    int count = 0;
    for (size_t i = 0; i < std::size(kClients); ++i) {
        RefPtr<Node> client = document->FindNode(kClients[i]);
        // Deleted and disabled clients do not count, so a user can keep several as long as one at
        // most is in force.
        if (client != nullptr && !IsDeleted(client) && !client->HasFlag(kNodeDisabled)) {
            ++count;
        }
        // Stops at the second live client. With the first and third present the count runs 1, 1, 2
        // and the check fails at index 2, with the error on the root node.
        if (i > 0 && count > 1) {
            rootNode->SetErrors(ErrorMoreThanOneMiscClient());
            return false;
        }
    }
    return true;
}

namespace {

// An interface's derived objects follow it only while it is live: attached, enabled, not
// being edited, in a document whose checks are on.
bool IsLiveInterface(const Node* node) {
    // A null node or one without a document is not live, which lets the OnChanged methods call
    // this before any test of their own.
    NodeSet* document = node != nullptr ? node->get_Document() : nullptr;
    // Skipping a node in an edit loses nothing: the notification at the end of the edit comes back
    // here with the finished values.
    return document != nullptr && document->get_ChecksEnabled() &&
           (node->get_State() & kStateDetached) == 0 && !node->HasFlag(kNodeDisabled) &&
           !node->HasFlag(kNodeEditing);
}

// Objects a High Availability pair cannot run fail their check when HA is enabled, with the
// reason on their "Name" (a silent failure would let them pass a validation unreported). A
// class without a "Name" gets it on its first property: the node's check keeps only errors of
// properties.
class HARefusalHelper : public NodeClassHelper {
    ENGINE_OBJECT_AS(HARefusalHelper, NodeClassHelper)

public:
    bool Validate(Node* node) override {
        // Without a node, or with HA off, there is nothing to refuse, so these objects stay valid
        // on a single gateway.
        if (node == nullptr || !SHWardroot::IsHAEnabled(node->get_Document())) {
            return true;
        }
        NodeProperty* target = GetNodePropertyByName(node, "Name");
        if (target == nullptr && node->get_PropertyCount() > 0) {
            target = node->GetNodePropertyAt(0);
        }
        RefPtr<Error> error = ErrorNotSupportedInHA(node->get_NodeClass()->get_Name());
        if (target == nullptr) {
            // A node without any property offers no better place, so the error goes on the node
            // itself.
            node->SetErrors(error);
            return false;
        }
        return SetPropertyError(target, error);
    }
};

// PPPoE is refused in HA and keeps its dial-up objects; L2TP/PPTP clients only the latter.
class DialUpHelper : public HARefusalHelper {
    ENGINE_OBJECT_AS(DialUpHelper, NodeClassHelper)

public:
    DialUpHelper(const char* kind, bool refuseInHA) : m_kind(kind), m_refuseInHA(refuseInHA) {}
    // Without the refusal flag the node passes whatever the HA state; with it the base class
    // decides.
    bool Validate(Node* node) override { return !m_refuseInHA || HARefusalHelper::Validate(node); }
    void OnChanged(Node* node) override {
        if (IsLiveInterface(node)) {
            SHWardhol::UpdateDialUpObjects(node, m_kind);
        }
    }

private:
    // Kept as a bare pointer, so the text must outlive the helper; the factories pass string
    // literals. It ends up in the comments of the generated address objects.
    const char* m_kind;
    bool m_refuseInHA;
};

// A tunnel's route to the network behind it.
class TunnelRouteHelper : public NodeClassHelper {
    ENGINE_OBJECT_AS(TunnelRouteHelper, NodeClassHelper)

public:
    explicit TunnelRouteHelper(const char* networkProperty) : m_networkProperty(networkProperty) {}
    void OnChanged(Node* node) override {
        if (!IsLiveInterface(node)) {
            return;
        }
        RefPtr<Object> network = GetCurrentValueByName(node, m_networkProperty);
        RefPtr<Object> metric = GetCurrentValueByName(node, "Metric");
        RefPtr<Object> automatic = GetCurrentValueByName(node, "AutoInterfaceNetworkRoute");
        RefPtr<Node> table = SHWardhol::FindMainRoutingTable(node->get_Document());
        // An incomplete interface leaves its route as it is. The route is removed on an explicit
        // false, not on a value that is merely missing.
        if (ObjectCast<Node>(network.Get()) == nullptr || ObjectCast<Int32>(metric.Get()) == nullptr ||
            ObjectCast<Boolean>(automatic.Get()) == nullptr || table == nullptr) {
            return;
        }
        // A null class name asks UpdateDirectRoute to remove the route instead of writing it.
        SHWardhol::UpdateDirectRoute(automatic.Get() == Boolean::True ? "Route" : nullptr, table, node,
                                     ObjectCast<Node>(network.Get()), ObjectCast<Int32>(metric.Get()));
    }

private:
    // "RemoteNetwork" for IPsec tunnels and "Network" for GRE tunnels and loopback interfaces. The
    // bare pointer must outlive the helper, as the factories' literals do.
    const char* m_networkProperty;
};

class EthernetDeviceHelper : public NodeClassHelper {
    ENGINE_OBJECT_AS(EthernetDeviceHelper, NodeClassHelper)

public:
    // Needs no test for a live node here, because SyncEthernetHAPCI itself handles null and does
    // nothing except on the committed master.
    void OnChanged(Node* node) override { SHWardhol::SyncEthernetHAPCI(node); }
};

// Compares pointers, which works because true is one shared object. A null or none value therefore
// reads as false.
bool IsTrue(const Object* value) { return value == Boolean::True; }

// The direct route and the default route an Ethernet or VLAN interface derives.
void UpdateInterfaceRoutes(Node* iface) {
    NodeSet* document = iface->get_Document();
    RefPtr<Node> table = SHWardhol::FindMainRoutingTable(document);
    if (table == nullptr) {
        return;
    }
    RefPtr<Object> network = GetCurrentValueByName(iface, "Network");
    RefPtr<Object> metric = GetCurrentValueByName(iface, "Metric");
    const Int32* metricValue = ObjectCast<Int32>(metric.Get());
    const char* direct = nullptr;
    // Transparent mode takes precedence: with both flags set a SwitchRoute is made and no plain
    // Route. With neither, the class name stays null and the direct route is removed.
    if (IsTrue(GetCurrentValueByName(iface, "AutoSwitchRoute").Get())) {
        direct = "SwitchRoute";
    } else if (IsTrue(GetCurrentValueByName(iface, "AutoInterfaceNetworkRoute").Get())) {
        direct = "Route";
    }
    // Both route classes carry the same tag, so a change from one to the other also removes the
    // route of the former class.
    SHWardhol::UpdateDirectRoute(direct, table, iface, ObjectCast<Node>(network.Get()), metricValue);

    RefPtr<String> tag = Str("DefaultRoute");
    // Looked up before the decision below, because a default route that is no longer wanted can be
    // found through its tag alone.
    Node* existing = SHWardhol::FindGeneratedNode(iface, tag);
    RefPtr<Object> gateway = GetCurrentValueByName(iface, "DefaultGateway");
    if (ObjectCast<Node>(gateway.Get()) != nullptr &&
        IsTrue(GetCurrentValueByName(iface, "AutoDefaultGatewayRoute").Get())) {
        // Without "all-nets" no default route is made, and one already there stays.
        RefPtr<Node> allNets = SHWardhol::FindAddressObjectByName(document, Str("all-nets"), nullptr);
        if (allNets != nullptr) {
            RefPtr<String> comment =
                String::Format("Default route over interface {0}.", CurrentName(iface).Get());
            SHWardhol::UpdateRoute(table, iface, allNets, ObjectCast<Node>(gateway.Get()),
                                   metricValue, tag, iface, comment);
        }
    } else if (existing != nullptr) {
        RefPtr<Error> none(Error::NoMessage);
        // A refused deletion is ignored: neither the result nor the error cell is read afterwards.
        existing->Delete(true, &none);
    }
}

// The objects of the addresses an Ethernet learns by DHCP: property, name suffix (the network
// object of lan is lannet), what the comment calls it, and the placeholder address.
struct LearntAddress {
    const char* property;
    const char* suffix;
    const char* what;
    const char* address;
};
// For an interface named lan the rows give lan_ip, lannet, lan_br, lan_gw, lan_dns1 and lan_dns2.
// The suffix is appended as it stands, so an underscore must be part of it.
constexpr LearntAddress kLearntAddresses[] = {
    {"IP", "_ip", "IP address", "0.0.0.0"},
    {"Network", "net", "Network", "0.0.0.0/0"},
    {"Broadcast", "_br", "Broadcast address", "0.0.0.0"},
    {"DefaultGateway", "_gw", "Default gateway", "0.0.0.0"},
    {"DHCPDNS1", "_dns1", "Primary DNS server", "0.0.0.0"},
    {"DHCPDNS2", "_dns2", "Secondary DNS server", "0.0.0.0"},
};

// With a fixed address the interface's broadcast follows its network, and the broadcast
// placeholder that DHCP left goes while it still holds "0.0.0.0" and nothing uses it.
void UpdateFixedAddressEthernet(Node* iface, NodeClass* addressClass) {
    // UpdateBroadcast returns true with the interface's edit still open, so it has to be closed
    // here. Work then goes on, as the placeholder below and the caller's routes are still to be
    // done.
    if (SHWardhol::UpdateBroadcast(iface)) {
        iface->EndEdit();
    }
    RefPtr<String> name = String::Format("{0}_br", CurrentName(iface).Get());
    RefPtr<Node> placeholder =
        SHWardhol::FindAddressObjectByName(iface->get_Document(), name, addressClass);
    RefPtr<Error> none(Error::NoMessage);
    // CanDelete comes first so that a placeholder still in use is left alone. The address is then
    // compared as text, and an object that was given a real address stays.
    if (placeholder != nullptr && placeholder->CanDelete(&none)) {
        RefPtr<Object> address = GetCurrentValueByName(placeholder, "Address");
        RefPtr<String> text = address != nullptr ? address->ToString() : nullptr;
        if (text != nullptr && String::Compare(text, "0.0.0.0", false) == 0) {
            placeholder->Delete(false, &none);
        }
    }
}

// The DNS servers take the interface's learnt ones only when both are empty. False when the
// update must stop.
bool CopyLearntDNSServers(Node* iface) {
    RefPtr<Node> dns = SHWardhol::FindDNSObject(iface->get_Document());
    if (dns == nullptr) {
        return false;
    }
    // One server already set is enough to leave both alone, so a manual choice is never mixed with
    // a learnt one. The update still counts as successful and the routes follow.
    if (HasValue(GetCurrentValueByName(dns, "DNSServer1")) ||
        HasValue(GetCurrentValueByName(dns, "DNSServer2"))) {
        return true;
    }
    RefPtr<Object> first = GetCurrentValueByName(iface, "DHCPDNS1");
    RefPtr<Object> second = GetCurrentValueByName(iface, "DHCPDNS2");
    // Both learnt servers must be linked objects before either is copied; otherwise the caller
    // stops before the routes.
    if (ObjectCast<Node>(first.Get()) == nullptr || ObjectCast<Node>(second.Get()) == nullptr) {
        return false;
    }
    // An edit that someone else opened on the DNS object is used but not closed, so its owner
    // still decides when it ends.
    const bool wasEditing = dns->HasFlag(kNodeEditing);
    if (!wasEditing) {
        dns->BeginEdit();
    }
    SetValueByName(dns, "DNSServer1", first);
    SetValueByName(dns, "DNSServer2", second);
    if (!wasEditing) {
        dns->EndEdit();
    }
    return true;
}

// Handles an Ethernet in one of two ways. With a fixed address it updates the broadcast and the
// routes; with DHCP it first links the six address objects, and the DNS servers and routes follow
// in a run that has nothing left to link.
void UpdateEthernet(Node* iface) {
    NodeClass* addressClass = FindClass(iface->get_Document(), "IP4Address");
    if (addressClass == nullptr) {
        return;
    }
    if (!IsTrue(GetCurrentValueByName(iface, "DHCPEnabled").Get())) {
        UpdateFixedAddressEthernet(iface, addressClass);
        UpdateInterfaceRoutes(iface);
        return;
    }
    RefPtr<String> ifaceName = CurrentName(iface);
    for (const LearntAddress& row : kLearntAddresses) {
        // One format call with the names as arguments: a brace in a name stays text.
        RefPtr<String> comment =
            String::Format("{0} for interface {1}.", Str(row.what).Get(), ifaceName.Get());
        // Passing the row's address means that an object already linked is set back to the
        // placeholder whenever it holds something else. The dial-up interfaces pass null here and
        // keep what their objects hold.
        SHWardhol::UpdateGeneratedAddress(iface, Str(row.property), Str(row.suffix), comment,
                                          Str(row.address), addressClass);
    }
    // The interface was not in an edit when OnChanged let it through, so an open edit here comes
    // from linking an address object above.
    if (iface->HasFlag(kNodeEditing)) {
        // The edit's own notification runs this again and finds the objects in place.
        iface->EndEdit();
        return;
    }
    // The routes are skipped when the DNS object or a learnt server is missing, because
    // CopyLearntDNSServers then answers false.
    if (CopyLearntDNSServers(iface)) {
        UpdateInterfaceRoutes(iface);
    }
}

// The broadcast goes before the routes. Once it matches the network UpdateBroadcast answers false,
// and the repeated run gets through to the routes.
void UpdateVLAN(Node* iface) {
    if (SHWardhol::UpdateBroadcast(iface)) {
        // The edit's own notification runs this again for the routes.
        iface->EndEdit();
        return;
    }
    UpdateInterfaceRoutes(iface);
}

// Interfaces an HA pair must see in a form it can run; an Ethernet reads the device value of
// this gateway's HA node. Both keep their derived objects in step.
class InterfaceHAHelper : public NodeClassHelper {
    ENGINE_OBJECT_AS(InterfaceHAHelper, NodeClassHelper)

public:
    explicit InterfaceHAHelper(bool perNodeDevice) : m_perNodeDevice(perNodeDevice) {}
    bool Validate(Node* node) override { return SHWardhol::CheckInterfaceForHA(node); }
    void OnChanged(Node* node) override {
        if (IsLiveInterface(node)) {
            m_perNodeDevice ? UpdateEthernet(node) : UpdateVLAN(node);
        }
    }
    int32_t GetInstanceIndex(NodeSet* document, NodeClassProperty* definition) override {
        if (!m_perNodeDevice) {
            return NodeClassHelper::GetInstanceIndex(document, definition);
        }
        // Each HA node has its own instance of the device value, so the node ID serves directly as
        // the index. Without a document the first instance is used.
        return document == nullptr ? 0 : SHWardroot::FindHANodeID(document);
    }

private:
    // True for Ethernet and false for VLAN. It chooses both the update to run and whether the
    // instance index depends on the HA node.
    bool m_perNodeDevice;
};

// Follows the committed HA node ID: the devices move with it, and the PCI copies follow.
// The last node ID seen (0 at first) belongs to the document: the helper, like its schema,
// serves one document after another, and a slave's ID must not move the next one's devices.
class HighAvailabilityHelper : public NodeClassHelper {
    ENGINE_OBJECT_AS(HighAvailabilityHelper, NodeClassHelper)

public:
    void OnChanged(Node* node) override {
        NodeSet* document = node != nullptr ? node->get_Document() : nullptr;
        NodeClass* ethernet = FindClass(document, "Ethernet");
        NodeClassProperty* devices =
            ethernet != nullptr ? ethernet->GetPropertyDefinition(Str("EthernetDevice")) : nullptr;
        // With a single instance both nodes share the value and nothing can move. A null document
        // ends here too, since FindClass then finds no class, and the calls below may rely on
        // having one.
        if (devices == nullptr || devices->get_Instances() == 1) {
            return;
        }
        const int32_t id = SHWardroot::FindHANodeIDOfVersion(document, kCommittedVersion);
        // The default of 0 makes a first run with ID 0 a no-op, while a first run with ID 1 moves
        // the devices from instance 0 to instance 1.
        const int32_t last = document->GetHelperNumber(this, 0);
        if (id != last) {
            SHWardhol::MoveEthernetDevices(document, last, id);
        }
        // Recorded once the move is done, so the next change is measured from this ID and the same
        // move is not made twice.
        document->SetHelperNumber(this, id);
        // Runs after the move so that the PCI values are copied from the devices in their final
        // places.
        SHWardhol::SyncAllEthernetHAPCI(node);
    }
};

// Plain functions, so that the constant table below can hold their addresses. Each call makes a
// new helper.
RefPtr<NodeClassHelper> MakeHighAvailability() { return RefPtr<NodeClassHelper>(new HighAvailabilityHelper()); }
RefPtr<NodeClassHelper> MakeHARefusal() { return RefPtr<NodeClassHelper>(new HARefusalHelper()); }
RefPtr<NodeClassHelper> MakePPPoE() { return RefPtr<NodeClassHelper>(new DialUpHelper("PPPoE", true)); }
RefPtr<NodeClassHelper> MakeL2TP() { return RefPtr<NodeClassHelper>(new DialUpHelper("L2TP/PPTP", false)); }
RefPtr<NodeClassHelper> MakeIPsecRoute() {
    return RefPtr<NodeClassHelper>(new TunnelRouteHelper("RemoteNetwork"));
}
RefPtr<NodeClassHelper> MakeNetworkRoute() { return RefPtr<NodeClassHelper>(new TunnelRouteHelper("Network")); }
RefPtr<NodeClassHelper> MakeEthernetDevice() { return RefPtr<NodeClassHelper>(new EthernetDeviceHelper()); }
RefPtr<NodeClassHelper> MakeEthernet() { return RefPtr<NodeClassHelper>(new InterfaceHAHelper(true)); }
RefPtr<NodeClassHelper> MakeVLAN() { return RefPtr<NodeClassHelper>(new InterfaceHAHelper(false)); }

struct ClassHelperEntry {
    const char* className;
    RefPtr<NodeClassHelper> (*make)();  // none: the default behaviour for now
};

// The gateway classes with helpers of their own; those still to come answer none, the
// default behaviour.
constexpr ClassHelperEntry kClassHelpers[] = {
    {"RoutingTable", validation::MakeRoutingTableHelper},
    {"DateTime", validation::MakeDateTimeHelper},
    {"IPRule", validation::MakeIPRuleHelper},
    {"HighAvailability", MakeHighAvailability},
    {"ARP", validation::MakeARPHelper},
    {"UserAuthRule", validation::MakeUserAuthRuleHelper},
    {"EthernetDevice", MakeEthernetDevice}, {"SwitchRoute", MakeHARefusal},
    {"DHCPClient", MakeHARefusal}, {"PPPoETunnel", MakePPPoE}, {"Ethernet", MakeEthernet},
    {"VLAN", MakeVLAN},         {"IPsecTunnel", MakeIPsecRoute}, {"GRETunnel", MakeNetworkRoute},
    {"LoopbackInterface", MakeNetworkRoute}, {"L2TPClient", MakeL2TP},
    {"User", validation::MakeUserHelper},
    {"COMPortDevice", validation::MakeCOMPortDeviceHelper},
};

}  // namespace

// Answers none both for a class not in the table and for a row without a factory. The class's own
// name is compared, ignoring case, so a derived class needs a row of its own.
RefPtr<NodeClassHelper> SHWardhol::CreateClassHelper(NodeClass* nodeClass) {
    if (nodeClass == nullptr) {
        return nullptr;
    }
    for (const ClassHelperEntry& entry : kClassHelpers) {
        if (String::Compare(nodeClass->get_Name(), entry.className, true) == 0) {
            return entry.make != nullptr ? entry.make() : nullptr;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Look-ups

RefPtr<Node> SHWardhol::FindMainRoutingTable(NodeSet* document) {
    NodeClass* table = FindClass(document, "RoutingTable");
    return table != nullptr ? document->FindNodeFrom(table, "main") : nullptr;
}

RefPtr<Node> SHWardhol::FindDNSObject(NodeSet* document) {
    return document != nullptr ? document->FindNode("DNS") : nullptr;
}

// Finds an object by its current name, with letter case significant and the class matched exactly,
// not by derivation. Without a class it looks for IP4Address. The walk over the document also
// meets deleted objects, which lets UpdateGeneratedAddress revive one instead of creating a second
// of the same name.
RefPtr<Node> SHWardhol::FindAddressObjectByName(NodeSet* document, const String* name,
                                                NodeClass* nodeClass) {
    if (nodeClass == nullptr) {
        nodeClass = FindClass(document, "IP4Address");
    }
    if (nodeClass == nullptr || name == nullptr) {
        return nullptr;
    }
    // While the document is checked its name table answers; the walk below stays the rule, and
    // answers when the table cannot, or when several nodes carry the name (the first in
    // document order wins).
    std::vector<Node*> candidates;
    if (document->GetNameCandidates(nodeClass, name, &candidates)) {
        RefPtr<Node> found;
        bool several = false;
        for (Node* node : candidates) {
            // The same node may appear again among the candidates; skipping it keeps one object
            // from being taken for two.
            if (node == found.Get() || node->get_NodeClass() != nodeClass) {
                continue;
            }
            RefPtr<String> current = CurrentName(node);
            if (current != nullptr && String::Compare(current, name, false) == 0) {
                // The first match is kept and a second, different one sets the flag and ends the
                // loop. The result is then left to the walk, because the candidates' order is not
                // relied on.
                several = found != nullptr;
                if (several) {
                    break;
                }
                found = node;
            }
        }
        // No match at all also returns here, as null, so the full walk is not made for a name the
        // table can rule out.
        if (!several) {
            return found;
        }
    }
    for (const RefPtr<Node>& node : AllNodes(document)) {
        if (node->get_NodeClass() != nodeClass) {
            continue;
        }
        RefPtr<String> current = CurrentName(node);
        if (current != nullptr && String::Compare(current, name, false) == 0) {
            return node;
        }
    }
    return nullptr;
}

// Returns the first node in the generating node's list whose tag equals `tag`; a null tag matches
// nothing. The result is a bare pointer, so a caller that needs the node to survive a deletion
// must hold its own reference.
Node* SHWardhol::FindGeneratedNode(Node* generating, const String* tag) {
    ArrayList* generated = generating != nullptr ? generating->get_GeneratedNodes() : nullptr;
    for (int i = 0; generated != nullptr && i < generated->get_Count(); ++i) {
        Node* node = ObjectCast<Node>(generated->get_Item(i));
        if (node != nullptr && tag != nullptr && node->get_GeneratorTag() != nullptr &&
            tag->Equals(node->get_GeneratorTag())) {
            return node;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Generated routes

namespace {

// Compares identity: another object with the same name or address counts as different.
bool SameObject(const RefPtr<Object>& value, const Node* node) { return value.Get() == node; }

// Whether the route already holds exactly these values.
bool RouteUnchanged(const Node* route, const Node* iface, const Node* network, const Node* gateway,
                    const Int32* metric, const String* comment) {
    // The network is compared as an object, so a new address inside the same network object does
    // not make the route count as changed.
    if (!SameObject(GetCurrentValueByName(route, "Interface"), iface) ||
        !SameObject(GetCurrentValueByName(route, "Network"), network)) {
        return false;
    }
    RefPtr<Object> current = GetCurrentValueByName(route, "Metric");
    const Int32* currentMetric = ObjectCast<Int32>(current.Get());
    // A missing metric on either side counts as a change, so a call without a metric rewrites the
    // route each time.
    if (currentMetric == nullptr || metric == nullptr ||
        currentMetric->get_Value() != metric->get_Value()) {
        return false;
    }
    RefPtr<Object> comments = GetCurrentValueByName(route, "Comments");
    const String* commentsText = ObjectCast<String>(comments.Get());
    if (comment == nullptr || commentsText == nullptr || !comment->Equals(commentsText)) {
        return false;
    }
    RefPtr<Object> currentGateway = GetCurrentValueByName(route, "Gateway");
    // When no gateway is wanted the route must hold none; otherwise it must be the very same
    // object.
    return gateway == nullptr ? !HasValue(currentGateway) : currentGateway.Get() == gateway;
}

}  // namespace

// Brings the routes that `generating` derived under one tag to a single route of the given class
// below `parent`, reusing one that fits and deleting the others. A null class name deletes them
// all and returns none. The result is also none when an input is missing, the class is unknown or
// the parent refuses the child.
RefPtr<Node> SHWardhol::UpdateGeneratedRoute(const char* className, NodeBase* parent, Node* iface,
                                             Node* network, Node* gateway, const Int32* metric,
                                             const String* tag, Node* generating,
                                             const String* comment) {
    // Tested before any route is touched, so a missing interface or network leaves existing routes
    // in place, even in a call meant to remove them.
    if (iface == nullptr || network == nullptr || generating == nullptr || parent == nullptr) {
        return nullptr;
    }
    NodeClass* routeClass = nullptr;
    if (className != nullptr) {
        routeClass = FindClass(generating->get_Document(), className);
        // An unknown class stops here, ahead of the deletions, so that an old route is not lost
        // with nothing to replace it.
        if (routeClass == nullptr) {
            return nullptr;
        }
    }
    RefPtr<Node> match;
    if (ArrayList* generated = generating->get_GeneratedNodes()) {
        // A copy: deleting a route takes it out of the list.
        std::vector<RefPtr<Node>> routes;
        for (int i = 0; i < generated->get_Count(); ++i) {
            if (Node* node = ObjectCast<Node>(generated->get_Item(i))) {
                routes.emplace_back(node);
            }
        }
        for (const RefPtr<Node>& node : routes) {
            // Routes under another tag belong to another purpose: the default route of an
            // interface must survive an update of its direct route.
            if (tag == nullptr || node->get_GeneratorTag() == nullptr ||
                !tag->Equals(node->get_GeneratorTag())) {
                continue;
            }
            // When an interface goes from Route to SwitchRoute, its old route has the tag but not
            // the class, so it is deleted and a new one is created below.
            if (routeClass != nullptr && node->get_NodeClass() == routeClass &&
                node->get_Parent() == parent) {
                match = node;  // of several, the last is kept
            } else {
                RefPtr<Error> none(Error::NoMessage);
                node->Delete(true, &none);
            }
        }
    }
    // A removal is complete at this point, as no route could match without a class.
    if (routeClass == nullptr) {
        return nullptr;
    }
    if (match != nullptr) {
        // Revived before the comparison, because an unchanged route returns straight after it and
        // would otherwise stay deleted.
        if (IsDeleted(match)) {
            match->Undelete(true, true);
        }
        // Returning without an edit matters, since the helpers run again after each edit and a
        // needless rewrite would raise further notifications.
        if (RouteUnchanged(match, iface, network, gateway, metric, comment)) {
            return match;
        }
        // A generated node is read-only, so the flag has to be set before the edit is opened.
        match->SetFlag(kNodeReading, true);
        match->BeginEdit();
    } else {
        // Asked before the node is created, so a parent that does not take this class costs
        // nothing.
        if (!parent->IsChildAllowed(routeClass)) {
            return nullptr;
        }
        match = Node::Create(routeClass);
        if (match == nullptr) {
            return nullptr;
        }
    }
    SetValueByName(match, "Interface", iface);
    SetValueByName(match, "Network", network);
    if (gateway != nullptr) {
        SetValueByName(match, "Gateway", gateway);
    }
    // A missing metric is written as 0.
    RefPtr<Int32> metricValue = new Int32(metric != nullptr ? metric->get_Value() : 0);
    SetValueByName(match, "Metric", metricValue);
    SetValueByName(match, "Comments", const_cast<String*>(comment));
    // The tag and the generating node are set before a new route is attached, so it is already
    // recognisable as derived when it enters the document. Later updates find it through the same
    // two values.
    match->set_GeneratorTag(const_cast<String*>(tag));
    match->SetGeneratingNode(generating);
    // A new route has no parent yet and is added without an edit of its own. A reused one already
    // has its place and just needs the edit from above closed.
    if (match->get_Parent() == nullptr) {
        RefPtr<Error> none(Error::NoMessage);
        return parent->AddChild(match, &none, true) ? match : nullptr;
    }
    match->EndEdit();
    return match;
}

RefPtr<Node> SHWardhol::UpdateRoute(NodeBase* parent, Node* iface, Node* network, Node* gateway,
                                    const Int32* metric, const String* tag, Node* generating,
                                    const String* comment) {
    return UpdateGeneratedRoute("Route", parent, iface, network, gateway, metric, tag, generating,
                                comment);
}

// Writes or removes the one route an interface derives for its own network. The interface is both
// the route's target and its generating node, and no gateway is set.
RefPtr<Node> SHWardhol::UpdateDirectRoute(const char* className, NodeBase* table, Node* iface,
                                          Node* network, const Int32* metric) {
    RefPtr<String> tag = Str("DirectRoute");
    // The tag alone identifies the route to remove, so neither a comment nor a class is needed.
    if (className == nullptr) {
        UpdateGeneratedRoute(nullptr, table, iface, network, nullptr, metric, tag, iface, nullptr);
        return nullptr;
    }
    if (iface == nullptr || network == nullptr) {
        return nullptr;
    }
    const char* pattern = std::strcmp(className, "SwitchRoute") == 0
                              ? "Transparent mode enabled for network {0} over interface {1}."
                              : "Direct route for network {0} over interface {1}.";
    RefPtr<Object> ifaceName = GetCurrentValueByName(iface, "Name");
    RefPtr<String> networkName = CurrentName(network);
    // The comment needs both names; without one of them the existing route is left unchanged.
    if (ObjectCast<String>(ifaceName.Get()) == nullptr || networkName == nullptr) {
        return nullptr;
    }
    // For lan and lannet this reads "Direct route for network lannet over interface lan."
    // RouteUnchanged compares the text, so renaming either object makes the next update rewrite
    // the route.
    RefPtr<String> comment = String::Format(pattern, networkName.Get(), ifaceName.Get());
    return UpdateGeneratedRoute(className, table, iface, network, nullptr, metric, tag, iface,
                                comment);
}

// ---------------------------------------------------------------------------------------------
// Interface address objects

void SHWardhol::UpdateGeneratedAddress(Node* iface, const String* property, const String* suffix,
                                       const String* comment, const String* addressText,
                                       NodeClass* addressClass) {
    // Links an address object to one property of the interface, creating it if necessary, or
    // brings an object already linked to `addressText`. After linking, the interface is left in an
    // open edit; callers detect that by its flag and end it once all their properties are done.
    if (iface == nullptr || property == nullptr) {
        return;
    }
    const uint32_t version = CurrentVersion(iface);
    RefPtr<Object> value = iface->GetPropertyValue(property, version);
    RefPtr<Node> object(ObjectCast<Node>(value.Get()));
    NodeSet* document = iface->get_Document();
    // An object flagged kNodeInlineNamed is treated like an absent one and replaced by an object
    // found or created under the derived name.
    if (object == nullptr || object->HasFlag(kNodeInlineNamed)) {
        RefPtr<Object> ifaceName = iface->GetPropertyValue(Str("Name"), version);
        // The interface lan with suffix _ip gives lan_ip, and with suffix net it gives lannet.
        RefPtr<String> name = String::Concat(ifaceName.Get(), suffix);
        // An existing object of that name is adopted instead of doubled, and this run leaves its
        // address and comment as they are.
        object = FindAddressObjectByName(document, name, addressClass);
        if (object == nullptr) {
            NodeClass* ip4Class = document != nullptr ? document->FindNodeClassByName(Str("IP4Address"))
                                                      : nullptr;
            if (ip4Class == nullptr) {
                return;
            }
            object = Node::CreateWithName(name, ip4Class);
            if (object == nullptr) {
                return;
            }
            SetValueByName(object, "Address", Str("0.0.0.0"));
            SetValueByName(object, "Comments", const_cast<String*>(comment));
            RefPtr<Node> folder = document->FindNode("InterfaceAddresses.AddressFolder");
            NodeBase* parent = folder != nullptr ? static_cast<NodeBase*>(folder.Get())
                                                 : static_cast<NodeBase*>(document->get_Root());
            RefPtr<Error> none(Error::NoMessage);
            // If the object cannot be added, the interface is left without a link and without an
            // open edit, so it never refers to an object outside the document.
            if (parent == nullptr || !parent->AddChild(object, &none, true)) {
                return;
            }
        }
        OpenForHost(iface);
        iface->SetPropertyValue(property, 0, object);
    } else if (addressText != nullptr) {
        RefPtr<Object> current = GetCurrentValueByName(object, "Address");
        RefPtr<String> currentText = current != nullptr ? current->ToString() : nullptr;
        // An equal text is left alone, which avoids an edit and the notification that comes with
        // it.
        if (currentText == nullptr || !addressText->Equals(currentText)) {
            const bool wasEditing = object->HasFlag(kNodeEditing);
            NodeProperty* address = GetNodePropertyByName(object, "Address");
            // Read before the value is written, because the write may clear the error and the
            // decision below needs the state from before.
            const bool hadError = address != nullptr && address->get_Error() != nullptr;
            if (!wasEditing) {
                object->BeginEdit();
            }
            if (address != nullptr) {
                address->SetValue(const_cast<String*>(addressText));
            }
            // An edit opened here is closed here. One that was already open is closed just when
            // this write removed the error on the address and the object has no others left;
            // otherwise its owner ends it.
            if (!wasEditing || (hadError && !object->HasErrors(false, false, false))) {
                object->EndEdit();
            }
        }
    }
    // Comes last so that it covers an object already linked as well as one found by name, either
    // of which may have been deleted earlier.
    if (IsDeleted(object)) {
        object->Undelete(false, false);
    }
}

// Sets the interface's broadcast to the upper end of its network's address. True means the value
// was changed and the edit is still open, so the caller must call EndEdit; false means that
// nothing was touched.
bool SHWardhol::UpdateBroadcast(Node* iface) {
    if (iface == nullptr) {
        return false;
    }
    RefPtr<Object> networkValue = GetCurrentValueByName(iface, "Network");
    Node* network = ObjectCast<Node>(networkValue.Get());
    if (network == nullptr) {
        return false;
    }
    RefPtr<Object> addressValue = GetCurrentValueByName(network, "Address");
    const IP4Address* address = ObjectCast<IP4Address>(addressValue.Get());
    if (address == nullptr || (address->GetKind() != 1 && address->GetKind() != 2)) {
        return false;
    }
    RefPtr<IP4Address> broadcast = new IP4Address(address->get_High());
    NodeProperty* property = GetNodePropertyByName(iface, "Broadcast");
    if (property == nullptr) {
        return false;
    }
    RefPtr<Object> current = GetCurrentValueByName(iface, "Broadcast");
    RefPtr<String> broadcastText = broadcast->ToString();
    // The property may hold an address object or a plain value. An object is judged by the address
    // it contains, so one with the right address keeps its link; a plain value is compared as
    // text.
    if (Node* object = ObjectCast<Node>(current.Get())) {
        RefPtr<Object> held = GetCurrentValueByName(object, "Address");
        const IP4Address* heldAddress = ObjectCast<IP4Address>(held.Get());
        if (heldAddress != nullptr && broadcast->Compare(heldAddress) == 0) {
            return false;
        }
    } else if (HasValue(current)) {
        RefPtr<String> text = current->ToString();
        if (text != nullptr && broadcastText->Equals(text)) {
            return false;
        }
    }
    OpenForHost(iface);
    property->SetValue(broadcastText);
    return true;
}

// Links the address objects of a dial-up interface and then updates its direct route. The first
// run normally stops after linking, and the route follows in the run that the ended edit triggers.
void SHWardhol::UpdateDialUpObjects(Node* iface, const char* kind) {
    if (iface == nullptr || kind == nullptr) {
        return;
    }
    RefPtr<Object> name = GetCurrentValueByName(iface, "Name");
    NodeSet* document = iface->get_Document();
    NodeClass* ip4Class =
        document != nullptr ? document->FindNodeClassByName(Str("IP4Address")) : nullptr;
    if (ObjectCast<String>(name.Get()) == nullptr || ip4Class == nullptr) {
        return;
    }
    struct AddressEntry {
        const char* property;
        const char* suffix;
        const char* label;
    };
    // A client named wan gets wan_ip, wan_dns1 and wan_dns2.
    static const AddressEntry kAddresses[] = {
        {"IP", "_ip", "IP address"},
        {"DNS1", "_dns1", "Primary DNS server"},
        {"DNS2", "_dns2", "Secondary DNS server"},
    };
    RefPtr<String> kindText = Str(kind);
    for (const AddressEntry& entry : kAddresses) {
        // One format call with the names as arguments: braces in a name stay as they are.
        RefPtr<String> comment = String::Format("{0} received from {1} client {2}.",
                                                Str(entry.label).Get(), kindText.Get(), name.Get());
        // The null address text leaves objects already linked with the address they hold.
        UpdateGeneratedAddress(iface, Str(entry.property), Str(entry.suffix), comment, nullptr,
                               ip4Class);
    }
    if (iface->HasFlag(kNodeEditing)) {
        // The edit's change notification runs the interface's helper again.
        iface->EndEdit();
        return;
    }
    RefPtr<Object> autoRoute = GetCurrentValueByName(iface, "AutoInterfaceNetworkRoute");
    RefPtr<Object> network = GetCurrentValueByName(iface, "Network");
    RefPtr<Object> metric = GetCurrentValueByName(iface, "Metric");
    RefPtr<Node> table = FindMainRoutingTable(document);
    const Boolean* autoFlag = ObjectCast<Boolean>(autoRoute.Get());
    // As with the tunnels, a missing value keeps the existing route; an explicit false for the
    // flag removes it.
    if (autoFlag == nullptr || ObjectCast<Node>(network.Get()) == nullptr ||
        ObjectCast<Int32>(metric.Get()) == nullptr || table == nullptr) {
        return;
    }
    UpdateDirectRoute(autoFlag->get_Value() ? "Route" : nullptr, table, iface,
                      ObjectCast<Node>(network.Get()), ObjectCast<Int32>(metric.Get()));
}

// ---------------------------------------------------------------------------------------------
// High Availability

bool SHWardhol::CheckInterfaceForHA(Node* iface) {
    // Reports what keeps an interface from running in an HA pair: transparent mode and a missing
    // private address. Both are examined in one pass, so the user sees both errors at once.
    // Without HA each interface passes.
    if (iface == nullptr || !SHWardroot::IsHAEnabled(iface->get_Document())) {
        return true;
    }
    bool ok = true;
    RefPtr<Object> autoSwitch = GetCurrentValueByName(iface, "AutoSwitchRoute");
    const Boolean* switchFlag = ObjectCast<Boolean>(autoSwitch.Get());
    if (switchFlag != nullptr && switchFlag->get_Value()) {
        ok = SetPropertyError(GetNodePropertyByName(iface, "AutoSwitchRoute"),
                              ErrorNoTransparentModeInHA());
    }
    if (!HasValue(GetCurrentValueByName(iface, "PrivateIP"))) {
        // A text that named nothing left the none: its resolver's error names the text.
        NodeProperty* privateIP = GetNodePropertyByName(iface, "PrivateIP");
        // An error already on the property is kept, because the general one would hide the text
        // that could not be resolved.
        ok = privateIP != nullptr && privateIP->get_Error() != nullptr
                 ? false
                 : SetPropertyError(privateIP, ErrorIPMissingInHA());
    }
    return ok;
}

namespace {

// The PCI copies are made on the master of an enabled pair, judged by the committed values.
bool OnCommittedMaster(NodeSet* document) {
    // Node ID 0 is the master. Using committed values keeps an unfinished change of the HA
    // settings from triggering copies.
    return SHWardroot::IsHAEnabledInVersion(document, kCommittedVersion) &&
           SHWardroot::FindHANodeIDOfVersion(document, kCommittedVersion) == 0;
}

}  // namespace

// Copies the PCI position of a device to the Ethernet interfaces that use it. Does nothing on a
// slave or without HA.
void SHWardhol::SyncEthernetHAPCI(Node* device) {
    if (device == nullptr || !OnCommittedMaster(device->get_Document())) {
        return;
    }
    RefPtr<ArrayList> related = device->GetRelated(true, true, false);
    for (int i = 0; related != nullptr && i < related->get_Count(); ++i) {
        Node* iface = ObjectCast<Node>(related->get_Item(i));
        // The related nodes may include others than the device's own interfaces, so both the class
        // and the current device value must match.
        if (iface == nullptr ||
            String::Compare(iface->get_NodeClass()->get_Name(), "Ethernet", false) != 0 ||
            GetCurrentValueByName(iface, "EthernetDevice").Get() != device) {
            continue;
        }
        // Bus, port and slot are written within one edit, so the interface is notified with all of
        // them in place.
        iface->BeginEdit();
        SetValueByName(iface, "HAPCIBus", GetCurrentValueByName(device, "PCIBus"));
        SetValueByName(iface, "HAPCIPort", GetCurrentValueByName(device, "PCIPort"));
        SetValueByName(iface, "HAPCISlot", GetCurrentValueByName(device, "PCISlot"));
        iface->EndEdit();
    }
}

void SHWardhol::SyncAllEthernetHAPCI(Node* node) {
    NodeSet* document = node != nullptr ? node->get_Document() : nullptr;
    NodeClass* ethernet =
        document != nullptr ? document->FindNodeClassByName(Str("Ethernet")) : nullptr;
    // The master test is repeated for each device later; making it here as well saves a walk
    // through the whole document on a slave.
    if (ethernet == nullptr || !OnCommittedMaster(document)) {
        return;
    }
    for (const RefPtr<Node>& iface : AllNodes(document)) {
        if (iface->get_NodeClass() != ethernet || IsDeleted(iface) ||
            iface->HasFlag(kNodeDisabled)) {
            continue;
        }
        // Goes through the device instead of the interface so that the copying rule stays in one
        // place. Two interfaces on one device merely repeat the same copy.
        RefPtr<Object> device = GetCurrentValueByName(iface, "EthernetDevice");
        if (Node* deviceNode = ObjectCast<Node>(device.Get())) {
            SyncEthernetHAPCI(deviceNode);
        }
    }
}

// Moves each live Ethernet's device from the old node's instance to the new one's when the new
// instance has no device. From ID 0 to 1, a device in instance 0 goes to instance 1, and what
// instance 1 held goes back to instance 0.
void SHWardhol::MoveEthernetDevices(NodeSet* document, int32_t oldID, int32_t newID) {
    NodeClass* ethernet = FindClass(document, "Ethernet");
    if (ethernet == nullptr || oldID == newID) {
        return;
    }
    const char* const kDevice = "EthernetDevice";
    for (const RefPtr<Node>& iface : AllNodes(document)) {
        if (iface->get_NodeClass() != ethernet || IsDeleted(iface) || iface->HasFlag(kNodeDisabled)) {
            continue;
        }
        RefPtr<Object> atNew = iface->GetValueAtByName(kDevice, kCommittedVersion, newID);
        if (ObjectCast<String>(atNew.Get()) != nullptr) {
            // While the other node ID was selected this instance kept its text unresolved; a
            // text that names a device is a device in place.
            if (NodeProperty* devices = GetNodePropertyByName(iface, kDevice)) {
                devices->ResolveReferences();
                // Read again because resolving may have replaced the text with the device itself.
                atNew = iface->GetValueAtByName(kDevice, kCommittedVersion, newID);
            }
        }
        // This reference keeps the device alive after the old instance is emptied, while the bare
        // pointer taken from it is still in use.
        RefPtr<Object> atOld = iface->GetValueAtByName(kDevice, kCommittedVersion, oldID);
        Node* device = ObjectCast<Node>(atOld.Get());
        // A device already in the new instance is left in place, and a missing or deleted one in
        // the old instance gives nothing to move.
        if (ObjectCast<Node>(atNew.Get()) != nullptr || device == nullptr || IsDeleted(device)) {
            continue;
        }
        const bool wasEditing = iface->HasFlag(kNodeEditing);
        if (!wasEditing) {
            iface->BeginEdit();
        }
        // Each instance is emptied before it is filled, and it is filled just when the emptying
        // was accepted.
        if (iface->SetValueAtByName(kDevice, newID, DBNull::Value)) {
            iface->SetValueAtByName(kDevice, newID, device);
        }
        // A none value is refused, and the instance then stays empty.
        if (iface->SetValueAtByName(kDevice, oldID, DBNull::Value)) {
            iface->SetValueAtByName(kDevice, oldID, atNew);
        }
        // An edit that was open before the move stays open for its owner to end.
        if (!wasEditing) {
            iface->EndEdit();
        }
    }
}
