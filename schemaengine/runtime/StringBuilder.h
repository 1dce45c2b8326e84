// Text that grows: the buffer doubles until an append fits. When memory runs out an append is
// skipped and the text so far stays intact.
#pragma once

#include "schemaengine/runtime/Object.h"

class String;

class StringBuilder : public Object {
    ENGINE_OBJECT(StringBuilder)

public:
    // The smallest buffer a builder keeps.
    static constexpr int kMinimumCapacity = 148;

    StringBuilder();
    // Room for `capacity` bytes (at least kMinimumCapacity).
    explicit StringBuilder(int capacity);
    // A copy of the text; null starts empty.
    explicit StringBuilder(const char* text);
    explicit StringBuilder(const String* text);

    // Appends the whole text; null appends nothing. Returns the builder.
    StringBuilder* Append(const char* text);
    StringBuilder* Append(const String* text);
    // Appends the first `count` bytes, fewer when the text ends sooner.
    StringBuilder* Append(const char* text, int count);

    // The byte at `index`; 0 outside the text.
    char get_Chars(int index) const noexcept;
    int get_Length() const noexcept { return m_length; }
    int get_Capacity() const noexcept { return m_capacity; }
    // The current text, valid until the next append.
    const char* get_Text() const noexcept { return m_text == nullptr ? "" : m_text; }

    // A new String copying the current text.
    RefPtr<String> ToString() const override;

protected:
    ~StringBuilder() override;

private:
    void Reserve(int capacity);
    bool EnsureRoom(int more);
    void AppendBytes(const char* bytes, int count);

    char* m_text = nullptr;
    int m_length = 0;
    int m_capacity = 0;
};
