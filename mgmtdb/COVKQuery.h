// A query on one datasource: a table, a name pattern ("*" or an entry name) and up to 32
// fields bound to caller buffers, fetched record by record.
#pragma once

#include <cstdint>

#include "mgmtdb/COVKDatabase.h"

class COVKQuery {
public:
    static constexpr int kMaxBindings = 32;

    explicit COVKQuery(COVKDatabase* database) : m_database(database) {}
    ~COVKQuery();
    COVKQuery(const COVKQuery&) = delete;
    COVKQuery& operator=(const COVKQuery&) = delete;

    // Texts longer than their fields (63, 15 and 63 characters) are refused with code 5.
    int Open(const char* datasourceName, const char* table, const char* pattern, int32_t revision = -1);
    // 0 when 32 fields are bound already, or the name is longer than 63 characters or is
    // not one word.
    int BindField(const char* name, char* buffer, size_t size);
    // 1 when the next record was read into the bound buffers; 0 at the end (the cursor
    // is closed then).
    int Fetch();
    int Edit();
    int Update();
    int AddNew();
    int Delete();
    void Close();

private:
    COVKCursor* RequireCursor() const;

    bool m_bound = false;
    int32_t m_revision = -1;
    COVKCursor* m_cursor = nullptr;
    COVKDatabase* m_database;
    char m_table[16] = {};
    char m_pattern[64] = {};
    char m_datasourceName[64] = {};
    COVKBinding m_rows[kMaxBindings] = {};
    int m_count = 0;
};
