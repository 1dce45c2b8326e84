/*
 * Per-class rules for the nodes of a gateway configuration, hooked into the schema engine through
 * subclasses of NodeClassHelper. Validate inspects a node's current values and stops at the first
 * broken rule, attaching the error to a property through Fail; OnChanged locks properties, and
 * CanAdd and CanDelete refuse structural edits. The helpers keep no fields of their own, so an
 * outcome depends on the node passed in, its document and the nodes it refers to. The classes are
 * local to this source, and other code obtains them through the Make functions at the end.
 */
#include "validation/GatewayRuleHelpers.h"

#include <cstring>

#include "schemaengine/nodes/Node.h"
#include "schemaengine/nodes/NodeProperty.h"
#include "schemaengine/nodes/NodeSet.h"
#include "schemaengine/runtime/Error.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/ValueTypes.h"
#include "schemaengine/schema/NodeClass.h"
#include "schemaengine/schema/NodeClassProperty.h"
#include "schemaengine/schema/SchemaHelper.h"
#include "validation/HostHelpers.h"

namespace validation {

namespace {

// The text of a present value; none for none and DBNull.
RefPtr<String> TextOf(const Object* value) {
    return HasValue(value) ? value->ToString() : nullptr;
}

// The match is exact, including case. A missing value matches no text, so callers that treat
// "missing" differently must test HasValue first.
bool TextIs(const Object* value, const char* expected) {
    RefPtr<String> text = TextOf(value);
    return text != nullptr && std::strcmp(text->get_Text(), expected) == 0;
}

// A missing value or one of another type counts as false. The const_cast only serves the type
// test; the value is read, not changed.
bool IsTrueBoolean(const Object* value) {
    const Boolean* flag = ObjectCast<Boolean>(const_cast<Object*>(value));
    return flag != nullptr && flag->get_Value();
}

// Hands back the result of SetPropertyError, which the Validate methods return as their own
// verdict.
bool Fail(const Node* node, const char* property, RefPtr<Error> error) {
    return SetPropertyError(GetNodePropertyByName(node, property), error);
}

// Of the main routing table only the balancing setting stays open to edits.
class RoutingTableHelper : public NodeClassHelper {
    ENGINE_OBJECT_AS(RoutingTableHelper, NodeClassHelper)

public:
    void OnChanged(Node* table) override {
        RefPtr<String> name = table != nullptr ? table->GetName(CurrentVersion(table)) : nullptr;
        if (name == nullptr || String::Compare(name, "main", true) != 0) {
            return;
        }
        for (int i = 0; i < table->get_PropertyCount(); ++i) {
            NodeProperty* property = table->GetNodePropertyAt(i);
            // A property without a definition has no name to compare, so it is left as it is.
            if (property != nullptr && property->get_Definition() != nullptr &&
                String::Compare(property->get_Definition()->get_Name(), "RouteBalancing", true) != 0) {
                property->SetExcluded(true);
            }
        }
    }
};

// 29 February is never a valid daylight-saving date.
bool IsValidDayOfMonth(int32_t month, int32_t day) {
    static const int32_t kLastDay[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month test must come first because it keeps the index within 0 to 11. Month 4, day 31
    // reads kLastDay[3] = 30 and fails; month 13 fails before the table is touched.
    return month >= 1 && month <= 12 && day >= 1 && day <= kLastDay[month - 1];
}

// A date whose month or day is missing is left to the property checks.
bool IsValidDate(const Node* node, const char* monthProperty, const char* dayProperty) {
    // These two references must outlive the raw Int32 pointers taken from them below.
    RefPtr<Object> month = GetCurrentValueByName(node, monthProperty);
    RefPtr<Object> day = GetCurrentValueByName(node, dayProperty);
    const Int32* monthValue = ObjectCast<Int32>(month.Get());
    const Int32* dayValue = ObjectCast<Int32>(day.Get());
    return monthValue == nullptr || dayValue == nullptr ||
           IsValidDayOfMonth(monthValue->get_Value(), dayValue->get_Value());
}

// Each date is checked for itself; their order is not.
class DateTimeHelper : public NodeClassHelper {
    ENGINE_OBJECT_AS(DateTimeHelper, NodeClassHelper)

public:
    bool Validate(Node* node) override {
        // The start date is checked first, so when both dates are wrong only the start is
        // reported. The error goes on the day property even if the month is what is out of range.
        if (!IsValidDate(node, "DSTStartMonth", "DSTStartDay")) {
            return Fail(node, "DSTStartDay", ErrorInvalidDayOfMonth());
        }
        if (!IsValidDate(node, "DSTEndMonth", "DSTEndDay")) {
            return Fail(node, "DSTEndDay", ErrorInvalidDayOfMonth());
        }
        return true;
    }
};

// Address translation to a new port works only for a TCP/UDP service with single port ranges.
class IPRuleHelper : public NodeClassHelper {
    ENGINE_OBJECT_AS(IPRuleHelper, NodeClassHelper)

public:
    bool Validate(Node* rule) override {
        RefPtr<Object> action = GetCurrentValueByName(rule, "Action");
        // The port checks below are skipped for an action other than SAT, and for SAT with no new
        // port. SAT with a SATTranslateToPort of 8080 goes on to them.
        if (HasValue(action) &&
            (!TextIs(action, "SAT") || !HasValue(GetCurrentValueByName(rule, "SATTranslateToPort")))) {
            return true;
        }
        // A rule without an action is checked as one that translates to a new port.
        RefPtr<Object> serviceValue = GetCurrentValueByName(rule, "Service");
        Node* service = ObjectCast<Node>(serviceValue.Get());
        if (service == nullptr) {
            // An unresolved reference is reported by the reference check.
            return false;
        }
        // The class is settled before the port properties are looked up by name. The errors are
        // put on the rule rather than on the service, which is a separate node.
        if (String::Compare(service->get_NodeClass()->get_Name(), "ServiceTCPUDP", false) != 0) {
            return Fail(rule, "Service", ErrorSATPortRedirOnlyTCPUDP());
        }
        if (HasPortList(service, "SourcePorts")) {
            return Fail(rule, "SATTranslateToPort", ErrorSATNewPortSourceOnlyTCPUDP());
        }
        if (HasPortList(service, "DestinationPorts")) {
            return Fail(rule, "SATTranslateToPort", ErrorSATNewPortDestOnlyTCPUDP());
        }
        return true;
    }

private:
    // Looks for a comma in the property's text: "80,443" is a list, while "80" and "80-90" are
    // not. A missing property or text counts as no list.
    static bool HasPortList(const Node* service, const char* name) {
        NodeProperty* property = GetNodePropertyByName(service, name);
        RefPtr<String> text = property != nullptr ? property->ToString() : nullptr;
        return text != nullptr && std::strchr(text->get_Text(), ',') != nullptr;
    }
};

// A static entry may not be bound to an interface group; entries in another mode, or with none,
// pass unchecked.
class ARPHelper : public NodeClassHelper {
    ENGINE_OBJECT_AS(ARPHelper, NodeClassHelper)

public:
    bool Validate(Node* entry) override {
        if (!TextIs(GetCurrentValueByName(entry, "Mode"), "Static")) {
            return true;
        }
        RefPtr<Object> iface = GetCurrentValueByName(entry, "Interface");
        const Node* node = ObjectCast<Node>(iface.Get());
        // Testing derivation also catches classes based on InterfaceGroup. An interface that is
        // missing or not a node passes here.
        if (node != nullptr && DerivesFrom(node->get_NodeClass(), "InterfaceGroup")) {
            return Fail(entry, "Interface", ErrorNoInterfaceGroupsForStaticARP());
        }
        return true;
    }
};

// PPP needs an authentication method; web authentication must not take the port of the web
// interface (judged by its committed settings).
class UserAuthRuleHelper : public NodeClassHelper {
    ENGINE_OBJECT_AS(UserAuthRuleHelper, NodeClassHelper)

public:
    bool Validate(Node* rule) override {
        RefPtr<Object> agent = GetCurrentValueByName(rule, "Agent");
        if (TextIs(agent, "PPP")) {
            for (const char* method : {"PPPAuthNoAuth", "PPPAuthPAP", "PPPAuthCHAP", "PPPAuthMSCHAP",
                                       "PPPAuthMSCHAPv2"}) {
                // One enabled method is enough, and PPPAuthNoAuth counts as one, so the error
                // needs all five to be off or missing.
                if (IsTrueBoolean(GetCurrentValueByName(rule, method))) {
                    return true;
                }
            }
            return Fail(rule, "PPPAuthNoAuth", ErrorNoPPPAuth());
        }
        const bool http = TextIs(agent, "HTTP");
        if (!http && !TextIs(agent, "HTTPS")) {
            return true;
        }
        NodeSet* document = rule->get_Document();
        // The web interface's ports can only be looked up through the document, so a detached rule
        // fails here without an error being set.
        if ((rule->get_State() & kStateDetached) != 0 || document == nullptr) {
            return false;
        }
        RefPtr<Node> settings = document->FindNode("RemoteMgmtSettings");
        if (settings == nullptr) {
            return false;
        }
        RefPtr<Object> port = GetPropertyValueByName(
            settings, http ? "WWWSrv_HTTPPort" : "WWWSrv_HTTPSPort", kCommittedVersion);
        const Int32* number = ObjectCast<Int32>(port.Get());
        // Each agent is compared only with its own protocol's port: HTTP fails if WWWSrv_HTTPPort
        // is 80 and passes if it is 8080. A missing port setting passes.
        if (number != nullptr && number->get_Value() == (http ? 80 : 443)) {
            return Fail(rule, "Agent", http ? ErrorHTTPPortCollision() : ErrorHTTPSPortCollision());
        }
        return true;
    }
};

// The empty override keeps the base class's change handling from running for these nodes.
class UserHelper : public NodeClassHelper {
    ENGINE_OBJECT_AS(UserHelper, NodeClassHelper)

public:
    void OnChanged(Node*) override {}
};

// A null document is refused too. The return value carries the refusal; the message is built only
// if the caller supplied an error slot that wants one.
bool RefuseUnlessSoftware(const NodeSet* document, RefPtr<Error>* error, const char* text) {
    if (IsSoftwareGateway(document)) {
        return true;
    }
    if (error != nullptr && Error::WantsMessage(*error)) {
        *error = ErrorCustom(String::New(text));
    }
    return false;
}

// The COM ports belong to the hardware; only a software gateway may change them.
class COMPortDeviceHelper : public NodeClassHelper {
    ENGINE_OBJECT_AS(COMPortDeviceHelper, NodeClassHelper)

public:
    void OnChanged(Node* device) override {
        if (device == nullptr) {
            return;
        }
        // Set before the gateway test, so it applies on hardware and software gateways alike.
        device->set_SaveMode(2);
        if (!IsSoftwareGateway(device->get_Document())) {
            if (NodeProperty* port = GetNodePropertyByName(device, "Port")) {
                port->SetExcluded(true);
            }
        }
    }
    bool CanAdd(NodeBase* parent, NodeClass*, RefPtr<Error>* error) override {
        return RefuseUnlessSoftware(parent != nullptr ? parent->get_Document() : nullptr, error,
                                    "Cannot add new COM-Port devices.");
    }
    bool CanDelete(Node* device, RefPtr<Error>* error) override {
        return RefuseUnlessSoftware(device != nullptr ? device->get_Document() : nullptr, error,
                                    "Cannot delete COM-Port devices.");
    }
};

}  // namespace

// A missing document or model gives false, so an unknown gateway is treated as hardware and its
// COM ports stay locked.
bool IsSoftwareGateway(const NodeSet* document) {
    const String* model = document != nullptr ? document->get_HardwareModel() : nullptr;
    return model != nullptr && String::Compare(model, "SOFTWARE", true) == 0;
}

// Each call creates a new helper, returned as the base type because the concrete classes are not
// visible outside.
RefPtr<NodeClassHelper> MakeRoutingTableHelper() { return RefPtr<NodeClassHelper>(new RoutingTableHelper()); }
RefPtr<NodeClassHelper> MakeDateTimeHelper() { return RefPtr<NodeClassHelper>(new DateTimeHelper()); }
RefPtr<NodeClassHelper> MakeIPRuleHelper() { return RefPtr<NodeClassHelper>(new IPRuleHelper()); }
RefPtr<NodeClassHelper> MakeARPHelper() { return RefPtr<NodeClassHelper>(new ARPHelper()); }
RefPtr<NodeClassHelper> MakeUserAuthRuleHelper() { return RefPtr<NodeClassHelper>(new UserAuthRuleHelper()); }
RefPtr<NodeClassHelper> MakeUserHelper() { return RefPtr<NodeClassHelper>(new UserHelper()); }
RefPtr<NodeClassHelper> MakeCOMPortDeviceHelper() { return RefPtr<NodeClassHelper>(new COMPortDeviceHelper()); }

}  // namespace validation
