// Id/text tables: vocabularies of numeric codes and their names (log severities, rule
// actions, service kinds), looked up both ways.
//
// A table always ends with a terminating row {notFoundId, null}: IdTextTable appends it
// itself, so a table without one cannot be written, and the lookups only accept such tables.
//
//     constexpr IdTextTable kSeverities{-1, {{0, "emerg"}, {1, "alert"}, {2, "crit"}}};
//     IdTable_GetText(kSeverities, 1, "?");        // "alert"
//     IdTable_GetIdNoCase(kSeverities, "CRIT");    // 2; unknown names give -1
#pragma once

#include <cstddef>
#include <cstdint>

struct IdTextRow {
    int32_t id;
    const char* text;  // null only in the terminating row
};

// Lookups stop after this many rows.
constexpr size_t kIdTableMaxRows = 10000;

template <size_t N>
class IdTextTable {
    static_assert(N >= 1 && N < kIdTableMaxRows, "an id table holds 1 to 9999 rows");

public:
    constexpr IdTextTable(int32_t notFoundId, const IdTextRow (&rows)[N]) : rows_{} {
        for (size_t i = 0; i < N; ++i) rows_[i] = rows[i];
        rows_[N] = IdTextRow{notFoundId, nullptr};
    }
    constexpr const IdTextRow* rows() const { return rows_; }
    constexpr size_t size() const { return N; }
    constexpr int32_t notFoundId() const { return rows_[N].id; }

private:
    IdTextRow rows_[N + 1];
};

// A reference to a terminated table; made only from an IdTextTable.
class IdTableRef {
public:
    template <size_t N>
    constexpr IdTableRef(const IdTextTable<N>& table) : rows_(table.rows()) {}
    constexpr const IdTextRow* rows() const { return rows_; }

private:
    const IdTextRow* rows_;
};

// The text of the first row with that id, else the default.
const char* IdTable_GetText(IdTableRef table, int32_t id, const char* defaultText);
// The id of the first row whose text equals the name ignoring (ASCII) case, else the id of
// the terminating row.
int32_t IdTable_GetIdNoCase(IdTableRef table, const char* name);
