#include "schemaengine/nodes/Node.h"

#include "schemaengine/nodes/NodeCollection.h"
#include "schemaengine/nodes/NodeProperty.h"
#include "schemaengine/nodes/NodeSet.h"
#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/Error.h"
#include "schemaengine/runtime/HashTable.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/ValueTypes.h"
#include "schemaengine/schema/BorrowedList.h"
#include "schemaengine/schema/IndexableHashtable.h"
#include "schemaengine/schema/NodeClass.h"
#include "schemaengine/schema/NodeClassProperty.h"

Node::Node(NodeClass* nodeClass) : NodeBase(nodeClass) {
    const int count = nodeClass != nullptr ? nodeClass->get_PropertyCount() : 0;
    m_properties = new ArrayList(count);
    for (int i = 0; m_properties != nullptr && i < count; ++i) {
        RefPtr<NodeProperty> property = new NodeProperty(this, nodeClass->GetProperty(i));
        m_properties->Add(property);
    }
}

Node::~Node() = default;

RefPtr<Node> Node::Create(NodeClass* nodeClass) {
    if (nodeClass == nullptr || nodeClass->get_Kind() == kClassVirtual ||
        nodeClass->get_Kind() == kClassNamed) {
        return nullptr;
    }
    RefPtr<Node> node = new Node(nodeClass);
    if (node != nullptr) {
        node->BeginEdit();
    }
    return node;
}

RefPtr<Node> Node::CreateIndexed(NodeClass* nodeClass, int32_t instance) {
    if (nodeClass == nullptr || nodeClass->get_Kind() != kClassIndexed) {
        return nullptr;
    }
    RefPtr<Node> node = new Node(nodeClass);
    if (node != nullptr) {
        node->m_position = instance;
        node->BeginEdit();
    }
    return node;
}

RefPtr<Node> Node::CreateWithName(const String* name, NodeClass* nodeClass) {
    if (nodeClass == nullptr || name == nullptr) {
        return nullptr;
    }
    if (nodeClass->get_Kind() == kClassIndexed) {
        int32_t instance = 0;
        if (!Int32::TryParse(name, &instance)) {
            return nullptr;
        }
        return CreateIndexed(nodeClass, instance);
    }
    if (nodeClass->get_Kind() != kClassNamed || name->get_Length() == 0) {
        return nullptr;
    }
    RefPtr<Node> node = new Node(nodeClass);
    if (node == nullptr) {
        return nullptr;
    }
    node->BeginEdit();
    NodeProperty* dn = node->GetDNNodeProperty();
    if (dn == nullptr || !dn->SetValue(const_cast<String*>(name))) {
        return nullptr;
    }
    return node;
}

// ---------------------------------------------------------------------------------------------
// Properties

int Node::get_PropertyCount() const noexcept {
    return m_properties != nullptr ? m_properties->get_Count() : 0;
}

NodeProperty* Node::GetNodePropertyAt(int index) const {
    return m_properties != nullptr ? static_cast<NodeProperty*>(m_properties->get_Item(index))
                                   : nullptr;
}

NodeProperty* Node::GetNodeProperty(const String* name) const {
    if (name == nullptr || m_nodeClass == nullptr || m_nodeClass->get_PropertyTable() == nullptr) {
        return nullptr;
    }
    return GetNodePropertyAt(m_nodeClass->get_PropertyTable()->IndexOfKey(name));
}

bool Node::TryGetNodeProperty(const String* name, NodeProperty** property) const {
    NodeProperty* found = GetNodeProperty(name);
    if (property != nullptr) {
        *property = found;
    }
    return found != nullptr;
}

NodeProperty* Node::GetDNNodeProperty() const {
    const NodeClassProperty* dn = m_nodeClass != nullptr ? m_nodeClass->get_DNProperty() : nullptr;
    return dn != nullptr ? GetNodeProperty(dn->get_Name()) : nullptr;
}

RefPtr<Object> Node::GetPropertyValue(const String* name, uint32_t version) const {
    return GetPropertyValueAt(name, version, kSelectedInstance);
}

RefPtr<Object> Node::GetPropertyValueAt(const String* name, uint32_t version, int32_t index) const {
    if (version == 4 && !HasFlag(kNodeEditing)) {
        return nullptr;
    }
    if (String::Compare(name, "Parent", false) == 0) {
        return RefPtr<Object>(m_parent);
    }
    NodeProperty* property = GetNodeProperty(name);
    return property != nullptr ? property->GetValueAtVersion(index, version) : nullptr;
}

bool Node::SetPropertyValue(const String* name, int32_t index, Object* value) {
    NodeProperty* property = GetNodeProperty(name);
    return property != nullptr && property->SetValueAt(index, value);
}

// ---------------------------------------------------------------------------------------------
// Flags and the edit cycle

void Node::SetFlag(uint16_t flag, bool on) noexcept {
    m_flags = on ? static_cast<uint16_t>(m_flags | flag) : static_cast<uint16_t>(m_flags & ~flag);
}

bool Node::IsDisabledInVersion(uint32_t version) const noexcept {
    return version == 1 ? HasFlag(kNodeDisabledOriginally) : HasFlag(kNodeDisabled);
}

bool Node::HasVersion(uint32_t version) const noexcept {
    return version == 1 ? HasFlag(kNodeHasOriginal) : version == 2 && HasFlag(kNodeHasCommitted);
}

int Node::get_SaveMode() const noexcept {
    return HasFlag(kNodeSaveNever) ? 0 : (HasFlag(kNodeSaveAllValues) ? 2 : 1);
}

void Node::set_SaveMode(int mode) noexcept {
    SetFlag(kNodeSaveNever | kNodeSaveAllValues, false);
    if (mode == 0) {
        SetFlag(kNodeSaveNever, true);
    } else if (mode == 2) {
        SetFlag(kNodeSaveAllValues, true);
    }
}

bool Node::BeginEdit() {
    if (HasFlag(kNodeEditing)) {
        return false;
    }
    for (int i = 0; i < get_PropertyCount(); ++i) {
        GetNodePropertyAt(i)->BeginEdit();
    }
    SetFlag(kNodeEditing, true);
    return true;
}

bool Node::EndEdit() {
    if (!HasFlag(kNodeEditing)) {
        return false;
    }
    bool ok = true;
    for (int i = 0; i < get_PropertyCount(); ++i) {
        ok = GetNodePropertyAt(i)->EndEdit() && ok;
    }
    if (!ok) {
        return false;
    }
    SetFlag(kNodeEditing, false);
    SetFlag(kNodeHasCommitted, true);
    return true;
}

bool Node::CancelEdit() {
    if (!HasFlag(kNodeEditing)) {
        return false;
    }
    for (int i = 0; i < get_PropertyCount(); ++i) {
        GetNodePropertyAt(i)->CancelEdit();
    }
    SetFlag(kNodeEditing, false);
    return true;
}

bool Node::AcceptChanges() {
    if (HasFlag(kNodeEditing)) {
        return false;
    }
    for (int i = 0; i < get_PropertyCount(); ++i) {
        GetNodePropertyAt(i)->AcceptChanges();
    }
    SetFlag(kNodeHasOriginal, true);
    return true;
}

bool Node::RejectChanges() {
    if (HasFlag(kNodeEditing)) {
        return false;
    }
    for (int i = 0; i < get_PropertyCount(); ++i) {
        GetNodePropertyAt(i)->RejectChanges();
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Referrers

void Node::AddReferrer(NodeProperty* property) {
    if (property == nullptr) {
        return;
    }
    if (m_referrers == nullptr) {
        m_referrers = new ArrayList(2);
        m_referrerSet = new HashTable();
        if (m_referrers == nullptr || m_referrerSet == nullptr) {
            return;
        }
    }
    if (m_referrerSet->ContainsKey(property)) {
        return;
    }
    m_referrerSet->Set(property, property);
    m_referrers->Add(property);
}

void Node::RemoveReferrer(NodeProperty* property) {
    if (m_referrers == nullptr || property == nullptr || !m_referrerSet->ContainsKey(property)) {
        return;
    }
    // Keep the property alive while it leaves both lists.
    RefPtr<NodeProperty> keep = property;
    m_referrerSet->Remove(property);
    m_referrers->Remove(property);
}

bool Node::HasReferrer(const NodeProperty* property) const {
    return m_referrerSet != nullptr && m_referrerSet->ContainsKey(property);
}

// ---------------------------------------------------------------------------------------------
// Names and checks that later parts of the node complete

RefPtr<String> Node::GetName(uint32_t version) const {
    if (m_nodeClass == nullptr) {
        return nullptr;
    }
    // A version the node does not have yet reads as the current one.
    if ((version == 1 || version == 2) && !HasVersion(version)) {
        version = 0;
    }
    switch (m_nodeClass->get_Kind()) {
        case kClassNamed: {
            const NodeProperty* dn = GetDNNodeProperty();
            if (dn == nullptr) {
                return nullptr;
            }
            RefPtr<Object> value = dn->GetValueAtVersion(kSelectedInstance, version);
            return dn->get_Definition()->ValueToString(value);
        }
        case kClassIndexed:
            return Int32::ToString(m_position);
        case kClassSingular:
            return m_nodeClass->ToString();
        default:
            return nullptr;
    }
}

RefPtr<String> Node::GetDisplayText() const {
    RefPtr<String> name = GetName(0);
    return name != nullptr ? name : RefPtr<String>(String::Empty);
}

RefPtr<String> Node::ToString() const { return GetDisplayText(); }

RefPtr<String> Node::GetReferenceText() const { return GetDisplayText(); }

void Node::OnDNChanged(uint32_t oldVersion, uint32_t newVersion) {
    if (HasFlag(kNodeInlineNamed) || m_parent == nullptr) {
        return;
    }
    RefPtr<String> oldName = GetName(oldVersion);
    RefPtr<String> newName = GetName(newVersion);
    if (String::Compare(oldName, newName, false) == 0) {
        return;
    }
    m_parent->RenameChild(this, oldName, newName);
    m_cachedName = newName;
}

void Node::OnNameChanged(uint32_t oldVersion, uint32_t newVersion) {
    if (HasFlag(kNodeInlineNamed)) {
        return;
    }
    NodeCollection* children = m_parent != nullptr ? m_parent->get_Children() : nullptr;
    const NodeProperty* name = GetNodeProperty(String::FromLiteral("Name"));
    if (children == nullptr || name == nullptr) {
        return;
    }
    RefPtr<Object> before = name->GetValueAtVersion(kSelectedInstance, oldVersion);
    RefPtr<Object> after = name->GetValueAtVersion(kSelectedInstance, newVersion);
    children->RenameByNameText(this, before != nullptr ? before->ToString().Get() : nullptr,
                               after != nullptr ? after->ToString().Get() : nullptr);
}

bool Node::HasErrors(bool editingCounts) const {
    if (editingCounts && HasFlag(kNodeEditing)) {
        return true;
    }
    for (int i = 0; i < get_PropertyCount(); ++i) {
        if (GetNodePropertyAt(i)->get_Error() != nullptr) {
            return true;
        }
    }
    return m_assertError != nullptr || NodeBase::HasErrors(editingCounts);
}

// ---------------------------------------------------------------------------------------------
// Document membership

void Node::Attach(NodeSet* document) {
    m_document = document;
    if (document == nullptr) {
        return;
    }
    SetFlag(kNodeAttaching, true);
    m_state = kStateAdded;
    if (HasFlag(kNodeEditing)) {
        EndEdit();
    }
    SetFlag(kNodeAttaching, false);
    document->RaiseChanged(1, this);
    RefPtr<ArrayList> children = GetChildren(2);
    for (int i = 0; children != nullptr && i < children->get_Count(); ++i) {
        static_cast<Node*>(children->get_Item(i))->Attach(document);
    }
}

void Node::Detach() {
    if (m_state == kStateDetached) {
        return;
    }
    RefPtr<ArrayList> children = GetChildren(2);
    for (int i = 0; children != nullptr && i < children->get_Count(); ++i) {
        static_cast<Node*>(children->get_Item(i))->Detach();
    }
    m_state = kStateDetached;
    if (m_document != nullptr) {
        m_document->RaiseChanged(2, this);
    }
    m_document = nullptr;
    m_position = -1;
    m_cachedName = nullptr;
}

void Node::ResetAccepted() {
    SetFlag(kNodeHasOriginal, false);
    for (int i = 0; i < get_PropertyCount(); ++i) {
        GetNodePropertyAt(i)->ResetAccepted();
    }
}

// ---------------------------------------------------------------------------------------------
// Condition variables

NodeClass* Node::GetConditionClass() { return m_nodeClass; }

NodeSet* Node::GetConditionDocument() { return m_document; }

bool Node::GetConditionVariable(const String* name, RefPtr<Object>* value,
                                NodeClassProperty** definition) {
    NodeProperty* property = GetNodeProperty(name);
    if (property == nullptr) {
        return false;
    }
    if (definition != nullptr) {
        *definition = property->get_Definition();
    }
    if (value != nullptr) {
        *value = property->GetValue();
    }
    return true;
}
