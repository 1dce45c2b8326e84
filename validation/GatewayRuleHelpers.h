// Class helpers of the gateway schema for rules, settings and devices: the checks of the
// daylight-saving dates, address translation to a new port, static ARP entries and
// authentication rules; the lock on the main routing table; and the COM-port devices, which
// only a software gateway may add, delete or move to another port. SHWardhol's factory hands
// them out by class name.
#pragma once

#include "schemaengine/runtime/Object.h"

class NodeClassHelper;
class NodeSet;

namespace validation {

RefPtr<NodeClassHelper> MakeRoutingTableHelper();
RefPtr<NodeClassHelper> MakeDateTimeHelper();
RefPtr<NodeClassHelper> MakeIPRuleHelper();
RefPtr<NodeClassHelper> MakeARPHelper();
RefPtr<NodeClassHelper> MakeUserAuthRuleHelper();
RefPtr<NodeClassHelper> MakeUserHelper();
RefPtr<NodeClassHelper> MakeCOMPortDeviceHelper();

// The document's hardware model is "SOFTWARE" (letter case ignored); false without one.
bool IsSoftwareGateway(const NodeSet* document);

}  // namespace validation
