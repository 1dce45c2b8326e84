/*
 * Implements a copy-on-write byte string and printf-style formatting that ignores the process
 * locale. Copies share one counted heap block, and code that changes text first makes sure the
 * block has a single owner: Writable and Own serve edits in place, while Splice serves assigning,
 * appending, inserting and deleting. Both build a new block when the present one is shared or too
 * small, and give up their share of the old one only after copying. Searches and comparisons read
 * through views without allocating. After writing through GetBuffer, a caller uses ReleaseBuffer
 * to settle the final length.
 */
#include "platform/CString.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <limits>
#include <locale.h>
#include <new>
#include <ostream>

#include "platform/Resources.h"

namespace fl {

// The common prefix decides first, then the length: "ab" against "ABC" gives -1. Because letters
// fold to lower case, '_' (95) sorts before every letter, including 'Z', which counts as 'z'
// (122).
int CompareNoCase(std::string_view a, std::string_view b) noexcept {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Plain char may be signed; without the cast, bytes from 0x80 up could sort before ASCII.
        unsigned char ca = static_cast<unsigned char>(AsciiLower(a[i]));
        unsigned char cb = static_cast<unsigned char>(AsciiLower(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

namespace {

// The "C" locale for this thread while it lives, so "%f" never prints a comma.
class CLocaleScope {
public:
    CLocaleScope() {
        // Created once, on first use, and shared by all threads. uselocale switches the calling
        // thread only, so other threads keep their locale. If newlocale fails, old_ stays zero and
        // the destructor restores nothing.
        static locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
        old_ = c ? uselocale(c) : locale_t(0);
    }
    ~CLocaleScope() {
        if (old_) uselocale(old_);
    }

private:
    locale_t old_;
};

}  // namespace

// Tries a stack buffer first and goes to the heap only for long output. A null format or a
// conversion error gives the empty string.
std::string FormatV(const char* fmt, va_list args) {
    if (!fmt) return std::string();
    CLocaleScope scope;
    char small[512];
    va_list copy;
    // vsnprintf uses up the list it is given, and a second pass may be needed, so each pass works
    // on its own copy.
    va_copy(copy, args);
    int n = vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0) return std::string();
    // n leaves out the terminator: 511 characters fit the buffer, while 512 would lose their last
    // one and take the second pass.
    if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
    // The extra byte takes the NUL that vsnprintf writes; the resize below drops it from the
    // length again.
    std::string out(static_cast<size_t>(n) + 1, '\0');
    va_copy(copy, args);
    vsnprintf(out.data(), out.size(), fmt, copy);
    va_end(copy);
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string Format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string out = FormatV(fmt, args);
    va_end(args);
    return out;
}

}  // namespace fl

namespace {

// Building a string_view from a null pointer is undefined, so null becomes the empty view here.
// The length is measured up to the first NUL.
std::string_view ViewOf(const char* psz) { return psz ? std::string_view(psz) : std::string_view(); }

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// strchr also matches the terminator of the set, so without the first test a NUL character would
// count as a member of any set. A null set has no members.
bool InSet(const char* set, char c) { return c != '\0' && set && std::strchr(set, c) != nullptr; }

}  // namespace

namespace {

// Most copies are of a few characters, often of one (a text appended character by character).
void CopyChars(char* to, std::string_view from) noexcept {
    if (from.size() == 1) {
        *to = from[0];
    } else if (!from.empty()) {
        // Empty views are kept out because their data pointer may be null, which memcpy must not
        // be given. The two ranges must not overlap.
        std::memcpy(to, from.data(), from.size());
    }
}

// The most characters a block holds: its length is an int, as GetLength's is.
constexpr size_t kMaxRoom = static_cast<size_t>(std::numeric_limits<int>::max()) - 64;

}  // namespace

CString::Block* CString::NewBlock(size_t room) {
    if (room > kMaxRoom) throw std::bad_alloc();
    // The request is rounded up to the allocator's chunk size, so that the slack the chunk holds
    // anyway is room the text can grow into.
    size_t bytes = sizeof(Block) + room + 1;
    // Sizes run 24, 40, 56 and so on. With a 12-byte header, room 11 needs exactly 24 bytes; room
    // 12 needs 25, is rounded up to 40 and comes back as room 27.
    bytes = bytes <= 24 ? 24 : 24 + (bytes - 24 + 15) / 16 * 16;
    room = std::min(bytes - sizeof(Block) - 1, kMaxRoom);
    Block* block = ::new (::operator new(bytes)) Block{{1}, 0, static_cast<int>(room)};
    block->Text()[0] = '\0';
    return block;
}

CString::CString(const CString& other) noexcept : block_(other.block_) {
    // Relaxed order is enough for taking a share: the source string already holds one, so the
    // block can't be freed meanwhile.
    if (block_) block_->refs.fetch_add(1, std::memory_order_relaxed);
}

// The new string has no block yet, so Assign splices into nothing; an empty text leaves block_
// null and allocates nothing.
CString::CString(const char* psz) { Assign(ViewOf(psz)); }

CString::CString(const char* pch, int nLength) {
    if (pch && nLength > 0) Assign(std::string_view(pch, static_cast<size_t>(nLength)));
}

CString::CString(char ch, int nRepeat) {
    if (nRepeat <= 0) return;
    // Throws before block_ is set when the count exceeds the limit. NewBlock leaves the length at
    // 0, so SetLength must follow the fill.
    block_ = NewBlock(static_cast<size_t>(nRepeat));
    std::memset(block_->Text(), ch, static_cast<size_t>(nRepeat));
    SetLength(static_cast<size_t>(nRepeat));
}

CString::CString(std::string_view text) { Assign(text); }

CString::CString(std::string&& text) { Assign(text); }

CString& CString::operator=(const CString& other) noexcept {
    // Comparing blocks rather than addresses covers self-assignment as well as two strings that
    // already share a text; neither touches the count.
    if (block_ != other.block_) {
        if (other.block_) other.block_->refs.fetch_add(1, std::memory_order_relaxed);
        Release();
        block_ = other.block_;
    }
    return *this;
}

CString& CString::operator=(CString&& other) noexcept {
    // Without this test a self-move would release the text and then store the dangling pointer.
    if (this != &other) {
        Release();
        block_ = other.block_;
        other.block_ = nullptr;
    }
    return *this;
}

CString& CString::operator=(const char* psz) {
    Assign(ViewOf(psz));
    return *this;
}

CString& CString::operator=(char ch) {
    // The view has an explicit length of 1, so assigning '\0' gives a string of one NUL character,
    // not an empty one.
    Assign(std::string_view(&ch, 1));
    return *this;
}

void CString::Release() noexcept {
    // A sole owner needs no atomic step: no other string can take a share of its block.
    if (block_ && (block_->refs.load(std::memory_order_acquire) == 1 ||
                   block_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1))
        ::operator delete(block_);
    block_ = nullptr;
}

// Returns the present block only if it is unshared and large enough; otherwise the text moves to a
// new one. NewBlock may throw, but nothing has changed by then, so the string keeps its text.
CString::Block* CString::Writable(size_t room) {
    Block* block = block_;
    const bool sole = block && block->refs.load(std::memory_order_acquire) == 1;
    if (sole && static_cast<size_t>(block->room) >= room) return block;
    const size_t length = static_cast<size_t>(GetLength());
    Block* fresh = NewBlock(RoomFor(std::max(room, length)));
    if (length) std::memcpy(fresh->Text(), block->Text(), length);
    // Must come after the memcpy: if this was the last share, the old characters are gone
    // afterwards. Other holders keep the old block unchanged.
    Release();
    block_ = fresh;
    SetLength(length);
    return fresh;
}

// Example: a sole owner with room 27 that needs 28 asks for 54, which NewBlock rounds up to 59. A
// shared or absent block gives no growth hint, so the exact length is asked for.
size_t CString::RoomFor(size_t length) const noexcept {
    // A sole owner outgrowing its block at least doubles it, so that appends stay linear.
    if (block_ && block_->refs.load(std::memory_order_acquire) == 1 && length > static_cast<size_t>(block_->room))
        return std::max(length, std::min(2 * static_cast<size_t>(block_->room), kMaxRoom));
    return length;
}

char* CString::Own() { return Writable(static_cast<size_t>(GetLength()))->Text(); }

void CString::SetLength(size_t length) noexcept {
    // Needs a non-null, unshared block. Writing the terminator at text[length] is within bounds
    // because each block has one byte beyond its room.
    block_->length = static_cast<int>(length);
    block_->Text()[length] = '\0';
}

bool CString::Overlaps(std::string_view text) const noexcept {
    if (!block_ || text.empty()) return false;
    const char* begin = block_->Text();
    // std::less gives a total order even for pointers into unrelated objects, where the built-in <
    // promises none. The range covers the whole room and the terminator, not just the current
    // length.
    return std::less_equal<const char*>()(begin, text.data()) &&
           std::less<const char*>()(text.data(), begin + block_->room + 1);
}

// Callers must keep at + cut within the length. Inserting "XY" at 1 of "abc" with cut 0 moves the
// tail "bc" from 1 to 3 and then fills the gap, giving "aXYbc".
void CString::Splice(size_t at, size_t cut, std::string_view add) {
    const size_t length = static_cast<size_t>(GetLength());
    // The first test keeps kMaxRoom - add.size() from wrapping around; the second checks the final
    // length without adding two large numbers.
    if (add.size() > kMaxRoom || length - cut > kMaxRoom - add.size()) throw std::bad_alloc();
    const size_t newLength = length - cut + add.size();
    // An emptied string drops its block, so it holds no memory and no share.
    if (newLength == 0) {
        Release();
        return;
    }
    Block* block = block_;
    if (block && block->refs.load(std::memory_order_acquire) == 1 && static_cast<size_t>(block->room) >= newLength &&
        !Overlaps(add)) {
        char* text = block->Text();
        const size_t tail = length - at - cut;
        // The tail moves before the new characters go in, since they may land where it stood.
        // memmove is needed because source and target can overlap; equal sizes leave the tail in
        // place.
        if (tail && add.size() != cut) std::memmove(text + at + add.size(), text + at + cut, tail);
        CopyChars(text + at, add);
    } else {
        // A new block: the old one (and `add` within it) stays until everything is copied.
        Block* fresh = NewBlock(RoomFor(newLength));
        char* text = fresh->Text();
        const char* old = GetString();
        CopyChars(text, std::string_view(old, at));
        CopyChars(text + at, add);
        CopyChars(text + at + add.size(), std::string_view(old + at + cut, length - at - cut));
        Release();
        block_ = fresh;
    }
    SetLength(newLength);
}

void CString::SetAt(int nIndex, char ch) {
    // Checked before Own, so an ignored write neither allocates nor ends sharing.
    if (nIndex < 0 || nIndex >= GetLength()) return;
    Own()[nIndex] = ch;
}

CString& CString::operator+=(const CString& s) {
    if (s.IsEmpty()) return *this;
    // An empty string takes a share of the other's block instead of copying characters.
    if (IsEmpty()) return *this = s;
    return *this += s.View();
}

CString& CString::operator+=(const char* psz) { return *this += ViewOf(psz); }

CString& CString::operator+=(char ch) { return *this += std::string_view(&ch, 1); }

CString& CString::operator+=(std::string_view s) {
    if (!s.empty()) Splice(static_cast<size_t>(GetLength()), 0, s);
    return *this;
}

void CString::Append(const char* pch, int nLength) {
    if (pch && nLength > 0) *this += std::string_view(pch, static_cast<size_t>(nLength));
}

int CString::Compare(const char* psz) const noexcept {
    // psz ends at its first NUL while this text is viewed in full, so "a\0b" compares greater than
    // "a". Callers may rely on exactly -1, 0 or 1.
    int r = View().compare(ViewOf(psz));
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int CString::CompareNoCase(const char* psz) const noexcept { return fl::CompareNoCase(View(), ViewOf(psz)); }

CString CString::Mid(int nFirst) const { return Mid(nFirst, GetLength()); }

CString CString::Mid(int nFirst, int nCount) const {
    int len = GetLength();
    nFirst = Clamp(nFirst, 0, len);
    // nFirst is clamped first, so len - nFirst can't be negative. For "abcde", Mid(3, 10) becomes
    // count 2 and gives "de".
    nCount = Clamp(nCount, 0, len - nFirst);
    // The whole text is returned as a share of the block, which also makes Left and Right free of
    // copying when they cut nothing.
    if (nFirst == 0 && nCount == len) return *this;
    return CString(View().substr(static_cast<size_t>(nFirst), static_cast<size_t>(nCount)));
}

CString CString::Left(int nCount) const { return Mid(0, nCount); }

CString CString::Right(int nCount) const {
    int len = GetLength();
    nCount = Clamp(nCount, 0, len);
    return Mid(len - nCount, nCount);
}

CString CString::SpanIncluding(const char* pszCharSet) const {
    int n = 0;
    while (n < GetLength() && InSet(pszCharSet, GetAt(n))) ++n;
    return Left(n);
}

CString CString::SpanExcluding(const char* pszCharSet) const {
    int n = 0;
    while (n < GetLength() && !InSet(pszCharSet, GetAt(n))) ++n;
    return Left(n);
}

int CString::Find(char ch, int nStart) const noexcept {
    if (ch == '\0' || nStart < 0 || nStart >= GetLength()) return -1;
    size_t p = View().find(ch, static_cast<size_t>(nStart));
    return p == std::string_view::npos ? -1 : static_cast<int>(p);
}

int CString::Find(const char* pszSub, int nStart) const noexcept {
    // Unlike the character search, a start equal to the length is allowed: an empty or null pszSub
    // matches right at nStart, even at the end.
    if (nStart < 0 || nStart > GetLength()) return -1;
    size_t p = View().find(ViewOf(pszSub), static_cast<size_t>(nStart));
    return p == std::string_view::npos ? -1 : static_cast<int>(p);
}

int CString::ReverseFind(char ch) const noexcept {
    if (ch == '\0') return -1;
    size_t p = View().rfind(ch);
    return p == std::string_view::npos ? -1 : static_cast<int>(p);
}

int CString::FindOneOf(const char* pszCharSet) const noexcept {
    for (int i = 0; i < GetLength(); ++i)
        if (InSet(pszCharSet, GetAt(i))) return i;
    return -1;
}

namespace {

template <typename Pred>
void TrimLeftIf(CString& s, Pred drop) {
    // Counts first and deletes once, so the rest moves a single time and a text with nothing to
    // trim stays shared.
    int n = 0;
    while (n < s.GetLength() && drop(s.GetAt(n))) ++n;
    if (n) s.Delete(0, n);
}

template <typename Pred>
void TrimRightIf(CString& s, Pred drop) {
    int len = s.GetLength(), n = len;
    while (n > 0 && drop(s.GetAt(n - 1))) --n;
    if (n < len) s.Delete(n, len - n);
}

}  // namespace

CString& CString::TrimLeft() {
    TrimLeftIf(*this, fl::AsciiSpace);
    return *this;
}
CString& CString::TrimLeft(char chTarget) {
    TrimLeftIf(*this, [=](char c) { return c == chTarget; });
    return *this;
}
CString& CString::TrimLeft(const char* pszTargets) {
    TrimLeftIf(*this, [=](char c) { return InSet(pszTargets, c); });
    return *this;
}
CString& CString::TrimRight() {
    TrimRightIf(*this, fl::AsciiSpace);
    return *this;
}
CString& CString::TrimRight(char chTarget) {
    TrimRightIf(*this, [=](char c) { return c == chTarget; });
    return *this;
}
CString& CString::TrimRight(const char* pszTargets) {
    TrimRightIf(*this, [=](char c) { return InSet(pszTargets, c); });
    return *this;
}
// Trimming the right end first leaves fewer characters to move when the left end is cut.
CString& CString::Trim() { return TrimRight().TrimLeft(); }
CString& CString::Trim(char chTarget) { return TrimRight(chTarget).TrimLeft(chTarget); }
CString& CString::Trim(const char* pszTargets) { return TrimRight(pszTargets).TrimLeft(pszTargets); }

int CString::Replace(char chOld, char chNew) {
    // Counting before Own keeps a text without matches shared. Equal old and new characters still
    // report their count but write nothing.
    int count = static_cast<int>(std::count(View().begin(), View().end(), chOld));
    if (count && chOld != chNew) {
        char* text = Own();
        std::replace(text, text + GetLength(), chOld, chNew);
    }
    return count;
}

int CString::Replace(const char* pszOld, const char* pszNew) {
    std::string_view from = ViewOf(pszOld), to = ViewOf(pszNew);
    if (from.empty() || IsEmpty()) return 0;
    std::string_view text = View();
    std::string out;
    int count = 0;
    size_t pos = 0;
    // The search resumes after each match in the original text, so inserted text is never searched
    // again: replacing "a" by "aa" in "aaa" gives six letters and returns 3.
    for (size_t hit; (hit = text.find(from, pos)) != std::string_view::npos; pos = hit + from.size()) {
        out.append(text, pos, hit - pos);
        out.append(to);
        ++count;
    }
    if (count) {
        out.append(text, pos, std::string_view::npos);
        // The result is assigned only when complete, so pszOld and pszNew may point into this
        // string.
        Assign(out);
    }
    return count;
}

int CString::Remove(char ch) {
    int count = static_cast<int>(std::count(View().begin(), View().end(), ch));
    if (count) {
        char* text = Own();
        // std::remove packs the kept characters to the front and returns their end; the length
        // itself changes only in SetLength.
        const size_t kept = static_cast<size_t>(std::remove(text, text + GetLength(), ch) - text);
        if (kept) {
            SetLength(kept);
        } else {
            Release();
        }
    }
    return count;
}

// The character travels as a C string, so inserting '\0' adds nothing.
int CString::Insert(int nIndex, char ch) { return Insert(nIndex, std::string(1, ch).c_str()); }

int CString::Insert(int nIndex, const char* psz) {
    std::string_view add = ViewOf(psz);
    if (!add.empty()) Splice(static_cast<size_t>(Clamp(nIndex, 0, GetLength())), 0, add);
    return GetLength();
}

int CString::Delete(int nIndex, int nCount) {
    int len = GetLength();
    if (nIndex < 0) nIndex = 0;
    if (nIndex < len && nCount > 0) {
        // Comparing with the remaining length avoids adding index and count, which could overflow
        // for a huge nCount. On "hello", Delete(3, 10) removes 2.
        nCount = std::min(nCount, len - nIndex);
        Splice(static_cast<size_t>(nIndex), static_cast<size_t>(nCount), std::string_view());
    }
    return GetLength();
}

CString& CString::MakeUpper() {
    // Own would allocate a block for an empty string, so that case is skipped.
    if (!IsEmpty()) {
        char* text = Own();
        std::transform(text, text + GetLength(), text, fl::AsciiUpper);
    }
    return *this;
}

CString& CString::MakeLower() {
    if (!IsEmpty()) {
        char* text = Own();
        std::transform(text, text + GetLength(), text, fl::AsciiLower);
    }
    return *this;
}

CString& CString::MakeReverse() {
    if (GetLength() > 1) {
        char* text = Own();
        std::reverse(text, text + GetLength());
    }
    return *this;
}

CString CString::Tokenize(const char* pszTokens, int& iStart) const {
    if (iStart < 0 || iStart > GetLength()) {
        iStart = -1;
        return CString();
    }
    int from = iStart;
    while (from < GetLength() && InSet(pszTokens, GetAt(from))) ++from;
    if (from >= GetLength()) {
        iStart = -1;
        return CString();
    }
    int to = from;
    while (to < GetLength() && !InSet(pszTokens, GetAt(to))) ++to;
    // Steps over the one delimiter that ended the token. With "a,,b" and ",", the calls give "a"
    // (iStart 2), "b" (iStart 4), then "" with iStart -1; the last token itself doesn't yet report
    // the end.
    iStart = to < GetLength() ? to + 1 : to;
    return Mid(from, to - from);
}

void CString::Format(const char* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    FormatV(pszFormat, args);
    va_end(args);
}

// The output is complete before the old text is replaced, so an argument may point into this very
// string.
void CString::FormatV(const char* pszFormat, va_list args) { Assign(fl::FormatV(pszFormat, args)); }

void CString::AppendFormat(const char* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    AppendFormatV(pszFormat, args);
    va_end(args);
}

void CString::AppendFormatV(const char* pszFormat, va_list args) { *this += fl::FormatV(pszFormat, args); }

BOOL CString::FormatId(UINT nFormatId, ...) {
    const char* fmt = FindStringResource(nFormatId);
    if (!fmt) return FALSE;
    va_list args;
    va_start(args, nFormatId);
    FormatV(fmt, args);
    va_end(args);
    return TRUE;
}

BOOL CString::LoadString(UINT nId) {
    const char* text = FindStringResource(nId);
    // Without a resource the view is empty, and assigning it clears the string.
    Assign(ViewOf(text));
    return text != nullptr;
}

void CString::Preallocate(int nLength) {
    // Only the room changes. An empty string then owns a block of length 0, so emptiness must be
    // judged by the length, not by block_.
    if (nLength > 0) Writable(static_cast<size_t>(nLength));
}

char* CString::Resize(size_t length) {
    const size_t old = static_cast<size_t>(GetLength());
    char* text = Writable(length)->Text();
    // Bytes beyond the old text are uninitialized or left over from earlier text, so they are
    // cleared before they count as part of it.
    if (length > old) std::memset(text + old, 0, length - old);
    SetLength(length);
    return text;
}

// The length itself grows to the requested size: GetBuffer(10) on "ab" reports 10 until
// ReleaseBuffer. After "hello" is written with its NUL, ReleaseBuffer() sets it to 5.
char* CString::GetBuffer(int nMinBufLength) {
    return Resize(std::max(static_cast<size_t>(GetLength()), static_cast<size_t>(std::max(nMinBufLength, 0))));
}

char* CString::GetBufferSetLength(int nNewLength) { return Resize(static_cast<size_t>(std::max(nNewLength, 0))); }

void CString::ReleaseBuffer(int nNewLength) {
    if (!block_) return;
    // The string may have been copied since GetBuffer, and a shared block's length must not
    // change.
    const char* text = Own();
    const size_t length = static_cast<size_t>(GetLength());
    // Both ways are bounded by the current length, so this call can shorten the text but not
    // extend it.
    const size_t n = nNewLength < 0 ? ::strnlen(text, length) : std::min(static_cast<size_t>(nNewLength), length);
    if (n) {
        SetLength(n);
    } else {
        Release();
    }
}

namespace {

// One block sized for both parts; an empty part shares the other's block.
CString Concat(const CString* whole, std::string_view a, std::string_view b) {
    if (whole && (a.empty() || b.empty())) return *whole;
    CString r;
    // Reserving the sum up front lets both appends below fill the same block.
    r.Preallocate(static_cast<int>(a.size() + b.size()));
    r += a;
    r += b;
    return r;
}

}  // namespace

CString operator+(const CString& a, const CString& b) {
    return Concat(b.IsEmpty() ? &a : a.IsEmpty() ? &b : nullptr, a.View(), b.View());
}
CString operator+(const CString& a, const char* b) {
    std::string_view tail = b ? std::string_view(b) : std::string_view();
    return Concat(tail.empty() ? &a : nullptr, a.View(), tail);
}
CString operator+(const char* a, const CString& b) {
    std::string_view head = a ? std::string_view(a) : std::string_view();
    return Concat(head.empty() ? &b : nullptr, head, b.View());
}
CString operator+(const CString& a, char b) {
    // r starts as a share of a's block; the append finds it shared and builds a new one, leaving a
    // untouched.
    CString r(a);
    r += b;
    return r;
}
CString operator+(char a, const CString& b) {
    CString r(a);
    r += b;
    return r;
}

namespace {
int Cmp(const CString& a, const char* b) noexcept { return a.Compare(b); }
// The operands are swapped, so the sign is turned back; Compare's results of -1, 0 and 1 make the
// negation safe from overflow.
int Cmp(const char* a, const CString& b) noexcept { return -b.Compare(a); }
int Cmp(const CString& a, const CString& b) noexcept {
    // Compares both views in full, so NULs inside the texts count; the overloads taking a C string
    // stop at its first NUL.
    int r = a.View().compare(b.View());
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}
}  // namespace

#define FL_CSTRING_RELATION(op)                                                                     \
    bool operator op(const CString& a, const CString& b) noexcept { return Cmp(a, b) op 0; }     \
    bool operator op(const CString& a, const char* b) noexcept { return Cmp(a, b) op 0; }        \
    bool operator op(const char* a, const CString& b) noexcept { return Cmp(a, b) op 0; }
FL_CSTRING_RELATION(==)
FL_CSTRING_RELATION(!=)
FL_CSTRING_RELATION(<)
FL_CSTRING_RELATION(>)
FL_CSTRING_RELATION(<=)
FL_CSTRING_RELATION(>=)
#undef FL_CSTRING_RELATION

std::ostream& operator<<(std::ostream& os, const CString& s) { return os << s.View(); }
