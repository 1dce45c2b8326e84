/*
 * Copies an element tree out of any NodeParser and reads such a copy back through the NodeParser
 * interface. CopyElement drives the source parser with FirstChild and NextSibling and builds
 * DummyNode objects, where a parent's list owns its children and the child points back uncounted.
 * The reader keeps the path from its starting element to the current one in m_elementPath, with
 * the current element last. Each element it enters gets a number, and handing that number back
 * lets the reader climb out of deeper levels before it moves on.
 */
#include "schemaengine/nodes/DummyNode.h"

#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/Error.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/schema/ErrorCell.h"
#include "schemaengine/schema/IndexableHashtable.h"

DummyNode::DummyNode(String* name) : m_name(name), m_attributes(new IndexableHashtable()) {}

DummyNode::~DummyNode() = default;

void DummyNode::AddChild(DummyNode* child) {
    if (child == nullptr || child->m_name == nullptr) {
        return;
    }
    // The old parent's list may hold the last reference, so the child is held across Detach until
    // the new list has taken it.
    RefPtr<DummyNode> hold(child);
    child->Detach();
    if (m_children == nullptr) {
        m_children = new ArrayList();
        if (m_children == nullptr) {
            return;
        }
    }
    // Add is read as answering the new count: with two children already there, 3 means the child
    // was taken. The parent pointer is set only then, so a failed add leaves no link to a list
    // that lacks the child.
    int before = m_children->get_Count();
    if (m_children->Add(child) > before) {
        child->m_parent = this;
    }
}

void DummyNode::Detach() {
    if (m_parent == nullptr) {
        return;
    }
    // The parent pointer is cleared before the removal because Remove may release the last
    // reference to this node; no member is used after it.
    DummyNode* parent = m_parent;
    m_parent = nullptr;
    if (parent->m_children != nullptr) {
        parent->m_children->Remove(this);
    }
}

DummyNode* DummyNode::GetRoot() noexcept {
    DummyNode* node = this;
    while (node->m_parent != nullptr) {
        node = node->m_parent;
    }
    return node;
}

RefPtr<String> DummyNode::GetAttribute(const String* name) const {
    if (name == nullptr || m_attributes == nullptr) {
        return nullptr;
    }
    return String::Cast(m_attributes->Get(name));
}

RefPtr<String> DummyNode::GetAttribute(const char* name) const {
    RefPtr<String> key = String::New(name);
    return GetAttribute(key.Get());
}

void DummyNode::SetAttribute(String* name, Object* value) {
    if (name != nullptr && m_attributes != nullptr) {
        m_attributes->Set(name, value);
    }
}

void DummyNode::SetAttribute(const char* name, Object* value) {
    RefPtr<String> key = String::New(name);
    SetAttribute(key.Get(), value);
}

void DummyNode::SetAttribute(const char* name, const char* value) {
    RefPtr<String> text = String::New(value);
    SetAttribute(name, text.Get());
}

void DummyNode::set_Text(String* text) { m_text = text; }

RefPtr<NPDummy> DummyNode::CreateParser() { return new NPDummy(this); }

RefPtr<DummyNode> NodeParser::CreateNode(RefPtr<Error>* error) {
    return NPDummy::CreateNode(this, error);
}

// The start element is put on the path directly and not through Enter, so it gets no number from
// this reader.
NPDummy::NPDummy(DummyNode* start) : m_elementPath(new ArrayList()) {
    if (m_elementPath != nullptr) {
        m_elementPath->Add(start);
    }
}

NPDummy::~NPDummy() = default;

// The error is looked at after the whole copy, so a parser that failed halfway gives null and the
// partial tree is released.
RefPtr<DummyNode> NPDummy::CreateNode(NodeParser* parser, RefPtr<Error>* error) {
    if (parser == nullptr) {
        return nullptr;
    }
    RefPtr<DummyNode> root = CopyElement(parser, nullptr, error);
    if (Error* pending = parser->GetPendingError()) {
        FailWithError(error, pending);
        return nullptr;
    }
    return root;
}

RefPtr<DummyNode> NPDummy::CopyElement(NodeParser* parser, DummyNode* parent,
                                       RefPtr<Error>* error) {
    RefPtr<String> name = parser->get_ElementName();
    RefPtr<DummyNode> node = new DummyNode(name.Get());
    if (node == nullptr) {
        return nullptr;
    }
    node->m_lineNumber = parser->get_LineNumber();
    // Text and CDATA entries keep their content, so the copy reads back whole.
    node->m_text = parser->get_Text();
    // Attached before its children are copied. AddChild refuses a node without a name, so below a
    // parent such an element and its subtree are dropped when this call's result is released.
    if (parent != nullptr) {
        parent->AddChild(node.Get());
    }
    int32_t count = parser->get_AttributeCount();
    for (int32_t i = 0; i < count; ++i) {
        RefPtr<IndexItem> item = parser->GetAttributeAt(i);
        if (item != nullptr) {
            node->SetAttribute(item->get_Name(), item->get_Value());
        }
    }
    // The recursion is as deep as the element's nesting, which the document bounds.
    for (int32_t child = parser->FirstChild(0); child != 0; child = parser->NextSibling(child)) {
        CopyElement(parser, node.Get(), error);
    }
    return node;
}

// The last path entry is the current element; an empty path means the reader is at the end.
DummyNode* NPDummy::Current() const noexcept {
    int count = m_elementPath != nullptr ? m_elementPath->get_Count() : 0;
    return count == 0 ? nullptr : static_cast<DummyNode*>(m_elementPath->get_Item(count - 1));
}

RefPtr<DummyNode> NPDummy::CreateNode(RefPtr<Error>*) {
    DummyNode* current = Current();
    // Climbs past the starting element: a reader started on a child answers the topmost ancestor,
    // and it hands out the tree itself, not a copy.
    return current != nullptr ? current->GetRoot() : nullptr;
}

void NPDummy::Reset() {
    if (m_elementPath == nullptr) {
        return;
    }
    // The first entry stays. A path that has already run empty is not refilled.
    while (m_elementPath->get_Count() > 1) {
        m_elementPath->RemoveAt(m_elementPath->get_Count() - 1);
    }
}

int32_t NPDummy::get_LineNumber() {
    DummyNode* current = Current();
    return current != nullptr ? current->m_lineNumber : 0;
}

// Pops entries until the one with this number is last. A number that is not on the path empties
// it, and the reader is then at the end.
void NPDummy::ReturnTo(int32_t id) {
    if (id == 0) {
        return;
    }
    for (DummyNode* current = Current(); current != nullptr && current->m_id != id;
         current = Current()) {
        m_elementPath->RemoveAt(m_elementPath->get_Count() - 1);
    }
}

// Numbers start at 1 because 0 means no element. The number is stored in the node, so entering the
// same node again replaces the earlier one.
int32_t NPDummy::Enter(DummyNode* node) {
    int before = m_elementPath->get_Count();
    if (m_elementPath->Add(node) == before) {
        return 0;
    }
    node->m_id = ++m_lastId;
    return node->m_id;
}

// With 0 the search starts at the current element. For an element with children b and c,
// FirstChild(0) enters b as 1, NextSibling(1) replaces it by c as 2, and NextSibling(2) answers 0
// with the parent current again.
int32_t NPDummy::FirstChild(int32_t id) {
    ReturnTo(id);
    DummyNode* current = Current();
    if (current == nullptr || current->m_children == nullptr ||
        current->m_children->get_Count() == 0) {
        return 0;
    }
    return Enter(static_cast<DummyNode*>(current->m_children->get_Item(0)));
}

int32_t NPDummy::NextSibling(int32_t id) {
    ReturnTo(id);
    // Held while it leaves the path: the path may be all that keeps a starting element.
    RefPtr<DummyNode> current = Current();
    if (current == nullptr) {
        return 0;
    }
    m_elementPath->RemoveAt(m_elementPath->get_Count() - 1);
    DummyNode* parent = current->m_parent;
    if (parent == nullptr || parent->m_children == nullptr) {
        return 0;
    }
    int position = parent->m_children->IndexOf(current.Get());
    // At position 1 of two children, 1 + 1 reaches the count, so there is no next sibling. The
    // element has left the path by now, which is why its parent is current after a 0.
    if (position < 0 || position + 1 >= parent->m_children->get_Count()) {
        return 0;
    }
    return Enter(static_cast<DummyNode*>(parent->m_children->get_Item(position + 1)));
}

bool NPDummy::get_AtEnd() { return Current() == nullptr; }

RefPtr<String> NPDummy::get_ElementName() {
    DummyNode* current = Current();
    return current != nullptr ? RefPtr<String>(current->m_name) : RefPtr<String>(String::Empty);
}

RefPtr<String> NPDummy::get_Text() {
    DummyNode* current = Current();
    return current != nullptr ? current->m_text : nullptr;
}

IndexableHashtable* NPDummy::AttributesWith(int32_t index) const noexcept {
    DummyNode* current = Current();
    IndexableHashtable* attributes = current != nullptr ? current->m_attributes.Get() : nullptr;
    return attributes != nullptr && index >= 0 && index < attributes->get_Count() ? attributes
                                                                                : nullptr;
}

// Two kinds of nothing: the empty string when the reader is at the end, null when the current
// element has no attribute at that index.
RefPtr<String> NPDummy::GetAttributeValueAt(int32_t index) {
    if (Current() == nullptr) {
        return String::Empty;
    }
    IndexableHashtable* attributes = AttributesWith(index);
    return attributes != nullptr ? String::Cast(attributes->GetByIndex(index)) : nullptr;
}

RefPtr<String> NPDummy::GetAttributeByName(const String* name) {
    DummyNode* current = Current();
    return current != nullptr ? current->GetAttribute(name) : RefPtr<String>(String::Empty);
}

RefPtr<String> NPDummy::GetAttributeNameAt(int32_t index) {
    if (Current() == nullptr) {
        return String::Empty;
    }
    IndexableHashtable* attributes = AttributesWith(index);
    return attributes != nullptr ? String::Cast(attributes->GetKeyByIndex(index)) : nullptr;
}

// Null both at the end and for an index out of range, unlike the name and value getters, which
// tell the two apart.
RefPtr<IndexItem> NPDummy::GetAttributeAt(int32_t index) {
    IndexableHashtable* attributes = AttributesWith(index);
    if (attributes == nullptr) {
        return nullptr;
    }
    return new IndexItem(String::Cast(attributes->GetKeyByIndex(index)),
                         String::Cast(attributes->GetByIndex(index)), index);
}

int32_t NPDummy::get_AttributeCount() {
    DummyNode* current = Current();
    return current != nullptr && current->m_attributes != nullptr
               ? current->m_attributes->get_Count()
               : 0;
}

bool NPDummy::ClearError() {
    m_pendingError = nullptr;
    return true;
}
