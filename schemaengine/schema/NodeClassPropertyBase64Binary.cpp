/*
 * Treats a property value as opaque text: parsing hands the caller's String back undecoded,
 * comparing works on that text, and copying returns the same object. ParseValue accepts any text
 * that is not null. Messages get a fixed mask in place of the value.
 */
#include "schemaengine/schema/NodeClassPropertyBase64Binary.h"

#include "schemaengine/runtime/String.h"

int32_t NodeClassPropertyBase64Binary::CompareValue(const Object* a, const Object* b) const {
    RefPtr<String> ta = a != nullptr ? a->ToString() : nullptr;
    RefPtr<String> tb = b != nullptr ? b->ToString() : nullptr;
    // The false keeps case significant: in base64 "QQ" and "qq" stand for different bytes.
    return String::Compare(ta, tb, false);
}

bool NodeClassPropertyBase64Binary::ParseValue(const String* text, NodeSet*, NodeProperty*,
                                               RefPtr<Object>* out, int32_t,
                                               RefPtr<Error>*) const {
    if (text == nullptr) {
        // Null text fails without setting an error, so callers can't count on one being there.
        return false;
    }
    // Certificates and keys are kept exactly as the configuration carries them.
    if (out != nullptr) {
        *out = const_cast<String*>(text);
    }
    return true;
}

bool NodeClassPropertyBase64Binary::ReadTypeAttributes(NodeParser* parser, PropertyLoadRecord*,
                                                       RefPtr<Error>* error) {
    return ReadTypeTail(parser, false, error);
}

RefPtr<NodeClassProperty> NodeClassPropertyBase64Binary::Clone(NodeClass* owner) const {
    RefPtr<NodeClassPropertyBase64Binary> copy = new NodeClassPropertyBase64Binary(owner);
    if (copy != nullptr) {
        CopyTo(copy);
    }
    return copy;
}

RefPtr<String> NodeClassPropertyBase64Binary::GetValueTypeName() const {
    return String::FromLiteral("System.String");
}

RefPtr<String> NodeClassPropertyBase64Binary::GetTypeDisplayName() const {
    return String::FromLiteral("String");
}

// A value that is not a String comes back as null.
RefPtr<Object> NodeClassPropertyBase64Binary::CopyValue(Object* value) const {
    return dynamic_cast<String*>(value);
}

RefPtr<String> NodeClassPropertyBase64Binary::ValueTextForMessage(const Object*) const {
    return String::FromLiteral(kMaskedValue);
}
