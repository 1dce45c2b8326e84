// What every member of a document's tree has in common: the owning document, the class, the
// parent, the child list with the node-level error and the per-definition counts. It decides
// whether a child may be added, adds and removes children and checks their occurrences. Node
// and RootNode derive from it.
#pragma once

#include <cstdint>

#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/Object.h"

class Error;
class Node;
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

    // May a child of the class be added here now; refusals leave their error in the cell.
    bool CanAddChild(NodeClass* childClass, RefPtr<Error>* error);
    bool IsChildAllowed(NodeClass* childClass);
    // Adds a Detached node, attaches it to this node's document and ends its edit. With
    // `keepInvalid` false a child whose edit could not be committed is taken out again.
    bool AddChild(Node* node, RefPtr<Error>* error, bool keepInvalid);
    // Unlinks the node when this node is its parent; the node is answered.
    Node* RemoveChild(Node* node);
    // The occurrence check of the children (slot 7).
    virtual bool ValidateStructure(bool force);
    // The node-level error, or a current child with errors.
    virtual bool HasErrors(bool editingCounts) const;
    Error* GetErrors() const;
    void SetErrors(Error* error);

    // Forwarders to the child list.
    RefPtr<ArrayList> GetChildren(uint32_t version) const;
    RefPtr<ArrayList> GetCurrentChildren() const { return GetChildren(2); }
    Node* FindChild(const NodeClass* nodeClass, const String* name) const;
    int IndexOf(const Node* node) const;
    void RenameChild(Node* node, const String* oldName, const String* newName);
    bool HasNameCollision(const Node* node, uint32_t version) const;
    bool RefreshModified();
    bool IsModified() const;
    bool IsStructureCheckPending() const;
    void SetStructureCheckPending(bool pending);
    int GetChildCount() const;
    void AcceptChildChanges();
    void RejectChildChanges();

    // Present children (neither Deleted nor Disabled) per child definition of the class.
    int32_t CountOfClass(const NodeClass* childClass) const;
    void AdjustClassCount(const Node* node, int32_t delta);

    // The node's display text; empty for the root.
    virtual RefPtr<String> GetDisplayText() const;

protected:
    // AddChild without the document's uniqueness bookkeeping around it.
    bool AttachChild(Node* node, RefPtr<Error>* error, bool keepInvalid);
    explicit NodeBase(NodeClass* nodeClass) noexcept;
    ~NodeBase() override;

    NodeCollection* EnsureChildren();
    int DefinitionPosition(const NodeClass* childClass) const;

    RefPtr<NodeCollection> m_children;
    int32_t m_position = -1;
    uint8_t m_inOrderedList = 0;
    NodeSet* m_document = nullptr;  // not counted
    NodeClass* m_nodeClass;         // not counted
    NodeBase* m_parent = nullptr;   // not counted
};

// The one root of a document: its class is the document's "Global Context"; it keeps the
// document's schema helpers and runs their whole-document checks after its own.
class RootNode : public NodeBase {
    ENGINE_OBJECT(RootNode)

public:
    explicit RootNode(NodeSet* document);

    // Rebuilds the helper list from the document's schemas and grows the child bookkeeping.
    void CreateSchemaHelpers(int previousDefinitions);
    ArrayList* get_Helpers() const noexcept { return m_helpers; }
    bool ValidateStructure(bool force) override;
    bool AcceptChanges();

protected:
    ~RootNode() override;

private:
    RefPtr<ArrayList> m_helpers;
};
