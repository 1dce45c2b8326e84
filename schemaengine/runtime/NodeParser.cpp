/*
 * Reads XML elements through a cursor and turns attribute text into typed values. The base class
 * does the bookkeeping: a table of unread attributes, a flag saying it is filled for the current
 * element, and one pending error that later problems overwrite. The derived class answers the
 * base's virtual calls from an XmlDoc, passing id 0 for the current element. Typed getters all run
 * through one lookup that marks the attribute as read, so the check for unread ones has to come
 * after them.
 */
#include "schemaengine/runtime/NodeParser.h"

#include <cstring>

#include "schemaengine/runtime/DateTime.h"
#include "schemaengine/runtime/Error.h"
#include "schemaengine/runtime/HashTable.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/ValueTypes.h"
#include "schemaengine/runtime/XmlDoc.h"

IndexItem::IndexItem(String* name, String* value, int32_t index)
    : m_name(name), m_value(value), m_index(index) {}

IndexItem::~IndexItem() = default;

// The table may be null if its allocation fails; the methods below test for that, and
// LoadAttributes then leaves the element unmarked.
NodeParser::NodeParser() : m_unread(new HashTable()) {}

NodeParser::~NodeParser() = default;

Error* NodeParser::GetPendingError() { return m_pendingError.Get(); }

bool NodeParser::ClearError() {
    m_pendingError.Reset();
    return true;
}

void NodeParser::SetPendingError(Error* error) { m_pendingError = error; }

RefPtr<NodeParser> NodeParser::FromText(const String* name, const String* text) {
    RefPtr<XmlNodeParser> parser = new XmlNodeParser();
    if (parser == nullptr) {
        return nullptr;
    }
    // Stored before the document is opened, because the document is given the text's bytes and the
    // parser must keep them alive.
    parser->m_text = text;
    const char* docName = name != nullptr ? name->get_Text() : nullptr;
    // A null name goes to the document reader as null; "unknown" serves only the message Open may
    // build. The temporary String lives until the call returns.
    parser->Open(XmlDoc_FromText(docName, text != nullptr ? text->get_Text() : nullptr),
                 name != nullptr ? name : String::FromLiteral("unknown").Get());
    return parser;
}

RefPtr<NodeParser> NodeParser::FromFile(const String* path) {
    RefPtr<XmlNodeParser> parser = new XmlNodeParser();
    if (parser == nullptr) {
        return nullptr;
    }
    // A null path is tried as an empty one, so the failure ends up as a pending error like that of
    // other unreadable files.
    parser->Open(XmlDoc_FromFile(path != nullptr ? path->get_Text() : ""), path);
    return parser;
}

RefPtr<NodeParser> NodeParser::FromFileHandle(const String* name, int file) {
    RefPtr<XmlNodeParser> parser = new XmlNodeParser();
    if (parser == nullptr) {
        return nullptr;
    }
    parser->Open(XmlDoc_FromHandle(name != nullptr ? name->get_Text() : nullptr, file), name);
    return parser;
}

void NodeParser::LoadAttributes() {
    if (m_unread == nullptr) {
        return;
    }
    // Drops what the previous element left unread, so its names cannot be reported against this
    // one.
    m_unread->Clear();
    const int32_t count = get_AttributeCount();
    for (int32_t i = 0; i < count; ++i) {
        RefPtr<IndexItem> item = GetAttributeAt(i);
        if (item == nullptr) {
            continue;
        }
        // Tested before Set, which overwrites: for a="1" a="2" the error is recorded and the table
        // ends with "2".
        if (m_unread->ContainsKey(item->get_Name())) {
            SetPendingError(ErrorXmlAttrDup(item->get_Name(), get_ElementName().Get()));
        }
        m_unread->Set(item->get_Name(), item->get_Value());
    }
    // Arms both the table lookup in FindAttribute and the check in CheckUnreadAttributes, which
    // disarms it again.
    m_loaded = true;
}

void NodeParser::CheckAttributeNames() {
    if (m_unread != nullptr) {
        m_unread->Clear();
    }
    m_loaded = false;
    const int32_t count = get_AttributeCount();
    // Where the reader keeps the names' bytes, they are fetched once and the pairs compared in
    // place (case counts, as SameAttributeNames compares), not fetched again for every pair.
    const char* names[kXmlMaxAttributes];
    // The array has room for kXmlMaxAttributes names. With more attributes than that it stays
    // unused, and each pair goes through SameAttributeNames.
    bool peeked = count <= static_cast<int32_t>(kXmlMaxAttributes);
    // Stops at the first name the reader cannot lend; the partly filled array is then not read.
    for (int32_t i = 0; peeked && i < count; ++i) {
        names[i] = PeekAttributeNameAt(i);
        peeked = names[i] != nullptr;
    }
    auto same = [&](int32_t first, int32_t second) {
        return peeked ? std::strcmp(names[first], names[second]) == 0 : SameAttributeNames(first, second);
    };
    // Compares each name with those before it and stops at the first match, so a position is
    // reported once at most. For a, b, a only the third reports; for a, a, a the second and third
    // do, and the third's error stays.
    for (int32_t i = 1; i < count; ++i) {
        for (int32_t earlier = 0; earlier < i; ++earlier) {
            if (same(earlier, i)) {
                SetPendingError(ErrorXmlAttrDup(GetAttributeNameAt(i), get_ElementName().Get()));
                break;
            }
        }
    }
}

const char* NodeParser::PeekAttributeNameAt(int32_t) { return nullptr; }

// Fallback that copies both names; a missing name equals nothing, not even another missing one.
bool NodeParser::SameAttributeNames(int32_t first, int32_t second) {
    RefPtr<String> one = GetAttributeNameAt(first);
    RefPtr<String> other = GetAttributeNameAt(second);
    return one != nullptr && other != nullptr && one->Equals(other);
}

bool NodeParser::CheckUnreadAttributes() {
    // The virtual call matters: in XmlNodeParser it also picks up a syntax error met while
    // reading. An earlier error wins over the report of an unread attribute.
    if (GetPendingError() != nullptr) {
        return false;
    }
    if (!m_loaded) {
        return true;
    }
    // Cleared before the count is looked at, so a second call for the same element does not report
    // again.
    m_loaded = false;
    if (m_unread == nullptr || m_unread->get_Count() == 0) {
        return true;
    }
    // Names only the first key left in the table, however many remain.
    SetPendingError(ErrorUnknownXmlAttrInElem(m_unread->GetKeyByIndex(0), get_ElementName().Get()));
    return false;
}

// Presence is decided by the reader, not by the table, so an attribute can be fetched without
// LoadAttributes; the table only corrects the value and records the reading.
RefPtr<String> NodeParser::FindAttribute(const String* name, bool required, bool* found) {
    RefPtr<String> value = GetAttributeByName(name);
    if (value != nullptr) {
        if (m_loaded && m_unread != nullptr) {
            // A repeated attribute reads as its later value, the one the table kept.
            if (String* kept = String::Cast(m_unread->Get(name))) {
                value = kept;
            }
            // The value holds its own count by now, so removing the entry cannot free the text
            // being returned.
            m_unread->Remove(name);
        }
        if (found != nullptr) {
            *found = true;
        }
        return value;
    }
    if (required) {
        SetPendingError(ErrorXmlAttrMissingInElem(name, get_ElementName().Get()));
    }
    if (found != nullptr) {
        *found = false;
    }
    return nullptr;
}

RefPtr<String> NodeParser::GetAttribute(const String* name, bool required,
                                        const String* defaultValue, bool* found) {
    RefPtr<String> value = FindAttribute(name, required, found);
    if (value == nullptr) {
        // The default comes back as the same object, not a copy; the cast only lets the RefPtr
        // count it. A null default gives null.
        return const_cast<String*>(defaultValue);
    }
    return value;
}

// Shared body of the typed getters. With a default of 5, the text "abc" read as an integer returns
// 5, sets `found` to false and leaves InvalidPropVal wrapping the type's error. An absent
// attribute returns 5 too, but leaves an error only if it was required.
template <class T, class Parse>
T NodeParser::GetTyped(const String* name, bool required, T defaultValue, bool* found, Parse parse,
                       RefPtr<Error> (*invalid)(const Object*)) {
    // Kept locally because the parse depends on it while the caller's `found` may be null.
    bool present = false;
    RefPtr<String> text = FindAttribute(name, required, &present);
    T value = defaultValue;
    if (present && !parse(text.Get(), &value)) {
        SetPendingError(Error::AddInner(ErrorInvalidPropVal(name).Get(), invalid(text).Get()));
        present = false;
        // Restored because a failed parse may already have written to the value.
        value = defaultValue;
    }
    if (found != nullptr) {
        *found = present;
    }
    return value;
}

bool NodeParser::GetAttributeBool(const String* name, bool required, bool defaultValue,
                                  bool* found) {
    return GetTyped(name, required, defaultValue, found, &Boolean::TryParse, &ErrorInvalidBool);
}

int32_t NodeParser::GetAttributeInt(const String* name, bool required, int32_t defaultValue,
                                    bool* found) {
    return GetTyped(name, required, defaultValue, found, &Int32::TryParse, &ErrorInvalidInt);
}

uint32_t NodeParser::GetAttributeUInt(const String* name, bool required, uint32_t defaultValue,
                                      bool* found) {
    auto parse = [](const String* text, uint32_t* value) {
        // The comparison respects case, so "Unbounded" falls through to the number parser.
        if (String::Compare(text, "unbounded", false) == 0) {
            *value = 0xFFFFFFFFu;
            return true;
        }
        int32_t number = 0;
        // Parsed as signed, so "-1" is read as a number and then refused, not wrapped round to
        // 4294967295.
        if (!Int32::TryParse(text, &number) || number < 0) {
            return false;
        }
        *value = static_cast<uint32_t>(number);
        return true;
    };
    return GetTyped(name, required, defaultValue, found, parse, &ErrorInvalidUInt);
}

float NodeParser::GetAttributeFloat(const String* name, bool required, float defaultValue,
                                    bool* found) {
    // Single::TryParse writes a double, while GetTyped needs a float to fill; this adapter narrows
    // the result.
    auto parse = [](const String* text, float* value) {
        double number = 0;
        if (!Single::TryParse(text, &number)) {
            return false;
        }
        *value = static_cast<float>(number);
        return true;
    };
    return GetTyped(name, required, defaultValue, found, parse, &ErrorInvalidFloat);
}

uint32_t NodeParser::GetAttributeDateTime(const String* name, bool required, uint32_t defaultValue,
                                          bool* found) {
    return GetTyped(name, required, defaultValue, found, &DateTime::TryParse, &ErrorInvalidDate);
}

// Walks the children by the same FirstChild and NextSibling calls a real reader makes, finishing
// each child before asking for the one after it. Attributes are not looked at, so unknown ones in
// a skipped subtree raise no error here.
void NodeParser::SkipElement(int32_t id) {
    // The recursion is as deep as the document's nesting, which the document bounds.
    for (int32_t child = FirstChild(id); child != 0; child = NextSibling(child)) {
        SkipElement(child);
    }
}

// The destructor's body runs before the members are destroyed, so the document is freed while
// m_text still holds its bytes.
XmlNodeParser::~XmlNodeParser() { XmlDoc_Free(m_doc); }

// Takes ownership of the document, which the destructor frees. On failure the parser stays usable
// as an object: the problem waits in the pending error, and callers have to ask for it before
// reading.
void XmlNodeParser::Open(XmlDoc* doc, const String* name) {
    m_doc = doc;
    if (doc == nullptr) {
        SetPendingError(
            ErrorCustom(String::Format("Error reading XML:\"{0}\"\n", name).Get()).Get());
        return;
    }
    XmlDoc_SetQuiet(doc, true);
    // NextSibling with id 0 steps onto the root element; it is not tried when Begin has already
    // failed.
    if (XmlDoc_Begin(doc) == 0 || XmlDoc_NextSibling(doc, 0) == 0) {
        // A broken document reports itself through GetPendingError; a text without any
        // element has no report, so its error has an empty text.
        if (!XmlDoc_HasError(doc)) {
            SetPendingError(ErrorCustom(String::Empty).Get());
        }
    }
}

int32_t XmlNodeParser::get_LineNumber() { return XmlDoc_GetLine(m_doc); }

int32_t XmlNodeParser::NextSibling(int32_t id) { return XmlDoc_NextSibling(m_doc, id); }

int32_t XmlNodeParser::FirstChild(int32_t id) { return XmlDoc_FirstChild(m_doc, id); }

bool XmlNodeParser::get_AtEnd() { return XmlDoc_AtEnd(m_doc); }

// Empty without a document, but null when there is a document and no current element, so callers
// must allow for both.
RefPtr<String> XmlNodeParser::get_ElementName() {
    if (m_doc == nullptr) {
        return String::Empty;
    }
    const XmlElementEntry* entry = XmlDoc_GetElement(m_doc, 0);
    return entry != nullptr ? String::New(entry->name) : nullptr;
}

RefPtr<String> XmlNodeParser::get_Text() {
    const char* text = m_doc != nullptr ? XmlDoc_GetText(m_doc, 0) : nullptr;
    return text != nullptr ? String::New(text) : nullptr;
}

// The index is cast to unsigned, so -1 reaches the document reader as 4294967295. A null entry
// from the reader becomes a null result.
RefPtr<String> XmlNodeParser::GetAttributeValueAt(int32_t index) {
    const XmlAttribute* attribute =
        m_doc != nullptr ? XmlDoc_GetAttributeAt(m_doc, 0, static_cast<uint32_t>(index)) : nullptr;
    return attribute != nullptr ? String::New(attribute->value) : nullptr;
}

RefPtr<String> XmlNodeParser::GetAttributeByName(const String* name) {
    const XmlAttribute* attribute = m_doc != nullptr && name != nullptr
                                        ? XmlDoc_FindAttribute(m_doc, 0, name->get_Text())
                                        : nullptr;
    return attribute != nullptr ? String::New(attribute->value) : nullptr;
}

RefPtr<String> XmlNodeParser::GetAttributeNameAt(int32_t index) {
    const XmlAttribute* attribute =
        m_doc != nullptr ? XmlDoc_GetAttributeAt(m_doc, 0, static_cast<uint32_t>(index)) : nullptr;
    return attribute != nullptr ? String::New(attribute->name) : nullptr;
}

// Lends the document's own bytes without a copy; do not keep the pointer once the cursor moves.
const char* XmlNodeParser::PeekAttributeNameAt(int32_t index) {
    const XmlAttribute* attribute =
        m_doc != nullptr ? XmlDoc_GetAttributeAt(m_doc, 0, static_cast<uint32_t>(index)) : nullptr;
    return attribute != nullptr ? attribute->name : nullptr;
}

RefPtr<IndexItem> XmlNodeParser::GetAttributeAt(int32_t index) {
    const XmlAttribute* attribute =
        m_doc != nullptr ? XmlDoc_GetAttributeAt(m_doc, 0, static_cast<uint32_t>(index)) : nullptr;
    if (attribute == nullptr) {
        return nullptr;
    }
    RefPtr<String> name = String::New(attribute->name);
    RefPtr<String> value = String::New(attribute->value);
    // If either copy could not be made there is no item at all, and LoadAttributes passes over
    // that position.
    if (name == nullptr || value == nullptr) {
        return nullptr;
    }
    return new IndexItem(name, value, index);
}

// Same answer as the base method, but compares in place instead of making two Strings for every
// pair.
bool XmlNodeParser::SameAttributeNames(int32_t first, int32_t second) {
    const XmlAttribute* one =
        m_doc != nullptr ? XmlDoc_GetAttributeAt(m_doc, 0, static_cast<uint32_t>(first)) : nullptr;
    const XmlAttribute* other =
        m_doc != nullptr ? XmlDoc_GetAttributeAt(m_doc, 0, static_cast<uint32_t>(second)) : nullptr;
    return one != nullptr && other != nullptr && std::strcmp(one->name, other->name) == 0;
}

// Zero without a document, so the loops over attributes simply do not run.
int32_t XmlNodeParser::get_AttributeCount() {
    return m_doc != nullptr ? static_cast<int32_t>(XmlDoc_GetAttributeCount(m_doc, 0)) : 0;
}

// Asks the document first, so a syntax error displaces whatever was pending. While the document is
// broken each call builds a new Error and drops the previous one; since the result is not counted,
// a caller that keeps it across calls must take its own count.
Error* XmlNodeParser::GetPendingError() {
    if (m_doc != nullptr && XmlDoc_HasError(m_doc)) {
        const char* report =
            m_reportContext ? XmlDoc_GetErrorText(m_doc) : XmlDoc_GetErrorSummary(m_doc);
        SetPendingError(ErrorCustom(String::New(report).Get()).Get());
    }
    return NodeParser::GetPendingError();
}

bool XmlNodeParser::ClearError() {
    // The document keeps its error state, so dropping the Error would be pointless: the next
    // GetPendingError would build it again.
    if (m_doc != nullptr && XmlDoc_HasError(m_doc)) {
        return false;
    }
    return NodeParser::ClearError();
}
