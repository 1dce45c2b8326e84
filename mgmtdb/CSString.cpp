/*
 * Keeps text in heap blocks that several strings may share. Before bytes change, a shared block is
 * swapped for a private one, by MakeUnique or, when emptying, by a fresh block; afterwards used is
 * set to the length plus one, on which the length queries rely. Blocks come from StrPool_Alloc,
 * and the last owner's release hands them to StrPool_Free for caching or freeing. The path helpers
 * at the end tidy separators and create directory levels one by one.
 */
#include "mgmtdb/CSString.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/Ascii.h"
#include "foundation/SysLock.h"
#include "platform/FileSystem.h"
#include "platform/WinError.h"

namespace {

// The cache and its lock; created on first use, released at exit. Blocks freed after
// that (by strings that outlive it) go straight back to the heap.
struct StrPool {
    SysLock lock;
    StrBlock** cache = nullptr;
    int count = 0;
    bool open = false;

    StrPool() {
        Sys_InitLock(&lock);
        cache = static_cast<StrBlock**>(calloc(kStrPoolCacheLimit, sizeof(StrBlock*)));
        open = true;
    }
    ~StrPool() {
        Sys_Lock(&lock);
        for (int i = 0; i < count; ++i) free(cache[i]);
        free(cache);
        cache = nullptr;
        count = 0;
        open = false;
        Sys_Unlock(&lock);
        Sys_DeleteLock(&lock);
    }
};

StrPool& Pool() {
    static StrPool pool;
    return pool;
}

// Runs the pool's constructor before the program's own code, as the layer expects.
[[maybe_unused]] const bool g_poolStarted = (StrPool_Init(), true);

// Total bytes, header included, for n text bytes. Above 244 the size steps by 256 and leaves at
// least one spare byte: n = 245 gives 512 (capacity 500), and n = 500 gives 768.
int32_t BlockBytes(int32_t n) {
    if (n <= kStrPoolCapacity) return kStrPoolBlockSize;
    return ((n + 12) & ~255) + 256;
}

}  // namespace

void StrPool_Init() { (void)Pool(); }

StrBlock* StrPool_Alloc(int32_t n) {
    if (n < 0 || n > kStrMaxBlockCapacity) return nullptr;
    StrPool& pool = Pool();
    StrBlock* block = nullptr;
    Sys_Lock(&pool.lock);
    // A cached block still has its capacity of 244, so only used and refs are reset below.
    if (n <= kStrPoolCapacity && pool.open && pool.count > 0) block = pool.cache[--pool.count];
    Sys_Unlock(&pool.lock);
    if (!block) {
        int32_t bytes = BlockBytes(n);
        block = static_cast<StrBlock*>(malloc(bytes));
        if (!block) return nullptr;
        block->capacity = bytes - 12;
    }
    block->used = 0;
    block->refs = 0;
    return block;
}

// The block must have a single owner, because realloc may move it and would leave other owners
// with a dangling pointer.
StrBlock* StrPool_Grow(StrBlock* block, int32_t n) {
    if (!block || n < 0 || n > kStrMaxBlockCapacity) return nullptr;
    int32_t bytes = ((n + 12) & ~255) + 256;
    StrBlock* grown = static_cast<StrBlock*>(realloc(block, bytes));
    if (!grown) return nullptr;
    grown->capacity = bytes - 12;
    return grown;
}

void StrPool_Free(StrBlock* block) {
    if (!block) return;
    StrPool& pool = Pool();
    // Capacity alone decides what may be cached, since StrPool_Alloc hands cached blocks out
    // without checking their size. A cached block is nulled here, so the free after the lock does
    // nothing.
    if (block->capacity == kStrPoolCapacity) {
        Sys_Lock(&pool.lock);
        if (pool.open && pool.count < kStrPoolCacheLimit) {
            block->used = 0;
            block->refs = 0;
            pool.cache[pool.count++] = block;
            block = nullptr;
        }
        Sys_Unlock(&pool.lock);
    }
    free(block);
}

int StrPool_CachedCount() {
    StrPool& pool = Pool();
    Sys_Lock(&pool.lock);
    int count = pool.count;
    Sys_Unlock(&pool.lock);
    return count;
}

StrBlock* CSString::NewBlock(int32_t n) {
    StrBlock* block = StrPool_Alloc(n);
    if (!block) throw CSStringException(CSStringException::allocFailed);
    block->used = 1;
    block->Text()[0] = '\0';
    return block;
}

void CSString::ReleaseBlock(StrBlock* block) {
    if (block->refs > 0)
        --block->refs;
    else
        StrPool_Free(block);
}

CSString::CSString() : block_(NewBlock(1)) {}

CSString::CSString(const char* text) : block_(NewBlock(1)) { SetText(text); }

CSString::CSString(const CSString& other) : block_(other.block_) { ++block_->refs; }

CSString::~CSString() { ReleaseBlock(block_); }

CSString& CSString::operator=(const CSString& other) {
    // Also covers self-assignment, where a sole owner would otherwise give its block back and then
    // go on using it.
    if (block_ == other.block_) return *this;
    ReleaseBlock(block_);
    block_ = other.block_;
    ++block_->refs;
    return *this;
}

void CSString::MakeUnique() {
    if (block_->refs == 0) return;
    // Allocated before the count drops, so a throw leaves this string and its sharers as they
    // were. The copy is sized by the text, not by the old capacity.
    StrBlock* copy = NewBlock(block_->used);
    memcpy(copy->Text(), block_->Text(), block_->used);
    copy->used = block_->used;
    --block_->refs;
    block_ = copy;
}

// Makes the block private even when n, which counts the terminator, already fits, because the
// callers write to it next.
void CSString::EnsureCapacity(int32_t n) {
    MakeUnique();
    if (n <= block_->capacity) return;
    StrBlock* grown = StrPool_Grow(block_, n);
    // A failed reallocation leaves the old block intact, so the string keeps its text.
    if (!grown) throw CSStringException(CSStringException::growFailed);
    block_ = grown;
}

void CSString::SetText(const char* text) {
    if (!text) {
        Empty();
        return;
    }
    AssignN(text, strlen(text));
}

void CSString::AssignN(const char* text, size_t n) {
    size_t len = text ? strnlen(text, n) : 0;
    if (len >= static_cast<size_t>(kStrMaxBlockCapacity)) throw CSStringException(CSStringException::growFailed);
    // The source may lie in our own block, which growing can move.
    const char* own = block_->Text();
    // The detour through a second string keeps the source intact. The assignment shares that
    // block, and the copy's destructor then leaves this string as its sole owner.
    if (text >= own && text < own + block_->capacity) {
        CSString copy;
        copy.AssignN(text, len);   // copy has its own, different block
        *this = copy;
        return;
    }
    EnsureCapacity(static_cast<int32_t>(len) + 1);
    if (len) memcpy(block_->Text(), text, len);
    block_->Text()[len] = '\0';
    block_->used = static_cast<int32_t>(len) + 1;
}

void CSString::AppendN(const char* text, size_t n) {
    size_t len = text ? strnlen(text, n) : 0;
    if (len == 0) return;
    // used already counts the terminator, so used + len is the new used; subtracting here keeps
    // that sum from overflowing.
    if (len >= static_cast<size_t>(kStrMaxBlockCapacity - block_->used))
        throw CSStringException(CSStringException::growFailed);
    const char* own = block_->Text();
    if (text >= own && text < own + block_->capacity) {
        CSString part;
        part.AssignN(text, len);
        AppendN(part.GetText(), len);
        return;
    }
    EnsureCapacity(block_->used + static_cast<int32_t>(len));
    // Starts on the old terminator: "abc" has used 4, so appending "de" writes at offset 3, makes
    // used 6 and puts the new terminator at 5.
    memcpy(block_->Text() + block_->used - 1, text, len);
    block_->used += static_cast<int32_t>(len);
    block_->Text()[block_->used - 1] = '\0';
}

void CSString::AppendString(const char* text) {
    if (text) AppendN(text, strlen(text));
}

void CSString::Empty() {
    if (block_->refs > 0) {
        // A fresh block avoids copying text that is about to be dropped; a sole owner keeps its
        // block and capacity instead.
        StrBlock* fresh = NewBlock(1);
        --block_->refs;
        block_ = fresh;
        return;
    }
    block_->used = 1;
    block_->Text()[0] = '\0';
}

void CSString::TrimLeft() {
    const char* text = GetText();
    int skip = 0;
    while (IsBlankByte(text[skip])) ++skip;
    if (skip == 0) return;
    MakeUnique();
    char* t = block_->Text();
    // The count includes the terminator: with two blanks before "ab", used is 5 and skip 2, so 3
    // bytes move.
    memmove(t, t + skip, block_->used - skip);
    block_->used -= skip;
}

void CSString::TrimRight() {
    int len = GetLength();
    int keep = len;
    while (keep > 0 && IsBlankByte(GetText()[keep - 1])) --keep;
    if (keep == len) return;
    MakeUnique();
    block_->Text()[keep] = '\0';
    block_->used = keep + 1;
}

void CSString::Trim() {
    TrimLeft();
    TrimRight();
}

int CSString::Compare(const char* text) const { return strcmp(GetText(), text ? text : ""); }

int CSString::CompareNoCase(const char* text) const {
    const unsigned char* a = reinterpret_cast<const unsigned char*>(GetText());
    const unsigned char* b = reinterpret_cast<const unsigned char*>(text ? text : "");
    for (;; ++a, ++b) {
        int ca = Ascii_ToLower(*a), cb = Ascii_ToLower(*b);
        if (ca != cb || ca == 0) return ca - cb;
    }
}

void CSString::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void CSString::FormatV(const char* format, va_list args) {
    MakeUnique();
    // vsnprintf returns the length of the uncut output, hence the clamp below: 300 characters into
    // capacity 244 leave 243, with used 244. Arguments must not point into the buffer being
    // written.
    int n = vsnprintf(block_->Text(), block_->capacity, format ? format : "", args);
    if (n < 0) n = 0;
    if (n > block_->capacity - 1) n = block_->capacity - 1;
    block_->Text()[n] = '\0';
    block_->used = n + 1;
}

// n leaves out the terminator: at capacity 244, Reserve(243) does nothing, while Reserve(244) asks
// for 245 bytes and gets a capacity of 500.
void CSString::Reserve(int32_t n) {
    // A request equal to the capacity grows as well.
    if (n >= block_->capacity) EnsureCapacity(n + 1);
}

// Here n includes the terminator. used does not follow what the caller writes, so ReleaseBuffer
// must come before the length is relied on.
char* CSString::GetBuffer(int32_t n) {
    EnsureCapacity(n < 1 ? 1 : n);
    return block_->Text();
}

// With -1 the text is measured, stopping one byte short of the capacity to leave room for the
// terminator. Any other length out of range empties the string.
void CSString::ReleaseBuffer(int32_t n) {
    MakeUnique();
    char* t = block_->Text();
    if (n == -1) {
        n = static_cast<int32_t>(strnlen(t, block_->capacity - 1));
    } else if (n < 0 || n >= block_->capacity) {
        n = 0;
    }
    t[n] = '\0';
    block_->used = n + 1;
}

int CSString::ReverseFind(char c) const {
    const char* t = GetText();
    for (int i = GetLength() - 1; i >= 0; --i)
        if (t[i] == c) return i;
    return -1;
}

CSString CSString::Left(int n) const {
    CSString result;
    // A count beyond the length gives an empty string, not the whole text: Left(5) of "abc" is "".
    if (n >= 0 && n <= GetLength()) result.AssignN(GetText(), n);
    return result;
}

CSString CSString::Right(int n) const {
    CSString result;
    if (n >= 0 && n <= GetLength()) result.AssignN(GetText() + GetLength() - n, n);
    return result;
}

void NormalizePathSeparators(char* path, char sep) {
    if (!path) return;
    size_t len = 0;
    for (; path[len]; ++len)
        if (path[len] == '/' || path[len] == '\\') path[len] = sep;
    while (len > 0 && (path[len - 1] == '/' || path[len - 1] == '\\')) path[--len] = '\0';
}

void NormalizePathSeparators(CSString& path, char sep) {
    int len = path.GetLength();
    char* text = path.GetBuffer(len + 1);
    NormalizePathSeparators(text, sep);
    path.ReleaseBuffer(-1);
}

int CreateDirectoryPath(const char* path) {
    if (!path) return 0;
    while (*path == ' ' || *path == '\t') ++path;
    char work[4096];
    size_t len = strnlen(path, sizeof(work));
    if (len >= sizeof(work)) return 0;   // refused rather than cut
    memcpy(work, path, len + 1);
    NormalizePathSeparators(work, '/');
    if (work[0] != '/') return work[0] == '\0' && len > 0 ? 1 : 0;   // "/" alone exists
    // Starts past the leading '/' and creates each parent in turn: for "/a/b/c" first "/a", then
    // "/a/b". The full path is made after the loop.
    for (char* p = work + 1; *p; ++p) {
        if (*p != '/') continue;
        *p = '\0';
        BOOL made = CreateDirectory(work);
        DWORD err = made ? 0 : GetLastError();
        *p = '/';
        if (!made && err != ERROR_ALREADY_EXISTS) return 0;
    }
    if (CreateDirectory(work)) return 1;
    // An existing last level counts only if it is a directory; a plain file of that name gives 0.
    return GetLastError() == ERROR_ALREADY_EXISTS && PathIsDirectory(work) ? 1 : 0;
}
