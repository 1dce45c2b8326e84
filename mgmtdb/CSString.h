// The database layer's own string: reference-counted, copy-on-write, with its text blocks
// drawn from a process-wide pool of 256-byte blocks. Failures throw CSStringException by
// value. A string always owns a block, even when empty.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "platform/WinTypes.h"

class CSStringException {
public:
    enum : int32_t { growFailed = 1, allocFailed = 2 };
    explicit CSStringException(int32_t code) : m_code(code) {}
    int32_t m_code;
};

// Header in front of every text: capacity (terminator included), used (length + 1) and the
// number of further owners (0 = one owner).
struct StrBlock {
    int32_t capacity;
    int32_t used;
    int32_t refs;
    char* Text() { return reinterpret_cast<char*>(this + 1); }
};
static_assert(sizeof(StrBlock) == 12, "block header is three 32-bit words");

constexpr int32_t kStrPoolBlockSize = 256;
constexpr int32_t kStrPoolCapacity = kStrPoolBlockSize - 12;   // 244
constexpr int32_t kStrPoolCacheLimit = 256;
// Largest text block the pool hands out; bigger requests fail like an exhausted heap.
constexpr int32_t kStrMaxBlockCapacity = 0x40000000;

void StrPool_Init();
// A block for n bytes, header set (used 0, refs 0); null when memory runs out.
StrBlock* StrPool_Alloc(int32_t n);
// Reallocates to hold n bytes, keeping used and refs; null on failure (the block is untouched).
StrBlock* StrPool_Grow(StrBlock* block, int32_t n);
// Returns a block: capacity 244 goes back into the cache while it has room.
void StrPool_Free(StrBlock* block);
// Number of blocks waiting in the cache.
int StrPool_CachedCount();

class CSString {
public:
    CSString();
    CSString(const char* text);
    CSString(const CSString& other);
    ~CSString();
    CSString& operator=(const CSString& other);
    CSString& operator=(const char* text) { SetText(text); return *this; }

    void SetText(const char* text);
    void AssignN(const char* text, size_t n);
    void AppendN(const char* text, size_t n);
    void AppendString(const char* text);
    void AppendString(const CSString& other) { AppendN(other.GetText(), other.GetLength()); }
    void AppendChar(char c) { AppendN(&c, 1); }
    CSString& operator+=(const char* text) { AppendString(text); return *this; }
    CSString& operator+=(const CSString& other) { AppendString(other); return *this; }

    const char* GetText() const { return block_->Text(); }
    operator const char*() const { return GetText(); }
    int GetLength() const { return block_->used - 1; }
    bool IsEmpty() const { return block_->used == 1; }
    void Empty();

    // A blank is any character with code 1 to 32; bytes 0x80 and above are text.
    void TrimLeft();
    void TrimRight();
    void Trim();

    int Compare(const char* text) const;
    int CompareNoCase(const char* text) const;

    // Formats into the current capacity without growing; longer output is cut.
    void Format(const char* format, ...) FL_PRINTF(2, 3);
    void FormatV(const char* format, va_list args);

    void Reserve(int32_t n);
    char* GetBuffer(int32_t n);
    void ReleaseBuffer(int32_t n = -1);

    int ReverseFind(char c) const;
    CSString Left(int n) const;
    CSString Right(int n) const;

    // Shared-block facts, for tests of the copy-on-write rules.
    int32_t GetCapacity() const { return block_->capacity; }
    int32_t GetExtraRefs() const { return block_->refs; }
    bool SharesBlockWith(const CSString& other) const { return block_ == other.block_; }

private:
    void MakeUnique();
    void EnsureCapacity(int32_t n);
    static StrBlock* NewBlock(int32_t n);
    static void ReleaseBlock(StrBlock* block);

    StrBlock* block_;
};

// A blank of the database files: any character with code 1 to 32 (bytes from 0x80 are text).
inline bool IsBlankByte(int c) {
    unsigned char b = static_cast<unsigned char>(c);
    return b >= 1 && b <= 32;
}

// Replaces every '/' and '\' by sep, then removes trailing separators.
void NormalizePathSeparators(char* path, char sep);
void NormalizePathSeparators(CSString& path, char sep);

// Creates every level of an absolute path ('/' first). 1 when the whole path exists after,
// 0 for a relative or over-long path or a level that cannot be made (levels made stay).
int CreateDirectoryPath(const char* path);
