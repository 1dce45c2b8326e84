// A list that holds no count on its items: back references (a class's bases, the classes that
// contain it) that would otherwise keep each other alive.
#pragma once

#include "schemaengine/runtime/ArrayList.h"

class BorrowedList : public ArrayList {
    ENGINE_OBJECT_AS(BorrowedList, ArrayList)

public:
    explicit BorrowedList(int capacity) : ArrayList(capacity) { m_ownsReferences = false; }

protected:
    ~BorrowedList() override = default;
};
