// A list of plain values that holds its first few in place and takes heap memory only
// beyond them: the model's per-object lists (an object's registrations, a holder's targets)
// usually have one or two elements, and a load makes tens of thousands of them, each of
// which would otherwise be an allocation of its own.
//
// For trivially copyable values only. The place of the elements changes when the list
// grows past its inline ones; pointers and indexes behave as with std::vector otherwise.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

template <class T, uint32_t Inline>
class CfgInlineList {
    static_assert(std::is_trivially_copyable_v<T>, "elements are moved by copying bytes");
    static_assert(Inline > 0, "at least one element in place");

public:
    CfgInlineList() {}
    ~CfgInlineList() { Release(); }

    CfgInlineList(const CfgInlineList& other) { Append(other.data(), other.m_size); }
    CfgInlineList& operator=(const CfgInlineList& other)
    {
        if (this != &other) {
            m_size = 0;
            Append(other.data(), other.m_size);
        }
        return *this;
    }
    CfgInlineList(CfgInlineList&& other) noexcept { TakeFrom(other); }
    CfgInlineList& operator=(CfgInlineList&& other) noexcept
    {
        if (this != &other) {
            Release();
            TakeFrom(other);
        }
        return *this;
    }

    T* data() { return OnHeap() ? m_heap : m_inline; }
    const T* data() const { return OnHeap() ? m_heap : m_inline; }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T* begin() { return data(); }
    T* end() { return data() + m_size; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + m_size; }
    T& operator[](size_t index) { return data()[index]; }
    const T& operator[](size_t index) const { return data()[index]; }
    T& back() { return data()[m_size - 1]; }

    void push_back(const T& value)
    {
        if (m_size == m_capacity) {
            const T copy = value;  // the value may lie in the list itself
            Grow(m_size + 1);
            data()[m_size++] = copy;
            return;
        }
        data()[m_size++] = value;
    }

    void reserve(size_t count)
    {
        if (count > m_capacity)
            Grow(count);
    }

    // Keeps the memory, as std::vector does.
    void clear() { m_size = 0; }

    // Only to a smaller size.
    void resize(size_t count)
    {
        if (count < m_size)
            m_size = static_cast<uint32_t>(count);
    }

    // Gives the heap room beyond the elements back; a list that fits in place goes back there.
    void shrink_to_fit()
    {
        if (!OnHeap() || m_size == m_capacity)
            return;
        if (m_size <= Inline) {
            T kept[Inline];
            if (m_size)
                std::memcpy(kept, m_heap, m_size * sizeof(T));
            Release();
            if (m_size)
                std::memcpy(m_inline, kept, m_size * sizeof(T));
            return;
        }
        if (T* fitted = static_cast<T*>(std::realloc(m_heap, m_size * sizeof(T)))) {
            m_heap = fitted;
            m_capacity = m_size;
        }
    }

    void erase(size_t index)
    {
        T* elements = data();
        std::memmove(elements + index, elements + index + 1, (m_size - index - 1) * sizeof(T));
        --m_size;
    }

    void swap(CfgInlineList& other) noexcept
    {
        CfgInlineList kept(static_cast<CfgInlineList&&>(other));
        other = static_cast<CfgInlineList&&>(*this);
        *this = static_cast<CfgInlineList&&>(kept);
    }

private:
    bool OnHeap() const { return m_capacity > Inline; }

    void Append(const T* values, size_t count)
    {
        reserve(m_size + count);
        if (count)
            std::memcpy(data() + m_size, values, count * sizeof(T));
        m_size += static_cast<uint32_t>(count);
    }

    void Grow(size_t needed)
    {
        size_t capacity = m_capacity < 4 ? 4 : static_cast<size_t>(m_capacity) * 2;
        if (capacity < needed)
            capacity = needed;
        if (capacity > UINT32_MAX)
            throw std::bad_alloc();
        T* grown = static_cast<T*>(std::malloc(capacity * sizeof(T)));
        if (!grown)
            throw std::bad_alloc();
        if (m_size)
            std::memcpy(grown, data(), m_size * sizeof(T));
        Release();
        m_heap = grown;
        m_capacity = static_cast<uint32_t>(capacity);
    }

    void Release()
    {
        if (OnHeap())
            std::free(m_heap);
        m_capacity = Inline;
    }

    // Leaves `other` empty, with its elements in place.
    void TakeFrom(CfgInlineList& other)
    {
        m_size = other.m_size;
        m_capacity = other.m_capacity;
        if (other.OnHeap())
            m_heap = other.m_heap;
        else if (other.m_size)
            std::memcpy(m_inline, other.m_inline, other.m_size * sizeof(T));
        other.m_size = 0;
        other.m_capacity = Inline;
    }

    union {
        T m_inline[Inline];
        T* m_heap;
    };
    uint32_t m_size = 0;
    uint32_t m_capacity = Inline;
};
