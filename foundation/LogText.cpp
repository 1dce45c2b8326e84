#include "foundation/LogText.h"

std::string LogText_Escape(std::string_view text, unsigned flags) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        const bool line = c == '\t' || c == '\r' || c == '\n';
        if ((c >= 0x20 && c != 0x7F && c != '\\') || (line && (flags & LOGTEXT_KEEP_LINES))) {
            out.push_back(ch);
            continue;
        }
        out += "\\x";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
    return out;
}
