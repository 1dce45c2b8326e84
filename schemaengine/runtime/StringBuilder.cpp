/*
 * Collects text in one growing heap buffer. The constructors allocate it through Reserve, and the
 * Append overloads all end in AppendBytes, which asks EnsureRoom for space before copying. While a
 * buffer exists, its text is NUL-terminated and m_length + 1 does not exceed m_capacity.
 */
#include "schemaengine/runtime/StringBuilder.h"

#include <climits>
#include <cstring>

#include "schemaengine/runtime/Memory.h"
#include "schemaengine/runtime/String.h"

StringBuilder::StringBuilder() { Reserve(kMinimumCapacity); }

StringBuilder::StringBuilder(int capacity) {
    Reserve(capacity > kMinimumCapacity ? capacity : kMinimumCapacity);
}

StringBuilder::StringBuilder(const char* text) {
    size_t length = text == nullptr ? 0 : strlen(text);
    // A text too long for an int length is dropped and the builder starts empty.
    if (length >= INT_MAX) {
        length = 0;
    }
    int wanted = static_cast<int>(length) + 1;
    Reserve(wanted > kMinimumCapacity ? wanted : kMinimumCapacity);
    AppendBytes(text, static_cast<int>(length));
}

StringBuilder::StringBuilder(const String* text)
    : StringBuilder(text == nullptr ? nullptr : text->get_Text()) {}

StringBuilder::~StringBuilder() { Mem_Free(m_text); }

// On failure the builder keeps a null buffer with capacity 0; get_Text then gives "", and the next
// append tries to allocate again.
void StringBuilder::Reserve(int capacity) {
    m_text = static_cast<char*>(Mem_Alloc(static_cast<size_t>(capacity)));
    if (m_text != nullptr) {
        m_capacity = capacity;
        m_text[0] = '\0';
    }
}

bool StringBuilder::EnsureRoom(int more) {
    // The extra 1 is for the terminator. The sum is 64-bit, so it cannot wrap before the INT_MAX
    // test.
    int64_t needed = int64_t{m_length} + more + 1;
    if (needed <= m_capacity) {
        return true;
    }
    if (needed > INT_MAX) {
        return false;
    }
    int64_t capacity = m_capacity > 0 ? m_capacity : kMinimumCapacity;
    // With capacity 148, length 140 and 200 more bytes, 341 are needed and the size goes 148, 296,
    // 592. If doubling passes INT_MAX, the exact need is used instead.
    while (capacity < needed) {
        capacity *= 2;
    }
    if (capacity > INT_MAX) {
        capacity = needed;
    }
    // A failed resize keeps the old buffer, so the append is skipped and nothing is lost.
    char* grown = static_cast<char*>(Mem_Realloc(m_text, static_cast<size_t>(capacity)));
    if (grown == nullptr) {
        return false;
    }
    if (m_text == nullptr) {
        grown[0] = '\0';
    }
    m_text = grown;
    m_capacity = static_cast<int>(capacity);
    return true;
}

// `bytes` must not point into this builder's own buffer, because EnsureRoom may move it before the
// copy.
void StringBuilder::AppendBytes(const char* bytes, int count) {
    if (count <= 0 || !EnsureRoom(count)) {
        return;
    }
    memcpy(m_text + m_length, bytes, static_cast<size_t>(count));
    m_length += count;
    m_text[m_length] = '\0';
}

StringBuilder* StringBuilder::Append(const char* text) {
    if (text != nullptr) {
        size_t length = strlen(text);
        if (length < INT_MAX) {
            AppendBytes(text, static_cast<int>(length));
        }
    }
    return this;
}

StringBuilder* StringBuilder::Append(const String* text) {
    if (text != nullptr) {
        AppendBytes(text->get_Text(), text->get_Length());
    }
    return this;
}

StringBuilder* StringBuilder::Append(const char* text, int count) {
    if (text != nullptr && count > 0) {
        // strnlen stops at a NUL, so "abc" with a count of 10 appends 3 bytes.
        AppendBytes(text, static_cast<int>(strnlen(text, static_cast<size_t>(count))));
    }
    return this;
}

char StringBuilder::get_Chars(int index) const noexcept {
    return index >= 0 && index < m_length ? m_text[index] : '\0';
}

RefPtr<String> StringBuilder::ToString() const { return String::New(get_Text(), 0, m_length); }
