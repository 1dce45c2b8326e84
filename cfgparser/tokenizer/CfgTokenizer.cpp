/*
 * Splits a line in place: the readers write terminators into the caller's buffer and return
 * pointers into it, so the line must be writable and outlive the results. They share a cursor that
 * moves behind what was read, so calls must follow the order of the line. At the end of the line
 * Cfg_NextToken gives an empty word, while the other readers return null when their form is not
 * there. Cfg_ParseBool and Cfg_ParseDecimal then turn a word into a value without changing it.
 */
#include "cfgparser/CfgTokenizer.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "foundation/Ascii.h"
#include "foundation/ErrorCode.h"
#include "foundation/StrNumber.h"

namespace {

char* SkipBlanks(char* p) {
    while (Ascii_IsBlank(*p)) ++p;
    return p;
}

bool IsIdentStart(char c) { return Ascii_IsAlpha(c) || c == '_'; }
// Digits and hyphens may follow but not begin a name: "a-1" is one, "1a" is not.
bool IsIdentChar(char c) { return Ascii_IsAlpha(c) || Ascii_IsDigit(c) || c == '-' || c == '_'; }

}  // namespace

char* Cfg_NextToken(char** cursor) {
    static char empty[1];
    if (cursor == nullptr || *cursor == nullptr) {
        // Cleared on each call, because the caller gets a writable pointer and may have changed
        // it.
        empty[0] = '\0';
        return empty;
    }
    char* word = SkipBlanks(*cursor);
    char* p = word;
    while (*p && !Ascii_IsBlank(*p)) ++p;
    if (*p) {
        *p++ = '\0';
        // Skipping the blanks here lets a caller see from *cursor alone whether anything follows.
        p = SkipBlanks(p);
    }
    *cursor = p;
    return word;
}

char* Cfg_NextQuoted(char** cursor) {
    if (cursor == nullptr || *cursor == nullptr) return nullptr;
    char* open = SkipBlanks(*cursor);
    if (*open != '"') return nullptr;
    char* inside = open + 1;
    char* close = inside;
    while (*close && !(*close == '"' && (close == inside || close[-1] != '\\'))) ++close;
    // Without a closing quote, neither the line nor the cursor has been changed.
    if (*close != '"') return nullptr;
    *close = '\0';
    *cursor = close + 1;
    // Remove the escaping backslashes in place; a doubled backslash leaves one.
    char* out = inside;
    for (char* in = inside; *in; ++in) {
        if (*in == '\\' && in[1] != '\0') ++in;
        else if (*in == '\\') continue;
        *out++ = *in;
    }
    *out = '\0';
    return inside;
}

// Inner braces are counted, so "{a {b} c} d" gives "a {b} c" and leaves the cursor at " d".
char* Cfg_NextBraced(char** cursor) {
    if (cursor == nullptr || *cursor == nullptr) return nullptr;
    char* open = SkipBlanks(*cursor);
    if (*open != '{') return nullptr;
    int depth = 1;
    char* p = open + 1;
    for (; *p; ++p) {
        if (*p == '{') {
            ++depth;
        } else if (*p == '}' && --depth == 0) {
            break;
        }
    }
    // An unclosed block moves the cursor to the end, while a missing opening brace leaves it where
    // it was.
    if (*p == '\0') {
        *cursor = p;
        return nullptr;
    }
    *p = '\0';
    *cursor = p + 1;
    return open + 1;
}

// Returns the whole list as one string with its commas: "a, b c" gives "a, b" and leaves the
// cursor at "c".
char* Cfg_NextIdentList(char** cursor) {
    if (cursor == nullptr || *cursor == nullptr) return nullptr;
    char* start = SkipBlanks(*cursor);
    char* p = start;
    for (;;) {
        // Also refuses a comma with no name behind it. Nothing has been written yet, so the line
        // stays whole.
        if (!IsIdentStart(*p)) return nullptr;
        while (IsIdentChar(*p)) ++p;
        char* afterIdent = p;
        p = SkipBlanks(p);
        if (*p == ',') {
            p = SkipBlanks(p + 1);
            continue;
        }
        if (*p == '\0') {
            *cursor = p;
            if (afterIdent != p) *afterIdent = '\0';
            return start;
        }
        // Something else follows: the list must be set apart from it by a blank.
        if (afterIdent == p) return nullptr;
        *afterIdent = '\0';
        *cursor = p;
        return start;
    }
}

// On an unknown word *value keeps its content; "1" and "0" are not accepted. A null value only
// tests the word.
int32_t Cfg_ParseBool(const char* word, int32_t* value) {
    static const char* const kTrue[] = {"true", "yes", "on", "y"};
    static const char* const kFalse[] = {"false", "no", "off", "n"};
    if (word == nullptr) return 0;
    for (const char* w : kTrue) {
        if (Str_EqualNoCase(word, w)) {
            if (value) *value = 1;
            return 1;
        }
    }
    for (const char* w : kFalse) {
        if (Str_EqualNoCase(word, w)) {
            if (value) *value = 0;
            return 1;
        }
    }
    return 0;
}

// The number is mantissa times ten to the exponent: "-12.50" gives -125 and -1, "1200" gives 12
// and 2. The results are written only on success.
int32_t Cfg_ParseDecimal(int32_t* mantissa, int32_t* exponent, const char* text) {
    if (Util_IsBadPtr(mantissa) || Util_IsBadPtr(exponent) || Util_IsBadPtr(text)) return 0;
    const char* p = text;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    // The digits as written: [first, last) without leading zeros; the exponent counts the
    // digits behind the point.
    const char* first = nullptr;
    const char* last = nullptr;
    bool point = false;
    int32_t e = 0;
    for (; *p; ++p) {
        if (Ascii_IsDigit(*p)) {
            if (first == nullptr && *p != '0') first = p;
            last = p + 1;
            if (point) {
                if (e == INT32_MIN) return 0;
                --e;
            }
        } else if (*p == '.' && !point) {
            point = true;
        } else {
            return 0;
        }
    }
    // Trailing zeros of a nonzero mantissa move into the exponent.
    uint64_t m = 0;
    if (first != nullptr) {
        while (last > first && (last[-1] == '0' || last[-1] == '.')) {
            if (last[-1] == '0') {
                if (e == INT32_MAX) return 0;
                ++e;
            }
            --last;
        }
        // A mantissa that does not fit 32 bits is refused rather than wrapped.
        const uint64_t limit = negative ? uint64_t(INT32_MAX) + 1 : uint64_t(INT32_MAX);
        for (const char* d = first; d < last; ++d) {
            if (*d == '.') continue;
            m = m * 10 + uint64_t(*d - '0');
            // Testing after each digit also keeps the 64-bit sum from overflowing, however long
            // the text is.
            if (m > limit) return 0;
        }
    }
    *mantissa = negative ? int32_t(0u - uint32_t(m)) : int32_t(m);
    *exponent = e;
    return 1;
}

// Turns the terminators between word and cursor back into blanks, so that the word can be read
// again: "a", NUL, "b" becomes "a b". It suits words from Cfg_NextToken; a closing quote or brace
// overwritten by the other readers would come back as a blank.
void Cfg_PutBackToken(char* word, char** cursor) {
    if (word == nullptr || cursor == nullptr || *cursor == nullptr || word > *cursor) return;
    for (char* p = word; p < *cursor; ++p) {
        if (*p == '\0') *p = ' ';
    }
    *cursor = word;
}
