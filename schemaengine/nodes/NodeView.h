// Live views of a document: the nodes that pass a class filter and a state filter, kept
// current by the document's change events while the view is open.
#pragma once

#include <cstdint>
#include <memory>

#include "schemaengine/nodes/ChangeEvents.h"
#include "schemaengine/runtime/IEnumerable.h"
#include "schemaengine/runtime/IEnumerator.h"
#include "schemaengine/runtime/Object.h"

class ArrayList;
class Node;
class NodeBase;
class NodeClass;
class NodeSet;

// The filters and the link to the document. Configure it, call Refresh, read it, and close it
// with Update (or release it: the destructor closes it).
class NodeView : public Object {
    ENGINE_OBJECT(NodeView)

public:
    explicit NodeView(NodeSet* document);

    // Without `withDerived` the class itself (virtual or not); with it the concrete classes
    // among the class and its derived classes, depth first. Nothing for an empty cell.
    void AddClassFilter(NodeClass* nodeClass, bool withDerived);
    bool get_IncludeDeleted() const noexcept { return m_includeDeleted; }
    void set_IncludeDeleted(bool include) noexcept { m_includeDeleted = include; }
    bool get_IncludeDisabled() const noexcept { return m_includeDisabled; }
    void set_IncludeDisabled(bool include) noexcept { m_includeDisabled = include; }

    // Fills the view and starts following the document; false for a closed view.
    bool Refresh();
    // Closes the view for good.
    void Update() { Close(true); }
    // Stops following the document and sends the view's last event; `full` also forgets the
    // document and the class filter.
    virtual void Close(bool full);

    bool get_Closed() const noexcept { return m_closed; }
    bool get_Following() const noexcept { return m_documentHandler != nullptr; }
    NodeSet* get_Document() const noexcept { return m_document; }
    // The view's own changes (NodeViewChangedEventArgs); none once the view is closed.
    ChangeEvent* get_Changed() const noexcept { return m_changed.get(); }

    // False for inline objects; otherwise whether the class is in the filter (no filter: all).
    virtual bool PassesClassFilter(const Node* node) const;
    bool PassesStateFilter(const Node* node) const;

protected:
    ~NodeView() override;

    virtual void NodeChanged(Node* node);
    virtual void NodeAdded(Node* node);
    virtual void NodeRemoved(Node* node);
    virtual void NodeMoved(Node* node);
    virtual void Rebuild();

    void RaiseViewChanged(int32_t kind, Node* node, int32_t oldIndex, int32_t newIndex,
                          bool disposing = false);

private:
    static void OnDocumentChanged(void* target, Object* sender, EventArgs* arguments);
    void TakeClass(NodeClass* nodeClass);

    bool m_closed = false;
    std::shared_ptr<ChangeHandler> m_documentHandler;
    RefPtr<ArrayList> m_classFilter;
    bool m_includeDeleted = true;
    bool m_includeDisabled = true;
    NodeSet* m_document;  // not counted: the document's last event closes the view
    std::unique_ptr<ChangeEvent> m_changed;
};

// The nodes in view as a list in document order, each node before its descendants; nodes that
// come into view later are appended.
class ListView : public NodeView, public IEnumerable {
    ENGINE_OBJECT(ListView)
    ENGINE_IMPLEMENTS_INTERFACES

public:
    // Lists the whole subtree of `source` (a node or the document's root).
    explicit ListView(NodeBase* source);

    bool get_Recursive() const noexcept { return m_recursive; }
    void set_Recursive(bool recursive) noexcept { m_recursive = recursive; }
    NodeBase* get_Source() const noexcept { return m_source; }

    int32_t get_Count() const noexcept;
    // None outside 0 .. count - 1.
    Node* get_Item(int32_t index) const noexcept;
    int32_t IndexOf(const Node* node) const noexcept;
    RefPtr<IEnumerator> GetEnumerator() override;

    void Close(bool full) override;
    // Also keeps to the children (or the subtree) of the source.
    bool PassesClassFilter(const Node* node) const override;

protected:
    ~ListView() override;

    void NodeChanged(Node* node) override;
    void NodeAdded(Node* node) override;
    void NodeRemoved(Node* node) override;
    void NodeMoved(Node* node) override;
    void Rebuild() override;

private:
    void Collect(NodeBase* from);
    void Append(Node* node);
    void RemoveAt(int32_t index, Node* node);

    RefPtr<NodeBase> m_source;  // counted, so that a source taken out of its document stays valid
    RefPtr<ArrayList> m_items;
    bool m_recursive = true;
};

// A cursor over a list view's items.
class ListViewEnumerator : public Object, public IEnumerator {
    ENGINE_OBJECT_AS(ListViewEnumerator, Object)
    ENGINE_IMPLEMENTS_INTERFACES

public:
    explicit ListViewEnumerator(ListView* view) noexcept : m_view(view) {}
    bool MoveNext() override;
    Object* get_Current() override;
    void Reset() override { m_position = -1; }

private:
    RefPtr<ListView> m_view;  // counted: a cursor keeps its view alive
    int32_t m_position = -1;
};
