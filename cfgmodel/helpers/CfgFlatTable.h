// A hash table of slots in one block, for the model's large indexes: open addressing with
// linear probing, a power-of-two size at most three quarters full, keys of 64 bits spread
// by a multiplication. A key leaves at once and the slots behind it move up, so no probe
// ever passes a dead slot. Pointers to slots are valid until the next insertion or removal.
//
// The slot type holds `uint64_t key` and answers `bool Used() const`; a default slot is
// unused. Insert gives a new key a default slot with the key set: the caller makes it used
// before the next call.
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
        const size_t mask = m_slots.size() - 1;
        for (size_t i = Home(key);; i = (i + 1) & mask) {
            Slot& slot = m_slots[i];
            if (!slot.Used())
                return nullptr;
            if (slot.key == key)
                return &slot;
        }
    }

    // The key's slot; a new one when the key is not there (`added` tells which).
    Slot& Insert(uint64_t key, bool* added = nullptr)
    {
        if ((m_count + 1) * 4 > m_slots.size() * 3)
            Resize(std::max<size_t>(16, m_slots.size() * 2));
        const size_t mask = m_slots.size() - 1;
        for (size_t i = Home(key);; i = (i + 1) & mask) {
            Slot& slot = m_slots[i];
            if (!slot.Used()) {
                slot = Slot{};
                slot.key = key;
                ++m_count;
                if (added)
                    *added = true;
                return slot;
            }
            if (slot.key == key) {
                if (added)
                    *added = false;
                return slot;
            }
        }
    }

    void Erase(Slot* slot)
    {
        const size_t mask = m_slots.size() - 1;
        size_t hole = static_cast<size_t>(slot - m_slots.data());
        // Each later slot of the run moves into the hole unless its home lies after the
        // hole (cyclically), where a probe for it would not pass the hole.
        for (size_t i = (hole + 1) & mask; m_slots[i].Used(); i = (i + 1) & mask) {
            size_t home = Home(m_slots[i].key);
            if (((i - home) & mask) >= ((i - hole) & mask)) {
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
        size_t capacity = 16;
        while (capacity * 3 < count * 4)
            capacity *= 2;
        if (capacity > m_slots.size())
            Resize(capacity);
    }

    void Clear()
    {
        m_slots.clear();
        m_count = 0;
        m_shift = 64;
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

    size_t Home(uint64_t key) const { return static_cast<size_t>((key * kGolden) >> m_shift); }

    void Resize(size_t capacity)
    {
        std::vector<Slot> old(capacity);
        old.swap(m_slots);
        m_shift = 64;
        for (size_t c = capacity; c > 1; c >>= 1)
            --m_shift;
        const size_t mask = capacity - 1;
        for (const Slot& slot : old) {
            if (!slot.Used())
                continue;
            size_t i = Home(slot.key);
            while (m_slots[i].Used())
                i = (i + 1) & mask;
            m_slots[i] = slot;
        }
    }

    std::vector<Slot> m_slots;  // a power of two, or empty
    size_t m_count = 0;
    unsigned m_shift = 64;
};
