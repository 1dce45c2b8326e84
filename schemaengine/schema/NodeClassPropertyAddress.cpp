/*
 * Implements the property definitions whose values are IPv4 or Ethernet address objects. Text
 * becomes a value in ParseValue, which judges the syntax alone. For IPv4, CheckSingleValue then
 * tests the kind of the parsed address against m_kinds, the mask that ReadTypeAttributes builds
 * from the property element. Attributes must therefore be read before values are checked. The
 * Ethernet definition reads no attributes of its own.
 */
#include "schemaengine/schema/NodeClassPropertyAddress.h"

#include "schemaengine/runtime/Error.h"
#include "schemaengine/runtime/NodeParser.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/schema/ErrorCell.h"
#include "schemaengine/schema/EthernetAddress.h"
#include "schemaengine/schema/IP4Address.h"

namespace {

RefPtr<String> Lit(const char* text) { return String::FromLiteral(text); }

// One accepted spelling of the ip4Type attribute and the address kinds it admits, as bits that can
// be combined.
struct KindRule {
    const char* name;
    uint8_t kinds;
};

// The rules widen from row to row: a property of type "net" still takes a single host, and "range"
// takes all three kinds. DNS names are in no row because a separate attribute admits them.
constexpr KindRule kKindRules[] = {
    {"host", kIP4Host},
    {"net", kIP4Host | kIP4Network},
    {"range", kIP4Host | kIP4Network | kIP4Range},
};

}  // namespace

// The result is also 0 when either cast gives null, so 0 alone does not prove that two addresses
// are equal.
int32_t NodeClassPropertyIP4::CompareValue(const Object* a, const Object* b) const {
    const IP4Address* x = IP4Address::Cast(const_cast<Object*>(a));
    const IP4Address* y = IP4Address::Cast(const_cast<Object*>(b));
    return x != nullptr && y != nullptr ? x->Compare(y) : 0;
}

// A kind the definition refuses still parses here; CheckSingleValue rejects it later. On failure
// the out cell is left untouched.
bool NodeClassPropertyIP4::ParseValue(const String* text, NodeSet*, NodeProperty*,
                                      RefPtr<Object>* out, int32_t, RefPtr<Error>* error) const {
    RefPtr<IP4Address> address;
    if (!IP4Address::TryParse(text, &address)) {
        return Fail(error, [&] { return ErrorInvalidValueIp4(text); });
    }
    // Without an out cell the call only tests whether the text is valid.
    if (out != nullptr) {
        *out = address.Get();
    }
    return true;
}

bool NodeClassPropertyIP4::CheckSingleValue(const Object* value, NodeSet*, NodeProperty*,
                                            RefPtr<Error>* error) const {
    const IP4Address* address = IP4Address::Cast(const_cast<Object*>(value));
    if (address == nullptr) {
        return false;
    }
    const uint32_t kind = address->GetKind();
    // The kind is a single bit of the mask, so one shared bit is enough to accept the value.
    if ((m_kinds & kind) != 0) {
        return true;
    }
    RefPtr<String> text = ValueTextForMessage(address);
    // The refused kind selects the message. Under "host", a network gets the host error, while a
    // range falls to the default branch, as it also does under "net".
    switch (kind) {
        case kIP4DnsName:
            return Fail(error, [&] { return ErrorInvalidValueIPDNS(text); });
        case kIP4Network:
            return Fail(error, [&] { return ErrorInvalidValueIp4Host(text); });
        default:
            return Fail(error, [&] { return ErrorInvalidValueIp4Range(text); });
    }
}

bool NodeClassPropertyIP4::ReadTypeAttributes(NodeParser* parser, PropertyLoadRecord*,
                                              RefPtr<Error>* error) {
    // Both attributes are asked for before ReadTypeTail, even when ip4Type is absent, because the
    // tail checks for attributes nobody has read.
    RefPtr<String> type = parser->FindAttribute(Lit("ip4Type"), false, nullptr);
    const bool allowDns = parser->GetAttributeBool(Lit("allowDNS"), false, true, nullptr);
    // Without a matching ip4Type every kind bit stays set, so DNS names pass whatever allowDNS
    // says.
    m_kinds = 255;
    for (const KindRule& rule : kKindRules) {
        if (type != nullptr && String::Compare(type, rule.name, true) == 0) {
            // For example, "net" with allowDNS true gives host, network and DNS name, and a range
            // is then refused.
            m_kinds = static_cast<uint8_t>(rule.kinds | (allowDns ? kIP4DnsName : 0));
        }
    }
    return ReadTypeTail(parser, true, error);
}

RefPtr<NodeClassProperty> NodeClassPropertyIP4::Clone(NodeClass* owner) const {
    RefPtr<NodeClassPropertyIP4> copy = new NodeClassPropertyIP4(owner);
    if (copy != nullptr) {
        CopyTo(copy);
    }
    return copy;
}

// Overrides the base refusal, so the error cell stays unused.
bool NodeClassPropertyIP4::CanBeDN(RefPtr<Error>*) const { return true; }
RefPtr<String> NodeClassPropertyIP4::GetValueTypeName() const {
    return Lit("Norvellen.NodeEngine.IP4Address");
}
RefPtr<String> NodeClassPropertyIP4::GetTypeDisplayName() const { return Lit("IP4Address"); }

// Builds a new object through the copy constructor, so the caller's value is not shared; the
// result is none when the cast fails.
RefPtr<Object> NodeClassPropertyIP4::CreateValue(const Object* value) const {
    const IP4Address* address = IP4Address::Cast(const_cast<Object*>(value));
    return address != nullptr ? RefPtr<Object>(new IP4Address(*address)) : nullptr;
}

// ---------------------------------------------------------------------------------------------

int32_t NodeClassPropertyEthernet::CompareValue(const Object* a, const Object* b) const {
    const EthernetAddress* x = EthernetAddress::Cast(const_cast<Object*>(a));
    const EthernetAddress* y = EthernetAddress::Cast(const_cast<Object*>(b));
    return x != nullptr && y != nullptr ? x->Compare(y) : 0;
}

bool NodeClassPropertyEthernet::ParseValue(const String* text, NodeSet*, NodeProperty*,
                                           RefPtr<Object>* out, int32_t,
                                           RefPtr<Error>* error) const {
    RefPtr<EthernetAddress> address;
    if (!EthernetAddress::TryParse(text, &address)) {
        return Fail(error, [&] { return ErrorInvalidValueEthernet(text); });
    }
    // A null out cell makes this a pure syntax test.
    if (out != nullptr) {
        *out = address.Get();
    }
    return true;
}

bool NodeClassPropertyEthernet::ReadTypeAttributes(NodeParser* parser, PropertyLoadRecord*,
                                                   RefPtr<Error>* error) {
    return ReadTypeTail(parser, true, error);
}

RefPtr<NodeClassProperty> NodeClassPropertyEthernet::Clone(NodeClass* owner) const {
    RefPtr<NodeClassPropertyEthernet> copy = new NodeClassPropertyEthernet(owner);
    if (copy != nullptr) {
        // The common part is enough here, since reading the attributes stores nothing specific to
        // this type.
        CopyTo(copy);
    }
    return copy;
}

bool NodeClassPropertyEthernet::CanBeDN(RefPtr<Error>*) const { return true; }
RefPtr<String> NodeClassPropertyEthernet::GetValueTypeName() const {
    return Lit("Norvellen.NodeEngine.EthernetAddress");
}
RefPtr<String> NodeClassPropertyEthernet::GetTypeDisplayName() const {
    return Lit("EthernetAddress");
}

// The copy is rebuilt from the address bytes alone; a failed cast gives none.
RefPtr<Object> NodeClassPropertyEthernet::CreateValue(const Object* value) const {
    const EthernetAddress* address = EthernetAddress::Cast(const_cast<Object*>(value));
    return address != nullptr ? RefPtr<Object>(new EthernetAddress(address->get_Bytes()))
                              : nullptr;
}
