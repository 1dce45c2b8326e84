// What every member of a document's tree has in common: the owning document, the class, the
// parent and the child list with the node-level error. Node and the root node derive from it.
#pragma once

#include <cstdint>

#include "schemaengine/runtime/Object.h"

class NodeClass;
class NodeCollection;
class NodeSet;
class String;

class NodeBase : public Object {
    ENGINE_OBJECT(NodeBase)

public:
    NodeSet* get_Document() const noexcept { return m_document; }
    void set_Document(NodeSet* document) noexcept { m_document = document; }
    NodeClass* get_NodeClass() const noexcept { return m_nodeClass; }
    NodeBase* get_Parent() const noexcept { return m_parent; }
    void set_Parent(NodeBase* parent) noexcept { m_parent = parent; }
    NodeCollection* get_Children() const noexcept { return m_children; }
    int32_t get_Position() const noexcept { return m_position; }
    void set_Position(int32_t position) noexcept { m_position = position; }
    bool get_InOrderedList() const noexcept { return (m_inOrderedList & 1) != 0; }

    // The node's display text; empty for the root.
    virtual RefPtr<String> GetDisplayText() const;
    // The occurrence check of the children. The child bookkeeping comes with the child
    // collections; until then the check refuses.
    virtual bool ValidateStructure(bool force);

protected:
    explicit NodeBase(NodeClass* nodeClass) noexcept;
    ~NodeBase() override;

    RefPtr<NodeCollection> m_children;
    int32_t m_position = -1;
    uint8_t m_inOrderedList = 0;
    NodeSet* m_document = nullptr;     // not counted
    NodeClass* m_nodeClass;            // not counted
    NodeBase* m_parent = nullptr;      // not counted
};
