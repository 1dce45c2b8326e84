// A schema-free copy of one XML element and its subtree (name, attributes, line, children and
// the content of text and CDATA entries),
// and the element reader that walks such a copy through the same interface as a document.
// A tree copied from any reader (NodeParser::CreateNode) can be read again through its own
// NPDummy (DummyNode::CreateParser).
#pragma once

#include <cstdint>

#include "schemaengine/runtime/NodeParser.h"
#include "schemaengine/runtime/Object.h"

class ArrayList;
class Error;
class IndexableHashtable;
class NPDummy;
class String;

class DummyNode : public Object {
    ENGINE_OBJECT(DummyNode)

public:
    // A node with that name (a node without a name is never attached as a child).
    explicit DummyNode(String* name);

    // Nothing for a null or unnamed child; otherwise the child leaves its old parent first.
    void AddChild(DummyNode* child);
    void Detach();
    DummyNode* GetRoot() noexcept;

    RefPtr<String> GetAttribute(const String* name) const;
    RefPtr<String> GetAttribute(const char* name) const;
    // A second value under the same name replaces the first.
    void SetAttribute(String* name, Object* value);
    void SetAttribute(const char* name, Object* value);
    void SetAttribute(const char* name, const char* value);

    // A new reader standing on this node.
    RefPtr<NPDummy> CreateParser();

    String* get_Name() const noexcept { return m_name.Get(); }
    String* get_Text() const noexcept { return m_text.Get(); }
    void set_Text(String* text);
    int32_t get_LineNumber() const noexcept { return m_lineNumber; }
    void set_LineNumber(int32_t line) noexcept { m_lineNumber = line; }
    DummyNode* get_Parent() const noexcept { return m_parent; }
    // Null until the first child is added.
    ArrayList* get_Children() const noexcept { return m_children.Get(); }
    IndexableHashtable* get_Attributes() const noexcept { return m_attributes.Get(); }
    int32_t get_Id() const noexcept { return m_id; }

protected:
    ~DummyNode() override;

private:
    friend class NPDummy;

    RefPtr<String> m_name;
    RefPtr<String> m_text;
    int32_t m_lineNumber = 0;
    DummyNode* m_parent = nullptr;  // the parent's list holds this node
    RefPtr<ArrayList> m_children;
    RefPtr<IndexableHashtable> m_attributes;
    int32_t m_id = 0;
};

class NPDummy : public NodeParser {
    ENGINE_OBJECT_AS(NPDummy, NodeParser)

public:
    // Copies the parser's current element and its subtree. A pending error of the parser
    // afterwards goes to `error` (unless it asks for no message) and the result is null; the
    // parser keeps its pending error.
    static RefPtr<DummyNode> CreateNode(NodeParser* parser, RefPtr<Error>* error);
    static RefPtr<DummyNode> CopyElement(NodeParser* parser, DummyNode* parent,
                                         RefPtr<Error>* error);

    // The root of the tree being read; null at the end. The error cell is not touched.
    RefPtr<DummyNode> CreateNode(RefPtr<Error>* error) override;
    // Back to the starting element.
    void Reset() override;
    int32_t get_LineNumber() override;
    int32_t NextSibling(int32_t id) override;
    int32_t FirstChild(int32_t id) override;
    bool get_AtEnd() override;
    RefPtr<String> get_ElementName() override;
    RefPtr<String> get_Text() override;
    RefPtr<String> GetAttributeValueAt(int32_t index) override;
    RefPtr<String> GetAttributeByName(const String* name) override;
    RefPtr<String> GetAttributeNameAt(int32_t index) override;
    RefPtr<IndexItem> GetAttributeAt(int32_t index) override;
    int32_t get_AttributeCount() override;
    bool ClearError() override;

protected:
    ~NPDummy() override;

private:
    friend class DummyNode;

    explicit NPDummy(DummyNode* start);
    DummyNode* Current() const noexcept;
    // The current element's attributes when `index` is one of their positions, else null.
    IndexableHashtable* AttributesWith(int32_t index) const noexcept;
    // Steps back along the path to the element numbered `id` (nothing for 0).
    void ReturnTo(int32_t id);
    int32_t Enter(DummyNode* node);

    RefPtr<ArrayList> m_elementPath;
    int32_t m_lastId = 0;
};
