/*
 * Turns 8.x address texts and unnamed entries into names and attribute values the XML can carry. A
 * value that has to be an object of its own is written as a finished element through
 * AddAutoXmlObject, and the caller gets back just the name to refer to it. Generated names combine
 * a fixed word with NextAutoObjectNumber and are then checked against the network objects, so a
 * configured object of the same name is not hit. The functions for rules and other entries build
 * names by the same check but leave the model's entry unnamed.
 */
#include "cfgmodel/core/CfgAutoObjects.h"

#include <cstring>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgAutoObjectsSect.h"
#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgmodel/helpers/CfgText.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/interfaces/CFWCfgNetObject.h"
#include "foundation/IpAddress.h"

namespace {

// ASCII letters only; empty text counts as not starting with a letter. This is the test that tells
// an object name from a literal address.
bool StartsWithLetter(const CString& text)
{
    char c = text.IsEmpty() ? '\0' : text[0];
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

CString WithoutBlanks(const char* text)
{
    const char* whole = text ? text : "";
    if (!std::strpbrk(whole, " \t"))
        return CString(whole);  // the usual case: nothing to take out
    CString out;
    for (const char* p = whole; *p; ++p) {
        if (*p != ' ' && *p != '\t')
            out += *p;
    }
    return out;
}

}  // namespace

CString MakeUniqueAutoName(const CString& base, CFWCfgSect* section)
{
    if (!section || !section->FindItemInherited(base, true))
        return base;
    CString candidate;
    for (long i = 0;; ++i) {
        candidate.Format("%s_%ld", static_cast<const char*>(base), i);
        if (!section->FindItemInherited(candidate, true))
            return candidate;
    }
}

CString MakeUniqueAutoName(const CString& base, CFWCfg* document)
{
    return MakeUniqueAutoName(base, document ? document->FindSection("NETOBJECTS") : nullptr);
}

// The fallback depends on the entry's position, not on the running number, so asking again gives
// the same name as long as the section is unchanged. The third entry, unnamed, gives
// "<element>_3".
CString XmlNameOf(const CFWCfgItem* entry, const char* element)
{
    CString name = entry->GetName();
    CFWCfgSect* section = entry->GetSection();
    if (!name.IsEmpty() || !section)
        return name;
    CString base;
    base.Format("%s_%d", element, section->IndexOfItem(entry) + 1);
    return MakeUniqueAutoName(base, section);
}

// Each generated name uses up a running number, so a second call for the same unnamed rule gives
// another name; keep the result if it is needed twice.
CString RuleXmlName(const CFWCfgItem* rule, const char* element)
{
    CString name = rule->GetName();
    if (name.IsEmpty())
        name.Format("%s_%ld", element, NextAutoObjectNumber());
    CFWCfgSect* section = rule->GetSection();
    // The suffix is put on this fixed base, so retries do not pile up: "Web" becomes "Web_7", then
    // "Web_8", not "Web_7_8".
    const CString base = name;
    while (section && section->IsNameUsed(name, true, rule))
        name.Format("%s_%ld", static_cast<const char*>(base), NextAutoObjectNumber());
    return name;
}

CString AddAutoNetObject(const char* text, CFWCfg* document, bool keepLiterals)
{
    CString value = WithoutBlanks(text);
    if (value.IsEmpty() || !document)
        return value;
    // The comma is looked for before the first letter, because a list such as "hostA,hostB" also
    // starts with a letter but needs a group.
    bool list = value.Find(',') >= 0;
    if (!list && StartsWithLetter(value))
        return value;
    if (!list && keepLiterals)
        return value;
    CString base;
    base.Format("AutoNetobject_%ld", NextAutoObjectNumber());
    CString name = MakeUniqueAutoName(base, document);
    // Names and addresses keep their bytes; the escape only guards the element.
    CString element;
    if (list)
        element.Format("<IP4Group Name=%s Members=%s />\r\n", static_cast<const char*>(XmlQuote(name)),
                       static_cast<const char*>(XmlQuote(value)));
    else
        element.Format("<IP4Address Name=%s Address=%s />\r\n", static_cast<const char*>(XmlQuote(name)),
                       static_cast<const char*>(XmlQuote(value)));
    AddAutoXmlObject(document, element);
    return name;
}

namespace {

template <class Out>
void AppendNetObjectAttr(Out& xml, const char* attribute, const CFWCfgNetObject* object, bool preferSingle,
                         CFWCfg* document, bool keepLiterals)
{
    if (!object) {
        AppendXmlAttr(xml, attribute, "");
        return;
    }
    // The shown text is the name when it starts with a letter; without blanks and commas
    // it is also the value.
    const char* name = object->GetNameSz();
    const char first = name ? *name : '\0';
    if ((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z')) {
        // Wider than the blanks WithoutBlanks removes: a name with any such character, or a comma,
        // takes the general path at the end.
        if (!std::strpbrk(name, " \t\n\v\f\r,")) {
            AppendXmlAttr(xml, attribute, name);
            // Without keepLiterals a literal has to become a generated object, which is left to
            // the general path, as are raw texts, comments and groups.
            return;
        }
    } else if (keepLiterals && !fl::AsciiSpace(first) && !object->HasRawText() && !object->IsComment() &&
               !object->IsGroup()) {
        // Otherwise an address or range object shows its literal, which is kept without
        // its blanks.
        char literal[64];
        if (preferSingle && object->IsSingleAddress()) {
            Ip_ToText(literal, sizeof literal, object->GetRange().first);
        } else {
            const IpRange range = object->GetRange();
            Ip_RangeToText(literal, sizeof literal, &range, 1);
        }
        // Compacts in place; the write position never passes the read position, so no second
        // buffer is needed.
        char* kept = literal;
        for (const char* p = literal; *p; ++p) {
            if (*p != ' ' && *p != '\t')
                *kept++ = *p;
        }
        *kept = '\0';
        if (*literal && !std::strchr(literal, ',')) {
            AppendXmlAttr(xml, attribute, literal);
            return;
        }
    }
    AppendXmlAttr(xml, attribute, AddAutoNetObject(object->GetDisplayText(preferSingle), document, keepLiterals));
}

}  // namespace

void AppendXmlNetObjectAttr(CString& xml, const char* attribute, const CFWCfgNetObject* object, bool preferSingle,
                            CFWCfg* document, bool keepLiterals)
{
    AppendNetObjectAttr(xml, attribute, object, preferSingle, document, keepLiterals);
}

void AppendXmlNetObjectAttr(std::string& xml, const char* attribute, const CFWCfgNetObject* object,
                            bool preferSingle, CFWCfg* document, bool keepLiterals)
{
    AppendNetObjectAttr(xml, attribute, object, preferSingle, document, keepLiterals);
}

CString AddAutoHAAddress(const char* node0, const char* node1, CFWCfg* document, int flags)
{
    CString a0(node0);
    CString a1(node1);
    a0.Trim();
    a1.Trim();
    if (a0.IsEmpty())
        a0 = a1 == "127.0.0.1" ? "127.0.0.3" : "127.0.0.1";
    if (a1.IsEmpty())
        a1 = a0 == "127.0.0.2" ? "127.0.0.4" : "127.0.0.2";
    if (a0 == "127.0.0.1" && a1 == "127.0.0.1")
        a0 = "127.0.0.2";
    // For a cluster member, names are replaced by the addresses of their objects; a name that
    // finds no network object stays as it is.
    if ((flags & CFGWRITE_CLUSTER_MEMBER) && document) {
        for (CString* address : {&a0, &a1}) {
            if (!StartsWithLetter(*address))
                continue;
            auto* object = dynamic_cast<CFWCfgNetObject*>(document->FindNetObjectByName(*address, true));
            if (!object)
                continue;
            if (object->IsSingleAddress()) {
                *address = object->GetSingleIPText();
            } else {
                IpRange range = object->GetRange();
                char buffer[64];
                *address = Ip_RangeToText(buffer, sizeof buffer, &range, 1);
            }
        }
    }
    CString base;
    base.Format("AutoIP4HAAddress_%ld", NextAutoObjectNumber());
    CString name = MakeUniqueAutoName(base, document);
    CString element;
    element.Format("<IP4HAAddress Name=%s Address.0=%s Address.1=%s />\r\n", static_cast<const char*>(XmlQuote(name)),
                   static_cast<const char*>(XmlQuote(a0)), static_cast<const char*>(XmlQuote(a1)));
    AddAutoXmlObject(document, element);
    return name;
}

// Returns the name of the "<interface>net" object if it fits, else the network as range text.
// Empty when the interface, its document or either object is missing.
CString AddAutoNetwork(CFWCfgItem* iface, CFWCfgNetObject* address, CFWCfgNetObject* network)
{
    CFWCfg* document = iface ? iface->GetDocument() : nullptr;
    if (!iface || !document || !address || !network)
        return CString();
    IpRange addressRange = address->GetRange();
    IpRange networkRange = network->GetRange();
    // 8.x finds the object in any letters; 9.x resolves names exactly, so the attribute names the
    // object as its element is named (its name in the XML pass), not as it was looked up.
    auto* named = dynamic_cast<CFWCfgNetObject*>(document->FindNetObjectByName(iface->GetName() + "net", true));
    // The name alone is not enough: the object must also hold both the interface's address and the
    // start of the network.
    if (named && !named->IsGroup() && named->Contains(addressRange.first) && named->Contains(networkRange.first))
        return named->GetName();
    // From the network's first address with its trailing one bits cleared, to its last. For
    // a broadcast address no more bits are cleared than the block needs to hold the
    // interface's address: 192.168.5.1 with 192.168.5.255 is 192.168.5.0/24, not the /23
    // that the odd octet would allow.
    uint32_t low = Ip_ToHost(networkRange.first);
    uint32_t own = Ip_ToHost(addressRange.first);
    int ones = 0;
    while (ones < 32 && ((low >> ones) & 1u))
        ++ones;
    int bits = ones;
    if (networkRange.first == networkRange.last && own < low) {
        bits = 0;
        while (bits < ones && (own >> bits) != (low >> bits))
            ++bits;
    }
    low = bits >= 32 ? 0 : (low >> bits) << bits;
    IpRange range{Ip_FromHost(low), networkRange.last};
    return CString(Ip_RangeToTextTemp(&range, 1));
}
