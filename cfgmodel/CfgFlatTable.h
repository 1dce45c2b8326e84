// Removal from an open-addressing table with linear probing over a power-of-two vector of
// slots, without tombstones.
#pragma once

#include <cstddef>
#include <vector>

// Frees the slot at `hole` and moves later slots of its run back, so that no lookup meets a
// gap before its key: a slot moves into the hole unless its key's probe starts after the
// hole (cyclically). `used(slot)` tells an occupied slot, `home(slot)` where its probe starts.
template <class Slot, class Used, class Home>
void FlatTableErase(std::vector<Slot>& slots, size_t hole, Used used, Home home)
{
    const size_t mask = slots.size() - 1;
    for (size_t i = (hole + 1) & mask; used(slots[i]); i = (i + 1) & mask) {
        if (((i - home(slots[i])) & mask) >= ((i - hole) & mask)) {
            slots[hole] = slots[i];
            hole = i;
        }
    }
    slots[hole] = Slot{};
}
