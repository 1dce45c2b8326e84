/*
 * Builds the XML attribute and comment text of the converter. Attribute builders, for CString and
 * std::string output alike, end in AppendAttr, which escapes the value through AppendEscaped; that
 * is also where left-out control characters become a warning. Numbers are turned into digits by
 * DecimalDigits and then take the same path. Unsigned model values pass FitsXmlInt first, which
 * files a message when a value is too large, and the caller then either caps the value or leaves
 * the attribute out.
 */
#include "cfgmodel/helpers/CfgXml.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <string>
#include <vector>

#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "foundation/XmlText.h"

int XmlEscape(char* output, size_t size, const char* text, size_t length)
{
    // Tested before the size, so a missing buffer answers 2 even when the size is 0.
    if (!output || !text)
        return 2;
    if (size == 0)
        return 1;
    return XmlText_EscapeInto(output, size, std::string_view(text, length), nullptr) ? 0 : 1;
}

namespace {

// Appends the escaped text; dropped control characters are reported once for the entry.
void AppendEscaped(std::string& out, std::string_view text, const CFWCfgItem* entry)
{
    bool dropped = false;
    XmlText_AppendEscaped(out, text, &dropped);
    if (dropped) {
        // Callers such as XmlQuote and AppendAttr have no entry to pass, so the item being written
        // is named instead.
        const CFWCfgItem* named = entry ? entry : GetCfgWritingItem();
        AddCfgMessageOnce(CFGMSG_WARNING, GetCfgItemName(named) +
                                              ": control characters were left out of the XML output");
    }
}

}  // namespace

CString XmlEscapeText(const CString& text, const CFWCfgItem* entry)
{
    // A text that is plain over its whole length is handed back as it is, without an escape pass
    // or a message.
    if (XmlText_PlainLength(text.View()) == static_cast<size_t>(text.GetLength()))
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
    // A single '-' already takes the slower path, since it may be half of "--" or the last
    // character. Bytes above 0x7F fail the test whether char is signed or not, and an empty text
    // passes it.
    if (std::all_of(view.begin(), view.end(), [](char c) { return c >= 0x20 && c < 0x7F && c != '-'; }))
        return text;
    return CString(std::string_view(XmlText_Comment(text.View())));
}

void XmlElementText::Flush(CString& out)
{
    // Clearing after the append lets the same object build the next element without repeating this
    // one.
    out += std::string_view(m_text);
    m_text.clear();
}

namespace {

// The name is written unescaped, so it must already be a valid attribute name. The blank at the
// end lets attributes follow one another directly.
void AppendAttr(std::string& out, std::string_view name, std::string_view value)
{
    out += name;
    out += "=\"";
    AppendEscaped(out, value, nullptr);
    out += "\" ";
}

}  // namespace

CString XmlAttr(const char* name, const CString& value)
{
    const std::string_view text = XmlAttrName(name);
    std::string out;
    // The 4 covers the equals sign, two quotes and the closing blank; the string grows further
    // only when escaping lengthens the value.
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
    // Put together apart and then appended: the entry's text grows once.
    std::string attribute;
    AppendAttr(attribute, name, value);
    out += std::string_view(attribute);
}

void AppendXmlAttrText(std::string& out, std::string_view name, std::string_view value)
{
    AppendAttr(out, name, value);
}

// The longest value, -9223372036854775808, takes 20 characters, so 24 are enough. No NUL is
// written, so the digits must be read through View().
DecimalDigits::DecimalDigits(long long value)
    : m_length(static_cast<size_t>(std::to_chars(m_digits, m_digits + sizeof m_digits, value).ptr - m_digits))
{
}

void AppendXmlIntAttrText(CString& out, std::string_view name, int32_t value)
{
    // The view points into the temporary, which lives until this call returns; it must not be kept
    // longer.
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
    // Compared as unsigned 64-bit, so 3000000000 is seen as too large instead of turning negative.
    // A negative maximum counts as 0.
    if (value <= static_cast<uint64_t>(maximum < 0 ? 0 : maximum))
        return true;
    const CString label = GetCfgItemName(entry);
    const std::string number = std::to_string(value);
    // The arguments go through C varargs, hence the explicit char pointer and long: their types
    // and order must match the format text of each id.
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
    // With the default maximum, 3000000000 comes back as 2147483647 with a warning; 2147483647
    // itself passes without one.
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
    // On refusal the output is left untouched and the error is already filed, so the caller need
    // not report it again.
    if (!FitsXmlInt(name, value, entry, maximum, true))
        return false;
    AppendXmlIntAttr(out, name, static_cast<int32_t>(value));
    return true;
}

bool AppendXmlKeyAttr(CString& out, const char* name, uint64_t value, const CFWCfgItem* entry, int32_t maximum)
{
    if (!FitsXmlInt(name, value, entry, maximum, true))
        return false;
    // The value is at most an int32_t maximum here, so the cast keeps it exactly.
    AppendXmlIntAttr(out, name, static_cast<int32_t>(value));
    return true;
}
