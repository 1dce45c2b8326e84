// The schema helper of the gateway schema: the whole-document rule on dynamic-address clients,
// the factory of the gateway classes' helpers, and the operations those helpers share to keep
// the objects an interface derives (its direct and default routes, the address objects of its
// learnt addresses, its broadcast address) in step with the interface.
#pragma once

#include <cstdint>

#include "validation/SHCommon.h"

class IP4Address;
class Int32;

class SHWardhol : public SHCommon {
    ENGINE_OBJECT(SHWardhol)

public:
    SHWardhol() = default;

    RefPtr<String> GetName() override;
    RefPtr<String> GetVersion() override;
    // Of the five dynamic-address clients at most one may be enabled.
    bool ValidateDocument(NodeBase* root) override;
    RefPtr<NodeClassHelper> CreateClassHelper(NodeClass* nodeClass) override;

    // --- Shared by the gateway classes' helpers ---
    static RefPtr<Node> FindMainRoutingTable(NodeSet* document);
    static RefPtr<Node> FindDNSObject(NodeSet* document);
    // The first object of exactly the class (IP4Address when none is given) whose current name
    // is the name, letter case significant; deleted and disabled objects included.
    static RefPtr<Node> FindAddressObjectByName(NodeSet* document, const String* name,
                                                NodeClass* nodeClass);
    static Node* FindGeneratedNode(Node* generating, const String* tag);
    // Makes, refreshes or (without a class name) deletes the route the generating node derives
    // under the tag; the route kept or made is answered.
    static RefPtr<Node> UpdateGeneratedRoute(const char* className, NodeBase* parent, Node* iface,
                                             Node* network, Node* gateway, const Int32* metric,
                                             const String* tag, Node* generating,
                                             const String* comment);
    static RefPtr<Node> UpdateRoute(NodeBase* parent, Node* iface, Node* network, Node* gateway,
                                    const Int32* metric, const String* tag, Node* generating,
                                    const String* comment);
    static RefPtr<Node> UpdateDirectRoute(const char* className, NodeBase* table, Node* iface,
                                          Node* network, const Int32* metric);
    // Points the interface's property at the address object named after the interface, made
    // when missing; the interface's edit is left open for the caller.
    static void UpdateGeneratedAddress(Node* iface, const String* property, const String* suffix,
                                       const String* comment, const String* addressText,
                                       NodeClass* addressClass);
    // Whether the interface's "Broadcast" was changed to the last address of its network.
    static bool UpdateBroadcast(Node* iface);
    // kind: "PPPoE" or "L2TP/PPTP".
    static void UpdateDialUpObjects(Node* iface, const char* kind);
    static bool CheckInterfaceForHA(Node* iface);
    static void SyncAllEthernetHAPCI(Node* node);
    static void SyncEthernetHAPCI(Node* device);
    // When the HA node ID changes, each enabled Ethernet's device moves to the instance the new
    // node ID reads, unless that instance already names a device.
    static void MoveEthernetDevices(NodeSet* document, int32_t oldID, int32_t newID);

protected:
    ~SHWardhol() override = default;
};
