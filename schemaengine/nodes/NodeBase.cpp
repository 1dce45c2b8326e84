/*
 * Keeps the children of a tree node: admits, attaches, counts and removes them, and adds the root
 * that stands above a document's nodes. Children, per-class counters, the modified and
 * check-pending marks and the structure error live in one NodeCollection, made on first need;
 * while it is null the forwarders answer a default or do nothing. AddChild runs CanAddChild and
 * then AttachChild, which takes a node out again through RemoveChild when its edit stays open.
 * ValidateStructure later compares the counters with the limits of the class. RootNode takes its
 * class from the document's schemas and runs the schema helpers' checks after the structural ones.
 */
#include "schemaengine/nodes/NodeBase.h"

#include "schemaengine/nodes/Node.h"
#include "schemaengine/nodes/NodeCollection.h"
#include "schemaengine/nodes/NodeProperty.h"
#include "schemaengine/nodes/NodeSet.h"
#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/Error.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/schema/ErrorCell.h"
#include "schemaengine/schema/IndexableHashtable.h"
#include "schemaengine/schema/NodeClass.h"
#include "schemaengine/schema/NodeClassPropertyRef.h"
#include "schemaengine/schema/NodeClassPropertyString.h"
#include "schemaengine/schema/Schema.h"
#include "schemaengine/schema/SchemaCollection.h"
#include "schemaengine/schema/SchemaHelper.h"

NodeBase::NodeBase(NodeClass* nodeClass) noexcept : m_nodeClass(nodeClass) {}

NodeBase::~NodeBase() = default;

RefPtr<String> NodeBase::GetDisplayText() const { return String::Empty; }

// Code that merely reads tests m_children instead of calling this, so asking about children does
// not create a collection.
NodeCollection* NodeBase::EnsureChildren() {
    if (m_children == nullptr) {
        m_children = new NodeCollection(this);
    }
    return m_children;
}

// The position in the class's child table is also the index of the class's counter;
// ValidateStructure relies on this when it reads counters by table index.
int NodeBase::DefinitionPosition(const NodeClass* childClass) const {
    return m_nodeClass != nullptr ? m_nodeClass->ChildPosition(childClass) : -1;
}

int32_t NodeBase::CountOfClass(const NodeClass* childClass) const {
    return m_children != nullptr ? m_children->GetCounter(DefinitionPosition(childClass)) : 0;
}

void NodeBase::AdjustClassCount(const Node* node, int32_t delta) {
    if (node != nullptr && EnsureChildren() != nullptr) {
        m_children->AdjustCounter(DefinitionPosition(node->get_NodeClass()), delta);
    }
}

// ---------------------------------------------------------------------------------------------
// Adding and removing children

bool NodeBase::CanAddChild(NodeClass* childClass, RefPtr<Error>* error) {
    // The tests run from general to specific: included in the document, allowed under this class,
    // room left, then the helper's veto. A null class is refused without a message.
    if (childClass == nullptr) {
        return false;
    }
    if (m_document != nullptr && !m_document->IsIncluded(childClass)) {
        return Fail(error, [&] { return ErrorClassNotIncluded(childClass); });
    }
    const NodeClassChild* definition =
        m_nodeClass != nullptr ? m_nodeClass->FindChild(m_document, childClass) : nullptr;
    if (definition == nullptr) {
        return Fail(error, [&] { return ErrorIllegalChildClass(m_nodeClass, childClass); });
    }
    // Counted before the new child is added, hence >=: with MaxOccurs 1 and one child counted, 1
    // >= 1 refuses the second. Deleted and disabled children are not in the count when attached or
    // removed, so they take no room.
    if (static_cast<uint32_t>(CountOfClass(childClass)) >= definition->get_MaxOccurs()) {
        // The class first, then the number: "Maximum number of children of type X is 1".
        return Fail(error, [&] {
            return ErrorTooManyChildrenOfClass(childClass, definition->get_MaxOccurs());
        });
    }
    NodeClassHelper* helper = childClass->get_ClassHelper();
    if (m_document != nullptr && m_document->get_HelperVetoesEnabled() && helper != nullptr) {
        return helper->CanAdd(this, childClass, error);
    }
    return true;
}

// Asks the same questions as a real add, including the current count and the helper's veto, but
// the prefilled Error::NoMessage keeps any reason from reaching the caller.
bool NodeBase::IsChildAllowed(NodeClass* childClass) {
    RefPtr<Error> none = Error::NoMessage;
    return CanAddChild(childClass, &none);
}

bool NodeBase::AddChild(Node* node, RefPtr<Error>* error, bool keepInvalid) {
    if (node == nullptr) {
        return false;
    }
    // Without a document there is no unique bookkeeping to bracket, so the child is attached
    // directly.
    NodeSet* document = m_document;
    if (document == nullptr) {
        return AttachChild(node, error, keepInvalid);
    }
    // Holds the node through the whole bracket: a rollback in AttachChild takes it out of the
    // child list, and its parent is still read afterwards.
    RefPtr<Node> keep = node;
    document->BeginUniqueAttach(node);
    const bool attached = AttachChild(node, error, keepInvalid);
    // Called after a failure too, so each begin gets its end. The attach counts as done only if
    // the node still has this parent.
    document->EndUniqueAttach(node, attached && node->get_Parent() == this);
    return attached;
}

bool NodeBase::AttachChild(Node* node, RefPtr<Error>* error, bool keepInvalid) {
    RefPtr<Error> refusal;
    if (!CanAddChild(node->get_NodeClass(), WantsError(error) ? &refusal : error)) {
        return FailWithError(error, refusal);
    }
    if (node->get_State() != kStateDetached) {
        return false;
    }
    // m_nodeClass needs no null test here: CanAddChild has already refused a parent without a
    // class.
    const NodeClassChild* definition = m_nodeClass->FindChild(m_document, node->get_NodeClass());
    node->m_inOrderedList = definition != nullptr && definition->HasFlag(kChildOrdered) ? 1 : 0;
    NodeProperty* dn = node->GetDNNodeProperty();
    // The DN value is checked before the node enters the list, so a refusal here leaves children
    // and counters as they were. A reference must resolve in the document, but only while the
    // document's checks are enabled; a string DN is validated with force either way.
    if (m_document != nullptr && dn != nullptr) {
        if (m_document->get_ChecksEnabled() && dn->IsReference()) {
            const auto* reference = NodeClassPropertyRef::Cast(dn->get_Definition());
            RefPtr<Object> value = dn->GetValue();
            RefPtr<String> text = value != nullptr ? value->ToString() : nullptr;
            RefPtr<Error> cause;
            if (reference->ResolveReference(text, m_document, &cause) == nullptr) {
                return FailWithError(error, cause);
            }
        } else if (NodeClassPropertyString::Cast(dn->get_Definition()) != nullptr &&
                   !dn->Validate(true)) {
            return FailWithError(error, dn->get_Error());
        }
    }
    NodeCollection* children = EnsureChildren();
    if (children == nullptr) {
        return false;
    }
    // Remembered before Add so that the rollback below can tell whether the list was already
    // modified by something else.
    const bool wasModified = children->get_Modified();
    if (!children->Add(node)) {
        return Fail(error, [&] {
            RefPtr<String> name = node->get_CachedName() != nullptr
                                      ? RefPtr<String>(const_cast<String*>(node->get_CachedName()))
                                      : node->GetName(0);
            return ErrorNameCollision(name != nullptr ? name.Get() : String::Empty);
        });
    }
    // Must stay the same test as in RemoveChild, or the class counter drifts when a node comes and
    // goes.
    if (node->get_State() != kStateDeleted && !node->HasFlag(kNodeDisabled)) {
        AdjustClassCount(node, 1);
    }
    node->ResetAccepted();
    node->set_Parent(this);
    node->Attach(m_document);
    // An edit still open after Attach means the node could not be committed. Unless the caller
    // accepts that, the node is taken out again, and the modified mark is worked out anew if the
    // list was unmodified before.
    if (!keepInvalid && node->HasFlag(kNodeEditing)) {
        RemoveChild(node);
        if (!wasModified) {
            children->RefreshModified();
        }
        return false;
    }
    return true;
}

Node* NodeBase::RemoveChild(Node* node) {
    // A null node or another parent's child comes back untouched.
    if (node == nullptr || node->get_Parent() != this) {
        return node;
    }
    if (m_document != nullptr) {
        m_document->InvalidateUniqueIndex();
    }
    // The child list may hold the last reference, and the node is still used after Remove.
    RefPtr<Node> keep = node;
    if (m_children != nullptr) {
        m_children->Remove(node);
    }
    if (node->get_State() != kStateDeleted && !node->HasFlag(kNodeDisabled)) {
        AdjustClassCount(node, -1);
    }
    // Detach runs while the parent is still set; the link is cut afterwards.
    node->Detach();
    node->set_Parent(nullptr);
    node->m_inOrderedList = 0;
    return node;
}

// ---------------------------------------------------------------------------------------------
// Checks

bool NodeBase::ValidateStructure(bool force) {
    // The child table gives the limits, and its index i is also the counter's index. For limits 1
    // to 3, a count of 0 gives the too-few error and 4 the too-many error; the first violation
    // ends the check.
    const IndexableHashtable* table = m_nodeClass != nullptr ? m_nodeClass->get_ChildTable() : nullptr;
    auto skipped = [&](const NodeClassChild* definition) {
        return definition->get_IncludeIf() != nullptr && m_document != nullptr &&
               !m_document->IsIncluded(definition);
    };
    if (m_children == nullptr) {
        for (int i = 0; table != nullptr && i < table->get_Count(); ++i) {
            const auto* definition = static_cast<const NodeClassChild*>(table->GetByIndex(i));
            if (skipped(definition) || definition->get_MinOccurs() == 0) {
                continue;
            }
            // SetErrors stores the error in the collection and would drop it without one.
            EnsureChildren();
            SetErrors(ErrorTooFewChildrenOfClass(definition->get_Class(), definition->get_MinOccurs()));
            return false;
        }
        return true;
    }
    // An unforced call answers true when nothing is pending, without looking at the counters.
    if (!m_children->get_CheckPending() && !force) {
        return true;
    }
    SetErrors(nullptr);
    m_children->CheckOrder();
    for (int i = 0; table != nullptr && i < table->get_Count(); ++i) {
        const auto* definition = static_cast<const NodeClassChild*>(table->GetByIndex(i));
        if (skipped(definition)) {
            continue;
        }
        const uint32_t count = static_cast<uint32_t>(m_children->GetCounter(i));
        if (count > definition->get_MaxOccurs()) {
            SetErrors(ErrorTooManyChildrenOfClass(definition->get_Class(), definition->get_MaxOccurs()));
            return false;
        }
        if (count < definition->get_MinOccurs()) {
            SetErrors(ErrorTooFewChildrenOfClass(definition->get_Class(), definition->get_MinOccurs()));
            return false;
        }
    }
    // Reached only when every count fits; a failing check leaves the mark as it was, so a pending
    // check stays pending.
    m_children->set_CheckPending(false);
    return true;
}

bool NodeBase::HasErrors(bool editingCounts) const {
    if (GetErrors() != nullptr) {
        return true;
    }
    // The call on each child is virtual, so Node's own error rules apply down the tree; the search
    // stops at the first error.
    RefPtr<ArrayList> children = GetChildren(2);
    for (int i = 0; children != nullptr && i < children->get_Count(); ++i) {
        if (static_cast<const Node*>(children->get_Item(i))->HasErrors(editingCounts)) {
            return true;
        }
    }
    return false;
}

Error* NodeBase::GetErrors() const { return m_children != nullptr ? m_children->get_Errors() : nullptr; }

void NodeBase::SetErrors(Error* error) {
    if (m_children != nullptr) {
        m_children->set_Errors(error);
    }
}

// ---------------------------------------------------------------------------------------------
// Forwarders

RefPtr<ArrayList> NodeBase::GetChildren(uint32_t version) const {
    // Version 1 is passed on as it is; any other number, such as 0 or 4, reads version 2.
    return m_children != nullptr ? m_children->GetChildren(version == 1 ? 1 : 2) : nullptr;
}

Node* NodeBase::FindChild(const NodeClass* nodeClass, const String* name) const {
    return m_children != nullptr ? m_children->FindChild(nodeClass, name) : nullptr;
}

int NodeBase::IndexOf(const Node* node) const {
    return m_children != nullptr ? m_children->IndexOf(node) : -1;
}

void NodeBase::RenameChild(Node* node, const String* oldName, const String* newName) {
    if (m_children != nullptr) {
        m_children->Rename(node, oldName, newName);
    }
}

bool NodeBase::HasNameCollision(const Node* node, uint32_t version) const {
    return m_children != nullptr && m_children->HasNameCollision(node, version);
}

// The answer tells whether there was a collection to refresh, not whether it is modified;
// IsModified answers that.
bool NodeBase::RefreshModified() {
    if (m_children == nullptr) {
        return false;
    }
    m_children->RefreshModified();
    return true;
}

bool NodeBase::IsModified() const { return m_children != nullptr && m_children->get_Modified(); }

bool NodeBase::IsStructureCheckPending() const {
    return m_children != nullptr && m_children->get_CheckPending();
}

void NodeBase::SetStructureCheckPending(bool pending) {
    if (m_children != nullptr) {
        m_children->set_CheckPending(pending);
    }
}

int NodeBase::GetChildCount() const { return m_children != nullptr ? m_children->get_Count() : 0; }

void NodeBase::AcceptChildChanges() {
    if (m_children != nullptr) {
        m_children->AcceptChanges();
    }
}

void NodeBase::RejectChildChanges() {
    if (m_children != nullptr) {
        m_children->RejectChanges();
        // The recorded structure error described the children before the reject, so it goes with
        // them.
        SetErrors(nullptr);
    }
}

// ---------------------------------------------------------------------------------------------
// Root node

RootNode::RootNode(NodeSet* document)
    : NodeBase(document != nullptr && document->get_Schemas() != nullptr
                   ? document->get_Schemas()->get_GlobalContext()
                   : nullptr) {
    // Must come before CreateSchemaHelpers, which reads the schemas through m_document. Without a
    // document the root has no class, and CanAddChild then refuses every child.
    m_document = document;
    CreateSchemaHelpers(0);
}

RootNode::~RootNode() = default;

void RootNode::CreateSchemaHelpers(int) {
    // Builds the list afresh on each call. A helper shared by several schemas is entered once, so
    // it checks the document once per validation.
    m_helpers = new ArrayList();
    SchemaCollection* schemas = m_document != nullptr ? m_document->get_Schemas() : nullptr;
    for (int i = 0; schemas != nullptr && m_helpers != nullptr && i < schemas->get_Count(); ++i) {
        SchemaHelper* helper = schemas->get_Item(i)->get_Helper();
        if (helper != nullptr && !m_helpers->Contains(helper)) {
            m_helpers->Add(helper);
        }
    }
    if (m_children != nullptr) {
        // An existing collection is brought in line with the class, since its counters go by child
        // table position.
        m_children->SyncWithClass();
    }
}

// The helpers run even when the base check answered early because nothing was pending; the first
// one that refuses ends the loop.
bool RootNode::ValidateStructure(bool force) {
    if (!NodeBase::ValidateStructure(force)) {
        return false;
    }
    bool result = true;
    for (int i = 0; m_helpers != nullptr && i < m_helpers->get_Count() && result; ++i) {
        result = static_cast<SchemaHelper*>(m_helpers->get_Item(i))->ValidateDocument(this);
    }
    // The base check may just have cleared the mark. Setting it again after a helper's refusal
    // makes the next unforced call check the structure anew.
    SetStructureCheckPending(!result);
    return result;
}

bool RootNode::AcceptChanges() {
    // The children accept first, then the list itself. The children's answers are not looked at: a
    // node that keeps its changes because of errors does not stop the others, and the result is
    // true regardless.
    RefPtr<ArrayList> children = GetChildren(2);
    for (int i = 0; children != nullptr && i < children->get_Count(); ++i) {
        static_cast<Node*>(children->get_Item(i))->AcceptChanges();
    }
    AcceptChildChanges();
    return true;
}
