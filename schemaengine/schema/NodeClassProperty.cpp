/*
 * Implements what all schema properties share whatever their value type: creating them by type
 * name, reading their attributes and enum entries, and parsing, checking, comparing and printing
 * values. Loading has two stages: ReadCommonAttributes parks condition and default texts in a load
 * record held by the schema, and FinishLoad turns them into objects and then drops the record.
 * Text becomes a value through ParseValueList, ParseSingle and the type's own ParseValue;
 * CheckValue then runs CheckOne on it and finally CheckUnique, which may use a table kept by the
 * document. A multi-valued property holds a NodePropertyValueCollection, a single one holds the
 * bare object, and DBNull::Value stands for an explicit null in both.
 */
#include "schemaengine/schema/NodeClassProperty.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <typeinfo>
#include <vector>

#include "schemaengine/nodes/Node.h"
#include "schemaengine/nodes/NodeCollection.h"
#include "schemaengine/nodes/NodeProperty.h"
#include "schemaengine/nodes/NodeSet.h"
#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/DBNull.h"
#include "schemaengine/runtime/Error.h"
#include "schemaengine/runtime/NodeEngine.h"
#include "schemaengine/runtime/NodeParser.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/StringCheck.h"
#include "schemaengine/runtime/ValueTypes.h"
#include "schemaengine/schema/ConditionParser.h"
#include "schemaengine/schema/ErrorCell.h"
#include "schemaengine/schema/NodeClass.h"
#include "schemaengine/nodes/NodePropertyValueCollection.h"
#include "schemaengine/schema/NodeClassPropertyAddress.h"
#include "schemaengine/schema/NodeClassPropertyBase64Binary.h"
#include "schemaengine/schema/NodeClassPropertyInteger.h"
#include "schemaengine/schema/NodeClassPropertyRef.h"
#include "schemaengine/schema/NodeClassPropertySimple.h"
#include "schemaengine/schema/NodeClassPropertyEnum.h"
#include "schemaengine/schema/NodeClassPropertyString.h"
#include "schemaengine/schema/Schema.h"
#include "schemaengine/schema/SchemaHelper.h"

namespace {

RefPtr<String> Lit(const char* text) { return String::FromLiteral(text); }

// Gives every property type a creation function of the same signature, so that the table below can
// hold plain function pointers. The type needs a constructor that takes the owner.
template <class T>
RefPtr<NodeClassProperty> Make(NodeClass* owner) {
    return RefPtr<NodeClassProperty>(new T(owner));
}

struct PropertyType {
    const char* name;
    RefPtr<NodeClassProperty> (*make)(NodeClass* owner);
};

// The property types by the name a schema gives them (exact match).
constexpr PropertyType kPropertyTypes[] = {
    {"string", &Make<NodeClassPropertyString>},
    {"integer", &Make<NodeClassPropertyInteger>},
    {"integerRange", &Make<NodeClassPropertyIntegerRange>},
    {"boolean", &Make<NodeClassPropertyBoolean>},
    {"float", &Make<NodeClassPropertyFloat>},
    {"dateTime", &Make<NodeClassPropertyDateTime>},
    {"ip4", &Make<NodeClassPropertyIP4>},
    {"ethernet", &Make<NodeClassPropertyEthernet>},
    {"base64binary", &Make<NodeClassPropertyBase64Binary>},
    {"reference", &Make<NodeClassPropertyRef>},
};

}  // namespace

NodeClassProperty::NodeClassProperty(NodeClass* owner) : m_owner(owner) {}

NodeClassProperty::~NodeClassProperty() = default;

// Scans the table for the whole name, so "integerRange" cannot be taken for "integer". A null or
// unknown name gives null without any error object; reporting it is left to the caller.
RefPtr<NodeClassProperty> NodeClassProperty::CreateByTypeName(const String* typeName,
                                                              NodeClass* owner) {
    if (typeName == nullptr) {
        return nullptr;
    }
    for (const PropertyType& type : kPropertyTypes) {
        if (String::Compare(typeName, type.name, false) == 0) {
            return type.make(owner);
        }
    }
    return nullptr;
}

// The named definition stays in the schema and the owner gets a clone. Attributes read into the
// clone afterwards therefore change this one property and not the others built on the same
// definition.
RefPtr<NodeClassProperty> NodeClassProperty::CreateFromNamedType(const String* typeName,
                                                                 NodeClass* owner) {
    Schema* schema = owner != nullptr ? owner->get_Schema() : nullptr;
    if (schema == nullptr) {
        return nullptr;
    }
    NodeClassProperty* type = schema->FindDefinition(typeName, true);
    if (type == nullptr) {
        return nullptr;
    }
    return type->Clone(owner);
}

// The new definition belongs to the schema's context class rather than to an ordinary node class.
// An element name that is no known type gives null, and the exported flag is then not touched.
RefPtr<NodeClassProperty> NodeClassProperty::Create(const String* elementName, Schema* schema,
                                                    bool exported) {
    if (schema == nullptr) {
        return nullptr;
    }
    RefPtr<NodeClassProperty> definition =
        CreateByTypeName(elementName, schema->GetOrCreateContextClass());
    if (definition != nullptr && exported) {
        definition->SetFlag(kPropExported, true);
    }
    return definition;
}

// The base accepts every value; a type with limits or a format of its own overrides this. CheckOne
// calls it after the null and enum rules have been applied.
bool NodeClassProperty::CheckSingleValue(const Object*, NodeSet*, NodeProperty*,
                                         RefPtr<Error>*) const {
    return true;
}

bool NodeClassProperty::ResolveAfterLoad(RefPtr<Error>*) { return true; }

RefPtr<String> NodeClassProperty::ValueToText(const Object* value) const {
    return value != nullptr ? value->ToString() : RefPtr<String>(String::Empty);
}

// Null means that there is no bound on that side. FinishLoad compares the two only when both are
// present.
RefPtr<Object> NodeClassProperty::GetMin() const { return nullptr; }
RefPtr<Object> NodeClassProperty::GetMax() const { return nullptr; }

bool NodeClassProperty::CanBeDN(RefPtr<Error>* error) const {
    return Fail(error, [&] {
        return ErrorCustom(String::Format("{0} not allowed as DN", GetTypeName()).Get());
    });
}

// A null out pointer is allowed and makes this a no-op. With the base CopyValue, a value that is
// not a value type comes out as null, so such types need their own version of one of the two.
void NodeClassProperty::PrepareValue(RefPtr<Object>* out, Object* value, NodeProperty*) const {
    if (out != nullptr) {
        *out = CopyValue(value);
    }
}

// Value types are handed back as the same object, not duplicated. Anything else gives null here.
RefPtr<Object> NodeClassProperty::CopyValue(Object* value) const {
    if (value != nullptr && value->IsValueType()) {
        return value;
    }
    return nullptr;
}

RefPtr<Object> NodeClassProperty::CreateValue(const Object*) const { return nullptr; }

// Both bounds are inclusive and a null bound is open. With limits 1 and 10, the value 10 compares
// as 0 against the maximum and passes, while 11 compares as greater and fails with the upper-limit
// message.
bool NodeClassProperty::CheckLimits(const Object* value, const Object* min, const Object* max,
                                    RefPtr<Error>* error) const {
    // Items of a list are checked one by one, so the single-value comparison applies.
    if (min != nullptr && CompareValue(value, min) < 0) {
        return Fail(error, [&] {
            return ErrorMustBeGreaterThanOrEqual(ValueTextForMessage(value).Get(),
                                                 min->ToString().Get());
        });
    }
    if (max != nullptr && CompareValue(value, max) > 0) {
        return Fail(error, [&] {
            return ErrorMustBeLesserThanOrEqual(ValueTextForMessage(value).Get(),
                                                max->ToString().Get());
        });
    }
    return true;
}

RefPtr<String> NodeClassProperty::ValueTextForMessage(const Object* value) const {
    return value != nullptr ? value->ToString() : RefPtr<String>(String::Empty);
}

Schema* NodeClassProperty::GetOwnerSchema() const noexcept {
    return m_owner != nullptr ? m_owner->get_Schema() : nullptr;
}

// A property owned by the schema's context class is a reusable definition, not a property of
// nodes. GetDisplayKey builds a different key for it.
bool NodeClassProperty::IsNamedType() const noexcept {
    return m_owner != nullptr && m_owner->IsSchemaContext();
}

// The flag may combine several bits; they are switched together, as ReadCommonAttributes does for
// dynamic properties. The casts are needed because the bit operators widen to int.
void NodeClassProperty::SetFlag(uint16_t flag, bool on) noexcept {
    m_flags = on ? static_cast<uint16_t>(m_flags | flag) : static_cast<uint16_t>(m_flags & ~flag);
}

// The mode shares m_flags with the ordinary flags. The old mode bits are cleared first, since a
// plain OR would blend the old mode with the new one, and bits of the argument outside the mask
// are dropped.
void NodeClassProperty::set_UniqueMode(uint32_t mode) noexcept {
    m_flags = static_cast<uint16_t>((m_flags & ~kPropUniqueMask) | (mode & kPropUniqueMask));
}

void NodeClassProperty::set_Name(const String* name) { m_name = const_cast<String*>(name); }
void NodeClassProperty::set_Default(Object* value) { m_default = value; }
void NodeClassProperty::set_DefaultDisabled(Object* value) { m_defaultDisabled = value; }
void NodeClassProperty::set_IncludeIf(ConditionParser* condition) { m_includeIf = condition; }

bool NodeClassProperty::HasEnums() const noexcept {
    return m_enums != nullptr && m_enums->get_Count() > 0;
}

// Compares the type pointer with the last accepted one first, which settles the common case
// without comparing strings. On a miss the full type names decide, and a match is remembered in
// m_valueType for the next call. Null is never of the type.
bool NodeClassProperty::HoldsValueType(const Object* value) const {
    if (value == nullptr) {
        return false;
    }
    const Type* type = &value->GetType();
    if (type == m_valueType) {
        return true;
    }
    RefPtr<String> wanted = GetValueTypeName();
    if (String::Compare(wanted, type->get_FullName(), false) != 0) {
        return false;
    }
    m_valueType = type;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Reading

bool NodeClassProperty::ReadCommonAttributes(NodeParser* parser, RefPtr<Error>* error) {
    // A parser and an owner that belongs to a schema are both required, because the load record
    // lives in the schema.
    Schema* schema = GetOwnerSchema();
    if (parser == nullptr || schema == nullptr) {
        return Fail(error, [] { return ErrorUnknownError(); });
    }
    // Defaults and conditions are kept as text in this record for now. A default can only be
    // parsed after the type's own attributes and the enum children have been read, which happens
    // later than this method.
    RefPtr<PropertyLoadRecord> record = schema->GetLoadRecord(this, true);
    if (record == nullptr) {
        return Fail(error, [] { return ErrorUnknownError(); });
    }
    parser->LoadAttributes();

    m_name = parser->GetAttribute(Lit("name"), true, nullptr, nullptr);
    // The result is dropped. The lookup itself matters, because it marks the attribute as read for
    // the later CheckUnreadAttributes.
    parser->FindAttribute(Lit("type"), false, nullptr);
    // The present flag is passed as the fallback, so a property cloned from a named definition
    // keeps its inherited setting when the attribute is absent. The same holds for the occurrence
    // counts. The allowDuplicates and nonSyncable attributes fall back to false instead and are
    // only ever switched on below, so an inherited setting survives them.
    const bool allowNull = parser->GetAttributeBool(Lit("allowNull"), false,
                                                    HasFlag(kPropAllowNull), nullptr);
    const bool readOnly =
        parser->GetAttributeBool(Lit("readOnly"), false, HasFlag(kPropReadOnly), nullptr);
    const bool allowExclude = parser->GetAttributeBool(Lit("allowExclude"), false,
                                                       HasFlag(kPropAllowExclude), nullptr);
    m_minOccurs = parser->GetAttributeUInt(Lit("minOccurs"), false, m_minOccurs, nullptr);
    m_maxOccurs = parser->GetAttributeUInt(Lit("maxOccurs"), false, m_maxOccurs, nullptr);
    m_instances = parser->GetAttributeUInt(Lit("instances"), false, m_instances, nullptr);
    RefPtr<String> unique = parser->FindAttribute(Lit("unique"), false, nullptr);
    record->enabledIf = parser->FindAttribute(Lit("enabledIf"), false, nullptr);
    record->includeIf = parser->FindAttribute(Lit("includeIf"), false, nullptr);
    const bool system =
        parser->GetAttributeBool(Lit("system"), false, HasFlag(kPropSystem), nullptr);
    record->defaultText = parser->FindAttribute(Lit("default"), false, nullptr);
    record->defaultDisabledText = parser->FindAttribute(Lit("defaultDisabled"), false, nullptr);
    const bool enumOnly =
        parser->GetAttributeBool(Lit("enumOnly"), false, HasFlag(kPropEnumOnly), nullptr);
    const bool allowDuplicates =
        parser->GetAttributeBool(Lit("allowDuplicates"), false, false, nullptr);
    const bool dynamic =
        parser->GetAttributeBool(Lit("dynamic"), false, HasFlag(kPropDynamic), nullptr);
    const bool nonSyncable = parser->GetAttributeBool(Lit("nonSyncable"), false, false, nullptr);

    // The getters above are given no error target, so one check of the parser's pending error
    // covers them all. It has to come before the flags are changed from values that may not have
    // been read properly.
    if (Error* pending = parser->GetPendingError()) {
        return FailWithError(error, pending);
    }
    if (nonSyncable) {
        SetFlag(kPropNonSyncable, true);
    }
    // Needs m_maxOccurs as just read: with maxOccurs 1 there is no second item that could be a
    // duplicate, so the combination is refused.
    if (allowDuplicates) {
        if (m_maxOccurs <= 1) {
            return Fail(error, [] {
                return ErrorCustom(Lit("'allowDuplicates' can only be used when maxOccurs > 1"));
            });
        }
        SetFlag(kPropAllowDuplicates, true);
    }
    // Only a non-empty default clashes with allowNull here. An empty default passes this test and
    // is refused by the next one, whether or not allowNull is set.
    if (allowNull && record->defaultText != nullptr && record->defaultText->get_Length() > 0) {
        return Fail(error, [] {
            return ErrorCustom(Lit(
                "AllowNull cannot be used together with a default value. Fix: Remove allowNull"));
        });
    }
    if (record->defaultText != nullptr && record->defaultText->get_Length() == 0) {
        return Fail(error, [] {
            return ErrorCustom(Lit("Null cannot be used as a default value. Fix: Replace "
                                   "default=\"\" with allowNull=\"1\""));
        });
    }
    SetFlag(kPropAllowNull, allowNull);
    SetFlag(kPropReadOnly, readOnly);
    SetFlag(kPropSystem, system);
    SetFlag(kPropEnumOnly, enumOnly);
    SetFlag(kPropAllowExclude, allowExclude);
    // A dynamic property is also made read-only and nullable. This must follow the calls above,
    // which would clear both flags again when their attributes are absent.
    if (dynamic) {
        SetFlag(kPropDynamic | kPropReadOnly | kPropAllowNull, true);
    }
    if (!StringCheck::IsIdentifier(m_name)) {
        return Fail(error,
                    [] { return ErrorCustom(Lit("Property name must be a valid identifier.")); });
    }
    // Without the attribute, the mode already in the flags stays, for instance one copied from a
    // named definition. The two words must match exactly.
    if (unique != nullptr) {
        if (String::Compare(unique, "local", false) == 0) {
            set_UniqueMode(kUniqueLocal);
        } else if (String::Compare(unique, "class", false) == 0) {
            set_UniqueMode(kUniqueClass);
        } else {
            return Fail(error, [] { return ErrorCustom(Lit("invalid value for 'unique'")); });
        }
    }
    // Equal counts are fine: 3 and 3 demand exactly three items. The test uses the merged numbers,
    // so an inherited maximum can clash with a minimum given here.
    if (m_minOccurs > m_maxOccurs) {
        return Fail(error, [] { return ErrorCustom(Lit("minOccurs cannot exceed maxOccurs.")); });
    }
    return ReadTypeAttributes(parser, record, error);
}

// Reads what follows the attributes of a property element. The unread check comes first because
// ReadPropertyChild loads the attributes of each child, after which the parser no longer has those
// of the property itself.
bool NodeClassProperty::ReadTypeTail(NodeParser* parser, bool checkUnread, RefPtr<Error>* error) {
    if (checkUnread && !parser->CheckUnreadAttributes()) {
        return FailWithError(error, parser->GetPendingError());
    }
    // An id of 0 ends the walk. The first child that fails stops it, with the error already set by
    // ReadPropertyChild.
    for (int32_t id = parser->FirstChild(0); id != 0; id = parser->NextSibling(id)) {
        if (!ReadPropertyChild(parser, error)) {
            return false;
        }
    }
    // A broken document ends the walk early; its report is the reason.
    if (Error* pending = parser->GetPendingError()) {
        return FailWithError(error, pending);
    }
    return true;
}

// Accepts comments, which are skipped, and enum elements; any other child is an error. Each enum
// adds one entry to m_enums, in the order of the document.
bool NodeClassProperty::ReadPropertyChild(NodeParser* parser, RefPtr<Error>* error) {
    RefPtr<String> element = parser->get_ElementName();
    if (String::Compare(element, "#comment", false) == 0) {
        return true;
    }
    if (String::Compare(element, "enum", false) != 0) {
        return Fail(error, [&] { return ErrorUnknownXmlElem(element); });
    }
    parser->LoadAttributes();
    RefPtr<String> name = parser->GetAttribute(Lit("name"), true, nullptr, nullptr);
    RefPtr<String> typeText = parser->FindAttribute(Lit("type"), false, nullptr);
    RefPtr<String> includeText = parser->FindAttribute(Lit("includeIf"), false, nullptr);
    // As with the type attribute of a property, the value is not used; looking it up keeps
    // CheckUnreadAttributes from rejecting it.
    parser->FindAttribute(Lit("enumcat"), false, nullptr);

    RefPtr<ConditionParser> includeIf;
    if (includeText != nullptr) {
        includeIf = new ConditionParser(includeText);
    }
    RefPtr<String> valueDefault;
    // An enum can borrow its value from the entry of the same name in a named definition. If
    // "Color" defines "red" as 3, then name="red" type="Color" gets the value text "3". Both the
    // definition and the entry must already exist, or loading fails.
    if (typeText != nullptr) {
        Schema* schema = GetOwnerSchema();
        NodeClassProperty* type =
            schema != nullptr ? schema->FindDefinition(typeText, true) : nullptr;
        if (type == nullptr) {
            return Fail(error, [&] {
                return ErrorCustom(
                    String::Format("Property definition named \"{0}\" not found", typeText));
            });
        }
        NodeClassPropertyEnum* entry =
            type->get_Enums() != nullptr ? type->get_Enums()->FindByName(nullptr, name) : nullptr;
        if (entry == nullptr) {
            return Fail(error, [&] {
                return ErrorCustom(String::Format(
                    "Property definition named \"{0}\" does not define enum value \"{1}\"",
                    typeText, name));
            });
        }
        valueDefault = const_cast<String*>(entry->get_ValueText());
    }
    // The borrowed text is only the fallback, so an explicit value attribute wins over it. The
    // unread check must wait until this last attribute has been looked up.
    RefPtr<String> valueText = parser->GetAttribute(Lit("value"), false, valueDefault, nullptr);
    if (!parser->CheckUnreadAttributes()) {
        return FailWithError(error, parser->GetPendingError());
    }
    // With neither a value nor a borrowed one, the name serves as the value text and must itself
    // be valid for the property's type.
    if (valueText == nullptr) {
        valueText = name;
    }
    RefPtr<Object> value;
    // Calls ParseValue directly and not ParseSingle, so the text is read as a literal of the type
    // and is not looked up among the enum names gathered so far.
    if (!ParseValue(valueText, nullptr, nullptr, &value, 0, error)) {
        return WrapError(error, String::Format("In enum {0}", name).Get());
    }
    // The collection is made on the first enum, so a property without any keeps a null pointer. A
    // property cloned from a definition may already have a collection, and its new entries join
    // the copied ones.
    if (m_enums == nullptr) {
        m_enums = new NodeClassPropertyEnumCollection();
        if (m_enums == nullptr) {
            return Fail(error, [] { return ErrorUnknownError(); });
        }
    }
    RefPtr<NodeClassPropertyEnum> entry =
        new NodeClassPropertyEnum(this, name, valueText, value, includeIf);
    if (entry == nullptr) {
        return Fail(error, [] { return ErrorUnknownError(); });
    }
    m_enums->Add(entry);
    return true;
}

// Second stage of loading. A property without a record still has its limits and enum conditions
// checked and its hook called; only the steps that need saved texts are skipped. On any failure
// the method returns before the record is removed.
bool NodeClassProperty::FinishLoad(RefPtr<Error>* error) {
    Schema* schema = GetOwnerSchema();
    RefPtr<PropertyLoadRecord> record =
        schema != nullptr ? schema->GetLoadRecord(this, false) : nullptr;
    SchemaHelper* helper = schema != nullptr ? schema->get_Helper() : nullptr;

    if (record != nullptr && record->enabledIf != nullptr) {
        m_enabledIf = new ConditionParser(record->enabledIf);
        // The enabledIf condition is checked against the owner class, whereas includeIf and the
        // conditions of the enum entries are checked against the schema's helper.
        if (m_enabledIf != nullptr && !m_enabledIf->CheckForClass(m_owner)) {
            return FailWithError(error, m_enabledIf->get_Error());
        }
    }
    if (record != nullptr && record->includeIf != nullptr) {
        m_includeIf = new ConditionParser(record->includeIf);
        if (m_includeIf != nullptr && !m_includeIf->Check(helper)) {
            return FailWithError(error, m_includeIf->get_Error());
        }
    }
    for (int i = 0; m_enums != nullptr && i < m_enums->get_Count(); ++i) {
        ConditionParser* condition = m_enums->get_Item(i)->get_IncludeIf();
        if (condition != nullptr && !condition->Check(helper)) {
            return FailWithError(error, condition->get_Error());
        }
    }
    RefPtr<Object> min = GetMin();
    RefPtr<Object> max = GetMax();
    // CompareValues reads both sides of a multi-valued property as collections and treats a bare
    // object as empty, so bare limits would compare as equal. Each limit is therefore wrapped in a
    // list of one: limits 5 and 3 become {5} and {3}, which compare as greater and are refused.
    if (min != nullptr && max != nullptr && IsMultiValued()) {
        RefPtr<NodePropertyValueCollection> minList = new NodePropertyValueCollection();
        RefPtr<NodePropertyValueCollection> maxList = new NodePropertyValueCollection();
        if (minList != nullptr && maxList != nullptr) {
            minList->Add(min);
            maxList->Add(max);
        }
        min = minList.Get();
        max = maxList.Get();
    }
    if (min != nullptr && max != nullptr && CompareValues(min, max) > 0) {
        return Fail(error, [] { return ErrorCustom(Lit("Min value cannot exceed max value")); });
    }
    // The text takes the same path as any other value, so a default may be an enum name or, for a
    // multi-valued property, a comma-separated list. The enum entries have to be in place by now.
    if (record != nullptr && record->defaultText != nullptr) {
        RefPtr<Object> value;
        if (!ParseValueText(record->defaultText, &value, error)) {
            return WrapError(error, "Invalid default value");
        }
        m_default = value;
    }
    if (record != nullptr && record->defaultDisabledText != nullptr) {
        RefPtr<Object> value;
        if (!ParseValueText(record->defaultDisabledText, &value, error)) {
            return WrapError(error, "Invalid default disabled value");
        }
        m_defaultDisabled = value;
    }
    // The type's hook runs after the defaults are set and can rely on them. The record is removed
    // only once the hook has succeeded.
    if (!ResolveAfterLoad(error)) {
        return false;
    }
    if (schema != nullptr) {
        schema->RemoveLoadRecord(this);
    }
    return true;
}

// The target keeps its own owner. The enum collection is cloned because the target may add entries
// of its own while loading; the default values and the enabledIf condition are shared with the
// source.
void NodeClassProperty::CopyTo(NodeClassProperty* target) const {
    if (target == nullptr) {
        return;
    }
    target->m_name = m_name;
    target->m_flags = m_flags;
    target->m_default = m_default;
    target->m_defaultDisabled = m_defaultDisabled;
    target->m_minOccurs = m_minOccurs;
    target->m_maxOccurs = m_maxOccurs;
    target->m_instances = m_instances;
    target->m_enums = m_enums != nullptr ? m_enums->Clone() : nullptr;
    target->m_enabledIf = m_enabledIf;
}

// ---------------------------------------------------------------------------------------------
// Defaults

RefPtr<Object> NodeClassProperty::GetDefault() {
    // A default from the schema wins. Otherwise the owner's class helper is asked anew on each
    // call, as its answer is not stored here. Null means that neither has one.
    if (m_default != nullptr) {
        return m_default;
    }
    NodeClassHelper* helper = m_owner != nullptr ? m_owner->get_ClassHelper() : nullptr;
    if (helper == nullptr) {
        return nullptr;
    }
    return helper->GetDefault(this);
}

// Turns a missing default into something usable: DBNull::Value for a single property, the empty
// collection for a multi-valued one. A list is handed out as a frozen copy, which keeps the stored
// default apart from what the caller holds.
RefPtr<Object> NodeClassProperty::GetDefaultValue() {
    RefPtr<Object> value = GetDefault();
    if (!IsMultiValued()) {
        return value != nullptr ? value : RefPtr<Object>(DBNull::Value);
    }
    if (const auto* list = NodePropertyValueCollection::Cast(value)) {
        RefPtr<NodePropertyValueCollection> copy = list->Clone();
        if (copy != nullptr) {
            copy->set_Frozen(true);
        }
        return copy;
    }
    return NodePropertyValueCollection::Empty();
}

// ---------------------------------------------------------------------------------------------
// Values

bool NodeClassProperty::ParseValueList(const String* text, NodeSet* document,
                                       NodeProperty* property, RefPtr<Object>* out,
                                       int32_t instance, RefPtr<Error>* error) const {
    // Null text fails without setting an error, while empty text is valid and means null or an
    // empty list. Whether the property may be null or empty is not decided here but in CheckValue.
    if (text == nullptr) {
        return false;
    }
    if (!IsMultiValued()) {
        if (text->get_Length() == 0) {
            if (out != nullptr) {
                *out = DBNull::Value;
            }
            return true;
        }
        return ParseSingle(text, document, property, out, instance, error);
    }
    if (text->get_Length() == 0) {
        if (out != nullptr) {
            *out = NodePropertyValueCollection::Empty();
        }
        return true;
    }
    // With allowExclude the list must be of the kind that remembers for each item whether it was
    // excluded.
    RefPtr<NodePropertyValueCollection> list =
        get_AllowExclude() ? RefPtr<NodePropertyValueCollection>(new NodePropertyValueCollectionExclude())
                           : RefPtr<NodePropertyValueCollection>(new NodePropertyValueCollection());
    if (list == nullptr) {
        return Fail(error, [] { return ErrorUnknownError(); });
    }
    // Items are separated by ","; "\," is a comma inside an item (the backslash goes).
    const char* bytes = text->get_Text();
    const int length = text->get_Length();
    std::string piece;
    uint32_t position = 0;
    // The loop runs one step past the end so that the last item is completed by the same code as
    // one ended by a comma. The text "a\,b, c" gives the items "a,b" and "c". A trailing comma
    // produces one more, empty item, which goes to ParseSingle like the rest.
    for (int i = 0; i <= length; ++i) {
        if (i < length && bytes[i] == '\\' && i + 1 < length && bytes[i + 1] == ',') {
            piece.push_back(',');
            ++i;
            continue;
        }
        if (i < length && bytes[i] != ',') {
            piece.push_back(bytes[i]);
            continue;
        }
        RefPtr<String> raw = String::New(piece.data(), 0, static_cast<int>(piece.size()));
        RefPtr<String> item = raw != nullptr ? raw->Trim() : nullptr;
        if (item == nullptr) {
            return Fail(error, [] { return ErrorUnknownError(); });
        }
        bool excluded = false;
        // The item is trimmed before this test, so a blank after the comma does not hide the sign.
        // When exclusion is allowed, "-5" means that 5 is excluded, and an excluded minus five is
        // written "--5". Without it, the minus stays part of the value.
        if (get_AllowExclude() && item->StartsWith("-")) {
            item = item->Substring(1);
            excluded = true;
        }
        RefPtr<Object> value;
        if (!ParseSingle(item, document, property, &value, 0, error)) {
            // Wraps the type's error in one that names the item, counted from zero: in "1,2,x" the
            // bad item has position 2.
            if (WantsError(error)) {
                RefPtr<Error> cause = *error;
                *error = Error::AddInner(ErrorInCollectionItem(position).Get(), cause.Get());
            }
            return false;
        }
        list->AddWithFlag(value, excluded);
        piece.clear();
        ++position;
    }
    if (out != nullptr) {
        *out = list.Get();
    }
    return true;
}

// Parses without a document or a property, as needed for defaults, which exist before any node
// does.
bool NodeClassProperty::ParseValueText(const String* text, RefPtr<Object>* out,
                                       RefPtr<Error>* error) const {
    return ParseValueList(text, nullptr, nullptr, out, 0, error);
}

// Enum entries are tried first, and a match returns the value object stored in the entry without
// parsing. Text that matches none is parsed as an ordinary value even if the property is enumOnly;
// CheckOne refuses such a value later. The out pointer may be null when only the validity of the
// text matters.
bool NodeClassProperty::ParseSingle(const String* text, NodeSet* document, NodeProperty* property,
                                    RefPtr<Object>* out, int32_t instance,
                                    RefPtr<Error>* error) const {
    if (HasEnums()) {
        NodeClassPropertyEnum* entry = m_enums->FindByName(document, text);
        if (entry == nullptr) {
            entry = m_enums->GetValuesFor(document, text);
        }
        if (entry != nullptr) {
            if (out != nullptr) {
                *out = entry->get_Value();
            }
            return true;
        }
    }
    RefPtr<Object> value;
    if (!ParseValue(text, document, property, &value, instance, error)) {
        return false;
    }
    if (out != nullptr) {
        *out = value;
    }
    return true;
}

// A single value passes through CheckOne and then CheckUnique. A list is first checked for its
// item count and then item by item, and the first problem found is the one reported.
bool NodeClassProperty::CheckValue(const Object* value, NodeSet* document, NodeProperty* property,
                                   RefPtr<Error>* error) const {
    if (!IsMultiValued()) {
        return CheckOne(value, document, property, error) &&
               CheckUnique(value, document, property, error);
    }
    // An explicit null is settled before the count, so a nullable property accepts it even when
    // minOccurs is above zero.
    if (value == DBNull::Value) {
        return get_AllowNull() || Fail(error, [] { return ErrorNullNotAllowed(); });
    }
    const auto* list = NodePropertyValueCollection::Cast(const_cast<Object*>(value));
    if (list == nullptr) {
        return Fail(error, [] { return ErrorInvalidValue(String::Empty); });
    }
    const uint32_t count = static_cast<uint32_t>(list->get_Count());
    if (count < m_minOccurs) {
        return Fail(error, [&] { return ErrorCollectionToFewValues(count, m_minOccurs); });
    }
    if (count > m_maxOccurs) {
        return Fail(error, [&] { return ErrorCollectionToManyValues(count, m_maxOccurs); });
    }
    // Which items have an equal elsewhere in the list, found through the hash codes.
    std::vector<bool> repeated(count, false);
    // Only marks the duplicates; the loop below reports them, so that errors come out in item
    // order. Equal hash codes do not prove equality, hence the Equals call. For 7, 8, 7 the items
    // 0 and 2 are marked, and the error is raised at item 0. Null items are passed over because
    // the next loop refuses them.
    if (!get_AllowDuplicates()) {
        std::unordered_multimap<int32_t, uint32_t> seen;
        for (uint32_t i = 0; i < count; ++i) {
            const Object* item = list->get_Item(static_cast<int>(i));
            if (item == nullptr || item == DBNull::Value) {
                continue;
            }
            auto [begin, end] = seen.equal_range(item->GetHashCode());
            for (auto it = begin; it != end; ++it) {
                if (item->Equals(list->get_Item(static_cast<int>(it->second)))) {
                    repeated[i] = true;
                    repeated[it->second] = true;
                }
            }
            seen.emplace(item->GetHashCode(), i);
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        const Object* item = list->get_Item(static_cast<int>(i));
        if (item == nullptr || item == DBNull::Value) {
            return Fail(error, [] { return ErrorNullNotAllowed(); });
        }
        // The item's own check goes first, so an item that is both invalid and repeated is
        // reported as invalid.
        if (!CheckOne(item, document, property, error)) {
            if (WantsError(error)) {
                RefPtr<Error> cause = *error;
                *error = Error::AddInner(ErrorInCollectionItem(i).Get(), cause.Get());
            }
            return false;
        }
        if (repeated[i]) {
            return Fail(error,
                        [&] { return ErrorCollectionDuplicateValues(ValueTextForMessage(item)); });
        }
    }
    return CheckUnique(value, document, property, error);
}

// A value that matches an enum entry is accepted without CheckSingleValue, so an entry may lie
// outside the limits of the type. Other values are refused for enumOnly and go through the type's
// check otherwise.
bool NodeClassProperty::CheckOne(const Object* value, NodeSet* document, NodeProperty* property,
                                 RefPtr<Error>* error) const {
    if (value == DBNull::Value) {
        return get_AllowNull() || Fail(error, [] { return ErrorNullNotAllowed(); });
    }
    if (HasEnums()) {
        if (m_enums->FindByValue(document, value) != nullptr) {
            return true;
        }
        if (get_EnumOnly()) {
            return Fail(error, [&] { return ErrorInvalidEnumValue(ValueTextForMessage(value)); });
        }
    }
    return CheckSingleValue(value, document, property, error);
}

namespace {

// The nodes below a start (its whole subtree, children in list order, each before its own
// children) of the class or a derived one, deleted nodes left out, disabled ones kept.
void CollectSubtree(const NodeBase* start, const NodeClass* filter, std::vector<Node*>* found) {
    NodeCollection* children = start != nullptr ? start->get_Children() : nullptr;
    if (children == nullptr) {
        return;
    }
    // Nothing below changes during the walk: the children need no counted copy.
    std::vector<Node*> list;
    children->AppendChildren(&list);
    for (Node* node : list) {
        // Skipping a deleted node also leaves out everything below it. A node of another class is
        // not collected itself, but its children are still visited.
        if (node == nullptr || node->get_State() == kStateDeleted) {
            continue;
        }
        if (filter->IsBaseOf(node->get_NodeClass())) {
            found->push_back(node);
        }
        CollectSubtree(node, filter, found);
    }
}

// The value another node holds now: its edit copy while it is being edited, else the committed one.
RefPtr<Object> CurrentValueOf(const Node* node, const String* name) {
    return node->GetPropertyValue(name, node->HasFlag(kNodeEditing) ? 4 : 2);
}

// The key under which a string value is kept: string values are equal exactly when their
// texts are equal.
std::string UniqueKeyOf(const Object* value) {
    // A string is used directly and anything else through its text. The converted string must stay
    // in its own variable, since text merely points into it until the key is copied. The length is
    // passed explicitly, so a zero byte does not cut the key short.
    const String* text = dynamic_cast<const String*>(value);
    RefPtr<String> converted = text == nullptr ? value->ToString() : nullptr;
    if (text == nullptr) {
        text = converted;
    }
    return text != nullptr ? std::string(text->get_Text(), static_cast<size_t>(text->get_Length()))
                           : std::string();
}

// Counts the value comparisons made by CheckUnique over all properties and documents. It shows how
// much work the table saves and has no part in the result.
uint64_t g_uniqueComparisons = 0;

// Where a node stands in document order below a start: its positions among its parents'
// children, from the top.
std::vector<int32_t> DocumentPosition(const Node* node, const NodeBase* start) {
    std::vector<int32_t> position;
    const NodeBase* child = node;
    // Climbs from the node to the start and puts each index in front, so the topmost position
    // comes first. Vectors compare element by element: {0, 1} comes before {1}, and a parent {0}
    // comes before its own child {0, 1}, which is document order.
    for (const NodeBase* parent = node->get_Parent(); parent != nullptr && child != start;
         child = parent, parent = parent->get_Parent()) {
        NodeCollection* children = parent->get_Children();
        RefPtr<ArrayList> list = children != nullptr ? children->GetChildren(0) : nullptr;
        position.insert(position.begin(), list != nullptr ? list->IndexOf(child) : -1);
    }
    return position;
}

}  // namespace

uint64_t NodeClassProperty::GetUniqueComparisonCount() noexcept { return g_uniqueComparisons; }

// Adds a node and its subtree to an existing table. It must pick nodes, values and keys just as
// the first fill in CheckUnique does, or later lookups would miss them. Entries are appended
// without looking for earlier ones of the same node, and m_owner must not be null.
void NodeClassProperty::AddToUniqueIndex(NodeSet::UniqueBuckets* buckets, Node* node) const {
    std::vector<Node*> nodes;
    if (node->get_State() != kStateDeleted) {
        if (m_owner->IsBaseOf(node->get_NodeClass())) {
            nodes.push_back(node);
        }
        CollectSubtree(node, m_owner, &nodes);
    }
    for (Node* member : nodes) {
        RefPtr<Object> value = CurrentValueOf(member, get_Name());
        if (value != nullptr && value != DBNull::Value) {
            (*buckets)[UniqueKeyOf(value)].push_back(member);
        }
    }
}

bool NodeClassProperty::CheckUnique(const Object* value, NodeSet*, NodeProperty* property,
                                    RefPtr<Error>* error) const {
    const uint32_t mode = get_UniqueMode();
    Node* node = property != nullptr ? property->get_Owner() : nullptr;
    // Uniqueness applies only to a single-valued, single-instance property of a node that is in
    // place. Without a property there is no node to compare with, so a bare value passes.
    if (mode == 0 || get_MaxOccurs() > 1 || get_Instances() > 1 || node == nullptr ||
        m_owner == nullptr || node->get_State() == kStateDetached || node->HasFlag(kNodeInlineNamed)) {
        return true;
    }
    const bool empty = value == nullptr || value == DBNull::Value;
    // A locally unique naming property is compared with the names of the other children of the
    // same parent, not with property values in the subtree.
    if (mode == kUniqueLocal && property->IsDNProperty()) {
        if (empty) {
            if (error != nullptr) {
                *error = nullptr;
            }
            return false;
        }
        RefPtr<String> text = value->ToString();
        NodeBase* parent = node->get_Parent();
        NodeCollection* children = parent != nullptr ? parent->get_Children() : nullptr;
        RefPtr<ArrayList> candidates =
            children != nullptr ? children->FindChildren(text, m_owner, true, false, true) : nullptr;
        for (int i = 0; candidates != nullptr && i < candidates->get_Count(); ++i) {
            Node* other = Node::Cast(candidates->get_Item(i));
            // The node being checked is usually among its parent's children and must not clash
            // with itself.
            if (other == nullptr || other == node) {
                continue;
            }
            const NodeClass* otherClass = other->get_NodeClass();
            // A deleted sibling still blocks the name if it has the same class as this node; one
            // of another class does not. Siblings of an indexed class, or named by a different
            // property, never clash.
            if ((other->get_State() == kStateDeleted && otherClass != node->get_NodeClass()) ||
                otherClass->get_Kind() == kClassIndexed ||
                otherClass->get_DNProperty() != node->get_NodeClass()->get_DNProperty()) {
                continue;
            }
            RefPtr<String> name = other->get_CachedName() != nullptr
                                      ? RefPtr<String>(const_cast<String*>(other->get_CachedName()))
                                      : other->GetName(0);
            if (String::Compare(name, text, false) == 0) {
                return Fail(error, [&] { return ErrorNotUnique(text, other); });
            }
        }
        return true;
    }
    // Empty values do not clash, so any number of nodes may leave a unique property unset.
    if (empty) {
        return true;
    }
    // Class mode searches from the document's root, local mode from the node's parent. Since
    // CollectSubtree descends all the way, local mode also covers the descendants of siblings, not
    // just the siblings.
    const NodeBase* start = mode == kUniqueClass ? static_cast<const NodeBase*>(node->get_Document() != nullptr
                                                                                   ? node->get_Document()->get_Root()
                                                                                   : nullptr)
                                                 : node->get_Parent();
    std::vector<Node*> nodes;
    std::vector<Node*>* candidates = &nodes;
    bool fresh = false;
    // Only plain strings are answered from the document's table: their equality is the
    // equality of their texts. Every other type walks.
    NodeSet::UniqueBuckets* index =
        typeid(*this) == typeid(NodeClassPropertyString) && node->get_Document() != nullptr
            ? node->get_Document()->GetUniqueIndex(this, start, &fresh)
            : nullptr;
    // The tree is walked when there is no table, or when the table is new and must be filled. In
    // every other case the table alone supplies the candidates.
    if (index == nullptr || fresh) {
        CollectSubtree(start, m_owner, &nodes);
    }
    if (index != nullptr) {
        if (fresh) {
            for (Node* other : nodes) {
                RefPtr<Object> otherValue = CurrentValueOf(other, get_Name());
                if (otherValue != nullptr && otherValue != DBNull::Value) {
                    (*index)[UniqueKeyOf(otherValue)].push_back(other);
                }
            }
        }
        // The key is the text of the new value, so only nodes recorded under the same text remain
        // as candidates. No bucket means no clash.
        auto bucket = index->find(UniqueKeyOf(value));
        if (bucket == index->end()) {
            return true;
        }
        candidates = &bucket->second;
    }
    Node* first = nullptr;
    std::vector<int32_t> firstPosition;
    for (Node* other : *candidates) {
        if (other == node) {
            continue;
        }
        // The value is read again even for nodes from the table, because a node may have changed
        // since it was recorded. A bucket only suggests candidates; the comparison below decides.
        RefPtr<Object> otherValue = CurrentValueOf(other, get_Name());
        if (otherValue == nullptr || otherValue == DBNull::Value) {
            continue;
        }
        ++g_uniqueComparisons;
        if (CompareValues(value, otherValue) != 0) {
            continue;
        }
        if (index == nullptr) {
            first = other;  // the walk runs in document order
            break;
        }
        // A table keeps the order in which nodes joined it; the message names the first
        // match in document order.
        std::vector<int32_t> position = DocumentPosition(other, start);
        // All matches in the bucket have to be seen to find the earliest. The position is worked
        // out only for real matches, as it searches the child list at every level.
        if (first == nullptr || position < firstPosition) {
            first = other;
            firstPosition = std::move(position);
        }
    }
    if (first != nullptr) {
        return Fail(error, [&] { return ErrorNotUnique(ValueTextForMessage(value), first); });
    }
    return true;
}

// Returns a negative number, zero or a positive number. Lists are compared item by item and then
// by length: {1, 5} is greater than {1, 2, 3} because 5 beats 2, while {1, 2} against {1, 2, 3}
// gives -1. An empty side sorts before a filled one.
int32_t NodeClassProperty::CompareValues(const Object* a, const Object* b) const {
    if (a == b) {
        return 0;
    }
    bool aEmpty = a == nullptr || a == DBNull::Value;
    bool bEmpty = b == nullptr || b == DBNull::Value;
    if (!IsMultiValued() && !aEmpty && !bEmpty) {
        return CompareValue(a, b);
    }
    const auto* la = aEmpty ? nullptr : NodePropertyValueCollection::Cast(const_cast<Object*>(a));
    const auto* lb = bEmpty ? nullptr : NodePropertyValueCollection::Cast(const_cast<Object*>(b));
    // For a multi-valued property, anything that is not a collection counts as empty. A collection
    // without items does not: compared with null it gives 1, not 0. For a single property at least
    // one side is empty at this point, so the return below is taken before la or lb is used.
    if (IsMultiValued()) {
        aEmpty = la == nullptr;
        bEmpty = lb == nullptr;
    }
    if (aEmpty || bEmpty) {
        return aEmpty && bEmpty ? 0 : (aEmpty ? -1 : 1);
    }
    const int count = la->get_Count() < lb->get_Count() ? la->get_Count() : lb->get_Count();
    for (int i = 0; i < count; ++i) {
        const Object* x = la->get_Item(i);
        const Object* y = lb->get_Item(i);
        if (x == y) {
            continue;
        }
        const int32_t result = CompareValue(x, y);
        if (result != 0) {
            return result;
        }
    }
    return la->get_Count() - lb->get_Count();
}

// Lists are written in the form ParseValueList reads: the items "a,b" and an excluded "c" become
// "a\,b, -c". The blank after each comma is removed again by the trim there.
RefPtr<String> NodeClassProperty::ValueToString(const Object* value) const {
    if (value == nullptr || value == DBNull::Value) {
        return String::Empty;
    }
    if (!IsMultiValued()) {
        return SingleValueToString(value);
    }
    const auto* list = NodePropertyValueCollection::Cast(const_cast<Object*>(value));
    // A bare object given for a multi-valued property is printed as a single value.
    if (list == nullptr) {
        return SingleValueToString(value);
    }
    std::string text;
    for (int i = 0; i < list->get_Count(); ++i) {
        if (i > 0) {
            text += ", ";
        }
        if (list->IsExcluded(i)) {
            text += '-';
        }
        RefPtr<String> item = SingleValueToString(list->get_Item(i));
        const char* bytes = item != nullptr ? item->get_Text() : "";
        const int length = item != nullptr ? item->get_Length() : 0;
        const bool leadingBlank = length > 0 && bytes[0] == ' ';
        for (int k = 0; k < length; ++k) {
            if (bytes[k] == ',') {
                text += "\\,";
            } else if (bytes[k] == ' ' && leadingBlank) {
                text += "\\ ";
            } else {
                text += bytes[k];
            }
        }
    }
    return String::New(text.data(), 0, static_cast<int>(text.size()));
}

// Prefers the name of an enum entry to the raw value: if "red" stands for 3, the value 3 prints as
// "red". ParseSingle accepts that name again.
RefPtr<String> NodeClassProperty::SingleValueToString(const Object* value) const {
    if (HasEnums()) {
        if (NodeClassPropertyEnum* entry = m_enums->FindByValue(nullptr, value)) {
            return const_cast<String*>(entry->get_Name());
        }
    }
    return ValueToText(value);
}

// A multi-valued property has a value only if its collection holds at least one item. For a single
// one, any object other than null and DBNull::Value counts, an empty string included.
bool NodeClassProperty::HasValue(const Object* value) const {
    if (value == nullptr || value == DBNull::Value) {
        return false;
    }
    if (!IsMultiValued()) {
        return true;
    }
    const auto* list = NodePropertyValueCollection::Cast(const_cast<Object*>(value));
    return list != nullptr && list->get_Count() > 0;
}

// ---------------------------------------------------------------------------------------------
// Display texts

RefPtr<String> NodeClassProperty::GetDisplayKey() const {
    // Builds the base of the resource keys: property "mail" of class "user" gives "*S.user.mail".
    // A named definition gives "*S.*DEF.mail" instead, without the name of its context class.
    if (m_owner == nullptr) {
        return String::Empty;
    }
    if (IsNamedType()) {
        return String::Format("*S.*DEF.{0}", m_name);
    }
    return String::Format("*S.{0}.{1}", m_owner->get_Name(), m_name);
}

// Appends the suffix for the display name, as in "*S.user.mail.*N"; descriptions use ".*D" on the
// same base.
RefPtr<String> NodeClassProperty::GetNameKey() const {
    return String::Concat(GetDisplayKey().Get(), Lit(".*N").Get());
}

RefPtr<String> NodeClassProperty::GetDescriptionKey() const {
    return String::Concat(GetDisplayKey().Get(), Lit(".*D").Get());
}

RefPtr<String> NodeClassProperty::GetDisplayName() const {
    RefPtr<String> text;
    // Without a matching text resource, the property's schema name is shown.
    if (NodeEngine::GetStringResource(GetNameKey(), &text)) {
        return text;
    }
    return m_name;
}

RefPtr<String> NodeClassProperty::GetDescription() const {
    RefPtr<String> text;
    // Falls back in steps: the description, then the display name, then the schema name. The order
    // matters because the first resource found ends the search.
    if (NodeEngine::GetStringResource(GetDescriptionKey(), &text) ||
        NodeEngine::GetStringResource(GetNameKey(), &text)) {
        return text;
    }
    return m_name;
}
