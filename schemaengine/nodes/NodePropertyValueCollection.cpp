/*
 * Lists of property values that can be frozen, in a plain form and in a form that keeps an
 * excluded flag beside each item. The second form holds its flags in a parallel list, where the
 * flag at an index belongs to the item at the same index, so adding, inserting, removing,
 * reversing and clearing act on both lists. A frozen list ignores changes, which lets one shared
 * empty instance of each form serve as a common value. Text output for both forms goes through one
 * helper that asks the list itself whether an item is excluded.
 */
#include "schemaengine/nodes/NodePropertyValueCollection.h"

#include "schemaengine/runtime/NodeEngine.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/StringBuilder.h"
#include "schemaengine/runtime/ValueTypes.h"

namespace {

// Items are separated by commas and an excluded one gets a leading minus: A followed by an
// excluded B gives "A,-B". A null item adds no text but keeps its place, so A, null, B gives
// "A,,B".
RefPtr<String> Joined(const NodePropertyValueCollection* list) {
    Local<StringBuilder> builder;
    for (int i = 0; i < list->get_Count(); ++i) {
        if (i > 0) {
            builder.Append(",");
        }
        if (list->IsExcluded(i)) {
            builder.Append("-");
        }
        Object* item = list->get_Item(i);
        if (item != nullptr) {
            builder.Append(item->ToString().Get());
        }
    }
    return builder.ToString();
}

}  // namespace

NodePropertyValueCollection::NodePropertyValueCollection() : ArrayList(1) {}
NodePropertyValueCollection::NodePropertyValueCollection(int capacity) : ArrayList(capacity) {}
NodePropertyValueCollection::NodePropertyValueCollection(int capacity, bool frozen)
    : ArrayList(capacity), m_frozen(frozen) {}

NodePropertyValueCollection* NodePropertyValueCollection::Empty() {
    static Immortal<NodePropertyValueCollection> empty(0, true);
    Object*& cell = NodeEngine::SharedEmptyValueListCell();
    // The engine's cell holds its own counted reference, taken only when the cell is still empty,
    // so repeated calls do not add further references.
    if (cell == nullptr) {
        cell = empty.Get();
        cell->AddRef();
    }
    return empty.Get();
}

// Order counts: items are compared position by position, after the cheaper test of the counts.
bool NodePropertyValueCollection::Equals(const Object* other) const noexcept {
    const auto* list = NodePropertyValueCollection::Cast(const_cast<Object*>(other));
    if (list == nullptr || list->get_Count() != get_Count()) {
        return false;
    }
    for (int i = 0; i < get_Count(); ++i) {
        if (!Object::Equals(get_Item(i), list->get_Item(i))) {
            return false;
        }
    }
    return true;
}

// XOR ignores order, and null items contribute nothing, so lists that are equal by position still
// get equal hashes. Two items with the same hash cancel out: a list of A, A hashes to 0.
int32_t NodePropertyValueCollection::GetHashCode() const noexcept {
    uint32_t hash = 0;
    for (int i = 0; i < get_Count(); ++i) {
        if (const Object* item = get_Item(i)) {
            hash ^= static_cast<uint32_t>(item->GetHashCode());
        }
    }
    return static_cast<int32_t>(hash);
}

RefPtr<String> NodePropertyValueCollection::ToString() const { return Joined(this); }

void NodePropertyValueCollection::set_Item(int index, Object* item) {
    if (!m_frozen) {
        ArrayList::set_Item(index, item);
    }
}

// The plain list keeps no flags. This answer lets the shared text helper work on it without ever
// writing a minus.
bool NodePropertyValueCollection::IsExcluded(int) const noexcept { return false; }

// A refused add answers 0, whereas the refused insert and removals below answer the unchanged
// count.
int NodePropertyValueCollection::Add(Object* item) { return m_frozen ? 0 : ArrayList::Add(item); }

// The flag is dropped here; only the form with flags stores it.
int NodePropertyValueCollection::AddWithFlag(Object* item, bool) {
    return m_frozen ? 0 : ArrayList::Add(item);
}

int NodePropertyValueCollection::Insert(int index, Object* item) {
    return m_frozen ? get_Count() : ArrayList::Insert(index, item);
}

int NodePropertyValueCollection::Remove(const Object* item) {
    return m_frozen ? get_Count() : ArrayList::Remove(item);
}

int NodePropertyValueCollection::RemoveAt(int index) {
    return m_frozen ? get_Count() : ArrayList::RemoveAt(index);
}

void NodePropertyValueCollection::Reverse() {
    if (!m_frozen) {
        ArrayList::Reverse();
    }
}

void NodePropertyValueCollection::Clear() {
    if (!m_frozen) {
        ArrayList::Clear();
    }
}

// The copy gets its own list but is filled with the same item objects. It is built without the
// frozen argument, so a clone of a frozen list can be changed.
RefPtr<NodePropertyValueCollection> NodePropertyValueCollection::Clone() const {
    RefPtr<NodePropertyValueCollection> copy = new NodePropertyValueCollection(get_Count());
    if (copy == nullptr) {
        return nullptr;
    }
    for (int i = 0; i < get_Count(); ++i) {
        copy->Add(get_Item(i));
    }
    return copy;
}

// ---------------------------------------------------------------------------------------------

NodePropertyValueCollectionExclude::NodePropertyValueCollectionExclude()
    : NodePropertyValueCollection(1) {
    RefPtr<ArrayList> flags = new ArrayList(16);
    // Detach hands the counted reference to the raw member, and the destructor releases it.
    m_flags = flags.Detach();
}

NodePropertyValueCollectionExclude::NodePropertyValueCollectionExclude(int capacity)
    : NodePropertyValueCollection(capacity) {
    RefPtr<ArrayList> flags = new ArrayList(16);
    m_flags = flags.Detach();
}

NodePropertyValueCollectionExclude::NodePropertyValueCollectionExclude(int capacity, bool frozen)
    : NodePropertyValueCollection(capacity, frozen) {
    RefPtr<ArrayList> flags = new ArrayList(16);
    m_flags = flags.Detach();
}

// Used for the shared empty instance: frozen and without a flag list, which is why the other
// methods test the flag list for null.
NodePropertyValueCollectionExclude::NodePropertyValueCollectionExclude(NoStorage) noexcept
    : NodePropertyValueCollection(0, true) {}

NodePropertyValueCollectionExclude::~NodePropertyValueCollectionExclude() {
    if (m_flags != nullptr) {
        m_flags->Release();
    }
}

NodePropertyValueCollectionExclude* NodePropertyValueCollectionExclude::Empty() {
    static Immortal<NodePropertyValueCollectionExclude> empty{NoStorage{}};
    return empty.Get();
}

bool NodePropertyValueCollectionExclude::Equals(const Object* other) const noexcept {
    const auto* list = NodePropertyValueCollectionExclude::Cast(const_cast<Object*>(other));
    if (list == nullptr || list->get_Count() != get_Count()) {
        return false;
    }
    for (int i = 0; i < get_Count(); ++i) {
        if (!Object::Equals(get_Item(i), list->get_Item(i)) ||
            IsExcluded(i) != list->IsExcluded(i)) {
            return false;
        }
    }
    return true;
}

int32_t NodePropertyValueCollectionExclude::GetHashCode() const noexcept {
    uint32_t hash = 0;
    for (int i = 0; i < get_Count(); ++i) {
        const Object* item = get_Item(i);
        const uint32_t itemHash = item != nullptr ? static_cast<uint32_t>(item->GetHashCode()) : 0;
        // The flag is added to the item's hash before the XOR, so it affects the result: hashes 6
        // and 4 with the second item excluded give 6 ^ 5 = 3, against 2 with neither excluded. An
        // excluded null contributes 1.
        hash ^= (IsExcluded(i) ? 1u : 0u) + itemHash;
    }
    return static_cast<int32_t>(hash);
}

RefPtr<String> NodePropertyValueCollectionExclude::ToString() const { return Joined(this); }

// Without a flag list, or without a Boolean at the index, the item counts as not excluded.
bool NodePropertyValueCollectionExclude::IsExcluded(int index) const noexcept {
    const Boolean* flag =
        m_flags != nullptr ? Boolean::Cast(m_flags->get_Item(index)) : nullptr;
    return flag != nullptr && flag->get_Value();
}

int NodePropertyValueCollectionExclude::Add(Object* item) { return AddWithFlag(item, false); }

int NodePropertyValueCollectionExclude::AddWithFlag(Object* item, bool excluded) {
    if (m_frozen || m_flags == nullptr) {
        return 0;
    }
    const int before = get_Count();
    const int count = ArrayList::Add(item);
    // The flag is added only when the item went in. If the count stays at 2, a flag added anyway
    // would become the flag of the next item.
    if (count != before) {
        m_flags->Add(excluded ? Boolean::True : Boolean::False);
    }
    return count;
}

int NodePropertyValueCollectionExclude::Insert(int index, Object* item) {
    if (m_frozen || m_flags == nullptr) {
        return get_Count();
    }
    const int before = get_Count();
    const int count = ArrayList::Insert(index, item);
    if (count != before) {
        // An inserted item starts as not excluded; its flag goes in at the same index so that the
        // flags after it shift along with their items.
        m_flags->Insert(index, Boolean::False);
    }
    return count;
}

// Goes through RemoveAt so that the item's flag leaves with it. An item that is not found leaves
// both lists alone and answers the current count.
int NodePropertyValueCollectionExclude::Remove(const Object* item) {
    const int index = IndexOf(item);
    return index < 0 ? get_Count() : RemoveAt(index);
}

int NodePropertyValueCollectionExclude::RemoveAt(int index) {
    if (m_frozen || m_flags == nullptr) {
        return get_Count();
    }
    m_flags->RemoveAt(index);
    return ArrayList::RemoveAt(index);
}

void NodePropertyValueCollectionExclude::Reverse() {
    if (!m_frozen && m_flags != nullptr) {
        ArrayList::Reverse();
        // Both lists must be turned round together, or each flag would end up with the item from
        // the opposite end.
        m_flags->Reverse();
    }
}

void NodePropertyValueCollectionExclude::Clear() {
    if (!m_frozen && m_flags != nullptr) {
        ArrayList::Clear();
        m_flags->Clear();
    }
}

RefPtr<NodePropertyValueCollection> NodePropertyValueCollectionExclude::Clone() const {
    RefPtr<NodePropertyValueCollectionExclude> copy =
        new NodePropertyValueCollectionExclude(get_Count());
    if (copy == nullptr) {
        return nullptr;
    }
    for (int i = 0; i < get_Count(); ++i) {
        // Passing the flag along keeps exclusions in the copy; a plain Add would mark every item
        // as not excluded.
        copy->AddWithFlag(get_Item(i), IsExcluded(i));
    }
    return copy;
}
