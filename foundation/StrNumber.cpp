/*
 * Copies and compares byte strings, turns digits into 32-bit numbers and back, and matches
 * wildcards. The number parsers build on each other: a number list is read as a range list, that
 * as single ranges, and each bound by Str_ParseULong, which also serves the signed and the
 * default-value forms. Each level reports through `end` where it stopped, and the level above
 * continues from there. A bad pointer given to a parser sets ERR_BADARG, while text that does not
 * parse just returns 0.
 */
#include "foundation/StrNumber.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/ErrorCode.h"

namespace {

const char kLowerDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
const char kUpperDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

const char* SkipBlanks(const char* p) {
    while (Ascii_IsBlank(*p)) ++p;
    return p;
}

// Value of a digit character in bases up to 36, or 99.
int DigitValue(char c) {
    if (Ascii_IsDigit(c)) return c - '0';
    int l = Ascii_ToLower(c);
    if (l >= 'a' && l <= 'z') return l - 'a' + 10;
    // Above every allowed base, so the caller's test against the base ends the number at any other
    // character, the terminator included.
    return 99;
}

// Largest value that may still take one more digit of the base; the thresholds of bases 10,
// 16 and 2 are the layer's historical ones (the wrap test after the multiply catches the rest).
uint32_t OverflowLimit(int base) {
    switch (base) {
    case 10: return 429496729u;
    case 16: return 0x0fffffffu;
    case 2: return 0x7fffffffu;
    default: return 0xffffffffu / static_cast<uint32_t>(base);
    }
}

void SetEnd(const char** end, const char* p) {
    if (end) *end = p;
}

// The pointer and base checks both number parsers start with; true when the call fails
// (the value, when it can be, is 0 and the end is the text).
template <typename T>
bool RefuseParse(T* value, const char* text, const char** end, int base) {
    const bool badPointer = Util_IsBadPtr(value) || Util_IsBadPtr(text);
    // Base 0 passes, as it asks Str_ParseULong to choose the base from the prefix.
    const bool badBase = base != 0 && (base < 2 || base > 36);
    if (!badPointer && !badBase) return false;
    if (!Util_IsBadPtr(value)) *value = 0;
    SetEnd(end, text);
    if (badPointer) Err_Set(ERR_BADARG);
    return true;
}

// strchr finds the terminator as well, so NUL is ruled out first; otherwise the end of a pattern
// would count as a wildcard. A null set contains nothing.
bool InSet(const char* set, char c) { return c != '\0' && set && std::strchr(set, c) != nullptr; }

}  // namespace

char* Str_Dup(const char* text) {
    if (Util_IsBadPtr(text)) return nullptr;
    size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (!copy) {
        Err_Set(ERR_NOMEM);
        return nullptr;
    }
    std::memcpy(copy, text, n);
    return copy;
}

size_t Str_CopyN(char* buffer, size_t size, const char* text, size_t n) {
    if (size == 0 || size > kStrMaxSize) return 0;
    if (Util_IsBadPtr(buffer)) {
        Err_Set(ERR_BADARG);
        return 0;
    }
    if (Util_IsBadPtr(text)) {
        buffer[0] = '\0';
        Err_Set(ERR_BADARG);
        return 0;
    }
    // The size is at least 1 here, so the subtraction cannot wrap.
    size_t max = std::min(n, size - 1);
    size_t i = 0;
    while (i < max && text[i] != '\0') {
        buffer[i] = text[i];
        ++i;
    }
    buffer[i] = '\0';
    return i;
}

extern "C" size_t strlcpy(char* buffer, const char* text, size_t size) {
    if (size > kStrMaxSize) return 0;
    if (Util_IsBadPtr(text)) {
        if (size > 0 && !Util_IsBadPtr(buffer)) buffer[0] = '\0';
        Err_Set(ERR_BADARG);
        return 0;
    }
    size_t len = std::strlen(text);
    // Answered before the buffer is looked at, so size 0 with a null buffer can be used to ask for
    // the length.
    if (size == 0) return len;
    if (Util_IsBadPtr(buffer)) {
        Err_Set(ERR_BADARG);
        return 0;
    }
    size_t n = std::min(len, size - 1);
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    return len;
}

int Str_CompareNoCaseN(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        int ca = Ascii_ToLower(a[i]);
        int cb = Ascii_ToLower(b[i]);
        if (ca != cb) return ca - cb;
        // Both texts end here, as the characters are equal; going on would read past the
        // terminators.
        if (ca == 0) return 0;
    }
    return 0;
}

// The limit is never the one to stop the loop; a difference or the common end does.
int Str_CompareNoCase(const char* a, const char* b) { return Str_CompareNoCaseN(a, b, SIZE_MAX); }

int Str_ParseULong(uint32_t* value, const char* text, int limit, const char** end, int base) {
    if (RefuseParse(value, text, end, base)) return 0;
    *value = 0;
    const char* p = SkipBlanks(text);
    // Prefixes count only for base 0. With base 16, "0x1F" reads the digit 0 and stops at the x.
    // With base 0, "017" is octal 15, while "08" falls through to decimal 8.
    if (base == 0) {
        char c0 = p[0];
        int c1 = c0 ? Ascii_ToLower(p[1]) : 0;  // never read past the terminator
        if (c0 == '$' || c0 == 'x' || c0 == 'X') {
            base = 16;
            p += 1;
        } else if (c0 == 'b' || c0 == 'B') {
            base = 2;
            p += 1;
        } else if (c0 == '0' && c1 == 'x') {
            base = 16;
            p += 2;
        } else if (c0 == '0' && c1 == 'b') {
            base = 2;
            p += 2;
        } else if (c0 == '0' && c1 >= '0' && c1 <= '7') {
            base = 8;
            p += 1;
        } else {
            base = 10;
        }
    }
    const uint32_t ubase = static_cast<uint32_t>(base);
    const uint32_t overflowLimit = OverflowLimit(base);
    uint32_t v = 0;
    int digits = 0;
    // The limit counts digits only, not blanks or a prefix already skipped.
    while (limit < 0 || digits < limit) {
        int d = DigitValue(*p);
        if (d >= base) break;
        uint32_t next = v * ubase + static_cast<uint32_t>(d);
        // The first test catches a multiply that wrapped, the second an added digit that did. In
        // decimal, 4294967296 reaches its last digit with v = 429496729, which is at the limit and
        // passes; 4294967290 + 6 then wraps to 0, which is below the product, so the read fails
        // there.
        if (v > overflowLimit || next < v * ubase) {
            *value = v;
            SetEnd(end, p);
            return 0;
        }
        v = next;
        ++digits;
        ++p;
    }
    *value = v;
    SetEnd(end, p);
    return digits;
}

int Str_ParseLong(int32_t* value, const char* text, int limit, const char** end, int base) {
    if (RefuseParse(value, text, end, base)) return 0;
    const char* p = SkipBlanks(text);
    bool negative = false;
    // Str_ParseULong skips blanks again after the sign, so "- 5" reads as -5. The sign is not part
    // of the returned digit count.
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
    }
    uint32_t u = 0;
    int n = Str_ParseULong(&u, p, limit, end, base);
    // Negated while unsigned, where wrapping is defined: 5 becomes 0xFFFFFFFB, which is -5 as a
    // signed number.
    if (negative) u = 0u - u;
    *value = static_cast<int32_t>(u);
    return n;
}

uint32_t Str_ToULongDef(const char* text, uint32_t def) {
    uint32_t v = 0;
    // The digit count decides, not the value: "0" gives 0, while an overflow counts as no digits
    // and gives the default.
    return Str_ParseULong(&v, text, -1, nullptr, 10) ? v : def;
}

int32_t Str_ToLongDef(const char* text, int32_t def) {
    int32_t v = 0;
    return Str_ParseLong(&v, text, -1, nullptr, 10) ? v : def;
}

int Str_FromULong(char* buffer, size_t size, uint32_t value, int base, int upper) {
    if (Util_IsBadPtr(buffer) || size > kStrMaxSize) {
        Err_Set(ERR_BADARG);
        return 0;
    }
    if (size < 3 || base < 2 || base > 36) {
        if (size >= 1) buffer[0] = '\0';
        return 0;
    }
    const char* set = upper ? kUpperDigits : kLowerDigits;
    char digits[33];  // 32 binary digits at most
    int n = 0;
    // Runs at least once, so that 0 yields one digit. Digits come out lowest first, 26 in base 16
    // as 'a' then '1', and are reversed when copied to the buffer.
    do {
        digits[n++] = set[value % static_cast<uint32_t>(base)];
        value /= static_cast<uint32_t>(base);
    } while (value != 0);
    // Collecting in a local array first lets a short buffer end up empty instead of holding part
    // of a number.
    if (static_cast<size_t>(n) > size - 1) {
        buffer[0] = '\0';
        return 0;
    }
    for (int i = 0; i < n; ++i) buffer[i] = digits[n - 1 - i];
    buffer[n] = '\0';
    return n;
}

int Str_ParseRange(NumRange* range, const char* text, const char** end, int base) {
    if (Util_IsBadPtr(range) || Util_IsBadPtr(text)) {
        SetEnd(end, text);
        Err_Set(ERR_BADARG);
        return 0;
    }
    uint32_t low = 0;
    const char* afterLow = text;
    if (!Str_ParseULong(&low, text, -1, &afterLow, base)) {
        SetEnd(end, text);
        return 0;
    }
    // Looks past the blanks with a separate pointer, so that `end` can still point right behind
    // the first number when no dash follows.
    const char* p = SkipBlanks(afterLow);
    if (*p != '-') {
        range->low = range->high = low;
        SetEnd(end, afterLow);
        return 1;
    }
    uint32_t high = 0;
    const char* afterHigh = p;
    if (!Str_ParseULong(&high, p + 1, -1, &afterHigh, base)) {
        SetEnd(end, afterLow);
        return 0;
    }
    // Stored only once both numbers are read, so a failed parse leaves the range as it was.
    range->low = low;
    range->high = high;
    SetEnd(end, afterHigh);
    return 1;
}

int Str_ParseRangeList(NumRange* ranges, int* count, const char* text, const char** end, int base) {
    if (Util_IsBadPtr(count) || Util_IsBadPtr(text) || (*count > 0 && Util_IsBadPtr(ranges))) {
        SetEnd(end, text);
        Err_Set(ERR_BADARG);
        return 0;
    }
    // The count brings in the room and takes out the number read. Once the room is used up the
    // call succeeds with text left over: "1,2,3" with room for 2 stops at the second comma.
    const int room = *count;
    int read = 0;
    const char* last = text;
    const char* p = text;
    while (read < room) {
        const char* after = p;
        if (!Str_ParseRange(&ranges[read], p, &after, base)) {
            *count = read;
            // Points behind the last good range, not at the bad one: "1,2,x" gives a count of 2
            // and the position of the second comma.
            SetEnd(end, last);
            return 0;
        }
        ++read;
        last = after;
        const char* q = SkipBlanks(after);
        if (*q != ',') break;
        p = q + 1;
    }
    *count = read;
    SetEnd(end, last);
    return 1;
}

void RangeList_Normalize(NumRange* ranges, int* count) {
    if (Util_IsBadPtr(count) || *count <= 0 || Util_IsBadPtr(ranges)) return;
    NumRange* const first = ranges;
    NumRange* const last = ranges + *count;
    // Once sorted by low, a range can only overlap the merged range just before it, so one pass is
    // enough.
    std::stable_sort(first, last, [](const NumRange& a, const NumRange& b) { return a.low < b.low; });
    int merged = 0;
    for (NumRange* r = first + 1; r < last; ++r) {
        NumRange& cur = ranges[merged];
        if (r->low <= cur.high) {
            // The maximum matters when a range lies inside the current one: 1-9 followed by 2-3
            // must stay 1-9.
            cur.high = std::max(cur.high, r->high);
        } else {
            // Merged ranges are packed at the front of the same array; the write index never
            // passes the range being read.
            ranges[++merged] = *r;
        }
    }
    *count = merged + 1;
}

int Str_ParseNumberList(uint32_t* numbers, int* count, const char* text, const char** end, int base) {
    if (Util_IsBadPtr(count) || Util_IsBadPtr(text) || (*count > 0 && Util_IsBadPtr(numbers))) {
        SetEnd(end, text);
        Err_Set(ERR_BADARG);
        return 0;
    }
    constexpr int kMaxRanges = 64;
    NumRange ranges[kMaxRanges];
    int nRanges = kMaxRanges;
    // Reading also ends, with success, after the 64th range; `end` then shows what was left
    // unread.
    if (!Str_ParseRangeList(ranges, &nRanges, text, end, base)) return 0;
    RangeList_Normalize(ranges, &nRanges);
    const int room = *count;
    int stored = 0;
    for (int i = 0; i < nRanges && stored < room; ++i) {
        // A reversed pair such as 9-3 yields no numbers. Without this skip the loop below would
        // count up from 9 and look for 3 only after wrapping.
        if (ranges[i].low > ranges[i].high) continue;
        uint32_t v = ranges[i].low;
        for (;;) {
            numbers[stored++] = v;
            // Tested before the increment: with a high of 4294967295, a loop running while v <=
            // high would wrap to 0 and not end by itself.
            if (stored >= room || v == ranges[i].high) break;
            ++v;
        }
    }
    *count = stored;
    return 1;
}

int Str_MatchWildcardN(const char* text, const char* pattern, const char* anyRun,
                       const char* single, int depth) {
    if (depth <= 0 || Util_IsBadPtr(text) || Util_IsBadPtr(pattern)) return 0;
    // InSet takes null as the empty set, so the characters meant as wildcards are then compared
    // literally.
    if (Util_IsBadPtr(anyRun)) anyRun = nullptr;
    if (Util_IsBadPtr(single)) single = nullptr;

    // Each run followed by a literal costs one level of the depth; a pattern that needs more
    // than the depth allows never matches.
    int groups = 0;
    for (const char* p = pattern; *p;) {
        if (!InSet(anyRun, *p)) {
            ++p;
            continue;
        }
        while (InSet(anyRun, *p)) ++p;
        // A run that ends the pattern or stands before a single wildcard is not counted: "a*b*"
        // has one group.
        if (*p && !InSet(single, *p)) ++groups;
    }
    if (groups >= depth) return 0;

    // With that bound, matching is the classic one: a run that meets a mismatch later takes
    // one more character, and only the latest run is ever retried. A run directly followed
    // by a single-character wildcard matches nothing and is never retried.
    const char* t = text;
    const char* p = pattern;
    const char* runPattern = nullptr;  // pattern after the latest retryable run
    const char* runText = nullptr;     // text position that run may extend from
    for (;;) {
        if (InSet(anyRun, *p)) {
            while (InSet(anyRun, *p)) ++p;
            // A run at the end accepts whatever text is left.
            if (*p == '\0') return 1;
            if (!InSet(single, *p)) {
                // Replaces the previous retry point. Matching "abcbd" with "a*bd" notes "bd" and
                // position 1 here; "bd" fails at positions 1 and 2 and fits at 3.
                runPattern = p;
                runText = t;
            }
            continue;
        }
        if (*p == '\0' && *t == '\0') return 1;
        bool ok;
        if (*p == '\0' || *t == '\0') {
            // When just one side has ended, an earlier run may still help: "*b" against "abb"
            // first uses up the pattern at the middle b, then succeeds one position later.
            ok = false;
        } else if (InSet(single, *p)) {
            ok = true;
        } else {
            ok = Ascii_ToLower(*p) == Ascii_ToLower(*t);
        }
        if (ok) {
            ++p;
            ++t;
            continue;
        }
        // Without a run to extend, or with no text left for it to take, no other way to match
        // remains.
        if (!runPattern || *runText == '\0') return 0;
        t = ++runText;
        p = runPattern;
    }
}

int Str_MatchWildcard(const char* text, const char* pattern, const char* anyRun, const char* single) {
    return Str_MatchWildcardN(text, pattern, anyRun, single, 20);
}

const char* Str_FindNoCase(const char* text, const char* needle) {
    if (Util_IsBadPtr(text) || Util_IsBadPtr(needle)) return nullptr;
    if (*needle == '\0') return text;
    size_t n = std::strlen(needle);
    for (const char* p = text; *p; ++p) {
        // Close to the end of the text the comparison stops at its terminator, which differs from
        // the needle's character there, so the remaining length needs no check.
        if (Str_CompareNoCaseN(p, needle, n) == 0) return p;
    }
    return nullptr;
}
