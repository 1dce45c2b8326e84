#include "schemaengine/runtime/ArrayList.h"

#include "schemaengine/runtime/Memory.h"
#include "schemaengine/runtime/String.h"

namespace {
constexpr int kDefaultCapacity = 16;
}

ArrayList::ArrayList() : ArrayList(kDefaultCapacity) {}

ArrayList::ArrayList(int capacity) {
    if (capacity > 0) {
        m_items = static_cast<Object**>(Mem_Alloc(sizeof(Object*) * static_cast<size_t>(capacity)));
        if (m_items != nullptr) {
            m_capacity = capacity;
        }
    }
}

ArrayList::~ArrayList() { Clear(); }

bool ArrayList::Grow() noexcept {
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

Object* ArrayList::get_Item(int index) const noexcept {
    return index >= 0 && index < m_count ? m_items[index] : nullptr;
}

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
