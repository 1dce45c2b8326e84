// One configuration document of the engine. So far it holds the schema items that its include
// conditions left out; the document's nodes, options and loading come with the node layer.
#pragma once

#include "schemaengine/runtime/Object.h"

class HashTable;

class NodeSet : public Object {
    ENGINE_OBJECT(NodeSet)

public:
    NodeSet();

    // False when the item (class, property definition, enumeration value, child definition)
    // has an include condition and this document excluded it; true otherwise.
    bool IsIncluded(const Object* item) const noexcept;
    // Records an item whose include condition answered false for this document.
    void Exclude(Object* item);
    HashTable* get_ExcludedItems() const noexcept { return m_excludedItems; }

protected:
    ~NodeSet() override;

private:
    RefPtr<HashTable> m_excludedItems;
};
