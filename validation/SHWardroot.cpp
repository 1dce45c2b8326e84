/*
 * Answers questions about address objects, reads the High Availability state of a document and
 * hands out the helpers that validate nodes or supply defaults for the base schema's classes. A
 * function call from the schema first tries the address predicates here and goes on to SHCommon
 * when the name is not one of them. A predicate dispatches on the node's class: a single address
 * is judged directly, a High Availability address through the instance its class helper picks, and
 * a group by walking its members. That instance comes from the node ID read from the document's
 * HighAvailability node, so address answers can depend on the High Availability settings.
 */
#include "validation/SHWardroot.h"

#include <algorithm>
#include <vector>

#include "schemaengine/nodes/Node.h"
#include "schemaengine/nodes/NodeProperty.h"
#include "schemaengine/nodes/NodePropertyValueCollection.h"
#include "schemaengine/nodes/NodeSet.h"
#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/DBNull.h"
#include "schemaengine/runtime/Error.h"
#include "schemaengine/runtime/NodeEngine.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/ValueTypes.h"
#include "schemaengine/schema/IP4Address.h"
#include "schemaengine/schema/NodeClass.h"
#include "schemaengine/schema/NodeClassProperty.h"
#include "validation/HostHelpers.h"

using namespace validation;

// ---------------------------------------------------------------------------------------------
// Address predicates

namespace validation {

namespace {

struct PredicateEntry {
    const char* name;
    AddressPredicate predicate;
};

// The names under which CallFunction offers the predicates. A name missing here is passed on to
// SHCommon, so a new predicate needs an entry as well as its case in the classifying functions.
constexpr PredicateEntry kPredicates[] = {
    {"IsHost", AddressPredicate::IsHost},         {"IsRange", AddressPredicate::IsRange},
    {"IsNet", AddressPredicate::IsNet},           {"IsDNS", AddressPredicate::IsDNS},
    {"IsUA", AddressPredicate::IsUA},             {"IsHostList", AddressPredicate::IsHostList},
    {"IsRangeList", AddressPredicate::IsRangeList}, {"IsNetList", AddressPredicate::IsNetList},
};

// Maps a list form to the form each member is judged by, and leaves the rest as they are.
// ClassifyAddressValue has no case for the list forms, so one passed on without this step would be
// answered false for every address.
AddressPredicate SingleForm(AddressPredicate predicate) {
    switch (predicate) {
    case AddressPredicate::IsHostList:
        return AddressPredicate::IsHost;
    case AddressPredicate::IsRangeList:
        return AddressPredicate::IsRange;
    case AddressPredicate::IsNetList:
        return AddressPredicate::IsNet;
    default:
        return predicate;
    }
}

// Stands for the addresses of authenticated users rather than fixed addresses.
bool CarriesUserAuthMark(const Node* node) {
    // A value of any type in UserAuthGroups is enough, while NoDefinedCredentials has to be a
    // Boolean that is true.
    if (HasValue(GetCurrentValueByName(node, "UserAuthGroups"))) {
        return true;
    }
    RefPtr<Object> noCredentials = GetCurrentValueByName(node, "NoDefinedCredentials");
    const Boolean* flag = ObjectCast<Boolean>(noCredentials.Get());
    return flag != nullptr && flag->get_Value();
}

// The group's own mark: its members are then not looked at.
bool GroupIsMarked(const Node* group) {
    // Either mark settles the whole group: enter() then takes the answer true for IsUA and false
    // for every other predicate.
    return IsTrueValue(GetCurrentValueByName(group, "NoDefinedCredentials")) ||
           HasValue(GetCurrentValueByName(group, "UserAuthGroups"));
}

// One address object judged by a single predicate. Anything that is not an object with an
// address value is judged false.
bool ClassifyAddressValue(Object* object, AddressPredicate predicate) {
    Node* node = ObjectCast<Node>(object);
    if (node == nullptr) {
        return false;
    }
    RefPtr<Object> value = GetCurrentValueByName(node, "Address");
    const IP4Address* address = ObjectCast<IP4Address>(value.Get());
    // This comes before the user mark is read, so a marked object without an address value is not
    // IsUA either.
    if (address == nullptr) {
        return false;
    }
    // For IsUA the mark alone decides, whatever kind of address the object holds.
    if (predicate == AddressPredicate::IsUA) {
        return CarriesUserAuthMark(node);
    }
    const uint32_t kind = address->GetKind();
    bool fits = false;
    // Kinds are compared as whole values, not as bit masks. Kind 2, for example, passes IsRange
    // and IsNet but not IsHost, kind 4 passes only IsRange, and kind 1 passes all three.
    switch (predicate) {
    case AddressPredicate::IsHost:
        fits = kind == 1;
        break;
    case AddressPredicate::IsRange:
        fits = kind == 1 || kind == 2 || kind == 4;
        break;
    case AddressPredicate::IsNet:
        fits = kind == 1 || kind == 2;
        break;
    case AddressPredicate::IsDNS:
        fits = kind == 8;
        break;
    default:
        break;
    }
    // A marked object is none of the fixed forms; the mark is read only when the form fits.
    return fits && !CarriesUserAuthMark(node);
}

// The pointer answered is kept alive by the holder, which the caller must keep for as long as it
// uses the members. Null when Members is not a collection.
NodePropertyValueCollection* MembersOf(const Node* group, RefPtr<Object>* holder) {
    *holder = GetCurrentValueByName(group, "Members");
    return ObjectCast<NodePropertyValueCollection>(holder->Get());
}

// A group's members, depth first, with one list of visited groups for the whole walk. IsUA
// holds when the first member or nested group found true; the other predicates fail at the
// first member or nested group found false. A group met again counts as false. The walk keeps
// its own stack, so a deep nesting of groups cannot exhaust the thread's stack.
bool ClassifyAddressGroup(Node* root, AddressPredicate predicate) {
    const bool isUA = predicate == AddressPredicate::IsUA;
    // The answer that ends the walk at once: true for IsUA, false for the others.
    const bool decisive = isUA;
    // One group being walked: the holder owns the collection that members points to, and next is
    // the index of the member to look at when the walk comes back to this group.
    struct Frame {
        RefPtr<Object> holder;
        NodePropertyValueCollection* members;
        int next;
    };
    std::vector<Frame> stack;
    // Never shortened when a group is finished, so it catches repeats across branches as well as
    // cycles. If A holds B and C and both hold D, the second meeting with D ends IsNet with false,
    // while for IsUA it merely adds nothing.
    std::vector<const Node*> visited;

    // Enters a group: false when it decides the walk, true when the walk goes on (its members
    // pushed, or its own answer not deciding).
    auto enter = [&](Node* group, bool* decided) {
        RefPtr<Object> holder;
        NodePropertyValueCollection* members = MembersOf(group, &holder);
        bool answer;
        if (members == nullptr) {
            answer = false;
        } else if (std::find(visited.begin(), visited.end(), group) != visited.end()) {
            answer = false;
        } else {
            // Recorded before the mark is read, so a marked group also counts as a repeat when it
            // is met again.
            visited.push_back(group);
            if (GroupIsMarked(group)) {
                answer = isUA;
            } else {
                // Moving the holder hands over its reference without touching the collection, so
                // members stays valid.
                stack.push_back(Frame{std::move(holder), members, 0});
                *decided = false;
                return;
            }
        }
        *decided = answer == decisive;
    };

    bool decided = false;
    enter(root, &decided);
    if (decided) {
        return decisive;
    }
    while (!stack.empty()) {
        // Fetched anew on each pass, because enter() may push a frame and so move the vector's
        // storage. The reference must not be used after that call.
        Frame& frame = stack.back();
        if (frame.next >= frame.members->get_Count()) {
            stack.pop_back();
            continue;
        }
        // The index advances before the member is judged, so the walk resumes at the following
        // member once a nested group is done.
        Object* member = frame.members->get_Item(frame.next++);
        // An empty slot neither passes nor fails; it is left out of the answer.
        if (!HasValue(member)) {
            continue;
        }
        Node* memberNode = ObjectCast<Node>(member);
        if (memberNode != nullptr &&
            String::Compare(memberNode->get_NodeClass()->get_Name(), "IP4Group", false) == 0) {
            enter(memberNode, &decided);
            if (decided) {
                return decisive;
            }
            continue;
        }
        if (ClassifyAddressValue(member, predicate) == decisive) {
            return decisive;
        }
    }
    // Nothing decided the walk. A group without members is therefore true for IsNetList and false
    // for IsUA.
    return !decisive;
}

}  // namespace

// The predicate is written only when the name is found; callers must test the result before
// reading it.
bool FindAddressPredicate(const String* name, AddressPredicate* predicate) {
    for (const PredicateEntry& entry : kPredicates) {
        if (String::Compare(name, entry.name, true) == 0) {
            *predicate = entry.predicate;
            return true;
        }
    }
    return false;
}

// A lone address also satisfies the list forms: IsHostList on an IP4Address is judged as IsHost.
// Anything that is not a node is false.
bool ClassifyAddressObject(Object* object, AddressPredicate predicate) {
    Node* node = ObjectCast<Node>(object);
    if (node == nullptr) {
        return false;
    }
    const String* className = node->get_NodeClass()->get_Name();
    if (String::Compare(className, "IP4Address", true) == 0) {
        return ClassifyAddressValue(node, SingleForm(predicate));
    }
    if (String::Compare(className, "IP4HAAddress", true) == 0) {
        // The address object of this cluster node: the class helper picks the instance.
        NodeProperty* address = GetNodePropertyByName(node, "Address");
        if (address == nullptr) {
            return false;
        }
        // GetValue is used here instead of the current-value lookup so that the instance is
        // resolved first; the result must itself be an address object, which is then judged like
        // any other.
        RefPtr<Object> target = address->GetValue();
        return ObjectCast<Node>(target.Get()) != nullptr &&
               ClassifyAddressValue(target.Get(), SingleForm(predicate));
    }
    if (String::Compare(className, "IP4Group", true) == 0) {
        switch (predicate) {
        case AddressPredicate::IsHost:
        case AddressPredicate::IsRange:
        case AddressPredicate::IsNet:
        case AddressPredicate::IsDNS: {
            // A single form needs exactly one member that is not excluded.
            RefPtr<Object> holder;
            NodePropertyValueCollection* members = MembersOf(node, &holder);
            // Only the outer group is counted. If its one member is a nested group of three hosts,
            // the walk below still answers true for IsHost.
            if (members == nullptr || members->get_Count() != 1 || members->IsExcluded(0)) {
                return false;
            }
            return ClassifyAddressGroup(node, predicate);
        }
        default:
            return ClassifyAddressGroup(node, SingleForm(predicate));
        }
    }
    // Other classes derived from Address can answer only IsUA, and still need an address value to
    // do so.
    return predicate == AddressPredicate::IsUA && DerivesFrom(node->get_NodeClass(), "Address") &&
           ClassifyAddressValue(node, AddressPredicate::IsUA);
}

}  // namespace validation

// ---------------------------------------------------------------------------------------------
// High Availability

namespace {

RefPtr<Node> FindHighAvailability(NodeSet* document) {
    RefPtr<String> path = String::New("HighAvailability");
    return FindNode(document, path);
}

bool BooleanIsTrue(const Object* value) {
    // The cast only satisfies ObjectCast; the value is not changed.
    const Boolean* flag = ObjectCast<Boolean>(const_cast<Object*>(value));
    return flag != nullptr && flag->get_Value();
}

// A null version means the current value. Only NodeID is taken from the given version; Enabled is
// read at its current value, so the answer is 0 for any version while High Availability is off.
int32_t NodeIDOf(NodeSet* document, const uint32_t* version) {
    RefPtr<Node> ha = FindHighAvailability(document);
    if (ha == nullptr || !BooleanIsTrue(GetCurrentValueByName(ha, "Enabled"))) {
        return 0;
    }
    RefPtr<String> name = String::New("NodeID");
    RefPtr<Object> id = version != nullptr ? ha->GetPropertyValue(name, *version)
                                           : GetCurrentValue(ha, name);
    RefPtr<Int32> number = Int32::Box(id.Get());
    // A missing ID gives 0, the same answer as High Availability being off, so callers cannot tell
    // the two apart.
    return number != nullptr ? number->get_Value() : 0;
}

}  // namespace

bool SHWardroot::IsHAEnabled(NodeSet* document) {
    RefPtr<Node> ha = FindHighAvailability(document);
    return ha != nullptr && BooleanIsTrue(GetCurrentValueByName(ha, "Enabled"));
}

bool SHWardroot::IsHAEnabledInVersion(NodeSet* document, uint32_t version) {
    // The node is looked up in the document as it stands; only its Enabled value belongs to the
    // given version.
    RefPtr<Node> ha = FindHighAvailability(document);
    RefPtr<String> name = String::New("Enabled");
    return ha != nullptr && BooleanIsTrue(ha->GetPropertyValue(name, version));
}

int32_t SHWardroot::FindHANodeID(NodeSet* document) { return NodeIDOf(document, nullptr); }

int32_t SHWardroot::FindHANodeIDOfVersion(NodeSet* document, uint32_t version) {
    return NodeIDOf(document, &version);
}

// ---------------------------------------------------------------------------------------------
// The schema helper

RefPtr<String> SHWardroot::GetName() { return String::New("Wardroot"); }
RefPtr<String> SHWardroot::GetVersion() { return String::New("1.06.00"); }

// Predicates are matched first and so take precedence over a function of the same name in
// SHCommon. They take no arguments, as the object judged is the node the function is called on.
RefPtr<Object> SHWardroot::CallFunction(const String* name, NodeSet* document, NodeClass* nodeClass,
                                        Object* node, ArrayList* arguments, bool typeCheckOnly,
                                        RefPtr<Error>* error) {
    AddressPredicate predicate;
    if (FindAddressPredicate(name, &predicate)) {
        if (!CheckArgumentCount(name, arguments, 0, error)) {
            return nullptr;
        }
        if (typeCheckOnly) {
            // With no class known yet the check passes; the real call then answers false for an
            // object that does not fit.
            if (nodeClass == nullptr || DerivesFrom(nodeClass, "Address")) {
                return BooleanResult(true);
            }
            return FailCall(error, ErrorBadParameterType(name, 1, String::New("Address").Get()));
        }
        return BooleanResult(ClassifyAddressObject(node, predicate));
    }
    // An error already recorded by the caller stops the call here, so it is kept and not
    // overwritten. Error::NoMessage does not count as one.
    if (error != nullptr && *error != nullptr && *error != Error::NoMessage) {
        return nullptr;
    }
    return SHCommon::CallFunction(name, document, nodeClass, node, arguments, typeCheckOnly, error);
}

// ---------------------------------------------------------------------------------------------
// Class helpers

namespace {

// Only the type E-Mail needs an address. A missing, non-text or empty address is refused alike,
// and the error is set on EMailAddress.
class IDHelper : public NodeClassHelper {
    ENGINE_OBJECT_AS(IDHelper, NodeClassHelper)

public:
    bool Validate(Node* node) override {
        RefPtr<Object> type = GetCurrentValueByName(node, "Type");
        const String* typeText = ObjectCast<String>(type.Get());
        if (typeText == nullptr || String::Compare(typeText, "E-Mail", false) != 0) {
            return true;
        }
        RefPtr<Object> address = GetCurrentValueByName(node, "EMailAddress");
        const String* addressText = ObjectCast<String>(address.Get());
        if (addressText != nullptr && addressText->get_Length() > 0) {
            return true;
        }
        return SetPropertyError(GetNodePropertyByName(node, "EMailAddress"),
                                ErrorCustom(String::New("No E-Mail address specified").Get()));
    }
};

// A flag that is not a Boolean counts as absent.
const Boolean* FlagOf(const Node* node, const char* name, RefPtr<Object>* holder) {
    *holder = GetCurrentValueByName(node, name);
    // Points into the object kept by the holder, so it is valid only as long as the holder is.
    return ObjectCast<Boolean>(holder->Get());
}

bool AnyFlagTrue(const Node* node, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        RefPtr<Object> holder;
        const Boolean* flag = FlagOf(node, name, &holder);
        if (flag != nullptr && flag->get_Value()) {
            return true;
        }
    }
    return false;
}

bool HasOption(NodeSet* document, const char* option) {
    RefPtr<String> name = String::New(option);
    // Without a document, no option counts as set.
    return document != nullptr && document->HasOption(name);
}

// Checks encryption, then integrity, then key sizes, and stops at the first failure, so one pass
// reports a single error.
class AlgorithmsHelper : public NodeClassHelper {
    ENGINE_OBJECT_AS(AlgorithmsHelper, NodeClassHelper)

public:
    bool Validate(Node* node) override {
        NodeSet* document = node->get_Document();
        // NULLEnabled counts as a choice of encryption. SDT2Enabled counts only when the document
        // has the option; without it, a node with just that flag set is refused.
        const bool encryption =
            AnyFlagTrue(node, {"NULLEnabled", "DESEnabled", "DES3Enabled", "AESEnabled",
                               "BlowfishEnabled", "TwofishEnabled", "CAST128Enabled"}) ||
            (HasOption(document, "SDT_ENCRYPTION") && AnyFlagTrue(node, {"SDT2Enabled"}));
        if (!encryption) {
            return SetPropertyError(GetNodePropertyByName(node, "NULLEnabled"),
                                    ErrorNoEncryptionAlgorithm());
        }
        const bool integrity = AnyFlagTrue(node, {"MD5Enabled", "SHA1Enabled"}) ||
                               (HasOption(document, "IKEV2") && AnyFlagTrue(node, {"XCBCEnabled"}));
        if (!integrity) {
            return SetPropertyError(GetNodePropertyByName(node, "MD5Enabled"),
                                    ErrorNoIntegrityAlgorithm());
        }
        // Key sizes are checked whether or not their cipher is enabled.
        for (const char* keySize : {"BlowfishKeySize", "TwofishKeySize"}) {
            RefPtr<Int32> bits = Int32::Box(GetCurrentValueByName(node, keySize).Get());
            // A key size of 128 leaves no remainder and passes, 100 leaves 4 and is refused. A
            // size that is not given passes.
            if (bits != nullptr && bits->get_Value() % 8 != 0) {
                return SetPropertyError(GetNodePropertyByName(node, keySize),
                                        ErrorNotDivisibleByEight());
            }
        }
        return true;
    }
};

class HAAddressHelper : public NodeClassHelper {
    ENGINE_OBJECT_AS(HAAddressHelper, NodeClassHelper)

public:
    // The master uses the first address, the slave the second.
    int32_t GetInstanceIndex(NodeSet* document, NodeClassProperty*) override {
        // The node ID serves directly as the index, so with High Availability off the result is 0
        // and the first address is used.
        return SHWardroot::FindHANodeID(document);
    }
};

class AddressHelper : public NodeClassHelper {
    ENGINE_OBJECT_AS(AddressHelper, NodeClassHelper)

public:
    // The active address is known only on the gateway.
    RefPtr<Object> GetDynamicValue(NodeProperty*) override { return RefPtr<Object>(DBNull::Value); }
};

// Overrides nothing; classes listed with it get a helper with the base behaviour where an unlisted
// class gets null.
class PlainHelper : public NodeClassHelper {
    ENGINE_OBJECT_AS(PlainHelper, NodeClassHelper)
};

class BannerHelper : public NodeClassHelper {
    ENGINE_OBJECT_AS(BannerHelper, NodeClassHelper)

public:
    // Each page's default is the page of its name in the resource container.
    RefPtr<Object> GetDefault(NodeClassProperty* definition) override {
        const String* name = definition->get_Name();
        // Name has no page behind it, so it gets no default.
        if (String::Compare(name, "Name", true) == 0) {
            return nullptr;
        }
        // A property called X is looked up as BannerFiles/X.html, so renaming a property means
        // renaming its resource too.
        RefPtr<String> key =
            String::Concat(String::New("BannerFiles/").Get(), name, String::New(".html").Get());
        RefPtr<String> page;
        if (NodeEngine::GetStringResource(key, &page) && page != nullptr) {
            return page;
        }
        return String::New("(not found)");
    }
};

class SMTPReceiverHelper : public NodeClassHelper {
    ENGINE_OBJECT_AS(SMTPReceiverHelper, NodeClassHelper)

public:
    RefPtr<Object> GetDefault(NodeClassProperty* definition) override {
        if (String::Compare(definition->get_Name(), "Subject", true) == 0) {
            return String::New("Log event from Norvellen Wardhollow");
        }
        return nullptr;
    }
};

// Gives every helper type a function of one signature, so that the table below can hold them as
// plain pointers.
template <class Helper>
RefPtr<NodeClassHelper> Make() {
    return RefPtr<NodeClassHelper>(new Helper());
}

struct HelperEntry {
    const char* className;
    RefPtr<NodeClassHelper> (*make)();
};

constexpr HelperEntry kHelpers[] = {
    {"ID", &Make<IDHelper>},
    {"IKEAlgorithms", &Make<AlgorithmsHelper>},
    {"IPsecAlgorithms", &Make<AlgorithmsHelper>},
    {"IP4HAAddress", &Make<HAAddressHelper>},
    {"IP4Address", &Make<AddressHelper>},
    {"LDAPServer", &Make<PlainHelper>},
    {"HTTPAuthBanners", &Make<BannerHelper>},
    {"HTTPALGBanners", &Make<BannerHelper>},
    {"LogReceiverSMTP", &Make<SMTPReceiverHelper>},
    {"SSHClientKey", &Make<PlainHelper>},
};

}  // namespace

// Matches the class's own name, not its base classes, so a derived class needs its own entry. Each
// call makes a new helper, and null means that the class has none here.
RefPtr<NodeClassHelper> SHWardroot::CreateClassHelper(NodeClass* nodeClass) {
    if (nodeClass == nullptr) {
        return nullptr;
    }
    for (const HelperEntry& entry : kHelpers) {
        if (String::Compare(nodeClass->get_Name(), entry.className, true) == 0) {
            return entry.make();
        }
    }
    return nullptr;
}
