// The "base64binary" property type: certificate data and keys. The value is kept as its text
// (a String, compared by text) exactly as the configuration carries it; it is a secret in every
// message.
#pragma once

#include "schemaengine/schema/NodeClassProperty.h"

class NodeClassPropertyBase64Binary : public NodeClassProperty {
    ENGINE_OBJECT(NodeClassPropertyBase64Binary)

public:
    explicit NodeClassPropertyBase64Binary(NodeClass* owner) : NodeClassProperty(owner) {}

    int32_t CompareValue(const Object* a, const Object* b) const override;
    bool ParseValue(const String* text, NodeSet* document, NodeProperty* property,
                    RefPtr<Object>* out, int32_t instance, RefPtr<Error>* error) const override;
    // Unknown attributes are accepted: only the child elements are read.
    bool ReadTypeAttributes(NodeParser* parser, PropertyLoadRecord* record,
                            RefPtr<Error>* error) override;
    RefPtr<NodeClassProperty> Clone(NodeClass* owner) const override;
    RefPtr<String> GetValueTypeName() const override;
    RefPtr<String> GetTypeDisplayName() const override;
    // The text itself: Strings never change, so the value is shared.
    RefPtr<Object> CopyValue(Object* value) const override;
    RefPtr<String> ValueTextForMessage(const Object* value) const override;

protected:
    ~NodeClassPropertyBase64Binary() override = default;
};
