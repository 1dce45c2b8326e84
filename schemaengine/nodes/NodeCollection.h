// The children of one node: current and accepted name tables and slots, counts, the error list
// of the owner's structure check and the per-definition counters. Its operations come with the
// child collections.
#pragma once

#include <cstdint>

#include "schemaengine/runtime/Object.h"

class ArrayList;
class ErrorCollection;
class HashTable;
class NodeBase;

class NodeCollection : public Object {
    ENGINE_OBJECT(NodeCollection)

public:
    explicit NodeCollection(NodeBase* owner) noexcept;

    NodeBase* get_Owner() const noexcept { return m_owner; }
    int32_t get_Count() const noexcept { return m_count; }

protected:
    ~NodeCollection() override;

private:
    NodeBase* m_owner;  // not counted
    RefPtr<HashTable> m_names;
    RefPtr<HashTable> m_acceptedNames;
    RefPtr<ArrayList> m_acceptedSlots;
    RefPtr<ArrayList> m_slots;
    int32_t m_acceptedCount = 0;
    int32_t m_count = 0;
    RefPtr<ErrorCollection> m_errors;
    uint8_t m_modified = 1;
    uint8_t m_checkPending = 1;
    int32_t* m_definitionCounters = nullptr;
};
