// The element reader: the one cursor through which the engine reads every XML (schemas and
// configuration documents). It stands on one element at a time, hands out its name, attributes
// and text, moves to the first child or the next sibling, and keeps account of which
// attributes were read, so that misspelt or repeated attributes become errors. Problems are
// kept as a pending Error instead of being thrown.
//
// Calling order of every reader: stand on an element; get_ElementName; LoadAttributes; the
// getters of the expected attributes; CheckUnreadAttributes; then FirstChild (0 or the
// element's id) and NextSibling (the previous child's id) until 0, reading each child the same
// way or passing it to SkipElement. An element must be finished before the sibling after it is
// asked for.
#pragma once

#include <cstdint>

#include "schemaengine/runtime/Object.h"

class DummyNode;
class Error;
class HashTable;
class String;
struct XmlDoc;

// One attribute of the current element: name, value and position.
class IndexItem : public Object {
    ENGINE_OBJECT(IndexItem)

public:
    IndexItem(String* name, String* value, int32_t index);

    String* get_Name() const noexcept { return m_name.Get(); }
    String* get_Value() const noexcept { return m_value.Get(); }
    int32_t get_Index() const noexcept { return m_index; }

protected:
    ~IndexItem() override;

private:
    RefPtr<String> m_name;
    RefPtr<String> m_value;
    int32_t m_index;
};

class NodeParser : public Object {
    ENGINE_OBJECT(NodeParser)

public:
    // A parser is always returned; a file that cannot be read or a syntax error is left as
    // its pending error. A null name reads "unknown". The parser keeps the text alive.
    static RefPtr<NodeParser> FromText(const String* name, const String* text);
    static RefPtr<NodeParser> FromFile(const String* path);
    // Reads an open file whole from its start and closes it.
    static RefPtr<NodeParser> FromFileHandle(const String* name, int file);

    // A schema-free copy of the current element and its subtree (null, with the pending error
    // in `error`, when reading it fails).
    virtual RefPtr<DummyNode> CreateNode(RefPtr<Error>* error);
    virtual void Reset() {}
    // The line on which reading stopped (not necessarily where the element began).
    virtual int32_t get_LineNumber() = 0;
    // Ids name elements, texts and CDATA sections in reading order; 0 is "none" (and, as an
    // argument, the current element).
    virtual int32_t NextSibling(int32_t id) = 0;
    virtual int32_t FirstChild(int32_t id) = 0;
    virtual bool get_AtEnd() = 0;
    virtual RefPtr<String> get_ElementName() = 0;
    // The decoded content of a text or CDATA entry; null for an element.
    virtual RefPtr<String> get_Text() = 0;
    virtual RefPtr<String> GetAttributeValueAt(int32_t index) = 0;
    // The attribute of exactly this name (case counts).
    virtual RefPtr<String> GetAttributeByName(const String* name) = 0;
    virtual RefPtr<String> GetAttributeNameAt(int32_t index) = 0;
    // The name's own bytes while the reader stands on the element, where the reader keeps
    // them; null otherwise (then only GetAttributeNameAt gives the name).
    virtual const char* PeekAttributeNameAt(int32_t index);
    virtual RefPtr<IndexItem> GetAttributeAt(int32_t index) = 0;
    virtual int32_t get_AttributeCount() = 0;
    // Whether the attributes at both positions have the same name (case counts).
    virtual bool SameAttributeNames(int32_t first, int32_t second);
    // The pending error (null when none).
    virtual Error* GetPendingError();
    // Drops the pending error; false when it cannot be dropped (a broken document).
    virtual bool ClearError();

    // Takes the current element's attributes into the table of unread ones; a repeated name
    // becomes the pending error XmlAttrDup (the later value is kept).
    void LoadAttributes();
    // For a reader that takes every attribute by position: the report of LoadAttributes (each
    // repeat of a name sets XmlAttrDup, the last one stands) without its table of copies.
    // Nothing is marked as loaded: FindAttribute reads the element's first attribute of the
    // name and CheckUnreadAttributes finds nothing unread.
    void CheckAttributeNames();
    // After the getters: an attribute never read becomes the pending error
    // UnknownXmlAttrInElem (one per element). False when an error is pending.
    bool CheckUnreadAttributes();
    // The attribute's value, marked as read; null when absent (a required one then becomes
    // the pending error XmlAttrMissingInElem). `found` may be null.
    RefPtr<String> FindAttribute(const String* name, bool required, bool* found);
    // The typed getters answer the default when the attribute is absent or its text does not
    // parse; the latter becomes the pending error InvalidPropVal holding the type's error.
    RefPtr<String> GetAttribute(const String* name, bool required, const String* defaultValue,
                                bool* found);
    bool GetAttributeBool(const String* name, bool required, bool defaultValue, bool* found);
    int32_t GetAttributeInt(const String* name, bool required, int32_t defaultValue, bool* found);
    // "unbounded" reads 4294967295; otherwise a non-negative signed 32-bit number.
    uint32_t GetAttributeUInt(const String* name, bool required, uint32_t defaultValue,
                              bool* found);
    float GetAttributeFloat(const String* name, bool required, float defaultValue, bool* found);
    // Seconds since 1970 (see DateTime).
    uint32_t GetAttributeDateTime(const String* name, bool required, uint32_t defaultValue,
                                  bool* found);
    // Reads past the element's whole subtree.
    void SkipElement(int32_t id);

    // Whether a broken document's report keeps its context and caret lines (the default).
    // They show the document's text around the failing place, which may hold secrets.
    void set_ReportContext(bool withContext) noexcept { m_reportContext = withContext; }

protected:
    NodeParser();
    ~NodeParser() override;

    // A later problem replaces the pending one.
    void SetPendingError(Error* error);
    RefPtr<Error> m_pendingError;
    bool m_reportContext = true;

private:
    // Parses the attribute's text when present; on a parse failure the pending error is
    // InvalidPropVal(name) with the inner error made by `invalid`.
    template <class T, class Parse>
    T GetTyped(const String* name, bool required, T defaultValue, bool* found, Parse parse,
               RefPtr<Error> (*invalid)(const Object*));

    RefPtr<HashTable> m_unread;
    bool m_loaded = false;
};

// The element reader over the engine's own XML document reader.
class XmlNodeParser : public NodeParser {
    ENGINE_OBJECT_AS(XmlNodeParser, NodeParser)

public:
    int32_t get_LineNumber() override;
    int32_t NextSibling(int32_t id) override;
    int32_t FirstChild(int32_t id) override;
    bool get_AtEnd() override;
    RefPtr<String> get_ElementName() override;
    RefPtr<String> get_Text() override;
    RefPtr<String> GetAttributeValueAt(int32_t index) override;
    RefPtr<String> GetAttributeByName(const String* name) override;
    RefPtr<String> GetAttributeNameAt(int32_t index) override;
    const char* PeekAttributeNameAt(int32_t index) override;
    RefPtr<IndexItem> GetAttributeAt(int32_t index) override;
    bool SameAttributeNames(int32_t first, int32_t second) override;
    int32_t get_AttributeCount() override;
    // A broken document's report becomes the pending error Custom.
    Error* GetPendingError() override;
    bool ClearError() override;

protected:
    ~XmlNodeParser() override;

private:
    friend class NodeParser;

    XmlNodeParser() = default;
    // Takes the document (null when it could not be made) and moves onto the root element.
    void Open(XmlDoc* doc, const String* name);

    XmlDoc* m_doc = nullptr;
    RefPtr<const String> m_text;
};
