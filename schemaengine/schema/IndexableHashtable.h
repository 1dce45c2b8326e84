// A HashTable under a registered type of its own: tables whose entry positions serve as
// indexes (a class's property table, its child table).
#pragma once

#include "schemaengine/runtime/HashTable.h"

class IndexableHashtable : public HashTable {
    ENGINE_OBJECT(IndexableHashtable)

public:
    IndexableHashtable() = default;
    explicit IndexableHashtable(IEqualityComparer* comparer) : HashTable(comparer) {}

protected:
    ~IndexableHashtable() override = default;
};
