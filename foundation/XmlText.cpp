/*
 * Turns text of uncertain encoding into UTF-8 that can stand in XML text or comments. Input that
 * is valid UTF-8 is kept, and anything else is read wholly as Windows-1252. Escaping copies the
 * leading plain run, then takes the rest through encoding, control removal and the entity table in
 * that order. The bounded variant escapes into a string first and then cuts it between whole
 * pieces.
 */
#include "foundation/XmlText.h"

#include <cstdint>
#include <cstring>

namespace {

// Windows-1252 code points of 0x80-0x9F; the unassigned bytes keep their own number.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

struct XmlEntity {
    char character;
    const char* text;
};

// PlainBytes and XmlText_Entity both read this table, so a character added here leaves the plain
// run and gets its entity together. Entries must be ASCII, because the escape compares single
// bytes of UTF-8.
constexpr XmlEntity kEntities[] = {
    {'&', "&amp;"}, {'<', "&lt;"},   {'>', "&gt;"},   {'\'', "&apos;"},
    {'"', "&quot;"}, {'\r', "&#13;"}, {'\n', "&#10;"}, {'#', "&num;"},
};

// Bytes the escape copies as they stand: printable ASCII and TAB, but the entity table's.
struct PlainBytes {
    bool plain[256] = {};
    constexpr PlainBytes()
    {
        for (int c = 0x20; c < 0x7F; ++c)
            plain[c] = true;
        plain[static_cast<unsigned char>('\t')] = true;
        // Runs last, since it clears marks the range loop has set, such as the one for '&'.
        for (const XmlEntity& entity : kEntities)
            plain[static_cast<unsigned char>(entity.character)] = false;
    }
};
constexpr PlainBytes kPlainBytes;

// Three bytes are enough: the code points come from a single byte or from kCp1252High, whose
// largest is 0x2122. For example 0x20AC becomes E2 82 AC.
void AppendCodePoint(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool IsAscii(std::string_view text)
{
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// Calls sink(piece) with the text in UTF-8, without copying text that needs no step.
template <class Sink>
void WithUtf8(std::string_view text, Sink sink)
{
    if (IsAscii(text) || XmlText_IsUtf8(text)) {
        sink(text);
        return;
    }
    // The piece handed on points into this local string, so the sink must not keep it after
    // returning.
    std::string converted = XmlText_ToUtf8(text);
    sink(std::string_view(converted));
}

}  // namespace

bool XmlText_IsUtf8(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t length;
        uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            cp = c & 0x07;
        } else {
            return false;  // continuation byte, overlong lead (C0, C1) or beyond F4
        }
        // A sequence cut off by the end of the text is invalid; i is below n here, so the
        // subtraction cannot wrap.
        if (n - i < length)
            return false;
        for (size_t k = 1; k < length; ++k) {
            unsigned char t = p[i + k];
            if ((t & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        // Refuses overlong forms, surrogates and values past the Unicode range: E0 80 80 decodes
        // to 0, which is under the 0x800 floor for three bytes.
        if ((length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

void XmlText_AppendCp1252(std::string& out, unsigned char byte)
{
    uint32_t cp = byte < 0xA0 ? (byte < 0x80 ? byte : kCp1252High[byte - 0x80]) : byte;
    AppendCodePoint(out, cp);
}

std::string XmlText_ToUtf8(std::string_view text)
{
    if (IsAscii(text) || XmlText_IsUtf8(text))
        return std::string(text);
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    for (char c : text)
        XmlText_AppendCp1252(out, static_cast<unsigned char>(c));
    return out;
}

const char* XmlText_Entity(char c)
{
    for (const XmlEntity& entity : kEntities) {
        if (entity.character == c)
            return entity.text;
    }
    return nullptr;
}

bool XmlText_IsForbiddenControl(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    return u < 0x20 && c != '\t' && c != '\r' && c != '\n';
}

size_t XmlText_PlainLength(std::string_view text)
{
    size_t plain = 0;
    while (plain < text.size() && kPlainBytes.plain[static_cast<unsigned char>(text[plain])])
        ++plain;
    return plain;
}

void XmlText_AppendEscaped(std::string& out, std::string_view text, bool* dropped)
{
    // The plain run at the start is copied whole: an ASCII prefix changes neither the UTF-8
    // check of the encoding step nor any byte of the rest.
    const size_t plain = XmlText_PlainLength(text);
    out.append(text.data(), plain);
    if (plain == text.size())
        return;
    text.remove_prefix(plain);
    WithUtf8(text, [&](std::string_view utf8) {
        out.reserve(out.size() + utf8.size() + 16);
        for (char c : utf8) {
            // Testing single bytes is enough, as lead and continuation bytes are all 0x80 or above
            // and match neither a control nor an entity.
            if (XmlText_IsForbiddenControl(c)) {
                // The flag is set but never cleared here, so the caller initialises it and may
                // gather over several calls.
                if (dropped)
                    *dropped = true;
                continue;
            }
            if (const char* entity = XmlText_Entity(c))
                out += entity;
            else
                out += c;
        }
    });
}

bool XmlText_EscapeInto(char* output, size_t size, std::string_view text, size_t* written)
{
    std::string escaped;
    XmlText_AppendEscaped(escaped, text, nullptr);
    // The longest start of whole pieces that fits: an entity runs from '&' to ';', a
    // character of several bytes from its lead byte over its continuation bytes.
    size_t used = 0;
    for (size_t i = 0; i < escaped.size();) {
        size_t piece = 1;
        const unsigned char lead = static_cast<unsigned char>(escaped[i]);
        // Every '&' in the escaped text starts an entity, a literal one having become &amp;, so
        // the search for ';' succeeds.
        if (lead == '&')
            piece = escaped.find(';', i) + 1 - i;
        else if (lead >= 0xC0)
            piece = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        // The extra 1 is the terminator: ab&amp; needs 7 + 1 bytes, so a size of 8 takes it whole
        // and a size of 7 keeps only ab.
        if (used + piece + 1 > size)
            break;
        used += piece;
        i += piece;
    }
    std::memcpy(output, escaped.data(), used);
    output[used] = '\0';
    if (written)
        *written = used;
    return used == escaped.size();
}

std::string XmlText_Comment(std::string_view text)
{
    std::string out;
    WithUtf8(text, [&](std::string_view utf8) {
        out.reserve(utf8.size() + 4);
        for (char c : utf8) {
            if (XmlText_IsForbiddenControl(c))
                continue;
            // XML forbids two hyphens in a row inside a comment. Looking at the output rather than
            // the input also parts hyphens that become neighbours when a control between them is
            // dropped.
            if (c == '-' && !out.empty() && out.back() == '-')
                out += ' ';
            out += c;
        }
    });
    // A hyphen at the end would run into the closing --> and form a forbidden double hyphen.
    if (!out.empty() && out.back() == '-')
        out += ' ';
    return out;
}
