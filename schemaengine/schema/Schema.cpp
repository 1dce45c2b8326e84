#include "schemaengine/schema/Schema.h"

#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/HashTable.h"
#include "schemaengine/runtime/NoCase.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/schema/NodeClass.h"
#include "schemaengine/schema/NodeClassProperty.h"
#include "schemaengine/schema/SchemaHelper.h"

Schema::Schema()
    : m_name(String::Empty),
      m_version(String::Empty),
      m_includes(new ArrayList(0)),
      m_classes(new HashTable(NoCase::get_Default().Get())) {}

Schema::~Schema() = default;

void Schema::set_Name(const String* name) { m_name = const_cast<String*>(name); }
void Schema::set_Version(const String* version) { m_version = const_cast<String*>(version); }
void Schema::set_Helper(SchemaHelper* helper) { m_helper = helper; }

void Schema::AddInclude(Schema* schema) {
    if (schema != nullptr && m_includes != nullptr) {
        m_includes->Add(schema);
    }
}

NodeClass* Schema::GetOrCreateContextClass() {
    if (m_contextClass == nullptr) {
        m_contextClass = new NodeClass(this, String::FromLiteral("SchemaContext").Get());
    }
    return m_contextClass;
}

NodeClassProperty* Schema::FindDefinition(const String* name, bool searchIncludes) const noexcept {
    if (name == nullptr) {
        return nullptr;
    }
    if (m_contextClass != nullptr) {
        if (NodeClassProperty* found = m_contextClass->FindProperty(name)) {
            return found;
        }
    }
    if (!searchIncludes || m_includes == nullptr) {
        return nullptr;
    }
    for (int i = 0; i < m_includes->get_Count(); ++i) {
        if (const Schema* included = Schema::Cast(m_includes->get_Item(i))) {
            if (NodeClassProperty* found = included->FindDefinition(name, true)) {
                return found;
            }
        }
    }
    return nullptr;
}

HashTable* Schema::GetPendingTable() {
    if (m_pending == nullptr) {
        m_pending = new HashTable();
    }
    return m_pending;
}

PropertyLoadRecord* Schema::GetLoadRecord(const NodeClassProperty* definition, bool create) {
    if (definition == nullptr) {
        return nullptr;
    }
    if (m_loadRecords == nullptr) {
        if (!create) {
            return nullptr;
        }
        m_loadRecords = new HashTable();
        if (m_loadRecords == nullptr) {
            return nullptr;
        }
    }
    auto* key = const_cast<NodeClassProperty*>(definition);
    if (auto* record = static_cast<PropertyLoadRecord*>(m_loadRecords->Get(key))) {
        return record;
    }
    if (!create) {
        return nullptr;
    }
    RefPtr<PropertyLoadRecord> record = new PropertyLoadRecord();
    if (record == nullptr || !m_loadRecords->Set(key, record)) {
        return nullptr;
    }
    return record;
}

void Schema::RemoveLoadRecord(const NodeClassProperty* definition) {
    if (m_loadRecords != nullptr && definition != nullptr) {
        m_loadRecords->Remove(definition);
    }
}

void Schema::ClearPending() {
    if (m_pending != nullptr) {
        m_pending->Clear();
    }
    if (m_loadRecords != nullptr) {
        m_loadRecords->Clear();
    }
}
