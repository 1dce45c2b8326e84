/*
 * Keeps the children of one node in two parallel states, current and accepted, each made of a slot
 * list and a name table. A slot holds either the single node of a singular class or an Index of
 * nodes, and the name table finds nodes by key whatever their slot. Adding, removing, renaming and
 * moving touch the current state only; AcceptChanges copies it over the accepted one and
 * RejectChanges copies it back. The class definition supplies the slot numbers, so SyncWithClass
 * has to run before a newly defined child class can be stored. The grouped moves at the end all
 * reduce to Move on one Index.
 */
#include "schemaengine/nodes/NodeCollection.h"

#include <cstring>

#include "schemaengine/nodes/Node.h"
#include "schemaengine/nodes/NodeProperty.h"
#include "schemaengine/nodes/NodeSet.h"
#include "schemaengine/runtime/DBNull.h"
#include "schemaengine/runtime/Error.h"
#include "schemaengine/runtime/Memory.h"
#include "schemaengine/runtime/NoCase.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/ValueTypes.h"
#include "schemaengine/schema/IndexableHashtable.h"
#include "schemaengine/schema/NodeClass.h"
#include "schemaengine/schema/SchemaHelper.h"

// Shared by all collections. It goes up for name-table adds, removes and look-ups, for GetAt, and
// for each index entry scanned or renumbered; no result here depends on it.
uint64_t NodeCollection::s_work = 0;

namespace {

// Empty slots and absent property values may show up as a null pointer or as the DBNull marker, so
// both count as nothing.
bool IsNullMarker(const Object* value) { return value == nullptr || value == DBNull::Value; }

// A whole decimal number n >= 1 written with a leading digit; 0 otherwise.
int32_t Ordinal(const String* name) {
    // The first character must be a digit, which turns away a leading sign or blank before
    // parsing: "+3" gives 0, as does "0", while "3" gives 3.
    if (name == nullptr || name->get_Length() == 0 || !Char::IsDigit(name->get_Text()[0])) {
        return 0;
    }
    int32_t number = 0;
    return Int32::TryParse(name, &number) && number >= 1 ? number : 0;
}

// The "Name" text of an indexed child in the version; null when empty or absent.
RefPtr<String> NameText(const Node* node, uint32_t version) {
    // An index at or past the node's own property count is treated like a missing property, so the
    // value is read only for an index the node covers.
    const int property = node->IndexOfProperty(String::FromLiteral("Name"));
    if (property < 0 || property >= node->get_PropertyCount()) {
        return nullptr;
    }
    RefPtr<Object> value = node->GetPropertyValueAtIndex(property, kSelectedInstance, version);
    if (IsNullMarker(value)) {
        return nullptr;
    }
    RefPtr<String> text = value->ToString();
    return text != nullptr && text->get_Length() > 0 ? text : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// NodeHashtable

NodeHashtable::NodeHashtable() : HashTable(NoCase::get_Default().Get()) {}

// An entry is the bare node while a key has one holder and becomes an ArrayList from the second
// holder on. Nothing checks whether the node is already there, so a caller changing a key must
// remove the old one first, as NodeCollection::Rename does.
void NodeHashtable::Add(const String* key, Node* node) {
    ++NodeCollection::s_work;
    Object* entry = Get(key);
    if (entry == nullptr) {
        Set(const_cast<String*>(key), node);
        return;
    }
    // The entry must be a list and not a node to be extended; a lone node falls through to the
    // code that builds the list.
    if (ArrayList* list = ArrayList::Cast(entry); list != nullptr && Node::Cast(entry) == nullptr) {
        list->Add(node);
        return;
    }
    // Second holder of the key: the earlier node goes in first, so nodes under one key stay in the
    // order they were added, which is also the order Find tries them.
    RefPtr<ArrayList> list = new ArrayList(2);
    list->Add(entry);
    list->Add(node);
    Set(const_cast<String*>(key), list);
}

// Answers the node when it was held under this key and null otherwise. The key must be the one the
// node was added with, since no other entry is searched.
Node* NodeHashtable::Remove(const String* key, Node* node) {
    ++NodeCollection::s_work;
    Object* entry = Get(key);
    if (entry == nullptr) {
        return nullptr;
    }
    if (entry == node) {
        HashTable::Remove(key);
        return node;
    }
    ArrayList* list = ArrayList::Cast(entry);
    if (list == nullptr || Node::Cast(entry) != nullptr) {
        return nullptr;
    }
    const int at = list->IndexOf(node);
    if (at < 0) {
        return nullptr;
    }
    list->RemoveAt(at);
    // A list that shrinks to one node is folded back to the bare node, the form Add gives a single
    // holder. The local reference keeps that node alive while Set replaces the list holding it.
    if (list->get_Count() == 1) {
        RefPtr<Object> last = list->get_Item(0);
        Set(const_cast<String*>(key), last);
    }
    return node;
}

// Compares by identity, so another node with the same name does not count. The null test covers a
// null node asked for under an unused key, where both sides are null.
bool NodeHashtable::Contains(const String* key, const Node* node) const {
    ++NodeCollection::s_work;
    Object* entry = Get(key);
    if (entry == node) {
        return entry != nullptr;
    }
    const ArrayList* list = ArrayList::Cast(entry);
    return list != nullptr && Node::Cast(entry) == nullptr && list->IndexOf(node) >= 0;
}

// A lone node is wrapped in a fresh list, but for several nodes the table's own list is handed
// out. Callers should only read the result, because a change to it would change the table.
RefPtr<ArrayList> NodeHashtable::GetAll(const String* key) const {
    ++NodeCollection::s_work;
    Object* entry = Get(key);
    if (entry == nullptr) {
        return nullptr;
    }
    if (Node::Cast(entry) != nullptr) {
        RefPtr<ArrayList> one = new ArrayList(1);
        one->Add(entry);
        return one;
    }
    return ArrayList::Cast(entry);
}

// The table's keys are compared through NoCase, so the name of each candidate is compared once
// more here, in the requested version, and the class must be the very same one, not a derived
// class. The first match wins.
Node* NodeHashtable::Find(const NodeClass* nodeClass, const String* key, uint32_t version) const {
    RefPtr<ArrayList> all = GetAll(key);
    for (int i = 0; all != nullptr && i < all->get_Count(); ++i) {
        Node* node = static_cast<Node*>(all->get_Item(i));
        if (node->get_NodeClass() == nodeClass &&
            String::Compare(node->GetName(version), key, false) == 0) {
            return node;
        }
    }
    return nullptr;
}

// Two tables are equal when they have the same keys and each key holds the same node objects. The
// order inside a list does not matter, so a pure reordering goes unnoticed here; RefreshModified
// looks at the index's reordered mark for that.
bool NodeHashtable::Equals(const Object* other) const noexcept {
    const auto* table = NodeHashtable::Cast(const_cast<Object*>(other));
    if (table == nullptr || table->get_Count() != get_Count()) {
        return false;
    }
    for (int i = 0; i < get_Count(); ++i) {
        Object* key = GetKeyByIndex(i);
        Object* mine = GetByIndex(i);
        Object* theirs = table->Get(key);
        if (theirs == nullptr) {
            return false;
        }
        // As soon as either side is a bare node the two must be the same object; a node on one
        // side and a list on the other is a difference.
        if (Node::Cast(mine) != nullptr || Node::Cast(theirs) != nullptr) {
            if (mine != theirs) {
                return false;
            }
            continue;
        }
        const ArrayList* a = ArrayList::Cast(mine);
        const ArrayList* b = ArrayList::Cast(theirs);
        if (a == nullptr || b == nullptr || a->get_Count() != b->get_Count()) {
            return false;
        }
        for (int k = 0; k < a->get_Count(); ++k) {
            if (b->IndexOf(a->get_Item(k)) < 0) {
                return false;
            }
        }
    }
    return true;
}

// Lists are copied while nodes are shared. Without the list copy, an Add or Remove in the current
// table would also alter the accepted one.
RefPtr<NodeHashtable> NodeHashtable::Clone() const {
    RefPtr<NodeHashtable> copy = new NodeHashtable();
    for (int i = 0; copy != nullptr && i < get_Count(); ++i) {
        Object* value = GetByIndex(i);
        if (Node::Cast(value) == nullptr && ArrayList::Cast(value) != nullptr) {
            RefPtr<ArrayList> list = ArrayList::Cast(value)->Clone();
            copy->Set(GetKeyByIndex(i), list);
        } else {
            copy->Set(GetKeyByIndex(i), value);
        }
    }
    return copy;
}

// ---------------------------------------------------------------------------------------------
// Index

Index::Index(NodeClass* indexClass) : ArrayList(), m_indexClass(indexClass) {}

RefPtr<String> Index::ToString() const {
    return m_indexClass != nullptr ? m_indexClass->ToString() : RefPtr<String>(String::Empty);
}

// The nodes are shared and their cached index positions are left alone, so a caller that makes the
// copy the current index renumbers it afterwards, as RejectChanges does.
RefPtr<Index> Index::Copy() const {
    RefPtr<Index> copy = new Index(m_indexClass);
    for (int i = 0; copy != nullptr && i < get_Count(); ++i) {
        copy->Add(get_Item(i));
    }
    if (copy != nullptr) {
        copy->m_reordered = m_reordered;
    }
    return copy;
}

// The position cached in the node is only a hint: it is used when that entry really holds the
// node, otherwise the index is scanned and the hint corrected. This matters because one node can
// sit in the current and the accepted Index at different places but has a single cached position.
int Index::PositionOf(const Node* node) const {
    ++NodeCollection::s_work;
    const int cached = node->get_IndexPosition();
    if (cached >= 0 && cached < get_Count() && get_Item(cached) == node) {
        return cached;
    }
    for (int i = 0; i < get_Count(); ++i) {
        ++NodeCollection::s_work;
        if (get_Item(i) == node) {
            static_cast<Node*>(get_Item(i))->set_IndexPosition(i);
            return i;
        }
    }
    return -1;
}

// Call it after an insert or removal with the first place that shifted; entries before it keep
// their numbers. A negative start means the whole index.
void Index::Renumber(int from) const {
    for (int i = from < 0 ? 0 : from; i < get_Count(); ++i) {
        ++NodeCollection::s_work;
        static_cast<Node*>(get_Item(i))->set_IndexPosition(i);
    }
}

// ---------------------------------------------------------------------------------------------
// NodeCollection

NodeCollection::NodeCollection(NodeBase* owner)
    : m_owner(owner),
      m_names(new NodeHashtable()),
      m_acceptedNames(new NodeHashtable()),
      m_acceptedSlots(new ArrayList()),
      m_slots(new ArrayList()) {
    // Needed before the first Add, which reads a slot straight from the list and expects it to
    // exist.
    SyncWithClass();
}

// The counters are a raw block from Mem_Alloc, unlike the reference-counted members, so they are
// released by hand.
NodeCollection::~NodeCollection() { Mem_Free(m_definitionCounters); }

NodeClass* NodeCollection::OwnerClass() const {
    return m_owner != nullptr ? m_owner->get_NodeClass() : nullptr;
}

// Brings the counters and both slot lists in line with the owner's class, and can be called again
// whenever the class gains child definitions. Slot lists only grow, so existing slot numbers stay
// valid.
void NodeCollection::SyncWithClass() {
    const NodeClass* ownerClass = OwnerClass();
    const IndexableHashtable* table = ownerClass != nullptr ? ownerClass->get_ChildTable() : nullptr;
    const int32_t definitions = table != nullptr ? table->get_Count() : 0;
    if (definitions != m_counterCount) {
        // Room for at least one counter is requested, so a class without child definitions does
        // not ask for a block of zero bytes. If the allocation fails, the old block and its count
        // stay in force together and a later call tries again.
        auto* counters = static_cast<int32_t*>(
            Mem_Alloc(sizeof(int32_t) * static_cast<size_t>(definitions > 0 ? definitions : 1)));
        if (counters != nullptr) {
            for (int32_t i = 0; i < definitions; ++i) {
                // Counts are carried over by definition position and new definitions start at 0:
                // counters 2, 1 growing to three definitions become 2, 1, 0.
                counters[i] = i < m_counterCount ? m_definitionCounters[i] : 0;
            }
            Mem_Free(m_definitionCounters);
            m_definitionCounters = counters;
            m_counterCount = definitions;
        }
    }
    const int slots = ownerClass != nullptr ? ownerClass->get_ChildSlotCount() : 0;
    // Both lists are filled up to the same length because RefreshModified and CheckOrder read the
    // current and the accepted list with one slot number.
    while (m_slots->get_Count() < slots) {
        m_slots->Add(DBNull::Value);
    }
    while (m_acceptedSlots->get_Count() < slots) {
        m_acceptedSlots->Add(DBNull::Value);
    }
}

// Positions outside the array read as 0 and AdjustCounter ignores them, so a caller may pass the
// -1 of a failed look-up without testing it.
int32_t NodeCollection::GetCounter(int definition) const noexcept {
    return definition >= 0 && definition < m_counterCount ? m_definitionCounters[definition] : 0;
}

void NodeCollection::AdjustCounter(int definition, int32_t delta) noexcept {
    if (definition >= 0 && definition < m_counterCount) {
        m_definitionCounters[definition] += delta;
    }
}

void NodeCollection::set_Errors(Error* error) { m_errors = error; }

// The answer is -1 when there is no owner class or when that class has no entry for this child
// class; callers take that as not a possible child.
int NodeCollection::GetSlot(const NodeClass* nodeClass) const {
    const NodeClass* ownerClass = OwnerClass();
    const NodeClassChild* entry =
        ownerClass != nullptr ? ownerClass->FindChild(nullptr, nodeClass) : nullptr;
    return entry != nullptr ? entry->get_Slot() : -1;
}

// Null also when the slot is empty or holds a singular node directly. IndexOf is therefore -1 for
// such a node, and the move methods leave it where it is.
Index* NodeCollection::GetIndex(const NodeClass* nodeClass) const {
    const int slot = GetSlot(nodeClass);
    return slot >= 0 ? Index::Cast(m_slots->get_Item(slot)) : nullptr;
}

// The key under which a node is filed. Indexed children have one only if their class has the
// name-indexed flag, and then it is their Name text; for other kinds the cached name goes before
// the name computed for the version.
RefPtr<String> NodeCollection::KeyOf(const Node* node, uint32_t version) const {
    const NodeClass* nodeClass = node->get_NodeClass();
    if (nodeClass->get_Kind() == kClassIndexed) {
        return nodeClass->HasFlag(kClassNameIndexed) ? NameText(node, version) : nullptr;
    }
    if (node->get_CachedName() != nullptr) {
        return const_cast<String*>(node->get_CachedName());
    }
    return node->GetName(version);
}

// Files the node in its slot and in the name table, and answers false when it has no name, its
// class has no slot here or its place is already taken. The caller still owns the rest of the
// attachment, such as parent and document.
bool NodeCollection::Add(Node* node) {
    if (node == nullptr) {
        return false;
    }
    NodeClass* nodeClass = node->get_NodeClass();
    // A node in the middle of an edit is read in version 4, otherwise in version 2; Remove applies
    // the same rule.
    const uint32_t version = node->HasFlag(kNodeEditing) ? 4 : 2;
    RefPtr<String> name =
        node->get_CachedName() != nullptr ? RefPtr<String>(const_cast<String*>(node->get_CachedName()))
                                          : node->GetName(version);
    if (name == nullptr) {
        return false;
    }
    const int slot = GetSlot(nodeClass);
    if (slot < 0) {
        return false;
    }
    if (nodeClass->get_Kind() == kClassNamed && HasNameCollision(node, version)) {
        return false;
    }
    if (nodeClass->get_Kind() == kClassSingular) {
        // A singular class that is its own index base has the slot to itself, so an occupied slot
        // is a refusal. With another index base the slot holds an Index, and the name table tells
        // whether a node of exactly this class and name is present.
        if (nodeClass->get_IndexBase() == nodeClass) {
            if (!IsNullMarker(m_slots->get_Item(slot))) {
                return false;
            }
        } else if (m_names->Find(nodeClass, name, version) != nullptr) {
            return false;
        }
    }
    // Set only once the checks have passed, so a refused duplicate does not mark the collection as
    // modified.
    m_modified = 1;
    m_checkPending = 1;
    // The wanted place comes from the parent's IndexOf when a parent is set, otherwise from the
    // node's own position. A place outside 0 to count - 1 means the end: with three nodes, 1
    // inserts before the second, while -1 and 3 both append.
    const int position = node->get_Parent() != nullptr ? node->get_Parent()->IndexOf(node)
                                                       : node->get_Position();
    Object* held = m_slots->get_Item(slot);
    if (Index* index = Index::Cast(held)) {
        if (position >= 0 && position < index->get_Count()) {
            index->Insert(position, node);
            // The insert pushed the following nodes down by one, so all cached positions from here
            // on are rewritten.
            index->Renumber(position);
        } else {
            index->Add(node);
            node->set_IndexPosition(index->get_Count() - 1);
        }
    } else if (nodeClass->get_Kind() == kClassSingular && nodeClass->get_IndexBase() == nodeClass) {
        m_slots->set_Item(slot, node);
    } else {
        // First child of a slot that is shared by index base: the Index is created on demand and
        // labelled with the base class, not with the class of this node.
        RefPtr<Index> index = new Index(nodeClass->get_IndexBase());
        if (index == nullptr) {
            return false;
        }
        index->Add(node);
        node->set_IndexPosition(0);
        m_slots->set_Item(slot, index);
    }
    // Indexed children without a key are left out of the name table and can be reached only by
    // position.
    if (RefPtr<String> key = KeyOf(node, version)) {
        m_names->Add(key, node);
    }
    ++m_count;
    return true;
}

// Takes the node out of the slot and the name table. Both flags are raised even when the node is
// null or its class has no slot here.
void NodeCollection::Remove(Node* node) {
    m_modified = 1;
    m_checkPending = 1;
    const int slot = node != nullptr ? GetSlot(node->get_NodeClass()) : -1;
    if (slot < 0) {
        return;
    }
    // The slot may own the last reference, and the node is still needed below for its name.
    RefPtr<Node> keep = node;
    Object* held = m_slots->get_Item(slot);
    if (held == node) {
        m_slots->set_Item(slot, DBNull::Value);
    } else if (Index* index = Index::Cast(held)) {
        const int at = index->PositionOf(node);
        if (at >= 0) {
            index->RemoveAt(at);
            index->Renumber(at);
        }
    }
    const uint32_t version = node->HasFlag(kNodeEditing) ? 4 : 2;
    const NodeClass* nodeClass = node->get_NodeClass();
    if (nodeClass->get_Kind() == kClassIndexed) {
        if (nodeClass->HasFlag(kClassNameIndexed)) {
            if (RefPtr<String> text = NameText(node, version)) {
                m_names->Remove(text, node);
            }
        }
    } else if (RefPtr<String> name = node->GetName(version)) {
        m_names->Remove(name, node);
    }
    --m_count;
}

// Moves a node to another key without touching its slot. A null old name only adds and a null new
// name only removes, which serves a node gaining or losing its name.
void NodeCollection::Rename(Node* node, const String* oldName, const String* newName) {
    if (oldName != nullptr) {
        m_names->Remove(oldName, node);
    }
    if (newName != nullptr) {
        m_names->Add(newName, node);
    }
}

// Same as Rename, but an empty text counts as no name. NameText answers null for an empty text, so
// such a node was never filed and there is nothing to remove.
void NodeCollection::RenameByNameText(Node* node, const String* oldName, const String* newName) {
    if (oldName != nullptr && oldName->get_Length() > 0) {
        m_names->Remove(oldName, node);
    }
    if (newName != nullptr && newName->get_Length() > 0) {
        m_names->Add(newName, node);
    }
}

// Looks for another child that would make the node's name ambiguous; only named classes can
// collide. The node itself is skipped, so the test works before it is added and also while it is
// already in the list.
bool NodeCollection::HasNameCollision(const Node* node, uint32_t version) const {
    const NodeClass* nodeClass = node != nullptr ? node->get_NodeClass() : nullptr;
    if (nodeClass == nullptr || nodeClass->get_Kind() != kClassNamed) {
        return false;
    }
    RefPtr<String> name = node->GetName(version);
    RefPtr<ArrayList> candidates = name != nullptr ? m_names->GetAll(name) : nullptr;
    for (int i = 0; candidates != nullptr && i < candidates->get_Count(); ++i) {
        const Node* other = static_cast<const Node*>(candidates->get_Item(i));
        const NodeClass* otherClass = other->get_NodeClass();
        // A Deleted node of another class no longer blocks the name, but a Deleted node of the
        // same class still does. Indexed children never block it, since their key is just a text.
        if ((other->get_State() == kStateDeleted && otherClass != nodeClass) ||
            otherClass->get_Kind() == kClassIndexed || other == node) {
            continue;
        }
        // Names compete only between classes with the same DN property, so equal names under
        // different ones can stand side by side.
        if (otherClass->get_DNProperty() != nodeClass->get_DNProperty()) {
            continue;
        }
        RefPtr<String> otherName =
            other->get_CachedName() != nullptr ? RefPtr<String>(const_cast<String*>(other->get_CachedName()))
                                               : other->GetName(0);
        if (String::Compare(otherName, name, false) == 0) {
            return true;
        }
    }
    return false;
}

Node* NodeCollection::GetAt(const NodeClass* nodeClass, int position) const {
    ++s_work;
    const Index* index = GetIndex(nodeClass);
    return index != nullptr ? static_cast<Node*>(index->get_Item(position)) : nullptr;
}

// For an indexed class the name is a one-based ordinal: "3" asks for position 2, and text that is
// no ordinal finds nothing. Other classes are looked up by name.
Node* NodeCollection::FindChild(const NodeClass* nodeClass, const String* name) const {
    if (nodeClass == nullptr || name == nullptr) {
        return nullptr;
    }
    if (nodeClass->get_Kind() != kClassIndexed) {
        return m_names->Find(nodeClass, name, 0);
    }
    const int32_t number = Ordinal(name);
    return number >= 1 ? GetAt(nodeClass, number - 1) : nullptr;
}

// Collects matches from all child classes, in the current or the accepted state. It answers null,
// not an empty list, when nothing matches.
RefPtr<ArrayList> NodeCollection::FindChildren(const String* name, const NodeClass* filter,
                                               bool includeDerived, bool exactName,
                                               bool current) const {
    auto passes = [&](const Node* node) {
        if (filter == nullptr) {
            return true;
        }
        return includeDerived ? filter->IsBaseOf(node->get_NodeClass())
                              : node->get_NodeClass() == filter;
    };
    RefPtr<ArrayList> found = new ArrayList();
    if (found == nullptr || name == nullptr) {
        return nullptr;
    }
    // A leading digit settles that the name is an ordinal, with no fallback to the name table.
    // Each slot with an Index can contribute one node, so "2" gathers the second entry of every
    // such slot, subject to the filter.
    if (name->get_Length() > 0 && Char::IsDigit(name->get_Text()[0])) {
        const int32_t number = Ordinal(name);
        if (number < 1) {
            return nullptr;
        }
        const ArrayList* slots = current ? m_slots.Get() : m_acceptedSlots.Get();
        for (int s = 0; s < slots->get_Count(); ++s) {
            const Index* index = Index::Cast(slots->get_Item(s));
            Node* node = index != nullptr ? static_cast<Node*>(index->get_Item(number - 1)) : nullptr;
            if (node != nullptr && passes(node)) {
                found->Add(node);
            }
        }
    } else {
        RefPtr<ArrayList> all = (current ? m_names : m_acceptedNames)->GetAll(name);
        for (int i = 0; all != nullptr && i < all->get_Count(); ++i) {
            Node* node = static_cast<Node*>(all->get_Item(i));
            // Indexed children may be in the name table through their Name text, but here they are
            // addressed by ordinal only, so they are passed over.
            if (node->get_NodeClass()->get_Kind() == kClassIndexed || !passes(node)) {
                continue;
            }
            // The table ignores case, so callers that need the precise spelling ask for this
            // second comparison.
            if (exactName && String::Compare(node->GetName(current ? 0 : 1), name, false) != 0) {
                continue;
            }
            found->Add(node);
        }
    }
    return found->get_Count() > 0 ? found : nullptr;
}

// Version 2 asks the current state and any other value the accepted one. Indexed children are
// looked for in their Index because they may have no key; the others are found through their name
// in that same state.
bool NodeCollection::Contains(const Node* node, uint32_t version) const {
    if (node == nullptr) {
        return false;
    }
    const NodeClass* nodeClass = node->get_NodeClass();
    if (nodeClass->get_Kind() == kClassIndexed) {
        const int slot = GetSlot(nodeClass);
        const ArrayList* slots = version == 2 ? m_slots.Get() : m_acceptedSlots.Get();
        const Index* index = slot >= 0 ? Index::Cast(slots->get_Item(slot)) : nullptr;
        return index != nullptr && index->PositionOf(node) >= 0;
    }
    RefPtr<String> name = node->GetName(version == 2 ? 0 : 1);
    if (name == nullptr) {
        return false;
    }
    return (version == 2 ? m_names : m_acceptedNames)->Contains(name, node);
}

// State 1 gives the accepted children, anything else the current ones. The list is new, ordered by
// slot and then by place in the Index, so the caller may add or remove children while walking it.
RefPtr<ArrayList> NodeCollection::GetChildren(int state) const {
    const ArrayList* slots = state == 1 ? m_acceptedSlots.Get() : m_slots.Get();
    RefPtr<ArrayList> children = new ArrayList(state == 1 ? m_acceptedCount : m_count);
    for (int s = 0; children != nullptr && s < slots->get_Count(); ++s) {
        Object* held = slots->get_Item(s);
        if (const Index* index = Index::Cast(held)) {
            for (int i = 0; i < index->get_Count(); ++i) {
                children->Add(index->get_Item(i));
            }
        } else if (!IsNullMarker(held)) {
            children->Add(held);
        }
    }
    return children;
}

// Same walk as GetChildren over the current state, but it appends to the caller's vector without
// clearing it first. The pointers are not counted, so they are good only while something else
// holds the nodes.
void NodeCollection::AppendChildren(std::vector<Node*>* out) const {
    for (int s = 0; s < m_slots->get_Count(); ++s) {
        Object* held = m_slots->get_Item(s);
        if (const Index* index = Index::Cast(held)) {
            for (int i = 0; i < index->get_Count(); ++i) {
                out->push_back(static_cast<Node*>(index->get_Item(i)));
            }
        } else if (!IsNullMarker(held)) {
            out->push_back(static_cast<Node*>(held));
        }
    }
}

// Answers a copy of the slot's Index, or an empty list when there is none, so callers need no null
// test. Entries are not filtered by class: nodes of other classes in the same Index are included,
// and GetChildCount counts them too.
RefPtr<ArrayList> NodeCollection::GetChildrenOfClass(const NodeClass* nodeClass) const {
    const Index* index = GetIndex(nodeClass);
    return index != nullptr ? index->Clone() : RefPtr<ArrayList>(new ArrayList());
}

int NodeCollection::GetChildCount(const NodeClass* nodeClass) const {
    const Index* index = GetIndex(nodeClass);
    return index != nullptr ? index->get_Count() : 0;
}

int NodeCollection::IndexOf(const Node* node) const {
    const Index* index = node != nullptr ? GetIndex(node->get_NodeClass()) : nullptr;
    return index != nullptr ? index->PositionOf(node) : -1;
}

// Makes the current state the accepted one. Name table and indexes are copied so that later edits
// leave the accepted state alone, while the nodes themselves are shared.
void NodeCollection::AcceptChanges() {
    m_acceptedNames = m_names->Clone();
    RefPtr<ArrayList> accepted = new ArrayList(m_slots->get_Count());
    for (int s = 0; accepted != nullptr && s < m_slots->get_Count(); ++s) {
        Object* held = m_slots->get_Item(s);
        if (const Index* index = Index::Cast(held)) {
            accepted->Add(index->Copy());
        } else {
            accepted->Add(held);
        }
    }
    m_acceptedSlots = accepted;
    m_acceptedCount = m_count;
    m_modified = 0;
    m_checkPending = 0;
}

// Undoes adds, removes and moves since the last AcceptChanges and drops the node-level error.
// Nodes are not reset here, only their membership and order.
void NodeCollection::RejectChanges() {
    // The accepted children come back without being attached again: the document's name
    // tables would miss them.
    if (m_owner != nullptr && m_owner->get_Document() != nullptr) {
        m_owner->get_Document()->DropNameTables();
    }
    // Working on a clone keeps the accepted table intact, so a second reject after further edits
    // still has its starting point.
    m_names = m_acceptedNames->Clone();
    RefPtr<ArrayList> current = new ArrayList(m_acceptedSlots->get_Count());
    for (int s = 0; current != nullptr && s < m_acceptedSlots->get_Count(); ++s) {
        Object* held = m_acceptedSlots->get_Item(s);
        if (const Index* index = Index::Cast(held)) {
            RefPtr<Index> copy = index->Copy();
            // The cached positions still describe the rejected order, so they are rewritten for
            // the restored one.
            copy->Renumber(0);
            current->Add(copy);
        } else {
            current->Add(held);
        }
    }
    m_slots = current;
    m_count = m_acceptedCount;
    m_modified = 0;
    m_checkPending = 0;
    m_errors = nullptr;
}

// Clears the modified flag when the edits have cancelled out, for example after adding and
// removing the same node; it never sets the flag. Any sign of a difference leaves the flag as it
// is.
void NodeCollection::RefreshModified() {
    if (m_count != m_acceptedCount) {
        return;
    }
    for (int s = m_slots->get_Count() - 1; s >= 0; --s) {
        const Index* index = Index::Cast(m_slots->get_Item(s));
        if (index == nullptr) {
            continue;
        }
        const Index* accepted = Index::Cast(m_acceptedSlots->get_Item(s));
        // The name tables carry no order, so a reordered mark alone is enough to stay modified.
        // CheckOrder takes that mark back once the order is restored.
        if (accepted == nullptr || accepted->get_Count() != index->get_Count() ||
            index->get_Reordered()) {
            return;
        }
    }
    if (m_names->Equals(m_acceptedNames.Get())) {
        m_modified = 0;
    }
}

// Takes back the reordered mark of each Index whose surviving accepted nodes are again in their
// accepted order. With A B C accepted, the current A X C gives 0 and 2 and is in order, whereas B
// A C gives 1 and then 0 and keeps its mark.
void NodeCollection::CheckOrder() {
    for (int s = m_slots->get_Count() - 1; s >= 0; --s) {
        Index* index = Index::Cast(m_slots->get_Item(s));
        if (index == nullptr || !index->get_Reordered()) {
            continue;
        }
        const Index* accepted = Index::Cast(m_acceptedSlots->get_Item(s));
        // With nothing accepted or nothing left there is no order to compare, so the mark has no
        // meaning.
        if (accepted == nullptr || accepted->get_Count() == 0 || index->get_Count() == 0) {
            index->set_Reordered(false);
            continue;
        }
        int end = index->get_Count();
        // Deleted nodes at the tail are left out, so their order does not count as a change.
        while (end > 0 && static_cast<Node*>(index->get_Item(end - 1))->get_State() == kStateDeleted) {
            --end;
        }
        // The accepted nodes still present must keep their relative order.
        RefPtr<HashTable> acceptedPosition = new HashTable();
        for (int i = 0; i < accepted->get_Count(); ++i) {
            acceptedPosition->Set(accepted->get_Item(i), new Int32(i));
        }
        int last = -1;
        bool inOrder = true;
        for (int i = 0; i < end && inOrder; ++i) {
            const Int32* at = Int32::Cast(acceptedPosition->Get(index->get_Item(i)));
            // A node that was not there at the last accept has no accepted place and may stand
            // anywhere.
            if (at == nullptr) {
                continue;
            }
            inOrder = at->get_Value() > last;
            last = at->get_Value();
        }
        if (inOrder) {
            index->set_Reordered(false);
        }
    }
}

// The one step all moves end in. The target is the final position of the node, counted after its
// removal: moving 1 to 3 in A B C D gives A C D B. Positions out of range and moves to the same
// place do nothing and raise no notification.
void NodeCollection::Move(Index* index, int from, int to) {
    if (index == nullptr || from == to || from < 0 || from >= index->get_Count() || to < 0 ||
        to >= index->get_Count()) {
        return;
    }
    if (m_owner != nullptr && m_owner->get_Document() != nullptr) {
        m_owner->get_Document()->InvalidateUniqueIndex();
    }
    // Holds the node during the gap between RemoveAt and Insert, when the index has let go of it.
    RefPtr<Node> node = static_cast<Node*>(index->get_Item(from));
    index->RemoveAt(from);
    index->Insert(to, node);
    // Only the stretch between the two places shifts, so numbering starts at the lower one. It
    // comes before the notifications so that listeners see correct positions.
    index->Renumber(from < to ? from : to);
    m_modified = 1;
    index->set_Reordered(true);
    if (NodeSet* document = node->get_Document()) {
        document->RaiseChanged(7, node);
    }
    NodeClassHelper* helper = node->get_NodeClass()->get_ClassHelper();
    if (helper != nullptr) {
        helper->OnMoved(node);
    }
}

// Limits the position to the ends of the Index and moves the node without regard to comment
// groups; MoveToInGroup is the variant that respects them.
void NodeCollection::MoveTo(Node* node, int position) {
    Index* index = node != nullptr ? GetIndex(node->get_NodeClass()) : nullptr;
    const int current = index != nullptr ? index->PositionOf(node) : -1;
    if (current < 0) {
        return;
    }
    if (position < 0) {
        position = 0;
    }
    if (position > index->get_Count() - 1) {
        position = index->get_Count() - 1;
    }
    Move(index, current, position);
}

// ---------------------------------------------------------------------------------------------
// Comment groups: a node whose class has a "CommentGroup" property belongs to the group its
// value names (the null marker: no group). Moves keep group members together.

namespace {

const char kGroupProperty[] = "CommentGroup";

// The node's group value; the null marker when it has none.
RefPtr<Object> GroupOf(const Node* node) {
    // Using the marker in place of null lets two neighbours without a group compare as equal,
    // while SameGroup can still tell them from a neighbour that does not exist.
    RefPtr<Object> value = node->GetPropertyValueAtIndex(
        node->IndexOfProperty(String::FromLiteral(kGroupProperty)), kSelectedInstance, 0);
    return value != nullptr ? value : RefPtr<Object>(DBNull::Value);
}

bool IsGroupClass(const Node* node) {
    return String::Compare(node->get_NodeClass()->get_Name(), "CommentGroup", false) == 0;
}

// An absent neighbour has no value: it equals nothing, not even the null marker.
bool SameGroup(const Object* a, const Object* b) {
    return a != nullptr && b != nullptr && Object::Equals(a, b);
}

// SameGroup alone is not enough to show membership, because two nodes without a group are equal
// too; callers combine it with this test.
bool InGroup(const Object* group) { return group != nullptr && group != DBNull::Value; }

}  // namespace

// Finds the unbroken run around a member whose neighbours have the given group value. Members of
// the group lying elsewhere in the Index are not part of it. The outputs are written only on
// success, so a caller's starting values survive a failure, and either bound may be null.
bool NodeCollection::GetBlock(const Object* group, Node* member, Index** index, int* first,
                              int* last) const {
    Index* found = member != nullptr ? GetIndex(member->get_NodeClass()) : nullptr;
    const int at = found != nullptr ? found->PositionOf(member) : -1;
    if (at < 0) {
        return false;
    }
    // The run starts from the member itself, whose own group is not tested, so the caller has to
    // pass a matching pair.
    int begin = at;
    int end = at;
    while (begin > 0 && SameGroup(GroupOf(static_cast<Node*>(found->get_Item(begin - 1))), group)) {
        --begin;
    }
    while (end + 1 < found->get_Count() &&
           SameGroup(GroupOf(static_cast<Node*>(found->get_Item(end + 1))), group)) {
        ++end;
    }
    *index = found;
    if (first != nullptr) {
        *first = begin;
    }
    if (last != nullptr) {
        *last = end;
    }
    return true;
}

// A group node is referred to by its members, so a referrer whose group value is this very node
// leads to the collection where the members live. That may be a different collection from the one
// holding the group node, and only the first acceptable member is reported.
bool NodeCollection::FindGroupMembers(const Node* group, Node** member, NodeCollection** collection) {
    return group != nullptr && group->FindReferrer([&](NodeProperty* property) {
        Node* owner = property->get_Owner();
        // A referrer without a parent or child list has no position to move, so the search goes on
        // past it.
        if (owner == nullptr || owner->get_Parent() == nullptr ||
            owner->get_Parent()->get_Children() == nullptr ||
            GroupOf(owner).Get() != static_cast<const Object*>(group)) {
            return false;
        }
        *member = owner;
        *collection = owner->get_Parent()->get_Children();
        return true;
    });
}

namespace {

// The block of a group node in its members' collection.
struct Block {
    NodeCollection* collection = nullptr;
    Index* index = nullptr;
    int first = -1;
    int last = -1;
};

// Fails for a group without members, which makes the moves of such a group node do nothing.
bool GroupBlock(Node* group, Block* block) {
    Node* member = nullptr;
    return NodeCollection::FindGroupMembers(group, &member, &block->collection) &&
           block->collection->GetBlock(group, member, &block->index, &block->first, &block->last);
}

// Moves the items first .. last so that the block starts at `start`, one item at a time.
void MoveBlock(NodeCollection* collection, Index* index, int first, int last, int start) {
    // Going up, the first item moves first, and going down, the last one does; this way no step
    // shifts the items still waiting. With a b c X Y and start 1, the moves 3 to 1 and 4 to 2 give
    // a X Y b c.
    const int length = last - first + 1;
    if (start == first) {
        return;
    }
    if (start < first) {
        for (int i = 0; i < length; ++i) {
            collection->Move(index, first + i, start + i);
        }
    } else {
        for (int i = length - 1; i >= 0; --i) {
            collection->Move(index, first + i, start + i);
        }
    }
}

}  // namespace

// For a group node the question is about its members' run, not its own place. A plain node can
// move up unless it is first, and a group member only while the node above is in the same group.
bool NodeCollection::CanMoveUp(Node* node) {
    if (IsGroupClass(node)) {
        Block block;
        return GroupBlock(node, &block) && block.first > 0;
    }
    Index* index = GetIndex(node->get_NodeClass());
    const int at = index != nullptr ? index->PositionOf(node) : -1;
    if (at <= 0) {
        return false;
    }
    RefPtr<Object> group = GroupOf(node);
    return !InGroup(group) || SameGroup(GroupOf(static_cast<Node*>(index->get_Item(at - 1))), group);
}

bool NodeCollection::CanMoveDown(Node* node) {
    if (IsGroupClass(node)) {
        Block block;
        return GroupBlock(node, &block) && block.last < block.index->get_Count() - 1;
    }
    Index* index = GetIndex(node->get_NodeClass());
    const int at = index != nullptr ? index->PositionOf(node) : -1;
    if (at < 0 || at + 1 >= index->get_Count()) {
        return false;
    }
    RefPtr<Object> group = GroupOf(node);
    return !InGroup(group) || SameGroup(GroupOf(static_cast<Node*>(index->get_Item(at + 1))), group);
}

void NodeCollection::MoveUp(Node* node) {
    if (IsGroupClass(node)) {
        Block block;
        // The same condition as in CanMoveUp, tested again so that a direct call at the top edge
        // does nothing.
        if (!GroupBlock(node, &block) || block.first == 0) {
            return;
        }
        Node* above = static_cast<Node*>(block.index->get_Item(block.first - 1));
        RefPtr<Object> aboveGroup = GroupOf(above);
        int start = block.first - 1;
        Index* ignored = nullptr;
        int aboveFirst = 0;
        // The run above is jumped as a whole, or this group would end up inside it: with P P Q Q,
        // moving Q up starts at 0 and gives Q Q P P.
        if (InGroup(aboveGroup) &&
            block.collection->GetBlock(aboveGroup, above, &ignored, &aboveFirst, nullptr)) {
            start = aboveFirst;
        }
        MoveBlock(block.collection, block.index, block.first, block.last, start);
        return;
    }
    Index* index = GetIndex(node->get_NodeClass());
    const int at = index != nullptr ? index->PositionOf(node) : -1;
    if (at <= 0) {
        return;
    }
    Node* above = static_cast<Node*>(index->get_Item(at - 1));
    RefPtr<Object> group = GroupOf(node);
    RefPtr<Object> aboveGroup = GroupOf(above);
    // Members stay within their group, so at its edge the move is dropped.
    if (InGroup(group)) {
        if (SameGroup(aboveGroup, group)) {
            Move(index, at, at - 1);
        }
        return;
    }
    int target = at - 1;
    Index* ignored = nullptr;
    // A node without a group steps over the entire group above: in A X X B, with the X nodes
    // grouped, B goes from 3 to 1 and gives A B X X. If GetBlock fails, the single step set above
    // remains.
    if (InGroup(aboveGroup)) {
        GetBlock(aboveGroup, above, &ignored, &target, nullptr);
    }
    Move(index, at, target);
}

void NodeCollection::MoveDown(Node* node) {
    if (IsGroupClass(node)) {
        Block block;
        if (!GroupBlock(node, &block) || block.last + 1 >= block.index->get_Count()) {
            return;
        }
        Node* below = static_cast<Node*>(block.index->get_Item(block.last + 1));
        RefPtr<Object> belowGroup = GroupOf(below);
        int end = block.last + 1;
        Index* ignored = nullptr;
        int belowLast = 0;
        // The mirror of MoveUp: the run below is passed completely, so its last position becomes
        // the new end of this one.
        if (InGroup(belowGroup) &&
            block.collection->GetBlock(belowGroup, below, &ignored, nullptr, &belowLast)) {
            end = belowLast;
        }
        // MoveBlock wants a start, so the length less one is taken off the end: a run at 1 to 2
        // passing one node at 3 ends at 3 and starts at 2.
        MoveBlock(block.collection, block.index, block.first, block.last,
                  end - (block.last - block.first));
        return;
    }
    Index* index = GetIndex(node->get_NodeClass());
    const int at = index != nullptr ? index->PositionOf(node) : -1;
    if (at < 0 || at + 1 >= index->get_Count()) {
        return;
    }
    Node* below = static_cast<Node*>(index->get_Item(at + 1));
    RefPtr<Object> group = GroupOf(node);
    RefPtr<Object> belowGroup = GroupOf(below);
    if (InGroup(group)) {
        if (SameGroup(belowGroup, group)) {
            Move(index, at, at + 1);
        }
        return;
    }
    int target = at + 1;
    Index* ignored = nullptr;
    // In B X X A, with the X nodes grouped, the target for B becomes 2, the last place of the
    // group, which gives X X B A.
    if (InGroup(belowGroup)) {
        GetBlock(belowGroup, below, &ignored, nullptr, &target);
    }
    Move(index, at, target);
}

void NodeCollection::MoveFirst(Node* node) {
    if (IsGroupClass(node)) {
        Block block;
        if (GroupBlock(node, &block) && block.first > 0) {
            MoveBlock(block.collection, block.index, block.first, block.last, 0);
        }
        return;
    }
    Index* index = nullptr;
    int first = 0;
    RefPtr<Object> group = GroupOf(node);
    // For a node without a group this call serves to get the Index and to check that the node is
    // in it; the bound is then ignored and the end of the whole Index is used.
    if (!GetBlock(group, node, &index, &first, nullptr)) {
        return;
    }
    // A member goes only to the top of its own run, any other node to the top of the Index.
    Move(index, index->PositionOf(node), InGroup(group) ? first : 0);
}

void NodeCollection::MoveLast(Node* node) {
    if (IsGroupClass(node)) {
        Block block;
        if (GroupBlock(node, &block) && block.last < block.index->get_Count() - 1) {
            // The last start that still fits the whole run: for a run at 1 to 2 among five items
            // it is 4 - 1 = 3, so the run fills 3 and 4.
            MoveBlock(block.collection, block.index, block.first, block.last,
                      block.index->get_Count() - 1 - (block.last - block.first));
        }
        return;
    }
    Index* index = nullptr;
    int last = 0;
    RefPtr<Object> group = GroupOf(node);
    if (!GetBlock(group, node, &index, nullptr, &last)) {
        return;
    }
    Move(index, index->PositionOf(node), InGroup(group) ? last : index->get_Count() - 1);
}

// Moves a node to a given place and adapts its group to the neighbours it gets there, so that
// dropping it into or out of a run keeps the runs together. A group node takes its whole run
// along.
void NodeCollection::MoveToInGroup(Node* node, int position) {
    if (IsGroupClass(node)) {
        MoveBlockTo(node, position);
        return;
    }
    Index* index = GetIndex(node->get_NodeClass());
    const int at = index != nullptr ? index->PositionOf(node) : -1;
    if (at < 0) {
        return;
    }
    position = position < 0 ? 0 : (position > index->get_Count() - 1 ? index->get_Count() - 1 : position);
    if (position == at) {
        return;
    }
    NodeProperty* property = node->GetNodeProperty(String::FromLiteral(kGroupProperty));
    if (property != nullptr) {
        // The neighbours the node will have at its new place.
        const int beforeAt = position < at ? position - 1 : position;
        const int afterAt = position < at ? position : position + 1;
        RefPtr<Object> before =
            beforeAt >= 0 ? GroupOf(static_cast<Node*>(index->get_Item(beforeAt))) : nullptr;
        RefPtr<Object> after = afterAt < index->get_Count()
                                   ? GroupOf(static_cast<Node*>(index->get_Item(afterAt)))
                                   : nullptr;
        RefPtr<Object> group = GroupOf(node);
        RefPtr<Object> wanted = group;
        // Both neighbours in one group means the place lies inside that group's run.
        const bool shared = SameGroup(before, after) && InGroup(before);
        // A node without a group joins only when it lands inside a run; at the edge of a run it
        // stays outside.
        if (!InGroup(group)) {
            if (shared) {
                wanted = before;
            }
        } else if (!SameGroup(group, before) && !SameGroup(group, after)) {
            wanted = shared ? before : RefPtr<Object>(DBNull::Value);
        }
        if (wanted.Get() != group.Get()) {
            const bool reading = node->HasFlag(kNodeReading);
            node->SetFlag(kNodeReading, true);
            const bool editing = node->HasFlag(kNodeEditing);
            // An edit that was already open belongs to the caller, so it is neither started again
            // nor ended here; the reading flag is likewise put back to its earlier state.
            if (!editing) {
                node->BeginEdit();
            }
            property->SetValue(wanted);
            if (!editing) {
                node->EndEdit();
            }
            node->SetFlag(kNodeReading, reading);
        }
    }
    Move(index, at, position);
}

// Places a group's run at the requested position, but never inside the run of another group. A
// position that falls in the group's own run changes nothing.
void NodeCollection::MoveBlockTo(Node* group, int position) {
    Block block;
    if (!GroupBlock(group, &block)) {
        return;
    }
    Index* index = block.index;
    const int length = block.last - block.first + 1;
    position = position < 0 ? 0 : (position > index->get_Count() - 1 ? index->get_Count() - 1 : position);
    Node* there = static_cast<Node*>(index->get_Item(position));
    RefPtr<Object> thereGroup = GroupOf(there);
    if (SameGroup(thereGroup, group)) {
        return;
    }
    int start = 0;
    if (InGroup(thereGroup)) {
        Index* ignored = nullptr;
        int otherLast = 0;
        block.collection->GetBlock(thereGroup, there, &ignored, nullptr, &otherLast);
        // The run always lands behind the other group. Coming from above, a run of length 2 at 0
        // to 1 and a group at 2 to 4 give the start 4 - 2 + 1 = 3; coming from below, it starts
        // right after the group's last node.
        start = otherLast < block.first ? otherLast + 1 : otherLast - length + 1;
    } else {
        // Going up, the run begins at the position; going down, it ends there: a run at 1 to 2
        // sent to 4 starts at 3.
        start = position < block.first ? position : position - length + 1;
    }
    MoveBlock(block.collection, index, block.first, block.last, start);
}
