// Hashed maps with the class library's interface (Lookup, SetAt, RemoveKey, positions).
// Keys compare exactly (string keys are case-sensitive). Walking a map with
// GetStartPosition/GetNextAssoc visits entries in the order they were first added, and
// the entry just returned may be removed during the walk.
#pragma once

#include <functional>
#include <string_view>
#include <unordered_map>

#include "platform/CString.h"
#include "platform/WinTypes.h"

namespace fl {
// Lets string maps look up a plain text without building a CString.
struct StringKeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>()(s); }
    size_t operator()(const CString& s) const noexcept { return (*this)(s.View()); }
};
struct StringKeyEqual {
    using is_transparent = void;
    static std::string_view V(std::string_view s) noexcept { return s; }
    static std::string_view V(const CString& s) noexcept { return s.View(); }
    template <class A, class B>
    bool operator()(const A& a, const B& b) const noexcept { return V(a) == V(b); }
};
}  // namespace fl

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE, class HASH = std::hash<KEY>,
          class EQUAL = std::equal_to<KEY>>
class CMap {
public:
    CMap() = default;
    CMap(const CMap&) = delete;
    CMap& operator=(const CMap&) = delete;
    ~CMap() { RemoveAll(); }

    INT_PTR GetCount() const noexcept { return static_cast<INT_PTR>(index_.size()); }
    INT_PTR GetSize() const noexcept { return GetCount(); }
    BOOL IsEmpty() const noexcept { return index_.empty(); }

    BOOL Lookup(ARG_KEY key, VALUE& rValue) const {
        const Assoc* a = Find(key);
        if (!a) return FALSE;
        rValue = a->value;
        return TRUE;
    }
    // The stored value of the key, null when absent.
    const VALUE* PLookup(ARG_KEY key) const {
        const Assoc* a = Find(key);
        return a ? &a->value : nullptr;
    }
    // Adds the key with a default value when it is absent.
    VALUE& operator[](ARG_KEY key) {
        if (Assoc* a = Find(key)) return a->value;
        Assoc* a = new Assoc{KEY(key), VALUE(), tail_, nullptr};
        (tail_ ? tail_->next : head_) = a;
        tail_ = a;
        index_.emplace(a->key, a);
        return a->value;
    }
    void SetAt(ARG_KEY key, ARG_VALUE newValue) { (*this)[key] = newValue; }
    BOOL RemoveKey(ARG_KEY key) {
        auto it = index_.find(KeyOf(key));
        if (it == index_.end()) return FALSE;
        Assoc* a = it->second;
        index_.erase(it);
        (a->prev ? a->prev->next : head_) = a->next;
        (a->next ? a->next->prev : tail_) = a->prev;
        delete a;
        return TRUE;
    }
    void RemoveAll() {
        index_.clear();
        while (head_) {
            Assoc* next = head_->next;
            delete head_;
            head_ = next;
        }
        tail_ = nullptr;
    }

    POSITION GetStartPosition() const noexcept { return ToPos(head_); }
    // Returns the entry at pos and moves pos to the next one (null after the last).
    void GetNextAssoc(POSITION& rNextPosition, KEY& rKey, VALUE& rValue) const {
        const Assoc* a = reinterpret_cast<const Assoc*>(rNextPosition);
        if (!a) return;
        rKey = a->key;
        rValue = a->value;
        rNextPosition = ToPos(a->next);
    }

    // Sizing hints of the original hash table; the table sizes itself.
    void InitHashTable(UINT hashSize, BOOL = TRUE) { index_.reserve(hashSize); }
    UINT GetHashTableSize() const noexcept { return static_cast<UINT>(index_.bucket_count()); }

private:
    struct Assoc {
        KEY key;
        VALUE value;
        Assoc* prev;
        Assoc* next;
    };

    static std::string_view KeyOf(const char* key) noexcept { return key ? key : ""; }
    template <class K>
    static const K& KeyOf(const K& key) noexcept { return key; }
    Assoc* Find(ARG_KEY key) const {
        auto it = index_.find(KeyOf(key));
        return it == index_.end() ? nullptr : it->second;
    }
    static POSITION ToPos(const Assoc* a) noexcept { return reinterpret_cast<POSITION>(const_cast<Assoc*>(a)); }

    std::unordered_map<KEY, Assoc*, HASH, EQUAL> index_;
    Assoc* head_ = nullptr;
    Assoc* tail_ = nullptr;
};

typedef CMap<CString, const char*, void*, void*, fl::StringKeyHash, fl::StringKeyEqual> CMapStringToPtr;
typedef CMap<CString, const char*, CString, const char*, fl::StringKeyHash, fl::StringKeyEqual> CMapStringToString;
typedef CMap<void*, void*, void*, void*> CMapPtrToPtr;
typedef CMap<WORD, WORD, void*, void*> CMapWordToPtr;
typedef CMap<UINT, UINT, void*, void*> CMapUIntToPtr;
