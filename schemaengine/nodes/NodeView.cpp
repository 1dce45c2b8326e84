/*
 * Turns a document's change events into changes of a filtered node list. Refresh subscribes to the
 * document and rebuilds the list; from then on OnDocumentChanged applies the class filter and
 * passes the event to a virtual hook, where ListView applies the state filter, updates its items
 * and raises the view's own event. Filters are read only at those moments, so changing one does
 * not touch nodes already listed until the next Refresh or an event for that node. Closing is
 * final, and Refresh then returns false.
 */
#include "schemaengine/nodes/NodeView.h"

#include "schemaengine/nodes/Node.h"
#include "schemaengine/nodes/NodeBase.h"
#include "schemaengine/nodes/NodeSet.h"
#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/schema/NodeClass.h"

NodeView::NodeView(NodeSet* document) : m_document(document), m_changed(std::make_unique<ChangeEvent>()) {}

// A ListView has already closed itself in its own destructor, so for it this call returns at once.
NodeView::~NodeView() { Close(true); }

void NodeView::AddClassFilter(NodeClass* nodeClass, bool withDerived) {
    if (nodeClass == nullptr) {
        return;
    }
    // Creating the list switches filtering on: with no list every class passes, while an empty
    // one, as left by a virtual class without concrete descendants, lets nothing through.
    if (m_classFilter == nullptr) {
        m_classFilter = new ArrayList(1);
    }
    if (!withDerived) {
        if (!m_classFilter->Contains(nodeClass)) {
            m_classFilter->Add(nodeClass);
        }
        return;
    }
    TakeClass(nodeClass);
}

// A virtual class is not listed itself but its derived classes are still visited: for virtual A,
// concrete B below it and concrete C below B, the filter becomes B, C.
void NodeView::TakeClass(NodeClass* nodeClass) {
    const bool isVirtual = nodeClass->get_Kind() == kClassVirtual;
    if (!isVirtual) {
        if (m_classFilter->Contains(nodeClass)) {
            return;
        }
        m_classFilter->Add(nodeClass);
    }
    ArrayList* derived = nodeClass->get_Derived();
    for (int i = 0; derived != nullptr && i < derived->get_Count(); ++i) {
        TakeClass(static_cast<NodeClass*>(derived->get_Item(i)));
    }
}

bool NodeView::Refresh() {
    if (m_closed) {
        return false;
    }
    if (m_document != nullptr) {
        ChangeEvent* documentEvent = m_document->get_Changed();
        // A repeated Refresh has to drop the earlier handler first, or each document change would
        // reach the view twice.
        if (m_documentHandler != nullptr) {
            documentEvent->Remove(m_documentHandler);
        }
        m_documentHandler = documentEvent->Add(this, &NodeView::OnDocumentChanged);
    }
    Rebuild();
    return true;
}

void NodeView::Close(bool full) {
    if (m_closed) {
        return;
    }
    if (m_documentHandler != nullptr) {
        if (m_document != nullptr) {
            m_document->get_Changed()->Remove(m_documentHandler);
        }
        m_documentHandler = nullptr;
    }
    if (full) {
        m_document = nullptr;
        m_classFilter = nullptr;
    }
    // The last event has to go out before m_changed is dropped, since RaiseViewChanged does
    // nothing without it. After a full close its receivers already find no document on the view.
    RaiseViewChanged(kViewChanged, nullptr, -1, -1, true);
    m_changed = nullptr;
    m_closed = true;
}

bool NodeView::PassesClassFilter(const Node* node) const {
    if (node == nullptr || node->HasFlag(kNodeInlineNamed)) {
        return false;
    }
    // The match is on the exact class; derived classes pass only because AddClassFilter listed
    // them one by one.
    return m_classFilter == nullptr || m_classFilter->Contains(node->get_NodeClass());
}

bool NodeView::PassesStateFilter(const Node* node) const {
    if (!m_includeDeleted && node->get_State() == kStateDeleted) {
        return false;
    }
    return m_includeDisabled || !node->HasFlag(kNodeDisabled);
}

void NodeView::NodeChanged(Node*) {}
void NodeView::NodeAdded(Node*) {}
void NodeView::NodeRemoved(Node*) {}
void NodeView::NodeMoved(Node*) {}
void NodeView::Rebuild() {}

void NodeView::RaiseViewChanged(int32_t kind, Node* node, int32_t oldIndex, int32_t newIndex,
                                bool disposing) {
    // Without subscribers no argument object is built.
    if (m_changed == nullptr || m_changed->get_Count() == 0) {
        return;
    }
    RefPtr<NodeViewChangedEventArgs> arguments = new NodeViewChangedEventArgs(kind, node, oldIndex, newIndex);
    arguments->set_Disposing(disposing);
    m_changed->Invoke(this, arguments);
}

// The class filter is applied here, so the hooks test only the node's state. The target is the
// view that Refresh passed when it subscribed.
void NodeView::OnDocumentChanged(void* target, Object*, EventArgs* arguments) {
    auto* view = static_cast<NodeView*>(target);
    auto* change = NodeSetChangedEventArgs::Cast(arguments);
    if (change == nullptr || view->m_closed) {
        return;
    }
    if (change->get_Disposing()) {
        // Close is virtual, so a ListView also lets go of its items and source here, while the
        // document can still take the handler back.
        view->Close(true);
        return;
    }
    Node* node = change->get_Node();
    if (node == nullptr) {
        return;
    }
    // A node leaving the document may no longer stand where the position filter looks for it;
    // a removal of a node that is not listed does nothing anyway.
    if (change->get_Kind() != kDocumentDetached && !view->PassesClassFilter(node)) {
        return;
    }
    switch (change->get_Kind()) {
        case kDocumentChanged:
            view->NodeChanged(node);
            break;
        case kDocumentAttached:
            view->NodeAdded(node);
            break;
        case kDocumentDetached:
            view->NodeRemoved(node);
            break;
        case kDocumentDeleted:
            // A view that includes deleted nodes keeps the node listed and reports a change;
            // otherwise deletion takes it out, and undeleting below adds it again.
            if (view->m_includeDeleted) {
                view->NodeChanged(node);
            } else {
                view->NodeRemoved(node);
            }
            break;
        case kDocumentUndeleted:
            if (view->m_includeDeleted) {
                view->NodeChanged(node);
            } else {
                view->NodeAdded(node);
            }
            break;
        case kDocumentMoved:
            view->NodeMoved(node);
            break;
        default:
            break;
    }
}

// A null source gives a view without a document: Refresh still succeeds but follows nothing and
// lists nothing.
ListView::ListView(NodeBase* source)
    : NodeView(source == nullptr ? nullptr : source->get_Document()), m_source(source), m_items(new ArrayList()) {}

ListView::~ListView() { ListView::Close(true); }

int32_t ListView::get_Count() const noexcept { return m_items == nullptr ? 0 : m_items->get_Count(); }

Node* ListView::get_Item(int32_t index) const noexcept {
    if (index < 0 || index >= get_Count()) {
        return nullptr;
    }
    return static_cast<Node*>(m_items->get_Item(index));
}

int32_t ListView::IndexOf(const Node* node) const noexcept {
    return m_items == nullptr ? -1 : m_items->IndexOf(node);
}

RefPtr<IEnumerator> ListView::GetEnumerator() { return RefPtr<IEnumerator>(new ListViewEnumerator(this)); }

void ListView::Close(bool full) {
    if (get_Closed()) {
        return;
    }
    // The base closes first, so receivers of the last event can still read the items; they are
    // cleared only afterwards.
    NodeView::Close(full);
    if (full) {
        if (m_items != nullptr) {
            m_items->Clear();
        }
        m_source = nullptr;
    }
}

bool ListView::PassesClassFilter(const Node* node) const {
    if (!NodeView::PassesClassFilter(node)) {
        return false;
    }
    if (!m_recursive && node->get_Parent() != m_source.Get()) {
        return false;
    }
    NodeSet* document = get_Document();
    // Below the root the walk up the parents is skipped.
    if (document != nullptr && m_source.Get() == document->get_Root()) {
        return true;
    }
    // The walk starts at the parent, so the source is never part of its own view.
    for (NodeBase* above = node->get_Parent(); above != nullptr; above = above->get_Parent()) {
        if (above == m_source.Get()) {
            return true;
        }
    }
    return false;
}

void ListView::Rebuild() {
    if (m_source == nullptr) {
        return;
    }
    // Refilling raises no view events; callers read the list again after Refresh.
    m_items->Clear();
    Collect(m_source);
}

void ListView::Collect(NodeBase* from) {
    RefPtr<ArrayList> children = from->GetChildren(2);
    for (int i = 0; children != nullptr && i < children->get_Count(); ++i) {
        Node* child = Node::Cast(children->get_Item(i));
        if (child == nullptr) {
            continue;
        }
        if (PassesClassFilter(child) && PassesStateFilter(child)) {
            m_items->Add(child);
        }
        // The descent does not depend on the child passing, so a matching node below a
        // filtered-out one is still listed.
        if (m_recursive) {
            Collect(child);
        }
    }
}

void ListView::Append(Node* node) {
    // The count before adding is the new node's index: with 3 items listed, the event reports
    // index 3.
    const int32_t oldCount = get_Count();
    m_items->Add(node);
    RaiseViewChanged(kViewAdded, node, -1, oldCount);
}

void ListView::RemoveAt(int32_t index, Node* node) {
    RefPtr<Node> keep = node;  // the list may hold the last count
    m_items->RemoveAt(index);
    RaiseViewChanged(kViewRemoved, node, index, -1);
}

// Compares whether the node is listed with whether it should be. If disabled nodes are left out
// and the node at index 2 of 6 becomes disabled, it is removed with old index 2; enabled again, it
// is appended at index 5, not put back at 2.
void ListView::NodeChanged(Node* node) {
    const int32_t index = IndexOf(node);
    const bool passes = PassesStateFilter(node);
    if (index >= 0 && passes) {
        RaiseViewChanged(kViewChanged, node, index, index);
    } else if (index >= 0) {
        RemoveAt(index, node);
    } else if (passes) {
        Append(node);
    }
}

void ListView::NodeAdded(Node* node) {
    // The index check keeps a node that is already listed from appearing twice.
    if (IndexOf(node) < 0 && PassesStateFilter(node)) {
        Append(node);
    }
}

void ListView::NodeRemoved(Node* node) {
    const int32_t index = IndexOf(node);
    if (index >= 0) {
        RemoveAt(index, node);
    }
}

// A listed node that still passes keeps its index, and no event is raised.
void ListView::NodeMoved(Node* node) {
    const int32_t index = IndexOf(node);
    const bool passes = PassesStateFilter(node);
    if (index >= 0 && !passes) {
        RemoveAt(index, node);
    } else if (index < 0 && passes) {
        Append(node);
    }
}

bool ListViewEnumerator::MoveNext() {
    ++m_position;
    // The count is read at each step, so nodes appended during the enumeration are reached too.
    return m_position < m_view->get_Count();
}

// Before the first MoveNext and after the last one the position is out of range, and get_Item
// answers null.
Object* ListViewEnumerator::get_Current() { return m_view->get_Item(m_position); }
