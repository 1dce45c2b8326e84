// The referrers of a node: the properties whose values reference it, each once, in the order they
// registered, each holding one count. A much-used node (an interface every rule names) has
// tens of thousands of them, and they leave one by one when the document goes or the referrers
// change: leaving must not search the list or move the rest. So a referrer that leaves leaves an
// empty slot behind; the slots are closed up once they outnumber the referrers, and a long list
// keeps the slot of each referrer in a table. The order the walks see stays the order of
// registration.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "schemaengine/runtime/Object.h"

class ArrayList;
class NodeProperty;

class ReferrerList {
public:
    ReferrerList() = default;
    ~ReferrerList();
    ReferrerList(const ReferrerList&) = delete;
    ReferrerList& operator=(const ReferrerList&) = delete;

    // Appends the property (taking a count) unless it is held; false when it was held or null.
    bool Add(NodeProperty* property);
    // Takes the property out (its count released); false when it was not held.
    bool Remove(const NodeProperty* property);
    bool Contains(const NodeProperty* property) const { return property != nullptr && Find(property) >= 0; }

    // Referrers held.
    int get_Count() const noexcept { return m_count; }
    // The earliest referrer still held; null when none.
    NodeProperty* First() const noexcept;
    // The slots in registration order, 0 .. get_SlotCount() - 1: a slot is null where its
    // referrer left. A walk that changes the list meanwhile may see slots move.
    int get_SlotCount() const noexcept { return static_cast<int>(m_slots.size()); }
    NodeProperty* GetSlot(int index) const noexcept;
    // The referrers in registration order, as a new list.
    RefPtr<ArrayList> ToList() const;

private:
    // Lists up to this many slots are searched; longer ones keep the table.
    static constexpr size_t kSearchedSlots = 8;

    int Find(const NodeProperty* property) const;
    void Compact();

    std::vector<NodeProperty*> m_slots;  // counted; null where a referrer left
    std::unique_ptr<std::unordered_map<const NodeProperty*, int>> m_slotOf;  // long lists only
    int m_count = 0;
    mutable size_t m_first = 0;  // every slot before it is empty
};
