// The value of a multi-valued property: a list of single values with a frozen mark, so that a
// list stored in a property cannot be changed behind the property's back (every changing
// operation does nothing while frozen). The exclude variant carries an excluded flag per item,
// kept in step with the items by every operation.
#pragma once

#include "schemaengine/runtime/ArrayList.h"

class NodePropertyValueCollection : public ArrayList {
    ENGINE_OBJECT(NodePropertyValueCollection)

public:
    // Capacity 1, not frozen.
    NodePropertyValueCollection();
    explicit NodePropertyValueCollection(int capacity);
    NodePropertyValueCollection(int capacity, bool frozen);

    // The shared empty, frozen list (never destroyed; it owns no storage). The engine context
    // holds it in its cell until the engine shuts down.
    static NodePropertyValueCollection* Empty();

    // Either class with the same count and equal items at each index.
    bool Equals(const Object* other) const noexcept override;
    // The exclusive-or of the items' hash codes.
    int32_t GetHashCode() const noexcept override;
    // The items' texts joined with "," (an excluded item led by "-").
    RefPtr<String> ToString() const override;
    using Object::Equals;

    virtual void set_Item(int index, Object* item);
    virtual bool IsExcluded(int index) const noexcept;
    // The new count; 0 when frozen.
    virtual int Add(Object* item);
    virtual int AddWithFlag(Object* item, bool excluded);
    virtual int Insert(int index, Object* item);
    virtual int Remove(const Object* item);
    virtual int RemoveAt(int index);
    virtual void Reverse();
    virtual void Clear();
    // A list of the same class, not frozen, holding the same items (and flags).
    virtual RefPtr<NodePropertyValueCollection> Clone() const;

    bool get_Frozen() const noexcept { return m_frozen; }
    void set_Frozen(bool frozen) noexcept { m_frozen = frozen; }
    Object* get_Item(int index) const noexcept { return ArrayList::get_Item(index); }

protected:
    ~NodePropertyValueCollection() override = default;

    bool m_frozen = false;
};

class NodePropertyValueCollectionExclude : public NodePropertyValueCollection {
    ENGINE_OBJECT(NodePropertyValueCollectionExclude)

public:
    NodePropertyValueCollectionExclude();
    explicit NodePropertyValueCollectionExclude(int capacity);
    NodePropertyValueCollectionExclude(int capacity, bool frozen);

    // The shared empty, frozen exclude list.
    static NodePropertyValueCollectionExclude* Empty();

    // Only another exclude list with equal items and equal flags.
    bool Equals(const Object* other) const noexcept override;
    int32_t GetHashCode() const noexcept override;
    RefPtr<String> ToString() const override;
    using Object::Equals;

    bool IsExcluded(int index) const noexcept override;
    int Add(Object* item) override;
    int AddWithFlag(Object* item, bool excluded) override;
    int Insert(int index, Object* item) override;
    int Remove(const Object* item) override;
    int RemoveAt(int index) override;
    void Reverse() override;
    void Clear() override;
    RefPtr<NodePropertyValueCollection> Clone() const override;

protected:
    ~NodePropertyValueCollectionExclude() override;

private:
    template <class>
    friend class Immortal;
    // The shared empty list: no flag list at all (an immortal owns no engine memory).
    struct NoStorage {};
    explicit NodePropertyValueCollectionExclude(NoStorage) noexcept;

    ArrayList* m_flags = nullptr;  // one Boolean per item; counted
};
