/*
 * Copies the text byte by byte and spells out each escaped byte as its high and low hex digit: a
 * newline becomes "\x0A".
 */
#include "foundation/LogText.h"

std::string LogText_Escape(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // Unsigned, so that bytes from 0x80 up, as in UTF-8, do not compare as negative and get
        // escaped.
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c != 0x7F && c != '\\') {
            out.push_back(ch);
            continue;
        }
        out += "\\x";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
    return out;
}
