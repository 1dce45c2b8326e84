// The schema helper of the base schema: the address predicates that reference conditions use
// to say what kind of address object a reference may point to, the class helpers of the base
// classes (IDs, algorithms, cluster addresses, banners, log receivers) and the High
// Availability queries the gateway's helpers rely on.
#pragma once

#include <cstdint>

#include "validation/SHCommon.h"

class SHWardroot : public SHCommon {
    ENGINE_OBJECT(SHWardroot)

public:
    SHWardroot() = default;

    RefPtr<String> GetName() override;
    RefPtr<String> GetVersion() override;
    RefPtr<Object> CallFunction(const String* name, NodeSet* document, NodeClass* nodeClass,
                                Object* node, ArrayList* arguments, bool typeCheckOnly,
                                RefPtr<Error>* error) override;
    RefPtr<NodeClassHelper> CreateClassHelper(NodeClass* nodeClass) override;

    // High Availability, read from the document's "HighAvailability" object.
    static bool IsHAEnabled(NodeSet* document);
    static bool IsHAEnabledInVersion(NodeSet* document, uint32_t version);
    // 0 for the master, 1 for the slave; 0 unless HA is enabled and the node ID has a value.
    static int32_t FindHANodeID(NodeSet* document);
    // The node ID of the given version; "Enabled" is read in the current version.
    static int32_t FindHANodeIDOfVersion(NodeSet* document, uint32_t version);

protected:
    ~SHWardroot() override = default;
};

namespace validation {

enum class AddressPredicate { IsHost, IsRange, IsNet, IsDNS, IsUA, IsHostList, IsRangeList, IsNetList };

// False for a name that is not an address predicate (letter case ignored).
bool FindAddressPredicate(const String* name, AddressPredicate* predicate);
// What the predicate answers for an address object, an HA address or an address group.
bool ClassifyAddressObject(Object* node, AddressPredicate predicate);

}  // namespace validation
