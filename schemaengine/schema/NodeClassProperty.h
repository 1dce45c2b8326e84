// A property definition: one named property of a node class, or one named property type of a
// schema. It holds what every property type shares (name, flags, default, occurrences,
// enumeration values, conditions) and drives the reading of a property element; the typed
// subclasses add their attributes and fill the type-specific operations. After its schema has
// been read, a definition is finished once and only read from then on.
//
// Failing operations take an error cell (ErrorCell.h) and answer false or none.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "schemaengine/runtime/Object.h"

class ConditionParser;
class Node;
class Error;
class NodeClass;
class NodeClassPropertyEnumCollection;
class NodeParser;
class NodeProperty;
class NodeSet;
class Schema;
class String;

// Flag bits of a definition.
inline constexpr uint16_t kPropUniqueMask = 0x0003;
inline constexpr uint16_t kPropAllowNull = 0x0004;
inline constexpr uint16_t kPropReadOnly = 0x0008;
inline constexpr uint16_t kPropSystem = 0x0010;
inline constexpr uint16_t kPropEnumOnly = 0x0020;
inline constexpr uint16_t kPropExported = 0x0040;
inline constexpr uint16_t kPropAllowDuplicates = 0x0100;
inline constexpr uint16_t kPropDynamic = 0x0200;
inline constexpr uint16_t kPropNonSyncable = 0x0400;
inline constexpr uint16_t kPropAllowExclude = 0x0800;

// Uniqueness modes (the two low flag bits).
inline constexpr uint32_t kUniqueNone = 0;
inline constexpr uint32_t kUniqueLocal = 1;
inline constexpr uint32_t kUniqueClass = 2;

// The texts of a definition that can only be interpreted once the whole schema is known. Kept
// by the schema while it is read (Schema::GetLoadRecord); none means the attribute was absent.
class PropertyLoadRecord : public Object {
    ENGINE_OBJECT_AS(PropertyLoadRecord, Object)

public:
    PropertyLoadRecord() = default;

    RefPtr<String> enabledIf;
    RefPtr<String> includeIf;
    RefPtr<String> defaultText;
    RefPtr<String> defaultDisabledText;
    // Reference definitions: target class, scope and condition.
    RefPtr<String> referenceClass;
    RefPtr<String> referenceScope;
    RefPtr<String> referenceCondition;

protected:
    ~PropertyLoadRecord() override = default;
};

class NodeClassProperty : public Object {
    ENGINE_OBJECT(NodeClassProperty)

public:
    // The text that stands for a secret value in every message.
    static constexpr const char* kMaskedValue = "********";

    // A fresh definition of the type named exactly (case counts), owned by `owner`; none for
    // any other name.
    static RefPtr<NodeClassProperty> CreateByTypeName(const String* typeName, NodeClass* owner);
    // A copy of the named type found in the owner's schema or the schemas it includes; none
    // when there is no such type.
    static RefPtr<NodeClassProperty> CreateFromNamedType(const String* typeName, NodeClass* owner);
    // A named type of `schema` (owned by its context class); `exported` marks the definitions of
    // a "definitions" section.
    static RefPtr<NodeClassProperty> Create(const String* elementName, Schema* schema,
                                            bool exported);

    // --- Type-specific operations ---
    // Two single values: negative, 0 or positive.
    virtual int32_t CompareValue(const Object* a, const Object* b) const = 0;
    // One value of the type from its text; the out cell receives it.
    virtual bool ParseValue(const String* text, NodeSet* document, NodeProperty* property,
                            RefPtr<Object>* out, int32_t instance, RefPtr<Error>* error) const = 0;
    // The type's own limits and formats; true by default.
    virtual bool CheckSingleValue(const Object* value, NodeSet* document, NodeProperty* property,
                                  RefPtr<Error>* error) const;
    // The type's own attributes, then the unread-attribute check and the child elements.
    virtual bool ReadTypeAttributes(NodeParser* parser, PropertyLoadRecord* record,
                                    RefPtr<Error>* error) = 0;
    virtual bool ResolveAfterLoad(RefPtr<Error>* error);
    // The value's text; its ToString by default.
    virtual RefPtr<String> ValueToText(const Object* value) const;
    virtual RefPtr<NodeClassProperty> Clone(NodeClass* owner) const = 0;
    virtual RefPtr<Object> GetMin() const;
    virtual RefPtr<Object> GetMax() const;
    // Whether the property may name its class's objects; refused by default with
    // "{0} not allowed as DN".
    virtual bool CanBeDN(RefPtr<Error>* error) const;
    virtual RefPtr<String> GetValueTypeName() const = 0;
    // Whether the value's type is the one GetValueTypeName names. The type record that matched
    // last is kept (the name never changes for a definition), so a condition comparing a
    // property with a value of its own type asks for no name.
    bool HoldsValueType(const Object* value) const;
    // Whether the fixed default passes CheckValue in every document: -1 not asked yet (the
    // nodes' check of an untouched property keeps the answer here; it never changes).
    int8_t get_DefaultPasses() const noexcept { return m_defaultPasses; }
    void set_DefaultPasses(bool passes) const noexcept { m_defaultPasses = passes ? 1 : 0; }
    virtual RefPtr<String> GetTypeDisplayName() const = 0;
    // The value a property stores for `value` (CopyValue of it by default).
    virtual void PrepareValue(RefPtr<Object>* out, Object* value, NodeProperty* target) const;
    // Boxes are shared as they are (they never change); any other object gives none.
    virtual RefPtr<Object> CopyValue(Object* value) const;
    // A fresh copy of a value object of the type's own class (ranges and addresses); none for
    // the other types.
    virtual RefPtr<Object> CreateValue(const Object* value) const;
    // The text of a value as messages quote it. Secret values (passwords, keys) read as
    // kMaskedValue, so no message ever carries them.
    virtual RefPtr<String> ValueTextForMessage(const Object* value) const;

    // --- Reading ---
    // The common attributes of the property element the parser stands on, then the type's.
    bool ReadCommonAttributes(NodeParser* parser, RefPtr<Error>* error);
    // One child element of the property element ("enum", comments).
    bool ReadPropertyChild(NodeParser* parser, RefPtr<Error>* error);
    // Compiles the conditions, parses the default texts and resolves the type; once per
    // definition after the whole schema was read.
    bool FinishLoad(RefPtr<Error>* error);
    // The common part of every Clone.
    void CopyTo(NodeClassProperty* target) const;

    // --- Defaults ---
    // The definition's own default, else the owner's class helper's; none without either.
    RefPtr<Object> GetDefault();
    // The value a new node property starts with.
    RefPtr<Object> GetDefaultValue();
    Object* GetDefaultDisabled() const noexcept { return m_defaultDisabled; }

    // --- Values ---
    bool ParseValueList(const String* text, NodeSet* document, NodeProperty* property,
                        RefPtr<Object>* out, int32_t instance, RefPtr<Error>* error) const;
    bool ParseValueText(const String* text, RefPtr<Object>* out, RefPtr<Error>* error) const;
    // One item: an enumeration entry by name, then by value text (skipping entries the
    // document excludes), else the type's parser.
    bool ParseSingle(const String* text, NodeSet* document, NodeProperty* property,
                     RefPtr<Object>* out, int32_t instance, RefPtr<Error>* error) const;
    bool CheckValue(const Object* value, NodeSet* document, NodeProperty* property,
                    RefPtr<Error>* error) const;
    bool CheckOne(const Object* value, NodeSet* document, NodeProperty* property,
                  RefPtr<Error>* error) const;
    // How many values the uniqueness checks have compared with another node's so far.
    static uint64_t GetUniqueComparisonCount() noexcept;
    // Adds the node and the nodes below it that belong to this definition's table.
    void AddToUniqueIndex(std::unordered_map<std::string, std::vector<Node*>>* buckets,
                          Node* node) const;
    bool CheckUnique(const Object* value, NodeSet* document, NodeProperty* property,
                     RefPtr<Error>* error) const;
    int32_t CompareValues(const Object* a, const Object* b) const;
    RefPtr<String> ValueToString(const Object* value) const;
    RefPtr<String> SingleValueToString(const Object* value) const;
    bool HasValue(const Object* value) const;

    // --- Display texts ---
    RefPtr<String> GetDisplayKey() const;
    RefPtr<String> GetNameKey() const;
    RefPtr<String> GetDescriptionKey() const;
    RefPtr<String> GetDisplayName() const;
    RefPtr<String> GetDescription() const;

    // --- Accessors ---
    const String* get_Name() const noexcept { return m_name; }
    void set_Name(const String* name);
    NodeClass* get_Owner() const noexcept { return m_owner; }
    void set_Owner(NodeClass* owner) noexcept { m_owner = owner; }
    // Whether the owner is its schema's context class (a named type).
    bool IsNamedType() const noexcept;
    uint16_t get_Flags() const noexcept { return m_flags; }
    void set_Flags(uint16_t flags) noexcept { m_flags = flags; }
    bool HasFlag(uint16_t flag) const noexcept { return (m_flags & flag) != 0; }
    void SetFlag(uint16_t flag, bool on) noexcept;
    uint32_t get_UniqueMode() const noexcept { return m_flags & kPropUniqueMask; }
    void set_UniqueMode(uint32_t mode) noexcept;
    bool get_AllowNull() const noexcept { return HasFlag(kPropAllowNull); }
    bool get_ReadOnly() const noexcept { return HasFlag(kPropReadOnly); }
    bool get_System() const noexcept { return HasFlag(kPropSystem); }
    bool get_EnumOnly() const noexcept { return HasFlag(kPropEnumOnly); }
    bool get_Exported() const noexcept { return HasFlag(kPropExported); }
    bool get_AllowDuplicates() const noexcept { return HasFlag(kPropAllowDuplicates); }
    bool get_Dynamic() const noexcept { return HasFlag(kPropDynamic); }
    bool get_NonSyncable() const noexcept { return HasFlag(kPropNonSyncable); }
    bool get_AllowExclude() const noexcept { return HasFlag(kPropAllowExclude); }
    Object* get_Default() const noexcept { return m_default; }
    void set_Default(Object* value);
    void set_DefaultDisabled(Object* value);
    uint32_t get_MinOccurs() const noexcept { return m_minOccurs; }
    uint32_t get_MaxOccurs() const noexcept { return m_maxOccurs; }
    uint32_t get_Instances() const noexcept { return m_instances; }
    void set_MinOccurs(uint32_t value) noexcept { m_minOccurs = value; }
    void set_MaxOccurs(uint32_t value) noexcept { m_maxOccurs = value; }
    void set_Instances(uint32_t value) noexcept { m_instances = value; }
    bool IsMultiValued() const noexcept { return m_maxOccurs > 1; }
    NodeClassPropertyEnumCollection* get_Enums() const noexcept { return m_enums; }
    bool HasEnums() const noexcept;
    ConditionParser* get_EnabledIf() const noexcept { return m_enabledIf; }
    ConditionParser* get_IncludeIf() const noexcept { return m_includeIf; }
    void set_IncludeIf(ConditionParser* condition);
    // Whether this is a reference definition (NodeClassPropertyRef), answered without a cast:
    // properties ask it on every change of a value.
    bool IsReferenceDefinition() const noexcept { return m_isReference; }

protected:
    explicit NodeClassProperty(NodeClass* owner);
    ~NodeClassProperty() override;

    // The tail shared by every ReadTypeAttributes: the unread-attribute check (when asked)
    // and each child element through ReadPropertyChild.
    bool ReadTypeTail(NodeParser* parser, bool checkUnread, RefPtr<Error>* error);
    // The value against GetMin and GetMax: MustBeGreaterThanOrEqual or MustBeLesserThanOrEqual
    // with the texts of the value and the limit.
    bool CheckLimits(const Object* value, const Object* min, const Object* max,
                     RefPtr<Error>* error) const;

    bool m_isReference = false;  // set by the reference definition's constructor

private:
    Schema* GetOwnerSchema() const noexcept;

    RefPtr<String> m_name;
    NodeClass* m_owner;  // not counted: the owner holds its definitions
    uint16_t m_flags = kPropEnumOnly;
    RefPtr<Object> m_default;
    RefPtr<Object> m_defaultDisabled;
    uint32_t m_minOccurs = 1;
    uint32_t m_maxOccurs = 1;
    uint32_t m_instances = 1;
    RefPtr<NodeClassPropertyEnumCollection> m_enums;
    RefPtr<ConditionParser> m_enabledIf;
    RefPtr<ConditionParser> m_includeIf;
    mutable const Type* m_valueType = nullptr;  // the type that matched GetValueTypeName last
    mutable int8_t m_defaultPasses = -1;
};
