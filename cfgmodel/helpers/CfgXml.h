// XML text of the converter: attribute values escaped by the project's one escape
// (foundation/XmlText.h), which this adds the entry's WARNING to, and text made safe for XML
// comments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/CString.h"

class CFWCfgItem;

// Copies the text into the buffer with every character of the entity table replaced by
// its entity; an entity that does not fit is not started. C0 control characters other
// than TAB, CR and LF are left out (XML has no form for them). The output is terminated
// whenever the size is not 0. Answers 2 when text or buffer is missing, 1 when the size
// is 0 or the output ran out of room, 0 when the whole text was written.
int XmlEscape(char* output, size_t size, const char* text, size_t length);

// The text escaped with the entity table, of any length. Left-out control characters
// file one WARNING naming the entry (or the entry being written, see CfgMessages.h).
CString XmlEscapeText(const CString& text, const CFWCfgItem* entry = nullptr);

// The escaped text between double quotes.
CString XmlQuote(const CString& text);
// "\"%ld\"".
CString XmlQuoteInt(int32_t value);

// "name=\"value\" " with the value escaped (one attribute of an entry element).
CString XmlAttr(const char* name, const CString& value);
// "name=\"%ld\" ".
CString XmlIntAttr(const char* name, int32_t value);
// The same attributes appended to an entry's text, without a string of their own; or to an
// element put together in a std::string first, which the entry's text then takes at once.
// (Inline, so that the length of a literal name is known where it is written.)
void AppendXmlAttrText(CString& out, std::string_view name, std::string_view value);
void AppendXmlAttrText(std::string& out, std::string_view name, std::string_view value);
void AppendXmlIntAttrText(CString& out, std::string_view name, int32_t value);
void AppendXmlIntAttrText(std::string& out, std::string_view name, int32_t value);
// The decimal digits of a number, without a format call, for text put together piece by piece.
class DecimalDigits {
public:
    explicit DecimalDigits(long long value);
    std::string_view View() const { return std::string_view(m_digits, m_length); }

private:
    char m_digits[24];
    size_t m_length;
};

inline std::string_view XmlAttrName(const char* text) { return text ? std::string_view(text) : std::string_view(); }
inline void AppendXmlAttr(CString& out, const char* name, const CString& value)
{
    AppendXmlAttrText(out, XmlAttrName(name), value.View());
}
inline void AppendXmlAttr(CString& out, const char* name, const char* value)
{
    AppendXmlAttrText(out, XmlAttrName(name), XmlAttrName(value));
}
inline void AppendXmlIntAttr(CString& out, const char* name, int32_t value)
{
    AppendXmlIntAttrText(out, XmlAttrName(name), value);
}
inline void AppendXmlAttr(std::string& out, const char* name, const CString& value)
{
    AppendXmlAttrText(out, XmlAttrName(name), value.View());
}
inline void AppendXmlAttr(std::string& out, const char* name, const char* value)
{
    AppendXmlAttrText(out, XmlAttrName(name), XmlAttrName(value));
}
inline void AppendXmlIntAttr(std::string& out, const char* name, int32_t value)
{
    AppendXmlIntAttrText(out, XmlAttrName(name), value);
}

// 9.x integers are signed 32-bit, so the model's unsigned values are never cast into one (a
// value above 2^31 would come out negative: refused, or disabling its object). Every writer of
// an unsigned value goes through these two, with the schema's maximum of the attribute:
// - a counter or limit above the maximum is written as the maximum, with a WARNING naming the
//   entry, the attribute and the value;
// - a key or identifier above the maximum cannot be held: it is left out of the element, with
//   an ERROR naming the entry, the attribute and the value (the object then has the schema's
//   default, which the ERROR tells the user to correct). The answer is whether it was written.
constexpr int32_t kXmlIntMax = 2147483647;
int32_t XmlLimitValue(const char* name, uint64_t value, const CFWCfgItem* entry, int32_t maximum = kXmlIntMax);
void AppendXmlLimitAttr(std::string& out, const char* name, uint64_t value, const CFWCfgItem* entry,
                        int32_t maximum = kXmlIntMax);
void AppendXmlLimitAttr(CString& out, const char* name, uint64_t value, const CFWCfgItem* entry,
                        int32_t maximum = kXmlIntMax);
bool AppendXmlKeyAttr(std::string& out, const char* name, uint64_t value, const CFWCfgItem* entry,
                      int32_t maximum = kXmlIntMax);
bool AppendXmlKeyAttr(CString& out, const char* name, uint64_t value, const CFWCfgItem* entry,
                      int32_t maximum = kXmlIntMax);

// The text of one element while it is put together, appended to the section's text by Flush
// (the section's text grows once per element).
class XmlElementText {
public:
    XmlElementText() = default;
    XmlElementText(const XmlElementText&) = delete;
    XmlElementText& operator=(const XmlElementText&) = delete;

    std::string& Text() { return m_text; }
    void Flush(CString& out);

private:
    std::string m_text;
};

// Text for an XML comment: no "--" inside ("- -" instead), no '-' at the end, no C0
// control characters but TAB, CR and LF.
CString XmlCommentText(const CString& text);
