// The growable list of object references most engine collections derive from, and the list of
// Strings. An owning list (the default) holds one count on every non-null item.
#pragma once

#include "schemaengine/runtime/Object.h"

class IComparer;
class String;

class ArrayList : public Object {
    ENGINE_OBJECT(ArrayList)

public:
    // Room for 16 items.
    ArrayList();
    // Room for `capacity` items; no storage when 0.
    explicit ArrayList(int capacity);
    // Room for exactly the source's items, which are appended in order; a null source gives
    // an empty list with room for 16.
    explicit ArrayList(const ArrayList* source);

    // Appends the item (growing to 16, then doubling); returns the new count. When memory
    // runs out the item is not added and the count stays.
    int Add(Object* item);
    // Places the item at `index` (0 .. count), moving the items from there up by one; grows
    // already when count + 1 reaches the capacity. Returns the new count; a bad index or a
    // shortage changes nothing.
    int Insert(int index, Object* item);
    // The item at `index` (no count taken); null outside 0 .. count - 1. Inline: a document's
    // every property read goes through it.
    Object* get_Item(int index) const noexcept {
        return index >= 0 && index < m_count ? m_items[index] : nullptr;
    }
    // Replaces the item at `index` (0 .. count - 1); other indexes change nothing.
    void set_Item(int index, Object* item);
    // Removes the item at `index`, moving the rest down; returns the new count. A bad index
    // changes nothing.
    int RemoveAt(int index);
    // Removes the first item that `item` Equals; returns the count after the call.
    int Remove(const Object* item);
    // First index whose item `item` Equals (the argument's own Equals decides, so a String
    // finds an equal text and a plain object only itself); -1 when none or for null.
    int IndexOf(const Object* item) const noexcept;
    bool Contains(const Object* item) const noexcept { return IndexOf(item) >= 0; }
    void Reverse() noexcept;
    // A new list with room for exactly the count, holding the same items in order.
    RefPtr<ArrayList> Clone() const;

    // Appends every item, in order, to `target`; returns the number of items.
    virtual int CopyTo(ArrayList* target) const;
    // Orders `count` items from `index` by the comparer (not stable). A range outside the list
    // or a null comparer changes nothing.
    virtual void Sort(int index, int count, IComparer* comparer);
    virtual void Sort(IComparer* comparer);

    int get_Count() const noexcept { return m_count; }
    int get_Capacity() const noexcept { return m_capacity; }
    bool OwnsReferences() const noexcept { return m_ownsReferences; }
    // Releases the items (when owning) and frees the storage: count and capacity 0.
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
