/*
 * Keeps an ordered set of counted property pointers in which a leaving entry only blanks its slot.
 * Add and Remove both start with Find, which scans a short vector and asks m_slotOf once that
 * table exists. Any step that moves or blanks a slot has to keep m_slotOf, m_count and m_first in
 * agreement with m_slots, because Find and the walks trust them.
 */
#include "schemaengine/nodes/ReferrerList.h"

#include "schemaengine/nodes/NodeProperty.h"
#include "schemaengine/runtime/ArrayList.h"

// The members are emptied before the first Release, so code set off by a release finds an empty
// list instead of half-released slots.
ReferrerList::~ReferrerList() {
    std::vector<NodeProperty*> slots;
    slots.swap(m_slots);
    m_slotOf.reset();
    m_count = 0;
    m_first = 0;
    for (NodeProperty* property : slots) {
        if (property != nullptr) {
            property->Release();
        }
    }
}

int ReferrerList::Find(const NodeProperty* property) const {
    if (m_slotOf != nullptr) {
        const auto found = m_slotOf->find(property);
        return found != m_slotOf->end() ? found->second : -1;
    }
    // Everything before m_first is known to be empty, so the scan may skip it.
    for (size_t i = m_first; i < m_slots.size(); ++i) {
        if (m_slots[i] == property) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool ReferrerList::Add(NodeProperty* property) {
    if (property == nullptr || Find(property) >= 0) {
        return false;
    }
    m_slots.push_back(property);
    if (m_slotOf != nullptr) {
        (*m_slotOf)[property] = static_cast<int>(m_slots.size() - 1);
    } else if (m_slots.size() > kSearchedSlots) {
        // The table is built when the ninth slot appears, empty slots included. The new property
        // is already in m_slots, so the loop records it as well.
        m_slotOf = std::make_unique<std::unordered_map<const NodeProperty*, int>>();
        for (size_t i = 0; i < m_slots.size(); ++i) {
            if (m_slots[i] != nullptr) {
                (*m_slotOf)[m_slots[i]] = static_cast<int>(i);
            }
        }
    }
    property->AddRef();
    ++m_count;
    return true;
}

bool ReferrerList::Remove(const NodeProperty* property) {
    const int at = property != nullptr ? Find(property) : -1;
    if (at < 0) {
        return false;
    }
    NodeProperty* leaving = m_slots[static_cast<size_t>(at)];
    m_slots[static_cast<size_t>(at)] = nullptr;
    if (m_slotOf != nullptr) {
        m_slotOf->erase(property);
    }
    --m_count;
    if (m_count == 0) {
        m_slots.clear();
        m_slotOf.reset();
        m_first = 0;
    } else {
        // Empty slots at the end go at once; inside, they are closed up once they outnumber the
        // referrers, so each slot is moved a bounded number of times.
        while (!m_slots.empty() && m_slots.back() == nullptr) {
            m_slots.pop_back();
        }
        if (m_first > m_slots.size()) {
            m_first = m_slots.size();
        }
        // Ten slots holding five referrers stay as they are (5 > 5 fails); with four referrers
        // left, 6 > 4 closes them up.
        if (m_slots.size() - static_cast<size_t>(m_count) > static_cast<size_t>(m_count)) {
            Compact();
        }
    }
    // The release comes last because it may destroy the property and run other code, which must
    // find the list already consistent.
    leaving->Release();
    return true;
}

void ReferrerList::Compact() {
    size_t kept = 0;
    for (NodeProperty* property : m_slots) {
        if (property == nullptr) {
            continue;
        }
        if (m_slotOf != nullptr) {
            (*m_slotOf)[property] = static_cast<int>(kept);
        }
        // The write position never passes the slot being read, so the vector can be rewritten
        // while it is walked.
        m_slots[kept++] = property;
    }
    m_slots.resize(kept);
    m_first = 0;
}

NodeProperty* ReferrerList::First() const noexcept {
    // The position reached is remembered in m_first, so repeated calls do not rescan the same
    // empty slots.
    while (m_first < m_slots.size() && m_slots[m_first] == nullptr) {
        ++m_first;
    }
    return m_first < m_slots.size() ? m_slots[m_first] : nullptr;
}

NodeProperty* ReferrerList::GetSlot(int index) const noexcept {
    return index >= 0 && static_cast<size_t>(index) < m_slots.size() ? m_slots[static_cast<size_t>(index)]
                                                                       : nullptr;
}

RefPtr<ArrayList> ReferrerList::ToList() const {
    RefPtr<ArrayList> list = new ArrayList(m_count > 2 ? m_count : 2);
    for (size_t i = m_first; list != nullptr && i < m_slots.size(); ++i) {
        if (m_slots[i] != nullptr) {
            list->Add(m_slots[i]);
        }
    }
    return list;
}
