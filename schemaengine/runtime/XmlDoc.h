// The engine's streaming XML reader. It keeps the whole text in memory, reads it strictly
// forwards and holds only the stack of open entries and the attributes of the innermost one:
// no tree is built. Entries (elements, texts, CDATA sections) are named by ids given out in
// reading order; the element reader drives the document through "first child of the current
// entry" and "next sibling of an entry".
//
// It reads its own subset of XML: no encodings (bytes pass as they are; one leading UTF-8
// byte-order mark is skipped), no document type, no processing instruction but the leading XML
// declaration, eleven entities (among them "&num;", which the converter writes) in attribute
// values and texts alike, any other reference refused; CDATA content is taken as it stands. The first error stops the document for good and leaves a report
// with the document name, the line, the open entries and the text around the failing place.
//
// Every operation takes the document first and answers 0 or null for a missing document.
#pragma once

#include <cstddef>
#include <cstdint>

struct XmlDoc;

// Limits. A converted configuration carries whole HTML pages as attribute values, so a value
// and a tag may be large; beyond these caps they are refused.
inline constexpr uint32_t kXmlMaxDepth = 32;
inline constexpr uint32_t kXmlMaxAttributes = 256;
// Names are 127 characters at most.
inline constexpr size_t kXmlNameSize = 128;
inline constexpr size_t kXmlDocNameSize = 256;
// Raw characters of one attribute value, and of one text or CDATA content.
inline constexpr size_t kXmlMaxValueLength = size_t{16} << 20;
// Decoded bytes of one tag's names and values, terminators included.
inline constexpr size_t kXmlMaxTagBytes = size_t{16} << 20;
// The error report, terminator included.
inline constexpr size_t kXmlReportSize = 1024;

// Entry kinds; XmlDoc_GetKind answers kXmlKindNone for a missing document or one in error.
enum : int32_t {
    kXmlKindDocument = 1,
    kXmlKindElement = 2,  // an element whose end tag is not read yet, or a text
    kXmlKindEnded = 3,    // an element whose end tag was read
    kXmlKindNone = 4,
    kXmlKindCData = 6,
};

struct XmlAttribute {
    const char* name;
    const char* value;
};

struct XmlElementEntry {
    char name[kXmlNameSize];  // the tag name, "#text", "#cdata" or "xml" (the document level)
    int32_t kind;
    int32_t id;
    const char* text;  // decoded content of a text or CDATA entry; null for elements
};

// Null when memory is short. The text is not copied and must outlive the document; a null
// name reads "unknown".
XmlDoc* XmlDoc_FromText(const char* name, const char* text);
// Reads the whole file; the path names the document. Null on failure.
XmlDoc* XmlDoc_FromFile(const char* path);
// Reads an open file whole from its start and closes it. Null on failure.
XmlDoc* XmlDoc_FromHandle(const char* name, int file);
void XmlDoc_Free(XmlDoc* doc);

// When set, error reports are kept only, not printed through the engine's message sink.
void XmlDoc_SetQuiet(XmlDoc* doc, bool quiet);

// Reads the prolog; the id of the document level, 0 on error.
int32_t XmlDoc_Begin(XmlDoc* doc);
// The first child of the current entry (id 0 or the current entry's id); 0 when none.
int32_t XmlDoc_FirstChild(XmlDoc* doc, int32_t id);
// The entry after the given one (0: the current entry), reading past whatever of it was not
// read; 0 when none.
int32_t XmlDoc_NextSibling(XmlDoc* doc, int32_t id);
bool XmlDoc_AtEnd(const XmlDoc* doc);

// Access to the current entry only: another id is a usage error that stops the document.
const XmlElementEntry* XmlDoc_GetElement(XmlDoc* doc, int32_t id);
const char* XmlDoc_GetText(XmlDoc* doc, int32_t id);
uint32_t XmlDoc_GetAttributeCount(XmlDoc* doc, int32_t id);
const XmlAttribute* XmlDoc_GetAttributeAt(XmlDoc* doc, int32_t id, uint32_t index);
// The first attribute of exactly this name.
const XmlAttribute* XmlDoc_FindAttribute(XmlDoc* doc, int32_t id, const char* name);

int32_t XmlDoc_GetKind(const XmlDoc* doc);
bool XmlDoc_HasError(const XmlDoc* doc);
// The whole report: "Invalid document" for a missing document, empty before any error.
const char* XmlDoc_GetErrorText(const XmlDoc* doc);
// The report without its context and caret lines, which may show values of the document
// (secrets among them) and so are left out where the report is shown to others.
const char* XmlDoc_GetErrorSummary(const XmlDoc* doc);
// Current line, 1-based; 0 for a missing document.
int32_t XmlDoc_GetLine(const XmlDoc* doc);
