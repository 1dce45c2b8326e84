// The engine's text: an immutable, counted byte string, always NUL-terminated. Every change
// makes a new String. Comparisons are ordinal over unsigned bytes; case-insensitive ones fold
// ASCII letters only. An operation whose result is empty (or that fails) returns String::Empty;
// a String that cannot be allocated is a null reference.
#pragma once

#include <cstdint>

#include "schemaengine/runtime/Object.h"

class StringCollection;

class String : public Object {
    ENGINE_OBJECT(String)

public:
    // The one shared empty String; no release ever destroys it.
    static String* const Empty;

    // A copy of a NUL-terminated text; a null text gives a String with the empty text.
    static RefPtr<String> New(const char* text);
    // A copy of `length` bytes at `start`; a null text or a length of 0 gives a String with
    // the empty text.
    static RefPtr<String> New(const char* text, int start, int length);
    // A String over a text that outlives it (a literal): nothing is copied.
    static RefPtr<String> FromLiteral(const char* text);

    const char* get_Text() const noexcept { return m_text; }
    int get_Length() const noexcept { return m_length; }
    bool IsBorrowed() const noexcept { return m_borrowed; }

    // Equal texts, byte for byte; false for null and for other types.
    bool Equals(const Object* other) const noexcept override;
    // h = h * 31 + c over the bytes taken as signed 8-bit values, wrapping at 32 bits.
    int32_t GetHashCode() const noexcept override;
    RefPtr<String> ToString() const override;
    using Object::Equals;

    // Ordinal -1, 0 or 1; 1 for null and for an object that is not a String.
    int CompareTo(const Object* other) const noexcept;
    // Null sorts first. Ordinal, or ASCII case-insensitive when `ignoreCase`; -1, 0 or 1.
    static int Compare(const String* a, const String* b, bool ignoreCase) noexcept;
    static int Compare(const String* a, const char* b, bool ignoreCase) noexcept;

    bool StartsWith(const String* prefix) const noexcept;
    bool StartsWith(const char* prefix) const noexcept;
    bool EndsWith(const char* suffix) const noexcept;
    // First index of the byte; -1 when absent.
    int IndexOf(char c) const noexcept;
    // First index at or after `start` (0 .. length) where the whole text occurs; -1 when none.
    // An empty text matches at `start` when it is below the length.
    int IndexOf(const char* text, int start) const noexcept;
    // Scans from the last index down to index 1: a byte found only at index 0 gives -1.
    int LastIndexOf(char c) const noexcept;

    // The tail from `start` (0 .. length); a tail of a borrowed String shares its text.
    RefPtr<String> Substring(int start) const;
    // `count` bytes from `start`; Empty when the range is outside the text.
    RefPtr<String> Substring(int start, int count) const;
    // Without leading and trailing white space.
    RefPtr<String> Trim() const;
    // Every occurrence of `oldText` (scanned left to right, not overlapping) replaced. An empty
    // or null `oldText` replaces nothing; a null `newText` removes the occurrences.
    RefPtr<String> Replace(const String* oldText, const String* newText) const;
    // The pieces between separators, empty pieces included ("a,,b" gives three, "" gives one).
    RefPtr<StringCollection> Split(char separator) const;

    // The texts of the objects (ToString; null counts as empty) joined.
    static RefPtr<String> Concat(const Object* a, const Object* b);
    static RefPtr<String> Concat(const Object* a, const Object* b, const Object* c);
    static RefPtr<String> Concat(const Object* a, const Object* b, const Object* c,
                                 const Object* d);

    // Fills "{n}" placeholders with the texts of the arguments (ToString; null is empty).
    // "{{" gives "{", a lone "}" is copied; "{n:x}" and "{n:X}" print an argument holding a
    // decimal number in lower-case hexadecimal. A malformed placeholder (no digits, an index
    // beyond the arguments, another format letter, a non-numeric hexadecimal argument, a
    // missing "}") makes the whole result Empty. The result holds at most 9,999 bytes.
    template <class... Args>
    static RefPtr<String> Format(const String* pattern, const Args&... args) {
        static_assert(sizeof...(Args) >= 1 && sizeof...(Args) <= 7, "one to seven arguments");
        const Object* objects[] = {AsArgument(args)...};
        return FormatObjects(pattern == nullptr ? nullptr : pattern->m_text, sizeof...(Args),
                             objects);
    }
    template <class... Args>
    static RefPtr<String> Format(const char* pattern, const Args&... args) {
        static_assert(sizeof...(Args) >= 1 && sizeof...(Args) <= 7, "one to seven arguments");
        const Object* objects[] = {AsArgument(args)...};
        return FormatObjects(pattern, sizeof...(Args), objects);
    }
    // The formatter over argument texts (a null text is absent: its placeholder prints
    // nothing).
    static RefPtr<String> FormatCore(const char* pattern, int count, const String* const* texts);

protected:
    constexpr String(const char* text, int length, bool borrowed) noexcept
        : m_text(text), m_length(length), m_borrowed(borrowed) {}
    ~String() override;

private:
    friend class StringBuilder;

    static const Object* AsArgument(const Object* object) noexcept { return object; }
    static const Object* AsArgument(std::nullptr_t) noexcept { return nullptr; }
    template <class T>
    static const Object* AsArgument(const RefPtr<T>& object) noexcept {
        return object.Get() == nullptr ? nullptr : engine_detail::CountedObject(object.Get());
    }
    static RefPtr<String> FormatObjects(const char* pattern, int count,
                                        const Object* const* objects);
    // A new String owning a copy of `length` bytes, or Empty when `length` is 0.
    static RefPtr<String> CopyOf(const char* text, int length);
    static RefPtr<String> Borrow(const char* text, int length);
    static RefPtr<String> ConcatObjects(int count, const Object* const* objects);

    const char* m_text;
    int32_t m_length;
    bool m_borrowed;
};
