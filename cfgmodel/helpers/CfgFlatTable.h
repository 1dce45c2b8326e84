// A hash table of slots in one block, for the model's large indexes: open addressing with
// linear probing, any size at most three quarters full, keys of 64 bits spread by a
// multiplication and scaled to the size. A key leaves at once and the slots behind it move
// up, so no probe ever passes a dead slot. Pointers to slots are valid until the next
// insertion or removal.
//
// The slot type answers `bool Used() const` and, while used, `uint64_t Key() const` (stored,
// or read from what the slot holds); a default slot is unused. Insert gives a new key a
// default slot: the caller fills it, so that it answers the key, before the next call.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

template <class Slot>
class CfgFlatTable {
public:
    Slot* Find(uint64_t key)
    {
        if (m_count == 0)
            return nullptr;
        for (size_t i = Home(key);; i = Next(i)) {
            Slot& slot = m_slots[i];
            if (!slot.Used())
                return nullptr;
            if (slot.Key() == key)
                return &slot;
        }
    }

    // The key's slot; a new one when the key is not there (`added` tells which).
    Slot& Insert(uint64_t key, bool* added = nullptr)
    {
        if ((m_count + 1) * 4 > m_slots.size() * 3)
            Resize(std::max<size_t>(16, m_slots.size() * 2));
        for (size_t i = Home(key);; i = Next(i)) {
            Slot& slot = m_slots[i];
            if (!slot.Used()) {
                slot = Slot{};
                ++m_count;
                if (added)
                    *added = true;
                return slot;
            }
            if (slot.Key() == key) {
                if (added)
                    *added = false;
                return slot;
            }
        }
    }

    void Erase(Slot* slot)
    {
        const size_t size = m_slots.size();
        size_t hole = static_cast<size_t>(slot - m_slots.data());
        // Each later slot of the run moves into the hole unless its home lies after the
        // hole (cyclically), where a probe for it would not pass the hole.
        for (size_t i = Next(hole); m_slots[i].Used(); i = Next(i)) {
            const size_t home = Home(m_slots[i].Key());
            const size_t fromHome = i >= home ? i - home : i + size - home;
            const size_t fromHole = i >= hole ? i - hole : i + size - hole;
            if (fromHome >= fromHole) {
                m_slots[hole] = m_slots[i];
                hole = i;
            }
        }
        m_slots[hole] = Slot{};
        --m_count;
    }

    // Room for this many keys, so that filing them grows the block at most once.
    void Reserve(size_t count)
    {
        const size_t capacity = std::max<size_t>(16, (count * 4 + 2) / 3);
        if (capacity > m_slots.size())
            Resize(capacity);
    }

    // Room for what it holds and half as much again (growth by doubling leaves up to twice
    // that), for an index that is done growing for a while.
    void Fit()
    {
        const size_t capacity = std::max<size_t>(16, m_count * 3 / 2);
        if (capacity < m_slots.size())
            Resize(capacity);
    }

    void Clear()
    {
        m_slots.clear();
        m_count = 0;
    }

    size_t GetCount() const { return m_count; }
    // Starts fetching the key's first slot, for a lookup a little later.
    void Prefetch(uint64_t key) const
    {
        if (!m_slots.empty())
            __builtin_prefetch(&m_slots[Home(key)]);
    }
    std::vector<Slot>& GetSlots() { return m_slots; }

private:
    static constexpr uint64_t kGolden = 0x9E3779B97F4A7C15ull;

    // The spread key scaled to the table's size.
    size_t Home(uint64_t key) const
    {
        __extension__ using Wide = unsigned __int128;
        return static_cast<size_t>((static_cast<Wide>(key * kGolden) * m_slots.size()) >> 64);
    }
    size_t Next(size_t i) const { return i + 1 == m_slots.size() ? 0 : i + 1; }

    void Resize(size_t capacity)
    {
        std::vector<Slot> old(capacity);
        old.swap(m_slots);
        for (const Slot& slot : old) {
            if (!slot.Used())
                continue;
            size_t i = Home(slot.Key());
            while (m_slots[i].Used())
                i = Next(i);
            m_slots[i] = slot;
        }
    }

    std::vector<Slot> m_slots;  // at least 16, or empty
    size_t m_count = 0;
};
