/*
 * Parses, compares and limits whole numbers and ranges of them. In both types ReadTypeAttributes
 * loads the bounds, ParseValue checks the form of the text and returns a value object, and
 * CheckSingleValue then holds that value against the bounds, which ParseValue itself doesn't look
 * at. Failures with a message go through Fail, which gets a builder for the matching error.
 */
#include "schemaengine/schema/NodeClassPropertyInteger.h"

#include "schemaengine/runtime/Error.h"
#include "schemaengine/runtime/NodeParser.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/ValueTypes.h"
#include "schemaengine/schema/ErrorCell.h"
#include "schemaengine/schema/Int32Range.h"

namespace {

RefPtr<String> Lit(const char* text) { return String::FromLiteral(text); }

// Takes a 64-bit difference because two int32_t values can be 4294967295 apart (INT32_MAX minus
// INT32_MIN), which int32_t can't hold. Reducing it to -1, 0 or 1 makes it fit the return type.
int Sign(int64_t difference) { return difference < 0 ? -1 : (difference > 0 ? 1 : 0); }

}  // namespace

int32_t NodeClassPropertyInteger::CompareValue(const Object* a, const Object* b) const {
    const Int32* x = Int32::Cast(const_cast<Object*>(a));
    const Int32* y = Int32::Cast(const_cast<Object*>(b));
    // 0 means equal, but is also the answer when either argument is not an Int32.
    return x != nullptr && y != nullptr ? x->CompareTo(y) : 0;
}

bool NodeClassPropertyInteger::ParseValue(const String* text, NodeSet*, NodeProperty*,
                                          RefPtr<Object>* out, int32_t,
                                          RefPtr<Error>* error) const {
    int32_t value = 0;
    // Text that TryParse refuses fails here, before out is touched; a null out asks for validation
    // only.
    if (!Int32::TryParse(text, &value)) {
        return Fail(error, [&] { return ErrorInvalidValueInteger(text); });
    }
    RefPtr<Int32> box = new Int32(value);
    if (box == nullptr) {
        return Fail(error, [] { return ErrorUnknownError(); });
    }
    if (out != nullptr) {
        *out = box.Get();
    }
    return true;
}

bool NodeClassPropertyInteger::CheckSingleValue(const Object* value, NodeSet*, NodeProperty*,
                                                RefPtr<Error>* error) const {
    // GetMin and GetMax box the bounds as new Int32 objects on each call, because the limits are
    // passed as Objects.
    return CheckLimits(value, GetMin(), GetMax(), error);
}

bool NodeClassPropertyInteger::ReadTypeAttributes(NodeParser* parser, PropertyLoadRecord*,
                                                  RefPtr<Error>* error) {
    // The current value serves as the default, so an absent attribute leaves the bound as it was:
    // with min="1" alone on a fresh definition, m_max stays INT32_MAX.
    m_min = parser->GetAttributeInt(Lit("min"), false, m_min, nullptr);
    m_max = parser->GetAttributeInt(Lit("max"), false, m_max, nullptr);
    return ReadTypeTail(parser, true, error);
}

RefPtr<NodeClassProperty> NodeClassPropertyInteger::Clone(NodeClass* owner) const {
    RefPtr<NodeClassPropertyInteger> copy = new NodeClassPropertyInteger(owner);
    if (copy != nullptr) {
        // CopyTo handles the base part; the bounds are declared in this class and must be copied
        // by hand, or the copy would fall back to the full int32_t range.
        CopyTo(copy);
        copy->m_min = m_min;
        copy->m_max = m_max;
    }
    return copy;
}

RefPtr<Object> NodeClassPropertyInteger::GetMin() const { return new Int32(m_min); }
RefPtr<Object> NodeClassPropertyInteger::GetMax() const { return new Int32(m_max); }
bool NodeClassPropertyInteger::CanBeDN(RefPtr<Error>*) const { return true; }
RefPtr<String> NodeClassPropertyInteger::GetValueTypeName() const { return Lit("System.Int32"); }
RefPtr<String> NodeClassPropertyInteger::GetTypeDisplayName() const { return Lit("Integer"); }

// ---------------------------------------------------------------------------------------------

int32_t NodeClassPropertyIntegerRange::CompareValue(const Object* a, const Object* b) const {
    Object* first = const_cast<Object*>(a);
    Object* second = const_cast<Object*>(b);
    const Int32* x = Int32::Cast(first);
    const Int32* y = Int32::Cast(second);
    if (x != nullptr && y != nullptr) {
        return x->CompareTo(y);
    }
    const Int32Range* rx = Int32Range::Cast(first);
    const Int32Range* ry = Int32Range::Cast(second);
    // Past the shortcut for two plain integers, a side that is neither an Int32 nor a range makes
    // the result 0.
    if ((x == nullptr && rx == nullptr) || (y == nullptr && ry == nullptr)) {
        return 0;
    }
    // Widened to int64_t for Sign. Comparing 5 with 5..9: the lows are both 5, so the highs
    // decide, 5 - 9 = -4 gives -1, and the plain 5 sorts first.
    const int64_t lowA = rx != nullptr ? rx->get_Low() : x->get_Value();
    const int64_t highA = rx != nullptr ? rx->get_High() : x->get_Value();
    const int64_t lowB = ry != nullptr ? ry->get_Low() : y->get_Value();
    const int64_t highB = ry != nullptr ? ry->get_High() : y->get_Value();
    return lowA != lowB ? Sign(lowA - lowB) : Sign(highA - highB);
}

bool NodeClassPropertyIntegerRange::ParseValue(const String* text, NodeSet*, NodeProperty*,
                                               RefPtr<Object>* out, int32_t,
                                               RefPtr<Error>* error) const {
    RefPtr<Int32Range> range;
    if (!Int32Range::TryParse(text, &range)) {
        return Fail(error, [&] { return ErrorInvalidValueIntegerRange(text); });
    }
    if (out != nullptr) {
        *out = range.Get();
    }
    return true;
}

bool NodeClassPropertyIntegerRange::CheckSingleValue(const Object* value, NodeSet*,
                                                     NodeProperty*, RefPtr<Error>* error) const {
    const Int32Range* range = Int32Range::Cast(const_cast<Object*>(value));
    // A value that is not a range is turned down without setting an error.
    if (range == nullptr) {
        return false;
    }
    // Low is held against min and high against max, which covers the numbers between as long as
    // low is not above high. With bounds 1 and 10, range 3..12 passes the first test and fails the
    // second, since 12 > 10.
    if (range->get_Low() < m_min) {
        return Fail(error, [&] {
            return ErrorMustBeGreaterThanOrEqual(ValueTextForMessage(range).Get(),
                                                 Int32::ToString(m_min).Get());
        });
    }
    if (range->get_High() > m_max) {
        return Fail(error, [&] {
            return ErrorMustBeLesserThanOrEqual(ValueTextForMessage(range).Get(),
                                                Int32::ToString(m_max).Get());
        });
    }
    return true;
}

bool NodeClassPropertyIntegerRange::ReadTypeAttributes(NodeParser* parser, PropertyLoadRecord*,
                                                       RefPtr<Error>* error) {
    m_min = parser->GetAttributeInt(Lit("min"), false, m_min, nullptr);
    m_max = parser->GetAttributeInt(Lit("max"), false, m_max, nullptr);
    return ReadTypeTail(parser, true, error);
}

RefPtr<NodeClassProperty> NodeClassPropertyIntegerRange::Clone(NodeClass* owner) const {
    RefPtr<NodeClassPropertyIntegerRange> copy = new NodeClassPropertyIntegerRange(owner);
    if (copy != nullptr) {
        CopyTo(copy);
        copy->m_min = m_min;
        copy->m_max = m_max;
    }
    return copy;
}

RefPtr<Object> NodeClassPropertyIntegerRange::GetMin() const { return new Int32(m_min); }
RefPtr<Object> NodeClassPropertyIntegerRange::GetMax() const { return new Int32(m_max); }
bool NodeClassPropertyIntegerRange::CanBeDN(RefPtr<Error>*) const { return true; }
RefPtr<String> NodeClassPropertyIntegerRange::GetValueTypeName() const {
    return Lit("Norvellen.NodeEngine.Int32Range");
}
RefPtr<String> NodeClassPropertyIntegerRange::GetTypeDisplayName() const {
    return Lit("Integer Range");
}

// Builds a separate range object with the same ends; a value of another type gives null.
RefPtr<Object> NodeClassPropertyIntegerRange::CreateValue(const Object* value) const {
    const Int32Range* range = Int32Range::Cast(const_cast<Object*>(value));
    if (range == nullptr) {
        return nullptr;
    }
    return new Int32Range(range->get_Low(), range->get_High());
}
