/*
 * Compares, parses and checks the values of three simple property types and reads their schema
 * attributes. ReadTypeAttributes stores the limits of the float and date types, and
 * CheckSingleValue later boxes them and hands them to CheckLimits. Parsing doesn't look at the
 * limits, so a date outside them still parses and must be checked afterwards. Values travel as
 * plain Object pointers, which CompareValue casts back to the box class of its type. The Boolean
 * type has no limits, so its attribute reading goes straight to ReadTypeTail.
 */
#include "schemaengine/schema/NodeClassPropertySimple.h"

#include "schemaengine/runtime/DateTime.h"
#include "schemaengine/runtime/Error.h"
#include "schemaengine/runtime/NodeParser.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/ValueTypes.h"
#include "schemaengine/schema/ErrorCell.h"

namespace {
RefPtr<String> Lit(const char* text) { return String::FromLiteral(text); }
}  // namespace

// When either cast yields null the result is 0, the same answer as for two equal values, so a 0
// alone doesn't prove that the values match.
int32_t NodeClassPropertyFloat::CompareValue(const Object* a, const Object* b) const {
    const Single* x = Single::Cast(const_cast<Object*>(a));
    const Single* y = Single::Cast(const_cast<Object*>(b));
    return x != nullptr && y != nullptr ? x->CompareTo(y) : 0;
}

bool NodeClassPropertyFloat::ParseValue(const String* text, NodeSet*, NodeProperty*,
                                        RefPtr<Object>* out, int32_t, RefPtr<Error>* error) const {
    double value = 0;
    if (!Single::TryParse(text, &value)) {
        return Fail(error, [&] { return ErrorInvalidValueFloat(text); });
    }
    RefPtr<Single> box = new Single(value);
    if (out != nullptr) {
        *out = box.Get();
    }
    return box != nullptr;
}

bool NodeClassPropertyFloat::CheckSingleValue(const Object* value, NodeSet*, NodeProperty*,
                                              RefPtr<Error>* error) const {
    // The limits are kept as plain doubles, but CheckLimits takes objects, so both are boxed for
    // the length of this call.
    Local<Single> min(m_min);
    Local<Single> max(m_max);
    return CheckLimits(value, &min, &max, error);
}

bool NodeClassPropertyFloat::ReadTypeAttributes(NodeParser* parser, PropertyLoadRecord*,
                                                RefPtr<Error>* error) {
    // The current limit goes in as the fallback, so a schema without the attribute keeps it. The
    // cast is there because the fallback is handed over as a float while the field is a double.
    m_min = parser->GetAttributeFloat(Lit("min"), false, static_cast<float>(m_min), nullptr);
    m_max = parser->GetAttributeFloat(Lit("max"), false, static_cast<float>(m_max), nullptr);
    return ReadTypeTail(parser, true, error);
}

RefPtr<NodeClassProperty> NodeClassPropertyFloat::Clone(NodeClass* owner) const {
    RefPtr<NodeClassPropertyFloat> copy = new NodeClassPropertyFloat(owner);
    if (copy != nullptr) {
        CopyTo(copy);
        // The constructor has just given the copy the default limits, so both must be overwritten
        // here or the clone would accept a different range.
        copy->m_min = m_min;
        copy->m_max = m_max;
    }
    return copy;
}

RefPtr<String> NodeClassPropertyFloat::GetValueTypeName() const { return Lit("System.Single"); }
RefPtr<String> NodeClassPropertyFloat::GetTypeDisplayName() const { return Lit("Float"); }

// ---------------------------------------------------------------------------------------------

int32_t NodeClassPropertyBoolean::CompareValue(const Object* a, const Object* b) const {
    const Boolean* x = Boolean::Cast(const_cast<Object*>(a));
    const Boolean* y = Boolean::Cast(const_cast<Object*>(b));
    return x != nullptr && y != nullptr ? x->CompareTo(y) : 0;
}

bool NodeClassPropertyBoolean::ParseValue(const String* text, NodeSet*, NodeProperty*,
                                          RefPtr<Object>* out, int32_t,
                                          RefPtr<Error>* error) const {
    bool value = false;
    if (!Boolean::TryParse(text, &value)) {
        return Fail(error, [&] { return ErrorInvalidValueBoolean(text); });
    }
    // A caller that only wants to know whether the text is valid may pass no `out`. The result is
    // one of two shared objects, so unlike the date type nothing is allocated and nothing can fail
    // after the parse.
    if (out != nullptr) {
        *out = value ? Boolean::True : Boolean::False;
    }
    return true;
}

bool NodeClassPropertyBoolean::ReadTypeAttributes(NodeParser* parser, PropertyLoadRecord*,
                                                  RefPtr<Error>* error) {
    // There are no attributes of this type's own to read, so the result is that of the common tail
    // alone.
    return ReadTypeTail(parser, true, error);
}

RefPtr<NodeClassProperty> NodeClassPropertyBoolean::Clone(NodeClass* owner) const {
    RefPtr<NodeClassPropertyBoolean> copy = new NodeClassPropertyBoolean(owner);
    if (copy != nullptr) {
        CopyTo(copy);
    }
    return copy;
}

bool NodeClassPropertyBoolean::CanBeDN(RefPtr<Error>*) const { return true; }
RefPtr<String> NodeClassPropertyBoolean::GetValueTypeName() const {
    return Lit("System.Boolean");
}
RefPtr<String> NodeClassPropertyBoolean::GetTypeDisplayName() const { return Lit("Boolean"); }

// ---------------------------------------------------------------------------------------------

NodeClassPropertyDateTime::NodeClassPropertyDateTime(NodeClass* owner)
    : NodeClassProperty(owner),
      m_min(DateTime::MinValue->get_Value()),
      m_max(DateTime::MaxValue->get_Value()) {}

int32_t NodeClassPropertyDateTime::CompareValue(const Object* a, const Object* b) const {
    const DateTime* x = DateTime::Cast(const_cast<Object*>(a));
    const DateTime* y = DateTime::Cast(const_cast<Object*>(b));
    return x != nullptr && y != nullptr ? x->CompareTo(y) : 0;
}

bool NodeClassPropertyDateTime::ParseValue(const String* text, NodeSet*, NodeProperty*,
                                           RefPtr<Object>* out, int32_t,
                                           RefPtr<Error>* error) const {
    // A date is held as an unsigned 32-bit count of seconds, here and in the limits.
    uint32_t seconds = 0;
    if (!DateTime::TryParse(text, &seconds)) {
        return Fail(error, [&] { return ErrorInvalidValueDateTime(text); });
    }
    RefPtr<DateTime> box = new DateTime(seconds);
    if (out != nullptr) {
        *out = box.Get();
    }
    // The box is tested even when `out` is null, so a failed allocation is reported as false and
    // not as a parsed date.
    return box != nullptr;
}

bool NodeClassPropertyDateTime::CheckSingleValue(const Object* value, NodeSet*, NodeProperty*,
                                                 RefPtr<Error>* error) const {
    // GetMin and GetMax each return a new box held by a temporary, which stays alive until
    // CheckLimits has returned.
    return CheckLimits(value, GetMin(), GetMax(), error);
}

bool NodeClassPropertyDateTime::ReadTypeAttributes(NodeParser* parser, PropertyLoadRecord*,
                                                   RefPtr<Error>* error) {
    // The limits start as the full DateTime range from the constructor, and an attribute narrows
    // one side without touching the other.
    m_min = parser->GetAttributeDateTime(Lit("min"), false, m_min, nullptr);
    m_max = parser->GetAttributeDateTime(Lit("max"), false, m_max, nullptr);
    return ReadTypeTail(parser, true, error);
}

RefPtr<NodeClassProperty> NodeClassPropertyDateTime::Clone(NodeClass* owner) const {
    RefPtr<NodeClassPropertyDateTime> copy = new NodeClassPropertyDateTime(owner);
    if (copy != nullptr) {
        CopyTo(copy);
        copy->m_min = m_min;
        copy->m_max = m_max;
    }
    return copy;
}

// Each call makes a new box from the stored seconds, so no caller gets a handle on the limit
// itself.
RefPtr<Object> NodeClassPropertyDateTime::GetMin() const { return new DateTime(m_min); }
RefPtr<Object> NodeClassPropertyDateTime::GetMax() const { return new DateTime(m_max); }
// Dates qualify whatever their limits are, so `error` is never set.
bool NodeClassPropertyDateTime::CanBeDN(RefPtr<Error>*) const { return true; }
RefPtr<String> NodeClassPropertyDateTime::GetValueTypeName() const {
    return Lit("System.DateTime");
}
RefPtr<String> NodeClassPropertyDateTime::GetTypeDisplayName() const { return Lit("DateTime"); }
