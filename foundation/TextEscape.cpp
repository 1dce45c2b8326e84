/*
 * Copies text byte by byte, writing control bytes as visible hexadecimal escapes.
 */
#include "foundation/TextEscape.h"

std::string TextEscape_Controls(std::string_view text, unsigned flags) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // Unsigned, so that bytes from 0x80 up do not turn negative and pass for controls.
        const unsigned char c = static_cast<unsigned char>(ch);
        const bool control = c < 0x20 || c == 0x7F;
        const bool line = c == '\t' || c == '\r' || c == '\n';
        if (!control || (line && (flags & TEXTESCAPE_KEEP_LINES))) {
            out.push_back(ch);
            continue;
        }
        out += "\\x";
        // High half first: 0x1B gives 1, then B.
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
    return out;
}
