/*
 * Runs one query at a time over a database cursor and keeps the order of its calls. Open comes
 * first, then BindField for the fields, then Fetch or AddNew; whichever of these two runs first
 * hands the bindings to the cursor. Edit, Update and Delete go straight to the cursor and raise
 * wrongSequence when there is none. The cursor ends with the records, with Close, with the next
 * Open or with the query object.
 */
#include "mgmtdb/COVKQuery.h"

#include <cstring>

#include "foundation/StrNumber.h"
#include "mgmtdb/COVKDBException.h"
#include "mgmtdb/CSString.h"

namespace {

void CopyChecked(char* field, size_t size, const char* text, const char* what) {
    if (!text) text = "";
    // strlcpy returns the full length of the source, so a 15-character table name fits the 16-byte
    // field and a 16-character one raises.
    if (strlcpy(field, text, size) >= size)
        RaiseDBErrorFormat(COVKDBException::truncation, "The %s '%s' is too long", what, text);
}

}  // namespace

COVKQuery::~COVKQuery() { Close(); }

int COVKQuery::Open(const char* datasourceName, const char* table, const char* pattern, int32_t revision) {
    // Drops the bindings too, so fields have to be bound after Open.
    Close();
    CopyChecked(m_datasourceName, sizeof(m_datasourceName), datasourceName, "datasource name");
    CopyChecked(m_table, sizeof(m_table), table, "table name");
    CopyChecked(m_pattern, sizeof(m_pattern), pattern, "name pattern");
    m_revision = revision;
    if (!m_database) RaiseDBError(COVKDBException::noConnectString, nullptr);
    m_cursor = m_database->CreateCursor(m_table, m_pattern, m_revision);
    if (!m_cursor) RaiseDBErrorFormat(COVKDBException::missingTables, "The table '%s' does not exist", m_table);
    m_bound = false;
    return 1;
}

int COVKQuery::BindField(const char* name, char* buffer, size_t size) {
    if (m_count >= kMaxBindings || !name) return 0;
    COVKBinding& row = m_rows[m_count];
    // The row counts only once m_count grows; a refusal leaves it to be overwritten by the next
    // call.
    if (strlcpy(row.m_name, name, sizeof(row.m_name)) >= sizeof(row.m_name)) return 0;
    // A field name becomes the key of a line: one word, or the line would read back wrong.
    CSString key(name);
    key.Trim();
    for (const char* p = key.GetText(); *p; ++p)
        if (IsBlankByte(*p)) return 0;
    if (key.IsEmpty()) return 0;
    row.m_kind = 0;
    row.m_buffer = buffer;
    row.m_size = size;
    ++m_count;
    return 1;
}

int COVKQuery::Fetch() {
    if (!m_cursor) return 0;
    // Keeps the previous record's values from lingering in the bound buffers.
    for (int i = 0; i < m_count; ++i)
        if (m_rows[i].m_buffer && m_rows[i].m_size) memset(m_rows[i].m_buffer, 0, m_rows[i].m_size);
    // Handed over once per Open, so bind every field before the first Fetch.
    if (!m_bound) {
        m_database->BindCursor(m_cursor, m_rows, m_count);
        m_bound = true;
    }
    if (m_database->FetchNext(m_cursor)) return 1;
    m_database->CloseCursor(m_cursor);
    // Later Fetch calls now return 0, and the editing calls raise wrongSequence.
    m_cursor = nullptr;
    return 0;
}

COVKCursor* COVKQuery::RequireCursor() const {
    if (!m_cursor) RaiseDBError(COVKDBException::wrongSequence, nullptr);
    return m_cursor;
}

int COVKQuery::Edit() { return m_database->Edit(RequireCursor()); }
int COVKQuery::Update() { return m_database->Update(RequireCursor()); }
int COVKQuery::Delete() { return m_database->Delete(RequireCursor()); }

int COVKQuery::AddNew() {
    COVKCursor* cursor = RequireCursor();
    // A record can be added without a Fetch before it, so the bindings may still be waiting.
    if (!m_bound) {
        m_database->BindCursor(cursor, m_rows, m_count);
        m_bound = true;
    }
    return m_database->AddNew(cursor);
}

void COVKQuery::Close() {
    m_count = 0;
    m_bound = false;
    if (m_cursor && m_database) m_database->CloseCursor(m_cursor);
    m_cursor = nullptr;
}
