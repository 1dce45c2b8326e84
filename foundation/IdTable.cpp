/*
 * Both lookups walk a table's rows from the start until a match or the row with null text.
 */
#include "foundation/IdTable.h"

#include "foundation/StrNumber.h"
#include "foundation/ErrorCode.h"

const char* IdTable_GetText(IdTableRef table, int32_t id, const char* defaultText) {
    const IdTextRow* row = table.rows();
    for (size_t i = 0; i < kIdTableMaxRows && row[i].text; ++i) {
        if (row[i].id == id) return row[i].text;
    }
    return defaultText;
}

int32_t IdTable_GetIdNoCase(IdTableRef table, const char* name) {
    const IdTextRow* row = table.rows();
    size_t i = 0;
    for (; i < kIdTableMaxRows && row[i].text; ++i) {
        if (!Util_IsBadPtr(name) && Str_EqualNoCase(row[i].text, name)) return row[i].id;
    }
    // After a miss, i rests on the terminating row, whose id is the not-found answer.
    return row[i].id;
}
