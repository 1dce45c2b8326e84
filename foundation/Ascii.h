// Character classes and case folding of the C utility layer: ASCII only, independent of the
// process locale, and safe for negative `char` values.
#pragma once

inline bool Ascii_IsDigit(int c) { return c >= '0' && c <= '9'; }
inline bool Ascii_IsUpper(int c) { return c >= 'A' && c <= 'Z'; }
inline bool Ascii_IsLower(int c) { return c >= 'a' && c <= 'z'; }
inline bool Ascii_IsAlpha(int c) { return Ascii_IsUpper(c) || Ascii_IsLower(c); }
inline bool Ascii_IsAlnum(int c) { return Ascii_IsAlpha(c) || Ascii_IsDigit(c); }
inline bool Ascii_IsXDigit(int c) {
    return Ascii_IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Blank is the space or the tab only, as every parser of the layer reads it.
inline bool Ascii_IsBlank(int c) { return c == ' ' || c == '\t'; }
// Space, tab, line feed, vertical tab, form feed, carriage return.
inline bool Ascii_IsSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Accepts a `char` (negative or not) or an unsigned byte; other bytes come back unchanged.
inline int Ascii_ToLower(int c) {
    unsigned char b = static_cast<unsigned char>(c);
    return (b >= 'A' && b <= 'Z') ? b + ('a' - 'A') : b;
}
inline int Ascii_ToUpper(int c) {
    unsigned char b = static_cast<unsigned char>(c);
    return (b >= 'a' && b <= 'z') ? b - ('a' - 'A') : b;
}
