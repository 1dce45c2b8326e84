// Counted byte string with cheap copies (shared until one side writes).
// Case folding is ASCII only and independent of the process locale.
// A text lives in one heap block: the share count, the length, the room, then the characters
// and their NUL. The model keeps a string per name, so a second block per text would double
// the strings' share of its memory. A text longer than an int can count throws std::bad_alloc.
#pragma once

#include <cstdarg>
#include <functional>
#include <iosfwd>
#include <atomic>
#include <string>
#include <string_view>

#include "platform/WinTypes.h"

class CString {
public:
    CString() noexcept = default;
    CString(const CString& other) noexcept;
    CString(CString&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
    CString(const char* psz);                 // null gives the empty string
    CString(const char* pch, int nLength);    // exactly nLength bytes (NULs kept)
    CString(char ch, int nRepeat = 1);
    explicit CString(std::string_view text);
    // A copy: the characters live in the string's own block, so the buffer cannot be taken over.
    explicit CString(std::string&& text);
    ~CString() { Release(); }

    CString& operator=(const CString& other) noexcept;
    CString& operator=(CString&& other) noexcept;
    CString& operator=(const char* psz);
    CString& operator=(char ch);

    // Always a valid terminated text, "" when empty.
    operator const char*() const noexcept { return GetString(); }
    const char* GetString() const noexcept { return block_ ? block_->Text() : ""; }
    std::string_view View() const noexcept
    {
        return block_ ? std::string_view(block_->Text(), static_cast<size_t>(block_->length)) : std::string_view();
    }
    std::string Str() const { return std::string(View()); }   // a copy

    int GetLength() const noexcept { return block_ ? block_->length : 0; }
    BOOL IsEmpty() const noexcept { return GetLength() == 0; }
    void Empty() noexcept { Release(); }

    // Out-of-range indexes read as NUL and are ignored on write.
    char GetAt(int nIndex) const noexcept
    {
        return nIndex < 0 || nIndex >= GetLength() ? '\0' : block_->Text()[nIndex];
    }
    char operator[](int nIndex) const noexcept { return GetAt(nIndex); }
    void SetAt(int nIndex, char ch);

    CString& operator+=(const CString& s);
    CString& operator+=(const char* psz);
    CString& operator+=(char ch);
    CString& operator+=(std::string_view s);
    void Append(const char* pch, int nLength);
    void AppendChar(char ch) { *this += ch; }

    // Byte order; < 0, 0 or > 0.
    int Compare(const char* psz) const noexcept;
    // ASCII letters folded; other bytes compare by value.
    int CompareNoCase(const char* psz) const noexcept;
    int Collate(const char* psz) const noexcept { return Compare(psz); }

    // Clamped like the class library: a start past the end gives "", a count past it the rest.
    CString Mid(int nFirst) const;
    CString Mid(int nFirst, int nCount) const;
    CString Left(int nCount) const;
    CString Right(int nCount) const;
    CString SpanIncluding(const char* pszCharSet) const;
    CString SpanExcluding(const char* pszCharSet) const;

    // Index of the first match at or after nStart, -1 when none.
    int Find(char ch, int nStart = 0) const noexcept;
    int Find(const char* pszSub, int nStart = 0) const noexcept;
    int ReverseFind(char ch) const noexcept;
    int FindOneOf(const char* pszCharSet) const noexcept;

    // Without argument: ASCII white space (blank, \t \n \v \f \r).
    CString& TrimLeft();
    CString& TrimLeft(char chTarget);
    CString& TrimLeft(const char* pszTargets);
    CString& TrimRight();
    CString& TrimRight(char chTarget);
    CString& TrimRight(const char* pszTargets);
    CString& Trim();
    CString& Trim(char chTarget);
    CString& Trim(const char* pszTargets);

    // Return the number of replacements or removals; an empty old text replaces nothing.
    int Replace(char chOld, char chNew);
    int Replace(const char* pszOld, const char* pszNew);
    int Remove(char ch);
    // Return the new length; indexes are clamped to the text.
    int Insert(int nIndex, char ch);
    int Insert(int nIndex, const char* psz);
    int Delete(int nIndex, int nCount = 1);

    CString& MakeUpper();
    CString& MakeLower();
    CString& MakeReverse();

    // Next token after iStart, skipping leading delimiters; iStart becomes -1 at the end.
    CString Tokenize(const char* pszTokens, int& iStart) const;

    // printf conversions in the "C" locale whatever the process locale; output of any length.
    void Format(const char* pszFormat, ...) FL_PRINTF(2, 3);
    void FormatV(const char* pszFormat, va_list args);
    void AppendFormat(const char* pszFormat, ...) FL_PRINTF(2, 3);
    void AppendFormatV(const char* pszFormat, va_list args);
    // The format is the string-table text of the id; FALSE (string unchanged) without one.
    BOOL FormatId(UINT nFormatId, ...);

    // Replaces the text by the string-table text of the id; FALSE and empty when none.
    BOOL LoadString(UINT nId);

    // Room for at least nLength characters without reallocating; the text is unchanged.
    void Preallocate(int nLength);
    // Writable buffer of at least nMinBufLength bytes plus a terminator, text kept (a shorter
    // text is padded with NULs up to nMinBufLength).
    char* GetBuffer(int nMinBufLength = 0);
    char* GetBufferSetLength(int nNewLength);
    // nNewLength -1 measures up to the first NUL within the buffer.
    void ReleaseBuffer(int nNewLength = -1);
    void FreeExtra() {}

private:
    // Shared by copies; the count is atomic so copies may live on other threads. The
    // characters follow the header, text[length] is always NUL, and room characters fit.
    // Only a sole owner writes, so a shared block's length and room never change.
    struct Block {
        std::atomic<int> refs;
        int length;
        int room;
        char* Text() noexcept { return reinterpret_cast<char*>(this + 1); }
    };

    static Block* NewBlock(size_t room);      // unshared and empty, with that room at least
    char* Own();                              // unshared, created when empty; the text kept
    Block* Writable(size_t room);             // unshared with that room at least; the text kept
    size_t RoomFor(size_t length) const noexcept;  // the room of a new block for that length
    bool Overlaps(std::string_view text) const noexcept;  // text lies in our block
    // Replaces `cut` characters at `at` by `add` (which may lie in our block); every change of
    // length goes through here.
    void Splice(size_t at, size_t cut, std::string_view add);
    void Assign(std::string_view text) { Splice(0, static_cast<size_t>(GetLength()), text); }
    void SetLength(size_t length) noexcept;   // within the room; NUL-terminated
    char* Resize(size_t length);              // unshared; a longer text padded with NULs
    void Release() noexcept;

    Block* block_ = nullptr;                  // null while empty
};

CString operator+(const CString& a, const CString& b);
CString operator+(const CString& a, const char* b);
CString operator+(const char* a, const CString& b);
CString operator+(const CString& a, char b);
CString operator+(char a, const CString& b);

bool operator==(const CString& a, const CString& b) noexcept;
bool operator==(const CString& a, const char* b) noexcept;
bool operator==(const char* a, const CString& b) noexcept;
bool operator!=(const CString& a, const CString& b) noexcept;
bool operator!=(const CString& a, const char* b) noexcept;
bool operator!=(const char* a, const CString& b) noexcept;
bool operator<(const CString& a, const CString& b) noexcept;
bool operator<(const CString& a, const char* b) noexcept;
bool operator<(const char* a, const CString& b) noexcept;
bool operator>(const CString& a, const CString& b) noexcept;
bool operator>(const CString& a, const char* b) noexcept;
bool operator>(const char* a, const CString& b) noexcept;
bool operator<=(const CString& a, const CString& b) noexcept;
bool operator<=(const CString& a, const char* b) noexcept;
bool operator<=(const char* a, const CString& b) noexcept;
bool operator>=(const CString& a, const CString& b) noexcept;
bool operator>=(const CString& a, const char* b) noexcept;
bool operator>=(const char* a, const CString& b) noexcept;

std::ostream& operator<<(std::ostream& os, const CString& s);

// ASCII-only helpers shared by the layer; never index a table with a negative char.
namespace fl {
inline char AsciiUpper(char c) noexcept { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }
inline char AsciiLower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }
inline bool AsciiSpace(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }
// Three-way comparison with ASCII letters folded to lower case, bytes unsigned.
int CompareNoCase(std::string_view a, std::string_view b) noexcept;
// vsnprintf in the "C" locale into a growing std::string.
std::string FormatV(const char* fmt, va_list args);
std::string Format(const char* fmt, ...) FL_PRINTF(1, 2);
}  // namespace fl

template <>
struct std::hash<CString> {
    size_t operator()(const CString& s) const noexcept { return std::hash<std::string_view>()(s.View()); }
};
