// The abstract management database: a named directory of entry and revision files, read
// and updated through cursors. CDataSource is its directory implementation.
#pragma once

#include <cstdint>
#include <vector>

#include "mgmtdb/CSString.h"
#include "mgmtdb/OvkFormat.h"

class CGatewayEntry;
struct COVKCursor;

// Longest texts a database keeps; longer ones are refused, never cut.
constexpr int kOvkMaxDirectory = 255;
constexpr int kOvkMaxName = 63;
constexpr int kOvkMaxComments = 255;

// Flags of Open.
enum : uint32_t { kOvkOpenCreateDirectory = 2 };

// One change found by ScanForChanges.
struct OvkChange {
    enum Kind : int32_t { removed = 0, added = 1, changed = 2 };
    int32_t kind;
    CSString name;       // the entry name: the file name before its last '.'
    int32_t table;       // table kind of the extension
};

class COVKDatabase {
public:
    COVKDatabase() = default;
    virtual ~COVKDatabase() = default;
    COVKDatabase(const COVKDatabase&) = delete;
    COVKDatabase& operator=(const COVKDatabase&) = delete;

    // Each answers FALSE, keeping the old text, when the text is longer than its limit.
    virtual BOOL SetDirectory(const char* path);
    virtual BOOL SetName(const char* name);
    virtual BOOL SetComments(const char* comments);
    virtual BOOL SetExtraText(const char* text);

    virtual int ScanForChanges(std::vector<OvkChange>& changes, bool force) = 0;
    virtual int Open(uint32_t flags) = 0;
    virtual BOOL IsOpen() const = 0;
    virtual void MarkClosed() = 0;
    virtual BOOL IsConnected() const = 0;
    virtual void Disconnect() = 0;
    virtual int Connect() = 0;
    virtual COVKCursor* CreateCursor(const char* table, const char* pattern, int32_t revision) = 0;
    virtual void BindCursor(COVKCursor* cursor, const COVKBinding* rows, int count) = 0;
    virtual int FetchNext(COVKCursor* cursor) = 0;
    virtual int Edit(COVKCursor* cursor) = 0;
    virtual int Update(COVKCursor* cursor) = 0;
    virtual int AddNew(COVKCursor* cursor) = 0;
    virtual int Delete(COVKCursor* cursor) = 0;
    virtual void CloseCursor(COVKCursor* cursor) = 0;
    virtual int IsLocked(COVKCursor* cursor) = 0;

    const CSString& GetDirectory() const { return m_directory; }
    const CSString& GetName() const { return m_name; }
    const CSString& GetComments() const { return m_comments; }
    const CSString& GetExtraText() const { return m_extra; }

    bool m_openRequested = false;
    CGatewayEntry* m_root = nullptr;   // the "GLOBAL" namespace entry, set by the entry builder
    // Entries the builder made that found no place in the tree: pinged all the same, and
    // freed with the tree (GatewayEntries_Free).
    std::vector<CGatewayEntry*> m_looseEntries;

protected:
    CSString m_directory;
    CSString m_name;
    CSString m_comments;
    CSString m_extra;
};
