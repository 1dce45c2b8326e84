/*
 * Makes text fit for XML attributes and comments. XmlEscape fills a caller's buffer, while
 * XmlEscapeText builds a string and files a warning if it had to drop characters; both use the
 * same entity table and control filter, so they agree as long as the buffer is large enough.
 * Comment text gets no entities, only its hyphens are kept apart.
 */
#include "cfgmodel/CfgXml.h"

#include <cstring>
#include <string>

#include "cfgmodel/CfgMessages.h"

namespace {

struct XmlEntity {
    char character;
    const char* text;
};

// The first row whose character matches wins.
constexpr XmlEntity kEntities[] = {
    {'&', "&amp;"}, {'<', "&lt;"},   {'>', "&gt;"},   {'\'', "&apos;"},
    {'"', "&quot;"}, {'\r', "&#13;"}, {'\n', "&#10;"}, {'#', "&num;"},
};

const char* EntityFor(char c)
{
    for (const XmlEntity& entity : kEntities) {
        if (entity.character == c)
            return entity.text;
    }
    return nullptr;
}

// Characters XML 1.0 cannot carry at all, not even as references.
bool IsForbiddenControl(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    return u < 0x20 && c != '\t' && c != '\r' && c != '\n';
}

}  // namespace

int XmlEscape(char* output, size_t size, const char* text, size_t length)
{
    // The answer is 0 for the whole text, 1 for a cut one and 2 for a null pointer.
    if (!output || !text)
        return 2;
    if (size == 0)
        return 1;
    size_t used = 0;
    for (size_t i = 0; i < length; ++i) {
        char c = text[i];
        if (IsForbiddenControl(c))
            continue;
        const char* entity = EntityFor(c);
        size_t pieceLength = entity ? std::strlen(entity) : 1;
        // A piece goes in whole or not at all, with room kept for the terminator. For "ab&" the
        // five-character entity needs a size of 2 + 5 + 1 = 8; with 7 the output is "ab".
        if (used + pieceLength + 1 > size) {
            output[used] = '\0';
            return 1;
        }
        if (entity)
            std::memcpy(output + used, entity, pieceLength);
        else
            output[used] = c;
        used += pieceLength;
    }
    output[used] = '\0';
    return 0;
}

CString XmlEscapeText(const CString& text, const CFWCfgItem* entry)
{
    std::string out;
    out.reserve(static_cast<size_t>(text.GetLength()) + 16);
    bool dropped = false;
    for (char c : text.View()) {
        if (IsForbiddenControl(c)) {
            dropped = true;
            continue;
        }
        if (const char* entity = EntityFor(c))
            out += entity;
        else
            out += c;
    }
    if (dropped) {
        // Without an entry the warning names the item of the innermost CfgWritingItemScope, or
        // "<unnamed>" outside of one.
        const CFWCfgItem* named = entry ? entry : GetCfgWritingItem();
        AddCfgMessageOnce(CFGMSG_WARNING, GetCfgItemName(named) +
                                              ": control characters were left out of the XML output");
    }
    return CString(std::string_view(out));
}

CString XmlQuote(const CString& text)
{
    return CString("\"") + XmlEscapeText(text) + "\"";
}

CString XmlQuoteInt(int32_t value)
{
    CString quoted;
    quoted.Format("\"%ld\"", static_cast<long>(value));
    return quoted;
}

CString XmlCommentText(const CString& text)
{
    std::string out;
    out.reserve(static_cast<size_t>(text.GetLength()) + 4);
    for (char c : text.View()) {
        if (IsForbiddenControl(c))
            continue;
        // XML allows no double hyphen inside a comment, so "a--b" becomes "a- -b". Testing the
        // output rather than the input also catches hyphens that meet because a control character
        // between them was dropped.
        if (c == '-' && !out.empty() && out.back() == '-')
            out += ' ';
        out += c;
    }
    if (!out.empty() && out.back() == '-')
        out += ' ';
    return CString(std::string_view(out));
}
