/*
 * Stores object pointers in one growable block and counts a reference on each non-null item while
 * m_ownsReferences is set. Add and Insert obtain room through Grow, and the copy constructor and
 * Clone fill their new list through CopyTo, which in turn uses Add. Methods that give up an item
 * first bring the fields into their final state and only then release it, since a release can run
 * other code. Sorting rearranges the pointers in place with a quick sort that leaves short ranges
 * to a selection sort.
 */
#include "schemaengine/runtime/ArrayList.h"

#include <cstring>
#include <utility>

#include "schemaengine/runtime/IComparer.h"
#include "schemaengine/runtime/Memory.h"
#include "schemaengine/runtime/String.h"

namespace {

constexpr int kDefaultCapacity = 16;
// Ranges of this many items or fewer are ordered by selection instead of partitioning.
constexpr int kSelectionCutoff = 8;

// Moves the largest item (the first of equal largest ones) to the end, range by range.
void SelectionSort(Object** items, int lo, int hi, IComparer* comparer) {
    // With 3 1 2 the first pass swaps 3 to the end, giving 2 1 3, and the second orders the
    // remaining pair, giving 1 2 3.
    while (hi > lo) {
        int largest = lo;
        for (int i = lo + 1; i <= hi; ++i) {
            if (comparer->Compare(items[i], items[largest]) > 0) {
                largest = i;
            }
        }
        std::swap(items[largest], items[hi]);
        --hi;
    }
}

// The classic quick sort of the C library: the middle item is the pivot, the smaller part is
// sorted first and the larger one waits on an explicit stack, so the depth stays logarithmic.
void QuickSort(Object** items, int count, IComparer* comparer) {
    if (count < 2) {
        return;
    }
    // 32 entries are enough: the part worked on next is the smaller one, at most half of its
    // range, and an int count can be halved fewer than 32 times.
    int loStack[32];
    int hiStack[32];
    int depth = 0;
    int lo = 0;
    int hi = count - 1;
    for (;;) {
        const int size = hi - lo + 1;
        if (size <= kSelectionCutoff) {
            SelectionSort(items, lo, hi, comparer);
        } else {
            // The pivot is parked at lo, outside the swaps of the two scans, so it can be compared
            // against by index until the range is split.
            std::swap(items[lo + size / 2], items[lo]);
            int low = lo;
            // Both scans step before they look, so high starts one past the range. This also makes
            // them move on after a swap, even when the items equal the pivot.
            int high = hi + 1;
            for (;;) {
                do {
                    ++low;
                } while (low <= hi && comparer->Compare(items[low], items[lo]) <= 0);
                do {
                    --high;
                } while (high > lo && comparer->Compare(items[high], items[lo]) >= 0);
                if (high < low) {
                    break;
                }
                std::swap(items[low], items[high]);
            }
            // high has stopped on the last item that sorts before the pivot, or on lo itself, so
            // this swap puts the pivot in its final place.
            std::swap(items[lo], items[high]);
            // lo .. high - 1 sort at or before the pivot, low .. hi at or after it.
            if (high - 1 - lo >= hi - low) {
                // The left part is lo .. high - 1; it is worth stacking only when it has at least
                // two items.
                if (lo + 1 < high) {
                    loStack[depth] = lo;
                    hiStack[depth++] = high - 1;
                }
                if (low < hi) {
                    lo = low;
                    continue;
                }
            } else {
                if (low < hi) {
                    loStack[depth] = low;
                    hiStack[depth++] = hi;
                }
                if (lo + 1 < high) {
                    hi = high - 1;
                    continue;
                }
            }
        }
        if (depth == 0) {
            return;
        }
        --depth;
        lo = loStack[depth];
        hi = hiStack[depth];
    }
}

}  // namespace

ArrayList::ArrayList() : ArrayList(kDefaultCapacity) {}

ArrayList::ArrayList(int capacity) {
    if (capacity > 0) {
        m_items = static_cast<Object**>(Mem_Alloc(sizeof(Object*) * static_cast<size_t>(capacity)));
        // After a failed allocation the capacity stays 0, so the list is valid and a later Add
        // tries Grow again.
        if (m_items != nullptr) {
            m_capacity = capacity;
        }
    }
}

ArrayList::ArrayList(const ArrayList* source)
    : ArrayList(source == nullptr ? kDefaultCapacity : source->m_count) {
    if (source != nullptr) {
        source->CopyTo(this);
    }
}

ArrayList::~ArrayList() { Clear(); }

bool ArrayList::Grow() noexcept {
    // The limit keeps the doubling inside an int: the largest capacity still doubled is 2^29,
    // which gives 2^30.
    if (m_capacity > (1 << 29)) {
        return false;
    }
    int capacity = m_capacity == 0 ? kDefaultCapacity : m_capacity * 2;
    void* grown = Mem_Realloc(m_items, sizeof(Object*) * static_cast<size_t>(capacity));
    if (grown == nullptr) {
        return false;
    }
    m_items = static_cast<Object**>(grown);
    m_capacity = capacity;
    return true;
}

int ArrayList::Add(Object* item) {
    if (m_count >= m_capacity && !Grow()) {
        return m_count;
    }
    if (m_ownsReferences && item != nullptr) {
        item->AddRef();
    }
    m_items[m_count++] = item;
    return m_count;
}

int ArrayList::Insert(int index, Object* item) {
    if (index < 0 || index > m_count) {
        return m_count;
    }
    // One slot more than needed is asked for: with 15 items in room for 16, the list grows to 32
    // before the sixteenth goes in.
    if (m_count + 1 >= m_capacity && !Grow()) {
        return m_count;
    }
    memmove(m_items + index + 1, m_items + index,
            sizeof(Object*) * static_cast<size_t>(m_count - index));
    if (m_ownsReferences && item != nullptr) {
        item->AddRef();
    }
    m_items[index] = item;
    return ++m_count;
}

void ArrayList::set_Item(int index, Object* item) {
    if (index < 0 || index >= m_count) {
        return;
    }
    // The new item is counted before the old one is released, so putting the same object back
    // cannot drop its last count in between.
    Object* old = m_items[index];
    m_items[index] = item;
    if (m_ownsReferences) {
        if (item != nullptr) {
            item->AddRef();
        }
        if (old != nullptr) {
            old->Release();
        }
    }
}

int ArrayList::RemoveAt(int index) {
    if (index < 0 || index >= m_count) {
        return m_count;
    }
    // The gap is closed before the release, so code run by the item's destruction sees the list
    // without it.
    Object* old = m_items[index];
    --m_count;
    memmove(m_items + index, m_items + index + 1,
            sizeof(Object*) * static_cast<size_t>(m_count - index));
    if (m_ownsReferences && old != nullptr) {
        old->Release();
    }
    return m_count;
}

// A miss gives -1, which RemoveAt refuses as out of range, so the unchanged count comes back.
int ArrayList::Remove(const Object* item) { return RemoveAt(IndexOf(item)); }

int ArrayList::IndexOf(const Object* item) const noexcept {
    if (item == nullptr) {
        return -1;
    }
    for (int i = 0; i < m_count; ++i) {
        if (item->Equals(m_items[i])) {
            return i;
        }
    }
    return -1;
}

void ArrayList::Reverse() noexcept {
    for (int lo = 0, hi = m_count - 1; lo < hi; ++lo, --hi) {
        std::swap(m_items[lo], m_items[hi]);
    }
}

RefPtr<ArrayList> ArrayList::Clone() const {
    RefPtr<ArrayList> copy = new ArrayList(m_count);
    if (copy != nullptr) {
        CopyTo(copy);
    }
    return copy;
}

int ArrayList::CopyTo(ArrayList* target) const {
    if (target == nullptr) {
        return 0;
    }
    // The count is taken first: copying a list onto itself doubles it once.
    const int count = m_count;
    // m_items is read afresh for each item because adding to this same list may move the storage.
    for (int i = 0; i < count; ++i) {
        target->Add(m_items[i]);
    }
    return count;
}

void ArrayList::Sort(int index, int count, IComparer* comparer) {
    // Subtracting avoids the overflow that index + count could have. An index past the end makes
    // the difference negative, so even a count of 0 is refused there.
    if (comparer == nullptr || index < 0 || count < 0 || count > m_count - index) {
        return;
    }
    // The comparer stays alive for the whole sort even if it drops its last other holder.
    RefPtr<IComparer> held = comparer;
    // Only pointers change places, so no reference counts need adjusting.
    QuickSort(m_items + index, count, comparer);
}

void ArrayList::Sort(IComparer* comparer) { Sort(0, m_count, comparer); }

// The storage is detached before the releases, so code they set off meets an empty list. The list
// stays usable: the next Add grows it from 0 to 16.
void ArrayList::Clear() noexcept {
    Object** items = m_items;
    int count = m_count;
    m_items = nullptr;
    m_count = 0;
    m_capacity = 0;
    if (m_ownsReferences) {
        for (int i = 0; i < count; ++i) {
            if (items[i] != nullptr) {
                items[i]->Release();
            }
        }
    }
    Mem_Free(items);
}

int StringCollection::Add(String* item) { return ArrayList::Add(item); }

String* StringCollection::get_Item(int index) const noexcept {
    // Items added through the ArrayList base may be anything; only Strings are answered.
    return ObjectCast<String>(ArrayList::get_Item(index));
}
