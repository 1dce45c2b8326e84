#include "schemaengine/schema/NodeClass.h"

#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/NoCase.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/schema/ConditionParser.h"
#include "schemaengine/schema/IndexableHashtable.h"
#include "schemaengine/schema/NodeClassProperty.h"
#include "schemaengine/schema/Schema.h"
#include "schemaengine/schema/SchemaHelper.h"

NodeClass::NodeClass(Schema* schema, const String* name)
    : m_schema(schema),
      m_name(const_cast<String*>(name)),
      m_ownProperties(new ArrayList(2)),
      m_propertyTable(new IndexableHashtable(NoCase::get_Default().Get())) {}

NodeClass::~NodeClass() = default;

void NodeClass::set_Name(const String* name) { m_name = const_cast<String*>(name); }

bool NodeClass::AddOwnProperty(NodeClassProperty* definition) {
    if (definition == nullptr || m_ownProperties == nullptr || m_propertyTable == nullptr) {
        return false;
    }
    const int before = m_ownProperties->get_Count();
    if (m_ownProperties->Add(definition) == before) {
        return false;
    }
    return m_propertyTable->Set(const_cast<String*>(definition->get_Name()), definition);
}

NodeClassProperty* NodeClass::FindProperty(const String* name) const noexcept {
    if (m_propertyTable == nullptr) {
        return nullptr;
    }
    return NodeClassProperty::Cast(m_propertyTable->Get(name));
}

void NodeClass::set_ClassHelper(NodeClassHelper* helper) { m_classHelper = helper; }

void NodeClass::set_IncludeIf(ConditionParser* condition) { m_includeIf = condition; }

bool NodeClass::IsSchemaContext() const noexcept {
    return m_schema != nullptr && m_schema->get_ContextClass() == this;
}
