// The growable list of object references most engine collections derive from, and the list of
// Strings. An owning list (the default) holds one count on every non-null item.
#pragma once

#include "schemaengine/runtime/Object.h"

class String;

class ArrayList : public Object {
    ENGINE_OBJECT(ArrayList)

public:
    // Room for 16 items.
    ArrayList();
    // Room for `capacity` items; no storage when 0.
    explicit ArrayList(int capacity);

    // Appends the item (growing to 16, then doubling); returns the new count. When memory
    // runs out the item is not added and the count stays.
    int Add(Object* item);
    // The item at `index` (no count taken); null outside 0 .. count - 1.
    Object* get_Item(int index) const noexcept;
    int get_Count() const noexcept { return m_count; }
    int get_Capacity() const noexcept { return m_capacity; }
    bool OwnsReferences() const noexcept { return m_ownsReferences; }
    // Releases the items (when owning) and frees the storage.
    void Clear() noexcept;

protected:
    ~ArrayList() override;

    Object** m_items = nullptr;
    int m_capacity = 0;
    int m_count = 0;
    bool m_ownsReferences = true;

private:
    bool Grow() noexcept;
};

class StringCollection : public ArrayList {
    ENGINE_OBJECT(StringCollection)

public:
    StringCollection() = default;

    int Add(String* item);
    // The String at `index`; null outside the list.
    String* get_Item(int index) const noexcept;

protected:
    ~StringCollection() override = default;
};
