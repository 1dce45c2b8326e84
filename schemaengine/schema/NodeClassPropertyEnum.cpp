/*
 * Holds the named values a property definition may list and finds them by text, parsed value or
 * name. Each entry builds resource keys from its definition and name and turns them into display
 * texts, falling back to the bare name when no resource is found. The collection is a thin,
 * ordered wrapper over an ArrayList; its lookups are linear scans that pass entries through
 * Visible, so the same search can give different entries for different documents.
 */
#include "schemaengine/schema/NodeClassPropertyEnum.h"

#include "schemaengine/nodes/NodeSet.h"
#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/NodeEngine.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/schema/ConditionParser.h"
#include "schemaengine/schema/NodeClass.h"
#include "schemaengine/schema/NodeClassProperty.h"

NodeClassPropertyEnum::NodeClassPropertyEnum(NodeClassProperty* definition, const String* name,
                                             const String* valueText, Object* value,
                                             ConditionParser* includeIf)
    : m_definition(definition),
      m_includeIf(includeIf),
      m_name(const_cast<String*>(name)),
      m_value(value),
      m_valueText(const_cast<String*>(valueText)) {}

NodeClassPropertyEnum::~NodeClassPropertyEnum() = default;

RefPtr<String> NodeClassPropertyEnum::ToString() const {
    return m_name != nullptr ? m_name : RefPtr<String>(String::Empty);
}

// The key depends on where the definition lives: for entry Fast, a named type Speed gives
// *S.*DEF.Speed.*E.Fast, while property speed of class port gives *S.port.speed.*E.Fast. An entry
// without a definition yields String::Empty.
RefPtr<String> NodeClassPropertyEnum::GetDisplayKey() const {
    if (m_definition == nullptr) {
        return String::Empty;
    }
    if (m_definition->IsNamedType()) {
        return String::Format("*S.*DEF.{0}.*E.{1}", m_definition->get_Name(), m_name);
    }
    NodeClass* owner = m_definition->get_Owner();
    return String::Format("*S.{0}.{1}.*E.{2}", owner != nullptr ? owner->get_Name() : nullptr,
                          m_definition->get_Name(), m_name);
}

RefPtr<String> NodeClassPropertyEnum::GetNameKey() const {
    return String::Concat(GetDisplayKey().Get(), String::FromLiteral(".*N").Get());
}

RefPtr<String> NodeClassPropertyEnum::GetDescriptionKey() const {
    return String::Concat(GetDisplayKey().Get(), String::FromLiteral(".*D").Get());
}

RefPtr<String> NodeClassPropertyEnum::GetDisplayName() const {
    RefPtr<String> text;
    if (NodeEngine::GetStringResource(GetNameKey(), &text)) {
        return text;
    }
    return ToString();
}

RefPtr<String> NodeClassPropertyEnum::GetDescription() const {
    RefPtr<String> text;
    // The || tries the description first and the name resource only if that fails; the plain name
    // is the last resort.
    if (NodeEngine::GetStringResource(GetDescriptionKey(), &text) ||
        NodeEngine::GetStringResource(GetNameKey(), &text)) {
        return text;
    }
    return ToString();
}

NodeClassPropertyEnumCollection::NodeClassPropertyEnumCollection() : m_list(new ArrayList()) {}

NodeClassPropertyEnumCollection::~NodeClassPropertyEnumCollection() = default;

RefPtr<NodeClassPropertyEnumCollection> NodeClassPropertyEnumCollection::Clone() const {
    RefPtr<NodeClassPropertyEnumCollection> copy = new NodeClassPropertyEnumCollection();
    if (copy == nullptr) {
        return nullptr;
    }
    // Copies the list, not the entries: adding to or removing from the copy leaves the original
    // alone, but both hold the same entry objects, whose definition pointer still names the
    // declaring definition.
    for (int i = 0; i < get_Count(); ++i) {
        copy->Add(get_Item(i));
    }
    return copy;
}

void NodeClassPropertyEnumCollection::Add(NodeClassPropertyEnum* entry) {
    if (m_list != nullptr && entry != nullptr) {
        m_list->Add(entry);
    }
}

int NodeClassPropertyEnumCollection::get_Count() const noexcept {
    return m_list != nullptr ? m_list->get_Count() : 0;
}

NodeClassPropertyEnum* NodeClassPropertyEnumCollection::get_Item(int index) const noexcept {
    return m_list != nullptr ? static_cast<NodeClassPropertyEnum*>(m_list->get_Item(index))
                             : nullptr;
}

// Identity counts, not equal names or values; a null entry is not found, because Add and Insert
// refuse it.
int NodeClassPropertyEnumCollection::IndexOf(const NodeClassPropertyEnum* entry) const noexcept {
    for (int i = 0; i < get_Count(); ++i) {
        if (get_Item(i) == entry) {
            return i;
        }
    }
    return -1;
}

void NodeClassPropertyEnumCollection::Insert(int index, NodeClassPropertyEnum* entry) {
    if (m_list != nullptr && entry != nullptr) {
        m_list->Insert(index, entry);
    }
}

void NodeClassPropertyEnumCollection::Remove(const NodeClassPropertyEnum* entry) {
    const int index = IndexOf(entry);
    // An index of 0 or more also proves that m_list is not null, since a missing list counts as
    // empty.
    if (index >= 0) {
        m_list->RemoveAt(index);
    }
}

bool NodeClassPropertyEnumCollection::Visible(const NodeSet* document,
                                              const NodeClassPropertyEnum* entry) const {
    // Without a document there is nothing to exclude against, so each entry is visible.
    return document == nullptr || document->IsIncluded(entry);
}

NodeClassPropertyEnum* NodeClassPropertyEnumCollection::GetValuesFor(const NodeSet* document,
                                                                     const String* text) const {
    for (int i = 0; i < get_Count(); ++i) {
        NodeClassPropertyEnum* entry = get_Item(i);
        if (Visible(document, entry) && Object::Equals(entry->get_ValueText(), text)) {
            return entry;
        }
    }
    return nullptr;
}

NodeClassPropertyEnum* NodeClassPropertyEnumCollection::FindByValue(const NodeSet* document,
                                                                    const Object* value) const {
    for (int i = 0; i < get_Count(); ++i) {
        NodeClassPropertyEnum* entry = get_Item(i);
        // The declaring definition does the comparing. With an integer definition, an entry of
        // value 5 matches a parsed 5, whatever text either came from. Null on either side never
        // matches.
        const NodeClassProperty* definition = entry->get_Definition();
        if (Visible(document, entry) && definition != nullptr && entry->get_Value() != nullptr &&
            value != nullptr && definition->CompareValue(entry->get_Value(), value) == 0) {
            return entry;
        }
    }
    return nullptr;
}

NodeClassPropertyEnum* NodeClassPropertyEnumCollection::FindByName(const NodeSet* document,
                                                                   const String* name) const {
    if (name == nullptr) {
        return nullptr;
    }
    for (int i = 0; i < get_Count(); ++i) {
        NodeClassPropertyEnum* entry = get_Item(i);
        if (Visible(document, entry) && String::Compare(entry->get_Name(), name, true) == 0) {
            return entry;
        }
    }
    return nullptr;
}
