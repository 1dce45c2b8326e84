// Walks a document the way the element reader does and writes what it met as one line:
// name{attr=value ...}(child)(child), a text as #text[content]. Shared by the document tests,
// the differential test against libxml2 and the fuzz target.
#pragma once

#include <string>

#include "schemaengine/runtime/XmlDoc.h"

namespace xmlwalk {

inline void Walk(XmlDoc* doc, int32_t id, std::string* out) {
    const XmlElementEntry* entry = XmlDoc_GetElement(doc, id);
    if (entry == nullptr) {
        return;
    }
    *out += entry->name;
    if (entry->text != nullptr) {
        *out += "[";
        *out += entry->text;
        *out += "]";
        return;
    }
    const uint32_t count = XmlDoc_GetAttributeCount(doc, id);
    if (count > 0) {
        *out += "{";
        for (uint32_t i = 0; i < count; ++i) {
            const XmlAttribute* attribute = XmlDoc_GetAttributeAt(doc, id, i);
            if (attribute == nullptr) {
                return;
            }
            *out += (i > 0 ? " " : "");
            *out += attribute->name;
            *out += "=";
            *out += attribute->value;
        }
        *out += "}";
    }
    for (int32_t child = XmlDoc_FirstChild(doc, id); child != 0;
         child = XmlDoc_NextSibling(doc, child)) {
        *out += "(";
        Walk(doc, child, out);
        *out += ")";
    }
}

// The root element's walk; empty when the document has no root.
inline std::string WalkDocument(XmlDoc* doc) {
    std::string out;
    if (XmlDoc_Begin(doc) == 0) {
        return out;
    }
    const int32_t root = XmlDoc_NextSibling(doc, 0);
    if (root != 0) {
        Walk(doc, root, &out);
    }
    return out;
}

}  // namespace xmlwalk
