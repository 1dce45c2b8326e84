#include "cfgmodel/helpers/CfgXml.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "foundation/XmlText.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

int XmlEscape(char* output, size_t size, const char* text, size_t length)
{
    if (!output || !text)
        return 2;
    if (size == 0)
        return 1;
    const std::string utf8 = XmlText_ToUtf8(std::string_view(text, length));
    size_t used = 0;
    for (size_t i = 0; i < utf8.size();) {
        char c = utf8[i];
        if (XmlText_IsForbiddenControl(c)) {
            ++i;
            continue;
        }
        const char* entity = XmlText_Entity(c);
        // A multi-byte character is written whole or not at all.
        size_t pieceLength = 1;
        if (entity) {
            pieceLength = std::strlen(entity);
        } else {
            unsigned char lead = static_cast<unsigned char>(c);
            pieceLength = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        }
        if (used + pieceLength + 1 > size) {
            output[used] = '\0';
            return 1;
        }
        std::memcpy(output + used, entity ? entity : utf8.data() + i, pieceLength);
        used += pieceLength;
        i += entity ? 1 : pieceLength;
    }
    output[used] = '\0';
    return 0;
}

namespace {

// Bytes the escape copies as they stand: printable ASCII and TAB, but the entity table's.
struct PlainBytes {
    bool plain[256] = {};
    constexpr PlainBytes()
    {
        for (int c = 0x20; c < 0x7F; ++c)
            plain[c] = true;
        plain[static_cast<unsigned char>('\t')] = true;
        for (char c : {'&', '<', '>', '\'', '"', '#'})
            plain[static_cast<unsigned char>(c)] = false;
    }
};
constexpr PlainBytes kPlainBytes;

// The length of the plain run at the start of the text.
size_t PlainPrefix(std::string_view text)
{
    size_t plain = 0;
    while (plain < text.size() && kPlainBytes.plain[static_cast<unsigned char>(text[plain])])
        ++plain;
    return plain;
}

#if defined(__SSE2__)
// Lanes that may not be plain: below 0x20 or above 0x7E (TAB among them, which is plain)
// and the entity table's " # & ' < >, found in pairs by one bit ("#, &', <>).
inline int MaybeNotPlain(__m128i bytes)
{
    const __m128i low = _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20));  // 0x80-0xFF are negative
    const __m128i del = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x7F));
    const __m128i quotes = _mm_cmpeq_epi8(_mm_or_si128(bytes, _mm_set1_epi8(0x01)), _mm_set1_epi8(0x23));
    const __m128i amp = _mm_cmpeq_epi8(_mm_or_si128(bytes, _mm_set1_epi8(0x01)), _mm_set1_epi8(0x27));
    const __m128i angle = _mm_cmpeq_epi8(_mm_or_si128(bytes, _mm_set1_epi8(0x02)), _mm_set1_epi8(0x3E));
    return _mm_movemask_epi8(
        _mm_or_si128(_mm_or_si128(low, del), _mm_or_si128(quotes, _mm_or_si128(amp, angle))));
}

inline __m128i Load8(const char* at)
{
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
}

inline int Load4(const char* at)
{
    int32_t word;
    std::memcpy(&word, at, 4);
    return word;
}
#endif

// Copies a short text without a library call: words that overlap at the end, or for 1 to 3
// bytes the first, middle and last byte.
inline void CopyShort(char* to, const char* from, size_t size)
{
    if (size >= 8) {
        for (size_t i = 0; i + 8 < size; i += 8)
            std::memcpy(to + i, from + i, 8);
        std::memcpy(to + size - 8, from + size - 8, 8);
    } else if (size >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + size - 4, from + size - 4, 4);
    } else if (size) {
        to[0] = from[0];
        to[size / 2] = from[size / 2];
        to[size - 1] = from[size - 1];
    }
}

// Whether every byte of the text is plain. Texts of 8 bytes and more are looked at 16 bytes
// at a time (the last block, or the two halves of a short text, overlapping); a block with a
// byte that may not be plain sends the text through the table, which decides.
bool AllPlain(std::string_view text)
{
    const char* at = text.data();
    const size_t size = text.size();
#if defined(__SSE2__)
    if (size >= 16) {
        for (size_t i = 0;; i += 16) {
            const size_t from = i + 16 <= size ? i : size - 16;
            if (MaybeNotPlain(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + from))))
                return PlainPrefix(text) == size;
            if (from + 16 == size)
                return true;
        }
    }
    int flagged;
    if (size >= 8) {
        flagged = MaybeNotPlain(_mm_unpacklo_epi64(Load8(at), Load8(at + size - 8)));
    } else if (size >= 4) {
        const __m128i halves = _mm_unpacklo_epi32(_mm_cvtsi32_si128(Load4(at)), _mm_cvtsi32_si128(Load4(at + size - 4)));
        flagged = MaybeNotPlain(halves) & 0xFF;
    } else if (size) {
        // The first, middle and last byte are every byte of a text of 1 to 3.
        const int three = static_cast<unsigned char>(at[0]) | static_cast<unsigned char>(at[size / 2]) << 8 |
                          static_cast<unsigned char>(at[size - 1]) << 16;
        flagged = MaybeNotPlain(_mm_cvtsi32_si128(three)) & 0x7;
    } else {
        return true;
    }
    return !flagged || PlainPrefix(text) == size;
#else
    return PlainPrefix(text) == size;
#endif
}

// Appends the escaped text; dropped control characters are reported once for the entry.
// The plain ASCII run at its start is copied whole: the encoding step and the escape of the
// rest come out the same without it (an ASCII prefix changes neither the UTF-8 check nor
// any byte).
void AppendEscaped(std::string& out, std::string_view text, const CFWCfgItem* entry)
{
    const size_t plain = PlainPrefix(text);
    out.append(text.data(), plain);
    if (plain == text.size())
        return;
    text.remove_prefix(plain);
    bool dropped = false;
    XmlText_AppendEscaped(out, text, &dropped);
    if (dropped) {
        const CFWCfgItem* named = entry ? entry : GetCfgWritingItem();
        AddCfgMessageOnce(CFGMSG_WARNING, GetCfgItemName(named) +
                                              ": control characters were left out of the XML output");
    }
}

}  // namespace

CString XmlEscapeText(const CString& text, const CFWCfgItem* entry)
{
    if (PlainPrefix(text.View()) == static_cast<size_t>(text.GetLength()))
        return text;
    std::string out;
    AppendEscaped(out, text.View(), entry);
    return CString(std::move(out));
}

CString XmlQuote(const CString& text)
{
    std::string out = "\"";
    AppendEscaped(out, text.View(), nullptr);
    out += '"';
    return CString(std::move(out));
}

CString XmlQuoteInt(int32_t value)
{
    std::string out = "\"";
    out += std::to_string(value);
    out += '"';
    return CString(std::move(out));
}

CString XmlCommentText(const CString& text)
{
    // Printable ASCII without '-' stands in a comment as it is.
    const std::string_view view = text.View();
    if (std::all_of(view.begin(), view.end(), [](char c) { return c >= 0x20 && c < 0x7F && c != '-'; }))
        return text;
    return CString(std::string_view(XmlText_Comment(text.View())));
}

namespace {

// One writer for both kinds of output text.
template <class Text>
void AppendEntryState(Text& out, const CFWCfgItem* entry)
{
    if (!entry)
        return;
    if (entry->IsDisabled())
        out += std::string_view(" disabled=\"1\" ");
    if (const long group = entry->GetCommentGroup()) {
        out += std::string_view("CommentGroup=\"");
        out += DecimalDigits(group).View();
        out += std::string_view("\" ");
    }
}

}  // namespace

void AppendXmlEntryState(CString& out, const CFWCfgItem* entry) { AppendEntryState(out, entry); }

void AppendXmlEntryState(std::string& out, const CFWCfgItem* entry) { AppendEntryState(out, entry); }

namespace {

struct ElementTexts {
    std::vector<std::unique_ptr<std::string>> texts;
    size_t used = 0;
};

ElementTexts& LentElementTexts()
{
    thread_local ElementTexts texts;
    return texts;
}

std::string& LendElementText()
{
    ElementTexts& lent = LentElementTexts();
    if (lent.used == lent.texts.size())
        lent.texts.push_back(std::make_unique<std::string>());
    std::string& text = *lent.texts[lent.used++];
    text.clear();
    return text;
}

}  // namespace

XmlElementText::XmlElementText() : m_text(LendElementText()) {}

XmlElementText::~XmlElementText() { --LentElementTexts().used; }

void XmlElementText::Flush(CString& out)
{
    out += std::string_view(m_text);
    m_text.clear();
}

CString XmlEntryStateAttributes(const CFWCfgItem* entry)
{
    CString attributes;
    AppendXmlEntryState(attributes, entry);
    return attributes;
}

namespace {

void AppendAttr(std::string& out, std::string_view name, std::string_view value)
{
    out += name;
    out += "=\"";
    AppendEscaped(out, value, nullptr);
    out += "\" ";
}

// An attribute is put together here and then appended: the entry's text grows once.
std::string& AttrScratch()
{
    thread_local std::string scratch;
    scratch.clear();
    return scratch;
}

// A short attribute with a plain value, put together on the stack: name="value" and its
// length, or 0 when the attribute is long or its value needs the escape.
constexpr size_t kPlainAttrRoom = 256;
size_t PlainAttr(char (&piece)[kPlainAttrRoom], std::string_view name, std::string_view value)
{
    if (name.size() + value.size() + 4 > kPlainAttrRoom || !AllPlain(value))
        return 0;
    char* p = piece;
    CopyShort(p, name.data(), name.size());
    p += name.size();
    *p++ = '=';
    *p++ = '"';
    CopyShort(p, value.data(), value.size());
    p += value.size();
    *p++ = '"';
    *p++ = ' ';
    return static_cast<size_t>(p - piece);
}

}  // namespace

CString XmlAttr(const char* name, const CString& value)
{
    const std::string_view text = XmlAttrName(name);
    std::string out;
    out.reserve(text.size() + static_cast<size_t>(value.GetLength()) + 4);
    AppendAttr(out, text, value.View());
    return CString(std::move(out));
}

CString XmlIntAttr(const char* name, int32_t value)
{
    std::string out;
    AppendXmlIntAttrText(out, XmlAttrName(name), value);
    return CString(std::move(out));
}

void AppendXmlAttrText(CString& out, std::string_view name, std::string_view value)
{
    char piece[kPlainAttrRoom];
    if (const size_t length = PlainAttr(piece, name, value)) {
        out += std::string_view(piece, length);
        return;
    }
    std::string& scratch = AttrScratch();
    AppendAttr(scratch, name, value);
    out += std::string_view(scratch);
}

void AppendXmlAttrText(std::string& out, std::string_view name, std::string_view value)
{
    char piece[kPlainAttrRoom];
    if (const size_t length = PlainAttr(piece, name, value)) {
        out.append(piece, length);
        return;
    }
    AppendAttr(out, name, value);
}

DecimalDigits::DecimalDigits(long long value)
    : m_length(static_cast<size_t>(std::to_chars(m_digits, m_digits + sizeof m_digits, value).ptr - m_digits))
{
}

void AppendXmlIntAttrText(CString& out, std::string_view name, int32_t value)
{
    AppendXmlAttrText(out, name, DecimalDigits(value).View());
}

void AppendXmlIntAttrText(std::string& out, std::string_view name, int32_t value)
{
    AppendXmlAttrText(out, name, DecimalDigits(value).View());
}

namespace {

// Whether the value fits under the maximum; when not, the message of its kind is filed.
bool FitsXmlInt(const char* name, uint64_t value, const CFWCfgItem* entry, int32_t maximum, bool isKey)
{
    if (value <= static_cast<uint64_t>(maximum < 0 ? 0 : maximum))
        return true;
    const CString label = GetCfgItemName(entry);
    const std::string number = std::to_string(value);
    if (isKey) {
        AddCfgMessage(CFGMSG_ERROR, LoadStringFormat(IDS_CFG_VALUE_LEFT_OUT, static_cast<const char*>(label),
                                                     name ? name : "", number.c_str()));
    } else {
        AddCfgMessage(CFGMSG_WARNING, LoadStringFormat(IDS_CFG_VALUE_CAPPED, static_cast<const char*>(label),
                                                       name ? name : "", number.c_str(), static_cast<long>(maximum)));
    }
    return false;
}

}  // namespace

int32_t XmlLimitValue(const char* name, uint64_t value, const CFWCfgItem* entry, int32_t maximum)
{
    return FitsXmlInt(name, value, entry, maximum, false) ? static_cast<int32_t>(value) : maximum;
}

void AppendXmlLimitAttr(std::string& out, const char* name, uint64_t value, const CFWCfgItem* entry, int32_t maximum)
{
    AppendXmlIntAttr(out, name, XmlLimitValue(name, value, entry, maximum));
}

void AppendXmlLimitAttr(CString& out, const char* name, uint64_t value, const CFWCfgItem* entry, int32_t maximum)
{
    AppendXmlIntAttr(out, name, XmlLimitValue(name, value, entry, maximum));
}

bool AppendXmlKeyAttr(std::string& out, const char* name, uint64_t value, const CFWCfgItem* entry, int32_t maximum)
{
    if (!FitsXmlInt(name, value, entry, maximum, true))
        return false;
    AppendXmlIntAttr(out, name, static_cast<int32_t>(value));
    return true;
}

bool AppendXmlKeyAttr(CString& out, const char* name, uint64_t value, const CFWCfgItem* entry, int32_t maximum)
{
    if (!FitsXmlInt(name, value, entry, maximum, true))
        return false;
    AppendXmlIntAttr(out, name, static_cast<int32_t>(value));
    return true;
}
