/*
 * Builds, compares, searches, slices and formats immutable byte strings that either own a heap
 * buffer or borrow one. CopyOf and Borrow sit under the public factories and the slicing methods,
 * and the destructor frees a text only when it is not borrowed. Concat and Format first turn their
 * arguments into Strings and hold those references while the bytes are joined or printed. Because
 * a text does not change after construction, a method may return the same String or share a
 * borrowed tail. A null result means a failed allocation or a length too large for 32 bits.
 */
#include "schemaengine/runtime/String.h"

#include <climits>
#include <cstring>

#include "foundation/StrBuf.h"
#include "foundation/StrNumber.h"
#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/Memory.h"
#include "schemaengine/runtime/StringBuilder.h"
#include "schemaengine/runtime/ValueTypes.h"

namespace {

constexpr const char kEmptyText[] = "";

// Marked as borrowed, so the static text behind it is never handed to Mem_Free; constinit rules
// out any start-up code for building it.
constinit Immortal<String> g_empty(kEmptyText, 0, true);

// Longest result of one Format, terminator included.
constexpr int kFormatBufferSize = 10000;

int Sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// memcmp orders the common prefix by unsigned bytes, and the lengths decide only when that prefix
// is equal: "ab" against "abc" compares two equal bytes and gives -1. Sign is needed because
// memcmp promises only the sign of its result, not its size.
int OrdinalCompare(const char* a, size_t lengthA, const char* b, size_t lengthB) {
    int byBytes = memcmp(a, b, lengthA < lengthB ? lengthA : lengthB);
    if (byBytes != 0) {
        return Sign(byBytes);
    }
    return lengthA < lengthB ? -1 : (lengthA > lengthB ? 1 : 0);
}

int CompareTexts(const char* a, int lengthA, const char* b, bool ignoreCase) {
    if (ignoreCase) {
        return Sign(Str_CompareNoCase(a, b));
    }
    return OrdinalCompare(a, static_cast<size_t>(lengthA), b, strlen(b));
}

}  // namespace

String* const String::Empty = g_empty.Get();

// An owned text came from Mem_Alloc, in CopyOf or ConcatObjects, and must go back through
// Mem_Free. A borrowed one belongs to someone else.
String::~String() {
    if (!m_borrowed) {
        Mem_Free(const_cast<char*>(m_text));
    }
}

// `text` must stay alive as long as the String does and must have a NUL at `length`, since
// get_Text hands it out as a terminated text.
RefPtr<String> String::Borrow(const char* text, int length) {
    return new String(text, length, true);
}

RefPtr<String> String::CopyOf(const char* text, int length) {
    if (length <= 0) {
        return Empty;
    }
    char* copy = static_cast<char*>(Mem_Alloc(static_cast<size_t>(length) + 1));
    if (copy == nullptr) {
        return nullptr;
    }
    memcpy(copy, text, static_cast<size_t>(length));
    copy[length] = '\0';
    // The new String takes over `copy`. If the object itself cannot be allocated nothing owns the
    // buffer yet, so it is freed here.
    String* result = new String(copy, length, false);
    if (result == nullptr) {
        Mem_Free(copy);
    }
    return result;
}

RefPtr<String> String::New(const char* text) {
    if (text == nullptr) {
        return Borrow(kEmptyText, 0);
    }
    size_t length = strlen(text);
    // The limit leaves room for the terminator: length + 1 still fits in a signed 32-bit integer.
    if (length > INT32_MAX - 1) {
        return nullptr;
    }
    return New(text, 0, static_cast<int>(length));
}

// The range is not checked against the real end of `text`, so the caller must guarantee that start
// + length bytes are readable. The empty cases give a new borrowed String, not the shared Empty,
// so test for emptiness by length and not by pointer.
RefPtr<String> String::New(const char* text, int start, int length) {
    if (text == nullptr || length <= 0 || start < 0) {
        return Borrow(kEmptyText, 0);
    }
    return CopyOf(text + start, length);
}

RefPtr<String> String::FromLiteral(const char* text) {
    if (text == nullptr) {
        return Borrow(kEmptyText, 0);
    }
    size_t length = strlen(text);
    if (length > INT32_MAX - 1) {
        return nullptr;
    }
    return Borrow(text, static_cast<int>(length));
}

bool String::Equals(const Object* other) const noexcept {
    const String* text = ObjectCast<const String>(other);
    if (text == nullptr) {
        return false;
    }
    return text == this ||
           (text->m_length == m_length && memcmp(text->m_text, m_text, m_length) == 0);
}

// The sum runs in uint32_t because unsigned overflow wraps by definition. Going through int8_t
// gives bytes above 127 the same negative value whether plain char is signed or not. For "ab" the
// hash is 97 * 31 + 98 = 3105.
int32_t String::GetHashCode() const noexcept {
    uint32_t hash = 0;
    for (int i = 0; i < m_length; ++i) {
        hash =
            hash * 31 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(m_text[i])));
    }
    return static_cast<int32_t>(hash);
}

// Hands out the same object; sharing it is harmless because the text is immutable.
RefPtr<String> String::ToString() const { return const_cast<String*>(this); }

int String::CompareTo(const Object* other) const noexcept {
    const String* text = ObjectCast<const String>(other);
    if (text == nullptr) {
        return 1;
    }
    return OrdinalCompare(m_text, static_cast<size_t>(m_length), text->m_text,
                          static_cast<size_t>(text->m_length));
}

// Two nulls are equal and a single null sorts first. The case-insensitive branch passes no lengths
// and works on the terminated texts, while the ordinal one uses the stored lengths.
int String::Compare(const String* a, const String* b, bool ignoreCase) noexcept {
    if (a == nullptr || b == nullptr) {
        return a == nullptr ? (b == nullptr ? 0 : -1) : 1;
    }
    if (ignoreCase) {
        return Sign(Str_CompareNoCase(a->m_text, b->m_text));
    }
    return OrdinalCompare(a->m_text, static_cast<size_t>(a->m_length), b->m_text,
                          static_cast<size_t>(b->m_length));
}

int String::Compare(const String* a, const char* b, bool ignoreCase) noexcept {
    if (a == nullptr || b == nullptr) {
        return a == nullptr ? (b == nullptr ? 0 : -1) : 1;
    }
    return CompareTexts(a->m_text, a->m_length, b, ignoreCase);
}

// The length test must come first, as it keeps memcmp inside this text. An empty prefix matches
// every String, a null one none.
bool String::StartsWith(const String* prefix) const noexcept {
    return prefix != nullptr && prefix->m_length <= m_length &&
           memcmp(m_text, prefix->m_text, static_cast<size_t>(prefix->m_length)) == 0;
}

bool String::StartsWith(const char* prefix) const noexcept {
    if (prefix == nullptr) {
        return false;
    }
    size_t length = strlen(prefix);
    return length <= static_cast<size_t>(m_length) && memcmp(m_text, prefix, length) == 0;
}

bool String::EndsWith(const char* suffix) const noexcept {
    if (suffix == nullptr) {
        return false;
    }
    // Comparing lengths first also keeps m_text + m_length - length from pointing before the start
    // of the text.
    size_t length = strlen(suffix);
    return length <= static_cast<size_t>(m_length) &&
           memcmp(m_text + m_length - length, suffix, length) == 0;
}

int String::IndexOf(char c) const noexcept {
    const void* found = memchr(m_text, c, static_cast<size_t>(m_length));
    return found == nullptr ? -1 : static_cast<int>(static_cast<const char*>(found) - m_text);
}

int String::IndexOf(const char* text, int start) const noexcept {
    if (text == nullptr || start < 0 || start > m_length) {
        return -1;
    }
    size_t length = strlen(text);
    if (length == 0) {
        return start < m_length ? start : -1;
    }
    // The last index tried is m_length - length, so memcmp never reads past the end. `length` is
    // at least 1 here, which stops the loop before m_length - i could turn negative and become a
    // huge size_t.
    for (int i = start; static_cast<size_t>(m_length - i) >= length; ++i) {
        if (memcmp(m_text + i, text, length) == 0) {
            return i;
        }
    }
    return -1;
}

// For '.', "a.b" gives 1 but ".ab" gives -1, because the loop ends before index 0. Callers have to
// allow for that.
int String::LastIndexOf(char c) const noexcept {
    for (int i = m_length - 1; i >= 1; --i) {
        if (m_text[i] == c) {
            return i;
        }
    }
    return -1;
}

RefPtr<String> String::Substring(int start) const {
    if (start < 0 || start > m_length) {
        return Empty;
    }
    int length = m_length - start;
    if (length == 0) {
        return Empty;
    }
    // A tail ends at the same terminator as the whole text, so a borrowed one can be shared. The
    // tail of an owned text must be copied, because its buffer is freed together with this String.
    if (m_borrowed) {
        return Borrow(m_text + start, length);
    }
    return CopyOf(m_text + start, length);
}

RefPtr<String> String::Substring(int start, int count) const {
    // Written as a subtraction so that start + count cannot overflow. A `start` beyond the end
    // makes the right side negative, which any non-negative `count` exceeds. With length 5 and
    // start 3, a count of 2 passes and 3 gives Empty.
    if (start < 0 || count < 0 || count > m_length - start) {
        return Empty;
    }
    // Ranges that reach the end go through the tail version, which may share the text. Any other
    // range has no NUL behind it and needs a copy of its own.
    if (start + count == m_length) {
        return Substring(start);
    }
    return CopyOf(m_text + start, count);
}

RefPtr<String> String::Trim() const {
    int begin = 0;
    int end = m_length;
    while (begin < end && Char::IsWhiteSpace(m_text[begin])) {
        ++begin;
    }
    while (end > begin && Char::IsWhiteSpace(m_text[end - 1])) {
        --end;
    }
    // Nothing was trimmed, so the same String is returned. An all-blank text leaves begin equal to
    // end, and CopyOf turns that into Empty.
    if (begin == 0 && end == m_length && m_length > 0) {
        return const_cast<String*>(this);
    }
    return CopyOf(m_text + begin, end - begin);
}

RefPtr<String> String::Replace(const String* oldText, const String* newText) const {
    // Nothing to look for: an empty pattern would never advance.
    if (oldText == nullptr || oldText->m_length == 0) {
        return CopyOf(m_text, m_length);
    }
    RefPtr<StringBuilder> builder =
        new StringBuilder(oldText->m_length > 148 ? oldText->m_length : 148);
    if (builder == nullptr) {
        return nullptr;
    }
    const size_t oldLength = static_cast<size_t>(oldText->m_length);
    int i = 0;
    // After a match the scan jumps over the whole pattern and does not look at the inserted text
    // again: replacing "aa" with "b" in "aaa" gives "ba".
    while (i < m_length) {
        if (static_cast<size_t>(m_length - i) >= oldLength &&
            memcmp(m_text + i, oldText->m_text, oldLength) == 0) {
            builder->Append(newText);
            i += oldText->m_length;
        } else {
            builder->Append(m_text + i, 1);
            ++i;
        }
    }
    return CopyOf(builder->get_Text(), builder->get_Length());
}

RefPtr<StringCollection> String::Split(char separator) const {
    RefPtr<StringCollection> pieces = new StringCollection();
    if (pieces == nullptr) {
        return nullptr;
    }
    int start = 0;
    // Running one step past the last byte treats the end of the text as a separator, which emits
    // the final piece. "a,,b" cuts at i = 1, 2 and 4, giving "a", "" and "b".
    for (int i = 0; i <= m_length; ++i) {
        if (i == m_length || m_text[i] == separator) {
            RefPtr<String> piece = CopyOf(m_text + start, i - start);
            if (piece == nullptr) {
                return nullptr;
            }
            pieces->Add(piece);
            start = i + 1;
        }
    }
    return pieces;
}

// `count` must not exceed 4, the size of `texts`; the Concat overloads pass 2 to 4. The first pass
// measures and the second copies, with `texts` keeping the Strings alive between them. The 64-bit
// total cannot overflow when four 32-bit lengths are added.
RefPtr<String> String::ConcatObjects(int count, const Object* const* objects) {
    RefPtr<String> texts[4];
    int64_t total = 0;
    for (int i = 0; i < count; ++i) {
        texts[i] = objects[i] == nullptr ? RefPtr<String>(Empty) : objects[i]->ToString();
        if (texts[i] == nullptr) {
            texts[i] = Empty;
        }
        total += texts[i]->m_length;
    }
    if (total == 0) {
        return Empty;
    }
    if (total > INT32_MAX - 1) {
        return nullptr;
    }
    char* joined = static_cast<char*>(Mem_Alloc(static_cast<size_t>(total) + 1));
    if (joined == nullptr) {
        return nullptr;
    }
    size_t at = 0;
    for (int i = 0; i < count; ++i) {
        memcpy(joined + at, texts[i]->m_text, static_cast<size_t>(texts[i]->m_length));
        at += static_cast<size_t>(texts[i]->m_length);
    }
    joined[at] = '\0';
    String* result = new String(joined, static_cast<int>(total), false);
    if (result == nullptr) {
        Mem_Free(joined);
    }
    return result;
}

RefPtr<String> String::Concat(const Object* a, const Object* b) {
    const Object* objects[] = {a, b};
    return ConcatObjects(2, objects);
}

RefPtr<String> String::Concat(const Object* a, const Object* b, const Object* c) {
    const Object* objects[] = {a, b, c};
    return ConcatObjects(3, objects);
}

RefPtr<String> String::Concat(const Object* a, const Object* b, const Object* c, const Object* d) {
    const Object* objects[] = {a, b, c, d};
    return ConcatObjects(4, objects);
}

RefPtr<String> String::FormatObjects(const char* pattern, int count, const Object* const* objects) {
    // `held` owns the ToString results while `texts` carries plain pointers to them, so it must
    // live until FormatCore returns.
    RefPtr<String> held[7];
    const String* texts[7];
    for (int i = 0; i < count && i < 7; ++i) {
        held[i] = objects[i] == nullptr ? RefPtr<String>(Empty) : objects[i]->ToString();
        texts[i] = held[i];
    }
    return FormatCore(pattern, count < 7 ? count : 7, texts);
}

// Copies the pattern into a stack buffer, replacing placeholders on the way, then makes a String
// from it. A malformed placeholder abandons everything written so far. For "{0:x}" with the
// argument "255", the index parses as 0, the text as decimal 255, and "ff" is written.
RefPtr<String> String::FormatCore(const char* pattern, int count, const String* const* texts) {
    if (pattern == nullptr) {
        return Empty;
    }
    char storage[kFormatBufferSize];
    StrBuf out = StrBuf_Make(storage, sizeof storage);
    const char* p = pattern;
    while (*p != '\0') {
        if (*p != '{') {
            StrBuf_AppendChar(&out, *p++);
            continue;
        }
        // Must be tested before the index is parsed, or the second brace would be refused as a
        // missing number.
        if (p[1] == '{') {
            StrBuf_AppendChar(&out, '{');
            p += 2;
            continue;
        }
        uint32_t index = 0;
        const char* end = nullptr;
        if (Str_ParseULong(&index, p + 1, -1, &end, 10) == 0 || count <= 0 ||
            index >= static_cast<uint32_t>(count)) {
            return Empty;
        }
        // Parsing stopped just behind the digits, so p now stands on ':' or '}', or on something
        // the checks below refuse.
        p = end;
        const String* argument = texts[index];
        if (argument != nullptr) {
            if (p[0] == ':' && p[1] != '\0') {
                if (p[1] != 'X' && p[1] != 'x') {
                    return Empty;
                }
                uint32_t value = 0;
                if (Str_ParseULong(&value, argument->m_text, -1, nullptr, 10) == 0) {
                    return Empty;
                }
                char hex[16];
                Str_FromULong(hex, sizeof hex, value, 16, 0);
                StrBuf_Append(&out, hex);
                p += 2;
            } else {
                StrBuf_Append(&out, argument->m_text);
            }
        }
        // Also catches a pattern that ends inside a placeholder: for "{0" p is at the terminator
        // here.
        if (*p != '}') {
            return Empty;
        }
        ++p;
    }
    int length = StrBuf_Terminate(&out);
    return CopyOf(out.data, length);
}
