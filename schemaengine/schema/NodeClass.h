// A class of configuration object declared by a schema's "class" element: its property
// definitions (own and inherited; the position in the property table is the index of the value
// in every node), how its objects are named, which classes may be its children and how often,
// its asserts and include condition, and the host's helper for it. A class is built in four
// stages that its schema drives: read, resolve children, expand children, validate.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "schemaengine/runtime/Object.h"
#include "schemaengine/schema/IndexableHashtable.h"
#include "schemaengine/schema/NodeClassProperty.h"

class ArrayList;
class ConditionParser;
class Error;
class NodeClassChild;
class NodeClassHelper;
class NodeParser;
class NodeSet;
class Schema;
class String;

// Naming kinds.
inline constexpr uint8_t kClassNamed = 0;
inline constexpr uint8_t kClassIndexed = 1;
inline constexpr uint8_t kClassSingular = 2;
inline constexpr uint8_t kClassVirtual = 3;
inline constexpr uint8_t kClassWithoutDN = 4;

// Class flags.
inline constexpr uint8_t kClassNonSyncable = 0x01;
inline constexpr uint8_t kClassRuntimeOnly = 0x02;
inline constexpr uint8_t kClassHasStaticInstance = 0x04;
inline constexpr uint8_t kClassFinalised = 0x10;
inline constexpr uint8_t kClassInReferenceCycle = 0x20;
inline constexpr uint8_t kClassNameIndexed = 0x40;
inline constexpr uint8_t kClassIndexBase = 0x80;

// Child-entry flags.
inline constexpr uint8_t kChildOrdered = 0x01;
inline constexpr uint8_t kChildResolved = 0x02;
inline constexpr uint8_t kChildStatic = 0x04;
inline constexpr uint8_t kChildDerivedCopy = 0x08;

class NodeClass : public Object {
    ENGINE_OBJECT(NodeClass)

public:
    // The schema is not counted: a class lives inside its schema.
    NodeClass(Schema* schema, const String* name);

    // Reads the "class" element the parser stands on.
    bool Read(NodeParser* parser, RefPtr<Error>* error);
    // Reads the "child" elements of a schema's "context" element.
    bool ReadContext(NodeParser* parser, RefPtr<Error>* error);
    bool ResolveChildren(RefPtr<Error>* error);
    void ExpandChildren();
    void AssignSlots(int first);
    // Finishes the class; false without an error when it was finished before.
    bool Validate(RefPtr<Error>* error);

    // The child-table entry of the class; none when absent or excluded by the document.
    NodeClassChild* FindChild(const NodeSet* document, const NodeClass* childClass) const;
    // The position of the child class's entry in the child table (by its name); -1 when none.
    int ChildPosition(const NodeClass* childClass) const;
    bool IsChildOrdered(const NodeClass* childClass) const;
    void AddChild(NodeClassChild* entry, const String* className);
    // Appends to the own properties and enters the definition in the property table unless
    // the name is there already.
    bool AddOwnProperty(NodeClassProperty* definition);
    // By name without regard to case; null when absent.
    NodeClassProperty* FindProperty(const String* name) const noexcept;
    NodeClassProperty* GetPropertyDefinition(const String* name) const noexcept {
        return FindProperty(name);
    }
    // Inline: asked for every property of every node a check visits.
    int get_PropertyCount() const noexcept {
        return m_propertyTable != nullptr ? m_propertyTable->get_Count() : 0;
    }
    NodeClassProperty* GetProperty(int index) const noexcept {
        return m_propertyTable != nullptr
                   ? static_cast<NodeClassProperty*>(m_propertyTable->GetByIndex(index))
                   : nullptr;
    }

    // This class is the given one or derives from it at any depth.
    bool IsBaseOf(const NodeClass* other) const noexcept;
    bool IsBaseOfName(const String* name) const;
    // The class (when asked) and, depth first, every class derived from it; virtual classes
    // only when asked.
    RefPtr<ArrayList> GetClassAndDerived(bool includeVirtual, bool includeSelf) const;
    bool SharesIndexWith(const NodeClass* other) const noexcept;

    RefPtr<String> ToString() const override;
    RefPtr<String> GetDisplayName() const;
    RefPtr<String> GetDescription() const;

    Schema* get_Schema() const noexcept { return m_schema; }
    const String* get_Name() const noexcept { return m_name; }
    void set_Name(const String* name);
    uint8_t get_Kind() const noexcept { return m_kind; }
    uint8_t get_Flags() const noexcept { return m_flags; }
    bool HasFlag(uint8_t flag) const noexcept { return (m_flags & flag) != 0; }
    void SetFlag(uint8_t flag, bool on) noexcept;
    NodeClassProperty* get_DNProperty() const noexcept { return m_dnProperty; }
    // Its position in the property table (and in an object's properties); -1 without one.
    int get_DNPropertyIndex() const noexcept { return m_dnIndex; }
    ArrayList* get_DefaultProperties() const noexcept { return m_defaultProperties; }
    ArrayList* get_OwnProperties() const noexcept { return m_ownProperties; }
    const IndexableHashtable* get_PropertyTable() const noexcept { return m_propertyTable; }
    IndexableHashtable* get_ChildTable() const noexcept { return m_childTable; }
    int get_ChildSlotCount() const noexcept { return m_childSlotCount; }
    ArrayList* get_Bases() const noexcept { return m_bases; }
    ArrayList* get_Derived() const noexcept { return m_derived; }
    ArrayList* get_Parents() const noexcept { return m_parents; }
    ArrayList* get_Asserts() const noexcept { return m_asserts; }
    NodeClass* get_IndexBase() const noexcept { return m_indexBase; }
    NodeClassHelper* get_ClassHelper() const noexcept { return m_classHelper; }
    void set_ClassHelper(NodeClassHelper* helper);
    ConditionParser* get_IncludeIf() const noexcept { return m_includeIf; }
    void set_IncludeIf(ConditionParser* condition);
    uint16_t get_VisitMark() const noexcept { return m_visitMark; }
    void set_VisitMark(uint16_t mark) noexcept { m_visitMark = mark; }

    // What the element reader found for an attribute name at a position of an element of this
    // class: the property and instance it names, while the property table has the count it had
    // then. Elements of a class give their attributes in the same order, so the name at each
    // position is resolved once, not looked up in the table for every element.
    struct AttributeAnswer {
        std::string name;
        int32_t property = -1;
        int32_t instance = 0;
        int32_t propertyCount = -1;
    };
    AttributeAnswer* AttributeAnswerAt(int32_t position) const;

    // Whether this class is its schema's context class (the owner of the named types).
    bool IsSchemaContext() const noexcept;
    // Takes the class out of this class's derived list (a class of a schema that failed).
    void RemoveDerived(const NodeClass* derived);

protected:
    ~NodeClass() override;

private:
    bool ReadChildEntry(NodeParser* parser, RefPtr<Error>* error);
    bool BuildPropertyTable(NodeClassProperty* dn, ArrayList* rest, RefPtr<Error>* error);
    bool AddAssert(ConditionParser* condition);
    static NodeClass* FindIndexBase(NodeClass* nodeClass);

    Schema* m_schema;
    RefPtr<String> m_name;
    RefPtr<ArrayList> m_bases;    // not owning
    RefPtr<ArrayList> m_derived;  // made on first use
    RefPtr<NodeClassProperty> m_dnProperty;
    int m_dnIndex = -1;
    RefPtr<ArrayList> m_defaultProperties;
    RefPtr<ArrayList> m_ownProperties;
    RefPtr<IndexableHashtable> m_propertyTable;
    RefPtr<ArrayList> m_parents;  // not owning
    RefPtr<IndexableHashtable> m_childTable;
    RefPtr<ConditionParser> m_includeIf;
    RefPtr<NodeClassHelper> m_classHelper;
    RefPtr<ArrayList> m_asserts;
    NodeClass* m_indexBase = nullptr;  // not counted
    int32_t m_childSlotCount = 0;
    uint8_t m_kind = kClassNamed;
    uint8_t m_flags = 0;
    uint16_t m_visitMark = 0;
    // This class and every class it derives from, at any depth, as of the bases generation
    // it was gathered in (`IsBaseOf` is asked for every node a table, filter or check meets).
    mutable std::vector<const NodeClass*> m_lineage;
    // Positions in the child table by child class, as of the table's version they were found
    // in (every attach asks for its class's child entry and counter twice).
    struct KnownPosition {
        const String* name;
        int position;
    };
    mutable std::unordered_map<const NodeClass*, KnownPosition> m_childPositions;
    mutable uint32_t m_childPositionsVersion = 0;
    mutable uint32_t m_lineageGeneration = 0;
    mutable std::vector<AttributeAnswer> m_attributeAnswers;
};

// One entry of a class's child table: a child class with its occurrence limits, ordering,
// instantiation and include condition, and the child slot its objects are kept in.
class NodeClassChild : public Object {
    ENGINE_OBJECT(NodeClassChild)

public:
    NodeClassChild();

    // Reads the "child" element the parser stands on into `owner`'s child table.
    bool Read(NodeParser* parser, NodeClass* owner, RefPtr<Error>* error);
    bool Resolve(NodeClass* owner, RefPtr<Error>* error);
    // A copy without the slot.
    RefPtr<NodeClassChild> Clone() const;

    ConditionParser* get_IncludeIf() const noexcept { return m_includeIf; }
    NodeClass* get_Class() const noexcept { return m_class; }
    void set_Class(NodeClass* nodeClass) noexcept { m_class = nodeClass; }
    uint32_t get_MaxOccurs() const noexcept { return m_maxOccurs; }
    uint32_t get_MinOccurs() const noexcept { return m_minOccurs; }
    int32_t get_Slot() const noexcept { return m_slot; }
    void set_Slot(int32_t slot) noexcept { m_slot = slot; }
    uint8_t get_Flags() const noexcept { return m_flags; }
    bool HasFlag(uint8_t flag) const noexcept { return (m_flags & flag) != 0; }
    void SetFlag(uint8_t flag, bool on) noexcept;

protected:
    ~NodeClassChild() override;

private:
    RefPtr<ConditionParser> m_includeIf;
    NodeClass* m_class = nullptr;  // not counted
    uint32_t m_maxOccurs = UINT32_MAX;
    uint32_t m_minOccurs = 0;
    int32_t m_slot = 0;
    uint8_t m_flags = 0;
};
