#include "schemaengine/nodes/NodeBase.h"

#include "schemaengine/nodes/NodeCollection.h"
#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/Error.h"
#include "schemaengine/runtime/HashTable.h"
#include "schemaengine/runtime/Memory.h"
#include "schemaengine/runtime/String.h"

NodeBase::NodeBase(NodeClass* nodeClass) noexcept : m_nodeClass(nodeClass) {}

NodeBase::~NodeBase() = default;

RefPtr<String> NodeBase::GetDisplayText() const { return String::Empty; }

bool NodeBase::ValidateStructure(bool) { return false; }

NodeCollection::NodeCollection(NodeBase* owner) noexcept : m_owner(owner) {}

NodeCollection::~NodeCollection() { Mem_Free(m_definitionCounters); }
