// ASCII-only character classes and case folding of the parser, independent of the locale.
#pragma once

#include <cstddef>

inline bool Cfg_IsBlank(char c) { return c == ' ' || c == '\t'; }
inline bool Cfg_IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool Cfg_IsDigit(char c) { return c >= '0' && c <= '9'; }
inline char Cfg_ToLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c; }

// The first n characters of `a` are the whole of `word`, in any case.
inline bool Cfg_EqualsNoCaseN(const char* a, size_t n, const char* word) {
    size_t i = 0;
    for (; i < n && word[i]; ++i) {
        if (Cfg_ToLower(a[i]) != Cfg_ToLower(word[i])) return false;
    }
    return i == n && word[i] == '\0';
}

inline bool Cfg_EqualsNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        if (Cfg_ToLower(*a) != Cfg_ToLower(*b)) return false;
    }
    return *a == *b;
}
