/*
 * Holds one configuration object: its property values in several versions, its edit cycle, its
 * checks and its links to parent, document, referrers and generated nodes. Values live in slots,
 * one for each class property, and a slot holds either a counted NodeProperty or just a flag word
 * while the property still has its fixed default. An edit opens with BeginEdit and is checked and
 * committed by EndEdit; AcceptChanges or RejectChanges then settles it against the accepted
 * version. Versions are numbers: 1 accepted, 2 committed, 4 under edit, 0 current.
 */
#include "schemaengine/nodes/Node.h"

#include <algorithm>
#include <string>
#include <vector>

#include "schemaengine/nodes/NodeCollection.h"
#include "schemaengine/nodes/NodeProperty.h"
#include "schemaengine/nodes/NodeSet.h"
#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/EngineRun.h"
#include "schemaengine/runtime/Error.h"
#include "schemaengine/runtime/HashTable.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/ValueTypes.h"
#include "schemaengine/schema/BorrowedList.h"
#include "schemaengine/schema/IndexableHashtable.h"
#include "schemaengine/schema/NodeClass.h"
#include "schemaengine/schema/NodeClassProperty.h"
#include "schemaengine/schema/NodeClassPropertyRef.h"
#include "schemaengine/schema/SchemaHelper.h"
#include "schemaengine/runtime/DBNull.h"

namespace {
// The cast is unchecked: the function is registered for TypeId::Node alone, so the argument has to
// be a Node.
RefPtr<String> NodeArgumentText(const Object* argument) {
    return static_cast<const Node*>(argument)->GetDisplayText();
}
}  // namespace

// Lays out one slot for each class property, in the order of the class, so a property's index in
// the class is also its slot index. A property with a fixed default gets a flag word and no
// object, and every other one gets its object at once.
Node::Node(NodeClass* nodeClass) : NodeBase(nodeClass) {
    // Errors that name a node print its path.
    Error::SetArgumentText(TypeId::Node, &NodeArgumentText);
    const int count = nodeClass != nullptr ? nodeClass->get_PropertyCount() : 0;
    if (count <= 0) {
        return;
    }
    m_slots.words.reset(new (std::nothrow) uintptr_t[static_cast<size_t>(count)]);
    if (m_slots.words == nullptr) {
        return;
    }
    // Set only after the array exists, so a failed allocation does not leave a count that promises
    // slots.
    m_slots.count = count;
    for (int i = 0; i < count; ++i) {
        NodeClassProperty* definition = nodeClass->GetProperty(i);
        if (NodeProperty::FixedDefault(definition) != nullptr) {
            // What a new property's flags are.
            m_slots.words[i] = UntouchedSlot(kPropertyModified);
            continue;
        }
        NodeProperty* property = new NodeProperty(this, definition);
        if (property != nullptr) {
            // This is the slot's own reference, given back by the PropertySlots destructor or when
            // OnProperty folds the object into a flag word again. A failed allocation leaves the
            // word 0.
            property->AddRef();
        }
        m_slots.words[i] = reinterpret_cast<uintptr_t>(property);
    }
}

// Flag words and zero words are not pointers, so they have to be sorted out before the cast.
Node::PropertySlots::~PropertySlots() {
    for (int i = 0; i < count; ++i) {
        if (!IsUntouchedSlot(words[i]) && words[i] != 0) {
            reinterpret_cast<NodeProperty*>(words[i])->Release();
        }
    }
}

// Turns a flag word into a real object and expects the slot to be untouched. The flags are read
// before the word is overwritten and then replace those the new object starts with, so the change
// of form loses no state.
NodeProperty* Node::MakeProperty(int index) {
    const uint8_t flags = SlotFlags(m_slots.words[index]);
    NodeProperty* property = new NodeProperty(this, m_nodeClass->GetProperty(index));
    if (property == nullptr) {
        return nullptr;
    }
    property->AddRef();
    property->m_flags = flags;
    m_slots.words[index] = reinterpret_cast<uintptr_t>(property);
    return property;
}

// Runs a step that needs a property object without leaving objects behind. If the object was made
// just for this step and the step changed nothing, the slot goes back to a flag word. A step must
// not keep the raw pointer it is given, because the object may be gone afterwards.
template <class Step>
bool Node::OnProperty(int index, Step step) {
    const bool made = IsUntouchedSlot(m_slots.words[index]);
    RefPtr<NodeProperty> property = GetNodePropertyAt(index);
    if (property == nullptr) {
        return false;
    }
    const bool result = step(property.Get());
    // Held by the slot and here only: nothing else knows the object.
    if (made && m_slots.words[index] == reinterpret_cast<uintptr_t>(property.Get()) &&
        property->get_UseCount() == 2 && property->IsUntouched()) {
        // The word takes the flags before the slot's reference is released; the local reference
        // keeps the object alive until the return.
        m_slots.words[index] = UntouchedSlot(property->m_flags);
        property->Release();
    }
    return result;
}

bool Node::ValidateProperty(int index, bool force) {
    // A property holding a default that passes in any document is valid whatever its
    // condition answers: neither the condition nor the check is asked (only the flag of the
    // condition's last answer, which such a property never reads, stays as it was).
    if ((force || HasFlag(kNodeEditing)) && m_state != kStateDeleted &&
        HoldsPassingDefault(index)) {
        return true;
    }
    if (IsPropertyUntouched(index)) {
        // The answer has three values: 1 is valid, 0 is not valid, and a negative one means the
        // question needs a property object, which the last line then provides.
        const int answer = NodeProperty::ValidateUntouched(this, index, force);
        if (answer >= 0) {
            return answer == 1;
        }
    }
    return OnProperty(index, [force](NodeProperty* property) { return property->Validate(force); });
}

// True while the slot still holds a default that passes in any document, as a flag word or as an
// object nobody touched. The property that names the node is left out, so its check runs each
// time. A zero word, left by a failed allocation, does not count.
bool Node::HoldsPassingDefault(int index) const {
    NodeClassProperty* definition = m_nodeClass->GetProperty(index);
    if (definition == m_nodeClass->get_DNProperty() ||
        !NodeProperty::DefaultPassesAnywhere(definition)) {
        return false;
    }
    const uintptr_t slot = m_slots.words[index];
    return IsUntouchedSlot(slot) ||
           (slot != 0 && reinterpret_cast<const NodeProperty*>(slot)->IsUntouched());
}

// Says whether an untouched property has to commit through NodeProperty::EndEdit instead of the
// plain flag change. That is so for a modified naming property, and for a modified "Name" when the
// class that declares it has kClassNameIndexed and the node has a committed version already. Call
// it for untouched slots: it reads the flags out of the word.
bool Node::NeedsObjectToEndEdit(int index) const {
    if ((SlotFlags(m_slots.words[index]) & kPropertyModified) == 0) {
        return false;
    }
    const NodeClassProperty* definition = m_nodeClass->GetProperty(index);
    if (definition == m_nodeClass->get_DNProperty()) {
        return true;
    }
    const NodeClass* declaring = definition->get_Owner();
    return HasFlag(kNodeHasCommitted) && declaring != nullptr &&
           declaring->HasFlag(kClassNameIndexed) &&
           String::Compare(definition->get_Name(), "Name", true) == 0;
}

// Made at first use, so a node without an assert error, generator tag or generation links carries
// just one null pointer for them.
Node::Rare& Node::MakeRare() {
    if (m_rare == nullptr) {
        m_rare = std::make_unique<Rare>();
    }
    return *m_rare;
}

// Does not create the rare part: without one there is no error to clear.
void Node::ClearAssertError() noexcept {
    if (m_rare != nullptr) {
        m_rare->assertError = nullptr;
    }
}

void Node::set_GeneratorTag(Object* tag) {
    // Setting null on a node without a rare part changes nothing, so none is made for it.
    if (tag != nullptr || m_rare != nullptr) {
        MakeRare().generatorTag = tag;
    }
}

// Commits or cancels one untouched property. The value is the same in both versions, so only the
// modified flag goes and the other flags stay. The caller shares one `touched` across its loop,
// which tells the document once however many properties follow.
void Node::CopyUntouchedVersion(int index, bool* touched) {
    if (!*touched) {
        *touched = true;
        TouchUntouched();
    }
    m_slots.words[index] = UntouchedSlot(SlotFlags(m_slots.words[index]) & ~kPropertyModified);
}

void Node::TouchUntouched() const noexcept {
    // What an untouched property's copy of one version into another does: the value stays the
    // same object, and the document hears of a change of the node (as often as it likes: the
    // tables it drops or lists the node in again come out the same).
    if (m_document != nullptr) {
        m_document->NoteUniqueChange(this);
    }
}

Node::~Node() {
    // Generated nodes forget this node; stop when the list does not shrink.
    for (int before = -1; get_GeneratedNodes() != nullptr && get_GeneratedNodes()->get_Count() > 0 &&
                          get_GeneratedNodes()->get_Count() != before;) {
        before = get_GeneratedNodes()->get_Count();
        Node* generated = static_cast<Node*>(get_GeneratedNodes()->get_Item(0));
        // The read-only flag is saved and put back around SetGeneratingNode, so losing the
        // generating node does not alter whether the node can be changed.
        const bool readOnly = generated->HasFlag(kNodeReadOnly);
        generated->SetGeneratingNode(nullptr);
        generated->SetFlag(kNodeReadOnly, readOnly);
    }
}

// Makes a node that needs no name. Virtual classes have no nodes, and a named class goes through
// CreateWithName. The new node comes back with its edit already open.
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
        // Kept as the position while the node has no parent; once it has one, GetName asks the
        // parent's list instead.
        node->m_position = instance;
        node->BeginEdit();
    }
    return node;
}

// Makes a node from a name text. For an indexed class the text has to be a whole number and
// becomes the instance; for a named class it has to be non-empty and goes into the naming
// property. Other class kinds answer null.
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
    // A name the property refuses makes the whole creation fail, and the new node is released on
    // return.
    if (dn == nullptr || !dn->SetValue(const_cast<String*>(name))) {
        return nullptr;
    }
    return node;
}

// ---------------------------------------------------------------------------------------------
// Properties

NodeProperty* Node::GetNodeProperty(const String* name) const {
    return GetNodePropertyAt(IndexOfProperty(name));
}

// The position in the class's table is used directly as the slot index, so table and slots must
// keep the same order. Answers -1 for a null or unknown name.
int Node::IndexOfProperty(const String* name) const {
    if (name == nullptr || m_nodeClass == nullptr || m_nodeClass->get_PropertyTable() == nullptr) {
        return -1;
    }
    return m_nodeClass->get_PropertyTable()->IndexOfKey(name);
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
    if (dn == nullptr) {
        return nullptr;
    }
    // Asked for at every name look-up: the class knows the position, the name is the fallback.
    const int index = m_nodeClass->get_DNPropertyIndex();
    // The stored position is used only if the definition found there really is the naming one.
    if (index >= 0 && index < get_PropertyCount() && m_nodeClass->GetProperty(index) == dn) {
        return GetNodePropertyAt(index);
    }
    return GetNodeProperty(dn->get_Name());
}

RefPtr<Object> Node::GetPropertyValue(const String* name, uint32_t version) const {
    return GetPropertyValueAt(name, version, kSelectedInstance);
}

RefPtr<Object> Node::GetPropertyValueAt(const String* name, uint32_t version, int32_t index) const {
    // Version 4 exists only during an edit; outside one the answer is null and not the committed
    // value.
    if (version == 4 && !HasFlag(kNodeEditing)) {
        return nullptr;
    }
    // "Parent" is answered before the class's table is asked, so a class property of that name
    // cannot be read this way.
    if (String::Compare(name, "Parent", false) == 0) {
        return RefPtr<Object>(m_parent);
    }
    return GetPropertyValueAtIndex(IndexOfProperty(name), index, version);
}

// Reads a value without making a property object: an untouched slot gets its answer from the class
// definition and the slot's flags. An index out of range gives null, which also covers the -1 of
// an unknown name.
RefPtr<Object> Node::GetPropertyValueAtIndex(int index, int32_t instance, uint32_t version) const {
    if (index < 0 || index >= m_slots.count) {
        return nullptr;
    }
    const uintptr_t slot = m_slots.words[index];
    if (!IsUntouchedSlot(slot)) {
        const NodeProperty* property = reinterpret_cast<const NodeProperty*>(slot);
        return property != nullptr ? property->GetValueAtVersion(instance, version) : nullptr;
    }
    return NodeProperty::UntouchedValue(m_nodeClass->GetProperty(index), SlotFlags(slot), instance,
                                        version);
}

bool Node::SetPropertyValue(const String* name, int32_t index, Object* value) {
    NodeProperty* property = GetNodeProperty(name);
    return property != nullptr && property->SetValueAt(index, value);
}

RefPtr<Object> Node::GetValueAtByName(const char* name, uint32_t version, int32_t index) const {
    if (name == nullptr) {
        return nullptr;
    }
    RefPtr<String> text = String::New(name);
    return GetPropertyValueAt(text, version, index);
}

bool Node::SetValueAtByName(const char* name, int32_t index, Object* value) {
    if (name == nullptr) {
        return false;
    }
    RefPtr<String> text = String::New(name);
    return SetPropertyValue(text, index, value);
}

// ---------------------------------------------------------------------------------------------
// Flags and the edit cycle

void Node::SetFlag(uint16_t flag, bool on) noexcept {
    const uint16_t before = m_flags;
    m_flags = on ? static_cast<uint16_t>(m_flags | flag) : static_cast<uint16_t>(m_flags & ~flag);
    // The exclusive or leaves the bits that really changed, so setting a flag that is already set
    // tells the document nothing. Only the editing flag matters to it, which is why BeginEdit,
    // EndEdit and CancelEdit need no call of their own for that change.
    if (((before ^ m_flags) & kNodeEditing) != 0 && m_document != nullptr) {
        m_document->NoteUniqueChange(this);
    }
}

void Node::set_State(uint8_t state) noexcept {
    if (m_document != nullptr && state != m_state) {
        // The document is told before m_state changes, so during this call the node still shows
        // its old state.
        m_document->NoteUniqueChange(this, true);
    }
    m_state = state;
}

// Version 1 reads the flag as it was when changes were last accepted; every other version reads
// the present one.
bool Node::IsDisabledInVersion(uint32_t version) const noexcept {
    return version == 1 ? HasFlag(kNodeDisabledOriginally) : HasFlag(kNodeDisabled);
}

// Versions other than 1 and 2 answer false, version 4 included, even while the node is being
// edited.
bool Node::HasVersion(uint32_t version) const noexcept {
    return version == 1 ? HasFlag(kNodeHasOriginal) : version == 2 && HasFlag(kNodeHasCommitted);
}

// 0 is never, 2 is all values, and 1 stands for neither flag. The never flag wins if both are set.
int Node::get_SaveMode() const noexcept {
    return HasFlag(kNodeSaveNever) ? 0 : (HasFlag(kNodeSaveAllValues) ? 2 : 1);
}

void Node::set_SaveMode(int mode) noexcept {
    // Both flags are cleared first so that they exclude each other. Any mode other than 0 and 2
    // leaves them clear and reads back as 1.
    SetFlag(kNodeSaveNever | kNodeSaveAllValues, false);
    if (mode == 0) {
        SetFlag(kNodeSaveNever, true);
    } else if (mode == 2) {
        SetFlag(kNodeSaveAllValues, true);
    }
}

// Opens an edit, and answers false for a deleted node or one already in an edit. Untouched
// properties need no copy of their value, so the document is just told once for all of them.
bool Node::BeginEdit() {
    if (m_state == kStateDeleted || HasFlag(kNodeEditing)) {
        return false;
    }
    bool untouched = false;
    for (int i = 0; i < get_PropertyCount(); ++i) {
        if (IsPropertyUntouched(i)) {
            untouched = true;
        } else {
            GetNodePropertyAt(i)->BeginEdit();
        }
    }
    if (untouched) {
        TouchUntouched();
    }
    // Set after the loop: each property starts its edit while the node does not count as editing
    // yet.
    SetFlag(kNodeEditing, true);
    return true;
}

// Commits the open edit: structure check, search for modified properties, validation, commit of
// each property, then state, event and follow-up checks. When validation fails it answers false
// and the edit stays open, so the values can be corrected and the call repeated. A detached node
// cannot commit; Attach gives it the added state before it calls here.
bool Node::EndEdit() {
    SetFlag(kNodeReading, false);
    if (m_state == kStateDetached || m_state == kStateDeleted || !HasFlag(kNodeEditing)) {
        return false;
    }
    const bool disabled = HasFlag(kNodeDisabled);
    const bool checks = m_document != nullptr && m_document->get_ChecksEnabled();
    // A node without a document has its structure checked too. The results are not looked at here,
    // so a wrong structure does not stop the commit.
    if (m_document == nullptr || m_document->get_StructureChecksEnabled()) {
        const bool hasDefinitions = m_nodeClass->get_ChildTable() != nullptr &&
                                    m_nodeClass->get_ChildTable()->get_Count() > 0;
        // A node without a child list has no pending mark to rely on, so it is checked whenever
        // its class defines children.
        if ((m_children == nullptr && hasDefinitions) ||
            (m_children != nullptr && IsStructureCheckPending())) {
            ValidateStructure(false);
        }
        if (m_parent != nullptr && m_parent->IsStructureCheckPending()) {
            m_parent->ValidateStructure(false);
        }
    }
    // Untouched slots answer from their flag word, so this search makes no property object. It
    // ends at the first modified property.
    bool modified = false;
    for (int i = 0; i < get_PropertyCount() && !modified; ++i) {
        modified = IsPropertyUntouched(i) ? (SlotFlags(m_slots.words[i]) & kPropertyModified) != 0
                                          : GetNodePropertyAt(i)->HasFlag(kPropertyModified);
    }
    if (!modified) {
        // An unmodified property ends its edit without a change.
        for (int i = 0; i < get_PropertyCount(); ++i) {
            if (!IsPropertyUntouched(i)) {
                GetNodePropertyAt(i)->EndEdit();
            }
        }
        // Without a modified property there is no validation, no event and no change of state, and
        // kNodeHasCommitted is not set either.
        SetFlag(kNodeEditing, false);
        return true;
    }
    if (!disabled) {
        ClearAssertError();
        bool valid = true;
        for (int i = 0; i < get_PropertyCount(); ++i) {
            // The validation stands left of && on purpose: every property is checked and records
            // its own error, even after an earlier one failed.
            valid = ValidateProperty(i, false) && valid;
        }
        // Asserts and the class helper run only over values that are valid one by one, and only
        // when the document has checks on.
        if (!valid || (checks && !CheckNode(false))) {
            return false;
        }
    }
    bool touched = false;
    for (int i = 0; i < get_PropertyCount(); ++i) {
        if (IsPropertyUntouched(i) && !NeedsObjectToEndEdit(i)) {
            // Has no error (else it would have an object): commits the same value.
            if ((SlotFlags(m_slots.words[i]) & kPropertyModified) != 0) {
                CopyUntouchedVersion(i, &touched);
            }
            continue;
        }
        if (!GetNodePropertyAt(i)->EndEdit()) {
            return false;
        }
    }
    // An added node stays added: it has no accepted version that it could differ from.
    if (m_state == kStateUnchanged) {
        set_State(kStateModified);
    }
    SetFlag(kNodeEditing, false);
    SetFlag(kNodeHasCommitted, true);
    // During Attach this event is held back, because Attach raises its own with kind 1 once the
    // edit is done.
    if (!HasFlag(kNodeAttaching) && m_document != nullptr) {
        m_document->RaiseChanged(0, this);
    }
    if (checks && !disabled) {
        // Runs last, so that the class helper and the referring nodes see the committed values.
        // The counter starts at 1 for each outside change; NotifyChanged stops at 10.
        int counter = 1;
        NotifyChanged(&counter);
        RevalidateReferrers();
    }
    return true;
}

// Goes back to the committed version. A node that never committed has nothing to go back to, so
// the call answers false and the edit stays open.
bool Node::CancelEdit() {
    if (m_state == kStateDeleted || !HasFlag(kNodeEditing) || !HasFlag(kNodeHasCommitted)) {
        return false;
    }
    bool touched = false;
    for (int i = 0; i < get_PropertyCount(); ++i) {
        if (!IsPropertyUntouched(i)) {
            GetNodePropertyAt(i)->CancelEdit();
            continue;
        }
        CopyUntouchedVersion(i, &touched);
    }
    SetFlag(kNodeEditing, false);
    // The check starts by dropping the assert error, which belonged to the abandoned values, and
    // then judges the restored ones, references included.
    CheckNode(true);
    return true;
}

// Makes the committed values the accepted ones, for this node and the children below it. An open
// edit is ended first. The result of EndEdit is not used: what counts is whether the node has
// errors afterwards, and with errors nothing is accepted.
bool Node::AcceptChanges() {
    if (Engine_StopRequested()) {
        return false;
    }
    if (HasFlag(kNodeEditing)) {
        EndEdit();
    }
    if (HasErrors(false, false, false)) {
        return false;
    }
    bool untouched = false;
    for (int i = 0; i < get_PropertyCount(); ++i) {
        if (IsPropertyUntouched(i)) {
            untouched = true;
        } else {
            GetNodePropertyAt(i)->AcceptChanges();
        }
    }
    if (untouched && !HasFlag(kNodeEditing)) {
        TouchUntouched();
    }
    RefPtr<ArrayList> children = GetChildren(2);
    // The children accept before the node's own state changes. A deleted child leaves its parent
    // during its own call.
    for (int i = 0; children != nullptr && i < children->get_Count(); ++i) {
        static_cast<Node*>(children->get_Item(i))->AcceptChanges();
    }
    AcceptChildChanges();
    SetFlag(kNodeHasOriginal | kNodeHasCommitted, true);
    // Added and modified nodes become unchanged. For a deleted node, accepting means that the
    // deletion becomes final and the parent lets go of it.
    if (m_state == kStateAdded || m_state == kStateModified) {
        set_State(kStateUnchanged);
    } else if (m_state == kStateDeleted && m_parent != nullptr) {
        m_parent->RemoveChild(this);
    }
    // From here on the present disabled state is what HasChanges compares with and RejectChanges
    // restores.
    SetFlag(kNodeDisabledOriginally, HasFlag(kNodeDisabled));
    return true;
}

// Goes back to the accepted version. The recursive form takes the children along and leaves the
// checks to its caller; the plain form handles this node alone and checks it, its referrers and
// its parent's modified state. Answers false without a document, when the accepted name is taken,
// or when a deleted node cannot be restored.
bool Node::RejectChanges(bool recursive) {
    if (m_document == nullptr) {
        return false;
    }
    // A node that was never accepted is itself the change, so rejecting it takes it out of its
    // parent. It is held meanwhile because the parent may own the last reference.
    if (!HasFlag(kNodeHasOriginal)) {
        NodeBase* parent = m_parent;
        if (parent != nullptr) {
            RefPtr<Node> keep = this;
            parent->RemoveChild(this);
            if (!recursive) {
                parent->RefreshModified();
            }
        }
        return true;
    }
    // Children go back first. In the plain form the accepted name is compared with the siblings
    // before any value changes, since another node may have taken that name in the meantime.
    if (recursive) {
        RefPtr<ArrayList> children = GetChildren(2);
        for (int i = 0; children != nullptr && i < children->get_Count(); ++i) {
            static_cast<Node*>(children->get_Item(i))->RejectChanges(true);
        }
    } else if (m_parent != nullptr && m_nodeClass->get_DNProperty() != nullptr &&
               m_parent->HasNameCollision(this, 1)) {
        return false;
    }
    if (HasFlag(kNodeEditing)) {
        CancelEdit();
        // CancelEdit refuses when there is no committed version and then leaves the flag set, so
        // it is cleared here in any case.
        SetFlag(kNodeEditing, false);
    }
    for (int i = 0; i < get_PropertyCount(); ++i) {
        if (!IsPropertyUntouched(i)) {
            GetNodePropertyAt(i)->RejectChanges();
        } else if (!HasFlag(kNodeEditing)) {
            // No error to drop; its versions are already the same.
            m_slots.words[i] = UntouchedSlot(SlotFlags(m_slots.words[i]) & ~kPropertyStandIn);
        }
    }
    if (recursive) {
        RejectChildChanges();
    }
    // What this node generated goes back with it, each checked again.
    if (!m_document->get_RejectingChanges()) {
        RefPtr<ArrayList> generated = GeneratedCopy();
        for (int i = 0; generated != nullptr && i < generated->get_Count(); ++i) {
            static_cast<Node*>(generated->get_Item(i))->RejectChangesChecked(true);
        }
    }
    // An earlier modified state is corrected before Undelete runs, because the accepted values are
    // already back at this point.
    if (m_state == kStateDeleted) {
        // Its accepted values are back: what it was before deleting is no longer a change.
        if (m_previousState == kStateModified) {
            m_previousState = kStateUnchanged;
        }
        if (!Undelete(true, true)) {
            return false;
        }
    }
    // Added and unchanged nodes are left alone; only a modified one changes its state here and
    // raises the event.
    if (m_state == kStateModified) {
        set_State(kStateUnchanged);
        if (!HasFlag(kNodeAttaching)) {
            m_document->RaiseChanged(0, this);
        }
    }
    // Done after the values are back. The parent's structure is checked by force, since one of its
    // children has just been switched on or off.
    if (HasFlag(kNodeDisabledOriginally) != HasFlag(kNodeDisabled)) {
        SetFlag(kNodeDisabled, HasFlag(kNodeDisabledOriginally));
        if (m_parent != nullptr && m_document->get_StructureChecksEnabled()) {
            m_parent->ValidateStructure(true);
        }
    }
    // RejectChangesChecked runs RecheckTree once the whole subtree is back; checking here would
    // judge a node against others that still hold rejected values.
    if (recursive) {
        return true;
    }
    if (m_document->get_ChecksEnabled()) {
        CheckNode(true);
        int counter = 1;
        NotifyChanged(&counter);
        RevalidateReferrers();
    }
    if (m_parent != nullptr) {
        m_parent->RefreshModified();
    }
    return true;
}

// With `checked` set, rejects the whole subtree and then checks it again; otherwise it is the
// plain reject of this node alone. A name collision is found before anything changes. After that
// the answer is true whatever the reject itself reported.
bool Node::RejectChangesChecked(bool checked) {
    if (!checked) {
        return RejectChanges(false);
    }
    if (m_parent != nullptr && m_nodeClass->get_DNProperty() != nullptr &&
        m_parent->HasNameCollision(this, 1)) {
        return false;
    }
    RefPtr<Node> keep = this;
    // Remembered beforehand: rejecting a node that was never accepted removes it from its parent,
    // and m_parent can no longer be relied on to find it.
    NodeBase* parent = m_parent;
    RejectChanges(true);
    if (m_document != nullptr && m_document->get_ChecksEnabled()) {
        RecheckTree();
    }
    if (parent != nullptr) {
        parent->RefreshModified();
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Checks

bool Node::CheckNode(bool checkReferences) {
    // The check answers for the present values, so an assert error from an earlier run must not
    // survive it.
    ClearAssertError();
    if (m_state == kStateDeleted) {
        return true;
    }
    // Reference properties are validated by force, each of them even after a failure. If one
    // fails, the asserts and the class helper are not asked, as they might read a value that leads
    // nowhere.
    if (checkReferences) {
        bool valid = true;
        for (int i = 0; i < get_PropertyCount(); ++i) {
            if (m_nodeClass->GetProperty(i)->IsReferenceDefinition()) {
                valid = ValidateProperty(i, true) && valid;
            }
        }
        if (!valid) {
            return false;
        }
    }
    ArrayList* asserts = m_nodeClass->get_Asserts();
    for (int i = 0; asserts != nullptr && i < asserts->get_Count(); ++i) {
        auto* assert = static_cast<ConditionParserAssert*>(asserts->get_Item(i));
        // Filter answers true when the assert holds. The first one that fails is recorded and ends
        // the check, so a node has at most one assert error at a time.
        if (!assert->Filter(this)) {
            MakeRare().assertError = ErrorCustom(assert->GetMessage());
            return false;
        }
    }
    // The class helper comes last and can count on all asserts having passed. A class without a
    // helper passes.
    NodeClassHelper* helper = m_nodeClass->get_ClassHelper();
    return helper == nullptr || helper->Validate(this);
}

// Runs the general structure check first and asks the class helper only when that passed. A
// deleted node always passes.
bool Node::ValidateStructure(bool force) {
    if (m_state == kStateDeleted) {
        return true;
    }
    if (!NodeBase::ValidateStructure(force)) {
        return false;
    }
    NodeClassHelper* helper = m_nodeClass->get_ClassHelper();
    const bool result = helper == nullptr || helper->ValidateStructure(this);
    // A refusal by the helper leaves the check pending, which makes the next EndEdit of this node
    // or of a child run it again.
    SetStructureCheckPending(!result);
    return result;
}

// Looks for errors without making property objects: an untouched property has none, as an error
// needs an object to hold it. A deleted or disabled node answers false for its whole subtree.
// `ignoreNodeErrors` skips the node's own error but not its assert error.
bool Node::HasErrors(bool recursive, bool editingCounts, bool ignoreNodeErrors) const {
    if (m_state == kStateDeleted || HasFlag(kNodeDisabled)) {
        return false;
    }
    if (editingCounts && HasFlag(kNodeEditing)) {
        return true;
    }
    if (!ignoreNodeErrors && GetErrors() != nullptr) {
        return true;
    }
    if (get_AssertError() != nullptr) {
        return true;
    }
    for (int i = 0; i < get_PropertyCount(); ++i) {
        if (!IsPropertyUntouched(i) && GetNodePropertyAt(i)->get_Error() != nullptr) {
            return true;
        }
    }
    if (recursive) {
        RefPtr<ArrayList> children = GetChildren(2);
        for (int i = 0; children != nullptr && i < children->get_Count(); ++i) {
            if (static_cast<const Node*>(children->get_Item(i))
                    ->HasErrors(true, editingCounts, ignoreNodeErrors)) {
                return true;
            }
        }
    }
    return false;
}

bool Node::HasErrors(bool editingCounts) const { return HasErrors(true, editingCounts, false); }

// Adds the errors of the node in a fixed order: assert error, own error, property errors, then the
// children. With `wrap` they become inner errors of one error that names the node. A deleted or
// disabled node adds nothing, and its children are not visited.
void Node::CollectErrors(ErrorCollection* list, bool wrap, bool recursive) const {
    if (list == nullptr || m_state == kStateDeleted || HasFlag(kNodeDisabled)) {
        return;
    }
    RefPtr<Error> wrapper;
    auto add = [&](Error* error) {
        if (!wrap) {
            list->Add(error);
            return;
        }
        // The wrapper is made at the first error, so a node without errors leaves no empty entry
        // in the list.
        if (wrapper == nullptr) {
            wrapper = ErrorInNode(this);
        }
        wrapper->AddInnerError(error);
    };
    if (Error* assertError = get_AssertError()) {
        add(assertError);
    }
    if (Error* own = GetErrors()) {
        add(own);
    }
    for (int i = 0; i < get_PropertyCount(); ++i) {
        NodeProperty* property = IsPropertyUntouched(i) ? nullptr : GetNodePropertyAt(i);
        if (property != nullptr && property->get_Error() != nullptr) {
            // A property error is first put inside an error that names its property, whether or
            // not the node is wrapped as well.
            add(Error::AddInner(ErrorInProperty(property).Get(), property->get_Error()));
        }
    }
    if (wrapper != nullptr) {
        list->Add(wrapper);
    }
    if (recursive) {
        RefPtr<ArrayList> children = GetChildren(2);
        for (int i = 0; children != nullptr && i < children->get_Count(); ++i) {
            // Children are always wrapped, even when the starting node is not; otherwise the list
            // would not show which node an error belongs to.
            static_cast<const Node*>(children->get_Item(i))->CollectErrors(list, true, true);
        }
    }
}

RefPtr<ErrorCollection> Node::GetErrorList(bool wrap, bool recursive) const {
    RefPtr<ErrorCollection> list = new ErrorCollection();
    CollectErrors(list, wrap, recursive);
    return list;
}

bool Node::HasChanges(bool recursive) const {
    if (m_state == kStateAdded || m_state == kStateDeleted || m_state == kStateModified) {
        return true;
    }
    // An open edit alone is not a change, but one that has left errors counts as one.
    if (HasFlag(kNodeEditing) && HasErrors(false, false, false)) {
        return true;
    }
    if (IsModified() || HasFlag(kNodeDisabled) != HasFlag(kNodeDisabledOriginally)) {
        return true;
    }
    if (recursive) {
        RefPtr<ArrayList> children = GetChildren(2);
        for (int i = 0; children != nullptr && i < children->get_Count(); ++i) {
            if (static_cast<const Node*>(children->get_Item(i))->HasChanges(true)) {
                return true;
            }
        }
    }
    return false;
}

// Calls the class helper's change handler, which may change the node and so come back here. The
// inner call only leaves a mark and returns, and the outer loop then runs the handler again, so
// handlers repeat but never nest.
void Node::NotifyChanged(int* counter) {
    if (HasFlag(kNodeChangeHandlerRunning)) {
        SetFlag(kNodeChangeHandlerPending, true);
        return;
    }
    for (;;) {
        SetFlag(kNodeChangeHandlerRunning, true);
        if (NodeClassHelper* helper = m_nodeClass->get_ClassHelper()) {
            helper->OnChanged(this);
        }
        SetFlag(kNodeChangeHandlerRunning, false);
        if (!HasFlag(kNodeChangeHandlerPending)) {
            return;
        }
        // The mark is cleared before the limit is tested, so giving up leaves nothing pending for
        // the next change. Starting from 1, the counter reaches 10 in the tenth run, and there is
        // no eleventh.
        SetFlag(kNodeChangeHandlerPending, false);
        if (*counter >= 10) {
            return;
        }
        ++*counter;
    }
}

// The nodes whose current values reference this node, each once.
void Node::CollectReferringNodes(ArrayList* out, HashTable* seen) const {
    CollectRelated(out, seen, true, false, false);
}

// Checks the nodes that refer to this one, and those that refer to them in turn, after its values
// changed. The document can switch this off.
void Node::RevalidateReferrers() {
    if (m_document == nullptr || !m_document->get_DependentChecksEnabled()) {
        return;
    }
    RefPtr<ArrayList> list = new ArrayList();
    RefPtr<HashTable> seen = new HashTable();
    if (list == nullptr || seen == nullptr) {
        return;
    }
    CollectReferringNodes(list, seen);
    RevalidateRelated(list, seen);
}

// Works through a list that grows as it goes: with B referring to this node and C to B, the list
// starts as B, and handling B appends C. `seen` keeps a node from being listed twice, which ends
// the loop when references form a circle.
void Node::RevalidateRelated(ArrayList* list, HashTable* seen) {
    for (int i = 0; i < list->get_Count(); ++i) {
        Node* node = static_cast<Node*>(list->get_Item(i));
        // The check or the change handler may make others let go of the node, so it is held for
        // its turn.
        RefPtr<Node> keep = node;
        node->CheckNode(true);
        // The change handler does not run for a node that the check has just found in error.
        if (!node->HasErrors(false, false, false)) {
            int counter = 1;
            node->NotifyChanged(&counter);
        }
        node->CollectReferringNodes(list, seen);
    }
}

// Checks a node before its children, so a child's handler already finds its parent rechecked.
void Node::RecheckTree() {
    CheckNode(true);
    int counter = 1;
    NotifyChanged(&counter);
    RevalidateReferrers();
    RefPtr<ArrayList> children = GetChildren(2);
    for (int i = 0; children != nullptr && i < children->get_Count(); ++i) {
        static_cast<Node*>(children->get_Item(i))->RecheckTree();
    }
}

// Walks the subtree with two independent jobs: finding the targets of reference properties, and
// checking the structure of modified nodes. A stop request ends the walk at the next node.
void Node::ResolveReferences(bool resolve, bool checkStructure) {
    if (Engine_StopRequested()) {
        return;
    }
    if (resolve) {
        for (int i = 0; i < get_PropertyCount(); ++i) {
            if (m_nodeClass->GetProperty(i)->IsReferenceDefinition()) {
                // Runs through OnProperty, so a reference property that comes out untouched does
                // not keep its object.
                OnProperty(i, [](NodeProperty* property) { return property->ResolveReferences(); });
            }
        }
    }
    if (checkStructure) {
        // Without the resolving job there is nothing to do below a deleted node. With it, the walk
        // continues into the children.
        if (m_state == kStateDeleted && !resolve) {
            return;
        }
        if (IsModified()) {
            ValidateStructure(false);
        }
    }
    RefPtr<ArrayList> children = GetChildren(2);
    for (int i = 0; children != nullptr && i < children->get_Count(); ++i) {
        static_cast<Node*>(children->get_Item(i))->ResolveReferences(resolve, checkStructure);
    }
}

// Checks references and asserts of a whole subtree again. A deleted or disabled node ends the walk
// for everything below it.
void Node::ValidateTree() {
    if (m_state == kStateDeleted || HasFlag(kNodeDisabled) || Engine_StopRequested()) {
        return;
    }
    for (int i = 0; i < get_PropertyCount(); ++i) {
        // RecheckUntouched first tries to do the work without an object; only when it answers
        // false does OnProperty make one.
        if (m_nodeClass->GetProperty(i)->IsReferenceDefinition() &&
            !(IsPropertyUntouched(i) && NodeProperty::RecheckUntouched(this, i))) {
            OnProperty(i, [](NodeProperty* property) {
                property->RecheckReferences();
                return true;
            });
        }
    }
    // A node still in its edit is left out here; EndEdit checks it when it commits.
    if (m_nodeClass->get_ClassHelper() != nullptr && !HasFlag(kNodeEditing)) {
        CheckNode(false);
        if (!HasErrors(false, false, true)) {
            int counter = 1;
            NotifyChanged(&counter);
        }
    }
    RefPtr<ArrayList> children = GetChildren(2);
    for (int i = 0; children != nullptr && i < children->get_Count(); ++i) {
        static_cast<Node*>(children->get_Item(i))->ValidateTree();
    }
}

// ---------------------------------------------------------------------------------------------
// Referrers

void Node::AddReferrer(NodeProperty* property) {
    if (property == nullptr) {
        return;
    }
    // Made for the first referrer, so a node nobody refers to carries no list.
    if (m_referrers == nullptr) {
        m_referrers = std::make_unique<ReferrerList>();
    }
    m_referrers->Add(property);
}

void Node::RemoveReferrer(NodeProperty* property) {
    if (m_referrers == nullptr || property == nullptr) {
        return;
    }
    // Keep the property alive while it leaves the list.
    RefPtr<NodeProperty> keep = property;
    // A property that was not in the list changes nothing, and must not set off the clean-up for
    // the last referrer below.
    if (!m_referrers->Remove(property)) {
        return;
    }
    if (m_referrers->get_Count() == 0 && HasFlag(kNodeInlineNamed) && m_document != nullptr) {
        // An inline object lives only as long as something refers to it.
        RefPtr<Node> self = this;
        m_document->RemoveReferenceObject(this);
        return;
    }
    if (m_referrers->get_Count() == 0 && !HasFlag(kNodeInlineNamed) &&
        String::Compare(m_nodeClass->get_Name(), "CommentGroup", false) == 0 &&
        m_state != kStateDeleted && m_state != kStateDetached) {
        // A comment group goes when the last object that refers to it lets go.
        RefPtr<Node> self = this;
        // Asks Delete to build no message, since nobody here would read it.
        RefPtr<Error> none = Error::NoMessage;
        Delete(true, &none);
        // While the document is accepting its changes, the deletion is accepted along with them;
        // otherwise the group would be left as a new pending deletion.
        if (m_document != nullptr && m_document->get_AcceptingChanges()) {
            AcceptChanges();
        }
    }
}

bool Node::HasReferrer(const NodeProperty* property) const {
    return m_referrers != nullptr && m_referrers->Contains(property);
}

// ---------------------------------------------------------------------------------------------
// Names and checks that later parts of the node complete

RefPtr<String> Node::DNValueToText(const Object* value) const {
    if (value == nullptr || value == DBNull::Value) {
        return String::Empty;
    }
    // If the naming property is not a reference, its value simply prints as text. If it is one,
    // the name is that of the node it refers to.
    const NodeClassProperty* dn = m_nodeClass->get_DNProperty();
    if (NodeClassPropertyRef::Cast(const_cast<NodeClassProperty*>(dn)) == nullptr) {
        return value->ToString();
    }
    if (const Node* node = Node::Cast(const_cast<Object*>(value))) {
        return node->get_Name();
    }
    // An unresolved reference text: the last path part, without its class suffix.
    RefPtr<String> text = value->ToString();
    const int slash = text->LastIndexOf('/');
    RefPtr<String> part = slash >= 0 ? text->Substring(slash + 1) : text;
    const int dot = part->IndexOf('.');
    // For "A/B.C" the last slash is at 1, which leaves "B.C"; the dot is at 1, so the name is "B".
    // A dot in first place is not cut at, as that would leave an empty name.
    return dot > 0 ? part->Substring(0, dot) : part;
}

// Works out the name by class kind: the position for an indexed class, the class's own text for a
// singular one, the naming property for the rest. Versions 0 and 2 are served from m_cachedName
// when it is set, so whoever changes the name has to replace or clear the cache.
RefPtr<String> Node::GetName(uint32_t version) const {
    if (m_nodeClass == nullptr) {
        return nullptr;
    }
    if ((version == 0 || version == 2) && m_cachedName != nullptr) {
        return m_cachedName;
    }
    if (HasFlag(kNodeInlineNamed)) {
        return GetDisplayText();
    }
    switch (m_nodeClass->get_Kind()) {
        case kClassIndexed: {
            // Positions count from 0 and names from 1, so the first child is "1". This name is not
            // cached, because it changes when siblings come, go or move.
            const int position = m_parent != nullptr ? m_parent->IndexOf(this) : m_position;
            return Int32::ToString(position + 1);
        }
        case kClassSingular:
            m_cachedName = m_nodeClass->ToString();
            return m_cachedName;
        default:
            break;
    }
    const NodeProperty* dn = GetDNNodeProperty();
    if (dn == nullptr) {
        return String::Empty;
    }
    // The current name prefers the committed value and takes the value under edit only when there
    // is none, as in a new node before its first commit.
    if (version == 0) {
        RefPtr<Object> value = dn->GetValueAtVersion(kSelectedInstance, 2);
        if (value == nullptr || value.Get() == DBNull::Value) {
            value = dn->GetValueAtVersion(kSelectedInstance, 4);
        }
        RefPtr<String> name = DNValueToText(value);
        // An empty name is not kept, so a node that gets its name later is asked again.
        if (name != nullptr && name->get_Length() > 0) {
            m_cachedName = name;
        }
        return name;
    }
    // A version the node does not have yet reads as the current one, so the first commit
    // after attaching does not rename the node from the empty text.
    if ((version == 1 || version == 2) && !HasVersion(version)) {
        version = HasFlag(kNodeEditing) ? 4 : 2;
    }
    return DNValueToText(dn->GetValueAtVersion(kSelectedInstance, version));
}

RefPtr<String> Node::get_Name() const {
    return m_cachedName != nullptr ? m_cachedName : GetName(0);
}

// Puts name and class together: a node "A" of class "B" reads "A.B". A singular class has just one
// name, so the class text alone is enough.
RefPtr<String> Node::GetQualifiedName() const {
    if (m_nodeClass->get_Kind() == kClassSingular) {
        return m_nodeClass->ToString();
    }
    return String::Format("{0}.{1}", get_Name(), m_nodeClass->get_Name());
}

namespace {

// Whether objects of the class can sit under more than one class (the schema context aside).
bool HasSeveralContainers(const NodeClass* nodeClass) {
    const ArrayList* parents = nodeClass->get_Parents();
    int count = 0;
    for (int i = 0; parents != nullptr && i < parents->get_Count(); ++i) {
        if (!static_cast<const NodeClass*>(parents->get_Item(i))->IsSchemaContext()) {
            ++count;
        }
    }
    return count > 1;
}

}  // namespace

// Writes either the values of an inline object or the path of a node from its topmost ancestor.
// GetDisplayText asks for class names at all levels that are not singular, GetReferenceText just
// where they are needed.
RefPtr<String> Node::ToDisplayString(uint32_t options) const {
    if (HasFlag(kNodeInlineNamed)) {
        const ArrayList* defaults = m_nodeClass->get_DefaultProperties();
        const int count = defaults != nullptr ? defaults->get_Count() : 0;
        std::string text;
        for (int i = 0; i < count; ++i) {
            const auto* definition = static_cast<const NodeClassProperty*>(defaults->get_Item(i));
            const NodeProperty* property = GetNodeProperty(definition->get_Name());
            if (property == nullptr) {
                return String::Empty;
            }
            RefPtr<String> value = property->ToString();
            if (i > 0) {
                text += "; ";
            }
            for (int k = 0; value != nullptr && k < value->get_Length(); ++k) {
                // A semicolon inside a value is escaped because "; " separates the values. With
                // the values "a;b" and "c" the text is "{a\;b; c}"; a class with a single default
                // property gets no braces.
                if (value->get_Text()[k] == ';') {
                    text += '\\';
                }
                text += value->get_Text()[k];
            }
        }
        if (count > 1) {
            text = "{" + text + "}";
        }
        return String::New(text.data(), 0, static_cast<int>(text.size()));
    }
    // Without a place in a document there is no path to write, so the node is described by name
    // and class alone.
    if (m_state == kStateDetached || m_parent == nullptr) {
        return GetQualifiedName();
    }
    // Collected from the node upwards and joined in reverse, so the topmost level comes first.
    // `below` is the level handled just before, the child on the path.
    std::vector<std::string> levels;
    const Node* below = nullptr;
    for (const Node* level = this; level != nullptr;
         below = level, level = Node::Cast(const_cast<NodeBase*>(level->m_parent))) {
        const NodeClass* levelClass = level->m_nodeClass;
        RefPtr<String> name = level->get_Name();
        std::string text = name != nullptr ? std::string(name->get_Text(), name->get_Length()) : "";
        // A position says little to a reader, so an indexed node adds the value of its "Name"
        // property when it has one: the first child named "abc" starts with "1(abc)".
        if (levelClass->get_Kind() == kClassIndexed) {
            const NodeProperty* nameProperty = level->GetNodeProperty(String::FromLiteral("Name"));
            RefPtr<Object> value =
                nameProperty != nullptr
                    ? nameProperty->GetValueAtVersion(kSelectedInstance,
                                                      level->HasFlag(kNodeEditing) ? 4 : 2)
                    : nullptr;
            RefPtr<String> nameText = value != nullptr && value.Get() != DBNull::Value
                                          ? value->ToString()
                                          : nullptr;
            if (nameText != nullptr && nameText->get_Length() > 0) {
                text += "(" + std::string(nameText->get_Text(), nameText->get_Length()) + ")";
            }
        }
        bool qualify = levelClass->get_Kind() != kClassSingular;
        if (qualify && (options & kDisplayQualifyWhereNeeded) != 0) {
            // A level needs its class name when the child on the path could sit under several
            // classes. If the class of C has two containers, the path reads "A.B/C"; if it has
            // one, "A/C". The last level has nothing below it and stays short.
            qualify = below != nullptr && HasSeveralContainers(below->m_nodeClass);
        }
        if (qualify) {
            text += "." + std::string(levelClass->get_Name()->get_Text(), levelClass->get_Name()->get_Length());
        }
        levels.push_back(text);
    }
    std::string path;
    for (size_t i = levels.size(); i > 0; --i) {
        path += levels[i - 1];
        if (i > 1) {
            path += "/";
        }
    }
    return String::New(path.data(), 0, static_cast<int>(path.size()));
}

RefPtr<String> Node::GetDisplayText() const { return ToDisplayString(0); }

RefPtr<String> Node::ToString() const { return GetDisplayText(); }

RefPtr<String> Node::GetReferenceText() const { return ToDisplayString(kDisplayQualifyWhereNeeded); }

// Orders nodes by class name first, then by position or name, then property by property. Null
// sorts below any node. An object that is not a node gives 0, so 0 alone does not prove that two
// objects are equal.
int32_t Node::CompareTo(const Object* other, uint32_t version) const {
    if (other == nullptr) {
        return 1;
    }
    const Node* node = Node::Cast(const_cast<Object*>(other));
    if (node == nullptr || node == this) {
        return 0;
    }
    if (node->m_nodeClass != m_nodeClass) {
        return String::Compare(m_nodeClass->get_Name(), node->m_nodeClass->get_Name(), false);
    }
    auto compareProperty = [&](const NodeProperty* mine, const NodeProperty* theirs) {
        const NodeClassProperty* definition = mine->get_Definition();
        // A count of 0 instances is read as one, so a single value is still compared.
        const uint32_t instances = definition->get_Instances() <= 1 ? 1 : definition->get_Instances();
        // A detached node is read in its current version where the accepted one was asked for; the
        // two sides decide this separately.
        const uint32_t myVersion = version == 1 && m_state == kStateDetached ? 0 : version;
        const uint32_t theirVersion = version == 1 && node->m_state == kStateDetached ? 0 : version;
        for (uint32_t i = 0; i < instances; ++i) {
            const int32_t result = definition->CompareValues(
                mine->GetValueAtVersion(static_cast<int32_t>(i), myVersion),
                theirs->GetValueAtVersion(static_cast<int32_t>(i), theirVersion));
            if (result != 0) {
                return result;
            }
        }
        return 0;
    };
    // Inline objects have no name or position of their own, so the default properties that make up
    // their text decide, and no others are compared.
    if (HasFlag(kNodeInlineNamed) && node->HasFlag(kNodeInlineNamed)) {
        const ArrayList* defaults = m_nodeClass->get_DefaultProperties();
        for (int i = 0; defaults != nullptr && i < defaults->get_Count(); ++i) {
            const String* name = static_cast<const NodeClassProperty*>(defaults->get_Item(i))->get_Name();
            const NodeProperty* mine = GetNodeProperty(name);
            const NodeProperty* theirs = node->GetNodeProperty(name);
            // Compared only when enabled in either node.
            if (mine != nullptr && theirs != nullptr && (mine->IsEnabled() || theirs->IsEnabled())) {
                if (const int32_t result = compareProperty(mine, theirs)) {
                    return result;
                }
            }
        }
        return 0;
    }
    bool namesCompared = false;
    if (m_state != kStateDetached && node->m_state != kStateDetached) {
        if (m_nodeClass->get_Kind() == kClassIndexed) {
            const int32_t mine = m_parent != nullptr ? m_parent->IndexOf(this) : m_position;
            const int32_t theirs = node->m_parent != nullptr ? node->m_parent->IndexOf(node) : node->m_position;
            if (mine != theirs) {
                // The difference is the order: position 2 against 5 gives -3.
                return mine - theirs;
            }
        } else {
            namesCompared = true;
            if (const int result = String::Compare(node->get_Name(), get_Name(), false)) {
                return result;
            }
        }
    }
    for (int i = 0; i < get_PropertyCount(); ++i) {
        const NodeProperty* mine = GetNodePropertyAt(i);
        const NodeClassProperty* definition = mine->get_Definition();
        // System properties do not take part, and the naming property is skipped once the names
        // have been found equal above.
        if (definition->get_System() || (namesCompared && definition == m_nodeClass->get_DNProperty())) {
            continue;
        }
        const NodeProperty* theirs = node->GetNodeProperty(definition->get_Name());
        if (theirs == nullptr) {
            return 1;
        }
        // A property disabled in both nodes is ignored; enabled in just one, it is still compared.
        if (!mine->IsEnabled() && !theirs->IsEnabled()) {
            continue;
        }
        if (const int32_t result = compareProperty(mine, theirs)) {
            return result;
        }
    }
    return 0;
}

// Carries a new name to those who look the node up by the old one. Inline objects and nodes
// without a parent are skipped, as no parent lists them by name, and equal names end the call
// before anything is touched.
void Node::OnDNChanged(uint32_t oldVersion, uint32_t newVersion) {
    if (HasFlag(kNodeInlineNamed) || m_parent == nullptr) {
        return;
    }
    RefPtr<String> oldName = GetName(oldVersion);
    RefPtr<String> newName = GetName(newVersion);
    if (String::Compare(oldName, newName, false) == 0) {
        return;
    }
    // Nodes that take their name from this one are renamed first, then the node in its own parent.
    // The cache is replaced last.
    RekeyDNReferrers(oldName, newName);
    m_parent->RenameChild(this, oldName, newName);
    m_cachedName = newName;
}

// A node whose naming property refers to another node bears that node's name, so a rename travels
// along such references. The walk uses its own work list instead of recursion.
void Node::RekeyDNReferrers(const String* oldName, const String* newName) {
    // Nodes already re-keyed; DN references may form a cycle.
    std::vector<const Node*> seen{this};
    std::vector<Node*> pending{this};
    while (!pending.empty()) {
        Node* node = pending.back();
        pending.pop_back();
        const ReferrerList* referrers = node->m_referrers.get();
        // Goes over the slots and not over the count, because a slot can be empty; the null test
        // below skips those.
        for (int i = 0; referrers != nullptr && i < referrers->get_SlotCount(); ++i) {
            NodeProperty* property = referrers->GetSlot(i);
            Node* owner = property != nullptr ? property->get_Owner() : nullptr;
            // Only a reference held by the owner's naming property passes the name on; other
            // references do not depend on it.
            if (owner == nullptr || owner->m_nodeClass == nullptr ||
                property->get_Definition() != owner->m_nodeClass->get_DNProperty() ||
                std::find(seen.begin(), seen.end(), owner) != seen.end()) {
                continue;
            }
            seen.push_back(owner);
            // An owner without a parent, or an inline one, has no entry to rename, but it is still
            // followed, since others may take their name from it.
            if (owner->m_parent != nullptr && !owner->HasFlag(kNodeInlineNamed)) {
                owner->m_parent->RenameChild(owner, oldName, newName);
                owner->m_cachedName = const_cast<String*>(newName);
            }
            pending.push_back(owner);
        }
    }
}

// Follows a change of the "Name" property, which the parent's collection looks up separately from
// the naming property handled by OnDNChanged.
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
    // The texts are temporaries that live until this call returns. A missing value is passed as
    // null, which keeps it apart from an empty text.
    children->RenameByNameText(this, before != nullptr ? before->ToString().Get() : nullptr,
                               after != nullptr ? after->ToString().Get() : nullptr);
}

// ---------------------------------------------------------------------------------------------
// Document membership

void Node::Attach(NodeSet* document) {
    // Set first, because set_State, the checks and EndEdit all go through m_document. A null
    // document ends the call with the state unchanged.
    m_document = document;
    if (document == nullptr) {
        return;
    }
    SetFlag(kNodeAttaching, true);
    // Has to come before EndEdit, which refuses a node in the detached state.
    set_State(kStateAdded);
    if (document->get_ChecksEnabled()) {
        ResolveReferences(true, false);
        ValidateTree();
    }
    // References are resolved and checked before this commit, so the commit already works with
    // their targets.
    if (HasFlag(kNodeEditing)) {
        EndEdit();
    }
    SetFlag(kNodeAttaching, false);
    // Raised after the edit has ended and the attaching flag is off, so handlers see a finished
    // node. The children follow, each with its own event after that of its parent.
    document->RaiseChanged(1, this);
    RefPtr<ArrayList> children = GetChildren(2);
    for (int i = 0; children != nullptr && i < children->get_Count(); ++i) {
        static_cast<Node*>(children->get_Item(i))->Attach(document);
    }
}

// Takes the node out of its document: children first, then generated nodes, its own references,
// the references to it, and the link to its generating node. The event comes when all links are
// cut. A second call does nothing.
void Node::Detach() {
    if (m_state == kStateDetached) {
        return;
    }
    RefPtr<Node> keep = this;
    RefPtr<ArrayList> children = GetChildren(2);
    for (int i = 0; children != nullptr && i < children->get_Count(); ++i) {
        static_cast<Node*>(children->get_Item(i))->Detach();
    }
    RefPtr<ArrayList> related;
    RefPtr<HashTable> seen;
    // The referring nodes are collected while the references still exist; once they are cut,
    // nobody could tell whom to check again.
    if (m_document != nullptr && m_document->get_DependentChecksEnabled()) {
        related = new ArrayList();
        seen = new HashTable();
        CollectRelated(related, seen, true, false, false);
    }
    // Generated nodes go with their generating node: take the first until the list stops
    // shrinking.
    for (int before = -1; get_GeneratedNodes() != nullptr && get_GeneratedNodes()->get_Count() > 0 &&
                          get_GeneratedNodes()->get_Count() != before;) {
        before = get_GeneratedNodes()->get_Count();
        // The generated list does not count its nodes, so the node is held here while Delete and
        // RemoveChild work on it.
        RefPtr<Node> generated = static_cast<Node*>(get_GeneratedNodes()->get_Item(0));
        if (generated->m_state != kStateDeleted) {
            RefPtr<Error> none = Error::NoMessage;
            generated->Delete(true, &none);
        }
        if (generated->m_parent != nullptr) {
            generated->m_parent->RemoveChild(generated);
        }
        // If neither step above has cut the link, it is cut here; otherwise the list would not
        // shrink and the loop would stop early.
        if (generated->get_GeneratingNode() == this) {
            generated->SetGeneratingNode(nullptr);
        }
    }
    // An untouched property holds its default, which names no node.
    for (int i = 0; i < get_PropertyCount(); ++i) {
        if (!IsPropertyUntouched(i)) {
            GetNodePropertyAt(i)->UnresolveReferences();
        }
    }
    // Takes the first referrer each time because clearing it changes the list. A pass that removes
    // nothing ends the loop instead of repeating for ever.
    for (int before = -1; m_referrers != nullptr && m_referrers->get_Count() > 0 &&
                          m_referrers->get_Count() != before;) {
        before = m_referrers->get_Count();
        RefPtr<NodeProperty> property = m_referrers->First();
        property->ClearReferencesTo(this);
    }
    if (get_GeneratingNode() != nullptr) {
        const bool readOnly = HasFlag(kNodeReadOnly);
        SetGeneratingNode(nullptr);
        SetFlag(kNodeReadOnly, readOnly);
    }
    // The state changes while m_document is still set, so the document hears of it and can raise
    // its event for a node that already reads as detached.
    set_State(kStateDetached);
    if (m_document != nullptr) {
        m_document->RaiseChanged(2, this);
    }
    m_document = nullptr;
    m_position = -1;
    m_cachedName = nullptr;
    // Checked last, when the referring nodes no longer find any link to this one.
    if (related != nullptr) {
        RevalidateRelated(related, seen);
    }
}

// Cuts all links without events, checks or notes to the document. The state is written directly
// because set_State would call the document.
void Node::DropLinks() {
    m_state = kStateDetached;
    m_document = nullptr;
    for (int i = 0; i < m_slots.count; ++i) {
        if (!IsUntouchedSlot(m_slots.words[i]) && m_slots.words[i] != 0) {
            reinterpret_cast<NodeProperty*>(m_slots.words[i])->DropReferences();
        }
    }
    // The generated list does not count its nodes: both ends forget each other, whichever of
    // the two goes first.
    if (m_rare != nullptr) {
        // Just the links are cut: unlike in Detach, the nodes this one generated are neither
        // deleted nor taken out of their parents.
        if (Node* generating = m_rare->generatingNode; generating != nullptr) {
            if (ArrayList* siblings = generating->get_GeneratedNodes()) {
                siblings->Remove(this);
            }
            m_rare->generatingNode = nullptr;
        }
        if (ArrayList* generated = m_rare->generatedNodes) {
            for (int i = 0; i < generated->get_Count(); ++i) {
                Node* node = static_cast<Node*>(generated->get_Item(i));
                if (node->m_rare != nullptr) {
                    node->m_rare->generatingNode = nullptr;
                }
            }
            m_rare->generatedNodes = nullptr;
        }
    }
}

// Makes the node count as never accepted: from now on RejectChanges removes it instead of
// restoring values.
void Node::ResetAccepted() {
    SetFlag(kNodeHasOriginal, false);
    // An untouched property's accepted value is already the default.
    for (int i = 0; i < get_PropertyCount(); ++i) {
        if (!IsPropertyUntouched(i)) {
            GetNodePropertyAt(i)->ResetAccepted();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Condition variables

NodeClass* Node::GetConditionClass() { return m_nodeClass; }

NodeSet* Node::GetConditionDocument() { return m_document; }

// Gives a condition the value and definition behind a name. Either output may be null when the
// caller does not want it, and an unknown name answers false with both left as they were. Reading
// an untouched property this way does not make an object for it.
bool Node::GetConditionVariable(const String* name, RefPtr<Object>* value,
                                NodeClassProperty** definition) {
    const int index = IndexOfProperty(name);
    if (index < 0 || index >= get_PropertyCount()) {
        return false;
    }
    if (definition != nullptr) {
        *definition = m_nodeClass->GetProperty(index);
    }
    if (value != nullptr) {
        *value = GetPropertyValueAtIndex(index, kSelectedInstance, 0);
    }
    return true;
}
